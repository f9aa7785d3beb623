// The twelve music classes: each class's text as Python's json reads it
// (members, their order and JSON kinds), both ways through a real broker
// (mosquitto_sub captures what the project client publishes, mosquitto_pub
// sends the table's text to a project client, which reads and writes it
// again), texts a peer wrote in other member orders (Python's json
// rewriting them), and the identity check.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MessageTestSupport.h"
#include "WireTestSupport.h"
#include "kavro/testing/Support.h"
#include "kavro/messages/music/PVMusicServiceMessages.h"

namespace {

using namespace PVMessageBus::MusicService;
using msgtest::wireCase;

const std::string kTemplate = R"({"marks":[0.1,0.6],"name":"a \"quoted\" \\ song"})";

// One row per message class: a label, a function that fills the message, or nullptr when only the
// header is written, and the expected text. Each expected text starts with "msgGUID" and then
// lists the class's members in the order of its SerializeUniqueFields, so a change to that order
// must be made here too.
std::vector<msgtest::WireCase> Cases() {
    return {
        wireCase<PVMusicCatalogRequestMsg>("catalog request", nullptr,
                                           R"({"msgGUID":"Music::PVMusicCatalogRequestMsg"})"),
        wireCase<PVMusicCatalogResponseMsg>(
            "catalog response", [](PVMusicCatalogResponseMsg& m) { m.SetMusicCatalog(R"({"songs":[]})"); },
            R"({"msgGUID":"Music::PVMusicCatalogResponseMsg","MusicCatalog":"{\"songs\":[]}"})"),
        wireCase<PVSongTemplateRequestMsg>(
            "template request",
            [](PVSongTemplateRequestMsg& m) {
                // The id is set first, yet the expected text has "SongTemplate" before "SongId":
                // the write list decides the order, not the setter calls.
                m.SetSongId(7);
                m.SetSongTemplate("t");
            },
            R"({"msgGUID":"Music::PVSongTemplateRequestMsg","SongTemplate":"t","SongId":7})"),
        wireCase<PVSongTemplateResponseMsg>(
            "template response",
            [](PVSongTemplateResponseMsg& m) {
                m.SetSongTemplate(kTemplate);
                m.SetSongFilePath("/music/click 120.m4a");
                m.SetSongId(7);
            },
            R"({"msgGUID":"Music::PVSongTemplateResponseMsg","SongId":7,"SongFilePath":"/music/click 120.m4a",)"
            R"("SongTemplate":"{\"marks\":[0.1,0.6],\"name\":\"a \\\"quoted\\\" \\\\ song\"}"})"),
        wireCase<PVDefaultSongRequestMsg>(
            "default request",
            [](PVDefaultSongRequestMsg& m) {
                m.SetDefaultSong("d");
                m.SetSongId(1);
            },
            R"({"msgGUID":"Music::PVDefaultSongRequestMsg","SongId":1,"DefaultSong":"d"})"),
        wireCase<PVDefaultSongResponseMsg>(
            "default response",
            [](PVDefaultSongResponseMsg& m) {
                // This class reads the song text first but writes the id first; the expected text
                // follows the write list.
                m.SetDefaultSong("{}");
                m.SetSongFilePath("/p");
                m.SetSongId(2);
            },
            R"({"msgGUID":"Music::PVDefaultSongResponseMsg","SongId":2,"SongFilePath":"/p","DefaultSong":"{}"})"),
        wireCase<PVSongUpdateMsg>(
            "song update",
            [](PVSongUpdateMsg& m) {
                // "SongInfoJSON" is a string member, so the object arrives as one escaped string
                // and its true is not a JSON boolean of the message.
                m.SetSongInfoJSON(R"({"downloaded":true})");
                m.SetSongID(3);
            },
            R"({"msgGUID":"Music::PVSongUpdateMsg","SongId":3,"SongInfoJSON":"{\"downloaded\":true}"})"),
        wireCase<PVSongDownloadingMsg>(
            "downloading", [](PVSongDownloadingMsg& m) { m.SetSongID(4); },
            R"({"msgGUID":"Music::PVSongDownloadingMsg","SongId":4})"),
        wireCase<PVWaveformDataRequestMsg>(
            "waveform request",
            [](PVWaveformDataRequestMsg& m) {
                // Set in exactly the reverse of the written order. The numbers all differ, so two
                // members exchanged under each other's keys would show up in the text.
                m.SetOffsetDuration(10);
                m.SetOffsetStart(5);
                m.SetNumSamples(400);
                m.SetDurationSecs(30);
                m.SetSongId(12);
            },
            R"({"msgGUID":"Music::PVWaveformDataRequestMsg","SongId":12,"DurationSecs":30,"NumSamples":400,)"
            R"("OffsetStartKey":5,"OffsetDurationKey":10})"),
        wireCase<PVWaveformDataResponseMsg>(
            "waveform response",
            [](PVWaveformDataResponseMsg& m) {
                // Set first but written last: the response serializes the shared waveform members
                // through its base class and only then adds its own.
                m.SetWaveformData("[0,0.5,1]");
                m.SetOffsetDuration(10);
                m.SetOffsetStart(5);
                m.SetNumSamples(3);
                m.SetDurationSecs(30);
                m.SetSongId(12);
            },
            R"({"msgGUID":"Music::PVWaveformDataResponseMsg","SongId":12,"DurationSecs":30,"NumSamples":3,)"
            R"("OffsetStartKey":5,"OffsetDurationKey":10,"WaveformDataKey":"[0,0.5,1]"})"),
        wireCase<PVMusicVideoCatalogRequestMsg>("video catalog request", nullptr,
                                                R"({"msgGUID":"Music::PVMusicVideoCatalogRequestMsg"})"),
        wireCase<PVMusicVideoCatalogResponseMsg>(
            "video catalog response", [](PVMusicVideoCatalogResponseMsg& m) { m.SetVideoCatalog("[]"); },
            R"({"msgGUID":"Music::PVMusicVideoCatalogResponseMsg","VideoCatalogKey":"[]"})"),
    };
}

// The wildcard covers every topic below kavro/music/, which takes in both the command topics of
// the classes and the probe topic. The probe lies outside the command stem, so it equals no
// class's own topic.
TEST(MusicMessages, EveryClassBothWaysThroughTheBroker) {
    msgtest::expectWireCases("kavro/music/#", "kavro/music/probe", Cases());
}

// Both strings are assembled in PVMusicMsg from the constants of the class passed as Derived. The
// waveform request reaches it through an intermediate template that hands Derived on, the video
// catalog response directly, so both routes are checked.
TEST(MusicMessages, TopicsAndIdentities) {
    PVWaveformDataRequestMsg waveform;
    EXPECT_EQ(waveform.Topic(), "kavro/music/command/waveformdatarequest");
    EXPECT_EQ(waveform.GetMsgGuid(), "Music::PVWaveformDataRequestMsg");
    PVMusicVideoCatalogResponseMsg outros;
    EXPECT_EQ(outros.Topic(), "kavro/music/command/videocatalogresponse");
    EXPECT_EQ(outros.GetMsgGuid(), "Music::PVMusicVideoCatalogResponseMsg");
}

// A peer's text with the members in other orders (Python's json reversing
// and shuffling them) reads back as the same values.
TEST(MusicMessages, PeerMemberOrdersReadBackEqual) {
    PVSongTemplateResponseMsg sent;
    sent.SetSongId(7);
    sent.SetSongFilePath("/music/ü \"x\".m4a");
    // Tab and \x01 may not stand raw inside a JSON string, so the writer has to escape them or
    // Python's strict parser fails the run.
    sent.SetSongTemplate(kTemplate + std::string("\t\x01"));
    // A header member, so that the reordering moves header and class members among each other.
    sent.SetSender("music");
    kavro::testing::TempDir dir;
    kavro::testing::writeFile(dir.file("m.json"), sent.SerializeAsString());
    // With object_pairs_hook=list the object loads as a list of key and value pairs in text order.
    // The first line printed reverses it; the second puts the odd positions before the even ones,
    // so five pairs 0 1 2 3 4 would become 1 3 0 2 4. Python's dict keeps insertion order, so the
    // dumps do too.
    const auto r = kavro::testing::run({"python3", "-c",
                                        "import json,sys\n"
                                        "m=json.load(open(sys.argv[1]),object_pairs_hook=list)\n"
                                        "print(json.dumps(dict(reversed(m))))\n"
                                        "print(json.dumps(dict(m[1::2]+m[0::2]),ensure_ascii=False))\n",
                                        dir.file("m.json")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> texts;
    // Takes each newline-terminated line and ignores anything after the last newline. Control
    // characters inside the values are escaped by json.dumps, so a newline can only be the end of
    // a print.
    for (size_t start = 0, end; (end = r.out.find('\n', start)) != std::string::npos; start = end + 1)
        texts.push_back(r.out.substr(start, end - start));
    ASSERT_EQ(texts.size(), 2u);
    // The trace names the text that failed, as both go through the same checks.
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        EXPECT_NE(text.find("\"SongTemplate\""), std::string::npos);
        PVSongTemplateResponseMsg read;
        ASSERT_TRUE(read.DeserializeString(text));
        EXPECT_EQ(read.GetSongId(), 7);
        EXPECT_EQ(read.GetSongFilePath(), sent.GetSongFilePath());
        EXPECT_EQ(read.GetSongTemplate(), sent.GetSongTemplate());
        EXPECT_EQ(read.Sender(), "music");
        // The values came in another order, but writing uses the class's fixed order, so the
        // result must equal the sender's text byte for byte, header included.
        EXPECT_EQ(read.SerializeAsString(), sent.SerializeAsString());
    }
}

TEST(MusicMessages, AnotherClassIdentityIsRefused) {
    PVSongUpdateMsg update;
    // Well-formed, and "SongId" is a member of this class too, so the identity is the only reason
    // left to refuse it.
    EXPECT_FALSE(update.DeserializeString(R"({"msgGUID":"Music::PVSongDownloadingMsg","SongId":4})"));
    // Cut off after the colon: text that does not parse gives false as well.
    EXPECT_FALSE(update.DeserializeString("{\"SongId\":"));
    // Only a differing "msgGUID" is refused; a text without one is accepted. The same object is
    // used again after two refusals and must still read.
    EXPECT_TRUE(update.DeserializeString(R"({"SongId":4,"SongInfoJSON":"{}"})")) << "no identity passes";
    EXPECT_EQ(update.GetSongID(), 4);
    PVWaveformDataResponseMsg waveform;
    // Request and response share their base and its members, so a request must be told from a
    // response by its identity alone.
    EXPECT_FALSE(waveform.DeserializeString(R"({"msgGUID":"Music::PVWaveformDataRequestMsg"})"));
}

}  // namespace

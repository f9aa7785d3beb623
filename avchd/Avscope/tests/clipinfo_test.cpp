/*
 * Checks how the analyzer reads clip information files, with files built in memory by a test
 * builder. The fixture tests write such a file beside a real transport stream and compare the
 * analyzer with libbluray and with the values put in; the others hand bytes to an analyzer and
 * look up keys in the tree it returns. Some results, the timecode and its base, stay on the
 * analyzer, so tests that need them keep the analyzer alive after the call. The later tests damage
 * or shorten the bytes and expect a partial tree and few log lines.
 */
#include <libbluray/bluray.h>
#include <libbluray/clpi_data.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>

#include "kavro/Avscope/AAA_AvchdAnalyzer.h"
#include "kavro/Avscope/AvscopeKeys.h"
#include "kavro/Avscope/AvscopeLog.h"
#include "kavro/compat/Folders.h"
#include "kavro/testing/AvchdBuilder.h"
#include "kavro/testing/Support.h"

namespace av = kavro::avscope;
namespace ab = kavro::testing::avchd;
namespace kt = kavro::testing;
using av::Value;

namespace {

// Collects log lines for as long as it lives. The hook holds a pointer to this object, so it must
// stay where it is and not be copied. The destructor sets the hook to null and does not bring back
// an earlier one; of two captures alive at once, the later receives the lines.
struct LogCapture {
    std::vector<std::string> lines;
    LogCapture() {
        av::SetLogHook([this](const std::string& l) { lines.push_back(l); });
    }
    ~LogCapture() { av::SetLogHook(nullptr); }
    // Counts lines that contain the text, not occurrences: a line holding it twice counts once.
    size_t count(const std::string& part) const {
        return static_cast<size_t>(std::count_if(
            lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; }));
    }
};

// Takes the analyzer from the caller so that its timecode and base can be asked for afterwards.
// The bytes are copied into a shared vector, so the caller may change or drop its own.
Value analyse(const ab::Bytes& bytes, av::AAA_AvchdAnalyzer& a) {
    a.initWithData(std::make_shared<std::vector<uint8_t>>(bytes));
    return a.process();
}

// For tests that need the tree alone; the analyzer ends with the call, and the returned value does
// not depend on it.
Value analyse(const ab::Bytes& bytes) {
    av::AAA_AvchdAnalyzer a;
    return analyse(bytes, a);
}

// The caption flag is on for these streams, which is why a test below expects kCCFlag to be 1.
ab::Stream video(uint16_t pid, uint8_t format, uint8_t rate) {
    ab::Stream s;
    s.pid = pid;
    s.codingType = 0x1B;
    s.format = format;
    s.rate = rate;
    s.aspect = 3;
    s.ccFlag = true;
    return s;
}

// Format 3 and rate 1 are codes; rate 1 is expected back as 48000.0 Hz.
ab::Stream audio(uint16_t pid, const std::string& language) {
    ab::Stream s;
    s.pid = pid;
    s.codingType = 0x81;
    s.format = 3;
    s.rate = 1;
    s.language = language;
    return s;
}

// Type 0x90 is compared by its language alone, so format and rate stay at their defaults.
ab::Stream graphics(uint16_t pid, const std::string& language) {
    ab::Stream s;
    s.pid = pid;
    s.codingType = 0x90;
    s.language = language;
    return s;
}

// A coding type the reader does not list (MPEG-2 video), with a video body.
ab::Stream mpeg2(uint16_t pid) {
    ab::Stream s;
    s.pid = pid;
    s.codingType = 0x02;
    s.body = ab::Bytes(21, 0);
    // One byte carries two codes, the format in the high half and the rate in the low half: 0x43
    // is format 4 and rate 3. The byte after it has the aspect code 3 in its high half.
    s.body[0] = 0x43;  // 1080i, 25
    s.body[1] = 0x30;
    return s;
}

// The text of a BD 4-bit video format or audio code as the reader names it.
const char* videoFormatName(int code) {
    // The position in the table is the code, so the order must not change. Codes below 0 or above
    // 6 give "reserved", the same text as code 0.
    static const char* names[] = {"reserved", "480i", "576i", "480p", "1080i", "720p", "1080p"};
    return code >= 0 && code <= 6 ? names[code] : "reserved";
}

// Provides a card folder with one real stream and builds clip information that fits it, so the
// PIDs and the packet count in the file are those of an actual recording.
class ClipFile : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kavro::compat::MakeFolders(dir_.file("BDMV/CLIPINF")));
        ASSERT_TRUE(kavro::compat::MakeFolders(dir_.file("BDMV/STREAM")));
        mts_ = dir_.file("BDMV/STREAM/00001.MTS");
        // A real transport stream with 192-byte packets.
        ASSERT_TRUE(kt::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25", "-f", "lavfi", "-i",
                                "sine=sample_rate=48000", "-t", "1", "-c:v", "libx264", "-c:a", "ac3", "-f", "mpegts",
                                "-mpegts_m2ts_mode", "1", mts_}));
        // The PID is asked from the stream and not assumed, since ffmpeg assigns it. Base 16 lets
        // stoi accept the "0x" in front: "0x100" becomes 256.
        videoPid_ = static_cast<uint16_t>(std::stoi(kt::probeStream(mts_, "v:0")["id"], nullptr, 16));
        audioPid_ = static_cast<uint16_t>(std::stoi(kt::probeStream(mts_, "a:0")["id"], nullptr, 16));
        // The number of 192-byte packets, which the clip file must state and libbluray must give
        // back.
        packets_ = static_cast<uint32_t>(kt::readFile(mts_).size() / 192);
    }

    // The base file of the fixture tests. It mixes a video type the reader lists, one it does not,
    // audio and graphics, so the streams after the unlisted one show whether its length was
    // stepped over.
    ab::ClipInformation clip() const {
        ab::ClipInformation c;
        c.clipStreamType = 1;
        c.applicationType = 1;
        // The rate is 12,000,000, a number that uses several bytes, so a wrong byte order would
        // show.
        c.recordingRate = 0x00B71B00;
        c.sourcePackets = packets_;
        // Two time sequences, the second starting halfway through the packets, so that the loop
        // over sequences compares more than one entry.
        c.stcSequences = {{videoPid_, 0, 0x0000B3B0, 0x00016760}, {videoPid_, packets_ / 2, 0x00100000, 0x00200000}};
        c.programMapPid = 0x1000;
        c.streams = {video(videoPid_, 4, 3), mpeg2(0x1011), audio(audioPid_, "deu"), graphics(0x1200, "jpn")};
        return c;
    }

    // Uses EXPECT because gtest's ASSERT returns without a value and so cannot stand in a function
    // that returns a string. Each call replaces the same 00001.CPI.
    std::string write(const ab::Bytes& bytes) {
        const std::string path = dir_.file("BDMV/CLIPINF/00001.CPI");
        EXPECT_TRUE(kt::writeFile(path, std::string(bytes.begin(), bytes.end())));
        return path;
    }

    // libbluray reads the file and both readers give the same values.
    void crossRead(const std::string& path, const ab::ClipInformation& c) {
        // Returns null when libbluray cannot read the file. The structure belongs to the caller
        // and is released with bd_free_clpi at the end.
        clpi_cl* cl = bd_read_clpi(path.c_str());
        ASSERT_NE(cl, nullptr) << "libbluray refused the file";
        av::AAA_AvchdAnalyzer a;
        a.initWithPath(path);
        const Value m = a.process();
        const Value& info = m[av::kBlkClipInfo];
        EXPECT_EQ(info[av::kClipStreamType].asInt(), cl->clip.clip_stream_type);
        EXPECT_EQ(info[av::kApplicationType].asInt(), cl->clip.application_type);
        // The cast keeps the low 32 bits, so a number with its top bit set matches whether the
        // reader holds it signed or unsigned. The start and end times below are compared the same
        // way.
        EXPECT_EQ(static_cast<uint32_t>(info[av::kRecordingRate].asInt()), cl->clip.ts_recording_rate);
        EXPECT_EQ(static_cast<uint32_t>(info[av::kNumSourcePackets].asInt()), cl->clip.num_source_packets);
        EXPECT_EQ(cl->clip.num_source_packets, packets_);

        // The builder's file has one arrival time sequence, so index 0 is enough and a second one
        // would make the comparison incomplete.
        ASSERT_EQ(cl->sequence.num_atc_seq, 1);
        const CLPI_ATC_SEQ& atc = cl->sequence.atc_seq[0];
        const Value::List& stc = m[av::kBlkSequenceInfo][av::kSTCSequences].asList();
        // The sizes must agree before the loop, because it indexes both readers' lists with one
        // counter.
        ASSERT_EQ(stc.size(), atc.num_stc_seq);
        for (size_t i = 0; i < stc.size(); ++i) {
            EXPECT_EQ(stc[i][av::kPCRPID].asInt(), atc.stc_seq[i].pcr_pid);
            EXPECT_EQ(static_cast<uint32_t>(stc[i][av::kPresentationStart].asInt()),
                      atc.stc_seq[i].presentation_start_time);
            EXPECT_EQ(static_cast<uint32_t>(stc[i][av::kPresentationEnd].asInt()),
                      atc.stc_seq[i].presentation_end_time);
        }

        ASSERT_EQ(cl->program.num_prog, 1);
        const CLPI_PROG& prog = cl->program.progs[0];
        const Value& program = m[av::kBlkProgramInfo];
        EXPECT_EQ(program[av::kProgramMapPID].asInt(), prog.program_map_pid);
        const Value::List& streams = program[av::kPSStreams].asList();
        ASSERT_EQ(streams.size(), prog.num_streams);
        // Together with the line before, this ties three counts: the analyzer's, libbluray's and
        // the number of streams put into the builder. Two readers that dropped the same stream
        // would still fail here.
        ASSERT_EQ(streams.size(), c.streams.size());
        for (size_t i = 0; i < streams.size(); ++i) {
            SCOPED_TRACE(i);
            const CLPI_PROG_STREAM& s = prog.streams[i];
            const Value& info = streams[i][av::kStreamCodingInfo];
            EXPECT_EQ(streams[i][av::kStreamPID].asInt(), s.pid);
            EXPECT_EQ(info[av::kStreamCodingType].asInt(), s.coding_type);
            // The type libbluray found selects which fields are compared, as each type stores
            // other attributes after its head.
            if (s.coding_type == 0x1B) {
                EXPECT_EQ(info[av::kVideoFormat].asText(), videoFormatName(s.format));
                EXPECT_EQ(info[av::kAspectRatio].asText(), s.aspect == 3 ? "16:9" : "4:3");
                // Code 3 is 25 frames per second. The video streams passed to this check are built
                // with that code, so the 0.0 stands for codes they do not use.
                EXPECT_NEAR(info[av::kFrameRate].asReal(), s.rate == 3 ? 25.0 : 0.0, 0.01);
            } else if (s.coding_type == 0x81) {
                EXPECT_EQ(info[av::kAudioPresentation].asInt(), s.format);
                // Code 1 is 48 kHz; the -1 can match no real frequency and marks a code the audio
                // helper does not write.
                EXPECT_EQ(info[av::kSamplingFrequency].asReal(), s.rate == 1 ? 48000.0 : -1);
                EXPECT_EQ(info[av::kLanguageCode].asText(), s.lang);
            } else if (s.coding_type == 0x90) {
                EXPECT_EQ(info[av::kLanguageCode].asText(), s.lang);
            } else {
                EXPECT_EQ(info.find(av::kVideoFormat), nullptr);  // an unlisted type: only its head
            }
        }
        bd_free_clpi(cl);
    }

    kt::TempDir dir_;
    std::string mts_;
    uint16_t videoPid_ = 0;
    uint16_t audioPid_ = 0;
    uint32_t packets_ = 0;
};

// Compares the readers twice: on a plain file, then on one with a following clip, extension data
// and a longer CPI block. The additions move later blocks to other addresses, so the second pass
// also shows that both readers follow the addresses.
TEST_F(ClipFile, AgreesWithLibbluray) {
    ab::ClipInformation c = clip();
    crossRead(write(ab::BuildClipInformation(c)), c);
    // With a following clip and an extension.
    c.followingClip = "00002";
    c.extension = true;
    c.makerId = 0x0103;
    c.modelId = 0x0340;
    c.programSequences = {{video(0, 4, 3), audio(0, "eng")}};
    c.privateBlocks = {ab::ProIndexInfo(0x00000001)};
    c.cpiLength = 2;
    crossRead(write(ab::BuildClipInformation(c)), c);
}

// Goes through the optional parts in one file: following clip, CPI, extension, professional clip
// information, and the timecode left on the analyzer. It works on bytes alone, so the following
// clip is just a name here.
TEST_F(ClipFile, ClipInfoExtensionAndTimecode) {
    ab::ClipInformation c = clip();
    c.followingClip = "00002";
    c.cpiLength = 2;
    c.extension = true;
    c.makerId = 0x0103;
    c.modelId = 0x0340;
    // Three sequences, the middle one empty. The reader is expected to give two, so what was built
    // at position 2 is found at index 1 below.
    c.programSequences = {{video(0, 6, 4), audio(0, "eng")}, {}, {graphics(0, "jpn")}};
    c.makerEntries = {{0x0103, 0x0413, 0, 16}};
    const ab::Bytes gcid(32, 0x5A);
    // The timecode bytes are stored frames first, the binary group bytes in reading order. That is
    // why 12 34 56 01 turns into "01:56:34:12" while 01 02 03 04 stays "01:02:03:04".
    c.privateBlocks = {ab::ProClipInfo(0x10, gcid, {0x12, 0x34, 0x56, 0x01}, {0x01, 0x02, 0x03, 0x04}, {}, {})};
    av::AAA_AvchdAnalyzer a;
    const Value m = analyse(ab::BuildClipInformation(c), a);

    // The ASCII letters "HDMV" as one number, highest byte first; "CLEX" further down is read the
    // same way.
    EXPECT_EQ(m[av::kTypeIndicator].asInt(), 0x48444D56);
    const Value& info = m[av::kBlkClipInfo];
    EXPECT_EQ(info[av::kFollowClipInfoFN].asText(), "00002");
    EXPECT_EQ(info[av::kClipCodecID].asText(), "M2TS");
    EXPECT_EQ(info[av::kTSTypeInfoBlock][av::kFormatID].asText(), "HDMV");
    EXPECT_EQ(m[av::kBlkCPI][av::kCPIType].asInt(), 1);
    EXPECT_TRUE(m[av::kBlkCPI][av::kEPMap].is(Value::Kind::Map));
    EXPECT_TRUE(m[av::kBlkClipMark].is(Value::Kind::Map));

    const Value& clex = m[av::kBlkExtensionData][av::kDataBlock];
    EXPECT_EQ(clex[av::kTypeIndicator].asInt(), 0x434C4558);
    EXPECT_EQ(clex[av::kBlkClipInfoExt][av::kBlkMakerID].asInt(), 0x0103);
    EXPECT_EQ(clex[av::kBlkClipInfoExt][av::kBlkModel].asInt(), 0x0340);
    const Value::List& sequences = clex[av::kBlkProgramInfoExt][av::kProgramSequences].asList();
    ASSERT_EQ(sequences.size(), 2u);  // the empty sequence adds nothing
    ASSERT_EQ(sequences[0].asList().size(), 2u);
    // Both streams of the sequence were built with PID 0, so the 1 can only be the stream's
    // position in its sequence.
    EXPECT_EQ(sequences[0].asList()[1][av::kStreamPID].asInt(), 1);  // an index, not a PID
    const Value& ext = sequences[0].asList()[0][av::kBlkStreamCodingInfoExt];
    EXPECT_EQ(ext[av::kHorizontalSize].asInt(), 1920);
    // These are H.264 numbers: profile 100 is High and level 40 means 4.0. The test sets neither,
    // so they are what the builder writes for a video stream.
    EXPECT_EQ(ext[av::kProfileIDC].asInt(), 100);
    EXPECT_EQ(ext[av::kConstraintSet1Flag].asInt(), 1);
    EXPECT_EQ(ext[av::kLevelIDC].asInt(), 40);
    EXPECT_EQ(sequences[1].asList()[0][av::kStreamPID].asInt(), 0);

    const Value& mpd = clex[av::kBlkMakersPrivate];
    EXPECT_EQ(mpd[av::kMakerEntries].asList().at(0)[av::kBlkModel].asInt(), 0x0413);
    const Value& pro = mpd[av::kPrivateMakerData].asList().at(0)[av::kPROClipInfo];
    EXPECT_EQ(pro[av::kTimeCode].asText(), "01:56:34:12");
    EXPECT_EQ(pro[av::kGlobalClipID].asBytes(), gcid);
    EXPECT_EQ(pro[av::kStartBinaryGroup].asText(), "01:02:03:04");
    // Besides placing it in the tree, process() keeps the timecode on the analyzer, and the two
    // must agree.
    EXPECT_EQ(a.timecode(), std::optional<std::string>("01:56:34:12"));
    // The extension describes a video stream with rate code 4, which would give 30; the 25 shows
    // that the extension has no say in the base.
    EXPECT_EQ(a.timecodeBase(), 25);  // the video stream of the ProgramInfo block: code 3
}

// Parts that the file lacks must leave no key behind. find() gives null for them, so a caller can
// tell "not in the file" from a value of zero or an empty text.
TEST(ClipInformation, KeysThatDependOnTheFile) {
    ab::ClipInformation c;
    c.streams = {video(0x1011, 6, 3)};
    const Value m = analyse(ab::BuildClipInformation(c));
    const Value& info = m[av::kBlkClipInfo];
    EXPECT_EQ(info.find(av::kFollowingClipStream), nullptr);
    EXPECT_EQ(info.find(av::kFollowClipInfoFN), nullptr);
    EXPECT_EQ(info.find(av::kClipCodecID), nullptr);
    EXPECT_EQ(m[av::kBlkCPI].asMap().size(), 1u);  // length 0: only itemLength
    EXPECT_EQ(m.find(av::kBlkExtensionData), nullptr);
    // No time sequences were added, and an empty list is not stored: the key is missing
    // altogether.
    EXPECT_EQ(m[av::kBlkSequenceInfo].find(av::kSTCSequences), nullptr);
    const Value& coding = m[av::kBlkProgramInfo][av::kPSStreams].asList().at(0)[av::kStreamCodingInfo];
    EXPECT_EQ(coding[av::kFrameRate].asReal(), 25.0);  // coding byte 0x63
    EXPECT_EQ(coding[av::kVideoFormat].asText(), "1080p");
    EXPECT_EQ(coding[av::kCCFlag].asInt(), 1);
}

TEST(ClipInformation, TimecodeBases) {
    // Pairs of rate code and the whole number of frames counted in a timecode second. Codes share
    // a base where they differ too little to change it: 1 and 2 both give 24, 6 and 7 both give
    // 60.
    const std::pair<int, int> cases[] = {{1, 24}, {2, 24}, {3, 25}, {4, 30}, {5, 50}, {6, 60}, {7, 60}};
    for (const auto& [code, base] : cases) {
        SCOPED_TRACE(code);
        ab::ClipInformation c;
        // The audio stream stands first so that the base has to come from the video stream and not
        // simply from the first entry.
        c.streams = {audio(0x1100, "eng"), video(0x1011, 4, static_cast<uint8_t>(code))};
        av::AAA_AvchdAnalyzer a;
        analyse(ab::BuildClipInformation(c), a);
        EXPECT_EQ(a.timecodeBase(), base);
        EXPECT_EQ(a.timecode(), std::nullopt);  // no professional clip information
    }
    ab::ClipInformation none;
    none.streams = {audio(0x1100, "eng")};
    av::AAA_AvchdAnalyzer a;
    analyse(ab::BuildClipInformation(none), a);
    // Without a video stream the base is 24, the same number that codes 1 and 2 give, so 24 alone
    // does not prove that video was found.
    EXPECT_EQ(a.timecodeBase(), 24);
    ab::ClipInformation two;
    two.streams = {video(0x1011, 4, 4), video(0x1012, 4, 5)};
    // Reuses the analyzer that just gave 24. The streams have codes 4 and 5, bases 30 and 50, and
    // the second replaces the first.
    analyse(ab::BuildClipInformation(two), a);
    EXPECT_EQ(a.timecodeBase(), 50);  // the last video stream wins
}

// A clip with one extension whose private data block holds `blocks`.
Value privateData(const std::vector<ab::Bytes>& blocks, av::AAA_AvchdAnalyzer& a) {
    ab::ClipInformation c;
    c.extension = true;
    c.privateBlocks = blocks;
    // The wanted part is copied out as the return value before the full tree, a temporary, is
    // destroyed. The analyzer comes from the caller, who may still ask it for the timecode.
    return analyse(ab::BuildClipInformation(c), a)[av::kBlkExtensionData][av::kDataBlock][av::kBlkMakersPrivate];
}

// Puts versions 0x10, 0x11 and 0x20 of two professional blocks, an index block, an unknown one and
// a very short one into a single area. The results are looked up by position, so the order of the
// blocks passed here is also the order of the checks.
TEST(PrivateData, ProfessionalBlockVersions) {
    const ab::Bytes gcid(32, 0x11), meta(16, 0x22), extra{1, 2, 3};
    const ab::Bytes content = ab::ProContentInfo("ABC", 'Z', gcid);
    av::AAA_AvchdAnalyzer a;
    const Value mpd = privateData(
        {ab::ProMetaId(0x10, meta, {}, extra), ab::ProMetaId(0x11, meta, content, extra),
         ab::ProMetaId(0x20, {}, {}, extra),
         ab::ProClipInfo(0x10, gcid, {0x12, 0x34, 0x56, 0x01}, {0xFF, 0xFF, 0xFF, 0xFF}, {}, extra),
         ab::ProClipInfo(0x11, gcid, {0x00, 0x00, 0x00, 0x02}, {1, 2, 3, 4}, {0x04, 0x10, 0x00, 0x04, 0x00, 0x07, 0, 0},
                         {}),
         ab::ProClipInfo(0x20, {}, {}, {}, {}, extra), ab::ProIndexInfo(0x24150102), ab::ProUnknown(0xAA, {9, 8, 7}),
         ab::ProMetaId(0x10, {1, 2}, {}, {})},  // L = 2: R < 0, no additional data
        a);
    const Value::List& list = mpd[av::kPrivateMakerData].asList();
    // Nine blocks in, nine entries out: neither the unknown tag nor the short block may be
    // dropped, or the positions below would shift.
    ASSERT_EQ(list.size(), 9u);
    // Version 0x10 has the 16 identifier bytes and then whatever is left over, here three bytes,
    // as additional data.
    const Value& m10 = list[0][av::kPROProMetaID];
    EXPECT_EQ(m10[av::kProMetaID].asBytes(), meta);
    EXPECT_EQ(m10[av::kAdditionalData].asBytes(), extra);
    // Version 0x11 places a content block between identifier and remainder. The three extra bytes
    // come out right only if the reader took exactly the content block's length.
    const Value& m11 = list[1][av::kPROProMetaID];
    EXPECT_EQ(m11[av::kPROContentInfo][av::kContentID].asText(), "ABC");
    EXPECT_EQ(m11[av::kPROContentInfo][av::kChannelID].asText(), "Z");
    EXPECT_EQ(m11[av::kPROContentInfo][av::kGlobalClipID].asBytes(), gcid);
    EXPECT_EQ(m11[av::kAdditionalData].asBytes(), extra);
    // For version 0x20 the reader interprets nothing: there is no identifier, and the bytes appear
    // as additional data.
    const Value& m20 = list[2][av::kPROProMetaID];
    EXPECT_EQ(m20.find(av::kProMetaID), nullptr);
    EXPECT_EQ(m20[av::kAdditionalData].asBytes(), extra);
    EXPECT_EQ(list[8][av::kPROProMetaID].find(av::kAdditionalData), nullptr);

    // Four bytes of 0xFF mean that the group was not set, and give a word in place of
    // "FF:FF:FF:FF".
    EXPECT_EQ(list[3][av::kPROClipInfo][av::kStartBinaryGroup].asText(), "UNDEFINED");
    EXPECT_EQ(list[3][av::kPROClipInfo][av::kAdditionalData].asBytes(), extra);
    // The number is stored in two bytes, high byte first: 00 07 gives 7.
    EXPECT_EQ(list[4][av::kPROClipInfo][av::k3DClipInfo][av::kRecordedClipNumber].asInt(), 7);
    EXPECT_EQ(list[5][av::kPROClipInfo].find(av::kTimeCode), nullptr);
    EXPECT_EQ(list[5][av::kPROClipInfo][av::kAdditionalData].asBytes(), extra);
    // The last clip information below 0x20 set the timecode; 0x20 left it.
    EXPECT_EQ(a.timecode(), std::optional<std::string>("02:00:00:00"));
    // The lowest byte holds the hours and the highest the frames, so 0x24150102 reads from its end
    // as 02, 01, 15, 24.
    EXPECT_EQ(list[6][av::kPROIndexInfo][av::kLastTimecode].asText(), "02:01:15:24");
    // The content of an unknown tag is kept byte for byte together with its tag, so nothing is
    // lost by not knowing it.
    EXPECT_EQ(list[7][av::kUnknown][av::kUnknown].asBytes(), (ab::Bytes{9, 8, 7}));
    EXPECT_EQ(list[7][av::kUnknown][av::kTagID].asInt(), 0xAA);
}

// Reads a playlist information block with three marks and a makers' private area with four
// entries, and checks that known, unknown and shortened pieces each end where their stored length
// says.
TEST(PrivateData, MarksAndTheirTaggedBlocks) {
    kt::ScopedEnv env;
    env.set("TZ", "UTC");
    // The date is turned into seconds by the process's time zone, so the test sets it to UTC;
    // tzset makes the C library take up the changed variable at once.
    tzset();
    const ab::Bytes gcid(32, 0x33);
    // The fields of a type 1 mark in file order: clip identifier, timecode, count mode, a number,
    // time zone, date and a closing pair of bytes. The date has two decimal digits to a byte, so
    // 0x20 0x13 is the year 2013.
    const ab::Bytes markFields = ab::Concat({gcid,
                                             {0x12, 0x34, 0x56, 0x01},
                                             {0x01},
                                             {0, 0, 0, 1},
                                             {0x73},
                                             {0x20, 0x13, 0x07, 0x15, 0x09, 0x30, 0x45},
                                             {0, 0}});
    // One block for each tag the test covers, with 0x01 in two forms and 0x30 as a tag without
    // known fields. Results are expected in the same order, so tagged[i] below belongs to
    // blocks[i].
    const std::vector<ab::Bytes> blocks = {
        ab::ProTagged(0x01, {1, 30, 60, 1}),
        ab::ProTagged(0x01, {3}),  // mode 3: nothing after the mode byte
        ab::ProTagged(0x04, {5, 6, 0, 0}),
        ab::ProTagged(0x20, {9, 0, 0, 0}),
        ab::ProTagged(0x21, ab::Concat({ab::ProText(0x90, "Ann", 32), ab::ProText(0x90, "Bob", 32)})),
        ab::ProTagged(0x22, ab::Concat({{0x01, 0x03, 0x03, 0x40}, ab::ProText(0x90, "SN123", 24), {0, 0}})),
        ab::ProTagged(0x23, ab::Concat({ab::ProText(0x90, "Cara", 32),
                                        {0x12},
                                        {0x20, 0x13, 0x07, 0x15, 0x09, 0x30, 0x45},
                                        {0x1E},
                                        ab::Bytes(7, 0),
                                        {0, 0}})),
        ab::ProTagged(0x25, ab::Concat({ab::ProText(0x90, "Scene", 64, 200), {0, 12}, {0, 3}, {0, 0}})),
        ab::ProTagged(0x27, ab::Concat({ab::ProText(0x90, "Dee", 32), ab::ProText(0x01, "note", 128)})),
        ab::ProTagged(0x30, {7, 7}),
    };
    const ab::Bytes withType1 = ab::ProMark(1, markFields, blocks);
    // No fields and no blocks: the mark consists of its type byte alone.
    const ab::Bytes lengthOne = ab::ProMark(7, {}, {});
    const ab::Bytes type2 = ab::ProMark(2, {0, 0, 0}, {ab::ProTagged(0x20, {1, 0, 0, 0})});
    // The unknown entry 0x99 stands between known ones, and the last entry repeats tag 0x80 with
    // another flag. Reading that final 0 correctly shows that the entries before it were stepped
    // over by their own lengths.
    const ab::Bytes area =
        ab::ProMakersPrivateArea(0x0103, 0x0340,
                                 {ab::ProAreaEntry(0x80, {1, 0, 0, 0}), ab::ProAreaEntry(0x99, {4, 5, 6}),
                                  ab::ProAreaEntry(0x81, ab::Bytes(80, 0xCC)), ab::ProAreaEntry(0x80, {0, 0, 0, 0})});
    av::AAA_AvchdAnalyzer a;
    const Value mpd = privateData({ab::ProPlayListInfo({withType1, lengthOne, type2}), area}, a);
    const Value::List& list = mpd[av::kPrivateMakerData].asList();
    ASSERT_EQ(list.size(), 2u);
    const Value::List& marks = list[0][av::kPROPlayListInfo][av::kPlayListMarkers].asList();
    ASSERT_EQ(marks.size(), 3u);
    const Value& m = marks[0];
    EXPECT_EQ(m[av::kTimeCode].asText(), "01:56:34:12");
    EXPECT_EQ(m[av::kStreamTimecodeInfo].asText(), "Increment");
    // The zone byte 0x73 differs from 0x12, which gives "+9:00 " below, in three bits; they
    // account for the minus sign, the half hour and the daylight mark.
    EXPECT_EQ(m[av::kLastUpdateTimeZ].asText(), "-9:30 DST");
    // The mark's own zone of -9:30 is reported but not applied: the seconds are those of 09:30:45
    // in the process's zone.
    EXPECT_EQ(m[av::kLastUpdateDateTime].asInt(), 1373880645);  // 2013-07-15 09:30:45 UTC
    const Value::List& tagged = m[av::kPlayListMarkers].asList();
    // Asserted before the fixed positions 0 to 9 are used.
    ASSERT_EQ(tagged.size(), blocks.size());
    EXPECT_EQ(tagged[0][av::kPlayingFrameRate].asInt(), 60);
    EXPECT_EQ(tagged[1][av::kPROVFRMode].asInt(), 3);
    EXPECT_EQ(tagged[1].find(av::kRecordingFrameRate), nullptr);
    EXPECT_EQ(tagged[2][av::kScreenSize].asInt(), 6);
    EXPECT_EQ(tagged[3][av::kPROShotMark].asInt(), 9);
    EXPECT_EQ(tagged[4][av::kCreatorName].asText(), "Ann");
    // The byte in front of a text names its character set: 0x90 gives "ASCII" here, and 0x01 gives
    // "UTF-8" for the memo.
    EXPECT_EQ(tagged[4][av::kLastUpPersonCS].asText(), "ASCII");
    EXPECT_EQ(tagged[5][av::kSerNumber].asText(), "SN123");
    EXPECT_EQ(tagged[5][av::kMakerModel].asInt(), 0x0340);
    EXPECT_EQ(tagged[6][av::kShooter].asText(), "Cara");
    EXPECT_EQ(tagged[6][av::kStartTimeZone].asText(), "+9:00 ");
    // The zone byte 0x1E stands for no zone, so a word is returned and not a time difference.
    EXPECT_EQ(tagged[6][av::kEndTimeZone].asText(), "UNDEFINED");
    // The text claims 200 bytes in a field of 64. The reader takes the field's 64: five letters
    // and 59 zeros. The expected text is built from two strings because a literal alone would end
    // at the first zero.
    EXPECT_EQ(tagged[7][av::kName].asText(), std::string("Scene") + std::string(59, '\0'));  // cut to the field
    EXPECT_EQ(tagged[7][av::kTakeNo].asInt(), 3);
    EXPECT_EQ(tagged[8][av::kMemoText].asText(), "note");
    EXPECT_EQ(tagged[8][av::kMemoCharSet].asText(), "UTF-8");
    EXPECT_EQ(tagged[9][av::kUnknown].asBytes(), (ab::Bytes{7, 7}));
    EXPECT_EQ(marks[1].find(av::kPlayListMarkers), nullptr);  // length 1: the mark type alone
    // A type 2 mark has three bytes of fields where type 1 has the long set, and its tagged block
    // must still be found behind them.
    EXPECT_EQ(marks[2][av::kPlayListMarkers].asList().at(0)[av::kPROShotMark].asInt(), 1);

    const Value& mpa = list[1][av::kPROMakersPrivate];
    EXPECT_EQ(mpa[av::kMakerModel].asInt(), 0x0340);
    const Value::List& entries = mpa[av::kMakerTaggedArray].asList();
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0][av::kProMode][av::kPROMarkTagName].asText(), "PRO_ProfessionalMode");
    EXPECT_EQ(entries[0][av::kProMode][av::kProModeFlag].asInt(), 1);
    EXPECT_EQ(entries[1][av::kPROModeUnkown][av::kUnknown].asBytes(), (ab::Bytes{4, 5, 6}));
    EXPECT_EQ(entries[2][av::kPROCC5Codec][av::kPROCC5Codec].asBytes(), ab::Bytes(80, 0xCC));
    EXPECT_EQ(entries[3][av::kProMode][av::kProModeFlag].asInt(), 0);  // read in place after the unknown
    env.unset("TZ");
    // Called again after the variable is removed, since the C library would otherwise go on with
    // the UTC it took up earlier.
    tzset();
}

// Tells two kinds of empty apart: a private block that is present but lists no entries, and one
// whose stored length is 0. Both keep their length in the tree, and neither produces a list.
TEST(PrivateData, EmptyBlocks) {
    av::AAA_AvchdAnalyzer a;
    const Value mpd = privateData({}, a);
    EXPECT_EQ(mpd.find(av::kPrivateMakerData), nullptr);  // N = 0 yields none
    EXPECT_TRUE(mpd.find(av::kItemLength));
    ab::ClipInformation c;
    c.extension = true;
    c.emptyMakersPrivateData = true;
    const Value m = analyse(ab::BuildClipInformation(c));
    const Value& empty = m[av::kBlkExtensionData][av::kDataBlock][av::kBlkMakersPrivate];
    EXPECT_EQ(empty.asMap().size(), 1u);
    EXPECT_EQ(empty[av::kItemLength].asInt(), 0);
}

// Calls the reader for this 16-byte field directly, without a file around it. The first byte
// selects the form: its high half is the tag and its low half the version, so 0x12 is tag 1,
// version 2. A tag without a form of its own gives the raw bytes.
TEST(PrivateData, MakersInformation) {
    const std::pair<ab::Bytes, const char*> cases[] = {
        {{0x12, 0x07, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, av::kHDMovieSceneInfo},
        {{0xF3, 0x01, 0x02, 0x05, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, av::kProPlaylistMI},
        {{0x52, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, av::kMakersInformation},
    };
    for (const auto& [bytes, key] : cases) {
        SCOPED_TRACE(key);
        av::AAA_AvchdAnalyzer a;
        a.initWithData(std::make_shared<std::vector<uint8_t>>(bytes));
        const Value v = a.process_MakersInformation();
        ASSERT_TRUE(v.find(key));
        // Whichever form was chosen, the position must end at 16. Otherwise the data following
        // such a field in a file would be read from the wrong place.
        EXPECT_EQ(a.position(), 16u);
        // Wrapped in a string so that the texts are compared; two plain character pointers would
        // be compared by address.
        if (std::string(key) == av::kHDMovieSceneInfo) {
            EXPECT_EQ(v[key][av::kTagID].asInt(), 1);
            EXPECT_EQ(v[key][av::kTagVersion].asInt(), 2);
            EXPECT_EQ(v[key][av::kFlags].asInt(), 7);
        } else if (std::string(key) == av::kProPlaylistMI) {
            EXPECT_EQ(v[key][av::kTagVersion].asInt(), 3);
            // Bytes 1 and 2, high byte first, make 0x0102; the 5 in the byte after them is the
            // index information.
            EXPECT_EQ(v[key][av::kProMetaID].asInt(), 0x0102);
            EXPECT_EQ(v[key][av::kIndexInfo].asInt(), 5);
        } else {
            EXPECT_EQ(v[key].asBytes(), bytes);
        }
    }
}

// Alters single header or length bytes of a sound file and checks two things: the damaged block is
// left out or cut, and the blocks reached by other addresses are still read.
TEST(DamagedFiles, AddressesCountsAndLengths) {
    ab::ClipInformation c;
    c.streams = {video(0x1011, 4, 3)};
    c.extension = true;
    c.privateBlocks = {ab::ProIndexInfo(1)};
    const ab::Bytes good = ab::BuildClipInformation(c);

    // A block address before the read position, or past the end: left out.
    ab::Bytes back = good;
    // The header keeps block addresses as four bytes, highest first, with SequenceInfo at bytes 8
    // to 11. An address of 10 points into the header itself, behind the position already read.
    back[11] = 10;  // SequenceInfo at byte 10
    back[8] = back[9] = back[10] = 0;
    Value m = analyse(back);
    EXPECT_EQ(m.find(av::kBlkSequenceInfo), nullptr);
    EXPECT_TRUE(m.find(av::kBlkProgramInfo));
    ab::Bytes far = good;
    // Setting the highest address byte to 0x7F moves the block to beyond 2,130,000,000 bytes. CPI
    // has an address of its own, so it is still found.
    far[12] = 0x7F;  // ProgramInfo far past the end
    m = analyse(far);
    EXPECT_EQ(m.find(av::kBlkProgramInfo), nullptr);
    EXPECT_TRUE(m.find(av::kBlkCPI));

    // A count far above what the file holds stops at the end, with one line.
    ab::ClipInformation many;
    many.streams = {video(0x1011, 4, 3)};
    ab::Bytes counted = ab::BuildClipInformation(many);
    // The address is taken from the header and not written as a number, so the change below hits
    // the right byte even if the builder lays out the earlier blocks differently.
    const size_t programInfo = (counted[12] << 24) | (counted[13] << 16) | (counted[14] << 8) | counted[15];
    counted[programInfo + 4 + 2 + 4 + 2] = 255;  // number of streams
    LogCapture log;
    m = analyse(counted);
    EXPECT_LE(m[av::kBlkProgramInfo][av::kPSStreams].asList().size(), 255u);
    // Exactly one line is expected: the reader must stop at the end, not complain again for each
    // of the 254 streams that are not there.
    EXPECT_EQ(log.count("stops at the end of the data"), 1u);

    // A makers' private area that claims 4 GiB ends with the data.
    ab::ClipInformation area;
    area.extension = true;
    ab::Bytes mpa = ab::ProMakersPrivateArea(1, 2, {ab::ProAreaEntry(0x80, {1, 0, 0, 0})});
    // The four length bytes become 0xFFFFFFFF, 4,294,967,295, while the area holds a single small
    // entry.
    mpa[4] = mpa[5] = mpa[6] = mpa[7] = 0xFF;
    area.privateBlocks = {mpa};
    // Takes the hook over from the first capture, which gets no more lines; the new object starts
    // at zero, so the count below belongs to this case alone.
    LogCapture log2;
    m = analyse(ab::BuildClipInformation(area));
    EXPECT_EQ(log2.count("stops at the end of the data"), 1u);
    EXPECT_LT(log2.lines.size(), 10u);
}

// Reads a clip file with its optional parts cut at each possible length. Unlike a plain crash
// check, it also asks for a map as soon as the type can be read, and finally reads the full file
// to show that the input was whole.
TEST(DamagedFiles, EveryTruncationIsReadSafely) {
    ab::ClipInformation c;
    // The three streams include one of an unlisted type, so cuts also fall inside a body that the
    // reader merely skips.
    c.streams = {video(0x1011, 4, 3), audio(0x1100, "eng"), mpeg2(0x1012)};
    c.stcSequences = {{0x1001, 0, 1, 2}};
    c.followingClip = "00009";
    c.cpiLength = 2;
    c.extension = true;
    c.programSequences = {{video(0, 4, 3)}};
    c.makerEntries = {{1, 2, 3, 4}};
    c.privateBlocks = {ab::ProClipInfo(0x10, ab::Bytes(32, 1), {0x12, 0x34, 0x56, 0x01}, {1, 2, 3, 4}, {}, {}),
                       ab::ProPlayListInfo({ab::ProMark(1, ab::Bytes(52, 0), {ab::ProTagged(0x30, {1})})}),
                       ab::ProMakersPrivateArea(1, 2, {ab::ProAreaEntry(0x81, ab::Bytes(80, 0))})};
    const ab::Bytes full = ab::BuildClipInformation(c);
    // An empty hook keeps the many expected messages out of the output; it is reset after the loop
    // because it applies to the whole process.
    av::SetLogHook([](const std::string&) {});
    for (size_t n = 0; n <= full.size(); ++n) {
        av::AAA_AvchdAnalyzer a;
        const Value m = analyse(ab::Bytes(full.begin(), full.begin() + static_cast<long>(n)), a);
        // The first four bytes are the type indicator. With fewer the file cannot be recognised,
        // so nothing is demanded of the result; from four on, a map must come back even if its
        // blocks are missing. The length is printed when the check fails.
        if (n >= 4) {
            EXPECT_TRUE(m.is(Value::Kind::Map)) << n;
        }
    }
    av::SetLogHook(nullptr);
    av::AAA_AvchdAnalyzer a;
    const Value m = analyse(full, a);
    EXPECT_EQ(a.timecode(), std::optional<std::string>("01:56:34:12"));
    // The third stream lies behind the audio stream, so finding its PID shows that the list was
    // read to its end.
    EXPECT_EQ(m[av::kBlkProgramInfo][av::kPSStreams].asList().at(2)[av::kStreamPID].asInt(), 0x1012);
}

// Three inputs that give an empty value instead of an error: an indicator the analyzer does not
// know, no data at all, and a path that does not exist.
TEST(Dispatch, OnlyKnownIndicators) {
    EXPECT_TRUE(analyse({'X', 'Y', 'Z', 'W', 0, 0}).isNone());
    EXPECT_TRUE(analyse({}).isNone());
    av::AAA_AvchdAnalyzer a;
    a.initWithPath("/nonexistent/CLIPINF/00001.CPI");
    EXPECT_TRUE(a.process().isNone());
}

}  // namespace

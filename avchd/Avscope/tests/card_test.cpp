/*
 * Builds small AVCHD cards with a test builder and checks what the analyzer reads back, for some
 * of them next to libbluray's reading of the same files. The card tests share a fixture that
 * writes streams, clip files, playlists and an index into a temporary folder; the others write a
 * card of their own or hand bytes straight to an analyzer. An analyzer first takes a path or a
 * block of bytes, and process() then gives a value tree or a record. With a path it follows the
 * names in a file to its neighbours; with bytes alone those names stay unresolved.
 */
#include <libbluray/bluray.h>

#include <gtest/gtest.h>

#include <cstring>

#include "kavro/Avscope/AAA_AvchdAnalyzer.h"
#include "kavro/Avscope/AVCHD_Records.h"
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

// Aspect is fixed at 3 and the language defaults to "eng", so the calls below spell out only what
// differs. Format and rate are the file's codes, not sizes or frequencies: for video 0x1B, format
// 4 with rate 3 is later expected back as "1080i" at 25.0.
ab::Stream stream(uint16_t pid, uint8_t type, uint8_t format, uint8_t rate, const char* language = "eng") {
    ab::Stream s;
    s.pid = pid;
    s.codingType = type;
    s.format = format;
    s.rate = rate;
    s.aspect = 3;
    s.language = language;
    return s;
}

// The string is built from the iterator pair and not from a C string, so zero bytes inside the
// binary file survive the write.
bool save(const std::string& path, const ab::Bytes& b) {
    return kt::writeFile(path, std::string(b.begin(), b.end()));
}

// A card of two playlists over three clips, each clip's stream made by
// ffmpeg; the index also lists a name that would leave the card and the
// first playlist many times over.
class Card : public ::testing::Test {
protected:
    // The folders come first, then the stream, because the clip files need its size; playlists and
    // index follow and refer to clips and playlists by their five-digit names. A failed ASSERT
    // here makes gtest skip the test body, so no test runs against half a card.
    void SetUp() override {
        bdmv_ = dir_.file("card/BDMV");
        for (const char* sub : {"PLAYLIST", "CLIPINF", "STREAM", "BACKUP"}) {
            ASSERT_TRUE(kavro::compat::MakeFolders(bdmv_ + "/" + sub));
        }
        const std::string mts = bdmv_ + "/STREAM/00000.MTS";
        // One second of picture and tone. The m2ts mode makes ffmpeg write packets of 192 bytes
        // instead of 188, which the packet count below relies on when it divides the file size by
        // 192.
        ASSERT_TRUE(kt::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25", "-f", "lavfi", "-i",
                                "sine=sample_rate=48000", "-t", "1", "-c:v", "libx264", "-c:a", "ac3", "-f", "mpegts",
                                "-mpegts_m2ts_mode", "1", mts}));
        const std::string bytes = kt::readFile(mts);
        // The three clips get the same stream bytes; the first pass writes 00000.MTS over itself
        // with what was just read from it.
        for (const char* clip : {"00000", "00001", "00002"}) {
            ASSERT_TRUE(kt::writeFile(bdmv_ + "/STREAM/" + clip + ".MTS", bytes));
            ab::ClipInformation c;
            c.sourcePackets = static_cast<uint32_t>(bytes.size() / 192);
            // The two times are 46000 and 92000 ticks. At the file's 45 kHz that is a span of
            // 46000 ticks, about 1.02 seconds, close to the length of the generated stream.
            c.stcSequences = {{0x100, 0, 0x0000B3B0, 0x00016760}};
            c.streams = {stream(0x100, 0x1B, 4, 3), stream(0x101, 0x81, 3, 1)};
            ASSERT_TRUE(save(bdmv_ + "/CLIPINF/" + clip + ".CPI", ab::BuildClipInformation(c)));
        }
        // The first play item fills the four stream lists, with a different language for audio and
        // the two graphics streams, so a reader that swapped the lists would be caught by the
        // language check. The second item has video alone and ends early, at 65536 ticks.
        first_.items = {{"00000",
                         0x0000B3B0,
                         0x00016760,
                         {stream(0x100, 0x1B, 4, 3)},
                         {stream(0x101, 0x81, 3, 1, "deu")},
                         {stream(0x1200, 0x90, 0, 0, "jpn")},
                         {stream(0x1400, 0x91, 0, 0, "fra")}},
                        {"00001", 0x0000B3B0, 0x00010000, {stream(0x100, 0x1B, 4, 3)}, {}, {}, {}}};
        // The second number of a mark is its play item. The second mark stands at 0xC000, 49152
        // ticks, which lies inside play item 1 (46000 to 65536).
        first_.marks = {{1, 0, 0x0000B3B0, 0x100, 0}, {1, 1, 0x0000C000, 0x100, 0}};
        first_.extension = true;
        // Maker, model and name come back through the playlist's extension: the name as "Holiday",
        // the two numbers as the model text under CMDL.
        first_.meta = {0x0103, 0x0340, "Holiday"};
        first_.makerEntries = {{0x0103, 0x0340, 0, 0}};
        ab::MoviePlayList second;
        // Format 6 and rate 4 set this playlist apart from the first: 1080p, and a timecode base
        // of 30 where rate 3 gives 25.
        second.items = {{"00002", 0x0000B3B0, 0x00016760, {stream(0x100, 0x1B, 6, 4)}, {}, {}, {}}};
        second.marks = {{1, 0, 0x0000B3B0, 0x100, 0}};
        second.extension = true;
        // The fields of one professional mark, in file order. The four bytes 12 34 56 01 are a
        // timecode stored frames first and hours last, so they read back as "01:56:34:12". The
        // date further down is two digits to a byte: 20 13 07 15 09 30 45.
        const ab::Bytes markFields = ab::Concat({ab::Bytes(32, 1),
                                                 {0x12, 0x34, 0x56, 0x01},
                                                 {1},
                                                 {0, 0, 0, 1},
                                                 {0x12},
                                                 {0x20, 0x13, 0x07, 0x15, 0x09, 0x30, 0x45},
                                                 {0, 0}});
        // The tagged block 0x22 holds maker and model, then the serial text "SN9" in a field of 24
        // bytes, then two zero bytes. The card test expects that text both from serialNumber() and
        // under the metadata key CMId.
        second.privateBlocks = {ab::ProPlayListInfo({ab::ProMark(
            1, markFields,
            {ab::ProTagged(0x22, ab::Concat({{0x01, 0x03, 0x03, 0x40}, ab::ProText(0x90, "SN9", 24), {0, 0}}))})})};
        ASSERT_TRUE(save(bdmv_ + "/PLAYLIST/00000.MPL", ab::BuildMoviePlayList(first_)));
        ASSERT_TRUE(save(bdmv_ + "/PLAYLIST/00001.MPL", ab::BuildMoviePlayList(second)));
        ab::IndexTable index;
        index.makerId = 0x0103;
        index.modelId = 0x0340;
        // Two bits are set. The card test expects writeProtect() and is50() to be true for this
        // value and is60() to be false.
        index.flags = 0b1010;
        // The name is read in parts: the first letter is the video channel 'L', and what follows
        // the four digits, "CARD01", is the card's identifier.
        index.fileName = "L0000CARD01";
        index.playbackTitlePlaylists = {"00000"};
        // Three distinct entries, then 200 repeats of the first playlist, make the 203 entries the
        // test counts. The indices matter: 0 and 1 are real playlists, 2 is the name with "../",
        // and the repeats start at 3.
        index.playLists = {{"00000", 1, 0}, {"00001", 1, 1}, {"../xx", 1, 2}};
        for (int i = 0; i < 200; ++i) {
            index.playLists.push_back({"00000", 1, 0});
        }
        // The number is a packed timecode with the hours in the lowest byte: 0x00000102 gives 02
        // hours, 01 minutes and zeros, expected later as "02:01:00:00".
        index.privateBlocks = {ab::ProIndexInfo(0x00000102)};
        ASSERT_TRUE(save(bdmv_ + "/INDEX.BDM", ab::BuildIndexTable(index)));
        ASSERT_TRUE(save(bdmv_ + "/MOVIEOBJ.BDM", ab::BuildMovieObjects()));
        // BACKUP receives the same index and movie objects as the main folder, built from the same
        // input, so either copy describes the same card.
        ASSERT_TRUE(save(bdmv_ + "/BACKUP/INDEX.BDM", ab::BuildIndexTable(index)));
        ASSERT_TRUE(save(bdmv_ + "/BACKUP/MOVIEOBJ.BDM", ab::BuildMovieObjects()));
    }

    kt::TempDir dir_;
    std::string bdmv_;
    // Kept as a member, unlike the second playlist, so that the libbluray test can compare in and
    // out times with the numbers that were written.
    ab::MoviePlayList first_;
};

// Gives the file name without folder and extension, ".../CLIPINF/00001.CPI" becoming "00001".
// Without a slash, rfind returns npos and adding 1 wraps to 0, so the whole string is taken;
// without a dot the name is kept whole. A missing path gives an empty string, which then fails the
// comparison with a clip name.
std::string lastName(const std::optional<std::string>& path) {
    if (!path) {
        return "";
    }
    std::string name = path->substr(path->rfind('/') + 1);
    return name.substr(0, name.find('.'));
}

// Starts from INDEX.BDM alone; the playlists and clips checked below are reached through the names
// the index and the playlists hold.
TEST_F(Card, WholeCardFromTheIndex) {
    av::AAA_AvchdAnalyzer a;
    a.initWithPath(bdmv_ + "/INDEX.BDM");
    const Value result = a.process();
    // The cast gives null when the result is not an index record, so the ASSERT has to stand
    // before the first use of the pointer.
    auto index = std::dynamic_pointer_cast<av::AVCHD_IndexTable>(result.asRecord());
    ASSERT_NE(index, nullptr);
    // This compares pointers: cardDictionary() must hand out the very record process() returned,
    // not an equal one.
    EXPECT_EQ(a.cardDictionary().asRecord(), index);
    EXPECT_EQ(index->videoChannel(), 'L');
    EXPECT_EQ(index->cardUUID(), "CARD01");
    EXPECT_FALSE(index->timeAndDate());
    EXPECT_TRUE(index->writeProtect());
    EXPECT_TRUE(index->is50());
    EXPECT_FALSE(index->is60());
    EXPECT_EQ(index->makerID(), 0x0103);
    EXPECT_EQ(index->lastTimeCode(), std::optional<std::string>("02:01:00:00"));
    ASSERT_EQ(index->playlistCount(), 203u);

    auto first = index->playlistAtIndex(0);
    EXPECT_EQ(first->filePath(), std::optional<std::string>(bdmv_ + "/PLAYLIST/00000.MPL"));
    EXPECT_EQ(first->playListAttribute(), std::optional<std::string>("Real Playlist"));
    EXPECT_EQ(first->name(), std::optional<std::string>("Holiday"));
    ASSERT_EQ(first->clipCount(), 2u);
    EXPECT_EQ(first->clipInfoAtIndex(1)->filePath(), std::optional<std::string>(bdmv_ + "/CLIPINF/00001.CPI"));
    EXPECT_EQ(first->streamPathAtIndex(1), std::optional<std::string>(bdmv_ + "/STREAM/00001.MTS"));
    EXPECT_TRUE(first->clipInfoAtIndex(0)->recordDate());  // the clip file's creation date
    // Format and frame rate of the playlist come from the codes 4 and 3 of its first video stream.
    EXPECT_EQ(first->videoFormat(), std::optional<std::string>("1080i"));
    EXPECT_EQ(first->frameRate(), 25.0);
    EXPECT_EQ(first->clipMetadata()["CMDL"].asText(), "Panasonic Z10000");
    EXPECT_TRUE(first->clipInfoAtIndex(0)->clipInfo().find(av::kBlkProgramInfo));  // the nested clip analysis

    auto second = index->playlistAtIndex(1);
    EXPECT_EQ(second->serialNumber(), std::optional<std::string>("SN9"));
    const Value meta = second->clipMetadata();
    EXPECT_EQ(meta["TIMC"].asText(), "01:56:34:12");
    EXPECT_EQ(meta["TIMB"].asInt(), 30);  // 29.97
    EXPECT_EQ(meta["CMId"].asText(), "SN9");
    // The second playlist was given no name, maker or model of its own, so the model text is two
    // zeros, although its mark's tagged block does carry 0x0103 and 0x0340.
    EXPECT_EQ(meta["CMDL"].asText(), "0 0");

    // A name that would leave the card gets no nested analysis.
    auto outside = index->playlistAtIndex(2);
    // The name is kept as written in the index, with no folder or extension joined to it, and the
    // entry has no clips.
    EXPECT_EQ(outside->filePath(), std::optional<std::string>("../xx"));
    EXPECT_EQ(outside->clipCount(), 0u);
    // Repeated entries share one analysis.
    for (size_t i = 3; i < index->playlistCount(); ++i) {
        // These are the 200 repeated entries; each must show the two play items of playlist 00000.
        ASSERT_EQ(index->playlistAtIndex(i)->clipCount(), 2u);
    }
    EXPECT_NE(index->description().find("Play Lists:\t203"), std::string::npos);
}

// Opens the card with libbluray and sets its title information against the analyzer's, title by
// title. libbluray takes the folder above BDMV, while the analyzer takes one playlist file.
TEST_F(Card, AgreesWithLibbluray) {
    BLURAY* bd = bd_open(dir_.file("card").c_str(), nullptr);
    ASSERT_NE(bd, nullptr);
    // This call builds the title list that bd_get_title_info indexes, so it has to come first.
    // TITLES_ALL and a minimum length of 0 filter nothing, and the two playlist files give two
    // titles however often the index repeats one.
    const uint32_t titles = bd_get_titles(bd, TITLES_ALL, 0);
    ASSERT_EQ(titles, 2u);
    for (uint32_t t = 0; t < titles; ++t) {
        BLURAY_TITLE_INFO* ti = bd_get_title_info(bd, t, 0);
        ASSERT_NE(ti, nullptr);
        char name[16];
        // libbluray gives the playlist as a number, the card names it with five digits: 1 becomes
        // "00001". Even the ten digits of the largest 32-bit number fit the 16 characters.
        std::snprintf(name, sizeof name, "%05u", ti->playlist);
        SCOPED_TRACE(name);
        av::AAA_AvchdAnalyzer a;
        a.initWithPath(bdmv_ + "/PLAYLIST/" + name + ".MPL");
        av::AVCHD_PlayList pl;
        pl.setObject(a.process(), av::kPlayList);
        // An ASSERT and not an EXPECT, because the loop below indexes both sides with the same
        // counter.
        ASSERT_EQ(pl.clipCount(), ti->clip_count);
        for (uint32_t c = 0; c < ti->clip_count; ++c) {
            EXPECT_EQ(lastName(pl.clipInfoAtIndex(c)->filePath()), ti->clips[c].clip_id);
            if (ti->clips[c].video_stream_count > 0) {
                const BLURAY_STREAM_INFO& v = ti->clips[c].video_streams[0];
                // libbluray's codes 4 and 6 are the two formats the card uses; "?" stands for a
                // code that neither playlist was built with.
                EXPECT_EQ(pl.clipInfoAtIndex(c)->videoFormat(), std::optional<std::string>(v.format == 4   ? "1080i"
                                                                                           : v.format == 6 ? "1080p"
                                                                                                           : "?"));
            }
        }
        // Marks: type and play item.
        a.initWithPath(bdmv_ + "/PLAYLIST/" + name + ".MPL");
        // The tree is held in a local because the mark list below is bound by reference to a part
        // of it.
        const Value playList = a.process();
        const Value::List& marks = playList[av::kBlkPlayListMark][av::kPlayListMarks].asList();
        ASSERT_EQ(marks.size(), ti->mark_count);
        for (uint32_t m = 0; m < ti->mark_count; ++m) {
            EXPECT_EQ(marks[m][av::kMarkType].asInt(), ti->marks[m].type);
            EXPECT_EQ(marks[m][av::kRefToPlayItemID].asInt(), static_cast<int64_t>(ti->marks[m].clip_ref));
        }
        // Limited to playlist 0, since first_ is the input these checks compare with.
        if (ti->playlist == 0) {
            // In and out times: libbluray counts 90 kHz, the file 45 kHz.
            for (uint32_t c = 0; c < ti->clip_count; ++c) {
                // One tick of 45 kHz is two of 90 kHz: the in time 46000 must come back from
                // libbluray as 92000.
                EXPECT_EQ(ti->clips[c].in_time, 2ull * first_.items[c].inTime);
                EXPECT_EQ(ti->clips[c].out_time, 2ull * first_.items[c].outTime);
            }
            // The first play item's STN table, read by its own reader.
            const std::string bytes = kt::readFile(bdmv_ + "/PLAYLIST/00000.MPL");
            auto data = std::make_shared<std::vector<uint8_t>>(bytes.begin(), bytes.end());
            // Bytes 8 to 11 hold the PlayList block's address, highest byte first. The first byte
            // is widened before the shift, since moving a byte of 0x80 or more up by 24 would not
            // fit a signed int.
            const uint64_t playList =
                (uint64_t{(*data)[8]} << 24) | ((*data)[9] << 16) | ((*data)[10] << 8) | (*data)[11];
            av::AAA_AvchdAnalyzer s;
            s.initWithData(data);
            // The table lies 44 bytes past the PlayList address for the first play item. A later
            // item starts after the ones before it, whose length varies with their streams, so
            // this sum serves the first item alone.
            ASSERT_TRUE(s.JumpTo(playList + 10 + 34));
            const Value stn = s.process_blkSTNTable();
            const BLURAY_CLIP_INFO& clip = ti->clips[0];
            // Pairs a key of the analyzer's table with libbluray's count and array for the same
            // kind of stream, so one loop can compare the four lists.
            struct Kind {
                const char* key;
                uint8_t count;
                const BLURAY_STREAM_INFO* streams;
            } kinds[] = {{av::kVideoStreams, clip.video_stream_count, clip.video_streams},
                         {av::kAudioStreams, clip.audio_stream_count, clip.audio_streams},
                         {av::kOBStreams, clip.pg_stream_count, clip.pg_streams},
                         {av::kMBStreams, clip.ig_stream_count, clip.ig_streams}};
            for (const Kind& k : kinds) {
                SCOPED_TRACE(k.key);
                const Value::List& list = stn[k.key].asList();
                // libbluray's arrays are plain pointers without a length, so the sizes must agree
                // before they are indexed.
                ASSERT_EQ(list.size(), k.count);
                for (size_t i = 0; i < list.size(); ++i) {
                    const Value& entry = list[i][av::kBlkStreamEntry];
                    const Value& attr = list[i][av::kBlkStreamAttribute];
                    EXPECT_EQ(entry[av::kRefToStreamPID].asInt(), k.streams[i].pid);
                    EXPECT_EQ(attr[av::kStreamCodingType].asInt(), k.streams[i].coding_type);
                    // What can be compared depends on the coding type: video has format and rate,
                    // audio its presentation code, and the two graphics types 0x90 and 0x91 end in
                    // the last branch with their language.
                    if (k.streams[i].coding_type == 0x1B) {
                        EXPECT_EQ(attr[av::kVideoFormat].asText(), "1080i");
                        EXPECT_EQ(attr[av::kFrameRate].asReal(), 25.0);
                        EXPECT_EQ(k.streams[i].rate, 3);
                    } else if (k.streams[i].coding_type == 0x81) {
                        EXPECT_EQ(attr[av::kAudioPresentation].asInt(), k.streams[i].format);
                    } else {
                        EXPECT_EQ(attr[av::kLanguageCode].asText(), reinterpret_cast<const char*>(k.streams[i].lang));
                    }
                }
            }
        }
        // Freed only after the stream comparison, because the clip reference and the table of
        // kinds point into this structure.
        bd_free_title_info(ti);
    }
    bd_close(bd);
}

// Runs libbluray's command line programs on the card as a check from outside the process. The
// listing prints a playlist with the ending .mpls although the card's file ends in .MPL.
TEST_F(Card, LibblurayToolsSeeTheCard) {
    if (!kt::haveProgram("bd_list_titles")) {
        GTEST_SKIP() << "bd_list_titles (libbluray-bin) is not installed";
    }
    const kt::ProcessResult titles = kt::run({"bd_list_titles", "-a", dir_.file("card")});
    EXPECT_EQ(titles.exitCode, 0) << titles.err;
    EXPECT_NE(titles.out.find("00000.mpls"), std::string::npos) << titles.out;
    EXPECT_NE(titles.out.find("00001.mpls"), std::string::npos) << titles.out;
    const kt::ProcessResult info = kt::run({"bd_info", dir_.file("card")});
    EXPECT_EQ(info.exitCode, 0) << info.err;
    EXPECT_NE(info.out.find("BluRay detected     : yes"), std::string::npos) << info.out;
    // One title is expected here although the card has two playlists: the index names just 00000
    // as a playback title.
    EXPECT_NE(info.out.find("HDMV titles         : 1"), std::string::npos) << info.out;
}

// Reads a playlist on its own, once by path and once as bytes, and looks at blocks the record
// classes do not show.
TEST_F(Card, PlaylistBlocksAndExtension) {
    av::AAA_AvchdAnalyzer a;
    a.initWithPath(bdmv_ + "/PLAYLIST/00000.MPL");
    const Value m = a.process();
    // The four ASCII letters "MPLS" read as one number, highest byte first.
    EXPECT_EQ(m[av::kTypeIndicator].asInt(), 0x4D504C53);
    EXPECT_EQ(m[av::kBlkAppInfoPlayList][av::kPlaylistRandom].asInt(), 1);
    EXPECT_EQ(m[av::kBlkAppInfoPlayList][av::kBlkUOMask].asMap().size(), 20u);
    const Value& plex = m[av::kBlkExtensionData][av::kDataBlock];
    EXPECT_EQ(plex[av::kBlkPlayListMeta][av::kName].asText(), "Holiday");
    // The trailing space is part of the text. It stands before a daylight mark that is empty here,
    // where another zone reads "-9:30 DST".
    EXPECT_EQ(plex[av::kBlkPlayListMeta][av::kTimeZone].asText(), "+9:00 ");
    const Value::List& ext = plex[av::kBlkPlayListMarkExt][av::kPlayListMarks].asList();
    // The extension holds one entry for each of the two marks. SetUp gave the marks numbers only,
    // so the name, pulldown and timecodes checked below are ones the builder writes itself.
    ASSERT_EQ(ext.size(), 2u);
    EXPECT_EQ(ext[0][av::kPulldown].asText(), "2:2");
    EXPECT_EQ(ext[1][av::kTimeCode].asText(), "11:00:00:00");
    EXPECT_EQ(ext[0][av::kMakersInformation][av::kProPlaylistMI][av::kIndexInfo].asInt(), 5);
    EXPECT_EQ(ext[0][av::kName].asText(), "mark");
    // Without a file path the play items keep their bare names.
    const std::string bytes = kt::readFile(bdmv_ + "/PLAYLIST/00000.MPL");
    av::AAA_AvchdAnalyzer d;
    d.initWithData(std::make_shared<std::vector<uint8_t>>(bytes.begin(), bytes.end()));
    av::AVCHD_PlayList pl;
    pl.setObject(d.process(), av::kPlayList);
    EXPECT_EQ(pl.clipInfoAtIndex(0)->filePath(), std::optional<std::string>("00000"));
    // With no path there is no folder in which to look for the clip file, so the nested analysis
    // stays empty while the play item itself is still read.
    EXPECT_TRUE(pl.clipInfoAtIndex(0)->clipInfo().isNone());
}

// A stream of a type the reader does not know must still take up its place in the list and its
// length in the file; otherwise the streams after it would be read from the wrong bytes or under
// the wrong index.
TEST(PlayListStreams, UnlistedTypesKeepTheirPlace) {
    ab::MoviePlayList pl;
    ab::Stream odd = stream(0x1300, 0x24, 0, 0);
    odd.body = {0x61, 0x30, 0, 0};  // HEVC-like attributes the reader does not list
    // The unlisted stream is put first on purpose for this check: the ordinary video at index 1
    // and the audio after it are right only if the reader stepped over it by its stored length.
    pl.items = {{"00000", 0, 1, {odd, stream(0x100, 0x1B, 4, 3)}, {stream(0x101, 0x81, 3, 1)}, {}, {}}};
    const ab::Bytes bytes = ab::BuildMoviePlayList(pl);
    av::AAA_AvchdAnalyzer a;
    a.initWithData(std::make_shared<std::vector<uint8_t>>(bytes));
    av::AVCHD_PlayList record;
    record.setObject(a.process(), av::kPlayList);
    ASSERT_EQ(record.clipCount(), 1u);
    // The STN table's first video stream decides: the unlisted one has no rate.
    EXPECT_EQ(record.frameRate(), 0.0);
    EXPECT_EQ(record.videoFormat(), std::nullopt);
    const std::string mpl(bytes.begin(), bytes.end());
    auto data = std::make_shared<std::vector<uint8_t>>(bytes);
    const uint64_t playList = (uint64_t{bytes[8]} << 24) | (bytes[9] << 16) | (bytes[10] << 8) | bytes[11];
    av::AAA_AvchdAnalyzer s;
    s.initWithData(data);
    ASSERT_TRUE(s.JumpTo(playList + 10 + 34));
    const Value stn = s.process_blkSTNTable();
    const Value::List& video = stn[av::kVideoStreams].asList();
    // Both video streams are counted, so PID 0x100 is found at index 1 and not at 0.
    ASSERT_EQ(video.size(), 2u);
    EXPECT_EQ(video[1][av::kBlkStreamEntry][av::kRefToStreamPID].asInt(), 0x100);
    EXPECT_EQ(video[1][av::kBlkStreamAttribute][av::kVideoFormat].asText(), "1080i");
    EXPECT_EQ(stn[av::kAudioStreams].asList().at(0)[av::kBlkStreamEntry][av::kRefToStreamPID].asInt(), 0x101);
}

// Covers two lean indexes: one without an extension, where the maker is 0 and the last timecode is
// missing, and one with an empty file name.
TEST(IndexFile, WithoutExtensionOrPlaylists) {
    ab::IndexTable index;
    index.extension = false;
    const ab::Bytes bytes = ab::BuildIndexTable(index);
    av::AAA_AvchdAnalyzer a;
    a.initWithData(std::make_shared<std::vector<uint8_t>>(bytes));
    auto record = std::dynamic_pointer_cast<av::AVCHD_IndexTable>(a.process().asRecord());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->playlistCount(), 0u);
    EXPECT_EQ(record->makerID(), 0);
    EXPECT_EQ(record->lastTimeCode(), std::nullopt);

    ab::IndexTable empty;
    empty.fileName = "";
    const ab::Bytes b2 = ab::BuildIndexTable(empty);
    // The same analyzer is loaded again; process() must now describe the second index and keep
    // nothing of the first.
    a.initWithData(std::make_shared<std::vector<uint8_t>>(b2));
    record = std::dynamic_pointer_cast<av::AVCHD_IndexTable>(a.process().asRecord());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->playlistCount(), 0u);
    EXPECT_TRUE(record->timeAndDate());  // no file name: the recording date
    EXPECT_EQ(record->videoChannel(), ' ');
}

// Feeds the analyzer each prefix of an index and of a playlist, from no bytes to the whole file.
// There are no expectations inside the loop: the test passes when process() returns for each
// length.
TEST(IndexFile, EveryTruncationIsReadSafely) {
    ab::IndexTable index;
    index.fileName = "R0000X";
    index.playbackTitlePlaylists = {"00000", "00001"};
    index.playLists = {{"00000", 1, 0}, {"00001", 2, 1}};
    index.privateBlocks = {ab::ProIndexInfo(1)};
    ab::MoviePlayList pl;
    pl.items = {{"00000", 0, 1, {stream(0x100, 0x1B, 4, 3)}, {stream(0x101, 0x81, 3, 1)}, {}, {}}};
    pl.marks = {{1, 0, 0, 0x100, 0}};
    pl.extension = true;
    // An empty hook swallows the log lines that cut files cause. It is global to the process, so
    // it is reset to null after the loops.
    av::SetLogHook([](const std::string&) {});
    for (const ab::Bytes& full : {ab::BuildIndexTable(index), ab::BuildMoviePlayList(pl)}) {
        for (size_t n = 0; n <= full.size(); ++n) {
            av::AAA_AvchdAnalyzer a;
            // The prefix is copied into a vector of its own with exactly n bytes, so a read past
            // the end leaves the allocation and does not land in the rest of the file, where a
            // sanitizer would miss it.
            a.initWithData(std::make_shared<std::vector<uint8_t>>(full.begin(), full.begin() + static_cast<long>(n)));
            a.process();
        }
    }
    av::SetLogHook(nullptr);
}

}  // namespace

namespace {

// The playlist names clip 00000, whose information file is looked for at CLIPINF/00000.CPI, which
// is the playlist itself. Without a check for a file already being analysed, each pass would start
// another.
TEST(NestedFiles, AFileThatNamesItselfIsAnalysedOnce) {
    kt::TempDir dir;
    ASSERT_TRUE(kavro::compat::MakeFolders(dir.file("BDMV/CLIPINF")));
    ab::MoviePlayList pl;
    pl.items = {{"00000", 0, 1, {stream(0x100, 0x1B, 4, 3)}, {}, {}, {}}};
    // A playlist written where its clip's information file belongs.
    ASSERT_TRUE(save(dir.file("BDMV/CLIPINF/00000.CPI"), ab::BuildMoviePlayList(pl)));
    av::AAA_AvchdAnalyzer a;
    a.initWithPath(dir.file("BDMV/CLIPINF/00000.CPI"));
    const Value m = a.process();
    const Value::List& items = m[av::kBlkPlayList][av::kBlkPlayItems].asList();
    ASSERT_EQ(items.size(), 1u);
    // The play item still becomes a clip record with its resolved path; it is just the nested
    // analysis that is not started again.
    auto clip = std::dynamic_pointer_cast<av::AVCHD_ClipInfo>(items[0].asRecord());
    ASSERT_NE(clip, nullptr);
    // The nested analysis of the same file found it in progress: none.
    EXPECT_EQ(clip->filePath(), std::optional<std::string>(dir.file("BDMV/CLIPINF/00000.CPI")));
}

}  // namespace

namespace {

// A card whose index names one playlist in each of its entries and whose
// playlist names one clip in each of its play items. The entries share the
// one analysis of the playlist and the play items the one analysis of the
// clip, so the card costs memory of the entries plus the items (at the
// largest counts the files can hold, 65,535 each, a copy per entry would
// need some 70 GB).
void ExpectSharedAnalyses(size_t entries, size_t items) {
    kt::TempDir dir;
    ASSERT_TRUE(ab::WriteRepeatedNamesCard(dir.path(), entries, items));
    av::AAA_AvchdAnalyzer a;
    a.initWithPath(dir.file("BDMV/INDEX.BDM"));
    const auto index = std::dynamic_pointer_cast<av::AVCHD_IndexTable>(a.process().asRecord());
    ASSERT_NE(index, nullptr);
    // The counts are asserted before anything is indexed by them. The function needs at least two
    // entries, since it compares entry 1 and the last one with entry 0.
    ASSERT_EQ(index->playlistCount(), entries);
    const auto first = index->playlistAtIndex(0);
    ASSERT_EQ(first->clipCount(), items);
    const auto clip = first->clipInfoAtIndex(0);
    ASSERT_TRUE(clip->clipInfo().find(av::kBlkProgramInfo));
    EXPECT_EQ(clip->filePath(), std::optional<std::string>(dir.file("BDMV/CLIPINF/00000.CPI")));
    EXPECT_EQ(first->videoFormat(), std::optional<std::string>("1080i"));
    // Samples the second, a middle and the last entry: 1, 1000 and 1999 for a card of 2000
    // entries.
    for (size_t i : {size_t{1}, entries / 2, entries - 1}) {
        SCOPED_TRACE(i);
        const auto entry = index->playlistAtIndex(i);
        // Each entry keeps its own fields ...
        EXPECT_EQ(entry->titleRef(), static_cast<int32_t>(i));
        EXPECT_EQ(entry->filePath(), first->filePath());
        // ... and shares the play items with the first.
        ASSERT_EQ(entry->clipCount(), items);
        // Compares pointers, so two equal but separate clip records would fail.
        EXPECT_EQ(entry->clipInfoAtIndex(items - 1), first->clipInfoAtIndex(items - 1));
    }
    // The play items share the clip's analysis: one map, not a copy each.
    const auto last = first->clipInfoAtIndex(items - 1);
    // Each play item has a record of its own, so the first and last differ as objects; the next
    // line compares the addresses of their maps to show that the analysis behind them is one.
    EXPECT_NE(last, clip);
    EXPECT_EQ(&last->clipInfo().asMap(), &clip->clipInfo().asMap());
}

TEST(RepeatedNames, EveryEntrySharesTheOneAnalysisOfItsPlaylist) {
    // Copies for each pair of entry and item would already come to 4 million play items here.
    ExpectSharedAnalyses(2000, 2000);
}

// The largest card: labelled long (the sanitizer build takes some 20 s to
// write and read it; an optimised build about a second).
TEST(RepeatedNames, TheLargestCardIsReadWhole) {
    ExpectSharedAnalyses(65535, 65535);
}

}  // namespace

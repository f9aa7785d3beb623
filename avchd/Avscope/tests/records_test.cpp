/*
 * Builds parsed AVCHD structures by hand from nested Value maps and lists, feeds them to the clip,
 * playlist and index records through setObject, and checks what the records derive from them. The
 * helpers wrap the data in the block nesting that the records look through, so a test spells out
 * just the parts it is about. The card paths are plain text used to test path rewriting. Several
 * tests feed one record more than once, and there the order of the calls is part of what is
 * tested: later data replaces some fields and leaves others alone.
 */
#include <gtest/gtest.h>

#include <ctime>

#include "kavro/Avscope/AVCHD_Records.h"
#include "kavro/Avscope/AvscopeKeys.h"
#include "kavro/testing/Support.h"

namespace av = kavro::avscope;
namespace kt = kavro::testing;
using av::Value;

namespace {

// Sets the entries one by one in the order given. The values are copied rather than moved, because
// the elements of an initializer list are const.
Value map(std::initializer_list<std::pair<const char*, Value>> entries) {
    Value m = av::NewMap();
    for (const auto& [k, v] : entries) {
        m.set(k, v);
    }
    return m;
}

Value list(std::initializer_list<Value> items) {
    return Value::Array(items);
}

// One stream coding entry with coding type 0x1B, which the tests use for a video stream. The
// aspect ratio is fixed, so tests vary only the format and the rate.
Value videoCoding(const char* format, double rate) {
    return map({{av::kStreamCodingType, Value::Int(0x1B)},
                {av::kVideoFormat, Value::Text(format)},
                {av::kFrameRate, Value::Real(rate)},
                {av::kAspectRatio, Value::Text("16:9")}});
}

// Nests the three parts where a clip record expects them: streams under the program information,
// the clip information block at the top level, and the private blocks four levels down in the
// extension data. Passing Value() stands for a part that is not given, and the tests expect the
// records to treat it as absent.
Value clipInformation(Value streams, Value clipInfoBlock, Value privateBlocks) {
    Value c = map({{av::kBlkProgramInfo, map({{av::kPSStreams, std::move(streams)}})}});
    c.set(av::kBlkClipInfo, std::move(clipInfoBlock));
    c.set(av::kBlkExtensionData,
          map({{av::kDataBlock,
                map({{av::kBlkMakersPrivate, map({{av::kPrivateMakerData, std::move(privateBlocks)}})}})}}));
    return c;
}

TEST(Values, CopiesShareElementsUntilOneIsChanged) {
    const Value original = map({{"a", Value::Int(1)}, {"l", list({Value::Int(1)})}});
    Value copy = original;
    // Equal addresses show that copying duplicated nothing; the split has to come with the first
    // write, in the next line.
    EXPECT_EQ(&copy.asMap(), &original.asMap());
    copy.set("b", Value::Int(2));
    // This takes a second handle on the nested list, so the append below must split it from both
    // maps. The list keeps one element in original and in copy, and only inner grows to two.
    Value inner = copy["l"];
    inner.append(Value::Int(2));
    EXPECT_EQ(original.asMap().size(), 2u);
    EXPECT_EQ(original.find("b"), nullptr);
    EXPECT_EQ(original["l"].asList().size(), 1u);
    EXPECT_EQ(copy["l"].asList().size(), 1u);
    EXPECT_EQ(inner.asList().size(), 2u);
    // Equality looks at the elements, not at where they are kept.
    EXPECT_NE(copy, original);
    const Value again = map({{"a", Value::Int(1)}, {"l", list({Value::Int(1)})}});
    // Two maps built apart have different storage, so the equality below cannot come from a
    // shortcut on addresses alone.
    EXPECT_NE(&again.asMap(), &original.asMap());
    EXPECT_EQ(again, original);
    EXPECT_NE(again, map({{"a", Value::Int(1)}, {"l", list({Value::Int(2)})}}));
    // A map stored in itself holds what it was before.
    Value self = original;
    // The argument still shares its elements with self when set runs, so the write has to work on
    // separate storage. Otherwise the map would contain itself and walking it would not end.
    self.set("self", self);
    EXPECT_EQ(self["self"], original);
    EXPECT_EQ(self["self"].find("self"), nullptr);
}

TEST(ClipInfoRecord, VideoStreamsSizesAndSections) {
    av::AVCHD_ClipInfo none;
    // The only stream here has coding type 0x81 and no format, so the checks below show the
    // defaults: 24000/1001 frames per second and 1920 by 1080, but no format text.
    none.setObject(
        clipInformation(list({map({{av::kStreamCodingInfo, map({{av::kStreamCodingType, Value::Int(0x81)}})}})}),
                        Value(), Value()),
        av::kClipInfo);
    EXPECT_DOUBLE_EQ(none.frameRate(), 23.976023976023978);
    EXPECT_EQ(none.width(), 1920);
    EXPECT_EQ(none.height(), 1080);
    EXPECT_EQ(none.videoFormat(), std::nullopt);
    EXPECT_TRUE(none.lastSection());  // no ClipInfo block

    av::AVCHD_ClipInfo hd;
    hd.setObject(clipInformation(list({map({{av::kStreamCodingInfo, videoCoding("1080i", 25)}}),
                                       map({{av::kStreamCodingInfo, videoCoding("720p", 50)}})}),
                                 av::NewMap(), Value()),
                 av::kClipInfo);
    EXPECT_EQ(hd.videoFormat(), std::optional<std::string>("720p"));  // the last video stream wins
    // The size follows from the format text: "720p" gives 1280 by 720, although the first stream
    // was "1080i".
    EXPECT_EQ(hd.width(), 1280);
    EXPECT_EQ(hd.height(), 720);
    EXPECT_EQ(hd.frameRate(), 50);
    EXPECT_FALSE(hd.lastSection());  // a ClipInfo block without a following clip

    av::AVCHD_ClipInfo next;
    next.setObject(clipInformation(Value(), map({{av::kFollowClipInfoFN, Value::Text("00002")}}), Value()),
                   av::kClipInfo);
    // Together with the two records above this pins three cases: true without a ClipInfo block,
    // false with an empty one, and true with one that names a following clip.
    EXPECT_TRUE(next.lastSection());
    EXPECT_EQ(next.nextClip(), std::optional<std::string>("00002"));

    // The STN table's first video stream decides the rate; without one, 0.
    av::AVCHD_ClipInfo stn;
    stn.setObject(clipInformation(list({map({{av::kStreamCodingInfo, videoCoding("1080i", 25)}})}), Value(), Value()),
                  av::kClipInfo);
    // The table's stream has an empty attribute map, so the rate of 25 and the format "1080i"
    // learned from the clip information are both dropped, while the width stays at 1920.
    stn.setObject(map({{av::kVideoStreams, list({map({{av::kBlkStreamAttribute, av::NewMap()}})})}}), av::kBlkSTNTable);
    EXPECT_EQ(stn.frameRate(), 0.0);
    EXPECT_EQ(stn.videoFormat(), std::nullopt);
    EXPECT_EQ(stn.width(), 1920);
    stn.setObject(Value::Text("ignored"), av::kName);  // not a key of the record
    EXPECT_EQ(stn.filePath(), std::nullopt);
}

TEST(ClipInfoRecord, TimecodeIdentifierPathsAndMetadata) {
    kt::ScopedEnv env;
    // The date and time texts checked below depend on the time zone. Fixing it makes them the same
    // on any machine, and tzset makes the C library take up the changed variable.
    env.set("TZ", "UTC");
    tzset();
    av::AVCHD_ClipInfo c;
    EXPECT_TRUE(c.clipMetadata().asMap().empty());
    const Value gcid = Value::Data({0x01, 0xAB, 0xFF});
    // Two clip information blocks in one list show that the fields follow different rules: the
    // second block's identifier {9} does not replace the first, yet its missing time code clears
    // the one read before.
    c.setObject(clipInformation(list({map({{av::kStreamCodingInfo, videoCoding("1080p", 30000.0 / 1001)}})}), Value(),
                                list({map({{av::kPROClipInfo, map({{av::kTimeCode, Value::Text("01:56:34:12")},
                                                                   {av::kGlobalClipID, gcid}})}}),
                                      map({{av::kPROClipInfo, map({{av::kGlobalClipID, Value::Data({9})}})}})})),
                av::kClipInfo);
    EXPECT_EQ(c.clipGUID(), std::optional<std::string>("01abff"));  // the first one is kept
    EXPECT_EQ(c.timecode(), std::nullopt);                          // the last clip information has none
    av::AVCHD_ClipInfo meta;
    // Here the second block is of another kind and carries only an identifier. It overrides the
    // identifier of the clip information block but leaves that block's time code in place, which
    // the metadata check below relies on.
    meta.setObject(
        clipInformation(Value(), Value(),
                        list({map({{av::kPROClipInfo,
                                    map({{av::kTimeCode, Value::Text("10:00:00:00")}, {av::kGlobalClipID, gcid}})}}),
                              map({{av::kPROProMetaID,
                                    map({{av::kPROContentInfo, map({{av::kGlobalClipID, Value::Data({0x0F})}})}})}})})),
        av::kClipInfo);
    EXPECT_EQ(meta.clipGUID(), std::optional<std::string>("0f"));  // the meta identifier replaces it
    meta.setObject(Value::Text("/card/BDMV/CLIPINF/00007.CPI"), av::kCLipInfoFileName);
    // Folder and extension are both rewritten: CLIPINF becomes STREAM and .CPI becomes .MTS, while
    // the clip number 00007 is kept.
    EXPECT_EQ(meta.streamPath(), std::optional<std::string>("/card/BDMV/STREAM/00007.MTS"));
    // 1373880645 seconds after the epoch is 15 July 2013, 09:30:45 UTC; the metadata splits it
    // into the date SDAT and the time STIM.
    meta.setObject(Value::Date(1373880645), av::kTimeStamp);
    const Value m = meta.clipMetadata();
    EXPECT_EQ(m["TIMC"].asText(), "10:00:00:00");
    EXPECT_EQ(m["TIMB"].asInt(), 24);  // no video stream: 23.976
    EXPECT_EQ(m["SDAT"].asText(), "2013-07-15");
    EXPECT_EQ(m["STIM"].asText(), "09:30:45");
    EXPECT_NE(meta.description().find("File Path:\t/card/BDMV/CLIPINF/00007.CPI"), std::string::npos);
    env.unset("TZ");
    // Dropping the variable is followed by another tzset, so that UTC does not stay in force for
    // tests that run later in this process.
    tzset();

    // TIMB is the whole number of frames counted per second, so fractional rates go up to the
    // nominal one: 29.97 gives 30 and 59.94 gives 60.
    const std::pair<double, int> bases[] = {{23.976, 24}, {24, 24}, {25, 25}, {29.97, 30}, {50, 50}, {59.94, 60}};
    for (const auto& [rate, base] : bases) {
        av::AVCHD_ClipInfo r;
        r.setObject(
            clipInformation(list({map({{av::kStreamCodingInfo, videoCoding("1080i", rate)}})}), Value(),
                            list({map({{av::kPROClipInfo, map({{av::kTimeCode, Value::Text("00:00:00:00")}})}})})),
            av::kClipInfo);
        EXPECT_EQ(r.clipMetadata()["TIMB"].asInt(), base) << rate;
    }
}

// A clip for use inside a playlist. It is held by shared_ptr because Value::Object stores records
// that way, and it needs a file name because the playlist's stream paths are derived from it.
std::shared_ptr<av::AVCHD_ClipInfo> item(const char* cpi, double rate) {
    auto c = std::make_shared<av::AVCHD_ClipInfo>();
    c->setObject(clipInformation(list({map({{av::kStreamCodingInfo, videoCoding("1080i", rate)}})}), Value(), Value()),
                 av::kClipInfo);
    c->setObject(Value::Text(cpi), av::kCLipInfoFileName);
    return c;
}

TEST(PlayListRecord, MakersMarksItemsAndMetadata) {
    av::AVCHD_PlayList empty;
    // Comparing the whole map also proves that nothing else is present. With no maker entry both
    // numbers are zero and are printed as they are, giving "0 0".
    EXPECT_EQ(empty.clipMetadata().asMap(), (Value::Map{{"CMDL", Value::Text("0 0")}}));
    EXPECT_DOUBLE_EQ(empty.frameRate(), 23.976023976023978);
    EXPECT_EQ(empty.clipInfoAtIndex(0), nullptr);
    EXPECT_EQ(empty.streamPathAtIndex(0), std::nullopt);

    // The marker list of a playlist holds marks, and each mark has a marker list of its own under
    // the same key. The tagged entries inside carry different fields: tag 35 the operator and the
    // start time, tag 34 the serial number.
    const Value mark = map(
        {{av::kTimeCode, Value::Text("01:00:00:00")},
         {av::kPlayListMarkers, list({map({{av::kPROTagID, Value::Int(35)},
                                           {av::kShooter, Value::Text("Cara")},
                                           {av::kStartTimeStamp, Value::Date(1000)}}),
                                      map({{av::kPROTagID, Value::Int(34)}, {av::kSerNumber, Value::Text("SN1")}})})}});
    // The two maker entries differ in both numbers, so the checks below can tell which one was
    // used.
    const Value mpd = map(
        {{av::kMakerEntries, list({map({{av::kBlkMakerID, Value::Int(1)}, {av::kBlkModel, Value::Int(2)}}),
                                   map({{av::kBlkMakerID, Value::Int(259)}, {av::kBlkModel, Value::Int(832)}})})},
         {av::kPrivateMakerData, list({map({{av::kPROPlayListInfo, map({{av::kPlayListMarkers, list({mark})}})}})})}});
    // Puts the private data and the playlist name in the extension data, and two clips with
    // different rates in the playlist block, so that the rate check shows which clip decides.
    const Value p = map(
        {{av::kBlkExtensionData,
          map({{av::kDataBlock, map({{av::kBlkMakersPrivate, mpd},
                                     {av::kBlkPlayListMeta, map({{av::kName, Value::Text("Trip")}})}})}})},
         {av::kBlkPlayList, map({{av::kBlkPlayItems, list({Value::Object(item("/c/BDMV/CLIPINF/00001.CPI", 29.97)),
                                                           Value::Object(item("/c/BDMV/CLIPINF/00002.CPI", 25))})}})}});
    av::AVCHD_PlayList pl;
    pl.setObject(Value::Text("/c/BDMV/PLAYLIST/00000.MPL"), av::kFileName);
    pl.setObject(Value::Text("Real Playlist"), av::kPlayListAttribute);
    pl.setObject(Value::Int(3), av::kPlayListRefToTitle);
    pl.setObject(p, av::kPlayList);
    pl.setObject(Value::Text("x"), av::kTimeCode);  // ignored
    EXPECT_EQ(pl.maker(), 259);
    EXPECT_EQ(pl.modelID(), 832);  // the last maker entry wins
    EXPECT_EQ(pl.startTimecode(), std::optional<std::string>("01:00:00:00"));
    EXPECT_EQ(pl.cameraOperator(), std::optional<std::string>("Cara"));
    EXPECT_EQ(pl.serialNumber(), std::optional<std::string>("SN1"));
    EXPECT_EQ(pl.recordDate(), std::optional<int64_t>(1000));
    // The name comes from the playlist's meta block, not from the attribute text "Real Playlist"
    // set earlier.
    EXPECT_EQ(pl.name(), std::optional<std::string>("Trip"));
    ASSERT_EQ(pl.clipCount(), 2u);
    // The first clip decides the rate; the second one runs at 25. TIMB below becomes 30 for the
    // same reason.
    EXPECT_NEAR(pl.frameRate(), 29.97, 1e-9);
    EXPECT_EQ(pl.streamPathAtIndex(1), std::optional<std::string>("/c/BDMV/STREAM/00002.MTS"));
    // Indexes start at 0, so with two clips index 2 is the first one out of range and gives
    // nothing rather than failing.
    EXPECT_EQ(pl.streamPathAtIndex(2), std::nullopt);
    EXPECT_EQ(pl.clipInfoAtIndex(2), nullptr);
    const Value m = pl.clipMetadata();
    EXPECT_EQ(m["CMDL"].asText(), "Panasonic Z10000");
    EXPECT_EQ(m["CMId"].asText(), "SN1");
    EXPECT_EQ(m["TIMB"].asInt(), 30);
    const std::string text = pl.description();
    EXPECT_NE(text.find("Clip count:\t2\n"), std::string::npos);
    EXPECT_NE(text.find("[01] {"), std::string::npos);

    // Known model numbers of maker 259 turn into product names; one without a name, such as 7, is
    // printed as a number after the maker.
    const std::pair<int, const char*> models[] = {
        {1043, "Panasonic AG-3DA1"}, {1409, "Panasonic LUMIX GF-1"}, {7, "Panasonic 7"}};
    for (const auto& [model, want] : models) {
        av::AVCHD_PlayList q;
        q.setObject(
            map({{av::kBlkExtensionData,
                  map({{av::kDataBlock,
                        map({{av::kBlkMakersPrivate,
                              map({{av::kMakerEntries, list({map({{av::kBlkMakerID, Value::Int(259)},
                                                                  {av::kBlkModel, Value::Int(model)}})})}})}})}})}}),
            av::kPlayList);
        EXPECT_EQ(q.clipMetadata()["CMDL"].asText(), want);
    }

    // A record that shares pl's playlist keeps its own entry fields; a
    // playlist given to it later leaves pl as it was.
    av::AVCHD_PlayList entry;
    // Set before sharing, so that the check on titleRef proves sharing does not overwrite it.
    entry.setObject(Value::Int(7), av::kPlayListRefToTitle);
    entry.sharePlayList(pl);
    EXPECT_EQ(entry.titleRef(), 7);
    EXPECT_EQ(entry.filePath(), std::nullopt);
    EXPECT_EQ(entry.name(), std::optional<std::string>("Trip"));
    ASSERT_EQ(entry.clipCount(), 2u);
    // The same pointer shows that the clip records themselves are shared, not copied.
    EXPECT_EQ(entry.clipInfoAtIndex(1), pl.clipInfoAtIndex(1));
    // A playlist with no items empties entry's clip list but must not reach pl, whose two clips
    // are checked again below.
    entry.setObject(map({{av::kBlkPlayList, av::NewMap()}}), av::kPlayList);
    EXPECT_EQ(entry.clipCount(), 0u);
    EXPECT_EQ(entry.name(), std::optional<std::string>("Trip"));  // not named again: kept
    EXPECT_EQ(pl.clipCount(), 2u);
    EXPECT_EQ(pl.titleRef(), 3);
}

// Index extension data in which only the file name varies. The time stamp is present each time, so
// whether a record reports a date depends on the name alone.
Value indexExtension(const std::string& fileName) {
    auto pl = std::make_shared<av::AVCHD_PlayList>();
    const Value u = map({{av::kBlkMakerID, Value::Int(259)},
                         {av::kBlkModel, Value::Int(832)},
                         {av::kWriteProtect, Value::Int(1)},
                         {av::kIs50, Value::Int(1)},
                         {av::kBlkMakersPrivate, Value::Data(std::vector<uint8_t>(32, 7))},
                         {av::kFileName, Value::Text(fileName)},
                         {av::kTimeStamp, Value::Date(5000)}});
    return map(
        {{av::kDataBlock, map({{av::kBlkUIAppInfoAVCHD, u},
                               {av::kBlkTableOfPlay, map({{av::kBlkMoviePlaylistPairs, list({Value::Object(pl)})}})},
                               {av::kBlkMakersPrivate,
                                map({{av::kPrivateMakerData,
                                      list({map({{av::kPROIndexInfo,
                                                  map({{av::kLastTimecode, Value::Text("02:00:00:00")}})}})})}})}})}});
}

TEST(IndexTableRecord, NamesChannelsAndDates) {
    // The first character gives the channel if it is L or R, and a space otherwise. The identifier
    // starts at the sixth character: "LABCDE12345" gives "E12345". A date is reported only for the
    // empty name.
    struct Case {
        const char* name;
        int32_t channel;
        const char* uuid;
        bool date;
    } cases[] = {
        {"", ' ', "", true},       {"LABCDE12345", 'L', "E12345", false}, {"R0000xyz", 'R', "xyz", false},
        {"Q1234", ' ', "", false},  // no sixth character: an empty identifier
        {"L", 'L', "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        av::AVCHD_IndexTable t;
        // The indicator is already there in a new record, before any block has been fed to it.
        EXPECT_EQ(t.indicator(), 0x494E4458u);
        t.setObject(indexExtension(c.name), av::kBlkExtensionData);
        EXPECT_EQ(t.videoChannel(), c.channel);
        EXPECT_EQ(t.cardUUID(), c.uuid);
        EXPECT_EQ(t.timeAndDate().has_value(), c.date);
        EXPECT_TRUE(t.writeProtect());
        // No 24 flag is in the data, so this checks that a missing flag reads as false.
        EXPECT_FALSE(t.is24());
        EXPECT_TRUE(t.is50());
        EXPECT_EQ(t.makerID(), 259);
        EXPECT_EQ(t.makersPrivateData().size(), 32u);
        EXPECT_EQ(t.lastTimeCode(), std::optional<std::string>("02:00:00:00"));
        EXPECT_EQ(t.playlistCount(), 1u);
        EXPECT_NE(t.playlistAtIndex(0), nullptr);
        EXPECT_EQ(t.playlistAtIndex(1), nullptr);
        EXPECT_NE(t.description().find("WriteProtect:\tYES"), std::string::npos);
    }
    av::AVCHD_IndexTable none;
    none.setObject(av::NewMap(), av::kBlkExtensionData);  // no DataBlock: nothing happens
    none.setObject(Value::Int(7), av::kTypeIndicator2);   // not a key of the record
    EXPECT_EQ(none.playlistCount(), 0u);
    EXPECT_EQ(none.makerID(), 0);
    EXPECT_EQ(none.lastTimeCode(), std::nullopt);
    EXPECT_EQ(none.videoChannel(), ' ');
}

}  // namespace

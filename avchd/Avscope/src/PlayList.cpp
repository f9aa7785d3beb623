// The movie playlist file (PLAYLIST/xxxxx.MPL).
#include <fcntl.h>
#include <sys/stat.h>

#include "kavro/Avscope/AAA_AvchdAnalyzer.h"
#include "kavro/Avscope/AVCHD_Records.h"
#include "kavro/Avscope/AvscopeKeys.h"

namespace kavro::avscope {

namespace {

// The creation date of a file: its birth time where the file system records
// it, else its modification time; none when it has no attributes.
Value creationDate(const std::string& path) {
    // Both times are asked for, but a file system may not supply the birth time; the returned mask
    // shows which fields were filled in. Only whole seconds are passed on.
    struct statx sx {};
    if (statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME | STATX_MTIME, &sx) != 0) {
        return Value();
    }
    if ((sx.stx_mask & STATX_BTIME) != 0) {
        return Value::Date(sx.stx_btime.tv_sec);
    }
    return Value::Date(sx.stx_mtime.tv_sec);
}

}  // namespace

// Follows the same plan as the clip information file: the addresses come first, then a part that
// is skipped, 320 bits in all. The application info comes next without an address, so it must be
// read before blockAt moves the position. All three addresses count from the start of the file.
Value AAA_AvchdAnalyzer::process_MoviePlayListFile() {
    Value m = NewMap();
    m.set(kTypeIndicator, be(32));
    m.set(kTypeIndicator2, be(32));
    const uint64_t playList = address(be(32));
    const uint64_t playListMark = address(be(32));
    const uint64_t extensionData = address(be(32));
    reserved(160);
    m.set(kBlkAppInfoPlayList, process_blkAppInfoPlayList());
    blockAt(m, playList, kBlkPlayList, [&] { return process_blkPlayList(); });
    blockAt(m, playListMark, kBlkPlayListMark, [&] { return process_blkPlayListMark(); });
    // The MPLS indicator goes down to process_dataBlock, which accepts a PLEX block only together
    // with it.
    optionalBlockAt(m, 0, extensionData, kBlkExtensionData, [&] { return process_blkExtensionData(kIndicatorMPLS); });
    return m;
}

Value AAA_AvchdAnalyzer::process_blkAppInfoPlayList() {
    Value m = NewMap();
    m.set(kItemLength, be(32));
    be(15);
    be(1);
    be(16);
    m.set(kBlkUOMask, process_blkUOMaskTable());
    m.set(kPlaylistRandom, be(1));
    be(15);
    return m;
}

// Reads 34 single bits and skips 30, which makes 64 bits. Both process_blkAppInfoPlayList and
// process_blkPlayItem go on right behind it, so the total must not change.
Value AAA_AvchdAnalyzer::process_blkUOMaskTable() {
    // The key of each of the first 34 bits (null: not stored).
    static const char* const bits[34] = {nullptr,
                                         nullptr,
                                         kChapterSearch,
                                         kTimeSearch,
                                         kSkipToNext,
                                         kSkipToPrevious,
                                         nullptr,
                                         kStopMask,
                                         kPauseOnMask,
                                         nullptr,
                                         kStillOffMask,
                                         kForwardPlayMask,
                                         kBackwardPlayMask,
                                         kResumeMask,
                                         kMoveUpButtonMask,
                                         kMoveDownButtonMask,
                                         kMoveLeftButtonMask,
                                         kMoveRightButtonMask,
                                         kSelectMask,
                                         kActivateMask,
                                         kSelectActivate,
                                         kAudioStreamChange,
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         kOBEnableDisable,
                                         kOBStreamChange,
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         nullptr};
    Value m = NewMap();
    for (const char* key : bits) {
        // The bit is read even when it has no key, because the read is what moves the position on.
        // An entry's place in the array is therefore its bit number: kChapterSearch at index 2 is
        // the third bit.
        const Value bit = be(1);
        if (key != nullptr) {
            m.set(key, bit);
        }
    }
    be(30);
    return m;
}

Value AAA_AvchdAnalyzer::process_blkPlayList() {
    Value m = NewMap();
    m.set(kItemLength, be(32));
    reserved(16);
    // Both counts stand in front of both lists, so they are read together; the sub-paths begin
    // where the last play item ends.
    const int64_t items = be(16).asInt();
    const int64_t subPaths = be(16).asInt();
    Value list = countedList(items, "play item list",
                             [this](int64_t i) { return process_blkPlayItem(static_cast<uint32_t>(i)); });
    if (items > 0) {
        m.set(kBlkPlayItems, std::move(list));
    }
    Value paths = countedList(subPaths, "sub-path list",
                              [this](int64_t i) { return process_blkSubPath(static_cast<uint32_t>(i)); });
    if (subPaths > 0) {
        m.set(kBlkSubPath, std::move(paths));
    }
    return m;
}

// Reads one play item and adds the analysis of the clip file it names. The fields are taken
// strictly in file order, while the path and the nested results are worked out in between from the
// name.
Value AAA_AvchdAnalyzer::process_blkPlayItem(uint32_t) {
    auto record = std::make_shared<AVCHD_ClipInfo>();
    record->setObject(be(16), kItemLength);
    const std::string name = ItemString(40, 5);
    // A playlist lies in its own folder, one level deeper than the index file, so the common
    // parent is two steps up here and one step up in process_blkTableOfPlayLists.
    const std::optional<std::string> path = nestedPath(folderAbove(2), "CLIPINF", name, "CPI");
    if (path) {
        record->setObject(creationDate(*path), kTimeStamp);
        record->setObject(nestedAnalysis(*path), kClipInfo);
    }
    const Value codec = Value::Text(ItemString(32, 4));
    // The full path is stored when one was found, otherwise the five-character name from the item.
    record->setObject(Value::Text(path ? *path : name), kCLipInfoFileName);
    record->setObject(codec, kClipCodecID);
    reserved(12);
    record->setObject(be(4), kConnectionCond);
    record->setObject(be(8), kRefToSTCID);
    record->setObject(be(32), kPlayInTime);
    record->setObject(be(32), kPlayOutTime);
    record->setObject(process_blkUOMaskTable(), kBlkUOMask);
    record->setObject(be(1), kPlayItemRandom);
    reserved(7);
    record->setObject(be(8), kStillMode);
    record->setObject(be(16), kStillTime);
    record->setObject(process_blkSTNTable(), kBlkSTNTable);
    return Value::Object(record);
}

Value AAA_AvchdAnalyzer::process_blkSTNTable() {
    Value m = NewMap();
    m.set(kItemLength, be(16));
    reserved(16);
    // An initializer list in braces is evaluated from left to right, so the counts are sure to be
    // read in file order; arguments of an ordinary function call would not give that guarantee.
    const int64_t counts[4] = {be(8).asInt(), be(8).asInt(), be(8).asInt(), be(8).asInt()};
    reserved(64);
    const char* const kinds[4] = {"video stream", "audio stream", "OB stream", "MB stream"};
    const char* const keys[4] = {kVideoStreams, kAudioStreams, kOBStreams, kMBStreams};
    // The streams are grouped by kind in the order of the counts, so counts, kinds and keys must
    // stay in step. With counts 1, 2, 0, 0 there is one video stream, then two audio streams, and
    // the last two keys are left out.
    for (int k = 0; k < 4; ++k) {
        Value list = countedList(counts[k], "stream table", [this, &kinds, k](int64_t i) {
            Value stream = NewMap();
            stream.set(kBlkStreamEntry, process_blkStreamEntry(kinds[k], static_cast<uint32_t>(i)));
            // Each stream is an entry followed at once by its attributes. Both parts carry their
            // own length and move to their own end, so an unknown type in one does not disturb the
            // other.
            stream.set(kBlkStreamAttribute, process_blkStreamAttributes(kinds[k], static_cast<uint32_t>(i)));
            return stream;
        });
        if (counts[k] != 0) {
            m.set(keys[k], std::move(list));
        }
    }
    return m;
}

Value AAA_AvchdAnalyzer::process_blkStreamEntry(const char*, uint32_t) {
    Value m = NewMap();
    const Value length = be(8);
    // The length does not count its own byte, so the end is measured from the position behind it.
    // Both known types fill 9 bytes: 8 + 16 + 48 bits for type 1 and 8 + 8 + 8 + 16 + 32 for type
    // 2.
    const uint64_t end = position() + static_cast<uint64_t>(length.asInt());
    m.set(kItemLength, length);
    const int64_t type = be(8).asInt();
    m.set(kTypeIndicator, Value::Int(type));
    if (type == 1) {
        m.set(kRefToStreamPID, be(16));
        reserved(48);
    } else if (type == 2) {
        m.set(kClipCodecID, be(8));
        reserved(8);
        m.set(kConnectionCond, be(16));
        reserved(32);
    }
    // For any other type this jump skips everything behind the type byte.
    continueAt(end);
    return m;
}

// Tells streams apart by the same type codes as process_blkStreamCodingInfo, but with a shorter
// layout: each known type takes 40 bits with its type byte, for example 8 + 4 + 4 + 24 for video.
// The frame rate is only stored here and does not change timecodeBase_.
Value AAA_AvchdAnalyzer::process_blkStreamAttributes(const char*, uint32_t) {
    Value m = NewMap();
    const Value length = be(8);
    const uint64_t end = position() + static_cast<uint64_t>(length.asInt());
    m.set(kItemLength, length);
    const int64_t type = be(8).asInt();
    m.set(kStreamCodingType, Value::Int(type));
    if (type == 0x1B) {
        m.set(kVideoFormat, Item(4, VideoFormat));
        m.set(kFrameRate, Item(4, FrameRate));
        reserved(24);
    } else if (type == 0x80 || type == 0x81) {
        m.set(kAudioPresentation, be(4));
        m.set(kSamplingFrequency, Item(4, SamplingFrequency));
        reserved(24);
    } else if (type == 0x90 || type == 0x91) {
        m.set(kLanguageCode, Value::Text(ItemString(24, 3)));
        reserved(8);
    }
    continueAt(end);
    return m;
}

Value AAA_AvchdAnalyzer::process_blkSubPath(uint32_t) {
    Value m = NewMap();
    m.set(kItemLength, be(32));
    reserved(8);
    m.set(kSubpathType, be(8));
    reserved(24);
    // The count is a single byte, so a sub-path states at most 255 items.
    const int64_t count = be(8).asInt();
    Value list = countedList(count, "sub-play item list",
                             [this](int64_t i) { return process_blkSubPlayItem(static_cast<uint32_t>(i)); });
    if (count != 0) {
        m.set(kSubplayItems, std::move(list));
    }
    return m;
}

// Reads a fixed 240 bits (30 bytes). Unlike a play item, it keeps the clip name as plain text and
// does not open the file.
Value AAA_AvchdAnalyzer::process_blkSubPlayItem(uint32_t) {
    Value m = NewMap();
    m.set(kItemLength, be(16));
    m.set(kCLipInfoFileName, Value::Text(ItemString(40, 5)));
    m.set(kClipCodecID, Value::Text(ItemString(32, 4)));
    reserved(30);
    reserved(1);
    reserved(1);
    m.set(kRefToSTCID, be(8));
    m.set(kInTime, be(32));
    m.set(kOutTime, be(32));
    reserved(48);
    return m;
}

Value AAA_AvchdAnalyzer::process_blkPlayListMark() {
    Value m = NewMap();
    m.set(kItemLength, be(32));
    const int64_t count = be(16).asInt();
    // Each mark takes 8 + 8 + 16 + 32 + 16 + 32 = 112 bits, or 14 bytes. The first 8 bits are
    // skipped, so the type is the second byte of the mark.
    Value list = countedList(count, "playlist mark list", [this](int64_t) {
        Value mark = NewMap();
        reserved(8);
        mark.set(kMarkType, be(8));
        mark.set(kRefToPlayItemID, be(16));
        mark.set(kMarkTimestamp, be(32));
        mark.set(kEntryESPID, be(16));
        mark.set(kDuration, be(32));
        return mark;
    });
    if (count != 0) {
        m.set(kPlayListMarks, std::move(list));
    }
    return m;
}

Value AAA_AvchdAnalyzer::process_blkPlayListExtensionData() {
    // The addresses of the mark extension and the private data count from here. The meta block has
    // no address: it follows the 40-byte head and is read before the position jumps away.
    const uint64_t start = position();
    Value m = NewMap();
    m.set(kTypeIndicator, be(32));
    be(32);
    const uint64_t markExtension = address(be(32));
    const uint64_t makersPrivate = address(be(32));
    be(192);
    m.set(kBlkPlayListMeta, process_blkPlayListMeta());
    blockAt(m, start + markExtension, kBlkPlayListMarkExt, [&] { return process_blkPlayListMarkExt(); });
    optionalBlockAt(m, start, makersPrivate, kBlkMakersPrivate,
                    [&] { return process_blkMakersPrivateData(kIndicatorMPLS); });
    return m;
}

Value AAA_AvchdAnalyzer::process_blkPlayListMeta() {
    Value m = NewMap();
    m.set(kItemLength, be(32));
    m.set(kBlkMakerID, be(16));
    m.set(kBlkModel, be(16));
    be(32);
    m.set(kThumbnailIndex, be(16));
    m.set(kTimeZone, Item(8, TimeZone));
    m.set(kTimeStamp, Item(56, DateTime));
    be(8);
    text(m, kCharacterSet, kName, 2040);
    // As in process_blkUIAppInfoAVCHD, the count is in bytes and is held in 64 bits, so that the
    // multiplication by 8 cannot wrap.
    const uint64_t extra = static_cast<uint32_t>(be(32).asInt());
    m.set(kAdditionalData, Item(8 * extra, Raw));
    return m;
}

Value AAA_AvchdAnalyzer::process_blkPlayListMarkExt() {
    Value m = NewMap();
    m.set(kItemLength, be(32));
    const int64_t count = be(16).asInt();
    // The entries are read in full and kept under "PlayListMarks".
    Value entries = countedList(count, "playlist mark extension", [this](int64_t) {
        Value e = NewMap();
        e.set(kBlkMakerID, be(16));
        e.set(kBlkModel, be(16));
        // The 29 skipped bits, the 2-bit pulldown type and the write protection bit make up one
        // 32-bit word, which puts the thumbnail index back on a byte boundary.
        be(29);
        e.set(kPulldown, Item(2, PulldownType));
        e.set(kWriteProtect, be(1));
        e.set(kThumbnailIndex, be(16));
        e.set(kTimeZone, Item(8, TimeZone));
        e.set(kTimeStamp, Item(56, DateTime));
        text(e, kCharacterSet, kName, 192);
        // This call moves on by 128 bits whichever tag it finds, so the timecode is at a fixed
        // distance behind it.
        e.set(kMakersInformation, process_MakersInformation());
        e.set(kTimeCode, Item(32, Timecode));
        be(16);
        return e;
    });
    if (count != 0) {
        // This is the key that process_blkPlayListMark uses too, but the list goes into the map of
        // the extension block, so the two do not collide.
        m.set(kPlayListMarks, std::move(entries));
    }
    return m;
}

}  // namespace kavro::avscope

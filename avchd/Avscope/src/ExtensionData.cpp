// Extension data, makers' private data and its professional (PRO) blocks.
#include "kavro/Avscope/AAA_AvchdAnalyzer.h"
#include "kavro/Avscope/AvscopeKeys.h"
#include "kavro/Avscope/AvscopeLog.h"

namespace kavro::avscope {

namespace {

// Wraps a block in a map whose single key names its kind, so that list items of different kinds
// can be told apart. Since set() drops None, a None value gives an empty map.
Value oneEntry(const char* key, Value v) {
    Value m = NewMap();
    m.set(key, std::move(v));
    return m;
}

}  // namespace

// Reads the entry table, then one data block. Its address counts from the length field, where
// `start` is taken. The head is 12 bytes and an entry is another 12, so a table with one entry
// ends 24 bytes after `start`. The addresses inside the entries are stored but not followed.
Value AAA_AvchdAnalyzer::process_blkExtensionData(uint32_t fileIndicator) {
    const uint64_t start = position();
    Value m = NewMap();
    m.set(kItemLength, be(32));
    const uint64_t dataBlock = address(be(32));
    be(24);
    const int64_t count = be(8).asInt();
    Value entries = countedList(count, "extension data entry list", [this](int64_t) {
        Value e = NewMap();
        e.set(kExtDataType, be(16));
        e.set(kExtDataVersion, be(16));
        e.set(kExtDataStart, be(32));
        e.set(kExtDataLen, be(32));
        return e;
    });
    if (count != 0) {
        m.set(kExtEntryTable, std::move(entries));
    }
    blockAt(m, start + dataBlock, kDataBlock, [&] { return process_dataBlock(fileIndicator); });
    return m;
}

// Picks the reader by two indicators together, the one of the file and the one at the head of the
// block; a block that does not belong to this kind of file is not interpreted, and only its
// indicator is kept. The readers take the same 32 bits again as their first field, so this relies
// on GetIndicator leaving the position where it is.
Value AAA_AvchdAnalyzer::process_dataBlock(uint32_t fileIndicator) {
    const uint32_t block = GetIndicator();
    if (fileIndicator == kIndicatorHDMV && block == kIndicatorCLEX) {
        return process_blkClipExtensionData();
    }
    if (fileIndicator == kIndicatorINDX && block == kIndicatorIDEX) {
        return process_blkIndexExtensionData();
    }
    if (fileIndicator == kIndicatorMPLS && block == kIndicatorPLEX) {
        return process_blkPlayListExtensionData();
    }
    Value m = NewMap();
    m.set(kTypeIndicator, Value::Int(block));
    return m;
}

Value AAA_AvchdAnalyzer::process_blkMakersPrivateData(uint32_t) {
    const uint64_t start = position();
    Value m = NewMap();
    const Value length = be(32);
    m.set(kItemLength, length);
    // With a length of 0 no address or entry table follows, so reading on would take in bytes of
    // whatever comes next.
    if (length.asInt() == 0) {
        return m;
    }
    const uint64_t privateData = address(be(32));
    be(24);
    const int64_t count = be(8).asInt();
    Value entries = countedList(count, "maker entry list", [this](int64_t) {
        Value e = NewMap();
        e.set(kBlkMakerID, be(16));
        e.set(kBlkModel, be(16));
        e.set(kMpdStartAddress, be(32));
        e.set(kMpdLength, be(32));
        return e;
    });
    if (count > 0) {
        m.set(kMakerEntries, std::move(entries));
    }
    // As in process_blkExtensionData, the address counts from the length field, and the addresses
    // in the maker entries are only stored.
    blockAt(m, start + privateData, kPrivateMakerData, [&] { return process_privateDataBlock(0); });
    return m;
}

Value AAA_AvchdAnalyzer::process_privateDataBlock(uint32_t) {
    const int64_t count = be(16).asInt();
    be(16);
    Value list = countedList(count, "private data block", [this](int64_t) {
        // The tag is looked at but not consumed: each reader below takes it again as its first 8
        // bits. A new reader has to do the same, and has to end exactly behind its block, because
        // the next tag is expected there.
        switch (GetTagID(8)) {
            case 0xE0:
                return oneEntry(kPROProMetaID, process_PRO_ProfessionalMetaID());
            case 0xE1:
                return oneEntry(kPROIndexInfo, process_PRO_IndexInfo());
            case 0xE2:
                return oneEntry(kPROClipInfo, process_PRO_ClipInfo());
            case 0xF0:
                return oneEntry(kPROPlayListInfo, process_PRO_PlayListInfo());
            case 0xF1:
                return oneEntry(kPROMakersPrivate, process_PRO_MakersPrivateArea());
            default:
                return oneEntry(kUnknown, process_Unknown());
        }
    });
    // Without blocks the result is None rather than an empty list.
    return count == 0 ? Value() : list;
}

// Reads the 32-bit head that several tagged blocks share. Version and length are also handed back
// as numbers, because the callers choose the layout by version and measure the rest by length. The
// length counts the bytes behind this head.
Value AAA_AvchdAnalyzer::proHead(int64_t& version, int64_t& length) {
    Value m = NewMap();
    m.set(kTagID, be(8));
    version = be(8).asInt();
    m.set(kTagVersion, Value::Int(version));
    length = be(16).asInt();
    m.set(kItemLength, Value::Int(length));
    return m;
}

// Keeps what a block holds beyond the fields its reader knows, and so moves to the end of the
// block. With a length of 60 bytes and 448 known bits, 480 - 448 = 32 bits are stored. When the
// rest is 0 or negative, nothing is read and the key stays out.
void AAA_AvchdAnalyzer::additionalData(Value& map, int64_t lengthBytes, int64_t fixedBits) {
    const int64_t rest = 8 * lengthBytes - fixedBits;
    if (rest > 0) {
        map.set(kAdditionalData, Item(static_cast<uint64_t>(rest), Raw));
    }
}

Value AAA_AvchdAnalyzer::process_PRO_ProfessionalMetaID() {
    int64_t version = 0;
    int64_t length = 0;
    Value m = proHead(version, length);
    if (version < 0x20) {
        m.set(kProMetaID, Item(128, Raw));
    }
    if (version > 0x10 && version < 0x20) {
        m.set(kPROContentInfo, process_blkPRO_ContentInfo());
    }
    // The fixed size must equal what was read above: 128 bits for the ID, and 128 + 320 = 448 when
    // the content info follows. From version 0x20 on no field is interpreted, so the whole block
    // goes into the additional data.
    additionalData(m, length, version <= 0x10 ? 128 : version < 0x20 ? 448 : 0);
    return m;
}

Value AAA_AvchdAnalyzer::process_PRO_IndexInfo() {
    Value m = NewMap();
    m.set(kTagID, be(8));
    m.set(kTagVersion, be(8));
    m.set(kItemLength, be(16));
    m.set(kLastTimecode, Item(32, Timecode));
    return m;
}

Value AAA_AvchdAnalyzer::process_PRO_ClipInfo() {
    int64_t version = 0;
    int64_t length = 0;
    Value m = proHead(version, length);
    if (version < 0x20) {
        m.set(kGlobalClipID, Item(256, Raw));
        const Value timecode = Item(32, Timecode);
        // The text is kept in the analyzer as well as in the map. If the item is not text, asText
        // gives an empty string.
        clipTimecode_ = timecode.asText();
        m.set(kTimeCode, timecode);
        m.set(kStartBinaryGroup, Item(32, BinaryGroup));
    }
    if (version > 0x10 && version < 0x20) {
        m.set(k3DClipInfo, process_PRO_3DClipInfo());
    }
    // The sizes follow the reads above: 256 + 32 + 32 = 320 bits, plus 64 for the 3D clip info
    // from version 0x11 to 0x1F. A field added there must be added to these numbers too.
    additionalData(m, length, version <= 0x10 ? 320 : version < 0x20 ? 384 : 0);
    return m;
}

Value AAA_AvchdAnalyzer::process_PRO_3DClipInfo() {
    Value m = NewMap();
    m.set(kPROTagID, be(8));
    be(8);
    m.set(kItemLength, be(16));
    m.set(kRecordedClipNumber, be(16));
    be(16);
    return m;
}

// Takes 320 bits including its own tag and length. process_PRO_ProfessionalMetaID counts on that
// size, and markTaggedBlock uses this reader for tag 0x02.
Value AAA_AvchdAnalyzer::process_blkPRO_ContentInfo() {
    Value m = NewMap();
    m.set(kPROTagID, be(8));
    be(8);
    m.set(kItemLength, be(16));
    m.set(kContentID, Value::Text(ItemString(24, 3)));
    m.set(kChannelID, Value::Text(ItemString(8, 1)));
    m.set(kGlobalClipID, Item(256, Raw));
    return m;
}

Value AAA_AvchdAnalyzer::process_PRO_PlayListInfo() {
    Value m = NewMap();
    m.set(kTagID, be(8));
    m.set(kTagVersion, be(8));
    be(16);
    // The length is 32 bits wide here and comes after 16 skipped bits, which is why proHead cannot
    // read this head.
    m.set(kItemLength, be(32));
    const int64_t count = be(16).asInt();
    be(16);
    Value marks = countedList(count, "playlist mark list",
                              [this](int64_t i) { return process_blkPRO_PlayListMark(static_cast<uint32_t>(i)); });
    if (count != 0) {
        m.set(kPlayListMarkers, std::move(marks));
    }
    return m;
}

Value AAA_AvchdAnalyzer::process_blkPRO_PlayListMark(uint32_t) {
    Value m = NewMap();
    m.set(kPROTagID, be(8));
    be(8);
    const int64_t length = be(16).asInt();
    m.set(kItemLength, Value::Int(length));
    // The length counts from the mark type, so the start is taken behind the length field and
    // before the type is read.
    const uint64_t start = position();
    const int64_t type = be(8).asInt();
    m.set(kMarkType, Value::Int(type));
    if (type == 2) {
        be(24);
    } else if (type == 1) {
        m.set(kGlobalClipID, Item(256, Raw));
        m.set(kTimeCode, Item(32, Timecode));
        m.set(kStreamTimecodeInfo, Item(8, ProTimecode));
        m.set(kStartBinaryGroup, Item(32, BinaryGroup));
        m.set(kLastUpdateTimeZ, Item(8, TimeZone));
        m.set(kLastUpdateDateTime, Item(56, DateTime));
        be(16);
    }
    Value blocks;
    // The bytes that the fixed fields leave over hold tagged blocks. A mark of type 1 uses 416
    // bits, or 52 bytes, so with a length of 92 there are 40 left, just enough for one content
    // info block.
    while (position() - start < static_cast<uint64_t>(length) && !StopAtEnd("playlist mark")) {
        blocks.append(markTaggedBlock());
    }
    // `blocks` starts as None and becomes a list with the first append, so a mark without blocks
    // gets no key. The same key holds the list of marks one level up.
    if (!blocks.isNone()) {
        m.set(kPlayListMarkers, std::move(blocks));
    }
    return m;
}

Value AAA_AvchdAnalyzer::markTaggedBlock() {
    // Tag 0x02 has to be told apart before the head is read, because its reader takes the head
    // itself.
    const uint8_t tag = GetTagID(8);
    if (tag == 0x02) {
        return process_blkPRO_ContentInfo();
    }
    Value m = NewMap();
    m.set(kPROTagID, be(8));
    be(8);
    const int64_t length = be(16).asInt();
    m.set(kItemLength, Value::Int(length));
    // For the known tags the layout alone decides how much is read; the length is stored for
    // information and steers only the default case.
    switch (tag) {
        case 0x01: {
            const int64_t mode = be(8).asInt();
            m.set(kPROVFRMode, Value::Int(mode));
            if (mode == 0) {
                be(24);
            } else if (mode == 1 || mode == 2) {
                m.set(kRecordingFrameRate, be(8));
                m.set(kPlayingFrameRate, be(8));
                m.set(kVFRState, be(8));
            }
            break;
        }
        case 0x04:
            m.set(kPROStereoWidth, be(8));
            m.set(kScreenSize, be(8));
            be(16);
            break;
        case 0x20:
            m.set(kPROShotMark, be(8));
            be(24);
            break;
        case 0x21:
            text(m, kCreatorCharacterSet, kCreatorName, 256);
            text(m, kLastUpPersonCS, kLastUpPersonName, 256);
            break;
        case 0x22:
            m.set(kMakerID, be(16));
            m.set(kMakerModel, be(16));
            text(m, kSerNoCharSet, kSerNumber, 192);
            be(16);
            break;
        case 0x23:
            text(m, kShooterCharSet, kShooter, 256);
            m.set(kStartTimeZone, Item(8, TimeZone));
            m.set(kStartTimeStamp, Item(56, DateTime));
            m.set(kEndTimeZone, Item(8, TimeZone));
            m.set(kEndTimeStamp, Item(56, DateTime));
            be(16);
            break;
        case 0x24: {
            m.set(kSource, be(8));
            // The order of the keys is the order of the ten 32-bit fields in the file, so it must
            // not be rearranged.
            const char* const gps[] = {kGPSLatitudeRef,  kGPSLatitude1,  kGPSLatitude2,  kGPSLatitude3,
                                       kGPSLongitudeRef, kGPSLongitude1, kGPSLongitude2, kGPSLongitude3,
                                       kGPSAltitudeRef,  kGPSAltitude};
            for (const char* key : gps) {
                m.set(key, be(32));
            }
            text(m, kCharacterSet, kName, 512);
            be(8);
            break;
        }
        case 0x25:
            text(m, kCharacterSet, kName, 512);
            m.set(kSceneNo, be(16));
            m.set(kTakeNo, be(16));
            be(16);
            break;
        case 0x26:
            text(m, kReporterCharSet, kReporterName, 256);
            text(m, kPurposeCharSet, kPurpose, 512);
            text(m, kObjectCharSet, kObject, 512);
            be(16);
            break;
        case 0x27:
            text(m, kPersonCharSet, kPerson, 256);
            text(m, kMemoCharSet, kMemoText, 1024);
            break;
        default:
            // The stated length is the only guide to the size of an unknown block. Reading that
            // many bytes puts the position on the next tag.
            m.set(kUnknown, Item(8 * static_cast<uint64_t>(length), Raw));
            break;
    }
    return m;
}

Value AAA_AvchdAnalyzer::process_PRO_MakersPrivateArea() {
    Value m = NewMap();
    m.set(kTagID, be(8));
    m.set(kTagVersion, be(8));
    be(16);
    const int64_t length = be(32).asInt();
    m.set(kItemLength, Value::Int(length));
    // The start lies before the two maker fields, so their 4 bytes count toward the length. A
    // length of 12 leaves room for 8 more bytes, which is one entry with tag 0x80: a 4-byte head,
    // the flag and 3 skipped bytes.
    const uint64_t start = position();
    m.set(kMakerID, be(16));
    m.set(kMakerModel, be(16));
    // The cast keeps the limit within the unsigned 32-bit range, so that it compares properly with
    // the unsigned distance in the loop.
    const uint64_t limit = static_cast<uint32_t>(length);
    Value entries;
    while (position() - start < limit && !StopAtEnd("makers' private area")) {
        const uint8_t tag = GetTagID(8);
        Value e = NewMap();
        if (tag == 0x80) {
            e.set(kPROMarkTagName, Value::Text("PRO_ProfessionalMode"));
        }
        e.set(kPROTagID, be(8));
        be(8);
        const int64_t entryLength = be(16).asInt();
        e.set(kItemLength, Value::Int(entryLength));
        if (tag == 0x80) {
            e.set(kProModeFlag, be(8));
            be(24);
            entries.append(oneEntry(kProMode, std::move(e)));
        } else if (tag == 0x81) {
            e.set(kPROCC5Codec, Item(640, Raw));
            entries.append(oneEntry(kPROCC5Codec, std::move(e)));
        } else {
            e.set(kUnknown, Item(8 * static_cast<uint64_t>(entryLength), Raw));
            entries.append(oneEntry(kPROModeUnkown, std::move(e)));
        }
    }
    if (!entries.isNone()) {
        m.set(kMakerTaggedArray, std::move(entries));
    }
    return m;
}

// Reads the shared head and then the number of bytes it states, unparsed, so that the block behind
// an unknown tag is still found.
Value AAA_AvchdAnalyzer::process_Unknown() {
    int64_t version = 0;
    int64_t length = 0;
    Value m = proHead(version, length);
    m.set(kUnknown, Item(8 * static_cast<uint64_t>(length), Raw));
    return m;
}

// Each of the three branches takes exactly 128 bits: 4 + 4 + 8 + 112, 4 + 4 + 16 + 8 + 96, or the
// raw item. process_blkPlayListMarkExt reads a timecode right behind it, so a branch of another
// size would shift the remaining fields of that entry.
Value AAA_AvchdAnalyzer::process_MakersInformation() {
    const uint8_t tag = GetTagID(4);
    Value m = NewMap();
    if (tag == 1) {
        m.set(kTagID, be(4));
        m.set(kTagVersion, be(4));
        m.set(kFlags, be(8));
        be(112);
        return oneEntry(kHDMovieSceneInfo, std::move(m));
    }
    if (tag == 15) {
        m.set(kTagID, be(4));
        m.set(kTagVersion, be(4));
        m.set(kProMetaID, be(16));
        m.set(kIndexInfo, be(8));
        be(96);
        return oneEntry(kProPlaylistMI, std::move(m));
    }
    return oneEntry(kMakersInformation, Item(128, Raw));
}

}  // namespace kavro::avscope

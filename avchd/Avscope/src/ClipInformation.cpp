// The clip information file (CLIPINF/xxxxx.CPI).
#include "kavro/Avscope/AAA_AvchdAnalyzer.h"
#include "kavro/Avscope/AvscopeKeys.h"
#include "kavro/Avscope/AvscopeLog.h"

namespace kavro::avscope {

// Reads the header in file order, then visits the blocks by the addresses found there. The header
// takes 2 x 32 + 5 x 32 + 96 = 320 bits, so the clip info block, which has no address of its own,
// starts 40 bytes in and must be read before the first jump.
Value AAA_AvchdAnalyzer::process_ClipInformationFile() {
    Value m = NewMap();
    m.set(kTypeIndicator, be(32));
    m.set(kTypeIndicator2, be(32));
    const uint64_t sequenceInfo = address(be(32));
    const uint64_t programInfo = address(be(32));
    const uint64_t cpi = address(be(32));
    const uint64_t clipMark = address(be(32));
    const uint64_t extensionData = address(be(32));
    reserved(96);
    m.set(kBlkClipInfo, process_blkClipInfo());
    blockAt(m, sequenceInfo, kBlkSequenceInfo, [&] { return process_blkSequenceInfo(); });
    blockAt(m, programInfo, kBlkProgramInfo, [&] { return process_blkProgramInfo(); });
    blockAt(m, cpi, kBlkCPI, [&] { return process_blkCPI(); });
    // The contents of this block are not read; an empty map stands for it.
    blockAt(m, clipMark, kBlkClipMark, [&] { return NewMap(); });
    // The base is 0 because this address counts from the start of the file, while the extension
    // blocks pass their own start. The indicator tells process_dataBlock which kind of file it is
    // reading for.
    optionalBlockAt(m, 0, extensionData, kBlkExtensionData, [&] { return process_blkExtensionData(kIndicatorHDMV); });
    return m;
}

Value AAA_AvchdAnalyzer::process_blkClipInfo() {
    Value m = NewMap();
    m.set(kItemLength, be(32));
    reserved(16);
    m.set(kClipStreamType, be(8));
    m.set(kApplicationType, be(8));
    const Value following = be(32);
    m.set(kIsCC5, following);
    m.set(kRecordingRate, be(32));
    m.set(kNumSourcePackets, be(32));
    reserved(1024);
    m.set(kTSTypeInfoBlock, process_TSTypeInfoBlock());
    // These last 8 + 8 + 32 + 40 + 32 + 8 = 128 bits are read only when the field kept in
    // `following` was not zero.
    if (following.asInt() != 0) {
        reserved(8);
        m.set(kFollowingClipStream, be(8));
        reserved(32);
        m.set(kFollowClipInfoFN, Value::Text(ItemString(40, 5)));
        m.set(kClipCodecID, Value::Text(ItemString(32, 4)));
        reserved(8);
    }
    return m;
}

// Reads a fixed 256 bits (32 bytes). The length is stored but does not steer the reading, and
// process_blkClipInfo goes on directly behind the last string.
Value AAA_AvchdAnalyzer::process_TSTypeInfoBlock() {
    Value m = NewMap();
    m.set(kItemLength, be(16));
    m.set(kValidityFlags, be(8));
    m.set(kFormatID, Value::Text(ItemString(32, 4)));
    m.set(kNetworkInfo, Value::Text(ItemString(72, 9)));
    m.set(kStreamFormat, Value::Text(ItemString(128, 16)));
    return m;
}

Value AAA_AvchdAnalyzer::process_blkSequenceInfo() {
    Value m = NewMap();
    m.set(kItemLength, be(32));
    reserved(15);
    reserved(1);
    m.set(kSPNATCStart, be(32));
    const int64_t count = be(8).asInt();
    reserved(8);
    Value list = countedList(count, "STC sequence list", [this](int64_t) {
        Value s = NewMap();
        s.set(kPCRPID, be(16));
        s.set(kSPNSTCStart, be(32));
        s.set(kPresentationStart, be(32));
        s.set(kPresentationEnd, be(32));
        return s;
    });
    // A count of 0 leaves the key out, so a reader finds no list rather than an empty one.
    if (count > 0) {
        m.set(kSTCSequences, std::move(list));
    }
    return m;
}

Value AAA_AvchdAnalyzer::process_blkProgramInfo() {
    Value m = NewMap();
    m.set(kItemLength, be(32));
    reserved(15);
    reserved(1);
    m.set(kSPNProgSeqStart, be(32));
    m.set(kProgramMapPID, be(16));
    const int64_t count = be(8).asInt();
    reserved(8);
    // Entries can differ in size. Each starts where process_blkStreamCodingInfo left the position
    // for the one before.
    Value list = countedList(count, "program stream list", [this](int64_t i) {
        Value s = NewMap();
        s.set(kStreamPID, be(16));
        s.set(kStreamCodingInfo, process_blkStreamCodingInfo(static_cast<uint32_t>(i)));
        return s;
    });
    if (count > 0) {
        m.set(kPSStreams, std::move(list));
    }
    return m;
}

Value AAA_AvchdAnalyzer::process_blkStreamCodingInfo(uint32_t) {
    Value m = NewMap();
    const Value length = be(8);
    // The entry ends where its length byte says, whatever its type.
    const uint64_t end = position() + static_cast<uint64_t>(length.asInt());
    m.set(kItemLength, length);
    const int64_t type = be(8).asInt();
    m.set(kStreamCodingType, Value::Int(type));
    // The known layouts all fill 21 bytes counted from the type byte: for video 8 + 4 + 4 + 4 + 2
    // + 1 + 1 + 16 + 128 = 168 bits, for 0x90 and 0x91 8 + 24 + 136 = 168.
    switch (type) {
        case 0x1B: {
            m.set(kVideoFormat, Item(4, VideoFormat));
            const Value rate = Item(4, FrameRate);
            m.set(kFrameRate, rate);
            // Adding 0.1 before the cut to an integer lifts fractional rates to their nominal one:
            // 29.97 becomes 30.07 and then 30, while 25 becomes 25.1 and stays 25. An item that is
            // no number counts as 0. The program info is visited before the extension data, so the
            // member is set before the timecodes there are read.
            timecodeBase_ = static_cast<int32_t>(static_cast<double>(static_cast<float>(rate.asReal())) + 0.1);
            m.set(kAspectRatio, Item(4, AspectRatio));
            reserved(2);
            m.set(kCCFlag, be(1));
            reserved(1);
            reserved(16);
            reserved(128);
            break;
        }
        case 0x80:
        case 0x81:
            m.set(kAudioPresentation, be(4));
            m.set(kSamplingFrequency, Item(4, SamplingFrequency));
            m.set(kLanguageCode, Value::Text(ItemString(24, 3)));
            reserved(128);
            break;
        case 0x90:
        case 0x91:
            m.set(kLanguageCode, Value::Text(ItemString(24, 3)));
            reserved(136);
            break;
        default:
            Log("Invalid stream coding type");
            break;
    }
    // Brings the position to the stated end, so that an unknown type or a longer entry does not
    // shift the next stream.
    continueAt(end);
    return m;
}

Value AAA_AvchdAnalyzer::process_blkCPI() {
    Value m = NewMap();
    const Value length = be(32);
    m.set(kItemLength, length);
    if (length.asInt() != 0) {
        reserved(12);
        m.set(kCPIType, be(4));
        // The map itself is not read, so only its place is kept. With a length of 0 both this key
        // and the type are missing.
        m.set(kEPMap, NewMap());
    }
    return m;
}

Value AAA_AvchdAnalyzer::process_blkClipExtensionData() {
    // Taken before the first read, because the addresses in this block count from its own type
    // indicator and not from the start of the file.
    const uint64_t start = position();
    Value m = NewMap();
    m.set(kTypeIndicator, be(32));
    be(32);
    const uint64_t programInfoExt = address(be(32));
    const uint64_t makersPrivate = address(be(32));
    be(192);
    Value info = NewMap();
    info.set(kItemLength, be(32));
    info.set(kBlkMakerID, be(16));
    info.set(kBlkModel, be(16));
    m.set(kBlkClipInfoExt, std::move(info));
    optionalBlockAt(m, start, programInfoExt, kBlkProgramInfoExt, [&] { return process_blkProgramInfoExt(); });
    optionalBlockAt(m, start, makersPrivate, kBlkMakersPrivate,
                    [&] { return process_blkMakersPrivateData(kIndicatorHDMV); });
    return m;
}

Value AAA_AvchdAnalyzer::process_blkProgramInfoExt() {
    Value m = NewMap();
    m.set(kItemLength, be(32));
    be(8);
    const int64_t sequences = be(8).asInt();
    Value list = Value::Array({});
    for (int64_t s = 0; s < sequences && !StopAtEnd("program sequence list"); ++s) {
        const int64_t streams = be(8).asInt();
        be(8);
        Value sequence = countedList(streams, "program sequence stream list", [this](int64_t i) {
            Value stream = NewMap();
            // The value under this key is the index handed in by countedList, not a number read
            // from the entry.
            stream.set(kStreamPID, Value::Int(i));
            stream.set(kBlkStreamCodingInfoExt, process_blkStreamCodingInfoExt());
            return stream;
        });
        // A sequence without streams is left out, so a position in the list need not equal the
        // sequence number in the file: with stream counts 2, 0, 1 the third sequence is stored
        // second.
        if (streams > 0) {
            list.append(std::move(sequence));
        }
    }
    if (sequences != 0) {
        m.set(kProgramSequences, std::move(list));
    }
    return m;
}

Value AAA_AvchdAnalyzer::process_blkStreamCodingInfoExt() {
    Value m = NewMap();
    const Value length = be(8);
    const uint64_t end = position() + static_cast<uint64_t>(length.asInt());
    m.set(kItemLength, length);
    const int64_t type = be(8).asInt();
    m.set(kStreamCodingType, Value::Int(type));
    // Only this type has a known layout, 88 bits with the type byte. For other types the map holds
    // just length and type, and continueAt skips the rest.
    if (type == 0x1B) {
        m.set(kHorizontalSize, Item(8, HorizontalSize));
        m.set(kProfileIDC, be(8));
        m.set(kConstraintSet0Flag, be(1));
        m.set(kConstraintSet1Flag, be(1));
        m.set(kConstraintSet2Flag, be(1));
        m.set(kConstraintSet3Flag, be(1));
        be(4);
        m.set(kLevelIDC, be(8));
        be(48);
    }
    continueAt(end);
    return m;
}

}  // namespace kavro::avscope

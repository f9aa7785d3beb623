#include "kavro/testing/AvchdBuilder.h"

namespace kavro::testing::avchd {

void BitWriter::bits(uint64_t value, int count) {
    for (int i = count - 1; i >= 0; --i) {
        if (bitsUsed_ == 0) {
            data_.push_back(0);
        }
        if ((value >> i) & 1) {
            data_.back() = static_cast<uint8_t>(data_.back() | (0x80 >> bitsUsed_));
        }
        bitsUsed_ = (bitsUsed_ + 1) % 8;
    }
}

void BitWriter::bytes(const Bytes& b) {
    for (uint8_t v : b) {
        bits(v, 8);
    }
}

void BitWriter::text(const std::string& s, size_t field) {
    for (size_t i = 0; i < field; ++i) {
        u8(i < s.size() ? static_cast<uint8_t>(s[i]) : 0);
    }
}

void BitWriter::patch32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        data_[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
    }
}

Bytes Concat(const std::vector<Bytes>& parts) {
    Bytes out;
    for (const Bytes& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

namespace {

// The length field of a block that starts at `at` counts what follows it.
void closeLength32(BitWriter& w, size_t at) {
    w.patch32(at, static_cast<uint32_t>(w.size() - at - 4));
}

void streamCodingInfo(BitWriter& w, const Stream& s) {
    BitWriter body;
    body.u8(s.codingType);
    switch (s.codingType) {
        case 0x1B:
            body.bits(s.format, 4);
            body.bits(s.rate, 4);
            body.bits(s.aspect, 4);
            body.bits(0, 2);
            body.bits(s.ccFlag ? 1 : 0, 1);
            body.bits(0, 1);
            body.zeros(2 + 16);
            break;
        case 0x80:
        case 0x81:
            body.bits(s.format, 4);
            body.bits(s.rate, 4);
            body.text(s.language, 3);
            body.zeros(16);
            break;
        case 0x90:
        case 0x91:
            body.text(s.language, 3);
            body.zeros(17);
            break;
        default:
            body.bytes(s.body);
            break;
    }
    w.u8(static_cast<uint32_t>(body.size()));
    w.bytes(body.data());
}

void streamCodingInfoExt(BitWriter& w, const Stream& s) {
    BitWriter body;
    body.u8(s.codingType);
    if (s.codingType == 0x1B) {
        body.u8(s.format == 4 || s.format == 6 ? 1 : 3);  // horizontal size code
        body.u8(100);                                     // high profile
        body.bits(0b0100, 4);
        body.bits(0, 4);
        body.u8(40);
        body.zeros(6);
    } else {
        body.bytes(s.body);
    }
    w.u8(static_cast<uint32_t>(body.size()));
    w.bytes(body.data());
}

Bytes makersPrivateData(const ClipInformation& clip) {
    BitWriter w;
    if (clip.emptyMakersPrivateData) {
        w.u32(0);
        return w.data();
    }
    w.u32(0);  // length, patched
    w.u32(0);  // private data start, patched
    w.bits(0, 24);
    w.u8(static_cast<uint32_t>(clip.makerEntries.size()));
    for (const MakerEntry& e : clip.makerEntries) {
        w.u16(e.makerId);
        w.u16(e.modelId);
        w.u32(e.start);
        w.u32(e.length);
    }
    w.patch32(4, static_cast<uint32_t>(w.size()));
    w.u16(static_cast<uint32_t>(clip.privateBlocks.size()));
    w.u16(0);
    for (const Bytes& b : clip.privateBlocks) {
        w.bytes(b);
    }
    closeLength32(w, 0);
    return w.data();
}

Bytes clipExtension(const ClipInformation& clip) {
    BitWriter w;
    w.text("CLEX", 4);
    w.text("0100", 4);
    w.u32(0);  // ProgramInfo extension, patched
    w.u32(0);  // makers' private data, patched
    w.zeros(24);
    w.u32(4);
    w.u16(clip.makerId);
    w.u16(clip.modelId);
    if (!clip.programSequences.empty()) {
        w.patch32(8, static_cast<uint32_t>(w.size()));
        const size_t at = w.size();
        w.u32(0);
        w.u8(0);
        w.u8(static_cast<uint32_t>(clip.programSequences.size()));
        for (const std::vector<Stream>& seq : clip.programSequences) {
            w.u8(static_cast<uint32_t>(seq.size()));
            w.u8(0);
            for (const Stream& s : seq) {
                streamCodingInfoExt(w, s);
            }
        }
        closeLength32(w, at);
    }
    w.patch32(12, static_cast<uint32_t>(w.size()));
    w.bytes(makersPrivateData(clip));
    return w.data();
}

// Extension data holding one data block; the entry names the maker's data
// type (0x1000, version 0x0100) so that other readers skip it.
Bytes extensionData(const Bytes& dataBlock) {
    BitWriter w;
    w.u32(0);  // length, patched
    w.u32(0);  // data block start, patched
    w.bits(0, 24);
    w.u8(1);
    w.u16(0x1000);
    w.u16(0x0100);
    const size_t entry = w.size();
    w.u32(0);  // start, patched
    w.u32(static_cast<uint32_t>(dataBlock.size()));
    w.zeros(2);  // padding before the data block
    const uint32_t start = static_cast<uint32_t>(w.size());
    w.patch32(4, start);
    w.patch32(entry, start);
    w.bytes(dataBlock);
    closeLength32(w, 0);
    return w.data();
}

}  // namespace

Bytes BuildClipInformation(const ClipInformation& clip) {
    BitWriter w;
    w.text("HDMV", 4);
    w.text(clip.version, 4);
    for (int i = 0; i < 5; ++i) {
        w.u32(0);  // addresses, patched
    }
    w.zeros(12);
    // ClipInfo
    size_t at = w.size();
    w.u32(0);
    w.u16(0);
    w.u8(clip.clipStreamType);
    w.u8(clip.applicationType);
    w.u32(clip.followingClip.empty() ? 0 : 1);
    w.u32(clip.recordingRate);
    w.u32(clip.sourcePackets);
    w.zeros(128);
    // TS type info: length 30
    w.u16(30);
    w.u8(0x80);
    w.text("HDMV", 4);
    w.zeros(9);
    w.zeros(16);
    if (!clip.followingClip.empty()) {
        w.u8(0);
        w.u8(1);  // one following clip
        w.u32(0);
        w.text(clip.followingClip, 5);
        w.text("M2TS", 4);
        w.u8(0);
    }
    closeLength32(w, at);
    // SequenceInfo
    w.patch32(8, static_cast<uint32_t>(w.size()));
    at = w.size();
    w.u32(0);
    w.u8(0);
    w.u8(1);  // one ATC sequence
    w.u32(clip.spnAtcStart);
    w.u8(static_cast<uint32_t>(clip.stcSequences.size()));
    w.u8(0);
    for (const StcSequence& s : clip.stcSequences) {
        w.u16(s.pcrPid);
        w.u32(s.spnStcStart);
        w.u32(s.presentationStart);
        w.u32(s.presentationEnd);
    }
    closeLength32(w, at);
    // ProgramInfo
    w.patch32(12, static_cast<uint32_t>(w.size()));
    at = w.size();
    w.u32(0);
    w.u8(0);
    w.u8(1);  // one program
    w.u32(0);
    w.u16(clip.programMapPid);
    w.u8(static_cast<uint32_t>(clip.streams.size()));
    w.u8(0);
    for (const Stream& s : clip.streams) {
        w.u16(s.pid);
        streamCodingInfo(w, s);
    }
    closeLength32(w, at);
    // CPI
    w.patch32(16, static_cast<uint32_t>(w.size()));
    w.u32(clip.cpiLength);
    if (clip.cpiLength != 0) {
        w.bits(0, 12);
        w.bits(1, 4);
        w.zeros(clip.cpiLength - 2);
    }
    // ClipMark
    w.patch32(20, static_cast<uint32_t>(w.size()));
    w.u32(0);
    if (clip.extension) {
        w.patch32(24, static_cast<uint32_t>(w.size()));
        w.bytes(extensionData(clipExtension(clip)));
    }
    return w.data();
}

Bytes ProMetaId(uint8_t version, const Bytes& metaId16, const Bytes& contentInfo40, const Bytes& additional) {
    Bytes body = Concat({metaId16, contentInfo40, additional});
    BitWriter w;
    w.u8(0xE0);
    w.u8(version);
    w.u16(static_cast<uint32_t>(body.size()));
    w.bytes(body);
    return w.data();
}

Bytes ProIndexInfo(uint32_t lastTimecodeBcd) {
    BitWriter w;
    w.u8(0xE1);
    w.u8(0x10);
    w.u16(4);
    w.u32(lastTimecodeBcd);
    return w.data();
}

Bytes ProClipInfo(uint8_t version, const Bytes& globalClipId32, const Bytes& timecode, const Bytes& binaryGroup,
                  const Bytes& clip3d8, const Bytes& additional) {
    Bytes body = Concat({globalClipId32, timecode, binaryGroup, clip3d8, additional});
    BitWriter w;
    w.u8(0xE2);
    w.u8(version);
    w.u16(static_cast<uint32_t>(body.size()));
    w.bytes(body);
    return w.data();
}

Bytes ProContentInfo(const std::string& contentId, char channelId, const Bytes& globalClipId32) {
    BitWriter w;
    w.u8(0x02);
    w.u8(0x10);
    w.u16(36);
    w.text(contentId, 3);
    w.u8(static_cast<uint8_t>(channelId));
    w.bytes(globalClipId32);
    return w.data();
}

Bytes ProPlayListInfo(const std::vector<Bytes>& marks) {
    Bytes all = Concat(marks);
    BitWriter w;
    w.u8(0xF0);
    w.u8(0x10);
    w.u16(0);
    w.u32(static_cast<uint32_t>(all.size() + 4));
    w.u16(static_cast<uint32_t>(marks.size()));
    w.u16(0);
    w.bytes(all);
    return w.data();
}

Bytes ProMark(uint8_t markType, const Bytes& fields, const std::vector<Bytes>& taggedBlocks) {
    Bytes body = Concat({Bytes{markType}, fields, Concat(taggedBlocks)});
    BitWriter w;
    w.u8(0x01);
    w.u8(0x10);
    w.u16(static_cast<uint32_t>(body.size()));
    w.bytes(body);
    return w.data();
}

Bytes ProTagged(uint8_t tag, const Bytes& body) {
    BitWriter w;
    w.u8(tag);
    w.u8(0x10);
    w.u16(static_cast<uint32_t>(body.size()));
    w.bytes(body);
    return w.data();
}

Bytes ProText(uint8_t characterSet, const std::string& text, size_t fieldBytes, int lengthByte) {
    BitWriter w;
    w.u8(characterSet);
    w.u8(lengthByte >= 0 ? static_cast<uint32_t>(lengthByte) : static_cast<uint32_t>(text.size()));
    w.text(text, fieldBytes);
    return w.data();
}

Bytes ProMakersPrivateArea(uint16_t makerId, uint16_t modelCode, const std::vector<Bytes>& entries) {
    Bytes all = Concat(entries);
    BitWriter w;
    w.u8(0xF1);
    w.u8(0x10);
    w.u16(0);
    w.u32(static_cast<uint32_t>(all.size() + 4));
    w.u16(makerId);
    w.u16(modelCode);
    w.bytes(all);
    return w.data();
}

Bytes ProAreaEntry(uint8_t tag, const Bytes& body) {
    return ProTagged(tag, body);
}

Bytes ProUnknown(uint8_t tag, const Bytes& body) {
    return ProTagged(tag, body);
}

}  // namespace kavro::testing::avchd

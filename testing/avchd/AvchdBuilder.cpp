#include "kavro/testing/AvchdBuilder.h"

#include <sys/stat.h>

#include <cerrno>
#include <fstream>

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

Bytes makersPrivateData(const std::vector<MakerEntry>& makerEntries, const std::vector<Bytes>& privateBlocks,
                        bool empty) {
    BitWriter w;
    if (empty) {
        w.u32(0);
        return w.data();
    }
    w.u32(0);  // length, patched
    w.u32(0);  // private data start, patched
    w.bits(0, 24);
    w.u8(static_cast<uint32_t>(makerEntries.size()));
    for (const MakerEntry& e : makerEntries) {
        w.u16(e.makerId);
        w.u16(e.modelId);
        w.u32(e.start);
        w.u32(e.length);
    }
    w.patch32(4, static_cast<uint32_t>(w.size()));
    w.u16(static_cast<uint32_t>(privateBlocks.size()));
    w.u16(0);
    for (const Bytes& b : privateBlocks) {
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
    w.bytes(makersPrivateData(clip.makerEntries, clip.privateBlocks, clip.emptyMakersPrivateData));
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

void uoMask(BitWriter& w) {
    w.zeros(8);
}

void streamEntry(BitWriter& w, const Stream& s) {
    w.u8(9);
    w.u8(1);
    w.u16(s.pid);
    w.zeros(6);
}

void streamAttributes(BitWriter& w, const Stream& s) {
    BitWriter body;
    body.u8(s.codingType);
    if (s.codingType == 0x1B) {
        body.bits(s.format, 4);
        body.bits(s.rate, 4);
        body.zeros(3);
    } else if (s.codingType == 0x80 || s.codingType == 0x81) {
        body.bits(s.format, 4);
        body.bits(s.rate, 4);
        body.text(s.language, 3);
    } else if (s.codingType == 0x90 || s.codingType == 0x91) {
        body.text(s.language, 3);
        body.u8(0);
    } else {
        body.bytes(s.body);
    }
    w.u8(static_cast<uint32_t>(body.size()));
    w.bytes(body.data());
}

// A name field: character set, length, text padded to 255 bytes (or `field`).
void nameField(BitWriter& w, const std::string& name, size_t field) {
    w.u8(0x90);
    w.u8(static_cast<uint32_t>(name.size()));
    w.text(name, field);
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

Bytes BuildMoviePlayList(const MoviePlayList& pl) {
    BitWriter w;
    w.text("MPLS", 4);
    w.text(pl.version, 4);
    w.u32(0);  // PlayList, patched
    w.u32(0);  // PlayListMark, patched
    w.u32(0);  // extension data, patched
    w.zeros(20);
    // AppInfoPlayList
    w.u32(14);
    w.u8(0);
    w.u8(1);  // sequential playback
    w.u16(0);
    uoMask(w);
    w.u16(0x8000);  // random access flag
    // PlayList
    w.patch32(8, static_cast<uint32_t>(w.size()));
    size_t at = w.size();
    w.u32(0);
    w.u16(0);
    w.u16(static_cast<uint32_t>(pl.items.size()));
    w.u16(0);
    for (const PlayItem& item : pl.items) {
        BitWriter b;
        b.text(item.clip, 5);
        b.text("M2TS", 4);
        b.bits(0, 11);
        b.bits(0, 1);  // not multi-angle
        b.bits(1, 4);  // connection condition
        b.u8(0);       // STC id
        b.u32(item.inTime);
        b.u32(item.outTime);
        uoMask(b);
        b.u8(0);  // random access flag and reserved
        b.u8(0);
        b.u16(0);
        // STN table
        BitWriter stn;
        stn.u16(0);
        stn.u8(static_cast<uint32_t>(item.video.size()));
        stn.u8(static_cast<uint32_t>(item.audio.size()));
        stn.u8(static_cast<uint32_t>(item.presentationGraphics.size()));
        stn.u8(static_cast<uint32_t>(item.interactiveGraphics.size()));
        stn.zeros(8);
        for (const auto* list : {&item.video, &item.audio, &item.presentationGraphics, &item.interactiveGraphics}) {
            for (const Stream& s : *list) {
                streamEntry(stn, s);
                streamAttributes(stn, s);
            }
        }
        b.u16(static_cast<uint32_t>(stn.size()));
        b.bytes(stn.data());
        w.u16(static_cast<uint32_t>(b.size()));
        w.bytes(b.data());
    }
    closeLength32(w, at);
    // PlayListMark
    w.patch32(12, static_cast<uint32_t>(w.size()));
    at = w.size();
    w.u32(0);
    w.u16(static_cast<uint32_t>(pl.marks.size()));
    for (const PlayListMark& m : pl.marks) {
        w.u8(0);
        w.u8(m.type);
        w.u16(m.playItem);
        w.u32(m.time);
        w.u16(m.entryPid);
        w.u32(m.duration);
    }
    closeLength32(w, at);
    if (pl.extension) {
        BitWriter plex;
        plex.text("PLEX", 4);
        plex.text("0100", 4);
        plex.u32(0);  // mark extension, patched
        plex.u32(0);  // makers' private data, patched
        plex.zeros(24);
        const size_t meta = plex.size();
        plex.u32(0);
        plex.u16(pl.meta.makerId);
        plex.u16(pl.meta.modelId);
        plex.u32(0);
        plex.u16(0);
        plex.u8(0x12);
        plex.bytes({0x20, 0x13, 0x07, 0x15, 0x09, 0x30, 0x45});
        plex.u8(0);
        nameField(plex, pl.meta.name, 255);
        plex.u32(0);
        closeLength32(plex, meta);
        plex.patch32(8, static_cast<uint32_t>(plex.size()));
        const size_t markExt = plex.size();
        plex.u32(0);
        plex.u16(static_cast<uint32_t>(pl.marks.size()));
        for (size_t i = 0; i < pl.marks.size(); ++i) {
            plex.u16(pl.meta.makerId);
            plex.u16(pl.meta.modelId);
            plex.bits(0, 29);
            plex.bits(1, 2);  // 2:2 pulldown
            plex.bits(0, 1);
            plex.u16(0);
            plex.u8(0x12);
            plex.bytes({0x20, 0x13, 0x07, 0x15, 0x09, 0x30, 0x45});
            nameField(plex, "mark", 24);
            plex.bytes({0xF3, 0x01, 0x02, 0x05, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
            plex.bytes({0x00, 0x00, 0x00, static_cast<uint8_t>(0x10 + i)});
            plex.u16(0);
        }
        closeLength32(plex, markExt);
        plex.patch32(12, static_cast<uint32_t>(plex.size()));
        plex.bytes(makersPrivateData(pl.makerEntries, pl.privateBlocks, false));
        w.patch32(16, static_cast<uint32_t>(w.size()));
        w.bytes(extensionData(plex.data()));
    }
    return w.data();
}

Bytes BuildIndexTable(const IndexTable& index) {
    BitWriter w;
    w.text("INDX", 4);
    w.text(index.version, 4);
    w.u32(0);  // Indexes, patched
    w.u32(0);  // extension data, patched
    w.zeros(24);
    // AppInfoBDMV
    w.u32(34);
    w.zeros(34);
    // Indexes
    w.patch32(8, static_cast<uint32_t>(w.size()));
    const size_t at = w.size();
    w.u32(0);
    for (int i = 0; i < 2; ++i) {  // first playback and top menu: HDMV objects
        w.bits(1, 2);
        w.bits(0, 30);
        w.bits(0, 2);
        w.bits(0, 14);
        w.u16(static_cast<uint32_t>(i));
        w.u32(0);
    }
    w.u16(index.titles);
    for (uint16_t t = 0; t < index.titles; ++t) {
        w.bits(1, 2);
        w.bits(0, 30);
        w.bits(0, 2);
        w.bits(0, 14);
        w.u16(t);
        w.u32(0);
    }
    closeLength32(w, at);
    if (index.extension) {
        BitWriter idex;
        idex.text("IDEX", 4);
        idex.text("0100", 4);
        idex.u32(0);  // table of playlists, patched
        idex.u32(0);  // makers' private data, patched
        idex.zeros(24);
        const size_t ui = idex.size();
        idex.u32(0);
        idex.u16(index.makerId);
        idex.u16(index.modelId);
        idex.zeros(32);
        idex.bits(0, 12);
        idex.bits(index.flags, 4);
        idex.u16(0);
        idex.u8(0x12);
        idex.bytes({0x20, 0x13, 0x07, 0x15, 0x09, 0x30, 0x45});
        idex.u8(0);
        nameField(idex, index.fileName, 255);
        idex.u32(0);
        closeLength32(idex, ui);
        idex.patch32(8, static_cast<uint32_t>(idex.size()));
        const size_t table = idex.size();
        idex.u32(0);
        for (const auto* names : {&index.playbackTitlePlaylists, &index.playbackTitlePlaylists}) {
            const size_t sub = idex.size();
            idex.u32(0);
            idex.u16(static_cast<uint32_t>(names->size()));
            for (const std::string& n : *names) {
                idex.text(n, 5);
                idex.u8(0);
            }
            closeLength32(idex, sub);
        }
        idex.u16(static_cast<uint32_t>(index.playLists.size()));
        for (const IndexPlayList& p : index.playLists) {
            idex.text(p.name, 5);
            idex.u8(p.attribute);
            idex.u16(0);
            idex.u16(p.titleRef);
        }
        closeLength32(idex, table);
        idex.patch32(12, static_cast<uint32_t>(idex.size()));
        idex.bytes(makersPrivateData({}, index.privateBlocks, false));
        w.patch32(12, static_cast<uint32_t>(w.size()));
        w.bytes(extensionData(idex.data()));
    }
    return w.data();
}

Bytes BuildMovieObjects() {
    BitWriter w;
    w.text("MOBJ", 4);
    w.text("0100", 4);
    w.u32(0);
    w.zeros(28);
    w.u32(6);
    w.u32(0);
    w.u16(0);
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

namespace {

bool writeBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

bool makeFolder(const std::string& path) {
    return mkdir(path.c_str(), 0755) == 0 || errno == EEXIST;
}

}  // namespace

bool WriteRepeatedNamesCard(const std::string& folder, size_t entries, size_t items) {
    const std::string bdmv = folder + "/BDMV";
    if (!makeFolder(bdmv) || !makeFolder(bdmv + "/PLAYLIST") || !makeFolder(bdmv + "/CLIPINF")) {
        return false;
    }
    Stream video;
    video.pid = 0x1011;
    video.codingType = 0x1B;
    video.format = 4;  // 1080i
    video.rate = 3;    // 25
    video.aspect = 3;
    ClipInformation clip;
    clip.stcSequences = {{0x1001, 0, 0, 90000}};
    clip.streams = {video};
    MoviePlayList playList;
    playList.items.assign(items, PlayItem{"00000", 0, 90000, {video}, {}, {}, {}});
    IndexTable index;
    for (size_t i = 0; i < entries; ++i) {
        index.playLists.push_back({"00000", 1, static_cast<uint16_t>(i)});
    }
    return writeBytes(bdmv + "/CLIPINF/00000.CPI", BuildClipInformation(clip)) &&
           writeBytes(bdmv + "/PLAYLIST/00000.MPL", BuildMoviePlayList(playList)) &&
           writeBytes(bdmv + "/INDEX.BDM", BuildIndexTable(index));
}

}  // namespace kavro::testing::avchd

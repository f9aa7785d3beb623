// Writers of AVCHD metadata files for tests and fuzz seeds, written from the
// BD/AVCHD layouts: clip information files (CLIPINF/xxxxx.CPI), movie
// playlists (PLAYLIST/xxxxx.MPL), the index (INDEX.BDM) and movie objects
// (MOVIEOBJ.BDM), with extension data, makers' private data and
// professional (PRO) blocks.
//
// Ownership: results are new byte blocks. Threading: no shared state.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kavro::testing::avchd {

using Bytes = std::vector<uint8_t>;

// Big-endian bits, most significant first.
class BitWriter {
public:
    void bits(uint64_t value, int count);
    void u8(uint32_t v) { bits(v, 8); }
    void u16(uint32_t v) { bits(v, 16); }
    void u32(uint32_t v) { bits(v, 32); }
    void zeros(size_t count) { bytes(Bytes(count, 0)); }
    void text(const std::string& s, size_t field);  // padded with zeros, cut to the field
    void bytes(const Bytes& b);
    // Writes a 32-bit value at a byte offset already written.
    void patch32(size_t at, uint32_t v);
    size_t size() const { return data_.size(); }
    const Bytes& data() const { return data_; }

private:
    Bytes data_;
    int bitsUsed_ = 0;  // of the last byte
};

struct Stream {
    uint16_t pid = 0;
    uint8_t codingType = 0;  // 0x1B video, 0x80/0x81 audio, 0x90/0x91 graphics, others as given
    uint8_t format = 0;      // video format, or audio presentation type
    uint8_t rate = 0;        // frame rate, or sampling frequency
    uint8_t aspect = 0;
    bool ccFlag = false;
    std::string language = "eng";
    Bytes body;  // for other coding types: the bytes after the coding type
};

struct StcSequence {
    uint16_t pcrPid = 0x1001;
    uint32_t spnStcStart = 0;
    uint32_t presentationStart = 0;
    uint32_t presentationEnd = 0;
};

struct MakerEntry {
    uint16_t makerId = 0;
    uint16_t modelId = 0;
    uint32_t start = 0;
    uint32_t length = 0;
};

struct ClipInformation {
    std::string version = "0100";
    uint8_t clipStreamType = 1;
    uint8_t applicationType = 1;
    uint32_t recordingRate = 0;
    uint32_t sourcePackets = 0;
    std::string followingClip;  // non-empty: the following-clip fields
    uint32_t spnAtcStart = 0;
    std::vector<StcSequence> stcSequences;
    uint16_t programMapPid = 0x1000;
    std::vector<Stream> streams;
    uint32_t cpiLength = 0;  // 0: an empty CPI block
    // Extension data with a CLEX block when `extension` is set.
    bool extension = false;
    uint16_t makerId = 0;
    uint16_t modelId = 0;
    std::vector<std::vector<Stream>> programSequences;  // the ProgramInfo extension
    std::vector<MakerEntry> makerEntries;
    std::vector<Bytes> privateBlocks;     // tagged blocks of the private data block
    bool emptyMakersPrivateData = false;  // a makers' private data of length 0
};

// The whole clip information file.
Bytes BuildClipInformation(const ClipInformation& clip);

// Professional blocks of the private data block.
Bytes ProMetaId(uint8_t version, const Bytes& metaId16, const Bytes& contentInfo40, const Bytes& additional);
Bytes ProIndexInfo(uint32_t lastTimecodeBcd);
// timecode: four BCD bytes as stored (frames, seconds, minutes, hours).
Bytes ProClipInfo(uint8_t version, const Bytes& globalClipId32, const Bytes& timecode, const Bytes& binaryGroup,
                  const Bytes& clip3d8, const Bytes& additional);
Bytes ProContentInfo(const std::string& contentId, char channelId, const Bytes& globalClipId32);
// A playlist information block holding the given marks.
Bytes ProPlayListInfo(const std::vector<Bytes>& marks);
// A mark: its type, the type's fixed fields, then the tagged blocks.
Bytes ProMark(uint8_t markType, const Bytes& fields, const std::vector<Bytes>& taggedBlocks);
// A tagged block of a mark: head (tag, version, length of the body) and body.
Bytes ProTagged(uint8_t tag, const Bytes& body);
// A text field: character set, length byte, text padded to `fieldBytes`.
Bytes ProText(uint8_t characterSet, const std::string& text, size_t fieldBytes, int lengthByte = -1);
// The makers' private area with its tagged entries.
Bytes ProMakersPrivateArea(uint16_t makerId, uint16_t modelCode, const std::vector<Bytes>& entries);
Bytes ProAreaEntry(uint8_t tag, const Bytes& body);
// An unknown block of the private data block.
Bytes ProUnknown(uint8_t tag, const Bytes& body);

Bytes Concat(const std::vector<Bytes>& parts);

// A play item of a movie playlist.
struct PlayItem {
    std::string clip;  // 5 characters
    uint32_t inTime = 0;
    uint32_t outTime = 0;
    std::vector<Stream> video, audio, presentationGraphics, interactiveGraphics;
};

struct PlayListMark {
    uint8_t type = 1;
    uint16_t playItem = 0;
    uint32_t time = 0;
    uint16_t entryPid = 0xFFFF;
    uint32_t duration = 0;
};

struct PlayListMeta {
    uint16_t makerId = 0;
    uint16_t modelId = 0;
    std::string name;
};

struct MoviePlayList {
    std::string version = "0100";
    std::vector<PlayItem> items;
    std::vector<PlayListMark> marks;
    // Extension data with a PLEX block when `extension` is set.
    bool extension = false;
    PlayListMeta meta;
    std::vector<MakerEntry> makerEntries;
    std::vector<Bytes> privateBlocks;
};

Bytes BuildMoviePlayList(const MoviePlayList& playList);

struct IndexPlayList {
    std::string name;  // 5 characters (any bytes, for damaged cards)
    uint8_t attribute = 1;
    uint16_t titleRef = 0;
};

struct IndexTable {
    std::string version = "0100";
    uint16_t titles = 1;
    bool extension = true;
    uint16_t makerId = 0;
    uint16_t modelId = 0;
    uint8_t flags = 0;  // write-protect, 24, 50, 60 in its low four bits
    std::string fileName;
    std::vector<std::string> playbackTitlePlaylists;
    std::vector<IndexPlayList> playLists;
    std::vector<Bytes> privateBlocks;
};

Bytes BuildIndexTable(const IndexTable& index);
// A movie object file with no objects.
Bytes BuildMovieObjects();

// Writes a card below `folder` (BDMV/INDEX.BDM, BDMV/PLAYLIST/00000.MPL,
// BDMV/CLIPINF/00000.CPI) whose index names playlist 00000 `entries` times,
// entry i with title reference i (16 bits), and whose playlist has `items`
// play items that all name clip 00000, a 1080i 25 fps clip. Returns: false
// when a folder or file cannot be made.
bool WriteRepeatedNamesCard(const std::string& folder, size_t entries, size_t items);

}  // namespace kavro::testing::avchd

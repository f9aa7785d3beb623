// The analyser of an AVCHD card's metadata files: the index file
// (INDEX.BDM, "INDX"), movie playlists (PLAYLIST/xxxxx.MPL, "MPLS") and clip
// information files (CLIPINF/xxxxx.CPI, "HDMV"). Every block reader is a
// fixed sequence of item reads; results are maps from the keys of
// AvscopeKeys.h to values.
//
// Damaged files never make a reader leave its data: blocks whose address
// lies before the read position or past the end are left out (their key is
// not set), lists and loops stop at the end of the data with one log line,
// and counts are checked against what remains before anything is read.
//
// Ownership: results are new values owned by the caller.
// Threading: one thread at a time per analyser.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "kavro/Avscope/AAA_AnalyzerBase.h"
#include "kavro/Avscope/AvscopeValue.h"

namespace kavro::avscope {

// The type indicators of the three files and of the extension data blocks.
constexpr uint32_t kIndicatorINDX = 0x494E4458;
constexpr uint32_t kIndicatorMPLS = 0x4D504C53;
constexpr uint32_t kIndicatorHDMV = 0x48444D56;
constexpr uint32_t kIndicatorCLEX = 0x434C4558;
constexpr uint32_t kIndicatorIDEX = 0x49444558;
constexpr uint32_t kIndicatorPLEX = 0x504C4558;

class AAA_AvchdAnalyzer : public AAA_AnalyzerBase {
public:
    AAA_AvchdAnalyzer();
    ~AAA_AvchdAnalyzer() override;

    // Peeks the type indicator and runs the matching reader. Returns: its
    // result (an AVCHD_IndexTable record for an index file, kept also as the
    // card dictionary; a map otherwise); none for an unknown indicator or an
    // analyser without data.
    Value process();
    // Reads an index file: an AVCHD_IndexTable record whose playlists hold
    // the nested analyses of their playlist files. Returns: the record.
    Value process_IndexTableFile();
    // Reads a movie playlist file; each play item is an AVCHD_ClipInfo
    // record holding the nested analysis of its clip information file.
    // Returns: the map.
    Value process_MoviePlayListFile();
    // Returns: the last index-file result (none before one).
    const Value& cardDictionary() const { return cardDictionary_; }
    // Reads a clip information file from the start of the data (the type
    // indicator is not checked). Sets timecodeBase() from the last video
    // stream's frame rate and timecode() from the professional clip
    // information. Returns: the map.
    Value process_ClipInformationFile();

    // Returns: the clip's starting timecode, or nothing.
    const std::optional<std::string>& timecode() const { return clipTimecode_; }
    // Returns: the frames per second of the timecode (24 until a video
    // stream sets it).
    int32_t timecodeBase() const { return timecodeBase_; }

    // Block readers; each reads at the current position. Exposed for the
    // readers of the other files and for tests.
    Value process_blkClipInfo();
    Value process_TSTypeInfoBlock();
    Value process_blkSequenceInfo();
    Value process_blkProgramInfo();
    Value process_blkStreamCodingInfo(uint32_t index);
    Value process_blkCPI();
    Value process_blkExtensionData(uint32_t fileIndicator);
    Value process_dataBlock(uint32_t fileIndicator);
    Value process_blkClipExtensionData();
    Value process_blkProgramInfoExt();
    Value process_blkStreamCodingInfoExt();
    Value process_blkMakersPrivateData(uint32_t fileIndicator);
    Value process_privateDataBlock(uint32_t unused);
    Value process_PRO_ProfessionalMetaID();
    Value process_PRO_IndexInfo();
    Value process_PRO_ClipInfo();
    Value process_PRO_3DClipInfo();
    Value process_blkPRO_ContentInfo();
    Value process_PRO_PlayListInfo();
    Value process_blkPRO_PlayListMark(uint32_t index);
    Value process_PRO_MakersPrivateArea();
    Value process_Unknown();
    // The 128-bit makers' information of a playlist mark extension.
    Value process_MakersInformation();
    // Playlist blocks.
    Value process_blkAppInfoPlayList();
    Value process_blkUOMaskTable();
    Value process_blkPlayList();
    Value process_blkPlayItem(uint32_t index);
    Value process_blkSTNTable();
    Value process_blkStreamEntry(const char* kind, uint32_t index);
    Value process_blkStreamAttributes(const char* kind, uint32_t index);
    Value process_blkSubPath(uint32_t index);
    Value process_blkSubPlayItem(uint32_t index);
    Value process_blkPlayListMark();
    Value process_blkPlayListExtensionData();
    Value process_blkPlayListMeta();
    Value process_blkPlayListMarkExt();
    // Index blocks.
    Value process_blkAppInfoBDMV();
    Value process_blkIndexes();
    Value process_blkIndexExtensionData();
    Value process_blkUIAppInfoAVCHD();
    Value process_blkTableOfPlayLists();

protected:
    void reset() override;

    // The results of the files analysed below one top-level analysis, by
    // path: each nested file is read once and its result shared.
    using NestedResults = std::map<std::string, Value>;

private:
    Value be(uint64_t bits) { return Item(bits, BigEndian); }
    // A 32-bit address item as the unsigned number it is.
    static uint64_t address(const Value& v) { return static_cast<uint32_t>(v.asInt()); }
    void reserved(uint64_t bits) { Item(bits, Raw); }
    // A character set, a length byte and a text field of `fieldBits`.
    void text(Value& map, const char* setKey, const char* textKey, uint64_t fieldBits);
    // One tagged block of a playlist mark, chosen by its peeked tag.
    Value markTaggedBlock();
    // Reads up to `count` entries with `readOne(index)`, stopping at the end
    // of the data. Returns: the list (empty for a count of 0).
    template <typename ReadOne>
    Value countedList(int64_t count, const char* what, ReadOne&& readOne) {
        Value list = Value::Array({});
        for (int64_t i = 0; i < count && !StopAtEnd(what); ++i) {
            list.append(readOne(i));
        }
        return list;
    }
    // Jumps forward to `at` and stores what `read()` gives under `key`; a
    // block that cannot be reached (before the position, past the end) is
    // left out.
    template <typename Read>
    void blockAt(Value& map, uint64_t at, const char* key, Read&& read) {
        if (JumpTo(at)) {
            map.set(key, read());
        }
    }
    // The same for an optional block, whose address 0 means absent.
    template <typename Read>
    void optionalBlockAt(Value& map, uint64_t base, uint64_t address, const char* key, Read&& read) {
        if (address != 0) {
            blockAt(map, base + address, key, read);
        }
    }
    // The head of a PRO block (tag, version, 16-bit length) as a new map.
    Value proHead(int64_t& version, int64_t& length);
    // The additional data of a PRO block: its length in bits less the
    // version's fixed layout, read only when above 0.
    void additionalData(Value& map, int64_t lengthBytes, int64_t fixedBits);
    // Continues at `end` when that lies ahead (an entry that ends where its
    // length byte says).
    void continueAt(uint64_t end);

    // The `process` result of the file at "<folder two levels up or the
    // index's folder>/<sub>/<name>.<ext>"; nothing without a file path or
    // for a name that is not a plain file name.
    std::optional<std::string> nestedPath(const std::string& folder, const char* sub, const std::string& name,
                                          const char* extension) const;
    Value nestedAnalysis(const std::string& path);
    // The folder `levels` components above this analyser's file.
    std::string folderAbove(int levels) const;
    // A playlist's or playback list's name map (length, count, names).
    Value titlePlaylists();

    std::optional<std::string> clipTimecode_;
    int32_t timecodeBase_ = 24;
    std::shared_ptr<NestedResults> nested_;  // shared with the nested analysers
};

}  // namespace kavro::avscope

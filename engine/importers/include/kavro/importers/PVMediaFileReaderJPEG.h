// The reader of the structure and metadata of a still from the maker's
// cameras, without decoding its pixels: the JPEG marker walk, the EXIF block
// (size, description, make, model, software version, date and time, GPS
// position, field of view), the maker note (capture mode, the two
// camera-settings words and what they decode to, the Spotmark flag), where
// the main image's compressed data lies, and the screennail: a smaller
// complete JPEG kept inside the file, either split over APP2 segments (older
// cameras) or at the end of the file behind a Multi-Picture Format segment
// (fourth generation on).
//
// Every read of outside bytes lies inside the bytes that were read; a
// malformed file ends the walk with a result code, never a crash or a loop:
// the walk only moves forward.
//
// Ownership: the reader owns the copies it makes (description, maker note,
// settings words, screennail) and, after Open, the file; a file handed to
// Parse stays the caller's. A Screennail from GetScreennail is the caller's
// until DestroyScreennail. Threading: one thread per reader.
//
// Results are the reader's own codes (PVMediaFileReaderResult below), not
// engine status codes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class FileIO;

namespace PVMediaFileReaderResult {
enum Type : int {
    kOkay = 0,
    kNotParsedOrNoData = 2,     // not parsed yet, or no compressed data
    kReadError = 7,             // read error, invalid marker or bad segment
    kNotAvailable = 9,          // the reader cannot answer this
    kAlreadyOpen = 10,          // a file is open, or the reader was parsed
    kScreennailNotParsed = 12,  // not parsed, or the screennail did not parse
    kNoFirmwareVersion = 13,    // the EXIF block has no software version
    kSOINotFirst = 14,          // SOI somewhere else than first
    kBadTIFFMagic = 15,         // the TIFF magic number is not 42
    kBadTIFFByteOrder = 16,     // neither "MM" nor "II", or mismatched
    kNoScreennail = 18,
};
// The name of a code ("kReadError"), or "unknown".
const char* ResultText(int code);
}  // namespace PVMediaFileReaderResult

// A copy of the screennail's bytes, handed to a caller.
struct Screennail {
    uint8_t* bytes = nullptr;
    uint32_t length = 0;
};

// The reader's own screennail bytes, lent (valid until the reader is closed
// or destroyed).
struct ScreennailRef {
    const uint8_t* bytes = nullptr;
    uint32_t length = 0;
};

class PVMediaFileReader {
public:
    virtual ~PVMediaFileReader() = default;
    virtual int Open(const std::string& path) = 0;
    virtual int Close() = 0;
    virtual int GetDimensions(unsigned int* width, unsigned int* height) = 0;
    virtual int GetThumbnailDimensions(unsigned int* width, unsigned int* height) = 0;
    virtual int GetScreennailDimensions(unsigned int* width, unsigned int* height) = 0;
    virtual int GetPixelAspectRatio(unsigned int* horizontal, unsigned int* vertical) = 0;
    virtual ScreennailRef GetScreennailRef() = 0;
    virtual int GetScreennail(Screennail** screennail) = 0;
    virtual int DestroyScreennail(Screennail* screennail) = 0;
};

class PVMediaFileReaderStill : public PVMediaFileReader {};

// What the two camera-settings words decode to (0 where a word gives
// nothing).
struct KavroCameraSettings {
    bool settingF = false;
    int32_t settingE = 0;
    int32_t settingC = 0;
    int32_t settingD = 0;
    uint32_t isoLimit = 0;
    double exposureCompensation = 0.0;
    int32_t settingB = 0;
    int32_t captureMode = 0;
    int32_t settingA = 0;
    int32_t intervalCode = 0;  // or the photo sub-mode of capture mode 1
};

class PVMediaFileReaderJPEG : public PVMediaFileReaderStill {
public:
    // The largest segment with its marker.
    static constexpr uint32_t kSegmentBufferSize = 65537;
    // The largest screennail collected from APP2 segments.
    static constexpr uint32_t kMaxScreennailSize = 0x100000;

    PVMediaFileReaderJPEG() = default;
    // Closes an owned file; frees the copies.
    ~PVMediaFileReaderJPEG() override;
    PVMediaFileReaderJPEG(const PVMediaFileReaderJPEG&) = delete;
    PVMediaFileReaderJPEG& operator=(const PVMediaFileReaderJPEG&) = delete;

    // Opens the file (owned from now on) and parses it. Returns: Parse's
    // result (7 for a file that cannot be read); 10 when a file is open or
    // the reader was parsed already.
    int Open(const std::string& path) override;
    // Parses an open file of the caller's. Returns: 0 once the walk reaches
    // EOI; 7 for a read error, an invalid marker or a bad segment, or when
    // the reader holds another file; 14, 15, 16 as named above. The reader
    // is parsed afterwards whatever the result, so that what was read so
    // far can be asked for.
    int Parse(FileIO* file);
    // Closes and deletes an owned file, forgets a lent one, frees the copies
    // and clears parsed (the screennail flags stay). Returns: 0.
    int Close() override;

    // The image size, from the EXIF block or the first frame header of a
    // coding process the decoder reads (baseline, extended, progressive,
    // arithmetic). Each output may be null and is written only on success.
    // Returns: 0; 2 before parsing; 9 when the walk found no size (a
    // lossless or hierarchical frame, or none before the walk ended).
    int GetDimensions(unsigned int* width, unsigned int* height) override;
    // Returns: 9.
    int GetThumbnailDimensions(unsigned int* width, unsigned int* height) override;
    int GetPixelAspectRatio(unsigned int* horizontal, unsigned int* vertical) override;
    // Finds and parses the screennail when not done yet, then its size
    // (outputs written only on success). Returns: 0; 18 when there is none
    // or it is empty; 12 when it does not parse; 9 when it parsed without a
    // size; FindScreennail's failure.
    int GetScreennailDimensions(unsigned int* width, unsigned int* height) override;
    // Finds the screennail when not done yet; the reader's own bytes, or
    // null and 0 when there is none.
    ScreennailRef GetScreennailRef() override;
    // A copy of the screennail. Returns: 0; 2 for a null output; 18 when
    // there is none.
    int GetScreennail(Screennail** screennail) override;
    // Frees a copy (null accepted). Returns: 0.
    int DestroyScreennail(Screennail* screennail) override;

    // Reads up to length bytes of the main image's compressed data from its
    // start; read receives the count. Returns: 0; 2 before parsing or
    // without compressed data (or a null buffer); 7 without a file or on a
    // read error.
    int readCompressedBytes(unsigned char* buffer, unsigned int length, unsigned int& read);
    // Whether the still carries the Spotmark flag: a file from the maker's
    // camera whose maker note has bit 0 of its second byte set. Returns: 0;
    // 12 before parsing.
    int readSpotmarkTag(bool& set);
    // The two camera-settings words, or 0 and 0 without them (each output
    // may be null). Returns: 0.
    int GetKavroCameraSettings(unsigned int* word0, unsigned int* word1);

    // The screennail steps, public for the importer and the tests. Each
    // returns as its caller above passes on: FindScreennail 0; 12 before
    // parsing; 7 without a file; 13 without a firmware version; 18 when
    // there is no screennail. ParseScreennail 0; 18 when empty; 7, 14, 15,
    // 16 as in Parse.
    int FindScreennail();
    int FindScreennailZeph4OrNewer();
    int ParseScreennail();
    // Frees the copies. Returns nothing.
    void CleanupMemory();

    // What the walk read.
    bool IsParsed() const { return parsed_; }
    bool IsKavroCamera() const { return makerCamera_; }
    const std::string& GetDateTime() const { return dateTime_; }
    const std::string& GetModelName() const { return modelName_; }
    const std::string& GetShortModelName() const { return shortModelName_; }
    const std::string& GetFirmwareVersion() const { return firmwareVersion_; }
    int32_t GetSeriesNumber() const { return series_; }
    int32_t GetProductNumber() const { return product_; }
    int32_t GetModelNumber() const { return modelNumber_; }
    int32_t GetDeviceType() const { return deviceType_; }
    const std::vector<uint8_t>& GetDescription() const { return description_; }
    const std::vector<uint8_t>& GetMakerNote() const { return makerNote_; }
    // 1 wide, 2 medium, 3 narrow; 0 without a focal length.
    int32_t GetFieldOfView() const { return fieldOfView_; }
    const KavroCameraSettings& GetDecodedSettings() const { return settings_; }
    // The two status flags: the first is set by nothing here, the second
    // when bit 8 of settings word 1 is clear.
    bool GetStatusFlag1() const { return statusFlag1_; }
    bool GetStatusFlag2() const { return statusFlag2_; }
    bool IsGPSValid() const { return gpsValid_; }
    double GetLatitude() const { return latitude_; }
    double GetLongitude() const { return longitude_; }
    int64_t GetCompressedDataOffset() const { return compressedOffset_; }
    int64_t GetCompressedDataLength() const { return compressedLength_; }
    uint32_t GetFirstAPP2Offset() const { return firstAPP2Offset_; }
    bool IsScreennailFound() const { return screennailFound_; }
    bool IsScreennailParsed() const { return screennailParsed_; }

private:
    // One APP1 "Exif" segment of the main image (length L).
    int ReadExifSegment(int64_t offset, uint32_t length);
    // The Model and Software texts of a maker's still.
    void ApplyCameraTexts(const std::string& model, bool modelTerminated, const std::string& software);
    // The maker note's capture mode and the camera-settings words.
    void DecodeMakerNote();
    void DecodeSettingsWords(uint32_t w0, uint32_t w1);
    // Whether the camera is newer than the third generation.
    bool NewerThanThirdGeneration() const;

    std::vector<uint8_t> screennail_;
    int32_t width_ = -1;
    int32_t height_ = -1;
    int32_t screennailWidth_ = -1;
    int32_t screennailHeight_ = -1;
    bool statusFlag1_ = false;
    bool statusFlag2_ = false;
    bool makerCamera_ = false;
    std::string dateTime_;
    std::string modelName_;
    std::string shortModelName_;
    std::string firmwareVersion_;
    int32_t series_ = -1;
    int32_t product_ = -1;
    int32_t modelNumber_ = -1;
    std::vector<uint8_t> description_;
    std::vector<uint8_t> makerNote_;
    std::vector<uint32_t> settingsWords_;  // two words or none
    int32_t deviceType_ = 0;
    int32_t fieldOfView_ = 0;
    KavroCameraSettings settings_;
    bool parsed_ = false;
    bool screennailFound_ = false;
    bool screennailParsed_ = false;
    int64_t compressedOffset_ = 0;
    int64_t compressedLength_ = 0;
    uint32_t firstAPP2Offset_ = 0;
    FileIO* file_ = nullptr;  // owned when ownsFile_
    bool ownsFile_ = false;
    bool gpsValid_ = false;
    double latitude_ = 0.0;
    double longitude_ = 0.0;
    std::vector<uint8_t> segment_;  // the working buffer of kSegmentBufferSize bytes
};

// The free helpers of the walk.
namespace PVMediaFileReaderJPEGHelpers {
// Length of the segment a marker opens (the two bytes after the marker,
// big-endian); 0 for markers without one (0x0000, 0xFFD0 to 0xFFD9,
// 0xFFFF); INT64_MAX for an invalid marker (high byte not 0xFF, or 0xFF00).
// bytes holds the marker and, where it has one, the length (4 bytes).
int64_t get_marker_and_length(uint16_t* marker, const uint8_t* bytes);
// A positioned read of count bytes. Returns: 0 when all arrived; -1 for a
// null file, a failed read, or fewer bytes where offset + count lies inside
// the file; -2 (end of file) for fewer bytes otherwise.
int read_file_bytes(FileIO* file, int64_t offset, uint32_t count, uint8_t* buffer, uint32_t* read);
// The file's size, the position kept; -1 on any failure.
int64_t get_file_size(FileIO* file);
// 16 or 32 bits at bytes + offset; order 1 big-endian ("MM"), 2 little-endian
// ("II").
uint16_t get_integer16(const uint8_t* bytes, uint32_t offset, int order);
uint32_t get_integer32(const uint8_t* bytes, uint32_t offset, int order);
}  // namespace PVMediaFileReaderJPEGHelpers

// The tagged binary item reader under the AVCHD analyser: it holds the whole
// content of one file and a read position (byte index p and bit offset o,
// bits counted from the top of each byte), and turns the next run of bits
// into a typed value: a big-endian number, a byte block, a text, a
// timecode, a date, or a name or number from one of the AVCHD code tables.
//
// Reads never leave the data: an item that runs past the end is decoded from
// the bytes that remain (logged as "Read item underflow"), one that starts
// at or past the end reads nothing; peeks past the end see zero bytes.
// Positions and bit counts are 64-bit, so no jump or count wraps.
//
// Ownership: the analyser shares its data block; returned values are new.
// Threading: one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kavro/Avscope/AvscopeValue.h"

namespace kavro::avscope {

// The first four bytes of a block as an unsigned big-endian number (missing
// bytes count as 0).
uint32_t NumberFromDataBE(const std::vector<uint8_t>& data);
// The first two bytes as an unsigned big-endian number (missing bytes 0).
uint16_t NumberFromData16BE(const std::vector<uint8_t>& data);
// Extracts in place the n-bit field that starts at bit offset k of the
// buffer: afterwards the buffer holds it right-aligned in its last byte,
// every bit ahead of it cleared; `length` may drop by one. Touches only the
// first `*length` bytes.
void BufferBitShift(uint8_t* buffer, uint64_t n, uint32_t k, size_t* length);

class AAA_AnalyzerBase {
public:
    // The item types; ItemTypeName() gives each one's label.
    enum ItemType : int {
        Raw,
        BigEndian,
        Padding,
        StringType,
        Timecode,
        TimeZone,
        CharacterSet,
        DateTime,
        PulldownType,
        HorizontalSize,
        PlayListAttribute,
        BinaryGroup,
        ProTimecode,
        FrameRate,
        SamplingFrequency,
        VideoFormat,
        AspectRatio,
    };
    static constexpr int kItemTypeCount = 17;
    // Returns: "Raw", "BigEndian", ... ("" for a value outside the enumeration).
    static const char* ItemTypeName(ItemType type);

    // No data, position (0, 0).
    AAA_AnalyzerBase();
    virtual ~AAA_AnalyzerBase();
    AAA_AnalyzerBase(const AAA_AnalyzerBase&) = delete;
    AAA_AnalyzerBase& operator=(const AAA_AnalyzerBase&) = delete;

    // Loads a file location ("file://..."): its path becomes filePath() and
    // its whole content the data (none when it cannot be read, or for any
    // other kind of URL). Position (0, 0).
    void initWithURL(const std::string& url);
    // The same for a path.
    void initWithPath(const std::string& path);
    // Shares a byte block; no file path. Position (0, 0).
    void initWithData(std::shared_ptr<const std::vector<uint8_t>> data);

    // Reads the next n bits as an item of `type`; the position advances by n
    // bits whatever happens. Returns: the decoded value, or none (Padding,
    // StringType).
    Value Item(uint64_t n, ItemType type);
    // Reads the next n bits and decodes their first `length` bytes (never
    // more than the field holds) as 7-bit ASCII; other bytes become "?".
    // Returns: the text.
    std::string ItemString(uint64_t n, uint64_t length);

    // The next 32 bits as an unsigned big-endian number; no move.
    uint32_t GetIndicator();
    // The same, and the position advances by 32 bits.
    uint32_t ReadIndicator();
    // The first byte of the next n bits, right-aligned; no move.
    uint8_t GetTagID(uint64_t n);
    // The next n bits, right-aligned, as a byte block; no move.
    std::vector<uint8_t> GetValue(uint64_t n, ItemType type);

    // Moves forward to byte `address`, keeping the bit offset. Returns: false,
    // without moving, when the address lies before the position or at or
    // past the end of the data (the caller then leaves the block out).
    bool JumpTo(uint64_t address);

    uint64_t position() const { return position_; }
    uint32_t positionBitOffset() const { return positionBitOffset_; }
    // The number of bytes of data (0 without data).
    uint64_t dataLength() const { return readBuffer_ ? readBuffer_->size() : 0; }
    bool hasData() const { return readBuffer_ != nullptr; }
    // True once the position has reached the end of the data.
    bool AtEnd() const { return position_ >= dataLength(); }
    const std::string& filePath() const { return filePath_; }
    bool hasFilePath() const { return hasFilePath_; }

protected:
    // Resets every field to the state after construction.
    virtual void reset();

    // Logs "<what> stops at the end of the data" once per analysis and
    // returns true when the position has reached the end: lists and loops
    // end there.
    bool StopAtEnd(const char* what);

    Value cardDictionary_;  // the last index-file result

private:
    // Copies the bytes of an n-bit window at the position into a buffer
    // (zeros past the end) and extracts the field.
    std::vector<uint8_t> window(uint64_t n);

    std::shared_ptr<const std::vector<uint8_t>> readBuffer_;
    uint64_t position_ = 0;
    uint32_t positionBitOffset_ = 0;
    std::string filePath_;
    bool hasFilePath_ = false;
    bool loggedEnd_ = false;
};

}  // namespace kavro::avscope

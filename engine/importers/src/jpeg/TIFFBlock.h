// Bounded access to the TIFF structure inside a JPEG's APP1 "Exif" segment:
// the byte order, the entries of an image file directory and their values.
// Every read checks that it lies inside the bytes that were read; sums of
// offsets and counts are formed in 64 bits.
//
// Plain value over borrowed bytes; one thread.
#pragma once

#include <cstdint>
#include <string>

class TIFFBlock {
public:
    // One 12-byte directory entry; `field` is the segment offset of its
    // value-or-offset field.
    struct Entry {
        uint16_t tag = 0;
        uint16_t type = 0;
        uint32_t count = 0;
        uint32_t field = 0;
    };

    static constexpr uint32_t kTIFFStart = 10;  // TIFF offset X lies at segment byte X + 10
    static constexpr uint16_t kTypeShort = 3;

    // The segment from its marker on; `size` bytes of it were read.
    TIFFBlock(const uint8_t* segment, uint32_t size) : bytes_(segment), size_(size) {}

    // Checks the header. Returns: 0; 16 for a byte order other than "MM"
    // or "II", or mismatched; 15 when the magic number is not 42; 7 when
    // the header lies past the bytes read.
    int ReadHeader();
    // The directory offset the header names (a TIFF offset).
    uint32_t FirstDirectory() const { return ifd0_; }
    // 1 big-endian, 2 little-endian.
    int Order() const { return order_; }

    // Calls fn(const Entry&) for each entry of the directory at a TIFF
    // offset that lies wholly inside the bytes read, in order, until fn
    // returns false. Returns the directory's entry count (0 when its count
    // cannot be read).
    template <typename Fn>
    uint32_t ForEachEntry(uint32_t directory, Fn&& fn) const {
        const uint64_t at = uint64_t{directory} + kTIFFStart;
        if (!Inside(at, 2))
            return 0;
        const uint32_t count = U16(static_cast<uint32_t>(at));
        for (uint32_t i = 0; i < count; ++i) {
            const uint64_t entry = at + 2 + uint64_t{i} * 12;
            if (!Inside(entry, 12))
                break;
            const uint32_t e = static_cast<uint32_t>(entry);
            if (!fn(Entry{U16(e), U16(e + 2), U32(e + 4), e + 8}))
                break;
        }
        return count;
    }

    // The value field as a 32-bit number.
    uint32_t Value32(const Entry& entry) const { return U32(entry.field); }
    // The value field read by the entry's type: a SHORT is the field's
    // first 16 bits, anything else the 32-bit field.
    uint32_t ValueByType(const Entry& entry) const {
        return entry.type == kTypeShort ? U16(entry.field) : U32(entry.field);
    }
    // The segment offset of a value of `size` bytes: inside the field when
    // it fits in 4 bytes, else at the TIFF offset the field holds. Returns
    // false when the value does not lie wholly inside the bytes read.
    bool ValueAt(const Entry& entry, uint64_t size, uint32_t* at) const;
    // A text value: up to `count` characters, stopping at a NUL. Returns
    // false when its start lies outside the bytes read; *terminated says
    // whether the whole value lay inside them.
    bool Text(const Entry& entry, std::string* text, bool* terminated = nullptr) const;
    // The rational number `index` of a RATIONAL value. Returns false when
    // it lies outside the bytes read or its denominator is 0.
    bool Rational(const Entry& entry, uint32_t index, double* value) const;

    const uint8_t* Bytes() const { return bytes_; }
    bool Inside(uint64_t at, uint64_t count) const { return at <= size_ && count <= size_ - at; }
    uint16_t U16(uint32_t at) const;
    uint32_t U32(uint32_t at) const;

private:
    const uint8_t* bytes_;
    uint32_t size_;
    int order_ = 0;
    uint32_t ifd0_ = 0;
};

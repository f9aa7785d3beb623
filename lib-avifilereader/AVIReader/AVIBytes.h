// Little-endian field decoding for the AVI reader's own sources.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace avireader {

inline uint16_t Le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

inline uint32_t Le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

inline uint64_t Le64(const uint8_t* p) {
    return static_cast<uint64_t>(Le32(p)) | static_cast<uint64_t>(Le32(p + 4)) << 32;
}

// Sequential reader over a byte block that yields zero past its end, for
// headers whose chunk may be shorter than the structure it fills.
class LeCursor {
public:
    LeCursor(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    explicit LeCursor(const std::vector<uint8_t>& v) : LeCursor(v.data(), v.size()) {}

    uint8_t U8() { return pos_ < size_ ? data_[pos_++] : (pos_++, 0); }
    uint16_t U16() {
        uint16_t lo = U8();
        return static_cast<uint16_t>(lo | U8() << 8);
    }
    uint32_t U32() {
        uint32_t lo = U16();
        return lo | static_cast<uint32_t>(U16()) << 16;
    }
    int16_t S16() { return static_cast<int16_t>(U16()); }
    int32_t S32() { return static_cast<int32_t>(U32()); }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

}  // namespace avireader

// Big-endian reads and writes of unsigned fields of 1 to 8 bytes: the one
// place the movie-file library and its tests turn bytes into numbers and
// back. Plain functions over caller-owned memory; no state, safe from any
// thread.
#pragma once

#include <cstdint>
#include <string>

namespace QuickTimeByteOrder {

// The value of `width` bytes at `in`, most significant byte first.
inline uint64_t GetBigEndian(const uint8_t* in, unsigned width) {
    uint64_t value = 0;
    for (unsigned i = 0; i < width; ++i)
        value = (value << 8) | in[i];
    return value;
}

// Writes the low `width` bytes of `value` to `out`, most significant first.
inline void PutBigEndian(uint8_t* out, uint64_t value, unsigned width) {
    for (unsigned i = 0; i < width; ++i)
        out[i] = static_cast<uint8_t>(value >> (8 * (width - 1 - i)));
}

// The same over a byte string; the caller keeps `at + width` within it.
inline uint64_t GetBigEndian(const std::string& bytes, size_t at, unsigned width) {
    return GetBigEndian(reinterpret_cast<const uint8_t*>(bytes.data()) + at, width);
}

inline void PutBigEndian(std::string& bytes, size_t at, uint64_t value, unsigned width) {
    PutBigEndian(reinterpret_cast<uint8_t*>(&bytes[at]), value, width);
}

}  // namespace QuickTimeByteOrder

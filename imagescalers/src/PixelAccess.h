// Sample reads and writes of the converters and scalers: 16- and 32-bit
// values at any alignment, in machine order or byte-swapped, and clamping.
#pragma once

#include <cstdint>
#include <cstring>

namespace kavro::imagescalers {

inline int Clamp(int v, int lo, int hi) {
    return v < lo ? lo : v > hi ? hi : v;
}

inline uint16_t Load16(const unsigned char* p, bool swap) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return swap ? __builtin_bswap16(v) : v;
}

inline void Store16(unsigned char* p, uint16_t v, bool swap) {
    if (swap)
        v = __builtin_bswap16(v);
    std::memcpy(p, &v, 2);
}

inline uint32_t Load32(const unsigned char* p, bool swap) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return swap ? __builtin_bswap32(v) : v;
}

inline void Store32(unsigned char* p, uint32_t v, bool swap) {
    if (swap)
        v = __builtin_bswap32(v);
    std::memcpy(p, &v, 4);
}

// The big-endian byte order: byte-swapped on this machine.
constexpr bool kSwapForBigEndian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

}  // namespace kavro::imagescalers

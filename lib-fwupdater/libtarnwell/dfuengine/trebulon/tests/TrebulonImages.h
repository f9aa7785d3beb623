// Trebulon image files written by the tests from the file layout, with their
// CRC-32 from zlib.
#pragma once

#include <zlib.h>

#include <array>
#include <cstdint>
#include <string>

namespace kavro::tarnwell::trebulon::test {

inline uint32_t ZlibCrc(const std::string& bytes) {
    return static_cast<uint32_t>(
        crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

inline void Put32(std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        s[at + i] = static_cast<char>(v >> (8 * i));
    }
}

// Appends four bytes that make the CRC-32 of `data` equal `target`.
inline std::string ForgeCrc(const std::string& data, uint32_t target) {
    std::array<uint32_t, 256> table{};
    std::array<int, 256> byTop{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) {
            c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        }
        table[i] = c;
        byTop[c >> 24] = static_cast<int>(i);
    }
    uint32_t reg = ZlibCrc(data) ^ 0xFFFFFFFFu;
    uint32_t x = target ^ 0xFFFFFFFFu;
    for (int i = 0; i < 4; ++i) {
        uint32_t j = static_cast<uint32_t>(byTop[x >> 24]);
        x = ((x ^ table[j]) << 8) | j;
    }
    uint32_t patch = x ^ reg;
    std::string out = data;
    out.resize(data.size() + 4);
    Put32(out, data.size(), patch);
    return out;
}

// An image file: a 64-byte header (padded to `headerLength`) and the payload.
// The CRC covers the payload, or for type code 0x8A the whole file but its
// first four bytes.
inline std::string ImageFile(uint32_t typeCode, const std::string& payload, uint32_t version = 0x01020304,
                             uint16_t headerLength = 64) {
    std::string file(headerLength, '\0');
    file[5] = static_cast<char>(headerLength & 0xFF);
    file[6] = static_cast<char>(headerLength >> 8);
    Put32(file, 7, typeCode);
    Put32(file, 11, version);
    file += payload;
    Put32(file, 0, typeCode == 0x8A ? ZlibCrc(file.substr(4)) : ZlibCrc(payload));
    return file;
}

// A payload of `size` bytes that counts up.
inline std::string Payload(size_t size) {
    std::string p(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        p[i] = static_cast<char>(i * 31 + 7);
    }
    return p;
}

}  // namespace kavro::tarnwell::trebulon::test

// Vorten image files made by the real tools: DFU files get their suffix and
// CRC from dfu-suffix (dfu-util), hex files are written by srec_cat
// (srecord) from a binary image. The tests compare what the device received
// with these files' bytes, never with the library's own reading of them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "kavro/testing/Support.h"

namespace kavro::tarnwell::vorten::test {

inline void Put32(std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        s[at + i] = static_cast<char>(v >> (8 * i));
    }
}

// Bytes that count up in a pattern no block boundary repeats.
inline std::string Pattern(size_t size, int seed = 7) {
    std::string p(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        p[i] = static_cast<char>((i * 31 + static_cast<size_t>(seed)) ^ (i >> 8));
    }
    return p;
}

// Writes an 80-byte prefix (the send length at offset 10) and the payload to
// `path`, then has dfu-suffix append the suffix for `product`. The length
// defaults to the whole file before the suffix.
inline void MakeDfuFile(const std::string& path, const std::string& payload, int64_t length = -1,
                        const std::string& product = "ff12") {
    std::string body(80, '\0');
    body += payload;
    Put32(body, 10, static_cast<uint32_t>(length >= 0 ? length : static_cast<int64_t>(body.size())));
    ASSERT_TRUE(kavro::testing::writeFile(path, body));
    auto r = kavro::testing::run({"dfu-suffix", "-v", "0a12", "-p", product, "-d", "0x0001", "-a", path});
    ASSERT_EQ(r.exitCode, 0) << r.err;
}

// A binary external image: the 140-byte header (magic, checksum) and `data`.
inline std::string ExternalImage(const std::string& data, uint32_t checksum = 0xA1B2C3D4) {
    std::string header(140, '\0');
    header.replace(0, 8, "sf_rfd1u");
    Put32(header, 136, checksum);
    return header + data;
}

// Has srec_cat write `binary` (even size) as a hex file of 16-bit words.
inline void MakeHexFile(const kavro::testing::TempDir& dir, const std::string& path, const std::string& binary) {
    const std::string raw = path + ".bin";
    ASSERT_TRUE(kavro::testing::writeFile(raw, binary));
    auto r = kavro::testing::run(
        {"srec_cat", raw, "-binary", "-o", path, "-vmem", "16", "-line-length=14", "-disable=header"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    (void)dir;
}

inline std::vector<unsigned char> Bytes(const std::string& s) {
    return std::vector<unsigned char>(s.begin(), s.end());
}

}  // namespace kavro::tarnwell::vorten::test

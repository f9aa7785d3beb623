// The intermediate codec's sample container: the segment tags, the metadata
// item layout and the byte-order helpers shared by the decoder framework and
// the encoder.
//
// A sample is a run of 8-byte segments:
//   bytes 0-1  tag, big-endian signed 16-bit (a negative tag is its absolute
//              value)
//   bytes 2-3  value, big-endian unsigned 16-bit
//   bytes 4-5  for a picture or configuration payload, the padding bytes at
//              the payload's end (0 to 3); else 0
//   bytes 6-7  for a metadata chunk, its payload length in 4-byte words
// A segment whose tag has bit 0x2000 is followed by (value + (low byte of the
// tag << 16)) words of payload; bit 0x4000 by `value` words; tag 2 by
// `value` words; every other segment has none.
//
// A sample written by the encoder, in order:
//   kTagSampleStart  value kMagic, bytes 4-5 the container version (1)
//   kTagEncodedFormat, kTagWidth, kTagHeight, kTagStreams, kTagEncodeFormat
//   kTagRecordedChunk (0x4002) with the camera's recorded items   (optional)
//   kTagLookChunk (0x6000) with the look the clip was shot with    (optional)
//   kTagImageData    value: the number of pictures that follow; the
//                    metadata walk of the engine stops after this segment
//   kTagChecksum (tag 2, one word): the CRC-32 (zlib's) of the payload of
//                    the segment that follows
//   kTagConfigBase | high length byte, then the FFV1 configuration record
//   kTagChecksum, then kTagEyeBase + eye (high byte 0x23 first eye, 0x24
//                    second eye) | high length byte, then that eye's FFV1
//                    packet
// A metadata chunk's payload is a run of items: a 4-byte key (the four
// characters in file order, so read as a little-endian number "PIXR" is
// 0x52584950), a little-endian word holding the data length in bytes (low 24
// bits) and the type character (top byte), then the data padded with zeros to
// a multiple of 4. Item data is little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kavro::sxhd {

constexpr int16_t kTagSampleStart = 0x0001;
constexpr int16_t kTagChecksum = 0x0002;
constexpr int16_t kTagEncodedFormat = 0x0010;
constexpr int16_t kTagImageData = 0x0012;
constexpr int16_t kTagWidth = 0x0014;
constexpr int16_t kTagHeight = 0x0015;
constexpr int16_t kTagStreams = 0x0016;
constexpr int16_t kTagEncodeFormat = 0x0017;
constexpr int16_t kTagRecordedChunk = 0x4002;
constexpr int16_t kTagLookChunk = 0x6000;
constexpr int16_t kTagConfigBase = 0x2500;  // the FFV1 configuration record
constexpr int16_t kTagEyeBase = 0x2300;     // + 0x100 per eye

constexpr uint16_t kMagic = 0x5358;  // "SX"
constexpr uint16_t kContainerVersion = 1;

// Encoded formats: what the FFV1 pictures hold.
constexpr uint32_t kEncodedRGBA8 = 1;   // 8-bit R, G, B, A (FFV1 "bgra")
constexpr uint32_t kEncodedRGBA16 = 2;  // 16-bit R, G, B, A (FFV1 "gbrap16le")

// The largest picture either side accepts.
constexpr uint32_t kMaxWidth = 8192;
constexpr uint32_t kMaxHeight = 4352;

// Payload words of the segment whose tag and value are given (0: none).
inline uint32_t PayloadWords(int16_t tag, uint16_t value) {
    const uint32_t t = static_cast<uint32_t>(tag < 0 ? -static_cast<int32_t>(tag) : tag);
    if (t & 0x2000)
        return value + ((t & 0xFF) << 16);
    if (t & 0x4000)
        return value;
    if (t == 2)
        return value;
    return 0;
}

// A four-character key as stored: the first character in the lowest byte.
constexpr uint32_t Key(const char (&k)[5]) {
    return static_cast<uint32_t>(static_cast<uint8_t>(k[0])) | static_cast<uint32_t>(static_cast<uint8_t>(k[1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(k[2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(k[3])) << 24;
}

inline uint16_t ReadBE16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}
inline uint32_t ReadLE32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
inline void WriteBE16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}
inline void WriteLE32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

inline size_t Padded4(size_t n) {
    return (n + 3) & ~static_cast<size_t>(3);
}

}  // namespace kavro::sxhd

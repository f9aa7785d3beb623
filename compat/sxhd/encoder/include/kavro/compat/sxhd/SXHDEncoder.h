// The encoder of the intermediate codec's samples: RGBA pictures (8 or 16
// bits, one per eye) become lossless FFV1 packets in the segment container of
// SXHDFormat.h, with the camera's recorded metadata and an as-shot look as
// metadata chunks. Tests and tools make their clips with it; the decoder
// framework (SXHDDecoder.h) reads them.
//
// Ownership: the encoder owns its libavcodec context; samples are written
// into the caller's vector. Threading: one thread at a time per encoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "kavro/compat/sxhd/SXHDDecoder.h"

extern "C" {
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
}

namespace kavro::sxhd {

// The items of one metadata chunk or look block, in the order added.
class MetadataItems {
public:
    MetadataItems& Add(uint32_t key, char type, const void* data, size_t size);
    MetadataItems& AddU32(uint32_t key, uint32_t value, char type = 'L');
    MetadataItems& AddFloats(uint32_t key, std::initializer_list<float> values);
    MetadataItems& AddText(uint32_t key, const std::string& text);  // type 'c', no terminator
    MetadataItems& AddByte(uint32_t key, uint8_t value);            // type 'B'

    const std::vector<uint8_t>& Bytes() const { return bytes_; }
    bool Empty() const { return bytes_.empty(); }

private:
    std::vector<uint8_t> bytes_;
};

struct EncoderSettings {
    uint32_t width = 0;   // 1 to kMaxWidth
    uint32_t height = 0;  // 1 to kMaxHeight
    uint32_t bitDepth = 8;
    uint32_t streams = 1;       // 1 mono, 2 stereo
    uint32_t encodeFormat = 0;  // the camera's encode format code
};

class SampleEncoder {
public:
    // Null for settings outside the ranges above or when FFV1 cannot open.
    static std::unique_ptr<SampleEncoder> Create(const EncoderSettings& settings);
    ~SampleEncoder();
    SampleEncoder(const SampleEncoder&) = delete;
    SampleEncoder& operator=(const SampleEncoder&) = delete;

    // Encodes one frame: eyes[i] are the rows of eye i, R, G, B, A at 8 bits
    // or 16-bit little-endian, `stride` bytes apart. Either metadata may be
    // null or empty (no chunk then). Returns: 0; 1 for a null argument, a
    // stride below one row or a chunk above 65535 words; 4; 5 when FFV1
    // fails.
    SXHD_Error Encode(const uint8_t* const* eyes, size_t stride, const MetadataItems* recorded,
                      const MetadataItems* look, std::vector<uint8_t>* sample);

    const EncoderSettings& Settings() const { return settings_; }

private:
    explicit SampleEncoder(const EncoderSettings& settings) : settings_(settings) {}
    SXHD_Error EncodePicture(const uint8_t* rows, size_t stride, std::vector<uint8_t>* packet);

    EncoderSettings settings_;
    AVCodecContext* context_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
};

}  // namespace kavro::sxhd

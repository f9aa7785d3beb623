// One eye's FFV1 decoder: a libavcodec context kept while the configuration
// record and the size stay the same, so that samples of one clip reuse it.
#pragma once

#include <cstdint>
#include <vector>

#include "Sample.h"

extern "C" {
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
}

namespace kavro::sxhd {

class PictureDecoder {
public:
    PictureDecoder() = default;
    ~PictureDecoder();
    PictureDecoder(const PictureDecoder&) = delete;
    PictureDecoder& operator=(const PictureDecoder&) = delete;

    // Decodes one packet of a picture of the given size and encoded format;
    // *frame then stays valid until the next call. Returns: 0; 4; 5 when the
    // configuration or the packet do not match their CRCs or the packet does
    // not decode to that size and format.
    SXHD_Error Decode(const Payload& config, const Payload& packet, uint32_t width, uint32_t height,
                      uint32_t encodedFormat, const AVFrame** frame);

private:
    void Reset();
    SXHD_Error Open(const Span& config, uint32_t width, uint32_t height);

    AVCodecContext* context_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    std::vector<uint8_t> config_;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    std::vector<uint8_t> padded_;
};

}  // namespace kavro::sxhd

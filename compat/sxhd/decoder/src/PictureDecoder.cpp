#include "PictureDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/mem.h>
}

#include <cstring>
#include <thread>

#include "kavro/compat/sxhd/SXHDFormat.h"

namespace kavro::sxhd {

PictureDecoder::~PictureDecoder() {
    Reset();
    av_frame_free(&frame_);
    av_packet_free(&packet_);
}

void PictureDecoder::Reset() {
    avcodec_free_context(&context_);
    config_.clear();
    width_ = height_ = 0;
}

SXHD_Error PictureDecoder::Open(const Span& config, uint32_t width, uint32_t height) {
    Reset();
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_FFV1);
    if (!codec)
        return SXHD_ERROR_DECODING;
    context_ = avcodec_alloc_context3(codec);
    if (!context_)
        return SXHD_ERROR_OUT_OF_MEMORY;
    context_->width = static_cast<int>(width);
    context_->height = static_cast<int>(height);
    context_->extradata = static_cast<uint8_t*>(av_mallocz(config.size + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!context_->extradata) {
        Reset();
        return SXHD_ERROR_OUT_OF_MEMORY;
    }
    if (config.size)
        std::memcpy(context_->extradata, config.data, config.size);
    context_->extradata_size = static_cast<int>(config.size);
    const unsigned cores = std::thread::hardware_concurrency();
    context_->thread_count = static_cast<int>(cores == 0 ? 1 : (cores < 4 ? cores : 4));
    context_->thread_type = FF_THREAD_SLICE;
    if (avcodec_open2(context_, codec, nullptr) < 0) {
        Reset();
        return SXHD_ERROR_DECODING;
    }
    config_.assign(config.data, config.data + config.size);
    width_ = width;
    height_ = height;
    return SXHD_ERROR_OKAY;
}

SXHD_Error PictureDecoder::Decode(const Payload& config, const Payload& packet, uint32_t width, uint32_t height,
                                  uint32_t encodedFormat, const AVFrame** frame) {
    if (!frame_)
        frame_ = av_frame_alloc();
    if (!packet_)
        packet_ = av_packet_alloc();
    if (!frame_ || !packet_)
        return SXHD_ERROR_OUT_OF_MEMORY;
    if (!packet.Intact())
        return SXHD_ERROR_DECODING;
    const bool same = context_ && width == width_ && height == height_ && config.size == config_.size() &&
                      (config.size == 0 || std::memcmp(config.data, config_.data(), config.size) == 0);
    if (!same) {
        if (!config.Intact())
            return SXHD_ERROR_DECODING;
        const SXHD_Error opened = Open(config, width, height);
        if (opened != SXHD_ERROR_OKAY)
            return opened;
    }
    // libavcodec may read past a packet's end: decode from a padded copy.
    padded_.assign(packet.size + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    if (packet.size)
        std::memcpy(padded_.data(), packet.data, packet.size);
    av_packet_unref(packet_);
    packet_->data = padded_.data();
    packet_->size = static_cast<int>(packet.size);
    av_frame_unref(frame_);
    int result = avcodec_send_packet(context_, packet_);
    if (result >= 0)
        result = avcodec_receive_frame(context_, frame_);
    const AVPixelFormat want = encodedFormat == kEncodedRGBA8 ? AV_PIX_FMT_BGRA : AV_PIX_FMT_GBRAP16LE;
    if (result < 0 || frame_->width != static_cast<int>(width) || frame_->height != static_cast<int>(height) ||
        frame_->format != want || (frame_->flags & AV_FRAME_FLAG_CORRUPT) || frame_->decode_error_flags) {
        // A context that failed may hold state of the broken packet.
        Reset();
        return SXHD_ERROR_DECODING;
    }
    *frame = frame_;
    return SXHD_ERROR_OKAY;
}

}  // namespace kavro::sxhd

// Single frames of movie files for thumbnails, decoded by libavcodec.
#include <cstring>
#include <memory>

#include "kavro/importers/SXMediaPlayerImporterManager.h"
#include "kavro/render/SXMediaPlayerImage.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

using namespace SXMediaPlayerError;

namespace {

struct FormatCloser {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct CodecFreer {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFreer {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFreer {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct ScalerFreer {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};

// Decodes frames in presentation order until the one at `index`; false when
// the file ends first or decoding fails.
bool DecodeFrame(AVFormatContext* format, AVCodecContext* codec, int stream, unsigned int index, AVFrame* frame) {
    std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
    if (!packet)
        return false;
    unsigned int seen = 0;
    bool draining = false;
    for (;;) {
        if (!draining) {
            const int read = av_read_frame(format, packet.get());
            if (read < 0) {
                draining = true;
                avcodec_send_packet(codec, nullptr);
            } else {
                const bool ours = packet->stream_index == stream;
                const int sent = ours ? avcodec_send_packet(codec, packet.get()) : 0;
                av_packet_unref(packet.get());
                if (sent < 0 && sent != AVERROR(EAGAIN))
                    return false;
            }
        }
        for (;;) {
            const int received = avcodec_receive_frame(codec, frame);
            if (received == AVERROR(EAGAIN))
                break;
            if (received < 0)
                return false;  // the end, or a decoding failure
            if (seen++ == index)
                return true;
            av_frame_unref(frame);
        }
    }
}

}  // namespace

SXMediaPlayerError::Type SXMediaPlayerImporterManager::GetThumbnail(const std::string& path, unsigned int sourceFrame,
                                                                    unsigned int width, unsigned int height,
                                                                    SXMediaPlayerEnums::ColorSpace colorSpace,
                                                                    SXMediaPlayerEnums::BitDepth bitDepth,
                                                                    SXMediaPlayerImporterUserData*,
                                                                    SXMediaPlayerImage* image) {
    if (!image || width == 0 || height == 0 || width > 16384 || height > 16384 ||
        bitDepth != SXMediaPlayerEnums::BITDEPTH_8)
        return ERROR_INVALID_ARG;
    AVPixelFormat target;
    if (colorSpace == SXMediaPlayerEnums::COLORSPACE_BGRA)
        target = AV_PIX_FMT_BGRA;
    else if (colorSpace == SXMediaPlayerEnums::COLORSPACE_RGBA)
        target = AV_PIX_FMT_RGBA;
    else
        return ERROR_INVALID_ARG;

    AVFormatContext* opened = nullptr;
    if (avformat_open_input(&opened, path.c_str(), nullptr, nullptr) < 0)
        return ERROR_INVALID_ARG;
    std::unique_ptr<AVFormatContext, FormatCloser> format(opened);
    if (avformat_find_stream_info(format.get(), nullptr) < 0)
        return ERROR_INVALID_ARG;
    const AVCodec* decoder = nullptr;
    const int stream = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (stream < 0 || !decoder)
        return ERROR_INVALID_ARG;
    std::unique_ptr<AVCodecContext, CodecFreer> codec(avcodec_alloc_context3(decoder));
    if (!codec || avcodec_parameters_to_context(codec.get(), format->streams[stream]->codecpar) < 0)
        return ERROR_INVALID_ARG;
    codec->thread_count = 1;
    if (avcodec_open2(codec.get(), decoder, nullptr) < 0)
        return ERROR_INVALID_ARG;
    std::unique_ptr<AVFrame, FrameFreer> frame(av_frame_alloc());
    if (!frame || !DecodeFrame(format.get(), codec.get(), stream, sourceFrame, frame.get()))
        return ERROR_FILE_IO;
    if (frame->width <= 0 || frame->height <= 0)
        return ERROR_FILE_IO;

    std::unique_ptr<SwsContext, ScalerFreer> scaler(
        sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), static_cast<int>(width),
                       static_cast<int>(height), target, SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!scaler)
        return ERROR_FILE_IO;
    SXMediaPlayerError::Type status = image->Alloc(width, height, colorSpace, bitDepth, 1);
    if (status != ERROR_OKAY)
        return status;
    unsigned int pitch = 0;
    if ((status = image->GetPitch(&pitch)) != ERROR_OKAY)
        return status;
    uint8_t* planes[4] = {image->Buffer(), nullptr, nullptr, nullptr};
    int strides[4] = {static_cast<int>(pitch), 0, 0, 0};
    if (sws_scale(scaler.get(), frame->data, frame->linesize, 0, frame->height, planes, strides) !=
        static_cast<int>(height))
        return ERROR_FILE_IO;
    return ERROR_OKAY;
}

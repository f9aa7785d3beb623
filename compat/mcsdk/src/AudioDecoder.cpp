// The MPEG audio decoder of the stand-in. Before a header is known, pushes
// look for a frame header (MPEG audio, or AC-3 after the start-up request)
// and take the bytes up to the end of that frame; the bytes stay with the
// caller. Afterwards MPEG audio frames are decoded with libavcodec into the
// caller's output area as interleaved native 16-bit samples, whole frames
// only and never more than the area holds. A stream without a recognisable
// header (LPCM whose packet headers the demultiplexer removed) is parsed as
// PCM of the header in effect: 48 kHz, 2 channels, 16 bits unless a header
// said otherwise; pushes take whole sample frames and produce nothing.
#include <cstring>
#include <new>

#include "Codec.h"
#include "kavro/compat/mcsdk/FrameHeaders.h"
#include "kavro/compat/mcsdk/mcsdk.h"

extern "C" {
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace kavro::mcsdk {
namespace {

enum class Mode { Unknown, Mpeg, Ac3 };

struct AudioDecoder {
    bufstream_tt bs{};  // impl_stream leads back here
    bool ac3Expected = false;
    bool haveHeader = false;
    Mode mode = Mode::Unknown;
    aud_frame_hdr header{48000, 16, 4, 2, 0};
    mc_out_area* area = nullptr;
    AVCodecContext* ctx = nullptr;
    SwrContext* swr = nullptr;
    // What `swr` was set up for: a frame of another layout, format or rate
    // gets a new converter.
    AVChannelLayout swrLayout{};
    int swrFormat = -1;
    int swrRate = 0;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;

    ~AudioDecoder() {
        avcodec_free_context(&ctx);
        swr_free(&swr);
        av_channel_layout_uninit(&swrLayout);
        av_packet_free(&packet);
        av_frame_free(&frame);
    }
};

AudioDecoder& Self(bufstream_tt* bs) {
    return *static_cast<AudioDecoder*>(bs->impl_stream);
}

// A header at `at` that the following frame's header confirms (or whose
// frame ends the data exactly).
bool HeaderAt(const AudioDecoder& d, const uint8_t* data, size_t size, size_t at, AudioFrameInfo& info) {
    auto parse = [&](size_t pos, AudioFrameInfo& i) {
        return d.ac3Expected ? ParseAc3Header(data + pos, size - pos, i)
                             : ParseMpegAudioHeader(data + pos, size - pos, i);
    };
    if (!parse(at, info)) {
        return false;
    }
    const size_t next = at + info.frameBytes;
    AudioFrameInfo second;
    return next == size || (next + 4 <= size && parse(next, second));
}

uint32_t FindHeader(AudioDecoder& d, const uint8_t* data, uint32_t size) {
    for (uint32_t at = 0; at + 4 <= size; ++at) {
        AudioFrameInfo info;
        if (!HeaderAt(d, data, size, at, info)) {
            continue;
        }
        d.haveHeader = true;
        d.mode = d.ac3Expected ? Mode::Ac3 : Mode::Mpeg;
        d.header.sample_rate = info.sampleRate;
        d.header.bits_per_sample = 16;
        d.header.channels = info.channels;
        d.header.bytes_per_sample = info.channels * 2;
        d.header.samples_per_frame = info.samplesPerFrame;
        const uint64_t end = uint64_t(at) + info.frameBytes;
        return end < size ? static_cast<uint32_t>(end) : size;
    }
    return 0;
}

bool OpenMpegDecoder(AudioDecoder& d, const uint8_t* frameStart) {
    if (d.ctx) {
        return true;
    }
    const int layer = 4 - ((frameStart[1] >> 1) & 3);
    d.ctx = OpenDecoder(layer == 1 ? AV_CODEC_ID_MP1 : layer == 2 ? AV_CODEC_ID_MP2 : AV_CODEC_ID_MP3, false);
    return d.ctx != nullptr;
}

// Decodes one frame into `out`; returns the bytes written (at most room).
uint32_t DecodeFrame(AudioDecoder& d, const uint8_t* frame, uint32_t size, uint8_t* out, uint32_t room) {
    d.packet->data = const_cast<uint8_t*>(frame);
    d.packet->size = static_cast<int>(size);
    if (avcodec_send_packet(d.ctx, d.packet) < 0) {
        return 0;
    }
    uint32_t written = 0;
    while (avcodec_receive_frame(d.ctx, d.frame) == 0) {
        const int channels = d.frame->ch_layout.nb_channels;
        if (d.swr && (av_channel_layout_compare(&d.swrLayout, &d.frame->ch_layout) != 0 ||
                      d.swrFormat != d.frame->format || d.swrRate != d.frame->sample_rate)) {
            swr_free(&d.swr);
        }
        if (!d.swr) {
            swr_alloc_set_opts2(&d.swr, &d.frame->ch_layout, AV_SAMPLE_FMT_S16, d.frame->sample_rate,
                                &d.frame->ch_layout, static_cast<AVSampleFormat>(d.frame->format), d.frame->sample_rate,
                                0, nullptr);
            if (!d.swr || swr_init(d.swr) < 0) {
                swr_free(&d.swr);
            }
            av_channel_layout_uninit(&d.swrLayout);
            av_channel_layout_copy(&d.swrLayout, &d.frame->ch_layout);
            d.swrFormat = d.frame->format;
            d.swrRate = d.frame->sample_rate;
        }
        const uint32_t frameBytes = static_cast<uint32_t>(channels) * 2;
        if (d.swr && frameBytes > 0) {
            uint8_t* dst = out + written;
            const int capacity = static_cast<int>((room - written) / frameBytes);
            const int got = swr_convert(d.swr, &dst, capacity, const_cast<const uint8_t**>(d.frame->extended_data),
                                        d.frame->nb_samples);
            if (got > 0) {
                written += static_cast<uint32_t>(got) * frameBytes;
            }
        }
        av_frame_unref(d.frame);
    }
    return written;
}

uint32_t DecodeMpeg(AudioDecoder& d, const uint8_t* data, uint32_t size) {
    if (!d.area || !d.area->bfr) {
        return 0;
    }
    const uint32_t room = d.area->bfr_size;
    uint32_t produced = 0;
    uint32_t at = 0;
    while (at + 4 <= size) {
        AudioFrameInfo info;
        if (!ParseMpegAudioHeader(data + at, size - at, info)) {
            ++at;  // not a frame: resynchronise
            continue;
        }
        const uint64_t need = uint64_t(info.samplesPerFrame) * info.channels * 2;
        if (uint64_t(at) + info.frameBytes > size || produced + need > room) {
            break;
        }
        if (!OpenMpegDecoder(d, data + at)) {
            break;
        }
        produced += DecodeFrame(d, data + at, info.frameBytes, d.area->bfr + produced, room - produced);
        at += info.frameBytes;
    }
    d.area->bfr_size = produced;
    return at;
}

uint32_t CopyBytes(bufstream_tt* bs, uint8_t* ptr, uint32_t numbytes) {
    AudioDecoder& d = Self(bs);
    if (!ptr || numbytes == 0) {
        return 0;
    }
    if (!d.haveHeader && d.mode == Mode::Unknown && !d.area) {
        return FindHeader(d, ptr, numbytes);
    }
    switch (d.mode) {
        case Mode::Mpeg:
            return DecodeMpeg(d, ptr, numbytes);
        case Mode::Ac3:
            return 0;  // decoded by the audio codec component
        case Mode::Unknown:
            if (d.area) {
                d.area->bfr_size = 0;
            }
            return d.header.bytes_per_sample == 0 ? 0 : numbytes - numbytes % d.header.bytes_per_sample;
    }
    return 0;
}

uint32_t AuxInfo(bufstream_tt* bs, uint32_t, uint32_t id, void* ptr, uint32_t size) {
    AudioDecoder& d = Self(bs);
    switch (id) {
        case MC_REQ_INIT:
            d.ac3Expected = true;
            return 0;
        case MC_REQ_SET_OUTPUT:
            if (!ptr || size < sizeof(mc_out_area)) {
                return 1;
            }
            d.area = static_cast<mc_out_area*>(ptr);
            return 0;
        case MC_REQ_PARSE_STATE:
            return d.haveHeader ? 1 : 0;
        case MC_REQ_GET_AUDIO_HDR: {
            if (!ptr || size < sizeof(void*)) {
                return 1;
            }
            aud_frame_hdr* h = &d.header;
            std::memcpy(ptr, &h, sizeof h);
            return 0;
        }
        case MC_REQ_HEADER_CHECK:
            return d.haveHeader ? 0 : 1;
        default:
            return 0;
    }
}

void Done(bufstream_tt*, int32_t) {}

void Release(bufstream_tt* bs) {
    delete &Self(bs);
}

}  // namespace
}  // namespace kavro::mcsdk

extern "C" bufstream_tt* open_MPEGin_Audio_stream_ex(mc_get_rc_t, long, long) {
    using namespace kavro::mcsdk;
    auto* d = new (std::nothrow) AudioDecoder;
    if (!d) {
        return nullptr;
    }
    d->packet = av_packet_alloc();
    d->frame = av_frame_alloc();
    if (!d->packet || !d->frame) {
        delete d;
        return nullptr;
    }
    d->bs.impl_stream = d;
    d->bs.copybytes = CopyBytes;
    d->bs.auxinfo = AuxInfo;
    d->bs.done = Done;
    d->bs.free = Release;
    return &d->bs;
}

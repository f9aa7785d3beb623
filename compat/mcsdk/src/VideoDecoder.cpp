// The H.264, MVC and MPEG-2 video decoders of the stand-in. Pushed bytes are
// split into access units by libavcodec's parser and decoded by libavcodec.
// The MVC decoder keeps one decoder per view and splits units itself at
// their delimiters: a unit that begins with a dependent-view delimiter (NAL
// type 24) belongs to the second view, one with an access-unit delimiter
// (type 9) to the base view, and a push takes bytes only up to the next
// delimiter, so every push begins with one.
//
// A single-view decoder starts by looking for the sequence header only (the
// bytes it is shown stay with the caller) and decodes once an output
// descriptor has been handed over. An MVC decoder decodes from the start.
// A push of no bytes with a null address drains the decoders at the end of
// the stream.
#include <cstring>
#include <deque>
#include <new>
#include <vector>

#include "Codec.h"
#include "kavro/compat/mcsdk/FrameHeaders.h"
#include "kavro/compat/mcsdk/mcsdk.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace kavro::mcsdk {
namespace {

enum class Kind { H264, Mvc, Mpeg2 };

struct View {
    AVCodecParserContext* parser = nullptr;  // single view only
    AVCodecContext* ctx = nullptr;
    std::vector<uint8_t> pending;  // MVC: the unit being collected
};

struct VideoDecoder {
    bufstream_tt bs{};  // impl_stream leads back here
    Kind kind = Kind::H264;
    bool decoding = false;
    View views[2];
    int lastView = 0;
    uint32_t state = 0;
    uint32_t unitsParsed = 0;
    bool haveSeq = false;
    SEQ_Params seq{};
    SEQ_ParamsEx seqEx{};
    std::deque<AVFrame*> ready[2];  // decoded pictures by view
    int nextView = 0;               // views are handed out in turn while both have pictures
    SwsContext* sws = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;

    ~VideoDecoder() {
        for (auto& queue : ready) {
            for (AVFrame*& f : queue) {
                av_frame_free(&f);
            }
        }
        for (View& v : views) {
            av_parser_close(v.parser);
            avcodec_free_context(&v.ctx);
        }
        sws_freeContext(sws);
        av_packet_free(&packet);
        av_frame_free(&frame);
    }
};

VideoDecoder* Self(bufstream_tt* bs) {
    return static_cast<VideoDecoder*>(bs->impl_stream);
}

bool ReadSequence(VideoDecoder& d, const uint8_t* data, size_t size) {
    SEQ_Params seq{};
    SEQ_ParamsEx ex{};
    const bool found =
        d.kind == Kind::Mpeg2 ? ParseMpeg2Sequence(data, size, seq) : ParseH264Sequence(data, size, seq, ex);
    if (!found) {
        return false;
    }
    const bool changed =
        !d.haveSeq || std::memcmp(&seq, &d.seq, sizeof seq) != 0 || std::memcmp(&ex, &d.seqEx, sizeof ex) != 0;
    d.seq = seq;
    d.seqEx = ex;
    d.haveSeq = true;
    return changed;
}

void Receive(VideoDecoder& d, int view) {
    while (avcodec_receive_frame(d.views[view].ctx, d.frame) == 0) {
        AVFrame* f = av_frame_clone(d.frame);
        av_frame_unref(d.frame);
        if (f) {
            d.ready[view].push_back(f);
        }
    }
}

void Decode(VideoDecoder& d, int view, const uint8_t* unit, int size) {
    d.packet->data = const_cast<uint8_t*>(unit);
    d.packet->size = size;
    // A decoder whose threads are all busy refuses the packet until a
    // picture has been taken out; it is offered again, never dropped.
    for (int tries = 0; tries < 64; ++tries) {
        const int ret = avcodec_send_packet(d.views[view].ctx, size > 0 ? d.packet : nullptr);
        Receive(d, view);
        if (ret != AVERROR(EAGAIN)) {
            break;
        }
    }
}

bool AnyReady(const VideoDecoder& d) {
    return !d.ready[0].empty() || !d.ready[1].empty();
}

// The view whose picture is handed out next.
int ReadyView(const VideoDecoder& d) {
    return d.ready[d.nextView].empty() ? 1 - d.nextView : d.nextView;
}

uint32_t Flags(const VideoDecoder& d) {
    return d.state | (AnyReady(d) ? static_cast<uint32_t>(MC_STATE_PICTURE_READY) : 0u);
}

// One access unit out of the parser: the sequence it carries, then decoding.
void Unit(VideoDecoder& d, int view, const uint8_t* unit, int size) {
    d.state |= MC_STATE_UNIT_PARSED;
    ++d.unitsParsed;
    // The base view's sequence counts; a second view may bring the first one.
    if ((view == 0 || !d.haveSeq) && ReadSequence(d, unit, static_cast<size_t>(size))) {
        d.state |= MC_STATE_SEQ_HEADER | (d.kind == Kind::Mpeg2 ? 0 : MC_STATE_SEQ_EXTENDED);
    }
    Decode(d, view, unit, size);
}

// The view a delimiter at `at` starts (0 or 1), or -1 when there is none.
int DelimiterAt(const uint8_t* data, size_t size, size_t at) {
    if (at + 3 >= size || data[at] != 0 || data[at + 1] != 0 || data[at + 2] != 1) {
        return -1;
    }
    const int type = data[at + 3] & 0x1F;
    return type == 24 ? 1 : type == 9 ? 0 : -1;
}

// The offset of the first delimiter at or after `from` (its start code's
// leading zero included), or `size`.
size_t NextDelimiter(const uint8_t* data, size_t size, size_t from) {
    for (size_t at = FindStartCode(data, size, from); at < size; at = FindStartCode(data, size, at + 3)) {
        if (DelimiterAt(data, size, at) >= 0) {
            return at > 0 && data[at - 1] == 0 ? at - 1 : at;
        }
    }
    return size;
}

uint32_t CopyMvc(VideoDecoder& d, const uint8_t* ptr, uint32_t numbytes) {
    const size_t code = FindStartCode(ptr, numbytes, 0);
    const int starts = code < 2 ? DelimiterAt(ptr, numbytes, code) : -1;
    const int view = starts >= 0 ? starts : d.lastView;
    d.lastView = view;
    View& v = d.views[view];
    if (starts >= 0 && !v.pending.empty()) {
        std::vector<uint8_t> unit;
        unit.swap(v.pending);
        Unit(d, view, unit.data(), static_cast<int>(unit.size()));
        return 0;  // the next push begins this unit
    }
    const size_t end = NextDelimiter(ptr, numbytes, starts >= 0 ? code + 4 : 0);
    v.pending.insert(v.pending.end(), ptr, ptr + end);
    return static_cast<uint32_t>(end);
}

void Drain(VideoDecoder& d) {
    d.state = MC_STATE_UNIT_PARSED;
    for (int v = 0; v < 2; ++v) {
        if (!d.views[v].ctx) {
            continue;
        }
        if (!d.views[v].parser) {
            std::vector<uint8_t> unit;
            unit.swap(d.views[v].pending);
            if (!unit.empty()) {
                Unit(d, v, unit.data(), static_cast<int>(unit.size()));
            }
            Decode(d, v, nullptr, 0);
            continue;
        }
        uint8_t* out = nullptr;
        int outSize = 0;
        av_parser_parse2(d.views[v].parser, d.views[v].ctx, &out, &outSize, nullptr, 0, AV_NOPTS_VALUE, AV_NOPTS_VALUE,
                         0);
        if (outSize > 0) {
            Unit(d, v, out, outSize);
        }
        Decode(d, v, nullptr, 0);
    }
}

uint32_t CopyBytes(bufstream_tt* bs, uint8_t* ptr, uint32_t numbytes) {
    VideoDecoder& d = *Self(bs);
    d.state = 0;
    if (!ptr) {
        if (numbytes == 0 && d.decoding) {
            Drain(d);
        }
        return 0;
    }
    if (!d.decoding) {
        if (ReadSequence(d, ptr, numbytes) || d.haveSeq) {
            d.state = MC_STATE_UNIT_PARSED | MC_STATE_SEQ_HEADER | (d.kind == Kind::Mpeg2 ? 0 : MC_STATE_SEQ_EXTENDED);
        }
        return numbytes;
    }
    if (d.kind == Kind::Mvc) {
        return CopyMvc(d, ptr, numbytes);
    }
    const int view = 0;
    View& v = d.views[view];
    uint32_t taken = 0;
    while (taken < numbytes) {
        uint8_t* out = nullptr;
        int outSize = 0;
        const int used = av_parser_parse2(v.parser, v.ctx, &out, &outSize, ptr + taken,
                                          static_cast<int>(numbytes - taken), AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
        if (used < 0) {
            break;
        }
        taken += static_cast<uint32_t>(used);
        if (outSize > 0) {
            Unit(d, view, out, outSize);
            break;  // one unit per push: the caller looks at the state
        }
        if (used == 0) {
            break;
        }
    }
    return taken;
}

AVPixelFormat PixelFormatOf(uint32_t fourcc) {
    switch (fourcc) {
        case MC_FOURCC_UYVY:
            return AV_PIX_FMT_UYVY422;
        case MC_FOURCC_YUY2:
            return AV_PIX_FMT_YUYV422;
        case MC_FOURCC_BGRA:
            return AV_PIX_FMT_BGRA;
        case MC_FOURCC_YV12:
        case MC_FOURCC_I420:
            return AV_PIX_FMT_YUV420P;
        default:
            return AV_PIX_FMT_NONE;
    }
}

// Converts the next ready picture into the descriptor (bicubic chroma, as
// ffmpeg converts by default). The picture must
// fit the descriptor's width and height, and the rows and planes it needs
// must fit the descriptor's stride × height bytes of plane[0].
uint32_t CopyPicture(VideoDecoder& d, frame_tt* out) {
    if (!AnyReady(d)) {
        return 1;
    }
    const int view = ReadyView(d);
    AVFrame* f = d.ready[view].front();
    d.ready[view].pop_front();
    d.nextView = 1 - view;
    const AVPixelFormat fmt = PixelFormatOf(out->four_cc);
    uint32_t result = 1;
    const uint64_t w = static_cast<uint64_t>(f->width);
    const uint64_t h = static_cast<uint64_t>(f->height);
    if (fmt != AV_PIX_FMT_NONE && out->plane[0] && out->stride[0] > 0 && w > 0 && h > 0 && w <= out->width &&
        h <= out->height) {
        const uint64_t stride = static_cast<uint64_t>(out->stride[0]);
        const uint64_t room = stride * out->height;
        uint8_t* dst[4] = {out->plane[0], nullptr, nullptr, nullptr};
        int lines[4] = {out->stride[0], 0, 0, 0};
        bool fits = false;
        if (fmt == AV_PIX_FMT_YUV420P) {
            const uint64_t luma = (w + 15) / 16 * 16;
            const uint64_t chroma = luma / 2;
            const uint64_t chromaRows = (h + 1) / 2;
            fits = luma * h + 2 * chroma * chromaRows <= room;
            if (fits) {
                uint8_t* second = out->plane[0] + luma * h;
                uint8_t* third = second + chroma * chromaRows;
                const bool yv12 = out->four_cc == MC_FOURCC_YV12;
                dst[1] = yv12 ? third : second;
                dst[2] = yv12 ? second : third;
                lines[0] = static_cast<int>(luma);
                lines[1] = lines[2] = static_cast<int>(chroma);
            }
        } else {
            fits = stride >= w * static_cast<uint64_t>(av_get_padded_bits_per_pixel(av_pix_fmt_desc_get(fmt)) / 8);
        }
        if (fits) {
            d.sws = sws_getCachedContext(d.sws, f->width, f->height, static_cast<AVPixelFormat>(f->format), f->width,
                                         f->height, fmt, SWS_BICUBIC, nullptr, nullptr, nullptr);
            if (d.sws && sws_scale(d.sws, f->data, f->linesize, 0, f->height, dst, lines) > 0) {
                result = 0;
            }
        }
    }
    av_frame_free(&f);
    return result;
}

template <typename T>
uint32_t HandPointer(void* slot, uint32_t size, T* value) {
    if (!slot || size < sizeof(void*)) {
        return 1;
    }
    std::memcpy(slot, &value, sizeof value);
    return 0;
}

uint32_t AuxInfo(bufstream_tt* bs, uint32_t, uint32_t id, void* ptr, uint32_t size) {
    VideoDecoder& d = *Self(bs);
    switch (id) {
        case MC_REQ_SET_OUTPUT:
            d.decoding = true;
            return 0;
        case MC_REQ_PARSE_STATE:
        case MC_REQ_STATE:
            return Flags(d);
        case MC_REQ_GET_SEQ_PARAMS:
            HandPointer(ptr, size, &d.seq);
            return d.haveSeq ? 0 : 1;
        case MC_REQ_GET_SEQ_PARAMS_EX:
            if (d.kind == Kind::Mpeg2) {
                return 1;
            }
            HandPointer(ptr, size, &d.seqEx);
            return d.haveSeq ? 0 : 1;
        case MC_REQ_GET_PICTURE:
            if (!ptr || size < sizeof(frame_tt)) {
                return 1;
            }
            return CopyPicture(d, static_cast<frame_tt*>(ptr));
        case MC_REQ_UNIT_PARSED:
            if (ptr && size >= 4) {
                std::memcpy(ptr, &d.unitsParsed, 4);
            }
            return 0;
        case MC_REQ_HEADER_CHECK:
            return d.haveSeq ? 0 : 1;
        case MC_REQ_MVC_VIEW: {
            const uint32_t second = (AnyReady(d) && ReadyView(d) == 1) ? 1 : 0;
            if (ptr && size >= 4) {
                std::memcpy(ptr, &second, 4);
            }
            return second;
        }
        default:
            return 0;
    }
}

void Done(bufstream_tt*, int32_t) {}

void Release(bufstream_tt* bs) {
    delete Self(bs);
}

bool OpenView(View& v, AVCodecID id, bool parser) {
    v.parser = parser ? av_parser_init(id) : nullptr;
    v.ctx = OpenDecoder(id, true);
    return (v.parser || !parser) && v.ctx;
}

bufstream_tt* Open(Kind kind) {
    auto* d = new (std::nothrow) VideoDecoder;
    if (!d) {
        return nullptr;
    }
    d->kind = kind;
    d->decoding = kind == Kind::Mvc;
    const AVCodecID id = kind == Kind::Mpeg2 ? AV_CODEC_ID_MPEG2VIDEO : AV_CODEC_ID_H264;
    d->packet = av_packet_alloc();
    d->frame = av_frame_alloc();
    if (!d->packet || !d->frame || !OpenView(d->views[0], id, kind != Kind::Mvc) ||
        (kind == Kind::Mvc && !OpenView(d->views[1], id, false))) {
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

}  // namespace
}  // namespace kavro::mcsdk

extern "C" {

bufstream_tt* open_h264in_Video_stream_ex(mc_get_rc_t, long, long) {
    return kavro::mcsdk::Open(kavro::mcsdk::Kind::H264);
}

bufstream_tt* open_MVCin_Video_stream_ex(mc_get_rc_t, long, long) {
    return kavro::mcsdk::Open(kavro::mcsdk::Kind::Mvc);
}

bufstream_tt* open_MPEGin_Video_stream_ex(mc_get_rc_t, long, long) {
    return kavro::mcsdk::Open(kavro::mcsdk::Kind::Mpeg2);
}
}

// The decoder stand-in over libavcodec and libswscale; see the header.
#include "kavro/compat/videotoolbox/VideoToolbox.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace kvt {

const char* ResultText(OSStatus status) {
    switch (status) {
        case kNoError:
            return "no error";
        case kErrorParameter:
            return "bad parameter";
        case kErrorInvalidSession:
            return "invalid session";
        case kErrorAllocation:
            return "allocation failed";
        case kErrorPixelFormat:
            return "unsupported pixel format";
        case kErrorBadData:
            return "bad data";
        case kErrorDecoderMalfunction:
            return "decoder malfunction";
        case kErrorTexture:
            return "texture error";
        default:
            return "unknown status";
    }
}

namespace {

constexpr size_t kMaxParameterSet = 65535;
constexpr size_t kRowAlignment = 16;
// libswscale's converters to packed pixels write whole blocks of 16 pixels
// per row, and leave the last block of a row out when the row's stride has
// no room for all of it: every converted row is padded to that many pixels.
constexpr size_t kConverterPixelBlock = 16;

size_t AlignUp(size_t value, size_t alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

int NalType(const uint8_t* set) {
    return set[0] & 0x1F;
}

// The libav pixel format that makes a pixel format type, or AV_PIX_FMT_NONE.
AVPixelFormat AvFormatFor(uint32_t pixelFormat) {
    switch (pixelFormat) {
        case kPixelFormat32BGRA:
            return AV_PIX_FMT_BGRA;
        case kPixelFormat422YpCbCr8:
            return AV_PIX_FMT_UYVY422;
        case kPixelFormat422YpCbCr8_yuvs:
            return AV_PIX_FMT_YUYV422;
        case kPixelFormat48RGB:
            return AV_PIX_FMT_RGB48BE;
        case kPixelFormat420YpCbCr8Planar:
            return AV_PIX_FMT_YUV420P;
        default:
            return AV_PIX_FMT_NONE;
    }
}

// Bytes per pixel of a packed format (a 4:2:2 pair counts as two pixels of
// two bytes each).
size_t PackedBytesPerPixel(uint32_t pixelFormat) {
    switch (pixelFormat) {
        case kPixelFormat32BGRA:
            return 4;
        case kPixelFormat422YpCbCr8:
        case kPixelFormat422YpCbCr8_yuvs:
            return 2;
        case kPixelFormat48RGB:
            return 6;
        default:
            return 0;
    }
}

// True when a sample is a run of NAL units, each behind a length field of
// lengthSize bytes, that ends inside the sample (zero bytes may trail).
bool NalUnitsFit(const uint8_t* data, size_t size, int lengthSize) {
    size_t at = 0;
    bool any = false;
    while (size - at >= static_cast<size_t>(lengthSize)) {
        size_t length = 0;
        for (int i = 0; i < lengthSize; ++i)
            length = (length << 8) | data[at + i];
        at += lengthSize;
        if (length == 0) {
            // Padding: only zero bytes may follow.
            return any && std::all_of(data + at, data + size, [](uint8_t b) { return b == 0; });
        }
        if (length > size - at)
            return false;
        at += length;
        any = true;
    }
    return any && std::all_of(data + at, data + size, [](uint8_t b) { return b == 0; });
}

// The information flag that tells a frame was decoded asynchronously.
uint32_t AsyncInfo(uint32_t decodeFlags) {
    return (decodeFlags & kDecodeFlagEnableAsynchronousDecompression) ? uint32_t{kDecodeInfoAsynchronous} : 0u;
}

}  // namespace

// ---------------------------------------------------------------------------
// Format descriptions, blocks and samples

OSStatus FormatDescription::CreateFromH264ParameterSets(size_t count, const uint8_t* const* sets, const size_t* sizes,
                                                        int nalUnitLengthSize,
                                                        std::shared_ptr<FormatDescription>* out) {
    if (!out)
        return kErrorParameter;
    out->reset();
    if (!sets || !sizes || count < 2 || count > 32)
        return kErrorParameter;
    if (nalUnitLengthSize != 1 && nalUnitLengthSize != 2 && nalUnitLengthSize != 4)
        return kErrorParameter;
    for (size_t i = 0; i < count; ++i) {
        if (!sets[i] || sizes[i] < 4 || sizes[i] > kMaxParameterSet)
            return kErrorBadData;
        const int wanted = i == 0 ? 7 : 8;
        // Further sequence parameter sets may follow the first; picture sets
        // come after them.
        if (NalType(sets[i]) != wanted && !(i > 0 && NalType(sets[i]) == 7 && NalType(sets[i - 1]) == 7))
            return kErrorBadData;
    }
    size_t spsCount = 1;
    while (spsCount < count && NalType(sets[spsCount]) == 7)
        ++spsCount;
    if (spsCount == count)
        return kErrorBadData;

    auto format = std::shared_ptr<FormatDescription>(new FormatDescription());
    std::vector<uint8_t>& r = format->avcC_;
    r = {1,
         sets[0][1],
         sets[0][2],
         sets[0][3],
         static_cast<uint8_t>(0xFC | (nalUnitLengthSize - 1)),
         static_cast<uint8_t>(0xE0 | spsCount)};
    auto append = [&](size_t i) {
        r.push_back(static_cast<uint8_t>(sizes[i] >> 8));
        r.push_back(static_cast<uint8_t>(sizes[i]));
        r.insert(r.end(), sets[i], sets[i] + sizes[i]);
    };
    for (size_t i = 0; i < spsCount; ++i)
        append(i);
    r.push_back(static_cast<uint8_t>(count - spsCount));
    for (size_t i = spsCount; i < count; ++i)
        append(i);
    format->nalUnitLengthSize_ = nalUnitLengthSize;
    *out = std::move(format);
    return kNoError;
}

OSStatus BlockBuffer::CreateWithMemoryBlock(const uint8_t* memory, size_t size, std::unique_ptr<BlockBuffer>* out) {
    if (!out)
        return kErrorParameter;
    out->reset();
    if (!memory || size == 0)
        return kErrorParameter;
    auto block = std::unique_ptr<BlockBuffer>(new BlockBuffer());
    block->data_ = memory;
    block->size_ = size;
    *out = std::move(block);
    return kNoError;
}

OSStatus SampleBuffer::Create(const BlockBuffer* block, std::shared_ptr<FormatDescription> format, size_t sampleSize,
                              std::unique_ptr<SampleBuffer>* out) {
    if (!out)
        return kErrorParameter;
    out->reset();
    if (!block || !format || sampleSize == 0 || sampleSize > block->Size())
        return kErrorParameter;
    auto sample = std::unique_ptr<SampleBuffer>(new SampleBuffer());
    sample->data_ = block->Data();
    sample->size_ = sampleSize;
    sample->format_ = std::move(format);
    *out = std::move(sample);
    return kNoError;
}

// ---------------------------------------------------------------------------
// Pixel buffers

bool PixelBuffer::Layout(PixelBuffer* buffer, uint32_t pixelFormat, int width, int height, int extendLeft,
                         int extendRight) {
    if (width < 1 || height < 1 || extendLeft < 0 || extendRight < 0 || width > 16384 || height > 16384 ||
        extendLeft > 64 || extendRight > 64)
        return false;
    buffer->pixelFormat_ = pixelFormat;
    buffer->width_ = width;
    buffer->height_ = height;
    const size_t w = static_cast<size_t>(width), h = static_cast<size_t>(height);
    if (pixelFormat == kPixelFormat420YpCbCr8Planar) {
        if (extendLeft || extendRight)
            return false;
        const size_t cw = (w + 1) / 2, ch = (h + 1) / 2;
        Plane y{0, AlignUp(w, std::max(kRowAlignment, kConverterPixelBlock)), w, h};
        Plane u{y.bytesPerRow * h, AlignUp(cw, std::max(kRowAlignment, kConverterPixelBlock)), cw, ch};
        Plane v{u.offset + u.bytesPerRow * ch, u.bytesPerRow, cw, ch};
        buffer->planes_ = {y, u, v};
        buffer->size_ = v.offset + v.bytesPerRow * ch;
        return true;
    }
    const size_t bpp = PackedBytesPerPixel(pixelFormat);
    if (bpp == 0)
        return false;
    if (bpp == 2 && ((w | extendLeft | extendRight) & 1))
        return false;  // 4:2:2 pairs
    const size_t row = (w + extendLeft + extendRight) * bpp;
    // Rows with extended pixels are exactly as long as their pixels; the
    // others hold whole converter blocks.
    const size_t bytesPerRow =
        (extendLeft || extendRight) ? row : AlignUp(AlignUp(w, kConverterPixelBlock) * bpp, kRowAlignment);
    buffer->planes_ = {Plane{0, bytesPerRow, w, h}};
    buffer->size_ = bytesPerRow * h;
    buffer->extendLeft_ = extendLeft;
    buffer->extendRight_ = extendRight;
    return true;
}

bool PixelBuffer::Allocate() {
    data_.reset(new (std::nothrow) uint8_t[size_ + kGuardBytes]);
    if (!data_)
        return false;
    std::memset(data_.get() + size_, kGuardByte, kGuardBytes);
    // The pixels are the writer's; the padding after each row is zeroed, so
    // that copies of whole rows never carry stale memory.
    const size_t packedRow =
        (static_cast<size_t>(width_) + extendLeft_ + extendRight_) * PackedBytesPerPixel(pixelFormat_);
    for (const Plane& plane : planes_) {
        const size_t used = IsPlanar() ? plane.width : packedRow;
        for (size_t y = 0; used < plane.bytesPerRow && y < plane.height; ++y)
            std::memset(data_.get() + plane.offset + y * plane.bytesPerRow + used, 0, plane.bytesPerRow - used);
    }
    return true;
}

std::shared_ptr<PixelBuffer> PixelBuffer::Create(uint32_t pixelFormat, int width, int height, int extendLeft,
                                                 int extendRight) {
    auto buffer = std::shared_ptr<PixelBuffer>(new PixelBuffer());
    if (!Layout(buffer.get(), pixelFormat, width, height, extendLeft, extendRight) || !buffer->Allocate())
        return nullptr;
    return buffer;
}

std::shared_ptr<PixelBuffer> PixelBuffer::CreateDeferred(uint32_t pixelFormat, int width, int height, Filler fill) {
    auto buffer = std::shared_ptr<PixelBuffer>(new PixelBuffer());
    if (!fill || !Layout(buffer.get(), pixelFormat, width, height, 0, 0))
        return nullptr;
    buffer->filled_ = std::make_unique<std::once_flag>();
    buffer->fill_ = std::move(fill);
    return buffer;
}

void PixelBuffer::RunFill() const {
    auto* self = const_cast<PixelBuffer*>(this);
    if (!self->Allocate())
        return;
    uint8_t* planes[4] = {};
    int strides[4] = {};
    for (size_t i = 0; i < planes_.size() && i < 4; ++i) {
        planes[i] = data_.get() + planes_[i].offset;
        strides[i] = static_cast<int>(planes_[i].bytesPerRow);
    }
    if (!fill_(planes, strides))
        std::memset(data_.get(), 0, size_);
}

bool PixelBuffer::GuardIntact() const {
    Fill();
    if (!data_)
        return false;
    const uint8_t* guard = data_.get() + size_;
    return std::all_of(guard, guard + kGuardBytes, [](uint8_t b) { return b == kGuardByte; });
}

uint8_t* PixelBuffer::PlaneBaseAddress(size_t plane) const {
    Fill();
    return plane < planes_.size() && data_ ? data_.get() + planes_[plane].offset : nullptr;
}
size_t PixelBuffer::PlaneBytesPerRow(size_t plane) const {
    return plane < planes_.size() ? planes_[plane].bytesPerRow : 0;
}
size_t PixelBuffer::PlaneHeight(size_t plane) const {
    return plane < planes_.size() ? planes_[plane].height : 0;
}
size_t PixelBuffer::PlaneWidth(size_t plane) const {
    return plane < planes_.size() ? planes_[plane].width : 0;
}

void PixelBuffer::GetExtendedPixels(size_t* left, size_t* right, size_t* top, size_t* bottom) const {
    if (left)
        *left = extendLeft_;
    if (right)
        *right = extendRight_;
    if (top)
        *top = 0;
    if (bottom)
        *bottom = 0;
}

OSStatus PixelBuffer::UnlockBaseAddress() {
    if (locks_ == 0)
        return kErrorParameter;
    --locks_;
    return kNoError;
}

// ---------------------------------------------------------------------------
// Sessions

struct DecompressionSession::Impl {
    struct Pending {
        void* refCon = nullptr;
        uint32_t decodeFlags = 0;
    };

    ~Impl() {
        sws_freeContext(scaler);
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&codec);
    }

    // Hands every frame the decoder has ready to the callback.
    void Deliver() {
        for (;;) {
            const int r = avcodec_receive_frame(codec, frame);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
                return;
            if (r < 0)
                continue;  // that frame is lost; Drain reports it
            Output(frame);
            av_frame_unref(frame);
        }
    }

    void Output(const AVFrame* decoded) {
        const int64_t token = decoded->pts != AV_NOPTS_VALUE ? decoded->pts : decoded->pkt_dts;
        const auto found = pending.find(token);
        if (found == pending.end())
            return;
        const Pending p = found->second;
        pending.erase(found);
        const uint32_t info = AsyncInfo(p.decodeFlags);
        if (p.decodeFlags & kDecodeFlagDoNotOutputFrame) {
            callback(refCon, p.refCon, kNoError, info | kDecodeInfoFrameDropped, nullptr);
            return;
        }
        std::shared_ptr<PixelBuffer> image = Deferred(decoded);
        if (!image) {
            callback(refCon, p.refCon, kErrorAllocation, info, nullptr);
            return;
        }
        callback(refCon, p.refCon, kNoError, info | kDecodeInfoImageBufferModifiable, image.get());
    }

    // A pixel buffer that converts a reference of the decoded frame when its
    // pixels are first asked for. Returns: null when the frame cannot be
    // converted to the session's format or referenced.
    std::shared_ptr<PixelBuffer> Deferred(const AVFrame* decoded) {
        scaler =
            sws_getCachedContext(scaler, decoded->width, decoded->height, static_cast<AVPixelFormat>(decoded->format),
                                 decoded->width, decoded->height, avFormat, SWS_BICUBIC, nullptr, nullptr, nullptr);
        if (!scaler)
            return nullptr;
        std::shared_ptr<AVFrame> source(av_frame_clone(decoded), [](AVFrame* f) { av_frame_free(&f); });
        if (!source)
            return nullptr;
        const AVPixelFormat to = avFormat;
        return PixelBuffer::CreateDeferred(pixelFormat, decoded->width, decoded->height,
                                           [source, to](uint8_t* const planes[4], const int strides[4]) {
                                               return Convert(*source, to, planes, strides);
                                           });
    }

    // Converts the frame into the planes with the calling thread's own
    // scaler (the session's serves its own thread). Returns: false when no
    // scaler can be had or it does not convert every row.
    static bool Convert(const AVFrame& decoded, AVPixelFormat to, uint8_t* const planes[4], const int strides[4]) {
        struct Free {
            void operator()(SwsContext* c) const { sws_freeContext(c); }
        };
        thread_local std::unique_ptr<SwsContext, Free> threadScaler;
        threadScaler.reset(sws_getCachedContext(threadScaler.release(), decoded.width, decoded.height,
                                                static_cast<AVPixelFormat>(decoded.format), decoded.width,
                                                decoded.height, to, SWS_BICUBIC, nullptr, nullptr, nullptr));
        return threadScaler && sws_scale(threadScaler.get(), decoded.data, decoded.linesize, 0, decoded.height, planes,
                                         strides) == decoded.height;
    }

    AVCodecContext* codec = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* scaler = nullptr;
    AVPixelFormat avFormat = AV_PIX_FMT_NONE;
    uint32_t pixelFormat = 0;
    int nalUnitLengthSize = 4;
    DecompressionOutputCallback callback = nullptr;
    void* refCon = nullptr;
    std::map<int64_t, Pending> pending;  // by the token sent as the packet's time
    int64_t nextToken = 0;
    bool fedSinceDrain = false;
};

OSStatus DecompressionSession::Create(std::shared_ptr<FormatDescription> format, const DecoderOptions& decoderOptions,
                                      const DestinationImageAttributes& attributes,
                                      DecompressionOutputCallback callback, void* callbackRefCon,
                                      std::unique_ptr<DecompressionSession>* out) {
    if (!out)
        return kErrorParameter;
    out->reset();
    if (!format || !callback)
        return kErrorParameter;
    const AVPixelFormat avFormat = AvFormatFor(attributes.pixelFormat);
    if (avFormat == AV_PIX_FMT_NONE)
        return kErrorPixelFormat;
    const AVCodec* decoder = avcodec_find_decoder(AV_CODEC_ID_H264);
    if (!decoder)
        return kErrorDecoderMalfunction;

    auto impl = std::make_unique<Impl>();
    impl->codec = avcodec_alloc_context3(decoder);
    impl->frame = av_frame_alloc();
    impl->packet = av_packet_alloc();
    if (!impl->codec || !impl->frame || !impl->packet)
        return kErrorAllocation;
    const std::vector<uint8_t>& avcC = format->AvcC();
    impl->codec->extradata = static_cast<uint8_t*>(av_mallocz(avcC.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!impl->codec->extradata)
        return kErrorAllocation;
    std::memcpy(impl->codec->extradata, avcC.data(), avcC.size());
    impl->codec->extradata_size = static_cast<int>(avcC.size());
    impl->codec->thread_type = FF_THREAD_FRAME;
    impl->codec->thread_count = std::max(0, decoderOptions.threadCount);
    if (avcodec_open2(impl->codec, decoder, nullptr) < 0)
        return kErrorDecoderMalfunction;
    impl->avFormat = avFormat;
    impl->pixelFormat = attributes.pixelFormat;
    impl->nalUnitLengthSize = format->NalUnitLengthSize();
    impl->callback = callback;
    impl->refCon = callbackRefCon;

    auto session = std::unique_ptr<DecompressionSession>(new DecompressionSession());
    session->impl_ = std::move(impl);
    *out = std::move(session);
    return kNoError;
}

DecompressionSession::~DecompressionSession() {
    Invalidate();
}

namespace {
std::atomic<uint64_t> gHoldCountdown{0};
std::atomic<int64_t> gHoldMilliseconds{0};

// Sleeps in the call that the test hook picked.
void HoldIfPicked() {
    uint64_t left = gHoldCountdown.load();
    while (left > 0 && !gHoldCountdown.compare_exchange_weak(left, left - 1)) {
    }
    if (left == 1)
        std::this_thread::sleep_for(std::chrono::milliseconds(gHoldMilliseconds.load()));
}
}  // namespace

void HoldDecodeCallForTesting(uint64_t callsFromNow, std::chrono::milliseconds hold) {
    gHoldMilliseconds = hold.count();
    gHoldCountdown = callsFromNow;
}

OSStatus DecompressionSession::DecodeFrame(const SampleBuffer& sample, uint32_t decodeFlags, void* sourceFrameRefCon,
                                           uint32_t* infoFlagsOut) {
    std::lock_guard<std::mutex> lock(mutex_);
    HoldIfPicked();
    const uint32_t asyncInfo = AsyncInfo(decodeFlags);
    if (infoFlagsOut)
        *infoFlagsOut = asyncInfo;
    if (!impl_)
        return kErrorInvalidSession;
    Impl& s = *impl_;
    if (!sample.Data() || !NalUnitsFit(sample.Data(), sample.Size(), s.nalUnitLengthSize) ||
        sample.Size() > static_cast<size_t>(INT32_MAX - AV_INPUT_BUFFER_PADDING_SIZE)) {
        s.callback(s.refCon, sourceFrameRefCon, kErrorBadData, asyncInfo, nullptr);
        return kErrorBadData;
    }
    // The decoder keeps its own reference to the bytes, so the caller's
    // sample may go as soon as this returns.
    if (av_new_packet(s.packet, static_cast<int>(sample.Size())) < 0) {
        s.callback(s.refCon, sourceFrameRefCon, kErrorAllocation, asyncInfo, nullptr);
        return kErrorAllocation;
    }
    std::memcpy(s.packet->data, sample.Data(), sample.Size());
    const int64_t token = s.nextToken++;
    s.packet->pts = token;
    s.packet->dts = token;
    s.pending[token] = Impl::Pending{sourceFrameRefCon, decodeFlags};
    s.fedSinceDrain = true;
    int r = avcodec_send_packet(s.codec, s.packet);
    if (r == AVERROR(EAGAIN)) {
        s.Deliver();
        r = avcodec_send_packet(s.codec, s.packet);
    }
    av_packet_unref(s.packet);
    if (r < 0) {
        s.pending.erase(token);
        s.callback(s.refCon, sourceFrameRefCon, kErrorBadData, asyncInfo, nullptr);
        s.Deliver();
        return kErrorBadData;
    }
    s.Deliver();
    return kNoError;
}

OSStatus DecompressionSession::WaitForAsynchronousFrames() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!impl_)
        return kErrorInvalidSession;
    impl_->Deliver();
    return kNoError;
}

OSStatus DecompressionSession::Drain() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!impl_)
        return kErrorInvalidSession;
    Impl& s = *impl_;
    if (s.fedSinceDrain) {
        avcodec_send_packet(s.codec, nullptr);
        s.Deliver();
        avcodec_flush_buffers(s.codec);
        s.fedSinceDrain = false;
    }
    // Samples the decoder skipped (no reference frame, broken data).
    std::map<int64_t, Impl::Pending> lost;
    lost.swap(s.pending);
    for (const auto& entry : lost) {
        s.callback(s.refCon, entry.second.refCon, kErrorBadData, AsyncInfo(entry.second.decodeFlags), nullptr);
    }
    return kNoError;
}

void DecompressionSession::Invalidate() {
    std::unique_ptr<Impl> gone;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        gone = std::move(impl_);
    }
    if (!gone)
        return;
    // Every sample still inside gets its answer, so that owners of frame
    // references can free them.
    for (const auto& entry : gone->pending)
        gone->callback(gone->refCon, entry.second.refCon, kErrorInvalidSession, 0, nullptr);
}

size_t DecompressionSession::PendingFrames() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return impl_ ? impl_->pending.size() : 0;
}

}  // namespace kvt

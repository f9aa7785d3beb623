// Hardware H.264 decoding on Linux, in the place of the platform's
// decompression sessions and the media types around them: format
// descriptions made from the parameter sets, block and sample buffers that
// wrap a sample's bytes, pixel buffers, and an OpenGL texture cache.
//
// Decoding is libavcodec's H.264 decoder with frame threads; libswscale turns
// its output into the pixel format the session was asked for ("BGRA",
// "2vuy", "yuvs", "b48r" or the planar "y420").
//
// Order of output. libavcodec hands frames out in display order after a
// reorder delay, where the platform's decoder gives each frame in decode
// order at once. Every output therefore carries the frame reference that was
// passed with its own sample, and consumers file frames by that reference.
// WaitForAsynchronousFrames delivers what the decoder can finish without more
// input; Drain finishes every delayed frame and leaves the session ready for
// the next IDR frame (call it after the last sample of a group).
//
// A sample fed with kDecodeFlagDoNotOutputFrame is decoded for reference and
// comes back without an image, flagged kDecodeInfoFrameDropped.
//
// A session's pixel buffers are converted when their pixels are first asked
// for (BaseAddress, PlaneBaseAddress, GuardIntact), on the asking thread:
// frames a consumer drops unread cost no conversion and no pixel memory.
//
// Threading: a session may be used from any thread, one call at a time is
// serialized by the session's own lock; the output callback runs on the
// calling thread, inside DecodeFrame, WaitForAsynchronousFrames or Drain,
// while that lock is held (it must not call back into the same session).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

typedef struct kgl_context kgl_context;

namespace kvt {

using OSStatus = int32_t;

// Results.
enum : OSStatus {
    kNoError = 0,
    kErrorParameter = -12902,           // a null or out-of-range argument
    kErrorInvalidSession = -12903,      // the session was invalidated
    kErrorAllocation = -12904,          // memory or a libav object could not be had
    kErrorPixelFormat = -12905,         // a pixel format the stand-in does not make
    kErrorBadData = -12909,             // the sample or the parameter sets are malformed
    kErrorDecoderMalfunction = -12911,  // the decoder refused to start
    kErrorTexture = -6660,              // the texture cache could not be made or used
};

// A short name for a result, for logs.
const char* ResultText(OSStatus status);

constexpr uint32_t FourCC(const char (&s)[5]) {
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) | (uint32_t(uint8_t(s[2])) << 8) |
           uint32_t(uint8_t(s[3]));
}

// Pixel format types.
constexpr uint32_t kPixelFormat32BGRA = FourCC("BGRA");
constexpr uint32_t kPixelFormat422YpCbCr8 = FourCC("2vuy");        // Cb Y0 Cr Y1
constexpr uint32_t kPixelFormat422YpCbCr8_yuvs = FourCC("yuvs");   // Y0 Cb Y1 Cr
constexpr uint32_t kPixelFormat48RGB = FourCC("b48r");             // 16-bit big-endian R, G, B
constexpr uint32_t kPixelFormat420YpCbCr8Planar = FourCC("y420");  // three planes

// Decode flags.
enum : uint32_t {
    kDecodeFlagEnableAsynchronousDecompression = 1,
    kDecodeFlagDoNotOutputFrame = 2,
    kDecodeFlag1xRealTimePlayback = 4,
    kDecodeFlagEnableTemporalProcessing = 8,
};

// Information flags handed to the output callback.
enum : uint32_t {
    kDecodeInfoAsynchronous = 1,
    kDecodeInfoFrameDropped = 2,
    kDecodeInfoImageBufferModifiable = 4,
};

// The video format of a clip: its parameter sets, kept as an avcC record.
class FormatDescription {
public:
    // From `count` parameter sets: the first a sequence parameter set (NAL
    // type 7), then at least one picture parameter set (NAL type 8); every set
    // 4 to 65535 bytes. nalUnitLengthSize is the width of the length field in
    // front of each NAL unit of a sample: 1, 2 or 4. Returns: kNoError,
    // kErrorParameter (null pointers, fewer than two sets, another length
    // size), kErrorBadData (a set of the wrong type or size).
    static OSStatus CreateFromH264ParameterSets(size_t count, const uint8_t* const* sets, const size_t* sizes,
                                                int nalUnitLengthSize, std::shared_ptr<FormatDescription>* out);

    const std::vector<uint8_t>& AvcC() const { return avcC_; }
    int NalUnitLengthSize() const { return nalUnitLengthSize_; }

private:
    std::vector<uint8_t> avcC_;
    int nalUnitLengthSize_ = 4;
};

// Memory handed over by reference: the bytes are not copied and must stay
// valid while the block is in use.
class BlockBuffer {
public:
    // Returns: kNoError, kErrorParameter (null memory or a size of 0).
    static OSStatus CreateWithMemoryBlock(const uint8_t* memory, size_t size, std::unique_ptr<BlockBuffer>* out);
    const uint8_t* Data() const { return data_; }
    size_t Size() const { return size_; }

private:
    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
};

// One compressed sample: a block and the format it is coded in.
class SampleBuffer {
public:
    // The sample covers the first sampleSize bytes of the block. Returns:
    // kNoError, kErrorParameter (null block or format, a size of 0 or larger
    // than the block).
    static OSStatus Create(const BlockBuffer* block, std::shared_ptr<FormatDescription> format, size_t sampleSize,
                           std::unique_ptr<SampleBuffer>* out);
    const uint8_t* Data() const { return data_; }
    size_t Size() const { return size_; }
    const std::shared_ptr<FormatDescription>& Format() const { return format_; }

private:
    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
    std::shared_ptr<FormatDescription> format_;
};

// A decoded image in memory. Planar images ("y420") keep their three planes
// one after the other in one allocation; packed images may carry extended
// pixels to the left or right of every row.
//
// Rows without extended pixels (and every plane's rows) hold a whole number
// of 16-pixel blocks, which is what libswscale writes per row: a converted
// image has every column, and nothing is written past its last row. A
// conversion may fill the padding of a row with the decoded picture beyond
// its visible width. kGuardBytes bytes of kGuardByte follow the image in the
// same allocation; GuardIntact tells whether a writer left them alone.
class PixelBuffer : public std::enable_shared_from_this<PixelBuffer> {
public:
    static constexpr size_t kGuardBytes = 64;
    static constexpr uint8_t kGuardByte = 0xA5;

    // The pixels are left for the writer (the padding after each row is
    // zeroed). Returns null for an unknown format, a size below 1 or odd chroma sizes
    // the format cannot hold, or when the memory cannot be had.
    static std::shared_ptr<PixelBuffer> Create(uint32_t pixelFormat, int width, int height, int extendLeft = 0,
                                               int extendRight = 0);
    // Writes a deferred buffer's pixels, given the start and the bytes per
    // row of each plane (one for packed formats). Returns: false when it
    // could not; the pixels are then zeroed.
    using Filler = std::function<bool(uint8_t* const planes[4], const int bytesPerRow[4])>;
    // A buffer whose pixels `fill` writes when they are first asked for,
    // once, on the asking thread; the memory is had only then (a buffer
    // whose memory cannot be had then has a null base address). Returns
    // null as Create does (for a buffer without extended pixels).
    static std::shared_ptr<PixelBuffer> CreateDeferred(uint32_t pixelFormat, int width, int height, Filler fill);

    uint32_t PixelFormat() const { return pixelFormat_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    bool IsPlanar() const { return planes_.size() > 1; }
    size_t PlaneCount() const { return IsPlanar() ? planes_.size() : 0; }
    // The start of the allocation (row 0 with its left extension).
    uint8_t* BaseAddress() const {
        Fill();
        return data_.get();
    }
    size_t BytesPerRow() const { return planes_[0].bytesPerRow; }
    // Bytes of the whole allocation.
    size_t DataSize() const { return size_; }
    uint8_t* PlaneBaseAddress(size_t plane) const;
    size_t PlaneBytesPerRow(size_t plane) const;
    size_t PlaneHeight(size_t plane) const;
    size_t PlaneWidth(size_t plane) const;
    void GetExtendedPixels(size_t* left, size_t* right, size_t* top, size_t* bottom) const;
    // True while the guard bytes after the image hold kGuardByte.
    bool GuardIntact() const;
    // The base address stays where it is; the lock is counted only.
    OSStatus LockBaseAddress() {
        ++locks_;
        return kNoError;
    }
    OSStatus UnlockBaseAddress();

private:
    struct Plane {
        size_t offset = 0;
        size_t bytesPerRow = 0;
        size_t width = 0;
        size_t height = 0;
    };
    // Lays the planes out; false for what Create refuses.
    static bool Layout(PixelBuffer* buffer, uint32_t pixelFormat, int width, int height, int extendLeft,
                       int extendRight);
    // Has the memory, with the guard and the zeroed row padding.
    bool Allocate();
    // Runs a deferred fill, once.
    void Fill() const {
        if (fill_)
            std::call_once(*filled_, [this] { RunFill(); });
    }
    void RunFill() const;

    uint32_t pixelFormat_ = 0;
    int width_ = 0;
    int height_ = 0;
    size_t extendLeft_ = 0;
    size_t extendRight_ = 0;
    size_t size_ = 0;
    std::vector<Plane> planes_;
    mutable std::unique_ptr<uint8_t[]> data_;  // made by the deferred fill
    int locks_ = 0;
    Filler fill_;  // set only by CreateDeferred; not changed after
    std::unique_ptr<std::once_flag> filled_;
};

// Receives one decoded frame (or its failure). sourceFrameRefCon is the
// reference passed with the frame's own sample. imageBuffer is null for
// failures and for frames not output; it may be retained through
// shared_from_this.
using DecompressionOutputCallback = void (*)(void* decompressionOutputRefCon, void* sourceFrameRefCon, OSStatus status,
                                             uint32_t infoFlags, PixelBuffer* imageBuffer);

struct DestinationImageAttributes {
    uint32_t pixelFormat = kPixelFormat32BGRA;
    bool openGLCompatible = false;
};

struct DecoderOptions {
    bool enableHardwareAcceleratedDecoder = false;
    // Frame threads of the decoder; 0 lets libavcodec choose.
    int threadCount = 0;
};

class DecompressionSession {
public:
    // Returns: kNoError, kErrorParameter (null format, callback or output),
    // kErrorPixelFormat, kErrorDecoderMalfunction (libavcodec would not open
    // the decoder with these parameter sets), kErrorAllocation.
    static OSStatus Create(std::shared_ptr<FormatDescription> format, const DecoderOptions& decoderOptions,
                           const DestinationImageAttributes& attributes, DecompressionOutputCallback callback,
                           void* callbackRefCon, std::unique_ptr<DecompressionSession>* out);
    ~DecompressionSession();
    DecompressionSession(const DecompressionSession&) = delete;
    DecompressionSession& operator=(const DecompressionSession&) = delete;

    // Feeds one sample (NAL units with length fields). Frames that are ready
    // are delivered before it returns. A malformed sample, or one the decoder
    // refuses, is answered through the callback with kErrorBadData and that
    // result is returned too. infoFlagsOut (may be null) gets
    // kDecodeInfoAsynchronous when asynchronous decompression was allowed.
    // Returns: kNoError, kErrorParameter, kErrorInvalidSession, kErrorBadData.
    OSStatus DecodeFrame(const SampleBuffer& sample, uint32_t decodeFlags, void* sourceFrameRefCon,
                         uint32_t* infoFlagsOut);
    // Delivers every frame the decoder can finish without more input.
    // Returns: kNoError, kErrorInvalidSession.
    OSStatus WaitForAsynchronousFrames();
    // Finishes every delayed frame, then makes the decoder ready for the next
    // IDR frame. A sample the decoder never answered is reported with
    // kErrorBadData. Returns: kNoError, kErrorInvalidSession.
    OSStatus Drain();
    // Ends the session: every sample still inside the decoder is answered
    // with kErrorInvalidSession and no image; every later call answers
    // kErrorInvalidSession.
    void Invalidate();
    // The number of samples fed and not yet answered.
    size_t PendingFrames() const;

private:
    DecompressionSession() = default;
    struct Impl;
    mutable std::mutex mutex_;
    std::unique_ptr<Impl> impl_;  // guarded by mutex_; null once invalidated
};

// Test hook for watchdogs: the n-th DecodeFrame call from now (of any
// session; 1 is the next call) stays inside the session, holding it, for the
// given time before it decodes, as a stalled hardware decoder would. A count
// of 0 switches the hook off.
void HoldDecodeCallForTesting(uint64_t callsFromNow, std::chrono::milliseconds hold);

// Rectangle textures made from pixel buffers on one OpenGL context.
class Texture {
public:
    ~Texture();
    uint32_t Name() const { return name_; }
    uint32_t Target() const;  // GL_TEXTURE_RECTANGLE
    // The corners of the image in texture coordinates (pixels, y down).
    void GetCleanTexCoords(float lowerLeft[2], float lowerRight[2], float upperRight[2], float upperLeft[2]) const;

private:
    friend class TextureCache;
    uint32_t name_ = 0;
    int width_ = 0;
    int height_ = 0;
    kgl_context* context_ = nullptr;
};

class TextureCache {
public:
    // The context is retained; it must be current on the calling thread for
    // every use of the cache and its textures. Returns: kNoError,
    // kErrorParameter (null context), kErrorTexture.
    static OSStatus Create(kgl_context* context, std::unique_ptr<TextureCache>* out);
    ~TextureCache();
    // Uploads a "BGRA" image into a new rectangle texture; the texture is
    // deleted when its last reference goes (with the context current).
    // Returns: kNoError, kErrorParameter, kErrorPixelFormat, kErrorTexture.
    OSStatus CreateTextureFromImage(const PixelBuffer& image, std::shared_ptr<Texture>* out);
    // Nothing is recycled, so there is nothing to flush.
    void Flush() {}
    kgl_context* Context() const { return context_; }

private:
    kgl_context* context_ = nullptr;
};

}  // namespace kvt

// A video elementary stream decoded into pictures: H.264 (transport stream
// type 27), MPEG-2 video, or H.264 with a second view (3D, `isMVC`).
// Compressed bytes are pushed from the fifo into the decoder; each picture
// is decoded straight into one image buffer per view, reused until the
// geometry changes, and copied once when handed out.
//
// Image sizes are computed in 64 bits; a geometry whose image would not fit
// 32 bits (or a width or height of 0) is refused, and no image buffer is
// made for it.
//
// Ownership: pictures handed out are new buffers owned by the caller.
// Threading: none inside (see MainConceptStreamInfo).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "kavro/Decobridge/MainConceptStreamInfo.h"

namespace kavro::decobridge {

using ByteBuffer = std::vector<uint8_t>;

// Returns: bytes per pixel as image buffers are sized: 3 for I420, YV12,
// BGR3, R24C; 2 for YUY2, R555, R565, YV16, UYVY, YuYv, UyVy; 4 for BGR4,
// BGRA, VUYA, ARGB, R32C, AYUV; 6 for every other code.
extern "C" int32_t PixelSize(uint32_t fourCC);

class MCVideoStream : public MainConceptStreamInfo {
public:
    MCVideoStream() = default;
    ~MCVideoStream() override;

    // Attaches the stream; H.264 when `type` is 27. Pixel format YV12,
    // defaults 1920 × 1080 at 30000/1001.
    void initWithStream(int32_t stream, int32_t program, fifo_buf_struct* fifo, int32_t type);

    void setIsMVC(bool mvc) { isMVC_ = mvc; }
    bool isMVC() const { return isMVC_; }
    void setOverridePixelFormat(uint32_t fourCC) { overridePixelFormat_ = fourCC; }
    uint32_t overridePixelFormat() const { return overridePixelFormat_; }
    void setDefaultWidth(int32_t width, int32_t height, double frameRate);

    // Returns: true when a decoder was opened (status 3 for MVC, else 2).
    bool openVideoDecode();
    // Sends the start-up requests once per opened decoder.
    void initDecoder();
    // Pushes up to `maxSize` announced bytes to find the sequence header
    // (the bytes stay in the fifo) and sets up the output image. Returns:
    // true with status 3 when the geometry is known and fits.
    bool readVideoHeader(const uint8_t* bytes, int32_t maxSize, uint32_t pixelFormat);
    bool readVideoHeader(const uint8_t* bytes, int32_t maxSize) {
        return readVideoHeader(bytes, maxSize, overridePixelFormat_);
    }
    // Pushes `count` bytes; a single-view stream returns right after its
    // first new picture. Returns: the number of bytes the decoder took.
    int32_t readVideoPacket(const uint8_t* bytes, int32_t count);
    // Decodes from the fifo (windows of at most `maxSize`) until a picture
    // is waiting or the data run out.
    void readVideo(int32_t maxSize);
    // At the end of the data: pushes what the fifo still holds and drains
    // the decoder. Returns: the number of pictures it still holds.
    int32_t drainVideo();
    // Makes the next drained picture wait (see drainVideo). Returns: false
    // when none is left.
    bool nextDrainedPicture();

    // Returns: a waiting picture of a stream larger than 320 × 240 (MVC:
    // and a waiting second view). A waiting picture of a smaller stream is
    // dropped.
    bool frameComplete();
    bool MVCFrameComplete();
    // Returns: a copy of the waiting picture (clears the waiting mark and
    // the compressed byte count); null when no image is set up.
    std::unique_ptr<ByteBuffer> getVideoData();
    std::unique_ptr<ByteBuffer> getMVCVideoData();
    const uint8_t* imageBytes() const { return image_.empty() ? nullptr : image_.data(); }
    int32_t videoFrameSize() const { return videoFrameSize_; }
    int32_t compressedFrameSize() const { return bytesInFrame_; }
    int32_t framesDecoded() const { return framesDecoded_; }
    bool EOS() const { return false; }

    int32_t width() const;
    int32_t height() const;
    int32_t bitRate() const;
    float frameRate() const;
    int32_t scale() const;
    int32_t units() const;
    int32_t hSpacing() const;
    int32_t vSpacing() const;

    int32_t prerecordFrames() const { return prerecordFrames_; }
    bool didMainFrame() const { return didMainFrame_; }
    void setDidMainFrame(bool v) { didMainFrame_ = v; }
    bool didMVCFrame() const { return didMVCFrame_; }
    void setDidMVCFrame(bool v) { didMVCFrame_ = v; }

private:
    uint32_t request(uint32_t code, uint32_t offset = 0, void* data = nullptr, uint32_t size = 0);
    template <typename T>
    T* fetch(uint32_t code, uint32_t* result = nullptr);
    // Copies the ready picture into a descriptor. Returns: true when copied.
    bool copyPicture(frame_tt& into);
    // A new sequence header during decoding: resizes the images.
    void sequenceChanged();
    // Row size and image size for a width and height, or false when they
    // do not fit.
    bool imageGeometry(uint32_t format, uint64_t width, uint64_t height, int32_t& row, int32_t& size) const;
    // The spacing pair of Algorithms 9.
    void spacing(int32_t& h, int32_t& v) const;
    // One picture of the MVC or single-view path, as readVideoPacket does.
    bool takePicture(bool& returnNow);

    int32_t framesDecoded_ = 0;
    int32_t bytesInFrame_ = 0;
    SEQ_ParamsEx* videoHeader_ = nullptr;  // the decoder's; null without extended parameters
    SEQ_Params* videoSequence_ = nullptr;  // the decoder's
    int32_t videoFrameSize_ = 0;
    frame_tt videoOutputFrame_{};
    ByteBuffer image_;  // videoOutputFrame_.plane[0]
    bool frameComplete_ = false;
    bool isAVC_ = false;
    bool isMVC_ = false;
    uint32_t overridePixelFormat_ = MC_FOURCC_YV12;
    int32_t prerecordFrames_ = 0;
    int32_t defaultWidth_ = 1920;
    int32_t defaultHeight_ = 1080;
    int32_t defaultScale_ = 30000;
    int32_t defaultDuration_ = 1001;
    ByteBuffer mvcImage_;  // videoOutputMVCFrame_.plane[0]
    frame_tt videoOutputMVCFrame_{};
    bool MVCFrameComplete_ = false;
    bool decoderInitialized_ = false;
    bool didMainFrame_ = false;
    bool didMVCFrame_ = false;
};

}  // namespace kavro::decobridge

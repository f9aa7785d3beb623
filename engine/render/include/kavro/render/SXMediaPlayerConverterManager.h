// The converter: brings each image to the render colour space and bit
// depth. In this form it keeps the images queued on it (see
// SXMediaPlayerHoldingStage) until it stops, and stores the format it is to
// convert to.
#pragma once

#include <atomic>

#include "kavro/playlist/SXMediaPlayerEnums.h"
#include "kavro/render/SXMediaPlayerHoldingStage.h"

class SXMediaPlayerConverterManager : public SXMediaPlayerHoldingStage {
public:
    SXMediaPlayerConverterManager(SXMediaPlayerRendererVisual* renderer, unsigned int workers)
        : SXMediaPlayerHoldingStage(renderer), workers_(workers) {}

    unsigned int GetNumWorkers() const { return workers_; }
    // Takes the image. Returns: 0 (the stage owns it); 1; 2 for null or a
    // non-pipeline image; 15 while stopped; 5 when its key is queued.
    Status QueueImage(SXMediaPlayerImage* image) { return HoldImage(image); }

    // The colour space and bit depth images are converted to (6 and 8 until
    // set). Returns: 0; 1 when not valid.
    Status SetDstColorSpace(SXMediaPlayerEnums::ColorSpace colorSpace) {
        if (!IsValid())
            return SXMediaPlayerError::ERROR_INVALID_OBJECT;
        colorSpace_ = colorSpace;
        return SXMediaPlayerError::ERROR_OKAY;
    }
    Status SetDstBitDepth(SXMediaPlayerEnums::BitDepth bitDepth) {
        if (!IsValid())
            return SXMediaPlayerError::ERROR_INVALID_OBJECT;
        bitDepth_ = bitDepth;
        return SXMediaPlayerError::ERROR_OKAY;
    }
    SXMediaPlayerEnums::ColorSpace GetDstColorSpace() const { return colorSpace_; }
    SXMediaPlayerEnums::BitDepth GetDstBitDepth() const { return bitDepth_; }

private:
    const unsigned int workers_;
    std::atomic<SXMediaPlayerEnums::ColorSpace> colorSpace_{SXMediaPlayerEnums::COLORSPACE_BGRA};
    std::atomic<SXMediaPlayerEnums::BitDepth> bitDepth_{SXMediaPlayerEnums::BITDEPTH_8};
};

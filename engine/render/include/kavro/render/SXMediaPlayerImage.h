// One image of the media engine: pixels in a 16-byte-aligned buffer, width,
// height, colour space, bit depth, alpha-channel count, pixel-aspect scaling
// factors, orientation and a GUID that names the frame it holds.
//
// Layouts (SXMediaPlayerEnums::ColorSpace): 2 to 7 interleaved RGB orders
// with 3 + alpha-count samples per pixel, at 8, 10, 12, 13 or 16 bits (16-bit
// samples in host order, value in the low bits); 11 planar 4:2:0, 12 planar
// 4:2:2, 13 and 14 packed 4:2:2, 8 bits only.
//
// Ownership: the image owns its buffer; images are made on the heap by their
// users and deleted through the virtual destructor. Threading: none; one
// thread at a time (the render pipeline hands images from stage to stage).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "kavro/playlist/SXMediaPlayerCrossPlatformGUID.h"
#include "kavro/playlist/SXMediaPlayerEnums.h"
#include "kavro/playlist/SXMediaPlayerError.h"

class SXMediaPlayerImage {
public:
    // A valid image without pixels and a fresh GUID.
    SXMediaPlayerImage();
    virtual ~SXMediaPlayerImage();
    SXMediaPlayerImage(const SXMediaPlayerImage&) = delete;
    SXMediaPlayerImage& operator=(const SXMediaPlayerImage&) = delete;

    bool IsValid() const { return valid_; }

    // Allocates pixels for the format (not cleared); the buffer is reused
    // when its capacity suffices. Returns 0; 1 when invalid; 2 for a factor
    // <= 0, an unsupported colour space or bit depth, or a size whose byte
    // count does not fit 32 bits; 6 when memory runs out.
    SXMediaPlayerError::Type Alloc(unsigned int width, unsigned int height, SXMediaPlayerEnums::ColorSpace colorSpace,
                                   SXMediaPlayerEnums::BitDepth bitDepth, unsigned int numAC);
    SXMediaPlayerError::Type Alloc(unsigned int width, unsigned int height, SXMediaPlayerEnums::ColorSpace colorSpace,
                                   SXMediaPlayerEnums::BitDepth bitDepth, unsigned int numAC, double horizontalSF,
                                   double verticalSF);

    // Allocates like the source and copies its pixels; the GUID stays this
    // image's own. Returns 0 (also for the image itself); 1 when invalid; 2
    // for a null or invalid source; Alloc's failure.
    SXMediaPlayerError::Type Copy(const SXMediaPlayerImage* source);

    // Every sample 0, or for the YUV layouts luma 0 and chroma 128. Returns
    // 0; 1 when invalid; 4 without pixels.
    SXMediaPlayerError::Type FillWithBlack();
    // Every pixel of an RGB layout the colour (each 0..1) scaled to the bit
    // depth's largest value and truncated; all four 0 is FillWithBlack.
    // Returns 0; 1 when invalid; 2 for a component outside 0..1 (NaN too);
    // 4 for a YUV layout or an image without pixels.
    SXMediaPlayerError::Type FillWithNormalizedRGB(double red, double green, double blue, double alpha);

    // Getters: 1 when invalid, 2 for a null output (GetDimensions' outputs
    // are each optional).
    SXMediaPlayerError::Type GetWidth(unsigned int* width) const;
    SXMediaPlayerError::Type GetHeight(unsigned int* height) const;
    SXMediaPlayerError::Type GetDimensions(unsigned int* width, unsigned int* height) const;
    SXMediaPlayerError::Type GetColorSpace(SXMediaPlayerEnums::ColorSpace* colorSpace) const;
    SXMediaPlayerError::Type GetBitDepth(SXMediaPlayerEnums::BitDepth* bitDepth) const;
    SXMediaPlayerError::Type GetNumAC(unsigned int* numAC) const;
    // Bytes of one row (the luma row of the planar layouts); also 2 for a
    // format without a pitch.
    SXMediaPlayerError::Type GetPitch(unsigned int* pitch) const;
    SXMediaPlayerError::Type GetScalingFactors(double* horizontal, double* vertical) const;
    SXMediaPlayerError::Type GetImageOrientation(SXMediaPlayerEnums::ImageOrientation* orientation) const;

    // The pixels; null before the first allocation.
    uint8_t* Buffer() { return buffer_.get(); }
    const uint8_t* Buffer() const { return buffer_.get(); }
    // Bytes asked for by the last allocation.
    unsigned int BufferSize() const { return size_; }

    SXMediaPlayerCrossPlatformGUID GetGUID() const { return guid_; }
    // Returns 0.
    SXMediaPlayerError::Type SetGUID(const SXMediaPlayerCrossPlatformGUID& guid);

    // Bytes per sample of a bit depth: 1, 2, or 0 for an invalid depth.
    static unsigned int SampleSize(SXMediaPlayerEnums::BitDepth bitDepth);

private:
    struct FreeAligned {
        void operator()(uint8_t* p) const;
    };

    bool valid_ = true;
    unsigned int width_ = 0;
    unsigned int height_ = 0;
    unsigned int numAC_ = 0;
    SXMediaPlayerEnums::BitDepth bitDepth_ = SXMediaPlayerEnums::BITDEPTH_8;
    SXMediaPlayerEnums::ColorSpace colorSpace_ = SXMediaPlayerEnums::COLORSPACE_NONE;
    double horizontalSF_ = 1.0;
    double verticalSF_ = 1.0;
    SXMediaPlayerEnums::ImageOrientation orientation_ = SXMediaPlayerEnums::IMAGEORIENTATION_NONE;
    SXMediaPlayerCrossPlatformGUID guid_;
    std::unique_ptr<uint8_t, FreeAligned> buffer_;
    unsigned int capacity_ = 0;
    unsigned int size_ = 0;
};

#include "kavro/render/SXMediaPlayerImage.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

using namespace SXMediaPlayerError;
using namespace SXMediaPlayerEnums;

namespace {

constexpr size_t kAlignment = 16;

bool IsInterleavedRGB(ColorSpace cs) {
    return cs >= COLORSPACE_RGB_ALPHA_LAST && cs <= COLORSPACE_ABGR;
}

bool IsYUV(ColorSpace cs) {
    return cs >= COLORSPACE_YUV420_PLANAR && cs <= COLORSPACE_YUV422_PACKED_UYVY;
}

// Bytes of an image of the format, or false when the format has no layout or
// the count does not fit 32 bits.
bool ByteCount(unsigned int w, unsigned int h, ColorSpace cs, BitDepth bd, unsigned int numAC, unsigned int* bytes) {
    const uint64_t area = static_cast<uint64_t>(w) * h;
    uint64_t count = 0;
    if (IsInterleavedRGB(cs)) {
        const unsigned int sample = SXMediaPlayerImage::SampleSize(bd);
        if (sample == 0 || numAC > 1)
            return false;
        count = area * (3 + numAC) * sample;
    } else if (cs == COLORSPACE_YUV420_PLANAR) {
        if (bd != BITDEPTH_8)
            return false;
        count = area + static_cast<uint64_t>(h / 2) * (w & ~1u);
    } else if (IsYUV(cs)) {
        if (bd != BITDEPTH_8)
            return false;
        count = area + (area & ~static_cast<uint64_t>(1));
    } else {
        return false;
    }
    if (count > UINT32_MAX)
        return false;
    *bytes = static_cast<unsigned int>(count);
    return true;
}

// Sample positions of red, green, blue and alpha within one pixel of an
// interleaved layout (alpha -1 when the layout has none).
struct Order {
    int r, g, b, a;
};

Order ChannelOrder(ColorSpace cs) {
    switch (cs) {
        case COLORSPACE_RGB_ALPHA_LAST:
            return {0, 1, 2, -1};
        case COLORSPACE_RGBA:
            return {0, 1, 2, 3};
        case COLORSPACE_ARGB:
            return {1, 2, 3, 0};
        case COLORSPACE_BGR:
            return {2, 1, 0, -1};
        case COLORSPACE_BGRA:
            return {2, 1, 0, 3};
        default:
            return {3, 2, 1, 0};
    }
}

template <typename Sample>
void FillPixels(uint8_t* bytes, size_t pixels, unsigned int stride, const Order& order, const Sample (&value)[4]) {
    Sample* p = reinterpret_cast<Sample*>(bytes);
    for (size_t i = 0; i < pixels; ++i, p += stride) {
        p[order.r] = value[0];
        p[order.g] = value[1];
        p[order.b] = value[2];
        if (order.a >= 0)
            p[order.a] = value[3];
    }
}

}  // namespace

void SXMediaPlayerImage::FreeAligned::operator()(uint8_t* p) const {
    std::free(p);
}

SXMediaPlayerImage::SXMediaPlayerImage() = default;
SXMediaPlayerImage::~SXMediaPlayerImage() = default;

unsigned int SXMediaPlayerImage::SampleSize(BitDepth bitDepth) {
    switch (bitDepth) {
        case BITDEPTH_8:
            return 1;
        case BITDEPTH_10:
        case BITDEPTH_12:
        case BITDEPTH_13:
        case BITDEPTH_16:
            return 2;
        default:
            return 0;
    }
}

SXMediaPlayerError::Type SXMediaPlayerImage::Alloc(unsigned int width, unsigned int height, ColorSpace colorSpace,
                                                   BitDepth bitDepth, unsigned int numAC) {
    return Alloc(width, height, colorSpace, bitDepth, numAC, 1.0, 1.0);
}

SXMediaPlayerError::Type SXMediaPlayerImage::Alloc(unsigned int width, unsigned int height, ColorSpace colorSpace,
                                                   BitDepth bitDepth, unsigned int numAC, double horizontalSF,
                                                   double verticalSF) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (horizontalSF <= 0 || verticalSF <= 0)
        return ERROR_INVALID_ARG;
    unsigned int bytes = 0;
    if (!ByteCount(width, height, colorSpace, bitDepth, numAC, &bytes))
        return ERROR_INVALID_ARG;
    if (!buffer_ || capacity_ < bytes) {
        const size_t rounded = (std::max<size_t>(bytes, 1) + kAlignment - 1) / kAlignment * kAlignment;
        void* memory = std::aligned_alloc(kAlignment, rounded);
        if (!memory)
            return ERROR_MEM_ALLOC;
        buffer_.reset(static_cast<uint8_t*>(memory));
        capacity_ = bytes;
    }
    size_ = bytes;
    width_ = width;
    height_ = height;
    colorSpace_ = colorSpace;
    bitDepth_ = bitDepth;
    numAC_ = numAC;
    horizontalSF_ = horizontalSF;
    verticalSF_ = verticalSF;
    orientation_ = IMAGEORIENTATION_TOP_DOWN;
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerImage::Copy(const SXMediaPlayerImage* source) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!source || !source->valid_)
        return ERROR_INVALID_ARG;
    if (source == this)
        return ERROR_OKAY;
    if (!source->buffer_) {
        width_ = height_ = numAC_ = size_ = 0;
        colorSpace_ = COLORSPACE_NONE;
        return ERROR_OKAY;
    }
    SXMediaPlayerError::Type status = Alloc(source->width_, source->height_, source->colorSpace_, source->bitDepth_,
                                            source->numAC_, source->horizontalSF_, source->verticalSF_);
    if (status != ERROR_OKAY)
        return status;
    std::memcpy(buffer_.get(), source->buffer_.get(), size_);
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerImage::FillWithBlack() {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!buffer_ || size_ == 0)
        return ERROR_INVALID_OP;
    uint8_t* p = buffer_.get();
    const size_t luma = static_cast<size_t>(width_) * height_;
    switch (colorSpace_) {
        case COLORSPACE_YUV420_PLANAR:
        case COLORSPACE_YUV422_PLANAR:
            std::memset(p, 0, luma);
            std::memset(p + luma, 128, size_ - luma);
            break;
        case COLORSPACE_YUV422_PACKED_YUYV:
            for (size_t i = 0; i + 1 < size_; i += 2) {
                p[i] = 0;
                p[i + 1] = 128;
            }
            break;
        case COLORSPACE_YUV422_PACKED_UYVY:
            for (size_t i = 0; i + 1 < size_; i += 2) {
                p[i] = 128;
                p[i + 1] = 0;
            }
            break;
        default:
            std::memset(p, 0, size_);
            break;
    }
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerImage::FillWithNormalizedRGB(double red, double green, double blue,
                                                                   double alpha) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    for (double v : {red, green, blue, alpha}) {
        if (!(v >= 0.0 && v <= 1.0))
            return ERROR_INVALID_ARG;
    }
    if (red == 0 && green == 0 && blue == 0 && alpha == 0)
        return FillWithBlack();
    if (!buffer_ || size_ == 0 || !IsInterleavedRGB(colorSpace_))
        return ERROR_INVALID_OP;
    const unsigned int sample = SampleSize(bitDepth_);
    const double top = static_cast<double>((1u << static_cast<unsigned>(bitDepth_)) - 1);
    auto scaled = [top](double v) { return std::trunc(v * top); };
    const double values[4] = {scaled(red), scaled(green), scaled(blue), scaled(alpha)};
    const Order order = ChannelOrder(colorSpace_);
    const unsigned int stride = 3 + numAC_;
    const size_t pixels = static_cast<size_t>(width_) * height_;
    if (sample == 1) {
        const uint8_t v[4] = {static_cast<uint8_t>(values[0]), static_cast<uint8_t>(values[1]),
                              static_cast<uint8_t>(values[2]), static_cast<uint8_t>(values[3])};
        FillPixels(buffer_.get(), pixels, stride, order, v);
    } else {
        const uint16_t v[4] = {static_cast<uint16_t>(values[0]), static_cast<uint16_t>(values[1]),
                               static_cast<uint16_t>(values[2]), static_cast<uint16_t>(values[3])};
        FillPixels(buffer_.get(), pixels, stride, order, v);
    }
    if (colorSpace_ == COLORSPACE_RGB_ALPHA_LAST && numAC_ == 1) {
        // The alpha samples follow the three colour samples of each pixel.
        Order alphaOnly{3, 3, 3, 3};
        if (sample == 1) {
            const uint8_t a = static_cast<uint8_t>(values[3]);
            const uint8_t v[4] = {a, a, a, a};
            FillPixels(buffer_.get(), pixels, stride, alphaOnly, v);
        } else {
            const uint16_t a = static_cast<uint16_t>(values[3]);
            const uint16_t v[4] = {a, a, a, a};
            FillPixels(buffer_.get(), pixels, stride, alphaOnly, v);
        }
    }
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerImage::GetWidth(unsigned int* width) const {
    return GiveValue(valid_, width, width_);
}

SXMediaPlayerError::Type SXMediaPlayerImage::GetHeight(unsigned int* height) const {
    return GiveValue(valid_, height, height_);
}

SXMediaPlayerError::Type SXMediaPlayerImage::GetDimensions(unsigned int* width, unsigned int* height) const {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (width)
        *width = width_;
    if (height)
        *height = height_;
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerImage::GetColorSpace(ColorSpace* colorSpace) const {
    return GiveValue(valid_, colorSpace, colorSpace_);
}

SXMediaPlayerError::Type SXMediaPlayerImage::GetBitDepth(BitDepth* bitDepth) const {
    return GiveValue(valid_, bitDepth, bitDepth_);
}

SXMediaPlayerError::Type SXMediaPlayerImage::GetNumAC(unsigned int* numAC) const {
    return GiveValue(valid_, numAC, numAC_);
}

SXMediaPlayerError::Type SXMediaPlayerImage::GetPitch(unsigned int* pitch) const {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!pitch)
        return ERROR_INVALID_ARG;
    const unsigned int sample = SampleSize(bitDepth_);
    if (sample == 0)
        return ERROR_INVALID_ARG;
    if (IsInterleavedRGB(colorSpace_)) {
        *pitch = width_ * sample * (3 + numAC_);
    } else if (colorSpace_ == COLORSPACE_YUV420_PLANAR || colorSpace_ == COLORSPACE_YUV422_PLANAR) {
        *pitch = width_ * sample;
    } else if (IsYUV(colorSpace_)) {
        *pitch = 2 * width_ * sample;
    } else {
        return ERROR_INVALID_ARG;
    }
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerImage::GetScalingFactors(double* horizontal, double* vertical) const {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (horizontal)
        *horizontal = horizontalSF_;
    if (vertical)
        *vertical = verticalSF_;
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerImage::GetImageOrientation(ImageOrientation* orientation) const {
    return GiveValue(valid_, orientation, orientation_);
}

SXMediaPlayerError::Type SXMediaPlayerImage::SetGUID(const SXMediaPlayerCrossPlatformGUID& guid) {
    guid_ = guid;
    return ERROR_OKAY;
}

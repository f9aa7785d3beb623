/*
 * Keeps a picture's description and its pixels in memory, with an optional OpenGL texture beside
 * them. The Alloc family settles the description and gets the block from buffer_, and the copies,
 * geometry changes, fills and conversions then work on that block. Editing calls such as
 * FillWithBlack drop the texture, because it would no longer match. cpuCurrent_ and
 * textureCurrent_ tell uploadTexture and downloadTexture whether a transfer is needed, and both
 * need a texture to have been created or attached first.
 */
#include "kavro/render/SXMediaPlayerImage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "ImageRowConversion.h"
#include "kavro/entries/SXMediaPlayerColorSpaceConverter.h"
#include "kavro/kil/kil_opengl.h"
#include "kavro/render/SXGlobalOpenGLContext.h"

using namespace SXMediaPlayerError;
using namespace SXMediaPlayerEnums;

namespace {

constexpr int64_t kAlignment = 16;
constexpr size_t kPropertiesBytes = 1024;

// This range test, like the one in IsYUV, relies on the order of the enumerators. A new colour
// space placed between the two ends would be treated as interleaved RGB.
bool IsInterleavedRGB(ColorSpace cs) {
    return cs >= COLORSPACE_RGB_ALPHA_LAST && cs <= COLORSPACE_ABGR;
}

bool IsYUV(ColorSpace cs) {
    return cs >= COLORSPACE_YUV420_PLANAR && cs <= COLORSPACE_YUV422_PACKED_UYVY;
}

bool HasFourSamples(ColorSpace cs) {
    return cs == COLORSPACE_RGBA || cs == COLORSPACE_ARGB || cs == COLORSPACE_BGRA || cs == COLORSPACE_ABGR;
}

// Bytes of an image of the format, computed in 64 bits; false when the
// format has no layout or the count does not fit 32 bits.
bool ByteCount(uint64_t w, uint64_t h, ColorSpace cs, BitDepth bd, unsigned int numAC, uint64_t* bytes) {
    // Both factors are 64 bits wide here, so the area of two 32-bit sides cannot wrap.
    const uint64_t area = w * h;
    uint64_t count = 0;
    if (IsInterleavedRGB(cs)) {
        const unsigned int sample = SXMediaPlayerImage::SampleSize(bd);
        if (sample == 0 || numAC > 1)
            return false;
        // Three colour samples plus numAC alpha samples make up a pixel. 1920x1080 at 8 bits with
        // one alpha sample gives 2073600 * 4 = 8294400 bytes.
        count = area * (3 + numAC) * sample;
    } else if (cs == COLORSPACE_YUV420_PLANAR) {
        if (bd != BITDEPTH_8)
            return false;
        // Two chroma planes of half width and half height follow the luma. Odd sides round down:
        // 5x5 needs 25 + 2 * 4 = 33 bytes, which matches the two planes of 2x2 that PointAtPixels
        // lays out.
        count = area + (h / 2) * (w & ~uint64_t{1});
    } else if (IsYUV(cs)) {
        if (bd != BITDEPTH_8)
            return false;
        // Chroma takes as many bytes as luma, rounded down to an even count, so an area of 25
        // gives 25 + 24 = 49.
        count = area + (area & ~uint64_t{1});
    } else {
        return false;
    }
    if (count > UINT32_MAX)
        return false;
    *bytes = count;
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
        // This branch stands for ABGR but would also catch a space that is not interleaved, so
        // callers check the layout first.
        default:
            return {3, 2, 1, 0};
    }
}

// Meaningful for the four-sample layouts only; callers test HasFourSamples before they use the
// index.
int AlphaIndex(ColorSpace cs) {
    return (cs == COLORSPACE_ARGB || cs == COLORSPACE_ABGR) ? 0 : 3;
}

// Writes the first pixel's samples; the caller replicates it.
template <typename Sample>
void WritePixel(uint8_t* bytes, const Order& order, const double (&value)[4], bool alsoAlpha) {
    Sample* p = reinterpret_cast<Sample*>(bytes);
    p[order.r] = static_cast<Sample>(value[0]);
    p[order.g] = static_cast<Sample>(value[1]);
    p[order.b] = static_cast<Sample>(value[2]);
    // order.a can be -1, which would address memory before the pixel, so alsoAlpha may be true
    // only when the order names an alpha position.
    if (alsoAlpha)
        p[order.a] = static_cast<Sample>(value[3]);
}

// Copies the first `unit` bytes over the first `total` bytes in doubling
// blocks.
void Replicate(uint8_t* bytes, size_t unit, size_t total) {
    // Each copy doubles the filled part, and source and target cannot overlap because a chunk is
    // never longer than what is filled. With unit 4 and total 20 the chunks are 4, 8 and 4. The
    // unit must not be zero, or the loop would make no progress.
    size_t filled = unit;
    while (filled < total) {
        const size_t chunk = std::min(filled, total - filled);
        std::memcpy(bytes + filled, bytes, chunk);
        filled += chunk;
    }
}

}  // namespace

SXMediaPlayerImage::SXMediaPlayerImage() = default;

SXMediaPlayerImage::~SXMediaPlayerImage() {
    destroyTexture();
}

// Depths from 10 to 16 bits are stored in two bytes a sample. A result of 0 marks an unknown
// depth, and callers use it as their sign to refuse.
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

// The size may be null when only the status matters. An unknown depth stores 0 and returns
// ERROR_INVALID_ARG.
SXMediaPlayerError::Type SXMediaPlayerImage::GetDatumSizeForBitDepth(BitDepth bitDepth, unsigned int* size) {
    const unsigned int bytes = SampleSize(bitDepth);
    if (size)
        *size = bytes;
    return bytes ? ERROR_OKAY : ERROR_INVALID_ARG;
}

// Counts colour channels without alpha, which is kept apart in numAC: BGRA gives 3, and one alpha
// sample brings the pixel to 4. An unknown space yields a count of 0 with ERROR_OKAY, so callers
// have to look at the count itself.
SXMediaPlayerError::Type SXMediaPlayerImage::GetNumberOfColorChannelsInColorSpace(ColorSpace colorSpace,
                                                                                  unsigned int* count) {
    if (!count)
        return ERROR_INVALID_ARG;
    switch (static_cast<int>(colorSpace)) {
        case 1:
        case 10:
            *count = 1;
            break;
        case 9:
            *count = 4;
            break;
        case 2:
        case 3:
        case 4:
        case 5:
        case 6:
        case 7:
        case 8:
        case 11:
        case 12:
        case 13:
        case 15:
            *count = 3;
            break;
        default:
            *count = 0;
            break;
    }
    return ERROR_OKAY;
}

// Applies to interleaved layouts. Four 16-bit samples give (3 + 1) * 2 = 8, the largest pixel
// ByteCount allows, and an unknown depth gives 0.
unsigned int SXMediaPlayerImage::PixelBytes() const {
    return (3 + numAC_) * SampleSize(bitDepth_);
}

// ---------------------------------------------------------------- allocation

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
    // The texture was made for the old description, so it goes before the description changes.
    // AllocCPUPixels leaves this step out because downloadTexture still needs the texture.
    destroyTexture();
    return AllocCPUPixels(width, height, colorSpace, bitDepth, numAC, horizontalSF, verticalSF);
}

// Takes over the format and the scaling factors only; no pixels are copied. The orientation starts
// again as top-down.
SXMediaPlayerError::Type SXMediaPlayerImage::Alloc(const SXMediaPlayerImage* source) {
    if (!source)
        return ERROR_INVALID_ARG;
    return Alloc(source->width_, source->height_, source->colorSpace_, source->bitDepth_, source->numAC_,
                 source->horizontalSF_, source->verticalSF_);
}

SXMediaPlayerError::Type SXMediaPlayerImage::AllocWithAutomaticScaleDetermination(
    unsigned int width, unsigned int height, ColorSpace colorSpace, BitDepth bitDepth, unsigned int numAC) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    struct Anamorphic {
        unsigned int w, h;
        double factor;
    };
    // Frame sizes stored with pixels wider than they are high. The factor restores the display
    // width: 1440 * 4/3 = 1920 and 1280 * 1.5 = 1920. Only exact pairs match, so 1440x1088 keeps a
    // factor of 1.
    static const Anamorphic kSizes[] = {{1440, 1080, 4.0 / 3.0}, {720, 540, 4.0 / 3.0}, {360, 270, 4.0 / 3.0},
                                        {1280, 1080, 1.5},       {640, 540, 1.5},       {320, 270, 1.5}};
    double factor = 1.0;
    for (const Anamorphic& a : kSizes) {
        if (a.w == width && a.h == height)
            factor = a.factor;
    }
    return Alloc(width, height, colorSpace, bitDepth, numAC, factor, 1.0);
}

SXMediaPlayerError::Type SXMediaPlayerImage::AllocToDefinitiveProperties(unsigned int width, unsigned int height,
                                                                         ColorSpace colorSpace, BitDepth bitDepth,
                                                                         unsigned int numAC) {
    return AllocToDefinitiveProperties(width, height, colorSpace, bitDepth, numAC, 1.0, 1.0);
}

SXMediaPlayerError::Type SXMediaPlayerImage::AllocToDefinitiveProperties(unsigned int width, unsigned int height,
                                                                         ColorSpace colorSpace, BitDepth bitDepth,
                                                                         unsigned int numAC, double horizontalSF,
                                                                         double verticalSF) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    // When nothing differs, pixels, texture and orientation all stay as they are. The buffer test
    // is needed because a description can exist without pixels, for example after setIntrinsics.
    if (width == width_ && height == height_ && colorSpace == colorSpace_ && bitDepth == bitDepth_ && numAC == numAC_ &&
        horizontalSF == horizontalSF_ && verticalSF == verticalSF_ && buffer_.Buffer())
        return ERROR_OKAY;
    destroyTexture();
    // Releasing first forces a new block of the right size. Alloc on its own would keep a larger
    // block that it could reuse.
    buffer_.Release();
    return Alloc(width, height, colorSpace, bitDepth, numAC, horizontalSF, verticalSF);
}

SXMediaPlayerError::Type SXMediaPlayerImage::AllocCPUPixels(unsigned int width, unsigned int height,
                                                            ColorSpace colorSpace, BitDepth bitDepth,
                                                            unsigned int numAC, double horizontalSF,
                                                            double verticalSF) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (horizontalSF <= 0 || verticalSF <= 0)
        return ERROR_INVALID_ARG;
    uint64_t bytes = 0;
    // Everything that can be refused is checked before the buffer is touched, so a bad argument
    // leaves the old pixels and description in place.
    if (!ByteCount(width, height, colorSpace, bitDepth, numAC, &bytes))
        return ERROR_INVALID_ARG;
    // A zero-byte image still gets a block, so that it counts as allocated.
    const Type status = buffer_.Alloc(std::max<int64_t>(static_cast<int64_t>(bytes), 1), kAlignment, nullptr);
    if (status != ERROR_OKAY)
        return status;
    // The description is written only once the block exists, so the fields never describe a size
    // that failed to allocate.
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

// Describes an image without giving it memory. The buffer and any texture are left alone, which
// suits an image whose content comes from a texture; SetUpWithoutAllocatingTexture reads this
// description.
SXMediaPlayerError::Type SXMediaPlayerImage::setIntrinsics(unsigned int width, unsigned int height,
                                                           ColorSpace colorSpace, BitDepth bitDepth,
                                                           unsigned int numAC) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    const bool rgb = IsInterleavedRGB(colorSpace) && SampleSize(bitDepth) != 0;
    const bool yuv = IsYUV(colorSpace) && bitDepth == BITDEPTH_8;
    if (!rgb && !yuv)
        return ERROR_INVALID_ARG;
    width_ = width;
    height_ = height;
    colorSpace_ = colorSpace;
    bitDepth_ = bitDepth;
    numAC_ = numAC;
    horizontalSF_ = verticalSF_ = 1.0;
    orientation_ = IMAGEORIENTATION_TOP_DOWN;
    return ERROR_OKAY;
}

// ------------------------------------------------------------------ getters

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

SXMediaPlayerError::Type SXMediaPlayerImage::GetNumAC(unsigned int* numAC) const {
    return GiveValue(valid_, numAC, numAC_);
}

SXMediaPlayerError::Type SXMediaPlayerImage::GetBitDepth(BitDepth* bitDepth) const {
    return GiveValue(valid_, bitDepth, bitDepth_);
}

// Gives the bytes in one row, and for planar layouts that is a luma row only. At 8 bits and 1920
// pixels wide, BGRA with one alpha sample gives 7680, planar YUV 1920 and packed YUV 3840.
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

SXMediaPlayerError::Type SXMediaPlayerImage::SetScalingFactors(double horizontal, double vertical) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    // The tests are negated so that NaN, which fails every comparison, is refused together with
    // zero and negative factors.
    if (!(horizontal > 0) || !(vertical > 0))
        return ERROR_INVALID_ARG;
    horizontalSF_ = horizontal;
    verticalSF_ = vertical;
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

bool SXMediaPlayerImage::ScalingFactorsAreTrivial() const {
    // Allows a rounding error of one part in a billion either way, so a factor that was computed
    // rather than set to 1.0 still counts as trivial.
    auto trivial = [](double f) { return f > 0.999999999 && f < 1.000000001; };
    return valid_ && trivial(horizontalSF_) && trivial(verticalSF_);
}

SXMediaPlayerError::Type SXMediaPlayerImage::SetImageOrientation(ImageOrientation orientation) {
    return StoreValue(valid_, &orientation_, orientation);
}

SXMediaPlayerError::Type SXMediaPlayerImage::GetImageOrientation(ImageOrientation* orientation) const {
    return GiveValue(valid_, orientation, orientation_);
}

SXMediaPlayerError::Type SXMediaPlayerImage::SetGUID(const SXMediaPlayerCrossPlatformGUID& guid) {
    guid_ = guid;
    return ERROR_OKAY;
}

// Only the GUID is taken over; pixels and description stay as they are.
SXMediaPlayerError::Type SXMediaPlayerImage::AssumeIdentity(const SXMediaPlayerImage* source) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!source || !source->valid_)
        return ERROR_INVALID_ARG;
    guid_ = source->guid_;
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerImage::GetPixelsPtrImmutable(const uint8_t** pixels, uint64_t* capacity) const {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!pixels)
        return ERROR_INVALID_ARG;
    *pixels = buffer_.Buffer();
    if (capacity)
        *capacity = BufferCapacity();
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerImage::GetPixelsPtrMutable(uint8_t** pixels, uint64_t* capacity) {
    // The caller may write through the pointer, after which a texture would show old pixels. It is
    // dropped before the arguments are checked, so even a failing call removes it.
    destroyTexture();
    const uint8_t* shared = nullptr;
    // A null pixels pointer is passed on as null, so the shared getter does the refusing and the
    // write below is reached only with a usable pointer.
    const Type status = GetPixelsPtrImmutable(pixels ? &shared : nullptr, capacity);
    if (status == ERROR_OKAY)
        *pixels = buffer_.Buffer();
    return status;
}

bool SXMediaPlayerImage::IsSimilarIgnoringHeight(const SXMediaPlayerImage* other) const {
    // The scaling factors are compared exactly, without the tolerance of ScalingFactorsAreTrivial.
    // Orientation and GUID play no part.
    return valid_ && other && width_ == other->width_ && colorSpace_ == other->colorSpace_ && numAC_ == other->numAC_ &&
           bitDepth_ == other->bitDepth_ && horizontalSF_ == other->horizontalSF_ && verticalSF_ == other->verticalSF_;
}

bool SXMediaPlayerImage::IsSimilar(const SXMediaPlayerImage* other) const {
    return IsSimilarIgnoringHeight(other) && height_ == other->height_;
}

// Judges by the description alone, so it is also true after setIntrinsics, before there are any
// pixels.
bool SXMediaPlayerImage::IsAllocated() const {
    return valid_ && width_ && height_ && colorSpace_ && bitDepth_;
}

bool SXMediaPlayerImage::IsOverAllocated(unsigned int width, unsigned int height) const {
    if (!valid_)
        return false;
    // Shrinking either side counts as over-allocated at once. Otherwise the bytes needed are
    // compared with the block: 60x60 BGRA with one alpha sample needs 14400, so a capacity of
    // 40000 answers true.
    if (width < width_ || height < height_)
        return true;
    const unsigned int sample = SampleSize(bitDepth_);
    if (sample == 0)
        return false;
    unsigned int channels = 0;
    GetNumberOfColorChannelsInColorSpace(colorSpace_, &channels);
    // The 64-bit first factor makes the whole product 64 bits wide; multiplying two unsigned ints
    // first could wrap.
    const uint64_t needed = uint64_t{width} * height * sample * (channels + numAC_);
    return needed < BufferCapacity();
}

// ------------------------------------------------------------- pixel copies

SXMediaPlayerError::Type SXMediaPlayerImage::Copy(const SXMediaPlayerImage* source) {
    destroyTexture();
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!source || !source->valid_)
        return ERROR_INVALID_ARG;
    if (source == this)
        return ERROR_OKAY;
    // A source without pixels makes this image empty too. Only the size, alpha count and colour
    // space are reset; the block it holds stays for later use.
    if (!source->buffer_.Buffer()) {
        width_ = height_ = numAC_ = 0;
        colorSpace_ = COLORSPACE_NONE;
        return ERROR_OKAY;
    }
    const Type status = Alloc(source->width_, source->height_, source->colorSpace_, source->bitDepth_, source->numAC_,
                              source->horizontalSF_, source->verticalSF_);
    if (status != ERROR_OKAY)
        return status;
    // The bytes the source's description needs; a reused pool buffer on
    // either side may hold more.
    const uint64_t needed = BufferSize();
    if (source->BufferCapacity() < needed)
        return ERROR_OP_FAILED;
    std::memcpy(buffer_.Buffer(), source->buffer_.Buffer(), needed);
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerImage::CopyAtResolution(const SXMediaPlayerImage* source, Resolution resolution) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (resolution == RESOLUTION_FULL)
        return Copy(source);
    if (!source || source == this || !source->valid_ || resolution < RESOLUTION_FULL || resolution > RESOLUTION_EIGHTH)
        return ERROR_INVALID_ARG;
    // Each step of the enumeration halves both sides. A shift of 1 turns 1921x1080 into 960x540,
    // with odd sizes rounded down. The scaling factors carry over because both sides shrink alike.
    const unsigned int shift = static_cast<unsigned int>(resolution) - 1;
    const Type status =
        AllocToDefinitiveProperties(source->width_ >> shift, source->height_ >> shift, source->colorSpace_,
                                    source->bitDepth_, source->numAC_, source->horizontalSF_, source->verticalSF_);
    if (status != ERROR_OKAY)
        return status;
    const unsigned int sample = SampleSize(bitDepth_);
    if (sample == 0 || !IsInterleavedRGB(colorSpace_))
        return ERROR_INVALID_ARG;
    const size_t pixel = PixelBytes();
    const size_t sourcePitch = static_cast<size_t>(source->width_) * pixel;
    const size_t pitch = static_cast<size_t>(width_) * pixel;
    const uint8_t* from = source->buffer_.Buffer();
    uint8_t* to = buffer_.Buffer();
    // Picks one source pixel for each target pixel, without averaging. With a shift of 2, target
    // row 3 comes from source row 12 and target column 5 from source column 20.
    for (size_t row = 0; row < height_ && (row << shift) < source->height_; ++row) {
        const uint8_t* src = from + (row << shift) * sourcePitch;
        uint8_t* dst = to + row * pitch;
        for (size_t col = 0; col < width_ && (col << shift) < source->width_; ++col)
            std::memcpy(dst + col * pixel, src + (col << shift) * pixel, pixel);
    }
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerImage::GetSubImage(int top, int left, int bottom, int right,
                                                         SXMediaPlayerImage* destination) const {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    // The corners are inclusive, so left 10 and right 19 give 10 columns. The smallest area
    // accepted is 2x2, because equal corners are refused.
    if (!destination || bottom <= top || right <= left)
        return ERROR_INVALID_ARG;
    if (!IsInterleavedRGB(colorSpace_))
        return ERROR_INVALID_OP;
    if (top == 0 && left == 0 && static_cast<int64_t>(bottom) == static_cast<int64_t>(height_) - 1 &&
        static_cast<int64_t>(right) == static_cast<int64_t>(width_) - 1)
        return destination->Copy(this);
    // Sizes from signed corners, in 64 bits: a span that does not fit an
    // unsigned int is refused like any other unallocatable size.
    const int64_t outWidth = static_cast<int64_t>(right) - left + 1;
    const int64_t outHeight = static_cast<int64_t>(bottom) - top + 1;
    if (outWidth > UINT32_MAX || outHeight > UINT32_MAX)
        return ERROR_INVALID_ARG;
    Type status = destination->Alloc(static_cast<unsigned int>(outWidth), static_cast<unsigned int>(outHeight),
                                     colorSpace_, bitDepth_, numAC_, horizontalSF_, verticalSF_);
    if (status != ERROR_OKAY)
        return status;
    // The rectangle may reach beyond the source. Filling first means that only the overlap has to
    // be copied, and the rest stays black.
    status = destination->FillWithBlack();
    if (status != ERROR_OKAY)
        return status;
    // Without any overlap the black image is the result. Going on would make endCol - firstCol
    // negative, which becomes a huge byte count once cast to size_t.
    if (top >= static_cast<int64_t>(height_) || bottom < 0 || right < 0 || left >= static_cast<int64_t>(width_))
        return ERROR_OKAY;
    unsigned int sourcePitch = 0, pitch = 0;
    if ((status = GetPitch(&sourcePitch)) != ERROR_OKAY || (status = destination->GetPitch(&pitch)) != ERROR_OKAY)
        return status;
    const size_t pixel = PixelBytes();
    if (pixel == 0)
        return ERROR_INVALID_ARG;
    // Clips the rectangle to the source, with exclusive ends. For a source 100 wide, left -5 and
    // right 14 give 20 target columns: source columns 0 to 14 are copied to target columns 5 to
    // 19.
    const int64_t firstRow = std::max<int64_t>(top, 0);
    const int64_t endRow = std::min<int64_t>(static_cast<int64_t>(bottom) + 1, height_);
    const int64_t firstCol = std::max<int64_t>(left, 0);
    const int64_t endCol = std::min<int64_t>(static_cast<int64_t>(right) + 1, width_);
    const size_t rowBytes = static_cast<size_t>(endCol - firstCol) * pixel;
    for (int64_t row = firstRow; row < endRow; ++row) {
        const uint8_t* src = buffer_.Buffer() + static_cast<size_t>(row) * sourcePitch + firstCol * pixel;
        uint8_t* dst = destination->buffer_.Buffer() + static_cast<size_t>(row - top) * pitch +
                       static_cast<size_t>(firstCol - left) * pixel;
        std::memcpy(dst, src, rowBytes);
    }
    return ERROR_OKAY;
}

// --------------------------------------------------------------- geometry

SXMediaPlayerError::Type SXMediaPlayerImage::YReflect() {
    destroyTexture();
    if (!valid_ || height_ == 0)
        return ERROR_INVALID_OBJECT;
    // A single row is its own mirror image, so the orientation is left alone as well.
    if (height_ == 1)
        return ERROR_OKAY;
    if (!IsInterleavedRGB(colorSpace_))
        return ERROR_INVALID_OP;
    if (!buffer_.Buffer())
        return ERROR_OKAY;
    const size_t rowBytes = static_cast<size_t>(width_) * PixelBytes();
    if (rowBytes == 0)
        return ERROR_INVALID_ARG;
    std::unique_ptr<uint8_t[]> scratch(new (std::nothrow) uint8_t[rowBytes]);
    if (!scratch)
        return ERROR_MEM_ALLOC;
    uint8_t* pixels = buffer_.Buffer();
    // Swaps rows from the outside in through one scratch row. A height of 5 swaps 0 with 4 and 1
    // with 3, and the middle row stays.
    for (size_t r = 0; r < height_ / 2; ++r) {
        uint8_t* a = pixels + r * rowBytes;
        uint8_t* b = pixels + (height_ - 1 - r) * rowBytes;
        std::memcpy(scratch.get(), a, rowBytes);
        std::memcpy(a, b, rowBytes);
        std::memcpy(b, scratch.get(), rowBytes);
    }
    // The mark flips along with the rows, so it keeps telling which end of the picture comes first
    // in memory. An orientation of none stays none.
    if (orientation_ == IMAGEORIENTATION_TOP_DOWN)
        orientation_ = IMAGEORIENTATION_BOTTOM_UP;
    else if (orientation_ == IMAGEORIENTATION_BOTTOM_UP)
        orientation_ = IMAGEORIENTATION_TOP_DOWN;
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerImage::Rotate(CardinalRotation rotation) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (rotation == CARDINALROTATION_NONE)
        return ERROR_OKAY;
    if (!IsInterleavedRGB(colorSpace_))
        return ERROR_INVALID_OP;
    const size_t pixel = PixelBytes();
    if (pixel == 0)
        return ERROR_INVALID_ARG;
    const size_t w = width_, h = height_;
    uint8_t* pixels = buffer_.Buffer();
    if (rotation == CARDINALROTATION_180) {
        uint8_t scratch[8];  // at most four 16-bit samples
        // Turning by 180 degrees reverses the pixel order, which works in place. For 3x2 the pairs
        // are 0 and 5, 1 and 4, 2 and 3. Comparing i + 1 with j, rather than i with j - 1, keeps
        // an empty image from wrapping below zero.
        for (size_t i = 0, j = w * h; pixels && i + 1 < j; ++i, --j) {
            uint8_t* a = pixels + i * pixel;
            uint8_t* b = pixels + (j - 1) * pixel;
            std::memcpy(scratch, a, pixel);
            std::memcpy(a, b, pixel);
            std::memcpy(b, scratch, pixel);
        }
    } else if (rotation == CARDINALROTATION_90 || rotation == CARDINALROTATION_270) {
        // A quarter turn cannot be done by simple swaps, so it is built in a second image whose
        // sides and scaling factors are exchanged.
        SXMediaPlayerImage turned;
        const Type status = turned.Alloc(height_, width_, colorSpace_, bitDepth_, numAC_, verticalSF_, horizontalSF_);
        if (status != ERROR_OKAY)
            return status;
        uint8_t* out = turned.buffer_.Buffer();
        for (size_t y = 0; y < h; ++y) {
            for (size_t x = 0; x < w; ++x) {
                // The new image is h wide and w high.
                const size_t col = rotation == CARDINALROTATION_270 ? h - 1 - y : y;
                const size_t row = rotation == CARDINALROTATION_270 ? x : w - 1 - x;
                std::memcpy(out + (row * h + col) * pixel, pixels + (y * w + x) * pixel, pixel);
            }
        }
        // The turned image has the same number of pixels, so it fits the block already held, and
        // only the description has to be exchanged afterwards.
        if (w && h)
            std::memcpy(pixels, out, w * h * pixel);
        std::swap(width_, height_);
        std::swap(horizontalSF_, verticalSF_);
    } else {
        return ERROR_INVALID_ARG;
    }
    textureInvalid();
    return ERROR_OKAY;
}

// ------------------------------------------------------------------ fills

SXMediaPlayerError::Type SXMediaPlayerImage::FillWithBlack() {
    destroyTexture();
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    uint8_t* p = buffer_.Buffer();
    if (!p)
        return ERROR_OKAY;
    // Clears the whole block, not just the part in use. In layouts with alpha this makes the
    // pixels transparent as well as black.
    std::memset(p, 0, BufferCapacity());
    // Black in YUV has neutral chroma, in every layout.
    const size_t luma = static_cast<size_t>(width_) * height_;
    const size_t size = BufferSize();
    switch (colorSpace_) {
        case COLORSPACE_YUV420_PLANAR:
        case COLORSPACE_YUV422_PLANAR:
            // In the planar layouts everything after the luma plane is chroma, so one call covers
            // both planes.
            if (size > luma)
                std::memset(p + luma, 128, size - luma);
            break;
        case COLORSPACE_YUV422_PACKED_YUYV:
        case COLORSPACE_YUV422_PACKED_UYVY:
            // YUYV has its chroma in the odd bytes and UYVY in the even ones, hence the start at 1
            // or 0 and the step of 2.
            for (size_t i = colorSpace_ == COLORSPACE_YUV422_PACKED_YUYV ? 1 : 0; i < size; i += 2)
                p[i] = 128;
            break;
        default:
            break;
    }
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerImage::FillWithNormalizedRGB(double red, double green, double blue,
                                                                   double alpha) {
    destroyTexture();
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    for (double v : {red, green, blue, alpha}) {
        // The negated range test also refuses NaN.
        if (!(v >= 0.0 && v <= 1.0))
            return ERROR_INVALID_ARG;
    }
    const int cs = static_cast<int>(colorSpace_);
    if (cs == 14 || cs > 16)
        return ERROR_INVALID_OBJECT;
    if (!IsInterleavedRGB(colorSpace_))
        return ERROR_INVALID_OP;
    // Alpha has to be zero too: opaque black still needs its alpha samples written below.
    if (red == 0 && green == 0 && blue == 0 && alpha == 0)
        return FillWithBlack();
    const unsigned int sample = SampleSize(bitDepth_);
    if (sample == 0)
        return ERROR_INVALID_ARG;
    uint8_t* p = buffer_.Buffer();
    if (!p)
        return ERROR_OP_FAILED;
    // The depth serves as a count of bits: 8 gives a top of 255 and 10 gives 1023. Values are cut,
    // not rounded, so 0.5 becomes 127 at 8 bits and 511 at 10.
    const double top = static_cast<double>((1u << static_cast<unsigned>(bitDepth_)) - 1);
    const double values[4] = {std::trunc(red * top), std::trunc(green * top), std::trunc(blue * top),
                              std::trunc(alpha * top)};
    Order order = ChannelOrder(colorSpace_);
    // Layout 2 keeps its alpha sample after the three colours.
    const bool withAlpha = HasFourSamples(colorSpace_) || (colorSpace_ == COLORSPACE_RGB_ALPHA_LAST && numAC_ == 1);
    // ChannelOrder reports no alpha for this layout, so the position is filled in here before
    // WritePixel may use it.
    if (colorSpace_ == COLORSPACE_RGB_ALPHA_LAST)
        order.a = 3;
    if (sample == 1)
        WritePixel<uint8_t>(p, order, values, withAlpha);
    else
        WritePixel<uint16_t>(p, order, values, withAlpha);
    // The finished first pixel is the pattern for the rest, so its samples are computed just once.
    Replicate(p, PixelBytes(), static_cast<size_t>(width_) * height_ * PixelBytes());
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerImage::Nullify() {
    destroyTexture();
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    buffer_.Nullify();
    // A zero width or height is enough for IsAllocated to answer false from here on.
    width_ = height_ = numAC_ = 0;
    bitDepth_ = BITDEPTH_8;
    colorSpace_ = COLORSPACE_NONE;
    horizontalSF_ = verticalSF_ = 1.0;
    orientation_ = IMAGEORIENTATION_NONE;
    return ERROR_OKAY;
}

// ------------------------------------------------------------------- alpha

bool SXMediaPlayerImage::AlphaIsFullBlack() const {
    // Layouts without an alpha sample of their own, and images without pixels, answer false.
    // Otherwise the search stops at the first alpha sample that is not zero.
    if (!HasFourSamples(colorSpace_) || !buffer_.Buffer())
        return false;
    const size_t pixels = static_cast<size_t>(width_) * height_;
    const size_t at = AlphaIndex(colorSpace_);
    if (bitDepth_ == BITDEPTH_8) {
        const uint8_t* p = buffer_.Buffer();
        for (size_t i = 0; i < pixels; ++i) {
            if (p[4 * i + at])
                return false;
        }
    } else {
        const auto* p = reinterpret_cast<const uint16_t*>(buffer_.Buffer());
        for (size_t i = 0; i < pixels; ++i) {
            if (p[4 * i + at])
                return false;
        }
    }
    return true;
}

namespace {

template <typename Sample>
void SpreadAlpha(Sample* p, size_t pixels, size_t alpha, bool keepAlpha, Sample opaque) {
    for (size_t i = 0; i < pixels; ++i, p += 4) {
        // The alpha is read before the loop, which overwrites all four samples, its own included.
        // BGRA 10, 20, 30, 128 becomes 128, 128, 128, 255, or 128 four times when keepAlpha is
        // set.
        const Sample a = p[alpha];
        for (size_t c = 0; c < 4; ++c)
            p[c] = a;
        if (!keepAlpha)
            p[alpha] = opaque;
    }
}

}  // namespace

SXMediaPlayerError::Type SXMediaPlayerImage::AlphaToColor(bool keepAlpha) {
    destroyTexture();
    if (!valid_ || !HasFourSamples(colorSpace_))
        return ERROR_INVALID_OBJECT;
    if (!buffer_.Buffer())
        return ERROR_OP_FAILED;
    const size_t pixels = static_cast<size_t>(width_) * height_;
    const size_t at = AlphaIndex(colorSpace_);
    if (bitDepth_ == BITDEPTH_8) {
        SpreadAlpha<uint8_t>(buffer_.Buffer(), pixels, at, keepAlpha, 255);
    } else if (SampleSize(bitDepth_) == 2) {
        // Full opacity depends on the depth, not on the storage: 10-bit samples use 1023 although
        // they sit in 16 bits.
        const auto opaque = static_cast<uint16_t>((1u << static_cast<unsigned>(bitDepth_)) - 1);
        SpreadAlpha<uint16_t>(reinterpret_cast<uint16_t*>(buffer_.Buffer()), pixels, at, keepAlpha, opaque);
    }
    return ERROR_OKAY;
}

// -------------------------------------------------------------- conversion

SXMediaPlayerError::Type SXMediaPlayerImage::Convert(ColorSpace colorSpace, BitDepth bitDepth) {
    // An invalid image is refused before the comparison, so it cannot pass as already converted.
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (colorSpace == colorSpace_ && bitDepth == bitDepth_)
        return ERROR_OKAY;
    if (bitDepth != BITDEPTH_8 || bitDepth_ != BITDEPTH_8)
        return ERROR_UNIMPLEMENTED;
    if (colorSpace_ == COLORSPACE_BGRA && colorSpace == COLORSPACE_RGB_ALPHA_LAST)
        return ConvertRGB(colorSpace);
    if (colorSpace == COLORSPACE_BGRA) {
        if (colorSpace_ == COLORSPACE_RGB_ALPHA_LAST)
            return ConvertRGB(colorSpace);
        if (colorSpace_ == COLORSPACE_RGBA) {
            // RGBA and BGRA differ only in the places of red and blue, so the pixels are changed
            // where they lie and no copy is needed. The texture would still show the old order and
            // goes first.
            destroyTexture();
            uint8_t* p = buffer_.Buffer();
            const size_t pixels = static_cast<size_t>(width_) * height_;
            for (size_t i = 0; p && i < pixels; ++i)
                std::swap(p[4 * i], p[4 * i + 2]);
            colorSpace_ = COLORSPACE_BGRA;
            numAC_ = 1;
            return ERROR_OKAY;
        }
        if (IsYUV(colorSpace_))
            return ConvertYUV();
    }
    return ERROR_UNIMPLEMENTED;
}

SXMediaPlayerError::Type SXMediaPlayerImage::ConvertRGB(ColorSpace colorSpace) {
    // The source pixels must be saved before Alloc, which can reuse the same block for the result
    // and replaces the description.
    SXMediaPlayerImage copy;
    Type status = copy.Copy(this);
    if (status != ERROR_OKAY)
        return status;
    if (!copy.valid_)
        return ERROR_INVALID_OBJECT;
    // RGB is allocated with four bytes a pixel; three are used.
    status = Alloc(width_, height_, colorSpace, BITDEPTH_8, 1);
    if (status != ERROR_OKAY)
        return status;
    // Set after the allocation, so that PixelBytes and GetPitch count three bytes a pixel. A
    // 100x100 image then has room for 40000 bytes and uses 30000.
    if (colorSpace == COLORSPACE_RGB_ALPHA_LAST)
        numAC_ = 0;
    return ConvertFrom(copy);
}

SXMediaPlayerError::Type SXMediaPlayerImage::ConvertYUV() {
    // The copy keeps the YUV planes readable while this image is allocated again as BGRA. Its
    // description also tells ConvertFrom which layout to read.
    SXMediaPlayerImage copy;
    Type status = copy.Copy(this);
    if (status != ERROR_OKAY)
        return status;
    if (!copy.valid_)
        return ERROR_INVALID_OBJECT;
    status = Alloc(width_, height_, COLORSPACE_BGRA, BITDEPTH_8, 1, horizontalSF_, verticalSF_);
    if (status != ERROR_OKAY)
        return status;
    return ConvertFrom(copy);
}

// By now this image already has the target description and block, while the source is the saved
// copy. The last two arguments cover rows 0 to height_, the whole picture.
SXMediaPlayerError::Type SXMediaPlayerImage::ConvertFrom(const SXMediaPlayerImage& source) {
    const imagerows::Pixels in{source.colorSpace_, source.Buffer(), source.BufferSize(), source.PixelBytes()};
    return imagerows::ConvertRows(in, colorSpace_, buffer_.Buffer(), BufferSize(), width_, height_, 0, height_);
}

// --------------------------------------------------------------- raw dumps

SXMediaPlayerError::Type SXMediaPlayerImage::WriteOutAsRaw(const std::string& path) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!IsInterleavedRGB(colorSpace_))
        return ERROR_INVALID_OP;
    const unsigned int sample = SampleSize(bitDepth_);
    if (sample == 0)
        return ERROR_INVALID_ARG;
    const size_t dot = path.find_last_of('.');
    // The description is written beside the image: frame.raw gets frame_FileProperties.txt.
    const std::string properties = (dot == std::string::npos ? path : path.substr(0, dot)) + "_FileProperties.txt";
    struct Closer {
        void operator()(FILE* f) const { std::fclose(f); }
    };
    // Both files are opened before anything is written, so pixels are not written when the
    // description cannot be. The smart pointers close them on every return.
    std::unique_ptr<FILE, Closer> raw(std::fopen(path.c_str(), "wb"));
    std::unique_ptr<FILE, Closer> text(std::fopen(properties.c_str(), "w"));
    if (!raw || !text)
        return ERROR_FILE_IO;
    unsigned int channels = 0;
    GetNumberOfColorChannelsInColorSpace(colorSpace_, &channels);
    const size_t bytes = static_cast<size_t>(width_) * height_ * (channels + numAC_) * sample;
    // An image of zero bytes skips the pixel write but still gets its description. For others, the
    // capacity test keeps fwrite from reading past the block.
    if (bytes &&
        (!buffer_.Buffer() || bytes > BufferCapacity() || std::fwrite(buffer_.Buffer(), 1, bytes, raw.get()) != bytes))
        return ERROR_FILE_IO;
    const char* space = colorSpace_ == COLORSPACE_RGB_ALPHA_LAST ? "Colorspace:RGB\n"
                        : colorSpace_ == COLORSPACE_BGRA         ? "Colorspace:BGRA\n"
                                                                 : "";
    // Cut to the block (a long path included), zero padding written too.
    char block[kPropertiesBytes] = {};
    std::snprintf(block, sizeof block,
                  "Width:%u\nHeight:%u\nNumCC:%u\nNumAC:%u\nBitDepth:%d\n%sRaw File Name:'%s'\n\n*** To open the raw "
                  "file open it in Photoshop as a 'Photoshop Raw' file using the given width, height, bitdepth and "
                  "implicit number of channels as input to the requisite dialog boxes\n",
                  width_, height_, channels, numAC_, static_cast<int>(bitDepth_), space, path.c_str());
    if (std::fwrite(block, 1, sizeof block, text.get()) != sizeof block)
        return ERROR_FILE_IO;
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerImage::WriteOutAsRawRGB(const std::string& path) {
    // Works on a copy, so the image itself keeps its format and texture. Convert lets 8-bit BGRA
    // and 8-bit RGB through; for other formats its error is returned and no file is opened.
    SXMediaPlayerImage copy;
    Type status = copy.Copy(this);
    if (status == ERROR_OKAY)
        status = copy.Convert(COLORSPACE_RGB_ALPHA_LAST, BITDEPTH_8);
    if (status == ERROR_OKAY)
        status = copy.WriteOutAsRaw(path);
    return status;
}

// ----------------------------------------------------------------- textures

uint32_t SXMediaPlayerImage::getGLTextureName() const {
    // OpenGL reserves the name 0, so it can stand for having no texture.
    return texture_ ? kil_opengl_get_texture_id(texture_) : 0;
}

void SXMediaPlayerImage::setTexture(kil_image* texture) {
    // The image takes charge of the new texture, and the old one has to go first, since its
    // pointer is about to be replaced. Passing null just removes the texture.
    destroyTexture();
    texture_ = texture;
    if (texture)
        textureValid();
}

void SXMediaPlayerImage::textureValid() {
    // The texture now holds the newest content, so the next downloadTexture does real work. After
    // a successful transfer both flags can be true.
    cpuCurrent_ = false;
    textureCurrent_ = true;
}

void SXMediaPlayerImage::textureInvalid() {
    // The opposite state: memory counts as the newest copy, and uploadTexture has to run before
    // the texture can be used.
    cpuCurrent_ = true;
    textureCurrent_ = false;
}

void SXMediaPlayerImage::setupIntrinsic(kil_image_intrinsics* d) const {
    kil_initialize_intrinsics(d);
    d->height = static_cast<int32_t>(height_);
    d->width = static_cast<int32_t>(width_);
    d->datatype = KIL_DATATYPE_8BIT;
    // Stays 0 when GetPitch refuses the format, so the row stride has a defined value in that case
    // too.
    unsigned int pitch = 0;
    GetPitch(&pitch);
    d->rowstride = static_cast<int32_t>(pitch);
    d->halffloat = 0;
    struct Layout {
        uint8_t channels;
        uint32_t order;
        uint32_t planar, colormodel, subsampling;
        int32_t pixelstride;
    };
    struct Entry {
        ColorSpace cs;
        Layout layout;
    };
    static const Entry kLayouts[] = {
        {COLORSPACE_RGB_ALPHA_LAST, {3, KIL_ORDER_RGBA, 0, KIL_COLORMODEL_RGB, 0, 3}},
        {COLORSPACE_RGBA, {4, KIL_ORDER_RGBA, 0, KIL_COLORMODEL_RGB, 0, 4}},
        {COLORSPACE_ARGB, {4, KIL_ORDER_ARGB, 0, KIL_COLORMODEL_RGB, 0, 4}},
        {COLORSPACE_BGR, {3, KIL_ORDER_BGRA, 0, KIL_COLORMODEL_RGB, 0, 3}},
        {COLORSPACE_ABGR, {4, 0x61626772u, 0, KIL_COLORMODEL_RGB, 0, 4}},  // 'abgr'
        {COLORSPACE_YUV420_PLANAR, {3, KIL_ORDER_RGBA, 1, KIL_COLORMODEL_YUV, 2, 3}},
        {COLORSPACE_YUV422_PLANAR, {3, KIL_ORDER_RGBA, 1, KIL_COLORMODEL_YUV, 1, 3}},
        {COLORSPACE_YUV422_PACKED_YUYV, {3, KIL_ORDER_RGBA, 0, KIL_COLORMODEL_YUV, 1, 3}},
        {COLORSPACE_YUV422_PACKED_UYVY, {3, KIL_ORDER_BGRA, 0, KIL_COLORMODEL_YUV, 1, 3}},
    };
    // BGRA is missing from the table because it is the starting value. A space that is not listed
    // is described as BGRA as well.
    Layout l{4, KIL_ORDER_BGRA, 0, KIL_COLORMODEL_RGB, 0, 4};  // BGRA and every other space
    for (const Entry& e : kLayouts) {
        if (e.cs == colorSpace_)
            l = e.layout;
    }
    d->channels = l.channels;
    d->order = l.order;
    d->planar = l.planar;
    d->colormodel = l.colormodel;
    d->subsampling = l.subsampling;
    d->pixelstride = l.pixelstride;
    // Only planar layouts have separate rows for each plane. Both 4:2:0 and 4:2:2 halve the chroma
    // width, and an odd width of 5 gives 2.
    if (l.planar) {
        d->plane_rowlength[0] = width_;
        d->plane_rowlength[1] = width_ / 2;
        d->plane_rowlength[2] = width_ / 2;
    }
}

// Must run inside WithSharedOpenGLContext. Callers already in such a section use it directly,
// others go through destroyTexture.
void SXMediaPlayerImage::ReleaseTextureLocked() {
    if (!texture_)
        return;
    // A platform handle means the texture belongs to someone else: the handle is given back
    // through its own release function, and only the kil description is destroyed.
    if (platformTexture_.handle) {
        if (platformTexture_.release)
            platformTexture_.release(platformTexture_.handle);
        // Clearing the handle keeps destroyAppleTexture from releasing it a second time.
        platformTexture_ = {};
        // A description only: no OpenGL texture of ours to delete.
        kil_image_destroy(texture_);
    } else {
        kil_opengl_image_destroy(texture_);
    }
    texture_ = nullptr;
    textureInvalid();
}

SXMediaPlayerError::Type SXMediaPlayerImage::destroyTexture() {
    // Many editing methods call this first, so an image without a texture leaves at once and needs
    // no OpenGL context. Nothing is downloaded before the texture goes: content that exists only
    // there must be fetched with downloadTexture beforehand.
    if (!texture_)
        return ERROR_OKAY;
    return WithSharedOpenGLContext([this] {
        ReleaseTextureLocked();
        return ERROR_OKAY;
    });
}

SXMediaPlayerError::Type SXMediaPlayerImage::destroyAppleTexture() {
    if (platformTexture_.handle && platformTexture_.release)
        platformTexture_.release(platformTexture_.handle);
    // Emptying the record makes a second call harmless.
    platformTexture_ = {};
    return ERROR_OKAY;
}

bool SXMediaPlayerImage::TexturePathCarries() const {
    // setupIntrinsic describes the data as 8-bit whatever the depth, so deeper samples must be
    // turned away here.
    if (SampleSize(bitDepth_) != 1)
        return false;
    // Interleaved rows must be the pixels the description counts: a
    // three-sample layout (2, 5) allocated with an alpha sample per pixel
    // has rows the texture would read askew.
    kil_image_intrinsics d;
    setupIntrinsic(&d);
    // Planar and subsampled layouts skip the row test. BGR 100 wide with an alpha sample has rows
    // of 400 bytes against 100 * 3 = 300 and is refused; BGRA gives 400 on both sides and passes.
    return d.planar != 0 || d.subsampling != 0 || int64_t(d.rowstride) == int64_t(d.width) * d.pixelstride;
}

void SXMediaPlayerImage::PointAtPixels(kil_image* pixels) {
    // The kil image only points into buffer_, and nothing is copied. The block must therefore stay
    // in place until the transfer has ended.
    uint8_t* luma = buffer_.Buffer();
    const size_t area = static_cast<size_t>(width_) * height_;
    if (colorSpace_ == COLORSPACE_YUV420_PLANAR || colorSpace_ == COLORSPACE_YUV422_PLANAR) {
        // Bytes in one chroma plane. For 1920x1080 in 4:2:0 it is 960 * 540 = 518400, so the
        // planes start at 0, 2073600 and 2592000 and end at the 3110400 bytes that ByteCount
        // gives.
        const size_t chroma =
            static_cast<size_t>(width_ / 2) * (colorSpace_ == COLORSPACE_YUV420_PLANAR ? height_ / 2 : height_);
        pixels->planes[0] = luma;
        pixels->planes[1] = luma + area;
        pixels->planes[2] = luma + area + chroma;
    } else {
        pixels->data = luma;
    }
}

// Shared by allocTexture and allocTexture2D, which differ only in the creating function they pass.
SXMediaPlayerError::Type SXMediaPlayerImage::AllocTextureWith(kil_image* (*create)(const kil_image_intrinsics*)) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!TexturePathCarries())
        return ERROR_UNIMPLEMENTED;
    kil_image_intrinsics description;
    setupIntrinsic(&description);
    return WithSharedOpenGLContext([&] {
        ReleaseTextureLocked();
        if (!SXGlobalOpenGLContext::instance()->openGLContext())
            return ERROR_OP_FAILED;
        texture_ = create(&description);
        // A new texture has no picture in it yet, so memory stays the current copy and
        // uploadTexture will really copy.
        textureInvalid();
        return texture_ ? ERROR_OKAY : ERROR_OP_FAILED;
    });
}

SXMediaPlayerError::Type SXMediaPlayerImage::allocTexture() {
    return AllocTextureWith(kil_opengl_image_create);
}

SXMediaPlayerError::Type SXMediaPlayerImage::allocTexture2D() {
    return AllocTextureWith(kil_opengl_image2D_create);
}

SXMediaPlayerError::Type SXMediaPlayerImage::SetUpWithoutAllocatingTexture(uint32_t textureName,
                                                                           SXMediaPlayerPlatformTexture platform) {
    // An earlier texture goes first, together with its platform handle, since both fields are
    // replaced below.
    destroyTexture();
    kil_image_intrinsics description;
    setupIntrinsic(&description);
    kil_image* image = kil_opengl_image_just_intrinsics_create(&description);
    if (!image) {
        // The image takes over the handle even when the call fails, so it is released here and the
        // caller must not release it again.
        if (platform.handle && platform.release)
            platform.release(platform.handle);
        return ERROR_OP_FAILED;
    }
    kil_opengl_set_texture_id(image, textureName);
    texture_ = image;
    platformTexture_ = platform;
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerImage::uploadTexture() {
    if (!texture_)
        return ERROR_INVALID_OBJECT;
    // Repeated calls cost nothing until an edit marks the texture stale.
    if (textureCurrent_)
        return ERROR_OKAY;
    if (!TexturePathCarries())
        return ERROR_UNIMPLEMENTED;
    kil_image_intrinsics description;
    setupIntrinsic(&description);
    return WithSharedOpenGLContext([&] {
        kil_image* pixels = kil_image_create_empty(&description);
        if (!pixels)
            return ERROR_OP_FAILED;
        PointAtPixels(pixels);
        const int result = kil_opengl_copy_cpu_to_gpu(pixels, texture_);
        kil_image_destroy(pixels);
        // The flag is set only when kil reports 0, so a failed copy is tried again on the next
        // call.
        textureCurrent_ = result == 0;
        return static_cast<Type>(result);
    });
}

SXMediaPlayerError::Type SXMediaPlayerImage::downloadTexture() {
    if (!texture_)
        return ERROR_INVALID_OBJECT;
    // When memory is already current there is nothing to fetch, and pixels the caller has edited
    // are not overwritten.
    if (cpuCurrent_)
        return ERROR_OKAY;
    if (!TexturePathCarries())
        return ERROR_UNIMPLEMENTED;
    // Makes sure there is a block to receive the pixels, as the image may so far have had only a
    // description. Alloc would not do here: it destroys the texture that is about to be read.
    const Type status = AllocCPUPixels(width_, height_, colorSpace_, bitDepth_, numAC_, horizontalSF_, verticalSF_);
    if (status != ERROR_OKAY)
        return status;
    kil_image_intrinsics description;
    setupIntrinsic(&description);
    return WithSharedOpenGLContext([&] {
        kil_image* pixels = kil_image_create_empty(&description);
        if (!pixels)
            return ERROR_OP_FAILED;
        PointAtPixels(pixels);
        const int result = kil_opengl_copy_gpu_to_cpu(texture_, pixels);
        kil_image_destroy(pixels);
        // After a failed copy memory still counts as stale, so a later call will try again.
        cpuCurrent_ = result == 0;
        return static_cast<Type>(result);
    });
}

// ------------------------------------------------------ 8-bit <-> 16-bit rows

SXMediaPlayerError::Type SXMediaPlayerImageColorSpaceConverter::Convert16BitTo8Bit(uint8_t* destination,
                                                                                   const uint16_t* source,
                                                                                   ColorSpace destinationSpace,
                                                                                   ColorSpace sourceSpace,
                                                                                   unsigned int pixels) {
    if (!destination || !source || pixels == 0)
        return ERROR_INVALID_ARG;
    if (destinationSpace != COLORSPACE_BGRA || sourceSpace != COLORSPACE_RGB_ALPHA_LAST)
        return ERROR_UNIMPLEMENTED;
    for (size_t i = 0; i < pixels; ++i) {
        // The shift keeps the high byte and drops the low one. Red 0x1234, green 0x8000 and blue
        // 0xFFFF are written as FF, 80, 12, followed by 255 for an opaque alpha.
        destination[4 * i] = static_cast<uint8_t>(source[3 * i + 2] >> 8);
        destination[4 * i + 1] = static_cast<uint8_t>(source[3 * i + 1] >> 8);
        destination[4 * i + 2] = static_cast<uint8_t>(source[3 * i] >> 8);
        destination[4 * i + 3] = 255;
    }
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerImageColorSpaceConverter::Convert8BitTo16Bit(uint16_t* destination,
                                                                                   const uint8_t* source,
                                                                                   ColorSpace destinationSpace,
                                                                                   ColorSpace sourceSpace,
                                                                                   unsigned int pixels) {
    if (!destination || !source || pixels == 0)
        return ERROR_INVALID_ARG;
    if ((sourceSpace != COLORSPACE_RGB_ALPHA_LAST && sourceSpace != COLORSPACE_BGRA) ||
        destinationSpace != COLORSPACE_RGB_ALPHA_LAST)
        return ERROR_UNIMPLEMENTED;
    const bool bgra = sourceSpace == COLORSPACE_BGRA;
    // The source pixel is four or three bytes long, while the result has three samples either way;
    // the alpha of BGRA is dropped.
    const size_t stride = bgra ? 4 : 3;
    for (size_t i = 0; i < pixels; ++i) {
        const uint8_t* p = source + stride * i;
        // The byte becomes the high half and the low half is zero, so 255 turns into 65280.
        // Convert16BitTo8Bit shifts it back to exactly the same byte.
        destination[3 * i] = static_cast<uint16_t>((bgra ? p[2] : p[0]) << 8);
        destination[3 * i + 1] = static_cast<uint16_t>(p[1] << 8);
        destination[3 * i + 2] = static_cast<uint16_t>((bgra ? p[0] : p[2]) << 8);
    }
    return ERROR_OKAY;
}

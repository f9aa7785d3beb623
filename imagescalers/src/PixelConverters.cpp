/*
 * Converts video frames between YUV and RGB pixel layouts, working row by row or pixel pair by
 * pixel pair. YU64 input is read as 16-bit luma, Cr, luma, Cb for two pixels, and one method reads
 * 8-bit samples instead. The 64-bit RGB rows and the NV12 path use integer arithmetic, while other
 * YUV conversions use floats. Frame methods check their arguments first and return without writing
 * if the check fails. Coefficients come from the converter objects, which stay unchanged during a
 * conversion.
 */
#include "kavro/imagescalers/PixelConverters.h"

#include <algorithm>
#include <cstring>

#include "PixelAccess.h"

using kavro::imagescalers::Clamp;
using kavro::imagescalers::Load16;
using kavro::imagescalers::Store16;
using kavro::imagescalers::Store32;

namespace {

// Images present and sizes of at least 1.
bool FrameValid(const void* src, const void* dst, int width, int height) {
    return src && dst && width >= 1 && height >= 1;
}

// The lanes of the fixed-point YU64 conversion: signed 16-bit values, the
// high half of a 16 × 16 product, saturating adds.
int16_t Sat16(int v) {
    return static_cast<int16_t>(Clamp(v, -32768, 32767));
}
// The product is formed in 32 bits, where even -32768 × -32768 fits. The shift rounds down for
// negative products.
int16_t MulHigh(int16_t a, int16_t b) {
    return static_cast<int16_t>((static_cast<int32_t>(a) * b) >> 16);
}

// One YU64 pixel through the fixed-point path: the 13-bit result before the
// final shift (0..8191 for bias 0x6000, 0..8192 for 0x5FFF).
struct FixedYU64 {
    // Factors ending in 2 are doubled to make up for the halving of the samples in Convert. cbToB
    // stays single and is added twice there, so its double need not fit 16 bits.
    int16_t gain2, crToR2, crToG2, cbToG2, cbToB;
    // The black level on the scale of halved samples: level 16 is 4096 in 16 bits and 2048 here.
    int16_t black128;
    uint16_t bias;

    explicit FixedYU64(const YUVToRGBFloatSet& s, uint16_t b)
        : gain2(static_cast<int16_t>(2 * s.lumaGainFixed)),
          crToR2(static_cast<int16_t>(2 * s.crToRFixed)),
          crToG2(static_cast<int16_t>(2 * s.crToGFixed)),
          cbToG2(static_cast<int16_t>(2 * s.cbToGFixed)),
          cbToB(static_cast<int16_t>(s.cbToBFixed)),
          black128(static_cast<int16_t>(s.blackLevel * 128)),
          bias(b) {}

    void Convert(uint16_t Y, uint16_t Cr, uint16_t Cb, uint16_t out[3]) const {
        // Halving makes the unsigned 16-bit sample fit a signed lane.
        const int16_t y15 = Sat16((Y >> 1) - black128);
        // 16384 is the halved chroma midpoint 32768, so neutral chroma becomes 0.
        const int16_t cr = static_cast<int16_t>((Cr >> 1) - 16384);
        const int16_t cb = static_cast<int16_t>((Cb >> 1) - 16384);
        // The bias makes saturation do the upper clamping: nothing exceeds 32767, and 32767 -
        // 0x6000 = 8191. With 0x5FFF the top is 8192.
        const int16_t t = Sat16(MulHigh(y15, gain2) + bias);
        const int16_t r = Sat16(t + MulHigh(cr, crToR2));
        const int16_t g = Sat16(Sat16(t - MulHigh(cr, crToG2)) - MulHigh(cb, cbToG2));
        const int16_t bTerm = MulHigh(cb, cbToB);
        // The blue term is added in two steps, each saturating, in place of one doubled factor.
        const int16_t b = Sat16(Sat16(t + bTerm) + bTerm);
        const int16_t rgb[3] = {r, g, b};
        for (int k = 0; k < 3; ++k) {
            const int u = static_cast<uint16_t>(rgb[k]);
            // Removes the bias again. Anything at or below it was zero or negative and becomes 0.
            out[k] = static_cast<uint16_t>(u > bias ? u - bias : 0);
        }
    }
};

// Writes width / 4 × 4 pixels of one YU64 row as ARGB64 words.
int FixedRow(const FixedYU64& f, const unsigned char* src, unsigned char* dst, int width, int shift, uint16_t alpha,
             bool swap) {
    // Only whole groups of four are converted. Up to three pixels at the end of the row are not
    // written, and the return value tells the caller how many were.
    const int pixels = width & ~3;
    for (int x = 0; x < pixels; x += 2) {
        const unsigned char* p = src + static_cast<size_t>(x) * 4;
        // Two pixels share one Cr and one Cb, so every 8 source bytes give 16 output bytes.
        const uint16_t y0 = Load16(p, false), cr = Load16(p + 2, false), y1 = Load16(p + 4, false),
                       cb = Load16(p + 6, false);
        for (int k = 0; k < 2; ++k) {
            uint16_t rgb[3];
            f.Convert(k == 0 ? y0 : y1, cr, cb, rgb);
            unsigned char* o = dst + static_cast<size_t>(x + k) * 8;
            Store16(o, alpha, swap);
            // The shift sets the output range: 8191 << 3 = 65528 for the 16-bit form, and 8192 <<
            // 2 = 32768 for the After Effects form.
            for (int c = 0; c < 3; ++c)
                Store16(o + 2 + 2 * c, static_cast<uint16_t>(rgb[c] << shift), swap);
        }
    }
    return pixels;
}

}  // namespace

void CImageConverterYU64ToRGB::ConvertToBGRA64(int Y, int Cr, int Cb, int& R, int& G, int& B) const {
    // The black level is given on the 8-bit scale and multiplied by 256 to match 16-bit samples.
    const float y = static_cast<float>(Y - blackLevel * 256) * lumaGain;
    const float cr = static_cast<float>(Cr - 32768), cb = static_cast<float>(Cb - 32768);
    // The limits are tested before the cast, because converting a float outside the int range is
    // undefined. Fractions are cut off.
    auto out = [](float v) { return v <= 0.0f ? 0 : v >= 65535.0f ? 65535 : static_cast<int>(v); };
    R = out(y + crToR * cr);
    G = out(y - crToG * cr - cbToG * cb);
    B = out(y + cbToB * cb);
}

// Returns the number of pixels written: width rounded down to a multiple of 4, or 0 for null
// pointers or a width below 4.
int CImageConverterYU64ToRGB::ConvertToBGRA64(const unsigned char* src, unsigned char* dst, int width, int swap) const {
    if (!src || !dst || width < 4)
        return 0;
    return FixedRow(FixedYU64(*this, 0x6000), src, dst, width, 3, 0xFFFF, swap != 0);
}

void CImageConverterYU64ToRGB::ConvertToBGRA64(const unsigned char* src, int srcPitch, unsigned char* dst, int dstPitch,
                                               int width, int height, int swap) const {
    // The source pitch need only cover the pixels that FixedRow reads, while the destination must
    // have room for the full width.
    if (!FrameValid(src, dst, width, height) || srcPitch < 4 * (width & ~3) || dstPitch < 8 * width)
        return;
    const FixedYU64 f(*this, 0x6000);
    for (int y = 0; y < height; ++y)
        FixedRow(f, src + static_cast<size_t>(y) * srcPitch, dst + static_cast<size_t>(y) * dstPitch, width, 3, 0xFFFF,
                 swap != 0);
}

void CImageConverterYU64ToRGB::ConvertToAfterEffectsBGRA64(const unsigned char* src, long srcPitch, unsigned char* dst,
                                                           long dstPitch, int width, int height) const {
    if (!FrameValid(src, dst, width, height) || srcPitch < 4L * (width & ~3) || dstPitch < 8L * width)
        return;
    // This bias and the shift of 2 make full scale exactly 32768, the same value as the alpha.
    // Words are stored in machine order.
    const FixedYU64 f(*this, 0x5FFF);
    for (int y = 0; y < height; ++y)
        FixedRow(f, src + y * srcPitch, dst + y * dstPitch, width, 2, 32768, false);
}

void CImageConverterYU64ToRGB::ConvertToVUYA_4444_32f(int Y, int Cb, int Cr, float& y, float& u, float& v) const {
    // Samples are scaled to 0..1, and chroma is then centred on 0.
    float yy = static_cast<float>(Y) / 65535.0f;
    float uu = static_cast<float>(Cb) / 65535.0f - 0.5f;
    float vv = static_cast<float>(Cr) / 65535.0f - 0.5f;
    if (rematrix709To601) {
        // Copies are needed because uu is overwritten before vv is computed from the old value.
        const float u0 = uu, v0 = vv;
        yy = yy + 0.191027f * v0 + 0.099603f * u0;
        uu = 0.990013f * u0 - 0.109279f * v0;
        vv = 0.983392f * v0 - 0.072404f * u0;
    }
    y = (yy - 0.0627451f) * 1.1643835f;
    u = uu * 1.1383928f;
    v = vv * 1.1383928f;
}

void CImageConverterYU64ToYUV::ConvertToFloatYUVA(const unsigned char* src, unsigned char* dst, int width) const {
    if (!src || !dst)
        return;
    // Pixels are handled in pairs, so the last pixel of an odd width is not written.
    for (int x = 0; x + 1 < width; x += 2) {
        const unsigned char* p = src + static_cast<size_t>(x) * 4;
        // Chroma is scaled but not centred: neutral 32768 gives about 0.502.
        const float cr = static_cast<float>(Load16(p + 2, false)) / 65274.902f;
        const float cb = static_cast<float>(Load16(p + 6, false)) / 65274.902f;
        for (int k = 0; k < 2; ++k) {
            const int luma = Load16(p + 4 * k, false);
            // The order is alpha, luma, Cb, Cr. Luma is limited only at the top, so samples below
            // 4096 come out negative.
            const float out[4] = {1.0f, std::min(1.0f, static_cast<float>(luma - 4096) / 65266.59f), cb, cr};
            std::memcpy(dst + static_cast<size_t>(x + k) * 16, out, sizeof out);
        }
    }
}

void CImageConverterYU64ToYUV::ConvertToFloatYUVA(const unsigned char* src, long srcPitch, unsigned char* dst,
                                                  long dstPitch, int width, int height) const {
    if (!FrameValid(src, dst, width, height) || srcPitch < 4L * (width & ~1) || dstPitch < 16L * width)
        return;
    for (int y = 0; y < height; ++y)
        ConvertToFloatYUVA(src + y * srcPitch, dst + y * dstPitch, width);
}

void CImageConverterYU64ToYUV::ConvertToVUYA_4444_8u(const unsigned char* src, int srcPitch, unsigned char* dst,
                                                     int dstPitch, int width, int height) const {
    if (!FrameValid(src, dst, width, height) || srcPitch < 2 * width || dstPitch < 4 * width)
        return;
    // Moves centred chroma back to 0..255 and clamps it: -130 gives 0, and 128 or more gives 255.
    auto chroma = [](int v) { return static_cast<unsigned char>(v < -128 ? 0 : v >= 128 ? 255 : v + 128); };
    for (int i = 0; i < height; ++i) {
        // The image is flipped: the first output row comes from the last source row.
        const unsigned char* row = src + static_cast<size_t>(height - 1 - i) * srcPitch;
        unsigned char* out = dst + static_cast<size_t>(i) * dstPitch;
        for (int x = 0; x + 1 < width; x += 2) {
            const unsigned char* p = row + x * 2;
            // The source here has 8-bit samples, two bytes per pixel, with each chroma pair shared
            // by two pixels.
            const int u = p[1] - 128, v = p[3] - 128;
            const unsigned char U = chroma(Rec709To601::CbSum(u, v) >> 13);
            const unsigned char V = chroma(Rec709To601::CrSum(u, v) >> 13);
            for (int k = 0; k < 2; ++k) {
                // The luma offset of 16 is removed before the weighted sum and restored after the
                // shift by 13. Chroma also enters the sum, so luma may leave the byte range and is
                // clamped below.
                const int luma = (Rec709To601::LumaSum(p[2 * k] - 16, u, v) >> 13) + 16;
                unsigned char* o = out + (x + k) * 4;
                o[0] = V;
                o[1] = U;
                o[2] = static_cast<unsigned char>(Clamp(luma, 0, 255));
                o[3] = 255;
            }
        }
    }
}

// Splits each sample into its high byte and the next two bits, stored in separate planes. Both
// pitches are ignored: rows must follow each other without padding.
void CImageConverterYU64ToYUV::ConvertToAvid_CbYCrY_10bit_2_8(const unsigned char* src, int, unsigned char* dst, int,
                                                              int width, int height) const {
    if (!FrameValid(src, dst, width, height))
        return;
    const size_t pairs = static_cast<size_t>(width / 2) * static_cast<size_t>(height);
    unsigned char* low = dst;
    // The plane of low bits comes first with one byte per pixel pair, half a byte per pixel.
    unsigned char* high = dst + static_cast<size_t>(width) * height / 2;
    for (size_t i = 0; i < pairs; ++i) {
        const unsigned char* p = src + i * 8;
        const unsigned y0 = Load16(p, false), cr = Load16(p + 2, false), y1 = Load16(p + 4, false),
                       cb = Load16(p + 6, false);
        // Bits 7 and 6 of each sample are packed as Cb, first luma, Cr, second luma from the top
        // down. For a first luma of 0x12C0, the shift by 2 and the mask give 0x30.
        low[i] = static_cast<unsigned char>((cb & 0xC0) | ((y0 >> 2) & 0x30) | ((cr >> 4) & 0x0C) | ((y1 >> 6) & 0x03));
        unsigned char* h = high + i * 4;
        h[0] = static_cast<unsigned char>(cb >> 8);
        h[1] = static_cast<unsigned char>(y0 >> 8);
        h[2] = static_cast<unsigned char>(cr >> 8);
        h[3] = static_cast<unsigned char>(y1 >> 8);
    }
}

void CImageConverterCbYCrY_10bit_2_8::ConvertToRGB48(const unsigned char* src, int srcPitch, unsigned char* dst,
                                                     int dstPitch, int width, int height) const {
    // An odd pitch is rounded down to an even one, so rows of 16-bit values begin at even offsets
    // from dst.
    const int outPitch = dstPitch & ~1;
    if (!FrameValid(src, dst, width, height) || srcPitch < 2 * (width & ~1) || outPitch < 6 * width)
        return;
    // Low bits come first and packed, width / 2 bytes per row. srcPitch applies only to the plane
    // of high bytes after them.
    const unsigned char* lowPlane = src;
    const unsigned char* highPlane = src + static_cast<size_t>(width) * height / 2;
    auto out = [](float v) {
        return static_cast<uint16_t>(v <= 0.0f ? 0 : v >= 65535.0f ? 65535 : static_cast<int>(v));
    };
    for (int y = 0; y < height; ++y) {
        const unsigned char* low = lowPlane + static_cast<size_t>(y) * (width / 2);
        const unsigned char* high = highPlane + static_cast<size_t>(y) * srcPitch;
        unsigned char* o = dst + static_cast<size_t>(y) * outPitch;
        for (int x = 0; x + 1 < width; x += 2) {
            const unsigned bits = low[x / 2];
            const unsigned char* h = high + x * 2;
            // Rebuilds a 16-bit sample with its lowest six bits 0: 0x12 and 3 give 4608 + 192 =
            // 4800, which is 0x12C0.
            auto sample = [](unsigned hi, unsigned lo2) { return static_cast<int>(hi * 256 + lo2 * 64); };
            const float cb = static_cast<float>(sample(h[0], (bits >> 6) & 3) - 32768);
            const float cr = static_cast<float>(sample(h[2], (bits >> 2) & 3) - 32768);
            const int luma[2] = {sample(h[1], (bits >> 4) & 3), sample(h[3], bits & 3)};
            for (int k = 0; k < 2; ++k) {
                const float l = static_cast<float>(luma[k] - blackLevel * 256) * lumaGain;
                unsigned char* p = o + (x + k) * 6;
                Store16(p, out(l + crToR * cr), false);
                Store16(p + 2, out(l - crToG * cr - cbToG * cb), false);
                Store16(p + 4, out(l + cbToB * cb), false);
            }
        }
    }
}

// Reverses the four bytes of each pixel and widens them by a shift, so 255 becomes 0xFF00, not
// 0xFFFF.
void CImageConverterRGB32::ConvertToB64A(const unsigned char* src, long srcPitch, unsigned char* dst, long dstPitch,
                                         int width, int height) const {
    if (!FrameValid(src, dst, width, height) || srcPitch < 4L * width || dstPitch < 8L * width)
        return;
    for (int y = 0; y < height; ++y) {
        const unsigned char* p = src + y * srcPitch;
        unsigned char* o = dst + y * dstPitch;
        for (int x = 0; x < width; ++x, p += 4, o += 8)
            for (int k = 0; k < 4; ++k)
                Store16(o + 2 * k, static_cast<uint16_t>(p[3 - k] << 8), false);
    }
}

// Packs bytes 1, 2 and 3 of each pixel into three 10-bit fields starting at bits 31, 21 and 11.
// Each byte fills the upper eight bits of its field, and the two lowest bits of the word stay 0.
// Byte 0 is dropped.
void CImageConverterBGRA::ConvertToDPX0(const void* src, unsigned long srcPitch, void* dst, unsigned long dstPitch,
                                        int width, int height) const {
    if (!FrameValid(src, dst, width, height) || srcPitch < 4ul * width || dstPitch < 4ul * width)
        return;
    for (int y = 0; y < height; ++y) {
        const unsigned char* p = static_cast<const unsigned char*>(src) + y * srcPitch;
        unsigned char* o = static_cast<unsigned char*>(dst) + y * dstPitch;
        for (int x = 0; x < width; ++x, p += 4, o += 4)
            Store32(o, (uint32_t(p[1]) << 24) | (uint32_t(p[2]) << 14) | (uint32_t(p[3]) << 4), swap);
    }
}

void CImageConverterNV12ToRGB::ConvertToDPX0(const unsigned char* luma, const unsigned char* chroma, unsigned char* dst,
                                             int width) const {
    if (!luma || !chroma || !dst)
        return;
    const int gain = coefficients.Packed(0), crToR = coefficients.Packed(1), crToG = coefficients.Packed(2),
              cbToG = coefficients.Packed(3), cbToB = coefficients.cbToB;
    const int black = coefficients.blackLevel, offset = coefficients.chromaOffset;
    // Clamps a fixed-point sum to 16 bits and keeps the top ten: 0x100000 >> 5 = 32768, and >> 6 =
    // 512. Sums above 0x1FFFFF give 1023.
    auto ten = [](int v) { return static_cast<uint32_t>((v < 0 ? 0 : v > 0x1FFFFF ? 0xFFFF : v >> 5) >> 6); };
    for (int x = 0; x < width; ++x) {
        // Clearing the lowest bit of x makes both pixels of a pair use the same Cb and Cr. An odd
        // width still needs the full last chroma pair.
        const int cb = chroma[x & ~1] - offset, cr = chroma[(x & ~1) + 1] - offset;
        const int l = (luma[x] - black) * gain;
        Store32(dst + static_cast<size_t>(x) * 4,
                PackDPX0(ten(l + crToR * cr), ten(l - crToG * cr - cbToG * cb), ten(l + cbToB * cb)), swap);
    }
}

void CImageConverterNV12ToRGB::ConvertToDPX0(const void* src, unsigned long srcPitch, void* dst, unsigned long dstPitch,
                                             int width, int height) const {
    // The chroma row is rounded up to whole pairs: a width of 5 needs 6 bytes, more than the luma
    // row.
    const unsigned long chromaRow = 2ul * ((static_cast<unsigned long>(width) + 1) / 2);
    if (!FrameValid(src, dst, width, height) || srcPitch < chromaRow || dstPitch < 4ul * width)
        return;
    const auto* luma = static_cast<const unsigned char*>(src);
    // The chroma plane follows `height` luma rows directly and uses the same pitch.
    const unsigned char* chroma = luma + srcPitch * static_cast<unsigned long>(height);
    // Each chroma row serves two luma rows, hence y / 2. With an odd height the last chroma row
    // serves one.
    for (int y = 0; y < height; ++y)
        ConvertToDPX0(luma + srcPitch * y, chroma + srcPitch * (y / 2), static_cast<unsigned char*>(dst) + dstPitch * y,
                      width);
}

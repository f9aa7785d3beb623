// The compositor's row kernels. The SSE2 parts work in fixed point: the
// opacity (and each pixel's alpha) becomes an 8- or 16-bit factor once per
// call (per pixel), and the products are taken in 16-bit lanes and shifted
// back. The constant-opacity scalar tails repeat the vector arithmetic; the
// per-pixel-alpha ones blend the row's tail in double precision. This file
// is built without floating-point contraction so that the scalar results do
// not depend on the compiler's choice of fused multiply-adds.
#include "kavro/render/SXMediaPlayerCompositorUtilities.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

using Error = SXMediaPlayerError::Type;

// The overlapping span of a source row placed at an offset on a target row.
struct Span {
    int64_t sourceStart = 0;
    int64_t targetStart = 0;
    int64_t count = 0;
};

// The checks and the placement both kernels share. Returns false when the
// kernel is done, with its status in `status`; true with the span to blend.
bool Prepare(const void* source, const void* target, unsigned sourceWidth, unsigned targetWidth, double opacity,
             int xOffset, unsigned colourOffset0, unsigned colourOffset1, unsigned colourOffset2, unsigned alphaOffset,
             Span* span, Error* status) {
    // Written as a range test so that a NaN opacity is refused as well.
    if (!(opacity >= 0.0 && opacity <= 1.0) || source == nullptr || target == nullptr || sourceWidth == 0 ||
        targetWidth == 0 || (colourOffset0 | colourOffset1 | colourOffset2 | alphaOffset) > 3) {
        *status = SXMediaPlayerError::ERROR_INVALID_ARG;
        return false;
    }
    *status = SXMediaPlayerError::ERROR_OKAY;
    if (opacity < 1e-9)
        return false;
    // 64-bit, so that the most negative offset negates without overflow.
    const int64_t x = xOffset;
    span->sourceStart = x < 0 ? -x : 0;
    span->targetStart = x >= 0 ? x : 0;
    span->count = std::min<int64_t>(int64_t{sourceWidth} - span->sourceStart, int64_t{targetWidth} - span->targetStart);
    return span->count > 0;
}

bool IsCopy(double opacity, bool useAlpha) {
    return !useAlpha && opacity > 0.999999999 && opacity < 1.000000001;
}

// The scalar blend of one sample: trunc(s × v + t × (1 − v) + 0.5). With a
// weight in [0, 1] the result is always in range; a 16-bit alpha sample
// above its depth's maximum gives a weight above 1, and the result is then
// held to the sample range instead of wrapping.
template <typename Sample>
Sample ScalarBlend(Sample s, Sample t, double v, double maximum) {
    const double r = s * v + t * (1.0 - v) + 0.5;
    return static_cast<Sample>(std::min(std::max(r, 0.0), maximum));
}

__m128i Load(const void* p) {
    return _mm_loadu_si128(static_cast<const __m128i*>(p));
}

void Store(void* p, __m128i v) {
    _mm_storeu_si128(static_cast<__m128i*>(p), v);
}

// The eight low or high bytes of x as 16-bit lanes holding x × 256: then
// ⌊x × f / 256⌋ is the high half of the product with f, one multiply.
__m128i LowBytesHigh(__m128i x) {
    return _mm_unpacklo_epi8(_mm_setzero_si128(), x);
}

__m128i HighBytesHigh(__m128i x) {
    return _mm_unpackhi_epi8(_mm_setzero_si128(), x);
}

// A constant opacity: s × O + t × (D − O) over D = 256, rounded, with
// O = round(D × opacity), so that the two weights add up to one and two
// opaque layers stay opaque. The vector part and the scalar tail do the same
// integer arithmetic.
void BlendConstant8(const uint8_t* source, uint8_t* target, int64_t count, double opacity) {
    const int O = static_cast<int>(std::lround(256.0 * opacity));
    const int P = 256 - O;
    const __m128i o = _mm_set1_epi16(static_cast<short>(O));
    const __m128i p = _mm_set1_epi16(static_cast<short>(P));
    const __m128i half = _mm_set1_epi16(128);
    const __m128i zero = _mm_setzero_si128();
    // Each sum is at most 255 × 256 + 128, within an unsigned 16-bit lane.
    auto blend = [&](__m128i s, __m128i t) {
        const __m128i sum = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(t, p), _mm_mullo_epi16(s, o)), half);
        return _mm_srli_epi16(sum, 8);
    };
    const int64_t vectorCount = count / 4 * 4;
    for (int64_t i = 0; i < vectorCount; i += 4) {
        const __m128i s = Load(source + 4 * i);
        const __m128i t = Load(target + 4 * i);
        Store(target + 4 * i, _mm_packus_epi16(blend(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(t, zero)),
                                               blend(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(t, zero))));
    }
    for (int64_t i = vectorCount * 4; i < count * 4; ++i)
        target[i] = static_cast<uint8_t>((target[i] * P + source[i] * O + 128) >> 8);
}

// Two pixels (eight 16-bit lanes of s × 256 and t × 256) blended by their
// own alpha: A = ⌊a × O / 256⌋ in all four lanes of a pixel, then
// ⌊t × (255 − A) / 256⌋ + ⌊s × A / 256⌋ (at most 254). A transparent pixel
// takes the weights 256 and 0, which give t back unchanged.
template <unsigned AlphaOffset>
__m128i BlendPairByAlpha(__m128i s, __m128i t, __m128i o) {
    constexpr int kBroadcast = AlphaOffset * 0x55;
    const __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, kBroadcast), kBroadcast);
    const __m128i factor = _mm_mulhi_epu16(alpha, o);
    const __m128i transparent = _mm_cmpeq_epi16(alpha, _mm_setzero_si128());
    const __m128i rest = _mm_sub_epi16(_mm_sub_epi16(_mm_set1_epi16(255), factor), transparent);
    return _mm_add_epi16(_mm_mulhi_epu16(t, rest), _mm_mulhi_epu16(s, factor));
}

template <unsigned AlphaOffset>
void BlendAlpha8(const uint8_t* source, uint8_t* target, int64_t count, double opacity, const unsigned colour[3]) {
    const int O = static_cast<int>(255.0 * opacity);
    const __m128i o = _mm_set1_epi16(static_cast<short>(O));
    const __m128i alphaMask = _mm_set1_epi32(static_cast<int>(0xFFu << (8 * AlphaOffset)));
    const int64_t vectorCount = count / 4 * 4;
    for (int64_t i = 0; i < vectorCount; i += 4) {
        const __m128i s = Load(source + 4 * i);
        const __m128i t = Load(target + 4 * i);
        const __m128i blended = _mm_packus_epi16(BlendPairByAlpha<AlphaOffset>(LowBytesHigh(s), LowBytesHigh(t), o),
                                                 BlendPairByAlpha<AlphaOffset>(HighBytesHigh(s), HighBytesHigh(t), o));
        // The alpha byte becomes the larger alpha, which for a transparent
        // source pixel is the target's own.
        Store(target + 4 * i,
              _mm_or_si128(_mm_andnot_si128(alphaMask, blended), _mm_and_si128(alphaMask, _mm_max_epu8(s, t))));
    }
    for (int64_t i = vectorCount; i < count; ++i) {
        const uint8_t* s = source + 4 * i;
        uint8_t* t = target + 4 * i;
        const double v = (s[AlphaOffset] / 255.0) * opacity;
        for (int c = 0; c < 3; ++c)
            t[colour[c]] = ScalarBlend<uint8_t>(s[colour[c]], t[colour[c]], v, 255.0);
        t[AlphaOffset] = std::max(s[AlphaOffset], t[AlphaOffset]);
    }
}

// Premultiplied "over": every sample, alpha included, becomes
// s × O + t × (1 − A) with A = a × O, each product divided by 255 with
// rounding. The vector part and the scalar tail do the same integer
// arithmetic, so a pixel's result does not depend on where it falls in the
// row. A transparent source pixel leaves the target as it was; colours
// above their alpha (not valid premultiplied data) are held at 255.
int Divide255(int x) {
    return (x + 128 + ((x + 128) >> 8)) >> 8;
}

__m128i Divide255(__m128i x) {
    const __m128i y = _mm_add_epi16(x, _mm_set1_epi16(128));
    return _mm_srli_epi16(_mm_add_epi16(y, _mm_srli_epi16(y, 8)), 8);
}

// Two pixels as eight 16-bit lanes of plain sample values.
template <unsigned AlphaOffset>
__m128i BlendPairPremultiplied(__m128i s, __m128i t, __m128i o) {
    constexpr int kBroadcast = AlphaOffset * 0x55;
    const __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, kBroadcast), kBroadcast);
    const __m128i rest = _mm_sub_epi16(_mm_set1_epi16(255), Divide255(_mm_mullo_epi16(alpha, o)));
    return _mm_add_epi16(Divide255(_mm_mullo_epi16(s, o)), Divide255(_mm_mullo_epi16(t, rest)));
}

template <unsigned AlphaOffset>
void BlendPremultiplied8(const uint8_t* source, uint8_t* target, int64_t count, int O) {
    const __m128i o = _mm_set1_epi16(static_cast<short>(O));
    const __m128i zero = _mm_setzero_si128();
    const int64_t vectorCount = count / 4 * 4;
    for (int64_t i = 0; i < vectorCount; i += 4) {
        const __m128i s = Load(source + 4 * i);
        const __m128i t = Load(target + 4 * i);
        const __m128i low =
            BlendPairPremultiplied<AlphaOffset>(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(t, zero), o);
        const __m128i high =
            BlendPairPremultiplied<AlphaOffset>(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(t, zero), o);
        Store(target + 4 * i, _mm_packus_epi16(low, high));
    }
    for (int64_t i = vectorCount; i < count; ++i) {
        const uint8_t* s = source + 4 * i;
        uint8_t* t = target + 4 * i;
        const int rest = 255 - Divide255(s[AlphaOffset] * O);
        for (int c = 0; c < 4; ++c)
            t[c] = static_cast<uint8_t>(std::min(255, Divide255(s[c] * O) + Divide255(t[c] * rest)));
    }
}

// The largest sample of a bit depth, or 0 for a depth the kernel refuses.
unsigned DepthMaximum(SXMediaPlayerEnums::BitDepth bitDepth) {
    switch (bitDepth) {
        case SXMediaPlayerEnums::BITDEPTH_10:
            return 65535u >> 6;
        case SXMediaPlayerEnums::BITDEPTH_12:
            return 65535u >> 4;
        case SXMediaPlayerEnums::BITDEPTH_13:
            return 65535u >> 3;
        case SXMediaPlayerEnums::BITDEPTH_16:
            return 65535u;
        default:
            return 0;
    }
}

// The same over D = 65536, the products taken in 32-bit lanes. A weight of
// 0 or D leaves the target or copies the source (neither fits a lane).
void BlendConstant16(const uint16_t* source, uint16_t* target, int64_t count, double opacity) {
    const long O = std::lround(65536.0 * opacity);
    if (O <= 0)
        return;
    if (O >= 65536) {
        std::memcpy(target, source, static_cast<size_t>(count) * 4 * sizeof(uint16_t));
        return;
    }
    const uint32_t P = 65536 - static_cast<uint32_t>(O);
    const __m128i o = _mm_set1_epi16(static_cast<short>(O));
    const __m128i p = _mm_set1_epi16(static_cast<short>(P));
    const __m128i half = _mm_set1_epi32(32768);
    // x × w as two vectors of four 32-bit products.
    auto products = [](__m128i x, __m128i w, __m128i* low, __m128i* high) {
        const __m128i lo = _mm_mullo_epi16(x, w), hi = _mm_mulhi_epu16(x, w);
        *low = _mm_unpacklo_epi16(lo, hi);
        *high = _mm_unpackhi_epi16(lo, hi);
    };
    // Four sums (at most 65535 × 65536 + 32768) shifted back, moved into
    // the signed range for the saturating pack and back after it.
    auto narrow = [&](__m128i a, __m128i b) {
        const __m128i bias = _mm_set1_epi32(32768);
        const __m128i ra = _mm_sub_epi32(_mm_srli_epi32(_mm_add_epi32(a, half), 16), bias);
        const __m128i rb = _mm_sub_epi32(_mm_srli_epi32(_mm_add_epi32(b, half), 16), bias);
        return _mm_xor_si128(_mm_packs_epi32(ra, rb), _mm_set1_epi16(static_cast<short>(0x8000)));
    };
    const int64_t vectorCount = count / 2 * 2;
    for (int64_t i = 0; i < vectorCount; i += 2) {
        __m128i sl, sh, tl, th;
        products(Load(source + 4 * i), o, &sl, &sh);
        products(Load(target + 4 * i), p, &tl, &th);
        Store(target + 4 * i, narrow(_mm_add_epi32(sl, tl), _mm_add_epi32(sh, th)));
    }
    for (int64_t i = vectorCount * 4; i < count * 4; ++i)
        target[i] = static_cast<uint16_t>((uint64_t{target[i]} * P + uint64_t{source[i]} * O + 32768) >> 16);
}

void BlendAlpha16(const uint16_t* source, uint16_t* target, int64_t count, double opacity, const unsigned colour[3],
                  unsigned alphaOffset, unsigned maximum) {
    const uint32_t O = static_cast<uint32_t>(65535.0 * opacity);
    // Lanes of the alpha sample in a pair of pixels, and the sign flip that
    // turns SSE2's signed 16-bit maximum into an unsigned one.
    short alphaLanes[8] = {};
    alphaLanes[alphaOffset] = alphaLanes[4 + alphaOffset] = -1;
    const __m128i alphaMask = _mm_loadu_si128(reinterpret_cast<const __m128i*>(alphaLanes));
    const __m128i flip = _mm_set1_epi16(static_cast<short>(0x8000));
    const __m128i max16 = _mm_set1_epi16(-1);
    const int64_t vectorCount = count / 2 * 2;
    for (int64_t i = 0; i < vectorCount; i += 2) {
        const uint16_t a0 = source[4 * i + alphaOffset], a1 = source[4 * i + 4 + alphaOffset];
        // The alpha widened to 16 bits; a sample above the depth's maximum
        // is held at full scale.
        const uint32_t n0 = std::min<uint32_t>(65535u, a0 * 65535u / maximum);
        const uint32_t n1 = std::min<uint32_t>(65535u, a1 * 65535u / maximum);
        const short A0 = static_cast<short>((n0 * O) >> 16), A1 = static_cast<short>((n1 * O) >> 16);
        const __m128i factor = _mm_set_epi16(A1, A1, A1, A1, A0, A0, A0, A0);
        const __m128i s = Load(source + 4 * i);
        const __m128i t = Load(target + 4 * i);
        const __m128i blended =
            _mm_adds_epu16(_mm_mulhi_epu16(t, _mm_sub_epi16(max16, factor)), _mm_mulhi_epu16(s, factor));
        const __m128i larger = _mm_xor_si128(_mm_max_epi16(_mm_xor_si128(s, flip), _mm_xor_si128(t, flip)), flip);
        const __m128i withAlpha = _mm_or_si128(_mm_andnot_si128(alphaMask, blended), _mm_and_si128(alphaMask, larger));
        const short z0 = a0 == 0 ? -1 : 0, z1 = a1 == 0 ? -1 : 0;
        const __m128i transparent = _mm_set_epi16(z1, z1, z1, z1, z0, z0, z0, z0);
        Store(target + 4 * i, _mm_or_si128(_mm_and_si128(transparent, t), _mm_andnot_si128(transparent, withAlpha)));
    }
    for (int64_t i = vectorCount; i < count; ++i) {
        const uint16_t* s = source + 4 * i;
        uint16_t* t = target + 4 * i;
        const double v = (s[alphaOffset] / static_cast<double>(maximum)) * opacity;
        for (int c = 0; c < 3; ++c)
            t[colour[c]] = ScalarBlend<uint16_t>(s[colour[c]], t[colour[c]], v, 65535.0);
        t[alphaOffset] = std::max(s[alphaOffset], t[alphaOffset]);
    }
}

// Both kernels: checks and placement, then the copy, or `blend(source,
// target, count, colour offsets)` on the overlapping span.
template <typename Sample, typename Blend>
Error Composite(const Sample* source, Sample* target, unsigned sourceWidth, unsigned targetWidth, double opacity,
                int xOffset, unsigned colourOffset0, unsigned colourOffset1, unsigned colourOffset2,
                unsigned alphaOffset, bool useAlpha, Blend blend) {
    Span span;
    Error status;
    if (!Prepare(source, target, sourceWidth, targetWidth, opacity, xOffset, colourOffset0, colourOffset1,
                 colourOffset2, alphaOffset, &span, &status))
        return status;
    const Sample* s = source + 4 * span.sourceStart;
    Sample* t = target + 4 * span.targetStart;
    const unsigned colour[3] = {colourOffset0, colourOffset1, colourOffset2};
    if (IsCopy(opacity, useAlpha))
        std::memcpy(t, s, static_cast<size_t>(span.count) * 4 * sizeof(Sample));
    else
        blend(s, t, span.count, colour);
    return SXMediaPlayerError::ERROR_OKAY;
}

}  // namespace

SXMediaPlayerError::Type SXMediaPlayerCompositorUtilities::CompositeRGBA_SSE_8(
    const uint8_t* source, uint8_t* target, unsigned sourceWidth, unsigned targetWidth, double opacity, int xOffset,
    unsigned colourOffset0, unsigned colourOffset1, unsigned colourOffset2, unsigned alphaOffset, bool useAlpha) {
    return Composite(source, target, sourceWidth, targetWidth, opacity, xOffset, colourOffset0, colourOffset1,
                     colourOffset2, alphaOffset, useAlpha,
                     [&](const uint8_t* s, uint8_t* t, int64_t count, const unsigned* colour) {
                         if (!useAlpha)
                             return BlendConstant8(s, t, count, opacity);
                         // One loop per alpha position, so that its shuffles
                         // and masks are constants.
                         switch (alphaOffset) {
                             case 0:
                                 return BlendAlpha8<0>(s, t, count, opacity, colour);
                             case 1:
                                 return BlendAlpha8<1>(s, t, count, opacity, colour);
                             case 2:
                                 return BlendAlpha8<2>(s, t, count, opacity, colour);
                             default:
                                 return BlendAlpha8<3>(s, t, count, opacity, colour);
                         }
                     });
}

SXMediaPlayerError::Type SXMediaPlayerCompositorUtilities::CompositePremultipliedRGBA_SSE_8(
    const uint8_t* source, uint8_t* target, unsigned sourceWidth, unsigned targetWidth, double opacity, int xOffset,
    unsigned colourOffset0, unsigned colourOffset1, unsigned colourOffset2, unsigned alphaOffset) {
    const int O = static_cast<int>(std::lround(255.0 * opacity));
    return Composite(source, target, sourceWidth, targetWidth, opacity, xOffset, colourOffset0, colourOffset1,
                     colourOffset2, alphaOffset, true,
                     [&](const uint8_t* s, uint8_t* t, int64_t count, const unsigned*) {
                         switch (alphaOffset) {
                             case 0:
                                 return BlendPremultiplied8<0>(s, t, count, O);
                             case 1:
                                 return BlendPremultiplied8<1>(s, t, count, O);
                             case 2:
                                 return BlendPremultiplied8<2>(s, t, count, O);
                             default:
                                 return BlendPremultiplied8<3>(s, t, count, O);
                         }
                     });
}

SXMediaPlayerError::Type SXMediaPlayerCompositorUtilities::CompositeRGBA_SSE_10to16(
    const uint16_t* source, uint16_t* target, unsigned sourceWidth, unsigned targetWidth, double opacity, int xOffset,
    unsigned colourOffset0, unsigned colourOffset1, unsigned colourOffset2, unsigned alphaOffset,
    SXMediaPlayerEnums::BitDepth bitDepth, bool useAlpha) {
    const unsigned maximum = DepthMaximum(bitDepth);
    if (maximum == 0)
        return SXMediaPlayerError::ERROR_INVALID_ARG;
    return Composite(source, target, sourceWidth, targetWidth, opacity, xOffset, colourOffset0, colourOffset1,
                     colourOffset2, alphaOffset, useAlpha,
                     [&](const uint16_t* s, uint16_t* t, int64_t count, const unsigned* colour) {
                         if (!useAlpha)
                             return BlendConstant16(s, t, count, opacity);
                         return BlendAlpha16(s, t, count, opacity, colour, alphaOffset, maximum);
                     });
}

SXMediaPlayerError::Type SXMediaPlayerCompositorUtilities::CompositeRGBA_SSE_8(const uint8_t*, const uint8_t*, uint8_t*,
                                                                               unsigned, unsigned, unsigned, double,
                                                                               double, int, int, unsigned, unsigned,
                                                                               unsigned, unsigned, bool) {
    return SXMediaPlayerError::ERROR_UNIMPLEMENTED;
}

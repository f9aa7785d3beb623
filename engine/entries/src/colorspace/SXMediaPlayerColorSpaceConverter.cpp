#include "kavro/entries/SXMediaPlayerColorSpaceConverter.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using namespace SXMediaPlayerError;

namespace {

// BT.709 video range in 1/1024 units.
constexpr int kLumaGain = 1192;
constexpr int kLumaBlack = 16;
constexpr int kRedFromV = 1836;
constexpr int kGreenFromV = 547;
constexpr int kGreenFromU = 218;
constexpr int kBlueFromU = 2163;
constexpr int kChromaZero = 128;

struct Positions {
    unsigned int red, green, blue, alpha;

    bool Valid() const { return red <= 3 && green <= 3 && blue <= 3 && alpha <= 3; }
    // True when the four name four different bytes (the vector path's case).
    bool Distinct() const { return (1u << red | 1u << green | 1u << blue | 1u << alpha) == 0xF; }
};

// The formula of the header, one pixel at a time. `>>` of a negative value is
// an arithmetic shift with every compiler this tree builds with.
inline int Luma(int y) {
    return (kLumaGain * (y - kLumaBlack)) >> 10;
}

struct ChromaTerms {
    int red, green, blue;  // green is subtracted
};

inline ChromaTerms Chroma(int u, int v) {
    const int du = u - kChromaZero;
    const int dv = v - kChromaZero;
    return {(kRedFromV * dv) >> 10, ((kGreenFromV * dv) >> 10) + ((kGreenFromU * du) >> 10), (kBlueFromU * du) >> 10};
}

inline uint8_t Clamp(int v) {
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

inline void StorePixel(uint8_t* pixel, int luma, const ChromaTerms& c, const Positions& p) {
    pixel[p.red] = Clamp(luma + c.red);
    pixel[p.green] = Clamp(luma - c.green);
    pixel[p.blue] = Clamp(luma + c.blue);
    pixel[p.alpha] = 255;
}

// Planar pixels [begin, width) of one or two rows (out1 and y1 null for one);
// begin is even.
void PlanarTail(uint8_t* out0, uint8_t* out1, const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v,
                unsigned int begin, unsigned int width, const Positions& p) {
    for (unsigned int i = begin; i < width; ++i) {
        const ChromaTerms c = Chroma(u[i >> 1], v[i >> 1]);
        StorePixel(out0 + 4 * static_cast<size_t>(i), Luma(y0[i]), c, p);
        if (out1)
            StorePixel(out1 + 4 * static_cast<size_t>(i), Luma(y1[i]), c, p);
    }
}

struct PackedOffsets {
    unsigned int y0, u, y1, v;
};

// Packed pixels [begin, width); begin is even. The last pixel of an odd row
// reads the first luma sample and the chroma of its group only.
void PackedTail(uint8_t* out, const uint8_t* in, unsigned int begin, unsigned int width, const Positions& p,
                const PackedOffsets& o) {
    for (unsigned int i = begin; i < width; ++i) {
        const uint8_t* group = in + 4 * static_cast<size_t>(i >> 1);
        const ChromaTerms c = Chroma(group[o.u], group[o.v]);
        StorePixel(out + 4 * static_cast<size_t>(i), Luma((i & 1) ? group[o.y1] : group[o.y0]), c, p);
    }
}

#if defined(__SSE2__)

// (x * c) >> 10 in 16-bit lanes, exactly: mulhi gives (a * b) >> 16 of the
// 32-bit product, and x << 6 fits 16 bits for |x| < 512.
inline __m128i MulShift10(__m128i x, int16_t c) {
    return _mm_mulhi_epi16(_mm_slli_epi16(x, 6), _mm_set1_epi16(c));
}

// Luma terms of eight 16-bit samples.
inline __m128i LumaTerms(__m128i y) {
    return MulShift10(_mm_sub_epi16(y, _mm_set1_epi16(kLumaBlack)), kLumaGain);
}

// Chroma terms of eight 16-bit lanes.
struct ChromaVec {
    __m128i red, green, blue;
};

inline ChromaVec ChromaTermsOf(__m128i u, __m128i v) {
    const __m128i zero = _mm_set1_epi16(kChromaZero);
    const __m128i du = _mm_sub_epi16(u, zero);
    const __m128i dv = _mm_sub_epi16(v, zero);
    return {MulShift10(dv, kRedFromV), _mm_add_epi16(MulShift10(dv, kGreenFromV), MulShift10(du, kGreenFromU)),
            MulShift10(du, kBlueFromU)};
}

// Each lane twice: lanes 0..3 of `c` for pixels 0..7 (lo), 4..7 for 8..15.
inline ChromaVec WidenLow(const ChromaVec& c) {
    return {_mm_unpacklo_epi16(c.red, c.red), _mm_unpacklo_epi16(c.green, c.green), _mm_unpacklo_epi16(c.blue, c.blue)};
}
inline ChromaVec WidenHigh(const ChromaVec& c) {
    return {_mm_unpackhi_epi16(c.red, c.red), _mm_unpackhi_epi16(c.green, c.green), _mm_unpackhi_epi16(c.blue, c.blue)};
}

// Sixteen pixels: luma terms and chroma terms for pixels 0..7 and 8..15,
// packed with saturation (the clamp) and interleaved to four bytes a pixel.
inline void Store16(uint8_t* out, __m128i yLo, __m128i yHi, const ChromaVec& cLo, const ChromaVec& cHi,
                    const Positions& p) {
    __m128i channel[4];
    channel[p.red] = _mm_packus_epi16(_mm_add_epi16(yLo, cLo.red), _mm_add_epi16(yHi, cHi.red));
    channel[p.green] = _mm_packus_epi16(_mm_sub_epi16(yLo, cLo.green), _mm_sub_epi16(yHi, cHi.green));
    channel[p.blue] = _mm_packus_epi16(_mm_add_epi16(yLo, cLo.blue), _mm_add_epi16(yHi, cHi.blue));
    channel[p.alpha] = _mm_set1_epi8(static_cast<char>(0xFF));
    const __m128i lo01 = _mm_unpacklo_epi8(channel[0], channel[1]);
    const __m128i hi01 = _mm_unpackhi_epi8(channel[0], channel[1]);
    const __m128i lo23 = _mm_unpacklo_epi8(channel[2], channel[3]);
    const __m128i hi23 = _mm_unpackhi_epi8(channel[2], channel[3]);
    __m128i* dst = reinterpret_cast<__m128i*>(out);
    _mm_storeu_si128(dst + 0, _mm_unpacklo_epi16(lo01, lo23));
    _mm_storeu_si128(dst + 1, _mm_unpackhi_epi16(lo01, lo23));
    _mm_storeu_si128(dst + 2, _mm_unpacklo_epi16(hi01, hi23));
    _mm_storeu_si128(dst + 3, _mm_unpackhi_epi16(hi01, hi23));
}

// Pixels [0, result) of one or two planar rows, sixteen at a time; result is
// a multiple of 16.
unsigned int PlanarVector(uint8_t* out0, uint8_t* out1, const uint8_t* y0, const uint8_t* y1, const uint8_t* u,
                          const uint8_t* v, unsigned int width, const Positions& p) {
    const __m128i zero = _mm_setzero_si128();
    const unsigned int end = width & ~15u;
    for (unsigned int i = 0; i < end; i += 16) {
        const __m128i u8 = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(u + i / 2)), zero);
        const __m128i v8 = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(v + i / 2)), zero);
        const ChromaVec c = ChromaTermsOf(u8, v8);
        const ChromaVec cLo = WidenLow(c);
        const ChromaVec cHi = WidenHigh(c);
        const __m128i luma0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y0 + i));
        Store16(out0 + 4 * static_cast<size_t>(i), LumaTerms(_mm_unpacklo_epi8(luma0, zero)),
                LumaTerms(_mm_unpackhi_epi8(luma0, zero)), cLo, cHi, p);
        if (out1) {
            const __m128i luma1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y1 + i));
            Store16(out1 + 4 * static_cast<size_t>(i), LumaTerms(_mm_unpacklo_epi8(luma1, zero)),
                    LumaTerms(_mm_unpackhi_epi8(luma1, zero)), cLo, cHi, p);
        }
    }
    return end;
}

// Eight packed pixels (four groups) as 16-bit luma, U and V per pixel. With
// the luma samples at the odd bytes of a group (kLumaOdd) the chroma sits at
// the even ones; kUFirst when U comes before V.
template <bool kLumaOdd, bool kUFirst>
inline void UnpackEight(const uint8_t* in, __m128i* luma, __m128i* u, __m128i* v) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    const __m128i lowByte = _mm_set1_epi16(0x00FF);
    *luma = kLumaOdd ? _mm_srli_epi16(bytes, 8) : _mm_and_si128(bytes, lowByte);
    // One 16-bit lane per chroma sample: first chroma of group k in lane 2k,
    // second in lane 2k + 1.
    const __m128i chroma = kLumaOdd ? _mm_and_si128(bytes, lowByte) : _mm_srli_epi16(bytes, 8);
    const __m128i first =
        _mm_shufflehi_epi16(_mm_shufflelo_epi16(chroma, _MM_SHUFFLE(2, 2, 0, 0)), _MM_SHUFFLE(2, 2, 0, 0));
    const __m128i second =
        _mm_shufflehi_epi16(_mm_shufflelo_epi16(chroma, _MM_SHUFFLE(3, 3, 1, 1)), _MM_SHUFFLE(3, 3, 1, 1));
    *u = kUFirst ? first : second;
    *v = kUFirst ? second : first;
}

template <bool kLumaOdd, bool kUFirst>
unsigned int PackedVectorOf(uint8_t* out, const uint8_t* in, unsigned int width, const Positions& p) {
    const unsigned int end = width & ~15u;
    for (unsigned int i = 0; i < end; i += 16) {
        __m128i yLo, uLo, vLo, yHi, uHi, vHi;
        UnpackEight<kLumaOdd, kUFirst>(in + 2 * static_cast<size_t>(i), &yLo, &uLo, &vLo);
        UnpackEight<kLumaOdd, kUFirst>(in + 2 * static_cast<size_t>(i) + 16, &yHi, &uHi, &vHi);
        Store16(out + 4 * static_cast<size_t>(i), LumaTerms(yLo), LumaTerms(yHi), ChromaTermsOf(uLo, vLo),
                ChromaTermsOf(uHi, vHi), p);
    }
    return end;
}

// Pixels done by the vector path: 0 for a group layout it does not know
// (luma samples not at bytes 0 and 2 or 1 and 3, in that order).
unsigned int PackedVector(uint8_t* out, const uint8_t* in, unsigned int width, const Positions& p,
                          const PackedOffsets& o) {
    const bool lumaEven = o.y0 == 0 && o.y1 == 2;
    const bool lumaOdd = o.y0 == 1 && o.y1 == 3;
    if (!(lumaEven || lumaOdd) || o.u == o.v || (o.u & 1) == (o.y0 & 1) || (o.v & 1) == (o.y0 & 1))
        return 0;
    const bool uFirst = o.u < o.v;
    if (lumaOdd)
        return uFirst ? PackedVectorOf<true, true>(out, in, width, p) : PackedVectorOf<true, false>(out, in, width, p);
    return uFirst ? PackedVectorOf<false, true>(out, in, width, p) : PackedVectorOf<false, false>(out, in, width, p);
}

#endif  // __SSE2__

// The vector path covers the case where the four positions differ.
void PlanarRows(uint8_t* out0, uint8_t* out1, const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v,
                unsigned int width, const Positions& p) {
    unsigned int done = 0;
#if defined(__SSE2__)
    if (p.Distinct())
        done = PlanarVector(out0, out1, y0, y1, u, v, width, p);
#endif
    PlanarTail(out0, out1, y0, y1, u, v, done, width, p);
}

}  // namespace

SXMediaPlayerError::Type SXMediaPlayerColorSpaceConverter::YUV_420Planar_To_RGBA_8(
    uint8_t* outRow0, uint8_t* outRow1, const uint8_t* yRow0, const uint8_t* yRow1, const uint8_t* uRow,
    const uint8_t* vRow, unsigned int width, unsigned int redPos, unsigned int greenPos, unsigned int bluePos,
    unsigned int alphaPos) {
    const Positions p{redPos, greenPos, bluePos, alphaPos};
    if (width == 0 || !outRow0 || !outRow1 || !yRow0 || !yRow1 || !uRow || !vRow || !p.Valid())
        return ERROR_INVALID_ARG;
    PlanarRows(outRow0, outRow1, yRow0, yRow1, uRow, vRow, width, p);
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerColorSpaceConverter::YUV_422Planar_To_RGBA_8(
    uint8_t* outRow, const uint8_t* yRow, const uint8_t* uRow, const uint8_t* vRow, unsigned int width,
    unsigned int redPos, unsigned int greenPos, unsigned int bluePos, unsigned int alphaPos) {
    const Positions p{redPos, greenPos, bluePos, alphaPos};
    if (width == 0 || !outRow || !yRow || !uRow || !vRow || !p.Valid())
        return ERROR_INVALID_ARG;
    PlanarRows(outRow, nullptr, yRow, nullptr, uRow, vRow, width, p);
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerColorSpaceConverter::YUV_422Packed_To_RGBA_8(
    uint8_t* outRow, const uint8_t* packedRow, unsigned int width, unsigned int redPos, unsigned int greenPos,
    unsigned int bluePos, unsigned int alphaPos, unsigned int y0Offset, unsigned int uOffset, unsigned int y1Offset,
    unsigned int vOffset) {
    const Positions p{redPos, greenPos, bluePos, alphaPos};
    if (width == 0 || !outRow || !packedRow || !p.Valid())
        return ERROR_INVALID_ARG;
    // Offsets are taken within the group whatever the caller passed, so a
    // wrong one never reads outside the row.
    const PackedOffsets o{y0Offset & 3, uOffset & 3, y1Offset & 3, vOffset & 3};
    unsigned int done = 0;
#if defined(__SSE2__)
    if (p.Distinct())
        done = PackedVector(outRow, packedRow, width, p, o);
#endif
    PackedTail(outRow, packedRow, done, width, p, o);
    return ERROR_OKAY;
}

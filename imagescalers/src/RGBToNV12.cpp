/*
 * Converts 4-byte RGB pixels to NV12: a full-size luma plane followed by a plane of interleaved Cb
 * and Cr bytes, one pair for each 2 × 2 block. The frame methods go through ConvertFrame, which
 * checks the arguments, stores the channel offsets in the converter and hands pairs of rows to a
 * row method. The row methods read those stored offsets, so the offsets must be set first. The
 * scalar walk is a template over a terms type, fixed-point or double, and the SSE2 path takes
 * sixteen columns at a time before passing the rest to the scalar row method.
 */
#include "kavro/imagescalers/RGBToNV12.h"

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

unsigned char Byte(long v) {
    return static_cast<unsigned char>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// The fixed-point terms of one pixel.
struct FixedTerms {
    const RGBToYUV<unsigned short>& c;
    long Luma(int r, int g, int b) const {
        // The products are added before the shift, so only the finished sum loses its fraction.
        return ((long(c.yR) * r + long(c.yG) * g + long(c.yB) * b) >> c.shift) + c.lumaOffset;
    }
    long Cb(int r, int g, int b) const { return (long(c.cbB) * b - long(c.cbR) * r - long(c.cbG) * g) >> c.shift; }
    long Cr(int r, int g, int b) const { return (long(c.crR) * r - long(c.crG) * g - long(c.crB) * b) >> c.shift; }
    // The mean of n (1, 2 or 4) chroma terms around the offset.
    unsigned char Chroma(long sum, int n) const {
        // The division is a shift, which rounds down for negative sums too: sum -5 with n 4 and a
        // chromaOffset of 128 gives (-5 + 512) >> 2 = 126. The offset is scaled by n because it is
        // divided along with the sum.
        const int shift = n == 4 ? 2 : n == 2 ? 1 : 0;
        return Byte((sum + long(n) * c.chromaOffset) >> shift);
    }
    unsigned char LumaByte(int r, int g, int b) const { return Byte(Luma(r, g, b)); }
};

// Offers the same members as FixedTerms, so ConvertRows accepts either. Fractions are kept until
// the final byte.
struct DoubleTerms {
    const RGBToYUV<double>& c;
    double Luma(int r, int g, int b) const { return c.yR * r + c.yG * g + c.yB * b + c.lumaOffset; }
    double Cb(int r, int g, int b) const { return c.cbB * b - c.cbR * r - c.cbG * g; }
    double Cr(int r, int g, int b) const { return c.crR * r - c.crG * g - c.crB * b; }
    unsigned char Chroma(double sum, int n) const {
        // Adding 0.5 before the truncating cast rounds to nearest: a mean of 2.6 around 128
        // becomes 131.1 and is stored as 131. Negative values become -1, which Byte clamps to 0.
        const double v = sum / n + c.chromaOffset + 0.5;
        return Byte(v < 0 ? -1 : static_cast<long>(v));
    }
    unsigned char LumaByte(int r, int g, int b) const {
        const double v = Luma(r, g, b) + 0.5;
        return Byte(v < 0 ? -1 : static_cast<long>(v));
    }
};

// Two rows (or one, row1 null) in blocks of two columns; a last odd column
// stands alone.
template <typename Terms>
void ConvertRows(const Terms& t, unsigned ro, unsigned go, unsigned bo, const unsigned char* row0,
                 const unsigned char* row1, unsigned char* luma0, unsigned char* luma1, unsigned char* chroma,
                 unsigned width) {
    for (unsigned x = 0; x < width; x += 2) {
        const unsigned columns = x + 1 < width ? 2 : 1;
        decltype(t.Cb(0, 0, 0)) cb = 0, cr = 0;
        int n = 0;
        for (int r = 0; r < 2; ++r) {
            const unsigned char* row = r == 0 ? row0 : row1;
            unsigned char* luma = r == 0 ? luma0 : luma1;
            if (!row)
                continue;
            for (unsigned k = 0; k < columns; ++k) {
                const unsigned char* p = row + (x + k) * 4;
                const int R = p[ro], G = p[go], B = p[bo];
                luma[x + k] = t.LumaByte(R, G, B);
                cb += t.Cb(R, G, B);
                cr += t.Cr(R, G, B);
                ++n;
            }
        }
        // n is 4 for a full block, 2 for one cut by the last odd column or row, and 1 when both
        // cut it. Both chroma bytes are written even for a lone column, so the chroma row can be
        // one byte longer than the luma row.
        chroma[x] = t.Chroma(cb, n);
        chroma[x + 1] = t.Chroma(cr, n);
    }
}

// Validates a frame, stores its offsets and runs `rows` over each pair of
// rows (the second null for a last odd row).
template <typename Converter, typename Rows>
void ConvertFrame(Converter& c, const void* src, unsigned long srcPitch, void* dst, unsigned long dstPitch,
                  unsigned width, unsigned height, unsigned ro, unsigned go, unsigned bo, unsigned ao, Rows rows) {
    // Rounds an odd width up: width 5 needs 6 chroma bytes. This is never less than the luma row's
    // width, so one check of dstPitch covers both planes.
    const unsigned long chromaRow = 2ul * ((width + 1) / 2);
    // Rejected arguments leave both the converter and the destination untouched. An offset above 3
    // would point outside the 4-byte pixel.
    if (!src || !dst || width < 1 || height < 1 || srcPitch < 4ul * width || dstPitch < chromaRow || ro > 3 || go > 3 ||
        bo > 3 || ao > 3)
        return;
    c.rOffset = ro;
    c.gOffset = go;
    c.bOffset = bo;
    c.aOffset = ao;
    const auto* in = static_cast<const unsigned char*>(src);
    auto* luma = static_cast<unsigned char*>(dst);
    // Both planes use dstPitch, so the destination spans height + (height + 1) / 2 rows of that
    // pitch; a height of 5 takes 5 + 3 = 8.
    unsigned char* chroma = luma + dstPitch * height;
    for (unsigned y = 0; y < height; y += 2) {
        const bool pair = y + 1 < height;
        rows(in + srcPitch * y, pair ? in + srcPitch * (y + 1) : nullptr, luma + dstPitch * y,
             pair ? luma + dstPitch * (y + 1) : nullptr, chroma + dstPitch * (y / 2), width);
    }
}

#if defined(__SSE2__)
// Sixteen pixels of one row as 16-bit lanes (pixels 0-7 and 8-15) of the
// byte at `offset` plus 1.
struct Channel16 {
    __m128i lo, hi;
};
// Shifts the wanted byte to the bottom of each 32-bit pixel and masks off the others. The results
// are 1..256, so the signed pack does not saturate. The added 1 lets a full byte reach the top of
// the range: 256 × 65535 >> 16 is 255, while 255 × 65535 >> 16 is 254.
Channel16 LoadChannel(const unsigned char* p, unsigned offset) {
    const __m128i shift = _mm_cvtsi32_si128(static_cast<int>(offset * 8));
    const __m128i mask = _mm_set1_epi32(0xFF);
    const __m128i one = _mm_set1_epi32(1);
    __m128i q[4];
    for (int i = 0; i < 4; ++i)
        q[i] = _mm_add_epi32(
            _mm_and_si128(_mm_srl_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i)), shift), mask),
            one);
    return {_mm_packs_epi32(q[0], q[1]), _mm_packs_epi32(q[2], q[3])};
}

// c1·a + c2·b + c3·c with each product the high half of an unsigned
// 16 × 16 multiply; the terms flagged negative are subtracted.
__m128i Terms(__m128i r, __m128i g, __m128i b, uint16_t cr, uint16_t cg, uint16_t cb, bool luma) {
    // The cast to short keeps the bit pattern and the multiply reads it as unsigned, so
    // coefficients above 32767 work. Each product drops its fraction on its own, unlike in
    // FixedTerms, and is at most 255, so the sums and differences stay far from saturation.
    const __m128i pr = _mm_mulhi_epu16(r, _mm_set1_epi16(static_cast<short>(cr)));
    const __m128i pg = _mm_mulhi_epu16(g, _mm_set1_epi16(static_cast<short>(cg)));
    const __m128i pb = _mm_mulhi_epu16(b, _mm_set1_epi16(static_cast<short>(cb)));
    return luma ? _mm_adds_epu16(_mm_adds_epu16(pr, pg), pb) : _mm_subs_epi16(_mm_subs_epi16(pr, pg), pb);
}

// Sums neighbouring 16-bit lanes of a and of b: eight block sums.
__m128i PairSums(__m128i a, __m128i b) {
    const __m128i ones = _mm_set1_epi16(1);
    // Multiplying by one turns madd into a widening add of lanes 0 and 1, 2 and 3, and so on. The
    // sums from a land in the low half.
    return _mm_packs_epi32(_mm_madd_epi16(a, ones), _mm_madd_epi16(b, ones));
}

// Reads sixteen pixels from both rows, so neither may be null, and writes sixteen bytes to each
// luma row and to the chroma row.
void Blocks16(const RGBToYUV<unsigned short>& c, unsigned ro, unsigned go, unsigned bo, const unsigned char* row0,
              const unsigned char* row1, unsigned char* luma0, unsigned char* luma1, unsigned char* chroma) {
    const __m128i lumaOffset = _mm_set1_epi16(static_cast<short>(c.lumaOffset));
    // Sums of each block's four chroma terms, blocks 0-7 as lanes.
    __m128i cbAll = _mm_setzero_si128(), crAll = _mm_setzero_si128();
    for (int r = 0; r < 2; ++r) {
        const unsigned char* row = r == 0 ? row0 : row1;
        const Channel16 R = LoadChannel(row, ro), G = LoadChannel(row, go), B = LoadChannel(row, bo);
        const __m128i ylo = _mm_adds_epu16(Terms(R.lo, G.lo, B.lo, c.yR, c.yG, c.yB, true), lumaOffset);
        const __m128i yhi = _mm_adds_epu16(Terms(R.hi, G.hi, B.hi, c.yR, c.yG, c.yB, true), lumaOffset);
        // The unsigned pack clamps to 0..255, as Byte does in the scalar path.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(r == 0 ? luma0 : luma1), _mm_packus_epi16(ylo, yhi));
        // Cb = cbB·B − cbR·R − cbG·G and Cr = crR·R − crG·G − crB·B.
        cbAll = _mm_adds_epi16(cbAll, PairSums(Terms(B.lo, R.lo, G.lo, c.cbB, c.cbR, c.cbG, false),
                                               Terms(B.hi, R.hi, G.hi, c.cbB, c.cbR, c.cbG, false)));
        crAll = _mm_adds_epi16(crAll, PairSums(Terms(R.lo, G.lo, B.lo, c.crR, c.crG, c.crB, false),
                                               Terms(R.hi, G.hi, B.hi, c.crR, c.crG, c.crB, false)));
    }
    // The offset goes in four times over before the shift by 2, the same order as
    // FixedTerms::Chroma with n equal to 4.
    const __m128i offset4 = _mm_set1_epi16(static_cast<short>(4 * c.chromaOffset));
    const __m128i u = _mm_srai_epi16(_mm_adds_epi16(cbAll, offset4), 2);
    const __m128i v = _mm_srai_epi16(_mm_adds_epi16(crAll, offset4), 2);
    // Interleaved Cb, Cr of the eight blocks.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(chroma),
                     _mm_packus_epi16(_mm_unpacklo_epi16(u, v), _mm_unpackhi_epi16(u, v)));
}
#endif

}  // namespace

// A direct call uses whatever offsets the converter holds at that moment. Passing null for row1
// converts a single row, and luma1 is then not touched.
void CImageConverterRGBToNV12::Convert8bitRGBAToNV12(const unsigned char* row0, const unsigned char* row1,
                                                     unsigned char* luma0, unsigned char* luma1, unsigned char* chroma,
                                                     unsigned int width) {
    ConvertRows(FixedTerms{coefficients}, rOffset, gOffset, bOffset, row0, row1, luma0, luma1, chroma, width);
}

void CImageConverterRGBToNV12::Convert8bitRGBAToNV12(const void* src, unsigned long srcPitch, void* dst,
                                                     unsigned long dstPitch, unsigned int width, unsigned int height,
                                                     unsigned int r, unsigned int g, unsigned int b, unsigned int a) {
    ConvertFrame(*this, src, srcPitch, dst, dstPitch, width, height, r, g, b, a,
                 [this](const unsigned char* r0, const unsigned char* r1, unsigned char* l0, unsigned char* l1,
                        unsigned char* c, unsigned w) { Convert8bitRGBAToNV12(r0, r1, l0, l1, c, w); });
}

void CImageConverterRGBToNV12::Convert8bitRGBAToNV12_SSE2(const unsigned char* row0, const unsigned char* row1,
                                                          unsigned char* luma0, unsigned char* luma1,
                                                          unsigned char* chroma, unsigned int width) {
    unsigned done = 0;
#if defined(__SSE2__)
    // Blocks16 needs a second row, and its multiply keeps the high 16 bits, which matches only a
    // shift of 16. In other cases the scalar method below takes the whole width.
    if (row1 && coefficients.shift == 16 && rOffset < 4 && gOffset < 4 && bOffset < 4) {
        for (; done + 16 <= width; done += 16)
            Blocks16(coefficients, rOffset, gOffset, bOffset, row0 + done * 4, row1 + done * 4, luma0 + done,
                     luma1 + done, chroma + done);
    }
#endif
    // done is a multiple of 16 and so even, which keeps the tail on a chroma block boundary. Width
    // 35 takes two SIMD steps and leaves 3 columns, one pair and one alone.
    if (done < width)
        Convert8bitRGBAToNV12(row0 + done * 4, row1 ? row1 + done * 4 : nullptr, luma0 + done,
                              luma1 ? luma1 + done : nullptr, chroma + done, width - done);
}

void CImageConverterRGBToNV12::Convert8bitRGBAToNV12_SSE2(const void* src, unsigned long srcPitch, void* dst,
                                                          unsigned long dstPitch, unsigned int width,
                                                          unsigned int height, unsigned int r, unsigned int g,
                                                          unsigned int b, unsigned int a) {
    // The checks and row pairing are those of the scalar frame method. The row method decides for
    // each call whether SIMD applies, so a last odd row needs no special case here.
    ConvertFrame(*this, src, srcPitch, dst, dstPitch, width, height, r, g, b, a,
                 [this](const unsigned char* r0, const unsigned char* r1, unsigned char* l0, unsigned char* l1,
                        unsigned char* c, unsigned w) { Convert8bitRGBAToNV12_SSE2(r0, r1, l0, l1, c, w); });
}

void CImageConverterRGBToNV12_Debug::Convert8bitRGBAToNV12(const unsigned char* row0, const unsigned char* row1,
                                                           unsigned char* luma0, unsigned char* luma1,
                                                           unsigned char* chroma, unsigned int width) {
    ConvertRows(DoubleTerms{coefficients}, rOffset, gOffset, bOffset, row0, row1, luma0, luma1, chroma, width);
}

void CImageConverterRGBToNV12_Debug::Convert8bitRGBAToNV12(const void* src, unsigned long srcPitch, void* dst,
                                                           unsigned long dstPitch, unsigned int width,
                                                           unsigned int height, unsigned int r, unsigned int g,
                                                           unsigned int b, unsigned int a) {
    // Only the terms type differs from the fixed-point converter; validation, block walk and plane
    // layout are shared.
    ConvertFrame(*this, src, srcPitch, dst, dstPitch, width, height, r, g, b, a,
                 [this](const unsigned char* r0, const unsigned char* r1, unsigned char* l0, unsigned char* l1,
                        unsigned char* c, unsigned w) { Convert8bitRGBAToNV12(r0, r1, l0, l1, c, w); });
}

#include "kavro/imagescalers/BilinearScaler.h"

#include <cstddef>
#include <cstdint>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "kavro/imagescalers/LanczosScaler.h"

namespace {

constexpr int kFractionBits = 12;
constexpr int64_t kOne = int64_t(1) << kFractionBits;

struct Band {
    const unsigned char* src;
    int srcWidth, srcHeight, srcPitch;
    unsigned char* dst;  // the band's first row
    int dstWidth, dstHeight;
    ptrdiff_t dstStep;  // bytes between the band's rows; may be negative
    int firstRow, rowStep;
    int reverse;
};

// The 20.12 source position of output sample i of dstSize over srcSize,
// centre to centre ((i + 0.5) × srcSize / dstSize − 0.5), rounded to the
// nearest 1/4096 and held between the first and the last source sample.
// Each position comes from its index in one division: a step rounded once
// and added up (or multiplied) drifts by up to a third of a pixel across a
// 1920-pixel row.
int64_t Position(int i, int srcSize, int dstSize) {
    const int64_t twiceD = int64_t(2) * dstSize;
    const int64_t numerator = ((int64_t(2) * i + 1) * srcSize - dstSize) * kOne;  // position × 2D
    const int64_t last = int64_t(srcSize - 1) << kFractionBits;
    if (numerator <= 0)
        return 0;
    const int64_t p = (numerator + dstSize) / twiceD;
    return p > last ? last : p;
}

// The pixel (first neighbour index and the 0..128 weight of the second,
// rounded) for a held position on an axis whose last pair starts at
// `lastPair`.
void Split(int64_t position, int lastPair, int* first, int* fraction) {
    int i = static_cast<int>(position >> kFractionBits);
    if (i > lastPair)
        i = lastPair;
    *first = i;
    *fraction = static_cast<int>((position - (int64_t(i) << kFractionBits) + 16) >> 5);
}

// One output pixel from the two source pixels at `t` and `d` (top and
// bottom row, the pixel at x0 and x0 + 1 each).
inline void Blend(const unsigned char* t, const unsigned char* d, int wx1, int wy1, int reverse, unsigned char* o) {
    const int wx0 = 128 - wx1, wy0 = 128 - wy1;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    // [p0c0 p1c0 p0c1 p1c1 p0c2 p1c2 p0c3 p1c3] of one row's two pixels.
    auto pairs = [&zero](const unsigned char* p) {
        const __m128i wide = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), zero);
        return _mm_unpacklo_epi16(wide, _mm_srli_si128(wide, 8));
    };
    const __m128i wx = _mm_set1_epi32((wx1 << 16) | wx0);
    const __m128i top = _mm_madd_epi16(pairs(t), wx);  // at most 255 × 128: fits 16 bits
    const __m128i bottom = _mm_madd_epi16(pairs(d), wx);
    const __m128i rows = _mm_unpacklo_epi16(_mm_packs_epi32(top, zero), _mm_packs_epi32(bottom, zero));
    const __m128i sum = _mm_srli_epi32(_mm_madd_epi16(rows, _mm_set1_epi32((wy1 << 16) | wy0)), 14);
    alignas(16) int c[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(c), sum);
#else
    int c[4];
    for (int k = 0; k < 4; ++k)
        c[k] = ((t[k] * wx0 + t[k + 4] * wx1) * wy0 + (d[k] * wx0 + d[k + 4] * wx1) * wy1) >> 14;
#endif
    for (int k = 0; k < 4; ++k)
        o[reverse ? 3 - k : k] = static_cast<unsigned char>(c[k]);
}

}  // namespace

void* CBilinearScalerRGB32::BilinearScaler(void* record) {
    const Band& b = *static_cast<const Band*>(record);
    // The columns are the same on every row: split their positions once.
    std::vector<int> columns(static_cast<size_t>(b.dstWidth) * 2);
    for (int x = 0; x < b.dstWidth; ++x)
        Split(Position(x, b.srcWidth, b.dstWidth), b.srcWidth - 2, &columns[size_t(x) * 2],
              &columns[size_t(x) * 2 + 1]);
    unsigned char* out = b.dst;
    for (int y = b.firstRow; y < b.dstHeight; y += b.rowStep, out += b.dstStep) {
        int y0, fy;
        // On a one-row source, and on the last row, the row stands in for
        // the row below.
        Split(Position(y, b.srcHeight, b.dstHeight), b.srcHeight > 1 ? b.srcHeight - 2 : 0, &y0, &fy);
        const int y1 = y0 + 1 < b.srcHeight ? y0 + 1 : y0;
        const unsigned char* top = b.src + static_cast<ptrdiff_t>(y0) * b.srcPitch;
        const unsigned char* bottom = b.src + static_cast<ptrdiff_t>(y1) * b.srcPitch;
        for (int x = 0; x < b.dstWidth; ++x) {
            const int x0 = columns[size_t(x) * 2], fx = columns[size_t(x) * 2 + 1];
            Blend(top + x0 * 4, bottom + x0 * 4, fx, fy, b.reverse, out + x * 4);
        }
    }
    return nullptr;
}

int CBilinearScalerRGB32::ScaleToBGRA(const unsigned char* src, int srcWidth, int srcHeight, int srcPitch,
                                      unsigned char* dst, int dstWidth, int dstHeight, int dstPitch, int bottomUp,
                                      int reverse) {
    if (!src || !dst || srcWidth < 2 ||
        !ScalerArgumentsValid(srcWidth, srcHeight, srcPitch, dstWidth, dstHeight, dstPitch))
        return 0;
    ptrdiff_t pitch = dstPitch;
    if (bottomUp) {
        dst += pitch * (dstHeight - 1);
        pitch = -pitch;
    }
    Band bands[2];
    for (int i = 0; i < 2; ++i)
        bands[i] =
            Band{src, srcWidth, srcHeight, srcPitch, dst + i * pitch, dstWidth, dstHeight, 2 * pitch, i, 2, reverse};
    // A band whose thread cannot start runs on the calling thread.
    std::thread threads[2];
    for (int i = 0; i < 2; ++i) {
        try {
            threads[i] = std::thread(&CBilinearScalerRGB32::BilinearScaler, &bands[i]);
        } catch (const std::system_error&) {
            BilinearScaler(&bands[i]);
        }
    }
    for (std::thread& t : threads) {
        if (t.joinable())
            t.join();
    }
    return 0;
}

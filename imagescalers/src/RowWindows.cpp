/*
 * Filters rows of 8-bit samples into clamped 16-bit results, one weighted sum per output column.
 * Build turns a sparse factor table into windows of equal size, with one start and one run of
 * weights per column, and the two filter methods only read those arrays. Each filter uses AVX2
 * where the window size and processor allow it, then SSE2, then plain C++, and the column counter
 * carries over so that each loop resumes where the last one stopped. Build must have succeeded
 * before either filter is called.
 */
#include "RowWindows.h"

#include <new>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace kavro::imagescalers {

namespace {

// Negative weights can take a sum below 0 and large ones above 65535; both ends saturate instead
// of wrapping.
uint16_t Clamp16(int v) {
    return static_cast<uint16_t>(v < 0 ? 0 : v > 65535 ? 65535 : v);
}

#if defined(__SSE2__)
// The four lanes of each of a, b, c, d summed: one sum per register.
__m128i SumLanes4(__m128i a, __m128i b, __m128i c, __m128i d) {
    // The unpacks transpose while adding: ab holds a0+a2, b0+b2, a1+a3, b1+b3. Joining the halves
    // then gives the sums of a, b, c and d in that lane order.
    const __m128i ab = _mm_add_epi32(_mm_unpacklo_epi32(a, b), _mm_unpackhi_epi32(a, b));
    const __m128i cd = _mm_add_epi32(_mm_unpacklo_epi32(c, d), _mm_unpackhi_epi32(c, d));
    return _mm_add_epi32(_mm_unpacklo_epi64(ab, cd), _mm_unpackhi_epi64(ab, cd));
}

// Partial sums of one column over 8-bit samples: 4 lanes.
__m128i DotBytes(const unsigned char* p, const int16_t* w, int window) {
    const __m128i zero = _mm_setzero_si128();
    __m128i acc = zero;
    for (int k = 0; k < window; k += 8) {
        // Samples are zero-extended because madd multiplies signed lanes and a byte above 127 must
        // stay positive. A full window of 32 adds up to at most 255 × 32768 × 32 = 267386880 in
        // magnitude, which fits the 32-bit lanes.
        const __m128i v = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + k)), zero);
        acc = _mm_add_epi32(acc, _mm_madd_epi16(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + k))));
    }
    return acc;
}

// Partial sums of one column over interleaved pairs: Cb and Cr, 4 lanes each.
void DotPairs(const unsigned char* p, const int16_t* w, int window, __m128i& cb, __m128i& cr) {
    // Cb is the low byte of each 16-bit lane and Cr the high one, so a mask and a shift both
    // separate and zero-extend them.
    const __m128i low = _mm_set1_epi16(0xFF);
    cb = cr = _mm_setzero_si128();
    for (int k = 0; k < window; k += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2 * k));
        const __m128i weights = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + k));
        cb = _mm_add_epi32(cb, _mm_madd_epi16(_mm_and_si128(v, low), weights));
        cr = _mm_add_epi32(cr, _mm_madd_epi16(_mm_srli_epi16(v, 8), weights));
    }
}

// Four columns of 8-bit samples with AVX2, windows of a multiple of 16: the
// four sums.
__attribute__((target("avx2"))) void FourColumnsAvx2(const unsigned char* row, const int* start, const int16_t* w,
                                                     int window, int sums[4]) {
    __m128i part[4];
    for (int i = 0; i < 4; ++i) {
        const unsigned char* p = row + start[i];
        const int16_t* wi = w + i * window;
        __m256i acc = _mm256_setzero_si256();
        for (int k = 0; k < window; k += 16) {
            const __m256i v = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k)));
            acc = _mm256_add_epi32(acc,
                                   _mm256_madd_epi16(v, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(wi + k))));
        }
        part[i] = _mm_add_epi32(_mm256_castsi256_si128(acc), _mm256_extracti128_si256(acc, 1));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(sums), SumLanes4(part[0], part[1], part[2], part[3]));
}

// Two columns of interleaved pairs with AVX2, windows of 8 pairs: Cb and Cr
// of the first column, then of the second.
__attribute__((target("avx2"))) void TwoPairColumnsAvx2(const unsigned char* p0, const unsigned char* p1,
                                                        const int16_t* w0, const int16_t* w1, int sums[4]) {
    // The load takes its high half first, so the first column ends up in the low half, where
    // sums[0] and sums[1] are read.
    const __m256i v = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(p1), reinterpret_cast<const __m128i*>(p0));
    const __m256i w = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(w1), reinterpret_cast<const __m128i*>(w0));
    const __m256i cb = _mm256_madd_epi16(_mm256_and_si256(v, _mm256_set1_epi16(0xFF)), w);
    const __m256i cr = _mm256_madd_epi16(_mm256_srli_epi16(v, 8), w);
    // Per 128-bit half: Cb, Cr of that half's column, each summed twice over.
    const __m256i h = _mm256_hadd_epi32(cb, cr);
    const __m256i t = _mm256_hadd_epi32(h, h);
    sums[0] = _mm256_extract_epi32(t, 0);
    sums[1] = _mm256_extract_epi32(t, 1);
    sums[2] = _mm256_extract_epi32(t, 4);
    sums[3] = _mm256_extract_epi32(t, 5);
}
#endif

// The AVX2 functions are compiled for that instruction set whatever the build flags, so they may
// run only where this returns true. The processor is asked once, and initialising a local static
// is thread-safe, so several threads can call this at the same time.
bool HaveAvx2() {
#if defined(__SSE2__)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
#else
    return false;
#endif
}

}  // namespace

// The table is a run of columns, each an index followed by pairs of sample and weight and closed
// by -1; a -1 where an index is expected ends the table. The first pass finds the widest column,
// the second places the weights.
bool RowWindows::Build(const short* table, int columns, int srcSize) {
    // Cleared first so that usable() is false after any early return.
    window_ = 0;
    int widest = 0;
    for (int at = 0; table[at] != -1;) {
        int first = 0x7FFF, last = -1;
        // Stepping by two tests only the sample positions, so a weight of -1 is not taken for the
        // terminator.
        for (++at; table[at] != -1; at += 2) {
            first = table[at] < first ? table[at] : first;
            last = table[at] > last ? table[at] : last;
        }
        ++at;
        if (last >= first && last - first + 1 > widest)
            widest = last - first + 1;
    }
    // Rounds up to the SIMD step of 8: a widest span of 5 gives 8 and one of 9 gives 16. A table
    // without samples gives 0 and is refused.
    const int window = (widest + 7) & ~7;
    if (window == 0 || window > kMaxWindow || window > srcSize)
        return false;
    try {
        start_.assign(static_cast<size_t>(columns), 0);
        weights_.assign(static_cast<size_t>(columns) * window, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (int at = 0; table[at] != -1;) {
        const int column = table[at];
        int first = 0x7FFF;
        for (int k = at + 1; table[k] != -1; k += 2)
            first = table[k] < first ? table[k] : first;
        // A column without pairs keeps its zero weights and yields 0.
        if (first == 0x7FFF)
            first = 0;
        // The window ends inside the row.
        const int start = first + window > srcSize ? srcSize - window : first;
        if (column < 0 || column >= columns)
            return false;
        start_[static_cast<size_t>(column)] = start;
        int16_t* w = &weights_[static_cast<size_t>(column) * window];
        // Places are relative to start, which near the row's end lies left of the first sample.
        // With srcSize 20, window 8 and first 15, start is 12 and the weight of sample 15 goes to
        // w[3]. The sample indices must lie inside the row.
        for (++at; table[at] != -1; at += 2)
            w[table[at] - start] = table[at + 1];
        ++at;
    }
    columns_ = columns;
    window_ = window;
    return true;
}

void RowWindows::FilterBytes(const unsigned char* row, uint16_t* out, size_t step) const {
    int c = 0;
#if defined(__SSE2__)
    // Windows of 16 and 32 suit the helper's steps of 16 samples; 8 and 24 go to the SSE2 loop.
    if (window_ % 16 == 0 && HaveAvx2()) {
        for (; c + 4 <= columns_; c += 4) {
            int sums[4];
            FourColumnsAvx2(row, &start_[static_cast<size_t>(c)], &weights_[static_cast<size_t>(c) * window_], window_,
                            sums);
            for (int i = 0; i < 4; ++i)
                out[static_cast<size_t>(c + i) * step] = Clamp16(sums[i]);
        }
    }
    for (; c + 4 <= columns_; c += 4) {
        __m128i a[4];
        for (int i = 0; i < 4; ++i)
            a[i] = DotBytes(row + start_[static_cast<size_t>(c + i)], &weights_[static_cast<size_t>(c + i) * window_],
                            window_);
        alignas(16) int sums[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(sums), SumLanes4(a[0], a[1], a[2], a[3]));
        for (int i = 0; i < 4; ++i)
            out[static_cast<size_t>(c + i) * step] = Clamp16(sums[i]);
    }
#endif
    // Takes the up to three columns left after the groups of four, or all of them without SSE2.
    for (; c < columns_; ++c) {
        const unsigned char* p = row + start_[static_cast<size_t>(c)];
        const int16_t* w = &weights_[static_cast<size_t>(c) * window_];
        int sum = 0;
        for (int k = 0; k < window_; ++k)
            sum += w[k] * p[k];
        out[static_cast<size_t>(c) * step] = Clamp16(sum);
    }
}

void RowWindows::FilterPairs(const unsigned char* row, uint16_t* outCb, uint16_t* outCr) const {
    int c = 0;
#if defined(__SSE2__)
    // The AVX2 helper loads exactly 8 pairs per column, so wider windows go to the SSE2 loop.
    if (window_ == 8 && HaveAvx2()) {
        for (; c + 2 <= columns_; c += 2) {
            int sums[4];
            // Starts count pairs, so they are doubled to give byte offsets.
            TwoPairColumnsAvx2(row + 2 * start_[static_cast<size_t>(c)], row + 2 * start_[static_cast<size_t>(c + 1)],
                               &weights_[static_cast<size_t>(c) * 8], &weights_[static_cast<size_t>(c + 1) * 8], sums);
            for (int i = 0; i < 2; ++i) {
                outCb[c + i] = Clamp16(sums[2 * i]);
                outCr[c + i] = Clamp16(sums[2 * i + 1]);
            }
        }
    }
    for (; c + 2 <= columns_; c += 2) {
        __m128i cb0, cr0, cb1, cr1;
        DotPairs(row + 2 * start_[static_cast<size_t>(c)], &weights_[static_cast<size_t>(c) * window_], window_, cb0,
                 cr0);
        DotPairs(row + 2 * start_[static_cast<size_t>(c + 1)], &weights_[static_cast<size_t>(c + 1) * window_], window_,
                 cb1, cr1);
        alignas(16) int sums[4];  // Cb, Cr of column c, then of c + 1
        _mm_store_si128(reinterpret_cast<__m128i*>(sums), SumLanes4(cb0, cr0, cb1, cr1));
        for (int i = 0; i < 2; ++i) {
            outCb[c + i] = Clamp16(sums[2 * i]);
            outCr[c + i] = Clamp16(sums[2 * i + 1]);
        }
    }
#endif
    for (; c < columns_; ++c) {
        const unsigned char* p = row + 2 * start_[static_cast<size_t>(c)];
        const int16_t* w = &weights_[static_cast<size_t>(c) * window_];
        int cb = 0, cr = 0;
        for (int k = 0; k < window_; ++k) {
            cb += w[k] * p[2 * k];
            cr += w[k] * p[2 * k + 1];
        }
        outCb[c] = Clamp16(cb);
        outCr[c] = Clamp16(cr);
    }
}

}  // namespace kavro::imagescalers

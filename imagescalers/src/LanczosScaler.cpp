/*
 * Scales images of 4-byte pixels with a Lanczos filter in two passes. The horizontal pass turns
 * each source row into three 8.8 values per output column, and the vertical pass weights those
 * rows into 16.16 sums that are cut to bytes. Both passes use integer taps in 1/256 units, the
 * first from a flat table of tap lists, the second computed per output row. Scale shows the
 * required order: allocate scratch memory, fill the row table, run the horizontal job, run the
 * vertical job, free. SIMD loops take whole blocks, and scalar loops finish the rest or replace
 * them.
 */
#include "kavro/imagescalers/LanczosScaler.h"

#include "LanczosPasses.h"
#include "kavro/imagescalers/LanczosKernels.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace {

constexpr double kPi = 3.1415926535;
// The lobe count for both passes of Scale, and the largest that ComputeRowScaleFactors accepts for
// its fixed-size table.
constexpr int kLobes = 3;
// Room for the widest window of up to kMaxLobes lobes.
constexpr int kMaxLobes = 6;
// 61 entries. It equals the largest tap limit in _LanczosCoeff, so the arrays there cannot be
// overrun while lobes stays within kMaxLobes.
constexpr int kTapCapacity = 2 * kMaxLobes * 5 + 1;

// The Lanczos kernel: sinc(d) × sinc(d / lobes), 1 at 0.
double Kernel(double d, int lobes) {
    // Without this case the formula below would compute 0 / 0 and give NaN.
    if (d == 0.0)
        return 1.0;
    const double x = kPi * d;
    const double y = x / lobes;
    // The value is not cut to 0 outside ±lobes, so callers must keep d inside that range
    // themselves.
    return (std::sin(x) / x) * (std::sin(y) / y);
}

// Turns raw weights into integers in 1/256 units that add up to 256:
// rounded half away from zero, zero weights dropped, the remainder added to
// the (first) largest weight. Returns the number of taps kept.
int Normalise(const double* raw, const int* index, int used, lanczosmix* taps) {
    // Dividing by the real sum makes up for taps that were dropped at the image edges. The caller
    // guarantees at least one raw weight.
    double sum = 0.0;
    for (int k = 0; k < used; ++k)
        sum += raw[k];
    int count = 0;
    int total = 0;
    for (int k = 0; k < used; ++k) {
        const double v = raw[k] * 256.0 / sum;
        // The cast truncates toward zero, hence the half in the direction of the sign: -17.6
        // becomes -18.1 and then -18, while 0.4 and -0.4 both become 0.
        const int weight = v > 0.5 ? static_cast<int>(v + 0.5) : static_cast<int>(v - 0.5);
        if (weight == 0)
            continue;
        // Kept taps are packed to the front in their original order, so the output may be shorter
        // than the input.
        taps[count].index = index[k];
        taps[count].weight = weight;
        total += weight;
        ++count;
    }
    // A total of exactly 256 keeps flat areas unchanged. Three equal weights of 85.33 round to 85
    // each, 255 in all, so the first becomes 86.
    if (count > 0 && total != 256) {
        int largest = 0;
        for (int k = 1; k < count; ++k) {
            if (taps[k].weight > taps[largest].weight)
                largest = k;
        }
        taps[largest].weight += 256 - total;
    }
    return count;
}

// Reads one tap list of a row factor table, starting after the column
// index; returns the position after the list's −1.
template <typename Visit>
int WalkColumn(const short* table, int at, Visit visit) {
    // Only index positions are tested, because the step is two entries. A weight of -1 therefore
    // does not end the list.
    while (table[at] != -1) {
        visit(table[at], table[at + 1]);
        at += 2;
    }
    return at + 1;
}

// The 8-bit results of 16.16 sums: a sum below 0 gives 0, one whose 8.8
// value passes 65535 gives 255, any other its integer part.
void ToEightBits(const int* acc, size_t values, unsigned char* out) {
    size_t v = 0;
#if defined(__SSE2__)
    // The shift leaves values that already fit 16 bits, so the first pack loses nothing. The
    // second pack does the clamping: -3 gives 0 and 300 gives 255.
    for (; v + 8 <= values; v += 8) {
        const __m128i a = _mm_srai_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(acc + v)), 16);
        const __m128i b = _mm_srai_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(acc + v + 4)), 16);
        const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_setzero_si128());
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + v), bytes);
    }
#endif
    for (; v < values; ++v) {
        // The fraction is dropped, not rounded: a sum standing for 200.5 gives 200.
        const int e = acc[v] >> 16;
        out[v] = static_cast<unsigned char>(e < 0 ? 0 : e > 255 ? 255 : e);
    }
}

#if defined(__SSE2__)
// Filters one window of `window` (a multiple of 4) pixels: sums[k] = Σ
// weight × byte k. The weights come as broadcast pairs (see BuildWindows).
void FilterWindowSse2(const unsigned char* p, const int32_t* w, int window, int sums[4]) {
    const __m128i zero = _mm_setzero_si128();
    __m128i acc = zero;
    // Each step reads 16 source bytes and 8 weight words, which are two pairs in four copies. The
    // whole window must lie inside the row, as BuildWindows arranges.
    for (int q = 0; q < window; q += 4, p += 16, w += 8) {
        // Four pixels; each pair's bytes interleaved as 16-bit pairs.
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i lo = _mm_unpacklo_epi8(v, zero);
        const __m128i hi = _mm_unpackhi_epi8(v, zero);
        // The shift brings the second pixel down beside the first. The multiply-add then yields,
        // for each byte position k, first × w0 + second × w1 in its own 32-bit lane.
        acc = _mm_add_epi32(acc, _mm_madd_epi16(_mm_unpacklo_epi16(lo, _mm_srli_si128(lo, 8)),
                                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(w))));
        acc = _mm_add_epi32(acc, _mm_madd_epi16(_mm_unpacklo_epi16(hi, _mm_srli_si128(hi, 8)),
                                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + 4))));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(sums), acc);
}

// The same, eight pixels at a time where the processor has AVX2.
__attribute__((target("avx2"))) void FilterWindowAvx2(const unsigned char* p, const int32_t* w, int window,
                                                      int sums[4]) {
    const __m256i zero = _mm256_setzero_si256();
    __m256i acc = zero;
    int q = 0;
    for (; q + 8 <= window; q += 8, p += 32, w += 16) {
        // Lanes hold pixels 0-3 and 4-7; their weights pairs 0, 1 and 2, 3.
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i lo = _mm256_unpacklo_epi8(v, zero);
        const __m256i hi = _mm256_unpackhi_epi8(v, zero);
        // Unpacking works within 128-bit lanes, so the low halves hold pixels 0, 1 and 4, 5. They
        // need weight pairs 0 and 2, which are not adjacent in memory and are loaded separately.
        const __m256i wlo =
            _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(w + 8), reinterpret_cast<const __m128i*>(w));
        const __m256i whi =
            _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(w + 12), reinterpret_cast<const __m128i*>(w + 4));
        acc = _mm256_add_epi32(acc, _mm256_madd_epi16(_mm256_unpacklo_epi16(lo, _mm256_srli_si256(lo, 8)), wlo));
        acc = _mm256_add_epi32(acc, _mm256_madd_epi16(_mm256_unpacklo_epi16(hi, _mm256_srli_si256(hi, 8)), whi));
    }
    // Both lanes hold partial sums for the same four byte positions, so adding them gives one set.
    __m128i total = _mm_add_epi32(_mm256_castsi256_si128(acc), _mm256_extracti128_si256(acc, 1));
    // As the window is a multiple of 4, what remains is exactly four pixels. p and w already point
    // at them.
    if (q < window) {
        int rest[4];
        FilterWindowSse2(p, w, window - q, rest);
        total = _mm_add_epi32(total, _mm_loadu_si128(reinterpret_cast<const __m128i*>(rest)));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(sums), total);
}
#endif

}  // namespace

namespace kavro::imagescalers {

namespace {

#if defined(__SSE2__)
// The taps in pairs for 16-bit multiply-adds: both weights in one 32-bit
// word (the second of an odd last pair 0, on the first row again), and the
// correction for values offset by −32768 to fit the signed lanes: 32768 ×
// the sum of all weights, added back at the end.
struct TapPairs {
    // 32 pairs hold at most 64 taps, which is the limit AccumulateRows checks before it builds
    // this.
    const uint16_t* rows[2 * 32];
    int32_t weights[32];
    int pairs = 0;
    int back = 0;

    TapPairs(const uint16_t* base, size_t values, const lanczosmix* taps, int count) {
        for (int k = 0; k < count && pairs < 32; k += 2, ++pairs) {
            const int w0 = taps[k].weight, w1 = k + 1 < count ? taps[k + 1].weight : 0;
            rows[2 * pairs] = base + static_cast<size_t>(taps[k].index) * values;
            // An odd last tap points at its own row again so that the load stays valid. Its weight
            // of 0 cancels the value.
            rows[2 * pairs + 1] = base + static_cast<size_t>(taps[k + 1 < count ? k + 1 : k].index) * values;
            // The first weight must be in the low half to match the order in which the rows are
            // interleaved. The mask keeps a negative first weight from overwriting the second.
            weights[pairs] =
                static_cast<int32_t>((static_cast<uint32_t>(w1) << 16) | (static_cast<uint32_t>(w0) & 0xFFFFu));
            // With weights adding up to 256 this is 8388608. A value of 65535 becomes 32767 after
            // the offset, and 32767 × 256 + 8388608 = 16776960, which is 65535 × 256.
            back += 32768 * (w0 + w1);
        }
    }
};

// Values from `begin` on in blocks of 8, each block summed over every pair
// in registers. Returns where the blocks ended.
size_t AccumulateSse2(const TapPairs& t, size_t begin, size_t end, int* acc) {
    // Flipping the top bit of an unsigned 16-bit value equals subtracting 32768 when it is read as
    // signed, which is how the multiply-add reads it.
    const __m128i flip = _mm_set1_epi16(static_cast<short>(0x8000));
    const __m128i back = _mm_set1_epi32(t.back);
    size_t v = begin;
    for (; v + 8 <= end; v += 8) {
        // Starting from the correction saves a separate addition at the end.
        __m128i lo = back, hi = back;
        for (int p = 0; p < t.pairs; ++p) {
            const __m128i w = _mm_set1_epi32(t.weights[p]);
            const __m128i a = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t.rows[2 * p] + v)), flip);
            const __m128i b =
                _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t.rows[2 * p + 1] + v)), flip);
            // The low half gives the sums of values 0 to 3, the high half those of 4 to 7, so
            // storing lo and then hi keeps their order.
            lo = _mm_add_epi32(lo, _mm_madd_epi16(_mm_unpacklo_epi16(a, b), w));
            hi = _mm_add_epi32(hi, _mm_madd_epi16(_mm_unpackhi_epi16(a, b), w));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(acc + v), lo);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(acc + v + 4), hi);
    }
    // Values from here to `end` are untouched, and the caller must finish them.
    return v;
}

// The same in blocks of 16 where the processor has AVX2.
__attribute__((target("avx2"))) size_t AccumulateAvx2(const TapPairs& t, size_t begin, size_t end, int* acc) {
    const __m256i flip = _mm256_set1_epi16(static_cast<short>(0x8000));
    const __m256i back = _mm256_set1_epi32(t.back);
    size_t v = begin;
    for (; v + 16 <= end; v += 16) {
        // Per 128-bit lane: lo holds values 0-3 (8-11), hi values 4-7 (12-15).
        __m256i lo = back, hi = back;
        for (int p = 0; p < t.pairs; ++p) {
            const __m256i w = _mm256_set1_epi32(t.weights[p]);
            const __m256i a =
                _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(t.rows[2 * p] + v)), flip);
            const __m256i b =
                _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(t.rows[2 * p + 1] + v)), flip);
            lo = _mm256_add_epi32(lo, _mm256_madd_epi16(_mm256_unpacklo_epi16(a, b), w));
            hi = _mm256_add_epi32(hi, _mm256_madd_epi16(_mm256_unpackhi_epi16(a, b), w));
        }
        // The lanes are regrouped into memory order: 0x20 joins the two low lanes into values 0 to
        // 7, and 0x31 the two high lanes into 8 to 15.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(acc + v), _mm256_permute2x128_si256(lo, hi, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(acc + v + 8), _mm256_permute2x128_si256(lo, hi, 0x31));
    }
    return v;
}
#endif

}  // namespace

// Writes acc[v] as the sum of weight × value v over the rows that the taps name. The work narrows
// in stages: with 30 values, AVX2 takes 16, SSE2 the next 8 and the scalar loop the last 6.
// Without taps every sum is 0.
void AccumulateRows(const uint16_t* rows, size_t values, const lanczosmix* taps, int count, int* acc) {
    size_t done = 0;
#if defined(__SSE2__)
    // More taps than TapPairs can hold go through the scalar loop alone, which has no such limit.
    if (count > 0 && count <= 64) {
        // Static, so the processor is queried once and not for every row.
        static const bool avx2 = __builtin_cpu_supports("avx2");
        const TapPairs pairs(rows, values, taps, count);
        if (avx2)
            done = AccumulateAvx2(pairs, 0, values, acc);
        // Starts where AVX2 stopped, or at 0 if it did not run.
        done = AccumulateSse2(pairs, done, values, acc);
    }
#endif
    for (size_t v = done; v < values; ++v) {
        int sum = 0;
        for (int k = 0; k < count; ++k)
            sum += taps[k].weight * rows[static_cast<size_t>(taps[k].index) * values + v];
        acc[v] = sum;
    }
}

// Produces the 16.16 sums of output row y from the whole intermediate image, which holds srcHeight
// rows of `values` entries without padding.
void FilterIntermediateRow(const uint16_t* rows, size_t values, int y, int srcHeight, int dstHeight, int lobes,
                           int* acc) {
    // ComputeColumnScaleFactors returns no taps for equal heights, which would give a black row.
    // The shift by 8 equals a single tap of weight 256 on row y.
    if (srcHeight == dstHeight) {
        const uint16_t* in = rows + static_cast<size_t>(y) * values;
        for (size_t v = 0; v < values; ++v)
            acc[v] = in[v] << 8;
        return;
    }
    // Sized for six lobes, the most that _LanczosCoeff accepts.
    lanczosmix taps[LanczosMaxTaps(6)];
    const int count = CLanczosScaler::ComputeColumnScaleFactors(y, srcHeight, dstHeight, 0, taps, lobes);
    AccumulateRows(rows, values, taps, count, acc);
}

}  // namespace kavro::imagescalers

// Computes the taps of one output sample: it finds the sample's centre in the source, evaluates
// the kernel at the source samples in reach and lets Normalise turn the results into integers.
// Returns the number of taps written, or 0 for arguments it rejects. `taps` must have room for
// `limit` entries.
int _LanczosCoeff(int srcSize, int dstSize, int index, lanczosmix* taps, bool parity, bool fieldMode, int lobes) {
    if (srcSize < 1 || dstSize < 1 || lobes < 1 || lobes > kMaxLobes || !taps)
        return 0;
    // In field mode the tap indices count lines of one field, which has half the lines of the
    // frame.
    const int bound = fieldMode ? srcSize / 2 : srcSize;
    if (bound < 1)
        return 0;
    const bool reducing = srcSize > dstSize;
    const double r = static_cast<double>(srcSize) / dstSize;  // source samples per output sample
    double c = index;
    if (fieldMode) {
        const bool odd = (index & 1) != 0;
        // The shift applies only where the oddness of the index differs from `parity`. Reducing
        // 480 to 240 with parity false, index 3 gets 0.5 / 2 = 0.25, so c = 1.5 - 0.25 = 1.25.
        const double offset = (odd != parity) ? (reducing ? 0.5 / r : 0.5 * r) : 0.0;
        c = index * 0.5 - offset;
    }
    // Centre to centre, in full-resolution source samples.
    const double centre = (c + 0.5) * r - 0.5;

    // A reduction by 5 or more works on every m-th source sample.
    int m = 1;
    if (reducing) {
        // Going from 1920 to 100, the quotient falls from 19 to 9 to 4 as the size is halved
        // twice, so m ends at 4. This bounds the number of taps however strong the reduction is.
        int decimated = bound;
        while (decimated / dstSize > 4) {
            decimated /= 2;
            m *= 2;
        }
    }

    double raw[kTapCapacity];
    int sourceIndex[kTapCapacity];
    // With three lobes this is 31 taps when reducing and 7 otherwise. Seven occur when the centre
    // falls exactly on a source sample, as both ends then count.
    const int limit = reducing ? 2 * lobes * 5 + 1 : 2 * lobes + 1;
    int used = 0;
    if (!reducing) {
        // The kernel in source samples.
        const long first = static_cast<long>(std::ceil(centre - lobes));
        // Both ends are inclusive. A centre of 10.25 with three lobes reaches from 7.25 to 13.25
        // and so uses samples 8 to 13.
        const long last = static_cast<long>(std::floor(centre + lobes));
        for (long j = first; j <= last && used < limit; ++j) {
            // Samples beyond the edge are left out, not replaced by the edge sample. Normalise
            // spreads their share over the others.
            if (j < 0 || j >= bound)
                continue;
            raw[used] = Kernel(static_cast<double>(j) - centre, lobes);
            sourceIndex[used] = static_cast<int>(j);
            ++used;
        }
    } else {
        // The kernel in output samples, stretched over the source.
        const double reach = lobes * r;
        // j counts steps of m here, so the bounds are divided by m and the source index is j × m.
        const long first = static_cast<long>(std::ceil((centre - reach) / m));
        const long last = static_cast<long>(std::floor((centre + reach) / m));
        for (long j = first; j <= last && used < limit; ++j) {
            const long full = j * m;
            if (full < 0 || full >= bound)
                continue;
            // Dividing by r converts the distance to output samples, the unit the kernel's lobes
            // are measured in.
            const double d = (static_cast<double>(full) - centre) / r;
            // Rounding in the bounds can let in a sample slightly past the last lobe.
            if (d < -lobes || d > lobes)
                continue;
            raw[used] = Kernel(d, lobes);
            sourceIndex[used] = static_cast<int>(full);
            ++used;
        }
    }
    // Normalise would otherwise divide by a sum of 0.
    if (used == 0)
        return 0;
    return Normalise(raw, sourceIndex, used, taps);
}

CLanczosScaler::~CLanczosScaler() {
    if (intermediate_ && allocator_)
        allocator_->Free(intermediate_);
    intermediate_ = nullptr;
}

int CLanczosScaler::LanczosCoeff(int srcSize, int dstSize, int index, lanczosmix* taps, bool parity, bool fieldMode,
                                 int lobes) {
    return _LanczosCoeff(srcSize, dstSize, index, taps, parity, fieldMode, lobes);
}

// Fills `table` with one list per column: the column index, pairs of source index and weight, then
// -1. A further -1 in place of a column index ends the table, and the readers below depend on it.
bool CLanczosScaler::ComputeRowScaleFactors(short* table, int srcWidth, int dstWidth, int lobes) {
    // A column takes 2 entries plus 2 per tap: kRowTableEntries / 2 pairs.
    if (dstWidth < 1 || lobes > kLobes)
        return false;
    // The leading :: selects the global function. Without it the name would resolve to this
    // member.
    return ::ComputeRowScaleFactors(table, srcWidth, dstWidth, lobes, kRowTableEntries / 2);
}

int CLanczosScaler::ComputeColumnScaleFactors(int row, int srcHeight, int dstHeight, int fieldMode, lanczosmix* taps,
                                              int lobes) {
    // No taps here means that no filtering is needed. Callers must handle equal heights
    // themselves, as FilterIntermediateRow does.
    if (srcHeight == dstHeight)
        return 0;
    if (fieldMode == 0)
        return _LanczosCoeff(srcHeight, dstHeight, row, taps, false, false, lobes);
    if (fieldMode != 1 && fieldMode != 2)
        return 0;
    const int count = _LanczosCoeff(srcHeight, dstHeight, row, taps, false, true, lobes);
    // Turns field lines into frame lines of the same oddness as the output row: for row 5, tap 7
    // becomes 15. Field indices stay below srcHeight / 2, so the result stays inside the frame.
    for (int k = 0; k < count; ++k)
        taps[k].index = 2 * taps[k].index + (row % 2);
    return count;
}

bool ScalerArgumentsValid(int srcWidth, int srcHeight, int srcPitch, int dstWidth, int dstHeight, int dstPitch) {
    if (srcWidth < 1 || srcHeight < 1 || dstWidth < 1 || dstHeight < 1)
        return false;
    // The products are formed in 64 bits because 4 × width can exceed an int. Negative pitches
    // fail this test too.
    return static_cast<long long>(srcPitch) >= 4LL * srcWidth && static_cast<long long>(dstPitch) >= 4LL * dstWidth;
}

CImageScalerRGB32::~CImageScalerRGB32() {
    FreeScratchMemory();
    ThreadPoolDelete(&pool_);
}

bool CImageScalerRGB32::AllocScratchMemory(int dstWidth, int srcHeight) {
    // Buffers from an earlier call are released first, so repeated calls do not leak them.
    FreeScratchMemory();
    if (!allocator_ || dstWidth < 1 || srcHeight < 1)
        return false;
    // Eight bytes are reserved per pixel, while ScaleRow fills three 16-bit values, six bytes.
    const unsigned long long bytes =
        static_cast<unsigned long long>(dstWidth) * static_cast<unsigned long long>(srcHeight) * 8u;
    if (bytes > std::numeric_limits<unsigned long>::max() || bytes > std::numeric_limits<size_t>::max() / 2)
        return false;
    intermediate_ = static_cast<uint16_t*>(allocator_->Alloc(static_cast<unsigned long>(bytes)));
    rowTable_ = static_cast<short*>(allocator_->Alloc(kRowTableEntries * sizeof(short)));
    // It is both buffers or neither: if one allocation fails, the other is given back.
    if (!intermediate_ || !rowTable_) {
        FreeScratchMemory();
        return false;
    }
    return true;
}

// May be called repeatedly, since the pointers are cleared. Scale calls it after its work and the
// destructor calls it again.
void CImageScalerRGB32::FreeScratchMemory() {
    if (allocator_) {
        if (intermediate_)
            allocator_->Free(intermediate_);
        if (rowTable_)
            allocator_->Free(rowTable_);
    }
    intermediate_ = nullptr;
    rowTable_ = nullptr;
}

// The row table must already be filled for this srcWidth and dstWidth. The arguments are kept in
// members because the job receives only the object and a row number.
void CImageScalerRGB32::ScaleRowValues(const unsigned char* src, int srcWidth, int srcHeight, int srcPitch,
                                       uint16_t* intermediate, int dstWidth) {
    src_ = src;
    jobIntermediate_ = intermediate;
    srcWidth_ = srcWidth;
    srcHeight_ = srcHeight;
    srcPitch_ = srcPitch;
    dstWidth_ = dstWidth;
    // Must come before the job, as the row workers read the windows without changing them.
    BuildWindows();
    ThreadPoolRunJob(&pool_, srcHeight, &CImageScalerRGB32::ScaleRow, this);
}

// Recasts the tap lists of varying length as windows of one fixed width, so that the filter loop
// needs no test per tap. Whenever this is not possible window_ stays 0, and ScaleRow reads the
// table directly.
void CImageScalerRGB32::BuildWindows() {
    window_ = 0;
#if defined(__SSE2__)
    const short* table = rowTable_;
    int widest = 0;
    for (int at = 0; table[at] != -1;) {
        int first = 0x7FFF, last = -1;
        at = WalkColumn(table, at + 1, [&](int source, int) {
            first = source < first ? source : first;
            last = source > last ? source : last;
        });
        if (last >= first && last - first + 1 > widest)
            widest = last - first + 1;
    }
    // Rounded up to a multiple of 4, the filter's step: 6 or 7 source pixels give a window of 8.
    const int window = (widest + 3) & ~3;
    // A window wider than the row could not be placed without reading past its end.
    if (window == 0 || window > kMaxWindow || window > srcWidth_)
        return;
    try {
        windowStart_.assign(static_cast<size_t>(dstWidth_), 0);
        // Each column takes window / 2 pairs in four copies. The zero fill matters because weights
        // are ORed in below and unused positions must count as 0.
        windowWeights_.assign(static_cast<size_t>(dstWidth_) * (window / 2) * 4, 0);
    } catch (const std::bad_alloc&) {
        return;
    }
    for (int at = 0; table[at] != -1;) {
        const int column = table[at];
        int first = 0x7FFF;
        WalkColumn(table, at + 1, [&](int source, int) { first = source < first ? source : first; });
        // A column without taps gets a valid position and zero weights, so it comes out as 0.
        if (first == 0x7FFF)
            first = 0;
        // The window ends inside the row.
        const int start = first + window > srcWidth_ ? srcWidth_ - window : first;
        windowStart_[static_cast<size_t>(column)] = start;
        // Each pair of weights (w0 | w1 << 16) four times over, as the
        // multiply-adds take it.
        int32_t* pairs = &windowWeights_[static_cast<size_t>(column) * (window / 2) * 4];
        at = WalkColumn(table, at + 1, [&](int source, int weight) {
            // In a 100-pixel row with a window of 8, a first tap at 95 moves the start to 92.
            // Source 95 is then k = 3, the high half of pair 1.
            const int k = source - start;
            // The 16-bit cast stops the sign bits of a negative weight from spilling into the
            // other half of the pair.
            const uint32_t part = static_cast<uint16_t>(weight) << (k % 2 ? 16 : 0);
            for (int lane = 0; lane < 4; ++lane)
                pairs[(k / 2) * 4 + lane] =
                    static_cast<int32_t>(static_cast<uint32_t>(pairs[(k / 2) * 4 + lane]) | part);
        });
    }
    // Set last, so a positive value means that both arrays are complete.
    window_ = window;
#endif
}

void CImageScalerRGB32::ScaleRowWindowed(CImageScalerRGB32* s, const unsigned char* row, uint16_t* out) {
#if defined(__SSE2__)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    const int pairs = s->window_ / 2;
    // The negative lobes can push a sum below 0 or above 65535 next to sharp edges.
    auto clamp = [](int v) { return static_cast<uint16_t>(v < 0 ? 0 : v > 65535 ? 65535 : v); };
    for (int column = 0; column < s->dstWidth_; ++column) {
        const unsigned char* p = row + static_cast<size_t>(s->windowStart_[static_cast<size_t>(column)]) * 4;
        const int32_t* w = &s->windowWeights_[static_cast<size_t>(column) * pairs * 4];
        int sums[4];
        if (avx2)
            FilterWindowAvx2(p, w, s->window_, sums);
        else
            FilterWindowSse2(p, w, s->window_, sums);
        uint16_t* o = out + column * 3;
        // Stored in reverse, source bytes 2, 1, 0, and ScaleColumn relies on this order. The
        // fourth sum is dropped.
        o[0] = clamp(sums[2]);
        o[1] = clamp(sums[1]);
        o[2] = clamp(sums[0]);
    }
#else
    (void)s;
    (void)row;
    (void)out;
#endif
}

// Filters source row y into row y of the intermediate image. A call writes to its own output row
// only, so rows can run in parallel.
void CImageScalerRGB32::ScaleRow(void* self, int y) {
    auto* s = static_cast<CImageScalerRGB32*>(self);
    const unsigned char* row = s->src_ + static_cast<size_t>(y) * static_cast<size_t>(s->srcPitch_);
    uint16_t* out = s->jobIntermediate_ + static_cast<size_t>(y) * static_cast<size_t>(s->dstWidth_) * 3;
    if (s->window_ > 0) {
        ScaleRowWindowed(s, row, out);
        return;
    }
    const short* table = s->rowTable_;
    auto clamp = [](int v) { return static_cast<uint16_t>(v < 0 ? 0 : v > 65535 ? 65535 : v); };
    int at = 0;
    while (table[at] != -1) {
        // Results are placed by the column number in the table, not by the order of the lists.
        const int column = table[at++];
        int sums[4];  // filtered source bytes 0 to 3
#if defined(__SSE2__)
        // Two taps at a time: their pixels' bytes interleaved as 16-bit
        // pairs, multiplied by the pair of weights and added per byte.
        const __m128i zero = _mm_setzero_si128();
        __m128i acc = zero;
        while (table[at] != -1) {
            int a = table[at], wa = table[at + 1];
            // If no second tap follows, the first pixel is used twice, the second time with weight
            // 0.
            int b = a, wb = 0;
            at += 2;
            if (table[at] != -1) {
                b = table[at];
                wb = table[at + 1];
                at += 2;
            }
            int pa, pb;
            // Copying four bytes avoids any demand on the alignment of the source row.
            std::memcpy(&pa, row + a * 4, 4);
            std::memcpy(&pb, row + b * 4, 4);
            const __m128i pixels = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(pa), zero),
                                                      _mm_unpacklo_epi8(_mm_cvtsi32_si128(pb), zero));
            const __m128i weights = _mm_set1_epi32(
                static_cast<int>((static_cast<unsigned>(wb) << 16) | (static_cast<unsigned>(wa) & 0xFFFFu)));
            acc = _mm_add_epi32(acc, _mm_madd_epi16(pixels, weights));
        }
        // Steps over the -1 of this list to the next column index, or to the -1 that ends the
        // table.
        ++at;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(sums), acc);
#else
        // Only the first three sums are accumulated below, because the fourth is never written to
        // the output.
        sums[0] = sums[1] = sums[2] = sums[3] = 0;
        at = WalkColumn(table, at, [&](int source, int weight) {
            const unsigned char* p = row + source * 4;
            for (int k = 0; k < 3; ++k)
                sums[k] += weight * p[k];
        });
#endif
        uint16_t* o = out + column * 3;
        o[0] = clamp(sums[2]);
        o[1] = clamp(sums[1]);
        o[2] = clamp(sums[0]);
    }
}

CImageScalerConverterRGB32ToQuickTime::~CImageScalerConverterRGB32ToQuickTime() {
    ThreadPoolDelete(&pool_);
}

void CImageScalerConverterRGB32ToQuickTime::ScaleToQuickTimeBGRA(const unsigned char* src, int srcWidth, int srcHeight,
                                                                 int srcPitch, unsigned char* dst, int dstWidth,
                                                                 int dstHeight, int dstPitch) {
    Scale(kBGRA, src, srcWidth, srcHeight, srcPitch, dst, dstWidth, dstHeight, dstPitch);
}

void CImageScalerConverterRGB32ToQuickTime::ScaleToQuickTimeARGB(const unsigned char* src, int srcWidth, int srcHeight,
                                                                 int srcPitch, unsigned char* dst, int dstWidth,
                                                                 int dstHeight, int dstPitch) {
    Scale(kARGB, src, srcWidth, srcHeight, srcPitch, dst, dstWidth, dstHeight, dstPitch);
}

// Runs both passes. On invalid arguments, failed allocation or a row table that cannot be built it
// returns without touching dst.
void CImageScalerConverterRGB32ToQuickTime::Scale(JobKind kind, const unsigned char* src, int srcWidth, int srcHeight,
                                                  int srcPitch, unsigned char* dst, int dstWidth, int dstHeight,
                                                  int dstPitch) {
    if (!src || !dst || !ScalerArgumentsValid(srcWidth, srcHeight, srcPitch, dstWidth, dstHeight, dstPitch))
        return;
    if (!horizontal_.AllocScratchMemory(dstWidth, srcHeight))
        return;
    if (!CLanczosScaler::ComputeRowScaleFactors(horizontal_.RowTable(), srcWidth, dstWidth, kLobes)) {
        horizontal_.FreeScratchMemory();
        return;
    }
    horizontal_.ScaleRowValues(src, srcWidth, srcHeight, srcPitch, horizontal_.Intermediate(), dstWidth);

    // The vertical job reads the horizontal result in place, so the scratch memory must stay
    // allocated until that job has ended.
    vSrc_ = horizontal_.Intermediate();
    dst_ = dst;
    srcWidth_ = srcWidth;
    srcHeight_ = srcHeight;
    srcPitch_ = srcPitch;
    dstWidth_ = dstWidth;
    dstHeight_ = dstHeight;
    dstPitch_ = dstPitch;
    kind_ = kind;
    ThreadPoolRunJob(&pool_, dstHeight, &CImageScalerConverterRGB32ToQuickTime::ScaleColumn, this);
    horizontal_.FreeScratchMemory();
}

// Despite its name it makes one output row: it filters vertically across the intermediate rows,
// cuts the sums to bytes and writes the pixels in the requested order.
void CImageScalerConverterRGB32ToQuickTime::ScaleColumn(void* self, int y) {
    auto* s = static_cast<CImageScalerConverterRGB32ToQuickTime*>(self);
    const size_t values = static_cast<size_t>(s->dstWidth_) * 3;
    // Per-thread rows, reused between rows and calls: the 16.16 sums (the
    // filtered 8.8 values shifted up by 8), then the 8-bit results.
    thread_local std::vector<int> sums;
    thread_local std::vector<unsigned char> eights;
    sums.resize(values);
    eights.resize(values);
    int* acc = sums.data();
    kavro::imagescalers::FilterIntermediateRow(s->vSrc_, values, y, s->srcHeight_, s->dstHeight_, kLobes, acc);
    ToEightBits(acc, values, eights.data());
    const unsigned char* c = eights.data();  // filtered source bytes 2, 1, 0 per pixel
    // For bottom-up output row 0 goes to the last line of dst. Filtering still uses y, so only the
    // destination changes.
    const int row = s->bottomUp_ ? s->dstHeight_ - 1 - y : y;
    unsigned char* out = s->dst_ + static_cast<ptrdiff_t>(row) * s->dstPitch_;
    if (s->kind_ == kBGRA) {
        for (int x = 0; x < s->dstWidth_; ++x, c += 3, out += 4) {
            // c holds source bytes 2, 1, 0, so this restores the source order. The source's fourth
            // byte is replaced by 255.
            out[0] = c[2];
            out[1] = c[1];
            out[2] = c[0];
            out[3] = 255;
        }
    } else {
        for (int x = 0; x < s->dstWidth_; ++x, c += 3, out += 4) {
            out[0] = 255;
            out[1] = c[0];
            out[2] = c[1];
            out[3] = c[2];
        }
    }
}

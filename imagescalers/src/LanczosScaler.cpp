#include "kavro/imagescalers/LanczosScaler.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr double kPi = 3.1415926535;
constexpr int kLobes = 3;
// Room for the widest window of up to kMaxLobes lobes.
constexpr int kMaxLobes = 6;
constexpr int kTapCapacity = 2 * kMaxLobes * 5 + 1;

// The Lanczos kernel: sinc(d) × sinc(d / lobes), 1 at 0.
double Kernel(double d, int lobes) {
    if (d == 0.0)
        return 1.0;
    const double x = kPi * d;
    const double y = x / lobes;
    return (std::sin(x) / x) * (std::sin(y) / y);
}

// Turns raw weights into integers in 1/256 units that add up to 256:
// rounded half away from zero, zero weights dropped, the remainder added to
// the (first) largest weight. Returns the number of taps kept.
int Normalise(const double* raw, const int* index, int used, lanczosmix* taps) {
    double sum = 0.0;
    for (int k = 0; k < used; ++k)
        sum += raw[k];
    int count = 0;
    int total = 0;
    for (int k = 0; k < used; ++k) {
        const double v = raw[k] * 256.0 / sum;
        const int weight = v > 0.5 ? static_cast<int>(v + 0.5) : static_cast<int>(v - 0.5);
        if (weight == 0)
            continue;
        taps[count].index = index[k];
        taps[count].weight = weight;
        total += weight;
        ++count;
    }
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
    while (table[at] != -1) {
        visit(table[at], table[at + 1]);
        at += 2;
    }
    return at + 1;
}

// acc[v] += Σ weight × row[v] over the taps' intermediate rows of `values`
// 16-bit values each.
void AccumulateRows(const uint16_t* rows, size_t values, const lanczosmix* taps, int count, int* acc) {
    int k = 0;
#if defined(__SSE2__)
    // Two rows at a time through 16-bit multiply-adds: the unsigned values
    // are offset by −32768 to fit, which takes 32768 × (w0 + w1) off each
    // sum; that is added back.
    const __m128i flip = _mm_set1_epi16(static_cast<short>(0x8000));
    const size_t wide = values & ~size_t(7);
    for (; k + 1 < count; k += 2) {
        const uint16_t* r0 = rows + static_cast<size_t>(taps[k].index) * values;
        const uint16_t* r1 = rows + static_cast<size_t>(taps[k + 1].index) * values;
        const int w0 = taps[k].weight, w1 = taps[k + 1].weight;
        const __m128i weights =
            _mm_set1_epi32(static_cast<int>((static_cast<unsigned>(w1) << 16) | (static_cast<unsigned>(w0) & 0xFFFFu)));
        const __m128i back = _mm_set1_epi32(32768 * (w0 + w1));
        size_t v = 0;
        for (; v < wide; v += 8) {
            const __m128i a = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r0 + v)), flip);
            const __m128i b = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r1 + v)), flip);
            __m128i* out = reinterpret_cast<__m128i*>(acc + v);
            const __m128i lo = _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(a, b), weights), back);
            const __m128i hi = _mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(a, b), weights), back);
            _mm_storeu_si128(out, _mm_add_epi32(_mm_loadu_si128(out), lo));
            _mm_storeu_si128(out + 1, _mm_add_epi32(_mm_loadu_si128(out + 1), hi));
        }
        for (; v < values; ++v)
            acc[v] += w0 * r0[v] + w1 * r1[v];
    }
#endif
    for (; k < count; ++k) {
        const uint16_t* r = rows + static_cast<size_t>(taps[k].index) * values;
        const int w = taps[k].weight;
        for (size_t v = 0; v < values; ++v)
            acc[v] += w * r[v];
    }
}

}  // namespace

int _LanczosCoeff(int srcSize, int dstSize, int index, lanczosmix* taps, bool parity, bool fieldMode, int lobes) {
    if (srcSize < 1 || dstSize < 1 || lobes < 1 || lobes > kMaxLobes || !taps)
        return 0;
    const int bound = fieldMode ? srcSize / 2 : srcSize;
    if (bound < 1)
        return 0;
    const bool reducing = srcSize > dstSize;
    const double r = static_cast<double>(srcSize) / dstSize;  // source samples per output sample
    double c = index;
    if (fieldMode) {
        const bool odd = (index & 1) != 0;
        const double offset = (odd != parity) ? (reducing ? 0.5 / r : 0.5 * r) : 0.0;
        c = index * 0.5 - offset;
    }
    // Centre to centre, in full-resolution source samples.
    const double centre = (c + 0.5) * r - 0.5;

    // A reduction by 5 or more works on every m-th source sample.
    int m = 1;
    if (reducing) {
        int decimated = bound;
        while (decimated / dstSize > 4) {
            decimated /= 2;
            m *= 2;
        }
    }

    double raw[kTapCapacity];
    int sourceIndex[kTapCapacity];
    const int limit = reducing ? 2 * lobes * 5 + 1 : 2 * lobes + 1;
    int used = 0;
    if (!reducing) {
        // The kernel in source samples.
        const long first = static_cast<long>(std::ceil(centre - lobes));
        const long last = static_cast<long>(std::floor(centre + lobes));
        for (long j = first; j <= last && used < limit; ++j) {
            if (j < 0 || j >= bound)
                continue;
            raw[used] = Kernel(static_cast<double>(j) - centre, lobes);
            sourceIndex[used] = static_cast<int>(j);
            ++used;
        }
    } else {
        // The kernel in output samples, stretched over the source.
        const double reach = lobes * r;
        const long first = static_cast<long>(std::ceil((centre - reach) / m));
        const long last = static_cast<long>(std::floor((centre + reach) / m));
        for (long j = first; j <= last && used < limit; ++j) {
            const long full = j * m;
            if (full < 0 || full >= bound)
                continue;
            const double d = (static_cast<double>(full) - centre) / r;
            if (d < -lobes || d > lobes)
                continue;
            raw[used] = Kernel(d, lobes);
            sourceIndex[used] = static_cast<int>(full);
            ++used;
        }
    }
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

bool CLanczosScaler::ComputeRowScaleFactors(short* table, int srcWidth, int dstWidth, int lobes) {
    if (!table || srcWidth < 1 || dstWidth < 1 || srcWidth > std::numeric_limits<short>::max() ||
        dstWidth > std::numeric_limits<short>::max() || lobes < 1 || lobes > kLobes)
        return false;
    lanczosmix taps[LanczosMaxTaps(kLobes)];
    int at = 0;
    for (int i = 0; i < dstWidth; ++i) {
        const int count = _LanczosCoeff(srcWidth, dstWidth, i, taps, false, false, lobes);
        // The column's index, its pairs and its −1, and room for the final −1.
        if (at + 2 + 2 * count + 1 > kRowTableEntries)
            return false;
        table[at++] = static_cast<short>(i);
        for (int k = 0; k < count; ++k) {
            table[at++] = static_cast<short>(taps[k].index);
            table[at++] = static_cast<short>(taps[k].weight);
        }
        table[at++] = -1;
    }
    table[at] = -1;
    return true;
}

int CLanczosScaler::ComputeColumnScaleFactors(int row, int srcHeight, int dstHeight, int fieldMode, lanczosmix* taps,
                                              int lobes) {
    if (srcHeight == dstHeight)
        return 0;
    if (fieldMode == 0)
        return _LanczosCoeff(srcHeight, dstHeight, row, taps, false, false, lobes);
    if (fieldMode != 1 && fieldMode != 2)
        return 0;
    const int count = _LanczosCoeff(srcHeight, dstHeight, row, taps, false, true, lobes);
    for (int k = 0; k < count; ++k)
        taps[k].index = 2 * taps[k].index + (row % 2);
    return count;
}

bool ScalerArgumentsValid(int srcWidth, int srcHeight, int srcPitch, int dstWidth, int dstHeight, int dstPitch) {
    if (srcWidth < 1 || srcHeight < 1 || dstWidth < 1 || dstHeight < 1)
        return false;
    return static_cast<long long>(srcPitch) >= 4LL * srcWidth && static_cast<long long>(dstPitch) >= 4LL * dstWidth;
}

CImageScalerRGB32::~CImageScalerRGB32() {
    FreeScratchMemory();
    ThreadPoolDelete(&pool_);
}

bool CImageScalerRGB32::AllocScratchMemory(int dstWidth, int srcHeight) {
    FreeScratchMemory();
    if (!allocator_ || dstWidth < 1 || srcHeight < 1)
        return false;
    const unsigned long long bytes =
        static_cast<unsigned long long>(dstWidth) * static_cast<unsigned long long>(srcHeight) * 8u;
    if (bytes > std::numeric_limits<unsigned long>::max() || bytes > std::numeric_limits<size_t>::max() / 2)
        return false;
    intermediate_ = static_cast<uint16_t*>(allocator_->Alloc(static_cast<unsigned long>(bytes)));
    rowTable_ = static_cast<short*>(allocator_->Alloc(kRowTableEntries * sizeof(short)));
    if (!intermediate_ || !rowTable_) {
        FreeScratchMemory();
        return false;
    }
    return true;
}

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

void CImageScalerRGB32::ScaleRowValues(const unsigned char* src, int srcWidth, int srcHeight, int srcPitch,
                                       uint16_t* intermediate, int dstWidth) {
    src_ = src;
    jobIntermediate_ = intermediate;
    srcWidth_ = srcWidth;
    srcHeight_ = srcHeight;
    srcPitch_ = srcPitch;
    dstWidth_ = dstWidth;
    ThreadPoolRunJob(&pool_, srcHeight, &CImageScalerRGB32::ScaleRow, this);
}

void CImageScalerRGB32::ScaleRow(void* self, int y) {
    auto* s = static_cast<CImageScalerRGB32*>(self);
    const unsigned char* row = s->src_ + static_cast<size_t>(y) * static_cast<size_t>(s->srcPitch_);
    uint16_t* out = s->jobIntermediate_ + static_cast<size_t>(y) * static_cast<size_t>(s->dstWidth_) * 3;
    const short* table = s->rowTable_;
    auto clamp = [](int v) { return static_cast<uint16_t>(v < 0 ? 0 : v > 65535 ? 65535 : v); };
    int at = 0;
    while (table[at] != -1) {
        const int column = table[at++];
        int sums[4];  // filtered source bytes 0 to 3
#if defined(__SSE2__)
        // Two taps at a time: their pixels' bytes interleaved as 16-bit
        // pairs, multiplied by the pair of weights and added per byte.
        const __m128i zero = _mm_setzero_si128();
        __m128i acc = zero;
        while (table[at] != -1) {
            int a = table[at], wa = table[at + 1];
            int b = a, wb = 0;
            at += 2;
            if (table[at] != -1) {
                b = table[at];
                wb = table[at + 1];
                at += 2;
            }
            int pa, pb;
            std::memcpy(&pa, row + a * 4, 4);
            std::memcpy(&pb, row + b * 4, 4);
            const __m128i pixels = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(pa), zero),
                                                      _mm_unpacklo_epi8(_mm_cvtsi32_si128(pb), zero));
            const __m128i weights = _mm_set1_epi32(
                static_cast<int>((static_cast<unsigned>(wb) << 16) | (static_cast<unsigned>(wa) & 0xFFFFu)));
            acc = _mm_add_epi32(acc, _mm_madd_epi16(pixels, weights));
        }
        ++at;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(sums), acc);
#else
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

void CImageScalerConverterRGB32ToQuickTime::ScaleColumn(void* self, int y) {
    auto* s = static_cast<CImageScalerConverterRGB32ToQuickTime*>(self);
    const size_t values = static_cast<size_t>(s->dstWidth_) * 3;
    // Per-thread accumulator row, reused between rows and calls.
    thread_local std::vector<int> sums;
    const int* channels;
    if (s->srcHeight_ == s->dstHeight_) {
        sums.assign(s->vSrc_ + static_cast<size_t>(y) * values, s->vSrc_ + static_cast<size_t>(y + 1) * values);
    } else {
        lanczosmix taps[LanczosMaxTaps(kLobes)];
        const int count = CLanczosScaler::ComputeColumnScaleFactors(y, s->srcHeight_, s->dstHeight_, 0, taps, kLobes);
        sums.assign(values, 0);
        AccumulateRows(s->vSrc_, values, taps, count, sums.data());
        int* acc = sums.data();
        for (size_t v = 0; v < values; ++v)
            acc[v] >>= 8;
    }
    channels = sums.data();
    const int row = s->bottomUp_ ? s->dstHeight_ - 1 - y : y;
    unsigned char* out = s->dst_ + static_cast<ptrdiff_t>(row) * s->dstPitch_;
    auto eight = [](int v) { return static_cast<unsigned char>(v < 0 ? 0 : v > 65535 ? 255 : v >> 8); };
    if (s->kind_ == kBGRA) {
        for (int x = 0; x < s->dstWidth_; ++x) {
            const int* c = channels + x * 3;  // filtered source bytes 2, 1, 0
            out[x * 4 + 0] = eight(c[2]);
            out[x * 4 + 1] = eight(c[1]);
            out[x * 4 + 2] = eight(c[0]);
            out[x * 4 + 3] = 255;
        }
    } else {
        for (int x = 0; x < s->dstWidth_; ++x) {
            const int* c = channels + x * 3;
            out[x * 4 + 0] = 255;
            out[x * 4 + 1] = eight(c[0]);
            out[x * 4 + 2] = eight(c[1]);
            out[x * 4 + 3] = eight(c[2]);
        }
    }
}

/*
 * Resamples images with Lanczos weights in two passes. ComputeRowScaleFactors fills a flat table
 * of shorts, which the row kernels walk through FilterColumns to turn a source row into an
 * intermediate row. The column kernels then blend intermediate rows using the tap list in
 * factors[row], and write the final pixel layout. Weights count in 1/256ths, so 256 stands for
 * 1.0. The intermediate is 16-bit for most formats, bytes for YUV and packed 10-bit slots for
 * DPX0, so a column kernel must be paired with a row kernel that wrote the layout it reads.
 */
#include "kavro/imagescalers/LanczosKernels.h"

#include <cstdlib>
#include <cstring>
#include <limits>

#include "LanczosPasses.h"
#include "PixelAccess.h"
#include "kavro/imagescalers/PixelConverters.h"

using kavro::imagescalers::Clamp;
using kavro::imagescalers::FilterColumns;
using kavro::imagescalers::Sum16;

namespace {

// Sizes the stack tap buffers in both factor functions below, so their lobes checks must keep
// testing against this same value.
constexpr int kMaxLobes = 6;

// Σ weight × value v of the taps' rows >> 8, clamped to 0..hi; value v of
// row `row` itself without taps.
template <typename T>
int ColumnValue(const T* intermediate, size_t rowValues, size_t v, const COL_SCALE_FACTORS& f, int row, int hi) {
    if (f.count == 0)
        return intermediate[static_cast<size_t>(row) * rowValues + v];
    int sum = 0;
    // The tap index is widened to size_t before the multiplication, so offsets into a large
    // intermediate are not computed in int.
    for (int k = 0; k < f.count; ++k)
        sum += f.taps[k].weight * intermediate[static_cast<size_t>(f.taps[k].index) * rowValues + v];
    // Negative weights let a sum leave the value range. For example, weights -16, 144, 144, -16
    // over 0, 255, 255, 0 give 73440, which shifts to 286 and clamps to 255 when hi is 255.
    return Clamp(sum >> 8, 0, hi);
}

// Only the low 32 bits of the slot count. After the byte swap, fields 0, 1 and 2 sit at shifts 22,
// 12 and 2, which leaves the two lowest bits unread.
int Dpx0Field(uint64_t slot, int field) {
    const uint32_t word = __builtin_bswap32(static_cast<uint32_t>(slot));
    return static_cast<int>((word >> (22 - 10 * field)) & 0x3FF);
}

// The swapped 32-bit word widens to 64 bits, so the upper half of a slot is zero.
uint64_t Dpx0Slot(uint32_t r, uint32_t g, uint32_t b) {
    return __builtin_bswap32(PackDPX0(r, g, b));
}

}  // namespace

// Writes, for each output column, its number, then index and weight pairs, then -1, with one more
// -1 to end the table. FilterColumns tests for -1 only where a column number or an index stands,
// so a weight of -1 does not end a list. A false return can leave the table partly written and
// without its final mark, so it must not be used then.
bool ComputeRowScaleFactors(short* table, int srcWidth, int dstWidth, int lobes, int capacity) {
    const int columns = dstWidth < 0 ? -dstWidth : dstWidth;
    // Columns and source indices are stored as shorts, which limits both widths to 32767.
    if (!table || srcWidth < 1 || columns < 1 || srcWidth > std::numeric_limits<short>::max() ||
        columns > std::numeric_limits<short>::max() || lobes < 1 || lobes > kMaxLobes || capacity < 1)
        return false;
    lanczosmix taps[LanczosMaxTaps(kMaxLobes)];
    int pairs = 0, at = 0;
    for (int i = 0; i < columns; ++i) {
        // A negative dstWidth mirrors the row: with -4, output column 0 gets the taps computed for
        // column 3.
        const int column = dstWidth < 0 ? columns - 1 - i : i;
        const int count = _LanczosCoeff(srcWidth, columns, column, taps, false, false, lobes);
        // Capacity counts pairs of shorts. A column takes its number, two shorts per tap and a -1,
        // which is 2 * (count + 1) shorts or count + 1 pairs.
        pairs += count + 1;
        // Reaching capacity already fails, because the final -1 needs room after the last column.
        // Two columns of 4 taps use 10 pairs, so capacity must be at least 11.
        if (pairs >= capacity)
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

// Returns the tap count and hands the caller an array to release with free(). Whenever it returns
// 0 and taps is not null, *taps is null, so there is nothing to release.
int ComputeColumnScaleFactors(int row, int srcHeight, int dstHeight, int fieldMode, lanczosmix** taps, int lobes) {
    if (!taps)
        return 0;
    *taps = nullptr;
    if (lobes < 1 || lobes > kMaxLobes)
        return 0;
    // The taps are computed on the stack first, so the heap block can be sized to the actual
    // count.
    lanczosmix local[LanczosMaxTaps(kMaxLobes)];
    const int count = CLanczosScaler::ComputeColumnScaleFactors(row, srcHeight, dstHeight, fieldMode, local, lobes);
    if (count <= 0)
        return 0;
    void* block = nullptr;
    if (posix_memalign(&block, 16, static_cast<size_t>(count) * sizeof(lanczosmix)) != 0)
        return 0;
    std::memcpy(block, local, static_cast<size_t>(count) * sizeof(lanczosmix));
    *taps = static_cast<lanczosmix*>(block);
    return count;
}

// ---- Row kernels ----

void ScaleYU64RowLuma(const uint16_t* src, uint16_t* dst, const short* table) {
    // Pixel x's luma is word 2x of the row.
    FilterColumns<1>(
        table, [src](int x, int) { return int(src[2 * x]); },
        [dst](int column, const int* s) { dst[2 * column] = Sum16(s[0]); });
}

// The table counts pixel pairs, not pixels: entry p covers words 4p + 1 and 4p + 3. It writes only
// the odd words, so the luma kernel must also run to complete the row.
void ScaleYU64RowChroma(const uint16_t* src, uint16_t* dst, const short* table) {
    FilterColumns<2>(
        table, [src](int p, int k) { return int(src[4 * p + 1 + 2 * k]); },
        [dst](int column, const int* s) {
            dst[4 * column + 1] = Sum16(s[0]);
            dst[4 * column + 3] = Sum16(s[1]);
        });
}

// The sums are stored without the usual shift by 8, which keeps the fraction for the column pass.
// A flat 255 under weights totalling 256 becomes 65280, and ScaleRGB32Column shifts it back to
// 255.
void ScaleRGB32Row(const unsigned char* src, uint16_t* dst, const short* table) {
    FilterColumns<4>(
        table, [src](int x, int k) { return int(src[4 * x + k]); },
        [dst](int column, const int* s) {
            for (int k = 0; k < 4; ++k)
                dst[4 * column + k] = static_cast<uint16_t>(Clamp(s[k], 0, 65535));
        });
}

void ScaleR408Row(const unsigned char* src, uint16_t* dst, const short* table) {
    ScaleRGB32Row(src, dst, table);
}

void ScaleRG48Row(const uint16_t* src, uint16_t* dst, const short* table) {
    FilterColumns<3>(
        table, [src](int x, int k) { return int(src[3 * x + k]); },
        [dst](int column, const int* s) {
            for (int k = 0; k < 3; ++k)
                dst[3 * column + k] = Sum16(s[k]);
        });
}

// The factor 64 and the weight scale of 256 together make 2^14, which the shift by 14 removes. A
// flat 1023 therefore comes out as 1023, and the intermediate keeps 10 bits per field.
void ScaleDPX0Row(const uint64_t* src, uint64_t* dst, const short* table) {
    FilterColumns<3>(
        table, [src](int x, int k) { return Dpx0Field(src[x], k) * 64; },
        [dst](int column, const int* s) {
            uint32_t f[3];
            for (int k = 0; k < 3; ++k)
                f[k] = static_cast<uint32_t>(Clamp(s[k] >> 14, 0, 1023));
            dst[column] = Dpx0Slot(f[0], f[1], f[2]);
        });
}

// Swapping happens before weighting, since the sums need host-order values. The intermediate is in
// host order with alpha last, which is the order the B64A column kernels index.
void ScaleB64ARow(const uint16_t* src, uint16_t* dst, const short* table, int swap) {
    const bool sw = swap != 0;
    // Words 1, 2, 3, then word 0 (alpha), each filtered by the same taps.
    FilterColumns<4>(
        table,
        [src, sw](int x, int k) {
            const uint16_t w = src[4 * x + (k + 1) % 4];
            return int(sw ? __builtin_bswap16(w) : w);
        },
        [dst](int column, const int* s) {
            for (int k = 0; k < 4; ++k)
                dst[4 * column + k] = Sum16(s[k]);
        });
}

// Fills only the odd bytes and rounds down to 8 bits, so no fraction reaches the column pass.
// ScaleYUVRowChroma fills the even bytes, using a table counted in pixel pairs.
void ScaleYUVRowLuma(const unsigned char* src, unsigned char* dst, const short* table) {
    FilterColumns<1>(
        table, [src](int x, int) { return int(src[2 * x + 1]); },
        [dst](int column, const int* s) {
            dst[2 * column + 1] = static_cast<unsigned char>(Clamp(s[0] >> 8, 0, 255));
        });
}

void ScaleYUVRowChroma(const unsigned char* src, unsigned char* dst, const short* table) {
    FilterColumns<2>(
        table, [src](int p, int k) { return int(src[4 * p + 2 * k]); },
        [dst](int column, const int* s) {
            dst[4 * column] = static_cast<unsigned char>(Clamp(s[0] >> 8, 0, 255));
            dst[4 * column + 2] = static_cast<unsigned char>(Clamp(s[1] >> 8, 0, 255));
        });
}

// ---- Column-value helpers ----

int ScaleYUV64ColumnValues(const uint16_t* in, size_t rowValues, int row, size_t v, const COL_SCALE_FACTORS& f) {
    return ColumnValue(in, rowValues, v, f, row, 65535);
}
int ScaleRGBColumnValues(const uint16_t* in, size_t rowValues, int row, size_t v, const COL_SCALE_FACTORS& f) {
    return ColumnValue(in, rowValues, v, f, row, 65535);
}
// The limit is 255 because this intermediate holds bytes.
int ScaleYUVColumnValues(const unsigned char* in, size_t rowValues, int row, size_t v, const COL_SCALE_FACTORS& f) {
    return ColumnValue(in, rowValues, v, f, row, 255);
}
int ScaleRG48ColumnValues(const uint16_t* in, size_t rowValues, int row, size_t v, const COL_SCALE_FACTORS& f) {
    return ColumnValue(in, rowValues, v, f, row, 65535);
}
int ScaleB64AColumnValues(const uint16_t* in, size_t rowValues, int row, size_t v, const COL_SCALE_FACTORS& f) {
    return ColumnValue(in, rowValues, v, f, row, 65535);
}
// Repeats the scheme of ColumnValue per field, because a packed slot has to be split before
// weighting; otherwise one field would carry into the next.
int ScaleDPX0ColumnValues(const uint64_t* in, size_t rowValues, int row, size_t v, int field,
                          const COL_SCALE_FACTORS& f) {
    if (f.count == 0)
        return Dpx0Field(in[static_cast<size_t>(row) * rowValues + v], field);
    int sum = 0;
    for (int k = 0; k < f.count; ++k)
        sum += f.taps[k].weight * Dpx0Field(in[static_cast<size_t>(f.taps[k].index) * rowValues + v], field);
    return Clamp(sum >> 8, 0, 1023);
}

// ---- Column kernels ----

void ScaleYU64Column(int row, int width, const uint16_t* in, uint16_t* dst, const COL_SCALE_FACTORS* factors) {
    // Both the amount written and the row stride of the intermediate. Width is rounded down to
    // whole pairs, so width 5 gives 8 words, or 4 pixels, and the intermediate rows must be packed
    // to that same length.
    const size_t values = static_cast<size_t>(width / 2) * 4;
    for (size_t v = 0; v < values; ++v)
        dst[v] = static_cast<uint16_t>(ScaleYUV64ColumnValues(in, values, row, v, factors[row]));
}

void ScaleYU64ToBGRA64Column(int row, int width, const uint16_t* in, uint16_t* dst, const COL_SCALE_FACTORS* factors,
                             int swap) {
    // Built once on the first call and reused by later ones.
    static const CImageConverterYU64ToRGB mode0;
    const size_t values = static_cast<size_t>(width / 2) * 4;
    for (size_t p = 0; p < values; p += 4) {
        int w[4];
        for (int k = 0; k < 4; ++k)
            w[k] = ScaleYUV64ColumnValues(in, values, row, p + k, factors[row]);
        // YU64: words Y0, Cr, Y1, Cb.
        for (int k = 0; k < 2; ++k) {
            int rgb[3];
            // Both pixels of a pair use the same chroma words, 1 and 3, and differ only in luma.
            mode0.ConvertToBGRA64(w[2 * k], w[1], w[3], rgb[0], rgb[1], rgb[2]);
            // Four input words carry two pixels, so p / 2 is the first pixel of the pair. For p =
            // 4 the outputs are pixels 2 and 3, starting at words 8 and 12.
            uint16_t* o = dst + (p / 2 + k) * 4;
            const uint16_t out[4] = {0xFFFF, uint16_t(rgb[0]), uint16_t(rgb[1]), uint16_t(rgb[2])};
            for (int c = 0; c < 4; ++c)
                o[c] = swap ? __builtin_bswap16(out[c]) : out[c];
        }
    }
}

// Dividing by 65280, which is 255 * 256, maps an 8-bit 255 held in the high byte to 1.0. The
// largest word, 65535, lands slightly above 1.0.
void ScaleYU64ToR4FLColumn(int row, int width, const uint16_t* in, float* dst, const COL_SCALE_FACTORS* factors) {
    const size_t values = static_cast<size_t>(width / 2) * 4;
    for (size_t p = 0; p < values; p += 4) {
        float w[4];
        for (int k = 0; k < 4; ++k)
            w[k] = static_cast<float>(ScaleYUV64ColumnValues(in, values, row, p + k, factors[row])) / 65280.0f;
        for (int k = 0; k < 2; ++k) {
            float* o = dst + (p / 2 + k) * 4;
            o[0] = 1.0f;
            o[1] = w[2 * k];
            o[2] = w[3];  // Cb
            o[3] = w[1];  // Cr
        }
    }
}

void ScaleRGB32Column(int row, int width, const uint16_t* in, unsigned char* dst, const COL_SCALE_FACTORS* factors,
                      int mode, ScaleRowCallback callback) {
    const size_t values = static_cast<size_t>(width) * 4;
    for (int x = 0; x < width; ++x) {
        unsigned char c[4];
        for (int k = 0; k < 4; ++k)
            c[k] = static_cast<unsigned char>(ScaleRGBColumnValues(in, values, row, x * 4 + k, factors[row]) >> 8);
        unsigned char* o = dst + x * 4;
        // Mode 1 keeps the byte order of the intermediate. Any other mode writes 255 first and the
        // first three bytes reversed, dropping the fourth.
        if (mode == 1) {
            std::memcpy(o, c, 4);
        } else {
            o[0] = 255;
            o[1] = c[2];
            o[2] = c[1];
            o[3] = c[0];
        }
    }
    // The callback is optional and runs once, after the whole row has been written.
    if (callback)
        callback(row, width, mode == 1 ? 1 : 0);
}

void ScaleR408Column(int row, int width, const uint16_t* in, unsigned char* dst, const COL_SCALE_FACTORS* factors) {
    const size_t values = static_cast<size_t>(width) * 4;
    for (int x = 0; x < width; ++x) {
        int c[4];
        for (int k = 0; k < 4; ++k)
            c[k] = ScaleRGBColumnValues(in, values, row, x * 4 + k, factors[row]) >> 8;
        unsigned char* o = dst + x * 4;
        o[0] = static_cast<unsigned char>(c[3]);
        // Byte 0 of the intermediate moves to second place and is capped at 219, while byte 3
        // moves to the front and keeps its full range.
        o[1] = static_cast<unsigned char>(Clamp(c[0], 0, 219));
        o[2] = static_cast<unsigned char>(c[1]);
        o[3] = static_cast<unsigned char>(c[2]);
    }
}

void ScaleYUVColumn(int row, int width, const unsigned char* in, unsigned char* dst, const COL_SCALE_FACTORS* factors) {
    const size_t values = static_cast<size_t>(width / 2) * 4;
    for (size_t v = 0; v < values; ++v)
        dst[v] = static_cast<unsigned char>(ScaleYUVColumnValues(in, values, row, v, factors[row]));
}

void ScaleRG48Column(int row, int width, const uint16_t* in, uint16_t* dst, const COL_SCALE_FACTORS* factors,
                     int swap) {
    const size_t values = static_cast<size_t>(width) * 3;
    for (size_t v = 0; v < values; ++v) {
        const auto w = static_cast<uint16_t>(ScaleRG48ColumnValues(in, values, row, v, factors[row]));
        // The swap comes last, because filtering works on host-order words.
        dst[v] = swap ? __builtin_bswap16(w) : w;
    }
}

void ScaleDPX0Column(int row, int width, const uint64_t* in, uint64_t* dst, const COL_SCALE_FACTORS* factors) {
    const size_t values = static_cast<size_t>(width);
    for (size_t x = 0; x < values; ++x) {
        uint32_t f[3];
        for (int k = 0; k < 3; ++k)
            f[k] = static_cast<uint32_t>(ScaleDPX0ColumnValues(in, values, row, x, k, factors[row]));
        dst[x] = Dpx0Slot(f[0], f[1], f[2]);
    }
}

void ScaleB64AColumn(int row, int width, const uint16_t* in, uint16_t* dst, const COL_SCALE_FACTORS* factors) {
    const size_t values = static_cast<size_t>(width) * 4;
    // Undoes the rotation made by ScaleB64ARow: alpha, stored last in the intermediate, returns to
    // word 0.
    static constexpr int kOrder[4] = {3, 0, 1, 2};
    for (int x = 0; x < width; ++x)
        for (int k = 0; k < 4; ++k) {
            const auto w =
                static_cast<uint16_t>(ScaleB64AColumnValues(in, values, row, x * 4 + kOrder[k], factors[row]));
            dst[x * 4 + k] = kavro::imagescalers::kSwapForBigEndian ? __builtin_bswap16(w) : w;
        }
}

void ScaleB64AToBGRAColumn(int row, int width, const uint16_t* in, unsigned char* dst, const COL_SCALE_FACTORS* factors,
                           int mode, ScaleRowCallback callback) {
    const size_t values = static_cast<size_t>(width) * 4;
    // Reverses the three colour words and leaves alpha last; the shift by 8 then keeps the high
    // byte of each. Mode does not affect these bytes, only the value passed to the callback.
    static constexpr int kOrder[4] = {2, 1, 0, 3};
    for (int x = 0; x < width; ++x)
        for (int k = 0; k < 4; ++k)
            dst[x * 4 + k] = static_cast<unsigned char>(
                ScaleB64AColumnValues(in, values, row, x * 4 + kOrder[k], factors[row]) >> 8);
    if (callback)
        callback(row, width, mode == 1 ? 1 : 0);
}

void ScaleB64AToR4FLColumn(int row, int width, const uint16_t* in, float* dst, const COL_SCALE_FACTORS* factors,
                           float scale) {
    const size_t values = static_cast<size_t>(width) * 4;
    // A scale of 0 means no scaling, which also avoids a division by zero.
    const float s = scale != 0.0f ? scale : 1.0f;
    for (int x = 0; x < width; ++x) {
        float c[4];
        for (int k = 0; k < 4; ++k)
            c[k] = static_cast<float>(ScaleB64AColumnValues(in, values, row, x * 4 + k, factors[row])) / s;
        const float r = c[0], g = c[1], b = c[2];
        float* o = dst + x * 4;
        o[0] = c[3];
        // The luma weights add up to 0.859, about 219/255, so r = g = b = 1.0 gives 0.859 with no
        // black offset added.
        o[1] = 0.183f * r + 0.614f * g + 0.062f * b;
        // The weights of each chroma row cancel out, so any grey yields the 0.502 midpoint, about
        // 128/255.
        o[2] = -0.101f * r - 0.338f * g + 0.439f * b + 0.502f;
        o[3] = 0.439f * r - 0.399f * g - 0.040f * b + 0.502f;
    }
}

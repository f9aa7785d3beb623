// Free Lanczos row and column kernels over caller-owned buffers, for callers
// that drive the two passes themselves. A row kernel filters one source row
// into one intermediate row through a row factor table (LanczosScaler.h);
// a column kernel filters output row `row` from the intermediate (rows of
// the kernel's own width, packed) through that row's COL_SCALE_FACTORS
// entry, or copies intermediate row `row` when its tap count is 0. Sums of
// 16-bit values are shifted right by 8 and clamped to the channel's range.
// YU64 intermediates keep the YU64 layout: words Y0, Cr, Y1, Cb per pair.
// DPX0 kernels hold one pixel per 64-bit slot, the big-endian DPX0 word in
// its low 32 bits. Pure functions; any thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kavro/imagescalers/LanczosScaler.h"

// Fills a row factor table for srcWidth to |dstWidth| columns with a
// capacity in pairs of entries (taps + 1 per column). Returns false as soon
// as the running count reaches the capacity. A negative dstWidth writes the
// columns mirrored: entry i carries the taps of column |dstWidth| − 1 − i.
bool ComputeRowScaleFactors(short* table, int srcWidth, int dstWidth, int lobes, int capacity);

// The taps of output row `row` (field modes as CLanczosScaler's) copied into
// a new 16-byte-aligned block that the caller releases with std::free.
// Returns the count; 0 and a null block for equal heights, an invalid mode
// or no taps.
int ComputeColumnScaleFactors(int row, int srcHeight, int dstHeight, int fieldMode, lanczosmix** taps, int lobes);

// One output row's taps.
struct COL_SCALE_FACTORS {
    int count;
    lanczosmix* taps;
};

// Called after a row of the 8-bit column kernels with the output row, the
// width and 1 (BGRA) or 0 (ARGB).
using ScaleRowCallback = void (*)(int row, int width, int flag);

// ---- Row kernels ----
// YU64 luma (words 0 and 2 of each output pair) over a srcWidth to
// dstWidth table; chroma (words 1 and 3) over a pair table.
void ScaleYU64RowLuma(const uint16_t* src, uint16_t* dst, const short* table);
void ScaleYU64RowChroma(const uint16_t* src, uint16_t* dst, const short* table);
// Four bytes per pixel into four 8.8 values (sums clamped to 0..65535).
void ScaleRGB32Row(const unsigned char* src, uint16_t* dst, const short* table);
void ScaleR408Row(const unsigned char* src, uint16_t* dst, const short* table);
// Three 16-bit words per pixel.
void ScaleRG48Row(const uint16_t* src, uint16_t* dst, const short* table);
// Each 10-bit field × 64, sums >> 14 clamped to 0..1023, re-packed.
void ScaleDPX0Row(const uint64_t* src, uint64_t* dst, const short* table);
// Four 16-bit words per pixel (big-endian with swap) into the filtered
// words 1, 2, 3 and then word 0 (alpha).
void ScaleB64ARow(const uint16_t* src, uint16_t* dst, const short* table, int swap);
// 8-bit CbYCrY kept in CbYCrY order: luma bytes over a pixel table,
// chroma bytes over a pair table.
void ScaleYUVRowLuma(const unsigned char* src, unsigned char* dst, const short* table);
void ScaleYUVRowChroma(const unsigned char* src, unsigned char* dst, const short* table);

// ---- Column-value helpers: value `v` of output row `row`, filtered by
// its taps `f` or copied from intermediate row `row` without taps ----
int ScaleYUV64ColumnValues(const uint16_t* intermediate, size_t rowValues, int row, size_t v,
                           const COL_SCALE_FACTORS& f);
int ScaleRGBColumnValues(const uint16_t* intermediate, size_t rowValues, int row, size_t v, const COL_SCALE_FACTORS& f);
int ScaleYUVColumnValues(const unsigned char* intermediate, size_t rowValues, int row, size_t v,
                         const COL_SCALE_FACTORS& f);
int ScaleRG48ColumnValues(const uint16_t* intermediate, size_t rowValues, int row, size_t v,
                          const COL_SCALE_FACTORS& f);
int ScaleB64AColumnValues(const uint16_t* intermediate, size_t rowValues, int row, size_t v,
                          const COL_SCALE_FACTORS& f);
// Field `field` (0 R, 1 G, 2 B) of pixel v as a 10-bit value.
int ScaleDPX0ColumnValues(const uint64_t* intermediate, size_t rowValues, int row, size_t v, int field,
                          const COL_SCALE_FACTORS& f);

// ---- Column kernels; `factors` is indexed by the output row ----
void ScaleYU64Column(int row, int width, const uint16_t* intermediate, uint16_t* dst, const COL_SCALE_FACTORS* factors);
// ARGB64 through the floating YU64 conversion with mode-0 coefficients.
void ScaleYU64ToBGRA64Column(int row, int width, const uint16_t* intermediate, uint16_t* dst,
                             const COL_SCALE_FACTORS* factors, int swap);
// Float YUVA: per pixel 1, Y / 65280, Cb / 65280, Cr / 65280.
void ScaleYU64ToR4FLColumn(int row, int width, const uint16_t* intermediate, float* dst,
                           const COL_SCALE_FACTORS* factors);
// 8-bit: bytes c0..c3 in mode 1 (BGRA), else 255, c2, c1, c0; then the
// callback when given.
void ScaleRGB32Column(int row, int width, const uint16_t* intermediate, unsigned char* dst,
                      const COL_SCALE_FACTORS* factors, int mode, ScaleRowCallback callback);
// 8-bit: byte 0 from the fourth value, bytes 1, 2, 3 from the first three;
// byte 1 clamped to 0..219.
void ScaleR408Column(int row, int width, const uint16_t* intermediate, unsigned char* dst,
                     const COL_SCALE_FACTORS* factors);
// 8-bit CbYCrY, width in pixels (whole pairs).
void ScaleYUVColumn(int row, int width, const unsigned char* intermediate, unsigned char* dst,
                    const COL_SCALE_FACTORS* factors);
void ScaleRG48Column(int row, int width, const uint16_t* intermediate, uint16_t* dst, const COL_SCALE_FACTORS* factors,
                     int swap);
void ScaleDPX0Column(int row, int width, const uint64_t* intermediate, uint64_t* dst, const COL_SCALE_FACTORS* factors);
// Four big-endian words: intermediate values 3, 0, 1, 2 (alpha first).
void ScaleB64AColumn(int row, int width, const uint16_t* intermediate, uint16_t* dst, const COL_SCALE_FACTORS* factors);
// Bytes from intermediate values 2, 1, 0, 3, each >> 8.
void ScaleB64AToBGRAColumn(int row, int width, const uint16_t* intermediate, unsigned char* dst,
                           const COL_SCALE_FACTORS* factors, int mode, ScaleRowCallback callback);
// Four floats per pixel from r, g, b, a = values 0, 1, 2, 3 / scale: a,
// then BT.709 video-range Y, Cb, Cr.
void ScaleB64AToR4FLColumn(int row, int width, const uint16_t* intermediate, float* dst,
                           const COL_SCALE_FACTORS* factors, float scale);

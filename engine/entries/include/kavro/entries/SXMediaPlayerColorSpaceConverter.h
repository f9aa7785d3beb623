// Row converters from 8-bit video-range YUV (BT.709) to 8-bit four-channel
// pixels with opaque alpha, for the engine image's conversion and the render
// pipeline's converter stage.
//
// Per pixel, in signed 32-bit integers, each product shifted right by 10 on
// its own (rounding toward minus infinity) and each result clamped to 0..255:
//   Y' = (1192 * Y - 19072) >> 10            U' = U - 128, V' = V - 128
//   red   = Y' + ((1836 * V') >> 10)
//   green = Y' - ((547 * V') >> 10) - ((218 * U') >> 10)
//   blue  = Y' + ((2163 * U') >> 10)
//   alpha = 255
// Pixels 2k and 2k + 1 share chroma sample k; in 4:2:0 one chroma row serves
// two luma rows. Each output pixel is four bytes; the caller names the byte
// (0..3) that takes red, green, blue and alpha (the pipeline passes 2, 1, 0,
// 3: blue, green, red, alpha in memory order). Should two positions be the
// same, the later of red, green, blue, alpha wins.
//
// Rows of an odd width: the chroma rows hold (width + 1) / 2 samples, and a
// packed row holds (width + 1) / 2 whole four-byte groups, of whose last one
// only the first luma sample and the two chroma samples are read.
//
// The SSE2 path gives the same bytes as the formula above. The functions keep
// no state, allocate nothing and may run on any number of threads at once.
// Nothing is written on a refusal.
#pragma once

#include <cstdint>

#include "kavro/playlist/SXMediaPlayerError.h"

class SXMediaPlayerColorSpaceConverter {
public:
    // Two rows of planar 4:2:0 that share one row of U and one of V.
    // Returns: 0; 2 for a width of 0, a null row or a position above 3.
    static SXMediaPlayerError::Type YUV_420Planar_To_RGBA_8(uint8_t* outRow0, uint8_t* outRow1, const uint8_t* yRow0,
                                                            const uint8_t* yRow1, const uint8_t* uRow,
                                                            const uint8_t* vRow, unsigned int width,
                                                            unsigned int redPos, unsigned int greenPos,
                                                            unsigned int bluePos, unsigned int alphaPos);

    // One row of planar 4:2:2.
    // Returns: 0; 2 for a width of 0, a null row or a position above 3.
    static SXMediaPlayerError::Type YUV_422Planar_To_RGBA_8(uint8_t* outRow, const uint8_t* yRow, const uint8_t* uRow,
                                                            const uint8_t* vRow, unsigned int width,
                                                            unsigned int redPos, unsigned int greenPos,
                                                            unsigned int bluePos, unsigned int alphaPos);

    // One row of packed 4:2:2: each four-byte group holds two pixels; y0, u,
    // y1 and v are the byte offsets within the group of the first luma, U,
    // second luma and V sample ((0, 1, 2, 3) for Y0 U Y1 V, (1, 0, 3, 2) for
    // U Y0 V Y1). The offsets are not checked: each must be 0..3.
    // Returns: 0; 2 for a width of 0, a null row or a position above 3.
    static SXMediaPlayerError::Type YUV_422Packed_To_RGBA_8(uint8_t* outRow, const uint8_t* packedRow,
                                                            unsigned int width, unsigned int redPos,
                                                            unsigned int greenPos, unsigned int bluePos,
                                                            unsigned int alphaPos, unsigned int y0Offset,
                                                            unsigned int uOffset, unsigned int y1Offset,
                                                            unsigned int vOffset);
};

// Row conversion between the engine image's 8-bit layouts: the one home of
// the per-pixel work behind the engine image's in-place Convert and the
// converter stage's workers, which convert bands of rows of one image at
// once.
//
// Pairs: BGRA (6) to RGB (2) and back, RGBA (3) to BGRA, and video-range
// BT.709 planar 4:2:0 (11), planar 4:2:2 (12), packed Y0 Cb Y1 Cr (13) and
// packed Cb Y0 Cr Y1 (14) to BGRA. Layouts as the engine image has them:
// chroma planes of (width / 2) samples a row (halves rounding down), packed
// rows of 2 x width bytes. A row of odd width ends in a pixel without a
// chroma pair of its own: it takes the row's last pair (neutral chroma when
// the row has none); a last single row of 4:2:0 takes the last chroma row.
//
// Stateless; any number of threads may convert disjoint rows at once.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kavro/playlist/SXMediaPlayerEnums.h"
#include "kavro/playlist/SXMediaPlayerError.h"

namespace imagerows {

// The source's pixels as the conversion sees them.
struct Pixels {
    SXMediaPlayerEnums::ColorSpace colorSpace;
    const uint8_t* data;
    size_t size;              // bytes that may be read or written
    unsigned int pixelBytes;  // bytes a pixel of an interleaved RGB layout
};

// Whether the pair (from, to) has a conversion.
bool CanConvert(SXMediaPlayerEnums::ColorSpace from, SXMediaPlayerEnums::ColorSpace to);

// Converts rows [first, end) of a width x height image from `in` into `out`
// (outSize bytes) in colour space `to`. A 4:2:0 source converts two rows at a time from
// each even row, a lone last row by itself. Returns: 0; 2 when a buffer
// cannot hold the rows it is asked for, or end lies past height; 21 for a
// pair without a conversion.
SXMediaPlayerError::Type ConvertRows(const Pixels& in, SXMediaPlayerEnums::ColorSpace to, uint8_t* out, size_t outSize,
                                     unsigned int width, unsigned int height, unsigned int first, unsigned int end);

}  // namespace imagerows

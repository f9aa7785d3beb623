// Row kernels of the compositor: blend one row of an interleaved
// four-channel source image over one row of a target image, with a
// horizontal offset, a constant opacity and optionally the source's own
// alpha. The compositor's worker threads call the 8-bit kernel once per row
// of a band; the 10-to-16-bit kernel and the two-source overload have no
// caller in the engine.
//
// Each kernel runs an SSE2 part over whole groups of pixels (four 8-bit or
// two 16-bit pixels) in 8- or 16-bit fixed point, and a scalar part over the
// pixels that remain. Without the source's alpha both parts do the same
// integer arithmetic: s × O + t × (D − O) over D (256, or 65536 for 16 bits),
// rounded, O = round(D × opacity), so the two weights add up to one and two
// opaque layers give an opaque result. With the source's alpha the scalar
// part blends in double precision and rounds differently: the same pixel may
// come out one step apart depending on where it falls in the row.
//
// The caller names the byte (sample) offsets inside a pixel of the three
// colour channels and of the alpha channel; the compositor passes 2, 1, 0
// and 3 (BGRA).
//
// Stateless: every function may be called from any thread; the target row
// is written in place and must not overlap the source row.
#pragma once

#include <cstdint>

#include "kavro/playlist/SXMediaPlayerEnums.h"
#include "kavro/playlist/SXMediaPlayerError.h"

class SXMediaPlayerCompositorUtilities {
public:
    // Blends `sourceWidth` 8-bit RGBA pixels over `targetWidth` pixels; the
    // source's first pixel lands on target pixel `xOffset` (negative offsets
    // skip source pixels). Without `useAlpha` and at opacity 1 the
    // overlapping pixels are copied.
    // Returns: ERROR_OKAY (also when nothing overlaps or the opacity is 0),
    // ERROR_INVALID_ARG for an opacity outside [0, 1], a null row, a zero
    // width or a channel offset above 3.
    static SXMediaPlayerError::Type CompositeRGBA_SSE_8(const uint8_t* source, uint8_t* target, unsigned sourceWidth,
                                                        unsigned targetWidth, double opacity, int xOffset,
                                                        unsigned colourOffset0, unsigned colourOffset1,
                                                        unsigned colourOffset2, unsigned alphaOffset, bool useAlpha);

    // Blends premultiplied 8-bit pixels (what the overlay drawing makes)
    // over the target: each sample, alpha included, becomes s × opacity +
    // t × (1 − a × opacity), in 8-bit fixed point rounded to nearest, the
    // same in the vector part and the tail. Placement and the argument
    // checks are those of CompositeRGBA_SSE_8.
    // Returns: as CompositeRGBA_SSE_8.
    static SXMediaPlayerError::Type CompositePremultipliedRGBA_SSE_8(const uint8_t* source, uint8_t* target,
                                                                     unsigned sourceWidth, unsigned targetWidth,
                                                                     double opacity, int xOffset,
                                                                     unsigned colourOffset0, unsigned colourOffset1,
                                                                     unsigned colourOffset2, unsigned alphaOffset);

    // The same for pixels of four 16-bit samples holding `bitDepth` bits
    // (10, 12, 13 or 16).
    // Returns: as above, and ERROR_INVALID_ARG for any other bit depth.
    static SXMediaPlayerError::Type CompositeRGBA_SSE_10to16(const uint16_t* source, uint16_t* target,
                                                             unsigned sourceWidth, unsigned targetWidth, double opacity,
                                                             int xOffset, unsigned colourOffset0,
                                                             unsigned colourOffset1, unsigned colourOffset2,
                                                             unsigned alphaOffset,
                                                             SXMediaPlayerEnums::BitDepth bitDepth, bool useAlpha);

    // Two sources over one target in one pass.
    // Returns: always ERROR_UNIMPLEMENTED.
    static SXMediaPlayerError::Type CompositeRGBA_SSE_8(const uint8_t* firstSource, const uint8_t* secondSource,
                                                        uint8_t* target, unsigned firstSourceWidth,
                                                        unsigned secondSourceWidth, unsigned targetWidth,
                                                        double firstOpacity, double secondOpacity, int firstXOffset,
                                                        int secondXOffset, unsigned colourOffset0,
                                                        unsigned colourOffset1, unsigned colourOffset2,
                                                        unsigned alphaOffset, bool useAlpha);
};

// The stereo display conversions: row kernels that merge a row of the left
// and of the right image of a stereo frame into a row of one display image
// (anaglyphs, onion skin, difference, halved rows, side by side, free view),
// and the display type that the codec's preference file asks for.
//
// Every kernel works on 8-bit pixels of four bytes; the four position
// arguments give the byte of red, green, blue and alpha inside a pixel (the
// finisher passes 2, 1, 0, 3). Kernels run SSE2 over blocks of four pixels
// (eight for the squeezing kernels) and finish the row pixel by pixel; rows
// need no alignment. They keep no state and may run on any thread.
#pragma once

#include <cstdint>

#include "kavro/playlist/SXMediaPlayerEnums.h"

class SXMediaPlayer3DDisplayTypeUtilities {
public:
    // The image types of the display outputs (single bits, above the two
    // eyes 8 and 16).
    enum DisplayType : unsigned int {
        kRedCyan = 0x20,
        kRedCyanBW = 0x40,
        kOptimized = 0x80,
        kAmberBlue = 0x100,
        kAmberBlueBW = 0x200,
        kGreenMagenta = 0x400,
        kGreenMagentaBW = 0x800,
        kInterlacedRows = 0x1000,
        kOnionSkin = 0x2000,
        kDifference = 0x4000,
        kAverageRows = 0x8000,
        kSideBySide = 0x10000,
        kFreeView = 0x20000,
    };

    // A two-source kernel: (first source row, second source row, output
    // row, pixel count, red, green, blue and alpha positions).
    using RowFunction = int (*)(const uint8_t*, const uint8_t*, uint8_t*, unsigned int, unsigned int, unsigned int,
                                unsigned int, unsigned int);

    // Every kernel returns: 0; 2 for a pixel count of 0, a null row or a
    // position above 3 (nothing is written then).

    // Red from the second source, green and blue from the first.
    static int RedCyan_RGBA_SSE_8To8(const uint8_t* first, const uint8_t* second, uint8_t* out, unsigned int count,
                                     unsigned int r, unsigned int g, unsigned int b, unsigned int a);
    // Red the grey of the second, green and blue the grey of the first.
    static int RedCyanBW_RGBA_SSE_8To8(const uint8_t* first, const uint8_t* second, uint8_t* out, unsigned int count,
                                       unsigned int r, unsigned int g, unsigned int b, unsigned int a);
    // The least-squares red-cyan matrix (weights in 1/1024).
    static int Optimized_RGBA_SSE_8To8(const uint8_t* first, const uint8_t* second, uint8_t* out, unsigned int count,
                                       unsigned int r, unsigned int g, unsigned int b, unsigned int a);
    // Red and green from the second source, blue from the first.
    static int AmberBlue_RGBA_SSE_8To8(const uint8_t* first, const uint8_t* second, uint8_t* out, unsigned int count,
                                       unsigned int r, unsigned int g, unsigned int b, unsigned int a);
    static int AmberBlueBW_RGBA_SSE_8To8(const uint8_t* first, const uint8_t* second, uint8_t* out, unsigned int count,
                                         unsigned int r, unsigned int g, unsigned int b, unsigned int a);
    // Green from the second source, red and blue from the first.
    static int GreenMagenta_RGBA_SSE_8To8(const uint8_t* first, const uint8_t* second, uint8_t* out, unsigned int count,
                                          unsigned int r, unsigned int g, unsigned int b, unsigned int a);
    static int GreenMagentaBW_RGBA_SSE_8To8(const uint8_t* first, const uint8_t* second, uint8_t* out,
                                            unsigned int count, unsigned int r, unsigned int g, unsigned int b,
                                            unsigned int a);
    // Each colour sample first/2 + second/2.
    static int OnionSkin_RGBA_SSE_8To8(const uint8_t* first, const uint8_t* second, uint8_t* out, unsigned int count,
                                       unsigned int r, unsigned int g, unsigned int b, unsigned int a);
    // Each colour sample 128 + first/2 - second/2.
    static int Difference_RGBA_SSE_8To8(const uint8_t* first, const uint8_t* second, uint8_t* out, unsigned int count,
                                        unsigned int r, unsigned int g, unsigned int b, unsigned int a);
    // Every sample, alpha included, first/2 + second/2.
    static int AverageRows_RGBA_SSE_8To8(const uint8_t* first, const uint8_t* second, uint8_t* out, unsigned int count,
                                         unsigned int r, unsigned int g, unsigned int b, unsigned int a);
    // Left half the second row squeezed to half width, right half the
    // first; an odd row's last output pixel is the last source pixel of the
    // first row.
    static int SideBySide_RGBA_SSE_8To8(const uint8_t* first, const uint8_t* second, uint8_t* out, unsigned int count,
                                        unsigned int r, unsigned int g, unsigned int b, unsigned int a);
    // Left half the first pair of rows reduced by two both ways, right half
    // the second pair; an odd row's last pixel averages the second pair's
    // last pixels.
    static int FreeView_RGBA_SSE_8To8(const uint8_t* firstUpper, const uint8_t* firstLower, const uint8_t* secondUpper,
                                      const uint8_t* secondLower, uint8_t* out, unsigned int count, unsigned int r,
                                      unsigned int g, unsigned int b, unsigned int a);

    // The two-source kernel of a display type, or null (interlaced rows,
    // free view, the eyes and unknown types have none).
    static RowFunction RowFunctionFor(unsigned int displayType);
    // The stereo filter's type code of a display type, or 0 (free view, the
    // eyes and unknown types).
    static int FilterTypeFor(unsigned int displayType);
};

// The display type that the codec's own preference asks for.
class SXMediaPlayerSorvexCodec3DDisplayTypeUtilities {
public:
    // Reads the "OverridePath" preference of the "com.sorvex.codec" suite
    // (a folder; else ${XDG_DATA_HOME:-~/.local/share}/Sorvex) and the
    // "override.colr" file there, on every call. Returns: the image type
    // that the file's action and mix records name; 8 when there is no file,
    // it cannot be read, the path does not fit, or the records name nothing.
    static unsigned int Get3DDisplayType();
};

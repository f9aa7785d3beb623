// The fast scaler of the render pipeline: bilinear interpolation of 4-byte
// pixels in integer arithmetic (20.12 positions, 7-bit weights), the even
// and the odd output rows on two threads of the call's own.
//
// Sample positions map centre to centre: output pixel i of D over S source
// pixels sits at (i + 0.5) × S/D − 0.5, computed from i alone (no step is
// accumulated, so the last columns are as exact as the first), held at the
// first and last source pixel at the edges; equal sizes copy.
//
// The object holds only its allocator (unused: the scaler allocates
// nothing), so calls on one object may overlap.
#pragma once

#include "kavro/imagescalers/MemAlloc.h"

class CBilinearScalerRGB32 {
public:
    explicit CBilinearScalerRGB32(IMemAlloc* allocator = nullptr) : allocator_(allocator) {}

    // Scales src into dst. bottomUp writes output row 0 into the last
    // destination row; reverse writes each pixel's four bytes in reverse
    // order (BGRA to ARGB and back); alpha is interpolated like colour.
    // Returns 0 once both bands are done; a call outside the limits (source
    // width at least 2, other sizes at least 1, pitches at least width × 4)
    // writes nothing and returns 0 too.
    int ScaleToBGRA(const unsigned char* src, int srcWidth, int srcHeight, int srcPitch, unsigned char* dst,
                    int dstWidth, int dstHeight, int dstPitch, int bottomUp, int reverse);

    // One band of rows; `band` is the scaler's band record. Returns 0.
    static void* BilinearScaler(void* band);

    IMemAlloc* Allocator() const { return allocator_; }

private:
    IMemAlloc* allocator_;
};

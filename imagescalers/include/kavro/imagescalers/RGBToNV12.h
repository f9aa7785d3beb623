// RGB(A) to NV12: an 8-bit luma plane, then interleaved Cb, Cr bytes, one
// pair per 2 × 2 luma block, with the RGB-to-YUV sets of ColorCoefficients.h.
//
// Each luma value is ((Yr·R + Yg·G + Yb·B) >> s) + luma offset; a block's
// chroma is the mean of its pixels' ((Cbb·B − Cbr·R − Cbg·G) >> s) and
// ((Crr·R − Crg·G − Crb·B) >> s) plus 128. A last odd column or row makes
// blocks of two or one pixel, whose chroma is the mean of the pixels they
// have; values are clamped to 0..255. The double form computes the same in
// floating point and rounds each luma value and chroma mean.
//
// The frame forms read R, G and B at the given byte offsets inside 4-byte
// pixels, write the luma plane at dst with rows dstPitch apart, and the
// chroma plane dstPitch × height bytes after it with the same pitch. A
// frame whose sizes are below 1, whose pitches cannot hold a row (the
// chroma row of an odd width has one byte more than the width) or whose
// offsets lie outside a pixel is left unwritten. Converters keep no state
// between calls beyond their coefficients and offsets; one thread per object.
#pragma once

#include "kavro/imagescalers/ColorCoefficients.h"

class CImageConverterRGBToNV12 {
public:
    // Two source rows (row1 may be null for a last odd row, luma1 then
    // unused) into their luma rows and one chroma row, with the offsets set.
    void Convert8bitRGBAToNV12(const unsigned char* row0, const unsigned char* row1, unsigned char* luma0,
                               unsigned char* luma1, unsigned char* chroma, unsigned int width);
    // A whole frame; the offsets are stored for the row form.
    void Convert8bitRGBAToNV12(const void* src, unsigned long srcPitch, void* dst, unsigned long dstPitch,
                               unsigned int width, unsigned int height, unsigned int rOffset, unsigned int gOffset,
                               unsigned int bOffset, unsigned int aOffset);
    // The same block arithmetic 16 pixels at a time in 16-bit lanes: each
    // sample plus 1 times a coefficient made with shift 16, keeping the
    // high 16 bits; luma and chroma saturate to bytes. The rest of a row
    // (and a last odd row) goes through the scalar form. With a shift
    // other than 16 both forms are the scalar one.
    void Convert8bitRGBAToNV12_SSE2(const unsigned char* row0, const unsigned char* row1, unsigned char* luma0,
                                    unsigned char* luma1, unsigned char* chroma, unsigned int width);
    void Convert8bitRGBAToNV12_SSE2(const void* src, unsigned long srcPitch, void* dst, unsigned long dstPitch,
                                    unsigned int width, unsigned int height, unsigned int rOffset, unsigned int gOffset,
                                    unsigned int bOffset, unsigned int aOffset);

    RGBToYUV<unsigned short> coefficients;  // set shift, then ComputeCoefficients
    unsigned int rOffset = 2, gOffset = 1, bOffset = 0, aOffset = 3;
};

class CImageConverterRGBToNV12_Debug {
public:
    void Convert8bitRGBAToNV12(const unsigned char* row0, const unsigned char* row1, unsigned char* luma0,
                               unsigned char* luma1, unsigned char* chroma, unsigned int width);
    void Convert8bitRGBAToNV12(const void* src, unsigned long srcPitch, void* dst, unsigned long dstPitch,
                               unsigned int width, unsigned int height, unsigned int rOffset, unsigned int gOffset,
                               unsigned int bOffset, unsigned int aOffset);

    RGBToYUV<double> coefficients;
    unsigned int rOffset = 2, gOffset = 1, bOffset = 0, aOffset = 3;
};

// Pixel-format converters: change the pixel format of a row or a frame
// without resampling, with the coefficient sets of ColorCoefficients.h.
//
// Layouts (machine byte order unless a swap flag says otherwise; a "pair" is
// two horizontally adjacent pixels sharing chroma):
//   YU64           4:2:2, 16-bit words Y0, Cr, Y1, Cb per pair; black 16 × 256,
//                  chroma centred at 32768.
//   YUV 4:2:2 8u   bytes Y0, Cb, Y1, Cr per pair.
//   ARGB64         16-bit words alpha, R, G, B (big-endian with swap).
//   After Effects  ARGB64 with values 0..32768 and alpha 32768.
//   float YUVA     floats 1.0, Y, Cb, Cr per pixel.
//   VUYA 4444 8u   bytes V, U, Y, 255; VUYA 4444 32f floats V, U, Y, 1.0.
//   CbYCrY 10-bit 2_8  a plane of the two low bits of every sample (one byte
//                  per pair: bits 7-6 Cb, 5-4 Y0, 3-2 Cr, 1-0 Y1; width / 2
//                  bytes a row, width × height / 2 bytes), then a plane of
//                  the eight high bits, bytes Cb, Y0, Cr, Y1 per pair.
//   RGB48          16-bit words R, G, B.
//   DPX0           one 32-bit word: R bits 31-22, G 21-12, B 11-2.
//   NV12           8-bit luma plane, then interleaved Cb, Cr bytes, one pair
//                  per 2 × 2 block, starting pitch × height bytes after the
//                  luma plane (an odd width's chroma row has width + 1 bytes,
//                  an odd height adds one chroma row).
//
// 4:2:2 converters work in whole pairs: a last odd pixel is not written.
// Frame calls with sizes below 1, null images or pitches that cannot hold a
// row return without writing. Converters keep no state between calls beyond
// their coefficients and flags; one thread per object.
#pragma once

#include <cstdint>

#include "kavro/imagescalers/ColorCoefficients.h"
#include "kavro/imagescalers/RGBToNV12.h"

// YU64 to 16-bit RGB and to float VUYA.
class CImageConverterYU64ToRGB : public YUVToRGBFloatSet {
public:
    CImageConverterYU64ToRGB() { ComputeYUVToRGBCoefficients(0); }

    // One pixel in floating point: each result truncated toward zero and
    // clamped to 0..65535.
    void ConvertToBGRA64(int Y, int Cr, int Cb, int& R, int& G, int& B) const;
    // One row to ARGB64 in fixed point (results 0..8191 shifted left by 3,
    // alpha 0xFFFF, words byte-swapped when swap is non-zero), four pixels
    // at a time. Returns the pixels written: width rounded down to 4.
    int ConvertToBGRA64(const unsigned char* src, unsigned char* dst, int width, int swap) const;
    // The row form over a frame.
    void ConvertToBGRA64(const unsigned char* src, int srcPitch, unsigned char* dst, int dstPitch, int width,
                         int height, int swap) const;
    // YU64 to After-Effects ARGB64 (0..32768, alpha 32768), four pixels at
    // a time; the rest of a row is not written.
    void ConvertToAfterEffectsBGRA64(const unsigned char* src, long srcPitch, unsigned char* dst, long dstPitch,
                                     int width, int height) const;
    // One pixel to the Y, U and V floats of VUYA 4444 32f, re-matrixed
    // BT.709 to BT.601 when rematrix709To601 is set.
    void ConvertToVUYA_4444_32f(int Y, int Cb, int Cr, float& y, float& u, float& v) const;

    bool rematrix709To601 = false;
};

// YU64 and 8-bit YUV to other YCbCr formats.
class CImageConverterYU64ToYUV {
public:
    // One row, YU64 to float YUVA: per pixel 1.0, min(1.0, (Y − 4096) /
    // 65266.59), Cb / 65274.902, Cr / 65274.902 (luma below black stays
    // negative).
    void ConvertToFloatYUVA(const unsigned char* src, unsigned char* dst, int width) const;
    void ConvertToFloatYUVA(const unsigned char* src, long srcPitch, unsigned char* dst, long dstPitch, int width,
                            int height) const;
    // 8-bit YUV 4:2:2 to VUYA 4444 8u, re-matrixed BT.709 to BT.601; output
    // row i is made from source row height − 1 − i.
    void ConvertToVUYA_4444_8u(const unsigned char* src, int srcPitch, unsigned char* dst, int dstPitch, int width,
                               int height) const;
    // YU64 to CbYCrY 10-bit 2_8; both images tightly packed (the pitches
    // are not used). The pair's chroma is taken unchanged.
    void ConvertToAvid_CbYCrY_10bit_2_8(const unsigned char* src, int, unsigned char* dst, int, int width,
                                        int height) const;
};

// CbYCrY 10-bit 2_8 to RGB48 with the floating set (mode 0 until changed).
class CImageConverterCbYCrY_10bit_2_8 : public YUVToRGBFloatSet {
public:
    CImageConverterCbYCrY_10bit_2_8() { ComputeYUVToRGBCoefficients(0); }

    // srcPitch is the pitch of the 8-bit plane, which follows the low-bit
    // plane (width / 2 bytes a row, width × height / 2 bytes); output rows
    // advance by dstPitch rounded down to even.
    void ConvertToRGB48(const unsigned char* src, int srcPitch, unsigned char* dst, int dstPitch, int width,
                        int height) const;
};

class CImageConverterRGB32 {
public:
    // Per pixel with bytes b0..b3: words b3, b2, b1, b0, each × 256.
    void ConvertToB64A(const unsigned char* src, long srcPitch, unsigned char* dst, long dstPitch, int width,
                       int height) const;
};

class CImageConverterBGRA {
public:
    // Per pixel with bytes b0..b3: (b1 << 24) | (b2 << 14) | (b3 << 4), so
    // bytes 1, 2, 3 give R, G, B and byte 0 is dropped; big-endian with swap.
    void ConvertToDPX0(const void* src, unsigned long srcPitch, void* dst, unsigned long dstPitch, int width,
                       int height) const;

    bool swap = false;
};

// NV12 to DPX0 with the 16-bit fixed-point set (mode 0 until changed).
class CImageConverterNV12ToRGB {
public:
    CImageConverterNV12ToRGB() { coefficients.ComputeCoefficients(0); }

    // One luma row and its chroma row (an odd width's last pixel reads the
    // pair after the last whole one).
    void ConvertToDPX0(const unsigned char* luma, const unsigned char* chroma, unsigned char* dst, int width) const;
    // A frame: chroma plane srcPitch × height bytes after the luma plane,
    // rows srcPitch apart.
    void ConvertToDPX0(const void* src, unsigned long srcPitch, void* dst, unsigned long dstPitch, int width,
                       int height) const;

    YUVToRGB<unsigned short> coefficients;
    bool swap = false;
};

// The DPX0 word of three 10-bit values.
inline uint32_t PackDPX0(uint32_t r10, uint32_t g10, uint32_t b10) {
    return (r10 << 22) | (g10 << 12) | (b10 << 2);
}

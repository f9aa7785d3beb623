// Colour-conversion coefficient sets of the pixel-format converters and
// scaler-converters. A set is chosen by a colour-flags word of which only
// the two low bits count:
//   YUV to RGB: 0 BT.601 video range, 1 BT.601 full, 2 BT.709 video,
//               3 BT.709 full;
//   RGB to YUV: 0 BT.601 full range, 1 BT.601 video, 2 BT.709 full,
//               3 BT.709 video (bit 0 means video range here).
// Fixed-point values are 13-bit (value × 8192, rounded to nearest) unless
// a holder says otherwise. A holder is filled by its ComputeCoefficients
// call before use and again when the flags change; converters read the
// fields directly. Plain data; not synchronized.
#pragma once

#include <cstdint>

using color_flags = unsigned int;

// The YUV-to-RGB set of the 16-bit YCbCr converters (the YU64 and the
// 10-bit CbYCrY converters of PixelConverters.h derive from it):
// Y' = (Y − black) × gain; R = Y' + crToR × Cr; G = Y' − crToG × Cr −
// cbToG × Cb; B = Y' + cbToB × Cb, chroma centred.
class YUVToRGBFloatSet {
public:
    // Fills black level, floats and fixed-point values for flags & 3.
    void ComputeYUVToRGBCoefficients(int flags);

    int32_t blackLevel = 16;  // in 8-bit units; 16-bit paths subtract × 256
    float lumaGain = 0, crToR = 0, crToG = 0, cbToG = 0, cbToB = 0;
    int32_t lumaGainFixed = 0, crToRFixed = 0, crToGFixed = 0, cbToGFixed = 0, cbToBFixed = 0;
};

template <typename T>
class YUVToRGB;

// 16-bit fixed-point YUV to RGB.
template <>
class YUVToRGB<unsigned short> {
public:
    void ComputeCoefficients(color_flags flags);

    // Gain, Cr-to-R, Cr-to-G and Cb-to-G, the first in the lowest 16 bits.
    uint64_t packed = 0;
    uint16_t cbToB = 0;
    uint16_t blackLevel = 16;
    uint16_t chromaOffset = 128;

    // The coefficient at position 0 to 3 of the packed word.
    uint16_t Packed(int i) const { return static_cast<uint16_t>(packed >> (16 * i)); }
};

template <typename T>
class RGBToYUV;

// Fixed-point RGB to YUV with a chosen precision: Y = yR·R + yG·G + yB·B +
// luma offset; Cb = −cbR·R − cbG·G + cbB·B + 128; Cr = crR·R − crG·G −
// crB·B + 128 (the subtracted terms are stored as magnitudes).
template <>
class RGBToYUV<unsigned short> {
public:
    // Each coefficient c becomes trunc(c × (2^shift − 1) + 0.5); set shift
    // first.
    void ComputeCoefficients(color_flags flags);

    uint16_t yR = 0, yG = 0, yB = 0;
    uint16_t cbR = 0, cbG = 0, cbB = 0;
    uint16_t crR = 0, crG = 0, crB = 0;
    uint16_t lumaOffset = 0;
    uint16_t chromaOffset = 128;
    uint8_t shift = 13;
};

template <>
class RGBToYUV<double> {
public:
    void ComputeCoefficients(color_flags flags);

    double yR = 0, yG = 0, yB = 0;
    double cbR = 0, cbG = 0, cbB = 0;
    double crR = 0, crG = 0, crB = 0;
    double lumaOffset = 0;
    double chromaOffset = 128;
};

// The fixed BT.709-to-BT.601 re-matrix (13-bit), used when 16-bit YCbCr is
// reduced to 8-bit YCbCr. Y relative to black, Cb and Cr relative to the
// chroma midpoint; each sum is shifted right arithmetically by `shift` (13
// for 8-bit input, 21 for 16-bit luma, per the caller) before the offsets
// are added back and clamped by the caller.
struct Rec709To601 {
    static constexpr int kYFromCb = 815, kYFromCr = 1568;
    static constexpr int kCbFromCb = 8110, kCbFromCr = 895;  // Cb601 = 8110·Cb − 895·Cr
    static constexpr int kCrFromCr = 8056, kCrFromCb = 590;  // Cr601 = 8056·Cr − 590·Cb

    // Y·8192 + 815·Cb + 1568·Cr and the two chroma sums, before the shift.
    static constexpr int LumaSum(int y, int cb, int cr) { return y * 8192 + kYFromCb * cb + kYFromCr * cr; }
    static constexpr int CbSum(int cb, int cr) { return kCbFromCb * cb - kCbFromCr * cr; }
    static constexpr int CrSum(int cb, int cr) { return kCrFromCr * cr - kCrFromCb * cb; }
};

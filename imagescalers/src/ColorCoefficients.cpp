/*
 * Fills the coefficient sets that convert between YCbCr and RGB from two tables of BT.601 and
 * BT.709 constants, as floats, doubles or fixed-point integers. The methods use only the two low
 * bits of their flags to pick a table row, so no flag value can index outside a table. The two
 * tables order the ranges oppositely: mode 0 is video range in kYuvToRgb and full range in
 * kRgbToYuv.
 */
#include "kavro/imagescalers/ColorCoefficients.h"

#include <cmath>

namespace {

struct YuvToRgbRow {
    int black;
    float gain, crToR, crToG, cbToG, cbToB;
};

// By mode: BT.601 video, BT.601 full, BT.709 video, BT.709 full.
const YuvToRgbRow kYuvToRgb[4] = {
    {16, 1.164f, 1.596f, 0.813f, 0.391f, 2.018f},
    {0, 1.0f, 1.371f, 0.698f, 0.336f, 1.732f},
    {16, 1.164f, 1.793f, 0.534f, 0.213f, 2.115f},
    {0, 1.0f, 1.540f, 0.459f, 0.183f, 1.816f},
};

struct RgbToYuvRow {
    int lumaOffset;
    double y[3], cb[3], cr[3];  // magnitudes; the signs are fixed by the formulas
};

// By mode: BT.601 full, BT.601 video, BT.709 full, BT.709 video.
const RgbToYuvRow kRgbToYuv[4] = {
    {0, {0.299, 0.587, 0.114}, {0.172, 0.339, 0.511}, {0.511, 0.428, 0.083}},
    {16, {0.257, 0.504, 0.098}, {0.148, 0.291, 0.439}, {0.439, 0.368, 0.071}},
    {0, {0.213, 0.715, 0.072}, {0.117, 0.394, 0.511}, {0.511, 0.464, 0.047}},
    {16, {0.183, 0.614, 0.062}, {0.101, 0.338, 0.439}, {0.439, 0.399, 0.040}},
};

// Rounds to the nearest 1/8192: 1.164 gives 9535, and the largest table entry, 2.115, gives 17326,
// so the results fit 16 bits.
int32_t Fixed13(float value) {
    return static_cast<int32_t>(std::lround(static_cast<double>(value) * 8192.0));
}

}  // namespace

void YUVToRGBFloatSet::ComputeYUVToRGBCoefficients(int flags) {
    const YuvToRgbRow& r = kYuvToRgb[static_cast<unsigned>(flags) & 3u];
    blackLevel = r.black;
    lumaGain = r.gain;
    crToR = r.crToR;
    crToG = r.crToG;
    cbToG = r.cbToG;
    cbToB = r.cbToB;
    lumaGainFixed = Fixed13(r.gain);
    crToRFixed = Fixed13(r.crToR);
    crToGFixed = Fixed13(r.crToG);
    cbToGFixed = Fixed13(r.cbToG);
    cbToBFixed = Fixed13(r.cbToB);
}

void YUVToRGB<unsigned short>::ComputeCoefficients(color_flags flags) {
    const YuvToRgbRow& r = kYuvToRgb[flags & 3u];
    const float four[4] = {r.gain, r.crToR, r.crToG, r.cbToG};
    // Cleared because the loop ORs its fields in: the gain lands in bits 0 to 15, crToR in 16 to
    // 31, crToG in 32 to 47 and cbToG in 48 to 63.
    packed = 0;
    for (int i = 0; i < 4; ++i)
        packed |= static_cast<uint64_t>(static_cast<uint16_t>(Fixed13(four[i]))) << (16 * i);
    cbToB = static_cast<uint16_t>(Fixed13(r.cbToB));
    blackLevel = static_cast<uint16_t>(r.black);
    chromaOffset = 128;
}

void RGBToYUV<unsigned short>::ComputeCoefficients(color_flags flags) {
    const RgbToYuvRow& r = kRgbToYuv[flags & 3u];
    // shift must be set before this call. With a shift of 16 the scale is 65535, and 0.299 becomes
    // 19595.
    const double scale = std::ldexp(1.0, shift) - 1.0;
    auto fixed = [scale](double c) { return static_cast<uint16_t>(c * scale + 0.5); };
    uint16_t* const out[9] = {&yR, &yG, &yB, &cbR, &cbG, &cbB, &crR, &crG, &crB};
    const double* const in[3] = {r.y, r.cb, r.cr};
    for (int i = 0; i < 9; ++i)
        *out[i] = fixed(in[i / 3][i % 3]);
    lumaOffset = static_cast<uint16_t>(r.lumaOffset);
    chromaOffset = 128;
}

void RGBToYUV<double>::ComputeCoefficients(color_flags flags) {
    const RgbToYuvRow& r = kRgbToYuv[flags & 3u];
    double* const out[9] = {&yR, &yG, &yB, &cbR, &cbG, &cbB, &crR, &crG, &crB};
    const double* const in[3] = {r.y, r.cb, r.cr};
    for (int i = 0; i < 9; ++i)
        *out[i] = in[i / 3][i % 3];
    lumaOffset = r.lumaOffset;
    chromaOffset = 128.0;
}

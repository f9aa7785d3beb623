// The colour-conversion coefficient sets against their published tables:
// the mode is the flags' two low bits, and the two directions number their
// modes differently.
#include <gtest/gtest.h>

#include "kavro/imagescalers/PixelConverters.h"

namespace {

// Both converters get the same flags: one keeps float gains with fixed-point twins, the other only
// integers, four of them read through Packed and cbToB on its own.
TEST(ColorCoefficients, YuvToRgbTable) {
    const struct {
        int black;
        float gain, crR, crG, cbG, cbB;
        // Each fixed value is the gain times 8192, rounded to nearest: 0.534 * 8192 = 4374.53
        // gives 4375, where truncation would give 4374.
        int fixed[5];
    } rows[4] = {
        {16, 1.164f, 1.596f, 0.813f, 0.391f, 2.018f, {9535, 13074, 6660, 3203, 16531}},
        {0, 1.0f, 1.371f, 0.698f, 0.336f, 1.732f, {8192, 11231, 5718, 2753, 14189}},
        {16, 1.164f, 1.793f, 0.534f, 0.213f, 2.115f, {9535, 14688, 4375, 1745, 17326}},
        {0, 1.0f, 1.540f, 0.459f, 0.183f, 1.816f, {8192, 12616, 3760, 1499, 14877}},
    };
    // Bits above the low two must change nothing: 4 selects row 0, 0x100 | 2 row 2 and -1 row 3.
    for (int flags : {0, 1, 2, 3, 4, 5, 6, 7, 0x100 | 2, -1}) {
        SCOPED_TRACE(flags);
        const auto& r = rows[static_cast<unsigned>(flags) & 3u];
        CImageConverterYU64ToRGB c;
        c.ComputeYUVToRGBCoefficients(flags);
        EXPECT_EQ(c.blackLevel, r.black);
        EXPECT_EQ(c.lumaGain, r.gain);
        EXPECT_EQ(c.crToR, r.crR);
        EXPECT_EQ(c.crToG, r.crG);
        EXPECT_EQ(c.cbToG, r.cbG);
        EXPECT_EQ(c.cbToB, r.cbB);
        const int fixed[5] = {c.lumaGainFixed, c.crToRFixed, c.crToGFixed, c.cbToGFixed, c.cbToBFixed};
        YUVToRGB<unsigned short> u;
        u.ComputeCoefficients(static_cast<color_flags>(flags));
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(fixed[i], r.fixed[i]) << i;
            EXPECT_EQ(i < 4 ? u.Packed(i) : u.cbToB, r.fixed[i]) << i;
        }
        EXPECT_EQ(u.blackLevel, r.black);
        EXPECT_EQ(u.chromaOffset, 128);
    }
}

// Even modes have offset 0 here but black level 16 in the other direction, so one mode number does
// not describe a round trip.
TEST(ColorCoefficients, RgbToYuvTable) {
    const struct {
        double offset, c[9];
    } rows[4] = {
        {0, {0.299, 0.587, 0.114, 0.172, 0.339, 0.511, 0.511, 0.428, 0.083}},
        {16, {0.257, 0.504, 0.098, 0.148, 0.291, 0.439, 0.439, 0.368, 0.071}},
        {0, {0.213, 0.715, 0.072, 0.117, 0.394, 0.511, 0.511, 0.464, 0.047}},
        {16, {0.183, 0.614, 0.062, 0.101, 0.338, 0.439, 0.439, 0.399, 0.040}},
    };
    // 5 selects row 1 and 0xFFFFFFF6 row 2.
    for (color_flags flags : {0u, 1u, 2u, 3u, 5u, 0xFFFFFFF6u}) {
        SCOPED_TRACE(flags);
        const auto& r = rows[flags & 3u];
        RGBToYUV<double> d;
        d.ComputeCoefficients(flags);
        const double got[9] = {d.yR, d.yG, d.yB, d.cbR, d.cbG, d.cbB, d.crR, d.crG, d.crB};
        RGBToYUV<unsigned short> f;
        // The shift has to be set before ComputeCoefficients, which scales the integers by it.
        f.shift = 13;
        f.ComputeCoefficients(flags);
        const int fixed[9] = {f.yR, f.yG, f.yB, f.cbR, f.cbG, f.cbB, f.crR, f.crG, f.crB};
        for (int i = 0; i < 9; ++i) {
            EXPECT_EQ(got[i], r.c[i]) << i;
            // The scale is 2^13 - 1, not 2^13: 0.587 * 8191 rounds to 4808, while 0.587 * 8192
            // would round to 4809.
            EXPECT_EQ(fixed[i], static_cast<int>(r.c[i] * 8191 + 0.5)) << i;
        }
        EXPECT_EQ(d.cbB, d.crR);  // the same number in every mode
        EXPECT_EQ(d.lumaOffset, r.offset);
        EXPECT_EQ(f.lumaOffset, r.offset);
        EXPECT_EQ(d.chromaOffset, 128.0);
        EXPECT_EQ(f.chromaOffset, 128);
    }
    RGBToYUV<unsigned short> f;
    f.shift = 13;
    f.ComputeCoefficients(0);
    EXPECT_EQ(f.yR, 2449);
    EXPECT_EQ(f.yG, 4808);
    EXPECT_EQ(f.yB, 934);
    // A new shift takes effect on the next compute: at 8 the scale is 255, and 0.587 * 255 = 149.7
    // rounds to 150.
    f.shift = 8;
    f.ComputeCoefficients(0);
    EXPECT_EQ(f.yG, static_cast<int>(0.587 * 255 + 0.5));
}

}  // namespace

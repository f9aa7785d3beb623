// Contrast: the curve against a Python evaluation of its formula, and the
// 8-bit, 16-bit and float paths at the documented points.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

#include "KilTestUtil.h"
#include "kavro/kil/kil_filter.h"
#include "kavro/testing/Support.h"

namespace {

// Puts the same amounts and inputs through the C++ curve and a Python script, then compares the
// results one by one. Without python3 the test is skipped, not failed.
TEST(KilContrast, CurveMatchesPython) {
    if (!kavro::testing::haveProgram("python3"))
        GTEST_SKIP() << "python3 is not installed";
    // The amounts cover both ways of making the exponent p: below 1 it is the amount itself, from
    // 1 up it is (c - 1) * 3 + 1, so 2.0 gives 4. The script repeats both lists in the same order,
    // so a change here must be made there too.
    const float amounts[] = {0.5f, 1.0f, 1.2f, 2.0f, 0.25f};
    // The inputs lie on both sides of 0, 0.5 and 1, where the formula changes branch. Below 0 the
    // curve is a straight line through its value at 0.01: for amount 0.5 that value is 0.0707, so
    // -0.5 gives -50 * 0.0707 = -3.54.
    const double inputs[] = {-0.5, -0.01, 0, 0.1, 0.25, 0.49, 0.5, 0.51, 0.75, 0.99, 1, 1.2};
    // f32 rounds the amount and the factor b7 to single precision. Kept as doubles they could
    // differ by more than the 1e-12 the comparison allows.
    kavro::testing::ProcessResult r = kavro::testing::run(
        {"python3", "-c",
         "import struct\n"
         "f32 = lambda v: struct.unpack('f', struct.pack('f', v))[0]\n"
         "def curve(i, c):\n"
         "    p = (c - 1) * 3 + 1 if c >= 1 else c\n"
         "    b6 = 0.5 ** p; b7 = f32(0.5 / b6); b8 = 1 - 1 / p if p > 1 else 1\n"
         "    if i < 0: return i * 100 * (0.01 * (1 - b8) + b8 * 0.01 ** p * b7)\n"
         "    if i < 0.5: return i * (1 - b8) + b8 * i ** p * b7\n"
         "    if i <= 1: return i * (1 - b8) + b8 * (1 - (1 - i) ** p * b7)\n"
         "    return 1 + (i - 1) * 100 * (1 - (0.99 * (1 - b8) + b8 * (1 - 0.01 ** p * b7)))\n"
         "for c in (0.5, 1.0, 1.2, 2.0, 0.25):\n"
         "    c = f32(c)\n"
         "    print(' '.join(repr(curve(i, c)) for i in (-0.5, -0.01, 0, 0.1, 0.25, 0.49, 0.5, 0.51, 0.75, 0.99, 1, "
         "1.2)))\n"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::istringstream in(r.out);
    // repr() writes a decimal point, so the numbers are parsed independently of the global locale.
    in.imbue(std::locale::classic());
    for (float c : amounts)
        for (double i : inputs) {
            double want = 0;
            ASSERT_TRUE(in >> want);
            EXPECT_NEAR(kil_filter_contrast_curve(i, c), want, 1e-12) << "amount " << c << " at " << i;
        }
}

// Runs a contrast filter over a one-row image of the given values (R only).
std::vector<double> Contrast(const float amount[3], uint32_t datatype, const std::vector<double>& values) {
    kil_image_intrinsics d = Describe(1, int32_t(values.size()), 4, datatype);
    kil_image* img = kil_image_create(&d);
    // The four channels get the same value, so alpha has a known value to be checked against after
    // the run.
    for (size_t x = 0; x < values.size(); ++x)
        for (int k = 0; k < 4; ++k) {
            if (datatype == 1)
                img->data[x * 4 + k] = uint8_t(values[x]);
            else if (datatype == 32)
                reinterpret_cast<uint16_t*>(img->data)[x * 4 + k] = uint16_t(values[x]);
            else
                reinterpret_cast<float*>(img->data)[x * 4 + k] = float(values[x]);
        }
    kil_filter_tag* f = kil_filter_create(KIL_FILTER_CONTRAST);
    // A null amount keeps the setting the filter was created with, which DocumentedPoints compares
    // with the curve at 1.2.
    if (amount) {
        EXPECT_EQ(kil_filter_configure(f, "amount", const_cast<float*>(amount)), 0);
    }
    int32_t cpu = KIL_RUNMODE_CPU;
    kil_filter_configure(f, "runmode", &cpu);
    kil_filter_configure(f, "input", img);
    // Input and output are the same image, so these runs also test filtering in place.
    kil_filter_configure(f, "output", img);
    EXPECT_EQ(kil_filter_run(f), 0);
    std::vector<double> out;
    for (size_t x = 0; x < values.size(); ++x) {
        double alpha = datatype == 1    ? img->data[x * 4 + 3]
                       : datatype == 32 ? reinterpret_cast<uint16_t*>(img->data)[x * 4 + 3]
                                        : reinterpret_cast<float*>(img->data)[x * 4 + 3];
        // The float path stores single precision, so -0.2 comes back as double(float(-0.2)) and
        // not as the double -0.2.
        EXPECT_EQ(alpha, datatype == 0x2000000 ? double(float(values[x])) : values[x]) << "alpha passes";
        out.push_back(datatype == 1    ? img->data[x * 4]
                      : datatype == 32 ? reinterpret_cast<uint16_t*>(img->data)[x * 4]
                                       : reinterpret_cast<float*>(img->data)[x * 4]);
    }
    kil_filter_destroy(f);
    kil_image_destroy(img);
    return out;
}

TEST(KilContrast, DocumentedPoints) {
    // With amount 1.2, p is 1.6 and the curve is 0.625 * i + 0.375 * i^1.6 * 1.516 below one half.
    // For 64 / 255 = 0.251 that is 0.2191, times 255 is 55.87, stored as 56.
    EXPECT_EQ(Contrast(nullptr, 1, {64, 128, 192}), (std::vector<double>{56, 128, 200}));
    const float half[3] = {0.5f, 0.5f, 0.5f}, one[3] = {1, 1, 1};
    EXPECT_EQ(Contrast(half, 1, {64, 192}), (std::vector<double>{90, 165}));
    std::vector<double> all;
    for (int v = 0; v < 256; ++v)
        all.push_back(v);
    // Amount 1 makes p, b7 and b8 all 1, which reduces the curve to i, so the 256 byte values must
    // come back unchanged.
    EXPECT_EQ(Contrast(one, 1, all), all);
    // 16448 is 64 * 257, the same fraction of full scale as 64 in 8 bits: 0.2191 * 65535 gives
    // 14359.
    EXPECT_EQ(Contrast(nullptr, 32, {16448, 32768, 49344, 0, 65535}),
              (std::vector<double>{14359, 32768, 51438, 0, 65535}));
    std::vector<double> f = Contrast(nullptr, 0x2000000, {0.25, 1.5, -0.2});
    EXPECT_NEAR(f[0], kil_filter_contrast_curve(0.25, 1.2f), 1e-7);
    EXPECT_GT(f[1], 1.0) << "float is not clamped";
    EXPECT_LT(f[2], 0.0);
}

TEST(KilContrast, ConfigureAndGlsl) {
    kil_filter_tag* f = kil_filter_create(KIL_FILTER_CONTRAST);
    // One bad channel is enough to refuse the whole triple, whether it is zero or negative.
    const float bad[3] = {1.2f, 0.0f, 1.2f}, negative[3] = {-1, 1, 1};
    EXPECT_EQ(f->configure(f, "amount", const_cast<float*>(bad)), 1);
    EXPECT_EQ(f->configure(f, "amount", const_cast<float*>(negative)), 1);
    const float three[3] = {0.5f, 1.0f, 2.0f};
    EXPECT_EQ(kil_filter_configure(f, "amount", const_cast<float*>(three)), 0);
    kil_image_intrinsics d = Describe(1, 1, 4, 1);
    kil_image* img = kil_image_create(&d);
    uint8_t px[4] = {64, 64, 64, 7};
    std::memcpy(img->data, px, 4);
    int32_t cpu = KIL_RUNMODE_CPU;
    kil_filter_configure(f, "runmode", &cpu);
    kil_filter_configure(f, "input", img);
    kil_filter_configure(f, "output", img);
    ASSERT_EQ(kil_filter_run(f), 0);
    EXPECT_EQ(img->data[0], 90) << "three channels, three curves";
    EXPECT_EQ(img->data[1], 64);
    EXPECT_LT(img->data[2], 56);
    EXPECT_EQ(img->data[3], 7);

    char text[KIL_GLSL_BUFFER_SIZE];
    f->declare_glsl_uniforms(f, 2, text);
    EXPECT_STREQ(text, "uniform vec3 contrast_2;\n");
    f->invoke_glsl_function(f, 2, text);
    EXPECT_STREQ(text,
                 "pixel.r = contrast_filter(pixel.r, contrast_2[0]);\n"
                 "pixel.g = contrast_filter(pixel.g, contrast_2[1]);\n"
                 "pixel.b = contrast_filter(pixel.b, contrast_2[2]);\n");
    kil_image_intrinsics d3 = Describe(1, 1, 3, 1);
    kil_image* three_channels = kil_image_create(&d3);
    kil_filter_configure(f, "input", three_channels);
    kil_filter_configure(f, "output", three_channels);
    // The row range comes first, then the column range. The refusal is read from the return value
    // and the text from kil_errstr().
    EXPECT_EQ(f->run_ex(f, 0, 1, 0, 1), 1);
    EXPECT_STREQ(kil_errstr(), "# channel not supported in kil_filter_contrast_run_cpu()");
    kil_filter_destroy(f);
    kil_image_destroy(img);
    kil_image_destroy(three_channels);
}

}  // namespace

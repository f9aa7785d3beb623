// Lift-gamma-gain on the CPU: tables against a Python evaluation of the
// grade, the documented points, the 16-bit and float paths, negative bases.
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

// Settings of one grade, used alike for red, green and blue. The order is lift, gain, gamma, so
// the brace lists below put gamma last: {0, 1, 0.5f} keeps lift and gain neutral and sets gamma to
// 0.5. The Python script reads its numbers in the same order.
struct Grade {
    float lift, gain, gamma;
};

// The 8-bit results of one grade (same for R, G, B) for every value 0..255.
std::vector<int> Table(const Grade& g) {
    // One row of 256 pixels, where pixel i holds i in its four channels, so a single run covers
    // the whole 8-bit range.
    kil_image_intrinsics d = Describe(1, 256, 4, 1);
    kil_image* img = kil_image_create(&d);
    for (int i = 0; i < 256; ++i)
        for (int k = 0; k < 4; ++k)
            img->data[i * 4 + k] = uint8_t(i);
    // The image is input and output at once, so the loop after the run reads results where the
    // inputs were.
    kil_filter_tag* f = CpuFilter(KIL_FILTER_LGG, img, img);
    float lift[3] = {g.lift, g.lift, g.lift}, gain[3] = {g.gain, g.gain, g.gain},
          gamma[3] = {g.gamma, g.gamma, g.gamma};
    kil_filter_configure(f, "lift", lift);
    kil_filter_configure(f, "gain", gain);
    kil_filter_configure(f, "gamma", gamma);
    EXPECT_EQ(kil_filter_run(f), 0);
    std::vector<int> out;
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(img->data[i * 4 + 3], i) << "alpha passes";
        // Red and blue are held against each other here, while green goes to the caller for
        // comparison.
        EXPECT_EQ(img->data[i * 4], img->data[i * 4 + 2]);
        out.push_back(img->data[i * 4 + 1]);
    }
    kil_filter_destroy(f);
    kil_image_destroy(img);
    return out;
}

TEST(KilLgg, TablesMatchPython) {
    if (!kavro::testing::haveProgram("python3"))
        GTEST_SKIP() << "python3 is not installed";
    const Grade grades[] = {{0, 1, 1},          {0, 2, 1},           {0, 1, 0.5f},
                            {0.1f, 0.8f, 2.2f}, {-0.3f, 1.5f, 0.7f}, {0.05f, 1.1f, 1.0f}};
    // The classic locale keeps a point as the decimal mark, which Python's float() needs; a global
    // locale with a decimal comma would break the parsing. The numbers travel as one argument that
    // the script splits at whitespace, so the trailing space does no harm.
    std::ostringstream args;
    args.imbue(std::locale::classic());
    for (const Grade& g : grades)
        args << g.lift << ' ' << g.gain << ' ' << g.gamma << ' ';
    // The script floors (i / 255 + lift) * gain at 0, raises it to gamma, clamps to 0..1 and
    // rounds to a byte. For lift 0.1, gain 0.8, gamma 2.2 and i = 128 the base is about 0.482, its
    // power about 0.200, and the result 51.
    kavro::testing::ProcessResult r =
        kavro::testing::run({"python3", "-c",
                             "import sys\n"
                             "v = list(map(float, sys.argv[1].split()))\n"
                             "for n in range(0, len(v), 3):\n"
                             "    lift, gain, gamma = v[n:n + 3]\n"
                             "    out = []\n"
                             "    for i in range(256):\n"
                             "        base = max(0.0, (i / 255 + lift) * gain)\n"
                             "        out.append(int(min(1.0, max(0.0, base ** gamma)) * 255 + 0.5))\n"
                             "    print(' '.join(map(str, out)))\n",
                             args.str()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // One stream runs through the output for all grades, so the loop must visit them in the order
    // the script printed them. Extraction skips the line breaks.
    std::istringstream want(r.out);
    for (const Grade& g : grades) {
        std::vector<int> got = Table(g);
        for (int i = 0; i < 256; ++i) {
            int expected = -1;
            ASSERT_TRUE(want >> expected);
            // One step of tolerance, since Python computes in doubles and a value near a rounding
            // boundary may fall on either side.
            EXPECT_NEAR(got[i], expected, 1) << g.lift << " " << g.gain << " " << g.gamma << " at " << i;
        }
    }
}

TEST(KilLgg, DocumentedPointsAndPaths) {
    std::vector<int> identity = Table({0, 1, 1});
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(identity[i], i);
    std::vector<int> gain2 = Table({0, 2, 1});
    // Twice 128 is 256, which must clamp to 255 and not wrap to 0.
    EXPECT_EQ(gain2[128], 255);
    EXPECT_EQ(gain2[64], 128);
    // The square root of 64 / 255 is about 0.501, and 255 times that is 127.75, which rounds to
    // 128.
    EXPECT_EQ(Table({0, 1, 0.5f})[64], 128);
    // A negative base grades as 0 instead of NaN.
    std::vector<int> lifted = Table({-0.5f, 1, 0.5f});
    // 126 / 255 - 0.5 is about -0.006, and a negative base to the power 0.5 has no real value.
    for (int i = 0; i < 127; ++i)
        EXPECT_EQ(lifted[i], 0) << i;

    // 16-bit and float: identity by default, then a negative base.
    kil_image_intrinsics d16 = Describe(1, 2, 4, 32);
    kil_image* s = kil_image_create(&d16);
    uint16_t* p = reinterpret_cast<uint16_t*>(s->data);
    const uint16_t values[8] = {0, 1000, 40000, 65535, 65535, 7, 300, 9};
    std::memcpy(p, values, sizeof values);
    kil_filter_tag* f = CpuFilter(KIL_FILTER_LGG, s, s);
    ASSERT_EQ(kil_filter_run(f), 0);
    EXPECT_EQ(std::memcmp(p, values, sizeof values), 0);
    // Lift acts on red and gain on green, so swapped channels would show. The identity run left
    // the pixels alone, so this grade starts from the original values.
    float lift[3] = {-0.9f, 0, 0}, gain[3] = {1, 3, 1};
    kil_filter_configure(f, "lift", lift);
    kil_filter_configure(f, "gain", gain);
    ASSERT_EQ(kil_filter_run(f), 0);
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[1], 3000);
    EXPECT_EQ(p[5], 21) << "green tripled";
    // The exact result is 6553.5, which is stored rounded up as 6554.
    EXPECT_EQ(p[4], 65535 - 58981) << "(1 - 0.9) x 65535";
    EXPECT_EQ(p[7], 9) << "alpha";
    kil_filter_destroy(f);
    kil_image_destroy(s);

    kil_image_intrinsics df = Describe(1, 1, 4, 0x2000000);
    kil_image* fl = kil_image_create(&df);
    float px[4] = {-0.5f, 0.25f, 1.5f, 0.3f};
    std::memcpy(fl->data, px, sizeof px);
    f = CpuFilter(KIL_FILTER_LGG, fl, fl);
    float gamma[3] = {2, 2, 2};
    kil_filter_configure(f, "gamma", gamma);
    ASSERT_EQ(kil_filter_run(f), 0);
    const float* o = reinterpret_cast<const float*>(fl->data);
    // Without the floor at 0, squaring -0.5 would give 0.25.
    EXPECT_EQ(o[0], 0.0f);
    EXPECT_FLOAT_EQ(o[1], 0.0625f);
    EXPECT_FLOAT_EQ(o[2], 2.25f) << "floats are not clamped";
    EXPECT_EQ(o[3], 0.3f);

    kil_image_intrinsics d3 = Describe(1, 1, 3, 1);
    kil_image* three = kil_image_create(&d3);
    kil_filter_configure(f, "input", three);
    kil_filter_configure(f, "output", three);
    // The run must fail with 1 and leave its reason in kil_errstr().
    EXPECT_EQ(f->run_ex(f, 0, 1, 0, 1), 1);
    EXPECT_STREQ(kil_errstr(), "# channel not supported in kil_filter_lgg_run_cpu()");
    char text[KIL_GLSL_BUFFER_SIZE];
    // The number passed in becomes the suffix of the uniform names, so call and declarations match
    // when both get the same number.
    f->invoke_glsl_function(f, 2, text);
    EXPECT_STREQ(text, "pixel = lgg_filter(pixel, lgg_lift_2, lgg_gain_2, lgg_gamma_2);\n");
    f->declare_glsl_uniforms(f, 2, text);
    EXPECT_STREQ(text, "uniform vec3 lgg_lift_2;\nuniform vec3 lgg_gain_2;\nuniform vec3 lgg_gamma_2;\n");
    kil_filter_destroy(f);
    kil_image_destroy(fl);
    kil_image_destroy(three);
}

}  // namespace

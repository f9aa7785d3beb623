// Vibrance on the CPU: the documented pixels, both forms alike over bands of
// any width, and the 16-bit alpha.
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

using Px = std::vector<int>;

// Runs vibrance v over 8-bit pixels (r, g, b, a each) with the given form.
std::vector<Px> Run8(float v, const std::vector<Px>& pixels, bool blocks = true) {
    // One row of pixels with four 8-bit channels. With a single row, the loops can address pixel x
    // at byte x × 4 without regard to any padding between rows.
    kil_image_intrinsics d = Describe(1, int32_t(pixels.size()), 4, 1);
    kil_image* img = kil_image_create(&d);
    for (size_t x = 0; x < pixels.size(); ++x)
        for (int k = 0; k < 4; ++k)
            img->data[x * 4 + k] = uint8_t(pixels[x][k]);
    kil_filter_tag* f = kil_filter_create(KIL_FILTER_VIBRANCE);
    // Scalar settings are passed by address, images as the pointer itself.
    EXPECT_EQ(kil_filter_configure(f, "vibrance", &v), 0);
    int32_t cpu = KIL_RUNMODE_CPU;
    kil_filter_configure(f, "runmode", &cpu);
    kil_filter_configure(f, "input", img);
    // Input and output are the same image, so this helper also exercises in-place filtering, where
    // a pixel must be read completely before it is written.
    kil_filter_configure(f, "output", img);
    // Calls one form directly over row 0 and columns 0 to the pixel count, the end excluded, so
    // the test decides which form runs. The block form is the default.
    EXPECT_EQ(
        (blocks ? kil_filter_vibrance_run_cpu_sse2 : kil_filter_vibrance_run_cpu)(f, 0, 1, 0, int32_t(pixels.size())),
        0);
    std::vector<Px> out;
    for (size_t x = 0; x < pixels.size(); ++x)
        out.push_back({img->data[x * 4], img->data[x * 4 + 1], img->data[x * 4 + 2], img->data[x * 4 + 3]});
    kil_filter_destroy(f);
    kil_image_destroy(img);
    return out;
}

TEST(KilVibrance, DocumentedPixels) {
    std::vector<Px> in = {{200, 100, 50, 9}, {60, 120, 230, 8}, {0, 0, 0, 7}, {128, 128, 128, 6}, {255, 255, 255, 5}};
    // At 1 the blend c × v + avg × (1 − v) reduces to c, so the pixels come back unchanged.
    EXPECT_EQ(Run8(1.0f, in), in);
    EXPECT_EQ(Run8(0.0f, {in[0]})[0], (Px{125, 125, 125, 9}));
    // The average is 0.3 × 200 + 0.6 × 100 + 0.1 × 50 = 125, which is the whole result at vibrance
    // 0. Halfway gives 162.5, 112.5 and 87.5, and the write-back truncates instead of rounding.
    EXPECT_EQ(Run8(0.5f, {in[0]})[0], (Px{162, 112, 87, 9}));
    std::vector<Px> boosted = Run8(2.0f, in);
    // Above 1 the saturation is raised and the largest channel kept. Here saturation 0.75 becomes
    // about 0.809 and hue is 1/3, so blue is 200 × (1 − 0.809) = 38 and green 200 × (1 − 0.809 ×
    // 2/3) = 92.
    EXPECT_EQ(boosted[0], (Px{200, 92, 38, 9}));
    EXPECT_EQ(boosted[1], (Px{31, 101, 230, 8}));
    EXPECT_EQ(boosted[2], (Px{0, 0, 0, 7}));
    // Grey loses one step in red and blue. The 0.00001 that keeps the hue division defined leaves
    // a tiny saturation, so both land just below 128 and truncate to 127, while green is taken as
    // the maximum and stays. White behaves the same way.
    EXPECT_EQ(boosted[3], (Px{127, 128, 127, 6}));
    EXPECT_EQ(boosted[4], (Px{254, 255, 254, 5}));
}

// The formulas in double precision, for 8-bit pixels; one output line of
// r g b per pixel and vibrance.
const char* kPythonVibrance =
    "import math, sys\n"
    "def vib(R, G, B, v):\n"
    "    if v <= 1:\n"
    "        avg = 0.3 * R + 0.6 * G + 0.1 * B\n"
    "        return [c * v + avg * (1 - v) for c in (R, G, B)]\n"
    "    mx = max(R, G, B); mn = min(R, G, B); dlt = mx - mn + 0.00001\n"
    "    br1 = 1 if mx <= 0 else 0; s = dlt / mx if mx > 0 else 0\n"
    "    br2 = 1 if mx - R > 0 else 0; br3 = 1 if mx - G > 0 else 0; br4 = 1 - br2 * br3\n"
    "    h = -br1; m = max(br2, br1); h = ((G - B) / dlt) * (1 - m) + h * m\n"
    "    m = max(br3, br1); h = (2 + (B - R) / dlt) * (1 - m) + h * m\n"
    "    m = max(br4, br1); h = (4 + (R - G) / dlt) * (1 - m) + h * m; h = h * (1 - br1)\n"
    "    a = dlt * (0.67 * abs(h) + 0.33) if abs(h) < 1 else dlt; a = a * (v - 1)\n"
    "    s2 = (1 - a) * s + a * s ** 0.25\n"
    "    i = math.floor(h); f = h - i; V = mx\n"
    "    p1 = V * (1 - s2); p2 = V * (1 - s2 * f); p3 = V * (1 - s2 * (1 - f))\n"
    "    return [(V, p3, p1), (p2, V, p1), (p1, V, p3), (p1, p2, V), (p3, p1, V), (V, p1, p2)][(i + 6) % 6]\n"
    "for line in sys.stdin:\n"
    "    r, g, b, v = map(float, line.split())\n"
    "    out = vib(r / 255, g / 255, b / 255, v)\n"
    "    print(' '.join(str(max(0, min(255, int(c * 255)))) for c in out))\n";

TEST(KilVibrance, MatchesPythonFormulas) {
    if (!kavro::testing::haveProgram("python3"))
        GTEST_SKIP() << "python3 is not installed";
    std::vector<Px> in;
    // Multipliers with different strides spread the 64 pixels over many hues, the same on each
    // run. Alpha is fixed because the reference returns only r, g and b.
    for (int i = 0; i < 64; ++i)
        in.push_back({(i * 67 + 5) % 256, (i * 29 + 90) % 256, (i * 113 + 31) % 256, 255});
    // Values up to 1 take the linear blend and larger ones the hue and saturation path; 1 itself
    // belongs to the blend.
    const float amounts[] = {0.0f, 0.4f, 1.0f, 1.3f, 2.0f, 3.5f};
    std::ostringstream script;
    script.imbue(std::locale::classic());
    // The answers carry no labels, so the comparison below must walk amounts, pixels and channels
    // in this same order.
    for (float v : amounts)
        for (const Px& p : in)
            script << p[0] << ' ' << p[1] << ' ' << p[2] << ' ' << v << '\n';
    kavro::testing::TempDir dir;
    std::string input = dir.file("pixels.txt");
    ASSERT_TRUE(kavro::testing::writeFile(input, script.str()));
    // The program and the input path arrive as $0 and $1 of the shell command, so the quotes and
    // line breaks in the Python text need no escaping.
    kavro::testing::ProcessResult r =
        kavro::testing::run({"sh", "-c", std::string("python3 -c \"$0\" < \"$1\""), kPythonVibrance, input});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::istringstream want(r.out);
    want.imbue(std::locale::classic());
    for (float v : amounts) {
        std::vector<Px> got = Run8(v, in);
        for (size_t x = 0; x < in.size(); ++x)
            for (int k = 0; k < 3; ++k) {
                int expected = -1;
                ASSERT_TRUE(want >> expected);
                // The filter's result and the double-precision reference are both truncated to
                // integers, so a tiny difference around a whole number, 99.9999 against 100.0,
                // shows up as a full step of 1.
                EXPECT_NEAR(got[x][k], expected, 1) << "vibrance " << v << " pixel " << x << " channel " << k;
            }
    }
}

TEST(KilVibrance, BothFormsAgreeOnAnyWidth) {
    std::vector<Px> in;
    for (int i = 0; i < 7; ++i)  // not a multiple of four
        in.push_back({(i * 37) % 256, (i * 91 + 20) % 256, (i * 53 + 200) % 256, i});
    for (float v : {0.0f, 0.7f, 1.0f, 1.6f, 3.0f})
        EXPECT_EQ(Run8(v, in, true), Run8(v, in, false)) << v;
    // Float pixels, some outside 0..1: both forms give the same bits.
    kil_image_intrinsics d = Describe(1, 11, 4, 0x2000000);
    kil_image* src = kil_image_create(&d);
    kil_image* a = kil_image_create(&d);
    kil_image* b = kil_image_create(&d);
    // 11 pixels of four floats, from −0.1 to 22/17 − 0.1 = 1.19. The source stays separate from
    // both outputs because each amount starts from it again.
    for (int i = 0; i < 44; ++i)
        reinterpret_cast<float*>(src->data)[i] = float((i * 37) % 23) / 17.0f - 0.1f;
    kil_filter_tag* f = kil_filter_create(KIL_FILTER_VIBRANCE);
    for (float v : {0.3f, 1.0f, 1.8f, 4.0f}) {
        kil_filter_configure(f, "vibrance", &v);
        kil_filter_configure(f, "input", src);
        kil_filter_configure(f, "output", a);
        ASSERT_EQ(kil_filter_vibrance_run_cpu(f, 0, 1, 0, 11), 0);
        kil_filter_configure(f, "output", b);
        ASSERT_EQ(kil_filter_vibrance_run_cpu_sse2(f, 0, 1, 0, 11), 0);
        // Comparing bytes is stricter than comparing values: 0 and −0 count as different, and
        // equal NaN patterns as the same.
        EXPECT_EQ(std::memcmp(a->data, b->data, 44 * sizeof(float)), 0) << v;
    }
    kil_filter_destroy(f);
    for (kil_image* i : {src, a, b})
        kil_image_destroy(i);
    // Far from 1 the values leave 0..1: the integer write-back clamps.
    std::vector<Px> far = Run8(-4.0f, {{250, 10, 10, 1}});
    for (int k = 0; k < 3; ++k) {
        EXPECT_GE(far[0][k], 0);
        EXPECT_LE(far[0][k], 255);
    }
}

TEST(KilVibrance, SixteenBitAlphaAndRefusals) {
    kil_image_intrinsics d = Describe(1, 5, 4, 32);
    kil_image* img = kil_image_create(&d);
    // The largest value is 19 × 3001 + 7 = 57026, so nothing wraps and the 20 words are all
    // different.
    for (int i = 0; i < 20; ++i)
        reinterpret_cast<uint16_t*>(img->data)[i] = uint16_t(i * 3001 + 7);
    std::vector<uint16_t> before(reinterpret_cast<uint16_t*>(img->data), reinterpret_cast<uint16_t*>(img->data) + 20);
    kil_filter_tag* f = kil_filter_create(KIL_FILTER_VIBRANCE);
    int32_t cpu = KIL_RUNMODE_CPU;
    kil_filter_configure(f, "runmode", &cpu);
    kil_filter_configure(f, "input", img);
    kil_filter_configure(f, "output", img);
    ASSERT_EQ(kil_filter_run(f), 0);
    EXPECT_EQ(std::memcmp(img->data, before.data(), 40), 0) << "vibrance 1 changes nothing";
    float two = 2.0f;
    kil_filter_configure(f, "vibrance", &two);
    // The run at vibrance 1 left the image as it was, so this second in-place run still starts
    // from the values in before, and its alpha words can be compared with them.
    ASSERT_EQ(kil_filter_run(f), 0);
    for (int x = 0; x < 5; ++x)
        EXPECT_EQ(reinterpret_cast<uint16_t*>(img->data)[x * 4 + 3], before[x * 4 + 3]);

    kil_image_intrinsics d3 = Describe(1, 4, 3, 1);
    kil_image* three = kil_image_create(&d3);
    kil_filter_configure(f, "input", three);
    kil_filter_configure(f, "output", three);
    // The three-channel image is refused with 1 when the filter runs, not when it is configured,
    // and the reason is then read through kil_errstr().
    EXPECT_EQ(f->run_ex(f, 0, 1, 0, 4), 1);
    EXPECT_STREQ(kil_errstr(), "# channel not supported in kil_filter_vibrance_run_cpu()");

    char text[KIL_GLSL_BUFFER_SIZE];
    // The number passed in becomes the suffix of the uniform's name. Both calls must use the same
    // one, or the generated call would name a uniform that was never declared.
    f->declare_glsl_uniforms(f, 5, text);
    EXPECT_STREQ(text, "uniform float vibrance_5;\n");
    // The buffer still holds the declaration. The exact comparison after this call shows that the
    // text is replaced, not appended to.
    f->invoke_glsl_function(f, 5, text);
    EXPECT_STREQ(text, "pixel = vibrance(pixel, vibrance_5);\n");
    kil_filter_destroy(f);
    kil_image_destroy(img);
    kil_image_destroy(three);
}

}  // namespace

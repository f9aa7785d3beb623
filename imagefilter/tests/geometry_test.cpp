// Flips, vignette, mosaic, shadows and demosaic: flips against ffmpeg's
// vflip and hflip on the CPU and the GPU, the mosaic and the cell demosaic
// against a Python script's Bayer images (odd sizes included), the vignette
// and shadows curves against Python evaluations of their formulas.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

#include "KilTestUtil.h"
#include "kavro/kil/kil_filter.h"
#include "kavro/kil/kil_pipeline.h"
#include "kavro/testing/Support.h"

namespace {

using kavro::testing::TempDir;

// Both sides are even, so every 2 x 2 Bayer cell of the full frame is whole, and taking one off
// each gives the odd 161 x 121 view of the demosaic test. kSize spells the same numbers for
// ffmpeg, so the two lines change together.
constexpr int kW = 162, kH = 122;
const std::string kSize = "162x122";

TEST(KilFlip, MatchesFfmpegOnCpuAndGpu) {
    TempDir dir;
    for (const char* pixfmt : {"rgba", "rgba64le"}) {
        SCOPED_TRACE(pixfmt);
        bool wide = std::string(pixfmt) == "rgba64le";
        // Describe takes height before width. Type 32 goes with 16-bit samples here and type 1
        // with bytes, so a pixel is 8 or 4 bytes wide.
        kil_image_intrinsics d = Describe(kH, kW, 4, wide ? 32 : 1);
        kil_image* in = ImageOf(d, TestFrame(dir, "in.raw", kSize, pixfmt));
        for (auto [type, vf] : {std::pair{KIL_FILTER_FLIPV, "vflip"}, std::pair{KIL_FILTER_FLIPH, "hflip"}}) {
            SCOPED_TRACE(vf);
            std::string want_path = dir.file("want.raw");
            ASSERT_TRUE(
                kavro::testing::ffmpeg({"-f", "rawvideo", "-pix_fmt", pixfmt, "-s", kSize, "-i", dir.file("in.raw"),
                                        "-vf", vf, "-pix_fmt", pixfmt, "-f", "rawvideo", want_path}));
            std::string want = kavro::testing::readFile(want_path);
            // The size is settled first because memcmp below reads want.size() bytes from both
            // buffers.
            ASSERT_EQ(want.size(), size_t(in->buffersize));
            kil_image* out = kil_image_create(&d);
            kil_filter_tag* f = CpuFilter(type, in, out);
            // A flip reads the mirrored pixel, which an in-place run could already have
            // overwritten, so the filter has to ask for separate input and output images.
            EXPECT_EQ(f->in_place, 0);
            EXPECT_EQ(f->glsl_class, 2u);
            // Each call gets one row as the half-open range row to row + 1. Going from 121 down to
            // 0 shows that no row relies on one written before it.
            for (int row = kH - 1; row >= 0; --row)  // row by row, in any order
                ASSERT_EQ(f->run_ex(f, row, row + 1, 0, kW), 0);
            EXPECT_EQ(std::memcmp(out->data, want.data(), want.size()), 0);
            kil_filter_destroy(f);
            if (!wide) {
                kil_pipeline* p = kil_pipeline_create(KIL_RUNMODE_OPENGL, nullptr, nullptr);
                kil_pipeline_initialize(p, nullptr);
                kil_pipeline_filter_push_back(p, type, nullptr);
                // The CPU result still in out equals want, so without clearing it a render that
                // wrote nothing would pass.
                std::memset(out->data, 0, out->buffersize);
                ASSERT_EQ(kil_pipeline_render(p, in, out), 0);
                EXPECT_EQ(std::memcmp(out->data, want.data(), want.size()), 0) << "GPU";
                kil_pipeline_destroy(p);
            }
            kil_image_destroy(out);
        }
        kil_image_destroy(in);
    }
    // Two channels: nothing written, success.
    kil_image_intrinsics d2 = Describe(1, 3, 2, 1);
    kil_image* two = kil_image_create(&d2);
    kil_image* out2 = kil_image_create(&d2);
    // The 7 marks the output as untouched: the run must return 0 and still leave the first byte at
    // 7.
    std::memset(out2->data, 7, out2->buffersize);
    kil_filter_tag* f = CpuFilter(KIL_FILTER_FLIPH, two, out2);
    EXPECT_EQ(kil_filter_run(f), 0);
    EXPECT_EQ(out2->data[0], 7);
    kil_filter_destroy(f);
    kil_image_destroy(two);
    kil_image_destroy(out2);
}

// The Python side: an RGGB mosaic (one site per pixel, others 0) of an
// RGBA frame, and the cell demosaic of that mosaic for width w and height h
// of a frame whose rows are W pixels long, cell sites clamped into w x h.
const char* kPythonBayer =
    "import sys\n"
    "src, mos, dem, W, w, h = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5]), "
    "int(sys.argv[6])\n"
    "p = open(src, 'rb').read()\n"
    "m = bytearray(p)\n"
    "for y in range(len(p) // (4 * W)):\n"
    "    for x in range(W):\n"
    "        i = (y * W + x) * 4; dx, dy = x % 2, y % 2\n"
    "        keep = 0 if (dx, dy) == (0, 0) else 2 if (dx, dy) == (1, 1) else 1\n"
    "        for c in range(3):\n"
    "            if c != keep: m[i + c] = 0\n"
    "open(mos, 'wb').write(m)\n"
    "at = lambda x, y, c: m[(min(y, h - 1) * W + min(x, w - 1)) * 4 + c]\n"
    "d = bytearray()\n"
    "for y in range(h):\n"
    "    for x in range(w):\n"
    "        gx, gy = x - x % 2, y - y % 2\n"
    "        r = at(gx, gy, 0); g1 = at(gx, gy + 1, 1); g2 = at(gx + 1, gy, 1); b = at(gx + 1, gy + 1, 2)\n"
    "        g = g1 if (x - gx, y - gy) == (0, 1) else g2 if (x - gx, y - gy) == (1, 0) else (g1 + g2) >> 1\n"
    "        d += bytes((r, g, b, 255))\n"
    "open(dem, 'wb').write(d)\n";

// The filters are compared with a script that works on whole bytes, so the match is exact. The
// mosaic covers the full 162 x 122 frame, and the demosaic then sees that mosaic cut to 161 x 121,
// which splits the cells on the right and bottom edges.
TEST(KilBayer, MosaicAndCellDemosaicMatchPython) {
    if (!kavro::testing::haveProgram("python3"))
        GTEST_SKIP() << "python3 is not installed";
    TempDir dir;
    std::string frame = TestFrame(dir, "in.rgba", kSize, "rgba");
    // The demosaic runs on an odd-sized view: one column and row fewer.
    const int w = kW - 1, h = kH - 1;
    std::string mos = dir.file("mosaic.rgba"), dem = dir.file("demosaic.rgba");
    // The script gets the full width as its row length and the smaller w and h as clamping limits.
    // At x = 160 the cell's right neighbour 161 clamps back to 160, a column of red and green
    // sites, so blue reads 0 there and a red site's green is g1 >> 1.
    kavro::testing::ProcessResult r = kavro::testing::run({"python3", "-c", kPythonBayer, dir.file("in.rgba"), mos, dem,
                                                           std::to_string(kW), std::to_string(w), std::to_string(h)});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    kil_image_intrinsics d = Describe(kH, kW, 4, 1);
    kil_image* in = ImageOf(d, frame);
    kil_image* mosaic = kil_image_create(&d);
    // Offset 2 is the pattern with red at the even-even site and blue at the odd-odd one, as in
    // the script. The demosaic types below take the same offset; another one would read colours
    // from the wrong sites.
    kil_filter_tag* f = CpuFilter(KIL_FILTER_MOSAIC_FIRST + 2, in, mosaic);
    ASSERT_EQ(kil_filter_run(f), 0);
    std::string want = kavro::testing::readFile(mos);
    // Alpha is part of the comparison: the script clears only two of the three colour bytes, so
    // the fourth byte must come through unchanged.
    EXPECT_EQ(std::memcmp(mosaic->data, want.data(), want.size()), 0);
    kil_filter_destroy(f);

    // An odd-sized image over exact-size rows of its own.
    std::vector<uint8_t> odd(size_t(w) * h * 4);
    // Each 648-byte row of the mosaic gives its first 644 bytes, which drops the last column;
    // stopping at h drops the last row.
    for (int y = 0; y < h; ++y)
        std::memcpy(&odd[size_t(y) * w * 4], mosaic->data + size_t(y) * kW * 4, size_t(w) * 4);
    kil_image_intrinsics dodd = Describe(h, w, 4, 1);
    kil_image* small = kil_image_create(&dodd);
    std::memcpy(small->data, odd.data(), odd.size());
    kil_image* out = kil_image_create(&dodd);
    // One expected image serves both types: on the CPU, the LUT type with no table configured has
    // to give the plain cell result.
    for (kil_filter_type type :
         {kil_filter_type(KIL_FILTER_DEMOSIAC_FIRST + 2), kil_filter_type(KIL_FILTER_DEMOSIAC_LUT)}) {
        SCOPED_TRACE(type);
        f = CpuFilter(type, small, out);
        ASSERT_EQ(kil_filter_run(f), 0);
        std::string want_dem = kavro::testing::readFile(dem);
        // 161 x 121 x 4 is 77924 bytes. The equality also confirms that the image has no padding
        // between rows, which the flat copies and the flat memcmp rely on.
        ASSERT_EQ(want_dem.size(), size_t(out->buffersize));
        EXPECT_EQ(std::memcmp(out->data, want_dem.data(), want_dem.size()), 0);
        kil_filter_destroy(f);
    }
    // A LUT demosaic on the GPU without its LUT refuses to run.
    f = kil_filter_create(KIL_FILTER_DEMOSIAC_LUT);
    EXPECT_EQ(kil_filter_demosiac_run_opengl(f), 1);
    kil_filter_destroy(f);
    for (kil_image* i : {in, mosaic, small, out})
        kil_image_destroy(i);
}

TEST(KilBayer, DocumentedCells) {
    // Mosaic 40 on white, then demosaic 31: the colour comes back.
    kil_image_intrinsics d = Describe(2, 2, 4, 1);
    kil_image* img = kil_image_create(&d);
    std::memset(img->data, 255, img->buffersize);
    kil_image* mos = kil_image_create(&d);
    kil_filter_tag* m = CpuFilter(KIL_FILTER_MOSAIC_FIRST + 2, img, mos);
    ASSERT_EQ(kil_filter_run(m), 0);
    // Four RGBA pixels in row order: red, green, green, blue. White keeps 255 in the one channel
    // of its site and loses the other two, while alpha stays.
    const uint8_t want[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255};
    EXPECT_EQ(std::memcmp(mos->data, want, 16), 0);
    // The demosaic writes back into img, which still holds white, and every channel of the 2 x 2
    // cell finds a 255 sample to read.
    kil_filter_tag* dm = CpuFilter(KIL_FILTER_DEMOSIAC_FIRST + 2, mos, img);
    ASSERT_EQ(kil_filter_run(dm), 0);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(img->data[i], 255);
    // Greens 100 and 101 average to 100 at a red site (and 100.5 in float).
    mos->data[4 + 1] = 101;
    // Bytes 5 and 9 are the greens of the pixels right of and below the red one. The rerun reads
    // them afresh, and (101 + 100) >> 1 drops the half to give 100 in byte 1, the red pixel's
    // green.
    mos->data[8 + 1] = 100;
    ASSERT_EQ(kil_filter_run(dm), 0);
    EXPECT_EQ(img->data[1], 100);
    kil_image_intrinsics d3 = Describe(2, 2, 3, 1);
    kil_image* three = kil_image_create(&d3);
    kil_filter_configure(dm, "input", three);
    kil_filter_configure(dm, "output", three);
    // run_ex is called directly over rows 0 to 2 and columns 0 to 2, and 1 is its refusal. The
    // image stays the test's to destroy, after the filter that points to it.
    EXPECT_EQ(dm->run_ex(dm, 0, 2, 0, 2), 1) << "four channels only";
    kil_filter_destroy(m);
    kil_filter_destroy(dm);
    kil_image_destroy(img);
    kil_image_destroy(mos);
    kil_image_destroy(three);
}

TEST(KilVignette, MatchesPythonAndEdgeCases) {
    if (!kavro::testing::haveProgram("python3"))
        GTEST_SKIP() << "python3 is not installed";
    const int w = 64, h = 40;
    kil_image_intrinsics d = Describe(h, w, 4, 1);
    kil_image* in = kil_image_create(&d);
    std::memset(in->data, 200, in->buffersize);
    kil_image* out = kil_image_create(&d);
    kil_filter_tag* f = CpuFilter(KIL_FILTER_VIGNETTE, in, out);
    // The second radius is added to the first, both in units of the height: 0.2 and 0.5 of 40 rows
    // give an inner radius of 8 and an outer one of 28. The script rounds the same constants to
    // float so that both sides start from equal numbers.
    float center[2] = {0.4f, 0.6f}, radius[2] = {0.2f, 0.5f}, gain = 0.3f;
    kil_filter_configure(f, "center", center);
    kil_filter_configure(f, "radius", radius);
    kil_filter_configure(f, "gain", &gain);
    ASSERT_EQ(kil_filter_run(f), 0);
    // In the script the centre is pixel (25, 24), r1 is 64 and r2 is 784. At the centre t is about
    // 1.178 and g about 1.029, so 200 becomes 203: the curve slightly brightens the middle. At the
    // outer radius t is -1 and g equals the gain, so the curve meets the flat outside at about
    // 110.
    kavro::testing::ProcessResult r = kavro::testing::run(
        {"python3", "-c",
         "import math, struct\n"
         "f = lambda v: struct.unpack('f', struct.pack('f', v))[0]\n"
         "w, h = 64, 40; cxf, cyf, inner, extra, gain = f(0.4), f(0.6), f(0.2), f(0.5), f(0.3)\n"
         "r1 = (inner * h) ** 2; r2 = ((inner + extra) * h) ** 2\n"
         "k = 0 if abs(r1 - r2) <= 1e-7 else 1 / (r2 - r1)\n"
         "cx, cy = int(w * cxf), int(cyf * h)\n"
         "out = []\n"
         "for y in range(h):\n"
         "    for x in range(w):\n"
         "        d2 = (y - cy) ** 2 + (x - cx) ** 2\n"
         "        if d2 > r2: g = gain\n"
         "        else:\n"
         "            t = 2 * ((r2 - d2) * k - 0.5); g = (t / (abs(t) + 1) + 0.5) * (1 - gain) + gain\n"
         "        v = 200 * math.sqrt(g)\n"
         "        out.append(255 if v > 255 else int(v + 0.5))\n"
         "print(' '.join(map(str, out)))\n"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::istringstream want(r.out);
    int worst = 0;
    for (int i = 0; i < w * h; ++i) {
        int v = 0;
        // The script prints one number per pixel in row order; output that is too short or not
        // numeric stops the test here.
        ASSERT_TRUE(want >> v);
        worst = std::max(worst, std::abs(v - int(out->data[i * 4])));
        EXPECT_EQ(out->data[i * 4 + 3], 200);
    }
    // One step is allowed for float against double arithmetic near a rounding boundary.
    EXPECT_LE(worst, 1);
    // Equal radii: the gain inside the circle too; gain 1 changes nothing;
    // near the centre with gain 0 a bright pixel clamps instead of wrapping.
    float equal[2] = {0.3f, 0.0f}, quarter = 0.25f;
    kil_filter_configure(f, "radius", equal);
    kil_filter_configure(f, "gain", &quarter);
    ASSERT_EQ(kil_filter_run(f), 0);
    // With no distance between the radii the script's formula sets k to 0, so t is -1 inside the
    // circle and g falls to the gain, as it is outside. Then 200 times the square root of 0.25 is
    // 100 everywhere.
    for (int i = 0; i < w * h; ++i)
        ASSERT_EQ(out->data[i * 4], 100) << i;
    // 252 is bright enough to overflow. At the centre g is about 1.041, its root 1.020, and the
    // product 257, which would wrap to 1 in a byte.
    std::memset(in->data, 252, in->buffersize);
    float zero = 0.0f, defaults[2] = {0.2f, 0.5f}, middle[2] = {0.5f, 0.5f};
    kil_filter_configure(f, "radius", defaults);
    kil_filter_configure(f, "center", middle);
    kil_filter_configure(f, "gain", &zero);
    ASSERT_EQ(kil_filter_run(f), 0);
    // Half of 64 x 40 puts the centre at column 32, row 20.
    EXPECT_EQ(out->data[(20 * w + 32) * 4], 255);
    kil_filter_destroy(f);

    // The shader with equal radii gives the gain, not NaN.
    kil_pipeline* p = kil_pipeline_create(KIL_RUNMODE_OPENGL, nullptr, nullptr);
    kil_pipeline_initialize(p, nullptr);
    int32_t index = -1;
    kil_pipeline_filter_push_back(p, KIL_FILTER_VIGNETTE, &index);
    // The centre is left unset because with equal radii the answer is the gain at every pixel,
    // wherever the circle lies.
    kil_pipeline_filter_configure(p, index, "radius", equal);
    kil_pipeline_filter_configure(p, index, "gain", &quarter);
    std::memset(in->data, 200, in->buffersize);
    ASSERT_EQ(kil_pipeline_render(p, in, out), 0);
    for (int i = 0; i < w * h; ++i)
        ASSERT_NEAR(out->data[i * 4], 100, 1) << i;
    kil_pipeline_destroy(p);
    kil_image_destroy(in);
    kil_image_destroy(out);
}

TEST(KilShadows, CurveAndDocumentedValues) {
    // Runs one row of grey pixels, each value copied into all four channels, through the plain or
    // the SSE function and returns the red bytes. The filter works in place, so alpha is checked
    // against values, not against the overwritten image.
    auto run = [](float m, std::vector<uint8_t> values, bool sse) {
        kil_image_intrinsics d = Describe(1, int32_t(values.size()), 4, 1);
        kil_image* img = kil_image_create(&d);
        for (size_t i = 0; i < values.size(); ++i)
            for (int k = 0; k < 4; ++k)
                img->data[i * 4 + k] = values[i];
        kil_filter_tag* f = CpuFilter(KIL_FILTER_SHADOWS, img, img);
        kil_filter_configure(f, "shadows", &m);
        EXPECT_EQ(
            (sse ? kil_filter_shadows_run_cpu_sse : kil_filter_shadows_run_cpu)(f, 0, 1, 0, int32_t(values.size())), 0);
        std::vector<int> out;
        for (size_t i = 0; i < values.size(); ++i) {
            EXPECT_EQ(img->data[i * 4 + 3], values[i]) << "alpha";
            out.push_back(img->data[i * 4]);
        }
        kil_filter_destroy(f);
        kil_image_destroy(img);
        return out;
    };
    for (bool sse : {false, true}) {
        SCOPED_TRACE(sse);
        EXPECT_EQ(run(2.0f, {64, 128}, sse), (std::vector<int>{101, 147}));
        // The same numbers as for 2.0 show that larger amounts are clamped to 2.
        EXPECT_EQ(run(3.0f, {64, 128}, sse), (std::vector<int>{101, 147}));
        EXPECT_EQ(run(0.0f, {64, 128}, sse), (std::vector<int>{26, 108}));
        std::vector<uint8_t> all(256);
        for (int i = 0; i < 256; ++i)
            all[i] = uint8_t(i);
        // Amount 1 is the neutral setting. All 256 byte values go through as one row; the plain
        // code must return them exactly, the SSE code within one step.
        std::vector<int> same = run(1.0f, all, sse);
        for (int i = 0; i < 256; ++i)
            EXPECT_NEAR(same[i], i, sse ? 1 : 0) << i;
    }
    // Between 1 and 2 the amount mixes the unchanged value with the full curve, half and half at
    // 1.5. The input 1.5 lies above the usual 0 to 1 range and must not be cut off.
    EXPECT_NEAR(kil_filter_shadows_curve(1.5, 1.5f), 0.5 * 1.5 + 0.5 * kil_filter_shadows_curve(1.5, 2.0f), 1e-12)
        << "not clamped above 1";
}

// Renders one filter (with one key, or none) in the run mode into a new
// image of the input's description.
kil_image* RenderOne(kil_filter_runmode mode, kil_filter_type type, const char* key, void* value, kil_image* in) {
    // The caller owns the returned image. What value points to depends on the key: a float for
    // shadows, an image for lut.
    kil_image_intrinsics d;
    kil_image_get_intrinsics(in, &d);
    kil_image* out = kil_image_create(&d);
    // Bytes that a render leaves unwritten then have a known value instead of leftover memory.
    std::memset(out->data, 0, out->buffersize);
    kil_pipeline* p = kil_pipeline_create(mode, nullptr, nullptr);
    // EXPECT is used because the ASSERT macros return without a value, which does not compile in a
    // function that returns an image.
    EXPECT_EQ(kil_pipeline_initialize(p, nullptr), 0);
    int32_t index = -1;
    EXPECT_EQ(kil_pipeline_filter_push_back(p, type, &index), 0) << kil_errstr();
    if (key) {
        EXPECT_EQ(kil_pipeline_filter_configure(p, index, key, value), 0);
    }
    EXPECT_EQ(kil_pipeline_render(p, in, out), 0) << kil_errstr();
    kil_pipeline_destroy(p);
    return out;
}

// Largest difference of any single byte. Both images must have the same buffer size, as only a's
// is used; the casts to int keep the subtraction signed.
int MaxDiff(const kil_image* a, const kil_image* b) {
    int worst = 0;
    for (uint32_t i = 0; i < a->buffersize; ++i)
        worst = std::max(worst, std::abs(int(a->data[i]) - int(b->data[i])));
    return worst;
}

// A LUT whose kernels do what the cell method does for the pattern of the
// demosaic type, in every edge class: weights (red, green, blue) per texel.
kil_image* CellLut(kil_filter_type pattern_type, int classes) {
    // Entry 0 is the red site of the 2 x 2 cell, 1 and 2 are the greens and 3 is the blue, each
    // coordinate 0 or 1.
    int32_t xs[4], ys[4];
    EXPECT_EQ(kil_filter_demosiac_getXYLocations(pattern_type, xs, ys), 0);
    // Class c moves the kernels 50 texels to the right.
    kil_image_intrinsics d = Describe(10, 50 * (classes - 1) + 10, 4, 0x2000000);
    kil_image* lut = kil_image_create(&d);
    std::memset(lut->data, 0, lut->buffersize);
    // Adds a weight for the sample at offset (ox, oy) from the pixel; the + 2 puts offset 0 in the
    // middle of the kernel. Class 3, dx = 1, ox = -1 gives x = 31 * 5 + 1 = 156. The row stride
    // counts bytes, so it is applied before the cast to float.
    auto weight = [&](int c, int dx, int dy, int ox, int oy, int component, float w) {
        int x = (dx + 10 * c) * 5 + ox + 2, y = dy * 5 + oy + 2;
        reinterpret_cast<float*>(lut->data + size_t(y) * lut->rowstride)[x * 4 + component] += w;
    };
    for (int c = 0; c < classes; ++c)
        for (int dy = 0; dy < 2; ++dy)
            for (int dx = 0; dx < 2; ++dx) {
                // Offsets run from the current pixel to the colour's site: with red at (0, 0), the
                // pixel at (1, 1) reads red at (-1, -1).
                weight(c, dx, dy, xs[0] - dx, ys[0] - dy, 0, 1.0f);
                weight(c, dx, dy, xs[3] - dx, ys[3] - dy, 2, 1.0f);
                // A green pixel keeps its own sample. Red and blue ones take half of each green in
                // the cell, as the cell method does.
                if ((dx == xs[1] && dy == ys[1]) || (dx == xs[2] && dy == ys[2])) {
                    weight(c, dx, dy, 0, 0, 1, 1.0f);
                } else {
                    weight(c, dx, dy, xs[1] - dx, ys[1] - dy, 1, 0.5f);
                    weight(c, dx, dy, xs[2] - dx, ys[2] - dy, 1, 0.5f);
                }
            }
    return lut;
}

// The shader forms of mosaic, shadows and every demosaic against their CPU
// forms; the LUT demosaics run with LUTs that rebuild the cell method.
TEST(KilBayer, GpuMatchesCpu) {
    TempDir dir;
    // Even sides keep each cell whole, so no kernel weight falls on a sample outside the image.
    const int w = 64, h = 48;
    kil_image_intrinsics d = Describe(h, w, 4, 1);
    kil_image* in = ImageOf(d, TestFrame(dir, "in.rgba", "64x48", "rgba"));
    // Renders the same source in both run modes and allows one step of difference, since a green
    // mean of 100.5 is cut to 100 on the CPU and can round up in a shader.
    auto compare = [&](kil_filter_type type, const char* key, void* value, kil_image* source) {
        SCOPED_TRACE(testing::Message() << "type " << type);
        kil_image* cpu = RenderOne(KIL_RUNMODE_CPU, type, key, value, source);
        kil_image* gpu = RenderOne(KIL_RUNMODE_OPENGL, type, key, value, source);
        EXPECT_LE(MaxDiff(cpu, gpu), 1);
        kil_image_destroy(cpu);
        kil_image_destroy(gpu);
    };
    for (float amount : {0.0f, 1.0f, 1.5f, 2.0f})
        compare(KIL_FILTER_SHADOWS, "shadows", &amount, in);
    for (int phase = 0; phase < 4; ++phase) {
        compare(kil_filter_type(KIL_FILTER_MOSAIC_FIRST + phase), nullptr, nullptr, in);
        // The mosaic is made once on the CPU, so both demosaic runs start from identical samples
        // even if the GPU mosaic is a step off.
        kil_image* mosaic =
            RenderOne(KIL_RUNMODE_CPU, kil_filter_type(KIL_FILTER_MOSAIC_FIRST + phase), nullptr, nullptr, in);
        compare(kil_filter_type(KIL_FILTER_DEMOSIAC_FIRST + phase), nullptr, nullptr, mosaic);
        kil_filter_type lut3 = kil_filter_type(KIL_FILTER_DEMOSIAC_LUT3_FIRST + phase);
        kil_image* lut = CellLut(lut3, 4);
        // The table is passed by pointer and must outlive both renders, so it is destroyed only
        // after compare returns.
        compare(lut3, "lut", lut, mosaic);
        kil_image_destroy(lut);
        if (phase == 2) {  // the single-table demosaic follows this pattern on the CPU
            lut = CellLut(KIL_FILTER_DEMOSIAC_LUT, 1);
            compare(KIL_FILTER_DEMOSIAC_LUT, "lut", lut, mosaic);
            kil_image_destroy(lut);
        }
        kil_image_destroy(mosaic);
    }
    kil_image_destroy(in);
}

}  // namespace

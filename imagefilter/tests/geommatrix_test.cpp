// Geometric matrix on the CPU: quarter turn, mirrors and integer shifts
// byte for byte against ffmpeg's transpose, hflip, vflip and crop plus pad;
// pixel centres mapped like the shader's; the refusals and shader texts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "KilTestUtil.h"
#include "kavro/kil/kil_filter.h"
#include "kavro/testing/Support.h"

namespace {

// The crop and pad texts below spell out 160 and sizes derived from it, such as 150 = 160 - 10 and
// 155 = 160 - 5, so they have to follow any change here.
constexpr int kSide = 160;  // square, so that a quarter turn keeps the size

// The matrix is row by row and leads from output position to input position. For the clockwise
// turn, output centre (0.5, 0.5) reads x = 0.5 and y = 160 - 0.5 = 159.5, the bottom-left pixel.
// These cases land exactly on pixel centres, so nothing is blended and the bytes can be compared
// for equality.
TEST(KilGeommatrix, MatchesFfmpegGeometry) {
    kavro::testing::TempDir dir;
    const std::string size = std::to_string(kSide) + "x" + std::to_string(kSide);
    const std::string frame = TestFrame(dir, "in.rgba", size, "rgba");
    const float n = float(kSide);
    struct Case {
        const char* vf;
        float m[9];
    };
    // A shift has the opposite sign to the visible move: -10 makes output column 10 read input
    // column 0, so the picture moves right. Columns 0 to 9 then read outside the input and must be
    // transparent black, like the pad colour.
    const Case cases[] = {
        {"transpose=clock", {0, 1, 0, -1, 0, n, 0, 0, 1}},
        {"hflip", {-1, 0, n, 0, 1, 0, 0, 0, 1}},
        {"vflip", {1, 0, 0, 0, -1, n, 0, 0, 1}},
        {"crop=w=150:h=153:x=0:y=0,pad=width=160:height=160:x=10:y=7:color=0x00000000", {1, 0, -10, 0, 1, -7, 0, 0, 1}},
        {"crop=w=148:h=155:x=12:y=5,pad=width=160:height=160:x=0:y=0:color=0x00000000", {1, 0, 12, 0, 1, 5, 0, 0, 1}},
    };
    kil_image_intrinsics d = Describe(kSide, kSide, 4, 1);
    kil_image* in = ImageOf(d, frame);
    kil_image* out = kil_image_create(&d);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vf);
        // The wanted frame is TestFrame's picture with the ffmpeg filter applied, so it has to
        // start from the same picture as the input.
        std::string want = TestFrame(dir, "want.rgba", size, "rgba", c.vf);
        ASSERT_EQ(want.size(), size_t(out->buffersize));
        kil_filter_tag* f = CpuFilter(KIL_FILTER_GEOMMATRIX, in, out);
        ASSERT_EQ(kil_filter_configure(f, "matrix", const_cast<float*>(c.m)), 0);
        ASSERT_EQ(kil_filter_run(f), 0);
        EXPECT_EQ(std::memcmp(out->data, want.data(), want.size()), 0);
        kil_filter_destroy(f);
    }
    kil_image_destroy(in);
    kil_image_destroy(out);
}

// Runs the matrix over a one-channel-pattern 8-bit image; returns the output.
std::vector<uint8_t> Resample(const std::vector<uint8_t>& rgba, int w, int h, const float m[9]) {
    kil_image_intrinsics d = Describe(h, w, 4, 1);
    kil_image* in = ImageOf(d, std::string(rgba.begin(), rgba.end()));
    kil_image* out = kil_image_create(&d);
    kil_filter_tag* f = CpuFilter(KIL_FILTER_GEOMMATRIX, in, out);
    kil_filter_configure(f, "matrix", const_cast<float*>(m));
    EXPECT_EQ(kil_filter_run(f), 0);
    // The pixels are copied out before the image that holds them is destroyed.
    std::vector<uint8_t> result(out->data, out->data + out->buffersize);
    kil_filter_destroy(f);
    kil_image_destroy(in);
    kil_image_destroy(out);
    return result;
}

TEST(KilGeommatrix, CentresAndEdges) {
    const int w = 8, h = 4;
    // The values wrap past 255 for later pixels in the higher channels, which does no harm because
    // the expected results are computed from the stored bytes.
    std::vector<uint8_t> img(w * h * 4);
    for (int i = 0; i < w * h; ++i)
        for (int k = 0; k < 4; ++k)
            img[i * 4 + k] = uint8_t(i * 8 + k * 40);
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    EXPECT_EQ(Resample(img, w, h, identity), img);
    // Halving: output centre x + 0.5 reads input centre 2x + 1, between
    // pixels 2x and 2x + 1 (and the same vertically): a 2 x 2 average.
    const float half[9] = {2, 0, 0, 0, 2, 0, 0, 0, 1};
    std::vector<uint8_t> halved = Resample(img, w, h, half);
    // Only the top-left quarter is checked, as the rest of the output maps outside the input. For
    // the first pixel, channel 0, the four inputs 0, 8, 64 and 72 average to 36.
    for (int y = 0; y < h / 2; ++y)
        for (int x = 0; x < w / 2; ++x)
            for (int k = 0; k < 4; ++k) {
                auto at = [&](int xx, int yy) { return float(img[(yy * w + xx) * 4 + k]); };
                float avg =
                    (at(2 * x, 2 * y) + at(2 * x + 1, 2 * y) + at(2 * x, 2 * y + 1) + at(2 * x + 1, 2 * y + 1)) / 4;
                EXPECT_NEAR(halved[(y * w + x) * 4 + k], avg, 1.0) << x << "," << y;
            }
    // Half a pixel to the right: the last column blends with transparent 0.
    const float shift[9] = {1, 0, 0.5f, 0, 1, 0, 0, 0, 1};
    std::vector<uint8_t> shifted = Resample(img, w, h, shift);
    for (int k = 0; k < 4; ++k) {
        // Output centre 0.5 reads input position 1.0, midway between the first two pixels: 0 and 8
        // give 4. In the last column 56 is halved to 28, since its right neighbour counts as 0.
        EXPECT_EQ(shifted[k], uint8_t((float(img[k]) + img[4 + k]) / 2));
        EXPECT_EQ(shifted[(w - 1) * 4 + k], uint8_t(img[(w - 1) * 4 + k] / 2.0f));
    }
    // Far outside, or not finite: transparent black.
    const float away[9] = {1, 0, -1000, 0, 1, 0, 0, 0, 1};
    const float nan[9] = {std::nanf(""), 0, 0, 0, 1, 0, 0, 0, 1};
    // Coordinates near 1e30 do not fit an integer, and converting them is undefined in C++, so
    // they have to be recognised as outside while still floats.
    const float huge[9] = {1e30f, 0, 0, 0, 1e30f, 0, 0, 0, 1};
    for (const float* m : {away, nan, huge})
        EXPECT_EQ(Resample(img, w, h, m), std::vector<uint8_t>(img.size(), 0));
}

TEST(KilGeommatrix, SixteenBitAndRefusals) {
    kil_image_intrinsics d = Describe(2, 3, 4, 32);
    kil_image* in = kil_image_create(&d);
    kil_image* out = kil_image_create(&d);
    for (int i = 0; i < 24; ++i)
        reinterpret_cast<uint16_t*>(in->data)[i] = 65535;
    // The Lanczos type also runs on the CPU, and the refusal text below names the geommatrix CPU
    // function for it.
    kil_filter_tag* f = CpuFilter(KIL_FILTER_GEOMMATRIX_LANCZOS, in, out);
    EXPECT_EQ(f->in_place, 0);
    EXPECT_EQ(f->glsl_class, 2u);
    // A quarter pixel in both directions makes the first output pixel a real blend of neighbours.
    // They are all 65535, so rounding in the weights must neither lower the result nor wrap it to
    // 0.
    const float shift[9] = {1, 0, 0.25f, 0, 1, 0.25f, 0, 0, 1};
    kil_filter_configure(f, "matrix", const_cast<float*>(shift));
    ASSERT_EQ(kil_filter_run(f), 0);
    EXPECT_EQ(reinterpret_cast<uint16_t*>(out->data)[0], 65535) << "65535 blended with itself stays";

    kil_image_intrinsics d3 = Describe(2, 3, 3, 32);
    kil_image* three = kil_image_create(&d3);
    kil_image_intrinsics d8 = Describe(2, 3, 4, 1);
    kil_image* bytes = kil_image_create(&d8);
    // One image has too few channels, the other too few bytes per sample. Only the output is
    // replaced, so a check of the input alone would not catch either.
    for (kil_image* wrong : {three, bytes}) {
        kil_filter_configure(f, "output", wrong);
        EXPECT_EQ(f->run_ex(f, 0, 2, 0, 3), 1);
        EXPECT_STREQ(kil_errstr(), "ERROR pixel stride not supported in kil_filter_geommatrix_run_cpu()");
    }
    char text[KIL_GLSL_BUFFER_SIZE];
    // The number becomes part of the uniform's name, which keeps apart several matrix filters in
    // one shader; the declaration and the call must agree on it. Each call overwrites text.
    f->declare_glsl_uniforms(f, 3, text);
    EXPECT_STREQ(text, "uniform mat3 geommatrix_3;");
    f->invoke_glsl_function(f, 3, text);
    EXPECT_STREQ(text, "pixel = geommatrixLanczos(pixel, geommatrix_3);\n");
    f->declare_glsl_function(f, text);
    std::string lanczos = text;
    // The weights are searched for as text, star included, so printing them with other digits or
    // spacing fails here even if the value is the same.
    for (const char* weight : {"0.105719 *", "0.369575 *", "-0.082128 *", "0.018251 *"})
        EXPECT_NE(lanczos.find(weight), std::string::npos) << weight;
    // The filter still points to the last output image, so it goes before the images do.
    kil_filter_destroy(f);
    for (kil_image* i : {in, out, three, bytes})
        kil_image_destroy(i);
}

}  // namespace

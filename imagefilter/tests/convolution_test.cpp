// Convolutions on the CPU: against ffmpeg's convolution filter with the same
// kernels away from the edges, the edge rules, clamping and refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "KilTestUtil.h"
#include "kavro/kil/kil_filter.h"

namespace {

constexpr int kW = 160, kH = 120;

// ffmpeg's matrix is row by row; the filter's kernel column by column.
std::vector<float> ColumnMajor(const std::vector<float>& rows, int n) {
    // For n = 3 the weight at row 0, column 1 is rows[1] and lands in k[3]. A symmetric kernel
    // would hide a mix-up of the two orders, so the matrices under test are not symmetric.
    std::vector<float> k(n * n);
    for (int dy = 0; dy < n; ++dy)
        for (int dx = 0; dx < n; ++dx)
            k[n * dx + dy] = rows[n * dy + dx];
    return k;
}

TEST(KilConvolution, MatchesFfmpegAwayFromEdges) {
    kavro::testing::TempDir dir;
    const std::string size = std::to_string(kW) + "x" + std::to_string(kH);
    std::string frame = TestFrame(dir, "in.rgba", size, "rgba");
    struct Case {
        kil_filter_type type;
        int n;
        std::vector<int> matrix;
        int divisor;
    };
    // The pattern sums to 50 and the centre adds 6, so the divisor computed below is 56. Dividing
    // by the sum makes the weights add up to 1, which keeps the brightness; the 3 x 3 matrix
    // likewise sums to its divisor, 12.
    std::vector<int> five(25);
    for (int i = 0; i < 25; ++i)
        five[i] = (i * 7) % 5 + (i == 12 ? 6 : 0);  // not symmetric
    int five_sum = 0;
    for (int v : five)
        five_sum += v;
    const Case cases[] = {{KIL_FILTER_CONVOLUTION3X3, 3, {1, 2, 0, 0, 3, 1, 2, 1, 2}, 12},
                          {KIL_FILTER_CONVOLUTION5X5, 5, five, five_sum}};
    kil_image_intrinsics d = Describe(kH, kW, 4, 1);
    kil_image* in = ImageOf(d, frame);
    kil_image* out = kil_image_create(&d);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        std::ostringstream m;
        for (size_t i = 0; i < c.matrix.size(); ++i)
            m << (i ? " " : "") << c.matrix[i];
        // gbrap is planar, with green, blue and red as planes 0 to 2. They share one matrix, so
        // their order does not matter; plane 3, alpha, gets no matrix and keeps ffmpeg's default,
        // which leaves it unchanged.
        std::string vf = "format=gbrap,convolution=0m='" + m.str() + "':1m='" + m.str() + "':2m='" + m.str() +
                         "':0rdiv=1/" + std::to_string(c.divisor) + ":1rdiv=1/" + std::to_string(c.divisor) +
                         ":2rdiv=1/" + std::to_string(c.divisor) + ",format=rgba";
        std::string want = TestFrame(dir, "want.rgba", size, "rgba", vf);
        // This has to be fatal: the loop below indexes want up to the full frame size, and a
        // failed ffmpeg run would leave it short.
        ASSERT_EQ(want.size(), size_t(kW * kH * 4));
        std::vector<float> rows;
        for (int v : c.matrix)
            rows.push_back(float(v) / float(c.divisor));
        // The filter takes float weights already divided by the divisor, where ffmpeg takes
        // integers and a separate factor.
        std::vector<float> kernel = ColumnMajor(rows, c.n);
        kil_filter_tag* f = CpuFilter(c.type, in, out);
        EXPECT_EQ(f->in_place, 0);
        EXPECT_EQ(f->glsl_class, 1u);
        ASSERT_EQ(kil_filter_configure(f, "kernel", kernel.data()), 0);
        ASSERT_EQ(kil_filter_run(f), 0);
        int worst = 0;
        // A margin of 2 is the reach of the 5 x 5 kernel. The 3 x 3 one needs just 1, but shares
        // the loop.
        for (int y = 2; y < kH - 2; ++y)
            for (int x = 2; x < kW - 2; ++x)
                for (int k = 0; k < 4; ++k) {
                    size_t i = (size_t(y) * kW + x) * 4 + k;
                    worst = std::max(worst, std::abs(int(out->data[i]) - int(uint8_t(want[i]))));
                }
        // One step of difference is allowed for rounding.
        EXPECT_LE(worst, 1);
        kil_filter_destroy(f);
    }
    kil_image_destroy(in);
    kil_image_destroy(out);
}

TEST(KilConvolution, EdgesClampingAndRefusals) {
    const int w = 5, h = 4;
    kil_image_intrinsics d = Describe(h, w, 4, 1);
    kil_image* in = kil_image_create(&d);
    // The values run from 100 to 136, so nine of them with weight 1 sum to at least 900 and every
    // inner colour channel must clamp to 255.
    for (uint32_t i = 0; i < in->buffersize; ++i)
        in->data[i] = uint8_t(100 + i % 37);
    kil_image* out = kil_image_create(&d);
    // Zeroing the output first shows up a border pixel the filter fails to write, since no input
    // byte is 0.
    std::memset(out->data, 0, out->buffersize);
    kil_filter_tag* f = CpuFilter(KIL_FILTER_CONVOLUTION3X3, in, out);
    float strong[9];
    std::fill(strong, strong + 9, 1.0f);
    kil_filter_configure(f, "kernel", strong);
    ASSERT_EQ(kil_filter_run(f), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t* o = out->data + (y * w + x) * 4;
            const uint8_t* i = in->data + (y * w + x) * 4;
            bool edge = y == 0 || y == h - 1 || x == 0 || x == w - 1;
            // Pixels on the border are copied from the input, not convolved, and alpha is copied
            // everywhere.
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(o[k], edge ? i[k] : 255) << x << "," << y;
            EXPECT_EQ(o[3], i[3]);
        }
    // In place, the border stays and nothing is read past the image.
    kil_filter_configure(f, "output", in);
    // The output is now the input itself, so its bytes are saved before the run changes them.
    std::vector<uint8_t> before(in->data, in->data + in->buffersize);
    ASSERT_EQ(kil_filter_run(f), 0);
    EXPECT_EQ(std::memcmp(in->data, before.data(), size_t(w) * 4), 0) << "first row";
    EXPECT_EQ(std::memcmp(in->data + (h - 1) * w * 4, before.data() + (h - 1) * w * 4, size_t(w) * 4), 0);
    kil_filter_destroy(f);

    // 5 x 5 on a one-pixel-wide 16-bit image: the column repeats; sums clamp.
    kil_image_intrinsics d16 = Describe(3, 1, 4, 32);
    kil_image* col = kil_image_create(&d16);
    kil_image* res = kil_image_create(&d16);
    const uint16_t values[12] = {1000, 60000, 3, 9, 2000, 60000, 3, 9, 3000, 60000, 3, 9};
    std::memcpy(col->data, values, sizeof values);
    f = CpuFilter(KIL_FILTER_CONVOLUTION5X5, col, res);
    // No kernel is configured here, so this run uses the one the filter was created with, an even
    // average. Channel 0 of row 0 is (3 * 1000 + 2000 + 3000) / 5 = 1600, and the constant channel
    // 1 stays at 60000.
    ASSERT_EQ(kil_filter_run(f), 0);
    const uint16_t* r = reinterpret_cast<const uint16_t*>(res->data);
    // Row 0 averages rows 0, 0, 0, 1, 2 (clamped), each taken five times.
    EXPECT_EQ(r[0], 1600);
    EXPECT_EQ(r[1], 60000);
    EXPECT_EQ(r[3], 9);
    float doubled[25];
    // 25 weights of 0.08 sum to 2, so 60000 becomes 120000, beyond the 16-bit range.
    std::fill(doubled, doubled + 25, 0.08f);
    kil_filter_configure(f, "kernel", doubled);
    ASSERT_EQ(kil_filter_run(f), 0);
    EXPECT_EQ(r[1], 65535) << "a 16-bit sum clamps";
    kil_image_intrinsics d3 = Describe(3, 1, 3, 32);
    kil_image* three = kil_image_create(&d3);
    kil_filter_configure(f, "input", three);
    kil_filter_configure(f, "output", three);
    EXPECT_EQ(f->run_ex(f, 0, 3, 0, 1), 1);
    EXPECT_STREQ(kil_errstr(), "pixel stride not supported in kil_filter_convolution5x5_run_cpu()");
    char text[KIL_GLSL_BUFFER_SIZE];
    f->declare_glsl_function(f, text);
    // kernel[12] is the centre of the 25 weights, 5 * 2 + 2.
    EXPECT_NE(std::string(text).find("vec3  edge = kernel[12]*pixel.rgb;"), std::string::npos);
    EXPECT_NE(std::string(text).find("TexCoord.x-2.0, TexCoord.y+1.0"), std::string::npos);
    f->invoke_glsl_function(f, 4, text);
    EXPECT_STREQ(text, "pixel = convolution5x5(pixel, convolution5x5_kernel_4);\n");
    kil_filter_destroy(f);
    // The filter is destroyed before the images it was configured with, and the test frees the
    // images itself.
    for (kil_image* i : {in, out, col, res, three})
        kil_image_destroy(i);
}

}  // namespace

// Channel swap with a background (type 45): "bgra" against ffmpeg's rgba to
// bgra conversion, other codes against the Python model on the CPU and
// through GPU pipelines; element sizes, refused codes and backgrounds.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "KilTestUtil.h"
#include "ModelUtil.h"
#include "kavro/kil/kil_filter.h"
#include "kavro/kil/kil_pipeline.h"
#include "kavro/testing/Support.h"

namespace {

// The numbers size the images and go to the model, the text goes to ffmpeg, so the two must change
// together.
constexpr int kW = 160, kH = 120;
const std::string kSize = "160x120";

// The four-character code of four letters, first letter most significant.
void* Code(const char* letters) {
    // The cast to uint8_t keeps a negative char from filling the upper bits with ones. "bgra"
    // becomes 0x62677261. Four letters are read without a look at the terminator, so a shorter
    // text must not be passed.
    uint32_t code = 0;
    for (int k = 0; k < 4; ++k)
        code = (code << 8) | uint8_t(letters[k]);
    // The code travels in the pointer's own bits; there is nothing to read at that address.
    return reinterpret_cast<void*>(uintptr_t(code));
}

// Runs the filter on the CPU over the whole image and returns a new image of the input's layout,
// which the caller destroys. Input and background stay the caller's. Failures are recorded by
// EXPECT, so the caller gets an image even then.
kil_image* Swap(const char* letters, kil_image* in, kil_image* bg) {
    kil_image_intrinsics d;
    kil_image_get_intrinsics(in, &d);
    kil_image* out = kil_image_create(&d);
    kil_filter_tag* f = CpuFilter(KIL_FILTER_SWAPCHANNEL2, in, out);
    if (bg)
        kil_filter_configure(f, "bg", bg);
    // The filter's own configure is used because its result tells a refused code; the generic one
    // returns 0 for those too.
    EXPECT_EQ(kil_filter_swapchannel2_configure(f, "swizzle", Code(letters)), 0);
    EXPECT_EQ(f->run_ex(f, 0, in->height, 0, in->width), 0) << kil_errstr();
    kil_filter_destroy(f);
    return out;
}

TEST(KilSwapChannel2, BgraEqualsFfmpeg) {
    kavro::testing::TempDir dir;
    std::string a = LavfiFrame(dir, "a.rgba", "testsrc2", kSize, "rgba");
    ASSERT_TRUE(kavro::testing::ffmpeg({"-f", "rawvideo", "-pix_fmt", "rgba", "-s", kSize, "-i", dir.file("a.rgba"),
                                        "-pix_fmt", "bgra", "-f", "rawvideo", dir.file("want.bgra")}));
    kil_image* in = Rgba8(kW, kH, a);
    kil_image* out = Swap("bgra", in, nullptr);
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing two blocks of 76800 bytes.
    EXPECT_TRUE(TightBytes(out) == kavro::testing::readFile(dir.file("want.bgra")));
    kil_image_destroy(out);
    // The default selectors copy the input.
    kil_image* copy = Swap("rgba", in, nullptr);
    EXPECT_TRUE(TightBytes(copy) == a);
    kil_image_destroy(copy);
    kil_image_destroy(in);
}

// Shared by the CPU and the pipeline test. Lower-case letters take a channel of the input,
// upper-case ones a channel of the background, and 1 writes full scale.
const char* const kCodes[] = {"rgb1", "RGBa", "0aRg", "ABGR", "yuvA", "1r0B", "bgra"};

TEST(KilSwapChannel2, CodesMatchPython) {
    if (!HaveModelPython())
        GTEST_SKIP() << "python3 with numpy is not installed";
    kavro::testing::TempDir dir;
    // Input and background come from different sources, so a channel taken from the wrong image
    // shows up as a difference.
    std::string a = FrameWithAlpha(dir, kSize, "testsrc2", "mandelbrot");
    std::string b = FrameWithAlpha(dir, kSize, "smptehdbars", "testsrc2");
    ASSERT_TRUE(kavro::testing::writeFile(dir.file("a"), a));
    ASSERT_TRUE(kavro::testing::writeFile(dir.file("b"), b));
    kil_image* in = Rgba8(kW, kH, a);
    kil_image* bg = Rgba8(kW, kH, b);
    for (const char* code : kCodes) {
        SCOPED_TRACE(code);
        std::vector<float> want = RunModel(
            dir, {"swizzle", code, std::to_string(kW), std::to_string(kH), dir.file("a"), dir.file("b"), dir.file("w")},
            "w");
        // The background is set for codes such as "rgb1" too, where it must not change the result.
        kil_image* out = Swap(code, in, bg);
        // Zero tolerance holds because a swap only moves values or writes constants; nothing is
        // rounded.
        EXPECT_EQ(MaxModelDiff(out, want), 0.0f);
        kil_image_destroy(out);
    }
    kil_image_destroy(in);
    kil_image_destroy(bg);
}

TEST(KilSwapChannel2, ElementSizes) {
    struct Case {
        uint32_t datatype;
        float one;
    } cases[] = {{KIL_DATATYPE_8BIT, 255}, {KIL_DATATYPE_16BIT, 65535}, {KIL_DATATYPE_FLOAT, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.datatype);
        kil_image_intrinsics d = Describe(1, 2, 4, c.datatype);
        kil_image* in = kil_image_create(&d);
        kil_image* bg = kil_image_create(&d);
        for (int k = 0; k < 8; ++k) {
            // The input holds 1/16 to 8/16 of full scale and the background 9/16 to 16/16, so a
            // wrong source element gives a wrong value. The checks compare values read back from
            // the images, so rounding in SetElement does not matter.
            SetElement(in, size_t(k), c.one * float(k + 1) / 16.0f);
            SetElement(bg, size_t(k), c.one * float(k + 9) / 16.0f);
        }
        // Output channel k takes candidate b, R, 1, a; then r, g, b, 1.
        kil_image* mixed = Swap("bR1a", in, bg);
        kil_image* opaque = Swap("rgb1", in, nullptr);
        for (int x = 0; x < 2; ++x) {
            const size_t p = size_t(x) * 4;
            EXPECT_EQ(ElementValue(mixed, p + 0), ElementValue(in, p + 2));
            EXPECT_EQ(ElementValue(mixed, p + 1), ElementValue(bg, p + 0));
            EXPECT_EQ(ElementValue(mixed, p + 2), c.one);
            EXPECT_EQ(ElementValue(mixed, p + 3), ElementValue(in, p + 3));
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(ElementValue(opaque, p + size_t(k)), ElementValue(in, p + size_t(k)));
            EXPECT_EQ(ElementValue(opaque, p + 3), c.one);
        }
        for (kil_image* i : {in, bg, mixed, opaque})
            kil_image_destroy(i);
    }
}

TEST(KilSwapChannel2, RefusesCodesAndBackgroundsThatDoNotFit) {
    kil_image_intrinsics d = Describe(4, 6, 4, KIL_DATATYPE_8BIT);
    kil_image* in = kil_image_create(&d);
    for (uint32_t i = 0; i < in->buffersize; ++i)
        in->data[i] = uint8_t(i);
    kil_image* out = kil_image_create(&d);
    kil_filter_tag* f = CpuFilter(KIL_FILTER_SWAPCHANNEL2, in, out);
    ASSERT_EQ(kil_filter_swapchannel2_configure(f, "swizzle", Code("abgr")), 0);
    // A letter outside the table refuses the whole code: the old one stays.
    for (const char* bad : {"rgbx", "Zgba", "rg\001a", "rgb2"})
        EXPECT_EQ(kil_filter_swapchannel2_configure(f, "swizzle", Code(bad)), 1) << bad;
    EXPECT_EQ(kil_filter_configure(f, "swizzle", Code("rgbx")), 0) << "the generic configure reports success";
    EXPECT_EQ(f->run_ex(f, 0, 4, 0, 6), 0) << "no background is read";
    // The code is still "abgr": the first pixel 0, 1, 2, 3 must start with 3 and end with 0, so
    // neither configure function let a refused code through.
    EXPECT_EQ(out->data[0], in->data[3]);
    EXPECT_EQ(out->data[3], in->data[0]);

    // A code that reads the background needs one that fits.
    kil_image_intrinsics narrow = Describe(4, 5, 4, KIL_DATATYPE_8BIT);
    kil_image_intrinsics three = Describe(4, 6, 3, KIL_DATATYPE_8BIT);
    kil_image_intrinsics wide = Describe(4, 6, 4, KIL_DATATYPE_FLOAT);
    ASSERT_EQ(kil_filter_swapchannel2_configure(f, "swizzle", Code("rgbA")), 0);
    std::memset(out->data, 0xAB, out->buffersize);
    EXPECT_EQ(f->run_ex(f, 0, 4, 0, 6), 1) << "no background";
    // Each candidate breaks one property: width 5 instead of 6, three channels instead of four,
    // float elements instead of 8-bit.
    for (const kil_image_intrinsics* bad : {&narrow, &three, &wide}) {
        kil_image* bg = kil_image_create(bad);
        kil_filter_configure(f, "bg", bg);
        EXPECT_EQ(f->run_ex(f, 0, 4, 0, 6), 1);
        kil_image_destroy(bg);
    }
    EXPECT_EQ(out->data[0], 0xAB) << "nothing written";
    kil_filter_destroy(f);
    kil_image_destroy(in);
    kil_image_destroy(out);
}

TEST(KilSwapChannel2, ShaderText) {
    kil_filter_tag* f = kil_filter_create(KIL_FILTER_SWAPCHANNEL2);
    EXPECT_EQ(f->glsl_class, 4u);
    // The calls below each write their text from the start of this one buffer, so a text must be
    // checked before the next call.
    std::vector<char> text(KIL_GLSL_BUFFER_SIZE);
    // The index 2 becomes the suffix of the uniform's name, which keeps the uniforms of several
    // filters in one shader apart.
    f->declare_glsl_uniforms(f, 2, text.data());
    EXPECT_STREQ(text.data(), "uniform int swizzle_2[4];\n");
    f->invoke_glsl_function(f, 2, text.data());
    EXPECT_STREQ(text.data(), "pixel = swizzle2(pixel, swizzle_2);\n");
    f->declare_glsl_function(f, text.data());
    EXPECT_NE(std::strstr(text.data(), "uniform sampler2DRect bgTexture;"), nullptr);
    EXPECT_NE(std::strstr(text.data(), "vec4 swizzle2(vec4 pixel, int swizzle[4])"), nullptr);
    kil_filter_destroy(f);
    EXPECT_EQ(kil_filter_swapchannel2_run_ex(nullptr, 0, 1, 0, 1), 1);
    EXPECT_STREQ(kil_errstr(), "NULL object in kil_filter_swapchannel2_run()");
}

// Through pipelines, the background being the pipeline's input stored and
// loaded back: CPU and GPU against the model.
TEST(KilSwapChannel2Gl, PipelinesMatchPython) {
    if (!HaveModelPython())
        GTEST_SKIP() << "python3 with numpy is not installed";
    kavro::testing::TempDir dir;
    std::string a = FrameWithAlpha(dir, kSize, "mandelbrot", "smptehdbars");
    SideInputChain chain;
    // The model starts from the result of chain.front, the pipeline from the plain frame followed
    // by the filters of chain.push. Both must describe the same steps, or the comparison fails
    // before the swap is even at fault.
    ASSERT_TRUE(kavro::testing::writeFile(dir.file("in"), chain.front(a, kW, kH)));
    ASSERT_TRUE(kavro::testing::writeFile(dir.file("bg"), a));
    kil_image* in = Rgba8(kW, kH, a);
    for (const char* code : kCodes) {
        std::vector<float> want = RunModel(
            dir,
            {"swizzle", code, std::to_string(kW), std::to_string(kH), dir.file("in"), dir.file("bg"), dir.file("w")},
            "w");
        // One model result per code serves both run modes, and the GPU is held to exact equality
        // as well.
        for (kil_filter_runmode mode : {KIL_RUNMODE_CPU, KIL_RUNMODE_OPENGL}) {
            SCOPED_TRACE(testing::Message() << code << " run mode " << mode);
            kil_pipeline* p = kil_pipeline_create(mode, nullptr, nullptr);
            ASSERT_EQ(kil_pipeline_initialize(p, nullptr), 0);
            chain.push(p, kW, kH);
            int32_t index = -1;
            ASSERT_EQ(kil_pipeline_filter_push_back(p, KIL_FILTER_SWAPCHANNEL2, &index), 0) << kil_errstr();
            // The result of this generic call would not reveal a refused code; Swap checks the
            // same codes in the CPU test.
            kil_pipeline_filter_configure(p, index, "swizzle", Code(code));
            kil_image* out = Rgba8(kW, kH, std::string());
            ASSERT_EQ(kil_pipeline_render(p, in, out), 0);
            EXPECT_EQ(MaxModelDiff(out, want), 0.0f);
            kil_pipeline_destroy(p);
            kil_image_destroy(out);
        }
    }
    kil_image_destroy(in);
}

}  // namespace

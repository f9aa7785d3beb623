// The channel swap and set-colour filters on the CPU: against ffmpeg's own
// channel reordering, the edge cases of each element type, and their GLSL.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "KilTestUtil.h"
#include "kavro/kil/kil_filter.h"
#include "kavro/testing/Support.h"

namespace {

// Packs four letters into one number, the first in the highest byte: "bgra" becomes 0x62677261.
// Going through uint8_t stops a negative char from spreading its sign bits, and uint32_t keeps the
// shift by 24 out of signed overflow.
void* Code(const char letters[4]) {
    uint32_t code = uint32_t(uint8_t(letters[0])) << 24 | uint32_t(uint8_t(letters[1])) << 16 |
                    uint32_t(uint8_t(letters[2])) << 8 | uint32_t(uint8_t(letters[3]));
    // The number itself travels in the pointer argument. It is not an address and must not be
    // dereferenced.
    return reinterpret_cast<void*>(uintptr_t(code));
}

// Runs a filter on the CPU over the whole image from in to out.
int RunCpu(kil_filter_tag* f, kil_image* in, kil_image* out) {
    // The images are configured before the size is asked for, because the size depends on them.
    // Calling run_ex directly hands its return code to the caller, so the refusal tests can check
    // it.
    int32_t cpu = KIL_RUNMODE_CPU;
    kil_filter_configure(f, "runmode", &cpu);
    kil_filter_configure(f, "input", in);
    kil_filter_configure(f, "output", out);
    int32_t h = 0, w = 0;
    kil_filter_get_size(f, &h, &w);
    return f->run_ex(f, 0, h, 0, w);
}

TEST(KilSwapChannel, BgraEqualsFfmpeg) {
    kavro::testing::TempDir dir;
    std::string rgba = dir.file("in.rgba"), bgra = dir.file("out.bgra");
    // The test source draws the same frame on both runs, so the two files differ in channel order
    // alone and can be compared byte for byte.
    for (const auto& [fmt, path] : {std::pair<std::string, std::string>{"rgba", rgba}, {"bgra", bgra}})
        ASSERT_TRUE(kavro::testing::ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=1", "-frames:v", "1",
                                            "-pix_fmt", fmt, "-f", "rawvideo", path}));
    std::string in = kavro::testing::readFile(rgba), want = kavro::testing::readFile(bgra);
    // 320 x 240 x 4 is 307200 bytes. The size is checked before the copy below, which takes the
    // whole frame at once and so relies on rows without padding.
    ASSERT_EQ(in.size(), size_t(320 * 240 * 4));
    kil_image_intrinsics d = Describe(240, 320, 4, 1);
    kil_image* src = kil_image_create(&d);
    kil_image* dst = kil_image_create(&d);
    std::memcpy(src->data, in.data(), in.size());
    kil_filter_tag* f = kil_filter_create(KIL_FILTER_SWAPCHANNEL);
    ASSERT_EQ(kil_filter_configure(f, "swizzle", Code("bgra")), 0);
    ASSERT_EQ(RunCpu(f, src, dst), 0) << kil_errstr();
    EXPECT_EQ(std::memcmp(dst->data, want.data(), want.size()), 0);
    kil_filter_destroy(f);
    kil_image_destroy(src);
    kil_image_destroy(dst);
}

TEST(KilSwapChannel, EveryElementType) {
    // Each letter names the source channel for its output position, in either case of letter, with
    // y, u, v standing for the first three channels. On 10, 20, 30, 40 the code "bgra" gives 30,
    // 20, 10, 40. The digit 0 writes zero and 1 writes full scale: 255, 65535 or 1.0 by element
    // type.
    struct Case {
        const char* code;
        uint32_t datatype;
        double in[4];
        double out[4];
    } cases[] = {
        {"rgba", 1, {10, 20, 30, 40}, {10, 20, 30, 40}},
        {"bgra", 1, {10, 20, 30, 40}, {30, 20, 10, 40}},
        {"0001", 1, {10, 20, 30, 40}, {0, 0, 0, 255}},
        {"RGB1", 32, {1, 2, 3, 4}, {1, 2, 3, 65535}},
        {"vuya", 32, {1000, 2000, 3000, 4000}, {3000, 2000, 1000, 4000}},
        {"0001", 0x2000000, {0.5, 0.25, 2.0, -1}, {0, 0, 0, 1.0}},
        {"aRgB", 0x2000000, {0.5, 0.25, 2.0, -1}, {-1, 0.5, 0.25, 2.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.code << " / " << c.datatype);
        kil_image_intrinsics d = Describe(2, 3, 4, c.datatype);
        kil_image* in = kil_image_create(&d);
        kil_image* out = kil_image_create(&d);
        for (int px = 0; px < 6; ++px)
            for (int k = 0; k < 4; ++k) {
                // Type 1 is stored as bytes, 32 as 16-bit integers and 0x2000000 as floats. The
                // readback below makes the same choice.
                if (c.datatype == 1)
                    in->data[px * 4 + k] = uint8_t(c.in[k]);
                else if (c.datatype == 32)
                    reinterpret_cast<uint16_t*>(in->data)[px * 4 + k] = uint16_t(c.in[k]);
                else
                    reinterpret_cast<float*>(in->data)[px * 4 + k] = float(c.in[k]);
            }
        kil_filter_tag* f = kil_filter_create(KIL_FILTER_SWAPCHANNEL);
        ASSERT_EQ(kil_filter_configure(f, "swizzle", Code(c.code)), 0);
        ASSERT_EQ(RunCpu(f, in, out), 0) << kil_errstr();
        for (int k = 0; k < 4; ++k) {
            // Element 20 starts the sixth and last pixel of the 2 x 3 image, so a run that stops
            // early is noticed.
            double got = c.datatype == 1    ? out->data[20 + k]
                         : c.datatype == 32 ? reinterpret_cast<uint16_t*>(out->data)[20 + k]
                                            : reinterpret_cast<float*>(out->data)[20 + k];
            // Exact equality also holds for floats, because values are moved and not computed. The
            // -1 and 2.0 in the table show that nothing is clamped to the range 0 to 1.
            EXPECT_EQ(got, c.out[k]) << k;
        }
        kil_filter_destroy(f);
        kil_image_destroy(in);
        kil_image_destroy(out);
    }
}

TEST(KilSwapChannel, RefusalsWriteNothing) {
    kil_filter_tag* f = kil_filter_create(KIL_FILTER_SWAPCHANNEL);
    ASSERT_EQ(kil_filter_configure(f, "swizzle", Code("bgra")), 0);
    // A known key with a code outside the table is an error, whereas the unknown key below returns
    // success.
    EXPECT_EQ(f->configure(f, "swizzle", Code("bgrx")), 1) << "outside the table";
    EXPECT_EQ(kil_filter_configure(f, "gain", Code("rgba")), 0) << "an unknown key is ignored";

    // The small image has 3 rows against the input's 4, so writing every input row would run past
    // its end.
    kil_image_intrinsics d4 = Describe(4, 4, 4, 1), d3 = Describe(4, 4, 3, 1), small = Describe(3, 4, 4, 1);
    kil_image* in = kil_image_create(&d4);
    kil_image* three = kil_image_create(&d3);
    kil_image* tiny = kil_image_create(&small);
    // The fill bytes differ, so a pixel copied from the input into the small image would show as 7
    // instead of 9.
    std::memset(in->data, 7, in->buffersize);
    std::memset(three->data, 9, three->buffersize);
    std::memset(tiny->data, 9, tiny->buffersize);
    EXPECT_EQ(RunCpu(f, three, three), 1) << "three channels would be overrun";
    EXPECT_STREQ(kil_errstr(), "ERROR pixel stride not supported in kil_filter_swapchannel_run_cpu()");
    EXPECT_EQ(three->data[0], 9);
    EXPECT_EQ(RunCpu(f, in, tiny), 1);
    EXPECT_STREQ(kil_errstr(), "output image size smaller than input image size in kil_filter_swapchannel_run_cpu()");
    EXPECT_EQ(tiny->data[0], 9);
    // Only the field changes, not the buffer, which still has 4 bytes per pixel. The refusal must
    // therefore come before any pixel is touched, and the field is put back before the input is
    // used again.
    in->pixelstride = 12;  // three bytes per element
    EXPECT_EQ(RunCpu(f, in, in), 1);
    EXPECT_STREQ(kil_errstr(), "ERROR pixel stride not supported in kil_filter_swapchannel_run_cpu()");
    in->pixelstride = 4;
    kil_filter_configure(f, "input", in);
    // The output is cleared on the filter itself, since RunCpu would set it again. The run mode is
    // still CPU from the calls above, so the run gets as far as the image check.
    f->output = nullptr;
    EXPECT_EQ(f->run_ex(f, 0, 1, 0, 1), 1);
    EXPECT_STREQ(kil_errstr(), "NULL image in kil_filter_swapchannel_run_cpu()");
    // The output is still null here, yet the run returns 0, so the mode is looked at before the
    // images.
    int32_t none = 0;
    kil_filter_configure(f, "runmode", &none);
    EXPECT_EQ(f->run_ex(f, 0, 1, 0, 1), 0) << "other run modes do nothing";

    char text[KIL_GLSL_BUFFER_SIZE];
    // The number becomes the uniform's suffix, and the invoke call must be given the same one or
    // the shader would name an undeclared uniform.
    f->declare_glsl_uniforms(f, 3, text);
    EXPECT_STREQ(text, "uniform int swizzle_3[4];\n");
    f->invoke_glsl_function(f, 3, text);
    EXPECT_STREQ(text, "pixel = swizzle(pixel, swizzle_3);\n");
    f->declare_glsl_function(f, text);
    EXPECT_NE(std::string(text).find("vec4 swizzle(vec4 pixel, int swizzle[4])"), std::string::npos);
    kil_filter_destroy(f);
    for (kil_image* i : {in, three, tiny})
        kil_image_destroy(i);
}

TEST(KilSet, EachTypeWritesItsElements) {
    // Type 46 sets all four channels, 47 the first three, and 48 to 51 one channel each. Set
    // values are rounded and limited to full scale: 0.5 x 255 = 127.5 becomes 128, and 2.0 becomes
    // 255. Channels left alone keep the input, so 0.3 stays 76. With floats, type 51 keeps an
    // alpha of 1.5 while type 46 limits it to 1.0.
    struct Case {
        kil_filter_type type;
        float color[4];
        uint32_t datatype;
        double out[4];  // input pixel is (0.1, 0.2, 0.3, 0.4) of full scale
    } cases[] = {
        {46, {1, 0, 0, 1}, 1, {255, 0, 0, 255}},  // the default colour: opaque red
        {46, {0.5f, 0.25f, 2.0f, 1.5f}, 1, {128, 64, 255, 255}},
        {47, {0.5f, 0.25f, 0, 0.9f}, 32, {32768, 16384, 0, 26214}},
        {48, {0.5f, 0.9f, 0.9f, 0.9f}, 1, {128, 51, 76, 102}},
        {49, {0.9f, 0.5f, 0.9f, 0.9f}, 1, {25, 128, 76, 102}},
        {50, {0.9f, 0.9f, 0.5f, 0.9f}, 1, {25, 51, 128, 102}},
        {51, {0.9f, 0.9f, 0.9f, 1.5f}, 0x2000000, {0.1, 0.2, 0.3, 1.5}},
        {46, {0.9f, 0.9f, 0.9f, 1.5f}, 0x2000000, {0.9, 0.9, 0.9, 1.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " / " << c.datatype);
        kil_image_intrinsics d = Describe(2, 2, 4, c.datatype);
        kil_image* img = kil_image_create(&d);
        const double in[4] = {0.1, 0.2, 0.3, 0.4};
        for (int px = 0; px < 4; ++px)
            for (int k = 0; k < 4; ++k) {
                // The cast cuts off the fraction, so 0.1 x 255 = 25.5 is stored as 25. The table's
                // unchanged channels depend on this.
                if (c.datatype == 1)
                    img->data[px * 4 + k] = uint8_t(in[k] * 255);
                else if (c.datatype == 32)
                    reinterpret_cast<uint16_t*>(img->data)[px * 4 + k] = uint16_t(in[k] * 65535);
                else
                    reinterpret_cast<float*>(img->data)[px * 4 + k] = float(in[k]);
            }
        kil_filter_tag* f = kil_filter_create(c.type);
        // Opaque red is not configured, so the first case proves that a new filter already holds
        // that colour.
        if (!(c.color[0] == 1 && c.color[1] == 0 && c.color[2] == 0 && c.color[3] == 1)) {
            ASSERT_EQ(kil_filter_configure(f, "rgba", const_cast<float*>(c.color)), 0);
        }
        // With one image on both sides, channels the filter does not set keep their input values
        // just by being left alone.
        ASSERT_EQ(RunCpu(f, img, img), 0) << kil_errstr();  // in place
        for (int k = 0; k < 4; ++k) {
            double got = c.datatype == 1    ? img->data[12 + k]
                         : c.datatype == 32 ? reinterpret_cast<uint16_t*>(img->data)[12 + k]
                                            : reinterpret_cast<float*>(img->data)[12 + k];
            // Integers must match exactly. Floats need a small tolerance because 0.1 and the like
            // have no exact float form.
            EXPECT_NEAR(got, c.out[k], c.datatype == 0x2000000 ? 1e-6 : 0.0) << k;
        }
        char text[KIL_GLSL_BUFFER_SIZE];
        f->invoke_glsl_function(f, 2, text);
        // The names are in type order, so type minus 46 is the index: type 48 picks
        // "set_r_filter". A new type must keep this order.
        static const char* kNames[] = {"set_rgba_filter", "set_rgb_filter", "set_r_filter",
                                       "set_g_filter",    "set_b_filter",   "set_a_filter"};
        EXPECT_EQ(std::string(text), std::string("pixel = ") + kNames[c.type - 46] + "(pixel, set_2);\n");
        kil_filter_destroy(f);
        kil_image_destroy(img);
    }
    kil_filter_tag* f = kil_filter_create(47);
    float rgb[3] = {0, 1, 0}, alpha = 0.5f;
    // Colour and alpha can also be given under separate keys, three floats and one float. The
    // shader still declares a single vec4 for them.
    EXPECT_EQ(kil_filter_configure(f, "rgb", rgb), 0);
    EXPECT_EQ(kil_filter_configure(f, "alpha", &alpha), 0);
    char text[KIL_GLSL_BUFFER_SIZE];
    f->declare_glsl_uniforms(f, 0, text);
    EXPECT_STREQ(text, "uniform vec4 set_0;\n");
    kil_filter_destroy(f);
}

}  // namespace

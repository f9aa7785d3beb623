// Interleave filters on the CPU: packed 4:2:2 to RGBA and RGBA to 4:4:4 YUV
// against ffmpeg's converter, grey, 16-bit channel orders, the packed rows'
// last groups, the documented pixels, refusals and shader texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "KilTestUtil.h"
#include "kavro/kil/kil_filter.h"
#include "kavro/testing/Support.h"

namespace {

using kavro::testing::TempDir;

// The first letter goes into the highest byte, so Code("bgra") is 0x62677261. The array parameter
// accepts exactly four letters and the terminator, which is why shorter orders are padded with
// spaces, and a wrong length does not compile. The uint8_t casts keep a signed char from spreading
// into the upper bits.
constexpr uint32_t Code(const char (&c)[5]) {
    return uint32_t(uint8_t(c[0])) << 24 | uint32_t(uint8_t(c[1])) << 16 | uint32_t(uint8_t(c[2])) << 8 |
           uint32_t(uint8_t(c[3]));
}

// The even width lets packed 4:2:2 rows end on a whole two-pixel group; cut groups have their own
// test.
constexpr int kW = 322, kH = 242;
// This text is what ffmpeg is given as the frame size, so it has to be changed together with the
// two constants above.
const std::string kSize = "322x242";

// The 1 by 1 size is only a filler: the same kind of format is used for full frames and single
// pixels, whose extents come from the images and the run_ex() arguments.
kil_image_intrinsics Format(uint32_t model, uint8_t channels, uint32_t order, uint32_t subsampling = 0,
                            uint32_t datatype = 1) {
    kil_image_intrinsics f = Describe(1, 1, channels, datatype, 0, subsampling);
    f.colormodel = model;
    f.order = order;
    return f;
}

// The filter keeps the pointer rather than a copy of the format, as the shader test relies on when
// it edits the format after configuring. The format must therefore live until the filter is
// destroyed.
kil_filter_tag* Interleave(uint32_t type, kil_image* in, kil_image* out, kil_image_intrinsics* format) {
    kil_filter_tag* f = CpuFilter(type, in, out);
    kil_filter_configure(f, "format", format);
    return f;
}

// The length comes from the second argument, so the first must point to at least that many bytes.
// Going through uint8_t matters because char may be signed, and a stored 255 would otherwise count
// as -1.
int MaxDiff(const uint8_t* a, const std::string& b) {
    int worst = 0;
    for (size_t i = 0; i < b.size(); ++i)
        worst = std::max(worst, std::abs(int(a[i]) - int(uint8_t(b[i]))));
    return worst;
}

TEST(KilInterleave, PackedYuvToRgbaMatchesFfmpeg) {
    TempDir dir;
    std::string packed = TestFrame(dir, "in.uyvy", kSize, "uyvy422");
    ASSERT_EQ(packed.size(), size_t(kW * kH * 2));
    std::string path = dir.file("in.uyvy"), out_path = dir.file("want.rgba");
    // The flags pin down what the filter is compared with: BT.601 coefficients, limited range in,
    // full range out, and chroma repeated for neighbouring pixels instead of being interpolated.
    // Other settings would give differences well beyond rounding.
    ASSERT_TRUE(kavro::testing::ffmpeg(
        {"-f", "rawvideo", "-pix_fmt", "uyvy422", "-s", kSize, "-i", path, "-vf",
         "scale=in_color_matrix=bt601:in_range=tv:out_range=pc:flags=accurate_rnd+bitexact+full_chroma_int+neighbor",
         "-pix_fmt", "rgba", "-f", "rawvideo", out_path}));
    std::string want = kavro::testing::readFile(out_path);
    ASSERT_EQ(want.size(), size_t(kW * kH * 4));

    // The row stride is supplied because two packed pixels share four bytes, so a row takes 322 *
    // 2 = 644 bytes although the description names three channels.
    kil_image_intrinsics d = Describe(kH, kW, 3, 1, 0, KIL_SUBSAMPLING_422, kW * 2);
    kil_image* in = ImageOf(d, packed);
    kil_image_intrinsics o = Describe(kH, kW, 4, 1);
    kil_image* out = kil_image_create(&o);
    kil_image_intrinsics format = Format(KIL_COLORMODEL_YUV, 3, KIL_ORDER_RGBA, KIL_SUBSAMPLING_422);
    kil_filter_tag* f = Interleave(KIL_FILTER_INTERLEAVE_TO_RGBA, in, out, &format);
    // The arguments span rows 0 to kH and columns 0 to kW, the entire picture.
    ASSERT_EQ(f->run_ex(f, 0, kH, 0, kW), 0) << kil_errstr();
    // Two converters may round the same value differently, so one step per byte is accepted and
    // nothing more.
    EXPECT_LE(MaxDiff(out->data, want), 1);
    kil_filter_destroy(f);
    kil_image_destroy(in);
    kil_image_destroy(out);
}

TEST(KilInterleave, RgbaToYuvMatchesFfmpeg) {
    TempDir dir;
    std::string rgba = TestFrame(dir, "in.rgba", kSize, "rgba");
    std::string path = dir.file("in.rgba"), out_path = dir.file("want.yuv");
    ASSERT_TRUE(kavro::testing::ffmpeg({"-f", "rawvideo", "-pix_fmt", "rgba", "-s", kSize, "-i", path, "-sws_flags",
                                        "accurate_rnd+bitexact", "-pix_fmt", "yuv444p", "-f", "rawvideo", out_path}));
    std::string planes = kavro::testing::readFile(out_path);
    ASSERT_EQ(planes.size(), size_t(kW * kH * 3));
    // ffmpeg writes all Y values, then all U, then all V, while the filter stores the three side
    // by side. With 77924 pixels per plane, the first output pixel is gathered from bytes 0, 77924
    // and 155848.
    std::string want(planes.size(), '\0');  // interleaved Y U V
    for (int i = 0; i < kW * kH; ++i)
        for (int k = 0; k < 3; ++k)
            want[i * 3 + k] = planes[k * kW * kH + i];

    kil_image_intrinsics d = Describe(kH, kW, 4, 1);
    kil_image* in = ImageOf(d, rgba);
    kil_image_intrinsics o = Describe(kH, kW, 3, 1);
    kil_image* out = kil_image_create(&o);
    // The order has four letters but the output only three channels, so no alpha element is
    // stored.
    kil_image_intrinsics format = Format(KIL_COLORMODEL_YUV, 3, Code("yuva"));
    kil_filter_tag* f = Interleave(KIL_FILTER_INTERLEAVE_FROM_RGBA, in, out, &format);
    ASSERT_EQ(f->run_ex(f, 0, kH, 0, kW), 0) << kil_errstr();
    EXPECT_LE(MaxDiff(out->data, want), 1);
    kil_filter_destroy(f);
    kil_image_destroy(in);
    kil_image_destroy(out);
}

TEST(KilInterleave, GreyAndSixteenBitOrders) {
    TempDir dir;
    std::string grey = TestFrame(dir, "in.gray", kSize, "gray");
    std::string want_path = dir.file("want.rgba");
    ASSERT_TRUE(kavro::testing::ffmpeg({"-f", "rawvideo", "-pix_fmt", "gray", "-s", kSize, "-i", dir.file("in.gray"),
                                        "-pix_fmt", "rgba", "-f", "rawvideo", want_path}));
    std::string want = kavro::testing::readFile(want_path);
    ASSERT_EQ(want.size(), size_t(kW * kH * 4));
    kil_image_intrinsics d = Describe(kH, kW, 1, 1);
    kil_image* in = ImageOf(d, grey);
    kil_image_intrinsics o = Describe(kH, kW, 4, 1);
    kil_image* out = kil_image_create(&o);
    kil_image_intrinsics format = Format(KIL_COLORMODEL_GREY, 1, Code("y   "));
    kil_filter_tag* f = Interleave(KIL_FILTER_INTERLEAVE_TO_RGBA, in, out, &format);
    ASSERT_EQ(f->run_ex(f, 0, kH, 0, kW), 0);
    // Grey is only repeated into three channels with full alpha. No rounding is involved, so the
    // bytes must match exactly.
    EXPECT_EQ(std::memcmp(out->data, want.data(), want.size()), 0);
    kil_filter_destroy(f);
    kil_image_destroy(in);
    kil_image_destroy(out);

    // 16-bit RGBA through blue-first and alpha-first orders and back.
    std::string wide = TestFrame(dir, "in.rgba64", kSize, "rgba64le");
    kil_image_intrinsics d16 = Describe(kH, kW, 4, 32);
    kil_image* src = ImageOf(d16, wide);
    kil_image* packed = kil_image_create(&d16);
    kil_image* back = kil_image_create(&d16);
    // None of these orders equals the plain one, so a filter that ignored the order would fail the
    // position check below.
    for (uint32_t order : {Code("bgra"), Code("argb"), Code("abgr")}) {
        SCOPED_TRACE(order);
        kil_image_intrinsics fmt = Format(KIL_COLORMODEL_RGB, 4, order, 0, 32);
        kil_filter_tag* from = Interleave(KIL_FILTER_INTERLEAVE_FROM_RGBA, src, packed, &fmt);
        kil_filter_tag* to = Interleave(KIL_FILTER_INTERLEAVE_TO_RGBA, packed, back, &fmt);
        ASSERT_EQ(from->run_ex(from, 0, kH, 0, kW), 0);
        ASSERT_EQ(to->run_ex(to, 0, kH, 0, kW), 0);
        // The round trip alone is not sufficient, since two filters that both ignored the order
        // would pass it as well. That is why the packed image is also inspected.
        EXPECT_EQ(std::memcmp(src->data, back->data, src->buffersize), 0);
        // Each stored position holds the channel its letter names.
        const uint16_t* s = reinterpret_cast<const uint16_t*>(src->data);
        const uint16_t* p = reinterpret_cast<const uint16_t*>(packed->data);
        const char* letters = "rgba";
        for (int pos = 0; pos < 4; ++pos) {
            // Position 0 is the highest byte. For "bgra" the shift by 24 yields b, which is index
            // 2 in "rgba", so element 4000 of the packed image must equal element 4002 of the
            // source.
            char letter = char(order >> (8 * (3 - pos)));
            EXPECT_EQ(p[1000 * 4 + pos], s[1000 * 4 + (std::strchr(letters, letter) - letters)]) << pos;
        }
        kil_filter_destroy(from);
        kil_filter_destroy(to);
    }
    for (kil_image* i : {src, packed, back})
        kil_image_destroy(i);
}

TEST(KilInterleave, PackedRowsStopAtTheirLastPixel) {
    // Widths that are not a multiple of the group: the output rows are just
    // wide enough (their own heap blocks), and the last group is cut.
    struct Case {
        uint32_t subsampling;
        int width, group_bytes, group;
    };
    for (const Case& c : {Case{KIL_SUBSAMPLING_422, 5, 4, 2}, Case{KIL_SUBSAMPLING_411, 7, 6, 4}}) {
        SCOPED_TRACE(c.width);
        // Rounding up keeps the partial group: 5 pixels in pairs need 3 groups, and 7 pixels in
        // fours need 2. Both rows come to 12 bytes of input.
        int groups = (c.width + c.group - 1) / c.group;
        std::vector<uint8_t> row(groups * c.group_bytes, 128);
        // Chroma sits at byte 0 and at byte 2 of a 4:2:2 group or byte 3 of a 4:1:1 group, and
        // stays at the neutral 128. All other bytes are luma.
        for (int g = 0; g < groups; ++g)
            for (int b = 0; b < c.group_bytes; ++b)
                if (!(b == 0 || b == (c.group == 2 ? 2 : 3)))
                    row[g * c.group_bytes + b] = 235;  // every Y white
        kil_image_intrinsics d = Describe(1, c.width, 3, 1, 0, c.subsampling, int32_t(row.size()));
        kil_image* in = kil_image_create_empty(&d);
        kil_image_set_interleaved_ptr(in, row.data());
        // The buffer holds exactly 5 or 7 pixels. Writing a whole last group would store a sixth
        // or eighth pixel beyond its end, which a memory checker can report because the block is
        // separate.
        std::vector<uint8_t> pixels(c.width * 4, 7);
        kil_image_intrinsics o = Describe(1, c.width, 4, 1);
        kil_image* out = kil_image_create_empty(&o);
        kil_image_set_interleaved_ptr(out, pixels.data());
        kil_image_intrinsics format = Format(KIL_COLORMODEL_YUV, 3, KIL_ORDER_RGBA, c.subsampling);
        kil_filter_tag* f = Interleave(KIL_FILTER_INTERLEAVE_TO_RGBA, in, out, &format);
        ASSERT_EQ(f->run_ex(f, 0, 1, 0, c.width), 0) << kil_errstr();
        // White in every position also proves that the pixels of the cut group were written, as
        // none of the initial 7s may remain.
        EXPECT_EQ(pixels, std::vector<uint8_t>(c.width * 4, 255));
        kil_filter_destroy(f);
        kil_image_destroy(in);
        kil_image_destroy(out);
    }
}

// One pixel through the filter; the output has out_channels elements.
std::vector<int> Pixel(uint32_t type, kil_image_intrinsics format, std::vector<uint8_t> in_px, int out_channels,
                       int* status = nullptr, std::string* text = nullptr) {
    // The channel count is taken from the number of input bytes, so callers can mismatch image and
    // format on purpose to provoke a refusal.
    kil_image_intrinsics d = Describe(1, 1, uint8_t(in_px.size()), 1);
    kil_image* in = kil_image_create_empty(&d);
    kil_image_set_interleaved_ptr(in, in_px.data());
    // The 99s let callers see whether a refused run wrote anything.
    std::vector<uint8_t> out_px(out_channels, 99);
    kil_image_intrinsics o = Describe(1, 1, uint8_t(out_channels), 1);
    kil_image* out = kil_image_create_empty(&o);
    kil_image_set_interleaved_ptr(out, out_px.data());
    // The format was passed by value, so this address stays valid until the function returns,
    // after the filter is destroyed.
    kil_filter_tag* f = Interleave(type, in, out, &format);
    int s = f->run_ex(f, 0, 1, 0, 1);
    if (status)
        *status = s;
    // The text is taken before the destroy calls, ahead of any other library call that might
    // replace the last error.
    if (text)
        *text = kil_errstr();
    kil_filter_destroy(f);
    kil_image_destroy(in);
    kil_image_destroy(out);
    // Elements are returned as int so that a failed comparison prints numbers rather than
    // characters.
    return std::vector<int>(out_px.begin(), out_px.end());
}

TEST(KilInterleave, DocumentedPixelsAndRefusals) {
    const uint32_t to = KIL_FILTER_INTERLEAVE_TO_RGBA, from = KIL_FILTER_INTERLEAVE_FROM_RGBA;
    using V = std::vector<int>;
    // Luma uses the limited range, so 16 is black and 235 is white, with 128 as neutral chroma.
    EXPECT_EQ(Pixel(to, Format(KIL_COLORMODEL_YUV, 3, KIL_ORDER_RGBA), {16, 128, 128}, 4), (V{0, 0, 0, 255}));
    EXPECT_EQ(Pixel(to, Format(KIL_COLORMODEL_YUV, 3, KIL_ORDER_RGBA), {235, 128, 128}, 4), (V{255, 255, 255, 255}));
    EXPECT_EQ(Pixel(from, Format(KIL_COLORMODEL_YUV, 3, Code("yuva")), {255, 255, 255, 255}, 3), (V{235, 128, 128}));
    // In this order V and U come before Y, so black is 128, 128, 16. The alpha value 9 passes
    // through unscaled.
    EXPECT_EQ(Pixel(from, Format(KIL_COLORMODEL_YUV, 4, Code("vuya")), {0, 0, 0, 9}, 4), (V{128, 128, 16, 9}));
    EXPECT_EQ(Pixel(to, Format(KIL_COLORMODEL_ALPHA, 1, Code("a   ")), {77}, 4), (V{255, 255, 255, 77}));
    EXPECT_EQ(Pixel(from, Format(KIL_COLORMODEL_GREY, 1, Code("y   ")), {30, 60, 91, 0}, 1), (V{60}));
    EXPECT_EQ(Pixel(from, Format(KIL_COLORMODEL_ALPHA, 1, Code("a   ")), {30, 60, 91, 44}, 1), (V{44}));
    // RGB without alpha: alpha reads as the maximum, and is not written.
    EXPECT_EQ(Pixel(to, Format(KIL_COLORMODEL_RGB, 3, Code("bgr ")), {1, 2, 3}, 4), (V{3, 2, 1, 255}));
    // The fourth input byte is present but unnamed by the order, so its value 4 is ignored and
    // alpha becomes 255.
    EXPECT_EQ(Pixel(to, Format(KIL_COLORMODEL_RGB, 4, Code("bgrx")), {1, 2, 3, 4}, 4), (V{3, 2, 1, 255}));
    EXPECT_EQ(Pixel(from, Format(KIL_COLORMODEL_RGB, 3, Code("bgr ")), {1, 2, 3, 4}, 3), (V{3, 2, 1}));

    struct Refusal {
        uint32_t type;
        kil_image_intrinsics format;
        int in_channels, out_channels;
        const char* text;
    };
    // The letter x is judged by place and direction. Reading "bgrx" works above, but "rxb " has no
    // green to read, and writing "rgbx" is refused. The other rows pair a format with a channel
    // count or subsampling that the run cannot handle.
    const Refusal refusals[] = {
        {to, Format(KIL_COLORMODEL_GREY, 1, Code("y   ")), 3, 4, "number channels not supported in luma_to_rgba()"},
        {to, Format(KIL_COLORMODEL_ALPHA, 1, Code("a   ")), 2, 4, "number channels not supported in mask_to_rgba()"},
        {from, Format(KIL_COLORMODEL_GREY, 1, Code("y   ")), 4, 3, "number channels not supported in rgba_to_luma()"},
        {to, Format(KIL_COLORMODEL_RGB, 3, Code("rxb ")), 3, 4, "invalid format in kil_filter_interleave_run_cpu()"},
        {from, Format(KIL_COLORMODEL_RGB, 4, Code("rgbx")), 4, 4, "invalid format in kil_filter_interleave_run_cpu()"},
        {to, Format(KIL_COLORMODEL_YUV, 3, KIL_ORDER_RGBA, 2), 3, 4,
         "not supported layout in kil_filter_interleave_run_cpu()"},
        {to, Format(KIL_COLORMODEL_RGB, 4, KIL_ORDER_RGBA), 4, 3,
         "pixel stride not supported in kil_filter_interleave_run_cpu()"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.text);
        int status = 0;
        std::string text;
        std::vector<int> out =
            Pixel(r.type, r.format, std::vector<uint8_t>(r.in_channels, 1), r.out_channels, &status, &text);
        // Each refusal must return 1, give its exact text and leave all output elements at 99, so
        // validation has to finish before the first write.
        EXPECT_EQ(status, 1);
        EXPECT_EQ(text, r.text);
        EXPECT_EQ(out, std::vector<int>(r.out_channels, 99)) << "nothing written";
    }
    // Format() always describes interleaved data, so the planar flag is set afterwards.
    kil_image_intrinsics planar = Format(KIL_COLORMODEL_YUV, 3, Code("yuva"));
    planar.planar = 1;
    std::string text;
    Pixel(from, planar, {1, 2, 3, 4}, 3, nullptr, &text);
    EXPECT_EQ(text, "not supported layout in kil_filter_interleave_run_cpu()");
}

TEST(KilInterleave, ShaderTexts) {
    kil_image_intrinsics fmt = Format(KIL_COLORMODEL_RGB, 4, Code("bgra"));
    kil_filter_tag* to = kil_filter_create(KIL_FILTER_INTERLEAVE_TO_RGBA);
    kil_filter_tag* from = kil_filter_create(KIL_FILTER_INTERLEAVE_FROM_RGBA);
    char text[KIL_GLSL_BUFFER_SIZE];
    // Without a configured format the function fails with 1 instead of producing shader text.
    EXPECT_EQ(to->declare_glsl_function(to, text), 1);
    EXPECT_STREQ(kil_errstr(), "NULL object in kil_filter_interleave_glsl_function()");
    // Both filters share this one format. Each later change to it takes effect on the next call
    // without configuring again.
    kil_filter_configure(to, "format", &fmt);
    kil_filter_configure(from, "format", &fmt);
    to->declare_glsl_function(to, text);
    // Swapping red and blue is its own inverse, so this order gives the same swizzle in both
    // directions and cannot reveal a mix-up between them.
    EXPECT_STREQ(text, "vec4 toRgba(vec4 pixel) { return pixel.bgra; }\n");
    from->declare_glsl_function(from, text);
    EXPECT_STREQ(text, "vec4 fromRgba(vec4 pixel) { return pixel.bgra; }\n");
    // This order does tell the directions apart. A stored pixel has alpha in r, red in g, green in
    // b and blue in a, so reading it back as RGBA takes gbar, while writing takes argb.
    fmt.order = Code("argb");
    to->declare_glsl_function(to, text);
    EXPECT_STREQ(text, "vec4 toRgba(vec4 pixel) { return pixel.gbar; }\n");
    from->declare_glsl_function(from, text);
    EXPECT_STREQ(text, "vec4 fromRgba(vec4 pixel) { return pixel.argb; }\n");
    to->invoke_glsl_function(to, 0, text);
    EXPECT_STREQ(text, "pixel = toRgba(pixel);\n");
    fmt.colormodel = KIL_COLORMODEL_GREY;
    to->declare_glsl_function(to, text);
    EXPECT_STREQ(text, "vec4 toRgba(vec4 pixel) { return vec4(pixel.r, pixel.r, pixel.r, 1.0); }\n");
    fmt.colormodel = KIL_COLORMODEL_YUV;
    // For YUV the invocation names yuv2rgba and rgba2yuv instead of the toRgba and fromRgba used
    // by the other models.
    to->invoke_glsl_function(to, 0, text);
    EXPECT_STREQ(text, "pixel = yuv2rgba(pixel);\n");
    from->invoke_glsl_function(from, 0, text);
    EXPECT_STREQ(text, "pixel = rgba2yuv(pixel);\n");
    // An unsupported subsampling puts an error text in the buffer in place of shader source, so
    // the buffer's content has to be checked before it is used.
    fmt.subsampling = KIL_SUBSAMPLING_420;
    to->declare_glsl_function(to, text);
    EXPECT_STREQ(text, "ERROR NOT SUPPORTED");
    // A color model without a matching case yields an empty string, replacing the text left by the
    // previous call.
    fmt.colormodel = 7;
    to->declare_glsl_function(to, text);
    EXPECT_STREQ(text, "");
    kil_filter_destroy(to);
    kil_filter_destroy(from);
}

}  // namespace

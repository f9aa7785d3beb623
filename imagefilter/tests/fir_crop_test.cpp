// FIR and crop filters on the CPU against ffmpeg: the horizontal codes
// against its row convolution with the same kernel, the vertical codes
// against the same between two transposes, crop against crop and pad with
// transparent black; the edge rule, the documented values, refusals and
// shader texts.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "KilModelUtil.h"
#include "KilTestUtil.h"
#include "kavro/kil/kil_filter.h"
#include "kavro/testing/Support.h"

namespace {

using kavro::testing::TempDir;

// Frame gets reference bytes from ffmpeg, Filtered runs one filter over an image and hands back a
// new one, and the tests compare the two element by element. Where ffmpeg has no matching edge
// rule, the expected value is computed in the test itself by a plain loop over the taps. The
// refusal tests fill the output with a marker byte first, run the filter and then look for a
// changed byte. Images and filters are raw pointers, so each test destroys what it creates.
constexpr int kW = 96, kH = 64;
const std::string kSize = "96x64";

// A testsrc2 frame in the pixel format, after the filter chain when given
// (run in that format).
std::string Frame(const TempDir& dir, const std::string& name, const std::string& pixfmt, const std::string& vf = "") {
    // The format conversion comes first in the chain, so vf works on the same element size as the
    // filter under test. For rgba the result is 96 * 64 * 4 = 24576 bytes without a header.
    std::string path = dir.file(name);
    std::vector<std::string> args = {"-f",        "lavfi", "-i",  "testsrc2=size=" + kSize + ":rate=1",
                                     "-frames:v", "1",     "-vf", "format=" + pixfmt + (vf.empty() ? "" : "," + vf)};
    for (const char* a : {"-pix_fmt", pixfmt.c_str(), "-f", "rawvideo"})
        args.push_back(a);
    args.push_back(path);
    // A function that returns a value cannot use ASSERT, so a failed ffmpeg run is recorded here
    // and the function still goes on to read the file.
    EXPECT_TRUE(kavro::testing::ffmpeg(args));
    return kavro::testing::readFile(path);
}

kil_image* Filtered(kil_filter_type type, kil_image* in, const float* kernel) {
    // The output takes its size, channels and element type from the input, so this helper cannot
    // be used for mismatched images; the refusal cases build their own output. The caller owns the
    // returned image.
    kil_image_intrinsics d;
    kil_image_get_intrinsics(in, &d);
    kil_image* out = kil_image_create(&d);
    kil_filter_tag* f = CpuFilter(type, in, out);
    // Without a kernel the filter keeps its default one, which the test of the documented values
    // relies on. The const_cast is there because the configure call takes a non-const pointer.
    if (kernel)
        kil_filter_configure(f, "kernel", const_cast<float*>(kernel));
    EXPECT_EQ(kil_filter_run(f), 0);
    EXPECT_EQ(kil_errcode(), 0u) << kil_errstr();
    kil_filter_destroy(f);
    return out;
}

TEST(KilFir, FivePairMatchesFfmpegConvolution) {
    TempDir dir;
    const float kernel[5] = {0.1f, 0.2f, 0.4f, 0.2f, 0.1f};
    std::string conv;
    // The integer matrix sums to 10 and rdiv scales it by 0.1, which gives the taps 0.1, 0.2, 0.4,
    // 0.2, 0.1 of the kernel above. Plane 3 is not named, so ffmpeg leaves alpha as it is, and so
    // does the filter.
    for (int plane = 0; plane < 3; ++plane) {
        std::string p = std::to_string(plane);
        conv += (plane ? ":" : "") + p + "m=1 2 4 2 1:" + p + "rdiv=0.1:" + p + "mode=row";
    }
    conv = "convolution=" + conv;
    for (const char* pixfmt : {"rgba", "rgba64le"}) {
        SCOPED_TRACE(pixfmt);
        uint32_t datatype = std::string(pixfmt) == "rgba" ? 1 : KIL_DATATYPE_16BIT;
        kil_image_intrinsics d = Describe(kH, kW, 4, datatype);
        kil_image* in = ImageOf(d, Frame(dir, "in.raw", pixfmt));
        std::string rows = Frame(dir, "rows.raw", pixfmt, conv);
        // The first transpose turns the frame a quarter clockwise so that columns lie as rows, the
        // row convolution runs, and the second turns it back. The symmetric kernel makes the
        // direction of the turn irrelevant.
        std::string columns = Frame(dir, "columns.raw", pixfmt, "transpose=1," + conv + ",transpose=2");
        // Offsets 0 to 3 from the first code are vertical and 4 to 7 horizontal, each with 3, 5, 7
        // and 9 taps. Offsets 5 and 1 are therefore the two filters with 5 taps.
        kil_image* h = Filtered(KIL_FILTER_FIR_FIRST + 5, in, kernel);
        kil_image* v = Filtered(KIL_FILTER_FIR_FIRST + 1, in, kernel);
        // ffmpeg rounds, the filter truncates; the edge rules differ.
        EXPECT_LE(MaxElementDiff(h, rows, 4), 1);
        EXPECT_LE(MaxElementDiff(v, columns, 4), 1);
        // A filter that merely copied its input could come close to a smooth reference, so the
        // output must also differ clearly from the input.
        EXPECT_GT(MaxElementDiff(h, Packed(in), 4), 16) << "the filter blurs";
        kil_image_destroy(h);
        kil_image_destroy(v);
        kil_image_destroy(in);
    }
}

// Every code and element size: edges repeat the first and last row or
// column; alpha is copied.
TEST(KilFir, EdgesRepeatOnEveryCode) {
    const int w = 13, h = 9;
    // The taps are not symmetric, so a kernel applied back to front gives other sums. Shorter
    // filters use the leading values: 3 taps read 0.05, -0.1 and 0.2. The negative tap lets sums
    // fall below zero.
    const float kernel[9] = {0.05f, -0.1f, 0.2f, 0.15f, 0.3f, 0.1f, 0.2f, 0.05f, 0.05f};
    for (uint32_t datatype : {1u, uint32_t(KIL_DATATYPE_16BIT), 0x2000000u}) {
        kil_image_intrinsics d = Describe(h, w, 4, datatype);
        kil_image* in = kil_image_create(&d);
        int size = in->pixelstride / 4;
        // The index runs over all elements as one block, which holds only while rows have no
        // padding. Element 10 gets (370 + 1) % 251 = 120, stored as 120, as 30000 or as 0.28. The
        // largest 16-bit value is 250 * 250 = 62500 and fits.
        for (int i = 0; i < w * h * 4; ++i) {
            float v = float((i * 37 + i / 7) % 251);
            if (size == 1)
                in->data[i] = uint8_t(v);
            else if (size == 2)
                reinterpret_cast<uint16_t*>(in->data)[i] = uint16_t(v * 250);
            else
                reinterpret_cast<float*>(in->data)[i] = v / 250.0f - 0.2f;
        }
        for (kil_filter_type type = KIL_FILTER_FIR_FIRST; type < KIL_FILTER_FIR_FIRST + 8; ++type) {
            SCOPED_TRACE(testing::Message() << "type " << type << " datatype " << datatype);
            // For offset 6 this gives 3 + 2 * (6 % 4) = 7 taps with 3 on either side of the
            // centre, and offset 6 is not below 4, so the filter is horizontal.
            int taps = 3 + 2 * int((type - KIL_FILTER_FIR_FIRST) % 4), half = taps / 2;
            bool vertical = type < KIL_FILTER_FIR_FIRST + 4;
            kil_image* out = Filtered(type, in, kernel);
            double worst = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    for (int c = 0; c < 4; ++c) {
                        float sum = 0;
                        for (int t = 0; t < taps; ++t) {
                            // Clamping the coordinate repeats the edge. With 9 taps at y = 0 the
                            // first four taps ask for rows -4 to -1 and read row 0; with 9 rows
                            // only y = 4 needs no clamping.
                            int ys = vertical ? std::min(std::max(y + t - half, 0), h - 1) : y;
                            int xs = vertical ? x : std::min(std::max(x + t - half, 0), w - 1);
                            sum += kernel[t] * ElementAt(in, size_t(ys * w + xs) * 4 + size_t(c));
                        }
                        float top = size == 1 ? 255.0f : 65535.0f;
                        // The sum is clamped before the cast, and the cast drops the fraction:
                        // 300.7 becomes 255, 17.9 becomes 17 and -3.2 becomes 0. Float images take
                        // the sum unclamped, so top has no effect on them.
                        float want = c == 3      ? ElementAt(in, size_t(y * w + x) * 4 + 3)
                                     : size == 4 ? sum
                                                 : float(int(std::min(std::max(sum, 0.0f), top)));
                        worst = std::max(worst,
                                         double(std::fabs(want - ElementAt(out, size_t(y * w + x) * 4 + size_t(c)))));
                    }
            // Float sums of another order may differ in the last bits; an
            // integer then lands one lower.
            EXPECT_LE(worst, size == 4 ? 1e-4 : 1);
            kil_image_destroy(out);
        }
        kil_image_destroy(in);
    }
}

TEST(KilFir, DocumentedValuesRefusalsAndTexts) {
    // Uniform 90 with the default kernel: 3 taps give 30, 9 taps 90.
    kil_image_intrinsics d = Describe(6, 7, 4, 1);
    kil_image* in = kil_image_create(&d);
    std::memset(in->data, 90, in->buffersize);
    // Element 4 * 10 is the first channel of pixel 10, which is row 1, column 3. Three taps that
    // carry a third of the total weight give 90 / 3 = 30.
    kil_image* three = Filtered(KIL_FILTER_FIR_FIRST, in, nullptr);
    kil_image* nine = Filtered(KIL_FILTER_FIR_FIRST + 3, in, nullptr);
    EXPECT_EQ(three->data[4 * 10], 30);
    EXPECT_EQ(three->data[4 * 10 + 3], 90) << "alpha";
    EXPECT_EQ(nine->data[4 * 10], 90);
    kil_image_destroy(three);
    kil_image_destroy(nine);

    // 16-bit sums clamp; float sums are kept.
    kil_image_intrinsics d16 = Describe(1, 3, 4, KIL_DATATYPE_16BIT);
    kil_image* in16 = kil_image_create(&d16);
    uint16_t* p16 = reinterpret_cast<uint16_t*>(in16->data);
    for (int i = 0; i < 12; ++i)
        p16[i] = 60000;
    // In the 16-bit image big gives 3 * 0.5 * 60000 = 90000, above the 65535 limit, and negative
    // gives -60000, below zero. Element 4 belongs to the middle of three pixels, so its window
    // needs no repeated edge.
    const float big[3] = {0.5f, 0.5f, 0.5f}, negative[3] = {-1.0f, 0.0f, 0.0f};
    kil_image* o16 = Filtered(KIL_FILTER_FIR_FIRST + 4, in16, big);
    EXPECT_EQ(reinterpret_cast<uint16_t*>(o16->data)[4], 65535);
    kil_image_destroy(o16);
    o16 = Filtered(KIL_FILTER_FIR_FIRST + 4, in16, negative);
    EXPECT_EQ(reinterpret_cast<uint16_t*>(o16->data)[4], 0);
    kil_image_destroy(o16);
    kil_image_intrinsics df = Describe(1, 3, 4, 0x2000000);
    // This image also serves as the float input of a refusal below, so it is destroyed only at the
    // end of the test.
    kil_image* inf = kil_image_create(&df);
    for (int i = 0; i < 12; ++i)
        reinterpret_cast<float*>(inf->data)[i] = 0.2f;
    kil_image* of = Filtered(KIL_FILTER_FIR_FIRST + 4, inf, negative);
    EXPECT_FLOAT_EQ(reinterpret_cast<float*>(of->data)[4], -0.2f);
    kil_image_destroy(of);

    // Refusals write nothing: another channel count, a float input into an
    // 8-bit output, a smaller output, a code outside the family.
    struct Case {
        const char* name;
        kil_image* input;
        kil_image_intrinsics out;
        kil_filter_type type;
        const char* text;
    };
    kil_image_intrinsics d3 = Describe(6, 7, 3, 1);
    kil_image* in3 = kil_image_create(&d3);
    // Each case breaks one condition and keeps the others: the float case has equal sizes and
    // channels, and the smaller output lacks one row, 5 against 6. The contents of in3 are left
    // unset because they are not compared.
    const Case cases[] = {
        {"three channels", in3, d3, KIL_FILTER_FIR_FIRST, "# channel not supported in kil_filter_fir_run_cpu()"},
        {"float into 8-bit", inf, Describe(1, 3, 4, 1), KIL_FILTER_FIR_FIRST,
         "pixel stride not supported in kil_filter_fir_run_cpu()"},
        {"smaller output", in, Describe(5, 7, 4, 1), KIL_FILTER_FIR_FIRST,
         "output image size smaller than input image size in fir_run_cpu()"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kil_image* out = kil_image_create(&c.out);
        // The marker byte must survive in the whole buffer, so a filter that wrote some rows
        // before refusing would be caught.
        std::memset(out->data, 0xcd, out->buffersize);
        kil_filter_tag* f = CpuFilter(c.type, c.input, out);
        EXPECT_EQ(f->run_ex(f, 0, c.input->height, 0, c.input->width), 1);
        EXPECT_STREQ(kil_errstr(), c.text);
        for (uint32_t i = 0; i < out->buffersize; ++i)
            ASSERT_EQ(out->data[i], 0xcd);
        kil_filter_destroy(f);
        kil_image_destroy(out);
    }
    kil_filter_tag* f = kil_filter_create(KIL_FILTER_FIR_FIRST);
    // The type is overwritten after creation because the check under test sits in the run
    // function. The filter has been given no images, so the expected text also shows that the code
    // is looked at before them.
    f->type = 105;
    int32_t cpu = KIL_RUNMODE_CPU;
    kil_filter_configure(f, "runmode", &cpu);
    EXPECT_EQ(kil_filter_fir_run_cpu(f, 0, 1, 0, 1), 1);
    EXPECT_STREQ(kil_errstr(), "filter type supported in kil_filter_fir_run_cpu()");
    kil_filter_destroy(f);

    // Shader texts: the two directions of one length have their own names.
    kil_filter_tag* v7 = kil_filter_create(KIL_FILTER_FIR_FIRST + 2);
    kil_filter_tag* h7 = kil_filter_create(KIL_FILTER_FIR_FIRST + 6);
    // A FIR output pixel needs neighbours of the unfiltered image, which a run in place would
    // already have overwritten.
    EXPECT_EQ(v7->in_place, 0);
    EXPECT_EQ(v7->glsl_class, 1u);
    char text[KIL_GLSL_BUFFER_SIZE];
    // The 2 passed here becomes the suffix of the uniform's name, so several filters in one shader
    // do not share a kernel. Each call starts the text afresh, which is why one buffer serves them
    // all.
    v7->declare_glsl_uniforms(v7, 2, text);
    EXPECT_STREQ(text, "uniform float fir_kernel_2[7];\n");
    v7->invoke_glsl_function(v7, 2, text);
    EXPECT_STREQ(text, "pixel = fir_v7(pixel, fir_kernel_2);\n");
    h7->invoke_glsl_function(h7, 2, text);
    EXPECT_STREQ(text, "pixel = fir_h7(pixel, fir_kernel_2);\n");
    h7->declare_glsl_function(h7, text);
    EXPECT_NE(std::strstr(text, "vec4 fir_h7(vec4 pixel, float k[7])"), nullptr) << text;
    // The horizontal shader steps along x by t - 3, half of 7 taps, and leaves y at 0.0.
    EXPECT_NE(std::strstr(text, "float(t - 3), 0.0"), nullptr) << text;
    kil_filter_destroy(v7);
    kil_filter_destroy(h7);
    for (kil_image* i : {in, in16, inf, in3})
        kil_image_destroy(i);
}

TEST(KilCrop, MatchesFfmpegCropAndPad) {
    TempDir dir;
    // left 0.25, right 0.75, top 0.1, bottom 0.6 of 96 x 64: columns 24 to
    // 72 and rows nearest(6.4) = 6 to nearest(38.4) = 38 are kept.
    const float rect[4] = {0.25f, 0.75f, 0.1f, 0.6f};
    // Both ends of the rectangle are kept, so the width is 72 - 24 + 1 = 49 and the height 38 - 6
    // + 1 = 33. The pad puts the piece back at its old place, column 24 and row 6.
    const std::string vf = "crop=49:33:24:6,pad=96:64:24:6:color=black@0";
    for (const char* pixfmt : {"rgba", "rgba64le"}) {
        SCOPED_TRACE(pixfmt);
        uint32_t datatype = std::string(pixfmt) == "rgba" ? 1 : KIL_DATATYPE_16BIT;
        kil_image_intrinsics d = Describe(kH, kW, 4, datatype);
        kil_image* in = ImageOf(d, Frame(dir, "in.raw", pixfmt));
        std::string want = Frame(dir, "want.raw", pixfmt, vf);
        kil_image* out = kil_image_create(&d);
        std::memset(out->data, 0xcd, out->buffersize);
        kil_filter_tag* f = CpuFilter(KIL_FILTER_CROP, in, out);
        kil_filter_configure(f, "crop", const_cast<float*>(rect));
        ASSERT_EQ(kil_filter_run(f), 0);
        // Crop copies or clears pixels without arithmetic on them, so the bytes must match
        // exactly. The marker fill above shows that the outside is really written with zeros.
        EXPECT_EQ(Packed(out), want);
        // In place, as the pipeline may run it.
        kil_filter_configure(f, "output", in);
        ASSERT_EQ(kil_filter_run(f), 0);
        EXPECT_EQ(Packed(in), want);
        kil_filter_destroy(f);
        kil_image_destroy(out);
        kil_image_destroy(in);
    }
}

TEST(KilCrop, RectanglesAndRefusals) {
    // 100 x 10 of three channels: any channel count is accepted.
    kil_image_intrinsics d = Describe(10, 100, 3, 1);
    kil_image* in = kil_image_create(&d);
    std::memset(in->data, 200, in->buffersize);
    struct Rect {
        float r[4];
        int first_column, last_column, first_row, last_row;  // kept, inclusive
    };
    // The edges are fractions of 100 columns and 10 rows: 0.25 gives column 25, 0.5 gives row 5,
    // and 1 ends at the last index, 99 or 9. Values outside 0 to 1 act like the nearer limit. A
    // NaN on the left acts like 0, while a NaN at the bottom keeps no row. A last index below the
    // first stands for an empty range.
    const Rect rects[] = {
        {{0, 1, 0, 1}, 0, 99, 0, 9},
        {{0.25f, 0.75f, 0, 1}, 25, 75, 0, 9},
        {{0, 1, 0.5f, 1}, 0, 99, 5, 9},
        {{-3, 7, -1, 1e30f}, 0, 99, 0, 9},
        {{0.6f, 0.4f, 0, 1}, 1, 0, 0, 9},  // nothing kept
        {{std::nanf(""), 1, 0, std::nanf("")}, 0, 99, 0, -1},
    };
    for (const Rect& r : rects) {
        SCOPED_TRACE(testing::Message() << r.r[0] << " " << r.r[1] << " " << r.r[2] << " " << r.r[3]);
        kil_image* out = kil_image_create(&d);
        std::memset(out->data, 0xcd, out->buffersize);
        kil_filter_tag* f = CpuFilter(KIL_FILTER_CROP, in, out);
        kil_filter_configure(f, "crop", const_cast<float*>(r.r));
        ASSERT_EQ(kil_filter_run(f), 0);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 100; ++x) {
                bool kept = x >= r.first_column && x <= r.last_column && y >= r.first_row && y <= r.last_row;
                for (int c = 0; c < 3; ++c)
                    ASSERT_EQ(out->data[size_t(y) * out->rowstride + size_t(x) * 3 + c], kept ? 200 : 0)
                        << x << "," << y;
            }
        kil_filter_destroy(f);
        kil_image_destroy(out);
    }
    // Another channel count or element size: refused, nothing written, and
    // the run still reports success so that the pipeline carries on.
    for (kil_image_intrinsics o : {Describe(10, 100, 4, 1), Describe(10, 100, 3, KIL_DATATYPE_16BIT)}) {
        kil_image* out = kil_image_create(&o);
        std::memset(out->data, 0xcd, out->buffersize);
        kil_filter_tag* f = CpuFilter(KIL_FILTER_CROP, in, out);
        // Called directly, the function answers 1 for the refusal. Through run_ex the same refusal
        // gives 0 and no error code, unlike the FIR filters, whose run_ex answers 1.
        EXPECT_EQ(kil_filter_crop_run_cpu(f, 0, 10, 0, 100), 1);
        EXPECT_EQ(f->run_ex(f, 0, 10, 0, 100), 0);
        EXPECT_EQ(kil_errcode(), 0u);
        for (uint32_t i = 0; i < out->buffersize; ++i)
            ASSERT_EQ(out->data[i], 0xcd);
        kil_filter_destroy(f);
        kil_image_destroy(out);
    }
    kil_image_destroy(in);
}

}  // namespace

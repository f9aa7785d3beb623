// Blend filters (types 13 to 20): the dissolve against ffmpeg's blend filter,
// the in-front and mask members against Python models of their formulas,
// on the CPU and through GPU pipelines whose background and mask come from
// stored images; refusals of side images that do not fit.
#include <gtest/gtest.h>

#include <cmath>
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

// Runs the blend filters over small known images and holds the result against ffmpeg, a Python
// model, hand-worked pixels or a second filter that must agree. The direct path goes through
// RunCpu, which wires the images and the amount into one filter and hands back its output.
// ModelArgs builds the matching model command, RunModel executes it and MaxModelDiff gives the
// worst distance. The pipeline test feeds in a single image and lets SideInputChain derive the
// other inputs, so the files written for the model must repeat those flips exactly.
constexpr int kW = 160, kH = 120;
// The same size as kW and kH in the form ffmpeg takes; the three must change together, or the raw
// frames no longer fill the images built from them.
const std::string kSize = "160x120";

// Nine significant digits are enough to bring a float back unchanged, so ffmpeg and the model work
// with the filter's own amount: 0.3f is written as 0.300000012.
std::string Fmt(float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", double(v));
    return text;
}

// A blend filter over input, background and mask in the CPU run mode.
kil_image* RunCpu(kil_filter_type type, float amount, kil_image* in, kil_image* bg, kil_image* mask) {
    // The output takes its size, channels and element size from the input. The caller owns it and
    // must destroy it; the input and side images stay the caller's too.
    kil_image_intrinsics d;
    kil_image_get_intrinsics(in, &d);
    kil_image* out = kil_image_create(&d);
    kil_filter_tag* f = CpuFilter(type, in, out);
    kil_filter_configure(f, "bg", bg);
    // Without a mask the key is not set at all, which is how the types that read only a background
    // are run.
    if (mask)
        kil_filter_configure(f, "mask", mask);
    // This is the address of the by-value parameter. It stays valid for the whole life of the
    // filter, which is destroyed before the function returns.
    kil_filter_configure(f, "amount", &amount);
    EXPECT_EQ(f->run_ex(f, 0, in->height, 0, in->width), 0) << kil_errstr();
    kil_filter_destroy(f);
    return out;
}

// The model's arguments for a blend type over 8-bit files: the in-front
// model, or the mask model (through which a dissolve runs with an opaque
// mask).
std::vector<std::string> ModelArgs(kil_filter_type type, float amount, const std::string& in, const std::string& bg,
                                   const std::string& mask, const std::string& out) {
    // Swapped types have even numbers: 13 is in-front and gives "0", 14 is its swapped form and
    // gives "1". Renumbering the types would break this parity test.
    std::string swap = (type & 1) == 0 ? "1" : "0", w = std::to_string(kW), h = std::to_string(kH);
    // The in-front model takes no mask, so the mask path is dropped here even when the caller
    // passes one.
    if (type <= KIL_FILTER_BLEND_INFRONT_SWAPPED)
        return {"infront", swap, Fmt(amount), w, h, in, bg, out};
    // A dissolve type lies below the luma types and so asks for "alpha". The caller must then pass
    // a mask file whose alpha is 255 everywhere for the result to be a plain dissolve.
    return {
        "mask", type >= KIL_FILTER_BLEND_MASK_LUMA_DISSOLVE ? "luma" : "alpha", swap, Fmt(amount), w, h, in, bg, mask,
        out};
}

TEST(KilBlend, DissolveEqualsFfmpegBlend) {
    kavro::testing::TempDir dir;
    std::string a = LavfiFrame(dir, "a.rgba", "testsrc2", kSize, "rgba");
    std::string b = LavfiFrame(dir, "b.rgba", "mandelbrot", kSize, "rgba");
    kil_image* in = Rgba8(kW, kH, a);
    kil_image* bg = Rgba8(kW, kH, b);
    // Equality is asked for byte by byte here, with no tolerance, so a change in how the dissolve
    // rounds shows up at once.
    for (kil_filter_type type : {KIL_FILTER_BLEND_DISSOLVE, KIL_FILTER_BLEND_DISSOLVE_SWAPPED})
        for (float amount : {0.25f, 0.5f, 0.625f, 0.3f}) {
            SCOPED_TRACE(testing::Message() << "type " << type << " amount " << amount);
            // The front image is ffmpeg's top layer.
            std::string order = type == KIL_FILTER_BLEND_DISSOLVE ? "[0][1]" : "[1][0]";
            // Raw files have no header, so format, pixel format and size must stand before each
            // -i. The order of the files makes a.rgba input 0 and b.rgba input 1, which the labels
            // in the filter graph rely on.
            std::vector<std::string> args;
            for (const char* file : {"a.rgba", "b.rgba"})
                for (const std::string& a :
                     {std::string("-f"), std::string("rawvideo"), std::string("-pix_fmt"), std::string("rgba"),
                      std::string("-s"), kSize, std::string("-i"), dir.file(file)})
                    args.push_back(a);
            // The blend filter takes its first labelled input as the top layer and all_opacity as
            // that layer's weight, so swapping the labels gives the swapped type. The closing
            // format=rgba brings the result back to the byte layout of the filter's output.
            for (const std::string& a :
                 {std::string("-filter_complex"),
                  order + "blend=all_mode=normal:all_opacity=" + Fmt(amount) + ",format=rgba", std::string("-frames:v"),
                  std::string("1"), std::string("-f"), std::string("rawvideo"), dir.file("want.rgba")})
                args.push_back(a);
            ASSERT_TRUE(kavro::testing::ffmpeg(args));
            std::string want = kavro::testing::readFile(dir.file("want.rgba"));
            kil_image* out = RunCpu(type, amount, in, bg, nullptr);
            std::string got = TightBytes(out);
            size_t differing = 0;
            // The loop stops at the shorter of the two, so a short ffmpeg file is caught by the
            // size check below and not by the count.
            for (size_t i = 0; i < got.size() && i < want.size(); ++i)
                differing += got[i] != want[i];
            EXPECT_EQ(want.size(), got.size());
            EXPECT_EQ(differing, 0u);
            kil_image_destroy(out);
        }
    // The ends of the range give the front and the back unchanged.
    struct End {
        kil_filter_type type;
        float amount;
        const std::string* result;
    } ends[] = {{KIL_FILTER_BLEND_DISSOLVE, 1.0f, &a},
                {KIL_FILTER_BLEND_DISSOLVE, 0.0f, &b},
                {KIL_FILTER_BLEND_DISSOLVE_SWAPPED, 1.0f, &b}};
    // These cases need no ffmpeg run. Swapped at amount 1 must give the background b, since the
    // two images change places while the amount keeps its meaning.
    for (const End& e : ends) {
        kil_image* out = RunCpu(e.type, e.amount, in, bg, nullptr);
        EXPECT_TRUE(TightBytes(out) == *e.result) << e.type << " " << e.amount;
        kil_image_destroy(out);
    }
    kil_image_destroy(in);
    kil_image_destroy(bg);
}

// The 8-bit dissolve's sixteen-element steps and their remainder equal the
// element loop, which the alpha dissolve through an opaque mask runs with the
// same weights, for amounts in and out of range.
TEST(KilBlend, DissolveStepsEqualTheElementLoop) {
    const int w = 13, h = 3;  // rows of 52 bytes: three steps and one pixel
    std::string a(size_t(w) * h * 4, '\0'), b = a, opaque = a;
    // The factors 37 and 91 are odd, so within each image the 156 bytes all differ, and a step
    // that reads or writes the wrong position cannot pass unnoticed. The mask has 255 in every
    // alpha byte and 0 in its colours.
    for (size_t i = 0; i < a.size(); ++i) {
        a[i] = char((i * 37 + 11) % 256);
        b[i] = char((i * 91 + 200) % 256);
        opaque[i] = char(i % 4 == 3 ? 255 : 0);
    }
    kil_image* in = Rgba8(w, h, a);
    kil_image* bg = Rgba8(w, h, b);
    kil_image* mask = Rgba8(w, h, opaque);
    // For -0.5, 1.5 and NaN the test fixes no particular result; it asks that both paths treat
    // such an amount alike.
    for (float amount : {0.0f, 0.3f, 0.77f, 1.0f, -0.5f, 1.5f, std::nanf("")}) {
        kil_image* steps = RunCpu(KIL_FILTER_BLEND_DISSOLVE, amount, in, bg, nullptr);
        kil_image* loop = RunCpu(KIL_FILTER_BLEND_MASK_ALPHA_DISSOLVE, amount, in, bg, mask);
        EXPECT_TRUE(TightBytes(steps) == TightBytes(loop)) << amount;
        kil_image_destroy(steps);
        kil_image_destroy(loop);
    }
    for (kil_image* i : {in, bg, mask})
        kil_image_destroy(i);
}

TEST(KilBlend, MaskAndInFrontMembersMatchPython) {
    if (!HaveModelPython())
        GTEST_SKIP() << "python3 with numpy is not installed";
    kavro::testing::TempDir dir;
    // Front, back and mask each carry an alpha of their own from a grey frame.
    std::string a = WithAlpha(LavfiFrame(dir, "a0", "smptehdbars", kSize, "rgba"),
                              LavfiFrame(dir, "ga", "mandelbrot", kSize, "gray"));
    std::string b = WithAlpha(LavfiFrame(dir, "b0", "testsrc2", kSize, "rgba"),
                              LavfiFrame(dir, "gb", "testsrc2", kSize, "gray", "hflip"));
    std::string m = WithAlpha(LavfiFrame(dir, "m0", "mandelbrot", kSize, "rgba", "vflip"),
                              LavfiFrame(dir, "gm", "smptehdbars", kSize, "gray", "hflip"));
    // The model reads these files while the filter reads images made from the same strings, so
    // both start from identical bytes.
    for (auto [name, bytes] : {std::pair{"a.rgba", &a}, {"b.rgba", &b}, {"m.rgba", &m}})
        ASSERT_TRUE(kavro::testing::writeFile(dir.file(name), *bytes));
    kil_image* in = Rgba8(kW, kH, a);
    kil_image* bg = Rgba8(kW, kH, b);
    kil_image* mask = Rgba8(kW, kH, m);
    // The loop depends on the type numbers being consecutive, from in-front up to the swapped luma
    // dissolve. The two plain dissolves are left out, as the ffmpeg test covers them, which leaves
    // six types at two amounts.
    for (kil_filter_type type = KIL_FILTER_BLEND_INFRONT; type <= KIL_FILTER_BLEND_MASK_LUMA_DISSOLVE_SWAPPED; ++type) {
        if (type == KIL_FILTER_BLEND_DISSOLVE || type == KIL_FILTER_BLEND_DISSOLVE_SWAPPED)
            continue;
        for (float amount : {1.0f, 0.6f}) {
            SCOPED_TRACE(testing::Message() << "type " << type << " amount " << amount);
            std::vector<std::string> args =
                ModelArgs(type, amount, dir.file("a.rgba"), dir.file("b.rgba"), dir.file("m.rgba"), dir.file("want"));
            std::vector<float> want = RunModel(dir, args, "want");
            // The mask is set for the in-front types as well. Their model command carries none, so
            // a match also shows that they ignore it.
            kil_image* out = RunCpu(type, amount, in, bg, mask);
            // Truncation: below the exact value by less than one.
            EXPECT_LE(MaxModelDiff(out, want), 1.0f);
            kil_image_destroy(out);
        }
    }
    for (kil_image* i : {in, bg, mask})
        kil_image_destroy(i);
}

// The in-front CPU form composites as the shader does and stays in range
// at every element size.
TEST(KilBlend, InFrontPixels) {
    struct Case {
        uint32_t datatype;
        // The full-scale value of the element type. It only selects the tolerance below: one step
        // for the integer types, 1e-6 for float.
        float top;
        float front[4], back[4], amount, want[4];
    } cases[] = {
        // An opaque front over an opaque back is the front (not 200 + 100).
        {KIL_DATATYPE_8BIT, 255, {200, 150, 90, 255}, {100, 120, 250, 255}, 1.0f, {200, 150, 90, 255}},
        // A transparent front leaves the back weighted by its own alpha.
        {KIL_DATATYPE_8BIT, 255, {200, 150, 90, 0}, {100, 50, 20, 128}, 1.0f, {50, 25, 10, 128}},
        // Half the amount: 200 * 0.5 + 100 * 0.5 = 150.
        {KIL_DATATYPE_8BIT, 255, {200, 200, 200, 255}, {100, 100, 100, 255}, 0.5f, {150, 150, 150, 255}},
        {KIL_DATATYPE_16BIT,
         65535,
         {60000, 30000, 0, 65535},
         {50000, 40000, 65535, 65535},
         1.0f,
         {60000, 30000, 0, 65535}},
        {KIL_DATATYPE_FLOAT, 1, {0.5f, 0.25f, 1.0f, 0.5f}, {1.0f, 1.0f, 0.0f, 1.0f}, 1.0f, {0.75f, 0.625f, 0.5f, 1}},
    };
    // The float case worked through: the front's alpha 0.5 leaves 0.5 for the back, so red is 0.5
    // * 0.5 + 1.0 * 0.5 = 0.75 and alpha is 0.5 + 1.0 * 0.5 = 1. In the second 8-bit case red is
    // 100 * 128 / 255, about 50.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "data type " << c.datatype);
        kil_image_intrinsics d = Describe(1, 1, 4, c.datatype);
        kil_image* in = kil_image_create(&d);
        kil_image* bg = kil_image_create(&d);
        for (int k = 0; k < 4; ++k) {
            // The image is a single pixel, so element k is channel k, stored in the element size
            // of the data type.
            SetElement(in, k, c.front[k]);
            SetElement(bg, k, c.back[k]);
        }
        kil_image* out = RunCpu(KIL_FILTER_BLEND_INFRONT, c.amount, in, bg, nullptr);
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(ElementValue(out, k), c.want[k], c.top > 1 ? 1.0 : 1e-6) << k;
        for (kil_image* i : {in, bg, out})
            kil_image_destroy(i);
    }
}

TEST(KilBlend, RefusesSideImagesThatDoNotFit) {
    // Describe takes the height first: the input is 8 rows of 10 pixels. A side image fits when it
    // has at least that many rows and columns and the same channel count and element size.
    kil_image_intrinsics d = Describe(8, 10, 4, KIL_DATATYPE_8BIT);
    kil_image_intrinsics narrow = Describe(8, 9, 4, KIL_DATATYPE_8BIT);
    kil_image_intrinsics low = Describe(7, 10, 4, KIL_DATATYPE_8BIT);
    kil_image_intrinsics three = Describe(8, 10, 3, KIL_DATATYPE_8BIT);
    kil_image_intrinsics wide = Describe(8, 10, 4, KIL_DATATYPE_16BIT);
    kil_image_intrinsics larger = Describe(9, 12, 4, KIL_DATATYPE_8BIT);
    // A null description means the side image is left unset. The last field is what run_ex must
    // return: 1 for a refusal, 0 for a run.
    struct Case {
        const char* what;
        kil_filter_type type;
        const kil_image_intrinsics* bg;
        const kil_image_intrinsics* mask;
        int want;
    } cases[] = {
        {"no background", KIL_FILTER_BLEND_DISSOLVE, nullptr, nullptr, 1},
        {"narrow background", KIL_FILTER_BLEND_INFRONT, &narrow, nullptr, 1},
        {"low background", KIL_FILTER_BLEND_DISSOLVE_SWAPPED, &low, nullptr, 1},
        {"three-channel background", KIL_FILTER_BLEND_DISSOLVE, &three, nullptr, 1},
        {"16-bit background", KIL_FILTER_BLEND_INFRONT_SWAPPED, &wide, nullptr, 1},
        {"no mask", KIL_FILTER_BLEND_MASK_ALPHA_DISSOLVE, &d, nullptr, 1},
        {"low mask", KIL_FILTER_BLEND_MASK_LUMA_DISSOLVE, &d, &low, 1},
        {"16-bit mask", KIL_FILTER_BLEND_MASK_LUMA_DISSOLVE_SWAPPED, &d, &wide, 1},
        {"larger side images", KIL_FILTER_BLEND_MASK_ALPHA_DISSOLVE_SWAPPED, &larger, &larger, 0},
        {"a mask the dissolve does not read", KIL_FILTER_BLEND_DISSOLVE, &d, &low, 0},
    };
    kil_image* in = kil_image_create(&d);
    std::memset(in->data, 77, in->buffersize);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kil_image* out = kil_image_create(&d);
        // This fill is the mark for a refused run: the first output byte must still be 0xAB
        // afterwards, so the checks have to come before any pixel is written.
        std::memset(out->data, 0xAB, out->buffersize);
        kil_image* bg = c.bg ? kil_image_create(c.bg) : nullptr;
        kil_image* mask = c.mask ? kil_image_create(c.mask) : nullptr;
        kil_filter_tag* f = CpuFilter(c.type, in, out);
        if (bg)
            kil_filter_configure(f, "bg", bg);
        if (mask)
            kil_filter_configure(f, "mask", mask);
        // The full range of the input is asked for, 8 rows and 10 columns. This is why 9 columns
        // or 7 rows in a side image are too few, while 12 by 9 is enough.
        EXPECT_EQ(f->run_ex(f, 0, 8, 0, 10), c.want) << kil_errstr();
        if (c.want != 0) {
            EXPECT_EQ(out->data[0], 0xAB) << "nothing written";
        }
        kil_filter_destroy(f);
        // The side images are released only after the filter that was given them is gone; the ones
        // a case left out are null and skipped.
        for (kil_image* i : {out, bg, mask})
            if (i)
                kil_image_destroy(i);
    }
    kil_image_destroy(in);
}

TEST(KilBlend, ShaderTextsAndDefaults) {
    for (kil_filter_type type = KIL_FILTER_BLEND_INFRONT; type <= KIL_FILTER_BLEND_MASK_LUMA_DISSOLVE_SWAPPED; ++type) {
        SCOPED_TRACE(type);
        kil_filter_tag* f = kil_filter_create(type);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->glsl_class, 4u);
        EXPECT_EQ(f->in_place, 1);
        // One buffer serves all three text calls, so each check must directly follow its own call.
        // KIL_GLSL_BUFFER_SIZE is the room the writers are given.
        std::vector<char> text(KIL_GLSL_BUFFER_SIZE);
        f->declare_glsl_uniforms(f, 3, text.data());
        // Although 3 is passed as the index, the uniform's name carries no number.
        EXPECT_STREQ(text.data(), "uniform float blend_amount;\n");
        f->declare_glsl_function(f, text.data());
        EXPECT_NE(std::strstr(text.data(), "uniform sampler2DRect bgTexture;"), nullptr);
        // The sampler for the mask must be declared by the four mask types and be absent from the
        // others. The comparison works because the mask types have the highest numbers.
        bool masked = type >= KIL_FILTER_BLEND_MASK_ALPHA_DISSOLVE;
        EXPECT_EQ(std::strstr(text.data(), "uniform sampler2DRect maskTexture;") != nullptr, masked);
        f->invoke_glsl_function(f, 3, text.data());
        EXPECT_NE(std::strstr(text.data(), "(pixel, blend_amount);\n"), nullptr);
        kil_filter_destroy(f);
    }
    // A null filter must give an error return and not be read. The message is compared whole, so
    // any change to its wording fails here.
    EXPECT_EQ(kil_filter_blend_run_ex(nullptr, 0, 1, 0, 1), 1);
    EXPECT_STREQ(kil_errstr(), "NULL object in kil_filter_blend_infront_run()");
}

// Through pipelines: the background (and mask) are the pipeline's input
// stored and loaded back, the filter's input that image flipped; CPU and
// GPU against the model.
TEST(KilBlendGl, PipelinesMatchPython) {
    if (!HaveModelPython())
        GTEST_SKIP() << "python3 with numpy is not installed";
    kavro::testing::TempDir dir;
    std::string a =
        WithAlpha(LavfiFrame(dir, "a0", "testsrc2", kSize, "rgba"), LavfiFrame(dir, "ga", "mandelbrot", kSize, "gray"));
    kil_image* in = Rgba8(kW, kH, a);
    for (kil_filter_type type = KIL_FILTER_BLEND_INFRONT; type <= KIL_FILTER_BLEND_MASK_LUMA_DISSOLVE_SWAPPED; ++type) {
        SideInputChain chain;
        chain.mask = type >= KIL_FILTER_BLEND_MASK_ALPHA_DISSOLVE;
        // For the mask types the filter's input is the image turned by 180 degrees, otherwise the
        // image flipped left to right; front() does the same in memory for the model.
        ASSERT_TRUE(kavro::testing::writeFile(dir.file("in"), chain.front(a, kW, kH)));
        ASSERT_TRUE(kavro::testing::writeFile(dir.file("bg"), a));
        ASSERT_TRUE(kavro::testing::writeFile(dir.file("mask"), SideInputChain::flipped(a, kW, kH)));
        const float amount = 0.7f;
        // The dissolve is the alpha dissolve through a mask of full alpha.
        std::string opaque = a;
        // Starts at the first alpha byte and moves one pixel at a time, so the colours keep their
        // values.
        for (size_t i = 3; i < opaque.size(); i += 4)
            opaque[i] = char(0xFF);
        ASSERT_TRUE(kavro::testing::writeFile(dir.file("opaque"), opaque));
        const bool dissolve = type == KIL_FILTER_BLEND_DISSOLVE || type == KIL_FILTER_BLEND_DISSOLVE_SWAPPED;
        std::vector<std::string> args = ModelArgs(type, amount, dir.file("in"), dir.file("bg"),
                                                  dir.file(dissolve ? "opaque" : "mask"), dir.file("want"));
        // The model runs once per type, and both run modes are held against the same values.
        std::vector<float> want = RunModel(dir, args, "want");
        for (kil_filter_runmode mode : {KIL_RUNMODE_CPU, KIL_RUNMODE_OPENGL}) {
            SCOPED_TRACE(testing::Message() << "type " << type << " run mode " << mode);
            kil_pipeline* p = kil_pipeline_create(mode, nullptr, nullptr);
            ASSERT_EQ(kil_pipeline_initialize(p, nullptr), 0);
            // The stores, flips and loads must go in before the filter under test, since they
            // prepare what it reads. They take up positions of their own, so the filter's index is
            // the one push_back returns and not 0.
            chain.push(p, kW, kH);
            int32_t index = -1;
            ASSERT_EQ(kil_pipeline_filter_push_back(p, type, &index), 0) << kil_errstr();
            kil_pipeline_filter_configure(p, index, "amount", const_cast<float*>(&amount));
            kil_image* out = Rgba8(kW, kH, std::string());
            ASSERT_EQ(kil_pipeline_render(p, in, out), 0);
            // A render that returns 0 is not enough; the library's error code must be clear as
            // well.
            EXPECT_EQ(kil_errcode(), 0u) << kil_errstr();
            EXPECT_LE(MaxModelDiff(out, want), 1.0f);
            kil_pipeline_destroy(p);
            kil_image_destroy(out);
        }
    }
    kil_image_destroy(in);
}

}  // namespace

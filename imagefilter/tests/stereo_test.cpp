// The stereo filter: every type code on the GPU (Mesa llvmpipe through EGL)
// against a Python model of its shader over two ffmpeg frames (testsrc2 the
// left view, mandelbrot the right), and its slots without a context: the CPU
// run writes nothing, a missing right view fails without touching the last
// error, the optimised weights are written with six decimals.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "KilModelUtil.h"
#include "KilTestUtil.h"
#include "kavro/kil/kil_error.h"
#include "kavro/kil/kil_filter.h"
#include "kavro/kil/kil_opengl.h"
#include "kavro/kil/kil_pipeline.h"
#include "kavro/testing/Support.h"

namespace {

using kavro::testing::TempDir;

// Odd sizes, so that the halves of the over-under and side-by-side codes
// meet inside a pixel.
constexpr int kW = 37, kH = 21;

std::string Frame(const TempDir& dir, const std::string& name, const std::string& source) {
    const std::string path = dir.file(name);
    // A larger frame cropped in RGBA: testsrc2 makes 4:2:0, which cannot
    // have odd sizes.
    const std::string size = "64x48";
    const std::string crop = "format=rgba,crop=" + std::to_string(kW) + ":" + std::to_string(kH) + ":0:0";
    EXPECT_TRUE(kavro::testing::ffmpeg({"-f", "lavfi", "-i", source + "=s=" + size + ":r=1", "-vf", crop, "-frames:v",
                                        "1", "-pix_fmt", "rgba", "-f", "rawvideo", path}));
    return kavro::testing::readFile(path);
}

TEST(KilStereoGl, EveryCodeMatchesTheShaderModel) {
    if (!kavro::testing::haveProgram("python3") || !kavro::testing::haveProgram("ffmpeg"))
        GTEST_SKIP() << "python3 or ffmpeg is not installed";
    TempDir dir;
    const std::string left = Frame(dir, "left.rgba", "testsrc2");
    // Half-transparent right view, so that the alpha rules show.
    std::string right = Frame(dir, "right.rgba", "mandelbrot");
    for (size_t i = 3; i < right.size(); i += 4)
        right[i] = static_cast<char>(i % 7 == 0 ? 40 : 200);
    ASSERT_TRUE(kavro::testing::writeFile(dir.file("right.rgba"), right));
    const kil_image_intrinsics d = Describe(kH, kW, 4, 1);
    kil_image* in = ImageOf(d, left);
    kil_image* background = ImageOf(d, right);

    const auto model = kavro::testing::run({"python3", KIL_STEREO_MODEL, dir.file("left.rgba"), dir.file("right.rgba"),
                                            dir.file("want"), std::to_string(kW), std::to_string(kH)});
    ASSERT_EQ(model.exitCode, 0) << model.err;
    // One pipeline (one context) for every code, the right view a texture
    // of its context.
    kil_pipeline* p = kil_pipeline_create(KIL_RUNMODE_OPENGL, &d, &d);
    ASSERT_EQ(kil_pipeline_initialize(p, nullptr), 0);
    ASSERT_EQ(kil_pipeline_context_set(p), 0) << "no OpenGL context";
    kil_image* bg = kil_pipeline_opengl_texture_create(p, &d, nullptr, nullptr);
    ASSERT_NE(bg, nullptr);
    ASSERT_EQ(kil_opengl_copy_cpu_to_gpu(background, bg), 0);
    kil_image* out = kil_image_create(&d);
    for (kil_filter_type type = KIL_FILTER_STEREO_FIRST; type <= KIL_FILTER_STEREO_FIRST + 11; ++type) {
        SCOPED_TRACE(type);
        const std::string want = dir.file("want" + std::to_string(type));
        ASSERT_EQ(kil_pipeline_filter_clear(p), 0);
        int32_t index = -1;
        ASSERT_EQ(kil_pipeline_filter_push_back(p, type, &index), 0) << kil_errstr();
        ASSERT_EQ(kil_pipeline_filter_configure(p, index, "bg", bg), 0);
        ASSERT_EQ(kil_pipeline_filter_compile(p), 0);
        std::memset(out->data, 0, out->buffersize);
        ASSERT_EQ(kil_pipeline_render(p, in, out), 0);
        EXPECT_EQ(kil_errcode(), 0u) << kil_errstr();
        EXPECT_LE(MaxElementDiff(out, kavro::testing::readFile(want)), 1.0);
    }
    kil_pipeline_context_set(p);
    kil_pipeline_opengl_texture_destroy(p, bg, 0);
    kil_pipeline_destroy(p);
    kil_image_destroy(out);
    kil_image_destroy(in);
    kil_image_destroy(background);
}

TEST(KilStereo, SlotsWithoutAContext) {
    kil_filter_tag* f = kil_filter_create(KIL_FILTER_STEREO_FIRST + 2);
    ASSERT_NE(f, nullptr);
    ASSERT_NE(f->data, nullptr);
    EXPECT_EQ(f->glsl_class, 0u);
    // Every key is accepted and changes nothing.
    int32_t value = 3;
    EXPECT_EQ(kil_filter_configure(f, "anything", &value), 0);

    std::string text(KIL_GLSL_BUFFER_SIZE, 'x');
    EXPECT_EQ(f->declare_glsl_uniforms(f, 0, &text[0]), 0);
    EXPECT_EQ(text[0], '\0');
    EXPECT_EQ(f->declare_glsl_function(f, &text[0]), 0);
    const std::string function = text.c_str();
    for (const char* piece : {"uniform sampler2DRect bgTexture;", "SWIZZLE_RGBA", "vec4 stereo(vec4 pixel)",
                              "-0.042969", "0.456055", "1.226562", "-0.004883"})
        EXPECT_NE(function.find(piece), std::string::npos) << piece;
    EXPECT_EQ(f->invoke_glsl_function(f, 4, &text[0]), 0);
    EXPECT_STREQ(text.c_str(), "pixel = stereo(pixel);\n");

    // The CPU form writes nothing.
    const kil_image_intrinsics d = Describe(2, 2, 4, 1);
    kil_image* in = ImageOf(d, std::string(16, '\x11'));
    kil_image* out = ImageOf(d, std::string(16, '\x22'));
    int32_t cpu = KIL_RUNMODE_CPU;
    kil_filter_configure(f, "runmode", &cpu);
    kil_filter_configure(f, "input", in);
    kil_filter_configure(f, "output", out);
    EXPECT_EQ(kil_filter_run(f), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out->data), 16), std::string(16, '\x22'));

    // Without a right view the OpenGL run fails and the last error stays.
    kil_err(KIL_FAILURE, "earlier failure");
    EXPECT_EQ(kil_filter_stereo_run_opengl(f), 1);
    EXPECT_STREQ(kil_errstr(), "earlier failure");
    EXPECT_EQ(kil_filter_stereo_run_opengl(nullptr), 1);
    EXPECT_STREQ(kil_errstr(), "NULL object in kil_filter_stereo_run_opengl()");
    kil_filter_destroy(f);
    kil_image_destroy(in);
    kil_image_destroy(out);
}

}  // namespace

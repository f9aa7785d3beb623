// The pipeline on the GPU (Mesa llvmpipe through EGL) against the same
// pipeline on the CPU, filter by filter and as fused chains, on ffmpeg
// frames; a fused chain against its filters as separate passes.
#include <gtest/gtest.h>

// Must come before the GL headers: glext.h declares the functions newer than OpenGL 1.1, such as
// glIsProgram, only when this is defined.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

#include "KilTestUtil.h"
#include "kavro/kil/kil_filter.h"
#include "kavro/kil/kil_opengl.h"
#include "kavro/kil/kil_opengl_context.h"
#include "kavro/kil/kil_pipeline.h"
#include "kavro/testing/Support.h"

namespace {

// kSize has to spell the same width and height, because the frames made with it are wrapped in
// images described by kH and kW. Describe takes the height first.
constexpr int kW = 160, kH = 120;
const std::string kSize = "160x120";

// One filter of a pipeline and at most one setting. A null key leaves the filter at its defaults.
// The value is handed over as a bare float pointer, so settings of another type, such as the
// images and numbers of KIL_FILTER_OUTPUT, are configured directly in the tests.
struct Step {
    kil_filter_type type;
    const char* key;
    std::vector<float> value;
};

// Builds a pipeline with no shared context and no explicit output format, pushing the filters in
// order. The caller destroys it. The checks are EXPECT rather than ASSERT because a fatal
// assertion can only return from a void function, so a failed push is recorded and the building
// goes on.
kil_pipeline* Make(kil_filter_runmode mode, const std::vector<Step>& steps) {
    kil_pipeline* p = kil_pipeline_create(mode, nullptr, nullptr);
    EXPECT_EQ(kil_pipeline_initialize(p, nullptr), 0);
    for (const Step& s : steps) {
        // The index written by the push is what addresses the filter when it is configured.
        int32_t index = -1;
        EXPECT_EQ(kil_pipeline_filter_push_back(p, s.type, &index), 0) << s.type << " " << kil_errstr();
        if (s.key)
            kil_pipeline_filter_configure(p, index, s.key, const_cast<float*>(s.value.data()));
    }
    return p;
}

// Renders the steps in the run mode into a new image of the description.
kil_image* Render(kil_filter_runmode mode, const std::vector<Step>& steps, kil_image* in) {
    kil_image_intrinsics d;
    kil_image_get_intrinsics(in, &d);
    kil_image* out = kil_image_create(&d);
    // Cleared so that pixels the pipeline leaves unwritten hold a known zero instead of leftover
    // memory.
    std::memset(out->data, 0, out->buffersize);
    kil_pipeline* p = Make(mode, steps);
    EXPECT_EQ(kil_pipeline_render(p, in, out), 0);
    kil_pipeline_destroy(p);
    return out;
}

// Largest difference of any byte between two images with four 8-bit channels, leaving out a frame
// of border pixels on all sides. The offset is computed from a's row stride and used for both, so
// the two images must have the same layout.
int MaxDiff8(const kil_image* a, const kil_image* b, int border) {
    int worst = 0;
    for (int y = border; y < a->height - border; ++y)
        for (int x = border; x < a->width - border; ++x)
            for (int k = 0; k < 4; ++k) {
                size_t i = size_t(y) * a->rowstride + size_t(x) * 4 + k;
                worst = std::max(worst, std::abs(int(a->data[i]) - int(b->data[i])));
            }
    return worst;
}

// The chains below pick entries by position (0, 3, 4, 8 and 9), so a new entry belongs at the end.
// The rows of the colour matrix and the 3 x 3 kernel each sum to 1, which keeps the overall
// brightness. The last matrix, read row by row, turns x into 160 - x, a mirror image that is its
// own inverse.
const std::vector<Step> kEach = {
    {KIL_FILTER_CCMATRIX, "matrix", {0.8f, 0.15f, 0.05f, 0.1f, 0.85f, 0.05f, 0.05f, 0.1f, 0.85f}},
    {KIL_FILTER_LEVELS, "output_wp", {1.0f}},
    {KIL_FILTER_VIBRANCE, "vibrance", {0.6f}},
    {KIL_FILTER_VIBRANCE, "vibrance", {1.5f}},
    {KIL_FILTER_CONTRAST, "amount", {1.1f, 1.2f, 1.3f}},
    {KIL_FILTER_SWAPCHANNEL, nullptr, {}},
    {KIL_FILTER_SET_FIRST + 3, "rgb", {0.2f, 0.4f, 0.6f}},
    {KIL_FILTER_CONVOLUTION3X3, "kernel", {0, 0.1f, 0, 0.1f, 0.6f, 0.1f, 0, 0.1f, 0}},
    {KIL_FILTER_CONVOLUTION5X5, nullptr, {}},
    {KIL_FILTER_LGG, "gamma", {0.9f, 1.0f, 1.1f}},
    {KIL_FILTER_GEOMMATRIX, "matrix", {-1, 0, float(kW), 0, 1, 0, 0, 0, 1}},
};

// Runs each filter alone in both run modes on the same frame, then one longer chain. A single
// filter may differ by one 8-bit step, which leaves room for the two sides rounding differently.
TEST(KilPipelineGl, EachFilterMatchesTheCpu) {
    kavro::testing::TempDir dir;
    std::string frame = TestFrame(dir, "in.rgba", kSize, "rgba");
    kil_image_intrinsics d = Describe(kH, kW, 4, 1);
    kil_image* in = ImageOf(d, frame);
    for (const Step& s : kEach) {
        SCOPED_TRACE(testing::Message() << "type " << s.type);
        kil_image* cpu = Render(KIL_RUNMODE_CPU, {s}, in);
        kil_image* gpu = Render(KIL_RUNMODE_OPENGL, {s}, in);
        // Convolutions: the 3 x 3 border rule differs from the texture's
        // clamping at the edges.
        int border = s.type == KIL_FILTER_CONVOLUTION3X3 ? 1 : 0;
        EXPECT_LE(MaxDiff8(cpu, gpu, border), 1);
        kil_image_destroy(cpu);
        kil_image_destroy(gpu);
    }
    // Fused chains: a convolution opening a pass, pixel-wise filters after.
    std::vector<Step> chain = {kEach[8], kEach[0], kEach[3], kEach[4], kEach[9]};
    kil_image* cpu = Render(KIL_RUNMODE_CPU, chain, in);
    kil_image* gpu = Render(KIL_RUNMODE_OPENGL, chain, in);
    // The CPU stores each of the five passes in 8 bits; the fused pass keeps
    // full precision, and the curves after it widen a rounding step.
    EXPECT_LE(MaxDiff8(cpu, gpu, 0), 3);
    kil_image_destroy(cpu);
    kil_image_destroy(gpu);
    kil_image_destroy(in);
}

// Renders four filters in one pipeline, then again with a new pipeline for each filter, where
// every output becomes the next input. Both sides run on the GPU, so a difference comes from the
// fusing and not from CPU arithmetic.
TEST(KilPipelineGl, FusedEqualsSeparatePasses) {
    // Float images: the passes keep full precision between them.
    kil_image_intrinsics d = Describe(kH, kW, 4, 0x2000000);
    kil_image* in = kil_image_create(&d);
    float* px = reinterpret_cast<float*>(in->data);
    // Fills all channels with values from 0 to 1 inclusive: i = 7 gives 259 % 251 = 8, so 0.032.
    // The flat index relies on rows without padding.
    for (int i = 0; i < kW * kH * 4; ++i)
        px[i] = float((i * 37) % 251) / 250.0f;
    std::vector<Step> chain = {kEach[0], kEach[3], kEach[4], kEach[9]};
    kil_image* fused = Render(KIL_RUNMODE_OPENGL, chain, in);
    // Starts as the input, which is still needed at the end, so the loop frees only the
    // intermediate images. The chain is not empty, so current ends up as a separate image and the
    // last loop destroys three different ones.
    kil_image* current = in;
    for (const Step& s : chain) {
        kil_image* next = Render(KIL_RUNMODE_OPENGL, {s}, current);
        if (current != in)
            kil_image_destroy(current);
        current = next;
    }
    const float* a = reinterpret_cast<const float*>(fused->data);
    const float* b = reinterpret_cast<const float*>(current->data);
    float worst = 0;
    for (int i = 0; i < kW * kH * 4; ++i)
        worst = std::max(worst, std::fabs(a[i] - b[i]));
    // Far below one 8-bit step, about 0.0039, so a pass that rounded its result to 8 bits in
    // between would show.
    EXPECT_LE(worst, 1e-5f);
    for (kil_image* i : {in, fused, current})
        kil_image_destroy(i);
}

// Stores the input, turns the image grey, then writes the stored image out through an output
// filter. This shows that a stored image is unaffected by later filters, and that a disabled
// filter drops out of the next render without rebuilding the pipeline.
TEST(KilPipelineGl, DisabledFiltersAndStoredImages) {
    kil_image_intrinsics d = Describe(8, 10, 4, 1);
    kil_image* in = kil_image_create(&d);
    // Values run from 30 to 229. The first pixel has red 30 and green 41, so the equal channels
    // checked below can't come from the input itself.
    for (uint32_t i = 0; i < in->buffersize; ++i)
        in->data[i] = uint8_t(30 + (i * 11) % 200);
    kil_image* out = kil_image_create(&d);
    kil_image* kept = kil_image_create(&d);
    kil_pipeline* p = Make(KIL_RUNMODE_OPENGL, {});
    int32_t number = -1;
    // The number written here identifies the stored image; the output filter refers to it through
    // "src_image".
    ASSERT_EQ(kil_pipeline_filter_store(p, &number), 0);
    int32_t grey = -1;
    kil_pipeline_filter_push_back(p, KIL_FILTER_VIBRANCE, &grey);
    // A vibrance of zero removes the colour, leaving red and green equal.
    float zero = 0;
    kil_pipeline_filter_configure(p, grey, "vibrance", &zero);
    int32_t output = -1;
    kil_pipeline_filter_push_back(p, KIL_FILTER_OUTPUT, &output);
    // The two settings take different kinds of pointer: "src_image" the address of the stored
    // number, "dst_img" the destination image itself.
    kil_pipeline_filter_configure(p, output, "src_image", &number);
    kil_pipeline_filter_configure(p, output, "dst_img", kept);
    ASSERT_EQ(kil_pipeline_render(p, in, out), 0);
    // The output filter comes after the vibrance, yet kept must equal the input byte for byte,
    // since it shows the image as it was when stored.
    EXPECT_EQ(std::memcmp(kept->data, in->data, in->buffersize), 0) << "the stored input";
    EXPECT_EQ(out->data[0], out->data[1]) << "grey";
    ASSERT_EQ(kil_pipeline_filter_enable(p, grey, 0), 0);
    ASSERT_EQ(kil_pipeline_render(p, in, out), 0);
    // An exact match is asked for here, so carrying 8-bit pixels through the GPU must not change a
    // single byte.
    EXPECT_EQ(std::memcmp(out->data, in->data, in->buffersize), 0) << "without the vibrance";
    kil_pipeline_destroy(p);
    for (kil_image* i : {in, out, kept})
        kil_image_destroy(i);
}

// Layers over a destination with opacity and integer origins, against a
// Python evaluation of the shader's "over" formula.
TEST(KilPipelineGl, CompositeRenderMatchesPython) {
    // The textures are made in one context and composited by a pipeline that shares with it. The
    // result lands in the destination texture, is read back, and is compared with the script's
    // output for the same starting bytes.
    if (!kavro::testing::haveProgram("python3"))
        GTEST_SKIP() << "python3 is not installed";
    const int w = 24, h = 16;
    kil_opengl_context* shared = kil_opengl_context_create(nullptr);
    ASSERT_NE(shared, nullptr);
    kil_opengl_context_make_current(shared);
    kil_image_intrinsics d = Describe(h, w, 4, 1);
    std::vector<std::vector<uint8_t>> pixels(3, std::vector<uint8_t>(size_t(w) * h * 4));
    std::vector<kil_image*> gl;
    for (int n = 0; n < 3; ++n) {
        // Every layer gets its own step and offset, so mixing up two layers changes the result:
        // layer 1 starts 31, 42, 53 and layer 2 starts 62, 77, 92. Their alpha varies too, which
        // exercises partial coverage.
        for (size_t i = 0; i < pixels[n].size(); ++i)
            pixels[n][i] = uint8_t((i * (7 + 4 * n) + 31 * n) % 256);
        if (n == 0)
            for (size_t i = 3; i < pixels[n].size(); i += 4)
                pixels[n][i] = 255;  // an opaque destination
        // A temporary CPU image carries the bytes to the texture and can go once the copy returns.
        // The single memcpy of 24 * 16 * 4 = 1536 bytes relies on rows without padding.
        kil_image* cpu = kil_image_create(&d);
        std::memcpy(cpu->data, pixels[n].data(), pixels[n].size());
        kil_image* texture = kil_opengl_image_create(&d);
        ASSERT_EQ(kil_opengl_copy_cpu_to_gpu(cpu, texture), 0);
        kil_image_destroy(cpu);
        gl.push_back(texture);
    }
    // The uploads have to be complete before another context uses the textures, and the context is
    // released so that the pipeline can work with its own.
    kil_opengl_finish();
    kil_opengl_context_make_current(nullptr);

    kil_pipeline* p = kil_pipeline_create(KIL_RUNMODE_OPENGL, nullptr, nullptr);
    // Passing the shared context here is what makes the texture names valid inside the pipeline.
    ASSERT_EQ(kil_pipeline_initialize(p, shared), 0);
    // The numbers after the image are the opacity and the x and y origin.
    kil_pipeline_composite_layer destination = {gl[0], 1.0, 0.0, 0.0, 0};
    // The origins push the layers partly off the destination. Layer 1 covers x from 3 to 23 and y
    // from 2 to 15; layer 2 covers x from 0 to 18 and y from 4 to 15. Outside its area a layer
    // must leave the background alone. These values are repeated in the script's stack and must
    // change together with it.
    kil_pipeline_composite_layer layers[2] = {{gl[1], 0.6, 3.0, 2.0, 0}, {gl[2], 0.8, -5.0, 4.0, 0}};
    ASSERT_EQ(kil_pipeline_composite_render(p, layers, 2, nullptr, 0, &destination, nullptr), 0);
    kil_pipeline_destroy(p);

    // Reading back and deleting the textures both need a context that knows them, so the shared
    // one is made current again and destroyed last.
    kil_opengl_context_make_current(shared);
    kil_image* result = kil_image_create(&d);
    ASSERT_EQ(kil_opengl_copy_gpu_to_cpu(gl[0], result), 0);
    for (kil_image* i : gl)
        kil_opengl_image_destroy(i);
    kil_opengl_context_make_current(nullptr);
    kil_opengl_context_destroy(shared);

    kavro::testing::TempDir dir;
    // Written from the original arrays, so layer0 is the destination as it was before compositing.
    for (int n = 0; n < 3; ++n)
        ASSERT_TRUE(kavro::testing::writeFile(dir.file("layer" + std::to_string(n)),
                                              std::string(pixels[n].begin(), pixels[n].end())));
    // The script prints one integer per byte in the order of the image data. Colour is not
    // premultiplied: with an opaque layer value of 200 at opacity 0.6 over 100, it gives 100 * 0.4
    // + 200 * 0.6 = 160. The background's alpha is kept.
    kavro::testing::ProcessResult r =
        kavro::testing::run({"python3", "-c",
                             "import sys\n"
                             "w, h = 24, 16\n"
                             "L = [open(sys.argv[1] + '/layer%d' % n, 'rb').read() for n in range(3)]\n"
                             "stack = [(1, 0.6, 3, 2), (2, 0.8, -5, 4)]\n"
                             "out = []\n"
                             "for y in range(h):\n"
                             "    for x in range(w):\n"
                             "        i = (y * w + x) * 4\n"
                             "        bg = [L[0][i + c] / 255 for c in range(4)]\n"
                             "        for n, op, ox, oy in stack:\n"
                             "            sx, sy = x - ox, y - oy\n"
                             "            if 0 <= sx < w and 0 <= sy < h:\n"
                             "                j = (sy * w + sx) * 4; fg = [L[n][j + c] / 255 for c in range(4)]\n"
                             "            else: fg = [0, 0, 0, 0]\n"
                             "            a = fg[3] * op\n"
                             "            bg = [bg[c] * (1 - a) + fg[c] * a for c in range(3)] + [bg[3]]\n"
                             "        out += [round(v * 255) for v in bg]\n"
                             "print(' '.join(map(str, out)))\n",
                             dir.path()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::istringstream want(r.out);
    int worst = 0;
    for (size_t i = 0; i < size_t(w) * h * 4; ++i) {
        int v = 0;
        // Stops if the script printed fewer numbers than the image has bytes, instead of comparing
        // against zeros.
        ASSERT_TRUE(want >> v);
        worst = std::max(worst, std::abs(v - int(result->data[i])));
    }
    EXPECT_LE(worst, 1);
    kil_image_destroy(result);
}

// A custom shader's program name comes back to the caller; the shader runs.
TEST(KilPipelineGl, ShaderPushBackGivesItsProgram) {
    kil_image_intrinsics d = Describe(6, 10, 4, 1);
    kil_image* in = kil_image_create(&d);
    for (uint32_t i = 0; i < in->buffersize; ++i)
        in->data[i] = uint8_t((i * 13) % 256);
    kil_image* out = kil_image_create(&d);
    // Only main is given; image, TexCoord and FragColor are not declared here and must come from
    // what the pipeline puts around the source. Rectangle textures are sampled in pixel
    // coordinates, not in 0 to 1.
    const char* invert =
        "void main()\n{\nvec4 p = texture2DRect(image, TexCoord);\nFragColor = vec4(1.0 - p.rgb, p.a);\n}\n";
    kil_pipeline* p = Make(KIL_RUNMODE_OPENGL, {});
    int32_t program = -1, index = -1;
    ASSERT_EQ(kil_pipeline_shader_push_back(p, invert, &program, &index), 0) << kil_errstr();
    EXPECT_EQ(index, 0);
    ASSERT_GT(program, 0);
    // glIsProgram asks the current context, so the pipeline's own context has to be current around
    // the check.
    ASSERT_EQ(kil_pipeline_context_set(p), 0);
    EXPECT_TRUE(glIsProgram(GLuint(program)));
    ASSERT_EQ(kil_pipeline_context_clear(p), 0);
    ASSERT_EQ(kil_pipeline_render(p, in, out), 0);
    int worst = 0;
    for (uint32_t i = 0; i < in->buffersize; ++i) {
        // Every fourth byte is alpha, which the shader passes through. The others are inverted: a
        // 13 becomes 242.
        int want = i % 4 == 3 ? in->data[i] : 255 - in->data[i];
        worst = std::max(worst, std::abs(want - int(out->data[i])));
    }
    EXPECT_LE(worst, 1);
    // The name is written for that push only.
    program = -1;
    // An ordinary push after the shader push must not write through the earlier program pointer,
    // so the -1 stays. The index pointer may be null as well.
    ASSERT_EQ(kil_pipeline_filter_push_back(p, KIL_FILTER_VIBRANCE, nullptr), 0);
    EXPECT_EQ(program, -1);
    kil_pipeline_destroy(p);
    // Without an OpenGL context there is no program.
    kil_pipeline* cpu = Make(KIL_RUNMODE_CPU, {});
    program = -1;
    // The variable is overwritten with 0 rather than left at -1, so a caller can tell that no
    // program exists.
    kil_pipeline_shader_push_back(cpu, invert, &program, nullptr);
    EXPECT_EQ(program, 0);
    kil_pipeline_destroy(cpu);
    kil_image_destroy(in);
    kil_image_destroy(out);
}

// Textures made through a pipeline: its own, or a given name and target;
// destroyed with or without the texture.
TEST(KilPipelineGl, TexturesMadeAndKept) {
    // Without a pipeline, creating returns null and destroying returns 1.
    EXPECT_EQ(kil_pipeline_opengl_texture_create(nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(kil_pipeline_opengl_texture_destroy(nullptr, nullptr, 0), 1);
    kil_image_intrinsics d = Describe(6, 10, 4, 1);
    kil_pipeline* p = Make(KIL_RUNMODE_OPENGL, {});
    // Kept current for the whole test, because glIsTexture and the texture calls act on the
    // current context.
    ASSERT_EQ(kil_pipeline_context_set(p), 0);

    // With neither a name nor a target given, the pipeline makes a new texture, and its target is
    // the rectangle one.
    kil_image* own = kil_pipeline_opengl_texture_create(p, &d, nullptr, nullptr);
    ASSERT_NE(own, nullptr);
    // Copied out before the image is destroyed, since the name is needed afterwards to look the
    // texture up.
    GLuint name = own->texture;
    EXPECT_TRUE(glIsTexture(name));
    EXPECT_EQ(own->target, uint32_t(GL_TEXTURE_RECTANGLE));
    // The last argument decides what happens to the texture: 1 destroys the image but keeps the
    // texture, 0 deletes both.
    EXPECT_EQ(kil_pipeline_opengl_texture_destroy(p, own, 1), 0);
    EXPECT_TRUE(glIsTexture(name)) << "kept";

    // The kept texture, adopted under another target, then deleted.
    uint32_t target = GL_TEXTURE_2D;
    // The image takes over the given name and target unchanged, while its size comes from the
    // description.
    kil_image* given = kil_pipeline_opengl_texture_create(p, &d, &name, &target);
    ASSERT_NE(given, nullptr);
    EXPECT_EQ(given->texture, name);
    EXPECT_EQ(given->target, uint32_t(GL_TEXTURE_2D));
    EXPECT_EQ(given->width, 10);
    EXPECT_EQ(kil_pipeline_opengl_texture_destroy(p, given, 0), 0);
    EXPECT_FALSE(glIsTexture(name)) << "deleted";
    EXPECT_EQ(kil_pipeline_opengl_texture_destroy(p, nullptr, 0), 1);
    kil_pipeline_context_clear(p);
    kil_pipeline_destroy(p);
}

// An adopted context stays the caller's: the pipeline takes no OpenGL step
// in it and leaves it alive.
TEST(KilPipelineGl, AdoptedContextStaysTheCallers) {
    // The test creates this context and destroys it itself; the pipeline only borrows it.
    kil_opengl_context* context = kil_opengl_context_create(nullptr);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(kil_pipeline_initialize_from_context(nullptr, context), 1);
    kil_pipeline* p = kil_pipeline_create(KIL_RUNMODE_OPENGL, nullptr, nullptr);
    ASSERT_EQ(kil_pipeline_initialize_from_context(p, context), 0);
    // Setting the context reports 1 for a borrowed context, whereas clearing it still returns 0.
    EXPECT_EQ(kil_pipeline_context_set(p), 1) << "not owned";
    EXPECT_EQ(kil_pipeline_context_clear(p), 0);
    int32_t mode = 0;
    kil_pipeline_getrunmode(p, &mode);
    EXPECT_EQ(mode, KIL_RUNMODE_OPENGL);
    int32_t program = -1;
    // The push itself succeeds and the filter is accepted; only the program name comes back as 0.
    ASSERT_EQ(kil_pipeline_shader_push_back(p, "void main()\n{\nFragColor = vec4(1.0);\n}\n", &program, nullptr), 0);
    EXPECT_EQ(program, 0) << "no program built in a context not owned";
    kil_pipeline_destroy(p);
    // Making the context current would not succeed if the pipeline had destroyed it along with
    // itself.
    ASSERT_EQ(kil_opengl_context_make_current(context), 0) << "the context outlives the pipeline";
    kil_opengl_context_make_current(nullptr);
    kil_opengl_context_destroy(context);
}

// Planar outputs (16-bit planar RGB with alpha, 8-bit planar YUV 4:4:4)
// read back plane by plane from the GPU, against the CPU pipeline.
TEST(KilPipelineGl, PlanarOutputsMatchTheCpu) {
    // Each format is rendered by both run modes from the same interleaved frame, and the planes
    // are then compared element by element.
    kavro::testing::TempDir dir;
    kil_image_intrinsics rgb = Describe(kH, kW, 4, KIL_DATATYPE_16BIT, 1);
    kil_image_intrinsics yuv = Describe(kH, kW, 3, KIL_DATATYPE_8BIT, 1);
    // Describe has no say in the colour model here, so it is set afterwards; the output is then
    // YUV although the input is RGBA.
    yuv.colormodel = KIL_COLORMODEL_YUV;
    struct Case {
        kil_image_intrinsics format;
        const char* pixfmt;
        // At 16 bits the limit is 257, which is one 8-bit step: 65535 / 255 = 257.
        int tolerance;  // 1 at 8 bits
    };
    for (const Case& c : {Case{rgb, "rgba64le", 257}, Case{yuv, "rgba", 1}}) {
        SCOPED_TRACE(c.pixfmt);
        const kil_image_intrinsics& format = c.format;
        // The input has the output's element type but is interleaved and has four channels, even
        // when the output has three planes.
        kil_image_intrinsics d = Describe(kH, kW, 4, format.datatype);
        kil_image* in = ImageOf(d, TestFrame(dir, "in.raw", kSize, c.pixfmt));
        std::vector<kil_image*> out;
        // The order matters: out[0] is the CPU's image and out[1] the GPU's.
        for (kil_filter_runmode mode : {KIL_RUNMODE_CPU, KIL_RUNMODE_OPENGL}) {
            kil_image* image = kil_image_create(&format);
            ASSERT_NE(image, nullptr);
            // Each plane is its own block of buffersize bytes, so the size is that of one plane
            // and not of the whole image.
            for (int k = 0; k < format.channels; ++k)
                std::memset(image->planes[k], 0, image->buffersize);
            // The third argument gives the pipeline its output format; the other tests that go
            // through Make leave it null.
            kil_pipeline* p = kil_pipeline_create(mode, nullptr, &format);
            ASSERT_EQ(kil_pipeline_initialize(p, nullptr), 0);
            int32_t index = -1;
            ASSERT_EQ(kil_pipeline_filter_push_back(p, KIL_FILTER_VIBRANCE, &index), 0);
            float amount = 0.7f;
            kil_pipeline_filter_configure(p, index, "vibrance", &amount);
            EXPECT_EQ(kil_pipeline_render(p, in, image), 0) << kil_errstr();
            kil_pipeline_destroy(p);
            out.push_back(image);
        }
        // Reads element i of plane k as an int, so that 8-bit and 16-bit planes share the
        // comparison below and differences can be negative.
        auto element = [&](const kil_image* image, int k, uint32_t i) {
            return format.datatype == KIL_DATATYPE_16BIT ? int(reinterpret_cast<const uint16_t*>(image->planes[k])[i])
                                                         : int(image->planes[k][i]);
        };
        int worst = 0, distinct = 0;
        uint32_t count = out[0]->buffersize / (format.datatype == KIL_DATATYPE_16BIT ? 2 : 1);
        for (int k = 0; k < format.channels; ++k)
            for (uint32_t i = 0; i < count; ++i) {
                worst = std::max(worst, std::abs(element(out[0], k, i) - element(out[1], k, i)));
                // Counts GPU elements that differ from plane 0 at the same place. Plane 0 itself
                // adds nothing, so a total of zero would mean that one plane had been read back
                // for all of them.
                distinct += element(out[1], k, i) != element(out[1], 0, i);
            }
        EXPECT_LE(worst, c.tolerance);
        EXPECT_GT(distinct, 0) << "the planes differ";
        for (kil_image* image : out)
            kil_image_destroy(image);
        kil_image_destroy(in);
    }
}

// A one-channel output reads the alpha channel back from the GPU.
TEST(KilPipelineGl, OneChannelOutputReadsAlpha) {
    kil_image_intrinsics d = Describe(kH, kW, 4, KIL_DATATYPE_8BIT);
    std::string bytes(size_t(kW) * kH * 4, '\0');
    // The alpha of the first pixel is 3 * 7 + 0 = 21 and that of the second 7 * 7 + 1 = 50. Within
    // a pixel alpha lies 21 above red modulo 256, well outside the tolerance.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 7 + i / 4) & 0xff);
    kil_image* in = ImageOf(d, bytes);
    kil_image_intrinsics one = Describe(kH, kW, 1, KIL_DATATYPE_8BIT);
    kil_image* out = kil_image_create(&one);
    ASSERT_NE(out, nullptr);
    kil_pipeline* p = kil_pipeline_create(KIL_RUNMODE_OPENGL, nullptr, &one);
    ASSERT_EQ(kil_pipeline_initialize(p, nullptr), 0);
    int32_t index = -1;
    ASSERT_EQ(kil_pipeline_filter_push_back(p, KIL_FILTER_VIBRANCE, &index), 0);
    // Zero vibrance changes the colours but not alpha, so the expected values can be taken
    // straight from the input bytes.
    float amount = 0.0f;
    kil_pipeline_filter_configure(p, index, "vibrance", &amount);
    ASSERT_EQ(kil_pipeline_render(p, in, out), 0) << kil_errstr();
    int worst = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            int want = uint8_t(bytes[(size_t(y) * kW + x) * 4 + 3]);
            // One byte per pixel, so x is added unscaled; the row start uses the image's own
            // stride, which need not equal its width.
            int got = out->data[size_t(y) * out->rowstride + x];
            worst = std::max(worst, std::abs(want - got));
        }
    EXPECT_LE(worst, 1);
    kil_pipeline_destroy(p);
    kil_image_destroy(out);
    kil_image_destroy(in);
}

}  // namespace

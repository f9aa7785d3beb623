// Sprite filters (types 54 and 55): the CPU form and the GPU forms (bilinear
// and Lanczos) against Python models of the shader formulas on ffmpeg
// frames; compositing at every element size; refused sprites.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "KilTestUtil.h"
#include "ModelUtil.h"
#include "kavro/kil/kil_filter.h"
#include "kavro/kil/kil_pipeline.h"
#include "kavro/testing/Support.h"

namespace {

// The frame is 2.5 times the sprite in both directions, so even the identity placement has to
// interpolate between sprite pixels.
constexpr int kW = 160, kH = 120, kSpriteW = 64, kSpriteH = 48;

// The matrix takes a position in the output to a position in the sprite, both running from 0 to 1
// across the image. Larger factors therefore make the sprite smaller.
struct Placement {
    const char* what;
    float matrix[9];
    float amount;
};

// With factor 2, the output's middle (0.5) already lands on the sprite's far edge (1), so the
// sprite fills a quarter. In "partly outside", x maps to 1.5x - 0.3: output x = 0 gives -0.3, off
// the sprite, which spans about 0.2 to 0.87 of the width.
const Placement kPlacements[] = {
    {"stretched over the input", {1, 0, 0, 0, 1, 0, 0, 0, 1}, 1.0f},
    {"top-left quarter", {2, 0, 0, 0, 2, 0, 0, 0, 1}, 0.7f},
    {"turned and shifted", {0.7f, -0.5f, 0.4f, 0.5f, 0.7f, -0.1f, 0, 0, 1}, 1.0f},
    {"partly outside", {1.5f, 0, -0.3f, 0, 1.25f, 0.2f, 0, 0, 1}, 0.5f},
    {"amount 0", {1, 0, 0, 0, 1, 0, 0, 0, 1}, 0.0f},
};

// The arguments are positional: mode, frame size and file, sprite size and file, amount, nine
// matrix values, then the result path. That path must be the same "want" name that Model() asks
// RunModel to read.
std::vector<std::string> ModelArgs(const kavro::testing::TempDir& dir, bool lanczos, const Placement& place) {
    std::vector<std::string> args = {"sprite",
                                     lanczos ? "1" : "0",
                                     std::to_string(kW),
                                     std::to_string(kH),
                                     dir.file("in"),
                                     std::to_string(kSpriteW),
                                     std::to_string(kSpriteH),
                                     dir.file("sprite"),
                                     std::to_string(place.amount)};
    // std::to_string writes six decimals, which is enough for the placements above, as none has
    // more than two.
    for (float m : place.matrix)
        args.push_back(std::to_string(m));
    args.push_back(dir.file("want"));
    return args;
}

// The filter in the CPU run mode over the images, configured.
kil_filter_tag* SpriteFilter(kil_filter_type type, kil_image* in, kil_image* out, kil_image* sprite,
                             const float matrix[9], float amount) {
    kil_filter_tag* f = CpuFilter(type, in, out);
    kil_filter_configure(f, "sprite", sprite);
    kil_filter_configure(f, "matrix", const_cast<float*>(matrix));
    // The address is that of this call's own parameter, which ends when the function returns. The
    // sprite and images, by contrast, belong to the caller, who destroys the filter before them.
    kil_filter_configure(f, "amount", &amount);
    return f;
}

class KilSprite : public ::testing::Test {
protected:
    // A skip or a failed assertion here keeps the test body from running. The bytes are kept in
    // memory for the filter and also written to files for the model, so both start from the same
    // pixels.
    void SetUp() override {
        if (!HaveModelPython())
            GTEST_SKIP() << "python3 with numpy is not installed";
        in_ = FrameWithAlpha(dir_, "160x120", "testsrc2", "mandelbrot");
        sprite_ = FrameWithAlpha(dir_, "64x48", "mandelbrot", "smptehdbars");
        ASSERT_TRUE(kavro::testing::writeFile(dir_.file("in"), in_));
        ASSERT_TRUE(kavro::testing::writeFile(dir_.file("sprite"), sprite_));
    }
    // The model's result for a placement, run once per fixture.
    const std::vector<float>& Model(const Placement& place, bool lanczos) {
        // The key is the placement's address, which works because the tests loop over kPlacements
        // by reference. An empty vector means "not run yet", and a map keeps its references valid
        // when further entries are added.
        std::vector<float>& cached = models_[{&place, lanczos}];
        if (cached.empty())
            cached = RunModel(dir_, ModelArgs(dir_, lanczos, place), "want");
        return cached;
    }
    kavro::testing::TempDir dir_;
    std::string in_, sprite_;
    std::map<std::pair<const Placement*, bool>, std::vector<float>> models_;
};

TEST_F(KilSprite, CpuMatchesPython) {
    kil_image* in = Rgba8(kW, kH, in_);
    kil_image* sprite = Rgba8(kSpriteW, kSpriteH, sprite_);
    for (const Placement& place : kPlacements)
        for (kil_filter_type type : {KIL_FILTER_SPRITE, KIL_FILTER_SPRITE_LANCZOS}) {
            SCOPED_TRACE(testing::Message() << place.what << " type " << type);
            // The plain model is the reference for both types, because the CPU run of the Lanczos
            // type does not use the Lanczos formula. Five model runs thus serve ten filter runs.
            const std::vector<float>& want = Model(place, false);
            kil_image* out = Rgba8(kW, kH, std::string());
            kil_filter_tag* f = SpriteFilter(type, in, out, sprite, place.matrix, place.amount);
            // Calling the slot directly runs the whole image on this thread, with the row range
            // given before the column range.
            EXPECT_EQ(f->run_ex(f, 0, kH, 0, kW), 0) << kil_errstr();
            // Truncation: below the exact value by less than one.
            EXPECT_LE(MaxModelDiff(out, want), 1.0f);
            kil_filter_destroy(f);
            kil_image_destroy(out);
        }
    kil_image_destroy(in);
    kil_image_destroy(sprite);
}

// On the GPU the sprite is a two-dimensional image; it gets its texture at
// the first render.
TEST_F(KilSprite, PipelinesMatchPython) {
    kil_image* in = Rgba8(kW, kH, in_);
    for (const Placement& place : kPlacements)
        for (kil_filter_type type : {KIL_FILTER_SPRITE, KIL_FILTER_SPRITE_LANCZOS})
            for (kil_filter_runmode mode : {KIL_RUNMODE_CPU, KIL_RUNMODE_OPENGL}) {
                // Both types share the CPU form, run above.
                if (type == KIL_FILTER_SPRITE_LANCZOS && mode == KIL_RUNMODE_CPU)
                    continue;
                SCOPED_TRACE(testing::Message() << place.what << " type " << type << " run mode " << mode);
                // Each placement gets three runs: the plain type in both modes and the Lanczos
                // type in OpenGL. The Lanczos model is needed for that last one alone.
                bool lanczos = type == KIL_FILTER_SPRITE_LANCZOS && mode == KIL_RUNMODE_OPENGL;
                const std::vector<float>& want = Model(place, lanczos);
                // Each pipeline gets a new sprite, so the texture checked after the render cannot
                // be left over from an earlier pipeline.
                kil_image* sprite = Rgba8(kSpriteW, kSpriteH, sprite_);
                sprite->type = KIL_TYPE_IMAGE_2D;
                kil_pipeline* p = kil_pipeline_create(mode, nullptr, nullptr);
                ASSERT_EQ(kil_pipeline_initialize(p, nullptr), 0);
                // The push stores the new filter's position here, and the configure calls below
                // use it to reach that filter.
                int32_t index = -1;
                ASSERT_EQ(kil_pipeline_filter_push_back(p, type, &index), 0) << kil_errstr();
                kil_pipeline_filter_configure(p, index, "sprite", sprite);
                kil_pipeline_filter_configure(p, index, "matrix", const_cast<float*>(place.matrix));
                kil_pipeline_filter_configure(p, index, "amount", const_cast<float*>(&place.amount));
                kil_image* out = Rgba8(kW, kH, std::string());
                ASSERT_EQ(kil_pipeline_render(p, in, out), 0);
                EXPECT_LE(MaxModelDiff(out, want), 1.0f);
                if (mode == KIL_RUNMODE_OPENGL) {
                    EXPECT_NE(sprite->texture, 0u) << "made at the first render";
                }
                // The pipeline is destroyed before the images because its filter was configured
                // with the sprite.
                kil_pipeline_destroy(p);
                kil_image_destroy(out);
                kil_image_destroy(sprite);
            }
    kil_image_destroy(in);
}

// The composite of the shader at every element size: an opaque sprite
// replaces the colour (200 over 100 stays 200, not a sum that wraps), the
// amount weighs it, the input's alpha stays.
TEST(KilSpritePixels, CompositeAtEveryElementSize) {
    // Each colour moves from the input towards the sprite by sprite alpha times amount. In the
    // third case alpha 51 of 255 is 0.2, so 100 towards 200 gives 120 and 250 towards 200 gives
    // 240. In the 16-bit case the weight is 0.5, so 40000 towards 60000 gives 50000. The field top
    // is full scale for the element type and picks the tolerance below.
    struct Case {
        uint32_t datatype;
        float top;
        float in[4], sprite[4], amount, want[4];
    } cases[] = {
        {KIL_DATATYPE_8BIT, 255, {100, 100, 100, 90}, {200, 220, 240, 255}, 1.0f, {200, 220, 240, 90}},
        {KIL_DATATYPE_8BIT, 255, {100, 100, 100, 90}, {200, 220, 240, 255}, 0.0f, {100, 100, 100, 90}},
        {KIL_DATATYPE_8BIT, 255, {100, 0, 250, 255}, {200, 200, 200, 51}, 1.0f, {120, 40, 240, 255}},
        {KIL_DATATYPE_16BIT, 65535, {40000, 0, 65535, 1}, {60000, 65535, 0, 65535}, 0.5f, {50000, 32767, 32767, 1}},
        {KIL_DATATYPE_FLOAT, 1, {0.25f, 0.5f, 1, 0.5f}, {1, 0, 0.5f, 0.5f}, 1.0f, {0.625f, 0.25f, 0.75f, 0.5f}},
    };
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "data type " << c.datatype << " amount " << c.amount);
        kil_image_intrinsics d = Describe(2, 2, 4, c.datatype);
        kil_image* in = kil_image_create(&d);
        kil_image* sprite = kil_image_create(&d);
        kil_image* out = kil_image_create(&d);
        for (size_t i = 0; i < 16; ++i) {
            // A row has 2 pixels of 4 channels, so i % 8 is the element within the row and i / 8
            // the row. A quarter of the pixel stride is the bytes per element, and the row stride
            // divided by that is the elements per row, including any padding. For i = 13 this is
            // row 1, second pixel, green.
            SetElement(in, i % 8 + (i / 8) * size_t(in->rowstride / (in->pixelstride / 4)), c.in[i % 4]);
            SetElement(sprite, i % 8 + (i / 8) * size_t(sprite->rowstride / (sprite->pixelstride / 4)),
                       c.sprite[i % 4]);
        }
        kil_filter_tag* f = SpriteFilter(KIL_FILTER_SPRITE, in, out, sprite, identity, c.amount);
        // One pixel is run, as all four hold the same values, and the loop below reads just its
        // four elements.
        ASSERT_EQ(f->run_ex(f, 0, 1, 0, 1), 0) << kil_errstr();
        // Integer results may be off by one step, since 65535 at half weight is 32767.5 and the
        // table says 32767. Float results must agree to 1e-6.
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(ElementValue(out, size_t(k)), c.want[k], c.top > 1 ? 1.0 : 1e-6) << k;
        kil_filter_destroy(f);
        for (kil_image* i : {in, sprite, out})
            kil_image_destroy(i);
    }
}

// The sprite must have four channels and the input's element size, while its width and height are
// free. The images are 4 rows by 6 columns, which gives the ranges passed to run_ex.
TEST(KilSpritePixels, RefusedSprites) {
    kil_image_intrinsics d = Describe(4, 6, 4, KIL_DATATYPE_8BIT);
    kil_image_intrinsics three = Describe(4, 6, 3, KIL_DATATYPE_8BIT);
    kil_image_intrinsics wide = Describe(4, 6, 4, KIL_DATATYPE_16BIT);
    kil_image_intrinsics small = Describe(1, 1, 4, KIL_DATATYPE_8BIT);
    kil_image* in = kil_image_create(&d);
    kil_image* out = kil_image_create(&d);
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    struct Case {
        const char* what;
        const kil_image_intrinsics* sprite;
        int want;
    } cases[] = {{"no sprite", nullptr, 1},
                 {"three channels", &three, 1},
                 {"another element size", &wide, 1},
                 {"one pixel, stretched", &small, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The marker byte is set again for each case, so a write by a refused run shows up as a
        // changed first byte.
        std::memset(out->data, 0xAB, out->buffersize);
        kil_image* sprite = c.sprite ? kil_image_create(c.sprite) : nullptr;
        kil_filter_tag* f = SpriteFilter(KIL_FILTER_SPRITE_LANCZOS, in, out, sprite, identity, 1.0f);
        EXPECT_EQ(f->run_ex(f, 0, 4, 0, 6), c.want) << kil_errstr();
        if (c.want != 0) {
            EXPECT_EQ(out->data[0], 0xAB) << "nothing written";
        }
        // On the GPU a sprite must be a two-dimensional image.
        if (sprite) {
            // The mode is set straight on the filter, with no pipeline or context. The sprites
            // were not marked two-dimensional, so even the one-pixel sprite that the CPU accepted
            // is refused here, with the message of the prepare step.
            f->runmode = KIL_RUNMODE_OPENGL;
            EXPECT_EQ(f->run_ex(f, 0, 4, 0, 6), 1);
            EXPECT_STREQ(kil_errstr(), "sprite is not a two-dimensional image in kil_filter_sprite_prepare_opengl()");
        }
        kil_filter_destroy(f);
        if (sprite)
            kil_image_destroy(sprite);
    }
    kil_image_destroy(in);
    kil_image_destroy(out);
}

// Each slot writes its text from the start of the same buffer, so every comparison sees the latest
// call alone. Both types share the uniforms but call differently named functions, so both can
// appear in one shader.
TEST(KilSpritePixels, ShaderTexts) {
    kil_filter_tag* f = kil_filter_create(KIL_FILTER_SPRITE);
    kil_filter_tag* l = kil_filter_create(KIL_FILTER_SPRITE_LANCZOS);
    for (kil_filter_tag* filter : {f, l}) {
        EXPECT_EQ(filter->glsl_class, 2u);
        EXPECT_EQ(filter->in_place, 0);
    }
    std::vector<char> text(KIL_GLSL_BUFFER_SIZE);
    // The number passed becomes the suffix of each uniform name, which keeps several sprite
    // filters in one shader apart. The invoke text must use the same number.
    f->declare_glsl_uniforms(f, 1, text.data());
    EXPECT_STREQ(
        text.data(),
        "uniform sampler2D sprite_tex_1;\n    uniform mat3 sprite_mat_1;\n    uniform float sprite_amount_1;\n");
    f->invoke_glsl_function(f, 1, text.data());
    EXPECT_STREQ(text.data(), "pixel = sprite(pixel, sprite_tex_1, sprite_mat_1, sprite_amount_1);\n");
    f->declare_glsl_function(f, text.data());
    EXPECT_NE(std::strstr(text.data(), "texture2D(s, uv.xy).RGBA_SWIZZLE"), nullptr);
    l->invoke_glsl_function(l, 1, text.data());
    EXPECT_STREQ(text.data(), "pixel = spriteLanczos(pixel, sprite_tex_1, sprite_mat_1, sprite_amount_1);\n");
    l->declare_glsl_function(l, text.data());
    // The Lanczos function builds its texel step from the sprite's size, and unlike the bilinear
    // one its text must not contain the swizzle word.
    EXPECT_NE(std::strstr(text.data(), "vec2(1.0 / kWidth, 1.0 / kHeight)"), nullptr);
    EXPECT_EQ(std::strstr(text.data(), "RGBA_SWIZZLE"), nullptr);
    kil_filter_destroy(f);
    kil_filter_destroy(l);
}

}  // namespace

// Geometry filter (types 70 to 98, shader texts to 105) on the GPU against a
// Python model of the shader sampled bilinearly, on ffmpeg frames: zoom,
// offset and rotation, every lens group and output projection, re-pointing
// and both wrap modes.
#include <gtest/gtest.h>

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "GlFixture.h"
#include "KilTestUtil.h"
#include "ModelUtil.h"
#include "kavro/kil/kil_filter.h"
#include "kavro/kil/kil_opengl.h"
#include "kavro/kil/kil_pipeline.h"
#include "kavro/testing/Support.h"

namespace {

constexpr int kW = 128, kH = 96;
const std::string kSize = "128x96";

using Data = std::array<float, 9>;
const Data kDefaults = {0, 1, 1, 0, 0, 1, 0, 0, 0};

struct Case {
    kil_filter_type code;
    Data data;
    int wrap;  // -1 keeps the filter's default
};

// The wrap mode a case renders with.
int WrapOf(const Case& c) {
    if (c.wrap >= 0)
        return c.wrap;
    return c.code == KIL_FILTER_GEOMETRY_FIRST ? 1 : 0;
}

// Renders inputs through one geometry filter on the GPU, one pipeline per
// code, configured afresh for each case.
class GeometryRenderer {
public:
    ~GeometryRenderer() {
        for (auto& [code, p] : pipelines_)
            kil_pipeline_destroy(p);
    }

    kil_image* render(const Case& c, kil_image* in) {
        kil_pipeline*& p = pipelines_[c.code];
        bool fresh = p == nullptr;
        if (fresh) {
            p = kil_pipeline_create(KIL_RUNMODE_OPENGL, nullptr, nullptr);
            EXPECT_EQ(kil_pipeline_initialize(p, nullptr), 0);
            EXPECT_EQ(kil_pipeline_filter_push_back(p, c.code, nullptr), 0) << kil_errstr();
        }
        kil_pipeline_filter_configure(p, 0, "data", const_cast<float*>(c.data.data()));
        // A fresh filter shows its default; a used one gets it back.
        if (c.wrap >= 0 || !fresh) {
            void* mode = reinterpret_cast<void*>(intptr_t(WrapOf(c)));
            EXPECT_EQ(kil_pipeline_filter_configure(p, 0, "wrapMode", mode), 0);
        }
        kil_image* out = Rgba8(kW, kH, std::string());
        EXPECT_EQ(kil_pipeline_render(p, in, out), 0);
        return out;
    }

private:
    std::map<kil_filter_type, kil_pipeline*> pipelines_;
};

kil_image* RenderGpu(const Case& c, kil_image* in) {
    return GeometryRenderer().render(c, in);
}

// Fixture: an ffmpeg frame and the model run for a list of cases at once.
class KilGeometryGl : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HaveModelPython())
            GTEST_SKIP() << "python3 with numpy is not installed";
        frame_ = LavfiFrame(dir_, "in.rgba", "testsrc2", kSize, "rgba");
        ASSERT_TRUE(kavro::testing::writeFile(dir_.file("in"), frame_));
        in_ = Rgba8(kW, kH, frame_);
    }
    void TearDown() override {
        if (in_)
            kil_image_destroy(in_);
    }

    // Runs the model for every case; want(i) and stable(i) then hold case
    // i's values and stable-pixel flags.
    void Model(const std::vector<Case>& cases) {
        std::string lines;
        for (size_t i = 0; i < cases.size(); ++i) {
            lines += "geometry " + std::to_string(cases[i].code) + " " + std::to_string(kW) + " " + std::to_string(kH) +
                     " " + dir_.file("in") + " " + std::to_string(WrapOf(cases[i]));
            for (float v : cases[i].data)
                lines += " " + std::to_string(v);
            lines += " " + dir_.file("want" + std::to_string(i)) + " " + dir_.file("stable" + std::to_string(i)) + "\n";
        }
        ASSERT_TRUE(kavro::testing::writeFile(dir_.file("batch"), lines));
        kavro::testing::ProcessResult r =
            kavro::testing::run({kModelPython, KIL_FILTER_MODELS, "batch", dir_.file("batch")});
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }

    std::vector<float> want(size_t i) const {
        std::string bytes = kavro::testing::readFile(dir_.file("want" + std::to_string(i)));
        std::vector<float> values(bytes.size() / sizeof(float));
        std::memcpy(values.data(), bytes.data(), values.size() * sizeof(float));
        return values;
    }
    std::string stable(size_t i) const { return kavro::testing::readFile(dir_.file("stable" + std::to_string(i))); }

    // Renders every case and holds it against the model at the stable
    // pixels, of which there must be a fair share.
    void Check(const std::vector<Case>& cases) {
        Model(cases);
        GeometryRenderer renderer;
        for (size_t i = 0; i < cases.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "case " << i << ", code " << cases[i].code);
            kil_image* out = renderer.render(cases[i], in_);
            std::string flags = stable(i);
            EXPECT_LE(MaxModelDiff(out, want(i), flags), 1.0f);
            EXPECT_GT(std::count(flags.begin(), flags.end(), 1), kW * kH / 4);
            kil_image_destroy(out);
        }
    }

    kavro::testing::TempDir dir_;
    std::string frame_;
    kil_image* in_ = nullptr;
};

TEST_F(KilGeometryGl, ZoomOffsetRotation) {
    std::vector<Case> cases = {
        {70, kDefaults, -1},
        {70, {0, 2, 2, 0, 0, 1, 0, 0, 0}, -1},         // the central half enlarged
        {70, {90, 1, 1, 0, 0, 1, 0, 0, 0}, -1},        // a quarter turn, black beyond the input
        {70, {0, 1, 1, 0.1f, -0.2f, 1, 0, 0, 0}, -1},  // an offset into the border
        {70, {-30, 1.5f, -0.8f, -0.05f, 0.1f, 1, 0, 0, 0}, -1},
        {70, {25, 0.7f, 0.7f, 0.3f, 0.2f, 1, 0, 0, 0}, 0},  // repeated instead
    };
    Check(cases);
    // The defaults give the input back.
    kil_image* same = RenderGpu(cases[0], in_);
    EXPECT_TRUE(TightBytes(same) == frame_);
    kil_image_destroy(same);
}

TEST_F(KilGeometryGl, EveryLensCodeAndRepointing) {
    std::vector<Case> cases;
    for (kil_filter_type code = 71; code <= KIL_FILTER_GEOMETRY_LAST; ++code) {
        cases.push_back({code, {10, 1.1f, 1.1f, 0, 0, 1, 0, 0, 0}, -1});
        cases.push_back({code, {0, 0.9f, 1.0f, 0, 0, 1.2f, 0.2f, 0.3f, -0.1f}, (code % 2) ? 1 : -1});
    }
    Check(cases);
}

// Codes 71 onwards do not use the offsets.
TEST_F(KilGeometryGl, LensCodesIgnoreTheOffsets) {
    Case plain = {80, {5, 1, 1, 0, 0, 1, 0, 0, 0}, -1};
    Case shifted = plain;
    shifted.data[3] = 0.25f;
    shifted.data[4] = -0.3f;
    kil_image* a = RenderGpu(plain, in_);
    kil_image* b = RenderGpu(shifted, in_);
    EXPECT_TRUE(TightBytes(a) == TightBytes(b));
    kil_image_destroy(a);
    kil_image_destroy(b);
}

// A geometry filter opens a fused pass: the colour matrix after it runs in
// the same program, as it would in a pass of its own.
TEST_F(KilGeometryGl, FusedPassEqualsSeparatePasses) {
    const float matrix[9] = {0.8f, 0.15f, 0.05f, 0.1f, 0.85f, 0.05f, 0.05f, 0.1f, 0.85f};
    const Data data = {20, 1.3f, 1.3f, 0, 0, 1, 0.1f, 0.2f, 0};
    auto render = [&](bool geometry, bool colour, kil_image* in) {
        kil_pipeline* p = kil_pipeline_create(KIL_RUNMODE_OPENGL, nullptr, nullptr);
        EXPECT_EQ(kil_pipeline_initialize(p, nullptr), 0);
        int32_t index = -1;
        if (geometry) {
            kil_pipeline_filter_push_back(p, 92, &index);
            kil_pipeline_filter_configure(p, index, "data", const_cast<float*>(data.data()));
        }
        if (colour) {
            kil_pipeline_filter_push_back(p, KIL_FILTER_CCMATRIX, &index);
            kil_pipeline_filter_configure(p, index, "matrix", const_cast<float*>(matrix));
        }
        kil_image* out = Rgba8(kW, kH, std::string());
        EXPECT_EQ(kil_pipeline_render(p, in, out), 0);
        kil_pipeline_destroy(p);
        return out;
    };
    kil_image* fused = render(true, true, in_);
    kil_image* first = render(true, false, in_);
    kil_image* second = render(false, true, first);
    std::vector<float> separate(size_t(kW) * kH * 4);
    std::string bytes = TightBytes(second);
    for (size_t i = 0; i < separate.size(); ++i)
        separate[i] = uint8_t(bytes[i]);
    EXPECT_LE(MaxModelDiff(fused, separate), 1.0f);
    EXPECT_FALSE(TightBytes(fused) == TightBytes(first)) << "the colour matrix ran";
    for (kil_image* i : {fused, first, second})
        kil_image_destroy(i);
}

// The hemispherical group has a shader text but no filter: its text runs as
// a custom shader, repeating the input.
TEST_F(KilGeometryGl, HemisphericalShaderTexts) {
    std::vector<Case> cases;
    for (kil_filter_type code = KIL_FILTER_GEOMETRY_LAST + 1; code <= KIL_FILTER_GEOMETRY_LAST_SHADER; ++code)
        cases.push_back({code, {15, 1.2f, 1.2f, 0, 0, 1.1f, 0.1f, -0.2f, 0.3f}, 0});
    Model(cases);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].code);
        kil_filter_tag* none = kil_filter_create(cases[i].code);
        EXPECT_EQ(none->data, nullptr) << "no filter family";
        kil_filter_destroy(none);
        std::vector<char> function(KIL_GLSL_BUFFER_SIZE);
        ASSERT_EQ(kil_filter_geometry_glsl_function(cases[i].code, function.data()), 0);
        std::string text = std::string(function.data()) + "void main()\n{\n    FragColor = geometry(TexCoord";
        for (float v : cases[i].data)
            text += ", " + std::to_string(v);
        text += ");\n}\n";
        kil_pipeline* p = kil_pipeline_create(KIL_RUNMODE_OPENGL, nullptr, nullptr);
        ASSERT_EQ(kil_pipeline_initialize(p, nullptr), 0);
        int32_t program = 0;
        ASSERT_EQ(kil_pipeline_shader_push_back(p, text.c_str(), &program, nullptr), 0) << kil_errstr();
        // The filter would set its repeat switch; here the test does.
        ASSERT_EQ(kil_pipeline_context_set(p), 0);
        glUseProgram(GLuint(program));
        glUniform1i(glGetUniformLocation(GLuint(program), "geometry_repeat"), 1);
        glUseProgram(0);
        kil_pipeline_context_clear(p);
        kil_image* out = Rgba8(kW, kH, std::string());
        ASSERT_EQ(kil_pipeline_render(p, in_, out), 0);
        EXPECT_LE(MaxModelDiff(out, want(i), stable(i)), 1.0f);
        kil_pipeline_destroy(p);
        kil_image_destroy(out);
    }
    std::vector<char> function(KIL_GLSL_BUFFER_SIZE);
    EXPECT_EQ(kil_filter_geometry_glsl_function(KIL_FILTER_GEOMETRY_LAST_SHADER + 1, function.data()), 1);
}

// Rectangle textures refuse GL_REPEAT, which is why the shader repeats the
// coordinates itself.
TEST_F(KilGl, RectangleTexturesCannotRepeat) {
    kil_image_intrinsics d = Describe(4, 4, 4, KIL_DATATYPE_8BIT);
    kil_image* texture = kil_opengl_image_create(&d);
    ASSERT_NE(texture, nullptr);
    while (glGetError() != GL_NO_ERROR) {
    }
    glBindTexture(GL_TEXTURE_RECTANGLE, texture->texture);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_WRAP_S, GL_REPEAT);
    EXPECT_EQ(glGetError(), GLenum(GL_INVALID_ENUM));
    glBindTexture(GL_TEXTURE_RECTANGLE, 0);
    kil_opengl_image_destroy(texture);
}

TEST(KilGeometry, CpuRunModeLeavesTheOutput) {
    kil_image_intrinsics d = Describe(6, 8, 4, KIL_DATATYPE_8BIT);
    kil_image* in = kil_image_create(&d);
    std::memset(in->data, 10, in->buffersize);
    kil_image* out = kil_image_create(&d);
    std::memset(out->data, 0xAB, out->buffersize);
    kil_pipeline* p = kil_pipeline_create(KIL_RUNMODE_CPU, nullptr, nullptr);
    ASSERT_EQ(kil_pipeline_initialize(p, nullptr), 0);
    ASSERT_EQ(kil_pipeline_filter_push_back(p, 85, nullptr), 0);
    ASSERT_EQ(kil_pipeline_render(p, in, out), 0);
    for (uint32_t i = 0; i < out->buffersize; ++i)
        ASSERT_EQ(out->data[i], 0xAB) << i;
    kil_pipeline_destroy(p);
    kil_image_destroy(in);
    kil_image_destroy(out);
}

TEST(KilGeometry, DefaultsKeysAndTexts) {
    for (kil_filter_type code : {70u, 71u, 98u}) {
        SCOPED_TRACE(code);
        kil_filter_tag* f = kil_filter_create(code);
        ASSERT_NE(f->data, nullptr);
        EXPECT_EQ(f->glsl_class, 2u);
        EXPECT_EQ(f->in_place, 0);
        // "wrapMode" carries the mode itself: 0 passes the generic configure.
        EXPECT_EQ(kil_filter_configure(f, "wrapMode", nullptr), 0);
        EXPECT_EQ(kil_filter_configure(f, "wrapMode", reinterpret_cast<void*>(intptr_t(1))), 0);
        EXPECT_EQ(kil_filter_configure(f, "enable", nullptr), 1) << "other keys still need a value";
        std::vector<char> text(KIL_GLSL_BUFFER_SIZE);
        f->declare_glsl_uniforms(f, 3, text.data());
        EXPECT_STREQ(text.data(), "uniform float geometry_3[9];\n");
        f->invoke_glsl_function(f, 3, text.data());
        EXPECT_STREQ(text.data(),
                     "pixel = geometry(TexCoord, geometry_3[0], geometry_3[1], geometry_3[2], geometry_3[3]*kWidth, "
                     "geometry_3[4]*kHeight, geometry_3[5], geometry_3[6], geometry_3[7], geometry_3[8]);\n");
        f->declare_glsl_function(f, text.data());
        EXPECT_EQ(std::strstr(text.data(), "roll_spherical_axis") != nullptr, code != 70);
        kil_filter_destroy(f);
    }
    EXPECT_EQ(kil_filter_geometry_run_ex(nullptr, 0, 1, 0, 1), 1);
    EXPECT_STREQ(kil_errstr(), "NULL object in kil_filter_geometry_run()");
}

}  // namespace

// Tone maps, 3D LUTs, FIR, brightness, ramps, crop and the interleave
// conversions through the pipeline on the GPU (Mesa llvmpipe through EGL):
// against the same pipeline on the CPU where the forms agree, against the
// Python model of the shader where the forms differ (brightness, ramps),
// and against the shader's own rule for the crop.
#include <gtest/gtest.h>

// Must come before the GL headers: glext.h declares the prototypes of the newer functions only
// when this is defined.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "GlFixture.h"
#include "KilModelUtil.h"
#include "KilRampModel.h"
#include "KilTestUtil.h"
#include "kavro/kil/kil_colormap.h"
#include "kavro/kil/kil_filter.h"
#include "kavro/kil/kil_opengl.h"
#include "kavro/kil/kil_pipeline.h"
#include "kavro/kil/kil_tonemap.h"
#include "kavro/testing/Support.h"

namespace {

using kavro::testing::TempDir;

constexpr int kW = 64, kH = 48;
// The same size as kW and kH in text form; the three must be changed together.
const std::string kSize = "64x48";
// The type code for tables of float entries; TwistMap writes such a table through a float pointer.
constexpr uint32_t kFloat = 0x2000000;

// Describe takes the height before the width. The caller owns the image and destroys it.
kil_image* Frame(const TempDir& dir) {
    kil_image_intrinsics d = Describe(kH, kW, 4, 1);
    return ImageOf(d, TestFrame(dir, "in.rgba", kSize, "rgba"));
}

// The filter on the CPU and on the GPU, within the tolerance of each other.
void ExpectGpuMatchesCpu(kil_filter_type type, const Configure& configure, kil_image* in, double tolerance = 1) {
    // The configure function runs once for each mode, so whatever it resets is reset before both
    // renders.
    kil_image* cpu = RenderOne(KIL_RUNMODE_CPU, type, configure, in);
    kil_image* gpu = RenderOne(KIL_RUNMODE_OPENGL, type, configure, in);
    EXPECT_LE(MaxImageDiff(cpu, gpu), tolerance) << "type " << type;
    // Without this check a filter that did nothing in both modes would pass, as two untouched
    // copies agree.
    EXPECT_GT(MaxImageDiff(in, gpu), 8) << "type " << type << " changes the image";
    kil_image_destroy(cpu);
    kil_image_destroy(gpu);
}

// Captures the pointer and not the value, so what it points to must live until the render is done.
Configure Set(const char* key, void* value) {
    return [key, value](kil_pipeline* p, int32_t index) { kil_pipeline_filter_configure(p, index, key, value); };
}

// Every pipeline here makes its own context, and a table's texture belongs
// to the context that made it: a table starts without one in each.
template <typename Table>
Table* Fresh(Table* table) {
    // Only forgets the texture's name and deletes nothing in GL.
    table->texture = 0;
    return table;
}

Configure SetTable(const char* key, kil_tonemap* table) {
    // Fresh is called inside the lambda, so the name is cleared at every configuration. Clearing
    // it once while building the lambda would carry a name from the first context into the next.
    return [key, table](kil_pipeline* p, int32_t index) { kil_pipeline_filter_configure(p, index, key, Fresh(table)); };
}

Configure SetMap(const char* key, kil_colormap* map) {
    return [key, map](kil_pipeline* p, int32_t index) { kil_pipeline_filter_configure(p, index, key, Fresh(map)); };
}

TEST(KilFiltersGl, TonemapsMatchTheCpu) {
    TempDir dir;
    kil_image* in = Frame(dir);
    // Keeps every curve until the end, since they are used by several renders and freed together.
    std::vector<kil_tonemap*> curves;
    for (uint32_t kind : {1u, 2u, 32u, kFloat}) {
        SCOPED_TRACE(kind);
        // The table length depends on the entry type, so it is asked for anew for each kind.
        int32_t n = kil_tonemap_table_length(kind);
        kil_tonemap* gamma = kil_tonemap_create(n, KIL_TONEMAP_LIN2GAMMA, kind, 2.2);
        kil_tonemap* lin = kil_tonemap_create(n, KIL_TONEMAP_GAMMA2LIN, kind, 2.2);
        kil_tonemap* log = kil_tonemap_create(n, KIL_TONEMAP_LIN2LOG, kind, 10);
        curves.insert(curves.end(), {gamma, lin, log});
        ExpectGpuMatchesCpu(KIL_FILTER_TONEMAP, SetTable("tonemap", gamma), in);
        // Three different curves, one per channel, so a swap of two channels would show.
        ExpectGpuMatchesCpu(
            KIL_FILTER_TONEMAP_RGB,
            [&](kil_pipeline* p, int32_t i) {
                kil_pipeline_filter_configure(p, i, "r_tonemap", Fresh(gamma));
                kil_pipeline_filter_configure(p, i, "g_tonemap", Fresh(lin));
                kil_pipeline_filter_configure(p, i, "b_tonemap", Fresh(log));
            },
            in);
    }
    for (kil_tonemap* t : curves)
        kil_tonemap_destroy(t);
    kil_image_destroy(in);
}

// A map of float entries twisting the colours.
kil_colormap* TwistMap(int n, int variant) {
    kil_colormap* map = kil_colormap_create(n, n, n, kFloat);
    float* t = static_cast<float*>(map->table);
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r) {
                // Divides by n - 1 so that the last entry lands exactly on 1; n must therefore be
                // at least 2.
                float x = float(r) / float(n - 1), y = float(g) / float(n - 1), z = float(b) / float(n - 1);
                // Red varies fastest, then green, then blue, with three floats per entry. For n =
                // 17 and r=1, g=2, b=3 the offset is 3 * (1 + 17 * (2 + 17 * 3)) = 2706.
                float* e = t + 3 * (r + n * (g + n * b));
                // Each variant treats the three axes differently, so a lookup with swapped axes
                // gives other colours. All results stay within 0 to 1.
                e[0] = variant ? z : 0.7f * x + 0.3f * y * y;
                e[1] = variant ? x * y : std::sqrt(0.5f * y + 0.5f * z);
                e[2] = variant ? 1.0f - y : 0.1f + 0.9f * z * x;
            }
    return map;
}

TEST(KilFiltersGl, Lut3dMatchesTheCpu) {
    TempDir dir;
    kil_image* in = Frame(dir);
    kil_colormap* map = TwistMap(17, 0);
    kil_colormap* other = TwistMap(5, 1);
    kil_colormap* bytes = kil_colormap_create(9, 9, 9, 1);
    for (int i = 0; i < bytes->tablesize; ++i)
        static_cast<uint8_t*>(bytes->table)[i] = uint8_t((i * 53) % 256);
    ExpectGpuMatchesCpu(KIL_FILTER_LUT3D, SetMap("map", map), in);
    ExpectGpuMatchesCpu(KIL_FILTER_LUT3D, SetMap("map", bytes), in);

    // A second run does not upload the map again: a changed table shows
    // only in a new context.
    kil_image_intrinsics d = Describe(kH, kW, 4, 1);
    kil_image* once = kil_image_create(&d);
    kil_image* twice = kil_image_create(&d);
    // Built by hand because both renders must share one pipeline, and so one context.
    kil_pipeline* p = kil_pipeline_create(KIL_RUNMODE_OPENGL, nullptr, nullptr);
    ASSERT_EQ(kil_pipeline_initialize(p, nullptr), 0);
    int32_t index = -1;
    ASSERT_EQ(kil_pipeline_filter_push_back(p, KIL_FILTER_LUT3D, &index), 0);
    // The texture is cleared here only, not between the two renders, so the second one finds the
    // name left by the first.
    kil_pipeline_filter_configure(p, index, "map", Fresh(bytes));
    ASSERT_EQ(kil_pipeline_render(p, in, once), 0);
    int32_t texture = bytes->texture;
    EXPECT_GT(texture, 0);
    std::vector<uint8_t> saved(static_cast<uint8_t*>(bytes->table),
                               static_cast<uint8_t*>(bytes->table) + bytes->tablesize);
    // Zeroes the table in main memory only. If the second render uploaded it again, its picture
    // would differ from the first.
    std::memset(bytes->table, 0, size_t(bytes->tablesize));
    ASSERT_EQ(kil_pipeline_render(p, in, twice), 0);
    EXPECT_EQ(bytes->texture, texture);
    EXPECT_EQ(std::memcmp(once->data, twice->data, once->buffersize), 0);
    kil_pipeline_destroy(p);
    std::memcpy(bytes->table, saved.data(), saved.size());
    kil_image_destroy(once);
    kil_image_destroy(twice);

    // The duo mixes the two maps' results by the dissolve factor; the CPU
    // form is the first map alone.
    kil_image* first = RenderOne(KIL_RUNMODE_CPU, KIL_FILTER_LUT3D, SetMap("map", map), in);
    kil_image* second = RenderOne(KIL_RUNMODE_CPU, KIL_FILTER_LUT3D, SetMap("map", other), in);
    for (float dissolve : {0.0f, 0.5f, 1.0f}) {
        SCOPED_TRACE(dissolve);
        kil_image* duo = RenderOne(
            KIL_RUNMODE_OPENGL, KIL_FILTER_LUT3D_DUO,
            [&](kil_pipeline* p, int32_t i) {
                kil_pipeline_filter_configure(p, i, "map", Fresh(map));
                kil_pipeline_filter_configure(p, i, "map_dst", Fresh(other));
                kil_pipeline_filter_configure(p, i, "dissolve", &dissolve);
            },
            in);
        double worst = 0;
        for (size_t i = 0; i < size_t(kW) * kH * 4; ++i) {
            // A straight mix: values 100 and 200 at 0.5 give 150. At 0 the first map remains, at 1
            // the second.
            float want = first->data[i] + (float(second->data[i]) - float(first->data[i])) * dissolve;
            worst = std::max(worst, double(std::fabs(want - duo->data[i])));
        }
        // The expected value keeps its fraction while the image holds whole bytes, so up to half a
        // step of the difference is rounding alone.
        EXPECT_LE(worst, 1.5);
        kil_image_destroy(duo);
    }
    kil_image_destroy(first);
    kil_image_destroy(second);
    for (kil_colormap* m : {map, other, bytes})
        kil_colormap_destroy(m);
    kil_image_destroy(in);
}

TEST(KilFiltersGl, FirMatchesTheCpuOnEveryCode) {
    TempDir dir;
    kil_image* in = Frame(dir);
    // The nine weights sum to 1, so flat areas keep their brightness. They are not symmetric, so a
    // kernel applied in reverse order would show.
    const float kernel[9] = {0.05f, -0.1f, 0.2f, 0.15f, 0.3f, 0.15f, 0.2f, 0.05f, 0.0f};
    // Runs over eight consecutive codes with the same nine weights.
    for (kil_filter_type type = KIL_FILTER_FIR_FIRST; type < KIL_FILTER_FIR_FIRST + 8; ++type)
        ExpectGpuMatchesCpu(type, Set("kernel", const_cast<float*>(kernel)), in);
    kil_image_destroy(in);
}

class KilFirGl : public KilGl {};

// Both directions of one length in one program.
TEST_F(KilFirGl, BothDirectionsCompileInOneProgram) {
    kil_filter_tag* v = kil_filter_create(KIL_FILTER_FIR_FIRST + 1);
    kil_filter_tag* h = kil_filter_create(KIL_FILTER_FIR_FIRST + 5);
    char text[KIL_GLSL_BUFFER_SIZE];
    // Stands in for the header of a whole program: the sampler, the coordinate and the size
    // uniforms have to be declared before the filters' text that may use them.
    std::string source =
        "#version 150\nuniform sampler2DRect image;\nin vec2 TexCoord;\nout vec4 FragColor;\n"
        "uniform float kWidth;\nuniform float kHeight;\n";
    for (kil_filter_tag* f : {v, h}) {
        // Each filter gets its own index, and must get the same one again when it is invoked. The
        // index is what can keep the two filters' names apart in one source.
        int32_t index = f == v ? 0 : 1;
        // The buffer is reused for every piece, so each piece is appended before the next call
        // overwrites it.
        f->declare_glsl_uniforms(f, index, text);
        source += text;
        f->declare_glsl_function(f, text);
        source += text;
    }
    source += "void main()\n{\n    vec4 pixel = texture(image, TexCoord);\n";
    for (kil_filter_tag* f : {v, h}) {
        f->invoke_glsl_function(f, f == v ? 0 : 1, text);
        source += "    ";
        source += text;
    }
    source += "    FragColor = pixel;\n}\n";
    size_t at;
    // In #version 150 a sampler2DRect is read with texture(), so the older name is replaced. The
    // 14 is the length of "texture2DRect(", and the loop ends because the new text does not
    // contain the old.
    while ((at = source.find("texture2DRect(")) != std::string::npos)
        source.replace(at, 14, "texture(");
    kil_opengl_shader* shader = kil_opengl_shader_create(KIL_SHADER_FRAGMENT);
    // Compiling is enough here: a name defined twice is already an error in the one source, and
    // nothing is linked or drawn.
    EXPECT_EQ(kil_opengl_shader_string(shader, source.c_str()), 0) << source;
    kil_opengl_shader_destroy(shader);
    kil_filter_destroy(v);
    kil_filter_destroy(h);
}

// Brightness and ramps on the GPU against the model of their shaders.
TEST(KilFiltersGl, BrightnessAndRampsMatchTheShaderModel) {
    if (!kavro::testing::haveProgram("python3"))
        GTEST_SKIP() << "python3 is not installed";
    TempDir dir;
    kil_image* in = Frame(dir);
    std::string in_path = dir.file("in.raw");
    // The model reads the same pixels the GPU gets, as packed bytes from this file.
    kavro::testing::writeFile(in_path, Packed(in));
    std::vector<ModelResult> results;
    ModelJobs jobs;
    for (float s : {0.0f, 0.6f, 1.0f, 2.0f, 3.5f}) {
        // The number of results so far names the file: brightness takes want0 to want4 and the
        // ramps go on from want5, so no two jobs share a file.
        std::string want = dir.file("want" + std::to_string(results.size()));
        // The GPU picture is rendered at once, while the model's job is only queued. That is why
        // the address of the loop variable can be passed here.
        results.push_back({"brightness " + FloatText(s),
                           RenderOne(KIL_RUNMODE_OPENGL, KIL_FILTER_BRIGHTNESS, Set("brightness", &s), in), want, 1});
        jobs.add({"brightness", "gpu", "1", FloatText(s), in_path, want});
    }
    for (const RampCase& c : RampCases()) {
        std::string want = dir.file("want" + std::to_string(results.size()));
        Configure configure = [&](kil_pipeline* p, int32_t i) {
            ConfigureRamp(c, [&](const char* key, float* value) { kil_pipeline_filter_configure(p, i, key, value); });
        };
        results.push_back({c.name, RenderOne(KIL_RUNMODE_OPENGL, c.type, configure, in), want, 1});
        jobs.add(RampJob(c, "gpu", 1, kW, kH, want));
    }
    // Fatal, because the comparison below needs the files that these jobs write.
    ASSERT_TRUE(jobs.run(kRampModel, dir));
    CheckModelResults(results);
    kil_image_destroy(in);
}

// The crop shader: opaque black where the pixel centre lies outside the
// rectangle, the input inside.
TEST(KilFiltersGl, CropBlacksOutOpaque) {
    TempDir dir;
    kil_image* in = Frame(dir);
    // Left, right, top and bottom as fractions of the width and height.
    const float rect[4] = {0.25f, 0.75f, 0.1f, 0.6f};
    kil_image* gpu = RenderOne(KIL_RUNMODE_OPENGL, KIL_FILTER_CROP, Set("crop", const_cast<float*>(rect)), in);
    std::string want = Packed(in);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            // The rule looks at pixel centres. The left edge is 0.25 * 64 = 16, so column 15
            // (15.5) is black and column 16 (16.5) stays. The top is 0.1 * 48 = 4.8, so row 4 is
            // black and row 5 stays. Columns 16 to 47 and rows 5 to 28 remain.
            float cx = x + 0.5f, cy = y + 0.5f;
            if (cx < rect[0] * kW || cx > rect[1] * kW || cy < rect[2] * kH || cy > rect[3] * kH) {
                const char black[4] = {0, 0, 0, char(255)};
                std::memcpy(&want[size_t(y * kW + x) * 4], black, 4);
            }
        }
    // No tolerance: pixels inside must pass through unchanged and those outside must be exact
    // black.
    EXPECT_EQ(MaxElementDiff(gpu, want), 0);
    kil_image_destroy(gpu);
    kil_image_destroy(in);
}

// The interleave conversions as a pipeline's input and output, GPU
// against CPU.
TEST(KilFiltersGl, InterleaveConversionsMatchTheCpu) {
    TempDir dir;
    kil_image* rgba = Frame(dir);
    auto format = [](uint32_t model, uint8_t channels, uint32_t order) {
        kil_image_intrinsics f = Describe(kH, kW, channels, 1);
        f.colormodel = model;
        f.order = order;
        return f;
    };
    const uint32_t yuva = 0x79757661, argb = KIL_ORDER_ARGB;
    struct Case {
        const char* name;
        kil_image_intrinsics in, out;
    };
    const Case cases[] = {
        {"rgba to yuv 4:4:4", Describe(kH, kW, 4, 1), format(KIL_COLORMODEL_YUV, 3, yuva)},
        {"rgba to argb", Describe(kH, kW, 4, 1), format(KIL_COLORMODEL_RGB, 4, argb)},
        {"yuv 4:4:4 to rgba", format(KIL_COLORMODEL_YUV, 3, yuva), Describe(kH, kW, 4, 1)},
        {"argb to rgba", format(KIL_COLORMODEL_RGB, 4, argb), Describe(kH, kW, 4, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kil_image* in = kil_image_create(&c.in);
        // YUV input is squeezed into 16 to 235: 0 gives 16, 128 gives 125 and 255 gives 235. The
        // source bytes are taken in sequence, not converted as colours, which is enough as both
        // modes get the same input. The index stays within rgba, since no input has more than its
        // 4 channels.
        for (uint32_t i = 0; i < in->buffersize; ++i)
            in->data[i] =
                c.in.colormodel == KIL_COLORMODEL_YUV ? uint8_t(16 + rgba->data[i] * 219 / 255) : rgba->data[i];
        std::vector<kil_image*> out;
        for (kil_filter_runmode mode : {KIL_RUNMODE_CPU, KIL_RUNMODE_OPENGL}) {
            kil_image* image = kil_image_create(&c.out);
            // Cleared, so bytes that a render leaves unwritten are zero and the last check can
            // tell them from output.
            std::memset(image->data, 0, image->buffersize);
            // No filter is added: the differing input and output descriptions alone call for the
            // conversion.
            kil_pipeline* p = kil_pipeline_create(mode, &c.in, &c.out);
            ASSERT_EQ(kil_pipeline_initialize(p, nullptr), 0);
            ASSERT_EQ(kil_pipeline_filter_compile(p), 0);
            EXPECT_EQ(kil_pipeline_render(p, in, image), 0) << kil_errstr();
            kil_pipeline_destroy(p);
            out.push_back(image);
        }
        EXPECT_LE(MaxImageDiff(out[0], out[1]), 1);
        // Two blank images would also agree with each other, so the CPU result is compared with
        // zeros as well.
        EXPECT_GT(MaxElementDiff(out[0], std::string(Packed(out[0]).size(), 0)), 8) << "something was written";
        for (kil_image* image : out)
            kil_image_destroy(image);
        kil_image_destroy(in);
    }
    kil_image_destroy(rgba);
}

}  // namespace

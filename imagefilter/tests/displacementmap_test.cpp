// Displacement maps and the displacement-map filters (types 25 and 26): the
// map's life, the CPU form against ffmpeg's remap and hflip with integer
// offsets, shifts at every element size, refusals, and the GPU form against
// the CPU form on a lens map made by the geometry mesh.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "GlFixture.h"
#include "KilTestUtil.h"
#include "ModelUtil.h"
#include "kavro/kil/geomesh.h"
#include "kavro/kil/kil_displacementmap.h"
#include "kavro/kil/kil_filter.h"
#include "kavro/kil/kil_pipeline.h"
#include "kavro/testing/Support.h"

namespace {

// A map of the size whose pixels come from fill(x, y, &u, &v).
template <typename Fill>
kil_displacementmap* MakeMap(int32_t w, int32_t h, Fill fill, int32_t upload = 0) {
    // Each pixel takes 8 bytes, a float u followed by a float v, with no padding between rows. The
    // buffer comes from malloc because a successful create takes it over.
    float* pixels = static_cast<float*>(std::malloc(size_t(w) * size_t(h) * 8));
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            fill(x, y, &pixels[(size_t(y) * size_t(w) + size_t(x)) * 2],
                 &pixels[(size_t(y) * size_t(w) + size_t(x)) * 2 + 1]);
    kil_displacementmap* map = kil_displacementmap_create(w, h, w * 8, pixels, upload);
    // A refused create leaves the pixels with the caller, so they are freed here. After success,
    // destroying the map frees them.
    if (!map)
        std::free(pixels);
    return map;
}

// The message of the last run's outcome.
std::string& LastError() {
    // Kept in a function-local static so that a test can still read the message after RunCpu has
    // destroyed its filter.
    static std::string text;
    return text;
}

// The filter of the type in the CPU run mode, configured with the map.
int RunCpu(kil_filter_type type, kil_image* in, kil_image* out, kil_displacementmap* map) {
    kil_filter_tag* f = CpuFilter(type, in, out);
    // The result is not checked on purpose of the caller: a null map must show up as a refusal
    // from the run below.
    kil_filter_configure(f, "dmap", map);
    // run_ex gets the full row and column ranges of the input, not of the output, and its return
    // code is passed on to the test.
    int rc = f->run_ex(f, 0, in->height, 0, in->width);
    // Copied before the filter is destroyed, so that later library calls cannot replace the text
    // first. It is meaningful after a refusal.
    LastError() = kil_errstr();
    kil_filter_destroy(f);
    return rc;
}

TEST(KilDisplacementMap, MapLife) {
    // Destroying a null map is reported as 1, not ignored silently.
    EXPECT_EQ(kil_displacementmap_destroy(nullptr), 1);
    kil_displacementmap* map = MakeMap(1920, 1080, [](int32_t, int32_t, float* u, float* v) { *u = *v = 0; });
    ASSERT_NE(map, nullptr);
    const kil_image* image = map->image;
    EXPECT_EQ(image->type, uint32_t(KIL_TYPE_IMAGE_2D));
    EXPECT_EQ(image->channels, 2);
    EXPECT_EQ(image->datatype, uint32_t(KIL_DATATYPE_FLOAT));
    // 1920 pixels of two 4-byte floats make 15360 bytes, so the rows are tightly packed.
    EXPECT_EQ(image->rowstride, 15360);
    EXPECT_EQ(image->buffersize, 1920u * 1080u * 8u);
    // The image is marked as owning its buffer, which is why the test does not free the pixels
    // itself. No texture exists because the map was made with upload 0.
    EXPECT_EQ(image->owner, 1u);
    EXPECT_EQ(image->texture, 0u);
    // The leak checker of the sanitizer build sees the pixels go.
    EXPECT_EQ(kil_displacementmap_destroy(map), 0);

    // These pixels live on the stack, so a refused create must neither keep nor free them. Two
    // pixels need 16 bytes a row, which makes a stride of 15 too short.
    float pixels[8] = {};
    EXPECT_EQ(kil_displacementmap_create(2, 2, 15, pixels, 0), nullptr) << "rows overlap";
    EXPECT_EQ(kil_displacementmap_create(0, 2, 16, pixels, 0), nullptr);
    EXPECT_EQ(kil_displacementmap_create(2, 2, 16, nullptr, 0), nullptr);
}

class KilDisplacementFrames : public ::testing::Test {
protected:
    static constexpr int32_t kW = 1024, kH = 512;  // powers of two: offsets are exact
    void SetUp() override {
        in_ = LavfiFrame(dir_, "in.rgba", "testsrc2", "1024x512", "rgba");
        ASSERT_EQ(in_.size(), size_t(kW) * kH * 4);
        // Remap() reads this file back by name as the picture to be remapped.
        ASSERT_TRUE(kavro::testing::writeFile(dir_.file("in.rgba"), in_));
    }
    // ffmpeg's remap of the input with the integer source positions.
    std::string Remap(const std::vector<uint16_t>& xs, const std::vector<uint16_t>& ys) {
        // The positions are written as raw 16-bit values in the machine's byte order and read by
        // ffmpeg as gray16le, so the two agree on a little-endian machine.
        std::string xb(reinterpret_cast<const char*>(xs.data()), xs.size() * 2);
        std::string yb(reinterpret_cast<const char*>(ys.data()), ys.size() * 2);
        EXPECT_TRUE(kavro::testing::writeFile(dir_.file("x.raw"), xb));
        EXPECT_TRUE(kavro::testing::writeFile(dir_.file("y.raw"), yb));
        std::vector<std::string> args;
        // The order of the files is the order of the inputs in [0][1][2]remap: picture, x
        // positions, y positions. The format and size options must come before their -i, since raw
        // files carry neither.
        for (const char* name : {"in.rgba", "x.raw", "y.raw"}) {
            std::string fmt = std::string(name) == "in.rgba" ? "rgba" : "gray16le";
            for (const std::string& a :
                 {std::string("-f"), std::string("rawvideo"), std::string("-pix_fmt"), fmt, std::string("-s"),
                  std::string("1024x512"), std::string("-i"), dir_.file(name)})
                args.push_back(a);
        }
        for (const std::string& a : {std::string("-lavfi"), std::string("[0][1][2]remap"), std::string("-frames:v"),
                                     std::string("1"), std::string("-pix_fmt"), std::string("rgba"), std::string("-f"),
                                     std::string("rawvideo"), dir_.file("remap.rgba")})
            args.push_back(a);
        EXPECT_TRUE(kavro::testing::ffmpeg(args));
        return kavro::testing::readFile(dir_.file("remap.rgba"));
    }
    kavro::testing::TempDir dir_;
    std::string in_;
};

TEST_F(KilDisplacementFrames, IntegerOffsetsEqualRemapAndHflip) {
    // Source positions that scramble the picture but stay inside it.
    std::vector<uint16_t> xs(size_t(kW) * kH), ys(xs.size());
    // For x = 1, y = 2 the source is column (7 + 6) % 1024 = 13 and row (10 + 1) % 512 = 11. The
    // modulo keeps the positions inside the picture.
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x) {
            xs[size_t(y) * kW + size_t(x)] = uint16_t((x * 7 + y * 3) % kW);
            ys[size_t(y) * kW + size_t(x)] = uint16_t((y * 5 + x) % kH);
        }
    // The map stores destination minus source as a fraction of the frame size. For the pixel above
    // u is (1 - 13) / 1024, and the filter finds the source as x - u * 1024 = 13.
    kil_displacementmap* scrambled = MakeMap(kW, kH, [&](int32_t x, int32_t y, float* u, float* v) {
        *u = float(x - xs[size_t(y) * kW + size_t(x)]) / float(kW);
        *v = float(y - ys[size_t(y) * kW + size_t(x)]) / float(kH);
    });
    // The source of column x is 1023 - x, so u is (x - (1023 - x)) / 1024. Column 0 gets -1023 /
    // 1024 and reads column 1023.
    kil_displacementmap* mirror = MakeMap(kW, kH, [](int32_t x, int32_t, float* u, float* v) {
        *u = float(2 * x - (kW - 1)) / float(kW);
        *v = 0;
    });
    kil_image* in = Rgba8(kW, kH, in_);
    // Both filters must give the same bytes here. At whole-pixel positions the Lanczos kernel,
    // like the bilinear one, weighs the pixel itself with 1 and its neighbours with 0.
    for (kil_filter_type type : {KIL_FILTER_DISPLACEMENTMAP, KIL_FILTER_DISPLACEMENTMAP_LANCZOS}) {
        SCOPED_TRACE(type);
        kil_image* out = Rgba8(kW, kH, std::string());
        ASSERT_EQ(RunCpu(type, in, out, scrambled), 0) << kil_errstr();
        // Comparing inside EXPECT_TRUE keeps a failure short; EXPECT_EQ would print two strings of
        // 2 MiB.
        EXPECT_TRUE(TightBytes(out) == Remap(xs, ys)) << "remap's bytes";
        ASSERT_EQ(RunCpu(type, in, out, mirror), 0);
        EXPECT_TRUE(TightBytes(out) == LavfiFrame(dir_, "hflip.rgba", "testsrc2", "1024x512", "rgba", "hflip"))
            << "hflip's bytes";
        kil_image_destroy(out);
    }
    kil_image_destroy(in);
    kil_displacementmap_destroy(scrambled);
    kil_displacementmap_destroy(mirror);
}

TEST(KilDisplacementPixels, ZeroMapAndOnePixelShiftAtEveryElementSize) {
    constexpr int32_t kW = 1024, kH = 4;
    kil_displacementmap* zero = MakeMap(kW, kH, [](int32_t, int32_t, float* u, float* v) { *u = *v = 0; });
    // With u = 1 / 1024 output column x reads source column x - 1, so the picture moves right by
    // one. Column 0 then reads column -1, which lies outside.
    kil_displacementmap* shift = MakeMap(kW, kH, [](int32_t, int32_t, float* u, float* v) {
        *u = 1.0f / 1024.0f;
        *v = 0;
    });
    for (uint32_t datatype : {KIL_DATATYPE_8BIT, KIL_DATATYPE_16BIT, KIL_DATATYPE_FLOAT}) {
        SCOPED_TRACE(datatype);
        kil_image_intrinsics d = Describe(kH, kW, 4, datatype);
        kil_image* in = kil_image_create(&d);
        kil_image* out = kil_image_create(&d);
        // The values run from 1 to 251: they fit in 8 bits and are never 0, so the zeros from
        // outside the image stand out. The same channel of neighbouring pixels differs by 148
        // modulo 251, so a missing shift cannot go unnoticed.
        for (size_t i = 0; i < size_t(kW) * kH * 4; ++i)
            SetElement(in, i, float((i * 37) % 251 + 1));
        ASSERT_EQ(RunCpu(KIL_FILTER_DISPLACEMENTMAP, in, out, zero), 0);
        EXPECT_EQ(0, std::memcmp(in->data, out->data, in->buffersize)) << "a zero map reproduces the input";
        ASSERT_EQ(RunCpu(KIL_FILTER_DISPLACEMENTMAP, in, out, shift), 0);
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x)
                for (int k = 0; k < 4; ++k) {
                    // Going back four elements gives the same channel of the pixel to the left.
                    // Column 0 expects 0 in all four channels, alpha included.
                    size_t at = size_t(y) * kW * 4 + size_t(x) * 4 + size_t(k);
                    // Rows are rowstride apart; element index within the image.
                    float want = x == 0 ? 0.0f : ElementValue(in, at - 4);
                    ASSERT_EQ(ElementValue(out, at), want) << x << "," << y;
                }
        kil_image_destroy(in);
        kil_image_destroy(out);
    }
    kil_displacementmap_destroy(zero);
    kil_displacementmap_destroy(shift);
}

TEST(KilDisplacementPixels, Refusals) {
    kil_image* in = Rgba8(64, 32, std::string());
    kil_image* out = Rgba8(64, 32, std::string());
    EXPECT_EQ(RunCpu(KIL_FILTER_DISPLACEMENTMAP, in, out, nullptr), 1) << "no map";
    // The map must cover the output in both directions. One row too few is tested here, one column
    // too few with the wide output below.
    kil_displacementmap* small = MakeMap(64, 31, [](int32_t, int32_t, float* u, float* v) { *u = *v = 0; });
    EXPECT_EQ(RunCpu(KIL_FILTER_DISPLACEMENTMAP, in, out, small), 1) << "a map lower than the output";
    kil_image* wide = Rgba8(65, 32, std::string());
    kil_displacementmap* fits = MakeMap(64, 32, [](int32_t, int32_t, float* u, float* v) { *u = *v = 0; });
    EXPECT_EQ(RunCpu(KIL_FILTER_DISPLACEMENTMAP, in, wide, fits), 1) << "a map narrower than the output";
    // This map is large enough, so the refusal comes from comparing the output with the input, as
    // the message confirms.
    kil_image* lower = Rgba8(64, 31, std::string());
    EXPECT_EQ(RunCpu(KIL_FILTER_DISPLACEMENTMAP, in, lower, fits), 1);
    EXPECT_EQ(LastError(), "output image size smaller than input image size in kil_filter_displacementmap_run_cpu()");
    kil_image_intrinsics d3 = Describe(32, 64, 3, KIL_DATATYPE_8BIT);
    kil_image* rgb = kil_image_create(&d3);
    EXPECT_EQ(RunCpu(KIL_FILTER_DISPLACEMENTMAP, rgb, rgb, fits), 1);
    EXPECT_EQ(LastError(), "# channel not supported in kil_filter_displacementmap_run_cpu()");
    // Unknown keys are ignored; a filter of another run mode does nothing.
    kil_filter_tag* f = kil_filter_create(KIL_FILTER_DISPLACEMENTMAP);
    // The image is set under a key the filter does not know, so the filter still has no input,
    // output or map when it runs. The run returns 0 because the run mode was never set to CPU.
    EXPECT_EQ(kil_filter_configure(f, "other", in), 0);
    EXPECT_EQ(f->run_ex(f, 0, 32, 0, 64), 0);
    EXPECT_EQ(f->in_place, 0);
    EXPECT_EQ(f->glsl_class, 2u);
    kil_filter_destroy(f);
    for (kil_image* i : {in, out, wide, lower, rgb})
        kil_image_destroy(i);
    kil_displacementmap_destroy(small);
    kil_displacementmap_destroy(fits);
}

// A lens map as the displacement-map cache makes one in CPU mode: one mesh
// point spacing per pixel, a fisheye re-pointed to rectilinear.
kil_displacementmap* LensMap(int32_t w, int32_t h, int32_t upload) {
    // The transforms are applied to the mesh one after another, so their order is part of the
    // result. The map is generated from the mesh after the last of them.
    geomesh* m = geomesh_create(39, 29);
    geomesh_init(m, w, h, w * 3, 3, w, h, w * 3, 3, 0);
    geomesh_transform_rotate(m, 4.0f);
    geomesh_transform_scale(m, 1.1f, 1.1f);
    geomesh_transform_repoint_src_to_dst(m, 2, 0, 1.0f, 0, 0, 0);
    float* pixels = static_cast<float*>(std::malloc(size_t(w) * size_t(h) * 8));
    EXPECT_EQ(geomesh_generate_displacement_map(m, w, h, pixels), 0);
    // The displacements have been written to pixels, so the mesh is no longer needed. The pixels
    // then pass to the map, or are freed here if create refuses.
    geomesh_destroy(m);
    kil_displacementmap* map = kil_displacementmap_create(w, h, w * 8, pixels, upload);
    if (!map)
        std::free(pixels);
    return map;
}

class KilDisplacementGl : public KilGl {};

TEST_F(KilDisplacementGl, GpuIsWithinOneOfCpu) {
    constexpr int32_t kW = 320, kH = 240;
    kavro::testing::TempDir dir;
    kil_image* in = Rgba8(kW, kH, LavfiFrame(dir, "in", "testsrc2", "320x240", "rgba", "format=rgba"));
    // With upload 1 the texture must exist as soon as the map is created; with 0 it stays 0 until
    // the first render needs it. Both ways must lead to the same picture.
    for (int32_t upload : {0, 1}) {
        SCOPED_TRACE(upload);
        kil_displacementmap* map = LensMap(kW, kH, upload);
        ASSERT_NE(map, nullptr);
        EXPECT_EQ(map->image->texture != 0, upload != 0);
        kil_image* cpu = Rgba8(kW, kH, std::string());
        // The reference for both GPU filters is this one run of the plain displacement filter on
        // the CPU.
        ASSERT_EQ(RunCpu(KIL_FILTER_DISPLACEMENTMAP, in, cpu, map), 0);
        for (kil_filter_type type : {KIL_FILTER_DISPLACEMENTMAP, KIL_FILTER_DISPLACEMENTMAP_LANCZOS}) {
            SCOPED_TRACE(type);
            kil_pipeline* p = kil_pipeline_create(KIL_RUNMODE_OPENGL, nullptr, nullptr);
            // Its own context, sharing the fixture's textures.
            ASSERT_EQ(kil_pipeline_initialize(p, context_), 0);
            int32_t index = -1;
            ASSERT_EQ(kil_pipeline_filter_push_back(p, type, &index), 0);
            kil_pipeline_filter_configure(p, index, "dmap", map);
            kil_image* gpu = Rgba8(kW, kH, std::string());
            ASSERT_EQ(kil_pipeline_render(p, in, gpu), 0) << kil_errstr();
            // Read after the first render, when the texture must exist in both upload modes. An
            // unchanged name after the second render shows that the map's texture was kept and not
            // created again.
            const uint32_t texture = map->image->texture;
            EXPECT_NE(texture, 0u);
            ASSERT_EQ(kil_pipeline_render(p, in, gpu), 0);
            EXPECT_EQ(map->image->texture, texture) << "uploaded once";
            // Away from the frame's edge, where the GPU's border is opaque.
            int worst = 0, differing = 0;
            for (int32_t y = 2; y < kH - 2; ++y)
                for (int32_t x = 2; x < kW - 2; ++x) {
                    // The two images are addressed through their own rowstride, so padding in
                    // either would not disturb the comparison.
                    const uint8_t* a = cpu->data + size_t(y) * size_t(cpu->rowstride) + size_t(x) * 4;
                    const uint8_t* b = gpu->data + size_t(y) * size_t(gpu->rowstride) + size_t(x) * 4;
                    if (a[3] != 255)
                        continue;  // samples the outside
                    for (int k = 0; k < 4; ++k) {
                        worst = std::max(worst, std::abs(int(a[k]) - int(b[k])));
                        // Adds 1 for each channel value, not each pixel, that is off by more than
                        // one step.
                        differing += std::abs(int(a[k]) - int(b[k])) > 1;
                    }
                }
            // The plain filter must stay within one step of the CPU. For Lanczos the limit is 320
            // * 240 / 4 = 19200 channel values, about 6 percent of the 316 * 236 * 4 = 298304
            // inside the margin.
            if (type == KIL_FILTER_DISPLACEMENTMAP) {
                EXPECT_LE(worst, 1);
            } else {
                // The Lanczos kernel is sharper than bilinear; most pixels agree.
                EXPECT_LT(differing, kW * kH / 4);
            }
            kil_pipeline_destroy(p);
            kil_image_destroy(gpu);
        }
        // The pipeline worked in a context of its own. Deleting a texture needs a current OpenGL
        // context, so the fixture's is made current again before the map and its texture are
        // destroyed.
        kil_opengl_context_make_current(context_);
        kil_image_destroy(cpu);
        EXPECT_EQ(kil_displacementmap_destroy(map), 0);
    }
    kil_image_destroy(in);
}

}  // namespace

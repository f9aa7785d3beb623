// The pipeline on the CPU (eight workers): ffmpeg frames through chains of
// filters equal the filters run one by one, conversions of planar YUV input
// and ordered output, the edge cases of in-place sources, empty chains,
// pending keys, disabled filters and the stored-image markers.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "KilTestUtil.h"
#include "kavro/kil/kil_filter.h"
#include "kavro/kil/kil_pipeline.h"
#include "kavro/testing/Support.h"

namespace {

constexpr int kW = 322, kH = 242;
const std::string kSize = "322x242";

struct Step {
    kil_filter_type type;
    const char* key;
    std::vector<float> value;
};

const std::vector<Step> kLook = {
    {KIL_FILTER_CCMATRIX, "matrix", {0.8f, 0.15f, 0.05f, 0.1f, 0.85f, 0.05f, 0.05f, 0.1f, 0.85f}},
    {KIL_FILTER_LEVELS, "input_bp", {0.05f}},
    {KIL_FILTER_VIBRANCE, "vibrance", {1.4f}},
    {KIL_FILTER_CONTRAST, "amount", {1.1f, 1.2f, 1.3f}},
    {KIL_FILTER_CONVOLUTION3X3, "kernel", {0, 0.1f, 0, 0.1f, 0.6f, 0.1f, 0, 0.1f, 0}},
    {KIL_FILTER_GEOMMATRIX, "matrix", {0.9f, 0.1f, 3.0f, -0.1f, 0.9f, 20.0f, 0, 0, 1}},
    {KIL_FILTER_LGG, "gamma", {0.9f, 1.0f, 1.1f}},
};

// The steps run one by one, each from a copy of the previous result.
kil_image* OneByOne(const kil_image* in, const std::vector<Step>& steps) {
    kil_image_intrinsics d;
    kil_image_get_intrinsics(in, &d);
    kil_image* current = kil_image_create(&d);
    std::memcpy(current->data, in->data, in->buffersize);
    for (const Step& s : steps) {
        kil_image* next = kil_image_create(&d);
        kil_filter_tag* f = CpuFilter(s.type, current, next);
        kil_filter_configure(f, s.key, const_cast<float*>(s.value.data()));
        EXPECT_EQ(kil_filter_run(f), 0);
        kil_filter_destroy(f);
        kil_image_destroy(current);
        current = next;
    }
    return current;
}

kil_pipeline* Pipeline(const std::vector<Step>& steps, const kil_image_intrinsics* in = nullptr,
                       const kil_image_intrinsics* out = nullptr) {
    kil_pipeline* p = kil_pipeline_create(KIL_RUNMODE_CPU, in, out);
    EXPECT_EQ(kil_pipeline_initialize(p, nullptr), 0);
    for (const Step& s : steps) {
        int32_t index = -1;
        EXPECT_EQ(kil_pipeline_filter_push_back(p, s.type, &index), 0);
        EXPECT_EQ(kil_pipeline_filter_configure(p, index, s.key, const_cast<float*>(s.value.data())), 0);
    }
    return p;
}

TEST(KilPipeline, ChainsEqualTheirFiltersOneByOne) {
    kavro::testing::TempDir dir;
    std::string frame = TestFrame(dir, "in.rgba", kSize, "rgba");
    kil_image_intrinsics d = Describe(kH, kW, 4, 1);
    kil_image* in = ImageOf(d, frame);
    for (size_t n : {size_t(1), size_t(2), size_t(3), kLook.size()}) {
        SCOPED_TRACE(n);
        std::vector<Step> steps(kLook.begin(), kLook.begin() + n);
        kil_image* want = OneByOne(in, steps);
        kil_image* out = kil_image_create(&d);
        kil_pipeline* p = Pipeline(steps);
        for (int round = 0; round < 2; ++round) {
            ASSERT_EQ(kil_pipeline_render(p, in, out), 0);
            EXPECT_EQ(std::memcmp(out->data, want->data, want->buffersize), 0) << "round " << round;
        }
        kil_pipeline_destroy(p);
        kil_image_destroy(want);
        kil_image_destroy(out);
    }
    kil_image_destroy(in);
}

TEST(KilPipeline, PlanarInputAndOrderedOutput) {
    kavro::testing::TempDir dir;
    std::string yuv = TestFrame(dir, "in.yuv", kSize, "yuv420p");
    std::vector<uint8_t> planes(yuv.begin(), yuv.end());
    kil_image_intrinsics fmt = Describe(kH, kW, 3, 1, 1, KIL_SUBSAMPLING_420);
    fmt.colormodel = KIL_COLORMODEL_YUV;
    kil_image* in = kil_image_create_empty(&fmt);
    kil_image_set_planar_ptr(in, 0, planes.data());
    kil_image_set_planar_ptr(in, 1, planes.data() + kW * kH);
    kil_image_set_planar_ptr(in, 2, planes.data() + kW * kH + kW * kH / 4);
    in->plane_rowlength[1] = in->plane_rowlength[2] = kW / 2;

    // The planar filter and a swap to BGRA, by hand.
    kil_image_intrinsics d = Describe(kH, kW, 4, 1);
    kil_image* rgba = kil_image_create(&d);
    kil_filter_tag* to = CpuFilter(KIL_FILTER_PLANAR_TO_RGBA, in, rgba);
    kil_filter_configure(to, "format", &fmt);
    ASSERT_EQ(kil_filter_run(to), 0);
    kil_filter_destroy(to);
    std::vector<Step> steps = {kLook[0], kLook[2]};
    kil_image* want = OneByOne(rgba, steps);
    for (int i = 0; i < kW * kH; ++i)
        std::swap(want->data[i * 4], want->data[i * 4 + 2]);

    kil_image_intrinsics out_fmt = Describe(kH, kW, 4, 1);
    out_fmt.order = KIL_ORDER_BGRA;
    kil_image* out = kil_image_create(&out_fmt);
    kil_pipeline* p = Pipeline(steps, &fmt, &out_fmt);
    ASSERT_EQ(kil_pipeline_render(p, in, out), 0);
    EXPECT_EQ(std::memcmp(out->data, want->data, want->buffersize), 0);
    // Disabling the vibrance and compiling again keeps one output conversion.
    ASSERT_EQ(kil_pipeline_filter_enable(p, 2, 0), 0);
    ASSERT_EQ(kil_pipeline_filter_compile(p), 0);
    ASSERT_EQ(kil_pipeline_filter_compile(p), 0);
    kil_image_destroy(want);
    want = OneByOne(rgba, {kLook[0]});
    for (int i = 0; i < kW * kH; ++i)
        std::swap(want->data[i * 4], want->data[i * 4 + 2]);
    ASSERT_EQ(kil_pipeline_render(p, in, out), 0);
    EXPECT_EQ(std::memcmp(out->data, want->data, want->buffersize), 0);
    // A push after the compile goes before the output conversion.
    int32_t index = -1;
    ASSERT_EQ(kil_pipeline_filter_push_back(p, KIL_FILTER_SET_FIRST + 5, &index), 0);
    EXPECT_EQ(index, 3) << "conversion, matrix, vibrance, then this; the output conversion comes after";
    float alpha = 0.0f;
    kil_pipeline_filter_configure(p, index, "alpha", &alpha);
    ASSERT_EQ(kil_pipeline_render(p, in, out), 0);
    for (int i = 0; i < kW * kH; ++i)
        want->data[i * 4 + 3] = 0;
    EXPECT_EQ(std::memcmp(out->data, want->data, want->buffersize), 0);
    kil_pipeline_destroy(p);
    for (kil_image* i : {in, rgba, want, out})
        kil_image_destroy(i);
}

TEST(KilPipeline, SourcesPendingKeysAndEmptyChains) {
    kil_image_intrinsics d = Describe(6, 7, 4, 1);
    kil_image* in = kil_image_create(&d);
    for (uint32_t i = 0; i < in->buffersize; ++i)
        in->data[i] = uint8_t(i * 7);
    kil_image* out = kil_image_create(&d);
    // Empty chain: a copy.
    kil_pipeline* p = Pipeline({});
    ASSERT_EQ(kil_pipeline_render(p, in, out), 0);
    EXPECT_EQ(std::memcmp(out->data, in->data, in->buffersize), 0);
    // Same image in and out with a first filter that is not in place: the
    // source is copied first, so the result equals a separate-output run.
    Step shift = {KIL_FILTER_GEOMMATRIX, "matrix", {1, 0, 1, 0, 1, 1, 0, 0, 1}};
    kil_image* want = OneByOne(in, {shift});
    kil_pipeline_destroy(p);
    p = Pipeline({shift});
    ASSERT_EQ(kil_pipeline_render(p, in, in), 0);
    EXPECT_EQ(std::memcmp(in->data, want->data, want->buffersize), 0);
    kil_pipeline_destroy(p);
    // A pending key reaches only the next push.
    p = kil_pipeline_create(KIL_RUNMODE_CPU, nullptr, nullptr);
    kil_pipeline_initialize(p, nullptr);
    float v = 0.0f;
    ASSERT_EQ(kil_pipeline_filter_configure(p, -1, "vibrance", &v), 0);
    kil_pipeline_filter_push_back(p, KIL_FILTER_VIBRANCE, nullptr);
    kil_pipeline_filter_push_back(p, KIL_FILTER_VIBRANCE, nullptr);
    ASSERT_EQ(kil_pipeline_render(p, want, out), 0);
    kil_image* grey = OneByOne(want, {{KIL_FILTER_VIBRANCE, "vibrance", {0.0f}}});
    EXPECT_EQ(std::memcmp(out->data, grey->data, grey->buffersize), 0);
    EXPECT_EQ(kil_pipeline_filter_configure(p, 2, "vibrance", &v), 1) << "no filter 2";
    EXPECT_EQ(kil_pipeline_filter_configure(p, -2, "vibrance", &v), 1);
    EXPECT_EQ(kil_pipeline_render(p, in, nullptr), 1);
    EXPECT_STREQ(kil_errstr(), "images NULL in KilPipelineImpl::render");
    EXPECT_EQ(kil_pipeline_render(nullptr, in, out), 1);
    EXPECT_STREQ(kil_errstr(), "NULL object in kil_pipeline_render()");
    int32_t mode = 0;
    ASSERT_EQ(kil_pipeline_getrunmode(p, &mode), 0);
    EXPECT_EQ(mode, KIL_RUNMODE_CPU);
    kil_pipeline_destroy(p);
    for (kil_image* i : {in, out, want, grey})
        kil_image_destroy(i);
}

TEST(KilPipeline, StoredImages) {
    kil_image_intrinsics d = Describe(5, 9, 4, 1);
    kil_image* in = kil_image_create(&d);
    for (uint32_t i = 0; i < in->buffersize; ++i)
        in->data[i] = uint8_t(40 + i % 150);
    kil_image* out = kil_image_create(&d);
    kil_image* kept = kil_image_create(&d);
    // store the input, grey it, then continue from the stored image with a
    // matrix; an output marker copies the stored image for the caller.
    kil_pipeline* p = kil_pipeline_create(KIL_RUNMODE_CPU, nullptr, nullptr);
    kil_pipeline_initialize(p, nullptr);
    int32_t number = -1;
    ASSERT_EQ(kil_pipeline_filter_store(p, &number), 0);
    float zero = 0.0f;
    kil_pipeline_filter_configure(p, -1, "vibrance", &zero);
    kil_pipeline_filter_push_back(p, KIL_FILTER_VIBRANCE, nullptr);
    int32_t output_index = -1;
    kil_pipeline_filter_push_back(p, KIL_FILTER_OUTPUT, &output_index);
    kil_pipeline_filter_configure(p, output_index, "src_image", &number);
    kil_pipeline_filter_configure(p, output_index, "dst_img", kept);
    ASSERT_EQ(kil_pipeline_filter_blit(p, number), 0);
    int32_t matrix = -1;
    kil_pipeline_filter_push_back(p, KIL_FILTER_CCMATRIX, &matrix);
    float m[9] = {0, 1, 0, 1, 0, 0, 0, 0, 1};
    kil_pipeline_filter_configure(p, matrix, "matrix", m);
    ASSERT_EQ(kil_pipeline_render(p, in, out), 0);
    EXPECT_EQ(std::memcmp(kept->data, in->data, in->buffersize), 0);
    for (int i = 0; i < 45; ++i) {
        EXPECT_EQ(out->data[i * 4], in->data[i * 4 + 1]);
        EXPECT_EQ(out->data[i * 4 + 1], in->data[i * 4]);
    }
    kil_pipeline_destroy(p);

    // A blit of a number that nothing stored: the filters after it do not
    // run, and render still answers 0.
    p = kil_pipeline_create(KIL_RUNMODE_CPU, nullptr, nullptr);
    kil_pipeline_initialize(p, nullptr);
    kil_pipeline_filter_blit(p, 42);
    kil_pipeline_filter_push_back(p, KIL_FILTER_SET_FIRST, nullptr);
    std::memset(out->data, 9, out->buffersize);
    EXPECT_EQ(kil_pipeline_render(p, in, out), 0);
    EXPECT_STREQ(kil_errstr(), "error: blit cannot find stored image");
    EXPECT_NE(out->data[0], 255) << "the set filter did not run";
    kil_pipeline_destroy(p);
    for (kil_image* i : {in, out, kept})
        kil_image_destroy(i);
}

}  // namespace

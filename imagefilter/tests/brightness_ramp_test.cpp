// Brightness and ramp filters on the CPU against a Python model of their
// curves (8-bit, 16-bit and float images from ffmpeg), the documented
// values, the row remainder and the refused settings. The same model's
// shader variant is used by the GPU tests (KilRampModel.h).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "KilModelUtil.h"
#include "KilRampModel.h"
#include "KilTestUtil.h"
#include "kavro/kil/kil_filter.h"
#include "kavro/testing/Support.h"

namespace {

using kavro::testing::TempDir;

// Checks the brightness and ramp filters on the CPU in three element types, by model and by fixed
// values. In the model tests the filter runs at once, while its output and the matching model
// command are queued under one result file name; a single jobs.run then computes all wanted files,
// and CheckModelResults compares them. The order matters, because the comparison has nothing to
// read before the jobs have run. The other tests look at values worked out by hand, bytes around
// the output row and settings that must be refused.
constexpr int kW = 64, kH = 48;
const std::string kSize = "64x48";
constexpr uint32_t kFloat = 0x2000000;

// Bytes per channel element, also passed to the model as text. Anything that is neither the 8-bit
// nor the 16-bit code counts as a 4-byte float.
int ElementSize(uint32_t datatype) {
    return datatype == 1 ? 1 : datatype == KIL_DATATYPE_16BIT ? 2 : 4;
}

// rgba, rgba64le and the 16-bit frame as floats.
std::string FrameOf(const TempDir& dir, uint32_t datatype) {
    if (datatype == 1)
        return TestFrame(dir, "in.rgba", kSize, "rgba");
    std::string wide = TestFrame(dir, "in.rgba64", kSize, "rgba64le");
    if (datatype == KIL_DATATYPE_16BIT)
        return wide;
    // Each 16-bit element becomes one float: 64 x 48 x 4 = 12288 elements, so 24576 bytes turn
    // into 49152. Dividing by 65535 puts them in 0 to 1, with 65535 becoming exactly 1.
    std::vector<float> v(wide.size() / 2);
    for (size_t i = 0; i < v.size(); ++i) {
        uint16_t e;
        // Copied out bytewise, as the string's buffer is not an array of uint16_t.
        std::memcpy(&e, wide.data() + 2 * i, 2);
        v[i] = float(e) / 65535.0f;
    }
    return std::string(reinterpret_cast<const char*>(v.data()), v.size() * 4);
}

kil_image* RunCpu(kil_filter_type type, kil_image* in, const char* key, const float* value, const char* key2 = nullptr,
                  const float* value2 = nullptr) {
    kil_image_intrinsics d;
    kil_image_get_intrinsics(in, &d);
    kil_image* out = kil_image_create(&d);
    // Filled with a known byte so that pixels the filter leaves out stand out in the comparison.
    std::memset(out->data, 0xcd, out->buffersize);
    kil_filter_tag* f = CpuFilter(type, in, out);
    // A null key leaves the filter's default in place, which the tests of the defaults use. A key
    // that is given must be accepted.
    if (key) {
        EXPECT_EQ(f->configure(f, key, const_cast<float*>(value)), 0);
    }
    if (key2) {
        EXPECT_EQ(f->configure(f, key2, const_cast<float*>(value2)), 0);
    }
    EXPECT_EQ(f->run_ex(f, 0, in->height, 0, in->width), 0) << kil_errstr();
    kil_filter_destroy(f);
    return out;
}

TEST(KilBrightness, CurveMatchesTheModel) {
    if (!kavro::testing::haveProgram("python3"))
        GTEST_SKIP() << "python3 is not installed";
    TempDir dir;
    std::vector<ModelResult> results;
    ModelJobs jobs;
    for (uint32_t datatype : {1u, uint32_t(KIL_DATATYPE_16BIT), kFloat}) {
        std::string frame = FrameOf(dir, datatype), in_path = dir.file("in" + std::to_string(datatype));
        kavro::testing::writeFile(in_path, frame);
        kil_image_intrinsics d = Describe(kH, kW, 4, datatype);
        kil_image* in = ImageOf(d, frame);
        // The settings include a negative one, 0 and values well above 1, so the ends of the curve
        // are compared as well as its middle.
        for (float s : {-0.5f, 0.0f, 0.4f, 1.0f, 1.3f, 2.0f, 4.5f}) {
            // The number of results so far makes the name unique over all data types: want0 to
            // want20 for three types with seven settings. The result and its job must share this
            // name.
            std::string want = dir.file("want" + std::to_string(results.size()));
            std::string name = "s " + std::to_string(s) + " datatype " + std::to_string(datatype);
            // The tolerance is one step for integer elements and 1e-5 for floats.
            results.push_back(
                {name, RunCpu(KIL_FILTER_BRIGHTNESS, in, "brightness", &s), want, datatype == kFloat ? 1e-5 : 1});
            jobs.add({"brightness", "cpu", std::to_string(ElementSize(datatype)), FloatText(s), in_path, want});
        }
        // This can go before the model runs, since the filter is done with it and the model reads
        // the file.
        kil_image_destroy(in);
    }
    ASSERT_TRUE(jobs.run(kRampModel, dir));
    CheckModelResults(results);
}

TEST(KilBrightness, DocumentedValuesAndTheRowRemainder) {
    // s = 2, x = 0.1 lies on the line: sqrt(2 x 0.01); x = 1 stays white.
    EXPECT_NEAR(calc_brightness(0.1, 2.0), 0.141421, 1e-6);
    EXPECT_FLOAT_EQ(calc_brightness(1.0, 2.0), 1.0f);
    EXPECT_FLOAT_EQ(calc_brightness(0.5, -1.0), 0.0f) << "below 0 is black";
    EXPECT_FLOAT_EQ(calc_brightness(0.5, 0.0), 0.0f);

    // A row of 1922 pixels between guard bytes: every pixel done by both
    // forms, nothing written beyond the row, the two forms within 1.
    const int w = 1922;
    // 1922 is 1920 + 2, so steps of 4, 8 or 16 pixels leave two pixels over at the end of the row.
    kil_image_intrinsics d = Describe(1, w, 4, 1);
    kil_image* in = kil_image_create(&d);
    for (int i = 0; i < w * 4; ++i)
        in->data[i] = uint8_t(i * 7 + i / 5);
    // 32 bytes of 0xcd stand before the row and 32 after it. The image below points into this
    // vector, which therefore has to outlive it.
    std::vector<uint8_t> guarded(size_t(w) * 4 + 64, 0xcd);
    kil_image* out = kil_image_create_empty(&d);
    kil_image_set_interleaved_ptr(out, guarded.data() + 32);
    kil_image* scalar = kil_image_create(&d);
    for (float s : {0.0f, 0.7f, 1.0f, 2.5f}) {
        SCOPED_TRACE(s);
        kil_filter_tag* f = CpuFilter(KIL_FILTER_BRIGHTNESS, in, out);
        f->configure(f, "brightness", &s);
        ASSERT_EQ(f->run_ex(f, 0, 1, 0, w), 0);
        // The same filter with the same brightness is pointed at a second image, and the CPU
        // function is called directly, so the two outputs differ only in the form that made them.
        kil_filter_configure(f, "output", scalar);
        ASSERT_EQ(kil_filter_brightness_run_cpu(f, 0, 1, 0, w), 0);
        kil_filter_destroy(f);
        for (int i = 0; i < 32; ++i) {
            ASSERT_EQ(guarded[size_t(i)], 0xcd);
            ASSERT_EQ(guarded[guarded.size() - 1 - size_t(i)], 0xcd);
        }
        int worst = 0;
        for (int i = 0; i < w * 4; ++i)
            worst = std::max(worst, std::abs(int(out->data[i]) - int(scalar->data[i])));
        EXPECT_LE(worst, 1);
        for (int x = 0; x < w; ++x)
            ASSERT_EQ(out->data[4 * x + 3], in->data[4 * x + 3]) << "alpha at " << x;
        // 0 is the first setting, so a skipped last pixel would still hold 0xcd. Its red input is
        // 28, so a plain copy would not pass either.
        if (s == 0.0f) {
            EXPECT_EQ(out->data[4 * (w - 1)], 0) << "the last pixel is done";
        }
        if (s == 1.0f) {
            for (int i = 0; i < w * 4; ++i)
                ASSERT_LE(int(in->data[i]) - int(out->data[i]), 1) << "unchanged up to truncation";
        }
    }
    kil_image_destroy(out);
    kil_image_destroy(scalar);

    // Four channels of one element size in and out.
    kil_image_intrinsics bad[] = {Describe(1, w, 3, 1), Describe(1, w, 4, kFloat)};
    for (const kil_image_intrinsics& o : bad) {
        kil_image* image = kil_image_create(&o);
        std::memset(image->data, 0xcd, image->buffersize);
        kil_filter_tag* f = CpuFilter(KIL_FILTER_BRIGHTNESS, in, image);
        EXPECT_EQ(f->run_ex(f, 0, 1, 0, w), 1);
        // A refusal must come before the first write, so every byte is checked and not just the
        // return value.
        for (uint32_t i = 0; i < image->buffersize; ++i)
            ASSERT_EQ(image->data[i], 0xcd);
        kil_filter_destroy(f);
        kil_image_destroy(image);
    }
    kil_image_destroy(in);
}

TEST(KilRamp, RampsMatchTheModel) {
    if (!kavro::testing::haveProgram("python3"))
        GTEST_SKIP() << "python3 is not installed";
    TempDir dir;
    std::vector<ModelResult> results;
    ModelJobs jobs;
    const std::vector<RampCase> cases = RampCases();
    for (uint32_t datatype : {1u, uint32_t(KIL_DATATYPE_16BIT), kFloat}) {
        kil_image_intrinsics d = Describe(kH, kW, 4, datatype);
        kil_image* in = kil_image_create(&d);
        // The input is never filled: the model job gets the case and the size but no input file,
        // so the expected ramp depends on position and settings alone.
        for (const RampCase& c : cases) {
            kil_image* out = kil_image_create(&d);
            std::memset(out->data, 0xcd, out->buffersize);
            kil_filter_tag* f = CpuFilter(c.type, in, out);
            // ConfigureRamp passes each setting of the case to this callback, which requires the
            // filter to accept it.
            ConfigureRamp(c, [&](const char* key, float* value) { EXPECT_EQ(f->configure(f, key, value), 0); });
            EXPECT_EQ(f->run_ex(f, 0, kH, 0, kW), 0);
            kil_filter_destroy(f);
            std::string want = dir.file("want" + std::to_string(results.size()));
            results.push_back(
                {c.name + " datatype " + std::to_string(datatype), out, want, datatype == kFloat ? 1e-5 : 1});
            jobs.add(RampJob(c, "cpu", ElementSize(datatype), kW, kH, want));
        }
        kil_image_destroy(in);
    }
    ASSERT_TRUE(jobs.run(kRampModel, dir));
    CheckModelResults(results);
}

TEST(KilRamp, DocumentedValuesAndRefusedSettings) {
    // The linear defaults on 100 x 50: alpha x / 100 through the smooth
    // step, the same on every row; 0.5 at column 50.
    kil_image_intrinsics d = Describe(50, 100, 4, KIL_DATATYPE_16BIT);
    kil_image* in = kil_image_create(&d);
    kil_image* out = RunCpu(KIL_FILTER_RAMP_LINEAR, in, nullptr, nullptr);
    const uint16_t* o = reinterpret_cast<const uint16_t*>(out->data);
    EXPECT_EQ(o[0], 65535);
    EXPECT_EQ(o[3], 0) << "alpha 0 at column 0";
    // Element 3 of pixel 50 in the first row. Halfway, the smooth step gives 0.5, and 0.5 x 65535
    // + 0.5 = 32768.
    EXPECT_EQ(o[4 * 50 + 3], 32768) << "0.5 x 65535 + 0.5";
    EXPECT_EQ(std::memcmp(out->data, out->data + 37 * out->rowstride, size_t(out->rowstride)), 0);
    kil_image_destroy(out);

    // pt1 equal to pt2: every pixel smooth((1 - e1) / (e0 - e1)), 0 here.
    const float point[2] = {0.3f, 0.3f};
    // With the default edges 0 and 1 the formula gives (1 - 1) / (0 - 1) = 0, so the alpha is 0
    // everywhere and nothing is divided by the zero distance between the points.
    out = RunCpu(KIL_FILTER_RAMP_LINEAR, in, "pt1", point, "pt2", point);
    for (int i = 0; i < 100 * 50; ++i)
        ASSERT_EQ(reinterpret_cast<const uint16_t*>(out->data)[4 * i + 3], 0);
    kil_image_destroy(out);
    kil_image_destroy(in);

    // The radial defaults on 100 x 100: 1 at the centre, 0 from 20 pixels.
    kil_image_intrinsics d8 = Describe(100, 100, 4, 1);
    in = kil_image_create(&d8);
    out = RunCpu(KIL_FILTER_RAMP_RADIAL, in, nullptr, nullptr);
    // Goes by the row stride, and reads whatever out points to at the time of the call, so it must
    // not be used after the image is destroyed.
    auto alpha = [&](int x, int y) { return int(out->data[size_t(y) * out->rowstride + size_t(x) * 4 + 3]); };
    EXPECT_EQ(alpha(50, 50), 255);
    EXPECT_EQ(alpha(70, 50), 0);
    EXPECT_EQ(alpha(50, 95), 0);
    EXPECT_GT(alpha(55, 50), alpha(60, 50));
    kil_image_destroy(out);

    // A radius of 0 or less and equal edges are refused; the old values stay.
    kil_filter_tag* f = CpuFilter(KIL_FILTER_RAMP_RADIAL, in, in);
    // Looks straight at the filter's stored values. The pointer is good only until the filter is
    // destroyed in the last loop.
    const float* v = static_cast<const float*>(f->data);
    float radius = 0.3f;
    EXPECT_EQ(f->configure(f, "radius", &radius), 0);
    EXPECT_FLOAT_EQ(v[2], 0.3f);
    // One radius sets both v[2] and v[3].
    EXPECT_FLOAT_EQ(v[3], 0.3f);
    // NaN fails every comparison, so a plain test for "0 or less" would let it through; it has to
    // be refused too.
    for (float bad : {0.0f, -0.2f, std::nanf("")}) {
        EXPECT_EQ(f->configure(f, "radius", &bad), 1);
        EXPECT_FLOAT_EQ(v[2], 0.3f);
    }
    const float equal[2] = {0.4f, 0.4f};
    // Equal edges would make e0 - e1 zero. Both ramp types must keep the default edges 0 and 1,
    // and the loop destroys both filters, including f.
    for (kil_filter_tag* g : {f, kil_filter_create(KIL_FILTER_RAMP_LINEAR)}) {
        const float* gv = static_cast<const float*>(g->data);
        EXPECT_EQ(g->configure(g, "smooth", const_cast<float*>(equal)), 1);
        EXPECT_FLOAT_EQ(gv[4], 0.0f);
        EXPECT_FLOAT_EQ(gv[5], 1.0f);
        kil_filter_destroy(g);
    }
    kil_image_destroy(in);
}

}  // namespace

// Colour matrix and levels on the CPU: against ffmpeg's colorchannelmixer and
// colorlevels, vector against scalar forms, and the edge cases.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "KilTestUtil.h"
#include "kavro/kil/kil_filter.h"
#include "kavro/testing/Support.h"

namespace {

using RunFn = int (*)(kil_filter_tag*, int32_t, int32_t, int32_t, int32_t);

// Runs one form of a filter over the whole image on the CPU. The form is passed apart from the
// filter, so a test can use run_ex or name the scalar or vector function itself. Images are set
// anew on each call, so one filter can serve several images, and in and out may be the same for a
// run in place.
int RunFilter(kil_filter_tag* f, RunFn fn, kil_image* in, kil_image* out) {
    int32_t cpu = KIL_RUNMODE_CPU;
    kil_filter_configure(f, "runmode", &cpu);
    kil_filter_configure(f, "input", in);
    kil_filter_configure(f, "output", out);
    return fn(f, 0, in->height, 0, in->width);
}

// Returns one 160x120 test frame as raw RGBA bytes, passed through the given ffmpeg filter, or
// untouched if the filter is empty. Each call generates the same picture again, so a filtered
// frame can be compared with the plain one after our own filter has run on it.
std::string FfmpegFrame(const kavro::testing::TempDir& dir, const std::string& name, const std::string& filter) {
    std::string path = dir.file(name);
    std::vector<std::string> args = {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=1", "-frames:v", "1"};
    if (!filter.empty()) {
        args.push_back("-vf");
        // The conversion comes first so that the filter works on RGBA pixels and not on a format
        // ffmpeg picks.
        args.push_back("format=rgba," + filter);
    }
    for (const char* a : {"-pix_fmt", "rgba", "-f", "rawvideo"})
        args.push_back(a);
    args.push_back(path);
    EXPECT_TRUE(kavro::testing::ffmpeg(args));
    return kavro::testing::readFile(path);
}

// Largest difference of R, G, B between the image and ffmpeg's frame.
int MaxDifference(const kil_image* image, const std::string& want) {
    // The image must hold at least as many bytes as the frame, with no gaps between rows, because
    // one index walks both. Alpha, each fourth byte, is left out.
    int worst = 0;
    for (size_t i = 0; i < want.size(); ++i) {
        if (i % 4 == 3)
            continue;
        // The cast to uint8_t matters where char is signed: byte 200 would otherwise read as -56.
        worst = std::max(worst, std::abs(int(image->data[i]) - int(uint8_t(want[i]))));
    }
    return worst;
}

TEST(KilColourFilters, MatchFfmpeg) {
    kavro::testing::TempDir dir;
    std::string source = FfmpegFrame(dir, "in.rgba", "");
    // Raw video has no header, so the file is exactly the pixels: 160 x 120 x 4 = 76800 bytes.
    ASSERT_EQ(source.size(), size_t(160 * 120 * 4));
    kil_image_intrinsics d = Describe(120, 160, 4, 1);
    kil_image* in = kil_image_create(&d);
    kil_image* out = kil_image_create(&d);
    std::memcpy(in->data, source.data(), source.size());

    // Each row holds the weights of one output channel: red becomes 0.6 R + 0.3 G + 0.1 B. ffmpeg
    // takes the same rows with a fourth weight for alpha, here 0. The blue row sums to 1.1, so
    // bright pixels also exercise the clamp.
    float m[9] = {0.6f, 0.3f, 0.1f, 0.2f, 0.7f, 0.1f, 0.1f, 0.2f, 0.8f};
    std::string mixed = FfmpegFrame(dir, "mix.rgba", "colorchannelmixer=0.6:0.3:0.1:0:0.2:0.7:0.1:0:0.1:0.2:0.8:0");
    kil_filter_tag* matrix = kil_filter_create(KIL_FILTER_CCMATRIX);
    ASSERT_EQ(kil_filter_configure(matrix, "matrix", m), 0);
    ASSERT_EQ(RunFilter(matrix, matrix->run_ex, in, out), 0) << kil_errstr();
    EXPECT_LE(MaxDifference(out, mixed), 2);

    std::string leveled = FfmpegFrame(dir, "levels.rgba",
                                      "colorlevels=rimin=0.1:gimin=0.1:bimin=0.1:rimax=0.8:gimax=0.8:bimax=0.8:romin=0."
                                      "05:gomin=0.05:bomin=0.05:romax=0.9:gomax=0.9:bomax=0.9");
    kil_filter_tag* levels = kil_filter_create(KIL_FILTER_LEVELS);
    // In the order of the keys below: inputs from 0.1 to 0.8 are stretched to 0.05 to 0.9, so the
    // middle, 0.45, becomes 0.475. ffmpeg gets the same four points for each colour channel.
    float points[4] = {0.1f, 0.8f, 0.05f, 0.9f};
    const char* keys[4] = {"input_bp", "input_wp", "output_bp", "output_wp"};
    for (int k = 0; k < 4; ++k)
        ASSERT_EQ(kil_filter_configure(levels, keys[k], &points[k]), 0);
    ASSERT_EQ(RunFilter(levels, levels->run_ex, in, out), 0) << kil_errstr();
    EXPECT_LE(MaxDifference(out, leveled), 2);

    kil_filter_destroy(matrix);
    kil_filter_destroy(levels);
    kil_image_destroy(in);
    kil_image_destroy(out);
}

// Vector and scalar forms give identical results on every element type.
TEST(KilColourFilters, VectorFormsEqualScalarForms) {
    // A fixed seed makes the random pixels and settings repeat from run to run.
    srand(7);
    for (uint32_t dt : {1u, 32u, 0x2000000u}) {
        SCOPED_TRACE(dt);
        // A width of 13 is no multiple of 2, 4 or 8, so code taking several pixels at a time would
        // meet a remainder in each row.
        kil_image_intrinsics d = Describe(7, 13, 4, dt);
        kil_image* in = kil_image_create(&d);
        kil_image* a = kil_image_create(&d);
        kil_image* b = kil_image_create(&d);
        for (uint32_t i = 0; i < in->buffersize; ++i)
            in->data[i] = uint8_t(rand());
        // Random bytes read as floats could be NaN or huge, so float images are refilled with
        // values from -0.5 to 1.499, which reach past both ends of 0..1.
        if (dt == 0x2000000)
            for (uint32_t i = 0; i < in->buffersize / 4; ++i)
                reinterpret_cast<float*>(in->data)[i] = float(rand() % 2000) / 1000.0f - 0.5f;
        float m[9], v[3];
        for (float& x : m)
            x = float(rand() % 3000) / 1000.0f - 1.0f;
        for (float& x : v)
            x = float(rand() % 100) - 50.0f;
        kil_filter_tag* matrix = kil_filter_create(KIL_FILTER_CCMATRIX);
        kil_filter_configure(matrix, "matrix", m);
        kil_filter_configure(matrix, "vector", v);
        // Both forms are called by name, so the comparison does not depend on which one run_ex
        // would use.
        ASSERT_EQ(RunFilter(matrix, kil_filter_ccmatrix_run_cpu, in, a), 0);
        ASSERT_EQ(RunFilter(matrix, kil_filter_ccmatrix_run_cpu_sse2, in, b), 0);
        // The comparison is bit for bit and includes alpha, so for floats even a difference in the
        // last bit fails.
        EXPECT_EQ(std::memcmp(a->data, b->data, a->buffersize), 0);

        kil_filter_tag* levels = kil_filter_create(KIL_FILTER_LEVELS);
        float ibp = 0.2f, owp = 0.7f;
        kil_filter_configure(levels, "input_bp", &ibp);
        kil_filter_configure(levels, "output_wp", &owp);
        ASSERT_EQ(RunFilter(levels, kil_filter_levels_run_cpu, in, a), 0);
        ASSERT_EQ(RunFilter(levels, kil_filter_levels_run_cpu_sse, in, b), 0);
        EXPECT_EQ(std::memcmp(a->data, b->data, a->buffersize), 0);
        kil_filter_destroy(matrix);
        kil_filter_destroy(levels);
        for (kil_image* i : {in, a, b})
            kil_image_destroy(i);
    }
}

TEST(KilColourFilters, EdgeCases) {
    kil_image_intrinsics d8 = Describe(1, 2, 4, 1);
    kil_image* img = kil_image_create(&d8);
    uint8_t px[8] = {100, 20, 230, 77, 255, 0, 128, 9};
    std::memcpy(img->data, px, 8);

    // Defaults leave the pixels as they are.
    for (kil_filter_type t : {KIL_FILTER_CCMATRIX, KIL_FILTER_LEVELS}) {
        kil_filter_tag* f = kil_filter_create(t);
        // Input and output are the same image. As the pixels must come out unchanged, the second
        // filter starts from the same values as the first.
        ASSERT_EQ(RunFilter(f, f->run_ex, img, img), 0);
        EXPECT_EQ(std::memcmp(img->data, px, 8), 0) << t;
        kil_filter_destroy(f);
    }
    // Sums above the range store 255, below store 0; alpha passes.
    kil_filter_tag* matrix = kil_filter_create(KIL_FILTER_CCMATRIX);
    // Red gives 2.559 x 100 = 255.9, which would round to 256 and wrap to 0 in a bare byte. Green
    // gives 0 - 3 and blue gives -230, both below the range.
    float m[9] = {2.559f, 0, 0, 0, 0, 0, 0, 0, -1};
    float v[3] = {0, -3, 0};
    kil_filter_configure(matrix, "matrix", m);
    kil_filter_configure(matrix, "vector", v);
    ASSERT_EQ(RunFilter(matrix, matrix->run_ex, img, img), 0);
    EXPECT_EQ(img->data[0], 255);
    EXPECT_EQ(img->data[1], 0);
    EXPECT_EQ(img->data[2], 0);
    EXPECT_EQ(img->data[3], 77);
    EXPECT_EQ(kil_filter_configure(matrix, "gain", m), 0) << "unknown keys are ignored";

    // Levels 0.1, 0.9 on 8-bit: 20 gives 0, 230 gives 255.
    std::memcpy(img->data, px, 8);
    kil_filter_tag* levels = kil_filter_create(KIL_FILTER_LEVELS);
    float ibp = 0.1f, iwp = 0.9f;
    kil_filter_configure(levels, "input_bp", &ibp);
    kil_filter_configure(levels, "input_wp", &iwp);
    // 20 / 255 is about 0.078, under the black point, and 230 / 255 is about 0.902, just over the
    // white point.
    ASSERT_EQ(RunFilter(levels, levels->run_ex, img, img), 0);
    EXPECT_EQ(img->data[1], 0);
    EXPECT_EQ(img->data[2], 255);
    // Equal input points are refused; the old ones stay.
    EXPECT_EQ(levels->configure(levels, "input_bp", &iwp), 1);
    // This sets the white point to the 0.9 it already has. It succeeds because the black point is
    // still 0.1; had the refused 0.9 been stored, the two would now be equal.
    EXPECT_EQ(kil_filter_configure(levels, "input_wp", &iwp), 0);

    // Float images are never clamped.
    kil_image_intrinsics df = Describe(1, 1, 4, 0x2000000);
    kil_image* f = kil_image_create(&df);
    float fp[4] = {0.9f, 0.1f, 0.5f, 0.25f};
    std::memcpy(f->data, fp, 16);
    float big[9] = {2, 0, 0, 0, 1, 0, 0, 0, 1};
    // The filter keeps its settings between runs, so both matrix and vector are replaced here; the
    // earlier green offset of -3 would otherwise still apply. Red is now 2 x 0.9 and green 0.1 -
    // 0.5.
    kil_filter_configure(matrix, "matrix", big);
    float zero[3] = {0, -0.5f, 0};
    kil_filter_configure(matrix, "vector", zero);
    ASSERT_EQ(RunFilter(matrix, matrix->run_ex, f, f), 0);
    EXPECT_FLOAT_EQ(reinterpret_cast<float*>(f->data)[0], 1.8f);
    EXPECT_FLOAT_EQ(reinterpret_cast<float*>(f->data)[1], -0.4f);

    // 16-bit levels with the default points keep 32768.
    kil_image_intrinsics d16 = Describe(1, 1, 4, 32);
    kil_image* w = kil_image_create(&d16);
    // 32768 is the first value that does not fit a signed 16-bit integer, so a signed conversion
    // on the way would spoil it.
    uint16_t wp[4] = {32768, 1, 65535, 5};
    std::memcpy(w->data, wp, 8);
    kil_filter_tag* plain = kil_filter_create(KIL_FILTER_LEVELS);
    ASSERT_EQ(RunFilter(plain, plain->run_ex, w, w), 0);
    EXPECT_EQ(std::memcmp(w->data, wp, 8), 0);

    // Three channels would be overrun: refused before the first pixel.
    kil_image_intrinsics d3 = Describe(2, 2, 3, 1);
    kil_image* three = kil_image_create(&d3);
    std::memset(three->data, 1, three->buffersize);
    EXPECT_EQ(RunFilter(matrix, kil_filter_ccmatrix_run_cpu, three, three), 1);
    EXPECT_STREQ(kil_errstr(), "# channel not supported in kil_filter_ccmatrix_run_cpu()");
    EXPECT_EQ(RunFilter(matrix, kil_filter_ccmatrix_run_cpu_sse2, three, three), 1);
    EXPECT_STREQ(kil_errstr(), "ERROR pixel stride not supported in kil_filter_ccmatrix_run_cpu_sse2()");
    // run_ex of the levels filter reports its refusal under the name of the scalar function.
    EXPECT_EQ(RunFilter(levels, levels->run_ex, three, three), 1);
    EXPECT_STREQ(kil_errstr(), "# channel not supported in kil_filter_levels_run_cpu()");
    // Still 1: the matrix, which doubles red, would have left 2, and the levels, with their black
    // point at 0.1, would have left 0.
    EXPECT_EQ(three->data[0], 1);

    char text[KIL_GLSL_BUFFER_SIZE];
    matrix->declare_glsl_uniforms(matrix, 4, text);
    EXPECT_STREQ(text, "uniform mat3 ccmatrix_4;\nuniform vec3 ccvector_4;\n");
    matrix->invoke_glsl_function(matrix, 4, text);
    EXPECT_STREQ(text, "pixel = ccmatrix(pixel, ccmatrix_4, ccvector_4);\n");
    levels->declare_glsl_uniforms(levels, 1, text);
    // The four levels points share a single vec4, while the matrix filter declares its matrix and
    // offset separately.
    EXPECT_STREQ(text, "uniform vec4 levels_1;\n");
    levels->invoke_glsl_function(levels, 1, text);
    EXPECT_STREQ(text, "pixel = levels_filter(pixel, levels_1);\n");

    for (kil_filter_tag* t : {matrix, levels, plain})
        kil_filter_destroy(t);
    for (kil_image* i : {img, f, w, three})
        kil_image_destroy(i);
}

}  // namespace

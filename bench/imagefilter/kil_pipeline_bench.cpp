// A chain of colour matrix, levels, vibrance and contrast on a 1920 x 1080
// 8-bit RGBA image: the CPU pipeline on its workers against one plain
// single-threaded loop doing the four steps per pixel, and on the GPU
// (llvmpipe) as one fused pass against four separate passes, both between
// textures. Prints frames per second and the ratios (targets: CPU pipeline
// at least 4x the plain loop; fused at least 1.5x unfused). Also demosaics
// a 1920 x 1080 8-bit Bayer (RGGB) image with the cell method on the CPU
// pipeline against libswscale's bayer_rggb8 to rgba (target: at least 1x).
#include <benchmark/benchmark.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <cstdio>
#include <cstring>
#include <vector>

#include "CollectingReporter.h"
#include "kavro/kil/kil_filter.h"
#include "kavro/kil/kil_opengl.h"
#include "kavro/kil/kil_opengl_context.h"
#include "kavro/kil/kil_pipeline.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// Row-major, one row per output channel. Each row adds up to 1, so a grey pixel stays grey.
const float kMatrix[9] = {0.8f, 0.15f, 0.05f, 0.1f, 0.85f, 0.05f, 0.05f, 0.1f, 0.85f};
// The three contrast amounts are equal, and PlainLoop relies on it: it builds one table from
// kContrast[0] for all three channels.
const float kBlack = 0.05f, kVibrance = 1.4f, kContrast[3] = {1.2f, 1.2f, 1.2f};

kil_image_intrinsics Describe() {
    kil_image_intrinsics d;
    std::memset(&d, 0, sizeof d);
    kil_initialize_intrinsics(&d);
    d.width = kWidth;
    d.height = kHeight;
    d.channels = 4;
    return d;
}

kil_image* Pattern() {
    kil_image_intrinsics d = Describe();
    kil_image* img = kil_image_create(&d);
    // The 32-bit product wraps, and its top byte becomes the value: index 1 gives 158, index 2
    // gives 60. Neighbouring bytes therefore differ widely, while every run sees the same picture.
    for (uint32_t i = 0; i < img->buffersize; ++i)
        img->data[i] = uint8_t((i * 2654435761u) >> 24);
    return img;
}

// Pushes the chain, or (only >= 0) just the step of that number.
kil_pipeline* Chain(kil_filter_runmode mode, kil_opengl_context* shared, int only = -1) {
    kil_pipeline* p = kil_pipeline_create(mode, nullptr, nullptr);
    // shared is null for the CPU runs. For the GPU it is the context whose textures the pipeline
    // will read and write, as set up by GpuImages.
    kil_pipeline_initialize(p, shared);
    int32_t i = 0;
    // The default of -1 passes all four tests and gives the whole chain in order. With only = 2
    // just the vibrance step is pushed, at whatever index push_back reports.
    if (only < 0 || only == 0) {
        kil_pipeline_filter_push_back(p, KIL_FILTER_CCMATRIX, &i);
        kil_pipeline_filter_configure(p, i, "matrix", const_cast<float*>(kMatrix));
    }
    if (only < 0 || only == 1) {
        // The parameters are handed over by address; the constants have static storage and so
        // outlive the pipeline.
        kil_pipeline_filter_push_back(p, KIL_FILTER_LEVELS, &i);
        kil_pipeline_filter_configure(p, i, "input_bp", const_cast<float*>(&kBlack));
    }
    if (only < 0 || only == 2) {
        kil_pipeline_filter_push_back(p, KIL_FILTER_VIBRANCE, &i);
        kil_pipeline_filter_configure(p, i, "vibrance", const_cast<float*>(&kVibrance));
    }
    if (only < 0 || only == 3) {
        kil_pipeline_filter_push_back(p, KIL_FILTER_CONTRAST, &i);
        kil_pipeline_filter_configure(p, i, "amount", const_cast<float*>(kContrast));
    }
    // Called once the last step is configured, so callers get a pipeline that is ready to render
    // and that they must destroy.
    kil_pipeline_filter_compile(p);
    return p;
}

void CpuPipeline(benchmark::State& state) {
    kil_image* in = Pattern();
    kil_image_intrinsics d = Describe();
    kil_image* out = kil_image_create(&d);
    kil_pipeline* p = Chain(KIL_RUNMODE_CPU, nullptr);
    for (auto _ : state) {
        kil_pipeline_render(p, in, out);
        benchmark::DoNotOptimize(out->data[0]);
    }
    kil_pipeline_destroy(p);
    kil_image_destroy(in);
    kil_image_destroy(out);
}

// Limits come before the cast because converting an out-of-range float to uint8_t is undefined.
// The cast truncates, so 99.9 becomes 99; a caller that wants rounding adds 0.5 first.
uint8_t Clamp8(float v) {
    return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

void PlainLoop(benchmark::State& state) {
    kil_image* in = Pattern();
    std::vector<uint8_t> out(in->buffersize);
    // Contrast depends on one byte alone, so its 256 results are worked out ahead of the timed
    // loop, using the library's own curve. They are clamped to 0 to 1 and rounded to the nearest
    // byte.
    uint8_t table[256];
    for (int k = 0; k < 256; ++k) {
        double f = kil_filter_contrast_curve(float(k) / 255.0f, kContrast[0]);
        table[k] = uint8_t((f < 0 ? 0 : f > 1 ? 1 : f) * 255.0 + 0.5);
    }
    // Stretches the range from the black point to 255 over 0 to 255. The black point is 0.05 * 255
    // = 12.75, so scale is about 1.0526 and an input of 100 becomes 87.25 * 1.0526 + 0.5 = 92.3,
    // stored as 92.
    const float scale = 1.0f / (255.0f - kBlack * 255.0f) * 255.0f;
    for (auto _ : state) {
        for (size_t i = 0; i < out.size(); i += 4) {
            const uint8_t* p = in->data + i;
            float c[3];
            // All three sums go into c before anything is written back, since each output needs
            // all three inputs.
            for (int k = 0; k < 3; ++k)
                c[k] = kMatrix[3 * k] * p[0] + kMatrix[3 * k + 1] * p[1] + kMatrix[3 * k + 2] * p[2];
            // The values are cut to whole bytes before and after the levels step, then divided by
            // 255 because the vibrance step works on 0 to 1.
            for (int k = 0; k < 3; ++k)
                c[k] = float(Clamp8((float(Clamp8(c[k])) - kBlack * 255.0f) * scale + 0.5f)) / 255.0f;
            // Changes the three values in place. They need each other, so this step cannot be a
            // table lookup per channel.
            calc_vibrance(&c[0], &c[1], &c[2], kVibrance);
            for (int k = 0; k < 3; ++k)
                out[i + k] = table[Clamp8(c[k] * 255.0f)];
            // Alpha passes through the four steps unchanged.
            out[i + 3] = p[3];
        }
        benchmark::DoNotOptimize(out[0]);
    }
    kil_image_destroy(in);
}

// Textures the GPU chains read and write, made in a context the
// pipelines share.
struct GpuImages {
    // This initialiser runs before the constructor body, which needs the context at once.
    kil_opengl_context* shared = kil_opengl_context_create(nullptr);
    std::vector<kil_image*> images;  // input, three intermediates, output
    // Four steps need five images: step i reads image i and writes image i + 1. The textures are
    // made while the shared context is current, then the input is uploaded into the first.
    GpuImages() {
        kil_opengl_context_make_current(shared);
        kil_image* pattern = Pattern();
        kil_image_intrinsics d = Describe();
        for (int i = 0; i < 5; ++i)
            images.push_back(kil_opengl_image_just_intrinsics_create(&d));
        for (kil_image* img : images)
            kil_opengl_texture_create(img);
        kil_opengl_copy_cpu_to_gpu(pattern, images[0]);
        kil_image_destroy(pattern);
        // Waits for the upload to complete, so that pipelines working in another context of the
        // share group find the input in place.
        kil_opengl_finish();
        kil_opengl_context_make_current(nullptr);
    }
    // Deleting textures needs their context to be current, so it is made current again, and is
    // destroyed last. The benchmarks destroy their pipelines before this runs at the end of their
    // scope.
    ~GpuImages() {
        kil_opengl_context_make_current(shared);
        for (kil_image* img : images)
            kil_opengl_image_destroy(img);
        kil_opengl_context_make_current(nullptr);
        kil_opengl_context_destroy(shared);
    }
};

void GpuFused(benchmark::State& state) {
    GpuImages gpu;
    kil_pipeline* p = Chain(KIL_RUNMODE_OPENGL, gpu.shared);
    // One render covers the whole chain, from the first image straight to the last; the three
    // intermediates stay unused here.
    for (auto _ : state)
        kil_pipeline_render(p, gpu.images[0], gpu.images[4]);
    kil_pipeline_destroy(p);
}

void GpuUnfused(benchmark::State& state) {
    GpuImages gpu;
    kil_pipeline* p[4];
    for (int i = 0; i < 4; ++i)
        p[i] = Chain(KIL_RUNMODE_OPENGL, gpu.shared, i);
    // An iteration is one frame through all four pipelines in order, each reading what the one
    // before wrote. The result ends up in images[4], as in GpuFused.
    for (auto _ : state)
        for (int i = 0; i < 4; ++i)
            kil_pipeline_render(p[i], gpu.images[i], gpu.images[i + 1]);
    for (kil_pipeline* q : p)
        kil_pipeline_destroy(q);
}

void DemosaicPipeline(benchmark::State& state) {
    kil_image* in = Pattern();  // a mosaic of four elements per site
    kil_image_intrinsics d = Describe();
    kil_image* out = kil_image_create(&d);
    kil_pipeline* p = kil_pipeline_create(KIL_RUNMODE_CPU, nullptr, nullptr);
    kil_pipeline_initialize(p, nullptr);
    // No index is requested because this filter is not configured any further.
    kil_pipeline_filter_push_back(p, KIL_FILTER_DEMOSIAC_FIRST + 2, nullptr);
    kil_pipeline_filter_compile(p);
    for (auto _ : state) {
        kil_pipeline_render(p, in, out);
        benchmark::DoNotOptimize(out->data[0]);
    }
    kil_pipeline_destroy(p);
    kil_image_destroy(in);
    kil_image_destroy(out);
}

void DemosaicSwscale(benchmark::State& state) {
    // The mosaic has one byte per site, 2073600 in all, and the output four bytes per pixel.
    std::vector<uint8_t> bayer(size_t(kWidth) * kHeight), out(size_t(kWidth) * kHeight * 4);
    // The index is wider here than in Pattern, but the cast keeps bits 24 to 31 of the product, so
    // the same index gives the same byte in both.
    for (size_t i = 0; i < bayer.size(); ++i)
        bayer[i] = uint8_t((i * 2654435761u) >> 24);
    // Source and destination have the same size, so the work is the conversion from Bayer to RGBA
    // and no scaling.
    SwsContext* sws = sws_getContext(kWidth, kHeight, AV_PIX_FMT_BAYER_RGGB8, kWidth, kHeight, AV_PIX_FMT_RGBA,
                                     SWS_POINT, nullptr, nullptr, nullptr);
    if (!sws) {
        state.SkipWithError("libswscale refused the conversion");
        return;
    }
    // Both formats are packed into a single plane, so the other three pointers and strides stay
    // empty. Strides are in bytes: 1920 for the mosaic, 7680 for RGBA.
    const uint8_t* src[4] = {bayer.data(), nullptr, nullptr, nullptr};
    const int src_stride[4] = {kWidth, 0, 0, 0};
    uint8_t* dst[4] = {out.data(), nullptr, nullptr, nullptr};
    const int dst_stride[4] = {kWidth * 4, 0, 0, 0};
    for (auto _ : state) {
        // The slice starts at row 0 and is kHeight rows high, so one call converts the whole
        // image.
        sws_scale(sws, src, src_stride, 0, kHeight, dst, dst_stride);
        benchmark::DoNotOptimize(out[0]);
    }
    sws_freeContext(sws);
}

}  // namespace

int main(int argc, char** argv) {
    // The names double as lookup keys for the ratios after the run and must match them exactly.
    for (auto [name, fn] :
         {std::pair{"chain/cpu_pipeline", CpuPipeline}, std::pair{"chain/plain_loop", PlainLoop},
          std::pair{"chain/gpu_fused", GpuFused}, std::pair{"chain/gpu_unfused", GpuUnfused},
          std::pair{"bayer/cpu_pipeline", DemosaicPipeline}, std::pair{"bayer/swscale", DemosaicSwscale}})
        benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("\n");
    for (auto& [name, ms] : reporter.times)
        std::printf("%s: %.1f frames per second\n", name.c_str(), ms > 0 ? 1000.0 / ms : 0.0);
    // Gives 0 for a benchmark that was not run, which makes the checks below skip a ratio instead
    // of dividing by zero.
    auto at = [&](const char* n) {
        auto f = reporter.times.find(n);
        return f == reporter.times.end() ? 0.0 : f->second;
    };
    // Times are divided the other way round from speeds: 40 ms for the loop against 8 ms for the
    // pipeline prints 5.00, five times as fast.
    if (at("chain/cpu_pipeline") > 0)
        std::printf("CPU pipeline / plain loop (target: at least 4): %.2f\n",
                    at("chain/plain_loop") / at("chain/cpu_pipeline"));
    if (at("chain/gpu_fused") > 0)
        std::printf("fused / unfused (target: at least 1.5): %.2f\n", at("chain/gpu_unfused") / at("chain/gpu_fused"));
    if (at("bayer/cpu_pipeline") > 0)
        std::printf("demosaic: libswscale time / pipeline time (target: at least 1): %.2f\n",
                    at("bayer/swscale") / at("bayer/cpu_pipeline"));
    return 0;
}

// Pixel-wise filters on one thread: the colour matrix, levels and vibrance
// on a 1920 x 1080 RGBA image in 8-bit and float elements, vector form
// against scalar form; and the 4:2:0 planar conversion to RGBA against
// libswscale's yuv420p to rgba at the same size. Prints the ratios
// (targets: vector at least 3x scalar; planar at least 0.8x libswscale).
// Also a packed 4:2:2 (uyvy422) frame to RGBA through the interleave filter
// on the row runner with 8 pool threads, against libswscale with 8 threads
// (target: at least 0.8x).
#include <benchmark/benchmark.h>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "CollectingReporter.h"
#include "kavro/kcore/kcore_msgq.h"
#include "kavro/kil/kil_filter.h"
#include "kavro/kil/kil_threadpool.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

kil_image_intrinsics Describe(uint8_t channels, uint32_t datatype, uint32_t planar) {
    kil_image_intrinsics d;
    std::memset(&d, 0, sizeof d);
    kil_initialize_intrinsics(&d);
    d.width = kWidth;
    d.height = kHeight;
    d.channels = channels;
    d.datatype = datatype;
    d.planar = planar;
    return d;
}

// An RGBA image of varied colours.
kil_image* Pattern(uint32_t datatype) {
    kil_image_intrinsics d = Describe(4, datatype, 0);
    kil_image* img = kil_image_create(&d);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            for (int k = 0; k < 4; ++k) {
                int v = (x * (k + 3) + y * (5 - k)) & 255;
                size_t i = (size_t(y) * kWidth + x) * 4 + k;
                if (datatype == 1)
                    img->data[i] = uint8_t(v);
                else
                    reinterpret_cast<float*>(img->data)[i] = float(v) / 255.0f;
            }
    return img;
}

using Run = int (*)(kil_filter_tag*, int32_t, int32_t, int32_t, int32_t);

struct Filter {
    const char* name;
    kil_filter_type type;
    Run vector;
    Run scalar;
};

const Filter kFilters[] = {
    {"ccmatrix", KIL_FILTER_CCMATRIX, kil_filter_ccmatrix_run_cpu_sse2, kil_filter_ccmatrix_run_cpu},
    {"levels", KIL_FILTER_LEVELS, kil_filter_levels_run_cpu_sse, kil_filter_levels_run_cpu},
    {"vibrance", KIL_FILTER_VIBRANCE, kil_filter_vibrance_run_cpu_sse2, kil_filter_vibrance_run_cpu},
};

void Configure(kil_filter_tag* f) {
    float matrix[9] = {0.6f, 0.3f, 0.1f, 0.2f, 0.7f, 0.1f, 0.1f, 0.2f, 0.8f};
    float bp = 0.1f, wp = 0.9f, vibrance = 1.6f;
    kil_filter_configure(f, "matrix", matrix);
    kil_filter_configure(f, "input_bp", &bp);
    kil_filter_configure(f, "input_wp", &wp);
    kil_filter_configure(f, "vibrance", &vibrance);
}

void RunFilter(benchmark::State& state, const Filter& filter, uint32_t datatype, bool vector) {
    kil_image* in = Pattern(datatype);
    kil_image_intrinsics d = Describe(4, datatype, 0);
    kil_image* out = kil_image_create(&d);
    kil_filter_tag* f = kil_filter_create(filter.type);
    Configure(f);
    int32_t cpu = KIL_RUNMODE_CPU;
    kil_filter_configure(f, "runmode", &cpu);
    kil_filter_configure(f, "input", in);
    kil_filter_configure(f, "output", out);
    Run run = vector ? filter.vector : filter.scalar;
    for (auto _ : state) {
        run(f, 0, kHeight, 0, kWidth);
        benchmark::DoNotOptimize(out->data[0]);
    }
    kil_filter_destroy(f);
    kil_image_destroy(in);
    kil_image_destroy(out);
}

struct Yuv420 {
    std::vector<uint8_t> y, u, v;
    Yuv420() : y(size_t(kWidth) * kHeight), u(size_t(kWidth / 2) * (kHeight / 2)), v(u.size()) {
        for (size_t i = 0; i < y.size(); ++i)
            y[i] = uint8_t(16 + (i * 7) % 219);
        for (size_t i = 0; i < u.size(); ++i) {
            u[i] = uint8_t(16 + (i * 3) % 224);
            v[i] = uint8_t(16 + (i * 5) % 224);
        }
    }
};

void PlanarFilter(benchmark::State& state) {
    Yuv420 frame;
    kil_image_intrinsics fmt = Describe(3, 1, 1);
    fmt.colormodel = KIL_COLORMODEL_YUV;
    fmt.subsampling = KIL_SUBSAMPLING_420;
    kil_image* in = kil_image_create_empty(&fmt);
    kil_image_set_planar_ptr(in, 0, frame.y.data());
    kil_image_set_planar_ptr(in, 1, frame.u.data());
    kil_image_set_planar_ptr(in, 2, frame.v.data());
    kil_image_intrinsics d = Describe(4, 1, 0);
    kil_image* out = kil_image_create(&d);
    kil_filter_tag* f = kil_filter_create(KIL_FILTER_PLANAR_TO_RGBA);
    int32_t cpu = KIL_RUNMODE_CPU;
    kil_filter_configure(f, "runmode", &cpu);
    kil_filter_configure(f, "input", in);
    kil_filter_configure(f, "output", out);
    kil_filter_configure(f, "format", &fmt);
    for (auto _ : state) {
        kil_filter_planar_to_rgba_run_cpu(f, 0, kHeight, 0, kWidth);
        benchmark::DoNotOptimize(out->data[0]);
    }
    kil_filter_destroy(f);
    kil_image_destroy(in);
    kil_image_destroy(out);
}

void PlanarSwscale(benchmark::State& state) {
    Yuv420 frame;
    std::vector<uint8_t> out(size_t(kWidth) * kHeight * 4);
    SwsContext* sws = sws_getContext(kWidth, kHeight, AV_PIX_FMT_YUV420P, kWidth, kHeight, AV_PIX_FMT_RGBA, SWS_POINT,
                                     nullptr, nullptr, nullptr);
    const uint8_t* src[4] = {frame.y.data(), frame.u.data(), frame.v.data(), nullptr};
    const int src_stride[4] = {kWidth, kWidth / 2, kWidth / 2, 0};
    uint8_t* dst[4] = {out.data(), nullptr, nullptr, nullptr};
    const int dst_stride[4] = {kWidth * 4, 0, 0, 0};
    for (auto _ : state) {
        sws_scale(sws, src, src_stride, 0, kHeight, dst, dst_stride);
        benchmark::DoNotOptimize(out[0]);
    }
    sws_freeContext(sws);
}

std::vector<uint8_t> PackedFrame() {
    std::vector<uint8_t> frame(size_t(kWidth) * kHeight * 2);
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = uint8_t(16 + (i * 13) % 220);
    return frame;
}

void InterleaveRunner(benchmark::State& state) {
    std::vector<uint8_t> frame = PackedFrame();
    kil_image_intrinsics d = Describe(3, 1, 0);
    d.subsampling = KIL_SUBSAMPLING_422;
    d.rowstride = kWidth * 2;
    kil_image* in = kil_image_create_empty(&d);
    kil_image_set_interleaved_ptr(in, frame.data());
    kil_image_intrinsics o = Describe(4, 1, 0);
    kil_image* out = kil_image_create(&o);
    kil_image_intrinsics fmt = d;
    fmt.colormodel = KIL_COLORMODEL_YUV;
    kil_filter_tag* f = kil_filter_create(KIL_FILTER_INTERLEAVE_TO_RGBA);
    int32_t cpu = KIL_RUNMODE_CPU;
    kil_filter_configure(f, "runmode", &cpu);
    kil_filter_configure(f, "input", in);
    kil_filter_configure(f, "output", out);
    kil_filter_configure(f, "format", &fmt);
    kcore_threadpool* pool = kcore_threadpool_create();
    kcore_threadpool_init(pool, 8, nullptr);
    kil_threadpool_rowmgr* rows = kil_threadpool_rowmgr_create();
    kcore_threadpool_configure(pool, kil_threadpool_rowmgr_job, rows);
    for (auto _ : state) {
        kil_threadpool_rowmgr_init(rows, f);
        kcore_threadpool_start(pool, nullptr);
        kcore_threadpool_wait(pool);
        benchmark::DoNotOptimize(out->data[0]);
    }
    kcore_threadpool_destroy(pool);
    kil_threadpool_rowmgr_deinit(rows);
    kil_threadpool_rowmgr_destroy(rows);
    kil_filter_destroy(f);
    kil_image_destroy(in);
    kil_image_destroy(out);
}

void InterleaveSwscale(benchmark::State& state) {
    std::vector<uint8_t> frame = PackedFrame();
    SwsContext* sws = sws_alloc_context();
    av_opt_set_int(sws, "srcw", kWidth, 0);
    av_opt_set_int(sws, "srch", kHeight, 0);
    av_opt_set_int(sws, "src_format", AV_PIX_FMT_UYVY422, 0);
    av_opt_set_int(sws, "dstw", kWidth, 0);
    av_opt_set_int(sws, "dsth", kHeight, 0);
    av_opt_set_int(sws, "dst_format", AV_PIX_FMT_RGBA, 0);
    av_opt_set_int(sws, "sws_flags", SWS_POINT, 0);
    av_opt_set_int(sws, "threads", 8, 0);
    if (sws_init_context(sws, nullptr, nullptr) < 0) {
        state.SkipWithError("libswscale refused the conversion");
        sws_freeContext(sws);
        return;
    }
    AVFrame* src = av_frame_alloc();
    AVFrame* dst = av_frame_alloc();
    src->format = AV_PIX_FMT_UYVY422;
    src->width = kWidth;
    src->height = kHeight;
    src->data[0] = frame.data();
    src->linesize[0] = kWidth * 2;
    dst->format = AV_PIX_FMT_RGBA;
    dst->width = kWidth;
    dst->height = kHeight;
    av_frame_get_buffer(dst, 0);
    for (auto _ : state) {
        sws_scale_frame(sws, dst, src);
        benchmark::DoNotOptimize(dst->data[0][0]);
    }
    src->data[0] = nullptr;
    av_frame_free(&src);
    av_frame_free(&dst);
    sws_freeContext(sws);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> pairs;
    for (const Filter& f : kFilters)
        for (uint32_t datatype : {1u, 0x2000000u}) {
            std::string base = std::string(f.name) + (datatype == 1 ? "/8bit" : "/float");
            for (bool vector : {true, false})
                benchmark::RegisterBenchmark(
                    (base + (vector ? "/vector" : "/scalar")).c_str(),
                    [f, datatype, vector](benchmark::State& s) { RunFilter(s, f, datatype, vector); })
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime();
            pairs.push_back(base);
        }
    benchmark::RegisterBenchmark("planar420/kil", PlanarFilter)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("planar420/swscale", PlanarSwscale)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("uyvy422/kil8", InterleaveRunner)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("uyvy422/swscale8", InterleaveSwscale)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("\n");
    for (const std::string& base : pairs) {
        auto v = reporter.times.find(base + "/vector"), s = reporter.times.find(base + "/scalar");
        if (v != reporter.times.end() && s != reporter.times.end() && v->second > 0)
            std::printf("%s: scalar time / vector time (target: at least 3): %.2f\n", base.c_str(),
                        s->second / v->second);
    }
    auto k = reporter.times.find("planar420/kil"), w = reporter.times.find("planar420/swscale");
    if (k != reporter.times.end() && w != reporter.times.end() && k->second > 0)
        std::printf("planar420: libswscale time / filter time (target: at least 0.8): %.2f\n", w->second / k->second);
    auto ki = reporter.times.find("uyvy422/kil8"), ws = reporter.times.find("uyvy422/swscale8");
    if (ki != reporter.times.end() && ws != reporter.times.end() && ki->second > 0)
        std::printf("uyvy422, 8 threads: libswscale time / filter time (target: at least 0.8): %.2f\n",
                    ws->second / ki->second);
    return 0;
}

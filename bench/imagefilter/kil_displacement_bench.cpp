// A 1920 x 1080 8-bit RGBA frame warped through a CPU-mode lens
// displacement map (one map point per pixel, built as the shared context's
// map cache builds it: 79 x 59 mesh, rotation, scale, a fisheye re-pointed
// to rectilinear): the displacement-map filter in the CPU pipeline (its 8
// workers) against ffmpeg's remap run in-process through libavfilter with 8
// threads, given the same map as integer source positions (gray16le).
// Prints the map's build time, frames per second and the ratio (target: the
// pipeline at least as fast as libavfilter).
#include <benchmark/benchmark.h>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
}

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "CollectingReporter.h"
#include "kavro/kil/geomesh.h"
#include "kavro/kil/kil_displacementmap.h"
#include "kavro/kil/kil_filter.h"
#include "kavro/kil/kil_pipeline.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kThreads = 8;

// The lens map's pixels; the build time goes to *ms.
float* BuildLensMap(double* ms) {
    auto start = std::chrono::steady_clock::now();
    float* pixels = static_cast<float*>(std::malloc(size_t(kWidth) * kHeight * 8));
    geomesh* m = geomesh_create(79, 59);
    geomesh_init(m, kWidth, kHeight, kWidth * 3, 3, kWidth, kHeight, kWidth * 3, 3, 0);
    geomesh_transform_rotate(m, 2.0f);
    geomesh_transform_scale(m, 1.05f, 1.05f);
    geomesh_transform_repoint_src_to_dst(m, 2, 0, 1.0f, 0, 0, 0);
    geomesh_generate_displacement_map(m, kWidth, kHeight, pixels);
    geomesh_destroy(m);
    *ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return pixels;
}

kil_image* Pattern() {
    kil_image_intrinsics d;
    std::memset(&d, 0, sizeof d);
    kil_initialize_intrinsics(&d);
    d.width = kWidth;
    d.height = kHeight;
    d.channels = 4;
    kil_image* img = kil_image_create(&d);
    for (uint32_t i = 0; i < img->buffersize; ++i)
        img->data[i] = uint8_t((i * 2654435761u) >> 24);
    return img;
}

double gMapMs = 0;

void PipelineWarp(benchmark::State& state) {
    kil_displacementmap* map = kil_displacementmap_create(kWidth, kHeight, kWidth * 8, BuildLensMap(&gMapMs), 0);
    kil_image* in = Pattern();
    kil_image* out = Pattern();
    kil_pipeline* p = kil_pipeline_create(KIL_RUNMODE_CPU, nullptr, nullptr);
    kil_pipeline_initialize(p, nullptr);
    int32_t index = 0;
    kil_pipeline_filter_push_back(p, KIL_FILTER_DISPLACEMENTMAP, &index);
    kil_pipeline_filter_configure(p, index, "dmap", map);
    kil_pipeline_filter_compile(p);
    for (auto _ : state) {
        kil_pipeline_render(p, in, out);
        benchmark::DoNotOptimize(out->data[0]);
    }
    kil_pipeline_destroy(p);
    kil_image_destroy(in);
    kil_image_destroy(out);
    kil_displacementmap_destroy(map);
}

AVFrame* Frame(AVPixelFormat format) {
    AVFrame* f = av_frame_alloc();
    f->format = format;
    f->width = kWidth;
    f->height = kHeight;
    if (av_frame_get_buffer(f, 0) < 0)
        av_frame_free(&f);
    return f;
}

struct RemapGraph {
    AVFilterGraph* graph = nullptr;
    AVFilterContext *source = nullptr, *xmap = nullptr, *ymap = nullptr, *sink = nullptr;

    bool build() {
        graph = avfilter_graph_alloc();
        if (!graph)
            return false;
        graph->nb_threads = kThreads;
        char rgba[160], grey[160];
        std::snprintf(rgba, sizeof rgba, "video_size=%dx%d:pix_fmt=%d:time_base=1/25:pixel_aspect=1/1", kWidth, kHeight,
                      int(AV_PIX_FMT_RGBA));
        std::snprintf(grey, sizeof grey, "video_size=%dx%d:pix_fmt=%d:time_base=1/25:pixel_aspect=1/1", kWidth, kHeight,
                      int(AV_PIX_FMT_GRAY16LE));
        AVFilterContext* remap = nullptr;
        const AVFilter* buffer = avfilter_get_by_name("buffer");
        return avfilter_graph_create_filter(&source, buffer, "source", rgba, nullptr, graph) >= 0 &&
               avfilter_graph_create_filter(&xmap, buffer, "xmap", grey, nullptr, graph) >= 0 &&
               avfilter_graph_create_filter(&ymap, buffer, "ymap", grey, nullptr, graph) >= 0 &&
               avfilter_graph_create_filter(&remap, avfilter_get_by_name("remap"), "remap", nullptr, nullptr, graph) >=
                   0 &&
               avfilter_graph_create_filter(&sink, avfilter_get_by_name("buffersink"), "sink", nullptr, nullptr,
                                            graph) >= 0 &&
               avfilter_link(source, 0, remap, 0) >= 0 && avfilter_link(xmap, 0, remap, 1) >= 0 &&
               avfilter_link(ymap, 0, remap, 2) >= 0 && avfilter_link(remap, 0, sink, 0) >= 0 &&
               avfilter_graph_config(graph, nullptr) >= 0;
    }
    ~RemapGraph() { avfilter_graph_free(&graph); }
};

void FfmpegRemap(benchmark::State& state) {
    double ms = 0;
    float* map = BuildLensMap(&ms);
    kil_image* pattern = Pattern();
    AVFrame* source = Frame(AV_PIX_FMT_RGBA);
    AVFrame* xs = Frame(AV_PIX_FMT_GRAY16LE);
    AVFrame* ys = Frame(AV_PIX_FMT_GRAY16LE);
    AVFrame* out = av_frame_alloc();
    RemapGraph g;
    if (!source || !xs || !ys || !out || !g.build()) {
        state.SkipWithError("libavfilter could not build the remap graph");
    } else {
        for (int y = 0; y < kHeight; ++y) {
            std::memcpy(source->data[0] + size_t(y) * size_t(source->linesize[0]),
                        pattern->data + size_t(y) * size_t(pattern->rowstride), size_t(kWidth) * 4);
            auto* xrow = reinterpret_cast<uint16_t*>(xs->data[0] + size_t(y) * size_t(xs->linesize[0]));
            auto* yrow = reinterpret_cast<uint16_t*>(ys->data[0] + size_t(y) * size_t(ys->linesize[0]));
            for (int x = 0; x < kWidth; ++x) {
                // The same source position, rounded; outside is remap's fill.
                const float* uv = map + (size_t(y) * kWidth + size_t(x)) * 2;
                long sx = std::lround(float(x) - uv[0] * kWidth), sy = std::lround(float(y) - uv[1] * kHeight);
                bool inside = sx >= 0 && sx < kWidth && sy >= 0 && sy < kHeight;
                xrow[x] = uint16_t(inside ? sx : 65535);
                yrow[x] = uint16_t(inside ? sy : 65535);
            }
        }
        int64_t pts = 0;
        for (auto _ : state) {
            source->pts = xs->pts = ys->pts = pts++;
            if (av_buffersrc_add_frame_flags(g.source, source, AV_BUFFERSRC_FLAG_KEEP_REF) < 0 ||
                av_buffersrc_add_frame_flags(g.xmap, xs, AV_BUFFERSRC_FLAG_KEEP_REF) < 0 ||
                av_buffersrc_add_frame_flags(g.ymap, ys, AV_BUFFERSRC_FLAG_KEEP_REF) < 0) {
                state.SkipWithError("libavfilter refused a frame");
                break;
            }
            while (av_buffersink_get_frame(g.sink, out) >= 0) {
                benchmark::DoNotOptimize(out->data[0][0]);
                av_frame_unref(out);
            }
        }
    }
    av_frame_free(&source);
    av_frame_free(&xs);
    av_frame_free(&ys);
    av_frame_free(&out);
    kil_image_destroy(pattern);
    std::free(map);
}

}  // namespace

int main(int argc, char** argv) {
    for (auto [name, fn] :
         {std::pair{"warp/cpu_pipeline", PipelineWarp}, std::pair{"warp/libavfilter_remap", FfmpegRemap}})
        benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMillisecond)->UseRealTime();
    CollectingReporter reporter;
    if (RunCollectingFrameRates(argc, argv, reporter) != 0)
        return 1;
    std::printf("lens map (1920 x 1080, one point per pixel) built in %.1f ms\n", gMapMs);
    if (reporter.at("warp/cpu_pipeline") > 0)
        std::printf("warp: libavfilter time / pipeline time (target: at least 1): %.2f\n",
                    reporter.at("warp/libavfilter_remap") / reporter.at("warp/cpu_pipeline"));
    return 0;
}

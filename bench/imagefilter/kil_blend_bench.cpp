// A dissolve of two 1920 x 1080 8-bit RGBA images: the CPU pipeline (its
// 8 workers, the background configured on the dissolve filter) against
// ffmpeg's blend filter ("normal" mode with the same opacity) run in-process
// through libavfilter with 8 threads, on the same pixels as planar GBRA.
// Prints frames per second and the ratio (target: the pipeline at least as
// fast as libavfilter).
#include <benchmark/benchmark.h>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
}

#include <cstdio>
#include <cstring>
#include <string>

#include "CollectingReporter.h"
#include "kavro/kil/kil_filter.h"
#include "kavro/kil/kil_pipeline.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kThreads = 8;
constexpr float kOpacity = 0.4f;

kil_image* Pattern(uint32_t seed) {
    kil_image_intrinsics d;
    std::memset(&d, 0, sizeof d);
    kil_initialize_intrinsics(&d);
    d.width = kWidth;
    d.height = kHeight;
    d.channels = 4;
    kil_image* img = kil_image_create(&d);
    for (uint32_t i = 0; i < img->buffersize; ++i)
        img->data[i] = uint8_t(((i + seed) * 2654435761u) >> 24);
    return img;
}

void PipelineDissolve(benchmark::State& state) {
    kil_image* in = Pattern(0);
    kil_image* bg = Pattern(12345);
    kil_image* out = Pattern(0);
    kil_pipeline* p = kil_pipeline_create(KIL_RUNMODE_CPU, nullptr, nullptr);
    kil_pipeline_initialize(p, nullptr);
    int32_t index = 0;
    kil_pipeline_filter_push_back(p, KIL_FILTER_BLEND_DISSOLVE, &index);
    float amount = kOpacity;
    kil_pipeline_filter_configure(p, index, "amount", &amount);
    kil_pipeline_filter_configure(p, index, "bg", bg);
    kil_pipeline_filter_compile(p);
    for (auto _ : state) {
        kil_pipeline_render(p, in, out);
        benchmark::DoNotOptimize(out->data[0]);
    }
    kil_pipeline_destroy(p);
    for (kil_image* i : {in, bg, out})
        kil_image_destroy(i);
}

// A GBRA frame holding an RGBA image's pixels.
AVFrame* PlanarFrame(const kil_image* rgba) {
    AVFrame* f = av_frame_alloc();
    f->format = AV_PIX_FMT_GBRAP;
    f->width = kWidth;
    f->height = kHeight;
    if (av_frame_get_buffer(f, 0) < 0) {
        av_frame_free(&f);
        return nullptr;
    }
    static const int kPlaneOf[4] = {2, 0, 1, 3};  // r, g, b, a go to planes 2, 0, 1, 3
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            for (int k = 0; k < 4; ++k)
                f->data[kPlaneOf[k]][size_t(y) * size_t(f->linesize[kPlaneOf[k]]) + size_t(x)] =
                    rgba->data[size_t(y) * size_t(rgba->rowstride) + size_t(x) * 4 + size_t(k)];
    return f;
}

struct BlendGraph {
    AVFilterGraph* graph = nullptr;
    AVFilterContext *top = nullptr, *bottom = nullptr, *sink = nullptr;

    bool build() {
        graph = avfilter_graph_alloc();
        if (!graph)
            return false;
        graph->nb_threads = kThreads;
        char args[160];
        std::snprintf(args, sizeof args, "video_size=%dx%d:pix_fmt=%d:time_base=1/25:pixel_aspect=1/1", kWidth, kHeight,
                      int(AV_PIX_FMT_GBRAP));
        char blendArgs[80];
        std::snprintf(blendArgs, sizeof blendArgs, "all_mode=normal:all_opacity=%.2f", double(kOpacity));
        AVFilterContext* blend = nullptr;
        const AVFilter* buffer = avfilter_get_by_name("buffer");
        return avfilter_graph_create_filter(&top, buffer, "top", args, nullptr, graph) >= 0 &&
               avfilter_graph_create_filter(&bottom, buffer, "bottom", args, nullptr, graph) >= 0 &&
               avfilter_graph_create_filter(&blend, avfilter_get_by_name("blend"), "blend", blendArgs, nullptr,
                                            graph) >= 0 &&
               avfilter_graph_create_filter(&sink, avfilter_get_by_name("buffersink"), "sink", nullptr, nullptr,
                                            graph) >= 0 &&
               avfilter_link(top, 0, blend, 0) >= 0 && avfilter_link(bottom, 0, blend, 1) >= 0 &&
               avfilter_link(blend, 0, sink, 0) >= 0 && avfilter_graph_config(graph, nullptr) >= 0;
    }
    ~BlendGraph() { avfilter_graph_free(&graph); }
};

void FfmpegBlend(benchmark::State& state) {
    BlendGraph g;
    kil_image* a = Pattern(0);
    kil_image* b = Pattern(12345);
    AVFrame* top = PlanarFrame(a);
    AVFrame* bottom = PlanarFrame(b);
    AVFrame* out = av_frame_alloc();
    kil_image_destroy(a);
    kil_image_destroy(b);
    if (!g.build() || !top || !bottom || !out) {
        state.SkipWithError("libavfilter could not build the blend graph");
    } else {
        int64_t pts = 0, blended = 0;
        for (auto _ : state) {
            // One frame on each input gives one blended frame; the two
            // frames stay ours (the filter reads them through references).
            top->pts = bottom->pts = pts++;
            if (av_buffersrc_add_frame_flags(g.top, top, AV_BUFFERSRC_FLAG_KEEP_REF) < 0 ||
                av_buffersrc_add_frame_flags(g.bottom, bottom, AV_BUFFERSRC_FLAG_KEEP_REF) < 0) {
                state.SkipWithError("libavfilter refused a frame");
                break;
            }
            while (av_buffersink_get_frame(g.sink, out) >= 0) {
                benchmark::DoNotOptimize(out->data[0][0]);
                av_frame_unref(out);
                ++blended;
            }
        }
        // Frames out per pair in: 1 but for the filter's one-frame lag.
        if (state.iterations() > 0)
            state.counters["blended"] = benchmark::Counter(double(blended) / double(state.iterations()));
    }
    av_frame_free(&top);
    av_frame_free(&bottom);
    av_frame_free(&out);
}

}  // namespace

int main(int argc, char** argv) {
    for (auto [name, fn] :
         {std::pair{"dissolve/cpu_pipeline", PipelineDissolve}, std::pair{"dissolve/libavfilter_blend", FfmpegBlend}})
        benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMillisecond)->UseRealTime();
    CollectingReporter reporter;
    if (RunCollectingFrameRates(argc, argv, reporter) != 0)
        return 1;
    if (reporter.at("dissolve/cpu_pipeline") > 0)
        std::printf("dissolve: libavfilter time / pipeline time (target: at least 1): %.2f\n",
                    reporter.at("dissolve/libavfilter_blend") / reporter.at("dissolve/cpu_pipeline"));
    return 0;
}

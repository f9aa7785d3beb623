// A 33 x 33 x 33 3D LUT and a 5-tap FIR pair (horizontal, then vertical)
// over a 1920 x 1080 8-bit RGBA image on the CPU pipeline (its workers,
// at most 8), against libavfilter in the same process with 8 slice
// threads: lut3d (trilinear) on the RGBA frame, and convolution by rows
// then by columns on the same pixels as planar GBRA, its own format (so
// that no conversion is timed). Prints frames per second and the ratios
// libavfilter time / pipeline time (target: at least 1 each).
#include <benchmark/benchmark.h>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
}

#include <unistd.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "CollectingReporter.h"
#include "kavro/kil/kil_colormap.h"
#include "kavro/kil/kil_filter.h"
#include "kavro/kil/kil_pipeline.h"

namespace {

// kCube is the number of entries along one axis, so indices run from 0 to 32. Cube, CubeFile and
// Entry all use it, which keeps the table in memory and the file on disk the same size.
constexpr int kWidth = 1920, kHeight = 1080, kCube = 33;
// The weights are symmetric and add up to 1, so a flat area keeps its level. FirAvfilter spells
// the same kernel as integers 1 2 4 2 1 with a factor of 0.1; change both together or the two
// sides no longer do the same work.
const float kKernel[5] = {0.1f, 0.2f, 0.4f, 0.2f, 0.1f};

// The cube's entry for red, green and blue indices: a gentle grade.
void Entry(int r, int g, int b, float out[3]) {
    // Dividing by kCube - 1 rather than kCube puts the last index exactly on 1: index 16 gives 0.5
    // and index 32 gives 1.0.
    float x = float(r) / (kCube - 1), y = float(g) / (kCube - 1), z = float(b) / (kCube - 1);
    // The weights inside the power and the root add up to 1, so these results stay within 0 to 1;
    // the green line spans 0.05 to 0.95.
    out[0] = std::pow(0.9f * x + 0.1f * y, 0.9f);
    out[1] = 0.05f + 0.9f * y;
    out[2] = std::sqrt(0.7f * z + 0.3f * x);
}

// The caller owns the returned map and releases it with kil_colormap_destroy.
kil_colormap* Cube() {
    kil_colormap* map = kil_colormap_create(kCube, kCube, kCube, 0x2000000);
    // The table is filled as packed triples of floats with red fastest. Entry (r, g, b) starts at
    // float 3 * (r + 33 * (g + 33 * b)), so (1, 2, 0) starts at 3 * 67 = 201.
    float* t = static_cast<float*>(map->table);
    for (int b = 0; b < kCube; ++b)
        for (int g = 0; g < kCube; ++g)
            for (int r = 0; r < kCube; ++r)
                Entry(r, g, b, t + 3 * (r + kCube * (g + kCube * b)));
    return map;
}

// The same cube as a .cube file (red fastest), its path.
std::string CubeFile() {
    // mkstemps writes the unique part over the X's, so this has to be a writable array and not a
    // pointer to a literal. The 5 is the length of the ".cube" suffix it must leave alone; lut3d
    // picks its parser by that extension.
    char path[] = "/tmp/kil_lut_bench_XXXXXX.cube";
    int fd = mkstemps(path, 5);
    FILE* f = fdopen(fd, "w");
    std::fprintf(f, "LUT_3D_SIZE %d\n", kCube);
    // The format has no indices: a line's position alone says which entry it is, so blue must stay
    // outermost and red innermost.
    for (int b = 0; b < kCube; ++b)
        for (int g = 0; g < kCube; ++g)
            for (int r = 0; r < kCube; ++r) {
                float e[3];
                Entry(r, g, b, e);
                // Six decimals round by at most 0.0000005, far below one 8-bit step of about
                // 0.0039.
                std::fprintf(f, "%.6f %.6f %.6f\n", double(e[0]), double(e[1]), double(e[2]));
            }
    // Closing flushes the buffered lines and closes fd too. It has to come before the path is
    // returned, since the filter opens the file by name.
    std::fclose(f);
    return path;
}

kil_image_intrinsics Describe() {
    kil_image_intrinsics d;
    // Zeroing first gives a defined value to any field that neither the initialiser nor the lines
    // below set.
    std::memset(&d, 0, sizeof d);
    kil_initialize_intrinsics(&d);
    d.width = kWidth;
    d.height = kHeight;
    d.channels = 4;
    return d;
}

// The byte depends on its index alone, so RunPipeline and RunAvfilter can build the same picture
// separately. With a 64-bit size_t the product is not cut to 32 bits, and the final cast keeps the
// low eight bits of the sum: for i = 4, 632 / 2 + 1 = 317, which is stored as 61.
uint8_t PatternAt(size_t i) {
    return uint8_t(((i * 2654435761u) >> 24) / 2 + (i / 4) % 128);
}

kil_image* Pattern() {
    kil_image_intrinsics d = Describe();
    kil_image* img = kil_image_create(&d);
    for (uint32_t i = 0; i < img->buffersize; ++i)
        img->data[i] = PatternAt(i);
    return img;
}

// Creating, configuring and compiling the pipeline happens before the loop, so only rendering is
// timed. The same input and output images serve every iteration.
void RunPipeline(benchmark::State& state, bool lut) {
    kil_image* in = Pattern();
    kil_image_intrinsics d = Describe();
    kil_image* out = kil_image_create(&d);
    kil_colormap* map = Cube();
    kil_pipeline* p = kil_pipeline_create(KIL_RUNMODE_CPU, nullptr, nullptr);
    kil_pipeline_initialize(p, nullptr);
    int32_t i = 0;
    if (lut) {
        // push_back reports the new filter's index through i, and configure uses it to address
        // that filter, so the two calls must stay paired in this order.
        kil_pipeline_filter_push_back(p, KIL_FILTER_LUT3D, &i);
        kil_pipeline_filter_configure(p, i, "map", map);
    } else {
        // Both passes receive the same five weights. kKernel has static storage, so the pointer
        // handed over stays valid for as long as the pipeline lives.
        for (kil_filter_type type : {KIL_FILTER_FIR_FIRST + 5, KIL_FILTER_FIR_FIRST + 1}) {
            kil_pipeline_filter_push_back(p, type, &i);
            kil_pipeline_filter_configure(p, i, "kernel", const_cast<float*>(kKernel));
        }
    }
    // Compiling comes after the last push and configure, and before the first render.
    kil_pipeline_filter_compile(p);
    for (auto _ : state) {
        kil_pipeline_render(p, in, out);
        benchmark::DoNotOptimize(out->data[0]);
    }
    // The pipeline goes first because it was given a pointer to the map, which therefore outlives
    // it.
    kil_pipeline_destroy(p);
    kil_colormap_destroy(map);
    kil_image_destroy(in);
    kil_image_destroy(out);
}

void LutPipeline(benchmark::State& state) {
    RunPipeline(state, true);
}

void FirPipeline(benchmark::State& state) {
    RunPipeline(state, false);
}

// A libavfilter graph from a buffer source of the pixel format through the
// chain to a sink, with 8 slice threads.
struct Graph {
    AVFilterGraph* graph = nullptr;
    // Both contexts belong to the graph and are freed with it; they are not to be freed
    // separately.
    AVFilterContext* source = nullptr;
    AVFilterContext* sink = nullptr;

    // Returns false if any step fails. Whatever was allocated by then is left in graph for the
    // destructor, so a caller just drops the object.
    bool build(AVPixelFormat format, const std::string& chain) {
        graph = avfilter_graph_alloc();
        // The thread settings have to be in place before the first filter is added to the graph.
        graph->nb_threads = 8;
        graph->thread_type = AVFILTER_THREAD_SLICE;
        char args[160];
        // The buffer source needs a time base, but the rate in it paces nothing: frames run as
        // fast as they are pushed and pulled.
        std::snprintf(args, sizeof args, "video_size=%dx%d:pix_fmt=%d:time_base=1/25:pixel_aspect=1/1", kWidth, kHeight,
                      int(format));
        if (avfilter_graph_create_filter(&source, avfilter_get_by_name("buffer"), "in", args, nullptr, graph) < 0 ||
            avfilter_graph_create_filter(&sink, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr, graph) < 0)
            return false;
        AVFilterInOut* outputs = avfilter_inout_alloc();
        AVFilterInOut* inputs = avfilter_inout_alloc();
        // The names are from the parser's point of view: the source supplies an open output and
        // the sink offers an open input. "in" and "out" are the labels the parser assumes for the
        // unlabelled ends of the chain. They are duplicated because avfilter_inout_free frees
        // them.
        outputs->name = av_strdup("in");
        outputs->filter_ctx = source;
        inputs->name = av_strdup("out");
        inputs->filter_ctx = sink;
        // Configuring runs only if parsing succeeded. Parsing may consume or replace both lists,
        // so they are freed afterwards through the updated pointers on either outcome.
        int ok = avfilter_graph_parse_ptr(graph, chain.c_str(), &inputs, &outputs, nullptr) >= 0 &&
                 avfilter_graph_config(graph, nullptr) >= 0;
        avfilter_inout_free(&inputs);
        avfilter_inout_free(&outputs);
        return ok;
    }
    ~Graph() { avfilter_graph_free(&graph); }
};

void RunAvfilter(benchmark::State& state, AVPixelFormat format, const std::string& chain) {
    Graph g;
    if (!g.build(format, chain)) {
        state.SkipWithError("libavfilter graph not built");
        return;
    }
    AVFrame* frame = av_frame_alloc();
    frame->format = format;
    frame->width = kWidth;
    frame->height = kHeight;
    // Format and size must be set before this call. Alignment may make a row longer than its
    // pixels, so the writes below step by linesize and not by width.
    av_frame_get_buffer(frame, 32);
    // The pattern's pixels; planar GBRA takes G, B, R, A from R, G, B, A.
    const int plane_of[4] = {2, 0, 1, 3};
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            for (int c = 0; c < 4; ++c) {
                // The index is that of a tightly packed RGBA image whatever the frame's layout: x
                // = 1, y = 1, c = 2 gives 1921 * 4 + 2 = 7686.
                size_t i = (size_t(y) * kWidth + x) * 4 + size_t(c);
                if (format == AV_PIX_FMT_RGBA)
                    frame->data[0][y * frame->linesize[0] + x * 4 + c] = PatternAt(i);
                else
                    frame->data[plane_of[c]][y * frame->linesize[plane_of[c]] + x] = PatternAt(i);
            }
    AVFrame* out = av_frame_alloc();
    int64_t pts = 0;
    for (auto _ : state) {
        frame->pts = pts++;
        // KEEP_REF leaves the frame with this function; without it the graph would take over its
        // buffers and the next iteration would have nothing to send. Pulling from the sink makes
        // the graph do the filtering within the timed iteration.
        if (av_buffersrc_add_frame_flags(g.source, frame, AV_BUFFERSRC_FLAG_KEEP_REF) < 0 ||
            av_buffersink_get_frame(g.sink, out) < 0) {
            state.SkipWithError("libavfilter run failed");
            // Leaving the loop rather than returning lets the frees below run.
            break;
        }
        benchmark::DoNotOptimize(out->data[0][0]);
        // Drops the result's buffer so that out is empty for the next pull and the memory can be
        // reused.
        av_frame_unref(out);
    }
    av_frame_free(&out);
    av_frame_free(&frame);
}

void LutAvfilter(benchmark::State& state) {
    std::string cube = CubeFile();
    RunAvfilter(state, AV_PIX_FMT_RGBA, "lut3d=file=" + cube + ":interp=trilinear");
    // The file has to exist until the graph has been built inside RunAvfilter; each call writes
    // and removes its own.
    unlink(cube.c_str());
}

void FirAvfilter(benchmark::State& state) {
    std::string rows, columns;
    // Planes 0 to 2 are G, B and R. Alpha, plane 3, gets no options and so keeps the filter's
    // default matrix, which copies it.
    for (int plane = 0; plane < 3; ++plane) {
        std::string p = std::to_string(plane);
        // For plane 0 the rows string gets "0m=1 2 4 2 1:0rdiv=0.1:0mode=row". The integers add up
        // to 10, and rdiv scales that back to 1.
        std::string common = p + "m=1 2 4 2 1:" + p + "rdiv=0.1:" + p + "mode=";
        rows += (plane ? ":" : "") + common + "row";
        columns += (plane ? ":" : "") + common + "column";
    }
    RunAvfilter(state, AV_PIX_FMT_GBRAP, "convolution=" + rows + ",convolution=" + columns);
}

}  // namespace

int main(int argc, char** argv) {
    // These names are also the keys looked up after the run, so renaming one here means renaming
    // it in the ratios below.
    for (auto [name, fn] : {std::pair{"lut3d/cpu_pipeline", LutPipeline}, std::pair{"lut3d/libavfilter", LutAvfilter},
                            std::pair{"fir/cpu_pipeline", FirPipeline}, std::pair{"fir/libavfilter", FirAvfilter}})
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
    // A benchmark that did not run, for example because of a name filter, reads as 0. The checks
    // below then skip a ratio whose divisor is missing; a missing numerator prints as 0.00.
    auto at = [&](const char* n) {
        auto f = reporter.times.find(n);
        return f == reporter.times.end() ? 0.0 : f->second;
    };
    if (at("lut3d/cpu_pipeline") > 0)
        std::printf("3D LUT: libavfilter time / pipeline time (target: at least 1): %.2f\n",
                    at("lut3d/libavfilter") / at("lut3d/cpu_pipeline"));
    if (at("fir/cpu_pipeline") > 0)
        std::printf("FIR pair: libavfilter time / pipeline time (target: at least 1): %.2f\n",
                    at("fir/libavfilter") / at("fir/cpu_pipeline"));
    return 0;
}

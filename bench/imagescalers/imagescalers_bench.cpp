// Scales 1920 x 1080 to 1280 x 720 and 960 x 540 to 1920 x 1080 BGRA with
// the Lanczos and bilinear scalers and, in the same run, with libswscale's
// sws_scale_frame (SWS_LANCZOS on 8 threads, SWS_BILINEAR on 2, the
// bilinear scaler's two bands), then prints libswscale time / our time for
// each (target: at least 1.0).
#include <benchmark/benchmark.h>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "CollectingReporter.h"
#include "kavro/imagescalers/BilinearScaler.h"
#include "kavro/imagescalers/LanczosScaler.h"

namespace {

struct Case {
    const char* name;
    int srcW, srcH, dstW, dstH;
};
const Case kCases[] = {{"down1080to720", 1920, 1080, 1280, 720}, {"up540to1080", 960, 540, 1920, 1080}};

// A BGRA frame with gradients and fine detail.
AVFrame* MakeFrame(int width, int height, bool fill) {
    AVFrame* f = av_frame_alloc();
    f->format = AV_PIX_FMT_BGRA;
    f->width = width;
    f->height = height;
    av_frame_get_buffer(f, 32);
    if (fill) {
        for (int y = 0; y < height; ++y) {
            uint8_t* row = f->data[0] + static_cast<ptrdiff_t>(y) * f->linesize[0];
            for (int x = 0; x < width; ++x) {
                row[x * 4 + 0] = static_cast<uint8_t>(x * 255 / width);
                row[x * 4 + 1] = static_cast<uint8_t>(y * 255 / height);
                row[x * 4 + 2] = static_cast<uint8_t>((x ^ y) * 7);
                row[x * 4 + 3] = 255;
            }
        }
    }
    return f;
}

void Ours(benchmark::State& state, const Case& c, bool lanczos) {
    AVFrame* src = MakeFrame(c.srcW, c.srcH, true);
    AVFrame* dst = MakeFrame(c.dstW, c.dstH, false);
    CMemAlloc allocator;
    CImageScalerConverterRGB32ToQuickTime lanczosScaler(&allocator);
    CBilinearScalerRGB32 bilinearScaler(&allocator);
    for (auto _ : state) {
        if (lanczos)
            lanczosScaler.ScaleToQuickTimeBGRA(src->data[0], c.srcW, c.srcH, src->linesize[0], dst->data[0], c.dstW,
                                               c.dstH, dst->linesize[0]);
        else
            bilinearScaler.ScaleToBGRA(src->data[0], c.srcW, c.srcH, src->linesize[0], dst->data[0], c.dstW, c.dstH,
                                       dst->linesize[0], 0, 0);
        benchmark::DoNotOptimize(dst->data[0][0]);
    }
    av_frame_free(&src);
    av_frame_free(&dst);
}

void Swscale(benchmark::State& state, const Case& c, int flags, int threads) {
    AVFrame* src = MakeFrame(c.srcW, c.srcH, true);
    AVFrame* dst = MakeFrame(c.dstW, c.dstH, false);
    SwsContext* ctx = sws_alloc_context();
    av_opt_set_int(ctx, "srcw", c.srcW, 0);
    av_opt_set_int(ctx, "srch", c.srcH, 0);
    av_opt_set_int(ctx, "src_format", AV_PIX_FMT_BGRA, 0);
    av_opt_set_int(ctx, "dstw", c.dstW, 0);
    av_opt_set_int(ctx, "dsth", c.dstH, 0);
    av_opt_set_int(ctx, "dst_format", AV_PIX_FMT_BGRA, 0);
    av_opt_set_int(ctx, "sws_flags", flags, 0);
    av_opt_set_int(ctx, "threads", threads, 0);
    if (sws_init_context(ctx, nullptr, nullptr) < 0) {
        state.SkipWithError("libswscale refused the context");
    } else {
        for (auto _ : state) {
            sws_scale_frame(ctx, dst, src);
            benchmark::DoNotOptimize(dst->data[0][0]);
        }
    }
    sws_freeContext(ctx);
    av_frame_free(&src);
    av_frame_free(&dst);
}

}  // namespace

int main(int argc, char** argv) {
    for (const Case& c : kCases) {
        const std::string n = c.name;
        benchmark::RegisterBenchmark((n + "/lanczos/ours").c_str(), [c](benchmark::State& s) { Ours(s, c, true); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark((n + "/lanczos/swscale8").c_str(),
                                     [c](benchmark::State& s) { Swscale(s, c, SWS_LANCZOS, 8); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark((n + "/bilinear/ours").c_str(), [c](benchmark::State& s) { Ours(s, c, false); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark((n + "/bilinear/swscale2").c_str(),
                                     [c](benchmark::State& s) { Swscale(s, c, SWS_BILINEAR, 2); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    benchmark::Initialize(&argc, argv);
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nlibswscale time / our time (target: at least 1.0):\n");
    for (const Case& c : kCases) {
        for (const char* kind : {"lanczos", "bilinear"}) {
            const std::string base = std::string(c.name) + "/" + kind + "/";
            auto ours = reporter.times.find(base + "ours");
            auto theirs = reporter.times.find(base + (std::string(kind) == "lanczos" ? "swscale8" : "swscale2"));
            if (ours != reporter.times.end() && theirs != reporter.times.end())
                std::printf("  %s %s: %.2fx\n", c.name, kind, theirs->second / ours->second);
        }
    }
    return 0;
}

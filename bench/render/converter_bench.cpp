// Converts one 1920 x 1080 planar 4:2:0 frame to BGRA with the render
// pipeline's converter stage on its four CPU workers (the synchronous path:
// a pooled destination, the even row split, the workers' hand-off), and in
// the same run with libswscale's sws_scale_frame (yuv420p to bgra, four
// threads). Prints libswscale's time / ours (target: at least 1.0).
#include <benchmark/benchmark.h>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "CollectingReporter.h"
#include "kavro/kil/kil_pipeline.h"
#include "kavro/playlist/SXMediaPlayerPlayListRenderInfoVisual.h"
#include "kavro/render/SXMediaPlayerConverterManager.h"
#include "kavro/render/SXMediaPlayerImage.h"
#include "kavro/render/SXMediaPlayerImageManager.h"
#include "kavro/render/SXMediaPlayerRendererVisual.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
namespace E = SXMediaPlayerEnums;

// Luma and chroma ramps with some fine detail, in the engine's planar
// layout (luma, then the Cb and Cr planes of 960 x 540).
void Fill(uint8_t* luma) {
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            luma[y * kWidth + x] = static_cast<uint8_t>(16 + (x * 219 / kWidth + (x ^ y) % 9));
    uint8_t* cb = luma + kWidth * kHeight;
    uint8_t* cr = cb + (kWidth / 2) * (kHeight / 2);
    for (int y = 0; y < kHeight / 2; ++y)
        for (int x = 0; x < kWidth / 2; ++x) {
            cb[y * (kWidth / 2) + x] = static_cast<uint8_t>(16 + x * 224 / (kWidth / 2));
            cr[y * (kWidth / 2) + x] = static_cast<uint8_t>(16 + y * 224 / (kHeight / 2));
        }
}

void Ours(benchmark::State& state) {
    kil_force_runmode(1);
    SXMediaPlayerRendererVisual renderer(E::RENDERQUALITY_PLAYBACK, false);
    SXMediaPlayerConverterManager& converter = *renderer.GetConverterManager();
    SXMediaPlayerPlayListRenderInfoVisualSync record;
    auto* node = new SXMediaPlayerPlayListRenderInfoVisualNodeVideoSync;
    SXMediaPlayerPlayListRenderInfoVisualNode* pushed = node;
    record.PushBackRenderInfoVisualNode(&pushed);
    // The source stays the benchmark's (the pool refuses it back); each
    // converted frame goes back to the pool, whose buffer the next one
    // reuses.
    SXMediaPlayerImage source;
    source.Alloc(kWidth, kHeight, E::COLORSPACE_YUV420_PLANAR, E::BITDEPTH_8, 0);
    Fill(source.Buffer());
    for (auto _ : state) {
        node->leftEyeImage = &source;
        if (converter.ConvertImagesSync(&record) != SXMediaPlayerError::ERROR_OKAY) {
            state.SkipWithError("conversion failed");
            break;
        }
        benchmark::DoNotOptimize(node->leftEyeImage->Buffer());
        renderer.ReleaseImage(node->leftEyeImage);
    }
    node->leftEyeImage = nullptr;
}

void Swscale(benchmark::State& state) {
    AVFrame* src = av_frame_alloc();
    src->format = AV_PIX_FMT_YUV420P;
    src->width = kWidth;
    src->height = kHeight;
    av_frame_get_buffer(src, 32);
    std::vector<uint8_t> frame(kWidth * kHeight * 3 / 2);
    Fill(frame.data());
    for (int y = 0; y < kHeight; ++y)
        std::memcpy(src->data[0] + y * src->linesize[0], frame.data() + y * kWidth, kWidth);
    for (int plane = 1; plane < 3; ++plane)
        for (int y = 0; y < kHeight / 2; ++y)
            std::memcpy(src->data[plane] + y * src->linesize[plane],
                        frame.data() + kWidth * kHeight + (plane - 1) * (kWidth / 2) * (kHeight / 2) + y * (kWidth / 2),
                        kWidth / 2);
    AVFrame* dst = av_frame_alloc();
    dst->format = AV_PIX_FMT_BGRA;
    dst->width = kWidth;
    dst->height = kHeight;
    av_frame_get_buffer(dst, 32);
    SwsContext* sws = sws_alloc_context();
    av_opt_set_int(sws, "srcw", kWidth, 0);
    av_opt_set_int(sws, "srch", kHeight, 0);
    av_opt_set_int(sws, "src_format", AV_PIX_FMT_YUV420P, 0);
    av_opt_set_int(sws, "dstw", kWidth, 0);
    av_opt_set_int(sws, "dsth", kHeight, 0);
    av_opt_set_int(sws, "dst_format", AV_PIX_FMT_BGRA, 0);
    av_opt_set_int(sws, "sws_flags", SWS_POINT, 0);
    av_opt_set_int(sws, "threads", 4, 0);
    if (sws_init_context(sws, nullptr, nullptr) < 0) {
        state.SkipWithError("libswscale refused the context");
    } else {
        for (auto _ : state) {
            sws_scale_frame(sws, dst, src);
            benchmark::DoNotOptimize(dst->data[0]);
            benchmark::ClobberMemory();
        }
    }
    sws_freeContext(sws);
    av_frame_free(&src);
    av_frame_free(&dst);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::RegisterBenchmark("yuv420p1080/converter_4_workers", Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("yuv420p1080/sws_scale_frame_4_threads", Swscale)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    CollectingReporter reporter;
    if (RunCollectingFrameRates(argc, argv, reporter) != 0)
        return 1;
    const double ours = reporter.at("yuv420p1080/converter_4_workers");
    const double theirs = reporter.at("yuv420p1080/sws_scale_frame_4_threads");
    if (ours > 0 && theirs > 0)
        std::printf(
            "\nyuv420p to BGRA, 4 threads: converter %.3f ms, sws_scale_frame %.3f ms per frame; "
            "libswscale / converter %.2fx (target: at least 1.0x)\n",
            ours, theirs, theirs / ours);
    return 0;
}

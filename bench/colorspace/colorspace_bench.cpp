// Converts one 1920 x 1080 planar 4:2:0 frame to BGRA (positions 2, 1, 0, 3)
// on one thread: with the 4:2:0 row converter two rows at a time, and in the
// same run with libswscale (sws_scale, SWS_POINT, YUV420P to BGRA). Also the
// planar 4:2:2 and packed 4:2:2 row converters over frames of the same size.
// Prints our time / libswscale time for 4:2:0 (target: at most 2.0).
#include <benchmark/benchmark.h>

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <cstdint>
#include <cstdio>
#include <vector>

#include "CollectingReporter.h"
#include "kavro/entries/SXMediaPlayerColorSpaceConverter.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// A frame with luma and chroma ramps and some fine detail.
AVFrame* MakeFrame(AVPixelFormat format) {
    AVFrame* f = av_frame_alloc();
    f->format = format;
    f->width = kWidth;
    f->height = kHeight;
    av_frame_get_buffer(f, 32);
    const bool packed = format == AV_PIX_FMT_YUYV422;
    const int chromaRows = format == AV_PIX_FMT_YUV420P ? kHeight / 2 : kHeight;
    for (int y = 0; y < kHeight; ++y) {
        uint8_t* row = f->data[0] + static_cast<ptrdiff_t>(y) * f->linesize[0];
        for (int x = 0; x < kWidth; ++x) {
            const uint8_t luma = static_cast<uint8_t>(16 + (x * 219 / kWidth + (x ^ y) % 9));
            if (packed) {
                row[2 * x] = luma;
                row[2 * x + 1] = static_cast<uint8_t>((x & 1) ? 16 + y * 224 / kHeight : 16 + x * 224 / kWidth);
            } else {
                row[x] = luma;
            }
        }
    }
    if (!packed) {
        for (int y = 0; y < chromaRows; ++y) {
            for (int x = 0; x < kWidth / 2; ++x) {
                f->data[1][y * f->linesize[1] + x] = static_cast<uint8_t>(16 + x * 224 / (kWidth / 2));
                f->data[2][y * f->linesize[2] + x] = static_cast<uint8_t>(16 + y * 224 / chromaRows);
            }
        }
    }
    return f;
}

// Times `convertRow(dst, frame, y)` over every `step`-th row of a frame of
// that format.
template <typename ConvertRows>
void Ours(benchmark::State& state, AVPixelFormat format, int step, ConvertRows convertRows) {
    AVFrame* src = MakeFrame(format);
    std::vector<uint8_t> dst(static_cast<size_t>(kWidth) * kHeight * 4);
    for (auto _ : state) {
        for (int y = 0; y < kHeight; y += step)
            convertRows(dst.data(), src, y);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    av_frame_free(&src);
}

constexpr size_t kPitch = static_cast<size_t>(kWidth) * 4;

void Ours420(benchmark::State& state) {
    Ours(state, AV_PIX_FMT_YUV420P, 2, [](uint8_t* dst, const AVFrame* f, int y) {
        SXMediaPlayerColorSpaceConverter::YUV_420Planar_To_RGBA_8(
            dst + y * kPitch, dst + (y + 1) * kPitch, f->data[0] + y * f->linesize[0],
            f->data[0] + (y + 1) * f->linesize[0], f->data[1] + (y / 2) * f->linesize[1],
            f->data[2] + (y / 2) * f->linesize[2], kWidth, 2, 1, 0, 3);
    });
}

void Ours422Planar(benchmark::State& state) {
    Ours(state, AV_PIX_FMT_YUV422P, 1, [](uint8_t* dst, const AVFrame* f, int y) {
        SXMediaPlayerColorSpaceConverter::YUV_422Planar_To_RGBA_8(dst + y * kPitch, f->data[0] + y * f->linesize[0],
                                                                  f->data[1] + y * f->linesize[1],
                                                                  f->data[2] + y * f->linesize[2], kWidth, 2, 1, 0, 3);
    });
}

void Ours422Packed(benchmark::State& state) {
    Ours(state, AV_PIX_FMT_YUYV422, 1, [](uint8_t* dst, const AVFrame* f, int y) {
        SXMediaPlayerColorSpaceConverter::YUV_422Packed_To_RGBA_8(dst + y * kPitch, f->data[0] + y * f->linesize[0],
                                                                  kWidth, 2, 1, 0, 3, 0, 1, 2, 3);
    });
}

void Swscale420(benchmark::State& state) {
    AVFrame* src = MakeFrame(AV_PIX_FMT_YUV420P);
    AVFrame* dst = av_frame_alloc();
    dst->format = AV_PIX_FMT_BGRA;
    dst->width = kWidth;
    dst->height = kHeight;
    av_frame_get_buffer(dst, 32);
    SwsContext* sws = sws_getContext(kWidth, kHeight, AV_PIX_FMT_YUV420P, kWidth, kHeight, AV_PIX_FMT_BGRA, SWS_POINT,
                                     nullptr, nullptr, nullptr);
    for (auto _ : state) {
        sws_scale(sws, src->data, src->linesize, 0, kHeight, dst->data, dst->linesize);
        benchmark::DoNotOptimize(dst->data[0]);
        benchmark::ClobberMemory();
    }
    sws_freeContext(sws);
    av_frame_free(&src);
    av_frame_free(&dst);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::RegisterBenchmark("yuv420p1080/ours", Ours420)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("yuv420p1080/swscale", Swscale420)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("yuv422p1080/ours", Ours422Planar)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("yuyv422_1080/ours", Ours422Packed)->Unit(benchmark::kMillisecond)->UseRealTime();
    CollectingReporter reporter;
    if (RunCollectingFrameRates(argc, argv, reporter) != 0)
        return 1;
    const double ours = reporter.at("yuv420p1080/ours"), theirs = reporter.at("yuv420p1080/swscale");
    if (ours > 0 && theirs > 0)
        std::printf(
            "\nyuv420p to BGRA: ours %.3f ms, libswscale %.3f ms per frame; ours / libswscale %.2f "
            "(target: at most 2.0)\n",
            ours, theirs, ours / theirs);
    return 0;
}

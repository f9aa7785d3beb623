// Scales 1920 x 1080 to 1280 x 720 and 960 x 540 to 1920 x 1080 BGRA with
// the Lanczos and bilinear scalers and, in the same run, with libswscale's
// sws_scale_frame (SWS_LANCZOS on 8 threads, SWS_BILINEAR on 2, the
// bilinear scaler's two bands). Then converts 1920 x 1080 BGRA to NV12 with
// the SSE2 converter against sws_scale_frame on one thread (SWS_AREA), and
// scales NV12 1920 x 1080 to 1280 x 720 (bytes 255, R, G, B) with the NV12
// member of the Lanczos family against SWS_LANCZOS on 8 threads. Prints
// libswscale time / our time for each (target: at least 1.0).
#include <benchmark/benchmark.h>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "CollectingReporter.h"
#include "kavro/imagescalers/BilinearScaler.h"
#include "kavro/imagescalers/LanczosFamily.h"
#include "kavro/imagescalers/LanczosScaler.h"
#include "kavro/imagescalers/RGBToNV12.h"

namespace {

// One scaling job in pixels. For the entries of kCases, name is also the first part of the
// benchmark names and of the keys used to find their results.
struct Case {
    const char* name;
    int srcW, srcH, dstW, dstH;
};
// The first case shrinks both sides by 1.5, the second doubles them.
const Case kCases[] = {{"down1080to720", 1920, 1080, 1280, 720}, {"up540to1080", 960, 540, 1920, 1080}};

// A BGRA frame with gradients and fine detail (or of another format, left
// as allocated).
AVFrame* MakeFrame(int width, int height, bool fill, AVPixelFormat format = AV_PIX_FMT_BGRA) {
    AVFrame* f = av_frame_alloc();
    f->format = format;
    f->width = width;
    f->height = height;
    // Uses the format and size set just above. Rows may be padded to the alignment, so users of
    // the frame go by linesize.
    av_frame_get_buffer(f, 32);
    // Filling writes four bytes per pixel into the first plane, so it suits packed 32-bit formats
    // only; the callers that ask for NV12 pass false.
    if (fill) {
        for (int y = 0; y < height; ++y) {
            uint8_t* row = f->data[0] + static_cast<ptrdiff_t>(y) * f->linesize[0];
            for (int x = 0; x < width; ++x) {
                // The ramp runs from 0 to 254, since the last column gives 1919 * 255 / 1920 = 254
                // at a width of 1920.
                row[x * 4 + 0] = static_cast<uint8_t>(x * 255 / width);
                row[x * 4 + 1] = static_cast<uint8_t>(y * 255 / height);
                // The product wraps at 256, which makes the fine detail: x = 5, y = 3 gives 6 * 7
                // = 42, while x = 64, y = 0 gives 448, stored as 192.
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
    // Declared before the scalers that hold its address, so it is destroyed after them.
    CMemAlloc allocator;
    // Both scalers are built outside the loop and kept across iterations, so construction is not
    // timed.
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

// An NV12 frame: the BGRA test frame through libswscale.
AVFrame* MakeNV12(int width, int height) {
    AVFrame* bgra = MakeFrame(width, height, true);
    AVFrame* nv12 = MakeFrame(width, height, false, AV_PIX_FMT_NV12);
    // Both sizes are equal, so this only converts the format. It runs while a benchmark is being
    // set up and is not part of its time.
    SwsContext* ctx = sws_getContext(width, height, AV_PIX_FMT_BGRA, width, height, AV_PIX_FMT_NV12, SWS_AREA, nullptr,
                                     nullptr, nullptr);
    sws_scale_frame(ctx, nv12, bgra);
    sws_freeContext(ctx);
    av_frame_free(&bgra);
    return nv12;
}

// The BGRA frame to NV12 with the SSE2 converter, BT.601 video range.
void OursToNV12(benchmark::State& state) {
    AVFrame* src = MakeFrame(1920, 1080, true);
    // NV12 takes 1.5 bytes per pixel: 2073600 bytes of luma followed by 1036800 of interleaved
    // chroma, 3110400 together.
    std::vector<unsigned char> dst(size_t(1920) * 1080 * 3 / 2);
    CImageConverterRGBToNV12 converter;
    // The coefficients live in the converter object and are set up once, with shift assigned
    // before they are computed. Keep both lines ahead of the first conversion.
    converter.coefficients.shift = 16;
    converter.coefficients.ComputeCoefficients(1);
    for (auto _ : state) {
        converter.Convert8bitRGBAToNV12_SSE2(src->data[0], static_cast<unsigned long>(src->linesize[0]), dst.data(),
                                             1920, 1920, 1080, 2, 1, 0, 3);
        benchmark::DoNotOptimize(dst[0]);
    }
    av_frame_free(&src);
}

// NV12 1920 x 1080 to 1280 x 720 with the family's NV12 member.
void OursNV12(benchmark::State& state) {
    AVFrame* src = MakeNV12(1920, 1080);
    // The member reads the chroma plane pitch × height after the luma.
    std::vector<unsigned char> packed(size_t(1920) * 1080 * 3 / 2);
    // Rows 0 to 1079 come from the luma plane and the other 540 from the chroma plane, so y = 1100
    // copies chroma row 20. A chroma row is also 1920 bytes wide, holding 960 pairs.
    for (int y = 0; y < 1080 + 540; ++y) {
        const uint8_t* row = y < 1080 ? src->data[0] + ptrdiff_t(y) * src->linesize[0]
                                      : src->data[1] + ptrdiff_t(y - 1080) * src->linesize[1];
        // Copies just the 1920 bytes of picture, leaving out any padding at the end of the frame's
        // rows.
        std::copy(row, row + 1920, packed.begin() + ptrdiff_t(y) * 1920);
    }
    // The same pixel format as the swscale run of this case, so both write four bytes per pixel in
    // the same order.
    AVFrame* dst = MakeFrame(1280, 720, false, AV_PIX_FMT_ARGB);
    CMemAlloc allocator;
    CImageScalerConverterNV12ToRGB scaler(&allocator);
    for (auto _ : state) {
        scaler.ScaleToBGRA(packed.data(), 1920, 1080, 1920, dst->data[0], 1280, 720, dst->linesize[0], 0);
        benchmark::DoNotOptimize(dst->data[0][0]);
    }
    av_frame_free(&src);
    av_frame_free(&dst);
}

void Swscale(benchmark::State& state, const Case& c, int flags, int threads, AVPixelFormat srcFormat = AV_PIX_FMT_BGRA,
             AVPixelFormat dstFormat = AV_PIX_FMT_BGRA) {
    // The source is built with the same helpers as in our own benchmarks, so both sides scale the
    // same picture.
    AVFrame* src = srcFormat == AV_PIX_FMT_NV12 ? MakeNV12(c.srcW, c.srcH) : MakeFrame(c.srcW, c.srcH, true);
    AVFrame* dst = MakeFrame(c.dstW, c.dstH, false, dstFormat);
    // The context is set up through options because sws_getContext has no parameter for the number
    // of threads. All options have to be set before sws_init_context.
    SwsContext* ctx = sws_alloc_context();
    av_opt_set_int(ctx, "srcw", c.srcW, 0);
    av_opt_set_int(ctx, "srch", c.srcH, 0);
    av_opt_set_int(ctx, "src_format", srcFormat, 0);
    av_opt_set_int(ctx, "dstw", c.dstW, 0);
    av_opt_set_int(ctx, "dsth", c.dstH, 0);
    av_opt_set_int(ctx, "dst_format", dstFormat, 0);
    av_opt_set_int(ctx, "sws_flags", flags, 0);
    av_opt_set_int(ctx, "threads", threads, 0);
    // A refused context skips the loop but still reaches the frees below.
    if (sws_init_context(ctx, nullptr, nullptr) < 0) {
        state.SkipWithError("libswscale refused the context");
    } else {
        for (auto _ : state) {
            sws_scale_frame(ctx, dst, src);
            benchmark::DoNotOptimize(dst->data[0][0]);
        }
    }
    // Releases the context whether or not its initialisation succeeded.
    sws_freeContext(ctx);
    av_frame_free(&src);
    av_frame_free(&dst);
}

}  // namespace

int main(int argc, char** argv) {
    for (const Case& c : kCases) {
        const std::string n = c.name;
        // The lambda captures the case by value, so it does not depend on the loop's reference.
        // The joined name is a temporary, which is enough because the library keeps its own copy.
        benchmark::RegisterBenchmark((n + "/lanczos/ours").c_str(), [c](benchmark::State& s) { Ours(s, c, true); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        // The digit at the end of the name is the thread count passed to Swscale. The lookups
        // below spell it out again, so the two must change together.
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
    // Equal sizes make Swscale do a pure conversion from BGRA to NV12. The name in this case and
    // the next is not read; the registrations below write theirs out in full.
    const Case convert{"bgra1080toNV12", 1920, 1080, 1920, 1080};
    const Case nv12{"nv12_1080to720", 1920, 1080, 1280, 720};
    benchmark::RegisterBenchmark("bgra1080toNV12/sse2/ours", OursToNV12)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark(
        "bgra1080toNV12/sse2/swscale1",
        [convert](benchmark::State& s) { Swscale(s, convert, SWS_AREA, 1, AV_PIX_FMT_BGRA, AV_PIX_FMT_NV12); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("nv12_1080to720/lanczos/ours", OursNV12)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark(
        "nv12_1080to720/lanczos/swscale8",
        [nv12](benchmark::State& s) { Swscale(s, nv12, SWS_LANCZOS, 8, AV_PIX_FMT_NV12, AV_PIX_FMT_ARGB); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::Initialize(&argc, argv);
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nlibswscale time / our time (target: at least 1.0):\n");
    for (const Case& c : kCases) {
        for (const char* kind : {"lanczos", "bilinear"}) {
            // For the first case and "lanczos" this looks up "down1080to720/lanczos/ours" and
            // "down1080to720/lanczos/swscale8".
            const std::string base = std::string(c.name) + "/" + kind + "/";
            auto ours = reporter.times.find(base + "ours");
            auto theirs = reporter.times.find(base + (std::string(kind) == "lanczos" ? "swscale8" : "swscale2"));
            // A line is printed only if both halves of the pair ran, so a name filter simply
            // shortens the list. The other side's time is on top: 6 ms against our 4 ms prints
            // 1.50x.
            if (ours != reporter.times.end() && theirs != reporter.times.end())
                std::printf("  %s %s: %.2fx\n", c.name, kind, theirs->second / ours->second);
        }
    }
    for (const char* base : {"bgra1080toNV12/sse2/", "nv12_1080to720/lanczos/"}) {
        auto ours = reporter.times.find(std::string(base) + "ours");
        // The first letter tells the two bases apart: the one starting with b is the conversion,
        // whose counterpart ran on one thread, and the other is the NV12 scaling against eight.
        auto theirs = reporter.times.find(std::string(base) + (base[0] == 'b' ? "swscale1" : "swscale8"));
        if (ours != reporter.times.end() && theirs != reporter.times.end())
            std::printf("  %s: %.2fx\n", base, theirs->second / ours->second);
    }
    return 0;
}

// The compositor's 8-bit row kernel over a 1920 x 1080 BGRA frame (1080
// calls of 1920 pixels), with a constant opacity and with the source's
// alpha, against a plain scalar loop of the same blend formula and against
// memcpy of the target's bytes, in the same run. Prints the ratios (targets:
// the kernel at least 4 times as fast as the scalar loop, and within 3 times
// of memcpy), from the wall time and from the thread's processor time, which
// is the steadier of the two on a busy machine.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "CollectingReporter.h"
#include "kavro/render/SXMediaPlayerCompositorUtilities.h"

namespace {

constexpr unsigned kWidth = 1920, kHeight = 1080;
constexpr size_t kRowBytes = size_t{4} * kWidth;
constexpr double kConstantOpacity = 0.3, kAlphaOpacity = 0.8;

struct Frames {
    std::vector<uint8_t> source, target;
    Frames() : source(kRowBytes * kHeight), target(kRowBytes * kHeight) {
        std::mt19937 random(55);
        for (auto& b : source)
            b = static_cast<uint8_t>(random());
        for (auto& b : target)
            b = static_cast<uint8_t>(random());
    }
};

Frames& Shared() {
    static Frames frames;
    return frames;
}

void Kernel(benchmark::State& state, double opacity, bool useAlpha) {
    Frames& f = Shared();
    for (auto _ : state) {
        for (unsigned y = 0; y < kHeight; ++y)
            SXMediaPlayerCompositorUtilities::CompositeRGBA_SSE_8(f.source.data() + kRowBytes * y,
                                                                  f.target.data() + kRowBytes * y, kWidth, kWidth,
                                                                  opacity, 0, 2, 1, 0, 3, useAlpha);
        benchmark::ClobberMemory();
    }
}

// The blend written as a plain loop: trunc(s × v + t × (1 − v) + 0.5) per
// colour byte, v the opacity or (alpha / 255) × opacity, alpha the larger.
void Scalar(benchmark::State& state, double opacity, bool useAlpha) {
    Frames& f = Shared();
    for (auto _ : state) {
        for (unsigned y = 0; y < kHeight; ++y) {
            const uint8_t* s = f.source.data() + kRowBytes * y;
            uint8_t* t = f.target.data() + kRowBytes * y;
            for (unsigned x = 0; x < kWidth; ++x, s += 4, t += 4) {
                const double v = useAlpha ? (s[3] / 255.0) * opacity : opacity;
                for (int c = 0; c < (useAlpha ? 3 : 4); ++c)
                    t[c] = static_cast<uint8_t>(s[c] * v + t[c] * (1.0 - v) + 0.5);
                if (useAlpha)
                    t[3] = s[3] > t[3] ? s[3] : t[3];
            }
        }
        benchmark::ClobberMemory();
    }
}

void Memcpy(benchmark::State& state) {
    Frames& f = Shared();
    for (auto _ : state) {
        for (unsigned y = 0; y < kHeight; ++y)
            std::memcpy(f.target.data() + kRowBytes * y, f.source.data() + kRowBytes * y, kRowBytes);
        benchmark::ClobberMemory();
    }
}

void PrintRatios(const char* what, const std::map<std::string, double>& times) {
    auto at = [&](const std::string& name) {
        auto found = times.find(name);
        return found == times.end() ? 0.0 : found->second;
    };
    const double copy = at("frame1080/memcpy");
    std::printf("%s: scalar loop / kernel (target: at least 4), kernel / memcpy (target: at most 3)\n", what);
    for (const char* kind : {"constant", "alpha"}) {
        const double sse = at(std::string("frame1080/sse/") + kind);
        const double scalar = at(std::string("frame1080/scalar/") + kind);
        if (sse > 0 && scalar > 0 && copy > 0)
            std::printf("  %s: %.2fx faster than the scalar loop, %.2fx the time of memcpy\n", kind, scalar / sse,
                        sse / copy);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::pair<const char*, bool> kinds[] = {{"constant", false}, {"alpha", true}};
    for (const auto& [kind, useAlpha] : kinds) {
        const double opacity = useAlpha ? kAlphaOpacity : kConstantOpacity;
        const bool alpha = useAlpha;
        benchmark::RegisterBenchmark((std::string("frame1080/sse/") + kind).c_str(),
                                     [opacity, alpha](benchmark::State& s) { Kernel(s, opacity, alpha); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark((std::string("frame1080/scalar/") + kind).c_str(),
                                     [opacity, alpha](benchmark::State& s) { Scalar(s, opacity, alpha); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    benchmark::RegisterBenchmark("frame1080/memcpy", Memcpy)->Unit(benchmark::kMillisecond)->UseRealTime();
    TimesReporter reporter;
    if (RunCollecting(argc, argv, reporter) != 0)
        return 1;
    PrintRatios("wall time", reporter.times);
    PrintRatios("processor time", reporter.cpu);
    return 0;
}

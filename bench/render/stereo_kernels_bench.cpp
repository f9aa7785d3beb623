// The stereo display kernels over a 1920 x 1080 BGRA pair (1080 calls of
// 1920 pixels): red-cyan, the optimised anaglyph and side by side, each
// against a plain scalar loop of the same formula, and memcpy of one frame,
// in the same run. Prints the ratios (targets: each kernel at least 4 times
// as fast as its scalar loop, and within 3 times of memcpy), from the wall
// time and from the thread's processor time, the steadier of the two on a
// busy machine.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "CollectingReporter.h"
#include "kavro/render/SXMediaPlayer3DDisplayTypeUtilities.h"

namespace {

using Utilities = SXMediaPlayer3DDisplayTypeUtilities;

constexpr unsigned kWidth = 1920, kHeight = 1080;
constexpr size_t kRowBytes = size_t{4} * kWidth;

struct Frames {
    std::vector<uint8_t> right, left, out;
    Frames() : right(kRowBytes * kHeight), left(kRowBytes * kHeight), out(kRowBytes * kHeight) {
        std::mt19937 random(56);
        for (auto* frame : {&right, &left})
            for (auto& b : *frame)
                b = static_cast<uint8_t>(random());
    }
};

Frames& Shared() {
    static Frames frames;
    return frames;
}

// A row function over the frame, the right eye first as the finisher calls.
using Row = void (*)(const uint8_t* first, const uint8_t* second, uint8_t* out, unsigned n, unsigned r, unsigned g,
                     unsigned b, unsigned a);

void Frame(benchmark::State& state, Row row) {
    Frames& f = Shared();
    for (auto _ : state) {
        for (unsigned y = 0; y < kHeight; ++y)
            row(f.right.data() + kRowBytes * y, f.left.data() + kRowBytes * y, f.out.data() + kRowBytes * y, kWidth, 2,
                1, 0, 3);
        benchmark::ClobberMemory();
    }
}

template <Utilities::RowFunction Kernel>
void Sse(const uint8_t* first, const uint8_t* second, uint8_t* out, unsigned n, unsigned r, unsigned g, unsigned b,
         unsigned a) {
    Kernel(first, second, out, n, r, g, b, a);
}

// The formulas written as plain loops over pixels.
void ScalarRedCyan(const uint8_t* f, const uint8_t* s, uint8_t* o, unsigned n, unsigned r, unsigned g, unsigned b,
                   unsigned a) {
    for (unsigned i = 0; i < n; ++i, f += 4, s += 4, o += 4) {
        o[r] = s[r];
        o[g] = f[g];
        o[b] = f[b];
        o[a] = std::max(f[a], s[a]);
    }
}

void ScalarOptimized(const uint8_t* f, const uint8_t* s, uint8_t* o, unsigned n, unsigned r, unsigned g, unsigned b,
                     unsigned a) {
    auto clamp = [](int v) { return static_cast<uint8_t>(std::min(255, std::max(0, v >> 10))); };
    for (unsigned i = 0; i < n; ++i, f += 4, s += 4, o += 4) {
        o[r] = clamp(467 * s[r] + 513 * s[g] + 180 * s[b] - 44 * f[r] - 90 * f[g] - 2 * f[b]);
        o[g] = clamp(387 * f[r] + 751 * f[g] - 18 * f[b] - 41 * s[r] - 39 * s[g] - 16 * s[b]);
        o[b] = clamp(1256 * f[b] - 74 * f[r] - 116 * f[g] - 15 * s[r] - 22 * s[g] - 5 * s[b]);
        o[a] = std::max(f[a], s[a]);
    }
}

void ScalarSideBySide(const uint8_t* f, const uint8_t* s, uint8_t* o, unsigned n, unsigned, unsigned, unsigned,
                      unsigned) {
    const unsigned half = n / 2;
    for (unsigned k = 0; k < half; ++k)
        for (unsigned c = 0; c < 4; ++c) {
            o[4 * k + c] = static_cast<uint8_t>(s[8 * k + c] / 2 + s[8 * k + 4 + c] / 2);
            o[4 * (half + k) + c] = static_cast<uint8_t>(f[8 * k + c] / 2 + f[8 * k + 4 + c] / 2);
        }
}

void Memcpy(benchmark::State& state) {
    Frames& f = Shared();
    for (auto _ : state) {
        for (unsigned y = 0; y < kHeight; ++y)
            std::memcpy(f.out.data() + kRowBytes * y, f.left.data() + kRowBytes * y, kRowBytes);
        benchmark::ClobberMemory();
    }
}

const char* const kKernels[] = {"redcyan", "optimized", "sidebyside"};

void PrintRatios(const char* what, std::map<std::string, double>& times) {
    const double copy = times["stereo1080/memcpy"];
    std::printf("%s: scalar loop / kernel (target: at least 4), kernel / memcpy (target: at most 3)\n", what);
    for (const char* kernel : kKernels) {
        const double sse = times[std::string("stereo1080/sse/") + kernel];
        const double scalar = times[std::string("stereo1080/scalar/") + kernel];
        if (sse > 0 && scalar > 0 && copy > 0)
            std::printf("  %s: %.2fx faster than the scalar loop, %.2fx the time of memcpy\n", kernel, scalar / sse,
                        sse / copy);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const Row sse[] = {Sse<Utilities::RedCyan_RGBA_SSE_8To8>, Sse<Utilities::Optimized_RGBA_SSE_8To8>,
                       Sse<Utilities::SideBySide_RGBA_SSE_8To8>};
    const Row scalar[] = {ScalarRedCyan, ScalarOptimized, ScalarSideBySide};
    for (size_t k = 0; k < 3; ++k) {
        for (const auto& [form, row] : {std::make_pair("sse", sse[k]), std::make_pair("scalar", scalar[k])})
            benchmark::RegisterBenchmark((std::string("stereo1080/") + form + "/" + kKernels[k]).c_str(),
                                         [row = row](benchmark::State& s) { Frame(s, row); })
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
    }
    benchmark::RegisterBenchmark("stereo1080/memcpy", Memcpy)->Unit(benchmark::kMillisecond)->UseRealTime();
    TimesReporter reporter;
    if (RunCollecting(argc, argv, reporter) != 0)
        return 1;
    PrintRatios("wall time", reporter.times);
    PrintRatios("processor time", reporter.cpu);
    return 0;
}

// Audio chunk paths that run for every video frame, on 1602-frame chunks
// (16-channel float and stereo 16-bit): bit-depth conversions, interleaving
// and deinterleaving, the 16-channel interleave, float scaling and chunk
// addition. Each is timed beside a plain scalar loop doing the same work and
// a memcpy of the same bytes; the ratios are printed at the end (targets:
// every SIMD path at least 3x its scalar loop and within 2x of memcpy).
//
// Only the operation itself is timed: the chunk is refilled untimed before
// each run, so every run sees the same samples, warm in the cache. The
// ratios use each benchmark's fastest run, which other work on the machine
// disturbs least; the table beside it gives the mean as well.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "kavro/render/SXMediaPlayerAudioChunk.h"

namespace {

namespace En = SXMediaPlayerEnums;
using Chunk = SXMediaPlayerAudioChunk;
using Clock = std::chrono::steady_clock;

// One chunk holds 1602 * 16 = 25632 samples in the 16-channel shape (102528 bytes as float) and
// 3204 in stereo (12816 bytes).
constexpr uint32_t kFrames = 1602;

// The plain loops must stay plain: no auto-vectorisation.
#define SCALAR __attribute__((noinline, optimize("no-tree-vectorize")))

// The factor is 1/32767, so 32767 becomes about 1.0 and -32768 lands just below -1.0.
SCALAR void ScalarS16ToF32(const int16_t* s, float* d, size_t n) {
    for (size_t i = 0; i < n; ++i)
        d[i] = s[i] * 3.0518509e-05f;
}

SCALAR void ScalarF32ToS16(const float* s, int16_t* d, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        // Adding 0.5 before the truncating cast rounds a positive sample to the nearest step: 0.5
        // gives 16383.5 + 0.5 = 16384.
        float x = s[i] * 32767.0f + 0.5f;
        // The order of the tests matters. Every comparison with NaN is false, so without the first
        // test a NaN would reach the cast, and casting a float outside the 16-bit range is
        // undefined. Full scale 1.0 gives 32767.5 and is held at 32767.
        d[i] = std::isnan(x) ? 0 : x >= 32767.0f ? 32767 : x <= -32768.0f ? -32768 : static_cast<int16_t>(x);
    }
}

// Writes a rows x columns block out as columns x rows. Rows are channels when interleaving and
// frames when deinterleaving, so one loop serves both. With planar stereo (rows 2, columns 1602)
// the second channel's first sample, s[1602], goes to d[1]. The two buffers must not overlap, as a
// write could destroy a sample not yet read.
template <typename T>
SCALAR void ScalarTranspose(const T* s, T* d, size_t rows, size_t columns) {
    for (size_t r = 0; r < rows; ++r)
        for (size_t c = 0; c < columns; ++c)
            d[c * rows + r] = s[r * columns + c];
}

// Works in place, so the caller has to restore the samples before each run.
SCALAR void ScalarScale(float* d, size_t n, float f) {
    for (size_t i = 0; i < n; ++i)
        d[i] *= f;
}

SCALAR void ScalarAdd(float* d, const float* s, size_t n) {
    for (size_t i = 0; i < n; ++i)
        d[i] += s[i];
}

// A channel count and the layout value that goes with it. Cases keeps pointers to the two
// constants below in closures that run after it has returned, so they need static lifetime.
struct Shape {
    const char* name;
    uint32_t channels;
    En::AudioChannelLayout layout;
};
const Shape kToa = {"toa16", 16, En::AUDIOCHANNELLAYOUT_TOA};
const Shape kStereo = {"stereo", 2, En::AUDIOCHANNELLAYOUT_STEREO};

// Samples of a 16-bit and a float source, the same signal, in [-0.9, 0.9].
struct Source {
    explicit Source(uint32_t channels) : s16(size_t(kFrames) * channels), f32(s16.size()) {
        for (size_t i = 0; i < f32.size(); ++i) {
            // The index runs over all samples, not over frames, so neighbouring channels hold
            // different values and one sine period spans about 628 samples.
            f32[i] = 0.9f * std::sin(0.01f * float(i));
            // The peak is 0.9 * 32767, about 29490, so the cast stays in range.
            s16[i] = static_cast<int16_t>(f32[i] * 32767);
        }
    }
    // Must stay declared before f32: members are initialised in declaration order, and the
    // constructor sizes f32 from s16.size().
    std::vector<int16_t> s16;
    std::vector<float> f32;
};

// Times each run of `op` after an untimed `prepare`; the fastest run goes
// into the counter "fastest_us".
void Timed(benchmark::State& state, const std::function<void()>& prepare, const std::function<void()>& op) {
    // Starts far above any real run in seconds, so the first run replaces it.
    double fastest = 1e9;
    // The library chooses the number of runs from the times reported below, so the work in prepare
    // does not count towards it.
    for (auto _ : state) {
        prepare();
        auto start = Clock::now();
        op();
        // Makes the compiler treat memory as read here, so the writes of op cannot be dropped or
        // moved past the second clock reading.
        benchmark::ClobberMemory();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        fastest = std::min(fastest, seconds);
        // Takes effect only because main registers every benchmark with UseManualTime.
        state.SetIterationTime(seconds);
    }
    state.counters["fastest_us"] = fastest * 1e6;
}

// Keeps each benchmark's fastest run by name.
class FastestReporter : public benchmark::ConsoleReporter {
public:
    // Called by the library with finished results. The counter is stored under the function name
    // alone, without suffixes such as the manual-time mark, so main can look it up by the name it
    // registered.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            auto it = run.counters.find("fastest_us");
            // With repetitions the library also reports aggregates such as the standard deviation
            // under the same function name. Letting them through would overwrite a real time with
            // a statistic.
            if (run.run_type == Run::RT_Iteration && it != run.counters.end())
                fastest[run.run_name.function_name] = it->second;
        }
        // The base class still prints the usual table.
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> fastest;
};

// One case: our chunk operation, its scalar loop and a memcpy of `bytes`.
struct Case {
    // Name of the operation and shape, such as "mul_float/stereo". Main appends "/ours", "/scalar"
    // or "/memcpy" to register the three benchmarks and to find their results.
    std::string name;
    // Only decides whether the final table marks the row as outside the targets.
    bool simd;
    // Size of the memcpy to compare with. The bit-depth cases use the float side, the larger of
    // the two.
    size_t bytes;
    std::function<void(benchmark::State&)> ours, scalar;
};

// Builds the list without running anything. The closures run later from main, so they capture by
// value; a reference to a loop variable or to fill would dangle by then.
std::vector<Case> Cases() {
    std::vector<Case> cases;
    for (const Shape* shape : {&kToa, &kStereo}) {
        const std::string suffix = std::string("/") + shape->name;
        const uint32_t ch = shape->channels;
        const size_t n = size_t(kFrames) * ch;
        // Puts a chunk into a known state before each run. The operations change depth, layout or
        // samples in place, so a second run without this would find its work already done. The
        // depth doubles as the bit count: 1602 * 16 * 32 / 8 = 102528 bytes.
        const auto fill = [shape, ch](Chunk& c, const void* src, En::BitDepth depth, bool interleaved) {
            c.Alloc(kFrames, ch, 48000, depth, En::ENDIAN_LITTLE, shape->layout, interleaved);
            std::memcpy(c.Buffer(), src, size_t(kFrames) * ch * depth / 8);
        };

        cases.push_back({"s16_to_f32" + suffix, true, n * 4,
                         [=](benchmark::State& s) {
                             Source src(ch);
                             Chunk c;
                             Timed(
                                 s, [&] { fill(c, src.s16.data(), En::BITDEPTH_16, true); },
                                 [&] { c.SetBitDepth(En::BITDEPTH_32); });
                         },
                         [=](benchmark::State& s) {
                             Source src(ch);
                             // The plain loop writes to a buffer of its own and leaves its input
                             // alone, which is why prepare is empty here.
                             std::vector<float> out(n);
                             Timed(
                                 s, [] {}, [&] { ScalarS16ToF32(src.s16.data(), out.data(), n); });
                         }});
        cases.push_back({"f32_to_s16" + suffix, true, n * 4,
                         [=](benchmark::State& s) {
                             Source src(ch);
                             Chunk c;
                             Timed(
                                 s, [&] { fill(c, src.f32.data(), En::BITDEPTH_32, true); },
                                 [&] { c.SetBitDepth(En::BITDEPTH_16); });
                         },
                         [=](benchmark::State& s) {
                             Source src(ch);
                             std::vector<int16_t> out(n);
                             Timed(
                                 s, [] {}, [&] { ScalarF32ToS16(src.f32.data(), out.data(), n); });
                         }});
        // Four cases per shape: both directions, each for float and 16-bit samples.
        for (bool toInterleaved : {true, false}) {
            for (bool isFloat : {true, false}) {
                // 16-bit samples are reordered one by one: not a SIMD path.
                const size_t size = isFloat ? 4 : 2;
                const std::string name =
                    std::string(toInterleaved ? "interleave" : "deinterleave") + (isFloat ? "_f32" : "_s16") + suffix;
                cases.push_back(
                    {name, isFloat, n * size,
                     [=](benchmark::State& s) {
                         Source src(ch);
                         Chunk c;
                         // The two vectors differ in type, so the pointer is erased to void. It
                         // points into src, which outlives the timed runs.
                         const void* from = isFloat ? static_cast<const void*>(src.f32.data())
                                                    : static_cast<const void*>(src.s16.data());
                         // The chunk is filled in the opposite arrangement to the one asked for,
                         // so each run has a real reordering to do. The source values are the same
                         // either way; only the flag differs.
                         Timed(
                             s, [&] { fill(c, from, isFloat ? En::BITDEPTH_32 : En::BITDEPTH_16, !toInterleaved); },
                             [&] { toInterleaved ? c.Interleave() : c.Deinterleave(); });
                     },
                     [=](benchmark::State& s) {
                         Source src(ch);
                         // Interleaving reads one row per channel, deinterleaving one row per
                         // frame.
                         const size_t rows = toInterleaved ? ch : kFrames;
                         const size_t columns = toInterleaved ? kFrames : ch;
                         // The sample type is chosen outside the timed part, so the branch costs
                         // the scalar loop nothing.
                         if (isFloat) {
                             std::vector<float> out(n);
                             Timed(
                                 s, [] {}, [&] { ScalarTranspose(src.f32.data(), out.data(), rows, columns); });
                         } else {
                             std::vector<int16_t> out(n);
                             Timed(
                                 s, [] {}, [&] { ScalarTranspose(src.s16.data(), out.data(), rows, columns); });
                         }
                     }});
            }
        }
        // Runs for the 16-channel shape only, from planar float, beside a transpose of 16 rows by
        // 1602 columns.
        if (ch == 16) {
            cases.push_back({"toa_interleave" + suffix, true, n * 4,
                             [=](benchmark::State& s) {
                                 Source src(ch);
                                 Chunk c;
                                 Timed(
                                     s, [&] { fill(c, src.f32.data(), En::BITDEPTH_32, false); },
                                     [&] { c.TOAInterleaveSSE(); });
                             },
                             [=](benchmark::State& s) {
                                 Source src(ch);
                                 std::vector<float> out(n);
                                 Timed(
                                     s, [] {}, [&] { ScalarTranspose(src.f32.data(), out.data(), 16, kFrames); });
                             }});
        }
        cases.push_back({"mul_float" + suffix, true, n * 4,
                         [=](benchmark::State& s) {
                             Source src(ch);
                             Chunk c;
                             Timed(
                                 s, [&] { fill(c, src.f32.data(), En::BITDEPTH_32, true); }, [&] { c *= 0.5f; });
                         },
                         [=](benchmark::State& s) {
                             Source src(ch);
                             std::vector<float> data = src.f32;
                             // The scaling is in place, so the samples are restored each time.
                             // Left alone they would halve on every run and after about 126 runs
                             // fall below the smallest normal float, where arithmetic can be much
                             // slower.
                             Timed(
                                 s, [&] { std::memcpy(data.data(), src.f32.data(), n * 4); },
                                 [&] { ScalarScale(data.data(), n, 0.5f); });
                         }});
        cases.push_back({"add_chunk" + suffix, true, n * 4,
                         [=](benchmark::State& s) {
                             Source src(ch);
                             Chunk a, b;
                             // The right operand is filled once, outside the timed runs. Only the
                             // sum in a is refilled, or its samples would keep growing from run to
                             // run.
                             fill(b, src.f32.data(), En::BITDEPTH_32, true);
                             Timed(
                                 s, [&] { fill(a, src.f32.data(), En::BITDEPTH_32, true); }, [&] { a += b; });
                         },
                         [=](benchmark::State& s) {
                             Source src(ch);
                             std::vector<float> data = src.f32;
                             Timed(
                                 s, [&] { std::memcpy(data.data(), src.f32.data(), n * 4); },
                                 [&] { ScalarAdd(data.data(), src.f32.data(), n); });
                         }});
    }
    return cases;
}

void Memcpy(benchmark::State& s, size_t bytes) {
    // Both vectors are written when constructed, so their pages are already mapped and the first
    // copy does not pay for page faults.
    std::vector<uint8_t> from(bytes, 1), to(bytes);
    Timed(
        s, [] {}, [&] { std::memcpy(to.data(), from.data(), bytes); });
}

}  // namespace

int main(int argc, char** argv) {
    // Kept until the end of main, as the summary walks the same list in the same order.
    const std::vector<Case> cases = Cases();
    for (const Case& c : cases) {
        for (const char* kind : {"ours", "scalar", "memcpy"}) {
            const std::string k = kind;
            // The memcpy closure copies the byte count instead of holding a reference to the case.
            auto fn = k == "ours"     ? c.ours
                      : k == "scalar" ? c.scalar
                                      : [bytes = c.bytes](benchmark::State& s) { Memcpy(s, bytes); };
            benchmark::RegisterBenchmark((c.name + "/" + k).c_str(), fn)
                ->UseManualTime()
                ->Unit(benchmark::kMicrosecond);
        }
    }
    // Reads the benchmark flags, so a filter can leave some of the registered cases out.
    benchmark::Initialize(&argc, argv);
    FastestReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\nfastest runs:\n%-26s %10s %10s %10s %12s %12s\n", "operation", "ours us", "scalar us", "memcpy us",
                "scalar/ours", "ours/memcpy");
    for (const Case& c : cases) {
        auto get = [&](const char* kind) {
            // A benchmark that did not run has no entry and comes back as NaN. A missing "ours"
            // drops the row; a missing scalar or memcpy time shows as nan in its columns.
            auto it = reporter.fastest.find(c.name + "/" + kind);
            return it == reporter.fastest.end() ? NAN : it->second;
        };
        const double ours = get("ours"), scalar = get("scalar"), copy = get("memcpy");
        if (std::isnan(ours))
            continue;
        // With ours 10, scalar 40 and memcpy 8 microseconds the row shows 4.00x and 1.25x.
        std::printf("%-26s %10.2f %10.2f %10.2f %11.2fx %11.2fx%s\n", c.name.c_str(), ours, scalar, copy, scalar / ours,
                    ours / copy, c.simd ? "" : "  (not a SIMD path)");
    }
    // The targets are printed for the reader only; the exit code is 0 whatever the ratios are.
    std::printf("targets for SIMD paths: scalar/ours >= 3, ours/memcpy <= 2\n");
    return 0;
}

// The AVCHD analyser on cards whose index names one playlist in every entry
// and whose playlist names one clip in every play item: the whole analysis
// from INDEX.BDM, at growing sizes up to the largest counts the files can
// hold (65,535 entries, 65,535 play items). Entries share the playlist's
// analysis, so time and memory grow with entries plus items; the counters
// give the process's peak resident size after each size (sizes run in
// growing order, so each peak belongs to its own size or a smaller one).
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <memory>
#include <string>

#include "kavro/Avscope/AAA_AvchdAnalyzer.h"
#include "kavro/Avscope/AVCHD_Records.h"
#include "kavro/testing/AvchdBuilder.h"
#include "kavro/testing/Support.h"

namespace {

namespace av = kavro::avscope;

double PeakResidentMegabytes() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

void BM_RepeatedNamesCard(benchmark::State& state) {
    const auto entries = static_cast<size_t>(state.range(0));
    const auto items = static_cast<size_t>(state.range(1));
    kavro::testing::TempDir dir;
    if (!kavro::testing::avchd::WriteRepeatedNamesCard(dir.path(), entries, items)) {
        state.SkipWithError("could not write the card");
        return;
    }
    size_t clips = 0;
    for (auto _ : state) {
        av::AAA_AvchdAnalyzer a;
        a.initWithPath(dir.file("BDMV/INDEX.BDM"));
        const av::Value result = a.process();
        const auto index = std::dynamic_pointer_cast<av::AVCHD_IndexTable>(result.asRecord());
        clips = index && index->playlistCount() > 0 ? index->playlistAtIndex(entries - 1)->clipCount() : 0;
        benchmark::DoNotOptimize(clips);
    }
    state.counters["clips_last_entry"] = static_cast<double>(clips);
    state.counters["peak_rss_mb"] = PeakResidentMegabytes();
}

BENCHMARK(BM_RepeatedNamesCard)
    ->Args({1000, 1000})
    ->Args({65535, 1})
    ->Args({1, 65535})
    ->Args({65535, 65535})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

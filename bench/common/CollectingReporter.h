// A console reporter that also keeps each benchmark's real time per
// iteration by name, for the ratio lines the benchmark programs print.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

// A benchmark run with repetitions keeps the median of its repetitions.
class CollectingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs)
            if (Kept(run))
                times[run.run_name.function_name] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    // The real time of a benchmark that ran, else 0.
    double at(const std::string& name) const {
        auto found = times.find(name);
        return found == times.end() ? 0.0 : found->second;
    }
    std::map<std::string, double> times;  // milliseconds or as the benchmark's unit

protected:
    // A run of one repetition, or the median of several.
    static bool Kept(const Run& run) {
        return run.run_type == Run::RT_Iteration ||
               (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median");
    }
};

// Keeps each benchmark's processor time per iteration beside its real time:
// the steadier of the two on a busy machine.
class TimesReporter : public CollectingReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs)
            if (Kept(run))
                cpu[run.run_name.function_name] = run.GetAdjustedCPUTime();
        CollectingReporter::ReportRuns(runs);
    }
    std::map<std::string, double> cpu;
};

// The machine's load averages over 1, 5 and 15 minutes, as /proc/loadavg
// gives them, for the line that prints a benchmark's figures.
inline std::string LoadAverages() {
    char text[64] = "";
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (!std::fgets(text, sizeof text, f))
            text[0] = 0;
        std::fclose(f);
    }
    // The 1-, 5- and 15-minute figures: the first three fields.
    std::string line(text);
    size_t end = 0;
    for (int field = 0; field < 3 && end != std::string::npos; ++field)
        end = line.find(' ', end + (field ? 1 : 0));
    line = line.substr(0, end);
    return line.empty() ? std::string("unknown") : line;
}

// Runs the registered benchmarks through the reporter and ends the table
// with an empty line. Returns: 0, or 1 for arguments the benchmark library
// does not know.
inline int RunCollecting(int argc, char** argv, CollectingReporter& reporter) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("\n");
    return 0;
}

// As RunCollecting, then prints each one's frames per second (its unit being
// milliseconds). Returns: as RunCollecting.
inline int RunCollectingFrameRates(int argc, char** argv, CollectingReporter& reporter) {
    if (RunCollecting(argc, argv, reporter) != 0)
        return 1;
    for (auto& [name, ms] : reporter.times)
        std::printf("%s: %.1f frames per second\n", name.c_str(), ms > 0 ? 1000.0 / ms : 0.0);
    return 0;
}

// Benchmarks run in rounds: each pair (ours and its anchor) is registered
// once a round, as "<name>/<round>", so that the pairs take turns and a
// stretch of time when the machine is slow (another program, a noisy
// neighbour of the virtual machine) slows both of one round, not one of
// them. The figure is the median of the rounds' ratios.
inline std::string RoundName(const std::string& name, int round) {
    return name + "/" + std::to_string(round);
}

struct RoundFigures {
    double ours = 0;    // median time of ours
    double anchor = 0;  // median time of the anchor
    double ratio = 0;   // median of the rounds' ours / anchor; 0 when none ran
    double lowest = 0;  // lowest and highest of the rounds' ratios
    double highest = 0;
};

// From times by name (a reporter's real or processor times).
inline RoundFigures RoundRatios(const std::map<std::string, double>& times, const std::string& ours,
                                const std::string& anchor, int rounds) {
    auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values.empty() ? 0.0 : values[values.size() / 2];
    };
    std::vector<double> a, b, ratios;
    for (int round = 1; round <= rounds; ++round) {
        const auto x = times.find(RoundName(ours, round));
        const auto y = times.find(RoundName(anchor, round));
        if (x == times.end() || y == times.end() || x->second <= 0 || y->second <= 0)
            continue;
        a.push_back(x->second);
        b.push_back(y->second);
        ratios.push_back(x->second / y->second);
    }
    RoundFigures f;
    if (ratios.empty())
        return f;
    f.ours = median(a);
    f.anchor = median(b);
    f.ratio = median(ratios);
    f.lowest = *std::min_element(ratios.begin(), ratios.end());
    f.highest = *std::max_element(ratios.begin(), ratios.end());
    return f;
}

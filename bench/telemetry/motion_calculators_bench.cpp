// Runs Initialize of the heading, distance, GPS acceleration,
// distance-to-speed and averaging (0.5 s window) calculators over an hour of
// rows at 18 Hz and at 200 Hz, and once more with the time column stuck for
// 100,000 rows; a plain loop computes the same formulas over arrays. Prints
// the ratios (targets: within 3x of the plain loop; the stuck clock within
// 2x of the evenly spaced rows). The ratios use CPU time: builds running
// beside the benchmark make wall time say little.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kavro/telemetry_data/DataColumnHolder.h"
#include "kavro/telemetry_data/DeltaAndAveraging.h"
#include "kavro/telemetry_data/HeadingCalculators.h"
#include "kavro/telemetry_data/SpeedAndAcceleration.h"

namespace {

using namespace Kinetra;

constexpr double kHour = 3600;
constexpr int kStuckRows = 100000;

// Columns held as arrays: Time, X, Y, Speed, Heading, Dist, Value.
class ArrayHolder : public DataColumnHolder {
public:
    ArrayHolder(int rate, bool stuck) {
        const int rows = static_cast<int>(kHour * rate);
        const std::vector<std::string> names = {"Time", "X", "Y", "Speed", "Heading", "Dist", "Value"};
        for (std::size_t c = 0; c < names.size(); ++c) {
            dataColumns_.push_back(std::make_shared<RawColumn>(names[c], static_cast<int>(c)));
        }
        columns_.assign(names.size(), std::vector<double>(static_cast<std::size_t>(rows)));
        double distance = 0;
        for (int r = 0; r < rows; ++r) {
            const std::size_t i = static_cast<std::size_t>(r);
            double t = static_cast<double>(r) / rate;
            if (stuck && r >= rows / 3 && r < rows / 3 + kStuckRows) {
                t = static_cast<double>(rows / 3) / rate;
            }
            columns_[0][i] = t;
            columns_[1][i] = 1000 * std::cos(r * 0.0005);
            columns_[2][i] = 1000 * std::sin(r * 0.0007);
            columns_[3][i] = 40 + 20 * std::sin(r * 0.001);
            columns_[4][i] = std::fmod(r * 0.05, 360);
            distance += 2 + std::sin(r * 0.01);
            columns_[5][i] = distance;
            columns_[6][i] = std::sin(r * 0.003) * 10;
        }
    }
    double GetInputValueAtRowIndex(int row, int column) const override { return At(column, row); }
    double GetDataValueAtRowIndex(int row, int column) const override {
        const double v = At(column, row);
        return std::isfinite(v) ? v : 0;
    }
    double GetRawDataValueAtRowIndex(int row, int column) const override { return At(column, row); }
    int getRowCount() const override { return static_cast<int>(columns_[0].size()); }
    int getTimeColumnIndex() const override { return 0; }
    const std::vector<double>& column(int c) const { return columns_[static_cast<std::size_t>(c)]; }

private:
    double At(int column, int row) const {
        if (column < 0 || column >= static_cast<int>(columns_.size()) || row < 0 || row >= getRowCount())
            return NAN;
        return columns_[static_cast<std::size_t>(column)][static_cast<std::size_t>(row)];
    }
    std::vector<std::vector<double>> columns_;
};

const ArrayHolder& Holder(int rate, bool stuck) {
    static std::map<std::pair<int, bool>, std::unique_ptr<ArrayHolder>> holders;
    auto& holder = holders[{rate, stuck}];
    if (!holder)
        holder = std::make_unique<ArrayHolder>(rate, stuck);
    return *holder;
}

std::vector<std::shared_ptr<Calculator>> MakeCalculators() {
    auto heading = std::make_shared<HeadingCalculator>();
    heading->setInputGPSLongitudeColumnName("X");
    heading->setInputGPSLatitudeColumnName("Y");
    auto distance = std::make_shared<DistanceTravelledCalculator>();
    distance->setInputGPSXColumnName("X");
    distance->setInputGPSYColumnName("Y");
    auto acceleration = std::make_shared<GPSAccelerationCalculator>();
    acceleration->setInputSpeedColumnName("Speed");
    acceleration->setInputHeadingColumnName("Heading");
    auto speed = std::make_shared<DistanceToSpeedCalculator>();
    speed->setInputDistanceColumnName("Dist");
    auto averaging = std::make_shared<AveragingCalculator>();
    averaging->setInputValueColumnName("Value");
    return {heading, distance, acceleration, speed, averaging};
}

void Calculators(benchmark::State& state, int rate, bool stuck) {
    const ArrayHolder& holder = Holder(rate, stuck);
    const auto calculators = MakeCalculators();
    // Warm, as the plain loop's arrays are: the kinds keep their storage.
    for (const auto& calculator : calculators)
        calculator->Initialize(&holder);
    for (auto _ : state) {
        for (const auto& calculator : calculators)
            calculator->Initialize(&holder);
        benchmark::DoNotOptimize(calculators[4]->GetValueAtRowIndex(&holder, 5, 0));
    }
}

// The same formulas over plain arrays.
void Plain(benchmark::State& state, int rate, bool stuck) {
    const ArrayHolder& holder = Holder(rate, stuck);
    const std::vector<double>& t = holder.column(0);
    const std::vector<double>& x = holder.column(1);
    const std::vector<double>& y = holder.column(2);
    const std::vector<double>& s = holder.column(3);
    const std::vector<double>& h = holder.column(4);
    const std::vector<double>& d = holder.column(5);
    const std::vector<double>& v = holder.column(6);
    const std::size_t n = t.size();
    std::vector<double> heading(n), distance(n), along(n), lateral(n), north(n), east(n), speed(n), average(n),
        prefix(n + 1);
    for (auto _ : state) {
        for (std::size_t r = 1; r + 1 < n; ++r) {
            const double a1 = HeadingCalculator::ComputeAngle(x[r - 1], y[r - 1], x[r], y[r]);
            const double a2 = HeadingCalculator::ComputeAngle(x[r], y[r], x[r + 1], y[r + 1]);
            double m = (a1 + a2) * 0.5;
            if (std::fabs(a1 - a2) > 180)
                m = std::fmod(m + 180, 360);
            heading[r] = m;
        }
        for (std::size_t r = 1; r < n; ++r)
            distance[r] = distance[r - 1] +
                          std::sqrt((y[r] - y[r - 1]) * (y[r] - y[r - 1]) + (x[r] - x[r - 1]) * (x[r] - x[r - 1]));
        for (std::size_t r = 0; r < n; ++r) {
            const double rad = h[r] * 3.141592653589793 / 180;
            north[r] = std::cos(rad) * s[r] * 0.44704;
            east[r] = std::sin(rad) * s[r] * 0.44704;
        }
        std::size_t l = 0, k = 1;
        for (std::size_t j = 1; j + 1 < n; ++j) {
            while (l + 1 < j && t[j] - t[l + 1] > 0.15)
                ++l;
            k = std::max(k, j + 1);
            while (k < n && !(t[k] - t[j] > 0.15))
                ++k;
            if (k >= n || !(t[j] - t[l] > 0.15))
                continue;
            const double dt = t[k] - t[l];
            const double an = (north[k] - north[l]) / dt, ae = (east[k] - east[l]) / dt;
            const double rad = h[j] * 3.141592653589793 / 180;
            along[j] = (an * std::cos(rad) + ae * std::sin(rad)) / 9.80665;
            lateral[j] = (an * std::sin(rad) - ae * std::cos(rad)) / 9.80665;
        }
        l = 0;
        for (std::size_t i = 1; i < n; ++i) {
            while (l + 1 < i && t[i] - t[l + 1] > 0)
                ++l;
            speed[i] = t[i] - t[l] > 0 ? (d[i] - d[l]) / (t[i] - t[l]) * 0.681818182 : NAN;
        }
        for (std::size_t i = 1; i < n; ++i) {
            const double g = (speed[i] - speed[i - 1]) / (t[i] - t[i - 1]) * 0.44704 / 9.80665;
            if (std::isnan(g) || std::fabs(g) > 2)
                speed[i] = NAN;
        }
        // A 0.5 s window each side, from prefix sums with moving ends.
        prefix[0] = 0;
        for (std::size_t r = 0; r < n; ++r)
            prefix[r + 1] = prefix[r] + v[r];
        std::size_t lo = 0, hi = 0;
        for (std::size_t r = 0; r < n; ++r) {
            while (lo < r && !(t[r] - t[lo] < 0.5))
                ++lo;
            hi = std::max(hi, r);
            while (hi + 2 < n && t[hi + 1] - t[r] < 0.5)
                ++hi;
            const double sum = prefix[r + 1] - prefix[lo] + prefix[hi + 1] - prefix[r];
            average[r] = sum / static_cast<double>(hi - lo + 2);
        }
        benchmark::DoNotOptimize(heading.data());
        benchmark::DoNotOptimize(along.data());
        benchmark::DoNotOptimize(speed.data());
        benchmark::DoNotOptimize(average.data());
    }
}

class CollectingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            if (run.run_type == Run::RT_Iteration)
                times[run.benchmark_name()] = run.GetAdjustedCPUTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
    for (int rate : {18, 200}) {
        for (bool stuck : {false, true}) {
            const std::string suffix = std::to_string(rate) + "Hz" + (stuck ? "/stuck" : "");
            benchmark::RegisterBenchmark(("calculators/" + suffix).c_str(), Calculators, rate, stuck)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("plain/" + suffix).c_str(), Plain, rate, stuck)
                ->Unit(benchmark::kMillisecond);
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("\n");
    for (const char* rate : {"18Hz", "200Hz"}) {
        const std::string r = rate;
        auto& t = reporter.times;
        if (t["plain/" + r] > 0 && t["calculators/" + r] > 0) {
            std::printf(
                "%s: calculators / plain loop %.2f (target: within 3); stuck clock / even rows %.2f "
                "(target: within 2)\n",
                rate, t["calculators/" + r] / t["plain/" + r],
                t["calculators/" + r + "/stuck"] / t["calculators/" + r]);
        }
    }
    return 0;
}

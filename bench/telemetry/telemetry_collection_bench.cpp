// Reads the current values of 30 raw and calculated columns at 60 frames a
// second over an hour of 18 Hz and 200 Hz streams through the telemetry
// collection, then the same values with a plain look-up (binary search on a
// sorted time array, then linear interpolation), and prints the ratio.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "kavro/telemetry_data/ApplicationSettings.h"
#include "kavro/telemetry_data/DataProfileManager.h"
#include "kavro/telemetry_data/TelemetryCollection.h"

namespace {

using namespace Kinetra;

constexpr double kHour = 3600;
constexpr int kFast = 200;
constexpr int kSlow = 18;
constexpr int kSlowColumns = 15;  // besides time
constexpr int kFastColumns = 10;
constexpr int kCalculated = 5;
constexpr double kFrame = 1.0 / 60;

// A row-by-row calculated column: a raw column scaled.
class Scale : public Calculator {
public:
    Scale(const std::string& input, const std::string& output) {
        inputColumnDescriptions_ = {"Input"};
        outputColumnDescriptions_ = {"Scaled"};
        InitializeColumnArrays();
        SetInputColumnName(0, input);
        SetOutputColumnName(0, output);
    }
    double GetValueAtRowIndex(const DataColumnHolder* holder, int row, int) override {
        return 2.5 * holder->GetRawDataValueAtRowIndex(row, inputColumnIndices_[0]);
    }
    std::shared_ptr<Calculator> CreateInstance() override { return std::make_shared<Scale>("", ""); }
    double GetMin(const DataColumnHolder*, int) const override { return 0; }
    double GetMax(const DataColumnHolder*, int) const override { return 0; }
    int GetRowAtMin(const DataColumnHolder*, int) const override { return 0; }
    int GetRowAtMax(const DataColumnHolder*, int) const override { return 0; }
    double GetAverage(const DataColumnHolder*, int) const override { return 0; }
    std::string getXmlNodeName() const override { return "Scale"; }
    std::string getDescription() const override { return ""; }
};

class ArrayImporter : public Importer {
public:
    explicit ArrayImporter(const std::shared_ptr<TelemetryStream>& stream)
        : Importer(std::make_shared<SimpleFileSource>("arrays")) {
        streams_.push_back(stream);
    }
    void BeginImport() override {}
};

struct Series {
    std::vector<double> times;
    std::vector<std::vector<double>> columns;
};

// The same data as the collection holds, for the plain look-up.
struct Fixture {
    std::shared_ptr<TelemetryCollectionImpl> collection = std::make_shared<TelemetryCollectionImpl>();
    std::vector<int> columns;  // collection indices of the 30 columns read
    Series slow, fast;
};

void WriteDataTypes() {
    char folder[] = "/tmp/telemetry-bench-XXXXXX";
    if (!mkdtemp(folder))
        std::abort();
    const std::string root = folder;
    mkdir((root + "/Settings").c_str(), 0755);
    std::ofstream(root + "/Settings/DataTypes.xml")
        << "<DataTypes><Category name=\"Time\"><DataType special=\"RunningTimeSecs\">Time</DataType></Category>"
           "<Category name=\"Other\"><DataType special=\"Other\">Other</DataType></Category></DataTypes>";
    Settings::ApplicationSettings::getSingleton().setDataDirectory(root);
    DataProfileManager::getSingleton().EnumerateDataTypes();
}

std::shared_ptr<TelemetryStream> MakeStream(const std::string& prefix, int rate, int count, Series& series) {
    auto stream = std::make_shared<TelemetryStream>(prefix);
    stream->getDataColumns().push_back(std::make_shared<RawColumn>(prefix + "Time", 0));
    stream->getColumnMappings().push_back(std::make_shared<ColumnMapping>(
        std::make_shared<StringMatcher>(StringMatcher::ExactMatch, false, prefix + "Time"),
        DataProfileManager::getSingleton().GetDataType("Time", "Time"), 0));
    for (int c = 0; c < count; ++c) {
        stream->getDataColumns().push_back(std::make_shared<RawColumn>(prefix + std::to_string(c), c + 1));
    }
    const int rows = static_cast<int>(kHour * rate);
    series.columns.assign(static_cast<std::size_t>(count), {});
    stream->PreAllocateRows(rows);
    for (int r = 0; r < rows; ++r) {
        std::vector<double> row = {static_cast<double>(r) / rate};
        series.times.push_back(row[0]);
        for (int c = 0; c < count; ++c) {
            row.push_back(std::sin(r * 0.001 * (c + 1)) * 100);
            series.columns[static_cast<std::size_t>(c)].push_back(row.back());
        }
        stream->AddDataRow(row);
    }
    stream->FindSpecialColumns();
    stream->InitializeTimeSpans();
    return stream;
}

Fixture& Data() {
    static Fixture* fixture = [] {
        WriteDataTypes();
        auto* f = new Fixture;
        f->collection->AddImporter(std::make_shared<ArrayImporter>(MakeStream("s", kSlow, kSlowColumns, f->slow)));
        f->collection->AddImporter(std::make_shared<ArrayImporter>(MakeStream("f", kFast, kFastColumns, f->fast)));
        for (int c = 0; c < kCalculated; ++c) {
            f->collection->getCalculators().push_back(
                std::make_shared<Scale>("f" + std::to_string(c), "scaled" + std::to_string(c)));
        }
        f->collection->DataChanged();
        for (int c = 0; c < kSlowColumns; ++c)
            f->columns.push_back(f->collection->GetColumnIndex("s" + std::to_string(c)));
        for (int c = 0; c < kFastColumns; ++c)
            f->columns.push_back(f->collection->GetColumnIndex("f" + std::to_string(c)));
        for (int c = 0; c < kCalculated; ++c)
            f->columns.push_back(f->collection->GetColumnIndex("scaled" + std::to_string(c)));
        return f;
    }();
    return *fixture;
}

double Lerp(const std::vector<double>& times, const std::vector<double>& values, double t) {
    const auto upper = std::upper_bound(times.begin(), times.end(), t);
    if (upper == times.begin())
        return values.front();
    if (upper == times.end())
        return values.back();
    const std::size_t i = static_cast<std::size_t>(upper - times.begin());
    const double t0 = times[i - 1], t1 = times[i];
    return values[i - 1] + (values[i] - values[i - 1]) * (t - t0) / (t1 - t0);
}

void CollectionReads(benchmark::State& state) {
    Fixture& f = Data();
    double t = 0, sum = 0;
    for (auto _ : state) {
        f.collection->setCurrentTime(t);
        for (int column : f.columns)
            sum += f.collection->GetCurrentDataValue(column);
        t = std::fmod(t + kFrame, kHour - 1);
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(f.columns.size()));
}

void PlainReads(benchmark::State& state) {
    Fixture& f = Data();
    double t = 0, sum = 0;
    for (auto _ : state) {
        for (const auto& values : f.slow.columns)
            sum += Lerp(f.slow.times, values, t);
        for (const auto& values : f.fast.columns)
            sum += Lerp(f.fast.times, values, t);
        // The calculated columns: the scaled value on the collection's row grid.
        const double row = std::round(t / TelemetryCollectionImpl::DEFAULT_ROW_SAMPLE_INTERVAL);
        for (int c = 0; c < kCalculated; ++c) {
            sum += 2.5 * Lerp(f.fast.times, f.fast.columns[static_cast<std::size_t>(c)],
                              row * TelemetryCollectionImpl::DEFAULT_ROW_SAMPLE_INTERVAL);
        }
        t = std::fmod(t + kFrame, kHour - 1);
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * 30);
}

class CollectingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            if (run.run_type == Run::RT_Iteration)
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
    Data();
    benchmark::RegisterBenchmark("frame/collection", CollectionReads);
    benchmark::RegisterBenchmark("frame/plain", PlainReads);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double collection = reporter.times["frame/collection"];
    const double plain = reporter.times["frame/plain"];
    if (plain > 0) {
        std::printf("\n30 current values per frame, collection / plain look-up: %.2f (target: within 3)\n",
                    collection / plain);
    }
    return 0;
}

// Imports data loggers' files against outside yardsticks and prints the
// ratios:
// - a GPX track of 100,000 points with Garmin extensions, made by gpsbabel
//   at bench time, against gpsbabel's own reading of it
//   ("gpsbabel -t -i gpx -f F -o unicsv -F /dev/null"); the same track with
//   every two points sharing a time stamp shows the import stays linear;
// - an hour of a 20 Hz, 30-column logger CSV against a plain getline /
//   strtod loop into arrays.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "CollectingReporter.h"
#include "kavro/telemetry_data/CSVImporter.h"
#include "kavro/telemetry_data/DataProfileManager.h"
#include "kavro/telemetry_data/GPXImporter.h"
#include "kavro/telemetry_data/ShippedData.h"

namespace {

using namespace Kinetra;

constexpr int kTrackPoints = 100000;
constexpr int kLoggerRows = 3600 * 20;
constexpr int kLoggerColumns = 30;

struct Files {
    std::string folder;
    std::string gpx;
    std::string sharedGpx;
    std::string csv;
};

int Run(const std::vector<std::string>& argv) {
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A unicsv track for gpsbabel: one point a second, or two per stamp.
void WriteTrackCsv(const std::string& path, bool shared) {
    std::ofstream out(path);
    out << "Latitude,Longitude,Altitude,Date,Time,Heartrate,Cadence,Temperature\n";
    char line[200];
    for (int i = 0; i < kTrackPoints; ++i) {
        const int second = shared ? i / 2 : i;
        std::snprintf(line, sizeof line, "%.9f,%.9f,%.1f,2015/03/%02d,%02d:%02d:%02d,%d,%d,%.1f\n",
                      47.1 + 0.001 * std::sin(i * 0.001), 8.5 + 0.001 * std::cos(i * 0.001), 500 + 0.1 * (i % 97),
                      1 + second / 86400, second / 3600 % 24, second / 60 % 60, second % 60, 100 + i % 60, 70 + i % 30,
                      15 + 0.1 * (i % 50));
        out << line;
    }
}

void MakeGpx(const std::string& csv, const std::string& gpx) {
    if (Run({"gpsbabel", "-t", "-i", "unicsv", "-f", csv, "-x", "transform,trk=wpt,del", "-o",
             "gpx,gpxver=1.1,garminextensions=1", "-F", gpx}) != 0)
        std::abort();
}

Files& Data() {
    static Files* files = [] {
        char folder[] = "/tmp/logger-bench-XXXXXX";
        if (!mkdtemp(folder))
            std::abort();
        auto* f = new Files{folder, std::string(folder) + "/track.gpx", std::string(folder) + "/shared.gpx",
                            std::string(folder) + "/logger.csv"};
        WriteTrackCsv(f->folder + "/track.csv", false);
        MakeGpx(f->folder + "/track.csv", f->gpx);
        WriteTrackCsv(f->folder + "/shared.csv", true);
        MakeGpx(f->folder + "/shared.csv", f->sharedGpx);

        std::ofstream out(f->csv);
        out << "Time";
        for (int c = 1; c < kLoggerColumns; ++c)
            out << ",Channel " << c;
        out << "\n";
        char value[32];
        for (int r = 0; r < kLoggerRows; ++r) {
            std::snprintf(value, sizeof value, "%.2f", r * 0.05);
            out << value;
            for (int c = 1; c < kLoggerColumns; ++c) {
                std::snprintf(value, sizeof value, ",%.3f", std::sin(r * 0.01 + c) * 100);
                out << value;
            }
            out << "\n";
        }
        return f;
    }();
    return *files;
}

void Setup() {
    DataProfileManager& manager = DataProfileManager::getSingleton();
    manager.Initialize(ShippedDataDirectory());
    auto profile = std::make_shared<CSVDataProfile>();
    profile->setName("Bench logger");
    profile->getHeaderLineIndices() = {0};
    profile->setDataStartLineIndex(1);
    profile->setValueSeparators({','});
    profile->getFileLineMatchers().push_back(
        std::make_shared<CSVDataProfile::FileLineMatcher>(0, StringMatcher::Contains, false, "Time,Channel 1"));
    profile->getColumnMappings().push_back(
        std::make_shared<ColumnMapping>(std::make_shared<StringMatcher>(StringMatcher::ExactMatch, false, "Time"),
                                        manager.GetDataType("Time", "Running Time (s)"), 0));
    manager.getProfiles().push_back(profile);
}

template <typename ImporterKind>
void Import(benchmark::State& state, const std::string& path) {
    int64_t rows = 0;
    for (auto _ : state) {
        ImporterKind importer(std::make_shared<SimpleFileSource>(path));
        importer.BeginImport();
        for (const auto& stream : importer.GetTelemetryStreams())
            rows += stream->getRowCount();
    }
    state.SetItemsProcessed(rows);
}

void ImportGpx(benchmark::State& state) {
    Import<GPXImporter>(state, Data().gpx);
}
void ImportSharedGpx(benchmark::State& state) {
    Import<GPXImporter>(state, Data().sharedGpx);
}
void ImportCsv(benchmark::State& state) {
    Import<CSVImporter>(state, Data().csv);
}

void GpsbabelReading(benchmark::State& state) {
    for (auto _ : state) {
        if (Run({"gpsbabel", "-t", "-i", "gpx", "-f", Data().gpx, "-o", "unicsv", "-F", "/dev/null"}) != 0)
            state.SkipWithError("gpsbabel failed");
    }
}

// The same logger file read line by line into one array per column.
void PlainLoop(benchmark::State& state) {
    for (auto _ : state) {
        std::ifstream in(Data().csv);
        std::string line;
        std::getline(in, line);
        std::vector<std::vector<double>> columns(kLoggerColumns);
        while (std::getline(in, line)) {
            const char* p = line.c_str();
            for (int c = 0; c < kLoggerColumns; ++c) {
                char* end = nullptr;
                columns[static_cast<size_t>(c)].push_back(std::strtod(p, &end));
                p = *end == ',' ? end + 1 : end;
            }
        }
        benchmark::DoNotOptimize(columns);
    }
}

}  // namespace

int main(int argc, char** argv) {
    Setup();
    Data();
    benchmark::RegisterBenchmark("gpx/import", ImportGpx)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("gpx/import, two points per stamp", ImportSharedGpx)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("gpx/gpsbabel reading", GpsbabelReading)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("csv/import", ImportCsv)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("csv/plain loop", PlainLoop)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double babel = reporter.times["gpx/gpsbabel reading"];
    const double plain = reporter.times["csv/plain loop"];
    if (babel > 0 && plain > 0) {
        std::printf(
            "\nGPX of %d points, import / gpsbabel's reading: %.2f (target: at most 0.5); "
            "with two points per stamp %.2f\n",
            kTrackPoints, reporter.times["gpx/import"] / babel,
            reporter.times["gpx/import, two points per stamp"] / babel);
        std::printf("Logger CSV, an hour at 20 Hz, %d columns, import / plain loop: %.2f (target: within 4)\n",
                    kLoggerColumns, reporter.times["csv/import"] / plain);
    }
    std::filesystem::remove_all(Data().folder);
    return 0;
}

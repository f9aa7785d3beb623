// Draws a chart and a G-force plot into a 1920x1080 BGRA frame at a moving
// current time over ten minutes of a 20 Hz logger file (lateral and
// longitudinal g and one value column): the chart over every row (12,000
// rows thinned to one point per pixel column) and over a 70 s window, the
// plot without and with a 3 s tail (31 earlier points, each a move of the
// collection's current time).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "kavro/overlay/ChartComponent.h"
#include "kavro/overlay/GPlot.h"
#include "kavro/overlay/Input.h"
#include "kavro/skia_graphics/GraphicsFactory_skia.h"
#include "kavro/telemetry_data/DataProfileManager.h"
#include "kavro/telemetry_data/ShippedData.h"
#include "kavro/telemetry_data/TelemetryCollection.h"

namespace {

using namespace Kinetra;
using M = DataProfileManager;

constexpr int kWidth = 1920, kHeight = 1080;
constexpr int kRows = 20 * 600;

struct Setup {
    CollectionList collections;
    InputList inputs;

    Setup() {
        // The trace lines of loading stay out of the benchmark's table.
        fflush(stdout);
        const int saved = dup(1);
        FILE* null = fopen("/dev/null", "w");
        dup2(fileno(null), 1);
        M::getSingleton().Initialize(ShippedDataDirectory());
        GraphicsFactory::Initialize(false);
        char folder[] = "/tmp/chart_benchXXXXXX";
        const std::string path = std::string(mkdtemp(folder)) + "/log.csv";
        FILE* f = fopen(path.c_str(), "w");
        fprintf(f,
                "[header]\nDriftBox bench\nLog Rate (Hz) : 20\n[column names]\ntime,lat,long,latacc,longacc,value\n"
                "[data]\n");
        for (int r = 0; r < kRows; ++r) {
            fprintf(f, "%d,47.1,8.5,%.4f,%.4f,%.3f\n", r, 1.2 * std::sin(r * 0.013), std::cos(r * 0.007),
                    100 + 30 * std::sin(r * 0.002));
        }
        fclose(f);
        auto c = std::make_shared<TelemetryCollectionImpl>();
        M::getSingleton().SmartLoadDataFile(path, c.get());
        auto& mappings = c->GetImporterAt(0)->GetTelemetryStreams().at(0)->getColumnMappings();
        const std::pair<const char*, std::pair<const char*, const char*>> mapped[] = {
            {"latacc", {"Motion", "Lateral G"}},
            {"longacc", {"Motion", "Acceleration G"}},
            {"value", {"Engine", "RPM"}}};
        for (const auto& [column, type] : mapped) {
            mappings.push_back(std::make_shared<ColumnMapping>(
                std::make_shared<StringMatcher>(StringMatcher::ExactMatch, false, column),
                M::getSingleton().GetDataType(type.first, type.second), 10));
            auto input =
                std::make_shared<Input>(type.second, M::getSingleton().GetDataType(type.first, type.second), false);
            input->Configure(std::make_shared<InputMapping>(type.second, 0, "", false));
            inputs.push_back(input);
        }
        c->DataChanged();
        unlink(path.c_str());
        rmdir(folder);
        collections.push_back(c);
        fflush(stdout);
        dup2(saved, 1);
        close(saved);
        fclose(null);
    }
};

Setup& TheSetup() {
    static Setup* setup = new Setup();
    return *setup;
}

void DrawFrames(benchmark::State& state, Component& component) {
    Setup& s = TheSetup();
    std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
    auto image = GraphicsFactory::CreateBitmap(kWidth, kHeight, kWidth * 4, PixelFormatDefault, pixels.data());
    auto graphics = GraphicsFactory::CreateGraphics(image);
    double t = 100;
    for (auto _ : state) {
        s.collections[0]->setCurrentTime(t);
        component.Draw(*graphics, 0, 0, s.collections, false);
        t = t < 500 ? t + 1.0 / 30 : 100;
    }
    benchmark::DoNotOptimize(pixels.data());
}

void Chart(benchmark::State& state) {
    ChartComponent chart;
    chart.SetDefaults();
    chart.RestoreGaugeInput("RPM", 0);
    chart.setShowAllLaps(true);
    chart.setXScaleAuto(state.range(0) == 0);
    chart.Configure(1, TheSetup().inputs, TheSetup().collections, "en");
    DrawFrames(state, chart);
}
BENCHMARK(Chart)->Arg(0)->Arg(1)->ArgName("window")->Unit(benchmark::kMicrosecond);

void GForcePlot(benchmark::State& state) {
    GPlot plot;
    plot.SetDefaults();
    plot.RestoreGaugeInput("Lateral G", 0);
    plot.RestoreGaugeInput("Acceleration G", 1);
    plot.setRadius(150);
    plot.setX(200);
    plot.setY(200);
    plot.setShowTail(state.range(0) != 0);
    plot.Configure(1, TheSetup().inputs, TheSetup().collections, "en");
    DrawFrames(state, plot);
}
BENCHMARK(GForcePlot)->Arg(0)->Arg(1)->ArgName("tail")->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

// Draws an overlay of 13 gauges bound to a one-hour GPX track into a 1920x1080
// BGRA frame at advancing clip times, through the overlay engine's front
// door and telemetry entry, and prints the milliseconds per frame, their
// ratio to the 60 fps budget of 16.7 ms (target: at most 4 ms a frame) and
// their ratio to a plain-Cairo replay of one frame's operations, recorded
// once as the drawing layer issues them (target: at most 1.2 times the
// replay). Both clear the frame as part of their drawing. The same
// positions as gpsbabel's unicsv listing give the maps their GPS X/Y
// columns. Then a path map's time per frame over a one-hour track at 10 Hz
// (36,000 rows), drawn to the end of the track (target: at most 2 ms),
// beside a plain-Cairo replay of its frame; last, the machine's load
// before and after the runs.
//
// The gauges come from one table (kGauges): a kind added to the overlay
// engine adds its row there.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "CairoReplay.h"
#include "CollectingReporter.h"
#include "kavro/overlay/Input.h"
#include "kavro/overlay/KinetraApi.h"
#include "kavro/overlay/Maps.h"
#include "kavro/skia_graphics/GraphicsFactory_skia.h"
#include "kavro/telemetry_data/DataProfileManager.h"
#include "kavro/telemetry_data/ShippedData.h"

namespace {

using namespace Kinetra;

constexpr int kWidth = 1920, kHeight = 1080;
constexpr int kTrackSeconds = 3600;

const std::string kFont =
    R"(fontRectWidth="160" fontRectHeight="40" fontFace="DejaVu Sans" localizationFontFaceKey="" fontSize="20" )"
    R"(fontBold="True" fontItalic="False" fontUnderline="False" fontDirection="horizontal" fontAlign="center" )"
    R"(fontVAlign="center" fontTransparency="1" fontRed="255" fontGreen="255" fontBlue="255")";
const std::string kAltitude = R"x(<Inputs><Input category="GPS" name="Altitude (m)">Value</Input></Inputs>)x";
const std::string kValue = R"(<Inputs><Input name="Value">Value</Input></Inputs>)";
const std::string kPosition =
    R"x(<Inputs><Input category="GPS" name="GPS X (ft)">X</Input><Input category="GPS" name="GPS Y (ft)">Y</Input>)x"
    R"x(</Inputs>)x";
const std::string kXY = R"(<Inputs><Input name="X">X</Input><Input name="Y">Y</Input></Inputs>)";

// One gauge: its name, size, the components of its "gauge.xml" and its
// inputs ("Altitude (m)" as "Value" unless the row says otherwise).
struct GaugeRow {
    const char* name;
    int width, height;
    std::string components;
    std::string inputs = kAltitude;
};

// Attribute runs of the appearance records: a pen, a colour and a text
// style under their prefixes.
std::string Pen(const std::string& p, int width, int r, int g, int b) {
    return " " + p + "PenWidth=\"" + std::to_string(width) + "\" " + p + "Transparency=\"1\" " + p + "Red=\"" +
           std::to_string(r) + "\" " + p + "Green=\"" + std::to_string(g) + "\" " + p + "Blue=\"" + std::to_string(b) +
           "\"";
}
std::string Colour(const std::string& p, double transparency, int r, int g, int b) {
    return " " + p + "Transparency=\"" + std::to_string(transparency) + "\" " + p + "Red=\"" + std::to_string(r) +
           "\" " + p + "Green=\"" + std::to_string(g) + "\" " + p + "Blue=\"" + std::to_string(b) + "\"";
}
std::string Text(const std::string& p, const char* direction) {
    std::string out;
    for (const std::string& a : std::vector<std::string>{
             "fontFace=\"DejaVu Sans\"", "fontSize=\"9\"", "fontBold=\"False\"", "fontItalic=\"False\"",
             "fontUnderline=\"False\"", std::string("fontDirection=\"") + direction + "\"", "fontAlign=\"center\"",
             "fontVAlign=\"center\"", "fontTransparency=\"1\"", "fontRed=\"255\"", "fontGreen=\"255\"",
             "fontBlue=\"255\""}) {
        out += " " + (p.empty() ? a : p + "_" + a);
    }
    return out;
}

// A chart of the altitude over the current lap (the whole track), with
// grid, titles, labels, a two-colour gradient line, fill and the dot.
const std::string kChart =
    R"(<ChartComponent x="0" y="0" width="360" height="160" showAllLaps="False")" + Colour("background", 0.5, 0, 0, 0) +
    Pen("line", 2, 0, 160, 255) + Colour("line2", 1, 255, 0, 0) + R"( fillChart="True")" +
    Colour("fill", 0.4, 0, 0, 139) + R"( showAxisLines="True")" + Pen("axis", 2, 255, 255, 255) +
    R"x( xAxisType="Time (Seconds)" xScaleAuto="True" xAxisShowLabel="True")x" + Text("xAxisLabel", "horizontal") +
    R"( xAxisLabel="Time" xAxisShowUnits="True")" + Text("xAxisUnit", "horizontal") +
    Pen("xMajorUnitLine", 1, 200, 200, 200) + Pen("xMinorUnitLine", 1, 90, 90, 90) + R"( currentDotRadius="4")" +
    Colour("currentDot", 1, 255, 0, 0) + R"( showCurrentLine="True")" + Pen("currentLine", 1, 255, 0, 0) +
    R"( yAxisShowLabel="True")" + Text("yAxisLabel", "vertical") + R"( yAxisLabel="Altitude" yAxisShowUnits="True")" +
    Text("yAxisUnit", "horizontal") + Pen("yMajorUnitLine", 1, 200, 200, 200) + Pen("yMinorUnitLine", 1, 90, 90, 90) +
    R"( yScaleAuto="True" yScaleMin="0" yScaleMax="100">)" + kValue + "</ChartComponent>";

// A G-force plot with a 3 s tail; both of its inputs read the altitude
// (the track has no g columns), on a scale that holds it.
const std::string kGPlot =
    R"(<GPlot x="70" y="70" radius="60" maxG="400" minorUnit="50" majorUnit="100" ballRadius="4" showTail="True" )"
    R"(tailDuration="3" tailStartRadius="5" tailEndRadius="1")" +
    Pen("axes", 1, 255, 255, 255) + Pen("minor", 1, 120, 120, 120) + Pen("major", 1, 255, 255, 255) +
    Pen("stick", 1, 0, 0, 255) + Colour("ball", 1, 0, 255, 0) + Colour("tailStart", 1, 255, 255, 0) +
    Colour("tailEnd", 0.4, 139, 0, 0) + Text("", "horizontal") +
    R"(><Inputs><Input name="Lateral G">Value</Input><Input name="Acceleration G">Value</Input></Inputs></GPlot>)";

const std::vector<GaugeRow> kGauges = {
    {"Shapes", 200, 120,
     R"(<FilledRectangle x="0" y="0" width="200" height="120" transparency="0.6" red="20" green="20" blue="30"/>)"
     R"(<FilledEllipse x="100" y="60" horizontalRadius="50" verticalRadius="40" transparency="0.8" red="0" )"
     R"(green="60" blue="255"/><Rectangle x="5" y="5" width="190" height="110" penWidth="3" transparency="1" )"
     R"(red="200" green="200" blue="200"/>)"},
    {"Bar", 400, 40,
     R"(<Bar x="0" y="0" width="400" height="40" minValue="0" maxValue="400" direction="LeftToRight" )"
     R"(startTransparency="1" startRed="255" startGreen="0" startBlue="0" endTransparency="1" endRed="0" )"
     R"(endGreen="0" endBlue="255">)" +
         kValue + "</Bar>"},
    {"VerticalBar", 40, 300,
     R"(<Bar x="0" y="0" width="40" height="300" minValue="0" maxValue="400" direction="BottomToTop" )"
     R"(startTransparency="1" startRed="0" startGreen="255" startBlue="0" endTransparency="1" endRed="255" )"
     R"(endGreen="255" endBlue="0">)" +
         kValue + "</Bar>"},
    {"Label", 160, 40, R"(<Text x="0" y="0" text="Altitude" localizationKey="" )" + kFont + "/>"},
    {"Readout", 160, 40,
     R"(<DynamicText x="0" y="0" displayType="Decimal" decimalPrecision="1" showPlus="False" )"
     R"(restrictRange="False" restrictedMinValue="0" restrictedMaxValue="0" )" +
         kFont + ">" + kValue + "</DynamicText>"},
    {"Clock", 160, 40,
     R"(<DynamicText x="0" y="0" displayType="Running Time" decimalPrecision="2" showPlus="False" )"
     R"(restrictRange="False" restrictedMinValue="0" restrictedMaxValue="0" )" +
         kFont + ">" + kValue + "</DynamicText>"},
    {"Translucent", 200, 120,
     R"(<FilledRectangle x="10" y="10" width="180" height="100" transparency="1" red="255" green="128" blue="0"/>)"},
    {"Ticker", 300, 60,
     R"(<TickerTape x="0" y="0" orientation="Horizontal, Units on Top" reverse="False" minValue="0" )"
     R"(maxValue="400" loop="False" length="300" spacing="12" labelOffset="3" valueLineLength="20" )"
     R"(minorTickUnit="5" minorTickLength="5" minorTickPenWidth="1" minorTickTransparency="1" minorTickRed="255" )"
     R"(minorTickGreen="255" minorTickBlue="255" majorTickUnit="25" majorTickLength="12" majorTickPenWidth="2" )"
     R"(majorTickTransparency="1" majorTickRed="255" majorTickGreen="255" majorTickBlue="255" )"
     R"(fontFace="DejaVu Sans" localizationFontFaceKey="" fontSize="10" fontBold="False" fontItalic="False" )"
     R"(fontUnderline="False" fontDirection="horizontal" fontAlign="center" fontVAlign="center" )"
     R"(fontTransparency="1" fontRed="255" fontGreen="255" fontBlue="255" valueLinePenWidth="2" )"
     R"(valueLineTransparency="1" valueLineRed="255" valueLineGreen="0" valueLineBlue="0">)" +
         kValue + "</TickerTape>"},
    // A dial: a face fitted to the data, a needle and an animated arc that
    // take its range.
    {"Dial", 260, 260,
     R"(<AnalogFace x="130" y="130" arcRadius="110" labelOffset="22" minValue="0" maxValue="1000" minAngle="-225" )"
     R"(maxAngle="45" autoMinValue="True" autoMaxValue="True" arcPenWidth="3" arcTransparency="1" arcRed="255" )"
     R"(arcGreen="255" arcBlue="255" minorTickUnit="5" minorTickLength="6" minorTickPenWidth="1" )"
     R"(minorTickTransparency="1" minorTickRed="255" minorTickGreen="255" minorTickBlue="255" majorTickUnit="25" )"
     R"(majorTickLength="12" majorTickPenWidth="2" majorTickTransparency="1" majorTickRed="255" )"
     R"(majorTickGreen="255" majorTickBlue="255" fontFace="DejaVu Sans" localizationFontFaceKey="" fontSize="12" )"
     R"(fontBold="False" fontItalic="False" fontUnderline="False" fontDirection="horizontal" fontAlign="center" )"
     R"(fontVAlign="center" fontTransparency="1" fontRed="255" fontGreen="255" fontBlue="255">)" +
         kValue +
         R"(<Components><AnimatedArc x="0" y="0" radius="95" loop="False" minValue="0" maxValue="100" )"
         R"(minAngle="-225" maxAngle="45" syncValueRangeWithParent="True" syncAngleRangeWithParent="True" )"
         R"(penWidth="10" transparency="0.6" red="255" green="96" blue="0">)" +
         kValue +
         R"(</AnimatedArc><Needle x="0" y="0" length="100" offset="-15" loop="False" minValue="0" maxValue="100" )"
         R"(minAngle="-225" maxAngle="45" syncValueRangeWithParent="True" syncAngleRangeWithParent="True" )"
         R"(penWidth="4" transparency="1" red="255" green="0" blue="0">)" +
         kValue + "</Needle></Components></AnalogFace>"},
    {"Chart", 360, 160, kChart},
    {"GPlot", 140, 140, kGPlot},
    {"MapWithDot", 220, 220,
     R"(<Map x="0" y="0" width="220" height="220" align="Center" vAlign="Center")" + Pen("Even", 3, 255, 255, 255) +
         Pen("Odd", 1, 0, 0, 0) + ">" + kXY +
         R"(<Components><MapDot radius="6" transparency="1" red="255" green="0" )" + R"(blue="0">)" + kXY +
         "</MapDot></Components></Map>",
     kPosition},
    {"PathMap", 220, 220,
     R"(<PathMap x="0" y="0" width="220" height="220" align="Center" vAlign="Center" penWidth="3" )"
     R"(transparency="1" red="0" green="200" blue="255">)" +
         kXY + "</PathMap>",
     kPosition},
};

void Write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The GPX track's positions as gpsbabel's unicsv listing (which the shipped
// "gpsbabel CSV" profile reads with GPS X/Y columns), `rate` points a second.
std::string Listing(int points, int rate) {
    std::string csv = "No,Latitude,Longitude,Altitude,Date,Time\n";
    char line[160];
    for (int i = 0; i < points; ++i) {
        const double s = static_cast<double>(i) / rate;
        const int whole = i / rate;
        std::snprintf(line, sizeof line, "%d,%.7f,%.7f,%.1f,2015/03/01,%02d:%02d:%02d.%02d\n", i + 1,
                      47.1 + 0.00001 * s, 8.5 + 0.00001 * std::fmod(s, 100.0), 100.0 + std::fmod(s, 300.0),
                      10 + whole / 3600, whole / 60 % 60, whole % 60, i % rate * 100 / rate);
        csv += line;
    }
    return csv;
}

// The data folder: shipped data, the font, one template of the table's
// gauges spread over the frame, and the track.
std::string MakeDataFolder() {
    char folder[] = "/tmp/overlay-entry-bench-XXXXXX";
    if (!mkdtemp(folder))
        std::abort();
    const std::string root = folder;
    const std::string copy = "cp -r '" + ShippedDataDirectory() + "/.' " + root + " && mkdir -p " + root + "/Fonts " +
                             root +
                             "/Templates/Bench/Gauges && cp /usr/share/fonts/truetype/dejavu/"
                             "DejaVuSans-Bold.ttf " +
                             root + "/Fonts/";
    if (std::system(copy.c_str()) != 0)
        std::abort();
    std::string placements;
    for (std::size_t i = 0; i < kGauges.size(); ++i) {
        const GaugeRow& g = kGauges[i];
        const std::string dir = root + "/Templates/Bench/Gauges/" + g.name;
        mkdir(dir.c_str(), 0755);
        const bool translucent = std::string(g.name) == "Translucent";
        Write(dir + "/gauge.xml", "<Gauge width=\"" + std::to_string(g.width) + "\" height=\"" +
                                      std::to_string(g.height) + "\" transparency=\"" + (translucent ? "0.5" : "1") +
                                      "\"><Components>" + g.components + "</Components>" + g.inputs + "</Gauge>");
        placements += "<Gauge name=\"" + std::string(g.name) + "\" transparency=\"1\" x=\"" +
                      std::to_string(40 + 380 * (i % 5)) + "\" y=\"" + std::to_string(60 + 340 * (i / 5 % 3)) + "\"/>";
    }
    Write(root + "/Templates/Bench/template.cdp",
          "<Template><GaugeSettings>" + placements + "</GaugeSettings></Template>");
    std::string gpx = R"(<?xml version="1.0"?><gpx version="1.1" creator="bench"><trk><trkseg>)";
    char point[200];
    for (int s = 0; s < kTrackSeconds; ++s) {
        std::snprintf(point, sizeof point,
                      "<trkpt lat=\"%.7f\" lon=\"%.7f\"><ele>%.1f</ele><time>2015-03-01T%02d:%02d:%02dZ</time>"
                      "</trkpt>",
                      47.1 + 0.00001 * s, 8.5 + 0.00001 * (s % 100), 100.0 + (s % 300), 10 + s / 3600, s / 60 % 60,
                      s % 60);
        gpx += point;
    }
    Write(root + "/track.gpx", gpx + "</trkseg></trk></gpx>");
    Write(root + "/track.csv", Listing(kTrackSeconds, 1));
    Write(root + "/track10hz.csv", Listing(kTrackSeconds * 10, 10));
    return root;
}

std::string dataFolder;
constexpr double kRecordedTime = 1234.5;

using Entry = std::unique_ptr<TelemetryEntry, void (*)(TelemetryEntry*)>;

// An entry with the track and the template; null when either fails.
Entry MakeEntry() {
    Entry entry(KinetraApi::CreateTelemetryEntry(), KinetraApi::DestroyTelemetryEntry);
    if (!entry || entry->AddDataFile((dataFolder + "/track.gpx").c_str(), nullptr) != 0 ||
        entry->AddDataFile((dataFolder + "/track.csv").c_str(), nullptr) != 0 ||
        entry->ApplyGaugeTemplate("Bench") != 0) {
        entry.reset();
    }
    return entry;
}

using Frame = std::vector<unsigned char>;

Frame NewFrame() {
    return Frame(static_cast<std::size_t>(kWidth) * kHeight * 4);
}

void BM_Overlay(benchmark::State& state) {
    Entry entry = MakeEntry();
    if (!entry) {
        state.SkipWithError("the track or the template did not load (see the start-up lines)");
        return;
    }
    int count = 0;
    entry->GetGaugeCount(&count);
    state.counters["gauges"] = count;
    Frame frame = NewFrame();
    double time = 0;
    for (auto _ : state) {
        entry->DrawGauges(frame.data(), kWidth, kHeight, kWidth * 4, time, 0, 0, true);
        benchmark::DoNotOptimize(frame.data());
        time += 1.0 / 30;
        if (time > kTrackSeconds - 1)
            time = 0;
    }
}

CairoReplay recorded;

// The recorded operations over a frame, its surface and context made per
// frame as the entry makes its own.
void ReplayInto(Frame& frame, const CairoReplay& replay = recorded) {
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(frame.data(), CAIRO_FORMAT_ARGB32, kWidth, kHeight, kWidth * 4);
    cairo_t* cr = cairo_create(surface);
    replay.Replay(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
}

void BM_Replay(benchmark::State& state) {
    state.counters["operations"] = static_cast<double>(recorded.size());
    Frame frame = NewFrame();
    for (auto _ : state) {
        ReplayInto(frame);
        benchmark::DoNotOptimize(frame.data());
    }
}

// A path map of 220 x 220 over the 10 Hz track, configured once, its
// current row at the track's last row (the whole hour drawn).
struct PathMap {
    std::shared_ptr<TelemetryCollectionImpl> collection = std::make_shared<TelemetryCollectionImpl>();
    CollectionList collections{collection};
    std::shared_ptr<PathMapComponent> path = std::make_shared<PathMapComponent>();
    int rows = 0;
};
std::unique_ptr<PathMap> pathMap;

// Returns: the path map; null when the track has no GPS X/Y.
std::unique_ptr<PathMap> MakePathMap() {
    auto m = std::make_unique<PathMap>();
    DataProfileManager::getSingleton().SmartLoadDataFile(dataFolder + "/track10hz.csv", m->collection.get());
    m->collection->DataChanged();
    if (!m->collection->getHasGpsXYData())
        return nullptr;
    InputList inputs;
    for (const auto& [name, type] : {std::pair<const char*, const char*>{"X", "GPS X (ft)"}, {"Y", "GPS Y (ft)"}}) {
        auto input = std::make_shared<Input>(name, DataProfileManager::getSingleton().GetDataType("GPS", type), false);
        input->Configure(std::make_shared<InputMapping>(name, 0, "", false));
        inputs.push_back(input);
    }
    m->path->SetDefaults();
    m->path->setWidth(220);
    m->path->setHeight(220);
    m->path->getPenSettings()->setWidth(3);
    m->path->RestoreGaugeInput("X", 0);
    m->path->RestoreGaugeInput("Y", 1);
    m->path->Configure(1, inputs, m->collections, "en");
    m->collection->setCurrentTime(m->collection->getEndTime());
    m->rows = m->collection->getCurrentRow();
    return m;
}

void DrawPathMap(Frame& frame) {
    auto image = GraphicsFactory::CreateBitmap(kWidth, kHeight, kWidth * 4, PixelFormatDefault, frame.data());
    auto graphics = GraphicsFactory::CreateGraphics(image);
    pathMap->path->Draw(*graphics, 100, 100, pathMap->collections, false);
}

CairoReplay recordedPath;

// The path map's frame, its surface and drawing made per frame as the
// overlay makes them.
void BM_PathMap(benchmark::State& state) {
    state.counters["rows"] = pathMap->rows;
    Frame frame = NewFrame();
    for (auto _ : state) {
        DrawPathMap(frame);
        benchmark::DoNotOptimize(frame.data());
    }
}

void BM_PathMapReplay(benchmark::State& state) {
    state.counters["operations"] = static_cast<double>(recordedPath.size());
    Frame frame = NewFrame();
    for (auto _ : state) {
        ReplayInto(frame, recordedPath);
        benchmark::DoNotOptimize(frame.data());
    }
}

// The machine's load averages over 1, 5 and 15 minutes.
std::string Load() {
    std::ifstream in("/proc/loadavg");
    double one = 0, five = 0, fifteen = 0;
    in >> one >> five >> fifteen;
    char text[64];
    std::snprintf(text, sizeof text, "%.2f %.2f %.2f", one, five, fifteen);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    dataFolder = MakeDataFolder();
    // The engine's start-up trace lines are not part of the report (unless
    // OVERLAY_BENCH_TRACE is set).
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    if (std::getenv("OVERLAY_BENCH_TRACE") == nullptr)
        dup2(null, STDOUT_FILENO);
    const int started = KinetraApi::Initialize(dataFolder.c_str(), false);
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(null);
    close(saved);
    if (started != 0) {
        std::fprintf(stderr, "the overlay engine did not start\n");
        return 1;
    }
    // One frame drawn by the entry, its operations recorded.
    Frame drawn = NewFrame();
    {
        Entry entry = MakeEntry();
        if (!entry) {
            std::fprintf(stderr, "the track or the template did not load\n");
            return 1;
        }
        recorded.Start(drawn.data());
        entry->DrawGauges(drawn.data(), kWidth, kHeight, kWidth * 4, kRecordedTime, 0, 0, true);
        recorded.Stop();
    }
    const std::string name = "overlay of " + std::to_string(kGauges.size()) + " gauges/1080p";
    const std::string replay = "plain Cairo replay of one frame/1080p";
    benchmark::RegisterBenchmark(name.c_str(), BM_Overlay)->Unit(benchmark::kMillisecond)->Repetitions(10);
    benchmark::RegisterBenchmark(replay.c_str(), BM_Replay)->Unit(benchmark::kMillisecond)->Repetitions(10);
    // One path-map frame drawn, its operations recorded.
    pathMap = MakePathMap();
    if (!pathMap) {
        std::fprintf(stderr, "the 10 Hz track has no GPS X/Y\n");
        return 1;
    }
    {
        Frame frame = NewFrame();
        recordedPath.Start(frame.data());
        DrawPathMap(frame);
        recordedPath.Stop();
    }
    const std::string pathName = "path map, 36000 rows/1080p";
    const std::string pathReplay = "plain Cairo replay of the path map/1080p";
    benchmark::RegisterBenchmark(pathName.c_str(), BM_PathMap)->Unit(benchmark::kMillisecond)->Repetitions(10);
    benchmark::RegisterBenchmark(pathReplay.c_str(), BM_PathMapReplay)->Unit(benchmark::kMillisecond)->Repetitions(10);
    // The two take turns, so that a change in the machine's load reaches
    // both sides of the ratio; the command line may say otherwise.
    std::vector<char*> args{argv[0], const_cast<char*>("--benchmark_enable_random_interleaving=true")};
    args.insert(args.end(), argv + 1, argv + argc);
    const std::string loadBefore = Load();
    TimesReporter reporter;
    if (RunCollecting(static_cast<int>(args.size()), args.data(), reporter) != 0)
        return 1;
    const double ms = reporter.cpu[name], floor = reporter.cpu[replay];
    std::printf(
        "Overlay of %zu gauges on 1080p: %.3f ms per frame (target: at most 4), %.3f of the 60 fps "
        "budget of 16.7 ms\n",
        kGauges.size(), ms, ms / 16.7);
    if (floor > 0) {
        std::printf(
            "Plain Cairo replay of the frame at %.1f s (%zu operations): %.3f ms; overlay / replay %.3f "
            "(target: at most 1.2)\n",
            kRecordedTime, recorded.size(), floor, ms / floor);
    }
    const double pathMs = reporter.cpu[pathName], pathFloor = reporter.cpu[pathReplay];
    std::printf(
        "Path map over a one-hour track at 10 Hz (36,000 rows), drawn to its end: %.3f ms per frame (target: at "
        "most 2); plain Cairo replay of its frame (%zu operations): %.3f ms; path map / replay %.3f\n",
        pathMs, recordedPath.size(), pathFloor, pathFloor > 0 ? pathMs / pathFloor : 0.0);
    std::printf("Machine load (1, 5, 15 minutes) before the runs: %s; after them: %s\n", loadBefore.c_str(),
                Load().c_str());
    // What the frame covers, to show the gauges drew, and how far the
    // replay is from it.
    Frame replayed = NewFrame();
    ReplayInto(replayed);
    long covered = 0;
    int worst = 0;
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        covered += i % 4 == 3 && drawn[i] != 0;
        worst = std::max(worst, std::abs(int(drawn[i]) - int(replayed[i])));
    }
    std::printf("Pixels covered at %.1f s: %ld; the replay differs from the drawn frame by at most %d\n", kRecordedTime,
                covered, worst);
    pathMap.reset();
    KinetraApi::Shutdown();
    std::system(("rm -rf " + dataFolder).c_str());
    return 0;
}

// The overlay tests' data folder, written once per test program: the shipped
// overlay data, a font, a GPX track made by gpsbabel, and templates of the
// tests' own: "Ride" (a translucent panel, an altitude bar and an altitude
// read-out) and dials of the "Race" family for choosing by speed. The
// overlay engine is started on it once (StartedOverlayEngine).
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "GpsbabelFiles.h"
#include "kavro/overlay/KinetraApi.h"
#include "kavro/telemetry/SXMediaPlayerTelemetryEntry.h"
#include "kavro/telemetry_data/ShippedData.h"
#include "kavro/testing/Support.h"

namespace overlaytest {

namespace kt = kavro::testing;

constexpr unsigned int kWidth = 1920, kHeight = 1080;
// The track: one point a second, heading north, its speed rising evenly to
// the top speed, its altitude rising a metre a second from 100 m.
constexpr int kTrackPoints = 61;
constexpr double kTopSpeedMetersPerSecond = 36.0;  // 129.6 km/h, 80.5 mph

inline std::string Placement(const std::string& name, int x, int y) {
    return "<Gauge name=\"" + name + "\" transparency=\"1\" x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) +
           "\"/>";
}

inline const std::string& AltitudeInput() {
    static const std::string text = R"x(<Inputs><Input category="GPS" name="Altitude (m)">Alt</Input></Inputs>)x";
    return text;
}

struct DataFolder {
    kt::TempDir dir;
    std::string gpx;
    bool ok = false;

    void Gauge(const std::string& templateName, const std::string& gauge, int width, int height,
               const std::string& inner) {
        const std::string folder = dir.file("Templates/" + templateName + "/Gauges/" + gauge);
        mkdir(folder.c_str(), 0755);
        kt::writeFile(folder + "/gauge.xml", "<?xml version=\"1.0\"?>\n<Gauge width=\"" + std::to_string(width) +
                                                 "\" height=\"" + std::to_string(height) + "\">" + inner +
                                                 "</Gauge>\n");
    }
    void Template(const std::string& name, const std::string& placements) {
        const std::string folder = dir.file("Templates/" + name);
        mkdir(folder.c_str(), 0755);
        mkdir((folder + "/Gauges").c_str(), 0755);
        kt::writeFile(folder + "/template.cdp",
                      "<Template><GaugeSettings>" + placements + "</GaugeSettings></Template>");
    }

    DataFolder() {
        kt::run({"cp", "-r", Kinetra::ShippedDataDirectory() + "/.", dir.path()});
        for (const char* sub : {"Templates", "Fonts", "Settings"})
            mkdir(dir.file(sub).c_str(), 0755);
        kt::run({"cp", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", dir.file("Fonts")});

        Template("Ride", Placement("Panel", 100, 80) + Placement("Bar", 1500, 900) + Placement("Readout", 800, 60));
        Gauge("Ride", "Panel", 240, 120,
              R"(<Components><FilledRectangle x="0" y="0" width="240" height="120" transparency="0.5" red="20" )"
              R"(green="40" blue="200"/><Rectangle x="4" y="4" width="232" height="112" penWidth="3" )"
              R"(transparency="1" red="255" green="255" blue="255"/></Components>)");
        Gauge("Ride", "Bar", 300, 30,
              R"(<Components><Bar x="0" y="0" width="300" height="30" minValue="100" maxValue="160" )"
              R"(direction="LeftToRight" startTransparency="1" startRed="255" startGreen="0" startBlue="0" )"
              R"(endTransparency="0.7" endRed="255" endGreen="220" endBlue="0"><Inputs><Input name="Value">Alt)"
              R"(</Input></Inputs></Bar></Components>)" +
                  AltitudeInput());
        Gauge("Ride", "Readout", 200, 50,
              R"(<Components><DynamicText x="0" y="0" displayType="Decimal" decimalPrecision="1" showPlus="False" )"
              R"(restrictRange="False" restrictedMinValue="0" restrictedMaxValue="0" fontRectWidth="200" )"
              R"(fontRectHeight="50" fontFace="DejaVu Sans" localizationFontFaceKey="" fontSize="24" )"
              R"(fontBold="False" fontItalic="False" fontUnderline="False" fontDirection="horizontal" )"
              R"(fontAlign="center" fontVAlign="center" fontTransparency="1" fontRed="255" fontGreen="255" )"
              R"(fontBlue="255"><Inputs><Input name="Value">Alt</Input></Inputs></DynamicText></Components>)" +
                  AltitudeInput());

        // Listed by folder: 100, 150, 200, 60 of the metric dials.
        for (const char* name : {"Race_Metric_60", "Race_Metric_100", "Race_Metric_150", "Race_Metric_200",
                                 "Race_Imperial_30", "Race_Imperial_50", "Race_Metric_Sport"}) {
            Template(name, Placement("Dial", 0, 0));
            Gauge(name, "Dial", 40, 30,
                  R"(<Components><FilledRectangle x="0" y="0" width="40" height="30" transparency="1" red="0" )"
                  R"(green="255" blue="0"/></Components>)");
        }

        std::vector<Kinetra::testing::TrackPoint> points;
        double latitude = 47.1;
        for (int i = 0; i < kTrackPoints; ++i) {
            const double speed = kTopSpeedMetersPerSecond * i / (kTrackPoints - 1);
            latitude += speed / 111195.0;
            points.push_back({latitude, 8.5, 100.0 + i, 1425204000.0 + i, 100, 70, 15});
        }
        // gpsbabel computes each point's speed from the track and writes it
        // in GPX 1.0; the overlay reads point speeds from waypoints, so the
        // track's points are listed as waypoints.
        const std::string track = dir.file("track.gpx");
        ok = Kinetra::testing::MakeGpx(dir.path(), points, track, "gpx,gpxver=1.0", {"track,speed"});
        std::string text = kt::readFile(track);
        for (const char* wrapper : {"<trk>", "</trk>", "<trkseg>", "</trkseg>"})
            for (size_t at; (at = text.find(wrapper)) != std::string::npos;)
                text.erase(at, std::string(wrapper).size());
        for (size_t at; (at = text.find("trkpt")) != std::string::npos;)
            text.replace(at, 5, "wpt");
        gpx = dir.file("ride.gpx");
        ok = ok && text.find("<speed>") != std::string::npos && kt::writeFile(gpx, text);
    }
};

// The data folder with the overlay engine started on it; made on first use.
inline DataFolder& StartedOverlayEngine() {
    static DataFolder folder;
    if (!Kinetra::KinetraApi::IsInitialized()) {
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(Kinetra::KinetraApi::Initialize(folder.dir.path().c_str(), false), 0);
        ::testing::internal::GetCapturedStdout();
    }
    return folder;
}

// An overlay of the track at 1920 x 1080 with the template applied.
inline std::unique_ptr<SXMediaPlayerTelemetryEntry> RideOverlay(const std::string& templateName = "Ride") {
    DataFolder& data = StartedOverlayEngine();
    std::unique_ptr<SXMediaPlayerTelemetryEntry> entry(SXMediaPlayerTelemetryEntry::Create());
    unsigned int index = 0;
    EXPECT_EQ(entry->AddFileToTelemetryEntry(data.gpx, &index), SXMediaPlayerError::ERROR_OKAY);
    EXPECT_EQ(entry->SetTelemetryEntrySync(index, true), SXMediaPlayerError::ERROR_OKAY);
    EXPECT_EQ(entry->SetTelemetryEntryResolution(kWidth, kHeight), SXMediaPlayerError::ERROR_OKAY);
    EXPECT_EQ(entry->ApplyTelemetryEntryTemplate(templateName), SXMediaPlayerError::ERROR_OKAY);
    return entry;
}

// The overlay engine's own drawing of the "Ride" overlay of the track at a
// clip time, alone over transparent black: packed BGRA rows of the frame.
inline std::string ReferenceOverlay(unsigned int milliseconds) {
    DataFolder& data = StartedOverlayEngine();
    static std::unique_ptr<Kinetra::TelemetryEntry> entry = [&] {
        std::unique_ptr<Kinetra::TelemetryEntry> made(Kinetra::KinetraApi::CreateTelemetryEntry());
        unsigned int index = 0;
        EXPECT_EQ(made->AddDataFile(data.gpx.c_str(), &index), 0);
        EXPECT_EQ(made->SetDataFileSync(index, true), 0);
        EXPECT_EQ(made->SetResolution(kWidth, kHeight), 0);
        EXPECT_EQ(made->ApplyGaugeTemplate("Ride"), 0);
        return made;
    }();
    std::string rows(size_t(kWidth) * kHeight * 4, '\0');
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(entry->DrawGauges(reinterpret_cast<unsigned char*>(&rows[0]), kWidth, kHeight, kWidth * 4,
                                static_cast<float>(milliseconds) / 1000.0f, 0, 0, false),
              0);
    ::testing::internal::GetCapturedStdout();
    return rows;
}

// Counts the "Gauge Render Time ms:" lines of printed text.
inline int DrawsIn(const std::string& printed) {
    int draws = 0;
    for (size_t at = printed.find("Gauge Render Time ms:"); at != std::string::npos;
         at = printed.find("Gauge Render Time ms:", at + 1))
        ++draws;
    return draws;
}

}  // namespace overlaytest

// Fixtures of the map tests: a closed course that gpsbabel writes as a GPX
// 1.0 track (which keeps each point's course) and reads back as its unicsv listing (loaded through the shipped
// "gpsbabel CSV" profile), the listing's positions projected by PROJ's cs2cs
// to spherical Mercator feet, the map fit applied to them by Python with
// numpy, and distances from frame pixels to the fitted polyline.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ArrayImporter.h"
#include "Circuit.h"
#include "Frame.h"
#include "GpsbabelFiles.h"
#include "kavro/overlay/Component.h"
#include "kavro/overlay/Input.h"
#include "kavro/skia_graphics/GraphicsFactory_skia.h"
#include "kavro/telemetry_data/DataProfileManager.h"
#include "kavro/telemetry_data/TelemetryCollection.h"
#include "kavro/testing/Support.h"

namespace map_test {

namespace kt = kavro::testing;
using Kinetra::Point;
using Kinetra::PointF;

// Seconds of one lap and of the whole drive round the loop: the start/finish
// (the loop's angle 0) is crossed at 5, 65, 125 and 185 s, so three whole
// laps lie between partial ones.
constexpr double kLapSeconds = 60;
constexpr int kPoints = 201;

// The loop's angle at t seconds; the speed changes a little along the way so
// that the laps differ.
inline double LoopAngle(double t) {
    const double pi = std::acos(-1.0);
    return 2 * pi * (t - 5) / kLapSeconds + 0.15 * std::sin(2 * pi * t / 47);
}

// The closed course: gpsbabel's listing of the GPX track (with its
// courses), the listing's positions in feet, and the collection loaded from
// the listing with its laps found round the start/finish.
struct LoopTrack {
    kt::TempDir dir;
    Kinetra::testing::Listing listing;
    std::vector<double> times;  // seconds from the first point
    std::vector<Point> feet;
    Point startFinish;
    std::shared_ptr<Kinetra::TelemetryCollectionImpl> collection;

    LoopTrack() {
        std::vector<Kinetra::testing::TrackPoint> points;
        for (int i = 0; i < kPoints; ++i) {
            const double theta = LoopAngle(i);
            points.push_back({Kinetra::testing::Circuit::Latitude(theta), Kinetra::testing::Circuit::Longitude(theta),
                              400, 1425204000.0 + i, 100, 80, 15});
        }
        const std::string gpx = dir.file("loop.gpx");
        if (!Kinetra::testing::MakeGpx(dir.path(), points, gpx, "gpx,gpxver=1.0", {"track,course"})) {
            return;
        }
        listing = Kinetra::testing::ReadWithGpsbabel(gpx, true, dir.path());
        if (listing.rows.size() != static_cast<std::size_t>(kPoints)) {
            return;
        }
        std::vector<double> latitudes, longitudes;
        for (std::size_t r = 0; r < listing.rows.size(); ++r) {
            times.push_back(listing.Time(r) - listing.Time(0));
            latitudes.push_back(listing.Number(r, "Latitude"));
            longitudes.push_back(listing.Number(r, "Longitude"));
        }
        latitudes.push_back(Kinetra::testing::Circuit::kLat0);
        longitudes.push_back(Kinetra::testing::Circuit::kLon0);
        if (!Kinetra::testing::MercatorFeet(latitudes, longitudes, feet)) {
            feet.clear();
            return;
        }
        startFinish = feet.back();
        feet.pop_back();

        const std::string csv = dir.file("listing.csv");
        auto c = std::make_shared<Kinetra::TelemetryCollectionImpl>();
        Kinetra::DataProfileManager::getSingleton().SmartLoadDataFile(csv, c.get());
        // The listing's course is the heading.
        auto& stream = *c->GetImporterAt(0)->GetTelemetryStreams().at(0);
        stream.getColumnMappings().push_back(std::make_shared<Kinetra::ColumnMapping>(
            std::make_shared<Kinetra::StringMatcher>(Kinetra::StringMatcher::ExactMatch, false, "Course"),
            Kinetra::DataProfileManager::getSingleton().GetDataType("GPS", "Heading"), 10));
        c->DataChanged();
        c->setClosedCourse(true);
        c->setStartFinishSetInUI(true);
        c->setLapStart(std::make_shared<Point>(startFinish));
        c->InitializeLapOffsets();
        collection = c;
    }

    double Interval() const { return collection->getRowSampleInterval(); }

    // The position (feet) at t seconds, between the listing's points as the
    // data layer reads it: latitude and longitude linear in time, then
    // projected by cs2cs.
    Point At(double t) const {
        std::size_t i = 0;
        while (i + 2 < times.size() && times[i + 1] <= t) {
            ++i;
        }
        const double f = (t - times[i]) / (times[i + 1] - times[i]);
        const auto lerp = [&](const char* name) {
            return listing.Number(i, name) + f * (listing.Number(i + 1, name) - listing.Number(i, name));
        };
        std::vector<Point> out;
        EXPECT_TRUE(Kinetra::testing::MercatorFeet({lerp("Latitude")}, {lerp("Longitude")}, out));
        return out.empty() ? Point{} : out[0];
    }

    // The polyline of rows first to end - 1: the exact ends and the
    // listing's points between them.
    std::vector<Point> Polyline(int first, int end) const {
        const double from = first * Interval(), to = (end - 1) * Interval();
        std::vector<Point> line{At(from)};
        for (std::size_t i = 0; i < times.size(); ++i) {
            if (times[i] > from && times[i] < to) {
                line.push_back(feet[i]);
            }
        }
        line.push_back(At(to));
        return line;
    }

    Point Min() const {
        Point m{std::numeric_limits<double>::max(), std::numeric_limits<double>::max()};
        for (const Point& p : feet) {
            m = {std::min(m.x, p.x), std::min(m.y, p.y)};
        }
        return m;
    }
    Point Max() const {
        Point m{-std::numeric_limits<double>::max(), -std::numeric_limits<double>::max()};
        for (const Point& p : feet) {
            m = {std::max(m.x, p.x), std::max(m.y, p.y)};
        }
        return m;
    }
};

// A collection of one stream at one row a second with GPS X/Y columns of the
// values (and more columns when given).
inline std::shared_ptr<Kinetra::TelemetryCollectionImpl> Table(const std::vector<double>& xs,
                                                               const std::vector<double>& ys,
                                                               std::vector<Kinetra::testing::Column> more = {}) {
    std::vector<Kinetra::testing::Column> columns = {
        Kinetra::testing::Time(Kinetra::testing::Range(0, 1, static_cast<int>(xs.size()))),
        {"X", "GPS", "GPS X (ft)", xs},
        {"Y", "GPS", "GPS Y (ft)", ys}};
    columns.insert(columns.end(), more.begin(), more.end());
    // The last position twice more: the last row ends where the data ends,
    // and an open course's finish row (the end of its one lap) repeats it.
    for (int extra = 0; extra < 2; ++extra) {
        for (auto& column : columns) {
            column.values.push_back(column.values.back() + (column.name == "Time" ? 1 : 0));
        }
    }
    auto c = std::make_shared<Kinetra::TelemetryCollectionImpl>();
    c->setRowSampleInterval(1);
    c->setIgnoreFirstLap(false);
    c->setIgnoreLastLap(false);
    c->AddImporter(Kinetra::testing::Importing({Kinetra::testing::MakeStream(columns)}));
    c->DataChanged();
    return c;
}

template <typename T>
std::shared_ptr<T> Fresh() {
    Kinetra::GraphicsFactory::Initialize(false);
    auto c = std::make_shared<T>();
    c->SetDefaults();
    c->RestoreGaugeInput("X", 0);
    c->RestoreGaugeInput("Y", 1);
    return c;
}

// The shared track: three gpsbabel and cs2cs runs are enough for a program.
inline const LoopTrack& Loop() {
    static const LoopTrack* track = new LoopTrack();
    return *track;
}

// The map's fit and placement, as the Python reference takes them.
struct Fit {
    double width = 100, height = 100, margin = 0;
    const char* align = "Center";
    const char* vAlign = "Center";
    double originX = 0, originY = 0;  // the map's top-left corner on screen
    Point min, max, lapStart;
};

// The map's fit of the loop, for the Python reference.
inline Fit LoopFit(double width, double height, double margin, double originX, double originY) {
    Fit fit;
    fit.width = width;
    fit.height = height;
    fit.margin = margin;
    fit.originX = originX;
    fit.originY = originY;
    fit.min = Loop().Min();
    fit.max = Loop().Max();
    fit.lapStart = Loop().startFinish;
    return fit;
}

// Returns: the screen positions of the points under the fit, computed by
// Python with numpy from the fitting rules (the data's ranges fitted into
// the space inside the margins, aspect ratio kept, aligned, y up).
inline std::vector<PointF> FitInPython(const Fit& fit, const std::vector<Point>& points) {
    kt::TempDir dir;
    std::ostringstream json;
    json.precision(17);
    json << "{\"points\": [";
    for (std::size_t i = 0; i < points.size(); ++i) {
        json << (i ? "," : "") << "[" << points[i].x << "," << points[i].y << "]";
    }
    json << "], \"min\": [" << fit.min.x << "," << fit.min.y << "], \"max\": [" << fit.max.x << "," << fit.max.y
         << "], \"lapStart\": [" << fit.lapStart.x << "," << fit.lapStart.y << "], \"width\": " << fit.width
         << ", \"height\": " << fit.height << ", \"margin\": " << fit.margin << ", \"align\": \"" << fit.align
         << "\", \"vAlign\": \"" << fit.vAlign << "\", \"origin\": [" << fit.originX << "," << fit.originY << "]}";
    EXPECT_TRUE(kt::writeFile(dir.file("fit.json"), json.str()));
    const auto r = kt::run({"/usr/bin/python3", "-c", R"(import json, sys
import numpy as np
d = json.load(open(sys.argv[1]))
p = np.array(d['points'], dtype=np.float64).reshape(-1, 2)
lo, hi = np.array(d['min']), np.array(d['max'])
start = np.array(d['lapStart'])
m = d['margin']
r = hi - lo
r[~(r > 0)] = 1e-6
offset = lo - start
aw = float(np.float32(d['width'] - 2 * m))
ah = float(np.float32(d['height'] - 2 * m))
pad = np.zeros(2)
if r[0] / r[1] > aw / ah:
    scale = aw / r[0]
    free = ah - aw * r[1] / r[0]
    pad[1] = {'Bottom': 0, 'Center': free * 0.5, 'Top': free}[d['vAlign']]
else:
    scale = ah / r[1]
    free = aw - ah * r[0] / r[1]
    pad[0] = {'Left': 0, 'Center': free * 0.5, 'Right': free}[d['align']]
q = scale * ((p - start) - offset) + m + pad
ox, oy = d['origin']
for x, y in zip(ox + q[:, 0], oy + d['height'] - q[:, 1]):
    print('%.9f %.9f' % (x, y))
)",
                            dir.file("fit.json")});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::istringstream in(r.out);
    std::vector<PointF> screen;
    double x = 0, y = 0;
    while (in >> x >> y) {
        screen.push_back(PointF{static_cast<float>(x), static_cast<float>(y)});
    }
    EXPECT_EQ(screen.size(), points.size());
    return screen;
}

// Returns: the distance from (x, y) to the nearest segment of the polyline.
inline double DistanceToPolyline(const std::vector<PointF>& line, double x, double y) {
    double best = std::numeric_limits<double>::max();
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
        const double ax = line[i].x, ay = line[i].y, dx = line[i + 1].x - ax, dy = line[i + 1].y - ay;
        const double length = dx * dx + dy * dy;
        double t = length > 0 ? ((x - ax) * dx + (y - ay) * dy) / length : 0;
        t = std::max(0.0, std::min(1.0, t));
        best = std::min(best, std::hypot(x - (ax + t * dx), y - (ay + t * dy)));
    }
    if (line.size() == 1) {
        best = std::hypot(x - line[0].x, y - line[0].y);
    }
    return best;
}

// The gauge inputs "X", "Y" (GPS X and Y in feet) and "Heading" of data
// file 0; X asks for the fastest lap at the same position when told to.
inline Kinetra::InputList PositionInputs(bool fastestLapSamePos = false) {
    auto& manager = Kinetra::DataProfileManager::getSingleton();
    Kinetra::InputList inputs;
    for (const auto& [name, type] : {std::pair<const char*, const char*>{"X", "GPS X (ft)"},
                                     std::pair<const char*, const char*>{"Y", "GPS Y (ft)"},
                                     std::pair<const char*, const char*>{"Heading", "Heading"}}) {
        const bool fastest = fastestLapSamePos && std::string(name) == "X";
        auto input = std::make_shared<Kinetra::Input>(name, manager.GetDataType("GPS", type), fastest);
        input->Configure(std::make_shared<Kinetra::InputMapping>(name, 0, "", fastest));
        inputs.push_back(input);
    }
    return inputs;
}

// The alpha-weighted centre of the pixels where channel(pixel) is above 0.
template <typename Channel>
PointF InkCentre(const overlay_test::Frame& frame, Channel channel) {
    double sum = 0, sx = 0, sy = 0;
    for (int y = 0; y < frame.height(); ++y) {
        for (int x = 0; x < frame.width(); ++x) {
            const double w = channel(frame.at(x, y));
            if (w > 0) {
                sum += w;
                sx += w * (x + 0.5);
                sy += w * (y + 0.5);
            }
        }
    }
    return sum > 0 ? PointF{static_cast<float>(sx / sum), static_cast<float>(sy / sum)} : PointF{NAN, NAN};
}

}  // namespace map_test

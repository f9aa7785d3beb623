// The outside reading of the tests' data files: a gpsbabel track of 60
// points a second apart with elevation and a rising heart rate, read back
// by Python (each point's seconds from the first, <ele> and <gpxtpx:hr>),
// and linear interpolation between the rows of such a reading.
#pragma once

#include <cstddef>
#include <sstream>
#include <string>
#include <vector>

#include "GpsbabelFiles.h"
#include "kavro/testing/Support.h"

namespace overlay_test {

// values at t, linear between (times[i], values[i]); times ascend.
inline double Interpolated(const std::vector<double>& times, const std::vector<double>& values, double t) {
    std::size_t i = 1;
    while (i + 1 < times.size() && times[i] < t) {
        ++i;
    }
    const double f = (t - times[i - 1]) / (times[i] - times[i - 1]);
    return values[i - 1] + f * (values[i] - values[i - 1]);
}

struct GpxTrack {
    static constexpr std::size_t kPoints = 60;

    kavro::testing::TempDir dir;
    std::string gpx;
    std::vector<double> times, elevation, heartRate;
    bool ok = false;

    GpxTrack() {
        gpx = dir.file("ride.gpx");
        if (!Kinetra::testing::MakeGpx(dir.path(), Kinetra::testing::WindingTrack(kPoints), gpx,
                                       "gpx,gpxver=1.1,garminextensions=1")) {
            return;
        }
        const auto r =
            kavro::testing::run({"/usr/bin/python3", "-c", R"(import sys, datetime, xml.etree.ElementTree as ET
ns = {"g": "http://www.topografix.com/GPX/1/1", "x": "http://www.garmin.com/xmlschemas/TrackPointExtension/v1"}
first = None
for p in ET.parse(sys.argv[1]).getroot().iterfind(".//g:trkpt", ns):
    t = datetime.datetime.strptime(p.find("g:time", ns).text, "%Y-%m-%dT%H:%M:%SZ")
    first = first or t
    print((t - first).total_seconds(), p.find("g:ele", ns).text, p.find(".//x:hr", ns).text)
)",
                                 gpx});
        std::istringstream in(r.out);
        double t = 0, e = 0, h = 0;
        while (in >> t >> e >> h) {
            times.push_back(t);
            elevation.push_back(e);
            heartRate.push_back(h);
        }
        ok = r.exitCode == 0 && times.size() == kPoints;
    }

    double ElevationAt(double t) const { return Interpolated(times, elevation, t); }
    double HeartRateAt(double t) const { return Interpolated(times, heartRate, t); }
};

}  // namespace overlay_test

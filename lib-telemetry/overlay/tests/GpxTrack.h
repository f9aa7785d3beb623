// The outside reading of the tests' data files: Python's reading of a GPX
// file's track points (each point's seconds from the first <time>, <ele>
// and, where present, <gpxtpx:hr>), linear interpolation between the rows
// of such a reading, and a gpsbabel track of 60 points a second apart with
// elevation and a rising heart rate.
#pragma once

#include <cstddef>
#include <sstream>
#include <string>
#include <vector>

#include "GpsbabelFiles.h"
#include "kavro/testing/Support.h"

namespace overlay_test {

// values at t, linear between (times[i], values[i]) and held beyond the
// first and the last; times ascend.
inline double Interpolated(const std::vector<double>& times, const std::vector<double>& values, double t) {
    if (t <= times.front())
        return values.front();
    if (t >= times.back())
        return values.back();
    std::size_t i = 1;
    while (i + 1 < times.size() && times[i] < t) {
        ++i;
    }
    const double f = (t - times[i - 1]) / (times[i] - times[i - 1]);
    return values[i - 1] + f * (values[i] - values[i - 1]);
}

// Python's reading of gpx's track points; a point without a heart rate
// reads NaN there. Returns: false when Python could not read the file or
// it holds fewer than two points.
inline bool ReadGpx(const std::string& gpx, std::vector<double>& times, std::vector<double>& elevation,
                    std::vector<double>& heartRate) {
    const auto r = kavro::testing::run({"/usr/bin/python3", "-c", R"(import sys, datetime, xml.etree.ElementTree as ET
ns = {"g": "http://www.topografix.com/GPX/1/1", "x": "http://www.garmin.com/xmlschemas/TrackPointExtension/v1"}
first = None
for p in ET.parse(sys.argv[1]).getroot().iterfind(".//g:trkpt", ns):
    t = datetime.datetime.strptime(p.find("g:time", ns).text, "%Y-%m-%dT%H:%M:%SZ")
    first = first or t
    hr = p.find(".//x:hr", ns)
    print((t - first).total_seconds(), p.find("g:ele", ns).text, "nan" if hr is None else hr.text)
)",
                                        gpx});
    std::istringstream in(r.out);
    std::string t, e, h;
    while (in >> t >> e >> h) {
        times.push_back(std::stod(t));
        elevation.push_back(std::stod(e));
        heartRate.push_back(std::stod(h));
    }
    return r.exitCode == 0 && times.size() >= 2;
}

// The elevation of any GPX file as Python reads it.
struct GpxElevation {
    std::vector<double> times, elevation, heartRate;

    bool Read(const std::string& gpx) { return ReadGpx(gpx, times, elevation, heartRate); }
    double At(double t) const { return Interpolated(times, elevation, t); }
};

struct GpxTrack {
    static constexpr std::size_t kPoints = 60;

    kavro::testing::TempDir dir;
    std::string gpx;
    std::vector<double> times, elevation, heartRate;
    bool ok = false;

    GpxTrack() {
        gpx = dir.file("ride.gpx");
        ok = Kinetra::testing::MakeGpx(dir.path(), Kinetra::testing::WindingTrack(kPoints), gpx,
                                       "gpx,gpxver=1.1,garminextensions=1") &&
             ReadGpx(gpx, times, elevation, heartRate) && times.size() == kPoints;
    }

    double ElevationAt(double t) const { return Interpolated(times, elevation, t); }
    double HeartRateAt(double t) const { return Interpolated(times, heartRate, t); }
};

}  // namespace overlay_test

// Python's reading of a GPX file's track points: each point's seconds from
// the first <time> and its <ele>, and the elevation between points as a
// line through them. The outside reference the gauges' drawn values are
// compared with.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "kavro/testing/Support.h"

namespace overlay_test {

struct GpxElevation {
    std::vector<double> times, elevation;

    // Returns: false when Python could not read the file.
    bool Read(const std::string& gpx) {
        const auto r =
            kavro::testing::run({"/usr/bin/python3", "-c", R"(import sys, datetime, xml.etree.ElementTree as ET
ns = {"g": "http://www.topografix.com/GPX/1/1"}
points = ET.parse(sys.argv[1]).getroot().iterfind(".//g:trkpt", ns)
first = None
for p in points:
    t = datetime.datetime.strptime(p.find("g:time", ns).text, "%Y-%m-%dT%H:%M:%SZ")
    first = first or t
    print((t - first).total_seconds(), p.find("g:ele", ns).text)
)",
                                 gpx});
        std::istringstream in(r.out);
        double t = 0, e = 0;
        while (in >> t >> e) {
            times.push_back(t);
            elevation.push_back(e);
        }
        return r.exitCode == 0 && times.size() >= 2;
    }

    // The elevation at t, linear between points and held beyond the first
    // and the last.
    double At(double t) const {
        if (t <= times.front())
            return elevation.front();
        if (t >= times.back())
            return elevation.back();
        std::size_t i = 1;
        while (i + 1 < times.size() && times[i] < t) {
            ++i;
        }
        const double f = (t - times[i - 1]) / (times[i] - times[i - 1]);
        return elevation[i - 1] + f * (elevation[i] - elevation[i - 1]);
    }
};

}  // namespace overlay_test

// A synthetic circuit for lap tests: an ellipse driven several times round at
// 18 Hz with a speed that changes along the way. Geographic positions are
// laid from the curve; GPS X/Y in feet come from PROJ's cs2cs (spherical
// Mercator, EPSG:3857) times 3.2808399. The start/finish crossings are found
// on the curve itself, so lap times can be checked against them.
#pragma once

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "ArrayImporter.h"
#include "kavro/telemetry_data/Point.h"
#include "kavro/testing/Support.h"

namespace Kinetra::testing {

// Projects positions (degrees) with PROJ's cs2cs to spherical Mercator feet;
// false when cs2cs fails.
inline bool MercatorFeet(const std::vector<double>& latitudes, const std::vector<double>& longitudes,
                         std::vector<Point>& feet) {
    std::string input;
    for (std::size_t i = 0; i < latitudes.size(); ++i) {
        std::ostringstream line;
        line.precision(12);
        line << latitudes[i] << ' ' << longitudes[i] << '\n';
        input += line.str();
    }
    kavro::testing::TempDir dir;
    if (!kavro::testing::writeFile(dir.file("in.txt"), input)) {
        return false;
    }
    const auto r = kavro::testing::run({"cs2cs", "-f", "%.9f", "EPSG:4326", "EPSG:3857", dir.file("in.txt")});
    if (r.exitCode != 0) {
        return false;
    }
    std::istringstream out(r.out);
    feet.clear();
    for (std::size_t i = 0; i < latitudes.size(); ++i) {
        double x = 0, y = 0, z = 0;
        if (!(out >> x >> y >> z)) {
            return false;
        }
        feet.push_back({x * 3.2808399, y * 3.2808399});
    }
    return true;
}

class Circuit {
public:
    static constexpr double kRate = 18;       // samples a second
    static constexpr double kDuration = 220;  // seconds
    static constexpr double kLat0 = 47.2;     // the start/finish point
    static constexpr double kLon0 = 8.55;
    static constexpr double kEast = 300;  // metres, half-axes of the ellipse
    static constexpr double kNorth = 150;

    // The angle round the loop at time t; 0 (mod 2 pi) is the start/finish.
    static double Theta(double t) {
        const double pi = std::acos(-1.0);
        return -1.0 + 2 * pi / 40 * t + 0.5 * std::sin(2 * pi / 57 * t);
    }
    static double Latitude(double theta) { return kLat0 + kNorth * (1 - std::cos(theta)) / 6371000 * 180 / M_PI; }
    static double Longitude(double theta) {
        return kLon0 + kEast * std::sin(theta) / (6371000 * std::cos(kLat0 * M_PI / 180)) * 180 / M_PI;
    }

    // Lays the samples and projects them; false when cs2cs fails.
    bool Build() {
        const int count = static_cast<int>(kDuration * kRate) + 1;
        for (int i = 0; i < count; ++i) {
            const double t = i / kRate;
            time.push_back(t);
            latitude.push_back(Latitude(Theta(t)));
            longitude.push_back(Longitude(Theta(t)));
        }
        std::vector<double> lat = latitude;
        std::vector<double> lon = longitude;
        lat.push_back(kLat0);
        lon.push_back(kLon0);
        std::vector<Point> feet;
        if (!MercatorFeet(lat, lon, feet)) {
            return false;
        }
        startFinish = feet.back();
        feet.pop_back();
        for (const Point& p : feet) {
            gpsX.push_back(p.x);
            gpsY.push_back(p.y);
        }
        // Crossings of the start/finish on the curve, by bisection.
        const double pi = std::acos(-1.0);
        for (int k = 0; 2 * pi * k <= Theta(kDuration); ++k) {
            if (2 * pi * k < Theta(0)) {
                continue;
            }
            double lo = 0, hi = kDuration;
            for (int step = 0; step < 100; ++step) {
                const double mid = (lo + hi) / 2;
                (Theta(mid) < 2 * pi * k ? lo : hi) = mid;
            }
            crossings.push_back(lo);
        }
        // Lap number, lap clock and lap distance, restarting at each crossing.
        double distance = 0;
        for (int i = 0; i < count; ++i) {
            int lap = 0;
            double lapStart = 0;
            for (double c : crossings) {
                if (time[i] >= c) {
                    ++lap;
                    lapStart = c;
                }
            }
            const bool restarted = i > 0 && lap != lapIndicator.back();
            distance = restarted || i == 0 ? 0 : distance + std::hypot(gpsX[i] - gpsX[i - 1], gpsY[i] - gpsY[i - 1]);
            lapIndicator.push_back(lap);
            lapClock.push_back(time[i] - lapStart);
            lapDistance.push_back(distance);
        }
        return true;
    }

    // The GPS X/Y (and latitude/longitude) columns.
    std::vector<Column> Positions() const {
        return {Time(time),
                {"Latitude", "GPS", "Latitude", latitude},
                {"Longitude", "GPS", "Longitude", longitude},
                {"X", "GPS", "GPS X (ft)", gpsX},
                {"Y", "GPS", "GPS Y (ft)", gpsY}};
    }

    std::vector<double> time, latitude, longitude, gpsX, gpsY;
    std::vector<double> lapIndicator, lapClock, lapDistance;
    std::vector<double> crossings;  // seconds
    Point startFinish;              // feet
};

}  // namespace Kinetra::testing

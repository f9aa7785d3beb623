// GPX files made by gpsbabel from tracks of the tests' own, and gpsbabel's
// reading of a GPX file (its unicsv listing) as the outside reference.
#pragma once

#include <cmath>
#include <ctime>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "kavro/testing/Support.h"

namespace Kinetra::testing {

// One point of a made track; a time of NaN writes no time.
struct TrackPoint {
    double latitude, longitude, altitude;
    double time;  // seconds since 1970, whole or with tenths
    int heartRate, cadence;
    double temperature;
};

// A winding track: n points, one second apart from 2015-03-01 10:00:00
// (UTC), with every `sharedEvery`-th point (0: none) stamped like the point
// before it, and a gap of `gap` seconds before the point half-way (0:
// none).
inline std::vector<TrackPoint> WindingTrack(int n, int sharedEvery = 0, double gap = 0) {
    std::vector<TrackPoint> points;
    double time = 1425204000;
    for (int i = 0; i < n; ++i) {
        if (i > 0 && !(sharedEvery > 0 && i % sharedEvery == 0)) {
            time += 1;
        }
        if (gap > 0 && i == n / 2) {
            time += gap;
        }
        points.push_back({47.1 + 0.0003 * std::sin(i * 0.05) + 0.00001 * i, 8.5 + 0.0004 * std::cos(i * 0.05),
                          500 + 0.1 * (i % 37), time, 100 + i % 60, 70 + i % 30, 15 + 0.1 * (i % 50)});
    }
    return points;
}

// gpsbabel's unicsv input for the points.
inline std::string UnicsvInput(const std::vector<TrackPoint>& points) {
    std::string text = "Latitude,Longitude,Altitude,Date,Time,Heartrate,Cadence,Temperature\n";
    char line[256];
    for (const TrackPoint& p : points) {
        std::string date, time;
        if (!std::isnan(p.time)) {
            const std::time_t whole = static_cast<std::time_t>(std::floor(p.time));
            std::tm tm{};
            gmtime_r(&whole, &tm);
            char d[32], t[32];
            std::strftime(d, sizeof d, "%Y/%m/%d", &tm);
            std::strftime(t, sizeof t, "%H:%M:%S", &tm);
            date = d;
            time = t;
        }
        std::snprintf(line, sizeof line, "%.9f,%.9f,%.1f,%s,%s,%d,%d,%.1f\n", p.latitude, p.longitude, p.altitude,
                      date.c_str(), time.c_str(), p.heartRate, p.cadence, p.temperature);
        text += line;
    }
    return text;
}

// Writes the points as a GPX track through gpsbabel; `output` is the
// format with its options ("gpx,gpxver=1.1,garminextensions=1"), `filters`
// any "-x" filters to add.
inline bool MakeGpx(const std::string& folder, const std::vector<TrackPoint>& points, const std::string& gpx,
                    const std::string& output, const std::vector<std::string>& filters = {}) {
    const std::string csv = folder + "/track-input.csv";
    if (!kavro::testing::writeFile(csv, UnicsvInput(points))) {
        return false;
    }
    std::vector<std::string> argv = {"gpsbabel", "-t", "-i", "unicsv", "-f", csv, "-x", "transform,trk=wpt,del"};
    for (const std::string& filter : filters) {
        argv.push_back("-x");
        argv.push_back(filter);
    }
    argv.insert(argv.end(), {"-o", output, "-F", gpx});
    const auto r = kavro::testing::run(argv);
    return r.exitCode == 0;
}

// A unicsv listing: the field names and the rows' fields as text.
struct Listing {
    std::vector<std::string> names;
    std::vector<std::vector<std::string>> rows;

    std::string Field(std::size_t row, const std::string& name) const {
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (names[i] == name) {
                return i < rows[row].size() ? rows[row][i] : std::string();
            }
        }
        return std::string();
    }
    double Number(std::size_t row, const std::string& name) const {
        const std::string text = Field(row, name);
        return text.empty() ? std::nan("") : std::stod(text);
    }
    // Seconds since 1970 of the row's Date and Time; NaN without them.
    double Time(std::size_t row) const {
        const std::string date = Field(row, "Date"), time = Field(row, "Time");
        std::tm tm{};
        double seconds = 0;
        if (date.empty() || time.empty() ||
            std::sscanf(date.c_str(), "%d/%d/%d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday) != 3 ||
            std::sscanf(time.c_str(), "%d:%d:%lf", &tm.tm_hour, &tm.tm_min, &seconds) != 3) {
            return std::nan("");
        }
        tm.tm_year -= 1900;
        tm.tm_mon -= 1;
        return static_cast<double>(timegm(&tm)) + seconds;
    }
};

// gpsbabel's reading of a file in the given input format ("gpx", with "-t"
// for tracks).
inline Listing ReadWithGpsbabel(const std::string& file, bool tracks, const std::string& folder) {
    const std::string out = folder + "/listing.csv";
    std::vector<std::string> argv = {"gpsbabel"};
    if (tracks) {
        argv.push_back("-t");
    }
    argv.insert(argv.end(), {"-i", "gpx", "-f", file, "-o", "unicsv", "-F", out});
    Listing listing;
    if (kavro::testing::run(argv).exitCode != 0) {
        return listing;
    }
    std::istringstream in(kavro::testing::readFile(out));
    std::string line;
    bool header = true;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        std::vector<std::string> fields;
        std::string field;
        bool quoted = false;
        for (char c : line) {
            if (c == '"') {
                quoted = !quoted;
            } else if (c == ',' && !quoted) {
                fields.push_back(field);
                field.clear();
            } else {
                field += c;
            }
        }
        fields.push_back(field);
        if (header) {
            listing.names = fields;
            header = false;
        } else {
            listing.rows.push_back(fields);
        }
    }
    return listing;
}

// The speeds gpsbabel's track filter gives each point of a GPX file (m/s,
// from the distance to the point before over the time between them).
inline std::vector<double> GpsbabelSpeeds(const std::string& gpx, const std::string& folder) {
    const std::string out = folder + "/speeds.gpx";
    std::vector<double> speeds;
    if (kavro::testing::run(
            {"gpsbabel", "-t", "-i", "gpx", "-f", gpx, "-x", "track,speed", "-o", "gpx,gpxver=1.0", "-F", out})
            .exitCode != 0) {
        return speeds;
    }
    const std::string text = kavro::testing::readFile(out);
    for (std::size_t at = text.find("<speed>"); at != std::string::npos; at = text.find("<speed>", at + 1)) {
        speeds.push_back(std::stod(text.substr(at + 7)));
    }
    return speeds;
}

}  // namespace Kinetra::testing

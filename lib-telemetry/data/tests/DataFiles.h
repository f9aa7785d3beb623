// The three kinds of data file for the door and collection tests, made at
// test time: a camera movie of the test circuit (the movie-file library's
// writer, GPS5 at 18 Hz with its units and scales), a GPX track from
// gpsbabel, and a DriftBox logger CSV at 20 Hz of the same circuit.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "Circuit.h"
#include "GpsbabelFiles.h"
#include "TelemetryFiles.h"
#include "kavro/testing/Support.h"

namespace Kinetra::testing {

// The camera's samples: second i holds fixes i*18 .. i*18 + 17 of the
// circuit (latitude and longitude in 1e-7 degrees, altitude in 0.1 m).
inline std::vector<std::string> CircuitSamples(const Circuit& circuit, int seconds) {
    std::vector<std::string> samples;
    for (int i = 0; i < seconds; ++i) {
        std::string fixes;
        for (int j = 0; j < 18; ++j) {
            const std::size_t k = static_cast<std::size_t>(i * 18 + j);
            for (const long long v : {std::llround(circuit.latitude[k] * 1e7), std::llround(circuit.longitude[k] * 1e7),
                                      5000LL + j, 1500LL, 1510LL}) {
                fixes += BigEndian(static_cast<uint64_t>(v), 4);
            }
        }
        const std::string gps = Record("UNIT", 'c', 4, 5, std::string("deg\0deg\0m\0\0\0m/s\0m/s\0", 20)) +
                                Record("SCAL", 'l', 4, 5,
                                       BigEndian(10000000, 4) + BigEndian(10000000, 4) + BigEndian(10, 4) +
                                           BigEndian(100, 4) + BigEndian(100, 4)) +
                                Record("GPS5", 'l', 20, 18, fixes);
        samples.push_back(Container("DEVC", TextRecord("DVNM", "Camera") + Container("STRM", gps)));
    }
    return samples;
}

// A DriftBox file of the circuit at 20 Hz: times come from the log rate.
inline std::string CircuitDriftBox(int rows) {
    std::string text =
        "[header]\nDriftBox test\nLog Rate (Hz) : 20\n[column names]\ntime,lat,long,velocity,height\n"
        "[data]\n";
    char line[160];
    for (int r = 0; r < rows; ++r) {
        const double theta = Circuit::Theta(r * 0.05);
        std::snprintf(line, sizeof line, "%d,%.8f,%.8f,%.2f,%.1f\n", r, Circuit::Latitude(theta),
                      Circuit::Longitude(theta), 150.0, 400.0 + r % 10);
        text += line;
    }
    return text;
}

}  // namespace Kinetra::testing

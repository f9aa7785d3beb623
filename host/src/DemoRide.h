// The demonstration's ride: a clip with the camera's own telemetry track,
// as a camera records it. Its picture and sound are made by ffmpeg; its
// telemetry (one sample a second: GPS fixes at 10 Hz with latitude,
// longitude, altitude and 2D and 3D speed, and the accelerometer at 50 Hz)
// is written by the movie library's writer and merged into the clip by the
// movie library, so that the overlay engine reads it as a camera's.
//
// The route is a circle of kDemoRideRadius metres around (kDemoRideLatitude,
// kDemoRideLongitude), ridden at kDemoRideSpeed m/s, climbing a metre a
// second from 1000 m. Its picture is 10.24 s long (whole sound packets of
// 1024 samples at 48 kHz, as the merge takes them), its telemetry 10 s.
// Threads: any.
#pragma once

#include <string>
#include <vector>

namespace kavro::host {

constexpr int kDemoRideSeconds = 10;
constexpr double kDemoRideLatitude = 46.55;
constexpr double kDemoRideLongitude = 7.98;
constexpr double kDemoRideRadius = 120.0;
constexpr double kDemoRideSpeed = 12.0;

// The fix of the route at t seconds: degrees, metres, metres a second.
struct DemoRideFix {
    double latitude, longitude, altitude, speed;
};
DemoRideFix DemoRideAt(double t);

// Runs ffmpeg (program) quietly with the arguments. Returns: whether it
// ended with 0.
bool RunFfmpeg(const std::string& program, std::vector<std::string> args);
// Makes a hidden file of its own beside out, named after it and ending in
// suffix. Returns: its path, or "" when it could not be made.
std::string TemporaryBeside(const std::string& out, const std::string& suffix);

// Writes the clip to out through temporary files beside it (removed
// whatever happens), ffmpeg being program. Returns: whether out was made.
bool WriteDemoRide(const std::string& program, const std::string& out);

}  // namespace kavro::host

// Shared by the tests of gauge editing: a 1080p x264 clip made by ffmpeg
// that carries a camera telemetry track (its subtitle track turned into the
// "Kavro MET" track and filled with GPS records), ffmpeg's frames of it, its
// page document with the overlay engine's "Ride" gauges, and an output
// window of the frame's size.
#pragma once

#include <string>
#include <vector>

#include "DataFiles.h"
#include "FacadeTestSupport.h"
#include "OverlayFixtures.h"

namespace gaugetest {

constexpr unsigned kW = 1920, kH = 1080;
constexpr int kSeconds = 2, kFps = 10;

struct TelemetryClip {
    std::string path;  // empty when a tool failed
    std::vector<std::vector<uint8_t>> frames;
};

inline const TelemetryClip& Clip() {
    static const TelemetryClip clip = [] {
        namespace K = Kinetra::testing;
        TelemetryClip c;
        K::Circuit circuit;
        K::TelemetryFile made;
        const std::string path = facadetest::ClipFolder().file("telemetry.mov");
        if (!circuit.Build() ||
            !K::detail::MakeWithFfmpeg(K::Producer::FfmpegMov, path, K::CircuitSamples(circuit, kSeconds), made,
                                       "testsrc2=size=1920x1080:rate=" + std::to_string(kFps)))
            return c;
        c.frames = playerobjecttest::Decoded(path, kW, kH);
        if (c.frames.size() == size_t(kSeconds * kFps))
            c.path = path;
        return c;
    }();
    return clip;
}

// The clip's page document at its own size, gauges of the "Ride" template
// on, the clip itself the telemetry file.
inline std::string Document() {
    const std::string telemetry = R"(,"telemetry_entry":{"version":1,"enabled":"true","files":[{"file_name":")" +
                                  Clip().path +
                                  R"(","file_offset_seconds":0}],"language":"en","template_name":"Ride"})";
    return facadetest::Document({facadetest::VideoEntry(Clip().path, kSeconds, telemetry)},
                                facadetest::Preset(kW, kH, 1, kFps));
}

// An output window of the frame's size that names each window pixel's
// centre, y from the bottom, as the drawing surface does without borders.
class FrameSizedOutput : public playerobjecttest::CountingOutput {
public:
    FrameSizedOutput() : CountingOutput(SXMediaPlayerVisualizer::kRequirePrimaryImage, kW, kH) {}
    Type WindowPointToNormalizedImagePoint(double x, double y, unsigned, unsigned, double, double* nx,
                                           double* ny) override {
        *nx = (x + 0.5) / kW;
        *ny = (kH - y - 0.5) / kH;
        return SXMediaPlayerError::ERROR_OKAY;
    }
};

}  // namespace gaugetest

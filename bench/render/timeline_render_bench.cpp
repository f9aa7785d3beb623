// A 10 s 1920 x 1080 timeline of two ffmpeg-made x264 clips, the second at
// half size at (100, 100) over the first at opacity 0.8, rendered to BGRA
// frames at render resolution 1 as fast as the renderer goes: through the
// asynchronous pipeline (each frame polled with GetImageSetAsync option 1,
// which neither pumps nor starts a catch-up, until it arrives) and frame by
// frame with GetImageSetSync, on the CPU and on the texture path (the OpenGL
// run mode, skipped when no context can be made). In the same run ffmpeg
// composites the same clips (scale, overlay, BGRA) to the null muxer. Prints
// frames per second and each path's ratio to ffmpeg (target: the
// asynchronous pipeline at least 0.7 of ffmpeg).
//
// Then, on the CPU, the same timeline with an overlay of 8 gauges (panels,
// bars, read-outs and dials over a GPX track of the clip's length) on the
// first clip, against the timeline without it: the asynchronous pipeline at
// playback quality and speed 1, where the overlay stage reuses a drawing for
// 200 ms (target: at least 0.9 of the rate without the overlay), and at
// export quality, where every frame is drawn (target: at least 0.7); the
// best of three runs of each, with the overlays drawn in a run.
//
// A frame that does not come ends the run: the asynchronous poll gives up
// on a frame after 30 s, and a watchdog ends the program with a message when
// no step (clip, frame, start or stop) has finished for three minutes, so a
// blocked synchronous render or shutdown cannot hang it either.
//
// Usage: render_timeline_render_bench [seconds of timeline, default 10]
//        [frames in flight on the asynchronous pipeline, default the
//        renderer's default depth]
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "kavro/entries/SXMediaPlayerPlayListEntryVisualVideo.h"
#include "kavro/kil/kil_pipeline.h"
#include "kavro/overlay/KinetraApi.h"
#include "kavro/playlist/SXMediaPlayerPlayList.h"
#include "kavro/render/SXGlobalOpenGLContext.h"
#include "kavro/render/SXMediaPlayerImageSet.h"
#include "kavro/render/SXMediaPlayerRendererVisual.h"
#include "kavro/telemetry_data/ShippedData.h"
#include "kavro/testing/Support.h"

namespace {

namespace E = SXMediaPlayerEnums;
namespace T = kavro::testing;
using Clock = std::chrono::steady_clock;
using R = SXMediaPlayerRendererVisual;

constexpr unsigned int kWidth = 1920, kHeight = 1080, kRate = 1, kScale = 30;

class PlayList : public SXMediaPlayerPlayList {
public:
    unsigned int GetType() const override { return 1; }
};

double Seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// How long one frame of the asynchronous pipeline is waited for.
constexpr double kFrameTimeout = 30;
// How long the watchdog lets a step run.
constexpr auto kStepLimit = std::chrono::seconds(180);

// What the run is doing, for the watchdog: the step's name, its frame and
// when the last step finished.
struct Progress {
    std::atomic<const char*> step{"start"};
    std::atomic<unsigned int> frame{0};
    std::atomic<Clock::rep> last{Clock::now().time_since_epoch().count()};
    std::atomic<bool> done{false};

    void Mark(const char* name, unsigned int index = 0) {
        step = name;
        frame = index;
        last = Clock::now().time_since_epoch().count();
    }
};

Progress progress;

// Ends the process with a message when no step finished within the limit.
void Watch() {
    while (!progress.done) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const Clock::time_point last{Clock::duration(progress.last.load())};
        if (!progress.done && Clock::now() - last > kStepLimit) {
            std::fprintf(stderr, "no progress for %lld s after %s (frame %u): run stopped\n",
                         static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(kStepLimit).count()),
                         progress.step.load(), progress.frame.load());
            std::fflush(stdout);
            std::_Exit(2);
        }
    }
}

bool MakeClip(const std::string& path, const std::string& source, unsigned int seconds) {
    return T::ffmpeg({"-f", "lavfi", "-i", source + "=size=1920x1080:rate=30", "-t", std::to_string(seconds), "-c:v",
                      "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", path});
}

// The overlay's data folder: the shipped data, a font, a template of 8
// gauges (two of each kind) spread over the frame and a GPX track of a point
// a second. Returns the track's path; empty on failure.
std::string MakeOverlayData(const std::string& root, unsigned int seconds) {
    const auto write = [](const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    };
    if (T::run({"cp", "-r", Kinetra::ShippedDataDirectory() + "/.", root}).exitCode != 0)
        return "";
    for (const char* folder : {"/Fonts", "/Templates", "/Templates/Eight", "/Templates/Eight/Gauges"})
        mkdir((root + folder).c_str(), 0755);
    if (T::run({"cp", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", root + "/Fonts/"}).exitCode != 0)
        return "";
    const std::string input = R"(<Inputs><Input name="Value">Alt</Input></Inputs>)";
    const std::string text =
        R"( fontFace="DejaVu Sans" localizationFontFaceKey="" fontSize="20" fontBold="False" )"
        R"(fontItalic="False" fontUnderline="False" fontDirection="horizontal" fontAlign="center" )"
        R"(fontVAlign="center" fontTransparency="1" fontRed="255" fontGreen="255" fontBlue="255")";
    const struct {
        const char* name;
        int width, height;
        std::string components;
    } gauges[] = {
        {"Panel", 300, 160,
         R"(<FilledRectangle x="0" y="0" width="300" height="160" transparency="0.5" red="20" green="40" blue="200"/>)"
         R"(<Rectangle x="4" y="4" width="292" height="152" penWidth="3" transparency="1" red="255" green="255" )"
         R"(blue="255"/>)"},
        {"Bar", 400, 40,
         R"(<Bar x="0" y="0" width="400" height="40" minValue="100" maxValue="400" direction="LeftToRight" )"
         R"(startTransparency="1" startRed="255" startGreen="0" startBlue="0" endTransparency="1" endRed="255" )"
         R"(endGreen="220" endBlue="0">)" +
             input + "</Bar>"},
        {"Readout", 200, 50,
         R"(<DynamicText x="0" y="0" displayType="Decimal" decimalPrecision="1" showPlus="False" )"
         R"(restrictRange="False" restrictedMinValue="0" restrictedMaxValue="0" fontRectWidth="200" )"
         R"(fontRectHeight="50")" +
             text + ">" + input + "</DynamicText>"},
        {"Dial", 260, 260,
         R"(<AnalogFace x="130" y="130" arcRadius="110" labelOffset="22" minValue="100" maxValue="400" )"
         R"(minAngle="-225" maxAngle="45" autoMinValue="False" autoMaxValue="False" arcPenWidth="3" )"
         R"(arcTransparency="1" arcRed="255" arcGreen="255" arcBlue="255" minorTickUnit="10" minorTickLength="6" )"
         R"(minorTickPenWidth="1" minorTickTransparency="1" minorTickRed="255" minorTickGreen="255" )"
         R"(minorTickBlue="255" majorTickUnit="50" majorTickLength="12" majorTickPenWidth="2" )"
         R"(majorTickTransparency="1" majorTickRed="255" majorTickGreen="255" majorTickBlue="255")" +
             text + ">" + input +
             R"(<Components><Needle x="0" y="0" length="100" offset="-15" loop="False" minValue="100" )"
             R"(maxValue="400" minAngle="-225" maxAngle="45" syncValueRangeWithParent="True" )"
             R"(syncAngleRangeWithParent="True" penWidth="4" transparency="1" red="255" green="0" blue="0">)" +
             input + "</Needle></Components></AnalogFace>"},
    };
    std::string placements;
    int placed = 0;
    for (const auto& g : gauges) {
        const std::string folder = root + "/Templates/Eight/Gauges/" + g.name;
        mkdir(folder.c_str(), 0755);
        write(folder + "/gauge.xml",
              "<Gauge width=\"" + std::to_string(g.width) + "\" height=\"" + std::to_string(g.height) +
                  "\"><Components>" + g.components +
                  R"x(</Components><Inputs><Input category="GPS" name="Altitude (m)">Alt</Input></Inputs></Gauge>)x");
        for (int copy = 0; copy < 2; ++copy, ++placed)
            placements += "<Gauge name=\"" + std::string(g.name) + "\" transparency=\"1\" x=\"" +
                          std::to_string(60 + 460 * (placed % 4)) + "\" y=\"" +
                          std::to_string(60 + 600 * (placed / 4)) + "\"/>";
    }
    write(root + "/Templates/Eight/template.cdp",
          "<Template><GaugeSettings>" + placements + "</GaugeSettings></Template>");
    std::string gpx = R"(<?xml version="1.0"?><gpx version="1.1" creator="bench"><trk><trkseg>)";
    char point[200];
    for (unsigned int s = 0; s <= seconds; ++s) {
        std::snprintf(point, sizeof point,
                      "<trkpt lat=\"%.7f\" lon=\"%.7f\"><ele>%.1f</ele><time>2015-03-01T10:%02u:%02uZ</time></trkpt>",
                      47.1 + 0.0002 * s, 8.5, 100.0 + 30.0 * s, s / 60, s % 60);
        gpx += point;
    }
    write(root + "/track.gpx", gpx + "</trkseg></trk></gpx>");
    return root + "/track.gpx";
}

// Gives the clip the overlay: the track, synchronised, and the 8 gauges
// placed for the frame. Returns whether every step took.
bool AddOverlay(SXMediaPlayerPlayListEntryVisualVideo* video, const std::string& track) {
    unsigned int index = 0;
    return video->AddFileToTelemetryEntry(track, &index) == 0 && video->SetTelemetryEntrySync(index, true) == 0 &&
           video->SetTelemetryEntryResolution(kWidth, kHeight) == 0 &&
           video->ApplyTelemetryEntryTemplate("Eight") == 0 && video->TelemetryRenderingEnabled(true) == 0;
}

// The timeline; with a track, the first clip carries the overlay.
std::unique_ptr<PlayList> Timeline(const std::string& a, const std::string& b, const std::string& track = "") {
    auto list = std::make_unique<PlayList>();
    if (SXMediaPlayerPlayList::Init(list.get(), kWidth, kHeight, kRate, kScale, 48000, 1.0) != 0)
        return nullptr;
    std::unique_ptr<SXMediaPlayerPlayListEntryVisualVideo> first(SXMediaPlayerPlayListEntryVisualVideo::Create(a)),
        second(SXMediaPlayerPlayListEntryVisualVideo::Create(b));
    if (first && !track.empty() && !AddOverlay(first.get(), track))
        return nullptr;
    if (!first || !second || second->SetAutoFit(SXMediaPlayerPlayListEntryVisual::AutoFitNone) != 0 ||
        second->SetScalingFactors(0.5, 0.5) != 0 || second->SetOrigin(100, 100) != 0 || second->SetOpacity(0.8) != 0 ||
        list->SetPlayListEntryVisual(first.get(), 0, 0, true, nullptr) != 0 ||
        list->SetPlayListEntryVisual(second.get(), 1, 0, true, nullptr) != 0)
        return nullptr;
    return list;
}

// A renderer of the quality at the play speed.
std::unique_ptr<R> Renderer(PlayList* list, E::RenderQuality quality = E::RENDERQUALITY_PLAYBACK, int speed = 0) {
    auto renderer = std::make_unique<R>(quality, false);
    if (!renderer->IsValid() || renderer->SetRenderResolution(E::RESOLUTION_FULL) != 0 ||
        renderer->SetPlayList(list) != 0 || renderer->SetPlaySpeed(speed) != 0)
        return nullptr;
    return renderer;
}

// Frames per second of the asynchronous pipeline; 0 when a frame fails or
// does not come within the timeout.
double Async(PlayList* list, unsigned int frames, unsigned int depth,
             E::RenderQuality quality = E::RENDERQUALITY_PLAYBACK, int speed = 0) {
    auto renderer = Renderer(list, quality, speed);
    if (!renderer)
        return 0;
    const Clock::time_point start = Clock::now();
    if (renderer->StartUpAsync(0, depth, 0) != 0)
        return 0;
    progress.Mark("asynchronous start");
    for (unsigned int frame = 0; frame < frames; ++frame) {
        SXMediaPlayerImageSet set;
        const Clock::time_point asked = Clock::now();
        SXMediaPlayerError::Type result;
        while ((result = renderer->GetImageSetAsync(frame, &set, R::ASYNC_FAILURE_REPORT_ONLY)) ==
                   SXMediaPlayerError::ERROR_ASYNC_FRAME_NOT_AVAILABLE &&
               Seconds(asked) < kFrameTimeout)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        if (result != 0) {
            if (result == SXMediaPlayerError::ERROR_ASYNC_FRAME_NOT_AVAILABLE)
                std::fprintf(stderr, "asynchronous frame %u did not come within %.0f s\n", frame, kFrameTimeout);
            else
                std::fprintf(stderr, "asynchronous frame %u: %u\n", frame, result);
            renderer->ShutDownAsync(true);
            return 0;
        }
        renderer->ReleaseImages(&set);
        progress.Mark("asynchronous frame", frame);
    }
    const double seconds = Seconds(start);
    renderer->ShutDownAsync(true);
    progress.Mark("asynchronous stop");
    return frames / seconds;
}

// Frames per second of synchronous renders; 0 when a frame fails.
double Sync(PlayList* list, unsigned int frames) {
    auto renderer = Renderer(list);
    if (!renderer)
        return 0;
    const Clock::time_point start = Clock::now();
    for (unsigned int frame = 0; frame < frames; ++frame) {
        SXMediaPlayerImageSet set;
        const SXMediaPlayerError::Type result = renderer->GetImageSetSync(frame, &set, 0);
        if (result != 0) {
            std::fprintf(stderr, "synchronous frame %u: %u\n", frame, result);
            return 0;
        }
        renderer->ReleaseImages(&set);
        progress.Mark("synchronous frame", frame);
    }
    return frames / Seconds(start);
}

}  // namespace

int main(int argc, char** argv) {
    const unsigned int seconds = argc > 1 ? static_cast<unsigned int>(std::atoi(argv[1])) : 10;
    const unsigned int frames = seconds * kScale / kRate;
    const unsigned int depth = argc > 2 ? static_cast<unsigned int>(std::atoi(argv[2])) : R::kDefaultDepth;
    std::thread watchdog(Watch);
    T::TempDir dir;
    const std::string a = dir.file("a.mp4"), b = dir.file("b.mp4");
    auto fail = [&](const char* message) {
        std::fprintf(stderr, "%s\n", message);
        progress.done = true;
        watchdog.join();
        return 1;
    };
    if (seconds == 0 || !MakeClip(a, "testsrc2", seconds))
        return fail("ffmpeg cannot make the clips");
    progress.Mark("first clip made");
    if (!MakeClip(b, "smptehdbars", seconds))
        return fail("ffmpeg cannot make the clips");
    progress.Mark("second clip made");
    auto list = Timeline(a, b);
    if (!list)
        return fail("the timeline cannot be built");
    R::AcquireStatics();

    Clock::time_point start = Clock::now();
    const bool composited = T::ffmpeg({"-i", a, "-i", b, "-filter_complex",
                                       "[1:v]scale=960:540[s];[0:v][s]overlay=100:100,format=bgra", "-f", "null", "-"});
    const double ffmpeg = composited ? frames / Seconds(start) : 0;
    progress.Mark("ffmpeg");
    std::printf("%u frames of %ux%u, %u in flight on the asynchronous pipeline\n", frames, kWidth, kHeight, depth);
    std::printf("ffmpeg scale + overlay      %8.1f frames/s\n", ffmpeg);

    struct Path {
        const char* name;
        kil_filter_runmode mode;
    };
    for (const Path& path : {Path{"CPU", 1}, Path{"texture", 2}}) {
        SXGlobalOpenGLContext::teardown();
        kil_force_runmode(path.mode);
        R::SetPipelineAffinity(path.mode == 1 ? E::PIPELINEAFFINITY_CPU : E::PIPELINEAFFINITY_GPU);
        if (path.mode == 2 && !SXGlobalOpenGLContext::instance()->useTexturePath()) {
            std::printf("%-8s path: no OpenGL context, skipped\n", path.name);
            continue;
        }
        const double async = Async(list.get(), frames, depth), sync = Sync(list.get(), frames);
        std::printf("%-8s asynchronous %8.1f frames/s  %5.2fx ffmpeg (target 0.7)\n", path.name, async,
                    ffmpeg > 0 ? async / ffmpeg : 0.0);
        std::printf("%-8s synchronous  %8.1f frames/s  %5.2fx ffmpeg\n", path.name, sync,
                    ffmpeg > 0 ? sync / ffmpeg : 0.0);
    }

    // The overlay of 8 gauges on the first clip, on the CPU.
    SXGlobalOpenGLContext::teardown();
    kil_force_runmode(1);
    R::SetPipelineAffinity(E::PIPELINEAFFINITY_CPU);
    const std::string data = dir.file("overlay");
    mkdir(data.c_str(), 0755);
    const std::string track = MakeOverlayData(data, seconds);
    if (track.empty() || R::InitializeTelemetryRenderEngine(data) != 0)
        return fail("the overlay engine cannot be started");
    auto overlaid = Timeline(a, b, track);
    if (!overlaid)
        return fail("the overlay cannot be added");
    progress.Mark("overlay made");
    std::printf("with an overlay of 8 gauges on the first clip (CPU):\n");
    for (const E::RenderQuality quality : {E::RENDERQUALITY_PLAYBACK, E::RENDERQUALITY_EXPORT}) {
        const bool playback = quality == E::RENDERQUALITY_PLAYBACK;
        // The overlay prints each drawing's time: kept out of the figures,
        // counted and summed.
        const std::string log = dir.file(playback ? "playback.log" : "export.log");
        std::fflush(stdout);
        const int saved = dup(1);
        FILE* sink = std::fopen(log.c_str(), "w");
        if (saved < 0 || sink == nullptr || dup2(fileno(sink), 1) < 0)
            return fail("standard output cannot be redirected");
        // Played forwards at speed 1, the two timelines in turn; the best of
        // three runs each, as other work on the machine slows single runs.
        double without = 0, with = 0;
        for (int run = 0; run < 3; ++run) {
            without = std::max(without, Async(list.get(), frames, depth, quality, 1));
            with = std::max(with, Async(overlaid.get(), frames, depth, quality, 1));
        }
        std::fflush(stdout);
        dup2(saved, 1);
        close(saved);
        std::fclose(sink);
        // Drawings of the three runs with the overlay.
        unsigned int draws = 0, milliseconds = 0;
        std::ifstream lines(log);
        for (std::string line; std::getline(lines, line);) {
            unsigned int ms = 0;
            if (std::sscanf(line.c_str(), "Gauge Render Time ms:%u", &ms) == 1) {
                ++draws;
                milliseconds += ms;
            }
        }
        std::printf(
            "%-8s quality %d asynchronous %8.1f frames/s without, %8.1f with: %5.2fx (target %.1f); "
            "%u overlays drawn a run, %.1f ms each\n",
            playback ? "playback" : "export", int(quality), without, with, without > 0 ? with / without : 0.0,
            playback ? 0.9 : 0.7, draws / 3, draws ? double(milliseconds) / draws : 0.0);
    }
    SXGlobalOpenGLContext::teardown();
    progress.done = true;
    watchdog.join();
    return 0;
}

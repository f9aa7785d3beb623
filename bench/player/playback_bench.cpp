// Plays a ten-second 1920x1080 x264 clip with an AAC tone at 29.97 fps
// (made here with ffmpeg) from its first frame to its end, at speed 1, into
// an output window of a private Xvfb server, three ways:
//   - audio as master on openal-soft's null device, frames rendered
//     synchronously;
//   - the same with the asynchronous pipeline at a queue depth of 3;
//   - without audio, on the frame timer (synchronous rendering).
// For each it prints the frames drawn, the frames skipped (play heads the
// presentation passed over without drawing), and the play head's drift 9.5 s
// in: against the audio buffers the device finished (the video runs one
// frame ahead of them), or on the frame timer against the wall time since
// the first frame was drawn. Target: no
// frame skipped and a drift under one frame with the asynchronous pipeline.
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "ClockTestSupport.h"
#include "kavro/player/SXMediaPlayerAudiblizerOpenAL.h"
#include "kavro/player/SXMediaPlayerVisualizerOpenGL.h"
#include "kavro/testing/Xvfb.h"

namespace {

using namespace clocktest;
using Clock = std::chrono::steady_clock;

constexpr unsigned kWidth = 1920, kHeight = 1080, kFrames = 300;
constexpr double kSampleSeconds = 9.5;

struct Mode {
    const char* name;
    bool audio;
    unsigned depth;
};

struct Figures {
    size_t drawn = 0;
    long skipped = 0;
    double drift = 0;
    bool ended = false;
};

Figures Play(const Mode& mode, SXMediaPlayerPlayList& list, SXMediaPlayerVisualizer& window,
             FinishedBufferCounter& audio) {
    Figures figures;
    FrameRecorder recorder(kWidth, kHeight, &list, false);
    SXMediaPlayer player;
    player.SetResolution(SXMediaPlayerEnums::RESOLUTION_FULL);
    player.SetPlayList(&list);
    player.AddMediaPlayerVisualizer(&window);
    player.AddMediaPlayerVisualizer(&recorder);
    if (mode.audio)
        player.SetMediaPlayerAudiblizer(&audio);
    player.SetAsyncRenderPipelineQueueDepth(mode.depth);
    player.SetFrameIndexPlayHeadLocation(0);
    recorder.Forget();
    const unsigned finishedBefore = audio.finished;
    const auto start = Clock::now();
    player.SetPlaySpeed(1);
    std::this_thread::sleep_until(start + std::chrono::duration<double>(kSampleSeconds));
    unsigned playHead = 0;
    player.GetFrameIndexPlayHeadLocation(&playHead);
    const unsigned finished = audio.finished - finishedBefore;
    const auto sampled = Clock::now();
    int speed = 1;
    const auto deadline = start + std::chrono::seconds(30);
    while (Clock::now() < deadline && player.GetPlaySpeed(&speed) == 0 && speed != 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    figures.ended = speed == 0;
    player.SetPlaySpeed(0);
    player.RemoveMediaPlayerVisualizer(&recorder);
    player.RemoveMediaPlayerVisualizer(&window);

    // Audio as master presents the frame after the buffer being heard; the
    // frame timer presents frame 1 at once (the first draw) and one more
    // every frame.
    const auto draws = recorder.Draws();
    const double sinceFirstMs =
        draws.empty() ? 0.0 : std::chrono::duration<double, std::milli>(sampled - draws.front().at).count();
    figures.drift =
        mode.audio ? double(playHead) - (finished + 1.0) : playHead - (1.0 + sinceFirstMs / kNtsc.FrameMs());
    std::set<unsigned> shown;
    for (const auto& d : draws)
        shown.insert(std::min(d.playHead, kFrames - 1));
    figures.drawn = draws.size();
    if (!shown.empty())
        figures.skipped = long(*shown.rbegin() - *shown.begin() + 1) - long(shown.size());
    return figures;
}

}  // namespace

int main() {
    setenv("ALSOFT_DRIVERS", "null", 1);
    setenv("ALSOFT_LOGLEVEL", "0", 1);
    kavro::testing::XvfbServer server;
    if (!server.start(std::to_string(kWidth) + "x" + std::to_string(kHeight) + "x24")) {
        std::fprintf(stderr, "could not start Xvfb\n");
        return 1;
    }
    setenv("DISPLAY", server.display().c_str(), 1);
    const std::string clip = IndexedClip("bench.mp4", kNtsc, kFrames, true, kWidth, kHeight);
    auto list = IndexedPlayList(clip, kNtsc, true, kWidth, kHeight);
    OpenGLPlayerOSInitArgs_SpecificLocation os;
    std::unique_ptr<SXMediaPlayerVisualizerOpenGL> window(SXMediaPlayerVisualizerOpenGL::Create(
        SXMediaPlayerVisualizerOpenGL::TYPE_STANDARD_2D, &os, 0, 0, kWidth, kHeight));
    std::unique_ptr<SXMediaPlayerAudiblizerOpenAL> device(SXMediaPlayerAudiblizerOpenAL::Create(100, 4));
    if (!list || !window || !device) {
        std::fprintf(stderr, "could not make the clip, the playlist, the window or the audio device\n");
        return 1;
    }
    FinishedBufferCounter audio(device.get());
    std::printf("%u frames of %ux%u at 30000/1001, played at speed 1 from frame 0 to the end\n", kFrames, kWidth,
                kHeight);
    for (const Mode& mode : {Mode{"audio master, synchronous", true, 0}, Mode{"audio master, queue depth 3", true, 3},
                             Mode{"frame timer, synchronous", false, 0}}) {
        const Figures f = Play(mode, *list, *window, audio);
        std::printf("%-30s drawn %4zu  skipped %3ld  drift at %.1f s %+6.2f frames (%s)%s\n", mode.name, f.drawn,
                    f.skipped, kSampleSeconds, f.drift, mode.audio ? "against buffers finished" : "against wall time",
                    f.ended ? "" : "  [did not reach the end]");
    }
    return 0;
}

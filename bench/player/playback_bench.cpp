// Plays a ten-second 1920x1080 x264 clip with an AAC tone at 29.97 fps
// (made with ffmpeg on the first run and kept beside the benchmark) from its
// first frame to its end, at speed 1, into an output window of a private
// Xvfb server, three ways:
//   - audio as master on openal-soft's null device, frames rendered
//     synchronously;
//   - the same with the asynchronous pipeline at a queue depth of 3;
//   - without audio, on the frame timer (synchronous rendering).
// For each it prints the frames drawn, the frames skipped (play heads the
// presentation passed over without drawing), the play head's drift 9.5 s
// in: against the audio buffers the device finished (the video runs one
// frame ahead of them), or on the frame timer against the wall time since
// the first frame was drawn; and the CPU time per frame drawn, of this
// process (decoding, rendering, llvmpipe) and of the X server. Target: no
// frame skipped and a drift under one frame with the asynchronous pipeline,
// also on two cores (taskset -c 0,1). llvmpipe runs two threads
// (LP_NUM_THREADS=2) unless the environment says otherwise.
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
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
    double processCpuMs = 0, serverCpuMs = 0;  // over the whole play
};

double ProcessCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// User and system time of another process; 0 when it cannot be read.
double CpuMsOf(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    std::getline(in, stat);
    const size_t name = stat.rfind(')');
    if (name == std::string::npos)
        return 0;
    // After the name: state, then fields 4 to 13, then utime and stime.
    std::istringstream fields(stat.substr(name + 1));
    std::string skip;
    for (int field = 3; field <= 13; ++field)
        fields >> skip;
    unsigned long long user = 0, system = 0;
    if (!(fields >> user >> system))
        return 0;
    return (user + system) * 1e3 / double(sysconf(_SC_CLK_TCK));
}

Figures Play(const Mode& mode, SXMediaPlayerPlayList& list, SXMediaPlayerVisualizer& window,
             FinishedBufferCounter& audio, pid_t server) {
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
    const double processBefore = ProcessCpuMs(), serverBefore = CpuMsOf(server);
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
    figures.processCpuMs = ProcessCpuMs() - processBefore;
    figures.serverCpuMs = CpuMsOf(server) - serverBefore;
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

// The clip, made once and kept beside the benchmark for later runs; empty
// when ffmpeg fails.
std::string BenchClip() {
    char exe[4096] = {};
    const ssize_t length = readlink("/proc/self/exe", exe, sizeof exe - 1);
    std::string folder = length > 0 ? std::string(exe, size_t(length)) : std::string("./");
    folder.erase(folder.rfind('/') + 1);
    const std::string stem = folder + "playback_bench_" + std::to_string(kWidth) + "x" + std::to_string(kHeight) + "_" +
                             std::to_string(kFrames);
    const std::string clip = stem + ".mp4", partial = stem + ".partial.mp4";
    if (access(clip.c_str(), R_OK) == 0)
        return clip;
    auto args = IndexedClipArguments(kNtsc, kFrames, true, kWidth, kHeight);
    args.push_back(partial);
    return kavro::testing::ffmpeg(args) && rename(partial.c_str(), clip.c_str()) == 0 ? clip : std::string();
}

}  // namespace

int main() {
    setenv("ALSOFT_DRIVERS", "null", 1);
    setenv("ALSOFT_LOGLEVEL", "0", 1);
    // llvmpipe's rasterizer threads, unless chosen outside.
    setenv("LP_NUM_THREADS", "2", 0);
    kavro::testing::XvfbServer server;
    if (!server.start(std::to_string(kWidth) + "x" + std::to_string(kHeight) + "x24")) {
        std::fprintf(stderr, "could not start Xvfb\n");
        return 1;
    }
    setenv("DISPLAY", server.display().c_str(), 1);
    const std::string clip = BenchClip();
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
    std::printf("%u frames of %ux%u at 30000/1001, played at speed 1 from frame 0 to the end; LP_NUM_THREADS=%s\n",
                kFrames, kWidth, kHeight, getenv("LP_NUM_THREADS"));
    for (const Mode& mode : {Mode{"audio master, synchronous", true, 0}, Mode{"audio master, queue depth 3", true, 3},
                             Mode{"frame timer, synchronous", false, 0}}) {
        const Figures f = Play(mode, *list, *window, audio, server.pid());
        const double frames = f.drawn ? double(f.drawn) : 1.0;
        std::printf(
            "%-30s drawn %4zu/%u  skipped %3ld  drift at %.1f s %+6.2f frames (%s)  CPU per frame drawn %5.1f ms "
            "(process %5.1f, X server %4.1f)%s\n",
            mode.name, f.drawn, kFrames, f.skipped, kSampleSeconds, f.drift,
            mode.audio ? "against buffers finished" : "against wall time", (f.processCpuMs + f.serverCpuMs) / frames,
            f.processCpuMs / frames, f.serverCpuMs / frames, f.ended ? "" : "  [did not reach the end]");
    }
    return 0;
}

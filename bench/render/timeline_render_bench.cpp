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
// A frame that does not come ends the run: the asynchronous poll gives up
// on a frame after 30 s, and a watchdog ends the program with a message when
// no step (clip, frame, start or stop) has finished for three minutes, so a
// blocked synchronous render or shutdown cannot hang it either.
//
// Usage: render_timeline_render_bench [seconds of timeline, default 10]
//        [frames in flight on the asynchronous pipeline, default the
//        renderer's default depth]
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "kavro/entries/SXMediaPlayerPlayListEntryVisualVideo.h"
#include "kavro/kil/kil_pipeline.h"
#include "kavro/playlist/SXMediaPlayerPlayList.h"
#include "kavro/render/SXGlobalOpenGLContext.h"
#include "kavro/render/SXMediaPlayerImageSet.h"
#include "kavro/render/SXMediaPlayerRendererVisual.h"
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

std::unique_ptr<PlayList> Timeline(const std::string& a, const std::string& b) {
    auto list = std::make_unique<PlayList>();
    if (SXMediaPlayerPlayList::Init(list.get(), kWidth, kHeight, kRate, kScale, 48000, 1.0) != 0)
        return nullptr;
    std::unique_ptr<SXMediaPlayerPlayListEntryVisualVideo> first(SXMediaPlayerPlayListEntryVisualVideo::Create(a)),
        second(SXMediaPlayerPlayListEntryVisualVideo::Create(b));
    if (!first || !second || second->SetAutoFit(SXMediaPlayerPlayListEntryVisual::AutoFitNone) != 0 ||
        second->SetScalingFactors(0.5, 0.5) != 0 || second->SetOrigin(100, 100) != 0 || second->SetOpacity(0.8) != 0 ||
        list->SetPlayListEntryVisual(first.get(), 0, 0, true, nullptr) != 0 ||
        list->SetPlayListEntryVisual(second.get(), 1, 0, true, nullptr) != 0)
        return nullptr;
    return list;
}

std::unique_ptr<R> Renderer(PlayList* list) {
    auto renderer = std::make_unique<R>(E::RENDERQUALITY_PLAYBACK, false);
    if (!renderer->IsValid() || renderer->SetRenderResolution(E::RESOLUTION_FULL) != 0 ||
        renderer->SetPlayList(list) != 0)
        return nullptr;
    return renderer;
}

// Frames per second of the asynchronous pipeline; 0 when a frame fails or
// does not come within the timeout.
double Async(PlayList* list, unsigned int frames, unsigned int depth) {
    auto renderer = Renderer(list);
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
    SXGlobalOpenGLContext::teardown();
    progress.done = true;
    watchdog.join();
    return 0;
}

// Draws 600 1920 x 1080 BGRA frames into one output window of a private
// Xvfb server in each of two ways, on the same context:
//   - through the drawing thread: the player's DrawProc on the window's
//     output with its drawing thread (draw, then an explicit flush);
//   - directly: the OpenGL player's draw and swap called on this thread.
// The two ways alternate in blocks of 50 frames, so that a changing load on
// the machine weighs on both alike. Prints frames per second of both and the
// ratio drawing thread / direct (target: at least 0.9, the drawing thread
// costing at most 10 %). The benchmark HandOffOnly runs DrawProc on an
// output that draws nothing: the cost of a frame's four thread hand-overs
// alone.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "CollectingReporter.h"
#include "kavro/openglplayer/Image.h"
#include "kavro/openglplayer/OpenGLPlayer.h"
#include "kavro/player/SXMediaPlayerVisualizationThread.h"
#include "kavro/player/SXMediaPlayerVisualizerOpenGL.h"
#include "kavro/render/SXMediaPlayerImage.h"
#include "kavro/render/SXMediaPlayerImageSet.h"
#include "kavro/testing/Xvfb.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kFrames = 600;

std::vector<std::unique_ptr<SXMediaPlayerImage>> images;

// Two moving gradients, so that no upload repeats the last one.
void MakeImages() {
    for (int f = 0; f < 2; ++f) {
        auto image = std::make_unique<SXMediaPlayerImage>();
        image->Alloc(kWidth, kHeight, SXMediaPlayerEnums::COLORSPACE_BGRA, SXMediaPlayerEnums::BITDEPTH_8, 1);
        uint8_t* p = image->Buffer();
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                uint8_t* o = &p[(size_t(y) * kWidth + x) * 4];
                o[0] = uint8_t(x + f * 64);
                o[1] = uint8_t(y);
                o[2] = uint8_t((x + y) / 8 + f * 32);
                o[3] = 255;
            }
        images.push_back(std::move(image));
    }
}

// An output that does nothing, for the hand-over cost alone.
class IdleOutput : public SXMediaPlayerVisualizer {
public:
    using Type = SXMediaPlayerError::Type;
    Type Draw(SXMediaPlayerImage*, SXMediaPlayerImage*) override { return SXMediaPlayerError::ERROR_OKAY; }
    Type Flush() override { return SXMediaPlayerError::ERROR_OKAY; }
    Type Clear() override { return SXMediaPlayerError::ERROR_OKAY; }
    Type WindowPointToNormalizedImagePoint(double, double, unsigned, unsigned, double, double*, double*) override {
        return SXMediaPlayerError::ERROR_OKAY;
    }
    Type GetWindowSize(unsigned*, unsigned*) override { return SXMediaPlayerError::ERROR_OKAY; }
    Type GetImageVisualizationDimensions(unsigned, unsigned, unsigned*, unsigned*) override {
        return SXMediaPlayerError::ERROR_OKAY;
    }
    unsigned GetDecodeRequirements() override { return kRequirePrimaryImage; }
    bool ExplicitFlushRequired() override { return true; }
    Type CallerWantsExplicitFlushWorkflow(bool) override { return SXMediaPlayerError::ERROR_OKAY; }
    Type SwapEyes(bool) override { return SXMediaPlayerError::ERROR_OKAY; }
    Type SetLetterboxSuggestion(bool) override { return SXMediaPlayerError::ERROR_OKAY; }
    Type ShowWindow() override { return SXMediaPlayerError::ERROR_OKAY; }
    Type HideWindow() override { return SXMediaPlayerError::ERROR_OKAY; }
    Type MaximizeWindow() override { return SXMediaPlayerError::ERROR_OKAY; }
    Type MinimizeWindow() override { return SXMediaPlayerError::ERROR_OKAY; }
    Type PrepareForThreadedDrawing() override { return SXMediaPlayerError::ERROR_OKAY; }
    Type ReleaseFromThreadedDrawing() override { return SXMediaPlayerError::ERROR_OKAY; }
};

void HandOffOnly(benchmark::State& state) {
    IdleOutput output;
    std::unique_ptr<SXMediaPlayerVisualizationThread> thread(SXMediaPlayerVisualizationThread::Create(&output));
    SXMediaPlayerVisualizationThread::Registry registry{{&output, thread.get()}};
    SXMediaPlayerImageSet set;
    set.SetImage(SXMediaPlayerEnums::IMAGETYPE_FIRST, images[0].get());
    for (auto _ : state)
        SXMediaPlayerVisualizationThread::DrawProc(registry, &set);
}

BENCHMARK(HandOffOnly)->Iterations(kFrames)->Unit(benchmark::kMillisecond)->UseRealTime();

using Clock = std::chrono::steady_clock;

// Seconds the two ways took for kFrames frames each, or false when the
// window cannot be made.
bool DrawBothWays(double* threadSeconds, double* directSeconds) {
    OpenGLPlayerOSInitArgs_SpecificLocation os;
    std::unique_ptr<SXMediaPlayerVisualizerOpenGL> v(SXMediaPlayerVisualizerOpenGL::Create(
        SXMediaPlayerVisualizerOpenGL::TYPE_STANDARD_2D, &os, 0, 0, kWidth, kHeight));
    if (!v)
        return false;
    // As the player sets up every output it adds.
    v->CallerWantsExplicitFlushWorkflow(true);
    std::unique_ptr<SXMediaPlayerVisualizationThread> thread(SXMediaPlayerVisualizationThread::Create(v.get()));
    if (!thread)
        return false;
    SXMediaPlayerVisualizationThread::Registry registry{{v.get(), thread.get()}};
    SXMediaPlayerImageSet sets[2];
    Image frames[2];
    for (int f = 0; f < 2; ++f) {
        sets[f].SetImage(SXMediaPlayerEnums::IMAGETYPE_FIRST, images[f].get());
        frames[f].setThin(images[f]->Buffer(), kWidth, kHeight, kColorSpaceBGRA, 8, 1);
        frames[f].setInverted(false);
    }
    // Between the drawing thread's commands the context is current nowhere,
    // so this thread may draw with it too.
    OpenGLPlayer* player = v->GetOpenGLPlayer();
    constexpr int kBlock = 50;
    Clock::duration threaded{}, direct{};
    for (int done = 0; done < kFrames; done += kBlock) {
        auto start = Clock::now();
        for (int n = 0; n < kBlock; ++n)
            SXMediaPlayerVisualizationThread::DrawProc(registry, &sets[n % 2]);
        auto middle = Clock::now();
        for (int n = 0; n < kBlock; ++n)
            if (!player->draw(&frames[n % 2], nullptr) || !player->swapBuffers())
                return false;
        auto end = Clock::now();
        threaded += middle - start;
        direct += end - middle;
    }
    *threadSeconds = std::chrono::duration<double>(threaded).count();
    *directSeconds = std::chrono::duration<double>(direct).count();
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    kavro::testing::XvfbServer server;
    if (!server.start(std::to_string(kWidth) + "x" + std::to_string(kHeight) + "x24")) {
        std::fprintf(stderr, "Xvfb could not be started\n");
        return 1;
    }
    setenv("DISPLAY", server.display().c_str(), 1);
    MakeImages();
    CollectingReporter reporter;
    if (RunCollectingFrameRates(argc, argv, reporter) != 0)
        return 1;
    std::printf("hand-overs alone: %.3f ms per frame\n", reporter.at("HandOffOnly"));
    double threaded = 0, direct = 0;
    if (!DrawBothWays(&threaded, &direct)) {
        std::fprintf(stderr, "no output window or drawing thread\n");
        return 1;
    }
    std::printf(
        "%d frames each: drawing thread: %.1f frames/s, direct: %.1f frames/s, ratio thread/direct: %.2f "
        "(target >= 0.90)\n",
        kFrames, kFrames / threaded, kFrames / direct, direct / threaded);
    return 0;
}

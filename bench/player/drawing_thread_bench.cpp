// Draws 600 1920 x 1080 BGRA frames into a window of a private Xvfb server,
// twice on the same kind of context (an own window's EGL context):
//   - ThroughDrawingThread: the player's way, DrawProc on one output window
//     with its drawing thread (draw, then an explicit flush);
//   - DirectDraw: the OpenGL player's draw and swap called on this thread.
// Prints frames per second of both and the ratio drawing thread / direct
// (target: at least 0.9, the drawing thread costing at most 10 %).
// HandOffOnly runs DrawProc on an output that draws nothing: the cost of the
// four thread hand-overs of a frame alone, which is what the drawing thread
// adds (it grows with the machine's load, as every hand-over waits for the
// scheduler).
#include <benchmark/benchmark.h>
#include <stdlib.h>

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

std::unique_ptr<SXMediaPlayerVisualizerOpenGL> Window() {
    OpenGLPlayerOSInitArgs_SpecificLocation os;
    std::unique_ptr<SXMediaPlayerVisualizerOpenGL> v(SXMediaPlayerVisualizerOpenGL::Create(
        SXMediaPlayerVisualizerOpenGL::TYPE_STANDARD_2D, &os, 0, 0, kWidth, kHeight));
    // As the player sets up every output it adds.
    if (v)
        v->CallerWantsExplicitFlushWorkflow(true);
    return v;
}

void ThroughDrawingThread(benchmark::State& state) {
    auto v = Window();
    std::unique_ptr<SXMediaPlayerVisualizationThread> thread(v ? SXMediaPlayerVisualizationThread::Create(v.get())
                                                               : nullptr);
    if (!thread) {
        state.SkipWithError("no output window or drawing thread");
        return;
    }
    SXMediaPlayerVisualizationThread::Registry registry{{v.get(), thread.get()}};
    SXMediaPlayerImageSet sets[2];
    for (int f = 0; f < 2; ++f)
        sets[f].SetImage(SXMediaPlayerEnums::IMAGETYPE_FIRST, images[f].get());
    size_t n = 0;
    for (auto _ : state)
        SXMediaPlayerVisualizationThread::DrawProc(registry, &sets[n++ % 2]);
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void DirectDraw(benchmark::State& state) {
    auto v = Window();
    if (!v) {
        state.SkipWithError("no output window");
        return;
    }
    OpenGLPlayer* player = v->GetOpenGLPlayer();
    Image frames[2];
    for (int f = 0; f < 2; ++f) {
        frames[f].setThin(images[f]->Buffer(), kWidth, kHeight, kColorSpaceBGRA, 8, 1);
        frames[f].setInverted(false);
    }
    size_t n = 0;
    for (auto _ : state) {
        if (!player->draw(&frames[n++ % 2], nullptr) || !player->swapBuffers())
            state.SkipWithError("draw failed");
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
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

BENCHMARK(DirectDraw)->Iterations(kFrames)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ThroughDrawingThread)->Iterations(kFrames)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(HandOffOnly)->Iterations(kFrames)->Unit(benchmark::kMillisecond)->UseRealTime();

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
    double threadMs = reporter.at("ThroughDrawingThread"), directMs = reporter.at("DirectDraw");
    std::printf("hand-overs alone: %.3f ms per frame\n", reporter.at("HandOffOnly"));
    if (threadMs > 0 && directMs > 0)
        std::printf(
            "drawing thread: %.1f frames/s, direct: %.1f frames/s, ratio thread/direct: %.2f (target >= 0.90)\n",
            1000.0 / threadMs, 1000.0 / directMs, directMs / threadMs);
    return 0;
}

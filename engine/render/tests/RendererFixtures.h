// The visual renderer's tests: playlists over an H.264 clip that ffmpeg
// makes once per test program (320 x 240 at 30000/1001, 60 frames), a
// visualizer of a fixed size, and the test's own finisher: image sets of
// pool images filed with the renderer.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "kavro/entries/SXMediaPlayerPlayListEntryVisualVideo.h"
#include "kavro/importers/SXMediaPlayerImporterManager.h"
#include "kavro/kil/kil_pipeline.h"
#include "kavro/player/SXMediaPlayer.h"
#include "kavro/playlist/SXMediaPlayerPlayList.h"
#include "kavro/playlist/SXMediaPlayerPlayListRenderInfoVisual.h"
#include "kavro/render/SXMediaPlayerCompositorManager.h"
#include "kavro/render/SXMediaPlayerConverterManager.h"
#include "kavro/render/SXMediaPlayerDispatcher.h"
#include "kavro/render/SXMediaPlayerEffectManager.h"
#include "kavro/render/SXMediaPlayerFinisherManager.h"
#include "kavro/render/SXMediaPlayerImageAsyncPipeline.h"
#include "kavro/render/SXMediaPlayerImageScaler.h"
#include "kavro/render/SXMediaPlayerImageSetAsyncPipeline.h"
#include "kavro/render/SXMediaPlayerRenderPipelineCancelManager.h"
#include "kavro/render/SXMediaPlayerRenderPipelineImageOriginator.h"
#include "kavro/render/SXMediaPlayerRendererVisual.h"
#include "kavro/render/SXMediaPlayerSolidColorGeneratorManager.h"
#include "kavro/render/SXMediaPlayerVisualizer.h"
#include "kavro/telemetry/SXMediaPlayerTelemetryRendererManager.h"
#include "kavro/testing/Support.h"
#include "kavro/titles/SXMediaPlayerTitleGeneratorManager.h"

namespace renderertest {

namespace T = kavro::testing;

// The renderer's tests run the engine on the CPU, without the run-mode probe
// (a test of the OpenGL path forces mode 2 before the engine first asks).
inline const bool kCpuRunMode = (kil_force_runmode(1), true);

constexpr unsigned int kRate = 1001, kScale = 30000, kClipFrames = 60;

class TestPlayList : public SXMediaPlayerPlayList {
public:
    unsigned int GetType() const override { return 1; }
};

// The clip, made on first use; empty when ffmpeg cannot make it.
inline const std::string& Clip() {
    static T::TempDir dir;
    static const std::string path = [] {
        const std::string file = dir.file("clip.mp4");
        const bool made = T::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=30000/1001", "-frames:v",
                                     std::to_string(kClipFrames), "-c:v", "libx264", "-pix_fmt", "yuv420p", file});
        return made ? file : std::string();
    }();
    return path;
}

// An empty playlist of the given size and time base.
inline std::unique_ptr<TestPlayList> EmptyPlayList(unsigned int width = 320, unsigned int height = 240,
                                                   unsigned int rate = kRate, unsigned int scale = kScale) {
    auto list = std::make_unique<TestPlayList>();
    EXPECT_EQ(SXMediaPlayerPlayList::Init(list.get(), width, height, rate, scale, 48000, 1.0), 0u);
    return list;
}

// A playlist holding the clip once; null when the clip cannot be made. The
// renderer's tests stand in for every stage after the import and count the
// pool's images themselves, so no importer decodes the clip behind them: the
// H.264 importer is left out of the test program.
inline std::unique_ptr<TestPlayList> ClipPlayList() {
    SXMediaPlayerImporterManager::SetAsyncImporterMaker(SXMediaPlayerImporterManager::ImporterKind::H264, nullptr);
    if (Clip().empty())
        return nullptr;
    auto list = EmptyPlayList();
    std::unique_ptr<SXMediaPlayerPlayListEntryVisualVideo> entry(SXMediaPlayerPlayListEntryVisualVideo::Create(Clip()));
    if (!entry || list->SetPlayListEntryVisual(entry.get(), 0, 0, true, nullptr) != 0)
        return nullptr;
    return list;
}

// A visualizer that shows every frame at one size.
class FixedSizeVisualizer : public SXMediaPlayerVisualizer {
public:
    FixedSizeVisualizer(unsigned int width, unsigned int height) : width_(width), height_(height) {}
    SXMediaPlayerError::Type GetImageVisualizationDimensions(unsigned, unsigned, unsigned* w, unsigned* h) override {
        *w = width_;
        *h = height_;
        return SXMediaPlayerError::ERROR_OKAY;
    }
    SXMediaPlayerError::Type Draw(SXMediaPlayerImage*, SXMediaPlayerImage*) override {
        return SXMediaPlayerError::ERROR_OKAY;
    }
    SXMediaPlayerError::Type Flush() override { return SXMediaPlayerError::ERROR_OKAY; }
    SXMediaPlayerError::Type Clear() override { return SXMediaPlayerError::ERROR_OKAY; }
    SXMediaPlayerError::Type WindowPointToNormalizedImagePoint(double, double, unsigned, unsigned, double, double*,
                                                               double*) override {
        return SXMediaPlayerError::ERROR_OKAY;
    }
    SXMediaPlayerError::Type GetWindowSize(unsigned*, unsigned*) override { return SXMediaPlayerError::ERROR_OKAY; }
    unsigned GetDecodeRequirements() override { return 1; }
    bool ExplicitFlushRequired() override { return false; }
    SXMediaPlayerError::Type CallerWantsExplicitFlushWorkflow(bool) override { return SXMediaPlayerError::ERROR_OKAY; }
    SXMediaPlayerError::Type SwapEyes(bool) override { return SXMediaPlayerError::ERROR_OKAY; }
    SXMediaPlayerError::Type SetLetterboxSuggestion(bool) override { return SXMediaPlayerError::ERROR_OKAY; }
    SXMediaPlayerError::Type ShowWindow() override { return SXMediaPlayerError::ERROR_OKAY; }
    SXMediaPlayerError::Type HideWindow() override { return SXMediaPlayerError::ERROR_OKAY; }
    SXMediaPlayerError::Type MaximizeWindow() override { return SXMediaPlayerError::ERROR_OKAY; }
    SXMediaPlayerError::Type MinimizeWindow() override { return SXMediaPlayerError::ERROR_OKAY; }
    SXMediaPlayerError::Type PrepareForThreadedDrawing() override { return SXMediaPlayerError::ERROR_OKAY; }
    SXMediaPlayerError::Type ReleaseFromThreadedDrawing() override { return SXMediaPlayerError::ERROR_OKAY; }

    void Resize(unsigned int width, unsigned int height) {
        width_ = width;
        height_ = height;
    }

private:
    unsigned int width_, height_;
};

// The twelve stages that run while the pipeline runs.
inline std::vector<SXMediaPlayerAsyncManager*> AllStages(SXMediaPlayerRendererVisual& r) {
    return {r.GetDispatcher(),
            r.GetImporterManager(),
            r.GetSolidColorGeneratorManager(),
            r.GetTitleGeneratorManager(),
            r.GetTelemetryRendererManager(),
            r.GetImageOriginator(),
            r.GetConverterManager(),
            r.GetEffectManager(),
            r.GetImageScaler(),
            r.GetCompositorManager(),
            r.GetFinisherManager(),
            r.GetCancelManager()};
}

// The test as the finisher: a set of one pool image for the frame, filed
// with the renderer. Returns the filing's code; a refused set goes back.
inline SXMediaPlayerError::Type FileFrame(SXMediaPlayerRendererVisual& renderer, unsigned int frame) {
    auto* set = new SXMediaPlayerImageSetAsyncPipeline;
    set->SetPlayListFrameIndex(frame);
    SXMediaPlayerError::Type result =
        renderer.AcquireAvailableImages({SXMediaPlayerEnums::IMAGETYPE_FIRST}, set, 32, 24);
    if (result == 0)
        result = renderer.InsertCompletedImage(frame, set);
    if (result != 0) {
        renderer.ReleaseImages(set);
        delete set;
    }
    return result;
}

// Waits until the dispatcher has prepared every frame it was pumped for:
// the records of frames first .. first + count - 1 are listed.
inline bool DispatcherListed(SXMediaPlayerRendererVisual& renderer, unsigned int count) {
    return T::eventually([&] {
        unsigned int listed = 0;
        return renderer.GetDispatcher()->GetAsyncRenderListCount(&listed) == 0 && listed == count;
    });
}

}  // namespace renderertest

// Overlays drawn and edited at once: the overlay stage's thread draws
// queued requests, another thread draws sync records, both from shallow
// copies of one overlay, while the test thread moves, scales, hides and
// fades its gauges, places them for another size and adds and removes data
// files. Run under ThreadSanitizer; the pool's count ends where it started.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "OverlayFixtures.h"
#include "kavro/kil/kil_pipeline.h"
#include "kavro/playlist/SXMediaPlayerPlayListRenderInfoVisual.h"
#include "kavro/render/SXMediaPlayerRendererVisual.h"
#include "kavro/telemetry/SXMediaPlayerTelemetryRendererManager.h"

namespace {

using namespace SXMediaPlayerError;
using namespace overlaytest;
namespace E = SXMediaPlayerEnums;
using Entry = SXMediaPlayerTelemetryEntry;
using Stage = SXMediaPlayerTelemetryRendererManager;
using OverlayNode = SXMediaPlayerPlayListRenderInfoVisualNodeTelemetryOverlaySync;
using Status = SXMediaPlayerError::Type;

constexpr unsigned int kFrameW = 480, kFrameH = 270;

// A renderer whose image originator gives every delivered image back.
class ReturningRenderer : public SXMediaPlayerRendererVisual {
public:
    ReturningRenderer() : SXMediaPlayerRendererVisual(E::RENDERQUALITY_PLAYBACK, false) {}
    ~ReturningRenderer() override { SXMediaPlayerRendererVisual::ShutDownAsync(true); }
    Status QueueImageOnRenderPipelineImageOriginator(SXMediaPlayerImage* image) override {
        ++delivered;
        return ReleaseImage(image);
    }
    Status PumpRenderPipelineImageOriginator(unsigned int) override { return ERROR_OKAY; }
    std::atomic<int> delivered{0};
};

TEST(OverlayThreads, DrawingOnTwoThreadsWhileGaugesAreEdited) {
    // The run-mode probe's filtering (minutes under the sanitizers) is
    // skipped: the overlays are drawn on the CPU either way.
    kil_force_runmode(KIL_RUNMODE_CPU);
    DataFolder& data = StartedOverlayEngine();
    ASSERT_TRUE(data.ok) << "gpsbabel cannot make the track";
    std::unique_ptr<Entry> overlay = RideOverlay();
    // On the heap: ThreadSanitizer forgets a mutex only when its memory is
    // freed.
    auto renderer = std::make_unique<ReturningRenderer>();
    ASSERT_TRUE(renderer->IsValid());
    Stage* stage = renderer->GetTelemetryRendererManager<Stage>();
    const unsigned int before = renderer->NumAcquiredImages();
    ASSERT_EQ(stage->SetPlaySpeed(1), ERROR_OKAY);
    ASSERT_EQ(stage->StartUpAsync(), ERROR_OKAY);

    testing::internal::CaptureStdout();
    std::atomic<bool> done{false};
    std::atomic<int> queued{0}, synced{0};
    std::thread requests([&] {
        for (unsigned int i = 0; !done; ++i) {
            Stage::Request request;
            request.SetTelemetryEntry(Entry::Copy(overlay.get(), false, false));
            request.telemetryRenderPointMilliseconds = 40 * i;
            request.frameWidth = kFrameW;
            request.frameHeight = kFrameH;
            request.resolution = E::Resolution(1 + i % 2);
            request.stereo = i % 3 == 0;
            if (stage->QueueGenerationRequests({request}) == ERROR_OKAY && stage->Pump(1) == ERROR_OKAY)
                ++queued;
            std::this_thread::yield();
        }
    });
    std::thread sync([&] {
        for (unsigned int i = 0; !done; ++i) {
            SXMediaPlayerPlayListRenderInfoVisualSync record;
            record.SetFrameDimensions(kFrameW, kFrameH);
            record.SetRenderColorSpace(E::COLORSPACE_BGRA);
            record.SetBitDepth(E::BITDEPTH_8);
            record.SetResolution(E::Resolution(1 + i % 3));
            record.SetStereo(i % 2 == 0);
            auto* node = new OverlayNode;
            node->SetTelemetryEntry(Entry::Copy(overlay.get(), false, false));
            node->telemetryRenderPointMilliseconds = 40 * i;
            record.nodes.push_back(node);
            if (stage->GetImagesSync(&record) == ERROR_OKAY)
                ++synced;
            for (SXMediaPlayerImage* image : {node->leftEyeImage, node->rightEyeImage})
                if (image != nullptr)
                    renderer->ReleaseImage(image);
            node->leftEyeImage = node->rightEyeImage = nullptr;
        }
    });

    int panel = -1, bar = -1;
    ASSERT_EQ(overlay->GetTelemetryEntryGaugeIndexByName("Panel", &panel), ERROR_OKAY);
    ASSERT_EQ(overlay->GetTelemetryEntryGaugeIndexByName("Bar", &bar), ERROR_OKAY);
    for (int round = 0; round < 40 || queued < 10 || synced < 10; ++round) {
        EXPECT_EQ(overlay->SetTelemetryEntryGaugePosition(panel, float(round % 50), 30), ERROR_OKAY);
        EXPECT_EQ(overlay->SetTelemetryEntryGaugeScale(bar, 1.0f + (round % 3) * 0.25f, true), ERROR_OKAY);
        EXPECT_EQ(overlay->SetTelemetryEntryGaugeVisible(panel, round % 2 == 0), ERROR_OKAY);
        EXPECT_EQ(overlay->SetTelemetryEntryGaugeAlpha(bar, 0.5 + (round % 2) * 0.5), ERROR_OKAY);
        EXPECT_EQ(overlay->SetTelemetryEntryGaugeSelected(bar, E::TELEMETRYGAUGESELECTION_ROUNDED_FRAME), ERROR_OKAY);
        EXPECT_EQ(overlay->SetTelemetryEntryResolution(1920, 1080, 1280, 720), ERROR_OKAY);
        EXPECT_EQ(overlay->SetTelemetryEntryResolution(1280, 720, 1920, 1080), ERROR_OKAY);
        if (round % 8 == 0) {
            unsigned int index = 0, count = 0;
            EXPECT_EQ(overlay->AddFileToTelemetryEntry(data.gpx, &index), ERROR_OKAY);
            EXPECT_EQ(overlay->GetNumberOfTelemetryEntryFiles(&count), ERROR_OKAY);
            EXPECT_EQ(overlay->DeleteFileFromTelemetryEntry(count - 1), ERROR_OKAY);
        }
        if (round > 10000)
            break;  // the drawing threads are not getting through
    }
    done = true;
    requests.join();
    sync.join();
    EXPECT_EQ(stage->ShutDownAsync(true), ERROR_OKAY);
    testing::internal::GetCapturedStdout();
    EXPECT_GE(queued.load(), 10);
    EXPECT_GE(synced.load(), 10);
    EXPECT_GT(renderer->delivered.load(), 0);
    EXPECT_EQ(stage->ClearCache(), ERROR_OKAY);
    // The sync path's scratch image stays with the stage.
    EXPECT_LE(renderer->NumAcquiredImages(), before + 1);
}

}  // namespace

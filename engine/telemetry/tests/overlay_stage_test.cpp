// The telemetry-overlay stage on a renderer's pool: synchronous records of
// overlay nodes drawn or copied from the cache (draws counted through the
// printed "Gauge Render Time" lines) against the overlay engine's own
// drawing of the same overlay, reduced resolutions and stereo, refused
// formats, and the stage's thread delivering tagged images to the image
// originator, with the pool's count ending where it started.
#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ImageRows.h"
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
using SyncRecord = SXMediaPlayerPlayListRenderInfoVisualSync;
using OverlayNode = SXMediaPlayerPlayListRenderInfoVisualNodeTelemetryOverlaySync;
using R = SXMediaPlayerRendererVisual;
using Status = SXMediaPlayerError::Type;

// Keeps the rows every node got on every frame of a run.
struct Frame {
    Status result = ERROR_OKAY;
    int draws = 0;
    std::vector<std::string> left, right;
};

// A renderer of the quality whose image originator is the test: it keeps
// each delivered image with its GUID.
class OverlayRenderer : public R {
public:
    explicit OverlayRenderer(E::RenderQuality quality) : R(quality, false) {}
    ~OverlayRenderer() override {
        R::ShutDownAsync(true);
        for (SXMediaPlayerImage* image : delivered_)
            R::ReleaseImage(image);
    }
    Status QueueImageOnRenderPipelineImageOriginator(SXMediaPlayerImage* image) override {
        std::lock_guard<std::mutex> guard(lock_);
        delivered_.push_back(image);
        changed_.notify_all();
        return ERROR_OKAY;
    }
    Status PumpRenderPipelineImageOriginator(unsigned int) override { return ERROR_OKAY; }
    // The delivered images once there are at least count (a minute at most).
    std::vector<SXMediaPlayerImage*> Delivered(size_t count) {
        std::unique_lock<std::mutex> guard(lock_);
        changed_.wait_for(guard, std::chrono::seconds(60), [&] { return delivered_.size() >= count; });
        return delivered_;
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<SXMediaPlayerImage*> delivered_;  // guarded by lock_; owned
};

class OverlayStage : public testing::Test {
protected:
    void Make(E::RenderQuality quality) {
        renderer = std::make_unique<OverlayRenderer>(quality);
        ASSERT_TRUE(renderer->IsValid());
        stage = renderer->GetTelemetryRendererManager<Stage>();
        ASSERT_NE(stage, nullptr);
        before = renderer->NumAcquiredImages();
    }
    void SetUp() override {
        // The overlays are drawn on the CPU whatever the pipeline runs on:
        // the run-mode probe's filtering (minutes under the sanitizers) is
        // skipped.
        kil_force_runmode(KIL_RUNMODE_CPU);
        ASSERT_TRUE(StartedOverlayEngine().ok) << "gpsbabel cannot make the track";
        overlay = RideOverlay();
        Make(E::RENDERQUALITY_PLAYBACK);
    }
    void TearDown() override {
        if (stage != nullptr)
            stage->ClearCache();
    }

    // Renders a sync record of one node per entry at the clip time.
    Frame Render(const std::vector<Entry*>& entries, unsigned int time, E::Resolution resolution = E::RESOLUTION_FULL,
                 bool stereo = false, E::ColorSpace colorSpace = E::COLORSPACE_BGRA) {
        SyncRecord record;
        EXPECT_EQ(record.SetFrameDimensions(kWidth, kHeight), ERROR_OKAY);
        EXPECT_EQ(record.SetRenderColorSpace(colorSpace), ERROR_OKAY);
        EXPECT_EQ(record.SetBitDepth(E::BITDEPTH_8), ERROR_OKAY);
        EXPECT_EQ(record.SetResolution(resolution), ERROR_OKAY);
        EXPECT_EQ(record.SetStereo(stereo), ERROR_OKAY);
        for (Entry* entry : entries) {
            auto* node = new OverlayNode;
            node->SetTelemetryEntry(Entry::Copy(entry, false, false));
            node->telemetryRenderPointMilliseconds = time;
            record.nodes.push_back(node);
        }
        Frame frame;
        testing::internal::CaptureStdout();
        frame.result = stage->GetImagesSync(&record);
        frame.draws = DrawsIn(testing::internal::GetCapturedStdout());
        for (SXMediaPlayerPlayListRenderInfoVisualNode* plain : record.nodes) {
            auto* node = dynamic_cast<OverlayNode*>(plain);
            frame.left.push_back(rendertest::Rows(node->leftEyeImage));
            frame.right.push_back(rendertest::Rows(node->rightEyeImage));
            for (SXMediaPlayerImage** slot : {&node->leftEyeImage, &node->rightEyeImage}) {
                if (*slot != nullptr)
                    renderer->ReleaseImage(*slot);
                *slot = nullptr;
            }
        }
        return frame;
    }

    std::unique_ptr<Entry> overlay;
    std::unique_ptr<OverlayRenderer> renderer;
    Stage* stage = nullptr;
    unsigned int before = 0;
};

// Which frames of a run are drawn and which copy the cached drawing: at
// speed 1 the frame at 0 ms stands for those up to 200 ms (excluded);
// paused, reversed, repeated or restamped frames are drawn.
TEST_F(OverlayStage, SyncFramesAreDrawnOrCopiedFromTheCache) {
    const struct {
        const char* what;
        int speed;
        std::vector<unsigned int> times;
        std::vector<int> draws;
        int renewStampBefore;  // the frame before which the stamp is renewed; -1 none
    } runs[] = {
        {"forward", 1, {0, 40, 80, 120, 160, 200, 240, 400}, {1, 0, 0, 0, 0, 1, 0, 1}, -1},
        {"paused", 0, {0, 40, 80}, {1, 1, 1}, -1},
        {"reverse", -1, {400, 360, 320}, {1, 1, 1}, -1},
        {"same time", 1, {1000, 1000}, {1, 1}, -1},
        {"restamped", 1, {0, 40, 80}, {1, 1, 0}, 1},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.what);
        ASSERT_EQ(stage->ClearCache(), ERROR_OKAY);
        ASSERT_EQ(stage->SetPlaySpeed(run.speed), ERROR_OKAY);
        unsigned int drawnAt = 0;
        for (size_t i = 0; i < run.times.size(); ++i) {
            SCOPED_TRACE(run.times[i]);
            if (int(i) == run.renewStampBefore) {
                ASSERT_EQ(overlay->SetTelemetryEntryLanguage("en"), ERROR_OKAY);
            }
            const Frame frame = Render({overlay.get()}, run.times[i]);
            ASSERT_EQ(frame.result, ERROR_OKAY);
            EXPECT_EQ(frame.draws, run.draws[i]);
            if (run.draws[i] == 1)
                drawnAt = run.times[i];
            // A copied frame holds the drawing it stands for.
            EXPECT_TRUE(frame.left[0] == ReferenceOverlay(drawnAt));
            EXPECT_TRUE(frame.right[0].empty());
            // Only the latest record's overlay is kept.
            EXPECT_EQ(stage->CachedOverlayCount(), 1u);
        }
    }
    // The gauges move with the clip time: the reference is not one picture.
    EXPECT_FALSE(ReferenceOverlay(0) == ReferenceOverlay(30000));
    ASSERT_EQ(stage->ClearCache(), ERROR_OKAY);
    EXPECT_EQ(renderer->NumAcquiredImages(), before);
}

TEST_F(OverlayStage, NodesOfOneStampAtOneTimeAreEachDrawn) {
    ASSERT_EQ(stage->SetPlaySpeed(1), ERROR_OKAY);
    const Frame frame = Render({overlay.get(), overlay.get()}, 2000);
    EXPECT_EQ(frame.result, ERROR_OKAY);
    EXPECT_EQ(frame.draws, 2);
    ASSERT_EQ(frame.left.size(), 2u);
    EXPECT_TRUE(frame.left[0] == ReferenceOverlay(2000));
    EXPECT_TRUE(frame.left[1] == frame.left[0]);
    EXPECT_EQ(stage->CachedOverlayCount(), 1u);
    // A record of another overlay drops the first one's cached image.
    std::unique_ptr<Entry> other = RideOverlay();
    EXPECT_EQ(Render({other.get()}, 2040).draws, 1);
    EXPECT_EQ(stage->CachedOverlayCount(), 1u);
}

// Reduced resolutions keep every 2nd, 4th or 8th pixel of the full-size
// drawing; a stereo frame gets two alike images; the cache serves every
// resolution from its full-size image.
TEST_F(OverlayStage, ReducedResolutionsAndStereoComeFromTheFullSizeDrawing) {
    ASSERT_EQ(stage->SetPlaySpeed(1), ERROR_OKAY);
    const std::string full = ReferenceOverlay(5000);
    for (int resolution = 2; resolution <= 4; ++resolution) {
        SCOPED_TRACE(resolution);
        const unsigned int step = 1u << (resolution - 1);
        std::string reduced;
        for (unsigned int y = 0; y < kHeight; y += step)
            for (unsigned int x = 0; x < kWidth; x += step)
                reduced.append(full, (size_t(y) * kWidth + x) * 4, 4);
        ASSERT_EQ(stage->ClearCache(), ERROR_OKAY);
        for (unsigned int time : {5000u, 5040u}) {
            const Frame frame = Render({overlay.get()}, time, E::Resolution(resolution), true);
            ASSERT_EQ(frame.result, ERROR_OKAY);
            EXPECT_EQ(frame.draws, time == 5000 ? 1 : 0);
            EXPECT_TRUE(frame.left[0] == reduced);
            EXPECT_TRUE(frame.right[0] == reduced);
        }
    }
}

TEST_F(OverlayStage, RefusedNodesGetNoImage) {
    // Red, green, blue, alpha is not drawn (21).
    Frame frame = Render({overlay.get()}, 0, E::RESOLUTION_FULL, false, E::COLORSPACE_RGBA);
    EXPECT_EQ(frame.result, ERROR_UNIMPLEMENTED);
    EXPECT_EQ(frame.draws, 1);
    EXPECT_TRUE(frame.left[0].empty());
    // A node without an overlay entry (one with no overlay yet copies to
    // none) answers 5.
    std::unique_ptr<Entry> empty(Entry::Create());
    frame = Render({empty.get()}, 0);
    EXPECT_EQ(frame.result, ERROR_OP_FAILED);
    EXPECT_TRUE(frame.left[0].empty());
    EXPECT_EQ(stage->GetImagesSync(nullptr), ERROR_INVALID_ARG);
    EXPECT_EQ(stage->CachedOverlayCount(), 0u);
    EXPECT_EQ(renderer->NumAcquiredImages(), before);
}

TEST_F(OverlayStage, ExportQualityDrawsEveryFrame) {
    Make(E::RENDERQUALITY_EXPORT);
    ASSERT_EQ(stage->SetPlaySpeed(1), ERROR_OKAY);
    for (unsigned int time : {0u, 40u, 80u}) {
        const Frame frame = Render({overlay.get()}, time);
        EXPECT_EQ(frame.draws, 1);
        EXPECT_TRUE(frame.left[0] == ReferenceOverlay(time));
    }
    EXPECT_EQ(stage->CachedOverlayCount(), 0u);
}

// The stage's thread: requests drawn or taken from its last image by the
// speed and threshold it started with, tagged with the eye GUIDs, a queued
// key refused, and every image back in the pool at the end.
TEST_F(OverlayStage, ThreadDeliversTaggedImagesAndReusesItsLastOne) {
    ASSERT_EQ(stage->SetPlaySpeed(1), ERROR_OKAY);
    EXPECT_EQ(stage->QueueGenerationRequests({}), ERROR_THREAD_NOT_RUNNING);
    ASSERT_EQ(stage->StartUpAsync(), ERROR_OKAY);
    // Changed after the start: the thread keeps 200 ms and speed 1.
    ASSERT_EQ(stage->SetTelemetryRenderRefreshThresholdMilliseconds(1000), ERROR_OKAY);
    const std::vector<unsigned int> times = {0, 40, 200, 240};
    std::vector<Stage::Request> requests(times.size());
    for (size_t i = 0; i < times.size(); ++i) {
        requests[i].SetTelemetryEntry(Entry::Copy(overlay.get(), false, false));
        requests[i].telemetryRenderPointMilliseconds = times[i];
        requests[i].frameWidth = kWidth;
        requests[i].frameHeight = kHeight;
        requests[i].resolution = E::RESOLUTION_FULL;
        requests[i].stereo = i == 1;
    }
    // Each copy of a request holds its own overlay copy with the stamp.
    const Stage::Request copy = requests[0];
    ASSERT_NE(copy.telemetryEntry.get(), nullptr);
    EXPECT_NE(copy.telemetryEntry.get(), requests[0].telemetryEntry.get());
    EXPECT_EQ(copy.telemetryEntry->GUIDString(), overlay->GUIDString());

    testing::internal::CaptureStdout();
    ASSERT_EQ(stage->QueueGenerationRequests(requests), ERROR_OKAY);
    EXPECT_EQ(stage->QueueGenerationRequests({requests[3]}), ERROR_OP_FAILED);
    ASSERT_EQ(stage->Pump(unsigned(requests.size())), ERROR_OKAY);
    const std::vector<SXMediaPlayerImage*> delivered = renderer->Delivered(5);
    ASSERT_EQ(stage->ShutDownAsync(true), ERROR_OKAY);
    const int draws = DrawsIn(testing::internal::GetCapturedStdout());
    EXPECT_EQ(draws, 2);  // at 0 and 200 ms
    ASSERT_EQ(delivered.size(), 5u);
    const std::vector<std::pair<std::string, unsigned int>> expected = {
        {requests[0].leftEyeGUID.Get(), 0},   {requests[1].leftEyeGUID.Get(), 0},   {requests[1].rightEyeGUID.Get(), 0},
        {requests[2].leftEyeGUID.Get(), 200}, {requests[3].leftEyeGUID.Get(), 200},
    };
    for (size_t i = 0; i < delivered.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(delivered[i]->GetGUID().Get(), expected[i].first);
        EXPECT_TRUE(rendertest::Rows(delivered[i]) == ReferenceOverlay(expected[i].second));
    }
    renderer.reset();  // gives the delivered images back
    stage = nullptr;
}

}  // namespace

// The asynchronous pipeline of the visual renderer over a real playlist and
// real stage threads: start with its depth and preroll, the hand-out of
// finished frames, misses and catch-ups, cancels and stops. The test acts as
// the finisher (InsertCompletedImage with pool sets) and as the
// presentation thread (GetImageSetAsync).
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "RendererFixtures.h"
#include "kavro/render/SXMediaPlayerImageManager.h"
#include "kavro/render/SXMediaPlayerRenderPipelineCancelManager.h"

using namespace renderertest;
using namespace SXMediaPlayerError;
namespace E = SXMediaPlayerEnums;
using R = SXMediaPlayerRendererVisual;

namespace {

// Notes the frame sets the cancel stage hands over instead of cancelling
// them, so that what was asked for can be read while the frames stay; with
// passThrough set it cancels as usual.
class RecordingRenderer : public R {
public:
    using R::R;
    ~RecordingRenderer() override { ShutDownAsync(true); }

    Status Cancel(const std::set<unsigned int>& frames) override {
        if (passThrough)
            return R::Cancel(frames);
        std::lock_guard<std::mutex> guard(lock_);
        sets_.push_back(frames);
        handed_.notify_all();
        return ERROR_OKAY;
    }
    // The sets handed over so far, after waiting for at least `count`.
    std::vector<std::set<unsigned int>> Sets(size_t count) {
        std::unique_lock<std::mutex> guard(lock_);
        handed_.wait_for(guard, std::chrono::seconds(60), [&] { return sets_.size() >= count; });
        return sets_;
    }

    std::atomic<bool> passThrough{false};

private:
    std::mutex lock_;
    std::condition_variable handed_;
    std::vector<std::set<unsigned int>> sets_;  // guarded by lock_
};

class RendererAsync : public testing::Test {
protected:
    void SetUp() override {
        list = ClipPlayList();
        if (!list)
            GTEST_SKIP() << "ffmpeg cannot make the clip";
        renderer = std::make_unique<RecordingRenderer>(E::RENDERQUALITY_PLAYBACK, false);
        ASSERT_EQ(renderer->SetPlayList(list.get()), ERROR_OKAY);
    }

    uint64_t DispatcherPumps() { return renderer->GetDispatcher()->PumpCount(); }
    // The sets the cancel stage handed to the renderer, at least `count`.
    std::vector<std::set<unsigned int>> CancelSets(size_t count = 0) { return renderer->Sets(count); }
    SXMediaPlayerError::Type Take(unsigned int frame, R::AsyncFailureOptions options = R::ASYNC_FAILURE_PRESENTATION) {
        SXMediaPlayerImageSet out;
        const SXMediaPlayerError::Type result = renderer->GetImageSetAsync(frame, &out, options);
        if (result == ERROR_OKAY) {
            EXPECT_NE(out.GetImage(E::IMAGETYPE_FIRST), nullptr);
            EXPECT_EQ(renderer->ReleaseImages(&out), ERROR_OKAY);
        }
        return result;
    }

    // Each of four threads starts, stops, cancels, files and takes frames
    // `rounds` times.
    void FourThreads(int rounds);

    std::unique_ptr<TestPlayList> list;
    std::unique_ptr<RecordingRenderer> renderer;
};

}  // namespace

TEST_F(RendererAsync, StartRunsAtLeastThreeDeepAndStopEndsEverything) {
    for (unsigned int depth : {0u, 1u, 2u, 3u, 7u}) {
        SCOPED_TRACE(testing::Message() << "depth " << depth);
        const uint64_t pumps = DispatcherPumps();
        ASSERT_EQ(renderer->StartUpAsync(4, depth, 0), ERROR_OKAY);
        const unsigned int expected = std::max(depth, 3u);
        EXPECT_EQ(renderer->GetDepth(), expected);
        EXPECT_EQ(DispatcherPumps() - pumps, expected);
        EXPECT_EQ(renderer->GetFrameCount(), kClipFrames);
        // The dispatcher prepares the frames from the start frame on.
        ASSERT_TRUE(DispatcherListed(*renderer, expected));
        EXPECT_EQ(renderer->GetNextFrameToDispatch(), 4 + expected);
        SXMediaPlayerPlayListRenderInfoVisual* record = nullptr;
        ASSERT_EQ(renderer->PullRenderInfoVisual(4, &record), ERROR_OKAY);
        std::unique_ptr<SXMediaPlayerPlayListRenderInfoVisual> owned(record);
        E::Resolution resolution;
        ASSERT_EQ(record->GetResolution(&resolution), ERROR_OKAY);
        EXPECT_EQ(resolution, E::RESOLUTION_HALF);
        unsigned int nodes = 0;
        ASSERT_EQ(record->GetNumberOfNodes(&nodes, true), ERROR_OKAY);
        EXPECT_GE(nodes, 1u);

        EXPECT_EQ(renderer->StartUpAsync(0, 3, 0), ERROR_ALREADY_ASYNC);
        ASSERT_EQ(FileFrame(*renderer, 9), ERROR_OKAY);
        ASSERT_EQ(renderer->ShutDownAsync(true), ERROR_OKAY);
        EXPECT_EQ(renderer->ShutDownAsync(true), ERROR_NOT_ASYNC);
        for (SXMediaPlayerAsyncManager* stage : AllStages(*renderer))
            EXPECT_FALSE(stage->MainThreadIsRunning());
        // Nothing filed survives a stop, and a stopped renderer files nothing.
        EXPECT_EQ(renderer->NumCompletedImageSets(), 0u);
        EXPECT_EQ(renderer->NumAcquiredImages(), 0u);
        EXPECT_EQ(FileFrame(*renderer, 9), ERROR_NOT_ASYNC);
    }
}

TEST_F(RendererAsync, PrerollEndsAtTheTimeoutOrOnceTheDepthIsFiled) {
    using Clock = std::chrono::steady_clock;
    // Nothing filed: the start waits the whole timeout and still succeeds.
    Clock::time_point began = Clock::now();
    ASSERT_EQ(renderer->StartUpAsync(0, 3, 300), ERROR_OKAY);
    EXPECT_GE(Clock::now() - began, std::chrono::milliseconds(300));
    ASSERT_EQ(renderer->ShutDownAsync(true), ERROR_OKAY);

    // A finisher files three frames: the start returns long before its
    // minute is up.
    std::atomic<int> filed{0};
    std::thread finisher([&] {
        for (unsigned int frame = 0; frame < 3;) {
            if (FileFrame(*renderer, frame) == ERROR_OKAY) {
                ++filed;
                ++frame;
            } else {
                std::this_thread::yield();  // not running yet
            }
        }
    });
    began = Clock::now();
    ASSERT_EQ(renderer->StartUpAsync(0, 3, 60000), ERROR_OKAY);
    EXPECT_LT(Clock::now() - began, std::chrono::seconds(50));
    finisher.join();
    EXPECT_EQ(renderer->NumCompletedImageSets(), 3u);
    // The preroll's render times are not kept.
    EXPECT_EQ(renderer->NumRenderSpeedSamples(), 0u);
}

TEST_F(RendererAsync, HandOutReleasesOlderSetsAndPumpsPerSet) {
    ASSERT_EQ(renderer->StartUpAsync(0, 3, 0), ERROR_OKAY);
    ASSERT_TRUE(DispatcherListed(*renderer, 3));
    for (unsigned int frame : {7u, 8u, 10u, 12u})
        ASSERT_EQ(FileFrame(*renderer, frame), ERROR_OKAY);
    EXPECT_EQ(FileFrame(*renderer, 10), ERROR_OP_FAILED);  // the first set stays
    EXPECT_EQ(renderer->NumCompletedImageSets(), 4u);
    EXPECT_EQ(renderer->NumAcquiredImages(), 4u);
    // Each filing is timed; a time above three times the running mean is
    // left out as an outlier, which whole-millisecond times under a loaded
    // or instrumented run can make of any filing but the first.
    EXPECT_GE(renderer->NumRenderSpeedSamples(), 1u);
    EXPECT_LE(renderer->NumRenderSpeedSamples(), 5u);

    const uint64_t pumps = DispatcherPumps();
    SXMediaPlayerImageSet out;
    ASSERT_EQ(renderer->GetImageSetAsync(10, &out, R::ASYNC_FAILURE_PRESENTATION), ERROR_OKAY);
    SXMediaPlayerImage* image = out.GetImage(E::IMAGETYPE_FIRST);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(DispatcherPumps() - pumps, 3u);  // 7 and 8 discarded, 10 handed out
    EXPECT_EQ(renderer->NumCompletedImageSets(), 1u);
    EXPECT_EQ(renderer->NumAcquiredImages(), 2u);  // 7 and 8 are back in the pool
    EXPECT_EQ(renderer->GetImageSetAsync(12, &out, R::ASYNC_FAILURE_PRESENTATION), ERROR_INVALID_ARG);  // not empty
    ASSERT_EQ(renderer->ReleaseImages(&out), ERROR_OKAY);
    EXPECT_EQ(renderer->GetImageSetAsync(12, nullptr, R::ASYNC_FAILURE_PRESENTATION), ERROR_INVALID_ARG);
    EXPECT_EQ(renderer->GetImageSetAsync(12, &out, static_cast<R::AsyncFailureOptions>(3)), ERROR_INVALID_ARG);
    // At and past the frame count: trivial, whatever else holds.
    EXPECT_EQ(Take(kClipFrames), ERROR_REQUESTED_VIDEO_FRAME_IS_TRIVIAL);
    EXPECT_EQ(Take(kClipFrames + 5), ERROR_REQUESTED_VIDEO_FRAME_IS_TRIVIAL);
    EXPECT_EQ(Take(12), ERROR_OKAY);
    EXPECT_EQ(renderer->NumAcquiredImages(), 0u);
}

TEST_F(RendererAsync, MissesPumpUntilTheThresholdThenCatchUp) {
    ASSERT_EQ(renderer->SetAsyncFailureCancelThreshold(3), ERROR_OKAY);
    ASSERT_EQ(renderer->StartUpAsync(0, 3, 0), ERROR_OKAY);
    ASSERT_TRUE(DispatcherListed(*renderer, 3));
    ASSERT_EQ(FileFrame(*renderer, 1), ERROR_OKAY);

    // Report-only misses are counted and do nothing else.
    uint64_t pumps = DispatcherPumps();
    EXPECT_EQ(Take(0, R::ASYNC_FAILURE_REPORT_ONLY), ERROR_ASYNC_FRAME_NOT_AVAILABLE);
    EXPECT_EQ(renderer->GetConsecutiveMisses(), 1u);
    EXPECT_EQ(DispatcherPumps(), pumps);
    // Below the threshold a miss pumps the dispatcher once.
    EXPECT_EQ(Take(0, R::ASYNC_FAILURE_PUMP_OR_CATCH_UP), ERROR_ASYNC_FRAME_NOT_AVAILABLE);
    EXPECT_EQ(DispatcherPumps() - pumps, 1u);
    EXPECT_FALSE(renderer->IsCatchingUp());
    ASSERT_TRUE(DispatcherListed(*renderer, 4));
    EXPECT_TRUE(CancelSets().empty());

    // The third miss begins a catch-up: the dispatch position jumps by the
    // depth and everything from the lowest frame in flight up to it is
    // cancelled.
    pumps = DispatcherPumps();
    EXPECT_EQ(Take(0), ERROR_ASYNC_FRAME_NOT_AVAILABLE);
    EXPECT_TRUE(renderer->IsCatchingUp());
    EXPECT_EQ(renderer->GetCatchUpTarget(), 4u + 3u);
    EXPECT_EQ(DispatcherPumps() - pumps, 3u);
    const auto sets = CancelSets(1);
    ASSERT_EQ(sets.size(), 1u);
    // The lowest listed frame is 0, which counts as none: filed frame 1 leads.
    EXPECT_EQ(sets[0], (std::set<unsigned int>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(renderer->GetCancelManager()->PumpCount(), 1u);

    for (unsigned int frame = 0; frame < 7; ++frame)
        EXPECT_EQ(Take(frame), ERROR_ASYNC_RENDERER_CATCHING_UP_FRAME_NOT_AVAILABLE) << frame;
    ASSERT_EQ(FileFrame(*renderer, 8), ERROR_OKAY);
    EXPECT_EQ(Take(8), ERROR_OKAY);  // at or past the target ends the catch-up
    EXPECT_FALSE(renderer->IsCatchingUp());
    EXPECT_EQ(renderer->GetConsecutiveMisses(), 0u);
}

TEST_F(RendererAsync, FirstMissCatchesUpAtTheDefaultThreshold) {
    ASSERT_EQ(renderer->StartUpAsync(10, 3, 0), ERROR_OKAY);
    ASSERT_TRUE(DispatcherListed(*renderer, 3));  // frames 10, 11, 12
    const uint64_t pumps = DispatcherPumps();
    EXPECT_EQ(Take(10), ERROR_ASYNC_FRAME_NOT_AVAILABLE);
    EXPECT_TRUE(renderer->IsCatchingUp());
    EXPECT_EQ(renderer->GetCatchUpTarget(), 16u);
    EXPECT_EQ(renderer->GetNextFrameToDispatch() >= 16u, true);
    EXPECT_EQ(DispatcherPumps() - pumps, 3u);
    ASSERT_EQ(CancelSets(1).size(), 1u);
    EXPECT_EQ(CancelSets()[0], (std::set<unsigned int>{10, 11, 12, 13, 14, 15}));
    EXPECT_EQ(Take(15), ERROR_ASYNC_RENDERER_CATCHING_UP_FRAME_NOT_AVAILABLE);
    // The dispatcher goes on from the target.
    ASSERT_TRUE(DispatcherListed(*renderer, 6));
    unsigned int lowest = 0;
    SXMediaPlayerPlayListRenderInfoVisual* record = nullptr;
    ASSERT_EQ(renderer->PullRenderInfoVisual(16, &record), ERROR_OKAY);
    delete record;
    ASSERT_EQ(renderer->GetDispatcher()->GetLowestOrderedPlayListFrameIndex(&lowest), ERROR_OKAY);
    EXPECT_EQ(lowest, 10u);

    // The renderer's own cancel takes the frames out of the dispatcher's
    // list and out of the filed sets.
    ASSERT_EQ(FileFrame(*renderer, 11), ERROR_OKAY);
    ASSERT_EQ(renderer->R::Cancel({10, 11, 12}), ERROR_OKAY);
    EXPECT_EQ(renderer->NumCompletedImageSets(), 0u);
    EXPECT_EQ(renderer->NumAcquiredImages(), 0u);
    unsigned int listed = 0;
    ASSERT_EQ(renderer->GetDispatcher()->GetAsyncRenderListCount(&listed), ERROR_OKAY);
    EXPECT_EQ(listed, 2u);  // 17 and 18
}

TEST_F(RendererAsync, MissWithNothingInFlightPumpsOnceAndCancelsNothing) {
    ASSERT_EQ(renderer->StartUpAsync(0, 3, 0), ERROR_OKAY);
    ASSERT_TRUE(DispatcherListed(*renderer, 3));
    // The test takes the records out, as the compositor would.
    for (unsigned int frame = 0; frame < 3; ++frame) {
        SXMediaPlayerPlayListRenderInfoVisual* record = nullptr;
        ASSERT_EQ(renderer->PullRenderInfoVisual(frame, &record), ERROR_OKAY);
        delete record;
    }
    const uint64_t pumps = DispatcherPumps();
    EXPECT_EQ(Take(0), ERROR_ASYNC_FRAME_NOT_AVAILABLE);
    EXPECT_TRUE(renderer->IsCatchingUp());
    EXPECT_EQ(renderer->GetCatchUpTarget(), 6u);
    EXPECT_EQ(DispatcherPumps() - pumps, 1u);
    EXPECT_TRUE(CancelSets().empty());
}

// Start, stop, cancel, filing and hand-out from four threads at once; at
// the end no stage thread runs (each stop closed its semaphore with its
// data) and every image is back in the pool.
void RendererAsync::FourThreads(int rounds) {
    renderer->passThrough = true;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < rounds; ++i) {
                const unsigned int frame = static_cast<unsigned int>((i * 7 + t) % kClipFrames);
                switch ((i + t) % 4) {
                    case 0:
                        renderer->StartUpAsync(frame, 3, 0);
                        break;
                    case 1:
                        renderer->ShutDownAsync(true);
                        break;
                    case 2:
                        renderer->Cancel({frame, frame + 1});
                        FileFrame(*renderer, frame);
                        break;
                    default:
                        Take(frame, static_cast<R::AsyncFailureOptions>(i % 3));
                        break;
                }
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    renderer->ShutDownAsync(true);
    EXPECT_FALSE(renderer->IsRunning());
    for (SXMediaPlayerAsyncManager* stage : AllStages(*renderer))
        EXPECT_FALSE(stage->MainThreadIsRunning());
    EXPECT_EQ(renderer->NumCompletedImageSets(), 0u);
    EXPECT_EQ(renderer->NumAcquiredImages(), 0u);
    EXPECT_EQ(renderer->StartUpAsync(0, 3, 0), ERROR_OKAY);  // and it starts again
    for (SXMediaPlayerAsyncManager* stage : AllStages(*renderer))
        EXPECT_TRUE(stage->MainThreadIsRunning());
}

// A quick run for every build (the ThreadSanitizer run included) and the
// full 200 rounds among the long tests.
TEST_F(RendererAsync, FourThreadsStartStopCancelAndHandOut) {
    FourThreads(25);
}

TEST_F(RendererAsync, FourThreadsTwoHundredRounds) {
    FourThreads(200);
}

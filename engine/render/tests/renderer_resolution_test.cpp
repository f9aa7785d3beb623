// Adaptive resolution and image types: the automatic resolution by
// visualizer size, render speed and catch-ups; the render-speed record; the
// required image types from requirement flags and the stereo display type.
#include "RendererFixtures.h"

using namespace renderertest;
using namespace SXMediaPlayerError;
namespace E = SXMediaPlayerEnums;
using R = SXMediaPlayerRendererVisual;

namespace {

// A renderer whose stereo display type the test sets, counting the queries.
class DisplayTypeRenderer : public R {
public:
    using R::R;
    std::atomic<unsigned int> type{8};
    std::atomic<int> queries{0};

protected:
    unsigned int Query3DDisplayType() override {
        ++queries;
        return type;
    }
};

class AutoResolution : public testing::Test {
protected:
    void SetUp() override {
        list = EmptyPlayList(1920, 1080, kRate, kScale);
        ASSERT_EQ(player.AddMediaPlayerVisualizer(&visualizer), ERROR_OKAY);
        ASSERT_EQ(player.SetPlayList(list.get()), ERROR_OKAY);
        renderer = std::make_unique<R>(&player, E::RENDERQUALITY_PLAYBACK, false);
        ASSERT_EQ(renderer->SetPlayList(list.get()), ERROR_OKAY);
        ASSERT_EQ(renderer->SetRenderResolution(E::RESOLUTION_AUTOMATIC), ERROR_OKAY);
    }
    E::Resolution Choose() {
        E::Resolution out = E::RESOLUTION_NONE;
        EXPECT_EQ(renderer->GetAutodeterminedResolution(&out, true), ERROR_OKAY);
        return out;
    }
    void Measure(unsigned int frames, unsigned int ms) {
        for (unsigned int k = 0; k < frames; ++k)
            ASSERT_EQ(renderer->AddRenderSpeedToRenderSpeedQueue(ms), ERROR_OKAY);
    }

    std::unique_ptr<TestPlayList> list;
    FixedSizeVisualizer visualizer{960, 540};
    SXMediaPlayer player;
    std::unique_ptr<R> renderer;
};

}  // namespace

TEST_F(AutoResolution, FirstChoiceFollowsTheVisualizerSize) {
    const struct {
        unsigned int w, h;
        E::Resolution expected;
    } cases[] = {
        {960, 540, E::RESOLUTION_HALF},   {961, 540, E::RESOLUTION_FULL},    {960, 541, E::RESOLUTION_FULL},
        {481, 270, E::RESOLUTION_HALF},   {480, 270, E::RESOLUTION_QUARTER}, {480, 271, E::RESOLUTION_HALF},
        {1920, 1080, E::RESOLUTION_FULL}, {1, 1, E::RESOLUTION_QUARTER},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        visualizer.Resize(c.w, c.h);
        R fresh(&player, E::RENDERQUALITY_PLAYBACK, false);  // no history
        ASSERT_EQ(fresh.SetPlayList(list.get()), ERROR_OKAY);
        ASSERT_EQ(fresh.SetRenderResolution(E::RESOLUTION_AUTOMATIC), ERROR_OKAY);
        E::Resolution out = E::RESOLUTION_NONE;
        ASSERT_EQ(fresh.GetAutodeterminedResolution(&out, true), ERROR_OKAY);
        EXPECT_EQ(out, c.expected);
    }
}

TEST_F(AutoResolution, RefusalsAndFailures) {
    E::Resolution out;
    EXPECT_EQ(renderer->GetAutodeterminedResolution(nullptr, true), ERROR_INVALID_ARG);
    R withoutPlayer(E::RENDERQUALITY_PLAYBACK, false);
    ASSERT_EQ(withoutPlayer.SetPlayList(list.get()), ERROR_OKAY);
    EXPECT_EQ(withoutPlayer.GetAutodeterminedResolution(&out, true), ERROR_INVALID_OP);
    ASSERT_EQ(renderer->SetRenderResolution(E::RESOLUTION_HALF), ERROR_OKAY);
    EXPECT_EQ(renderer->GetAutodeterminedResolution(&out, true), ERROR_INVALID_OP);  // not automatic
    ASSERT_EQ(renderer->SetRenderResolution(E::RESOLUTION_AUTOMATIC), ERROR_OKAY);
    ASSERT_EQ(renderer->SetPlayList(nullptr), ERROR_OKAY);
    EXPECT_EQ(renderer->GetAutodeterminedResolution(&out, false), ERROR_INVALID_OP);  // no playlist
    ASSERT_EQ(renderer->SetPlayList(list.get()), ERROR_OKAY);
    ASSERT_EQ(player.RemoveMediaPlayerVisualizer(&visualizer), ERROR_OKAY);
    EXPECT_EQ(renderer->GetAutodeterminedResolution(&out, true), ERROR_INVALID_OP);  // the player's answer
}

TEST_F(AutoResolution, RenderSpeedRecordKeepsTheWindowAndDropsOutliers) {
    EXPECT_EQ(renderer->GetRenderSpeedWindow(), 60u);
    Measure(1, 10);
    Measure(1, 31);  // more than three times the mean: not recorded
    EXPECT_EQ(renderer->NumRenderSpeedSamples(), 1u);
    Measure(1, 30);
    EXPECT_EQ(renderer->NumRenderSpeedSamples(), 2u);
    Measure(100, 20);
    EXPECT_EQ(renderer->NumRenderSpeedSamples(), 60u);  // the oldest go
    ASSERT_EQ(renderer->ClearRenderSpeedQueue(), ERROR_OKAY);
    EXPECT_EQ(renderer->NumRenderSpeedSamples(), 0u);
}

// 29.97 frames per second: a frame lasts 33.4 ms, 1.25 frames 41.7 ms.
TEST_F(AutoResolution, SpeedStepsDownAndUp) {
    ASSERT_EQ(Choose(), E::RESOLUTION_HALF);  // d = 2, remembered
    Measure(59, 200);
    EXPECT_EQ(Choose(), E::RESOLUTION_HALF);  // fewer than 60 measured: no change
    ASSERT_EQ(renderer->ClearRenderSpeedQueue(), ERROR_OKAY);
    Measure(60, 40);
    EXPECT_EQ(Choose(), E::RESOLUTION_HALF);  // 40 ms keeps the level
    ASSERT_EQ(renderer->ClearRenderSpeedQueue(), ERROR_OKAY);
    Measure(60, 42);
    EXPECT_EQ(Choose(), E::RESOLUTION_QUARTER);  // 42 ms steps down
    // Now d (2) differs from g (3): below t / 2 steps up once, below t / 8
    // goes straight to full.
    ASSERT_EQ(renderer->ClearRenderSpeedQueue(), ERROR_OKAY);
    Measure(60, 20);
    EXPECT_EQ(Choose(), E::RESOLUTION_QUARTER);  // 20 ms: not twice as fast
    ASSERT_EQ(renderer->ClearRenderSpeedQueue(), ERROR_OKAY);
    Measure(60, 16);
    EXPECT_EQ(Choose(), E::RESOLUTION_HALF);
    visualizer.Resize(1920, 1080);  // d = 1
    ASSERT_EQ(renderer->ClearRenderSpeedQueue(), ERROR_OKAY);
    Measure(60, 4);
    EXPECT_EQ(Choose(), E::RESOLUTION_FULL);  // faster than 8 per frame
    ASSERT_EQ(renderer->ClearRenderSpeedQueue(), ERROR_OKAY);
    Measure(60, 50);
    EXPECT_EQ(Choose(), E::RESOLUTION_HALF);  // d = g = 1 and too slow: one step down
}

// Each catch-up is counted once, by the first choice made during it; the
// third in a row without a change steps the resolution down.
TEST_F(AutoResolution, ThirdCatchUpInARowStepsDown) {
    auto clip = ClipPlayList();
    if (!clip)
        GTEST_SKIP() << "ffmpeg cannot make the clip";
    ASSERT_EQ(player.SetPlayList(clip.get()), ERROR_OKAY);
    ASSERT_EQ(renderer->SetRenderResolution(E::RESOLUTION_HALF), ERROR_OKAY);
    ASSERT_EQ(renderer->SetPlayList(clip.get()), ERROR_OKAY);
    ASSERT_EQ(renderer->StartUpAsync(0, 3, 0), ERROR_OKAY);
    ASSERT_TRUE(DispatcherListed(*renderer, 3));
    // The test makes every choice itself: the dispatcher is stopped.
    ASSERT_EQ(renderer->GetDispatcher()->ShutDownAsync(true), ERROR_OKAY);
    ASSERT_EQ(renderer->SetRenderResolution(E::RESOLUTION_AUTOMATIC), ERROR_OKAY);
    visualizer.Resize(160, 120);  // d = 2 for the 320 x 240 clip
    ASSERT_EQ(Choose(), E::RESOLUTION_HALF);
    EXPECT_EQ(R::AsyncCatchupUnderWayInstances(), 0);

    SXMediaPlayerImageSet out;
    unsigned int frame = 0;
    for (int catchUp = 1; catchUp <= 3; ++catchUp) {
        SCOPED_TRACE(testing::Message() << "catch-up " << catchUp);
        ASSERT_EQ(renderer->GetImageSetAsync(frame, &out, R::ASYNC_FAILURE_PRESENTATION),
                  ERROR_ASYNC_FRAME_NOT_AVAILABLE);
        ASSERT_TRUE(renderer->IsCatchingUp());
        const E::Resolution chosen = Choose();
        EXPECT_TRUE(R::AsyncCatchupUnderwayHandled());
        EXPECT_EQ(Choose(), chosen);  // counted once per catch-up
        if (catchUp < 3) {
            EXPECT_EQ(chosen, E::RESOLUTION_HALF);
            EXPECT_EQ(R::AsyncCatchupUnderWayInstances(), catchUp);
        } else {
            EXPECT_EQ(chosen, E::RESOLUTION_QUARTER);
            EXPECT_EQ(R::AsyncCatchupUnderWayInstances(), 0);  // a change starts the count again
        }
        // Leave the catch-up without beginning another, then choose once
        // outside it.
        frame = renderer->GetCatchUpTarget();
        ASSERT_EQ(renderer->GetImageSetAsync(frame, &out, R::ASYNC_FAILURE_REPORT_ONLY),
                  ERROR_ASYNC_FRAME_NOT_AVAILABLE);
        ASSERT_FALSE(renderer->IsCatchingUp());
        Choose();
        EXPECT_FALSE(R::AsyncCatchupUnderwayHandled());
    }
}

TEST(RequiredImageTypes, RequirementFlagsAndDisplayType) {
    const struct {
        unsigned int flags;
        unsigned int displayType;
        std::set<unsigned int> types;
        bool stereo;
    } cases[] = {
        {0, 8, {8}, false},
        {1, 8, {8}, false},  // bit 1 adds nothing
        {2, 8, {8, 16}, true},
        {8, 8, {8}, false},
        {16, 8, {8, 16}, false},  // 16 alone asks for no stereo
        {4, 8, {8, 16, 32768}, true},
        {32 | 1024, 8, {8, 16, 32, 1024}, true},
        {131072, 8, {8, 16, 131072}, true},
        {262144, 8, {8}, false},  // above 131072: nothing
        {0, 32, {8, 16, 32}, true},
        {8, 32, {8, 16, 32}, true},
        {2, 32, {8, 16, 32}, true},
    };
    DisplayTypeRenderer r(E::RENDERQUALITY_PLAYBACK, false);
    ASSERT_EQ(r.SetCodecImageTypeRefreshPeriod(0), ERROR_OKAY);  // read the type on every use
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags << ", display type " << c.displayType);
        r.type = c.displayType;
        ASSERT_EQ(r.SetExplicitRenderRequirementsFlagField(c.flags), ERROR_OKAY);
        std::set<E::ImageTypes> types;
        types.insert(static_cast<E::ImageTypes>(4096));  // emptied first
        E::ImageTypes display = E::IMAGETYPE_PREVIEW;
        ASSERT_EQ(r.GetImageTypesRequired(&types, &display), ERROR_OKAY);
        EXPECT_EQ(std::set<unsigned int>(types.begin(), types.end()), c.types);
        EXPECT_EQ(display, c.displayType);
        bool stereo = !c.stereo;
        ASSERT_EQ(r.GetStereoImageGenerationRequired(&stereo), ERROR_OKAY);
        EXPECT_EQ(stereo, c.stereo);
    }
    EXPECT_EQ(r.GetImageTypesRequired(nullptr, nullptr), ERROR_INVALID_ARG);
    EXPECT_EQ(r.GetStereoImageGenerationRequired(nullptr), ERROR_INVALID_ARG);
}

// The display type is read again only once the refresh period has passed on
// the monotonic clock, however busy or idle the process is.
TEST(RequiredImageTypes, DisplayTypeIsCachedForTheRefreshPeriod) {
    DisplayTypeRenderer r(E::RENDERQUALITY_PLAYBACK, false);
    ASSERT_EQ(r.SetCodecImageTypeRefreshPeriod(3600), ERROR_OKAY);
    std::set<E::ImageTypes> types;
    bool stereo = false;
    for (int k = 0; k < 5; ++k) {
        ASSERT_EQ(r.GetImageTypesRequired(&types, nullptr), ERROR_OKAY);
        ASSERT_EQ(r.GetStereoImageGenerationRequired(&stereo), ERROR_OKAY);
    }
    EXPECT_EQ(r.queries, 1);
    r.type = 32;  // not seen within the hour
    ASSERT_EQ(r.GetStereoImageGenerationRequired(&stereo), ERROR_OKAY);
    EXPECT_FALSE(stereo);
    ASSERT_EQ(r.SetCodecImageTypeRefreshPeriod(0.001), ERROR_OKAY);
    ASSERT_TRUE(T::eventually([&] {
        bool now = false;
        return r.GetStereoImageGenerationRequired(&now) == ERROR_OKAY && now;
    }));
    EXPECT_GE(r.queries, 2);
    // A set requirement answers without the display type.
    const int queries = r.queries;
    ASSERT_EQ(r.SetCodecImageTypeRefreshPeriod(0), ERROR_OKAY);
    ASSERT_EQ(r.SetExplicitRenderRequirementsFlagField(2), ERROR_OKAY);
    ASSERT_EQ(r.GetStereoImageGenerationRequired(&stereo), ERROR_OKAY);
    EXPECT_TRUE(stereo);
    EXPECT_EQ(r.queries, queries);
}

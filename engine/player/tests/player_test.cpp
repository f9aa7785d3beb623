// The player object: settings refused while playing, outputs and their
// drawing threads, the listener registries, and the command thread that
// coalesces play-head and speed requests. Runs under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <set>
#include <string>
#include <thread>

#include "PlayerObjectTestSupport.h"
#include "kavro/player/SXMediaPlayerPlayListUIControl.h"
#include "kavro/render/SXMediaPlayerRendererAudible.h"
#include "kavro/render/SXMediaPlayerRendererVisual.h"

namespace {

using namespace playerobjecttest;
using namespace SXMediaPlayerError;

// Holds the command thread inside a play-head listener: the player plays at
// speed 2, a stop is posted, and the listener called by the stop waits at
// its gate until Release.
class HeldCommandThread {
public:
    // The gate must stay open until the synchronous SetPlaySpeed and the registration are done.
    // The stop then goes out through the Async call, because a synchronous one would wait for a
    // command thread that is itself waiting at the gate. Once WaitHeld returns, whatever the test
    // posts stays pending until Release.
    explicit HeldCommandThread(SXMediaPlayer& player) : player_(player), heard_(std::make_shared<Heard<double>>()) {
        NormalizedListener listener(heard_);
        EXPECT_EQ(player_.SetPlaySpeed(2), 0u);
        EXPECT_EQ(player_.AddNormalizedPlayHeadLocationNotificationRequest(&listener), 0u);
        // Closed before the stop is posted; otherwise the stop's call could run through the open
        // gate and leave nothing held.
        heard_->Close();
        EXPECT_EQ(player_.SetPlaySpeedAsync(0), 0u);
        held_ = heard_->WaitHeld();
        EXPECT_TRUE(held_);
    }
    // Lets the command thread go even when a failed ASSERT leaves the test early. Declare the
    // holder after the player, so that this runs while the player still exists.
    ~HeldCommandThread() { Release(); }
    // May be called more than once: the first call resets heard_, and later ones, such as the
    // destructor's, return at once. There is no lock, so a thread that calls it must be joined
    // before the holder is destroyed.
    void Release() {
        if (!heard_)
            return;
        // Opened before the removal, so that the listener can return and the registry is not
        // changed while the gate still blocks the command thread.
        heard_->Open();
        // The listener registered by the constructor was a local and is gone. A new one around the
        // same Heard stands for it, which is why heard_ may only be reset after the removal.
        NormalizedListener listener(heard_);
        player_.RemoveNormalizedPlayHeadLocationNotificationRequest(&listener);
        heard_.reset();
    }

private:
    SXMediaPlayer& player_;
    // Shared with the registered listener; null once the thread has been released.
    std::shared_ptr<Heard<double>> heard_;
    bool held_ = false;
};

// Keeps each state it is given in order, repeats included, so a test can check how often the
// player reported as well as what. The player pointer is not owned and goes back to null on
// detachment.
class RecordingControl : public SXMediaPlayerPlayListUIControl {
public:
    void SetPlayState(int state) override { states.push_back(state); }
    void AttachToPlayer(SXMediaPlayer* p) override { player = p; }
    std::vector<int> states;
    SXMediaPlayer* player = nullptr;
};

}  // namespace

// Runs one table of calls at a forward, a backward and the zero speed. No call may succeed while
// the speed is not 0, and all must succeed once it is.
TEST(Player, SettingsForStoppedPlayersAreRefusedWhilePlaying) {
    SXMediaPlayer player;
    ASSERT_TRUE(player.IsValid());
    // Construction has already initialised the player, so a second Init is refused.
    EXPECT_EQ(player.Init(), ERROR_INVALID_OP);
    auto list = SolidPlayList();
    ASSERT_NE(list, nullptr);
    unsigned int quantity = 0;
    struct Case {
        const char* name;
        std::function<SXMediaPlayerError::Type()> call;
    };
    // The lambdas capture by reference and run inside the loop below, so each call meets the speed
    // set just before it.
    const std::vector<Case> cases = {
        {"SetPlayList", [&] { return player.SetPlayList(list.get()); }},
        {"SetMediaPlayerAudiblizer", [&] { return player.SetMediaPlayerAudiblizer(nullptr); }},
        {"SetAsyncRenderPipelineQueueDepth", [&] { return player.SetAsyncRenderPipelineQueueDepth(0); }},
        {"SetImageManagerTargetImageQuantity", [&] { return player.SetImageManagerTargetImageQuantity(4); }},
        {"GetRecommendedImageManagerTargetImageQuantity",
         [&] { return player.GetRecommendedImageManagerTargetImageQuantity(&quantity); }},
        {"CloseAllFiles", [&] { return player.CloseAllFiles(); }},
        {"FlushAvailableImages", [&] { return player.FlushAvailableImages(); }},
        {"RefreshVideo(true)", [&] { return player.RefreshVideo(true); }},
        {"RefreshAudio(true)", [&] { return player.RefreshAudio(true); }},
    };
    // Speed 0 comes last: only then does SetPlayList succeed. At 2 and -1 the player has no
    // playlist yet, which shows that the refusal depends on the speed alone.
    for (int speed : {2, -1, 0}) {
        ASSERT_EQ(player.SetPlaySpeed(speed), 0u);
        // 99 is none of the speeds tried, so a getter that writes nothing is noticed.
        int read = 99;
        ASSERT_EQ(player.GetPlaySpeed(&read), 0u);
        EXPECT_EQ(read, speed);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " at speed " + std::to_string(speed));
            EXPECT_EQ(c.call(), speed == 0 ? ERROR_OKAY : ERROR_PLAYER_RUNNING);
        }
    }
    // Settings that are not the stopped player's pass on to the renderers.
    ASSERT_EQ(player.SetResolution(SXMediaPlayerEnums::RESOLUTION_QUARTER), 0u);
    ASSERT_EQ(player.SetSampleRateAudio(SXMediaPlayerEnums::SAMPLERATE_44100), 0u);
    ASSERT_EQ(player.SetBitDepthAudio(SXMediaPlayerEnums::BITDEPTH_32), 0u);
    // The three outputs start at values other than those set above, so a getter that leaves them
    // alone fails the test. They are read from the renderers, since the player could otherwise
    // return a setting it never passed on.
    SXMediaPlayerEnums::Resolution resolution = SXMediaPlayerEnums::RESOLUTION_NONE;
    uint32_t rate = 0;
    SXMediaPlayerEnums::BitDepth depth = SXMediaPlayerEnums::BITDEPTH_NONE;
    player.GetRendererVisual()->GetRenderResolution(&resolution);
    player.GetRendererAudible()->GetSampleRate(&rate);
    player.GetRendererAudible()->GetBitDepth(&depth);
    EXPECT_EQ(resolution, SXMediaPlayerEnums::RESOLUTION_QUARTER);
    EXPECT_EQ(rate, 44100u);
    EXPECT_EQ(depth, SXMediaPlayerEnums::BITDEPTH_32);
}

// Follows one player from no playlist to a playlist and back, counting what its listeners hear at
// each change.
TEST(Player, PlayListQueriesAndListeners) {
    SXMediaPlayer player;
    auto list = SolidPlayList();
    ASSERT_NE(list, nullptr);
    // 77 and 0.5 are markers: the play-head getters must leave them as they are while there is no
    // playlist.
    unsigned int rate = 0, scale = 0, width = 0, height = 0, frame = 77;
    double normalized = 0.5;
    // Without a playlist: 5 for the playlist's properties, 0 and untouched
    // outputs for the play head.
    EXPECT_EQ(player.GetPlayListRateAndScale(&rate, &scale), ERROR_OP_FAILED);
    EXPECT_EQ(player.GetPlayListFrameDimensions(&width, &height), ERROR_OP_FAILED);
    EXPECT_EQ(player.GetFrameIndexPlayHeadLocation(&frame), 0u);
    EXPECT_EQ(player.GetNormalizedPlayHeadLocation(&normalized), 0u);
    EXPECT_EQ(frame, 77u);
    EXPECT_EQ(normalized, 0.5);
    // The null argument is reported ahead of the missing playlist, which alone would give
    // ERROR_OP_FAILED.
    EXPECT_EQ(player.GetPlayListRateAndScale(nullptr, &scale), ERROR_INVALID_ARG);

    auto normalizedHeard = std::make_shared<Heard<double>>();
    auto frameHeard = std::make_shared<Heard<uint32_t>>();
    NormalizedListener n(normalizedHeard);
    FrameListener f(frameHeard);
    EXPECT_EQ(player.AddNormalizedPlayHeadLocationNotificationRequest(nullptr), ERROR_INVALID_ARG);
    ASSERT_EQ(player.AddNormalizedPlayHeadLocationNotificationRequest(&n), 0u);
    ASSERT_EQ(player.AddFrameIndexPlayHeadLocationNotificationRequest(&f), 0u);

    // Moved before the player gets the list, so the 30 heard below comes from SetPlayList
    // announcing where the list already stands, not from a seek.
    list->SetFrameIndexPlayHeadLocation(30, false);
    ASSERT_EQ(player.SetPlayList(list.get()), 0u);
    EXPECT_EQ(player.GetPlayListRateAndScale(&rate, &scale), 0u);
    EXPECT_EQ(player.GetPlayListFrameDimensions(&width, &height), 0u);
    EXPECT_EQ(rate * 1000 + scale, kRate * 1000 + kScale);
    // Both sizes are packed into one number, 320240, so that one comparison covers them.
    EXPECT_EQ(width * 1000 + height, 320u * 1000 + 240);
    // Exactly one value: attaching a playlist calls a listener once.
    ASSERT_EQ(frameHeard->Values(), std::vector<uint32_t>{30});
    // The normalized place of frame 30 of 60 lies a quarter of a frame past its start, at about
    // 0.50417. Multiplied by 60 it gives 30.25, which still falls in frame 30 after small rounding
    // errors.
    EXPECT_NEAR(normalizedHeard->Values().at(0), 30.25 / 60, 1e-9);
    // Taking the playlist away tells the listeners 0.
    ASSERT_EQ(player.SetPlayList(nullptr), 0u);
    EXPECT_EQ(frameHeard->Values(), (std::vector<uint32_t>{30, 0}));
    EXPECT_EQ(normalizedHeard->Values().back(), 0.0);

    // A second registration of the same listener is a second copy; one
    // removal takes both.
    ASSERT_EQ(player.AddFrameIndexPlayHeadLocationNotificationRequest(&f), 0u);
    // The frame listener has two copies now and had heard 30 and 0, so it goes from 2 values to 4.
    // The normalized one has a single copy and goes from 2 to 3.
    ASSERT_EQ(player.CallPlayHeadLocationCallbacks(), 0u);
    EXPECT_EQ(frameHeard->Values().size(), 4u);
    ASSERT_EQ(player.RemoveFrameIndexPlayHeadLocationNotificationRequest(&f), 0u);
    ASSERT_EQ(player.RemoveAllNormalizedPlayHeadLocationNotificationRequests(), 0u);
    // With both registries empty this call must reach nobody, so the counts below stay at 4 and 3.
    ASSERT_EQ(player.CallPlayHeadLocationCallbacks(), 0u);
    EXPECT_EQ(frameHeard->Values().size(), 4u);
    EXPECT_EQ(normalizedHeard->Values().size(), 3u);

    auto stoppedHeard = std::make_shared<Heard<int>>();
    StoppedListener s(stoppedHeard);
    EXPECT_EQ(player.AddPlaybackStoppedInternallyNotificationRequest(&s), 0u);
    EXPECT_EQ(player.RemovePlaybackStoppedInternallyNotificationRequest(nullptr), ERROR_INVALID_ARG);
    EXPECT_EQ(player.RemovePlaybackStoppedInternallyNotificationRequest(&s), 0u);
}

// The control is declared before the player because it is still registered when the player is
// destroyed, and the player holds only a pointer to it.
TEST(Player, UIControlsFollowTheSpeed) {
    RecordingControl control;
    SXMediaPlayer player;
    // A null control is accepted and ignored, unlike a null listener or output, which gets
    // ERROR_INVALID_ARG.
    EXPECT_EQ(player.AddPlayListUIControl(nullptr), 0u);
    ASSERT_EQ(player.AddPlayListUIControl(&control), 0u);
    EXPECT_EQ(control.player, &player);
    ASSERT_EQ(player.SetPlayList(nullptr), 0u);
    for (int speed : {-2, 4}) {
        ASSERT_EQ(player.SetPlaySpeed(speed), 0u);
        ASSERT_EQ(player.RefreshPlayListUIControls(false), 0u);
    }
    // One state each: 0 for the stopped player, 1 for speed -2 and 2 for speed 4. A state reported
    // twice would lengthen the list.
    EXPECT_EQ(control.states, (std::vector<int>{0, 1, 2}));
    ASSERT_EQ(player.RemovePlayListUIControl(&control), 0u);
    EXPECT_EQ(control.player, nullptr);
    // Registered again so that the last stop and the player's destruction both happen with a
    // control attached.
    ASSERT_EQ(player.AddPlayListUIControl(&control), 0u);
    ASSERT_EQ(player.SetPlaySpeed(0), 0u);
}

// Both outputs are declared before the player and so outlive it, since their drawing threads use
// them until they are removed or the player goes.
TEST(Player, OutputsGetOneDrawingThreadEachAndTheirRequirementsReachTheRenderer) {
    CountingOutput small(SXMediaPlayerVisualizer::kRequirePrimaryImage, 160, 90);
    CountingOutput stereo(SXMediaPlayerVisualizer::kRequireStereoPair, 640, 360);
    SXMediaPlayer player;
    unsigned int w = 0, h = 0;
    double nx = 0, ny = 0;
    // No output: the first-output queries answer 4.
    EXPECT_EQ(player.GetWindowSize(&w, &h), ERROR_INVALID_OP);
    EXPECT_EQ(player.GetImageVisualizationDimensions(320, 240, &w, &h), ERROR_INVALID_OP);
    EXPECT_EQ(player.WindowPointToNormalizedImagePoint(1, 1, 320, 240, 1.0, &nx, &ny), ERROR_INVALID_OP);
    EXPECT_EQ(player.GetLargestVisualizerRenderedImageDimensions(320, 240, &w, &h, true), ERROR_INVALID_OP);
    EXPECT_EQ(player.AddMediaPlayerVisualizer(nullptr), ERROR_INVALID_ARG);

    ASSERT_EQ(player.AddMediaPlayerVisualizer(&small), 0u);
    // The same output twice would mean two drawing threads for it, so the second registration is
    // refused.
    EXPECT_EQ(player.AddMediaPlayerVisualizer(&small), ERROR_OP_FAILED);
    ASSERT_EQ(player.AddMediaPlayerVisualizer(&stereo), 0u);
    // Prepare is called on the drawing threads, which start in their own time; hence the polling.
    ASSERT_TRUE(T::eventually([&] { return small.prepares == 1 && stereo.prepares == 1; }));
    EXPECT_EQ(small.releases, 1);  // released by the adding thread only
    std::set<SXMediaPlayerEnums::ImageTypes> types;
    ASSERT_EQ(player.GetRendererVisual()->GetImageTypesRequired(&types, nullptr), 0u);
    // The renderer gets the union of what the outputs need: the stereo pair brings in the second
    // image beside the first.
    EXPECT_EQ(types, (std::set<SXMediaPlayerEnums::ImageTypes>{SXMediaPlayerEnums::IMAGETYPE_FIRST,
                                                               SXMediaPlayerEnums::IMAGETYPE_SECOND}));
    ASSERT_EQ(player.GetLargestVisualizerRenderedImageDimensions(320, 240, &w, &h, true), 0u);
    // Of 160x90 and 640x360 the larger is reported, packed here as 6400360.
    EXPECT_EQ(w * 10000 + h, 640u * 10000 + 360);

    ASSERT_EQ(player.ClearVideo(), 0u);
    EXPECT_EQ(small.clears + stereo.clears, 2);
    EXPECT_EQ(player.DrawProc(nullptr), ERROR_INVALID_ARG);

    ASSERT_EQ(player.RemoveMediaPlayerVisualizer(&stereo), 0u);
    // Read without polling, so the removal must have waited for the drawing thread to finish.
    EXPECT_EQ(stereo.releases, 2);  // and its drawing thread let go of it
    // Removing an output that is no longer registered is not an error.
    EXPECT_EQ(player.RemoveMediaPlayerVisualizer(&stereo), 0u);
    // Emptied first, so that a type left from the earlier query cannot be counted.
    types.clear();
    ASSERT_EQ(player.GetRendererVisual()->GetImageTypesRequired(&types, nullptr), 0u);
    EXPECT_EQ(types.count(SXMediaPlayerEnums::IMAGETYPE_SECOND), 0u);
    ASSERT_EQ(player.GetWindowSize(&w, &h), 0u);
    EXPECT_EQ(w, 160u);
}

TEST(Player, DestroyingAPlayerStopsTheDrawingThreadsOfOutputsStillRegistered) {
    // Owned outside the inner scope, so that its counters can still be read after the player has
    // gone.
    auto output = std::make_unique<CountingOutput>(SXMediaPlayerVisualizer::kRequirePrimaryImage, 64, 48);
    {
        SXMediaPlayer player;
        ASSERT_EQ(player.AddMediaPlayerVisualizer(output.get()), 0u);
        // Waits until the drawing thread has taken the output; a player destroyed sooner might not
        // show the thread's release.
        ASSERT_TRUE(T::eventually([&] { return output->prepares == 1; }));
    }
    // The drawing thread let the output go before the player was gone; the
    // owner may now delete it.
    EXPECT_EQ(output->releases, 2);
    output.reset();
}

TEST(Player, AsynchronousSeeksWhileTheCommandThreadIsBusyCollapseIntoOneMove) {
    auto list = SolidPlayList();
    ASSERT_NE(list, nullptr);
    SXMediaPlayer player;
    ASSERT_EQ(player.SetPlayList(list.get()), 0u);
    auto moves = std::make_shared<Heard<double>>();
    // Registered on the list rather than the player, so it hears the list's play head move and not
    // the call the player makes for a stop.
    NormalizedListener onList(moves);
    {
        // The playback that holds the command thread has stopped moving
        // the play head before the listener comes.
        HeldCommandThread held(player);
        ASSERT_EQ(list->AddNormalizedPlayHeadLocationNotificationRequest(&onList), 0u);
        // Ten locations from 0.05 to 0.5, each overwriting the pending one. The command thread is
        // held, so it cannot take any of them in between.
        for (int i = 1; i <= 10; ++i)
            ASSERT_EQ(player.SetNormalizedPlayHeadLocationAsync(i / 20.0), 0u);
    }
    // The requests start only when the holder above goes out of scope; without this wait the
    // checks could run before the move.
    ASSERT_EQ(player.WaitOnPlaySpeedPlayHeadActionCompleteThreadEvent(), 0u);
    ASSERT_EQ(moves->Values().size(), 1u);
    EXPECT_NEAR(moves->Values()[0], 30.25 / 60, 1e-9);  // 0.5 of 60 frames: frame 30
    unsigned int frame = 0;
    ASSERT_EQ(player.GetFrameIndexPlayHeadLocation(&frame), 0u);
    EXPECT_EQ(frame, 30u);
    list->RemoveAllNormalizedPlayHeadLocationNotificationRequests();
}

TEST(Player, TheLocationWrittenLastWinsWithItsKind) {
    auto list = SolidPlayList();
    ASSERT_NE(list, nullptr);
    SXMediaPlayer player;
    ASSERT_EQ(player.SetPlayList(list.get()), 0u);
    auto frames = std::make_shared<Heard<uint32_t>>();
    FrameListener onList(frames);
    {
        HeldCommandThread held(player);
        ASSERT_EQ(list->AddFrameIndexPlayHeadLocationNotificationRequest(&onList), 0u);
        // The order matters: the frame request comes first and must be dropped entirely, though
        // the later request is of another kind.
        ASSERT_EQ(player.SetFrameIndexPlayHeadLocationAsync(50), 0u);
        ASSERT_EQ(player.SetNormalizedPlayHeadLocationAsync(0.25), 0u);
    }
    ASSERT_EQ(player.WaitOnPlaySpeedPlayHeadActionCompleteThreadEvent(), 0u);
    // 0.25 of 60 frames is frame 15. A single value shows that frame 50 was not visited on the
    // way.
    EXPECT_EQ(frames->Values(), std::vector<uint32_t>{15});
    list->RemoveAllFrameIndexPlayHeadLocationNotificationRequests();
}

TEST(Player, ASynchronousSeekWaitsForItsOwnActionNotAnEarlierOne) {
    auto list = SolidPlayList();
    ASSERT_NE(list, nullptr);
    SXMediaPlayer player;
    ASSERT_EQ(player.SetPlayList(list.get()), 0u);
    // An asynchronous seek that has completed leaves its completion behind.
    ASSERT_EQ(player.SetFrameIndexPlayHeadLocationAsync(5), 0u);
    unsigned int frame = 0;
    // Polling the frame proves the seek is done, so the wait after it returns for an action that
    // has already ended. That is the stale completion the later seek must not take for its own.
    ASSERT_TRUE(T::eventually([&] { return player.GetFrameIndexPlayHeadLocation(&frame) == 0 && frame == 5; }));
    ASSERT_EQ(player.WaitOnPlaySpeedPlayHeadActionCompleteThreadEvent(), 0u);
    HeldCommandThread held(player);
    // The synchronous seek below blocks this thread while the command thread is held, so the gate
    // has to be opened from another one.
    std::thread opener([&] {
        // Gives a setter that wrongly returns early the time to do so.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        held.Release();
    });
    ASSERT_EQ(player.SetFrameIndexPlayHeadLocation(40), 0u);
    // Had the seek returned early, the command thread would still be at the gate and the play head
    // not yet at 40.
    ASSERT_EQ(player.GetFrameIndexPlayHeadLocation(&frame), 0u);
    EXPECT_EQ(frame, 40u);
    // Joined before the holder is destroyed, because Release touches the same unguarded pointer as
    // the destructor.
    opener.join();
}

TEST(Player, SeeksResumeTheSpeedUnlessAStopCameWithThem) {
    // No playback moves the play head or calls the listeners here.
    auto list = SolidPlayList<ClocklessPlayList>();
    ASSERT_NE(list, nullptr);
    SXMediaPlayer player;
    ASSERT_EQ(player.SetPlayList(list.get()), 0u);
    auto heard = std::make_shared<Heard<uint32_t>>();
    FrameListener listener(heard);
    ASSERT_EQ(player.AddFrameIndexPlayHeadLocationNotificationRequest(&listener), 0u);
    // A stopped player told to stop: nothing to tell the listeners.
    ASSERT_EQ(player.SetPlaySpeed(0), 0u);
    EXPECT_TRUE(heard->Values().empty());
    // Between fast speeds the clock is not restarted: no stop is reported.
    ASSERT_EQ(player.SetPlaySpeed(2), 0u);
    ASSERT_EQ(player.SetPlaySpeed(4), 0u);
    EXPECT_TRUE(heard->Values().empty());
    // A seek while playing stops (the listeners learn where), moves and
    // plays on at the same speed.
    ASSERT_EQ(player.SetFrameIndexPlayHeadLocation(9), 0u);
    int speed = 0;
    unsigned int frame = 0;
    ASSERT_EQ(player.GetPlaySpeed(&speed), 0u);
    ASSERT_EQ(player.GetFrameIndexPlayHeadLocation(&frame), 0u);
    EXPECT_EQ(speed, 4);
    EXPECT_EQ(frame, 9u);
    // Only the stop inside the seek is reported, at frame 0 because nothing had moved the play
    // head. The new frame 9 is not announced to the player's listeners.
    EXPECT_EQ(heard->Values(), std::vector<uint32_t>{0});
    // The renderer has its own speed, which must come back to 4 with the player's.
    EXPECT_EQ(player.GetRendererVisual()->GetPlaySpeed(), 4);
    // A seek posted with a stop leaves the player stopped at the new frame.
    ASSERT_EQ(player.SetFrameIndexPlayHeadLocationAsync(20), 0u);
    // The command thread is not held here, so it may take the seek alone or together with the
    // stop. Both ways end the same: a seek taken alone plays on at 4 until the stop arrives, and
    // without a clock the frame stays 20.
    ASSERT_EQ(player.SetPlaySpeed(0), 0u);
    ASSERT_EQ(player.WaitOnPlaySpeedPlayHeadActionCompleteThreadEvent(), 0u);
    ASSERT_EQ(player.GetPlaySpeed(&speed), 0u);
    ASSERT_EQ(player.GetFrameIndexPlayHeadLocation(&frame), 0u);
    EXPECT_EQ(speed, 0);
    EXPECT_EQ(frame, 20u);
    EXPECT_EQ(player.GetRendererVisual()->GetPlaySpeed(), 0);
}

// A step moves from where the player is, within the 60 playable frames,
// and leaves it stopped; steps posted before the command thread takes them
// add up after the location posted with them, and a location posted after
// them replaces them.
TEST(Player, StepsFromWhereThePlayerIsAndStopsThere) {
    // Without a clock, playing does not move the play head, so the frame reached after a step at
    // speed 2 can be stated exactly.
    auto list = SolidPlayList<ClocklessPlayList>();
    ASSERT_NE(list, nullptr);
    SXMediaPlayer player;
    ASSERT_EQ(player.SetPlayList(list.get()), 0u);
    ASSERT_EQ(player.SetFrameIndexPlayHeadLocation(10), 0u);
    // Each row starts where the one before ended: 10+1 is 11, 11-3 is 8, 8-100 stops at 0, 0+100
    // stops at 59, and 59-59 is 0 again.
    const struct {
        int frames;
        unsigned int reached;
    } steps[] = {{1, 11}, {-3, 8}, {-100, 0}, {-1, 0}, {100, 59}, {1, 59}, {-59, 0}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.frames);
        // 99 lies outside the frames 0 to 59, so an output left unwritten shows.
        unsigned int reached = 99;
        ASSERT_EQ(player.StepFrames(step.frames, &reached), 0u);
        EXPECT_EQ(reached, step.reached);
    }
    // Playing, the step stops the player on its frame.
    ASSERT_EQ(player.SetFrameIndexPlayHeadLocation(30), 0u);
    ASSERT_EQ(player.SetPlaySpeed(2), 0u);
    unsigned int reached = 0;
    ASSERT_EQ(player.StepFrames(-1, &reached), 0u);
    int speed = -1;
    ASSERT_EQ(player.GetPlaySpeed(&speed), 0u);
    EXPECT_EQ(speed, 0);
    // One back from 30. The step is synchronous, so both the stop and the move are complete here.
    EXPECT_EQ(reached, 29u);
    {
        HeldCommandThread held(player);
        ASSERT_EQ(player.SetFrameIndexPlayHeadLocationAsync(20), 0u);
        ASSERT_EQ(player.StepFramesAsync(2), 0u);
        ASSERT_EQ(player.StepFramesAsync(3), 0u);
    }
    ASSERT_EQ(player.WaitOnPlaySpeedPlayHeadActionCompleteThreadEvent(), 0u);
    ASSERT_EQ(player.GetFrameIndexPlayHeadLocation(&reached), 0u);
    // Location 20 first, then 2 and 3 on top of it: 25.
    EXPECT_EQ(reached, 25u);
    {
        HeldCommandThread held(player);
        ASSERT_EQ(player.StepFramesAsync(5), 0u);
        ASSERT_EQ(player.SetFrameIndexPlayHeadLocationAsync(7), 0u);
    }
    ASSERT_EQ(player.WaitOnPlaySpeedPlayHeadActionCompleteThreadEvent(), 0u);
    ASSERT_EQ(player.GetFrameIndexPlayHeadLocation(&reached), 0u);
    // The later location discards the pending step; adding the step to it would give 12.
    EXPECT_EQ(reached, 7u);
}

// A step through one source counts frames at its rate from the frame that
// shows at the time, within its frames; each answered start gives its own
// frame back; a rate, scale or time that is no number is refused.
TEST(Player, SourceStepsCountFramesAtTheSourcesRate) {
    // A frame lasts rate / scale seconds, so 1001 / 30000 is about 0.03337 s. The time is brought
    // into the source's frames before the step is added: -5 s counts as frame 0, and 3 more give
    // 3, where stepping from frame -150 would have ended at 0. The result is then limited again. A
    // count of 0 means no upper limit.
    const struct {
        double seconds;
        int frames;
        double rate, scale;
        unsigned int count, from, reached;
    } steps[] = {
        {0.5, 1, 1001, 30000, 90, 14, 15},           // 0.5 s lies in frame 14 (0.467 s to 0.5005 s)
        {0.5005, -1, 1001, 30000, 90, 15, 14},       // frame 15 starts at 0.5005 s
        {10, 1, 1, 30, 1800, 300, 301},              // at a frame's start
        {10.0333, -2, 1, 30, 1800, 300, 298},        // just before frame 301 starts
        {59.99, 1, 1, 30, 1800, 1799, 1799},         // the last frame
        {0, -1, 1, 30, 1800, 0, 0},                  // the first
        {-5, 3, 1, 30, 1800, 0, 3},                  // before the source
        {120, -1, 1, 30, 1800, 1799, 1798},          // past its end
        {1000000, 1, 1, 30, 0, 30000000, 30000001},  // no last frame
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(std::to_string(step.seconds) + " " + std::to_string(step.frames));
        unsigned int from = 0, reached = 0;
        // No frame starts at a negative time, so -1 shows an output left unwritten.
        double start = -1;
        ASSERT_EQ(SXMediaPlayer::StepSourceFrames(step.seconds, step.frames, step.rate, step.scale, step.count, &from,
                                                  &reached, &start),
                  0u);
        EXPECT_EQ(from, step.from);
        EXPECT_EQ(reached, step.reached);
        EXPECT_DOUBLE_EQ(start, step.reached * step.rate / step.scale);
    }
    // Frame starts are rarely exact in floating point, and a value slightly too low, simply
    // rounded down, would give the frame before. Every start of an 1800-frame source is therefore
    // tried with a step of 0, and the start answered is fed back in, which must give the same
    // frame again.
    for (unsigned int frame = 0; frame < 1800; ++frame) {
        unsigned int from = 0, reached = 0;
        double start = 0;
        ASSERT_EQ(
            SXMediaPlayer::StepSourceFrames(frame * 1001 / 30000.0, 0, 1001, 30000, 1800, &from, &reached, &start), 0u);
        ASSERT_EQ(reached, frame);
        ASSERT_EQ(SXMediaPlayer::StepSourceFrames(start, 0, 1001, 30000, 1800, nullptr, &reached, &start), 0u);
        ASSERT_EQ(reached, frame);
    }
    const double nan = std::nan(""), inf = HUGE_VAL;
    unsigned int reached = 0;
    double start = 0;
    // Each triple is time, rate and scale. In the last one both parts are finite and positive, but
    // 1e-300 / 1e300 is too small for a double and becomes 0, so checking the parts one by one is
    // not enough.
    for (const auto& bad :
         {std::array<double, 3>{1, 0, 1}, std::array<double, 3>{1, 1, 0}, std::array<double, 3>{nan, 1, 30},
          std::array<double, 3>{1, inf, 30}, std::array<double, 3>{1, -1, 30}, std::array<double, 3>{inf, 1, 30},
          std::array<double, 3>{1, 1e-300, 1e300}}) {
        EXPECT_EQ(SXMediaPlayer::StepSourceFrames(bad[0], 1, bad[1], bad[2], 10, nullptr, &reached, &start), 2u)
            << bad[0] << " " << bad[1] << " " << bad[2];
    }
    // The reached frame and its start are required outputs; the frame stepped from may be null, as
    // the loops above rely on.
    EXPECT_EQ(SXMediaPlayer::StepSourceFrames(1, 1, 1, 30, 10, nullptr, nullptr, &start), 2u);
    EXPECT_EQ(SXMediaPlayer::StepSourceFrames(1, 1, 1, 30, 10, nullptr, &reached, nullptr), 2u);
}

// List and output are declared outside the loop and serve five players in turn, so each player
// must let go of both when it is destroyed.
TEST(Player, DestroyedWithAsynchronousRequestsStillQueued) {
    auto list = SolidPlayList();
    ASSERT_NE(list, nullptr);
    CountingOutput output(SXMediaPlayerVisualizer::kRequirePrimaryImage, 64, 48);
    for (int round = 0; round < 5; ++round) {
        auto player = std::make_unique<SXMediaPlayer>();
        ASSERT_EQ(player->SetPlayList(list.get()), 0u);
        ASSERT_EQ(player->AddMediaPlayerVisualizer(&output), 0u);
        // The results are ignored: what counts is filling the queue faster than it may be emptied.
        // The last speed posted is 49 % 3 = 1, so the player may also be starting to play when it
        // is destroyed.
        std::thread poster([&] {
            for (int i = 0; i < 50; ++i) {
                player->SetFrameIndexPlayHeadLocationAsync(i);
                player->SetNormalizedPlayHeadLocationAsync(i / 50.0);
                player->SetPlaySpeedAsync(i % 3);
            }
        });
        // Joined first, so that no call is made on a player being destroyed. The requests posted
        // may still be pending, as the Async calls do not wait for them.
        poster.join();
        player.reset();
    }
    // The list must still answer after five players have used it: a player does not delete its
    // playlist.
    unsigned int frame = 0;
    EXPECT_EQ(list->GetFrameIndexPlayHeadLocation(&frame), 0u);
}

// A synchronous setter waits for the command thread, so one called by a listener on that thread
// would wait forever. It must be refused instead.
TEST(Player, CallsOnTheCommandThreadDoNotWaitForThemselves) {
    SXMediaPlayer player;
    struct Reentrant : GlobalCallerCallType_double_Procedure {
        SXMediaPlayer* player = nullptr;
        std::shared_ptr<Heard<int>> heard;
        void Call() override { heard->Record(player->SetPlaySpeed(3)); }
        // Equality is identity, so the registered duplicate does not match the original. That is
        // why the test ends with the call that removes all listeners.
        bool Equivalent(GlobalCallerCallTypeBase* other) override { return other == this; }
        // The copy shares the Heard and the player pointer, so what it records can be read through
        // the original.
        Reentrant* Duplicate() override { return new Reentrant(*this); }
    } reentrant;
    reentrant.player = &player;
    reentrant.heard = std::make_shared<Heard<int>>();
    // Played before the listener is registered, so that the stop below is what calls it.
    ASSERT_EQ(player.SetPlaySpeed(2), 0u);
    ASSERT_EQ(player.AddNormalizedPlayHeadLocationNotificationRequest(&reentrant), 0u);
    ASSERT_EQ(player.SetPlaySpeed(0), 0u);
    // Exactly one refusal, recorded inside the stop; the outer SetPlaySpeed(0) still completes
    // normally.
    EXPECT_EQ(reentrant.heard->Values(), std::vector<int>{ERROR_INVALID_OP});
    player.RemoveAllNormalizedPlayHeadLocationNotificationRequests();
}

// The playback clock over real clips: audio as master on openal-soft's wave
// writer (which plays in real time and records what is heard), the frame
// timer at other speeds and without audio, the asynchronous pipeline, the
// end of the playlist both ways, play-head notifications, and playback
// stopped and destroyed in every state. Runs under ThreadSanitizer too.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>

#include "AudiblizerTestSupport.h"
#include "ClockTestSupport.h"
#include "kavro/dispatch/Dispatch.h"
#include "kavro/player/SXMediaPlayerAudiblizerOpenAL.h"

namespace {

using namespace clocktest;
using namespace SXMediaPlayerError;
using Clock = std::chrono::steady_clock;

const bool kWaveBackend = audiotest::UseWaveWriter();

// Waits up to a minute for a call that must not hang; a hang fails the
// test program at once, since the threads involved cannot be undone.
template <typename Call>
void FinishesWithinAMinute(const char* what, Call call) {
    auto done = std::async(std::launch::async, call);
    if (done.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        ADD_FAILURE() << what << " did not return";
        std::fflush(nullptr);
        std::_Exit(1);
    }
    done.get();
}

int Speed(SXMediaPlayer& player) {
    int speed = 99;
    EXPECT_EQ(player.GetPlaySpeed(&speed), 0u);
    return speed;
}

// A player drawing into a recorder, with a stopped listener.
struct Rig {
    explicit Rig(SXMediaPlayerPlayList* list, unsigned width = 160, unsigned height = 120)
        : output(width, height, list), stopped(std::make_shared<Heard<int>>()) {
        EXPECT_EQ(player.SetPlayList(list), 0u);
        EXPECT_EQ(player.AddMediaPlayerVisualizer(&output), 0u);
        StoppedListener listener(stopped);
        EXPECT_EQ(player.AddPlaybackStoppedInternallyNotificationRequest(&listener), 0u);
    }
    ~Rig() {
        player.SetPlaySpeed(0);
        player.RemoveMediaPlayerVisualizer(&output);
    }
    bool StopsByItself() {
        return T::eventually([&] { return stopped->Values().size() == 1 && Speed(player) == 0; }, 60000);
    }
    FrameRecorder output;
    std::shared_ptr<Heard<int>> stopped;
    SXMediaPlayer player;
};

const std::string& NtscClip() {
    static const std::string clip = IndexedClip("ntsc60.mp4", kNtsc, 60, false);
    return clip;
}

}  // namespace

TEST(ClockAudioMaster, ThePlayHeadFollowsTheBuffersTheDeviceFinished) {
    ASSERT_TRUE(kWaveBackend);
    for (const Rate& rate : {kNtsc, kPal, kFilm}) {
        SCOPED_TRACE(rate.ffmpeg);
        const unsigned frames = unsigned(6000 / rate.FrameMs());  // 6 s
        const std::string clip =
            IndexedClip(std::string("tone") + std::to_string(rate.scale) + ".mp4", rate, frames, true);
        auto list = IndexedPlayList(clip, rate, true);
        ASSERT_NE(list, nullptr);
        std::unique_ptr<SXMediaPlayerAudiblizerOpenAL> device(SXMediaPlayerAudiblizerOpenAL::Create(100, 4));
        ASSERT_NE(device, nullptr);
        FinishedBufferCounter counter(device.get());
        double played = 0;
        {
            Rig rig(list.get());
            ASSERT_EQ(rig.player.SetMediaPlayerAudiblizer(&counter), 0u);
            rig.output.Forget();
            ASSERT_EQ(rig.player.SetPlaySpeed(1), 0u);
            // About 3 s of play; a slow machine (the sanitizers) takes
            // longer to start the audio.
            std::this_thread::sleep_for(std::chrono::seconds(3));
            EXPECT_TRUE(T::eventually([&] { return counter.finished > unsigned(2000 / rate.FrameMs()); }, 30000))
                << "audio played";
            // The video runs one frame ahead of the buffer being heard.
            unsigned playHead = 0;
            const unsigned finished = counter.finished;
            ASSERT_EQ(rig.player.GetFrameIndexPlayHeadLocation(&playHead), 0u);
            ASSERT_EQ(rig.player.SetPlaySpeed(0), 0u);
            // The stop cuts what was queued: the frames presented are what
            // was heard, less the one ahead.
            unsigned stoppedAt = 0;
            ASSERT_EQ(rig.player.GetFrameIndexPlayHeadLocation(&stoppedAt), 0u);
            played = (stoppedAt - 1) * rate.FrameMs() / 1000.0;
            EXPECT_NEAR(double(playHead), double(finished) + 1, 2.0);
            const std::vector<int> drawn = rig.output.Indices();
            ASSERT_FALSE(drawn.empty());
            EXPECT_EQ(drawn.front(), 1);
            for (size_t i = 1; i < drawn.size(); ++i)
                EXPECT_GT(drawn[i], drawn[i - 1]) << i;
        }
        device.reset();  // closes the device, which completes the file
        // What was heard, without the silence before the start and after
        // the stop: as long as the playback (within 3 frames and 5 %) and
        // not silent.
        auto r = T::run({"ffmpeg", "-hide_banner", "-nostats", "-i", audiotest::WaveFile(), "-af",
                         "silenceremove=start_periods=1:start_threshold=-50dB:stop_periods=-1:stop_threshold=-50dB,"
                         "astats",
                         "-f", "null", "-"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NEAR(audiotest::Logged(r.err, "Number of samples") / 48000.0, played,
                    0.05 * played + 3 * rate.FrameMs() / 1000.0);
        EXPECT_GT(audiotest::Logged(r.err, "RMS level dB"), -30.0);
    }
}

TEST(ClockAudioMaster, AStalledDeviceForcesFramesThatLaterBuffersPayBack) {
    ASSERT_TRUE(kWaveBackend);
    const std::string clip = IndexedClip("stall.mp4", kNtsc, 150, true);
    auto list = IndexedPlayList(clip, kNtsc, true);
    ASSERT_NE(list, nullptr);
    std::unique_ptr<SXMediaPlayerAudiblizerOpenAL> device(SXMediaPlayerAudiblizerOpenAL::Create(100, 4));
    ASSERT_NE(device, nullptr);
    FinishedBufferCounter counter(device.get());
    Rig rig(list.get());
    ASSERT_EQ(rig.player.SetMediaPlayerAudiblizer(&counter), 0u);
    ASSERT_EQ(rig.player.SetPlaySpeed(1), 0u);
    ASSERT_TRUE(T::eventually([&] { return counter.finished > 10; }));
    const auto playHead = [&] {
        unsigned frame = 0;
        EXPECT_EQ(rig.player.GetFrameIndexPlayHeadLocation(&frame), 0u);
        return frame;
    };
    // Half a second without a finished buffer: one frame is forced each
    // time more than a frame duration has passed, so the video goes on, no
    // faster than 15 frames.
    counter.holding = true;
    const unsigned before = playHead();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const unsigned during = playHead();
    EXPECT_GT(during, before + 2);
    EXPECT_LE(during, before + 17);
    // The buffers that come afterwards pay the forced frames back: the play
    // head is again one ahead of the buffers the device finished.
    counter.holding = false;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const unsigned finished = counter.finished;
    EXPECT_NEAR(double(playHead()), finished + 1.0, 2.0);
    ASSERT_EQ(rig.player.SetPlaySpeed(0), 0u);
}

TEST(ClockFrameTimer, SpeedsMoveSpeedSquaredFramesAndStopAtEitherEnd) {
    auto list = IndexedPlayList(NtscClip(), kNtsc, false);
    ASSERT_NE(list, nullptr);
    struct Case {
        int speed;
        unsigned start;
    };
    for (const Case& c : {Case{2, 0}, Case{-1, 10}, Case{1, 50}}) {
        SCOPED_TRACE("speed " + std::to_string(c.speed) + " from " + std::to_string(c.start));
        Rig rig(list.get());
        ASSERT_EQ(rig.player.SetFrameIndexPlayHeadLocation(c.start), 0u);
        rig.output.Forget();
        ASSERT_EQ(rig.player.SetPlaySpeed(c.speed), 0u);
        ASSERT_TRUE(rig.StopsByItself());
        const std::vector<int> all = rig.output.Indices();
        const int last = c.speed > 0 ? 59 : 0;
        // A tick that comes before the stop at the end has landed draws the
        // end frame once more; forward, such repeats are left out below.
        std::vector<int> drawn = all;
        while (c.speed > 0 && drawn.size() > 2 && drawn.back() == last && drawn[drawn.size() - 2] == last)
            drawn.pop_back();
        ASSERT_GE(drawn.size(), 2u);
        // Ticks may merge under load, so frames may be left out, but every
        // frame drawn lies a whole number of steps from the start.
        EXPECT_EQ(drawn.back(), last) << "the end frame is drawn";
        for (size_t i = 0; i + 1 < drawn.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ((drawn[i] - int(c.start)) % c.speed, 0);
            EXPECT_TRUE(c.speed > 0 ? drawn[i] < drawn[i + 1] : drawn[i] >= drawn[i + 1]);
        }
        EXPECT_GE((drawn.front() - int(c.start)) / c.speed, 1) << "the first frame lies ahead of the start";
        // When no ticks merged, the timer fired at once and each draw lies
        // one tick from the last; in reverse the step that would pass frame
        // 0 draws it again and ends playback: 9 down to 0, and 0 again.
        bool merged = drawn.front() != int(c.start) + c.speed;
        for (size_t i = 0; i + 2 < drawn.size(); ++i)
            merged = merged || drawn[i + 1] - drawn[i] != c.speed;
        if (!merged && c.speed == -1) {
            EXPECT_EQ(drawn.size(), 11u);
        }
        EXPECT_EQ(rig.stopped->Values().size(), 1u);
        EXPECT_EQ(rig.output.Draws().size(), all.size()) << "nothing is drawn after the stop";
    }
}

TEST(ClockFrameTimer, FramesDrawnAreFfmpegsFramesAtThePlayHeadSynchronouslyAndWithAQueue) {
    auto list = IndexedPlayList(NtscClip(), kNtsc, false);
    ASSERT_NE(list, nullptr);
    const auto reference = Decoded(NtscClip(), 160, 120);
    ASSERT_EQ(reference.size(), 60u);
    for (unsigned depth : {0u, 3u}) {
        SCOPED_TRACE("queue depth " + std::to_string(depth));
        Rig rig(list.get());
        ASSERT_EQ(rig.player.SetAsyncRenderPipelineQueueDepth(depth), 0u);
        ASSERT_EQ(rig.player.SetFrameIndexPlayHeadLocation(20), 0u);
        rig.output.Forget();
        ASSERT_EQ(rig.player.SetPlaySpeed(1), 0u);
        ASSERT_TRUE(rig.StopsByItself());
        const auto draws = rig.output.Draws();
        ASSERT_GE(draws.size(), 10u);
        EXPECT_EQ(draws.front().index, 21);
        for (const auto& d : draws) {
            const unsigned frame = std::min(d.playHead, 59u);
            SCOPED_TRACE("play head " + std::to_string(frame));
            EXPECT_EQ(d.index, int(frame));
            const uint8_t* centre = &reference[frame][(60 * 160 + 80) * 4];
            EXPECT_NEAR(d.r * 255, centre[2], 3.0);
            EXPECT_NEAR(d.g * 255, centre[1], 3.0);
            EXPECT_NEAR(d.b * 255, centre[0], 3.0);
        }
        EXPECT_EQ(draws.back().index, 59);
    }
}

TEST(ClockFrameTimer, PlayHeadNotificationsAreAPeriodApart) {
    auto list = IndexedPlayList(NtscClip(), kNtsc, false);
    ASSERT_NE(list, nullptr);
    std::mutex mutex;
    std::vector<Clock::time_point> times;
    struct Timed : GlobalCallerCallType_uint32_t_Procedure {
        std::mutex* mutex = nullptr;
        std::vector<Clock::time_point>* times = nullptr;
        void Call() override {
            std::lock_guard<std::mutex> guard(*mutex);
            times->push_back(Clock::now());
        }
        bool Equivalent(GlobalCallerCallTypeBase* other) override { return dynamic_cast<Timed*>(other) != nullptr; }
        Timed* Duplicate() override { return new Timed(*this); }
    } listener;
    listener.mutex = &mutex;
    listener.times = &times;
    Rig rig(list.get());
    rig.player.playHeadNotificationPeriodMilliseconds = 50;
    ASSERT_EQ(rig.player.AddFrameIndexPlayHeadLocationNotificationRequest(&listener), 0u);
    ASSERT_EQ(rig.player.SetPlaySpeed(1), 0u);
    // The stop notifies on the command thread: only the playback's own
    // notifications count, those before the natural end.
    ASSERT_TRUE(rig.StopsByItself());
    ASSERT_EQ(rig.player.RemoveAllFrameIndexPlayHeadLocationNotificationRequests(), 0u);
    std::lock_guard<std::mutex> guard(mutex);
    ASSERT_GE(times.size(), 5u) << "about one in every second frame of 2 s";
    for (size_t i = 1; i < times.size(); ++i) {
        const double gap = std::chrono::duration<double, std::milli>(times[i] - times[i - 1]).count();
        EXPECT_GE(gap, 49.0) << i;
    }
}

TEST(ClockFrameTimer, APlayListThatMakesNoClockDoesNotStart) {
    // A scale of 0 would give an infinite frame duration and divide the
    // reclaim interval by 0; an empty playlist lasts 0 ms.
    struct NoScale : TestPlayList {
        SXMediaPlayerError::Type GetPlayRateAndScale(unsigned int* rate, unsigned int* scale) override {
            *rate = kRate;
            *scale = 0;
            return ERROR_OKAY;
        }
    } noScale;
    ASSERT_EQ(SXMediaPlayerPlayList::Init(&noScale, 160, 120, kRate, kScale, 48000, 1.0), 0u);
    std::unique_ptr<SXMediaPlayerPlayListEntryVisualVideo> video(
        SXMediaPlayerPlayListEntryVisualVideo::Create(NtscClip()));
    ASSERT_NE(video, nullptr);
    ASSERT_EQ(noScale.SetPlayListEntryVisual(video.get(), 0, 0, true, nullptr), 0u);
    TestPlayList empty;
    ASSERT_EQ(SXMediaPlayerPlayList::Init(&empty, 160, 120, kRate, kScale, 48000, 1.0), 0u);
    for (SXMediaPlayerPlayList* list : std::vector<SXMediaPlayerPlayList*>{&noScale, &empty}) {
        Rig rig(list);
        rig.output.Forget();
        ASSERT_EQ(rig.player.SetPlaySpeed(1), 0u);
        EXPECT_EQ(Speed(rig.player), 1) << "the speed stays stored";
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(rig.output.Draws().size(), 0u);
        unsigned frame = 99;
        ASSERT_EQ(list->GetFrameIndexPlayHeadLocation(&frame), 0u);
        EXPECT_EQ(frame, 0u);
        ASSERT_EQ(rig.player.SetPlaySpeed(0), 0u);
    }
}

TEST(ClockFrameTimer, ListenersMayAskForTheSpeedWhilePlaybackStops) {
    // The notifier thread calls the play-head listeners; the stop joins it
    // while it holds the speed lock.
    auto list = IndexedPlayList(NtscClip(), kNtsc, false);
    ASSERT_NE(list, nullptr);
    struct AsksSpeed : GlobalCallerCallType_uint32_t_Procedure {
        SXMediaPlayer* player = nullptr;
        std::atomic<int>* calls = nullptr;
        void Call() override {
            int speed = 0;
            player->GetPlaySpeed(&speed);
            ++*calls;
        }
        bool Equivalent(GlobalCallerCallTypeBase* other) override { return dynamic_cast<AsksSpeed*>(other) != nullptr; }
        AsksSpeed* Duplicate() override { return new AsksSpeed(*this); }
    } listener;
    std::atomic<int> calls{0};
    for (int round = 0; round < 20; ++round) {
        Rig rig(list.get());
        listener.player = &rig.player;
        listener.calls = &calls;
        ASSERT_EQ(rig.player.AddFrameIndexPlayHeadLocationNotificationRequest(&listener), 0u);
        ASSERT_EQ(rig.player.SetPlaySpeed(4), 0u);
        std::this_thread::sleep_for(std::chrono::milliseconds(round % 5 * 10));
        FinishesWithinAMinute("the stop", [&] { rig.player.SetPlaySpeed(0); });
    }
    EXPECT_GT(calls.load(), 0);
}

TEST(ClockFrameTimer, NaturalEndsFollowEachOtherAndThePlayerMayGoDuringOne) {
    auto list = IndexedPlayList(NtscClip(), kNtsc, false);
    ASSERT_NE(list, nullptr);
    {
        // Each natural end has a shutdown thread of its own.
        Rig rig(list.get());
        for (int end = 0; end < 3; ++end) {
            SCOPED_TRACE(end);
            ASSERT_EQ(rig.player.SetFrameIndexPlayHeadLocation(50), 0u);
            ASSERT_EQ(rig.player.SetPlaySpeed(4), 0u);
            ASSERT_TRUE(T::eventually([&] { return rig.stopped->Values().size() == size_t(end) + 1; }, 60000));
        }
    }
    // The player is destroyed while its stopped listener still runs on the
    // shutdown thread.
    auto stopped = std::make_shared<Heard<int>>();
    auto player = std::make_unique<SXMediaPlayer>();
    ASSERT_EQ(player->SetPlayList(list.get()), 0u);
    StoppedListener listener(stopped);
    ASSERT_EQ(player->AddPlaybackStoppedInternallyNotificationRequest(&listener), 0u);
    ASSERT_EQ(player->SetFrameIndexPlayHeadLocation(55), 0u);
    stopped->Close();
    ASSERT_EQ(player->SetPlaySpeed(2), 0u);
    ASSERT_TRUE(stopped->WaitHeld());
    std::thread opener([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        stopped->Open();
    });
    FinishesWithinAMinute("the destructor", [&] { player.reset(); });
    opener.join();
}

TEST(ClockReliability, PlayStopSeekSpeedEndAndDestroyInALoop) {
    ASSERT_TRUE(kWaveBackend);
    const std::string clip = IndexedClip("short.mp4", kNtsc, 24, true);
    auto list = IndexedPlayList(clip, kNtsc, true);
    ASSERT_NE(list, nullptr);
    std::unique_ptr<SXMediaPlayerAudiblizerOpenAL> audio(SXMediaPlayerAudiblizerOpenAL::Create(100, 4));
    ASSERT_NE(audio, nullptr);
    FrameRecorder output(160, 120);
    for (int round = 0; round < 100; ++round) {
        SCOPED_TRACE(round);
        auto player = std::make_unique<SXMediaPlayer>();
        ASSERT_EQ(player->SetPlayList(list.get()), 0u);
        ASSERT_EQ(player->AddMediaPlayerVisualizer(&output), 0u);
        if (round % 2 == 0) {
            ASSERT_EQ(player->SetMediaPlayerAudiblizer(audio.get()), 0u);
        }
        if (round % 4 == 1) {
            ASSERT_EQ(player->SetAsyncRenderPipelineQueueDepth(3), 0u);
        }
        ASSERT_EQ(player->SetFrameIndexPlayHeadLocation(round % 7), 0u);
        ASSERT_EQ(player->SetPlaySpeed(1), 0u);
        std::this_thread::sleep_for(std::chrono::milliseconds(round % 3 * 20));
        ASSERT_EQ(player->SetFrameIndexPlayHeadLocation(round % 5), 0u);
        ASSERT_EQ(player->SetPlaySpeed(round % 2 ? -2 : 3), 0u);
        ASSERT_EQ(player->SetPlaySpeed(round % 2 ? -4 : 2), 0u);
        if (round % 3 == 0) {
            // To the end and stopped there by itself, then played once more.
            ASSERT_TRUE(T::eventually([&] { return Speed(*player) == 0; }, 60000));
            ASSERT_EQ(player->SetPlaySpeed(1), 0u);
        }
        if (round % 5 == 0) {
            // The main queue is held while a tick waits on it: the stop must
            // keep that tick from running on the player that goes next.
            std::promise<void> release;
            std::shared_future<void> released = release.get_future().share();
            kdispatch::MainQueue().Async([released] { released.wait(); });
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ASSERT_EQ(player->SetPlaySpeed(0), 0u);
            player.reset();
            release.set_value();
            kdispatch::MainQueue().Sync([] {});
        } else {
            ASSERT_EQ(player->SetPlaySpeed(0), 0u);
            player->RemoveMediaPlayerVisualizer(&output);
            player.reset();
        }
    }
    EXPECT_GT(output.Draws().size(), 100u);
}

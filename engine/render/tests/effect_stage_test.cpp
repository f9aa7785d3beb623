// The effect stage on its own: images queued by the test pass the copy look
// into router D (the test's) with their identity, one effect per clip is
// kept while its refresh holds, ages out after ten idle wake-ups, and every
// image and look property ends in router D, the pool or deleted, whatever
// path it took (refusals, cancelling, stopping).
#include <thread>

#include "EffectStageFixtures.h"

using namespace effecttest;
using namespace SXMediaPlayerError;

namespace {

class EffectStage : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(stage()->StartUpAsync(), ERROR_OKAY); }

    SXMediaPlayerEffectManager* stage() { return r.GetEffectManager(); }

    // Queues and pumps the image. Returns the queueing's code.
    Status Send(SXMediaPlayerImage* image) {
        const Status result = stage()->QueueImage(image);
        if (result == ERROR_OKAY)
            stage()->Pump(1);
        return result;
    }

    // Sends one frame of the clip with a look property and waits until it
    // reached router D. Returns the image that arrived (the test's).
    SXMediaPlayerImage* RoundTrip(const SXMediaPlayerCrossPlatformGUID& clip,
                                  const SXMediaPlayerImporterUserDataSXHD& data, unsigned int seed = 0) {
        const size_t before = r.Count();
        EXPECT_EQ(Send(ClipImage(r, clip, {new SXMediaPlayerEffectPropertySXHDNullCodec(data)}, seed)), ERROR_OKAY);
        if (!r.WaitFor(before + 1))
            return nullptr;
        std::vector<SXMediaPlayerImage*> taken = r.Take();
        for (size_t i = 0; i + 1 < taken.size(); ++i)
            r.ReleaseImage(taken[i]);
        return taken.back();
    }

    CapturingRenderer r;
};

TEST_F(EffectStage, TheLookReplacesTheImageWithACopyThatKeepsItsIdentity) {
    auto data = CodecUserData(true);
    const SXMediaPlayerCrossPlatformGUID clip = NewGUID();
    SXMediaPlayerImageAsyncPipeline* input =
        ClipImage(r, clip, {new SXMediaPlayerEffectPropertySXHDNullCodec(*data)}, 5);
    input->SetPlayListIndex(17);
    const std::string key = input->GetKey();
    const std::string pixels = Pixels(input);
    ASSERT_EQ(Send(input), ERROR_OKAY);
    ASSERT_TRUE(r.WaitFor(1));
    std::vector<SXMediaPlayerImage*> out = r.Take();
    auto* output = dynamic_cast<SXMediaPlayerImageAsyncPipeline*>(out[0]);
    ASSERT_NE(output, nullptr);
    EXPECT_NE(static_cast<SXMediaPlayerImage*>(output), static_cast<SXMediaPlayerImage*>(input));  // a new image
    EXPECT_EQ(output->GetKey(), key);
    unsigned int index = 0;
    output->GetPlayListIndex(&index);
    EXPECT_EQ(index, 17u);
    EXPECT_EQ(Pixels(output), pixels);
    EXPECT_EQ(output->NumEffectProperties(), 0u);
    EXPECT_EQ(r.NumAcquiredImages(), 1u);  // the input is back in the pool
    r.ReleaseImage(output);
}

TEST_F(EffectStage, OneEffectServesAClipWhileItsRefreshHoldsAndIsRebuiltWhenItFails) {
    const struct {
        const char* name;
        bool look;
        uint64_t builtAfterFourFrames;
    } cases[] = {{"with a look", true, 1}, {"without a look: every refresh fails", false, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto data = CodecUserData(c.look);
        const SXMediaPlayerCrossPlatformGUID clip = NewGUID();
        const uint64_t before = stage()->NumEffectsBuilt();
        for (unsigned int frame = 0; frame < 4; ++frame) {
            testing::internal::CaptureStderr();  // the failing refreshes say why
            SXMediaPlayerImage* out = RoundTrip(clip, *data, frame);
            const std::string err = testing::internal::GetCapturedStderr();
            ASSERT_NE(out, nullptr);
            r.ReleaseImage(out);
            if (!c.look && frame > 0) {
                EXPECT_NE(err.find("no src SXMetaData2 failed"), std::string::npos);
            }
        }
        EXPECT_EQ(stage()->NumEffectsBuilt() - before, c.builtAfterFourFrames);
        EXPECT_EQ(stage()->AsyncEffectKeys().count(clip.Get()), 1u);
    }
}

TEST_F(EffectStage, AnEffectIsDroppedAtTheTenthIdleWakeUpAfterTheOneThatFollowedItsUse) {
    auto data = CodecUserData(true);
    const SXMediaPlayerCrossPlatformGUID a = NewGUID(), b = NewGUID();
    r.ReleaseImage(RoundTrip(a, *data));
    uint32_t idle = 0;
    // The wake-up that used it ages it once.
    ASSERT_TRUE(T::eventually([&] { return stage()->GetAsyncEffectIdleCounter(a.Get(), &idle) && idle == 1; }));
    for (uint32_t later = 1; later <= 10; ++later) {
        r.ReleaseImage(RoundTrip(b, *data, later));
        if (later < 10) {
            EXPECT_TRUE(T::eventually([&] {
                return stage()->GetAsyncEffectIdleCounter(a.Get(), &idle) && idle == 1 + later;
            })) << "after "
                << later << " later wake-ups: " << idle;
        } else {
            EXPECT_TRUE(T::eventually([&] { return stage()->AsyncEffectKeys().count(a.Get()) == 0; }));
        }
    }
    EXPECT_EQ(stage()->AsyncEffectKeys(), std::set<std::string>{b.Get()});
}

TEST_F(EffectStage, ImagesWithoutExactlyOneLookPropertyGoBackToThePool) {
    auto data = CodecUserData(true);
    std::atomic<int> gone{0};
    const struct {
        const char* name;
        unsigned int looks;
        bool baseProperty;
    } cases[] = {{"no property", 0, false}, {"two properties", 2, false}, {"a base property", 0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<SXMediaPlayerEffectProperty*> properties;
        for (unsigned int k = 0; k < c.looks; ++k)
            properties.push_back(new CountedLook(*data, &gone));
        if (c.baseProperty)
            properties.push_back(new SXMediaPlayerEffectProperty);  // code 0: no effect kind
        ASSERT_EQ(Send(ClipImage(r, NewGUID(), properties)), ERROR_OKAY);
    }
    // A good frame behind them shows that the thread has handled them.
    r.ReleaseImage(RoundTrip(NewGUID(), *data));
    EXPECT_EQ(r.NumAcquiredImages(), 0u);
    EXPECT_EQ(r.Count(), 0u);
    EXPECT_EQ(gone, 2);
    EXPECT_EQ(stage()->NumEffectsBuilt(), 1u);
}

TEST_F(EffectStage, RefusalsLeaveTheImageWithTheCaller) {
    auto data = CodecUserData(true);
    SXMediaPlayerImage plain;
    EXPECT_EQ(stage()->QueueImage(nullptr), ERROR_INVALID_ARG);
    EXPECT_EQ(stage()->QueueImage(&plain), ERROR_INVALID_ARG);
    SXMediaPlayerImageAsyncPipeline* image =
        ClipImage(r, NewGUID(), {new SXMediaPlayerEffectPropertySXHDNullCodec(*data)});
    ASSERT_EQ(stage()->QueueImage(image), ERROR_OKAY);  // not pumped: stays queued
    EXPECT_EQ(stage()->QueueImage(image), ERROR_OP_FAILED);
    ASSERT_EQ(stage()->ShutDownAsync(true), ERROR_OKAY);  // gives the queued image back
    EXPECT_EQ(r.NumAcquiredImages(), 0u);
    image = ClipImage(r, NewGUID(), {});
    EXPECT_EQ(stage()->QueueImage(image), ERROR_THREAD_NOT_RUNNING);
    EXPECT_EQ(stage()->Cancel({image->GetKey()}), ERROR_THREAD_NOT_RUNNING);
    EXPECT_EQ(stage()->ShutDownAsync(true), ERROR_THREAD_NOT_RUNNING);
    r.ReleaseImage(image);
    SXMediaPlayerEffectManager detached(nullptr);
    EXPECT_FALSE(detached.IsValid());
    EXPECT_EQ(detached.StartUpAsync(), ERROR_INVALID_OBJECT);
    EXPECT_EQ(detached.FilterImagesSync(nullptr), ERROR_INVALID_OBJECT);
}

// Queueing, cancelling and stopping from three threads while frames are in
// flight: every image ends in router D or the pool and every look property
// is deleted.
TEST_F(EffectStage, QueueCancelAndStopWithWorkInFlight) {
    auto data = CodecUserData(true);
    std::atomic<int> gone{0};
    int made = 0;
    for (int round = 0; round < 5; ++round) {
        if (round > 0) {
            ASSERT_EQ(stage()->StartUpAsync(), ERROR_OKAY);
        }
        std::vector<SXMediaPlayerImageAsyncPipeline*> images;
        std::vector<std::string> keys;
        const SXMediaPlayerCrossPlatformGUID clips[] = {NewGUID(), NewGUID(), NewGUID()};
        for (int i = 0; i < 60; ++i) {
            images.push_back(ClipImage(r, clips[i % 3], {new CountedLook(*data, &gone)}, i));
            keys.push_back(images.back()->GetKey());
            ++made;
        }
        std::atomic<bool> queued{false};
        std::thread producer([&] {
            for (SXMediaPlayerImageAsyncPipeline* image : images)
                if (Send(image) != ERROR_OKAY)
                    r.ReleaseImage(image);  // refused: still ours
            queued = true;
        });
        std::thread canceller([&] {
            for (size_t i = 0; i < keys.size(); i += 3)
                stage()->Cancel({keys[i], keys[(i * 7) % keys.size()]});
        });
        producer.join();
        canceller.join();
        // Stop with whatever is still queued or being processed.
        ASSERT_EQ(stage()->ShutDownAsync(round % 2 == 0), ERROR_OKAY);
        EXPECT_TRUE(queued);
        for (SXMediaPlayerImage* image : r.Take())
            r.ReleaseImage(image);
        EXPECT_EQ(r.NumAcquiredImages(), 0u);
        EXPECT_EQ(gone, made);
        EXPECT_TRUE(stage()->AsyncEffectKeys().empty());
    }
    ASSERT_EQ(stage()->StartUpAsync(), ERROR_OKAY);  // the fixture's stop
}

// Many frames of several clips through the stage: under the sanitizer build
// LeakSanitizer sees every property and effect freed.
TEST_F(EffectStage, AThousandFramesOfThreeClips) {
    auto data = CodecUserData(true);
    std::atomic<int> gone{0};
    const SXMediaPlayerCrossPlatformGUID clips[] = {NewGUID(), NewGUID(), NewGUID()};
    constexpr int kFrames = 1000;
    size_t arrived = 0;
    for (int i = 0; i < kFrames; ++i) {
        ASSERT_EQ(Send(ClipImage(r, clips[(i / 3) % 3], {new CountedLook(*data, &gone)}, i, 16, 8)), ERROR_OKAY);
        if (i % 50 == 49) {  // keep the pool small
            ASSERT_TRUE(r.WaitFor(i + 1 - arrived));
            for (SXMediaPlayerImage* image : r.Take()) {
                r.ReleaseImage(image);
                ++arrived;
            }
        }
    }
    EXPECT_EQ(arrived, static_cast<size_t>(kFrames));
    EXPECT_EQ(gone, kFrames);
    EXPECT_EQ(stage()->NumEffectsBuilt(), 3u);
    EXPECT_EQ(r.NumAcquiredImages(), 0u);
}

}  // namespace

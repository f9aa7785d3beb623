// The audio output on openal-soft's null backend, which plays in real time
// without a sound device.
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

#include "AudiblizerTestSupport.h"
#include "kavro/player/SXMediaPlayerAudiblizerOpenAL.h"

using namespace audiotest;
using kavro::testing::eventually;
using Audiblizer = SXMediaPlayerAudiblizerOpenAL;

namespace {

// openal-soft reads its configuration once, at the first call.
const bool kNullBackend = (setenv("ALSOFT_DRIVERS", "null", 1), setenv("ALSOFT_LOGLEVEL", "0", 1), true);

// Buffers in the fixture's output. Tests go past this limit on purpose, with kPool + 1 sets in one
// list and kPool + 5 seconds of silence.
constexpr unsigned kPool = 40;

class AudioOutput : public ::testing::Test {
protected:
    void SetUp() override {
        // The constant's initializer runs before main, so both variables are set before Create is
        // called.
        ASSERT_TRUE(kNullBackend);
        out.reset(Audiblizer::Create(kPool, 4));
        ASSERT_NE(out, nullptr);
    }
    // The helpers use EXPECT because a gtest ASSERT works only in a function that returns void.
    unsigned Available() {
        unsigned n = 0;
        EXPECT_EQ(out->GetNumChunksAvailable(&n), 0u);
        return n;
    }
    unsigned Queued() {
        unsigned n = 0;
        EXPECT_EQ(out->GetNumChunksQueued(&n), 0u);
        return n;
    }
    std::unique_ptr<Audiblizer> out;
};

}  // namespace

TEST(AudioOutputCreate, RequirementsPickTheDestinationLayout) {
    ASSERT_TRUE(kNullBackend);
    struct Case {
        unsigned buffers, req;
        bool made;
        unsigned layout;
    } cases[] = {
        {0, 4, false, 0},     // no pool
        {1000, 16, true, 4},  // not in the mask: stereo
        {1000, 2, false, 0},  // mono is known, but only stereo and binaural play
        {1000, 4, true, 4},  {1000, 8, true, 8}, {1000, 12, true, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.buffers << " buffers, req " << c.req);
        std::unique_ptr<Audiblizer> a(Audiblizer::Create(c.buffers, c.req));
        // Create reports a refusal as a null pointer, so the refused cases have nothing further to
        // ask.
        ASSERT_EQ(a != nullptr, c.made);
        if (!a)
            continue;
        SXMediaPlayerEnums::AudioChannelLayout layout{};
        EXPECT_EQ(a->GetDstLayout(&layout), 0u);
        // With both bits of 12 set (4 and 8), layout 8 wins over stereo.
        EXPECT_EQ(layout, c.layout);
        // The mask is the same whatever was asked for. Bit 2 is in it although a request for 2
        // alone fails, so a bit in the mask does not promise that Create succeeds.
        EXPECT_EQ(a->GetRenderRequirementsMask(), 2u | 4u | 8u | 32u | 64u);
        unsigned n = 0;
        EXPECT_EQ(a->GetNumChunksAvailable(&n), 0u);
        EXPECT_EQ(n, c.buffers);
    }
}

TEST_F(AudioOutput, RefusedListsLeaveThePoolWhole) {
    Sets s;
    s.Add(1600);
    // The first set is good and the second is not. The whole list must be checked before a buffer
    // is taken, or the good set would be left queued.
    s.Add(1600, 44100);  // another rate
    auto list = s.List();
    EXPECT_EQ(out->QueueAudioChunks(&list, false), 2u);

    Sets mixed;
    mixed.Add(1600);
    mixed.Add(1600, 48000, 1, SXMediaPlayerEnums::BITDEPTH_16, SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_STEREO);
    list = mixed.List();
    EXPECT_EQ(out->QueueAudioChunks(&list, false), 2u) << "another channel count";

    Sets missing;
    missing.Add(1600);
    list = missing.List();
    // The null comes last, after a valid set, so looking at the first entry is not enough.
    list.push_back(nullptr);
    EXPECT_EQ(out->QueueAudioChunks(&list, false), 2u);

    Sets surround;  // a layout the output does not take from a set
    surround.Add(1600, 48000, 6, SXMediaPlayerEnums::BITDEPTH_16, SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_5_1);
    list = surround.List();
    EXPECT_EQ(out->QueueAudioChunks(&list, false), 2u);

    Sets many;
    // The `<=` makes kPool + 1 sets, 41 for 40 buffers, since each set needs one.
    for (unsigned i = 0; i <= kPool; ++i)
        many.Add(160);
    list = many.List();
    EXPECT_EQ(out->QueueAudioChunks(&list, false), 2u) << "more sets than free buffers";

    std::vector<SXMediaPlayerAudioChunkSet*> empty;
    EXPECT_EQ(out->QueueAudioChunks(&empty, false), 2u);
    EXPECT_EQ(out->QueueAudioChunks(nullptr, false), 2u);

    // One check at the end covers all the refusals above, because buffers lost in any of them
    // would add up.
    EXPECT_EQ(Available(), kPool) << "no buffer lost to a refused list";
    EXPECT_EQ(Queued(), 0u);
}

TEST_F(AudioOutput, OneSetIsOneBufferAndFinishedBuffersComeBack) {
    Sets s;
    for (int i = 0; i < 3; ++i)
        s.Add(1601);
    auto list = s.List();
    ASSERT_EQ(out->QueueAudioChunks(&list, false), 0u);
    EXPECT_EQ(Queued(), 3u);
    EXPECT_EQ(Available(), kPool - 3);

    // Only played buffers can be reclaimed. A source stops when its queue has run out, so from
    // here on all three count as processed.
    ASSERT_TRUE(eventually(SourceStopped, 20000)) << "the null backend plays the 100 ms";
    unsigned n = 0;
    EXPECT_EQ(out->ReclaimProcessedBuffers(&n), 0u);
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(Available(), kPool);
    EXPECT_EQ(Queued(), 0u);
    EXPECT_EQ(out->ReclaimProcessedBuffers(nullptr), 2u);
}

// A buffer holds at most one second at the chunk's own rate: 48000 frames at 48 kHz fit in one,
// while 44101 at 44100 Hz need a second buffer for the last frame.
TEST_F(AudioOutput, LongChunksArePlayedInPiecesOfOneSecond) {
    struct Case {
        uint32_t frames, rate;
        SXMediaPlayerEnums::BitDepth depth;
        unsigned channels;
        unsigned buffers;
    } cases[] = {
        {72000, 48000, SXMediaPlayerEnums::BITDEPTH_16, 2, 2},  // 1.5 s: 1 s and 0.5 s
        {48000, 48000, SXMediaPlayerEnums::BITDEPTH_16, 2, 1},
        {44101, 44100, SXMediaPlayerEnums::BITDEPTH_8, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames);
        // OpenAL takes no buffers of different formats in one source's queue, and the counts below
        // start from an empty one.
        ASSERT_EQ(out->ClearStream(), 0u);
        Sets s;
        auto* set = s.Add(c.frames, c.rate, c.channels, c.depth);
        EXPECT_EQ(out->QueueAudioChunk(set, false), 0u);
        EXPECT_EQ(Queued(), c.buffers);
        EXPECT_EQ(Available(), kPool - c.buffers);
        // Queueing starts the source by itself; no separate play call is made.
        EXPECT_EQ(SourceInt(AL_SOURCE_STATE), AL_PLAYING);
    }
    Sets bad;
    // 32-bit samples are refused here, so a caller must convert them first.
    EXPECT_EQ(out->QueueAudioChunk(bad.Add(100, 48000, 2, SXMediaPlayerEnums::BITDEPTH_32), false), 2u);
    EXPECT_EQ(out->QueueAudioChunk(nullptr, false), 2u);
}

TEST_F(AudioOutput, SilenceIsQueuedAsMillisecondsAt48kHz) {
    EXPECT_EQ(out->PlaySilence(0, 100), 2u) << "no rate to divide by";
    EXPECT_EQ(Queued(), 0u);
    // 66150 / 44100 is 1.5 s, which takes one buffer for the first second and one for the rest.
    EXPECT_EQ(out->PlaySilence(44100, 66150), 0u);  // 1.5 s
    EXPECT_EQ(Queued(), 2u);
    // No frames is a success that queues nothing, unlike a rate of 0.
    EXPECT_EQ(out->PlaySilence(44100, 0), 0u);
    EXPECT_EQ(Queued(), 2u);
    // Running out of buffers ends the queueing early, still 0.
    EXPECT_EQ(out->PlaySilence(48000, 48000 * (kPool + 5)), 0u);
    // Two buffers were already in use, so 38 of the 45 seconds asked for are queued and the rest
    // is dropped without an error.
    EXPECT_EQ(Available(), 0u);
}

TEST_F(AudioOutput, TimeDeltasAndClearStream) {
    // The odd start value shows that the first id, 0, is really written.
    uint64_t id = 99;
    ASSERT_EQ(out->TimeDeltaStart(&id), 0u);
    EXPECT_EQ(id, 0u);
    uint64_t again = 0;
    // One delta can be open at a time; a second start gets 4, as does ending an id that is not the
    // open one.
    EXPECT_EQ(out->TimeDeltaStart(&again), 4u);
    EXPECT_EQ(out->TimeDeltaStart(nullptr), 2u);
    EXPECT_EQ(out->TimeDeltaEnd(id + 1), 4u);
    Sets s;
    auto list = std::vector<SXMediaPlayerAudioChunkSet*>{s.Add(1600)};
    EXPECT_EQ(out->QueueAudioChunks(&list, false), 21u) << "no pool queueing inside a delta";
    EXPECT_EQ(out->QueueAudioChunk(list[0], false), 0u);
    EXPECT_EQ(Available(), kPool) << "a delta plays from extra buffers";
    EXPECT_EQ(out->TimeDeltaEnd(id), 0u);
    // Ids count up by one for each delta started, until ClearStream.
    ASSERT_EQ(out->TimeDeltaStart(&id), 0u);
    EXPECT_EQ(id, 1u);
    EXPECT_EQ(out->TimeDeltaEnd(id), 0u);

    list = s.List();
    ASSERT_EQ(out->QueueAudioChunks(&list, false), 0u);
    EXPECT_EQ(Available(), kPool - 1);
    // The set has hardly begun to play, so ClearStream must also give back buffers that are not
    // finished.
    EXPECT_EQ(out->ClearStream(), 0u);
    EXPECT_EQ(Available(), kPool);
    EXPECT_EQ(Queued(), 0u);
    ASSERT_EQ(out->TimeDeltaStart(&id), 0u);
    EXPECT_EQ(id, 0u) << "ids start again";
}

TEST_F(AudioOutput, VolumeStaysInRange) {
    double v = 0;
    EXPECT_EQ(out->GetNormalizedVolume(&v), 0u);
    EXPECT_EQ(v, 1.0);
    // NaN compares false with both limits, so a test for "below 0 or above 1" would let it
    // through.
    for (double bad : {1.5, -0.1, std::nan("")}) {
        EXPECT_EQ(out->SetNormalizedVolume(bad), 2u) << bad;
        EXPECT_EQ(out->GetNormalizedVolume(&v), 0u);
        EXPECT_EQ(v, 1.0);
    }
    EXPECT_EQ(out->SetNormalizedVolume(0.25), 0u);
    ALfloat gain = 0;
    // The gain is read from the OpenAL source itself, not from what the output remembers.
    alGetSourcef(Source(), AL_GAIN, &gain);
    EXPECT_FLOAT_EQ(gain, 0.25f);
    // ClearStream makes a new source, and OpenAL starts a source at gain 1, so the volume must be
    // set on it again.
    EXPECT_EQ(out->ClearStream(), 0u);
    alGetSourcef(Source(), AL_GAIN, &gain);
    EXPECT_FLOAT_EQ(gain, 0.25f) << "a new source keeps the volume";
    EXPECT_EQ(out->GetNormalizedVolume(nullptr), 2u);
}

TEST_F(AudioOutput, WaitsEndWhenTheDeltaHasPlayed) {
    Sets s;
    uint64_t a = 0, b = 0;
    ASSERT_EQ(out->TimeDeltaStart(&a), 0u);
    // 4800 frames are 100 ms, and the second delta is queued right behind the first.
    ASSERT_EQ(out->QueueAudioChunk(s.Add(4800), false), 0u);
    ASSERT_EQ(out->TimeDeltaEnd(a), 0u);
    ASSERT_EQ(out->TimeDeltaStart(&b), 0u);
    ASSERT_EQ(out->PlaySilence(48000, 4800), 0u);
    ASSERT_EQ(out->TimeDeltaEnd(b), 0u);

    EXPECT_EQ(out->WaitOnCompletionOfTimeDelta(a), 0u);
    // At most one, not exactly one, because the second delta may have finished as well by now.
    EXPECT_LE(Queued(), 1u) << "the first delta has played and was taken off the source";
    std::set<uint64_t> ids{b};
    // The wait erases each finished id from the caller's set; the null pointer means no time
    // limit.
    EXPECT_EQ(out->WaitOnCompletionOfTimeDeltaSet(&ids, nullptr), 0u);
    EXPECT_TRUE(ids.empty());
    EXPECT_EQ(Queued(), 0u);

    std::set<uint64_t> none;
    EXPECT_EQ(out->WaitOnCompletionOfTimeDeltaSet(&none, nullptr), 2u);
    EXPECT_EQ(out->WaitOnCompletionOfTimeDeltaSet(nullptr, nullptr), 2u);
    EXPECT_EQ(out->WaitOnCompletionOfTimeDelta(a), 0u) << "an erased delta has nothing to wait for";
}

TEST_F(AudioOutput, SetWaitStopsAtItsLimit) {
    Sets s;
    uint64_t id = 0;
    ASSERT_EQ(out->TimeDeltaStart(&id), 0u);
    ASSERT_EQ(out->QueueAudioChunk(s.Add(48000 * 3), false), 0u);
    ASSERT_EQ(out->TimeDeltaEnd(id), 0u);
    std::set<uint64_t> ids{id};
    SXMediaPlayerOSUtilities::Time limit = 0;
    // Three seconds of audio cannot finish within a limit of 0. Running into the limit still
    // returns 0, so the ids left in the set are how a caller learns what has not played.
    EXPECT_EQ(out->WaitOnCompletionOfTimeDeltaSet(&ids, &limit), 0u);
    EXPECT_EQ(ids.size(), 1u) << "not completed";
}

TEST_F(AudioOutput, ShortCircuitEndsAWaitFromAnotherThread) {
    Sets s;
    uint64_t id = 0;
    ASSERT_EQ(out->TimeDeltaStart(&id), 0u);
    ASSERT_EQ(out->QueueAudioChunk(s.Add(48000 * 5), false), 0u);
    ASSERT_EQ(out->TimeDeltaEnd(id), 0u);
    // Nothing orders the two threads, so the request may arrive before the wait begins. The
    // expected 20 then needs the request to be kept for the next wait.
    std::thread other([&] { out->ShortCircuitCurrentWait(true); });
    EXPECT_EQ(out->WaitOnCompletionOfTimeDelta(id), 20u);
    other.join();
    std::set<uint64_t> ids{id};
    other = std::thread([&] { out->ShortCircuitCurrentWait(true); });
    EXPECT_EQ(out->WaitOnCompletionOfTimeDeltaSet(&ids, nullptr), 20u);
    other.join();
    // Waits are armed again: a limited wait now runs to its limit.
    SXMediaPlayerOSUtilities::Time limit = 0;
    // A request left over from before would return 20 here.
    EXPECT_EQ(out->WaitOnCompletionOfTimeDeltaSet(&ids, &limit), 0u);
}

TEST_F(AudioOutput, ReclaimingDuringAWaitDoesNotHideTheDeltasBuffers) {
    Sets s;
    uint64_t id = 0;
    ASSERT_EQ(out->TimeDeltaStart(&id), 0u);
    // Six chunks of 1600 frames make 200 ms, so buffers finish one after another during the wait.
    for (int i = 0; i < 6; ++i)
        ASSERT_EQ(out->QueueAudioChunk(s.Add(1600), false), 0u);
    ASSERT_EQ(out->TimeDeltaEnd(id), 0u);
    std::atomic<bool> waiting{true};
    unsigned reclaimed = 0;
    std::thread reclaimer([&] {
        // The loop has no pause, so that it often takes finished buffers off the source before the
        // wait can see them.
        while (waiting) {
            unsigned n = 0;
            out->ReclaimProcessedBuffers(&n);
            reclaimed += n;
        }
    });
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(out->WaitOnCompletionOfTimeDelta(id), 0u);
    auto waited = std::chrono::steady_clock::now() - start;
    // The flag must be cleared before the join, or the thread would never end.
    waiting = false;
    reclaimer.join();
    // The wait gives up after 10 s; a completed delta ends it long before.
    EXPECT_LT(waited, std::chrono::seconds(8));
}

TEST_F(AudioOutput, WaitGivesUpAfterTenSecondsOfWallTime) {
    // 15 s of audio ahead of the delta: the wait gives up first. Sleeping
    // between polls costs no processor time, so only a wall clock ends it.
    Sets s;
    // Queued outside a delta, this takes 15 of the 40 pool buffers, one for each second.
    ASSERT_EQ(out->QueueAudioChunk(s.Add(48000 * 15), false), 0u);
    uint64_t id = 0;
    ASSERT_EQ(out->TimeDeltaStart(&id), 0u);
    ASSERT_EQ(out->PlaySilence(48000, 4800), 0u);
    ASSERT_EQ(out->TimeDeltaEnd(id), 0u);
    auto start = std::chrono::steady_clock::now();
    // Giving up returns 0 just as completion does, so only the elapsed time tells the two apart.
    EXPECT_EQ(out->WaitOnCompletionOfTimeDelta(id), 0u);
    auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::seconds(10));
    EXPECT_LT(waited, std::chrono::milliseconds(13500)) << "the delta plays at 15 s";
}

// The audio output used as the player uses it, from three threads at once:
// the audio-queueing thread queues chunk sets, the dispatch queue reclaims
// finished buffers, and a third thread plays time deltas and waits for
// them. Runs under ThreadSanitizer too.
#include <stdlib.h>

#include <atomic>
#include <memory>
#include <thread>

#include "AudiblizerTestSupport.h"
#include "kavro/player/SXMediaPlayerAudiblizerOpenAL.h"

using namespace audiotest;
using Audiblizer = SXMediaPlayerAudiblizerOpenAL;

namespace {

const bool kNullBackend = (setenv("ALSOFT_DRIVERS", "null", 1), setenv("ALSOFT_LOGLEVEL", "0", 1), true);

constexpr unsigned kPool = 20;

}  // namespace

TEST(AudioOutputThreads, QueueingReclaimingAndWaitingAtOnce) {
    ASSERT_TRUE(kNullBackend);
    std::unique_ptr<Audiblizer> out(Audiblizer::Create(kPool, 4));
    ASSERT_NE(out, nullptr);
    Sets frames, deltas;
    for (int i = 0; i < 4; ++i)
        frames.Add(480);                                        // 10 ms each
    SXMediaPlayerAudioChunkSet* deltaAudio = deltas.Add(2400);  // 50 ms

    std::atomic<bool> done{false};
    std::atomic<unsigned> queuedSets{0}, reclaimed{0}, deltasWaited{0};
    std::thread queueing([&] {
        while (!done) {
            auto list = frames.List();
            SXMediaPlayerError::Type rc = out->QueueAudioChunks(&list, false);
            // 2: the pool is short just now; 21: a delta is open.
            EXPECT_TRUE(rc == 0 || rc == 2 || rc == 21) << rc;
            if (rc == 0)
                queuedSets += unsigned(list.size());
            std::this_thread::yield();
        }
    });
    std::thread reclaiming([&] {
        while (!done) {
            unsigned n = 0;
            EXPECT_EQ(out->ReclaimProcessedBuffers(&n), 0u);
            reclaimed += n;
            std::this_thread::yield();
        }
    });
    std::thread waiting([&] {
        for (int i = 0; i < 6; ++i) {
            uint64_t id = 0;
            ASSERT_EQ(out->TimeDeltaStart(&id), 0u);
            EXPECT_EQ(out->QueueAudioChunk(deltaAudio, false), 0u);
            ASSERT_EQ(out->TimeDeltaEnd(id), 0u);
            EXPECT_EQ(out->WaitOnCompletionOfTimeDelta(id), 0u);
            ++deltasWaited;
        }
        done = true;
    });
    waiting.join();
    queueing.join();
    reclaiming.join();

    EXPECT_EQ(deltasWaited, 6u);
    EXPECT_GT(queuedSets, 0u);
    // Every pool buffer comes back once the source has played them.
    ASSERT_TRUE(kavro::testing::eventually(
        [&] {
            unsigned n = 0, free = 0;
            out->ReclaimProcessedBuffers(&n);
            out->GetNumChunksAvailable(&free);
            return free == kPool;
        },
        30000));
    EXPECT_EQ(out->ClearStream(), 0u);
}

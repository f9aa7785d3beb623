// The chunk pool and chunk sets: what the pool keeps and destroys, sets
// acquired and released whole, and chunks handed back twice.
#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "kavro/render/SXMediaPlayerAudioChunk.h"
#include "kavro/render/SXMediaPlayerAudioChunkManager.h"
#include "kavro/render/SXMediaPlayerAudioChunkSet.h"

namespace {

using namespace SXMediaPlayerError;
namespace En = SXMediaPlayerEnums;
using Chunk = SXMediaPlayerAudioChunk;
using Pool = SXMediaPlayerAudioChunkManager;
using ChunkSet = SXMediaPlayerAudioChunkSet;

std::vector<Chunk*> Take(Pool& pool, int n) {
    std::vector<Chunk*> chunks;
    for (int i = 0; i < n; ++i) {
        Chunk* c = nullptr;
        EXPECT_EQ(pool.AcquireAvailableAudioChunk(&c, true), ERROR_OKAY);
        chunks.push_back(c);
    }
    return chunks;
}

TEST(ChunkPool, KeepsUpToTheTarget) {
    Pool pool;
    uint32_t target = 0;
    EXPECT_EQ(pool.GetTargetAudioChunkQuantity(&target), ERROR_OKAY);
    EXPECT_EQ(target, 10u);
    EXPECT_EQ(pool.GetTargetAudioChunkQuantity(nullptr), ERROR_INVALID_ARG);

    auto out = Take(pool, 11);
    EXPECT_EQ(pool.NumTrackedAudioChunks(), 11u);
    // 10 tracked + 0 free after the release: destroyed; 9 + 1: kept.
    EXPECT_EQ(pool.ReleaseAudioChunk(out[10], true), ERROR_OKAY);
    EXPECT_EQ(pool.NumTrackedAudioChunks(), 10u);
    EXPECT_EQ(pool.ReleaseAudioChunk(out[9], true), ERROR_OKAY);
    EXPECT_EQ(pool.NumTrackedAudioChunks(), 10u);  // 9 handed out, 1 free
    // 9 handed out and 1 free: a release leaves 8 + 1 < 10, so it is kept.
    EXPECT_EQ(pool.ReleaseAudioChunk(out[8], true), ERROR_OKAY);
    EXPECT_EQ(pool.NumTrackedAudioChunks(), 10u);

    // A kept chunk comes back first in, first out, memory and all.
    Chunk* again = nullptr;
    EXPECT_EQ(pool.AcquireAvailableAudioChunk(&again, true), ERROR_OKAY);
    EXPECT_EQ(again, out[9]);
    Chunk* held = again;
    EXPECT_EQ(pool.AcquireAvailableAudioChunk(&again, true), ERROR_INVALID_ARG);  // already holds one
    EXPECT_EQ(again, held);
    EXPECT_EQ(pool.AcquireAvailableAudioChunk(nullptr, true), ERROR_INVALID_ARG);
    EXPECT_EQ(pool.ReleaseAudioChunk(nullptr, true), ERROR_INVALID_ARG);

    std::vector<Chunk*> rest(out.begin(), out.begin() + 8);
    rest.push_back(again);
    EXPECT_EQ(pool.ReleaseAudioChunks(&rest, true), ERROR_OKAY);
    EXPECT_TRUE(rest.empty());
    EXPECT_EQ(pool.ReleaseAudioChunks(&rest, true), ERROR_INVALID_ARG);
    EXPECT_EQ(pool.ReleaseAudioChunks(nullptr, true), ERROR_INVALID_ARG);
    EXPECT_EQ(pool.NumTrackedAudioChunks(), 10u);  // all free now

    // A smaller target destroys what comes back beyond it.
    EXPECT_EQ(pool.SetTargetAudioChunkQuantity(2), ERROR_OKAY);
    auto two = Take(pool, 4);
    for (Chunk* c : two)
        pool.ReleaseAudioChunk(c, true);
    EXPECT_EQ(pool.NumTrackedAudioChunks(), 6u);
}

TEST(ChunkPool, ChunkHandedBackTwiceStandsOnce) {
    Pool pool;
    auto out = Take(pool, 2);
    EXPECT_EQ(pool.ReleaseAudioChunk(out[0], true), ERROR_OKAY);
    EXPECT_EQ(pool.ReleaseAudioChunk(out[0], true), ERROR_OKAY);
    EXPECT_EQ(pool.NumTrackedAudioChunks(), 2u);
    Chunk* a = nullptr;
    Chunk* b = nullptr;
    pool.AcquireAvailableAudioChunk(&a, true);
    pool.AcquireAvailableAudioChunk(&b, true);
    EXPECT_EQ(a, out[0]);
    EXPECT_NE(b, out[0]);  // two owners of one chunk would mean two deletes
    std::vector<Chunk*> back = {a, b, out[1]};
    pool.ReleaseAudioChunks(&back, true);
}

TEST(ChunkPool, ChunkSets) {
    Pool pool;
    // A set filed with one chunk per asked layout, in ascending order.
    auto* set = new ChunkSet(En::AUDIOCHANNELLAYOUT_STEREO, true, 0);
    const std::set<En::AudioChannelLayout> layouts = {En::AUDIOCHANNELLAYOUT_TOA, En::AUDIOCHANNELLAYOUT_STEREO,
                                                      En::AUDIOCHANNELLAYOUT_BINAURAL};
    EXPECT_EQ(pool.AcquireAvailableAudioChunks({}, set), ERROR_INVALID_ARG);
    EXPECT_EQ(pool.AcquireAvailableAudioChunks(layouts, nullptr), ERROR_INVALID_ARG);
    ASSERT_EQ(pool.AcquireAvailableAudioChunks(layouts, set), ERROR_OKAY);
    ASSERT_EQ(set->chunks.size(), 3u);
    EXPECT_EQ(set->chunks.begin()->first, En::AUDIOCHANNELLAYOUT_STEREO);
    EXPECT_NE(set->Find(En::AUDIOCHANNELLAYOUT_TOA), nullptr);
    EXPECT_EQ(pool.AcquireAvailableAudioChunks(layouts, set), ERROR_INVALID_ARG);  // not empty
    EXPECT_EQ(pool.NumTrackedAudioChunks(), 3u);

    // Inserting under layout 0 files under 4; removing by layout 0 misses.
    Chunk* plain = set->Find(En::AUDIOCHANNELLAYOUT_STEREO);
    Chunk* zero = nullptr;
    pool.AcquireAvailableAudioChunk(&zero, true);
    EXPECT_EQ(set->Insert(zero), ERROR_OKAY);
    EXPECT_EQ(set->Find(En::AUDIOCHANNELLAYOUT_STEREO), zero);
    EXPECT_EQ(set->Remove(zero), ERROR_CONTAINER_ELEMENT_ACCESS_FAILURE);
    EXPECT_EQ(set->Insert(nullptr), ERROR_INVALID_ARG);
    EXPECT_EQ(set->Remove(nullptr), ERROR_INVALID_ARG);
    // A second chunk of a layout replaces the first, which stays its holder's.
    plain->Alloc(4, 2, 48000, En::BITDEPTH_16, En::ENDIAN_LITTLE, En::AUDIOCHANNELLAYOUT_STEREO, true);
    EXPECT_EQ(set->Insert(plain), ERROR_OKAY);
    EXPECT_EQ(set->Find(En::AUDIOCHANNELLAYOUT_STEREO), plain);
    EXPECT_EQ(set->chunks.size(), 3u);
    EXPECT_EQ(set->Remove(plain), ERROR_OKAY);
    EXPECT_EQ(set->Find(En::AUDIOCHANNELLAYOUT_STEREO), nullptr);
    set->Insert(plain);
    pool.ReleaseAudioChunk(zero, true);

    // Releasing destroys the set; its chunks go back to the pool.
    EXPECT_EQ(pool.ReleaseAudioChunkSet(set, true), ERROR_OKAY);
    EXPECT_EQ(pool.NumTrackedAudioChunks(), 4u);
    EXPECT_EQ(pool.ReleaseAudioChunkSet(nullptr, true), ERROR_INVALID_ARG);

    // A failing set stops the walk; the vector keeps only the live sets.
    std::vector<ChunkSet*> sets;
    for (int i = 0; i < 3; ++i) {
        sets.push_back(new ChunkSet);
        ASSERT_EQ(pool.AcquireAvailableAudioChunks(layouts, sets.back()), ERROR_OKAY);
    }
    sets[1]->chunks[En::AUDIOCHANNELLAYOUT_MONO] = nullptr;  // sorts first: nothing of it goes back
    EXPECT_EQ(pool.ReleaseAudioChunkSets(&sets, true), ERROR_INVALID_ARG);
    ASSERT_EQ(sets.size(), 2u);
    sets[0]->chunks.erase(En::AUDIOCHANNELLAYOUT_MONO);
    EXPECT_EQ(sets[0]->chunks.size(), 3u);
    EXPECT_EQ(pool.ReleaseAudioChunkSets(&sets, true), ERROR_OKAY);
    EXPECT_TRUE(sets.empty());
    EXPECT_EQ(pool.ReleaseAudioChunkSets(&sets, true), ERROR_INVALID_ARG);
    EXPECT_EQ(pool.NumTrackedAudioChunks(), 9u);  // 4 kept before, 5 made for the three sets
}

TEST(ChunkPool, ThreadsShareOnePool) {
    Pool pool;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&pool] {
            for (int i = 0; i < 500; ++i) {
                Chunk* c = nullptr;
                ASSERT_EQ(pool.AcquireAvailableAudioChunk(&c, true), ERROR_OKAY);
                c->AllocInterchange(64, 48000);
                {
                    auto hold = pool.Lock();
                    pool.ReleaseAudioChunk(c, false);
                }
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_LE(pool.NumTrackedAudioChunks(), 10u);
    EXPECT_GE(pool.NumTrackedAudioChunks(), 1u);
}

}  // namespace

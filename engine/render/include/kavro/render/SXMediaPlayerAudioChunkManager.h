// The pool from which every stage of the audio chain takes its chunks and
// to which it returns them. Chunks are taken from the front of the free
// queue (or made new when none is free) and returned at its back; the pool
// keeps a returned chunk only while it knows fewer chunks than the target
// quantity (10) and destroys it otherwise, so kept chunks keep their memory
// and re-shaping them to a frame's size usually reuses it.
//
// Ownership: the pool owns every chunk it knows, handed out or free; its
// destructor destroys them all (chunks still handed out become invalid).
// Threading: one recursive mutex guards both containers. Operations with a
// `lock` argument take it only when asked; a caller already holding it
// (through Lock()) passes false.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <set>
#include <vector>

#include "kavro/playlist/SXMediaPlayerEnums.h"
#include "kavro/playlist/SXMediaPlayerError.h"

class SXMediaPlayerAudioChunk;
class SXMediaPlayerAudioChunkSet;

class SXMediaPlayerAudioChunkManager {
public:
    using Type = SXMediaPlayerError::Type;

    SXMediaPlayerAudioChunkManager() = default;
    SXMediaPlayerAudioChunkManager(const SXMediaPlayerAudioChunkManager&) = delete;
    SXMediaPlayerAudioChunkManager& operator=(const SXMediaPlayerAudioChunkManager&) = delete;
    ~SXMediaPlayerAudioChunkManager();

    // Every operation returns 1 when the pool is not valid.
    Type SetTargetAudioChunkQuantity(uint32_t quantity);
    // Returns 0; 2 for a null output.
    Type GetTargetAudioChunkQuantity(uint32_t* quantity);
    // Hands out the front free chunk, or a new empty one. Returns 0; 2 when
    // the pointer is null or already holds a chunk.
    Type AcquireAvailableAudioChunk(SXMediaPlayerAudioChunk** chunk, bool lock);
    // One chunk per layout, in ascending order, filed in the set under that
    // layout (the chunk's own shape is left). Returns 0; 2 for a null or
    // non-empty set or no layouts; on a failed acquisition the chunks
    // already filed go back, the set is emptied and the failure returned.
    Type AcquireAvailableAudioChunks(const std::set<SXMediaPlayerEnums::AudioChannelLayout>& layouts,
                                     SXMediaPlayerAudioChunkSet* set);
    // Takes a chunk back: kept at the back of the free queue while the pool
    // knows fewer chunks than the target, destroyed otherwise. A chunk that
    // is already free is left where it is. Returns 0; 2 for null.
    Type ReleaseAudioChunk(SXMediaPlayerAudioChunk* chunk, bool lock);
    // Releases each chunk (a destroyed chunk's entry becomes null), then
    // empties the vector. Returns 0; 2 for a null or empty vector.
    Type ReleaseAudioChunks(std::vector<SXMediaPlayerAudioChunk*>* chunks, bool lock);
    // Releases the set's chunks in layout order and destroys the set; at the
    // first failure (a null chunk) returns it and leaves the set holding the
    // chunks not yet released. Returns 0; 2 for null.
    Type ReleaseAudioChunkSet(SXMediaPlayerAudioChunkSet* set, bool lock);
    // Releases and destroys each set in order, taking it out of the vector;
    // at the first failure returns it, the vector then holding the sets not
    // yet destroyed. Returns 0; 2 for a null or empty vector.
    Type ReleaseAudioChunkSets(std::vector<SXMediaPlayerAudioChunkSet*>* sets, bool lock);
    // Handed-out plus free chunks; 0 when not valid.
    uint32_t NumTrackedAudioChunks();

    // Holds the pool's mutex for calls made with lock = false.
    std::unique_lock<std::recursive_mutex> Lock() { return std::unique_lock<std::recursive_mutex>(mutex_); }

private:
    Type AcquireUnsynced(SXMediaPlayerAudioChunk** chunk);
    Type ReleaseUnsynced(SXMediaPlayerAudioChunk* chunk, bool* destroyed);
    Type ReleaseSetUnsynced(SXMediaPlayerAudioChunkSet* set);
    // Runs `op` under the mutex when `lock` is set; 1 when not valid.
    template <typename Op>
    Type Guarded(bool lock, Op op);

    uint32_t targetQuantity_ = 10;
    std::deque<SXMediaPlayerAudioChunk*> free_;   // guarded by mutex_
    std::set<SXMediaPlayerAudioChunk*> tracked_;  // handed out; guarded by mutex_
    std::recursive_mutex mutex_;
    bool valid_ = true;
};

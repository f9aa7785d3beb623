/*
 * Lends out audio chunks and keeps returned ones for reuse. A chunk moves from free_ to tracked_
 * when acquired and back when released, or is deleted if the pool already meets its target. The
 * methods ending in Unsynced do the work and take no lock; the public ones wrap them in Guarded,
 * which checks valid_ and takes the mutex.
 */
#include "kavro/render/SXMediaPlayerAudioChunkManager.h"

#include <algorithm>

#include "kavro/render/SXMediaPlayerAudioChunk.h"
#include "kavro/render/SXMediaPlayerAudioChunkSet.h"

using namespace SXMediaPlayerError;
using Manager = SXMediaPlayerAudioChunkManager;
using Guard = std::lock_guard<std::recursive_mutex>;

Manager::~SXMediaPlayerAudioChunkManager() {
    Guard guard(mutex_);
    // Chunks still lent out are deleted too, so holders must stop using them before the manager
    // goes.
    for (SXMediaPlayerAudioChunk* chunk : free_)
        delete chunk;
    for (SXMediaPlayerAudioChunk* chunk : tracked_)
        delete chunk;
}

template <typename Op>
Type Manager::Guarded(bool lock, Op op) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    // Deferred, so the destructor unlocks only if the lock was taken here. A caller passing lock =
    // false must keep other threads out itself.
    std::unique_lock<std::recursive_mutex> guard(mutex_, std::defer_lock);
    if (lock)
        guard.lock();
    return op();
}

Type Manager::SetTargetAudioChunkQuantity(uint32_t quantity) {
    // No chunk is freed at this point; the new target is applied as chunks are released.
    return Guarded(true, [&] { return StoreValue(valid_, &targetQuantity_, quantity); });
}

Type Manager::GetTargetAudioChunkQuantity(uint32_t* quantity) {
    return Guarded(true, [&] { return GiveValue(valid_, quantity, targetQuantity_); });
}

Type Manager::AcquireUnsynced(SXMediaPlayerAudioChunk** chunk) {
    // The caller's pointer must start out null, so a chunk it still holds cannot be overwritten
    // and lost.
    if (!chunk || *chunk)
        return ERROR_INVALID_ARG;
    SXMediaPlayerAudioChunk* taken = nullptr;
    if (!free_.empty()) {
        taken = free_.front();
        free_.pop_front();
    } else {
        // The target does not limit creation, so demand can push the total above it. A reused
        // chunk keeps the state it was released with.
        taken = new SXMediaPlayerAudioChunk;
    }
    tracked_.insert(taken);
    *chunk = taken;
    return ERROR_OKAY;
}

Type Manager::AcquireAvailableAudioChunk(SXMediaPlayerAudioChunk** chunk, bool lock) {
    return Guarded(lock, [&] { return AcquireUnsynced(chunk); });
}

Type Manager::AcquireAvailableAudioChunks(const std::set<SXMediaPlayerEnums::AudioChannelLayout>& layouts,
                                          SXMediaPlayerAudioChunkSet* set) {
    return Guarded(true, [&] {
        if (!set || !set->chunks.empty() || layouts.empty())
            return ERROR_INVALID_ARG;
        // The layout serves as the key only; the caller still has to call Alloc on each chunk.
        for (auto layout : layouts) {
            SXMediaPlayerAudioChunk* chunk = nullptr;
            Type rc = AcquireUnsynced(&chunk);
            if (rc != ERROR_OKAY) {
                for (auto& entry : set->chunks)
                    ReleaseUnsynced(entry.second, nullptr);
                set->chunks.clear();
                return rc;
            }
            set->chunks[layout] = chunk;
        }
        return ERROR_OKAY;
    });
}

Type Manager::ReleaseUnsynced(SXMediaPlayerAudioChunk* chunk, bool* destroyed) {
    if (destroyed)
        *destroyed = false;
    if (!chunk)
        return ERROR_INVALID_ARG;
    // Handed back twice: it is free already and must not stand there twice.
    if (!tracked_.count(chunk) && std::find(free_.begin(), free_.end(), chunk) != free_.end())
        return ERROR_OKAY;
    // Erasing first keeps this chunk out of the count. With a target of 4, it is kept if 3 others
    // remain and deleted if 4 do. A chunk that is in neither container gets the same treatment, so
    // it must have been created with new.
    tracked_.erase(chunk);
    if (tracked_.size() + free_.size() < targetQuantity_) {
        free_.push_back(chunk);
    } else {
        delete chunk;
        if (destroyed)
            *destroyed = true;
    }
    return ERROR_OKAY;
}

Type Manager::ReleaseAudioChunk(SXMediaPlayerAudioChunk* chunk, bool lock) {
    return Guarded(lock, [&] { return ReleaseUnsynced(chunk, nullptr); });
}

Type Manager::ReleaseAudioChunks(std::vector<SXMediaPlayerAudioChunk*>* chunks, bool lock) {
    return Guarded(lock, [&] {
        if (!chunks || chunks->empty())
            return ERROR_INVALID_ARG;
        for (SXMediaPlayerAudioChunk*& chunk : *chunks) {
            bool destroyed = false;
            // The result is ignored, so a null entry does not stop the rest from going back.
            ReleaseUnsynced(chunk, &destroyed);
            if (destroyed)
                chunk = nullptr;
        }
        chunks->clear();
        return ERROR_OKAY;
    });
}

Type Manager::ReleaseSetUnsynced(SXMediaPlayerAudioChunkSet* set) {
    if (!set)
        return ERROR_INVALID_ARG;
    // Entries leave the set as their chunks go back, so that a set left by
    // a failure holds only chunks that are still its holder's.
    for (auto it = set->chunks.begin(); it != set->chunks.end(); it = set->chunks.erase(it)) {
        // A null entry ends the release here, and the set stays with the caller. After success the
        // set itself is deleted, and the caller's pointer to it is dead.
        Type rc = ReleaseUnsynced(it->second, nullptr);
        if (rc != ERROR_OKAY)
            return rc;
    }
    delete set;
    return ERROR_OKAY;
}

Type Manager::ReleaseAudioChunkSet(SXMediaPlayerAudioChunkSet* set, bool lock) {
    return Guarded(lock, [&] { return ReleaseSetUnsynced(set); });
}

Type Manager::ReleaseAudioChunkSets(std::vector<SXMediaPlayerAudioChunkSet*>* sets, bool lock) {
    return Guarded(lock, [&] {
        if (!sets || sets->empty())
            return ERROR_INVALID_ARG;
        // Destroyed sets leave the vector, which then holds only live ones.
        for (auto it = sets->begin(); it != sets->end(); it = sets->erase(it)) {
            // At the first failure, that set and those after it stay in the vector.
            Type rc = ReleaseSetUnsynced(*it);
            if (rc != ERROR_OKAY)
                return rc;
        }
        return ERROR_OKAY;
    });
}

uint32_t Manager::NumTrackedAudioChunks() {
    if (!valid_)
        return 0;
    Guard guard(mutex_);
    // Counts lent and free chunks together, the same total that a release compares with the
    // target.
    return static_cast<uint32_t>(tracked_.size() + free_.size());
}

// What the two keyed queues (SXMediaPlayerKeyedQueueHeapObjects and
// SXMediaPlayerKeyedQueueStackObjects) share: the queue's own
// (non-recursive) mutex, the answers of an unusable queue, and the calls
// that take the mutex and may return still holding it.
//
// Threading: the mutex guards the deriving queue's members.
#pragma once

#include <mutex>
#include <utility>

#include "kavro/playlist/SXMediaPlayerError.h"

class SXMediaPlayerKeyedQueueLocking {
public:
    SXMediaPlayerKeyedQueueLocking() = default;
    SXMediaPlayerKeyedQueueLocking(const SXMediaPlayerKeyedQueueLocking&) = delete;
    SXMediaPlayerKeyedQueueLocking& operator=(const SXMediaPlayerKeyedQueueLocking&) = delete;

    // The queue's lock, for callers that hold it across unsynced calls.
    std::mutex& Mutex() { return mutex_; }
    // Returns whether the queue can be used (its lock was set up).
    bool IsValid() const { return valid_; }

protected:
    ~SXMediaPlayerKeyedQueueLocking() = default;

    // Runs fn under the lock, which stays held on return when keepLocked is
    // set. Returns fn's answer; 1 when not valid and 2 for a null out, both
    // without taking the lock.
    template <typename Fn>
    SXMediaPlayerError::Type Locked(const void* out, bool keepLocked, Fn&& fn) {
        if (!valid_)
            return SXMediaPlayerError::ERROR_INVALID_OBJECT;
        if (out == nullptr)
            return SXMediaPlayerError::ERROR_INVALID_ARG;
        std::unique_lock<std::mutex> guard(mutex_);
        const SXMediaPlayerError::Type result = std::forward<Fn>(fn)();
        if (keepLocked)
            guard.release();
        return result;
    }
    // Runs fn, under the lock when lock is set. Returns fn's answer; 1 when
    // not valid.
    template <typename Fn>
    SXMediaPlayerError::Type MaybeLocked(bool lock, Fn&& fn) {
        if (!valid_)
            return SXMediaPlayerError::ERROR_INVALID_OBJECT;
        if (!lock)
            return std::forward<Fn>(fn)();
        std::lock_guard<std::mutex> guard(mutex_);
        return std::forward<Fn>(fn)();
    }
    // Whether the container is empty, under the lock; true when not valid.
    template <typename Container>
    bool EmptyLocked(const Container& container) {
        if (!valid_)
            return true;
        std::lock_guard<std::mutex> guard(mutex_);
        return container.empty();
    }
    // The container's size, under the lock; 1 when not valid.
    template <typename Container>
    unsigned int SizeLocked(const Container& container) {
        if (!valid_)
            return 1;
        std::lock_guard<std::mutex> guard(mutex_);
        return static_cast<unsigned int>(container.size());
    }

    std::mutex mutex_;  // guards the deriving queue's members
    // std::mutex cannot fail to set up, so a queue is always valid; the flag
    // keeps the answers of an unusable queue in one place.
    const bool valid_ = true;
};

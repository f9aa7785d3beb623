// The first-in, first-out queue through which render stages hand work to
// their threads, searchable and takeable by key.
//
// Elements are pointers to objects derived from
// SXMediaPlayerKeyedQueueEntry<Key>; the queue never owns them: it neither
// copies nor frees them, and whoever takes an element out (or empties the
// queue) disposes of it. Pushing stamps each element with the queue's next
// sequence number, which fixes its place in the order.
//
// Threading: every locked operation takes the queue's own (non-recursive)
// mutex; the *Unsynced operations, and PushBack with lock false, expect the
// caller to hold it. A call with keepLocked true returns with the mutex still
// held; the caller then makes further unsynced calls and releases it, e.g.
//     std::lock_guard<std::mutex> held(queue.Mutex(), std::adopt_lock);
// Walking without taking: GetFront(&e, false, true), then GetNextUnsynced
// until it answers ERROR_CONTAINER_ELEMENT_ACCESS_FAILURE, then release. A
// keyed lookup ends a walk; a new front lookup starts one.
#pragma once

#include <map>
#include <mutex>
#include <new>
#include <set>

#include "kavro/playlist/SXMediaPlayerError.h"
#include "kavro/playlist/SXMediaPlayerKeyedQueueEntry.h"
#include "kavro/render/SXMediaPlayerKeyedQueueLocking.h"

template <typename Key, typename T>
class SXMediaPlayerKeyedQueueHeapObjects : public SXMediaPlayerKeyedQueueLocking {
public:
    SXMediaPlayerKeyedQueueHeapObjects() : cursor_(order_.end()) {}
    // Drops every queued element without freeing it.
    ~SXMediaPlayerKeyedQueueHeapObjects() {
        std::lock_guard<std::mutex> guard(mutex_);
        order_.clear();
        index_.clear();
        cursor_ = order_.end();
    }

    // Queues the element behind every element already queued, taking the
    // lock when asked. Returns 0; 1 when the queue is not valid; 2 for a
    // null element; 5 when an element with the same key is queued (or memory
    // ran out), the queue being unchanged and the element still the caller's.
    SXMediaPlayerError::Type PushBack(T*& element, bool lock) {
        return MaybeLocked(lock, [&] { return PushBackUnsynced(element); });
    }

    // Writes the oldest element to *out and, when take is set, takes it out.
    // The lock is held on return when keepLocked is set (also on failure,
    // except for the codes 1 and 2). Returns 0; 1 when not valid; 2 for a
    // null out; 24 when the queue is empty.
    SXMediaPlayerError::Type GetFront(T** out, bool take, bool keepLocked) {
        return Locked(out, keepLocked, [&] { return GetFrontUnsynced(out, take); });
    }

    // As GetFront, the caller holding the lock. Ends any walk and starts a
    // new one on the element after the front. Returns 0; 1; 2; 24 (empty).
    SXMediaPlayerError::Type GetFrontUnsynced(T** out, bool take) {
        if (!valid_)
            return SXMediaPlayerError::ERROR_INVALID_OBJECT;
        cursor_ = order_.end();
        if (out == nullptr)
            return SXMediaPlayerError::ERROR_INVALID_ARG;
        if (order_.empty())
            return SXMediaPlayerError::ERROR_CONTAINER_ELEMENT_ACCESS_FAILURE;
        auto front = order_.begin();
        *out = *front;
        cursor_ = std::next(front);
        if (take) {
            index_.erase((*front)->GetKey());
            order_.erase(front);
        }
        return SXMediaPlayerError::ERROR_OKAY;
    }

    // Writes the element with the key to *out and, when take is set, takes
    // it out; the lock stays held on return when keepLocked is set (except
    // for the codes 1 and 2). Returns 0; 1 when not valid; 2 for a null out;
    // 24 when no element has the key.
    SXMediaPlayerError::Type Get(const Key& key, T** out, bool take, bool keepLocked) {
        return Locked(out, keepLocked, [&] { return GetUnsynced(key, out, take); });
    }

    // As Get, the caller holding the lock; ends any walk. Returns 0; 1; 2;
    // 24 (no such key).
    SXMediaPlayerError::Type GetUnsynced(const Key& key, T** out, bool take) {
        if (!valid_)
            return SXMediaPlayerError::ERROR_INVALID_OBJECT;
        cursor_ = order_.end();
        if (out == nullptr)
            return SXMediaPlayerError::ERROR_INVALID_ARG;
        auto found = index_.find(key);
        if (found == index_.end())
            return SXMediaPlayerError::ERROR_CONTAINER_ELEMENT_ACCESS_FAILURE;
        *out = found->second;
        if (take) {
            order_.erase(found->second);
            index_.erase(found);
        }
        return SXMediaPlayerError::ERROR_OKAY;
    }

    // Writes the element at the walk's cursor to *out and advances it; the
    // lock stays held on return when keepLocked is set (except for the codes
    // 1 and 2). Returns 0; 1 when not valid; 2 for a null out; 24 when the
    // walk is over or none was started.
    SXMediaPlayerError::Type GetNext(T** out, bool keepLocked) {
        return Locked(out, keepLocked, [&] { return GetNextUnsynced(out); });
    }

    // As GetNext, the caller holding the lock. Returns 0; 1; 2; 24.
    SXMediaPlayerError::Type GetNextUnsynced(T** out) {
        if (!valid_)
            return SXMediaPlayerError::ERROR_INVALID_OBJECT;
        if (out == nullptr)
            return SXMediaPlayerError::ERROR_INVALID_ARG;
        if (cursor_ == order_.end())
            return SXMediaPlayerError::ERROR_CONTAINER_ELEMENT_ACCESS_FAILURE;
        *out = *cursor_;
        ++cursor_;
        return SXMediaPlayerError::ERROR_OKAY;
    }

    // Returns true when the queue holds nothing or is not valid.
    bool Empty() { return EmptyLocked(order_); }

    // Returns the number of queued elements; 1 when the queue is not valid.
    unsigned int Size() { return SizeLocked(order_); }

private:
    struct ByCounter {
        bool operator()(const T* a, const T* b) const { return a->GetBigCounter() < b->GetBigCounter(); }
    };
    using Order = std::set<T*, ByCounter>;

    SXMediaPlayerError::Type PushBackUnsynced(T*& element) {
        if (element == nullptr)
            return SXMediaPlayerError::ERROR_INVALID_ARG;
        const Key key = element->GetKey();
        if (index_.find(key) != index_.end())
            return SXMediaPlayerError::ERROR_OP_FAILED;
        const unsigned long long previous = element->GetBigCounter();
        element->SetBigCounter(nextCounter_++);
        try {
            auto placed = order_.insert(element);
            if (!placed.second) {
                element->SetBigCounter(previous);
                return SXMediaPlayerError::ERROR_OP_FAILED;
            }
            try {
                index_.emplace(key, element);
            } catch (const std::bad_alloc&) {
                order_.erase(placed.first);
                element->SetBigCounter(previous);
                return SXMediaPlayerError::ERROR_OP_FAILED;
            }
        } catch (const std::bad_alloc&) {
            element->SetBigCounter(previous);
            return SXMediaPlayerError::ERROR_OP_FAILED;
        }
        return SXMediaPlayerError::ERROR_OKAY;
    }

    // Guarded by the mutex.
    Order order_;
    std::map<Key, T*> index_;
    typename Order::iterator cursor_;  // next element of a walk; end() when none
    unsigned long long nextCounter_ = 0;
};

// The by-value twin of SXMediaPlayerKeyedQueueHeapObjects: the queue through
// which stages hand requests (import, generation, render requests) to their
// threads. It keeps its own copy of every element, so a caller pushes a
// record and may then drop or reuse it; taking an element out copies it
// into the caller's record.
//
// Elements derive from SXMediaPlayerKeyedQueueEntry<Key> and are copyable.
// Pushing stamps the queue's copy with the next sequence number, which fixes
// its place in the order; a key can be queued only once at a time. Copies
// are made with the element's copy constructor and copy assignment, so an
// element whose copy moves what it owns (an import request's user data)
// hands it on with each copy.
//
// Threading: every locked operation takes the queue's own (non-recursive)
// mutex; the *Unsynced operations, and PushBack with lock false, expect the
// caller to hold it. A call with keepLocked true returns with the mutex still
// held, to be released by the caller, e.g.
//     std::lock_guard<std::mutex> held(queue.Mutex(), std::adopt_lock);
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <set>

#include "kavro/playlist/SXMediaPlayerError.h"
#include "kavro/playlist/SXMediaPlayerKeyedQueueEntry.h"
#include "kavro/render/SXMediaPlayerKeyedQueueLocking.h"

template <typename Key, typename T>
class SXMediaPlayerKeyedQueueStackObjects : public SXMediaPlayerKeyedQueueLocking {
public:
    SXMediaPlayerKeyedQueueStackObjects() = default;
    // Destroys every queued copy.
    ~SXMediaPlayerKeyedQueueStackObjects() = default;

    // Queues a copy of the element behind every element already queued,
    // taking the lock when asked; the element itself is stamped with the
    // sequence number too. Returns 0; 1 when the queue is not valid; 5 when
    // an element with the same key is queued or memory ran out (the queue is
    // unchanged then).
    SXMediaPlayerError::Type PushBack(T& element, bool lock) {
        return MaybeLocked(lock, [&] { return PushBackUnsynced(element); });
    }

    // Copies the oldest element into *out and, when pop is set, takes it
    // out. The lock is held on return when keepLocked is set (except for the
    // codes 1 and 2). Returns 0; 1 when not valid; 2 for a null out; 24 when
    // the queue is empty.
    SXMediaPlayerError::Type GetFront(T* out, bool pop, bool keepLocked) {
        return Locked(out, keepLocked, [&] { return GetFrontUnsynced(out, pop); });
    }
    // As GetFront, the caller holding the lock.
    SXMediaPlayerError::Type GetFrontUnsynced(T* out, bool pop) {
        if (!valid_)
            return SXMediaPlayerError::ERROR_INVALID_OBJECT;
        if (out == nullptr)
            return SXMediaPlayerError::ERROR_INVALID_ARG;
        if (order_.empty())
            return SXMediaPlayerError::ERROR_CONTAINER_ELEMENT_ACCESS_FAILURE;
        return Hand(order_.begin(), out, pop);
    }

    // Copies the element with the key into *out and, when pop is set, takes
    // it out; the lock stays held on return when keepLocked is set (except
    // for the codes 1 and 2). Returns 0; 1 when not valid; 2 for a null out;
    // 24 when no element has the key.
    SXMediaPlayerError::Type Get(const Key& key, T* out, bool pop, bool keepLocked) {
        return Locked(out, keepLocked, [&] { return GetUnsynced(key, out, pop); });
    }
    // As Get, the caller holding the lock.
    SXMediaPlayerError::Type GetUnsynced(const Key& key, T* out, bool pop) {
        if (!valid_)
            return SXMediaPlayerError::ERROR_INVALID_OBJECT;
        if (out == nullptr)
            return SXMediaPlayerError::ERROR_INVALID_ARG;
        auto found = index_.find(key);
        if (found == index_.end())
            return SXMediaPlayerError::ERROR_CONTAINER_ELEMENT_ACCESS_FAILURE;
        return Hand(found->second, out, pop);
    }

    // Takes the element with the key out and destroys the queue's copy.
    // Returns 0; 1 when not valid; 24 when no element has the key.
    SXMediaPlayerError::Type Pop(const Key& key) {
        if (!valid_)
            return SXMediaPlayerError::ERROR_INVALID_OBJECT;
        std::lock_guard<std::mutex> guard(mutex_);
        return PopUnsynced(key);
    }
    // As Pop, the caller holding the lock.
    SXMediaPlayerError::Type PopUnsynced(const Key& key) {
        if (!valid_)
            return SXMediaPlayerError::ERROR_INVALID_OBJECT;
        auto found = index_.find(key);
        if (found == index_.end())
            return SXMediaPlayerError::ERROR_CONTAINER_ELEMENT_ACCESS_FAILURE;
        order_.erase(found->second);
        index_.erase(found);
        return SXMediaPlayerError::ERROR_OKAY;
    }

    // Returns true when the queue holds nothing or is not valid.
    bool Empty() { return EmptyLocked(order_); }

    // Returns the number of queued elements; 1 when the queue is not valid.
    unsigned int Size() { return SizeLocked(order_); }

private:
    struct ByCounter {
        bool operator()(const std::unique_ptr<T>& a, const std::unique_ptr<T>& b) const {
            return a->GetBigCounter() < b->GetBigCounter();
        }
    };
    using Order = std::set<std::unique_ptr<T>, ByCounter>;

    SXMediaPlayerError::Type Hand(typename Order::iterator at, T* out, bool pop) {
        *out = **at;
        if (pop) {
            index_.erase((*at)->GetKey());
            order_.erase(at);
        }
        return SXMediaPlayerError::ERROR_OKAY;
    }

    SXMediaPlayerError::Type PushBackUnsynced(T& element) {
        try {
            const Key key = element.GetKey();
            if (index_.find(key) != index_.end())
                return SXMediaPlayerError::ERROR_OP_FAILED;
            const unsigned long long previous = element.GetBigCounter();
            element.SetBigCounter(nextCounter_);
            std::unique_ptr<T> copy;
            try {
                copy = std::make_unique<T>(element);
            } catch (...) {
                element.SetBigCounter(previous);
                throw;
            }
            auto placed = order_.insert(std::move(copy));
            if (!placed.second)
                return SXMediaPlayerError::ERROR_OP_FAILED;
            try {
                index_.emplace(key, placed.first);
            } catch (const std::bad_alloc&) {
                order_.erase(placed.first);
                return SXMediaPlayerError::ERROR_OP_FAILED;
            }
            ++nextCounter_;
        } catch (const std::bad_alloc&) {
            return SXMediaPlayerError::ERROR_OP_FAILED;
        }
        return SXMediaPlayerError::ERROR_OKAY;
    }

    // Guarded by the mutex.
    Order order_;
    std::map<Key, typename Order::iterator> index_;
    unsigned long long nextCounter_ = 0;
};

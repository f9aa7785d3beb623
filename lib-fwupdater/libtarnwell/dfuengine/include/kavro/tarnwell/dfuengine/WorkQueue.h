// The event queue of an engine: an unbounded first-in first-out queue that one
// event thread drains.
//
// Ownership: holds copies of its items. Threading: any thread adds; one thread
// takes. close() wakes the taker and makes it stop.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>

namespace kavro::tarnwell {

template <typename T>
class WorkQueue {
public:
    // Appends the item and wakes the taker.
    void addWorkItem(T item) {
        std::lock_guard<std::mutex> hold(mutex_);
        items_.push_back(std::move(item));
        condition_.notify_one();
    }
    // Waits while the queue is empty, then takes the front item. Returns false
    // once the queue has been closed.
    bool getWorkItem(T& item) {
        std::unique_lock<std::mutex> hold(mutex_);
        condition_.wait(hold, [this] { return closed_ || !items_.empty(); });
        if (closed_) {
            return false;
        }
        item = std::move(items_.front());
        items_.pop_front();
        return true;
    }
    // Drops the items and makes every later getWorkItem return false.
    void close() {
        std::lock_guard<std::mutex> hold(mutex_);
        closed_ = true;
        items_.clear();
        condition_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable condition_;
    std::deque<T> items_;  // guarded by mutex_
    bool closed_ = false;  // guarded by mutex_
};

}  // namespace kavro::tarnwell

// The hand-over event of the player's threads: an int flag with a mutex and
// a condition variable. A poster sets the flag and wakes one waiter; a
// waiter sleeps until the flag is set, consumes it and leaves the event
// reset. Signals are not counted: two posts before one wait release that
// wait once. Waits have no time limit; a thread that must stop has its run
// flag cleared, is posted once and is joined.
//
// Threading: every operation may be called from any thread.
#pragma once

#include <condition_variable>
#include <mutex>

class SXMediaPlayerThreadEvent {
public:
    SXMediaPlayerThreadEvent() = default;
    SXMediaPlayerThreadEvent(const SXMediaPlayerThreadEvent&) = delete;
    SXMediaPlayerThreadEvent& operator=(const SXMediaPlayerThreadEvent&) = delete;

    // Sets the flag and wakes a waiter.
    void Signal() {
        std::lock_guard<std::mutex> guard(mutex_);
        flag_ = 1;
        condition_.notify_all();
    }
    // Blocks until the flag is set, then resets it.
    void Wait() {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            condition_.wait(lock, [this] { return flag_ == 1; });
            flag_ = 0;
        }
        Reset();
    }
    // Clears the flag.
    void Reset() {
        std::lock_guard<std::mutex> guard(mutex_);
        flag_ = 0;
        condition_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable condition_;
    int flag_ = 0;  // guarded by mutex_
};

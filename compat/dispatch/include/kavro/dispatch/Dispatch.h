// Serial work queues, timer sources and counting semaphores.
//
// A Queue runs the blocks given to it one after another on a worker thread of
// its own. MainQueue() is the process's main queue: there is no host GUI
// thread here, so it is one more worker thread, made on first use and kept
// for the life of the process.
//
// A TimerSource fires its handler on its queue every interval. One timer
// thread serves every source of the process. A tick that comes while the
// handler is still waiting or running on the queue is merged into it (the
// handler runs once for both), as a timer that nobody keeps up with should.
// Cancel() guarantees that no handler starts after it returns and, unless
// it is called from the handler itself, that a handler already running has
// returned: an owner may destroy what the handler touches right after.
//
// Semaphore is a counter with a mutex and a condition variable.
//
// Threading: every member of all three classes may be called from any
// thread. Destroying a Queue runs what was given to it before it returns.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace kdispatch {

using Block = std::function<void()>;

class Queue {
public:
    // `label` names the worker thread (cut to 15 bytes) for debuggers.
    explicit Queue(const char* label = "kdispatch");
    ~Queue();
    Queue(const Queue&) = delete;
    Queue& operator=(const Queue&) = delete;

    // Runs `block` on the queue's thread after what was given before.
    void Async(Block block);
    // Runs `block` on the queue's thread and returns when it has run. Called
    // on the queue's own thread it runs `block` at once (it would otherwise
    // wait for itself).
    void Sync(const Block& block);
    // True on the queue's own thread.
    bool IsCurrent() const;

private:
    void Run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Block> blocks_;  // guarded by mutex_
    bool stopping_ = false;     // guarded by mutex_
    std::thread worker_;
};

// The process's main queue.
Queue& MainQueue();

class TimerSource {
public:
    // A source that first fires `startDelayNs` from now, then every
    // `intervalNs` (at least 1 ms), on `queue`. `leewayNs` is the lateness
    // the caller accepts; firing is never early. The source runs at once.
    static std::shared_ptr<TimerSource> Create(uint64_t intervalNs, uint64_t leewayNs, Queue& queue, Block handler,
                                               uint64_t startDelayNs = 0);
    ~TimerSource();
    TimerSource(const TimerSource&) = delete;
    TimerSource& operator=(const TimerSource&) = delete;

    // Stops the source (see the file comment). Further calls do nothing.
    void Cancel();
    bool IsCancelled() const;
    uint64_t IntervalNs() const { return intervalNs_; }
    uint64_t LeewayNs() const { return leewayNs_; }

private:
    friend class TimerThread;
    TimerSource(uint64_t intervalNs, uint64_t leewayNs, Queue& queue, Block handler);
    // Called by the timer thread at a tick: puts the handler on the queue
    // unless it is there already.
    void Fire();
    void RunHandler();

    const uint64_t intervalNs_;
    const uint64_t leewayNs_;
    Queue& queue_;
    Block handler_;
    std::weak_ptr<TimerSource> self_;

    mutable std::mutex mutex_;
    std::condition_variable idle_;
    bool cancelled_ = false;  // guarded by mutex_
    bool pending_ = false;    // a run is on the queue; guarded by mutex_
    bool running_ = false;    // guarded by mutex_
    bool queueing_ = false;   // guarded by mutex_: Fire is handing a run to the queue
    std::thread::id runningOn_;
};

class Semaphore {
public:
    explicit Semaphore(long value = 0) : value_(value) {}

    // Adds one and wakes one waiter.
    void Signal();
    // Takes one, waiting up to `timeoutNs` (forever for UINT64_MAX). Returns
    // true when one was taken, false on time-out.
    bool Wait(uint64_t timeoutNs = UINT64_MAX);

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    long value_;  // guarded by mutex_
};

}  // namespace kdispatch

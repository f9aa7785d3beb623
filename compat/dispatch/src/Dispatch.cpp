/*
 * Runs blocks on worker threads and puts timer handlers on them at each tick. Each queue has one
 * thread draining a locked deque, and one detached timer thread sleeps until the earliest entry in
 * a time-ordered map is due. A tick passes from that thread through Fire to the queue's Async, and
 * from there to RunHandler on the queue's thread. Flags under the source's mutex tie these steps
 * to Cancel, which waits on them. Semaphore stands apart and shares no state with the rest.
 */
#include "kavro/dispatch/Dispatch.h"

#include <pthread.h>

#include <algorithm>
#include <map>
#include <string>

namespace kdispatch {

using Clock = std::chrono::steady_clock;

// ---------------------------------------------------------------------------
// Queue

Queue::Queue(const char* label) {
    worker_ = std::thread([this] { Run(); });
    // Linux takes thread names of at most 15 bytes plus the terminator and rejects longer ones,
    // hence the cut.
    const std::string name = std::string(label ? label : "kdispatch").substr(0, 15);
    pthread_setname_np(worker_.native_handle(), name.c_str());
}

Queue::~Queue() {
    {
        // Set under the mutex so that the worker cannot miss it between testing its condition and
        // going to sleep.
        std::lock_guard<std::mutex> guard(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable())
        worker_.join();
}

void Queue::Async(Block block) {
    // An empty block would throw std::bad_function_call on the worker when its turn came.
    if (!block)
        return;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        blocks_.push_back(std::move(block));
    }
    wake_.notify_one();
}

void Queue::Sync(const Block& block) {
    if (!block)
        return;
    if (IsCurrent()) {
        block();
        return;
    }
    std::mutex doneMutex;
    std::condition_variable doneChanged;
    bool done = false;
    Async([&] {
        block();
        std::lock_guard<std::mutex> guard(doneMutex);
        done = true;
        // Notified with the mutex held: the caller owns these locals on its stack and may destroy
        // them as soon as it can see done.
        doneChanged.notify_all();
    });
    std::unique_lock<std::mutex> lock(doneMutex);
    doneChanged.wait(lock, [&] { return done; });
}

bool Queue::IsCurrent() const {
    return std::this_thread::get_id() == worker_.get_id();
}

void Queue::Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !blocks_.empty(); });
        // The wait also ends when stopping, so an empty deque here means stop; while blocks
        // remain, they run first.
        if (blocks_.empty())
            return;  // stopping, and everything given has run
        Block block = std::move(blocks_.front());
        blocks_.pop_front();
        // Unlocked during the run so that the block itself, or other threads, can call Async on
        // this queue.
        lock.unlock();
        block();
        lock.lock();
    }
}

Queue& MainQueue() {
    // Never destroyed: handlers may still be given to it while the process
    // exits.
    static Queue* main = new Queue("kdispatch-main");
    return *main;
}

// ---------------------------------------------------------------------------
// The timer thread

class TimerThread {
public:
    static TimerThread& Get() {
        static TimerThread* thread = new TimerThread;  // lives as long as the process
        return *thread;
    }

    void Add(const std::shared_ptr<TimerSource>& source, Clock::time_point first) {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            due_.emplace(first, source);
        }
        wake_.notify_one();
    }

private:
    TimerThread() {
        std::thread worker([this] { Run(); });
        pthread_setname_np(worker.native_handle(), "kdispatch-timer");
        worker.detach();
    }

    void Run() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            if (due_.empty()) {
                wake_.wait(lock);
                continue;
            }
            const Clock::time_point next = due_.begin()->first;
            if (Clock::now() < next) {
                // May end early when Add brings a source due sooner, so the loop looks up the
                // first entry again.
                wake_.wait_until(lock, next);
                continue;
            }
            std::weak_ptr<TimerSource> weak = due_.begin()->second;
            due_.erase(due_.begin());
            std::shared_ptr<TimerSource> source = weak.lock();
            // IsCancelled takes the source's mutex while this thread's mutex is held, so Add must
            // not be called with a source's mutex held.
            if (!source || source->IsCancelled())
                continue;
            // The next tick counts from this one's due time, so firing does
            // not drift; a tick missed altogether is skipped.
            Clock::time_point following = next + std::chrono::nanoseconds(source->intervalNs_);
            const Clock::time_point now = Clock::now();
            // With a 10 ms interval and a tick due at 100 ms, handling it at 103 gives 110;
            // handling it at 125 finds 110 already past and gives 135.
            if (following <= now)
                following = now + std::chrono::nanoseconds(source->intervalNs_);
            due_.emplace(following, weak);
            lock.unlock();
            source->Fire();
            // This may be the last reference; dropping it before relocking runs the destructor
            // without the map's mutex.
            source.reset();
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::multimap<Clock::time_point, std::weak_ptr<TimerSource>> due_;  // guarded by mutex_
};

// ---------------------------------------------------------------------------
// TimerSource

TimerSource::TimerSource(uint64_t intervalNs, uint64_t leewayNs, Queue& queue, Block handler)
    : intervalNs_(std::max<uint64_t>(intervalNs, 1000000)),
      leewayNs_(leewayNs),
      queue_(queue),
      handler_(std::move(handler)) {}

std::shared_ptr<TimerSource> TimerSource::Create(uint64_t intervalNs, uint64_t leewayNs, Queue& queue, Block handler,
                                                 uint64_t startDelayNs) {
    if (!handler)
        return nullptr;
    std::shared_ptr<TimerSource> source(new TimerSource(intervalNs, leewayNs, queue, std::move(handler)));
    // Set before Add, since the timer thread may call Fire at once and Fire needs self_ to keep
    // the source alive.
    source->self_ = source;
    TimerThread::Get().Add(source, Clock::now() + std::chrono::nanoseconds(startDelayNs));
    return source;
}

TimerSource::~TimerSource() {
    Cancel();
}

void TimerSource::Cancel() {
    std::unique_lock<std::mutex> lock(mutex_);
    cancelled_ = true;
    // From inside the handler the run in progress is the caller's own.
    if (running_ && runningOn_ == std::this_thread::get_id())
        return;
    // A run still waiting on the queue is not waited for: it holds its own reference and returns
    // when it sees cancelled_.
    idle_.wait(lock, [this] { return !running_ && !queueing_; });
}

bool TimerSource::IsCancelled() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return cancelled_;
}

void TimerSource::Fire() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // A run still waiting on the queue stands for this tick too, so a slow queue holds at most
        // one waiting run per source.
        if (cancelled_ || pending_)
            return;
        pending_ = true;
        queueing_ = true;
    }
    // The queued run keeps the source alive; a cancelled source runs nothing.
    // A cancel waits until the run is handed over: the owner may destroy the
    // queue right after cancelling.
    std::shared_ptr<TimerSource> keep = self_.lock();
    if (keep)
        queue_.Async([keep] { keep->RunHandler(); });
    {
        std::lock_guard<std::mutex> guard(mutex_);
        queueing_ = false;
    }
    idle_.notify_all();
}

void TimerSource::RunHandler() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        pending_ = false;
        if (cancelled_)
            return;
        running_ = true;
        runningOn_ = std::this_thread::get_id();
    }
    handler_();
    {
        std::lock_guard<std::mutex> guard(mutex_);
        running_ = false;
        runningOn_ = std::thread::id();
    }
    // Safe after unlocking because the queued block still holds a reference to the source.
    idle_.notify_all();
}

// ---------------------------------------------------------------------------
// Semaphore

void Semaphore::Signal() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        ++value_;
    }
    changed_.notify_one();
}

bool Semaphore::Wait(uint64_t timeoutNs) {
    std::unique_lock<std::mutex> lock(mutex_);
    const auto ready = [this] { return value_ > 0; };
    // Handled apart because UINT64_MAX converted to signed nanoseconds becomes -1, which would
    // time out at once.
    if (timeoutNs == UINT64_MAX) {
        changed_.wait(lock, ready);
    } else if (!changed_.wait_for(lock, std::chrono::nanoseconds(timeoutNs), ready)) {
        return false;
    }
    // The mutex is still held from the test, so no other waiter can take the same unit and the
    // count stays at zero or above.
    --value_;
    return true;
}

}  // namespace kdispatch

// The background thread of a stand-in service (an indexing walk, a queue of
// played transfers) with the lock and the wake-up it shares with the
// service's message handlers.
//
// The owner starts the thread with a loop that waits on `wake` under
// `mutex` and ends once `stopping` is true; stop() sets it, wakes the loop
// and joins the thread. Call stop() before the members the loop uses go
// away (the destructor stops too, as a last resort).
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace kavro::services {

// Lets a held lock go for the rest of the scope and takes it back at its
// end: for reports and sends that must not run under the worker's mutex.
class ScopedUnlock {
public:
    explicit ScopedUnlock(std::unique_lock<std::mutex>& lock) : mLock(lock) { mLock.unlock(); }
    ~ScopedUnlock() { mLock.lock(); }
    ScopedUnlock(const ScopedUnlock&) = delete;
    ScopedUnlock& operator=(const ScopedUnlock&) = delete;

private:
    std::unique_lock<std::mutex>& mLock;
};

class ServiceWorker {
public:
    ServiceWorker() = default;
    ~ServiceWorker() { stop(); }
    ServiceWorker(const ServiceWorker&) = delete;
    ServiceWorker& operator=(const ServiceWorker&) = delete;

    void start(std::function<void()> loop) { mThread = std::thread(std::move(loop)); }
    // Ends the loop and waits for it (from any thread but the loop's own).
    void stop() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        if (mThread.joinable()) {
            mThread.join();
        }
    }

    std::mutex mutex;
    std::condition_variable wake;  // with mutex
    bool stopping = false;         // guarded by mutex

private:
    std::thread mThread;
};

}  // namespace kavro::services

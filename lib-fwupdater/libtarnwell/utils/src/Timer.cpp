#include "kavro/tarnwell/utils/Timer.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "kavro/tarnwell/utils/TimeScale.h"

namespace kavro::tarnwell {

// Shared by the timer and its thread, so the thread outlives the timer safely.
struct Timer::State {
    std::mutex mutex_;
    std::condition_variable condition_;
    bool cancelled_ = false;  // guarded by mutex_
    std::mutex finishedMutex_;
    std::condition_variable finishedCondition_;
    bool finished_ = false;                  // guarded by finishedMutex_
    std::atomic<std::thread::id> thread_{};  // the timer's thread, set by itself first
};

namespace {

void RunTimer(std::shared_ptr<Timer::State> state, std::chrono::nanoseconds length, std::function<void()> callback) {
    state->thread_.store(std::this_thread::get_id());
    const auto deadline = std::chrono::steady_clock::now() + length;
    {
        std::unique_lock<std::mutex> hold(state->mutex_);
        while (!state->cancelled_) {
            if (std::chrono::steady_clock::now() >= deadline) {
                callback();
                break;
            }
            state->condition_.wait_until(hold, deadline);
        }
    }
    callback = nullptr;
    std::lock_guard<std::mutex> hold(state->finishedMutex_);
    state->finished_ = true;
    state->finishedCondition_.notify_all();
}

}  // namespace

Timer::Timer(unsigned int seconds, std::function<void()> callback) : state_(std::make_shared<State>()) {
    std::thread(RunTimer, state_, scaledSeconds(seconds), std::move(callback)).detach();
}

Timer::~Timer() {
    if (std::this_thread::get_id() == state_->thread_.load()) {
        // Destroyed from its own callback: the lock is already held there.
        state_->cancelled_ = true;
        return;
    }
    {
        std::lock_guard<std::mutex> hold(state_->mutex_);
        state_->cancelled_ = true;
        state_->condition_.notify_all();
    }
    std::unique_lock<std::mutex> hold(state_->finishedMutex_);
    state_->finishedCondition_.wait(hold, [this] { return state_->finished_; });
}

}  // namespace kavro::tarnwell

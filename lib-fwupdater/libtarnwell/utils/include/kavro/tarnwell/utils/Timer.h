// A one-shot time-out in whole seconds (of the library's time scale) that
// calls its function on a thread of its own.
//
// It fires at most once and never after its destruction has begun; the
// destructor waits for a callback that is running. The callback runs while
// the timer's thread holds the timer's lock; a callback that destroys its own
// timer does not wait for itself.
//
// Ownership: the thread shares the timer's state, so it never touches a
// destroyed timer. Threading: construct and destroy from any thread.
#pragma once

#include <functional>
#include <memory>

namespace kavro::tarnwell {

class Timer {
public:
    // Starts the time-out at once. Throws std::system_error when no thread can
    // be started.
    Timer(unsigned int seconds, std::function<void()> callback);
    // Cancels the time-out and returns once the timer's thread has let go.
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace kavro::tarnwell

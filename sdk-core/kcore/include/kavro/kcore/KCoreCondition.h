// kcore::Condition: a condition variable used with a kcore::Mutex.
#pragma once

#include "kavro/kcore/KCoreMutex.h"
#include "kavro/kcore/kcore.h"

namespace kcore {

class Condition {
public:
    Condition();
    virtual ~Condition();
    Condition(const Condition&) = delete;
    Condition& operator=(const Condition&) = delete;

    // 1 when the mutex or the condition handle is missing, otherwise the
    // result of the C function (KCORE_COND_TIMEDOUT when a wait timed out).
    // The caller holds the mutex (once) and re-checks its predicate.
    int wait(Mutex* mutex);
    int timedWait(Mutex* mutex, kcore_timespec* deadline);  // absolute, wall clock
    int relWait(Mutex* mutex, int milliseconds);
    void signal();
    void broadcast();
    kcore_cond* getInternal() const { return mHandle; }

private:
    kcore_cond* mHandle;
};

}  // namespace kcore

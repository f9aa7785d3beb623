// kcore::Mutex: a recursive mutex over a kcore mutex handle.
#pragma once

#include "kavro/kcore/kcore.h"

namespace kcore {

class Mutex {
public:
    Mutex();
    virtual ~Mutex();
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    // Both do nothing when the handle could not be made.
    void lock();
    void unlock();
    kcore_mutex* getInternal() const { return mHandle; }

private:
    kcore_mutex* mHandle;
};

void sleep(int milliseconds);

}  // namespace kcore

// kcore::AutoLock: holds a kcore::Mutex for the lifetime of a scope.
#pragma once

#include "kavro/kcore/KCoreMutex.h"

namespace kcore {

class AutoLock {
public:
    // A null mutex, or one without a handle, is neither locked nor unlocked.
    explicit AutoLock(Mutex* mutex);
    virtual ~AutoLock();
    AutoLock(const AutoLock&) = delete;
    AutoLock& operator=(const AutoLock&) = delete;

private:
    Mutex* mMutex;
};

}  // namespace kcore

#include "kavro/kcore/KCoreAutoLock.h"
#include "kavro/kcore/KCoreCondition.h"
#include "kavro/kcore/KCoreMutex.h"

namespace kcore {

Mutex::Mutex() : mHandle(kcore_mutex_create()) {
    if (mHandle && kcore_mutex_init(mHandle, nullptr) != 0) {
        kcore_mutex_destroy(mHandle);
        mHandle = nullptr;
    }
}

Mutex::~Mutex() {
    // Cleared, so that a static mutex used after its destruction at exit
    // does nothing instead of touching freed memory.
    kcore_mutex* handle = mHandle;
    mHandle = nullptr;
    if (handle)
        kcore_mutex_destroy(handle);
}

void Mutex::lock() {
    if (mHandle)
        kcore_mutex_lock(mHandle);
}

void Mutex::unlock() {
    if (mHandle)
        kcore_mutex_unlock(mHandle);
}

void sleep(int milliseconds) {
    kcore_sleep(milliseconds);
}

Condition::Condition() : mHandle(kcore_cond_create()) {
    if (mHandle && kcore_cond_init(mHandle, nullptr) != 0) {
        kcore_cond_destroy(mHandle);
        mHandle = nullptr;
    }
}

Condition::~Condition() {
    if (mHandle)
        kcore_cond_destroy(mHandle);
}

int Condition::wait(Mutex* mutex) {
    if (!mHandle || !mutex || !mutex->getInternal())
        return 1;
    return kcore_cond_wait(mHandle, mutex->getInternal());
}

int Condition::timedWait(Mutex* mutex, kcore_timespec* deadline) {
    if (!mHandle || !mutex || !mutex->getInternal())
        return 1;
    return kcore_cond_timedwait(mHandle, mutex->getInternal(), deadline);
}

int Condition::relWait(Mutex* mutex, int milliseconds) {
    if (!mHandle || !mutex || !mutex->getInternal())
        return 1;
    return kcore_cond_relwait(mHandle, mutex->getInternal(), milliseconds);
}

void Condition::signal() {
    if (mHandle)
        kcore_cond_signal(mHandle);
}

void Condition::broadcast() {
    if (mHandle)
        kcore_cond_broadcast(mHandle);
}

AutoLock::AutoLock(Mutex* mutex) : mMutex(mutex && mutex->getInternal() ? mutex : nullptr) {
    if (mMutex)
        mMutex->lock();
}

AutoLock::~AutoLock() {
    if (mMutex)
        mMutex->unlock();
}

}  // namespace kcore

// Scope guard over a POSIX mutex, the lock kind of the playlist and its
// entries. Operations with a `lock` flag pass it as `take`.
#pragma once

#include <pthread.h>

class PosixLock {
public:
    explicit PosixLock(pthread_mutex_t* mutex, bool take = true) : mutex_(take ? mutex : nullptr) {
        if (mutex_)
            pthread_mutex_lock(mutex_);
    }
    ~PosixLock() { Release(); }
    // Releases early (before a parse or a notification).
    void Release() {
        if (mutex_)
            pthread_mutex_unlock(mutex_);
        mutex_ = nullptr;
    }
    PosixLock(const PosixLock&) = delete;
    PosixLock& operator=(const PosixLock&) = delete;

private:
    pthread_mutex_t* mutex_;
};

// The reverse: lets go of a mutex the caller holds for the scope (a call that
// takes it itself) and takes it back at the end.
class PosixUnlock {
public:
    explicit PosixUnlock(pthread_mutex_t* mutex) : mutex_(mutex) { pthread_mutex_unlock(mutex_); }
    ~PosixUnlock() { pthread_mutex_lock(mutex_); }
    PosixUnlock(const PosixUnlock&) = delete;
    PosixUnlock& operator=(const PosixUnlock&) = delete;

private:
    pthread_mutex_t* mutex_;
};

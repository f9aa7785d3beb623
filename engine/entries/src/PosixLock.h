// Scope guard over a POSIX mutex, the lock kind of every entry lock.
#pragma once

#include <pthread.h>

class PosixLock {
public:
    explicit PosixLock(pthread_mutex_t* mutex) : mutex_(mutex) { pthread_mutex_lock(mutex_); }
    ~PosixLock() { pthread_mutex_unlock(mutex_); }
    PosixLock(const PosixLock&) = delete;
    PosixLock& operator=(const PosixLock&) = delete;

private:
    pthread_mutex_t* mutex_;
};

// Scope guard over one of the playlist's POSIX mutexes, taken only when the
// caller asks (operations with a `lock` flag).
#pragma once

#include <pthread.h>

class PlayListGuard {
public:
    explicit PlayListGuard(pthread_mutex_t* mutex, bool take = true) : mutex_(take ? mutex : nullptr) {
        if (mutex_)
            pthread_mutex_lock(mutex_);
    }
    ~PlayListGuard() { Release(); }
    // Releases early (before a parse or a notification).
    void Release() {
        if (mutex_)
            pthread_mutex_unlock(mutex_);
        mutex_ = nullptr;
    }
    PlayListGuard(const PlayListGuard&) = delete;
    PlayListGuard& operator=(const PlayListGuard&) = delete;

private:
    pthread_mutex_t* mutex_;
};

// Holds the transition locks of several entries at once: taken in the order
// given (each entry once, null entries skipped) and released in reverse, at
// destruction or earlier through Release. The locks are not recursive: the
// holder reads the entries' transitions directly, not through operations
// that take the lock again.
#pragma once

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "kavro/entries/SXMediaPlayerPlayListEntry.h"

class SXMediaPlayerTransitionLocks {
public:
    explicit SXMediaPlayerTransitionLocks(std::initializer_list<SXMediaPlayerPlayListEntry*> entries) {
        for (SXMediaPlayerPlayListEntry* e : entries) {
            if (e && std::find(held_.begin(), held_.end(), e) == held_.end()) {
                e->LockTransition();
                held_.push_back(e);
            }
        }
    }
    ~SXMediaPlayerTransitionLocks() { Release(); }
    SXMediaPlayerTransitionLocks(const SXMediaPlayerTransitionLocks&) = delete;
    SXMediaPlayerTransitionLocks& operator=(const SXMediaPlayerTransitionLocks&) = delete;

    void Release() {
        for (auto it = held_.rbegin(); it != held_.rend(); ++it)
            (*it)->UnlockTransition();
        held_.clear();
    }

private:
    std::vector<SXMediaPlayerPlayListEntry*> held_;
};

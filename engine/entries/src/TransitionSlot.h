// The one transition an entry owns, kept behind the entry's transition lock:
// replacing it by a copy, taking over a template entry's, and reading a
// stored one (converted from the old revision when it has no duration).
#pragma once

#include <pthread.h>

#include <cmath>
#include <memory>

#include <kavro/playlist/PosixLock.h>
#include "kavro/editing/SXMediaPlayerMath.h"
#include "kavro/playlist/SXMediaPlayerError.h"

class SXMediaPlayerSerializationObject;

namespace TransitionSlot {

// Under the lock, deletes the held transition and keeps a copy of `source`
// (none for null). Returns 0; 1 when the lock is not ready; 5 when the copy
// fails (the slot is then empty).
template <typename T>
SXMediaPlayerError::Type Replace(bool lockReady, pthread_mutex_t* lock, T*& slot, T* source) {
    if (!lockReady)
        return SXMediaPlayerError::ERROR_INVALID_OBJECT;
    PosixLock guard(lock);
    delete slot;
    slot = nullptr;
    if (!source)
        return SXMediaPlayerError::ERROR_OKAY;
    slot = T::Copy(source);
    return slot ? SXMediaPlayerError::ERROR_OKAY : SXMediaPlayerError::ERROR_OP_FAILED;
}

// Copies the template's transition under the template's lock, then, under
// this entry's lock, replaces the held one by the copy (none when the
// template has none). The two locks are never held together.
template <typename T>
void TakeOver(bool templateLockReady, pthread_mutex_t* templateLock, T* templateSlot, pthread_mutex_t* lock, T*& slot) {
    T* copy = nullptr;
    if (templateLockReady) {
        PosixLock guard(templateLock);
        if (templateSlot)
            copy = T::Copy(templateSlot);
    }
    PosixLock guard(lock);
    delete slot;
    slot = copy;
}

// Makes the stored transition of `node`; one of the old revision (duration
// within 1e-9 of 0) is converted with the seconds `used` gives (false when
// they cannot be had), then `attach` keeps a copy. Returns whether every
// step succeeded.
template <typename T, typename Used, typename Attach>
bool ReadStored(SXMediaPlayerSerializationObject* node, Used used, Attach attach) {
    std::unique_ptr<T> made(T::Create(node));
    double seconds = 0;
    if (!made || made->GetDurationSeconds(&seconds) != SXMediaPlayerError::ERROR_OKAY)
        return false;
    if (std::fabs(seconds) <= SXMediaPlayerMath::frameCountDeltaPrecision) {
        double entrySeconds = 0;
        bool convert = true;
        if (!used(&entrySeconds, &convert))
            return false;
        if (convert && made->ConvertRev0toRev1(entrySeconds) != SXMediaPlayerError::ERROR_OKAY)
            return false;
    }
    return attach(made.get()) == SXMediaPlayerError::ERROR_OKAY;
}

}  // namespace TransitionSlot

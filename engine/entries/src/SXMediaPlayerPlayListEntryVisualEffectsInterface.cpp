/*
 * Keeps the importer user data and Kronos settings of a playlist entry, for entry classes that
 * inherit from it. The user data is held as an owned copy: callers' objects are copied in and out,
 * and a mutex guards the pointer once the object is built. The Kronos settings are read and
 * written without that mutex. Setters and getters ask EffectsEntryIsValid first, while assignment
 * and destruction depend on whether the mutex could be created.
 */
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualEffectsInterface.h"

#include <kavro/playlist/PosixLock.h>
#include "kavro/serialization/SXMediaPlayerImporterUserData.h"

using namespace SXMediaPlayerError;
using Holder = SXMediaPlayerPlayListEntryVisualEffectsHolder;

Holder::SXMediaPlayerPlayListEntryVisualEffectsHolder() {
    importerUserDataLockReady_ = pthread_mutex_init(&importerUserDataLock_, nullptr) == 0;
}

Holder::SXMediaPlayerPlayListEntryVisualEffectsHolder(const Holder& other)
    : SXMediaPlayerPlayListEntryVisualEffectsInterface(other) {
    importerUserDataLockReady_ = pthread_mutex_init(&importerUserDataLock_, nullptr) == 0;
    // Without a mutex the copy must not hold user data, since the destructor would return before
    // freeing it.
    if (!importerUserDataLockReady_ || !other.EffectsEntryIsValid())
        return;
    CopyEffectsSettings(other);
    importerUserData_ = CopyUserDataOf(other);
}

Holder& Holder::operator=(const Holder& other) {
    // Self-assignment has to stop here, because the next step frees the very user data that would
    // then be copied.
    if (this == &other || !importerUserDataLockReady_)
        return *this;
    ReplaceUserData(nullptr);
    CopyEffectsSettings(other);
    // The source's mutex is released before ReplaceUserData takes this one. They are not held
    // together, so a = b and b = a on two threads cannot deadlock.
    ReplaceUserData(CopyUserDataOf(other));
    return *this;
}

Holder::~SXMediaPlayerPlayListEntryVisualEffectsHolder() {
    if (!importerUserDataLockReady_)
        return;
    // Must come before the destroy, as ReplaceUserData locks the mutex.
    ReplaceUserData(nullptr);
    pthread_mutex_destroy(&importerUserDataLock_);
}

// Leaves out the user data, which callers copy separately through CopyUserDataOf. The trivial flag
// does travel with the settings.
void Holder::CopyEffectsSettings(const Holder& other) {
    importerUserDataIsTrivial_ = other.importerUserDataIsTrivial_;
    kronosEngaged_ = other.kronosEngaged_;
    kronosScale_ = other.kronosScale_;
    kronosStrength_ = other.kronosStrength_;
    kronosShutterTime_ = other.kronosShutterTime_;
    kronosShutterSamples_ = other.kronosShutterSamples_;
    kronosAutoShutterTime_ = other.kronosAutoShutterTime_;
}

bool Holder::SameEffects(const Holder& other) const {
    {
        // Entries that hold importer user data never compare equal.
        PosixLock mine(&importerUserDataLock_);
        if (importerUserData_)
            return false;
    }
    if (&other != this) {
        PosixLock theirs(&other.importerUserDataLock_);
        if (other.importerUserData_)
            return false;
    }
    return importerUserDataIsTrivial_ == other.importerUserDataIsTrivial_ && kronosEngaged_ == other.kronosEngaged_ &&
           kronosScale_ == other.kronosScale_ && kronosStrength_ == other.kronosStrength_ &&
           kronosShutterTime_ == other.kronosShutterTime_ && kronosShutterSamples_ == other.kronosShutterSamples_ &&
           kronosAutoShutterTime_ == other.kronosAutoShutterTime_;
}

// The caller owns the returned object. Null can mean that the source has no user data or that it
// has no mutex.
SXMediaPlayerImporterUserData* Holder::CopyUserDataOf(const Holder& other) {
    if (!other.importerUserDataLockReady_)
        return nullptr;
    PosixLock guard(&other.importerUserDataLock_);
    return other.importerUserData_ ? SXMediaPlayerImporterUserData::Copy(other.importerUserData_) : nullptr;
}

// Takes ownership of data and frees what was held; null just clears it. Passing the pointer
// already held would store a deleted object.
void Holder::ReplaceUserData(SXMediaPlayerImporterUserData* data) {
    PosixLock guard(&importerUserDataLock_);
    delete importerUserData_;
    importerUserData_ = data;
}

SXMediaPlayerError::Type Holder::SetImporterUserData(SXMediaPlayerImporterUserData* data) {
    if (!EffectsEntryIsValid())
        return ERROR_INVALID_OBJECT;
    {
        PosixLock guard(&importerUserDataLock_);
        // Equal data leaves the trivial flag alone and raises no change notice.
        if (importerUserData_ && data && *data == *importerUserData_)
            return ERROR_OKAY;
        delete importerUserData_;
        importerUserData_ = nullptr;
        if (data) {
            importerUserData_ = SXMediaPlayerImporterUserData::Copy(data);
            if (!importerUserData_)
                return ERROR_OP_FAILED;
        }
        importerUserDataIsTrivial_ = false;
    }
    // Runs after the guard's block has ended, so the code it calls may itself use methods that
    // take the mutex.
    EffectsUserDataChanged();
    return ERROR_OKAY;
}

SXMediaPlayerError::Type Holder::GetImporterUserData(SXMediaPlayerImporterUserData* destination, int* subtype) {
    if (!EffectsEntryIsValid())
        return ERROR_INVALID_OBJECT;
    if (!destination && !subtype)
        return ERROR_INVALID_ARG;
    PosixLock guard(&importerUserDataLock_);
    if (!importerUserData_)
        return ERROR_INVALID_OP;
    // Written before the destination is checked, so a caller can pass a null destination to learn
    // the subtype, then call again with a matching object.
    if (subtype)
        *subtype = static_cast<int>(importerUserData_->GetSubtype());
    if (!destination)
        return ERROR_OKAY;
    if (importerUserData_->Size() != 0 && destination->GetSubtype() != importerUserData_->GetSubtype())
        return ERROR_INVALID_ARG;
    return destination->performCopy(importerUserData_);
}

// Returns with the mutex held, so each success needs an UnlockImporterUserData on the same thread.
// The mutex has default attributes: until then that thread must not call SetImporterUserData,
// GetImporterUserData or ImporterUserDataIsTrivial, which lock it too.
SXMediaPlayerError::Type Holder::LockImporterUserData() {
    if (!EffectsEntryIsValid())
        return ERROR_INVALID_OBJECT;
    pthread_mutex_lock(&importerUserDataLock_);
    return ERROR_OKAY;
}

SXMediaPlayerError::Type Holder::UnlockImporterUserData() {
    if (!EffectsEntryIsValid())
        return ERROR_INVALID_OBJECT;
    pthread_mutex_unlock(&importerUserDataLock_);
    return ERROR_OKAY;
}

SXMediaPlayerError::Type Holder::SetImporterUserDataIsTrivial() {
    return EffectsEntryIsValid() ? ERROR_OKAY : ERROR_INVALID_OBJECT;
}

bool Holder::ImporterUserDataIsTrivial() {
    if (!EffectsEntryIsValid())
        return false;
    PosixLock guard(&importerUserDataLock_);
    // No user data counts as trivial whatever the flag says: after SetImporterUserData(nullptr)
    // the flag is false, yet the answer is true.
    return !importerUserData_ || importerUserDataIsTrivial_;
}

SXMediaPlayerError::Type Holder::EngageKronos(bool engage) {
    return StoreValue(EffectsEntryIsValid(), &kronosEngaged_, engage);
}

bool Holder::KronosIsEngaged() {
    return EffectsEntryIsValid() && kronosEngaged_;
}

SXMediaPlayerError::Type Holder::SetKronosScale(double value) {
    return StoreValue(EffectsEntryIsValid(), &kronosScale_, value);
}

SXMediaPlayerError::Type Holder::GetKronosScale(double* value) {
    return GiveValue(EffectsEntryIsValid(), value, kronosScale_);
}

SXMediaPlayerError::Type Holder::SetKronosStrength(double value) {
    return StoreValue(EffectsEntryIsValid(), &kronosStrength_, value);
}

SXMediaPlayerError::Type Holder::GetKronosStrength(double* value) {
    return GiveValue(EffectsEntryIsValid(), value, kronosStrength_);
}

SXMediaPlayerError::Type Holder::SetKronosShutterTime(double value) {
    return StoreValue(EffectsEntryIsValid(), &kronosShutterTime_, value);
}

SXMediaPlayerError::Type Holder::GetKronosShutterTime(double* value) {
    return GiveValue(EffectsEntryIsValid(), value, kronosShutterTime_);
}

SXMediaPlayerError::Type Holder::SetKronosShutterSamples(double value) {
    return StoreValue(EffectsEntryIsValid(), &kronosShutterSamples_, value);
}

SXMediaPlayerError::Type Holder::GetKronosShutterSamples(double* value) {
    return GiveValue(EffectsEntryIsValid(), value, kronosShutterSamples_);
}

SXMediaPlayerError::Type Holder::SetKronosAutoShutterTime(bool value) {
    // Stored as a number; the getter reads any nonzero value as true.
    return StoreValue(EffectsEntryIsValid(), &kronosAutoShutterTime_, value ? 1 : 0);
}

SXMediaPlayerError::Type Holder::GetKronosAutoShutterTime(bool* value) {
    return GiveValue(EffectsEntryIsValid(), value, kronosAutoShutterTime_ != 0);
}

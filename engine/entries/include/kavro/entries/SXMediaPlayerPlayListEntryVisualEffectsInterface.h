// SXMediaPlayerPlayListEntryVisualEffectsInterface is the view through which
// the rest of the engine reaches a clip's retiming settings (optical flow
// through the Kronos kit) and the state of its importer user data, whatever
// the visual kind (video entries and still-image sets).
//
// SXMediaPlayerPlayListEntryVisualEffectsHolder implements it once for the
// kinds: it holds the user data behind its own lock, the marked-trivial flag
// and the retiming settings; the kind tells it whether the entry is valid
// and hears when the user data changed.
//
// Ownership: the holder owns its user data (copied in, deleted with it).
// Threading: the user data and its flag are guarded by the user-data lock;
// the retiming settings are not locked. An operation on two entries takes
// this entry's lock before the other's.
#pragma once

#include <pthread.h>

#include "kavro/playlist/SXMediaPlayerError.h"

class SXMediaPlayerImporterUserData;

class SXMediaPlayerPlayListEntryVisualEffectsInterface {
public:
    virtual ~SXMediaPlayerPlayListEntryVisualEffectsInterface() = default;

    // Importer user data (the clip's look for its importer), behind the
    // entry's importer user data lock.
    // Stores a copy (null removes it); data equal to the held data changes
    // nothing. Returns 0; 5 when the copy fails (no data held then).
    virtual SXMediaPlayerError::Type SetImporterUserData(SXMediaPlayerImporterUserData* data) = 0;
    // Copies the held data into `destination` (performCopy) and/or gives its
    // subtype. Returns 0; 2 when both are null or the destination's subtype
    // differs from non-empty held data; 4 without data; performCopy's status.
    virtual SXMediaPlayerError::Type GetImporterUserData(SXMediaPlayerImporterUserData* destination, int* subtype) = 0;
    virtual SXMediaPlayerError::Type LockImporterUserData() = 0;
    // The held data, for a caller between Lock and Unlock; not to be kept.
    virtual SXMediaPlayerImporterUserData* ImporterUserData() = 0;
    virtual SXMediaPlayerError::Type UnlockImporterUserData() = 0;
    // Changes nothing. Returns 0.
    virtual SXMediaPlayerError::Type SetImporterUserDataIsTrivial() = 0;
    // True when no data is held or the trivial flag is set.
    virtual bool ImporterUserDataIsTrivial() = 0;
    // Retiming settings, stored and handed on as they are. Setters return 0
    // (1 when invalid); getters also 2 for a null output.
    virtual SXMediaPlayerError::Type EngageKronos(bool engage) = 0;
    virtual bool KronosIsEngaged() = 0;
    virtual SXMediaPlayerError::Type SetKronosScale(double value) = 0;
    virtual SXMediaPlayerError::Type GetKronosScale(double* value) = 0;
    virtual SXMediaPlayerError::Type SetKronosStrength(double value) = 0;
    virtual SXMediaPlayerError::Type GetKronosStrength(double* value) = 0;
    virtual SXMediaPlayerError::Type SetKronosShutterTime(double value) = 0;
    virtual SXMediaPlayerError::Type GetKronosShutterTime(double* value) = 0;
    virtual SXMediaPlayerError::Type SetKronosShutterSamples(double value) = 0;
    virtual SXMediaPlayerError::Type GetKronosShutterSamples(double* value) = 0;
    virtual SXMediaPlayerError::Type SetKronosAutoShutterTime(bool value) = 0;
    virtual SXMediaPlayerError::Type GetKronosAutoShutterTime(bool* value) = 0;
};

class SXMediaPlayerPlayListEntryVisualEffectsHolder : public SXMediaPlayerPlayListEntryVisualEffectsInterface {
public:
    // Each behaves as the interface says; 1 when the entry is invalid.
    SXMediaPlayerError::Type SetImporterUserData(SXMediaPlayerImporterUserData* data) override;
    SXMediaPlayerError::Type GetImporterUserData(SXMediaPlayerImporterUserData* destination, int* subtype) override;
    SXMediaPlayerError::Type LockImporterUserData() override;
    SXMediaPlayerImporterUserData* ImporterUserData() override { return importerUserData_; }
    SXMediaPlayerError::Type UnlockImporterUserData() override;
    SXMediaPlayerError::Type SetImporterUserDataIsTrivial() override;
    bool ImporterUserDataIsTrivial() override;
    SXMediaPlayerError::Type EngageKronos(bool engage) override;
    bool KronosIsEngaged() override;
    SXMediaPlayerError::Type SetKronosScale(double value) override;
    SXMediaPlayerError::Type GetKronosScale(double* value) override;
    SXMediaPlayerError::Type SetKronosStrength(double value) override;
    SXMediaPlayerError::Type GetKronosStrength(double* value) override;
    SXMediaPlayerError::Type SetKronosShutterTime(double value) override;
    SXMediaPlayerError::Type GetKronosShutterTime(double* value) override;
    SXMediaPlayerError::Type SetKronosShutterSamples(double value) override;
    SXMediaPlayerError::Type GetKronosShutterSamples(double* value) override;
    SXMediaPlayerError::Type SetKronosAutoShutterTime(bool value) override;
    SXMediaPlayerError::Type GetKronosAutoShutterTime(bool* value) override;

protected:
    // The lock is made here; EffectsLockReady() tells whether it was.
    SXMediaPlayerPlayListEntryVisualEffectsHolder();
    // Copies the settings and, under the other's lock, its user data (when
    // the other entry is valid).
    SXMediaPlayerPlayListEntryVisualEffectsHolder(const SXMediaPlayerPlayListEntryVisualEffectsHolder& other);
    // Drops the own user data, then copies as the copy constructor does.
    SXMediaPlayerPlayListEntryVisualEffectsHolder& operator=(
        const SXMediaPlayerPlayListEntryVisualEffectsHolder& other);
    ~SXMediaPlayerPlayListEntryVisualEffectsHolder() override;

    // Whether the entry is valid (every operation answers 1 when not).
    virtual bool EffectsEntryIsValid() const = 0;
    // Called after the user data was replaced (the kinds ask for a new
    // thumbnail).
    virtual void EffectsUserDataChanged() = 0;

    bool EffectsLockReady() const { return importerUserDataLockReady_; }
    // Copies the retiming settings and the marked-trivial flag.
    void CopyEffectsSettings(const SXMediaPlayerPlayListEntryVisualEffectsHolder& other);
    // True when neither entry holds user data and the flag and settings are
    // equal (NaN never equals). Takes this lock, then the other's.
    bool SameEffects(const SXMediaPlayerPlayListEntryVisualEffectsHolder& other) const;
    // A copy of the other entry's user data, taken under its lock, or null.
    static SXMediaPlayerImporterUserData* CopyUserDataOf(const SXMediaPlayerPlayListEntryVisualEffectsHolder& other);
    // Replaces the held user data under this entry's lock.
    void ReplaceUserData(SXMediaPlayerImporterUserData* data);

    SXMediaPlayerImporterUserData* importerUserData_ = nullptr;  // owned; guarded by importerUserDataLock_
    bool importerUserDataIsTrivial_ = true;                      // guarded by importerUserDataLock_
    mutable pthread_mutex_t importerUserDataLock_;
    bool importerUserDataLockReady_ = false;
    bool kronosEngaged_ = true;
    double kronosScale_ = 0.2;
    double kronosStrength_ = 1.0;
    double kronosShutterTime_ = 0.0;
    double kronosShutterSamples_ = 1.0;
    int kronosAutoShutterTime_ = 0;  // a bool kept in 32 bits
};

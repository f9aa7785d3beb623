// Asset-editing playlists: a small playlist that edits one entry of a
// storyboard (its original playlist) together with the neighbours the edit
// needs. An editing view plays and scrubs it while one asset is trimmed or
// changed; its play head and the original's follow each other, and its edits
// are written into the original's entries.
//
// SXMediaPlayerPlayListAssetEditing is the abstract base of every kind;
// SXMediaPlayerPlayListAssetEditingStoryboard the base of those made from a
// storyboard (the sources and the transition editor). The base keeps the link
// to the original, the play-head-state listeners and the outside-window
// state, and answers 4 to Serialize and Deserialize: these playlists are not
// persisted as playlists.
//
// The window: the playlist may span more than the part of the entry the
// original uses; its normalized points mark that part, and the original's
// play head is meaningful to it only inside. Listeners hear 1 when the
// original's play head leaves the window and 0 when it comes back.
//
// Ownership: the caller that extracted the playlist owns it and deletes it
// after the original has released it; the original is not owned. Listeners
// are stored as duplicates the playlist owns.
//
// Threading: two plain mutexes. The link mutex guards the original and every
// use of its entries, and the outside-window state; the listener mutex guards
// the listeners and is taken inside the link mutex when they are called. The
// original hands its play head over while holding its own extraction mutex,
// so the order is: original's extraction mutex, link mutex, listener mutex.
// Reports to the original go through its play-head setter that takes no
// extraction mutex. Listeners run on the thread that moved the original's
// play head, with both mutexes held.
#pragma once

#include <pthread.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "kavro/playlist/SXMediaPlayerPlayList.h"

class SXMediaPlayerPlayListExtractable;

class SXMediaPlayerPlayListAssetEditing : public SXMediaPlayerPlayList {
public:
    // What the original needs to map its play head into this playlist: the
    // original entry edited and, for the kinds that have them, the frame
    // counts of the window (total T and maximum M of a variable-length
    // source, the maximum transition D of the transition editor).
    struct PlayHeadMappingBasis {
        SXMediaPlayerPlayListEntry* primary = nullptr;
        unsigned int totalFrames = 0;
        unsigned int maximumFrames = 0;
        unsigned int maximumDuration = 0;
        // The primary entry's normalized point in, when the kind reads it
        // under its link mutex (its edits change it under that mutex);
        // otherwise the original reads it itself.
        bool pointInGiven = false;
        double pointIn = 0.0;
    };

    SXMediaPlayerPlayListAssetEditing();
    ~SXMediaPlayerPlayListAssetEditing() override;

    // The base playlist made and both mutexes initialised.
    bool IsValid() const { return valid_; }

    // Sets the own play head (a failure returned at once, nothing reported);
    // then, when linked and `notifyOriginal`, hands it to the original
    // (NotifyOrgPlayListOfPlayHeadLocation) and returns that. Returns 0; 1
    // when not valid; the base setter's failure.
    virtual SXMediaPlayerError::Type SetFrameIndexPlayHeadLocation(unsigned int frame, bool notify,
                                                                   bool notifyOriginal);
    SXMediaPlayerError::Type SetFrameIndexPlayHeadLocation(unsigned int frame, bool notify) override;
    virtual SXMediaPlayerError::Type SetNormalizedPlayHeadLocation(double location, bool notify, bool notifyOriginal);
    SXMediaPlayerError::Type SetNormalizedPlayHeadLocation(double location, bool notify) override;

    // Stores the procedure's duplicate. Returns 0; 1 when not valid; 2 for
    // null; 5 when no duplicate could be made.
    virtual SXMediaPlayerError::Type AddPlayHeadStateChangeNotificationRequest(
        GlobalCallerCallType_uint32_t_Procedure* procedure);
    // Destroys every stored duplicate equivalent to `procedure`. Returns 0;
    // 1; 2 for null.
    virtual SXMediaPlayerError::Type RemovePlayHeadStateChangeNotificationRequest(
        GlobalCallerCallType_uint32_t_Procedure* procedure);
    // Returns 0; 1 when not valid.
    virtual SXMediaPlayerError::Type RemoveAllPlayHeadStateChangeNotificationRequests();

    // Whether `entry` is the original entry this playlist edits.
    virtual bool IsEditingPrimaryEntry(SXMediaPlayerPlayListEntry* entry) = 0;
    // The original's properties-have-changed flag (false when detached), and
    // its clearing, setting and inhibit switch (nothing when detached).
    virtual bool ExtractablePlayListBeingEditedPropertiesHaveChanged() = 0;
    virtual void ClearExtractablePlayListBeingEditedPropertiesHaveChanged() = 0;
    virtual void SetExtractablePlayListBeingEditedPropertiesHaveChanged(bool value) = 0;
    virtual void InhibitSetExtractablePlayListBeingEditedPropertiesHaveChanged(bool inhibit) = 0;
    // False when not valid or detached, else whether the original is
    // template-locked.
    virtual bool IsEditingEntryExtractedFromTemplateLockedPlayList();
    // Hands the own play head to the original as a frame index through its
    // SetFrameIndexPlayHeadLocation(frame, true, false), which does not hand
    // it back. Takes the link mutex.
    virtual SXMediaPlayerError::Type NotifyOrgPlayListOfPlayHeadLocation() = 0;
    // Forgets the original and every original entry remembered, under the
    // link mutex. Called by the original's release.
    virtual SXMediaPlayerError::Type DetachFromOriginalPlayList() = 0;
    // The original's play head, mapped into this playlist's normalized
    // range: inside [point in, point out] it moves the play head there; else
    // the play head parks at the nearer point. Listeners hear each change of
    // the outside-window state. Returns 0; 1 when not valid; a point read's
    // or the play-head setter's failure.
    virtual SXMediaPlayerError::Type SetNormalizedPlayHeadLocationPerOriginalPlayHeadLocation(double location);
    // The original entry edited and the counts its mapping needs (see
    // PlayHeadMappingBasis). Returns 0; 5 for a kind that offers no mapping.
    virtual SXMediaPlayerError::Type GetPlayHeadMappingBasis(PlayHeadMappingBasis* basis);

    // Not persisted through this interface: 4.
    SXMediaPlayerError::Type Serialize(SXMediaPlayerSerializationObject* node) override;
    SXMediaPlayerError::Type Deserialize(SXMediaPlayerSerializationObject* node) override;

protected:
    friend class SXMediaPlayerPlayListExtractable;

    // The kinds' shared forms of the original's properties-have-changed
    // flag (under the link mutex; the setter calls the original with it
    // released): not valid, the query answers true and the others do
    // nothing; detached, false and nothing.
    bool ForwardedPropertiesHaveChanged();
    void ForwardClearPropertiesHaveChanged();
    void ForwardSetPropertiesHaveChanged(bool value);
    void ForwardInhibitPropertiesHaveChanged(bool inhibit);
    // The kind and `entry`'s track and index in the original (0 and 0 when
    // detached); `lock` takes the link mutex. Returns 0; 1 when not valid;
    // 4 for a null entry; the lookup's failure.
    SXMediaPlayerError::Type SelectionIdentifiersOf(SXMediaPlayerPlayListEntry* entry, unsigned int* kind,
                                                    unsigned int* track, unsigned int* index, bool lock);

    // Sets the original (the extraction's half of the link). Takes the link
    // mutex.
    void LinkOriginal(SXMediaPlayerPlayListExtractable* original);
    // Stores `state` and, when it differs from the stored one, tells every
    // listener. The caller holds the link mutex.
    void ChangeOutsideWindowState(uint32_t state);

    pthread_mutex_t linkMutex_;
    SXMediaPlayerPlayListExtractable* original_ = nullptr;  // guarded by linkMutex_; not owned
    uint32_t outsideWindow_ = 0;                            // guarded by linkMutex_

private:
    pthread_mutex_t listenerMutex_;
    std::vector<std::unique_ptr<GlobalCallerCallType_uint32_t_Procedure>> listeners_;  // guarded by listenerMutex_
    bool linkMutexInitialised_ = false;
    bool listenerMutexInitialised_ = false;
    bool valid_ = false;
};

class SXMediaPlayerPlayListAssetEditingStoryboard : public SXMediaPlayerPlayListAssetEditing {
public:
    // False here; the source-bin kinds answer true.
    virtual bool RepresentsSourceBinAsset() { return false; }
    // The playlist kind and the track and index of the edited entry in the
    // original (0 and 0 when detached); `lock` takes the link mutex. Null
    // outputs are skipped. Returns 0; 1 when not valid; 4 without an edited
    // entry; the lookup's failure.
    virtual SXMediaPlayerError::Type GetSelectionIdentifiers(unsigned int* kind, unsigned int* track,
                                                             unsigned int* index, bool lock) = 0;
};

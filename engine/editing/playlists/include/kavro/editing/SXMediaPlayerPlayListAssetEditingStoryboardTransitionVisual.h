// The transition editor: the asset-editing playlist (kind 17) that edits
// the transition between two neighbouring entries of a storyboard's track:
// how long it lasts, its visual and audible kinds and the audible control
// point. The storyboard makes it when a transition is extracted.
//
// It plays a short local timeline of copies of the two entries and their
// attached audible entries (visual and audible track 0, indices 0 and 1),
// cut so that it begins where the transition begins and lasts as long as the
// longest allowed transition: the transition, then as much of the next entry
// as that would cover. Every change is made on the storyboard's own entries
// (an entry's transition is the one into the entry after it), after which
// the storyboard is laid out again and the local copies are cut again.
//
// Duration limits in frames, at the storyboard's rate: with P the primary
// entry's playable frames, o the previous entry's transition and Q the next
// entry's playable frames, k the next entry's own transition (transitions
// rounded up to whole frames), the maximum is P - o when that is at most
// Q - k, else Q - k - 1. The differences are signed: a neighbour's
// transition longer than an entry leaves no room rather than wrapping.
//
// Ownership: the six remembered entries belong to the storyboard; the copies
// belong to this playlist; the caller that extracted it owns it.
//
// Threading: every operation on the storyboard's entries holds the link
// mutex and the transition locks of the entries it reads, taken in the
// order primary, primary audible, previous visual, previous audible, next
// visual, next audible and released in reverse. The storyboard's
// properties-have-changed flag is set with the link mutex released.
#pragma once

#include <string>

#include "kavro/editing/SXMediaPlayerPlayListAssetEditing.h"
#include "kavro/playlist/SXMediaPlayerEnums.h"

class SXMediaPlayerPlayListEntryTransitionAudible;
class SXMediaPlayerPlayListStoryboard;
class SXMediaPlayerPlayListEntryTransitionVisual;

class SXMediaPlayerPlayListAssetEditingStoryboardTransitionVisual : public SXMediaPlayerPlayListAssetEditingStoryboard {
public:
    // A new editor over copies of `visual` (which must carry a transition),
    // its attached `audible` (also with a transition) and the next pair,
    // with the previous pair when both of it are given; null unless the
    // entries are attached in `original` as named, `original`'s properties
    // can be read and the copies placed, and the local timeline can be cut.
    static SXMediaPlayerPlayListAssetEditingStoryboardTransitionVisual* Create(
        SXMediaPlayerPlayListExtractable* original, SXMediaPlayerPlayListEntryVisual* previousVisual,
        SXMediaPlayerPlayListEntryAudible* previousAudible, SXMediaPlayerPlayListEntryVisual* visual,
        SXMediaPlayerPlayListEntryAudible* audible, SXMediaPlayerPlayListEntryVisual* nextVisual,
        SXMediaPlayerPlayListEntryAudible* nextAudible);

    unsigned int GetType() const override { return 17; }

    // Sets the transition of the primary entry and of its audible to
    // `seconds`, within the limits (see the file comment); two frames at
    // least. With `clampAllowed` a request beyond a limit is moved to it,
    // without it the request answers 2. The storyboard is laid out again in
    // both cases, with its associations kept when the primary is on track 0.
    // Returns 0; 1 when not valid; 2 for seconds <= 0, a refused request or
    // a limit below two frames; 40 when the storyboard is template-locked; 5
    // when detached or the primary has no transition; a step's failure.
    virtual SXMediaPlayerError::Type SetDuration(double seconds, bool clampAllowed);
    // The transition's duration in seconds (the storyboard's time base, this
    // playlist's when detached). Returns 0 (also for null, nothing written);
    // 1 when not valid; 5 when it cannot be read or the scale is 0.
    virtual SXMediaPlayerError::Type GetDuration(double* seconds);
    // The larger of the maximum and the current duration, in seconds.
    // Returns 0; 1; 2 for null; their failures.
    virtual SXMediaPlayerError::Type GetMaximumDuration(double* seconds);
    // The frame form of SetDuration: 2 for 0 frames, or 1 frame without
    // clamping (with clamping 1 becomes 2). `keepAssociations` takes the
    // association snapshot when the primary is on track 0.
    virtual SXMediaPlayerError::Type SetDuration(unsigned int frames, bool keepAssociations, bool clampAllowed);
    // The transition's duration in this playlist's frames, rounded up.
    // Returns 0; 1; 2 for null; 5 without primary, transition or duration.
    virtual SXMediaPlayerError::Type GetDuration(unsigned int* frames);
    // The duration as a time code ("hh:mm:ss:ff"). Returns 0; 1; 2 for a
    // null text or a format outside 1 to 4; the frame form's failure.
    virtual SXMediaPlayerError::Type GetDuration(SXMediaPlayerEnums::TemporalInformationFormat format,
                                                 std::string* text);
    // The longest transition the neighbours allow, in frames (0 written on
    // every failure). Returns 0; 1; 2 for null; 5 when detached, the original
    // is not a storyboard or the primary has no transition; a read's
    // failure.
    virtual SXMediaPlayerError::Type GetMaximumDuration(unsigned int* frames);
    // The frame form of SetDuration with this playlist's play head, keeping
    // associations, without clamping. Returns its status; 1; 40 when
    // template-locked; the play-head read's failure.
    virtual SXMediaPlayerError::Type SetDurationToCurrentPlayHeadLocation();

    // Kinds: visual 1 dissolve; audible 1 dissolve, 2 J/L split, 3 overlap.
    // Setting a kind the transition already has changes nothing; another
    // known kind replaces the transition by one of that kind with the same
    // duration. Return 0; 1 when not valid, or without entry or transition;
    // 2 for an unknown kind or a null output; the replacement's failure.
    virtual SXMediaPlayerError::Type SetTransitionVisualType(unsigned int type);
    virtual SXMediaPlayerError::Type GetTransitionVisualType(unsigned int* type);
    virtual SXMediaPlayerError::Type SetTransitionAudibleType(unsigned int type);
    virtual SXMediaPlayerError::Type GetTransitionAudibleType(unsigned int* type);
    // Control points: visual dissolve 0; audible dissolve 0, J/L split 1,
    // overlap 0. The counts answer 2 for other kinds.
    virtual SXMediaPlayerError::Type GetTransitionVisualNumControlPoints(unsigned int* count);
    virtual SXMediaPlayerError::Type GetTransitionAudibleNumControlPoints(unsigned int* count);
    // A dissolve has none: 4; other kinds 2.
    virtual SXMediaPlayerError::Type SetTransitionVisualControlPointNormalizedPosition(unsigned int index,
                                                                                       double position);
    virtual SXMediaPlayerError::Type GetTransitionVisualControlPointNormalizedPosition(unsigned int index,
                                                                                       double* position);
    // The J/L split's point (its own answer); 4 for a dissolve or an
    // overlap; 2 for other kinds.
    virtual SXMediaPlayerError::Type SetTransitionAudibleControlPointNormalizedPosition(unsigned int index,
                                                                                        double position);
    virtual SXMediaPlayerError::Type GetTransitionAudibleControlPointNormalizedPosition(unsigned int index,
                                                                                        double* position);
    // The primary's (primary audible's) transition object, owned by the
    // storyboard's entry; null when not valid or absent. Use it under the
    // lock below.
    virtual SXMediaPlayerPlayListEntryTransitionVisual* TransitionVisual();
    virtual SXMediaPlayerPlayListEntryTransitionAudible* TransitionAudible();
    // The entry's transition lock (when the entry exists). Return 0; 1 when
    // not valid.
    virtual SXMediaPlayerError::Type LockTransitionVisual();
    virtual SXMediaPlayerError::Type UnlockTransitionVisual();
    virtual SXMediaPlayerError::Type LockTransitionAudible();
    virtual SXMediaPlayerError::Type UnlockTransitionAudible();
    // Cuts the local copies to the transition alone: the primary copies to
    // its last c seconds, the next copies to its first c seconds. Returns
    // 0 or the local layout's status; 1; 5 for a failed read or cut or a
    // missing transition.
    virtual SXMediaPlayerError::Type ReflectOrgEntriesTransitionOnly();
    // Cuts the local copies so that the timeline starts at the transition's
    // first frame and lasts the maximum duration, and gives the primary
    // copies the transition's duration. Returns 0 (also when the maximum
    // cannot be had: nothing changed) or the local layout's status; 1; 5 for
    // a failed read or cut; the index lookup's failure.
    virtual SXMediaPlayerError::Type ReflectOrgEntriesTransitionAndAvailableFramesOfTrailingEntry();

    // The contract of the asset-editing base.
    bool IsEditingPrimaryEntry(SXMediaPlayerPlayListEntry* entry) override;
    // True when not valid.
    bool ExtractablePlayListBeingEditedPropertiesHaveChanged() override;
    void ClearExtractablePlayListBeingEditedPropertiesHaveChanged() override;
    void SetExtractablePlayListBeingEditedPropertiesHaveChanged(bool value) override;
    void InhibitSetExtractablePlayListBeingEditedPropertiesHaveChanged(bool inhibit) override;
    // Sets the storyboard's play head to this playlist's frame plus the
    // transition's first frame. Returns 0; 1 when not valid, detached or an
    // entry is missing; a read's failure.
    SXMediaPlayerError::Type NotifyOrgPlayListOfPlayHeadLocation() override;
    SXMediaPlayerError::Type DetachFromOriginalPlayList() override;
    // `location` is the storyboard's play head relative to the transition's
    // start over the maximum duration: within [0, duration / maximum] it
    // moves the play head there; else the play head parks at 0 or at that
    // bound (1 within 1e-9 of it or above). Listeners hear each change of
    // the outside-window state. Returns 0; 1; a duration's failure.
    SXMediaPlayerError::Type SetNormalizedPlayHeadLocationPerOriginalPlayHeadLocation(double location) override;
    SXMediaPlayerError::Type GetPlayHeadMappingBasis(PlayHeadMappingBasis* basis) override;
    SXMediaPlayerError::Type GetSelectionIdentifiers(unsigned int* kind, unsigned int* track, unsigned int* index,
                                                     bool lock) override;

private:
    struct Limits;
    // The six storyboard entries in lock order.
    struct Remembered {
        SXMediaPlayerPlayListEntryVisual* primaryVisual = nullptr;
        SXMediaPlayerPlayListEntryAudible* primaryAudible = nullptr;
        SXMediaPlayerPlayListEntryVisual* previousVisual = nullptr;
        SXMediaPlayerPlayListEntryAudible* previousAudible = nullptr;
        SXMediaPlayerPlayListEntryVisual* nextVisual = nullptr;
        SXMediaPlayerPlayListEntryAudible* nextAudible = nullptr;
    };

    SXMediaPlayerPlayListAssetEditingStoryboardTransitionVisual() = default;
    // The limits of the primary's transition; the caller holds the link
    // mutex and the six transition locks.
    SXMediaPlayerError::Type ReadLimits(unsigned int rate, unsigned int scale, Limits* limits);
    // The frame count of the maximum; the caller holds the link mutex.
    SXMediaPlayerError::Type MaximumDurationLocked(unsigned int* frames);
    // Applies `seconds` to both primary transitions; the caller holds the
    // six transition locks.
    SXMediaPlayerError::Type ApplyDuration(double seconds);
    // The shared frame of both SetDuration forms: `choose(limits, rate,
    // scale, &seconds)` gives the seconds to set or a refusal.
    template <typename Choose>
    SXMediaPlayerError::Type SetDurationWith(bool snapshot, Choose choose);
    // The storyboard the editor is linked to, or null; the caller holds the
    // link mutex.
    SXMediaPlayerPlayListStoryboard* Storyboard();
    // Sets the storyboard's properties-have-changed flag with the link mutex
    // released; the caller holds it.
    void MarkStoryboardChanged();

    Remembered entries_;  // guarded by linkMutex_
    std::string primaryVisualGuid_, previousVisualGuid_, nextVisualGuid_;
    std::string primaryAudibleGuid_, previousAudibleGuid_, nextAudibleGuid_;
    SXMediaPlayerPlayListEntryVisual* primaryVisualCopy_ = nullptr;  // owned by this playlist's track
    SXMediaPlayerPlayListEntryVisual* nextVisualCopy_ = nullptr;
    SXMediaPlayerPlayListEntryAudible* primaryAudibleCopy_ = nullptr;
    SXMediaPlayerPlayListEntryAudible* nextAudibleCopy_ = nullptr;
};

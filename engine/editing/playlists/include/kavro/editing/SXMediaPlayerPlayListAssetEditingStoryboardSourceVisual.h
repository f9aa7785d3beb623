// The storyboard's visual sources: asset-editing playlists that edit one
// visual entry of a storyboard together with the audible entry attached to
// it.
//
// A source is a small playlist of its own: visual track 0 holds a
// full-length copy of the edited entry (points 0 and 1, no opacity ramp, no
// fades) and audible track 0 a copy of its audible entry; the source's own
// normalized points are the trim window over that copy. Next to the copies
// it remembers the storyboard's entry, its audible and their neighbours
// (each as a pointer with the entry's GUID text). Every edit is written into
// the storyboard's entry and, where the copy shows it, into the copy; after
// a successful edit the storyboard's properties-have-changed flag is set.
//
// SXMediaPlayerPlayListAssetEditingStoryboardSourceVisual is the shared
// base: initialisation, identity, readers, property edits, the template
// rules, selection identifiers, the play head as a time code, detaching.
// SXMediaPlayerPlayListAssetEditingStoryboardSourceVisualFixedLength adds
// trimming: the point setters bounded by the transitions at both ends of the
// window, the window slides, and the play head reported to the storyboard.
//
// "Both" edits: the storyboard's entry first, then the copy. While linked,
// a refusal of the storyboard's entry is the answer and the copy is left as
// it was; otherwise the copy's answer is.
//
// Ownership: the remembered entries belong to the storyboard (the source
// bins own theirs); the copies belong to the source's playlist; the caller
// that extracted the source owns it.
//
// Threading: every operation runs under the link mutex, which is released
// around each call of the storyboard's SetPlayListPropertiesHaveChanged (its
// handler may call back into the source, or release it: the link is checked
// again afterwards). Within a source the order is the link mutex, then the
// transition locks of the edited visual, the edited audible, the previous
// visual and the previous audible, released in reverse. The source takes no
// lock of the storyboard; callers serialise storyboard and source edits.
#pragma once

#include <functional>
#include <string>

#include "kavro/editing/SXMediaPlayerPlayListAssetEditing.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryAudible.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisual.h"

class SXMediaPlayerImage;
class SXMediaPlayerPlayListStoryboard;

class SXMediaPlayerPlayListAssetEditingStoryboardSourceVisual : public SXMediaPlayerPlayListAssetEditingStoryboard {
public:
    using Entry = SXMediaPlayerPlayListEntry;
    using Visual = SXMediaPlayerPlayListEntryVisual;
    using Audible = SXMediaPlayerPlayListEntryAudible;

    ~SXMediaPlayerPlayListAssetEditingStoryboardSourceVisual() override;

    bool IsValid() const { return valid_ && SXMediaPlayerPlayListAssetEditing::IsValid(); }

    // Initialisation, once, by the kinds' factories. Clears the source's
    // playlist, then places the copies and sets the window to the edited
    // visual's points (see the file comment). Returns 0; 2 for a null edited
    // visual or an invalid source; 5 when the entries' properties cannot be
    // read, the audible's length differs from the visual's, both carry
    // transitions of different durations (beyond 1e-9 s) or a copy is
    // missing; a placement's failure.
    SXMediaPlayerError::Type Init(Visual* secondPreviousVisual, Audible* secondPreviousAudible, Visual* previousVisual,
                                  Audible* previousAudible, Visual* editedVisual, Audible* editedAudible,
                                  Visual* nextVisual, Audible* nextAudible, unsigned int width, unsigned int height);
    // The same at the edited visual's frame dimensions.
    SXMediaPlayerError::Type Init(Visual* secondPreviousVisual, Audible* secondPreviousAudible, Visual* previousVisual,
                                  Audible* previousAudible, Visual* editedVisual, Audible* editedAudible,
                                  Visual* nextVisual, Audible* nextAudible);

    // Identity (no lock, no validity check): whether the argument is the
    // edited visual or audible (null matches an absent one).
    bool IsEditingPrimaryEntry(Entry* entry) override;
    bool EditingVisualEntry(Visual* visual);
    bool EditingAudibleEntry(Audible* audible);

    // Readers of the storyboard's entry: 1 when not valid; 5 when the
    // reference is absent; else the entry's own answer.
    virtual SXMediaPlayerError::Type GetVisualNumberOfStreams(unsigned int* count);
    virtual SXMediaPlayerError::Type GetOpacity(double* opacity);
    virtual SXMediaPlayerError::Type GetAutoFit(Visual::AutoFit* mode);
    virtual SXMediaPlayerError::Type GetRampedOpacityNodeValue(unsigned int index, double* position, double* value);
    virtual SXMediaPlayerError::Type GetRampedOpacityNodeCount(unsigned int* count);
    virtual SXMediaPlayerError::Type GetRampedOpacityValue(double position, double* value);
    virtual SXMediaPlayerError::Type GetNormalizedMasterGain(double* gain);
    SXMediaPlayerError::Type GetOpacityFadeDuration(double* in, double* out);
    SXMediaPlayerError::Type GetOpacityFadeValue(unsigned int rate, unsigned int scale, double location, double* value);
    SXMediaPlayerError::Type GetGainFadeDuration(double* in, double* out);
    SXMediaPlayerError::Type GetGainFadeValue(unsigned int rate, unsigned int scale, double location, double* value);
    SXMediaPlayerError::Type GetTemplateRestriction(Entry::TemplateRestriction* restriction);
    // The edited visual's points as time codes.
    SXMediaPlayerError::Type GetPointIn(SXMediaPlayerEnums::TemporalInformationFormat format,
                                        std::string* text) override;
    SXMediaPlayerError::Type GetPointOut(SXMediaPlayerEnums::TemporalInformationFormat format,
                                         std::string* text) override;

    // Property edits, refused with 4 unless IsReceptiveToPropertyEditing.
    // Opacity, auto-fit, opacity-node removal and gain go to both the
    // storyboard's entry and the copy; the opacity ramp and the fades to
    // the storyboard's entry alone (5 when it is absent). Returns 0; 1; 4;
    // the entry's answer.
    virtual SXMediaPlayerError::Type SetOpacity(double opacity);
    virtual SXMediaPlayerError::Type SetAutoFit(Visual::AutoFit mode);
    virtual SXMediaPlayerError::Type RemoveRampedOpacityNode(unsigned int index);
    virtual SXMediaPlayerError::Type SetNormalizedMasterGain(double gain);
    virtual SXMediaPlayerError::Type AddRampedOpacityNodeValue(double position, double value);
    virtual SXMediaPlayerError::Type SetRampedOpacityNodeValue(unsigned int index, double value);
    virtual SXMediaPlayerError::Type SetRampedOpacityNodeValue(unsigned int index, double position, double value,
                                                               bool adjust);
    virtual SXMediaPlayerError::Type ClearRampedOpacity();
    SXMediaPlayerError::Type SetOpacityFadeDuration(double in, double out);
    SXMediaPlayerError::Type ClearOpacityFade();
    SXMediaPlayerError::Type SetGainFadeDuration(double in, double out);
    SXMediaPlayerError::Type ClearGainFade();

    // Sets the restriction on the storyboard's pair and on the copies.
    // Returns 0; 1; 4 when linked to a template-locked storyboard; 5 without
    // a copy; a copy's answer.
    SXMediaPlayerError::Type SetTemplateRestriction(Entry::TemplateRestriction restriction);
    // True unless linked to a template-locked storyboard whose edited entry
    // is restricted 1, 2 or 4 (or cannot say). `lock` takes the link mutex.
    virtual bool IsReceptiveToPropertyEditing(bool lock);
    // Linked, with an edited visual that is a template source.
    virtual bool IsEditingTemplateSource(bool lock);

    // The kind and the edited visual's track and index in the storyboard (0
    // and 0 when not linked). Returns 0; 1; 4 without an edited visual; the
    // lookup's failure.
    SXMediaPlayerError::Type GetSelectionIdentifiers(unsigned int* kind, unsigned int* track, unsigned int* index,
                                                     bool lock) override;
    // Whatever the format, the play head as a time code from the edited
    // visual's starting time code ("hh:mm:ss:ff"). Returns 0; 1; 2 for a
    // null text; 5 without an edited visual; the entry's failure.
    SXMediaPlayerError::Type GetPlayHeadLocation(SXMediaPlayerEnums::TemporalInformationFormat format,
                                                 std::string* text) override;

    // The storyboard's properties-have-changed flag and its inhibit switch;
    // nothing (false) when not linked; not valid: the query answers true.
    bool ExtractablePlayListBeingEditedPropertiesHaveChanged() override;
    void ClearExtractablePlayListBeingEditedPropertiesHaveChanged() override;
    void SetExtractablePlayListBeingEditedPropertiesHaveChanged(bool value) override;
    void InhibitSetExtractablePlayListBeingEditedPropertiesHaveChanged(bool inhibit) override;

    // Forgets the edited pair (whatever the outcome) so that their owner may
    // keep them. Returns 0 when `visual` was the edited visual and `audible`
    // the edited audible (or there was none); 1; 2 otherwise; 4 when linked.
    virtual SXMediaPlayerError::Type ReleaseSourceBinAsset(Visual* visual, Audible* audible);
    // Forgets the storyboard and the edited and previous entries. Returns 0.
    SXMediaPlayerError::Type DetachFromOriginalPlayList() override;
    SXMediaPlayerError::Type GetPlayHeadMappingBasis(PlayHeadMappingBasis* basis) override;

    // The clip's picture for a thumbnail.
    virtual SXMediaPlayerError::Type GetThumbnail(unsigned int width, unsigned int height,
                                                  SXMediaPlayerEnums::ColorSpace colorSpace,
                                                  SXMediaPlayerEnums::BitDepth bitDepth, unsigned int value,
                                                  SXMediaPlayerImage* image) = 0;

protected:
    // A remembered entry: its pointer and GUID text (empty when absent).
    template <typename E>
    struct Ref {
        E* entry = nullptr;
        std::string guid;
        void Set(E* e);
        void Reset() { Set(nullptr); }
    };

    SXMediaPlayerPlayListAssetEditingStoryboardSourceVisual();

    // The storyboard linked, or null (not a storyboard). Caller holds the
    // link mutex.
    SXMediaPlayerPlayListStoryboard* Storyboard();
    // Sets the storyboard's flag with the link mutex released; the caller
    // holds it. Returns whether the same storyboard is still linked.
    bool MarkStoryboardChanged();
    // The copies on the source's tracks (null when missing).
    Visual* VisualCopy();
    Audible* AudibleCopy();
    // The two property-edit forms; the caller holds the link mutex.
    template <typename Op>
    SXMediaPlayerError::Type EditBothVisual(Op op);
    template <typename Op>
    SXMediaPlayerError::Type EditBothAudible(Op op);
    template <typename E, typename Op>
    SXMediaPlayerError::Type EditStoryboard(E* entry, Op op);
    // The "both" form for the kinds' own properties, in their own files.
    SXMediaPlayerError::Type EditBothVisualWith(const std::function<SXMediaPlayerError::Type(Visual*)>& op);
    // The source's own points (the playlist's).
    SXMediaPlayerError::Type SourcePoints(double* in, double* out);
    SXMediaPlayerError::Type SetSourcePoints(double in, double out);
    // 40 when the extraction is template-locked and the edited visual is
    // restricted other than None. Takes the link mutex.
    SXMediaPlayerError::Type TemplateCheck();

    Ref<Visual> editedVisual_, secondPreviousVisual_, previousVisual_, nextVisual_;       // guarded by linkMutex_
    Ref<Audible> editedAudible_, secondPreviousAudible_, previousAudible_, nextAudible_;  // guarded by linkMutex_

private:
    bool IsReceptiveLocked();
    bool valid_ = false;
};

class SXMediaPlayerPlayListAssetEditingStoryboardSourceVisualFixedLength
    : public SXMediaPlayerPlayListAssetEditingStoryboardSourceVisual {
public:
    // Point setters (see the file comment for "clamp": a value that breaks a
    // limit is moved to it, or refused with 2). The window must stay longer
    // than the transitions at its two ends. Return 0; 1; 2 for a point in
    // below 0, a point out above 1 or a refused value; 40 for a
    // template-locked entry restricted other than None; 5 when linked to a
    // playlist that is not a storyboard; a step's failure, after which the
    // entries and the source keep the window they had.
    virtual SXMediaPlayerError::Type SetFrameIndexPointIn(unsigned int frame, bool clamp);
    virtual SXMediaPlayerError::Type SetFrameIndexPointOut(unsigned int frame, bool clamp);
    virtual SXMediaPlayerError::Type SetNormalizedPointIn(double location, bool clamp);
    virtual SXMediaPlayerError::Type SetNormalizedPointOut(double location, bool clamp);
    // The points as frames of the whole clip, round((N - 1) x point).
    SXMediaPlayerError::Type GetFrameIndexPointIn(unsigned int* frame) override;
    SXMediaPlayerError::Type GetFrameIndexPointOut(unsigned int* frame) override;
    using SXMediaPlayerPlayListAssetEditingStoryboardSourceVisual::GetPointIn;
    using SXMediaPlayerPlayListAssetEditingStoryboardSourceVisual::GetPointOut;
    // Slides the window to start at `frame` (40 on any template-locked
    // extraction) or at `location`, keeping its length. Returns 0; 1; 2 out
    // of range without clamp; 5; a step's failure (window put back).
    virtual SXMediaPlayerError::Type TransposeFrameIndexTerminalPoints(unsigned int frame, bool clamp);
    virtual SXMediaPlayerError::Type TransposeNormalizedTerminalPoints(double location, bool clamp);
    // The template-locked slide: moves the speed ramp's window through the
    // source by `shift`. Returns 0; 1; 4 unless template-locked; 5; a step's
    // failure.
    virtual SXMediaPlayerError::Type TransposeTemplateLockedNormalizedTerminalPoints(double shift);
    // The part of the source the template window covers. Returns 0; 1
    // without an edited visual; 4 unless template-locked; the entry's answer.
    virtual SXMediaPlayerError::Type GetExtentOfNormedSourceCoverageOfLiveArea(double* low, double* high);
    virtual SXMediaPlayerError::Type SetPointInToCurrentPlayHeadLocation();
    virtual SXMediaPlayerError::Type SetPointOutToCurrentPlayHeadLocation();
    // The whole clip and the window, as texts.
    virtual SXMediaPlayerError::Type GetTotalNumPlayListFrames(SXMediaPlayerEnums::TemporalInformationFormat format,
                                                               std::string* text);
    virtual SXMediaPlayerError::Type GetNumPlayablePlayListFrames(SXMediaPlayerEnums::TemporalInformationFormat format,
                                                                  std::string* text);
    // Hands the play head to the storyboard as a frame of the entry's span.
    // Returns 0 (also when a read fails: nothing done); 1; 4 when not linked
    // or without an edited visual. Takes the link mutex.
    SXMediaPlayerError::Type NotifyOrgPlayListOfPlayHeadLocation() override;

protected:
    SXMediaPlayerPlayListAssetEditingStoryboardSourceVisualFixedLength() = default;
    // The report, for callers that hold the link mutex.
    SXMediaPlayerError::Type NotifyOrgPlayListOfPlayHeadLocationLocked();
    // A template window edit: `edit(entry)` on the edited visual, the copy,
    // the edited audible and the audio copy (the copies then spanning the
    // clip again), after which the source's window becomes the edited
    // visual's new points. On a failure every entry and the window are put
    // back. Returns 0; 5 for a missing entry or copy; the edit's failure.
    // The caller holds the link mutex.
    SXMediaPlayerError::Type EditTemplateWindow(const std::function<SXMediaPlayerError::Type(Entry*)>& edit);

private:
    // The playlist's own one-argument point setters: the source's window is
    // moved only by the setters above, which keep the entries in step.
    using SXMediaPlayerPlayList::SetFrameIndexPointIn;
    using SXMediaPlayerPlayList::SetFrameIndexPointOut;
    using SXMediaPlayerPlayList::SetNormalizedPointIn;
    using SXMediaPlayerPlayList::SetNormalizedPointOut;

    template <bool PointIn>
    SXMediaPlayerError::Type SetNormalizedPoint(double location, bool clamp);
    // After a window edit: lays the source and the storyboard out again,
    // puts the associations back (when a snapshot was taken) and sets the
    // storyboard's flag. Returns 0 or the first failure. Caller holds the
    // link mutex.
    SXMediaPlayerError::Type LayOutAfterWindowEdit(SXMediaPlayerPlayListStoryboard* story, bool snapshot);
    SXMediaPlayerError::Type WholeClipFrames(unsigned int* frames);
};

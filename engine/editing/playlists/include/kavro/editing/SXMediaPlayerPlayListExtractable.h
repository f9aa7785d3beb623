// The editable playlists of the engine: SXMediaPlayerPlayListExtractable is
// the base of the standard and the storyboard playlist, which the pages
// build and edit. An editor may lift one entry, with the neighbours it
// needs, into an asset-editing playlist (SXMediaPlayerPlayListAssetEditing)
// whose edits are written back into this playlist; at most one is extracted
// at a time. While it is out, the edits that would move or remove entries
// answer 4, the extracted playlist's play head follows this one's, and
// callers may hold the link steady (LockExtractedAssetEditingPlayList).
//
// Validity: a playlist answers 1 to its editing operations until its own
// initialisation (Init, a copy of another playlist, or a reading) has
// succeeded, and again after a failed reading or Clear.
//
// SXMediaPlayerPlayListStandard (kind 1) and SXMediaPlayerPlayListStoryboard
// (kind 2) add their kind, class name, factories and forwarded edits; the
// storyboard also attached pairs and extraction by kind and position. Each
// kind writes itself as a property map with the playlist's part under
// "BaseClass" (version 1; the older index map, version 0, is read).
//
// Ownership: the factories hand a new playlist to the caller, who deletes
// it. An extracted playlist belongs to the caller that extracted it; this
// playlist only links to it, and it must be released before either is
// destroyed.
//
// Threading: one extraction mutex guards the link. Lock order: extraction
// mutex, then the extracted playlist's link mutex, then its listener mutex.
// The extracted playlist reports its play head back through
// SetFrameIndexPlayHeadLocation(frame, notify, false), which does not take
// the extraction mutex. Otherwise as for every playlist (SXMediaPlayerPlayList).
#pragma once

#include <pthread.h>

#include <memory>
#include <string>

#include "kavro/entries/SXMediaPlayerPlayListEntry.h"
#include "kavro/playlist/SXMediaPlayerPlayList.h"

class SXMediaPlayerPlayListAssetEditing;
class SXMediaPlayerPlayListAssetEditingStoryboard;

class SXMediaPlayerPlayListExtractable : public SXMediaPlayerPlayList {
public:
    // The playlist kinds (answers of GetType). A request for extraction may
    // also name 3 to 9, aliases of 10, 11, 13, 14, 15, 16 and 18.
    enum PlayListKind : unsigned int {
        KindStandard = 1,
        KindStoryboard = 2,
        KindSourceVisualVideo = 10,
        KindSourceVisualTitleAgainstBackground = 11,
        KindSourceVisualTitleOnStoryboardTrack = 12,
        KindSourceVisualSolidColor = 13,
        KindSourceVisualUnused = 14,
        KindSourceAudibleAudioAgainstBackground = 15,
        KindSourceAudibleSilenceAgainstBackground = 16,
        KindTransitionVisual = 17,
        KindUnused = 18,
    };

    SXMediaPlayerPlayListExtractable();
    // Destroys the extraction mutex; the extracted playlist must have been
    // released.
    ~SXMediaPlayerPlayListExtractable() override;

    using SXMediaPlayerPlayList::DefragmentAudibleTrack;
    using SXMediaPlayerPlayList::DefragmentVisualTrack;
    using SXMediaPlayerPlayList::GetVariableLengthPlayListEntryMaximumDuration;
    using SXMediaPlayerPlayList::RemovePlayListEntryAudibleAndReplaceWithSilence;
    using SXMediaPlayerPlayList::RemovePlayListEntryVisualAndReplaceWithBackground;
    using SXMediaPlayerPlayList::ReplacePlayListEntryAudible;
    using SXMediaPlayerPlayList::ReplacePlayListEntryVisual;
    using SXMediaPlayerPlayList::ResetVariableLengthPlayListEntryDurationVisual;
    using SXMediaPlayerPlayList::RetrimPlayListEntryAudible;
    using SXMediaPlayerPlayList::RetrimPlayListEntryVisual;
    using SXMediaPlayerPlayList::RetrimPlayListEntryVisualMaintainingCoupletDuration;
    using SXMediaPlayerPlayList::SetPlayListEntryAudibleAtPlayListFrameIndex;
    using SXMediaPlayerPlayList::SetPlayListEntryVisualAtPlayListFrameIndex;

    // Sets the time base and frame properties (SXMediaPlayerPlayList::Init).
    // Returns its status; after 0 the editing forms work.
    SXMediaPlayerError::Type Init(unsigned int width, unsigned int height, unsigned int rate, unsigned int scale,
                                  unsigned int audioSampleRate, double pixelAspectRatio);
    // Makes this playlist a copy of `source` at the properties given (the
    // playlist's conversion). Returns its status.
    SXMediaPlayerError::Type Init(SXMediaPlayerPlayList* source, unsigned int width, unsigned int height,
                                  unsigned int rate, unsigned int scale, unsigned int audioSampleRate,
                                  double pixelAspectRatio);
    // The playlist made, the extraction mutex initialised and the own
    // initialisation done (see the file comment).
    bool IsValid() const { return SXMediaPlayerPlayList::IsValid() && mutexInitialised_ && initialised_; }
    // The playlist and the extraction mutex were made.
    bool Constructed() const { return SXMediaPlayerPlayList::IsValid() && mutexInitialised_; }
    // Kept for the callers that ask it by this name: the same as IsValid.
    bool IsInitialised() const { return IsValid(); }
    SXMediaPlayerError::Type Clear() override;

    // Writes the kind's node: "BaseClass" holds the playlist's part, version
    // 1. Returns 0; 2 for null; 6 when the child cannot be made; the part's
    // failure (the node cleared). No validity check.
    SXMediaPlayerError::Type Serialize(SXMediaPlayerSerializationObject* node) override;
    // Reads the kind's node of version 1 (property map) or 0 (index map, key
    // 1) through SelectiveDeserialize. Returns 0; 2 for null or another class
    // name (nothing changed); 5 for another version or a missing "BaseClass";
    // the part's failure. Afterwards the playlist is valid exactly when this
    // returned 0.
    SXMediaPlayerError::Type Deserialize(SXMediaPlayerSerializationObject* node) override;

    // Play head. Sets this playlist's play head; when that succeeds and
    // `notifyExtracted`, maps it into the extracted playlist
    // (NotifyExtractedAssetEditingPlayListOfPlayHeadLocation) and returns
    // that. The two-argument forms pass true. Returns 0; 1 when not valid;
    // the setter's or the mapping's failure.
    virtual SXMediaPlayerError::Type SetFrameIndexPlayHeadLocation(unsigned int frame, bool notify,
                                                                   bool notifyExtracted);
    SXMediaPlayerError::Type SetFrameIndexPlayHeadLocation(unsigned int frame, bool notify) override;
    virtual SXMediaPlayerError::Type SetNormalizedPlayHeadLocation(double location, bool notify, bool notifyExtracted);
    SXMediaPlayerError::Type SetNormalizedPlayHeadLocation(double location, bool notify) override;

    // The playlist's defragmenting with parsing. 1 when not valid.
    virtual SXMediaPlayerError::Type DefragmentVisualTrack(unsigned int track, bool lock);
    virtual SXMediaPlayerError::Type DefragmentAudibleTrack(unsigned int track, bool lock);

    // Calls the extracted playlist's play-head listeners (its
    // PlayHeadLocationNotify). Returns its status; 1 when not valid; 4 when
    // nothing is extracted.
    virtual SXMediaPlayerError::Type ExtractedAssetEditingPlayListPlayHeadLocationNotify();

    // Lifts `entry` (one of this playlist's own) into a new asset-editing
    // playlist of `kind` and links it; `*out` receives it. Kinds 6, 9, 14
    // and 18 create nothing.
    // Nothing is created either when a playlist is already extracted, the
    // entry does not fit the kind, or a neighbour lookup fails; the result
    // is then 0 with `*out` null. After a creation the play head is mapped
    // into the new playlist; when that fails, the new playlist is released
    // and destroyed and `*out` left null. Returns 0; 1 when not valid; 2 for
    // a null entry or out, or `*out` not null; the mapping's failure.
    virtual SXMediaPlayerError::Type ExtractAssetEditingPlayList(SXMediaPlayerPlayListEntry* entry, unsigned int kind,
                                                                 SXMediaPlayerPlayListAssetEditing** out);
    // Detaches the extracted playlist (its DetachFromOriginalPlayList) and
    // forgets it; the caller then destroys it. Returns 0; 1 when not valid;
    // 2 for null or a playlist that is not the extracted one (nothing
    // changed).
    virtual SXMediaPlayerError::Type ReleaseAssetEditingPlayList(SXMediaPlayerPlayListAssetEditing* playlist);
    // Whether a playlist of `kind` is extracted and edits `entry`.
    virtual bool IsExtractedAssetEditingPlayList(SXMediaPlayerPlayListEntry* entry, unsigned int kind);
    // Hold the link steady while the pointer of ExtractedAssetEditingPlayList
    // is in use. Return 0; 1 when not valid.
    virtual SXMediaPlayerError::Type LockExtractedAssetEditingPlayList();
    virtual SXMediaPlayerError::Type UnlockExtractedAssetEditingPlayList();
    // The extracted playlist or null, read without the mutex: callers lock
    // first.
    virtual SXMediaPlayerPlayListAssetEditing* ExtractedAssetEditingPlayList();

    // The guarded editing forms: 1 when not valid, 4 while a playlist is
    // extracted, else the playlist's.
    SXMediaPlayerError::Type SetPlayListEntryVisual(SXMediaPlayerPlayListEntryVisual* entry, unsigned int track,
                                                    unsigned int index, bool parse,
                                                    SXMediaPlayerPlayListEntryVisual** placed) override;
    // Copy, lock and split true.
    SXMediaPlayerError::Type SetPlayListEntryVisualAtPlayListFrameIndex(SXMediaPlayerPlayListEntryVisual* entry,
                                                                        unsigned int track, unsigned int frame,
                                                                        bool parse,
                                                                        SXMediaPlayerPlayListEntryVisual** placed);
    SXMediaPlayerError::Type RemovePlayListEntryVisual(unsigned int track, unsigned int index, bool parse) override;
    SXMediaPlayerError::Type RemovePlayListEntryVisualAndReplaceWithBackground(unsigned int track, unsigned int index,
                                                                               bool parse) override;
    SXMediaPlayerError::Type SetPlayListEntryAudible(SXMediaPlayerPlayListEntryAudible* entry, unsigned int track,
                                                     unsigned int index, bool parse,
                                                     SXMediaPlayerPlayListEntryAudible** placed) override;
    SXMediaPlayerError::Type SetPlayListEntryAudibleAtPlayListFrameIndex(SXMediaPlayerPlayListEntryAudible* entry,
                                                                         unsigned int track, unsigned int frame,
                                                                         bool parse,
                                                                         SXMediaPlayerPlayListEntryAudible** placed);
    SXMediaPlayerError::Type RemovePlayListEntryAudible(unsigned int track, unsigned int index, bool parse) override;
    SXMediaPlayerError::Type RemovePlayListEntryAudibleAndReplaceWithSilence(unsigned int track, unsigned int index,
                                                                             bool parse) override;

    // Content replacement with an empty GUID text: 1 when not valid, else
    // the playlist's.
    SXMediaPlayerError::Type ReplacePlayListEntryVisual(SXMediaPlayerPlayListEntryVisual* existing,
                                                        SXMediaPlayerPlayListEntryVisual* replacement);
    SXMediaPlayerError::Type ReplacePlayListEntryAudible(SXMediaPlayerPlayListEntryAudible* existing,
                                                         SXMediaPlayerPlayListEntryAudible* replacement);

    // Validity-only forwarders: 1 when not valid, else the playlist's.
    SXMediaPlayerError::Type GetTrackAndEntryIndicesFromInternalEntryAddress(SXMediaPlayerPlayListEntry* entry,
                                                                             unsigned int* track, unsigned int* index,
                                                                             bool lock) override;
    SXMediaPlayerError::Type RetrimPlayListEntryVisual(unsigned int track, unsigned int entryIndex, int inDelta,
                                                       int outDelta, bool parse) override;
    SXMediaPlayerError::Type RetrimPlayListEntryVisual(SXMediaPlayerPlayListEntryVisual* entry, int inDelta,
                                                       int outDelta, bool parse) override;
    SXMediaPlayerError::Type RetrimPlayListEntryAudible(unsigned int track, unsigned int entryIndex, int inDelta,
                                                        int outDelta, bool parse) override;
    SXMediaPlayerError::Type RetrimPlayListEntryAudible(SXMediaPlayerPlayListEntryAudible* entry, int inDelta,
                                                        int outDelta, bool parse) override;
    SXMediaPlayerError::Type ResetVariableLengthPlayListEntryDurationVisual(unsigned int track, unsigned int entryIndex,
                                                                            int inDelta, int outDelta,
                                                                            bool parse) override;
    SXMediaPlayerError::Type ResetVariableLengthPlayListEntryDurationVisual(
        SXMediaPlayerPlayListEntryVisualVariableLengthSource* entry, int inDelta, int outDelta, bool parse) override;
    SXMediaPlayerError::Type RetrimPlayListEntryVisualMaintainingCoupletDuration(
        unsigned int track, unsigned int entryIndex, int inDelta, int outDelta, int* appliedInDelta,
        int* appliedOutDelta, unsigned int* cutStart, bool parse) override;
    SXMediaPlayerError::Type RetrimPlayListEntryVisualMaintainingCoupletDuration(
        SXMediaPlayerPlayListEntryVisual* entry, int inDelta, int outDelta, int* appliedInDelta, int* appliedOutDelta,
        unsigned int* cutStart, bool parse) override;
    SXMediaPlayerError::Type GetVariableLengthPlayListEntryMaximumDuration(unsigned int track, unsigned int entryIndex,
                                                                           unsigned int* frames) override;
    SXMediaPlayerError::Type GetVariableLengthPlayListEntryMaximumDuration(
        SXMediaPlayerPlayListEntryVisualVariableLengthSource* entry, unsigned int* frames) override;

    // The switch that keeps the properties-have-changed flag from being set,
    // which the extracted playlist writes.
    void SetInhibitPropertiesHaveChanged(bool inhibit) { inhibitPropertiesHaveChanged_ = inhibit; }

protected:
    // A copy or conversion of another playlist made this one.
    void Initialised() override { initialised_ = true; }
    // The class name the kind writes and reads.
    virtual const char* ClassName() const = 0;
    // Maps this playlist's play head into the extracted playlist. Returns 0
    // (also when nothing is extracted); 1 when not valid; 5 for an extracted
    // kind outside 10 to 17 or without a primary entry; a read's failure;
    // the extracted playlist's answer. The caller holds the extraction mutex.
    SXMediaPlayerError::Type NotifyExtractedAssetEditingPlayListOfPlayHeadLocationLocked();

    // Makes a playlist of kind T and initialises it; null when any of
    // width, height, rate and scale is 0 or the initialisation fails.
    template <typename T>
    static T* CreateInitialised(unsigned int width, unsigned int height, unsigned int rate, unsigned int scale,
                                unsigned int audioSampleRate, double pixelAspectRatio) {
        if (!width || !height || !rate || !scale)
            return nullptr;
        T* list = new T();
        if (!list->Constructed() || list->Init(width, height, rate, scale, audioSampleRate, pixelAspectRatio) !=
                                        SXMediaPlayerError::ERROR_OKAY) {
            delete list;
            return nullptr;
        }
        return list;
    }
    // The same as a copy of the valid `source` at the properties given.
    template <typename T>
    static T* CreateCopy(SXMediaPlayerPlayList* source, unsigned int width, unsigned int height, unsigned int rate,
                         unsigned int scale, unsigned int audioSampleRate, double pixelAspectRatio) {
        if (!source || !source->IsValid() || !width || !height || !rate || !scale)
            return nullptr;
        T* list = new T();
        if (!list->Constructed() || list->Init(source, width, height, rate, scale, audioSampleRate, pixelAspectRatio) !=
                                        SXMediaPlayerError::ERROR_OKAY) {
            delete list;
            return nullptr;
        }
        return list;
    }

    // Runs `op` when valid and nothing is extracted (under the mutex); 1 or
    // 4 otherwise.
    template <typename Op>
    SXMediaPlayerError::Type Guarded(Op op);
    // Runs `op` when valid; 1 otherwise.
    template <typename Op>
    SXMediaPlayerError::Type Checked(Op op) {
        return IsValid() ? op() : SXMediaPlayerError::ERROR_INVALID_OBJECT;
    }

private:
    // The new asset-editing playlist for `entry` and `kind`, or null. The
    // caller holds the extraction mutex.
    SXMediaPlayerPlayListAssetEditing* CreateForExtraction(SXMediaPlayerPlayListEntry* entry, unsigned int kind);
    // Kinds 15 and 16: music and silence of a secondary audible track.
    SXMediaPlayerPlayListAssetEditing* CreateAudibleForExtraction(SXMediaPlayerPlayListEntry* entry, unsigned int kind);

    pthread_mutex_t extractionMutex_;
    bool mutexInitialised_ = false;
    SXMediaPlayerPlayListAssetEditing* extracted_ = nullptr;  // guarded by extractionMutex_; not owned
    bool initialised_ = false;
};

class SXMediaPlayerPlayListStandard : public SXMediaPlayerPlayListExtractable {
public:
    static constexpr const char* kClassName = "SXMediaPlayerPlayListStandard";
    // A new initialised playlist, or null unless width, height, rate and
    // scale are all non-zero and the initialisation succeeds.
    static SXMediaPlayerPlayListStandard* Create(unsigned int width, unsigned int height, unsigned int rate,
                                                 unsigned int scale, unsigned int audioSampleRate,
                                                 double pixelAspectRatio);
    // A copy of the valid `source` at the properties given (its
    // properties-have-changed flag is not copied), or null.
    static SXMediaPlayerPlayListStandard* Create(SXMediaPlayerPlayList* source, unsigned int width, unsigned int height,
                                                 unsigned int rate, unsigned int scale, unsigned int audioSampleRate,
                                                 double pixelAspectRatio);
    unsigned int GetType() const override { return KindStandard; }

    // 1 when not valid, else the playlist's (track, index) form.
    SXMediaPlayerError::Type PlayListEntryTransitionVisualResetControlPointsToDefault(unsigned int track,
                                                                                      unsigned int entryIndex) override;
    SXMediaPlayerError::Type PlayListEntryTransitionAudibleResetControlPointsToDefault(
        unsigned int track, unsigned int entryIndex) override;

protected:
    const char* ClassName() const override { return kClassName; }
};

class SXMediaPlayerPlayListStoryboard : public SXMediaPlayerPlayListExtractable {
public:
    static constexpr const char* kClassName = "SXMediaPlayerPlayListStoryboard";
    // A new initialised storyboard, or null unless width, height, rate and
    // scale are all non-zero (the sample rate may be 0) and the
    // initialisation succeeds.
    static SXMediaPlayerPlayListStoryboard* Create(unsigned int width, unsigned int height, unsigned int rate,
                                                   unsigned int scale, unsigned int audioSampleRate,
                                                   double pixelAspectRatio);
    // A copy of the valid `source` re-timed to the properties given, with
    // the source's properties-have-changed flag; null on any failure.
    static SXMediaPlayerPlayListStoryboard* Create(SXMediaPlayerPlayList* source, unsigned int width,
                                                   unsigned int height, unsigned int rate, unsigned int scale,
                                                   unsigned int audioSampleRate, double pixelAspectRatio);
    // A copy of the valid `source` at its own properties, with its
    // normalized play head (clamped to 0..1) and its properties-have-changed
    // flag; null on any failure.
    static SXMediaPlayerPlayListStoryboard* Create(SXMediaPlayerPlayList* source);
    unsigned int GetType() const override { return KindStoryboard; }

    // Places copies of an attached pair at `entryIndex` of the visual and
    // the audible track and attaches them; `outVisual` and `outAudible`
    // (each optional) receive the copies. Both entries must be equally long
    // in total and in playable frames at the storyboard's rate. When the
    // audible's placement or the attachment fails, what was placed is
    // removed again. Returns 0; 1 when not valid; 2 for a null entry or
    // unequal lengths; the first failing step's status.
    SXMediaPlayerError::Type SetPlayListEntryVisualAndAudible(SXMediaPlayerPlayListEntryVisual* visual,
                                                              SXMediaPlayerPlayListEntryAudible* audible,
                                                              unsigned int visualTrack, unsigned int entryIndex,
                                                              unsigned int audibleTrack,
                                                              SXMediaPlayerPlayListEntryVisual** outVisual,
                                                              SXMediaPlayerPlayListEntryAudible** outAudible);
    // Attaches two of the storyboard's entries, then cuts the longer one's
    // original length to the shorter one's. On a failed read or cut the
    // attachment is undone. Returns 0; 1 when not valid; 2 for null; the
    // failing step's status.
    SXMediaPlayerError::Type AttachPlayListEntryVisualAndAudible(SXMediaPlayerPlayListEntryVisual* visual,
                                                                 SXMediaPlayerPlayListEntryAudible* audible) override;

    // Forwarded edits with the validity check (1 when not valid).
    SXMediaPlayerError::Type SetPlayListEntryVisualAndAudibleAtPlayListFrameIndex(
        SXMediaPlayerPlayListEntryVisual* visual, SXMediaPlayerPlayListEntryAudible* audible, unsigned int visualTrack,
        unsigned int audibleTrack, unsigned int frame, SXMediaPlayerPlayListEntryVisual** placedVisual,
        SXMediaPlayerPlayListEntryAudible** placedAudible) override;
    SXMediaPlayerError::Type RemovePlayListEntryVisualAndAttachedAudible(unsigned int track,
                                                                         unsigned int index) override;
    SXMediaPlayerError::Type RemovePlayListEntryAudibleAndAttachedVisual(unsigned int track,
                                                                         unsigned int index) override;
    SXMediaPlayerError::Type RemovePlayListEntryVisualAndAttachedAudibleAndReplaceWithBackground(
        unsigned int track, unsigned int index) override;
    SXMediaPlayerError::Type RemovePlayListEntryAudibleAndAttacheVisualAndReplaceWithSilence(
        unsigned int track, unsigned int index) override;
    SXMediaPlayerError::Type PlayListEntryTransitionVisualResetControlPointsToDefault(unsigned int track,
                                                                                      unsigned int entryIndex) override;
    SXMediaPlayerError::Type PlayListEntryTransitionAudibleResetControlPointsToDefault(
        unsigned int track, unsigned int entryIndex) override;

    using SXMediaPlayerPlayList::StoryboardStyleTransitionSpaceAvailableOnStoryboardTrackEntry;
    // The space test on the storyboard's track, visual track 0.
    bool StoryboardStyleTransitionSpaceAvailableOnStoryboardTrackEntry(unsigned int entryIndex) {
        return SXMediaPlayerPlayList::StoryboardStyleTransitionSpaceAvailableOnStoryboardTrackEntry(0, entryIndex);
    }

    // Splits the entry of visual track `track` under the play head, with
    // its attached audible, in two: a new first half (new GUID, no
    // transition, no fade-out, the entry's fade-in) is inserted before the
    // entry, which keeps the rest and no fade-in. The cut is at the play
    // head, or halfway when the play head is on the entry's first frame.
    // Ramps of both halves are cleared; the transitions into and out of the
    // entry are shortened to fit the halves (removed when 2 frames or fewer
    // remain). Refusals come before any change; a later failure puts the
    // entry, its audible and the neighbours' transitions back. Returns 0; 1
    // when not valid; 4 for an entry shorter than 2 frames, a play head off
    // it, or while a playlist is extracted; 5 when there is no entry or a
    // copy fails; a read's or the insertion's failure.
    SXMediaPlayerError::Type SplitEntryVisualAndAttachedEntryAudible(unsigned int track);
    // The same for an audible entry of `track` that is attached to nothing
    // and carries no transition (else 4).
    SXMediaPlayerError::Type SplitEntryAudible(unsigned int track);

    // Templates. Whether `replacement` may take the place of `placeholder`,
    // one of this storyboard's entries: under a template lock a placeholder
    // marked "ReplacementInvalid" takes nothing and the replacement is
    // tested with replace kind 1, without the lock with kind 3 (the entry's
    // CanAssumeTemplatedProperties, which may write how much of the
    // placeholder it covers into `coverage`). Every problem answers false.
    bool TemplateReplaceValid(SXMediaPlayerPlayListEntry* placeholder, SXMediaPlayerPlayListEntry* replacement,
                              double* coverage);
    // Replaces an attached placeholder pair by copies of `newVisual` and
    // `newAudible` that take over the placeholders' templated properties,
    // the sound trimmed like the picture (restriction "ReplacementOptional"
    // under a template lock). `outVisual` and `outAudible` (optional)
    // receive the placed entries. When the placement fails, the
    // placeholders are laid back. Returns 0; 2 when not valid, for a null
    // entry, a visual placeholder not attached to the audible one, or a
    // replacement pair of unequal lengths; 5 when a replacement is not
    // valid for its placeholder or a copy fails; a step's failure.
    SXMediaPlayerError::Type TemplateReplaceEntryVisualAndAudible(
        SXMediaPlayerPlayListEntryVisual* placeholderVisual, SXMediaPlayerPlayListEntryAudible* placeholderAudible,
        SXMediaPlayerPlayListEntryVisual* newVisual, SXMediaPlayerPlayListEntryAudible* newAudible,
        SXMediaPlayerPlayListEntry::ReplaceType replaceKind, SXMediaPlayerPlayListEntryVisual** outVisual,
        SXMediaPlayerPlayListEntryAudible** outAudible);
    // Single-entry replacement is not offered: 21.
    SXMediaPlayerError::Type TemplateReplaceEntryVisual(SXMediaPlayerPlayListEntryVisual* placeholder,
                                                        SXMediaPlayerPlayListEntryVisual* replacement,
                                                        SXMediaPlayerPlayListEntryVisual** out);
    SXMediaPlayerError::Type TemplateReplaceEntryAudible(SXMediaPlayerPlayListEntryAudible* placeholder,
                                                         SXMediaPlayerPlayListEntryAudible* replacement,
                                                         SXMediaPlayerPlayListEntryAudible** out);
    // Lays `entry` over secondary track `track` (1 or 2) of a locked
    // template from `frame` on, keeping the template's fixed entries
    // ("ReplacementInvalid") where they start: they are lifted out first and
    // laid back at their start frames afterwards, also when the placement
    // fails. `*out` is the placed entry, or the entry now at `frame` when a
    // fixed entry covered it. `flag` is not used. Returns 0; 1 when not
    // valid; 2 for another track or a null entry or out; 4 when not locked
    // or while a playlist is extracted; 5 when nothing was placed; the first
    // failure of the lifting, placing or laying back.
    SXMediaPlayerError::Type TemplateSetPlayListEntryVisualAtPlayListFrameIndex(
        SXMediaPlayerPlayListEntryVisual* entry, unsigned int track, unsigned int frame, bool flag,
        SXMediaPlayerPlayListEntryVisual** out);
    // The same on audible track 1 or 2, with silence for background.
    SXMediaPlayerError::Type TemplateSetPlayListEntryAudibleAtPlayListFrameIndex(
        SXMediaPlayerPlayListEntryAudible* entry, unsigned int track, unsigned int frame, bool flag,
        SXMediaPlayerPlayListEntryAudible** out);
    // Writes a copy of the storyboard prepared as a template (visual and
    // audible track 0 marked as template sources, file names cut to their
    // last component, locked) into `node`. The storyboard itself is
    // unchanged. Returns 0; 1 when not valid; 2 for null; 5 when the copy
    // cannot be made; the preparation's or writing's failure.
    SXMediaPlayerError::Type SerializeAsTemplate(SXMediaPlayerSerializationObject* node);

    using SXMediaPlayerPlayListExtractable::ExtractAssetEditingPlayList;
    // The extraction of `entry` as `kind` (see the extractable's form),
    // handing out the new playlist. Returns 0; 2 for a null `out`; 5 when
    // nothing was created (`*out` null); the extraction's failure.
    SXMediaPlayerError::Type ExtractAssetEditingPlayList(SXMediaPlayerPlayListEntry* entry, unsigned int kind,
                                                         SXMediaPlayerPlayListAssetEditingStoryboard** out);
    // The same for the entry at `position` (from 0) among the entries of the
    // kind's track that match the kind: video (10), title (11 on visual
    // track 1, 12 on visual track 0), solid colour (13), standalone audio
    // (15) or silence (16) on audible track 1, any entry that carries a
    // transition (17) on visual track 0. Returns 0; 2 for a null `out` or
    // another kind; 5 when the track has fewer matching entries or nothing
    // was created; the extraction's failure.
    SXMediaPlayerError::Type ExtractAssetEditingPlayList(unsigned int kind, unsigned int position,
                                                         SXMediaPlayerPlayListAssetEditingStoryboard** out);

protected:
    const char* ClassName() const override { return kClassName; }

private:
    // Whether an asset-editing playlist is out (read under the extraction
    // mutex).
    bool AssetEditingPlayListIsExtracted();
    template <typename Side>
    SXMediaPlayerError::Type TemplateSetAtPlayListFrameIndex(typename Side::Entry* entry, unsigned int track,
                                                             unsigned int frame, typename Side::Entry** out);
};

// One entry lifted out of a secondary track while a new entry is placed:
// the copy (owned), its track and its former start frame.
struct SXMediaPlayerPlayListStoryboardSecondaryTrackTemplateSetHelper {
    std::unique_ptr<SXMediaPlayerPlayListEntry> entry;
    unsigned int track = 0;
    unsigned int startFrame = 0;
};

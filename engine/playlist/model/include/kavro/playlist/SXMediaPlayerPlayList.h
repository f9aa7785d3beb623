// The engine's timeline: numbered visual and audible tracks of entries, the
// attachments that pair a clip's picture with its sound, the per-track
// layouts that parsing builds for frame lookups, the play head and the points
// in and out, the output frame size and time base, the background colour,
// the template lock state, and the notification requests and query callbacks
// through which the player and the pages are told of changes or asked for
// missing files and fonts.
//
// Time base: `playRate` time units per frame and `playScale` time units per
// second (1001 and 30000 for 29.97 frames per second).
//
// Lazy layout: every edit of a track marks the track as waiting to be laid
// out again (`ParseRequired()`); readers of the layouts re-parse first or
// answer 22 (ERROR_PLAYLIST_PARSE_REQUIRED).
//
// Ownership: the playlist owns every entry of its tracks (entries handed in
// are copied, or adopted where an operation says so) and deletes them when
// they are removed, when it is cleared and when it is destroyed. It owns its
// copies of the notification requests and callbacks. It is not
// reference-counted; its owner deletes it (the concrete playlists of the
// asset-editing subsystem derive from it and implement GetType).
//
// Threading: twelve plain (non-recursive) POSIX mutexes. When several are
// held they are taken in the order association, play head, visual tracks
// map, audible tracks map, attachment, and released in reverse; the rate,
// points, request-set and callback locks are leaves. Operations that may run
// while the caller holds a tracks-map lock take a `lock` flag (false when
// the caller holds it). GetPlayListEntryVisual and FindVisualEntry take no
// lock: callers hold the visual tracks-map lock (LockVisualTracksMapLock)
// for as long as they use the returned entry. Notifications run after the
// play-head lock is released, under the lock of their request set only.
#pragma once

#include <pthread.h>

#include <atomic>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "kavro/entries/SXMediaPlayerPlayListEntry.h"
#include "kavro/playlist/GlobalCallerCallType.h"
#include "kavro/playlist/SXMediaPlayerCrossPlatformGUID.h"
#include "kavro/playlist/SXMediaPlayerEnums.h"
#include "kavro/playlist/SXMediaPlayerError.h"
#include "kavro/playlist/SXMediaPlayerPlayListEntryAssociation.h"
#include "kavro/playlist/SXMediaPlayerSerializable.h"

class SXMediaPlayerPlayListEntryAudible;
class SXMediaPlayerPlayListEntryAudibleSilence;
class SXMediaPlayerPlayListEntryVisual;
class SXMediaPlayerPlayListEntryVisualVariableLengthSource;
class SXMediaPlayerPlayListRenderInfoVisual;
class SXMediaPlayerPlayListRenderInfoVisualCutPointSlip;
class SXMediaPlayerPlayListEntryVisualVideo;
class SXMediaPlayerPlayListRenderInfoAudible;
struct SXMediaPlayerPlayListEntryVisualizationAsset;
class SXMediaPlayerPlayListEntryTransitionAudible;
class SXMediaPlayerPlayListEntryTransitionVisual;

// One laid-out entry of a track; frame counts are playlist frames.
struct SXMediaPlayerTrackFastSearchEntry {
    SXMediaPlayerPlayListEntry* entry = nullptr;  // not owned; the track owns it
    unsigned int actualStart = 0;                 // first visible or audible frame, lead-in included
    unsigned int actualDuration = 0;              // playable frames
    unsigned int start = 0;                       // nominal start: lookups return the entry from here
    unsigned int duration = 0;                    // nominal length, at least 1
    unsigned int startInSource = 0;               // frames of the untrimmed source before `start`
    unsigned int sourceFrameAtStart = 0;          // visual: the source frame shown at `start`; audible: 0
};

// The layout of one track.
class SXMediaPlayerTrackFastSearch {
public:
    // The index in `entries` of the entry current at `frame` (the greatest
    // `start` at or before it). Returns 0; 2 for a null output or a frame at
    // or past the track's end; 4 for an empty layout.
    SXMediaPlayerError::Type GetEntryIndex(unsigned int frame, unsigned int* index) const;
    void Clear();

    unsigned int numPlayableFrames = 0;
    std::vector<SXMediaPlayerTrackFastSearchEntry> entries;
    std::map<unsigned int, unsigned int> entryIndexByStart;
    // While the track waits to be laid out after appends only: the entries
    // before this index are laid out as they stand, so the layout that
    // follows an append resumes here. 0 lays the whole track out.
    size_t resumeAt = 0;
};

// Orders a track's entries by their entry index.
struct SXMediaPlayerTrackSetOperators {
    bool operator()(const SXMediaPlayerPlayListEntry* a, const SXMediaPlayerPlayListEntry* b) const;
};

// A standard frame rate as rate (time units per frame) and scale.
struct PlayListRateScale {
    unsigned int rate;
    unsigned int scale;
};

// What a media file needs to be opened for an entry.
struct SXMediaPlayerPlayListFileOpenProperties {
    SXMediaPlayerPlayListFileOpenProperties(std::string name, unsigned int fourCC, SXMediaPlayerCrossPlatformGUID id)
        : fileName(std::move(name)), codecFourCC(fourCC), guid(id) {}
    std::string fileName;
    unsigned int codecFourCC;
    SXMediaPlayerCrossPlatformGUID guid;
};

template <class Kind>
struct PlayListTrackOps;
struct PlayListVisualKind;
struct PlayListAudibleKind;

class SXMediaPlayerPlayList : public SXMediaPlayerSerializable {
public:
    enum TrackType : unsigned int {
        TRACK_TYPE_ALL = 0,
        TRACK_TYPE_VISUAL = 1,
        TRACK_TYPE_AUDIBLE = 2,
    };
    enum TemplateLockState : unsigned int {
        TEMPLATE_LOCK_STATE_UNLOCKED = 0,
        TEMPLATE_LOCK_STATE_LOCKED = 1,
    };

    using VisualTrack = std::set<SXMediaPlayerPlayListEntryVisual*, SXMediaPlayerTrackSetOperators>;
    using AudibleTrack = std::set<SXMediaPlayerPlayListEntryAudible*, SXMediaPlayerTrackSetOperators>;
    using FastSearchMap = std::map<unsigned int, SXMediaPlayerTrackFastSearch>;

    static constexpr int kKeyCount = 21;
    static constexpr const char* SerializationKeyStrings[kKeyCount] = {
        "FrameWidth",
        "FrameHeight",
        "AudioSampleRate",
        "PixelAspecRatio",
        "PlayRate",
        "PlayScale",
        "PlayHeadLocation",
        "PointIn",
        "PointOut",
        "NormalizedBackgroundColorR",
        "NormalizedBackgroundColorG",
        "NormalizedBackgroundColorB",
        "NormalizedBackgroundColorA",
        "TracksVisual",
        "TracksAudible",
        "TrackEntries",
        "AttachmentMap",
        "AttachmentMapEntryVisual",
        "AttachmentMapEntryAudible",
        "TemplateLockState",
        "OpticallyFlowConform",
    };
    static constexpr const char* VariableSerializationKeyStrings[3] = {"Entry", "Track", "Attachment"};

    // Frame rates (frames per second) to the standard rate and scale: the 16
    // standard rates and, between neighbours, their midpoint mapping to the
    // lower one. Built before main runs.
    static const std::map<double, PlayListRateScale> playListRateScaleMap;
    // Fills `map` with the table above. Returns 0.
    static SXMediaPlayerError::Type InitPlayListRateScaleMap(std::map<double, PlayListRateScale>* map);

    // An empty, uninitialised playlist; IsValid() tells whether its locks
    // were made.
    SXMediaPlayerPlayList();
    SXMediaPlayerPlayList(const SXMediaPlayerPlayList&) = delete;
    SXMediaPlayerPlayList& operator=(const SXMediaPlayerPlayList&) = delete;
    // Clears, drops every request and callback, destroys the locks.
    ~SXMediaPlayerPlayList() override;


    // Sets the time base and frame properties of a new playlist. Returns 0;
    // 2 for a null or invalid list or a width, height, rate or scale of 0; 8
    // when any of them or the sample rate is already set.
    static SXMediaPlayerError::Type Init(SXMediaPlayerPlayList* list, unsigned int width, unsigned int height,
                                         unsigned int rate, unsigned int scale, unsigned int audioSampleRate,
                                         double pixelAspectRatio);

    // 1 standard, 2 storyboard, 10 to 17 the asset-editing playlists.
    virtual unsigned int GetType() const = 0;
    // Deletes every entry and attachment and returns to the uninitialised
    // state (see the file comment). Returns 0.
    virtual SXMediaPlayerError::Type Clear();
    virtual bool SupportsSubframeRendering() { return false; }
    bool IsValid() const { return valid_; }

    // Time base and frame properties.
    virtual SXMediaPlayerError::Type GetFrameDimensions(unsigned int* width, unsigned int* height);
    virtual SXMediaPlayerError::Type GetPixelAspectRatio(double* ratio);
    virtual SXMediaPlayerError::Type GetPlayRateAndScale(unsigned int* rate, unsigned int* scale);
    // Frames per second. 4 while no time base is set.
    virtual SXMediaPlayerError::Type GetPlayRate(double* framesPerSecond);
    virtual SXMediaPlayerError::Type GetAudioSampleRate(unsigned int* sampleRate);
    // One frame's length, rounded to whole milliseconds or exact. 4 while no
    // time base is set.
    virtual SXMediaPlayerError::Type GetVideoFrameDurationMilliseconds(unsigned int* milliseconds);
    virtual SXMediaPlayerError::Type GetVideoFrameDurationMilliseconds(double* milliseconds);

    // Counts and track queries (2 for a missing track unless said).
    virtual SXMediaPlayerError::Type GetNumberOfEntriesInPlayListTrackVisual(unsigned int track, unsigned int* count);
    // The track's length from its layout, without checking for pending
    // parses; the lock only when `lock`.
    virtual SXMediaPlayerError::Type GetNumberOfPlayableFramesInPlayListTrackVisual(unsigned int track,
                                                                                    unsigned int* frames, bool lock);

    // Play head. The normalized value is (frame + 0.25) / total, at most 1.
    virtual SXMediaPlayerError::Type SetFrameIndexPlayHeadLocation(unsigned int frame, bool notify);
    virtual SXMediaPlayerError::Type GetFrameIndexPlayHeadLocation(unsigned int* frame);
    // The playlist frame at which entry `entryIndex` of visual track `track`
    // shows the source frame `offset` source frames from the one under the
    // play head. Returns 0; 2 when the entry or its layout is missing or the
    // result lies outside the entry; an entry call's failure.
    virtual SXMediaPlayerError::Type GetFrameIndexPlayHeadLocationOfSourceFrame(unsigned int track,
                                                                                unsigned int entryIndex, int offset,
                                                                                unsigned int* frame);
    // 2 for a value outside 0..1 (NaN included).
    virtual SXMediaPlayerError::Type SetNormalizedPlayHeadLocation(double location, bool notify);
    virtual SXMediaPlayerError::Type GetNormalizedPlayHeadLocation(double* location);

    // Points in and out, stored as fractions of the playlist. The frame
    // forms: 2 for a frame at or past the total; read back as total x point,
    // snapped to a whole frame within 1e-9.
    virtual SXMediaPlayerError::Type SetFrameIndexPointIn(unsigned int frame);
    virtual SXMediaPlayerError::Type GetFrameIndexPointIn(unsigned int* frame);
    virtual SXMediaPlayerError::Type SetFrameIndexPointOut(unsigned int frame);
    virtual SXMediaPlayerError::Type GetFrameIndexPointOut(unsigned int* frame);
    // 2 outside 0..1.
    virtual SXMediaPlayerError::Type SetNormalizedPointIn(double point);
    virtual SXMediaPlayerError::Type GetNormalizedPointIn(double* point);
    virtual SXMediaPlayerError::Type SetNormalizedPointOut(double point);
    virtual SXMediaPlayerError::Type GetNormalizedPointOut(double* point);

    // Background: 2 unless every component lies in 0..1; the stored alpha is
    // always 1. The getter's outputs are each optional.
    virtual SXMediaPlayerError::Type SetBackgroundColor(double red, double green, double blue, double alpha);
    virtual SXMediaPlayerError::Type GetBackgroundColor(double* red, double* green, double* blue, double* alpha);

    // Totals; each parses first when a parse is pending (its failure is
    // returned).
    virtual SXMediaPlayerError::Type GetTotalNumPlayableFrames(unsigned int* frames);
    // The longest visual track.
    virtual SXMediaPlayerError::Type GetTotalNumPlayableNontrivialVideoFrames(unsigned int* frames);
    // 4 while no time base is set.
    virtual SXMediaPlayerError::Type GetPlayListDurationSeconds(double* seconds);
    virtual SXMediaPlayerError::Type GetPlayListDurationMilliseconds(unsigned int* milliseconds);
    virtual SXMediaPlayerError::Type GetNumVisualTracks(unsigned int* count);
    virtual SXMediaPlayerError::Type GetNumVisualTrackEntries(unsigned int track, unsigned int* count);
    // 5 without visual tracks.
    virtual SXMediaPlayerError::Type GetHighestVisualTrackIndex(unsigned int* track);
    // The nominal durations of the track's laid-out entries. 22 while a
    // visual parse is pending; 5 without visual tracks; 2 above the highest
    // track.
    virtual SXMediaPlayerError::Type GetVisualTrackEntriesPlayableFramesVector(unsigned int track,
                                                                               std::vector<unsigned int>* durations);
    // The longest untrimmed source of the track's non-placeholder entries;
    // a null output gives 0 and nothing else.
    virtual SXMediaPlayerError::Type GetVisualTrackLongestNonSystemOwnedAssetUntrimmedDurationInPlayListFrames(
        unsigned int track, unsigned int* frames);
    // A null output gives 0; 5 while a visual parse is pending; 2 for a
    // missing track or entry.
    virtual SXMediaPlayerError::Type GetVisualEntryIsSystemOwnedPlaceholder(unsigned int track, unsigned int entryIndex,
                                                                            bool* isPlaceholder);
    // The overlap of the entry with its successor. 22 while a parse is
    // pending; 2 without layout or successor; 4 when they do not overlap.
    virtual SXMediaPlayerError::Type GetTransitionVisualProperties(unsigned int track, unsigned int entryIndex,
                                                                   unsigned int* start, unsigned int* length,
                                                                   bool lock);

    // Whether frames `frame` .. `frame` + `frames` - 1 hold only
    // placeholders (also when they lie past the track's end).
    virtual SXMediaPlayerError::Type VisualRegionIsSystemOwned(unsigned int track, unsigned int frame,
                                                               unsigned int frames, bool* systemOwned);
    // The laid-out entry's nominal or actual span. 22 while a parse is
    // pending; 2 for a missing layout or entry or null outputs.
    virtual SXMediaPlayerError::Type GetEntryStartAndDurationVisual(unsigned int track, unsigned int entryIndex,
                                                                    unsigned int* start, unsigned int* duration,
                                                                    bool lock);
    virtual SXMediaPlayerError::Type GetEntryStartAndDurationActualVisual(unsigned int track, unsigned int entryIndex,
                                                                          unsigned int* start, unsigned int* duration,
                                                                          bool lock);

    // Notification requests and query callbacks. Add stores a duplicate (2
    // for null; 5 when it cannot be made, 0 for properties-changed
    // requests); Remove drops every equivalent one (2 for null).
    virtual SXMediaPlayerError::Type AddNormalizedPlayHeadLocationNotificationRequest(
        GlobalCallerCallType_double_Procedure* request);
    virtual SXMediaPlayerError::Type RemoveNormalizedPlayHeadLocationNotificationRequest(
        GlobalCallerCallType_double_Procedure* request);
    virtual SXMediaPlayerError::Type RemoveAllNormalizedPlayHeadLocationNotificationRequests();
    virtual SXMediaPlayerError::Type AddFrameIndexPlayHeadLocationNotificationRequest(
        GlobalCallerCallType_uint32_t_Procedure* request);
    virtual SXMediaPlayerError::Type RemoveFrameIndexPlayHeadLocationNotificationRequest(
        GlobalCallerCallType_uint32_t_Procedure* request);
    virtual SXMediaPlayerError::Type RemoveAllFrameIndexPlayHeadLocationNotificationRequests();
    // 2 for null; 6 when the duplicate cannot be made (the old one is gone).
    virtual SXMediaPlayerError::Type SetFileNameQueryCallback(GlobalCallerCallType_FileNameQuery_Procedure* callback);
    virtual SXMediaPlayerError::Type ClearFileNameQueryCallback();
    // 2 for a null output; 5 without a callback; else 0 after calling it.
    virtual SXMediaPlayerError::Type GetMissingFileNameViaCallback(std::string fileName, std::string* replacement);
    virtual SXMediaPlayerError::Type SetFontPropertiesQueryCallback(
        GlobalCallerCallType_FontPropertiesQuery_Procedure* callback);
    virtual SXMediaPlayerError::Type ClearFontPropertiesQueryCallback();
    virtual SXMediaPlayerError::Type GetMissingFontPropertiesViaCallback(std::string fontName, std::string fontToken,
                                                                         std::string* newFontName,
                                                                         std::string* newFontToken);
    virtual SXMediaPlayerError::Type AddPlayListPropertiesChangedNotificationRequest(
        GlobalCallerCallTypeProcedure* request);
    virtual SXMediaPlayerError::Type RemovePlayListPropertiesChangedNotificationRequest(
        GlobalCallerCallTypeProcedure* request);
    virtual SXMediaPlayerError::Type RemoveAllPlayListPropertiesChangedNotificationRequest();

    // Lays tracks out again: type 0 or a negative track index parses every
    // track; 1 and 2 one visual or audible track. `lock` takes the visual
    // and then the audible tracks-map lock. Returns 0; 1 before Init; 2 for
    // a missing track; 5 for inconsistent records; an entry's failure.
    virtual SXMediaPlayerError::Type ParsePlayList(TrackType type, int trackIndex, bool lock);
    // Whether a track of either kind waits to be laid out.
    virtual bool ParseRequired();

    // The laid-out entry, without lock; null while a visual parse is
    // pending or when the track or entry is missing.
    virtual SXMediaPlayerPlayListEntryVisual* GetPlayListEntryVisual(unsigned int track, unsigned int entryIndex);
    // 1 when not valid, else 0.
    virtual SXMediaPlayerError::Type LockVisualTracksMapLock();
    virtual SXMediaPlayerError::Type UnlockVisualTracksMapLock();
    virtual SXMediaPlayerError::Type LockAudibleTracksMapLock();
    virtual SXMediaPlayerError::Type UnlockAudibleTracksMapLock();

    // The entry current at `frame` (GetEntryIndexVisual). Returns 0; 2 for a
    // null output, a missing layout or a frame at or past the end; 4 for an
    // empty layout; 22 while a parse is pending.
    virtual SXMediaPlayerError::Type GetEntryIndexVisual(unsigned int track, unsigned int frame, unsigned int* index,
                                                         bool lock);
    // The track and index of the playlist's own entry (not a copy). Returns
    // 0; 2 for null arguments; 5 when no track holds it.
    virtual SXMediaPlayerError::Type GetTrackAndEntryIndicesFromInternalEntryAddress(SXMediaPlayerPlayListEntry* entry,
                                                                                     unsigned int* track,
                                                                                     unsigned int* index, bool lock);
    // Drops the entry's attachment on both sides. Returns 0; 2 for null or
    // an entry of no kind; 5 when it has no partner.
    virtual SXMediaPlayerError::Type DetachPlayListEntry(SXMediaPlayerPlayListEntry* entry);
    // Returns 0; 2 for null arguments; 5 (partner none) when unattached.
    virtual SXMediaPlayerError::Type GetAttachedPlayListEntry(SXMediaPlayerPlayListEntry* entry,
                                                              SXMediaPlayerPlayListEntry** partner);

    virtual bool IsTemplateLocked();

    // Editing (visual side). See each operation's description in the
    // implementation; every change of a track's entry set marks the track.
    // Content replacement in place. Returns 0; 2 for null entries or a GUID
    // text that is not the entry's; 5 when `existing` is not the playlist's.
    virtual SXMediaPlayerError::Type ReplacePlayListEntryVisual(SXMediaPlayerPlayListEntryVisual* existing,
                                                                SXMediaPlayerPlayListEntryVisual* replacement,
                                                                std::string guid);
    virtual SXMediaPlayerError::Type SetPlayListEntryTransitionVisual(SXMediaPlayerPlayListEntryVisual* entry,
                                                                      SXMediaPlayerPlayListEntryTransitionVisual* t,
                                                                      std::string guid);
    // Inserts a copy at `index` (the count appends). 2 for a null or
    // invalid entry, a missing track unless index 0, an index past the end;
    // 5 when the copy fails.
    virtual SXMediaPlayerError::Type SetPlayListEntryVisual(SXMediaPlayerPlayListEntryVisual* entry, unsigned int track,
                                                            unsigned int index, bool parse,
                                                            SXMediaPlayerPlayListEntryVisual** placed);
    // Lays the entry over the track from `frame` on (see the implementation).
    virtual SXMediaPlayerError::Type SetPlayListEntryVisualAtPlayListFrameIndex(
        SXMediaPlayerPlayListEntryVisual* entry, unsigned int track, unsigned int frame, bool copy, bool lock,
        bool split, bool parse, SXMediaPlayerPlayListEntryVisual** placed);
    // Removes and deletes the entry; later entries move down. An index that
    // names no entry changes nothing (0); 2 for a missing track.
    virtual SXMediaPlayerError::Type RemovePlayListEntryVisual(unsigned int track, unsigned int index, bool parse);
    // Replaces the entry by a transparent placeholder of its length.
    // Returns 0; 2 for a missing track; 5 for a missing entry; a read
    // failure (the entry is removed all the same).
    virtual SXMediaPlayerError::Type RemovePlayListEntryVisualAndReplaceWithBackground(unsigned int track,
                                                                                       unsigned int index, bool parse);
    virtual SXMediaPlayerError::Type RemovePlayListEntryVisualAndReplaceWithBackground(unsigned int track,
                                                                                       unsigned int index, bool parse,
                                                                                       bool lock);
    // Merges runs of placeholders; track 0 means every visual track.
    virtual SXMediaPlayerError::Type DefragmentVisualTrack(unsigned int track, bool lock, bool parse);
    // Removes the transition of the last entry of every track. Returns 0.
    virtual SXMediaPlayerError::Type DeleteDanglingTransitions();

    // The audible twins of the queries and edits above: the same rules on
    // the audible tracks, under the audible tracks-map lock. Placeholders
    // are system-owned silences; a silence or standalone audio entry placed
    // without a video time base gets the playlist's.
    virtual SXMediaPlayerError::Type GetNumberOfEntriesInPlayListTrackAudible(unsigned int track, unsigned int* count);
    virtual SXMediaPlayerError::Type GetNumberOfPlayableFramesInPlayListTrackAudible(unsigned int track,
                                                                                     unsigned int* frames, bool lock);
    virtual SXMediaPlayerError::Type GetNumAudibleTracks(unsigned int* count);
    virtual SXMediaPlayerError::Type GetNumAudibleTrackEntries(unsigned int track, unsigned int* count);
    virtual SXMediaPlayerError::Type GetHighestAudibleTrackIndex(unsigned int* track);
    virtual SXMediaPlayerError::Type GetAudibleTrackEntriesPlayableFramesVector(unsigned int track,
                                                                                std::vector<unsigned int>* durations);
    virtual SXMediaPlayerError::Type GetAudibleTrackLongestNonSystemOwnedAssetUntrimmedDurationInPlayListFrames(
        unsigned int track, unsigned int* frames);
    virtual SXMediaPlayerError::Type GetAudibleEntryIsSystemOwnedPlaceholder(unsigned int track,
                                                                             unsigned int entryIndex,
                                                                             bool* isPlaceholder);
    virtual SXMediaPlayerError::Type GetTransitionAudibleProperties(unsigned int track, unsigned int entryIndex,
                                                                    unsigned int* start, unsigned int* length,
                                                                    bool lock);
    virtual SXMediaPlayerError::Type AudibleRegionIsSystemOwned(unsigned int track, unsigned int frame,
                                                                unsigned int frames, bool* systemOwned);
    virtual SXMediaPlayerError::Type GetEntryStartAndDurationAudible(unsigned int track, unsigned int entryIndex,
                                                                     unsigned int* start, unsigned int* duration,
                                                                     bool lock);
    virtual SXMediaPlayerError::Type GetEntryStartAndDurationActualAudible(unsigned int track, unsigned int entryIndex,
                                                                           unsigned int* start, unsigned int* duration,
                                                                           bool lock);
    virtual SXMediaPlayerPlayListEntryAudible* GetPlayListEntryAudible(unsigned int track, unsigned int entryIndex);
    virtual SXMediaPlayerError::Type GetEntryIndexAudible(unsigned int track, unsigned int frame, unsigned int* index,
                                                          bool lock);
    virtual SXMediaPlayerPlayListEntryAudible* FindAudibleEntry(unsigned int track, unsigned int frame);
    virtual std::vector<SXMediaPlayerTrackFastSearchEntry>::iterator FindAudibleEntryFastSearchIterator(
        FastSearchMap::iterator record, unsigned int frame);
    virtual SXMediaPlayerError::Type ReplacePlayListEntryAudible(SXMediaPlayerPlayListEntryAudible* existing,
                                                                 SXMediaPlayerPlayListEntryAudible* replacement,
                                                                 std::string guid);
    virtual SXMediaPlayerError::Type SetPlayListEntryTransitionAudible(SXMediaPlayerPlayListEntryAudible* entry,
                                                                       SXMediaPlayerPlayListEntryTransitionAudible* t,
                                                                       std::string guid);
    virtual SXMediaPlayerError::Type SetPlayListEntryAudible(SXMediaPlayerPlayListEntryAudible* entry,
                                                             unsigned int track, unsigned int index, bool parse,
                                                             SXMediaPlayerPlayListEntryAudible** placed);
    virtual SXMediaPlayerError::Type SetPlayListEntryAudibleAtPlayListFrameIndex(
        SXMediaPlayerPlayListEntryAudible* entry, unsigned int track, unsigned int frame, bool copy, bool lock,
        bool split, bool parse, SXMediaPlayerPlayListEntryAudible** placed);
    virtual SXMediaPlayerError::Type RemovePlayListEntryAudible(unsigned int track, unsigned int index, bool parse);
    virtual SXMediaPlayerError::Type RemovePlayListEntryAudibleAndReplaceWithSilence(unsigned int track,
                                                                                     unsigned int index, bool parse);
    virtual SXMediaPlayerError::Type RemovePlayListEntryAudibleAndReplaceWithSilence(unsigned int track,
                                                                                     unsigned int index, bool parse,
                                                                                     bool lock);
    virtual SXMediaPlayerError::Type DefragmentAudibleTrack(unsigned int track, bool lock, bool parse);

    // Places a visual and an audible entry of equal length at one frame
    // (copy, lock, split and parse true) and attaches them. Returns 0; 2 for
    // a null entry or unequal lengths; the first failure (earlier steps
    // stay done).
    virtual SXMediaPlayerError::Type SetPlayListEntryVisualAndAudibleAtPlayListFrameIndex(
        SXMediaPlayerPlayListEntryVisual* visual, SXMediaPlayerPlayListEntryAudible* audible, unsigned int visualTrack,
        unsigned int audibleTrack, unsigned int frame, SXMediaPlayerPlayListEntryVisual** placedVisual,
        SXMediaPlayerPlayListEntryAudible** placedAudible);
    // Removes an entry and its attached partner (closing the gaps, or
    // leaving placeholders). 5 when the entry has no partner.
    virtual SXMediaPlayerError::Type RemovePlayListEntryVisualAndAttachedAudible(unsigned int track,
                                                                                 unsigned int index);
    virtual SXMediaPlayerError::Type RemovePlayListEntryAudibleAndAttachedVisual(unsigned int track,
                                                                                 unsigned int index);
    virtual SXMediaPlayerError::Type RemovePlayListEntryVisualAndAttachedAudibleAndReplaceWithBackground(
        unsigned int track, unsigned int index);
    virtual SXMediaPlayerError::Type RemovePlayListEntryAudibleAndAttacheVisualAndReplaceWithSilence(
        unsigned int track, unsigned int index);
    // Pairs two of the playlist's own entries. Returns 0; 2 when both are
    // null; 5 for a foreign or already attached entry.
    virtual SXMediaPlayerError::Type AttachPlayListEntryVisualAndAudible(SXMediaPlayerPlayListEntryVisual* visual,
                                                                         SXMediaPlayerPlayListEntryAudible* audible);

    // Retrimming, as an editor drags an entry's edge. Deltas are playlist
    // frames: an in delta > 0 and an out delta < 0 shorten the entry, the
    // others lengthen it. The room a shortened entry leaves becomes a
    // placeholder; an entry grows only into a placeholder before it, or
    // into one after it or the end of the track. The parse flag lays the
    // track out again before returning. Every change marks the track.
    // Returns 0; 1 before Init; 22 while a track of the kind waits to be
    // parsed; 2 for a missing track or entry; 4 for growing entry 0 at its
    // start; 23 when less than asked was applied or the neighbour on the
    // growing side is no placeholder; 6 when a placeholder cannot be made;
    // an entry call's failure. A visual entry keeps at least one frame, an
    // audible one two.
    virtual SXMediaPlayerError::Type RetrimPlayListEntryVisual(unsigned int track, unsigned int entryIndex,
                                                               int inDelta, int outDelta, bool parse);
    virtual SXMediaPlayerError::Type RetrimPlayListEntryVisual(SXMediaPlayerPlayListEntryVisual* entry, int inDelta,
                                                               int outDelta, bool parse);
    virtual SXMediaPlayerError::Type RetrimPlayListEntryAudible(unsigned int track, unsigned int entryIndex,
                                                                int inDelta, int outDelta, bool parse);
    virtual SXMediaPlayerError::Type RetrimPlayListEntryAudible(SXMediaPlayerPlayListEntryAudible* entry, int inDelta,
                                                                int outDelta, bool parse);
    // The same placeholder rule for a title or solid colour, whose length
    // changes instead of its points (the entry is reset to its new length,
    // points 0 and 1). 5 for an entry of another kind.
    virtual SXMediaPlayerError::Type ResetVariableLengthPlayListEntryDurationVisual(unsigned int track,
                                                                                    unsigned int entryIndex,
                                                                                    int inDelta, int outDelta,
                                                                                    bool parse);
    virtual SXMediaPlayerError::Type ResetVariableLengthPlayListEntryDurationVisual(
        SXMediaPlayerPlayListEntryVisualVariableLengthSource* entry, int inDelta, int outDelta, bool parse);
    // Moves the cut before (in delta) or after (out delta) the entry: one
    // neighbour grows by what the other loses, their attached entries
    // follow, nothing else moves. The shrinking entry keeps one frame more
    // than the transitions overlapping it. The applied deltas are written
    // on success; the cut's new start frame (0 when unknown) on every path
    // past the argument checks. Returns 0 (also for two zero deltas); 2 for
    // two non-zero deltas, a missing entry or neighbour; 22; 23 when
    // clipped; 5 or an entry call's failure.
    virtual SXMediaPlayerError::Type RetrimPlayListEntryVisualMaintainingCoupletDuration(
        unsigned int track, unsigned int entryIndex, int inDelta, int outDelta, int* appliedInDelta,
        int* appliedOutDelta, unsigned int* cutStart, bool parse);
    virtual SXMediaPlayerError::Type RetrimPlayListEntryVisualMaintainingCoupletDuration(
        SXMediaPlayerPlayListEntryVisual* entry, int inDelta, int outDelta, int* appliedInDelta,
        int* appliedOutDelta, unsigned int* cutStart, bool parse);
    // The longest a title or solid colour may become: its frames plus those
    // of a placeholder after it; 4294967295 for the last entry. Returns 0;
    // 1 before Init or for a null output; 22; 2; 5 for another kind.
    virtual SXMediaPlayerError::Type GetVariableLengthPlayListEntryMaximumDuration(unsigned int track,
                                                                                   unsigned int entryIndex,
                                                                                   unsigned int* frames);
    virtual SXMediaPlayerError::Type GetVariableLengthPlayListEntryMaximumDuration(
        SXMediaPlayerPlayListEntryVisualVariableLengthSource* entry, unsigned int* frames);
    // Gives the laid-out entry a copy of the transition (null removes it)
    // and marks the track; the caller parses. Returns 0; 1; 22; 5 for a
    // missing entry or a failed copy.
    virtual SXMediaPlayerError::Type SetPlayListEntryTransitionVisual(unsigned int track, unsigned int entryIndex,
                                                                      SXMediaPlayerPlayListEntryTransitionVisual* t);
    virtual SXMediaPlayerError::Type SetPlayListEntryTransitionAudible(unsigned int track, unsigned int entryIndex,
                                                                       SXMediaPlayerPlayListEntryTransitionAudible* t);

    // Storyboard-style transitions: a dissolve on a clip's visual entry and
    // one of the same duration on its attached audible entry, towards the
    // next clip. Add fits a default of 1 s between the neighbours'
    // transitions (one frame short of each entry's end) and lays both
    // tracks out again. Returns 0; 1; 2 for null entries; 4 when either
    // already has a transition; 5 for entries that are not a pair, a last
    // clip or no room.
    virtual SXMediaPlayerError::Type AddDefaultStoryboardStyleTransitionsToAttachedEntries(
        SXMediaPlayerPlayListEntryVisual* visual, SXMediaPlayerPlayListEntryAudible* audible);
    virtual SXMediaPlayerError::Type AddDefaultStoryboardStyleTransitionToEntryVisualAndAttachedEntry(
        unsigned int track, unsigned int entryIndex);
    virtual SXMediaPlayerError::Type AddDefaultStoryboardStyleTransitionToEntryAudibleAndAttachedEntry(
        unsigned int track, unsigned int entryIndex);
    // Removes both transitions (0 at once when neither has one).
    virtual SXMediaPlayerError::Type RemoveStoryboardStyleTransitionsFromAttachedEntries(
        SXMediaPlayerPlayListEntryVisual* visual, SXMediaPlayerPlayListEntryAudible* audible);
    virtual SXMediaPlayerError::Type RemoveStoryboardStyleTransitionsFromEntryVisualAndAttachedAudible(
        unsigned int track, unsigned int entryIndex);
    // Whether a transition of more than one frame fits. True also when
    // there is nothing to ask about (null entries, an existing transition,
    // entries that are not a pair); false when a lookup fails.
    virtual bool StoryboardStyleTransitionSpaceAvailableOnAttachedEntries(SXMediaPlayerPlayListEntryVisual* visual,
                                                                          SXMediaPlayerPlayListEntryAudible* audible);
    virtual bool StoryboardStyleTransitionSpaceAvailableOnStoryboardTrackEntry(unsigned int track,
                                                                               unsigned int entryIndex);
    // Sets both transitions of the clip to `frames` frames, fitted as add
    // does (one frame is 2 with `allowShort`). Returns 0; 1; 2 for 0 or 1
    // frame, a missing next clip; 5 when either entry has no transition or
    // no more than one frame fits.
    virtual SXMediaPlayerError::Type SetStoryboardStyleTransitionDurationOnEntryVisualAndAttachedEntry(
        unsigned int track, unsigned int entryIndex, unsigned int frames, bool allowShort);
    // The transition's control points from the two entries' playable
    // frames. Returns 0; 1; 22; 5 without entry, transition or next entry.
    virtual SXMediaPlayerError::Type PlayListEntryTransitionVisualResetControlPointsToDefault(unsigned int track,
                                                                                             unsigned int entryIndex);
    virtual SXMediaPlayerError::Type PlayListEntryTransitionAudibleResetControlPointsToDefault(unsigned int track,
                                                                                              unsigned int entryIndex);

    // -----------------------------------------------------------------------
    // Persistence, association snapshot, suggestions and conversion

    // Writes the playlist node ("SXMediaPlayerPlayList", version 1) under
    // the visual, audible and attachment locks. Returns 0; 2 for null; 6
    // when a node cannot be made; 5 for a repeated name; an entry's failure
    // (the node is left as it was in every failure).
    SXMediaPlayerError::Type Serialize(SXMediaPlayerSerializationObject* node) override;
    // Replaces the content with the node's (version 1 or 0). Media files
    // and fonts that are missing are asked for through the query callbacks;
    // an entry that cannot be recovered is dropped with its attached
    // partner. Returns 0; 2 for null, a foreign tag (playlist cleared,
    // validity kept), a missing "TrackEntries" or entry node or a track name
    // whose number does not fit; 4 for a value of another kind; 5 for
    // another version, a missing key, a zero rate, scale, width or height, a
    // repeated GUID or an attachment naming an entry not read; a placing,
    // attaching or parsing failure. After the tag matched the playlist is
    // valid exactly when this returns 0.
    SXMediaPlayerError::Type Deserialize(SXMediaPlayerSerializationObject* node) override;
    // A new storyboard (or source bin, once those kinds exist) read from the
    // node with the callbacks set (either may be null); null for any other
    // tag or a failed reading. The caller owns the result.
    static SXMediaPlayerPlayList* Create(SXMediaPlayerSerializationObject* node,
                                         GlobalCallerCallType_FileNameQuery_Procedure* fileNameQuery,
                                         GlobalCallerCallType_FontPropertiesQuery_Procedure* fontPropertiesQuery);
    // Reads the node into `list` with the reader of the class its tag names:
    // this class's for "SXMediaPlayerPlayList", a concrete kind's own when
    // `list` is of that kind (5 otherwise). Returns the reader's status; 2
    // for null arguments or a tag that names no playlist class.
    static SXMediaPlayerError::Type SelectiveDeserialize(SXMediaPlayerPlayList* list,
                                                         SXMediaPlayerSerializationObject* node);
    // Marks the entries for saving as a template: restriction "None" becomes
    // "ReplacementOptionalTemplateSource" in the given tracks, other visual
    // tracks get "None"; file names are cut to their last component; then
    // the template is locked. Returns 0; 1 when not valid; an entry's
    // failure (entries already changed stay changed).
    virtual SXMediaPlayerError::Type PrepareForStoryboardTemplateSerialization(unsigned int visualTrack,
                                                                               unsigned int audibleTrack);
    // Notes where every entry of the other tracks starts relative to the
    // main visual track's entry it belongs to. Returns 0 (also for an empty
    // main track); 1 when not valid; 22 while a track waits to be parsed; 5
    // when a main-track entry cannot be found; a lookup's failure (the
    // snapshot then empty).
    virtual SXMediaPlayerError::Type CreateAssociationSnapShot(
        const SXMediaPlayerPlayListEntryAssociationSnapShotPrimer& primer, unsigned int mainVisualTrack,
        long long mainAudibleTrack);
    // Puts the snapshot's entries back relative to their main-track entries,
    // clears the snapshot and lays every track out. An entry that cannot be
    // put back relative to its main-track entry goes back to the frame where
    // it started when the snapshot was taken. Returns 0; 1 when not valid;
    // the parse's failure; 5 when the restore stopped early or an entry
    // could not be placed at all.
    virtual SXMediaPlayerError::Type RestoreAssociations();
    // Gives the video or still-image entry `entryIndex` of visual `track` the
    // look of the effect document's "effects" member. Diagnostics go to
    // standard error. Returns 0; 1 when not valid, for an entry of another
    // kind, text that is not JSON or has no "effects", or a look that cannot
    // be read; the attachment query's failure.
    SXMediaPlayerError::Type SetMetadataTransform(int track, int entryIndex, const char* json);

    // Makes `list` a copy of `source` at the source's own properties.
    // Returns 0; 2 for a null or invalid playlist or a source without size,
    // time base or sample rate; 8 when `list` is already initialised; the
    // conversion's failure.
    static SXMediaPlayerError::Type Init(SXMediaPlayerPlayList* list, SXMediaPlayerPlayList* source);
    // Makes `list` a copy of `source` converted to the frame size and time
    // base given: titles and pictures without auto-fit move and scale with
    // the frame, titles and solid colours keep their length in seconds,
    // video clips are trimmed against drift, sound follows its picture,
    // attachments and the association snapshot are carried over. Returns 0;
    // 2 for a null list, an invalid playlist, a zero width, height, rate or
    // scale, a source without size, time base or sample rate; 8 when `list`
    // is already initialised; 5 for an entry of an unexpected kind or a
    // title or solid colour without time base; any other step's failure
    // (`list` then cleared).
    static SXMediaPlayerError::Type Init(SXMediaPlayerPlayList* list, SXMediaPlayerPlayList* source,
                                         unsigned int width, unsigned int height, unsigned int rate,
                                         unsigned int scale, unsigned int sampleRate, double pixelAspectRatio);

    // Proposes the output size and time base that fit the video and
    // still-image entries (see the implementation for the rules); sample
    // rate and pixel aspect ratio are the playlist's; `changed` tells
    // whether any differs from the playlist's own. A playlist whose video
    // clips share one time base within half a per cent of the suggested
    // rate is suggested that time base, so that frame index i names source
    // frame i on the screen, in a thumbnail and in a photo. The size is
    // always one a playlist can be made at: a multiple of 16 wide and of 4
    // high, from 16 x 4 to 65520 x 65532, whatever the aspect (computed in
    // 64 bits) or the limits. Returns the status of the last examined entry (0 when it was counted); 2 for a null output
    // or a resolution code outside the sets; 5 when the material has no
    // time base or size; a parse failure. Nothing is written on 2 or 5.
    virtual SXMediaPlayerError::Type SuggestOptimalPlaybackProperties(
        unsigned int aspectWidth, unsigned int aspectHeight, unsigned int* width, unsigned int* height,
        unsigned int* rate, unsigned int* scale, unsigned int* sampleRate, double* pixelAspectRatio, bool* changed,
        const SXMediaPlayerEnums::ResolutionSet& resolution);
    // The same with limits (0 = not given) and rotation taken into account;
    // 2 also for contradicting limits or a maximum below 30 or a minimum
    // below 24 frames per second.
    virtual SXMediaPlayerError::Type SuggestOptimalProperties(
        unsigned int aspectWidth, unsigned int aspectHeight, unsigned int minimumWidth, unsigned int minimumHeight,
        unsigned int minimumRate, unsigned int minimumScale, unsigned int maximumWidth, unsigned int maximumHeight,
        unsigned int maximumRate, unsigned int maximumScale, unsigned int* width, unsigned int* height,
        unsigned int* rate, unsigned int* scale, unsigned int* sampleRate, double* pixelAspectRatio, bool* changed,
        const SXMediaPlayerEnums::ResolutionSet& resolution);
    // The size and time base of the largest picture. Returns as above; 2 for
    // a null output.
    virtual SXMediaPlayerError::Type PropertiesOfHighestResolutionVideo(unsigned int* width, unsigned int* height,
                                                                        unsigned int* rate, unsigned int* scale,
                                                                        unsigned int* sampleRate,
                                                                        double* pixelAspectRatio, bool* changed);
    // Whether a video entry is scaled, fitted or of non-square pixels.
    virtual bool PlayListVisualContentsRequireScaling();
    // Whether a video entry is retimed through optical flow or conformed to
    // another rate while optical-flow conforming is on.
    virtual bool PlayListVisualContentsSuggestOpticalFlowProcessing();
    // The largest width and height over the video entries (each optional).
    // Returns 0 or the first failing query's status.
    virtual SXMediaPlayerError::Type GetLargestSourceVideoDimensions(unsigned int* width, unsigned int* height);
    // True when every entry is a placeholder the playlist made itself.
    virtual bool IsEmpty();
    // The most streams of any visual entry (0 without entries). Returns 0;
    // 1 when not initialised; 2 for null; a query's failure.
    virtual SXMediaPlayerError::Type GetNumberOfVideoStreams(unsigned int* count);

    // Developer dumps to standard output; each formatted line is cut at 255
    // bytes. Each returns 0, or 1 when not valid (nothing printed).
    // The properties and every entry of every track with its transition.
    SXMediaPlayerError::Type DebugOutput();
    // The template restriction of every entry (placeholders left out).
    SXMediaPlayerError::Type DumpTemplateEntries();
    // The address and kind of every entry.
    SXMediaPlayerError::Type DumpEntryAddresses();
    // Both attachment maps.
    SXMediaPlayerError::Type DumpAttachmentMaps();
    // Takes a fresh association snapshot (its failure is returned) and
    // prints it.
    SXMediaPlayerError::Type DumpAssociationSnapShot();

    virtual SXMediaPlayerError::Type SetOpticallyFlowConform(bool conform);
    virtual SXMediaPlayerError::Type GetOpticallyFlowConform(bool* conform);

    // The entry current at `frame`, without lock; null when not valid, the
    // track has no layout, `frame` lies past its end or the lookup fails.
    virtual SXMediaPlayerPlayListEntryVisual* FindVisualEntry(unsigned int track, unsigned int frame);
    // The same for a caller that holds the track's record: the element, or
    // the end of the record's entries.
    virtual std::vector<SXMediaPlayerTrackFastSearchEntry>::iterator FindVisualEntryFastSearchIterator(
        FastSearchMap::iterator record, unsigned int frame);

    // Fills a plain (1), sync (2) or collision-detection (3) record with the
    // layers of frame `frameIndex`: per visual track, bottom first, the
    // outgoing, current and incoming entries' layers (a title's plates, the
    // layer, its telemetry overlay); a background colour node when nothing
    // else is there. Optical-flow in-between frames only at quality 1. In
    // cadence mode only the source frames of the lowest video are noted on
    // their entry and the record ends up empty. A failure while building an
    // entry's layers drops them (the current entry's also ends the walk)
    // without changing the result. Returns 0; 1 when not valid; 2 for a
    // null record or another record kind; 6 for a collision-detection
    // record at or past the end. Takes the visual tracks-map lock.
    virtual SXMediaPlayerError::Type GetFrameIndexRenderInfo(unsigned int frameIndex,
                                                             SXMediaPlayerPlayListRenderInfoVisual* record,
                                                             bool cadenceOnly,
                                                             SXMediaPlayerEnums::RenderQuality quality);

    // Video nodes for the entries that come next on each visual track, so
    // that their files can be opened ahead: once the play head has passed
    // the first quarter of a track's current entry, a plain video node for
    // each video among the next `count` entries (source frame: the one
    // before its first shown, playlist frame: its actual start). An entry
    // whose getters fail is left out; nothing is looked at while a parse is
    // pending. `quality` is not used. Returns 0 (also for a frame at or past
    // the end, adding nothing); 1 when not valid; 2 for a null record.
    virtual SXMediaPlayerError::Type GetFutureStateRenderInfo(unsigned int frameIndex, unsigned int count,
                                                              SXMediaPlayerPlayListRenderInfoVisual* record,
                                                              SXMediaPlayerEnums::RenderQuality quality);
    // The layers at a normalized position (subframe rendering). Any kind but
    // the storyboard's video source renders frame trunc(total x position)
    // with GetFrameIndexRenderInfo; a position outside 0..1 that is
    // negative, not finite or too large renders the first frame past the
    // end (the background). The video source must hold one untrimmed video
    // clip on its one track (else 21 and the background node); inside 0..1
    // it gives the clip's layer at the subframe position, outside it a
    // background plate (a collision-detection record: 5 and the background
    // node). Returns 0; 1 when not valid; 2 for a null record or a kind
    // other than 1 to 3; 21; a getter's failure (the layer left out).
    virtual SXMediaPlayerError::Type GetNormalizedRenderInfo(double position,
                                                             SXMediaPlayerPlayListRenderInfoVisual* record);
    // The cut-point slip view of the record's track at `frameIndex`: the
    // last frame of the entry before the cut at the left, the first frame
    // of the entry under the frame at the right, each fitted to half the
    // width and centred vertically, on opaque black. Only videos and titles
    // are shown. Returns 0 (also past the end: one black node); 1 when not
    // valid; 2 for a record that is not a cut-point-slip record; 5 when the
    // frame's entry is missing or first on its track, for another entry
    // kind or a video without a frame size; a getter's failure. Without
    // layers the record gets a background node.
    virtual SXMediaPlayerError::Type GetFrameIndexRenderInfoSpecial(unsigned int frameIndex,
                                                                    SXMediaPlayerPlayListRenderInfoVisual* record);
    // The title under the normalized point (x, y) of the output frame at the
    // play head: the topmost title layer whose box, as the text renderer
    // measures it, holds the point (the box shifted left by the parallax for
    // requirements 8, right for 16, either for the others). With
    // `startAfter` the hit after that entry's is picked, so repeated calls
    // cycle downwards through stacked titles. `*picked` is the entry or
    // null. Returns 0; 1 when not valid; 2 for a null output, requirements
    // other than 2, 8, 16, ... 16384, or a coordinate that is not finite; 5
    // when nothing is picked; the frame render info's failure.
    virtual SXMediaPlayerError::Type GetClickSelectableEntryVisual(double x, double y,
                                                                   SXMediaPlayerEnums::RenderRequirements requirements,
                                                                   SXMediaPlayerPlayListEntryVisual* startAfter,
                                                                   SXMediaPlayerPlayListEntryVisual** picked);
    // Clears the record and adds a plain title node (text, style, GUID) for
    // every title of every visual track, by track and track order, from the
    // tracks' entries (works while a parse is pending). Returns 0; 1 when
    // not valid; 2 for a type other than 3 (titles) or a null record; a
    // push failure.
    virtual SXMediaPlayerError::Type GetPrerenderInfoVisual(SXMediaPlayerPlayListEntry::Type type,
                                                            SXMediaPlayerPlayListRenderInfoVisual* record);

    // Fills the audible record of video frame `frameIndex`: per audible
    // track, the outgoing, incoming and current entries' nodes, each with the
    // first source sample, the frame's sample count, clip gain (master gain
    // x fade, 0 when muted) and transition gains at the frame's two edges.
    // An entry that is not file-based or not at constant unity speed gives a
    // silent node; a frame nothing covers one silent node. A failing getter
    // ends the walk, keeping the nodes pushed. Returns 0; 1 when not valid;
    // 2 for a null record, or for a frame at or past the end (which still
    // gets its silent node); the sample computations' failure. Takes the
    // audible tracks-map lock.
    virtual SXMediaPlayerError::Type GetAudioFrameIndexRenderInfoForOneVideoFrameByFrameIndex(
        unsigned int frameIndex, SXMediaPlayerPlayListRenderInfoAudible* record);
    // Not supported: returns 21 and leaves the record alone.
    virtual SXMediaPlayerError::Type GetAudioFrameIndexRenderInfoForOneVideoFrameByFrameIndexAndAudioTrackIndex(
        unsigned int frameIndex, unsigned int audioTrackIndex, SXMediaPlayerPlayListRenderInfoAudible* record);

    // The media files that frames `start` .. `start` + `count` - 1 need: one
    // element per video (file-based audio) entry in the range, by track and
    // track order. The range's end saturates at the last frame. Returns 0;
    // 1 when not valid; 2 for a null vector (both untouched); 22 while a
    // track waits to be parsed; a track's lookup failure (so one short track
    // fails the query); the last track's read failure. Every failure after
    // the argument checks leaves the vector empty. Takes the kind's lock.
    virtual SXMediaPlayerError::Type GetFileOpenPropertiesVisual(
        unsigned int start, unsigned int count, std::vector<SXMediaPlayerPlayListFileOpenProperties>* files);
    virtual SXMediaPlayerError::Type GetFileOpenPropertiesAudible(
        unsigned int start, unsigned int count, std::vector<SXMediaPlayerPlayListFileOpenProperties>* files);
    // The GUIDs of the video (file-based audio) entries that play wholly
    // inside the range; the statuses of the open queries.
    virtual SXMediaPlayerError::Type GetFileClosePropertiesVisual(unsigned int start, unsigned int count,
                                                                  std::set<SXMediaPlayerCrossPlatformGUID>* guids);
    virtual SXMediaPlayerError::Type GetFileClosePropertiesAudible(unsigned int start, unsigned int count,
                                                                   std::set<SXMediaPlayerCrossPlatformGUID>* guids);

    // One laid-out entry described for a timeline view: the entry's own fill
    // (the image arguments go to it unchanged), its nominal duration, whole
    // frames per second (0 without a time base), the template lock; for a
    // visual entry also its attached sound, importer user data, the
    // transition from the previous entry and its place on the track. Returns
    // 0; 1 when not valid; 2 for a null record, a missing track or index; 5
    // for a record without entry; 22 while either kind waits to be parsed;
    // the entry's failure.
    virtual SXMediaPlayerError::Type GetVisualizationAssetVisual(
        unsigned int track, unsigned int index, unsigned int width, unsigned int height,
        SXMediaPlayerEnums::ColorSpace colourSpace, SXMediaPlayerEnums::BitDepth bitDepth, unsigned int streamCount,
        bool wantImage, SXMediaPlayerPlayListEntryVisualizationAsset* asset);
    virtual SXMediaPlayerError::Type GetVisualizationAssetAudible(
        unsigned int track, unsigned int index, unsigned int width, unsigned int height,
        SXMediaPlayerEnums::ColorSpace colourSpace, SXMediaPlayerEnums::BitDepth bitDepth, unsigned int streamCount,
        bool wantImage, SXMediaPlayerPlayListEntryVisualizationAsset* asset);
    // Hands the image back to the entry when a track still holds it, then
    // clears the record (deleting an image still there). Returns 0; 1 when
    // not valid; 2 for null.
    virtual SXMediaPlayerError::Type ReleaseVisualizationAsset(SXMediaPlayerPlayListEntryVisualizationAsset* asset);
    // Whether a track of the kind (-1: any track) holds this very object.
    // False for a track below -1, null, an invalid playlist or another kind.
    // `lock` takes the visual then the audible tracks-map lock.
    virtual bool EntryExistsInTrack(TrackType kind, long long track, SXMediaPlayerPlayListEntry* entry, bool lock);

    // Template queries over the visual entries marked "ReplacementRequired".
    // The count: 0; 1 when not valid; 2 for null; 5 for a null entry; a
    // restriction query's failure.
    virtual SXMediaPlayerError::Type GetNumberOfEntriesMarkedAsReplacementRequired(unsigned int* count);
    // True when unlocked, or locked with no marked entry.
    virtual bool AllRequirementsSatisfiedForExportability();
    // The first marked entry of the highest visual track that has one, or
    // null.
    virtual SXMediaPlayerPlayListEntryVisual* GetFirstEntryMarkedAsReplacementRequired();
    // Locked, and every visited entry marked neither "None" nor
    // "ReplacementOptional": visual track 0 only (false without it), or
    // every visual and then audible track.
    virtual bool IsPureTemplate(bool trackZeroOnly);

    // Time-code texts ("hh:mm:ss:ff"); 2 for a null text or a format outside
    // 1..4; a total's failure. The text is replaced.
    virtual SXMediaPlayerError::Type GetPointIn(SXMediaPlayerEnums::TemporalInformationFormat format,
                                                std::string* text);
    virtual SXMediaPlayerError::Type GetPointOut(SXMediaPlayerEnums::TemporalInformationFormat format,
                                                 std::string* text);
    virtual SXMediaPlayerError::Type GetTotalNumPlayableFrames(SXMediaPlayerEnums::TemporalInformationFormat format,
                                                               std::string* text);
    virtual SXMediaPlayerError::Type GetTotalNumLiveAreaFrames(SXMediaPlayerEnums::TemporalInformationFormat format,
                                                               std::string* text);
    virtual SXMediaPlayerError::Type GetPlayHeadLocation(SXMediaPlayerEnums::TemporalInformationFormat format,
                                                         std::string* text);

    // Calls every play-head request with the current values. Returns 0.
    virtual SXMediaPlayerError::Type PlayHeadLocationNotify();
    // Calls every properties-changed request. Returns 0.
    virtual SXMediaPlayerError::Type PlayListPropertiesChangedNofity();
    // Moving between zero and non-zero raises the properties-changed flag.
    virtual SXMediaPlayerError::Type SetTemplateLockState(TemplateLockState state);
    TemplateLockState GetTemplateLockState() const { return templateLockState_; }

    // The entry itself without a map, else what the map maps it to (null
    // when it is no key).
    static SXMediaPlayerPlayListEntry* MapEntry(
        SXMediaPlayerPlayListEntry* entry, std::map<SXMediaPlayerPlayListEntry*, SXMediaPlayerPlayListEntry*>* map);

    // The properties-changed flag (no lock).
    bool PlayListPropertiesHaveChanged() const { return propertiesHaveChanged_; }
    void SetPlayListPropertiesHaveChanged(bool changed);
    void ClearPlayListPropertiesHaveChanged();

protected:
    // Written directly by the asset-editing playlists.
    bool inhibitPropertiesHaveChanged_ = false;
    // Called when a copy or conversion (the static Init forms taking a
    // source) has made this playlist; the kinds that track their own
    // initialisation note it here.
    virtual void Initialised() {}
    // The entry `to` (a copy the playlist placed) takes the identity of
    // `from` (the entry it was made from); also for the kinds that lift
    // entries out and lay them back.
    static void AdoptGUID(SXMediaPlayerPlayListEntry* to, const SXMediaPlayerPlayListEntry* from);

private:
    template <class Kind>
    friend struct PlayListTrackOps;
    friend struct PlayListVisualKind;
    friend struct PlayListAudibleKind;
    struct PlayListAudibleKind;
    friend struct PlayListTestAccess;  // the tests read the layouts whole
    friend struct PlayListFrameWalk;   // the frame render info's walk over the tracks

    // One of the twelve locks and whether it was made.
    struct Mutex {
        pthread_mutex_t mutex;
        bool ready = false;
    };

    // Stores a normalized point (2 outside 0..1), or a frame's fraction of
    // the total (2 at or past it).
    SXMediaPlayerError::Type SetPoint(double* point, double value);
    SXMediaPlayerError::Type SetFrameIndexPoint(double* point, unsigned int frame);
    // The frames of the live area between the points.
    unsigned int LiveAreaFrames(unsigned int total);
    // Parses when a parse is pending, then gives the total.
    SXMediaPlayerError::Type TotalAfterParse(unsigned int* total);
    // The time code of the frame `frameOf(total)` gives; the total comes
    // from GetTotalNumPlayableFrames when `needsTotal`.
    template <typename FrameOf>
    SXMediaPlayerError::Type TimeCodeText(SXMediaPlayerEnums::TemporalInformationFormat format, std::string* text,
                                          bool needsTotal, FrameOf frameOf);
    void NotifyPlayHead(double normalized, unsigned int frame);
    bool TimeBaseSet();
    void DropAllEntries();
    // ParsePlayList's work; `resume` lets a track that waits after appends
    // only be laid out from its resume index on (the placing calls' own
    // parse), where ParsePlayList always lays the track out whole.
    SXMediaPlayerError::Type LayOutTracks(TrackType type, int trackIndex, bool lock, bool resume);
    // Marks a silence the playlist made as its own placeholder.
    static void MarkSystemOwned(SXMediaPlayerPlayListEntryAudibleSilence* silence);
    // Removes the entry (visual when `visualFirst`) at track and index, then
    // its attached partner, each through `remove`. Returns 5 when the entry
    // has no partner (nothing removed), else the first failure.
    template <typename RemoveVisual, typename RemoveAudible>
    SXMediaPlayerError::Type RemoveWithPartner(bool visualFirst, unsigned int track, unsigned int index,
                                               RemoveVisual removeVisual, RemoveAudible removeAudible);

    // The image arguments of the asset queries.
    struct AssetImage {
        unsigned int width, height;
        SXMediaPlayerEnums::ColorSpace colourSpace;
        SXMediaPlayerEnums::BitDepth bitDepth;
        unsigned int streamCount;
        bool wantImage;
    };
    SXMediaPlayerError::Type FillVisualizationAsset(FastSearchMap& layouts, unsigned int track, unsigned int index,
                                                    const AssetImage& image,
                                                    SXMediaPlayerPlayListEntryVisualizationAsset* asset,
                                                    const SXMediaPlayerTrackFastSearchEntry** element);
    friend struct PlayListFileQueries;
    // The clip's layer of the normalized view; the caller holds the visual
    // tracks-map lock. Returns 0 or the failure (the node deleted).
    SXMediaPlayerError::Type NormalizedVideoLayer(SXMediaPlayerPlayListEntryVisualVideo* video, double position,
                                                  unsigned int frame, SXMediaPlayerPlayListRenderInfoVisual* record);
    // The two layers of the cut-point slip view; the caller holds the visual
    // tracks-map lock. Returns 0 or the failure (nothing pushed).
    SXMediaPlayerError::Type CutPointSlipLayers(unsigned int frameIndex,
                                                SXMediaPlayerPlayListRenderInfoVisualCutPointSlip* record);

    bool propertiesHaveChanged_ = false;
    bool notifyingPropertiesChanged_ = false;
    bool clearDuringNotify_ = false;
    // Set by parsing under both tracks-map locks; the play head and the
    // points read it without them.
    std::atomic<unsigned int> totalNumPlayableFrames_{0};
    double backgroundColor_[4] = {0.0, 0.0, 0.0, 1.0};
    bool opticallyFlowConform_ = false;
    unsigned int frameWidth_ = 0;
    unsigned int frameHeight_ = 0;
    unsigned int audioSampleRate_ = 0;
    double pixelAspectRatio_ = 1.0;
    unsigned int playScale_ = 0;  // guarded by rateLock_ for the rate queries
    unsigned int playRate_ = 0;
    Mutex rateLock_;
    unsigned int playHeadFrameIndex_ = 0;  // guarded by playHeadLock_
    double playHeadNormalized_ = 0.0;      // guarded by playHeadLock_
    Mutex playHeadLock_;
    double pointInNormalized_ = 0.0;   // guarded by pointsLock_
    double pointOutNormalized_ = 1.0;  // guarded by pointsLock_
    Mutex pointsLock_;
    std::map<unsigned int, AudibleTrack> audibleTracks_;  // guarded by audibleTracksMapLock_ (owns the entries)
    FastSearchMap audibleFastSearch_;                     // guarded by audibleTracksMapLock_
    std::set<unsigned int> audibleTracksToParse_;         // guarded by audibleTracksMapLock_
    std::atomic<bool> audibleParsePending_{false};        // whether the set above holds a track
    Mutex audibleTracksMapLock_;
    std::map<unsigned int, VisualTrack> visualTracks_;  // guarded by visualTracksMapLock_ (owns the entries)
    FastSearchMap visualFastSearch_;                    // guarded by visualTracksMapLock_
    std::set<unsigned int> visualTracksToParse_;        // guarded by visualTracksMapLock_
    std::atomic<bool> visualParsePending_{false};       // whether the set above holds a track
    Mutex visualTracksMapLock_;
    std::map<std::string, BiDirectionalGUIDMapObject> visualAttachments_;   // guarded by attachmentLock_
    std::map<std::string, BiDirectionalGUIDMapObject> audibleAttachments_;  // guarded by attachmentLock_
    Mutex attachmentLock_;
    std::set<GlobalCallerCallType_double_Procedure*> normalizedPlayHeadRequests_;  // owned
    Mutex normalizedPlayHeadRequestsLock_;
    std::set<GlobalCallerCallType_uint32_t_Procedure*> frameIndexPlayHeadRequests_;  // owned
    Mutex frameIndexPlayHeadRequestsLock_;
    GlobalCallerCallType_FileNameQuery_Procedure* fileNameQueryCallback_ = nullptr;  // owned
    Mutex fileNameQueryCallbackLock_;
    GlobalCallerCallType_FontPropertiesQuery_Procedure* fontPropertiesQueryCallback_ = nullptr;  // owned
    Mutex fontPropertiesQueryCallbackLock_;
    std::set<GlobalCallerCallTypeProcedure*> propertiesChangedRequests_;  // owned
    Mutex propertiesChangedRequestsLock_;
    Mutex associationLock_;
    TemplateLockState templateLockState_ = TEMPLATE_LOCK_STATE_UNLOCKED;
    bool valid_ = false;

    // Persistence, snapshot and conversion helpers.
    // Writes the frame size and time base (the rate under its lock) without
    // checks or notifications.
    void StoreFrameProperties(unsigned int width, unsigned int height, unsigned int rate, unsigned int scale,
                              unsigned int audioSampleRate, double pixelAspectRatio);
    friend struct PlayListPersistence;
    friend struct PlayListAssociations;
    friend struct PlayListConversion;
    friend struct PlayListSuggestions;
    SXMediaPlayerPlayListEntryAssociationSnapShot associationSnapShot_;  // guarded by associationLock_
};

// The base rate whose multiples make up a source rate of `framesPerSecond`
// (`rounded` is the same rounded up): 24, 25, 30 or the rate itself.
unsigned int CalculateStagingFPSDiscrete(double framesPerSecond, unsigned int rounded);
// The standard time base for `framesPerSecond` whole frames per second,
// written to each given output. Returns the rate written, 0 when both are
// null.
unsigned int DistillFPSDiscrete(unsigned int framesPerSecond, unsigned int* rate, unsigned int* scale);
// The file-name part of a path for the dumps: after the last backslash, else
// after the last '/', else the whole path.
std::string basefile(std::string& path);

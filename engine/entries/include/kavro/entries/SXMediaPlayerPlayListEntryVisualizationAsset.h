// The record through which an entry describes itself to a timeline view: the
// entry and its kind, its file or label, a thumbnail, its length on the
// track and the transition and template facts the view draws. The entry
// kinds fill their part, the playlist's asset queries the rest.
//
// Ownership: the record does not own the entries it names. It owns its
// image until the image is handed back to the entry
// (ReleaseEntryVisualizationAsset) or the record is cleared or destroyed.
// Threading: none; the playlist lends a record to one caller at a time.
#pragma once

#include <string>

#include "kavro/entries/SXMediaPlayerPlayListEntry.h"

class SXMediaPlayerImage;

struct SXMediaPlayerPlayListEntryVisualizationAsset {
    // Where the entry sits on its track.
    enum TrackPosition : unsigned int {
        TrackPositionMiddle = 0,
        TrackPositionFirst = 1,
        TrackPositionLast = 2,
        TrackPositionOnly = 3,
    };

    SXMediaPlayerPlayListEntryVisualizationAsset() = default;
    ~SXMediaPlayerPlayListEntryVisualizationAsset();
    SXMediaPlayerPlayListEntryVisualizationAsset(const SXMediaPlayerPlayListEntryVisualizationAsset&) = delete;
    SXMediaPlayerPlayListEntryVisualizationAsset& operator=(const SXMediaPlayerPlayListEntryVisualizationAsset&) =
        delete;

    // Resets every field but the play rate to its default and deletes the
    // image.
    void Clear();

    SXMediaPlayerPlayListEntry* entry = nullptr;
    SXMediaPlayerPlayListEntry* previousEntry = nullptr;
    SXMediaPlayerPlayListEntry::Type entryType = SXMediaPlayerPlayListEntry::TypeNone;
    std::string fileName;
    SXMediaPlayerImage* image = nullptr;  // owned until handed back
    unsigned int duration = 0;            // playlist frames
    float playRate = 0;                   // playlist frames per second
    unsigned int numStreams = 1;
    bool hasAttachedClipAudio = false;
    bool attachedClipAudioMuted = false;
    bool speedIsNotConstantUnity = false;
    bool userContent = true;  // false for system-owned placeholders
    bool hasTransitionFromPrevious = false;
    double transitionShareOfPrevious = 0;
    double transitionShareOfThis = 0;
    bool templateLocked = false;
    SXMediaPlayerPlayListEntry::TemplateRestriction templateRestriction =
        SXMediaPlayerPlayListEntry::TemplateRestrictionNone;
    TrackPosition trackPosition = TrackPositionMiddle;
    bool hasNonTrivialImporterUserData = false;
};

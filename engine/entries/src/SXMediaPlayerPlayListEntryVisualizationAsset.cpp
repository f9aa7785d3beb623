/*
 * Manages the life of a record that owns one image: both the destructor and the reset hand it to
 * SXMediaPlayerImageOperations::Delete.
 */
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualizationAsset.h"

#include "kavro/entries/SXMediaPlayerImageOperations.h"

SXMediaPlayerPlayListEntryVisualizationAsset::~SXMediaPlayerPlayListEntryVisualizationAsset() {
    SXMediaPlayerImageOperations::Delete(image);
}

// Nulling image after the delete keeps the destructor from deleting it twice. The entry pointers
// are dropped without a delete, and playRate alone keeps its value.
void SXMediaPlayerPlayListEntryVisualizationAsset::Clear() {
    const float rate = playRate;
    SXMediaPlayerImageOperations::Delete(image);
    image = nullptr;
    entry = nullptr;
    previousEntry = nullptr;
    entryType = SXMediaPlayerPlayListEntry::TypeNone;
    fileName.clear();
    duration = 0;
    playRate = rate;
    numStreams = 1;
    hasAttachedClipAudio = false;
    attachedClipAudioMuted = false;
    speedIsNotConstantUnity = false;
    userContent = true;
    hasTransitionFromPrevious = false;
    transitionShareOfPrevious = 0;
    transitionShareOfThis = 0;
    templateLocked = false;
    templateRestriction = SXMediaPlayerPlayListEntry::TemplateRestrictionNone;
    trackPosition = TrackPositionMiddle;
    hasNonTrivialImporterUserData = false;
}

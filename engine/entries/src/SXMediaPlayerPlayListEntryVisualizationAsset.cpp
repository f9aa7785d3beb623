#include "kavro/entries/SXMediaPlayerPlayListEntryVisualizationAsset.h"

#include "kavro/render/SXMediaPlayerImage.h"

SXMediaPlayerPlayListEntryVisualizationAsset::~SXMediaPlayerPlayListEntryVisualizationAsset() {
    delete image;
}

void SXMediaPlayerPlayListEntryVisualizationAsset::Clear() {
    const float rate = playRate;
    delete image;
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

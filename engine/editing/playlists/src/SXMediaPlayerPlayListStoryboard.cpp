// The storyboard: factories, attached pairs, forwarded edits and the two
// extraction forms.
#include <algorithm>
#include <memory>

#include "kavro/editing/SXMediaPlayerPlayListAssetEditing.h"
#include "kavro/editing/SXMediaPlayerPlayListExtractable.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryAudible.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisual.h"

using namespace SXMediaPlayerError;
using Storyboard = SXMediaPlayerPlayListStoryboard;
using Entry = SXMediaPlayerPlayListEntry;
using Visual = SXMediaPlayerPlayListEntryVisual;
using Audible = SXMediaPlayerPlayListEntryAudible;

Storyboard* Storyboard::Create(unsigned int width, unsigned int height, unsigned int rate, unsigned int scale,
                               unsigned int audioSampleRate, double pixelAspectRatio) {
    return CreateInitialised<Storyboard>(width, height, rate, scale, audioSampleRate, pixelAspectRatio);
}

Storyboard* Storyboard::Create(SXMediaPlayerPlayList* source, unsigned int width, unsigned int height,
                               unsigned int rate, unsigned int scale, unsigned int audioSampleRate,
                               double pixelAspectRatio) {
    Storyboard* story = CreateCopy<Storyboard>(source, width, height, rate, scale, audioSampleRate, pixelAspectRatio);
    if (story && source->PlayListPropertiesHaveChanged())
        story->SetPlayListPropertiesHaveChanged(true);
    return story;
}

Storyboard* Storyboard::Create(SXMediaPlayerPlayList* source) {
    if (!source || !source->IsValid())
        return nullptr;
    unsigned int width = 0, height = 0, rate = 0, scale = 0, sampleRate = 0;
    double aspect = 1.0, location = 0.0;
    if (source->GetFrameDimensions(&width, &height) != ERROR_OKAY ||
        source->GetPixelAspectRatio(&aspect) != ERROR_OKAY ||
        source->GetPlayRateAndScale(&rate, &scale) != ERROR_OKAY ||
        source->GetAudioSampleRate(&sampleRate) != ERROR_OKAY)
        return nullptr;
    std::unique_ptr<Storyboard> story(CreateCopy<Storyboard>(source, width, height, rate, scale, sampleRate, aspect));
    if (!story || source->GetNormalizedPlayHeadLocation(&location) != ERROR_OKAY)
        return nullptr;
    story->SetNormalizedPlayHeadLocation(std::clamp(location, 0.0, 1.0), true);
    if (source->PlayListPropertiesHaveChanged())
        story->SetPlayListPropertiesHaveChanged(true);
    return story.release();
}

// ---------------------------------------------------------------------------
// Pairs

Type Storyboard::SetPlayListEntryVisualAndAudible(Visual* visual, Audible* audible, unsigned int visualTrack,
                                                  unsigned int entryIndex, unsigned int audibleTrack,
                                                  Visual** outVisual, Audible** outAudible) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    if (!visual || !audible)
        return ERROR_INVALID_ARG;
    unsigned int rate = 0, scale = 0;
    if (Type status = GetPlayRateAndScale(&rate, &scale); status != ERROR_OKAY)
        return status;
    unsigned int visualTotal = 0, visualPlayable = 0, audibleTotal = 0, audiblePlayable = 0;
    if (Type status = visual->GetTotalNumFrames(rate, scale, &visualTotal); status != ERROR_OKAY)
        return status;
    if (Type status = visual->GetNumPlayableFrames(rate, scale, &visualPlayable); status != ERROR_OKAY)
        return status;
    if (Type status = audible->GetTotalNumPlayListFrames(rate, scale, &audibleTotal); status != ERROR_OKAY)
        return status;
    if (Type status = audible->GetNumPlayablePlayListFrames(rate, scale, &audiblePlayable); status != ERROR_OKAY)
        return status;
    if (visualTotal != audibleTotal || visualPlayable != audiblePlayable)
        return ERROR_INVALID_ARG;

    Visual* placedVisual = nullptr;
    Audible* placedAudible = nullptr;
    if (Type status = SetPlayListEntryVisual(visual, visualTrack, entryIndex, true, &placedVisual);
        status != ERROR_OKAY)
        return status;
    Type status = SetPlayListEntryAudible(audible, audibleTrack, entryIndex, true, &placedAudible);
    if (status == ERROR_OKAY)
        status = AttachPlayListEntryVisualAndAudible(placedVisual, placedAudible);
    if (status != ERROR_OKAY) {
        // The track never keeps half a pair: what was placed goes again.
        if (placedAudible)
            SXMediaPlayerPlayList::RemovePlayListEntryAudible(audibleTrack, entryIndex, true);
        SXMediaPlayerPlayList::RemovePlayListEntryVisual(visualTrack, entryIndex, true);
        return status;
    }
    if (outVisual)
        *outVisual = placedVisual;
    if (outAudible)
        *outAudible = placedAudible;
    return ERROR_OKAY;
}

Type Storyboard::AttachPlayListEntryVisualAndAudible(Visual* visual, Audible* audible) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    if (!visual || !audible)
        return ERROR_INVALID_ARG;
    if (Type status = SXMediaPlayerPlayList::AttachPlayListEntryVisualAndAudible(visual, audible); status != ERROR_OKAY)
        return status;
    unsigned int visualFrames = 0, audibleFrames = 0;
    Type status = visual->GetOriginalNumFrames(&visualFrames);
    if (status == ERROR_OKAY)
        status = audible->GetOriginalNumPlayListFrames(&audibleFrames);
    if (status == ERROR_OKAY && visualFrames > audibleFrames)
        status = visual->OverrideOriginalNumFrames(audibleFrames);
    else if (status == ERROR_OKAY && audibleFrames > visualFrames)
        status = audible->OverrideOriginalNumPlayListFrames(visualFrames);
    if (status != ERROR_OKAY)
        DetachPlayListEntry(visual);
    return status;
}

// ---------------------------------------------------------------------------
// Forwarded edits

Type Storyboard::SetPlayListEntryVisualAndAudibleAtPlayListFrameIndex(Visual* visual, Audible* audible,
                                                                      unsigned int visualTrack,
                                                                      unsigned int audibleTrack, unsigned int frame,
                                                                      Visual** placedVisual, Audible** placedAudible) {
    return Checked([&] {
        return SXMediaPlayerPlayList::SetPlayListEntryVisualAndAudibleAtPlayListFrameIndex(
            visual, audible, visualTrack, audibleTrack, frame, placedVisual, placedAudible);
    });
}

Type Storyboard::RemovePlayListEntryVisualAndAttachedAudible(unsigned int track, unsigned int index) {
    return Checked([&] { return SXMediaPlayerPlayList::RemovePlayListEntryVisualAndAttachedAudible(track, index); });
}

Type Storyboard::RemovePlayListEntryAudibleAndAttachedVisual(unsigned int track, unsigned int index) {
    return Checked([&] { return SXMediaPlayerPlayList::RemovePlayListEntryAudibleAndAttachedVisual(track, index); });
}

Type Storyboard::RemovePlayListEntryVisualAndAttachedAudibleAndReplaceWithBackground(unsigned int track,
                                                                                     unsigned int index) {
    return Checked([&] {
        return SXMediaPlayerPlayList::RemovePlayListEntryVisualAndAttachedAudibleAndReplaceWithBackground(track, index);
    });
}

Type Storyboard::RemovePlayListEntryAudibleAndAttacheVisualAndReplaceWithSilence(unsigned int track,
                                                                                 unsigned int index) {
    return Checked([&] {
        return SXMediaPlayerPlayList::RemovePlayListEntryAudibleAndAttacheVisualAndReplaceWithSilence(track, index);
    });
}

Type Storyboard::PlayListEntryTransitionVisualResetControlPointsToDefault(unsigned int track, unsigned int entryIndex) {
    return Checked([&] {
        return SXMediaPlayerPlayList::PlayListEntryTransitionVisualResetControlPointsToDefault(track, entryIndex);
    });
}

Type Storyboard::PlayListEntryTransitionAudibleResetControlPointsToDefault(unsigned int track,
                                                                           unsigned int entryIndex) {
    return Checked([&] {
        return SXMediaPlayerPlayList::PlayListEntryTransitionAudibleResetControlPointsToDefault(track, entryIndex);
    });
}

// ---------------------------------------------------------------------------
// Extraction

Type Storyboard::ExtractAssetEditingPlayList(Entry* entry, unsigned int kind,
                                             SXMediaPlayerPlayListAssetEditingStoryboard** out) {
    if (!out)
        return ERROR_INVALID_ARG;
    SXMediaPlayerPlayListAssetEditing* made = nullptr;
    if (Type status = SXMediaPlayerPlayListExtractable::ExtractAssetEditingPlayList(entry, kind, &made);
        status != ERROR_OKAY)
        return status;
    // Every kind the extraction makes is made from a storyboard.
    *out = static_cast<SXMediaPlayerPlayListAssetEditingStoryboard*>(made);
    return made ? ERROR_OKAY : ERROR_OP_FAILED;
}

namespace {

// The track an extraction kind walks and whether an entry counts for it.
struct Walk {
    bool visual;
    unsigned int track;
    bool (*matches)(Entry*);
};

bool OfType(Entry* e, Entry::Type type) {
    return e->GetType() == type;
}

bool FindWalk(unsigned int kind, Walk* walk) {
    switch (kind) {
        case 10:
            *walk = {true, 0, [](Entry* e) { return OfType(e, Entry::TypeVisualVideo); }};
            return true;
        case 11:
            *walk = {true, 1, [](Entry* e) { return OfType(e, Entry::TypeVisualTitle); }};
            return true;
        case 12:
            *walk = {true, 0, [](Entry* e) { return OfType(e, Entry::TypeVisualTitle); }};
            return true;
        case 13:
            *walk = {true, 0, [](Entry* e) { return OfType(e, Entry::TypeVisualSolidColor); }};
            return true;
        case 15:
            *walk = {false, 1, [](Entry* e) { return OfType(e, Entry::TypeAudibleStandaloneAudio); }};
            return true;
        case 16:
            *walk = {false, 1, [](Entry* e) { return OfType(e, Entry::TypeAudibleSilence); }};
            return true;
        case 17:
            *walk = {true, 0, [](Entry* e) { return e->HasTransition(); }};
            return true;
        default:
            return false;
    }
}

}  // namespace

Type Storyboard::ExtractAssetEditingPlayList(unsigned int kind, unsigned int position,
                                             SXMediaPlayerPlayListAssetEditingStoryboard** out) {
    Walk walk;
    if (!out || !FindWalk(kind, &walk))
        return ERROR_INVALID_ARG;
    Entry* chosen = nullptr;
    unsigned int count = 0;
    // The entries are read under their tracks-map lock; the extraction
    // takes it again itself.
    if (Type status = walk.visual ? LockVisualTracksMapLock() : LockAudibleTracksMapLock(); status != ERROR_OKAY)
        return status;
    for (unsigned int index = 0; !chosen; ++index) {
        Entry* e = walk.visual ? static_cast<Entry*>(GetPlayListEntryVisual(walk.track, index))
                               : static_cast<Entry*>(GetPlayListEntryAudible(walk.track, index));
        if (!e)
            break;
        if (!walk.matches(e))
            continue;
        if (count == position)
            chosen = e;
        else
            ++count;
    }
    walk.visual ? UnlockVisualTracksMapLock() : UnlockAudibleTracksMapLock();
    if (!chosen)
        return ERROR_OP_FAILED;
    return ExtractAssetEditingPlayList(chosen, kind, out);
}

// The editable playlists' base: guarded editing forms, the kinds' nodes,
// extraction into an asset-editing playlist, its release and the play head
// handed to it.
#include "kavro/editing/SXMediaPlayerPlayListExtractable.h"

#include <memory>

#include "BaseClassChild.h"
#include "ExtractedPlayHead.h"
#include "kavro/editing/SXMediaPlayerPlayListAssetEditingStoryboardSourceAudible.h"
#include "kavro/editing/SXMediaPlayerPlayListAssetEditingStoryboardSourceVisualVariableLength.h"
#include "kavro/editing/SXMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo.h"
#include "kavro/editing/SXMediaPlayerPlayListAssetEditingStoryboardTransitionVisual.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryAudible.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryAudibleSources.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisual.h"
#include "kavro/playlist/PosixLock.h"
#include "kavro/playlist/SXMediaPlayerSerializationObject.h"

using namespace SXMediaPlayerError;
using Extractable = SXMediaPlayerPlayListExtractable;
using AssetEditing = SXMediaPlayerPlayListAssetEditing;
using Node = SXMediaPlayerSerializationObject;
using Entry = SXMediaPlayerPlayListEntry;
using Visual = SXMediaPlayerPlayListEntryVisual;
using Audible = SXMediaPlayerPlayListEntryAudible;

Extractable::SXMediaPlayerPlayListExtractable() {
    mutexInitialised_ = pthread_mutex_init(&extractionMutex_, nullptr) == 0;
}

Extractable::~SXMediaPlayerPlayListExtractable() {
    if (mutexInitialised_)
        pthread_mutex_destroy(&extractionMutex_);
}

Type Extractable::Init(unsigned int width, unsigned int height, unsigned int rate, unsigned int scale,
                       unsigned int audioSampleRate, double pixelAspectRatio) {
    Type status = SXMediaPlayerPlayList::Init(this, width, height, rate, scale, audioSampleRate, pixelAspectRatio);
    if (status == ERROR_OKAY)
        initialised_ = true;
    return status;
}

Type Extractable::Init(SXMediaPlayerPlayList* source, unsigned int width, unsigned int height, unsigned int rate,
                       unsigned int scale, unsigned int audioSampleRate, double pixelAspectRatio) {
    // The conversion marks this playlist initialised when it succeeds.
    return SXMediaPlayerPlayList::Init(this, source, width, height, rate, scale, audioSampleRate, pixelAspectRatio);
}

Type Extractable::Clear() {
    initialised_ = false;
    return SXMediaPlayerPlayList::Clear();
}

template <typename Op>
Type Extractable::Guarded(Op op) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    PosixLock guard(&extractionMutex_);
    return extracted_ ? ERROR_INVALID_OP : op();
}

// ---------------------------------------------------------------------------
// Guarded edits and forwarders

Type Extractable::SetPlayListEntryVisual(Visual* entry, unsigned int track, unsigned int index, bool parse,
                                         Visual** placed) {
    return Guarded([&] { return SXMediaPlayerPlayList::SetPlayListEntryVisual(entry, track, index, parse, placed); });
}

Type Extractable::SetPlayListEntryVisualAtPlayListFrameIndex(Visual* entry, unsigned int track, unsigned int frame,
                                                             bool parse, Visual** placed) {
    return Guarded([&] {
        return SXMediaPlayerPlayList::SetPlayListEntryVisualAtPlayListFrameIndex(entry, track, frame, true, true, true,
                                                                                 parse, placed);
    });
}

Type Extractable::RemovePlayListEntryVisual(unsigned int track, unsigned int index, bool parse) {
    return Guarded([&] { return SXMediaPlayerPlayList::RemovePlayListEntryVisual(track, index, parse); });
}

Type Extractable::RemovePlayListEntryVisualAndReplaceWithBackground(unsigned int track, unsigned int index,
                                                                    bool parse) {
    return Guarded(
        [&] { return SXMediaPlayerPlayList::RemovePlayListEntryVisualAndReplaceWithBackground(track, index, parse); });
}

Type Extractable::SetPlayListEntryAudible(Audible* entry, unsigned int track, unsigned int index, bool parse,
                                          Audible** placed) {
    return Guarded([&] { return SXMediaPlayerPlayList::SetPlayListEntryAudible(entry, track, index, parse, placed); });
}

Type Extractable::SetPlayListEntryAudibleAtPlayListFrameIndex(Audible* entry, unsigned int track, unsigned int frame,
                                                              bool parse, Audible** placed) {
    return Guarded([&] {
        return SXMediaPlayerPlayList::SetPlayListEntryAudibleAtPlayListFrameIndex(entry, track, frame, true, true, true,
                                                                                  parse, placed);
    });
}

Type Extractable::RemovePlayListEntryAudible(unsigned int track, unsigned int index, bool parse) {
    return Guarded([&] { return SXMediaPlayerPlayList::RemovePlayListEntryAudible(track, index, parse); });
}

Type Extractable::RemovePlayListEntryAudibleAndReplaceWithSilence(unsigned int track, unsigned int index, bool parse) {
    return Guarded(
        [&] { return SXMediaPlayerPlayList::RemovePlayListEntryAudibleAndReplaceWithSilence(track, index, parse); });
}

Type Extractable::ReplacePlayListEntryVisual(Visual* existing, Visual* replacement) {
    return Checked([&] { return SXMediaPlayerPlayList::ReplacePlayListEntryVisual(existing, replacement, ""); });
}

Type Extractable::ReplacePlayListEntryAudible(Audible* existing, Audible* replacement) {
    return Checked([&] { return SXMediaPlayerPlayList::ReplacePlayListEntryAudible(existing, replacement, ""); });
}

Type Extractable::GetTrackAndEntryIndicesFromInternalEntryAddress(Entry* entry, unsigned int* track,
                                                                  unsigned int* index, bool lock) {
    return Checked([&] {
        return SXMediaPlayerPlayList::GetTrackAndEntryIndicesFromInternalEntryAddress(entry, track, index, lock);
    });
}

Type Extractable::RetrimPlayListEntryVisual(unsigned int track, unsigned int entryIndex, int inDelta, int outDelta,
                                            bool parse) {
    return Checked(
        [&] { return SXMediaPlayerPlayList::RetrimPlayListEntryVisual(track, entryIndex, inDelta, outDelta, parse); });
}

Type Extractable::RetrimPlayListEntryVisual(Visual* entry, int inDelta, int outDelta, bool parse) {
    return Checked([&] { return SXMediaPlayerPlayList::RetrimPlayListEntryVisual(entry, inDelta, outDelta, parse); });
}

Type Extractable::RetrimPlayListEntryAudible(unsigned int track, unsigned int entryIndex, int inDelta, int outDelta,
                                             bool parse) {
    return Checked(
        [&] { return SXMediaPlayerPlayList::RetrimPlayListEntryAudible(track, entryIndex, inDelta, outDelta, parse); });
}

Type Extractable::RetrimPlayListEntryAudible(Audible* entry, int inDelta, int outDelta, bool parse) {
    return Checked([&] { return SXMediaPlayerPlayList::RetrimPlayListEntryAudible(entry, inDelta, outDelta, parse); });
}

Type Extractable::ResetVariableLengthPlayListEntryDurationVisual(unsigned int track, unsigned int entryIndex,
                                                                 int inDelta, int outDelta, bool parse) {
    return Checked([&] {
        return SXMediaPlayerPlayList::ResetVariableLengthPlayListEntryDurationVisual(track, entryIndex, inDelta,
                                                                                     outDelta, parse);
    });
}

Type Extractable::ResetVariableLengthPlayListEntryDurationVisual(
    SXMediaPlayerPlayListEntryVisualVariableLengthSource* entry, int inDelta, int outDelta, bool parse) {
    return Checked([&] {
        return SXMediaPlayerPlayList::ResetVariableLengthPlayListEntryDurationVisual(entry, inDelta, outDelta, parse);
    });
}

Type Extractable::RetrimPlayListEntryVisualMaintainingCoupletDuration(unsigned int track, unsigned int entryIndex,
                                                                      int inDelta, int outDelta, int* appliedInDelta,
                                                                      int* appliedOutDelta, unsigned int* cutStart,
                                                                      bool parse) {
    return Checked([&] {
        return SXMediaPlayerPlayList::RetrimPlayListEntryVisualMaintainingCoupletDuration(
            track, entryIndex, inDelta, outDelta, appliedInDelta, appliedOutDelta, cutStart, parse);
    });
}

Type Extractable::RetrimPlayListEntryVisualMaintainingCoupletDuration(Visual* entry, int inDelta, int outDelta,
                                                                      int* appliedInDelta, int* appliedOutDelta,
                                                                      unsigned int* cutStart, bool parse) {
    return Checked([&] {
        return SXMediaPlayerPlayList::RetrimPlayListEntryVisualMaintainingCoupletDuration(
            entry, inDelta, outDelta, appliedInDelta, appliedOutDelta, cutStart, parse);
    });
}

Type Extractable::GetVariableLengthPlayListEntryMaximumDuration(unsigned int track, unsigned int entryIndex,
                                                                unsigned int* frames) {
    return Checked([&] {
        return SXMediaPlayerPlayList::GetVariableLengthPlayListEntryMaximumDuration(track, entryIndex, frames);
    });
}

Type Extractable::GetVariableLengthPlayListEntryMaximumDuration(
    SXMediaPlayerPlayListEntryVisualVariableLengthSource* entry, unsigned int* frames) {
    return Checked([&] { return SXMediaPlayerPlayList::GetVariableLengthPlayListEntryMaximumDuration(entry, frames); });
}

Type Extractable::DefragmentVisualTrack(unsigned int track, bool lock) {
    return Checked([&] { return SXMediaPlayerPlayList::DefragmentVisualTrack(track, lock, true); });
}

Type Extractable::DefragmentAudibleTrack(unsigned int track, bool lock) {
    return Checked([&] { return SXMediaPlayerPlayList::DefragmentAudibleTrack(track, lock, true); });
}

// ---------------------------------------------------------------------------
// Play head

Type Extractable::SetFrameIndexPlayHeadLocation(unsigned int frame, bool notify) {
    return SetFrameIndexPlayHeadLocation(frame, notify, true);
}

Type Extractable::SetNormalizedPlayHeadLocation(double location, bool notify) {
    return SetNormalizedPlayHeadLocation(location, notify, true);
}

Type Extractable::SetFrameIndexPlayHeadLocation(unsigned int frame, bool notify, bool notifyExtracted) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    if (Type status = SXMediaPlayerPlayList::SetFrameIndexPlayHeadLocation(frame, notify); status != ERROR_OKAY)
        return status;
    if (!notifyExtracted)
        return ERROR_OKAY;
    PosixLock guard(&extractionMutex_);
    return NotifyExtractedAssetEditingPlayListOfPlayHeadLocationLocked();
}

Type Extractable::SetNormalizedPlayHeadLocation(double location, bool notify, bool notifyExtracted) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    if (Type status = SXMediaPlayerPlayList::SetNormalizedPlayHeadLocation(location, notify); status != ERROR_OKAY)
        return status;
    if (!notifyExtracted)
        return ERROR_OKAY;
    PosixLock guard(&extractionMutex_);
    return NotifyExtractedAssetEditingPlayListOfPlayHeadLocationLocked();
}

Type Extractable::ExtractedAssetEditingPlayListPlayHeadLocationNotify() {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    PosixLock guard(&extractionMutex_);
    return extracted_ ? extracted_->PlayHeadLocationNotify() : ERROR_INVALID_OP;
}

Type Extractable::NotifyExtractedAssetEditingPlayListOfPlayHeadLocationLocked() {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    if (!extracted_)
        return ERROR_OKAY;
    const unsigned int kind = extracted_->GetType();
    if (kind < KindSourceVisualVideo || kind > KindTransitionVisual)
        return ERROR_OP_FAILED;
    AssetEditing::PlayHeadMappingBasis basis;
    if (extracted_->GetPlayHeadMappingBasis(&basis) != ERROR_OKAY || !basis.primary)
        return ERROR_OP_FAILED;

    ExtractedPlayHead::Inputs in;
    in.kind = kind;
    in.total = basis.totalFrames;
    in.maximum = basis.maximumFrames;
    in.maximumDuration = basis.maximumDuration;
    unsigned int playHead = 0, rate = 0, scale = 0, track = 0, index = 0;
    if (Type status = GetFrameIndexPlayHeadLocation(&playHead); status != ERROR_OKAY)
        return status;
    if (Type status = GetPlayRateAndScale(&rate, &scale); status != ERROR_OKAY)
        return status;
    if (Type status = GetTrackAndEntryIndicesFromInternalEntryAddress(basis.primary, &track, &index, true);
        status != ERROR_OKAY)
        return status;
    in.playHead = playHead;
    unsigned int start = 0, duration = 0, actualStart = 0, frames = 0;
    if (Entry::IsVisualEntry(basis.primary)) {
        auto* visual = static_cast<Visual*>(basis.primary);
        if (Type status = GetEntryStartAndDurationVisual(track, index, &start, &duration, true); status != ERROR_OKAY)
            return status;
        if (Type status = GetEntryStartAndDurationActualVisual(track, index, &actualStart, &duration, true);
            status != ERROR_OKAY)
            return status;
        // Titles and colours give their counts with the basis: their lengths
        // change under the extracted playlist's lock.
        const bool variableLength = kind >= KindSourceVisualTitleAgainstBackground && kind <= KindSourceVisualSolidColor;
        if (Type status = variableLength ? ERROR_OKAY : visual->GetTotalNumFrames(rate, scale, &frames);
            status != ERROR_OKAY)
            return status;
    } else {
        auto* audible = static_cast<Audible*>(basis.primary);
        if (Type status = GetEntryStartAndDurationAudible(track, index, &start, &duration, true); status != ERROR_OKAY)
            return status;
        if (Type status = GetEntryStartAndDurationActualAudible(track, index, &actualStart, &duration, true);
            status != ERROR_OKAY)
            return status;
        if (Type status = audible->GetTotalNumPlayListFrames(rate, scale, &frames); status != ERROR_OKAY)
            return status;
    }
    in.actualStart = actualStart;
    in.sourceFrames = frames;
    if (basis.pointInGiven)
        in.pointIn = basis.pointIn;
    else if (Type status = basis.primary->GetNormalizedPointIn(&in.pointIn); status != ERROR_OKAY)
        return status;
    if (kind == KindTransitionVisual) {
        unsigned int first = 0;
        if (Type status = GetTransitionVisualProperties(track, index, &first, nullptr, true); status != ERROR_OKAY)
            return status;
        in.transitionStart = first;
    }
    return extracted_->SetNormalizedPlayHeadLocationPerOriginalPlayHeadLocation(ExtractedPlayHead::Map(in));
}

// ---------------------------------------------------------------------------
// Extraction

namespace {

// An entry's neighbours on its track and its attached audible entry with
// that one's neighbours, looked up under both tracks-map locks.
struct Neighbourhood {
    Visual* secondPreviousVisual = nullptr;
    Visual* previousVisual = nullptr;
    Visual* nextVisual = nullptr;
    Audible* attached = nullptr;
    Audible* secondPreviousAudible = nullptr;
    Audible* previousAudible = nullptr;
    Audible* nextAudible = nullptr;
};

// Fills `n` for the visual `entry`. Returns false when a lookup fails or the
// attached entry is not audible.
bool LookUpNeighbourhood(Extractable& list, Visual* entry, Neighbourhood* n) {
    unsigned int track = 0, index = 0;
    if (list.GetTrackAndEntryIndicesFromInternalEntryAddress(entry, &track, &index, false) != ERROR_OKAY)
        return false;
    n->previousVisual = index > 0 ? list.GetPlayListEntryVisual(track, index - 1) : nullptr;
    n->secondPreviousVisual = index > 1 ? list.GetPlayListEntryVisual(track, index - 2) : nullptr;
    n->nextVisual = list.GetPlayListEntryVisual(track, index + 1);
    Entry* attached = nullptr;
    if (list.GetAttachedPlayListEntry(entry, &attached) != ERROR_OKAY || !attached)
        return true;  // no attachment
    if (!Entry::IsAudibleEntry(attached))
        return false;
    n->attached = static_cast<Audible*>(attached);
    unsigned int audibleTrack = 0, audibleIndex = 0;
    if (list.GetTrackAndEntryIndicesFromInternalEntryAddress(n->attached, &audibleTrack, &audibleIndex, false) !=
        ERROR_OKAY)
        return false;
    n->previousAudible = audibleIndex > 0 ? list.GetPlayListEntryAudible(audibleTrack, audibleIndex - 1) : nullptr;
    n->secondPreviousAudible =
        audibleIndex > 1 ? list.GetPlayListEntryAudible(audibleTrack, audibleIndex - 2) : nullptr;
    n->nextAudible = list.GetPlayListEntryAudible(audibleTrack, audibleIndex + 1);
    return true;
}

// Kinds 11 to 13: a title against the background, a title on the
// storyboard track or a solid colour, made at the playlist's frame size.
AssetEditing* CreateVariableLengthForExtraction(Extractable& list, Entry* entry, unsigned int kind) {
    const bool colour = kind == Extractable::KindSourceVisualSolidColor;
    if (entry->GetType() != (colour ? Entry::TypeVisualSolidColor : Entry::TypeVisualTitle))
        return nullptr;
    unsigned int width = 0, height = 0, rate = 0, scale = 0, sampleRate = 0;
    double aspect = 0.0;
    if (list.GetFrameDimensions(&width, &height) != ERROR_OKAY ||
        list.GetPlayRateAndScale(&rate, &scale) != ERROR_OKAY || list.GetAudioSampleRate(&sampleRate) != ERROR_OKAY ||
        list.GetPixelAspectRatio(&aspect) != ERROR_OKAY)
        return nullptr;
    Neighbourhood n;
    if (list.LockVisualTracksMapLock() != ERROR_OKAY)
        return nullptr;
    list.LockAudibleTracksMapLock();
    const bool found = LookUpNeighbourhood(list, static_cast<Visual*>(entry), &n);
    list.UnlockAudibleTracksMapLock();
    list.UnlockVisualTracksMapLock();
    if (!found)
        return nullptr;
    if (colour) {
        return SXMediaPlayerPlayListAssetEditingStoryboardSourceVisualSolidColor::Create(
            &list, n.previousVisual, n.previousAudible, static_cast<SXMediaPlayerPlayListEntryVisualSolidColor*>(entry),
            n.attached, width, height);
    }
    auto* title = static_cast<SXMediaPlayerPlayListEntryVisualTitle*>(entry);
    if (kind == Extractable::KindSourceVisualTitleAgainstBackground) {
        return SXMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitleAgainstBackground::Create(
            &list, n.previousVisual, title, width, height);
    }
    return SXMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitleOnStoryboardTrack::Create(
        &list, n.previousVisual, n.previousAudible, title, n.attached, width, height);
}

}  // namespace

AssetEditing* Extractable::CreateAudibleForExtraction(Entry* entry, unsigned int kind) {
    const unsigned int entryKind = entry->GetType();
    const bool music = kind == KindSourceAudibleAudioAgainstBackground;
    if (music ? entryKind != Entry::TypeAudibleStandaloneAudio : entryKind != Entry::TypeAudibleSilence)
        return nullptr;
    auto* audible = static_cast<Audible*>(entry);
    unsigned int track = 0, index = 0, width = 0, height = 0, rate = 0, scale = 0;
    Audible* previous = nullptr;
    LockAudibleTracksMapLock();
    const bool found =
        GetTrackAndEntryIndicesFromInternalEntryAddress(audible, &track, &index, false) == ERROR_OKAY;
    if (found && index > 0)
        previous = GetPlayListEntryAudible(track, index - 1);
    UnlockAudibleTracksMapLock();
    if (!found || GetFrameDimensions(&width, &height) != ERROR_OKAY ||
        GetPlayRateAndScale(&rate, &scale) != ERROR_OKAY)
        return nullptr;
    if (music) {
        return SXMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudioAgainstBackground::Create(
            previous, static_cast<SXMediaPlayerPlayListEntryAudibleStandaloneAudio*>(audible), width, height, rate,
            scale);
    }
    return SXMediaPlayerPlayListAssetEditingStoryboardSourceAudibleSilenceAgainstBackground::Create(
        previous, audible, width, height, rate, scale);
}

AssetEditing* Extractable::CreateForExtraction(Entry* entry, unsigned int kind) {
    // 6, 9, 14 and 18 have no class.
    if (kind == KindSourceAudibleAudioAgainstBackground || kind == KindSourceAudibleSilenceAgainstBackground)
        return CreateAudibleForExtraction(entry, kind);
    if (kind >= KindSourceVisualTitleAgainstBackground && kind <= KindSourceVisualSolidColor)
        return CreateVariableLengthForExtraction(*this, entry, kind);
    if (kind != KindTransitionVisual && kind != KindSourceVisualVideo)
        return nullptr;
    const unsigned int entryKind = entry->GetType();
    if (kind == KindSourceVisualVideo
            ? entryKind != Entry::TypeVisualVideo
            : entryKind < Entry::TypeVisualVideo || entryKind > Entry::TypeVisualStillImageSet)
        return nullptr;
    auto* visual = static_cast<Visual*>(entry);
    Neighbourhood n;
    bool found = false;
    if (LockVisualTracksMapLock() != ERROR_OKAY)
        return nullptr;
    LockAudibleTracksMapLock();
    found = LookUpNeighbourhood(*this, visual, &n);
    UnlockAudibleTracksMapLock();
    UnlockVisualTracksMapLock();
    if (!found || !n.attached)
        return nullptr;
    if (kind == KindSourceVisualVideo) {
        return SXMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo::Create(
            n.secondPreviousVisual, n.secondPreviousAudible, n.previousVisual, n.previousAudible,
            static_cast<SXMediaPlayerPlayListEntryVisualVideo*>(visual), n.attached, n.nextVisual, n.nextAudible);
    }
    return SXMediaPlayerPlayListAssetEditingStoryboardTransitionVisual::Create(
        this, n.previousVisual, n.previousAudible, visual, n.attached, n.nextVisual, n.nextAudible);
}

Type Extractable::ExtractAssetEditingPlayList(Entry* entry, unsigned int kind, AssetEditing** out) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    if (!entry || !out || *out)
        return ERROR_INVALID_ARG;
    PosixLock guard(&extractionMutex_);
    if (extracted_ || kind < 3 || kind > KindUnused)
        return ERROR_OKAY;
    const unsigned int requested = ExtractedPlayHead::Canonical(kind);
    std::unique_ptr<AssetEditing> made(CreateForExtraction(entry, requested));
    if (!made)
        return ERROR_OKAY;
    made->LinkOriginal(this);
    extracted_ = made.get();
    const Type status = NotifyExtractedAssetEditingPlayListOfPlayHeadLocationLocked();
    if (status != ERROR_OKAY) {
        // Nobody could release a playlist handed out with a failure: undo
        // the extraction here.
        made->DetachFromOriginalPlayList();
        extracted_ = nullptr;
        return status;
    }
    *out = made.release();
    return ERROR_OKAY;
}

Type Extractable::ReleaseAssetEditingPlayList(AssetEditing* playlist) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    if (!playlist)
        return ERROR_INVALID_ARG;
    PosixLock guard(&extractionMutex_);
    if (playlist != extracted_)
        return ERROR_INVALID_ARG;
    extracted_->DetachFromOriginalPlayList();
    extracted_ = nullptr;
    return ERROR_OKAY;
}

bool Extractable::IsExtractedAssetEditingPlayList(Entry* entry, unsigned int kind) {
    if (!entry || !IsValid())
        return false;
    PosixLock guard(&extractionMutex_);
    return extracted_ && extracted_->GetType() == kind && extracted_->IsEditingPrimaryEntry(entry);
}

Type Extractable::LockExtractedAssetEditingPlayList() {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    pthread_mutex_lock(&extractionMutex_);
    return ERROR_OKAY;
}

Type Extractable::UnlockExtractedAssetEditingPlayList() {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    pthread_mutex_unlock(&extractionMutex_);
    return ERROR_OKAY;
}

AssetEditing* Extractable::ExtractedAssetEditingPlayList() {
    return IsValid() ? extracted_ : nullptr;
}

// ---------------------------------------------------------------------------
// Nodes

Type Extractable::Serialize(Node* node) {
    if (!node)
        return ERROR_INVALID_ARG;
    return WriteBaseClassNode(node, ClassName(), [&](Node* part) { return SXMediaPlayerPlayList::Serialize(part); });
}

Type Extractable::Deserialize(Node* node) {
    if (!node || node->GetSerializedClassName() != ClassName())
        return ERROR_INVALID_ARG;
    Node* base = BaseClassChild(node);
    initialised_ = false;
    if (!base)
        return ERROR_OP_FAILED;
    // The part's tag, not this object's class, decides which reader runs.
    Type status = SXMediaPlayerPlayList::SelectiveDeserialize(this, base);
    initialised_ = status == ERROR_OKAY;
    return status;
}

// ---------------------------------------------------------------------------
// The standard playlist

SXMediaPlayerPlayListStandard* SXMediaPlayerPlayListStandard::Create(unsigned int width, unsigned int height,
                                                                     unsigned int rate, unsigned int scale,
                                                                     unsigned int audioSampleRate,
                                                                     double pixelAspectRatio) {
    return CreateInitialised<SXMediaPlayerPlayListStandard>(width, height, rate, scale, audioSampleRate,
                                                            pixelAspectRatio);
}

SXMediaPlayerPlayListStandard* SXMediaPlayerPlayListStandard::Create(SXMediaPlayerPlayList* source, unsigned int width,
                                                                     unsigned int height, unsigned int rate,
                                                                     unsigned int scale, unsigned int audioSampleRate,
                                                                     double pixelAspectRatio) {
    return CreateCopy<SXMediaPlayerPlayListStandard>(source, width, height, rate, scale, audioSampleRate,
                                                     pixelAspectRatio);
}

Type SXMediaPlayerPlayListStandard::PlayListEntryTransitionVisualResetControlPointsToDefault(unsigned int track,
                                                                                             unsigned int entryIndex) {
    return Checked([&] {
        return SXMediaPlayerPlayList::PlayListEntryTransitionVisualResetControlPointsToDefault(track, entryIndex);
    });
}

Type SXMediaPlayerPlayListStandard::PlayListEntryTransitionAudibleResetControlPointsToDefault(unsigned int track,
                                                                                              unsigned int entryIndex) {
    return Checked([&] {
        return SXMediaPlayerPlayList::PlayListEntryTransitionAudibleResetControlPointsToDefault(track, entryIndex);
    });
}

// Track parsing, fast search and track editing of the playlist.
#include "PlayListAudibleKind.h"
#include "PlayListTrackOps.h"
#include "PlayListVisualKind.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryAudibleSources.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisual.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualSolidColor.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualVariableLengthSource.h"

using namespace SXMediaPlayerError;
using PlayList = SXMediaPlayerPlayList;
using VisualOps = PlayListTrackOps<PlayListVisualKind>;
using AudibleOps = PlayListTrackOps<PlayListAudibleKind>;
using Visual = SXMediaPlayerPlayListEntryVisual;
using Audible = SXMediaPlayerPlayListEntryAudible;
using Silence = SXMediaPlayerPlayListEntryAudibleSilence;
using Standalone = SXMediaPlayerPlayListEntryAudibleStandaloneAudio;

// ---------------------------------------------------------------------------
// Visual entries: placeholders and cuts

using SolidColor = SXMediaPlayerPlayListEntryVisualSolidColor;
using VariableLength = SXMediaPlayerPlayListEntryVisualVariableLengthSource;

bool PlayListVisualKindIsPlaceholder(SXMediaPlayerPlayListEntry* entry) {
    if (!entry || entry->GetType() != SXMediaPlayerPlayListEntry::TypeVisualSolidColor)
        return false;
    auto* colour = dynamic_cast<SolidColor*>(entry);
    return colour && colour->IsSystemOwnedPlaceholder();
}

Visual* PlayListVisualKind::MakePlaceholder(PlayList& p, unsigned int frames) {
    SolidColor* colour = SolidColor::Create(p.backgroundColor_[0], p.backgroundColor_[1], p.backgroundColor_[2], 0.0,
                                            frames, p.playRate_, p.playScale_);
    if (colour)
        colour->SetSystemOwnedPlaceholder(true);
    return colour;
}

Type PlayListVisualKind::PlaceholderFor(PlayList& p, Entry* removed, Entry** placeholder) {
    *placeholder = nullptr;
    unsigned int in = 0, out = 0, rate = 0, scale = 0, total = 0;
    if (Type status = removed->GetFrameIndexPointIn(&in); status != ERROR_OKAY)
        return status;
    if (Type status = removed->GetFrameIndexPointOut(&out); status != ERROR_OKAY)
        return status;
    if (Type status = removed->GetFrameRateAndScale(&rate, &scale); status != ERROR_OKAY)
        return status;
    if (Type status = Total(p, removed, &total); status != ERROR_OKAY)
        return status;
    Entry* made = MakePlaceholder(p, total);
    if (!made)
        return ERROR_OKAY;
    // An out point at the very end is not a frame index; the placeholder
    // already ends there.
    made->SetFrameIndexPointIn(in);
    made->SetFrameIndexPointOut(out);
    *placeholder = made;
    return ERROR_OKAY;
}

// A title or a solid colour is cut by giving it the new length whole.
Type PlayListVisualKind::SetLength(VariableLength* e, unsigned int frames) {
    if (Type status = e->SetOriginalNumFrames(frames); status != ERROR_OKAY)
        return status;
    if (Type status = e->SetNormalizedPointIn(0.0); status != ERROR_OKAY)
        return status;
    return e->SetNormalizedPointOut(1.0);
}

// A cut keeps exactly k frames by the count the layout uses: with T the
// whole length the points are fractions of, an out point I + k / T leaves
// (k / T) x T = k playable frames.
Type PlayListVisualKind::KeepFirst(Entry* e, unsigned int k, const PlayListCutInfo& c) {
    if (auto* v = dynamic_cast<VariableLength*>(e))
        return SetLength(v, k);
    return e->SetNormalizedPointOut(c.in + k / c.exactTotal);
}

Type PlayListVisualKind::DropFirst(Entry* e, unsigned int k, const PlayListCutInfo& c) {
    if (auto* v = dynamic_cast<VariableLength*>(e))
        return k > c.total || k >= c.playable ? ERROR_INVALID_ARG : SetLength(v, c.playable - k);
    return e->SetNormalizedPointIn(c.in + k / c.exactTotal);
}

Type PlayListVisualKind::KeepLast(Entry* e, unsigned int k, const PlayListCutInfo& c) {
    if (auto* v = dynamic_cast<VariableLength*>(e))
        return SetLength(v, k);
    return e->SetNormalizedPointIn(c.out - k / c.exactTotal);
}

// ---------------------------------------------------------------------------
// Audible entries: silences and the audible cut rule

bool PlayListAudibleKindIsPlaceholder(SXMediaPlayerPlayListEntry* entry) {
    if (!entry || entry->GetType() != SXMediaPlayerPlayListEntry::TypeAudibleSilence)
        return false;
    auto* silence = dynamic_cast<Silence*>(entry);
    return silence && silence->IsSystemOwnedPlaceHolder();
}

void PlayList::MarkSystemOwned(Silence* silence) {
    silence->systemOwnedPlaceHolder_ = true;
}

void PlayListAudibleKind::FollowTimeBase(PlayList& p, Entry* e, bool always) {
    unsigned int rate = 0, scale = 0;
    e->GetVideoFrameRateAndScale(&rate, &scale);
    if (!always && rate && scale)
        return;
    if (auto* silence = dynamic_cast<Silence*>(e))
        silence->SetVideoFrameRateAndScale(p.playRate_, p.playScale_);
    else if (auto* standalone = dynamic_cast<Standalone*>(e))
        standalone->SetVideoFrameRateAndScale(p.playRate_, p.playScale_);
}

Audible* PlayListAudibleKind::MakePlaceholder(PlayList& p, unsigned int frames) {
    Silence* silence = Silence::CreateUsingNumberOfVideoFrames(p.playRate_, p.playScale_, frames, p.audioSampleRate_);
    if (silence)
        PlayList::MarkSystemOwned(silence);
    return silence;
}

Type PlayListAudibleKind::PlaceholderFor(PlayList& p, Entry* removed, Entry** placeholder) {
    unsigned int frames = 0;
    Playable(p, removed, &frames);  // a failed read leaves the count 0
    *placeholder = MakePlaceholder(p, frames);
    return ERROR_OKAY;
}

// ---------------------------------------------------------------------------
// Fast search

Type SXMediaPlayerTrackFastSearch::GetEntryIndex(unsigned int frame, unsigned int* index) const {
    if (!index || frame >= numPlayableFrames)
        return ERROR_INVALID_ARG;
    if (entryIndexByStart.empty())
        return ERROR_INVALID_OP;
    auto it = entryIndexByStart.upper_bound(frame);  // the first start after the frame
    --it;                                            // the first start is 0, at or before every frame
    *index = it->second;
    return ERROR_OKAY;
}

void SXMediaPlayerTrackFastSearch::Clear() {
    numPlayableFrames = 0;
    entries.clear();
    entryIndexByStart.clear();
    resumeAt = 0;
}

// ---------------------------------------------------------------------------
// Parsing

void PlayList::DropAllEntries() {
    {
        PosixLock guard(&visualTracksMapLock_.mutex);
        VisualOps::DeleteAll(*this);
    }
    PosixLock guard(&audibleTracksMapLock_.mutex);
    AudibleOps::DeleteAll(*this);
}

bool PlayList::ParseRequired() {
    return visualParsePending_ || audibleParsePending_;
}

Type PlayList::ParsePlayList(TrackType type, int trackIndex, bool lock) {
    return LayOutTracks(type, trackIndex, lock, false);
}

Type PlayList::LayOutTracks(TrackType type, int trackIndex, bool lock, bool resume) {
    if (!valid_ || !TimeBaseSet())
        return ERROR_INVALID_OBJECT;
    PosixLock visual(&visualTracksMapLock_.mutex, lock);
    PosixLock audible(&audibleTracksMapLock_.mutex, lock);
    Type status = ERROR_OKAY;
    if (type == TRACK_TYPE_ALL || trackIndex < 0) {
        unsigned int total = 0;
        visualFastSearch_.clear();
        audibleFastSearch_.clear();
        status = VisualOps::LayOutAll(*this, trackIndex, &total);
        if (status == ERROR_OKAY)
            status = AudibleOps::LayOutAll(*this, trackIndex, &total);
        totalNumPlayableFrames_ = total;
    } else if (type == TRACK_TYPE_VISUAL || type == TRACK_TYPE_AUDIBLE) {
        const unsigned int track = static_cast<unsigned int>(trackIndex);
        status = type == TRACK_TYPE_VISUAL ? VisualOps::LayOutOne(*this, track, resume)
                                           : AudibleOps::LayOutOne(*this, track, resume);
        if (status == ERROR_OKAY) {
            unsigned int total = 0;
            for (const FastSearchMap* map : {&visualFastSearch_, &audibleFastSearch_}) {
                for (const auto& [index, record] : *map)
                    total = std::max(total, record.numPlayableFrames);
            }
            totalNumPlayableFrames_ = total;
            if (type == TRACK_TYPE_VISUAL)
                VisualOps::Parsed(*this, trackIndex);
            else
                AudibleOps::Parsed(*this, trackIndex);
        }
    }
    if (status != ERROR_OKAY) {
        visualFastSearch_.clear();
        audibleFastSearch_.clear();
    }
    return status;
}

// ---------------------------------------------------------------------------
// Lookups and spans

Type PlayList::GetEntryIndexVisual(unsigned int track, unsigned int frame, unsigned int* index, bool lock) {
    return VisualOps::GetEntryIndex(*this, track, frame, index, lock);
}

namespace {

// A laid-out entry's span, the fields named by the two members.
template <typename Ops>
Type SpanOf(PlayList* p, bool valid, unsigned int track, unsigned int entryIndex, unsigned int* start,
            unsigned int* duration, bool lock, unsigned int SXMediaPlayerTrackFastSearchEntry::*first,
            unsigned int SXMediaPlayerTrackFastSearchEntry::*length) {
    if (!valid)
        return ERROR_INVALID_OBJECT;
    if (!start || !duration)
        return ERROR_INVALID_ARG;
    return Ops::WithLaidOut(*p, track, entryIndex, lock, [&](const SXMediaPlayerTrackFastSearchEntry& r) {
        *start = r.*first;
        *duration = r.*length;
    });
}

}  // namespace

Type PlayList::GetEntryStartAndDurationVisual(unsigned int track, unsigned int entryIndex, unsigned int* start,
                                              unsigned int* duration, bool lock) {
    return SpanOf<VisualOps>(this, valid_, track, entryIndex, start, duration, lock,
                             &SXMediaPlayerTrackFastSearchEntry::start, &SXMediaPlayerTrackFastSearchEntry::duration);
}

Type PlayList::GetEntryStartAndDurationActualVisual(unsigned int track, unsigned int entryIndex, unsigned int* start,
                                                    unsigned int* duration, bool lock) {
    return SpanOf<VisualOps>(this, valid_, track, entryIndex, start, duration, lock,
                             &SXMediaPlayerTrackFastSearchEntry::actualStart,
                             &SXMediaPlayerTrackFastSearchEntry::actualDuration);
}

Type PlayList::VisualRegionIsSystemOwned(unsigned int track, unsigned int frame, unsigned int frames,
                                         bool* systemOwned) {
    return VisualOps::RegionIsSystemOwned(*this, track, frame, frames, systemOwned, [&](unsigned int i, bool* answer) {
        return GetVisualEntryIsSystemOwnedPlaceholder(track, i, answer);
    });
}

Type PlayList::GetTrackAndEntryIndicesFromInternalEntryAddress(SXMediaPlayerPlayListEntry* entry, unsigned int* track,
                                                               unsigned int* index, bool lock) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!entry || !track || !index)
        return ERROR_INVALID_ARG;
    const bool visual = SXMediaPlayerPlayListEntry::IsVisualEntry(entry);
    if (visual == SXMediaPlayerPlayListEntry::IsAudibleEntry(entry))
        return ERROR_INVALID_ARG;
    if (!visual)
        return AudibleOps::Locate(*this, static_cast<Audible*>(entry), track, index, lock);
    return VisualOps::Locate(*this, static_cast<Visual*>(entry), track, index, lock);
}

// ---------------------------------------------------------------------------
// Attachments

Type PlayList::DetachPlayListEntry(SXMediaPlayerPlayListEntry* entry) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!entry)
        return ERROR_INVALID_ARG;
    const bool visual = SXMediaPlayerPlayListEntry::IsVisualEntry(entry);
    if (visual == SXMediaPlayerPlayListEntry::IsAudibleEntry(entry))
        return ERROR_INVALID_ARG;
    auto& own = visual ? visualAttachments_ : audibleAttachments_;
    auto& other = visual ? audibleAttachments_ : visualAttachments_;
    PosixLock guard(&attachmentLock_.mutex);
    auto record = own.find(entry->GetGUID().Get());
    if (record == own.end())
        return ERROR_OP_FAILED;
    other.erase(record->second.guidText);
    own.erase(record);
    return ERROR_OKAY;
}

Type PlayList::GetAttachedPlayListEntry(SXMediaPlayerPlayListEntry* entry, SXMediaPlayerPlayListEntry** partner) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!entry || !partner)
        return ERROR_INVALID_ARG;
    const bool visual = SXMediaPlayerPlayListEntry::IsVisualEntry(entry);
    if (visual == SXMediaPlayerPlayListEntry::IsAudibleEntry(entry))
        return ERROR_INVALID_ARG;
    *partner = nullptr;
    auto& own = visual ? visualAttachments_ : audibleAttachments_;
    PosixLock guard(&attachmentLock_.mutex);
    auto record = own.find(entry->GetGUID().Get());
    if (record == own.end())
        return ERROR_OP_FAILED;
    *partner = record->second.entry;
    return ERROR_OKAY;
}

// ---------------------------------------------------------------------------
// Editing

Type PlayList::SetPlayListEntryVisual(Visual* entry, unsigned int track, unsigned int index, bool parse,
                                      Visual** placed) {
    return VisualOps::SetAtIndex(*this, entry, track, index, parse, placed);
}

Type PlayList::SetPlayListEntryVisualAtPlayListFrameIndex(Visual* entry, unsigned int track, unsigned int frame,
                                                          bool copy, bool lock, bool split, bool parse,
                                                          Visual** placed) {
    return VisualOps::SetAtFrame(*this, entry, track, frame, copy, lock, split, parse, placed);
}

Type PlayList::RemovePlayListEntryVisual(unsigned int track, unsigned int index, bool parse) {
    return VisualOps::Remove(*this, track, index, parse);
}

Type PlayList::RemovePlayListEntryVisualAndReplaceWithBackground(unsigned int track, unsigned int index, bool parse) {
    return RemovePlayListEntryVisualAndReplaceWithBackground(track, index, parse, true);
}

Type PlayList::RemovePlayListEntryVisualAndReplaceWithBackground(unsigned int track, unsigned int index, bool parse,
                                                                 bool lock) {
    return VisualOps::RemoveLeavingPlaceholder(*this, track, index, parse, lock);
}

Type PlayList::ReplacePlayListEntryVisual(Visual* existing, Visual* replacement, std::string guid) {
    return VisualOps::Replace(*this, existing, replacement, guid);
}

Type PlayList::SetPlayListEntryTransitionVisual(Visual* entry, SXMediaPlayerPlayListEntryTransitionVisual* transition,
                                                std::string guid) {
    return VisualOps::SetTransition(*this, entry, transition, guid);
}

Type PlayList::DefragmentVisualTrack(unsigned int track, bool lock, bool parse) {
    return VisualOps::Defragment(*this, track, lock, parse);
}

Type PlayList::DeleteDanglingTransitions() {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    PosixLock visual(&visualTracksMapLock_.mutex);
    PosixLock audible(&audibleTracksMapLock_.mutex);
    VisualOps::DeleteDanglingTransitions(*this);
    AudibleOps::DeleteDanglingTransitions(*this);
    return ERROR_OKAY;
}

// ---------------------------------------------------------------------------
// The audible side

Type PlayList::GetNumberOfEntriesInPlayListTrackAudible(unsigned int track, unsigned int* count) {
    return AudibleOps::CountEntries(*this, track, count);
}

Type PlayList::GetNumberOfPlayableFramesInPlayListTrackAudible(unsigned int track, unsigned int* frames, bool lock) {
    return AudibleOps::TrackLength(*this, track, frames, lock);
}

Type PlayList::GetNumAudibleTracks(unsigned int* count) {
    return AudibleOps::CountTracks(*this, count);
}

Type PlayList::GetNumAudibleTrackEntries(unsigned int track, unsigned int* count) {
    return AudibleOps::CountEntries(*this, track, count);
}

Type PlayList::GetHighestAudibleTrackIndex(unsigned int* track) {
    return AudibleOps::HighestTrack(*this, track);
}

Type PlayList::GetAudibleTrackEntriesPlayableFramesVector(unsigned int track, std::vector<unsigned int>* durations) {
    return AudibleOps::Durations(*this, track, durations);
}

Type PlayList::GetAudibleTrackLongestNonSystemOwnedAssetUntrimmedDurationInPlayListFrames(unsigned int track,
                                                                                          unsigned int* frames) {
    return AudibleOps::LongestSource(*this, track, frames);
}

Type PlayList::GetAudibleEntryIsSystemOwnedPlaceholder(unsigned int track, unsigned int entryIndex,
                                                       bool* isPlaceholder) {
    return AudibleOps::IsPlaceholderAt(*this, track, entryIndex, isPlaceholder);
}

Type PlayList::GetTransitionAudibleProperties(unsigned int track, unsigned int entryIndex, unsigned int* start,
                                              unsigned int* length, bool lock) {
    return AudibleOps::TransitionSpan(*this, track, entryIndex, start, length, lock);
}

Type PlayList::AudibleRegionIsSystemOwned(unsigned int track, unsigned int frame, unsigned int frames,
                                          bool* systemOwned) {
    return AudibleOps::RegionIsSystemOwned(*this, track, frame, frames, systemOwned, [&](unsigned int i, bool* answer) {
        return GetAudibleEntryIsSystemOwnedPlaceholder(track, i, answer);
    });
}

Type PlayList::GetEntryStartAndDurationAudible(unsigned int track, unsigned int entryIndex, unsigned int* start,
                                               unsigned int* duration, bool lock) {
    return SpanOf<AudibleOps>(this, valid_, track, entryIndex, start, duration, lock,
                              &SXMediaPlayerTrackFastSearchEntry::start, &SXMediaPlayerTrackFastSearchEntry::duration);
}

Type PlayList::GetEntryStartAndDurationActualAudible(unsigned int track, unsigned int entryIndex, unsigned int* start,
                                                     unsigned int* duration, bool lock) {
    return SpanOf<AudibleOps>(this, valid_, track, entryIndex, start, duration, lock,
                              &SXMediaPlayerTrackFastSearchEntry::actualStart,
                              &SXMediaPlayerTrackFastSearchEntry::actualDuration);
}

Audible* PlayList::GetPlayListEntryAudible(unsigned int track, unsigned int entryIndex) {
    return AudibleOps::LaidOutEntry(*this, track, entryIndex);
}

Type PlayList::GetEntryIndexAudible(unsigned int track, unsigned int frame, unsigned int* index, bool lock) {
    return AudibleOps::GetEntryIndex(*this, track, frame, index, lock);
}

Audible* PlayList::FindAudibleEntry(unsigned int track, unsigned int frame) {
    return AudibleOps::Find(*this, track, frame);
}

std::vector<SXMediaPlayerTrackFastSearchEntry>::iterator PlayList::FindAudibleEntryFastSearchIterator(
    FastSearchMap::iterator record, unsigned int frame) {
    return AudibleOps::FindInRecord(*this, record, frame);
}

Type PlayList::ReplacePlayListEntryAudible(Audible* existing, Audible* replacement, std::string guid) {
    return AudibleOps::Replace(*this, existing, replacement, guid);
}

Type PlayList::SetPlayListEntryTransitionAudible(Audible* entry,
                                                 SXMediaPlayerPlayListEntryTransitionAudible* transition,
                                                 std::string guid) {
    return AudibleOps::SetTransition(*this, entry, transition, guid);
}

Type PlayList::SetPlayListEntryAudible(Audible* entry, unsigned int track, unsigned int index, bool parse,
                                       Audible** placed) {
    return AudibleOps::SetAtIndex(*this, entry, track, index, parse, placed);
}

Type PlayList::SetPlayListEntryAudibleAtPlayListFrameIndex(Audible* entry, unsigned int track, unsigned int frame,
                                                           bool copy, bool lock, bool split, bool parse,
                                                           Audible** placed) {
    return AudibleOps::SetAtFrame(*this, entry, track, frame, copy, lock, split, parse, placed);
}

Type PlayList::RemovePlayListEntryAudible(unsigned int track, unsigned int index, bool parse) {
    return AudibleOps::Remove(*this, track, index, parse);
}

Type PlayList::RemovePlayListEntryAudibleAndReplaceWithSilence(unsigned int track, unsigned int index, bool parse) {
    return RemovePlayListEntryAudibleAndReplaceWithSilence(track, index, parse, true);
}

Type PlayList::RemovePlayListEntryAudibleAndReplaceWithSilence(unsigned int track, unsigned int index, bool parse,
                                                               bool lock) {
    return AudibleOps::RemoveLeavingPlaceholder(*this, track, index, parse, lock);
}

Type PlayList::DefragmentAudibleTrack(unsigned int track, bool lock, bool parse) {
    return AudibleOps::Defragment(*this, track, lock, parse);
}

// ---------------------------------------------------------------------------
// Pairs of entries

Type PlayList::AttachPlayListEntryVisualAndAudible(Visual* visual, Audible* audible) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!visual && !audible)
        return ERROR_INVALID_ARG;
    PosixLock visualLock(&visualTracksMapLock_.mutex);
    PosixLock audibleLock(&audibleTracksMapLock_.mutex);
    PosixLock attachmentLock(&attachmentLock_.mutex);
    if (!visual || !audible || VisualOps::TrackHolding(*this, visual) == visualTracks_.end() ||
        AudibleOps::TrackHolding(*this, audible) == audibleTracks_.end())
        return ERROR_OP_FAILED;
    const std::string visualText = visual->GetGUID().Get(), audibleText = audible->GetGUID().Get();
    if (visualAttachments_.count(visualText) || audibleAttachments_.count(audibleText))
        return ERROR_OP_FAILED;
    visualAttachments_.emplace(visualText, BiDirectionalGUIDMapObject(audibleText, audible));
    audibleAttachments_.emplace(audibleText, BiDirectionalGUIDMapObject(visualText, visual));
    return ERROR_OKAY;
}

Type PlayList::SetPlayListEntryVisualAndAudibleAtPlayListFrameIndex(Visual* visual, Audible* audible,
                                                                    unsigned int visualTrack, unsigned int audibleTrack,
                                                                    unsigned int frame, Visual** placedVisual,
                                                                    Audible** placedAudible) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!visual || !audible)
        return ERROR_INVALID_ARG;
    unsigned int visualTotal = 0, visualPlayable = 0, audibleTotal = 0, audiblePlayable = 0;
    for (Type status : {visual->GetTotalNumFrames(playRate_, playScale_, &visualTotal),
                        visual->GetNumPlayableFrames(playRate_, playScale_, &visualPlayable),
                        audible->GetTotalNumPlayListFrames(playRate_, playScale_, &audibleTotal),
                        audible->GetNumPlayablePlayListFrames(playRate_, playScale_, &audiblePlayable)}) {
        if (status != ERROR_OKAY)
            return status;
    }
    if (visualTotal != audibleTotal || visualPlayable != audiblePlayable)
        return ERROR_INVALID_ARG;
    Visual* storedVisual = nullptr;
    Audible* storedAudible = nullptr;
    if (Type status = SetPlayListEntryVisualAtPlayListFrameIndex(visual, visualTrack, frame, true, true, true, true,
                                                                 &storedVisual);
        status != ERROR_OKAY)
        return status;
    if (Type status = SetPlayListEntryAudibleAtPlayListFrameIndex(audible, audibleTrack, frame, true, true, true, true,
                                                                  &storedAudible);
        status != ERROR_OKAY)
        return status;
    if (Type status = AttachPlayListEntryVisualAndAudible(storedVisual, storedAudible); status != ERROR_OKAY)
        return status;
    if (placedVisual)
        *placedVisual = storedVisual;
    if (placedAudible)
        *placedAudible = storedAudible;
    return ERROR_OKAY;
}

template <typename RemoveVisual, typename RemoveAudible>
Type PlayList::RemoveWithPartner(bool visualFirst, unsigned int track, unsigned int index, RemoveVisual removeVisual,
                                 RemoveAudible removeAudible) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    SXMediaPlayerPlayListEntry* entry = nullptr;
    {
        PosixLock guard(visualFirst ? &visualTracksMapLock_.mutex : &audibleTracksMapLock_.mutex);
        entry = visualFirst ? static_cast<SXMediaPlayerPlayListEntry*>(GetPlayListEntryVisual(track, index))
                            : GetPlayListEntryAudible(track, index);
    }
    SXMediaPlayerPlayListEntry* partner = nullptr;
    if (entry) {
        if (Type status = GetAttachedPlayListEntry(entry, &partner); status != ERROR_OKAY)
            return status;
    }
    if (Type status = visualFirst ? removeVisual(track, index) : removeAudible(track, index); status != ERROR_OKAY)
        return status;
    if (!partner)
        return ERROR_OKAY;
    unsigned int partnerTrack = 0, partnerIndex = 0;
    if (Type status = GetTrackAndEntryIndicesFromInternalEntryAddress(partner, &partnerTrack, &partnerIndex, true);
        status != ERROR_OKAY)
        return status;
    return visualFirst ? removeAudible(partnerTrack, partnerIndex) : removeVisual(partnerTrack, partnerIndex);
}

Type PlayList::RemovePlayListEntryVisualAndAttachedAudible(unsigned int track, unsigned int index) {
    return RemoveWithPartner(
        true, track, index, [this](unsigned int t, unsigned int i) { return RemovePlayListEntryVisual(t, i, true); },
        [this](unsigned int t, unsigned int i) { return RemovePlayListEntryAudible(t, i, true); });
}

Type PlayList::RemovePlayListEntryAudibleAndAttachedVisual(unsigned int track, unsigned int index) {
    return RemoveWithPartner(
        false, track, index, [this](unsigned int t, unsigned int i) { return RemovePlayListEntryVisual(t, i, true); },
        [this](unsigned int t, unsigned int i) { return RemovePlayListEntryAudible(t, i, true); });
}

Type PlayList::RemovePlayListEntryVisualAndAttachedAudibleAndReplaceWithBackground(unsigned int track,
                                                                                   unsigned int index) {
    return RemoveWithPartner(
        true, track, index,
        [this](unsigned int t, unsigned int i) {
            return RemovePlayListEntryVisualAndReplaceWithBackground(t, i, true);
        },
        [this](unsigned int t, unsigned int i) { return RemovePlayListEntryAudibleAndReplaceWithSilence(t, i, true); });
}

Type PlayList::RemovePlayListEntryAudibleAndAttacheVisualAndReplaceWithSilence(unsigned int track, unsigned int index) {
    return RemoveWithPartner(
        false, track, index,
        [this](unsigned int t, unsigned int i) {
            return RemovePlayListEntryVisualAndReplaceWithBackground(t, i, true);
        },
        [this](unsigned int t, unsigned int i) { return RemovePlayListEntryAudibleAndReplaceWithSilence(t, i, true); });
}

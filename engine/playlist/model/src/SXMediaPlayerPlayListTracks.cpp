// Track parsing, fast search and track editing of the playlist.
#include "PlayListTrackOps.h"
#include "PlayListVisualKind.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisual.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualSolidColor.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualVariableLengthSource.h"

using namespace SXMediaPlayerError;
using PlayList = SXMediaPlayerPlayList;
using VisualOps = PlayListTrackOps<PlayListVisualKind>;
using Visual = SXMediaPlayerPlayListEntryVisual;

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

namespace {

// A title or a solid colour is cut by giving it the new length whole.
Type SetLength(VariableLength* e, unsigned int frames) {
    if (Type status = e->SetOriginalNumFrames(frames); status != ERROR_OKAY)
        return status;
    if (Type status = e->SetNormalizedPointIn(0.0); status != ERROR_OKAY)
        return status;
    return e->SetNormalizedPointOut(1.0);
}

}  // namespace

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
}

// ---------------------------------------------------------------------------
// Parsing

bool PlayList::ParseRequired() {
    return !visualTracksToParse_.empty() || !audibleTracksToParse_.empty();
}

Type PlayList::ParsePlayList(TrackType type, int trackIndex, bool lock) {
    if (!valid_ || !TimeBaseSet())
        return ERROR_INVALID_OBJECT;
    PlayListGuard visual(&visualTracksMapLock_.mutex, lock);
    PlayListGuard audible(&audibleTracksMapLock_.mutex, lock);
    Type status = ERROR_OKAY;
    if (type == TRACK_TYPE_ALL || trackIndex < 0) {
        unsigned int total = 0;
        visualFastSearch_.clear();
        audibleFastSearch_.clear();
        status = VisualOps::LayOutAll(*this, trackIndex, &total);
        totalNumPlayableFrames_ = total;
        if (status == ERROR_OKAY) {
            // No audible track can be placed yet: its layout is empty.
            if (trackIndex == -1)
                audibleTracksToParse_.clear();
            else
                audibleTracksToParse_.erase(static_cast<unsigned int>(trackIndex));
        }
    } else if (type == TRACK_TYPE_VISUAL) {
        status = VisualOps::LayOutOne(*this, static_cast<unsigned int>(trackIndex));
        if (status == ERROR_OKAY) {
            unsigned int total = 0;
            for (const FastSearchMap* map : {&visualFastSearch_, &audibleFastSearch_}) {
                for (const auto& [index, record] : *map)
                    total = std::max(total, record.numPlayableFrames);
            }
            totalNumPlayableFrames_ = total;
            visualTracksToParse_.erase(static_cast<unsigned int>(trackIndex));
        }
    } else if (type == TRACK_TYPE_AUDIBLE) {
        status = ERROR_INVALID_ARG;  // no audible track exists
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
Type SpanOf(PlayList* p, bool valid, unsigned int track, unsigned int entryIndex, unsigned int* start,
            unsigned int* duration, bool lock, unsigned int SXMediaPlayerTrackFastSearchEntry::*first,
            unsigned int SXMediaPlayerTrackFastSearchEntry::*length) {
    if (!valid)
        return ERROR_INVALID_OBJECT;
    if (!start || !duration)
        return ERROR_INVALID_ARG;
    return VisualOps::WithLaidOut(*p, track, entryIndex, lock, [&](const SXMediaPlayerTrackFastSearchEntry& r) {
        *start = r.*first;
        *duration = r.*length;
    });
}

}  // namespace

Type PlayList::GetEntryStartAndDurationVisual(unsigned int track, unsigned int entryIndex, unsigned int* start,
                                              unsigned int* duration, bool lock) {
    return SpanOf(this, valid_, track, entryIndex, start, duration, lock, &SXMediaPlayerTrackFastSearchEntry::start,
                  &SXMediaPlayerTrackFastSearchEntry::duration);
}

Type PlayList::GetEntryStartAndDurationActualVisual(unsigned int track, unsigned int entryIndex, unsigned int* start,
                                                    unsigned int* duration, bool lock) {
    return SpanOf(this, valid_, track, entryIndex, start, duration, lock,
                  &SXMediaPlayerTrackFastSearchEntry::actualStart, &SXMediaPlayerTrackFastSearchEntry::actualDuration);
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
        return ERROR_OP_FAILED;  // no audible track holds entries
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
    PlayListGuard guard(&attachmentLock_.mutex);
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
    PlayListGuard guard(&attachmentLock_.mutex);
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
    PlayListGuard visual(&visualTracksMapLock_.mutex);
    PlayListGuard audible(&audibleTracksMapLock_.mutex);
    VisualOps::DeleteDanglingTransitions(*this);
    return ERROR_OKAY;
}

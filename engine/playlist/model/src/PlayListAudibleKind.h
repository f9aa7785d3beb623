// What the track operations need to know of audible entries: their
// containers in the playlist, their lengths in playlist frames, transitions,
// copies, the silence placeholders and the audible cut rule.
#pragma once

#include "PlayListTrackOps.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryAudible.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryTransition.h"
#include "kavro/playlist/SXMediaPlayerPlayList.h"

// Whether the entry is a system-owned silence.
bool PlayListAudibleKindIsPlaceholder(SXMediaPlayerPlayListEntry* entry);

struct PlayListAudibleKind {
    using PlayList = SXMediaPlayerPlayList;
    using Entry = SXMediaPlayerPlayListEntryAudible;
    using Track = PlayList::AudibleTrack;
    static constexpr PlayList::TrackType kType = PlayList::TRACK_TYPE_AUDIBLE;

    static std::map<unsigned int, Track>& Tracks(PlayList& p) { return p.audibleTracks_; }
    static PlayList::FastSearchMap& FastSearch(PlayList& p) { return p.audibleFastSearch_; }
    static std::set<unsigned int>& ToParse(PlayList& p) { return p.audibleTracksToParse_; }
    static std::atomic<bool>& Pending(PlayList& p) { return p.audibleParsePending_; }
    static pthread_mutex_t* Lock(PlayList& p) { return &p.audibleTracksMapLock_.mutex; }

    static SXMediaPlayerError::Type Playable(PlayList& p, Entry* e, unsigned int* frames) {
        return e->GetNumPlayablePlayListFrames(p.playRate_, p.playScale_, frames);
    }
    static SXMediaPlayerError::Type Total(PlayList& p, Entry* e, unsigned int* frames) {
        return e->GetTotalNumPlayListFrames(p.playRate_, p.playScale_, frames);
    }
    static SXMediaPlayerError::Type ExactTotal(PlayList& p, Entry* e, double* frames) {
        unsigned int total = 0;
        SXMediaPlayerError::Type status = Total(p, e, &total);
        *frames = total;
        return status;
    }
    // Audible entries name no source frame at their start.
    static SXMediaPlayerError::Type SourceFrameAtStart(PlayList&, Entry*, unsigned int, unsigned int* frame) {
        *frame = 0;
        return SXMediaPlayerError::ERROR_OKAY;
    }
    static Entry* Copy(Entry* e) { return SXMediaPlayerPlayListEntryAudible::Copy(e); }
    // A silence or standalone audio entry follows the playlist's video time
    // base: always when `always`, else when it has none.
    static void FollowTimeBase(PlayList& p, Entry* e, bool always);
    static void Prepare(PlayList& p, Entry* e) { FollowTimeBase(p, e, false); }
    static void PrepareStored(PlayList& p, Entry* e) { FollowTimeBase(p, e, true); }
    static SXMediaPlayerError::Type RemoveTransition(Entry* e) { return e->SetTransition(nullptr); }
    static bool IsPlaceholder(Entry* e) { return PlayListAudibleKindIsPlaceholder(e); }
    // A silence of `frames` video frames at the playlist's time base and
    // sample rate, marked as the playlist's own, or null.
    static Entry* MakePlaceholder(PlayList& p, unsigned int frames);
    static SXMediaPlayerError::Type SoftCopy(Entry* existing, Entry* replacement) {
        return SXMediaPlayerPlayListEntryAudible::SoftCopy(existing, replacement, true);
    }
    // A silence as long as the removed entry plays (no points).
    static SXMediaPlayerError::Type PlaceholderFor(PlayList& p, Entry* removed, Entry** placeholder);

    // The audible cut rule: keep the first k frames (out point I + k / T),
    // drop the first k (in point I + k / T), keep the last k (in point
    // O - k / T).
    static SXMediaPlayerError::Type KeepFirst(Entry* e, unsigned int k, const PlayListCutInfo& c) {
        return e->SetNormalizedPointOut(c.in + k / c.exactTotal);
    }
    static SXMediaPlayerError::Type DropFirst(Entry* e, unsigned int k, const PlayListCutInfo& c) {
        return e->SetNormalizedPointIn(c.in + k / c.exactTotal);
    }
    static SXMediaPlayerError::Type KeepLast(Entry* e, unsigned int k, const PlayListCutInfo& c) {
        return e->SetNormalizedPointIn(c.out - k / c.exactTotal);
    }
    // A refused cut of the entry the new one ends inside gives 5.
    static SXMediaPlayerError::Type CutInsideStatus(SXMediaPlayerError::Type status) {
        return status == SXMediaPlayerError::ERROR_OKAY ? status : SXMediaPlayerError::ERROR_OP_FAILED;
    }
};

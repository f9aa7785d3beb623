// What the track operations need to know of visual entries: their
// containers in the playlist, their lengths, transitions, copies, the
// system-owned placeholders and how an entry is cut to fewer frames.
#pragma once

#include "PlayListTrackOps.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryTransition.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisual.h"
#include "kavro/playlist/SXMediaPlayerPlayList.h"

class SXMediaPlayerPlayListEntryVisualVariableLengthSource;

// Whether the entry is a system-owned visual placeholder.
bool PlayListVisualKindIsPlaceholder(SXMediaPlayerPlayListEntry* entry);

struct PlayListVisualKind {
    using PlayList = SXMediaPlayerPlayList;
    using Entry = SXMediaPlayerPlayListEntryVisual;
    using Track = PlayList::VisualTrack;
    static constexpr PlayList::TrackType kType = PlayList::TRACK_TYPE_VISUAL;

    static std::map<unsigned int, Track>& Tracks(PlayList& p) { return p.visualTracks_; }
    static PlayList::FastSearchMap& FastSearch(PlayList& p) { return p.visualFastSearch_; }
    static std::set<unsigned int>& ToParse(PlayList& p) { return p.visualTracksToParse_; }
    static std::atomic<bool>& Pending(PlayList& p) { return p.visualParsePending_; }
    static pthread_mutex_t* Lock(PlayList& p) { return &p.visualTracksMapLock_.mutex; }

    static SXMediaPlayerError::Type Playable(PlayList& p, Entry* e, unsigned int* frames) {
        return e->GetNumPlayableFrames(p.playRate_, p.playScale_, frames);
    }
    static SXMediaPlayerError::Type Total(PlayList& p, Entry* e, unsigned int* frames) {
        return e->GetTotalNumFrames(p.playRate_, p.playScale_, frames);
    }
    static SXMediaPlayerError::Type ExactTotal(PlayList& p, Entry* e, double* frames) {
        return e->GetTotalNumFramesReal(p.playRate_, p.playScale_, frames);
    }
    // The source frame shown at the entry's start. A lead-in longer than
    // the source before the point in puts the start beyond the source
    // (44): the source's last frame is shown there.
    static SXMediaPlayerError::Type SourceFrameAtStart(PlayList& p, Entry* e, unsigned int startInSource,
                                                       unsigned int* frame) {
        SXMediaPlayerError::Type status =
            e->MapPlaybackFrameIndexToSourceFrameIndex(p.playRate_, p.playScale_, 0.0, 1.0, startInSource, frame);
        if (status != SXMediaPlayerNormalizedBidirectionalSpeedRamp::kBeyondTheEnd)
            return status;
        unsigned int frames = 0;
        status = e->GetOriginalNumFrames(&frames);
        *frame = frames ? frames - 1 : 0;
        return status;
    }
    static Entry* Copy(Entry* e) { return SXMediaPlayerPlayListEntryVisual::Copy(e); }
    // Nothing to prepare in an entry handed in or stored.
    static void Prepare(PlayList&, Entry*) {}
    static void PrepareStored(PlayList&, Entry*) {}
    static SXMediaPlayerError::Type RemoveTransition(Entry* e) { return e->SetTransition(nullptr); }
    static bool IsPlaceholder(Entry* e) { return PlayListVisualKindIsPlaceholder(e); }
    // A transparent placeholder of `frames` frames in the background's
    // colour, or null.
    static Entry* MakePlaceholder(PlayList& p, unsigned int frames);
    // The replacement's content into the playlist's entry.
    static SXMediaPlayerError::Type SoftCopy(Entry* existing, Entry* replacement) {
        return SXMediaPlayerPlayListEntryVisual::SoftCopy(existing, replacement, true);
    }
    // A placeholder in place of a removed entry: its total frames, with
    // its frame-index points. Returns 0 (placeholder null when it cannot
    // be made), or a failing read.
    static SXMediaPlayerError::Type PlaceholderFor(PlayList& p, Entry* removed, Entry** placeholder);

    // Gives a title or solid colour the length `frames` whole: its frame
    // count, then points 0 and 1. The first failure.
    static SXMediaPlayerError::Type SetLength(SXMediaPlayerPlayListEntryVisualVariableLengthSource* e,
                                              unsigned int frames);
    // Cuts (see the playlist's editing operations): keep the first k
    // frames, drop the first k frames, keep the last k frames.
    static SXMediaPlayerError::Type KeepFirst(Entry* e, unsigned int k, const PlayListCutInfo& c);
    static SXMediaPlayerError::Type DropFirst(Entry* e, unsigned int k, const PlayListCutInfo& c);
    static SXMediaPlayerError::Type KeepLast(Entry* e, unsigned int k, const PlayListCutInfo& c);
    // The status a failed cut of the entry the new one ends inside gives.
    static SXMediaPlayerError::Type CutInsideStatus(SXMediaPlayerError::Type status) { return status; }
};

// The association snapshot: taking it before the main track's clips change
// and putting the entries of the other tracks back over the same source
// frames afterwards.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "PlayListAudibleKind.h"
#include "PlayListVisualKind.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryAudible.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisual.h"
#include "kavro/playlist/PosixLock.h"
#include "kavro/playlist/SXMediaPlayerDebugLine.h"
#include "kavro/playlist/SXMediaPlayerPlayList.h"

using namespace SXMediaPlayerError;
using PlayList = SXMediaPlayerPlayList;
using Entry = SXMediaPlayerPlayListEntry;
using Visual = SXMediaPlayerPlayListEntryVisual;
using Audible = SXMediaPlayerPlayListEntryAudible;
using Association = SXMediaPlayerPlayListEntryAssociation;
using SnapShot = SXMediaPlayerPlayListEntryAssociationSnapShot;

// Keeps entries of the other tracks over the same source frames of the main visual track while
// that track's clips change. CreateAssociationSnapShot ties each non-placeholder entry off the
// main tracks to the main entry under its start and to a point in that entry's untrimmed source;
// RestoreAssociations later takes those tracks out, turns the points back into playlist frames and
// places the entries again. Both share associationSnapShot_, which holds raw pointers without
// owning them, so it must be filled before the edit and serves one restore. Both calls hold the
// association, visual and audible locks, taken in that order.
Type SnapShot::Clear() {
    alteredEntries.clear();
    unalteredEntries.clear();
    playRate = 1;
    playScale = 24;
    mainVisualTrack = 0;
    mainAudibleTrack = 0;
    return ERROR_OKAY;
}

// Prints the rate, the scale and both lists through the debug line; the pointers are printed as
// addresses and never followed, so entries deleted since the snapshot do no harm here.
Type SnapShot::Dump() const {
    SXMediaPlayerDebugLine("SnapShot PlayRate:%d  PlayScale:%d\n", static_cast<int>(playRate),
                           static_cast<int>(playScale));
    auto list = [](const std::vector<Association>& associations) {
        for (const Association& a : associations) {
            SXMediaPlayerDebugLine(
                "Entry:0x%08lx  StoryboardTrackEntry:0x%08lx  AssociativeStartPoint:%f  FrameIndexStartPoint:%d\n",
                static_cast<unsigned long>(reinterpret_cast<uintptr_t>(a.entry)),
                static_cast<unsigned long>(reinterpret_cast<uintptr_t>(a.storyboardEntry)), a.associativeStartPoint,
                static_cast<int>(a.frameIndexStartPoint));
        }
        if (associations.empty())
            SXMediaPlayerDebugLine("EMPTY\n");
    };
    SXMediaPlayerDebugLine("-- Associations to Altered Entries\n");
    list(alteredEntries);
    SXMediaPlayerDebugLine("\n");
    SXMediaPlayerDebugLine("-- Associations to Unaltered Entries\n");
    list(unalteredEntries);
    return ERROR_OKAY;
}

// The steps of taking and restoring a snapshot (a friend of the playlist;
// the caller holds the association and both tracks-map locks).
struct PlayListAssociations {
    // Held by reference: the steps change the playlist's own maps in place.
    PlayList& p;

    // The start and untrimmed geometry of main-track entry `m`: its start
    // frame, its total frames at the playlist's time base and its point in.
    Type MainEntryGeometry(Visual* main, unsigned int m, unsigned int* start, unsigned int* total, double* in) {
        // Needed for the call but dropped: the trimmed duration plays no part in the source
        // arithmetic.
        unsigned int duration = 0;
        if (Type status =
                p.GetEntryStartAndDurationVisual(p.associationSnapShot_.mainVisualTrack, m, start, &duration, false);
            status != ERROR_OKAY)
            return status;
        if (Type status = main->GetTotalNumFrames(p.playRate_, p.playScale_, total); status != ERROR_OKAY)
            return status;
        // The point in is a fraction of the total, so in * total is the number of source frames
        // trimmed off the head: 0.25 of 200 frames is 50.
        return main->GetNormalizedPointIn(in);
    }

    // Adds the association of entry E starting at frame s.
    Type Associate(Entry* e, unsigned int s, const SXMediaPlayerPlayListEntryAssociationSnapShotPrimer& primer) {
        SnapShot& snap = p.associationSnapShot_;
        const unsigned int mainTrack = snap.mainVisualTrack;
        auto record = p.visualFastSearch_.find(mainTrack);
        // The main track must exist and hold an entry, or size() - 1 would wrap;
        // CreateAssociationSnapShot returns before Take when it does not.
        const unsigned int last = static_cast<unsigned int>(p.visualTracks_[mainTrack].size() - 1);
        unsigned int m = 0;
        // A start that the lookup finds no main entry for, such as one past the end of the main
        // track, is measured from the last entry; its point may then be greater than 1.
        if (p.GetEntryIndexVisual(mainTrack, s, &m, false) != ERROR_OKAY)
            m = last;
        Visual* main = p.GetPlayListEntryVisual(mainTrack, m);
        if (!main)
            return ERROR_OP_FAILED;
        if (record == p.visualFastSearch_.end())
            return ERROR_OP_FAILED;
        const auto& laid = record->second.entries;
        // Moves on by one entry when s has already reached the next one's actualStart: if the
        // lookup gives entry 2 and entry 3 has actualStart 90, an s of 95 belongs to entry 3.
        if (m + 1 < laid.size() && m < last && s >= laid[m + 1].actualStart) {
            ++m;
            main = p.GetPlayListEntryVisual(mainTrack, m);
            if (!main)
                return ERROR_OP_FAILED;
        }
        unsigned int ms = 0, total = 0;
        double in = 0;
        if (Type status = MainEntryGeometry(main, m, &ms, &total, &in); status != ERROR_OKAY)
            return status;
        // Measures s from where the untrimmed source would begin on the playlist. With ms 100,
        // total 200 and in 0.25, that is frame 50, so s 150 gives (150 - 50) / 200 = 0.5. An entry
        // without frames gets 0 to avoid dividing by zero.
        const double point =
            total == 0 ? 0.0
                       : (static_cast<double>(s) - (static_cast<double>(ms) - in * total)) / static_cast<double>(total);
        // The plain frame s is kept beside the point as the fallback for a main entry that is gone
        // by the time of the restore.
        Association a{e, main, point, s};
        (primer.count(main) ? snap.alteredEntries : snap.unalteredEntries).push_back(a);
        return ERROR_OKAY;
    }

    Type Take(const SXMediaPlayerPlayListEntryAssociationSnapShotPrimer& primer) {
        SnapShot& snap = p.associationSnapShot_;
        // Works on the layout as it stands, so the playlist must be parsed. The first error ends
        // the pass with the lists partly filled, and the caller then clears them.
        for (auto& [index, track] : p.visualTracks_) {
            if (index == snap.mainVisualTrack)
                continue;
            for (Visual* e : track) {
                if (PlayListVisualKind::IsPlaceholder(e))
                    continue;
                unsigned int s = 0, duration = 0;
                if (Type status = p.GetEntryStartAndDurationVisual(index, e->GetEntryIndex(), &s, &duration, false);
                    status != ERROR_OKAY)
                    return status;
                if (Type status = Associate(e, s, primer); status != ERROR_OKAY)
                    return status;
            }
        }
        for (auto& [index, track] : p.audibleTracks_) {
            if (static_cast<long long>(index) == static_cast<long long>(snap.mainAudibleTrack))
                continue;
            for (Audible* e : track) {
                if (PlayListAudibleKind::IsPlaceholder(e))
                    continue;
                unsigned int s = 0, duration = 0;
                if (Type status = p.GetEntryStartAndDurationAudible(index, e->GetEntryIndex(), &s, &duration, false);
                    status != ERROR_OKAY)
                    return status;
                if (Type status = Associate(e, s, primer); status != ERROR_OKAY)
                    return status;
            }
        }
        return ERROR_OKAY;
    }

    // An entry set aside while the associations are restored: where it
    // started then, which kind's track it came from.
    struct SetAside {
        unsigned int track;
        // Tells which class the Entry pointer is cast to, and which track map it goes back into.
        bool visual;
        // Read by Remaining only, and there replaced by the snapshot's frame when the entry has
        // one.
        unsigned int start;
    };

    // Places a set-aside entry (the playlist keeps a copy that takes the
    // entry's identity; the entry is deleted), then merges the track's
    // placeholders.
    Type PutBack(Entry* e, const SetAside& where, unsigned int frame) {
        // Takes ownership of e whatever the outcome: both branches delete it, so the caller must
        // neither keep the pointer nor try again after an error.
        Type status = ERROR_OKAY;
        if (where.visual) {
            Visual* placed = nullptr;
            status = p.SetPlayListEntryVisualAtPlayListFrameIndex(static_cast<Visual*>(e), where.track, frame, true,
                                                                  false, false, true, &placed);
            if (status == ERROR_OKAY && placed) {
                // The identity has to be copied while e still exists, and before Relink, which
                // finds the attachment record by the GUID of the placed copy.
                PlayList::AdoptGUID(placed, e);
                Relink(placed, true);
            } else
                p.DetachPlayListEntry(e);  // lost: its partner must not name it
            delete static_cast<Visual*>(e);
            if (status == ERROR_OKAY)
                status = p.DefragmentVisualTrack(where.track, false, true);
        } else {
            Audible* placed = nullptr;
            status = p.SetPlayListEntryAudibleAtPlayListFrameIndex(static_cast<Audible*>(e), where.track, frame, true,
                                                                   false, false, true, &placed);
            if (status == ERROR_OKAY && placed) {
                PlayList::AdoptGUID(placed, e);
                Relink(placed, false);
            } else
                p.DetachPlayListEntry(e);  // lost: its partner must not name it
            delete static_cast<Audible*>(e);
            if (status == ERROR_OKAY)
                status = p.DefragmentAudibleTrack(where.track, false, true);
        }
        return status;
    }

    // Points the partner's attachment record at the placed copy, which
    // carries the identity of the entry it replaces.
    void Relink(Entry* placed, bool visual) {
        // The entry's own record is keyed by GUID and stays valid for the copy. Its guidText is
        // the partner's key in the other map, and only the partner's record holds a pointer to the
        // old entry, which would dangle once PutBack deletes it.
        PosixLock guard(&p.attachmentLock_.mutex);
        auto& own = visual ? p.visualAttachments_ : p.audibleAttachments_;
        auto& other = visual ? p.audibleAttachments_ : p.visualAttachments_;
        auto record = own.find(placed->GetGUID().Get());
        if (record == own.end())
            return;
        auto partner = other.find(record->second.guidText);
        if (partner != other.end())
            partner->second.entry = placed;
    }

    // Takes every track but the main ones out (with their layouts).
    template <typename Kind>
    void TakeOut(unsigned int keep, bool visual, std::map<Entry*, SetAside>* aside) {
        auto& tracks = Kind::Tracks(p);
        auto& layouts = Kind::FastSearch(p);
        // Entries are moved into the aside map, not deleted, so from here that map is what keeps
        // hold of them, placeholders included.
        for (auto it = tracks.begin(); it != tracks.end();) {
            if (it->first == keep) {
                ++it;
                continue;
            }
            auto layout = layouts.find(it->first);
            for (auto* e : it->second) {
                // Read before the layout is erased below; an entry the layout does not cover falls
                // back to frame 0.
                unsigned int start = 0;
                if (layout != layouts.end() && e->GetEntryIndex() < layout->second.entries.size())
                    start = layout->second.entries[e->GetEntryIndex()].start;
                (*aside)[e] = SetAside{it->first, visual, start};
            }
            if (layout != layouts.end())
                layouts.erase(layout);
            PlayListTrackOps<Kind>::Parsed(p, static_cast<int>(it->first));
            it = tracks.erase(it);
        }
    }

    // Goes through the associations; false when the restore stops early.
    bool Restore(std::map<Entry*, SetAside>* aside, const std::set<Entry*>& mainSet) {
        SnapShot& snap = p.associationSnapShot_;
        for (const auto* list : {&snap.alteredEntries, &snap.unalteredEntries}) {
            for (const Association& a : *list) {
                // The recorded pointer is only compared as a key until it is found here, since the
                // entry may have been deleted after the snapshot.
                auto it = aside->find(a.entry);
                if (it == aside->end())
                    continue;  // not in the other set (deleted meanwhile)
                // An entry with an attached partner ends this pass. It is still set aside, so
                // Remaining places it and those after it by their recorded frames.
                Entry* attached = nullptr;
                if (p.GetAttachedPlayListEntry(a.entry, &attached) == ERROR_OKAY)
                    return false;
                if ((!Entry::IsVisualEntry(a.entry) && !Entry::IsAudibleEntry(a.entry)) || !a.storyboardEntry)
                    return false;
                unsigned int f = a.frameIndexStartPoint;
                // Membership is tested by address before the cast, because a main entry removed by
                // the edit must not be followed; the recorded frame f stands in that case.
                if (mainSet.count(a.storyboardEntry)) {
                    auto* main = static_cast<Visual*>(a.storyboardEntry);
                    unsigned int ms = 0, total = 0;
                    double in = 0;
                    if (MainEntryGeometry(main, main->GetEntryIndex(), &ms, &total, &in) != ERROR_OKAY)
                        return false;
                    // Reverses the sum in Associate with the main entry's present geometry. A
                    // point of 0.5 in 200 frames, with the entry still at 100 but now trimmed to
                    // 0.4, gives 100 - 80 + 100 = 120.
                    const double target = static_cast<double>(ms) - total * in + a.associativeStartPoint * total;
                    // A source frame now trimmed to before the playlist's start is held at frame
                    // 0, as a negative double cannot be converted to unsigned; the rest is rounded
                    // to the nearest frame, so 119.6 becomes 120.
                    f = static_cast<unsigned int>(std::floor(std::max(0.0, target) + 0.5));
                }
                // Copied, then erased before PutBack, which deletes the entry even when it fails;
                // left in the map, it would be used again by Remaining.
                const SetAside where = it->second;
                aside->erase(it);
                if (PutBack(a.entry, where, f) != ERROR_OKAY)
                    return false;
            }
        }
        return true;
    }

    // Puts what is still set aside back where it started when the snapshot
    // was taken (placeholders go: the tracks make their own). Returns 0, or
    // 5 when a real entry was left or could not be placed.
    Type Remaining(std::map<Entry*, SetAside>* aside) {
        SnapShot& snap = p.associationSnapShot_;
        std::map<Entry*, unsigned int> startOf;
        for (const auto* list : {&snap.alteredEntries, &snap.unalteredEntries}) {
            for (const Association& a : *list)
                startOf[a.entry] = a.frameIndexStartPoint;
        }
        bool realLeft = false;
        // In ascending start order per track, so that an earlier entry is
        // not cut by a later one's placement.
        std::vector<std::pair<Entry*, SetAside>> rest(aside->begin(), aside->end());
        aside->clear();
        // The snapshot's frame wins over the layout's, which was read after the main track had
        // changed. Entries added since the snapshot keep the layout's start.
        for (auto& [e, where] : rest) {
            auto known = startOf.find(e);
            if (known != startOf.end())
                where.start = known->second;
        }
        // Visual tracks come before audible ones, then lower track numbers, then earlier starts.
        std::stable_sort(rest.begin(), rest.end(), [](const auto& a, const auto& b) {
            return a.second.visual != b.second.visual ? a.second.visual
                   : a.second.track != b.second.track ? a.second.track < b.second.track
                                                      : a.second.start < b.second.start;
        });
        for (auto& [e, where] : rest) {
            const bool placeholder = where.visual ? PlayListVisualKind::IsPlaceholder(static_cast<Visual*>(e))
                                                  : PlayListAudibleKind::IsPlaceholder(static_cast<Audible*>(e));
            if (placeholder) {
                if (where.visual)
                    delete static_cast<Visual*>(e);
                else
                    delete static_cast<Audible*>(e);
                continue;
            }
            // A real entry reaching this point already makes the result a failure, even if it is
            // placed well, so PutBack's status adds nothing.
            realLeft = true;
            PutBack(e, where, where.start);
        }
        return realLeft ? ERROR_OP_FAILED : ERROR_OKAY;
    }
};

Type PlayList::CreateAssociationSnapShot(const SXMediaPlayerPlayListEntryAssociationSnapShotPrimer& primer,
                                         unsigned int mainVisualTrack, long long mainAudibleTrack) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    // The entry starts are read from the parsed layout, so a stale one is refused rather than
    // recorded.
    if (ParseRequired())
        return ERROR_PLAYLIST_PARSE_REQUIRED;
    PosixLock associationLock(&associationLock_.mutex);
    PosixLock visualLock(&visualTracksMapLock_.mutex);
    PosixLock audibleLock(&audibleTracksMapLock_.mutex);
    SnapShot& snap = associationSnapShot_;
    // Emptied first, so that an early return leaves no associations from a previous snapshot.
    snap.Clear();
    snap.playRate = playRate_;
    snap.playScale = playScale_;
    snap.mainVisualTrack = mainVisualTrack;
    snap.mainAudibleTrack = static_cast<unsigned int>(mainAudibleTrack);
    auto main = visualTracks_.find(mainVisualTrack);
    // Without main entries there is nothing to tie to: this succeeds with both lists empty.
    if (main == visualTracks_.end() || main->second.empty())
        return ERROR_OKAY;
    PlayListAssociations steps{*this};
    Type status = steps.Take(primer);
    // A partial snapshot is dropped, since restoring from it would treat the unrecorded entries as
    // new ones.
    if (status != ERROR_OKAY)
        snap.Clear();
    return status;
}

// Entries on the other tracks are replaced by copies with the same GUID, so pointers to them held
// from before this call are no longer valid.
Type PlayList::RestoreAssociations() {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    Type result = ERROR_OKAY;
    {
        PosixLock associationLock(&associationLock_.mutex);
        PosixLock visualLock(&visualTracksMapLock_.mutex);
        PosixLock audibleLock(&audibleTracksMapLock_.mutex);
        SnapShot& snap = associationSnapShot_;
        // Both main tracks must still exist; otherwise no track is touched and the snapshot is
        // simply discarded.
        if (!snap.Empty() && visualTracks_.count(snap.mainVisualTrack) && audibleTracks_.count(snap.mainAudibleTrack)) {
            // The main track's start frames are needed from here on.
            if (ParseRequired())
                result = ParsePlayList(TRACK_TYPE_ALL, -1, false);
            if (result == ERROR_OKAY) {
                // Collected once so that Restore can tell which recorded main entries survived the
                // edit.
                std::set<Entry*> mainSet(visualTracks_[snap.mainVisualTrack].begin(),
                                         visualTracks_[snap.mainVisualTrack].end());
                std::map<Entry*, PlayListAssociations::SetAside> aside;
                PlayListAssociations steps{*this};
                steps.TakeOut<::PlayListVisualKind>(snap.mainVisualTrack, true, &aside);
                steps.TakeOut<::PlayListAudibleKind>(snap.mainAudibleTrack, false, &aside);
                const bool completed = steps.Restore(&aside, mainSet);
                // What is still set aside goes back where it was rather
                // than being lost.
                const Type rest = steps.Remaining(&aside);
                if (!completed || rest != ERROR_OKAY)
                    result = ERROR_OP_FAILED;
            }
        }
        // Cleared on success and failure alike, because its pointers may now name entries that
        // PutBack deleted.
        snap.Clear();
    }
    // Runs after the block has released the three locks and passes true, where the parse made
    // under them passes false.
    const Type parsed = ParsePlayList(TRACK_TYPE_ALL, -1, true);
    // A parse error hides an earlier restore error.
    return parsed != ERROR_OKAY ? parsed : result;
}

// The track operations shared by the visual and the audible side: laying a
// track out, placing, removing, replacing and cutting entries, region
// queries and defragmenting. `Kind` names the side's containers and entry
// calls (PlayListVisualKind, and its audible twin).
//
// A track's entries carry the indices 0, 1, 2 ... in order. The operations
// take the entries out of the track's set into a vector, edit the vector
// and put it back renumbered; entries taken out for good are detached and
// deleted after the set holds the new order. Appending at the end needs no
// renumbering and adds to the set in place. Every change of a track's
// entry set marks the track as waiting to be laid out, also when the
// operation fails half-way, so that no layout ever names a deleted entry.
// A track that waits after appends only keeps the layout of its entries
// before the last one laid out: the layout that comes with the append
// resumes there, so that placing n entries one after another costs O(n).
#pragma once

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <vector>

#include <kavro/playlist/PosixLock.h>
#include "kavro/editing/SXMediaPlayerMath.h"
#include "kavro/playlist/SXMediaPlayerPlayList.h"

namespace playlist_layout {

// Frames of a transition of `seconds` at the time base: rounded to the
// nearest whole frame when positive, else 0, and limited to 32 bits (a stored
// duration may hold anything). 0.4 s at 30000/1001 fps is 11.988 frames and
// lasts 12, as an encoder's crossfade of that length does; 30 frames stored
// as 30 x 1001 / 30000 seconds come back as 30.
inline unsigned int TransitionFrames(double seconds, unsigned int rate, unsigned int scale) {
    // The playlist stores its time base as frame duration over ticks per second, so `scale / rate`
    // is frames per second: with rate 1001 and scale 30000, 0.4 s gives floor(11.988 + 0.5) = 12.
    const double frames = std::floor(seconds * scale / rate + 0.5);
    // Written as a negated comparison so that NaN, for which every comparison is false, also
    // yields 0 here instead of reaching the cast below.
    if (!(frames > 0))
        return 0;
    // The limit is tested before the cast because converting a double that does not fit into an
    // unsigned int is undefined behaviour.
    if (frames >= 4294967295.0)
        return 4294967295u;
    return static_cast<unsigned int>(frames);
}

// Tests a small band around zero rather than exact equality, so rounding residue does not count as
// a transition. A negative duration outside the band does count as one here, but TransitionFrames
// turns it into 0 frames, so it shifts nothing.
inline bool IsNoTransition(double seconds) {
    return seconds > -1e-9 && seconds < 1e-9;
}

}  // namespace playlist_layout

// An entry's lengths and points before a cut: total frames T and playable
// frames P at the playlist's time base, and the normalized points.
struct PlayListCutInfo {
    // `total` counts all the frames of the entry's source, whereas `playable` counts those between
    // its points. A cut is measured in playable frames but has to be written back as points, which
    // are fractions of the whole.
    unsigned int total = 0;
    double exactTotal = 0.0;  // T before rounding: the length a point is a fraction of
    unsigned int playable = 0;
    // The points run from 0.0 to 1.0 over the exact length; the defaults select the whole source.
    double in = 0.0;
    double out = 1.0;
};

// All methods are static and keep no state: everything lives in the playlist and is reached
// through `Kind`, which supplies the lock, the tracks, the layout records, the set of waiting
// tracks and the cuts. Methods with a `lock` parameter hand it to PosixLock; pass false only when
// the calling code already holds the kind's lock.
template <class Kind>
struct PlayListTrackOps {
    using PlayList = SXMediaPlayerPlayList;
    using Entry = typename Kind::Entry;
    using Track = typename Kind::Track;
    using Type = SXMediaPlayerError::Type;

    // The track is empty from here until Put. Every path that follows has to reach Put, failing
    // ones included, or the track loses its entries.
    static std::vector<Entry*> Take(Track& track) {
        std::vector<Entry*> entries(track.begin(), track.end());
        track.clear();
        return entries;
    }

    // Position in the vector becomes the entry's index. The index is set before the insert because
    // the set is ordered by it; renumbering an entry that is already inside would break lookups.
    static void Put(Track& track, const std::vector<Entry*>& entries) {
        track.clear();
        for (size_t i = 0; i < entries.size(); ++i) {
            entries[i]->SetEntryIndex(static_cast<unsigned int>(i));
            track.insert(entries[i]);
        }
    }

    // Detaches and deletes entries that no track holds any more.
    static void Destroy(PlayList& p, const std::vector<Entry*>& entries) {
        // Detaching needs the live object, so it comes before the delete. Call this only after
        // Put, when the set no longer holds the pointers.
        for (Entry* e : entries) {
            p.DetachPlayListEntry(e);
            delete e;
        }
    }

    // The sets of tracks to parse change only here (under the kind's lock);
    // ParseRequired reads their emptiness through an atomic copy, so that a
    // reader holding one kind's lock may ask about the other kind.
    // The seconds of the entry's transition (0 without one), read under the
    // entry's transition lock.
    static double TransitionSeconds(Entry* e) {
        // Stays 0 when either check fails. Both the checks and the read happen between lock and
        // unlock, so the transition cannot be swapped between testing for it and using it by code
        // that takes the same lock.
        double seconds = 0.0;
        e->LockTransition();
        if (e->HasTransition() && e->GetTransition())
            e->GetTransition()->GetDurationSeconds(&seconds);
        e->UnlockTransition();
        return seconds;
    }

    // Setting `resumeAt` to 0 asks for a whole layout, the right default for any edit that may
    // have moved earlier entries. MarkAppended raises it again afterwards. A track without a
    // record needs nothing here, since LayOutOne creates the record.
    static void Mark(PlayList& p, unsigned int track) {
        Kind::ToParse(p).insert(track);
        Kind::Pending(p) = true;
        if (auto record = Kind::FastSearch(p).find(track); record != Kind::FastSearch(p).end())
            record->second.resumeAt = 0;
    }

    // Entries were appended from `index` (the track's old length) on. The
    // layout up to the entry before the old last one stays right: the old
    // last entry is laid out again, as it may now be shortened by its
    // transition. A track that already waited for another change, or
    // whose layout does not hold the old entries, is laid out whole.
    static void MarkAppended(PlayList& p, unsigned int track, size_t index) {
        // For a track of 5 laid-out entries, the first append has index 5 and resumes at 4. A
        // second append before any layout has index 6, finds the track waiting and keeps min(4, 5)
        // = 4. After any other edit the stored value is 0, and the minimum keeps it there.
        auto record = Kind::FastSearch(p).find(track);
        size_t resumeAt = 0;
        if (record != Kind::FastSearch(p).end() && index > 0) {
            // This has to be asked before Mark, which puts the track into the waiting set and
            // would make every append look like a repeated one.
            if (Kind::ToParse(p).count(track))
                resumeAt = std::min(record->second.resumeAt, index - 1);
            else if (record->second.entries.size() == index)
                resumeAt = index - 1;
        }
        // Mark resets `resumeAt`, so the computed value is written after it. The iterator stays
        // usable because Mark adds nothing to the map of records.
        Mark(p, track);
        if (record != Kind::FastSearch(p).end())
            record->second.resumeAt = resumeAt;
    }

    // Adds entries after the last one of a track whose set holds 0 .. n-1.
    static void Append(Track& track, std::initializer_list<Entry*> entries) {
        // Null entries are skipped so that Overlay can pass its filler and its new entry together
        // even when there is no gap to fill.
        for (Entry* e : entries) {
            if (!e)
                continue;
            // The current size is the next free index, which holds only while the set is numbered
            // without gaps from 0.
            e->SetEntryIndex(static_cast<unsigned int>(track.size()));
            // The end is given as a hint: the new entry has the highest index, so the insert needs
            // no search and takes amortized constant time.
            track.insert(track.end(), e);
        }
    }
    // A negative index means that all tracks were laid out.
    static void Parsed(PlayList& p, int trackIndex) {
        if (trackIndex < 0)
            Kind::ToParse(p).clear();
        else
            Kind::ToParse(p).erase(static_cast<unsigned int>(trackIndex));
        // The flag is derived from the set again, because other tracks of the kind may still be
        // waiting after one has been laid out.
        Kind::Pending(p) = !Kind::ToParse(p).empty();
    }

    // -----------------------------------------------------------------------
    // Layout

    // Lays the track's entries from `from` on into the record, which holds
    // the layout of the entries before it (from 0: an empty record).
    static Type LayOut(PlayList& p, Track& track, SXMediaPlayerTrackFastSearch* record, size_t from = 0) {
        using namespace playlist_layout;
        // `sum` is the start of the next entry on the track, and `previousSeconds` the transition
        // leading into it. Example: two entries of 100 playable frames joined by a 12-frame
        // transition. The first gets start 0 and duration 94, the second start 94, actual start 88
        // and duration 94, so the track is 188 frames long and frames 88 to 99 show both.
        const unsigned int rate = p.playRate_, scale = p.playScale_;
        unsigned long long sum = 0;
        double previousSeconds = 0.0;
        size_t position = 0;
        auto it = track.begin();
        // Requires that `from` names an entry both in the record and in the track; LayOutOne sees
        // to that before it calls.
        if (from > 0) {
            // Resume where entry `from` started; its predecessor's
            // transition leads into it.
            sum = record->entries[from].start;
            // The old starts must leave the lookup as well, or the emplace below would collide
            // with them and the layout would fail.
            for (size_t i = from; i < record->entries.size(); ++i)
                record->entryIndexByStart.erase(record->entries[i].start);
            record->entries.resize(from);
            // Steps back from the end of the set, so finding the place costs only as many steps as
            // there are entries still to lay out.
            it = std::prev(track.end(), static_cast<long>(track.size() - from));
            previousSeconds = TransitionSeconds(*std::prev(it));
            position = from;
        }
        // The first error ends the layout and leaves the record partly filled, so the record is
        // usable only after an okay status.
        for (; it != track.end(); ++it) {
            Entry* e = *it;
            unsigned int playable = 0;
            double total = 0.0, in = 0.0;
            if (Type status = Kind::Playable(p, e, &playable); status != SXMediaPlayerError::ERROR_OKAY)
                return status;
            if (Type status = Kind::ExactTotal(p, e, &total); status != SXMediaPlayerError::ERROR_OKAY)
                return status;
            if (Type status = e->GetNormalizedPointIn(&in); status != SXMediaPlayerError::ERROR_OKAY)
                return status;
            const double seconds = TransitionSeconds(e);

            SXMediaPlayerTrackFastSearchEntry laid;
            laid.entry = e;
            unsigned long long actualStart = sum, duration = playable;
            // An overlap is shared between the two neighbours. The incoming side takes the larger
            // half and the outgoing side the smaller: of 13 frames, this entry starts 7 earlier
            // and its predecessor's duration is cut by 6, which together give back 13.
            if (!IsNoTransition(previousSeconds)) {
                const unsigned int frames = TransitionFrames(previousSeconds, rate, scale);
                const unsigned long long lead = frames / 2 + (frames & 1);
                // An entry cannot begin before the track does, so a lead longer than everything
                // laid out so far is clamped to frame 0.
                actualStart = sum < lead ? 0 : sum - lead;
                // At least one frame remains even when the transition is longer than the entry.
                // Starts therefore keep rising, which the lookup by start depends on.
                duration = lead < playable ? playable - lead : 1;
            }
            // The last entry has nothing to blend into, so its transition is ignored and it keeps
            // its length. This is why an append has to lay out the old last entry again.
            if (!IsNoTransition(seconds) && position + 1 < track.size()) {
                const unsigned long long shortening = TransitionFrames(seconds, rate, scale) / 2;
                duration = shortening < duration ? duration - shortening : 1;
            }
            // The point in falls on the playlist frame nearest it, by the
            // rule every cut follows (and on the same frame for a clip's
            // picture and its sound): the source's exact length, not its
            // whole frames, times the point.
            const double intoSource = total * in;
            // `start` lies later than `actualStart` by the lead, so the lead is added to the point
            // in. With a lead of 6, an exact length of 100 frames and a point in of 0.25, the
            // entry's `start` shows source frame 6 + 25 = 31.
            const unsigned long long startInSource =
                (sum - actualStart) + (intoSource > 0 ? SXMediaPlayerMath::RoundToFrameIndex(intoSource) : 0);
            // Checked in 64 bits before the narrowing casts below, which would otherwise wrap
            // silently.
            if (sum > 0xFFFFFFFFULL || startInSource > 0xFFFFFFFFULL)
                return SXMediaPlayerError::ERROR_OP_FAILED;
            laid.actualStart = static_cast<unsigned int>(actualStart);
            // The actual duration keeps all playable frames, overlaps included, while `duration`
            // is the part by which the entry moves the track forward. TransitionSpan finds the
            // overlap from the actual values.
            laid.actualDuration = playable;
            laid.start = static_cast<unsigned int>(sum);
            laid.duration = static_cast<unsigned int>(duration);
            laid.startInSource = static_cast<unsigned int>(startInSource);
            if (Type status = Kind::SourceFrameAtStart(p, e, laid.startInSource, &laid.sourceFrameAtStart);
                status != SXMediaPlayerError::ERROR_OKAY)
                return status;
            // Two entries may not share a start, since a frame could then not be mapped to one
            // entry. This happens after an entry of 0 playable frames without transitions: its
            // duration is 0, so the next entry gets the same start and the layout fails.
            if (!record->entryIndexByStart.emplace(laid.start, static_cast<unsigned int>(record->entries.size()))
                     .second)
                return SXMediaPlayerError::ERROR_OP_FAILED;
            record->entries.push_back(laid);
            previousSeconds = seconds;
            sum += duration;
            ++position;
        }
        // The check inside the loop covers the starts only; the end of the last entry is tested
        // here before it becomes the track's length.
        if (sum > 0xFFFFFFFFULL)
            return SXMediaPlayerError::ERROR_OP_FAILED;
        record->numPlayableFrames = static_cast<unsigned int>(sum);
        return SXMediaPlayerError::ERROR_OKAY;
    }

    // Every track of the kind, into new records; raises `total`.
    static Type LayOutAll(PlayList& p, int trackIndex, unsigned int* total) {
        // Each record is built aside and moved in once complete, so a failing track keeps its
        // former record, while the tracks before it already have their new ones.
        auto& fast = Kind::FastSearch(p);
        for (auto& [index, track] : Kind::Tracks(p)) {
            SXMediaPlayerTrackFastSearch record;
            if (Type status = LayOut(p, track, &record); status != SXMediaPlayerError::ERROR_OKAY)
                return status;
            *total = std::max(*total, record.numPlayableFrames);
            fast[index] = std::move(record);
        }
        // Every existing track has a record by now, so a differing size means that a record is
        // left for a track that no longer exists.
        if (fast.size() != Kind::Tracks(p).size())
            return SXMediaPlayerError::ERROR_OP_FAILED;
        // With -1 the whole waiting set is cleared. With a track index only that track's mark
        // goes, although all tracks were laid out.
        Parsed(p, trackIndex == -1 ? -1 : trackIndex);
        return SXMediaPlayerError::ERROR_OKAY;
    }

    // One track; `resume` starts at the record's resume index when the
    // track waits after appends only.
    static Type LayOutOne(PlayList& p, unsigned int trackIndex, bool resume) {
        auto track = Kind::Tracks(p).find(trackIndex);
        if (track == Kind::Tracks(p).end())
            return SXMediaPlayerError::ERROR_INVALID_ARG;
        // Creates an empty record when the track is laid out for the first time.
        SXMediaPlayerTrackFastSearch& record = Kind::FastSearch(p)[trackIndex];
        // Without `resume`, or when the track is not waiting, it is laid out from the beginning.
        size_t from = resume && Kind::ToParse(p).count(trackIndex) ? record.resumeAt : 0;
        // LayOut reads the record at `from` and steps back to the same place in the set, so an
        // index outside either one falls back to a whole layout.
        if (from >= record.entries.size() || from >= track->second.size())
            from = 0;
        if (from == 0)
            record.Clear();
        // Reset before the attempt: should LayOut fail and leave a partial record, the next try
        // starts from 0 and not from an entry that may be missing.
        record.resumeAt = 0;
        if (Type status = LayOut(p, track->second, &record, from); status != SXMediaPlayerError::ERROR_OKAY)
            return status;
        // The result must match the track entry for entry, because other methods use one index for
        // both. The waiting mark is not removed here; that is the task of Parsed.
        if (Kind::FastSearch(p).size() != Kind::Tracks(p).size() || record.entries.size() != track->second.size())
            return SXMediaPlayerError::ERROR_OP_FAILED;
        return SXMediaPlayerError::ERROR_OKAY;
    }

    // -----------------------------------------------------------------------
    // Counts and track queries

    // Reads the kind's containers under its lock: 1 when not valid, 2 for
    // a null output.
    template <typename T, typename Read>
    static Type Locked(PlayList& p, T* out, Read read) {
        // Validity and the output pointer are checked before the lock is taken, so `read` may
        // write through `out` at once. The guard lives until `read` has returned.
        if (!p.valid_)
            return SXMediaPlayerError::ERROR_INVALID_OBJECT;
        if (!out)
            return SXMediaPlayerError::ERROR_INVALID_ARG;
        PosixLock guard(Kind::Lock(p));
        return read();
    }

    static Type CountTracks(PlayList& p, unsigned int* count) {
        return Locked(p, count, [&] {
            *count = static_cast<unsigned int>(Kind::Tracks(p).size());
            return SXMediaPlayerError::ERROR_OKAY;
        });
    }

    static Type CountEntries(PlayList& p, unsigned int track, unsigned int* count) {
        return Locked(p, count, [&] {
            auto it = Kind::Tracks(p).find(track);
            if (it == Kind::Tracks(p).end())
                return SXMediaPlayerError::ERROR_INVALID_ARG;
            *count = static_cast<unsigned int>(it->second.size());
            return SXMediaPlayerError::ERROR_OKAY;
        });
    }

    static Type HighestTrack(PlayList& p, unsigned int* track) {
        return Locked(p, track, [&] {
            // An empty map has no last element to read, so this case must be caught first.
            if (Kind::Tracks(p).empty())
                return SXMediaPlayerError::ERROR_OP_FAILED;
            *track = Kind::Tracks(p).rbegin()->first;
            return SXMediaPlayerError::ERROR_OKAY;
        });
    }

    static Type TrackLength(PlayList& p, unsigned int track, unsigned int* frames, bool lock) {
        if (!p.valid_)
            return SXMediaPlayerError::ERROR_INVALID_OBJECT;
        if (!frames)
            return SXMediaPlayerError::ERROR_INVALID_ARG;
        PosixLock guard(Kind::Lock(p), lock);
        // Reads the record without asking whether a layout is pending. After an edit this is
        // therefore the length from the last layout until the track is laid out again.
        auto it = Kind::FastSearch(p).find(track);
        if (it == Kind::FastSearch(p).end())
            return SXMediaPlayerError::ERROR_INVALID_ARG;
        *frames = it->second.numPlayableFrames;
        return SXMediaPlayerError::ERROR_OKAY;
    }

    // The checks of the per-track vector queries: 22 while a parse of the
    // kind is pending, 5 without tracks, 2 above the highest track.
    static Type CheckTrackQuery(PlayList& p, unsigned int track) {
        // One waiting track blocks the queries for all tracks of the kind.
        if (!Kind::ToParse(p).empty())
            return SXMediaPlayerError::ERROR_PLAYLIST_PARSE_REQUIRED;
        if (Kind::Tracks(p).empty())
            return SXMediaPlayerError::ERROR_OP_FAILED;
        // Only numbers above the highest track are refused. With tracks 1 and 3, asking for 4 is
        // an error, whereas 2 passes and is answered by the calling method with an empty list or a
        // 0.
        if (track > Kind::Tracks(p).rbegin()->first)
            return SXMediaPlayerError::ERROR_INVALID_ARG;
        return SXMediaPlayerError::ERROR_OKAY;
    }

    static Type Durations(PlayList& p, unsigned int track, std::vector<unsigned int>* durations) {
        return Locked(p, durations, [&] {
            // Emptied before the checks, so the vector holds no old values when the query fails.
            durations->clear();
            if (Type status = CheckTrackQuery(p, track); status != SXMediaPlayerError::ERROR_OKAY)
                return status;
            if (auto it = Kind::FastSearch(p).find(track); it != Kind::FastSearch(p).end()) {
                for (const SXMediaPlayerTrackFastSearchEntry& e : it->second.entries)
                    durations->push_back(e.duration);
            }
            return SXMediaPlayerError::ERROR_OKAY;
        });
    }

    static Type LongestSource(PlayList& p, unsigned int track, unsigned int* frames) {
        if (!p.valid_)
            return SXMediaPlayerError::ERROR_INVALID_OBJECT;
        // A null output counts as success here. It has to be handled before Locked, which would
        // report an invalid argument.
        if (!frames)
            return SXMediaPlayerError::ERROR_OKAY;
        *frames = 0;
        return Locked(p, frames, [&] {
            if (Type status = CheckTrackQuery(p, track); status != SXMediaPlayerError::ERROR_OKAY)
                return status;
            auto it = Kind::Tracks(p).find(track);
            if (it == Kind::Tracks(p).end())
                return SXMediaPlayerError::ERROR_OKAY;
            // Compares whole source lengths and not the laid-out durations, so points and
            // transitions do not affect the result.
            for (Entry* e : it->second) {
                if (Kind::IsPlaceholder(e))
                    continue;
                unsigned int total = 0;
                if (Type status = Kind::Total(p, e, &total); status != SXMediaPlayerError::ERROR_OKAY)
                    return status;
                *frames = std::max(*frames, total);
            }
            return SXMediaPlayerError::ERROR_OKAY;
        });
    }

    static Type IsPlaceholderAt(PlayList& p, unsigned int track, unsigned int index, bool* isPlaceholder) {
        if (!p.valid_)
            return SXMediaPlayerError::ERROR_INVALID_OBJECT;
        // Handled before Locked for the same reason as in LongestSource: a null output is
        // accepted.
        if (!isPlaceholder)
            return SXMediaPlayerError::ERROR_OKAY;
        return Locked(p, isPlaceholder, [&] {
            // A record may name deleted entries while its track waits, so its pointers must not be
            // followed before the layout is done.
            if (!Kind::ToParse(p).empty())
                return SXMediaPlayerError::ERROR_OP_FAILED;
            auto record = Kind::FastSearch(p).find(track);
            if (Kind::Tracks(p).find(track) == Kind::Tracks(p).end() || record == Kind::FastSearch(p).end() ||
                index >= record->second.entries.size())
                return SXMediaPlayerError::ERROR_INVALID_ARG;
            *isPlaceholder = Kind::IsPlaceholder(static_cast<Entry*>(record->second.entries[index].entry));
            return SXMediaPlayerError::ERROR_OKAY;
        });
    }

    static Type TransitionSpan(PlayList& p, unsigned int track, unsigned int index, unsigned int* start,
                               unsigned int* length, bool lock) {
        if (!p.valid_)
            return SXMediaPlayerError::ERROR_INVALID_OBJECT;
        PosixLock guard(Kind::Lock(p), lock);
        // ParseRequired covers both kinds, so a pending layout on the other side also holds up
        // this query.
        if (p.ParseRequired())
            return SXMediaPlayerError::ERROR_PLAYLIST_PARSE_REQUIRED;
        auto record = Kind::FastSearch(p).find(track);
        // The sum is formed in 64 bits so that the highest 32-bit index does not wrap to 0 and
        // pass. The last entry is refused because it has no successor to overlap.
        if (record == Kind::FastSearch(p).end() || index + 1ULL >= record->second.entries.size())
            return SXMediaPlayerError::ERROR_INVALID_ARG;
        const SXMediaPlayerTrackFastSearchEntry& e = record->second.entries[index];
        const SXMediaPlayerTrackFastSearchEntry& n = record->second.entries[index + 1];
        // The overlap runs from the successor's actual start to this entry's actual end. With
        // actual start 0, 100 frames and a successor starting at 88, it begins at 88 and lasts 12
        // frames.
        const unsigned long long end = static_cast<unsigned long long>(e.actualStart) + e.actualDuration;
        if (n.actualStart >= end)
            return SXMediaPlayerError::ERROR_INVALID_OP;
        if (start)
            *start = n.actualStart;
        if (length)
            *length = static_cast<unsigned int>(end - n.actualStart);
        return SXMediaPlayerError::ERROR_OKAY;
    }

    // -----------------------------------------------------------------------
    // Lookups without lock (the caller holds the kind's lock)

    static Entry* LaidOutEntry(PlayList& p, unsigned int track, unsigned int index) {
        // Returns null while any track of the kind is waiting, because the record's pointers are
        // good only for a finished layout.
        if (!p.valid_ || !Kind::ToParse(p).empty() || Kind::Tracks(p).find(track) == Kind::Tracks(p).end())
            return nullptr;
        auto record = Kind::FastSearch(p).find(track);
        if (record == Kind::FastSearch(p).end() || index >= record->second.entries.size())
            return nullptr;
        return static_cast<Entry*>(record->second.entries[index].entry);
    }

    static std::vector<SXMediaPlayerTrackFastSearchEntry>::iterator FindInRecord(
        PlayList& p, PlayList::FastSearchMap::iterator record, unsigned int frame) {
        // The end of this record's own vector stands for not found, so results must be compared
        // with that vector's end. `record` itself must be a valid iterator, since it is followed
        // without a check.
        auto& entries = record->second.entries;
        // A frame equal to the track's length passes this test; the record's own lookup then
        // decides about it.
        if (!p.valid_ || frame > record->second.numPlayableFrames || entries.empty())
            return entries.end();
        unsigned int index = 0;
        if (record->second.GetEntryIndex(frame, &index) != SXMediaPlayerError::ERROR_OKAY)
            return entries.end();
        return entries.begin() + index;
    }

    static Entry* Find(PlayList& p, unsigned int track, unsigned int frame) {
        if (!p.valid_)
            return nullptr;
        auto record = Kind::FastSearch(p).find(track);
        if (record == Kind::FastSearch(p).end() || frame > record->second.numPlayableFrames ||
            record->second.entries.empty())
            return nullptr;
        unsigned int index = 0;
        // Passes false because the lock is already held. This call also checks ParseRequired, so
        // the result is null while a layout is pending and no stale pointer is followed.
        if (GetEntryIndex(p, track, frame, &index, false) != SXMediaPlayerError::ERROR_OKAY)
            return nullptr;
        return static_cast<Entry*>(record->second.entries[index].entry);
    }

    // -----------------------------------------------------------------------
    // Queries

    // The track that holds the very object, or the map's end.
    static typename std::map<unsigned int, Track>::iterator TrackHolding(PlayList& p, Entry* entry) {
        // Each set is searched by its order, so every track that is long enough can offer an entry
        // with the same index. Only the pointer comparison tells whether it is the object asked
        // for.
        auto& tracks = Kind::Tracks(p);
        for (auto it = tracks.begin(); it != tracks.end(); ++it) {
            auto found = it->second.find(entry);
            if (found != it->second.end() && *found == entry)
                return it;
        }
        return tracks.end();
    }

    static Type GetEntryIndex(PlayList& p, unsigned int track, unsigned int frame, unsigned int* index, bool lock) {
        if (!p.valid_)
            return SXMediaPlayerError::ERROR_INVALID_OBJECT;
        if (!index)
            return SXMediaPlayerError::ERROR_INVALID_ARG;
        PosixLock guard(Kind::Lock(p), lock);
        if (p.ParseRequired())
            return SXMediaPlayerError::ERROR_PLAYLIST_PARSE_REQUIRED;
        auto record = Kind::FastSearch(p).find(track);
        if (record == Kind::FastSearch(p).end())
            return SXMediaPlayerError::ERROR_INVALID_ARG;
        return record->second.GetEntryIndex(frame, index);
    }

    // The laid-out record of an entry, under the lock when asked.
    template <typename Read>
    static Type WithLaidOut(PlayList& p, unsigned int track, unsigned int index, bool lock, Read read) {
        // `read` gets a reference into the record that is good only while the guard is held;
        // callbacks should copy out what they need, as RegionIsSystemOwned does.
        if (!p.valid_)
            return SXMediaPlayerError::ERROR_INVALID_OBJECT;
        PosixLock guard(Kind::Lock(p), lock);
        if (p.ParseRequired())
            return SXMediaPlayerError::ERROR_PLAYLIST_PARSE_REQUIRED;
        auto record = Kind::FastSearch(p).find(track);
        if (record == Kind::FastSearch(p).end() || index >= record->second.entries.size())
            return SXMediaPlayerError::ERROR_INVALID_ARG;
        read(record->second.entries[index]);
        return SXMediaPlayerError::ERROR_OKAY;
    }

    // Whether frames frame .. frame + frames - 1 hold only placeholders.
    // `isPlaceholder(i, &answer)` asks about laid-out entry i.
    template <typename IsPlaceholder>
    static Type RegionIsSystemOwned(PlayList& p, unsigned int track, unsigned int frame, unsigned int frames,
                                    bool* answer, IsPlaceholder isPlaceholder) {
        if (!p.valid_)
            return SXMediaPlayerError::ERROR_INVALID_OBJECT;
        if (!answer)
            return SXMediaPlayerError::ERROR_OKAY;
        unsigned int i = 0;
        bool placeholder = false;
        // When no entry can be found for the first frame, or it cannot be asked about, the region
        // counts as holding placeholders only.
        if (GetEntryIndex(p, track, frame, &i, true) != SXMediaPlayerError::ERROR_OKAY ||
            isPlaceholder(i, &placeholder) != SXMediaPlayerError::ERROR_OKAY) {
            *answer = true;
            return SXMediaPlayerError::ERROR_OKAY;
        }
        // In 64 bits: the region's end may lie beyond 32 bits.
        unsigned long long remaining = frames, at = frame;
        // Walks entry by entry while they are placeholders; `remaining` reaching 0 means the whole
        // region was covered. A region of 0 frames skips the loop and is answered with true. The
        // lock is taken anew in each step and not held across the walk.
        while (remaining > 0 && placeholder) {
            unsigned int start = 0, duration = 0;
            if (Type status = WithLaidOut(p, track, i, true,
                                          [&](const SXMediaPlayerTrackFastSearchEntry& r) {
                                              start = r.start;
                                              duration = r.duration;
                                          });
                status != SXMediaPlayerError::ERROR_OKAY) {
                *answer = false;
                return status;
            }
            // Leaving with frames remaining makes the answer false.
            if (at < start)
                break;
            const unsigned long long end = static_cast<unsigned long long>(start) + duration;
            if (end >= at + remaining) {
                remaining = 0;
            } else {
                // Example: 50 frames from frame 10, with the first placeholder covering 0 to 29.
                // Its end is 30 and the region's end 60, so 30 frames remain from frame 30 on and
                // the next entry is examined.
                remaining = at + remaining - end;
                at = end;
                ++i;
                // No further entry can be asked about, as past the end of the track, so the rest
                // of the region counts as free and the answer is true.
                if (isPlaceholder(i, &placeholder) != SXMediaPlayerError::ERROR_OKAY)
                    remaining = 0;
            }
        }
        *answer = remaining == 0;
        return SXMediaPlayerError::ERROR_OKAY;
    }

    // -----------------------------------------------------------------------
    // Placing

    static Type SetAtIndex(PlayList& p, Entry* entry, unsigned int trackIndex, unsigned int index, bool parse,
                           Entry** placed) {
        if (!p.valid_)
            return SXMediaPlayerError::ERROR_INVALID_OBJECT;
        PosixLock guard(Kind::Lock(p));
        if (!entry || !entry->IsValid())
            return SXMediaPlayerError::ERROR_INVALID_ARG;
        auto& tracks = Kind::Tracks(p);
        auto track = tracks.find(trackIndex);
        if (track == tracks.end()) {
            // A new track can only start with index 0, since indices have no gaps.
            if (index != 0)
                return SXMediaPlayerError::ERROR_INVALID_ARG;
            track = tracks.emplace(trackIndex, Track{}).first;
        }
        // An index equal to the size is allowed and means append; anything above would leave a
        // gap.
        if (track->second.size() < index)
            return SXMediaPlayerError::ERROR_INVALID_ARG;
        // The track stores a copy, so the object passed in never enters the set. Later calls have
        // to use the entry returned through `placed`.
        Entry* copy = Kind::Copy(entry);
        if (!copy)
            return SXMediaPlayerError::ERROR_OP_FAILED;
        Kind::Prepare(p, copy);
        // Appending leaves all earlier indices as they are, so it can avoid the rebuild and keep
        // most of the layout. Any other position shifts the entries behind it and needs Put and a
        // whole layout.
        if (index == track->second.size()) {
            Append(track->second, {copy});
            MarkAppended(p, trackIndex, index);
        } else {
            std::vector<Entry*> entries = Take(track->second);
            entries.insert(entries.begin() + index, copy);
            Put(track->second, entries);
            Mark(p, trackIndex);
        }
        // The layout is told to take the lock itself, so the guard is given up first.
        guard.Release();
        return ParseAndGive(p, trackIndex, parse, true, copy, placed);
    }

    // Lays the edited track out when asked (from where appends left its
    // layout right), then gives the placed entry.
    static Type ParseAndGive(PlayList& p, unsigned int trackIndex, bool parse, bool lock, Entry* entry,
                             Entry** placed) {
        if (parse) {
            // If the layout fails, the entry is already in the track, but `placed` is not written.
            if (Type status = p.LayOutTracks(Kind::kType, static_cast<int>(trackIndex), lock, true);
                status != SXMediaPlayerError::ERROR_OKAY)
                return status;
        }
        if (placed)
            *placed = entry;
        return SXMediaPlayerError::ERROR_OKAY;
    }

    // Stops at the first value that cannot be read, so the structure is complete only when the
    // status is okay. It must be filled before the entry is cut, because the cuts work from the
    // old lengths.
    static Type ReadCutInfo(PlayList& p, Entry* e, PlayListCutInfo* c) {
        if (Type status = Kind::Total(p, e, &c->total); status != SXMediaPlayerError::ERROR_OKAY)
            return status;
        if (Type status = Kind::ExactTotal(p, e, &c->exactTotal); status != SXMediaPlayerError::ERROR_OKAY)
            return status;
        if (Type status = Kind::Playable(p, e, &c->playable); status != SXMediaPlayerError::ERROR_OKAY)
            return status;
        if (Type status = e->GetNormalizedPointIn(&c->in); status != SXMediaPlayerError::ERROR_OKAY)
            return status;
        return e->GetNormalizedPointOut(&c->out);
    }

    // Lays `entry` over track `trackIndex` from `frame` on (the caller
    // checked the arguments and holds the lock when asked). `stored`
    // receives the stored entry on success.
    static Type Overlay(PlayList& p, Entry* entry, unsigned int trackIndex, unsigned int frame, bool copy, bool split,
                        Entry** stored) {
        auto& tracks = Kind::Tracks(p);
        auto& fast = Kind::FastSearch(p);
        auto record = fast.find(trackIndex);
        // A track that was never laid out counts as empty, with length 0.
        const unsigned int length = record == fast.end() ? 0 : record->second.numPlayableFrames;

        if (record == fast.end() || frame >= length) {
            // Append, after a placeholder over the gap.
            Entry* mine = copy ? Kind::Copy(entry) : entry;
            // With `copy` false the caller's own object goes into the track, so it must not be in
            // another track already.
            if (!mine)
                return SXMediaPlayerError::ERROR_OP_FAILED;
            Kind::PrepareStored(p, mine);
            // Cannot wrap, because `frame` is at least `length` here. With a length of 100 and
            // frame 130, a placeholder of 30 frames goes in front of the entry; at frame 100 none
            // is needed.
            const unsigned int gap = frame - length;
            Entry* filler = nullptr;
            if (gap > 0 && !(filler = Kind::MakePlaceholder(p, gap))) {
                delete mine;
                return SXMediaPlayerError::ERROR_MEM_ALLOC;
            }
            auto track = tracks.find(trackIndex);
            if (track == tracks.end())
                track = tracks.emplace(trackIndex, Track{}).first;
            // Taken before the append, since MarkAppended needs the old length and not the
            // position of the new entry behind a filler.
            const size_t index = track->second.size();
            Append(track->second, {filler, mine});
            MarkAppended(p, trackIndex, index);
            *stored = mine;
            return SXMediaPlayerError::ERROR_OKAY;
        }

        const SXMediaPlayerTrackFastSearch& layout = record->second;
        unsigned int e = 0;
        // The layout is current, as SetAtFrame checks, so its indices equal the positions in the
        // track. `e` and `f` therefore also serve as positions in the vector of entries below.
        if (layout.GetEntryIndex(frame, &e) != SXMediaPlayerError::ERROR_OKAY)
            return SXMediaPlayerError::ERROR_OP_FAILED;
        Entry* current = static_cast<Entry*>(layout.entries[e].entry);
        PlayListCutInfo c;
        // All checks and reads up to the taking of the entries leave the track untouched, so
        // failing in them needs no marking.
        if (ReadCutInfo(p, current, &c) != SXMediaPlayerError::ERROR_OKAY)
            return SXMediaPlayerError::ERROR_OP_FAILED;
        const bool placeholder = Kind::IsPlaceholder(current);
        const unsigned int start = layout.entries[e].start;
        unsigned int n = 0;
        if (Type status = Kind::Playable(p, entry, &n); status != SXMediaPlayerError::ERROR_OKAY)
            return status;
        // With 0 frames the last covered frame, `end - 1`, would lie before `frame`.
        if (n == 0)
            return SXMediaPlayerError::ERROR_INVALID_ARG;
        const unsigned long long end = static_cast<unsigned long long>(frame) + n;  // first frame after the new entry
        bool hasLast = false;
        unsigned int f = 0;
        // Looks for the entry that holds the new entry's last frame. For frame 10 and 20 frames,
        // `end` is 30 and frame 29 is looked up. If the new entry runs past the track, `hasLast`
        // stays false.
        if (end - 1 < length)
            hasLast = layout.GetEntryIndex(static_cast<unsigned int>(end - 1), &f) == SXMediaPlayerError::ERROR_OKAY;
        const unsigned int lastStart = hasLast ? layout.entries[f].start : 0;
        const unsigned long long lastEnd =
            hasLast ? static_cast<unsigned long long>(lastStart) + layout.entries[f].duration : 0;

        Entry* mine = copy ? Kind::Copy(entry) : entry;
        if (!mine)
            return SXMediaPlayerError::ERROR_INVALID_ARG;
        Kind::PrepareStored(p, mine);
        auto track = tracks.find(trackIndex);
        if (track == tracks.end()) {
            delete mine;
            return SXMediaPlayerError::ERROR_INVALID_ARG;
        }

        // From here on the track changes: whatever happens, it is marked.
        std::vector<Entry*> entries = Take(track->second);
        // Entries to delete are only collected here, because the layout and the set must stop
        // naming them before they are destroyed.
        std::vector<Entry*> removed;
        Type status = SXMediaPlayerError::ERROR_OKAY;
        auto removeAt = [&](size_t i) {
            removed.push_back(entries[i]);
            entries.erase(entries.begin() + static_cast<long>(i));
        };
        // Also the number of frames kept when `current` is shortened; it is 0 exactly when the new
        // entry begins where `current` does.
        const unsigned int head = frame - start;  // frames of `current` before the new entry

        // The new entry falls within a single entry. Cuts in this branch pass their result through
        // `Kind::CutInsideStatus`; those in the other two branches report it unchanged.
        if (hasLast && f == e) {
            // An exact fit takes the old entry's place, so nothing has to be cut.
            if (start == frame && n == c.playable) {
                removeAt(e);
                entries.insert(entries.begin() + e, mine);
            } else if (start == frame) {
                // The new entry covers the beginning: with 100 frames and a new entry of 30,
                // `current` keeps its last 70 and moves behind the new one.
                status = Kind::CutInsideStatus(Kind::DropFirst(current, n, c));
                if (status == SXMediaPlayerError::ERROR_OKAY)
                    entries.insert(entries.begin() + e, mine);
            } else if ((placeholder || split) && end < static_cast<unsigned long long>(start) + c.playable) {
                // Splits `current` in two. With 100 frames from 0 and a new entry of 20 at frame
                // 40, the copy keeps the first 40 frames and the original loses its first 60,
                // leaving 40 behind the new entry.
                Entry* front = Kind::Copy(current);
                if (!front) {
                    status = SXMediaPlayerError::ERROR_OP_FAILED;
                } else {
                    // The transition belongs to the join with the following entry, so it stays
                    // with the original, which remains the rear part. The front part now meets the
                    // new entry instead.
                    Kind::RemoveTransition(front);
                    // Both cuts use the same `c`, which is right because the copy was made before
                    // the original was cut.
                    status = Kind::CutInsideStatus(Kind::KeepFirst(front, head, c));
                    if (status == SXMediaPlayerError::ERROR_OKAY)
                        status =
                            Kind::CutInsideStatus(Kind::DropFirst(current, static_cast<unsigned int>(end - start), c));
                    if (status == SXMediaPlayerError::ERROR_OKAY) {
                        // Two inserts at the same position put the later one first, giving front,
                        // new entry, rear.
                        entries.insert(entries.begin() + e, mine);
                        entries.insert(entries.begin() + e, front);
                    } else {
                        delete front;
                    }
                }
            } else {
                // Without a split, whatever `current` had after `frame` is dropped. In the example
                // of 100 frames with 20 placed at 40, the track becomes 60 frames long at this
                // point instead of staying at 100.
                status = Kind::CutInsideStatus(Kind::KeepFirst(current, head, c));
                if (status == SXMediaPlayerError::ERROR_OKAY)
                    entries.insert(entries.begin() + e + 1, mine);
            }
        } else if (hasLast) {
            // The new entry reaches into a later entry `last`.
            Entry* last = entries[f];
            // Entries wholly covered are removed from the back, so the lower positions still to be
            // visited do not shift. `last` was read beforehand because its own position does
            // change.
            for (unsigned int i = f - 1; i > e; --i)
                removeAt(i);
            size_t at = e;  // where the new entry goes
            // Either `current` keeps its head and the new entry goes behind it, or it is fully
            // covered and the new entry takes its place.
            if (start != frame) {
                status = Kind::KeepFirst(current, head, c);
                at = e + 1;
            } else {
                removeAt(e);
            }
            if (status == SXMediaPlayerError::ERROR_OKAY) {
                const size_t lastAt = at;  // `last` now follows the entries before the new one
                // `last` ends after the new entry, so only its tail is kept. If it spans 100 to
                // 149 and the new entry ends before frame 120, its last 30 frames remain. If both
                // end together, `last` is covered whole and removed.
                if (lastEnd != end) {
                    PlayListCutInfo lc;
                    status = ReadCutInfo(p, last, &lc);
                    if (status == SXMediaPlayerError::ERROR_OKAY)
                        status = Kind::KeepLast(last, static_cast<unsigned int>(lastEnd - end), lc);
                } else {
                    removeAt(lastAt);
                }
                if (status == SXMediaPlayerError::ERROR_OKAY)
                    entries.insert(entries.begin() + static_cast<long>(at), mine);
            }
        } else {
            // The new entry runs past the end of the track.
            while (entries.size() > e + 1)
                removeAt(entries.size() - 1);
            // Everything behind `current` is gone by now, so the new entry ends the track, and
            // `current` either gives way to it or is cut back to its head.
            if (start == frame) {
                removeAt(e);
                entries.insert(entries.begin() + e, mine);
            } else {
                status = Kind::KeepFirst(current, head, c);
                if (status == SXMediaPlayerError::ERROR_OKAY)
                    entries.push_back(mine);
            }
        }

        // Runs on failure too, because the set has been empty since the entries were taken. Put,
        // Mark, Destroy must keep this order, so that neither the set nor a trusted layout names
        // an entry being deleted.
        Put(track->second, entries);
        Mark(p, trackIndex);
        Destroy(p, removed);
        // In every failing branch the new entry was not inserted, so no set holds it when it is
        // deleted.
        if (status != SXMediaPlayerError::ERROR_OKAY) {
            delete mine;
            return status;
        }
        *stored = mine;
        return SXMediaPlayerError::ERROR_OKAY;
    }

    static Type SetAtFrame(PlayList& p, Entry* entry, unsigned int trackIndex, unsigned int frame, bool copy, bool lock,
                           bool split, bool parse, Entry** placed) {
        if (!p.valid_)
            return SXMediaPlayerError::ERROR_INVALID_OBJECT;
        if (!entry || !entry->IsValid())
            return SXMediaPlayerError::ERROR_INVALID_ARG;
        PosixLock guard(Kind::Lock(p), lock);
        // Frames are turned into entries through the layout, so placing by frame needs a finished
        // one. SetAtIndex has no such check because it works with positions only.
        if (p.ParseRequired())
            return SXMediaPlayerError::ERROR_PLAYLIST_PARSE_REQUIRED;
        // Applied to the passed entry before a copy may be made, because Overlay reads its
        // playable length at the playlist's time base. SetAtIndex prepares the copy instead.
        Kind::Prepare(p, entry);
        Entry* stored = nullptr;
        if (Type status = Overlay(p, entry, trackIndex, frame, copy, split, &stored);
            status != SXMediaPlayerError::ERROR_OKAY)
            return status;
        guard.Release();
        return ParseAndGive(p, trackIndex, parse, lock, stored, placed);
    }

    // -----------------------------------------------------------------------
    // Removing

    static Type Remove(PlayList& p, unsigned int trackIndex, unsigned int index, bool parse) {
        if (!p.valid_)
            return SXMediaPlayerError::ERROR_INVALID_OBJECT;
        PosixLock guard(Kind::Lock(p));
        auto track = Kind::Tracks(p).find(trackIndex);
        if (track == Kind::Tracks(p).end())
            return SXMediaPlayerError::ERROR_INVALID_ARG;
        std::vector<Entry*> entries = Take(track->second);
        std::vector<Entry*> removed;
        // An index past the end removes nothing, yet the call goes on and succeeds: the entries
        // are put back and the track is marked.
        if (index < entries.size()) {
            removed.push_back(entries[index]);
            entries.erase(entries.begin() + index);
        }
        Put(track->second, entries);
        Destroy(p, removed);
        Mark(p, trackIndex);
        // Released before the parse, which is told to take the lock itself.
        guard.Release();
        if (parse)
            return p.ParsePlayList(Kind::kType, static_cast<int>(trackIndex), true);
        return SXMediaPlayerError::ERROR_OKAY;
    }

    static Type RemoveLeavingPlaceholder(PlayList& p, unsigned int trackIndex, unsigned int index, bool parse,
                                         bool lock) {
        if (!p.valid_)
            return SXMediaPlayerError::ERROR_INVALID_OBJECT;
        PosixLock guard(Kind::Lock(p), lock);
        auto track = Kind::Tracks(p).find(trackIndex);
        if (track == Kind::Tracks(p).end())
            return SXMediaPlayerError::ERROR_INVALID_ARG;
        std::vector<Entry*> entries = Take(track->second);
        // The entries are already out of the set, so they have to go back before the error is
        // returned.
        if (index >= entries.size()) {
            Put(track->second, entries);
            return SXMediaPlayerError::ERROR_OP_FAILED;
        }
        Entry* gone = entries[index];
        Entry* placeholder = nullptr;
        // Failing to make a placeholder does not stop the removal: without one, the entry is taken
        // out and the following ones move up. The failure is still reported when no parse is asked
        // for.
        Type status = Kind::PlaceholderFor(p, gone, &placeholder);
        if (placeholder)
            entries[index] = placeholder;
        else
            entries.erase(entries.begin() + index);
        Put(track->second, entries);
        Mark(p, trackIndex);
        guard.Release();
        // Done after the lock is released; by then the set no longer holds the entry and the mark
        // keeps its old layout from being used.
        p.DetachPlayListEntry(gone);
        delete gone;
        if (parse)
            status = p.ParsePlayList(Kind::kType, static_cast<int>(trackIndex), lock);
        return status;
    }

    // -----------------------------------------------------------------------
    // Content, transitions and upkeep

    template <typename Change>
    static Type ChangeInPlace(PlayList& p, Entry* entry, const std::string& guid, bool parseAlways, Change change) {
        if (!p.valid_)
            return SXMediaPlayerError::ERROR_INVALID_OBJECT;
        PosixLock guard(Kind::Lock(p));
        // Searching for the very object means that a copy or an entry of another playlist is
        // refused.
        auto track = TrackHolding(p, entry);
        if (track == Kind::Tracks(p).end())
            return SXMediaPlayerError::ERROR_OP_FAILED;
        // Copied while the lock is held, because the iterator must not be used after the guard is
        // released.
        const unsigned int trackIndex = track->first;
        Type status = SXMediaPlayerError::ERROR_OKAY;
        // An empty GUID skips the comparison; a given one must match the entry that is about to
        // change.
        if (!guid.empty() && guid != entry->GetGUID().Get())
            status = SXMediaPlayerError::ERROR_INVALID_ARG;
        else
            status = change();
        // Replace stops here when its change fails, whereas SetTransition passes `parseAlways` and
        // has the track laid out again even then.
        if (status != SXMediaPlayerError::ERROR_OKAY && !parseAlways)
            return status;
        Mark(p, trackIndex);
        guard.Release();
        // The result of the parse is dropped: the caller learns whether the change worked, not
        // whether the layout did.
        p.ParsePlayList(Kind::kType, static_cast<int>(trackIndex), true);
        return status;
    }

    static Type Replace(PlayList& p, Entry* existing, Entry* replacement, const std::string& guid) {
        if (!p.valid_)
            return SXMediaPlayerError::ERROR_INVALID_OBJECT;
        if (!existing || !replacement)
            return SXMediaPlayerError::ERROR_INVALID_ARG;
        // The replacement's content is copied into the existing object, which stays in the set
        // with its index, so no renumbering is needed.
        return ChangeInPlace(p, existing, guid, false, [&] { return Kind::SoftCopy(existing, replacement); });
    }

    template <typename Transition>
    static Type SetTransition(PlayList& p, Entry* entry, Transition* transition, const std::string& guid) {
        if (!p.valid_)
            return SXMediaPlayerError::ERROR_INVALID_OBJECT;
        if (!entry)
            return SXMediaPlayerError::ERROR_INVALID_ARG;
        return ChangeInPlace(p, entry, guid, true, [&] { return entry->SetTransition(transition); });
    }

    static Type Defragment(PlayList& p, unsigned int trackIndex, bool lock, bool parse) {
        if (!p.valid_)
            return SXMediaPlayerError::ERROR_INVALID_OBJECT;
        PosixLock guard(Kind::Lock(p), lock);
        // The lengths of merged placeholders come from the layout records, so these have to be
        // current. This is tested once, before the loop, because each treated track becomes a
        // waiting one.
        if (!Kind::ToParse(p).empty())
            return SXMediaPlayerError::ERROR_PLAYLIST_PARSE_REQUIRED;
        auto& tracks = Kind::Tracks(p);
        std::vector<unsigned int> treated;
        // Index 0 stands for all tracks, so track 0 cannot be treated alone.
        if (trackIndex == 0) {
            if (tracks.empty())
                return SXMediaPlayerError::ERROR_INVALID_ARG;
            for (auto& [index, track] : tracks)
                treated.push_back(index);
        } else {
            if (tracks.find(trackIndex) == tracks.end())
                return SXMediaPlayerError::ERROR_INVALID_ARG;
            treated.push_back(trackIndex);
        }
        // A failure ends the loop; tracks treated before it keep their changes and wait to be laid
        // out.
        for (unsigned int index : treated) {
            if (Type status = DefragmentOne(p, index); status != SXMediaPlayerError::ERROR_OKAY)
                return status;
        }
        guard.Release();
        if (parse) {
            // Parsing starts only after all tracks are treated and the guard is released, and it
            // takes the lock by the same `lock` flag as this call.
            for (unsigned int index : treated) {
                if (Type status = p.ParsePlayList(Kind::kType, static_cast<int>(index), lock);
                    status != SXMediaPlayerError::ERROR_OKAY)
                    return status;
            }
        }
        return SXMediaPlayerError::ERROR_OKAY;
    }

    // One track: runs of two or more placeholders before an entry become one
    // placeholder of their summed nominal length; placeholders that end the
    // track disappear. The merged placeholders are made before anything
    // changes, so a failure leaves the track as it was.
    static Type DefragmentOne(PlayList& p, unsigned int trackIndex) {
        Track& track = Kind::Tracks(p)[trackIndex];
        // A copy of the pointers and not Take, so that the early returns below leave the set as it
        // is.
        std::vector<Entry*> entries(track.begin(), track.end());
        struct Run {
            size_t first, last;  // last == entries.size() for a run to the end
        };
        std::vector<Run> runs;
        // With P for a placeholder, the track P P A P B P gives the runs {0, 1} and {5, 6}. The
        // single P between A and B is no run and stays, while the one at the end is a run even
        // alone.
        for (size_t i = 0; i < entries.size();) {
            if (!Kind::IsPlaceholder(entries[i])) {
                ++i;
                continue;
            }
            size_t j = i;
            while (j < entries.size() && Kind::IsPlaceholder(entries[j]))
                ++j;
            if (j == entries.size())
                runs.push_back({i, entries.size()});
            else if (j - i >= 2)
                runs.push_back({i, j - 1});
            i = j;
        }
        if (runs.empty())
            return SXMediaPlayerError::ERROR_OKAY;
        auto record = Kind::FastSearch(p).find(trackIndex);
        // One slot for each run. It stays null for a run that ends the track or sums to 0, and
        // such a run then disappears without a substitute.
        std::vector<Entry*> merged(runs.size(), nullptr);
        for (size_t r = 0; r < runs.size(); ++r) {
            if (runs[r].last == entries.size())
                continue;
            // The durations are read by position, which is valid only if the record has one item
            // for each entry.
            if (record == Kind::FastSearch(p).end() || record->second.entries.size() != entries.size()) {
                Destroy(p, merged);
                return SXMediaPlayerError::ERROR_OP_FAILED;
            }
            // Summed in 64 bits, so a total beyond a placeholder's 32-bit length is noticed below
            // instead of wrapping.
            unsigned long long sum = 0;
            for (size_t k = runs[r].first; k <= runs[r].last; ++k)
                sum += record->second.entries[k].duration;
            if (sum == 0)
                continue;
            if (sum > 0xFFFFFFFFULL || !(merged[r] = Kind::MakePlaceholder(p, static_cast<unsigned int>(sum)))) {
                Destroy(p, merged);
                return SXMediaPlayerError::ERROR_MEM_ALLOC;
            }
        }
        std::vector<Entry*> kept, removed;
        // The runs were found in ascending order, so one counter moving forward is enough to match
        // them against the entries.
        size_t r = 0;
        for (size_t i = 0; i < entries.size(); ++i) {
            if (r < runs.size() && i == runs[r].first) {
                // Turns the marker for a run to the end into the position of the last entry.
                const size_t last = runs[r].last == entries.size() ? entries.size() - 1 : runs[r].last;
                for (size_t k = i; k <= last; ++k)
                    removed.push_back(entries[k]);
                if (merged[r])
                    kept.push_back(merged[r]);
                // Jumps to the run's last entry; the loop's own increment then goes past it.
                // Placeholders of 10 and 20 frames before A thus become one of 30.
                i = last;
                ++r;
            } else {
                kept.push_back(entries[i]);
            }
        }
        Put(track, kept);
        Mark(p, trackIndex);
        Destroy(p, removed);
        return SXMediaPlayerError::ERROR_OKAY;
    }

    // Removes the transition of the last entry of every track (the caller
    // holds the lock).
    static void DeleteDanglingTransitions(PlayList& p) {
        // The tracks are not marked: LayOut ignores the transition of a last entry anyway.
        for (auto& [index, track] : Kind::Tracks(p)) {
            if (!track.empty())
                Kind::RemoveTransition(*track.rbegin());
        }
    }

    static void DeleteAll(PlayList& p) {
        // Takes no lock and deletes without detaching. The sets hold dead pointers until they are
        // cleared below, so no lookup may come in between.
        for (auto& [index, track] : Kind::Tracks(p)) {
            for (Entry* e : track)
                delete e;
        }
        Kind::Tracks(p).clear();
        Kind::FastSearch(p).clear();
    }

    // The playlist's own entry's track and index, or 5.
    static Type Locate(PlayList& p, Entry* entry, unsigned int* track, unsigned int* index, bool lock) {
        PosixLock guard(Kind::Lock(p), lock);
        // The outputs are written only when the entry is found. The index can be read from the
        // entry itself because Put and Append keep it equal to the position in the track.
        auto it = TrackHolding(p, entry);
        if (it == Kind::Tracks(p).end())
            return SXMediaPlayerError::ERROR_OP_FAILED;
        *track = it->first;
        *index = entry->GetEntryIndex();
        return SXMediaPlayerError::ERROR_OKAY;
    }
};

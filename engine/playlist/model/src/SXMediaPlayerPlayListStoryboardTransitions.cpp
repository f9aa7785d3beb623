// Storyboard-style transitions: a dissolve on a clip's visual entry and one
// of the same duration on its attached audible entry, joining the clip to the
// next one. The duration is fitted between the transitions of the
// neighbours: a clip of dV seconds after a transition of tPrev seconds leaves
// dV - tPrev for it, and the next clip, dNext long with its own transition
// tNext, leaves dNext - tNext.
//
// Locks: both tracks-map locks, visual first; entry transition locks inside
// them. The duration setter holds the transition locks of up to six entries
// and reads their transitions directly (the locks are not recursive).
#include <algorithm>
#include <memory>

#include "PlayListAudibleKind.h"
#include "PlayListTrackOps.h"
#include "PlayListVisualKind.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryTransition.h"
#include "kavro/entries/SXMediaPlayerTransitionLocks.h"

using namespace SXMediaPlayerError;
using PlayList = SXMediaPlayerPlayList;
using Visual = SXMediaPlayerPlayListEntryVisual;
using Audible = SXMediaPlayerPlayListEntryAudible;
using VisualKind = ::PlayListVisualKind;
using AudibleKind = ::PlayListAudibleKind;
using VisualOps = PlayListTrackOps<VisualKind>;
using AudibleOps = PlayListTrackOps<AudibleKind>;

namespace {

// The entry after `e` on its track (the caller holds the kind's lock), or
// null.
template <class Kind>
typename Kind::Entry* NextOnTrack(PlayList& p, unsigned int track, typename Kind::Entry* e) {
    // The lookup uses find on the map, so asking about an unknown track returns null and does not
    // create an empty track.
    auto t = Kind::Tracks(p).find(track);
    if (t == Kind::Tracks(p).end())
        return nullptr;
    auto it = t->second.find(e);
    // The increment runs only when the entry was found, because advancing an end iterator is
    // undefined. An unknown entry and the last one on the track both give null.
    if (it == t->second.end() || ++it == t->second.end())
        return nullptr;
    return *it;
}

// The entry before `e` on its track, under the same lock rule as NextOnTrack. The first entry has
// none, and the test against begin() must come before the decrement, which is undefined there.
template <class Kind>
typename Kind::Entry* PreviousOnTrack(PlayList& p, unsigned int track, typename Kind::Entry* e) {
    auto t = Kind::Tracks(p).find(track);
    if (t == Kind::Tracks(p).end())
        return nullptr;
    auto it = t->second.find(e);
    if (it == t->second.end() || it == t->second.begin())
        return nullptr;
    return *--it;
}

// The seconds of an entry's transition (0 without one or without entry);
// with `lock` under the entry's transition lock.
template <class Entry>
Type TransitionSeconds(Entry* e, bool lock, double* seconds) {
    *seconds = 0.0;
    if (!e)
        return ERROR_OKAY;
    // Callers that already hold this entry's transition lock pass false, since a second lock on
    // the same entry would block. The status is kept in a variable so that the unlock below is
    // reached when reading the duration fails too.
    if (lock)
        e->LockTransition();
    Type status = ERROR_OKAY;
    if (e->HasTransition() && e->GetTransition())
        status = e->GetTransition()->GetDurationSeconds(seconds);
    if (lock)
        e->UnlockTransition();
    return status;
}

// The playing time of an entry between its own points.
Type Seconds(Visual* e, unsigned int rate, unsigned int scale, double* seconds) {
    // The points are fractions of the whole entry, and the defaults 0 and 1 stand for all of it.
    // GetDurationSeconds turns the stretch between them into seconds, so a trimmed clip counts
    // only with its trimmed length.
    double in = 0.0, out = 1.0;
    if (Type status = e->GetNormalizedPointIn(&in); status != ERROR_OKAY)
        return status;
    if (Type status = e->GetNormalizedPointOut(&out); status != ERROR_OKAY)
        return status;
    return e->GetDurationSeconds(rate, scale, in, out, seconds);
}

// What a clip's transition must fit between.
struct Room {
    double clip = 0.0;       // dV
    double next = 0.0;       // dNext
    double previousT = 0.0;  // tPrev
    double nextT = 0.0;      // tNext
};

// Fills `room` for a transition on `v`. `previous` may be null and then counts as a transition of
// 0 seconds, but `next` must not be null, because its playing time is read without a test. The
// transition of `v` itself is not read, so a new duration replaces the old one and is not added to
// it.
Type ReadRoom(Visual* previous, Visual* v, Visual* next, unsigned int rate, unsigned int scale, bool lock, Room* room) {
    if (Type status = Seconds(v, rate, scale, &room->clip); status != ERROR_OKAY)
        return status;
    if (Type status = TransitionSeconds(previous, lock, &room->previousT); status != ERROR_OKAY)
        return status;
    if (Type status = TransitionSeconds(next, lock, &room->nextT); status != ERROR_OKAY)
        return status;
    return Seconds(next, rate, scale, &room->next);
}

// The duration `d` fitted into the room, `margin` short of each limit.
double Fit(double d, const Room& room, double margin) {
    // Each limit can only lower `d`. With clip 5, previousT 1, next 1.5, nextT 0.8 and margin
    // 0.04, a `d` of 1 passes the first test (2 < 5), fails the second (1.8 >= 1.5) and becomes
    // 1.5 - 0.8 - 0.04 = 0.66. With too little room the result is zero or negative, so callers
    // must test it before using it.
    if (room.previousT + d >= room.clip)
        d = room.clip - room.previousT - margin;
    if (d + room.nextT >= room.next)
        d = room.next - room.nextT - margin;
    return d;
}

// Both tracks-map locks, visual first; released visual first.
class BothTracks {
public:
    // Members are initialized in the order of their declaration, whatever order this list has. It
    // is the declaration of visual_ before audible_ that keeps the visual lock first, so the two
    // must not be swapped.
    explicit BothTracks(PlayList& p) : visual_(VisualKind::Lock(p)), audible_(AudibleKind::Lock(p)) {}
    // For letting go of the locks before the end of the scope, as Relayout must before it parses.
    // Early returns do not call this and leave the unlocking to the destructors of the members.
    void Release() {
        visual_.Release();
        audible_.Release();
    }

private:
    PosixLock visual_;
    PosixLock audible_;
};

// Ends an edit of a pair's transitions: marks both tracks (the layouts
// follow the transitions, also after a failure), releases the tracks-map
// locks and then `release`s what else is held, and on success lays both
// tracks out again (their statuses are not reported).
template <class Release>
Type Relayout(PlayList& p, BothTracks& locks, unsigned int visualTrack, unsigned int audibleTrack, Type status,
              Release release) {
    // Marking happens while the map locks are still held and before the status is looked at, since
    // an edit that failed on the second entry may already have changed the first.
    VisualOps::Mark(p, visualTrack);
    AudibleOps::Mark(p, audibleTrack);
    locks.Release();
    release();
    if (status != ERROR_OKAY)
        return status;
    // Both parses run with the map locks and the caller's transition locks released. Calling them
    // earlier would lay the tracks out while this thread still holds those locks.
    p.ParsePlayList(PlayList::TRACK_TYPE_VISUAL, static_cast<int>(visualTrack), true);
    p.ParsePlayList(PlayList::TRACK_TYPE_AUDIBLE, static_cast<int>(audibleTrack), true);
    return ERROR_OKAY;
}

}  // namespace

// A pair under the locks: the audible entry must be the visual one's
// attachment, each on a track of the playlist.
namespace {

// Where a pair sits and who its neighbours are. The pointers refer to the playlist's own entries
// and are used while both tracks-map locks are held. A null neighbour means that the entry is at
// that end of its track.
struct Pair {
    unsigned int visualTrack = 0, visualIndex = 0, audibleTrack = 0, audibleIndex = 0;
    Visual* next = nullptr;
    Audible* nextAudible = nullptr;
    Visual* previous = nullptr;
};

// The caller must hold both tracks-map locks. A missing neighbour is not a failure here: the
// removal works without one, while the functions that need a next clip test for it themselves.
Type LocatePair(PlayList& p, Visual* v, Audible* a, Pair* pair) {
    SXMediaPlayerPlayListEntry* attached = nullptr;
    if (Type status = p.GetAttachedPlayListEntry(v, &attached); status != ERROR_OKAY)
        return status;
    if (attached != a)
        return ERROR_OP_FAILED;
    if (Type status =
            p.GetTrackAndEntryIndicesFromInternalEntryAddress(v, &pair->visualTrack, &pair->visualIndex, false);
        status != ERROR_OKAY)
        return status;
    if (Type status =
            p.GetTrackAndEntryIndicesFromInternalEntryAddress(a, &pair->audibleTrack, &pair->audibleIndex, false);
        status != ERROR_OKAY)
        return status;
    pair->next = NextOnTrack<VisualKind>(p, pair->visualTrack, v);
    pair->nextAudible = NextOnTrack<AudibleKind>(p, pair->audibleTrack, a);
    pair->previous = PreviousOnTrack<VisualKind>(p, pair->visualTrack, v);
    return ERROR_OKAY;
}

}  // namespace

// Adds both dissolves with a duration of one second, or less where the neighbours leave less. Only
// a pair without transitions is accepted, so an existing one is never overwritten and has to be
// removed first.
Type PlayList::AddDefaultStoryboardStyleTransitionsToAttachedEntries(Visual* visual, Audible* audible) {
    if (!valid_ || !TimeBaseSet())
        return ERROR_INVALID_OBJECT;
    if (!visual || !audible)
        return ERROR_INVALID_ARG;
    if (visual->HasTransition() || audible->HasTransition())
        return ERROR_INVALID_OP;
    SXMediaPlayerPlayListEntryTransitionVisualDissolve visualDissolve;
    SXMediaPlayerPlayListEntryTransitionAudibleDissolve audibleDissolve;
    const unsigned int rate = playRate_, scale = playScale_;
    // The length of one playlist frame in seconds. The cast is needed because unsigned division
    // would give 0 for, say, 1001 / 30000, where the frame is about 0.0334 seconds.
    const double frame = static_cast<double>(rate) / scale;

    BothTracks locks(*this);
    Pair pair;
    Type status = LocatePair(*this, visual, audible, &pair);
    if (status != ERROR_OKAY)
        return status;
    // A dissolve joins the clip to what follows, so both tracks need a next entry. This test also
    // has to come before ReadRoom, which reads the next clip unconditionally.
    if (!pair.next || !pair.nextAudible)
        return ERROR_OP_FAILED;
    Room room;
    // No transition lock is held at this point, so ReadRoom is told to lock the neighbours'
    // transitions itself, one at a time.
    if (Type read = ReadRoom(pair.previous, visual, pair.next, rate, scale, true, &room); read != ERROR_OKAY)
        return read;
    const double d = Fit(1.0, room, frame);
    // Written as a negated comparison so that a NaN duration is refused together with zero and
    // negative ones.
    if (!(d > 0))
        return ERROR_OP_FAILED;
    status = visual->SetTransition(&visualDissolve);
    if (status == ERROR_OKAY)
        status = audible->SetTransition(&audibleDissolve);
    // The transitions are attached first, and their duration is then set on what GetTransition
    // returns, not on the local dissolve objects. Both transition locks are taken inside the map
    // locks and are let go before Relayout runs.
    if (status == ERROR_OKAY) {
        visual->LockTransition();
        audible->LockTransition();
        status = visual->GetTransition()->SetDurationSeconds(d);
        if (status == ERROR_OKAY)
            status = audible->GetTransition()->SetDurationSeconds(d);
        audible->UnlockTransition();
        visual->UnlockTransition();
    }
    return Relayout(*this, locks, pair.visualTrack, pair.audibleTrack, status, [] {});
}

namespace {

// The by-index forms: the entry, its attachment of the other kind, then
// `op(visual, audible)`.
template <class Op>
Type WithAttached(PlayList& p, SXMediaPlayerPlayListEntry* entry, Op op) {
    if (!entry)
        return ERROR_INVALID_ARG;
    // This lookup runs without the tracks-map locks of this file. The operations called below take
    // them and check through LocatePair that the two entries are still attached to each other.
    SXMediaPlayerPlayListEntry* attached = nullptr;
    if (Type status = p.GetAttachedPlayListEntry(entry, &attached); status != ERROR_OKAY)
        return status;
    const bool visual = SXMediaPlayerPlayListEntry::IsVisualEntry(entry);
    // The attachment must be of the opposite kind: audible and not visual for a visual entry,
    // visual and not audible otherwise. The casts below rely on this.
    if (!attached || SXMediaPlayerPlayListEntry::IsVisualEntry(attached) == visual ||
        SXMediaPlayerPlayListEntry::IsAudibleEntry(attached) != visual)
        return ERROR_OP_FAILED;
    if (visual)
        return op(static_cast<Visual*>(entry), static_cast<Audible*>(attached));
    return op(static_cast<Visual*>(attached), static_cast<Audible*>(entry));
}

}  // namespace

Type PlayList::AddDefaultStoryboardStyleTransitionToEntryVisualAndAttachedEntry(unsigned int track,
                                                                                unsigned int entryIndex) {
    if (!valid_ || !TimeBaseSet())
        return ERROR_INVALID_OBJECT;
    return WithAttached(*this, GetPlayListEntryVisual(track, entryIndex), [&](Visual* v, Audible* a) {
        return AddDefaultStoryboardStyleTransitionsToAttachedEntries(v, a);
    });
}

Type PlayList::AddDefaultStoryboardStyleTransitionToEntryAudibleAndAttachedEntry(unsigned int track,
                                                                                 unsigned int entryIndex) {
    if (!valid_ || !TimeBaseSet())
        return ERROR_INVALID_OBJECT;
    return WithAttached(*this, GetPlayListEntryAudible(track, entryIndex), [&](Visual* v, Audible* a) {
        return AddDefaultStoryboardStyleTransitionsToAttachedEntries(v, a);
    });
}

Type PlayList::RemoveStoryboardStyleTransitionsFromAttachedEntries(Visual* visual, Audible* audible) {
    if (!valid_ || !TimeBaseSet())
        return ERROR_INVALID_OBJECT;
    if (!visual || !audible)
        return ERROR_INVALID_ARG;
    // Only a pair with no transition at all is left alone, and that counts as success. If just one
    // entry has a transition, the removal goes on and clears both.
    if (!visual->HasTransition() && !audible->HasTransition())
        return ERROR_OKAY;
    BothTracks locks(*this);
    Pair pair;
    if (Type status = LocatePair(*this, visual, audible, &pair); status != ERROR_OKAY)
        return status;
    Type status = visual->SetTransition(nullptr);
    if (status == ERROR_OKAY)
        status = audible->SetTransition(nullptr);
    return Relayout(*this, locks, pair.visualTrack, pair.audibleTrack, status, [] {});
}

Type PlayList::RemoveStoryboardStyleTransitionsFromEntryVisualAndAttachedAudible(unsigned int track,
                                                                                 unsigned int entryIndex) {
    if (!valid_ || !TimeBaseSet())
        return ERROR_INVALID_OBJECT;
    return WithAttached(*this, GetPlayListEntryVisual(track, entryIndex), [&](Visual* v, Audible* a) {
        return RemoveStoryboardStyleTransitionsFromAttachedEntries(v, a);
    });
}

// Measures the room only for an attached pair without transitions. True is also the answer when
// nothing was measured: for an invalid playlist, a null entry, an entry that already has a
// transition, or two entries that are not attached to each other.
bool PlayList::StoryboardStyleTransitionSpaceAvailableOnAttachedEntries(Visual* visual, Audible* audible) {
    if (!valid_ || !TimeBaseSet() || !visual || !audible || visual->HasTransition() || audible->HasTransition())
        return true;
    const unsigned int rate = playRate_, scale = playScale_;
    const double frame = static_cast<double>(rate) / scale;
    BothTracks locks(*this);
    SXMediaPlayerPlayListEntry* attached = nullptr;
    if (GetAttachedPlayListEntry(visual, &attached) != ERROR_OKAY)
        return false;
    if (attached != audible)
        return true;
    Pair pair;
    if (LocatePair(*this, visual, audible, &pair) != ERROR_OKAY || !pair.next || !pair.nextAudible)
        return false;
    Room room;
    if (ReadRoom(pair.previous, visual, pair.next, rate, scale, true, &room) != ERROR_OKAY)
        return false;
    // The room is taken without a margin and must exceed one frame. With frames of 0.04 seconds, a
    // clip of 2 after a transition of 1.95 leaves 0.05, which is enough if the next clip has room.
    // Adding the transition then keeps a frame back and sets 0.01.
    return Fit(1.0, room, 0.0) > frame;
}

bool PlayList::StoryboardStyleTransitionSpaceAvailableOnStoryboardTrackEntry(unsigned int track,
                                                                             unsigned int entryIndex) {
    if (!valid_ || !TimeBaseSet())
        return false;
    Visual* visual = nullptr;
    SXMediaPlayerPlayListEntry* attached = nullptr;
    bool found = false;
    {
        // The locks must end with this block, because the function called in the return statement
        // takes both of them itself.
        BothTracks locks(*this);
        visual = GetPlayListEntryVisual(track, entryIndex);
        found = visual && GetAttachedPlayListEntry(visual, &attached) == ERROR_OKAY && attached &&
                SXMediaPlayerPlayListEntry::IsAudibleEntry(attached);
    }
    return found && StoryboardStyleTransitionSpaceAvailableOnAttachedEntries(visual, static_cast<Audible*>(attached));
}

namespace {

// The audible entry attached to `v` (null for none or another kind); the
// lookup's failure for an entry without attachment.
Type AttachedAudible(PlayList& p, Visual* v, Audible** audible) {
    *audible = nullptr;
    // No entry is a success with a null result, which lets the duration setter pass the missing
    // neighbours of a first or last clip.
    if (!v)
        return ERROR_OKAY;
    SXMediaPlayerPlayListEntry* attached = nullptr;
    if (Type status = p.GetAttachedPlayListEntry(v, &attached); status != ERROR_OKAY)
        return status;
    if (attached && SXMediaPlayerPlayListEntry::IsAudibleEntry(attached))
        *audible = static_cast<Audible*>(attached);
    return ERROR_OKAY;
}

}  // namespace

Type PlayList::SetStoryboardStyleTransitionDurationOnEntryVisualAndAttachedEntry(unsigned int track,
                                                                                 unsigned int entryIndex,
                                                                                 unsigned int frames, bool allowShort) {
    if (!valid_ || !TimeBaseSet())
        return ERROR_INVALID_OBJECT;
    // One frame can never be set, because the fitted duration must be longer than a frame. With
    // frames of 0.04 seconds, 1 would give 0.04 and fail that test, while 2 gives 0.08. A caller
    // that allows short durations therefore gets two frames for one.
    if (frames == 0 || (frames == 1 && !allowShort))
        return ERROR_INVALID_ARG;
    if (frames == 1)
        frames = 2;
    unsigned int rate = 0, scale = 0;
    if (Type status = GetPlayRateAndScale(&rate, &scale); status != ERROR_OKAY)
        return status;
    const double frame = static_cast<double>(rate) / scale;

    BothTracks locks(*this);
    // Without the test, index 0 would wrap around to the largest unsigned value.
    Visual* previous = entryIndex > 0 ? GetPlayListEntryVisual(track, entryIndex - 1) : nullptr;
    Visual* v = GetPlayListEntryVisual(track, entryIndex);
    Visual* next = GetPlayListEntryVisual(track, entryIndex + 1);
    if (!v)
        return ERROR_INVALID_ARG;
    Audible *previousAudible = nullptr, *audible = nullptr, *nextAudible = nullptr;
    // A failed lookup for any of the three clips ends the call, so a neighbour that exists but has
    // no attachment prevents the change as well.
    for (auto [entry, out] : {std::pair{previous, &previousAudible}, {v, &audible}, {next, &nextAudible}}) {
        if (Type status = AttachedAudible(*this, entry, out); status != ERROR_OKAY)
            return status;
    }
    unsigned int audibleTrack = 0, audibleIndex = 0;
    // This covers a missing next clip too, since AttachedAudible gives null for it. From here on
    // `next` is not null, as ReadRoom requires.
    if (!nextAudible)
        return ERROR_INVALID_ARG;
    // The audible track is taken from the next clip's attachment, which is known to exist here,
    // whereas `audible` may still be null and is tested only further down.
    if (Type status = GetTrackAndEntryIndicesFromInternalEntryAddress(nextAudible, &audibleTrack, &audibleIndex, false);
        status != ERROR_OKAY)
        return status;

    // Some of these may be null, such as the previous pair for the first clip. Being declared
    // after the map locks, this object is destroyed before them on an early return.
    SXMediaPlayerTransitionLocks transitionLocks({v, audible, previous, previousAudible, next, nextAudible});
    Room room;
    Type status = ReadRoom(previous, v, next, rate, scale, false, &room);
    if (status != ERROR_OKAY)
        return status;
    // With 50 frames of 0.04 seconds, 2 seconds are asked for. A clip of 3 after a transition of
    // 1.5 leaves 1.5, and a next clip of 4 with a transition of 1 has room for that, so 1.5 is
    // set. The caller is not told that the duration was shortened.
    const double d = Fit(frames * frame, room, 0.0);
    if (!(d > frame))
        return ERROR_OP_FAILED;
    // Both entries must carry the transition the duration is for.
    if (!v->HasTransition() || !v->GetTransition() || !audible || !audible->HasTransition() ||
        !audible->GetTransition())
        return ERROR_OP_FAILED;
    status = v->GetTransition()->SetDurationSeconds(d);
    if (status == ERROR_OKAY)
        status = audible->GetTransition()->SetDurationSeconds(d);
    // The transition locks go after the map locks but before the tracks are parsed.
    return Relayout(*this, locks, track, audibleTrack, status, [&] { transitionLocks.Release(); });
}

namespace {

// Resets the control points of the transition of entry `index` from its
// and its successor's playable frames, `playable(entry, &frames)`.
template <class Kind, class Playable>
Type ResetControlPoints(PlayList& p, unsigned int track, unsigned int index, Playable playable) {
    PosixLock guard(Kind::Lock(p));
    // Any entry waiting in this kind's parse set stops the call, even one for another track,
    // because the frame counts below are meant for finished layouts.
    if (!Kind::ToParse(p).empty())
        return ERROR_PLAYLIST_PARSE_REQUIRED;
    typename Kind::Entry* e = PlayListTrackOps<Kind>::LaidOutEntry(p, track, index);
    if (!e)
        return ERROR_OP_FAILED;
    typename Kind::Entry* next = PlayListTrackOps<Kind>::LaidOutEntry(p, track, index + 1);
    SXMediaPlayerTransitionLocks transitionLock({e});
    unsigned int front = 0, back = 0;
    // The last entry of a track fails here for lack of a successor. `front` counts the frames of
    // the entry itself and `back` those of the next one, both read while the entry's transition
    // lock is held.
    if (!e->HasTransition() || !e->GetTransition() || !next || playable(e, &front) != ERROR_OKAY ||
        playable(next, &back) != ERROR_OKAY)
        return ERROR_OP_FAILED;
    // Every failure of the reset is reported as ERROR_OP_FAILED, so only a pending parse has a
    // status of its own.
    return e->GetTransition()->ResetControlPointsToDefault(front, back) == ERROR_OKAY ? ERROR_OKAY : ERROR_OP_FAILED;
}

}  // namespace

Type PlayList::PlayListEntryTransitionVisualResetControlPointsToDefault(unsigned int track, unsigned int entryIndex) {
    if (!valid_ || !TimeBaseSet())
        return ERROR_INVALID_OBJECT;
    return ResetControlPoints<VisualKind>(
        *this, track, entryIndex, [](Visual* e, unsigned int* frames) { return e->GetNumPlayableFrames(frames); });
}

Type PlayList::PlayListEntryTransitionAudibleResetControlPointsToDefault(unsigned int track, unsigned int entryIndex) {
    if (!valid_ || !TimeBaseSet())
        return ERROR_INVALID_OBJECT;
    // The audible frame count depends on the playlist's rate and scale, unlike the visual one.
    // Both are copied before the track lock is taken, and the lambda may refer to these locals
    // because it runs only during the call.
    const unsigned int rate = playRate_, scale = playScale_;
    return ResetControlPoints<AudibleKind>(*this, track, entryIndex, [&](Audible* e, unsigned int* frames) {
        return e->GetNumPlayablePlayListFrames(rate, scale, frames);
    });
}

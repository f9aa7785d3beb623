// Retrimming entries after they were placed: the plain retrim of visual and
// audible entries (placeholders fill and give room), the duration reset of
// titles and solid colours, the couplet retrim that moves the cut between two
// neighbours, and the transition setters by index.
//
// The edits work in whole playlist frames. A point moves by k / T, with T the
// entry's unrounded total, so that its playable count changes by exactly k,
// and a placeholder takes exactly the frames the entry gave up or loses
// exactly those it gained: the entries after the edit keep their start frames.
// An edit that would move less than one frame changes nothing and answers 23.
// Every change marks the track, also on the paths that end in a failure.
#include <algorithm>
#include <cmath>
#include <limits>

#include "PlayListAudibleKind.h"
#include "PlayListTrackOps.h"
#include "PlayListVisualKind.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryAudibleSources.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualVariableLengthSource.h"

using namespace SXMediaPlayerError;
using PlayList = SXMediaPlayerPlayList;
using Visual = SXMediaPlayerPlayListEntryVisual;
using Audible = SXMediaPlayerPlayListEntryAudible;
using VariableLength = SXMediaPlayerPlayListEntryVisualVariableLengthSource;
using AudibleVariableLength = SXMediaPlayerPlayListEntryAudibleVariableLengthSource;
// The kinds by their global names (inside the playlist's members the
// nested declaration would hide the audible one).
using VisualKind = ::PlayListVisualKind;
using AudibleKind = ::PlayListAudibleKind;
using AudibleOps = PlayListTrackOps<AudibleKind>;

namespace {

constexpr unsigned int kNoLimit = std::numeric_limits<unsigned int>::max();

// One edit of a track under its kind's tracks-map lock: the track's entries
// in order, the entries taken out, and what changed.
template <class Kind>
struct TrackEdit {
    using Entry = typename Kind::Entry;
    using Ops = PlayListTrackOps<Kind>;

    PlayList& p;
    unsigned int trackIndex = 0;
    typename Kind::Track* track = nullptr;
    std::vector<Entry*> entries;
    std::vector<Entry*> removed;
    bool setChanged = false;  // entries inserted or removed
    bool changed = false;     // any entry's points or length
    bool clipped = false;     // less than asked was applied

    explicit TrackEdit(PlayList& list) : p(list) {}

    // Common checks: 22 while a track of the kind waits to be parsed; 2
    // without entries or layout for the track, or for an index past the
    // laid-out entries. Fills `entries` in track order.
    Type Open(unsigned int trackIndex_, unsigned int index) {
        if (!Kind::ToParse(p).empty())
            return ERROR_PLAYLIST_PARSE_REQUIRED;
        auto t = Kind::Tracks(p).find(trackIndex_);
        auto record = Kind::FastSearch(p).find(trackIndex_);
        if (t == Kind::Tracks(p).end() || record == Kind::FastSearch(p).end() ||
            index >= record->second.entries.size() || index >= t->second.size())
            return ERROR_INVALID_ARG;
        trackIndex = trackIndex_;
        track = &t->second;
        entries.assign(track->begin(), track->end());
        return ERROR_OKAY;
    }

    bool IsLast(size_t i) const { return i + 1 == entries.size(); }

    void Insert(size_t at, Entry* e) {
        entries.insert(entries.begin() + static_cast<long>(at), e);
        setChanged = true;
    }
    void Remove(size_t at) {
        removed.push_back(entries[at]);
        entries.erase(entries.begin() + static_cast<long>(at));
        setChanged = true;
    }

    // Puts the new order back, marks the track when anything changed and
    // deletes what was taken out (the caller still holds the lock).
    void Finish() {
        if (setChanged)
            Ops::Put(*track, entries);
        if (setChanged || changed)
            Ops::Mark(p, trackIndex);
        Ops::Destroy(p, removed);
        removed.clear();
    }
};

// An entry's unrounded total and its playable frames and points.
struct Lengths {
    double total = 0.0;
    unsigned int playable = 0;
    double in = 0.0;
    double out = 1.0;
};

template <class Kind>
Type ReadLengths(PlayList& p, typename Kind::Entry* e, Lengths* l) {
    if (Type status = Kind::ExactTotal(p, e, &l->total); status != ERROR_OKAY)
        return status;
    if (Type status = Kind::Playable(p, e, &l->playable); status != ERROR_OKAY)
        return status;
    if (Type status = e->GetNormalizedPointIn(&l->in); status != ERROR_OKAY)
        return status;
    return e->GetNormalizedPointOut(&l->out);
}

// The normalized length of k frames of an entry of `total` frames.
double Fraction(unsigned int k, double total) {
    return total > 0 ? k / total : 0.0;
}

// Ends an edit: marks the track when it changed, releases the lock, parses
// when asked (its failure is returned), then 23 when clipped or refused.
template <class Kind>
Type Conclude(TrackEdit<Kind>& edit, PosixLock& guard, Type status, bool parse) {
    edit.Finish();
    const bool marked = edit.setChanged || edit.changed;
    guard.Release();  // parsing takes both tracks-map locks itself
    const bool refused = status == ERROR_PLAYLIST_ENTRY_RETRIM_CLIPPED;
    if (status != ERROR_OKAY && !refused)
        return status;
    // 23 also stands for "applied with less": the track is laid out as
    // after any other successful edit.
    if (parse && marked) {
        if (Type parsed = edit.p.ParsePlayList(Kind::kType, static_cast<int>(edit.trackIndex), true);
            parsed != ERROR_OKAY)
            return parsed;
    }
    return refused || edit.clipped ? ERROR_PLAYLIST_ENTRY_RETRIM_CLIPPED : ERROR_OKAY;
}

// ---------------------------------------------------------------------------
// Plain retrim: what both kinds share

// Shortens the entry at `*i` by up to `asked` frames at its start or end,
// keeping `least` frames; under one frame to cut changes nothing. A
// placeholder of exactly the frames it lost goes before it, or after it
// unless it is the last entry (the track gets shorter then).
template <class Kind>
Type Shorten(TrackEdit<Kind>& edit, size_t* i, unsigned int asked, unsigned int least, bool atStart) {
    typename Kind::Entry* e = edit.entries[*i];
    Lengths l;
    if (Type status = ReadLengths<Kind>(edit.p, e, &l); status != ERROR_OKAY)
        return status;
    const unsigned int k = l.playable > least ? std::min(asked, l.playable - least) : 0;
    edit.clipped |= k < asked;
    if (k == 0)
        return ERROR_OKAY;
    const double d = Fraction(k, l.total);
    if (Type status = atStart ? e->SetNormalizedPointIn(l.in + d) : e->SetNormalizedPointOut(l.out - d);
        status != ERROR_OKAY)
        return status;
    edit.changed = true;
    if (!atStart && edit.IsLast(*i))
        return ERROR_OKAY;
    unsigned int after = 0;
    if (Type status = Kind::Playable(edit.p, e, &after); status != ERROR_OKAY)
        return status;
    if (after >= l.playable)
        return ERROR_OKAY;
    typename Kind::Entry* z = Kind::MakePlaceholder(edit.p, l.playable - after);
    if (!z)
        return ERROR_MEM_ALLOC;
    edit.Insert(atStart ? *i : *i + 1, z);
    if (atStart)
        ++*i;
    return ERROR_OKAY;
}

// The neighbour an entry grows into: the placeholder before it (entry 0
// gives 4), or after it (none for the last entry). 23 when the neighbour is
// no placeholder.
template <class Kind>
Type GrowthNeighbour(TrackEdit<Kind>& edit, size_t i, bool atStart, bool* exists) {
    *exists = atStart || !edit.IsLast(i);
    if (atStart && i == 0)
        return ERROR_INVALID_OP;
    if (*exists && !Kind::IsPlaceholder(edit.entries[atStart ? i - 1 : i + 1]))
        return ERROR_PLAYLIST_ENTRY_RETRIM_CLIPPED;
    return ERROR_OKAY;
}

// The in side, then the out side, of a plain retrim or duration reset.
// `Rule` has Shorten(size_t*, unsigned, bool) and Grow(size_t*, unsigned,
// bool), the bool telling the start from the end.
template <class Rule>
Type RunSides(Rule& rule, unsigned int index, int inDelta, int outDelta) {
    size_t i = index;
    const auto magnitude = [](int delta) { return static_cast<unsigned int>(std::abs(static_cast<long long>(delta))); };
    if (inDelta != 0) {
        const Type status =
            inDelta > 0 ? rule.Shorten(&i, magnitude(inDelta), true) : rule.Grow(&i, magnitude(inDelta), true);
        if (status != ERROR_OKAY)
            return status;
    }
    if (outDelta != 0)
        return outDelta < 0 ? rule.Shorten(&i, magnitude(outDelta), false) : rule.Grow(&i, magnitude(outDelta), false);
    return ERROR_OKAY;
}

// ---------------------------------------------------------------------------
// Plain retrim of a visual entry: it keeps one frame and grows by whole
// frames into the room its source and the placeholder leave.

struct VisualRetrim {
    using Kind = PlayListVisualKind;
    TrackEdit<Kind>& edit;
    unsigned int rate, scale;

    Type Shorten(size_t* i, unsigned int asked, bool atStart) { return ::Shorten(edit, i, asked, 1, atStart); }

    Type Grow(size_t* i, unsigned int asked, bool atStart) {
        bool hasPlaceholder = false;
        if (Type status = GrowthNeighbour(edit, *i, atStart, &hasPlaceholder); status != ERROR_OKAY)
            return status;
        Visual* e = edit.entries[*i];
        const size_t at = atStart ? *i - 1 : *i + 1;
        Lengths l;
        if (Type status = ReadLengths<Kind>(edit.p, e, &l); status != ERROR_OKAY)
            return status;
        // The source's room: what the entry plays with the point at its end.
        unsigned int whole = 0;
        if (Type status = atStart ? e->GetNumPlayableFrames(rate, scale, 0.0, l.out, &whole)
                                  : e->GetNumPlayableFrames(rate, scale, l.in, 1.0, &whole);
            status != ERROR_OKAY)
            return status;
        const unsigned int room = whole > l.playable ? whole - l.playable : 0;
        unsigned int placeholder = kNoLimit;
        if (hasPlaceholder) {
            if (Type status = Kind::Playable(edit.p, edit.entries[at], &placeholder); status != ERROR_OKAY)
                return status;
        }
        const unsigned int k = std::min({asked, room, placeholder});
        edit.clipped |= k < asked;
        if (k == 0)
            return ERROR_OKAY;
        const double d = Fraction(k, l.total);
        if (Type status = atStart ? e->SetNormalizedPointIn(k == room ? 0.0 : l.in - d)
                                  : e->SetNormalizedPointOut(k == room ? 1.0 : l.out + d);
            status != ERROR_OKAY)
            return status;
        edit.changed = true;
        unsigned int after = 0;
        if (Type status = Kind::Playable(edit.p, e, &after); status != ERROR_OKAY)
            return status;
        if (!hasPlaceholder || after <= l.playable)
            return ERROR_OKAY;
        return GiveUp(at, after - l.playable, atStart, i);
    }

    // The placeholder at `at` gives up g frames at the side that touches
    // the entry; used up, it is removed (and the entry after it moves up).
    Type GiveUp(size_t at, unsigned int g, bool before, size_t* i) {
        Visual* z = edit.entries[at];
        Lengths lz;
        if (Type status = ReadLengths<Kind>(edit.p, z, &lz); status != ERROR_OKAY)
            return status;
        if (g >= lz.playable) {
            edit.Remove(at);
            if (before)
                --*i;
            return ERROR_OKAY;
        }
        edit.changed = true;
        return before ? z->SetNormalizedPointOut(lz.out - Fraction(g, lz.total))
                      : z->SetNormalizedPointIn(lz.in + Fraction(g, lz.total));
    }
};

// ---------------------------------------------------------------------------
// Plain retrim of an audible entry: it keeps two frames; its points move by
// fractions of the whole source N, and the silence next to it is given its
// new length. Using a silence up does not count as clipped.

struct AudibleRetrim {
    using Kind = PlayListAudibleKind;
    TrackEdit<Kind>& edit;

    Type Shorten(size_t* i, unsigned int asked, bool atStart) { return ::Shorten(edit, i, asked, 2, atStart); }

    Type Grow(size_t* i, unsigned int asked, bool atStart) {
        bool hasSilence = false;
        if (Type status = GrowthNeighbour(edit, *i, atStart, &hasSilence); status != ERROR_OKAY)
            return status;
        Audible* e = edit.entries[*i];
        Lengths l;
        if (Type status = ReadLengths<Kind>(edit.p, e, &l); status != ERROR_OKAY)
            return status;
        const double d = Fraction(asked, l.total);
        edit.clipped |= atStart ? d > l.in : l.out + d > 1.0;
        if (Type status = atStart ? e->SetNormalizedPointIn(l.in - std::min(l.in, d))
                                  : e->SetNormalizedPointOut(std::min(1.0, l.out + d));
            status != ERROR_OKAY)
            return status;
        edit.changed = true;
        if (!hasSilence)
            return ERROR_OKAY;
        return Absorb(e, atStart ? *i - 1 : *i + 1, l, atStart, i);
    }

    // The silence at `at` after the entry grew from `l.playable`: it keeps
    // the rest, or is used up and the entry ends where the silence ended.
    Type Absorb(Audible* e, size_t at, const Lengths& l, bool atStart, size_t* i) {
        Audible* z = edit.entries[at];
        unsigned int silence = 0, after = 0;
        if (Type status = Kind::Playable(edit.p, z, &silence); status != ERROR_OKAY)
            return status;
        if (Type status = Kind::Playable(edit.p, e, &after); status != ERROR_OKAY)
            return status;
        const unsigned long long reach = static_cast<unsigned long long>(l.playable) + silence;
        if (after < reach) {
            if (after == l.playable)
                return ERROR_OKAY;
            auto* s = dynamic_cast<AudibleVariableLength*>(z);
            if (Type status = s->SetNormalizedPointIn(0.0); status != ERROR_OKAY)
                return status;
            if (Type status = s->SetNormalizedPointOut(1.0); status != ERROR_OKAY)
                return status;
            return s->SetAudioDurationInOriginalPlayListFrames(static_cast<unsigned int>(reach - after));
        }
        const double span = Fraction(static_cast<unsigned int>(std::min<unsigned long long>(reach, kNoLimit)), l.total);
        const Type status = atStart ? e->SetNormalizedPointIn(std::max(0.0, l.out - span))
                                    : e->SetNormalizedPointOut(std::min(1.0, l.in + span));
        edit.Remove(at);
        if (atStart)
            --*i;
        return status;
    }
};

// ---------------------------------------------------------------------------
// Duration reset of a title or solid colour: its length changes, its points
// return to 0 and 1. It keeps one frame at its start and two at its end.

struct DurationReset {
    using Kind = PlayListVisualKind;
    TrackEdit<Kind>& edit;

    Type Entry(size_t i, VariableLength** v, unsigned int* playable) {
        *v = dynamic_cast<VariableLength*>(edit.entries[i]);
        if (!*v)
            return ERROR_OP_FAILED;
        return Kind::Playable(edit.p, *v, playable);
    }

    Type Resize(VariableLength* v, unsigned int frames) {
        edit.changed = true;
        return Kind::SetLength(v, frames);
    }

    Type Shorten(size_t* i, unsigned int asked, bool atStart) {
        VariableLength* v = nullptr;
        unsigned int p = 0;
        if (Type status = Entry(*i, &v, &p); status != ERROR_OKAY)
            return status;
        const unsigned int least = atStart ? 1 : 2;
        const unsigned int r = p > least ? std::min(asked, p - least) : 0;
        edit.clipped |= r < asked;
        if (atStart && r == 0)
            return ERROR_PLAYLIST_ENTRY_RETRIM_CLIPPED;
        // At its end an entry shorter than two frames becomes two frames
        // long, and nothing is cut.
        if (Type status = Resize(v, std::max(p - r, least)); status != ERROR_OKAY)
            return status;
        if (r == 0 || (!atStart && edit.IsLast(*i)))
            return ERROR_OKAY;
        Visual* z = Kind::MakePlaceholder(edit.p, r);
        if (!z)
            return ERROR_MEM_ALLOC;
        edit.Insert(atStart ? *i : *i + 1, z);
        if (atStart)
            ++*i;
        return ERROR_OKAY;
    }

    Type Grow(size_t* i, unsigned int asked, bool atStart) {
        VariableLength* v = nullptr;
        unsigned int p = 0;
        if (Type status = Entry(*i, &v, &p); status != ERROR_OKAY)
            return status;
        bool hasPlaceholder = false;
        if (Type status = GrowthNeighbour(edit, *i, atStart, &hasPlaceholder); status != ERROR_OKAY)
            return status;
        if (!hasPlaceholder)  // the last entry grows freely
            return Resize(v, static_cast<unsigned int>(
                                 std::min<unsigned long long>(static_cast<unsigned long long>(p) + asked, kNoLimit)));
        const size_t at = atStart ? *i - 1 : *i + 1;
        auto* z = static_cast<VariableLength*>(edit.entries[at]);
        Lengths lz;
        if (Type status = ReadLengths<Kind>(edit.p, z, &lz); status != ERROR_OKAY)
            return status;
        const unsigned int a = std::min(asked, lz.playable);
        edit.clipped |= a < asked;
        if (a == 0)
            return ERROR_PLAYLIST_ENTRY_RETRIM_CLIPPED;
        if (Type status = Resize(v, p + a); status != ERROR_OKAY)
            return status;
        if (a == lz.playable) {
            edit.Remove(at);
            if (atStart)
                --*i;
            return ERROR_OKAY;
        }
        // The placeholder before gives up its end; the one after is given
        // its new length.
        if (atStart)
            return z->SetNormalizedPointOut(lz.out - Fraction(a, lz.total));
        return Kind::SetLength(z, lz.playable - a);
    }
};

// The frames of an entry's transition as the layout counts them (0 without
// one).
template <class Entry>
unsigned int TransitionFramesOf(Entry* e, unsigned int rate, unsigned int scale) {
    return playlist_layout::TransitionFrames(PlayListTrackOps<PlayListVisualKind>::TransitionSeconds(e), rate, scale);
}

// One plain retrim or duration reset under the kind's lock: the common
// checks, both sides by the rule `makeRule(edit)` gives, then Conclude.
template <class Kind, class MakeRule>
Type Retrim(PlayList& p, unsigned int track, unsigned int entryIndex, int inDelta, int outDelta, bool parse,
            MakeRule makeRule) {
    PosixLock guard(Kind::Lock(p));
    TrackEdit<Kind> edit(p);
    Type status = edit.Open(track, entryIndex);
    if (status != ERROR_OKAY)
        return status;
    auto rule = makeRule(edit);
    status = RunSides(rule, entryIndex, inDelta, outDelta);
    return Conclude(edit, guard, status, parse);
}

// The by-address forms: the playlist's own entry's track and index, then
// `byIndex(track, index)`.
template <class ByIndex>
Type ByAddress(PlayList& p, SXMediaPlayerPlayListEntry* entry, ByIndex byIndex) {
    unsigned int track = 0, index = 0;
    if (Type status = p.GetTrackAndEntryIndicesFromInternalEntryAddress(entry, &track, &index, true);
        status != ERROR_OKAY)
        return status;
    return byIndex(track, index);
}

}  // namespace

// ---------------------------------------------------------------------------
// Plain retrim and duration reset

Type PlayList::RetrimPlayListEntryVisual(unsigned int track, unsigned int entryIndex, int inDelta, int outDelta,
                                         bool parse) {
    if (!valid_ || !TimeBaseSet())
        return ERROR_INVALID_OBJECT;
    return Retrim<VisualKind>(*this, track, entryIndex, inDelta, outDelta, parse, [&](TrackEdit<VisualKind>& edit) {
        return VisualRetrim{edit, playRate_, playScale_};
    });
}

Type PlayList::RetrimPlayListEntryVisual(Visual* entry, int inDelta, int outDelta, bool parse) {
    return ByAddress(*this, entry, [&](unsigned int track, unsigned int index) {
        return RetrimPlayListEntryVisual(track, index, inDelta, outDelta, parse);
    });
}

Type PlayList::RetrimPlayListEntryAudible(unsigned int track, unsigned int entryIndex, int inDelta, int outDelta,
                                          bool parse) {
    if (!valid_ || !TimeBaseSet())
        return ERROR_INVALID_OBJECT;
    return Retrim<AudibleKind>(*this, track, entryIndex, inDelta, outDelta, parse,
                               [&](TrackEdit<AudibleKind>& edit) { return AudibleRetrim{edit}; });
}

Type PlayList::RetrimPlayListEntryAudible(Audible* entry, int inDelta, int outDelta, bool parse) {
    return ByAddress(*this, entry, [&](unsigned int track, unsigned int index) {
        return RetrimPlayListEntryAudible(track, index, inDelta, outDelta, parse);
    });
}

Type PlayList::ResetVariableLengthPlayListEntryDurationVisual(unsigned int track, unsigned int entryIndex, int inDelta,
                                                              int outDelta, bool parse) {
    if (!valid_ || !TimeBaseSet())
        return ERROR_INVALID_OBJECT;
    return Retrim<VisualKind>(*this, track, entryIndex, inDelta, outDelta, parse,
                              [&](TrackEdit<VisualKind>& edit) { return DurationReset{edit}; });
}

Type PlayList::ResetVariableLengthPlayListEntryDurationVisual(VariableLength* entry, int inDelta, int outDelta,
                                                              bool parse) {
    return ByAddress(*this, entry, [&](unsigned int track, unsigned int index) {
        return ResetVariableLengthPlayListEntryDurationVisual(track, index, inDelta, outDelta, parse);
    });
}

Type PlayList::GetVariableLengthPlayListEntryMaximumDuration(unsigned int track, unsigned int entryIndex,
                                                             unsigned int* frames) {
    if (!frames || !valid_ || !TimeBaseSet())
        return ERROR_INVALID_OBJECT;
    PosixLock guard(&visualTracksMapLock_.mutex);
    TrackEdit<VisualKind> edit(*this);
    if (Type status = edit.Open(track, entryIndex); status != ERROR_OKAY)
        return status;
    Visual* e = edit.entries[entryIndex];
    if (!dynamic_cast<VariableLength*>(e))
        return ERROR_OP_FAILED;
    if (edit.IsLast(entryIndex)) {
        *frames = kNoLimit;
        return ERROR_OKAY;
    }
    unsigned int own = 0, room = 0;
    if (Type status = VisualKind::Playable(*this, e, &own); status != ERROR_OKAY)
        return status;
    Visual* next = edit.entries[entryIndex + 1];
    if (VisualKind::IsPlaceholder(next)) {
        if (Type status = VisualKind::Playable(*this, next, &room); status != ERROR_OKAY)
            return status;
    }
    *frames =
        static_cast<unsigned int>(std::min<unsigned long long>(static_cast<unsigned long long>(own) + room, kNoLimit));
    return ERROR_OKAY;
}

Type PlayList::GetVariableLengthPlayListEntryMaximumDuration(VariableLength* entry, unsigned int* frames) {
    return ByAddress(*this, entry, [&](unsigned int track, unsigned int index) {
        return GetVariableLengthPlayListEntryMaximumDuration(track, index, frames);
    });
}

// ---------------------------------------------------------------------------
// Couplet retrim

namespace {

// Moves the cut of the couplet (a, b) by f frames: b changes at its start,
// a at its end; `later` moves the cut later (b shrinks, a grows). Each
// entry's attached entry follows. `audibleTracks` collects the tracks of
// the attached entries that changed.
struct CoupletCut {
    PlayList& p;
    unsigned int rate, scale;
    std::set<SXMediaPlayerPlayListEntry*> attachedChanged;

    Type Move(Visual* e, unsigned int f, bool grows, bool atStart) {
        Lengths l;
        if (Type status = ReadLengths<VisualKind>(p, e, &l); status != ERROR_OKAY)
            return status;
        SXMediaPlayerPlayListEntry* attached = nullptr;
        p.GetAttachedPlayListEntry(e, &attached);  // none: nothing follows
        if (auto* v = dynamic_cast<VariableLength*>(e)) {
            const unsigned int frames = grows ? l.playable + f : l.playable - f;
            if (Type status = v->SetFrameRateAndScale(rate, scale); status != ERROR_OKAY)
                return status;
            if (Type status = PlayListVisualKind::SetLength(v, frames); status != ERROR_OKAY)
                return status;
            if (auto* a = dynamic_cast<AudibleVariableLength*>(attached)) {
                attachedChanged.insert(a);
                if (Type status = a->SetVideoFrameRateAndScale(rate, scale); status != ERROR_OKAY)
                    return status;
                return a->SetAudioDurationInOriginalPlayListFrames(frames);
            }
            return ERROR_OKAY;
        }
        const double d = Fraction(f, l.total);
        const bool later = grows != atStart;  // the moving edge goes later
        double point = atStart ? l.in : l.out;
        point = later ? point + d : point - d;
        point = std::min(1.0, std::max(0.0, point));
        Type status = atStart ? e->SetNormalizedPointIn(point) : e->SetNormalizedPointOut(point);
        if (status != ERROR_OKAY || !attached)
            return status;
        attachedChanged.insert(attached);
        return atStart ? attached->SetNormalizedPointIn(point) : attached->SetNormalizedPointOut(point);
    }
};

}  // namespace

Type PlayList::RetrimPlayListEntryVisualMaintainingCoupletDuration(unsigned int track, unsigned int entryIndex,
                                                                   int inDelta, int outDelta, int* appliedInDelta,
                                                                   int* appliedOutDelta, unsigned int* cutStart,
                                                                   bool parse) {
    if (!valid_ || !TimeBaseSet())
        return ERROR_INVALID_OBJECT;
    if (inDelta == 0 && outDelta == 0)
        return ERROR_OKAY;
    if (inDelta != 0 && outDelta != 0)
        return ERROR_INVALID_ARG;
    const int delta = inDelta != 0 ? inDelta : outDelta;
    const unsigned int bIndex = inDelta != 0 ? entryIndex : entryIndex + 1;
    const unsigned int rate = playRate_, scale = playScale_;
    bool clipped = false;
    Type status = ERROR_OKAY;
    CoupletCut cut{*this, rate, scale, {}};

    PosixLock guard(&visualTracksMapLock_.mutex);
    TrackEdit<VisualKind> edit(*this);
    status = edit.Open(track, entryIndex);
    if (status == ERROR_OKAY && edit.entries.empty())
        status = ERROR_INVALID_OP;
    if (status == ERROR_OKAY && ((inDelta != 0 && entryIndex == 0) || (outDelta != 0 && edit.IsLast(entryIndex))))
        status = ERROR_INVALID_ARG;
    if (status == ERROR_OKAY) {
        Visual* a = edit.entries[bIndex - 1];
        Visual* b = edit.entries[bIndex];
        const bool later = delta > 0;  // b shrinks at its start, a grows at its end
        const size_t sIndex = later ? bIndex : bIndex - 1;
        Visual* shrinking = edit.entries[sIndex];
        Visual* growing = later ? a : b;
        const unsigned int g = static_cast<unsigned int>(std::abs(static_cast<long long>(delta)));
        Lengths ls, lg;
        status = ReadLengths<VisualKind>(*this, shrinking, &ls);
        if (status == ERROR_OKAY)
            status = ReadLengths<VisualKind>(*this, growing, &lg);
        if (status == ERROR_OKAY) {
            // Signed: transitions longer than the entry leave no room.
            long long overlap = TransitionFramesOf(shrinking, rate, scale);
            if (sIndex > 0)
                overlap += TransitionFramesOf(edit.entries[sIndex - 1], rate, scale);
            const long long avail = static_cast<long long>(ls.playable) - overlap;
            long long f = std::min<long long>(g, avail - 1);
            if (f > 0 && !dynamic_cast<VariableLength*>(growing)) {
                // The growing entry stays inside its source.
                const double room = later ? lg.total * (1.0 - lg.out) : lg.total * lg.in;
                f = std::min<long long>(f, SXMediaPlayerMath::TruncateToFrameIndex(room));
            }
            clipped = f < static_cast<long long>(g);
            if (f > 0) {
                const unsigned int frames = static_cast<unsigned int>(f);
                edit.changed = true;
                status = cut.Move(b, frames, !later, true);
                if (status == ERROR_OKAY)
                    status = cut.Move(a, frames, later, false);
                if (status == ERROR_OKAY) {
                    if (appliedInDelta)
                        *appliedInDelta = inDelta != 0 ? (later ? frames : -static_cast<int>(frames)) : 0;
                    if (appliedOutDelta)
                        *appliedOutDelta = outDelta != 0 ? (later ? frames : -static_cast<int>(frames)) : 0;
                }
            }
        }
    }
    const bool opened = edit.track != nullptr;
    if (opened)
        edit.Finish();
    // The attached entries' tracks are marked too (the lock order allows
    // the audible lock inside the visual one).
    std::set<unsigned int> audibleTracks;
    if (!cut.attachedChanged.empty()) {
        PosixLock audible(&audibleTracksMapLock_.mutex);
        for (SXMediaPlayerPlayListEntry* e : cut.attachedChanged) {
            unsigned int t = 0, i = 0;
            if (AudibleOps::Locate(*this, static_cast<Audible*>(e), &t, &i, false) == ERROR_OKAY) {
                AudibleOps::Mark(*this, t);
                audibleTracks.insert(t);
            }
        }
    }
    guard.Release();
    if (parse) {
        if (Type parsed = ParsePlayList(TRACK_TYPE_VISUAL, static_cast<int>(track), true); parsed != ERROR_OKAY)
            return parsed;
        for (unsigned int t : audibleTracks) {
            if (Type parsed = ParsePlayList(TRACK_TYPE_AUDIBLE, static_cast<int>(t), true); parsed != ERROR_OKAY)
                return parsed;
        }
    }
    if (cutStart) {
        unsigned int start = 0, duration = 0;
        if (GetEntryStartAndDurationVisual(track, bIndex, &start, &duration, true) != ERROR_OKAY)
            start = 0;
        *cutStart = start;
    }
    if (status != ERROR_OKAY)
        return status;
    return clipped ? ERROR_PLAYLIST_ENTRY_RETRIM_CLIPPED : ERROR_OKAY;
}

Type PlayList::RetrimPlayListEntryVisualMaintainingCoupletDuration(Visual* entry, int inDelta, int outDelta,
                                                                   int* appliedInDelta, int* appliedOutDelta,
                                                                   unsigned int* cutStart, bool parse) {
    return ByAddress(*this, entry, [&](unsigned int track, unsigned int index) {
        return RetrimPlayListEntryVisualMaintainingCoupletDuration(track, index, inDelta, outDelta, appliedInDelta,
                                                                   appliedOutDelta, cutStart, parse);
    });
}

// ---------------------------------------------------------------------------
// Transitions by index

namespace {

template <class Kind, class Transition>
Type SetTransitionAt(PlayList& p, unsigned int track, unsigned int index, Transition* transition) {
    PosixLock guard(Kind::Lock(p));
    if (!Kind::ToParse(p).empty())
        return ERROR_PLAYLIST_PARSE_REQUIRED;
    typename Kind::Entry* e = PlayListTrackOps<Kind>::LaidOutEntry(p, track, index);
    if (!e)
        return ERROR_OP_FAILED;
    const Type status = e->SetTransition(transition);
    // The layout follows the transitions: the track waits for its parse.
    PlayListTrackOps<Kind>::Mark(p, track);
    return status == ERROR_OKAY ? ERROR_OKAY : ERROR_OP_FAILED;
}

}  // namespace

Type PlayList::SetPlayListEntryTransitionVisual(unsigned int track, unsigned int entryIndex,
                                                SXMediaPlayerPlayListEntryTransitionVisual* transition) {
    if (!valid_ || !TimeBaseSet())
        return ERROR_INVALID_OBJECT;
    return SetTransitionAt<VisualKind>(*this, track, entryIndex, transition);
}

Type PlayList::SetPlayListEntryTransitionAudible(unsigned int track, unsigned int entryIndex,
                                                 SXMediaPlayerPlayListEntryTransitionAudible* transition) {
    if (!valid_ || !TimeBaseSet())
        return ERROR_INVALID_OBJECT;
    return SetTransitionAt<AudibleKind>(*this, track, entryIndex, transition);
}

// Random timelines of video clips, solid colours and titles against a model written from the layout rules in integer
// arithmetic: entry lengths from whole frame counts, speeds and frame-index
// points; a transition of D frames starts the next entry ceil(D / 2) frames
// early and ends its own entry floor(D / 2) frames late. Edits (insertion
// at a frame, removal leaving a placeholder, defragmenting) are modelled
// frame by frame: the new entry overwrites the frames it covers and every
// other frame keeps its place.
#include "RandomTimeline.h"

#include <algorithm>
#include <map>
#include <random>
#include <set>

using namespace random_timeline;
using PL = SXMediaPlayerPlayList;
using SolidColor = SXMediaPlayerPlayListEntryVisualSolidColor;

namespace {

// Compares a track's layout, every frame's lookup and the length with the model.
// With `everyFrame` false only the frames around each entry's start are
// looked up.
void ExpectLayout(PL* list, unsigned int track, const std::vector<ModelEntry>& model, bool everyFrame = false) {
    unsigned int length = 0;
    // The expected spans come from the model alone; nothing is read back from the playlist to
    // build them.
    const std::vector<ModelSpan> spans = ModelLayout(model, &length);
    const SXMediaPlayerTrackFastSearch layout = PlayListTestAccess::VisualLayout(list, track);
    // This has to stop the function on a mismatch, because the loop below indexes both lists with
    // the same i.
    ASSERT_EQ(layout.entries.size(), spans.size());
    ASSERT_EQ(layout.numPlayableFrames, length);
    for (size_t i = 0; i < spans.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "entry " << i);
        const SXMediaPlayerTrackFastSearchEntry& r = layout.entries[i];
        ASSERT_EQ(r.start, spans[i].start);
        ASSERT_EQ(r.duration, spans[i].duration);
        ASSERT_EQ(r.actualStart, spans[i].actualStart);
        ASSERT_EQ(r.actualDuration, spans[i].actualDuration);
        ASSERT_EQ(r.startInSource, spans[i].startInSource);
    }
    // Expected is the last entry that starts at or before f, so where two spans overlap the later
    // one wins from its first frame. With starts 0 and 40, frame 39 belongs to entry 0 and frame
    // 40 to entry 1.
    size_t expected = 0;
    for (unsigned int f = 0; f < length; ++f) {
        while (expected + 1 < spans.size() && spans[expected + 1].start <= f)
            ++expected;
        // The frames on both sides of each boundary are where a lookup can be off by one. With
        // starts 0 and 40 and a length of 60, the frames looked up are 0, 39, 40 and 59.
        const bool nearStart = f == spans[expected].start || f + 1 == length ||
                               (expected + 1 < spans.size() && f + 1 == spans[expected + 1].start);
        if (!everyFrame && !nearStart)
            continue;
        unsigned int index = 0;
        ASSERT_EQ(list->GetEntryIndexVisual(track, f, &index, true), 0u);
        ASSERT_EQ(index, expected) << "frame " << f;
    }
    // The length is itself the first frame past the end, and a lookup there has to give 2.
    unsigned int index = 0;
    EXPECT_EQ(list->GetEntryIndexVisual(track, length, &index, true), 2u);
}

// Frame-level model of the edits on a track without transitions.
struct EditModel {
    // No start is stored: an entry begins at the sum of Playable() over the entries before it. An
    // edit therefore leaves later entries in place only if it keeps that sum.
    std::vector<ModelEntry> entries;

    // A clip keeps its source and moves its out point: in 10, out 50 and k 15 give out 25. The
    // other kinds are rebuilt as k whole frames, with nothing spare at either end.
    static void KeepFirst(ModelEntry* e, unsigned int k) {
        if (e->kind == Kind::Video)
            e->out = e->in + k;
        else
            *e = {e->kind, k, {1, 1}, k, 0, k};
    }
    // The counterpart at the other end: in 10, out 50 and k 15 give in 35 for a clip.
    static void KeepLast(ModelEntry* e, unsigned int k) {
        if (e->kind == Kind::Video)
            e->in = e->out - k;
        else
            *e = {e->kind, k, {1, 1}, k, 0, k};
    }
    static ModelEntry Placeholder(unsigned int frames) {
        return {Kind::Placeholder, frames, {1, 1}, frames, 0, frames};
    }

    unsigned int Length() const {
        unsigned int sum = 0;
        for (const ModelEntry& e : entries)
            sum += e.Playable();
        return sum;
    }

    // The new entry covers the half-open range from frame to end. Entries outside it are kept,
    // those wholly inside match no branch below and are dropped, and those crossing an edge are
    // cut.
    void Insert(const ModelEntry& added, unsigned int frame, bool split) {
        const unsigned int n = added.Playable(), end = frame + n;
        const unsigned int length = Length();
        // This also handles an empty track. With a length of 100, an insertion at 110 adds a
        // placeholder of 10 frames first, so that the new entry really starts at 110.
        if (frame >= length) {
            if (frame > length)
                entries.push_back(Placeholder(frame - length));
            entries.push_back(added);
            return;
        }
        std::vector<ModelEntry> result;
        unsigned int s = 0;
        bool placed = false;
        // The entry is taken by copy, so cutting it leaves the old list intact until the result
        // replaces it.
        for (ModelEntry e : entries) {
            const unsigned int p = e.Playable(), stop = s + p;
            if (stop <= frame || s >= end) {
                // The first entry at or after the end of the range is the last chance to put the
                // new one in front of it.
                if (s >= end && !placed) {
                    result.push_back(added);
                    placed = true;
                }
                result.push_back(e);
            } else if (s < frame && stop > end && (split || e.kind == Kind::Placeholder)) {
                // The new entry falls inside this one. For a clip with in 5 and out 45 that starts
                // at 30, inserting 10 frames at 45 gives a head of 5 to 20 and a tail of 30 to 45,
                // and the track stays 70 frames long.
                ModelEntry head = e, tail = e;
                KeepFirst(&head, frame - s);
                if (e.kind == Kind::Video)
                    tail.in += end - s;
                else
                    tail = {e.kind, stop - end, {1, 1}, stop - end, 0, stop - end};
                result.push_back(head);
                result.push_back(added);
                result.push_back(tail);
                placed = true;
            } else if (s < frame) {
                // Only the front survives. The new entry is not added yet, as the entries after
                // this one may still be covered; a later entry or the check after the loop places
                // it.
                KeepFirst(&e, frame - s);
                result.push_back(e);
            } else if (stop > end) {
                // The new entry ends inside this one, so it goes in front of what is left.
                KeepLast(&e, stop - end);
                if (!placed)
                    result.push_back(added);
                placed = true;
                result.push_back(e);
            }
            // The position advances by the entry's old length, even when the entry was cut or
            // dropped, because frame and end are positions in the old track.
            s = stop;
        }
        // Reached when the new entry runs to or past the old end. Inserting 20 frames at 30 into a
        // single entry of 40 cuts that entry to 30 and appends the new one here.
        if (!placed)
            result.push_back(added);
        entries = result;
    }

    // The placeholder takes over total, in and out, so the number of frames does not change and
    // later entries stay where they are.
    void RemoveLeavingPlaceholder(size_t i) {
        ModelEntry& e = entries[i];
        e = {Kind::Placeholder, e.total, {1, 1}, e.total, e.in, e.out};
    }

    // Runs of two or more placeholders become one of the same length, and a run at the end of the
    // track is dropped. Clip, 5, 7, clip, 3 becomes clip, 12, clip; a track of placeholders alone
    // becomes empty.
    void Defragment() {
        std::vector<ModelEntry> result;
        for (size_t i = 0; i < entries.size();) {
            if (entries[i].kind != Kind::Placeholder) {
                result.push_back(entries[i++]);
                continue;
            }
            size_t j = i;
            unsigned int sum = 0;
            while (j < entries.size() && entries[j].kind == Kind::Placeholder)
                sum += entries[j++].Playable();
            if (j == entries.size())
                break;
            // A lone placeholder is kept as it is, with its own total, in and out, where a merged
            // one starts afresh from 0.
            if (j - i >= 2)
                result.push_back(Placeholder(sum));
            else
                result.push_back(entries[i]);
            i = j;
        }
        entries = result;
    }
};

// The start of every entry of a track, by entry object.
std::map<Visual*, unsigned int> Starts(PL* list, unsigned int track) {
    // Keying by object and not by index lets an entry be followed across an edit that adds or
    // removes others before it.
    std::map<Visual*, unsigned int> starts;
    const SXMediaPlayerTrackFastSearch layout = PlayListTestAccess::VisualLayout(list, track);
    for (const auto& r : layout.entries)
        starts[static_cast<Visual*>(r.entry)] = r.start;
    return starts;
}

// Fills each model's track with `count` random entries without transitions.
void Fill(PL* list, Generator* g, std::vector<EditModel>* models, int count) {
    // An ASSERT here leaves only this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
    // stop the test as well.
    for (unsigned int t = 0; t < models->size(); ++t) {
        for (int i = 0; i < count; ++i) {
            (*models)[t].entries.push_back(g->Entry(false));
            VisualPtr e = Make((*models)[t].entries.back());
            ASSERT_EQ(list->SetPlayListEntryVisual(e.get(), t, static_cast<unsigned int>(i), true, nullptr), 0u);
        }
    }
}

}  // namespace

TEST(RandomModel, LayoutOfRandomTimelines) {
    for (unsigned int seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        Generator g(seed);
        auto list = MakePlayList(kRate, kScale);
        std::vector<std::vector<ModelEntry>> tracks(3);
        for (unsigned int t = 0; t < tracks.size(); ++t) {
            for (int i = 0; i < 250; ++i) {
                tracks[t].push_back(g.Entry(true));
                VisualPtr e = Make(tracks[t].back());
                // Entries go in with false here, where Fill passes true, and the single
                // ParsePlayList call below lays out all three tracks before anything is compared.
                ASSERT_EQ(list->SetPlayListEntryVisual(e.get(), t, static_cast<unsigned int>(i), false, nullptr), 0u);
            }
        }
        ASSERT_EQ(list->ParsePlayList(PL::TRACK_TYPE_ALL, -1, true), 0u);
        // Tracks play side by side, so the playlist's total is the length of the longest track and
        // not a sum.
        unsigned int longest = 0;
        for (unsigned int t = 0; t < tracks.size(); ++t) {
            SCOPED_TRACE(testing::Message() << "track " << t);
            // Every frame is looked up here because each track is compared once; the edit tests
            // compare after every step and keep to the frames near the starts.
            ExpectLayout(list.get(), t, tracks[t], true);
            unsigned int length = 0;
            ModelLayout(tracks[t], &length);
            longest = std::max(longest, length);
        }
        unsigned int total = 0;
        list->GetTotalNumPlayableFrames(&total);
        EXPECT_EQ(total, longest);
    }
}

// Each step is checked in two ways: the whole layout against the model, and the start of every
// surviving entry object against its start before the edit. The second catches a playlist that has
// the right spans but the wrong objects in them.
TEST(RandomModel, EditsKeepUncoveredEntriesInPlace) {
    for (unsigned int seed : {11u, 12u}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        Generator g(seed);
        auto list = MakePlayList(kRate, kScale);
        const unsigned int kTracks = 2;
        std::vector<EditModel> models(kTracks);
        ASSERT_NO_FATAL_FAILURE(Fill(list.get(), &g, &models, 150));
        for (int step = 0; step < 150; ++step) {
            const unsigned int t = g.Uniform(0, kTracks - 1);
            EditModel& model = models[t];
            const std::map<Visual*, unsigned int> before = Starts(list.get(), t);
            const unsigned int length = model.Length();
            unsigned int from = 0, to = 0;  // the frames the edit covers
            // Draws 0 to 5 insert, 6 to 8 remove and 9 defragments. A removal drawn for an empty
            // track defragments instead.
            const unsigned int what = g.Uniform(0, 9);
            SCOPED_TRACE(testing::Message() << "step " << step << " kind " << what);
            if (what < 6) {
                const ModelEntry added = g.Entry(false);
                // Going up to 40 frames past the end exercises appending with and without a gap.
                const unsigned int frame = g.Uniform(0, length + 40);
                // Every caller splits: with split false the frames of the
                // entry the new one ends inside are dropped and the rest of
                // the track moves up (the unit tests cover that form).
                const bool split = true;
                VisualPtr e = Make(added);
                ASSERT_EQ(list->SetPlayListEntryVisualAtPlayListFrameIndex(e.get(), t, frame, true, true, split, true,
                                                                           nullptr),
                          0u);
                model.Insert(added, frame, split);
                // Past the end the covered range begins at the old length, since the gap is filled
                // as well.
                from = std::min(frame, length);
                to = frame + added.Playable();
            } else if (what < 9 && !model.entries.empty()) {
                const unsigned int i = g.Uniform(0, static_cast<unsigned int>(model.entries.size()) - 1);
                ASSERT_EQ(list->RemovePlayListEntryVisualAndReplaceWithBackground(t, i, true), 0u);
                model.RemoveLeavingPlaceholder(i);
            } else {
                // Track 0 stands for every track.
                ASSERT_EQ(list->DefragmentVisualTrack(t, true, true), 0u);
                // The models of all tracks have to follow when track 0 is defragmented, or the
                // next edit of another track would be compared with a stale model.
                for (unsigned int k = 0; k < kTracks; ++k) {
                    if (t == 0 || k == t)
                        models[k].Defragment();
                }
                for (unsigned int k = 0; k < kTracks; ++k)
                    ASSERT_NO_FATAL_FAILURE(ExpectLayout(list.get(), k, models[k].entries));
                // An empty range excuses no entry: whatever survives defragmenting must still
                // start where it did.
                from = to = 0;
            }
            ASSERT_NO_FATAL_FAILURE(ExpectLayout(list.get(), t, model.entries));
            // Objects that are new, or that started inside the covered range, are skipped. For an
            // edit over 45 to 55, an entry that started at 30 may now start at 55, as the tail of
            // a split; otherwise it must still start at 30.
            for (const auto& [entry, start] : Starts(list.get(), t)) {
                auto old = before.find(entry);
                if (old == before.end() || (old->second >= from && old->second < to))
                    continue;
                // The entry an insertion splits is the tail that follows it.
                if (!(old->second < from && start == to)) {
                    ASSERT_EQ(start, old->second);
                }
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Retrims against the frame model: plain retrims, duration resets and couplet
// retrims of random entries with random deltas of both signs, often larger
// than the room there is.

namespace {

constexpr int kRefused = -1;  // the model's mark for "nothing applied"

// Placeholders count as variable too, so in a couplet they can grow without any limit from a
// source.
bool IsVariable(const ModelEntry& e) {
    return e.kind != Kind::Video;
}

// The result spans its whole total, with in at 0, so no earlier trim is remembered.
ModelEntry Fresh(const ModelEntry& e, unsigned int frames) {
    return {e.kind, frames, {1, 1}, frames, 0, frames};
}

// Works directly on the test's list through the reference, so anything needed from before the edit
// must be read before a call. The in side is applied first, and a refusal of the out side leaves
// the in side's change in place. The flags are never cleared between sides, so each step needs a
// new object.
struct RetrimModel {
    std::vector<ModelEntry>& es;
    bool clipped = false;
    bool shifts = false;  // the edit moves the entries after it (a reset to two frames)

    // 23 stands both for a side that was refused and for a retrim applied only in part.
    unsigned int Status(unsigned int refusal) const {
        if (refusal)
            return refusal;
        return clipped ? 23 : 0;
    }
    bool IsLast(size_t i) const { return i + 1 == es.size(); }
    bool PlaceholderAt(size_t i) const { return i < es.size() && es[i].kind == Kind::Placeholder; }
    // Growing at the start: entry 0 gives 4, no placeholder before 23.
    unsigned int GrowingAtStart(size_t i) const {
        if (i == 0)
            return 4;
        return PlaceholderAt(i - 1) ? 0 : 23;
    }

    // Plain retrim (least length 1).
    unsigned int Plain(size_t i, int in, int out) {
        if (in > 0) {
            // One frame always remains: asking 40 of a 30-frame entry takes 29 and sets clipped.
            const unsigned int k = std::min<unsigned int>(in, es[i].Playable() - 1);
            clipped |= k < static_cast<unsigned int>(in);
            if (k > 0) {
                es[i].in += k;
                // The placeholder fills the frames given up, so the entry's end does not move. It
                // pushes the entry one index on, which the out side below relies on.
                es.insert(es.begin() + static_cast<long>(i), EditModel::Placeholder(k));
                ++i;
            }
        } else if (in < 0) {
            if (unsigned int refusal = GrowingAtStart(i))
                return refusal;
            ModelEntry& z = es[i - 1];
            const unsigned int asked = -in;
            // Growth is limited by the source before the in point and by the placeholder. Asking
            // 30 with in at 12 and a placeholder of 20 gives 12 and leaves a placeholder of 8.
            const unsigned int k = std::min({asked, es[i].in, z.Playable()});
            clipped |= k < asked;
            if (k > 0) {
                es[i].in -= k;
                // A placeholder that is used up disappears, so the entry moves back one index.
                if (k == z.Playable()) {
                    es.erase(es.begin() + static_cast<long>(i) - 1);
                    --i;
                } else {
                    z.out -= k;
                }
            }
        }
        if (out < 0) {
            const unsigned int asked = -out;
            // This sees the length left by the in side. Ten frames with in 5 and out -8 have 5
            // left here, lose 4 and end at 1.
            const unsigned int k = std::min(asked, es[i].Playable() - 1);
            clipped |= k < asked;
            if (k > 0) {
                es[i].out -= k;
                // The last entry has nothing behind it to hold in place, so the track simply gets
                // shorter.
                if (!IsLast(i))
                    es.insert(es.begin() + static_cast<long>(i) + 1, EditModel::Placeholder(k));
            }
        } else if (out > 0) {
            const bool last = IsLast(i);
            if (!last && !PlaceholderAt(i + 1))
                return 23;
            const unsigned int asked = out;
            const unsigned int room = es[i].total - es[i].out;
            // The last entry is limited only by its remaining source; any other also by the
            // placeholder after it.
            const unsigned int k = std::min({asked, room, last ? asked : es[i + 1].Playable()});
            clipped |= k < asked;
            if (k > 0) {
                es[i].out += k;
                if (!last && k == es[i + 1].Playable())
                    es.erase(es.begin() + static_cast<long>(i) + 1);
                else if (!last)
                    es[i + 1].in += k;
            }
        }
        return Status(0);
    }

    // Duration reset of a variable-length entry.
    unsigned int Reset(size_t i, int in, int out) {
        // A clip is refused before anything changes, but only if a delta was given.
        if ((in || out) && !IsVariable(es[i]))
            return 5;
        if (in > 0) {
            const unsigned int p = es[i].Playable(), r = std::min<unsigned int>(in, p - 1);
            clipped |= r < static_cast<unsigned int>(in);
            // An entry of one frame has nothing to give, and the out side is then not tried at
            // all, unlike in a plain retrim.
            if (r == 0)
                return 23;
            es[i] = Fresh(es[i], p - r);
            es.insert(es.begin() + static_cast<long>(i), EditModel::Placeholder(r));
            ++i;
        } else if (in < 0) {
            if (unsigned int refusal = GrowingAtStart(i))
                return refusal;
            ModelEntry& z = es[i - 1];
            // There is no source to run out of here, so the placeholder alone sets the limit.
            const unsigned int asked = -in, a = std::min(asked, z.Playable());
            clipped |= a < asked;
            es[i] = Fresh(es[i], es[i].Playable() + a);
            if (a == z.Playable()) {
                es.erase(es.begin() + static_cast<long>(i) - 1);
                --i;
            } else {
                z.out -= a;
            }
        }
        if (out < 0) {
            const unsigned int p = es[i].Playable(), asked = -out;
            // Shrinking at the end leaves two frames, not one. Ten frames asked to lose 20 lose 8.
            // An entry of one frame, perhaps cut to that by the in side, grows to two instead and
            // pushes later entries back by a frame, which shifts records.
            const unsigned int r = p > 2 ? std::min(asked, p - 2) : 0;
            clipped |= r < asked;
            shifts |= p < 2;
            es[i] = Fresh(es[i], std::max(p - r, 2u));
            if (r > 0 && !IsLast(i))
                es.insert(es.begin() + static_cast<long>(i) + 1, EditModel::Placeholder(r));
        } else if (out > 0) {
            // The last entry grows by all that is asked; any other only into a placeholder, which
            // is rebuilt with what remains.
            const unsigned int p = es[i].Playable(), asked = out;
            if (IsLast(i)) {
                es[i] = Fresh(es[i], p + asked);
            } else {
                if (!PlaceholderAt(i + 1))
                    return 23;
                const unsigned int pz = es[i + 1].Playable(), a = std::min(asked, pz);
                clipped |= a < asked;
                es[i] = Fresh(es[i], p + a);
                if (a == pz)
                    es.erase(es.begin() + static_cast<long>(i) + 1);
                else
                    es[i + 1] = Fresh(es[i + 1], pz - a);
            }
        }
        return Status(0);
    }

    // Couplet retrim of the cut before (in) or after (out) entry i; `b`
    // receives the index of the entry after the cut.
    unsigned int Couplet(size_t i, int in, int out, int* applied, size_t* b) {
        const int delta = in ? in : out;
        *b = in ? i : i + 1;
        *applied = kRefused;
        // A cut needs an entry on each side. Past this check both *b - 1 and *b are valid indices.
        if ((in && i == 0) || (out && IsLast(i)))
            return 2;
        ModelEntry &a = es[*b - 1], &bb = es[*b];
        // A positive delta moves the cut later: the entry before it grows at its end and the one
        // after it shrinks at its start. A negative delta does the reverse.
        const bool later = delta > 0;
        ModelEntry& shrinking = later ? bb : a;
        ModelEntry& growing = later ? a : bb;
        const unsigned int g = std::abs(delta);
        // The shrinking entry keeps one frame, and a growing clip cannot pass its source. With a
        // delta of 30, 20 frames after the cut and 5 spare frames in the clip before it, 19 is
        // reduced to 5 and the status is 23.
        unsigned int f = std::min(g, shrinking.Playable() - 1);
        if (f > 0 && !IsVariable(growing))
            f = std::min(f, later ? growing.total - growing.out : growing.in);
        clipped = f < g;
        if (f == 0)
            return 23;
        auto move = [&](ModelEntry& e, bool grows, bool atStart) {
            if (IsVariable(e)) {
                e = Fresh(e, grows ? e.Playable() + f : e.Playable() - f);
                return;
            }
            unsigned int& point = atStart ? e.in : e.out;
            // The point moves up when an end grows or a start shrinks, and down in the other two
            // cases.
            point = grows != atStart ? point + f : point - f;
        };
        // Both sides change by the same f in opposite directions, so the pair keeps its length and
        // no other entry moves.
        move(bb, !later, true);
        move(a, later, false);
        *applied = later ? static_cast<int>(f) : -static_cast<int>(f);
        return Status(0);
    }
};

// A delta of either sign, now and then larger than any room; `positive` is
// how likely (in tenths) it is positive.
int Delta(Generator& g, unsigned int positive = 5) {
    // One delta in five is between 60 and 400, the rest between 1 and 40. Zero never comes up, so
    // a side given a delta is really tried.
    const int magnitude = static_cast<int>(g.Uniform(0, 4) == 0 ? g.Uniform(60, 400) : g.Uniform(1, 40));
    return g.Uniform(0, 9) < positive ? magnitude : -magnitude;
}

}  // namespace

TEST(RandomModel, RetrimsKeepOtherEntriesInPlace) {
    for (unsigned int seed : {21u, 22u, 23u}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        Generator g(seed);
        auto list = MakePlayList(kRate, kScale);
        const unsigned int kTracks = 2;
        std::vector<EditModel> models(kTracks);
        ASSERT_NO_FATAL_FAILURE(Fill(list.get(), &g, &models, 120));
        for (int step = 0; step < 400; ++step) {
            const unsigned int t = g.Uniform(0, kTracks - 1);
            std::vector<ModelEntry>& es = models[t].entries;
            const unsigned int what = g.Uniform(0, 9);
            unsigned int i = g.Uniform(0, static_cast<unsigned int>(es.size()) - 1);
            if (what == 5 || what == 6) {  // resets mostly of titles and colours
                // The walk gives up on a clip one time in eight, so the refusal of clips by a
                // reset is tested too.
                while (i + 1 < es.size() && !IsVariable(es[i]) && g.Uniform(0, 7))
                    ++i;
            }
            const std::map<Visual*, unsigned int> before = Starts(list.get(), t);
            // These objects may change their start or vanish. They have to be collected before
            // either the model or the playlist is edited.
            std::set<Visual*> edited = {EntryAt(list.get(), t, i)};
            for (int n : {-1, 1}) {  // the placeholder neighbours may change
                // For entry 0 the index before it wraps round to a huge unsigned value and fails
                // the size test.
                if (i + n < es.size() && es[i + n].kind == Kind::Placeholder)
                    edited.insert(EntryAt(list.get(), t, i + n));
            }
            RetrimModel model{es};
            unsigned int expected = 0, result = 0;
            int in = 0, out = 0;
            SCOPED_TRACE(testing::Message() << "step " << step << " kind " << what << " entry " << i);
            // Growing sides are tried mostly where a placeholder gives room.
            const bool roomBefore = i > 0 && es[i - 1].kind == Kind::Placeholder;
            // The last entry counts as having room, since it can grow without a placeholder behind
            // it.
            const bool roomAfter = i + 1 == es.size() || es[i + 1].kind == Kind::Placeholder;
            if (what < 5) {
                in = what != 1 ? Delta(g, roomBefore ? 4 : 8) : 0;
                // Draw 0 moves only the start, draw 1 only the end, and 2 to 4 both.
                out = what != 0 ? Delta(g, roomAfter ? 6 : 2) : 0;
                SCOPED_TRACE(testing::Message() << "plain " << in << " " << out);
                expected = model.Plain(i, in, out);
                // The model takes i by value and moves only its own copy, so the playlist still
                // gets the original index.
                result = list->RetrimPlayListEntryVisual(t, i, in, out, true);
            } else if (what < 7) {
                in = g.Uniform(0, 2) ? Delta(g, roomBefore ? 4 : 8) : 0;
                // The end gets a delta whenever the start has none, so a reset never has two
                // zeros.
                out = in == 0 || g.Uniform(0, 1) ? Delta(g, roomAfter ? 6 : 2) : 0;
                SCOPED_TRACE(testing::Message() << "reset " << in << " " << out);
                expected = model.Reset(i, in, out);
                result = list->ResetVariableLengthPlayListEntryDurationVisual(t, i, in, out, true);
            } else if (what < 9) {
                const bool atIn = what == 7;
                (atIn ? in : out) = Delta(g);
                SCOPED_TRACE(testing::Message() << "couplet " << in << " " << out);
                int applied = kRefused, appliedIn = kRefused, appliedOut = kRefused;
                size_t b = 0;
                unsigned int cut = 12345;
                const size_t cutAt = in ? i : i + 1;
                const bool hasPair = cutAt >= 1 && cutAt < es.size();
                // Read before the model runs, because the model changes these same entries through
                // es.
                const unsigned int pairBefore = hasPair ? es[cutAt - 1].Playable() + es[cutAt].Playable() : 0;
                expected = model.Couplet(i, in, out, &applied, &b);
                result = list->RetrimPlayListEntryVisualMaintainingCoupletDuration(t, i, in, out, &appliedIn,
                                                                                   &appliedOut, &cut, true);
                // A refused retrim is checked here too: the reported cut must match the layout and
                // the pair's length must be unchanged. Couplet adds and removes no entries, so b
                // still names the same pair.
                if (hasPair) {
                    const SXMediaPlayerTrackFastSearch layout = PlayListTestAccess::VisualLayout(list.get(), t);
                    EXPECT_EQ(cut, layout.entries[b].start);
                    EXPECT_EQ(layout.entries[b - 1].actualDuration + layout.entries[b].actualDuration, pairBefore)
                        << "the couplet keeps its length";
                    edited.insert(static_cast<Visual*>(layout.entries[b].entry));
                    edited.insert(static_cast<Visual*>(layout.entries[b - 1].entry));
                }
                if (applied != kRefused) {
                    EXPECT_EQ(in ? appliedIn : appliedOut, applied);
                    EXPECT_EQ(in ? appliedOut : appliedIn, 0);
                }
            } else {
                ASSERT_EQ(list->RemovePlayListEntryVisualAndReplaceWithBackground(t, i, true), 0u);
                models[t].RemoveLeavingPlaceholder(i);
            }
            ASSERT_EQ(result, expected);
            ASSERT_FALSE(list->ParseRequired());
            ASSERT_NO_FATAL_FAILURE(ExpectLayout(list.get(), t, es));
            // Later entries moved as expected in this case, so only the comparison with the model
            // applies.
            if (model.shifts)
                continue;
            for (const auto& [entry, start] : Starts(list.get(), t)) {
                auto old = before.find(entry);
                // Objects that were not there before, such as new placeholders, have no earlier
                // start to compare with.
                if (old != before.end() && !edited.count(entry)) {
                    ASSERT_EQ(start, old->second);
                }
            }
        }
    }
}

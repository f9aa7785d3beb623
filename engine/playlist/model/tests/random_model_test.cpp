// Random timelines of video clips, solid colours and titles against a model written from the layout rules in integer
// arithmetic: entry lengths from whole frame counts, speeds and frame-index
// points; a transition of D frames starts the next entry ceil(D / 2) frames
// early and ends its own entry floor(D / 2) frames late. Edits (insertion
// at a frame, removal leaving a placeholder, defragmenting) are modelled
// frame by frame: the new entry overwrites the frames it covers and every
// other frame keeps its place.
#include "RandomTimeline.h"

using namespace random_timeline;
using PL = SXMediaPlayerPlayList;
using SolidColor = SXMediaPlayerPlayListEntryVisualSolidColor;

namespace {

// Compares a track's layout, every frame's lookup and the length with the model.
// With `everyFrame` false only the frames around each entry's start are
// looked up.
void ExpectLayout(PL* list, unsigned int track, const std::vector<ModelEntry>& model, bool everyFrame = false) {
    unsigned int length = 0;
    const std::vector<ModelSpan> spans = ModelLayout(model, &length);
    const SXMediaPlayerTrackFastSearch layout = PlayListTestAccess::VisualLayout(list, track);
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
    size_t expected = 0;
    for (unsigned int f = 0; f < length; ++f) {
        while (expected + 1 < spans.size() && spans[expected + 1].start <= f)
            ++expected;
        const bool nearStart = f == spans[expected].start || f + 1 == length ||
                               (expected + 1 < spans.size() && f + 1 == spans[expected + 1].start);
        if (!everyFrame && !nearStart)
            continue;
        unsigned int index = 0;
        ASSERT_EQ(list->GetEntryIndexVisual(track, f, &index, true), 0u);
        ASSERT_EQ(index, expected) << "frame " << f;
    }
    unsigned int index = 0;
    EXPECT_EQ(list->GetEntryIndexVisual(track, length, &index, true), 2u);
}

// Frame-level model of the edits on a track without transitions.
struct EditModel {
    std::vector<ModelEntry> entries;

    static void KeepFirst(ModelEntry* e, unsigned int k) {
        if (e->kind == Kind::Video)
            e->out = e->in + k;
        else
            *e = {e->kind, k, {1, 1}, k, 0, k};
    }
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

    void Insert(const ModelEntry& added, unsigned int frame, bool split) {
        const unsigned int n = added.Playable(), end = frame + n;
        const unsigned int length = Length();
        if (frame >= length) {
            if (frame > length)
                entries.push_back(Placeholder(frame - length));
            entries.push_back(added);
            return;
        }
        std::vector<ModelEntry> result;
        unsigned int s = 0;
        bool placed = false;
        for (ModelEntry e : entries) {
            const unsigned int p = e.Playable(), stop = s + p;
            if (stop <= frame || s >= end) {
                if (s >= end && !placed) {
                    result.push_back(added);
                    placed = true;
                }
                result.push_back(e);
            } else if (s < frame && stop > end && (split || e.kind == Kind::Placeholder)) {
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
                KeepFirst(&e, frame - s);
                result.push_back(e);
            } else if (stop > end) {
                KeepLast(&e, stop - end);
                if (!placed)
                    result.push_back(added);
                placed = true;
                result.push_back(e);
            }
            s = stop;
        }
        if (!placed)
            result.push_back(added);
        entries = result;
    }

    void RemoveLeavingPlaceholder(size_t i) {
        ModelEntry& e = entries[i];
        e = {Kind::Placeholder, e.total, {1, 1}, e.total, e.in, e.out};
    }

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
    std::map<Visual*, unsigned int> starts;
    const SXMediaPlayerTrackFastSearch layout = PlayListTestAccess::VisualLayout(list, track);
    for (const auto& r : layout.entries)
        starts[static_cast<Visual*>(r.entry)] = r.start;
    return starts;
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
                ASSERT_EQ(list->SetPlayListEntryVisual(e.get(), t, static_cast<unsigned int>(i), false, nullptr), 0u);
            }
        }
        ASSERT_EQ(list->ParsePlayList(PL::TRACK_TYPE_ALL, -1, true), 0u);
        unsigned int longest = 0;
        for (unsigned int t = 0; t < tracks.size(); ++t) {
            SCOPED_TRACE(testing::Message() << "track " << t);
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

TEST(RandomModel, EditsKeepUncoveredEntriesInPlace) {
    for (unsigned int seed : {11u, 12u}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        Generator g(seed);
        auto list = MakePlayList(kRate, kScale);
        const unsigned int kTracks = 2;
        std::vector<EditModel> models(kTracks);
        for (unsigned int t = 0; t < kTracks; ++t) {
            for (int i = 0; i < 150; ++i) {
                models[t].entries.push_back(g.Entry(false));
                VisualPtr e = Make(models[t].entries.back());
                ASSERT_EQ(list->SetPlayListEntryVisual(e.get(), t, static_cast<unsigned int>(i), true, nullptr), 0u);
            }
        }
        for (int step = 0; step < 150; ++step) {
            const unsigned int t = g.Uniform(0, kTracks - 1);
            EditModel& model = models[t];
            const std::map<Visual*, unsigned int> before = Starts(list.get(), t);
            const unsigned int length = model.Length();
            unsigned int from = 0, to = 0;  // the frames the edit covers
            const unsigned int what = g.Uniform(0, 9);
            SCOPED_TRACE(testing::Message() << "step " << step << " kind " << what);
            if (what < 6) {
                const ModelEntry added = g.Entry(false);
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
                from = std::min(frame, length);
                to = frame + added.Playable();
            } else if (what < 9 && !model.entries.empty()) {
                const unsigned int i = g.Uniform(0, static_cast<unsigned int>(model.entries.size()) - 1);
                ASSERT_EQ(list->RemovePlayListEntryVisualAndReplaceWithBackground(t, i, true), 0u);
                model.RemoveLeavingPlaceholder(i);
            } else {
                // Track 0 stands for every track.
                ASSERT_EQ(list->DefragmentVisualTrack(t, true, true), 0u);
                for (unsigned int k = 0; k < kTracks; ++k) {
                    if (t == 0 || k == t)
                        models[k].Defragment();
                }
                for (unsigned int k = 0; k < kTracks; ++k)
                    ASSERT_NO_FATAL_FAILURE(ExpectLayout(list.get(), k, models[k].entries));
                from = to = 0;
            }
            ASSERT_NO_FATAL_FAILURE(ExpectLayout(list.get(), t, model.entries));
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

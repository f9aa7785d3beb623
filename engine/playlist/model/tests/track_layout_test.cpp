// Laying tracks out: transitions centred on the cut, fast search by frame,
// lazy parsing and its refusals, appends laid out from the track's end.
#include <cstdint>
#include <functional>

#include "PlayListFixtures.h"

using namespace playlist_test;
using PL = SXMediaPlayerPlayList;

// At 30000/1001 a 1.0 s transition is 29.97 frames, 30 to the nearest: 15
// before the cut, 15 after.
TEST(TrackLayout, TransitionCentredOnTheCut) {
    auto list = MakePlayList(1001, 30000);
    VisualPtr a = Video(100, 1001, 30000), b = Video(100, 1001, 30000);
    auto t = Dissolve(1.0);
    a->SetTransition(t.get());
    Append(list.get(), 0, {a.get(), b.get()});
    EXPECT_EQ(Spans(list.get(), 0), (std::vector<Span>{{0, 85, 0, 100}, {85, 85, 70, 100}}));
    unsigned int total = 0, index = 9;
    list->GetTotalNumPlayableFrames(&total);
    EXPECT_EQ(total, 170u);
    for (unsigned int f : {0u, 84u, 85u, 169u}) {
        ASSERT_EQ(list->GetEntryIndexVisual(0, f, &index, true), 0u);
        EXPECT_EQ(index, f < 85 ? 0u : 1u) << f;
    }
    EXPECT_EQ(list->GetEntryIndexVisual(0, 170, &index, true), 2u);
    EXPECT_EQ(list->FindVisualEntry(0, 84), EntryAt(list.get(), 0, 0));
    EXPECT_EQ(list->FindVisualEntry(0, 169), EntryAt(list.get(), 0, 1));
    EXPECT_EQ(list->FindVisualEntry(0, 171), nullptr);
}

// A transition of whole frames stored in seconds (frames x 1001 / 30000)
// comes back a hair below the count for some counts (30 among them); it
// still overlaps by that many frames.
TEST(TrackLayout, WholeFrameTransitionsKeepTheirCount) {
    for (unsigned int frames : {15u, 29u, 30u, 60u, 121u}) {
        SCOPED_TRACE(testing::Message() << frames << " frames");
        auto list = MakePlayList(1001, 30000);
        VisualPtr a = Video(200, 1001, 30000), b = Video(200, 1001, 30000);
        a->SetTransition(Dissolve(static_cast<double>(frames) * 1001 / 30000).get());
        Append(list.get(), 0, {a.get(), b.get()});
        unsigned int first = 0, length = 0;
        ASSERT_EQ(list->GetTransitionVisualProperties(0, 0, &first, &length, true), 0u);
        EXPECT_EQ(length, frames);
        EXPECT_EQ(first, 200 - frames);
    }
}

TEST(TrackLayout, TransitionEdgeCases) {
    struct Case {
        const char* name;
        unsigned int a, b, c;
        double ab, bc, last;  // transition seconds (at 30 frames per second)
        std::vector<Span> spans;
    };
    const Case cases[] = {
        // The last entry's transition shortens nothing.
        {"last", 30, 30, 30, 0, 0, 1.0, {{0, 30, 0, 30}, {30, 30, 30, 30}, {60, 30, 60, 30}}},
        // A lead-in longer than the next entry leaves it one frame, and an
        // actual start before the track's start is clamped.
        {"long lead", 10, 8, 30, 2.0, 0, 0, {{0, 1, 0, 10}, {1, 1, 0, 8}, {2, 30, 2, 30}}},
        // Durations within 1e-9 of 0 are no transition.
        {"tiny", 30, 30, 30, 5e-10, 0, 0, {{0, 30, 0, 30}, {30, 30, 30, 30}, {60, 30, 60, 30}}},
        // A stored duration of any size is limited before it becomes a count.
        {"huge", 30, 30, 30, 1e300, 0, 0, {{0, 1, 0, 30}, {1, 1, 0, 30}, {2, 30, 2, 30}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto list = MakePlayList();
        VisualPtr a = Video(c.a), b = Video(c.b), last = Video(c.c);
        if (c.ab)
            a->SetTransition(Dissolve(c.ab).get());
        if (c.last)
            last->SetTransition(Dissolve(c.last).get());
        Append(list.get(), 0, {a.get(), b.get(), last.get()});
        EXPECT_EQ(Spans(list.get(), 0), c.spans);
    }
}

TEST(TrackLayout, StartInSourceFollowsThePointIn) {
    auto list = MakePlayList();
    VisualPtr a = Video(300), b = Video(300);
    // 55 of 300: the product 300 x 55 / 300 is snapped, not truncated to 54.
    ASSERT_EQ(b->SetFrameIndexPointIn(55), 0u);
    a->SetTransition(Dissolve(10.0 / 30 + 0.001).get());
    Append(list.get(), 0, {a.get(), b.get()});
    const SXMediaPlayerTrackFastSearch layout = PlayListTestAccess::VisualLayout(list.get(), 0);
    ASSERT_EQ(layout.entries.size(), 2u);
    EXPECT_EQ(layout.entries[1].startInSource, 5u + 55u);  // the lead-in and the point in
    EXPECT_EQ(layout.entries[1].sourceFrameAtStart, 60u);
    EXPECT_EQ(layout.entries[0].startInSource, 0u);
    const auto spans = Spans(list.get(), 0);
    ASSERT_EQ(spans.size(), 2u);
    EXPECT_EQ(spans[1], (Span{295, 240, 290, 245}));
    unsigned int frame = 0;
    // Play head 300 lies 10 frames into the second entry's actual span,
    // which starts at source frame 55; one source frame on shows at 301.
    list->SetFrameIndexPlayHeadLocation(300, false);
    EXPECT_EQ(list->GetFrameIndexPlayHeadLocationOfSourceFrame(0, 1, 1, &frame), 0u);
    EXPECT_EQ(frame, 301u);
    EXPECT_EQ(list->GetFrameIndexPlayHeadLocationOfSourceFrame(0, 1, 0, &frame), 0u);
    EXPECT_EQ(frame, 300u);
    EXPECT_EQ(list->GetFrameIndexPlayHeadLocationOfSourceFrame(0, 1, 1000, &frame), 2u);
    EXPECT_EQ(list->GetFrameIndexPlayHeadLocationOfSourceFrame(0, 1, -2147483647 - 1, &frame), 2u);
    EXPECT_EQ(list->GetFrameIndexPlayHeadLocationOfSourceFrame(0, 7, 1, &frame), 2u);
}

TEST(TrackLayout, LazyParsing) {
    auto list = MakePlayList();
    VisualPtr a = Video(40);
    ASSERT_EQ(list->SetPlayListEntryVisual(a.get(), 0, 0, false, nullptr), 0u);
    EXPECT_TRUE(list->ParseRequired());
    unsigned int index = 0, start = 0, duration = 0;
    EXPECT_EQ(list->GetEntryIndexVisual(0, 0, &index, true), 22u);
    EXPECT_EQ(list->GetEntryStartAndDurationVisual(0, 0, &start, &duration, true), 22u);
    EXPECT_EQ(EntryAt(list.get(), 0, 0), nullptr);
    EXPECT_EQ(list->SetPlayListEntryVisualAtPlayListFrameIndex(a.get(), 0, 0, true, true, true, true, nullptr), 22u);
    // The totals parse on demand.
    unsigned int total = 0;
    EXPECT_EQ(list->GetTotalNumPlayableFrames(&total), 0u);
    EXPECT_EQ(total, 40u);
    EXPECT_FALSE(list->ParseRequired());

    EXPECT_EQ(list->ParsePlayList(PL::TRACK_TYPE_VISUAL, 5, true), 2u);
    EXPECT_EQ(list->GetEntryIndexVisual(0, 0, &index, true), 2u);  // the failure emptied the layouts
    EXPECT_EQ(list->ParsePlayList(static_cast<PL::TrackType>(5), 0, true), 0u);
    EXPECT_EQ(list->ParsePlayList(static_cast<PL::TrackType>(5), -1, true), 0u);
    EXPECT_EQ(list->GetEntryIndexVisual(0, 39, &index, true), 0u);

    // An empty track lays out to length 0.
    ASSERT_EQ(list->RemovePlayListEntryVisual(0, 0, true), 0u);
    EXPECT_EQ(list->GetEntryIndexVisual(0, 0, &index, true), 2u);
    unsigned int frames = 9;
    EXPECT_EQ(list->GetNumberOfPlayableFramesInPlayListTrackVisual(0, &frames, true), 0u);
    EXPECT_EQ(frames, 0u);

    SXMediaPlayerTrackFastSearch empty;
    EXPECT_EQ(empty.GetEntryIndex(0, &index), 2u);
    empty.numPlayableFrames = 5;
    EXPECT_EQ(empty.GetEntryIndex(0, &index), 4u);
}

// A single-track parse while another track of the kind has no layout fails.
TEST(TrackLayout, SingleTrackParseNeedsEveryRecord) {
    auto list = MakePlayList();
    VisualPtr a = Video(40);
    Append(list.get(), 0, {a.get()});
    ASSERT_EQ(list->SetPlayListEntryVisual(a.get(), 1, 0, false, nullptr), 0u);
    ASSERT_EQ(list->ParsePlayList(PL::TRACK_TYPE_VISUAL, 7, true), 2u);  // empties every layout
    EXPECT_EQ(list->ParsePlayList(PL::TRACK_TYPE_VISUAL, 1, true), 5u);
    EXPECT_EQ(list->ParsePlayList(PL::TRACK_TYPE_ALL, -1, true), 0u);
    EXPECT_FALSE(list->ParseRequired());
}

namespace {

// A layout whole, as rows of numbers: each entry's object and spans, the
// track's length, then the start index.
std::vector<std::vector<unsigned long long>> Rows(const SXMediaPlayerTrackFastSearch& layout) {
    std::vector<std::vector<unsigned long long>> rows;
    for (const SXMediaPlayerTrackFastSearchEntry& e : layout.entries)
        rows.push_back({reinterpret_cast<uintptr_t>(e.entry), e.actualStart, e.actualDuration, e.start, e.duration,
                        e.startInSource, e.sourceFrameAtStart});
    rows.push_back({layout.numPlayableFrames});
    for (const auto& [start, index] : layout.entryIndexByStart)
        rows.push_back({start, index});
    return rows;
}

}  // namespace

// Placing at a track's end lays out only its last entries; the layout must
// be the one a parse of the whole track gives, also when the old last entry
// now leads into the new one, when a gap is filled first, and when the
// track was changed elsewhere without a parse before the append.
TEST(TrackLayout, AppendsLayOutAsTheWholeTrack) {
    struct Case {
        const char* name;
        std::function<void(PL*, Visual*, Visual*, Visual*)> edit;  // with three more entries to place
        const char* shape;
    };
    const Case cases[] = {
        {"after a transition",
         [](PL* l, Visual* d, Visual*, Visual*) { ASSERT_EQ(l->SetPlayListEntryVisual(d, 0, 3, true, nullptr), 0u); },
         "V60 V50 V40 V20"},
        {"by frame past a gap",
         [](PL* l, Visual* d, Visual*, Visual*) {
             unsigned int total = 0;
             ASSERT_EQ(l->GetTotalNumPlayableFrames(&total), 0u);
             ASSERT_EQ(l->SetPlayListEntryVisualAtPlayListFrameIndex(d, 0, total + 7, true, true, true, true, nullptr),
                       0u);
         },
         "V60 V50 V40 P7 V20"},
        {"by frame at the end",
         [](PL* l, Visual* d, Visual*, Visual*) {
             unsigned int total = 0;
             ASSERT_EQ(l->GetTotalNumPlayableFrames(&total), 0u);
             ASSERT_EQ(l->SetPlayListEntryVisualAtPlayListFrameIndex(d, 0, total, true, true, true, true, nullptr), 0u);
         },
         "V60 V50 V40 V20"},
        {"after appends not laid out",
         [](PL* l, Visual* d, Visual* e, Visual* f) {
             ASSERT_EQ(l->SetPlayListEntryVisual(d, 0, 3, false, nullptr), 0u);
             ASSERT_EQ(l->SetPlayListEntryVisual(e, 0, 4, false, nullptr), 0u);
             ASSERT_EQ(l->SetPlayListEntryVisual(f, 0, 5, true, nullptr), 0u);
         },
         "V60 V50 V40 V20 V25 V35"},
        {"after an insert not laid out",
         [](PL* l, Visual* d, Visual* e, Visual*) {
             ASSERT_EQ(l->SetPlayListEntryVisual(d, 0, 1, false, nullptr), 0u);
             ASSERT_EQ(l->SetPlayListEntryVisual(e, 0, 4, true, nullptr), 0u);
         },
         "V60 V20 V50 V40 V25"},
        {"after a removal not laid out",
         [](PL* l, Visual* d, Visual*, Visual*) {
             ASSERT_EQ(l->RemovePlayListEntryVisual(0, 0, false), 0u);
             ASSERT_EQ(l->SetPlayListEntryVisual(d, 0, 2, true, nullptr), 0u);
         },
         "V50 V40 V20"},
        {"after the last transition changed",
         [](PL* l, Visual* d, Visual*, Visual*) {
             ASSERT_EQ(l->SetPlayListEntryTransitionVisual(EntryAt(l, 0, 2), Dissolve(0.9).get(), ""), 0u);
             ASSERT_EQ(l->SetPlayListEntryVisual(d, 0, 3, true, nullptr), 0u);
         },
         "V60 V50 V40 V20"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto list = MakePlayList();
        VisualPtr a = Video(60), b = Video(50), last = Video(40), d = Video(20), e = Video(25), f = Video(35);
        a->SetTransition(Dissolve(0.5).get());
        b->SetTransition(Dissolve(1.0).get());
        last->SetTransition(Dissolve(0.4).get());
        d->SetTransition(Dissolve(0.3).get());
        Append(list.get(), 0, {a.get(), b.get(), last.get()});
        c.edit(list.get(), d.get(), e.get(), f.get());
        EXPECT_EQ(Shape(list.get(), 0), c.shape);
        ASSERT_FALSE(list->ParseRequired());
        const auto appended = Rows(PlayListTestAccess::VisualLayout(list.get(), 0));
        ASSERT_EQ(list->ParsePlayList(PL::TRACK_TYPE_VISUAL, 0, true), 0u);
        EXPECT_EQ(Rows(PlayListTestAccess::VisualLayout(list.get(), 0)), appended);
    }
}

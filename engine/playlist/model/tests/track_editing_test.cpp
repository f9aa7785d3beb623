// Editing tracks: placing by index and at a frame, removing, replacing,
// attachments, region queries, defragmenting and dangling transitions.
#include <cmath>

#include "PlayListFixtures.h"
#include "kavro/playlist/SXMediaPlayerSerializationObject.h"

using namespace playlist_test;
using PL = SXMediaPlayerPlayList;

namespace {

// The in and out points of entry `index`, as frames of its total length.
std::pair<unsigned int, unsigned int> Points(PL* list, unsigned int index) {
    // The entry must exist in the current layout of track 0: while a parse is pending the lookup
    // gives null, and the calls below would go through it.
    Visual* e = EntryAt(list, 0, index);
    double in = 0, out = 0;
    unsigned int total = 0;
    e->GetNormalizedPointIn(&in);
    e->GetNormalizedPointOut(&out);
    e->GetTotalNumFrames(1, 30, &total);
    // The points are stored as fractions of the length, so a product can land a hair below a whole
    // frame. Rounding brings it back, where a plain cast would lose a frame.
    return {static_cast<unsigned int>(std::lround(in * total)), static_cast<unsigned int>(std::lround(out * total))};
}

// A track of the given entries (video lengths; negative: a placeholder).
std::unique_ptr<TestPlayList> TrackOf(std::initializer_list<int> lengths) {
    // Frames are counted here rather than asked of the list. A negative length only moves the
    // position on, and the next video placed past the track's end makes the placeholder.
    // Neighbouring gaps therefore merge ({-10, -10, 20} gives "P20 V20"), and a gap at the end of
    // the list leaves nothing.
    auto list = MakePlayList();
    unsigned int frame = 0;
    for (int n : lengths) {
        VisualPtr v = n > 0 ? Video(static_cast<unsigned int>(n)) : nullptr;
        if (n < 0) {
            frame += static_cast<unsigned int>(-n);  // the gap becomes a placeholder
            continue;
        }
        // The first true has the playlist store a copy. It is needed here because v is destroyed
        // at the end of each pass.
        EXPECT_EQ(list->SetPlayListEntryVisualAtPlayListFrameIndex(v.get(), 0, frame, true, true, true, true, nullptr),
                  0u);
        frame += static_cast<unsigned int>(n);
    }
    return list;
}

}  // namespace

// An index may be at most the number of entries: a smaller one inserts before that entry, an equal
// one appends. Anything higher would leave a hole and is refused with 2, as is a null entry.
TEST(TrackEditing, PlaceByIndex) {
    auto list = MakePlayList();
    VisualPtr a = Video(10), b = Video(20), c = Video(30);
    EXPECT_EQ(list->SetPlayListEntryVisual(a.get(), 0, 1, true, nullptr), 2u);
    Visual* placed = nullptr;
    EXPECT_EQ(list->SetPlayListEntryVisual(a.get(), 0, 0, true, &placed), 0u);
    EXPECT_NE(placed, a.get());
    EXPECT_EQ(list->SetPlayListEntryVisual(b.get(), 0, 0, true, nullptr), 0u);
    EXPECT_EQ(Shape(list.get(), 0), "V20 V10");
    // Inserting in front moves an entry's index but not the object, so the pointer handed out
    // earlier is still good at index 1.
    EXPECT_EQ(EntryAt(list.get(), 0, 1), placed);
    EXPECT_EQ(list->SetPlayListEntryVisual(c.get(), 0, 3, true, nullptr), 2u);
    EXPECT_EQ(list->SetPlayListEntryVisual(c.get(), 0, 2, true, nullptr), 0u);
    EXPECT_EQ(list->SetPlayListEntryVisual(nullptr, 0, 0, true, nullptr), 2u);
    EXPECT_EQ(Shape(list.get(), 0), "V20 V10 V30");
    // Each entry also carries its own index, which has to be renumbered after every insertion.
    for (unsigned int i = 0; i < 3; ++i)
        EXPECT_EQ(EntryAt(list.get(), 0, i)->GetEntryIndex(), i);
}

TEST(TrackEditing, RemoveClosesTheGap) {
    auto list = MakePlayList();
    VisualPtr a = Video(10), b = Video(20), c = Video(30);
    Append(list.get(), 0, {a.get(), b.get(), c.get()});
    EXPECT_EQ(list->RemovePlayListEntryVisual(0, 1, true), 0u);
    EXPECT_EQ(Shape(list.get(), 0), "V10 V30");
    // Removing an index that does not exist succeeds and changes nothing, while a track that does
    // not exist gives 2.
    EXPECT_EQ(list->RemovePlayListEntryVisual(0, 7, true), 0u);
    EXPECT_EQ(Shape(list.get(), 0), "V10 V30");
    EXPECT_EQ(list->RemovePlayListEntryVisual(4, 0, true), 2u);
    // A span reads start, duration, actual start, actual duration. With the 20 frames of b gone, c
    // moves from frame 30 to frame 10.
    EXPECT_EQ(Spans(list.get(), 0), (std::vector<Span>{{0, 10, 0, 10}, {10, 30, 10, 30}}));
}

TEST(TrackEditing, RemoveLeavingPlaceholder) {
    auto list = MakePlayList();
    VisualPtr a = Video(10), b = Video(100), c = Video(30);
    // Trimmed to 20..80, b plays 60 of its 100 frames. The placeholder must take over both the
    // played length, so that c stays at frame 70, and the points themselves.
    b->SetFrameIndexPointIn(20);
    b->SetFrameIndexPointOut(80);
    Append(list.get(), 0, {a.get(), b.get(), c.get()});
    EXPECT_EQ(list->RemovePlayListEntryVisualAndReplaceWithBackground(0, 1, true), 0u);
    EXPECT_EQ(Shape(list.get(), 0), "V10 P60 V30");
    EXPECT_EQ(Points(list.get(), 1), std::make_pair(20u, 80u));
    // Starts at 1 so that the 0 checked below can only come from the call.
    double alpha = 1;
    auto* placeholder = dynamic_cast<SXMediaPlayerPlayListEntryVisualSolidColor*>(EntryAt(list.get(), 0, 1));
    placeholder->GetColor(nullptr, nullptr, nullptr, &alpha);
    EXPECT_EQ(alpha, 0.0);
    // Unlike a plain removal, replacing a missing entry is an error, 5. A missing track gives 2 in
    // both.
    EXPECT_EQ(list->RemovePlayListEntryVisualAndReplaceWithBackground(0, 5, true), 5u);
    EXPECT_EQ(list->RemovePlayListEntryVisualAndReplaceWithBackground(3, 0, true), 2u);
}

TEST(TrackEditing, AppendAtAFrame) {
    struct Case {
        const char* name;
        unsigned int track, frame;
        const char* shape;
    };
    // With 100 frames on track 0, placing at 130 first fills 100..129 with a placeholder and
    // placing at 100 needs none. On the unused track 1 the filling starts from frame 0.
    for (Case c :
         {Case{"gap", 0, 130, "V100 P30 V20"}, Case{"end", 0, 100, "V100 V20"}, Case{"new track", 1, 10, "P10 V20"}}) {
        SCOPED_TRACE(c.name);
        auto list = TrackOf({100});
        VisualPtr e = Video(20);
        Visual* placed = nullptr;
        ASSERT_EQ(list->SetPlayListEntryVisualAtPlayListFrameIndex(e.get(), c.track, c.frame, true, true, true, true,
                                                                   &placed),
                  0u);
        EXPECT_EQ(Shape(list.get(), c.track), c.shape);
        unsigned int start = 0, duration = 0;
        // The index is taken from the placed entry because a filler placeholder shifts it: 2 in
        // the gap case, 1 in the other two.
        list->GetEntryStartAndDurationVisual(c.track, placed->GetEntryIndex(), &start, &duration, true);
        EXPECT_EQ(start, c.frame);
    }
}

// The example of a 20-frame entry at frame 30 of a 100-frame video: a cut
// keeps exactly the frames it names.
TEST(TrackEditing, InsertInsideAnEntry) {
    for (bool split : {true, false}) {
        SCOPED_TRACE(split);
        auto list = TrackOf({100});
        VisualPtr e = Video(20);
        ASSERT_EQ(list->SetPlayListEntryVisualAtPlayListFrameIndex(e.get(), 0, 30, true, true, split, true, nullptr),
                  0u);
        // The new entry overwrites frames 30..49 and pushes nothing along. The tail resumes at
        // source frame 50, so the track stays 30 + 20 + 50 = 100 frames long. Without a split the
        // tail is dropped and the track ends at 50.
        if (split) {
            EXPECT_EQ(Shape(list.get(), 0), "V30 V20 V50");
            EXPECT_EQ(Points(list.get(), 0), std::make_pair(0u, 30u));
            EXPECT_EQ(Points(list.get(), 2), std::make_pair(50u, 100u));
        } else {
            EXPECT_EQ(Shape(list.get(), 0), "V30 V20");
        }
        EXPECT_EQ(Spans(list.get(), 0)[1], (Span{30, 20, 30, 20}));
    }
    // A title is cut by its length; it splits only when asked.
    for (bool split : {true, false}) {
        SCOPED_TRACE(split);
        auto list = MakePlayList();
        VisualPtr title = Title(100), e = Video(20);
        Append(list.get(), 0, {title.get()});
        ASSERT_EQ(list->SetPlayListEntryVisualAtPlayListFrameIndex(e.get(), 0, 30, true, true, split, true, nullptr),
                  0u);
        EXPECT_EQ(Shape(list.get(), 0), split ? "T30 V20 T50" : "T30 V20");
    }
    // A placeholder splits whatever `split` says.
    auto list = MakePlayList();
    // The tail at frame 100 makes a placeholder of 100 frames to insert into. Its second part has
    // to survive even with split false, or the tail would no longer start at 100.
    VisualPtr e = Video(20), tail = Video(5);
    ASSERT_EQ(list->SetPlayListEntryVisualAtPlayListFrameIndex(tail.get(), 0, 100, true, true, true, true, nullptr),
              0u);
    ASSERT_EQ(list->SetPlayListEntryVisualAtPlayListFrameIndex(e.get(), 0, 30, true, true, false, true, nullptr), 0u);
    EXPECT_EQ(Shape(list.get(), 0), "P30 V20 P50 V5");
}

TEST(TrackEditing, InsertAtAnEntrysStart) {
    auto list = TrackOf({40, 30});
    VisualPtr same = Video(40), shorter = Video(15);
    // An entry covered exactly is replaced whole, with no empty remnant on either side.
    ASSERT_EQ(list->SetPlayListEntryVisualAtPlayListFrameIndex(same.get(), 0, 0, true, true, true, true, nullptr), 0u);
    EXPECT_EQ(Shape(list.get(), 0), "V40 V30");
    // Only the first 15 frames of the second video are covered, so it keeps source frames 15..29
    // and still ends at frame 70.
    ASSERT_EQ(list->SetPlayListEntryVisualAtPlayListFrameIndex(shorter.get(), 0, 40, true, true, true, true, nullptr),
              0u);
    EXPECT_EQ(Shape(list.get(), 0), "V40 V15 V15");
    EXPECT_EQ(Points(list.get(), 2), std::make_pair(15u, 30u));
}

// From inside A over B into C: B goes, A loses its tail and C its head;
// entries after C stay where they were.
TEST(TrackEditing, InsertAcrossEntries) {
    auto list = TrackOf({30, 20, 30, 10});
    VisualPtr e = Video(40);
    // The new entry covers 20..59. A (0..29) is cut to 20 frames, B (30..49) goes, and C (50..79)
    // loses its first 10 frames, so the last entry still starts at 80.
    ASSERT_EQ(list->SetPlayListEntryVisualAtPlayListFrameIndex(e.get(), 0, 20, true, true, true, true, nullptr), 0u);
    EXPECT_EQ(Shape(list.get(), 0), "V20 V40 V20 V10");
    EXPECT_EQ(Spans(list.get(), 0)[3].start, 80u);
    EXPECT_EQ(Points(list.get(), 2), std::make_pair(10u, 30u));

    // Running past the end deletes every later entry.
    VisualPtr f = Video(100);
    ASSERT_EQ(list->SetPlayListEntryVisualAtPlayListFrameIndex(f.get(), 0, 10, true, true, true, true, nullptr), 0u);
    EXPECT_EQ(Shape(list.get(), 0), "V10 V100");
    // Ending exactly on an entry's end removes it.
    VisualPtr g = Video(100);
    // False hands over the object itself instead of a copy, so g must give up ownership afterwards
    // or the entry would be deleted twice. It covers 10..109, exactly the span of the entry it
    // replaces.
    ASSERT_EQ(list->SetPlayListEntryVisualAtPlayListFrameIndex(g.get(), 0, 10, false, true, true, true, nullptr), 0u);
    g.release();  // the playlist took it
    EXPECT_EQ(Shape(list.get(), 0), "V10 V100");
}

// An entry that the insertion overwrites loses its attachment records.
TEST(TrackEditing, OverwrittenEntryIsDetached) {
    auto list = TrackOf({40});
    Visual* first = EntryAt(list.get(), 0, 0);
    SXMediaPlayerPlayListEntry* partner = nullptr;
    // An entry with no partner answers 5 to both the query and the detach, which sets it apart
    // from the 2 for a null entry.
    EXPECT_EQ(list->GetAttachedPlayListEntry(first, &partner), 5u);
    EXPECT_EQ(list->DetachPlayListEntry(first), 5u);
    EXPECT_EQ(list->DetachPlayListEntry(nullptr), 2u);
    unsigned int track = 9, index = 9;
    EXPECT_EQ(list->GetTrackAndEntryIndicesFromInternalEntryAddress(first, &track, &index, true), 0u);
    EXPECT_EQ(track, 0u);
    // The lookup goes by address, not content: an equal copy outside the playlist is not found.
    VisualPtr copy(SXMediaPlayerPlayListEntryVisual::Copy(first));
    EXPECT_EQ(list->GetTrackAndEntryIndicesFromInternalEntryAddress(copy.get(), &track, &index, true), 5u);
}

TEST(TrackEditing, ReplaceAndTransitionByEntry) {
    auto list = TrackOf({40, 30});
    Visual* first = EntryAt(list.get(), 0, 0);
    VisualPtr replacement = Video(60);
    VisualPtr copy(SXMediaPlayerPlayListEntryVisual::Copy(first));
    // The entry must belong to this playlist, hence 5 for the copy. The GUID must then match the
    // entry's own, and a copy's GUID differs from that of its source, hence 2.
    EXPECT_EQ(list->ReplacePlayListEntryVisual(copy.get(), replacement.get(), ""), 5u);
    EXPECT_EQ(list->ReplacePlayListEntryVisual(first, replacement.get(), copy->GetGUID().Get()), 2u);
    EXPECT_EQ(list->ReplacePlayListEntryVisual(first, replacement.get(), first->GetGUID().Get()), 0u);
    // Replacing changes the entry in place, so pointers to it stay valid.
    EXPECT_EQ(EntryAt(list.get(), 0, 0), first);
    EXPECT_EQ(Shape(list.get(), 0), "V60 V30");
    EXPECT_EQ(list->ReplacePlayListEntryVisual(first, nullptr, ""), 2u);

    auto t = Dissolve(0.5);
    EXPECT_EQ(list->SetPlayListEntryTransitionVisual(first, t.get(), "not the guid"), 2u);
    EXPECT_EQ(list->SetPlayListEntryTransitionVisual(first, t.get(), ""), 0u);
    // Half a second is 15 frames, so the second entry really starts at 60 - 15 = 45. The cut at 53
    // leaves 8 overlapped frames before it and 7 after: 60 - 7 = 53 and 30 - 8 = 22 frames play.
    EXPECT_EQ(Spans(list.get(), 0), (std::vector<Span>{{0, 53, 0, 60}, {53, 22, 45, 30}}));
    EXPECT_EQ(list->DeleteDanglingTransitions(), 0u);
    EXPECT_TRUE(first->HasTransition());
    Visual* last = EntryAt(list.get(), 0, 1);
    // Set on the entry directly, this transition has no following entry to lead into, which is
    // what makes it dangling. The one on the first entry has a successor and is kept.
    last->SetTransition(t.get());
    EXPECT_EQ(list->DeleteDanglingTransitions(), 0u);
    EXPECT_FALSE(last->HasTransition());
}

TEST(TrackEditing, RegionIsSystemOwned) {
    auto list = TrackOf({-10, -10, 20});
    ASSERT_EQ(Shape(list.get(), 0), "P20 V20");  // one gap placeholder
    // Two placeholders of 10 frames: remove the video's head by a placeholder.
    ASSERT_EQ(list->RemovePlayListEntryVisualAndReplaceWithBackground(0, 1, true), 0u);
    VisualPtr v = Video(20);
    ASSERT_EQ(list->SetPlayListEntryVisualAtPlayListFrameIndex(v.get(), 0, 40, true, true, true, true, nullptr), 0u);
    ASSERT_EQ(Shape(list.get(), 0), "P20 P20 V20");
    struct Case {
        unsigned int frame, frames;
        bool owned;
    };
    // Placeholders cover 0..39 and the video 40..59. A region is owned when no frame of it touches
    // the video, so an empty region and one wholly past the end count as owned, while 5+40 reaches
    // frame 44 and does not.
    for (Case c : {Case{0, 40, true}, Case{5, 40, false}, Case{60, 10, true}, Case{70, 5, true}, Case{3, 0, true},
                   Case{39, 1, true}, Case{40, 1, false}, Case{0, 0xFFFFFFFFu, false}}) {
        SCOPED_TRACE(testing::Message() << c.frame << "+" << c.frames);
        // Seeded with the wrong answer so that a call that writes nothing fails.
        bool owned = !c.owned;
        EXPECT_EQ(list->VisualRegionIsSystemOwned(0, c.frame, c.frames, &owned), 0u);
        EXPECT_EQ(owned, c.owned);
    }
    // A region that starts in the last placeholder and runs past the end.
    auto trailing = TrackOf({20});
    ASSERT_EQ(trailing->RemovePlayListEntryVisualAndReplaceWithBackground(0, 0, true), 0u);
    bool owned = false;
    // The region ends at 10 + 4294967280 = 4294967290, just within 32 bits.
    EXPECT_EQ(trailing->VisualRegionIsSystemOwned(0, 10, 0xFFFFFFF0u, &owned), 0u);
    EXPECT_TRUE(owned);
}

TEST(TrackEditing, Defragment) {
    // placeholder(10), placeholder(5), video, placeholder(3), video,
    // placeholder(7), placeholder(2).
    auto list = MakePlayList();
    VisualPtr a = Video(10), b = Video(5), v = Video(20), c = Video(3), d = Video(7), e = Video(2);
    // The same v is appended twice and must become two separate entries.
    Append(list.get(), 0, {a.get(), b.get(), v.get(), c.get(), v.get(), d.get(), e.get()});
    // Replacing keeps the number of entries, so these indices stay right throughout the loop.
    for (unsigned int i : {0u, 1u, 3u, 5u, 6u})
        ASSERT_EQ(list->RemovePlayListEntryVisualAndReplaceWithBackground(0, i, true), 0u);
    Append(list.get(), 2, {a.get()});
    ASSERT_EQ(list->RemovePlayListEntryVisualAndReplaceWithBackground(2, 0, true), 0u);
    ASSERT_EQ(Shape(list.get(), 0), "P10 P5 V20 P3 V20 P7 P2");

    // Neighbouring placeholders merge (10 + 5 = 15), a single one between videos stays because it
    // holds their positions, and those at the end go. Track 2, which held only a placeholder, ends
    // up empty although the call names track 0.
    EXPECT_EQ(list->DefragmentVisualTrack(0, true, true), 0u);
    EXPECT_EQ(Shape(list.get(), 0), "P15 V20 P3 V20");
    EXPECT_EQ(Shape(list.get(), 2), "");
    EXPECT_EQ(Spans(list.get(), 0)[1].start, 15u);
    EXPECT_EQ(list->DefragmentVisualTrack(5, true, true), 2u);

    // Without parsing, the track is marked: its layout named deleted entries.
    ASSERT_EQ(list->RemovePlayListEntryVisualAndReplaceWithBackground(0, 1, true), 0u);
    EXPECT_EQ(list->DefragmentVisualTrack(0, true, false), 0u);
    EXPECT_TRUE(list->ParseRequired());
    // While the track is marked, a further defragmentation is refused with 22, and lookups by
    // frame find nothing until a parse.
    EXPECT_EQ(list->DefragmentVisualTrack(0, true, true), 22u);
    EXPECT_EQ(list->FindVisualEntry(0, 0), nullptr);
    EXPECT_EQ(list->ParsePlayList(PL::TRACK_TYPE_ALL, -1, true), 0u);
    // The three neighbours 15, 20 and 3 became one placeholder of 38 frames.
    EXPECT_EQ(Shape(list.get(), 0), "P38 V20");

    TestPlayList none;
    PL::Init(&none, 64, 36, 1, 30, 0, 1.0);
    EXPECT_EQ(none.DefragmentVisualTrack(0, true, true), 2u);
}

// An insertion that fails half-way (the entry it reaches into cannot be
// read once the entries before it are gone) leaves the track marked, so the
// next reader lays it out again instead of reading deleted entries.
TEST(TrackEditing, FailedInsertionMarksTheTrack) {
    auto list = TrackOf({30, 20, 30});
    // This points at the live entry in the track. Deserializing into it below changes it without
    // the playlist noticing, so the insertion starts from a layout that still looks current.
    Visual* last = EntryAt(list.get(), 0, 2);
    std::unique_ptr<SXMediaPlayerSerializationObject> node(SXMediaPlayerSerializationObject::Create());
    node->SetSerializedClassName(SXMediaPlayerPlayListEntryVisualVideo::kClassName);
    node->SetVersion(99);
    ASSERT_EQ(last->Deserialize(node.get()), 0u);
    ASSERT_FALSE(last->IsValid());

    VisualPtr e = Video(40);
    // The entry would cover 20..59: A is cut, B is deleted, and only then does trimming the head
    // of C (50..79) fail.
    EXPECT_EQ(list->SetPlayListEntryVisualAtPlayListFrameIndex(e.get(), 0, 20, true, true, true, true, nullptr), 1u);
    EXPECT_TRUE(list->ParseRequired());
    unsigned int count = 0;
    list->GetNumVisualTrackEntries(0, &count);
    EXPECT_EQ(count, 2u);  // A (cut) and C; B is gone and the new entry with it
    list->LockVisualTracksMapLock();
    EXPECT_EQ(list->FindVisualEntry(0, 25), nullptr);
    // In the old layout index 1 was B, now deleted, so the lookup must return null even though the
    // track still counts two entries.
    EXPECT_EQ(list->GetPlayListEntryVisual(0, 1), nullptr);
    list->UnlockVisualTracksMapLock();
    unsigned int total = 0;
    // Asking for the total parses on demand, so this is the reader that tries the layout again.
    EXPECT_EQ(list->GetTotalNumPlayableFrames(&total), 1u);  // C cannot be laid out
}

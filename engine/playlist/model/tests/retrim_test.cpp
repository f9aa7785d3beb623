// Retrimming placed entries: plain retrims with their placeholders, least
// lengths and refusals, the duration reset of titles, the couplet retrim,
// the maximum duration and the transition setters by index.
#include "PlayListFixtures.h"

using namespace playlist_test;
using PL = SXMediaPlayerPlayList;

namespace {

// The status for a retrim that could not be carried out in full. The part that fits has been
// applied, and that part may be nothing at all, so callers must look at the layout to learn what
// changed.
constexpr unsigned int kClipped = 23;

// A video of `frames` source frames trimmed to `in` .. `out` (frame
// indices; `out` 0 keeps the end).
VisualPtr Trimmed(unsigned int frames, unsigned int in, unsigned int out = 0) {
    // The point out is exclusive: 100 frames with in 0 and out 50 play 50 frames. With 50 frames
    // and a point in of 10, 40 remain, and the 10 hidden ones are what a later retrim can bring
    // back at the start.
    VisualPtr v = Video(frames);
    EXPECT_EQ(v->SetFrameIndexPointIn(in), 0u);
    if (out) {
        EXPECT_EQ(v->SetFrameIndexPointOut(out), 0u);
    }
    return v;
}

// Places the entries at the given frames of visual track 0; gaps become
// placeholders.
std::unique_ptr<TestPlayList> Timeline(std::initializer_list<std::pair<Visual*, unsigned int>> placed) {
    // Entries are given in rising frame order. A clip of 30 frames at 0 followed by one at 40
    // gives a placeholder of 10 between them. One object may be listed several times, since the
    // playlist holds a separate entry for each placement.
    auto list = MakePlayList();
    for (auto [entry, frame] : placed)
        EXPECT_EQ(list->SetPlayListEntryVisualAtPlayListFrameIndex(entry, 0, frame, true, true, true, true, nullptr),
                  0u);
    return list;
}

// Collects the nominal starts, without any transition lead-in. Comparing them shows whether an
// edit kept the later entries in place, which the lengths in Shape alone do not show directly.
std::vector<unsigned int> Starts(PL* list) {
    std::vector<unsigned int> starts;
    for (const Span& s : Spans(list, 0))
        starts.push_back(s.start);
    return starts;
}

using Starts_ = std::vector<unsigned int>;

}  // namespace

// Follows one track through a chain of edits. A trimmed clip leaves a placeholder of the size it
// gave up and takes that room back when it grows, so the entries behind it keep their start
// frames.
TEST(Retrim, PlaceholdersFillAndGiveBackRoom) {
    VisualPtr a = Video(30), b = Video(40), c = Video(50);
    auto list = Timeline({{a.get(), 0}, {b.get(), 30}, {c.get(), 70}});
    ASSERT_EQ(list->RetrimPlayListEntryVisual(0, 1, 10, 0, true), 0u);
    EXPECT_EQ(Shape(list.get(), 0), "V30 P10 V30 V50");
    EXPECT_EQ(Starts(list.get()), (Starts_{0, 30, 40, 70}));
    // The clip now has index 2, because the new placeholder took index 1. Growing by exactly 10
    // uses the placeholder up, and it is removed instead of staying with no length.
    ASSERT_EQ(list->RetrimPlayListEntryVisual(0, 2, -10, 0, true), 0u);
    EXPECT_EQ(Shape(list.get(), 0), "V30 V40 V50");
    for (unsigned int i = 0; i < 3; ++i)
        EXPECT_EQ(EntryAt(list.get(), 0, i)->GetEntryIndex(), i);

    // Growing at the start needs a placeholder before; entry 0 cannot.
    EXPECT_EQ(list->RetrimPlayListEntryVisual(0, 1, -5, 0, true), kClipped);
    EXPECT_EQ(list->RetrimPlayListEntryVisual(0, 0, -5, 0, true), 4u);
    EXPECT_EQ(Shape(list.get(), 0), "V30 V40 V50");

    // The last entry leaves no placeholder: the track gets shorter.
    ASSERT_EQ(list->RetrimPlayListEntryVisual(0, 2, 0, -10, true), 0u);
    EXPECT_EQ(Shape(list.get(), 0), "V30 V40 V40");
    // An entry with others behind it gives its 10 frames to a placeholder, so the track keeps its
    // length, unlike the trim of the last entry just before.
    ASSERT_EQ(list->RetrimPlayListEntryVisual(0, 0, 0, -10, true), 0u);
    EXPECT_EQ(Shape(list.get(), 0), "V20 P10 V40 V40");
    EXPECT_EQ(Starts(list.get()), (Starts_{0, 20, 30, 70}));

    // By address; an entry the playlist does not hold gives 5.
    EXPECT_EQ(list->RetrimPlayListEntryVisual(EntryAt(list.get(), 0, 0), 0, 10, true), 0u);
    EXPECT_EQ(Shape(list.get(), 0), "V30 V40 V40");
    // The test's own object was the source for the placed entry but is not the entry in the
    // playlist, so a lookup by its address fails.
    EXPECT_EQ(list->RetrimPlayListEntryVisual(a.get(), 0, 10, true), 5u);
    // An index past the three entries and a track without entries both give 2, not the 5 used for
    // an unknown address.
    EXPECT_EQ(list->RetrimPlayListEntryVisual(0, 3, 0, 10, true), 2u);
    EXPECT_EQ(list->RetrimPlayListEntryVisual(1, 0, 0, 10, true), 2u);
}

// Growth at the end has two limits, the placeholder behind the clip and the source frames left
// after its point out, and the smaller one wins. With the point out at 90 the placeholder has 20
// frames but the source only 10, so the clip stops at 100 and 10 remain.
TEST(Retrim, GrowthStopsAtThePlaceholderOrTheSource) {
    struct Case {
        unsigned int out;  // the clip's point out in its 100 source frames
        int delta;
        unsigned int result;
        const char* shape;
    };
    const Case cases[] = {
        {50, 5, 0, "V55 P15 V30"},
        {50, 20, 0, "V70 V30"},
        {50, 1000, kClipped, "V70 V30"},       // the placeholder is used up
        {90, 1000, kClipped, "V100 P10 V30"},  // the source ends first
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "out " << c.out << " delta " << c.delta);
        VisualPtr clip = Trimmed(100, 0, c.out), next = Video(30);
        auto list = Timeline({{clip.get(), 0}, {next.get(), c.out + 20}});
        EXPECT_EQ(list->RetrimPlayListEntryVisual(0, 0, 0, c.delta, true), c.result);
        EXPECT_EQ(Shape(list.get(), 0), c.shape);
        EXPECT_EQ(Starts(list.get()).back(), c.out + 20) << "the next clip keeps its place";
    }
}

// A cut larger than the entry is reduced so that something remains: one frame for a video, two for
// an audible entry. The room given up still becomes a placeholder, so the total stays at 3 x 30 =
// 90 frames.
TEST(Retrim, LeastLengthsAndNothingBelowOneFrame) {
    VisualPtr a = Video(30);
    auto list = Timeline({{a.get(), 0}, {a.get(), 30}, {a.get(), 60}});
    EXPECT_EQ(list->RetrimPlayListEntryVisual(0, 1, 1000, 0, true), kClipped);
    EXPECT_EQ(Shape(list.get(), 0), "V30 P29 V1 V30");
    // Already one frame long: nothing changes, no empty placeholder.
    EXPECT_EQ(list->RetrimPlayListEntryVisual(0, 2, 5, 0, true), kClipped);
    EXPECT_EQ(list->RetrimPlayListEntryVisual(0, 2, 0, -5, true), kClipped);
    EXPECT_EQ(Shape(list.get(), 0), "V30 P29 V1 V30");
    EXPECT_EQ(list->ParsePlayList(PL::TRACK_TYPE_ALL, -1, true), 0u);
    unsigned int total = 0;
    EXPECT_EQ(list->GetTotalNumPlayableFrames(&total), 0u);
    EXPECT_EQ(total, 90u);

    // Audible entries keep two frames.
    AudiblePtr s = Silence(30);
    for (unsigned int i = 0; i < 3; ++i)
        ASSERT_EQ(list->SetPlayListEntryAudible(s.get(), 0, i, true, nullptr), 0u);
    // The cut of 1000 leaves 2 of the 30 frames and makes a silent placeholder of 28. A further
    // cut of one frame changes nothing, since the entry is already at its least length.
    EXPECT_EQ(list->RetrimPlayListEntryAudible(0, 1, 0, -1000, true), kClipped);
    EXPECT_EQ(AudibleShape(list.get(), 0), "S30 S2 P28 S30");
    EXPECT_EQ(list->RetrimPlayListEntryAudible(0, 1, 0, -1, true), kClipped);
    EXPECT_EQ(AudibleShape(list.get(), 0), "S30 S2 P28 S30");
    // Growing back into the silence uses it up.
    EXPECT_EQ(list->RetrimPlayListEntryAudible(0, 1, 0, 28, true), 0u);
    EXPECT_EQ(AudibleShape(list.get(), 0), "S30 S30 S30");
    EXPECT_EQ(list->RetrimPlayListEntryAudible(0, 1, 10, 0, true), 0u);
    EXPECT_EQ(AudibleShape(list.get(), 0), "S30 P10 S20 S30");
    // The entry starts after a placeholder of 10. Moving its start 4 frames earlier leaves 6 there
    // and lengthens the entry from 20 to 24.
    EXPECT_EQ(list->RetrimPlayListEntryAudible(AudibleAt(list.get(), 0, 2), -4, 0, true), 0u);
    EXPECT_EQ(AudibleShape(list.get(), 0), "S30 P6 S24 S30");
}

TEST(Retrim, SnapsPlaceholderSizesToWholeFrames) {
    // 55 / 300 x 300 lies just below 55 in doubles.
    VisualPtr a = Video(30), b = Video(300);
    auto list = Timeline({{a.get(), 0}, {b.get(), 30}, {a.get(), 330}});
    // Trim points are kept as fractions of the source, and turning them back into frames by plain
    // truncation would give 54 instead of 55. The next entries would then slip by a frame.
    // Correctly, the starts are 30 + 55 = 85, 85 + 190 = 275 and 275 + 55 = 330.
    ASSERT_EQ(list->RetrimPlayListEntryVisual(0, 1, 55, -55, true), 0u);
    EXPECT_EQ(Shape(list.get(), 0), "V30 P55 V190 P55 V30");
    EXPECT_EQ(Starts(list.get()), (Starts_{0, 30, 85, 275, 330}));
}

// A retrim can change one side and then be stopped on the other. The track has changed by then, so
// it must be parsed again, or marked for parsing, even though the call returns the clipped status.
TEST(Retrim, RefusedOutSideAfterAUsedUpPlaceholderLeavesNoStaleLayout) {
    for (bool parse : {false, true}) {
        SCOPED_TRACE(parse ? "parse" : "no parse");
        VisualPtr a = Video(30), b = Trimmed(50, 10), c = Video(50);
        auto list = Timeline({{a.get(), 0}, {b.get(), 40}, {c.get(), 80}});
        ASSERT_EQ(Shape(list.get(), 0), "V30 P10 V40 V50");
        // The in side removes the placeholder; the out side is refused.
        EXPECT_EQ(list->RetrimPlayListEntryVisual(0, 2, -10, 5, parse), kClipped);
        EXPECT_EQ(list->ParseRequired(), !parse);
        unsigned int index = 0;
        // Frame 35 falls into the clip that moved from 40 to 30. Without a parse the lookup
        // answers 22 rather than using the old layout, in which this frame belonged to the
        // placeholder.
        EXPECT_EQ(list->GetEntryIndexVisual(0, 35, &index, true), parse ? 0u : 22u);
        ASSERT_EQ(list->ParsePlayList(PL::TRACK_TYPE_ALL, -1, true), 0u);
        EXPECT_EQ(Shape(list.get(), 0), "V30 V50 V50");
        EXPECT_EQ(list->GetEntryIndexVisual(0, 35, &index, true), 0u);
        EXPECT_EQ(index, 1u);
    }
}

// The unparsed edit is on track 1, yet edits and queries on track 0 are held back with 22, so a
// pending parse anywhere blocks them. A null output is checked earlier than that and gives 1.
TEST(Retrim, EveryEditWaitsForAPendingParse) {
    VisualPtr a = Video(30), t = Title(30);
    auto list = Timeline({{a.get(), 0}, {t.get(), 30}});
    ASSERT_EQ(list->SetPlayListEntryVisual(a.get(), 1, 0, false, nullptr), 0u);
    auto dissolve = Dissolve(0.2);
    unsigned int frames = 0;
    EXPECT_EQ(list->RetrimPlayListEntryVisual(0, 0, 0, -5, true), 22u);
    EXPECT_EQ(list->ResetVariableLengthPlayListEntryDurationVisual(0, 1, 0, 5, true), 22u);
    EXPECT_EQ(list->RetrimPlayListEntryVisualMaintainingCoupletDuration(0, 0, 0, 5, nullptr, nullptr, nullptr, false),
              22u);
    EXPECT_EQ(list->GetVariableLengthPlayListEntryMaximumDuration(0, 1, &frames), 22u);
    EXPECT_EQ(list->SetPlayListEntryTransitionVisual(0, 0, dissolve.get()), 22u);
    EXPECT_EQ(list->GetVariableLengthPlayListEntryMaximumDuration(0, 1, nullptr), 1u);
}

TEST(Retrim, DurationResetOfTitles) {
    VisualPtr t = Title(60), v = Video(30), last = Title(20);
    auto list = Timeline({{t.get(), 0}, {v.get(), 100}, {last.get(), 130}});
    ASSERT_EQ(Shape(list.get(), 0), "T60 P40 V30 T20");
    unsigned int frames = 0;
    // The longest possible title is its present length plus the placeholder behind it, 60 + 40 =
    // 100. The last entry has nothing behind it and gets the largest unsigned value, meaning no
    // limit.
    EXPECT_EQ(list->GetVariableLengthPlayListEntryMaximumDuration(0, 0, &frames), 0u);
    EXPECT_EQ(frames, 100u);
    EXPECT_EQ(list->GetVariableLengthPlayListEntryMaximumDuration(0, 3, &frames), 0u);
    EXPECT_EQ(frames, 4294967295u);
    EXPECT_EQ(list->GetVariableLengthPlayListEntryMaximumDuration(0, 2, &frames), 5u);
    EXPECT_EQ(list->GetVariableLengthPlayListEntryMaximumDuration(0, 4, &frames), 2u);

    // The steps build on each other, so each shape is the starting point of the next row and their
    // order matters. Titles have no source that runs out, so only placeholders limit them. A cut
    // at the end keeps two frames, while a cut at the start may go down to one. Neighbouring
    // placeholders such as P88 P10 are not merged.
    struct Step {
        unsigned int index;
        int in, out;
        unsigned int result;
        const char* shape;
    };
    const Step steps[] = {
        {0, 0, 10, 0, "T70 P30 V30 T20"},
        {0, 0, 50, kClipped, "T100 V30 T20"},  // grows by the placeholder only
        {0, 0, 5, kClipped, "T100 V30 T20"},   // no placeholder after it
        {1, 0, 5, 5, "T100 V30 T20"},          // not a title
        {2, 0, 50, 0, "T100 V30 T70"},         // the last entry grows freely
        {0, 10, -10, 0, "P10 T80 P10 V30 T70"},
        {1, -4, 0, 0, "P6 T84 P10 V30 T70"},
        {1, -20, 0, kClipped, "T90 P10 V30 T70"},
        {0, 0, -100, kClipped, "T2 P88 P10 V30 T70"},  // keeps two frames
        {0, 1000, 0, kClipped, "P1 T1 P88 P10 V30 T70"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "entry " << s.index << " in " << s.in << " out " << s.out);
        EXPECT_EQ(list->ResetVariableLengthPlayListEntryDurationVisual(0, s.index, s.in, s.out, true), s.result);
        EXPECT_EQ(Shape(list.get(), 0), s.shape);
        EXPECT_EQ(Starts(list.get()).back(), 130u) << "the last title keeps its place";
    }
}

TEST(Retrim, DurationResetOfAOneFrameTitleCutsNothing) {
    VisualPtr v = Video(30), t = Title(1);
    auto list = Timeline({{v.get(), 0}, {t.get(), 30}, {v.get(), 31}});
    // The title is left with two frames, the least that a cut at the end allows, and no
    // placeholder appears beside it. The parse afterwards must still succeed.
    EXPECT_EQ(list->ResetVariableLengthPlayListEntryDurationVisual(0, 1, 0, -5, true), kClipped);
    EXPECT_EQ(Shape(list.get(), 0), "V30 T2 V30");
    EXPECT_EQ(list->ParsePlayList(PL::TRACK_TYPE_ALL, -1, true), 0u);
}

// Moves the cut between two neighbours: what one clip gains the other loses, so their joint length
// of 110 and the start of the third clip do not change. A change at the out side moves the cut
// after the entry, one at the in side the cut before it.
TEST(Retrim, CoupletMovesTheCut) {
    VisualPtr a = Trimmed(100, 0, 50), b = Video(60), c = Video(30);
    auto list = Timeline({{a.get(), 0}, {b.get(), 50}, {c.get(), 110}});
    // The value 99 shows which outputs a call really wrote. Neither the request for no change nor
    // the refused request for both sides at once touches the cut position.
    int appliedIn = 99, appliedOut = 99;
    unsigned int cut = 99;
    auto couplet = [&](unsigned int index, int in, int out, bool parse = true) {
        return list->RetrimPlayListEntryVisualMaintainingCoupletDuration(0, index, in, out, &appliedIn, &appliedOut,
                                                                         &cut, parse);
    };
    EXPECT_EQ(couplet(0, 0, 0), 0u);
    EXPECT_EQ(couplet(0, 3, 3), 2u);
    EXPECT_EQ(cut, 99u);
    EXPECT_EQ(couplet(0, 3, 0), 2u);  // no entry before the first
    // Although the request is refused, the cut has been written by now: it is 0, the start of the
    // first entry. Callers must not take a written cut as a sign of success.
    EXPECT_EQ(cut, 0u);
    EXPECT_EQ(couplet(2, 0, 3), 2u);  // none after the last
    EXPECT_EQ(appliedOut, 99);

    EXPECT_EQ(couplet(0, 0, 12), 0u);
    EXPECT_EQ(appliedIn, 0);
    EXPECT_EQ(appliedOut, 12);
    // The cut moves from 50 to 50 + 12 = 62, and the second clip shrinks from 60 to 48 by raising
    // its point in to 12.
    EXPECT_EQ(cut, 62u);
    EXPECT_EQ(Shape(list.get(), 0), "V62 V48 V30");
    EXPECT_EQ(couplet(1, -5, 0), 0u);
    EXPECT_EQ(appliedIn, -5);
    EXPECT_EQ(appliedOut, 0);
    EXPECT_EQ(cut, 57u);
    EXPECT_EQ(Shape(list.get(), 0), "V57 V53 V30");
    // The second clip cannot start before its source: 7 frames are left.
    EXPECT_EQ(couplet(1, -20, 0), kClipped);
    // The second clip's point in went to 12 and then back by 5, so 7 hidden frames remain in
    // front. The request for 20 is cut to these 7, which brings the cut back to 50.
    EXPECT_EQ(appliedIn, -7);
    EXPECT_EQ(Shape(list.get(), 0), "V50 V60 V30");

    // The shrinking clip keeps one frame more than the transitions over it:
    // 60 - (10 + 6) - 1 = 43 frames may go.
    auto ten = Dissolve(10.0 / 30), six = Dissolve(6.0 / 30);
    ASSERT_EQ(list->SetPlayListEntryTransitionVisual(0, 1, ten.get()), 0u);
    // The first setter leaves a parse pending, so the second transition is refused until the
    // playlist has been parsed.
    EXPECT_EQ(list->SetPlayListEntryTransitionVisual(0, 0, six.get()), 22u);
    ASSERT_EQ(list->ParsePlayList(PL::TRACK_TYPE_ALL, -1, true), 0u);
    ASSERT_EQ(list->SetPlayListEntryTransitionVisual(0, 0, six.get()), 0u);
    ASSERT_EQ(list->ParsePlayList(PL::TRACK_TYPE_ALL, -1, true), 0u);
    EXPECT_EQ(couplet(0, 0, 45), kClipped);
    // The first clip has 50 spare source frames and could take all 45. The limit comes from the
    // second clip, which must keep 10 + 6 + 1 = 17 frames, so 43 are moved and the lengths become
    // 93 and 17.
    EXPECT_EQ(appliedOut, 43);
    EXPECT_EQ(Shape(list.get(), 0), "V93 V17 V30");
    EXPECT_EQ(couplet(0, 0, 1), kClipped);  // nothing left to give
    // The 43 is left over from the call before. A retrim that can move nothing does not write the
    // applied amount, so callers should set it beforehand.
    EXPECT_EQ(appliedOut, 43);
    // Transitions longer than the clip leave no room at all.
    auto long_ = Dissolve(100.0 / 30);
    ASSERT_EQ(list->SetPlayListEntryTransitionVisual(0, 1, long_.get()), 0u);
    ASSERT_EQ(list->ParsePlayList(PL::TRACK_TYPE_ALL, -1, true), 0u);
    EXPECT_EQ(couplet(0, 0, 5), kClipped);
    EXPECT_EQ(Shape(list.get(), 0), "V93 V17 V30");
}

// Audible entries attached to the visual ones have to be trimmed with them, or sound and picture
// would drift apart at the moved cut. The fourth title has no attached sound, which shows the case
// where only one side of the couplet has one.
TEST(Retrim, CoupletAttachedEntriesFollow) {
    VisualPtr a = Trimmed(100, 0, 50), b = Video(60), t = Title(40), u = Title(40);
    auto list = Timeline({{a.get(), 0}, {b.get(), 50}, {t.get(), 110}, {u.get(), 150}});
    AudiblePtr sa = Silence(100), sb = Silence(60), st = Silence(40);
    // Half of 100 frames gives 50, matching the first clip, whose point out is frame 50 of 100.
    ASSERT_EQ(sa->SetNormalizedPointOut(0.5), 0u);
    for (auto [s, i] : {std::pair{sa.get(), 0u}, {sb.get(), 1u}, {st.get(), 2u}})
        ASSERT_EQ(list->SetPlayListEntryAudible(s, 0, i, true, nullptr), 0u);
    for (unsigned int i = 0; i < 3; ++i)
        ASSERT_EQ(list->AttachPlayListEntryVisualAndAudible(EntryAt(list.get(), 0, i), AudibleAt(list.get(), 0, i)),
                  0u);
    ASSERT_EQ(AudibleShape(list.get(), 0), "S50 S60 S40");

    int applied = 0;
    unsigned int cut = 0;
    EXPECT_EQ(list->RetrimPlayListEntryVisualMaintainingCoupletDuration(0, 0, 0, 12, nullptr, &applied, &cut, true),
              0u);
    EXPECT_EQ(list->ParseRequired(), false) << "the attached entries' track is laid out too";
    EXPECT_EQ(AudibleShape(list.get(), 0), "S62 S48 S40");
    double visualOut = 0, audibleOut = 0;
    EntryAt(list.get(), 0, 0)->GetNormalizedPointOut(&visualOut);
    AudibleAt(list.get(), 0, 0)->GetNormalizedPointOut(&audibleOut);
    // Both sources are 100 frames long, so the same frame count means the same fraction, 62 / 100.
    // The two points out can therefore be compared directly.
    EXPECT_DOUBLE_EQ(audibleOut, visualOut);

    // Titles change their length; an attached silence follows it.
    EXPECT_EQ(list->RetrimPlayListEntryVisualMaintainingCoupletDuration(0, 3, -10, 0, nullptr, nullptr, &cut, true),
              0u);
    // Moving the start of the last title 10 frames earlier takes them from the title before it, so
    // the cut goes from 150 to 140. The silence of the shortened title shrinks to 30, and as
    // nothing follows it the audible track simply ends earlier.
    EXPECT_EQ(Shape(list.get(), 0), "V62 V48 T30 T50");
    EXPECT_EQ(cut, 140u);
    EXPECT_EQ(AudibleShape(list.get(), 0), "S62 S48 S30");
}

// Setting a transition changes where entries overlap, so the track must be marked for a new parse.
// Until it runs, the properties of the transition are withheld with 22 instead of being read from
// the old layout.
TEST(Retrim, TransitionSettersByIndexMarkTheTrack) {
    VisualPtr a = Video(30);
    auto list = Timeline({{a.get(), 0}, {a.get(), 30}});
    auto dissolve = Dissolve(10.0 / 30);
    EXPECT_EQ(list->SetPlayListEntryTransitionVisual(0, 0, dissolve.get()), 0u);
    EXPECT_TRUE(list->ParseRequired());
    unsigned int start = 0, length = 0;
    EXPECT_EQ(list->GetTransitionVisualProperties(0, 0, &start, &length, true), 22u);
    ASSERT_EQ(list->ParsePlayList(PL::TRACK_TYPE_VISUAL, 0, true), 0u);
    EXPECT_EQ(list->GetTransitionVisualProperties(0, 0, &start, &length, true), 0u);
    EXPECT_EQ(length, 10u);
    // The setter answers an index past the end with 5, whereas the retrim calls use 2 for the same
    // mistake.
    EXPECT_EQ(list->SetPlayListEntryTransitionVisual(0, 2, dissolve.get()), 5u);
    // Passing null removes the transition. After the parse the query gives 4 for an entry without
    // one.
    EXPECT_EQ(list->SetPlayListEntryTransitionVisual(0, 0, nullptr), 0u);
    ASSERT_EQ(list->ParsePlayList(PL::TRACK_TYPE_VISUAL, 0, true), 0u);
    EXPECT_EQ(list->GetTransitionVisualProperties(0, 0, &start, &length, true), 4u);

    AudiblePtr s = Silence(30);
    ASSERT_EQ(list->SetPlayListEntryAudible(s.get(), 0, 0, true, nullptr), 0u);
    ASSERT_EQ(list->SetPlayListEntryAudible(s.get(), 0, 1, true, nullptr), 0u);
    SXMediaPlayerPlayListEntryTransitionAudibleDissolve audible;
    ASSERT_EQ(audible.SetDurationSeconds(6.0 / 30), 0u);
    EXPECT_EQ(list->SetPlayListEntryTransitionAudible(0, 0, &audible), 0u);
    EXPECT_TRUE(list->ParseRequired());
    // Parsing just this audible track is enough to make its transition readable. At 30 frames a
    // second, 6 / 30 of a second gives a length of 6 frames.
    ASSERT_EQ(list->ParsePlayList(PL::TRACK_TYPE_AUDIBLE, 0, true), 0u);
    EXPECT_EQ(list->GetTransitionAudibleProperties(0, 0, &start, &length, true), 0u);
    EXPECT_EQ(length, 6u);
    EXPECT_EQ(list->SetPlayListEntryTransitionAudible(0, 5, &audible), 5u);
}

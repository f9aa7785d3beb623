// Storyboard-style transitions on clips of a picture and its sound at 29.97
// frames per second: the default dissolve pair fitted between the
// neighbours, removing it, the space tests, the duration in frames and the
// control-point reset.
#include <cmath>

#include "PlayListFixtures.h"

using namespace playlist_test;
using PL = SXMediaPlayerPlayList;

namespace {

constexpr unsigned int kRate = 1001, kScale = 30000;
constexpr double kFrame = 1001.0 / 30000;

// A storyboard of clips of the given seconds: 30 frames per second video on
// visual track 0, each attached to a silence on audible track 0.
std::unique_ptr<TestPlayList> Storyboard(std::initializer_list<double> seconds) {
    auto list = MakePlayList(kRate, kScale);
    unsigned int i = 0;
    for (double s : seconds) {
        VisualPtr v = Video(static_cast<unsigned int>(std::lround(s * 30)));
        AudiblePtr a = Silence(static_cast<unsigned int>(std::lround(s * kScale / kRate)), kRate, kScale);
        EXPECT_EQ(list->SetPlayListEntryVisual(v.get(), 0, i, true, nullptr), 0u);
        EXPECT_EQ(list->SetPlayListEntryAudible(a.get(), 0, i, true, nullptr), 0u);
        EXPECT_EQ(list->AttachPlayListEntryVisualAndAudible(EntryAt(list.get(), 0, i), AudibleAt(list.get(), 0, i)),
                  0u);
        ++i;
    }
    return list;
}

// The seconds of the transitions of clip `i`'s picture and sound (-1 for
// none).
std::pair<double, double> TransitionSeconds(PL* list, unsigned int i) {
    double visual = -1, audible = -1;
    if (Visual* v = EntryAt(list, 0, i); v && v->GetTransition())
        v->GetTransition()->GetDurationSeconds(&visual);
    if (Audible* a = AudibleAt(list, 0, i); a && a->GetTransition())
        a->GetTransition()->GetDurationSeconds(&audible);
    return {visual, audible};
}

// The playing time of clip `i`'s picture (a source of n frames shows its
// last frame for a whole playlist frame: 1.5 s of 30 fps video play a
// little longer at 29.97).
double ClipSeconds(PL* list, unsigned int i) {
    double seconds = 0;
    EXPECT_EQ(EntryAt(list, 0, i)->GetDurationSeconds(kRate, kScale, 0.0, 1.0, &seconds), 0u);
    return seconds;
}

// Gives clip `i`'s picture a dissolve of `seconds` and lays the track out.
void GiveDissolve(PL* list, unsigned int i, double seconds) {
    auto dissolve = Dissolve(seconds);
    ASSERT_EQ(list->SetPlayListEntryTransitionVisual(0, i, dissolve.get()), 0u);
    ASSERT_EQ(list->ParsePlayList(PL::TRACK_TYPE_ALL, -1, true), 0u);
}

unsigned int OverlapFrames(PL* list, unsigned int i, bool visual) {
    unsigned int start = 0, length = 0;
    if (visual)
        EXPECT_EQ(list->GetTransitionVisualProperties(0, i, &start, &length, true), 0u);
    else
        EXPECT_EQ(list->GetTransitionAudibleProperties(0, i, &start, &length, true), 0u);
    return length;
}

}  // namespace

TEST(StoryboardTransitions, FiveSecondClipsGetOneSecondDissolves) {
    auto list = Storyboard({5, 5, 5});
    EXPECT_TRUE(list->StoryboardStyleTransitionSpaceAvailableOnStoryboardTrackEntry(0, 1));
    ASSERT_EQ(list->AddDefaultStoryboardStyleTransitionToEntryVisualAndAttachedEntry(0, 1), 0u);
    EXPECT_EQ(TransitionSeconds(list.get(), 1), std::make_pair(1.0, 1.0));
    EXPECT_FALSE(list->ParseRequired());
    // One second is 29.97 frames: 30 to the nearest overlap on both tracks.
    EXPECT_EQ(OverlapFrames(list.get(), 1, true), 30u);
    EXPECT_EQ(OverlapFrames(list.get(), 1, false), 30u);
}

TEST(StoryboardTransitions, AShortClipAfterATransitionGetsWhatIsLeft) {
    auto list = Storyboard({5, 1.5, 5});
    GiveDissolve(list.get(), 0, 1.0);
    ASSERT_EQ(list->AddDefaultStoryboardStyleTransitionToEntryAudibleAndAttachedEntry(0, 1), 0u);
    EXPECT_NEAR(ClipSeconds(list.get(), 1), 1.5, 1e-4);
    const double expected = ClipSeconds(list.get(), 1) - 1.0 - kFrame;
    const auto [visual, audible] = TransitionSeconds(list.get(), 1);
    EXPECT_NEAR(visual, expected, 1e-12);
    EXPECT_NEAR(audible, expected, 1e-12);
    // 0.4666... s is 13.985 frames: 14 overlap.
    EXPECT_EQ(OverlapFrames(list.get(), 1, true), 14u);
}

TEST(StoryboardTransitions, RefusalsAttachNothing) {
    auto list = Storyboard({5, 1.0, 5, 5});
    GiveDissolve(list.get(), 0, 1.0);
    // One second after a one-second transition leaves nothing.
    EXPECT_FALSE(list->StoryboardStyleTransitionSpaceAvailableOnStoryboardTrackEntry(0, 1));
    EXPECT_EQ(list->AddDefaultStoryboardStyleTransitionToEntryVisualAndAttachedEntry(0, 1), 5u);
    EXPECT_EQ(TransitionSeconds(list.get(), 1), std::make_pair(-1.0, -1.0));
    // The last clip has no next clip; a clip with a transition has one.
    EXPECT_FALSE(list->StoryboardStyleTransitionSpaceAvailableOnStoryboardTrackEntry(0, 3));
    EXPECT_EQ(list->AddDefaultStoryboardStyleTransitionToEntryVisualAndAttachedEntry(0, 3), 5u);
    EXPECT_TRUE(list->StoryboardStyleTransitionSpaceAvailableOnStoryboardTrackEntry(0, 0));
    EXPECT_EQ(list->AddDefaultStoryboardStyleTransitionToEntryVisualAndAttachedEntry(0, 0), 4u);
    // Entries that are not a pair.
    Visual* v = EntryAt(list.get(), 0, 2);
    Audible* other = AudibleAt(list.get(), 0, 3);
    EXPECT_EQ(list->AddDefaultStoryboardStyleTransitionsToAttachedEntries(v, other), 5u);
    EXPECT_TRUE(list->StoryboardStyleTransitionSpaceAvailableOnAttachedEntries(v, other));
    EXPECT_TRUE(list->StoryboardStyleTransitionSpaceAvailableOnAttachedEntries(nullptr, other));
    EXPECT_EQ(list->AddDefaultStoryboardStyleTransitionsToAttachedEntries(nullptr, other), 2u);
    EXPECT_EQ(list->AddDefaultStoryboardStyleTransitionToEntryVisualAndAttachedEntry(0, 9), 2u);
    EXPECT_EQ(TransitionSeconds(list.get(), 2), std::make_pair(-1.0, -1.0));
    EXPECT_FALSE(list->ParseRequired());
}

TEST(StoryboardTransitions, DurationInFrames) {
    auto list = Storyboard({5, 5, 5});
    ASSERT_EQ(list->AddDefaultStoryboardStyleTransitionToEntryVisualAndAttachedEntry(0, 1), 0u);
    EXPECT_EQ(list->SetStoryboardStyleTransitionDurationOnEntryVisualAndAttachedEntry(0, 1, 0, true), 2u);
    EXPECT_EQ(list->SetStoryboardStyleTransitionDurationOnEntryVisualAndAttachedEntry(0, 1, 1, false), 2u);
    ASSERT_EQ(list->SetStoryboardStyleTransitionDurationOnEntryVisualAndAttachedEntry(0, 1, 1, true), 0u);
    EXPECT_EQ(TransitionSeconds(list.get(), 1), std::make_pair(2 * kFrame, 2 * kFrame));
    EXPECT_EQ(OverlapFrames(list.get(), 1, false), 2u);
    ASSERT_EQ(list->SetStoryboardStyleTransitionDurationOnEntryVisualAndAttachedEntry(0, 1, 45, false), 0u);
    EXPECT_EQ(OverlapFrames(list.get(), 1, true), 45u);
    // No more than the clips leave.
    ASSERT_EQ(list->SetStoryboardStyleTransitionDurationOnEntryVisualAndAttachedEntry(0, 1, 1000, false), 0u);
    EXPECT_NEAR(TransitionSeconds(list.get(), 1).first, ClipSeconds(list.get(), 1), 1e-12);
    // A clip without the pair of transitions is left alone.
    EXPECT_EQ(list->SetStoryboardStyleTransitionDurationOnEntryVisualAndAttachedEntry(0, 0, 10, false), 5u);
    EXPECT_EQ(TransitionSeconds(list.get(), 0), std::make_pair(-1.0, -1.0));
    GiveDissolve(list.get(), 0, 0.5);
    EXPECT_EQ(list->SetStoryboardStyleTransitionDurationOnEntryVisualAndAttachedEntry(0, 0, 10, false), 5u);
    EXPECT_EQ(TransitionSeconds(list.get(), 0), std::make_pair(0.5, -1.0));
    EXPECT_EQ(list->SetStoryboardStyleTransitionDurationOnEntryVisualAndAttachedEntry(0, 2, 10, false), 2u);
}

TEST(StoryboardTransitions, Remove) {
    auto list = Storyboard({5, 5, 5});
    EXPECT_EQ(list->RemoveStoryboardStyleTransitionsFromEntryVisualAndAttachedAudible(0, 1), 0u);
    EXPECT_FALSE(list->ParseRequired());
    ASSERT_EQ(list->AddDefaultStoryboardStyleTransitionToEntryVisualAndAttachedEntry(0, 1), 0u);
    EXPECT_EQ(list->RemoveStoryboardStyleTransitionsFromAttachedEntries(EntryAt(list.get(), 0, 1), nullptr), 2u);
    EXPECT_EQ(list->RemoveStoryboardStyleTransitionsFromAttachedEntries(EntryAt(list.get(), 0, 1),
                                                                        AudibleAt(list.get(), 0, 2)),
              5u);
    ASSERT_EQ(list->RemoveStoryboardStyleTransitionsFromEntryVisualAndAttachedAudible(0, 1), 0u);
    EXPECT_EQ(TransitionSeconds(list.get(), 1), std::make_pair(-1.0, -1.0));
    unsigned int start = 0, length = 0;
    EXPECT_EQ(list->GetTransitionVisualProperties(0, 1, &start, &length, true), 4u);
    EXPECT_EQ(list->GetTransitionAudibleProperties(0, 1, &start, &length, true), 4u);
}

TEST(StoryboardTransitions, ResetControlPoints) {
    auto list = Storyboard({5, 5});
    SXMediaPlayerPlayListEntryTransitionAudibleJLSplit split;
    ASSERT_EQ(split.SetDurationSeconds(1.0), 0u);
    ASSERT_EQ(list->SetPlayListEntryTransitionAudible(0, 0, &split), 0u);
    EXPECT_EQ(list->PlayListEntryTransitionAudibleResetControlPointsToDefault(0, 0), 22u);
    ASSERT_EQ(list->ParsePlayList(PL::TRACK_TYPE_ALL, -1, true), 0u);
    EXPECT_EQ(list->PlayListEntryTransitionAudibleResetControlPointsToDefault(0, 0), 0u);
    EXPECT_EQ(list->PlayListEntryTransitionAudibleResetControlPointsToDefault(0, 1), 5u);
    // A dissolve has no control points to reset.
    GiveDissolve(list.get(), 0, 1.0);
    EXPECT_EQ(list->PlayListEntryTransitionVisualResetControlPointsToDefault(0, 0), 5u);
    EXPECT_EQ(list->PlayListEntryTransitionVisualResetControlPointsToDefault(0, 1), 5u);
    EXPECT_EQ(list->PlayListEntryTransitionVisualResetControlPointsToDefault(0, 2), 5u);
}

// The transition editor over storyboards of clips joined by dissolves: its
// limits and both duration setters, the kinds and control points, its local
// timeline, and the play head both ways against a small integer model of
// the layout (a dissolve of d frames after an entry of P playable frames
// starting at 0 begins at P - d) and of the limits.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "StoryboardFixtures.h"
#include "kavro/editing/SXMediaPlayerPlayListAssetEditingStoryboardTransitionVisual.h"

using namespace storyboard_test;
using Editor = SXMediaPlayerPlayListAssetEditingStoryboardTransitionVisual;
using EditorPtr = std::unique_ptr<Editor>;

namespace {

// A storyboard of the clips and dissolves given whose transition at
// `position` (among the entries that carry one) is extracted; released and
// deleted at the end of the test.
struct Extracted {
    Extracted(const std::vector<ClipSpec>& clips, const std::vector<unsigned int>& dissolves, unsigned int position)
        : story(Board(clips, dissolves)) {
        SXMediaPlayerPlayListAssetEditingStoryboard* out = nullptr;
        EXPECT_EQ(story->ExtractAssetEditingPlayList(17u, position, &out), 0u);
        editor.reset(static_cast<Editor*>(out));
    }
    ~Extracted() {
        if (editor) {
            EXPECT_EQ(story->ReleaseAssetEditingPlayList(editor.get()), 0u);
        }
    }
    StoryPtr story;
    EditorPtr editor;
};

unsigned int Frames(Editor* editor) {
    unsigned int frames = 0;
    EXPECT_EQ(editor->GetDuration(&frames), 0u);
    return frames;
}

// The storyboard's transition of entry `index`: its first frame and length.
std::pair<unsigned int, unsigned int> TransitionSpan(Story* story, unsigned int index) {
    unsigned int first = 0, length = 0;
    EXPECT_EQ(story->GetTransitionVisualProperties(0, index, &first, &length, true), 0u);
    return {first, length};
}

}  // namespace

TEST(TransitionEditor, LimitsAndFrameDurations) {
    // A primary of 90 playable frames, no previous transition, a next entry
    // of 120 frames without a transition of its own: the maximum is 90.
    Extracted x({{90}, {120}, {60}}, {10}, 0);
    ASSERT_TRUE(x.editor);
    Story* story = x.story.get();
    Editor* editor = x.editor.get();
    unsigned int maximum = 0;
    EXPECT_EQ(editor->GetMaximumDuration(&maximum), 0u);
    EXPECT_EQ(maximum, 90u);
    EXPECT_EQ(Frames(editor), 10u);

    struct Case {
        unsigned int frames;
        bool clamp;
        unsigned int expected, duration;
    };
    const Case cases[] = {
        {95, false, 2u, 10},                                        // beyond the limit
        {95, true, 0u, 89},                                         // clamped one short of it
        {30, false, 0u, 30}, {1, false, 2u, 30}, {1, true, 0u, 2},  // one frame becomes two
        {0, true, 2u, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frames << (c.clamp ? " clamped" : ""));
        story->ClearPlayListPropertiesHaveChanged();
        EXPECT_EQ(editor->SetDuration(c.frames, false, c.clamp), c.expected);
        EXPECT_EQ(Frames(editor), c.duration);
        // The storyboard's own entries carry it, and it is laid out anew.
        double seconds = 0;
        VisualAt(story, 0)->GetTransition()->GetDurationSeconds(&seconds);
        EXPECT_NEAR(seconds, Seconds(c.duration), 1e-12);
        AudibleAt(story, 0)->GetTransition()->GetDurationSeconds(&seconds);
        EXPECT_NEAR(seconds, Seconds(c.duration), 1e-12);
        EXPECT_EQ(TransitionSpan(story, 0).second, c.duration);
        EXPECT_EQ(story->PlayListPropertiesHaveChanged(), c.expected == 0);
    }
    std::string text;
    EXPECT_EQ(editor->GetDuration(SXMediaPlayerEnums::TEMPORALFORMAT_TIMECODE, &text), 0u);
    EXPECT_EQ(text, "00:00:00:02");
    EXPECT_EQ(editor->GetDuration(SXMediaPlayerEnums::TemporalInformationFormat(5), &text), 2u);

    // Template-locked storyboards refuse.
    story->SetTemplateLockState(SXMediaPlayerPlayList::TEMPLATE_LOCK_STATE_LOCKED);
    EXPECT_EQ(editor->SetDuration(30u, false, false), 40u);
    EXPECT_EQ(editor->SetDuration(Seconds(30), false), 40u);
    EXPECT_EQ(editor->SetDurationToCurrentPlayHeadLocation(), 40u);
}

namespace {

// The first frame of the one entry of visual track 1 that is not a
// placeholder.
unsigned int OverlayStart(Story* story) {
    unsigned int count = 0;
    story->GetNumVisualTrackEntries(1, &count);
    for (unsigned int i = 0; i < count; ++i) {
        bool placeholder = true;
        unsigned int start = 0, duration = 0;
        if (story->GetVisualEntryIsSystemOwnedPlaceholder(1, i, &placeholder) == 0 && !placeholder &&
            story->GetEntryStartAndDurationVisual(1, i, &start, &duration, true) == 0)
            return start;
    }
    ADD_FAILURE() << "no overlay on visual track 1";
    return 0;
}

}  // namespace

TEST(TransitionEditor, AssociationsFollowTheNextClipWhenKept) {
    // A colour over the second clip, 20 frames into it (the clip starts at
    // 90 - 10 / 2 = 85). A longer dissolve moves the clip earlier; the
    // colour goes with it only when the associations are kept.
    StoryPtr story = Board({{90}, {120}, {60}}, {10});
    ASSERT_TRUE(story);
    VisualPtr colour(SXMediaPlayerPlayListEntryVisualSolidColor::Create(1, 1, 1, 0.5, 30, kRate, kScale));
    ASSERT_EQ(story->SetPlayListEntryVisualAtPlayListFrameIndex(colour.get(), 1, 105, true, nullptr), 0u);
    ASSERT_EQ(OverlayStart(story.get()), 105u);
    SXMediaPlayerPlayListAssetEditingStoryboard* out = nullptr;
    ASSERT_EQ(story->ExtractAssetEditingPlayList(17u, 0u, &out), 0u);
    EditorPtr editor(static_cast<Editor*>(out));
    EXPECT_EQ(editor->SetDuration(30u, true, false), 0u);
    EXPECT_EQ(OverlayStart(story.get()), 95u);
    EXPECT_EQ(editor->SetDuration(10u, false, false), 0u);
    EXPECT_EQ(OverlayStart(story.get()), 95u);
    EXPECT_EQ(story->ReleaseAssetEditingPlayList(editor.get()), 0u);
}

TEST(TransitionEditor, SecondsDurations) {
    Extracted x({{90}, {120}, {60}}, {10}, 0);
    ASSERT_TRUE(x.editor);
    Editor* editor = x.editor.get();
    const double frame = Seconds(1);
    struct Case {
        double seconds;
        bool clamp;
        unsigned int expected, duration;
    };
    const Case cases[] = {
        {0.03, false, 2u, 10},  // below two frames
        {0.03, true, 0u, 2},          {Seconds(40), false, 0u, 40}, {Seconds(100), false, 2u, 40},
        {Seconds(100), true, 0u, 89}, {0.0, true, 2u, 89},          {-1.0, true, 2u, 89},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.seconds << (c.clamp ? " clamped" : ""));
        EXPECT_EQ(editor->SetDuration(c.seconds, c.clamp), c.expected);
        EXPECT_EQ(Frames(editor), c.duration);
    }
    double seconds = 0, maximum = 0;
    EXPECT_EQ(editor->GetDuration(&seconds), 0u);
    EXPECT_NEAR(seconds, 89 * frame, 1e-12);
    EXPECT_EQ(editor->GetMaximumDuration(&maximum), 0u);
    EXPECT_NEAR(maximum, 90 * frame, 1e-12);
    EXPECT_EQ(editor->GetMaximumDuration(static_cast<double*>(nullptr)), 2u);
    EXPECT_EQ(editor->GetDuration(static_cast<double*>(nullptr)), 0u);

    // The duration at the editor's play head.
    ASSERT_EQ(editor->SetFrameIndexPlayHeadLocation(25, true, false), 0u);
    EXPECT_EQ(editor->SetDurationToCurrentPlayHeadLocation(), 0u);
    EXPECT_EQ(Frames(editor), 25u);
}

TEST(TransitionEditor, ANeighbourLongerThanItsRoomLeavesNone) {
    // The dissolve into the primary (60 frames) is longer than the primary's
    // 40 playable frames: P - o is negative, so no duration fits. Unsigned
    // arithmetic would wrap it to about four billion and let 30 frames in.
    Extracted x({{200}, {40}, {300}}, {60, 10}, 1);
    ASSERT_TRUE(x.editor);
    Editor* editor = x.editor.get();
    unsigned int maximum = 99;
    EXPECT_EQ(editor->GetMaximumDuration(&maximum), 0u);
    EXPECT_EQ(maximum, 0u);
    EXPECT_EQ(editor->SetDuration(30u, false, false), 2u);
    EXPECT_EQ(editor->SetDuration(30u, false, true), 2u);
    EXPECT_EQ(editor->SetDuration(Seconds(30), true), 2u);
    EXPECT_EQ(Frames(editor), 10u);

    // A limit of two frames: 65 playable after a dissolve of 63.
    Extracted roomy({{200}, {65}, {300}}, {63, 10}, 1);
    ASSERT_TRUE(roomy.editor);
    Editor* second = roomy.editor.get();
    EXPECT_EQ(second->GetMaximumDuration(&maximum), 0u);
    EXPECT_EQ(maximum, 2u);
    EXPECT_EQ(second->SetDuration(30u, false, true), 2u);  // clamps to 1: below two frames
    EXPECT_EQ(second->SetDuration(2u, false, false), 2u);  // 2 is not below P - o: 1
}

TEST(TransitionEditor, KindsAndControlPoints) {
    Extracted x({{90}, {120}}, {10}, 0);
    ASSERT_TRUE(x.editor);
    Story* story = x.story.get();
    Editor* editor = x.editor.get();
    unsigned int type = 0, count = 9;
    double position = 0;
    EXPECT_EQ(editor->GetTransitionVisualType(&type), 0u);
    EXPECT_EQ(type, 1u);
    EXPECT_EQ(editor->SetTransitionVisualType(1), 0u);
    EXPECT_EQ(editor->SetTransitionVisualType(2), 2u);
    EXPECT_EQ(editor->GetTransitionVisualNumControlPoints(&count), 0u);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(editor->SetTransitionVisualControlPointNormalizedPosition(0, 0.5), 4u);
    EXPECT_EQ(editor->GetTransitionVisualControlPointNormalizedPosition(0, &position), 4u);
    EXPECT_EQ(editor->GetTransitionVisualType(nullptr), 2u);

    // Audible kinds: each replacement keeps the duration; the J/L split has
    // one control point, the others none.
    struct Case {
        unsigned int type;
        unsigned int expected, points, controlPoint;
    };
    const Case cases[] = {
        {3, 0u, 0, 4u},  // overlap
        {2, 0u, 1, 0u},  // J/L split from an overlap
        {1, 0u, 0, 4u},  // dissolve
        {4, 2u, 0, 4u},  // unknown: stays a dissolve
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type);
        story->ClearPlayListPropertiesHaveChanged();
        EXPECT_EQ(editor->SetTransitionAudibleType(c.type), c.expected);
        EXPECT_EQ(story->PlayListPropertiesHaveChanged(), c.expected == 0);
        EXPECT_EQ(editor->GetTransitionAudibleType(&type), 0u);
        EXPECT_EQ(type, c.expected == 0 ? c.type : 1u);
        EXPECT_EQ(AudibleAt(story, 0)->GetTransition()->GetType(), type);
        EXPECT_EQ(editor->GetTransitionAudibleNumControlPoints(&count), 0u);
        EXPECT_EQ(count, c.points);
        EXPECT_EQ(editor->SetTransitionAudibleControlPointNormalizedPosition(0, 0.3), c.controlPoint);
        if (c.controlPoint == 0) {
            EXPECT_EQ(editor->GetTransitionAudibleControlPointNormalizedPosition(0, &position), 0u);
            EXPECT_DOUBLE_EQ(position, 0.3);
            EXPECT_EQ(editor->SetTransitionAudibleControlPointNormalizedPosition(1, 0.3), 2u);
        }
        double seconds = 0;
        editor->LockTransitionAudible();
        editor->TransitionAudible()->GetDurationSeconds(&seconds);
        editor->UnlockTransitionAudible();
        EXPECT_NEAR(seconds, Seconds(10), 1e-12);
    }
}

TEST(TransitionEditor, LocalTimelineAndPlayHeadBothWays) {
    // The first clip: 400 frames from 0.25 (300 playable), a dissolve of 20
    // into a clip of 300 frames that has a dissolve of 10 of its own.
    Extracted x({{400, 0.25, 1.0}, {300}, {300}}, {20, 10}, 0);
    ASSERT_TRUE(x.editor);
    Story* story = x.story.get();
    Editor* editor = x.editor.get();
    std::vector<uint32_t> states;
    StateLog log(&states);
    ASSERT_EQ(editor->AddPlayHeadStateChangeNotificationRequest(&log), 0u);

    for (unsigned int d : {20u, 40u}) {
        SCOPED_TRACE(testing::Message() << "dissolve " << d);
        ASSERT_EQ(editor->SetDuration(d, true, false), 0u);
        // The model: P = 300, Q = 300, k = 10: the maximum is Q - k - 1.
        const unsigned int t = 300 - d, maximum = 300 - 10 - 1;
        ASSERT_EQ(TransitionSpan(story, 0), std::make_pair(t, d));
        unsigned int frames = 0, local = 0;
        ASSERT_EQ(editor->GetMaximumDuration(&frames), 0u);
        EXPECT_EQ(frames, maximum);
        // The local timeline: from the transition's first frame, as long as
        // the maximum; its first copy starts at source frame 100 + t.
        EXPECT_EQ(editor->GetTotalNumPlayableFrames(&local), 0u);
        EXPECT_EQ(local, maximum);
        SXMediaPlayerPlayListEntryVisual* copy = VisualAt(editor, 0);
        double in = 0;
        copy->GetNormalizedPointIn(&in);
        EXPECT_NEAR(in * 400, 100.0 + t, 1e-9);

        // The storyboard's play head into the editor: inside the transition
        // it moves freely, outside it parks at either end; listeners hear
        // the state (1 outside) only when it changes.
        uint32_t model = 1;  // the extraction's play head, frame 0, lay outside
        for (unsigned int p = t - 5; p <= t + d + 5; ++p) {
            SCOPED_TRACE(testing::Message() << "storyboard frame " << p);
            states.clear();
            ASSERT_EQ(story->SetFrameIndexPlayHeadLocation(p, true), 0u);
            unsigned int head = 0;
            editor->GetFrameIndexPlayHeadLocation(&head);
            const bool inside = p >= t && p - t <= d;
            EXPECT_EQ(head, p < t ? 0 : (inside ? p - t : d));
            const uint32_t state = inside ? 0 : 1;
            EXPECT_EQ(states, state != model ? std::vector<uint32_t>{state} : std::vector<uint32_t>{});
            model = state;
        }
        // The editor's play head into the storyboard.
        for (unsigned int f : {0u, 7u, d, maximum - 1}) {
            ASSERT_EQ(editor->SetFrameIndexPlayHeadLocation(f, true), 0u);
            unsigned int head = 0;
            story->GetFrameIndexPlayHeadLocation(&head);
            EXPECT_EQ(head, t + f) << "editor frame " << f;
        }
    }

    // Cut to the transition alone.
    ASSERT_EQ(editor->ReflectOrgEntriesTransitionOnly(), 0u);
    unsigned int local = 0;
    editor->GetTotalNumPlayableFrames(&local);
    EXPECT_EQ(local, 40u);
    EXPECT_EQ(editor->RemovePlayHeadStateChangeNotificationRequest(&log), 0u);
}

TEST(TransitionEditor, PlayHeadWindowAndFlags) {
    // A transition of 30 frames whose maximum is 60: the window is the first
    // half of the editor's range.
    Extracted x({{60}, {120}}, {30}, 0);
    ASSERT_TRUE(x.editor);
    Story* story = x.story.get();
    Editor* editor = x.editor.get();
    std::vector<uint32_t> states;
    StateLog log(&states);
    ASSERT_EQ(editor->AddPlayHeadStateChangeNotificationRequest(&log), 0u);
    double location = 0;
    EXPECT_EQ(editor->SetNormalizedPlayHeadLocationPerOriginalPlayHeadLocation(0.75), 0u);
    editor->GetNormalizedPlayHeadLocation(&location);
    EXPECT_NEAR(location, 0.5, 0.02);
    EXPECT_EQ(editor->SetNormalizedPlayHeadLocationPerOriginalPlayHeadLocation(0.25), 0u);
    editor->GetNormalizedPlayHeadLocation(&location);
    EXPECT_NEAR(location, 0.25, 0.02);
    EXPECT_EQ(editor->SetNormalizedPlayHeadLocationPerOriginalPlayHeadLocation(-0.5), 0u);
    editor->GetNormalizedPlayHeadLocation(&location);
    EXPECT_EQ(location, 0.0);
    // The extraction's play head (frame 0) already lay outside.
    EXPECT_EQ(states, (std::vector<uint32_t>{0, 1}));

    // The storyboard's flag through the editor.
    editor->ClearExtractablePlayListBeingEditedPropertiesHaveChanged();
    EXPECT_FALSE(editor->ExtractablePlayListBeingEditedPropertiesHaveChanged());
    editor->InhibitSetExtractablePlayListBeingEditedPropertiesHaveChanged(true);
    EXPECT_EQ(editor->SetDuration(20u, false, false), 0u);
    EXPECT_FALSE(story->PlayListPropertiesHaveChanged());
    editor->InhibitSetExtractablePlayListBeingEditedPropertiesHaveChanged(false);
    editor->SetExtractablePlayListBeingEditedPropertiesHaveChanged(true);
    EXPECT_TRUE(story->PlayListPropertiesHaveChanged());
    EXPECT_TRUE(editor->IsEditingPrimaryEntry(VisualAt(story, 0)));
    EXPECT_FALSE(editor->IsEditingPrimaryEntry(VisualAt(story, 1)));
    EXPECT_EQ(editor->Serialize(nullptr), 4u);
    EXPECT_EQ(editor->Deserialize(nullptr), 4u);

    // Detached: the storyboard is no longer reached.
    ASSERT_EQ(story->ReleaseAssetEditingPlayList(editor), 0u);
    EXPECT_FALSE(editor->ExtractablePlayListBeingEditedPropertiesHaveChanged());
    EXPECT_FALSE(editor->IsEditingPrimaryEntry(VisualAt(story, 0)));
    unsigned int type = 0;
    EXPECT_EQ(editor->GetTransitionVisualType(&type), 1u);
    unsigned int kind = 0;
    EXPECT_EQ(editor->GetSelectionIdentifiers(&kind, nullptr, nullptr, true), 4u);
    x.editor.reset();
}

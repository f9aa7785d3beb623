// Extraction: what a request makes, the edits refused while a playlist is
// out, the release, the link lock, and the play head handed over, against a
// small integer model of the mapping.
#include <gtest/gtest.h>

#include <memory>

#include "ExtractedPlayHead.h"
#include "StoryboardFixtures.h"
#include "kavro/editing/SXMediaPlayerPlayListAssetEditingStoryboardTransitionVisual.h"

using namespace storyboard_test;
using Editor = SXMediaPlayerPlayListAssetEditingStoryboardTransitionVisual;
using AssetEditing = SXMediaPlayerPlayListAssetEditing;
using EditingStoryboard = SXMediaPlayerPlayListAssetEditingStoryboard;

namespace {

// Three clips joined by dissolves of 20 and 10 frames; the first trimmed to
// its last three quarters.
StoryPtr ThreeClips() {
    return Board({{400, 0.25, 1.0}, {300}, {300}}, {20, 10});
}

}  // namespace

TEST(Extraction, WhatARequestMakes) {
    StoryPtr story = ThreeClips();
    ASSERT_TRUE(story);
    Visual* first = VisualAt(story.get(), 0);
    Visual* last = VisualAt(story.get(), 2);
    Audible* sound = AudibleAt(story.get(), 0);
    struct Case {
        const char* what;
        SXMediaPlayerPlayListEntry* entry;
        unsigned int kind;
    };
    // Each of these creates nothing: 0 and no playlist.
    const Case nothing[] = {
        {"video source of a clip without a file (no frame size)", first, 10},
        {"its alias", first, 3},
        {"kind without a class", first, 14},
        {"alias of a kind without a class", first, 9},
        {"kind below the range", first, 2},
        {"kind above the range", first, 19},
        {"transition of the last entry", last, 17},
        {"transition of an audible entry", sound, 17},
    };
    for (const Case& c : nothing) {
        SCOPED_TRACE(c.what);
        AssetEditing* out = nullptr;
        EXPECT_EQ(story->ExtractAssetEditingPlayList(c.entry, c.kind, &out), 0u);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(story->ExtractedAssetEditingPlayList(), nullptr);
    }
    AssetEditing* taken = reinterpret_cast<AssetEditing*>(story.get());
    EXPECT_EQ(story->ExtractAssetEditingPlayList(first, 17, &taken), 2u);
    EXPECT_EQ(story->ExtractAssetEditingPlayList(nullptr, 17, static_cast<AssetEditing**>(nullptr)), 2u);

    // The storyboard's forms by kind and position.
    EditingStoryboard* out = nullptr;
    EXPECT_EQ(story->ExtractAssetEditingPlayList(10u, 3u, &out), 5u);  // three videos only
    EXPECT_EQ(story->ExtractAssetEditingPlayList(10u, 0u, &out), 5u);  // found, nothing made
    EXPECT_EQ(story->ExtractAssetEditingPlayList(14u, 0u, &out), 2u);
    EXPECT_EQ(story->ExtractAssetEditingPlayList(17u, 0u, nullptr), 2u);
    EXPECT_EQ(story->ExtractAssetEditingPlayList(17u, 2u, &out), 5u);  // two transitions
    ASSERT_EQ(story->ExtractAssetEditingPlayList(17u, 1u, &out), 0u);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->GetType(), 17u);
    EXPECT_TRUE(story->IsExtractedAssetEditingPlayList(VisualAt(story.get(), 1), 17));
    EXPECT_FALSE(story->IsExtractedAssetEditingPlayList(VisualAt(story.get(), 1), 10));
    EXPECT_FALSE(story->IsExtractedAssetEditingPlayList(first, 17));
    unsigned int kind = 0, track = 9, index = 0;
    EXPECT_EQ(out->GetSelectionIdentifiers(&kind, &track, &index, true), 0u);
    EXPECT_EQ(kind, 17u);
    EXPECT_EQ(track, 0u);
    EXPECT_EQ(index, 1u);

    // One at a time: a second request makes nothing and keeps the first.
    AssetEditing* second = nullptr;
    EXPECT_EQ(story->ExtractAssetEditingPlayList(first, 17, &second), 0u);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(story->ExtractedAssetEditingPlayList(), out);
    EXPECT_EQ(story->ReleaseAssetEditingPlayList(out), 0u);
    delete out;
}

TEST(Extraction, StructuralEditsWaitForTheRelease) {
    StoryPtr story = ThreeClips();
    ASSERT_TRUE(story);
    EditingStoryboard* out = nullptr;
    ASSERT_EQ(story->ExtractAssetEditingPlayList(17u, 0u, &out), 0u);
    std::unique_ptr<EditingStoryboard> editor(out);
    VisualPtr v = Video(60);
    AudiblePtr a = Sound(60);
    EXPECT_EQ(story->SetPlayListEntryVisual(v.get(), 0, 3, true, nullptr), 4u);
    EXPECT_EQ(story->SetPlayListEntryAudible(a.get(), 0, 3, true, nullptr), 4u);
    EXPECT_EQ(story->RemovePlayListEntryVisual(0, 2, true), 4u);
    EXPECT_EQ(story->RemovePlayListEntryAudibleAndReplaceWithSilence(0, 2, true), 4u);
    EXPECT_EQ(story->SetPlayListEntryVisualAtPlayListFrameIndex(v.get(), 1, 0, true, nullptr), 4u);
    EXPECT_EQ(story->SetPlayListEntryVisualAndAudible(v.get(), a.get(), 0, 3, 0, nullptr, nullptr), 4u);
    // Not guarded: retrimming and placing a pair at a frame.
    EXPECT_EQ(story->RetrimPlayListEntryVisual(0, 2, 0, -5, true), 0u);
    EXPECT_EQ(story->SetPlayListEntryVisualAndAudibleAtPlayListFrameIndex(v.get(), a.get(), 1, 1, 0, nullptr, nullptr),
              0u);

    // The link held by a caller: the pointer is stable until it unlocks.
    ASSERT_EQ(story->LockExtractedAssetEditingPlayList(), 0u);
    EXPECT_EQ(story->ExtractedAssetEditingPlayList(), editor.get());
    ASSERT_EQ(story->UnlockExtractedAssetEditingPlayList(), 0u);

    Story other;
    EXPECT_EQ(story->ReleaseAssetEditingPlayList(nullptr), 2u);
    std::unique_ptr<Editor> stranger;
    EXPECT_EQ(story->ReleaseAssetEditingPlayList(reinterpret_cast<AssetEditing*>(&other)), 2u);
    EXPECT_EQ(story->ExtractedAssetEditingPlayList(), editor.get());
    EXPECT_EQ(story->ReleaseAssetEditingPlayList(editor.get()), 0u);
    EXPECT_EQ(story->ExtractedAssetEditingPlayList(), nullptr);
    EXPECT_EQ(story->ExtractedAssetEditingPlayListPlayHeadLocationNotify(), 4u);
    EXPECT_EQ(story->RemovePlayListEntryVisual(0, 2, true), 0u);
    EXPECT_EQ(story->ReleaseAssetEditingPlayList(editor.get()), 2u);

    // The released editor edits nothing any more.
    auto* transition = static_cast<Editor*>(editor.get());
    EXPECT_EQ(transition->SetDuration(30u, false, false), 5u);
    EXPECT_EQ(transition->NotifyOrgPlayListOfPlayHeadLocation(), 1u);
    EXPECT_FALSE(transition->IsEditingEntryExtractedFromTemplateLockedPlayList());
    EXPECT_EQ(transition->SetFrameIndexPlayHeadLocation(3, true), 0u);
}

TEST(Extraction, MappingFormulasAgainstIntegerModel) {
    // A trimmed clip: point in 0.25 of 400 frames, its first frame (lead-in
    // included) at 1000: the storyboard's frame 1000 shows source frame 100,
    // which is 0.25 of the source.
    struct Case {
        unsigned int kind;
        long long p, a, n, t, total, maximum, d;
        long long numerator, divisor;  // the integer model's fraction
    };
    const Case cases[] = {
        // Fixed-length sources: (p - a) + N/4 over N.
        {10, 1000, 1000, 400, 0, 0, 0, 0, 100, 400},
        {3, 1150, 1000, 400, 0, 0, 0, 0, 250, 400},
        {15, 990, 1000, 400, 0, 0, 0, 0, 90, 400},
        {16, 1300, 1000, 400, 0, 0, 0, 0, 400, 400},
        // Variable-length sources: (p - a) + T/4 over M.
        {11, 1030, 1000, 0, 0, 120, 600, 0, 60, 600},
        {5, 1000, 1000, 0, 0, 120, 600, 0, 30, 600},
        {12, 1000, 1000, 0, 0, 120, 0, 0, 0, 1},
        // The transition editor: (p - t) over D.
        {17, 330, 0, 0, 300, 0, 0, 60, 30, 60},
        {17, 290, 0, 0, 300, 0, 0, 60, -10, 60},
        {17, 290, 0, 0, 300, 0, 0, 0, 0, 1},
        // No mapping.
        {2, 500, 0, 400, 0, 0, 0, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " p " << c.p);
        ExtractedPlayHead::Inputs in;
        in.kind = c.kind;
        in.playHead = c.p;
        in.actualStart = c.a;
        in.sourceFrames = c.n;
        in.pointIn = 0.25;
        in.total = c.total;
        in.maximum = c.maximum;
        in.transitionStart = c.t;
        in.maximumDuration = c.d;
        EXPECT_DOUBLE_EQ(ExtractedPlayHead::Map(in), static_cast<double>(c.numerator) / c.divisor);
    }
    for (unsigned int kind = 0; kind < 20; ++kind) {
        const unsigned int expected[] = {0, 1, 2, 10, 11, 13, 14, 15, 16, 18, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
        EXPECT_EQ(ExtractedPlayHead::Canonical(kind), expected[kind]) << kind;
    }
}

TEST(Extraction, AFailedMappingUndoesTheExtraction) {
    // A standard playlist holds pairs and transitions too, but its transition
    // editor cannot measure its limits (they need a storyboard): the mapping
    // after the creation fails. The editor is released and destroyed, and
    // the playlist stays editable.
    StoryPtr story = ThreeClips();
    ASSERT_TRUE(story);
    std::unique_ptr<SXMediaPlayerPlayListStandard> standard(
        SXMediaPlayerPlayListStandard::Create(story.get(), 320, 240, kRate, kScale, 48000, 1.0));
    ASSERT_TRUE(standard);
    AssetEditing* out = nullptr;
    EXPECT_EQ(standard->ExtractAssetEditingPlayList(VisualAt(standard.get(), 0), 17, &out), 5u);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(standard->ExtractedAssetEditingPlayList(), nullptr);
    EXPECT_EQ(standard->RemovePlayListEntryVisual(0, 2, true), 0u);
}

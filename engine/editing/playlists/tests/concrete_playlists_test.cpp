// The standard and storyboard playlists: kinds, factories, guarded editing
// forms and their nodes.
#include <gtest/gtest.h>

#include <memory>

#include "kavro/editing/SXMediaPlayerPlayListExtractable.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualVideo.h"
#include "kavro/playlist/SXMediaPlayerSerializationObject.h"

using Node = SXMediaPlayerSerializationObject;

namespace {

std::unique_ptr<SXMediaPlayerPlayListEntryVisual> Clip(unsigned int frames) {
    return std::unique_ptr<SXMediaPlayerPlayListEntryVisual>(
        SXMediaPlayerPlayListEntryVisualVideo::Create("clip.mov", frames, 30, 1));
}

}  // namespace

TEST(ConcretePlayLists, KindsAndFactories) {
    std::unique_ptr<SXMediaPlayerPlayListStandard> standard(
        SXMediaPlayerPlayListStandard::Create(640, 360, 1, 30, 0, 1));
    std::unique_ptr<SXMediaPlayerPlayListStoryboard> story(
        SXMediaPlayerPlayListStoryboard::Create(640, 360, 1, 30, 0, 1));
    ASSERT_TRUE(standard && story);
    EXPECT_EQ(standard->GetType(), 1u);
    EXPECT_EQ(story->GetType(), 2u);
    EXPECT_FALSE(story->SupportsSubframeRendering());
    EXPECT_FALSE(story->StoryboardStyleTransitionSpaceAvailableOnStoryboardTrackEntry(0));
    for (auto args : {std::array<unsigned, 4>{0, 360, 1, 30}, {640, 0, 1, 30}, {640, 360, 0, 30}, {640, 360, 1, 0}})
        EXPECT_EQ(SXMediaPlayerPlayListStandard::Create(args[0], args[1], args[2], args[3], 48000, 1), nullptr);
}

TEST(ConcretePlayLists, EditingWaitsForInitialisation) {
    SXMediaPlayerPlayListStoryboard story;
    auto clip = Clip(30);
    EXPECT_EQ(story.SetPlayListEntryVisual(clip.get(), 0, 0, true, nullptr), 1u);
    EXPECT_EQ(story.SetPlayListEntryVisualAtPlayListFrameIndex(clip.get(), 0, 0, true, nullptr), 1u);
    EXPECT_EQ(story.RemovePlayListEntryVisual(0, 0, true), 1u);
    EXPECT_EQ(story.RemovePlayListEntryVisualAndReplaceWithBackground(0, 0, true), 1u);
    EXPECT_EQ(story.ReplacePlayListEntryVisual(clip.get(), clip.get()), 1u);

    ASSERT_EQ(story.Init(640, 360, 1, 30, 48000, 1.0), 0u);
    EXPECT_EQ(story.Init(640, 360, 1, 30, 48000, 1.0), 8u);
    EXPECT_EQ(story.SetPlayListEntryVisual(clip.get(), 0, 0, true, nullptr), 0u);
    // The frame form splits: 10 frames at 5 of the 30-frame clip.
    auto inner = Clip(10);
    EXPECT_EQ(story.SetPlayListEntryVisualAtPlayListFrameIndex(inner.get(), 0, 5, true, nullptr), 0u);
    unsigned int count = 0, total = 0;
    story.GetNumVisualTrackEntries(0, &count);
    story.GetTotalNumPlayableFrames(&total);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(total, 30u);
    EXPECT_EQ(story.RemovePlayListEntryVisualAndReplaceWithBackground(0, 1, true), 0u);
    EXPECT_EQ(story.RemovePlayListEntryVisual(0, 0, true), 0u);
    story.GetTotalNumPlayableFrames(&total);
    EXPECT_EQ(total, 25u);
    story.Clear();
    EXPECT_EQ(story.RemovePlayListEntryVisual(0, 0, true), 1u);
}

TEST(ConcretePlayLists, Nodes) {
    std::unique_ptr<SXMediaPlayerPlayListStandard> standard(
        SXMediaPlayerPlayListStandard::Create(640, 360, 1, 30, 0, 1));
    std::unique_ptr<Node> node(Node::Create());
    EXPECT_EQ(standard->Serialize(nullptr), 2u);
    EXPECT_EQ(standard->Deserialize(nullptr), 2u);
    node->SetSerializedClassName("SXMediaPlayerPlayListStoryboard");
    EXPECT_EQ(standard->Deserialize(node.get()), 2u);
    node->SetSerializedClassName(SXMediaPlayerPlayListStandard::kClassName);
    node->SetVersion(2);
    EXPECT_EQ(standard->Deserialize(node.get()), 5u);
    node->SetVersion(1);
    EXPECT_EQ(standard->Deserialize(node.get()), 5u);  // no "BaseClass"
    EXPECT_FALSE(standard->IsInitialised());
}

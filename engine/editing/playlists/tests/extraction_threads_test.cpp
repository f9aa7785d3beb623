// Threads on a storyboard with an extracted transition editor: one moves the
// storyboard's play head (which is handed into the editor), one scrubs the
// editor's (which is reported back), one adds and removes listeners. Run
// under ThreadSanitizer too: no report and no deadlock; afterwards both play
// heads still follow each other.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "StoryboardFixtures.h"
#include "kavro/editing/SXMediaPlayerPlayListAssetEditingStoryboardTransitionVisual.h"

using namespace storyboard_test;
using Editor = SXMediaPlayerPlayListAssetEditingStoryboardTransitionVisual;

TEST(ExtractionThreads, PlayHeadsAndListenersFromThreeThreads) {
    StoryPtr story = Board({{300}, {300}, {300}}, {30, 20});
    ASSERT_TRUE(story);
    SXMediaPlayerPlayListAssetEditingStoryboard* out = nullptr;
    ASSERT_EQ(story->ExtractAssetEditingPlayList(17u, 0u, &out), 0u);
    std::unique_ptr<Editor> editor(static_cast<Editor*>(out));
    unsigned int start = 0, length = 0, total = 0;
    ASSERT_EQ(story->GetTransitionVisualProperties(0, 0, &start, &length, true), 0u);
    story->GetTotalNumPlayableFrames(&total);

    constexpr int kRounds = 2000;
    std::atomic<int> failures{0};
    std::vector<uint32_t> heard;  // written by the storyboard's thread only
    std::thread storyboard([&] {
        for (int i = 0; i < kRounds; ++i) {
            if (story->SetFrameIndexPlayHeadLocation(static_cast<unsigned int>(i * 7) % total, true) != 0)
                failures.fetch_add(1);
        }
    });
    std::thread scrubber([&] {
        for (int i = 0; i < kRounds; ++i) {
            if (editor->SetFrameIndexPlayHeadLocation(static_cast<unsigned int>(i) % length, true) != 0)
                failures.fetch_add(1);
        }
    });
    std::thread listeners([&] {
        StateLog counter(&heard);
        for (int i = 0; i < kRounds; ++i) {
            if (editor->AddPlayHeadStateChangeNotificationRequest(&counter) != 0 ||
                editor->RemovePlayHeadStateChangeNotificationRequest(&counter) != 0)
                failures.fetch_add(1);
        }
    });
    storyboard.join();
    scrubber.join();
    listeners.join();
    EXPECT_EQ(failures.load(), 0);

    // Quiet again: the play heads follow each other.
    ASSERT_EQ(story->SetFrameIndexPlayHeadLocation(start + 3, true), 0u);
    unsigned int head = 0;
    editor->GetFrameIndexPlayHeadLocation(&head);
    EXPECT_EQ(head, 3u);
    ASSERT_EQ(editor->SetFrameIndexPlayHeadLocation(5, true), 0u);
    story->GetFrameIndexPlayHeadLocation(&head);
    EXPECT_EQ(head, start + 5);
    EXPECT_EQ(story->ReleaseAssetEditingPlayList(editor.get()), 0u);
}

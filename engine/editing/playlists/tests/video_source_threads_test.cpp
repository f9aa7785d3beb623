// Threads on a storyboard with an extracted video source: one moves the
// storyboard's play head (which is handed into the source), one trims the
// source and scrubs it (each trim lays the storyboard out again and reports
// the play head back). Run under ThreadSanitizer too: no report and no
// deadlock; afterwards the trims are those of the last edit.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "ClipFiles.h"
#include "kavro/editing/SXMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo.h"

using namespace storyboard_test;
using Source = SXMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo;

TEST(VideoSourceThreads, StoryboardPlayHeadAgainstTrimsAndScrubbing) {
    StoryPtr story = NewStory();
    for (unsigned int i = 0; i < 3; ++i) {
        VisualPtr v = FileVideo(120, 0.1, 0.9);
        AudiblePtr a = FileSound(120, 0.1, 0.9);
        ASSERT_TRUE(v && a);
        ASSERT_EQ(story->SetPlayListEntryVisualAndAudible(v.get(), a.get(), 0, i, 0, nullptr, nullptr), 0u);
    }
    SXMediaPlayerPlayListAssetEditingStoryboard* extracted = nullptr;
    ASSERT_EQ(story->ExtractAssetEditingPlayList(10u, 1u, &extracted), 0u);
    std::unique_ptr<Source> source(static_cast<Source*>(extracted));
    ASSERT_TRUE(source);

    constexpr int kRounds = 300;
    std::atomic<bool> done{false};
    std::atomic<int> failures{0};
    std::thread storyboard([&] {
        for (unsigned int i = 0; !done.load(); ++i) {
            unsigned int total = 0;
            if (story->GetTotalNumPlayableFrames(&total) != 0 || total == 0 ||
                story->SetFrameIndexPlayHeadLocation((i * 7) % total, true) != 0)
                failures.fetch_add(1);
        }
    });
    std::thread editor([&] {
        for (int i = 0; i < kRounds; ++i) {
            const double in = 0.05 + 0.001 * (i % 50), out = 0.95 - 0.001 * (i % 40);
            if (source->SetNormalizedPointIn(in, true) != 0 || source->SetNormalizedPointOut(out, true) != 0 ||
                source->SetNormalizedPlayHeadLocation(0.5, true) != 0)
                failures.fetch_add(1);
        }
        done.store(true);
    });
    editor.join();
    storyboard.join();
    EXPECT_EQ(failures.load(), 0);

    double in = 0, out = 0;
    VisualAt(story.get(), 1)->GetNormalizedPointIn(&in);
    VisualAt(story.get(), 1)->GetNormalizedPointOut(&out);
    EXPECT_DOUBLE_EQ(in, 0.05 + 0.001 * ((kRounds - 1) % 50));
    EXPECT_DOUBLE_EQ(out, 0.95 - 0.001 * ((kRounds - 1) % 40));
    EXPECT_EQ(story->ReleaseAssetEditingPlayList(source.get()), 0u);
}

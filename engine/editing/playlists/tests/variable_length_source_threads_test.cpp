// Threads on a storyboard with an extracted title or colour source: one
// moves the storyboard's play head (handed into the source, which asks the
// storyboard for the entry's maximum), one changes the length and scrubs
// the source (each change lays the storyboard out again and reports the
// play head back). Run under ThreadSanitizer too: no report and no
// deadlock; afterwards the entry has the last length.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "StoryboardFixtures.h"
#include "kavro/editing/SXMediaPlayerPlayListAssetEditingStoryboardSourceVisualVariableLength.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualTitle.h"
#include "kavro/entries/SXMediaPlayerStringAttribute.h"

using namespace storyboard_test;
using Source = SXMediaPlayerPlayListAssetEditingStoryboardSourceVisualVariableLength;

TEST(VariableLengthSourceThreads, StoryboardPlayHeadAgainstLengthsAndScrubbing) {
    // Colours on the storyboard track; a title with room after it on track 1.
    StoryPtr story = Board({{90, 0, 1, true}, {90, 0, 1, true}, {90, 0, 1, true}}, {10, 10});
    ASSERT_TRUE(story);
    SXMediaPlayerStringAttribute style;
    std::unique_ptr<SXMediaPlayerPlayListEntryVisualTitle> title(
        SXMediaPlayerPlayListEntryVisualTitle::Create("Threads", &style));
    ASSERT_EQ(title->SetFrameRateAndScale(kRate, kScale), 0u);
    ASSERT_EQ(title->SetOriginalNumFrames(40), 0u);
    ASSERT_EQ(story->SXMediaPlayerPlayList::SetPlayListEntryVisualAtPlayListFrameIndex(title.get(), 1, 20, true, true,
                                                                                       true, true, nullptr),
              0u);
    VisualPtr tail(SXMediaPlayerPlayListEntryVisualSolidColor::Create(0, 0, 0, 0, 100, kRate, kScale));
    static_cast<SXMediaPlayerPlayListEntryVisualSolidColor*>(tail.get())->SetSystemOwnedPlaceholder(true);
    ASSERT_EQ(story->SXMediaPlayerPlayList::SetPlayListEntryVisualAtPlayListFrameIndex(tail.get(), 1, 60, true, true,
                                                                                       true, true, nullptr),
              0u);

    for (unsigned int kind : {11u, 13u}) {
        SCOPED_TRACE(kind);
        SXMediaPlayerPlayListAssetEditingStoryboard* extracted = nullptr;
        ASSERT_EQ(story->ExtractAssetEditingPlayList(kind, kind == 13 ? 1u : 0u, &extracted), 0u);
        std::unique_ptr<Source> source(dynamic_cast<Source*>(extracted));
        ASSERT_TRUE(source);

        constexpr int kRounds = 200;
        std::atomic<bool> done{false};
        std::atomic<int> failures{0}, moved{0};
        std::thread storyboard = PlayHeadMover(story.get(), &done, &failures, &moved);
        std::thread editor([&] {
            for (int i = 0; i < kRounds; ++i) {
                const unsigned int frames = 30 + static_cast<unsigned int>(i % 40);
                if (source->SetTotalNumFrames(frames) != 0 || source->SetNormalizedPlayHeadLocation(0.01, true) != 0)
                    failures.fetch_add(1);
            }
            done.store(true);
        });
        editor.join();
        storyboard.join();
        EXPECT_EQ(failures.load(), 0);
        EXPECT_GT(moved.load(), 0);
        unsigned int frames = 0;
        ASSERT_EQ(source->GetTotalNumFrames(&frames), 0u);
        EXPECT_EQ(frames, 30u + (kRounds - 1) % 40);
        EXPECT_EQ(story->ReleaseAssetEditingPlayList(source.get()), 0u);
    }
}

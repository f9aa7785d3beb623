// The storyboard's split at the play head: where the cut falls, what the two
// halves keep (GUIDs, fades, transitions), how the neighbours' transitions
// are fitted, refusals that change nothing, and a refused insertion that
// puts everything back.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "StoryboardFixtures.h"
#include "kavro/editing/SXMediaPlayerPlayListAssetEditing.h"
#include "kavro/playlist/SXMediaPlayerPlayListRenderInfoVisual.h"

using namespace storyboard_test;

namespace {

struct Span {
    unsigned int start = 0, duration = 0;
};

Span VisualSpan(Story* story, unsigned int index, unsigned int track = 0) {
    Span s;
    EXPECT_EQ(story->GetEntryStartAndDurationVisual(track, index, &s.start, &s.duration, true), 0u);
    return s;
}

unsigned int Count(Story* story, bool visual = true, unsigned int track = 0) {
    unsigned int count = 0;
    if (visual)
        EXPECT_EQ(story->GetNumVisualTrackEntries(track, &count), 0u);
    else
        EXPECT_EQ(story->GetNumAudibleTrackEntries(track, &count), 0u);
    return count;
}

unsigned int TransitionFrames(Story* story, unsigned int index) {
    unsigned int start = 0, length = 0;
    if (story->GetTransitionVisualProperties(0, index, &start, &length, true) != 0)
        return 0;
    return length;
}

unsigned int Playable(Story* story) {
    unsigned int frames = 0;
    EXPECT_EQ(story->GetTotalNumPlayableFrames(&frames), 0u);
    return frames;
}

// Each half's visual and audible are equally long and attached to each
// other.
void ExpectPairs(Story* story) {
    for (unsigned int i = 0; i < Count(story); ++i) {
        SCOPED_TRACE(testing::Message() << "pair " << i);
        unsigned int visualFrames = 0, audibleFrames = 0;
        ASSERT_EQ(VisualAt(story, i)->GetNumPlayableFrames(kRate, kScale, &visualFrames), 0u);
        ASSERT_EQ(AudibleAt(story, i)->GetNumPlayablePlayListFrames(kRate, kScale, &audibleFrames), 0u);
        EXPECT_EQ(visualFrames, audibleFrames);
        SXMediaPlayerPlayListEntry* partner = nullptr;
        ASSERT_EQ(story->GetAttachedPlayListEntry(VisualAt(story, i), &partner), 0u);
        EXPECT_EQ(partner, AudibleAt(story, i));
    }
}

// What every frame of the storyboard shows: per video layer the source
// frame and the opacity.
std::vector<std::vector<std::pair<unsigned int, double>>> Shown(Story* story) {
    std::vector<std::vector<std::pair<unsigned int, double>>> frames;
    for (unsigned int f = 0; f < Playable(story); ++f) {
        SXMediaPlayerPlayListRenderInfoVisual record;
        EXPECT_EQ(story->GetFrameIndexRenderInfo(f, &record, false, SXMediaPlayerEnums::RENDERQUALITY_EXPORT), 0u);
        frames.emplace_back();
        for (SXMediaPlayerPlayListRenderInfoVisualNode* node : record.nodes) {
            if (auto* video = dynamic_cast<SXMediaPlayerPlayListRenderInfoVisualNodeVideo*>(node))
                frames.back().push_back({video->sourceFrameIndex, video->opacity});
        }
    }
    return frames;
}

}  // namespace

// Clips of different trims joined by dissolves: the cut falls at the play
// head, and when both halves are longer than the dissolves at their ends,
// every frame shows the same source frames at the same opacities after the
// split as before.
TEST(StoryboardSplit, EveryFrameShowsTheSameAfterTheSplit) {
    for (int offset : {0, 20, 44}) {
        SCOPED_TRACE(testing::Message() << "offset " << offset);
        StoryPtr story = Board({{120, 0.1, 0.9}, {150, 0.2, 1.0}, {120}}, {20, 16});
        const auto before = Shown(story.get());
        ASSERT_EQ(before.size(), Playable(story.get()));
        const Span span = VisualSpan(story.get(), 1);
        ASSERT_EQ(story->SetFrameIndexPlayHeadLocation(span.start + offset, false), 0u);
        ASSERT_EQ(story->SplitEntryVisualAndAttachedEntryAudible(0), 0u);
        ASSERT_EQ(Count(story.get()), 4u);
        // The second half's pictures begin at the play head (halfway through
        // the span when it was on the span's first frame).
        Span second;
        ASSERT_EQ(story->GetEntryStartAndDurationActualVisual(0, 2, &second.start, &second.duration, true), 0u);
        EXPECT_EQ(second.start, offset ? span.start + offset : span.start + span.duration / 2);
        EXPECT_EQ(TransitionFrames(story.get(), 0), 20u);
        EXPECT_EQ(TransitionFrames(story.get(), 2), 16u);
        const auto after = Shown(story.get());
        ASSERT_EQ(after.size(), before.size());
        for (size_t f = 0; f < before.size(); ++f)
            EXPECT_EQ(after[f], before[f]) << "frame " << f;
    }
}

// Three clips of 100 frames; the middle one is split. The cut falls at the
// play head, or halfway when it is on the entry's first frame.
TEST(StoryboardSplit, CutsAtThePlayHeadOrHalfway) {
    struct Case {
        int offset;  // play head relative to the middle entry's start
        unsigned int firstHalf;
    } cases[] = {{0, 40}, {1, 1}, {37, 37}, {79, 79}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "offset " << c.offset);
        StoryPtr story = Board({{100}, {100, 0.1, 0.9}, {100}}, {});
        Visual* middle = VisualAt(story.get(), 1);
        ASSERT_EQ(middle->SetFadeDuration(0.5, 0.75), 0u);
        ASSERT_EQ(AudibleAt(story.get(), 1)->SetFadeDuration(0.25, 0.5), 0u);
        ASSERT_EQ(middle->AddRampedOpacityNodeValue(0.5, 0.5), 0u);
        const std::string guid = middle->GetGUID().Get();
        const Span span = VisualSpan(story.get(), 1);
        const unsigned int total = Playable(story.get());
        unsigned int middlePlayable = 0;
        ASSERT_EQ(middle->GetNumPlayableFrames(kRate, kScale, &middlePlayable), 0u);
        ASSERT_EQ(story->SetFrameIndexPlayHeadLocation(span.start + c.offset, false), 0u);

        ASSERT_EQ(story->SplitEntryVisualAndAttachedEntryAudible(0), 0u);
        ASSERT_EQ(Count(story.get()), 4u);
        ASSERT_EQ(Count(story.get(), false), 4u);
        EXPECT_EQ(Playable(story.get()), total);
        Visual* first = VisualAt(story.get(), 1);
        Visual* second = VisualAt(story.get(), 2);
        EXPECT_EQ(second, middle);
        EXPECT_EQ(second->GetGUID().Get(), guid);
        EXPECT_NE(first->GetGUID().Get(), guid);
        EXPECT_EQ(VisualSpan(story.get(), 1).start, span.start);
        EXPECT_EQ(VisualSpan(story.get(), 1).duration, c.firstHalf);
        EXPECT_EQ(VisualSpan(story.get(), 2).start, span.start + c.firstHalf);
        EXPECT_EQ(VisualSpan(story.get(), 2).duration, middlePlayable - c.firstHalf);
        ExpectPairs(story.get());

        // Fades: the first half keeps the fade-in, the second the fade-out,
        // each capped to its length; opacity ramps are gone.
        const double firstSeconds = Seconds(c.firstHalf), secondSeconds = Seconds(middlePlayable - c.firstHalf);
        double in = 0, out = 0;
        ASSERT_EQ(first->GetFadeDuration(&in, &out), 0u);
        EXPECT_DOUBLE_EQ(in, std::min(0.5, firstSeconds));
        EXPECT_EQ(out, 0.0);
        ASSERT_EQ(second->GetFadeDuration(&in, &out), 0u);
        EXPECT_EQ(in, 0.0);
        EXPECT_DOUBLE_EQ(out, std::min(0.75, secondSeconds));
        ASSERT_EQ(AudibleAt(story.get(), 1)->GetFadeDuration(&in, &out), 0u);
        EXPECT_DOUBLE_EQ(in, std::min(0.25, firstSeconds));
        EXPECT_EQ(out, 0.0);
        for (Visual* half : {first, second}) {
            unsigned int nodes = 1;
            ASSERT_EQ(half->GetRampedOpacityNodeCount(&nodes), 0u);
            EXPECT_EQ(nodes, 0u);
        }
    }
}

// The dissolve into the split entry now leads into the first half: it is cut
// to the first half's playable length, or removed when 2 frames or fewer
// remain. The entry's own dissolve is fitted to the second half likewise.
TEST(StoryboardSplit, FitsTheNeighbouringDissolves) {
    struct Case {
        const char* name;
        unsigned int dissolve;
        int offset;                  // from the middle entry's nominal start; negative: from its nominal end
        unsigned int before, after;  // dissolve frames into the first half and out of the second
    } cases[] = {
        // With 30-frame dissolves the entry's pictures run 15 frames past
        // its nominal span on either side.
        {"10 frames after the start", 30, 10, 25, 30},
        {"45 frames after the start", 30, 45, 30, 30},
        {"10 frames before the end", 30, -10, 30, 25},
        {"1 frame before the end", 30, -1, 30, 16},
        {"1 frame before the end, 3-frame dissolves", 3, -1, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StoryPtr story = Board({{120}, {120}, {120}}, {c.dissolve, c.dissolve});
        ASSERT_EQ(TransitionFrames(story.get(), 0), c.dissolve);
        const Span span = VisualSpan(story.get(), 1);
        const unsigned int head = c.offset >= 0 ? span.start + c.offset : span.start + span.duration + c.offset;
        ASSERT_EQ(story->SetFrameIndexPlayHeadLocation(head, false), 0u);
        ASSERT_EQ(story->SplitEntryVisualAndAttachedEntryAudible(0), 0u);
        ASSERT_EQ(Count(story.get()), 4u);
        EXPECT_EQ(TransitionFrames(story.get(), 0), c.before);
        EXPECT_EQ(AudibleAt(story.get(), 0)->HasTransition(), c.before != 0);
        EXPECT_FALSE(VisualAt(story.get(), 1)->HasTransition());
        EXPECT_FALSE(AudibleAt(story.get(), 1)->HasTransition());
        EXPECT_EQ(TransitionFrames(story.get(), 2), c.after);
        EXPECT_EQ(AudibleAt(story.get(), 2)->HasTransition(), c.after != 0);
        ExpectPairs(story.get());
    }
}

TEST(StoryboardSplit, LoneEntries) {
    // A visual without an audible is split alone.
    StoryPtr story = NewStory();
    VisualPtr video = Video(80);
    ASSERT_EQ(story->SetPlayListEntryVisual(video.get(), 0, 0, true, nullptr), 0u);
    ASSERT_EQ(story->SetFrameIndexPlayHeadLocation(20, false), 0u);
    ASSERT_EQ(story->SplitEntryVisualAndAttachedEntryAudible(0), 0u);
    ASSERT_EQ(Count(story.get()), 2u);
    EXPECT_EQ(VisualSpan(story.get(), 0).duration, 20u);
    EXPECT_EQ(VisualSpan(story.get(), 1).duration, 60u);

    // A standalone sound on audible track 1 is split by SplitEntryAudible.
    AudiblePtr music = Sound(90);
    ASSERT_EQ(story->SetPlayListEntryAudible(music.get(), 1, 0, true, nullptr), 0u);
    ASSERT_EQ(story->SetFrameIndexPlayHeadLocation(0, false), 0u);
    ASSERT_EQ(story->SplitEntryAudible(1), 0u);
    ASSERT_EQ(Count(story.get(), false, 1), 2u);
    unsigned int start = 0, duration = 0;
    ASSERT_EQ(story->GetEntryStartAndDurationAudible(1, 1, &start, &duration, true), 0u);
    EXPECT_EQ(start, 45u);
    EXPECT_EQ(duration, 45u);
    EXPECT_NE(AudibleAt(story.get(), 0, 1)->GetGUID().Get(), AudibleAt(story.get(), 1, 1)->GetGUID().Get());
}

// Refusals leave the storyboard as it was.
TEST(StoryboardSplit, RefusalsChangeNothing) {
    StoryPtr story = Board({{1}, {100}, {100}}, {0, 30});
    const auto before = [&] {
        return std::vector<unsigned int>{Count(story.get()), Count(story.get(), false),
                                         TransitionFrames(story.get(), 1)};
    };
    const std::vector<unsigned int> counts = before();

    // A one-frame entry.
    ASSERT_EQ(story->SetFrameIndexPlayHeadLocation(0, false), 0u);
    EXPECT_EQ(story->SplitEntryVisualAndAttachedEntryAudible(0), 4u);
    // An audible attached to a visual.
    ASSERT_EQ(story->SetFrameIndexPlayHeadLocation(50, false), 0u);
    EXPECT_EQ(story->SplitEntryAudible(0), 4u);
    // No entry on the track.
    EXPECT_NE(story->SplitEntryVisualAndAttachedEntryAudible(5), 0u);
    EXPECT_EQ(before(), counts);

    // While a transition editor is out.
    SXMediaPlayerPlayListAssetEditingStoryboard* editor = nullptr;
    ASSERT_EQ(story->ExtractAssetEditingPlayList(17u, 0u, &editor), 0u);
    std::unique_ptr<SXMediaPlayerPlayListAssetEditingStoryboard> owned(editor);
    const double pointIn = [&] {
        double p = 0;
        VisualAt(story.get(), 1)->GetNormalizedPointIn(&p);
        return p;
    }();
    ASSERT_EQ(story->SetFrameIndexPlayHeadLocation(VisualSpan(story.get(), 1).start + 95, false), 0u);
    EXPECT_EQ(story->SplitEntryVisualAndAttachedEntryAudible(0), 4u);
    EXPECT_EQ(before(), counts);
    double p = -1;
    ASSERT_EQ(VisualAt(story.get(), 1)->GetNormalizedPointIn(&p), 0u);
    EXPECT_EQ(p, pointIn);
    EXPECT_EQ(story->ReleaseAssetEditingPlayList(editor), 0u);
}

// When the halves cannot be placed as a pair (the clip's sound is trimmed
// differently from its picture, so the halves differ in length), the entry,
// its sound and the dissolves around it are as they were.
TEST(StoryboardSplit, RefusedInsertionPutsEverythingBack) {
    StoryPtr story = Board({{100}, {100}, {100}}, {30, 30});
    Audible* sound = AudibleAt(story.get(), 1);
    ASSERT_EQ(sound->SetNormalizedPointIn(0.05), 0u);
    ASSERT_EQ(sound->AddRampedGainNodeValue(-1, 0.5, 0.5), 0u);
    ASSERT_EQ(story->ParsePlayList(SXMediaPlayerPlayList::TRACK_TYPE_ALL, -1, true), 0u);
    std::unique_ptr<Visual> visualBefore(Visual::Copy(VisualAt(story.get(), 1)));
    std::unique_ptr<Audible> soundBefore(Audible::Copy(sound));
    const Span span = VisualSpan(story.get(), 1);
    ASSERT_EQ(story->SetFrameIndexPlayHeadLocation(span.start + 5, false), 0u);

    EXPECT_EQ(story->SplitEntryVisualAndAttachedEntryAudible(0), 2u);
    EXPECT_EQ(Count(story.get()), 3u);
    EXPECT_EQ(Count(story.get(), false), 3u);
    EXPECT_TRUE(*VisualAt(story.get(), 1) == *visualBefore);
    EXPECT_TRUE(*AudibleAt(story.get(), 1) == *soundBefore);
    EXPECT_EQ(TransitionFrames(story.get(), 0), 30u);
    EXPECT_EQ(TransitionFrames(story.get(), 1), 30u);
    EXPECT_TRUE(AudibleAt(story.get(), 0)->HasTransition());
    EXPECT_EQ(VisualSpan(story.get(), 1).start, span.start);
    EXPECT_EQ(VisualSpan(story.get(), 1).duration, span.duration);
    unsigned int gainNodes = 0;
    ASSERT_EQ(AudibleAt(story.get(), 1)->GetRampedGainNodeCount(-1, &gainNodes), 0u);
    EXPECT_GT(gainNodes, 0u);
}

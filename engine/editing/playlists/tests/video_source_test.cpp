// The video source extracted from storyboards of numbered clips: its copy
// and window, trimming against the transitions at both ends, the window
// slides, speed edits against the exact rational ramp model of the ramp
// tests (the storyboard's length and the source frame of every playlist
// frame), the template rules, direction and clip audio, and what a refused
// edit leaves behind. A title on visual track 1 above the edited clip must
// keep its place relative to the clip.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../../tests/SpeedRampModel.h"
#include "ClipFiles.h"
#include "StoryboardFixtures.h"
#include "kavro/editing/SXMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualTitle.h"
#include "kavro/entries/SXMediaPlayerStringAttribute.h"
#include "kavro/playlist/SXMediaPlayerPlayListRenderInfoVisual.h"
#include "kavro/playlist/SXMediaPlayerSerializationObject.h"
#include "kavro/serialization/SXMediaPlayerImporterUserData.h"
#include "kavro/testing/Support.h"

using namespace storyboard_test;
using namespace speed_ramp_model;
using Source = SXMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo;
using SourcePtr = std::unique_ptr<Source>;
using Node = SXMediaPlayerSerializationObject;

namespace T = kavro::testing;

namespace {

// A storyboard of ffmpeg's clips joined by the dissolves given.
StoryPtr FileBoard(const std::vector<ClipSpec>& clips, const std::vector<unsigned int>& dissolves) {
    StoryPtr story = NewStory();
    unsigned int index = 0;
    for (const ClipSpec& clip : clips) {
        VisualPtr v = FileVideo(clip.frames, clip.in, clip.out);
        AudiblePtr a = FileSound(clip.frames, clip.in, clip.out);
        if (!v || !a)
            return nullptr;
        EXPECT_EQ(story->SetPlayListEntryVisualAndAudible(v.get(), a.get(), 0, index++, 0, nullptr, nullptr), 0u);
    }
    for (unsigned int i = 0; i < dissolves.size(); ++i) {
        if (dissolves[i])
            Dissolve(story.get(), i, dissolves[i]);
    }
    return story;
}

// The source frame the storyboard shows at `frame` on visual track 0, from
// its render record.
long long StoryboardSourceFrame(Story* story, unsigned int frame, const SXMediaPlayerCrossPlatformGUID& clip) {
    SXMediaPlayerPlayListRenderInfoVisual record;
    if (story->GetFrameIndexRenderInfo(frame, &record, false, SXMediaPlayerEnums::RENDERQUALITY_PLAYBACK) != 0)
        return -2;
    for (auto* node : record.nodes) {
        auto* video = dynamic_cast<SXMediaPlayerPlayListRenderInfoVisualNodeVideo*>(node);
        if (video && video->entryGUID == clip)
            return video->sourceFrameIndex;
    }
    return -1;
}

// A storyboard whose video at `position` is extracted as a video source;
// released and deleted at the end of the test.
struct Extracted {
    Extracted(const std::vector<ClipSpec>& clips, const std::vector<unsigned int>& dissolves, unsigned int position,
              unsigned int titleAt = 0)
        : story(FileBoard(clips, dissolves)) {
        if (!story)
            return;
        if (titleAt)
            PlaceTitle(position, titleAt);
        Extract(position);
    }
    explicit Extracted(StoryPtr board, unsigned int position) : story(std::move(board)) { Extract(position); }
    ~Extracted() {
        if (source && story)
            story->ReleaseAssetEditingPlayList(source.get());
    }
    void Extract(unsigned int position) {
        SXMediaPlayerPlayListAssetEditingStoryboard* out = nullptr;
        EXPECT_EQ(story->ExtractAssetEditingPlayList(10u, position, &out), 0u);
        source.reset(static_cast<Source*>(out));
    }
    // A 30-frame title on visual track 1, `offset` frames into clip `index`.
    void PlaceTitle(unsigned int index, unsigned int offset = 10) {
        unsigned int start = 0, duration = 0;
        ASSERT_EQ(story->GetEntryStartAndDurationActualVisual(0, index, &start, &duration, true), 0u);
        SXMediaPlayerStringAttribute style;
        std::unique_ptr<SXMediaPlayerPlayListEntryVisualTitle> title(
            SXMediaPlayerPlayListEntryVisualTitle::Create("Over the clip", &style));
        ASSERT_TRUE(title);
        ASSERT_EQ(title->SetFrameRateAndScale(kRate, kScale), 0u);
        ASSERT_EQ(title->SetOriginalNumFrames(30), 0u);
        ASSERT_EQ(story->SXMediaPlayerPlayList::SetPlayListEntryVisualAtPlayListFrameIndex(
                      title.get(), 1, start + offset, true, true, true, true, nullptr),
                  0u);
    }
    // The source frame clip `index` shows where the title starts: the
    // storyboard keeps a title on the frame of its clip it was put on.
    long long TitleOffset(unsigned int index) {
        unsigned int clipStart = 0, titleStart = 0, duration = 0, count = 0;
        EXPECT_EQ(story->GetEntryStartAndDurationActualVisual(0, index, &clipStart, &duration, true), 0u);
        story->GetNumVisualTrackEntries(1, &count);
        for (unsigned int i = 0; i < count; ++i) {
            if (VisualAt(story.get(), i, 1)->GetType() == SXMediaPlayerPlayListEntry::TypeVisualTitle) {
                EXPECT_EQ(story->GetEntryStartAndDurationActualVisual(1, i, &titleStart, &duration, true), 0u);
            }
        }
        return StoryboardSourceFrame(story.get(), titleStart, VisualAt(story.get(), index)->GetGUID());
    }
    StoryPtr story;
    SourcePtr source;
};

unsigned int Total(SXMediaPlayerPlayList* list) {
    unsigned int total = 0;
    EXPECT_EQ(list->GetTotalNumPlayableFrames(&total), 0u);
    return total;
}

}  // namespace

TEST(VideoSource, ExtractionShowsTheWholeClipWithTheTrimAsWindow) {
    Extracted x({{120}, {400, 0.25, 0.75}, {90}}, {}, 1);
    ASSERT_TRUE(x.source);
    Source* source = x.source.get();
    Visual* clip = VisualAt(x.story.get(), 1);
    EXPECT_EQ(source->GetType(), 10u);
    EXPECT_TRUE(source->SupportsSubframeRendering());
    EXPECT_TRUE(source->IsEditingPrimaryEntry(clip));
    EXPECT_TRUE(x.story->IsExtractedAssetEditingPlayList(clip, 10));
    EXPECT_EQ(Window(source), std::make_pair(0.25, 0.75));
    EXPECT_EQ(Total(source), 400u);

    // The copy spans the clip without opacity ramp or fades.
    ASSERT_EQ(x.source->AddRampedOpacityNodeValue(0.5, 0.2), 0u);
    ASSERT_EQ(x.source->SetOpacityFadeDuration(0.5, 0.5), 0u);
    Visual* copy = VisualAt(source, 0);
    EXPECT_EQ(Points(copy), std::make_pair(0.0, 1.0));
    unsigned int nodes = 0;
    copy->GetRampedOpacityNodeCount(&nodes);
    EXPECT_EQ(nodes, 0u);
    clip->GetRampedOpacityNodeCount(&nodes);
    EXPECT_EQ(nodes, 1u);
    double fadeIn = 0, fadeOut = 0;
    copy->GetFadeDuration(&fadeIn, &fadeOut);
    EXPECT_EQ(fadeIn, 0.0);

    unsigned int kind = 0, track = 9, index = 9;
    ASSERT_EQ(source->GetSelectionIdentifiers(&kind, &track, &index, true), 0u);
    EXPECT_EQ(kind, 10u);
    EXPECT_EQ(track, 0u);
    EXPECT_EQ(index, 1u);

    // The storyboard's play head at the clip's first frame is the window's
    // start; the source's play head at its point in reports that frame back.
    unsigned int start = 0, duration = 0;
    ASSERT_EQ(x.story->GetEntryStartAndDurationActualVisual(0, 1, &start, &duration, true), 0u);
    ASSERT_EQ(x.story->SetFrameIndexPlayHeadLocation(start, true), 0u);
    double head = 0;
    source->GetNormalizedPlayHeadLocation(&head);
    EXPECT_NEAR(head, 0.25, 1.0 / 400);
    ASSERT_EQ(x.story->SetFrameIndexPlayHeadLocation(0, true), 0u);
    ASSERT_EQ(source->SetNormalizedPlayHeadLocation(0.25, true), 0u);
    unsigned int reported = 0;
    x.story->GetFrameIndexPlayHeadLocation(&reported);
    EXPECT_EQ(reported, start);
    ASSERT_EQ(source->SetNormalizedPlayHeadLocation(1.0, true), 0u);
    x.story->GetFrameIndexPlayHeadLocation(&reported);
    EXPECT_LE(reported, start + duration);

    // A time code counted from the clip's start.
    std::string text;
    ASSERT_EQ(source->SetFrameIndexPlayHeadLocation(30, true), 0u);
    ASSERT_EQ(source->GetPlayHeadLocation(SXMediaPlayerEnums::TEMPORALFORMAT_FRAMES, &text), 0u);
    EXPECT_EQ(text, "00:00:01:00");
    EXPECT_EQ(source->GetPlayHeadLocation(SXMediaPlayerEnums::TEMPORALFORMAT_FRAMES, nullptr), 2u);

    // Detached: the storyboard's entry is forgotten.
    ASSERT_EQ(x.story->ReleaseAssetEditingPlayList(source), 0u);
    EXPECT_FALSE(source->IsEditingPrimaryEntry(clip));
    EXPECT_EQ(source->AddRampedOpacityNodeValue(0.5, 0.2), 5u);
    EXPECT_EQ(source->SetOpacity(0.5), 0u);  // the copy alone
    double opacity = 0;
    clip->GetOpacity(&opacity);
    EXPECT_EQ(opacity, 1.0);
    x.source.reset();
}

TEST(VideoSource, CreationRefusesPairsThatDisagree) {
    struct Case {
        const char* what;
        unsigned int audibleFrames;
        double visualTransition, audibleTransition;  // seconds; 0 for none
        bool made;
    };
    const Case cases[] = {
        {"equal", 300, 0, 0, true},
        {"sound one frame longer", 301, 0, 0, false},
        {"transitions within 1e-9 s", 300, 2.0, 2.0000000005, true},
        {"transitions 10 ms apart", 300, 2.0, 2.01, false},
        {"only the picture has one", 300, 2.0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VisualPtr v = FileVideo(300, 0.25, 0.75);
        AudiblePtr a = FileSound(c.audibleFrames);
        if (c.visualTransition > 0) {
            SXMediaPlayerPlayListEntryTransitionVisualDissolve t;
            t.SetDurationSeconds(c.visualTransition);
            v->SetTransition(&t);
        }
        if (c.audibleTransition > 0) {
            SXMediaPlayerPlayListEntryTransitionAudibleDissolve t;
            t.SetDurationSeconds(c.audibleTransition);
            a->SetTransition(&t);
        }
        SourcePtr s(Source::Create(nullptr, nullptr, nullptr, nullptr,
                                   static_cast<SXMediaPlayerPlayListEntryVisualVideo*>(v.get()), a.get(), nullptr,
                                   nullptr));
        EXPECT_EQ(s != nullptr, c.made);
    }
    VisualPtr v = FileVideo(300);
    AudiblePtr a = FileSound(300);
    auto* video = static_cast<SXMediaPlayerPlayListEntryVisualVideo*>(v.get());
    EXPECT_EQ(Source::Create(nullptr, nullptr, nullptr, nullptr, video, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(Source::Create(nullptr, nullptr, v.get(), nullptr, video, a.get(), nullptr, nullptr), nullptr);

    // Unlinked, an edit reaches the entries and no storyboard.
    SourcePtr s(Source::Create(nullptr, nullptr, nullptr, nullptr, video, a.get(), nullptr, nullptr));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->SetOpacity(0.5), 0u);
    double opacity = 0;
    v->GetOpacity(&opacity);
    EXPECT_EQ(opacity, 0.5);
    unsigned int track = 9, index = 9;
    EXPECT_EQ(s->GetSelectionIdentifiers(nullptr, &track, &index, true), 0u);
    EXPECT_EQ(track + index, 0u);
    EXPECT_EQ(s->ReleaseSourceBinAsset(nullptr, a.get()), 2u);
    EXPECT_TRUE(s->EditingVisualEntry(nullptr));  // forgotten all the same
    EXPECT_EQ(s->GetSelectionIdentifiers(nullptr, nullptr, nullptr, true), 4u);
}

TEST(VideoSource, PointSettersLeaveMoreThanTheTransitions) {
    // Clip 1 of 300 frames trimmed to [0, 0.5] between a 30-frame dissolve
    // into it and a 15-frame dissolve out of it: 45 frames of transitions.
    Extracted x({{300}, {300, 0.0, 0.5}, {300}}, {30, 15}, 1, 120);
    ASSERT_TRUE(x.source);
    Source* source = x.source.get();
    Visual* clip = VisualAt(x.story.get(), 1);
    const long long title = x.TitleOffset(1);
    const unsigned int total = Total(x.story.get());

    EXPECT_EQ(source->SetNormalizedPointIn(0.45, false), 2u);
    EXPECT_EQ(Points(clip).first, 0.0);
    EXPECT_EQ(source->SetNormalizedPointIn(-0.1, true), 2u);
    EXPECT_EQ(source->SetNormalizedPointOut(1.2, true), 2u);

    // Clamped: 44 frames (the transitions' 45 less one) before the point out.
    ASSERT_EQ(source->SetNormalizedPointIn(0.45, true), 0u);
    EXPECT_DOUBLE_EQ(Points(clip).first, (150.0 - 44.0) / 300.0);
    EXPECT_DOUBLE_EQ(Window(source).first, Points(clip).first);
    EXPECT_DOUBLE_EQ(Points(AudibleAt(x.story.get(), 1)).first, Points(clip).first);
    unsigned int frame = 0;
    ASSERT_EQ(source->GetFrameIndexPointIn(&frame), 0u);
    EXPECT_EQ(frame, 106u);  // 299 x 106 / 300 = 105.6
    EXPECT_EQ(Total(x.story.get()), total - 106);
    EXPECT_EQ(x.TitleOffset(1), title);

    // Frame forms and the play-head forms.
    ASSERT_EQ(source->SetFrameIndexPointIn(30, false), 0u);
    EXPECT_DOUBLE_EQ(Points(clip).first, 30.0 / 299.0);
    ASSERT_EQ(source->SetNormalizedPlayHeadLocation(0.9, true), 0u);
    ASSERT_EQ(source->SetPointOutToCurrentPlayHeadLocation(), 0u);
    double head = 0;
    source->GetNormalizedPlayHeadLocation(&head);
    EXPECT_DOUBLE_EQ(Points(clip).second, head);
    EXPECT_EQ(x.TitleOffset(1), title);
}

TEST(VideoSource, WindowSlides) {
    Extracted x({{120}, {300, 0.2, 0.5}, {120}}, {}, 1, 10);
    ASSERT_TRUE(x.source);
    Source* source = x.source.get();
    Visual* clip = VisualAt(x.story.get(), 1);
    const long long title = x.TitleOffset(1);
    const unsigned int total = Total(x.story.get());
    ASSERT_EQ(source->TransposeNormalizedTerminalPoints(0.1, false), 0u);
    EXPECT_NEAR(Points(clip).first, 0.1, 1e-12);
    EXPECT_EQ(x.TitleOffset(1), title);
    EXPECT_EQ(Total(x.story.get()), total);
    EXPECT_EQ(source->TransposeNormalizedTerminalPoints(0.8, false), 2u);
    EXPECT_NEAR(Points(clip).first, 0.1, 1e-12);
    ASSERT_EQ(source->TransposeNormalizedTerminalPoints(0.8, true), 0u);
    EXPECT_NEAR(Points(clip).first, 0.7, 1e-12);
    EXPECT_NEAR(Points(clip).second, 1.0, 1e-12);
    EXPECT_NEAR(Window(source).first, 0.7, 1e-12);
    EXPECT_NEAR(Points(AudibleAt(x.story.get(), 1)).first, 0.7, 1e-12);
    EXPECT_EQ(Total(x.story.get()), total);
    // Template rules: the frame-index slide refuses any locked extraction.
    EXPECT_EQ(source->TransposeTemplateLockedNormalizedTerminalPoints(0.1), 4u);
    double low = 0, high = 0;
    EXPECT_EQ(source->GetExtentOfNormedSourceCoverageOfLiveArea(&low, &high), 4u);
}

TEST(VideoSource, SpeedEditsFollowTheRampModel) {
    const Context ctx{kRate, kScale, kRate, kScale, "29.97"};
    struct Case {
        const char* what;
        std::vector<ModelNode> model;
    };
    const Case cases[] = {
        {"speed 0.5", {{Q(0), Q(1, 2)}}},
        {"speed 2", {{Q(0), Q(2)}}},
        {"two nodes", {{Q(0), Q(1)}, {Q(1), Q(2)}}},
        {"reversed at speed 2", {{Q(1), Q(2)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Extracted x({{90}, {240}, {60}}, {}, 1, 10);
        ASSERT_TRUE(x.source);
        Source* source = x.source.get();
        const long long title = x.TitleOffset(1);
        if (std::string(c.what) == "two nodes") {
            ASSERT_EQ(source->SetRampedSpeedNodeNormedPositionAndSpeed(0, 0.0, 1.0), 0u);
            ASSERT_EQ(source->AddRampedSpeedNode(0), 0u);
            ASSERT_EQ(source->SetRampedSpeedNodeNormedPositionAndSpeed(1, 1.0, 2.0), 0u);
        } else {
            ASSERT_EQ(source->SetSpeed(ToDouble(c.model[0].speed)), 0u);
            if (c.model[0].position == 1) {
                ASSERT_EQ(source->SetPlaybackBeginsInForwardDirection(false), 0u);
            }
        }
        const Model model{c.model, Q(240), ctx};
        const long long length =
            std::max<long long>(1, static_cast<long long>(Floor(Snap(model.Total(), kFrameEpsilon))));
        Visual* clip = VisualAt(x.story.get(), 1);
        unsigned int frames = 0, sound = 0;
        ASSERT_EQ(clip->GetNumPlayableFrames(kRate, kScale, &frames), 0u);
        EXPECT_EQ(frames, length);
        ASSERT_EQ(AudibleAt(x.story.get(), 1)->GetNumPlayablePlayListFrames(kRate, kScale, &sound), 0u);
        EXPECT_EQ(sound, frames);
        EXPECT_EQ(Total(x.story.get()), 90 + length + 60);
        EXPECT_EQ(Total(source), length);
        for (long long p = 0; p < length; ++p)
            ASSERT_EQ(StoryboardSourceFrame(x.story.get(), 90 + p, clip->GetGUID()), model.SourceFrame(p)) << p;
        // The title stays on its source frame (within the whole frames of a
        // ramp); played backwards, on its playlist frame.
        if (c.model[0].position == 0) {
            EXPECT_NEAR(x.TitleOffset(1), title, 2);
        }
    }
}

TEST(VideoSource, SpeedRulesKeyframesAndDirection) {
    Extracted x({{90}, {240}, {60}}, {}, 1);
    ASSERT_TRUE(x.source);
    Source* source = x.source.get();
    Visual* clip = VisualAt(x.story.get(), 1);
    EXPECT_EQ(source->SetSpeed(0), 2u);
    EXPECT_EQ(source->SetSpeed(-1), 2u);
    ASSERT_EQ(source->SetSpeed(2.0), 0u);
    x.story->ClearPlayListPropertiesHaveChanged();
    EXPECT_EQ(source->SetSpeed(2.0), 0u);
    EXPECT_FALSE(x.story->PlayListPropertiesHaveChanged());

    // A keyframe at the play head, then its removal: one node left, the
    // multiplier back at 1.
    ASSERT_EQ(source->SetNormalizedPlayHeadLocation(0.5, true), 0u);
    ASSERT_EQ(source->SetSpeedKeyframeAtCurrentPlayheadLocationUnequivocal(0.5), 0u);
    unsigned int count = 0;
    ASSERT_EQ(source->GetRampedSpeedNodeCount(&count), 0u);
    ASSERT_GE(count, 2u);
    for (int round = 0; round < 4 && count > 1; ++round) {
        double next = 0;
        ASSERT_EQ(source->SetNormalizedPlayHeadLocation(0.0, true), 0u);
        ASSERT_EQ(source->GetNormalizedPlaybackLocationOfNextSpeedKeyframeUnequivocal(1, &next), 0u);
        ASSERT_EQ(source->SetNormalizedPlayHeadLocation(next, true), 0u);
        EXPECT_TRUE(source->CurrentPlayheadLocationIsSpeedKeyframeUnequivocal());
        ASSERT_EQ(source->RemoveSpeedKeyframeAtCurrentPlayheadLocationUnequivocal(), 0u);
        ASSERT_EQ(source->GetRampedSpeedNodeCount(&count), 0u);
    }
    EXPECT_EQ(count, 1u);
    double multiplier = 0;
    ASSERT_EQ(source->GetSpeedMultiplier(&multiplier), 0u);
    EXPECT_EQ(multiplier, 1.0);

    // Backwards: the window [0.2, 0.7] becomes [0.3, 0.8].
    Extracted y({{90}, {240, 0.2, 0.7}, {60}}, {}, 1);
    ASSERT_TRUE(y.source);
    bool forward = false;
    ASSERT_EQ(y.source->GetPlaybackBeginsInForwardDirection(&forward), 0u);
    EXPECT_TRUE(forward);
    ASSERT_EQ(y.source->SetPlaybackBeginsInForwardDirection(false), 0u);
    ASSERT_EQ(y.source->GetPlaybackBeginsInForwardDirection(&forward), 0u);
    EXPECT_FALSE(forward);
    EXPECT_NEAR(Window(y.source.get()).first, 0.3, 1e-12);
    EXPECT_NEAR(Window(y.source.get()).second, 0.8, 1e-12);
    EXPECT_NEAR(Points(VisualAt(y.story.get(), 1)).first, 0.3, 1e-12);
    EXPECT_EQ(y.source->GetPlaybackBeginsInForwardDirection(nullptr), 2u);
    (void)clip;
}

TEST(VideoSource, TemplateLockedExtraction) {
    Extracted x({{90}, {240, 0.25, 0.75}, {60}}, {}, 1);
    ASSERT_TRUE(x.source);
    Source* source = x.source.get();
    Visual* clip = VisualAt(x.story.get(), 1);
    ASSERT_EQ(clip->SetTemplateRestriction(SXMediaPlayerPlayListEntry::TemplateRestrictionReplacementOptional), 0u);
    ASSERT_EQ(x.story->SetTemplateLockState(SXMediaPlayerPlayList::TEMPLATE_LOCK_STATE_LOCKED), 0u);

    EXPECT_EQ(source->SetRampedSpeedNodeSpeed(0, 2.0), 40u);
    EXPECT_EQ(source->SetSpeed(2.0), 40u);
    EXPECT_EQ(source->SetNormalizedPointIn(0.3, true), 40u);
    EXPECT_EQ(source->TransposeFrameIndexTerminalPoints(3, true), 40u);
    EXPECT_EQ(source->SetTemplateRestriction(SXMediaPlayerPlayListEntry::TemplateRestrictionNone), 4u);
    EXPECT_EQ(source->SetOpacity(0.5), 0u);  // ReplacementOptional takes property edits

    // The multiplier keeps the template window's duration; the source's
    // window follows the entry's new trims.
    unsigned int before = 0, after = 0;
    ASSERT_EQ(clip->GetNumPlayableFrames(kRate, kScale, &before), 0u);
    ASSERT_EQ(source->SetSpeedMultiplier(2.0), 0u);
    ASSERT_EQ(clip->GetNumPlayableFrames(kRate, kScale, &after), 0u);
    EXPECT_NEAR(static_cast<double>(after), before, 1.0);
    EXPECT_EQ(Window(source), Points(clip));
    double multiplier = 0;
    source->GetSpeedMultiplier(&multiplier);
    EXPECT_GT(multiplier, 1.0);

    ASSERT_EQ(clip->SetTemplateRestriction(SXMediaPlayerPlayListEntry::TemplateRestrictionReplacementRequired), 0u);
    EXPECT_EQ(source->SetOpacity(0.25), 4u);
    EXPECT_EQ(source->SetSpeedMultiplier(1.0), 4u);
    double opacity = 0;
    clip->GetOpacity(&opacity);
    EXPECT_EQ(opacity, 0.5);
}

// A template-locked extraction slides its window through the clip: the
// clip keeps its length and place while the part of the source it shows
// moves, and the coverage query follows.
TEST(VideoSource, TemplateLockedSlideAndCoverage) {
    Extracted x({{90}, {240, 0.25, 0.75}, {60}}, {}, 1, 10);
    ASSERT_TRUE(x.source);
    Source* source = x.source.get();
    Visual* clip = VisualAt(x.story.get(), 1);
    ASSERT_EQ(clip->SetTemplateRestriction(SXMediaPlayerPlayListEntry::TemplateRestrictionReplacementOptional), 0u);
    ASSERT_EQ(x.story->SetTemplateLockState(SXMediaPlayerPlayList::TEMPLATE_LOCK_STATE_LOCKED), 0u);
    const unsigned int total = Total(x.story.get());
    unsigned int titleStart = 0, duration = 0, count = 0;
    ASSERT_EQ(x.story->GetNumVisualTrackEntries(1, &count), 0u);
    for (unsigned int i = 0; i < count; ++i) {
        if (VisualAt(x.story.get(), i, 1)->GetType() == SXMediaPlayerPlayListEntry::TypeVisualTitle) {
            ASSERT_EQ(x.story->GetEntryStartAndDurationActualVisual(1, i, &titleStart, &duration, true), 0u);
        }
    }

    double low = 0, high = 0;
    ASSERT_EQ(source->GetExtentOfNormedSourceCoverageOfLiveArea(&low, &high), 0u);
    EXPECT_NEAR(low, 0.25, 1e-9);
    EXPECT_NEAR(high, 0.75, 1e-9);

    struct Case {
        double shift;
        double in, out;  // the window after the slide
    };
    // The last slide would pass the clip's end: it stops there.
    const Case cases[] = {{0.1, 0.35, 0.85}, {-0.3, 0.05, 0.55}, {0.7, 0.5, 1.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "shift " << c.shift);
        ASSERT_EQ(source->TransposeTemplateLockedNormalizedTerminalPoints(c.shift), 0u);
        EXPECT_NEAR(Points(clip).first, c.in, 1e-9);
        EXPECT_NEAR(Points(clip).second, c.out, 1e-9);
        EXPECT_EQ(Window(source), Points(clip));
        EXPECT_NEAR(Points(AudibleAt(x.story.get(), 1)).first, c.in, 1e-9);
        EXPECT_EQ(Points(VisualAt(source, 0)), std::make_pair(0.0, 1.0));
        EXPECT_EQ(Points(AudibleAt(source, 0)), std::make_pair(0.0, 1.0));
        EXPECT_EQ(Total(x.story.get()), total);
        // The clip's first frame shows the window's start; the title keeps
        // its storyboard frame.
        EXPECT_EQ(StoryboardSourceFrame(x.story.get(), 90, clip->GetGUID()), std::lround(c.in * 240));
        unsigned int index = 0, start = 0;
        ASSERT_EQ(x.story->GetEntryIndexVisual(1, titleStart, &index, true), 0u);
        ASSERT_EQ(x.story->GetEntryStartAndDurationActualVisual(1, index, &start, &duration, true), 0u);
        EXPECT_EQ(start, titleStart);
        EXPECT_EQ(VisualAt(x.story.get(), index, 1)->GetType(), SXMediaPlayerPlayListEntry::TypeVisualTitle);
        ASSERT_EQ(source->GetExtentOfNormedSourceCoverageOfLiveArea(&low, &high), 0u);
        EXPECT_NEAR(low, c.in, 1e-9);
        EXPECT_NEAR(high, c.out, 1e-9);
    }
}

// Plain property edits reach the storyboard's clip and the source's copy
// and mark the storyboard; a refusal of the clip stops before the copy and
// marks nothing.
TEST(VideoSource, PropertyEditsReachTheClipAndTheCopy) {
    Extracted x({{90}, {240}, {60}}, {}, 1);
    ASSERT_TRUE(x.source);
    Source* source = x.source.get();
    auto* clip = static_cast<SXMediaPlayerPlayListEntryVisualVideo*>(VisualAt(x.story.get(), 1));
    auto* copy = static_cast<SXMediaPlayerPlayListEntryVisualVideo*>(VisualAt(source, 0));
    using Video = SXMediaPlayerPlayListEntryVisualVideo;
    // Reads one setting of a video entry or of the source, as a double.
    struct Case {
        const char* what;
        std::function<unsigned int(Source*)> edit;
        std::function<double(Video*)> entry;
        std::function<double(Source*)> source;
        double expected;
    };
    auto number = [](auto read) {
        double value = -1;
        return read(&value) == 0 ? value : -2.0;
    };
    auto flag = [](auto read) {
        bool value = false;
        return read(&value) == 0 ? double(value) : -2.0;
    };
    const Case cases[] = {
        {"disengage", [](Source* s) { return s->EngageKronos(false); },
         [](Video* v) { return double(v->KronosIsEngaged()); }, [](Source* s) { return double(s->KronosIsEngaged()); },
         0.0},
        {"scale", [](Source* s) { return s->SetKronosScale(0.75); },
         [&](Video* v) { return number([&](double* d) { return v->GetKronosScale(d); }); },
         [&](Source* s) { return number([&](double* d) { return s->GetKronosScale(d); }); }, 0.75},
        {"strength", [](Source* s) { return s->SetKronosStrength(1.5); },
         [&](Video* v) { return number([&](double* d) { return v->GetKronosStrength(d); }); },
         [&](Source* s) { return number([&](double* d) { return s->GetKronosStrength(d); }); }, 1.5},
        {"shutter time", [](Source* s) { return s->SetKronosShutterTime(0.25); },
         [&](Video* v) { return number([&](double* d) { return v->GetKronosShutterTime(d); }); },
         [&](Source* s) { return number([&](double* d) { return s->GetKronosShutterTime(d); }); }, 0.25},
        {"shutter samples", [](Source* s) { return s->SetKronosShutterSamples(8.0); },
         [&](Video* v) { return number([&](double* d) { return v->GetKronosShutterSamples(d); }); },
         [&](Source* s) { return number([&](double* d) { return s->GetKronosShutterSamples(d); }); }, 8.0},
        {"auto shutter", [](Source* s) { return s->SetKronosAutoShutterTime(true); },
         [&](Video* v) { return flag([&](bool* b) { return v->GetKronosAutoShutterTime(b); }); },
         [&](Source* s) { return flag([&](bool* b) { return s->GetKronosAutoShutterTime(b); }); }, 1.0},
        {"swap channels", [](Source* s) { return s->SetSwapChannels(true); },
         [&](Video* v) { return flag([&](bool* b) { return v->GetSwapChannels(b); }); },
         [&](Source* s) { return flag([&](bool* b) { return s->GetSwapChannels(b); }); }, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NE(c.entry(clip), c.expected);
        x.story->ClearPlayListPropertiesHaveChanged();
        ASSERT_EQ(c.edit(source), 0u);
        EXPECT_EQ(c.entry(clip), c.expected);
        EXPECT_EQ(c.entry(copy), c.expected);
        EXPECT_EQ(c.source(source), c.expected);
        EXPECT_TRUE(x.story->PlayListPropertiesHaveChanged());
    }

    // The telemetry overlay: this build has no overlay engine, so adding a
    // file is refused by the clip (which keeps the overlay it made); the
    // copy is not asked and the storyboard is not marked.
    x.story->ClearPlayListPropertiesHaveChanged();
    unsigned int index = 9;
    EXPECT_EQ(source->AddFileToTelemetryEntry("ride.gpx", &index), 4u);
    EXPECT_TRUE(clip->TelemetryRenderingIsEnabled());
    EXPECT_FALSE(copy->TelemetryRenderingIsEnabled());
    EXPECT_TRUE(source->TelemetryRenderingIsEnabled());
    EXPECT_FALSE(x.story->PlayListPropertiesHaveChanged());
    unsigned int files = 0;
    EXPECT_EQ(source->GetNumberOfTelemetryEntryFiles(&files), 1u);  // the overlay refuses
    ASSERT_EQ(source->TelemetryRenderingEnabled(false), 0u);
    EXPECT_FALSE(source->TelemetryRenderingIsEnabled());
    EXPECT_TRUE(x.story->PlayListPropertiesHaveChanged());
    x.story->ClearPlayListPropertiesHaveChanged();
    EXPECT_EQ(source->ConfigureTelemetryEntry(), 1u);
    EXPECT_FALSE(x.story->PlayListPropertiesHaveChanged());

    // Detached, the source answers 5 for what needs the clip.
    ASSERT_EQ(x.story->ReleaseAssetEditingPlayList(source), 0u);
    EXPECT_EQ(source->SetKronosScale(0.5), 5u);
    double value = 0;
    EXPECT_EQ(source->GetKronosScale(&value), 5u);
    EXPECT_FALSE(source->KronosIsEngaged());
    x.source.reset();
}

// The look's importer user data: a change of the codec's data marks the
// storyboard, the data it already holds does not.
TEST(VideoSource, ImporterUserDataMarksTheStoryboardOnlyForAChange) {
    using SXHD = SXMediaPlayerImporterUserDataSXHD;
    Extracted x({{90}, {240}, {60}}, {}, 1);
    ASSERT_TRUE(x.source);
    Source* source = x.source.get();
    auto* clip = static_cast<SXMediaPlayerPlayListEntryVisualVideo*>(VisualAt(x.story.get(), 1));
    auto* copy = static_cast<SXMediaPlayerPlayListEntryVisualVideo*>(VisualAt(source, 0));
    const unsigned char first[12] = {'L', 'O', 'O', 'K', 4, 0, 0, 0, 1, 2, 3, 4};
    const unsigned char second[12] = {'L', 'O', 'O', 'K', 4, 0, 0, 0, 9, 8, 7, 6};
    std::unique_ptr<SXHD> a(SXHD::Create(first, sizeof first)), b(SXHD::Create(second, sizeof second));
    // The bytes an entry holds, or empty.
    auto held = [](SXMediaPlayerPlayListEntryVisualVideo* v) {
        std::unique_ptr<SXHD> out(SXHD::Create());
        if (v->GetImporterUserData(out.get(), nullptr) != 0)
            return std::string();
        return std::string(reinterpret_cast<const char*>(out->Buffer()), out->Size());
    };
    const std::string firstBytes(reinterpret_cast<const char*>(first), sizeof first);
    const std::string secondBytes(reinterpret_cast<const char*>(second), sizeof second);

    // The first data on a clip that held none: stored, and only a change
    // from one codec data to another counts.
    x.story->ClearPlayListPropertiesHaveChanged();
    ASSERT_EQ(source->SetImporterUserData(a.get()), 0u);
    EXPECT_EQ(held(clip), firstBytes);
    EXPECT_EQ(held(copy), firstBytes);
    EXPECT_FALSE(x.story->PlayListPropertiesHaveChanged());
    int subtype = 0;
    ASSERT_EQ(source->GetImporterUserData(nullptr, &subtype), 0u);
    EXPECT_EQ(static_cast<unsigned int>(subtype), SXHD::kCode);

    // Other data: a change.
    ASSERT_EQ(source->SetImporterUserData(b.get()), 0u);
    EXPECT_EQ(held(clip), secondBytes);
    EXPECT_EQ(held(copy), secondBytes);
    EXPECT_TRUE(x.story->PlayListPropertiesHaveChanged());

    // The data the clip holds (equal by the codec data's identity): no
    // change, no mark.
    x.story->ClearPlayListPropertiesHaveChanged();
    clip->LockImporterUserData();
    SXMediaPlayerImporterUserData* own = clip->ImporterUserData();
    clip->UnlockImporterUserData();
    ASSERT_EQ(source->SetImporterUserData(own), 0u);
    EXPECT_EQ(held(clip), secondBytes);
    EXPECT_EQ(held(copy), secondBytes);
    EXPECT_FALSE(x.story->PlayListPropertiesHaveChanged());

    // Without receptiveness (a required replacement of a locked template)
    // the data is refused.
    ASSERT_EQ(clip->SetTemplateRestriction(SXMediaPlayerPlayListEntry::TemplateRestrictionReplacementRequired), 0u);
    ASSERT_EQ(x.story->SetTemplateLockState(SXMediaPlayerPlayList::TEMPLATE_LOCK_STATE_LOCKED), 0u);
    EXPECT_EQ(source->SetImporterUserData(a.get()), 4u);
    EXPECT_EQ(held(clip), secondBytes);
}

TEST(VideoSource, ClipAudio) {
    // The clip's sound replaced by silence.
    StoryPtr board = FileBoard({{90}}, {});
    VisualPtr v = FileVideo(120);
    AudiblePtr silence(
        SXMediaPlayerPlayListEntryAudibleSilence::CreateUsingNumberOfVideoFrames(kRate, kScale, 120, 48000));
    ASSERT_EQ(board->SetPlayListEntryVisualAndAudible(v.get(), silence.get(), 0, 1, 0, nullptr, nullptr), 0u);
    Extracted x(std::move(board), 1);
    ASSERT_TRUE(x.source);
    bool muted = false;
    ASSERT_EQ(x.source->GetAudioMuted(&muted), 0u);
    EXPECT_TRUE(muted);
    EXPECT_EQ(x.source->SetAudioMuted(false), 0u);
    ASSERT_EQ(x.source->GetAudioMuted(&muted), 0u);
    EXPECT_TRUE(muted);
    unsigned int rate = 0;
    ASSERT_EQ(x.source->GetAudioSampleRate(&rate), 0u);
    EXPECT_EQ(rate, 48000u);

    Extracted y({{90}}, {}, 0);
    ASSERT_TRUE(y.source);
    ASSERT_EQ(y.source->SetAudioMuted(true), 0u);
    EXPECT_TRUE(AudibleAt(y.story.get(), 0)->IsMuted());
    EXPECT_TRUE(AudibleAt(y.source.get(), 0)->IsMuted());
    ASSERT_EQ(y.source->SetAudioNormalizedMasterGain(0.5), 0u);
    double gain = 0;
    ASSERT_EQ(y.source->GetAudioNormalizedMasterGain(&gain), 0u);
    EXPECT_EQ(gain, 0.5);
    EXPECT_EQ(y.source->GetAudioMuted(nullptr), 2u);
}

// The storyboard's entry refuses: the answer is its refusal, and nothing of
// the pair, the copies or the other tracks has moved.
TEST(VideoSource, RefusedEditsLeaveThePairAsItWas) {
    Extracted x({{120}, {300, 0.2, 0.5}, {120}}, {}, 1, 10);
    ASSERT_TRUE(x.source);
    Source* source = x.source.get();
    Visual* clip = VisualAt(x.story.get(), 1);
    Audible* sound = AudibleAt(x.story.get(), 1);
    const long long title = x.TitleOffset(1);
    const unsigned int total = Total(x.story.get());

    AudiblePtr kept(Audible::Copy(sound));
    Break(sound, SXMediaPlayerPlayListEntryAudibleClipAudio::kClassName);
    struct Case {
        const char* what;
        std::function<unsigned int(Source*)> edit;
    };
    const Case cases[] = {
        {"point in", [](Source* s) { return s->SetNormalizedPointIn(0.3, false); }},
        {"point out", [](Source* s) { return s->SetNormalizedPointOut(0.4, false); }},
        {"slide", [](Source* s) { return s->TransposeNormalizedTerminalPoints(0.6, true); }},
        {"speed", [](Source* s) { return s->SetSpeed(2.0); }},
        {"node speed", [](Source* s) { return s->SetRampedSpeedNodeSpeed(0, 0.5); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NE(c.edit(source), 0u);
        EXPECT_EQ(Points(clip), std::make_pair(0.2, 0.5));
        EXPECT_EQ(Window(source), std::make_pair(0.2, 0.5));
        double speed = 0;
        clip->GetSpeed(&speed);
        EXPECT_EQ(speed, 1.0);
        VisualAt(source, 0)->GetSpeed(&speed);
        EXPECT_EQ(speed, 1.0);
        EXPECT_EQ(Points(VisualAt(source, 0)), std::make_pair(0.0, 1.0));
    }
    // The sound back: the storyboard lays out as before.
    *static_cast<SXMediaPlayerPlayListEntryAudibleClipAudio*>(sound) =
        *static_cast<SXMediaPlayerPlayListEntryAudibleClipAudio*>(kept.get());
    ASSERT_EQ(x.story->ParsePlayList(SXMediaPlayerPlayList::TRACK_TYPE_ALL, -1, true), 0u);
    EXPECT_EQ(Total(x.story.get()), total);
    EXPECT_EQ(x.TitleOffset(1), title);

    Break(clip, SXMediaPlayerPlayListEntryVisualVideo::kClassName);
    EXPECT_EQ(source->SetOpacity(0.5), 1u);
    double opacity = 0;
    VisualAt(source, 0)->GetOpacity(&opacity);
    EXPECT_EQ(opacity, 1.0);
}

namespace {

// Releases the extraction when the storyboard's properties change.
class ReleaseOnChange : public GlobalCallerCallTypeProcedure {
public:
    ReleaseOnChange(Story* story, SXMediaPlayerPlayListAssetEditing* source) : story_(story), source_(source) {}
    void Call() override { story_->ReleaseAssetEditingPlayList(source_); }
    bool Equivalent(GlobalCallerCallTypeBase* other) override { return dynamic_cast<ReleaseOnChange*>(other); }
    GlobalCallerCallTypeProcedure* Duplicate() override { return new ReleaseOnChange(story_, source_); }

private:
    Story* story_;
    SXMediaPlayerPlayListAssetEditing* source_;
};

}  // namespace

TEST(VideoSource, TheChangeHandlerMayReleaseTheExtraction) {
    struct Case {
        const char* what;
        std::function<unsigned int(Source*)> edit;
    };
    const Case cases[] = {
        {"point in", [](Source* s) { return s->SetNormalizedPointIn(0.21, false); }},
        {"slide", [](Source* s) { return s->TransposeNormalizedTerminalPoints(0.15, false); }},
        {"speed", [](Source* s) { return s->SetSpeed(2.0); }},
        {"reverse", [](Source* s) { return s->ReverseRampedSpeed(true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Extracted x({{120}, {300, 0.2, 0.5}, {120}}, {}, 1, 10);
        ASSERT_TRUE(x.source);
        const long long title = x.TitleOffset(1);
        ReleaseOnChange handler(x.story.get(), x.source.get());
        ASSERT_EQ(x.story->AddPlayListPropertiesChangedNotificationRequest(&handler), 0u);
        x.story->ClearPlayListPropertiesHaveChanged();
        EXPECT_EQ(c.edit(x.source.get()), 0u);
        EXPECT_FALSE(x.source->IsEditingPrimaryEntry(VisualAt(x.story.get(), 1)));
        if (std::string(c.what) != "reverse") {
            EXPECT_EQ(x.TitleOffset(1), title);
        }
        x.story->RemoveAllPlayListPropertiesChangedNotificationRequest();
        EXPECT_EQ(x.story->ReleaseAssetEditingPlayList(x.source.get()), 2u);  // already released
        x.source.reset();
    }
}

// The source is what the player's single-clip view renders between frames.
TEST(VideoSource, RendersItsClipBetweenFrames) {
    Extracted x({{120}, {200, 0.25, 0.75}, {90}}, {}, 1);
    ASSERT_TRUE(x.source);
    ASSERT_EQ(x.source->SetSpeed(0.5), 0u);
    Visual* copy = VisualAt(x.source.get(), 0);
    for (double position : {0.0, 0.3333, 0.75, 0.99}) {
        SCOPED_TRACE(position);
        SXMediaPlayerPlayListRenderInfoVisual record;
        ASSERT_EQ(x.source->GetNormalizedRenderInfo(position, &record), 0u);
        ASSERT_EQ(record.nodes.size(), 1u);
        auto* node = dynamic_cast<SXMediaPlayerPlayListRenderInfoVisualNodeVideo*>(record.nodes[0]);
        ASSERT_NE(node, nullptr);
        unsigned int expected = 0;
        ASSERT_EQ(x.source->MapPlaybackLocationToSourceFrameIndexAllowingSubframes(position, &expected), 0u);
        EXPECT_EQ(node->sourceFrameIndex, expected);
        EXPECT_EQ(node->entryGUID, copy->GetGUID());
    }
}

// A trimmed clip played backwards plays its own frames backwards: trimmed
// to its first 45 frames (before or after the extraction), reversed, the
// storyboard shows source frames 44 down to 0, as the entry's own mapping
// gives them, and forward again 0 up to 44; the clip after it keeps its
// frames.
TEST(VideoSource, AReversedTrimmedClipPlaysItsOwnFramesBackwards) {
    for (const bool trimmedFirst : {true, false}) {
        SCOPED_TRACE(trimmedFirst ? "trimmed before the extraction" : "trimmed by the source");
        Extracted x(trimmedFirst ? std::vector<ClipSpec>{{100, 0.0, 0.45}, {60}} : std::vector<ClipSpec>{{100}, {60}},
                    {}, 0);
        ASSERT_TRUE(x.source);
        if (!trimmedFirst) {
            ASSERT_EQ(x.source->SetNormalizedPointOut(0.45, true), 0u);
        }
        Visual* clip = VisualAt(x.story.get(), 0);
        Visual* next = VisualAt(x.story.get(), 1);
        for (const bool forward : {false, true}) {
            SCOPED_TRACE(forward ? "forward again" : "reversed");
            ASSERT_EQ(x.source->SetPlaybackBeginsInForwardDirection(forward), 0u);
            unsigned int frames = 0;
            ASSERT_EQ(clip->GetNumPlayableFrames(kRate, kScale, &frames), 0u);
            ASSERT_EQ(frames, 45u);
            EXPECT_EQ(Total(x.story.get()), 45u + 60u);
            for (unsigned int p = 0; p < frames; ++p) {
                const long long expected = forward ? p : 44 - p;
                unsigned int mapped = 0;
                ASSERT_EQ(clip->MapPlaybackFrameIndexToSourceFrameIndex(kRate, kScale, p, &mapped), 0u);
                EXPECT_EQ(mapped, expected) << p;
                EXPECT_EQ(StoryboardSourceFrame(x.story.get(), p, clip->GetGUID()), expected) << p;
            }
            for (unsigned int p = 0; p < 60; p += 59)
                EXPECT_EQ(StoryboardSourceFrame(x.story.get(), 45 + p, next->GetGUID()), p);
        }
    }
}

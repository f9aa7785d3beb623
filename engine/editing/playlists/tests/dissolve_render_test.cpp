// A storyboard of two clips that ffmpeg makes (testsrc2 and smptebars, 29.97
// frames per second, with AAC sound) joined by a dissolve. After the
// extracted transition editor sets a new duration, every frame of the
// dissolve rendered with GetImageSetSync equals ffmpeg's blend of the two
// source frames (the incoming clip as the blend's first input, its opacity
// from the render record) within 40 dB PSNR, and the editor's own timeline
// renders the same frames.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "RenderedClips.h"
#include "StageFixtures.h"
#include "kavro/editing/SXMediaPlayerPlayListAssetEditingStoryboardTransitionVisual.h"
#include "kavro/editing/SXMediaPlayerPlayListExtractable.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryAudibleSources.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryTransition.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualVideo.h"
#include "kavro/kil/kil_pipeline.h"
#include "kavro/playlist/SXMediaPlayerPlayListRenderInfoVisual.h"
#include "kavro/render/SXMediaPlayerImage.h"
#include "kavro/render/SXMediaPlayerImageSet.h"
#include "kavro/render/SXMediaPlayerRendererVisual.h"
#include "kavro/testing/Support.h"

using namespace SXMediaPlayerError;
namespace T = kavro::testing;
namespace E = SXMediaPlayerEnums;
using Story = SXMediaPlayerPlayListStoryboard;
using Editor = SXMediaPlayerPlayListAssetEditingStoryboardTransitionVisual;
using namespace rendered_clips;

namespace {

constexpr unsigned int kFrames = 60, kRate = 1001, kScale = 30000;

// ffmpeg's blend of two BGRA frames: `top` at `opacity` over `bottom`.
std::string Blend(const T::TempDir& dir, const std::string& top, const std::string& bottom, double opacity) {
    const std::string a = dir.file("top.bgra"), b = dir.file("bottom.bgra"), out = dir.file("blend.bgra");
    char filter[96];
    std::snprintf(filter, sizeof filter, "[0][1]blend=all_mode=normal:all_opacity=%.9f,format=bgra", opacity);
    if (!T::writeFile(a, top) || !T::writeFile(b, bottom) ||
        !T::ffmpeg({"-f",   "rawvideo", "-pix_fmt",        "bgra",     "-s",   "320x240",  "-i",
                    a,      "-f",       "rawvideo",        "-pix_fmt", "bgra", "-s",       "320x240",
                    "-i",   b,          "-filter_complex", filter,     "-f",   "rawvideo", "-pix_fmt",
                    "bgra", out}))
        return {};
    return T::readFile(out);
}

// A storyboard at the time base `rate` / `scale` of the two clips' pictures
// and sounds, one after the other; their entries' GUIDs into `guids`. Null
// when a clip cannot be placed.
std::unique_ptr<Story> TwoClips(unsigned int rate, unsigned int scale, const Clip& first, const Clip& second,
                                std::vector<std::string>* guids) {
    std::unique_ptr<Story> story(Story::Create(kWidth, kHeight, rate, scale, 48000, 1.0));
    for (const Clip* clip : {&first, &second}) {
        std::unique_ptr<SXMediaPlayerPlayListEntryVisual> video(
            SXMediaPlayerPlayListEntryVisualVideo::Create(clip->path));
        std::unique_ptr<SXMediaPlayerPlayListEntryAudible> sound(
            SXMediaPlayerPlayListEntryAudibleClipAudio::Create(clip->path, 0));
        SXMediaPlayerPlayListEntryVisual* placed = nullptr;
        if (!story || !video || !sound ||
            story->SetPlayListEntryVisualAndAudible(video.get(), sound.get(), 0, guids->size(), 0, &placed, nullptr) !=
                ERROR_OKAY)
            return nullptr;
        guids->push_back(placed->GetGUID().Get());
    }
    return story;
}

}  // namespace

TEST(DissolveRender, EveryFrameIsFfmpegsBlendAfterSetDuration) {
    kil_force_runmode(1);
    T::TempDir dir;
    Clip bars, pattern;
    if (!MakeClip(dir, "pattern.mp4", "testsrc2", kFrames, 440, {"-c:a", "aac"}, &pattern) ||
        !MakeClip(dir, "bars.mp4", "smptebars", kFrames, 440, {"-c:a", "aac"}, &bars))
        GTEST_SKIP() << "ffmpeg cannot make the clips";

    std::vector<std::string> guids;
    std::unique_ptr<Story> story = TwoClips(kRate, kScale, pattern, bars, &guids);
    ASSERT_TRUE(story);
    ASSERT_EQ(story->AddDefaultStoryboardStyleTransitionToEntryVisualAndAttachedEntry(0, 0), 0u);

    SXMediaPlayerPlayListAssetEditingStoryboard* out = nullptr;
    ASSERT_EQ(story->ExtractAssetEditingPlayList(17u, 0u, &out), 0u);
    std::unique_ptr<Editor> editor(static_cast<Editor*>(out));
    ASSERT_EQ(editor->SetDuration(24u, true, false), 0u);
    unsigned int start = 0, length = 0;
    ASSERT_EQ(story->GetTransitionVisualProperties(0, 0, &start, &length, true), 0u);
    EXPECT_EQ(length, 24u);

    Renderer storyRenderer(story.get()), editorRenderer(editor.get());
    for (unsigned int i = 0; i < length; ++i) {
        const unsigned int frame = start + i;
        SCOPED_TRACE(testing::Message() << "frame " << frame);
        const std::vector<Layer> layers = Layers(story.get(), frame);
        ASSERT_EQ(layers.size(), 2u);
        // Bottom the outgoing clip, fully opaque; over it the incoming one.
        ASSERT_EQ(layers[0].guid, guids[0]);
        ASSERT_EQ(layers[1].guid, guids[1]);
        EXPECT_EQ(layers[0].opacity, 1.0);
        ASSERT_LT(layers[0].sourceFrame, kFrames);
        ASSERT_LT(layers[1].sourceFrame, kFrames);
        const std::string reference =
            Blend(dir, bars.frames[layers[1].sourceFrame], pattern.frames[layers[0].sourceFrame], layers[1].opacity);
        ASSERT_EQ(reference.size(), kFrameBytes);
        const std::string rendered = storyRenderer.Frame(frame);
        EXPECT_GE(stagetest::Psnr(rendered, reference), 40.0) << "opacity " << layers[1].opacity;
        // The editor's timeline starts at the transition's first frame.
        EXPECT_GE(stagetest::Psnr(editorRenderer.Frame(i), rendered), 40.0);
    }
    EXPECT_EQ(story->ReleaseAssetEditingPlayList(editor.get()), 0u);
}

namespace {

// The frames of ffmpeg's crossfade of `seconds` at `fps` between two solid
// clips, counted from the frame it starts on (a frame boundary) up to the
// first frame that shows the second clip alone. 0 when ffmpeg fails.
unsigned int XfadeFrames(const T::TempDir& dir, unsigned int fpsNumerator, unsigned int fpsDenominator,
                         double seconds) {
    constexpr unsigned int kOffsetFrames = 30;
    const std::string fps = std::to_string(fpsNumerator) + "/" + std::to_string(fpsDenominator);
    const std::string out = dir.file("xfade.gray");
    char filter[128];
    std::snprintf(filter, sizeof filter, "[0][1]xfade=transition=fade:duration=%.9f:offset=%.9f,format=gray", seconds,
                  kOffsetFrames * static_cast<double>(fpsDenominator) / fpsNumerator);
    if (!T::ffmpeg({"-f", "lavfi", "-i", "color=c=white:s=16x16:d=3:r=" + fps, "-f", "lavfi", "-i",
                    "color=c=black:s=16x16:d=3:r=" + fps, "-filter_complex", filter, "-f", "rawvideo", out}))
        return 0;
    const std::string bytes = T::readFile(out);
    const size_t frame = 16 * 16;
    if (bytes.size() < 2 * frame)
        return 0;
    const std::string last = bytes.substr(bytes.size() - frame);
    for (size_t i = kOffsetFrames; (i + 1) * frame <= bytes.size(); ++i)
        if (bytes.compare(i * frame, frame, last) == 0)
            return static_cast<unsigned int>(i - kOffsetFrames);
    return 0;
}

// round(top × w + bottom × (1 − w)) per colour byte of two BGRA frames,
// alpha opaque.
std::string Mix(const std::string& top, const std::string& bottom, double w) {
    std::string mixed(top.size(), '\xff');
    for (size_t i = 0; i < top.size(); ++i)
        if (i % 4 != 3)
            mixed[i] = static_cast<char>(std::lround(static_cast<unsigned char>(top[i]) * w +
                                                     static_cast<unsigned char>(bottom[i]) * (1.0 - w)));
    return mixed;
}

}  // namespace

// A dissolve of a stored length between two opaque clips: it lasts as many
// frames as ffmpeg's crossfade of that length (the nearest whole frame), and
// every frame of it is opaque and the mix of the two clips' frames.
TEST(DissolveRender, LastsAsLongAsFfmpegsCrossfadeAndStaysOpaque) {
    struct Case {
        unsigned int fpsNumerator, fpsDenominator;
        double seconds;
        unsigned int frames;
    };
    // 11.988, 14.985 and 12.5 frames.
    const Case cases[] = {{30000, 1001, 0.4, 12}, {30000, 1001, 0.5, 15}, {25, 1, 0.5, 13}};
    kil_force_runmode(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.seconds << " s at " << c.fpsNumerator << "/" << c.fpsDenominator);
        T::TempDir dir;
        Clip bars, pattern;
        if (!MakeClip(dir, "pattern.mp4", "testsrc2", kFrames, 440, {"-c:a", "aac"}, &pattern, c.fpsNumerator,
                      c.fpsDenominator) ||
            !MakeClip(dir, "bars.mp4", "smptebars", kFrames, 440, {"-c:a", "aac"}, &bars, c.fpsNumerator,
                      c.fpsDenominator))
            GTEST_SKIP() << "ffmpeg cannot make the clips";
        EXPECT_EQ(XfadeFrames(dir, c.fpsNumerator, c.fpsDenominator, c.seconds), c.frames);

        std::vector<std::string> guids;
        std::unique_ptr<Story> story = TwoClips(c.fpsDenominator, c.fpsNumerator, pattern, bars, &guids);
        ASSERT_TRUE(story);
        SXMediaPlayerPlayListEntryTransitionVisualDissolve dissolve;
        ASSERT_EQ(dissolve.SetDurationSeconds(c.seconds), 0u);
        ASSERT_EQ(story->SetPlayListEntryTransitionVisual(0, 0, &dissolve), 0u);
        ASSERT_EQ(story->ParsePlayList(SXMediaPlayerPlayList::TRACK_TYPE_VISUAL, 0, true), 0u);
        unsigned int start = 0, length = 0;
        ASSERT_EQ(story->GetTransitionVisualProperties(0, 0, &start, &length, true), 0u);
        EXPECT_EQ(length, c.frames);
        // The frames either side show one clip alone.
        EXPECT_EQ(Layers(story.get(), start - 1).size(), 1u);
        ASSERT_EQ(Layers(story.get(), start + length).size(), 1u);
        EXPECT_EQ(Layers(story.get(), start + length)[0].guid, guids[1]);

        Renderer renderer(story.get());
        for (unsigned int i = 0; i < length; ++i) {
            const unsigned int frame = start + i;
            SCOPED_TRACE(testing::Message() << "frame " << frame);
            const std::vector<Layer> layers = Layers(story.get(), frame);
            ASSERT_EQ(layers.size(), 2u);
            ASSERT_EQ(layers[1].guid, guids[1]);
            EXPECT_NEAR(layers[1].opacity, static_cast<double>(i) / length, 1e-9);
            ASSERT_LT(layers[0].sourceFrame, kFrames);
            ASSERT_LT(layers[1].sourceFrame, kFrames);
            const std::string rendered = renderer.Frame(frame);
            ASSERT_EQ(rendered.size(), kFrameBytes);
            size_t translucent = 0;
            for (size_t at = 3; at < rendered.size(); at += 4)
                translucent += static_cast<unsigned char>(rendered[at]) != 255;
            EXPECT_EQ(translucent, 0u) << "pixels below alpha 255";
            const std::string expected =
                Mix(bars.frames[layers[1].sourceFrame], pattern.frames[layers[0].sourceFrame], layers[1].opacity);
            EXPECT_GE(stagetest::Psnr(rendered, expected), 40.0) << "opacity " << layers[1].opacity;
        }
    }
}

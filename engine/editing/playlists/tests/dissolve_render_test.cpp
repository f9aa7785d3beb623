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

#include "ImageRows.h"
#include "StoryboardRenderer.h"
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

namespace {

constexpr unsigned int kWidth = 320, kHeight = 240, kFrames = 60, kRate = 1001, kScale = 30000;
constexpr size_t kFrameBytes = size_t(kWidth) * kHeight * 4;

// A clip of an ffmpeg source with AAC sound, and ffmpeg's BGRA frames of it.
struct Clip {
    std::string path;
    std::vector<std::string> frames;
};

bool MakeClip(const T::TempDir& dir, const std::string& name, const std::string& source, Clip* clip) {
    clip->path = dir.file(name + ".mp4");
    const std::string raw = dir.file(name + ".bgra");
    if (!T::ffmpeg({"-f", "lavfi", "-i", source + "=size=320x240:rate=30000/1001", "-f", "lavfi", "-i",
                    "sine=frequency=440:sample_rate=48000", "-frames:v", std::to_string(kFrames), "-t", "2.002", "-c:v",
                    "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", clip->path}) ||
        !T::ffmpeg({"-i", clip->path, "-f", "rawvideo", "-pix_fmt", "bgra", raw}))
        return false;
    const std::string bytes = T::readFile(raw);
    for (size_t at = 0; at + kFrameBytes <= bytes.size(); at += kFrameBytes)
        clip->frames.push_back(bytes.substr(at, kFrameBytes));
    return clip->frames.size() == kFrames;
}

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

using storyboard_test::Renderer;

// The source frame a layer of the record shows and the layer's opacity.
struct Layer {
    std::string guid;
    unsigned int sourceFrame = 0;
    double opacity = 0;
};

std::vector<Layer> Layers(SXMediaPlayerPlayList* list, unsigned int frame) {
    SXMediaPlayerPlayListRenderInfoVisual record;
    EXPECT_EQ(list->GetFrameIndexRenderInfo(frame, &record, false, E::RENDERQUALITY_EXPORT), 0u);
    std::vector<Layer> layers;
    for (SXMediaPlayerPlayListRenderInfoVisualNode* node : record.nodes) {
        auto* video = dynamic_cast<SXMediaPlayerPlayListRenderInfoVisualNodeVideo*>(node);
        if (video)
            layers.push_back({video->entryGUID.Get(), video->sourceFrameIndex, video->opacity});
    }
    return layers;
}

}  // namespace

TEST(DissolveRender, EveryFrameIsFfmpegsBlendAfterSetDuration) {
    kil_force_runmode(1);
    T::TempDir dir;
    Clip bars, pattern;
    if (!MakeClip(dir, "pattern", "testsrc2", &pattern) || !MakeClip(dir, "bars", "smptebars", &bars))
        GTEST_SKIP() << "ffmpeg cannot make the clips";

    std::unique_ptr<Story> story(Story::Create(kWidth, kHeight, kRate, kScale, 48000, 1.0));
    ASSERT_TRUE(story);
    std::vector<std::string> guids;
    for (const Clip* clip : {&pattern, &bars}) {
        std::unique_ptr<SXMediaPlayerPlayListEntryVisual> video(
            SXMediaPlayerPlayListEntryVisualVideo::Create(clip->path));
        std::unique_ptr<SXMediaPlayerPlayListEntryAudible> sound(
            SXMediaPlayerPlayListEntryAudibleClipAudio::Create(clip->path, 0));
        ASSERT_TRUE(video && sound);
        SXMediaPlayerPlayListEntryVisual* placed = nullptr;
        ASSERT_EQ(
            story->SetPlayListEntryVisualAndAudible(video.get(), sound.get(), 0, guids.size(), 0, &placed, nullptr),
            0u);
        guids.push_back(placed->GetGUID().Get());
    }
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

// A storyboard of two clips that ffmpeg makes (testsrc2 at 29.97 and at
// 59.94 frames per second, AAC sound) on a 29.97 storyboard. One clip is
// extracted as a video source and retimed (speed 0.5, backwards, a two-node
// ramp, a speed keyframe at the play head); every third frame of its span
// rendered with GetImageSetSync equals ffmpeg's frame at the index the exact
// rational ramp model gives (PSNR of 45 dB or more), and the source's own
// timeline (at the clip's rate) renders ffmpeg's frames too.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../../tests/SpeedRampModel.h"
#include "ImageRows.h"
#include "RenderedClips.h"
#include "StageFixtures.h"
#include "kavro/editing/SXMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo.h"
#include "kavro/editing/SXMediaPlayerPlayListExtractable.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryAudibleSources.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualVideo.h"
#include "kavro/kil/kil_pipeline.h"
#include "kavro/render/SXMediaPlayerImage.h"
#include "kavro/render/SXMediaPlayerImageSet.h"
#include "kavro/render/SXMediaPlayerRendererVisual.h"
#include "kavro/testing/Support.h"

using namespace SXMediaPlayerError;
using namespace speed_ramp_model;
namespace T = kavro::testing;
namespace E = SXMediaPlayerEnums;
using Story = SXMediaPlayerPlayListStoryboard;
using Source = SXMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo;

namespace {

constexpr unsigned int kWidth = 320, kHeight = 240, kRate = 1001, kScale = 30000;
constexpr size_t kFrameBytes = size_t(kWidth) * kHeight * 4;

// A clip of an ffmpeg source with AAC sound, and ffmpeg's BGRA frames of it.
struct Clip {
    std::string path;
    std::vector<std::string> frames;
};

bool MakeClip(const T::TempDir& dir, const std::string& name, const std::string& source, unsigned int scale,
              unsigned int frames, Clip* clip) {
    clip->path = dir.file(name + ".mp4");
    const std::string raw = dir.file(name + ".bgra");
    const std::string rate = std::to_string(scale) + "/1001";
    if (!T::ffmpeg({"-f", "lavfi", "-i", source + "=size=320x240:rate=" + rate, "-f", "lavfi", "-i",
                    "sine=frequency=440:sample_rate=48000", "-frames:v", std::to_string(frames), "-t",
                    std::to_string(frames * 1001.0 / scale), "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac",
                    clip->path}) ||
        !T::ffmpeg({"-i", clip->path, "-f", "rawvideo", "-pix_fmt", "bgra", raw}))
        return false;
    const std::string bytes = T::readFile(raw);
    for (size_t at = 0; at + kFrameBytes <= bytes.size(); at += kFrameBytes)
        clip->frames.push_back(bytes.substr(at, kFrameBytes));
    return clip->frames.size() == frames;
}

using rendered_clips::Renderer;

}  // namespace

TEST(VideoSourceRender, RetimedFramesAreFfmpegsFramesAtTheModelsIndex) {
    kil_force_runmode(1);
    T::TempDir dir;
    Clip first, second;
    if (!MakeClip(dir, "first", "testsrc2", 30000, 30, &first) ||
        !MakeClip(dir, "second", "testsrc2", 60000, 90, &second))
        GTEST_SKIP() << "ffmpeg cannot make the clips";

    enum class Edit { Speed, Backwards, Ramp, Keyframe };
    struct Case {
        const char* what;
        Edit edit;
        std::vector<ModelNode> nodes;  // the ramp the edit makes; read back for a keyframe
        unsigned int edited;           // 0: the 29.97 clip, 1: the 59.94 clip
    };
    // Speed-ups are left out here: the storyboard's renderer answers 6 for
    // frames that skip more than two source frames (the 59.94 clip at speed
    // 1 skips two).
    const Case cases[] = {
        {"59.94 at speed 0.5", Edit::Speed, {{Q(0), Q(1, 2)}}, 1},
        {"59.94 backwards", Edit::Backwards, {{Q(1), Q(1)}}, 1},
        {"59.94 ramped from 0.5 to 1", Edit::Ramp, {{Q(0), Q(1, 2)}, {Q(1), Q(1)}}, 1},
        {"59.94 with a keyframe of 0.5 at the middle", Edit::Keyframe, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<Story> story(Story::Create(kWidth, kHeight, kRate, kScale, 48000, 1.0));
        ASSERT_TRUE(story);
        unsigned int index = 0;
        for (const Clip* clip : {&first, &second}) {
            std::unique_ptr<SXMediaPlayerPlayListEntryVisual> video(
                SXMediaPlayerPlayListEntryVisualVideo::Create(clip->path));
            std::unique_ptr<SXMediaPlayerPlayListEntryAudible> sound(
                SXMediaPlayerPlayListEntryAudibleClipAudio::Create(clip->path, 0));
            ASSERT_TRUE(video && sound);
            ASSERT_EQ(
                story->SetPlayListEntryVisualAndAudible(video.get(), sound.get(), 0, index++, 0, nullptr, nullptr), 0u);
        }
        SXMediaPlayerPlayListAssetEditingStoryboard* out = nullptr;
        ASSERT_EQ(story->ExtractAssetEditingPlayList(10u, c.edited, &out), 0u);
        std::unique_ptr<Source> source(static_cast<Source*>(out));
        ASSERT_TRUE(source);
        // A ramp renders in-between frames by optical flow while that is
        // engaged (the default); without it every frame is one of the clip's.
        // Constant speeds that land on whole source frames need no flow.
        if (c.edit == Edit::Ramp || c.edit == Edit::Keyframe) {
            ASSERT_EQ(source->EngageKronos(false), 0u);
        }
        std::vector<ModelNode> nodes = c.nodes;
        switch (c.edit) {
            case Edit::Speed:
                ASSERT_EQ(source->SetSpeed(ToDouble(c.nodes[0].speed)), 0u);
                break;
            case Edit::Backwards:
                ASSERT_EQ(source->SetPlaybackBeginsInForwardDirection(false), 0u);
                break;
            case Edit::Ramp:
                ASSERT_EQ(source->SetRampedSpeedNodeNormedPositionAndSpeed(0, 0.0, 0.5), 0u);
                ASSERT_EQ(source->AddRampedSpeedNode(0), 0u);
                ASSERT_EQ(source->SetRampedSpeedNodeNormedPositionAndSpeed(1, 1.0, 1.0), 0u);
                break;
            case Edit::Keyframe: {
                // The keyframe lands on the source position the play head
                // shows; the model takes the ramp's nodes as they came out
                // (exact rationals of the doubles) and checks the rest.
                ASSERT_EQ(source->SetNormalizedPlayHeadLocation(0.5, true), 0u);
                double shown = 0;
                ASSERT_EQ(source->MapPlaybackLocationToSourceLocation(0.5, &shown), 0u);
                ASSERT_EQ(source->SetSpeedKeyframeAtCurrentPlayheadLocationUnequivocal(0.5), 0u);
                unsigned int count = 0, keyframes = 0;
                ASSERT_EQ(source->GetRampedSpeedNodeCount(&count), 0u);
                ASSERT_GE(count, 2u);
                for (unsigned int i = 0; i < count; ++i) {
                    double position = 0, speed = 0;
                    ASSERT_EQ(source->GetRampedSpeedNodeNormedPositionAndSpeed(i, &position, &speed), 0u);
                    ASSERT_LE(speed, 1.0);
                    if (speed == 0.5) {
                        // Placed on the storyboard's time base, read on the
                        // clip's own: within half a source frame.
                        EXPECT_NEAR(position, shown, 0.5 / static_cast<double>(second.frames.size()));
                        ++keyframes;
                    }
                    cpp_rational exactPosition, exactSpeed;
                    exactPosition = position;
                    exactSpeed = speed;
                    nodes.push_back({exactPosition, exactSpeed});
                }
                EXPECT_EQ(keyframes, 1u);
                break;
            }
        }

        const Clip& clip = c.edited ? second : first;
        const unsigned int clipScale = c.edited ? 60000 : 30000;
        const long long clipFrames = static_cast<long long>(clip.frames.size());
        const Context ctx{1001, clipScale, kRate, kScale, "on 29.97"};
        const Model model{nodes, Q(clipFrames), ctx};
        const long long length =
            std::max<long long>(1, static_cast<long long>(Floor(Snap(model.Total(), kFrameEpsilon))));
        unsigned int total = 0, start = 0, duration = 0;
        ASSERT_EQ(story->GetTotalNumPlayableFrames(&total), 0u);
        const unsigned int clipStart = c.edited ? 30u : 0u;
        EXPECT_EQ(total, (c.edited ? 30 : 45) + length);  // the other clip unchanged
        ASSERT_EQ(story->GetEntryStartAndDurationActualVisual(0, c.edited, &start, &duration, true), 0u);
        EXPECT_EQ(start, clipStart);

        Renderer storyRenderer(story.get()), sourceRenderer(source.get());
        for (long long p = 0; p < length; p += 3) {
            SCOPED_TRACE(testing::Message() << "offset " << p);
            const long long sourceFrame = model.SourceFrame(p);
            ASSERT_GE(sourceFrame, 0);
            ASSERT_LT(sourceFrame, clipFrames);
            const std::string rendered = storyRenderer.Frame(static_cast<unsigned int>(clipStart + p));
            EXPECT_GE(stagetest::Psnr(rendered, clip.frames[sourceFrame]), 45.0);
        }
        // The source plays the clip at the clip's own rate.
        const Model own{model.nodes, Q(clipFrames), Context{1001, clipScale, 1001, clipScale, "own rate"}};
        const long long ownLength =
            std::max<long long>(1, static_cast<long long>(Floor(Snap(own.Total(), kFrameEpsilon))));
        unsigned int sourceTotal = 0;
        ASSERT_EQ(source->GetTotalNumPlayableFrames(&sourceTotal), 0u);
        EXPECT_EQ(sourceTotal, ownLength);
        for (long long q = 0; q < ownLength; q += 7) {
            SCOPED_TRACE(testing::Message() << "source frame " << q);
            const long long sourceFrame = own.SourceFrame(q);
            ASSERT_GE(sourceFrame, 0);
            EXPECT_GE(stagetest::Psnr(sourceRenderer.Frame(static_cast<unsigned int>(q)), clip.frames[sourceFrame]),
                      45.0);
        }
        EXPECT_EQ(story->ReleaseAssetEditingPlayList(source.get()), 0u);
    }
}

// Splits rendered: a storyboard of three ffmpeg-made clips (29.97 fps, H.264
// with PCM sound) joined by dissolves, faded in and out, with a title over
// the middle clip on visual track 1. A split at the middle clip's first
// frame (cut halfway) or within it leaves both halves longer than the
// dissolves at their ends; after it every frame renders (GetImageSetSync)
// the picture it rendered before, a frame of one clip alone equals ffmpeg's
// decode of the source frame its record names, and every sound the audio
// records ask for is imported as the same samples from the same place as
// before, equal to ffmpeg's decode of the file there (atrim).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "RenderedClips.h"
#include "StageFixtures.h"
#include "StoryboardFixtures.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualTitle.h"
#include "kavro/entries/SXMediaPlayerStringAttribute.h"
#include "kavro/importers/SXMediaPlayerImporterAudibleManager.h"
#include "kavro/kil/kil_pipeline.h"
#include "kavro/playlist/SXMediaPlayerPlayListRenderInfoAudible.h"
#include "kavro/render/SXMediaPlayerAudioChunk.h"
#include "kavro/render/SXMediaPlayerRendererAudible.h"

using namespace storyboard_test;
using namespace rendered_clips;
namespace T = kavro::testing;
namespace E = SXMediaPlayerEnums;

namespace {

constexpr unsigned int kClipFrames = 90, kDissolve = 10, kTitleStart = 100, kTitleFrames = 40;

struct Clips {
    T::TempDir dir;
    Clip clip[3];
    std::string pcm[3];  // ffmpeg's decode of each clip's sound, 16-bit stereo
    bool ok = false;
};

const Clips& SharedClips() {
    static Clips c;
    static const bool made = [] {
        const char* sources[3] = {"testsrc2", "smptebars", "testsrc"};
        for (int i = 0; i < 3; ++i) {
            const std::string name = "clip" + std::to_string(i) + ".mov";
            if (!MakeClip(c.dir, name, sources[i], kClipFrames, 440 + 220 * i, {"-ac", "2", "-c:a", "pcm_s16le"},
                          &c.clip[i]))
                return false;
            const std::string raw = c.dir.file(name + ".pcm");
            if (!T::ffmpeg({"-i", c.clip[i].path, "-f", "s16le", "-ac", "2", "-ar", "48000", raw}))
                return false;
            c.pcm[i] = T::readFile(raw);
        }
        return true;
    }();
    c.ok = made;
    return c;
}

StoryPtr MakeStory(const Clips& clips) {
    StoryPtr story(Story::Create(kWidth, kHeight, kRate, kScale, 48000, 1.0));
    for (unsigned int i = 0; i < 3; ++i) {
        VisualPtr video(SXMediaPlayerPlayListEntryVisualVideo::Create(clips.clip[i].path));
        AudiblePtr sound(SXMediaPlayerPlayListEntryAudibleClipAudio::Create(clips.clip[i].path, 0));
        EXPECT_TRUE(video && sound);
        if (!video || !sound)
            return nullptr;
        EXPECT_EQ(story->SetPlayListEntryVisualAndAudible(video.get(), sound.get(), 0, i, 0, nullptr, nullptr), 0u);
    }
    EXPECT_EQ(VisualAt(story.get(), 0)->SetFadeDuration(0.5, 0.0), 0u);
    EXPECT_EQ(AudibleAt(story.get(), 0)->SetFadeDuration(0.5, 0.0), 0u);
    EXPECT_EQ(VisualAt(story.get(), 2)->SetFadeDuration(0.0, 0.5), 0u);
    EXPECT_EQ(AudibleAt(story.get(), 2)->SetFadeDuration(0.0, 0.5), 0u);
    SXMediaPlayerStringAttribute style;
    VisualPtr title(SXMediaPlayerPlayListEntryVisualTitle::Create("Kavro", &style));
    EXPECT_EQ(static_cast<SXMediaPlayerPlayListEntryVisualTitle*>(title.get())->SetFrameRateAndScale(kRate, kScale),
              0u);
    EXPECT_EQ(static_cast<SXMediaPlayerPlayListEntryVisualTitle*>(title.get())->SetOriginalNumFrames(kTitleFrames),
              0u);
    EXPECT_EQ(story->SetPlayListEntryVisualAtPlayListFrameIndex(title.get(), 1, kTitleStart, true, nullptr), 0u);
    Dissolve(story.get(), 0, kDissolve);
    Dissolve(story.get(), 1, kDissolve);
    return story;
}

unsigned int Playable(Story* story) {
    unsigned int frames = 0;
    EXPECT_EQ(story->GetTotalNumPlayableFrames(&frames), 0u);
    return frames;
}

// What the audio record of a frame asks each file for, and its gains.
using Heard = std::tuple<std::string, int32_t, uint32_t, double, double, double>;

// The sounds of every frame; each imported and equal, sample for sample, to
// ffmpeg's decode of its file from the record's first sample on.
std::vector<std::vector<Heard>> Sounds(Story* story, const Clips& clips) {
    SXMediaPlayerRendererAudible audio;
    std::vector<std::vector<Heard>> frames;
    for (unsigned int f = 0; f < Playable(story); ++f) {
        SXMediaPlayerPlayListRenderInfoAudible record;
        EXPECT_EQ(story->GetAudioFrameIndexRenderInfoForOneVideoFrameByFrameIndex(f, &record), 0u);
        frames.emplace_back();
        for (SXMediaPlayerPlayListRenderInfoAudibleNode* node : record.nodes) {
            if (node->fileName.empty())
                continue;
            frames.back().emplace_back(node->fileName, node->startFrame, node->numFrames, node->clipGain,
                                       node->startGain, node->endGain);
            int clip = 0;
            while (clip < 3 && clips.clip[clip].path != node->fileName)
                ++clip;
            if (clip == 3) {
                ADD_FAILURE() << "frame " << f << " plays " << node->fileName;
                continue;
            }
            node->requestedBitDepth = 16;
            node->requestedEndian = 1;
            node->requestedNumChannels = 2;
            EXPECT_EQ(audio.ImporterManager()->GetAudioChunkSync(node, false), 0u) << "frame " << f;
            const size_t at = static_cast<size_t>(node->startFrame) * 4, bytes = size_t(node->numFrames) * 4;
            uint32_t got = 0;
            if (node->chunk != nullptr)
                node->chunk->GetNumFrames(&got);
            if (got != node->numFrames || node->startFrame < 0 || at + bytes > clips.pcm[clip].size())
                ADD_FAILURE() << "frame " << f << ": " << got << " of " << node->numFrames << " samples from "
                              << node->startFrame;
            else
                EXPECT_EQ(std::memcmp(clips.pcm[clip].data() + at, node->chunk->Buffer(), bytes), 0)
                    << "frame " << f << " from sample " << node->startFrame;
            if (node->chunk != nullptr)
                audio.ReleaseAudioChunk(node->chunk);
            node->chunk = nullptr;
        }
    }
    return frames;
}

}  // namespace

TEST(SplitRender, FramesAndSoundAreAsBeforeAndAsFfmpegDecodesThem) {
    kil_force_runmode(1);
    const Clips& clips = SharedClips();
    if (!clips.ok)
        GTEST_SKIP() << "ffmpeg cannot make the clips";
    StoryPtr original = MakeStory(clips);
    ASSERT_NE(original, nullptr);
    const unsigned int total = Playable(original.get());
    std::vector<std::string> pictures;
    {
        Renderer r(original.get());
        for (unsigned int f = 0; f < total; ++f)
            pictures.push_back(r.Frame(f));
    }
    const std::vector<std::vector<Heard>> sounds = Sounds(original.get(), clips);

    for (int offset : {0, 25}) {
        SCOPED_TRACE(testing::Message() << "play head " << offset << " frames into the middle clip");
        StoryPtr story = MakeStory(clips);
        ASSERT_NE(story, nullptr);
        unsigned int start = 0, duration = 0;
        ASSERT_EQ(story->GetEntryStartAndDurationVisual(0, 1, &start, &duration, true), 0u);
        ASSERT_EQ(story->SetFrameIndexPlayHeadLocation(start + offset, false), 0u);
        ASSERT_EQ(story->SplitEntryVisualAndAttachedEntryAudible(0), 0u);
        unsigned int count = 0;
        ASSERT_EQ(story->GetNumVisualTrackEntries(0, &count), 0u);
        ASSERT_EQ(count, 4u);
        ASSERT_EQ(Playable(story.get()), total);

        Renderer r(story.get());
        unsigned int alone = 0;
        for (unsigned int f = 0; f < total; ++f) {
            SCOPED_TRACE(testing::Message() << "frame " << f);
            const std::string picture = r.Frame(f);
            EXPECT_TRUE(picture == pictures[f]) << "PSNR " << stagetest::Psnr(picture, pictures[f]);
            // One clip alone, neither fading nor under the title.
            size_t nodes = 0;
            const std::vector<Layer> layers = Layers(story.get(), f, &nodes);
            if (nodes != 1 || layers.size() != 1 || layers[0].opacity != 1.0 || f < 20 || f + 20 > total)
                continue;
            const Layer& layer = layers[0];
            const unsigned int clip = f < start ? 0 : f < start + duration ? 1 : 2;
            ASSERT_LT(layer.sourceFrame, kClipFrames);
            EXPECT_GE(stagetest::Psnr(picture, clips.clip[clip].frames[layer.sourceFrame]), 40.0);
            ++alone;
        }
        EXPECT_GT(alone, total / 4);
        EXPECT_EQ(Sounds(story.get(), clips), sounds);
    }
}

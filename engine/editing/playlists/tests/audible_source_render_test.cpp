// Music trimmed and slid through its audible source, heard: the storyboard's
// audio records of every frame are imported synchronously (as the player's
// audible renderer does), and what they play of the music equals ffmpeg's
// atrim of the file (a WAV and an M4A), sample for sample, over the window an
// integer model of the edits gives.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "StoryboardFixtures.h"
#include "kavro/editing/SXMediaPlayerPlayListAssetEditingStoryboardSourceAudible.h"
#include "kavro/importers/SXMediaPlayerImporterAudibleManager.h"
#include "kavro/playlist/SXMediaPlayerPlayListRenderInfoAudible.h"
#include "kavro/render/SXMediaPlayerAudioChunk.h"
#include "kavro/render/SXMediaPlayerRendererAudible.h"
#include "kavro/testing/Support.h"

using namespace storyboard_test;
namespace T = kavro::testing;
using Music = SXMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudioAgainstBackground;
using Standalone = SXMediaPlayerPlayListEntryAudibleStandaloneAudio;

namespace {

constexpr unsigned int kSampleRate = 48000, kBytesPerSample = 4;  // 16-bit stereo

// The first sample of video frame `frame` at 29.97 frames per second.
uint64_t SampleAt(uint64_t frame) {
    return frame * kSampleRate * kRate / kScale;
}

// What the storyboard plays of `file`: the samples of its nodes, frame after
// frame, with the storyboard frames that play it and the first sample each
// asks for.
struct Heard {
    std::string samples;
    unsigned int firstFrame = 0, frames = 0;
    bool starts = true;  // every node starts where the model says
};

Heard Play(Story* story, const std::string& file, uint64_t firstSourceFrame) {
    Heard heard;
    SXMediaPlayerRendererAudible renderer;
    unsigned int total = 0;
    EXPECT_EQ(story->GetTotalNumPlayableFrames(&total), 0u);
    for (unsigned int f = 0; f < total; ++f) {
        SXMediaPlayerPlayListRenderInfoAudible record;
        EXPECT_EQ(story->GetAudioFrameIndexRenderInfoForOneVideoFrameByFrameIndex(f, &record), 0u);
        for (SXMediaPlayerPlayListRenderInfoAudibleNode* node : record.nodes) {
            if (node->fileName != file)
                continue;
            if (heard.frames == 0)
                heard.firstFrame = f;
            const uint64_t expected = SampleAt(firstSourceFrame + (f - heard.firstFrame));
            if (node->startFrame < 0 || static_cast<uint64_t>(node->startFrame) != expected) {
                ADD_FAILURE() << "frame " << f << " starts at sample " << node->startFrame << ", not " << expected;
                heard.starts = false;
            }
            ++heard.frames;
            node->requestedNumChannels = 2;
            node->requestedBitDepth = SXMediaPlayerEnums::BITDEPTH_16;
            node->requestedEndian = SXMediaPlayerEnums::ENDIAN_LITTLE;
            EXPECT_EQ(renderer.ImporterManager()->GetAudioChunkSync(node, false), 0u) << "frame " << f;
            uint32_t got = 0;
            if (node->chunk)
                node->chunk->GetNumFrames(&got);
            EXPECT_EQ(got, node->numFrames) << "frame " << f;
            if (node->chunk) {
                heard.samples.append(reinterpret_cast<const char*>(node->chunk->Buffer()),
                                     size_t(got) * kBytesPerSample);
                renderer.ReleaseAudioChunk(node->chunk);
                node->chunk = nullptr;
            }
        }
    }
    return heard;
}

unsigned int Duration(Story* story, Audible* entry, unsigned int* start) {
    unsigned int track = 0, index = 0, duration = 0;
    EXPECT_EQ(story->GetTrackAndEntryIndicesFromInternalEntryAddress(entry, &track, &index, true), 0u);
    EXPECT_EQ(story->GetEntryStartAndDurationAudible(track, index, start, &duration, true), 0u);
    return duration;
}

// Music alone on audible track 1 of three 600-frame clips, trimmed to its
// first 900 frames, made by ffmpeg as `name` with `codec`. Each step's model:
// the whole video frame of the file the entry starts at (F), the storyboard
// frame it starts at (S) and the frames it lasts (K); `codec` is ffmpeg's
// codec and its options. F and S are whole
// multiples of five frames apart, so that the storyboard frames' own sample
// counts (1601 or 1602) join up and the music plays samples
// [F x 1601.6, (F + K) x 1601.6) of the file without a gap.
void TrimAndSlideMusic(const std::string& name, const std::vector<std::string>& codec) {
    T::TempDir dir;
    const std::string file = dir.file(name);
    // Noise: no stretch of it repeats, so a misplaced read cannot match.
    std::vector<std::string> args = {"-f",  "lavfi", "-i",  "anoisesrc=d=60:c=white:r=48000:a=0.5:seed=11",
                                     "-ac", "2",     "-c:a"};
    args.insert(args.end(), codec.begin(), codec.end());
    args.push_back(file);
    ASSERT_TRUE(T::ffmpeg(args));
    ASSERT_EQ(T::probeStream(file, "a:0").at("duration_ts"), std::to_string(60 * kSampleRate));
    std::unique_ptr<Standalone> music(Standalone::Create(file, 0));
    ASSERT_TRUE(music);
    unsigned int n = 0, start = 0;
    ASSERT_EQ(music->GetTotalNumPlayListFrames(kRate, kScale, &n), 0u);
    // 60 s are 1798.2 frames: the file's last frame is a part one.
    EXPECT_EQ(n, 1799u);
    ASSERT_EQ(music->SetNormalizedPointOut(900.0 / n), 0u);
    StoryPtr story = Board({{600}, {600}, {600}}, {});
    ASSERT_EQ(story->SetPlayListEntryAudible(music.get(), 1, 0, true, nullptr), 0u);
    SXMediaPlayerPlayListAssetEditingStoryboard* out = nullptr;
    ASSERT_EQ(story->ExtractAssetEditingPlayList(15, 0, &out), 0u);
    std::unique_ptr<Music> source(dynamic_cast<Music*>(out));
    ASSERT_TRUE(source);
    Audible* entry = AudibleAt(story.get(), 0, 1);
    ASSERT_EQ(Duration(story.get(), entry, &start), 900u);

    const struct Step {
        const char* what;
        bool slide;
        double frames;  // the target, in frames of the file
        bool out;
        uint64_t first;             // the model: F,
        unsigned int start, lasts;  // the storyboard frame it starts at and K
    } steps[] = {
        // The retrim keeps the music where it plays: 30 frames of room
        // before it.
        {"in to frame 30", false, 30, false, 30, 30, 870},
        {"out to frame 898", false, 898, true, 30, 30, 868},
        {"slid to frame 600", true, 600, false, 600, 30, 868},
        // Only the room before it: back by 30 frames, not 600.
        {"in back to frame 0", false, 0, false, 570, 0, 898},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        const double location = s.frames / n;
        ASSERT_EQ(s.slide ? source->TransposeNormalizedTerminalPoints(location, false)
                  : s.out ? source->SetNormalizedPointOut(location, false)
                          : source->SetNormalizedPointIn(location, false),
                  0u);
        ASSERT_EQ(Duration(story.get(), entry, &start), s.lasts);
        EXPECT_EQ(start, s.start);
        // The source's window is the entry's trim.
        const auto window = Window(source.get()), points = Points(entry);
        EXPECT_NEAR(window.first * n, points.first * n, 1e-6);
        EXPECT_NEAR(window.second * n, points.second * n, 1e-6);
        EXPECT_NEAR(points.first * n, static_cast<double>(s.first), 1e-6);
        const Heard heard = Play(story.get(), file, s.first);
        EXPECT_TRUE(heard.starts);
        EXPECT_EQ(heard.firstFrame, s.start);
        EXPECT_EQ(heard.frames, s.lasts);
        const std::string trimmed = dir.file("trim.raw");
        ASSERT_TRUE(T::ffmpeg({"-i", file, "-af",
                               "atrim=start_sample=" + std::to_string(SampleAt(s.first)) +
                                   ":end_sample=" + std::to_string(SampleAt(s.first + s.lasts)),
                               "-f", "s16le", trimmed}));
        const std::string expected = T::readFile(trimmed);
        ASSERT_EQ(heard.samples.size(), expected.size());
        EXPECT_TRUE(heard.samples == expected) << "the music differs from ffmpeg's trim";
    }
    story->ReleaseAssetEditingPlayList(source.get());
}

}  // namespace

TEST(AudibleSourceRender, TrimmedAndSlidMusicPlaysFfmpegsTrim) {
    TrimAndSlideMusic("music.wav", {"pcm_s16le"});
}

// AAC: each step's reads begin part way into the file, after a seek with
// its pre-roll, and still play ffmpeg's decode of the whole file (its
// priming dropped), trimmed. The encoder's noise substitution is off: the
// decoder fills such bands from a noise generator that runs through the
// stream, so their samples depend on where decoding began (ffmpeg's own
// decode after -ss differs there too).
TEST(AudibleSourceRender, TrimmedAndSlidM4aMusicPlaysFfmpegsTrim) {
    TrimAndSlideMusic("music.m4a", {"aac", "-aac_pns", "0"});
}

// Clip and standalone audio made from files that ffmpeg writes at test time,
// compared with what ffprobe reports of the same files.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "TestEntries.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryAudibleSources.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryTransition.h"
#include "kavro/importers/SXMediaPlayerImporterAudibleManager.h"
#include "kavro/testing/Support.h"

namespace {

using namespace SXMediaPlayerError;
using Entry = SXMediaPlayerPlayListEntry;
using ClipAudio = SXMediaPlayerPlayListEntryAudibleClipAudio;
using Standalone = SXMediaPlayerPlayListEntryAudibleStandaloneAudio;
using kavro::testing::TempDir;

// 300 frames of H.264 at 30000/1001 with a 10 s and an 8 s track at 48000 Hz.
std::string MakeMovie(const TempDir& dir, const std::string& name, const std::string& codec) {
    const std::string path = dir.file(name);
    // The order of the -map options fixes the track numbers: the 10 s sine becomes a:0 and the 8 s
    // sine a:1, so the shorter track is the second one.
    const bool made = kavro::testing::ffmpeg(
        {"-f",      "lavfi",     "-i",       "testsrc=size=64x36:rate=30000/1001,trim=end_frame=300",
         "-f",      "lavfi",     "-i",       "sine=frequency=440:sample_rate=48000:duration=10",
         "-f",      "lavfi",     "-i",       "sine=frequency=660:sample_rate=48000:duration=8",
         "-map",    "0:v",       "-map",     "1:a",
         "-map",    "2:a",       "-c:v",     "libx264",
         "-preset", "ultrafast", "-pix_fmt", "yuv420p",
         "-c:a",    codec,       path});
    // An empty string reports a failed ffmpeg run; the callers assert on it before they use the
    // path.
    return made ? path : "";
}

// The cast is unchecked, so e must point to an audible entry. The status is dropped, and samples
// starts at 0 so that the returned value is defined even if the getter writes nothing.
unsigned int Duration(Entry* e) {
    unsigned int samples = 0;
    static_cast<SXMediaPlayerPlayListEntryAudible*>(e)->GetAudioDuration(&samples);
    return samples;
}

// The "a:N" specifier counts audio streams only, so the video stream does not shift the number.
// duration_ts is in units of the stream's time base, compared here as a count of samples: 8 s at
// 48000 Hz in PCM is 384000.
unsigned int ProbedDuration(const std::string& path, int track) {
    return static_cast<unsigned int>(
        std::stoul(kavro::testing::probeStream(path, "a:" + std::to_string(track))["duration_ts"]));
}

// A clip-audio template of `samples` sample frames, as a stored playlist
// would give it.
std::unique_ptr<ClipAudio> StoredTemplate(unsigned int samples) {
    // Gets its template by serializing an entry made from plain numbers, editing the stored length
    // and reading the result back. The path is one that no test writes, so a recreated entry can
    // only show the right file name if it took it from its own Create call.
    std::unique_ptr<ClipAudio> numbered(ClipAudio::Create("/old/moved.mov", 48000, 1001, 30000, 300));
    NodePtr node(SXMediaPlayerSerializationObject::Create());
    numbered->Serialize(node.get());
    // Clip audio, file-based audio, audible entry, entry base.
    SXMediaPlayerSerializationObject* level = node.get();
    // Each pass goes one base class down, so the count must equal the depth of the class chain:
    // three steps lead from clip audio to the entry base, where NumFrames is stored. A new map per
    // pass keeps properties of the level above out of the lookup.
    for (int i = 0; i < 3; ++i) {
        SXMediaPlayerSerializationObject::PropertyMap map;
        level->GetMap(&map);
        level = map["BaseClass"];
    }
    SXMediaPlayerSerializationObject::PropertyMap entryMap;
    level->GetMap(&entryMap);
    // The map points into the tree under node, so this edit shows up when node is written as JSON
    // below.
    entryMap["NumFrames"]->SetUInt32(samples);
    NodePtr edited = ReadJSON(ToJSON(node.get()));
    auto t = std::make_unique<ClipAudio>();
    // Deserialize can return ERROR_OKAY and still leave an entry invalid, as the end of
    // RecreationFromATemplate shows, so both are checked.
    if (!edited || t->Deserialize(edited.get()) != ERROR_OKAY || !t->IsValid())
        return nullptr;
    return t;
}

class AudibleFile : public ::testing::Test {
protected:
    // ffmpeg writes the inputs and ffprobe supplies the expected lengths, so both must be present.
    // A skip in SetUp also keeps the test body from running.
    void SetUp() override {
        if (!kavro::testing::haveProgram("ffmpeg") || !kavro::testing::haveProgram("ffprobe"))
            GTEST_SKIP() << "ffmpeg is not installed";
    }
    TempDir dir_;
};

TEST_F(AudibleFile, TracksOfAMovie) {
    for (const char* codec : {"pcm_s16le", "aac"}) {
        SCOPED_TRACE(codec);
        // The codec is part of the name because both movies go into the same directory.
        const std::string path = MakeMovie(dir_, std::string(codec) + ".mov", codec);
        ASSERT_FALSE(path.empty());
        const unsigned int shorter = ProbedDuration(path, 1);

        // Standalone audio: every track ends with the shortest.
        std::vector<Standalone::Ptr> standalone = Standalone::Create(path);
        ASSERT_EQ(standalone.size(), 2u);
        for (unsigned int i = 0; i < 2; ++i) {
            // The track starts at 9, an index that is never expected, so a getter that writes
            // nothing fails the comparison.
            unsigned int track = 9, rate = 0, scale = 0, sampleRate = 0;
            standalone[i]->GetTrackIndex(&track);
            standalone[i]->GetVideoFrameRateAndScale(&rate, &scale);
            standalone[i]->GetAudioSampleRate(&sampleRate);
            EXPECT_EQ(track, i);
            EXPECT_EQ(Duration(standalone[i].get()), shorter);
            // The pair reads as the length of a frame in seconds, 1001/30000, so the rate holds
            // the 1001 of a 30000/1001 movie.
            EXPECT_EQ(rate, 1001u);
            EXPECT_EQ(scale, 30000u);
            EXPECT_EQ(sampleRate, 48000u);
            EXPECT_TRUE(standalone[i]->FileExistsOnDisk());
        }
        // Only PCM is held to a literal count, 8 × 48000. AAC codes audio in blocks, so its length
        // is taken from ffprobe alone.
        if (std::string(codec) == "pcm_s16le") {
            EXPECT_EQ(shorter, 384000u);
        }

        // Clip audio: both tracks get the length that matches the video,
        // as measured by the 8 s track, which ends well before it.
        unsigned int equalized = 0;
        ASSERT_EQ(Entry::GetEqualizedVideoAndAudioDurations(300, 1001, 30000, shorter, 48000, nullptr, &equalized),
                  ERROR_OKAY);
        // 300 frames × 1001 / 30000 × 48000 = 480480 samples. That is even longer than the 10 s
        // track with its 480000, so the clip length follows the video and not either track.
        EXPECT_EQ(equalized, 480480u);
        std::vector<ClipAudio::Ptr> clips = ClipAudio::Create(path);
        ASSERT_EQ(clips.size(), 2u);
        for (auto& clip : clips) {
            EXPECT_EQ(Duration(clip.get()), equalized);
            unsigned int frames = 0;
            ASSERT_EQ(clip->GetOriginalNumPlayListFrames(&frames), ERROR_OKAY);
            EXPECT_EQ(frames, 300u);
        }
        std::unique_ptr<ClipAudio> second(ClipAudio::Create(path, 1));
        ASSERT_TRUE(second);
        EXPECT_EQ(Duration(second.get()), equalized);
        // The movie has tracks 0 and 1; an index past them yields a null pointer from the
        // single-track overloads.
        EXPECT_EQ(ClipAudio::Create(path, 5), nullptr);
        EXPECT_EQ(Standalone::Create(path, 5), nullptr);
    }
}

TEST_F(AudibleFile, AudioFilesAndFilesWithoutAudio) {
    const std::string wav = dir_.file("tone.wav");
    ASSERT_TRUE(kavro::testing::ffmpeg({"-f", "lavfi", "-i", "sine=sample_rate=44100:duration=2", wav}));
    std::vector<Standalone::Ptr> standalone = Standalone::Create(wav);
    ASSERT_EQ(standalone.size(), 1u);
    // A 2 s tone at 44100 Hz, about 88200 samples, with no video stream to take a length from.
    EXPECT_EQ(Duration(standalone[0].get()), ProbedDuration(wav, 0));
    unsigned int format = 0;
    standalone[0]->GetDataFormat(&format);
    EXPECT_EQ(format, SXMediaPlayerImporterAudibleManager::kDataFormatDefault);
    // Clip audio needs the video of its file.
    EXPECT_TRUE(ClipAudio::Create(wav).empty());

    // Ten frames of video and no audio stream: the list overloads return an empty vector, the
    // single-track one a null pointer.
    const std::string silent = dir_.file("silent.mp4");
    ASSERT_TRUE(kavro::testing::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x36:rate=25", "-frames:v", "10", "-c:v",
                                        "libx264", "-preset", "ultrafast", silent}));
    EXPECT_TRUE(ClipAudio::Create(silent).empty());
    EXPECT_TRUE(Standalone::Create(silent).empty());
    EXPECT_EQ(ClipAudio::Create(silent, 0), nullptr);
    EXPECT_TRUE(Standalone::Create(dir_.file("absent.wav")).empty());
}

TEST_F(AudibleFile, RecreationFromATemplate) {
    const std::string path = MakeMovie(dir_, "moved.mov", "pcm_s16le");
    ASSERT_FALSE(path.empty());
    // A template whose length differs from the file's 480480 samples by less
    // than a frame (1601.6 samples) or by more.
    for (unsigned int templateSamples : {480480u + 1000u, 480480u + 2000u}) {
        SCOPED_TRACE(templateSamples);
        std::unique_ptr<ClipAudio> t = StoredTemplate(templateSamples);
        ASSERT_TRUE(t);
        ASSERT_EQ(Duration(t.get()), templateSamples);
        // These settings belong to the playlist and not to the file, so they must reach the
        // recreated entry in both passes, whichever length wins.
        t->SetNormalizedPointIn(0.25);
        t->SetNormalizedMasterGain(0.5);
        t->SetMuted(true);
        t->SetFadeDuration(1, 2);
        t->AddRampedGainNodeValue(0, 0.5, 0.5);
        t->SetEntryIndex(3);
        SXMediaPlayerPlayListEntryTransitionAudibleDissolve dissolve;
        dissolve.SetDurationSeconds(0.5);
        t->SetTransition(&dissolve);
        std::unique_ptr<ClipAudio> r(ClipAudio::Create(path, 1, t.get()));
        ASSERT_TRUE(r);
        // A template of 481480 is off by 1000, less than one frame, and gives way to the file's
        // 480480. One of 482480 is off by 2000 and keeps its own length.
        EXPECT_EQ(Duration(r.get()), templateSamples < 480480u + 1601u ? 480480u : templateSamples);
        EXPECT_EQ(r->GetGUID(), t->GetGUID());
        EXPECT_EQ(r->GetEntryIndex(), 3u);
        EXPECT_TRUE(r->IsMuted());
        EXPECT_TRUE(r->HasTransition());
        double in = 0, gain = 0;
        r->GetNormalizedPointIn(&in);
        r->GetNormalizedMasterGain(&gain);
        // 0.25 and 0.5 are exact in binary, so plain equality holds.
        EXPECT_EQ(in, 0.25);
        EXPECT_EQ(gain, 0.5);
        EXPECT_EQ(r->GetRampedGainValue(0, 0.5, &gain), ERROR_OKAY);
        std::string name;
        unsigned int track = 0;
        r->GetFileName(&name);
        r->GetTrackIndex(&track);
        // The path and track come from the Create call, not from the template.
        EXPECT_EQ(name, path);
        EXPECT_EQ(track, 1u);
    }

    // Standalone audio takes the template's length, at its own sample rate.
    std::unique_ptr<Standalone> standalone(Standalone::Create(path, 0));
    ASSERT_TRUE(standalone);
    // A frame length of 1/25 differs from the movie's 1001/30000, so the checks below can tell
    // that the template's value won.
    standalone->SetVideoFrameRateAndScale(1, 25);
    std::unique_ptr<Standalone> again(Standalone::Create(path, 1, standalone.get()));
    ASSERT_TRUE(again);
    // Both standalone tracks already carry the shortest length, so track 1 made from track 0's
    // template has 384000 again.
    EXPECT_EQ(Duration(again.get()), 384000u);
    unsigned int rate = 0, scale = 0;
    again->GetVideoFrameRateAndScale(&rate, &scale);
    EXPECT_EQ(rate, 1u);
    EXPECT_EQ(scale, 25u);
    // A node with just a class name and version 5 deserializes with ERROR_OKAY but gives an entry
    // that is not valid, and Create refuses such a template.
    ClipAudio invalid;
    NodePtr future(SXMediaPlayerSerializationObject::Create());
    future->SetSerializedClassName(ClipAudio::kClassName);
    future->SetVersion(5);
    ASSERT_EQ(invalid.Deserialize(future.get()), ERROR_OKAY);
    ASSERT_FALSE(invalid.IsValid());
    EXPECT_EQ(ClipAudio::Create(path, 0, &invalid), nullptr);
}

}  // namespace

// Sound in the playlist document: standalone audio made by ffmpeg (its
// length against ffprobe's duration_ts), silences, the clip-audio keys of a
// video's partner with their gain envelopes, and the lines of refused keys.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "kavro/entries/SXMediaPlayerPlayListEntryAudibleSources.h"
#include "kavro/player/SXMediaPlayerAudioChunk.h"
#include "kavro/player/SXMediaPlayerImporterAudibleManager.h"
#include "kavro/player/SXMediaPlayerRendererAudible.h"
#include "kavro/playlist/SXMediaPlayerPlayListRenderInfoAudible.h"
#include "kavro/json/cJSON.h"
#include "kavro/playlist/SXMediaPlayerPlayList.h"
#include "kavro/serialization/SXMediaPlayerPlayListJSONSerialization.h"
#include "kavro/testing/Support.h"

namespace kt = kavro::testing;
using Serialization = SXMediaPlayerPlayListJSONSerialization;
using Silence = SXMediaPlayerPlayListEntryAudibleSilence;
using ClipAudio = SXMediaPlayerPlayListEntryAudibleClipAudio;
using PlayListPtr = std::unique_ptr<SXMediaPlayerPlayList>;
using namespace SXMediaPlayerError;

namespace {

std::string ReadDoc(const std::string& text, PlayListPtr* result) {
    cJSON* doc = cJSON_Parse(text.c_str());
    EXPECT_TRUE(doc) << text;
    ::testing::internal::CaptureStdout();
    result->reset(
        Serialization::CreatePlayList_CJSON(doc, nullptr, "reinterpret", 320, 240, 1001, 30000, 48000, 1.0, true));
    cJSON_Delete(doc);
    return ::testing::internal::GetCapturedStdout();
}

// Two video tracks of one colour each (the first with a clip and its sound
// when given), and the audio track "0" with the entries.
std::string Doc(const std::string& audio, const std::string& video = "", bool attached = true) {
    const std::string colour =
        R"({"version":1,"type":"solid_color","playback_duration_seconds":1,"is_system_owned_placeholder":"false"})";
    return R"({"version":1,"video_tracks":{"0":{"version":1,"has_attached_audio_track":")" +
           std::string(video.empty() || !attached ? "false" : "true") + R"(","entries":[)" + (video.empty() ? colour : video) +
           R"(]},"1":{"version":1,"has_attached_audio_track":"false","entries":[)" + colour +
           R"(]}},"audio_tracks":{"0":{"version":1,"entries":[)" + audio + "]}}}";
}

class DocumentAudio : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new kt::TempDir;
        music_ = dir_->file("music.wav");
        clip_ = dir_->file("clip.mov");
        // Noise: no stretch of it repeats, so a misplaced read cannot match.
        if (!kt::ffmpeg({"-f", "lavfi", "-i", "anoisesrc=d=60:c=white:r=48000:a=0.5:seed=7", "-ac", "2", "-c:a",
                         "pcm_s16le", music_}) ||
            !kt::ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=30000/1001", "-f", "lavfi", "-i",
                         "sine=sample_rate=48000:duration=12", "-frames:v", "300", "-c:v", "libx264", "-preset",
                         "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "pcm_s16le", "-shortest", clip_}))
            music_.clear();
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override {
        if (music_.empty())
            GTEST_SKIP() << "ffmpeg is missing";
    }
    static std::string Music(const std::string& keys) {
        return R"({"version":1,"type":"standalone_audio","file_path":")" + music_ + R"(",)" + keys + "}";
    }
    static std::string Clip(const std::string& keys) {
        return R"({"version":1,"type":"video","file_path":")" + clip_ +
               R"(","point_in_seconds":0,"playback_duration_seconds":2,)" + keys + "}";
    }
    static kt::TempDir* dir_;
    static std::string music_, clip_;
};
kt::TempDir* DocumentAudio::dir_ = nullptr;
std::string DocumentAudio::music_, DocumentAudio::clip_;

}  // namespace

// Music past its end is shifted back or clipped; silences are counted in
// 48 kHz samples; the audio track follows the two video tracks.
TEST_F(DocumentAudio, StandaloneAudioAndSilences) {
    const auto probed = kt::probeStream(music_, "a:0");
    const unsigned long samples = std::stoul(probed.at("duration_ts"));
    ASSERT_EQ(samples, 60u * 48000u);
    PlayListPtr list;
    const std::string printed = ReadDoc(
        Doc(Music(R"("point_in_seconds":50,"playback_duration_seconds":20)") + "," +
            Music(R"("point_in_seconds":50,"playback_duration_seconds":20,"terminal_point_edge_behavior":"clip",)"
                  R"("audio_gain_factor":0.5,"channel_mapped_ramped_audio_gain":{"version":1,"channels":{)"
                  R"("0":[{"version":1,"node_position_seconds":30,"node_gain_factor":0.25},)"
                  R"({"version":1,"node_position_seconds":90,"node_gain_factor":2}],"1x":[]}})") +
            R"(,{"version":1,"type":"silence","playback_duration_seconds":1.00001},)"
            R"({"version":1,"type":"silence","playback_duration_seconds":0.5,"is_system_owned_placeholder":"false"})"),
        &list);
    ASSERT_TRUE(list) << printed;
    const struct {
        double in, out;
    } music[] = {{40.0 / 60, 1.0}, {50.0 / 60, 1.0}};
    for (unsigned int e = 0; e < 2; ++e) {
        SCOPED_TRACE(e);
        SXMediaPlayerPlayListEntryAudible* a = list->GetPlayListEntryAudible(2, e);
        ASSERT_NE(a, nullptr);
        unsigned int duration = 0;
        ASSERT_EQ(a->GetAudioDuration(&duration), ERROR_OKAY);
        EXPECT_EQ(duration, samples);
        double in = 0, out = 0;
        a->GetNormalizedPointIn(&in);
        a->GetNormalizedPointOut(&out);
        EXPECT_NEAR(in, music[e].in, 1e-12);
        EXPECT_NEAR(out, music[e].out, 1e-12);
    }
    SXMediaPlayerPlayListEntryAudible* clipped = list->GetPlayListEntryAudible(2, 1);
    double gain = 0;
    ASSERT_EQ(clipped->GetNormalizedMasterGain(&gain), ERROR_OKAY);
    EXPECT_EQ(gain, 0.5);
    unsigned int nodes = 0;
    ASSERT_EQ(clipped->GetRampedGainNodeCount(0, &nodes), ERROR_OKAY);
    ASSERT_EQ(nodes, 2u);
    double position = 0, value = 0;
    ASSERT_EQ(clipped->GetRampedGainNodeValue(0, 0, &position, &value), ERROR_OKAY);
    EXPECT_EQ(position, 0.5);
    EXPECT_EQ(value, 0.25);
    ASSERT_EQ(clipped->GetRampedGainNodeValue(0, 1, &position, &value), ERROR_OKAY);
    EXPECT_EQ(position, 1.0);
    EXPECT_EQ(value, 2.0);

    const struct {
        unsigned int samples;
        bool placeholder;
    } silences[] = {{48000, true}, {24000, false}};
    for (unsigned int e = 0; e < 2; ++e) {
        auto* s = dynamic_cast<Silence*>(list->GetPlayListEntryAudible(2, 2 + e));
        ASSERT_NE(s, nullptr) << e;
        unsigned int duration = 0;
        ASSERT_EQ(s->GetAudioDuration(&duration), ERROR_OKAY);
        EXPECT_EQ(duration, silences[e].samples);
        EXPECT_EQ(s->IsSystemOwnedPlaceHolder(), silences[e].placeholder);
    }
}

// What the playlist plays of trimmed music, imported as the audible
// renderer imports it frame by frame, equals ffmpeg's atrim of the file:
// "shift" plays seconds 40 to 60, "clip" seconds 50 to 60 and then nothing.
// Video frame j of the entry starts at source sample floor((F + j) x 1601.6),
// F the whole video frame at or after the in point, and holds the playlist
// frame's own count of samples (1601 or 1602).
TEST_F(DocumentAudio, PlayedSamplesEqualFfmpegsTrim) {
    const struct {
        const char* edge;
        unsigned int first, count;  // samples of the file
    } cases[] = {{"shift", 40 * 48000, 20 * 48000}, {"clip", 50 * 48000, 10 * 48000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.edge);
        const std::string colour =
            R"({"version":1,"type":"solid_color","playback_duration_seconds":21,"is_system_owned_placeholder":"false"})";
        const std::string text =
            R"({"version":1,"video_tracks":{"0":{"version":1,"has_attached_audio_track":"false","entries":[)" + colour +
            R"(]}},"audio_tracks":{"0":{"version":1,"entries":[)" +
            Music(std::string(R"("point_in_seconds":50,"playback_duration_seconds":20,"terminal_point_edge_behavior":")") +
                  c.edge + "\"") +
            "]}}}";
        PlayListPtr list;
        const std::string printed = ReadDoc(text, &list);
        ASSERT_TRUE(list) << printed;
        const uint64_t F = (uint64_t(c.first) * 30000 + 48000ull * 1001 - 1) / (48000ull * 1001);
        const uint64_t first = F * 48000 * 1001 / 30000;
        const std::string trimmed = dir_->file(std::string("trim-") + c.edge + ".raw");
        ASSERT_TRUE(kt::ffmpeg({"-i", music_, "-af", "atrim=start_sample=" + std::to_string(first), "-f", "s16le",
                                trimmed}));
        const std::string file = kt::readFile(trimmed);
        unsigned int total = 0;
        ASSERT_EQ(list->GetNumberOfPlayableFramesInPlayListTrackVisual(0, &total, true), ERROR_OKAY);
        SXMediaPlayerRendererAudible renderer;
        uint64_t played = 0, frames = 0;
        for (unsigned int j = 0; j < total; ++j) {
            SXMediaPlayerPlayListRenderInfoAudible record;
            ASSERT_EQ(list->GetAudioFrameIndexRenderInfoForOneVideoFrameByFrameIndex(j, &record), ERROR_OKAY);
            for (SXMediaPlayerPlayListRenderInfoAudibleNode* node : record.nodes) {
                if (node->fileName != music_)
                    continue;
                SCOPED_TRACE("frame " + std::to_string(j));
                const uint64_t at = (F + j) * 48000 * 1001 / 30000;
                ASSERT_EQ(uint64_t(node->startFrame), at);
                node->requestedNumChannels = 2;
                node->requestedBitDepth = SXMediaPlayerEnums::BITDEPTH_16;
                node->requestedEndian = SXMediaPlayerEnums::ENDIAN_LITTLE;
                ASSERT_EQ(renderer.ImporterManager()->GetAudioChunkSync(node, false), ERROR_OKAY);
                uint32_t n = 0;
                node->chunk->GetNumFrames(&n);
                ASSERT_EQ(n, record.numAudioSamples);
                ASSERT_LE((at - first + n) * 4, file.size());
                EXPECT_EQ(std::string(reinterpret_cast<const char*>(node->chunk->Buffer()), size_t(n) * 4),
                          file.substr((at - first) * 4, size_t(n) * 4));
                played += n;
                ++frames;
            }
        }
        // Whole video frames of the entry's length.
        EXPECT_EQ(frames, uint64_t(c.count) * 30000 / (48000ull * 1001));
        EXPECT_LE(played, c.count);
    }
}

// The partner of a video takes the clip-audio keys; its envelope positions
// are fractions of the video's whole playback (300 frames at 29.97).
TEST_F(DocumentAudio, ClipAudioKeysReachThePartner) {
    PlayListPtr list;
    const std::string video =
        R"({"version":1,"type":"video","file_path":")" + clip_ +
        R"(","point_in_seconds":0,"playback_duration_seconds":2,"audio_gain_factor":0.8,)"
        R"("channel_mapped_ramped_audio_gain":{"version":1,"channels":{"1":[{"version":1,"node_position_seconds":5,)"
        R"("node_gain_factor":0.5},{"version":1,"node_position_seconds":12,"node_gain_factor":1}]}},)"
        R"("audio_fade_in_duration_seconds":0.5,"mute_audio":"true","pitch_correct_retimed_audio":"false"})";
    const std::string printed = ReadDoc(Doc("", video), &list);
    ASSERT_TRUE(list) << printed;
    auto* partner = dynamic_cast<ClipAudio*>(list->GetPlayListEntryAudible(0, 0));
    ASSERT_NE(partner, nullptr);
    double gain = 0;
    ASSERT_EQ(partner->GetNormalizedMasterGain(&gain), ERROR_OKAY);
    EXPECT_EQ(gain, 0.8);
    double position = 0, value = 0;
    ASSERT_EQ(partner->GetRampedGainNodeValue(1, 0, &position, &value), ERROR_OKAY);
    EXPECT_NEAR(position, 5.0 / (300 * 1001.0 / 30000), 1e-9);
    ASSERT_EQ(partner->GetRampedGainNodeValue(1, 1, &position, &value), ERROR_OKAY);
    EXPECT_EQ(position, 1.0);
    EXPECT_TRUE(partner->IsMuted());
}

TEST_F(DocumentAudio, RefusalsAndTheirLines) {
    const std::string at = "AudioTracks::Track::2 entryIndex:0";
    const struct {
        const char* what;
        std::string doc;
        bool loads;
        std::string line;
    } cases[] = {
        {"clamp", Doc(Music(R"("point_in_seconds":0,"playback_duration_seconds":1,"terminal_point_edge_behavior":"clamp_absolute")")),
         false, "Error - invalid terminal_point_edge_behavior:clamp_absolute in " + at + "\n"},
        {"no in point", Doc(Music(R"("playback_duration_seconds":1)")), false,
         "Error - point_in_seconds not defined in " + at + "\n"},
        {"no file", Doc(R"({"version":1,"type":"standalone_audio","file_path":"/nowhere.wav","point_in_seconds":0})"),
         false, "Error in " + at + " - FileName does NOT resolve to valid audio file:/nowhere.wav\n"},
        {"unknown kind", Doc(R"({"version":1,"type":"jingle"})"), false,
         "Error - invalid entry type in " + at + " - entryType:jingle\n"},
        {"placeholder", Doc(R"({"version":1,"type":"silence","playback_duration_seconds":1,"is_system_owned_placeholder":"no"})"),
         false, "Error in " + at + " - IsSystemOwnedPlaceHolder value invalid:no\n"},
        // 4.8e10 samples do not fit the entry's 32-bit count.
        {"long silence", Doc(R"({"version":1,"type":"silence","playback_duration_seconds":1000000})"), false,
         "Error creating silence for " + at + "\n"},
        {"channel beyond 32 bits",
         Doc(Music(R"("point_in_seconds":0,"playback_duration_seconds":1,"channel_mapped_ramped_audio_gain":{"version":1,"channels":{"99999999999":[]}})")),
         false, "Error - channel index out of range in " + at + " channel:99999999999\n"},
        {"gain node without gain",
         Doc(Music(R"("point_in_seconds":0,"playback_duration_seconds":1,"channel_mapped_ramped_audio_gain":{"version":1,"channels":{"0":[{"version":1,"node_position_seconds":1}]}})")),
         false,
         "Error in " + at + " - Could not access 'Gain' of Channel Mapped Audio Gain Channel:0 Node:0\n"},
        {"envelope without channels",
         Doc(Music(R"("point_in_seconds":0,"playback_duration_seconds":1,"channel_mapped_ramped_audio_gain":{"version":1})")),
         false,
         "Error - no \"channels\" in track index 2 entryIndex:0. A \"channel_mapped_ramped_audio_gain\" must have "
         "\"channels\"\n"},
        // Muting is checked also where there is no partner, and otherwise
        // ignored there.
        {"mute yes without partner", Doc("", Clip(R"("mute_audio":"yes")"), false), false,
         "Error in VideoTracks::Track::0 entryIndex:0 - mute_audio value invalid:yes\n"},
        {"mute without partner", Doc("", Clip(R"("mute_audio":"true","pitch_correct_retimed_audio":"x")"), false),
         true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PlayListPtr list;
        const std::string printed = ReadDoc(c.doc, &list);
        EXPECT_EQ(list != nullptr, c.loads);
        EXPECT_EQ(printed.substr(0, c.line.size()), c.line) << printed;
    }
}

// Sound in the playlist document: standalone audio made by ffmpeg (WAV and
// AAC in M4A; lengths against ffprobe's duration_ts, played samples against
// ffmpeg's atrim of the file), silences, the clip-audio keys of a video's
// partner with their gain envelopes, the file cache, and the lines of
// refused keys; documents written by Python's json against an exact model
// (document_keys_model.py beside this file).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <cstdio>

#include "AudioClips.h"
#include "DocumentRoundTrip.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryAudibleSources.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualVideo.h"
#include "kavro/importers/SXMediaPlayerImporterAudibleManager.h"
#include "kavro/json/cJSON.h"
#include "kavro/playlist/SXMediaPlayerPlayList.h"
#include "kavro/playlist/SXMediaPlayerPlayListRenderInfoAudible.h"
#include "kavro/render/SXMediaPlayerAudioChunk.h"
#include "kavro/render/SXMediaPlayerRendererAudible.h"
#include "kavro/serialization/SXMediaPlayerPlayListJSONSerialization.h"
#include "kavro/testing/Support.h"

namespace kt = kavro::testing;
using Serialization = SXMediaPlayerPlayListJSONSerialization;
using Silence = SXMediaPlayerPlayListEntryAudibleSilence;
using ClipAudio = SXMediaPlayerPlayListEntryAudibleClipAudio;
using PlayListPtr = std::unique_ptr<SXMediaPlayerPlayList>;
using namespace SXMediaPlayerError;

namespace {

std::string ReadDoc(const std::string& text, PlayListPtr* result, Serialization::FileCache* cache = nullptr) {
    cJSON* doc = cJSON_Parse(text.c_str());
    EXPECT_TRUE(doc) << text;
    ::testing::internal::CaptureStdout();
    result->reset(
        Serialization::CreatePlayList_CJSON(doc, cache, "reinterpret", 320, 240, 1001, 30000, 48000, 1.0, true));
    cJSON_Delete(doc);
    return ::testing::internal::GetCapturedStdout();
}

// Two video tracks of one colour each (the first with a clip and its sound
// when given), and the audio track "0" with the entries.
std::string Doc(const std::string& audio, const std::string& video = "", bool attached = true) {
    const std::string colour =
        R"({"version":1,"type":"solid_color","playback_duration_seconds":1,"is_system_owned_placeholder":"false"})";
    return R"({"version":1,"video_tracks":{"0":{"version":1,"has_attached_audio_track":")" +
           std::string(video.empty() || !attached ? "false" : "true") + R"(","entries":[)" +
           (video.empty() ? colour : video) + R"(]},"1":{"version":1,"has_attached_audio_track":"false","entries":[)" +
           colour + R"(]}},"audio_tracks":{"0":{"version":1,"entries":[)" + audio + "]}}}";
}

class DocumentAudio : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new kt::TempDir;
        music_ = dir_->file("music.wav");
        aac_ = dir_->file("music.m4a");
        blip_ = dir_->file("blip.wav");
        clip_ = dir_->file("clip.mov");
        // Noise: no stretch of it repeats, so a misplaced read cannot match.
        if (!kt::ffmpeg({"-f", "lavfi", "-i", "anoisesrc=d=60:c=white:r=48000:a=0.5:seed=7", "-ac", "2", "-c:a",
                         "pcm_s16le", music_}) ||
            !kt::ffmpeg({"-f",        "lavfi",     "-i",        "testsrc2=size=160x120:rate=30000/1001",
                         "-f",        "lavfi",     "-i",        "sine=sample_rate=48000:duration=12",
                         "-frames:v", "300",       "-c:v",      "libx264",
                         "-preset",   "ultrafast", "-pix_fmt",  "yuv420p",
                         "-c:a",      "pcm_s16le", "-shortest", clip_}) ||
            // Two rising tones: no stretch repeats. Without perceptual noise
            // substitution, whose noise no decoder reproduces after a seek.
            !kt::ffmpeg({"-f", "lavfi", "-i",
                         "aevalsrc=0.5*sin(2*PI*(200*t+40*t*t))|0.4*sin(2*PI*(300*t+25*t*t)):s=48000:d=12", "-c:a",
                         "aac", "-aac_pns", "0", aac_}) ||
            !kt::ffmpeg({"-f", "lavfi", "-i", "sine=sample_rate=48000:duration=0.001", "-c:a", "pcm_s16le", blip_}))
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
    static std::string Music(const std::string& keys, const std::string& file = music_) {
        return R"({"version":1,"type":"standalone_audio","file_path":")" + file + R"(",)" + keys + "}";
    }
    static std::string Clip(const std::string& keys) {
        return R"({"version":1,"type":"video","file_path":")" + clip_ +
               R"(","point_in_seconds":0,"playback_duration_seconds":2,)" + keys + "}";
    }
    static kt::TempDir* dir_;
    static std::string music_, aac_, blip_, clip_;
};
kt::TempDir* DocumentAudio::dir_ = nullptr;
std::string DocumentAudio::music_, DocumentAudio::aac_, DocumentAudio::blip_, DocumentAudio::clip_;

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
    const struct { double in, out; } music[] = {{40.0 / 60, 1.0}, {50.0 / 60, 1.0}};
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
// of the 60 s WAV, "shift" plays seconds 40 to 60, "clip" seconds 50 to 60
// and then nothing, sample for sample; of the 12 s M4A, seconds 8 to 12 and
// 10 to 12, each frame within 90 dB of ffmpeg's own decode of the AAC.
// Video frame j of the entry starts at source sample floor((F + j) x 1601.6),
// F the whole video frame at or after the in point, and holds the playlist
// frame's own count of samples (1601 or 1602).
TEST_F(DocumentAudio, PlayedSamplesEqualFfmpegsTrim) {
    const struct {
        std::string file;
        bool exact;
        const char* edge;
        unsigned int in, length;    // seconds asked for
        unsigned int first, count;  // samples of the file played
    } cases[] = {{music_, true, "shift", 50, 20, 40 * 48000, 20 * 48000},
                 {music_, true, "clip", 50, 20, 50 * 48000, 10 * 48000},
                 {aac_, false, "shift", 10, 4, 8 * 48000, 4 * 48000},
                 {aac_, false, "clip", 10, 4, 10 * 48000, 2 * 48000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file + " " + c.edge);
        // The file's length is ffprobe's.
        const unsigned long samples = std::stoul(kt::probeStream(c.file, "a:0").at("duration_ts"));
        std::unique_ptr<SXMediaPlayerPlayListEntryAudible> probe(
            SXMediaPlayerPlayListEntryAudibleStandaloneAudio::Create(c.file, 0));
        ASSERT_TRUE(probe);
        unsigned int length = 0;
        ASSERT_EQ(probe->GetAudioDuration(&length), ERROR_OKAY);
        EXPECT_EQ(length, samples);
        const std::string colour =
            R"({"version":1,"type":"solid_color","playback_duration_seconds":21,"is_system_owned_placeholder":"false"})";
        const std::string text =
            R"({"version":1,"video_tracks":{"0":{"version":1,"has_attached_audio_track":"false","entries":[)" + colour +
            R"(]}},"audio_tracks":{"0":{"version":1,"entries":[)" +
            Music("\"point_in_seconds\":" + std::to_string(c.in) + ",\"playback_duration_seconds\":" +
                      std::to_string(c.length) + ",\"terminal_point_edge_behavior\":\"" + c.edge + "\"",
                  c.file) +
            "]}}}";
        PlayListPtr list;
        const std::string printed = ReadDoc(text, &list);
        ASSERT_TRUE(list) << printed;
        const uint64_t F = (uint64_t(c.first) * 30000 + 48000ull * 1001 - 1) / (48000ull * 1001);
        const uint64_t first = F * 48000 * 1001 / 30000;
        const std::string trimmed = dir_->file("trim.raw");
        std::remove(trimmed.c_str());
        ASSERT_TRUE(kt::ffmpeg(
            {"-i", c.file, "-af", "atrim=start_sample=" + std::to_string(first), "-f", "s16le", "-ac", "2", trimmed}));
        const std::string file = kt::readFile(trimmed);
        unsigned int total = 0;
        ASSERT_EQ(list->GetNumberOfPlayableFramesInPlayListTrackVisual(0, &total, true), ERROR_OKAY);
        SXMediaPlayerRendererAudible renderer;
        uint64_t played = 0, frames = 0;
        for (unsigned int j = 0; j < total; ++j) {
            SXMediaPlayerPlayListRenderInfoAudible record;
            ASSERT_EQ(list->GetAudioFrameIndexRenderInfoForOneVideoFrameByFrameIndex(j, &record), ERROR_OKAY);
            for (SXMediaPlayerPlayListRenderInfoAudibleNode* node : record.nodes) {
                if (node->fileName != c.file)
                    continue;
                SCOPED_TRACE("frame " + std::to_string(j));
                const uint64_t at = (F + j) * 48000 * 1001 / 30000;
                ASSERT_EQ(uint64_t(node->startFrame), at);
                // A frame that runs past the file's end (the entry's length
                // rounded up to whole frames) is refused by the importer,
                // and the renderer plays silence there.
                if (at + record.numAudioSamples > length)
                    continue;
                node->requestedNumChannels = 2;
                node->requestedBitDepth = SXMediaPlayerEnums::BITDEPTH_16;
                node->requestedEndian = SXMediaPlayerEnums::ENDIAN_LITTLE;
                ASSERT_EQ(renderer.ImporterManager()->GetAudioChunkSync(node, false), ERROR_OKAY);
                uint32_t n = 0;
                node->chunk->GetNumFrames(&n);
                ASSERT_EQ(n, record.numAudioSamples);
                ASSERT_LE((at - first + n) * 4, file.size());
                const std::string got(reinterpret_cast<const char*>(node->chunk->Buffer()), size_t(n) * 4);
                const std::string want = file.substr((at - first) * 4, size_t(n) * 4);
                if (c.exact) {
                    EXPECT_EQ(got, want);
                } else {
                    EXPECT_GE(audio_test::SnrDb(reinterpret_cast<const int16_t*>(want.data()),
                                                reinterpret_cast<const int16_t*>(got.data()), size_t(n) * 2),
                              90.0);
                }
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
        {"clamp",
         Doc(Music(
             R"("point_in_seconds":0,"playback_duration_seconds":1,"terminal_point_edge_behavior":"clamp_absolute")")),
         false, "Error - invalid terminal_point_edge_behavior:clamp_absolute in " + at + "\n"},
        {"no in point", Doc(Music(R"("playback_duration_seconds":1)")), false,
         "Error - point_in_seconds not defined in " + at + "\n"},
        {"no file", Doc(R"({"version":1,"type":"standalone_audio","file_path":"/nowhere.wav","point_in_seconds":0})"),
         false, "Error in " + at + " - FileName does NOT resolve to valid audio file:/nowhere.wav\n"},
        {"unknown kind", Doc(R"({"version":1,"type":"jingle"})"), false,
         "Error - invalid entry type in " + at + " - entryType:jingle\n"},
        {"placeholder",
         Doc(R"({"version":1,"type":"silence","playback_duration_seconds":1,"is_system_owned_placeholder":"no"})"),
         false, "Error in " + at + " - IsSystemOwnedPlaceHolder value invalid:no\n"},
        // 4.8e10 samples do not fit the entry's 32-bit count.
        {"long silence", Doc(R"({"version":1,"type":"silence","playback_duration_seconds":1000000})"), false,
         "Error creating silence for " + at + "\n"},
        {"channel beyond 32 bits",
         Doc(Music(
             R"("point_in_seconds":0,"playback_duration_seconds":1,"channel_mapped_ramped_audio_gain":{"version":1,"channels":{"99999999999":[]}})")),
         false, "Error - channel index out of range in " + at + " channel:99999999999\n"},
        {"gain node without gain",
         Doc(Music(
             R"("point_in_seconds":0,"playback_duration_seconds":1,"channel_mapped_ramped_audio_gain":{"version":1,"channels":{"0":[{"version":1,"node_position_seconds":1}]}})")),
         false, "Error in " + at + " - Could not access 'Gain' of Channel Mapped Audio Gain Channel:0 Node:0\n"},
        {"envelope without channels",
         Doc(Music(
             R"("point_in_seconds":0,"playback_duration_seconds":1,"channel_mapped_ramped_audio_gain":{"version":1})")),
         false,
         "Error - no \"channels\" in track index 2 entryIndex:0. A \"channel_mapped_ramped_audio_gain\" must have "
         "\"channels\"\n"},
        // Seconds over a file of 48 samples beyond the double range.
        {"in point beyond the double range",
         Doc(Music(R"("point_in_seconds":1e308,"playback_duration_seconds":1,"terminal_point_edge_behavior":"clip")",
                   blip_)),
         false, "Error - SetNormalizedPointIn:inf in AudioTracks::Track::2 standalone audio entryIndex:0\n"},
        // Muting is checked also where there is no partner, and otherwise
        // ignored there.
        {"mute yes without partner", Doc("", Clip(R"("mute_audio":"yes")"), false), false,
         "Error in VideoTracks::Track::0 entryIndex:0 - mute_audio value invalid:yes\n"},
        {"mute without partner", Doc("", Clip(R"("mute_audio":"true","pitch_correct_retimed_audio":"x")"), false), true,
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PlayListPtr list;
        const std::string printed = ReadDoc(c.doc, &list);
        EXPECT_EQ(list != nullptr, c.loads);
        EXPECT_EQ(printed.substr(0, c.line.size()), c.line) << printed;
    }
}

// A document written by Python's json: standalone WAV and M4A past their
// end (shifted back, or clipped with a gain envelope whose positions are
// over the file's length), inside it with fades, and silences, against the
// exact model's points, nodes and sample counts; every file's length is
// ffprobe's duration_ts.
TEST_F(DocumentAudio, DocumentWrittenByPythonAgreesWithTheModel) {
    if (!kt::haveProgram("python3"))
        GTEST_SKIP() << "python3 is missing";
    std::string sounds = "{";
    for (const std::string& file : {music_, aac_}) {
        const auto probed = kt::probeStream(file, "a:0");
        sounds += (sounds.size() > 1 ? "," : "") + std::string("\"") + file + R"(":{"path":")" + file +
                  R"(","samples":)" + probed.at("duration_ts") + R"(,"rate":)" + probed.at("sample_rate") + "}";
    }
    sounds += "}";
    const std::string soundsFile = dir_->file("sounds.json");
    ASSERT_TRUE(kt::writeFile(soundsFile, sounds));
    document_test::Json model = document_test::RunModel("document_keys_model.py", {"audio", soundsFile, dir_->path()},
                                                        dir_->file("audio.json"));
    ASSERT_TRUE(model);
    ::testing::internal::CaptureStdout();
    PlayListPtr list(Serialization::CreatePlayList_CJSON(cJSON_GetObjectItem(model.get(), "playlist"), nullptr,
                                                         "reinterpret", 320, 240, 1001, 30000, 48000, 1.0, true));
    const std::string printed = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(list) << printed;
    const auto track = static_cast<unsigned int>(cJSON_GetObjectItem(model.get(), "audible_track")->valueint);
    unsigned int e = 0;
    for (cJSON* want = cJSON_GetObjectItem(model.get(), "entries")->child; want; want = want->next, ++e) {
        SCOPED_TRACE("entry " + std::to_string(e));
        SXMediaPlayerPlayListEntryAudible* a = list->GetPlayListEntryAudible(track, e);
        ASSERT_NE(a, nullptr);
        unsigned int samples = 0;
        ASSERT_EQ(a->GetAudioDuration(&samples), ERROR_OKAY);
        EXPECT_EQ(static_cast<int64_t>(samples), cJSON_GetObjectItem(want, "samples")->valueint);
        if (std::string(cJSON_GetObjectItem(want, "kind")->valuestring) == "silence") {
            auto* silence = dynamic_cast<Silence*>(a);
            ASSERT_NE(silence, nullptr);
            EXPECT_EQ(silence->IsSystemOwnedPlaceHolder(),
                      cJSON_GetObjectItem(want, "placeholder")->type == cJSON_True);
            continue;
        }
        ASSERT_EQ(a->GetType(), SXMediaPlayerPlayListEntry::TypeAudibleStandaloneAudio);
        double in = 0, out = 0, gain = 0, fadeIn = 0, fadeOut = 0;
        a->GetNormalizedPointIn(&in);
        a->GetNormalizedPointOut(&out);
        a->GetNormalizedMasterGain(&gain);
        a->GetFadeDuration(&fadeIn, &fadeOut);
        EXPECT_NEAR(in, cJSON_GetObjectItem(want, "in")->valuedouble, 1e-12);
        EXPECT_NEAR(out, cJSON_GetObjectItem(want, "out")->valuedouble, 1e-12);
        EXPECT_EQ(gain, cJSON_GetObjectItem(want, "gain")->valuedouble);
        cJSON* fades = cJSON_GetObjectItem(want, "fades");
        EXPECT_EQ(fadeIn, cJSON_GetArrayItem(fades, 0)->valuedouble);
        EXPECT_EQ(fadeOut, cJSON_GetArrayItem(fades, 1)->valuedouble);
        for (cJSON* channel = cJSON_GetObjectItem(want, "nodes")->child; channel; channel = channel->next) {
            const int ch = std::stoi(channel->string);
            unsigned int count = 0;
            ASSERT_EQ(a->GetRampedGainNodeCount(ch, &count), ERROR_OKAY);
            ASSERT_EQ(static_cast<int>(count), cJSON_GetArraySize(channel)) << "channel " << ch;
            unsigned int n = 0;
            for (cJSON* node = channel->child; node; node = node->next, ++n) {
                double position = 0, value = 0;
                ASSERT_EQ(a->GetRampedGainNodeValue(ch, n, &position, &value), ERROR_OKAY);
                EXPECT_NEAR(position, cJSON_GetArrayItem(node, 0)->valuedouble, 1e-12) << ch << ":" << n;
                EXPECT_EQ(value, cJSON_GetArrayItem(node, 1)->valuedouble) << ch << ":" << n;
            }
        }
    }
    EXPECT_EQ(e, 10u);
}

// Standalone audio through the file cache: the first document opens the
// files and stores them, a second one is read from the cache with the files
// gone; a cached record of another kind under the path (a clip with its
// sound) is replaced by the standalone audio opened anew.
TEST_F(DocumentAudio, StandaloneAudioThroughTheFileCache) {
    kt::TempDir own;
    const std::string wav = own.file("moved.wav"), m4a = own.file("moved.m4a"), clip = own.file("clip.mov");
    ASSERT_TRUE(kt::writeFile(wav, kt::readFile(music_)));
    ASSERT_TRUE(kt::writeFile(m4a, kt::readFile(aac_)));
    ASSERT_TRUE(kt::writeFile(clip, kt::readFile(clip_)));
    const std::string timing = R"("point_in_seconds":1,"playback_duration_seconds":2)";
    const std::string doc = Doc(Music(timing, wav) + "," + Music(timing, m4a));
    Serialization::FileCache cache;
    PlayListPtr first;
    std::string printed = ReadDoc(doc, &first, &cache);
    ASSERT_TRUE(first) << printed;
    EXPECT_EQ(cache.Size(), 2u);
    ASSERT_EQ(std::remove(wav.c_str()), 0);
    ASSERT_EQ(std::remove(m4a.c_str()), 0);
    PlayListPtr second;
    printed = ReadDoc(doc, &second, &cache);
    ASSERT_TRUE(second) << printed;
    EXPECT_EQ(cache.Size(), 2u);
    for (unsigned int e = 0; e < 2; ++e) {
        SCOPED_TRACE(e);
        SXMediaPlayerPlayListEntryAudible* a = first->GetPlayListEntryAudible(2, e);
        SXMediaPlayerPlayListEntryAudible* b = second->GetPlayListEntryAudible(2, e);
        ASSERT_TRUE(a && b);
        EXPECT_EQ(b->GetType(), SXMediaPlayerPlayListEntry::TypeAudibleStandaloneAudio);
        unsigned int samplesA = 0, samplesB = 1;
        a->GetAudioDuration(&samplesA);
        b->GetAudioDuration(&samplesB);
        EXPECT_EQ(samplesA, samplesB);
        double inA = 0, inB = 1;
        a->GetNormalizedPointIn(&inA);
        b->GetNormalizedPointIn(&inB);
        EXPECT_EQ(inA, inB);
    }
    // Without the cache the files are missing.
    printed = ReadDoc(doc, &second);
    EXPECT_FALSE(second);
    EXPECT_NE(printed.find("FileName does NOT resolve to valid audio file:" + wav), std::string::npos) << printed;

    // The clip and its sound stored under the clip's path give way to the
    // clip's sound as standalone audio.
    std::unique_ptr<SXMediaPlayerPlayListEntryVisual> video(SXMediaPlayerPlayListEntryVisualVideo::Create(clip));
    std::unique_ptr<SXMediaPlayerPlayListEntryAudible> sound(ClipAudio::Create(clip, 0));
    ASSERT_TRUE(video && sound);
    ASSERT_EQ(cache.AddEntries(video.get(), sound.get()), ERROR_OKAY);
    EXPECT_EQ(cache.Size(), 3u);
    printed = ReadDoc(Doc(Music(timing, clip)), &second, &cache);
    ASSERT_TRUE(second) << printed;
    EXPECT_EQ(second->GetPlayListEntryAudible(2, 0)->GetType(), SXMediaPlayerPlayListEntry::TypeAudibleStandaloneAudio);
    EXPECT_EQ(cache.Size(), 3u);
    EXPECT_EQ(std::unique_ptr<SXMediaPlayerPlayListEntryVisual>(cache.EntryVisual(clip)), nullptr);
    std::unique_ptr<SXMediaPlayerPlayListEntryAudible> cached(cache.EntryAudible(clip));
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->GetType(), SXMediaPlayerPlayListEntry::TypeAudibleStandaloneAudio);
}

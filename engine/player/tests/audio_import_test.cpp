// The audio import stage against ffmpeg: chunks imported from AAC, WAV, AVI
// (ffmpeg's, GStreamer's and mencoder's, PCM and MP3) and movie PCM at frame
// offsets equal ffmpeg's decode of the same files (byte for byte for PCM, at
// least 90 dB SNR for decoded formats), up to the last frame ffmpeg decodes;
// the importers' refusals leave silence; importers are kept and closed per
// clip.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "AudioClips.h"
#include "kavro/importers/SXMediaPlayerImporterAudible.h"
#include "kavro/importers/SXMediaPlayerImporterAudibleManager.h"
#include "kavro/playlist/SXMediaPlayerPlayListRenderInfoAudible.h"
#include "kavro/render/SXMediaPlayerAudioChunk.h"
#include "kavro/render/SXMediaPlayerRendererAudible.h"

namespace {

using namespace SXMediaPlayerError;
using namespace audio_test;
using Manager = SXMediaPlayerImporterAudibleManager;
using Node = SXMediaPlayerPlayListRenderInfoAudibleNode;

// The AAC clips are encoded without perceptual noise substitution: its
// noise comes from a generator that runs through the whole stream, so no
// decoder reproduces it after a seek, and the comparison with ffmpeg's
// decode from the start would measure the noise.
class Clips {
public:
    T::TempDir dir;
    // Each clip is made on first use.
    const std::string& aac48() { return Get("aac48.mp4"); }
    const std::string& aac44() { return Get("aac44.m4a"); }
    const std::string& surround() { return Get("surround.m4a"); }
    const std::string& wav() { return Get("pcm.wav"); }
    const std::string& avi() { return Get("pcm.avi"); }
    const std::string& mov() { return Get("pcm.mov"); }
    // 3 s of video and 3.2 s of audio muxed by GStreamer (no key flags on
    // the audio's index entries), and that file remuxed by mencoder with its
    // PCM copied and encoded to constant-rate MP3.
    const std::string& gstPcm() { return Get("gst-pcm.avi"); }
    const std::string& mencPcm() { return Get("menc-pcm.avi"); }
    const std::string& mencMp3() { return Get("menc-mp3.avi"); }

private:
    const std::string& Get(const std::string& name) {
        auto it = made_.find(name);
        if (it == made_.end())
            it = made_.emplace(name, MakeClip(name)).first;
        return it->second;
    }

    std::string MakeClip(const std::string& name) {
        if (name == "aac48.mp4") {
            std::vector<std::string> movie{"-f", "lavfi", "-i", "testsrc=size=64x36:rate=30000/1001:duration=2"};
            auto tones = StereoTones(48000, 2, 1);
            movie.insert(movie.end(), tones.begin(), tones.end());
            movie.insert(movie.end(), {"-map", "0:v", "-map", "[a]", "-c:v", "libx264", "-preset", "ultrafast",
                                       "-pix_fmt", "yuv420p", "-c:a", "aac", "-aac_pns", "0"});
            return Make(dir, name, movie);
        }
        if (name == "aac44.m4a") {
            auto tones = StereoTones(44100, 2);
            tones.insert(tones.end(), {"-map", "[a]", "-c:a", "aac", "-aac_pns", "0"});
            return Make(dir, name, tones);
        }
        if (name == "surround.m4a")
            return Make(dir, name,
                        {"-f", "lavfi", "-i",
                         "aevalsrc=0.5*sin(440*2*PI*t)|0.4*sin(550*2*PI*t)|0.3*sin(660*2*PI*t)|0.2*sin(90*2*PI*t)|"
                         "0.3*sin(770*2*PI*t)|0.3*sin(880*2*PI*t):s=48000:c=5.1:d=2",
                         "-c:a", "aac", "-aac_pns", "0"});
        if (name == "pcm.wav") {
            auto tones = StereoTones(48000, 2);
            tones.insert(tones.end(), {"-map", "[a]", "-c:a", "pcm_s16le"});
            return Make(dir, name, tones);
        }
        if (name == "pcm.avi") {
            std::vector<std::string> avi{"-f", "lavfi", "-i", "testsrc=size=64x36:rate=25:duration=2"};
            auto tones = StereoTones(48000, 2, 1);
            avi.insert(avi.end(), tones.begin(), tones.end());
            avi.insert(avi.end(), {"-map", "0:v", "-map", "[a]", "-c:v", "mjpeg", "-c:a", "pcm_s16le"});
            return Make(dir, name, avi);
        }
        if (name == "gst-pcm.avi") {
            const std::string path = dir.file(name);
            std::istringstream pipeline(
                "gst-launch-1.0 -q videotestsrc num-buffers=75 ! video/x-raw,width=64,height=36,framerate=25/1 ! "
                "jpegenc ! avimux name=m ! filesink location=" +
                path + " audiotestsrc num-buffers=150 ! audio/x-raw,format=S16LE,rate=48000,channels=2 ! m.");
            std::vector<std::string> args;
            for (std::string word; pipeline >> word;)
                args.push_back(word);
            return T::run(args).exitCode == 0 ? path : "";
        }
        if (name == "menc-pcm.avi" || name == "menc-mp3.avi") {
            const std::string path = dir.file(name);
            std::vector<std::string> args{"mencoder", "-really-quiet", gstPcm(), "-ovc", "copy", "-o", path};
            if (name == "menc-pcm.avi")
                args.insert(args.end(), {"-oac", "pcm"});
            else
                args.insert(args.end(), {"-oac", "mp3lame", "-lameopts", "cbr:br=192"});
            return T::run(args).exitCode == 0 ? path : "";
        }
        return WritePcmMovie(dir, name, FfmpegPcm(dir, wav(), 48000, 2), 2, 48000);
    }

    std::map<std::string, std::string> made_;
};

Clips& clips() {
    static Clips* c = new Clips();
    return *c;
}

// A node asking for `frames` frames of the clip from `start`, as the
// renderer asks: 48 kHz, 16 bits, little-endian.
void Aim(Node& node, const std::string& file, uint32_t dataFormat, int32_t start, uint32_t frames,
         uint32_t channels = 2) {
    node.fileName = file;
    node.dataFormat = dataFormat;
    node.startFrame = start;
    node.numFrames = frames;
    node.rampLength = frames;
    node.sampleRate = 48000;
    node.requestedBitDepth = 16;
    node.requestedEndian = 1;
    node.requestedNumChannels = channels;
}

uint32_t FramesOf(SXMediaPlayerAudioChunk* chunk) {
    uint32_t frames = 0;
    if (chunk)
        chunk->GetNumFrames(&frames);
    return frames;
}

bool IsSilent(SXMediaPlayerAudioChunk* chunk) {
    int64_t bytes = 0;
    chunk->GetActualSizeOfContainedAudio(&bytes);
    for (int64_t i = 0; i < bytes; ++i)
        if (chunk->Buffer()[i] != 0)
            return false;
    return true;
}

TEST(AudioImport, ChunksEqualFfmpegAtFrameOffsets) {
    Clips& c = clips();
    struct Case {
        std::string file;
        bool exact;             // PCM: byte for byte
        bool lpcm;              // force the LPCM importer (data format 0)
        uint32_t channels = 2;  // requested; 0 for the file's own
        std::string reference;  // decoded by ffmpeg in place of the file
        bool whole = true;      // the length is all that ffmpeg decodes
    };
    // An AAC decode by ffmpeg runs on into the encoder's padding.
    const std::vector<Case> cases{{c.aac48(), false, false, 2, "", false},
                                  {c.aac44(), false, false, 2, "", false},
                                  {c.surround(), false, false, 2, "", false},
                                  {c.wav(), true, false, 2, ""},
                                  {c.avi(), true, false, 2, ""},
                                  {c.avi(), true, true, 2, ""},
                                  {c.mov(), true, false, 2, c.wav()},
                                  {c.gstPcm(), true, false, 2, ""},
                                  {c.gstPcm(), true, true, 2, ""},
                                  {c.mencPcm(), true, false, 2, ""},
                                  {c.mencPcm(), true, true, 2, ""},
                                  {c.mencMp3(), false, false, 2, ""}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.file + (k.lpcm ? " as LPCM" : ""));
        ASSERT_FALSE(k.file.empty());
        const std::vector<int16_t> ref = FfmpegPcm(c.dir, k.reference.empty() ? k.file : k.reference, 48000, 2);
        const uint32_t refFrames = static_cast<uint32_t>(ref.size() / 2);
        ASSERT_GT(refFrames, 60000u);
        SXMediaPlayerFileInfoAudio info;
        ASSERT_EQ(Manager::GetFileInfo(k.file, &info), ERROR_OKAY);
        ASSERT_EQ(info.tracks.size(), 1u);
        SXMediaPlayerRendererAudible renderer;
        Manager& manager = *renderer.ImporterManager<Manager>();
        Node node;
        node.clipGUID = SXMediaPlayerCrossPlatformGUID();
        // The file's length at 48 kHz (ffmpeg's decode may run on into the
        // encoder's padding).
        const uint64_t length = uint64_t(info.tracks[0].duration) * 48000 / info.tracks[0].sampleRate;
        if (k.whole) {
            EXPECT_EQ(length, refFrames);
        }
        const uint64_t lastFrame = std::min<uint64_t>(refFrames, length);
        // Consecutive frames from the start, a jump ahead, a step back
        // within the cached blocks, a jump back, and the last frames.
        std::vector<std::pair<int32_t, uint32_t>> reads;
        int32_t at = 0;
        for (int f = 0; f < 12; ++f) {
            const uint32_t n = f % 5 == 1 || f % 5 == 3 ? 1601 : 1602;
            reads.emplace_back(at, n);
            at += static_cast<int32_t>(n);
        }
        reads.insert(reads.end(), {{50000, 1920},
                                   {48500, 1920},
                                   {30001, 1601},
                                   {7, 3},
                                   {0, 1},
                                   {static_cast<int32_t>(lastFrame) - 1600, 1600}});
        for (auto [start, frames] : reads) {
            SCOPED_TRACE(std::to_string(start) + "+" + std::to_string(frames));
            Aim(node, k.file, k.lpcm ? 0 : info.tracks[0].dataFormat, start, frames, k.channels);
            ASSERT_EQ(manager.GetAudioChunkSync(&node, false), ERROR_OKAY);
            ASSERT_EQ(FramesOf(node.chunk), frames);
            const auto* got = reinterpret_cast<const int16_t*>(node.chunk->Buffer());
            const int16_t* want = ref.data() + static_cast<size_t>(start) * 2;
            if (k.exact)
                EXPECT_EQ(std::memcmp(got, want, frames * 4u), 0);
            else
                EXPECT_GE(SnrDb(want, got, frames * 2u), 90.0);
        }
        EXPECT_EQ(manager.NumImporters(), 1u);
    }
}

TEST(AudioImport, FileChannelsAndSilenceNodes) {
    Clips& c = clips();
    SXMediaPlayerRendererAudible renderer;
    Manager& manager = *renderer.ImporterManager<Manager>();
    SXMediaPlayerPlayListRenderInfoAudible record;
    auto* surround = new Node();
    auto* silence = new Node();
    SXMediaPlayerFileInfoAudio info;
    ASSERT_EQ(Manager::GetFileInfo(c.surround(), &info), ERROR_OKAY);
    Aim(*surround, c.surround(), info.tracks[0].dataFormat, 4800, 1601, 2);
    surround->clipGUID = SXMediaPlayerCrossPlatformGUID();
    Aim(*silence, "", 0, 0, 1601);
    record.PushBackRenderInfoAudibleNode(&surround, true);
    record.PushBackRenderInfoAudibleNode(&silence, true);
    // The frame's import asks for the file's own channels.
    ASSERT_EQ(manager.GetAudioChunksSync(&record, false), ERROR_OKAY);
    uint32_t channels = 0;
    SXMediaPlayerEnums::AudioChannelLayout layout{};
    SXMediaPlayerEnums::BitDepth depth{};
    record.nodes[0]->chunk->GetNumChannels(&channels);
    record.nodes[0]->chunk->GetChannelLayout(&layout);
    EXPECT_EQ(channels, 6u);
    EXPECT_EQ(layout, SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_5_1);
    EXPECT_EQ(record.nodes[0]->requestedNumChannels, 6u);
    SXMediaPlayerAudioChunk* quiet = record.nodes[1]->chunk;
    quiet->GetNumChannels(&channels);
    quiet->GetChannelLayout(&layout);
    quiet->GetBitDepth(&depth);
    EXPECT_EQ(FramesOf(quiet), 1601u);
    EXPECT_EQ(channels, 1u);
    EXPECT_EQ(layout, SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_MONO);
    EXPECT_EQ(depth, SXMediaPlayerEnums::BITDEPTH_32);
    EXPECT_TRUE(IsSilent(quiet));
    for (Node* n : record.nodes) {
        renderer.ReleaseAudioChunk(n->chunk);
        n->chunk = nullptr;
    }
}

// Every refusal gives the node silence of its frame count, never the audio
// the pool's chunk held from an earlier frame.
TEST(AudioImport, RefusalsLeaveSilenceNotStaleAudio) {
    Clips& c = clips();
    struct Case {
        const char* what;
        std::string file;
        uint32_t format;
        uint32_t rate;
        int32_t start;
        Type status;
    };
    const std::vector<Case> cases{
        {"LPCM at another rate", c.mov(), Manager::kDataFormatSowt, 44100, 0, ERROR_OKAY},
        {"LPCM of a file type it cannot read", c.wav(), 0, 48000, 0, ERROR_OKAY},
        {"LPCM past the end", c.mov(), Manager::kDataFormatSowt, 48000, 500000, ERROR_OKAY},
        {"LPCM of a missing file", c.dir.file("absent.mov"), 0, 48000, 0, ERROR_OKAY},
        {"default past the end", c.aac44(), Manager::kDataFormatDefault, 48000, 500000, ERROR_INVALID_ARG},
        {"default of a missing file", c.dir.file("absent.m4a"), Manager::kDataFormatDefault, 48000, 0,
         ERROR_INVALID_OBJECT},
        {"default at rate 0", c.aac44(), Manager::kDataFormatDefault, 0, 0, ERROR_INVALID_OBJECT},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Poison the pool: the one free chunk, which the import gets, holds
        // loud audio.
        SXMediaPlayerRendererAudible renderer;
        Manager& manager = *renderer.ImporterManager<Manager>();
        SXMediaPlayerAudioChunk* loud = nullptr;
        ASSERT_EQ(renderer.AcquireAvailableAudioChunk(&loud), ERROR_OKAY);
        loud->Alloc(1601, 2, 48000, SXMediaPlayerEnums::BITDEPTH_16, SXMediaPlayerEnums::ENDIAN_LITTLE,
                    SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_STEREO, true);
        uint32_t counter = 0;
        loud->FillWithTone(440, 0.9, 0, &counter, -1);
        renderer.ReleaseAudioChunk(loud);
        Node node;
        node.clipGUID = SXMediaPlayerCrossPlatformGUID();
        Aim(node, k.file, k.format, k.start, 1601);
        node.sampleRate = k.rate;
        EXPECT_EQ(manager.GetAudioChunkSync(&node, false), k.status);
        ASSERT_NE(node.chunk, nullptr);
        EXPECT_EQ(FramesOf(node.chunk), 1601u);
        EXPECT_TRUE(IsSilent(node.chunk));
        renderer.ReleaseAudioChunk(node.chunk);
    }
}

TEST(AudioImport, KeysAndIdleImporters) {
    Clips& c = clips();
    SXMediaPlayerRendererAudible renderer;
    Manager& manager = *renderer.ImporterManager<Manager>();
    Node node;
    Aim(node, c.wav(), Manager::kDataFormatDefault, 0, 1601);
    node.clipGUID = SXMediaPlayerCrossPlatformGUID::NULLGUID;
    EXPECT_EQ(manager.GetAudioChunkSync(&node, false), ERROR_GET_PROPERTY_FAILED);
    EXPECT_EQ(manager.GetAudioChunkSync(nullptr, false), ERROR_INVALID_ARG);

    // Three clips on one audible track in turn: the first clip's importer
    // goes when the third is imported (its idle count reaches 3).
    ASSERT_EQ(manager.SetNumAudibleTracksInPlayList(1), ERROR_OKAY);
    Node a, b, third;
    for (Node* n : {&a, &b, &third}) {
        Aim(*n, c.wav(), Manager::kDataFormatDefault, 0, 1601);
        n->clipGUID = SXMediaPlayerCrossPlatformGUID();
    }
    EXPECT_EQ(manager.GetAudioChunkSync(&a, false), ERROR_OKAY);
    EXPECT_EQ(manager.GetAudioChunkSync(&b, false), ERROR_OKAY);
    EXPECT_EQ(manager.NumImporters(), 2u);
    EXPECT_EQ(manager.GetAudioChunkSync(&third, false), ERROR_OKAY);
    EXPECT_EQ(manager.NumImporters(), 2u);
    EXPECT_EQ(manager.GetAudioChunkSync(&b, false), ERROR_OKAY);
    EXPECT_EQ(manager.NumImporters(), 2u);  // b and third remain
    EXPECT_EQ(manager.CloseAllFiles(), ERROR_OKAY);
    EXPECT_EQ(manager.NumImporters(), 0u);
    for (Node* n : {&a, &b, &third})
        renderer.ReleaseAudioChunk(n->chunk);
}

TEST(AudioImport, DefaultImporterBlockReads) {
    Clips& c = clips();
    SXMediaPlayerRendererAudible renderer;
    Node node;
    Aim(node, c.wav(), Manager::kDataFormatDefault, 0, 1601);
    SXMediaPlayerImporterAudibleDefaultCoreAudioSupport importer(&renderer, &node);
    ASSERT_TRUE(importer.IsValid());
    kavro::audiotoolbox::AudioStreamBasicDescription client{
        48000, kavro::audiotoolbox::kAudioFormatLinearPCM, 12, 4, 1, 4, 2, 16, 0};
    EXPECT_TRUE(importer.Matches(client));
    client.mSampleRate = 44100;
    EXPECT_FALSE(importer.Matches(client));
    SXMediaPlayerAudioChunk chunk;
    chunk.Alloc(100, 2, 48000, SXMediaPlayerEnums::BITDEPTH_16, SXMediaPlayerEnums::ENDIAN_LITTLE,
                SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_STEREO, true);
    EXPECT_EQ(importer.FillDstAudioChunk(nullptr, 0, 100), ERROR_INVALID_ARG);
    EXPECT_EQ(importer.FillDstAudioChunk(&chunk, 0, 0), ERROR_INVALID_ARG);
    // The file holds 96000 frames: the last 100 fit, one more does not.
    EXPECT_EQ(importer.FillDstAudioChunk(&chunk, 95900, 100), ERROR_OKAY);
    EXPECT_EQ(importer.FillDstAudioChunk(&chunk, 95901, 100), ERROR_INVALID_ARG);
    // A read that runs past the cached half second continues without a
    // seek and still equals ffmpeg.
    const std::vector<int16_t> ref = FfmpegPcm(clips().dir, c.wav(), 48000, 2);
    SXMediaPlayerAudioChunk across;
    across.Alloc(30000, 2, 48000, SXMediaPlayerEnums::BITDEPTH_16, SXMediaPlayerEnums::ENDIAN_LITTLE,
                 SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_STEREO, true);
    EXPECT_EQ(importer.FillDstAudioChunk(&across, 20000, 30000), ERROR_OKAY);
    EXPECT_EQ(std::memcmp(across.Buffer(), ref.data() + 40000, 30000 * 4), 0);
}

TEST(AudioImport, FileInfoOfMoviesAtTheReaderRateAndOthers) {
    Clips& c = clips();
    SXMediaPlayerFileInfoAudio info;
    ASSERT_EQ(Manager::GetFileInfo(c.aac44(), &info), ERROR_OKAY);
    ASSERT_EQ(info.tracks.size(), 1u);
    EXPECT_EQ(info.tracks[0].dataFormat, Manager::kDataFormatDefault);
    EXPECT_EQ(info.tracks[0].sampleRate, 44100u);
    ASSERT_EQ(Manager::GetFileInfo(c.mov(), &info), ERROR_OKAY);
    ASSERT_EQ(info.tracks.size(), 1u);
    EXPECT_EQ(info.tracks[0].dataFormat, Manager::kDataFormatSowt);
    EXPECT_EQ(info.tracks[0].duration, 96000u);
}

}  // namespace

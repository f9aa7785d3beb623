// The audible renderer over real playlists and ffmpeg-made clips: the
// chunk sets it hands out, the loudness of finished stereo and binaural
// output measured by ffmpeg's astats, 24 and 25 fps playlists, gains,
// failures and the waveform values against a Python reference.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "AudioClips.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryAudibleSources.h"
#include "kavro/importers/SXMediaPlayerImporterAudibleManager.h"
#include "kavro/playlist/SXMediaPlayerPlayList.h"
#include "kavro/playlist/SXMediaPlayerPlayListRenderInfoAudible.h"
#include "kavro/render/SXMediaPlayerAudioChunk.h"
#include "kavro/render/SXMediaPlayerAudioChunkSet.h"
#include "kavro/render/SXMediaPlayerFinisherAudible.h"
#include "kavro/render/SXMediaPlayerRendererAudible.h"

namespace {

using namespace SXMediaPlayerError;
using namespace audio_test;
using Layout = SXMediaPlayerEnums::AudioChannelLayout;
using Renderer = SXMediaPlayerRendererAudible;

// Concrete playlist for the tests. It overrides only GetType, so the rest of its behaviour is that
// of SXMediaPlayerPlayList.
class PlayList : public SXMediaPlayerPlayList {
public:
    unsigned int GetType() const override { return 1; }
};

// The paths point into dir, so the files are usable only as long as this object lives. left has
// its tone in the left channel alone, mono has one channel, and leftMovie is built from the PCM of
// left.
struct Clips {
    T::TempDir dir;
    std::string left, mono, leftMovie;
};

// Builds the clips on the first call, so ffmpeg runs once however many tests ask for them. The
// object is not deleted, which keeps the paths valid for every test of the process.
Clips& clips() {
    static Clips* c = [] {
        auto* c = new Clips();
        // The pan filter names only output channel c0, so the right channel of the stereo file
        // gets no input and stays silent.
        c->left = Make(c->dir, "left.wav",
                       {"-f", "lavfi", "-i", "sine=frequency=500:sample_rate=48000:duration=2", "-af",
                        "pan=stereo|c0=c0", "-c:a", "pcm_s16le"});
        c->mono = Make(c->dir, "mono.wav",
                       {"-f", "lavfi", "-i", "sine=frequency=500:sample_rate=48000:duration=2", "-c:a", "pcm_s16le"});
        c->leftMovie = WritePcmMovie(c->dir, "left.mov", FfmpegPcm(c->dir, c->left, 48000, 2), 2, 48000);
        return c;
    }();
    return *c;
}

// A playlist at rate/scale with one audible clip of the file on track 0.
std::unique_ptr<PlayList> ListOf(const std::string& file, unsigned int rate, unsigned int scale, bool fromFile) {
    // A frame lasts rate/scale seconds: 1001 and 30000 give 29.97 fps, 1 and 25 give 25 fps.
    auto list = std::make_unique<PlayList>();
    EXPECT_EQ(SXMediaPlayerPlayList::Init(list.get(), 640, 360, rate, scale, 48000, 1.0), ERROR_OKAY);
    std::unique_ptr<SXMediaPlayerPlayListEntryAudible> entry;
    // The two entry kinds take different arguments. The clip entry also needs its length in video
    // frames for the two-second source, rounded down by the integer division: 2 * 25 / 1 = 50, and
    // 2 * 24000 / 1001 = 47.
    if (fromFile)
        entry.reset(SXMediaPlayerPlayListEntryAudibleStandaloneAudio::Create(file, 0));
    else  // data format 0: the LPCM importer
        entry.reset(SXMediaPlayerPlayListEntryAudibleClipAudio::Create(file, 48000, rate, scale, 2 * scale / rate));
    // This function returns a value, so gtest's ASSERT macros cannot be used here. The failure is
    // recorded and the null entry is then skipped by hand.
    EXPECT_NE(entry, nullptr);
    if (entry) {
        EXPECT_EQ(list->SetPlayListEntryAudible(entry.get(), 0, 0, true, nullptr), ERROR_OKAY);
    }
    return list;
}

// Renders frames [0, count) and returns, per layout, the concatenated
// interleaved 16-bit samples; checks every set's shape on the way.
std::map<Layout, std::vector<int16_t>> Render(Renderer& renderer, SXMediaPlayerPlayList& list, uint32_t count) {
    std::map<Layout, std::vector<int16_t>> out;
    // The layouts the renderer is asked for; every rendered set has to hold exactly as many
    // chunks.
    std::set<Layout> layouts;
    renderer.GetExplicitRenderRequirementsAudible(&layouts);
    for (uint32_t f = 0; f < count; ++f) {
        // Each frame needs a new, empty set, because the renderer refuses one that already holds
        // chunks. There is no delete here: the set goes back through ReleaseAudioChunkSet below.
        auto* set = new SXMediaPlayerAudioChunkSet();
        EXPECT_EQ(renderer.GetAudioChunkSetSync(f, set, false), ERROR_OKAY) << f;
        // The playlist itself says how many samples the frame should have. A fixed number would
        // not do: at 29.97 fps a frame is 48000 * 1001 / 30000 = 1601.6 samples long, so chunks
        // have 1601 or 1602.
        SXMediaPlayerPlayListRenderInfoAudible record;
        list.GetAudioFrameIndexRenderInfoForOneVideoFrameByFrameIndex(f, &record);
        EXPECT_EQ(set->chunks.size(), layouts.size());
        for (auto& [layout, chunk] : set->chunks) {
            uint32_t frames = 0, channels = 0;
            SXMediaPlayerEnums::BitDepth depth{};
            bool interleaved = false;
            chunk->GetNumFrames(&frames);
            chunk->GetNumChannels(&channels);
            chunk->GetBitDepth(&depth);
            chunk->GetInterleaved(&interleaved);
            EXPECT_EQ(frames, record.numAudioSamples);
            EXPECT_EQ(depth, SXMediaPlayerEnums::BITDEPTH_16);
            EXPECT_TRUE(interleaved);
            // The samples are copied out before the set is released, since the chunk's buffer must
            // not be read after that. Appending in frame order gives one continuous signal per
            // layout.
            const auto* s = reinterpret_cast<const int16_t*>(chunk->Buffer());
            out[layout].insert(out[layout].end(), s, s + static_cast<size_t>(frames) * channels);
        }
        EXPECT_EQ(renderer.ReleaseAudioChunkSet(set), ERROR_OKAY);
    }
    return out;
}

// The RMS level in dB of each channel of stereo samples, as ffmpeg's
// astats measures them in a WAV file.
std::vector<double> Astats(const T::TempDir& dir, const std::vector<int16_t>& pcm) {
    // A plain 16-bit stereo WAV file at 48 kHz.
    const std::string wav = dir.file("out.wav");
    // Two bytes per sample, both channels counted. The size fields of the header are derived from
    // this.
    const uint32_t bytes = static_cast<uint32_t>(pcm.size() * 2);
    // Lays out the 44-byte header with zeros where numbers belong. The tags fix the offsets: the
    // fmt size is at 16, its 16-byte body at 20, the data size at 40, and the samples start at 44.
    std::string file = "RIFF" + std::string(4, '\0') + "WAVEfmt " + std::string(4, '\0') + std::string(16, '\0') +
                       "data" + std::string(4, '\0');
    // Writes the low size bytes of value in little-endian order, whatever the host's order. For
    // example 48000, which is 0xBB80, becomes 80 BB 00 00 in a four-byte field.
    auto put = [&file](size_t at, uint32_t value, int size) {
        for (int i = 0; i < size; ++i)
            file[at + i] = static_cast<char>(value >> (8 * i) & 0xFF);
    };
    // The RIFF size leaves out its own tag and size field, 8 bytes in all: 44 + bytes - 8 = 36 +
    // bytes.
    put(4, 36 + bytes, 4);
    put(16, 16, 4);
    put(20, 1, 2);  // PCM
    put(22, 2, 2);  // channels
    put(24, 48000, 4);
    // Bytes per second: 48000 frames of 4 bytes, which is two channels of two bytes. The next
    // field holds the same 4 bytes as the block size.
    put(28, 48000 * 4, 4);
    put(32, 4, 2);
    put(34, 16, 2);
    put(40, bytes, 4);
    file.append(reinterpret_cast<const char*>(pcm.data()), bytes);
    EXPECT_TRUE(T::writeFile(wav, file));
    // The null output discards the audio. ffmpeg logs the astats report on stderr, so the parsing
    // below reads r.err.
    const T::ProcessResult r =
        T::run({"ffmpeg", "-hide_banner", "-nostats", "-i", wav, "-af", "astats", "-f", "null", "-"});
    std::vector<double> levels;
    const std::regex level(R"(RMS level dB: (-?[0-9.]+|-inf))");
    for (auto it = std::sregex_iterator(r.err.begin(), r.err.end(), level); it != std::sregex_iterator(); ++it) {
        const std::string v = (*it)[1];
        // A fully silent channel is reported as -inf. As negative infinity it still compares
        // correctly with the other channel's level, even after a margin in dB is added.
        levels.push_back(v == "-inf" ? -INFINITY : std::stod(v));
    }
    // astats prints one level for each channel and then the overall one, so two-channel input
    // gives three matches.
    if (levels.size() == 3)
        levels.pop_back();  // the overall level
    EXPECT_EQ(levels.size(), 2u) << r.err;
    return levels;
}

TEST(AudibleRenderer, StereoAndBinauralLoudnessOfLeftAndMonoSources) {
    Clips& c = clips();
    struct Case {
        std::string file;
        bool left;  // louder left, else balanced
    };
    Renderer renderer;
    // Flag 4 asks for stereo and 8 for binaural, so each rendered frame carries two chunks.
    ASSERT_EQ(renderer.SetExplicitRenderRequirementsAudibleFlagField(4 | 8), ERROR_OKAY);
    for (const Case& k : {Case{c.left, true}, Case{c.mono, false}}) {
        SCOPED_TRACE(k.file);
        auto list = ListOf(k.file, 1001, 30000, true);
        ASSERT_EQ(renderer.SetPlayList(list.get()), ERROR_OKAY);
        // 40 frames at 29.97 fps last about 1.33 seconds, which stays inside the two-second tone.
        // Silence after the clip's end would lower the measured levels.
        auto out = Render(renderer, *list, 40);
        const std::vector<double> stereo = Astats(c.dir, out[SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_STEREO]);
        const std::vector<double> binaural = Astats(c.dir, out[SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_BINAURAL]);
        ASSERT_EQ(stereo.size(), 2u);
        ASSERT_EQ(binaural.size(), 2u);
        // These floors rule out output that is nearly silent but still has the expected balance
        // between its channels.
        EXPECT_GT(stereo[0], -40.0);
        EXPECT_GT(binaural[0], -60.0);
        // The binaural margins are looser than the stereo ones. A source at the left is heard by
        // both ears, so the difference between them is smaller than between two speakers, where 6
        // dB means twice the amplitude.
        if (k.left) {
            EXPECT_GT(stereo[0], stereo[1] + 6);
            EXPECT_GT(binaural[0], binaural[1] + 1);
        } else {
            EXPECT_NEAR(stereo[0], stereo[1], 0.5);
            EXPECT_NEAR(binaural[0], binaural[1], 3);
        }
        // The list is destroyed at the end of this iteration while the renderer goes on to the
        // next case, so the renderer has to let go of it first.
        renderer.RemovePlayList();
    }
}

// Chunks above a binaural block (25 fps gives 1920 frames, 24 fps 2000)
// and three required layouts: the binaural output keeps flowing.
TEST(AudibleRenderer, TwentyFourAndTwentyFiveFpsWithThreeLayouts) {
    Clips& c = clips();
    // At 48 kHz the three rates give whole chunk sizes of 1920, 2000 and 2002 samples.
    for (auto [rate, scale] : {std::pair<unsigned, unsigned>{1, 25}, {1, 24}, {1001, 24000}}) {
        SCOPED_TRACE(std::to_string(scale) + "/" + std::to_string(rate));
        Renderer renderer;
        ASSERT_EQ(renderer.SetExplicitRenderRequirementsAudibleFlagField(2 | 4 | 8), ERROR_OKAY);
        auto list = ListOf(c.leftMovie, rate, scale, false);
        ASSERT_EQ(renderer.SetPlayList(list.get()), ERROR_OKAY);
        // Remembers the finisher of the first pass. Getting the same object later shows that it
        // was not replaced between passes, which would lose the audio it has buffered.
        SXMediaPlayerFinisherAudible* binaural = nullptr;
        // Each pass renders frames 0 to 7 again, so the playlist jumps back to its start while the
        // finisher carries on with its state.
        for (uint32_t chunk = 0; chunk < 3; ++chunk) {
            auto out = Render(renderer, *list, 8);
            if (!binaural)
                binaural = renderer.FinisherManager()->Finisher(SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_BINAURAL);
            EXPECT_EQ(renderer.FinisherManager()->Finisher(SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_BINAURAL), binaural);
            const std::vector<int16_t>& b = out[SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_BINAURAL];
            // Only the second half is summed, which leaves out the delay before the first binaural
            // block. Half the size equals the number of sample frames, here an even number (8 *
            // 1920 = 15360), so the index starts on a left sample and stays on them.
            double left = 0;
            for (size_t i = b.size() / 2; i < b.size(); i += 2)
                left += std::abs(b[i]);
            EXPECT_GT(left, 0.0);
        }
        renderer.RemovePlayList();
    }
}

TEST(AudibleRenderer, RefusalsAndTheSilentFallback) {
    Renderer renderer;
    // One set serves all the calls up to its release. The first refusal leaves it empty, so it is
    // still acceptable for the later call that fills it.
    auto* set = new SXMediaPlayerAudioChunkSet();
    // No requirements.
    EXPECT_EQ(renderer.GetAudioChunkSetSync(0, set, false), ERROR_INVALID_ARG);
    EXPECT_TRUE(set->chunks.empty());
    EXPECT_EQ(renderer.GetAudioChunkSetSync(0, nullptr, false), ERROR_INVALID_ARG);
    // Bits 1 and 1 << 20 are dropped without an error, and only the stereo bit becomes a
    // requirement.
    ASSERT_EQ(renderer.SetExplicitRenderRequirementsAudibleFlagField(1 | 4 | (1u << 20)), ERROR_OKAY);
    std::set<Layout> layouts;
    renderer.GetExplicitRenderRequirementsAudible(&layouts);
    EXPECT_EQ(layouts, std::set<Layout>{SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_STEREO});
    // Without a playlist: 5, the requirement chunks unfilled, no silence.
    EXPECT_EQ(renderer.GetAudioChunkSetSync(0, set, false), ERROR_OP_FAILED);
    ASSERT_EQ(set->chunks.size(), 1u);
    // Starts at a value other than the expected 0, so the check passes only if the getter writes
    // it.
    uint32_t frames = 7;
    set->chunks.begin()->second->GetNumFrames(&frames);
    EXPECT_EQ(frames, 0u);
    // A set that holds a chunk is refused and left alone.
    EXPECT_EQ(renderer.GetAudioChunkSetSync(0, set, false), ERROR_INVALID_ARG);
    EXPECT_EQ(set->chunks.size(), 1u);
    EXPECT_EQ(renderer.ReleaseAudioChunkSet(set), ERROR_OKAY);

    // The playlist's rate replaces the renderer's, also on a frame that
    // fails (an empty playlist's frame has no audio frames to mix).
    auto list = std::make_unique<PlayList>();
    ASSERT_EQ(SXMediaPlayerPlayList::Init(list.get(), 640, 360, 1001, 30000, 44100, 1.0), ERROR_OKAY);
    ASSERT_EQ(renderer.SetPlayList(list.get()), ERROR_OKAY);
    set = new SXMediaPlayerAudioChunkSet();
    // The result is not checked because this frame is expected to fail. What matters is the sample
    // rate the attempt leaves behind.
    renderer.GetAudioChunkSetSync(5, set, false);
    uint32_t rate = 0;
    renderer.GetSampleRate(&rate);
    EXPECT_EQ(rate, 44100u);
    EXPECT_EQ(renderer.ReleaseAudioChunkSet(set), ERROR_OKAY);
    renderer.RemovePlayList();
    // Every chunk the frames took went back: only the pool's free ones stay.
    EXPECT_LE(renderer.NumTrackedAudioChunks(), 10u);
}

TEST(AudibleRenderer, GainRampsAndTheOneFrameChunk) {
    Renderer renderer;
    struct Case {
        uint32_t frames;
        double start, end;
        std::vector<int16_t> want;  // left channel
    };
    // The start gain falls on the first frame and the end gain on the last, so three frames from 0
    // to 1 get 0, 0.5 and 1. A single frame has no distance to ramp over and takes the start gain:
    // 0.5 * 1000 = 500.
    for (const Case& k :
         {Case{1, 0.5, 1.0, {500}}, Case{3, 0.0, 1.0, {0, 500, 1000}}, Case{2, 1.0, 1.0, {1000, 1000}}}) {
        SCOPED_TRACE(k.frames);
        SXMediaPlayerAudioChunk chunk;
        chunk.Alloc(k.frames, 2, 48000, SXMediaPlayerEnums::BITDEPTH_16, SXMediaPlayerEnums::ENDIAN_LITTLE,
                    SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_STEREO, true);
        auto* s = reinterpret_cast<int16_t*>(chunk.Buffer());
        // With every sample at 1000, each result divided by 1000 is the gain that was applied.
        for (uint32_t i = 0; i < 2 * k.frames; ++i)
            s[i] = 1000;
        SXMediaPlayerPlayListRenderInfoAudibleNode node;
        node.chunk = &chunk;
        node.startGain = k.start;
        node.endGain = k.end;
        node.rampLength = 0;
        // The right channel ramps from 1 to 0 over the clip: at position 0 it is 1.
        node.gainRamps.AddNodeValue(1, 0.0, 1.0);
        node.gainRamps.AddNodeValue(1, 1.0, 0.0);
        Renderer::ApplyGains({&node});
        for (uint32_t i = 0; i < k.frames; ++i) {
            EXPECT_EQ(s[2 * i], k.want[i]);
            EXPECT_EQ(s[2 * i + 1], k.want[i]);
        }
        // The chunk is a local of this loop and not the node's to release. Clearing the pointer
        // before the node is destroyed keeps the node's teardown away from it.
        node.chunk = nullptr;
    }
}

// The waveform values equal a reference computed in Python from ffmpeg's
// PCM of the same file; a second request for the file does not import it
// again.
TEST(AudibleRenderer, WaveformAgainstPython) {
    Clips& c = clips();
    // The left tone grows from silence to full scale over the two seconds while the right one
    // stays at 0.3. The bins therefore differ from each other, and both channels contribute to
    // them.
    const std::string wav = Make(
        c.dir, "wave.wav",
        {"-f", "lavfi", "-i", "aevalsrc=sin(300*2*PI*t)*t/2|0.3*sin(700*2*PI*t):s=48000:d=2", "-c:a", "pcm_s16le"});
    ASSERT_FALSE(wav.empty());
    const std::string raw = c.dir.file("wave.raw");
    ASSERT_TRUE(T::ffmpeg({"-i", wav, "-f", "s16le", "-ac", "2", "-ar", "48000", raw}));
    // Each bin is the sum of the squared left and right samples over its span, divided by the
    // largest bin, so the loudest one is 1. Here 96000 frames in 100 bins give spans of 960
    // frames.
    const char* script = R"(
import array, sys
a = array.array('h'); a.frombytes(open(sys.argv[1], 'rb').read())
count = int(sys.argv[2]); frames = len(a) // 2
power = [float(a[2*i])**2 + float(a[2*i+1])**2 for i in range(frames)]
span = frames // count
bins = [sum(power[b*span:(b+1)*span]) for b in range(count)]
top = max(bins)
print(' '.join(repr(v / top) for v in bins))
)";
    // The system's interpreter when there is one (a version manager's shim
    // in PATH costs seconds to start).
    const std::string python =
        T::run({"test", "-x", "/usr/bin/python3"}).exitCode == 0 ? "/usr/bin/python3" : "python3";
    const T::ProcessResult r = T::run({python, "-c", script, raw, "100"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<double> want;
    std::istringstream in(r.out);
    for (double v; in >> v;)
        want.push_back(v);
    ASSERT_EQ(want.size(), 100u);

    Renderer renderer;
    std::vector<float> values(100);
    ASSERT_EQ(renderer.GetDownsampledNormalizedData(wav, 100, values.data()), ERROR_OKAY);
    // The tolerance has a fixed and a relative part: 2e-4 for a bin at 1, and close to 1e-4 for
    // the quiet bins at the start, where a purely relative bound would be too strict.
    for (size_t i = 0; i < 100; ++i)
        EXPECT_NEAR(values[i], want[i], 1e-4 + 1e-4 * want[i]) << i;
    ASSERT_EQ(renderer.GetDownsampledNormalizedData(wav, 100, values.data()), ERROR_OKAY);
    EXPECT_EQ(renderer.ImporterManager<SXMediaPlayerImporterAudibleManager>()->NumImporters(), 1u);
    const std::string json = renderer.GetNormalizedAudioWaveformJSONString(wav, 100);
    EXPECT_NE(json.find("\"size\":100"), std::string::npos) << json.substr(0, 80);
    // The JSON call answers a zero count and an absent file with the same empty object. The calls
    // that fill an array tell the two apart by error code.
    EXPECT_EQ(renderer.GetNormalizedAudioWaveformJSONString(wav, 0), "{ }");
    EXPECT_EQ(renderer.GetNormalizedAudioWaveformJSONString(c.dir.file("absent.wav"), 10), "{ }");
    EXPECT_EQ(renderer.GetDownsampledNormalizedData(wav, 0, values.data()), ERROR_INVALID_ARG);
    EXPECT_EQ(renderer.GetDownsampledNormalizedData(c.dir.file("absent.wav"), 10, values.data()), ERROR_FILE_IO);
}

}  // namespace

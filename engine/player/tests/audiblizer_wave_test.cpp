// The audio output on openal-soft's wave writer, which records what the
// device plays into a WAV file; ffmpeg reads the file back.
#include <stdlib.h>

#include <cmath>
#include <memory>
#include <string>

#include "AudiblizerTestSupport.h"
#include "kavro/player/SXMediaPlayerAudiblizerOpenAL.h"

using namespace audiotest;
using kavro::testing::eventually;
using kavro::testing::readFile;
using kavro::testing::run;
using kavro::testing::writeFile;
using Audiblizer = SXMediaPlayerAudiblizerOpenAL;

namespace {

const bool kWaveBackend = UseWaveWriter();

constexpr unsigned kFramesPerSet = 1600;  // one frame of 30 fps video at 48 kHz
constexpr unsigned kSets = 30;            // one second

// A 1 kHz tone at half scale in 8-bit samples, which the engine keeps
// signed.
void FillSigned8BitTone(SXMediaPlayerAudioChunk* chunk, unsigned first) {
    uint32_t frames = 0, channels = 0;
    chunk->GetNumFrames(&frames);
    chunk->GetNumChannels(&channels);
    auto* samples = reinterpret_cast<int8_t*>(chunk->Buffer());
    for (uint32_t n = 0; n < frames; ++n)
        for (uint32_t c = 0; c < channels; ++c)
            samples[n * channels + c] =
                int8_t(std::lround(63.5 * std::sin(6.283185307179586 * 1000 * (first + n) / 48000)));
}

// Plays one second of a 1 kHz tone at half scale at a volume, one set per
// buffer as the player queues it, and returns the device's recording.
std::string Record(double volume, SXMediaPlayerEnums::BitDepth depth = SXMediaPlayerEnums::BITDEPTH_16) {
    std::string recording;
    std::unique_ptr<Audiblizer> out(Audiblizer::Create(100, 4));
    EXPECT_NE(out, nullptr);
    if (!out)
        return recording;
    EXPECT_EQ(out->SetNormalizedVolume(volume), 0u);
    Sets s;
    for (unsigned i = 0; i < kSets; ++i) {
        s.Add(kFramesPerSet, 48000, 2, depth);
        if (depth == SXMediaPlayerEnums::BITDEPTH_8)
            FillSigned8BitTone(s.chunks.back().get(), i * kFramesPerSet);
    }
    auto list = s.List();
    EXPECT_EQ(out->QueueAudioChunks(&list, false), 0u);
    unsigned finished = 0;
    EXPECT_TRUE(eventually(
        [&] {
            unsigned n = 0;
            out->ReclaimProcessedBuffers(&n);
            finished += n;
            return finished == kSets;
        },
        30000));
    out.reset();  // closes the device, which completes the file
    recording = WaveFolder().file("volume" + std::to_string(volume) + "-" + std::to_string(depth) + ".wav");
    EXPECT_EQ(std::rename(WaveFile().c_str(), recording.c_str()), 0);
    return recording;
}

std::string FilterLog(const std::string& file, const std::string& filter) {
    auto r = run({"ffmpeg", "-hide_banner", "-nostats", "-i", file, "-af", filter, "-f", "null", "-"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.err;
}

}  // namespace

TEST(AudioOutputWave, TheDevicePlaysWhatWasQueuedAtTheVolumeSet) {
    ASSERT_TRUE(kWaveBackend);
    std::string full = Record(1.0), half = Record(0.5);
    ASSERT_FALSE(full.empty());
    ASSERT_FALSE(half.empty());

    // volumedetect reads the whole recording; silence before and after the
    // tone (the device runs from its opening) is cut before astats counts
    // the samples of the second that was queued.
    const std::string filter =
        "volumedetect,silenceremove=start_periods=1:start_threshold=-50dB:stop_periods=-1:stop_threshold=-50dB,"
        "astats";
    double peak[2];
    int i = 0;
    for (const std::string& file : {full, half}) {
        SCOPED_TRACE(file);
        std::string log = FilterLog(file, filter);
        EXPECT_NEAR(Logged(log, "Number of samples"), 48000, 960) << "one second, within 20 ms";
        peak[i++] = Logged(log, "max_volume");
    }
    EXPECT_NEAR(peak[0], -6.0, 0.5) << "a half-scale tone";
    EXPECT_NEAR(peak[0] - peak[1], 6.02, 0.3) << "half the volume";
}

TEST(AudioOutputWave, EightBitSamplesKeepTheirSign) {
    ASSERT_TRUE(kWaveBackend);
    std::string eight = Record(1.0, SXMediaPlayerEnums::BITDEPTH_8);
    ASSERT_FALSE(eight.empty());
    // Signed samples taken for unsigned ones would swing near full scale.
    std::string log = FilterLog(eight, "volumedetect");
    EXPECT_NEAR(Logged(log, "max_volume"), -6.0, 0.5);
}

// Shared by the audio output tests: chunk sets of a tone, a look at the one
// OpenAL source of the current context, and openal-soft's wave writer.
#pragma once

#include <AL/al.h>
#include <gtest/gtest.h>

#include <stdlib.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "kavro/render/SXMediaPlayerAudioChunk.h"
#include "kavro/render/SXMediaPlayerAudioChunkSet.h"
#include "kavro/testing/Support.h"

namespace audiotest {

// Chunk sets with one chunk each, owned together.
struct Sets {
    std::vector<std::unique_ptr<SXMediaPlayerAudioChunk>> chunks;
    std::vector<std::unique_ptr<SXMediaPlayerAudioChunkSet>> sets;

    // A set holding a tone chunk of frames at rate, filed under key (the
    // chunk's own layout follows its channel count).
    SXMediaPlayerAudioChunkSet* Add(
        uint32_t frames, uint32_t rate = 48000, uint32_t channels = 2,
        SXMediaPlayerEnums::BitDepth depth = SXMediaPlayerEnums::BITDEPTH_16,
        SXMediaPlayerEnums::AudioChannelLayout key = SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_STEREO,
        double amplitude = 0.5) {
        SXMediaPlayerEnums::AudioChannelLayout layout = key;
        if (channels == 1)
            layout = SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_MONO;
        else if (channels == 6)
            layout = SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_5_1;
        auto chunk = std::make_unique<SXMediaPlayerAudioChunk>();
        EXPECT_EQ(chunk->Alloc(frames, channels, rate, depth, SXMediaPlayerEnums::ENDIAN_LITTLE, layout, true), 0u);
        uint32_t next = 0;
        if (depth == SXMediaPlayerEnums::BITDEPTH_8)
            chunk->FillWithSilence();
        else
            chunk->FillWithTone(1000, amplitude, counter, &next, -1);
        counter = next;
        auto set = std::make_unique<SXMediaPlayerAudioChunkSet>();
        set->chunks[key] = chunk.get();
        chunks.push_back(std::move(chunk));
        sets.push_back(std::move(set));
        return sets.back().get();
    }
    std::vector<SXMediaPlayerAudioChunkSet*> List() const {
        std::vector<SXMediaPlayerAudioChunkSet*> out;
        for (auto& s : sets)
            out.push_back(s.get());
        return out;
    }
    uint32_t counter = 0;
};

// The source of the current context (the audiblizer makes its context
// current and owns the one source there is).
inline ALuint Source() {
    for (ALuint id = 1; id < 64; ++id)
        if (alIsSource(id))
            return id;
    return 0;
}

inline bool SourceStopped() {
    ALint state = 0;
    alGetSourcei(Source(), AL_SOURCE_STATE, &state);
    return state != AL_PLAYING;
}

inline int SourceInt(ALenum what) {
    ALint value = 0;
    alGetSourcei(Source(), what, &value);
    return value;
}

// openal-soft reads its configuration once, at the first call: a program
// that records through the wave writer names its file (WaveFile) with
// UseWaveWriter before any test runs. Each device opened writes the file
// afresh, from its opening to its closing.
inline kavro::testing::TempDir& WaveFolder() {
    static kavro::testing::TempDir folder;
    return folder;
}
inline std::string WaveFile() {
    return WaveFolder().file("device.wav");
}
inline bool UseWaveWriter() {
    unsetenv("ALSOFT_DRIVERS");
    setenv("ALSOFT_LOGLEVEL", "0", 1);
    std::string conf = WaveFolder().file("alsoft.conf");
    setenv("ALSOFT_CONF", conf.c_str(), 1);
    return kavro::testing::writeFile(
        conf, "drivers=wave\nfrequency=48000\nsample-type=int16\nchannels=stereo\n[wave]\nfile=" + WaveFile() + "\n");
}

// A number that ffmpeg's filter log prints after a label; -1000 when none.
inline double Logged(const std::string& log, const std::string& label) {
    std::smatch m;
    if (!std::regex_search(log, m, std::regex(label + ":? *(-?[0-9.]+)")))
        return -1000;
    return std::stod(m[1]);
}

}  // namespace audiotest

// Shared by the audio output tests: chunk sets of a tone, and a look at the
// one OpenAL source of the current context.
#pragma once

#include <AL/al.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "kavro/player/SXMediaPlayerAudioChunk.h"
#include "kavro/player/SXMediaPlayerAudioChunkSet.h"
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

}  // namespace audiotest

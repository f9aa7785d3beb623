// The audio of one video frame: one chunk per channel layout, ordered by
// layout value. The player makes a set, the audible renderer fills it from
// its chunk pool and the audio output plays it; the renderer's pool then
// takes the chunks back and destroys the set.
//
// Ownership: the set does not own its chunks (the pool does); its
// destructor frees only the map. Threading: no lock; a set belongs to one
// thread at a time.
#pragma once

#include <cstdint>
#include <map>

#include "kavro/playlist/SXMediaPlayerEnums.h"
#include "kavro/playlist/SXMediaPlayerError.h"

class SXMediaPlayerAudioChunk;

class SXMediaPlayerAudioChunkSet {
public:
    using AudioChannelLayout = SXMediaPlayerEnums::AudioChannelLayout;

    // The player makes its sets with (4, true, 0).
    explicit SXMediaPlayerAudioChunkSet(
        AudioChannelLayout primaryLayout = SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_STEREO, bool userFlag = true,
        int32_t userValue = 0)
        : primaryLayout(primaryLayout), userFlag(userFlag), userValue(userValue) {}
    SXMediaPlayerAudioChunkSet(const SXMediaPlayerAudioChunkSet&) = delete;
    SXMediaPlayerAudioChunkSet& operator=(const SXMediaPlayerAudioChunkSet&) = delete;
    virtual ~SXMediaPlayerAudioChunkSet() = default;

    // Files the chunk under its own layout, layout 0 under 4, in place of
    // any chunk filed there before (which stays with whoever holds it).
    // Returns 0; 2 for a null chunk; the chunk's failure to tell its layout.
    SXMediaPlayerError::Type Insert(SXMediaPlayerAudioChunk* chunk);
    // Erases the entry of the chunk's own layout value, whichever chunk it
    // holds (layout 0 is not read as 4 here). Returns 0; 2 for a null chunk;
    // 24 (ERROR_CONTAINER_ELEMENT_ACCESS_FAILURE) when no entry has it.
    SXMediaPlayerError::Type Remove(SXMediaPlayerAudioChunk* chunk);

    // The chunk filed under a layout, or null.
    SXMediaPlayerAudioChunk* Find(AudioChannelLayout layout) const {
        auto it = chunks.find(layout);
        return it == chunks.end() ? nullptr : it->second;
    }

    std::map<AudioChannelLayout, SXMediaPlayerAudioChunk*> chunks;  // ascending layout, not owned
    AudioChannelLayout primaryLayout;
    // Set by the creator; the audio chain neither reads nor writes them.
    bool userFlag;
    int32_t userValue;
};

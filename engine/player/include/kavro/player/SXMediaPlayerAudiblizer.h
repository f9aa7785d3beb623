// The engine's audio output, as the player sees it: chunk sets go in, one
// finished buffer per video frame comes back (the clock counts them), time
// deltas mark stretches a caller can wait for, and the volume is set here.
// The only kind is SXMediaPlayerAudiblizerOpenAL.
//
// Results: SXMediaPlayerError::Type; GetRenderRequirementsMask returns a
// mask of SXMediaPlayerEnums::AudioChannelLayout bits.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "kavro/player/SXMediaPlayerOSUtilities.h"
#include "kavro/playlist/SXMediaPlayerError.h"

class SXMediaPlayerAudioChunkSet;

class SXMediaPlayerAudiblizer {
public:
    virtual ~SXMediaPlayerAudiblizer() = default;

    virtual SXMediaPlayerError::Type SetNormalizedVolume(double volume) = 0;
    virtual SXMediaPlayerError::Type GetNormalizedVolume(double* volume) = 0;
    virtual SXMediaPlayerError::Type ClearStream() = 0;
    virtual SXMediaPlayerError::Type QueueAudioChunk(SXMediaPlayerAudioChunkSet* set, bool clearFirst) = 0;
    virtual SXMediaPlayerError::Type QueueAudioChunks(std::vector<SXMediaPlayerAudioChunkSet*>* sets,
                                                      bool clearFirst) = 0;
    virtual SXMediaPlayerError::Type GetNumChunksQueued(unsigned* count) = 0;
    virtual SXMediaPlayerError::Type GetNumChunksAvailable(unsigned* count) = 0;
    virtual SXMediaPlayerError::Type PlaySilence(unsigned sampleRate, unsigned frames) = 0;
    virtual SXMediaPlayerError::Type TimeDeltaStart(uint64_t* id) = 0;
    virtual SXMediaPlayerError::Type TimeDeltaEnd(uint64_t id) = 0;
    virtual SXMediaPlayerError::Type WaitOnCompletionOfTimeDelta(uint64_t id) = 0;
    virtual SXMediaPlayerError::Type WaitOnCompletionOfTimeDeltaSet(std::set<uint64_t>* ids,
                                                                    SXMediaPlayerOSUtilities::Time* limit) = 0;
    virtual SXMediaPlayerError::Type ReclaimProcessedBuffers(unsigned* count) = 0;
    virtual SXMediaPlayerError::Type ShortCircuitCurrentWait(bool shortCircuit) = 0;
    virtual unsigned GetRenderRequirementsMask() = 0;
};

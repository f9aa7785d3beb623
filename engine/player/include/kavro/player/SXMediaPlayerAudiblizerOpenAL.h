// The engine's audio output on OpenAL (openal-soft here): one context and
// one source on the default device, and a fixed pool of buffers. The player
// queues one buffer per video frame (QueueAudioChunks), so every buffer the
// source finishes is one frame of playback time; ReclaimProcessedBuffers
// hands the finished ones back to the pool and tells the clock how many.
//
// Time deltas: between TimeDeltaStart and TimeDeltaEnd, QueueAudioChunk and
// PlaySilence queue into extra buffers outside the pool (reused through a
// recycled list), recorded under the delta's id; WaitOnCompletionOfTimeDelta
// and WaitOnCompletionOfTimeDeltaSet poll until those buffers are played,
// at most 10 s of monotonic time. ShortCircuitCurrentWait(true) ends a wait
// from another thread with ERROR_AUDIBLIZER_WAIT_SHORT_CIRCUITED (20).
//
// Results: 0; 1 when the audiblizer is not valid (or, for the queueing
// operations, has no source); 2 for a bad argument; 5 for an OpenAL error.
//
// Ownership: Create returns a new audiblizer that the caller deletes; the
// destructor releases the source, every buffer, the context and the device.
// Queued chunk sets stay the caller's (their samples are copied).
//
// Threading: one lock serialises every OpenAL call and every set of buffer
// ids. Waits release the lock between polls, so queueing and reclaiming go
// on from other threads while a wait runs.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "kavro/player/SXMediaPlayerAudiblizer.h"
#include "kavro/playlist/SXMediaPlayerEnums.h"

class SXMediaPlayerAudioChunk;

class SXMediaPlayerAudiblizerOpenAL : public SXMediaPlayerAudiblizer {
public:
    // Render-requirement bits: the channel layouts they ask for.
    using RenderRequirementsAudible = unsigned;

    // An audiblizer with a pool of bufferCount buffers for a destination of
    // layout 8 (binaural) when req has 8, else 4 (stereo). A req that shares
    // no bit with GetRenderRequirementsMask() becomes 4 when the mask has 4.
    // Returns: the audiblizer, or null for a count of 0, a req without 4 or
    // 8, or any OpenAL failure (the default device does not open, ...).
    static SXMediaPlayerAudiblizerOpenAL* Create(unsigned bufferCount, RenderRequirementsAudible req);
    ~SXMediaPlayerAudiblizerOpenAL() override;
    SXMediaPlayerAudiblizerOpenAL(const SXMediaPlayerAudiblizerOpenAL&) = delete;
    SXMediaPlayerAudiblizerOpenAL& operator=(const SXMediaPlayerAudiblizerOpenAL&) = delete;

    // Returns 2 unless volume is in 0..1 (the volume is then unchanged).
    SXMediaPlayerError::Type SetNormalizedVolume(double volume) override;
    SXMediaPlayerError::Type GetNormalizedVolume(double* volume) override;
    // A new source in place of the old one: every pool buffer free again,
    // extra buffers deleted, time deltas forgotten, the delta counter 0.
    // Returns the first failure of the two steps.
    SXMediaPlayerError::Type ClearStream() override;
    // Queues the set's stereo (else binaural) chunk in pieces of at most one
    // second: pool buffers, or extra buffers inside an open time delta.
    // Returns: 0; 2 for a chunk that cannot be played; 5 when no pool buffer
    // is left or OpenAL fails (pieces queued before stay queued).
    SXMediaPlayerError::Type QueueAudioChunk(SXMediaPlayerAudioChunkSet* set, bool clearFirst) override;
    // Queues each set's binaural (else stereo) chunk whole, one pool buffer
    // per set. Every set is checked before any buffer is filled; a failure
    // leaves the pool as it was. Returns: 0; 2 for an empty list, too few
    // free buffers or a set that cannot be played or differs in format,
    // channels or rate from the first; 21 inside an open time delta; 5 for
    // an OpenAL error.
    SXMediaPlayerError::Type QueueAudioChunks(std::vector<SXMediaPlayerAudioChunkSet*>* sets, bool clearFirst) override;
    SXMediaPlayerError::Type GetNumChunksQueued(unsigned* count) override;
    SXMediaPlayerError::Type GetNumChunksAvailable(unsigned* count) override;
    // Queues frames at sampleRate, as milliseconds, of silence at 48 kHz, in
    // pieces of at most one second; running out of buffers or an OpenAL
    // error ends it early. Returns: 0; 2 for a rate of 0.
    SXMediaPlayerError::Type PlaySilence(unsigned sampleRate, unsigned frames) override;
    // Returns 4 while a delta is open.
    SXMediaPlayerError::Type TimeDeltaStart(uint64_t* id) override;
    // Returns 4 for an id other than the open one.
    SXMediaPlayerError::Type TimeDeltaEnd(uint64_t id) override;
    SXMediaPlayerError::Type WaitOnCompletionOfTimeDelta(uint64_t id) override;
    // Waits for the ids in ascending order, erasing each completed one from
    // the caller's set. Returns: 0 when all completed, an id has no buffers,
    // or limit (whole milliseconds) has passed; 2 for a null or empty set; 5
    // after 10 s or an OpenAL error; 20 when short-circuited.
    SXMediaPlayerError::Type WaitOnCompletionOfTimeDeltaSet(std::set<uint64_t>* ids,
                                                            SXMediaPlayerOSUtilities::Time* limit) override;
    // Unqueues the finished buffers: pool buffers become free, extra ones
    // recycled. count receives how many. Returns 2 when not valid.
    SXMediaPlayerError::Type ReclaimProcessedBuffers(unsigned* count) override;
    SXMediaPlayerError::Type ShortCircuitCurrentWait(bool shortCircuit) override;
    // The layouts the implementation knows: 2 for "AL_FORMAT_MONO16", 4 and
    // 8 for "AL_FORMAT_STEREO16", 32 for "AL_FORMAT_51CHN16", 64 for
    // "AL_FORMAT_71CHN16".
    unsigned GetRenderRequirementsMask() override;

    // A layout with 8 sets 8, else one with 4 sets 4; anything else sets 0
    // and returns 2. The layout is stored and reported only.
    SXMediaPlayerError::Type SetDstLayout(SXMediaPlayerEnums::AudioChannelLayout layout);
    SXMediaPlayerError::Type GetDstLayout(SXMediaPlayerEnums::AudioChannelLayout* layout);

private:
    SXMediaPlayerAudiblizerOpenAL() = default;

    // What a chunk plays as.
    struct ChunkFormat {
        int format = 0;  // the OpenAL format
        uint32_t frames = 0;
        uint32_t channels = 0;
        uint32_t sampleRate = 0;
        uint32_t bytesPerSample = 0;
        SXMediaPlayerEnums::BitDepth bitDepth = SXMediaPlayerEnums::BITDEPTH_NONE;
    };

    SXMediaPlayerError::Type CreateSource();
    SXMediaPlayerError::Type DestroySource();
    SXMediaPlayerError::Type ReclaimProcessedBuffersUnsynced(unsigned* count);
    // The chunk's playable format. Returns 0; 2 for a null chunk, a depth
    // or channel count OpenAL cannot take, another endianness or no audio.
    static SXMediaPlayerError::Type ReadChunkFormat(SXMediaPlayerAudioChunk* chunk, ChunkFormat* format);
    // A buffer for the next piece: the lowest free pool buffer, or inside an
    // open delta a recycled or new extra buffer recorded with the delta.
    // Returns: false when none can be had. Needs lock_.
    bool TakeBuffer(unsigned* buffer);
    // Fills a taken buffer and queues it. Returns: 0; 5 on an OpenAL error.
    // Needs lock_.
    SXMediaPlayerError::Type FillAndQueue(unsigned buffer, int format, const void* data, int bytes,
                                          unsigned sampleRate);
    // Starts the source unless it plays. Returns: 0; 5 on an OpenAL error.
    // Needs lock_.
    SXMediaPlayerError::Type StartIfNotPlaying();
    bool SourcePlaying();
    // One poll of a wait: unqueues the finished buffers (pool ones become
    // free, extra ones processed). Returns: false on an OpenAL error. Needs
    // lock_.
    bool CollectProcessed();
    // True when every buffer of the set is among the processed extras;
    // those then move to the recycled list. Needs lock_.
    bool TakeCompletedDelta(const std::set<unsigned>& buffers);
    void DeleteExtraBuffers();
    // Takes lock_ and makes this audiblizer's context the current one (an
    // OpenAL context is current process-wide).
    std::unique_lock<std::mutex> Lock();
    // True when the buffer belongs to a time delta still waited for. Needs
    // lock_.
    bool InRecordedDelta(unsigned buffer) const;

    void* device_ = nullptr;   // ALCdevice*
    void* context_ = nullptr;  // ALCcontext*
    std::mutex lock_;
    // Guarded by lock_:
    unsigned source_ = 0;
    bool sourceExists_ = false;
    std::vector<unsigned> pool_;
    std::set<unsigned> freeBuffers_;
    std::map<uint64_t, std::set<unsigned>> timeDeltas_;
    std::set<unsigned> currentDeltaBuffers_;
    std::set<unsigned> extraBuffers_;
    std::set<unsigned> processedExtras_;
    std::deque<unsigned> recycledExtras_;
    int silenceFormat_ = 0;
    std::vector<uint8_t> silence_;
    int64_t openTimeDelta_ = -1;
    uint64_t nextTimeDeltaId_ = 0;
    // Read without the lock:
    std::atomic<double> volume_{1.0};
    std::atomic<bool> waitsArmed_{true};
    SXMediaPlayerEnums::AudioChannelLayout dstLayout_ = SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_STEREO;
    bool valid_ = false;
};

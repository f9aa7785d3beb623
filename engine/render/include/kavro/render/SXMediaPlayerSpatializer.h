// The spatial stage of the audio chain: every clip's chunk (mono, stereo,
// 5.1, 7.1 or first-order ambisonics) becomes a chunk of the mixing format,
// third-order ambisonics in 16 planar float channels (layout 0x8000), by
// placing each channel as a point source in the sound field. The sound
// field mathematics come from libspatialaudio; CAmbisonicEncoderDistSansDelay
// is the engine's own distance encoder (distance gains, no propagation
// delay).
//
// The manager keeps one spatializer per source layout and destroys one left
// unused for 2 × (tracks) + 1 = 3 passes; a spatializer used for a node of
// the record being spatialized is never counted idle within that record.
//
// Ownership: the manager owns its spatializers; chunks come from and go
// back to the renderer's pool. Threading: the manager's mutex is held
// across the spatializing of one chunk; spatializers have no lock.
#pragma once

#include <spatialaudio/Ambisonics.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "kavro/playlist/SXMediaPlayerEnums.h"
#include "kavro/playlist/SXMediaPlayerError.h"
#include "kavro/render/SXMediaPlayerRendererAudibleMember.h"

class SXMediaPlayerAudioChunk;
class SXMediaPlayerPlayListRenderInfoAudible;

// A point-source encoder whose level follows the source's distance inside
// and outside a room radius, without the delay the library's distance
// encoder adds.
class CAmbisonicEncoderDistSansDelay : public CAmbisonicEncoder {
public:
    // Order 3, 3D, order-0 weight 1/√2; radius 0.25, directional gain 1,
    // omnidirectional gain 0.2.
    CAmbisonicEncoderDistSansDelay();
    // The library source's configuration (the third argument is not used).
    virtual bool Create(unsigned order, bool is3D, unsigned misc);
    // The coefficients for the current position, then the distance gains:
    // d ≥ r: both 0.5 × r ÷ d; d < r: directional (2 − d ÷ r) × 0.5,
    // omnidirectional 0.5 × d ÷ r.
    void Refresh() override;
    void SetRoomRadius(float radius) { roomRadius_ = radius; }
    float GetRoomRadius() const { return roomRadius_; }
    float GetDirectionalGain() const { return directionalGain_; }
    float GetOmnidirectionalGain() const { return omnidirectionalGain_; }
    // Encodes `count` samples into every channel of the B-format buffer:
    // written when `replace` is set, added otherwise.
    void Process(const float* samples, unsigned count, CBFormat* bformat, bool replace);

private:
    float roomRadius_ = 0.25f;
    float directionalGain_ = 1.0f;
    float omnidirectionalGain_ = 0.2f;
    std::vector<float> scratch_;  // one channel while adding
};

class SXMediaPlayerSpatializer : public SXMediaPlayerRendererAudibleMember {
public:
    using Type = SXMediaPlayerError::Type;

    using SXMediaPlayerRendererAudibleMember::SXMediaPlayerRendererAudibleMember;
    // Stores the count. Returns 0.
    virtual Type SetNumAudibleTracksInPlayList(uint32_t tracks) {
        numAudibleTracks_ = tracks;
        return SXMediaPlayerError::ERROR_OKAY;
    }
    virtual uint32_t NumberOfAudioChunksRequestedForPrivateCache() { return 0; }
    virtual uint32_t NumberOfSampleBuffersRequestedForPrivateCache() { return 0; }
    virtual Type UpsampleAudioChunk(SXMediaPlayerAudioChunk* source, SXMediaPlayerAudioChunk* destination) = 0;
    virtual Type UpsampleAudioChunkUnbuffered(SXMediaPlayerAudioChunk* source, SXMediaPlayerAudioChunk* destination) {
        return UpsampleAudioChunk(source, destination);
    }

    uint32_t idleCount = 0;

protected:
    uint32_t numAudibleTracks_ = 1;
};

class SXMediaPlayerSpatializerAmbLib : public SXMediaPlayerSpatializer {
public:
    explicit SXMediaPlayerSpatializerAmbLib(SXMediaPlayerRendererAudible* renderer);

    bool IsValid() const { return valid_; }
    // Layouts 2, 4, 32, 64 and 512.
    static bool SupportsLayout(SXMediaPlayerEnums::AudioChannelLayout layout);
    // Converts the source to planar float (in place) and encodes it into
    // the destination's 16 planar channels. Returns 0; 1 when not valid; 2
    // for null chunks, different frame counts or a source without samples;
    // 25 for another source layout; 42 when the layout cannot be read; 24
    // when a chunk has fewer channels than needed; the source's conversion
    // failure.
    Type UpsampleAudioChunk(SXMediaPlayerAudioChunk* source, SXMediaPlayerAudioChunk* destination) override;

private:
    bool valid_ = false;
    CAmbisonicEncoderDistSansDelay encoder_;
    CBFormat bformat_;
    uint32_t layout_ = 0;
    uint32_t frames_ = 1600;
    uint32_t channels_ = 0;
    uint32_t sampleRate_ = 0;
    std::vector<float> channel_;  // one B-format channel on its way out
};

class SXMediaPlayerSpatializerManager {
public:
    using Type = SXMediaPlayerError::Type;

    explicit SXMediaPlayerSpatializerManager(SXMediaPlayerRendererAudible* renderer);
    ~SXMediaPlayerSpatializerManager();
    SXMediaPlayerSpatializerManager(const SXMediaPlayerSpatializerManager&) = delete;
    SXMediaPlayerSpatializerManager& operator=(const SXMediaPlayerSpatializerManager&) = delete;

    bool IsValid() const { return valid_; }
    // Replaces every node's chunk by an interchange chunk. Returns 0; 1 when
    // not valid; 2 for null; 24 for a node without a chunk; 9 for a chunk
    // without frames or rate; the first node's failure (the nodes after it
    // keep their chunks).
    Type UpsampleAudioChunks(SXMediaPlayerPlayListRenderInfoAudible* record, bool buffered);
    // One interchange chunk from the pool per source, appended to the
    // destinations (the sources stay). Returns 0 (also for no sources); 24
    // for a null source; 9 for one without frames or rate.
    Type UpsampleAudioChunks(std::vector<SXMediaPlayerAudioChunk*>* sources,
                             std::vector<SXMediaPlayerAudioChunk*>* destinations, bool flag);
    // Through the spatializer of the source's layout. Returns its status;
    // 42 when the layout cannot be read.
    Type UpsampleAudioChunk(SXMediaPlayerAudioChunk* source, SXMediaPlayerAudioChunk* destination, bool buffered);
    // Destroy every spatializer. Return 0; 1 when not valid.
    Type CloseAllFiles();
    Type ShutDownSyncSpatializers();
    size_t NumSpatializers();
    // The spatializer of a source layout, or null (for tests).
    SXMediaPlayerSpatializer* Spatializer(uint32_t layout);

private:
    Type SpatializeNodes(SXMediaPlayerPlayListRenderInfoAudible& record, bool buffered);
    // A new interchange chunk from the pool holding the source's encoding
    // (taking the mutex when `lock` is set); the chunk goes back on failure.
    Type Upsampled(SXMediaPlayerAudioChunk* source, SXMediaPlayerAudioChunk** interchange, bool buffered, bool lock);
    Type UpsampleUnsynced(SXMediaPlayerAudioChunk* source, SXMediaPlayerAudioChunk* destination, bool buffered);

    SXMediaPlayerRendererAudible* renderer_;
    std::map<uint32_t, std::unique_ptr<SXMediaPlayerSpatializer>> spatializers_;  // guarded by mutex_
    std::recursive_mutex mutex_;
    bool valid_ = true;
    uint32_t numAudibleTracks_ = 1;
    bool inPass_ = false;            // a record is being spatialized; guarded by mutex_
    std::set<uint32_t> usedInPass_;  // layouts used in that record; guarded by mutex_
};

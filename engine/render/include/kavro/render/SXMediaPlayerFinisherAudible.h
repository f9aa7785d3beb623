// The last stage of the audio chain: the mixed third-order sound field
// (layout 0x8000) is rendered into every channel layout the audio output
// asked for. Stereo and mono are decoded for speakers
// (SXMediaPlayerFinisherAudibleAmbLib); binaural stereo for headphones
// (layout 8) goes through libspatialaudio's binauralizer with the HRTF file
// of the renderer's setting (SXMediaPlayerFinisherAudibleBinauralAmbLib),
// in fixed blocks of 1602 frames carried between frames by ring buffers,
// so its output lags its input by one block.
//
// The manager keeps one finisher per destination layout; one left unused
// for 3 passes is destroyed, and a finisher used in the current pass is
// never counted idle in it.
//
// Ownership: the manager owns its finishers; the chunks belong to the
// caller's set. Threading: the manager's mutex is held across a pass;
// finishers have no lock.
#pragma once

#include <spatialaudio/Ambisonics.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "kavro/playlist/SXMediaPlayerEnums.h"
#include "kavro/playlist/SXMediaPlayerError.h"
#include "kavro/render/SXMediaPlayerRendererAudibleMember.h"

class SXMediaPlayerAudioChunk;
class SXMediaPlayerAudioChunkSet;
class SXMediaPlayerPlayListRenderInfoAudible;

class SXMediaPlayerFinisherAudible : public SXMediaPlayerRendererAudibleMember {
public:
    using Type = SXMediaPlayerError::Type;
    using SXMediaPlayerRendererAudibleMember::SXMediaPlayerRendererAudibleMember;

    // Renders the planar 16-channel source into the destination (already
    // allocated in its layout, frames and bit depth).
    virtual Type FinishAudioChunk(SXMediaPlayerAudioChunk* source, SXMediaPlayerAudioChunk* destination) = 0;
    virtual Type SetNumAudibleTracksInPlayList(uint64_t tracks) {
        numAudibleTracks_ = tracks;
        return SXMediaPlayerError::ERROR_OKAY;
    }

    uint64_t idleCount = 0;

protected:
    uint64_t numAudibleTracks_ = 1;
};

class SXMediaPlayerFinisherAudibleAmbLib : public SXMediaPlayerFinisherAudible {
public:
    explicit SXMediaPlayerFinisherAudibleAmbLib(SXMediaPlayerRendererAudible* renderer);

    bool IsValid() const { return valid_; }
    // Stereo (4) and mono (2).
    static bool SupportsLayout(SXMediaPlayerEnums::AudioChannelLayout layout);
    // Returns 0 (also when unchanged); 1 when not valid; 25 for another
    // layout; 6 when the decoder refuses.
    virtual Type SetDstLayout(SXMediaPlayerEnums::AudioChannelLayout layout);
    // Decodes the source, scaled by 0.25, into the destination's channels,
    // planar: floats for 32 bits, saturated 16-bit samples for 16. Returns
    // 0; 1 when not valid; 2 for null chunks or different frame counts; 25
    // for another bit depth or layout (the destination is then written as
    // silence).
    Type FinishAudioChunk(SXMediaPlayerAudioChunk* source, SXMediaPlayerAudioChunk* destination) override;

private:
    bool valid_ = false;
    CAmbisonicDecoder decoder_;
    CBFormat bformat_;
    uint32_t layout_ = SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_STEREO;
    uint32_t frames_ = 1600;
    uint32_t outputs_ = 2;
    std::vector<float> output_[2];
};

class SXMediaPlayerFinisherAudibleBinauralAmbLib : public SXMediaPlayerFinisherAudible {
public:
    static constexpr uint32_t kBlockLength = 1602;
    static constexpr uint32_t kInputChannels = 16;
    static constexpr uint32_t kOutputChannels = 2;

    // Loads the renderer's HRTF file for its current sample rate.
    explicit SXMediaPlayerFinisherAudibleBinauralAmbLib(SXMediaPlayerRendererAudible* renderer);

    bool IsValid() const { return valid_; }
    static bool SupportsLayout(SXMediaPlayerEnums::AudioChannelLayout layout);
    // Appends the source to the input ring, renders every whole block and
    // delivers the oldest rendered frames: 16-bit samples trunc(x × 32767)
    // saturated, or floats for a 32-bit destination; silence until a block
    // is rendered. Returns 0; 1 when not valid; 2 for null chunks; 25 for
    // another destination bit depth (written as silence).
    Type FinishAudioChunk(SXMediaPlayerAudioChunk* source, SXMediaPlayerAudioChunk* destination) override;
    // Renders one block: 16 planar channels of kBlockLength frames in,
    // left then right out.
    Type ProcessBlock(const float* input, float* output);
    // The frames each ring holds now.
    size_t InputRingCapacityFrames() const { return inputRing_.capacity / kInputChannels; }

private:
    // A ring of interleaved floats.
    struct Ring {
        std::vector<float> data;
        size_t capacity = 0;  // floats
        size_t read = 0, write = 0, fill = 0;
        // Keeps the contents, in order, in room for at least `floats`.
        void Reserve(size_t floats);
        void Push(const float* values, size_t count);
        void Pop(float* values, size_t count);
    };

    bool valid_ = false;
    uint32_t dstBitDepth_ = 16;
    uint32_t frames_ = kBlockLength;
    unsigned tailLength_ = 0;
    CAmbisonicBinauralizer binauralizer_;
    CBFormat bformat_;
    std::vector<float> output_[kOutputChannels];
    Ring inputRing_, outputRing_;
    std::vector<float> blockIn_, blockPlanar_, blockOut_, blockInterleaved_;
    std::vector<float> deliver_;
};

class SXMediaPlayerFinisherAudibleManager {
public:
    using Type = SXMediaPlayerError::Type;

    // A set without the mix chunk: a value outside the named codes.
    static constexpr unsigned int kErrorNoMixChunk = 43;

    explicit SXMediaPlayerFinisherAudibleManager(SXMediaPlayerRendererAudible* renderer);
    ~SXMediaPlayerFinisherAudibleManager();
    SXMediaPlayerFinisherAudibleManager(const SXMediaPlayerFinisherAudibleManager&) = delete;
    SXMediaPlayerFinisherAudibleManager& operator=(const SXMediaPlayerFinisherAudibleManager&) = delete;

    bool IsValid() const { return valid_; }
    // Renders every required layout (but 0x8000) whose chunk is in the set
    // from the set's 0x8000 chunk: each is allocated with the record's frame
    // count, the layout's channels and the renderer's rate, bit depth and
    // endianness, finished, interleaved and converted to 16 bits. Returns
    // the last layout's status; 1 when not valid; 2 for a null set; 43
    // without a 0x8000 chunk; 6 when a chunk or finisher cannot be had.
    Type FinishAudioChunkSet(SXMediaPlayerPlayListRenderInfoAudible* record, SXMediaPlayerAudioChunkSet* set);
    // Destroys every finisher. Returns 0; 1 when not valid.
    Type ShutDownSyncFinishers();
    size_t NumFinishers();
    // The finisher of a layout, or null (for tests).
    SXMediaPlayerFinisherAudible* Finisher(uint32_t layout);

    // The channel count the manager allocates for a layout; -1 for layout
    // 1 (refused).
    static int ChannelsForLayout(uint32_t layout);

private:
    SXMediaPlayerRendererAudible* renderer_;
    std::map<uint32_t, std::unique_ptr<SXMediaPlayerFinisherAudible>> finishers_;  // guarded by mutex_
    std::mutex mutex_;
    bool valid_ = true;
    uint64_t numAudibleTracks_ = 1;
};

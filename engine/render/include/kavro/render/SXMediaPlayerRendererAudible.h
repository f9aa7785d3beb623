// The hub of the audio chain. For any video frame of its playlist the
// renderer produces the audio of that frame in every channel layout the
// audio output asked for: it imports each clip's samples (importer
// manager), applies the transition gains and per-channel ramps, turns every
// clip into third-order ambisonics (spatializer manager), mixes them by
// clip gain and renders the mix into the requested layouts (finisher
// manager). It also answers the waveform requests of the pages.
//
// Settings (defaults): bit depth 16, sample rate 48000 (replaced by the
// playlist's on every frame), channel count 2 (of the silent fallback
// chunk), endianness 1, codec channel layout 4, the HRTF file of the
// binaural finisher ("/usr/share/libmysofa/default.sofa").
//
// Ownership: owns the chunk pool, the sample-buffer pool and the three
// managers; the playlist is borrowed. Chunk sets handed out by
// GetAudioChunkSetSync belong to the caller until given back with
// ReleaseAudioChunkSet(s).
// Threading: any thread. Each setting has its own mutex. A frame holds the
// playlist mutex from the playlist queries to the end of finishing and the
// record's mutex while it walks the nodes; the managers and the pool take
// their own mutexes inside (in that order).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "kavro/playlist/SXMediaPlayerEnums.h"
#include "kavro/playlist/SXMediaPlayerError.h"
#include "kavro/render/SXMediaPlayerRenderStages.h"

class SXMediaPlayerAudioChunk;
class SXMediaPlayerAudioChunkManager;
class SXMediaPlayerAudioChunkSet;
class SXMediaPlayerFinisherAudibleManager;
class SXMediaPlayerPlayList;
class SXMediaPlayerPlayListRenderInfoAudibleNode;
class SXMediaPlayerSampleBuffer;
class SXMediaPlayerSpatializerManager;

class SXMediaPlayerRendererAudible {
public:
    using Type = SXMediaPlayerError::Type;
    using AudioChannelLayout = SXMediaPlayerEnums::AudioChannelLayout;

    static constexpr const char* kDefaultHRTFPath = "/usr/share/libmysofa/default.sofa";

    explicit SXMediaPlayerRendererAudible(
        SXMediaPlayerEnums::RenderQuality quality = SXMediaPlayerEnums::RENDERQUALITY_PLAYBACK);
    SXMediaPlayerRendererAudible(const SXMediaPlayerRendererAudible&) = delete;
    SXMediaPlayerRendererAudible& operator=(const SXMediaPlayerRendererAudible&) = delete;
    // Destroys the importer manager, the chunk pool, the sample-buffer pool,
    // the spatializer manager and the finisher manager, in that order.
    virtual ~SXMediaPlayerRendererAudible();

    // True when the pools, the importer manager and every mutex exist.
    bool IsValid() const { return valid_; }
    // The quality given at construction (no stage of the chain reads it).
    SXMediaPlayerEnums::RenderQuality GetRenderQuality() const { return quality_; }
    // Nothing to set up or tear down. Return 0.
    static Type AcquireStatics();
    static Type ReleaseStatics();

    // Settings: 0; 1 when not valid; getters 2 for a null output.
    Type SetSampleRate(uint32_t rate);
    Type GetSampleRate(uint32_t* rate);
    Type SetBitDepth(SXMediaPlayerEnums::BitDepth depth);
    Type GetBitDepth(SXMediaPlayerEnums::BitDepth* depth);
    Type SetNumChannels(uint32_t channels);
    Type GetNumChannels(uint32_t* channels);
    Type SetEndian(SXMediaPlayerEnums::Endian endian);
    Type GetEndian(SXMediaPlayerEnums::Endian* endian);
    // 0 stores 4 (stereo).
    Type SetCodecChannelLayout(AudioChannelLayout layout);
    Type GetCodecChannelLayout(AudioChannelLayout* layout);
    // The HRTF file that binaural finishers made from now on load.
    Type SetHRTFPath(const std::string& path);
    Type GetHRTFPath(std::string* path);
    Type SetPlayList(SXMediaPlayerPlayList* playList);
    Type RemovePlayList();

    // Bit n (1 to 17) asks for the layout 2^n; the others are ignored.
    Type SetExplicitRenderRequirementsAudibleFlagField(uint32_t flags);
    Type GetExplicitRenderRequirementsAudible(std::set<AudioChannelLayout>* layouts);

    // The pools: 1 when not valid, 2 for a null argument, else the pool's
    // own result.
    Type AcquireAvailableAudioChunk(SXMediaPlayerAudioChunk** chunk);
    Type ReleaseAudioChunk(SXMediaPlayerAudioChunk* chunk);
    Type ReleaseAudioChunks(std::vector<SXMediaPlayerAudioChunk*>* chunks);
    Type ReleaseAudioChunkSet(SXMediaPlayerAudioChunkSet* set);
    Type ReleaseAudioChunkSets(std::vector<SXMediaPlayerAudioChunkSet*>* sets);
    Type AcquireAvailableSampleBuffer(SXMediaPlayerSampleBuffer** buffer);
    Type ReleaseSampleBuffer(SXMediaPlayerSampleBuffer* buffer);
    uint32_t NumTrackedAudioChunks();
    uint32_t NumTrackedSampleBuffers();

    // Closes every importer's files. Returns 0; 2 when not valid.
    Type CloseAllFiles();

    // Fills the empty set with the frame's audio: one interleaved 16-bit
    // chunk of the frame's audio frame count per required layout. Returns
    // 0; 1 when not valid or the frame's record is not; 2 for a null or
    // non-empty set or no requirements; 5 without a playlist; the playlist's
    // failure; the mix's or the finishing's failure. On a failure after the
    // record knew its frame count the set holds a silent stereo chunk in
    // place of the stereo requirement. `buffered` is not used.
    Type GetAudioChunkSetSync(uint32_t frameIndex, SXMediaPlayerAudioChunkSet* set, bool buffered);

    // `count` normalized power values of the file's audio (window `index`).
    // Returns the import's status; 1 when not valid; 2 for count 0 or null
    // values; 7 when the file cannot be described.
    Type GetDownsampledNormalizedData(const std::string& fileName, uint32_t count, uint32_t index, float* values);
    Type GetDownsampledNormalizedData(const std::string& fileName, uint32_t count, float* values);
    // {"version":1.0,"waveform":{"version":1.0,"size":N,"values":[...]}}, or
    // "{ }" when not valid, for count 0 or when the data cannot be had.
    std::string GetNormalizedAudioWaveformJSONString(const std::string& fileName, uint32_t count);

    // The managers, for the workers and for tests.
    // The importers as their interface or, for their module and tests, as
    // the class that implements it (see SXMediaPlayerRenderStages).
    template <typename Stage = SXMediaPlayerRenderAudibleImportStage>
    Stage* ImporterManager() {
        return static_cast<Stage*>(importers_.get());
    }
    SXMediaPlayerSpatializerManager* SpatializerManager() { return spatializers_.get(); }
    SXMediaPlayerFinisherAudibleManager* FinisherManager() { return finishers_.get(); }

    // Applies the transition gain (start to end gain across the chunk; the
    // start gain for a one-frame chunk) and the per-channel ramps of each
    // node to its chunk, up to the first node without one.
    static void ApplyGains(const std::vector<SXMediaPlayerPlayListRenderInfoAudibleNode*>& nodes);

private:
    std::mutex bitDepthMutex_;
    SXMediaPlayerEnums::BitDepth bitDepth_ = SXMediaPlayerEnums::BITDEPTH_16;  // guarded by bitDepthMutex_
    std::mutex sampleRateMutex_;
    uint32_t sampleRate_ = 48000;  // guarded by sampleRateMutex_
    std::mutex numChannelsMutex_;
    uint32_t numChannels_ = 2;  // guarded by numChannelsMutex_
    std::mutex endianMutex_;
    SXMediaPlayerEnums::Endian endian_ = SXMediaPlayerEnums::ENDIAN_LITTLE;  // guarded by endianMutex_
    std::mutex playListMutex_;                                               // held across a whole frame
    SXMediaPlayerPlayList* playList_ = nullptr;                              // guarded by playListMutex_
    std::mutex codecLayoutMutex_;
    AudioChannelLayout codecLayout_ = SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_STEREO;  // guarded by codecLayoutMutex_
    std::mutex requirementsMutex_;
    std::set<AudioChannelLayout> requirements_;  // guarded by requirementsMutex_
    std::mutex hrtfMutex_;
    std::string hrtfPath_ = kDefaultHRTFPath;  // guarded by hrtfMutex_
    std::unique_ptr<SXMediaPlayerAudioChunkManager> chunks_;
    std::unique_ptr<SXMediaPlayerRenderSampleBufferPool> sampleBuffers_;
    // The waveform requests' node, remembering the file it imported last;
    // guarded by waveformMutex_.
    std::mutex waveformMutex_;
    std::unique_ptr<SXMediaPlayerPlayListRenderInfoAudibleNode> waveformNode_;
    SXMediaPlayerEnums::RenderQuality quality_;
    bool valid_ = false;
    std::unique_ptr<SXMediaPlayerRenderAudibleImportStage> importers_;
    std::unique_ptr<SXMediaPlayerSpatializerManager> spatializers_;
    std::unique_ptr<SXMediaPlayerFinisherAudibleManager> finishers_;
};

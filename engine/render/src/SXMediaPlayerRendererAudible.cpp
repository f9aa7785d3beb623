/*
 * Renders the sound that belongs to one video frame and computes waveform data for audio files.
 * GetAudioChunkSetSync takes chunks from the pool, asks the playlist which clips sound at the
 * frame, imports them, applies gains, adds them into one mix and has the finishers turn that mix
 * into the requested layouts. The settings have a mutex each, so they can be changed from other
 * threads; the playlist's mutex is held for the whole mixing pass. The waveform calls use a
 * separate node with its own mutex. The importers and the sample buffer pool come from installed
 * stages, without which the renderer stays invalid.
 */
#include "kavro/render/SXMediaPlayerRendererAudible.h"

#include <cmath>
#include <cstring>

#include "kavro/entries/SXMediaPlayerFileInfoAudio.h"
#include "kavro/playlist/PosixLock.h"
#include "kavro/playlist/SXMediaPlayerPlayList.h"
#include "kavro/playlist/SXMediaPlayerPlayListRenderInfoAudible.h"
#include "kavro/render/SXMediaPlayerAudioChunk.h"
#include "kavro/render/SXMediaPlayerAudioChunkManager.h"
#include "kavro/render/SXMediaPlayerAudioChunkSet.h"
#include "kavro/render/SXMediaPlayerFinisherAudible.h"
#include "kavro/render/SXMediaPlayerGenericBuffer.h"
#include "kavro/render/SXMediaPlayerSpatializer.h"
#include "kavro/render/SXMediaPlayerWaveformUtilities.h"

using namespace SXMediaPlayerError;
using Renderer = SXMediaPlayerRendererAudible;
using Stages = SXMediaPlayerRenderStages;
using Layout = SXMediaPlayerEnums::AudioChannelLayout;

namespace {

// Reads or writes one setting under its own mutex; 1 when not valid, 2 for
// a null output.
template <typename T>
SXMediaPlayerError::Type GetSetting(bool valid, std::mutex& mutex, const T& value, T* out) {
    if (!valid)
        return ERROR_INVALID_OBJECT;
    if (!out)
        return ERROR_INVALID_ARG;
    // Locked only for the copy, so the caller gets a whole value but not one that stays current.
    std::lock_guard<std::mutex> guard(mutex);
    *out = value;
    return ERROR_OKAY;
}

template <typename T>
SXMediaPlayerError::Type SetSetting(bool valid, std::mutex& mutex, T& value, const T& in) {
    if (!valid)
        return ERROR_INVALID_OBJECT;
    std::lock_guard<std::mutex> guard(mutex);
    value = in;
    return ERROR_OKAY;
}

}  // namespace

// CallOr yields an empty pointer when no module has installed the function, and valid_ then stays
// false. The other calls check valid_ before they touch a pool or the importers.
Renderer::SXMediaPlayerRendererAudible(SXMediaPlayerEnums::RenderQuality quality)
    : chunks_(std::make_unique<SXMediaPlayerAudioChunkManager>()),
      sampleBuffers_(Stages::CallOr(decltype(sampleBuffers_)(), Stages::GetImporters().makeSampleBufferPool)),
      waveformNode_(std::make_unique<SXMediaPlayerPlayListRenderInfoAudibleNode>()),
      quality_(quality),
      importers_(Stages::CallOr(decltype(importers_)(), Stages::GetImporters().makeAudible, this)),
      spatializers_(std::make_unique<SXMediaPlayerSpatializerManager>(this)),
      finishers_(std::make_unique<SXMediaPlayerFinisherAudibleManager>(this)) {
    valid_ = chunks_ && sampleBuffers_ && importers_;
}

Renderer::~SXMediaPlayerRendererAudible() {
    // The waveform node's chunk goes back before the pool goes.
    if (waveformNode_->chunk && chunks_)
        chunks_->ReleaseAudioChunk(waveformNode_->chunk, true);
    waveformNode_->chunk = nullptr;
    // The importers go while both pools still exist; the pools follow.
    importers_.reset();
    chunks_.reset();
    sampleBuffers_.reset();
    spatializers_.reset();
    finishers_.reset();
}

SXMediaPlayerError::Type Renderer::AcquireStatics() {
    // Without an installed importer module the answer is ERROR_OP_FAILED.
    return Stages::CallOr(ERROR_OP_FAILED, Stages::GetImporters().acquireAudibleStatics);
}

SXMediaPlayerError::Type Renderer::ReleaseStatics() {
    return Stages::CallOr(ERROR_OP_FAILED, Stages::GetImporters().releaseAudibleStatics);
}

SXMediaPlayerError::Type Renderer::SetSampleRate(uint32_t rate) {
    return SetSetting(valid_, sampleRateMutex_, sampleRate_, rate);
}
SXMediaPlayerError::Type Renderer::GetSampleRate(uint32_t* rate) {
    return GetSetting(valid_, sampleRateMutex_, sampleRate_, rate);
}
SXMediaPlayerError::Type Renderer::SetBitDepth(SXMediaPlayerEnums::BitDepth depth) {
    return SetSetting(valid_, bitDepthMutex_, bitDepth_, depth);
}
SXMediaPlayerError::Type Renderer::GetBitDepth(SXMediaPlayerEnums::BitDepth* depth) {
    return GetSetting(valid_, bitDepthMutex_, bitDepth_, depth);
}
SXMediaPlayerError::Type Renderer::SetNumChannels(uint32_t channels) {
    return SetSetting(valid_, numChannelsMutex_, numChannels_, channels);
}
SXMediaPlayerError::Type Renderer::GetNumChannels(uint32_t* channels) {
    return GetSetting(valid_, numChannelsMutex_, numChannels_, channels);
}
SXMediaPlayerError::Type Renderer::SetEndian(SXMediaPlayerEnums::Endian endian) {
    return SetSetting(valid_, endianMutex_, endian_, endian);
}
SXMediaPlayerError::Type Renderer::GetEndian(SXMediaPlayerEnums::Endian* endian) {
    return GetSetting(valid_, endianMutex_, endian_, endian);
}
SXMediaPlayerError::Type Renderer::SetCodecChannelLayout(Layout layout) {
    // NONE is stored as stereo, so a caller that sets NONE reads back stereo.
    return SetSetting(
        valid_, codecLayoutMutex_, codecLayout_,
        layout == SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_NONE ? SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_STEREO : layout);
}
SXMediaPlayerError::Type Renderer::GetCodecChannelLayout(Layout* layout) {
    return GetSetting(valid_, codecLayoutMutex_, codecLayout_, layout);
}
SXMediaPlayerError::Type Renderer::SetHRTFPath(const std::string& path) {
    return SetSetting(valid_, hrtfMutex_, hrtfPath_, path);
}
SXMediaPlayerError::Type Renderer::GetHRTFPath(std::string* path) {
    return GetSetting(valid_, hrtfMutex_, hrtfPath_, path);
}
SXMediaPlayerError::Type Renderer::SetPlayList(SXMediaPlayerPlayList* playList) {
    // Only the pointer is stored, so the playlist must outlive its use here. GetAudioChunkSetSync
    // holds the same mutex while it works with the playlist, so replacing or removing it waits
    // until a running pass has let go.
    return SetSetting(valid_, playListMutex_, playList_, playList);
}
SXMediaPlayerError::Type Renderer::RemovePlayList() {
    // The template argument is spelled out because nullptr has a type of its own, and deduction
    // from it would clash with the pointer type of playList_.
    return SetSetting<SXMediaPlayerPlayList*>(valid_, playListMutex_, playList_, nullptr);
}

// Turns a bit field into a set of layouts and replaces the earlier set. Bits 1 to 17 count, the
// others are ignored: flags of 6 is 2 + 4 and asks for the layouts with the values 2 and 4. Flags
// of 0 leaves no requirement, and GetAudioChunkSetSync then fails with ERROR_INVALID_ARG.
SXMediaPlayerError::Type Renderer::SetExplicitRenderRequirementsAudibleFlagField(uint32_t flags) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    std::lock_guard<std::mutex> guard(requirementsMutex_);
    requirements_.clear();
    for (unsigned bit = 1; bit <= 17; ++bit) {
        if (flags & (1u << bit))
            requirements_.insert(static_cast<Layout>(1u << bit));
    }
    return ERROR_OKAY;
}

SXMediaPlayerError::Type Renderer::GetExplicitRenderRequirementsAudible(std::set<Layout>* layouts) {
    return GetSetting(valid_, requirementsMutex_, requirements_, layouts);
}

SXMediaPlayerError::Type Renderer::AcquireAvailableAudioChunk(SXMediaPlayerAudioChunk** chunk) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!chunk)
        return ERROR_INVALID_ARG;
    // The flag is true here because no pool lock is held; GetAudioChunkSetSync passes false, since
    // it already holds the one from chunks_->Lock().
    return chunks_->AcquireAvailableAudioChunk(chunk, true);
}

SXMediaPlayerError::Type Renderer::ReleaseAudioChunk(SXMediaPlayerAudioChunk* chunk) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!chunk)
        return ERROR_INVALID_ARG;
    return chunks_->ReleaseAudioChunk(chunk, true);
}

SXMediaPlayerError::Type Renderer::ReleaseAudioChunks(std::vector<SXMediaPlayerAudioChunk*>* chunks) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!chunks)
        return ERROR_INVALID_ARG;
    return chunks_->ReleaseAudioChunks(chunks, true);
}

SXMediaPlayerError::Type Renderer::ReleaseAudioChunkSet(SXMediaPlayerAudioChunkSet* set) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!set)
        return ERROR_INVALID_ARG;
    return chunks_->ReleaseAudioChunkSet(set, true);
}

SXMediaPlayerError::Type Renderer::ReleaseAudioChunkSets(std::vector<SXMediaPlayerAudioChunkSet*>* sets) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!sets)
        return ERROR_INVALID_ARG;
    return chunks_->ReleaseAudioChunkSets(sets, true);
}

SXMediaPlayerError::Type Renderer::AcquireAvailableSampleBuffer(SXMediaPlayerSampleBuffer** buffer) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!buffer)
        return ERROR_INVALID_ARG;
    return sampleBuffers_->AcquireAvailableSampleBuffer(buffer);
}

SXMediaPlayerError::Type Renderer::ReleaseSampleBuffer(SXMediaPlayerSampleBuffer* buffer) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!buffer)
        return ERROR_INVALID_ARG;
    return sampleBuffers_->ReleaseSampleBuffer(buffer);
}

uint32_t Renderer::NumTrackedAudioChunks() {
    return valid_ ? chunks_->NumTrackedAudioChunks() : 0;
}

uint32_t Renderer::NumTrackedSampleBuffers() {
    return valid_ ? sampleBuffers_->NumTrackedSampleBuffers() : 0;
}

SXMediaPlayerError::Type Renderer::CloseAllFiles() {
    if (!valid_)
        return ERROR_INVALID_ARG;
    return importers_->CloseAllFiles();
}

// Multiplies each sample by two gains: a straight transition from startGain to endGain across the
// chunk, and the node's own per-channel ramp. With 5 frames, a start of 0 and an end of 1, the
// transition gives 0, 0.25, 0.5, 0.75 and 1, so the last frame reaches the end gain exactly.
void Renderer::ApplyGains(const std::vector<SXMediaPlayerPlayListRenderInfoAudibleNode*>& nodes) {
    for (SXMediaPlayerPlayListRenderInfoAudibleNode* node : nodes) {
        if (!node || !node->chunk)
            break;
        uint32_t frames = 0, channels = 0;
        node->chunk->GetNumFrames(&frames);
        node->chunk->GetNumChannels(&channels);
        const bool trivialRamps = node->gainRamps.IsTrivial();
        if (trivialRamps && node->startGain == 1.0 && node->endGain == 1.0)
            continue;  // every gain is 1
        for (uint32_t i = 0; i < frames; ++i) {
            // Position within the ramp, which may be longer than this chunk: with startFrame 100
            // and rampLength 400, frame 100 of the chunk lies at 0.5. A ramp length of 0 would
            // divide by zero and takes position 0.
            const double p =
                node->rampLength == 0 ? 0.0 : (static_cast<double>(node->startFrame) + i) / node->rampLength;
            // A one-frame chunk has no span to ramp over: it takes the
            // start gain.
            const double fraction = frames > 1 ? static_cast<double>(i) / (frames - 1) : 0.0;
            const double transition = (node->endGain - node->startGain) * fraction + node->startGain;
            for (uint32_t c = 0; c < channels; ++c) {
                double r = 1.0;
                // A ramp that has no value for this channel or position leaves the sample to the
                // transition gain alone.
                if (!trivialRamps && node->gainRamps.GetValue(static_cast<int>(c), p, &r) != ERROR_OKAY)
                    r = 1.0;
                node->chunk->ApplyGain(c, i, static_cast<float>(transition * r));
            }
        }
    }
}

// Fills an empty set with one chunk per required layout for the given video frame. On ERROR_OKAY
// the chunks in the set are the caller's to release. On failure the error is returned, but the set
// may still hold chunks, among them a silent stereo one if the number of samples was already
// known; the caller has to release those as well. The last parameter is not used.
SXMediaPlayerError::Type Renderer::GetAudioChunkSetSync(uint32_t frameIndex, SXMediaPlayerAudioChunkSet* set, bool) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!set || !set->chunks.empty())
        return ERROR_INVALID_ARG;
    // Starting values in case a getter fails; each getter takes its own mutex, so the settings are
    // read one by one and not as one snapshot.
    SXMediaPlayerEnums::BitDepth depth = SXMediaPlayerEnums::BITDEPTH_16;
    uint32_t channels = 2;
    SXMediaPlayerEnums::Endian endian = SXMediaPlayerEnums::ENDIAN_LITTLE;
    GetBitDepth(&depth);
    GetNumChannels(&channels);
    GetEndian(&endian);
    unsigned int rate = 1001, scale = 30000;
    auto record = std::make_unique<SXMediaPlayerPlayListRenderInfoAudible>();
    std::set<Layout> requirements;
    GetExplicitRenderRequirementsAudible(&requirements);

    SXMediaPlayerAudioChunk* fallback = nullptr;
    SXMediaPlayerAudioChunk* mix = nullptr;
    Type status = ERROR_OKAY;
    {
        // One hold of the pool's lock covers the fallback, the required chunks and the mix, so no
        // other thread can take chunks between these requests.
        auto poolLock = chunks_->Lock();
        // The fallback is taken first, so that it is at hand when a later step fails.
        status = chunks_->AcquireAvailableAudioChunk(&fallback, false);
        if (status == ERROR_OKAY)
            status = requirements.empty() ? ERROR_INVALID_ARG : chunks_->AcquireAvailableAudioChunks(requirements, set);
        if (status == ERROR_OKAY)
            status = chunks_->AcquireAvailableAudioChunk(&mix, false);
    }

    if (status == ERROR_OKAY) {
        // Held until the mix is finished, because the record is filled from the playlist and
        // SetPlayList must not swap it midway.
        std::lock_guard<std::mutex> playListGuard(playListMutex_);
        unsigned int tracks = 0, sampleRate = 48000;
        if (!playList_)
            status = ERROR_OP_FAILED;
        if (status == ERROR_OKAY)
            status = playList_->GetPlayRateAndScale(&rate, &scale);
        if (status == ERROR_OKAY)
            status = playList_->GetNumAudibleTracks(&tracks);
        if (status == ERROR_OKAY)
            status = playList_->GetAudioSampleRate(&sampleRate);
        if (status == ERROR_OKAY) {
            // The playlist's rate becomes the renderer's setting; the mix below and the silent
            // fallback both read it back from there.
            SetSampleRate(sampleRate);
            status = playList_->GetAudioFrameIndexRenderInfoForOneVideoFrameByFrameIndex(frameIndex, record.get());
        }
        if (status == ERROR_OKAY && !record->initialised)
            status = ERROR_INVALID_OBJECT;
        if (status == ERROR_OKAY) {
            PosixLock recordGuard(&record->lock);
            uint32_t sampleSize = 0;
            // The size itself is not used further on; the call serves to reject a bit depth that
            // the chunk class does not know.
            if (SXMediaPlayerAudioChunk::GetDatumSizeForBitDepth(depth, &sampleSize) != ERROR_OKAY)
                status = ERROR_INVALID_ARG;
            if (status == ERROR_OKAY) {
                importers_->SetNumAudibleTracksInPlayList(tracks);
                // A failed import does not end the pass: only the gains are skipped, and the nodes
                // that do have chunks are still mixed.
                if (importers_->GetAudioChunksSync(record.get(), false) == ERROR_OKAY)
                    ApplyGains(record->nodes);
                spatializers_->UpsampleAudioChunks(record.get(), false);

                uint32_t mixRate = 0;
                GetSampleRate(&mixRate);
                status = mix->AllocInterchange(record->numAudioSamples, mixRate);
                if (status == ERROR_OKAY) {
                    // The nodes are added onto what the buffer holds, so it must start from
                    // silence; a pooled chunk may carry old samples. With no sounding node the
                    // result is silence.
                    mix->FillWithSilence();
                    for (SXMediaPlayerPlayListRenderInfoAudibleNode* node : record->nodes) {
                        if (!node || !node->chunk)
                            continue;
                        *node->chunk *= static_cast<float>(node->clipGain);
                        *mix += *node->chunk;
                        // The chunk goes back as soon as it is mixed. Clearing the pointer keeps
                        // the clean-up loop at the end from releasing it a second time.
                        ReleaseAudioChunk(node->chunk);
                        node->chunk = nullptr;
                    }
                    // A requirement of the mixing layout itself gets a copy
                    // of the mix once the other layouts are finished.
                    SXMediaPlayerAudioChunk* mixRequirement = set->Find(SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_TOA);
                    // The finishers get the mix through the set, under its own layout. This would
                    // overwrite a chunk already requested for that layout, which is why it was
                    // looked up first and is put back below.
                    set->chunks[SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_TOA] = mix;
                    status = finishers_->FinishAudioChunkSet(record.get(), set);
                    if (mixRequirement) {
                        set->chunks[SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_TOA] = mixRequirement;
                        if (status == ERROR_OKAY)
                            status = mixRequirement->Copy(mix);
                    }
                }
            }
        }
    }

    // Success leaves the fallback unused. After a failure it becomes a silent stereo chunk of the
    // right length, provided that the playlist had already reported a sample count; with a count
    // of 0 there is no length to allocate, and it just goes back.
    if (status == ERROR_OKAY) {
        ReleaseAudioChunk(fallback);
    } else if (fallback && record->numAudioSamples != 0) {
        uint32_t currentRate = 0;
        GetSampleRate(&currentRate);
        if (fallback->Alloc(record->numAudioSamples, channels, currentRate, depth, endian,
                            SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_STEREO, true) == ERROR_OKAY) {
            fallback->FillWithSilence();
            // A stereo chunk that was already acquired must go back first, or the assignment below
            // would lose the only pointer to it.
            if (SXMediaPlayerAudioChunk* stereo = set->Find(SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_STEREO)) {
                set->chunks.erase(SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_STEREO);
                ReleaseAudioChunk(stereo);
            }
            set->chunks[SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_STEREO] = fallback;
        } else {
            ReleaseAudioChunk(fallback);
        }
    } else if (fallback) {
        ReleaseAudioChunk(fallback);
    }
    if (mix) {
        // If the mixing layout was not required, the set still points to the mix. The entry has to
        // go before the chunk returns to the pool, or the caller would hold a chunk that someone
        // else may acquire.
        if (set->Find(SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_TOA) == mix)
            set->chunks.erase(SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_TOA);
        ReleaseAudioChunk(mix);
    }
    // Node chunks left by a failed pass go back to the pool.
    for (SXMediaPlayerPlayListRenderInfoAudibleNode* node : record->nodes) {
        if (node && node->chunk) {
            ReleaseAudioChunk(node->chunk);
            node->chunk = nullptr;
        }
    }
    return status;
}

SXMediaPlayerError::Type Renderer::GetDownsampledNormalizedData(const std::string& fileName, uint32_t count,
                                                                float* values) {
    return GetDownsampledNormalizedData(fileName, count, 0, values);
}

// Reduces the first audio track of a file to count floats. The node and its chunk are shared by
// the waveform calls, so waveformMutex_ is held from the look at the node until the values are
// copied out. The caller's array must have room for count floats.
SXMediaPlayerError::Type Renderer::GetDownsampledNormalizedData(const std::string& fileName, uint32_t count,
                                                                uint32_t index, float* values) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (count == 0 || !values)
        return ERROR_INVALID_ARG;
    SXMediaPlayerFileInfoAudio info;
    if (Stages::CallOr(ERROR_OP_FAILED, Stages::GetImporters().getAudibleFileInfo, fileName, &info) != ERROR_OKAY ||
        info.tracks.empty())
        return ERROR_FILE_IO;
    const SXMediaPlayerFileInfoAudio::Track& track = info.tracks.front();
    std::lock_guard<std::mutex> guard(waveformMutex_);
    SXMediaPlayerPlayListRenderInfoAudibleNode& node = *waveformNode_;
    Type status = ERROR_OKAY;
    // The imported chunk stays on the node, so the import is skipped while the file name matches
    // and a chunk is there. A failed import that left no chunk is tried again on the next call.
    if (node.fileName != fileName || !node.chunk) {
        node.sampleRate = track.sampleRate;
        node.dataFormat = track.dataFormat;
        node.startFrame = static_cast<int32_t>(static_cast<uint64_t>(2ull * track.duration / count) * index);
        node.fileName = fileName;
        node.numFrames = track.duration;
        node.requestedNumChannels = 2;
        node.requestedBitDepth = SXMediaPlayerEnums::BITDEPTH_16;
        node.requestedEndian = SXMediaPlayerEnums::ENDIAN_LITTLE;
        // A key of its own for the file, so that its importer is not a
        // playing clip's.
        node.clipGUID = SXMediaPlayerCrossPlatformGUID();
        status = importers_->GetAudioChunkSync(&node, true);
    }
    SXMediaPlayerAudioChunk* chunk = node.chunk;
    uint32_t frames = 0, chunkChannels = 0;
    SXMediaPlayerEnums::BitDepth depth{};
    // The samples are read below as pairs of 16-bit integers, so another channel count or depth
    // would be misread. Fewer frames than requested values cannot be reduced to count.
    if (!chunk || chunk->GetNumFrames(&frames) != ERROR_OKAY || chunk->GetNumChannels(&chunkChannels) != ERROR_OKAY ||
        chunk->GetBitDepth(&depth) != ERROR_OKAY || chunkChannels != 2 || depth != SXMediaPlayerEnums::BITDEPTH_16 ||
        frames < count)
        return status == ERROR_OKAY ? ERROR_OP_FAILED : status;
    SXMediaPlayerGenericBuffer buffer;
    // Two channels make two values per frame: 1000 frames are loaded as 2000 integers.
    Type waveform = SXMediaPlayerWaveformUtilities::AllocAndLoadData(
        2 * frames, reinterpret_cast<const int16_t*>(chunk->Buffer()), buffer);
    if (waveform == ERROR_OKAY)
        waveform = SXMediaPlayerWaveformUtilities::CalculateDownsampledNormalizedPowerData(count, buffer);
    if (waveform != ERROR_OKAY)
        return waveform;
    std::memcpy(values, buffer.Buffer(), count * sizeof(float));
    return status;
}

// Writes the reduced data as JSON. Failures are not reported as such: an invalid renderer, a count
// of 0 or any failing step gives the text of an empty object.
std::string Renderer::GetNormalizedAudioWaveformJSONString(const std::string& fileName, uint32_t count) {
    const std::string empty = "{ }";
    if (!valid_ || count == 0)
        return empty;
    std::vector<float> values(count);
    if (GetDownsampledNormalizedData(fileName, count, values.data()) != ERROR_OKAY)
        return empty;
    SXMediaPlayerGenericBuffer buffer;
    if (SXMediaPlayerWaveformUtilities::AllocAndLoadData(count, values.data(), buffer) != ERROR_OKAY)
        return empty;
    std::string json;
    if (SXMediaPlayerWaveformUtilities::GetDataJSON(count, buffer, &json) != ERROR_OKAY)
        return empty;
    return json;
}

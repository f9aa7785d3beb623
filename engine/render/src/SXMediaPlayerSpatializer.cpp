#include "kavro/render/SXMediaPlayerSpatializer.h"

#include <algorithm>
#include <cmath>

#include "kavro/playlist/SXMediaPlayerPlayListRenderInfoAudible.h"
#include "kavro/render/AudioWorkerSweep.h"
#include "kavro/render/SXMediaPlayerAudioChunk.h"
#include "kavro/render/SXMediaPlayerRendererAudible.h"

using namespace SXMediaPlayerError;
using Layout = SXMediaPlayerEnums::AudioChannelLayout;

namespace {

constexpr unsigned kOrder = 3;
constexpr unsigned kInterchangeChannels = 16;

// Where each channel of a source layout sits: azimuth in degrees (positive
// to the left) and distance; a negative distance marks an unused channel.
struct Placement {
    float azimuth;
    float distance;
};

const std::vector<Placement>* PlacementsOf(uint32_t layout) {
    static const std::vector<Placement> mono{{0, 0.33f}};
    static const std::vector<Placement> stereo{{30, 0.25f}, {-30, 0.25f}};
    static const std::vector<Placement> surround51{{30, 0.33f}, {-30, 0.33f}, {0, 0.25f},
                                                   {0, -1},     {-110, 0.5f}, {110, 0.5f}};
    static const std::vector<Placement> surround71{{30, 0.25f},  {-30, 0.25f},  {0, 0},      {0, -1},
                                                   {110, 0.33f}, {-110, 0.33f}, {150, 0.5f}, {-150, 0.5f}};
    switch (layout) {
        case SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_MONO:
            return &mono;
        case SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_STEREO:
            return &stereo;
        case SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_5_1:
            return &surround51;
        case SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_7_1:
            return &surround71;
        default:
            return nullptr;
    }
}

}  // namespace

// ---- distance encoder

CAmbisonicEncoderDistSansDelay::CAmbisonicEncoderDistSansDelay() {
    Create(kOrder, true, 0);
    SetOrderWeight(0, static_cast<float>(1.0 / std::sqrt(2.0)));
}

bool CAmbisonicEncoderDistSansDelay::Create(unsigned order, bool is3D, unsigned) {
    return CAmbisonicSource::Configure(order, is3D, 0);
}

void CAmbisonicEncoderDistSansDelay::Refresh() {
    CAmbisonicEncoder::Refresh();
    const double d = std::fabs(static_cast<double>(m_polPosition.fDistance));
    const double r = roomRadius_;
    if (d >= r) {
        const double gain = d > 0 ? 0.5 * r / d : 0.5;
        directionalGain_ = static_cast<float>(gain);
        omnidirectionalGain_ = static_cast<float>(gain);
    } else {
        directionalGain_ = static_cast<float>((2.0 - d / r) * 0.5);
        omnidirectionalGain_ = static_cast<float>(0.5 * d / r);
    }
}

void CAmbisonicEncoderDistSansDelay::Process(const float* samples, unsigned count, CBFormat* bformat, bool replace) {
    if (!samples || !bformat || count > bformat->GetSampleCount())
        return;
    scratch_.resize(count);
    const unsigned channels = std::min(m_nChannelCount, bformat->GetChannelCount());
    for (unsigned c = 0; c < channels; ++c) {
        const float gain = m_pfCoeff[c] * (c == 0 ? omnidirectionalGain_ : directionalGain_);
        if (replace) {
            for (unsigned n = 0; n < count; ++n)
                scratch_[n] = samples[n] * gain;
        } else {
            bformat->ExtractStream(scratch_.data(), c, count);
            for (unsigned n = 0; n < count; ++n)
                scratch_[n] += samples[n] * gain;
        }
        bformat->InsertStream(scratch_.data(), c, count);
    }
}

// ---- ambisonic spatializer

SXMediaPlayerSpatializerAmbLib::SXMediaPlayerSpatializerAmbLib(SXMediaPlayerRendererAudible* renderer)
    : SXMediaPlayerSpatializer(renderer) {
    encoder_.SetOrderWeight(0, 0.25f);
    if (renderer)
        renderer->GetSampleRate(&sampleRate_);
    valid_ = bformat_.Configure(kOrder, true, frames_);
    if (valid_)
        bformat_.Refresh();
}

bool SXMediaPlayerSpatializerAmbLib::SupportsLayout(Layout layout) {
    return PlacementsOf(layout) != nullptr || layout == SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_FOA;
}

SXMediaPlayerError::Type SXMediaPlayerSpatializerAmbLib::UpsampleAudioChunk(SXMediaPlayerAudioChunk* source,
                                                                            SXMediaPlayerAudioChunk* destination) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!source || !destination)
        return ERROR_INVALID_ARG;
    uint32_t frames = 0, destinationFrames = 0;
    source->GetNumFrames(&frames);
    destination->GetNumFrames(&destinationFrames);
    if (frames != destinationFrames || frames == 0 || !source->Buffer())
        return ERROR_INVALID_ARG;
    Layout layout{};
    if (source->GetChannelLayout(&layout) != ERROR_OKAY)
        return ERROR_GET_PROPERTY_FAILED;
    if (!SupportsLayout(layout))
        return ERROR_UNSUPPORTED_AUDIO_FORMAT;
    if (frames != frames_) {
        if (!bformat_.Configure(kOrder, true, frames))
            return ERROR_MEM_ALLOC;
        bformat_.Refresh();
        frames_ = frames;
    }
    layout_ = layout;
    if (Type status = source->SetBitDepth(SXMediaPlayerEnums::BITDEPTH_32); status != ERROR_OKAY)
        return status;
    if (Type status = source->Deinterleave(); status != ERROR_OKAY)
        return status;
    source->GetNumChannels(&channels_);
    uint32_t destinationChannels = 0;
    SXMediaPlayerEnums::BitDepth destinationDepth{};
    destination->GetNumChannels(&destinationChannels);
    destination->GetBitDepth(&destinationDepth);
    if (destinationChannels < kInterchangeChannels || destinationDepth != SXMediaPlayerEnums::BITDEPTH_32)
        return ERROR_CONTAINER_ELEMENT_ACCESS_FAILURE;
    auto* samples = reinterpret_cast<float*>(source->Buffer());

    if (layout == SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_FOA) {
        if (channels_ < 4)
            return ERROR_CONTAINER_ELEMENT_ACCESS_FAILURE;
        channel_.assign(frames, 0.0f);
        for (unsigned c = 0; c < kInterchangeChannels; ++c)
            bformat_.InsertStream(c < 4 ? samples + static_cast<size_t>(c) * frames : channel_.data(), c, frames);
    } else {
        const std::vector<Placement>& placements = *PlacementsOf(layout);
        if (channels_ < placements.size())
            return ERROR_CONTAINER_ELEMENT_ACCESS_FAILURE;
        bool first = true;
        for (size_t c = 0; c < placements.size(); ++c) {
            if (placements[c].distance < 0)
                continue;
            encoder_.SetPosition(PolarPoint{DegreesToRadians(placements[c].azimuth), 0.0f, placements[c].distance});
            encoder_.Refresh();
            encoder_.Process(samples + c * frames, frames, &bformat_, first);
            first = false;
        }
    }
    float* out = reinterpret_cast<float*>(destination->Buffer());
    for (unsigned c = 0; c < kInterchangeChannels; ++c)
        bformat_.ExtractStream(out + static_cast<size_t>(c) * frames, c, frames);
    return ERROR_OKAY;
}

// ---- manager

SXMediaPlayerSpatializerManager::SXMediaPlayerSpatializerManager(SXMediaPlayerRendererAudible* renderer)
    : renderer_(renderer) {}

SXMediaPlayerSpatializerManager::~SXMediaPlayerSpatializerManager() {
    ShutDownSyncSpatializers();
}

SXMediaPlayerError::Type SXMediaPlayerSpatializerManager::CloseAllFiles() {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    spatializers_.clear();
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerSpatializerManager::ShutDownSyncSpatializers() {
    return CloseAllFiles();
}

size_t SXMediaPlayerSpatializerManager::NumSpatializers() {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    return spatializers_.size();
}

SXMediaPlayerSpatializer* SXMediaPlayerSpatializerManager::Spatializer(uint32_t layout) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    auto it = spatializers_.find(layout);
    return it == spatializers_.end() ? nullptr : it->second.get();
}

SXMediaPlayerError::Type SXMediaPlayerSpatializerManager::UpsampleAudioChunks(
    SXMediaPlayerPlayListRenderInfoAudible* record, bool buffered) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!record || !renderer_)
        return ERROR_INVALID_ARG;
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    // Layouts used for one node of this record are not idle for the others.
    usedInPass_.clear();
    inPass_ = true;
    const Type status = SpatializeNodes(*record, buffered);
    inPass_ = false;
    usedInPass_.clear();
    return status;
}

SXMediaPlayerError::Type SXMediaPlayerSpatializerManager::SpatializeNodes(
    SXMediaPlayerPlayListRenderInfoAudible& record, bool buffered) {
    for (SXMediaPlayerPlayListRenderInfoAudibleNode* node : record.nodes) {
        if (!node || !node->chunk)
            return ERROR_CONTAINER_ELEMENT_ACCESS_FAILURE;
        SXMediaPlayerAudioChunk* interchange = nullptr;
        if (Type status = Upsampled(node->chunk, &interchange, buffered, false); status != ERROR_OKAY)
            return status;
        renderer_->ReleaseAudioChunk(node->chunk);
        node->chunk = interchange;
    }
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerSpatializerManager::UpsampleAudioChunks(
    std::vector<SXMediaPlayerAudioChunk*>* sources, std::vector<SXMediaPlayerAudioChunk*>* destinations, bool) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!sources || !destinations || !renderer_)
        return ERROR_INVALID_ARG;
    for (SXMediaPlayerAudioChunk* source : *sources) {
        if (!source)
            return ERROR_CONTAINER_ELEMENT_ACCESS_FAILURE;
        SXMediaPlayerAudioChunk* interchange = nullptr;
        if (Type status = Upsampled(source, &interchange, false, true); status != ERROR_OKAY)
            return status;
        destinations->push_back(interchange);
    }
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerSpatializerManager::UpsampleAudioChunk(SXMediaPlayerAudioChunk* source,
                                                                             SXMediaPlayerAudioChunk* destination,
                                                                             bool buffered) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!source || !destination)
        return ERROR_INVALID_ARG;
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    return UpsampleUnsynced(source, destination, buffered);
}

SXMediaPlayerError::Type SXMediaPlayerSpatializerManager::UpsampleUnsynced(SXMediaPlayerAudioChunk* source,
                                                                           SXMediaPlayerAudioChunk* destination,
                                                                           bool buffered) {
    Layout layout{};
    if (source->GetChannelLayout(&layout) != ERROR_OKAY)
        return ERROR_GET_PROPERTY_FAILED;
    auto it = spatializers_.find(layout);
    if (it == spatializers_.end())
        it = spatializers_.emplace(layout, std::make_unique<SXMediaPlayerSpatializerAmbLib>(renderer_)).first;
    SXMediaPlayerSpatializer& spatializer = *it->second;
    if (Type status = spatializer.SetNumAudibleTracksInPlayList(numAudibleTracks_); status != ERROR_OKAY)
        return status;
    spatializer.idleCount = 0;
    const Type status = buffered ? spatializer.UpsampleAudioChunk(source, destination)
                                 : spatializer.UpsampleAudioChunkUnbuffered(source, destination);
    if (inPass_)
        usedInPass_.insert(layout);
    audio_chain::SweepIdleWorkers(spatializers_, 2ull * numAudibleTracks_ + 1, &usedInPass_);
    return status;
}

SXMediaPlayerError::Type SXMediaPlayerSpatializerManager::Upsampled(SXMediaPlayerAudioChunk* source,
                                                                    SXMediaPlayerAudioChunk** interchange,
                                                                    bool buffered, bool lock) {
    uint32_t frames = 0, rate = 0;
    source->GetNumFrames(&frames);
    source->GetSampleRate(&rate);
    if (frames == 0 || rate == 0)
        return ERROR_FILE_HAS_NO_AUDIO;
    SXMediaPlayerAudioChunk* chunk = nullptr;
    if (Type status = renderer_->AcquireAvailableAudioChunk(&chunk); status != ERROR_OKAY)
        return status;
    Type status = chunk->AllocInterchange(frames, rate);
    if (status == ERROR_OKAY)
        status = lock ? UpsampleAudioChunk(source, chunk, buffered) : UpsampleUnsynced(source, chunk, buffered);
    if (status != ERROR_OKAY) {
        renderer_->ReleaseAudioChunk(chunk);
        return status;
    }
    *interchange = chunk;
    return ERROR_OKAY;
}

/*
 * Turns a planar 16-channel third-order ambisonic mix into the output chunks of a set, by speaker
 * decoding for stereo and by HRTF filtering for binaural. The manager finds the mix, allocates
 * each requested chunk the set contains, and hands both to a finisher it keeps per layout. The
 * speaker finisher handles a chunk in one go and resizes its buffers when the length changes. The
 * binaural one works in fixed blocks, so it carries samples from call to call in two rings and
 * needs its chunks in playback order. Finishers have no lock of their own; the manager's mutex
 * covers a whole pass.
 */
#include "kavro/render/SXMediaPlayerFinisherAudible.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "kavro/playlist/SXMediaPlayerPlayListRenderInfoAudible.h"
#include "kavro/render/AudioWorkerSweep.h"
#include "kavro/render/SXMediaPlayerAudioChunk.h"
#include "kavro/render/SXMediaPlayerAudioChunkSet.h"
#include "kavro/render/SXMediaPlayerRendererAudible.h"

using namespace SXMediaPlayerError;
using Layout = SXMediaPlayerEnums::AudioChannelLayout;

namespace {

constexpr unsigned kOrder = 3;
// A full 3D sound field of order n has (n + 1)² components, so order 3 gives 16 and this changes
// together with kOrder. The binaural finisher reads kInputChannels rows from a mix checked against
// this count, so those two must agree as well.
constexpr uint32_t kInterchangeChannels = 16;

// A float sample as a 16-bit one: trunc(x × 32767), saturated.
int16_t ToSample16(float x) {
    // The test is negated so that NaN, which fails every comparison, enters this branch and not
    // the cast below, where converting it to an integer would be undefined.
    if (!(x < 1.0f))
        return x >= 1.0f ? 32767 : 0;  // NaN becomes silence
    if (x <= -1.0f)
        return -32767;
    // Only values strictly between -1 and 1 arrive here, so the product fits: 0.5 gives 16383.5
    // and becomes 16383, -0.5 becomes -16383. The scale is symmetric and -32768 is never produced.
    return static_cast<int16_t>(std::trunc(x * 32767.0f));
}

// Writes `channels` planar float rows of `frames` samples into the
// destination, interleaved, as floats or saturated 16-bit samples.
// False for another bit depth.
bool WriteInterleaved(const float* const* rows, uint32_t channels, uint32_t frames,
                      SXMediaPlayerAudioChunk& destination) {
    SXMediaPlayerEnums::BitDepth depth{};
    destination.GetBitDepth(&depth);
    if (depth == SXMediaPlayerEnums::BITDEPTH_32) {
        auto* out = reinterpret_cast<float*>(destination.Buffer());
        // The caller guarantees room for frames × channels samples; nothing here checks the buffer
        // size. In stereo, frame 3 of the right channel lands at index 3 × 2 + 1 = 7.
        for (uint32_t n = 0; n < frames; ++n)
            for (uint32_t c = 0; c < channels; ++c)
                out[static_cast<size_t>(n) * channels + c] = rows[c][n];
        return true;
    }
    if (depth == SXMediaPlayerEnums::BITDEPTH_16) {
        auto* out = reinterpret_cast<int16_t*>(destination.Buffer());
        for (uint32_t n = 0; n < frames; ++n)
            for (uint32_t c = 0; c < channels; ++c)
                out[static_cast<size_t>(n) * channels + c] = ToSample16(rows[c][n]);
        return true;
    }
    return false;
}

// The planar float samples of a mix chunk (reordered in place when they
// are interleaved); null when the chunk is not a 16-channel float chunk.
const float* PlanarMix(SXMediaPlayerAudioChunk& source) {
    uint32_t channels = 0;
    SXMediaPlayerEnums::BitDepth depth{};
    bool interleaved = false;
    source.GetNumChannels(&channels);
    source.GetBitDepth(&depth);
    source.GetInterleaved(&interleaved);
    // The layout label is not consulted, only the channel count, the depth and the presence of a
    // buffer. Both finishers index the result as 16 rows of floats, so anything else has to stop
    // here.
    if (channels != kInterchangeChannels || depth != SXMediaPlayerEnums::BITDEPTH_32 || !source.Buffer())
        return nullptr;
    if (interleaved && source.Deinterleave() != ERROR_OKAY)
        return nullptr;
    return reinterpret_cast<const float*>(source.Buffer());
}

}  // namespace

// ---- speaker decoding

SXMediaPlayerFinisherAudibleAmbLib::SXMediaPlayerFinisherAudibleAmbLib(SXMediaPlayerRendererAudible* renderer)
    : SXMediaPlayerFinisherAudible(renderer) {
    // Stereo is set up at once, so the first stereo chunk needs no new decoder. A failed step
    // skips the ones after it and leaves valid_ false, which makes SetDstLayout and
    // FinishAudioChunk refuse with ERROR_INVALID_OBJECT.
    bool ok = decoder_.Configure(kOrder, true, kAmblib_Stereo, 2);
    if (ok)
        decoder_.Refresh();
    ok = ok && bformat_.Configure(kOrder, true, frames_);
    if (ok)
        bformat_.Refresh();
    valid_ = ok;
}

bool SXMediaPlayerFinisherAudibleAmbLib::SupportsLayout(Layout layout) {
    return layout == SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_MONO ||
           layout == SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_STEREO;
}

SXMediaPlayerError::Type SXMediaPlayerFinisherAudibleAmbLib::SetDstLayout(Layout layout) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!SupportsLayout(layout))
        return ERROR_UNSUPPORTED_AUDIO_FORMAT;
    if (layout == layout_)
        return ERROR_OKAY;
    const bool stereo = layout == SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_STEREO;
    // layout_ and outputs_ change only after the decoder has accepted the new set-up. After a
    // failure layout_ still names the old layout, so the next request for the new one configures
    // again and does not return early.
    if (!decoder_.Configure(kOrder, true, stereo ? kAmblib_Stereo : kAmblib_Mono, stereo ? 2 : 1))
        return ERROR_MEM_ALLOC;
    decoder_.Refresh();
    layout_ = layout;
    outputs_ = stereo ? 2 : 1;
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerFinisherAudibleAmbLib::FinishAudioChunk(SXMediaPlayerAudioChunk* source,
                                                                              SXMediaPlayerAudioChunk* destination) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!source || !destination)
        return ERROR_INVALID_ARG;
    // Whatever is refused from here on leaves silence, not pool contents.
    destination->FillWithSilence();
    uint32_t frames = 0, destinationFrames = 0;
    source->GetNumFrames(&frames);
    destination->GetNumFrames(&destinationFrames);
    if (frames != destinationFrames)
        return ERROR_INVALID_ARG;
    const float* mix = PlanarMix(*source);
    if (!mix)
        return ERROR_INVALID_ARG;
    // The B-format buffer is sized for one chunk length and rebuilt only when that changes.
    // frames_ is updated last, so a failed Configure is tried again with the next chunk.
    if (frames != frames_) {
        if (!bformat_.Configure(kOrder, true, frames))
            return ERROR_MEM_ALLOC;
        bformat_.Refresh();
        frames_ = frames;
    }
    Layout layout{};
    destination->GetChannelLayout(&layout);
    if (layout != layout_) {
        if (Type status = SetDstLayout(layout); status != ERROR_OKAY)
            return status;
    }
    // Mono is accepted as a set-up but not decoded.
    if (layout_ != SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_STEREO)
        return ERROR_UNSUPPORTED_AUDIO_FORMAT;
    // Channel c starts c × frames floats into the mix: with 1024 frames, channel 3 begins at 3072.
    // This holds only because PlanarMix has put the samples in planar order.
    for (uint32_t c = 0; c < kInterchangeChannels; ++c)
        bformat_.InsertStream(const_cast<float*>(mix) + static_cast<size_t>(c) * frames, c, frames);
    // The whole sound field is scaled to a quarter, about -12 dB, before decoding. It has to
    // follow the inserts, which would otherwise replace the scaled samples with unscaled ones.
    bformat_ *= 0.25f;
    output_[0].resize(frames);
    output_[1].resize(frames);
    // The pointers are taken after the resizes, since a resize may move the storage.
    float* outputs[2] = {output_[0].data(), output_[1].data()};
    decoder_.Process(&bformat_, frames, outputs);
    if (!WriteInterleaved(outputs, 2, frames, *destination))
        return ERROR_UNSUPPORTED_AUDIO_FORMAT;
    return ERROR_OKAY;
}

// ---- binaural rendering

void SXMediaPlayerFinisherAudibleBinauralAmbLib::Ring::Reserve(size_t floats) {
    // Grows the ring and never shrinks it. Pop copies the held samples, oldest first, to the start
    // of the new storage, so a wrapped ring comes out straight. The count is saved beforehand
    // because Pop lowers fill. The modulo sends write back to 0 if the held samples exactly fill
    // the new capacity.
    if (floats <= capacity)
        return;
    std::vector<float> grown(floats);
    const size_t held = fill;
    Pop(grown.data(), held);
    data.swap(grown);
    capacity = floats;
    read = 0;
    write = held % capacity;
    fill = held;
}

// Reserving first means unread samples are never overwritten. The copy is split at the end of the
// storage: with capacity 8, write at 6 and 4 values, two go to slots 6 and 7, two to slots 0 and
// 1, and write becomes 2.
void SXMediaPlayerFinisherAudibleBinauralAmbLib::Ring::Push(const float* values, size_t count) {
    Reserve(fill + count);
    const size_t first = std::min(count, capacity - write);
    std::copy(values, values + first, data.begin() + static_cast<std::ptrdiff_t>(write));
    std::copy(values + first, values + count, data.begin());
    write = (write + count) % capacity;
    fill += count;
}

// Takes at most what is held and does not report a shortfall, so callers compare fill with their
// need first. The early return also avoids a modulo by zero while the ring has no storage, as in
// the first Reserve.
void SXMediaPlayerFinisherAudibleBinauralAmbLib::Ring::Pop(float* values, size_t count) {
    count = std::min(count, fill);
    if (count == 0)
        return;
    const size_t first = std::min(count, capacity - read);
    std::copy(data.begin() + static_cast<std::ptrdiff_t>(read),
              data.begin() + static_cast<std::ptrdiff_t>(read + first), values);
    std::copy(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(count - first), values + first);
    read = (read + count) % capacity;
    fill -= count;
}

SXMediaPlayerFinisherAudibleBinauralAmbLib::SXMediaPlayerFinisherAudibleBinauralAmbLib(
    SXMediaPlayerRendererAudible* renderer)
    : SXMediaPlayerFinisherAudible(renderer) {
    // These defaults apply when there is no renderer to ask. The rate and the HRTF path are read
    // only here, so a later change in the renderer does not reach an existing finisher.
    uint32_t rate = 48000;
    std::string hrtf = SXMediaPlayerRendererAudible::kDefaultHRTFPath;
    if (renderer) {
        renderer->GetSampleRate(&rate);
        renderer->GetHRTFPath(&hrtf);
    }
    bool ok = binauralizer_.Configure(kOrder, true, rate, kBlockLength, tailLength_, hrtf);
    if (ok) {
        binauralizer_.Refresh();
        // Reset clears the filter history, so the first block starts from silence. It is not
        // called again between chunks, because the tail of one block must run on into the next.
        binauralizer_.Reset();
    }
    ok = ok && bformat_.Configure(kOrder, true, kBlockLength);
    if (ok)
        bformat_.Refresh();
    for (auto& output : output_)
        output.assign(kBlockLength, 0.0f);
    inputRing_.Reserve(static_cast<size_t>(kBlockLength) * kInputChannels * 2);
    outputRing_.Reserve(static_cast<size_t>(kBlockLength) * kOutputChannels * 2);
    valid_ = ok;
}

bool SXMediaPlayerFinisherAudibleBinauralAmbLib::SupportsLayout(Layout layout) {
    return layout == SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_BINAURAL;
}

// Renders exactly one block: input is kInputChannels rows of kBlockLength floats, output is
// kOutputChannels such rows, both planar. The result passes through output_, which the constructor
// sized to one block per ear and which must keep that size.
SXMediaPlayerError::Type SXMediaPlayerFinisherAudibleBinauralAmbLib::ProcessBlock(const float* input, float* output) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!input || !output)
        return ERROR_INVALID_ARG;
    for (uint32_t c = 0; c < kInputChannels; ++c)
        bformat_.InsertStream(const_cast<float*>(input) + static_cast<size_t>(c) * kBlockLength, c, kBlockLength);
    float* outputs[kOutputChannels] = {output_[0].data(), output_[1].data()};
    binauralizer_.Process(&bformat_, outputs);
    for (uint32_t c = 0; c < kOutputChannels; ++c)
        std::copy(output_[c].begin(), output_[c].end(), output + static_cast<size_t>(c) * kBlockLength);
    return ERROR_OKAY;
}

// Accepts chunks of any length although rendering runs in whole blocks. If a block were 512 frames
// and chunks 400, the first call would render nothing and leave silence; the second would hold
// 800, render 512, deliver 400 and keep 112. Such a silent start still returns ERROR_OKAY.
SXMediaPlayerError::Type SXMediaPlayerFinisherAudibleBinauralAmbLib::FinishAudioChunk(
    SXMediaPlayerAudioChunk* source, SXMediaPlayerAudioChunk* destination) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!source || !destination)
        return ERROR_INVALID_ARG;
    SXMediaPlayerEnums::BitDepth depth{};
    destination->GetBitDepth(&depth);
    dstBitDepth_ = depth;
    uint32_t frames = 0, destinationFrames = 0;
    source->GetNumFrames(&frames);
    destination->GetNumFrames(&destinationFrames);
    destination->FillWithSilence();
    const float* mix = PlanarMix(*source);
    if (!mix)
        return ERROR_INVALID_ARG;
    frames_ = frames;

    // The rings hold the largest chunk seen and a block besides.
    inputRing_.Reserve((static_cast<size_t>(frames) + kBlockLength) * kInputChannels);
    outputRing_.Reserve((static_cast<size_t>(frames) + kBlockLength) * kOutputChannels);
    blockIn_.resize(static_cast<size_t>(frames) * kInputChannels);
    // The rings hold interleaved samples, so a chunk can be cut at any frame boundary; planar rows
    // could not be joined across chunks of different lengths.
    SXMediaPlayerAudioChunk::TransposeFloatMatrix(mix, blockIn_.data(), kInputChannels, frames);
    inputRing_.Push(blockIn_.data(), blockIn_.size());

    const size_t blockFloats = static_cast<size_t>(kBlockLength) * kInputChannels;
    // blockIn_ held the whole chunk until now and is reused for single blocks. The resize must
    // come after the Push, which has already copied the samples into the ring.
    blockIn_.resize(blockFloats);
    blockPlanar_.resize(blockFloats);
    blockOut_.resize(static_cast<size_t>(kBlockLength) * kOutputChannels);
    blockInterleaved_.resize(blockOut_.size());
    // Runs as often as whole blocks are available, possibly not at all. The remainder stays in the
    // ring as the start of the next block.
    while (inputRing_.fill >= blockFloats) {
        inputRing_.Pop(blockIn_.data(), blockFloats);
        SXMediaPlayerAudioChunk::TransposeFloatMatrix(blockIn_.data(), blockPlanar_.data(), kBlockLength,
                                                      kInputChannels);
        ProcessBlock(blockPlanar_.data(), blockOut_.data());
        SXMediaPlayerAudioChunk::TransposeFloatMatrix(blockOut_.data(), blockInterleaved_.data(), kOutputChannels,
                                                      kBlockLength);
        outputRing_.Push(blockInterleaved_.data(), blockInterleaved_.size());
    }

    // One chunk's worth a call: what is rendered beyond it waits for the
    // next frame instead of being written over.
    const uint32_t deliver = std::min(frames, destinationFrames);
    const size_t wanted = static_cast<size_t>(deliver) * kOutputChannels;
    // Delivery is all or nothing: with too few rendered frames the destination keeps its silence
    // and the ring keeps its samples. If the destination is longer than the source, its end stays
    // silent.
    if (outputRing_.fill >= wanted && wanted > 0) {
        deliver_.resize(wanted);
        outputRing_.Pop(deliver_.data(), wanted);
        // WriteInterleaved expects one row per channel, so the pairs are split first; it then
        // picks the float or 16-bit form.
        std::vector<float> left(deliver), right(deliver);
        for (uint32_t n = 0; n < deliver; ++n) {
            left[n] = deliver_[2 * n];
            right[n] = deliver_[2 * n + 1];
        }
        const float* rows[2] = {left.data(), right.data()};
        if (!WriteInterleaved(rows, 2, deliver, *destination))
            return ERROR_UNSUPPORTED_AUDIO_FORMAT;
    }
    return ERROR_OKAY;
}

// ---- manager

SXMediaPlayerFinisherAudibleManager::SXMediaPlayerFinisherAudibleManager(SXMediaPlayerRendererAudible* renderer)
    : renderer_(renderer) {}

SXMediaPlayerFinisherAudibleManager::~SXMediaPlayerFinisherAudibleManager() {
    ShutDownSyncFinishers();
}

// Destroys the finishers, and with them any binaural samples still waiting in the rings. The
// manager stays usable, and the next pass creates new finishers as needed.
SXMediaPlayerError::Type SXMediaPlayerFinisherAudibleManager::ShutDownSyncFinishers() {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    std::lock_guard<std::mutex> guard(mutex_);
    finishers_.clear();
    return ERROR_OKAY;
}

size_t SXMediaPlayerFinisherAudibleManager::NumFinishers() {
    std::lock_guard<std::mutex> guard(mutex_);
    return finishers_.size();
}

// The map keeps ownership and the lock ends with this call, so the pointer is good only until the
// finisher is removed from the map.
SXMediaPlayerFinisherAudible* SXMediaPlayerFinisherAudibleManager::Finisher(uint32_t layout) {
    std::lock_guard<std::mutex> guard(mutex_);
    auto it = finishers_.find(layout);
    return it == finishers_.end() ? nullptr : it->second.get();
}

int SXMediaPlayerFinisherAudibleManager::ChannelsForLayout(uint32_t layout) {
    // Layout 1 stands for an uncounted set of channels: no allocation.
    if (layout == SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_UNCOUNTED)
        return -1;
    return static_cast<int>(SXMediaPlayerAudioChunk::ChannelsOfLayout(static_cast<Layout>(layout)));
}

SXMediaPlayerError::Type SXMediaPlayerFinisherAudibleManager::FinishAudioChunkSet(
    SXMediaPlayerPlayListRenderInfoAudible* record, SXMediaPlayerAudioChunkSet* set) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!set || !record || !renderer_)
        return ERROR_INVALID_ARG;
    // Held for the whole pass, so a shutdown from another thread waits and cannot destroy a
    // finisher in the middle of a chunk.
    std::lock_guard<std::mutex> guard(mutex_);
    SXMediaPlayerAudioChunk* mix = set->Find(SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_TOA);
    if (!mix)
        return static_cast<Type>(kErrorNoMixChunk);
    std::set<Layout> layouts;
    if (Type status = renderer_->GetExplicitRenderRequirementsAudible(&layouts); status != ERROR_OKAY)
        return status;
    uint32_t rate = 0;
    SXMediaPlayerEnums::BitDepth depth{};
    SXMediaPlayerEnums::Endian endian{};
    renderer_->GetSampleRate(&rate);
    renderer_->GetBitDepth(&depth);
    renderer_->GetEndian(&endian);

    Type result = ERROR_OKAY;
    std::set<uint32_t> used;  // finishers used in this pass are never idle in it
    for (Layout layout : layouts) {
        if (layout == SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_TOA)
            continue;
        SXMediaPlayerAudioChunk* chunk = set->Find(layout);
        // A required layout is produced only if the caller has put a chunk for it in the set; the
        // others are passed over without an error.
        if (!chunk)
            continue;
        const int channels = ChannelsForLayout(layout);
        // Zero and negative channel counts both end the pass here, before Alloc is tried. Layouts
        // handled earlier in the loop keep their finished chunks.
        if (channels <= 0 || chunk->Alloc(record->numAudioSamples, static_cast<uint32_t>(channels), rate, depth, endian,
                                          layout, true) != ERROR_OKAY)
            return ERROR_MEM_ALLOC;  // the chunk stays in the set, for the caller to release
        // Finishers outlive the pass because the binaural one carries samples and filter history
        // from chunk to chunk; a new one each time would break the sound at every boundary.
        auto it = finishers_.find(layout);
        if (it == finishers_.end()) {
            std::unique_ptr<SXMediaPlayerFinisherAudible> finisher;
            if (layout == SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_BINAURAL)
                finisher = std::make_unique<SXMediaPlayerFinisherAudibleBinauralAmbLib>(renderer_);
            else
                finisher = std::make_unique<SXMediaPlayerFinisherAudibleAmbLib>(renderer_);
            it = finishers_.emplace(layout, std::move(finisher)).first;
        }
        it->second->idleCount = 0;
        // The layout is recorded before the sweep so that the sweep spares the finisher just used.
        // The iterator is not used after the sweep, which works on the same map.
        used.insert(layout);
        it->second->FinishAudioChunk(mix, chunk);
        audio_chain::SweepIdleWorkers(finishers_, 2 * numAudibleTracks_ + 1, &used);
        Type status = chunk->Interleave();
        // The finisher has written in the renderer's bit depth; 16-bit is requested afterwards
        // whatever that depth was, and only if Interleave succeeded.
        if (status == ERROR_OKAY)
            status = chunk->SetBitDepth(SXMediaPlayerEnums::BITDEPTH_16);
        result = status;
    }
    return result;
}

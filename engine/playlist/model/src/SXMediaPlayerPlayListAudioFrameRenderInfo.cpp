// The audible render record of one video frame: per audible track, the
// outgoing entry of a transition, the incoming one and the current one, each
// with the samples it contributes to the frame and its gains at both edges.
#include <algorithm>
#include <limits>
#include <memory>
#include <new>

#include "kavro/entries/SXMediaPlayerPlayListEntryAudible.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryAudibleSources.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryTransition.h"
#include "kavro/playlist/PosixLock.h"
#include "kavro/playlist/SXMediaPlayerPlayList.h"
#include "kavro/playlist/SXMediaPlayerPlayListRenderInfoAudible.h"

using namespace SXMediaPlayerError;
using PlayList = SXMediaPlayerPlayList;
using Entry = SXMediaPlayerPlayListEntry;
using Audible = SXMediaPlayerPlayListEntryAudible;
using FileBased = SXMediaPlayerPlayListEntryAudibleFileBasedAudio;
using AudioRecord = SXMediaPlayerPlayListRenderInfoAudible;
using AudioNode = SXMediaPlayerPlayListRenderInfoAudibleNode;
using Element = SXMediaPlayerTrackFastSearchEntry;

namespace {

// The samples of `frames` video frames, truncated towards zero, in exact
// integer arithmetic (a product in doubles drifts over long timelines).
long long SamplesOf(long long frames, unsigned int sampleRate, unsigned int rate, unsigned int scale) {
    const __int128 product = static_cast<__int128>(frames) * sampleRate * rate;
    return static_cast<long long>(product / scale);
}

int32_t LimitToInt32(long long value) {
    return static_cast<int32_t>(std::min<long long>(std::max<long long>(value, std::numeric_limits<int32_t>::min()),
                                                    std::numeric_limits<int32_t>::max()));
}

uint32_t LimitToUint32(long long value) {
    return static_cast<uint32_t>(
        std::min<long long>(std::max<long long>(value, 0), std::numeric_limits<uint32_t>::max()));
}

// The gains of one track: the transition of the element before the current
// one (p) and of the current one (c), at the frame's first and last edge.
struct EdgeGains {
    double frontStart = 1.0, frontEnd = 1.0, backStart = 1.0, backEnd = 1.0;
};

// The gains of `holder`'s transition into the element starting at
// `nextActualStart`, over the overlap that ends with `holder`.
EdgeGains TransitionGains(const Element& holder, unsigned int nextActualStart, unsigned int frame) {
    EdgeGains gains;
    const long long overlap = static_cast<long long>(holder.actualStart) + holder.actualDuration - nextActualStart;
    const long long into = static_cast<long long>(frame) - nextActualStart;
    const double startPosition = overlap > 0 ? static_cast<double>(into) / overlap : 0.0;
    const double endPosition = overlap > 0 ? static_cast<double>(into + 1) / overlap : 0.0;
    auto* entry = static_cast<Audible*>(holder.entry);
    if (entry->LockTransition() != ERROR_OKAY)
        return gains;
    if (entry->HasTransition() && entry->GetTransition()) {
        double front = 1.0, back = 1.0;
        if (entry->GetTransition()->GetGains(startPosition, &front, &back) == ERROR_OKAY) {
            gains.frontStart = front;
            gains.backStart = back;
        }
        front = back = 1.0;
        if (entry->GetTransition()->GetGains(endPosition, &front, &back) == ERROR_OKAY) {
            gains.frontEnd = front;
            gains.backEnd = back;
        }
    }
    entry->UnlockTransition();
    return gains;
}

// What one frame's walk shares: the time base and the frame's samples.
struct AudioFrame {
    unsigned int frame;
    unsigned int rate, scale, sampleRate;
    uint32_t samples;

    // A silent node with the frame's sample rate and count.
    std::unique_ptr<AudioNode> Silence() const {
        std::unique_ptr<AudioNode> node(new (std::nothrow) AudioNode);
        if (node) {
            node->sampleRate = sampleRate;
            node->numFrames = samples;
        }
        return node;
    }

    // The node of element `e` (its entry's length `total` at the playlist's
    // time base) with the two transition gains. Null when a getter fails.
    std::unique_ptr<AudioNode> Build(const Element& e, unsigned int total, double startGain, double endGain) const;
};

std::unique_ptr<AudioNode> AudioFrame::Build(const Element& e, unsigned int total, double startGain,
                                             double endGain) const {
    auto node = Silence();
    if (!node)
        return node;
    auto* entry = static_cast<Audible*>(e.entry);
    const Entry::Type type = entry->GetType();
    // Frames counted from the beginning of the untrimmed source, signed: an
    // incoming clip heard before its nominal start does not wrap around.
    const long long fromSource = static_cast<long long>(frame) - e.start + e.startInSource;
    if ((type == Entry::TypeAudibleClipAudio || type == Entry::TypeAudibleStandaloneAudio) &&
        entry->RampedSpeedIsConstantUnitySpeed()) {
        auto* file = static_cast<FileBased*>(entry);
        double gain = 1.0;
        if (file->GetFileName(&node->fileName) != ERROR_OKAY || file->GetDataFormat(&node->dataFormat) != ERROR_OKAY ||
            file->GetTrackIndex(&node->audioTrack) != ERROR_OKAY ||
            file->GetNormalizedMasterGain(&gain) != ERROR_OKAY ||
            file->GetPitchCorrectRetimedAudio(&node->pitchCorrectRetimedAudio) != ERROR_OKAY)
            return nullptr;
        node->clipGUID = file->GetGUID();
        const double location =
            total == 0 ? 1.0 : std::min(1.0, std::max(0.0, static_cast<double>(fromSource) / total));
        double fade = 1.0;
        if (file->GetFadeValue(rate, scale, location, &fade) == ERROR_OKAY)
            gain *= fade;
        file->GetChannelMappedNormalizedRampCollection(&node->gainRamps);
        node->clipGain = file->IsMuted() ? 0.0 : gain;
        node->startFrame = LimitToInt32(SamplesOf(fromSource, sampleRate, rate, scale));
    }
    node->rampLength = LimitToUint32(SamplesOf(total, sampleRate, rate, scale));
    node->startGain = startGain;
    node->endGain = endGain;
    return node;
}

// Pushes the node; false when it could not be made.
bool Push(AudioRecord* record, std::unique_ptr<AudioNode>& node) {
    if (!node)
        return false;
    AudioNode* raw = node.get();
    if (record->PushBackRenderInfoAudibleNode(&raw, true) != ERROR_OKAY)
        return false;
    node.release();
    return true;
}

}  // namespace

Type PlayList::GetAudioFrameIndexRenderInfoForOneVideoFrameByFrameIndex(
    unsigned int frameIndex, SXMediaPlayerPlayListRenderInfoAudible* record) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!record)
        return ERROR_INVALID_ARG;
    record->Clear(true);
    AudioFrame audio{frameIndex, playRate_, playScale_, audioSampleRate_, 0};
    unsigned int samples = 0;
    double perFrame = 0.0;
    Type status =
        Audible::GetNumAudioSamplesAtVideoFrame(playRate_, playScale_, audioSampleRate_, frameIndex, &samples);
    if (status == ERROR_OKAY)
        status = Audible::GetNumAudioSamplesPerVideoFrameReal(playRate_, playScale_, audioSampleRate_, &perFrame);
    if (status != ERROR_OKAY)
        return status;
    audio.samples = samples;

    if (frameIndex >= totalNumPlayableFrames_.load()) {
        auto silence = audio.Silence();
        Push(record, silence);
        record->SetPlayListFrameIndex(frameIndex);
        return ERROR_INVALID_ARG;
    }
    record->SetPlayListFrameIndex(frameIndex);
    record->numAudioSamples = samples;

    {
        PosixLock guard(&audibleTracksMapLock_.mutex);
        // Stale layouts may name entries that are gone: while a parse is
        // pending no track is walked.
        const bool stale = ParseRequired();
        bool ended = stale;
        for (auto track = audibleFastSearch_.begin(); !ended && track != audibleFastSearch_.end(); ++track) {
            auto& entries = track->second.entries;
            auto c = FindAudibleEntryFastSearchIterator(track, frameIndex);
            unsigned int total = 0;
            if (c == entries.end() || !Entry::IsAudibleEntry(c->entry) ||
                static_cast<Audible*>(c->entry)->GetTotalNumPlayListFrames(playRate_, playScale_, &total) != ERROR_OKAY)
                continue;
            EdgeGains p, cg;
            // Outgoing: the element before, still sounding inside its transition.
            if (c != entries.begin()) {
                auto prev = c - 1;
                if (frameIndex < static_cast<unsigned long long>(prev->actualStart) + prev->actualDuration) {
                    unsigned int pTotal = 0;
                    if (!Entry::IsAudibleEntry(prev->entry) ||
                        static_cast<Audible*>(prev->entry)->GetTotalNumPlayListFrames(playRate_, playScale_, &pTotal) !=
                            ERROR_OKAY) {
                        ended = true;
                        break;
                    }
                    p = TransitionGains(*prev, c->actualStart, frameIndex);
                    auto node = audio.Build(*prev, pTotal, p.frontStart, p.frontEnd);
                    if (!Push(record, node)) {
                        ended = true;
                        break;
                    }
                }
            }
            // Incoming: the next element, begun inside this one's transition.
            auto next = c + 1;
            if (next != entries.end() && frameIndex >= next->actualStart) {
                unsigned int nTotal = 0;
                if (!Entry::IsAudibleEntry(next->entry) ||
                    static_cast<Audible*>(next->entry)->GetTotalNumPlayListFrames(playRate_, playScale_, &nTotal) !=
                        ERROR_OKAY) {
                    ended = true;
                    break;
                }
                cg = TransitionGains(*c, next->actualStart, frameIndex);
                auto node = audio.Build(*next, nTotal, cg.backStart, cg.backEnd);
                if (!Push(record, node)) {
                    ended = true;
                    break;
                }
            }
            // Current.
            auto node = audio.Build(*c, total, cg.frontStart * p.backStart, cg.frontEnd * p.backEnd);
            if (!Push(record, node))
                ended = true;
        }
    }

    unsigned int count = 0;
    if (record->lockReady) {
        PosixLock guard(&record->lock);
        count = static_cast<unsigned int>(record->nodes.size());
    }
    if (record->initialised && count > 0)
        return ERROR_OKAY;
    auto silence = audio.Silence();
    Push(record, silence);
    return ERROR_OKAY;
}

Type PlayList::GetAudioFrameIndexRenderInfoForOneVideoFrameByFrameIndexAndAudioTrackIndex(
    unsigned int, unsigned int, SXMediaPlayerPlayListRenderInfoAudible*) {
    return ERROR_UNIMPLEMENTED;
}

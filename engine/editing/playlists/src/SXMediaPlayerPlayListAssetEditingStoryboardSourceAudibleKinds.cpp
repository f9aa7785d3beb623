// The audible source kinds: trimming of music (fixed length) and the length
// and sample rate of silence (variable length).
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "kavro/editing/SXMediaPlayerPlayListAssetEditingStoryboardSourceAudible.h"
#include "kavro/editing/SXMediaPlayerPlayListExtractable.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryAudibleSources.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryTransition.h"
#include "kavro/entries/SXMediaPlayerTransitionLocks.h"
#include "kavro/playlist/PosixLock.h"

using namespace SXMediaPlayerError;
using Audible = SXMediaPlayerPlayListEntryAudible;
using FixedLength = SXMediaPlayerPlayListAssetEditingStoryboardSourceAudibleFixedLength;
using Music = SXMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudioAgainstBackground;
using VariableLength = SXMediaPlayerPlayListAssetEditingStoryboardSourceAudibleVariableLength;
using Silence = SXMediaPlayerPlayListAssetEditingStoryboardSourceAudibleSilenceAgainstBackground;
using VariableEntry = SXMediaPlayerPlayListEntryAudibleVariableLengthSource;
using StandaloneAudio = SXMediaPlayerPlayListEntryAudibleStandaloneAudio;

namespace {

constexpr double kWholeFrameNudge = 1e-9;

template <typename Op>
Type Locked(bool valid, pthread_mutex_t* link, Op op) {
    if (!valid)
        return ERROR_INVALID_OBJECT;
    PosixLock guard(link);
    return op();
}

// The seconds of the entry's transition, 0 without one; the caller holds the
// entry's transition lock.
Type TransitionSeconds(Audible* entry, double* seconds) {
    *seconds = 0.0;
    if (!entry || !entry->GetTransition())
        return ERROR_OKAY;
    return entry->GetTransition()->GetDurationSeconds(seconds);
}

// A whole count of frames from a non-negative real one; false when it does
// not fit in 32 bits.
bool ToFrames(double value, unsigned int* frames) {
    if (!std::isfinite(value) || value < 0.0 || value > std::numeric_limits<unsigned int>::max())
        return false;
    *frames = static_cast<unsigned int>(value);
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Fixed length

FixedLength::SXMediaPlayerPlayListAssetEditingStoryboardSourceAudibleFixedLength() {
    valid_ = SXMediaPlayerPlayListAssetEditing::IsValid();
}

Type FixedLength::Init(FixedLength* source, Audible* previousAudible, Audible* editedAudible, unsigned int width,
                       unsigned int height, unsigned int rate, unsigned int scale) {
    if (!source || !editedAudible)
        return ERROR_INVALID_ARG;
    return source->SXMediaPlayerPlayListAssetEditingStoryboardSourceAudible::Init(previousAudible, editedAudible, width,
                                                                                  height, rate, scale);
}

int FixedLength::FrameDelta(double frames) {
    if (std::isnan(frames))
        return 0;
    if (frames != std::trunc(frames))
        frames += frames > 0 ? kWholeFrameNudge : -kWholeFrameNudge;
    const double limit = std::numeric_limits<int>::max();
    return static_cast<int>(std::trunc(std::clamp(frames, -limit, limit)));
}

Audible* FixedLength::GetOrgAudible() {
    return editedAudible_.entry;
}

std::string FixedLength::GetOrgAudibleGUID() {
    return editedAudible_.guid;
}

namespace {

// frame / (N - 1) of the source's N playable frames, 0 when N < 2.
template <typename Self>
Type FrameToLocation(Self& self, unsigned int frame, double* location) {
    unsigned int total = 0;
    if (Type status = self.GetTotalNumPlayableFrames(&total); status != ERROR_OKAY)
        return status;
    *location = total < 2 ? 0.0 : static_cast<double>(frame) / (total - 1.0);
    return ERROR_OKAY;
}

template <typename Self>
Type LocationToFrame(Self& self, double location, unsigned int* frame) {
    if (!frame)
        return ERROR_INVALID_ARG;
    unsigned int total = 0;
    if (Type status = self.GetTotalNumPlayableFrames(&total); status != ERROR_OKAY)
        return status;
    const double product = (total - 1.0) * location;
    *frame = total == 0 || product < 0 ? 0u : static_cast<unsigned int>(std::floor(product + 0.5));
    return ERROR_OKAY;
}

}  // namespace

template <typename Locate>
Type FixedLength::SetAt(Locate locate, bool clamp, NormalizedSetter target) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    double location = 0.0;
    {
        PosixLock guard(&linkMutex_);
        if (Type status = TemplateCheck(); status != ERROR_OKAY)
            return status;
        if (Type status = locate(&location); status != ERROR_OKAY)
            return status;
    }
    return (this->*target)(location, clamp);
}

Type FixedLength::SetFromFrame(unsigned int frame, bool clamp, NormalizedSetter target) {
    return SetAt([&](double* location) { return FrameToLocation(*this, frame, location); }, clamp, target);
}

Type FixedLength::SetPlayListFrameIndexPointIn(unsigned int frame, bool clamp) {
    return SetFromFrame(frame, clamp, &FixedLength::SetNormalizedPointIn);
}

Type FixedLength::SetPlayListFrameIndexPointOut(unsigned int frame, bool clamp) {
    return SetFromFrame(frame, clamp, &FixedLength::SetNormalizedPointOut);
}

Type FixedLength::TransposeFrameIndexTerminalPoints(unsigned int frame, bool clamp) {
    return SetFromFrame(frame, clamp, &FixedLength::TransposeNormalizedTerminalPoints);
}

Type FixedLength::GetPlayListFrameIndexPointIn(unsigned int* frame) {
    return Locked(IsValid(), &linkMutex_, [&] {
        double in = 0.0;
        if (Type status = SXMediaPlayerPlayList::GetNormalizedPointIn(&in); status != ERROR_OKAY)
            return status;
        return LocationToFrame(*this, in, frame);
    });
}

Type FixedLength::GetPlayListFrameIndexPointOut(unsigned int* frame) {
    return Locked(IsValid(), &linkMutex_, [&] {
        double out = 0.0;
        if (Type status = SXMediaPlayerPlayList::GetNormalizedPointOut(&out); status != ERROR_OKAY)
            return status;
        return LocationToFrame(*this, out, frame);
    });
}

Type FixedLength::SetNormalizedPointIn(double location, bool) {
    return SetNormalizedPoint(location, false);
}

Type FixedLength::SetNormalizedPointOut(double location, bool) {
    return SetNormalizedPoint(location, true);
}

Type FixedLength::SetNormalizedPoint(double location, bool out) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    PosixLock guard(&linkMutex_);
    if (Type status = TemplateCheck(); status != ERROR_OKAY)
        return status;
    // The entries take any number: one that is not finite would make no
    // frame delta and no point.
    if (!std::isfinite(location))
        return ERROR_INVALID_ARG;
    Audible* edited = editedAudible_.entry;
    if (!edited)
        return ERROR_OP_FAILED;
    if (original_) {
        double current = 0.0;
        unsigned int rate = 0, scale = 0, frames = 0, track = 0, index = 0;
        if (Type status = out ? edited->GetNormalizedPointOut(&current) : edited->GetNormalizedPointIn(&current);
            status != ERROR_OKAY)
            return status;
        if (Type status = original_->GetPlayRateAndScale(&rate, &scale); status != ERROR_OKAY)
            return status;
        if (Type status = edited->GetTotalNumPlayListFrames(rate, scale, &frames); status != ERROR_OKAY)
            return status;
        const int delta = FrameDelta(frames * (location - current));
        if (Type status = original_->GetTrackAndEntryIndicesFromInternalEntryAddress(edited, &track, &index, true);
            status != ERROR_OKAY)
            return status;
        if (Type status = original_->RetrimPlayListEntryAudible(track, index, out ? 0 : delta, out ? delta : 0, true);
            status != ERROR_OKAY)
            return status;
        if (Type status = original_->DefragmentAudibleTrack(track, true, true); status != ERROR_OKAY)
            return status;
        // The window follows the entry as the storyboard left it: whole
        // frames, and no further out than the room the track had.
        if (Type status = out ? edited->GetNormalizedPointOut(&location) : edited->GetNormalizedPointIn(&location);
            status != ERROR_OKAY)
            return status;
    } else if (Type status = out ? edited->SetNormalizedPointOut(location) : edited->SetNormalizedPointIn(location);
               status != ERROR_OKAY) {
        return status;
    }
    if (Type status = out ? SXMediaPlayerPlayList::SetNormalizedPointOut(location)
                          : SXMediaPlayerPlayList::SetNormalizedPointIn(location);
        status != ERROR_OKAY)
        return status;
    MarkStoryboardChanged();
    NotifyOrgPlayListOfPlayHeadLocationLocked();
    return ERROR_OKAY;
}

Type FixedLength::TransposeNormalizedTerminalPoints(double location, bool clamp) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    PosixLock guard(&linkMutex_);
    if (Type status = TemplateCheck(); status != ERROR_OKAY)
        return status;
    Audible* edited = editedAudible_.entry;
    if (!edited)
        return ERROR_OP_FAILED;
    if (location < 0.0 || location > 1.0) {
        if (!clamp)
            return ERROR_INVALID_ARG;
        location = std::clamp(location, 0.0, 1.0);
    }
    double a = 0.0, b = 1.0, entryIn = 0.0, entryOut = 1.0;
    if (Type status = SXMediaPlayerPlayList::GetNormalizedPointIn(&a); status != ERROR_OKAY)
        return status;
    if (Type status = SXMediaPlayerPlayList::GetNormalizedPointOut(&b); status != ERROR_OKAY)
        return status;
    if (Type status = edited->GetNormalizedPointIn(&entryIn); status != ERROR_OKAY)
        return status;
    if (Type status = edited->GetNormalizedPointOut(&entryOut); status != ERROR_OKAY)
        return status;
    double shift = location - a;
    if (b + shift > 1.0) {
        if (!clamp)
            return ERROR_INVALID_ARG;
        shift = 1.0 - b;
    }
    // Sets both windows, through the whole range first so that neither
    // order refuses.
    auto place = [&](double in, double out, double eIn, double eOut) -> Type {
        SXMediaPlayerPlayList::SetNormalizedPointIn(0.0);
        SXMediaPlayerPlayList::SetNormalizedPointOut(1.0);
        edited->SetNormalizedPointIn(0.0);
        edited->SetNormalizedPointOut(1.0);
        if (Type status = SXMediaPlayerPlayList::SetNormalizedPointIn(in); status != ERROR_OKAY)
            return status;
        if (Type status = SXMediaPlayerPlayList::SetNormalizedPointOut(out); status != ERROR_OKAY)
            return status;
        if (Type status = edited->SetNormalizedPointIn(eIn); status != ERROR_OKAY)
            return status;
        return edited->SetNormalizedPointOut(eOut);
    };
    if (Type status = place(a + shift, b + shift, a + shift, b + shift); status != ERROR_OKAY) {
        // A half-made slide would leave the whole file playing: put the
        // window back.
        place(a, b, entryIn, entryOut);
        return status;
    }
    if (Type status = ReparseAndMark(); status != ERROR_OKAY)
        return status;
    NotifyOrgPlayListOfPlayHeadLocationLocked();
    return ERROR_OKAY;
}

Type FixedLength::SetPointInToCurrentPlayHeadLocation() {
    return SetPointToPlayHead(false);
}

Type FixedLength::SetPointOutToCurrentPlayHeadLocation() {
    return SetPointToPlayHead(true);
}

Type FixedLength::SetPointToPlayHead(bool out) {
    NormalizedSetter target = &FixedLength::SetNormalizedPointIn;
    if (out)
        target = &FixedLength::SetNormalizedPointOut;
    return SetAt([&](double* location) { return GetNormalizedPlayHeadLocation(location); }, true, target);
}

Type FixedLength::GetTotalNumPlayListFrames(SXMediaPlayerEnums::TemporalInformationFormat format, std::string* text) {
    return Locked(IsValid(), &linkMutex_, [&] { return GetTotalNumPlayableFrames(format, text); });
}

Type FixedLength::GetNumPlayablePlayListFrames(SXMediaPlayerEnums::TemporalInformationFormat format,
                                               std::string* text) {
    return Locked(IsValid(), &linkMutex_, [&] { return GetTotalNumLiveAreaFrames(format, text); });
}

// ---------------------------------------------------------------------------
// Audio against background

Music* Music::Create(Audible* previousAudible, StandaloneAudio* audio, unsigned int width, unsigned int height,
                     unsigned int rate, unsigned int scale) {
    if (!audio)
        return nullptr;
    std::unique_ptr<Music> source(new Music());
    if (Init(source.get(), previousAudible, audio, width, height, rate, scale) != ERROR_OKAY)
        return nullptr;
    return source.release();
}

template <typename Op>
Type Music::ReadAudio(Op op) {
    return Locked(IsValid(), &linkMutex_, [&] {
        auto* audio = dynamic_cast<SXMediaPlayerPlayListEntryAudibleStandaloneAudio*>(editedAudible_.entry);
        return audio ? op(audio) : ERROR_OP_FAILED;
    });
}

Type Music::GetFileName(std::string* name) {
    return ReadAudio([&](StandaloneAudio* a) { return a->GetFileName(name); });
}

Type Music::GetDataFormat(unsigned int* format) {
    return ReadAudio([&](StandaloneAudio* a) { return a->GetDataFormat(format); });
}

Type Music::GetTrackIndex(unsigned int* index) {
    return ReadAudio([&](StandaloneAudio* a) { return a->GetTrackIndex(index); });
}

Type Music::GetAudioSampleRate(unsigned int* rate) {
    return ReadAudio([&](StandaloneAudio* a) { return a->GetAudioSampleRate(rate); });
}

// ---------------------------------------------------------------------------
// Variable length

VariableLength::SXMediaPlayerPlayListAssetEditingStoryboardSourceAudibleVariableLength() {
    valid_ = SXMediaPlayerPlayListAssetEditing::IsValid();
}

Type VariableLength::Init(VariableLength* source, Audible* previousAudible, Audible* editedAudible, unsigned int width,
                          unsigned int height, unsigned int rate, unsigned int scale) {
    if (!source || !editedAudible)
        return ERROR_INVALID_ARG;
    return source->SXMediaPlayerPlayListAssetEditingStoryboardSourceAudible::Init(previousAudible, editedAudible, width,
                                                                                  height, rate, scale);
}

Type VariableLength::SetAudioSampleRate(unsigned int rate) {
    return Locked(IsValid(), &linkMutex_, [&] {
        if (Type status = TemplateCheck(); status != ERROR_OKAY)
            return status;
        auto* edited = dynamic_cast<VariableEntry*>(editedAudible_.entry);
        auto* copy = dynamic_cast<VariableEntry*>(AudibleCopy());
        if (!edited || !copy)
            return ERROR_OP_FAILED;
        if (Type status = edited->SetAudioSampleRate(rate); status != ERROR_OKAY)
            return status;
        if (Type status = copy->SetAudioSampleRate(rate); status != ERROR_OKAY)
            return status;
        return ReparseAndMark();
    });
}

Type VariableLength::GetAudioSampleRate(unsigned int* rate) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    Audible* edited = editedAudible_.entry;
    return edited ? edited->GetAudioSampleRate(rate) : ERROR_OP_FAILED;
}

Type VariableLength::SetAudioDurationPlayListFrames(unsigned int frames, bool clamp) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    PosixLock guard(&linkMutex_);
    if (Type status = TemplateCheck(); status != ERROR_OKAY)
        return status;
    if (!editedAudible_.entry)
        return ERROR_OP_FAILED;
    SXMediaPlayerTransitionLocks locks({previousAudible_.entry, editedAudible_.entry});
    auto* edited = dynamic_cast<VariableEntry*>(editedAudible_.entry);
    auto* copy = dynamic_cast<VariableEntry*>(AudibleCopy());
    if (!edited || !copy)
        return ERROR_OP_FAILED;
    double before = 0.0, own = 0.0;
    if (TransitionSeconds(previousAudible_.entry, &before) != ERROR_OKAY ||
        TransitionSeconds(edited, &own) != ERROR_OKAY)
        return ERROR_OP_FAILED;
    if (frames == 0)
        return ERROR_INVALID_ARG;
    if (original_) {
        unsigned int rate = 0, scale = 0;
        double a = 0.0, b = 1.0;
        if (Type status = GetPlayRateAndScale(&rate, &scale); status != ERROR_OKAY)
            return status;
        if (Type status = SXMediaPlayerPlayList::GetNormalizedPointIn(&a); status != ERROR_OKAY)
            return status;
        if (Type status = SXMediaPlayerPlayList::GetNormalizedPointOut(&b); status != ERROR_OKAY)
            return status;
        if (scale == 0)
            return ERROR_OP_FAILED;
        const double window = b - a;
        const double shown = frames * window * rate / scale;
        const double transitions = before + own;
        if (transitions >= shown) {
            // An empty window has no length that clears the transitions.
            if (!clamp || rate == 0 || window <= 0.0)
                return ERROR_INVALID_ARG;
            if (!ToFrames(std::ceil(transitions * scale / rate / window), &frames) || frames == 0)
                return ERROR_INVALID_ARG;
        }
    }
    unsigned int previousSamples = 0;
    const bool remembered = edited->GetAudioDuration(&previousSamples) == ERROR_OKAY && previousSamples > 0;
    if (Type status = edited->SetAudioDurationInOriginalPlayListFrames(frames); status != ERROR_OKAY)
        return status;
    if (Type status = copy->SetAudioDurationInOriginalPlayListFrames(frames); status != ERROR_OKAY) {
        // Keep the entry and its copy together.
        if (remembered)
            edited->SetAudioDuration(previousSamples);
        return status;
    }
    // The layouts read the transitions under their locks themselves.
    locks.Release();
    if (Type status = ReparseAndMark(); status != ERROR_OKAY)
        return status;
    NotifyOrgPlayListOfPlayHeadLocationLocked();
    return ERROR_OKAY;
}

Type VariableLength::GetAudioDurationPlayListFrames(unsigned int* frames) {
    if (!frames)
        return ERROR_INVALID_ARG;
    return Locked(IsValid(), &linkMutex_, [&] {
        unsigned int rate = 0, scale = 0, sampleRate = 0;
        if (Type status = GetPlayRateAndScale(&rate, &scale); status != ERROR_OKAY)
            return status;
        if (Type status = SXMediaPlayerPlayList::GetAudioSampleRate(&sampleRate); status != ERROR_OKAY)
            return status;
        if (!editedAudible_.entry)
            return ERROR_OP_FAILED;
        return editedAudible_.entry->GetTotalNumPlayListFrames(rate, scale, frames);
    });
}

Type VariableLength::SetAudioDurationSeconds(double seconds, bool clamp) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    if (!(seconds > 0.0))
        return ERROR_INVALID_ARG;
    unsigned int frames = 0;
    {
        PosixLock guard(&linkMutex_);
        if (Type status = TemplateCheck(); status != ERROR_OKAY)
            return status;
        unsigned int rate = 0, scale = 0;
        if (Type status = GetPlayRateAndScale(&rate, &scale); status != ERROR_OKAY)
            return status;
        if (rate == 0 || !ToFrames(std::ceil(seconds * scale / rate), &frames))
            return ERROR_INVALID_ARG;
    }
    return SetAudioDurationPlayListFrames(frames, clamp);
}

Type VariableLength::GetAudioDurationSeconds(double* seconds) {
    if (!seconds)
        return ERROR_INVALID_ARG;
    unsigned int frames = 0, rate = 0, scale = 0;
    if (Type status = GetAudioDurationPlayListFrames(&frames); status != ERROR_OKAY)
        return status;
    if (Type status = GetPlayRateAndScale(&rate, &scale); status != ERROR_OKAY)
        return status;
    if (scale == 0)
        return ERROR_OP_FAILED;
    *seconds = static_cast<double>(rate) * frames / scale;
    return ERROR_OKAY;
}

Type VariableLength::GetAudioDuration(SXMediaPlayerEnums::TemporalInformationFormat format, std::string* text) {
    return Locked(IsValid(), &linkMutex_, [&] { return GetTotalNumPlayableFrames(format, text); });
}

Silence* Silence::Create(Audible* previousAudible, Audible* editedAudible, unsigned int width, unsigned int height,
                         unsigned int rate, unsigned int scale) {
    if (!editedAudible)
        return nullptr;
    std::unique_ptr<Silence> source(new Silence());
    if (Init(source.get(), previousAudible, editedAudible, width, height, rate, scale) != ERROR_OKAY)
        return nullptr;
    return source.release();
}

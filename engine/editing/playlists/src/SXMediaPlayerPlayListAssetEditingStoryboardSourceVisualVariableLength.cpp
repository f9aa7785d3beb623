// The variable-length visual source: rate and scale, the length in both
// modes bounded by the covering transitions, the maxima, and the play head
// in both directions.
#include "kavro/editing/SXMediaPlayerPlayListAssetEditingStoryboardSourceVisualVariableLength.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "SourceRollback.h"
#include "kavro/editing/SXMediaPlayerPlayListExtractable.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryAudibleSources.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryTransition.h"
#include "kavro/entries/SXMediaPlayerTransitionLocks.h"
#include "kavro/playlist/PosixLock.h"
#include "kavro/playlist/SXMediaPlayerTimeCodeUtilities.h"

using namespace SXMediaPlayerError;
using VariableLength = SXMediaPlayerPlayListAssetEditingStoryboardSourceVisualVariableLength;
using Visual = SXMediaPlayerPlayListEntryVisual;
using Audible = SXMediaPlayerPlayListEntryAudible;
using VariableEntry = SXMediaPlayerPlayListEntryVisualVariableLengthSource;
using VariableAudible = SXMediaPlayerPlayListEntryAudibleVariableLengthSource;

namespace {

constexpr unsigned int kLargestCount = std::numeric_limits<unsigned int>::max();
constexpr unsigned long long kSecondsPerHour = 3600;

// The seconds of the entry's transition; 0 without one or when unreadable.
// The caller holds the entry's transition lock.
double TransitionSeconds(Visual* entry) {
    double seconds = 0.0;
    if (!entry || !entry->GetTransition() || entry->GetTransition()->GetDurationSeconds(&seconds) != ERROR_OKAY)
        return 0.0;
    return seconds;
}

// A count of frames from a non-negative real one made whole by `toWhole`;
// false when it is not a number or does not fit in 32 bits.
template <typename Whole>
bool ToFrames(double value, Whole toWhole, unsigned int* frames) {
    const double whole = toWhole(value);
    if (!(whole >= 0.0) || whole > kLargestCount)
        return false;
    *frames = static_cast<unsigned int>(whole);
    return true;
}

template <typename Op>
Type Locked(bool valid, pthread_mutex_t* link, Op op) {
    if (!valid)
        return ERROR_INVALID_OBJECT;
    PosixLock guard(link);
    return op();
}

}  // namespace

VariableLength::SXMediaPlayerPlayListAssetEditingStoryboardSourceVisualVariableLength() {
    valid_ = SXMediaPlayerPlayListAssetEditing::IsValid();
}

Type VariableLength::Init(VariableLength* source, Visual* previousVisual, Audible* previousAudible,
                          Visual* editedVisual, Audible* editedAudible, unsigned int width, unsigned int height) {
    if (!source || !dynamic_cast<VariableEntry*>(editedVisual) ||
        (editedAudible && !dynamic_cast<VariableAudible*>(editedAudible)))
        return ERROR_INVALID_ARG;
    return source->SXMediaPlayerPlayListAssetEditingStoryboardSourceVisual::Init(
        nullptr, nullptr, previousVisual, previousAudible, editedVisual, editedAudible, nullptr, nullptr, width,
        height);
}

Type VariableLength::Init(VariableLength* source, Visual* previousVisual, Audible* previousAudible,
                          Visual* editedVisual, Audible* editedAudible) {
    if (!source || !editedVisual)
        return ERROR_INVALID_ARG;
    unsigned int width = 0, height = 0;
    if (Type status = editedVisual->GetFrameDimensions(&width, &height); status != ERROR_OKAY)
        return status;
    return Init(source, previousVisual, previousAudible, editedVisual, editedAudible, width, height);
}

// ---------------------------------------------------------------------------
// Rate, scale and the length read

template <typename Edit>
Type VariableLength::EditEntry(Edit edit) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    if (Type status = TemplateCheck(); status != ERROR_OKAY)
        return status;
    PosixLock guard(&linkMutex_);
    auto* visual = dynamic_cast<VariableEntry*>(editedVisual_.entry);
    if (!visual)
        return ERROR_OP_FAILED;
    return edit(visual);
}

Type VariableLength::SetFrameRateAndScale(unsigned int rate, unsigned int scale) {
    return EditEntry([&](VariableEntry* visual) { return SetRateAndScaleLocked(visual, rate, scale); });
}

Type VariableLength::SetRateAndScaleLocked(VariableEntry* visual, unsigned int rate, unsigned int scale) {
    auto apply = [&](VariableEntry* v, Audible* a) -> Type {
        if (Type status = v->SetFrameRateAndScale(rate, scale); status != ERROR_OKAY)
            return status;
        auto* silence = dynamic_cast<VariableAudible*>(a);
        return silence ? silence->SetVideoFrameRateAndScale(rate, scale) : ERROR_OKAY;
    };
    if (Type status = apply(visual, editedAudible_.entry); status != ERROR_OKAY)
        return status;
    auto* copy = dynamic_cast<VariableEntry*>(VisualCopy());
    if (!copy)
        return ERROR_OP_FAILED;
    if (Type status = apply(copy, AudibleCopy()); status != ERROR_OKAY)
        return status;
    if (Type status = ParsePlayList(TRACK_TYPE_ALL, -1, true); status != ERROR_OKAY)
        return status;
    if (original_) {
        if (Type status = original_->ParsePlayList(TRACK_TYPE_ALL, -1, true); status != ERROR_OKAY)
            return status;
    }
    MarkStoryboardChanged();
    return ERROR_OKAY;
}

Type VariableLength::GetFrameRateAndScale(unsigned int* rate, unsigned int* scale) {
    return Locked(IsValid(), &linkMutex_, [&] {
        return editedVisual_.entry ? editedVisual_.entry->GetFrameRateAndScale(rate, scale) : ERROR_OP_FAILED;
    });
}

Type VariableLength::GetTotalNumFrames(unsigned int* frames) {
    if (!frames)
        return ERROR_INVALID_ARG;
    return Locked(IsValid(), &linkMutex_, [&] {
        return editedVisual_.entry ? editedVisual_.entry->GetOriginalNumFrames(frames) : ERROR_OP_FAILED;
    });
}

Type VariableLength::DurationSeconds(double* seconds) {
    auto* visual = dynamic_cast<VariableEntry*>(editedVisual_.entry);
    if (!visual)
        return ERROR_OP_FAILED;
    unsigned int frames = 0, rate = 0, scale = 0;
    if (Type status = visual->GetOriginalNumFrames(&frames); status != ERROR_OKAY)
        return status;
    if (Type status = visual->GetFrameRateAndScale(&rate, &scale); status != ERROR_OKAY)
        return status;
    if (scale == 0)
        return ERROR_OP_FAILED;
    *seconds = static_cast<double>(frames) * rate / scale;
    return ERROR_OKAY;
}

Type VariableLength::GetDurationSeconds(double* seconds) {
    if (!seconds)
        return ERROR_INVALID_ARG;
    return Locked(IsValid(), &linkMutex_, [&] { return DurationSeconds(seconds); });
}

Type VariableLength::GetDuration(SXMediaPlayerEnums::TemporalInformationFormat format, std::string* text) {
    if (!text || format < SXMediaPlayerEnums::TEMPORALFORMAT_TIMECODE ||
        format > SXMediaPlayerEnums::TEMPORALFORMAT_MILLISECONDS)
        return ERROR_INVALID_ARG;
    return Locked(IsValid(), &linkMutex_, [&] {
        Visual* visual = editedVisual_.entry;
        unsigned int frames = 0, rate = 0, scale = 0;
        if (!visual)
            return ERROR_OP_FAILED;
        if (Type status = visual->GetOriginalNumFrames(&frames); status != ERROR_OKAY)
            return status;
        if (Type status = visual->GetFrameRateAndScale(&rate, &scale); status != ERROR_OKAY)
            return status;
        *text = SXMediaPlayerTimeCodeUtilities::GetTimeCode(rate, scale, frames, false, 0, 0, 0, 0, ':');
        return ERROR_OKAY;
    });
}

Type VariableLength::SetDurationToCurrentPlayHeadLocation() {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    if (Type status = TemplateCheck(); status != ERROR_OKAY)
        return status;
    unsigned int frame = 0;
    if (Type status = GetFrameIndexPlayHeadLocation(&frame); status != ERROR_OKAY)
        return status;
    return SetTotalNumFrames(frame);
}

// ---------------------------------------------------------------------------
// Setting the length

Type VariableLength::ApplyMinimumLength(unsigned int* frames, bool clamp) {
    unsigned int rate = 0, scale = 0;
    double in = 0.0, out = 1.0;
    if (Type status = GetPlayRateAndScale(&rate, &scale); status != ERROR_OKAY)
        return status;
    if (Type status = SourcePoints(&in, &out); status != ERROR_OKAY)
        return status;
    if (rate == 0 || scale == 0)
        return ERROR_OP_FAILED;
    const double span = out - in;
    const double length = static_cast<double>(*frames) * span * rate / scale;
    const double cover = TransitionSeconds(previousVisual_.entry) + TransitionSeconds(editedVisual_.entry);
    if (cover < length)
        return ERROR_OKAY;
    // An empty window has no length that clears the transitions.
    if (!clamp || !(span > 0.0))
        return ERROR_INVALID_ARG;
    const double needed = cover * scale / rate / span;
    return ToFrames(
               needed, [](double v) { return std::ceil(v); }, frames)
               ? ERROR_OKAY
               : ERROR_INVALID_ARG;
}

Type VariableLength::SetUnlinkedLength(VariableEntry* visual, unsigned int frames) {
    if (frames == 0)
        return ERROR_INVALID_ARG;
    auto* audible = dynamic_cast<VariableAudible*>(editedAudible_.entry);
    SourceRollback rollback;
    rollback.Keep(visual);
    rollback.Keep(audible);
    auto change = [&]() -> Type {
        if (Type status = visual->SetOriginalNumFrames(frames); status != ERROR_OKAY)
            return status;
        if (audible) {
            if (Type status = audible->SetAudioDurationInOriginalPlayListFrames(frames); status != ERROR_OKAY)
                return status;
        }
        unsigned int playable = 0;
        if (Type status = GetTotalNumPlayableFrames(&playable); status != ERROR_OKAY)
            return status;
        return SXMediaPlayerPlayList::SetNormalizedPointOut(playable ? static_cast<double>(frames) / playable : 0.0);
    };
    const Type status = change();
    if (status != ERROR_OKAY)
        rollback.Restore();  // the pair keeps one length, the window its own
    return status;
}

Type VariableLength::SetLinkedLengthStoryboard(VariableEntry* visual, unsigned int frames, bool clamp) {
    SXMediaPlayerPlayListStoryboard* story = Storyboard();
    if (!story)
        return ERROR_OP_FAILED;
    unsigned int track = 0, index = 0;
    if (Type status = story->GetTrackAndEntryIndicesFromInternalEntryAddress(visual, &track, &index, true);
        status != ERROR_OKAY)
        return status;
    bool snapshot = false;
    if (track == 0) {
        if (Type status = story->CreateAssociationSnapShot({visual}, 0, 0); status != ERROR_OKAY)
            return status;
        snapshot = true;
    }
    auto* audible = dynamic_cast<VariableAudible*>(editedAudible_.entry);
    SourceRollback rollback;
    rollback.Keep(visual);
    rollback.Keep(audible);
    Type status = ERROR_OKAY;
    {
        SXMediaPlayerTransitionLocks locks(
            {visual, editedAudible_.entry, previousVisual_.entry, previousAudible_.entry});
        status = frames == 0 ? ERROR_INVALID_ARG : ApplyMinimumLength(&frames, clamp);
        if (status == ERROR_OKAY)
            status = visual->SetOriginalNumFrames(frames);
        if (status == ERROR_OKAY && audible)
            status = audible->SetAudioDurationInOriginalPlayListFrames(frames);
    }
    if (status != ERROR_OKAY) {
        // The pair keeps one length, and the other tracks their places.
        rollback.Restore();
        if (snapshot)
            story->RestoreAssociations();
    } else {
        if (Type parsed = story->ParsePlayList(TRACK_TYPE_ALL, -1, true); parsed != ERROR_OKAY)
            return parsed;
        if (snapshot) {
            if (Type restored = story->RestoreAssociations(); restored != ERROR_OKAY)
                return restored;
        }
        // Last, as the storyboard's handler may release the extraction.
        MarkStoryboardChanged();
    }
    NotifyLocked();
    return status;
}

Type VariableLength::SetLinkedLengthNLE(VariableEntry* visual, unsigned int frames, bool clamp) {
    SXMediaPlayerPlayListExtractable* story = original_;
    unsigned int current = 0;
    {
        SXMediaPlayerTransitionLocks locks(
            {visual, editedAudible_.entry, previousVisual_.entry, previousAudible_.entry});
        if (Type status = visual->GetOriginalNumFrames(&current); status != ERROR_OKAY)
            return status;
        if (frames == 0)
            return ERROR_INVALID_ARG;
        if (Type status = ApplyMinimumLength(&frames, clamp); status != ERROR_OKAY) {
            locks.Release();
            NotifyLocked();
            return status;
        }
    }
    const long long delta = static_cast<long long>(frames) - current;
    if (delta > std::numeric_limits<int>::max() || delta < std::numeric_limits<int>::min())
        return ERROR_INVALID_ARG;
    // The storyboard reads the transitions under their locks itself.
    Type status = story->ResetVariableLengthPlayListEntryDurationVisual(visual, 0, static_cast<int>(delta), true);
    if (status == ERROR_PLAYLIST_ENTRY_RETRIM_CLIPPED)
        status = ERROR_OKAY;  // the storyboard gave what room it had
    if (status == ERROR_OKAY) {
        unsigned int track = 0, index = 0;
        if (Type s = story->GetTrackAndEntryIndicesFromInternalEntryAddress(visual, &track, &index, true);
            s != ERROR_OKAY)
            return s;
        if (Type s = story->DefragmentVisualTrack(track, true); s != ERROR_OKAY)
            return s;
        if (Type s = story->ParsePlayList(TRACK_TYPE_ALL, -1, true); s != ERROR_OKAY)
            return s;
        MarkStoryboardChanged();
    }
    NotifyLocked();
    return status;
}

template <typename Linked>
Type VariableLength::SetLength(unsigned int frames, Linked linked) {
    return EditEntry(
        [&](VariableEntry* visual) { return original_ ? linked(visual) : SetUnlinkedLength(visual, frames); });
}

Type VariableLength::SetTotalNumFramesStoryboard(unsigned int frames, bool clamp) {
    return SetLength(frames, [&](VariableEntry* visual) { return SetLinkedLengthStoryboard(visual, frames, clamp); });
}

Type VariableLength::SetTotalNumFramesNLE(unsigned int frames, bool clamp) {
    return SetLength(frames, [&](VariableEntry* visual) { return SetLinkedLengthNLE(visual, frames, clamp); });
}

template <typename SetFrames>
Type VariableLength::SetSeconds(double seconds, SetFrames setFrames) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    if (Type status = TemplateCheck(); status != ERROR_OKAY)
        return status;
    unsigned int frames = 0;
    {
        PosixLock guard(&linkMutex_);
        auto* visual = dynamic_cast<VariableEntry*>(editedVisual_.entry);
        unsigned int rate = 0, scale = 0;
        if (!visual || visual->GetFrameRateAndScale(&rate, &scale) != ERROR_OKAY || rate == 0)
            return ERROR_OP_FAILED;
        const double product = seconds * scale / rate;
        // A negative length is none (refused as 0 frames); one beyond 32
        // bits, or no number, is refused here.
        if (!ToFrames(
                std::max(product, 0.0), [](double v) { return std::floor(v + 0.5); }, &frames))
            return ERROR_INVALID_ARG;
        MarkStoryboardChanged();
    }
    return setFrames(frames);
}

Type VariableLength::SetDurationSecondsStoryboard(double seconds, bool clamp) {
    return SetSeconds(seconds, [&](unsigned int frames) { return SetTotalNumFramesStoryboard(frames, clamp); });
}

Type VariableLength::SetDurationSecondsNLE(double seconds, bool clamp) {
    return SetSeconds(seconds, [&](unsigned int frames) { return SetTotalNumFramesNLE(frames, clamp); });
}

// ---------------------------------------------------------------------------
// Maxima

Type VariableLength::MaximumFramesStoryboard(unsigned int* frames) {
    Visual* visual = editedVisual_.entry;
    unsigned int rate = 0, scale = 0;
    if (!visual || visual->GetFrameRateAndScale(&rate, &scale) != ERROR_OKAY || rate == 0)
        return ERROR_OP_FAILED;
    // One hour of frames, counted in 64 bits: 3600 x scale does not fit 32.
    const unsigned long long hour = std::min<unsigned long long>(kSecondsPerHour * scale / rate, kLargestCount);
    unsigned int remaining = 0;
    if (original_) {
        unsigned int total = 0, track = 0, index = 0, start = 0, duration = 0;
        if (original_->GetTotalNumPlayableFrames(&total) != ERROR_OKAY ||
            original_->GetTrackAndEntryIndicesFromInternalEntryAddress(visual, &track, &index, true) != ERROR_OKAY ||
            original_->GetEntryStartAndDurationVisual(track, index, &start, &duration, true) != ERROR_OKAY)
            return ERROR_OP_FAILED;
        remaining = total > start ? total - start - 1 : 0;
    }
    *frames = std::max(static_cast<unsigned int>(hour), remaining);
    return ERROR_OKAY;
}

Type VariableLength::MaximumFramesNLE(unsigned int* frames) {
    auto* visual = dynamic_cast<VariableEntry*>(editedVisual_.entry);
    if (!visual)
        return ERROR_OP_FAILED;
    unsigned int room = 0;
    if (original_ && original_->GetVariableLengthPlayListEntryMaximumDuration(visual, &room) == ERROR_OKAY &&
        room != kLargestCount) {
        *frames = room;
        return ERROR_OKAY;
    }
    return MaximumFramesStoryboard(frames);
}

Type VariableLength::GetMaximumNumFramesStoryboard(unsigned int* frames) {
    if (!frames)
        return ERROR_INVALID_ARG;
    return Locked(IsValid(), &linkMutex_, [&] { return MaximumFramesStoryboard(frames); });
}

Type VariableLength::GetMaximumNumFramesNLE(unsigned int* frames) {
    if (!frames)
        return ERROR_INVALID_ARG;
    return Locked(IsValid(), &linkMutex_, [&] { return MaximumFramesNLE(frames); });
}

template <typename Maximum>
Type VariableLength::MaximumSeconds(double* seconds, Maximum maximum) {
    if (!seconds)
        return ERROR_INVALID_ARG;
    return Locked(IsValid(), &linkMutex_, [&] {
        unsigned int frames = 0, rate = 0, scale = 0;
        if (Type status = maximum(&frames); status != ERROR_OKAY)
            return status;
        double longest = 0.0;
        if (editedVisual_.entry && editedVisual_.entry->GetFrameRateAndScale(&rate, &scale) == ERROR_OKAY && scale)
            longest = static_cast<double>(static_cast<unsigned long long>(frames) * rate) / scale;
        double current = 0.0;
        if (Type status = DurationSeconds(&current); status != ERROR_OKAY)
            return status;
        *seconds = std::max(longest, current);
        return ERROR_OKAY;
    });
}

Type VariableLength::GetMaximumDurationSecondsStoryboard(double* seconds) {
    return MaximumSeconds(seconds, [&](unsigned int* frames) { return MaximumFramesStoryboard(frames); });
}

Type VariableLength::GetMaximumDurationSecondsNLE(double* seconds) {
    return MaximumSeconds(seconds, [&](unsigned int* frames) { return MaximumFramesNLE(frames); });
}

Type VariableLength::ReflectMaximumDuration() {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    unsigned int current = 0, maximum = 0;
    if (GetTotalNumFrames(&current) != ERROR_OKAY || GetMaximumNumFrames(&maximum) != ERROR_OKAY)
        return ERROR_OKAY;
    PosixLock guard(&linkMutex_);
    auto* copy = dynamic_cast<VariableEntry*>(VisualCopy());
    if (!copy)
        return ERROR_OP_FAILED;
    if (Type status = copy->SetOriginalNumFrames(maximum); status != ERROR_OKAY)
        return status;
    if (auto* silence = dynamic_cast<VariableAudible*>(AudibleCopy())) {
        if (Type status = silence->SetAudioDurationInOriginalPlayListFrames(maximum); status != ERROR_OKAY)
            return status;
    }
    return ParsePlayList(TRACK_TYPE_ALL, -1, true);
}

// ---------------------------------------------------------------------------
// Play head

Type VariableLength::SetNormalizedPlayHeadLocationPerOriginalPlayHeadLocation(double position) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    // Both take the link mutex (the maximum may ask the storyboard).
    double current = 0.0, maximum = 0.0;
    if (Type status = GetDurationSeconds(&current); status != ERROR_OKAY)
        return status;
    if (Type status = GetMaximumDurationSeconds(&maximum); status != ERROR_OKAY)
        return status;
    const double window = maximum > 0.0 ? current / maximum : 0.0;
    PosixLock guard(&linkMutex_);
    const bool inside = position >= 0.0 && position <= window;
    Type status = ERROR_OKAY;
    if (inside)
        status = SXMediaPlayerPlayList::SetNormalizedPlayHeadLocation(position, true);
    else if (position < 0.0)
        status = SXMediaPlayerPlayList::SetNormalizedPlayHeadLocation(0.0, true);
    else if (position > window)
        status = SXMediaPlayerPlayList::SetNormalizedPlayHeadLocation(window, true);
    if (status != ERROR_OKAY)
        return status;
    ChangeOutsideWindowState(inside ? 0 : 1);
    return ERROR_OKAY;
}

Type VariableLength::NotifyOrgPlayListOfPlayHeadLocation() {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    PosixLock guard(&linkMutex_);
    return NotifyLocked();
}

Type VariableLength::NotifyLocked() {
    Visual* visual = editedVisual_.entry;
    if (!original_ || !visual)
        return ERROR_INVALID_OP;
    unsigned int track = 0, index = 0, start = 0, duration = 0, actualStart = 0, actualDuration = 0, length = 0;
    double pointIn = 0.0, playHead = 0.0;
    if (original_->GetTrackAndEntryIndicesFromInternalEntryAddress(visual, &track, &index, true) != ERROR_OKAY ||
        original_->GetEntryStartAndDurationVisual(track, index, &start, &duration, true) != ERROR_OKAY ||
        original_->GetEntryStartAndDurationActualVisual(track, index, &actualStart, &actualDuration, true) !=
            ERROR_OKAY ||
        visual->GetNormalizedPointIn(&pointIn) != ERROR_OKAY || GetTotalNumPlayableFrames(&length) != ERROR_OKAY ||
        GetNormalizedPlayHeadLocation(&playHead) != ERROR_OKAY)
        return ERROR_OKAY;
    const double lead = length ? pointIn * duration / length : 0.0;
    double frame = actualStart + std::trunc((playHead - lead) * length);
    frame = std::clamp(std::max(frame, 0.0), static_cast<double>(actualStart),
                       static_cast<double>(actualStart) + actualDuration);
    original_->SetFrameIndexPlayHeadLocation(static_cast<unsigned int>(frame), true, false);
    return ERROR_OKAY;
}

Type VariableLength::GetPlayHeadMappingBasis(PlayHeadMappingBasis* basis) {
    if (Type status = SXMediaPlayerPlayListAssetEditingStoryboardSourceVisual::GetPlayHeadMappingBasis(basis);
        status != ERROR_OKAY || !basis->primary)
        return status;
    if (Type status = GetTotalNumFrames(&basis->totalFrames); status != ERROR_OKAY)
        return status;
    // The kind's maximum takes the link mutex itself.
    return GetMaximumNumFrames(&basis->maximumFrames);
}

// ---------------------------------------------------------------------------
// GUIDs

namespace {

Type GUIDOf(SXMediaPlayerPlayListEntry* entry, std::string* text) {
    if (!entry)
        return ERROR_OP_FAILED;
    *text = entry->GetGUID().Get();
    return ERROR_OKAY;
}

}  // namespace

Type VariableLength::GetOriginalPlayListEntryGUID(std::string* text) {
    if (!text)
        return ERROR_INVALID_ARG;
    return Locked(IsValid(), &linkMutex_, [&] { return GUIDOf(editedVisual_.entry, text); });
}

Type VariableLength::GetAssetEditingPlayListEntryGUID(std::string* text) {
    if (!text)
        return ERROR_INVALID_ARG;
    return Locked(IsValid(), &linkMutex_, [&] { return GUIDOf(VisualCopy(), text); });
}

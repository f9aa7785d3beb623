// The transition editor: its local timeline of copies, the duration limits
// and setters, the kinds and control points, and the play head both ways.
#include "kavro/editing/SXMediaPlayerPlayListAssetEditingStoryboardTransitionVisual.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "kavro/editing/SXMediaPlayerMath.h"
#include "kavro/editing/SXMediaPlayerPlayListExtractable.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryAudible.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryTransition.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisual.h"
#include "kavro/entries/SXMediaPlayerTransitionLocks.h"
#include "kavro/playlist/PosixLock.h"
#include "kavro/playlist/SXMediaPlayerTimeCodeUtilities.h"

using namespace SXMediaPlayerError;
using Editor = SXMediaPlayerPlayListAssetEditingStoryboardTransitionVisual;
using Entry = SXMediaPlayerPlayListEntry;
using Visual = SXMediaPlayerPlayListEntryVisual;
using Audible = SXMediaPlayerPlayListEntryAudible;
using VisualTransition = SXMediaPlayerPlayListEntryTransitionVisual;
using AudibleTransition = SXMediaPlayerPlayListEntryTransitionAudible;

namespace {

// Seconds as whole frames at rate and scale, rounded up (a value within
// 1e-9 of a whole number counts as that number).
long long FramesRoundedUp(double seconds, unsigned int rate, unsigned int scale) {
    const double frames = seconds * scale / rate;
    return static_cast<long long>(
        std::ceil(SXMediaPlayerMath::SnapToWholeNumber(frames, SXMediaPlayerMath::frameCountDeltaPrecision)));
}

// The seconds of the entry's transition, 0 without entry or transition; the
// caller holds the entry's transition lock.
template <typename E>
Type TransitionSeconds(E* entry, double* seconds) {
    *seconds = 0.0;
    if (!entry || !entry->GetTransition())
        return ERROR_OKAY;
    return entry->GetTransition()->GetDurationSeconds(seconds);
}

// The transition locks of the remembered entries, in the editor's order.
template <typename Remembered>
SXMediaPlayerTransitionLocks LockAll(const Remembered& e) {
    return SXMediaPlayerTransitionLocks(
        {e.primaryVisual, e.primaryAudible, e.previousVisual, e.previousAudible, e.nextVisual, e.nextAudible});
}

bool AttachedTo(SXMediaPlayerPlayList* list, Entry* entry, Entry* expected) {
    Entry* partner = nullptr;
    return list->GetAttachedPlayListEntry(entry, &partner) == ERROR_OKAY && partner == expected;
}

}  // namespace

// The frame counts the limits are made of (signed, so that a neighbour's
// transition longer than an entry leaves no room instead of wrapping).
struct Editor::Limits {
    long long primary = 0;             // P: the primary's playable frames
    long long previousTransition = 0;  // o: the previous entry's transition, rounded up
    long long next = 0;                // Q: the next entry's playable frames
    long long nextTransition = 0;      // k: the next entry's own transition, rounded up
    double previousSeconds = 0, nextSeconds = 0;

    // The longest transition: P - o when that is at most Q - k, else
    // Q - k - 1.
    long long Maximum() const {
        const long long room = primary - previousTransition, after = next - nextTransition;
        return room <= after ? room : after - 1;
    }
};

// ---------------------------------------------------------------------------
// Creation

Editor* Editor::Create(SXMediaPlayerPlayListExtractable* original, Visual* previousVisual, Audible* previousAudible,
                       Visual* visual, Audible* audible, Visual* nextVisual, Audible* nextAudible) {
    if (!original || !visual || !visual->HasTransition() || !audible || !audible->HasTransition() || !nextVisual ||
        !nextAudible || (previousVisual == nullptr) != (previousAudible == nullptr))
        return nullptr;
    if (!AttachedTo(original, visual, audible) || !AttachedTo(original, nextVisual, nextAudible) ||
        (previousVisual && !AttachedTo(original, previousVisual, previousAudible)))
        return nullptr;
    unsigned int width = 0, height = 0, rate = 0, scale = 0, sampleRate = 0;
    double aspect = 1.0;
    if (original->GetFrameDimensions(&width, &height) != ERROR_OKAY ||
        original->GetPlayRateAndScale(&rate, &scale) != ERROR_OKAY ||
        original->GetAudioSampleRate(&sampleRate) != ERROR_OKAY || original->GetPixelAspectRatio(&aspect) != ERROR_OKAY)
        return nullptr;

    std::unique_ptr<Editor> editor(new Editor());
    if (!editor->IsValid() ||
        SXMediaPlayerPlayList::Init(editor.get(), width, height, rate, scale, sampleRate, aspect) != ERROR_OKAY)
        return nullptr;
    Editor& e = *editor;
    if (e.SetPlayListEntryVisual(visual, 0, 0, true, &e.primaryVisualCopy_) != ERROR_OKAY ||
        e.SetPlayListEntryAudible(audible, 0, 0, true, &e.primaryAudibleCopy_) != ERROR_OKAY ||
        e.SetPlayListEntryVisual(nextVisual, 0, 1, true, &e.nextVisualCopy_) != ERROR_OKAY ||
        e.SetPlayListEntryAudible(nextAudible, 0, 1, true, &e.nextAudibleCopy_) != ERROR_OKAY ||
        !e.primaryVisualCopy_ || !e.primaryAudibleCopy_ || !e.nextVisualCopy_ || !e.nextAudibleCopy_)
        return nullptr;
    // The local timeline plays the transition plainly: no transition out of
    // the next entry, no ramps or fades.
    e.nextVisualCopy_->SetTransition(nullptr);
    e.nextAudibleCopy_->SetTransition(nullptr);
    for (Visual* copy : {e.primaryVisualCopy_, e.nextVisualCopy_}) {
        copy->ClearRampedOpacity();
        copy->ClearFade();
    }
    for (Audible* copy : {e.primaryAudibleCopy_, e.nextAudibleCopy_}) {
        copy->ClearRampedGain();
        copy->ClearFade();
    }
    {
        PosixLock guard(&e.linkMutex_);
        e.entries_ = {visual, audible, previousVisual, previousAudible, nextVisual, nextAudible};
        e.primaryVisualGuid_ = visual->GetGUID().Get();
        e.primaryAudibleGuid_ = audible->GetGUID().Get();
        e.previousVisualGuid_ = previousVisual ? previousVisual->GetGUID().Get() : std::string();
        e.previousAudibleGuid_ = previousAudible ? previousAudible->GetGUID().Get() : std::string();
        e.nextVisualGuid_ = nextVisual->GetGUID().Get();
        e.nextAudibleGuid_ = nextAudible->GetGUID().Get();
        e.original_ = original;
    }
    if (e.ReflectOrgEntriesTransitionAndAvailableFramesOfTrailingEntry() != ERROR_OKAY)
        return nullptr;
    return editor.release();
}

SXMediaPlayerPlayListStoryboard* Editor::Storyboard() {
    return dynamic_cast<SXMediaPlayerPlayListStoryboard*>(original_);
}

void Editor::MarkStoryboardChanged() {
    SXMediaPlayerPlayListStoryboard* story = Storyboard();
    if (!story)
        return;
    PosixUnlock released(&linkMutex_);
    story->SetPlayListPropertiesHaveChanged(true);
}

// ---------------------------------------------------------------------------
// Limits and durations

Type Editor::ReadLimits(unsigned int rate, unsigned int scale, Limits* limits) {
    Visual* primary = entries_.primaryVisual;
    if (!primary->GetTransition())
        return ERROR_OP_FAILED;
    unsigned int playable = 0;
    if (Type status = primary->GetNumPlayableFrames(rate, scale, &playable); status != ERROR_OKAY)
        return status;
    limits->primary = playable;
    if (Type status = TransitionSeconds(entries_.previousVisual, &limits->previousSeconds); status != ERROR_OKAY)
        return status;
    limits->previousTransition = FramesRoundedUp(limits->previousSeconds, rate, scale);
    if (Type status = entries_.nextVisual->GetNumPlayableFrames(rate, scale, &playable); status != ERROR_OKAY)
        return status;
    limits->next = playable;
    if (Type status = TransitionSeconds(entries_.nextVisual, &limits->nextSeconds); status != ERROR_OKAY)
        return status;
    limits->nextTransition = FramesRoundedUp(limits->nextSeconds, rate, scale);
    return ERROR_OKAY;
}

Type Editor::MaximumDurationLocked(unsigned int* frames) {
    *frames = 0;
    SXMediaPlayerPlayListStoryboard* story = Storyboard();
    if (!story || !entries_.primaryVisual || !entries_.nextVisual)
        return ERROR_OP_FAILED;
    unsigned int track = 0, index = 0, rate = 0, scale = 0;
    if (Type status =
            story->GetTrackAndEntryIndicesFromInternalEntryAddress(entries_.primaryVisual, &track, &index, true);
        status != ERROR_OKAY)
        return status;
    auto locks = LockAll(entries_);
    if (Type status = story->GetPlayRateAndScale(&rate, &scale); status != ERROR_OKAY)
        return status;
    Limits limits;
    if (Type status = ReadLimits(rate, scale, &limits); status != ERROR_OKAY)
        return status;
    *frames = static_cast<unsigned int>(std::max(0LL, limits.Maximum()));
    return ERROR_OKAY;
}

Type Editor::GetMaximumDuration(unsigned int* frames) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    if (!frames)
        return ERROR_INVALID_ARG;
    PosixLock guard(&linkMutex_);
    return MaximumDurationLocked(frames);
}

Type Editor::GetMaximumDuration(double* seconds) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    if (!seconds)
        return ERROR_INVALID_ARG;
    unsigned int maximum = 0, current = 0, rate = 0, scale = 0;
    if (Type status = GetMaximumDuration(&maximum); status != ERROR_OKAY)
        return status;
    if (Type status = GetDuration(&current); status != ERROR_OKAY)
        return status;
    if (Type status = GetPlayRateAndScale(&rate, &scale); status != ERROR_OKAY || scale == 0)
        return ERROR_OP_FAILED;
    *seconds = static_cast<double>(std::max(maximum, current)) * rate / scale;
    return ERROR_OKAY;
}

Type Editor::GetDuration(unsigned int* frames) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    if (!frames)
        return ERROR_INVALID_ARG;
    unsigned int rate = 0, scale = 0;
    if (GetPlayRateAndScale(&rate, &scale) != ERROR_OKAY || rate == 0)
        return ERROR_OP_FAILED;
    PosixLock guard(&linkMutex_);
    Visual* primary = entries_.primaryVisual;
    if (!primary)
        return ERROR_OP_FAILED;
    SXMediaPlayerTransitionLocks lock({primary});
    double seconds = 0;
    if (!primary->GetTransition() || primary->GetTransition()->GetDurationSeconds(&seconds) != ERROR_OKAY)
        return ERROR_OP_FAILED;
    *frames = static_cast<unsigned int>(std::max(0LL, FramesRoundedUp(seconds, rate, scale)));
    return ERROR_OKAY;
}

Type Editor::GetDuration(double* seconds) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    if (!seconds)
        return ERROR_OKAY;
    unsigned int frames = 0, rate = 0, scale = 0;
    if (GetDuration(&frames) != ERROR_OKAY)
        return ERROR_OP_FAILED;
    Type status = ERROR_OKAY;
    {
        PosixLock guard(&linkMutex_);
        status = original_ ? original_->GetPlayRateAndScale(&rate, &scale) : GetPlayRateAndScale(&rate, &scale);
    }
    if (status != ERROR_OKAY || scale == 0)
        return ERROR_OP_FAILED;
    *seconds = static_cast<double>(frames) * rate / scale;
    return ERROR_OKAY;
}

Type Editor::GetDuration(SXMediaPlayerEnums::TemporalInformationFormat format, std::string* text) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    if (!text || !SXMediaPlayerEnums::IsValidTemporalInformationFormat(format))
        return ERROR_INVALID_ARG;
    unsigned int frames = 0, rate = 0, scale = 0;
    if (Type status = GetDuration(&frames); status != ERROR_OKAY)
        return status;
    if (Type status = GetPlayRateAndScale(&rate, &scale); status != ERROR_OKAY)
        return status;
    *text = SXMediaPlayerTimeCodeUtilities::GetTimeCode(rate, scale, frames, false, 0, 0, 0, 0, ':');
    return ERROR_OKAY;
}

Type Editor::ApplyDuration(double seconds) {
    Type status = entries_.primaryVisual->GetTransition()->SetDurationSeconds(seconds);
    if (status == ERROR_OKAY && entries_.primaryAudible && entries_.primaryAudible->GetTransition())
        status = entries_.primaryAudible->GetTransition()->SetDurationSeconds(seconds);
    return status;
}

template <typename Choose>
Type Editor::SetDurationWith(bool keepAssociations, Choose choose) {
    PosixLock guard(&linkMutex_);
    SXMediaPlayerPlayListStoryboard* story = Storyboard();
    if (!story || !entries_.primaryVisual || !entries_.nextVisual)
        return ERROR_OP_FAILED;
    unsigned int track = 0, index = 0;
    if (Type status =
            story->GetTrackAndEntryIndicesFromInternalEntryAddress(entries_.primaryVisual, &track, &index, true);
        status != ERROR_OKAY)
        return status;
    const bool snapshot = track == 0 && keepAssociations;
    if (snapshot) {
        if (Type status = story->CreateAssociationSnapShot({entries_.primaryVisual}, 0, 0); status != ERROR_OKAY)
            return status;
    }
    Type result = ERROR_OP_FAILED;
    {
        auto locks = LockAll(entries_);
        unsigned int rate = 0, scale = 0;
        Limits limits;
        result = story->GetPlayRateAndScale(&rate, &scale);
        if (result == ERROR_OKAY)
            result = ReadLimits(rate, scale, &limits);
        double seconds = 0;
        if (result == ERROR_OKAY)
            result = choose(limits, rate, scale, &seconds);
        if (result == ERROR_OKAY)
            result = ApplyDuration(seconds);
    }
    if (Type status = story->ParsePlayList(SXMediaPlayerPlayList::TRACK_TYPE_ALL, -1, true); status != ERROR_OKAY)
        return status;
    if (snapshot) {
        if (Type status = story->RestoreAssociations(); status != ERROR_OKAY)
            return status;
    }
    guard.Release();
    if (Type status = ReflectOrgEntriesTransitionAndAvailableFramesOfTrailingEntry(); status != ERROR_OKAY)
        return status;
    if (result == ERROR_OKAY)
        story->SetPlayListPropertiesHaveChanged(true);
    return result;
}

Type Editor::SetDuration(unsigned int frames, bool keepAssociations, bool clampAllowed) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    if (frames == 0 || (frames == 1 && !clampAllowed))
        return ERROR_INVALID_ARG;
    if (IsEditingEntryExtractedFromTemplateLockedPlayList())
        return ERROR_INVALID_OP_PER_TEMPLATE_EDITING_CONSTRAINTS;
    const long long wanted = std::max(frames, 2u);
    return SetDurationWith(keepAssociations, [&](const Limits& l, unsigned int rate, unsigned int scale,
                                                 double* seconds) {
        long long allowed = wanted < l.primary - l.previousTransition ? wanted : l.primary - l.previousTransition - 1;
        allowed = allowed < l.next - l.nextTransition ? allowed : l.next - l.nextTransition - 1;
        if (allowed < 2 || (allowed != wanted && !clampAllowed))
            return ERROR_INVALID_ARG;
        *seconds = static_cast<double>(allowed) * rate / scale;
        return ERROR_OKAY;
    });
}

Type Editor::SetDuration(double seconds, bool clampAllowed) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    if (!(seconds > 0))
        return ERROR_INVALID_ARG;
    if (IsEditingEntryExtractedFromTemplateLockedPlayList())
        return ERROR_INVALID_OP_PER_TEMPLATE_EDITING_CONSTRAINTS;
    return SetDurationWith(true, [&](const Limits& l, unsigned int rate, unsigned int scale, double* out) {
        const double frame = static_cast<double>(rate) / scale;
        const double twoFrames = 2 * frame;
        if (seconds < twoFrames && !clampAllowed)
            return ERROR_INVALID_ARG;
        const double wanted = std::max(twoFrames, seconds);
        const double room = l.primary * frame - l.previousSeconds, after = l.next * frame - l.nextSeconds;
        double allowed = wanted < room ? wanted : room - frame;
        allowed = allowed < after ? allowed : after - frame;
        if (allowed < twoFrames - SXMediaPlayerMath::frameCountDeltaPrecision ||
            (std::fabs(wanted - allowed) > SXMediaPlayerMath::frameCountDeltaPrecision && !clampAllowed))
            return ERROR_INVALID_ARG;
        *out = allowed;
        return ERROR_OKAY;
    });
}

Type Editor::SetDurationToCurrentPlayHeadLocation() {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    if (IsEditingEntryExtractedFromTemplateLockedPlayList())
        return ERROR_INVALID_OP_PER_TEMPLATE_EDITING_CONSTRAINTS;
    unsigned int frame = 0;
    if (Type status = GetFrameIndexPlayHeadLocation(&frame); status != ERROR_OKAY)
        return status;
    return SetDuration(frame, true, false);
}

// ---------------------------------------------------------------------------
// The local copies

Type Editor::ReflectOrgEntriesTransitionAndAvailableFramesOfTrailingEntry() {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    unsigned int maximum = 0;
    if (GetMaximumDuration(&maximum) != ERROR_OKAY)
        return ERROR_OKAY;
    {
        PosixLock guard(&linkMutex_);
        SXMediaPlayerPlayListStoryboard* story = Storyboard();
        Visual* primary = entries_.primaryVisual;
        Visual* next = entries_.nextVisual;
        if (!story || !primary || !next)
            return ERROR_OP_FAILED;
        double current = 0;
        {
            SXMediaPlayerTransitionLocks lock({primary});
            TransitionSeconds(primary, &current);
        }
        unsigned int rate = 0, scale = 0, primaryTotal = 0, nextTotal = 0;
        double in1 = 0, out1 = 1, in2 = 0, out2 = 1;
        if (story->GetPlayRateAndScale(&rate, &scale) != ERROR_OKAY || primary->GetNormalizedPointIn(&in1) ||
            primary->GetNormalizedPointOut(&out1) || primary->GetTotalNumFrames(rate, scale, &primaryTotal) ||
            next->GetNormalizedPointIn(&in2) || next->GetNormalizedPointOut(&out2) ||
            next->GetTotalNumFrames(rate, scale, &nextTotal))
            return ERROR_OP_FAILED;
        unsigned int track = 0, index = 0;
        if (Type status = story->GetTrackAndEntryIndicesFromInternalEntryAddress(primary, &track, &index, true);
            status != ERROR_OKAY)
            return status;
        unsigned int start = 0, duration = 0, actualStart = 0, transitionStart = 0;
        if (story->GetEntryStartAndDurationVisual(track, index, &start, &duration, true) ||
            story->GetEntryStartAndDurationActualVisual(track, index, &actualStart, &duration, true) ||
            story->GetEntryStartAndDurationVisual(track, index + 1, &start, &duration, true) ||
            story->GetEntryStartAndDurationActualVisual(track, index + 1, &start, &duration, true) ||
            story->GetTransitionVisualProperties(track, index, &transitionStart, nullptr, true))
            return ERROR_OP_FAILED;
        const double localIn =
            primaryTotal
                ? std::clamp((static_cast<double>(transitionStart) - actualStart + in1 * primaryTotal) / primaryTotal,
                             0.0, 1.0)
                : 0.0;
        const double localOut = nextTotal ? std::clamp((maximum + in2 * nextTotal) / nextTotal, 0.0, 1.0) : 0.0;
        for (Entry* copy : std::initializer_list<Entry*>{primaryVisualCopy_, primaryAudibleCopy_, nextVisualCopy_,
                                                         nextAudibleCopy_}) {
            if (copy->SetNormalizedPointIn(0.0) || copy->SetNormalizedPointOut(1.0))
                return ERROR_OP_FAILED;
        }
        for (Entry* copy : std::initializer_list<Entry*>{primaryVisualCopy_, primaryAudibleCopy_}) {
            if (copy->SetNormalizedPointIn(localIn) || copy->SetNormalizedPointOut(out1))
                return ERROR_OP_FAILED;
        }
        for (Entry* copy : std::initializer_list<Entry*>{nextVisualCopy_, nextAudibleCopy_}) {
            if (copy->SetNormalizedPointOut(localOut) || copy->SetNormalizedPointIn(in2))
                return ERROR_OP_FAILED;
        }
        SXMediaPlayerTransitionLocks locks({primaryVisualCopy_, primaryAudibleCopy_});
        if (primaryVisualCopy_->GetTransition())
            primaryVisualCopy_->GetTransition()->SetDurationSeconds(current);
        if (primaryAudibleCopy_->GetTransition())
            primaryAudibleCopy_->GetTransition()->SetDurationSeconds(current);
    }
    return ParsePlayList(TRACK_TYPE_ALL, -1, true);
}

Type Editor::ReflectOrgEntriesTransitionOnly() {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    bool changed = false;
    {
        PosixLock guard(&linkMutex_);
        Visual* primary = entries_.primaryVisual;
        Audible* primaryAudible = entries_.primaryAudible;
        if (!primary || !primaryAudible)
            return ERROR_OP_FAILED;
        SXMediaPlayerTransitionLocks locks({primary, primaryAudible, primaryVisualCopy_, primaryAudibleCopy_});
        unsigned int rate = 0, scale = 0, primaryTotal = 0, nextTotal = 0;
        double in1 = 0, out1 = 1, in2 = 0, out2 = 1;
        if (GetPlayRateAndScale(&rate, &scale) || primary->GetNormalizedPointIn(&in1) ||
            primary->GetNormalizedPointOut(&out1) || primary->GetTotalNumFrames(rate, scale, &primaryTotal) ||
            !entries_.nextVisual || entries_.nextVisual->GetNormalizedPointIn(&in2) ||
            entries_.nextVisual->GetNormalizedPointOut(&out2) ||
            entries_.nextVisual->GetTotalNumFrames(rate, scale, &nextTotal) || scale == 0)
            return ERROR_OP_FAILED;
        if (!primary->GetTransition() || !primaryAudible->GetTransition())
            return ERROR_OP_FAILED;
        double seconds = 0;
        if (Type status = primary->GetTransition()->GetDurationSeconds(&seconds); status != ERROR_OKAY)
            return status;
        const double frame = static_cast<double>(rate) / scale;
        const double u1 = primaryTotal ? seconds / (primaryTotal * frame) : 0.0;
        const double u2 = nextTotal ? seconds / (nextTotal * frame) : 0.0;
        for (Entry* copy : std::initializer_list<Entry*>{primaryVisualCopy_, primaryAudibleCopy_, nextVisualCopy_,
                                                         nextAudibleCopy_}) {
            if (copy->SetNormalizedPointIn(0.0) || copy->SetNormalizedPointOut(1.0))
                return ERROR_OP_FAILED;
        }
        for (Entry* copy : std::initializer_list<Entry*>{primaryVisualCopy_, primaryAudibleCopy_}) {
            if (copy->SetNormalizedPointIn(out1 - u1) || copy->SetNormalizedPointOut(out1))
                return ERROR_OP_FAILED;
        }
        for (Entry* copy : std::initializer_list<Entry*>{nextVisualCopy_, nextAudibleCopy_}) {
            if (copy->SetNormalizedPointOut(in2 + u2) || copy->SetNormalizedPointIn(in2))
                return ERROR_OP_FAILED;
        }
        changed = original_ != nullptr;
        if (changed) {
            locks.Release();
            MarkStoryboardChanged();
        }
    }
    return ParsePlayList(TRACK_TYPE_ALL, -1, true);
}

// ---------------------------------------------------------------------------
// Kinds and control points

namespace {

// A transition of the audible kind `type` carrying `current`'s parameters;
// null for an unknown kind or a failed copy.
std::unique_ptr<AudibleTransition> AudibleOfType(unsigned int type, AudibleTransition* current) {
    std::unique_ptr<AudibleTransition> made;
    switch (type) {
        case SXMediaPlayerPlayListEntryTransition::TransitionTypeDissolve:
            made = std::make_unique<SXMediaPlayerPlayListEntryTransitionAudibleDissolve>();
            break;
        case SXMediaPlayerPlayListEntryTransition::TransitionTypeJLSplit:
            made = std::make_unique<SXMediaPlayerPlayListEntryTransitionAudibleJLSplit>();
            break;
        case SXMediaPlayerPlayListEntryTransition::TransitionTypeOverlap:
            made = std::make_unique<SXMediaPlayerPlayListEntryTransitionAudibleOverlap>();
            break;
        default:
            return nullptr;
    }
    if (made->CopyParameters(current) != ERROR_OKAY)
        return nullptr;
    return made;
}

unsigned int AudibleControlPoints(unsigned int type) {
    return type == SXMediaPlayerPlayListEntryTransition::TransitionTypeJLSplit ? 1 : 0;
}

bool KnownAudible(unsigned int type) {
    return type >= SXMediaPlayerPlayListEntryTransition::TransitionTypeDissolve &&
           type <= SXMediaPlayerPlayListEntryTransition::TransitionTypeOverlap;
}

}  // namespace

Type Editor::SetTransitionVisualType(unsigned int type) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    PosixLock guard(&linkMutex_);
    Visual* primary = entries_.primaryVisual;
    if (!primary)
        return ERROR_INVALID_OBJECT;
    std::unique_ptr<VisualTransition> replacement;
    {
        SXMediaPlayerTransitionLocks lock({primary});
        VisualTransition* current = primary->GetTransition();
        if (!current)
            return ERROR_INVALID_OBJECT;
        if (current->GetType() == type)
            return ERROR_OKAY;
        if (type != SXMediaPlayerPlayListEntryTransition::TransitionTypeDissolve)
            return ERROR_INVALID_ARG;
        replacement = std::make_unique<SXMediaPlayerPlayListEntryTransitionVisualDissolve>();
        if (Type status = replacement->CopyParameters(current); status != ERROR_OKAY)
            return status;
    }
    // SetTransition takes the entry's transition lock itself.
    if (Type status = primary->SetTransition(replacement.get()); status != ERROR_OKAY)
        return status;
    MarkStoryboardChanged();
    return ERROR_OKAY;
}

Type Editor::SetTransitionAudibleType(unsigned int type) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    PosixLock guard(&linkMutex_);
    Audible* audible = entries_.primaryAudible;
    if (!audible)
        return ERROR_INVALID_OBJECT;
    std::unique_ptr<AudibleTransition> replacement;
    {
        SXMediaPlayerTransitionLocks lock({audible});
        AudibleTransition* current = audible->GetTransition();
        if (!current)
            return ERROR_INVALID_OBJECT;
        if (current->GetType() == type)
            return ERROR_OKAY;
        if (!KnownAudible(type))
            return ERROR_INVALID_ARG;
        replacement = AudibleOfType(type, current);
        if (!replacement)
            return ERROR_OP_FAILED;
    }
    if (Type status = audible->SetTransition(replacement.get()); status != ERROR_OKAY)
        return status;
    MarkStoryboardChanged();
    return ERROR_OKAY;
}

namespace {

// Runs `read(transition)` under the link mutex and the entry's transition
// lock; 1 for a missing entry or transition, 2 for a null output.
template <typename E, typename Read>
Type ReadTransition(pthread_mutex_t* link, E* const& entry, const void* output, Read read) {
    if (!output)
        return ERROR_INVALID_ARG;
    PosixLock guard(link);
    if (!entry)
        return ERROR_INVALID_OBJECT;
    SXMediaPlayerTransitionLocks lock({entry});
    auto* transition = entry->GetTransition();
    return transition ? read(transition) : ERROR_INVALID_OBJECT;
}

}  // namespace

Type Editor::GetTransitionVisualType(unsigned int* type) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    return ReadTransition(&linkMutex_, entries_.primaryVisual, type, [&](VisualTransition* t) {
        *type = t->GetType();
        return ERROR_OKAY;
    });
}

Type Editor::GetTransitionAudibleType(unsigned int* type) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    return ReadTransition(&linkMutex_, entries_.primaryAudible, type, [&](AudibleTransition* t) {
        *type = t->GetType();
        return ERROR_OKAY;
    });
}

Type Editor::GetTransitionVisualNumControlPoints(unsigned int* count) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    return ReadTransition(&linkMutex_, entries_.primaryVisual, count, [&](VisualTransition* t) {
        if (t->GetType() != SXMediaPlayerPlayListEntryTransition::TransitionTypeDissolve)
            return ERROR_INVALID_ARG;
        *count = 0;
        return ERROR_OKAY;
    });
}

Type Editor::GetTransitionAudibleNumControlPoints(unsigned int* count) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    return ReadTransition(&linkMutex_, entries_.primaryAudible, count, [&](AudibleTransition* t) {
        if (!KnownAudible(t->GetType()))
            return ERROR_INVALID_ARG;
        *count = AudibleControlPoints(t->GetType());
        return ERROR_OKAY;
    });
}

Type Editor::SetTransitionVisualControlPointNormalizedPosition(unsigned int, double) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    static const int anything = 0;
    return ReadTransition(&linkMutex_, entries_.primaryVisual, &anything, [](VisualTransition* t) {
        return t->GetType() == SXMediaPlayerPlayListEntryTransition::TransitionTypeDissolve ? ERROR_INVALID_OP
                                                                                            : ERROR_INVALID_ARG;
    });
}

Type Editor::GetTransitionVisualControlPointNormalizedPosition(unsigned int, double* position) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    return ReadTransition(&linkMutex_, entries_.primaryVisual, position, [](VisualTransition* t) {
        return t->GetType() == SXMediaPlayerPlayListEntryTransition::TransitionTypeDissolve ? ERROR_INVALID_OP
                                                                                            : ERROR_INVALID_ARG;
    });
}

Type Editor::SetTransitionAudibleControlPointNormalizedPosition(unsigned int index, double position) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    static const int anything = 0;
    bool changed = false;
    Type status = ReadTransition(&linkMutex_, entries_.primaryAudible, &anything, [&](AudibleTransition* t) {
        if (t->GetType() != SXMediaPlayerPlayListEntryTransition::TransitionTypeJLSplit)
            return KnownAudible(t->GetType()) ? ERROR_INVALID_OP : ERROR_INVALID_ARG;
        Type set = t->SetControlPointNormalizedPosition(index, position);
        changed = set == ERROR_OKAY;
        return set;
    });
    if (changed) {
        PosixLock guard(&linkMutex_);
        MarkStoryboardChanged();
    }
    return status;
}

Type Editor::GetTransitionAudibleControlPointNormalizedPosition(unsigned int index, double* position) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    return ReadTransition(&linkMutex_, entries_.primaryAudible, position, [&](AudibleTransition* t) {
        if (t->GetType() != SXMediaPlayerPlayListEntryTransition::TransitionTypeJLSplit)
            return KnownAudible(t->GetType()) ? ERROR_INVALID_OP : ERROR_INVALID_ARG;
        return t->GetControlPointNormalizedPosition(index, position);
    });
}

namespace {

// `op(entry)` under the link mutex when the remembered entry exists.
template <typename E, typename Op>
void OnRemembered(pthread_mutex_t* link, E* const& entry, Op op) {
    PosixLock guard(link);
    if (entry)
        op(entry);
}

}  // namespace

VisualTransition* Editor::TransitionVisual() {
    VisualTransition* transition = nullptr;
    if (IsValid())
        OnRemembered(&linkMutex_, entries_.primaryVisual, [&](Visual* e) { transition = e->GetTransition(); });
    return transition;
}

AudibleTransition* Editor::TransitionAudible() {
    AudibleTransition* transition = nullptr;
    if (IsValid())
        OnRemembered(&linkMutex_, entries_.primaryAudible, [&](Audible* e) { transition = e->GetTransition(); });
    return transition;
}

Type Editor::LockTransitionVisual() {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    OnRemembered(&linkMutex_, entries_.primaryVisual, [](Visual* e) { e->LockTransition(); });
    return ERROR_OKAY;
}

Type Editor::UnlockTransitionVisual() {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    OnRemembered(&linkMutex_, entries_.primaryVisual, [](Visual* e) { e->UnlockTransition(); });
    return ERROR_OKAY;
}

Type Editor::LockTransitionAudible() {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    OnRemembered(&linkMutex_, entries_.primaryAudible, [](Audible* e) { e->LockTransition(); });
    return ERROR_OKAY;
}

Type Editor::UnlockTransitionAudible() {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    OnRemembered(&linkMutex_, entries_.primaryAudible, [](Audible* e) { e->UnlockTransition(); });
    return ERROR_OKAY;
}

// ---------------------------------------------------------------------------
// The asset-editing contract

bool Editor::IsEditingPrimaryEntry(Entry* entry) {
    if (!IsValid())
        return false;
    PosixLock guard(&linkMutex_);
    return entries_.primaryVisual && entry == entries_.primaryVisual;
}

bool Editor::ExtractablePlayListBeingEditedPropertiesHaveChanged() {
    if (!IsValid())
        return true;
    PosixLock guard(&linkMutex_);
    SXMediaPlayerPlayListStoryboard* story = Storyboard();
    return story && story->PlayListPropertiesHaveChanged();
}

void Editor::ClearExtractablePlayListBeingEditedPropertiesHaveChanged() {
    if (!IsValid())
        return;
    PosixLock guard(&linkMutex_);
    if (SXMediaPlayerPlayListStoryboard* story = Storyboard())
        story->ClearPlayListPropertiesHaveChanged();
}

void Editor::SetExtractablePlayListBeingEditedPropertiesHaveChanged(bool value) {
    if (!IsValid())
        return;
    PosixLock guard(&linkMutex_);
    if (SXMediaPlayerPlayListStoryboard* story = Storyboard())
        story->SetPlayListPropertiesHaveChanged(value);
}

void Editor::InhibitSetExtractablePlayListBeingEditedPropertiesHaveChanged(bool inhibit) {
    if (!IsValid())
        return;
    PosixLock guard(&linkMutex_);
    if (SXMediaPlayerPlayListStoryboard* story = Storyboard())
        story->SetInhibitPropertiesHaveChanged(inhibit);
}

Type Editor::NotifyOrgPlayListOfPlayHeadLocation() {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    PosixLock guard(&linkMutex_);
    if (!original_ || !entries_.primaryVisual || !entries_.nextVisual)
        return ERROR_INVALID_OBJECT;
    unsigned int frame = 0, track = 0, index = 0, transitionStart = 0;
    if (Type status = GetFrameIndexPlayHeadLocation(&frame); status != ERROR_OKAY)
        return status;
    if (Type status =
            original_->GetTrackAndEntryIndicesFromInternalEntryAddress(entries_.primaryVisual, &track, &index, true);
        status != ERROR_OKAY)
        return status;
    if (Type status = original_->GetTransitionVisualProperties(track, index, &transitionStart, nullptr, true);
        status != ERROR_OKAY)
        return status;
    return original_->SetFrameIndexPlayHeadLocation(frame + transitionStart, true, false);
}

Type Editor::DetachFromOriginalPlayList() {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    PosixLock guard(&linkMutex_);
    entries_ = Remembered();
    primaryVisualGuid_.clear();
    primaryAudibleGuid_.clear();
    previousVisualGuid_.clear();
    previousAudibleGuid_.clear();
    nextVisualGuid_.clear();
    nextAudibleGuid_.clear();
    original_ = nullptr;
    return ERROR_OKAY;
}

Type Editor::SetNormalizedPlayHeadLocationPerOriginalPlayHeadLocation(double location) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    // The window's end: the duration over the larger of the maximum and
    // the duration, taken in frames so that it equals the storyboard's
    // mapping of the transition's last frame exactly.
    unsigned int duration = 0, maximum = 0;
    if (Type status = GetDuration(&duration); status != ERROR_OKAY)
        return status;
    if (Type status = GetMaximumDuration(&maximum); status != ERROR_OKAY)
        return status;
    maximum = std::max(maximum, duration);
    double bound = maximum != 0 ? static_cast<double>(duration) / maximum : 0.0;
    PosixLock guard(&linkMutex_);
    if (location >= 0 && location <= bound) {
        if (Type status = SXMediaPlayerPlayList::SetNormalizedPlayHeadLocation(location, true); status != ERROR_OKAY)
            return status;
        ChangeOutsideWindowState(0);
        return ERROR_OKAY;
    }
    if (bound > 1 || (bound > 0.999999999 && bound < 1.000000001))
        bound = 1;
    SXMediaPlayerPlayList::SetNormalizedPlayHeadLocation(location < 0 ? 0.0 : bound, true);
    ChangeOutsideWindowState(1);
    return ERROR_OKAY;
}

Type Editor::GetPlayHeadMappingBasis(PlayHeadMappingBasis* basis) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    {
        PosixLock guard(&linkMutex_);
        basis->primary = entries_.primaryVisual;
    }
    return GetMaximumDuration(&basis->maximumDuration);
}

Type Editor::GetSelectionIdentifiers(unsigned int* kind, unsigned int* track, unsigned int* index, bool lock) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    return SelectionIdentifiersOf(entries_.primaryVisual, kind, track, index, lock);
}

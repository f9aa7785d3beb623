// The audible sources' shared base: initialisation over a copy of the edited
// entry, gain, fades and the template restriction, flag forwarding,
// selection identifiers, detaching and the play head reported to the
// storyboard.
#include "kavro/editing/SXMediaPlayerPlayListAssetEditingStoryboardSourceAudible.h"

#include <algorithm>
#include <cmath>

#include "kavro/editing/SXMediaPlayerPlayListExtractable.h"
#include "kavro/playlist/PosixLock.h"

using namespace SXMediaPlayerError;
using Source = SXMediaPlayerPlayListAssetEditingStoryboardSourceAudible;
using Audible = SXMediaPlayerPlayListEntryAudible;
using Entry = SXMediaPlayerPlayListEntry;

void Source::Ref::Set(Audible* e) {
    entry = e;
    guid = e ? e->GetGUID().Get() : std::string();
}

Source::SXMediaPlayerPlayListAssetEditingStoryboardSourceAudible() {
    valid_ = SXMediaPlayerPlayListAssetEditing::IsValid();
}

Source::~SXMediaPlayerPlayListAssetEditingStoryboardSourceAudible() = default;

Type Source::Init(Audible* previousAudible, Audible* editedAudible, unsigned int width, unsigned int height,
                  unsigned int rate, unsigned int scale) {
    if (!editedAudible || !IsValid())
        return ERROR_INVALID_ARG;
    PosixLock guard(&linkMutex_);
    if (Type status = SXMediaPlayerPlayList::Clear(); status != ERROR_OKAY)
        return status;
    unsigned int sampleRate = 48000;
    if (editedAudible->GetAudioSampleRate(&sampleRate) != ERROR_OKAY)
        return ERROR_OP_FAILED;
    if (Type status = SXMediaPlayerPlayList::Init(this, width, height, rate, scale, sampleRate, 1.0);
        status != ERROR_OKAY)
        return status;
    if (Type status = SetPlayListEntryAudible(editedAudible, 0, 0, true, nullptr); status != ERROR_OKAY)
        return status;
    double in = 0.0, out = 1.0;
    if (Type status = editedAudible->GetNormalizedPointIn(&in); status != ERROR_OKAY)
        return status;
    if (Type status = editedAudible->GetNormalizedPointOut(&out); status != ERROR_OKAY)
        return status;
    // Through the whole range first, so that neither order refuses.
    SXMediaPlayerPlayList::SetNormalizedPointIn(0.0);
    SXMediaPlayerPlayList::SetNormalizedPointOut(1.0);
    if (Type status = SXMediaPlayerPlayList::SetNormalizedPointIn(in); status != ERROR_OKAY)
        return status;
    if (Type status = SXMediaPlayerPlayList::SetNormalizedPointOut(out); status != ERROR_OKAY)
        return status;
    if (Audible* copy = AudibleCopy()) {
        copy->SetNormalizedPointIn(0.0);
        copy->SetNormalizedPointOut(1.0);
        copy->ClearRampedGain();
        copy->ClearFade();
    }
    if (Type status = ParsePlayList(TRACK_TYPE_ALL, -1, true); status != ERROR_OKAY)
        return status;
    editedAudible_.Set(editedAudible);
    previousAudible_.Set(previousAudible);
    return ERROR_OKAY;
}

// ---------------------------------------------------------------------------
// Helpers

bool Source::MarkStoryboardChanged() {
    SXMediaPlayerPlayListExtractable* linked = original_;
    if (!linked)
        return false;
    {
        PosixUnlock released(&linkMutex_);
        linked->SetPlayListPropertiesHaveChanged(true);
    }
    return original_ == linked;
}

Audible* Source::AudibleCopy() {
    LockAudibleTracksMapLock();
    Audible* copy = GetPlayListEntryAudible(0, 0);
    UnlockAudibleTracksMapLock();
    return copy;
}

Type Source::TemplateCheck() {
    if (!original_ || !original_->IsTemplateLocked())
        return ERROR_OKAY;
    Entry::TemplateRestriction restriction = Entry::TemplateRestrictionNone;
    if (editedAudible_.entry && editedAudible_.entry->GetTemplateRestriction(&restriction) == ERROR_OKAY &&
        restriction == Entry::TemplateRestrictionNone)
        return ERROR_OKAY;
    return ERROR_INVALID_OP_PER_TEMPLATE_EDITING_CONSTRAINTS;
}

Type Source::ReparseAndMark() {
    if (Type status = ParsePlayList(TRACK_TYPE_ALL, -1, true); status != ERROR_OKAY)
        return status;
    if (!original_)
        return ERROR_OKAY;
    if (Type status = original_->ParsePlayList(TRACK_TYPE_ALL, -1, true); status != ERROR_OKAY)
        return status;
    MarkStoryboardChanged();
    return ERROR_OKAY;
}

namespace {

template <typename Op>
Type Locked(bool valid, pthread_mutex_t* link, Op op) {
    if (!valid)
        return ERROR_INVALID_OBJECT;
    PosixLock guard(link);
    return op();
}

template <typename Op>
Type ReadFrom(Audible* entry, Op op) {
    return entry ? op(entry) : ERROR_OP_FAILED;
}

}  // namespace

// ---------------------------------------------------------------------------
// Edits and readers

bool Source::IsEditingPrimaryEntry(Entry* entry) {
    return editedAudible_.entry && entry == editedAudible_.entry;
}

Type Source::SetNormalizedMasterGain(double gain) {
    return Locked(IsValid(), &linkMutex_, [&] {
        if (Audible* edited = editedAudible_.entry) {
            const Type status = edited->SetNormalizedMasterGain(gain);
            if (original_ && status != ERROR_OKAY)
                return status;  // the storyboard refused: the copy stays as it was
        }
        Audible* copy = AudibleCopy();
        if (!copy)
            return ERROR_OP_FAILED;
        const Type status = copy->SetNormalizedMasterGain(gain);
        if (status == ERROR_OKAY)
            MarkStoryboardChanged();
        return status;
    });
}

Type Source::SetTemplateRestriction(Entry::TemplateRestriction restriction) {
    return Locked(IsValid(), &linkMutex_, [&] {
        if (original_ && original_->IsTemplateLocked())
            return ERROR_INVALID_OP;
        if (Audible* edited = editedAudible_.entry) {
            const Type status = edited->SetTemplateRestriction(restriction);
            if (original_ && status != ERROR_OKAY)
                return status;
        }
        Audible* copy = AudibleCopy();
        if (!copy)
            return ERROR_OP_FAILED;
        const Type status = copy->SetTemplateRestriction(restriction);
        if (status == ERROR_OKAY)
            MarkStoryboardChanged();
        return status;
    });
}

Type Source::SetFadeDuration(double in, double out) {
    return Locked(IsValid(), &linkMutex_, [&] {
        return ReadFrom(editedAudible_.entry, [&](Audible* e) {
            const Type status = e->SetFadeDuration(in, out);
            if (status == ERROR_OKAY)
                MarkStoryboardChanged();
            return status;
        });
    });
}

Type Source::ClearFade() {
    return Locked(IsValid(), &linkMutex_, [&] {
        return ReadFrom(editedAudible_.entry, [&](Audible* e) {
            const Type status = e->ClearFade();
            if (status == ERROR_OKAY)
                MarkStoryboardChanged();
            return status;
        });
    });
}

Type Source::GetNormalizedMasterGain(double* gain) {
    return Locked(IsValid(), &linkMutex_, [&] {
        return ReadFrom(editedAudible_.entry, [&](Audible* e) { return e->GetNormalizedMasterGain(gain); });
    });
}

Type Source::GetFadeDuration(double* in, double* out) {
    return Locked(IsValid(), &linkMutex_, [&] {
        return ReadFrom(editedAudible_.entry, [&](Audible* e) { return e->GetFadeDuration(in, out); });
    });
}

Type Source::GetFadeValue(unsigned int rate, unsigned int scale, double location, double* value) {
    return Locked(IsValid(), &linkMutex_, [&] {
        return ReadFrom(editedAudible_.entry,
                        [&](Audible* e) { return e->GetFadeValue(rate, scale, location, value); });
    });
}

Type Source::GetTemplateRestriction(Entry::TemplateRestriction* restriction) {
    return Locked(IsValid(), &linkMutex_, [&] {
        return ReadFrom(editedAudible_.entry, [&](Audible* e) { return e->GetTemplateRestriction(restriction); });
    });
}

Type Source::GetPointIn(SXMediaPlayerEnums::TemporalInformationFormat format, std::string* text) {
    return Locked(IsValid(), &linkMutex_, [&] {
        return ReadFrom(editedAudible_.entry, [&](Audible* e) { return e->GetPointIn(format, text); });
    });
}

Type Source::GetPointOut(SXMediaPlayerEnums::TemporalInformationFormat format, std::string* text) {
    return Locked(IsValid(), &linkMutex_, [&] {
        return ReadFrom(editedAudible_.entry, [&](Audible* e) { return e->GetPointOut(format, text); });
    });
}

// ---------------------------------------------------------------------------
// Template rules, selection, flags

bool Source::IsReceptiveLocked() {
    if (!original_ || !original_->IsTemplateLocked() || !editedAudible_.entry)
        return true;
    Entry::TemplateRestriction restriction = Entry::TemplateRestrictionNone;
    if (editedAudible_.entry->GetTemplateRestriction(&restriction) != ERROR_OKAY)
        return false;
    return restriction != Entry::TemplateRestrictionReplacementInvalid &&
           restriction != Entry::TemplateRestrictionReplacementRequired &&
           restriction != Entry::TemplateRestrictionReplacementOptionalTemplateSource;
}

bool Source::IsReceptiveToPropertyEditing(bool lock) {
    PosixLock guard(&linkMutex_, lock);
    return IsReceptiveLocked();
}

bool Source::IsEditingTemplateSource(bool lock) {
    PosixLock guard(&linkMutex_, lock);
    return original_ && original_->IsTemplateLocked() && editedAudible_.entry &&
           editedAudible_.entry->IsTemplateSource();
}

Type Source::GetSelectionIdentifiers(unsigned int* kind, unsigned int* track, unsigned int* index, bool lock) {
    return SelectionIdentifiersOf(editedAudible_.entry, kind, track, index, lock);
}

bool Source::ExtractablePlayListBeingEditedPropertiesHaveChanged() {
    return ForwardedPropertiesHaveChanged();
}

void Source::ClearExtractablePlayListBeingEditedPropertiesHaveChanged() {
    ForwardClearPropertiesHaveChanged();
}

void Source::SetExtractablePlayListBeingEditedPropertiesHaveChanged(bool value) {
    ForwardSetPropertiesHaveChanged(value);
}

void Source::InhibitSetExtractablePlayListBeingEditedPropertiesHaveChanged(bool inhibit) {
    ForwardInhibitPropertiesHaveChanged(inhibit);
}

// ---------------------------------------------------------------------------
// Releasing, detaching, the play head

Type Source::ReleaseSourceBinAsset(Audible* audible) {
    return Locked(IsValid(), &linkMutex_, [&] {
        if (original_)
            return ERROR_INVALID_OP;
        const bool matches = audible == editedAudible_.entry;
        editedAudible_.Reset();
        return matches ? ERROR_OKAY : ERROR_INVALID_ARG;
    });
}

Type Source::DetachFromOriginalPlayList() {
    PosixLock guard(&linkMutex_);
    editedAudible_.Reset();
    previousAudible_.Reset();
    original_ = nullptr;
    return ERROR_OKAY;
}

Type Source::GetPlayHeadMappingBasis(PlayHeadMappingBasis* basis) {
    PosixLock guard(&linkMutex_);
    basis->primary = editedAudible_.entry;
    if (!basis->primary)
        return ERROR_OKAY;
    basis->pointInGiven = true;
    return basis->primary->GetNormalizedPointIn(&basis->pointIn);
}

Type Source::NotifyOrgPlayListOfPlayHeadLocation() {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    PosixLock guard(&linkMutex_);
    return NotifyOrgPlayListOfPlayHeadLocationLocked();
}

Type Source::NotifyOrgPlayListOfPlayHeadLocationLocked() {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    Audible* audible = editedAudible_.entry;
    if (!original_ || !audible)
        return ERROR_INVALID_OP;
    unsigned int track = 0, index = 0, start = 0, duration = 0, rate = 0, scale = 0, frames = 0;
    double pointIn = 0.0, playHead = 0.0;
    if (original_->GetTrackAndEntryIndicesFromInternalEntryAddress(audible, &track, &index, true) != ERROR_OKAY ||
        original_->GetPlayRateAndScale(&rate, &scale) != ERROR_OKAY ||
        original_->GetEntryStartAndDurationAudible(track, index, &start, &duration, true) != ERROR_OKAY ||
        audible->GetNormalizedPointIn(&pointIn) != ERROR_OKAY ||
        audible->GetTotalNumPlayListFrames(rate, scale, &frames) != ERROR_OKAY ||
        GetNormalizedPlayHeadLocation(&playHead) != ERROR_OKAY)
        return ERROR_OKAY;
    const double offset = frames == 0 ? 0.0 : std::round((frames - 1.0) * (playHead - pointIn));
    double frame = static_cast<double>(start) + offset;
    frame = std::clamp(std::max(frame, static_cast<double>(start)), static_cast<double>(start),
                       static_cast<double>(start) + duration);
    original_->SetFrameIndexPlayHeadLocation(static_cast<unsigned int>(frame), true, false);
    return ERROR_OKAY;
}

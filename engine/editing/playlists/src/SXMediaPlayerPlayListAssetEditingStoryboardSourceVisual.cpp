// The visual sources' shared base: initialisation over copies of the edited
// pair, identity, readers and property edits, the template rules, selection
// identifiers, the play head as a time code, flag forwarding and detaching.
#include "kavro/editing/SXMediaPlayerPlayListAssetEditingStoryboardSourceVisual.h"

#include <cmath>

#include "kavro/editing/SXMediaPlayerPlayListExtractable.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryTransition.h"
#include "kavro/entries/SXMediaPlayerTransitionLocks.h"
#include "kavro/playlist/PosixLock.h"
#include "kavro/playlist/SXMediaPlayerTimeCodeUtilities.h"

using namespace SXMediaPlayerError;
using Source = SXMediaPlayerPlayListAssetEditingStoryboardSourceVisual;
using Visual = SXMediaPlayerPlayListEntryVisual;
using Audible = SXMediaPlayerPlayListEntryAudible;
using Entry = SXMediaPlayerPlayListEntry;

namespace {

constexpr double kTransitionDurationTolerance = 1e-9;

// The seconds of the entry's transition, 0 without one; the caller holds the
// entry's transition lock.
template <typename E>
Type TransitionSeconds(E* entry, double* seconds) {
    *seconds = 0.0;
    if (!entry || !entry->GetTransition())
        return ERROR_OKAY;
    return entry->GetTransition()->GetDurationSeconds(seconds);
}

}  // namespace

template <typename E>
void Source::Ref<E>::Set(E* e) {
    entry = e;
    guid = e ? e->GetGUID().Get() : std::string();
}

template struct Source::Ref<Visual>;
template struct Source::Ref<Audible>;

Source::SXMediaPlayerPlayListAssetEditingStoryboardSourceVisual() {
    valid_ = SXMediaPlayerPlayListAssetEditing::IsValid();
}

Source::~SXMediaPlayerPlayListAssetEditingStoryboardSourceVisual() = default;

// ---------------------------------------------------------------------------
// Initialisation

Type Source::Init(Visual* secondPreviousVisual, Audible* secondPreviousAudible, Visual* previousVisual,
                  Audible* previousAudible, Visual* editedVisual, Audible* editedAudible, Visual* nextVisual,
                  Audible* nextAudible) {
    if (!editedVisual)
        return ERROR_INVALID_ARG;
    unsigned int width = 0, height = 0;
    if (Type status = editedVisual->GetFrameDimensions(&width, &height); status != ERROR_OKAY)
        return status;
    return Init(secondPreviousVisual, secondPreviousAudible, previousVisual, previousAudible, editedVisual,
                editedAudible, nextVisual, nextAudible, width, height);
}

Type Source::Init(Visual* secondPreviousVisual, Audible* secondPreviousAudible, Visual* previousVisual,
                  Audible* previousAudible, Visual* editedVisual, Audible* editedAudible, Visual* nextVisual,
                  Audible* nextAudible, unsigned int width, unsigned int height) {
    if (!editedVisual || !IsValid())
        return ERROR_INVALID_ARG;
    unsigned int sampleRate = 48000, rate = 0, scale = 0;
    double aspect = 1.0;
    PosixLock guard(&linkMutex_);
    SXMediaPlayerPlayList::Clear();

    if (editedVisual->GetFrameRateAndScale(&rate, &scale) != ERROR_OKAY ||
        editedVisual->GetPixelAspectRatio(&aspect) != ERROR_OKAY ||
        (editedAudible && editedAudible->GetAudioSampleRate(&sampleRate) != ERROR_OKAY))
        return ERROR_OP_FAILED;
    unsigned int frames = 0, audibleFrames = 0;
    if (editedVisual->GetTotalNumFrames(rate, scale, &frames) != ERROR_OKAY)
        return ERROR_OP_FAILED;
    if (editedAudible && (editedAudible->GetTotalNumPlayListFrames(rate, scale, &audibleFrames) != ERROR_OKAY ||
                          audibleFrames != frames))
        return ERROR_OP_FAILED;
    {
        SXMediaPlayerTransitionLocks locks({editedVisual, editedAudible});
        double visualSeconds = 0, audibleSeconds = 0;
        if (TransitionSeconds(editedVisual, &visualSeconds) != ERROR_OKAY ||
            TransitionSeconds(editedAudible, &audibleSeconds) != ERROR_OKAY)
            return ERROR_OP_FAILED;
        if (editedVisual->HasTransition() && editedAudible && editedAudible->HasTransition() &&
            std::fabs(visualSeconds - audibleSeconds) > kTransitionDurationTolerance)
            return ERROR_OP_FAILED;
    }
    if (Type status = SXMediaPlayerPlayList::Init(this, width, height, rate, scale, sampleRate, aspect);
        status != ERROR_OKAY)
        return status;
    if (Type status = SetPlayListEntryVisual(editedVisual, 0, 0, true, nullptr); status != ERROR_OKAY)
        return status;
    if (editedAudible) {
        if (Type status = SetPlayListEntryAudible(editedAudible, 0, 0, true, nullptr); status != ERROR_OKAY)
            return status;
    }
    double in = 0.0, out = 1.0;
    if (Type status = editedVisual->GetNormalizedPointIn(&in); status != ERROR_OKAY)
        return status;
    if (Type status = editedVisual->GetNormalizedPointOut(&out); status != ERROR_OKAY)
        return status;
    if (Type status = SetSourcePoints(in, out); status != ERROR_OKAY)
        return status;

    Visual* visualCopy = VisualCopy();
    if (!visualCopy)
        return ERROR_OP_FAILED;
    visualCopy->SetNormalizedPointIn(0.0);
    visualCopy->SetNormalizedPointOut(1.0);
    visualCopy->ClearRampedOpacity();
    visualCopy->ClearFade();
    if (Audible* audibleCopy = editedAudible ? AudibleCopy() : nullptr) {
        audibleCopy->SetNormalizedPointIn(0.0);
        audibleCopy->SetNormalizedPointOut(1.0);
        audibleCopy->ClearRampedGain();
        audibleCopy->ClearFade();
    }
    if (Type status = ParsePlayList(TRACK_TYPE_ALL, -1, true); status != ERROR_OKAY)
        return status;

    editedVisual_.Set(editedVisual);
    secondPreviousVisual_.Set(secondPreviousVisual);
    previousVisual_.Set(previousVisual);
    nextVisual_.Set(nextVisual);
    editedAudible_.Set(editedAudible);
    secondPreviousAudible_.Set(secondPreviousAudible);
    previousAudible_.Set(previousAudible);
    nextAudible_.Set(nextAudible);
    return ERROR_OKAY;
}

// ---------------------------------------------------------------------------
// Helpers

SXMediaPlayerPlayListStoryboard* Source::Storyboard() {
    return dynamic_cast<SXMediaPlayerPlayListStoryboard*>(original_);
}

bool Source::MarkStoryboardChanged() {
    SXMediaPlayerPlayListExtractable* linked = original_;
    if (!linked)
        return false;
    {
        PosixUnlock released(&linkMutex_);
        linked->SetPlayListPropertiesHaveChanged(true);
    }
    // The storyboard's handler may have released the extraction meanwhile.
    return original_ == linked;
}

Visual* Source::VisualCopy() {
    LockVisualTracksMapLock();
    Visual* copy = GetPlayListEntryVisual(0, 0);
    UnlockVisualTracksMapLock();
    return copy;
}

Audible* Source::AudibleCopy() {
    LockAudibleTracksMapLock();
    Audible* copy = GetPlayListEntryAudible(0, 0);
    UnlockAudibleTracksMapLock();
    return copy;
}

Type Source::SourcePoints(double* in, double* out) {
    if (Type status = SXMediaPlayerPlayList::GetNormalizedPointIn(in); status != ERROR_OKAY)
        return status;
    return SXMediaPlayerPlayList::GetNormalizedPointOut(out);
}

Type Source::SetSourcePoints(double in, double out) {
    // Through the whole range first, so that neither order refuses.
    SXMediaPlayerPlayList::SetNormalizedPointIn(0.0);
    SXMediaPlayerPlayList::SetNormalizedPointOut(1.0);
    if (Type status = SXMediaPlayerPlayList::SetNormalizedPointIn(in); status != ERROR_OKAY)
        return status;
    return SXMediaPlayerPlayList::SetNormalizedPointOut(out);
}

namespace {

// Runs `op` under the link mutex when the source is valid; 1 otherwise.
template <typename Op>
Type Locked(bool valid, pthread_mutex_t* link, Op op) {
    if (!valid)
        return ERROR_INVALID_OBJECT;
    PosixLock guard(link);
    return op();
}

template <typename E, typename Op>
Type ReadFrom(E* entry, Op op) {
    return entry ? op(entry) : ERROR_OP_FAILED;
}

}  // namespace

template <typename Op>
Type Source::EditBothVisual(Op op) {
    const bool linked = original_ != nullptr;
    if (Visual* edited = editedVisual_.entry) {
        const Type status = op(edited);
        if (linked && status != ERROR_OKAY)
            return status;  // the storyboard refused: the copy stays as it was
    }
    Visual* copy = VisualCopy();
    if (!copy)
        return ERROR_OP_FAILED;
    const Type status = op(copy);
    if (status == ERROR_OKAY)
        MarkStoryboardChanged();
    return status;
}

template <typename Op>
Type Source::EditBothAudible(Op op) {
    const bool linked = original_ != nullptr;
    if (Audible* edited = editedAudible_.entry) {
        const Type status = op(edited);
        if (linked && status != ERROR_OKAY)
            return status;
    }
    Audible* copy = AudibleCopy();
    if (!copy)
        return ERROR_OP_FAILED;
    const Type status = op(copy);
    if (status == ERROR_OKAY)
        MarkStoryboardChanged();
    return status;
}

Type Source::EditBothVisualWith(const std::function<Type(Visual*)>& op) {
    return EditBothVisual(op);
}

template <typename E, typename Op>
Type Source::EditStoryboard(E* entry, Op op) {
    if (!entry)
        return ERROR_OP_FAILED;
    const Type status = op(entry);
    if (status == ERROR_OKAY)
        MarkStoryboardChanged();
    return status;
}

// ---------------------------------------------------------------------------
// Identity

bool Source::IsEditingPrimaryEntry(Entry* entry) {
    return editedVisual_.entry && entry == editedVisual_.entry;
}

bool Source::EditingVisualEntry(Visual* visual) {
    return visual == editedVisual_.entry;
}

bool Source::EditingAudibleEntry(Audible* audible) {
    return audible == editedAudible_.entry;
}

// ---------------------------------------------------------------------------
// Readers

Type Source::GetVisualNumberOfStreams(unsigned int* count) {
    return Locked(IsValid(), &linkMutex_, [&] {
        return ReadFrom(editedVisual_.entry, [&](Visual* e) { return e->GetNumberOfStreams(count); });
    });
}

Type Source::GetOpacity(double* opacity) {
    return Locked(IsValid(), &linkMutex_,
                  [&] { return ReadFrom(editedVisual_.entry, [&](Visual* e) { return e->GetOpacity(opacity); }); });
}

Type Source::GetAutoFit(Visual::AutoFit* mode) {
    return Locked(IsValid(), &linkMutex_,
                  [&] { return ReadFrom(editedVisual_.entry, [&](Visual* e) { return e->GetAutoFit(mode); }); });
}

Type Source::GetRampedOpacityNodeValue(unsigned int index, double* position, double* value) {
    return Locked(IsValid(), &linkMutex_, [&] {
        return ReadFrom(editedVisual_.entry,
                        [&](Visual* e) { return e->GetRampedOpacityNodeValue(index, position, value); });
    });
}

Type Source::GetRampedOpacityNodeCount(unsigned int* count) {
    return Locked(IsValid(), &linkMutex_, [&] {
        return ReadFrom(editedVisual_.entry, [&](Visual* e) { return e->GetRampedOpacityNodeCount(count); });
    });
}

Type Source::GetRampedOpacityValue(double position, double* value) {
    return Locked(IsValid(), &linkMutex_, [&] {
        return ReadFrom(editedVisual_.entry, [&](Visual* e) { return e->GetRampedOpacityValue(position, value); });
    });
}

Type Source::GetNormalizedMasterGain(double* gain) {
    return Locked(IsValid(), &linkMutex_, [&] {
        return ReadFrom(editedAudible_.entry, [&](Audible* e) { return e->GetNormalizedMasterGain(gain); });
    });
}

Type Source::GetOpacityFadeDuration(double* in, double* out) {
    return Locked(IsValid(), &linkMutex_, [&] {
        return ReadFrom(editedVisual_.entry, [&](Visual* e) { return e->GetFadeDuration(in, out); });
    });
}

Type Source::GetOpacityFadeValue(unsigned int rate, unsigned int scale, double location, double* value) {
    return Locked(IsValid(), &linkMutex_, [&] {
        return ReadFrom(editedVisual_.entry, [&](Visual* e) { return e->GetFadeValue(rate, scale, location, value); });
    });
}

Type Source::GetGainFadeDuration(double* in, double* out) {
    return Locked(IsValid(), &linkMutex_, [&] {
        return ReadFrom(editedAudible_.entry, [&](Audible* e) { return e->GetFadeDuration(in, out); });
    });
}

Type Source::GetGainFadeValue(unsigned int rate, unsigned int scale, double location, double* value) {
    return Locked(IsValid(), &linkMutex_, [&] {
        return ReadFrom(editedAudible_.entry,
                        [&](Audible* e) { return e->GetFadeValue(rate, scale, location, value); });
    });
}

Type Source::GetTemplateRestriction(Entry::TemplateRestriction* restriction) {
    return Locked(IsValid(), &linkMutex_, [&] {
        return ReadFrom(editedVisual_.entry, [&](Visual* e) { return e->GetTemplateRestriction(restriction); });
    });
}

Type Source::GetPointIn(SXMediaPlayerEnums::TemporalInformationFormat format, std::string* text) {
    return Locked(IsValid(), &linkMutex_, [&] {
        return ReadFrom(editedVisual_.entry, [&](Visual* e) { return e->GetPointIn(format, text); });
    });
}

Type Source::GetPointOut(SXMediaPlayerEnums::TemporalInformationFormat format, std::string* text) {
    return Locked(IsValid(), &linkMutex_, [&] {
        return ReadFrom(editedVisual_.entry, [&](Visual* e) { return e->GetPointOut(format, text); });
    });
}

// ---------------------------------------------------------------------------
// Property edits

namespace {

// The receptiveness rule of the property edits around `edit`.
template <typename Self, typename Op>
Type Receptive(Self& self, Op edit) {
    return self.IsReceptiveToPropertyEditing(false) ? edit() : ERROR_INVALID_OP;
}

}  // namespace

Type Source::SetOpacity(double opacity) {
    return Locked(IsValid(), &linkMutex_, [&] {
        return Receptive(*this, [&] { return EditBothVisual([&](Visual* e) { return e->SetOpacity(opacity); }); });
    });
}

Type Source::SetAutoFit(Visual::AutoFit mode) {
    return Locked(IsValid(), &linkMutex_, [&] {
        return Receptive(*this, [&] { return EditBothVisual([&](Visual* e) { return e->SetAutoFit(mode); }); });
    });
}

Type Source::RemoveRampedOpacityNode(unsigned int index) {
    return Locked(IsValid(), &linkMutex_, [&] {
        return Receptive(*this,
                         [&] { return EditBothVisual([&](Visual* e) { return e->RemoveRampedOpacityNode(index); }); });
    });
}

Type Source::SetNormalizedMasterGain(double gain) {
    return Locked(IsValid(), &linkMutex_, [&] {
        return Receptive(*this,
                         [&] { return EditBothAudible([&](Audible* e) { return e->SetNormalizedMasterGain(gain); }); });
    });
}

Type Source::AddRampedOpacityNodeValue(double position, double value) {
    return Locked(IsValid(), &linkMutex_, [&] {
        return Receptive(*this, [&] {
            return EditStoryboard(editedVisual_.entry,
                                  [&](Visual* e) { return e->AddRampedOpacityNodeValue(position, value); });
        });
    });
}

Type Source::SetRampedOpacityNodeValue(unsigned int index, double value) {
    return Locked(IsValid(), &linkMutex_, [&] {
        return Receptive(*this, [&] {
            return EditStoryboard(editedVisual_.entry,
                                  [&](Visual* e) { return e->SetRampedOpacityNodeValue(index, value); });
        });
    });
}

Type Source::SetRampedOpacityNodeValue(unsigned int index, double position, double value, bool adjust) {
    return Locked(IsValid(), &linkMutex_, [&] {
        return Receptive(*this, [&] {
            return EditStoryboard(editedVisual_.entry, [&](Visual* e) {
                return e->SetRampedOpacityNodeValue(index, position, value, adjust);
            });
        });
    });
}

Type Source::ClearRampedOpacity() {
    return Locked(IsValid(), &linkMutex_, [&] {
        return Receptive(*this, [&] {
            return EditStoryboard(editedVisual_.entry, [&](Visual* e) { return e->ClearRampedOpacity(); });
        });
    });
}

Type Source::SetOpacityFadeDuration(double in, double out) {
    return Locked(IsValid(), &linkMutex_, [&] {
        return Receptive(*this, [&] {
            return EditStoryboard(editedVisual_.entry, [&](Visual* e) { return e->SetFadeDuration(in, out); });
        });
    });
}

Type Source::ClearOpacityFade() {
    return Locked(IsValid(), &linkMutex_, [&] {
        return Receptive(
            *this, [&] { return EditStoryboard(editedVisual_.entry, [&](Visual* e) { return e->ClearFade(); }); });
    });
}

Type Source::SetGainFadeDuration(double in, double out) {
    return Locked(IsValid(), &linkMutex_, [&] {
        return Receptive(*this, [&] {
            return EditStoryboard(editedAudible_.entry, [&](Audible* e) { return e->SetFadeDuration(in, out); });
        });
    });
}

Type Source::ClearGainFade() {
    return Locked(IsValid(), &linkMutex_, [&] {
        return Receptive(
            *this, [&] { return EditStoryboard(editedAudible_.entry, [&](Audible* e) { return e->ClearFade(); }); });
    });
}

// ---------------------------------------------------------------------------
// Template rules

Type Source::SetTemplateRestriction(Entry::TemplateRestriction restriction) {
    return Locked(IsValid(), &linkMutex_, [&] {
        if (original_ && original_->IsTemplateLocked())
            return ERROR_INVALID_OP;
        if (editedVisual_.entry)
            editedVisual_.entry->SetTemplateRestriction(restriction);
        if (editedAudible_.entry)
            editedAudible_.entry->SetTemplateRestriction(restriction);
        Visual* copy = VisualCopy();
        if (!copy)
            return ERROR_OP_FAILED;
        Type status = copy->SetTemplateRestriction(restriction);
        if (Audible* audibleCopy = AudibleCopy())
            status = audibleCopy->SetTemplateRestriction(restriction);
        if (status == ERROR_OKAY)
            MarkStoryboardChanged();
        return status;
    });
}

Type Source::TemplateCheck() {
    if (!IsEditingEntryExtractedFromTemplateLockedPlayList())
        return ERROR_OKAY;
    Entry::TemplateRestriction restriction = Entry::TemplateRestrictionNone;
    if (GetTemplateRestriction(&restriction) != ERROR_OKAY || restriction != Entry::TemplateRestrictionNone)
        return ERROR_INVALID_OP_PER_TEMPLATE_EDITING_CONSTRAINTS;
    return ERROR_OKAY;
}

bool Source::IsReceptiveLocked() {
    if (!original_ || !original_->IsTemplateLocked() || !editedVisual_.entry)
        return true;
    Entry::TemplateRestriction restriction = Entry::TemplateRestrictionNone;
    if (editedVisual_.entry->GetTemplateRestriction(&restriction) != ERROR_OKAY)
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
    return original_ && editedVisual_.entry && editedVisual_.entry->IsTemplateSource();
}

// ---------------------------------------------------------------------------
// Selection, play head, flags

Type Source::GetSelectionIdentifiers(unsigned int* kind, unsigned int* track, unsigned int* index, bool lock) {
    return SelectionIdentifiersOf(editedVisual_.entry, kind, track, index, lock);
}

Type Source::GetPlayHeadLocation(SXMediaPlayerEnums::TemporalInformationFormat, std::string* text) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    if (!text)
        return ERROR_INVALID_ARG;
    PosixLock guard(&linkMutex_);
    if (!editedVisual_.entry)
        return ERROR_OP_FAILED;
    std::string start;
    unsigned int base = 0, frame = 0, rate = 0, scale = 0;
    bool dropFrame = false;
    if (Type status = editedVisual_.entry->GetStartingTimeCode(&start, &base, &dropFrame); status != ERROR_OKAY)
        return status;
    if (Type status = GetFrameIndexPlayHeadLocation(&frame); status != ERROR_OKAY)
        return status;
    if (Type status = GetPlayRateAndScale(&rate, &scale); status != ERROR_OKAY)
        return status;
    *text = SXMediaPlayerTimeCodeUtilities::GetTimeCode(rate, scale, frame, dropFrame, start, ':', ':');
    return ERROR_OKAY;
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
// Releasing and detaching

Type Source::ReleaseSourceBinAsset(Visual* visual, Audible* audible) {
    return Locked(IsValid(), &linkMutex_, [&] {
        if (original_)
            return ERROR_INVALID_OP;
        const bool matches =
            visual == editedVisual_.entry && (!editedAudible_.entry || audible == editedAudible_.entry);
        editedVisual_.Reset();
        editedAudible_.Reset();
        return matches ? ERROR_OKAY : ERROR_INVALID_ARG;
    });
}

Type Source::DetachFromOriginalPlayList() {
    PosixLock guard(&linkMutex_);
    editedVisual_.Reset();
    previousVisual_.Reset();
    editedAudible_.Reset();
    previousAudible_.Reset();
    original_ = nullptr;
    return ERROR_OKAY;
}

Type Source::GetPlayHeadMappingBasis(PlayHeadMappingBasis* basis) {
    PosixLock guard(&linkMutex_);
    basis->primary = editedVisual_.entry;
    if (!basis->primary)
        return ERROR_OKAY;
    basis->pointInGiven = true;
    return basis->primary->GetNormalizedPointIn(&basis->pointIn);
}

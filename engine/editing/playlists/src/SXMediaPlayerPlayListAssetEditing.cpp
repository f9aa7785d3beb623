// The asset-editing base: the link to the original, the play-head setters
// that report to it, the listeners and the outside-window state.
#include "kavro/editing/SXMediaPlayerPlayListAssetEditing.h"

#include <algorithm>

#include "kavro/editing/SXMediaPlayerPlayListExtractable.h"
#include "kavro/playlist/PosixLock.h"

using namespace SXMediaPlayerError;
using AssetEditing = SXMediaPlayerPlayListAssetEditing;

AssetEditing::SXMediaPlayerPlayListAssetEditing() {
    linkMutexInitialised_ = pthread_mutex_init(&linkMutex_, nullptr) == 0;
    listenerMutexInitialised_ = pthread_mutex_init(&listenerMutex_, nullptr) == 0;
    valid_ = SXMediaPlayerPlayList::IsValid() && linkMutexInitialised_ && listenerMutexInitialised_;
}

AssetEditing::~SXMediaPlayerPlayListAssetEditing() {
    listeners_.clear();
    if (listenerMutexInitialised_)
        pthread_mutex_destroy(&listenerMutex_);
    if (linkMutexInitialised_)
        pthread_mutex_destroy(&linkMutex_);
}

Type AssetEditing::SetFrameIndexPlayHeadLocation(unsigned int frame, bool notify) {
    return SetFrameIndexPlayHeadLocation(frame, notify, true);
}

Type AssetEditing::SetNormalizedPlayHeadLocation(double location, bool notify) {
    return SetNormalizedPlayHeadLocation(location, notify, true);
}

namespace {

// After a successful change of the own play head: reports it to the original
// when linked and asked to.
template <typename Set>
Type SetAndReport(AssetEditing& self, pthread_mutex_t* link, SXMediaPlayerPlayListExtractable*& original,
                  bool notifyOriginal, Set set) {
    if (Type status = set(); status != ERROR_OKAY)
        return status;
    bool linked = false;
    {
        PosixLock guard(link);
        linked = original != nullptr;
    }
    // The report takes the link mutex itself and checks the link again.
    return linked && notifyOriginal ? self.NotifyOrgPlayListOfPlayHeadLocation() : ERROR_OKAY;
}

}  // namespace

Type AssetEditing::SetFrameIndexPlayHeadLocation(unsigned int frame, bool notify, bool notifyOriginal) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    return SetAndReport(*this, &linkMutex_, original_, notifyOriginal,
                        [&] { return SXMediaPlayerPlayList::SetFrameIndexPlayHeadLocation(frame, notify); });
}

Type AssetEditing::SetNormalizedPlayHeadLocation(double location, bool notify, bool notifyOriginal) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    return SetAndReport(*this, &linkMutex_, original_, notifyOriginal,
                        [&] { return SXMediaPlayerPlayList::SetNormalizedPlayHeadLocation(location, notify); });
}

Type AssetEditing::AddPlayHeadStateChangeNotificationRequest(GlobalCallerCallType_uint32_t_Procedure* procedure) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!procedure)
        return ERROR_INVALID_ARG;
    std::unique_ptr<GlobalCallerCallType_uint32_t_Procedure> copy(procedure->Duplicate());
    if (!copy)
        return ERROR_OP_FAILED;
    PosixLock guard(&listenerMutex_);
    listeners_.push_back(std::move(copy));
    return ERROR_OKAY;
}

Type AssetEditing::RemovePlayHeadStateChangeNotificationRequest(GlobalCallerCallType_uint32_t_Procedure* procedure) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!procedure)
        return ERROR_INVALID_ARG;
    PosixLock guard(&listenerMutex_);
    listeners_.erase(std::remove_if(listeners_.begin(), listeners_.end(),
                                    [&](const auto& stored) { return stored->Equivalent(procedure); }),
                     listeners_.end());
    return ERROR_OKAY;
}

Type AssetEditing::RemoveAllPlayHeadStateChangeNotificationRequests() {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    PosixLock guard(&listenerMutex_);
    listeners_.clear();
    return ERROR_OKAY;
}

bool AssetEditing::IsEditingEntryExtractedFromTemplateLockedPlayList() {
    if (!valid_)
        return false;
    PosixLock guard(&linkMutex_);
    return original_ != nullptr && original_->IsTemplateLocked();
}

void AssetEditing::ChangeOutsideWindowState(uint32_t state) {
    if (state == outsideWindow_)
        return;
    outsideWindow_ = state;
    PosixLock guard(&listenerMutex_);
    for (auto& listener : listeners_) {
        listener->SetArg0(state);
        listener->Call();
    }
}

Type AssetEditing::SetNormalizedPlayHeadLocationPerOriginalPlayHeadLocation(double location) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    PosixLock guard(&linkMutex_);
    double in = 0.0, out = 1.0;
    if (Type status = GetNormalizedPointIn(&in); status != ERROR_OKAY)
        return status;
    if (Type status = GetNormalizedPointOut(&out); status != ERROR_OKAY)
        return status;
    const bool inside = location >= in && location <= out;
    const double parked = inside ? location : (location < in ? in : out);
    if (Type status = SXMediaPlayerPlayList::SetNormalizedPlayHeadLocation(parked, true); status != ERROR_OKAY)
        return status;
    ChangeOutsideWindowState(inside ? 0 : 1);
    return ERROR_OKAY;
}

Type AssetEditing::GetPlayHeadMappingBasis(PlayHeadMappingBasis*) {
    return ERROR_OP_FAILED;
}

Type AssetEditing::Serialize(SXMediaPlayerSerializationObject*) {
    return ERROR_INVALID_OP;
}

Type AssetEditing::Deserialize(SXMediaPlayerSerializationObject*) {
    return ERROR_INVALID_OP;
}

void AssetEditing::LinkOriginal(SXMediaPlayerPlayListExtractable* original) {
    PosixLock guard(&linkMutex_);
    original_ = original;
}

// ---------------------------------------------------------------------------
// The kinds' shared forms

bool AssetEditing::ForwardedPropertiesHaveChanged() {
    if (!IsValid())
        return true;
    PosixLock guard(&linkMutex_);
    return original_ && original_->PlayListPropertiesHaveChanged();
}

void AssetEditing::ForwardClearPropertiesHaveChanged() {
    if (!IsValid())
        return;
    PosixLock guard(&linkMutex_);
    if (original_)
        original_->ClearPlayListPropertiesHaveChanged();
}

void AssetEditing::ForwardSetPropertiesHaveChanged(bool value) {
    if (!IsValid())
        return;
    PosixLock guard(&linkMutex_);
    SXMediaPlayerPlayListExtractable* linked = original_;
    if (!linked)
        return;
    PosixUnlock released(&linkMutex_);
    linked->SetPlayListPropertiesHaveChanged(value);
}

void AssetEditing::ForwardInhibitPropertiesHaveChanged(bool inhibit) {
    if (!IsValid())
        return;
    PosixLock guard(&linkMutex_);
    if (original_)
        original_->SetInhibitPropertiesHaveChanged(inhibit);
}

SXMediaPlayerError::Type AssetEditing::SelectionIdentifiersOf(SXMediaPlayerPlayListEntry* entry, unsigned int* kind,
                                                              unsigned int* track, unsigned int* index, bool lock) {
    using namespace SXMediaPlayerError;
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    PosixLock guard(&linkMutex_, lock);
    if (!entry)
        return ERROR_INVALID_OP;
    unsigned int t = 0, i = 0;
    if (original_) {
        if (Type status = original_->GetTrackAndEntryIndicesFromInternalEntryAddress(entry, &t, &i, true);
            status != ERROR_OKAY)
            return status;
    }
    if (kind)
        *kind = GetType();
    if (track)
        *track = t;
    if (index)
        *index = i;
    return ERROR_OKAY;
}

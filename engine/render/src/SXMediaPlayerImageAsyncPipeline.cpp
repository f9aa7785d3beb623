/*
 * Holds the state that a render image carries through a pipeline: its place in the playlist,
 * rotation, time mapper and a list of effect properties. The plain setters and getters hand the
 * validity flag and one field to CopyIn or CopyOut and return their result. The effect list is
 * different because the image owns the pointers in it: setting takes ownership, getting gives it
 * away, and AssumeIdentity moves it from one image to another. Whatever is still in the list is
 * deleted by Clear or by the destructor.
 */
#include "kavro/render/SXMediaPlayerImageAsyncPipeline.h"

#include <algorithm>

#include "RecordFields.h"
#include "kavro/playlist/SXMediaPlayerEffectProperty.h"

using namespace SXMediaPlayerError;

using render_fields::CopyIn;
using render_fields::CopyOut;

SXMediaPlayerImageAsyncPipeline::SXMediaPlayerImageAsyncPipeline() = default;

SXMediaPlayerImageAsyncPipeline::~SXMediaPlayerImageAsyncPipeline() {
    Clear();
    // After a Clear that ran to its end the list is already empty and this does nothing; it
    // matters when Clear returned early.
    DeleteEffectProperties();  // also when the image was not valid
}

std::string SXMediaPlayerImageAsyncPipeline::GetKey() const {
    return GetGUID().Get();
}

Type SXMediaPlayerImageAsyncPipeline::SetPlayListIndex(unsigned int index) {
    return CopyIn(IsValid(), index, &playListIndex_);
}

Type SXMediaPlayerImageAsyncPipeline::GetPlayListIndex(unsigned int* index) const {
    return CopyOut(IsValid(), playListIndex_, index);
}

Type SXMediaPlayerImageAsyncPipeline::SetEntryFrameIndex(unsigned int index) {
    return CopyIn(IsValid(), index, &entryFrameIndex_);
}

Type SXMediaPlayerImageAsyncPipeline::GetEntryFrameIndex(unsigned int* index) const {
    return CopyOut(IsValid(), entryFrameIndex_, index);
}

Type SXMediaPlayerImageAsyncPipeline::SetCardinalRotation(SXMediaPlayerEnums::CardinalRotation rotation) {
    return CopyIn(IsValid(), rotation, &rotation_);
}

Type SXMediaPlayerImageAsyncPipeline::GetCardinalRotation(SXMediaPlayerEnums::CardinalRotation* rotation) const {
    return CopyOut(IsValid(), rotation_, rotation);
}

Type SXMediaPlayerImageAsyncPipeline::SetPlayListEntryGUID(const SXMediaPlayerCrossPlatformGUID& guid) {
    return CopyIn(IsValid(), guid, &entryGUID_);
}

Type SXMediaPlayerImageAsyncPipeline::GetPlayListEntryGUID(SXMediaPlayerCrossPlatformGUID* guid) const {
    return CopyOut(IsValid(), entryGUID_, guid);
}

// Takes ownership of the pointers passed in and deletes those held before that are not among them.
// Holding {A, B} and given {B, C, C}, it deletes A and ends with {B, C}.
Type SXMediaPlayerImageAsyncPipeline::SetEffectPropertyVector(const EffectProperties& properties) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    // A property handed in again (the same list set twice) must not be
    // deleted here and then kept, nor be owned twice.
    EffectProperties taken;
    // Memory is reserved before anything is deleted, so a failed allocation leaves the held list
    // as it was.
    taken.reserve(properties.size());
    for (SXMediaPlayerEffectProperty* property : properties)
        if (std::find(taken.begin(), taken.end(), property) == taken.end())
            taken.push_back(property);
    for (SXMediaPlayerEffectProperty* property : effectProperties_)
        if (std::find(taken.begin(), taken.end(), property) == taken.end())
            delete property;
    effectProperties_ = std::move(taken);
    return ERROR_OKAY;
}

// Appends to the caller's vector without emptying it first. From then on the caller must delete
// the properties, and a second call adds nothing.
Type SXMediaPlayerImageAsyncPipeline::GetEffectPropertyVector(EffectProperties* properties) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    if (!properties)
        return ERROR_INVALID_ARG;
    properties->insert(properties->end(), effectProperties_.begin(), effectProperties_.end());
    // Dropping the pointers without deleting them completes the handover; keeping them would lead
    // to a double delete.
    effectProperties_.clear();
    return ERROR_OKAY;
}

Type SXMediaPlayerImageAsyncPipeline::SetTimeMapper(const SXMediaPlayerPlayListRenderInfoTimeMapper& mapper) {
    return CopyIn(IsValid(), mapper, &timeMapper_);
}

Type SXMediaPlayerImageAsyncPipeline::GetTimeMapper(SXMediaPlayerPlayListRenderInfoTimeMapper* mapper) const {
    return CopyOut(IsValid(), timeMapper_, mapper);
}

Type SXMediaPlayerImageAsyncPipeline::Clear() {
    // Runs ahead of the validity check, so the texture is given up even when the call goes on to
    // report an invalid object.
    destroyTexture();
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    playListIndex_ = 0;
    entryFrameIndex_ = 0;
    rotation_ = SXMediaPlayerEnums::CARDINALROTATION_NONE;
    entryGUID_ = SXMediaPlayerCrossPlatformGUID::NULLGUID;
    SetScalingFactors(1.0, 1.0);
    DeleteEffectProperties();
    return ERROR_OKAY;
}

// Unlike Clear, this body leaves the effect properties in place, still owned by the image; the
// base class does the rest and supplies the result.
Type SXMediaPlayerImageAsyncPipeline::Nullify() {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    playListIndex_ = 0;
    entryFrameIndex_ = 0;
    rotation_ = SXMediaPlayerEnums::CARDINALROTATION_NONE;
    entryGUID_ = SXMediaPlayerCrossPlatformGUID::NULLGUID;
    return SXMediaPlayerImage::Nullify();
}

Type SXMediaPlayerImageAsyncPipeline::AssumeIdentity(const SXMediaPlayerImage* source) {
    if (!source)
        return ERROR_INVALID_ARG;
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    // Without this early return, assuming its own identity would delete the image's own effects
    // below.
    if (source == this)
        return ERROR_OKAY;
    // From here the old index and effects are gone, even if a later step fails and the call
    // returns an error.
    playListIndex_ = 0;
    DeleteEffectProperties();
    if (!source->IsValid())
        return ERROR_INVALID_ARG;
    const Type copied = SXMediaPlayerImage::AssumeIdentity(source);
    if (copied != ERROR_OKAY)
        return copied;
    // A source of another image type fails the cast; the call still succeeds, with index 0 and no
    // effects.
    if (auto* pipeline = dynamic_cast<const SXMediaPlayerImageAsyncPipeline*>(source)) {
        playListIndex_ = pipeline->playListIndex_;
        // The identity moves with its effects: the source is a heap image of
        // a stage that passes it on and no longer owns them.
        auto* giver = const_cast<SXMediaPlayerImageAsyncPipeline*>(pipeline);
        // The list here was emptied above, so the swap leaves the source with none and each
        // property keeps a single owner.
        effectProperties_.swap(giver->effectProperties_);
    }
    return ERROR_OKAY;
}

void SXMediaPlayerImageAsyncPipeline::DeleteEffectProperties() {
    for (SXMediaPlayerEffectProperty* property : effectProperties_)
        delete property;
    effectProperties_.clear();
}

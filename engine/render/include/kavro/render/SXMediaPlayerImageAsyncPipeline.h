// The engine image as it travels through the asynchronous render stages: an
// SXMediaPlayerImage that is also a keyed-queue entry, keyed by the text of
// its own GUID, and that remembers what it was rendered for: the playlist
// entry (its position, GUID and the frame within it), the quarter turns to
// apply, the effects of its layer and the layer's time mapping.
//
// Every image the image pool (SXMediaPlayerImageManager) hands out is of this
// kind; the pool clears it (Clear) when it takes it back.
//
// Ownership: the image owns its effect properties (deleted by Clear,
// AssumeIdentity, a replacing SetEffectPropertyVector and the destructor;
// GetEffectPropertyVector hands them to the caller) and holds its time mapper
// by value. Threading: no lock; one stage thread works on an image at a time,
// the keyed queues serialize the hand-over.
//
// Results are SXMediaPlayerError codes: 0 okay, 1 invalid image, 2 invalid
// argument.
#pragma once

#include <string>
#include <vector>

#include "kavro/playlist/SXMediaPlayerCrossPlatformGUID.h"
#include "kavro/playlist/SXMediaPlayerEnums.h"
#include "kavro/playlist/SXMediaPlayerKeyedQueueEntry.h"
#include "kavro/playlist/SXMediaPlayerPlayListRenderInfoTimeMapper.h"
#include "kavro/render/SXMediaPlayerImage.h"

class SXMediaPlayerEffectProperty;

class SXMediaPlayerImageAsyncPipeline : public SXMediaPlayerImage, public SXMediaPlayerKeyedQueueEntry<std::string> {
public:
    using EffectProperties = std::vector<SXMediaPlayerEffectProperty*>;

    // An unallocated image with a fresh GUID; indexes and rotation 0, a
    // fresh playlist-entry GUID, no effects, a default (invalid) time mapper.
    SXMediaPlayerImageAsyncPipeline();
    // Clear, then the effects list, time mapper and image go.
    ~SXMediaPlayerImageAsyncPipeline() override;

    // The image's own GUID as 36 lower-case characters, or the empty text
    // for an invalid GUID.
    std::string GetKey() const override;

    // Position of the playlist entry the image belongs to. Returns: 0; 1
    // invalid; the getter 2 for a null out.
    Status SetPlayListIndex(unsigned int index);
    Status GetPlayListIndex(unsigned int* index) const;
    // The frame within that entry. Returns as above.
    Status SetEntryFrameIndex(unsigned int index);
    Status GetEntryFrameIndex(unsigned int* index) const;
    // Quarter turns still to apply. Returns as above.
    Status SetCardinalRotation(SXMediaPlayerEnums::CardinalRotation rotation);
    Status GetCardinalRotation(SXMediaPlayerEnums::CardinalRotation* rotation) const;
    // The GUID of the playlist entry, bytes and validity. Returns as above.
    Status SetPlayListEntryGUID(const SXMediaPlayerCrossPlatformGUID& guid);
    Status GetPlayListEntryGUID(SXMediaPlayerCrossPlatformGUID* guid) const;

    // Takes ownership of the properties of `properties` (duplicates taken
    // once) and deletes those it owned before that are not among them.
    // Returns: 0; 1 invalid (nothing is taken).
    Status SetEffectPropertyVector(const EffectProperties& properties);
    // Appends the owned properties to *properties and hands them over: the
    // image owns none afterwards. Returns: 0; 1 invalid; 2 for a null out.
    Status GetEffectPropertyVector(EffectProperties* properties);
    // Number of properties the image owns.
    size_t NumEffectProperties() const { return effectProperties_.size(); }

    // Copies every field of the mapper, its speed ramp by assignment.
    // Returns: 0; 1 invalid; the getter 2 for a null out.
    Status SetTimeMapper(const SXMediaPlayerPlayListRenderInfoTimeMapper& mapper);
    Status GetTimeMapper(SXMediaPlayerPlayListRenderInfoTimeMapper* mapper) const;

    // Readies the image for its next frame: releases the texture; indexes
    // and rotation 0, playlist-entry GUID NULLGUID, scaling factors 1,
    // effects deleted; pixels, description and time mapper stay. Returns: 0;
    // 1 invalid.
    virtual Status Clear();
    // Indexes and rotation 0, playlist-entry GUID NULLGUID, then the image's
    // Nullify (buffer forgotten, description cleared); effects stay.
    // Returns: 0; 1 invalid.
    Status Nullify() override;
    // Takes the source's GUID. Playlist index 0 and the owned effects
    // deleted first; a pipeline source also hands over its playlist index
    // and its effects (its own list is left empty). The image itself is a
    // no-op. Returns: 0; 2 for a null source (nothing changes); 1 invalid;
    // 2 for an invalid source (after the reset).
    Status AssumeIdentity(const SXMediaPlayerImage* source) override;

private:
    void DeleteEffectProperties();

    unsigned int playListIndex_ = 0;
    unsigned int entryFrameIndex_ = 0;
    SXMediaPlayerEnums::CardinalRotation rotation_ = SXMediaPlayerEnums::CARDINALROTATION_NONE;
    SXMediaPlayerCrossPlatformGUID entryGUID_;
    EffectProperties effectProperties_;  // owned
    SXMediaPlayerPlayListRenderInfoTimeMapper timeMapper_;
};

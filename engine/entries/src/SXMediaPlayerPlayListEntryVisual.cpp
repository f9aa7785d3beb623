/*
 * Implements what playlist entries with a picture share: frame format, placement, opacity and
 * fades, frame mapping through a speed ramp, the transition, a cached thumbnail and the saved
 * form. Frame counts and positions for a requested rate and scale go through WithEffectiveRamp,
 * and the time code and duration methods build on those counts. Rate divided by scale is the
 * length of a frame in seconds. The entry owns its transition and its thumbnail, each guarded by a
 * mutex of its own. The functions at the end choose the concrete class by class name when reading
 * and by entry type when copying.
 */
#include "kavro/entries/SXMediaPlayerPlayListEntryVisual.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include <kavro/playlist/PosixLock.h>
#include "EntryNodes.h"
#include "FadeGain.h"
#include "TransitionSlot.h"
#include "kavro/editing/SXMediaPlayerMath.h"
#include "kavro/entries/SXMediaPlayerImageOperations.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryAudibleSources.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryTransition.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualSolidColor.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualStillImageSet.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualTitle.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualVideo.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualizationAsset.h"
#include "kavro/playlist/SXMediaPlayerTimeCodeUtilities.h"

using namespace SXMediaPlayerError;
using Visual = SXMediaPlayerPlayListEntryVisual;
using Entry = SXMediaPlayerPlayListEntry;
using Ramp = SXMediaPlayerNormalizedBidirectionalSpeedRamp;
using TransitionVisual = SXMediaPlayerPlayListEntryTransitionVisual;
using Video = SXMediaPlayerPlayListEntryVisualVideo;
using SolidColor = SXMediaPlayerPlayListEntryVisualSolidColor;
using Title = SXMediaPlayerPlayListEntryVisualTitle;
using StillImageSet = SXMediaPlayerPlayListEntryVisualStillImageSet;
using EntryNodes::Node;
using Images = SXMediaPlayerImageOperations;

// The base constructor has already decided valid_, so an invalid entry skips the mutex.
// thumbnailLockReady_ records whether the mutex exists, because the destructor may destroy only an
// initialized one.
Visual::SXMediaPlayerPlayListEntryVisual() {
    if (!valid_)
        return;
    thumbnailLockReady_ = pthread_mutex_init(&thumbnailLock_, nullptr) == 0;
    valid_ = thumbnailLockReady_;
}

// A copy gets a mutex of its own, since a pthread mutex must not be copied. Plain fields are
// copied in the initializer list, while the owned transition and thumbnail are duplicated in the
// body so that the two entries do not share a pointer.
Visual::SXMediaPlayerPlayListEntryVisual(const SXMediaPlayerPlayListEntryVisual& other)
    : SXMediaPlayerPlayListEntry(other),
      frameScale_(other.frameScale_),
      frameRate_(other.frameRate_),
      frameWidth_(other.frameWidth_),
      frameHeight_(other.frameHeight_),
      numStreams_(other.numStreams_),
      originX_(other.originX_),
      originY_(other.originY_),
      parallax_(other.parallax_),
      horizontalSF_(other.horizontalSF_),
      verticalSF_(other.verticalSF_),
      autoFit_(other.autoFit_),
      undefinedSourceFrameHandling_(other.undefinedSourceFrameHandling_),
      cardinalRotation_(other.cardinalRotation_),
      useImplicitAlphaForCompositing_(other.useImplicitAlphaForCompositing_),
      thumbnailFailed_(other.thumbnailFailed_),
      thumbnailFailedRequest_(other.thumbnailFailedRequest_),
      thumbnailRequest_(other.thumbnailRequest_),
      opacity_(other.opacity_),
      rampedOpacity_(other.rampedOpacity_),
      fadeInSeconds_(other.fadeInSeconds_),
      fadeOutSeconds_(other.fadeOutSeconds_),
      startingTimeCode_(other.startingTimeCode_),
      startingTimeCodeBase_(other.startingTimeCodeBase_),
      startingTimeCodeDropFrame_(other.startingTimeCodeDropFrame_),
      thumbnailRefreshRequired_(other.thumbnailRefreshRequired_) {
    thumbnailLockReady_ = pthread_mutex_init(&thumbnailLock_, nullptr) == 0;
    if (!thumbnailLockReady_)
        valid_ = false;
    // An invalid source or a missing mutex makes the copy invalid, and then neither the transition
    // nor the thumbnail is duplicated.
    if (!valid_ || !other.valid_) {
        valid_ = false;
        return;
    }
    if (other.transition_) {
        // TransitionVisual::Copy returns null for a type other than dissolve. Marking the copy
        // invalid makes the loss of its transition visible.
        transition_ = TransitionVisual::Copy(other.transition_);
        if (!transition_)
            valid_ = false;
    }
    if (other.thumbnail_) {
        thumbnail_ = Images::Make();
        Images::Copy(thumbnail_, other.thumbnail_);
    }
}

Visual& Visual::operator=(const SXMediaPlayerPlayListEntryVisual& other) {
    // Self-assignment has to return early, because the code below deletes the old transition
    // before it copies the other one, and here both would be the same object.
    if (this == &other)
        return *this;
    SXMediaPlayerPlayListEntry::operator=(other);
    if (transitionLockReady_) {
        // Deleting the old transition and storing the new one happen under one lock, so code that
        // takes the same lock does not meet the deleted pointer.
        PosixLock guard(&transitionLock_);
        delete transition_;
        transition_ = other.transition_ ? TransitionVisual::Copy(other.transition_) : nullptr;
    }
    frameScale_ = other.frameScale_;
    frameRate_ = other.frameRate_;
    frameWidth_ = other.frameWidth_;
    frameHeight_ = other.frameHeight_;
    numStreams_ = other.numStreams_;
    originX_ = other.originX_;
    originY_ = other.originY_;
    parallax_ = other.parallax_;
    horizontalSF_ = other.horizontalSF_;
    verticalSF_ = other.verticalSF_;
    autoFit_ = other.autoFit_;
    undefinedSourceFrameHandling_ = other.undefinedSourceFrameHandling_;
    cardinalRotation_ = other.cardinalRotation_;
    useImplicitAlphaForCompositing_ = other.useImplicitAlphaForCompositing_;
    opacity_ = other.opacity_;
    rampedOpacity_ = other.rampedOpacity_;
    fadeInSeconds_ = other.fadeInSeconds_;
    fadeOutSeconds_ = other.fadeOutSeconds_;
    startingTimeCode_ = other.startingTimeCode_;
    startingTimeCodeBase_ = other.startingTimeCodeBase_;
    startingTimeCodeDropFrame_ = other.startingTimeCodeDropFrame_;
    if (thumbnailLockReady_) {
        PosixLock guard(&thumbnailLock_);
        thumbnailFailed_ = other.thumbnailFailed_;
        thumbnailFailedRequest_ = other.thumbnailFailedRequest_;
        thumbnailRequest_ = other.thumbnailRequest_;
        if (other.thumbnail_) {
            // An image already held is reused as the target, and a new one is made only when there
            // is none.
            if (!thumbnail_)
                thumbnail_ = Images::Make();
            Images::Copy(thumbnail_, other.thumbnail_);
        }
    }
    return *this;
}

// Compares settings by exact value, doubles included. The transition and the thumbnail are not
// looked at, so entries that differ just in those compare equal.
bool Visual::operator==(const SXMediaPlayerPlayListEntryVisual& other) const {
    if (this == &other)
        return true;
    return SXMediaPlayerPlayListEntry::operator==(other) && frameWidth_ == other.frameWidth_ &&
           frameHeight_ == other.frameHeight_ && frameRate_ == other.frameRate_ && frameScale_ == other.frameScale_ &&
           numStreams_ == other.numStreams_ && originX_ == other.originX_ && originY_ == other.originY_ &&
           parallax_ == other.parallax_ && horizontalSF_ == other.horizontalSF_ && verticalSF_ == other.verticalSF_ &&
           opacity_ == other.opacity_ && rampedOpacity_ == other.rampedOpacity_ && autoFit_ == other.autoFit_ &&
           undefinedSourceFrameHandling_ == other.undefinedSourceFrameHandling_ &&
           cardinalRotation_ == other.cardinalRotation_ && fadeInSeconds_ == other.fadeInSeconds_ &&
           fadeOutSeconds_ == other.fadeOutSeconds_ && startingTimeCode_ == other.startingTimeCode_ &&
           startingTimeCodeBase_ == other.startingTimeCodeBase_ &&
           startingTimeCodeDropFrame_ == other.startingTimeCodeDropFrame_;
}

Visual::~SXMediaPlayerPlayListEntryVisual() {
    if (thumbnailLockReady_) {
        {
            // The inner block releases the guard before the mutex is destroyed, since destroying a
            // locked pthread mutex is undefined.
            PosixLock guard(&thumbnailLock_);
            Images::Delete(thumbnail_);
            thumbnail_ = nullptr;
        }
        pthread_mutex_destroy(&thumbnailLock_);
    }
    DeleteTransition();
}

// The pointer is cleared under the same lock that covers the delete, so a second call finds null
// and deletes nothing.
void Visual::DeleteTransition() {
    if (!transitionLockReady_)
        return;
    PosixLock guard(&transitionLock_);
    delete transition_;
    transition_ = nullptr;
}

SXMediaPlayerPlayListEntryVisualFixedLengthSource::~SXMediaPlayerPlayListEntryVisualFixedLengthSource() = default;

// ---------------------------------------------------------------------------
// Frame data and the effective ramp

SXMediaPlayerError::Type Visual::GetFrameData(unsigned int* rate, unsigned int* scale, unsigned int* frames) {
    *rate = frameRate_;
    *scale = frameScale_;
    *frames = numFrames_;
    // Neither valid_ nor the pointers are checked here, so a caller has to pass three real
    // addresses and test validity itself.
    return ERROR_OKAY;
}

// Counts at the entry's own rate and scale, after the speed ramp has been applied.
SXMediaPlayerError::Type Visual::GetTotalFrameCountForPoints(unsigned int* total) {
    return GetTotalNumFrames(frameRate_, frameScale_, total);
}

// Common path of the ramp-based mapping and counting methods. op receives the effective ramp, the
// entry's own rate and scale, the requested rate and scale, and the source frame count as a
// double; swapping the two pairs would convert in the wrong direction. Output pointers are not
// tested here but left to op.
template <typename Op>
SXMediaPlayerError::Type Visual::WithEffectiveRamp(unsigned int rate, unsigned int scale, Op op) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    return op(EffectiveRamp(), frameRate_, frameScale_, rate, scale, static_cast<double>(numFrames_));
}

// ---------------------------------------------------------------------------
// Frame properties

SXMediaPlayerError::Type Visual::GetFrameDimensions(unsigned int* width, unsigned int* height) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    // Either pointer may be null when the caller wants just one of the two values.
    if (width)
        *width = frameWidth_;
    if (height)
        *height = frameHeight_;
    return ERROR_OKAY;
}

SXMediaPlayerError::Type Visual::GetFrameRateAndScale(unsigned int* rate, unsigned int* scale) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (rate)
        *rate = frameRate_;
    if (scale)
        *scale = frameScale_;
    return ERROR_OKAY;
}

// Scale is divided by rate because rate over scale is the length of a frame: a rate of 1001 with a
// scale of 30000 gives about 29.97 frames per second. A zero rate is a defect of the entry and not
// of the argument, hence ERROR_INVALID_OBJECT.
SXMediaPlayerError::Type Visual::GetFrameRate(double* framesPerSecond) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!framesPerSecond)
        return ERROR_INVALID_ARG;
    if (frameRate_ == 0)
        return ERROR_INVALID_OBJECT;
    *framesPerSecond = static_cast<double>(frameScale_) / frameRate_;
    return ERROR_OKAY;
}

SXMediaPlayerError::Type Visual::GetOriginalNumFrames(unsigned int* frames) {
    return GiveValue(valid_, frames, numFrames_);
}

// Replaces the source length that the ramp calculations and trim counts start from, so frame
// indexes and counts fetched earlier no longer apply.
SXMediaPlayerError::Type Visual::OverrideOriginalNumFrames(unsigned int frames) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (frames == 0)
        return ERROR_INVALID_ARG;
    numFrames_ = frames;
    return ERROR_OKAY;
}

SXMediaPlayerError::Type Visual::GetPixelAspectRatio(double* ratio) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!ratio)
        return ERROR_INVALID_ARG;
    // SetScalingFactors refuses zero, but Deserialize fills the field without going through it, so
    // the divisor is tested here.
    if (verticalSF_ == 0)
        return ERROR_OP_FAILED;
    *ratio = horizontalSF_ / verticalSF_;
    return ERROR_OKAY;
}

SXMediaPlayerError::Type Visual::GetNumberOfStreams(unsigned int* streams) {
    return GiveValue(valid_, streams, numStreams_);
}

SXMediaPlayerError::Type Visual::GetStartingTimeCode(std::string* timeCode, unsigned int* base, bool* dropFrame) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!timeCode || !base || !dropFrame)
        return ERROR_INVALID_ARG;
    *timeCode = startingTimeCode_;
    *base = startingTimeCodeBase_;
    *dropFrame = startingTimeCodeDropFrame_;
    return ERROR_OKAY;
}

// Counts source frames between the trim points, both ends included and without the speed ramp,
// unlike the overloads that take a rate. With 101 frames, an in point of 0.2 and an out point of
// 0.5, the ends are frames 20 and 50 and the count is 31.
SXMediaPlayerError::Type Visual::GetNumPlayableFrames(unsigned int* frames) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!frames)
        return ERROR_INVALID_ARG;
    // An entry without a frame count reports one frame, which also keeps the last index below from
    // becoming -1.
    if (numFrames_ == 0) {
        *frames = 1;
        return ERROR_OKAY;
    }
    const double last = numFrames_ - 1.0;
    const long long out = SXMediaPlayerMath::RoundToFrameIndex(last * pointOut_);
    const long long in = SXMediaPlayerMath::RoundToFrameIndex(last * pointIn_);
    // Signed 64-bit arithmetic lets an out point before the in point show up as a negative count,
    // which then becomes 0 instead of wrapping round to a huge value.
    const long long count = out - in + 1;
    *frames = count < 0 ? 0u : static_cast<unsigned int>(std::min<long long>(count, UINT32_MAX));
    return ERROR_OKAY;
}

SXMediaPlayerError::Type Visual::SetOrigin(double x, double y) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    originX_ = x;
    originY_ = y;
    return ERROR_OKAY;
}

SXMediaPlayerError::Type Visual::GetOrigin(double* x, double* y) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!x || !y)
        return ERROR_INVALID_ARG;
    *x = originX_;
    *y = originY_;
    return ERROR_OKAY;
}

SXMediaPlayerError::Type Visual::SetParallax(double parallax) {
    return StoreValue(valid_, &parallax_, parallax);
}

SXMediaPlayerError::Type Visual::GetParallax(double* parallax) {
    return GiveValue(valid_, parallax, parallax_);
}

// Both factors are checked before either is stored, so a refused call changes nothing. The negated
// tests refuse NaN as well as zero and negative factors.
SXMediaPlayerError::Type Visual::SetScalingFactors(double horizontal, double vertical) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!(horizontal > 0) || !(vertical > 0))
        return ERROR_INVALID_ARG;
    horizontalSF_ = horizontal;
    verticalSF_ = vertical;
    return ERROR_OKAY;
}

SXMediaPlayerError::Type Visual::GetScalingFactors(double* horizontal, double* vertical) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!horizontal || !vertical)
        return ERROR_INVALID_ARG;
    *horizontal = horizontalSF_;
    *vertical = verticalSF_;
    return ERROR_OKAY;
}

// Negative values and NaN are refused; there is no upper limit, so a value above 1 is stored as
// given.
SXMediaPlayerError::Type Visual::SetOpacity(double opacity) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!(opacity >= 0))
        return ERROR_INVALID_ARG;
    opacity_ = opacity;
    return ERROR_OKAY;
}

SXMediaPlayerError::Type Visual::GetOpacity(double* opacity) {
    return GiveValue(valid_, opacity, opacity_);
}

SXMediaPlayerError::Type Visual::SetAutoFit(AutoFit mode) {
    return StoreValue(valid_, &autoFit_, mode);
}

SXMediaPlayerError::Type Visual::GetAutoFit(AutoFit* mode) {
    return GiveValue(valid_, mode, autoFit_);
}

SXMediaPlayerError::Type Visual::SetUndefinedSourceFrameHandling(UndefinedSourceFrameHandling handling) {
    return StoreValue(valid_, &undefinedSourceFrameHandling_, handling);
}

SXMediaPlayerError::Type Visual::GetUndefinedSourceFrameHandling(UndefinedSourceFrameHandling* handling) {
    return GiveValue(valid_, handling, undefinedSourceFrameHandling_);
}

SXMediaPlayerError::Type Visual::SetCardinalRotation(SXMediaPlayerEnums::CardinalRotation rotation) {
    return StoreValue(valid_, &cardinalRotation_, rotation);
}

SXMediaPlayerError::Type Visual::GetCardinalRotation(SXMediaPlayerEnums::CardinalRotation* rotation) {
    return GiveValue(valid_, rotation, cardinalRotation_);
}

SXMediaPlayerError::Type Visual::SetUseImplicitAlphaForCompositing(bool use) {
    return StoreValue(valid_, &useImplicitAlphaForCompositing_, use);
}

SXMediaPlayerError::Type Visual::GetUseImplicitAlphaForCompositing(bool* use) {
    return GiveValue(valid_, use, useImplicitAlphaForCompositing_);
}

SXMediaPlayerError::Type Visual::SetFadeDuration(double inSeconds, double outSeconds) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    fadeInSeconds_ = inSeconds;
    fadeOutSeconds_ = outSeconds;
    return ERROR_OKAY;
}

SXMediaPlayerError::Type Visual::GetFadeDuration(double* inSeconds, double* outSeconds) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (inSeconds)
        *inSeconds = fadeInSeconds_;
    if (outSeconds)
        *outSeconds = fadeOutSeconds_;
    return ERROR_OKAY;
}

SXMediaPlayerError::Type Visual::ClearFade() {
    return SetFadeDuration(0, 0);
}

// ---------------------------------------------------------------------------
// Opacity ramp and fades

SXMediaPlayerError::Type Visual::AddRampedOpacityNodeValue(double position, double value) {
    // Position, value and index are not checked in this group of methods. They go to the ramp,
    // whose status is returned unchanged.
    return valid_ ? rampedOpacity_.AddNodeValue(position, value) : ERROR_INVALID_OBJECT;
}

SXMediaPlayerError::Type Visual::SetRampedOpacityNodeValue(unsigned int index, double value) {
    return valid_ ? rampedOpacity_.SetNodeValue(index, value) : ERROR_INVALID_OBJECT;
}

SXMediaPlayerError::Type Visual::SetRampedOpacityNodeValue(unsigned int index, double position, double value,
                                                           bool allowAdjust) {
    return valid_ ? rampedOpacity_.SetNodeValue(index, position, value, allowAdjust) : ERROR_INVALID_OBJECT;
}

SXMediaPlayerError::Type Visual::GetRampedOpacityNodeValue(unsigned int index, double* position, double* value) {
    return valid_ ? rampedOpacity_.GetNodeValue(index, position, value) : ERROR_INVALID_OBJECT;
}

SXMediaPlayerError::Type Visual::RemoveRampedOpacityNode(unsigned int index) {
    return valid_ ? rampedOpacity_.RemoveNode(index) : ERROR_INVALID_OBJECT;
}

SXMediaPlayerError::Type Visual::GetRampedOpacityNodeCount(unsigned int* count) {
    return valid_ ? rampedOpacity_.GetNodeCount(count) : ERROR_INVALID_OBJECT;
}

SXMediaPlayerError::Type Visual::GetRampedOpacityValue(double location, double* value) {
    return valid_ ? rampedOpacity_.GetValue(location, value) : ERROR_INVALID_OBJECT;
}

SXMediaPlayerError::Type Visual::ClearRampedOpacity() {
    return valid_ ? rampedOpacity_.Clear() : ERROR_INVALID_OBJECT;
}

// Turns the ramped length into seconds for the fade formula: 300 frames at rate 1001 and scale
// 30000 last 1001 * 300 / 30000 = 10.01 seconds. The trim points and both fade lengths go to
// FadeGain::At together with the location.
SXMediaPlayerError::Type Visual::GetFadeValue(unsigned int rate, unsigned int scale, double location, double* value) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    unsigned int total = 0;
    if (SXMediaPlayerError::Type status = GetTotalNumFrames(rate, scale, &total); status != ERROR_OKAY)
        return status;
    // Guards the division below. A zero rate or a zero frame count needs no test of its own, as it
    // gives 0 seconds and is caught there.
    if (scale == 0)
        return ERROR_INVALID_ARG;
    const double seconds = static_cast<double>(rate) * total / scale;
    if (!(seconds > 0))
        return ERROR_OP_FAILED;
    return FadeGain::At(seconds, pointIn_, pointOut_, fadeInSeconds_, fadeOutSeconds_, location, value);
}

// Works on its arguments alone, without autoFit_ or valid_. A 400x200 image in a 200x200 frame has
// rx = 0.5 and ry = 1: letterbox scales by 0.5 with a vertical offset of 50, crop scales by 1 with
// a horizontal offset of -100, and stretch uses 0.5 and 1 without an offset.
SXMediaPlayerError::Type Visual::GetAutoFitImageProperties(AutoFit mode, unsigned int imageWidth,
                                                           unsigned int imageHeight, unsigned int frameWidth,
                                                           unsigned int frameHeight, double* horizontalScale,
                                                           double* verticalScale, double* horizontalOffset,
                                                           double* verticalOffset) {
    if (!horizontalScale || !verticalScale || !horizontalOffset || !verticalOffset || imageWidth == 0 ||
        imageHeight == 0 || frameWidth == 0 || frameHeight == 0) {
        return ERROR_INVALID_ARG;
    }
    // Equal sizes give a scale of 1 and no offset whatever the mode, even for a mode outside the
    // listed ones.
    if (imageWidth == frameWidth && imageHeight == frameHeight)
        mode = AutoFitNone;
    const double rx = static_cast<double>(frameWidth) / imageWidth;
    const double ry = static_cast<double>(frameHeight) / imageHeight;
    switch (mode) {
        case AutoFitNone:
            *horizontalScale = *verticalScale = 1;
            *horizontalOffset = *verticalOffset = 0;
            return ERROR_OKAY;
        case AutoFitLetterOrPillarBox:
        case AutoFitFillAndCenterCrop: {
            // The smaller ratio keeps the whole image inside the frame, the larger one covers the
            // frame and lets the image stick out. A negative offset is therefore normal for the
            // crop.
            const double s = mode == AutoFitLetterOrPillarBox ? std::min(rx, ry) : std::max(rx, ry);
            *horizontalScale = *verticalScale = s;
            *horizontalOffset = (frameWidth - imageWidth * s) / 2;
            *verticalOffset = (frameHeight - imageHeight * s) / 2;
            return ERROR_OKAY;
        }
        case AutoFitAnamorphicStretch:
            *horizontalScale = rx;
            *verticalScale = ry;
            *horizontalOffset = *verticalOffset = 0;
            return ERROR_OKAY;
    }
    // Reached only by a mode outside the listed values, with the four outputs left untouched.
    return ERROR_INVALID_OP;
}

// ---------------------------------------------------------------------------
// Speed edits

SXMediaPlayerError::Type Visual::SetSpeed(double speed) {
    // The base class does the edit, and a success marks the thumbnail for a refresh. The result of
    // InvalidateThumbnail is dropped, so an entry whose template restriction refuses the refresh
    // still reports the edit as done.
    const SXMediaPlayerError::Type status = SXMediaPlayerPlayListEntry::SetSpeed(speed);
    if (status == ERROR_OKAY)
        InvalidateThumbnail(true);
    return status;
}

SXMediaPlayerError::Type Visual::SetSpeedMultiplier(double multiplier) {
    const SXMediaPlayerError::Type status = SXMediaPlayerPlayListEntry::SetSpeedMultiplier(multiplier);
    if (status == ERROR_OKAY)
        InvalidateThumbnail(true);
    return status;
}

SXMediaPlayerError::Type Visual::ReverseRampedSpeed() {
    const SXMediaPlayerError::Type status = SXMediaPlayerPlayListEntry::ReverseRampedSpeed();
    if (status == ERROR_OKAY)
        InvalidateThumbnail(true);
    return status;
}

namespace {

// A window edit's status after asking for a thumbnail refresh when it moved
// the window.
template <typename Entry, typename Edit>
SXMediaPlayerError::Type RefreshAfterWindowEdit(Entry* entry, Edit edit) {
    const SXMediaPlayerError::Type status = edit();
    // A clipped or rounded edit has still been carried out, so it calls for a refresh as much as
    // plain success does; any other status leaves the flag alone.
    if (status == ERROR_OKAY || status == ERROR_ARG_CLIPPED || status == ERROR_ARG_ROUNDED)
        entry->InvalidateThumbnail(true);
    return status;
}

}  // namespace

SXMediaPlayerError::Type Visual::TransposeSpeedWindow(unsigned int pr, unsigned int ps, double in, double out,
                                                      double delta, Ramp::WindowTranspositionType type) {
    // The qualified name inside the lambda is essential: a plain TransposeSpeedWindow would select
    // this very overload and recurse.
    return RefreshAfterWindowEdit(
        this, [&] { return SXMediaPlayerPlayListEntry::TransposeSpeedWindow(pr, ps, in, out, delta, type); });
}

SXMediaPlayerError::Type Visual::TransposeSpeedWindow(unsigned int pr, unsigned int ps, double delta,
                                                      Ramp::WindowTranspositionType type) {
    return RefreshAfterWindowEdit(
        this, [&] { return SXMediaPlayerPlayListEntry::TransposeSpeedWindow(pr, ps, delta, type); });
}

SXMediaPlayerError::Type Visual::SetSpeedMultiplierMaintainingWindowDuration(unsigned int pr, unsigned int ps,
                                                                             double in, double out, double multiplier,
                                                                             Ramp::WindowScaleType type) {
    return RefreshAfterWindowEdit(this, [&] {
        return SXMediaPlayerPlayListEntry::SetSpeedMultiplierMaintainingWindowDuration(pr, ps, in, out, multiplier,
                                                                                       type);
    });
}

SXMediaPlayerError::Type Visual::SetSpeedMultiplierMaintainingWindowDuration(unsigned int pr, unsigned int ps,
                                                                             double multiplier,
                                                                             Ramp::WindowScaleType type) {
    // As above, the base version is named explicitly, since this method has the same name and
    // arguments.
    return RefreshAfterWindowEdit(this, [&] {
        return SXMediaPlayerPlayListEntry::SetSpeedMultiplierMaintainingWindowDuration(pr, ps, multiplier, type);
    });
}

// ---------------------------------------------------------------------------
// Mapping, lengths and time codes

SXMediaPlayerError::Type Visual::MapPlaybackFrameIndexToSourceFrameIndex(unsigned int rate, unsigned int scale,
                                                                         unsigned int playbackFrame,
                                                                         unsigned int* sourceFrame) {
    // Without an explicit range the entry's current trim points are used, so the result changes
    // when the entry is trimmed again.
    return MapPlaybackFrameIndexToSourceFrameIndex(rate, scale, pointIn_, pointOut_, playbackFrame, sourceFrame);
}

SXMediaPlayerError::Type Visual::MapPlaybackFrameIndexToSourceFrameIndex(unsigned int rate, unsigned int scale,
                                                                         double in, double out,
                                                                         unsigned int playbackFrame,
                                                                         unsigned int* sourceFrame) {
    return WithEffectiveRamp(rate, scale, [&](Ramp& r, unsigned er, unsigned es, unsigned pr, unsigned ps, double n) {
        return r.GetSourceFrameIndex(er, es, pr, ps, n, in, out, playbackFrame, sourceFrame);
    });
}

SXMediaPlayerError::Type Visual::MapPlaybackFrameIndexToSourceFrameIndexReal(unsigned int rate, unsigned int scale,
                                                                             unsigned int playbackFrame,
                                                                             double* sourceFrame) {
    return MapPlaybackFrameIndexToSourceFrameIndexReal(rate, scale, pointIn_, pointOut_, playbackFrame, sourceFrame);
}

// Takes the same arguments as the integer mapping but returns a double, so a position between two
// source frames can be expressed.
SXMediaPlayerError::Type Visual::MapPlaybackFrameIndexToSourceFrameIndexReal(unsigned int rate, unsigned int scale,
                                                                             double in, double out,
                                                                             unsigned int playbackFrame,
                                                                             double* sourceFrame) {
    return WithEffectiveRamp(rate, scale, [&](Ramp& r, unsigned er, unsigned es, unsigned pr, unsigned ps, double n) {
        return r.GetSourceFrameIndexReal(er, es, pr, ps, n, in, out, playbackFrame, sourceFrame);
    });
}

// Takes a normalized location instead of a frame index and passes no range, so the entry's trim
// points play no part in this call.
SXMediaPlayerError::Type Visual::MapPlaybackLocationToSourceFrameIndexAllowingSubframes(unsigned int rate,
                                                                                        unsigned int scale,
                                                                                        double location,
                                                                                        unsigned int* sourceFrame) {
    return WithEffectiveRamp(rate, scale, [&](Ramp& r, unsigned er, unsigned es, unsigned pr, unsigned ps, double n) {
        return r.GetSourceFrameIndexAllowingSubframes(er, es, pr, ps, n, location, sourceFrame);
    });
}

SXMediaPlayerError::Type Visual::MapPlaybackLocationToSourceLocation(unsigned int rate, unsigned int scale,
                                                                     double location, double* sourceLocation) {
    return WithEffectiveRamp(rate, scale, [&](Ramp& r, unsigned er, unsigned es, unsigned pr, unsigned ps, double n) {
        return r.GetNormalizedSourceLocation(er, es, pr, ps, n, location, sourceLocation);
    });
}

// Goes the opposite way to the playback mappings: a source frame goes in and a normalized playback
// location comes out.
SXMediaPlayerError::Type Visual::MapSourceFrameIndexToNormalizedPlaybackLocation(unsigned int rate, unsigned int scale,
                                                                                 unsigned int sourceFrame,
                                                                                 double* location) {
    return WithEffectiveRamp(rate, scale, [&](Ramp& r, unsigned er, unsigned es, unsigned pr, unsigned ps, double n) {
        return r.GetNormalizedRampedLocation(er, es, pr, ps, n, sourceFrame, location);
    });
}

SXMediaPlayerError::Type Visual::MapNormalizedSourceLocationToNormalizedPlaybackLocation(unsigned int rate,
                                                                                         unsigned int scale,
                                                                                         double sourceLocation,
                                                                                         double* location) {
    return WithEffectiveRamp(rate, scale, [&](Ramp& r, unsigned er, unsigned es, unsigned pr, unsigned ps, double n) {
        return r.GetNormalizedRampedLocationUsingNormalizedSourceLocation(er, es, pr, ps, n, sourceLocation, location);
    });
}

// The range 0 to 1 covers the whole entry regardless of trimming, while GetNumPlayableFrames sends
// the trim points through the same ramp call.
SXMediaPlayerError::Type Visual::GetTotalNumFrames(unsigned int rate, unsigned int scale, unsigned int* frames) {
    return WithEffectiveRamp(rate, scale, [&](Ramp& r, unsigned er, unsigned es, unsigned pr, unsigned ps, double n) {
        return r.GetRampedDuration(er, es, pr, ps, n, 0, 1, frames);
    });
}

// GetDurationSeconds uses this fractional count, so a length in seconds is not first rounded to
// whole frames.
SXMediaPlayerError::Type Visual::GetTotalNumFramesReal(unsigned int rate, unsigned int scale, double* frames) {
    return WithEffectiveRamp(rate, scale, [&](Ramp& r, unsigned er, unsigned es, unsigned pr, unsigned ps, double n) {
        return r.GetRampedDurationReal(er, es, pr, ps, n, 0, 1, frames, true);
    });
}

SXMediaPlayerError::Type Visual::GetNumPlayableFrames(unsigned int rate, unsigned int scale, unsigned int* frames) {
    return GetNumPlayableFrames(rate, scale, pointIn_, pointOut_, frames);
}

SXMediaPlayerError::Type Visual::GetNumPlayableFrames(unsigned int rate, unsigned int scale, double in, double out,
                                                      unsigned int* frames) {
    return WithEffectiveRamp(rate, scale, [&](Ramp& r, unsigned er, unsigned es, unsigned pr, unsigned ps, double n) {
        return r.GetRampedDuration(er, es, pr, ps, n, in, out, frames);
    });
}

// Finds the frame at a normalized point of the ramped length: 300 frames and a point of 0.5 give
// frame 150, which is formatted with the entry's starting time code and drop-frame setting. A
// point of 1 gives 300, one past the last index, whereas GetTrimPoints works with the last index
// 299.
SXMediaPlayerError::Type Visual::TimeCodeOfPoint(unsigned int rate, unsigned int scale,
                                                 SXMediaPlayerEnums::TemporalInformationFormat format, double point,
                                                 std::string* text) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!text || !SXMediaPlayerEnums::IsValidTemporalInformationFormat(format))
        return ERROR_INVALID_ARG;
    unsigned int total = 0;
    if (SXMediaPlayerError::Type status = GetTotalNumFrames(rate, scale, &total); status != ERROR_OKAY)
        return status;
    const unsigned int frame = SXMediaPlayerMath::TruncateToFrameIndex(total * point);
    *text = SXMediaPlayerTimeCodeUtilities::GetTimeCode(rate, scale, frame, startingTimeCodeDropFrame_,
                                                        startingTimeCode_, ':', ':');
    return ERROR_OKAY;
}

// Formats a length and not a position, so it leaves out the entry's starting time code and
// drop-frame setting. count runs only after the arguments are checked, and if it fails the text is
// not written.
template <typename Count>
SXMediaPlayerError::Type Visual::TimeCodeOfCount(unsigned int rate, unsigned int scale,
                                                 SXMediaPlayerEnums::TemporalInformationFormat format, Count count,
                                                 std::string* text) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!text || !SXMediaPlayerEnums::IsValidTemporalInformationFormat(format))
        return ERROR_INVALID_ARG;
    unsigned int frames = 0;
    if (SXMediaPlayerError::Type status = count(&frames); status != ERROR_OKAY)
        return status;
    *text = SXMediaPlayerTimeCodeUtilities::GetTimeCode(rate, scale, frames, false, 0, 0, 0, 0, ':');
    return ERROR_OKAY;
}

// The forms without a rate use the entry's own rate and scale, so their text refers to the native
// frame rate and not to that of a playlist.
SXMediaPlayerError::Type Visual::GetPointIn(SXMediaPlayerEnums::TemporalInformationFormat format, std::string* text) {
    return GetPointIn(frameRate_, frameScale_, format, text);
}

SXMediaPlayerError::Type Visual::GetPointIn(unsigned int rate, unsigned int scale,
                                            SXMediaPlayerEnums::TemporalInformationFormat format, std::string* text) {
    return TimeCodeOfPoint(rate, scale, format, pointIn_, text);
}

SXMediaPlayerError::Type Visual::GetPointOut(SXMediaPlayerEnums::TemporalInformationFormat format, std::string* text) {
    return GetPointOut(frameRate_, frameScale_, format, text);
}

SXMediaPlayerError::Type Visual::GetPointOut(unsigned int rate, unsigned int scale,
                                             SXMediaPlayerEnums::TemporalInformationFormat format, std::string* text) {
    return TimeCodeOfPoint(rate, scale, format, pointOut_, text);
}

SXMediaPlayerError::Type Visual::GetTotalNumFrames(SXMediaPlayerEnums::TemporalInformationFormat format,
                                                   std::string* text) {
    return GetTotalNumFrames(frameRate_, frameScale_, format, text);
}

SXMediaPlayerError::Type Visual::GetTotalNumFrames(unsigned int rate, unsigned int scale,
                                                   SXMediaPlayerEnums::TemporalInformationFormat format,
                                                   std::string* text) {
    // The lambda calls the overload that returns the number; this one only turns it into text.
    return TimeCodeOfCount(
        rate, scale, format, [&](unsigned int* n) { return GetTotalNumFrames(rate, scale, n); }, text);
}

SXMediaPlayerError::Type Visual::GetNumPlayableFrames(SXMediaPlayerEnums::TemporalInformationFormat format,
                                                      std::string* text) {
    return GetNumPlayableFrames(frameRate_, frameScale_, format, text);
}

SXMediaPlayerError::Type Visual::GetNumPlayableFrames(unsigned int rate, unsigned int scale,
                                                      SXMediaPlayerEnums::TemporalInformationFormat format,
                                                      std::string* text) {
    // The count comes from the trimmed range, so trimming changes this text but not the one for
    // the total.
    return TimeCodeOfCount(
        rate, scale, format, [&](unsigned int* n) { return GetNumPlayableFrames(rate, scale, n); }, text);
}

// Gives the length in seconds of a part of the ramped entry: 300 frames at rate 1001 and scale
// 30000 last 10.01 seconds, so 0.25 to 0.75 gives 5.005. The two limits are shares of the whole
// entry, not of its trimmed part.
SXMediaPlayerError::Type Visual::GetDurationSeconds(unsigned int rate, unsigned int scale, double from, double to,
                                                    double* seconds) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    // The negated tests also refuse NaN in from or to, and the test of scale protects the division
    // that follows.
    if (!(from >= 0) || !(to <= 1) || !seconds || rate == 0 || scale == 0 || from > to)
        return ERROR_INVALID_ARG;
    const double frameSeconds = static_cast<double>(rate) / scale;
    // An empty range counts as a single frame, so equal limits do not give a length of 0.
    if (from == to) {
        *seconds = frameSeconds;
        return ERROR_OKAY;
    }
    double total = 0;
    if (SXMediaPlayerError::Type status = GetTotalNumFramesReal(rate, scale, &total); status != ERROR_OKAY)
        return status;
    *seconds = total * frameSeconds * (to - from);
    return ERROR_OKAY;
}

SXMediaPlayerError::Type Visual::GetTrimPoints(unsigned int rate, unsigned int scale, unsigned int* in,
                                               unsigned int* out) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    unsigned int total = 0;
    if (SXMediaPlayerError::Type status = GetTotalNumFrames(rate, scale, &total); status != ERROR_OKAY)
        return status;
    // With a total of 0 the last index would be -1, so it is held at 0.
    const double last = total == 0 ? 0.0 : total - 1.0;
    if (in)
        *in = SXMediaPlayerMath::RoundToFrameIndex(last * pointIn_);
    if (out)
        *out = SXMediaPlayerMath::RoundToFrameIndex(last * pointOut_);
    return ERROR_OKAY;
}

// ---------------------------------------------------------------------------
// Transition

SXMediaPlayerError::Type Visual::SetTransition(TransitionVisual* transition) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    return SetTransitionWithoutObjectValidityCheck(transition);
}

// Deserialize comes in here because it has to change the transition of an entry that an earlier
// read may have left invalid. The entry owns what transition_ points to and frees it with delete,
// so a transition stored there must come from new.
SXMediaPlayerError::Type Visual::SetTransitionWithoutObjectValidityCheck(TransitionVisual* transition) {
    return TransitionSlot::Replace(transitionLockReady_, &transitionLock_, transition_, transition);
}

bool Visual::HasTransition() {
    return transition_ != nullptr;
}

// Takes over the base properties of t and then deals with its transition. The IsVisualEntry test
// is what permits the static_cast, and the transitions are touched only after the base call has
// succeeded.
SXMediaPlayerError::Type Visual::AssumeTemplatedProperties(SXMediaPlayerPlayListEntry* t, unsigned int pr,
                                                           unsigned int ps, ReplaceType type) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!t || !IsVisualEntry(t))
        return ERROR_INVALID_ARG;
    if (SXMediaPlayerError::Type status = SXMediaPlayerPlayListEntry::AssumeTemplatedProperties(t, pr, ps, type);
        status != ERROR_OKAY) {
        return status;
    }
    auto* source = static_cast<Visual*>(t);
    // Both slots come with their own mutex, as each entry guards its transition separately.
    TransitionSlot::TakeOver(source->transitionLockReady_, &source->transitionLock_, source->transition_,
                             &transitionLock_, transition_);
    return ERROR_OKAY;
}

// ---------------------------------------------------------------------------
// Thumbnails and the visualization asset

SXMediaPlayerError::Type Visual::InvalidateThumbnail(bool refresh) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    // A refresh is refused in these two template states, but clearing the flag is allowed in them
    // too, which LendThumbnail relies on after a load.
    if (refresh && (templateRestriction_ == TemplateRestrictionReplacementInvalid ||
                    templateRestriction_ == TemplateRestrictionReplacementRequired)) {
        return ERROR_INVALID_OP;
    }
    // Only the flag changes; the old image stays in place until LendThumbnail finds the flag set.
    thumbnailRefreshRequired_ = refresh;
    return ERROR_OKAY;
}

bool Visual::ThumbnailRefreshRequired() {
    return thumbnailRefreshRequired_;
}

// Renders into thumbnail_ and remembers which request the image answers, so that LendThumbnail can
// tell whether it still fits. takeLock is false for a caller that already holds thumbnailLock_:
// the mutex has default attributes and must not be locked twice by one thread.
SXMediaPlayerError::Type Visual::LoadThumbnailCommon(unsigned int width, unsigned int height,
                                                     SXMediaPlayerEnums::ColorSpace colorSpace,
                                                     SXMediaPlayerEnums::BitDepth bitDepth, unsigned int numStreams,
                                                     bool takeLock) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    const ThumbnailRequest request{width, height, static_cast<unsigned int>(colorSpace),
                                   static_cast<unsigned int>(bitDepth), numStreams};
    auto load = [&] {
        // A request known to fail is answered at once instead of being rendered again.
        if (ThumbnailFailedFor(request))
            return ERROR_OP_FAILED;
        if (width == 0 || height == 0)
            return ERROR_INVALID_ARG;
        if (!thumbnail_)
            thumbnail_ = Images::Make();
        if (!thumbnail_)
            return ERROR_INVALID_OP;
        // Cleared before rendering because GetThumbnail is given the existing image as its target.
        // After a failure the old request must no longer vouch for the content.
        thumbnailRequest_ = ThumbnailRequest();
        if (GetThumbnail(width, height, colorSpace, bitDepth, numStreams, thumbnail_, false) != ERROR_OKAY) {
            // The failure is recorded for later calls while this call still returns ERROR_OKAY, so
            // its status does not tell whether an image was rendered.
            thumbnailFailed_ = true;
            thumbnailFailedRequest_ = request;
            return ERROR_OKAY;
        }
        thumbnailRequest_ = request;
        return ERROR_OKAY;
    };
    if (!takeLock)
        return load();
    PosixLock guard(&thumbnailLock_);
    return load();
}

// Zero is refused for both because each serves as a divisor elsewhere: rate in GetFrameRate, scale
// in the lengths in seconds.
SXMediaPlayerError::Type Visual::StoreFrameRateAndScale(unsigned int rate, unsigned int scale) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (rate == 0 || scale == 0)
        return ERROR_INVALID_ARG;
    frameRate_ = rate;
    frameScale_ = scale;
    return ERROR_OKAY;
}

// Lets this entry stand where t stood: placement, opacity, fades, index, guid, trim points, speed
// ramp and template settings come from t. Frame format, auto-fit, rotation, transition and
// thumbnail remain its own, so a new field has to be sorted into one of the two groups.
void Visual::TakeTemplatedPlacement(const SXMediaPlayerPlayListEntryVisual& t) {
    originX_ = t.originX_;
    originY_ = t.originY_;
    parallax_ = t.parallax_;
    horizontalSF_ = t.horizontalSF_;
    verticalSF_ = t.verticalSF_;
    opacity_ = t.opacity_;
    rampedOpacity_ = t.rampedOpacity_;
    fadeInSeconds_ = t.fadeInSeconds_;
    fadeOutSeconds_ = t.fadeOutSeconds_;
    entryIndex_ = t.entryIndex_;
    pointIn_ = t.pointIn_;
    pointOut_ = t.pointOut_;
    guid_ = t.guid_;
    rampedSpeed_ = t.rampedSpeed_;
    rampedSpeedTemplateAlternate_ = t.rampedSpeedTemplateAlternate_;
    templateSourceIgnoresSpeed_ = t.templateSourceIgnoresSpeed_;
    templateEntryOptionalReplaceIgnoresSpeedRamp_ = t.templateEntryOptionalReplaceIgnoresSpeedRamp_;
    cachedPointIn_ = t.cachedPointIn_;
    cachedPointOut_ = t.cachedPointOut_;
    templateRestriction_ = t.templateRestriction_;
    // The abstracted range is reset to the full 0 to 1 instead of being copied, since the trim
    // points were already taken over above.
    pointInAbstracted_ = 0;
    pointOutAbstracted_ = 1.0;
}

// With takeLock false the caller must already hold thumbnailLock_, since op then runs without any
// locking here.
SXMediaPlayerError::Type Visual::UnderThumbnailLock(bool takeLock,
                                                    const std::function<SXMediaPlayerError::Type()>& op) {
    if (!takeLock)
        return op();
    PosixLock guard(&thumbnailLock_);
    return op();
}

// Moves the thumbnail into the asset instead of copying it. The asset holds the image until
// ReleaseEntryVisualizationAsset brings it back, and thumbnail_ is null meanwhile, so a second
// loan before that has to render again. The lock is held from the comparison to the handover,
// which keeps one image from going to two assets.
void Visual::LendThumbnail(unsigned int width, unsigned int height, SXMediaPlayerEnums::ColorSpace colorSpace,
                           SXMediaPlayerEnums::BitDepth bitDepth, unsigned int numStreams,
                           SXMediaPlayerPlayListEntryVisualizationAsset* asset) {
    PosixLock guard(&thumbnailLock_);
    const ThumbnailRequest request{width, height, static_cast<unsigned int>(colorSpace),
                                   static_cast<unsigned int>(bitDepth), numStreams};
    // An image rendered for another size, format or stream count does not answer this request, so
    // a refresh is asked for.
    if (request != thumbnailRequest_)
        InvalidateThumbnail(true);
    // A request known to have failed skips the load, and the asset then gets whatever thumbnail_
    // holds, which can be null.
    if ((!thumbnail_ || thumbnailRefreshRequired_) && !ThumbnailFailedFor(request)) {
        // The last argument is false because the lock taken above is still held. The refresh flag
        // is cleared whatever the load returns, which leaves the recorded failure to decide about
        // another try.
        LoadThumbnail(width, height, colorSpace, bitDepth, numStreams, false);
        InvalidateThumbnail(false);
    }
    // The image the asset held before is freed first, because the assignment below overwrites its
    // pointer.
    Images::Delete(asset->image);
    asset->image = thumbnail_;
    thumbnail_ = nullptr;
}

SXMediaPlayerError::Type Visual::GetEntryVisualizationAsset(unsigned int width, unsigned int height,
                                                            SXMediaPlayerEnums::ColorSpace colorSpace,
                                                            SXMediaPlayerEnums::BitDepth bitDepth,
                                                            unsigned int numStreams, bool imageWanted,
                                                            SXMediaPlayerPlayListEntryVisualizationAsset* asset) {
    SXMediaPlayerError::Type status = SXMediaPlayerPlayListEntry::GetEntryVisualizationAsset(
        width, height, colorSpace, bitDepth, numStreams, imageWanted, asset);
    if (status != ERROR_OKAY)
        return status;
    // Reports the entry's own stream count, which can differ from the numStreams asked for.
    asset->numStreams = numStreams_;
    return ERROR_OKAY;
}

// Counterpart of LendThumbnail. The image goes back into the cache if the slot is still empty; if
// another one was rendered in the meantime, the returned one is freed. asset->image is cleared
// either way, so a second release finds nothing to do.
SXMediaPlayerError::Type Visual::ReleaseEntryVisualizationAsset(SXMediaPlayerPlayListEntryVisualizationAsset* asset) {
    if (!asset)
        return ERROR_INVALID_ARG;
    if (!thumbnailLockReady_)
        return ERROR_OKAY;
    PosixLock guard(&thumbnailLock_);
    if (asset->image) {
        if (!thumbnail_)
            thumbnail_ = asset->image;
        else
            Images::Delete(asset->image);
        asset->image = nullptr;
    }
    return ERROR_OKAY;
}

// ---------------------------------------------------------------------------
// Persisted form

SXMediaPlayerError::Type Visual::Serialize(Node* node) {
    return SerializeVisual(node);
}

// Writes the base level as a nested node and then each field under a name from the key table. The
// index into k ties a field to its name, so it must match the index used in Deserialize, while the
// order of the lines does not affect the names. Index 5 is used by neither method.
SXMediaPlayerError::Type Visual::SerializeVisual(Node* node) {
    if (!node)
        return ERROR_INVALID_ARG;
    const char* const* k = SerializationKeyStrings;
    EntryNodes::MapWriter map;
    // The qualification is needed because the unqualified name refers to this class's own key
    // table, whose index for the base-class key would select a different name.
    map.AddWith(SXMediaPlayerSerializable::SerializationKeyStrings[SerializationKeyBaseClass],
                [&](Node* c) { return SerializeEntry(c); });
    map.Add(k[0], frameScale_);
    map.Add(k[1], frameRate_);
    map.Add(k[2], frameWidth_);
    map.Add(k[3], frameHeight_);
    map.Add(k[4], numStreams_);
    map.Add(k[7], originX_);
    map.Add(k[8], originY_);
    map.Add(k[9], parallax_);
    map.Add(k[10], horizontalSF_);
    map.Add(k[11], verticalSF_);
    map.Add(k[13], opacity_);
    map.Add(k[12], useImplicitAlphaForCompositing_);
    // Enums are saved as plain integers and read back through AsInt32, so renumbering an
    // enumerator would change the meaning of entries already saved.
    map.Add(k[14], static_cast<int>(autoFit_));
    map.Add(k[21], static_cast<int>(cardinalRotation_));
    map.Add(k[16], fadeInSeconds_);
    map.Add(k[17], fadeOutSeconds_);
    map.Add(k[18], startingTimeCode_);
    map.Add(k[19], startingTimeCodeBase_);
    map.Add(k[20], startingTimeCodeDropFrame_);
    map.AddObject(k[15], rampedOpacity_);
    // Written only when there is a transition, and the reader accordingly accepts a node without
    // this key.
    if (transition_)
        map.AddObject(k[6], *transition_);
    return map.Finish(node, kClassName, kCurrentVersion);
}

// Reads the level of this class only, so the node must carry exactly kClassName. Past that test
// the status is ERROR_OKAY even for bad content and the outcome is in valid_, which means callers
// have to check both.
SXMediaPlayerError::Type Visual::Deserialize(Node* node) {
    if (!node || node->GetSerializedClassName() != kClassName)
        return ERROR_INVALID_ARG;
    // The old transition goes first, so an entry read from a node without one does not keep it.
    // valid_ may be false from an earlier read, hence the setter that does not test it.
    SetTransitionWithoutObjectValidityCheck(nullptr);
    const unsigned int version = node->GetVersion();
    // A newer version than this code writes is not treated as a wrong argument: the call succeeds
    // and the entry becomes invalid.
    if (version > kCurrentVersion) {
        valid_ = false;
        return ERROR_OKAY;
    }
    const char* const* k = SerializationKeyStrings;
    EntryNodes::MapReader map(node, version == kCurrentVersion, k, kKeyCount);
    Node* base = map.Ok() ? map.Base() : nullptr;
    // valid_ is tested besides the status, because a reader can return ERROR_OKAY and still have
    // found the content unusable.
    if (!base || DeserializeBase(base, false) != ERROR_OKAY || !valid_)
        map.Fail();
    map.Required(k[0], &frameScale_);
    map.Required(k[1], &frameRate_);
    map.Required(k[2], &frameWidth_);
    map.Required(k[3], &frameHeight_);
    map.Required(k[4], &numStreams_);
    map.Required(k[7], &originX_);
    map.Required(k[8], &originY_);
    map.Required(k[9], &parallax_);
    map.Required(k[10], &horizontalSF_);
    map.Required(k[11], &verticalSF_);
    map.Required(k[12], &useImplicitAlphaForCompositing_);
    map.Required(k[13], &opacity_);
    map.Required(k[14], EntryNodes::AsInt32<AutoFit>{&autoFit_});
    map.Object_(k[15], true, rampedOpacity_, [&] { return rampedOpacity_.IsValid(); });
    map.Required(k[16], &fadeInSeconds_);
    map.Required(k[17], &fadeOutSeconds_);
    // These fields belong to keys that a node may lack. Resetting them before the optional reads
    // keeps the values of an earlier read from staying behind.
    if (map.Ok()) {
        startingTimeCode_.clear();
        startingTimeCodeBase_ = 0;
        startingTimeCodeDropFrame_ = false;
        cardinalRotation_ = SXMediaPlayerEnums::CARDINALROTATION_NONE;
    }
    map.Optional(k[18], &startingTimeCode_);
    map.Optional(k[19], &startingTimeCodeBase_);
    map.Optional(k[20], &startingTimeCodeDropFrame_);
    map.Optional(k[21], EntryNodes::AsInt32<SXMediaPlayerEnums::CardinalRotation>{&cardinalRotation_});
    if (map.Ok()) {
        if (Node* child = map.FindMutable(k[6])) {
            // Gives the length in seconds of the trimmed part, for example 1001 * 300 / 30000 *
            // (0.75 - 0.25) = 5.005. convert is false for a zero scale, where seconds is not
            // written. The rate and scale must have been read by now, so the transition is handled
            // after them.
            auto used = [&](double* seconds, bool* convert) {
                *convert = frameScale_ != 0;
                if (*convert)
                    *seconds = static_cast<double>(frameRate_) * numFrames_ / frameScale_ * (pointOut_ - pointIn_);
                return true;
            };
            auto attach = [&](TransitionVisual* t) { return SetTransitionWithoutObjectValidityCheck(t); };
            // A stored transition that cannot be read fails the whole entry instead of being
            // dropped silently.
            if (!TransitionSlot::ReadStored<TransitionVisual>(child, used, attach))
                map.Fail();
        }
    }
    // Version 0 kept the trim range in the abstracted pair. It moves to pointIn_ and pointOut_,
    // and the pair returns to the full 0 to 1 so that the same trim is not recorded twice.
    if (map.Ok() && version == 0) {
        pointIn_ = pointInAbstracted_;
        pointOut_ = pointOutAbstracted_;
        pointInAbstracted_ = 0;
        pointOutAbstracted_ = 1.0;
    }
    valid_ = map.Ok();
    return ERROR_OKAY;
}

// ---------------------------------------------------------------------------
// Class-level factories

namespace {

// Reads the node with the reader of class Kind; 5 for an entry of another
// class.
template <typename Kind>
SXMediaPlayerError::Type ReadAs(Visual* entry, Node* node) {
    // The qualified Kind::Deserialize reads exactly the level named by the node, even when the
    // entry is of a class derived from Kind.
    auto* kind = dynamic_cast<Kind*>(entry);
    return kind ? kind->Kind::Deserialize(node) : ERROR_OP_FAILED;
}

}  // namespace

// Accepts only a base node from a level above the reader. Visual::Deserialize passes false, so a
// Visual node nested directly in another is refused; true admits a Visual node as well, which a
// reader one level further down needs.
SXMediaPlayerError::Type Visual::DeserializeBase(Node* base, bool readerIsKind) {
    if (!base)
        return ERROR_INVALID_ARG;
    const std::string tag = base->GetSerializedClassName();
    const bool above = tag == SXMediaPlayerPlayListEntry::kClassName || (readerIsKind && tag == kClassName);
    return above ? SelectiveDeserialize(this, base) : ERROR_INVALID_ARG;
}

// Runs the reader of the level named by the node on an existing entry, so a base node can refresh
// just the base part of a larger object. The qualified calls prevent virtual dispatch, which would
// pick the reader of the entry's own class instead.
SXMediaPlayerError::Type Visual::SelectiveDeserialize(Visual* entry, Node* node) {
    if (!entry || !node)
        return ERROR_INVALID_ARG;
    const std::string tag = node->GetSerializedClassName();
    if (tag == SXMediaPlayerPlayListEntry::kClassName)
        return entry->SXMediaPlayerPlayListEntry::Deserialize(node);
    if (tag == kClassName || tag == SXMediaPlayerPlayListEntryVisualFixedLengthSource::kClassName ||
        tag == SXMediaPlayerPlayListEntryVisualVariableLengthSource::kClassName) {
        return entry->Visual::Deserialize(node);
    }
    if (tag == Video::kClassName)
        return ReadAs<Video>(entry, node);
    if (tag == SolidColor::kClassName)
        return ReadAs<SolidColor>(entry, node);
    if (tag == Title::kClassName)
        return ReadAs<Title>(entry, node);
    return ERROR_INVALID_ARG;
}

namespace {

// A new default entry of the kind a class-name tag names, or null.
Visual* MakeKind(const std::string& tag) {
    // A new kind has to be added here for Create to make it, and in SelectiveDeserialize, CopyKind
    // and AssignKind for the other paths.
    if (tag == Video::kClassName)
        return new Video;
    if (tag == SolidColor::kClassName)
        return new SolidColor;
    if (tag == Title::kClassName)
        return new Title;
    return nullptr;
}

// A copy made by the copy constructor of the class the entry's type names;
// null for another type or an entry not of that class.
template <typename Kind>
Visual* CopyAs(Visual* source) {
    // The type value and the real class are separate facts, so dynamic_cast confirms the class
    // before its copy constructor is used.
    if (auto* kind = dynamic_cast<Kind*>(source))
        return new Kind(*kind);
    return nullptr;
}

// The switch is needed because copying through Visual's own copy constructor would slice off the
// fields of the concrete class.
Visual* CopyKind(Visual* source) {
    switch (source->GetType()) {
        case Entry::TypeVisualVideo:
            return CopyAs<Video>(source);
        case Entry::TypeVisualSolidColor:
            return CopyAs<SolidColor>(source);
        case Entry::TypeVisualTitle:
            return CopyAs<Title>(source);
        case Entry::TypeVisualStillImageSet:
            return CopyAs<StillImageSet>(source);
        default:
            return nullptr;
    }
}

// The destination is checked before the source, so a wrong destination gives ERROR_OP_FAILED
// whatever the source is. Assigning between Kind references covers the fields of the concrete
// class, which Visual::operator= does not reach.
template <typename Kind>
SXMediaPlayerError::Type Assign(Visual* destination, Visual* source) {
    auto* to = dynamic_cast<Kind*>(destination);
    if (!to)
        return ERROR_OP_FAILED;
    auto* from = dynamic_cast<Kind*>(source);
    if (!from)
        return ERROR_INVALID_ARG;
    *to = *from;
    return ERROR_OKAY;
}

// Assigns with the assignment of the class the destination's type names.
// Returns 0; 2 for another type or a source of another class; 5 for a
// destination that is not of its type's class.
SXMediaPlayerError::Type AssignKind(Visual* destination, Visual* source) {
    switch (destination->GetType()) {
        case Entry::TypeVisualVideo:
            return Assign<Video>(destination, source);
        case Entry::TypeVisualSolidColor:
            return Assign<SolidColor>(destination, source);
        case Entry::TypeVisualTitle:
            return Assign<Title>(destination, source);
        case Entry::TypeVisualStillImageSet:
            return Assign<StillImageSet>(destination, source);
        default:
            return ERROR_INVALID_ARG;
    }
}

}  // namespace

// The unique_ptr frees an entry whose reader refuses the node, and on success the caller takes
// ownership. An unknown class name gives null before anything is read.
Visual* Visual::Create(Node* node) {
    if (!node)
        return nullptr;
    std::unique_ptr<Visual> entry(MakeKind(node->GetSerializedClassName()));
    if (!entry || entry->Deserialize(node) != ERROR_OKAY)
        return nullptr;
    return entry.release();
}

// The caller owns the copy and should test it with IsValid, because Visual's copy constructor
// marks the copy invalid when its mutex cannot be set up or its transition cannot be duplicated.
Visual* Visual::Copy(Visual* source) {
    if (!source || !source->IsValid())
        return nullptr;
    return CopyKind(source);
}

// Overwrites the destination in place, so pointers to it stay good. Both entries must be valid and
// of the same concrete class.
SXMediaPlayerError::Type Visual::SoftCopy(Visual* destination, Visual* source, bool keepEntryIndex) {
    if (!destination || !source || !destination->IsValid() || !source->IsValid())
        return ERROR_INVALID_ARG;
    // Read before the assignment, which can replace the index with that of the source. With
    // keepEntryIndex a successful copy then puts the old index back, so the destination keeps its
    // place.
    const unsigned int index = destination->GetEntryIndex();
    const SXMediaPlayerError::Type status = AssignKind(destination, source);
    if (status == ERROR_OKAY && keepEntryIndex)
        destination->SetEntryIndex(index);
    return status;
}

// Gives a silent audio entry the timing of this one: frame rate, length, trim points and speed
// ramp, but no picture settings. The steps stop at the first failure, and those already done stay
// in effect on silence.
SXMediaPlayerError::Type Visual::InitAnalogousSilence(SXMediaPlayerPlayListEntryAudibleSilence* silence) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!silence || !silence->IsValid())
        return ERROR_INVALID_ARG;
    // The sample rate itself is not used; the call makes sure that silence can report one before
    // anything in it is changed.
    unsigned int sampleRate = 0;
    if (SXMediaPlayerError::Type status = silence->GetAudioSampleRate(&sampleRate); status != ERROR_OKAY)
        return status;
    if (SXMediaPlayerError::Type status = silence->SetVideoFrameRateAndScale(frameRate_, frameScale_); status != ERROR_OKAY)
        return status;
    // numFrames_ counts frames at the entry's own rate and scale, which were handed over in the
    // step before.
    if (SXMediaPlayerError::Type status = silence->SetAudioDurationInOriginalPlayListFrames(numFrames_); status != ERROR_OKAY)
        return status;
    if (SXMediaPlayerError::Type status = silence->SetNormalizedPointIn(pointIn_); status != ERROR_OKAY)
        return status;
    if (SXMediaPlayerError::Type status = silence->SetNormalizedPointOut(pointOut_); status != ERROR_OKAY)
        return status;
    // The ramp goes over together with its template alternate, the cached trim points and the two
    // template flags, the same set that TakeTemplatedPlacement copies. Its status is the result of
    // the whole call.
    return silence->SetRampedSpeed(rampedSpeed_, rampedSpeedTemplateAlternate_, cachedPointIn_, cachedPointOut_,
                                   templateSourceIgnoresSpeed_, templateEntryOptionalReplaceIgnoresSpeedRamp_);
}

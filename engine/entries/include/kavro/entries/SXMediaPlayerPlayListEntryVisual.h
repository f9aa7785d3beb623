// The abstract base of every entry on a visual track (video clips, still-image
// sets, solid colours, titles): the source's frame geometry and time base,
// how the picture is placed in the output frame (origin, parallax, scaling,
// auto-fit, rotation, implicit alpha), its opacity with an opacity ramp and
// fades, the source's starting time code, one optional transition to the
// next entry, and the thumbnail cache behind the entry's visualization
// asset. It maps playlist frames to source frames through the entry's
// effective speed ramp, and its class-level factories copy a visual entry of
// any kind and make one from a node by its class-name tag.
//
// SXMediaPlayerPlayListEntryVisualFixedLengthSource is the base of the kinds
// whose length is fixed by their source (the video entry); it adds nothing.
//
// Ownership: the entry owns its transition (always its own copy) and its
// cached thumbnail image; a visualization asset holds the image while it is
// lent out.
//
// Threading: the thumbnail lock guards the cached image and the thumbnail
// state; the entry base's transition lock guards replacing the transition.
// Everything else is serialised by the playlist's visual tracks-map lock.
#pragma once

#include <pthread.h>

#include <functional>
#include <string>

#include "kavro/editing/SXMediaPlayerNormalizedRamp.h"
#include "kavro/entries/SXMediaPlayerPlayListEntry.h"
#include "kavro/playlist/SXMediaPlayerEnums.h"

class SXMediaPlayerImage;
class SXMediaPlayerPlayListEntryTransitionVisual;
class SXMediaPlayerPlayListEntryAudibleSilence;

class SXMediaPlayerPlayListEntryVisual : public SXMediaPlayerPlayListEntry {
public:
    // How the picture fits the output frame when its size differs.
    enum AutoFit : int {
        AutoFitNone = 0,
        AutoFitLetterOrPillarBox = 1,
        AutoFitFillAndCenterCrop = 2,
        AutoFitAnamorphicStretch = 3,
    };
    // What a playback frame that maps outside the source shows.
    enum UndefinedSourceFrameHandling : int {
        UndefinedSourceFrameHandlingFirstFrame = 0,
        UndefinedSourceFrameHandlingNothing = 1,
        UndefinedSourceFrameHandlingLastFrame = 2,
    };

    static constexpr const char* kClassName = "SXMediaPlayerPlayListEntryVisual";
    static constexpr unsigned int kCurrentVersion = 2;
    static constexpr int kKeyCount = 22;
    static constexpr const char* SerializationKeyStrings[kKeyCount] = {
        "FrameScale",
        "FrameRate",
        "FrameWidth",
        "FrameHeight",
        "NumStreams",
        "Effects",
        "Transition",
        "OriginX",
        "OriginY",
        "Parallax",
        "HorzSF",
        "VertSF",
        "UseImplicitAlphaForCompositing",
        "Opacity",
        "AutoFit",
        "RampedOpacity",
        "FadeInDurationSeconds",
        "FadeOutDurationSeconds",
        "StartingTimeCode",
        "StartingTimeCodeBase",
        "StartingTimeCodeDropFrame",
        "CardinalRotation",
    };

    SXMediaPlayerPlayListEntryVisual();
    SXMediaPlayerPlayListEntryVisual(const SXMediaPlayerPlayListEntryVisual& other);
    SXMediaPlayerPlayListEntryVisual& operator=(const SXMediaPlayerPlayListEntryVisual& other);
    bool operator==(const SXMediaPlayerPlayListEntryVisual& other) const;
    ~SXMediaPlayerPlayListEntryVisual() override = 0;

    // The class-level factories (see the kinds' GetType). Copy: a new entry
    // of the source's kind, or null for null, invalid or unknown kinds.
    static SXMediaPlayerPlayListEntryVisual* Copy(SXMediaPlayerPlayListEntryVisual* source);
    // Assigns the source to the destination with the destination kind's
    // assignment. Returns 0; 2 for null or invalid entries, differing kinds
    // or an unknown type; 5 when the destination is not of its type's class.
    static SXMediaPlayerError::Type SoftCopy(SXMediaPlayerPlayListEntryVisual* destination,
                                             SXMediaPlayerPlayListEntryVisual* source, bool keepEntryIndex);
    // A new entry of the kind the node's tag names, read from the node; null
    // for null, an unknown tag or a reader that does not return 0. The entry
    // may come back invalid: callers check IsValid().
    static SXMediaPlayerPlayListEntryVisual* Create(SXMediaPlayerSerializationObject* node);
    // Reads the node with the reader its tag names. Returns that reader's
    // status; 2 for null or an unknown tag; 5 for an entry of another kind.
    static SXMediaPlayerError::Type SelectiveDeserialize(SXMediaPlayerPlayListEntryVisual* entry,
                                                         SXMediaPlayerSerializationObject* node);
    // Scales and offsets that fit an image into a frame. Returns 0; 2 for a
    // null output or a zero size; 4 for an unknown mode.
    static SXMediaPlayerError::Type GetAutoFitImageProperties(AutoFit mode, unsigned int imageWidth,
                                                              unsigned int imageHeight, unsigned int frameWidth,
                                                              unsigned int frameHeight, double* horizontalScale,
                                                              double* verticalScale, double* horizontalOffset,
                                                              double* verticalOffset);

    // Writes "BaseClass" and the keys at version 2. Returns 0; 2 for null; 6
    // when a node cannot be made; a child writer's failure (node cleared).
    SXMediaPlayerError::Type Serialize(SXMediaPlayerSerializationObject* node) override;
    // Returns 2 for null or a foreign tag (entry unchanged), else 0 with the
    // validity flag telling whether the node was read.
    SXMediaPlayerError::Type Deserialize(SXMediaPlayerSerializationObject* node) override;

    // Frame properties. Getters with one output return 2 for null.
    SXMediaPlayerError::Type GetFrameDimensions(unsigned int* width, unsigned int* height);  // each optional
    SXMediaPlayerError::Type GetFrameRateAndScale(unsigned int* rate, unsigned int* scale);  // each optional
    // Frames per second; 1 when the rate is 0.
    SXMediaPlayerError::Type GetFrameRate(double* framesPerSecond);
    SXMediaPlayerError::Type GetOriginalNumFrames(unsigned int* frames);
    // 2 for 0.
    SXMediaPlayerError::Type OverrideOriginalNumFrames(unsigned int frames);
    // Horizontal over vertical scaling factor; 5 when the vertical one is 0.
    SXMediaPlayerError::Type GetPixelAspectRatio(double* ratio);
    SXMediaPlayerError::Type GetNumberOfStreams(unsigned int* streams);
    // 2 when any output is null.
    SXMediaPlayerError::Type GetStartingTimeCode(std::string* timeCode, unsigned int* base, bool* dropFrame);
    // Source frames between the points, without speed; 1 for an entry of no
    // frames.
    SXMediaPlayerError::Type GetNumPlayableFrames(unsigned int* frames);
    SXMediaPlayerError::Type SetOrigin(double x, double y);
    SXMediaPlayerError::Type GetOrigin(double* x, double* y);
    SXMediaPlayerError::Type SetParallax(double parallax);
    SXMediaPlayerError::Type GetParallax(double* parallax);
    // 2 when either factor is 0 or less.
    SXMediaPlayerError::Type SetScalingFactors(double horizontal, double vertical);
    SXMediaPlayerError::Type GetScalingFactors(double* horizontal, double* vertical);
    // 2 below 0; values above 1 are kept.
    SXMediaPlayerError::Type SetOpacity(double opacity);
    SXMediaPlayerError::Type GetOpacity(double* opacity);
    SXMediaPlayerError::Type SetAutoFit(AutoFit mode);
    SXMediaPlayerError::Type GetAutoFit(AutoFit* mode);
    SXMediaPlayerError::Type SetUndefinedSourceFrameHandling(UndefinedSourceFrameHandling handling);
    SXMediaPlayerError::Type GetUndefinedSourceFrameHandling(UndefinedSourceFrameHandling* handling);
    SXMediaPlayerError::Type SetCardinalRotation(SXMediaPlayerEnums::CardinalRotation rotation);
    SXMediaPlayerError::Type GetCardinalRotation(SXMediaPlayerEnums::CardinalRotation* rotation);
    SXMediaPlayerError::Type SetUseImplicitAlphaForCompositing(bool use);
    SXMediaPlayerError::Type GetUseImplicitAlphaForCompositing(bool* use);
    SXMediaPlayerError::Type SetFadeDuration(double inSeconds, double outSeconds);
    SXMediaPlayerError::Type GetFadeDuration(double* inSeconds, double* outSeconds);  // each optional
    SXMediaPlayerError::Type ClearFade();

    // The opacity ramp's operations; 1 when invalid, else the ramp's status.
    SXMediaPlayerError::Type AddRampedOpacityNodeValue(double position, double value);
    SXMediaPlayerError::Type SetRampedOpacityNodeValue(unsigned int index, double value);
    SXMediaPlayerError::Type SetRampedOpacityNodeValue(unsigned int index, double position, double value,
                                                       bool allowAdjust);
    SXMediaPlayerError::Type GetRampedOpacityNodeValue(unsigned int index, double* position, double* value);
    SXMediaPlayerError::Type RemoveRampedOpacityNode(unsigned int index);
    SXMediaPlayerError::Type GetRampedOpacityNodeCount(unsigned int* count);
    SXMediaPlayerError::Type GetRampedOpacityValue(double location, double* value);
    SXMediaPlayerError::Type ClearRampedOpacity();

    // The fade factor (0..1) at a normalized location of the entry. Returns
    // 0; 2 for a location outside 0..1 or a null output; 5 without fades.
    SXMediaPlayerError::Type GetFadeValue(unsigned int rate, unsigned int scale, double location, double* value);

    // Transition: stores a copy of the caller's transition (null removes
    // it). Returns 0; 1 when invalid (the second form only needs the lock);
    // 5 when the copy fails (the entry then has none).
    SXMediaPlayerError::Type SetTransition(SXMediaPlayerPlayListEntryTransitionVisual* transition);
    SXMediaPlayerError::Type SetTransitionWithoutObjectValidityCheck(
        SXMediaPlayerPlayListEntryTransitionVisual* transition);
    // The attached transition (owned by the entry), or null.
    SXMediaPlayerPlayListEntryTransitionVisual* GetTransition() const { return transition_; }

    // Makes the silence the audible twin of this entry: its video time base,
    // length, points and speed ramps. Returns 0; 1 when this entry is
    // invalid; 2 for a null or invalid silence; the first failing step.
    SXMediaPlayerError::Type InitAnalogousSilence(SXMediaPlayerPlayListEntryAudibleSilence* silence);
    bool HasTransition() override;

    // Speed edits that change the shown source frames require a thumbnail
    // refresh.
    SXMediaPlayerError::Type SetSpeed(double speed) override;
    SXMediaPlayerError::Type SetSpeedMultiplier(double multiplier) override;
    SXMediaPlayerError::Type ReverseRampedSpeed() override;
    SXMediaPlayerError::Type TransposeSpeedWindow(unsigned int pr, unsigned int ps, double in, double out, double delta,
                                                  Ramp::WindowTranspositionType type) override;
    SXMediaPlayerError::Type TransposeSpeedWindow(unsigned int pr, unsigned int ps, double delta,
                                                  Ramp::WindowTranspositionType type) override;
    SXMediaPlayerError::Type SetSpeedMultiplierMaintainingWindowDuration(unsigned int pr, unsigned int ps, double in,
                                                                         double out, double multiplier,
                                                                         Ramp::WindowScaleType type) override;
    SXMediaPlayerError::Type SetSpeedMultiplierMaintainingWindowDuration(unsigned int pr, unsigned int ps,
                                                                         double multiplier,
                                                                         Ramp::WindowScaleType type) override;

    SXMediaPlayerError::Type GetEntryVisualizationAsset(unsigned int width, unsigned int height,
                                                        SXMediaPlayerEnums::ColorSpace colorSpace,
                                                        SXMediaPlayerEnums::BitDepth bitDepth, unsigned int numStreams,
                                                        bool imageWanted,
                                                        SXMediaPlayerPlayListEntryVisualizationAsset* asset) override;
    SXMediaPlayerError::Type ReleaseEntryVisualizationAsset(
        SXMediaPlayerPlayListEntryVisualizationAsset* asset) override;
    // Also takes over a copy of the template's transition. 2 for a template
    // that is null or not visual.
    SXMediaPlayerError::Type AssumeTemplatedProperties(SXMediaPlayerPlayListEntry* t, unsigned int pr, unsigned int ps,
                                                       ReplaceType type) override;

    // Time-code texts of the points and lengths; the forms without a time
    // base use the entry's own. Return 0; 2 for a null text or a format
    // outside 1..4; a length query's failure.
    virtual SXMediaPlayerError::Type GetPointIn(SXMediaPlayerEnums::TemporalInformationFormat format,
                                                std::string* text);
    virtual SXMediaPlayerError::Type GetPointIn(unsigned int rate, unsigned int scale,
                                                SXMediaPlayerEnums::TemporalInformationFormat format,
                                                std::string* text);
    virtual SXMediaPlayerError::Type GetPointOut(SXMediaPlayerEnums::TemporalInformationFormat format,
                                                 std::string* text);
    virtual SXMediaPlayerError::Type GetPointOut(unsigned int rate, unsigned int scale,
                                                 SXMediaPlayerEnums::TemporalInformationFormat format,
                                                 std::string* text);

    // Whether the source's frames are shown at their own, uneven times
    // rather than at a constant rate (a variable-rate movie); false here.
    virtual bool HasUnevenFrameTimes() const { return false; }

    // Mapping through the effective speed ramp (the template alternate one
    // while either template flag is set); the ramp's status and result.
    virtual SXMediaPlayerError::Type MapPlaybackFrameIndexToSourceFrameIndex(unsigned int rate, unsigned int scale,
                                                                             unsigned int playbackFrame,
                                                                             unsigned int* sourceFrame);
    virtual SXMediaPlayerError::Type MapPlaybackFrameIndexToSourceFrameIndex(unsigned int rate, unsigned int scale,
                                                                             double in, double out,
                                                                             unsigned int playbackFrame,
                                                                             unsigned int* sourceFrame);
    virtual SXMediaPlayerError::Type MapPlaybackFrameIndexToSourceFrameIndexReal(unsigned int rate, unsigned int scale,
                                                                                 unsigned int playbackFrame,
                                                                                 double* sourceFrame);
    virtual SXMediaPlayerError::Type MapPlaybackFrameIndexToSourceFrameIndexReal(unsigned int rate, unsigned int scale,
                                                                                 double in, double out,
                                                                                 unsigned int playbackFrame,
                                                                                 double* sourceFrame);
    virtual SXMediaPlayerError::Type MapPlaybackLocationToSourceFrameIndexAllowingSubframes(unsigned int rate,
                                                                                            unsigned int scale,
                                                                                            double location,
                                                                                            unsigned int* sourceFrame);
    virtual SXMediaPlayerError::Type MapPlaybackLocationToSourceLocation(unsigned int rate, unsigned int scale,
                                                                         double location, double* sourceLocation);
    virtual SXMediaPlayerError::Type MapSourceFrameIndexToNormalizedPlaybackLocation(unsigned int rate,
                                                                                     unsigned int scale,
                                                                                     unsigned int sourceFrame,
                                                                                     double* location);
    virtual SXMediaPlayerError::Type MapNormalizedSourceLocationToNormalizedPlaybackLocation(unsigned int rate,
                                                                                             unsigned int scale,
                                                                                             double sourceLocation,
                                                                                             double* location);
    // The whole source's length at the playlist's rate.
    virtual SXMediaPlayerError::Type GetTotalNumFrames(unsigned int rate, unsigned int scale, unsigned int* frames);
    virtual SXMediaPlayerError::Type GetTotalNumFramesReal(unsigned int rate, unsigned int scale, double* frames);
    virtual SXMediaPlayerError::Type GetTotalNumFrames(SXMediaPlayerEnums::TemporalInformationFormat format,
                                                       std::string* text);
    virtual SXMediaPlayerError::Type GetTotalNumFrames(unsigned int rate, unsigned int scale,
                                                       SXMediaPlayerEnums::TemporalInformationFormat format,
                                                       std::string* text);
    // The length between the points (or the caller's) at the playlist's rate.
    virtual SXMediaPlayerError::Type GetNumPlayableFrames(unsigned int rate, unsigned int scale, unsigned int* frames);
    virtual SXMediaPlayerError::Type GetNumPlayableFrames(unsigned int rate, unsigned int scale, double in, double out,
                                                          unsigned int* frames);
    virtual SXMediaPlayerError::Type GetNumPlayableFrames(SXMediaPlayerEnums::TemporalInformationFormat format,
                                                          std::string* text);
    virtual SXMediaPlayerError::Type GetNumPlayableFrames(unsigned int rate, unsigned int scale,
                                                          SXMediaPlayerEnums::TemporalInformationFormat format,
                                                          std::string* text);
    // Seconds between two points. Returns 0; 2 for a bad range, a null
    // output or a zero time base.
    virtual SXMediaPlayerError::Type GetDurationSeconds(unsigned int rate, unsigned int scale, double from, double to,
                                                        double* seconds);
    // The points as frames of the total length, rounded; each optional.
    virtual SXMediaPlayerError::Type GetTrimPoints(unsigned int rate, unsigned int scale, unsigned int* in,
                                                   unsigned int* out);
    // Makes the cached thumbnail for the request (taking the thumbnail lock
    // when asked). Returns 0 (also when making it failed: the failure is
    // remembered and not retried for the same request); 1 when invalid; 5
    // when the same request failed before; 2 for a zero size.
    virtual SXMediaPlayerError::Type LoadThumbnail(unsigned int width, unsigned int height,
                                                   SXMediaPlayerEnums::ColorSpace colorSpace,
                                                   SXMediaPlayerEnums::BitDepth bitDepth, unsigned int numStreams,
                                                   bool takeLock) = 0;
    // Fills the image with the entry's picture for the request.
    virtual SXMediaPlayerError::Type GetThumbnail(unsigned int width, unsigned int height,
                                                  SXMediaPlayerEnums::ColorSpace colorSpace,
                                                  SXMediaPlayerEnums::BitDepth bitDepth, unsigned int numStreams,
                                                  SXMediaPlayerImage* image, bool takeLock) = 0;
    // Stores the refresh-required flag. Returns 0; 1 when invalid; 4 when
    // asked to refresh a template entry restricted 1 or 2.
    virtual SXMediaPlayerError::Type InvalidateThumbnail(bool refresh);
    virtual bool ThumbnailRefreshRequired();

protected:
    SXMediaPlayerError::Type GetFrameData(unsigned int* rate, unsigned int* scale, unsigned int* frames) override;
    SXMediaPlayerError::Type GetTotalFrameCountForPoints(unsigned int* total) override;

    // Stores a time base set from outside. Returns 0; 1 when invalid; 2
    // when either is 0 (nothing changes).
    SXMediaPlayerError::Type StoreFrameRateAndScale(unsigned int rate, unsigned int scale);
    // Takes over what a replacement keeps of the entry it replaces: the
    // placement (origin, parallax, scaling, opacity and its ramp, fades),
    // the entry index, points, identity, both speed ramps with their cached
    // points and template flags, and the template restriction. The
    // abstracted points become 0 and 1.
    void TakeTemplatedPlacement(const SXMediaPlayerPlayListEntryVisual& t);
    // Writes this class's node (used by the kinds under "BaseClass").
    SXMediaPlayerError::Type SerializeVisual(SXMediaPlayerSerializationObject* node);
    // Reads a reader's "BaseClass" node with SelectiveDeserialize, as long as
    // its tag names a class above the reader's: the plain entry for this
    // class's reader, also this class for a kind's (`readerIsKind`).
    // Returns 2 for any other tag: a base naming the reader's own class or a
    // kind would read the entry into itself again, and a title, which reads
    // under its thumbnail lock, would wait on itself.
    SXMediaPlayerError::Type DeserializeBase(SXMediaPlayerSerializationObject* base, bool readerIsKind);
    // The common part of every kind's LoadThumbnail (the caller holds the
    // thumbnail lock or asked for it).
    SXMediaPlayerError::Type LoadThumbnailCommon(unsigned int width, unsigned int height,
                                                 SXMediaPlayerEnums::ColorSpace colorSpace,
                                                 SXMediaPlayerEnums::BitDepth bitDepth, unsigned int numStreams,
                                                 bool takeLock);
    // Runs `op()` holding the thumbnail lock when `takeLock` is set; its
    // status.
    SXMediaPlayerError::Type UnderThumbnailLock(bool takeLock, const std::function<SXMediaPlayerError::Type()>& op);
    // Lends the cached thumbnail to the asset, loading it first when the
    // request differs, a refresh is due or there is none.
    void LendThumbnail(unsigned int width, unsigned int height, SXMediaPlayerEnums::ColorSpace colorSpace,
                       SXMediaPlayerEnums::BitDepth bitDepth, unsigned int numStreams,
                       SXMediaPlayerPlayListEntryVisualizationAsset* asset);

    unsigned int frameScale_ = 0;
    unsigned int frameRate_ = 0;
    unsigned int frameWidth_ = 0;
    unsigned int frameHeight_ = 0;
    unsigned int numStreams_ = 1;
    SXMediaPlayerPlayListEntryTransitionVisual* transition_ = nullptr;  // owned
    double originX_ = 0;
    double originY_ = 0;
    double parallax_ = 0;
    double horizontalSF_ = 1.0;
    double verticalSF_ = 1.0;
    AutoFit autoFit_ = AutoFitFillAndCenterCrop;
    UndefinedSourceFrameHandling undefinedSourceFrameHandling_ = UndefinedSourceFrameHandlingNothing;
    SXMediaPlayerEnums::CardinalRotation cardinalRotation_ = SXMediaPlayerEnums::CARDINALROTATION_NONE;
    bool useImplicitAlphaForCompositing_ = false;
    SXMediaPlayerImage* thumbnail_ = nullptr;  // owned; guarded by thumbnailLock_
    pthread_mutex_t thumbnailLock_;
    bool thumbnailLockReady_ = false;
    // The five values of a thumbnail request (all 0: none).
    struct ThumbnailRequest {
        unsigned int width = 0;
        unsigned int height = 0;
        unsigned int colorSpace = 0;
        unsigned int bitDepth = 0;
        unsigned int numStreams = 0;
        bool operator==(const ThumbnailRequest& o) const {
            return width == o.width && height == o.height && colorSpace == o.colorSpace && bitDepth == o.bitDepth &&
                   numStreams == o.numStreams;
        }
        bool operator!=(const ThumbnailRequest& o) const { return !(*this == o); }
    };
    // Whether making the thumbnail for this very request failed before: a
    // failure is not retried for the same request, but never blocks another
    // one (a picture too small to draw may fail where a larger one works).
    // The caller holds the thumbnail lock.
    bool ThumbnailFailedFor(const ThumbnailRequest& request) const {
        return thumbnailFailed_ && thumbnailFailedRequest_ == request;
    }
    bool thumbnailFailed_ = false;             // guarded by thumbnailLock_
    ThumbnailRequest thumbnailFailedRequest_;  // the request that failed; guarded by thumbnailLock_
    // The request the cached thumbnail was made for; guarded by thumbnailLock_.
    ThumbnailRequest thumbnailRequest_;
    double opacity_ = 1.0;
    SXMediaPlayerNormalizedRamp rampedOpacity_;
    double fadeInSeconds_ = 0;
    double fadeOutSeconds_ = 0;
    std::string startingTimeCode_;
    unsigned int startingTimeCodeBase_ = 1;
    bool startingTimeCodeDropFrame_ = false;
    bool thumbnailRefreshRequired_ = true;  // guarded by thumbnailLock_

private:
    // Deletes the transition and the cached image (destructor, assignment).
    void DeleteTransition();
    template <typename Op>
    SXMediaPlayerError::Type WithEffectiveRamp(unsigned int rate, unsigned int scale, Op op);
    SXMediaPlayerError::Type TimeCodeOfPoint(unsigned int rate, unsigned int scale,
                                             SXMediaPlayerEnums::TemporalInformationFormat format, double point,
                                             std::string* text);
    template <typename Count>
    SXMediaPlayerError::Type TimeCodeOfCount(unsigned int rate, unsigned int scale,
                                             SXMediaPlayerEnums::TemporalInformationFormat format, Count count,
                                             std::string* text);
};

class SXMediaPlayerPlayListEntryVisualFixedLengthSource : public SXMediaPlayerPlayListEntryVisual {
public:
    static constexpr const char* kClassName = "SXMediaPlayerPlayListEntryVisualFixedLengthSource";

    SXMediaPlayerPlayListEntryVisualFixedLengthSource() = default;
    SXMediaPlayerPlayListEntryVisualFixedLengthSource(const SXMediaPlayerPlayListEntryVisualFixedLengthSource&) =
        default;
    SXMediaPlayerPlayListEntryVisualFixedLengthSource& operator=(
        const SXMediaPlayerPlayListEntryVisualFixedLengthSource&) = default;
    ~SXMediaPlayerPlayListEntryVisualFixedLengthSource() override = 0;
};

// The layers of a visual render record: one node per picture source visible
// at a playlist frame (a video frame, a still image, a solid colour, a title,
// an optical-flow in-between frame, a telemetry overlay), with its geometry,
// opacity, effects and the GUIDs that name its images in the render pipeline.
// Each kind comes in a sync variant (images filled in directly by the
// synchronous path), a collision-detection variant (the entry that made it)
// and, for video, solid colour and title, a cut-point-slip variant.
//
// The nested request classes (import properties for video and stills, render
// properties for colours, titles and overlays) are what the pipeline's source
// stages are asked for; each is keyed by the text of one of its GUIDs.
//
// Ownership: a node owns its effect properties, alpha masks, time mapper,
// importer user data and telemetry entry, and deletes them in Clear and in
// its destructor. Assignments move those owned parts out of the source (the
// source's pointers become null) and copy everything else; a target's own
// parts are released first. The sync images are lent by the pipeline, never
// owned. Threading: none of its own; the record that holds a node guards it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kavro/entries/SXMediaPlayerStringAttribute.h"
#include "kavro/entries/SXMediaPlayerTelemetryOverlay.h"
#include "kavro/playlist/SXMediaPlayerCrossPlatformGUID.h"
#include "kavro/playlist/SXMediaPlayerEnums.h"
#include "kavro/playlist/SXMediaPlayerError.h"
#include "kavro/playlist/SXMediaPlayerKeyedQueueEntry.h"
#include "kavro/serialization/SXMediaPlayerImporterUserData.h"

class SXMediaPlayerEffectProperty;

// An owning pointer of the render requests whose copy takes the object over
// from the source (the source's pointer becomes null): a request copied into
// a pipeline queue carries its importer user data or telemetry entry along.
template <typename T>
class SXMediaPlayerTakeOverPointer {
public:
    SXMediaPlayerTakeOverPointer() = default;
    SXMediaPlayerTakeOverPointer(const SXMediaPlayerTakeOverPointer& other) : object_(other.object_) {
        const_cast<SXMediaPlayerTakeOverPointer&>(other).object_ = nullptr;
    }
    // Deletes the held object and takes `other`'s over; assigning a pointer
    // to itself changes nothing.
    SXMediaPlayerTakeOverPointer& operator=(const SXMediaPlayerTakeOverPointer& other) {
        if (this != &other)
            reset(const_cast<SXMediaPlayerTakeOverPointer&>(other).release());
        return *this;
    }
    ~SXMediaPlayerTakeOverPointer() { delete object_; }

    operator T*() const { return object_; }
    T* get() const { return object_; }
    T* operator->() const { return object_; }
    // Deletes the held object and holds `object`.
    void reset(T* object) {
        if (object != object_)
            delete object_;
        object_ = object;
    }
    // Hands the object over; null is held from then on.
    T* release() {
        T* taken = object_;
        object_ = nullptr;
        return taken;
    }

private:
    T* object_ = nullptr;
};
// A render request's own overlay entry: a copy of the holder holds its own
// shallow copy of the entry (SXMediaPlayerTelemetryOverlay::Copy, sharing the
// gauges and carrying the change stamp; none when the entry has no overlay
// yet); the held entry is deleted with the holder or when it is replaced.
// A move hands the entry over.
class SXMediaPlayerTelemetryEntryCopyHolder {
public:
    SXMediaPlayerTelemetryEntryCopyHolder() = default;
    SXMediaPlayerTelemetryEntryCopyHolder(const SXMediaPlayerTelemetryEntryCopyHolder& other);
    SXMediaPlayerTelemetryEntryCopyHolder& operator=(const SXMediaPlayerTelemetryEntryCopyHolder& other);
    SXMediaPlayerTelemetryEntryCopyHolder(SXMediaPlayerTelemetryEntryCopyHolder&& other) noexcept = default;
    SXMediaPlayerTelemetryEntryCopyHolder& operator=(SXMediaPlayerTelemetryEntryCopyHolder&& other) noexcept = default;
    ~SXMediaPlayerTelemetryEntryCopyHolder() = default;

    operator SXMediaPlayerTelemetryOverlay*() const { return entry_.get(); }
    SXMediaPlayerTelemetryOverlay* get() const { return entry_.get(); }
    SXMediaPlayerTelemetryOverlay* operator->() const { return entry_.get(); }
    // Deletes the held entry and holds `entry`.
    void reset(SXMediaPlayerTelemetryOverlay* entry);

private:
    std::unique_ptr<SXMediaPlayerTelemetryOverlay> entry_;
};

class SXMediaPlayerImage;
class SXMediaPlayerPlayListEntryVisual;
class SXMediaPlayerPlayListRenderInfoTimeMapper;

class SXMediaPlayerPlayListRenderInfoVisualNode {
public:
    // The node kinds, single bits (GetType).
    enum Type : unsigned int {
        TypeVideo = 1,
        TypeSolidColor = 2,
        TypeTitle = 4,
        TypeStillImageSet = 8,
        TypePixelGenerator = 16,
        TypeTelemetryOverlay = 32,
    };

    SXMediaPlayerPlayListRenderInfoVisualNode() = default;
    SXMediaPlayerPlayListRenderInfoVisualNode(const SXMediaPlayerPlayListRenderInfoVisualNode&) = delete;
    // Copies the layer's members and moves its effect list, alpha masks and
    // time mapper out of `other` (see the file comment).
    SXMediaPlayerPlayListRenderInfoVisualNode& operator=(const SXMediaPlayerPlayListRenderInfoVisualNode& other);
    // Runs the base Clear.
    virtual ~SXMediaPlayerPlayListRenderInfoVisualNode();

    virtual unsigned int GetType() const = 0;
    // Resets the layer for reuse: opacity 1, no parallax, effects, masks or
    // time mapper, origin 0 and scale 1; the GUIDs and the playlist frame
    // index stay.
    virtual void Clear();
    // Prints the two eye GUIDs.
    virtual void DebugOutput();

    // Turns a requested resolution (1 full, 2 half, 3 quarter, 4 eighth) and
    // scaling factors into the resolution an importer decodes at and the
    // factors left to apply afterwards. An importer that decodes at several
    // resolutions natively decodes smaller when the factors shrink the image
    // enough; one that decodes only at full size takes the reduction into
    // the factors. Returns 0 with the three outputs written; 2 (nothing
    // written) for a factor that is 0 or less or not a number, or a null
    // output.
    static SXMediaPlayerError::Type DeriveRenderResolutions(SXMediaPlayerEnums::Resolution requested,
                                                            double horizontalScale, double verticalScale,
                                                            bool nativeMultiResolution,
                                                            SXMediaPlayerEnums::Resolution* resolution,
                                                            double* horizontalOut, double* verticalOut);

    double opacity = 1.0;   // effective opacity of the layer
    double parallax = 0.0;  // stereo parallax in output pixels
    bool ignoreParallax = false;
    std::vector<SXMediaPlayerEffectProperty*> effectProperties;  // owned
    double originX = 0.0, originY = 0.0;                         // output pixels
    bool ignoreOrigin = false;
    // The resolution the origin is expressed at; 0 is full size, unscaled.
    SXMediaPlayerEnums::Resolution originResolution = SXMediaPlayerEnums::RESOLUTION_NONE;
    double scaleX = 1.0, scaleY = 1.0;
    SXMediaPlayerEnums::CardinalRotation cardinalRotation = SXMediaPlayerEnums::CARDINALROTATION_NONE;
    SXMediaPlayerImage* alphaMaskLeft = nullptr;   // owned; alpha-only
    SXMediaPlayerImage* alphaMaskRight = nullptr;  // owned; alpha-only
    bool useImplicitAlpha = false;
    // The layer's colours are premultiplied by its alpha (the overlay
    // drawing's pixels): blended as such when its alpha is used.
    bool premultipliedAlpha = false;
    SXMediaPlayerCrossPlatformGUID entryGUID;  // the entry that made the layer
    unsigned int playListFrameIndex = 0;
    SXMediaPlayerCrossPlatformGUID leftEyeGUID;   // the left-eye (or only) image
    SXMediaPlayerCrossPlatformGUID rightEyeGUID;  // the right-eye image
    bool leftEyeComposited = false, rightEyeComposited = false;
    SXMediaPlayerEnums::Resolution decodeResolution = SXMediaPlayerEnums::RESOLUTION_NONE;
    unsigned int sourceFrameWidth = 0, sourceFrameHeight = 0;
    SXMediaPlayerPlayListRenderInfoTimeMapper* timeMapper = nullptr;  // owned

protected:
    // The members Clear resets, without the virtual call.
    void ClearBase();
};

class SXMediaPlayerPlayListRenderInfoVisualNodeStillImageSet : public SXMediaPlayerPlayListRenderInfoVisualNode {
public:
    // A request to import one image of a set, keyed by the set GUID.
    class ImportProperties : public SXMediaPlayerKeyedQueueEntry<std::string> {
    public:
        // A copy takes over `other`'s importer user data.
        ImportProperties() = default;

        std::string GetKey() const override { return setGUID.Get(); }
        virtual void SetImporterUserData(SXMediaPlayerImporterUserData* data) { importerUserData.reset(data); }
        virtual SXMediaPlayerImporterUserData* GetImporterUserData() { return importerUserData.release(); }
        // As the video request's; the screennail size stays as well.
        virtual void Clear();
        // Prints nothing.
        virtual void DebugOutput() const {}

        std::string fileName;
        unsigned int imageFourCC = 0;
        unsigned int sourceWidth = 0, sourceHeight = 0;
        unsigned int screennailWidth = 0, screennailHeight = 0;
        unsigned int numImages = 0;
        double scaleX = 1.0, scaleY = 1.0;
        SXMediaPlayerCrossPlatformGUID setGUID;
        SXMediaPlayerCrossPlatformGUID leftEyeGUID, rightEyeGUID;
        unsigned int playListFrameIndex = 0;
        SXMediaPlayerEnums::ColorSpace colorSpace = SXMediaPlayerEnums::COLORSPACE_BGRA;
        SXMediaPlayerEnums::ColorSpace colorSpaceGPU = SXMediaPlayerEnums::COLORSPACE_RGBA;
        SXMediaPlayerEnums::BitDepth bitDepth = SXMediaPlayerEnums::BITDEPTH_8;
        SXMediaPlayerEnums::Resolution decodeResolution = SXMediaPlayerEnums::RESOLUTION_NONE;
        bool stereo = false;
        SXMediaPlayerCrossPlatformGUID entryGUID;
        // Values the import framework only copies on to video requests.
        uint32_t carriedValue32 = 0;
        uint64_t carriedValue64 = 0;
        SXMediaPlayerTakeOverPointer<SXMediaPlayerImporterUserData> importerUserData;
    };

    SXMediaPlayerPlayListRenderInfoVisualNodeStillImageSet() = default;
    ~SXMediaPlayerPlayListRenderInfoVisualNodeStillImageSet() override;
    SXMediaPlayerPlayListRenderInfoVisualNodeStillImageSet& operator=(
        const SXMediaPlayerPlayListRenderInfoVisualNodeStillImageSet& other);

    unsigned int GetType() const override { return TypeStillImageSet; }
    void Clear() override;
    // Fills the import request; the importer user data stays here. Nothing
    // for null.
    virtual void GetImportProperties(ImportProperties* request);

    std::string fileName;          // the current image
    unsigned int imageFourCC = 0;  // "jpeg", "png " or "unkn"
    unsigned int numImages = 0;
    unsigned int screennailWidth = 0, screennailHeight = 0;
    SXMediaPlayerCrossPlatformGUID setGUID;
    SXMediaPlayerImporterUserData* importerUserData = nullptr;  // owned
    std::vector<std::string> filePathSet;

private:
    void ClearStillImageSet();
};

class SXMediaPlayerPlayListRenderInfoVisualNodeVideo : public SXMediaPlayerPlayListRenderInfoVisualNode {
public:
    // A request to import one video frame, keyed by the import GUID.
    class ImportProperties : public SXMediaPlayerKeyedQueueEntry<std::string> {
    public:
        // A copy takes over `other`'s importer user data.
        ImportProperties() = default;
        // A video request for a still: the still's fields, source frame 0, no
        // swapped eyes, no track or position, the still flag set; the still
        // request's importer user data is taken over.
        explicit ImportProperties(SXMediaPlayerPlayListRenderInfoVisualNodeStillImageSet::ImportProperties& still);

        std::string GetKey() const override { return importGUID.Get(); }
        // Deletes the held object and stores `data`.
        virtual void SetImporterUserData(SXMediaPlayerImporterUserData* data) { importerUserData.reset(data); }
        // Hands the held object over (the member becomes null).
        virtual SXMediaPlayerImporterUserData* GetImporterUserData() { return importerUserData.release(); }
        // Resets the source description; the GUIDs, the playlist frame index
        // and the importer user data stay.
        virtual void Clear();
        // Prints the file name, frame, codec, resolution, flags and format
        // (no line end).
        virtual void DebugOutput() const;

        std::string fileName;
        unsigned long long sourceFrameIndex = 0;
        unsigned int codecFourCC = 0;
        bool swapEyes = false;
        unsigned int originalNumFrames = 0;
        unsigned int sourceWidth = 0, sourceHeight = 0;
        double scaleX = 1.0, scaleY = 1.0;
        SXMediaPlayerCrossPlatformGUID importGUID;
        SXMediaPlayerCrossPlatformGUID leftEyeGUID, rightEyeGUID;
        bool stillSource = false;
        unsigned int playListFrameIndex = 0;
        SXMediaPlayerEnums::ColorSpace colorSpace = SXMediaPlayerEnums::COLORSPACE_BGRA;
        SXMediaPlayerEnums::ColorSpace colorSpaceGPU = SXMediaPlayerEnums::COLORSPACE_RGBA;
        SXMediaPlayerEnums::BitDepth bitDepth = SXMediaPlayerEnums::BITDEPTH_8;
        SXMediaPlayerEnums::Resolution decodeResolution = SXMediaPlayerEnums::RESOLUTION_NONE;
        bool stereo = false;
        SXMediaPlayerCrossPlatformGUID entryGUID;
        unsigned int visualTrackIndex = ~0u, trackPosition = ~0u;
        uint32_t carriedValue32 = 0;  // copied from still requests, read by no one
        uint64_t carriedValue64 = 0;  // copied from still requests, read by no one
        SXMediaPlayerTakeOverPointer<SXMediaPlayerImporterUserData> importerUserData;
    };

    SXMediaPlayerPlayListRenderInfoVisualNodeVideo() = default;
    ~SXMediaPlayerPlayListRenderInfoVisualNodeVideo() override;
    // The base assignment, the source description copied and the importer
    // user data moved; the still-source flag becomes false.
    SXMediaPlayerPlayListRenderInfoVisualNodeVideo& operator=(
        const SXMediaPlayerPlayListRenderInfoVisualNodeVideo& other);
    // A video layer showing a still of the set (still source true).
    SXMediaPlayerPlayListRenderInfoVisualNodeVideo& operator=(
        const SXMediaPlayerPlayListRenderInfoVisualNodeStillImageSet& other);

    unsigned int GetType() const override { return TypeVideo; }
    void Clear() override;
    // Rewrites `target` as a still-image-set node of this node's source and
    // moves the importer user data into it; nothing for null.
    virtual void ConvertToStillImageSetNode(SXMediaPlayerPlayListRenderInfoVisualNodeStillImageSet* target);
    // Fills the import request; a code "SXHD" (either byte order) moves the
    // importer user data into it. Nothing for null.
    virtual void GetImportProperties(ImportProperties* request);

    std::string fileName;
    unsigned int sourceFrameIndex = 0;
    unsigned int codecFourCC = 0;
    unsigned int originalNumFrames = 0;
    unsigned int visualTrackIndex = ~0u;  // all ones: none
    unsigned int trackPosition = ~0u;     // the entry's position in its track
    bool stillSource = false;             // made from a still-image-set node
    SXMediaPlayerCrossPlatformGUID importGUID;
    SXMediaPlayerImporterUserData* importerUserData = nullptr;  // owned
    bool swapEyes = false;

private:
    void ClearVideo();
};

class SXMediaPlayerPlayListRenderInfoVisualNodeSolidColor : public SXMediaPlayerPlayListRenderInfoVisualNode {
public:
    // A request to render a colour plate, keyed by the left-eye GUID.
    class RenderProperties : public SXMediaPlayerKeyedQueueEntry<std::string> {
    public:
        std::string GetKey() const override { return leftEyeGUID.Get(); }

        double red = 0.0, green = 0.0, blue = 0.0, alpha = 0.0;
        SXMediaPlayerCrossPlatformGUID leftEyeGUID, rightEyeGUID;
        unsigned int playListFrameIndex = 0;
        unsigned int frameWidth = 0, frameHeight = 0;
        SXMediaPlayerEnums::ColorSpace colorSpace = SXMediaPlayerEnums::COLORSPACE_BGRA;
        SXMediaPlayerEnums::BitDepth bitDepth = SXMediaPlayerEnums::BITDEPTH_8;
        SXMediaPlayerEnums::Resolution resolution = SXMediaPlayerEnums::RESOLUTION_NONE;
        bool stereo = false;
    };

    unsigned int GetType() const override { return TypeSolidColor; }
    void Clear() override;
    // "Solid Color - R:..  G:..  B:..  A:.." then the eye GUIDs.
    void DebugOutput() override;

    double red = 0.0, green = 0.0, blue = 0.0, alpha = 0.0;
};

class SXMediaPlayerPlayListRenderInfoVisualNodeTitle : public SXMediaPlayerPlayListRenderInfoVisualNode {
public:
    // A request to render a title, keyed by the left-eye GUID.
    class RenderProperties : public SXMediaPlayerKeyedQueueEntry<std::string> {
    public:
        std::string GetKey() const override { return leftEyeGUID.Get(); }

        std::string titleText;
        SXMediaPlayerStringAttribute attributes;
        double parallax = 0.0;
        double originX = 0.0, originY = 0.0;
        double scaleX = 1.0, scaleY = 1.0;
        SXMediaPlayerCrossPlatformGUID leftEyeGUID, rightEyeGUID;
        unsigned int playListFrameIndex = 0;
        unsigned int frameWidth = 0, frameHeight = 0;
        SXMediaPlayerEnums::ColorSpace colorSpace = SXMediaPlayerEnums::COLORSPACE_BGRA;
        SXMediaPlayerEnums::BitDepth bitDepth = SXMediaPlayerEnums::BITDEPTH_8;
        SXMediaPlayerEnums::Resolution resolution = SXMediaPlayerEnums::RESOLUTION_NONE;
        SXMediaPlayerCrossPlatformGUID entryGUID;
        bool stereo = false;
    };

    unsigned int GetType() const override { return TypeTitle; }
    // Titles print nothing.
    void DebugOutput() override {}
    // Fills the render request; nothing for null.
    void GetRenderProperties(RenderProperties* request) const;

    std::string titleText;
    SXMediaPlayerStringAttribute attributes;
};

class SXMediaPlayerPlayListRenderInfoVisualNodePixelGenerator : public SXMediaPlayerPlayListRenderInfoVisualNode {
public:
    enum GeneratorKind : unsigned int { GeneratorKindNone = 0, GeneratorKindOpticalFlowRetiming = 1 };

    SXMediaPlayerPlayListRenderInfoVisualNodePixelGenerator& operator=(
        const SXMediaPlayerPlayListRenderInfoVisualNodePixelGenerator&) = delete;

    unsigned int GetType() const override { return TypePixelGenerator; }
    void Clear() override;

    unsigned int generatorKind = GeneratorKindNone;
    float sourcePosition = 0.0f;  // the fractional source frame to synthesise
    float retimingScale = 0.0f, retimingStrength = 0.0f;
    float shutterTime = 0.0f, shutterSamples = 0.0f;
    unsigned int automaticShutterTime = 0;  // used as a bool
    unsigned int sourceKind = 0;            // TypeVideo or TypeStillImageSet
    SXMediaPlayerPlayListRenderInfoVisualNodeVideo videoNode;
    SXMediaPlayerPlayListRenderInfoVisualNodeStillImageSet stillImageSetNode;

private:
    void ClearGenerator();
};

class SXMediaPlayerPlayListRenderInfoVisualNodeTelemetryOverlay : public SXMediaPlayerPlayListRenderInfoVisualNode {
public:
    // A request to draw the gauges of one frame, keyed by the left-eye GUID.
    class RenderProperties : public SXMediaPlayerKeyedQueueEntry<std::string> {
    public:
        // A copy (also the copy a queue keeps) holds its own shallow copy of
        // `other`'s telemetry entry.
        RenderProperties() = default;

        std::string GetKey() const override { return leftEyeGUID.Get(); }
        // Deletes the held entry and takes ownership of `entry`.
        virtual void SetTelemetryEntry(SXMediaPlayerTelemetryOverlay* entry) { telemetryEntry.reset(entry); }

        SXMediaPlayerTelemetryEntryCopyHolder telemetryEntry;
        unsigned int telemetryRenderPointMilliseconds = 0;
        SXMediaPlayerCrossPlatformGUID leftEyeGUID, rightEyeGUID;
        unsigned int playListFrameIndex = 0;
        unsigned int frameWidth = 0, frameHeight = 0;
        SXMediaPlayerEnums::ColorSpace colorSpace = SXMediaPlayerEnums::COLORSPACE_BGRA;
        SXMediaPlayerEnums::BitDepth bitDepth = SXMediaPlayerEnums::BITDEPTH_8;
        SXMediaPlayerEnums::Resolution resolution = SXMediaPlayerEnums::RESOLUTION_NONE;
        SXMediaPlayerCrossPlatformGUID entryGUID;
        bool stereo = false;
    };

    SXMediaPlayerPlayListRenderInfoVisualNodeTelemetryOverlay() = default;
    ~SXMediaPlayerPlayListRenderInfoVisualNodeTelemetryOverlay() override;
    // The base assignment, a deep copy of the source's telemetry entry (the
    // target's own is deleted first) and the render point.
    SXMediaPlayerPlayListRenderInfoVisualNodeTelemetryOverlay& operator=(
        const SXMediaPlayerPlayListRenderInfoVisualNodeTelemetryOverlay& other);

    unsigned int GetType() const override { return TypeTelemetryOverlay; }
    void Clear() override;
    // The render point, the entry's own dump, then the eye GUIDs.
    void DebugOutput() override;
    // Fills the request with a shallow copy of the entry, the render point,
    // the eye GUIDs and the frame index; nothing for null.
    virtual void GetRenderProperties(RenderProperties* request);
    // Deletes the held entry and stores `entry`. Returns 0.
    virtual SXMediaPlayerError::Type SetTelemetryEntry(SXMediaPlayerTelemetryOverlay* entry);

    // The source time of the frame in milliseconds: trunc(rate / scale x
    // position x 1000) for a source of `rate` units per frame and `scale`
    // per second at real source frame `position`; 0 for a zero scale or a
    // negative or unrepresentable result.
    static unsigned int RenderPointMilliseconds(unsigned int rate, unsigned int scale, double position);

    unsigned int telemetryRenderPointMilliseconds = 0;
    SXMediaPlayerTelemetryOverlay* telemetryEntry = nullptr;  // owned

private:
    void ClearTelemetry();
};

// Images lent by the synchronous stages; assignments between sync nodes
// move them.
class SXMediaPlayerPlayListRenderInfoVisualNodeSyncExtension {
public:
    SXMediaPlayerPlayListRenderInfoVisualNodeSyncExtension() = default;
    SXMediaPlayerPlayListRenderInfoVisualNodeSyncExtension(
        const SXMediaPlayerPlayListRenderInfoVisualNodeSyncExtension&) = delete;
    SXMediaPlayerPlayListRenderInfoVisualNodeSyncExtension& operator=(
        const SXMediaPlayerPlayListRenderInfoVisualNodeSyncExtension& other);
    // Takes `other`'s two images; its pointers become null.
    void MoveSyncImagesFrom(const SXMediaPlayerPlayListRenderInfoVisualNodeSyncExtension& other);

    SXMediaPlayerImage* leftEyeImage = nullptr;   // not owned
    SXMediaPlayerImage* rightEyeImage = nullptr;  // not owned
};

// The entry a hit-test layer belongs to (not owned).
class SXMediaPlayerPlayListRenderInfoVisualNodeCollisionDetectionExtension {
public:
    SXMediaPlayerPlayListEntryVisual* entry = nullptr;
};

class SXMediaPlayerPlayListRenderInfoVisualNodePixelGeneratorSync;

class SXMediaPlayerPlayListRenderInfoVisualNodeStillImageSetSync
    : public SXMediaPlayerPlayListRenderInfoVisualNodeStillImageSet,
      public SXMediaPlayerPlayListRenderInfoVisualNodeSyncExtension {
public:
    using SXMediaPlayerPlayListRenderInfoVisualNodeStillImageSet::operator=;
    // The generator's embedded still-image-set node; the images stay.
    SXMediaPlayerPlayListRenderInfoVisualNodeStillImageSetSync& operator=(
        const SXMediaPlayerPlayListRenderInfoVisualNodePixelGeneratorSync& other);
};

class SXMediaPlayerPlayListRenderInfoVisualNodePixelGeneratorSync
    : public SXMediaPlayerPlayListRenderInfoVisualNodePixelGenerator,
      public SXMediaPlayerPlayListRenderInfoVisualNodeSyncExtension {};

class SXMediaPlayerPlayListRenderInfoVisualNodeVideoSync
    : public SXMediaPlayerPlayListRenderInfoVisualNodeVideo,
      public SXMediaPlayerPlayListRenderInfoVisualNodeSyncExtension {
public:
    using SXMediaPlayerPlayListRenderInfoVisualNodeVideo::operator=;
    // The video part from the set, then the two images move.
    SXMediaPlayerPlayListRenderInfoVisualNodeVideoSync& operator=(
        const SXMediaPlayerPlayListRenderInfoVisualNodeStillImageSetSync& other);
    // The video part from the generator's embedded video node, then the two
    // images move.
    SXMediaPlayerPlayListRenderInfoVisualNodeVideoSync& operator=(
        const SXMediaPlayerPlayListRenderInfoVisualNodePixelGeneratorSync& other);
    // Also moves the two images into a sync target.
    void ConvertToStillImageSetNode(SXMediaPlayerPlayListRenderInfoVisualNodeStillImageSet* target) override;
};

class SXMediaPlayerPlayListRenderInfoVisualNodeSolidColorSync
    : public SXMediaPlayerPlayListRenderInfoVisualNodeSolidColor,
      public SXMediaPlayerPlayListRenderInfoVisualNodeSyncExtension {};
class SXMediaPlayerPlayListRenderInfoVisualNodeTitleSync
    : public SXMediaPlayerPlayListRenderInfoVisualNodeTitle,
      public SXMediaPlayerPlayListRenderInfoVisualNodeSyncExtension {};
class SXMediaPlayerPlayListRenderInfoVisualNodeTelemetryOverlaySync
    : public SXMediaPlayerPlayListRenderInfoVisualNodeTelemetryOverlay,
      public SXMediaPlayerPlayListRenderInfoVisualNodeSyncExtension {};

class SXMediaPlayerPlayListRenderInfoVisualNodeVideoCutPointSlip
    : public SXMediaPlayerPlayListRenderInfoVisualNodeVideoSync {};
class SXMediaPlayerPlayListRenderInfoVisualNodeSolidColorCutPointSlip
    : public SXMediaPlayerPlayListRenderInfoVisualNodeSolidColorSync {};
class SXMediaPlayerPlayListRenderInfoVisualNodeTitleCutPointSlip
    : public SXMediaPlayerPlayListRenderInfoVisualNodeTitleSync {};

class SXMediaPlayerPlayListRenderInfoVisualNodeVideoCollisionDetection
    : public SXMediaPlayerPlayListRenderInfoVisualNodeVideo,
      public SXMediaPlayerPlayListRenderInfoVisualNodeCollisionDetectionExtension {};
class SXMediaPlayerPlayListRenderInfoVisualNodeStillImageSetCollisionDetection
    : public SXMediaPlayerPlayListRenderInfoVisualNodeStillImageSet,
      public SXMediaPlayerPlayListRenderInfoVisualNodeCollisionDetectionExtension {};
class SXMediaPlayerPlayListRenderInfoVisualNodeSolidColorCollisionDetection
    : public SXMediaPlayerPlayListRenderInfoVisualNodeSolidColor,
      public SXMediaPlayerPlayListRenderInfoVisualNodeCollisionDetectionExtension {};
class SXMediaPlayerPlayListRenderInfoVisualNodeTitleCollisionDetection
    : public SXMediaPlayerPlayListRenderInfoVisualNodeTitle,
      public SXMediaPlayerPlayListRenderInfoVisualNodeCollisionDetectionExtension {};
class SXMediaPlayerPlayListRenderInfoVisualNodeTelemetryOverlayCollisionDetection
    : public SXMediaPlayerPlayListRenderInfoVisualNodeTelemetryOverlay,
      public SXMediaPlayerPlayListRenderInfoVisualNodeCollisionDetectionExtension {};
class SXMediaPlayerPlayListRenderInfoVisualNodePixelGeneratorCollisionDetection
    : public SXMediaPlayerPlayListRenderInfoVisualNodePixelGenerator,
      public SXMediaPlayerPlayListRenderInfoVisualNodeCollisionDetectionExtension {};

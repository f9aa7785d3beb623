// The layers of a visual render record that come from media files, and the
// import requests made from them.
//
// SXMediaPlayerPlayListRenderInfoVisualNode is the base of every layer of
// one output frame: the clip (entry) it comes from, the output frame, the
// GUIDs of its left-eye (or only) and right-eye images, the resolution it
// is decoded at and its scaling factors. The video node adds the source
// frame of a movie file; the still-image-set node the current image of a
// set of stills. The sync forms carry the two images the synchronous path
// fills in.
//
// ImportProperties (nested in the video node) is one import request as it
// travels from the render record through the importer manager's queue to
// an importer; the still-image set's ImportProperties is the request of a
// still, which the manager turns into a video request.
//
// Ownership: a node and a request own their importer user data; copying or
// assigning a request moves the user data to the destination (the source,
// although passed as a constant, is left without it), so exactly one record
// owns it at any time. The sync forms' images are lent, never owned.
// Threading: none; records are used under their render record's lock or by
// one thread at a time (a queue copies requests under its own lock).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "kavro/playlist/SXMediaPlayerCrossPlatformGUID.h"
#include "kavro/playlist/SXMediaPlayerEnums.h"
#include "kavro/playlist/SXMediaPlayerError.h"
#include "kavro/playlist/SXMediaPlayerKeyedQueueEntry.h"
#include "kavro/serialization/SXMediaPlayerImporterUserData.h"

class SXMediaPlayerImage;

class SXMediaPlayerPlayListRenderInfoVisualNode {
public:
    // Node kinds (GetType), one bit each.
    static constexpr unsigned int kTypeVideo = 1;
    static constexpr unsigned int kTypeStillImageSet = 8;

    SXMediaPlayerPlayListRenderInfoVisualNode() = default;
    SXMediaPlayerPlayListRenderInfoVisualNode(const SXMediaPlayerPlayListRenderInfoVisualNode&) = default;
    SXMediaPlayerPlayListRenderInfoVisualNode& operator=(const SXMediaPlayerPlayListRenderInfoVisualNode&) = default;
    virtual ~SXMediaPlayerPlayListRenderInfoVisualNode() = default;

    virtual unsigned int GetType() const = 0;
    // Resets the resolution and the scaling factors; the GUIDs and the
    // playlist frame index stay.
    virtual void Clear();
    // Prints "  Left Eye GUID:%s\n" and "  Right Eye GUID:%s\n".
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

    SXMediaPlayerCrossPlatformGUID entryGUID;  // the clip that made the layer
    unsigned int playListFrameIndex = 0;
    SXMediaPlayerCrossPlatformGUID leftEyeGUID;   // the left-eye (or only) image
    SXMediaPlayerCrossPlatformGUID rightEyeGUID;  // the right-eye image
    SXMediaPlayerEnums::Resolution decodeResolution = SXMediaPlayerEnums::RESOLUTION_NONE;
    unsigned int sourceFrameWidth = 0;
    unsigned int sourceFrameHeight = 0;
    double scaleX = 1.0;
    double scaleY = 1.0;
};

class SXMediaPlayerPlayListRenderInfoVisualNodeStillImageSet : public SXMediaPlayerPlayListRenderInfoVisualNode {
public:
    class ImportProperties;

    SXMediaPlayerPlayListRenderInfoVisualNodeStillImageSet() = default;
    // Copies every field; the importer user data moves to the copy.
    SXMediaPlayerPlayListRenderInfoVisualNodeStillImageSet(
        const SXMediaPlayerPlayListRenderInfoVisualNodeStillImageSet& other);
    SXMediaPlayerPlayListRenderInfoVisualNodeStillImageSet& operator=(
        const SXMediaPlayerPlayListRenderInfoVisualNodeStillImageSet& other);
    ~SXMediaPlayerPlayListRenderInfoVisualNodeStillImageSet() override = default;

    unsigned int GetType() const override { return kTypeStillImageSet; }
    // Fills a still request from the node (nothing for null); the user data
    // stays with the node.
    virtual void GetImportProperties(ImportProperties* properties) const;

    // Takes the user data over (deleting any held before).
    void SetImporterUserData(SXMediaPlayerImporterUserData* data) { importerUserData_.reset(data); }
    // Hands the user data over (null when none); the node holds none after.
    SXMediaPlayerImporterUserData* GetImporterUserData() { return importerUserData_.release(); }
    // The user data, still owned here.
    SXMediaPlayerImporterUserData* PeekImporterUserData() const { return importerUserData_.get(); }

    std::string fileName;  // the current image of the set
    unsigned int imageFourCC = 0;
    unsigned int numImages = 0;
    unsigned int screennailWidth = 0;
    unsigned int screennailHeight = 0;
    SXMediaPlayerCrossPlatformGUID setGUID;  // names the node's import request

private:
    mutable std::unique_ptr<SXMediaPlayerImporterUserData> importerUserData_;
};

class SXMediaPlayerPlayListRenderInfoVisualNodeVideo : public SXMediaPlayerPlayListRenderInfoVisualNode {
public:
    class ImportProperties;

    // All ones: the node is on no visual track, or at no position.
    static constexpr int kNoIndex = -1;

    SXMediaPlayerPlayListRenderInfoVisualNodeVideo() = default;
    // Copies every field; the importer user data moves to the copy.
    SXMediaPlayerPlayListRenderInfoVisualNodeVideo(const SXMediaPlayerPlayListRenderInfoVisualNodeVideo& other);
    SXMediaPlayerPlayListRenderInfoVisualNodeVideo& operator=(
        const SXMediaPlayerPlayListRenderInfoVisualNodeVideo& other);
    ~SXMediaPlayerPlayListRenderInfoVisualNodeVideo() override = default;

    unsigned int GetType() const override { return kTypeVideo; }
    // Fills an import request from the node (nothing for null). Only for the
    // intermediate codec ("SXHD" either way round) does the node's user data
    // move into the request; every other codec leaves it with the node.
    virtual void GetImportProperties(ImportProperties* properties);

    void SetImporterUserData(SXMediaPlayerImporterUserData* data) { importerUserData_.reset(data); }
    SXMediaPlayerImporterUserData* GetImporterUserData() { return importerUserData_.release(); }
    SXMediaPlayerImporterUserData* PeekImporterUserData() const { return importerUserData_.get(); }

    std::string fileName;
    unsigned int sourceFrameIndex = 0;
    unsigned int codecFourCC = 0;
    unsigned int originalNumFrames = 0;
    int visualTrackIndex = kNoIndex;
    int trackPosition = kNoIndex;               // position of the entry within its track
    bool stillSource = false;                   // made from a still-image-set node
    SXMediaPlayerCrossPlatformGUID importGUID;  // names the node's import request
    bool swapEyes = false;

private:
    mutable std::unique_ptr<SXMediaPlayerImporterUserData> importerUserData_;
};

// The two images the synchronous path fills into a node; lent, not owned.
// Assignments between sync nodes move them (the source's become null).
struct SXMediaPlayerPlayListRenderInfoVisualNodeSyncExtension {
    SXMediaPlayerImage* leftEyeImage = nullptr;
    SXMediaPlayerImage* rightEyeImage = nullptr;
};

class SXMediaPlayerPlayListRenderInfoVisualNodeVideoSync
    : public SXMediaPlayerPlayListRenderInfoVisualNodeVideo,
      public SXMediaPlayerPlayListRenderInfoVisualNodeSyncExtension {};

class SXMediaPlayerPlayListRenderInfoVisualNodeStillImageSetSync
    : public SXMediaPlayerPlayListRenderInfoVisualNodeStillImageSet,
      public SXMediaPlayerPlayListRenderInfoVisualNodeSyncExtension {};

// The request of one still image.
class SXMediaPlayerPlayListRenderInfoVisualNodeStillImageSet::ImportProperties
    : public SXMediaPlayerKeyedQueueEntry<std::string> {
public:
    ImportProperties() = default;
    // Copies every field; the user data moves to the copy.
    ImportProperties(const ImportProperties& other);
    ImportProperties& operator=(const ImportProperties& other);
    ~ImportProperties() override = default;

    // The text of the request GUID.
    std::string GetKey() const override { return setGUID.Get(); }
    virtual void SetImporterUserData(SXMediaPlayerImporterUserData* data) { importerUserData.reset(data); }
    virtual SXMediaPlayerImporterUserData* GetImporterUserData() { return importerUserData.release(); }

    std::string fileName;
    unsigned int imageFourCC = 0;
    unsigned int sourceWidth = 0;
    unsigned int sourceHeight = 0;
    unsigned int screennailWidth = 0;
    unsigned int screennailHeight = 0;
    unsigned int numImages = 0;  // images in the set
    double scaleX = 1.0;
    double scaleY = 1.0;
    // Values the import framework only copies on to video requests.
    uint32_t carriedValue32 = 0;
    uint64_t carriedValue64 = 0;
    SXMediaPlayerCrossPlatformGUID setGUID;
    SXMediaPlayerCrossPlatformGUID leftEyeGUID;
    SXMediaPlayerCrossPlatformGUID rightEyeGUID;
    unsigned int playListFrameIndex = 0;
    SXMediaPlayerEnums::ColorSpace colorSpace = SXMediaPlayerEnums::COLORSPACE_BGRA;
    SXMediaPlayerEnums::ColorSpace colorSpaceGPU = SXMediaPlayerEnums::COLORSPACE_RGBA;
    SXMediaPlayerEnums::BitDepth bitDepth = SXMediaPlayerEnums::BITDEPTH_8;
    SXMediaPlayerEnums::Resolution decodeResolution = SXMediaPlayerEnums::RESOLUTION_NONE;
    bool stereo = false;
    SXMediaPlayerCrossPlatformGUID entryGUID;
    // Owned; copies move it (see the file comment).
    mutable std::unique_ptr<SXMediaPlayerImporterUserData> importerUserData;
};

// One import request: which frame of which file to decode, at what
// resolution and in what format, and the GUIDs of the images it becomes.
class SXMediaPlayerPlayListRenderInfoVisualNodeVideo::ImportProperties
    : public SXMediaPlayerKeyedQueueEntry<std::string> {
public:
    using StillImportProperties = SXMediaPlayerPlayListRenderInfoVisualNodeStillImageSet::ImportProperties;

    // Every field at its default, with four fresh GUIDs; no user data.
    ImportProperties() = default;
    // Copies every field (the queue's counter and the GUIDs included), then
    // moves the user data from the source to the copy.
    ImportProperties(const ImportProperties& other);
    // As the copy; the user data held before is deleted first. Assigning a
    // record to itself changes nothing.
    ImportProperties& operator=(const ImportProperties& other);
    // A video request for a still: the still's fields, source frame 0, no
    // swapped eyes, no track or position, the still flag set; the still
    // request's user data is taken over.
    explicit ImportProperties(StillImportProperties& still);
    ~ImportProperties() override = default;

    // The text of the request GUID.
    std::string GetKey() const override { return importGUID.Get(); }
    // Takes the user data over, deleting any held before.
    virtual void SetImporterUserData(SXMediaPlayerImporterUserData* data) { importerUserData.reset(data); }
    // Hands the user data over (null when none); the record holds none after.
    virtual SXMediaPlayerImporterUserData* GetImporterUserData() { return importerUserData.release(); }
    // Resets the request's description to the defaults; the counter, the
    // four GUIDs, the playlist frame index, the carried 64-bit value and the
    // user data stay.
    virtual void Clear();
    // Prints the request on one line, without a line end.
    virtual void DebugOutput() const;

    std::string fileName;
    uint64_t sourceFrameIndex = 0;
    unsigned int codecFourCC = 0;
    bool swapEyes = false;  // the two eyes of a stereo file are swapped
    unsigned int originalNumFrames = 0;
    unsigned int sourceWidth = 0;
    unsigned int sourceHeight = 0;
    double scaleX = 1.0;
    double scaleY = 1.0;
    uint32_t carriedValue32 = 0;                  // copied from still requests, read by no one
    SXMediaPlayerCrossPlatformGUID importGUID;    // the key; names the image
    SXMediaPlayerCrossPlatformGUID leftEyeGUID;   // the left-eye (or only) image
    SXMediaPlayerCrossPlatformGUID rightEyeGUID;  // the right-eye image
    bool stillSource = false;
    unsigned int playListFrameIndex = 0;
    SXMediaPlayerEnums::ColorSpace colorSpace = SXMediaPlayerEnums::COLORSPACE_BGRA;
    SXMediaPlayerEnums::ColorSpace colorSpaceGPU = SXMediaPlayerEnums::COLORSPACE_RGBA;
    SXMediaPlayerEnums::BitDepth bitDepth = SXMediaPlayerEnums::BITDEPTH_8;
    SXMediaPlayerEnums::Resolution decodeResolution = SXMediaPlayerEnums::RESOLUTION_NONE;
    bool stereo = false;
    SXMediaPlayerCrossPlatformGUID entryGUID;  // the clip; importers are kept per clip
    int visualTrackIndex = SXMediaPlayerPlayListRenderInfoVisualNodeVideo::kNoIndex;
    int trackPosition = SXMediaPlayerPlayListRenderInfoVisualNodeVideo::kNoIndex;
    uint64_t carriedValue64 = 0;  // copied from still requests, read by no one
    // Owned; copies move it (see the file comment).
    mutable std::unique_ptr<SXMediaPlayerImporterUserData> importerUserData;

private:
    // Copies every field but the user data.
    void CopyFields(const ImportProperties& other);
};

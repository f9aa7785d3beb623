/*
 * Describes what to draw for a playlist frame, as video or still-image-set nodes, and turns each
 * node into an import request. GetImportProperties copies a node's fields into a request, and a
 * still request can in turn be converted into a video request. Importer user data travels along
 * this path by being handed over, not duplicated, so the order in which nodes and requests are
 * copied decides who holds it. A separate helper picks the decode resolution and adjusts the
 * scales to match it.
 */
#include "kavro/playlist/SXMediaPlayerPlayListRenderInfoVisualNode.h"

#include <cmath>
#include <cstdio>

#include "kavro/playlist/SXMediaPlayerFourCC.h"

using namespace SXMediaPlayerError;
using SXMediaPlayerEnums::Resolution;

using VideoNode = SXMediaPlayerPlayListRenderInfoVisualNodeVideo;
using StillNode = SXMediaPlayerPlayListRenderInfoVisualNodeStillImageSet;

// Resets sizes, scales and decode resolution but leaves both eye GUIDs alone. The scales go back
// to 1.0 because DeriveRenderResolutions refuses a scale of 0.
void SXMediaPlayerPlayListRenderInfoVisualNode::Clear() {
    decodeResolution = SXMediaPlayerEnums::RESOLUTION_NONE;
    sourceFrameWidth = 0;
    sourceFrameHeight = 0;
    scaleX = 1.0;
    scaleY = 1.0;
}

void SXMediaPlayerPlayListRenderInfoVisualNode::DebugOutput() {
    // The string returned by Get is a temporary that lives until printf returns, so c_str() stays
    // valid for the call. An invalid GUID prints as empty text.
    std::printf("  Left Eye GUID:%s\n", leftEyeGUID.Get().c_str());
    std::printf("  Right Eye GUID:%s\n", rightEyeGUID.Get().c_str());
}

// Chooses the resolution to decode at and rescales so that the final picture keeps its size. The
// incoming scales are relative to the requested resolution, the outgoing ones to the chosen one.
// On ERROR_INVALID_ARG none of the outputs is written.
SXMediaPlayerError::Type SXMediaPlayerPlayListRenderInfoVisualNode::DeriveRenderResolutions(
    Resolution requested, double horizontalScale, double verticalScale, bool nativeMultiResolution,
    Resolution* resolution, double* horizontalOut, double* verticalOut) {
    // !(x > 0) also refuses NaN, which would otherwise pass every comparison
    // below and reach the scaler.
    if (!(horizontalScale > 0.0) || !(verticalScale > 0.0) || !resolution || !horizontalOut || !verticalOut)
        return ERROR_INVALID_ARG;
    Resolution result = requested;
    double factor = 1.0;
    if (nativeMultiResolution) {
        // The larger axis decides, so neither scale reaches 1 after a step down and no detail is
        // lost on either axis. Full at 0.2 by 0.1 becomes quarter at 0.8 by 0.4; full at 0.3 by
        // 0.2 becomes half at 0.6 by 0.4. The tests are strict, so exactly 0.5 stays at full.
        // Requests other than half and full pass through unchanged.
        const double larger = std::fmax(horizontalScale, verticalScale);
        if (requested == SXMediaPlayerEnums::RESOLUTION_HALF) {
            if (larger < 0.5) {
                result = SXMediaPlayerEnums::RESOLUTION_QUARTER;
                factor = 2.0;
            }
        } else if (requested == SXMediaPlayerEnums::RESOLUTION_FULL) {
            if (larger < 0.25) {
                result = SXMediaPlayerEnums::RESOLUTION_QUARTER;
                factor = 4.0;
            } else if (larger < 0.5) {
                result = SXMediaPlayerEnums::RESOLUTION_HALF;
                factor = 2.0;
            }
        }
    } else {
        // Without native multi-resolution support the source is decoded at full size, and the
        // requested reduction moves into the scale: half at 0.8 becomes full at 0.4. A request not
        // listed below keeps factor 1.
        result = SXMediaPlayerEnums::RESOLUTION_FULL;
        switch (requested) {
            case SXMediaPlayerEnums::RESOLUTION_HALF:
                factor = 0.5;
                break;
            case SXMediaPlayerEnums::RESOLUTION_QUARTER:
                factor = 0.25;
                break;
            case SXMediaPlayerEnums::RESOLUTION_EIGHTH:
                factor = 0.125;
                break;
            default:
                break;
        }
    }
    *resolution = result;
    *horizontalOut = horizontalScale * factor;
    *verticalOut = verticalScale * factor;
    return ERROR_OKAY;
}

// Still-image set node and its request.

StillNode::SXMediaPlayerPlayListRenderInfoVisualNodeStillImageSet(const StillNode& other)
    : SXMediaPlayerPlayListRenderInfoVisualNode(other),
      fileName(other.fileName),
      imageFourCC(other.imageFourCC),
      numImages(other.numImages),
      screennailWidth(other.screennailWidth),
      screennailHeight(other.screennailHeight),
      setGUID(other.setGUID),
      importerUserData_(std::move(other.importerUserData_)) {}

// The fields are listed by hand here and in the copy constructor, so a new member must be added to
// both. Importer user data is passed on with std::move even though the source is const.
StillNode& StillNode::operator=(const StillNode& other) {
    if (this == &other)
        return *this;
    SXMediaPlayerPlayListRenderInfoVisualNode::operator=(other);
    fileName = other.fileName;
    imageFourCC = other.imageFourCC;
    numImages = other.numImages;
    screennailWidth = other.screennailWidth;
    screennailHeight = other.screennailHeight;
    setGUID = other.setGUID;
    importerUserData_ = std::move(other.importerUserData_);
    return *this;
}

// Fills only what the node knows. Colour spaces, bit depth, stereo, entryGUID, the carried values
// and the importer user data keep whatever the request already held.
void StillNode::GetImportProperties(ImportProperties* properties) const {
    if (!properties)
        return;
    properties->fileName = fileName;
    properties->imageFourCC = imageFourCC;
    properties->setGUID = setGUID;
    properties->leftEyeGUID = leftEyeGUID;
    properties->rightEyeGUID = rightEyeGUID;
    properties->playListFrameIndex = playListFrameIndex;
    properties->decodeResolution = decodeResolution;
    properties->sourceWidth = sourceFrameWidth;
    properties->sourceHeight = sourceFrameHeight;
    properties->screennailWidth = screennailWidth;
    properties->screennailHeight = screennailHeight;
    properties->numImages = numImages;
    properties->scaleX = scaleX;
    properties->scaleY = scaleY;
}

// Delegates to the assignment operator so that the field list exists once. The members are
// default-constructed first and then overwritten.
StillNode::ImportProperties::ImportProperties(const ImportProperties& other)
    : SXMediaPlayerKeyedQueueEntry<std::string>(other) {
    *this = other;
}

StillNode::ImportProperties& StillNode::ImportProperties::operator=(const ImportProperties& other) {
    if (this == &other)
        return *this;
    SXMediaPlayerKeyedQueueEntry<std::string>::operator=(other);
    fileName = other.fileName;
    imageFourCC = other.imageFourCC;
    sourceWidth = other.sourceWidth;
    sourceHeight = other.sourceHeight;
    screennailWidth = other.screennailWidth;
    screennailHeight = other.screennailHeight;
    numImages = other.numImages;
    scaleX = other.scaleX;
    scaleY = other.scaleY;
    carriedValue32 = other.carriedValue32;
    carriedValue64 = other.carriedValue64;
    setGUID = other.setGUID;
    leftEyeGUID = other.leftEyeGUID;
    rightEyeGUID = other.rightEyeGUID;
    playListFrameIndex = other.playListFrameIndex;
    colorSpace = other.colorSpace;
    colorSpaceGPU = other.colorSpaceGPU;
    bitDepth = other.bitDepth;
    decodeResolution = other.decodeResolution;
    stereo = other.stereo;
    entryGUID = other.entryGUID;
    importerUserData = std::move(other.importerUserData);
    return *this;
}

// Video node and its request.

VideoNode::SXMediaPlayerPlayListRenderInfoVisualNodeVideo(const VideoNode& other)
    : SXMediaPlayerPlayListRenderInfoVisualNode(other),
      fileName(other.fileName),
      sourceFrameIndex(other.sourceFrameIndex),
      codecFourCC(other.codecFourCC),
      originalNumFrames(other.originalNumFrames),
      visualTrackIndex(other.visualTrackIndex),
      trackPosition(other.trackPosition),
      stillSource(other.stillSource),
      importGUID(other.importGUID),
      swapEyes(other.swapEyes),
      importerUserData_(std::move(other.importerUserData_)) {}

// Takes the importer user data away from the source node, which is left without it. After a copy,
// only the newest node can pass that data to a request.
VideoNode& VideoNode::operator=(const VideoNode& other) {
    if (this == &other)
        return *this;
    SXMediaPlayerPlayListRenderInfoVisualNode::operator=(other);
    fileName = other.fileName;
    sourceFrameIndex = other.sourceFrameIndex;
    codecFourCC = other.codecFourCC;
    originalNumFrames = other.originalNumFrames;
    visualTrackIndex = other.visualTrackIndex;
    trackPosition = other.trackPosition;
    stillSource = other.stillSource;
    importGUID = other.importGUID;
    swapEyes = other.swapEyes;
    importerUserData_ = std::move(other.importerUserData_);
    return *this;
}

// Not const, unlike the still-image version, because it may give up the node's importer user data.
// Colour spaces, bit depth, stereo, entryGUID and the carried values are not set here.
void VideoNode::GetImportProperties(ImportProperties* properties) {
    if (!properties)
        return;
    properties->fileName = fileName;
    properties->sourceFrameIndex = sourceFrameIndex;
    properties->codecFourCC = codecFourCC;
    properties->importGUID = importGUID;
    properties->leftEyeGUID = leftEyeGUID;
    properties->rightEyeGUID = rightEyeGUID;
    properties->swapEyes = swapEyes;
    properties->playListFrameIndex = playListFrameIndex;
    properties->decodeResolution = decodeResolution;
    properties->originalNumFrames = originalNumFrames;
    properties->sourceWidth = sourceFrameWidth;
    properties->sourceHeight = sourceFrameHeight;
    properties->visualTrackIndex = visualTrackIndex;
    properties->trackPosition = trackPosition;
    properties->scaleX = scaleX;
    properties->scaleY = scaleY;
    properties->stillSource = stillSource;
    // release() gives up ownership, so a second request made from this node receives null. For
    // other codecs the node keeps its data and the request's own stays as it was.
    if (SXMediaPlayerFourCC::CarriesImporterUserData(codecFourCC))
        properties->SetImporterUserData(importerUserData_.release());
}

// The user data moves in the initialiser list because CopyFields leaves it out. The source request
// no longer has it afterwards.
VideoNode::ImportProperties::ImportProperties(const ImportProperties& other)
    : SXMediaPlayerKeyedQueueEntry<std::string>(other), importerUserData(std::move(other.importerUserData)) {
    CopyFields(other);
}

VideoNode::ImportProperties& VideoNode::ImportProperties::operator=(const ImportProperties& other) {
    if (this == &other)
        return *this;
    SXMediaPlayerKeyedQueueEntry<std::string>::operator=(other);
    CopyFields(other);
    // The self-assignment check above is essential: without it this reset would destroy the very
    // data that the next line moves.
    importerUserData.reset();
    importerUserData = std::move(other.importerUserData);
    return *this;
}

// Maps a still set onto the video fields: a set of 12 images becomes a request with
// originalNumFrames 12, and setGUID becomes importGUID. The screennail size has no counterpart and
// is dropped. The queue-entry base is default-constructed, so the still request's base state is
// not carried over.
VideoNode::ImportProperties::ImportProperties(StillImportProperties& still)
    : fileName(still.fileName),
      codecFourCC(still.imageFourCC),
      originalNumFrames(still.numImages),
      sourceWidth(still.sourceWidth),
      sourceHeight(still.sourceHeight),
      scaleX(still.scaleX),
      scaleY(still.scaleY),
      carriedValue32(still.carriedValue32),
      importGUID(still.setGUID),
      leftEyeGUID(still.leftEyeGUID),
      rightEyeGUID(still.rightEyeGUID),
      stillSource(true),
      playListFrameIndex(still.playListFrameIndex),
      colorSpace(still.colorSpace),
      colorSpaceGPU(still.colorSpaceGPU),
      bitDepth(still.bitDepth),
      decodeResolution(still.decodeResolution),
      stereo(still.stereo),
      entryGUID(still.entryGUID),
      carriedValue64(still.carriedValue64),
      importerUserData(still.GetImporterUserData()) {}

// Shared by the copy constructor and assignment. It covers neither the queue-entry base nor
// importerUserData, which both callers handle themselves; a new plain field belongs here.
void VideoNode::ImportProperties::CopyFields(const ImportProperties& other) {
    fileName = other.fileName;
    sourceFrameIndex = other.sourceFrameIndex;
    codecFourCC = other.codecFourCC;
    swapEyes = other.swapEyes;
    originalNumFrames = other.originalNumFrames;
    sourceWidth = other.sourceWidth;
    sourceHeight = other.sourceHeight;
    scaleX = other.scaleX;
    scaleY = other.scaleY;
    carriedValue32 = other.carriedValue32;
    importGUID = other.importGUID;
    leftEyeGUID = other.leftEyeGUID;
    rightEyeGUID = other.rightEyeGUID;
    stillSource = other.stillSource;
    playListFrameIndex = other.playListFrameIndex;
    colorSpace = other.colorSpace;
    colorSpaceGPU = other.colorSpaceGPU;
    bitDepth = other.bitDepth;
    decodeResolution = other.decodeResolution;
    stereo = other.stereo;
    entryGUID = other.entryGUID;
    visualTrackIndex = other.visualTrackIndex;
    trackPosition = other.trackPosition;
    carriedValue64 = other.carriedValue64;
}

// Leaves the GUIDs, playListFrameIndex and the importer user data as they are, so a request being
// reused needs those set separately.
void VideoNode::ImportProperties::Clear() {
    fileName.clear();
    sourceFrameIndex = 0;
    codecFourCC = 0;
    decodeResolution = SXMediaPlayerEnums::RESOLUTION_NONE;
    stereo = false;
    swapEyes = false;
    stillSource = false;
    originalNumFrames = 0;
    sourceWidth = 0;
    sourceHeight = 0;
    scaleX = 1.0;
    scaleY = 1.0;
    carriedValue32 = 0;
    visualTrackIndex = kNoIndex;
    trackPosition = kNoIndex;
    colorSpace = SXMediaPlayerEnums::COLORSPACE_BGRA;
    colorSpaceGPU = SXMediaPlayerEnums::COLORSPACE_RGBA;
    bitDepth = SXMediaPlayerEnums::BITDEPTH_8;
}

// Writes no newline, so the caller's next output continues the same line. The FourCC appears as a
// decimal number, not as four characters.
void VideoNode::ImportProperties::DebugOutput() const {
    std::printf("FileName:%s  SrcFrameIndex:%llu  CodecFourCC:%d  DecodeRes:%d  Stereo:%c  Swap:%c  CSpc:%d  BD:%d",
                fileName.c_str(), static_cast<unsigned long long>(sourceFrameIndex), static_cast<int>(codecFourCC),
                static_cast<int>(decodeResolution), stereo ? 'T' : 'F', swapEyes ? 'T' : 'F',
                static_cast<int>(colorSpace), static_cast<int>(bitDepth));
}

// The request classes of the render pipeline's source stages and how the
// nodes fill them.
#include "kavro/playlist/SXMediaPlayerDebugLine.h"
#include "kavro/playlist/SXMediaPlayerPlayListRenderInfoVisualNode.h"
#include "kavro/serialization/SXMediaPlayerImporterUserData.h"

using Video = SXMediaPlayerPlayListRenderInfoVisualNodeVideo;
using Still = SXMediaPlayerPlayListRenderInfoVisualNodeStillImageSet;
using Title = SXMediaPlayerPlayListRenderInfoVisualNodeTitle;
using Telemetry = SXMediaPlayerPlayListRenderInfoVisualNodeTelemetryOverlay;

namespace {

// "SXHD" as a four-character code, in either byte order.
constexpr unsigned int kCodecSXHD = ('S' << 24) | ('X' << 16) | ('H' << 8) | 'D';
// In ASCII the two constants are 0x53584844 and 0x44485853, so a code read with the other byte
// order still matches one of them.
constexpr unsigned int kCodecSXHDSwapped = ('D' << 24) | ('H' << 16) | ('X' << 8) | 'S';

// Empties the giver's pointer while returning the object, so that exactly one side is left to
// delete it.
template <typename T>
T* Take(T*& pointer) {
    T* taken = pointer;
    pointer = nullptr;
    return taken;
}

// The members both import requests reset in Clear.
template <typename Request>
void ClearImportRequest(Request* r) {
    // Works on either request type through equal member names. The GUIDs and playListFrameIndex
    // are not touched, so a cleared request still carries the identity it had.
    r->fileName.clear();
    r->sourceWidth = r->sourceHeight = 0;
    r->scaleX = r->scaleY = 1.0;
    r->colorSpace = SXMediaPlayerEnums::COLORSPACE_BGRA;
    r->colorSpaceGPU = SXMediaPlayerEnums::COLORSPACE_RGBA;
    r->bitDepth = SXMediaPlayerEnums::BITDEPTH_8;
    r->decodeResolution = SXMediaPlayerEnums::RESOLUTION_NONE;
    r->stereo = false;
}

}  // namespace

// ---------------------------------------------------------------------------
// Video import properties

void Video::ImportProperties::Clear() {
    // The shared members go first, then those that just a video request has. The track members
    // return to the all-ones value that a node without a track also carries.
    ClearImportRequest(this);
    sourceFrameIndex = 0;
    codecFourCC = 0;
    swapEyes = false;
    originalNumFrames = 0;
    stillSource = false;
    visualTrackIndex = trackPosition = ~0u;
    carriedValue32 = 0;
}

// Builds a video request from a still-image one, with the same mapping as the node assignment:
// numImages becomes originalNumFrames, setGUID becomes importGUID, and stillSource is set. The
// source frame index, eye swap and track members are not in the list, so they keep the defaults
// the class gives them.
Video::ImportProperties::ImportProperties(Still::ImportProperties& still)
    : fileName(still.fileName),
      codecFourCC(still.imageFourCC),
      originalNumFrames(still.numImages),
      sourceWidth(still.sourceWidth),
      sourceHeight(still.sourceHeight),
      scaleX(still.scaleX),
      scaleY(still.scaleY),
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
      carriedValue32(still.carriedValue32),
      carriedValue64(still.carriedValue64) {
    importerUserData.reset(still.GetImporterUserData());
}

// The codec is printed as a decimal number, so "avc1", 0x61766331, appears as 1635148593. The file
// name comes first and has no length limit of its own, so a long path can push the later fields
// out of the line.
void Video::ImportProperties::DebugOutput() const {
    SXMediaPlayerDebugLine(
        "FileName:%s  SrcFrameIndex:%llu  CodecFourCC:%d  DecodeRes:%d  Stereo:%c  Swap:%c  "
        "CSpc:%d  BD:%d",
        fileName.c_str(), sourceFrameIndex, static_cast<int>(codecFourCC), static_cast<int>(decodeResolution),
        stereo ? 'T' : 'F', swapEyes ? 'T' : 'F', static_cast<int>(colorSpace), static_cast<int>(bitDepth));
}

// Fills the request from the node and ignores a null one. Colour spaces, bit depth, stereo and
// entryGUID are not written here, so the caller has to set them. The method can't be const,
// because it may give away the importer user data.
void Video::GetImportProperties(ImportProperties* request) {
    if (!request)
        return;
    request->fileName = fileName;
    request->sourceFrameIndex = sourceFrameIndex;
    request->codecFourCC = codecFourCC;
    request->originalNumFrames = originalNumFrames;
    request->sourceWidth = sourceFrameWidth;
    request->sourceHeight = sourceFrameHeight;
    request->scaleX = scaleX;
    request->scaleY = scaleY;
    request->importGUID = importGUID;
    request->leftEyeGUID = leftEyeGUID;
    request->rightEyeGUID = rightEyeGUID;
    request->swapEyes = swapEyes;
    request->stillSource = stillSource;
    request->playListFrameIndex = playListFrameIndex;
    request->decodeResolution = decodeResolution;
    request->visualTrackIndex = visualTrackIndex;
    request->trackPosition = trackPosition;
    // Just this codec's requests receive the user data, and they take it from the node: a second
    // call has none left to give. For other codecs it stays with the node.
    if (codecFourCC == kCodecSXHD || codecFourCC == kCodecSXHDSwapped)
        request->SetImporterUserData(Take(importerUserData));
}

// ---------------------------------------------------------------------------
// Still-image-set import properties

void Still::ImportProperties::Clear() {
    ClearImportRequest(this);
    imageFourCC = 0;
    numImages = 0;
}

// Copies values and moves nothing, so it can be called again with the same result. The importer
// user data stays with the node.
void Still::GetImportProperties(ImportProperties* request) {
    if (!request)
        return;
    request->fileName = fileName;
    request->imageFourCC = imageFourCC;
    request->setGUID = setGUID;
    request->leftEyeGUID = leftEyeGUID;
    request->rightEyeGUID = rightEyeGUID;
    request->playListFrameIndex = playListFrameIndex;
    request->decodeResolution = decodeResolution;
    request->sourceWidth = sourceFrameWidth;
    request->sourceHeight = sourceFrameHeight;
    request->screennailWidth = screennailWidth;
    request->screennailHeight = screennailHeight;
    request->numImages = numImages;
    request->scaleX = scaleX;
    request->scaleY = scaleY;
}

// ---------------------------------------------------------------------------
// Title and telemetry-overlay render properties

void Title::GetRenderProperties(RenderProperties* request) const {
    // The title's request is a pure copy, which lets the method be const. A null request is
    // ignored.
    if (!request)
        return;
    request->titleText = titleText;
    request->attributes = attributes;
    request->parallax = parallax;
    request->originX = originX;
    request->originY = originY;
    request->scaleX = scaleX;
    request->scaleY = scaleY;
    request->leftEyeGUID = leftEyeGUID;
    request->rightEyeGUID = rightEyeGUID;
    request->playListFrameIndex = playListFrameIndex;
    request->entryGUID = entryGUID;
}

// Copying a holder duplicates the entry, so requests can be copied, for example inside a vector,
// without two of them deleting the same object.
SXMediaPlayerTelemetryEntryCopyHolder::SXMediaPlayerTelemetryEntryCopyHolder(
    const SXMediaPlayerTelemetryEntryCopyHolder& other)
    : entry_(SXMediaPlayerTelemetryOverlay::Copy(other.entry_.get(), false, false)) {}

SXMediaPlayerTelemetryEntryCopyHolder& SXMediaPlayerTelemetryEntryCopyHolder::operator=(
    const SXMediaPlayerTelemetryEntryCopyHolder& other) {
    // Without this test a self-assignment would delete the entry and then try to copy it.
    if (this != &other) {
        // The held copy goes first, then the new one is made.
        entry_.reset();
        entry_.reset(SXMediaPlayerTelemetryOverlay::Copy(other.entry_.get(), false, false));
    }
    return *this;
}

// Takes ownership of the entry. Passing the one already held does nothing; handing it on to the
// smart pointer would delete it and keep the stale address.
void SXMediaPlayerTelemetryEntryCopyHolder::reset(SXMediaPlayerTelemetryOverlay* entry) {
    if (entry != entry_.get())
        entry_.reset(entry);
}

void Telemetry::GetRenderProperties(RenderProperties* request) {
    if (!request)
        return;
    // The request gets its own duplicate of the entry, so node and request can be destroyed in
    // either order.
    request->SetTelemetryEntry(SXMediaPlayerTelemetryOverlay::Copy(telemetryEntry, false, false));
    request->telemetryRenderPointMilliseconds = telemetryRenderPointMilliseconds;
    request->leftEyeGUID = leftEyeGUID;
    request->rightEyeGUID = rightEyeGUID;
    request->playListFrameIndex = playListFrameIndex;
}

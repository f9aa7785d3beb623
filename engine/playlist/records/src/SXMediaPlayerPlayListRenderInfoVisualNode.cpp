/*
 * Assigns, clears, converts and destroys the nodes that describe what is drawn in a playlist
 * frame. Assignment reads like a copy but moves the owned parts: effects, alpha masks, time
 * mapper, importer user data and sync images leave the source, which keeps its plain values and
 * GUIDs. The telemetry entry is the exception and is duplicated instead. Assignment and Clear let
 * the base class act first and then treat their own members, while a destructor frees just its own
 * layer because the base destructor follows.
 */
#include "kavro/playlist/SXMediaPlayerPlayListRenderInfoVisualNode.h"

#include <cmath>
#include <limits>

#include "kavro/entries/SXMediaPlayerImageOperations.h"
#include "kavro/playlist/SXMediaPlayerDebugLine.h"
#include "kavro/playlist/SXMediaPlayerEffectProperty.h"
#include "kavro/playlist/SXMediaPlayerPlayListRenderInfoTimeMapper.h"
#include "kavro/serialization/SXMediaPlayerImporterUserData.h"

using Node = SXMediaPlayerPlayListRenderInfoVisualNode;
using Video = SXMediaPlayerPlayListRenderInfoVisualNodeVideo;
using Still = SXMediaPlayerPlayListRenderInfoVisualNodeStillImageSet;
using Colour = SXMediaPlayerPlayListRenderInfoVisualNodeSolidColor;
using Generator = SXMediaPlayerPlayListRenderInfoVisualNodePixelGenerator;
using Telemetry = SXMediaPlayerPlayListRenderInfoVisualNodeTelemetryOverlay;
using Sync = SXMediaPlayerPlayListRenderInfoVisualNodeSyncExtension;

namespace {

// Serves the owned types other than SXMediaPlayerImage, for which the non-template overload below
// is the better match. MoveOwned and DeleteOwned can therefore treat masks and ordinary objects
// alike.
template <typename T>
void Free(T* pointer) {
    delete pointer;
}

// The alpha masks are the render pipeline's images, which the model lets go
// of through the pipeline.
void Free(SXMediaPlayerImage* image) {
    SXMediaPlayerImageOperations::Delete(image);
}

// Moves an owned pointer out of a source that the assignments take by
// constant reference: the target's own object is deleted first.
template <typename T>
void MoveOwned(T*& target, T* const& source) {
    // The source is emptied before the target is written. If both names refer to the same
    // variable, the last line then puts the object back; in the reverse order it would be lost.
    T* taken = source;
    const_cast<T*&>(source) = nullptr;
    // Two separate variables may hold the same address. Freeing it then would leave the target
    // pointing at a deleted object.
    if (taken != target)
        Free(target);
    target = taken;
}

// Nulling the pointer lets the clearing run twice: a destructor that follows Clear meets null and
// not a stale address.
template <typename T>
void DeleteOwned(T*& pointer) {
    Free(pointer);
    pointer = nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Base

Node::~SXMediaPlayerPlayListRenderInfoVisualNode() {
    // The derived destructors have already run and released their own members, so just the base
    // layer is left here.
    ClearBase();
}

// Takes over the source's effects, masks and time mapper although the parameter is const, so the
// source can't be drawn with them afterwards. Scalars and GUIDs are copied and stay valid on both
// sides.
Node& Node::operator=(const Node& other) {
    // Without this test a self-assignment would delete the very effects it is about to move.
    if (this == &other)
        return *this;
    opacity = other.opacity;
    parallax = other.parallax;
    ignoreParallax = other.ignoreParallax;
    for (SXMediaPlayerEffectProperty* effect : effectProperties)
        delete effect;
    effectProperties = std::move(const_cast<Node&>(other).effectProperties);
    // The standard leaves a moved-from container in an unspecified state. The explicit clear makes
    // sure that no effect pointer stays in both nodes, where both destructors would delete it.
    const_cast<Node&>(other).effectProperties.clear();
    originX = other.originX;
    originY = other.originY;
    ignoreOrigin = other.ignoreOrigin;
    originResolution = other.originResolution;
    scaleX = other.scaleX;
    scaleY = other.scaleY;
    MoveOwned(alphaMaskLeft, other.alphaMaskLeft);
    MoveOwned(alphaMaskRight, other.alphaMaskRight);
    MoveOwned(timeMapper, other.timeMapper);
    useImplicitAlpha = other.useImplicitAlpha;
    premultipliedAlpha = other.premultipliedAlpha;
    entryGUID = other.entryGUID;
    playListFrameIndex = other.playListFrameIndex;
    leftEyeGUID = other.leftEyeGUID;
    rightEyeGUID = other.rightEyeGUID;
    leftEyeComposited = other.leftEyeComposited;
    rightEyeComposited = other.rightEyeComposited;
    decodeResolution = other.decodeResolution;
    sourceFrameWidth = other.sourceFrameWidth;
    sourceFrameHeight = other.sourceFrameHeight;
    cardinalRotation = other.cardinalRotation;
    return *this;
}

void Node::Clear() {
    ClearBase();
}

// Shared by Clear and the destructor. It resets the drawing state to neutral values, with opacity
// and scale at 1, and frees the owned parts. The GUIDs and playListFrameIndex keep their values.
void Node::ClearBase() {
    opacity = 1.0;
    parallax = 0.0;
    ignoreParallax = false;
    for (SXMediaPlayerEffectProperty* effect : effectProperties)
        delete effect;
    effectProperties.clear();
    originX = originY = 0.0;
    ignoreOrigin = false;
    originResolution = SXMediaPlayerEnums::RESOLUTION_NONE;
    scaleX = scaleY = 1.0;
    cardinalRotation = SXMediaPlayerEnums::CARDINALROTATION_NONE;
    DeleteOwned(alphaMaskLeft);
    DeleteOwned(alphaMaskRight);
    useImplicitAlpha = false;
    premultipliedAlpha = false;
    leftEyeComposited = rightEyeComposited = false;
    decodeResolution = SXMediaPlayerEnums::RESOLUTION_NONE;
    sourceFrameWidth = sourceFrameHeight = 0;
    DeleteOwned(timeMapper);
}

// Chooses the resolution to decode at and rescales both factors so that the drawn size stays the
// same. Scales must be above zero and the three output pointers non-null; on a refusal the outputs
// are not written.
SXMediaPlayerError::Type Node::DeriveRenderResolutions(
    SXMediaPlayerEnums::Resolution requested, double horizontalScale, double verticalScale, bool nativeMultiResolution,
    SXMediaPlayerEnums::Resolution* resolution, double* horizontalOut, double* verticalOut) {
    // !(x > 0) also refuses NaN, which would otherwise pass every comparison
    // below and reach the scaler.
    if (!(horizontalScale > 0.0) || !(verticalScale > 0.0) || !resolution || !horizontalOut || !verticalOut)
        return SXMediaPlayerError::ERROR_INVALID_ARG;
    SXMediaPlayerEnums::Resolution result = requested;
    double factor = 1.0;
    if (nativeMultiResolution) {
        // The larger axis decides, so a picture squeezed in one direction keeps the detail needed
        // in the other: a full request at 0.2 by 0.6 stays full.
        const double larger = std::fmax(horizontalScale, verticalScale);
        if (requested == SXMediaPlayerEnums::RESOLUTION_HALF) {
            if (larger < 0.5) {
                result = SXMediaPlayerEnums::RESOLUTION_QUARTER;
                factor = 2.0;
            }
        } else if (requested == SXMediaPlayerEnums::RESOLUTION_FULL) {
            // At 0.2 by 0.1 the quarter-size picture is taken and the scales become 0.8 by 0.4. At
            // 0.3 the half-size picture is taken with a scale of 0.6. Exactly 0.5 changes nothing,
            // as the comparisons are strict.
            if (larger < 0.25) {
                result = SXMediaPlayerEnums::RESOLUTION_QUARTER;
                factor = 4.0;
            } else if (larger < 0.5) {
                result = SXMediaPlayerEnums::RESOLUTION_HALF;
                factor = 2.0;
            }
        }
    } else {
        // A source without native smaller sizes is decoded in full, and the requested reduction
        // goes into the scale instead: a half request at scale 1.0 gives full resolution at 0.5.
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
    return SXMediaPlayerError::ERROR_OKAY;
}

void Node::DebugOutput() {
    SXMediaPlayerDebugLine("  Left Eye GUID:%s\n", leftEyeGUID.Get().c_str());
    SXMediaPlayerDebugLine("  Right Eye GUID:%s\n", rightEyeGUID.Get().c_str());
}

// ---------------------------------------------------------------------------
// Video

Video::~SXMediaPlayerPlayListRenderInfoVisualNodeVideo() {
    ClearVideo();
}

// Moves the importer user data along with the base parts. stillSource is not taken from the
// source: it ends up false even if it was true there.
Video& Video::operator=(const Video& other) {
    if (this == &other)
        return *this;
    Node::operator=(other);
    fileName = other.fileName;
    sourceFrameIndex = other.sourceFrameIndex;
    codecFourCC = other.codecFourCC;
    originalNumFrames = other.originalNumFrames;
    importGUID = other.importGUID;
    swapEyes = other.swapEyes;
    visualTrackIndex = other.visualTrackIndex;
    trackPosition = other.trackPosition;
    MoveOwned(importerUserData, other.importerUserData);
    stillSource = false;
    return *this;
}

// Turns a still-image set into a video node: the image count becomes the frame count, the set GUID
// becomes the import GUID, and stillSource records the origin for the import request.
Video& Video::operator=(const Still& other) {
    Node::operator=(other);
    fileName = other.fileName;
    sourceFrameIndex = 0;
    codecFourCC = other.imageFourCC;
    originalNumFrames = other.numImages;
    swapEyes = false;
    importGUID = other.setGUID;
    // A still set has no track, so both members get the all-ones value that ClearVideo also uses.
    visualTrackIndex = ~0u;
    trackPosition = ~0u;
    MoveOwned(importerUserData, other.importerUserData);
    stillSource = true;
    return *this;
}

void Video::Clear() {
    Node::Clear();
    ClearVideo();
}

// Kept apart from Clear so that the destructor can release the video layer without clearing the
// base, which the base destructor does itself.
void Video::ClearVideo() {
    fileName.clear();
    sourceFrameIndex = 0;
    codecFourCC = 0;
    originalNumFrames = 0;
    visualTrackIndex = ~0u;
    trackPosition = ~0u;
    swapEyes = false;
    DeleteOwned(importerUserData);
}

// Copies members one by one and not through the base assignment, so effects, masks, time mapper,
// opacity, origin and scale stay with this node. The importer user data does move. A null target
// is ignored.
void Video::ConvertToStillImageSetNode(Still* target) {
    if (!target)
        return;
    target->fileName = fileName;
    target->imageFourCC = codecFourCC;
    target->numImages = originalNumFrames;
    target->setGUID = importGUID;
    target->leftEyeGUID = leftEyeGUID;
    target->rightEyeGUID = rightEyeGUID;
    target->playListFrameIndex = playListFrameIndex;
    target->decodeResolution = decodeResolution;
    target->sourceFrameWidth = sourceFrameWidth;
    target->sourceFrameHeight = sourceFrameHeight;
    MoveOwned(target->importerUserData, importerUserData);
}

// ---------------------------------------------------------------------------
// Still-image set

Still::~SXMediaPlayerPlayListRenderInfoVisualNodeStillImageSet() {
    ClearStillImageSet();
}

// Follows the video assignment: after the base parts, the importer user data leaves the source and
// the rest is copied.
Still& Still::operator=(const Still& other) {
    if (this == &other)
        return *this;
    Node::operator=(other);
    fileName = other.fileName;
    imageFourCC = other.imageFourCC;
    numImages = other.numImages;
    setGUID = other.setGUID;
    filePathSet = other.filePathSet;
    screennailWidth = other.screennailWidth;
    screennailHeight = other.screennailHeight;
    MoveOwned(importerUserData, other.importerUserData);
    return *this;
}

void Still::Clear() {
    Node::Clear();
    ClearStillImageSet();
}

void Still::ClearStillImageSet() {
    fileName.clear();
    imageFourCC = 0;
    numImages = 0;
    screennailWidth = screennailHeight = 0;
    DeleteOwned(importerUserData);
}

// ---------------------------------------------------------------------------
// Solid colour, pixel generator

void Colour::Clear() {
    Node::Clear();
    // Alpha is zero as well, so a cleared colour node is fully transparent and not black.
    red = green = blue = alpha = 0.0;
}

// The format has no line break, so the first eye GUID of the base output continues on the same
// line.
void Colour::DebugOutput() {
    SXMediaPlayerDebugLine("Solid Color - R:%0.2f  G:%0.2f  B:%0.2f  A:%0.2f", red, green, blue, alpha);
    Node::DebugOutput();
}

void Generator::Clear() {
    Node::Clear();
    ClearGenerator();
}

// The two embedded nodes are cleared through their own Clear, which also frees the masks, effects
// and user data they hold.
void Generator::ClearGenerator() {
    generatorKind = GeneratorKindNone;
    sourcePosition = retimingScale = retimingStrength = shutterTime = shutterSamples = 0.0f;
    automaticShutterTime = 0;
    sourceKind = 0;
    videoNode.Clear();
    stillImageSetNode.Clear();
}

// ---------------------------------------------------------------------------
// Telemetry overlay

Telemetry::~SXMediaPlayerPlayListRenderInfoVisualNodeTelemetryOverlay() {
    ClearTelemetry();
}

Telemetry& Telemetry::operator=(const Telemetry& other) {
    if (this == &other)
        return *this;
    Node::operator=(other);
    // The duplicate is made before SetTelemetryEntry deletes the entry held so far. The source
    // keeps its own entry, unlike the masks and the time mapper.
    SetTelemetryEntry(SXMediaPlayerTelemetryOverlay::Copy(other.telemetryEntry, false, false));
    telemetryRenderPointMilliseconds = other.telemetryRenderPointMilliseconds;
    return *this;
}

void Telemetry::Clear() {
    Node::Clear();
    ClearTelemetry();
}

void Telemetry::ClearTelemetry() {
    DeleteOwned(telemetryEntry);
    telemetryRenderPointMilliseconds = 0;
}

void Telemetry::DebugOutput() {
    SXMediaPlayerDebugLine("telemetryRenderPointMilliseconds:%d\n", static_cast<int>(telemetryRenderPointMilliseconds));
    if (telemetryEntry)
        telemetryEntry->DebugOutput();
    Node::DebugOutput();
}

// Takes ownership of the entry and deletes the previous one. Passing the entry already held
// changes nothing, and passing null just drops the old one.
SXMediaPlayerError::Type Telemetry::SetTelemetryEntry(SXMediaPlayerTelemetryOverlay* entry) {
    if (entry != telemetryEntry)
        delete telemetryEntry;
    telemetryEntry = entry;
    return SXMediaPlayerError::ERROR_OKAY;
}

// Turns a frame position into whole milliseconds, where rate over scale is the length of a frame
// in seconds: 1001 / 30000 * 90 * 1000 gives 3003. A zero scale yields 0.
unsigned int Telemetry::RenderPointMilliseconds(unsigned int rate, unsigned int scale, double position) {
    if (scale == 0)
        return 0;
    const double ms = std::trunc(static_cast<double>(rate) / scale * position * 1000.0);
    // Converting a double outside the range of unsigned int is undefined, so negative and too
    // large results become 0. The negated comparison catches NaN too.
    if (!(ms >= 0.0) || ms > std::numeric_limits<unsigned int>::max())
        return 0;
    return static_cast<unsigned int>(ms);
}

// ---------------------------------------------------------------------------
// Sync variants

Sync& Sync::operator=(const Sync& other) {
    // Moving from itself would null both image pointers, since MoveSyncImagesFrom empties the
    // source last.
    if (this != &other)
        MoveSyncImagesFrom(other);
    return *this;
}

// Hands over both eye images and nulls them in the source, so that two nodes never refer to the
// same pair after a move.
void Sync::MoveSyncImagesFrom(const Sync& other) {
    auto& source = const_cast<Sync&>(other);
    leftEyeImage = source.leftEyeImage;
    rightEyeImage = source.rightEyeImage;
    source.leftEyeImage = source.rightEyeImage = nullptr;
}

// The cast selects the assignment from a still set, which also sets stillSource. The eye images
// belong to the sync layer and need their own step.
SXMediaPlayerPlayListRenderInfoVisualNodeVideoSync& SXMediaPlayerPlayListRenderInfoVisualNodeVideoSync::operator=(
    const SXMediaPlayerPlayListRenderInfoVisualNodeStillImageSetSync& other) {
    Video::operator=(static_cast<const Still&>(other));
    MoveSyncImagesFrom(other);
    return *this;
}

// The video and base members come from the embedded videoNode, while the eye images come from the
// generator node itself.
SXMediaPlayerPlayListRenderInfoVisualNodeVideoSync& SXMediaPlayerPlayListRenderInfoVisualNodeVideoSync::operator=(
    const SXMediaPlayerPlayListRenderInfoVisualNodePixelGeneratorSync& other) {
    Video::operator=(other.videoNode);
    MoveSyncImagesFrom(other);
    return *this;
}

// A plain still-image target has no place for the eye images, so they stay here. A null target
// passes through both steps, because dynamic_cast of null gives null.
void SXMediaPlayerPlayListRenderInfoVisualNodeVideoSync::ConvertToStillImageSetNode(Still* target) {
    Video::ConvertToStillImageSetNode(target);
    if (auto* sync = dynamic_cast<SXMediaPlayerPlayListRenderInfoVisualNodeStillImageSetSync*>(target))
        sync->MoveSyncImagesFrom(*this);
}

SXMediaPlayerPlayListRenderInfoVisualNodeStillImageSetSync&
SXMediaPlayerPlayListRenderInfoVisualNodeStillImageSetSync::operator=(
    const SXMediaPlayerPlayListRenderInfoVisualNodePixelGeneratorSync& other) {
    Still::operator=(other.stillImageSetNode);
    return *this;
}

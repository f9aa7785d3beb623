// Making the layers of a render record: the node class of one kind for each
// record kind, colour plates, pushing owned nodes, and the parts of a video
// layer that every filler copies from the entry (source file, codec, size,
// eyes and the importer's user data). Shared by the frame render info and
// its variants; private to the playlist library.
#pragma once

#include <memory>
#include <new>
#include <type_traits>

#include "kavro/entries/SXMediaPlayerPlayListEntryVisualEffectsInterface.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualVideo.h"
#include "kavro/playlist/SXMediaPlayerPlayListRenderInfoVisual.h"
#include "kavro/serialization/SXMediaPlayerImporterUserData.h"

namespace playlist_nodes {

using Record = SXMediaPlayerPlayListRenderInfoVisual;
using Node = SXMediaPlayerPlayListRenderInfoVisualNode;
using NodeVideo = SXMediaPlayerPlayListRenderInfoVisualNodeVideo;
using NodeStill = SXMediaPlayerPlayListRenderInfoVisualNodeStillImageSet;
using NodeColour = SXMediaPlayerPlayListRenderInfoVisualNodeSolidColor;
using NodeTitle = SXMediaPlayerPlayListRenderInfoVisualNodeTitle;
using NodeGenerator = SXMediaPlayerPlayListRenderInfoVisualNodePixelGenerator;
using NodeTelemetry = SXMediaPlayerPlayListRenderInfoVisualNodeTelemetryOverlay;

// Record kinds (GetType of a record).
constexpr unsigned int kRecordPlain = 1;
constexpr unsigned int kRecordSync = 2;
constexpr unsigned int kRecordCollisionDetection = 3;
constexpr unsigned int kRecordCutPointSlip = 4;

// The node classes of one kind for the record kinds; void where a record
// kind has no node of that kind.
template <typename Plain>
struct Variants;
template <>
struct Variants<NodeVideo> {
    using Sync = SXMediaPlayerPlayListRenderInfoVisualNodeVideoSync;
    using Collision = SXMediaPlayerPlayListRenderInfoVisualNodeVideoCollisionDetection;
    using CutPointSlip = SXMediaPlayerPlayListRenderInfoVisualNodeVideoCutPointSlip;
};
template <>
struct Variants<NodeStill> {
    using Sync = SXMediaPlayerPlayListRenderInfoVisualNodeStillImageSetSync;
    using Collision = SXMediaPlayerPlayListRenderInfoVisualNodeStillImageSetCollisionDetection;
    using CutPointSlip = void;
};
template <>
struct Variants<NodeColour> {
    using Sync = SXMediaPlayerPlayListRenderInfoVisualNodeSolidColorSync;
    using Collision = SXMediaPlayerPlayListRenderInfoVisualNodeSolidColorCollisionDetection;
    using CutPointSlip = SXMediaPlayerPlayListRenderInfoVisualNodeSolidColorCutPointSlip;
};
template <>
struct Variants<NodeTitle> {
    using Sync = SXMediaPlayerPlayListRenderInfoVisualNodeTitleSync;
    using Collision = SXMediaPlayerPlayListRenderInfoVisualNodeTitleCollisionDetection;
    using CutPointSlip = SXMediaPlayerPlayListRenderInfoVisualNodeTitleCutPointSlip;
};
template <>
struct Variants<NodeGenerator> {
    using Sync = SXMediaPlayerPlayListRenderInfoVisualNodePixelGeneratorSync;
    using Collision = SXMediaPlayerPlayListRenderInfoVisualNodePixelGeneratorCollisionDetection;
    using CutPointSlip = void;
};
template <>
struct Variants<NodeTelemetry> {
    using Sync = SXMediaPlayerPlayListRenderInfoVisualNodeTelemetryOverlaySync;
    using Collision = SXMediaPlayerPlayListRenderInfoVisualNodeTelemetryOverlayCollisionDetection;
    using CutPointSlip = void;
};

// A new node of the record kind's variant (1 plain, 2 sync, 3 collision
// detection naming `entry`, 4 cut-point slip), as its plain kind; null when
// it cannot be made or the record kind has no such node.
template <typename Plain>
std::unique_ptr<Plain> MakeNode(unsigned int recordType, SXMediaPlayerPlayListEntryVisual* entry) {
    switch (recordType) {
        case kRecordPlain:
            return std::unique_ptr<Plain>(new (std::nothrow) Plain);
        case kRecordSync:
            return std::unique_ptr<Plain>(new (std::nothrow) typename Variants<Plain>::Sync);
        case kRecordCollisionDetection: {
            auto* node = new (std::nothrow) typename Variants<Plain>::Collision;
            if (node)
                node->entry = entry;
            return std::unique_ptr<Plain>(node);
        }
        case kRecordCutPointSlip:
            if constexpr (!std::is_void<typename Variants<Plain>::CutPointSlip>::value)
                return std::unique_ptr<Plain>(new (std::nothrow) typename Variants<Plain>::CutPointSlip);
            return nullptr;
        default:
            return nullptr;
    }
}

// A colour plate of `colour` without implicit alpha, or null.
inline std::unique_ptr<NodeColour> MakePlate(unsigned int recordType, const double colour[4]) {
    auto plate = MakeNode<NodeColour>(recordType, nullptr);
    if (plate) {
        plate->red = colour[0];
        plate->green = colour[1];
        plate->blue = colour[2];
        plate->alpha = colour[3];
        plate->useImplicitAlpha = false;
    }
    return plate;
}

// Pushes `node` with the record's lock (an empty pointer is skipped); the
// record owns it after success. Returns the push's status.
template <typename T>
SXMediaPlayerError::Type Push(Record* record, std::unique_ptr<T>& node) {
    if (!node)
        return SXMediaPlayerError::ERROR_OKAY;
    Node* raw = node.get();
    const SXMediaPlayerError::Type status = record->PushBackRenderInfoVisualNode(&raw, true);
    if (status == SXMediaPlayerError::ERROR_OKAY)
        node.release();
    return status;
}

// Copies the entry's importer user data into `*held` (which takes it over),
// unless the entry has none or is a template source whose video ignores it.
// Returns 0 (also when there is none) or the failure to make or read it.
inline SXMediaPlayerError::Type CopyImporterUserData(SXMediaPlayerPlayListEntryVisual* entry,
                                                     SXMediaPlayerImporterUserData** held, bool* copied = nullptr) {
    if (copied)
        *copied = false;
    auto* effects = dynamic_cast<SXMediaPlayerPlayListEntryVisualEffectsInterface*>(entry);
    if (!effects)
        return SXMediaPlayerError::ERROR_INVALID_ARG;
    auto* video = dynamic_cast<SXMediaPlayerPlayListEntryVisualVideo*>(entry);
    if (video && entry->IsTemplateSource() && video->TemplateSourceIgnoresImporterUserData())
        return SXMediaPlayerError::ERROR_OKAY;
    int subtype = 0;
    if (effects->GetImporterUserData(nullptr, &subtype) != SXMediaPlayerError::ERROR_OKAY)
        return SXMediaPlayerError::ERROR_OKAY;
    std::unique_ptr<SXMediaPlayerImporterUserData> data(
        SXMediaPlayerImporterUserData::Create(static_cast<unsigned int>(subtype)));
    if (!data)
        return SXMediaPlayerError::ERROR_MEM_ALLOC;
    if (SXMediaPlayerError::Type status = effects->GetImporterUserData(data.get(), &subtype);
        status != SXMediaPlayerError::ERROR_OKAY)
        return status;
    delete *held;
    *held = data.release();
    if (copied)
        *copied = true;
    return SXMediaPlayerError::ERROR_OKAY;
}

// The source description of a video layer from its entry: file, codec,
// source frame size and swapped eyes. Returns 0 or the first getter's
// failure.
inline SXMediaPlayerError::Type FillVideoSource(SXMediaPlayerPlayListEntryVisualVideo* video, NodeVideo* node) {
    SXMediaPlayerError::Type status;
    if ((status = video->GetFileName(&node->fileName)) != SXMediaPlayerError::ERROR_OKAY ||
        (status = video->GetCodecFourCC(&node->codecFourCC)) != SXMediaPlayerError::ERROR_OKAY ||
        (status = video->GetFrameDimensions(&node->sourceFrameWidth, &node->sourceFrameHeight)) !=
            SXMediaPlayerError::ERROR_OKAY)
        return status;
    return video->GetSwapChannels(&node->swapEyes);
}

}  // namespace playlist_nodes

#include "kavro/editing/SXMediaPlayerPixelGenerator.h"

#include "kavro/playlist/SXMediaPlayerPlayListRenderInfoVisualNode.h"

using namespace SXMediaPlayerError;
namespace E = SXMediaPlayerEnums;

SXMediaPlayerPixelGeneratorOpticalFlowSync::SXMediaPlayerPixelGeneratorOpticalFlowSync(
    SXMediaPlayerImporterManager* importers, SXMediaPlayerRendererVisual* renderer)
    : SXMediaPlayerPixelGeneratorSync(importers, renderer) {
    valid_ = true;
}

SXMediaPlayerError::Type SXMediaPlayerPixelGeneratorOpticalFlowSync::GenerateSync(
    SXMediaPlayerPlayListRenderInfoVisualNodePixelGeneratorSync* node, E::RenderQuality quality,
    E::ColorSpace colorSpace, E::BitDepth bitDepth, E::Resolution resolution, bool) {
    if (node == nullptr || colorSpace != E::COLORSPACE_BGRA || bitDepth != E::BITDEPTH_8 ||
        node->sourceFrameWidth == 0 || node->sourceFrameHeight == 0 || resolution < E::RESOLUTION_FULL ||
        resolution > E::RESOLUTION_EIGHTH)
        return ERROR_INVALID_ARG;
    if (quality == E::RENDERQUALITY_PLAYBACK)
        return ERROR_OKAY;
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    std::lock_guard<std::mutex> held(lock_);
    // The in-between frame is not computed yet.
    return ERROR_UNIMPLEMENTED;
}

// The image originator: the stage through which every imported or generated
// image enters the render pipeline. In this form it keeps the images queued
// on it (see SXMediaPlayerHoldingStage) until they are cancelled or it stops.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "kavro/render/SXMediaPlayerHoldingStage.h"

class SXMediaPlayerRenderPipelineImageOriginator : public SXMediaPlayerHoldingStage {
public:
    explicit SXMediaPlayerRenderPipelineImageOriginator(SXMediaPlayerRendererVisual* renderer)
        : SXMediaPlayerHoldingStage(renderer) {}

    // Takes the image. Returns: 0 (the stage owns it); 1; 2 for null or a
    // non-pipeline image; 15 while stopped; 5 when its key is queued.
    Status QueueImage(SXMediaPlayerImage* image) { return HoldImage(image); }
    // Gives the images of the GUID texts back to the pool. Returns: 0; 1; 15.
    Status Cancel(const std::set<std::string>& guids) { return CancelKeys(guids); }
};

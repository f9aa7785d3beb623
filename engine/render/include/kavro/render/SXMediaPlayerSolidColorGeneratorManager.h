// The solid-colour generator: fills images with a node's colour. In this
// form it keeps the requests queued on it (see SXMediaPlayerHoldingStage)
// until they are cancelled or it stops.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "kavro/render/SXMediaPlayerHoldingStage.h"

#include "kavro/playlist/SXMediaPlayerPlayListRenderInfoVisualNode.h"

class SXMediaPlayerSolidColorGeneratorManager : public SXMediaPlayerHoldingStage {
public:
    using Requests = std::vector<SXMediaPlayerPlayListRenderInfoVisualNodeSolidColor::RenderProperties>;

    explicit SXMediaPlayerSolidColorGeneratorManager(SXMediaPlayerRendererVisual* renderer)
        : SXMediaPlayerHoldingStage(renderer) {}

    // Keeps the requests. Returns: 0; 1; 15 while stopped.
    Status QueueGenerationRequests(const Requests& requests) { return HoldRequests(requests); }
    // Drops the requests of the GUID texts. Returns: 0; 1; 15.
    Status Cancel(const std::set<std::string>& guids) { return CancelKeys(guids); }
};

// The telemetry-overlay stage: draws each frame's overlay nodes into images
// and hands them to the renderer's image originator. In this form it keeps
// the requests queued on it (see SXMediaPlayerHoldingStage) until it stops,
// and stores the play speed.
#pragma once

#include <atomic>
#include <vector>

#include "kavro/playlist/SXMediaPlayerPlayListRenderInfoVisualNode.h"
#include "kavro/render/SXMediaPlayerHoldingStage.h"

class SXMediaPlayerTelemetryRendererManager : public SXMediaPlayerHoldingStage {
public:
    using Requests = std::vector<SXMediaPlayerPlayListRenderInfoVisualNodeTelemetryOverlay::RenderProperties>;

    explicit SXMediaPlayerTelemetryRendererManager(SXMediaPlayerRendererVisual* renderer);

    // Keeps the requests. Returns: 0; 1; 15 while stopped.
    Status QueueGenerationRequests(const Requests& requests);
    // Stores the play speed. Returns: 0; 1 when not valid.
    Status SetPlaySpeed(int speed);
    int GetPlaySpeed() const { return playSpeed_; }

private:
    std::atomic<int> playSpeed_{0};
};

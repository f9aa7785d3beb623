// The telemetry-overlay stage: draws each frame's overlay nodes into images
// and hands them to the renderer's image originator. In this form it keeps
// the requests queued on it (see SXMediaPlayerHoldingStage) until it stops,
// stores the play speed, and on the synchronous path gives each overlay node
// a clear image.
#pragma once

#include <atomic>
#include <vector>

#include "kavro/playlist/SXMediaPlayerPlayListRenderInfoVisualNode.h"
#include "kavro/render/SXMediaPlayerHoldingStage.h"

class SXMediaPlayerPlayListRenderInfoVisualSync;

class SXMediaPlayerTelemetryRendererManager : public SXMediaPlayerHoldingStage {
public:
    using Requests = std::vector<SXMediaPlayerPlayListRenderInfoVisualNodeTelemetryOverlay::RenderProperties>;

    explicit SXMediaPlayerTelemetryRendererManager(SXMediaPlayerRendererVisual* renderer);

    // Keeps the requests. Returns: 0; 1; 15 while stopped.
    Status QueueGenerationRequests(const Requests& requests);
    // Stores the play speed. Returns: 0; 1 when not valid.
    Status SetPlaySpeed(int speed);
    int GetPlaySpeed() const { return playSpeed_; }
    // Gives every overlay node of the record a fully transparent image of the
    // frame (two in a stereo record) from the pool; the gauges are not drawn
    // yet. Returns: 0 (also for null); 1 when the stage or the record is not
    // valid; the last failing node's code.
    Status GetImagesSync(SXMediaPlayerPlayListRenderInfoVisualSync* record);

private:
    std::atomic<int> playSpeed_{0};
};

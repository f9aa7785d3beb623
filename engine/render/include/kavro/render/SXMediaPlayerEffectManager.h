// The effect stage: runs the effects of each image's layer. In this form it
// keeps the images queued on it (see SXMediaPlayerHoldingStage) until they
// are cancelled or it stops.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "kavro/render/SXMediaPlayerHoldingStage.h"

class SXMediaPlayerEffectManager : public SXMediaPlayerHoldingStage {
public:
    explicit SXMediaPlayerEffectManager(SXMediaPlayerRendererVisual* renderer) : SXMediaPlayerHoldingStage(renderer) {}

    // The playlist's number of visual tracks, written by the renderer at
    // each start.
    void SetNumVisualTracks(unsigned int count) { visualTracks_ = count; }
    unsigned int GetNumVisualTracks() const { return visualTracks_; }
    // Takes the image. Returns: 0 (the stage owns it); 1; 2 for null or a
    // non-pipeline image; 15 while stopped; 5 when its key is queued.
    Status QueueImage(SXMediaPlayerImage* image) { return HoldImage(image); }
    // Gives the images of the GUID texts back to the pool. Returns: 0; 1; 15.
    Status Cancel(const std::set<std::string>& guids) { return CancelKeys(guids); }

private:
    std::atomic<unsigned int> visualTracks_{1};
};

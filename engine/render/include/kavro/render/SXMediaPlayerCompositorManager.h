// The compositor: gathers the images of each frame and composites them over
// the background. In this form it keeps the images queued on it (see
// SXMediaPlayerHoldingStage) until they are cancelled or it stops.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "kavro/render/SXMediaPlayerHoldingStage.h"

class SXMediaPlayerCompositorManager : public SXMediaPlayerHoldingStage {
public:
    SXMediaPlayerCompositorManager(SXMediaPlayerRendererVisual* renderer, unsigned int workers)
        : SXMediaPlayerHoldingStage(renderer), workers_(workers) {}

    unsigned int GetNumWorkers() const { return workers_; }
    // Takes the image. Returns: 0 (the stage owns it); 1; 2 for null or a
    // non-pipeline image; 15 while stopped; 5 when its key is queued.
    Status QueueImage(SXMediaPlayerImage* image) { return HoldImage(image); }
    // Gives the images of the GUID texts back to the pool (the frames have
    // no partial sets here). Returns: 0; 1; 15.
    Status Cancel(const std::set<unsigned int>& frames, const std::set<std::string>& guids) {
        (void)frames;
        return CancelKeys(guids);
    }

private:
    const unsigned int workers_;
};

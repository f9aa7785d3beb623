// The image scaler: scales and turns images to the size and orientation
// their node asks for. In this form it keeps the images queued on it (see
// SXMediaPlayerHoldingStage) until they are cancelled or it stops.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "kavro/render/SXMediaPlayerHoldingStage.h"

#include "kavro/playlist/SXMediaPlayerEnums.h"

class SXMediaPlayerImageScaler : public SXMediaPlayerHoldingStage {
public:
    SXMediaPlayerImageScaler(SXMediaPlayerRendererVisual* renderer, SXMediaPlayerEnums::RenderQuality quality)
        : SXMediaPlayerHoldingStage(renderer), renderQuality_(quality) {}

    SXMediaPlayerEnums::RenderQuality GetRenderQuality() const { return renderQuality_; }
    // Takes the image. Returns: 0 (the stage owns it); 1; 2 for null or a
    // non-pipeline image; 15 while stopped; 5 when its key is queued.
    Status QueueImage(SXMediaPlayerImage* image) { return HoldImage(image); }
    // Gives the images of the GUID texts back to the pool. Returns: 0; 1; 15.
    Status Cancel(const std::set<std::string>& guids) { return CancelKeys(guids); }

private:
    const SXMediaPlayerEnums::RenderQuality renderQuality_;
};

// The finisher: completes each composited frame and files it with the
// renderer. In this form it keeps the sets queued on it (see
// SXMediaPlayerHoldingStage) until they are cancelled or it stops, and
// stores the channel-swap flag.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "kavro/render/SXMediaPlayerHoldingStage.h"

class SXMediaPlayerFinisherManager : public SXMediaPlayerHoldingStage {
public:
    SXMediaPlayerFinisherManager(SXMediaPlayerRendererVisual* renderer, unsigned int workers)
        : SXMediaPlayerHoldingStage(renderer), workers_(workers) {}

    unsigned int GetNumWorkers() const { return workers_; }
    // Takes a frame's set. Returns: 0 (the stage owns it); 1; 2 for null;
    // 15 while stopped; 5 when the frame has a set queued.
    Status QueueImageSet(unsigned int frame, SXMediaPlayerImageSetAsyncPipeline* set) {
        return HoldImageSet(frame, set);
    }
    // Gives the sets of the frames back. Returns: 0; 1; 15.
    Status Cancel(const std::set<unsigned int>& frames) { return CancelFrames(frames); }
    // Whether the two eyes are swapped. Returns: 0; 1 when not valid; the
    // getter 2 for null.
    Status SetSwapChannels(bool swap) {
        if (!IsValid())
            return SXMediaPlayerError::ERROR_INVALID_OBJECT;
        swapChannels_ = swap;
        return SXMediaPlayerError::ERROR_OKAY;
    }
    Status GetSwapChannels(bool* swap) const {
        if (!IsValid())
            return SXMediaPlayerError::ERROR_INVALID_OBJECT;
        if (swap == nullptr)
            return SXMediaPlayerError::ERROR_INVALID_ARG;
        *swap = swapChannels_;
        return SXMediaPlayerError::ERROR_OKAY;
    }

private:
    const unsigned int workers_;
    std::atomic<bool> swapChannels_{false};
};

// The cancel stage: carries sets of frame indices to cancel onto a thread of
// their own. In this form it keeps the sets queued on it, in order, until it
// stops.
//
// Threading: any thread but the stage's own; the sets have their own lock,
// taken after the stage lock.
#pragma once

#include <mutex>
#include <set>
#include <vector>

#include "kavro/render/SXMediaPlayerHoldingStage.h"

class SXMediaPlayerRenderPipelineCancelManager : public SXMediaPlayerHoldingStage {
public:
    explicit SXMediaPlayerRenderPipelineCancelManager(SXMediaPlayerRendererVisual* renderer)
        : SXMediaPlayerHoldingStage(renderer) {}
    ~SXMediaPlayerRenderPipelineCancelManager() override {
        SXMediaPlayerRenderPipelineCancelManager::ShutDownAsync(true);
    }

    // Keeps a copy of the frames. Returns: 0; 1; 15 while stopped.
    Status QueueCancelSet(const std::set<unsigned int>& frames) {
        std::vector<std::string> none;
        const Status result = HoldRequestKeys(none);  // the running check
        if (result != SXMediaPlayerError::ERROR_OKAY)
            return result;
        std::lock_guard<std::mutex> guard(setsLock_);
        sets_.push_back(frames);
        return SXMediaPlayerError::ERROR_OKAY;
    }
    // The sets queued since the stage started, oldest first.
    std::vector<std::set<unsigned int>> QueuedCancelSets() {
        std::lock_guard<std::mutex> guard(setsLock_);
        return sets_;
    }
    Status ShutDownAsync(bool join) override {
        const Status result = SXMediaPlayerHoldingStage::ShutDownAsync(join);
        std::lock_guard<std::mutex> guard(setsLock_);
        sets_.clear();
        return result;
    }

private:
    std::mutex setsLock_;
    std::vector<std::set<unsigned int>> sets_;  // guarded by setsLock_
};

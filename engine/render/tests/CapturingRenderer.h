// A renderer that stands in for the pipeline after the image originator:
// it keeps every image that reaches router A and can hold the cancel stage.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <vector>

#include "RendererFixtures.h"
#include "kavro/render/SXMediaPlayerImageAsyncPipeline.h"
#include "kavro/render/SXMediaPlayerRendererVisual.h"

namespace renderertest {

// Keeps every image that reaches router A (stamped by the originator) and
// can hold the cancel stage inside Cancel until released.
class CapturingRenderer : public SXMediaPlayerRendererVisual {
public:
    using R = SXMediaPlayerRendererVisual;
    using Status = SXMediaPlayerError::Type;

    CapturingRenderer() : R(SXMediaPlayerEnums::RENDERQUALITY_PLAYBACK, false) {}
    ~CapturingRenderer() override {
        ShutDownAsync(true);
        ReleaseCaptured();
    }

    Status ImageRouterA(SXMediaPlayerImage* image) override {
        auto* pipeline = dynamic_cast<SXMediaPlayerImageAsyncPipeline*>(image);
        if (pipeline == nullptr)
            return SXMediaPlayerError::ERROR_INVALID_ARG;
        std::lock_guard<std::mutex> guard(lock_);
        captured_.push_back(pipeline);
        changed_.notify_all();
        return SXMediaPlayerError::ERROR_OKAY;
    }
    Status Cancel(const std::set<unsigned int>& frames) override {
        {
            std::unique_lock<std::mutex> guard(lock_);
            cancelled_.push_back(frames);
            changed_.notify_all();
            changed_.wait_for(guard, std::chrono::seconds(60), [&] { return !holdCancels_; });
        }
        return R::Cancel(frames);
    }
    unsigned int Query3DDisplayType() override { return stereo ? 32u : R::Query3DDisplayType(); }

    // The captured images once there are at least `count`.
    std::vector<SXMediaPlayerImageAsyncPipeline*> Captured(size_t count) {
        std::unique_lock<std::mutex> guard(lock_);
        changed_.wait_for(guard, std::chrono::seconds(60), [&] { return captured_.size() >= count; });
        return captured_;
    }
    std::vector<std::set<unsigned int>> Cancelled(size_t count) {
        std::unique_lock<std::mutex> guard(lock_);
        changed_.wait_for(guard, std::chrono::seconds(60), [&] { return cancelled_.size() >= count; });
        return cancelled_;
    }
    void HoldCancels(bool hold) {
        std::lock_guard<std::mutex> guard(lock_);
        holdCancels_ = hold;
        changed_.notify_all();
    }
    void ReleaseCaptured() {
        std::lock_guard<std::mutex> guard(lock_);
        for (SXMediaPlayerImageAsyncPipeline* image : captured_)
            ReleaseImage(image);
        captured_.clear();
    }

    std::atomic<bool> stereo{false};

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<SXMediaPlayerImageAsyncPipeline*> captured_;  // guarded by lock_; owned
    std::vector<std::set<unsigned int>> cancelled_;           // guarded by lock_
    bool holdCancels_ = false;                                // guarded by lock_
};

}  // namespace renderertest

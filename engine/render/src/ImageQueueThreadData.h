// The run data of a stage that works image by image off a keyed queue (the
// converter, the scaler): the queue of pipeline images by GUID text, the
// GUIDs cancelled while their image was being worked on, and the renderer
// the images come from and go back to.
//
// Ownership: queued images are the stage's; whatever is still queued when
// the data goes is given back to the renderer's pool. Threading: Queue and
// Cancel come from other threads under the stage lock; TakeFront and
// DropWhenCancelled from the stage's own thread. The queue's lock and the
// cancelled-GUID lock are each taken alone.
#pragma once

#include <mutex>
#include <set>
#include <string>

#include "kavro/render/SXMediaPlayerAsyncManager.h"
#include "kavro/render/SXMediaPlayerImageAsyncPipeline.h"
#include "kavro/render/SXMediaPlayerKeyedQueueHeapObjects.h"
#include "kavro/render/SXMediaPlayerRendererVisual.h"

class ImageQueueThreadData : public SXMediaPlayerAsyncManagerMainThreadData {
public:
    using Status = SXMediaPlayerError::Type;

    explicit ImageQueueThreadData(SXMediaPlayerRendererVisual* renderer) : renderer_(renderer) {}
    // Gives back every image still queued.
    ~ImageQueueThreadData() override {
        std::lock_guard<std::mutex> held(queue_.Mutex());
        SXMediaPlayerImageAsyncPipeline* image = nullptr;
        while (queue_.GetFrontUnsynced(&image, true) == SXMediaPlayerError::ERROR_OKAY)
            GiveBack(image);
    }

    // Returns: 0 (queued); 5 when the GUID is queued already.
    Status Queue(SXMediaPlayerImageAsyncPipeline* image) { return queue_.PushBack(image, true); }

    // Gives back the queued images of the GUIDs and remembers the GUIDs.
    void Cancel(const std::set<std::string>& guids) {
        for (const std::string& guid : guids) {
            SXMediaPlayerImageAsyncPipeline* image = nullptr;
            if (queue_.Get(guid, &image, true, false) == SXMediaPlayerError::ERROR_OKAY)
                GiveBack(image);
        }
        std::lock_guard<std::mutex> guard(cancelledLock_);
        cancelled_.insert(guids.begin(), guids.end());
    }

protected:
    // The oldest queued image, taken out; null when none is queued.
    SXMediaPlayerImageAsyncPipeline* TakeFront() {
        SXMediaPlayerImageAsyncPipeline* image = nullptr;
        return queue_.GetFront(&image, true, false) == SXMediaPlayerError::ERROR_OKAY ? image : nullptr;
    }

    // Returns the image to the pool (nothing for null or without renderer).
    void GiveBack(SXMediaPlayerImage* image) {
        if (image != nullptr && renderer_ != nullptr)
            renderer_->ReleaseImage(image);
    }

    // Gives back an image whose GUID was cancelled while it was worked on;
    // the cancelled GUIDs are forgotten in any case. Returns whether it was.
    bool DropWhenCancelled(SXMediaPlayerImage* image) {
        std::lock_guard<std::mutex> guard(cancelledLock_);
        if (cancelled_.empty())
            return false;
        const bool cancelled = cancelled_.count(image->GetGUID().Get()) != 0;
        cancelled_.clear();
        if (cancelled)
            GiveBack(image);
        return cancelled;
    }

    // Hands a finished image on through the router, or gives it back when
    // it was cancelled, there is no renderer or the router refuses it.
    template <typename Router>
    void HandOn(SXMediaPlayerImage* image, Router router) {
        if (DropWhenCancelled(image) || renderer_ == nullptr)
            return;
        if ((renderer_->*router)(image) != SXMediaPlayerError::ERROR_OKAY)
            GiveBack(image);
    }

    SXMediaPlayerRendererVisual* const renderer_;  // not owned

private:
    SXMediaPlayerKeyedQueueHeapObjects<std::string, SXMediaPlayerImageAsyncPipeline> queue_;  // images owned
    std::mutex cancelledLock_;
    std::set<std::string> cancelled_;  // guarded by cancelledLock_
};

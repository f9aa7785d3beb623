// The image queue of a stage thread that works on one pipeline image per
// wake-up: the keyed queue the image arrives on, the keys cancelled while
// an image was out of the queue, and the hand-back of images to the
// renderer's pool.
//
// Ownership: a queued image belongs to the queue; images still queued go
// back to the pool when the queue goes. Threading: Queue and Cancel from
// other threads, the rest from the stage thread. Lock order: the queue's
// lock, then the cancelled-key lock; never both from the stage thread.
#pragma once

#include <mutex>
#include <set>
#include <string>

#include "kavro/render/SXMediaPlayerImageAsyncPipeline.h"
#include "kavro/render/SXMediaPlayerKeyedQueueHeapObjects.h"
#include "kavro/render/SXMediaPlayerRendererVisual.h"

class SXMediaPlayerCancellableImageQueue {
public:
    // Images go back to the renderer's pool (not owned; with null they are
    // only forgotten).
    explicit SXMediaPlayerCancellableImageQueue(SXMediaPlayerRendererVisual* renderer) : renderer_(renderer) {}
    SXMediaPlayerCancellableImageQueue(const SXMediaPlayerCancellableImageQueue&) = delete;
    SXMediaPlayerCancellableImageQueue& operator=(const SXMediaPlayerCancellableImageQueue&) = delete;
    ~SXMediaPlayerCancellableImageQueue() {
        SXMediaPlayerImageAsyncPipeline* image = nullptr;
        while (queue_.GetFront(&image, true, false) == SXMediaPlayerError::ERROR_OKAY)
            GiveBack(image);
    }

    // Returns: the queue's push result (0: the queue owns the image).
    SXMediaPlayerError::Type Queue(SXMediaPlayerImageAsyncPipeline* image) { return queue_.PushBack(image, true); }
    // Gives the queued images of the keys back and remembers the keys.
    void Cancel(const std::set<std::string>& keys) {
        for (const std::string& key : keys) {
            SXMediaPlayerImageAsyncPipeline* image = nullptr;
            if (queue_.Get(key, &image, true, false) == SXMediaPlayerError::ERROR_OKAY)
                GiveBack(image);
        }
        std::lock_guard<std::mutex> guard(cancelledLock_);
        cancelled_.insert(keys.begin(), keys.end());
    }

    bool Empty() { return queue_.Empty(); }
    // Takes the front image out. Returns: the image (the caller's); null
    // when there is none.
    SXMediaPlayerImageAsyncPipeline* TakeFront() {
        SXMediaPlayerImageAsyncPipeline* image = nullptr;
        return queue_.GetFront(&image, true, false) == SXMediaPlayerError::ERROR_OKAY ? image : nullptr;
    }
    // The image, or null after giving it back when its key was cancelled
    // since it was queued; the remembered keys are forgotten in any case.
    SXMediaPlayerImage* DropIfCancelled(SXMediaPlayerImage* image) {
        std::lock_guard<std::mutex> guard(cancelledLock_);
        if (cancelled_.empty())
            return image;
        const bool cancelled = image != nullptr && cancelled_.count(image->GetGUID().Get()) != 0;
        cancelled_.clear();
        if (!cancelled)
            return image;
        GiveBack(image);
        return nullptr;
    }
    // Back to the pool; nothing for null.
    void GiveBack(SXMediaPlayerImage* image) {
        if (image != nullptr && renderer_ != nullptr)
            renderer_->ReleaseImage(image);
    }

private:
    SXMediaPlayerRendererVisual* const renderer_;  // not owned
    SXMediaPlayerKeyedQueueHeapObjects<std::string, SXMediaPlayerImageAsyncPipeline> queue_;
    std::mutex cancelledLock_;
    std::set<std::string> cancelled_;  // guarded by cancelledLock_
};

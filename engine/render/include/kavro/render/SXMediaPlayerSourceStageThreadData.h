// The main-thread data shared by the source stages that make images from
// keyed requests (solid colours, titles): the request queue, the keys
// cancelled while an image is being made, and the hand-off of finished
// images to the renderer's image originator.
//
// Threading: Queue and Cancel run on the stage's callers (under the stage
// lock); the rest on the stage's own thread. Lock order: the queue's lock,
// then the cancelled-key lock.
#pragma once

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "kavro/render/SXMediaPlayerAsyncManager.h"
#include "kavro/render/SXMediaPlayerImage.h"
#include "kavro/render/SXMediaPlayerKeyedQueueStackObjects.h"
#include "kavro/render/SXMediaPlayerRendererVisual.h"

template <typename Request>
class SXMediaPlayerSourceStageThreadData : public SXMediaPlayerAsyncManagerMainThreadData {
public:
    using Status = SXMediaPlayerError::Type;

    explicit SXMediaPlayerSourceStageThreadData(SXMediaPlayerRendererVisual* renderer) : renderer_(renderer) {}

    // Queues copies of the requests in order. Returns: 0; the first failing
    // push's code (the requests after it are not queued).
    Status Queue(const std::vector<Request>& requests) {
        for (const Request& request : requests) {
            Request copy = request;
            const Status result = queue_.PushBack(copy, true);
            if (result != SXMediaPlayerError::ERROR_OKAY)
                return result;
        }
        return SXMediaPlayerError::ERROR_OKAY;
    }

    // Drops the queued requests of the keys and remembers the keys.
    void Cancel(const std::set<std::string>& keys) {
        for (const std::string& key : keys)
            queue_.Pop(key);
        std::lock_guard<std::mutex> guard(cancelledLock_);
        cancelled_.insert(keys.begin(), keys.end());
    }

protected:
    // Takes the oldest request. Returns: false when none or without a
    // renderer.
    bool TakeFront(Request* request) {
        if (queue_.Empty())
            return false;
        return queue_.GetFront(request, true, false) == SXMediaPlayerError::ERROR_OKAY && renderer_ != nullptr;
    }

    // Gives back the images whose keys were cancelled while they were made;
    // the remembered keys are forgotten in any case.
    void DropCancelled(SXMediaPlayerImage* images[2]) {
        std::lock_guard<std::mutex> guard(cancelledLock_);
        if (cancelled_.empty())
            return;
        for (int eye = 0; eye < 2; ++eye) {
            if (images[eye] != nullptr && cancelled_.count(images[eye]->GetGUID().Get()) != 0) {
                renderer_->ReleaseImage(images[eye]);
                images[eye] = nullptr;
            }
        }
        cancelled_.clear();
    }

    // Queues each image still held on the originator and pumps it once per
    // image taken; what the originator refuses stays in images.
    void Hand(SXMediaPlayerImage* images[2]) {
        for (int eye = 0; eye < 2; ++eye) {
            if (images[eye] == nullptr ||
                renderer_->QueueImageOnRenderPipelineImageOriginator(images[eye]) != SXMediaPlayerError::ERROR_OKAY)
                continue;
            images[eye] = nullptr;
            renderer_->PumpRenderPipelineImageOriginator(1);
        }
    }

    // Drops cancelled images, hands the rest on, and gives back whatever
    // is still held.
    void Deliver(SXMediaPlayerImage* images[2], bool made) {
        if (made) {
            DropCancelled(images);
            Hand(images);
        }
        for (int eye = 0; eye < 2; ++eye)
            if (images[eye] != nullptr)
                renderer_->ReleaseImage(images[eye]);
    }

    SXMediaPlayerRendererVisual* const renderer_;  // not owned

private:
    SXMediaPlayerKeyedQueueStackObjects<std::string, Request> queue_;
    std::mutex cancelledLock_;
    std::set<std::string> cancelled_;  // guarded by cancelledLock_
};

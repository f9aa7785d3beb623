/*
 * Moves frame cancellation onto a thread of its own. QueueCancelSet copies a set of frame numbers
 * into the thread's queue, and a pump then lets DoUnitOfWork take the oldest set and pass it to
 * the renderer's Cancel. The renderer queues first and pumps afterwards.
 */
#include "kavro/render/SXMediaPlayerRenderPipelineCancelManager.h"

#include <deque>
#include <mutex>

#include "kavro/render/SXMediaPlayerRendererVisual.h"

using namespace SXMediaPlayerError;

namespace {

class CancelThreadData : public SXMediaPlayerAsyncManagerMainThreadData {
public:
    explicit CancelThreadData(SXMediaPlayerRendererVisual* renderer) : renderer_(renderer) {}

    void Queue(const std::set<unsigned int>& frames) {
        std::lock_guard<std::mutex> guard(queueLock_);
        queue_.push_back(frames);
    }

protected:
    // One set per wake-up. Only this thread takes sets out, so taking the
    // front under the lock and cancelling after it keeps the arrival order.
    void DoUnitOfWork() override {
        std::set<unsigned int> frames;
        {
            std::lock_guard<std::mutex> guard(queueLock_);
            if (queue_.empty())
                return;
            // Swapping takes the contents without copying them, which keeps the time under the
            // lock short.
            frames.swap(queue_.front());
            queue_.pop_front();
        }
        if (renderer_ != nullptr)
            renderer_->Cancel(frames);
    }

private:
    SXMediaPlayerRendererVisual* const renderer_;  // not owned
    std::mutex queueLock_;
    std::deque<std::set<unsigned int>> queue_;  // guarded by queueLock_
};

}  // namespace

SXMediaPlayerRenderPipelineCancelManager::SXMediaPlayerRenderPipelineCancelManager(
    SXMediaPlayerRendererVisual* renderer)
    : renderer_(renderer) {}

SXMediaPlayerRenderPipelineCancelManager::~SXMediaPlayerRenderPipelineCancelManager() {
    // The qualified name avoids virtual dispatch in the destructor. The thread is stopped here,
    // while this class's members still exist.
    SXMediaPlayerRenderPipelineCancelManager::ShutDownAsync(true);
}

std::unique_ptr<SXMediaPlayerAsyncManagerMainThreadData>
SXMediaPlayerRenderPipelineCancelManager::CreateMainThreadData() {
    return std::make_unique<CancelThreadData>(renderer_);
}

// The argument is ignored: the base is asked for the same kind of stop whatever the caller passes.
SXMediaPlayerError::Type SXMediaPlayerRenderPipelineCancelManager::ShutDownAsync(bool) {
    return SXMediaPlayerAsyncManager::ShutDownAsync(true);
}

SXMediaPlayerError::Type SXMediaPlayerRenderPipelineCancelManager::Pump(unsigned int count) {
    const Status result = SXMediaPlayerAsyncManager::Pump(count);
    // Only pumps that the base accepted are counted, so a failed call leaves pumps_ as it was.
    if (result == ERROR_OKAY)
        pumps_ += count;
    return result;
}

SXMediaPlayerError::Type SXMediaPlayerRenderPipelineCancelManager::QueueCancelSet(
    const std::set<unsigned int>& frames) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    return WithMainThreadData<CancelThreadData>([&](CancelThreadData& data) {
        data.Queue(frames);
        return ERROR_OKAY;
    });
}

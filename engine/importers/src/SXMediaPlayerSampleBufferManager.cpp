/*
 * Recycles sample buffers between users. Acquire takes the oldest free buffer or creates one, and
 * release either clears and keeps it or deletes it, depending on the target quantity. One mutex
 * guards both the free list and the handed-out set; the target is a separate atomic.
 */
#include "kavro/importers/SXMediaPlayerSampleBufferManager.h"

#include <algorithm>

namespace E = SXMediaPlayerError;

SXMediaPlayerSampleBufferManager::~SXMediaPlayerSampleBufferManager() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Handed-out buffers are deleted too, so no caller may use one after the manager is gone.
    for (SXMediaPlayerSampleBuffer* buffer : free_)
        delete buffer;
    for (SXMediaPlayerSampleBuffer* buffer : handedOut_)
        delete buffer;
}

// The target limits only what release keeps. Acquire may go past it, and lowering it frees nothing
// by itself.
E::Type SXMediaPlayerSampleBufferManager::SetTargetSampleBufferQuantity(unsigned quantity) {
    target_.store(quantity, std::memory_order_relaxed);
    return E::ERROR_OKAY;
}

E::Type SXMediaPlayerSampleBufferManager::GetTargetSampleBufferQuantity(unsigned* quantity) const {
    if (!quantity)
        return E::ERROR_INVALID_ARG;
    *quantity = target_.load(std::memory_order_relaxed);
    return E::ERROR_OKAY;
}

E::Type SXMediaPlayerSampleBufferManager::AcquireAvailableSampleBuffer(SXMediaPlayerSampleBuffer** buffer) {
    // The caller's pointer must be null on entry, so a buffer it still holds is not overwritten.
    if (!buffer || *buffer)
        return E::ERROR_INVALID_ARG;
    std::lock_guard<std::mutex> lock(mutex_);
    SXMediaPlayerSampleBuffer* taken = nullptr;
    if (!free_.empty()) {
        taken = free_.front();
        free_.pop_front();
    } else {
        taken = new SXMediaPlayerSampleBufferAsyncPipeline();
    }
    handedOut_.insert(taken);
    *buffer = taken;
    return E::ERROR_OKAY;
}

E::Type SXMediaPlayerSampleBufferManager::ReleaseSampleBuffer(SXMediaPlayerSampleBuffer* buffer) {
    if (!buffer)
        return E::ERROR_INVALID_ARG;
    std::lock_guard<std::mutex> lock(mutex_);
    if (handedOut_.erase(buffer) == 0 && std::find(free_.begin(), free_.end(), buffer) != free_.end())
        return E::ERROR_OKAY;  // returned twice: it already stands free
    // The buffer is already out of handedOut_ here, so the sum counts the others. With one other
    // handed out and one free, a target of 3 keeps it and a target of 2 deletes it.
    if (handedOut_.size() + free_.size() < target_.load(std::memory_order_relaxed)) {
        if (auto* pipeline = dynamic_cast<SXMediaPlayerSampleBufferAsyncPipeline*>(buffer))
            pipeline->Clear();
        free_.push_back(buffer);
    } else {
        delete buffer;
    }
    return E::ERROR_OKAY;
}

unsigned SXMediaPlayerSampleBufferManager::NumTrackedSampleBuffers() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<unsigned>(handedOut_.size() + free_.size());
}

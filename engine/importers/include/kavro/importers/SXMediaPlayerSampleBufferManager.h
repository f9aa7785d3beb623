// The pool that recycles sample buffers between the file readers, the
// importers and the render pipeline.
//
// The pool owns every buffer it tracks: the free ones and those handed out.
// A returned buffer is cleared and kept while the pool tracks fewer than
// its target quantity (10 unless set), otherwise deleted, so the pool never
// keeps more than the target once buffers come back. A buffer the pool did
// not hand out is adopted on return like its own.
//
// Acquire, release, the count and destruction hold the pool's one mutex, so
// they may be called from any thread; the target quantity is read and
// written without it. A holder must return or stop using its buffers before
// the pool is destroyed.
#pragma once

#include <atomic>
#include <deque>
#include <mutex>
#include <set>

#include "kavro/importers/SXMediaPlayerSampleBuffer.h"
#include "kavro/render/SXMediaPlayerRenderStages.h"

class SXMediaPlayerSampleBufferManager : public SXMediaPlayerRenderSampleBufferPool {
public:
    SXMediaPlayerSampleBufferManager() = default;
    SXMediaPlayerSampleBufferManager(const SXMediaPlayerSampleBufferManager&) = delete;
    SXMediaPlayerSampleBufferManager& operator=(const SXMediaPlayerSampleBufferManager&) = delete;
    // Deletes every free buffer and every buffer still handed out.
    ~SXMediaPlayerSampleBufferManager() override;

    // Returns: 0; the new target applies as buffers come back (none is freed
    // at once).
    SXMediaPlayerError::Type SetTargetSampleBufferQuantity(unsigned quantity) override;
    // Returns: 0; ERROR_INVALID_ARG (2) for null.
    SXMediaPlayerError::Type GetTargetSampleBufferQuantity(unsigned* quantity) const override;
    // Stores a free buffer (or a new pipeline buffer when none is free)
    // through *buffer and records it as handed out. Returns: 0;
    // ERROR_INVALID_ARG (2) when buffer is null or *buffer already holds one.
    SXMediaPlayerError::Type AcquireAvailableSampleBuffer(SXMediaPlayerSampleBuffer** buffer) override;
    // Takes a buffer back: kept (cleared) while the pool is below its
    // target, else deleted. A buffer that already stands free is left as it
    // is, so a second return never puts it in the queue twice. Returns: 0;
    // ERROR_INVALID_ARG (2) for null.
    SXMediaPlayerError::Type ReleaseSampleBuffer(SXMediaPlayerSampleBuffer* buffer) override;
    // Returns the number of free plus handed-out buffers.
    unsigned NumTrackedSampleBuffers() const override;

private:
    mutable std::mutex mutex_;
    std::deque<SXMediaPlayerSampleBuffer*> free_;     // guarded by mutex_; owned
    std::set<SXMediaPlayerSampleBuffer*> handedOut_;  // guarded by mutex_; owned
    std::atomic<unsigned> target_{10};
};

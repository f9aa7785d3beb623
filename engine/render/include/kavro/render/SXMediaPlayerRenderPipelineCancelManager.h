// The cancel stage: carries sets of playlist frame indices that are no
// longer to be rendered onto a thread of their own, which hands them one set
// per wake-up, in arrival order, to the renderer's Cancel. Callers queue a
// set and, when that succeeded, pump the stage.
//
// Ownership: a queued set is the stage's copy; sets still queued at stop are
// dropped without being cancelled. Threading: QueueCancelSet and Pump may be
// called from any thread but the stage's own. The stage lock is taken before
// the queue's lock. The thread takes the front set out under the queue's
// lock and cancels after releasing it, so a producer that holds a lock the
// renderer's Cancel takes (the dispatch lock of the presentation thread's
// catch-up, a stage's lock) never waits for a running cancel.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <set>

#include "kavro/render/SXMediaPlayerAsyncManager.h"

class SXMediaPlayerRendererVisual;

class SXMediaPlayerRenderPipelineCancelManager : public SXMediaPlayerAsyncManager {
public:
    using Status = SXMediaPlayerError::Type;

    // A stopped stage of the renderer (not owned; may be null, and then the
    // thread only drops the sets).
    explicit SXMediaPlayerRenderPipelineCancelManager(SXMediaPlayerRendererVisual* renderer);
    ~SXMediaPlayerRenderPipelineCancelManager() override;

    // Stops the thread (always joined) and drops the sets still queued.
    // Returns: 0; 1 when not valid; 15 when not running.
    Status ShutDownAsync(bool join) override;
    // The base pump; an accepted pump adds its count to PumpCount().
    // Returns: as the base.
    Status Pump(unsigned int count) override;

    // Appends a copy of the frames to the queue; does not wake the thread.
    // Returns: 0; 1 when not valid or without data of this stage; 15 while
    // stopped.
    Status QueueCancelSet(const std::set<unsigned int>& frames);

    // Posts accepted since construction.
    uint64_t PumpCount() const { return pumps_.load(); }

protected:
    std::unique_ptr<SXMediaPlayerAsyncManagerMainThreadData> CreateMainThreadData() override;

private:
    SXMediaPlayerRendererVisual* const renderer_;  // not owned
    std::atomic<uint64_t> pumps_{0};
};

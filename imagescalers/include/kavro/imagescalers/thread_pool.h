// The worker pool that every Lanczos scaler embeds, one per pass: a pass is
// a job of N row items; the issuing thread publishes it, wakes every worker
// and blocks until each has found the item counter exhausted. Rows are
// handed out first come, first served.
//
// Workers start on the first job (as many as the machine has physical
// cores, at most 32) and live until ThreadPoolDelete. Only workers whose
// thread really started are counted; a pool without any (no core count, or
// no thread could be made) runs the job's items on the issuing thread, so a
// pass is never silently skipped.
//
// One issuer at a time per pool: a scaler object serves one call at a time.
// The pool mutex guards the message words, the job counters and the worker
// numbering; each event's flag is guarded by that event's own mutex.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

// Runs item `index` of the current job for the pool's owner.
using ThreadPoolRowFunction = void (*)(void* owner, int index);

struct thread_pool_event {
    std::mutex mutex;
    std::condition_variable condition;
    int flag = 0;  // guarded by mutex; 1 when set
};

struct thread_pool {
    static constexpr int kMaxWorkers = 32;
    enum Message { kIdle = 0, kRun = 1, kQuit = 2 };

    std::thread threads[kMaxWorkers];
    int workerCount = 0;            // workers started; written by the issuer only
    int message[kMaxWorkers] = {};  // guarded by mutex
    thread_pool_event start[kMaxWorkers];
    thread_pool_event done[kMaxWorkers];
    std::mutex mutex;
    int itemCount = 0;                    // guarded by mutex
    int remaining = 0;                    // guarded by mutex
    int next = 0;                         // guarded by mutex
    int nextWorkerSlot = 0;               // guarded by mutex
    int coreCount = -1;                   // read on start-up; set before the first job to override
    ThreadPoolRowFunction row = nullptr;  // the current job; written by the issuer before waking
    void* owner = nullptr;
};

// Runs items 0 .. items − 1 through row(owner, index), on the pool's workers
// (started first when none runs) or, without any, on the calling thread.
// Returns when every item has run; a job of 0 or fewer items runs nothing.
void ThreadPoolRunJob(thread_pool* pool, int items, ThreadPoolRowFunction row, void* owner);

// Asks every worker to quit, joins them and returns the pool to its
// not-started state. A pool that never started does nothing.
void ThreadPoolDelete(thread_pool* pool);

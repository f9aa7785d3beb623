/*
 * Calls a row function for each index of a job on threads that stay alive between jobs.
 * ThreadPoolRunJob starts the workers if there are none, wakes them all and waits until each
 * reports done; with no workers it runs the rows itself. The indices are shared out through
 * counters under the pool's mutex. The pool holds the state of one job, so calls on the same pool
 * must not overlap.
 */
#include "kavro/imagescalers/thread_pool.h"

#include <system_error>

#include "kavro/kcore/kcore_msgq.h"

namespace {

void SetEvent(thread_pool_event& event) {
    std::lock_guard<std::mutex> lock(event.mutex);
    event.flag = 1;
    event.condition.notify_all();
}

void WaitAndResetEvent(thread_pool_event& event) {
    std::unique_lock<std::mutex> lock(event.mutex);
    // The flag keeps a signal that arrives before the wait begins, and testing it guards against
    // spurious wake-ups.
    event.condition.wait(lock, [&event] { return event.flag == 1; });
    event.flag = 0;
}

void ResetEvent(thread_pool_event& event) {
    std::lock_guard<std::mutex> lock(event.mutex);
    event.flag = 0;
}

// Takes rows until none is left.
void RunItems(thread_pool* pool) {
    for (;;) {
        int index;
        {
            std::lock_guard<std::mutex> lock(pool->mutex);
            if (pool->remaining <= 0)
                return;
            index = pool->next++;
            --pool->remaining;
        }
        // Called outside the lock so that rows can run in parallel.
        pool->row(pool->owner, index);
    }
}

void Worker(thread_pool* pool) {
    int slot;
    {
        std::lock_guard<std::mutex> lock(pool->mutex);
        slot = pool->nextWorkerSlot++;
    }
    for (;;) {
        WaitAndResetEvent(pool->start[slot]);
        int message;
        {
            std::lock_guard<std::mutex> lock(pool->mutex);
            message = pool->message[slot];
            pool->message[slot] = thread_pool::kIdle;
        }
        if (message != thread_pool::kRun)
            return;
        RunItems(pool);
        SetEvent(pool->done[slot]);
    }
}

void Start(thread_pool* pool) {
    if (pool->coreCount < 0) {
        // The machine's physical cores, as the engine counts them; 0 when
        // they cannot be read.
        const int cores = kcore_cpuid_physical_cores();
        pool->coreCount = cores > 0 ? cores : 0;
    }
    int wanted = pool->coreCount < thread_pool::kMaxWorkers ? pool->coreCount : thread_pool::kMaxWorkers;
    // New workers need this mutex to claim a slot, so none goes further until the setup is
    // complete.
    std::lock_guard<std::mutex> lock(pool->mutex);
    pool->nextWorkerSlot = 0;
    pool->itemCount = pool->remaining = pool->next = 0;
    int started = 0;
    for (int i = 0; i < wanted; ++i) {
        pool->message[started] = thread_pool::kIdle;
        ResetEvent(pool->start[started]);
        ResetEvent(pool->done[started]);
        try {
            pool->threads[started] = std::thread(Worker, pool);
        } catch (const std::system_error&) {
            break;  // count only the workers that run
        }
        ++started;
    }
    pool->workerCount = started;
}

}  // namespace

void ThreadPoolRunJob(thread_pool* pool, int items, ThreadPoolRowFunction row, void* owner) {
    if (pool->workerCount == 0)
        Start(pool);
    // Written before the mutex is taken below; workers read both after taking the same mutex, so
    // they see the new values.
    pool->row = row;
    pool->owner = owner;
    {
        std::lock_guard<std::mutex> lock(pool->mutex);
        pool->itemCount = pool->remaining = items > 0 ? items : 0;
        pool->next = 0;
    }
    if (pool->workerCount == 0) {
        RunItems(pool);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(pool->mutex);
        for (int i = 0; i < pool->workerCount; ++i)
            pool->message[i] = thread_pool::kRun;
        for (int i = 0; i < pool->workerCount; ++i) {
            ResetEvent(pool->done[i]);
            SetEvent(pool->start[i]);
        }
    }
    // Returns only once every worker has left RunItems, so the owner has to outlive just this
    // call.
    for (int i = 0; i < pool->workerCount; ++i)
        WaitAndResetEvent(pool->done[i]);
}

void ThreadPoolDelete(thread_pool* pool) {
    if (pool->workerCount == 0)
        return;
    {
        std::lock_guard<std::mutex> lock(pool->mutex);
        for (int i = 0; i < pool->workerCount; ++i) {
            pool->message[i] = thread_pool::kQuit;
            SetEvent(pool->start[i]);
        }
    }
    for (int i = 0; i < pool->workerCount; ++i)
        pool->threads[i].join();
    // With the threads joined and the count at zero, a later job can start the pool afresh.
    pool->workerCount = 0;
}

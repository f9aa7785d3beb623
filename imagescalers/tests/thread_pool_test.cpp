// The scalers' worker pool: every item runs exactly once whatever the
// number of workers, workers are capped at 32, and a pool without workers
// runs the job on the calling thread instead of skipping it.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "kavro/imagescalers/thread_pool.h"

namespace {

struct Job {
    std::vector<std::atomic<int>> runs;
    std::mutex mutex;
    std::set<std::thread::id> threads;
    explicit Job(int items) : runs(static_cast<size_t>(items > 0 ? items : 0)) {}
    static void Row(void* self, int index) {
        auto* job = static_cast<Job*>(self);
        job->runs[static_cast<size_t>(index)]++;
        std::lock_guard<std::mutex> lock(job->mutex);
        job->threads.insert(std::this_thread::get_id());
    }
};

TEST(ScalerThreadPool, EveryItemRunsOnceForAnyWorkerCount) {
    const struct { int cores, workers; } pools[] = {{0, 0}, {1, 1}, {3, 3}, {8, 8}, {40, 32}};
    for (const auto& p : pools) {
        SCOPED_TRACE(p.cores);
        thread_pool pool;
        pool.coreCount = p.cores;
        for (int items : {0, 1, 2, 100, 1000}) {
            SCOPED_TRACE(items);
            Job job(items);
            ThreadPoolRunJob(&pool, items, &Job::Row, &job);
            EXPECT_EQ(pool.workerCount, p.workers);
            for (int i = 0; i < items; ++i)
                ASSERT_EQ(job.runs[static_cast<size_t>(i)].load(), 1) << i;
            if (p.workers == 0 && items > 0) {
                // No worker: the items ran on the caller's thread.
                EXPECT_EQ(job.threads, std::set<std::thread::id>{std::this_thread::get_id()});
            }
            if (p.workers > 0) {
                EXPECT_EQ(job.threads.count(std::this_thread::get_id()), 0u);
            }
        }
        ThreadPoolDelete(&pool);
        EXPECT_EQ(pool.workerCount, 0);
    }
}

TEST(ScalerThreadPool, StartsOnTheMachinesCoresAndRestartsAfterDelete) {
    thread_pool pool;
    ThreadPoolDelete(&pool);  // never started: nothing to join
    EXPECT_EQ(pool.workerCount, 0);
    Job first(10);
    ThreadPoolRunJob(&pool, 10, &Job::Row, &first);
    const unsigned hardware = std::thread::hardware_concurrency();
    EXPECT_GE(pool.workerCount, 1);
    EXPECT_LE(pool.workerCount, hardware > 32 ? 32 : static_cast<int>(hardware));
    ThreadPoolDelete(&pool);
    Job second(10);
    ThreadPoolRunJob(&pool, 10, &Job::Row, &second);
    for (auto& r : second.runs)
        EXPECT_EQ(r.load(), 1);
    ThreadPoolDelete(&pool);
}

}  // namespace

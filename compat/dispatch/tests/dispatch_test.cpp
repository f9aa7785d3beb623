#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "kavro/dispatch/Dispatch.h"

namespace {

using namespace std::chrono_literals;
constexpr uint64_t kMs = 1000000;

// Waits (generously) until `done` holds.
template <typename Predicate>
bool WaitFor(Predicate done, std::chrono::seconds limit = 20s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

TEST(DispatchQueue, RunsBlocksInOrderOnItsOwnThread) {
    kdispatch::Queue queue("order");
    std::vector<int> seen;
    std::atomic<bool> onQueue{true};
    for (int i = 0; i < 100; ++i)
        queue.Async([&, i] {
            seen.push_back(i);
            onQueue = onQueue && queue.IsCurrent();
        });
    queue.Sync([] {});
    ASSERT_EQ(seen.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(seen[i], i);
    EXPECT_TRUE(onQueue);
    EXPECT_FALSE(queue.IsCurrent());

    // Sync from the queue's own thread runs at once rather than waiting for itself.
    bool inner = false;
    queue.Sync([&] { queue.Sync([&] { inner = true; }); });
    EXPECT_TRUE(inner);
}

TEST(DispatchQueue, DestructionRunsWhatWasGiven) {
    std::atomic<int> ran{0};
    {
        kdispatch::Queue queue;
        for (int i = 0; i < 50; ++i)
            queue.Async([&] { ++ran; });
    }
    EXPECT_EQ(ran, 50);
}

TEST(DispatchTimer, FiresRepeatedlyOnItsQueue) {
    std::atomic<int> ticks{0};
    std::atomic<bool> onMain{true};
    auto timer = kdispatch::TimerSource::Create(2 * kMs, 0, kdispatch::MainQueue(), [&] {
        onMain = onMain && kdispatch::MainQueue().IsCurrent();
        ++ticks;
    });
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(WaitFor([&] { return ticks >= 5; }));
    timer->Cancel();
    EXPECT_TRUE(onMain);
    EXPECT_TRUE(timer->IsCancelled());
    EXPECT_EQ(kdispatch::TimerSource::Create(kMs, 0, kdispatch::MainQueue(), nullptr), nullptr);
}

TEST(DispatchTimer, CancelWaitsForTheRunningHandlerAndNothingRunsAfter) {
    kdispatch::Queue queue("cancel");
    std::atomic<bool> entered{false}, release{false}, cancelReturned{false};
    std::atomic<int> runs{0};
    auto timer = kdispatch::TimerSource::Create(kMs, 0, queue, [&] {
        ++runs;
        entered = true;
        while (!release)
            std::this_thread::yield();
    });
    ASSERT_TRUE(WaitFor([&] { return entered.load(); }));
    std::thread canceller([&] {
        timer->Cancel();
        cancelReturned = true;
    });
    // The handler is still inside: Cancel must not have returned.
    std::this_thread::sleep_for(30ms);
    EXPECT_FALSE(cancelReturned);
    release = true;
    canceller.join();
    EXPECT_TRUE(cancelReturned);
    const int after = runs;
    std::this_thread::sleep_for(20ms);
    queue.Sync([] {});
    EXPECT_EQ(runs, after);
}

TEST(DispatchTimer, CancelFromItsOwnHandlerReturns) {
    kdispatch::Queue queue("self");
    std::atomic<int> runs{0};
    std::shared_ptr<kdispatch::TimerSource> timer;
    std::mutex timerMutex;
    {
        std::lock_guard<std::mutex> guard(timerMutex);
        timer = kdispatch::TimerSource::Create(kMs, 0, queue, [&] {
            ++runs;
            std::lock_guard<std::mutex> guard(timerMutex);
            timer->Cancel();
        });
    }
    ASSERT_TRUE(WaitFor([&] { return runs >= 1; }));
    queue.Sync([] {});
    std::this_thread::sleep_for(10ms);
    queue.Sync([] {});
    EXPECT_EQ(runs, 1);
}

TEST(DispatchTimer, TicksWhileTheHandlerIsBusyMergeIntoOneRun) {
    kdispatch::Queue queue("merge");
    std::mutex logMutex;
    std::vector<char> log;  // 'h' handler, 'm' marker
    std::atomic<bool> release{false};
    std::atomic<int> runs{0};
    auto timer = kdispatch::TimerSource::Create(kMs, 0, queue, [&] {
        if (++runs == 1)
            while (!release)
                std::this_thread::yield();
        std::lock_guard<std::mutex> guard(logMutex);
        log.push_back('h');
    });
    ASSERT_TRUE(WaitFor([&] { return runs >= 1; }));
    std::this_thread::sleep_for(30ms);  // some 30 ticks come while the first run blocks
    queue.Async([&] {
        std::lock_guard<std::mutex> guard(logMutex);
        log.push_back('m');
    });
    release = true;
    queue.Sync([] {});
    timer->Cancel();
    std::lock_guard<std::mutex> guard(logMutex);
    size_t before = 0;
    for (char c : log) {
        if (c == 'm')
            break;
        ++before;
    }
    // The blocked run, and at most one merged run queued before the marker.
    EXPECT_GE(before, 1u);
    EXPECT_LE(before, 2u);
}

TEST(DispatchTimer, OwnerDestroyedRightAfterCancel) {
    // A handler touching its owner's state; the owner goes away right after
    // Cancel. The sanitizer build reports any touch of freed memory.
    struct Owner {
        std::atomic<int> ticks{0};
        std::vector<int> state = std::vector<int>(64, 1);
    };
    kdispatch::Queue queue("owner");
    for (int round = 0; round < 100; ++round) {
        auto owner = std::make_unique<Owner>();
        Owner* raw = owner.get();
        auto timer = kdispatch::TimerSource::Create(kMs, 0, round % 2 ? queue : kdispatch::MainQueue(), [raw] {
            for (int& v : raw->state)
                v += 1;
            ++raw->ticks;
        });
        if (round % 3 == 0)
            WaitFor([&] { return raw->ticks > 0; });
        timer->Cancel();
        owner.reset();
    }
}

TEST(DispatchSemaphore, CountsAndTimesOut) {
    kdispatch::Semaphore semaphore(1);
    EXPECT_TRUE(semaphore.Wait(0));
    EXPECT_FALSE(semaphore.Wait(5 * kMs));
    std::thread signaller([&] { semaphore.Signal(); });
    EXPECT_TRUE(semaphore.Wait());
    signaller.join();
    semaphore.Signal();
    semaphore.Signal();
    EXPECT_TRUE(semaphore.Wait(0));
    EXPECT_TRUE(semaphore.Wait(0));
    EXPECT_FALSE(semaphore.Wait(0));
}

}  // namespace

// The message queue and the worker pool against their plain forms: one
// million messages from one thread to another through kcore_msgq and through
// a std::mutex + std::condition_variable queue, and 1080 one-row jobs run by
// the pool's 8 workers and by 8 plain std::threads. Prints how many times
// slower (>1) or faster (<1) the kcore form is.
#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CollectingReporter.h"
#include "kavro/kcore/kcore_msgq.h"

namespace {

constexpr int kMessages = 1000000;
constexpr int kRows = 1080;
constexpr int kWorkers = 8;
constexpr int kWidth = 1920;

// The queue is made once, but each iteration starts and joins its own consumer, so that cost is in
// the figure, as it is in MsgqPlain. The consumer takes exactly as many messages as are sent and
// needs no stop message.
void MsgqKcore(benchmark::State& state) {
    kcore_msgq* q = kcore_msgq_create();
    kcore_msgq_init(q);
    for (auto _ : state) {
        std::thread consumer([q] {
            for (int i = 0; i < kMessages; ++i) {
                int32_t type = 0;
                void* data = nullptr;
                kcore_msgq_recv(q, 0, &type, &data);
            }
        });
        // The payload is the loop index dressed as a pointer. Nothing is allocated for it, and it
        // must not be dereferenced.
        for (int i = 0; i < kMessages; ++i)
            kcore_msgq_send(q, 1, reinterpret_cast<void*>(intptr_t(i)));
        // The consumer uses the queue until its last receive, so it has to be joined before the
        // next iteration starts another one and before the queue is destroyed.
        consumer.join();
    }
    kcore_msgq_destroy(q);
    state.SetItemsProcessed(state.iterations() * kMessages);
}

// The plain form: a deque behind a mutex, woken through a condition.
class PlainQueue {
public:
    void send(int32_t type, void* data) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            items_.emplace_back(type, data);
        }
        // Called after the lock's scope has ended, so a woken receiver does not run straight into
        // a mutex the sender still holds.
        cond_.notify_all();
    }
    void recv(int32_t* type, void** data) {
        std::unique_lock<std::mutex> lock(mutex_);
        // The condition is checked before sleeping and after each wake-up. A message sent before
        // the receiver came is therefore not missed, and a spurious wake-up does not lead to
        // reading an empty deque.
        cond_.wait(lock, [this] { return !items_.empty(); });
        *type = items_.front().first;
        *data = items_.front().second;
        // Only after both fields have been copied out, since the front element is gone once it is
        // popped.
        items_.pop_front();
    }

private:
    std::mutex mutex_;
    std::condition_variable cond_;
    std::deque<std::pair<int32_t, void*>> items_;  // guarded by mutex_
};

void MsgqPlain(benchmark::State& state) {
    PlainQueue q;
    for (auto _ : state) {
        std::thread consumer([&q] {
            for (int i = 0; i < kMessages; ++i) {
                int32_t type = 0;
                void* data = nullptr;
                q.recv(&type, &data);
            }
        });
        for (int i = 0; i < kMessages; ++i)
            q.send(1, reinterpret_cast<void*>(intptr_t(i)));
        consumer.join();
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
}

// One row of work: a running sum over a row of pixels.
struct Image {
    std::vector<uint32_t> pixels = std::vector<uint32_t>(size_t(kRows) * kWidth, 7);
    // One slot for each row. No two rows share an element, so the workers store their results
    // without a lock.
    std::vector<uint64_t> sums = std::vector<uint64_t>(kRows);
    // The next row to hand out, shared by all workers. It has to go back to 0 before each run.
    std::atomic<int> next{0};
};

// Each step needs the sum before it, so the row is worked through in sequence. Overflow simply
// wraps, as the sum is unsigned, and storing it keeps the work from being optimised away.
void RunRow(Image& image, int row) {
    const uint32_t* p = &image.pixels[size_t(row) * kWidth];
    uint64_t sum = 0;
    for (int x = 0; x < kWidth; ++x)
        sum = sum * 31 + p[x];
    image.sums[row] = sum;
}

// Claims one row and returns 0, or returns 1 when none is left. The atomic add gives each caller a
// different number, so no row is done twice. The counter may run past the end: eight plain threads
// each get one refusal and leave it at 1088.
int RowJob(void* context, void*) {
    Image& image = *static_cast<Image*>(context);
    int row = image.next.fetch_add(1);
    if (row >= kRows)
        return 1;
    RunRow(image, row);
    return 0;
}

// The pool is set up before the timing, which covers start and wait. PoolPlain creates and joins
// its eight threads in each iteration, so its figure includes their start-up.
void PoolKcore(benchmark::State& state) {
    Image image;
    kcore_threadpool* pool = kcore_threadpool_create();
    kcore_threadpool_init(pool, kWorkers, nullptr);
    kcore_threadpool_configure(pool, RowJob, &image);
    for (auto _ : state) {
        // Must come before the start. With the counter still at or above 1080 from the last run,
        // the jobs would find no rows and the iteration would time no work.
        image.next = 0;
        kcore_threadpool_start(pool, nullptr);
        kcore_threadpool_wait(pool);
    }
    kcore_threadpool_destroy(pool);
    state.SetItemsProcessed(state.iterations() * kRows);
}

void PoolPlain(benchmark::State& state) {
    Image image;
    for (auto _ : state) {
        image.next = 0;
        std::vector<std::thread> threads;
        for (int t = 0; t < kWorkers; ++t)
            threads.emplace_back([&image] {
                // The body is empty because the condition does the work: each call runs one row
                // until RowJob returns 1.
                while (RowJob(&image, nullptr) == 0) {
                }
            });
        for (std::thread& t : threads)
            t.join();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

}  // namespace

int main(int argc, char** argv) {
    // Real time is used because much of the work happens on other threads, which the main thread's
    // processor time would not show.
    benchmark::RegisterBenchmark("msgq/kcore", MsgqKcore)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("msgq/plain", MsgqPlain)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("pool/kcore", PoolKcore)->Unit(benchmark::kMicrosecond)->UseRealTime();
    benchmark::RegisterBenchmark("pool/plain", PoolPlain)->Unit(benchmark::kMicrosecond)->UseRealTime();
    benchmark::Initialize(&argc, argv);
    // Initialize has taken out the flags it knows, so whatever is left is an unknown argument and
    // ends the program before anything is timed.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("\nTime of the kcore form / time of the plain form (target: at most 1.5):\n");
    for (const char* c : {"msgq", "pool"}) {
        auto k = reporter.times.find(std::string(c) + "/kcore");
        auto p = reporter.times.find(std::string(c) + "/plain");
        // A pair with a missing figure or a zero divisor gets no line.
        if (k == reporter.times.end() || p == reporter.times.end() || p->second <= 0)
            continue;
        std::printf("  %-6s %6.2f\n", c, k->second / p->second);
    }
    return 0;
}

// The message queue, the worker pool driven through it, the stopwatch and
// the physical core count, on real threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kavro/kcore/kcore_msgq.h"
#include "kavro/kcore/kcore_stopwatch.h"
#include "kavro/testing/Support.h"

namespace {

kcore_msgq* NewQueue() {
    kcore_msgq* q = kcore_msgq_create();
    EXPECT_EQ(kcore_msgq_init(q), 0);
    return q;
}

TEST(KcoreMsgq, ReceiveWithEachTimeOut) {
    kcore_msgq* q = NewQueue();
    int32_t type = 9;
    void* data = &type;
    EXPECT_EQ(kcore_msgq_recv(q, -1, &type, &data), 0) << "no wait";
    EXPECT_EQ(type, 0);
    EXPECT_EQ(data, nullptr);
    type = 9;
    EXPECT_EQ(kcore_msgq_recv(q, 10, &type, &data), KCORE_MSGQ_TIMEDOUT);
    EXPECT_EQ(type, 0);
    EXPECT_EQ(kcore_msgq_peek(q, 10, &type, nullptr), KCORE_MSGQ_TIMEDOUT);

    // 0 waits until another thread sends.
    int payload = 42;
    std::thread sender([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        kcore_msgq_send(q, 5, &payload);
    });
    EXPECT_EQ(kcore_msgq_peek(q, 0, &type, &data), 0);
    EXPECT_EQ(type, 5);
    EXPECT_EQ(data, &payload);
    int count = 0;
    EXPECT_EQ(kcore_msgq_size(q, &count), 0);
    EXPECT_EQ(count, 1) << "peek leaves the message";
    EXPECT_EQ(kcore_msgq_recv(q, 1000, &type, &data), 0);
    EXPECT_EQ(type, 5);
    sender.join();
    EXPECT_EQ(kcore_msgq_size(q, &count), 0);
    EXPECT_EQ(count, 0);

    // Oldest first; clear drops everything.
    for (int32_t t = 1; t <= 3; ++t)
        kcore_msgq_send(q, t, nullptr);
    EXPECT_EQ(kcore_msgq_recv(q, -1, &type, nullptr), 0);
    EXPECT_EQ(type, 1);
    EXPECT_EQ(kcore_msgq_clear(q), 0);
    EXPECT_EQ(kcore_msgq_size(q, &count), 0);
    EXPECT_EQ(count, 0);

    // Destroying a queue frees what is still queued (the leak checker of
    // the sanitizer build watches this).
    kcore_msgq_send(q, 7, nullptr);
    kcore_msgq_send(q, 8, nullptr);
    EXPECT_EQ(kcore_msgq_destroy(q), 0);
}

TEST(KcoreMsgq, IncompleteQueuesAndArguments) {
    int32_t type = 0;
    int count = 0;
    kcore_msgq* raw = kcore_msgq_create();  // never initialised
    EXPECT_EQ(kcore_msgq_send(raw, 1, nullptr), 1);
    EXPECT_EQ(kcore_msgq_recv(raw, -1, &type, nullptr), 1);
    EXPECT_EQ(kcore_msgq_size(raw, &count), 1);
    EXPECT_EQ(kcore_msgq_destroy(raw), 0);
    EXPECT_EQ(kcore_msgq_send(nullptr, 1, nullptr), 1);
    kcore_msgq* q = NewQueue();
    EXPECT_EQ(kcore_msgq_recv(q, -1, nullptr, nullptr), 1) << "the type pointer is required";
    EXPECT_EQ(kcore_msgq_destroy(nullptr), 1);
    kcore_msgq_destroy(q);
}

TEST(KcoreMsgq, ManyProducersOneConsumer) {
    kcore_msgq* q = NewQueue();
    constexpr int kPerThread = 5000;
    std::vector<std::thread> producers;
    for (int p = 0; p < 4; ++p)
        producers.emplace_back([&, p] {
            for (int i = 0; i < kPerThread; ++i)
                kcore_msgq_send(q, p + 1, reinterpret_cast<void*>(intptr_t(i)));
        });
    std::vector<intptr_t> last(5, -1);
    bool ordered = true;
    for (int n = 0; n < 4 * kPerThread; ++n) {
        int32_t type = 0;
        void* data = nullptr;
        ASSERT_EQ(kcore_msgq_recv(q, 0, &type, &data), 0);
        ASSERT_GE(type, 1);
        ASSERT_LE(type, 4);
        intptr_t i = reinterpret_cast<intptr_t>(data);
        ordered = ordered && i == last[type] + 1;
        last[type] = i;
    }
    for (std::thread& t : producers)
        t.join();
    EXPECT_TRUE(ordered) << "each sender's messages arrive in the order sent";
    kcore_msgq_destroy(q);
}

// A job over a shared row counter: each call claims one row.
struct Rows {
    std::atomic<int> next{0};
    int count = 0;
    std::vector<std::atomic<int>> hits;
    std::set<std::thread::id> threads;
    std::mutex lock;  // guards threads
    explicit Rows(int n) : count(n), hits(n) {}
};

int RowJob(void* context, void* argument) {
    Rows* rows = static_cast<Rows*>(context);
    EXPECT_EQ(argument, context);
    int row = rows->next.fetch_add(1);
    if (row >= rows->count)
        return 1;
    rows->hits[row].fetch_add(1);
    std::lock_guard<std::mutex> guard(rows->lock);
    rows->threads.insert(std::this_thread::get_id());
    return 0;
}

TEST(KcoreThreadpool, EveryRowRunsOnceAndWaitReturnsAfterTheLast) {
    kcore_threadpool* pool = kcore_threadpool_create();
    ASSERT_NE(pool, nullptr);
    ASSERT_EQ(kcore_threadpool_init(pool, 8, nullptr), 0);
    EXPECT_EQ(pool->count, 8);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        Rows rows(1080);
        ASSERT_EQ(kcore_threadpool_configure(pool, RowJob, &rows), 0);
        ASSERT_EQ(kcore_threadpool_start(pool, &rows), 0);
        ASSERT_EQ(kcore_threadpool_wait(pool), 0);
        int wrong = 0;
        for (auto& h : rows.hits)
            wrong += h.load() != 1;
        EXPECT_EQ(wrong, 0);
        EXPECT_GE(rows.next.load(), 1080 + 8) << "every worker saw the end";
    }
    EXPECT_EQ(kcore_threadpool_destroy(pool), 0);
}

TEST(KcoreThreadpool, StartWithoutFunctionStillAnswersWait) {
    kcore_threadpool* pool = kcore_threadpool_create();
    ASSERT_EQ(kcore_threadpool_init(pool, 3, nullptr), 0);
    EXPECT_EQ(kcore_threadpool_start(pool, nullptr), 0);
    EXPECT_EQ(kcore_threadpool_wait(pool), 0);
    EXPECT_EQ(kcore_threadpool_quit(pool), 0);
    EXPECT_EQ(kcore_threadpool_destroy(pool), 0);
}

int Forever(void* context, void*) {
    static_cast<std::atomic<int>*>(context)->fetch_add(1);
    std::this_thread::sleep_for(std::chrono::microseconds(100));
    return 0;
}

TEST(KcoreThreadpool, StopEndsARunningJobAndNotifyReports) {
    kcore_threadpool* pool = kcore_threadpool_create();
    ASSERT_EQ(kcore_threadpool_init(pool, 2, nullptr), 0);
    std::atomic<int> steps{0};
    ASSERT_EQ(kcore_threadpool_configure(pool, Forever, &steps), 0);
    ASSERT_EQ(kcore_threadpool_start(pool, nullptr), 0);
    ASSERT_TRUE(kavro::testing::eventually([&] { return steps.load() > 10; }));
    EXPECT_EQ(kcore_threadpool_stop(pool), 0);
    EXPECT_EQ(kcore_threadpool_wait(pool), 0);
    int after = steps.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(steps.load(), after) << "stopped";

    // Notify: a finished job answers 4 on the worker's output queue.
    Rows rows(10);
    ASSERT_EQ(kcore_threadpool_configure(pool, RowJob, &rows), 0);
    for (int i = 0; i < pool->count; ++i)
        kcore_msgq_send(pool->queues[i].in, KCORE_THREADPOOL_MSG_NOTIFY, nullptr);
    ASSERT_EQ(kcore_threadpool_start(pool, &rows), 0);
    for (int i = 0; i < pool->count; ++i) {
        int32_t type = 0;
        EXPECT_EQ(kcore_msgq_recv(pool->queues[i].out, 5000, &type, nullptr), 0);
        EXPECT_EQ(type, KCORE_THREADPOOL_REPLY_FINISHED);
    }
    EXPECT_EQ(kcore_threadpool_wait(pool), 0);
    EXPECT_EQ(kcore_threadpool_destroy(pool), 0);
}

TEST(KcoreThreadpool, RefusedCounts) {
    kcore_threadpool* pool = kcore_threadpool_create();
    EXPECT_EQ(kcore_threadpool_init(pool, 33, nullptr), 1) << "only 32 slots";
    EXPECT_EQ(kcore_threadpool_init(pool, -1, nullptr), 1);
    EXPECT_EQ(pool->count, 0);
    EXPECT_EQ(kcore_threadpool_init(pool, 32, nullptr), 0);
    EXPECT_EQ(pool->count, 32);
    EXPECT_EQ(kcore_threadpool_init(pool, 1, nullptr), 1) << "already has workers";
    EXPECT_EQ(kcore_threadpool_deinit(pool), 0);
    EXPECT_EQ(pool->count, 0);
    EXPECT_EQ(kcore_threadpool_destroy(pool), 0);
    for (auto f : {kcore_threadpool_start}) {
        EXPECT_EQ(f(nullptr, nullptr), 1);
    }
    EXPECT_EQ(kcore_threadpool_wait(nullptr), 1);
    EXPECT_EQ(kcore_threadpool_stop(nullptr), 1);
    EXPECT_EQ(kcore_threadpool_quit(nullptr), 1);
    EXPECT_EQ(kcore_threadpool_configure(nullptr, RowJob, nullptr), 1);
    EXPECT_EQ(kcore_threadpool_destroy(nullptr), 1);
}

TEST(KcoreStopwatch, ModesAndCalibration) {
    struct kcore_stopwatch* sw = kcore_stopwatch_create();
    ASSERT_NE(sw, nullptr);
    EXPECT_EQ(kcore_stopwatch(sw, 0), 0.0);
    EXPECT_EQ(kcore_stopwatch(sw, KCORE_STOPWATCH_CALIBRATE), 0.0) << "no result bit";
    EXPECT_GE(sw->latency, 0);
    EXPECT_EQ(kcore_stopwatch(sw, KCORE_STOPWATCH_LATENCY), sw->latency / 1e6);
    kcore_stopwatch(sw, KCORE_STOPWATCH_RESET | KCORE_STOPWATCH_START);
    EXPECT_NE(sw->flags & KCORE_STOPWATCH_STARTED, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    double read = kcore_stopwatch(sw, KCORE_STOPWATCH_READ);
    EXPECT_GE(read, 0.05);
    double stop = kcore_stopwatch(sw, KCORE_STOPWATCH_STOP);
    EXPECT_GE(stop, read - sw->latency / 1e6);
    // The accumulated time carries into the next start.
    kcore_stopwatch(sw, KCORE_STOPWATCH_START);
    EXPECT_GE(kcore_stopwatch(sw, KCORE_STOPWATCH_READ), stop);
    kcore_stopwatch(sw, KCORE_STOPWATCH_RESET);
    EXPECT_EQ(sw->accumulated, 0);
    EXPECT_EQ(kcore_stopwatch(nullptr, KCORE_STOPWATCH_READ), 0.0);
    EXPECT_GE(measure_latency(), 0);
    EXPECT_EQ(kcore_stopwatch_destroy(sw), 0);
}

TEST(KcoreCpuid, PhysicalCoresAsLscpuCountsThem) {
    int cores = kcore_cpuid_cpucount();
    EXPECT_GE(cores, 1);
    if (!kavro::testing::haveProgram("lscpu"))
        GTEST_SKIP() << "lscpu is not installed";
    kavro::testing::ProcessResult r = kavro::testing::run({"lscpu", "-p=CORE,SOCKET"});
    ASSERT_EQ(r.exitCode, 0);
    std::set<std::string> pairs;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#')
            pairs.insert(line);
    EXPECT_EQ(size_t(cores), pairs.size());
}

}  // namespace

#include "kavro/threadpool/ThreadPoolLib.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Journal {
    std::mutex lock;
    std::vector<int> order;
    std::atomic<int> workersEnded{0};
};

class RecordMessage : public ThreadPoolLibProcessMessage {
public:
    RecordMessage(Journal* j, int id, int sleepMs = 0) : journal(j), id(id), sleepMs(sleepMs) {}
    uint32_t ProcessMessage(void* message) override {
        EXPECT_EQ(message, this);
        std::this_thread::sleep_for(std::chrono::milliseconds(sleepMs));
        std::lock_guard<std::mutex> hold(journal->lock);
        journal->order.push_back(id);
        return 0;
    }
    Journal* journal;
    int id;
    int sleepMs;
};

// The pool's destructor joins the workers, so the worker procedure gets its
// own context instead of reaching into a derived object being destroyed.
struct Pool {
    Pool(int n, Journal* j) : pool(n), journal(j) {}
    ThreadPoolLibThreadPool pool;
    Journal* journal;
    int32_t ThreadCount() const { return pool.ThreadCount(); }
    int32_t StartedThreadCount() const { return pool.StartedThreadCount(); }
    uint32_t StartWorkerThreads() { return pool.StartWorkerThreads(&Pool::Worker, this); }
    uint32_t AddMessage(ThreadPoolLibThreadMessage* m) { return pool.AddMessage(m); }
    static void* Worker(void* arg) {
        auto* ctx = static_cast<Pool*>(arg);
        ThreadPoolLibMessageQueue* queue = &ctx->pool;
        Journal* journal = ctx->journal;
        for (;;) {
            ThreadPoolLibThreadMessage* m = nullptr;
            if (queue->WaitForMessage(&m) != 0)
                break;
            if (m->type == ThreadPoolLibThreadMessage::kProcess) {
                auto* p = dynamic_cast<ThreadPoolLibProcessMessage*>(m);
                if (p)
                    p->ProcessMessage(p);
                continue;
            }
            bool quit = m->type == ThreadPoolLibThreadMessage::kQuit;
            delete m;
            if (quit)
                break;
        }
        journal->workersEnded++;
        return nullptr;
    }
};

TEST(ThreadPool, ClampsThreadCountAndJoinsAllWorkers) {
    for (auto [asked, runs] : std::vector<std::pair<int, int>>{{1, 1}, {4, 4}, {32, 32}, {40, 32}}) {
        Journal j;
        {
            Pool pool(asked, &j);
            EXPECT_EQ(pool.ThreadCount(), runs);
            ASSERT_EQ(pool.StartWorkerThreads(), 0u);
            EXPECT_EQ(pool.StartedThreadCount(), runs);
        }
        EXPECT_EQ(j.workersEnded.load(), runs) << asked;
    }
}

TEST(ThreadPool, WorkPostedBeforeDestructionRunsInOrder) {
    Journal j;
    std::vector<RecordMessage*> messages;
    {
        Pool pool(1, &j);
        ASSERT_EQ(pool.StartWorkerThreads(), 0u);
        for (int i = 0; i < 20; ++i) {
            messages.push_back(new RecordMessage(&j, i, i == 0 ? 20 : 0));
            ASSERT_EQ(pool.AddMessage(messages.back()), 0u);
        }
    }
    std::vector<int> expected;
    for (int i = 0; i < 20; ++i)
        expected.push_back(i);
    EXPECT_EQ(j.order, expected);
    for (auto* m : messages)
        delete m;
}

TEST(ThreadPool, SeveralWorkersTakeMessagesInPostedOrder) {
    // A worker that blocks on its first message holds the queue order visible:
    // with two workers, A is taken before B.
    ThreadPoolLibMessageQueue queue;
    ThreadPoolLibThreadMessage a(7), b(8);
    ASSERT_EQ(queue.AddMessage(&a), 0u);
    ASSERT_EQ(queue.AddMessage(&b), 0u);
    ThreadPoolLibThreadMessage* first = nullptr;
    ThreadPoolLibThreadMessage* second = nullptr;
    std::thread t1([&] { queue.WaitForMessage(&first); });
    t1.join();
    std::thread t2([&] { queue.WaitForMessage(&second); });
    t2.join();
    EXPECT_EQ(first, &a);
    EXPECT_EQ(second, &b);
}

TEST(ThreadPool, DestroyingAnIdleQueueLeavesQueuedMessagesAlone) {
    ThreadPoolLibThreadMessage kept(9);
    {
        ThreadPoolLibMessageQueue queue;
        ASSERT_EQ(queue.AddMessage(&kept), 0u);
    }
    EXPECT_EQ(kept.type, 9);
}

TEST(ThreadPool, EachQueueHasItsOwnSemaphore) {
    ThreadPoolLibMessageQueue q1, q2;
    EXPECT_STRNE(q1.SemaphoreName(), q2.SemaphoreName());
    EXPECT_EQ(q1.SemaphoreName()[0], '/');
    std::string name = q1.SemaphoreName();
    {
        ThreadPoolLibMessageQueue q3;
        name = q3.SemaphoreName();
    }
    // Unlinked with its queue.
    sem_t* s = sem_open(name.c_str(), 0);
    EXPECT_EQ(s, SEM_FAILED);
}

TEST(ThreadPool, ProcessorCountIsPositive) {
    EXPECT_GE(ThreadPoolLibThreadLimiter::GetProcessorCount(), 1u);
}

}  // namespace

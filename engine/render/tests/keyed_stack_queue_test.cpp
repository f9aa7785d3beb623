// The by-value keyed queue: order, keyed takes, copies that outlive the
// caller's record, and what it refuses.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kavro/render/SXMediaPlayerKeyedQueueStackObjects.h"

namespace {

namespace E = SXMediaPlayerError;

// A record whose copies move a token from the source, as import requests
// move their user data.
struct Request : SXMediaPlayerKeyedQueueEntry<std::string> {
    Request() = default;
    explicit Request(std::string k, int v = 0) : key(std::move(k)), value(v) {}
    // Copying goes through the assignment below, so construction and assignment hand the token
    // over in the same way.
    Request(const Request& other) : SXMediaPlayerKeyedQueueEntry<std::string>(other) { *this = other; }
    Request& operator=(const Request& other) {
        SXMediaPlayerKeyedQueueEntry<std::string>::operator=(other);
        key = other.key;
        value = other.value;
        // `other` is const, and this move compiles only because the token is mutable; afterwards
        // the source's token is null.
        token = std::move(other.token);
        return *this;
    }
    std::string GetKey() const override { return key; }
    std::string key;
    int value = 0;
    mutable std::unique_ptr<int> token;
};

using Queue = SXMediaPlayerKeyedQueueStackObjects<std::string, Request>;

TEST(KeyedStackQueue, FirstInFirstOutWithKeyedTakes) {
    Queue q;
    EXPECT_TRUE(q.Empty());
    for (int i = 0; i < 5; ++i) {
        Request r("k" + std::to_string(i), i);
        ASSERT_EQ(q.PushBack(r, true), E::ERROR_OKAY);
        // The push writes the counter back into the caller's record, counting from 0: "k3" gets 3.
        EXPECT_EQ(r.GetBigCounter(), static_cast<unsigned long long>(i));
    }
    Request dup("k2");
    // The refused duplicate uses up no counter value: the five good pushes took 0 to 4, and the
    // next good one below gets 5.
    EXPECT_EQ(q.PushBack(dup, true), E::ERROR_OP_FAILED);
    EXPECT_EQ(q.Size(), 5u);

    Request out;
    ASSERT_EQ(q.Get("k3", &out, true, false), E::ERROR_OKAY);
    EXPECT_EQ(out.value, 3);
    EXPECT_EQ(q.Get("k3", &out, true, false), E::ERROR_CONTAINER_ELEMENT_ACCESS_FAILURE);
    EXPECT_EQ(q.Pop("k1"), E::ERROR_OKAY);
    EXPECT_EQ(q.Pop("k1"), E::ERROR_CONTAINER_ELEMENT_ACCESS_FAILURE);
    ASSERT_EQ(q.GetFront(&out, false, false), E::ERROR_OKAY);  // a peek
    EXPECT_EQ(out.key, "k0");
    std::vector<int> order;
    while (q.GetFront(&out, true, false) == E::ERROR_OKAY)
        order.push_back(out.value);
    // Of 0 to 4, Get took 3 and Pop took 1; the peek removed nothing, so 0 still comes first.
    EXPECT_EQ(order, (std::vector<int>{0, 2, 4}));
    EXPECT_EQ(q.GetFront(&out, true, false), E::ERROR_CONTAINER_ELEMENT_ACCESS_FAILURE);
    EXPECT_EQ(q.GetFront(nullptr, true, false), E::ERROR_INVALID_ARG);
    Request again("k0");  // a key taken out may be queued again
    EXPECT_EQ(q.PushBack(again, true), E::ERROR_OKAY);
    EXPECT_EQ(again.GetBigCounter(), 5u);
}

TEST(KeyedStackQueue, CopiesCarryWhatTheRecordOwns) {
    Queue q;
    {
        Request r("a");
        r.token = std::make_unique<int>(42);
        ASSERT_EQ(q.PushBack(r, true), E::ERROR_OKAY);
        EXPECT_EQ(r.token, nullptr);  // moved into the queue's copy
    }
    Request out;
    ASSERT_EQ(q.GetFront(&out, true, true), E::ERROR_OKAY);
    {
        // With true as its last argument, GetFront returned with the mutex still held by this
        // thread. The guard adopts that lock and releases it at the end of the block; locking a
        // std::mutex again here would be undefined behaviour.
        std::lock_guard<std::mutex> held(q.Mutex(), std::adopt_lock);
        EXPECT_EQ(q.GetFrontUnsynced(&out, true), E::ERROR_CONTAINER_ELEMENT_ACCESS_FAILURE);
    }
    // The caller's record is gone by now: the token went from `r` to the queue's copy and from
    // there to `out`.
    ASSERT_NE(out.token, nullptr);
    EXPECT_EQ(*out.token, 42);
}

TEST(KeyedStackQueue, ProducersAndOneConsumer) {
    Queue q;
    constexpr int kPerThread = 500;
    std::vector<std::thread> producers;
    for (int t = 0; t < 4; ++t) {
        producers.emplace_back([&q, t] {
            for (int i = 0; i < kPerThread; ++i) {
                // Keys such as "2/17" differ between threads, so no push is refused as a
                // duplicate.
                Request r(std::to_string(t) + "/" + std::to_string(i), i);
                EXPECT_EQ(q.PushBack(r, true), E::ERROR_OKAY);
            }
        });
    }
    std::vector<int> last(4, -1);
    int taken = 0;
    // The consumer runs while the producers still push, so an empty queue only means trying again;
    // the count of 4 * 500 = 2000 ends the loop.
    while (taken < 4 * kPerThread) {
        Request out;
        if (q.GetFront(&out, true, false) != E::ERROR_OKAY) {
            std::this_thread::yield();
            continue;
        }
        // The key's first character is the producer: "3/17" gives 3. This holds for up to ten
        // producers.
        const int thread = out.key[0] - '0';
        EXPECT_GT(out.value, last[thread]);  // each producer's order is kept
        last[thread] = out.value;
        ++taken;
    }
    for (std::thread& p : producers)
        p.join();
    EXPECT_TRUE(q.Empty());
}

}  // namespace

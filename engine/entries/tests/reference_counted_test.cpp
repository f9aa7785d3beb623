// Holder counting and the process-wide set of live objects.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "kavro/entries/SXMediaPlayerReferenceCountedObject.h"

namespace {

using Counted = SXMediaPlayerReferenceCountedObject;

// Counts its destructions, so a test sees when (and how often) one ran.
class Probe : public Counted {
public:
    explicit Probe(std::atomic<int>* destroyed) : destroyed_(destroyed) {}
    ~Probe() override { ++*destroyed_; }

private:
    std::atomic<int>* destroyed_;
};

TEST(ReferenceCounted, LastReleaseDestroys) {
    EXPECT_TRUE(Counted::AcquireStatics());
    std::atomic<int> destroyed{0};
    Counted* object = new Probe(&destroyed);
    EXPECT_EQ(Counted::Release(object), Counted::kReleasedAndDestroyed);
    EXPECT_EQ(Counted::kReleasedAndDestroyed, 0x801u);
    EXPECT_EQ(destroyed, 1);
    // No longer live: refused without being touched (ASan would see a read).
    EXPECT_EQ(Counted::Release(object), Counted::kNotLive);
    EXPECT_EQ(Counted::Retain(object), Counted::kNotLive);
    EXPECT_EQ(destroyed, 1);
}

TEST(ReferenceCounted, RetainThenRelease) {
    std::atomic<int> destroyed{0};
    Counted* object = new Probe(&destroyed);
    EXPECT_EQ(Counted::Retain(object), Counted::kOkay);
    EXPECT_EQ(Counted::Retain(object), Counted::kOkay);
    EXPECT_EQ(Counted::Release(object), Counted::kOkay);
    EXPECT_EQ(Counted::Release(object), Counted::kOkay);
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(Counted::Release(object), Counted::kReleasedAndDestroyed);
    EXPECT_EQ(destroyed, 1);
}

TEST(ReferenceCounted, NullAndForeignPointers) {
    EXPECT_EQ(Counted::Retain(nullptr), Counted::kNullObject);
    EXPECT_EQ(Counted::Release(nullptr), Counted::kNullObject);
    alignas(Counted) unsigned char storage[sizeof(Probe)] = {};
    Counted* never = reinterpret_cast<Counted*>(storage);
    EXPECT_EQ(Counted::Retain(never), Counted::kNotLive);
    EXPECT_EQ(Counted::Release(never), Counted::kNotLive);
}

TEST(ReferenceCounted, DirectDeleteLeavesTheSet) {
    // An owner that deletes its object directly: later calls refuse the
    // pointer instead of counting on freed memory.
    std::atomic<int> destroyed{0};
    Counted* object = new Probe(&destroyed);
    Counted::Retain(object);
    delete object;
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(Counted::Release(object), Counted::kNotLive);
    EXPECT_EQ(Counted::Retain(object), Counted::kNotLive);
}

TEST(ReferenceCounted, ManyThreads) {
    std::atomic<int> destroyed{0};
    constexpr int kThreads = 8;
    constexpr int kEach = 2000;
    std::vector<std::vector<Counted*>> made(kThreads);
    Counted* shared = new Probe(&destroyed);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                made[t].push_back(new Probe(&destroyed));
                Counted::Retain(shared);
                Counted::Release(shared);
            }
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(destroyed, 0);
    // Every object made on any thread is live.
    for (auto& list : made) {
        for (Counted* object : list)
            EXPECT_EQ(Counted::Release(object), Counted::kReleasedAndDestroyed);
    }
    EXPECT_EQ(Counted::Release(shared), Counted::kReleasedAndDestroyed);
    EXPECT_EQ(destroyed, kThreads * kEach + 1);
}

}  // namespace

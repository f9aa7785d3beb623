// Process-local and named semaphores.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "kavro/kcore/kcore.h"

namespace {

// Exercises counting semaphores, first local to the process and then opened by name. Both tests
// pass their semaphore to this helper, in which four producers post 1000 units in all while one
// consumer takes exactly as many. The semaphore must be at zero on entry, or the final trywait
// would find a unit left over.
void countAcrossThreads(kcore_sem* sem) {
    const int producers = 4, perProducer = 250;
    std::atomic<int> taken{0};
    std::thread consumer([&] {
        for (int i = 0; i < producers * perProducer; ++i) {
            ASSERT_EQ(0, kcore_sem_wait(sem));
            ++taken;
        }
    });
    std::vector<std::thread> threads;
    for (int p = 0; p < producers; ++p)
        threads.emplace_back([&] {
            for (int i = 0; i < perProducer; ++i)
                ASSERT_EQ(0, kcore_sem_post(sem));
        });
    for (auto& t : threads)
        t.join();
    consumer.join();
    EXPECT_EQ(producers * perProducer, taken.load());
    EXPECT_NE(0, kcore_sem_trywait(sem));  // every unit was taken
}

TEST(KcoreSemaphore, ProcessLocalCounts) {
    kcore_sem* s = kcore_sem_create(nullptr, 2);
    ASSERT_NE(nullptr, s);
    EXPECT_EQ(0, kcore_sem_trywait(s));
    EXPECT_EQ(0, kcore_sem_trywait(s));
    // The starting count of 2 is used up, which also gives the helper the zero it needs.
    EXPECT_NE(0, kcore_sem_trywait(s));
    countAcrossThreads(s);
    int v = 0;
    // Reading the value is not supported and reports 1.
    EXPECT_EQ(1, kcore_sem_getvalue(s, &v));
    EXPECT_EQ(1, kcore_sem_close(s));  // not a named one
    EXPECT_EQ(0, kcore_sem_destroy(s));
    EXPECT_EQ(nullptr, kcore_sem_create(nullptr, -1));
}

TEST(KcoreSemaphore, NamedCountsAndCloses) {
    kcore_sem* s = kcore_sem_open("kcore-test/stage", KCORE_SEM_CREATE | KCORE_SEM_EXCLUSIVE, 0600, 1);
    ASSERT_NE(nullptr, s);
    kcore_sem* twin = kcore_sem_open("kcore-test/stage", KCORE_SEM_CREATE | KCORE_SEM_EXCLUSIVE, 0600, 0);
    ASSERT_NE(nullptr, twin);  // each creation gets a name of its own
    // Takes the only unit of s. The twin starts at 0 and has none, so the two do not share a
    // count.
    EXPECT_EQ(0, kcore_sem_trywait(s));
    EXPECT_NE(0, kcore_sem_trywait(twin));
    countAcrossThreads(s);
    EXPECT_EQ(0, kcore_sem_close(s));
    // After closing, another close or a post is refused, but the handle still has to be destroyed.
    EXPECT_EQ(1, kcore_sem_close(s));
    EXPECT_EQ(1, kcore_sem_post(s));
    EXPECT_EQ(0, kcore_sem_destroy(s));
    EXPECT_EQ(0, kcore_sem_destroy(twin));
    // Without the create flag, a name that does not exist gives null.
    EXPECT_EQ(nullptr, kcore_sem_open("kcore-test-never-created", 0, 0, 0));
    EXPECT_EQ(nullptr, kcore_sem_open(nullptr, KCORE_SEM_CREATE, 0600, 0));
    for (auto* f : {kcore_sem_wait, kcore_sem_trywait, kcore_sem_post, kcore_sem_close, kcore_sem_destroy})
        EXPECT_EQ(1, f(nullptr));
}

}  // namespace

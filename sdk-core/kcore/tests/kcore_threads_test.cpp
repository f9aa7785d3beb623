// Threads, mutexes, conditions and their C++ wrappers.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "kavro/kcore/KCoreAutoLock.h"
#include "kavro/kcore/KCoreCondition.h"
#include "kavro/kcore/KCoreMutex.h"
#include "kavro/kcore/KCoreThread.h"
#include "kavro/kcore/kcore.h"

namespace {

using Clock = std::chrono::steady_clock;

// Exercises the C layer for threads, mutexes and conditions and then the C++ wrappers built on it.
// Timing checks use a steady clock through msSince and mostly test lower bounds, so a slow machine
// does not fail them. Where one thread must act first, the tests use a flag, or hold the mutex
// until a wait gives it up, and do not rely on sleeps for correctness. Two Thread subclasses at
// the end show a plain run() and one that keeps its state under the thread's own lock.
long msSince(Clock::time_point t0) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count());
}

void* echoArg(void* arg) {
    return arg;
}

// Asks the system for the name, not the kcore record, so the thread must still be alive.
std::string osName(pthread_t id) {
    char buf[32] = "";
    pthread_getname_np(id, buf, sizeof buf);
    return buf;
}

// Keeps its thread alive until the flag is set. The flag belongs to the caller and must last until
// the join.
void* waitForRelease(void* arg) {
    auto* release = static_cast<std::atomic<bool>*>(arg);
    while (!release->load())
        kcore_sleep(1);
    return nullptr;
}

TEST(KcoreThread, CreateJoinAndNames) {
    int value = 7;
    kcore_thread* t = kcore_thread_create(nullptr, echoArg, &value, 12, "worker", nullptr);
    ASSERT_NE(nullptr, t);
    void* result = nullptr;
    EXPECT_EQ(0, kcore_thread_join(t, &result));
    EXPECT_EQ(&value, result);
    // The record stays readable after the join; destroy is what releases it.
    EXPECT_EQ(12, t->priority);
    char name[32];
    EXPECT_EQ(0, kcore_thread_get_name(t, name, sizeof name));
    EXPECT_STREQ("worker", name);
    EXPECT_EQ(0, kcore_thread_destroy(t));

    // A long name fills the 16-character field without a terminator; the
    // system gets the first 15 characters.
    std::atomic<bool> release{false};
    t = kcore_thread_create(nullptr, waitForRelease, &release, 0, "abcdefghijklmnopqrst", nullptr);
    ASSERT_NE(nullptr, t);
    // Compared with memcmp because the full field has no terminator for a string function to find.
    EXPECT_EQ(0, memcmp(t->name, "abcdefghijklmnop", 16));
    EXPECT_EQ(0, kcore_thread_get_name(t, name, sizeof name));
    EXPECT_STREQ("abcdefghijklmnop", name);
    // A buffer of 5 takes four characters and the terminator.
    EXPECT_EQ(0, kcore_thread_get_name(t, name, 5));
    EXPECT_STREQ("abcd", name);
    // Linux allows 16 bytes for a thread name including the terminator, which leaves 15. This is
    // read before release lets the thread end.
    EXPECT_EQ("abcdefghijklmno", osName(t->id));
    release = true;
    EXPECT_EQ(0, kcore_thread_join(t, nullptr));
    kcore_thread_destroy(t);

    t = kcore_thread_create(nullptr, echoArg, nullptr, 0, nullptr, nullptr);
    ASSERT_NE(nullptr, t);
    EXPECT_EQ(0, kcore_thread_get_name(t, name, sizeof name));
    // A thread created without a name reports an empty one.
    EXPECT_STREQ("", name);
    kcore_thread_join(t, nullptr);
    kcore_thread_destroy(t);
}

TEST(KcoreThread, IdsAttributesAndNullHandles) {
    kcore_thread_id a, b;
    EXPECT_EQ(0, kcore_thread_self(&a));
    EXPECT_EQ(0, kcore_thread_self_id(&b));
    // Nonzero means equal, as with pthread_equal.
    EXPECT_NE(0, kcore_thread_equal(&a, &b));
    EXPECT_EQ(1, kcore_thread_equal(nullptr, &b));
    int aff = -1;
    EXPECT_EQ(0, kcore_thread_set_affinity(nullptr, 3));
    // The 3 set above is accepted but not reported back.
    EXPECT_EQ(0, kcore_thread_get_affinity(nullptr, &aff));
    EXPECT_EQ(0, aff);

    kcore_threadattr* attr = kcore_threadattr_create();
    ASSERT_EQ(0, kcore_threadattr_init(attr));
    EXPECT_EQ(1, kcore_threadattr_setdetachstate(attr, 5));
    EXPECT_EQ(0, kcore_threadattr_setdetachstate(attr, KCORE_THREAD_DETACHED));
    kcore_thread* t = kcore_thread_create(attr, echoArg, nullptr, 0, "detached", nullptr);
    ASSERT_NE(nullptr, t);
    // A detached thread is not joined, so its record is destroyed straight away.
    kcore_thread_destroy(t);
    EXPECT_EQ(0, kcore_threadattr_destroy(attr));

    // From here on, null handles must give an error code and not a crash.
    EXPECT_EQ(1, kcore_thread_join(nullptr, nullptr));
    EXPECT_EQ(1, kcore_thread_destroy(nullptr));
    EXPECT_EQ(1, kcore_thread_detach(nullptr));
    EXPECT_EQ(1, kcore_thread_cancel(nullptr));
    EXPECT_EQ(1, kcore_thread_self(nullptr));
    EXPECT_EQ(1, kcore_threadattr_init(nullptr));
    EXPECT_EQ(1, kcore_threadattr_destroy(nullptr));
    EXPECT_EQ(1, kcore_mutex_init(nullptr, nullptr));
    EXPECT_EQ(1, kcore_mutex_lock(nullptr));
    EXPECT_EQ(1, kcore_mutex_trylock(nullptr));
    EXPECT_EQ(1, kcore_mutex_unlock(nullptr));
    EXPECT_EQ(1, kcore_mutex_destroy(nullptr));
    kcore_timespec ts{0, 0};
    EXPECT_EQ(1, kcore_mutex_timedlock(nullptr, &ts));
    EXPECT_EQ(1, kcore_mutexattr_init(nullptr));
    EXPECT_EQ(1, kcore_cond_init(nullptr, nullptr));
    EXPECT_EQ(1, kcore_cond_wait(nullptr, nullptr));
    EXPECT_EQ(1, kcore_cond_timedwait(nullptr, nullptr, &ts));
    EXPECT_EQ(1, kcore_cond_relwait(nullptr, nullptr, 0));
    EXPECT_EQ(1, kcore_cond_signal(nullptr));
    EXPECT_EQ(1, kcore_cond_broadcast(nullptr));
    EXPECT_EQ(1, kcore_cond_destroy(nullptr));
    EXPECT_EQ(1, kcore_gettimeofday(nullptr, nullptr));
    // A thread without a function is refused.
    EXPECT_EQ(nullptr, kcore_thread_create(nullptr, nullptr, nullptr, 0, nullptr, nullptr));
}

TEST(KcoreMutex, RecursiveLockingNeedsAsManyUnlocks) {
    kcore::Mutex m;
    ASSERT_NE(nullptr, m.getInternal());
    m.lock();
    m.lock();  // the same thread does not block
    // Tries from a second thread, because the owner of a recursive mutex would always succeed. A
    // lock gained here is released in the same thread.
    auto othersTry = [&] {
        int rc = -1;
        std::thread([&] {
            rc = kcore_mutex_trylock(m.getInternal());
            if (rc == 0)
                kcore_mutex_unlock(m.getInternal());
        }).join();
        return rc;
    };
    EXPECT_EQ(EBUSY, othersTry());
    m.unlock();
    // Two locks and one unlock leave a count of 1, so other threads are still kept out.
    EXPECT_EQ(EBUSY, othersTry());
    m.unlock();
    EXPECT_EQ(0, othersTry());
    {
        kcore::AutoLock hold(&m);
        EXPECT_EQ(EBUSY, othersTry());
    }
    EXPECT_EQ(0, othersTry());
    // A null mutex is accepted: nothing is locked and nothing is unlocked later.
    kcore::AutoLock nothing(nullptr);
}

TEST(KcoreMutex, TimedLock) {
    kcore::Mutex m;
    std::atomic<bool> held{false}, release{false};
    // The mutex belongs to the thread that locked it, so the holder unlocks it itself when told
    // to.
    std::thread holder([&] {
        m.lock();
        held = true;
        while (!release)
            kcore_sleep(1);
        m.unlock();
    });
    // Without this wait the main thread could get the lock first and the time-out would never
    // occur.
    while (!held)
        kcore_sleep(1);

    // A relative time: 120 * 1000000 ns is 120 ms.
    kcore_timespec timeout{0, 120 * 1000000};
    auto t0 = Clock::now();
    EXPECT_EQ(KCORE_MUTEX_BUSY, kcore_mutex_timedlock(m.getInternal(), &timeout));
    EXPECT_GE(msSince(t0), 120);

    // A zero time-out waits until the lock is free.
    std::thread releaser([&] {
        kcore_sleep(60);
        release = true;
    });
    kcore_timespec forever{0, 0};
    t0 = Clock::now();
    EXPECT_EQ(0, kcore_mutex_timedlock(m.getInternal(), &forever));
    // The release comes after about 60 ms. The bound of 50 allows for t0 being taken a little
    // after that sleep began.
    EXPECT_GE(msSince(t0), 50);
    m.unlock();
    releaser.join();
    holder.join();

    kcore_timespec shortWait{1, 0};
    EXPECT_EQ(0, kcore_mutex_timedlock(m.getInternal(), &shortWait));
    m.unlock();
}

TEST(KcoreCondition, DeadlineArithmetic) {
    // The sum has to carry into the seconds and keep the nanoseconds below one billion. For the
    // first row, 100.9 s + 1.5 s = 102.4 s; for the third, 100.999999 s + 0.001 s = 101.000999 s.
    struct Case {
        long sec, usec;
        int ms;
        int64_t wantSec, wantNsec;
    } cases[] = {
        {100, 900000, 1500, 102, 400000000},
        {100, 0, 0, 100, 0},
        {100, 999999, 1, 101, 999000},
        {5, 500000, 2999, 8, 499000000},
    };
    for (const auto& c : cases) {
        struct timeval now;
        now.tv_sec = c.sec;
        now.tv_usec = c.usec;
        kcore_timespec d;
        ASSERT_EQ(0, kcore_cond_deadline(&now, c.ms, &d));
        EXPECT_EQ(c.wantSec, d.tv_sec) << c.ms;
        EXPECT_EQ(c.wantNsec, d.tv_nsec) << c.ms;
    }
}

TEST(KcoreCondition, WaitsAndTimeouts) {
    kcore::Mutex m;
    kcore::Condition c;
    m.lock();
    // A wait of 0 ms does not mean forever; it times out.
    EXPECT_EQ(KCORE_COND_TIMEDOUT, c.relWait(&m, 0));
    auto t0 = Clock::now();
    EXPECT_EQ(KCORE_COND_TIMEDOUT, c.relWait(&m, 80));
    EXPECT_GE(msSince(t0), 80);

    struct timeval now;
    kcore_gettimeofday(&now, nullptr);
    // timedWait takes an absolute time, here a second or more in the past, so it times out without
    // a signal.
    kcore_timespec past{static_cast<int64_t>(now.tv_sec) - 1, 0};
    EXPECT_EQ(KCORE_COND_TIMEDOUT, c.timedWait(&m, &past));
    EXPECT_EQ(1, c.wait(nullptr));
    EXPECT_EQ(1, c.relWait(nullptr, 10));

    bool ready = false;
    std::thread signaller([&] {
        kcore_sleep(20);
        // The main thread holds the mutex until relWait gives it up, so the signal cannot come
        // before the wait. The same lock guards the plain bool.
        kcore::AutoLock lock(&m);
        ready = true;
        c.signal();
    });
    int rc = 0;
    // A wait may wake without a signal, so the flag is tested again. An error or the 5 second
    // time-out ends the loop.
    while (!ready && rc == 0)
        rc = c.relWait(&m, 5000);
    EXPECT_EQ(0, rc);
    EXPECT_TRUE(ready);
    m.unlock();
    signaller.join();

    // broadcast wakes every waiter.
    int woken = 0;
    bool go = false;
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; ++i)
        waiters.emplace_back([&] {
            kcore::AutoLock lock(&m);
            // A waiter that gets the lock only after the broadcast sees go already set and does
            // not wait, so the sleep below is not needed for correctness.
            while (!go)
                c.wait(&m);
            ++woken;
        });
    kcore_sleep(20);
    {
        kcore::AutoLock lock(&m);
        go = true;
        c.broadcast();
    }
    for (auto& w : waiters)
        w.join();
    // Read without the lock, which is fine once all waiters have been joined.
    EXPECT_EQ(4, woken);
}

// Records its calls for the tests. The members are atomic because the test may read them while the
// thread is still running.
class Counter : public kcore::Thread {
public:
    std::atomic<int> runs{0};
    std::atomic<void*> seen{nullptr};

protected:
    void* run(void* arg) override {
        ++runs;
        seen = arg;
        return reinterpret_cast<void*>(0x5a);
    }
};

TEST(KcoreThreadWrapper, StartJoinAndRestart) {
    Counter c;
    void* result = nullptr;
    // Joining a thread that was never started is an error.
    EXPECT_EQ(1, c.join(&result));  // never started
    EXPECT_FALSE(c.isRunning());
    int arg = 0;
    c.setName("counter");
    EXPECT_EQ(0, c.start(&arg));
    EXPECT_EQ(0, c.start(nullptr));  // already started: nothing new
    EXPECT_EQ(0, c.join(&result));
    EXPECT_EQ(reinterpret_cast<void*>(0x5a), result);
    EXPECT_EQ(1, c.runs.load());
    // Still the first argument: the second start, with null, neither ran anything nor replaced it.
    EXPECT_EQ(&arg, c.seen.load());
    EXPECT_TRUE(c.isRunning());  // stays set after the thread ended
    char name[32];
    kcore_thread_get_name(c.getThreadRecord(), name, sizeof name);
    EXPECT_STREQ("counter", name);

    static Counter d;  // outlives the detached thread
    // Has to be called before start to apply to the new thread.
    d.createDetached();
    EXPECT_EQ(0, d.start(nullptr));
    // There is no join to wait on, so the counter is polled, for about a second at least before
    // giving up.
    for (int i = 0; i < 500 && d.runs.load() == 0; ++i)
        kcore_sleep(2);
    EXPECT_EQ(1, d.runs.load());
    EXPECT_EQ(1, d.join(nullptr));  // a detached thread is never joined
}

// A subclass keeps its own state under the thread's lock, the way the event
// threads do: start waits until run() has begun, isRunning reports the state.
class Worker : public kcore::Thread {
public:
    // The lock is held across the base start, so run() cannot change mState until the wait below
    // gives the lock up and its signal cannot be missed. Any state but 0 is refused, which makes a
    // worker usable once.
    int start(void* arg) override {
        kcore::AutoLock lock(getMutex());
        if (mState != 0)
            return 1;
        if (kcore::Thread::start(arg) != 0)
            return 1;
        while (mState == 0)
            mStarted.wait(getMutex());
        return 0;
    }
    bool isRunning() override {
        kcore::AutoLock lock(getMutex());
        return mState == 1;
    }
    // Call only after a successful start; otherwise no run() would ever set the state waited for
    // here.
    void stop() {
        {
            kcore::AutoLock lock(getMutex());
            mStop = true;
            mWake.signal();
            while (mState != 2)
                mStopped.wait(getMutex());
        }
        // The inner block has given the lock back by now, so it is not held during the join.
        join(nullptr);
    }

protected:
    void* run(void*) override {
        kcore::AutoLock lock(getMutex());
        mState = 1;
        mStarted.signal();
        // Testing the flag first means a stop requested before this point is not lost. The wait
        // frees the lock, which lets stop and isRunning in.
        while (!mStop)
            mWake.wait(getMutex());
        mState = 2;
        mStopped.signal();
        return nullptr;
    }

private:
    // 0 before run() begins, 1 while it runs, 2 once it is ending. It never goes back, and it is
    // read and changed under the thread's lock.
    int mState = 0;
    bool mStop = false;
    kcore::Condition mStarted, mWake, mStopped;
};

TEST(KcoreThreadWrapper, SubclassUsesTheThreadLock) {
    Worker w;
    EXPECT_FALSE(w.isRunning());
    EXPECT_EQ(0, w.start(nullptr));
    // True as soon as start returns, because start waits for run() to set the state.
    EXPECT_TRUE(w.isRunning());
    w.stop();
    EXPECT_FALSE(w.isRunning());
    // The state is 2 after stop, so a second start is refused.
    EXPECT_EQ(1, w.start(nullptr));
}

}  // namespace

// One-shot timers: they fire at most once, never after destruction has begun,
// and their destructor waits for a running callback.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include "kavro/tarnwell/utils/TimeScale.h"
#include "kavro/tarnwell/utils/Timer.h"
#include "kavro/testing/Support.h"

namespace kavro::tarnwell {
namespace {

using namespace std::chrono_literals;

class TimerTest : public ::testing::Test {
protected:
    void SetUp() override { setSecondLength(1ms); }
    void TearDown() override { setSecondLength(1s); }
};

TEST_F(TimerTest, ZeroSecondsFiresAtOnce) {
    std::atomic<int> calls{0};
    Timer timer(0, [&calls] { ++calls; });
    EXPECT_TRUE(kavro::testing::eventually([&] { return calls.load() == 1; }, 2000));
}

TEST_F(TimerTest, CancelledBeforeItsTimeNeverFires) {
    std::atomic<int> calls{0};
    {
        Timer timer(100000, [&calls] { ++calls; });  // 100 s at this scale
    }
    std::this_thread::sleep_for(250ms);
    EXPECT_EQ(calls.load(), 0);
}

TEST_F(TimerTest, FiredTimerFiresOnceAndIsDestroyedAtOnce) {
    std::atomic<int> calls{0};
    auto timer = std::make_unique<Timer>(2, [&calls] { ++calls; });
    ASSERT_TRUE(kavro::testing::eventually([&] { return calls.load() == 1; }, 2000));
    std::this_thread::sleep_for(20ms);
    timer.reset();
    EXPECT_EQ(calls.load(), 1);
}

TEST_F(TimerTest, DestructorWaitsForARunningCallback) {
    std::atomic<bool> entered{false};
    std::atomic<bool> left{false};
    auto timer = std::make_unique<Timer>(0, [&] {
        entered = true;
        std::this_thread::sleep_for(50ms);
        left = true;
    });
    ASSERT_TRUE(kavro::testing::eventually([&] { return entered.load(); }, 2000));
    timer.reset();
    EXPECT_TRUE(left.load());
}

TEST_F(TimerTest, CallbackMayReleaseItsOwnTimer) {
    std::mutex mutex;
    std::shared_ptr<Timer> holder;  // guarded by mutex
    std::atomic<bool> released{false};
    auto timer = std::make_shared<Timer>(100, [&] {
        std::shared_ptr<Timer> last;
        {
            std::lock_guard<std::mutex> hold(mutex);
            last.swap(holder);
        }
        released = last != nullptr;
        last.reset();  // the last reference: the timer is destroyed on its own thread
    });
    {
        std::lock_guard<std::mutex> hold(mutex);
        holder = std::move(timer);
    }
    EXPECT_TRUE(kavro::testing::eventually([&] { return released.load(); }, 2000));
}

TEST_F(TimerTest, ScaleShortensTheWait) {
    setSecondLength(10ms);
    auto start = std::chrono::steady_clock::now();
    std::atomic<bool> fired{false};
    Timer timer(3, [&fired] { fired = true; });
    ASSERT_TRUE(kavro::testing::eventually([&] { return fired.load(); }, 2000));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 30ms);
}

}  // namespace
}  // namespace kavro::tarnwell

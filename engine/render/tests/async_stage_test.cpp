// Asynchronous stages on real threads and real named semaphores: the start,
// stop and pump protocol, its refusals, work relayed between three threads
// through keyed queues, and that a stopped stage leaves no thread or
// semaphore behind.
#include <dirent.h>
#include <gtest/gtest.h>
#include <semaphore.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kavro/playlist/SXMediaPlayerCrossPlatformGUID.h"
#include "kavro/render/SXMediaPlayerAsyncManager.h"
#include "kavro/render/SXMediaPlayerKeyedQueueHeapObjects.h"

namespace {

namespace E = SXMediaPlayerError;

int ThreadCount() {
    int count = 0;
    DIR* dir = opendir("/proc/self/task");
    if (dir == nullptr)
        return -1;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] != '.')
            ++count;
    }
    closedir(dir);
    return count;
}

// A joined thread can stay listed under /proc/self/task for a moment: the
// kernel wakes the joiner before it has taken the task away. Waits (at most
// 10 s) until the count drops to `expected`; returns the last count seen.
int ThreadCountSettlesAt(int expected) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int count = ThreadCount();
    while (count > expected && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        count = ThreadCount();
    }
    return count;
}

bool SemaphoreExists(const std::string& name) {
    struct stat info;
    return !name.empty() && stat(("/dev/shm/sem." + name.substr(1)).c_str(), &info) == 0;
}

// A piece of work keyed by GUID text, as images travel between stages.
struct Work : SXMediaPlayerKeyedQueueEntry<std::string> {
    std::string GetKey() const override { return key; }
    std::string key = SXMediaPlayerCrossPlatformGUID().Get();
    std::vector<int> visited;  // ids of the stages that handled it
};
using WorkQueue = SXMediaPlayerKeyedQueueHeapObjects<std::string, Work>;

// Where finished work ends: the caller's side of a pipeline.
struct Sink {
    void Take(Work* work) {
        std::lock_guard<std::mutex> guard(mutex);
        done.push_back(work);
        changed.notify_all();
    }
    // Waits until n pieces arrived (at most 60 s, so that a fault fails
    // rather than hangs); returns how many arrived.
    size_t WaitFor(size_t n) {
        std::unique_lock<std::mutex> guard(mutex);
        changed.wait_for(guard, std::chrono::seconds(60), [&] { return done.size() >= n; });
        return done.size();
    }
    std::mutex mutex;  // guards done
    std::condition_variable changed;
    std::vector<Work*> done;
};

class RelayStage;

// One run of a relay stage: its inbox and where work goes next.
class RelayData : public SXMediaPlayerAsyncManagerMainThreadData {
public:
    RelayData(int id, RelayStage* next, Sink* sink, std::atomic<int>* units)
        : id_(id), next_(next), sink_(sink), units_(units) {}
    WorkQueue inbox;

protected:
    void DoUnitOfWork() override;
    void RunEnding() override {
        // The work stays the test's; the run only drops what is queued.
        Work* left = nullptr;
        std::lock_guard<std::mutex> held(inbox.Mutex());
        while (inbox.GetFrontUnsynced(&left, true) == E::ERROR_OKAY) {
        }
    }

private:
    int id_;
    RelayStage* next_;
    Sink* sink_;
    std::atomic<int>* units_;
};

class RelayStage : public SXMediaPlayerAsyncManager {
public:
    RelayStage(int id, RelayStage* next, Sink* sink) : id_(id), next_(next), sink_(sink) {}
    ~RelayStage() override { ShutDownAsync(true); }

    // Queues work on the stage's thread and pumps it once. Returns 0; 15
    // when stopped; 5 for a key already queued.
    E::Type Queue(Work* work) {
        E::Type result =
            WithMainThreadData<RelayData>([&](RelayData& data) { return data.inbox.PushBack(work, true); });
        if (result == E::ERROR_OKAY)
            result = Pump(1);
        return result;
    }
    // The run's semaphore name and count, read as a data operation.
    E::Type Peek(std::string* name, int* value) {
        return WithMainThreadData<RelayData>([&](RelayData& data) {
            *name = data.SemaphoreName();
            sem_getvalue(data.Semaphore(), value);
            return E::ERROR_OKAY;
        });
    }
    // A data operation that expects data of another type.
    E::Type WrongType() {
        return WithMainThreadData<Sink>([](Sink&) { return E::ERROR_OKAY; });
    }

    std::atomic<int> units{0};
    std::atomic<int> creationError{0};  // the error thread creation reports, 0 to create
    std::atomic<bool> noData{false};    // make no run data

protected:
    std::unique_ptr<SXMediaPlayerAsyncManagerMainThreadData> CreateMainThreadData() override {
        if (noData)
            return nullptr;
        return std::make_unique<RelayData>(id_, next_, sink_, &units);
    }
    int CreateThread(pthread_t* thread, ThreadProcedure procedure, void* argument) override {
        if (creationError != 0)
            return creationError;
        return SXMediaPlayerAsyncManager::CreateThread(thread, procedure, argument);
    }

private:
    int id_;
    RelayStage* next_;
    Sink* sink_;
};

void RelayData::DoUnitOfWork() {
    units_->fetch_add(1);
    Work* work = nullptr;
    if (inbox.GetFront(&work, true, false) != E::ERROR_OKAY)
        return;
    work->visited.push_back(id_);
    if (next_ != nullptr && next_->Queue(work) == E::ERROR_OKAY)
        return;
    if (sink_ != nullptr)
        sink_->Take(work);
}

// Waits until the counter reaches n (at most 60 s); returns its value.
int WaitForUnits(const std::atomic<int>& counter, int n) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (counter.load() < n && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return counter.load();
}

TEST(AsyncStage, StoppedStageRefusesEverythingButPumpZero) {
    RelayStage stage(1, nullptr, nullptr);
    ASSERT_TRUE(stage.IsValid());
    EXPECT_FALSE(stage.MainThreadIsRunning());
    EXPECT_EQ(stage.Pump(0), E::ERROR_OKAY);
    EXPECT_EQ(stage.Pump(1), E::ERROR_THREAD_NOT_RUNNING);
    EXPECT_EQ(stage.ShutDownAsync(true), E::ERROR_THREAD_NOT_RUNNING);
    EXPECT_EQ(stage.ShutDownAsync(false), E::ERROR_THREAD_NOT_RUNNING);
    Work work;
    EXPECT_EQ(stage.Queue(&work), E::ERROR_THREAD_NOT_RUNNING);
}

TEST(AsyncStage, PumpRunsOneUnitPerPost) {
    RelayStage stage(1, nullptr, nullptr);
    ASSERT_EQ(stage.StartUpAsync(), E::ERROR_OKAY);
    EXPECT_TRUE(stage.MainThreadIsRunning());
    EXPECT_EQ(stage.Pump(3), E::ERROR_OKAY);
    EXPECT_EQ(WaitForUnits(stage.units, 3), 3);
    // A count negative as a signed number posts nothing.
    EXPECT_EQ(stage.Pump(0x80000000u), E::ERROR_OKAY);
    EXPECT_EQ(stage.Pump(0xFFFFFFFFu), E::ERROR_OKAY);
    std::string name;
    int value = -1;
    ASSERT_EQ(stage.Peek(&name, &value), E::ERROR_OKAY);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(stage.WrongType(), E::ERROR_INVALID_OBJECT);
    EXPECT_EQ(stage.ShutDownAsync(true), E::ERROR_OKAY);
    // The wake-up of the stop is not a unit of work.
    EXPECT_EQ(stage.units.load(), 3);
}

TEST(AsyncStage, SecondStartIsRefusedAndTheFirstRunGoesOn) {
    RelayStage stage(1, nullptr, nullptr);
    ASSERT_EQ(stage.StartUpAsync(), E::ERROR_OKAY);
    std::string first, second;
    int value = 0;
    ASSERT_EQ(stage.Peek(&first, &value), E::ERROR_OKAY);
    EXPECT_EQ(stage.StartUpAsync(), E::ERROR_ALREADY_ASYNC);
    ASSERT_EQ(stage.Peek(&second, &value), E::ERROR_OKAY);
    EXPECT_EQ(first, second);
    EXPECT_EQ(stage.Pump(2), E::ERROR_OKAY);
    EXPECT_EQ(WaitForUnits(stage.units, 2), 2);
}

TEST(AsyncStage, StopJoinsTheThreadAndRemovesTheSemaphoreWithOrWithoutJoin) {
    const int baseline = ThreadCount();
    for (bool join : {true, false}) {
        SCOPED_TRACE(join);
        RelayStage stage(1, nullptr, nullptr);
        std::vector<std::string> names;
        for (int run = 0; run < 2; ++run) {
            ASSERT_EQ(stage.StartUpAsync(), E::ERROR_OKAY);
            std::string name;
            int value = 0;
            ASSERT_EQ(stage.Peek(&name, &value), E::ERROR_OKAY);
            // "/kavro-" and 32 lower-case hexadecimal digits.
            ASSERT_EQ(name.size(), 39u);
            EXPECT_EQ(name.compare(0, 7, "/kavro-"), 0);
            EXPECT_EQ(name.find_first_not_of("0123456789abcdef", 7), std::string::npos);
            EXPECT_TRUE(SemaphoreExists(name));
            EXPECT_EQ(ThreadCount(), baseline + 1);
            EXPECT_EQ(stage.ShutDownAsync(join), E::ERROR_OKAY);
            // No thread is left and the data (semaphore included) is gone.
            EXPECT_EQ(ThreadCountSettlesAt(baseline), baseline);
            EXPECT_FALSE(SemaphoreExists(name));
            EXPECT_FALSE(stage.MainThreadIsRunning());
            EXPECT_EQ(stage.Pump(1), E::ERROR_THREAD_NOT_RUNNING);
            names.push_back(name);
        }
        EXPECT_NE(names[0], names[1]);  // each run has a semaphore of its own
    }
}

TEST(AsyncStage, FailedStartsLeaveNothingRunning) {
    const int baseline = ThreadCount();
    RelayStage stage(1, nullptr, nullptr);
    stage.creationError = EAGAIN;
    EXPECT_EQ(stage.StartUpAsync(), E::ERROR_OP_FAILED);
    EXPECT_FALSE(stage.MainThreadIsRunning());
    EXPECT_EQ(stage.Pump(1), E::ERROR_THREAD_NOT_RUNNING);
    EXPECT_EQ(stage.ShutDownAsync(true), E::ERROR_THREAD_NOT_RUNNING);
    EXPECT_EQ(ThreadCountSettlesAt(baseline), baseline);

    stage.creationError = 0;
    stage.noData = true;
    EXPECT_EQ(stage.StartUpAsync(), E::ERROR_OP_FAILED);
    EXPECT_FALSE(stage.MainThreadIsRunning());

    // Nothing of the failed starts is in the way of a good one.
    stage.noData = false;
    ASSERT_EQ(stage.StartUpAsync(), E::ERROR_OKAY);
    EXPECT_EQ(stage.Pump(1), E::ERROR_OKAY);
    EXPECT_EQ(WaitForUnits(stage.units, 1), 1);
}

TEST(AsyncStage, DestroyingARunningStageStopsIt) {
    const int baseline = ThreadCount();
    std::string name;
    {
        RelayStage stage(1, nullptr, nullptr);
        ASSERT_EQ(stage.StartUpAsync(), E::ERROR_OKAY);
        int value = 0;
        ASSERT_EQ(stage.Peek(&name, &value), E::ERROR_OKAY);
        EXPECT_EQ(stage.Pump(5), E::ERROR_OKAY);
    }
    EXPECT_EQ(ThreadCountSettlesAt(baseline), baseline);
    EXPECT_FALSE(SemaphoreExists(name));
}

// The caller queues work on stage 1, whose thread hands it to stage 2, whose
// thread hands it back to the caller: three threads, two keyed queues, one
// post per queued piece.
TEST(AsyncStage, WorkTravelsThroughTwoStagesInOrder) {
    const int baseline = ThreadCount();
    Sink sink;
    std::vector<std::unique_ptr<Work>> work(500);
    {
        RelayStage second(2, nullptr, &sink);
        RelayStage first(1, &second, &sink);
        ASSERT_EQ(second.StartUpAsync(), E::ERROR_OKAY);
        ASSERT_EQ(first.StartUpAsync(), E::ERROR_OKAY);
        EXPECT_EQ(ThreadCount(), baseline + 2);
        for (auto& w : work) {
            w = std::make_unique<Work>();
            ASSERT_EQ(first.Queue(w.get()), E::ERROR_OKAY);
        }
        const size_t expected = work.size();
        ASSERT_EQ(sink.WaitFor(expected), expected);
        EXPECT_EQ(first.ShutDownAsync(true), E::ERROR_OKAY);
        EXPECT_EQ(second.ShutDownAsync(false), E::ERROR_OKAY);
        EXPECT_EQ(first.units.load(), static_cast<int>(expected));
        EXPECT_EQ(second.units.load(), static_cast<int>(expected));
    }
    EXPECT_EQ(ThreadCountSettlesAt(baseline), baseline);
    for (size_t i = 0; i < work.size(); ++i) {
        EXPECT_EQ(sink.done[i], work[i].get()) << i;
        EXPECT_EQ(work[i]->visited, (std::vector<int>{1, 2})) << i;
    }
}

// Many runs of one stage and of fresh stages: every run's thread and
// semaphore are gone once it stops (the sanitizer builds see the memory).
TEST(AsyncStage, ThousandRunsLeaveNothingBehind) {
    const int baseline = ThreadCount();
    RelayStage stage(1, nullptr, nullptr);
    std::string name;
    for (int run = 0; run < 1000; ++run) {
        ASSERT_EQ(stage.StartUpAsync(), E::ERROR_OKAY);
        int value = 0;
        ASSERT_EQ(stage.Peek(&name, &value), E::ERROR_OKAY);
        ASSERT_EQ(stage.Pump(2), E::ERROR_OKAY);
        ASSERT_EQ(stage.ShutDownAsync(run % 2 == 0), E::ERROR_OKAY);
        ASSERT_FALSE(SemaphoreExists(name)) << run;
        ASSERT_EQ(ThreadCountSettlesAt(baseline), baseline) << run;
    }
    for (int run = 0; run < 100; ++run) {
        RelayStage fresh(1, nullptr, nullptr);
        ASSERT_EQ(fresh.StartUpAsync(), E::ERROR_OKAY);
        ASSERT_EQ(fresh.Pump(1), E::ERROR_OKAY);
    }
    EXPECT_EQ(ThreadCountSettlesAt(baseline), baseline);
}

}  // namespace

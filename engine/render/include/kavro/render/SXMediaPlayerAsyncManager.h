// The base of every asynchronous render stage: one main thread that sleeps
// on a named semaphore of its own and does one unit of work per post, and
// the start, stop and pump protocol through which the visual renderer drives
// all stages alike.
//
// SXMediaPlayerAsyncManagerMainThreadData is one run's data: it owns the
// semaphore (created with a fresh name, closed and unlinked when the data is
// destroyed) and the run flag; a stage derives its own data from it (queues,
// the renderer's back pointer) and does its unit of work in DoUnitOfWork().
//
// SXMediaPlayerAsyncManager owns the current run's data (none while stopped)
// and the main thread. Its thread lock guards the running flag, the thread
// handle and the data pointer as the base's own operations see them; the
// stage lock serializes start, stop and every caller-side operation on the
// run's data (WithMainThreadData). The stage lock is always taken before the
// thread lock. Every public operation may be called from any thread except
// the stage's own main thread.
#pragma once

#include <pthread.h>
#include <semaphore.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "kavro/playlist/SXMediaPlayerError.h"

class SXMediaPlayerAsyncManagerMainThreadData {
public:
    // Creates a semaphore with the count 0 under a fresh unique name; the
    // data is valid only when that succeeded.
    SXMediaPlayerAsyncManagerMainThreadData();
    SXMediaPlayerAsyncManagerMainThreadData(const SXMediaPlayerAsyncManagerMainThreadData&) = delete;
    SXMediaPlayerAsyncManagerMainThreadData& operator=(const SXMediaPlayerAsyncManagerMainThreadData&) = delete;
    // Closes and unlinks the semaphore when this object created it.
    virtual ~SXMediaPlayerAsyncManagerMainThreadData();

    // Returns whether the semaphore was created.
    bool IsValid() const { return valid_; }
    // Returns the semaphore's name ("/kavro-" and 32 hexadecimal digits), or
    // the empty text when it could not be created.
    const std::string& SemaphoreName() const { return name_; }
    // Returns the semaphore handle, null when not valid.
    sem_t* Semaphore() const { return semaphore_; }

    // Returns whether the main thread is to keep going.
    bool Running() const { return run_.load(std::memory_order_acquire); }
    // Sets or clears the run flag; returns nothing.
    void SetRunning(bool run) { run_.store(run, std::memory_order_release); }

    // Posts the semaphore once; returns whether the post succeeded.
    bool Post();
    // Blocks until a post arrives (a signal does not end the wait); returns
    // false only when the semaphore is unusable.
    bool Wait();

    // The main thread's procedure for data of any stage: returns at once for
    // a null argument or a clear run flag; otherwise waits for a post, leaves
    // when the run flag is clear after waking, else runs DoUnitOfWork() once,
    // and repeats. Calls RunEnding() before returning. Returns null.
    static void* MainThreadProcedure(void* data);

protected:
    // One unit of work on the main thread, after a post found the run flag
    // set. A unit that finds nothing to do does nothing.
    virtual void DoUnitOfWork() {}
    // Called on the main thread as it leaves, to free what the run holds for
    // the thread (workers, pipelines).
    virtual void RunEnding() {}

private:
    sem_t* semaphore_ = nullptr;
    std::string name_;
    bool owned_ = false;
    std::atomic<bool> run_{false};
    bool valid_ = false;
};

class SXMediaPlayerAsyncManager {
public:
    SXMediaPlayerAsyncManager();
    SXMediaPlayerAsyncManager(const SXMediaPlayerAsyncManager&) = delete;
    SXMediaPlayerAsyncManager& operator=(const SXMediaPlayerAsyncManager&) = delete;
    // Stops the main thread, waits for it and destroys the run's data. A
    // stage whose data reaches the stage itself calls ShutDownAsync(true) in
    // its own destructor, before its members go.
    virtual ~SXMediaPlayerAsyncManager();

    // Starts the stage with fresh data: creates the data under the stage
    // lock and starts the main thread on it. Returns 0; 1 when the stage is
    // not valid; 18 when it is already started; 5 when the data (its
    // semaphore) could not be made or the thread could not start, in which
    // case the data is destroyed and the stage stays stopped.
    virtual SXMediaPlayerError::Type StartUpAsync();

    // Stops the stage: clears the run flag, posts the semaphore once, waits
    // for the main thread to leave and destroys the run's data. The thread
    // is joined whether or not join is set, since its data is destroyed.
    // Returns 0; 1 when not valid; 15 when the stage is not running.
    virtual SXMediaPlayerError::Type ShutDownAsync(bool join);

    // Posts the main thread's semaphore count times (none when the count is
    // negative as a signed 32-bit value). Returns 0 (at once for a count of
    // 0); 1 when not valid; 15 when the stage is not running.
    virtual SXMediaPlayerError::Type Pump(unsigned int count);

    // Returns whether the stage can be used (valid, as both locks were set
    // up, and the derived stage agrees).
    virtual bool IsValid() const;

    // Returns whether the stage is valid, running and has data, read under
    // the thread lock.
    bool MainThreadIsRunning();

protected:
    using ThreadProcedure = void* (*)(void*);

    // Makes one run's data, handing it whatever the thread needs. Returns
    // the data, or null when it could not be made.
    virtual std::unique_ptr<SXMediaPlayerAsyncManagerMainThreadData> CreateMainThreadData();

    // The main thread's procedure that StartUpAsync() starts; by default the
    // generic loop of the run's data.
    virtual ThreadProcedure MainThreadProcedure() const;

    // Creates the main thread. Returns pthread_create's result (0 or an
    // error number).
    virtual int CreateThread(pthread_t* thread, ThreadProcedure procedure, void* argument);

    // The base start operation, under the thread lock, on the data already
    // set: returns 1 when not valid; 2 when no data is set; 14 when running;
    // 1 after destroying data that is not valid; 5 when the thread could
    // not be created (nothing is marked running); else sets the run flag,
    // starts the thread on the data and returns 0.
    SXMediaPlayerError::Type StartUpAsync(ThreadProcedure procedure);

    // The base stop operation, under the thread lock: returns 1 when not
    // valid; 15 unless running with data; else clears the run flag, posts
    // once, joins the thread when join is set (otherwise the join is left
    // pending until the data is replaced or destroyed), clears the running
    // flag and returns 0. The data stays.
    SXMediaPlayerError::Type StopMainThread(bool join);

    // Runs fn(Data&) under the stage lock on the current run's data.
    // Returns fn's code; 15 unless the main thread runs; 1 when the data is
    // missing or not of the type Data.
    template <typename Data, typename Fn>
    SXMediaPlayerError::Type WithMainThreadData(Fn&& fn) {
        std::lock_guard<std::mutex> stage(stageLock_);
        if (!MainThreadIsRunning())
            return SXMediaPlayerError::ERROR_THREAD_NOT_RUNNING;
        Data* data = dynamic_cast<Data*>(PeekData());
        if (data == nullptr)
            return SXMediaPlayerError::ERROR_INVALID_OBJECT;
        return fn(*data);
    }

    // The stage lock, for stage operations that need it around more than
    // one data operation. Returns the mutex.
    std::mutex& StageLock() { return stageLock_; }

private:
    SXMediaPlayerAsyncManagerMainThreadData* PeekData();
    // Joins a thread left pending by a stop without join. Expects the
    // thread lock to be held.
    void JoinPendingLocked();
    // Joins what is pending and destroys the data; expects the thread lock.
    void DestroyDataLocked();

    std::mutex stageLock_;   // serializes start, stop and data operations; before threadLock_
    std::mutex threadLock_;  // guards the members below
    std::unique_ptr<SXMediaPlayerAsyncManagerMainThreadData> data_;
    pthread_t thread_{};
    bool joinPending_ = false;  // thread_ has left or is leaving but was not joined
    bool running_ = false;
    // std::mutex cannot fail to set up, so the base is always valid.
    const bool valid_ = true;
};

/*
 * Runs a worker thread that sleeps on a named semaphore and does one unit of work for each post.
 * The manager owns the thread and a data object, which holds the semaphore and the running flag
 * and is handed to the thread as its argument. Starting up creates the data and then the thread;
 * pumping posts the semaphore; shutting down clears the flag, wakes the thread, joins it and
 * destroys the data. stageLock_ keeps whole start-ups and shutdowns apart, threadLock_ guards the
 * state, and where both are needed stageLock_ is taken first.
 */
#include "kavro/render/SXMediaPlayerAsyncManager.h"

#include <fcntl.h>

#include <cerrno>
#include <climits>

#include "kavro/playlist/SXMediaPlayerCrossPlatformGUID.h"

namespace {

// "/kavro-" and the GUID's 32 hexadecimal digits: a name Linux accepts (one
// leading "/", nothing else that is not a plain character).
std::string FreshSemaphoreName() {
    std::string name = "/kavro-";
    for (char c : SXMediaPlayerCrossPlatformGUID().Get()) {
        if (c != '-')
            name.push_back(c);
    }
    return name;
}

}  // namespace

SXMediaPlayerAsyncManagerMainThreadData::SXMediaPlayerAsyncManagerMainThreadData() {
    std::string name = FreshSemaphoreName();
    // O_EXCL makes the call fail if the name exists, so the semaphore is never shared by accident.
    // It starts at 0, so the first wait blocks until a post.
    sem_t* semaphore = sem_open(name.c_str(), O_CREAT | O_EXCL, 0600, 0);
    if (semaphore == SEM_FAILED)
        return;
    semaphore_ = semaphore;
    name_ = std::move(name);
    owned_ = true;
    valid_ = true;
}

SXMediaPlayerAsyncManagerMainThreadData::~SXMediaPlayerAsyncManagerMainThreadData() {
    if (owned_) {
        sem_close(semaphore_);
        // The name outlives the close, so it has to be unlinked as well.
        sem_unlink(name_.c_str());
    }
    semaphore_ = nullptr;
    name_.clear();
    owned_ = false;
}

bool SXMediaPlayerAsyncManagerMainThreadData::Post() {
    return semaphore_ != nullptr && sem_post(semaphore_) == 0;
}

bool SXMediaPlayerAsyncManagerMainThreadData::Wait() {
    if (semaphore_ == nullptr)
        return false;
    while (sem_wait(semaphore_) != 0) {
        // A signal handler can interrupt the wait without a post; only other errors end it.
        if (errno != EINTR)
            return false;
    }
    return true;
}

void* SXMediaPlayerAsyncManagerMainThreadData::MainThreadProcedure(void* argument) {
    auto* data = static_cast<SXMediaPlayerAsyncManagerMainThreadData*>(argument);
    if (data == nullptr || !data->Running())
        return nullptr;
    while (data->Running()) {
        if (!data->Wait())
            break;
        // Checked again after waking because stopping also posts. Units still queued at that
        // moment are dropped: with five posts left, none of them runs.
        if (!data->Running())
            break;
        data->DoUnitOfWork();
    }
    data->RunEnding();
    return nullptr;
}

SXMediaPlayerAsyncManager::SXMediaPlayerAsyncManager() = default;

SXMediaPlayerAsyncManager::~SXMediaPlayerAsyncManager() {
    // The qualified name fixes the call to this class's version, as derived parts are already gone
    // here.
    SXMediaPlayerAsyncManager::ShutDownAsync(true);
}

bool SXMediaPlayerAsyncManager::IsValid() const {
    return valid_;
}

std::unique_ptr<SXMediaPlayerAsyncManagerMainThreadData> SXMediaPlayerAsyncManager::CreateMainThreadData() {
    return std::make_unique<SXMediaPlayerAsyncManagerMainThreadData>();
}

SXMediaPlayerAsyncManager::ThreadProcedure SXMediaPlayerAsyncManager::MainThreadProcedure() const {
    return &SXMediaPlayerAsyncManagerMainThreadData::MainThreadProcedure;
}

int SXMediaPlayerAsyncManager::CreateThread(pthread_t* thread, ThreadProcedure procedure, void* argument) {
    return pthread_create(thread, nullptr, procedure, argument);
}

SXMediaPlayerError::Type SXMediaPlayerAsyncManager::StartUpAsync() {
    if (!IsValid())
        return SXMediaPlayerError::ERROR_INVALID_OBJECT;
    std::lock_guard<std::mutex> stage(stageLock_);
    {
        std::lock_guard<std::mutex> thread(threadLock_);
        if (data_ != nullptr)
            return SXMediaPlayerError::ERROR_ALREADY_ASYNC;
        std::unique_ptr<SXMediaPlayerAsyncManagerMainThreadData> data = CreateMainThreadData();
        if (data == nullptr || !data->IsValid())
            return SXMediaPlayerError::ERROR_OP_FAILED;
        data_ = std::move(data);
    }
    // threadLock_ is released by now because the overload takes it itself and std::mutex is not
    // recursive; stageLock_ still keeps a shutdown out of the gap.
    const SXMediaPlayerError::Type result = StartUpAsync(MainThreadProcedure());
    if (result != SXMediaPlayerError::ERROR_OKAY) {
        std::lock_guard<std::mutex> thread(threadLock_);
        DestroyDataLocked();
    }
    return result;
}

SXMediaPlayerError::Type SXMediaPlayerAsyncManager::StartUpAsync(ThreadProcedure procedure) {
    std::lock_guard<std::mutex> thread(threadLock_);
    if (!valid_)
        return SXMediaPlayerError::ERROR_INVALID_OBJECT;
    if (data_ == nullptr)
        return SXMediaPlayerError::ERROR_INVALID_ARG;
    if (running_)
        return SXMediaPlayerError::ERROR_THREAD_RUNNING;
    if (!data_->IsValid()) {
        DestroyDataLocked();
        return SXMediaPlayerError::ERROR_INVALID_OBJECT;
    }
    // A thread stopped without a join may still be reading the flag, so it must end before the
    // flag is set again and thread_ is overwritten.
    JoinPendingLocked();
    // Set before the thread exists, since the procedure returns at once if it finds the flag
    // clear.
    data_->SetRunning(true);
    if (CreateThread(&thread_, procedure, data_.get()) != 0) {
        data_->SetRunning(false);
        return SXMediaPlayerError::ERROR_OP_FAILED;
    }
    running_ = true;
    return SXMediaPlayerError::ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerAsyncManager::ShutDownAsync(bool /*join*/) {
    if (!IsValid())
        return SXMediaPlayerError::ERROR_INVALID_OBJECT;
    std::lock_guard<std::mutex> stage(stageLock_);
    // The data goes below, so the thread is always joined first.
    const SXMediaPlayerError::Type result = StopMainThread(true);
    std::lock_guard<std::mutex> thread(threadLock_);
    // Runs even when no thread was running, which also cleans up after an earlier stop that did
    // not join.
    DestroyDataLocked();
    return result;
}

SXMediaPlayerError::Type SXMediaPlayerAsyncManager::StopMainThread(bool join) {
    std::lock_guard<std::mutex> thread(threadLock_);
    if (!valid_)
        return SXMediaPlayerError::ERROR_INVALID_OBJECT;
    if (!running_ || data_ == nullptr)
        return SXMediaPlayerError::ERROR_THREAD_NOT_RUNNING;
    // The flag must fall before the post: a thread woken first could see it still set, do a unit
    // and sleep again, and the join would never return.
    data_->SetRunning(false);
    data_->Post();
    joinPending_ = true;
    // The join holds threadLock_, so work on the thread must not call methods that take this lock,
    // such as Pump or PeekData.
    if (join)
        JoinPendingLocked();
    running_ = false;
    return SXMediaPlayerError::ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerAsyncManager::Pump(unsigned int count) {
    if (!IsValid())
        return SXMediaPlayerError::ERROR_INVALID_OBJECT;
    if (count == 0)
        return SXMediaPlayerError::ERROR_OKAY;
    std::lock_guard<std::mutex> thread(threadLock_);
    if (!running_ || data_ == nullptr)
        return SXMediaPlayerError::ERROR_THREAD_NOT_RUNNING;
    if (count > static_cast<unsigned int>(INT_MAX))
        return SXMediaPlayerError::ERROR_OKAY;
    // Pump(3) leads to three passes of the thread's loop, as the semaphore counts posts made while
    // it is busy.
    for (unsigned int i = 0; i < count; ++i)
        data_->Post();
    return SXMediaPlayerError::ERROR_OKAY;
}

bool SXMediaPlayerAsyncManager::MainThreadIsRunning() {
    if (!IsValid())
        return false;
    std::lock_guard<std::mutex> thread(threadLock_);
    return running_ && data_ != nullptr;
}

// The lock covers only the reading of the pointer, which dangles once a shutdown destroys the
// data.
SXMediaPlayerAsyncManagerMainThreadData* SXMediaPlayerAsyncManager::PeekData() {
    std::lock_guard<std::mutex> thread(threadLock_);
    return data_.get();
}

void SXMediaPlayerAsyncManager::JoinPendingLocked() {
    if (!joinPending_)
        return;
    pthread_join(thread_, nullptr);
    joinPending_ = false;
}

void SXMediaPlayerAsyncManager::DestroyDataLocked() {
    // The thread uses the data through a raw pointer, so it must have ended before the reset.
    JoinPendingLocked();
    data_.reset();
}

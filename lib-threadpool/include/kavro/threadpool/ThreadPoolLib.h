// A fixed set of worker threads fed from one first-in-first-out message
// queue. Runs on POSIX threads, POSIX named semaphores and the C library.
#pragma once

#include <pthread.h>
#include <semaphore.h>

#include <cstdint>
#include <deque>

#define THREAD_POOL_MAX_THREADS 32

// The library's raw lock: a POSIX mutex, for callers that manage their own.
typedef pthread_mutex_t THREAD_POOL_LIB_LOCK;

// A plain, non-recursive mutex.
class ThreadPoolLibSimpleLock {
public:
    ThreadPoolLibSimpleLock();
    ~ThreadPoolLibSimpleLock();
    ThreadPoolLibSimpleLock(const ThreadPoolLibSimpleLock&) = delete;
    ThreadPoolLibSimpleLock& operator=(const ThreadPoolLibSimpleLock&) = delete;

    pthread_mutex_t* Mutex() { return &m_mutex; }
    void Lock() { pthread_mutex_lock(&m_mutex); }
    void Unlock() { pthread_mutex_unlock(&m_mutex); }

private:
    pthread_mutex_t m_mutex;
};

// Holds a lock for the lifetime of the object.
class ThreadPoolLibAutoLock {
public:
    explicit ThreadPoolLibAutoLock(ThreadPoolLibSimpleLock& lock) : m_mutex(lock.Mutex()) {
        pthread_mutex_lock(m_mutex);
    }
    ~ThreadPoolLibAutoLock() { pthread_mutex_unlock(m_mutex); }
    ThreadPoolLibAutoLock(const ThreadPoolLibAutoLock&) = delete;
    ThreadPoolLibAutoLock& operator=(const ThreadPoolLibAutoLock&) = delete;

private:
    pthread_mutex_t* m_mutex;
};

// A counting semaphore with a name of its own, one count per queued message.
// The name is unlinked when the semaphore is destroyed.
class ThreadPoolLibMessageSemaphore {
public:
    ThreadPoolLibMessageSemaphore();
    ~ThreadPoolLibMessageSemaphore();
    ThreadPoolLibMessageSemaphore(const ThreadPoolLibMessageSemaphore&) = delete;
    ThreadPoolLibMessageSemaphore& operator=(const ThreadPoolLibMessageSemaphore&) = delete;

    bool Valid() const { return sem != SEM_FAILED && sem != nullptr; }
    // 0 after one count was taken; 1 when the semaphore is unusable.
    uint32_t Wait();
    uint32_t Post();
    const char* Name() const { return name; }

    sem_t* sem;
    char name[256];
};

// Base of everything that travels through the queue.
class ThreadPoolLibThreadMessage {
public:
    enum { kQuit = 2, kProcess = 3 };

    explicit ThreadPoolLibThreadMessage(int32_t kind = 0) : type(kind) {}
    virtual ~ThreadPoolLibThreadMessage() {}

    int32_t type;
};

// A message that carries work; the worker calls ProcessMessage with the
// message itself and leaves its deletion to whoever posted it.
class ThreadPoolLibProcessMessage : public ThreadPoolLibThreadMessage {
public:
    ThreadPoolLibProcessMessage() : ThreadPoolLibThreadMessage(kProcess) {}
    ~ThreadPoolLibProcessMessage() override {}
    virtual uint32_t ProcessMessage(void* message) = 0;
};

// A blocking queue of message pointers; it owns none of the messages.
class ThreadPoolLibMessageQueue {
public:
    ThreadPoolLibMessageQueue();
    virtual ~ThreadPoolLibMessageQueue();
    ThreadPoolLibMessageQueue(const ThreadPoolLibMessageQueue&) = delete;
    ThreadPoolLibMessageQueue& operator=(const ThreadPoolLibMessageQueue&) = delete;

    // Appends at the back; 0, or 1 when the queue cannot count messages.
    virtual uint32_t AddMessage(ThreadPoolLibThreadMessage* message);
    // Blocks until a message is queued and takes the front one; 0, or 1 (with
    // a null message) when the semaphore is unusable.
    virtual uint32_t WaitForMessage(ThreadPoolLibThreadMessage** message);

    const char* SemaphoreName() const { return m_semaphore.Name(); }

protected:
    std::deque<ThreadPoolLibThreadMessage*> m_messages;
    ThreadPoolLibSimpleLock m_lock;
    ThreadPoolLibMessageSemaphore m_semaphore;
};

// The queue plus 1 to 32 worker threads.
class ThreadPoolLibThreadPool : public ThreadPoolLibMessageQueue {
public:
    typedef void* (*WorkerProc)(void*);

    explicit ThreadPoolLibThreadPool(int threadCount);
    ~ThreadPoolLibThreadPool() override;

    // Starts m_threadCount workers running proc(argument). 0 when at least
    // one started, 1 when none did.
    uint32_t StartWorkerThreads(WorkerProc proc, void* argument);

    int32_t ThreadCount() const { return m_threadCount; }
    int32_t StartedThreadCount() const;

protected:
    // Posts one quit message per configured thread behind the queued work and
    // joins every started worker; later calls do nothing. The destructor
    // calls it; a derived class whose workers use its own members calls it
    // first from its own destructor.
    void StopWorkerThreads();

    struct ThreadSlot {
        pthread_t thread;
        bool started;
    };
    ThreadSlot m_threads[THREAD_POOL_MAX_THREADS];
    int32_t m_threadCount;
    ThreadPoolLibSimpleLock m_poolLock;
    bool m_stopped;
};

class ThreadPoolLibThreadLimiter {
public:
    // Number of physical processor cores of the machine (at least 1).
    static uint32_t GetProcessorCount();
};

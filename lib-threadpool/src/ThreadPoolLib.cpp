#include "kavro/threadpool/ThreadPoolLib.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <set>
#include <utility>

namespace {

// 16 random bytes formatted as a version-4 UUID.
void NewUuid(char out[37]) {
    unsigned char b[16];
    bool filled = false;
    int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        filled = ::read(fd, b, sizeof b) == static_cast<ssize_t>(sizeof b);
        ::close(fd);
    }
    if (!filled) {
        static std::atomic<uint64_t> counter{0};
        struct timespec ts;
        clock_gettime(CLOCK_REALTIME, &ts);
        uint64_t x = static_cast<uint64_t>(ts.tv_nsec) ^ (static_cast<uint64_t>(ts.tv_sec) << 30) ^
                     (static_cast<uint64_t>(getpid()) << 17) ^ (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull);
        for (int i = 0; i < 16; ++i) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            b[i] = static_cast<unsigned char>(x);
        }
    }
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
    snprintf(out, 37, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0], b[1], b[2], b[3],
             b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
}

}  // namespace

ThreadPoolLibSimpleLock::ThreadPoolLibSimpleLock() {
    pthread_mutex_init(&m_mutex, nullptr);
}

ThreadPoolLibSimpleLock::~ThreadPoolLibSimpleLock() {
    pthread_mutex_destroy(&m_mutex);
}

ThreadPoolLibMessageSemaphore::ThreadPoolLibMessageSemaphore() : sem(SEM_FAILED) {
    memset(name, 0, sizeof name);
    char uuid[37];
    NewUuid(uuid);
    snprintf(name, sizeof name, "/tplq-%s", uuid);
    sem = sem_open(name, O_CREAT | O_EXCL, 0666, 0);
}

ThreadPoolLibMessageSemaphore::~ThreadPoolLibMessageSemaphore() {
    if (Valid()) {
        sem_close(sem);
        sem_unlink(name);
    }
    sem = nullptr;
}

uint32_t ThreadPoolLibMessageSemaphore::Wait() {
    if (!Valid())
        return 1;
    for (;;) {
        if (sem_wait(sem) == 0)
            return 0;
        if (errno != EINTR)
            return 1;
    }
}

uint32_t ThreadPoolLibMessageSemaphore::Post() {
    if (!Valid())
        return 1;
    return sem_post(sem) == 0 ? 0 : 1;
}

ThreadPoolLibMessageQueue::ThreadPoolLibMessageQueue() {}

ThreadPoolLibMessageQueue::~ThreadPoolLibMessageQueue() {}

uint32_t ThreadPoolLibMessageQueue::AddMessage(ThreadPoolLibThreadMessage* message) {
    ThreadPoolLibAutoLock hold(m_lock);
    if (!m_semaphore.Valid())
        return 1;  // nobody could ever take it
    m_messages.push_back(message);
    if (m_semaphore.Post() != 0) {
        m_messages.pop_back();
        return 1;
    }
    return 0;
}

uint32_t ThreadPoolLibMessageQueue::WaitForMessage(ThreadPoolLibThreadMessage** message) {
    ThreadPoolLibThreadMessage* taken = nullptr;
    uint32_t result = m_semaphore.Wait();
    if (result == 0) {
        ThreadPoolLibAutoLock hold(m_lock);
        // One count per queued pointer, so the sequence is not empty here;
        // the check keeps a miscount from ever reading an empty sequence.
        if (m_messages.empty()) {
            result = 1;
        } else {
            taken = m_messages.front();
            m_messages.pop_front();
        }
    }
    if (message)
        *message = taken;
    return result;
}

ThreadPoolLibThreadPool::ThreadPoolLibThreadPool(int threadCount) : m_threadCount(threadCount), m_stopped(false) {
    for (auto& slot : m_threads)
        slot.started = false;
    if (m_threadCount > THREAD_POOL_MAX_THREADS)
        m_threadCount = THREAD_POOL_MAX_THREADS;
    assert(0 < m_threadCount && m_threadCount <= THREAD_POOL_MAX_THREADS);
    if (m_threadCount < 0)
        m_threadCount = 0;  // without assertions: a pool that starts nothing
}

ThreadPoolLibThreadPool::~ThreadPoolLibThreadPool() {
    StopWorkerThreads();
}

void ThreadPoolLibThreadPool::StopWorkerThreads() {
    if (m_stopped)
        return;
    m_stopped = true;
    // One quit per configured thread, queued behind all work already posted.
    std::set<ThreadPoolLibThreadMessage*> quits;
    for (int32_t i = 0; i < m_threadCount; ++i) {
        auto* quit = new ThreadPoolLibThreadMessage(ThreadPoolLibThreadMessage::kQuit);
        if (AddMessage(quit) == 0)
            quits.insert(quit);
        else
            delete quit;
    }
    for (int32_t i = 0; i < m_threadCount; ++i) {
        if (m_threads[i].started && pthread_join(m_threads[i].thread, nullptr) == 0)
            m_threads[i].started = false;
    }
    // Quit messages meant for threads that never started are still queued.
    ThreadPoolLibAutoLock hold(m_lock);
    for (auto it = m_messages.begin(); it != m_messages.end();) {
        if (quits.count(*it)) {
            delete *it;
            it = m_messages.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& slot : m_threads)
        slot.started = false;
}

uint32_t ThreadPoolLibThreadPool::StartWorkerThreads(WorkerProc proc, void* argument) {
    assert(0 < m_threadCount && m_threadCount <= THREAD_POOL_MAX_THREADS);
    if (m_stopped)
        return 1;
    int32_t started = 0;
    for (int32_t i = 0; i < m_threadCount; ++i) {
        if (m_threads[i].started) {
            ++started;
            continue;
        }
        m_threads[i].started = pthread_create(&m_threads[i].thread, nullptr, proc, argument) == 0;
        if (m_threads[i].started)
            ++started;
    }
    return started > 0 ? 0 : 1;
}

int32_t ThreadPoolLibThreadPool::StartedThreadCount() const {
    int32_t n = 0;
    for (int32_t i = 0; i < m_threadCount; ++i)
        n += m_threads[i].started ? 1 : 0;
    return n;
}

uint32_t ThreadPoolLibThreadLimiter::GetProcessorCount() {
    // Physical cores: distinct (package, core) pairs of the possible CPUs.
    std::set<std::pair<long, long>> cores;
    DIR* dir = opendir("/sys/devices/system/cpu");
    if (dir) {
        while (struct dirent* e = readdir(dir)) {
            unsigned cpu;
            char tail;
            if (sscanf(e->d_name, "cpu%u%c", &cpu, &tail) != 1)
                continue;
            long ids[2] = {-1, -1};
            const char* files[2] = {"physical_package_id", "core_id"};
            for (int k = 0; k < 2; ++k) {
                char path[128];
                snprintf(path, sizeof path, "/sys/devices/system/cpu/cpu%u/topology/%s", cpu, files[k]);
                if (FILE* f = fopen(path, "r")) {
                    if (fscanf(f, "%ld", &ids[k]) != 1)
                        ids[k] = -1;
                    fclose(f);
                }
            }
            if (ids[1] >= 0)
                cores.insert({ids[0], ids[1]});
        }
        closedir(dir);
    }
    if (!cores.empty())
        return static_cast<uint32_t>(cores.size());
    long n = sysconf(_SC_NPROCESSORS_CONF);
    return n > 0 ? static_cast<uint32_t>(n) : 1;
}

#include "ProcessInternals.h"

#include <apr_general.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <new>

#include "kavro/kcore/KCoreAutoLock.h"
#include "kavro/kcore/PVProcessLinuxBundleUtil.h"
#include "kavro/kcore/kcore.h"

namespace {

bool gAprInitialized = false;
apr_pool_t* gAprPool = nullptr;
int32_t gAprReferenceCount = 0;

// Drops one APR reference; the last one ends the library.
void releaseApr() {
    kcore::AutoLock lock(&globalReferenceCountMutex());
    if (gAprReferenceCount <= 1) {
        if (gAprInitialized) {
            apr_terminate();
        }
        gAprInitialized = false;
        gAprPool = nullptr;
        gAprReferenceCount = 0;
        return;
    }
    --gAprReferenceCount;
}

void destroyState(ProcessInternals* s) {
    std::free(s->aprProcess);
    s->aprProcess = nullptr;
    {
        kcore::AutoLock lock(&globalReferenceCountMutex());
        if (s->aprLaunchPool != nullptr && gAprInitialized) {
            apr_pool_destroy(s->aprLaunchPool);
        }
        s->aprLaunchPool = nullptr;
        s->aprAttributes = nullptr;
    }
    releaseApr();
    StopServiceOnce(s);
    delete s;
}

struct WatchJob {
    ProcessInternals* state;
    apr_proc_t child;
};

// Waits for the child without reaping it first, so that kill(int), which
// checks the running flag under the state's mutex, can never signal a pid
// that has been reaped and reused. Then reaps it through APR and reports.
void* watch(void* arg) {
    WatchJob* job = static_cast<WatchJob*>(arg);
    ProcessInternals* s = job->state;
    int waitError = 0;
    for (;;) {
        siginfo_t info{};
        if (waitid(P_PID, static_cast<id_t>(job->child.pid), &info, WEXITED | WNOWAIT) == 0) {
            break;
        }
        if (errno != EINTR) {
            waitError = errno;  // nothing to wait for (reaped elsewhere): give up
            break;
        }
    }
    {
        kcore::AutoLock lock(&s->mutex);
        int exitCode = -1;
        apr_exit_why_e why = APR_PROC_EXIT;
        apr_status_t status = static_cast<apr_status_t>(waitError);
        if (waitError == 0) {
            status = apr_proc_wait(&job->child, &exitCode, &why, APR_WAIT);
        }
        s->aprStatus = static_cast<int32_t>(status);
        s->exitCode = status == APR_CHILD_DONE ? exitCode : -1;
        s->running = false;
        s->condition.broadcast();
    }
    delete job;
    ReleaseProcessInternals(s);
    return nullptr;
}

}  // namespace

kcore::Mutex& globalReferenceCountMutex() {
    static kcore::Mutex* m = new kcore::Mutex();  // lives until exit; watcher threads may still use it
    return *m;
}

std::string FriendlyNameOf(const std::string& name) {
    const size_t slash = name.rfind('/');
    return slash == std::string::npos ? name : name.substr(slash);
}

bool InitApr() {
    kcore::AutoLock lock(&globalReferenceCountMutex());
    ++gAprReferenceCount;
    if (gAprInitialized) {
        return gAprPool != nullptr;
    }
    if (apr_initialize() != APR_SUCCESS) {
        pvpe_debug_log(nullptr, "failure to initialize apr\n");
        return false;
    }
    if (apr_pool_create(&gAprPool, nullptr) != APR_SUCCESS || gAprPool == nullptr) {
        pvpe_debug_log(nullptr, "failure to create apr pool\n");
        gAprPool = nullptr;
        apr_terminate();
        return false;
    }
    gAprInitialized = true;
    return true;
}

bool AprReady() {
    kcore::AutoLock lock(&globalReferenceCountMutex());
    return gAprInitialized && gAprPool != nullptr;
}

apr_pool_t* AprPool() {
    kcore::AutoLock lock(&globalReferenceCountMutex());
    return gAprPool;
}

ProcessInternals* CreateProcessInternals(const std::string& name, const std::vector<std::string>& items) {
    auto* s = new (std::nothrow) ProcessInternals();
    if (s == nullptr) {
        return nullptr;
    }
    s->processName = name;
    s->friendlyName = FriendlyNameOf(name);
    s->items = items;
    InitApr();
    return s;
}

void RetainProcessInternals(ProcessInternals* state) {
    kcore::AutoLock lock(&globalReferenceCountMutex());
    ++state->referenceCount;
}

void ReleaseProcessInternals(ProcessInternals* state) {
    if (state == nullptr) {
        return;
    }
    bool last;
    {
        kcore::AutoLock lock(&globalReferenceCountMutex());
        last = --state->referenceCount <= 0;
    }
    if (last) {
        destroyState(state);
    }
}

int StopServiceOnce(ProcessInternals* s) {
    if (!s->needsStop) {
        return 0;
    }
    s->needsStop = false;
    if (s->xpcConnection == nullptr) {
        return 0;
    }
    int code = 0;
    const int result = libxpc_client_stop_service(s->xpcConnection, &code);
    if (code != 0) {
        pvpe_debug_log(s->friendlyName.c_str(), "exec xpc stop returns %d\n", code);
    }
    libxpc_client_destroy_connection(s->xpcConnection);
    s->xpcConnection = nullptr;
    return result;
}

bool StartWatcher(ProcessInternals* state, const apr_proc_t& child) {
    auto* job = new (std::nothrow) WatchJob{state, child};
    kcore_threadattr* attr = kcore_threadattr_create();
    bool started = false;
    if (job != nullptr && attr != nullptr && kcore_threadattr_init(attr) == 0 &&
        kcore_threadattr_setdetachstate(attr, 1) == 0) {
        RetainProcessInternals(state);
        kcore_thread* t = kcore_thread_create(attr, watch, job, 1, nullptr, nullptr);
        started = t != nullptr;
        kcore_thread_destroy(t);  // detached: the record is not needed
        if (!started) {
            ReleaseProcessInternals(state);
        }
    }
    if (attr != nullptr) {
        kcore_threadattr_destroy(attr);
    }
    if (!started) {
        delete job;
    }
    return started;
}

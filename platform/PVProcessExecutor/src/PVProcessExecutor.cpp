#include "kavro/platform/PVProcessExecutor.h"

#include <signal.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>

#include "ProcessInternals.h"
#include "kavro/fileutils/KavroFileManager_Linux.h"
#include "kavro/kcore/KCoreAutoLock.h"
#include "kavro/kcore/PVProcessLinuxBundleUtil.h"

const char* const PVProcessLaunchMechanismForkExecMarker = "PVProcessLaunchMechanismForkExec";
const char* const PVProcessServiceNamePrefix = "com.Kavro.kavroapp.";

namespace {

apr_procattr_t* makeAttributes(ProcessInternals* s) {
    apr_procattr_t* attr = nullptr;
    kcore::AutoLock lock(&globalReferenceCountMutex());
    // One pool per launch state, emptied at each launch: the shared pool
    // would grow with every launch and is not safe to use from two threads.
    if (s->aprLaunchPool == nullptr) {
        if (apr_pool_create(&s->aprLaunchPool, AprPool()) != APR_SUCCESS) {
            s->aprLaunchPool = nullptr;
            return nullptr;
        }
    } else {
        apr_pool_clear(s->aprLaunchPool);
    }
    if (apr_procattr_create(&attr, s->aprLaunchPool) != APR_SUCCESS) {
        return nullptr;
    }
    return attr;
}

int launchForkExec(ProcessInternals* s, bool debug, int* code) {
    const char* who = s->friendlyName.c_str();
    if (debug) {
        pvpe_debug_log(who, "exec launchForkExec()\n");
    }
    if (!s->pristine) {
        s->items.emplace_back(PVProcessLaunchMechanismForkExecMarker);
    }
    const std::string path = s->processName.find('/') != std::string::npos
                                 ? s->processName
                                 : PVProcessExecutor::AbsolutePathForBundleExecutable(s->processName);
    if (debug) {
        pvpe_debug_log(who, "exec full process name = %s\n", path.c_str());
    }
    if (!AprReady()) {
        InitApr();
    }
    if (!AprReady()) {
        return kPVProcessAprInitFailed;
    }
    auto* proc = static_cast<apr_proc_t*>(std::calloc(1, sizeof(apr_proc_t)));
    if (proc == nullptr) {
        pvpe_debug_log(who, "exec apr_proc is NULL\n");
        return kPVProcessNoMemory;
    }
    std::free(s->aprProcess);
    s->aprProcess = proc;

    s->aprAttributes = makeAttributes(s);
    apr_procattr_t* attr = s->aprAttributes;
    if (attr == nullptr) {
        std::printf("failure to create procattr");
        pvpe_debug_log(who, "exec failure to create procattr\n");
        return kPVProcessAttributesFailed;
    }
    if (s->launchMode == PVProcessLaunchModeDetached && apr_procattr_detach_set(attr, 1) != APR_SUCCESS) {
        pvpe_debug_log(who, "exec failure to set detach\n");
        return kPVProcessAttributesFailed;
    }
    apr_procattr_cmdtype_set(attr, APR_PROGRAM_ENV);
    // A program that is missing or not executable fails the launch here
    // instead of failing unseen in the child.
    apr_procattr_error_check_set(attr, 1);

    std::vector<const char*> argv;
    argv.push_back(path.c_str());
    for (size_t i = 1; i < s->items.size(); ++i) {
        argv.push_back(s->items[i].c_str());
    }
    argv.push_back(nullptr);
    pvpe_debug_log(who, "exec arg[%d] %s\n", 0, path.c_str());
    if (debug) {
        pvpe_debug_log(who, "exec %d args\n", static_cast<int>(s->items.size()));
        for (size_t i = 1; i + 1 < argv.size(); ++i) {
            pvpe_debug_log(who, "exec arg[%d] %s\n", static_cast<int>(i), argv[i]);
        }
    }

    // The child (and APR's intermediate process in detached mode) must not
    // write our buffered output a second time.
    std::fflush(nullptr);
    apr_pool_t* pool;
    {
        kcore::AutoLock lock(&globalReferenceCountMutex());
        pool = s->aprLaunchPool;
    }
    const apr_status_t status =
        path.empty() ? APR_ENOENT : apr_proc_create(proc, path.c_str(), argv.data(), nullptr, attr, pool);
    if (debug) {
        pvpe_debug_log(who, "exec fork/exec launch %s returns %d\n", path.c_str(), status);
    }
    if (status != APR_SUCCESS) {
        return kPVProcessCreateFailed;
    }
    if (s->launchMode == PVProcessLaunchModeDetached) {
        // APR detaches through an intermediate process that forks the program
        // and ends at once: reap it. Its pid is not the program's.
        int ignored = 0;
        apr_exit_why_e why;
        apr_proc_wait(proc, &ignored, &why, APR_WAIT);
        proc->pid = 0;
    }
    {
        kcore::AutoLock lock(&s->mutex);
        s->launched = true;
        s->running = true;
        s->exitCode = -1;
    }
    if (s->launchMode == PVProcessLaunchModeWatched && !StartWatcher(s, *proc)) {
        // Nobody could wait for this child: take it back rather than leave it
        // unwatched.
        pvpe_debug_log(who, "exec failure to start watcher\n");
        apr_proc_kill(proc, SIGKILL);
        int ignored = 0;
        apr_exit_why_e why;
        apr_proc_wait(proc, &ignored, &why, APR_WAIT);
        kcore::AutoLock lock(&s->mutex);
        s->running = false;
        return kPVProcessCreateFailed;
    }
    if (code != nullptr) {
        *code = kPVProcessForkExecLaunchCode;
    }
    return kPVProcessSuccess;
}

int launchService(ProcessInternals* s, void* context, bool debug, int* code) {
    const std::string service = PVProcessServiceNamePrefix + s->processName;
    if (debug) {
        pvpe_debug_log(s->friendlyName.c_str(), "launchXPC()\n");
    }
    if (s->xpcConnection != nullptr) {
        libxpc_client_destroy_connection(s->xpcConnection);
        s->xpcConnection = nullptr;
    }
    s->xpcConnection = libxpc_client_create_connection(service.c_str(), nullptr, nullptr, context);
    if (s->xpcConnection == nullptr) {
        return kPVProcessServiceFailed;
    }
    s->needsStop = true;
    std::vector<const char*> texts;
    for (const std::string& item : s->items) {
        texts.push_back(item.c_str());
    }
    int ignored = 0;
    const int r = libxpc_client_launch_service(s->xpcConnection, s->launchTimeout, static_cast<int>(texts.size()),
                                               texts.data(), code != nullptr ? code : &ignored, &s->xpcProcessId);
    s->launched = true;
    s->running = true;
    return r == LIBXPC_SUCCESS ? kPVProcessSuccess : kPVProcessServiceFailed;
}

// What wait() and stop() need: a process record, watched mode, a launch.
int checkWatchedLaunch(const ProcessInternals* s) {
    if (s == nullptr || s->aprProcess == nullptr) {
        return kPVProcessNoState;
    }
    if (s->launchMode != PVProcessLaunchModeWatched) {
        return kPVProcessNotWatched;
    }
    return s->launched ? kPVProcessSuccess : kPVProcessNotLaunched;
}

bool isForkExec(int32_t mechanism) {
    return mechanism == PVProcessLaunchMechanismForkExec || mechanism == PVProcessLaunchMechanismForkExecNamedPipe;
}

}  // namespace

PVProcessExecutor::PVProcessExecutor() : mInternals(nullptr), mDebug(false) {}

PVProcessExecutor::PVProcessExecutor(const std::string& name) : PVProcessExecutor(name, {}) {}

PVProcessExecutor::PVProcessExecutor(const std::string& name, const std::vector<std::string>& items)
    : mInternals(CreateProcessInternals(name, items)), mDebug(false) {}

PVProcessExecutor::~PVProcessExecutor() {
    ReleaseProcessInternals(mInternals);
}

int PVProcessExecutor::setProcessName(const std::string& name) {
    if (mInternals == nullptr) {
        return kPVProcessNoState;
    }
    mInternals->processName = name;
    mInternals->friendlyName = FriendlyNameOf(name);
    return kPVProcessSuccess;
}

std::string PVProcessExecutor::getProcessName() const {
    return mInternals != nullptr ? mInternals->processName : std::string();
}

int PVProcessExecutor::setArgs(const std::vector<std::string>& items) {
    if (mInternals == nullptr) {
        return kPVProcessNoState;
    }
    mInternals->items = items;
    return kPVProcessSuccess;
}

int PVProcessExecutor::setLaunchMechanism(int32_t mechanism) {
    if (mInternals == nullptr) {
        return kPVProcessNoState;
    }
    mInternals->launchMechanism = mechanism;
    return kPVProcessSuccess;
}

int PVProcessExecutor::setLaunchMechanismMac(int32_t mechanism) {
    return setLaunchMechanism(mechanism);
}

int PVProcessExecutor::setLaunchMechanismWin(int32_t) {
    return kPVProcessSuccess;
}

int32_t PVProcessExecutor::getLaunchMechanism() const {
    return mInternals != nullptr ? mInternals->launchMechanism : 0;
}

int PVProcessExecutor::setLaunchMode(int32_t mode) {
    if (mInternals == nullptr) {
        return kPVProcessNoState;
    }
    mInternals->launchMode = mode;
    return kPVProcessSuccess;
}

int32_t PVProcessExecutor::getLaunchMode() const {
    return mInternals != nullptr ? mInternals->launchMode : 0;
}

int PVProcessExecutor::setLaunchTimeout(int32_t milliseconds) {
    if (mInternals == nullptr) {
        return kPVProcessNoState;
    }
    mInternals->launchTimeout = milliseconds;
    return kPVProcessSuccess;
}

int PVProcessExecutor::setPristineCommandLine() {
    if (mInternals == nullptr) {
        return kPVProcessNoState;
    }
    mInternals->pristine = true;
    return kPVProcessSuccess;
}

void PVProcessExecutor::SetDebugState(bool on) {
    mDebug = on;
}

int PVProcessExecutor::launch(int* code) {
    if (mInternals == nullptr) {
        return kPVProcessNoState;
    }
    if (mInternals->processName.empty()) {
        return kPVProcessEmptyName;
    }
    switch (mInternals->launchMechanism) {
        case PVProcessLaunchMechanismForkExec:
            return launchForkExec(mInternals, mDebug, code);
        case PVProcessLaunchMechanismForkExecNamedPipe:
            return kPVProcessNamedPipeNotOffered;
        case PVProcessLaunchMechanismXPC:
            return launchService(mInternals, this, mDebug, code);
        default:
            return kPVProcessUnknownMechanism;
    }
}

int PVProcessExecutor::wait() {
    if (const int refused = checkWatchedLaunch(mInternals)) {
        return refused;
    }
    if (isForkExec(mInternals->launchMechanism)) {
        kcore::AutoLock lock(&mInternals->mutex);
        while (mInternals->running) {
            mInternals->condition.wait(&mInternals->mutex);
        }
    }
    return kPVProcessSuccess;
}

int PVProcessExecutor::stop() {
    if (const int refused = checkWatchedLaunch(mInternals)) {
        return refused;
    }
    {
        kcore::AutoLock lock(&mInternals->mutex);
        if (!mInternals->running) {
            return kPVProcessSuccess;
        }
    }
    if (mInternals->launchMechanism == PVProcessLaunchMechanismForkExec) {
        return kPVProcessStopNotOffered;
    }
    return StopServiceOnce(mInternals);
}

int PVProcessExecutor::getPid() {
    if (mInternals == nullptr) {
        return kPVProcessNoState;
    }
    if (!mInternals->launched) {
        return kPVProcessPidNotLaunched;
    }
    if (mInternals->launchMechanism == PVProcessLaunchMechanismXPC) {
        return mInternals->xpcProcessId;
    }
    if (isForkExec(mInternals->launchMechanism)) {
        return mInternals->aprProcess != nullptr ? mInternals->aprProcess->pid : kPVProcessNoState;
    }
    return 0;
}

int PVProcessExecutor::getExitCode(int* out) {
    if (mInternals == nullptr || mInternals->aprProcess == nullptr) {
        return kPVProcessNoState;
    }
    if (mInternals->launchMode != PVProcessLaunchModeWatched) {
        return kPVProcessNotWatched;
    }
    kcore::AutoLock lock(&mInternals->mutex);
    if (!mInternals->launched || mInternals->running) {
        return kPVProcessExitCodeNotAvailable;
    }
    if (out != nullptr) {
        *out = mInternals->exitCode;
    }
    return kPVProcessSuccess;
}

bool PVProcessExecutor::isRunning() {
    if (mInternals == nullptr || mInternals->aprProcess == nullptr || !mInternals->launched) {
        return false;
    }
    kcore::AutoLock lock(&mInternals->mutex);
    return mInternals->running;
}

int PVProcessExecutor::kill(int) {
    if (mInternals == nullptr) {
        return kPVProcessNoState;
    }
    if (!isForkExec(mInternals->launchMechanism) || mInternals->aprProcess == nullptr) {
        return kPVProcessSignalNotApplicable;
    }
    // The watcher clears the flag under this lock before it reaps the child,
    // so the pid signalled here is still the child's.
    kcore::AutoLock lock(&mInternals->mutex);
    if (!mInternals->running || mInternals->aprProcess->pid <= 0) {
        return kPVProcessSignalNotApplicable;
    }
    mInternals->aprStatus = apr_proc_kill(mInternals->aprProcess, SIGHUP);
    return mInternals->aprStatus == APR_SUCCESS ? kPVProcessSuccess : kPVProcessHangUpFailed;
}

int PVProcessExecutor::kill(int pid, int) {
    // 0 and negative values would signal whole process groups.
    if (pid <= 0) {
        return -1;
    }
    return ::kill(pid, SIGKILL) == 0 ? 0 : -1;
}

std::string PVProcessExecutor::AbsolutePathForBundle(const std::string& name) {
    return KavroFileManager_Linux::LinuxAbsolutePathForBundle(name);
}

std::string PVProcessExecutor::AbsolutePathForBundleExecutable(const std::string& name) {
    return KavroFileManager_Linux::LinuxAbsolutePathForBundleExecutable(name);
}

void PVProcessExecutor::DebugLog(const std::string&) {}

std::string PVProcessExecutor::LogFileNameForApplication(const std::string& name) {
    return PVProcessLinuxBundleUtil::LogFileNameForApplication(name);
}

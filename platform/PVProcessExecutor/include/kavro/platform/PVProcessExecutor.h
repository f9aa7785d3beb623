// Starts, watches and stops helper processes (background services).
//
// Two mechanisms work: fork and exec of an executable (1), and a service
// started by name that answers the start and stop exchange of libxpc.h (3).
// The named-pipe mechanism (2) is declared and refused with 301.
//
// Fork and exec: unless setPristineCommandLine() was called, every launch()
// appends the word "PVProcessLaunchMechanismForkExec" to the items, so the
// started program knows how it was launched. A process name without "/" is
// resolved to the executable of the bundle with that identifier.
//
// Launch modes:
//  - watched (1): a watcher thread waits for the child; wait(), getExitCode(),
//    isRunning() follow it, and kill(int) sends SIGHUP while the child runs
//    (never after it has been reaped, so a reused pid is never signalled).
//    A child ended by a signal has the signal number as its exit code.
//  - detached (2, the default): the program runs in a session of its own,
//    with standard input and output on /dev/null and "/" as its folder. It
//    is started through an intermediate process that ends at once and that
//    launch() reaps, so nothing is left behind. The launcher never learns the
//    program's own pid: getPid() returns 0 and kill(int) signals nothing and
//    returns -1. Find it by path with isRunning(name, &pid) and end it with
//    kill(pid, 0).
//
// One executor is driven from one thread at a time; its launch state may
// outlive it while a watcher thread still waits for a child.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ProcessInternals;

enum PVProcessLaunchMechanism : int32_t {
    PVProcessLaunchMechanismForkExec = 1,
    PVProcessLaunchMechanismForkExecNamedPipe = 2,
    PVProcessLaunchMechanismXPC = 3,
};

enum PVProcessLaunchMode : int32_t {
    PVProcessLaunchModeWatched = 1,
    PVProcessLaunchModeDetached = 2,
};

// Result codes.
enum : int32_t {
    kPVProcessSuccess = 0,
    kPVProcessSignalNotApplicable = -1,
    kPVProcessEmptyName = -2,
    kPVProcessUnknownMechanism = -3,
    kPVProcessNotLaunched = -4,
    kPVProcessPidNotLaunched = -5,
    kPVProcessExitCodeNotAvailable = -6,
    kPVProcessNotWatched = -7,
    kPVProcessNoState = -9,
    kPVProcessStopNotOffered = -10,
    kPVProcessAprInitFailed = 102,
    kPVProcessHangUpFailed = 104,
    kPVProcessNoMemory = 105,
    kPVProcessAttributesFailed = 106,
    kPVProcessCreateFailed = 107,
    kPVProcessServiceFailed = 200,
    kPVProcessNamedPipeNotOffered = 301,
    kPVProcessForkExecLaunchCode = 10203,
};

// The word a fork-and-exec launch appends to the arguments.
extern const char* const PVProcessLaunchMechanismForkExecMarker;
// The prefix of the service name of a mechanism-3 launch.
extern const char* const PVProcessServiceNamePrefix;

class PVProcessExecutor {
public:
    // No launch state: every operation returns -9 (getters 0 or "").
    PVProcessExecutor();
    explicit PVProcessExecutor(const std::string& name);
    PVProcessExecutor(const std::string& name, const std::vector<std::string>& items);
    // Stops a started service that was not stopped yet.
    virtual ~PVProcessExecutor();
    PVProcessExecutor(const PVProcessExecutor&) = delete;
    PVProcessExecutor& operator=(const PVProcessExecutor&) = delete;

    // The executable path, bundle identifier or service name suffix.
    int setProcessName(const std::string& name);
    std::string getProcessName() const;
    int setArgs(const std::vector<std::string>& items);
    int setLaunchMechanism(int32_t mechanism);
    int setLaunchMechanismMac(int32_t mechanism);
    int setLaunchMechanismWin(int32_t mechanism);  // does nothing
    int32_t getLaunchMechanism() const;
    int setLaunchMode(int32_t mode);
    int32_t getLaunchMode() const;
    int setLaunchTimeout(int32_t milliseconds);  // stored only
    int setPristineCommandLine();
    void SetDebugState(bool on);

    // 0 on success with the launch code in *code (10203 for fork and exec,
    // the service's own code for a service); else a code of the table.
    int launch(int* code);
    // Blocks until a watched child has ended.
    int wait();
    // Stops a service (mechanism 3); -10 for fork and exec (use kill).
    int stop();
    int getPid();
    int getExitCode(int* out);
    bool isRunning();
    // SIGHUP to a running watched child; 0 when sent. The argument is unused.
    int kill(int unused);

    // SIGKILL to a process; 0 on success, -1 on failure or for pid <= 0.
    static int kill(int pid, int unused);
    // A process of this user whose executable path contains `name`.
    static bool isRunning(const std::string& name, unsigned long* pid);
    // The number of processes whose executable path contains `name`.
    static int processCount(const std::string& name);
    static std::string AbsolutePathForBundle(const std::string& name);
    static std::string AbsolutePathForBundleExecutable(const std::string& name);
    static void DebugLog(const std::string& text);  // does nothing
    static std::string LogFileNameForApplication(const std::string& name);

private:
    ProcessInternals* mInternals;
    bool mDebug;
};

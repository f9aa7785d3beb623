// Programs the host starts that end with it, whatever way it ends.
//
// A child is forked and executed with the parent-death signal SIGTERM set
// before the exec, so that a host killed with SIGKILL or ending abnormally
// takes its broker and services along; a child whose parent has already
// gone by the time it would exec does not run at all. The kernel sends that
// signal when the thread that forked ends, not the process: start children
// from a thread that lives as long as they should (the main thread, or a
// ChildStarter's).
//
// Ownership: a ChildProcess owns its child; the destructor kills (SIGKILL)
// and reaps one that still runs, so nothing is left behind.
// Threads: one ChildProcess is used by one thread at a time. The child makes
// only async-signal-safe calls between fork and exec, so other threads may
// run meanwhile.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kavro::host {

struct ChildOptions {
    std::vector<std::string> argv;      // argv[0] is the program's path
    std::vector<std::string> extraEnv;  // "NAME=value" items added to this process's environment
    bool quiet = false;                 // standard input and output on /dev/null
    std::string errorFile;              // standard error appended there when not empty
    bool ownGroup = false;              // a process group of its own (a terminal's Ctrl-C passes it by)
};

class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts the program. Returns: 0, or the errno of the failed fork or
    // exec (a missing or non-executable program fails here, not unseen in
    // the child). Only when nothing runs.
    int start(const ChildOptions& options);
    // The child's pid while it is known (0 before start and once reaped).
    pid_t pid() const { return mPid; }
    // Returns: whether the child still runs; one that ended is reaped.
    bool running();
    // Returns: whether the child, reaped by running(), exited with 0 (not
    // by a signal, not with an error code).
    bool endedCleanly() const { return mEndedCleanly; }
    // Sends sig while the child has not been reaped (a reused pid is never
    // signalled). Returns: whether it was sent.
    bool signal(int sig);
    // Waits up to timeoutMs for the end. Returns: whether it ended.
    bool waitFor(int timeoutMs);
    // SIGTERM, up to graceMs for the end, then SIGKILL; reaps.
    void stop(int graceMs);

private:
    pid_t mPid = 0;
    bool mEndedCleanly = false;
};

// A thread that starts children, so that their parent-death signal follows
// this object's life and not that of whichever thread asked.
// Threads: run() may be called from any thread; it blocks until the job has
// run on the starter's thread.
class ChildStarter {
public:
    ChildStarter();
    ~ChildStarter();
    ChildStarter(const ChildStarter&) = delete;
    ChildStarter& operator=(const ChildStarter&) = delete;

    // Runs job on the starter's thread and waits for it.
    void run(const std::function<void()>& job);

private:
    struct Job {
        const std::function<void()>* work;
        bool done = false;
    };
    std::mutex mMutex;
    std::condition_variable mChanged;
    std::deque<Job*> mJobs;  // guarded by mMutex
    bool mQuit = false;      // guarded by mMutex
    std::thread mThread;
};

// The identity of a process of this user, stable against pid reuse: its
// start time (clock ticks after boot, /proc/<pid>/stat). Returns: 0 when pid
// is no live process (a zombie counts as gone) or belongs to another user.
unsigned long long ProcessStartTime(pid_t pid);

}  // namespace kavro::host

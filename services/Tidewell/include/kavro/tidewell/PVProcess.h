// PVProcess: the process shell of a background service.
//
// main() learns how the launcher started the program (by fork and exec, or
// as a service answering the start and stop exchange of libxpc.h), makes
// sure the crash-dump folder exists, and runs the subclass's doWork(): at
// once under fork and exec (then exit(0)), or for each start request under
// the service runner, which stops it through doStop().
//
// Launch-mechanism words, from PVPROCESS_LAUNCH_MECHANISM or on the command
// line (a word overrides the variable, a later word an earlier one):
// "PVProcessLaunchMechanismForkExec" (1), "PVProcessLaunchMechanismForkExecNamedPipe"
// (2), "PVProcessLaunchMechanismXPC" (3, also when neither names one). Every
// other word, the program's path first, is an item; under the service runner
// a start request's arguments replace the items.
//
// Ownership: the process owns its items; the runner's argument copy is freed
// when the runner returns.
// Threads: main() on the main thread; under the runner a start request runs
// xpcRunHelper (and doWork) on one handler thread and a stop request
// xpcStopHelper (and doStop) on another. A second start request may come
// while an earlier one's doWork still runs, on a thread of its own: the
// items are replaced and read under a lock (items() is a copy), and doWork
// and doStop must be safe beside each other and beside another doWork.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "kavro/compat/libxpc.h"

class PVProcess {
public:
    // The launch mechanisms.
    enum : int { kForkExec = 1, kForkExecNamedPipe = 2, kXpc = 3 };
    // The start code that tells the launcher the work has begun.
    static constexpr int kLaunchCodeStarted = 1234;

    PVProcess();
    virtual ~PVProcess();
    PVProcess(const PVProcess&) = delete;
    PVProcess& operator=(const PVProcess&) = delete;

    virtual int doWork() = 0;
    virtual int doStop() = 0;

    // Returns: under fork and exec it does not return (exit(0) after
    // doWork); under the runner the runner's result (2 for a bad name).
    int main(int argc, char** argv);

    // Returns: 0.
    int setName(const std::string& name);
    std::string getName() const { return mName; }
    // Sends the code as the start response under the runner (when a start
    // request is being answered); logs codes other than 1234. Returns: 0.
    int reportLaunchCode(int code);
    // Makes the folder "Kavro/Dumps" of the application-data folder.
    void initializeBreakPad();

    // The runner's handlers; context is the PVProcess.
    static int xpcRunHelper(void* context, int count, char** arguments, libxpc_response_function respond);
    static int xpcStopHelper(void* context, libxpc_response_function respond);
    // Returns: 0; a named-pipe stop needs nothing.
    static int namedPipeStopHelper(void* context);

    // The mechanism word's value, or 0 for any other word.
    static int MechanismOf(const std::string& word);

    const std::string& processName() const { return mProcessName; }
    std::vector<std::string> items() const;
    int launchMechanism() const { return mLaunchMechanism; }

protected:
    std::string mName;
    std::string mProcessName;
    mutable std::mutex mItemsLock;  // guards mItems
    std::vector<std::string> mItems;
    int mLaunchMechanism = kXpc;
    std::atomic<libxpc_response_function> mStartResponse{nullptr};
};

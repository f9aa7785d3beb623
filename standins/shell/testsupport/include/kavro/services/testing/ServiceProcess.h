// Test helper: a stand-in service started by the launcher's rule (fork and
// exec through the process executor, the broker port first, the launch word
// appended), watched until it ends.
#pragma once

#include <string>
#include <vector>

#include "kavro/platform/PVProcessExecutor.h"
#include "kavro/testing/Support.h"

namespace kavro::services::testing {

class ServiceProcess {
public:
    // Starts program with the port and then extra as its arguments (the
    // executor's items begin with the program itself).
    ServiceProcess(const std::string& program, int port, const std::vector<std::string>& extra = {})
        : mExecutor(program) {
        std::vector<std::string> items{program, std::to_string(port)};
        items.insert(items.end(), extra.begin(), extra.end());
        mExecutor.setArgs(items);
        mExecutor.setLaunchMechanism(PVProcessLaunchMechanismForkExec);
        mExecutor.setLaunchMode(PVProcessLaunchModeWatched);
        int code = 0;
        mStarted = mExecutor.launch(&code) == kPVProcessSuccess;
    }
    // A service still running gets SIGHUP and is waited for.
    ~ServiceProcess() {
        if (mStarted && mExecutor.isRunning()) {
            mExecutor.kill(0);
            mExecutor.wait();
        }
    }
    ServiceProcess(const ServiceProcess&) = delete;
    ServiceProcess& operator=(const ServiceProcess&) = delete;

    bool started() const { return mStarted; }
    int pid() { return mExecutor.getPid(); }
    bool running() { return mExecutor.isRunning(); }
    // Sends SIGHUP (a stop signal to the shell).
    void hangUp() { mExecutor.kill(0); }
    // Waits up to timeoutMs for the end. Returns: the exit code (the signal
    // number for a process ended by a signal), -1 when it still runs.
    int waitForExit(int timeoutMs = 10000) {
        if (!kavro::testing::eventually([this] { return !mExecutor.isRunning(); }, timeoutMs)) {
            return -1;
        }
        mExecutor.wait();
        int code = -1;
        return mExecutor.getExitCode(&code) == kPVProcessSuccess ? code : -1;
    }

private:
    PVProcessExecutor mExecutor;
    bool mStarted = false;
};

}  // namespace kavro::services::testing

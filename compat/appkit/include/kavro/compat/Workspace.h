// The workspace of the desktop on Linux: launching an application bundle
// (see Bundle.h) and telling whether an application of a bundle identifier
// already runs.
//
// Ownership: a RunningApplication holds its lock file open until destroyed.
// Threading: the functions keep no state and may be called from any thread,
// though LaunchApplication() forks and is best called while the process
// runs one thread.
#pragma once

#include <memory>
#include <string>

#include "kavro/compat/Bundle.h"

namespace kavro::compat {

// The launch option that returns without waiting for the application.
constexpr unsigned kLaunchAsync = 0x10000;

// Starts the bundle's executable detached: in a session of its own, with
// standard input and output on /dev/null, "/" as its folder, no arguments
// and this process's environment. Only kLaunchAsync is understood: the call
// never waits for the application, which is not this process's child.
// Returns: true when the executable was started; false when the bundle has
// no identifier or no executable, or the program could not be executed.
bool LaunchApplication(const BundleInfo& bundle, unsigned options = kLaunchAsync);

// This process's registration as a running application of a bundle
// identifier: an exclusive flock on "<identifier>.lock" in RuntimeFolder(),
// held while the object lives (never inherited by started programs).
class RunningApplication {
public:
    ~RunningApplication();
    RunningApplication(const RunningApplication&) = delete;
    RunningApplication& operator=(const RunningApplication&) = delete;

    enum class Outcome { Registered, AlreadyRunning, Unavailable };
    // Registers this process. `outcome` says what happened: Registered (the
    // object is returned), AlreadyRunning (another process holds the
    // identifier; null is returned) or Unavailable (the lock file could not
    // be made; null is returned).
    static std::unique_ptr<RunningApplication> Register(const std::string& identifier, Outcome& outcome);
    // The lock file used for an identifier ("" without a runtime folder).
    static std::string LockFilePath(const std::string& identifier);

private:
    explicit RunningApplication(int fd) : fd_(fd) {}
    int fd_;
};

}  // namespace kavro::compat

// The shell every stand-in service program shares: launch arguments, the bus
// connection with its presence record and quit topic, the run loop, a JSON
// state file and the component log.
//
// A service program builds one ServiceShell from main()'s arguments, makes
// its bus clients on shell.bus() (usually ServiceClient subclasses) and
// hands them to run(), which returns when a message arrives on the quit
// topic "kavro/<name>/command/quit" or the process gets SIGTERM, SIGINT or
// SIGHUP. The bus's client id is the service name; its retained presence
// record "kavro/<name>/status/presence" is true while the service runs and
// false once run() has returned.
//
// Arguments: the broker port first, as the launcher passes it (1883 when it
// is missing or not a port number); the launcher's fork-and-exec word
// "PVProcessLaunchMechanismForkExec" is dropped wherever it appears; the
// remaining words are options "--key=value" or "--key value".
//
// The shell sets the process's umask to 077: what a service writes is its
// user's alone.
//
// A service started by the host's launcher finds the launcher's pid in the
// environment variable KAVRO_LAUNCHER_PID (which the shell then removes) and
// leaves when it is no longer that process's child: run() returns within a
// tenth of a second after the launcher has gone, however it ended, and does
// not connect when it had gone before.
//
// Folders (read from the environment when the shell is built):
//  - data: ${XDG_DATA_HOME:-~/.local/share}/com.Kavro.kavroapp/services/<name>/
//    (0700), with the state file "state.json" (0600);
//  - log: the component log folder of "<name>" (see PVProcessLinuxBundleUtil).
//
// Threads: run() blocks the calling thread (the main thread). The state
// file functions and log() may be called from any thread; the state file
// is written whole (temporary file, fsync, rename) under the shell's lock.
#pragma once

#include <sys/types.h>

#include <mutex>
#include <string>
#include <vector>

#include "kavro/msgbus/PVMsgBus.h"

class PVMsgBusClient;
struct cJSON;

namespace kavro::services {

constexpr int kDefaultBrokerPort = 1883;
// The application's bundle identifier, the stem of the data folder.
extern const char* const kApplicationBundleId;

// Result codes of the shell.
enum ShellResult : int {
    kShellSuccess = 0,
    kShellConnectFailed = 2,  // the broker did not accept the connection
    kShellStateWriteFailed = 3,
    kShellNoDataFolder = 4,
};
// Returns: a short English name for logs.
const char* ShellResultText(int code);

// Writes text to path whole or not at all: a temporary file beside it
// ("<path>.tmp", made with mode less the umask), fsync, then rename over
// path; a failure leaves path as it was and no temporary file. Not locked:
// callers that share a path keep their own lock. Returns: kShellSuccess,
// kShellStateWriteFailed.
int WriteFileWhole(const std::string& path, const std::string& text, mode_t mode);

// The launch arguments: the port and the words after it, the launcher's
// marker removed.
struct LaunchArguments {
    int port = kDefaultBrokerPort;
    std::vector<std::string> words;
    bool launchedByForkExec = false;  // the marker was among them
};
LaunchArguments ParseLaunchArguments(int argc, const char* const* argv);

class ServiceShell {
public:
    ServiceShell(std::string name, int argc, const char* const* argv);
    ~ServiceShell();
    ServiceShell(const ServiceShell&) = delete;
    ServiceShell& operator=(const ServiceShell&) = delete;

    const std::string& name() const { return mName; }
    int port() const { return mArgs.port; }
    const LaunchArguments& arguments() const { return mArgs; }
    // Returns: the value of option "--key=value" or "--key value", else
    // fallback.
    std::string option(const std::string& key, const std::string& fallback = "") const;
    // Returns: option key as a number, fallback when missing or not a number.
    long long numberOption(const std::string& key, long long fallback) const;

    PVMsgBus& bus() { return mBus; }

    // The data folder, created 0700 (empty when it cannot be made).
    std::string dataFolder() const;
    std::string stateFile() const;
    std::string logFolder() const;

    // Returns: the state file's JSON object, owned by the caller; an empty
    // object when there is no file or it holds no JSON object. A file that
    // holds none (or cannot be read) is moved aside to
    // "state.json.damaged-<UTC time>" (compat::KeepAside) and the log says
    // so; keptAside (when given) gets that name, empty when it could not be
    // moved, and stays as it was when nothing was damaged.
    cJSON* loadState(std::string* keptAside = nullptr) const;
    // Writes state as the whole state file. Returns: kShellSuccess,
    // kShellNoDataFolder, kShellStateWriteFailed.
    int saveState(const cJSON* state) const;

    // Appends a record to the component log at level (1 error, 4 notice,
    // 8 info). Callers never pass secrets.
    void log(unsigned level, const char* format, ...) const __attribute__((format(printf, 3, 4)));

    // Leaves the quit topic to the service: the bus no longer ends the run
    // loop on it, and a client of the service subscribes to quitTopic()
    // and calls stop() itself. Call before run().
    void handleQuitTopicItself();
    std::string quitTopic() const { return "kavro/" + mName + "/command/quit"; }
    // Ends run() (from any thread). Returns: 0.
    int stop() { return mBus.stopRunloop(); }
    // Returns: whether the launcher named at start is no longer this
    // process's parent (false when none was named).
    bool launcherGone() const;

    // Sets up the log, joins clients to the bus, connects (retrying for up
    // to "--connect-timeout" ms, 10000 by default), runs until the quit
    // topic or a stop signal, then disconnects, leaving the presence record
    // false. The clients stay the caller's; they have quit when run()
    // returns. Returns: kShellSuccess or kShellConnectFailed.
    int run(const std::vector<PVMsgBusClient*>& clients);

private:
    std::string mName;
    LaunchArguments mArgs;
    std::string mDataFolder;
    pid_t mLauncherPid = 0;  // from KAVRO_LAUNCHER_PID, 0 when not given
    bool mOwnQuitTopic = false;
    PVMsgBus mBus;
    void logStateNotes() const;

    mutable std::mutex mStateMutex;  // serialises state file reads and writes
    // What loadState found, for the log once it is set up; guarded by
    // mStateMutex.
    mutable std::vector<std::string> mStateNotes;
};

}  // namespace kavro::services

// The host's launcher of background services.
//
// Every program of the bundle's service folder is one service; its name is
// the file name, or the middle of "kavro_<name>_service", or for the push
// service "Tidewell" its bus component "pushnotification". At start
// the launcher starts them all by fork and exec (the broker port first, then
// the extra words the host gives for that service, then the fork-and-exec
// launch word), announces "true" (retained) on "kavro/launcher/command/ready"
// and answers each PVMsgLaunchServices with one PVMsgLaunchServicesResp per
// named service: 0 when the service runs (started again if it had ended),
// 1 with a text when the bundle holds no such program or it cannot start.
//
// A service whose retained presence record reads true when it would be
// started already runs on this broker (another host's, or one left over):
// it is not started a second time, which would make two bus clients of one
// client id that push each other off the broker. Before the first start the
// launcher waits until the broker has delivered the retained records.
//
// Of the hosts of one user on one broker port, one launcher starts the
// services: it holds the port's claim (a lock in the user's runtime folder,
// "com.Kavro.kavroapp.launcher-<port>.lock") until its services have ended.
// Another host's launcher on that port starts nothing and leaves the
// requests to the holder, until the claim is free again.
//
// The services end with the host however it ends: each gets the
// parent-death signal SIGTERM, and the environment variable
// KAVRO_LAUNCHER_PID naming the host, which the services' shell watches.
// They are started from the launcher's own thread, as that signal follows
// the thread that forked.
//
// A service of ours that dies while the host runs (a signal or an error
// code ends it; one that exits with 0 has ended on its own) is started
// again; one that ends kRestartsInARow times in a row
// (each time within kSteadyRunSeconds of its start) is left ended, and the
// stopped hook names it, so that the host tells the user which part
// stopped. The processes are looked at every quarter of a second on the
// launcher's watch thread.
//
// At shutdown it announces the application's end on
// "kavro/tka/command/appquit", sends "quit" on each running service's quit
// topic and waits until the service's presence record reads false and its
// process has ended; a service that does not end in time gets SIGHUP, then
// SIGKILL. The ready record is cleared. Nothing it started is left running.
//
// Ownership: the launcher owns its bus client and the processes it starts;
// the bus is the host's and must outlive it.
// Threads: start(), shutdown() and the destructor run on the host's main
// thread; requests are answered on the client's event thread. The process
// table is guarded by mMutex.
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <functional>

#include "ChildProcess.h"
#include "kavro/compat/Workspace.h"
#include "kavro/msgbus/PVMsgBus.h"

namespace kavro::host {

struct ServiceProgram {
    std::string name;
    std::string path;
};

// Returns: the executable files of folder as services, sorted by name
// (empty when the folder is missing).
std::vector<ServiceProgram> FindServicePrograms(const std::string& folder);
// Returns: the service name of an executable's file name.
std::string ServiceNameOf(const std::string& fileName);

class Launcher {
public:
    // Return codes in PVMsgLaunchServicesResp.
    static constexpr int kLaunchOk = 0;
    static constexpr int kLaunchFailed = 1;

    // extraWords: service name -> the words after its port; the entry ""
    // goes to every service, before the service's own.
    Launcher(PVMsgBus& bus, int port, std::vector<ServiceProgram> programs,
             std::map<std::string, std::vector<std::string>> extraWords);
    ~Launcher();
    Launcher(const Launcher&) = delete;
    Launcher& operator=(const Launcher&) = delete;

    // Called with a service's name and pid each time one is started, on the
    // launcher's thread (set before attach()).
    void setStartedHook(std::function<void(const std::string&, pid_t)> hook) { mStartedHook = std::move(hook); }

    // Called with a service's name, once, when it has ended too often in a
    // row to be started again, on the launcher's watch thread (set before
    // startAll()).
    void setStoppedHook(std::function<void(const std::string&)> hook) { mStoppedHook = std::move(hook); }

    // Restarts of one service in a row, and how long a run must last to end
    // the row.
    static constexpr int kRestartsInARow = 3;
    static constexpr int kSteadyRunSeconds = 30;

    // Joins the bus; call before the bus connects, so the ready record goes
    // out with the first connection.
    void attach();
    // Starts every program. Returns: the names that could not be started.
    std::vector<std::string> startAll();
    // Waits up to timeoutMs until every started service's presence reads
    // true. Returns: the names still not present.
    std::vector<std::string> waitForPresence(int timeoutMs);
    // Ends every service as described above and leaves the bus.
    void shutdown(int timeoutMs = 5000);

private:
    class Client;
    struct Running;

    // Starts name unless it runs (a process of ours, or a present bus
    // component). Returns: 0, or kLaunchFailed with text.
    int ensureRunning(const std::string& name, std::string* text);
    // Returns: whether this launcher starts the services on its port (it
    // holds the claim, takes it now, or no claim can be made); mMutex held.
    bool holdsPort();
    // Starts the program on the starter's thread; mMutex held.
    int startProgram(const ServiceProgram& program, ChildProcess& child);
    // The watch thread: starts again what ended, as above.
    void watch();
    void onServicesRequired(const std::string& text);
    void onPresence(const std::string& topic, const std::string& text);
    void onSynced(const std::string& text);

    PVMsgBus& mBus;
    const int mPort;
    const std::vector<ServiceProgram> mPrograms;
    const std::map<std::string, std::vector<std::string>> mExtraWords;
    const std::string mSyncText;  // this launcher's own marker on the sync topic
    std::function<void(const std::string&, pid_t)> mStartedHook;
    std::function<void(const std::string&)> mStoppedHook;
    std::unique_ptr<Client> mClient;
    ChildStarter mStarter;

    std::mutex mMutex;
    std::condition_variable mChanged;
    bool mShutDown = false;                                         // guarded by mMutex
    bool mSynced = false;                                           // guarded by mMutex
    std::map<std::string, std::unique_ptr<ChildProcess>> mRunning;  // guarded by mMutex
    std::map<std::string, bool> mPresence;                          // guarded by mMutex
    std::unique_ptr<compat::RunningApplication> mPortClaim;         // guarded by mMutex
    struct Life {
        std::chrono::steady_clock::time_point started;
        int restartsInARow = 0;
        bool givenUp = false;
    };
    std::map<std::string, Life> mLives;  // guarded by mMutex; by service name
    std::thread mWatcher;
};

}  // namespace kavro::host

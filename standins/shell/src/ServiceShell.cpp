#include "kavro/services/ServiceShell.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdlib>
#include <thread>

#include "kavro/appcommon/PVLoggerSetup.h"
#include "kavro/compat/FileIO.h"
#include "kavro/compat/Folders.h"
#include "kavro/json/cJSON.h"
#include "kavro/kcore/KCoreLogger.h"
#include "kavro/kcore/PVProcessLinuxBundleUtil.h"
#include "kavro/msgbus/PVMsgBusClient.h"

namespace kavro::services {

const char* const kApplicationBundleId = "com.Kavro.kavroapp";

namespace {

const char kForkExecMarker[] = "PVProcessLaunchMechanismForkExec";
constexpr unsigned kLogComponent = 3;
constexpr int kDefaultConnectTimeoutMs = 10000;

// Returns: the whole decimal number in text, or false.
bool parseNumber(const std::string& text, long long* out) {
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || end == text.c_str() || *end != '\0') {
        return false;
    }
    *out = v;
    return true;
}

bool writeWhole(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Blocks the stop signals in the calling thread and every thread it starts
// afterwards (the bus's threads among them), so that only sigtimedwait takes
// them; restores the mask when it goes.
sigset_t StopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    return set;
}

class StopSignalMask {
public:
    StopSignalMask() : mSet(StopSignals()) { pthread_sigmask(SIG_BLOCK, &mSet, &mOld); }
    ~StopSignalMask() { pthread_sigmask(SIG_SETMASK, &mOld, nullptr); }
    StopSignalMask(const StopSignalMask&) = delete;
    StopSignalMask& operator=(const StopSignalMask&) = delete;
    const sigset_t& set() const { return mSet; }

private:
    sigset_t mSet;
    sigset_t mOld;
};

// The launcher that started this process, from KAVRO_LAUNCHER_PID (0 when
// it is not set): the variable is taken out of the environment, so that
// programs the service starts do not take the service for their launcher.
pid_t TakeLauncherPid() {
    const char* text = std::getenv("KAVRO_LAUNCHER_PID");
    long long pid = 0;
    const bool given = text != nullptr && parseNumber(text, &pid) && pid > 1;
    ::unsetenv("KAVRO_LAUNCHER_PID");
    return given ? static_cast<pid_t>(pid) : 0;
}

// Stops the run loop when one of the masked stop signals arrives or the
// launcher has gone (the process is no longer its child). Made once the bus
// has its session: the thread reads it.
class SignalWatch {
public:
    SignalWatch(PVMsgBus& bus, const StopSignalMask& mask, const ServiceShell& shell) : mSet(mask.set()) {
        mThread = std::thread([this, &bus, &shell] {
            const timespec step{0, 100 * 1000 * 1000};
            bool told = false;
            while (!mDone) {
                if (sigtimedwait(&mSet, nullptr, &step) > 0) {
                    bus.stopRunloop();
                } else if (shell.launcherGone()) {
                    // Asked again each time: a run loop that had not begun
                    // yet ends at its first look.
                    if (!told) {
                        shell.log(4, "the launcher has gone; quitting");
                        told = true;
                    }
                    bus.stopRunloop();
                }
            }
        });
    }
    ~SignalWatch() {
        mDone = true;
        mThread.join();
    }
    SignalWatch(const SignalWatch&) = delete;
    SignalWatch& operator=(const SignalWatch&) = delete;

private:
    const sigset_t mSet;
    std::atomic<bool> mDone{false};
    std::thread mThread;
};

}  // namespace

const char* ShellResultText(int code) {
    switch (code) {
        case kShellSuccess:
            return "success";
        case kShellConnectFailed:
            return "the broker did not accept the connection";
        case kShellStateWriteFailed:
            return "the state file could not be written";
        case kShellNoDataFolder:
            return "no data folder";
        default:
            return "unknown result";
    }
}

int WriteFileWhole(const std::string& path, const std::string& text, mode_t mode) {
    const std::string temp = path + ".tmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd < 0) {
        return kShellStateWriteFailed;
    }
    const bool written = writeWhole(fd, text) && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || ::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return kShellStateWriteFailed;
    }
    return kShellSuccess;
}

LaunchArguments ParseLaunchArguments(int argc, const char* const* argv) {
    LaunchArguments args;
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i) {
        if (argv[i] == nullptr) {
            break;
        }
        if (std::string(argv[i]) == kForkExecMarker) {
            args.launchedByForkExec = true;
        } else {
            words.emplace_back(argv[i]);
        }
    }
    long long port = 0;
    if (!words.empty() && parseNumber(words.front(), &port)) {
        if (port > 0 && port < 65536) {
            args.port = static_cast<int>(port);
        }
        words.erase(words.begin());
    }
    args.words = std::move(words);
    return args;
}

ServiceShell::ServiceShell(std::string name, int argc, const char* const* argv)
    : mName(std::move(name)), mArgs(ParseLaunchArguments(argc, argv)) {
    // What a service writes is its user's alone.
    ::umask(077);
    // The stop signals are blocked from here on, so that threads a service
    // starts before it runs (a checker, a worker) inherit the mask and only
    // the run loop's watcher takes them; one that arrives before the run
    // loop waits for it.
    const sigset_t stop = StopSignals();
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    mLauncherPid = TakeLauncherPid();
    mDataFolder = compat::AppDataFolder(kApplicationBundleId) + "/services/" + mName;
}

bool ServiceShell::launcherGone() const {
    return mLauncherPid > 0 && ::getppid() != mLauncherPid;
}

ServiceShell::~ServiceShell() = default;

std::string ServiceShell::option(const std::string& key, const std::string& fallback) const {
    const std::string flag = "--" + key;
    const auto& w = mArgs.words;
    for (size_t i = 0; i < w.size(); ++i) {
        if (w[i].compare(0, flag.size() + 1, flag + "=") == 0) {
            return w[i].substr(flag.size() + 1);
        }
        if (w[i] == flag && i + 1 < w.size()) {
            return w[i + 1];
        }
    }
    return fallback;
}

long long ServiceShell::numberOption(const std::string& key, long long fallback) const {
    long long v = 0;
    return parseNumber(option(key), &v) ? v : fallback;
}

std::string ServiceShell::dataFolder() const {
    if (!compat::MakeFolders(mDataFolder, 0700)) {
        return std::string();
    }
    ::chmod(mDataFolder.c_str(), 0700);
    return mDataFolder;
}

std::string ServiceShell::stateFile() const {
    return mDataFolder + "/state.json";
}

std::string ServiceShell::logFolder() const {
    return PVProcessLinuxBundleUtil::LogFolderForApplication(mName);
}

cJSON* ServiceShell::loadState(std::string* keptAside) const {
    std::string text;
    bool present = false;
    bool readWhole = true;
    std::lock_guard<std::mutex> lock(mStateMutex);
    const int fd = ::open(stateFile().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        present = true;
        readWhole = compat::ReadAll(fd, text);
        ::close(fd);
    }
    cJSON* state = readWhole && !text.empty() ? cJSON_Parse(text.c_str()) : nullptr;
    if (state != nullptr && (state->type & 0xFF) != cJSON_Object) {
        cJSON_Delete(state);
        state = nullptr;
    }
    if (present && state == nullptr) {
        // Kept for whoever can still read something in it; the next save
        // starts a new file.
        const std::string aside = compat::KeepAside(stateFile());
        if (aside.empty()) {
            mStateNotes.push_back("state file could not be read and could not be kept aside");
        } else {
            mStateNotes.push_back("state file could not be read; kept as " + aside);
        }
        if (keptAside != nullptr) {
            *keptAside = aside;
        }
        logStateNotes();
    }
    return state != nullptr ? state : cJSON_CreateObject();
}

// Logs what loadState noted, once the log is set up (the services load
// their state before run() sets it up). Called under mStateMutex.
void ServiceShell::logStateNotes() const {
    if (kcore::Logger::getLogger() == nullptr) {
        return;
    }
    for (const std::string& note : mStateNotes) {
        log(1, "%s", note.c_str());
    }
    mStateNotes.clear();
}

int ServiceShell::saveState(const cJSON* state) const {
    if (dataFolder().empty()) {
        return kShellNoDataFolder;
    }
    char* printed = cJSON_Print(state);
    if (printed == nullptr) {
        return kShellStateWriteFailed;
    }
    std::string text(printed);
    cJSON_free(printed);
    text += "\n";

    std::lock_guard<std::mutex> lock(mStateMutex);
    return WriteFileWhole(stateFile(), text, 0600);
}

void ServiceShell::log(unsigned level, const char* format, ...) const {
    kcore::Logger* logger = kcore::Logger::getLogger();
    if (logger == nullptr) {
        return;
    }
    char line[2048];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    const char* word = level <= 1 ? "  [ERROR]: " : level <= 4 ? " [NOTICE]: " : "   [INFO]: ";
    logger->log(kLogComponent, level, "%s%s: %s\n", word, mName.c_str(), line);
}

void ServiceShell::handleQuitTopicItself() {
    mOwnQuitTopic = true;
}

int ServiceShell::run(const std::vector<PVMsgBusClient*>& clients) {
    SetUpComponentLogging(mName, mName + " service");
    {
        std::lock_guard<std::mutex> lock(mStateMutex);
        logStateNotes();
    }
    StopSignalMask mask;
    mBus.init(mName, "127.0.0.1", mArgs.port);
    if (mOwnQuitTopic) {
        mBus.disableQuitTopic();
    }
    SignalWatch signals(mBus, mask, *this);
    for (PVMsgBusClient* client : clients) {
        client->init(&mBus, "");
    }
    const auto leave = [&clients] {
        for (PVMsgBusClient* client : clients) {
            client->disconnect();
        }
    };
    const long long timeoutMs = numberOption("connect-timeout", kDefaultConnectTimeoutMs);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!launcherGone() && mBus.connect() != 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            log(1, "broker on port %d did not accept the connection", mArgs.port);
            leave();
            return kShellConnectFailed;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    if (launcherGone()) {
        log(4, "the launcher has gone before the service connected; quitting");
        leave();
        mBus.disconnect();
        return kShellSuccess;
    }
    log(8, "connected on port %d", mArgs.port);
    mBus.runloop();
    log(8, "run loop ended");
    leave();
    mBus.disconnect();
    return kShellSuccess;
}

}  // namespace kavro::services

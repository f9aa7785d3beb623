/*
 * Starts the service programs as child processes for one bus port, restarts those that fail and
 * ends them at quit. attach() joins the bus, where handlers record which services are present and
 * answer launch requests. startAll() waits for those records, starts what is not there through
 * ensureRunning() and then leaves the children to the watch() thread. mMutex guards the shared
 * state those threads use, and mChanged wakes whoever waits on it. With a bus, attach() has to
 * come before startAll(), or services already running there are not known. shutdown() ends
 * everything in the reverse direction.
 */
#include "Launcher.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "kavro/messages/launcher/LauncherTopics.h"
#include "kavro/messages/launcher/PVMsgLaunchServices.h"
#include "kavro/platform/PVProcessExecutor.h"
#include "kavro/services/ServiceClient.h"
#include "kavro/services/ServiceWorker.h"

namespace kavro::host {

namespace fs = std::filesystem;
using PVMessageBus::Launcher::PVMsgLaunchServices;
using PVMessageBus::Launcher::PVMsgLaunchServicesResp;
using kavro::services::ScopedUnlock;

namespace {

const char* const kReadyTopic = topics::launcher::kReady;
const char* const kAppQuitTopic = topics::launcher::kTkaAppquit;
// A launcher's marker to itself: once it is back, the broker has delivered
// every retained record of the subscriptions made before it.
const char* const kSyncTopic = topics::launcher::kSync;
// How long the first start waits for that marker.
constexpr int kSyncTimeoutMs = 5000;

// The bus component a started service announces its presence as: the
// exporter's worker process is "exporter_worker" on the bus, while the
// components ask the launcher for "exporter".
std::string PresenceNameOf(const std::string& serviceName) {
    return serviceName == "exporter" ? "exporter_worker" : serviceName;
}

}  // namespace

// Turns a program's file name into its name on the bus: "kavro_media_service" gives "media". The
// size test demands at least one character between prefix and suffix, so "kavro__service" stays
// whole, as does a name without both parts.
std::string ServiceNameOf(const std::string& fileName) {
    // The application's own push service is the bus component
    // "pushnotification".
    if (fileName == "Tidewell") {
        return "pushnotification";
    }
    const std::string prefix = "kavro_";
    const std::string suffix = "_service";
    if (fileName.size() > prefix.size() + suffix.size() && fileName.compare(0, prefix.size(), prefix) == 0 &&
        fileName.compare(fileName.size() - suffix.size(), suffix.size(), suffix) == 0) {
        return fileName.substr(prefix.size(), fileName.size() - prefix.size() - suffix.size());
    }
    return fileName;
}

std::vector<ServiceProgram> FindServicePrograms(const std::string& folder) {
    std::vector<ServiceProgram> programs;
    std::error_code ec;
    // With the error code overload, a folder that is missing or cannot be opened gives an empty
    // list and no exception.
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const std::string path = entry.path().string();
        if (entry.is_regular_file(ec) && access(path.c_str(), X_OK) == 0) {
            programs.push_back({ServiceNameOf(entry.path().filename().string()), path});
        }
    }
    // Directory order is unspecified; sorting makes the start order the same each time.
    std::sort(programs.begin(), programs.end(),
              [](const ServiceProgram& a, const ServiceProgram& b) { return a.name < b.name; });
    return programs;
}

class Launcher::Client : public kavro::services::ServiceClient {
public:
    Client(PVMsgBus* bus, std::string syncText) : ServiceClient(bus, "launcher"), mSyncText(std::move(syncText)) {}

    // Plain text, retained, so that a proxy connecting later still sees it.
    void announce(const std::string& text) {
        PVMsgBusMessage message(text, 2, 1);
        publish(kReadyTopic, message, nullptr);
    }

protected:
    // The marker goes out before the ready record, so that it is back before
    // any request that the ready record brings.
    void onReady() override {
        PVMsgBusMessage sync(mSyncText, 2, 0);
        publish(kSyncTopic, sync, nullptr);
        announce("true");
    }

private:
    const std::string mSyncText;
};

// The process id and the clock reading make mSyncText differ from another launcher's marker on the
// same bus, which is how onSynced() knows its own.
Launcher::Launcher(PVMsgBus& bus, int port, std::vector<ServiceProgram> programs,
                   std::map<std::string, std::vector<std::string>> extraWords)
    : mBus(bus),
      mPort(port),
      mPrograms(std::move(programs)),
      mExtraWords(std::move(extraWords)),
      mSyncText("launcher " + std::to_string(getpid()) + " " +
                std::to_string(std::chrono::steady_clock::now().time_since_epoch().count())) {}

Launcher::~Launcher() {
    shutdown();
}

// The handlers are registered before init() joins the bus, so records that come in right after
// connecting, such as the presence records, find their handler.
void Launcher::attach() {
    mClient = std::make_unique<Client>(&mBus, mSyncText);
    mClient->handle(topics::launcher::kServicesRequired,
                    [this](const std::string&, const std::string& text) { onServicesRequired(text); });
    mClient->handle(topics::launcher::kAnyPresence,
                    [this](const std::string& topic, const std::string& text) { onPresence(topic, text); });
    mClient->handle(kSyncTopic, [this](const std::string&, const std::string& text) { onSynced(text); });
    mClient->init(&mBus, "");
}

// Returns the names that could not be started. An empty list can also mean that another host holds
// the port and nothing was started here.
std::vector<std::string> Launcher::startAll() {
    if (mClient) {
        std::unique_lock<std::mutex> lock(mMutex);
        // Without this wait a service left running on the bus could look absent and be started a
        // second time. The predicate also covers a marker that came back before the wait began.
        // After a timeout the start goes on with the records at hand.
        if (!mChanged.wait_for(lock, std::chrono::milliseconds(kSyncTimeoutMs), [this] { return mSynced; })) {
            std::fprintf(stderr, "kavro-host: the broker's presence records did not arrive; starting every service\n");
        }
    }
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (!holdsPort()) {
            std::fprintf(stderr, "kavro-host: another host starts the services on port %d\n", mPort);
            return {};
        }
    }
    std::vector<std::string> failed;
    for (const ServiceProgram& program : mPrograms) {
        std::string text;
        // ensureRunning() takes mMutex itself, so the lock is not held over this loop.
        if (ensureRunning(program.name, &text) != kLaunchOk) {
            std::fprintf(stderr, "kavro-host: %s\n", text.c_str());
            failed.push_back(program.name);
        }
    }
    std::lock_guard<std::mutex> lock(mMutex);
    // A second call must not assign to a thread that is still joinable, as that would end the
    // program. After shutdown() no watcher may start, because nobody would join it.
    if (!mShutDown && !mWatcher.joinable()) {
        mWatcher = std::thread([this] { watch(); });
    }
    return failed;
}

// Looks at the children about every 250 ms, or sooner when a notify comes. The lock is held for
// the whole look and is released while waiting and while the stopped hook runs.
void Launcher::watch() {
    std::unique_lock<std::mutex> lock(mMutex);
    while (!mShutDown) {
        mChanged.wait_for(lock, std::chrono::milliseconds(250));
        if (mShutDown) {
            return;
        }
        std::vector<std::string> stopped;
        for (auto& entry : mRunning) {
            const std::string& name = entry.first;
            Life& life = mLives[name];
            if (life.givenUp || entry.second->running()) {
                continue;
            }
            if (entry.second->endedCleanly()) {
                life.givenUp = true;  // it ended on its own: not a failure
                continue;
            }
            const auto now = std::chrono::steady_clock::now();
            // A run of at least kSteadyRunSeconds ends the row, so occasional failures far apart
            // do not add up to giving up.
            if (now - life.started >= std::chrono::seconds(kSteadyRunSeconds)) {
                life.restartsInARow = 0;
            }
            // With a limit of 3, for example, the first end and three restarts that end too make
            // four ends in a row, hence the + 1 in the message.
            if (life.restartsInARow >= kRestartsInARow) {
                life.givenUp = true;
                std::fprintf(stderr, "kavro-host: service \"%s\" ended %d times in a row; it is not started again\n",
                             name.c_str(), kRestartsInARow + 1);
                stopped.push_back(name);
                continue;
            }
            auto program = std::find_if(mPrograms.begin(), mPrograms.end(),
                                        [&](const ServiceProgram& p) { return p.name == name; });
            auto child = std::make_unique<ChildProcess>();
            // Counted before the attempt, so a start that fails uses up a try as well. The start
            // time is also set for a failed try; otherwise the steady-run test could reset the
            // count on the next look and the retries would not end.
            ++life.restartsInARow;
            life.started = now;
            const int error = program == mPrograms.end() ? ENOENT : startProgram(*program, *child);
            if (error != 0) {
                std::fprintf(stderr, "kavro-host: service \"%s\" did not start again (%s)\n", name.c_str(),
                             std::strerror(error));
                continue;  // tried again on the next look, within the limit
            }
            std::fprintf(stderr, "kavro-host: service \"%s\" ended; started again\n", name.c_str());
            // Called with mMutex held, so the hook must not call launcher methods that lock it.
            if (mStartedHook) {
                mStartedHook(name, child->pid());
            }
            // Replaces the value in place and leaves the map's structure alone, so the loop over
            // mRunning can go on.
            entry.second = std::move(child);
        }
        if (!stopped.empty() && mStoppedHook) {
            // The hook may take its time or call back into the launcher, so it runs without the
            // lock. That is possible here because the loop over mRunning is over and the names are
            // copies.
            ScopedUnlock open(lock);
            for (const std::string& name : stopped) {
                mStoppedHook(name);
            }
        }
    }
}

// Reached from startAll() and from launch requests on the bus. The lock is held from the check to
// the start, so two requests at once cannot start the same service twice. The text is written on
// failure only.
int Launcher::ensureRunning(const std::string& name, std::string* text) {
    auto program =
        std::find_if(mPrograms.begin(), mPrograms.end(), [&](const ServiceProgram& p) { return p.name == name; });
    if (program == mPrograms.end()) {
        *text = "no service \"" + name + "\" is installed";
        return kLaunchFailed;
    }
    std::lock_guard<std::mutex> lock(mMutex);
    if (mShutDown) {
        *text = "the application is quitting";
        return kLaunchFailed;
    }
    auto slot = mRunning.find(name);
    if (slot != mRunning.end() && slot->second->running()) {
        return kLaunchOk;
    }
    // One of ours that ended is started again, whatever its last record
    // says; another's that is present is left alone.
    if (slot == mRunning.end()) {
        // Looked up under the presence name: a request for "exporter" checks the record of
        // "exporter_worker".
        auto present = mPresence.find(PresenceNameOf(name));
        if (present != mPresence.end() && present->second) {
            return kLaunchOk;
        }
    }
    if (!holdsPort()) {
        *text = "another host starts the services on port " + std::to_string(mPort);
        return kLaunchFailed;
    }
    auto child = std::make_unique<ChildProcess>();
    const int error = startProgram(*program, *child);
    if (error != 0) {
        if (slot != mRunning.end()) {
            // The ended child is taken out of the map, so the watcher does not go on retrying a
            // service whose requested start has just failed.
            mRunning.erase(slot);
        }
        *text = "service \"" + name + "\" did not start (" + std::strerror(error) + ")";
        return kLaunchFailed;
    }
    if (mStartedHook) {
        mStartedHook(name, child->pid());
    }
    mRunning[name] = std::move(child);
    // The new Life also clears givenUp and the restart count, so a service the watcher gave up on
    // is watched again with its full number of tries.
    mLives[name] = Life{std::chrono::steady_clock::now()};  // asked for: a new row
    return kLaunchOk;
}

// Makes the claim on first use and keeps it until shutdown(); callers hold mMutex. The port is
// part of the claimed name, so hosts on different ports do not shut each other out. AlreadyRunning
// is the one outcome that counts as a refusal.
bool Launcher::holdsPort() {
    if (!mPortClaim) {
        compat::RunningApplication::Outcome outcome;
        mPortClaim =
            compat::RunningApplication::Register("com.Kavro.kavroapp.launcher-" + std::to_string(mPort), outcome);
        return outcome != compat::RunningApplication::Outcome::AlreadyRunning;
    }
    return true;
}

int Launcher::startProgram(const ServiceProgram& program, ChildProcess& child) {
    ChildOptions options;
    options.argv = {program.path, std::to_string(mPort)};
    // Extra words meant for all programs come first, then those for this program's name, and the
    // marker added below ends the argument list.
    for (const std::string& key : {std::string(), program.name}) {
        auto words = mExtraWords.find(key);
        if (words != mExtraWords.end()) {
            options.argv.insert(options.argv.end(), words->second.begin(), words->second.end());
        }
    }
    options.argv.emplace_back(PVProcessLaunchMechanismForkExecMarker);
    options.extraEnv = {"KAVRO_LAUNCHER_PID=" + std::to_string(getpid())};
    int error = 0;
    // The lambda writes to a local by reference and the result is read on the next line, so this
    // relies on run() returning only after the lambda has finished.
    mStarter.run([&] { error = child.start(options); });
    return error;
}

void Launcher::onServicesRequired(const std::string& text) {
    PVMsgLaunchServices request;
    if (!request.DeserializeString(text)) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // During a shutdown the request is not dropped here: it goes on to ensureRunning(), which
        // refuses it, so the asker gets a failure and not silence.
        if (!mShutDown && !holdsPort()) {
            return;  // the launcher that holds the port answers
        }
    }
    // Each service named gets its own answer, so one that fails does not hide the result of the
    // others.
    for (const std::string& name : request.GetServices()) {
        PVMsgLaunchServicesResp answer;
        answer.SetService(name);
        std::string failure;
        const int code = ensureRunning(name, &failure);
        answer.ReturnCode.SetCode(code);
        if (code != kLaunchOk) {
            answer.ReturnCode.SetDebugMessage(failure);
        }
        mClient->send(answer);
    }
}

void Launcher::onPresence(const std::string& topic, const std::string& text) {
    const QJsonObject record = QJsonDocument::fromJson(QByteArray::fromStdString(text)).object();
    const std::string component = PVMsgBusClient::getTopicTokenByIndex(topic, 1);
    // Text that is not a JSON object, or one without a boolean "present", counts as absent.
    const bool present = record.value(QStringLiteral("present")).toBool(false);
    std::lock_guard<std::mutex> lock(mMutex);
    mPresence[component] = present;
    mChanged.notify_all();
}

void Launcher::onSynced(const std::string& text) {
    if (text != mSyncText) {
        return;  // another launcher's
    }
    std::lock_guard<std::mutex> lock(mMutex);
    mSynced = true;
    mChanged.notify_all();
}

// Waits until each child in mRunning has reported itself, or the time is up. The predicate
// rebuilds the list on each wake-up, so after a timeout it holds those still missing, under their
// launcher names. Services that another host runs are not in mRunning and are not waited for.
std::vector<std::string> Launcher::waitForPresence(int timeoutMs) {
    std::vector<std::string> missing;
    std::unique_lock<std::mutex> lock(mMutex);
    mChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        missing.clear();
        for (const auto& entry : mRunning) {
            auto p = mPresence.find(PresenceNameOf(entry.first));
            if (p == mPresence.end() || !p->second) {
                missing.push_back(entry.first);
            }
        }
        return missing.empty();
    });
    return missing;
}

void Launcher::shutdown(int timeoutMs) {
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mShutDown) {
            return;
        }
        // From here on ensureRunning() refuses and the watcher stops, so a service that quits on
        // request is not taken for a failed one and started again.
        mShutDown = true;
        mChanged.notify_all();
    }
    if (mWatcher.joinable()) {
        // Joined without the lock, which the watcher needs in order to leave, and before the names
        // are collected, so that no restart slips in between.
        mWatcher.join();
    }
    if (mClient) {
        PVMsgBusMessage quit("quit", 2, 0);
        mClient->publish(kAppQuitTopic, quit, nullptr);
    }
    std::vector<std::string> names;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        for (const auto& entry : mRunning) {
            if (entry.second->running()) {
                names.push_back(entry.first);
            }
        }
    }
    if (mClient) {
        for (const std::string& name : names) {
            mClient->publishQuitTopic(name);
        }
    }
    // The presence record false and the process gone, for each.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    {
        std::unique_lock<std::mutex> lock(mMutex);
        // One deadline serves all services together. The end of a process does not signal
        // mChanged, so the loop looks again every 20 ms; the wait releases the lock, which lets
        // onPresence() store the records it is looking for.
        while (std::chrono::steady_clock::now() < deadline) {
            bool done = true;
            for (const std::string& name : names) {
                auto p = mPresence.find(name);
                const bool absent = mClient == nullptr || p == mPresence.end() || !p->second;
                if (!absent || mRunning[name]->running()) {
                    done = false;
                }
            }
            if (done) {
                break;
            }
            mChanged.wait_for(lock, std::chrono::milliseconds(20));
        }
    }
    std::map<std::string, std::unique_ptr<ChildProcess>> running;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // Taken out of the shared map so that the long waits below run without the lock and bus
        // handlers are not held up.
        running.swap(mRunning);
    }
    for (auto& entry : running) {
        ChildProcess& process = *entry.second;
        if (process.running()) {
            std::fprintf(stderr, "kavro-host: service \"%s\" did not quit; hanging up\n", entry.first.c_str());
            // A service that ignored the quit message gets SIGHUP and 2 seconds, then SIGKILL. The
            // final wait of up to 10 seconds gives the ended process time to be collected. The
            // services are handled one after another, so these times can add up.
            process.signal(SIGHUP);
            if (!process.waitFor(2000)) {
                process.signal(SIGKILL);
            }
        }
        process.waitFor(10000);
    }
    if (mClient) {
        // The ready record is retained, so it has to be cleared while still connected; otherwise a
        // proxy connecting later would find a launcher that is gone. The client leaves this late
        // because the wait above needs its presence records.
        mClient->clearRetainedTopic(kReadyTopic);
        mClient->disconnect();
        mClient.reset();
    }
    std::lock_guard<std::mutex> lock(mMutex);
    mPortClaim.reset();  // its services have ended
}

}  // namespace kavro::host

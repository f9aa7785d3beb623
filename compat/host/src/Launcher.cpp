#include "Launcher.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "kavro/messages/launcher/PVMsgLaunchServices.h"
#include "kavro/platform/PVProcessExecutor.h"
#include "kavro/services/ServiceClient.h"

namespace kavro::host {

namespace fs = std::filesystem;
using PVMessageBus::Launcher::PVMsgLaunchServices;
using PVMessageBus::Launcher::PVMsgLaunchServicesResp;

namespace {

const char* const kReadyTopic = "kavro/launcher/command/ready";
const char* const kAppQuitTopic = "kavro/tka/command/appquit";

// The bus component a started service announces its presence as: the
// exporter's worker process is "exporter_worker" on the bus, while the
// components ask the launcher for "exporter".
std::string PresenceNameOf(const std::string& serviceName) {
    return serviceName == "exporter" ? "exporter_worker" : serviceName;
}

}  // namespace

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
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const std::string path = entry.path().string();
        if (entry.is_regular_file(ec) && access(path.c_str(), X_OK) == 0) {
            programs.push_back({ServiceNameOf(entry.path().filename().string()), path});
        }
    }
    std::sort(programs.begin(), programs.end(),
              [](const ServiceProgram& a, const ServiceProgram& b) { return a.name < b.name; });
    return programs;
}

class Launcher::Client : public kavro::services::ServiceClient {
public:
    explicit Client(PVMsgBus* bus) : ServiceClient(bus, "launcher") {}

    // Plain text, retained, so that a proxy connecting later still sees it.
    void announce(const std::string& text) {
        PVMsgBusMessage message(text, 2, 1);
        publish(kReadyTopic, message, nullptr);
    }

protected:
    void onReady() override { announce("true"); }
};

Launcher::Launcher(PVMsgBus& bus, int port, std::vector<ServiceProgram> programs,
                   std::map<std::string, std::vector<std::string>> extraWords)
    : mBus(bus), mPort(port), mPrograms(std::move(programs)), mExtraWords(std::move(extraWords)) {}

Launcher::~Launcher() {
    shutdown();
}

void Launcher::attach() {
    mClient = std::make_unique<Client>(&mBus);
    mClient->handle("kavro/launcher/command/servicesRequired",
                    [this](const std::string&, const std::string& text) { onServicesRequired(text); });
    mClient->handle("kavro/+/status/presence",
                    [this](const std::string& topic, const std::string& text) { onPresence(topic, text); });
    mClient->init(&mBus, "");
}

std::vector<std::string> Launcher::startAll() {
    std::vector<std::string> failed;
    for (const ServiceProgram& program : mPrograms) {
        std::string text;
        if (ensureRunning(program.name, &text) != kLaunchOk) {
            std::fprintf(stderr, "kavro-host: %s\n", text.c_str());
            failed.push_back(program.name);
        }
    }
    return failed;
}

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
    auto& slot = mRunning[name];
    if (slot && slot->isRunning()) {
        return kLaunchOk;
    }
    if (slot) {
        slot->wait();  // reap the ended one before starting anew
    }
    auto executor = std::make_unique<PVProcessExecutor>(program->path);
    std::vector<std::string> items{program->path, std::to_string(mPort)};
    for (const std::string& key : {std::string(), name}) {
        auto words = mExtraWords.find(key);
        if (words != mExtraWords.end()) {
            items.insert(items.end(), words->second.begin(), words->second.end());
        }
    }
    executor->setArgs(items);
    executor->setLaunchMechanism(PVProcessLaunchMechanismForkExec);
    executor->setLaunchMode(PVProcessLaunchModeWatched);
    int code = 0;
    const int result = executor->launch(&code);
    if (result != kPVProcessSuccess) {
        slot.reset();
        *text = "service \"" + name + "\" did not start (" + std::to_string(result) + ")";
        return kLaunchFailed;
    }
    slot = std::move(executor);
    return kLaunchOk;
}

void Launcher::onServicesRequired(const std::string& text) {
    PVMsgLaunchServices request;
    if (!request.DeserializeString(text)) {
        return;
    }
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
    const bool present = record.value(QStringLiteral("present")).toBool(false);
    std::lock_guard<std::mutex> lock(mMutex);
    mPresence[component] = present;
    mChanged.notify_all();
}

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
        mShutDown = true;
    }
    if (mClient) {
        PVMsgBusMessage quit("quit", 2, 0);
        mClient->publish(kAppQuitTopic, quit, nullptr);
    }
    std::vector<std::string> names;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        for (const auto& entry : mRunning) {
            if (entry.second && entry.second->isRunning()) {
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
        while (std::chrono::steady_clock::now() < deadline) {
            bool done = true;
            for (const std::string& name : names) {
                auto p = mPresence.find(name);
                const bool absent = mClient == nullptr || p == mPresence.end() || !p->second;
                if (!absent || mRunning[name]->isRunning()) {
                    done = false;
                }
            }
            if (done) {
                break;
            }
            mChanged.wait_for(lock, std::chrono::milliseconds(20));
        }
    }
    std::map<std::string, std::unique_ptr<PVProcessExecutor>> running;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        running.swap(mRunning);
    }
    for (auto& entry : running) {
        PVProcessExecutor& process = *entry.second;
        if (process.isRunning()) {
            std::fprintf(stderr, "kavro-host: service \"%s\" did not quit; hanging up\n", entry.first.c_str());
            process.kill(0);
            for (int i = 0; i < 200 && process.isRunning(); ++i) {
                usleep(10000);
            }
            if (process.isRunning()) {
                PVProcessExecutor::kill(process.getPid(), 0);
            }
        }
        process.wait();
    }
    if (mClient) {
        mClient->clearRetainedTopic(kReadyTopic);
        mClient->disconnect();
        mClient.reset();
    }
}

}  // namespace kavro::host

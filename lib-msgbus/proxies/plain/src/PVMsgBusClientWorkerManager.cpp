#include "kavro/proxies/PVMsgBusClientWorkerManager.h"

#include <sys/time.h>

#include <cstdio>
#include <utility>
#include <vector>

#include "kavro/messages/worker/PVMsgWorker.h"

using namespace PVMessageBus::Worker;

namespace {

const PVMsgBusQos kQos2 = 2;
const PVMsgBusRetain kNotRetained = 0;
const PVMsgBusRetain kRetained = 1;

// Seconds in the high 32 bits, microseconds in the low ones.
uint64_t clockSeed() {
    timeval now{};
    gettimeofday(&now, nullptr);
    return (static_cast<uint64_t>(now.tv_sec) << 32) + static_cast<uint64_t>(now.tv_usec);
}

std::string commandTopic(const std::string& component, const std::string& jobId, const std::string& command) {
    return "kavro/" + component + "/" + jobId + "/command/" + command;
}

}  // namespace

PVMsgBusClientWorkerManager::PVMsgBusClientWorkerManager(PVMsgBus* bus, std::string name)
    : PVMsgBusClient(bus, std::move(name)), mJobCounter(clockSeed()) {}

PVMsgBusClientWorkerManager::~PVMsgBusClientWorkerManager() {
    // The event thread stops before the maps go.
    PVMsgBusClient::disconnect();
}

std::string PVMsgBusClientWorkerManager::createTopicString(const std::string& component, const std::string& jobId,
                                                           const std::string& name) {
    return "kavro/" + component + "/" + jobId + "/status/" + name;
}

std::string PVMsgBusClientWorkerManager::startJob(const std::string& component, const std::string& payload,
                                                  const std::string& command, int priority) {
    std::string jobId;
    {
        std::lock_guard<std::mutex> lock(mJobsMutex);
        char id[64];
        snprintf(id, sizeof id, "%p_%llu", static_cast<void*>(this), static_cast<unsigned long long>(mJobCounter));
        ++mJobCounter;
        jobId = id;
        mComponents[jobId] = component;
        mCommands[jobId] = command;
    }

    PVMsgJobDispatch dispatch;
    dispatch.setComponent(component);
    dispatch.setJobId(jobId);
    dispatch.setPriority(priority);
    publish(&dispatch, kNotRetained, kQos2, nullptr);

    PVMsgDoWork work(component, jobId, command);
    work.setWorkPayload(payload);
    publish(&work, kRetained, kQos2, nullptr);
    return jobId;
}

int PVMsgBusClientWorkerManager::registerCallbacks(const std::string& jobId, WorkerCallbackInterface* callback) {
    {
        std::lock_guard<std::mutex> lock(mJobsMutex);
        mCallbacks[jobId] = callback;
    }
    subscribeToWorkerStatus(jobId);
    return 0;
}

int PVMsgBusClientWorkerManager::unregisterCallbacks(const std::string& jobId) {
    std::lock_guard<std::mutex> lock(mJobsMutex);
    return mCallbacks.erase(jobId) == 1 ? 0 : -1;
}

std::string PVMsgBusClientWorkerManager::componentOf(const std::string& jobId) {
    std::lock_guard<std::mutex> lock(mJobsMutex);
    auto it = mComponents.find(jobId);
    return it == mComponents.end() ? std::string() : it->second;
}

void PVMsgBusClientWorkerManager::subscribeToWorkerStatus(const std::string& jobId) {
    if (jobId.empty()) {
        return;
    }
    const std::string component = componentOf(jobId);
    if (!component.empty()) {
        subscribe(createTopicString(component, jobId, "#"), kQos2);
    }
}

template <class Command>
int PVMsgBusClientWorkerManager::sendCommand(const std::string& jobId, bool retained) {
    const std::string component = jobId.empty() ? std::string() : componentOf(jobId);
    if (component.empty()) {
        return kWorkerUnknownJob;
    }
    Command command(component, jobId);
    return publish(&command, retained ? kRetained : kNotRetained, kQos2, nullptr);
}

int PVMsgBusClientWorkerManager::pauseJob(const std::string& jobId) {
    return sendCommand<PVMsgPauseWork>(jobId, false);
}

int PVMsgBusClientWorkerManager::resumeJob(const std::string& jobId) {
    return sendCommand<PVMsgResumeWork>(jobId, false);
}

int PVMsgBusClientWorkerManager::cancelJob(const std::string& jobId) {
    const int result = sendCommand<PVMsgCancelWork>(jobId, true);
    if (result != kWorkerUnknownJob) {
        // Whatever status ends the job, this retained cancel is cleared then.
        std::lock_guard<std::mutex> lock(mJobsMutex);
        mCancelSent.insert(jobId);
    }
    return result;
}

void PVMsgBusClientWorkerManager::onConnect(int) {
    std::vector<std::pair<std::string, std::string>> renewed;
    std::vector<std::pair<std::string, std::string>> dropped;
    {
        std::lock_guard<std::mutex> lock(mJobsMutex);
        for (const auto& job : mComponents) {
            (mCallbacks.count(job.first) ? renewed : dropped).push_back(job);
        }
    }
    // The base renews the subscriptions it holds once this returns; one
    // without a callback to serve is not renewed.
    for (const auto& job : dropped) {
        unsubscribe(createTopicString(job.second, job.first, "#"));
    }
    for (const auto& job : renewed) {
        subscribe(createTopicString(job.second, job.first, "#"), kQos2);
    }
}

void PVMsgBusClientWorkerManager::onMessageReceipt(std::string topic, PVMsgBusMessage& message, int) {
    const std::string component = getComponentFromTopic(topic);
    const std::string jobId = getJobIdFromTopic(topic);
    if (component.empty() || jobId.empty()) {
        return;
    }
    WorkerCallbackInterface* callback = nullptr;
    {
        std::lock_guard<std::mutex> lock(mJobsMutex);
        auto it = mCallbacks.find(jobId);
        auto recorded = mComponents.find(jobId);
        // Only the job's own topics: the component it was started on.
        if (it == mCallbacks.end() || recorded == mComponents.end() || recorded->second != component) {
            return;
        }
        callback = it->second;
    }
    if (callback == nullptr) {
        return;
    }

    if (topic == createTopicString(component, jobId, "progress")) {
        PVMsgProgressStatus progress;
        if (progress.DeserializeString(message.getMessageAsString())) {
            callback->onJobProgress(jobId, progress.progress.getNumerator(), progress.progress.getDenominator());
        }
        return;
    }
    if (topic == createTopicString(component, jobId, "jobStatus")) {
        PVMsgJobStatus status;
        if (!status.DeserializeString(message.getMessageAsString())) {
            return;
        }
        callback->onJobStatus(jobId, status.getJobStatus());
        if (JobStatusEndsJob(status.getJobStatus())) {
            endJob(component, jobId, status.getJobStatus());
        }
    }
}

void PVMsgBusClientWorkerManager::endJob(const std::string& component, const std::string& jobId, int status) {
    std::string command;
    bool cancelSent = false;
    {
        std::lock_guard<std::mutex> lock(mJobsMutex);
        auto it = mCommands.find(jobId);
        if (it != mCommands.end()) {
            command = it->second;
        }
        cancelSent = mCancelSent.erase(jobId) == 1;
        mCallbacks.erase(jobId);
        mComponents.erase(jobId);
        mCommands.erase(jobId);
    }
    unsubscribe(createTopicString(component, jobId, "#"));
    if (!command.empty()) {
        clearRetainedTopic(commandTopic(component, jobId, command));
    }
    if (status == kJobStatusCancelled || cancelSent) {
        clearRetainedTopic(commandTopic(component, jobId, kCancelCommand));
    }
    clearRetainedTopic(createTopicString(component, jobId, "jobStatus"));
}

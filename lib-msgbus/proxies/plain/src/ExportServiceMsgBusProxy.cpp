#include "kavro/proxies/ExportServiceMsgBusProxy.h"

#include "kavro/messages/worker/PVMsgWorker.h"

using namespace PVMessageBus::Worker;

const char* const ExportServiceMsgBusProxy::kExporterComponent = "exporter_worker";

ExportServiceMsgBusProxy::ExportServiceMsgBusProxy(PVMsgBus* bus, ExportServiceCallback* callback)
    : mBus(bus), mCallback(callback) {
    mClient = std::make_unique<PVMsgBusClientWorkerManager>(mBus, mBus ? mBus->getClientId() : std::string());
    mClient->init(nullptr, std::string());
}

ExportServiceMsgBusProxy::~ExportServiceMsgBusProxy() {
    CancelExport();
    // No job event may reach this object (or its callback) from here on.
    mClient->disconnect();
    mClient.reset();
}

int ExportServiceMsgBusProxy::ExportMedia(const std::string& json) {
    CancelExport();
    std::lock_guard<std::mutex> lock(mMutex);
    mExportDescription = json;
    return json.empty() ? kExportEmptyRequest : kExportOk;
}

int ExportServiceMsgBusProxy::StartExport() {
    std::string description;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (!mJobId.empty()) {
            mClient->resumeJob(mJobId);
            return kExportOk;
        }
        description = mExportDescription;
    }
    const std::string jobId = mClient->startJob(kExporterComponent, description, kDoWorkCommand, kExportPriority);
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mJobId = jobId;
    }
    mClient->registerCallbacks(jobId, this);
    return jobId.empty() ? kExportOk : kExportStarted;
}

int ExportServiceMsgBusProxy::PauseExport() {
    std::lock_guard<std::mutex> lock(mMutex);
    if (mJobId.empty()) {
        return kExportNoJob;
    }
    mClient->pauseJob(mJobId);
    return kExportOk;
}

int ExportServiceMsgBusProxy::CancelExport() {
    std::lock_guard<std::mutex> lock(mMutex);
    if (mJobId.empty()) {
        return kExportNoJob;
    }
    mClient->cancelJob(mJobId);
    mJobId.clear();
    return kExportOk;
}

std::string ExportServiceMsgBusProxy::currentJobId() {
    std::lock_guard<std::mutex> lock(mMutex);
    return mJobId;
}

bool ExportServiceMsgBusProxy::takeEvent(const std::string& jobId, bool forget) {
    std::lock_guard<std::mutex> lock(mMutex);
    if (mJobId.empty()) {
        return true;
    }
    if (mJobId != jobId) {
        return false;
    }
    if (forget) {
        mJobId.clear();
    }
    return true;
}

void ExportServiceMsgBusProxy::onJobProgress(std::string jobId, double numerator, double denominator) {
    if (mCallback != nullptr && takeEvent(jobId, false)) {
        mCallback->onExportProgress(numerator, denominator);
    }
}

void ExportServiceMsgBusProxy::onJobStatus(std::string jobId, int status) {
    if (!takeEvent(jobId, JobStatusEndsJob(status)) || mCallback == nullptr) {
        return;
    }
    switch (status) {
        case kJobStatusSuccess:
            mCallback->onExportFinish();
            break;
        case kJobStatusCancelled:
            mCallback->onExportCancel();
            break;
        case kJobStatusInProgress:
            mCallback->onExportStart();
            break;
        case kJobStatusError:
            mCallback->onExportError();
            break;
        default:
            break;
    }
}

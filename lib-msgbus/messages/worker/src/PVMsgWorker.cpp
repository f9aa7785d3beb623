#include "kavro/messages/worker/PVMsgWorker.h"

#include "kavro/messages/worker/WorkerTopics.h"

namespace PVMessageBus {
namespace Worker {

namespace {

cJSON* asJson(void* jsonObject) {
    return static_cast<cJSON*>(jsonObject);
}

// "kavro/<component>/<job id>/<kind>/<name>".
std::string jobTopic(const std::string& component, const std::string& jobId, const char* kind,
                     const std::string& name) {
    return "kavro/" + component + "/" + jobId + "/" + kind + "/" + name;
}

const char* const kDispatchTopic = kavro::topics::worker::kJobDispatcherDispatch;

}  // namespace

const char* const kDoWorkCommand = "doWork";
const char* const kCancelCommand = "cancel";
const char* const kPauseCommand = "pause";
const char* const kResumeCommand = "resume";

bool JobStatusEndsJob(int status) {
    return status == kJobStatusSuccess || status == kJobStatusCancelled || status == kJobStatusError;
}

const char* JobStatusText(int status) {
    switch (status) {
        case kJobStatusSuccess:
            return "success";
        case kJobStatusCancelled:
            return "cancelled";
        case kJobStatusInProgress:
            return "in progress";
        case kJobStatusError:
            return "error";
        default:
            return "unknown";
    }
}

std::string PVMsgWorkCommand::Topic() {
    return jobTopic(mComponent, mJobId, "command", mCommand);
}

PVMsgDoWork::PVMsgDoWork(std::string component, std::string jobId, std::string command)
    : PVMsgWorkCommand(std::move(component), std::move(jobId), std::move(command)), mPayload("payload") {}
std::string PVMsgDoWork::GetMsgGuid() {
    return "Worker::PVMsgDoWork";
}
void PVMsgDoWork::SerializeUniqueFields(void* jsonObject) {
    mPayload.serialize(jsonObject);
}
void PVMsgDoWork::DeserializeUniqueFields(void* jsonObject) {
    mPayload.deserialize(jsonObject);
}

std::string PVMsgCancelWork::GetMsgGuid() {
    return "Worker::PVMsgCancelWork";
}
std::string PVMsgPauseWork::GetMsgGuid() {
    return "Worker::PVMsgPauseWork";
}
std::string PVMsgResumeWork::GetMsgGuid() {
    return "Worker::PVMsgResumeWork";
}

PVMsgJobStatus::PVMsgJobStatus(std::string component, std::string jobId)
    : PVMsgWorkerBase(std::move(component), std::move(jobId)), mJobStatus("jobStatus") {}
std::string PVMsgJobStatus::GetMsgGuid() {
    return "Worker::PVMsgJobStatus";
}
std::string PVMsgJobStatus::Topic() {
    return jobTopic(mComponent, mJobId, "status", "jobStatus");
}
void PVMsgJobStatus::SerializeUniqueFields(void* jsonObject) {
    mJobStatus.serialize(jsonObject);
}
void PVMsgJobStatus::DeserializeUniqueFields(void* jsonObject) {
    mJobStatus.deserialize(jsonObject);
}

std::string PVMsgProgressStatus::GetMsgGuid() {
    return "Worker::PVMsgProgressStatus";
}
std::string PVMsgProgressStatus::Topic() {
    return jobTopic(mComponent, mJobId, "status", "progress");
}
void PVMsgProgressStatus::SerializeUniqueFields(void* jsonObject) {
    progress.serialize(jsonObject);
}
void PVMsgProgressStatus::DeserializeUniqueFields(void* jsonObject) {
    progress.deserialize(jsonObject);
}

PVMsgJobDispatch::PVMsgJobDispatch() : mComponent("component"), mJobId("jobId"), mJobPriority("priority") {}
std::string PVMsgJobDispatch::GetMsgGuid() {
    return "Worker::PVMsgJobDispatch";
}
std::string PVMsgJobDispatch::Topic() {
    return kDispatchTopic;
}
bool PVMsgJobDispatch::DeserializeFields(void* jsonObject) {
    const bool accepted = PVMsgBase::DeserializeFields(jsonObject);
    // The header has read the job priority as its own: it stays with the
    // job's members, or a text written again would carry the key twice.
    mPriority = IntValueObj("priority");
    return accepted;
}
void PVMsgJobDispatch::SerializeUniqueFields(void* jsonObject) {
    serializeMembers(asJson(jsonObject), {&mComponent, &mJobId, &mJobPriority});
}
void PVMsgJobDispatch::DeserializeUniqueFields(void* jsonObject) {
    deserializeMembers(asJson(jsonObject), {&mComponent, &mJobId, &mJobPriority});
}

std::string PVMsgJobDispatched::GetMsgGuid() {
    return "Worker::PVMsgJobDispatched";
}

}  // namespace Worker
}  // namespace PVMessageBus

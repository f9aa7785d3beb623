// The worker-job messages: a plug-in asks the job dispatcher to run a job on
// a worker component, sends the job its work and later its pause, resume and
// cancel commands, and hears the job's status and progress.
//
// Topics of a job with component C and job id J:
//   "kavro/C/J/command/<command>"  work ("doWork" for an export), "cancel",
//                                  "pause", "resume"
//   "kavro/C/J/status/jobStatus"   PVMsgJobStatus
//   "kavro/C/J/status/progress"    PVMsgProgressStatus
//   "kavro/jobDispatcher/command/dispatch"  PVMsgJobDispatch
//
// Each class writes the header members of PVMsgBase and then its own members;
// unset members are not written, another class's "msgGUID" is refused.
// Threads: a message is built, published and destroyed by one thread; a
// received one is read on the receiving client's event thread.
#pragma once

#include <string>

#include "kavro/msgbus/PVMsgBase.h"
#include "kavro/msgbus/PVMsgProgress.h"
#include "kavro/msgbus/SerializableObj.h"

namespace PVMessageBus {
namespace Worker {

// The values of "jobStatus". Success, cancelled and error end the job.
enum JobStatus : int {
    kJobStatusSuccess = 0,
    kJobStatusCancelled = 1,
    kJobStatusInProgress = 2,
    kJobStatusError = 3,
};
// Returns: whether the status ends its job (0, 1 or 3).
bool JobStatusEndsJob(int status);
// Returns: "success", "cancelled", "in progress", "error" or "unknown".
const char* JobStatusText(int status);

// The command words of the work commands.
extern const char* const kDoWorkCommand;  // "doWork"
extern const char* const kCancelCommand;  // "cancel"
extern const char* const kPauseCommand;   // "pause"
extern const char* const kResumeCommand;  // "resume"

// What every job message knows of its job; neither member is written.
class PVMsgWorkerBase : public PVMsgBase {
public:
    PVMsgWorkerBase(std::string component, std::string jobId)
        : mComponent(std::move(component)), mJobId(std::move(jobId)) {}

    std::string GetMsgGuid() override = 0;
    std::string Topic() override = 0;

    const std::string& component() const { return mComponent; }
    const std::string& jobId() const { return mJobId; }

protected:
    std::string mComponent;
    std::string mJobId;
};

// A command to a job, published on "kavro/<component>/<job id>/command/<command>".
class PVMsgWorkCommand : public PVMsgWorkerBase {
public:
    PVMsgWorkCommand(std::string component, std::string jobId, std::string command)
        : PVMsgWorkerBase(std::move(component), std::move(jobId)), mCommand(std::move(command)) {}

    std::string GetMsgGuid() override = 0;
    std::string Topic() override;

    const std::string& command() const { return mCommand; }

protected:
    std::string mCommand;
};

// The job's work: the worker's own description of it, carried as one JSON
// string under "payload" (an export description for the exporter worker).
// Identity "Worker::PVMsgDoWork".
class PVMsgDoWork : public PVMsgWorkCommand {
public:
    PVMsgDoWork() : PVMsgDoWork(std::string(), std::string(), std::string()) {}
    PVMsgDoWork(std::string component, std::string jobId, std::string command);

    std::string GetMsgGuid() override;
    void SerializeUniqueFields(void* jsonObject) override;
    void DeserializeUniqueFields(void* jsonObject) override;

    void setWorkPayload(std::string payload) { mPayload.setVal(std::move(payload)); }
    std::string getWorkPayload() const { return mPayload.getVal(); }

private:
    StringValueObj mPayload;
};

// The header only. Identity "Worker::PVMsgCancelWork", command "cancel".
class PVMsgCancelWork : public PVMsgWorkCommand {
public:
    PVMsgCancelWork() : PVMsgCancelWork(std::string(), std::string()) {}
    PVMsgCancelWork(std::string component, std::string jobId)
        : PVMsgWorkCommand(std::move(component), std::move(jobId), kCancelCommand) {}
    std::string GetMsgGuid() override;
};

// The header only. Identity "Worker::PVMsgPauseWork", command "pause".
class PVMsgPauseWork : public PVMsgWorkCommand {
public:
    PVMsgPauseWork() : PVMsgPauseWork(std::string(), std::string()) {}
    PVMsgPauseWork(std::string component, std::string jobId)
        : PVMsgWorkCommand(std::move(component), std::move(jobId), kPauseCommand) {}
    std::string GetMsgGuid() override;
};

// The header only. Identity "Worker::PVMsgResumeWork", command "resume".
class PVMsgResumeWork : public PVMsgWorkCommand {
public:
    PVMsgResumeWork() : PVMsgResumeWork(std::string(), std::string()) {}
    PVMsgResumeWork(std::string component, std::string jobId)
        : PVMsgWorkCommand(std::move(component), std::move(jobId), kResumeCommand) {}
    std::string GetMsgGuid() override;
};

// The job's state under "jobStatus" (JobStatus values), on
// "kavro/<component>/<job id>/status/jobStatus". A text without the member
// reads as 0. Identity "Worker::PVMsgJobStatus".
class PVMsgJobStatus : public PVMsgWorkerBase {
public:
    PVMsgJobStatus() : PVMsgJobStatus(std::string(), std::string()) {}
    PVMsgJobStatus(std::string component, std::string jobId);

    std::string GetMsgGuid() override;
    std::string Topic() override;
    void SerializeUniqueFields(void* jsonObject) override;
    void DeserializeUniqueFields(void* jsonObject) override;

    int getJobStatus() const { return mJobStatus.getVal(); }
    void setJobStatus(int status) { mJobStatus.setVal(status); }

private:
    IntValueObj mJobStatus;
};

// How far the job is, as "progress" {"numerator", "denominator"}, on
// "kavro/<component>/<job id>/status/progress". Identity
// "Worker::PVMsgProgressStatus".
class PVMsgProgressStatus : public PVMsgWorkerBase {
public:
    PVMsgProgressStatus() : PVMsgProgressStatus(std::string(), std::string()) {}
    PVMsgProgressStatus(std::string component, std::string jobId)
        : PVMsgWorkerBase(std::move(component), std::move(jobId)) {}

    std::string GetMsgGuid() override;
    std::string Topic() override;
    void SerializeUniqueFields(void* jsonObject) override;
    void DeserializeUniqueFields(void* jsonObject) override;

    PVMsgProgress progress{"progress"};
};

// The request to the job dispatcher to run a job: "component", "jobId" and
// the job's queue priority under "priority", on
// "kavro/jobDispatcher/command/dispatch". Identity "Worker::PVMsgJobDispatch".
//
// The job priority shares its key with the header's priority: the header's
// SetPriority and GetPriority are the job priority here too, so the text
// carries the key once, after "jobId".
class PVMsgJobDispatch : public PVMsgBase {
public:
    PVMsgJobDispatch();

    std::string GetMsgGuid() override;
    std::string Topic() override;
    int GetPriority() override { return getPriority(); }
    void SetPriority(int priority) override { setPriority(priority); }
    bool DeserializeFields(void* jsonObject) override;
    void SerializeUniqueFields(void* jsonObject) override;
    void DeserializeUniqueFields(void* jsonObject) override;

    void setComponent(std::string component) { mComponent.setVal(std::move(component)); }
    std::string getComponent() const { return mComponent.getVal(); }
    void setJobId(std::string jobId) { mJobId.setVal(std::move(jobId)); }
    std::string getJobId() const { return mJobId.getVal(); }
    void setPriority(int priority) { mJobPriority.setVal(priority); }
    int getPriority() const { return mJobPriority.getVal(); }

private:
    StringValueObj mComponent;
    StringValueObj mJobId;
    IntValueObj mJobPriority;
};

// The dispatcher's answer to a dispatch, with the same members and topic.
// Identity "Worker::PVMsgJobDispatched".
class PVMsgJobDispatched : public PVMsgJobDispatch {
public:
    std::string GetMsgGuid() override;
};

}  // namespace Worker
}  // namespace PVMessageBus

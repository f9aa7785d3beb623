// PVMsgBusClientWorkerManager: the plug-in side of the worker-job messages.
//
// It starts jobs on a worker component through the job dispatcher (the
// dispatch request, then the work sent retained on the job's command topic,
// so that a worker subscribing later still finds it), sends pause and resume
// (not retained) and cancel (retained) to a running job, and hands each job's
// status and progress to the job's callback. When a job ends (status 0, 1 or
// 3) it unsubscribes from the job's status topics, clears the retained work,
// the retained cancel (after a cancellation) and the retained status, and
// forgets the job.
//
// Job ids: the client's address ("%p"), "_" and a counter seeded from the
// wall clock ("%llu"), so ids of two clients and of successive runs differ.
//
// Lifetime: the owner makes the client, calls init(nullptr, "") and later
// destroys it. The owner calls disconnect() before anything the callbacks
// touch goes away; the destructor disconnects too (before the maps go), so
// no callback runs once it has begun. The bus is the owner's and must
// outlive the client; callbacks are not owned.
// Threads: startJob, the callback registration and the commands run on the
// caller's thread; onConnect runs on the bus's network thread,
// onMessageReceipt and the callbacks on the client's event thread. One mutex
// guards the three maps and the counter; it is not held while a callback runs.
//
// Results: pauseJob, resumeJob and cancelJob answer the bus's publish result
// (0 success, 1 failure) or kWorkerUnknownJob (-1).
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "kavro/msgbus/PVMsgBus.h"
#include "kavro/msgbus/PVMsgBusClient.h"

// Where a job's status and progress go; runs on the client's event thread.
// Callers never delete through this interface.
class WorkerCallbackInterface {
public:
    virtual void onJobProgress(std::string jobId, double numerator, double denominator) = 0;
    // status: 0 success, 1 cancelled, 2 in progress, 3 error, or another
    // value the worker sent.
    virtual void onJobStatus(std::string jobId, int status) = 0;

protected:
    ~WorkerCallbackInterface() = default;
};

class PVMsgBusClientWorkerManager : public PVMsgBusClient {
public:
    // The result of a command for an empty job id or one this client did not
    // start (or has forgotten).
    static constexpr int kWorkerUnknownJob = -1;

    PVMsgBusClientWorkerManager(PVMsgBus* bus, std::string name);
    ~PVMsgBusClientWorkerManager() override;
    PVMsgBusClientWorkerManager(const PVMsgBusClientWorkerManager&) = delete;
    PVMsgBusClientWorkerManager& operator=(const PVMsgBusClientWorkerManager&) = delete;

    // Returns: "kavro/" component "/" jobId "/status/" name.
    static std::string createTopicString(const std::string& component, const std::string& jobId,
                                         const std::string& name);

    // Dispatches a new job (QoS 2, not retained) and sends its work retained
    // (QoS 2) on "kavro/<component>/<id>/command/<command>". Publish failures
    // are not reported. Returns: the new job id.
    std::string startJob(const std::string& component, const std::string& payload, const std::string& command,
                         int priority);
    // Stores the job's callback (replacing an earlier one) and subscribes to
    // the job's status topics. Returns: 0.
    int registerCallbacks(const std::string& jobId, WorkerCallbackInterface* callback);
    // Forgets the callback only; the job's messages are then ignored.
    // Returns: 0, or -1 when no callback is registered for the id.
    int unregisterCallbacks(const std::string& jobId);
    // Subscribes (QoS 2) to "kavro/<component>/<jobId>/status/#" of a job
    // this client started; nothing for any other id.
    void subscribeToWorkerStatus(const std::string& jobId);

    int pauseJob(const std::string& jobId);
    int resumeJob(const std::string& jobId);
    int cancelJob(const std::string& jobId);

    // Subscribes again for every job with a callback; a job whose callback
    // was unregistered loses its subscription here.
    void onConnect(int result) override;
    void onDisconnect(int) override {}
    void onPublish(int) override {}
    void onMessageReceipt(std::string topic, PVMsgBusMessage& message, int mid) override;

private:
    // The job's component, or empty when the job is not known.
    std::string componentOf(const std::string& jobId);
    // Publishes a command of class Command to a known job.
    template <class Command>
    int sendCommand(const std::string& jobId, bool retained);
    // The end of a job: unsubscribe, clear its retained messages, forget it.
    void endJob(const std::string& component, const std::string& jobId, int status);

    std::mutex mJobsMutex;
    std::map<std::string, WorkerCallbackInterface*> mCallbacks;  // guarded by mJobsMutex
    std::map<std::string, std::string> mComponents;              // guarded by mJobsMutex
    std::map<std::string, std::string> mCommands;                // guarded by mJobsMutex
    // Jobs that were sent a cancel: its retained command is cleared at the
    // job's end, whichever status ends it.
    std::set<std::string> mCancelSent;  // guarded by mJobsMutex
    uint64_t mJobCounter;               // guarded by mJobsMutex
};

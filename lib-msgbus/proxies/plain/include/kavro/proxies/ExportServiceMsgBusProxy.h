// ExportServiceMsgBusProxy: one export job at a time on the exporter worker
// ("exporter_worker"), driven through a worker-job client of its own.
//
// ExportMedia stores the export description (the job's payload), StartExport
// starts a job with it (priority 100, command "doWork") or resumes the
// current one, PauseExport and CancelExport command the current job. The
// job's status and progress reach the callback: status 2 as onExportStart,
// 0, 1 and 3 as onExportFinish, onExportCancel and onExportError, which also
// forget the job. Events of a job other than the current one never change
// the current job; while another job is current they are not passed on
// (they would read as the current job's), and with no current job they are
// (a cancelled job's late "cancelled" still reaches the callback).
//
// Lifetime: the destructor cancels the current job and then disconnects the
// worker client, so no callback runs once the destructor has begun its
// teardown. The bus and the callback are the caller's and must outlive the
// proxy.
// Threads: the operations run on the caller's (GUI) thread; the job events
// and the callback run on the worker client's event thread. One mutex
// guards the job id and the description.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "kavro/msgbus/PVMsgBus.h"
#include "kavro/proxies/PVMsgBusClientWorkerManager.h"

// Where export events go; runs on the worker client's event thread. Callers
// never delete through this interface.
class ExportServiceCallback {
public:
    virtual void onExportProgress(double numerator, double denominator) = 0;
    virtual void onExportStart() = 0;
    virtual void onExportCancel() = 0;
    virtual void onExportFinish() = 0;
    virtual void onExportError() = 0;

protected:
    ~ExportServiceCallback() = default;
};

class ExportServiceMsgBusProxy : public WorkerCallbackInterface {
public:
    // The worker component, its command and the export jobs' priority.
    static const char* const kExporterComponent;  // "exporter_worker"
    static constexpr int kExportPriority = 100;

    // Results of the operations.
    enum Result : int {
        kExportOk = 0,
        kExportNoJob = 1,         // PauseExport and CancelExport without a job
        kExportStarted = 1,       // StartExport started a new job
        kExportEmptyRequest = 2,  // ExportMedia with an empty description
    };

    // The worker client joins the bus at once (on a connected bus it
    // subscribes at once).
    ExportServiceMsgBusProxy(PVMsgBus* bus, ExportServiceCallback* callback);
    virtual ~ExportServiceMsgBusProxy();
    ExportServiceMsgBusProxy(const ExportServiceMsgBusProxy&) = delete;
    ExportServiceMsgBusProxy& operator=(const ExportServiceMsgBusProxy&) = delete;

    // Cancels the current job, if any, and stores json as the description.
    // Returns: kExportEmptyRequest for an empty json, else kExportOk.
    int ExportMedia(const std::string& json);
    // Resumes the current job, or starts one with the stored description.
    // Returns: kExportOk after a resume, kExportStarted after a start.
    int StartExport();
    // Returns: kExportNoJob without a current job, else kExportOk.
    int PauseExport();
    // Sends the current job a cancel and forgets it at once.
    // Returns: kExportNoJob without a current job, else kExportOk.
    int CancelExport();

    // The current job's id; empty when there is none.
    std::string currentJobId();

    void onJobProgress(std::string jobId, double numerator, double denominator) override;
    void onJobStatus(std::string jobId, int status) override;

private:
    // Whether an event of jobId is passed on (see above); with forget, a
    // status that ends the current job forgets it.
    bool takeEvent(const std::string& jobId, bool forget);

    std::mutex mMutex;
    std::string mExportDescription;  // guarded by mMutex
    std::string mJobId;              // guarded by mMutex
    PVMsgBus* mBus;
    ExportServiceCallback* mCallback;
    std::unique_ptr<PVMsgBusClientWorkerManager> mClient;
};

// QtClipnShare: the page object "KavroClipnShare", through which the player
// and storyteller pages save a piece of a clip and optionally share it. The
// page hands it one JSON request; the object starts a job on the exporter
// worker through its own worker-job client, passes the worker's progress on
// as TranscodeProgress, and when the worker reports success it registers the
// new file with the media service, gives it its time stamps and passes it to
// the share service. A job of its own that ends cancelled or failed is
// passed on as ExportEnded, so that the page stops waiting for its file. It
// reports save analytics and offers the pages export file names that do not
// overwrite a file.
//
// Ownership: made by the plug-in's view with the page's main frame and the
// plug-in's bus (which must outlive it). The media service, share service
// and analytics client are the view's; it sets them and clears the media and
// share links before destroying those proxies. The destructor disconnects
// the worker client before anything its callbacks read goes away.
// Threads: the slots and setters run on the GUI thread, onJobProgress and
// onJobStatus on the worker client's event thread; signals from there reach
// the page queued. One mutex guards the job records and the three links; the
// links are used under it, so clearing a link waits for a call in progress.
// The progress filter belongs to the event thread.
#pragma once

#include <QtCore/QString>

#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "kavro/player/clipshare/ClipShareTexts.h"
#include "kavro/proxies/PVMsgBusClientWorkerManager.h"
#include "kavro/pluginshell/KavroJSInteropQt.h"

class PVMediaServiceInterface;
class ShareServiceInterface;
namespace Kavro {
namespace Analytics {
namespace Desktop {
class AnalyticsMsgBusProxy;
}
}  // namespace Analytics
}  // namespace Kavro

class QtClipnShare : public KavroJSInteropQt, public WorkerCallbackInterface {
    Q_OBJECT
public:
    QtClipnShare(QWebFrame* frame, PVMsgBus* bus);
    ~QtClipnShare() override;

    void SetMediaServiceInterface(PVMediaServiceInterface* media);
    void SetShareServiceInterface(ShareServiceInterface* share);
    void SetAnalyticsProxy(Kavro::Analytics::Desktop::AnalyticsMsgBusProxy* analytics);

    void onJobProgress(std::string jobId, double numerator, double denominator) override;
    void onJobStatus(std::string jobId, int status) override;

    // The number of jobs with a record (started and not yet ended).
    size_t runningJobs();

signals:
    void TranscodeProgress(double numerator, double denominator);
    void UnusedFileNameReady(QString jsonFileName);
    void ExportPathReady(QString exportPath, QString jsRequestId);
    // A job that ended without a file: status 1 (cancelled) or 3 (failed),
    // with the "export_file_path" it was to write, so that the page can
    // forget the file it waits for.
    void ExportEnded(QString exportPath, int status);

public slots:
    void ClipnShare(QString jsonData);
    // A path under exportsPath/<today>/clips/ named prefix + "%04d" + extension
    // (default "PVExport" and ".mp4") that does not exist yet; only the last
    // path component of fileName counts.
    QString GetExportFilePath(QString exportsPath, QString fileName = QString(), QString inFileExtension = QString());
    // A free path beside the file at url (with "/" separators): its base name
    // (or fileName's last component) with the extension, else with "-%04d"
    // before it. Also emitted as ExportPathReady.
    QString GetExportFilePathFromURL(QString url, QString fileName = QString(), QString inFileExtension = QString(),
                                     QString jsRequestId = QString());
    // Emits UnusedFileNameReady with { "unusedFileName": name } for the first
    // free name base, base-1, base-2 ... in the requested path's folder.
    void GetUnusedFileName(QString requestedPath);
    void CancelExport();

private:
    void reportSaveStart(clipshare::ClipShareRequest& request, const clipshare::ExportFacts& facts);
    // Both called with mMutex held.
    void reportSaveFinish(const clipshare::ShareObj& record, const clipshare::ExportFacts& facts);
    void share(const std::string& shareList);

    std::unique_ptr<PVMsgBusClientWorkerManager> mWorker;
    std::mutex mMutex;
    std::map<std::string, clipshare::ShareObj> mRecords;          // guarded by mMutex
    Kavro::Analytics::Desktop::AnalyticsMsgBusProxy* mAnalytics;  // guarded by mMutex
    PVMediaServiceInterface* mMedia;                              // guarded by mMutex
    ShareServiceInterface* mShare;                                // guarded by mMutex
    double mLastPercentage = 0;                                   // event thread
    double mLastNumerator = 0;                                    // event thread
};

// QtMediaFolderServiceMsgBusProxy: the page object "KavroMediaFolderService".
// It owns one plain watch-folder proxy on the plug-in's bus, forwards the
// page's (and the media-library view's) requests to it, and gives the page
// the service's watch list, index progress and index end as compact JSON
// signals. It counts the index runs in progress: each index request that
// was sent adds one, each finish notice takes one away, never below 0.
//
// A notice that does not read as its message is dropped without a signal.
// An index request whose path makes no location is neither sent nor
// counted.
//
// Ownership: made by the plug-in's view (createServices) and deleted by it;
// the plain proxy is created in the constructor, with this object as its
// callback, and deleted first in the destructor. The bus is the view's and
// must outlive the object.
// Threads: slots run on the GUI thread. The callbacks run on the plain
// proxy's event thread; the signals they emit reach the page queued on the
// GUI thread, and SignalSleepOnMain reaches SleepOnMain there, so the count
// is only touched on the GUI thread.
#pragma once

#include <QtCore/QString>

#include <memory>

#include "kavro/fileutils/KavroFileURIObj.h"
#include "kavro/pluginshell/KavroJSInteropQt.h"
#include "kavro/proxies/MediaFolderServiceMsgBusProxy.h"
#include "kavro/proxies/PVMediaFolderServiceInterface.h"
#include "kavro/proxies/qt/KavroFileURIMetaType.h"

class QWebFrame;

class QtMediaFolderServiceMsgBusProxy : public KavroJSInteropQt, public PVMediaFolderServiceCallback {
    Q_OBJECT
public:
    // Added to the frame's window as "KavroMediaFolderService"; the plain
    // proxy joins the bus at once.
    QtMediaFolderServiceMsgBusProxy(QWebFrame* frame, PVMsgBus* bus);
    ~QtMediaFolderServiceMsgBusProxy() override;

    // {"watch_folder_list": [{"watch_path", "watch_reference_number",
    // "missing"}, ...]}, or {} for an empty list.
    void GetWatchFoldersListResponse(PVMsgBusMessage& message) override;
    // {"index_folder_progress_percent": n}
    void IndexWatchFolderProgress(PVMsgBusMessage& message) override;
    // {"folder_count", "folder_path" ("" without a location),
    // "prevent_zero_alert"}, then one index run less.
    void IndexWatchFolderFinish(PVMsgBusMessage& message) override;

    // The index runs in progress (GUI thread).
    int IndexRunsInProgress() const { return mIndexRuns; }

public slots:
    void GetWatchFolderListRequest();
    void AddWatchFolder(KavroFileURIRef watchFolderURI);
    void DeleteWatchFolder(int watchReferenceNumber);
    // The folder at the path (UTF-8) is indexed and counted as a run.
    void IndexWatchFolder(QString folderPath);
    // false: one more run; true: one less while any is counted.
    void SleepOnMain(bool sleep);

signals:
    void GetWatchFoldersListResponse(QString jsonResult);
    void IndexWatchFolderProgress(QString jsonResult);
    void IndexWatchFolderFinish(QString jsonResult);
    void SignalSleepOnMain(bool sleep);

private:
    std::unique_ptr<MediaFolderServiceMsgBusProxy> mProxy;
    int mIndexRuns = 0;  // GUI thread only
};

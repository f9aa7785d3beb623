#include "kavro/proxies/qt/QtMediaFolderServiceMsgBusProxy.h"

#include <string>
#include <vector>

#include "kavro/proxies/qt/PageJson.h"
#include "kavro/messages/mediafolder/PVMediaFolderMessages.h"
#include "kavro/proxies/ProxyLog.h"

using kavro::proxies::AddPageBool;
using kavro::proxies::AddPageNumber;
using kavro::proxies::AddPageString;
using kavro::proxies::CompactPageJson;
using kavro::proxies::kProxyLogError;
using kavro::proxies::ProxyLog;
using namespace PVMessageBus::MediaFolderService;

QtMediaFolderServiceMsgBusProxy::QtMediaFolderServiceMsgBusProxy(QWebFrame* frame, PVMsgBus* bus)
    : KavroJSInteropQt(frame, "KavroMediaFolderService"),
      mProxy(std::make_unique<MediaFolderServiceMsgBusProxy>(bus, *this)) {
    connect(this, &QtMediaFolderServiceMsgBusProxy::SignalSleepOnMain, this,
            &QtMediaFolderServiceMsgBusProxy::SleepOnMain);
}

QtMediaFolderServiceMsgBusProxy::~QtMediaFolderServiceMsgBusProxy() {
    // The proxy's event thread stops here, before anything of this object
    // goes away.
    mProxy.reset();
}

void QtMediaFolderServiceMsgBusProxy::GetWatchFolderListRequest() {
    mProxy->GetWatchFolderListRequest();
}

void QtMediaFolderServiceMsgBusProxy::AddWatchFolder(KavroFileURIRef watchFolderURI) {
    mProxy->AddWatchFolder(std::move(watchFolderURI));
}

void QtMediaFolderServiceMsgBusProxy::DeleteWatchFolder(int watchReferenceNumber) {
    mProxy->DeleteWatchFolder(static_cast<unsigned int>(watchReferenceNumber));
}

void QtMediaFolderServiceMsgBusProxy::IndexWatchFolder(QString folderPath) {
    KavroFileURIRef folder = KavroFileURIObj::CreateKavroFileURI(folderPath.toStdString(), nullptr);
    // A path that makes no location names no folder: nothing is indexed,
    // so no run may be counted that no finish notice would end.
    if (!IsUsableWatchLocation(folder)) {
        ProxyLog(kProxyLogError, "  [ERROR]: %s: no folder at [%s]\n", "IndexWatchFolder",
                 folderPath.toStdString().c_str());
        return;
    }
    mProxy->IndexWatchFolder(std::move(folder));
    emit SignalSleepOnMain(false);
}

void QtMediaFolderServiceMsgBusProxy::SleepOnMain(bool sleep) {
    if (!sleep)
        ++mIndexRuns;
    else if (mIndexRuns > 0)
        --mIndexRuns;
}

void QtMediaFolderServiceMsgBusProxy::GetWatchFoldersListResponse(PVMsgBusMessage& message) {
    PVWatchFolderListResponseMsg response;
    if (!response.DeserializeString(message.getMessageAsString()))
        return;
    const std::vector<_PVWatchInfo> folders = response.GetWatchFolderList();
    emit GetWatchFoldersListResponse(CompactPageJson([&](cJSON* o) {
        if (folders.empty())
            return;
        cJSON* list = cJSON_CreateArray();
        for (const _PVWatchInfo& folder : folders) {
            cJSON* item = cJSON_CreateObject();
            AddPageString(item, "watch_path", folder.path);
            AddPageNumber(item, "watch_reference_number", folder.reference);
            AddPageBool(item, "missing", !folder.connected);
            cJSON_AddItemToArray(list, item);
        }
        cJSON_AddItemToObject(o, "watch_folder_list", list);
    }));
}

void QtMediaFolderServiceMsgBusProxy::IndexWatchFolderProgress(PVMsgBusMessage& message) {
    PVIndexFolderProgressMsg progress;
    if (!progress.DeserializeString(message.getMessageAsString()))
        return;
    emit IndexWatchFolderProgress(CompactPageJson(
        [&](cJSON* o) { AddPageNumber(o, "index_folder_progress_percent", progress.GetProgressPercent()); }));
}

void QtMediaFolderServiceMsgBusProxy::IndexWatchFolderFinish(PVMsgBusMessage& message) {
    PVIndexFolderFinishMsg finish;
    if (!finish.DeserializeString(message.getMessageAsString()))
        return;
    KavroFileURIRef folder = finish.GetFolderURI();
    const std::string path = folder ? folder->Path() : std::string();
    emit IndexWatchFolderFinish(CompactPageJson([&](cJSON* o) {
        AddPageNumber(o, "folder_count", finish.GetFolderCount());
        AddPageString(o, "folder_path", path);
        AddPageBool(o, "prevent_zero_alert", finish.GetPreventZeroIndexResultAlert());
    }));
    emit SignalSleepOnMain(true);
}

#include "kavro/proxies/qt/QtMediaServiceMsgBusProxy.h"

#include <strings.h>
#include <sys/stat.h>

#include <chrono>

#include "kavro/proxies/MediaPageText.h"

using namespace PVMessageBus;
using namespace PVMessageBus::MediaService;

QtMediaServiceMsgBusProxy::QtMediaServiceMsgBusProxy(QWebFrame* frame, PVMsgBus* bus)
    : KavroJSInteropQt(frame, "KavroMediaService") {
    mBatchThread = std::thread(&QtMediaServiceMsgBusProxy::ThrottleThreadRun, this);
    mAnalytics = std::make_unique<Kavro::Analytics::Desktop::AnalyticsMsgBusProxy>(bus, "mediaanalytics", this);
    mSync = std::make_unique<SyncServiceMsgBusProxy>(bus, *this);
}

QtMediaServiceMsgBusProxy::~QtMediaServiceMsgBusProxy() {
    {
        std::lock_guard<std::mutex> lock(mBatchLock);
        mStop = true;
    }
    mBatchCondition.notify_all();
    mBatchThread.join();
    mAnalytics.reset();
    mSync.reset();
}

void QtMediaServiceMsgBusProxy::SetMediaServiceInterface(PVMediaServiceInterface* media) {
    mMediaInterface = media;
}

PVMediaServiceInterface* QtMediaServiceMsgBusProxy::GetMediaServiceInterface() const {
    return mMediaInterface;
}

std::string QtMediaServiceMsgBusProxy::FillMediaJSON(std::vector<PVSerializableMedia>& list, std::string requestId) {
    std::string token;
    {
        std::lock_guard<std::mutex> lock(mTokenLock);
        token = mAccessToken;
    }
    return kavro::proxies::PageMediaJSON(list, requestId, token);
}

std::string QtMediaServiceMsgBusProxy::FixDate(std::string text) {
    return kavro::proxies::FixDate(text);
}

void QtMediaServiceMsgBusProxy::ThrottleThreadRun(QtMediaServiceMsgBusProxy* self) {
    std::unique_lock<std::mutex> lock(self->mBatchLock);
    while (!self->mStop) {
        if (!self->mAddedMedia.empty()) {
            emit self->AddMedia(
                QString::fromStdString(self->FillMediaJSON(self->mAddedMedia, kavro::proxies::kAutomaticRequestId)));
            self->mAddedMedia.clear();
        }
        if (!self->mUpdatedMedia.empty()) {
            emit self->UpdateMedia(
                QString::fromStdString(self->FillMediaJSON(self->mUpdatedMedia, kavro::proxies::kAutomaticRequestId)));
            self->mUpdatedMedia.clear();
        }
        // Only the destructor wakes the thread early; a spurious wake-up
        // waits on to the end of the period.
        self->mBatchCondition.wait_for(lock, std::chrono::milliseconds(kBatchPeriodMs), [self] { return self->mStop; });
    }
}

QString QtMediaServiceMsgBusProxy::answerText(MediaList& media, const std::string& requestId) {
    return QString::fromStdString(
        FillMediaJSON(media, requestId.empty() ? std::string(kavro::proxies::kAutomaticRequestId) : requestId));
}

void QtMediaServiceMsgBusProxy::MediaServiceReady() {
    ++mReadyAnnouncements;
    emit ServiceReady();
}

int QtMediaServiceMsgBusProxy::readyAnnouncements() const {
    return mReadyAnnouncements;
}

void QtMediaServiceMsgBusProxy::MediaAdded(PVMsgReturnCode& code, PVSerializableMedia& media) {
    if ((code.Code() != 0 && code.Code() != 1) || !media.ParentKumi().empty())
        return;
    std::lock_guard<std::mutex> lock(mBatchLock);
    mAddedMedia.push_back(media);
}

void QtMediaServiceMsgBusProxy::MediaUpdated(PVMsgReturnCode& code, MediaList& media) {
    if (code.Code() != 0)
        return;
    std::lock_guard<std::mutex> lock(mBatchLock);
    mUpdatedMedia.insert(mUpdatedMedia.end(), media.begin(), media.end());
}

void QtMediaServiceMsgBusProxy::removed(PVSerializableMedia& media) {
    if (media.Kumi().empty() || !media.ParentKumi().empty())
        return;
    MediaList one{media};
    emit RemoveMedia(answerText(one, std::string()));
}

void QtMediaServiceMsgBusProxy::MediaDeleted(PVMsgReturnCode&, PVSerializableMedia& media, bool) {
    removed(media);
}

void QtMediaServiceMsgBusProxy::MediaRemoved(PVMsgReturnCode&, PVSerializableMedia& media) {
    removed(media);
}

void QtMediaServiceMsgBusProxy::MediaInformation(PVMsgReturnCode&, MediaList& media, std::string requestId,
                                                 std::string) {
    emit MediaInfo(answerText(media, requestId));
}

void QtMediaServiceMsgBusProxy::RecentlyAddedMedia(PVMsgReturnCode&, MediaList& media, std::string requestId) {
    emit RecentMedia(answerText(media, requestId));
}

void QtMediaServiceMsgBusProxy::ExportedMedia(PVMsgReturnCode&, MediaList& media, std::string requestId) {
    emit ExportMedia(answerText(media, requestId));
}

void QtMediaServiceMsgBusProxy::MediaSet(PVMsgReturnCode&, MediaList& media, std::string requestId) {
    emit MediaSet(answerText(media, requestId));
}

void QtMediaServiceMsgBusProxy::SetAccessToken(std::string& token) {
    std::lock_guard<std::mutex> lock(mTokenLock);
    mAccessToken = token;
}

void QtMediaServiceMsgBusProxy::UpdateMediaSyncStatus(SyncMsgs::PVMsgMediaSyncUpdate& update) {
    emit MediaSyncStatus(QString::fromStdString(kavro::proxies::SyncStatusJSON(update)));
}

PVMsgMediaFilter QtMediaServiceMsgBusProxy::filterFor(const QString& requestID) {
    PVMsgMediaFilter filter;
    filter.SetFilterID(requestID.toStdString());
    return filter;
}

void QtMediaServiceMsgBusProxy::showMedia(PVMsgMediaFilter filter) {
    if (mMediaInterface)
        mMediaInterface->ShowMedia(filter);
}

void QtMediaServiceMsgBusProxy::showExported(PVMsgMediaFilter filter) {
    if (mMediaInterface)
        mMediaInterface->ShowExportedMedia(filter);
}

void QtMediaServiceMsgBusProxy::showRecent(PVMsgMediaFilter filter) {
    filter.SetRecentlyAdded(true);
    if (mMediaInterface)
        mMediaInterface->ShowRecentlyAddedMedia(filter);
}

namespace {

const char* const kClipSubtypes = "clip,edit";
const char* const kExportSubtypes = "export,edit";

PVMsgMediaFilter with(PVMsgMediaFilter filter, const char* type, const char* subtype, bool spotmarks = false) {
    if (type)
        filter.SetType(type);
    if (subtype)
        filter.SetSubtype(subtype);
    if (spotmarks)
        filter.SetSpotmarks(true);
    return filter;
}

}  // namespace

void QtMediaServiceMsgBusProxy::Log(QString) {}

void QtMediaServiceMsgBusProxy::getAllMedia(QString requestID) {
    showMedia(filterFor(requestID));
}

void QtMediaServiceMsgBusProxy::getAllPhotos(QString requestID) {
    showMedia(with(filterFor(requestID), "photo", nullptr));
}

void QtMediaServiceMsgBusProxy::getAllVideos(QString requestID) {
    showMedia(with(filterFor(requestID), "video", nullptr));
}

void QtMediaServiceMsgBusProxy::getAllClips(QString requestID) {
    showMedia(with(filterFor(requestID), "video", kClipSubtypes));
}

void QtMediaServiceMsgBusProxy::getAllSpotmarkedMedia(QString requestID) {
    showMedia(with(filterFor(requestID), nullptr, nullptr, true));
}

void QtMediaServiceMsgBusProxy::getMontaraExports(QString requestID) {
    showExported(with(filterFor(requestID), nullptr, kExportSubtypes));
}

void QtMediaServiceMsgBusProxy::getMontaraExportsPhotos(QString requestID) {
    showExported(with(filterFor(requestID), "photo", kExportSubtypes));
}

void QtMediaServiceMsgBusProxy::getMontaraExportsVideos(QString requestID) {
    showExported(with(filterFor(requestID), "video", kExportSubtypes));
}

void QtMediaServiceMsgBusProxy::getMontaraExportsSpotmarkedMedia(QString requestID) {
    showExported(with(filterFor(requestID), nullptr, kExportSubtypes, true));
}

void QtMediaServiceMsgBusProxy::getRecentlyAdded(QString requestID) {
    showRecent(filterFor(requestID));
}

void QtMediaServiceMsgBusProxy::getRecentlyAddedPhotos(QString requestID) {
    showRecent(with(filterFor(requestID), "photo", nullptr));
}

void QtMediaServiceMsgBusProxy::getRecentlyAddedVideos(QString requestID) {
    showRecent(with(filterFor(requestID), "video", nullptr));
}

void QtMediaServiceMsgBusProxy::getRecentlyAddedClips(QString requestID) {
    showRecent(with(filterFor(requestID), nullptr, kClipSubtypes));
}

void QtMediaServiceMsgBusProxy::getRecentlyAddedSpotmarkedMedia(QString requestID) {
    showRecent(with(filterFor(requestID), nullptr, nullptr, true));
}

void QtMediaServiceMsgBusProxy::getMediaForParentKumi(QString requestID, QString kumi) {
    PVMsgMediaFilter filter = filterFor(requestID);
    filter.SetParentKumi(kumi.toStdString());
    showMedia(filter);
}

void QtMediaServiceMsgBusProxy::getMediaSet(QString requestID, QString kumiJSON) {
    if (!mMediaInterface)
        return;
    PVMsgMediaSetRequest request;
    request.requestid.setVal(requestID.toStdString());
    for (std::string& kumi : kavro::proxies::StringsOfJSONArray(kumiJSON.toStdString()))
        request.mediaList.push_back(std::move(kumi));
    mMediaInterface->GetMediaSet(request);
}

void QtMediaServiceMsgBusProxy::getMediaForBatchId(QString requestID, QString batchID) {
    PVMsgMediaFilter filter = filterFor(requestID);
    filter.SetBatchId(batchID.toStdString());
    showMedia(filter);
}

void QtMediaServiceMsgBusProxy::deleteMedia(QString kumi) {
    if (!mMediaInterface)
        return;
    for (const std::string& one : kavro::proxies::KumisToDelete(kumi.toStdString()))
        mMediaInterface->DeleteMedia(one, true);
}

void QtMediaServiceMsgBusProxy::updateMedia(QString mediaJson) {
    if (!mMediaInterface)
        return;
    PVMsgUpdateMediaReq request;
    if (kavro::proxies::ReadMediaUpdate(mediaJson.toStdString(), request))
        mMediaInterface->UpdateMedia(request);
}

void QtMediaServiceMsgBusProxy::changeMediaDateTime(QString newDateTime, QString kumiList) {
    if (!mMediaInterface)
        return;
    PVSerializableMediaDateTime dateTime;
    dateTime.setDateTime(newDateTime.toStdString());
    for (std::string& kumi : kavro::proxies::StringsOfJSONArray(kumiList.toStdString()))
        dateTime.ChangeKUMIs.push_back(std::move(kumi));
    mMediaInterface->ChangeMediaDateTime(dateTime);
}

void QtMediaServiceMsgBusProxy::addMediaSpotmark(QString mediaKumi, ulong tag) {
    if (mMediaInterface)
        mMediaInterface->AddMediaSpotmark(mediaKumi.toStdString(), static_cast<unsigned int>(tag));
}

void QtMediaServiceMsgBusProxy::deleteMediaSpotmark(QString mediaKumi, ulong tag) {
    if (mMediaInterface)
        mMediaInterface->DeleteMediaSpotmark(mediaKumi.toStdString(), static_cast<unsigned int>(tag));
}

bool QtMediaServiceMsgBusProxy::fileAvailable(QString filepath) {
    const std::string path = filepath.toStdString();
    if (path.size() >= 4 && strncasecmp(path.c_str(), "http", 4) == 0)
        return true;
    struct stat info;
    return !path.empty() && stat(path.c_str(), &info) == 0;
}

void QtMediaServiceMsgBusProxy::downloadCloudMedia(QString media) {
    mSync->DownloadCloudMedia(kavro::proxies::StringsOfJSONArray(media.toStdString()));
}

void QtMediaServiceMsgBusProxy::PauseSync() {
    mSync->PauseSync();
}

void QtMediaServiceMsgBusProxy::ResumeSync() {
    mSync->ResumeSync();
}

void QtMediaServiceMsgBusProxy::CheckForNewCloudMedia() {
    mSync->CheckForNewCloudMedia();
}

void QtMediaServiceMsgBusProxy::UpdateMediaURL(QString kumi) {
    std::string text = kumi.toStdString();
    mSync->UpdateMediaURL(text);
}

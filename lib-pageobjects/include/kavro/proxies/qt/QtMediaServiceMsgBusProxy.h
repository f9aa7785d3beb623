// QtMediaServiceMsgBusProxy: the page object "KavroMediaService", the media
// service as a page sees it. Page calls (UTF-8 texts, JSON where named)
// become calls of the linked media interface or of the object's own sync
// proxy; the media callbacks become JSON signals in the page media JSON.
// Added and updated media are collected and emitted together by a batching
// thread, at most every 2 s, under the request id "automatic". Page JSON
// that does not parse is never reported to the page.
//
// Ownership: made by the plug-in's view (createServices), which also makes
// the plain media proxy with this object as its callback, links it with
// SetMediaServiceInterface, and clears the link (null) and stops that proxy
// before deleting this object. The object owns its analytics client
// ("mediaanalytics") and its sync proxy, both on the view's bus, which must
// outlive it. Media still waiting for their batch when it is destroyed are
// dropped.
// Threads: the slots run on the GUI thread. The media callbacks run on the
// media proxy's event thread, UpdateMediaSyncStatus on the sync proxy's;
// the signals they emit reach the page queued on the GUI thread. AddMedia
// and UpdateMedia are emitted by the batching thread.
#pragma once

#include <QtCore/QString>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kavro/analytics/AnalyticsMsgBusProxy.h"
#include "kavro/analytics/AnalyticsServiceCallbackInterface.h"
#include "kavro/pluginshell/KavroJSInteropQt.h"
#include "kavro/proxies/PVMediaServiceInterface.h"
#include "kavro/proxies/SyncServiceMsgBusProxy.h"

class QWebFrame;

class QtMediaServiceMsgBusProxy : public KavroJSInteropQt,
                                  public PVMediaServiceCallback,
                                  public Kavro::Analytics::Desktop::AnalyticsServiceCallbackInterface,
                                  public SyncServiceCallbackInterface {
    Q_OBJECT
public:
    // How long the batching thread waits between passes.
    static constexpr int kBatchPeriodMs = 2000;

    // Added to the frame's window as "KavroMediaService"; starts the
    // batching thread; the analytics client and the sync proxy join the bus.
    QtMediaServiceMsgBusProxy(QWebFrame* frame, PVMsgBus* bus);
    // Ends the batching thread (at once, without a last pass), then the
    // analytics client and the sync proxy.
    ~QtMediaServiceMsgBusProxy() override;

    void SetMediaServiceInterface(PVMediaServiceInterface* media);
    PVMediaServiceInterface* GetMediaServiceInterface() const;

    // The page media JSON of the list under the request id, with the stored
    // access token for cloud photos.
    std::string FillMediaJSON(std::vector<PVMessageBus::PVSerializableMedia>& list, std::string requestId);
    // A date's display form ("2016:03:04 12:34:56" gives "2016-03-04T12:34:56").
    static std::string FixDate(std::string text);

    // The media callbacks.
    void MediaServiceReady() override;
    // Codes 0 and 1 of a top-level item: into the next AddMedia batch.
    void MediaAdded(PVMessageBus::PVMsgReturnCode& code, PVMessageBus::PVSerializableMedia& media) override;
    // Code 0: every item into the next UpdateMedia batch.
    void MediaUpdated(PVMessageBus::PVMsgReturnCode& code, MediaList& media) override;
    using PVMediaServiceCallback::MediaUpdated;
    using SyncServiceCallbackInterface::UpdateMedia;
    // A top-level item with a kumi: RemoveMedia at once.
    void MediaDeleted(PVMessageBus::PVMsgReturnCode& code, PVMessageBus::PVSerializableMedia& media,
                      bool force) override;
    void MediaRemoved(PVMessageBus::PVMsgReturnCode& code, PVMessageBus::PVSerializableMedia& media) override;
    // The answers, under their request id ("automatic" when empty).
    void MediaInformation(PVMessageBus::PVMsgReturnCode& code, MediaList& media, std::string requestId,
                          std::string text) override;
    void RecentlyAddedMedia(PVMessageBus::PVMsgReturnCode& code, MediaList& media, std::string requestId) override;
    void ExportedMedia(PVMessageBus::PVMsgReturnCode& code, MediaList& media, std::string requestId) override;
    void MediaSet(PVMessageBus::PVMsgReturnCode& code, MediaList& media, std::string requestId) override;
    // Stores the token (empty clears it).
    void SetAccessToken(std::string& token) override;

    // The sync callback: MediaSyncStatus with the item's sync-status JSON.
    void UpdateMediaSyncStatus(PVMessageBus::SyncMsgs::PVMsgMediaSyncUpdate& update) override;

public slots:
    void Log(QString message);
    // How many times the media service has announced that it is ready since
    // this object was made (0: not yet). A page that loads after an
    // announcement asks here; one whose request went unanswered compares
    // the count with the one it asked at.
    int readyAnnouncements() const;
    void getAllMedia(QString requestID);
    void getAllPhotos(QString requestID);
    void getAllVideos(QString requestID);
    void getAllClips(QString requestID);
    void getAllSpotmarkedMedia(QString requestID);
    void getMontaraExports(QString requestID);
    void getMontaraExportsPhotos(QString requestID);
    void getMontaraExportsVideos(QString requestID);
    void getMontaraExportsSpotmarkedMedia(QString requestID);
    void getRecentlyAdded(QString requestID);
    void getRecentlyAddedPhotos(QString requestID);
    void getRecentlyAddedVideos(QString requestID);
    void getRecentlyAddedClips(QString requestID);
    void getRecentlyAddedSpotmarkedMedia(QString requestID);
    void getMediaForParentKumi(QString requestID, QString kumi);
    // kumiJSON: a JSON array of kumis (other elements skipped).
    void getMediaSet(QString requestID, QString kumiJSON);
    void getMediaForBatchId(QString requestID, QString batchID);
    // An object naming one item by "guid" (or "kumi"), or an array of them;
    // always deleted on the web too.
    void deleteMedia(QString kumi);
    void updateMedia(QString mediaJson);
    // kumiList: a JSON array of kumis.
    void changeMediaDateTime(QString newDateTime, QString kumiList);
    // The tag is cut to its low 32 bits.
    void addMediaSpotmark(QString mediaKumi, ulong tag);
    void deleteMediaSpotmark(QString mediaKumi, ulong tag);
    // true for an "http" address (any case) without looking further; else
    // whether a file or folder is at the path.
    bool fileAvailable(QString filepath);
    // media: a JSON array of kumis (an empty list for any other text).
    void downloadCloudMedia(QString media);
    void PauseSync();
    void ResumeSync();
    void CheckForNewCloudMedia();
    void UpdateMediaURL(QString kumi);

signals:
    void ServiceReady();
    void AddMedia(QString jsonResult);
    void UpdateMedia(QString jsonMedia);
    void RemoveMedia(QString jsonResult);
    void MediaInfo(QString jsonResult);
    void RecentMedia(QString jsonResult);
    void ExportMedia(QString jsonResult);
    void MediaSet(QString jsonResult);
    void MediaSyncStatus(QString jsonResult);

private:
    static void ThrottleThreadRun(QtMediaServiceMsgBusProxy* self);
    // The page JSON of the list, under the request id or "automatic".
    QString answerText(MediaList& media, const std::string& requestId);
    // The filter of a list slot: "filterID" the request id.
    static PVMessageBus::PVMsgMediaFilter filterFor(const QString& requestID);
    void showMedia(PVMessageBus::PVMsgMediaFilter filter);
    void showExported(PVMessageBus::PVMsgMediaFilter filter);
    void showRecent(PVMessageBus::PVMsgMediaFilter filter);
    void removed(PVMessageBus::PVSerializableMedia& media);

    PVMediaServiceInterface* mMediaInterface = nullptr;  // GUI thread only
    std::mutex mBatchLock;
    std::condition_variable mBatchCondition;      // with mBatchLock
    bool mStop = false;                           // guarded by mBatchLock
    MediaList mAddedMedia;                        // guarded by mBatchLock
    MediaList mUpdatedMedia;                      // guarded by mBatchLock
    std::thread mBatchThread;
    std::unique_ptr<Kavro::Analytics::Desktop::AnalyticsMsgBusProxy> mAnalytics;
    std::unique_ptr<SyncServiceMsgBusProxy> mSync;
    std::mutex mTokenLock;
    std::string mAccessToken;                     // guarded by mTokenLock
    std::atomic<int> mReadyAnnouncements{0};
};

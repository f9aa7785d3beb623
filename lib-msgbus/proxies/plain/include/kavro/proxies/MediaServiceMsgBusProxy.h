// MediaServiceMsgBusProxy: the plain bus client of the media service.
//
// It publishes the media-service interface's requests (QoS 2, not retained,
// "sender" the bus's client id) and hands every reply on
// "kavro/media/command/mediainfo" to its callback, tried as the media
// information, recently added, exported, added, deleted, removed, updated
// and media-set classes in that order. Besides, it asks the launcher once
// for the media, media-folder and exporter services, answers the
// storyteller's open-batch call to action with a media request (filter id
// "KavroStoryModel"), and passes the signed-in user's deciphered access
// token on.
//
// Lifetime: it joins its bus at the end of its constructor and leaves it,
// stopping its event thread, in its destructor (or in an earlier
// disconnect()), so no callback runs once the destructor has returned. The
// bus and the callback are the caller's and must outlive the proxy.
// Threads: the requests may be called from any thread (the bus serializes
// publishing); the callback runs on the proxy's event thread.
// AddMediaSynchronous blocks its caller; concurrent callers take turns.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "kavro/msgbus/PVMsgBus.h"
#include "kavro/msgbus/PVMsgBusClient.h"
#include "kavro/proxies/PVMediaServiceInterface.h"

class MediaServiceMsgBusProxy : public PVMsgBusClient, public PVMediaServiceInterface {
public:
    static const char* const MediaInfoTopic;      // "kavro/media/command/mediainfo"
    static const char* const MediaReadyTopic;     // "kavro/media/command/ready"
    static const char* const LauncherReadyTopic;  // "kavro/launcher/command/ready"
    static const char* const OpenBatchTopic;      // "kavro/zevidazaraz/command/openbatch"
    static const char* const AuthenticationTopic; // "kavro/identity/status/authentication"
    // The filter id of the media request that answers an open-batch command.
    static const char* const StoryFilterId;       // "KavroStoryModel"
    // How long a synchronous add waits for its reply.
    static constexpr int kSyncAddTimeoutMs = 5000;
    // The result of a synchronous add that got no reply.
    static constexpr int kSyncAddTimeoutCode = -1;
    static const char* const SyncAddTimeoutText;  // "Timeout waiting for thumb create"

    MediaServiceMsgBusProxy(PVMsgBus* bus, PVMediaServiceCallback& callback);
    ~MediaServiceMsgBusProxy() override;
    MediaServiceMsgBusProxy(const MediaServiceMsgBusProxy&) = delete;
    MediaServiceMsgBusProxy& operator=(const MediaServiceMsgBusProxy&) = delete;

    void AddMedia(PVMessageBus::MediaService::PVMsgAddMediaReq& request) override;
    // Publishes the request and waits up to 5 s for a media-added reply whose
    // media "Url" equals the request's "path"; only such a stored reply ends
    // the wait early. A second caller waits until the first has returned.
    // On the proxy's own event thread (from a callback), where no reply can
    // be handled during the wait, it publishes and returns the time-out
    // result at once. Returns: the reply's return code (code, debug message,
    // call stack), or code -1 with "Timeout waiting for thumb create".
    PVMessageBus::PVMsgReturnCode AddMediaSynchronous(PVMessageBus::MediaService::PVMsgAddMediaReq& request) override;
    void UpdateMedia(PVMessageBus::MediaService::PVMsgUpdateMediaReq& request) override;
    void ChangeMediaDateTime(PVMessageBus::PVSerializableMediaDateTime& dateTime) override;
    void DeleteMedia(std::string kumi, bool force) override;
    void ShowMedia(PVMessageBus::PVMsgMediaFilter& filter) override;
    // A media request with an empty filter.
    void ShowMedia();
    void ShowRecentlyAddedMedia(PVMessageBus::PVMsgMediaFilter& filter) override;
    void ShowExportedMedia(PVMessageBus::PVMsgMediaFilter& filter) override;
    void GetMediaSet(PVMessageBus::MediaService::PVMsgMediaSetRequest& request) override;
    void AddMediaSpotmark(std::string kumi, unsigned int tag) override;
    void DeleteMediaSpotmark(std::string kumi, unsigned int tag) override;
    void FolderMediaRequest(PVMessageBus::MediaService::PVMsgFolderContentsReq& request) override;
    void FolderMoveReq(PVMessageBus::MediaService::PVMsgMoveLibraryFolder& request) override;
    void RemoveMedia(std::string kumi) override;
    void SetMediaDriveStatus(PVMessageBus::MediaService::PVMsgSetMediaDriveStatus& request) override;

    // Subscribes (QoS 2) to the launcher's services-required and ready
    // topics, the media service's ready and reply topics, the open-batch
    // command and the authentication status.
    void onConnect(int result) override;
    void onDisconnect(int) override {}
    void onPublish(int) override {}
    // The dispatcher: see the class comment. Unreadable payloads and other
    // topics are dropped.
    void onMessageReceipt(std::string topic, PVMsgBusMessage& message, int mid) override;

private:
    // QoS 2, not retained. Returns: the bus client's result.
    int publishRequest(PVMessageBus::PVMsgBase& message);
    void handleLauncherReady(const std::string& text);
    void handleMediaReply(const std::unique_ptr<PVMessageBus::PVMsgBase>& reply);
    void handleOpenBatch(const std::string& text);
    void handleAuthentication(const std::string& text);
    // Stores the reply's code and wakes the synchronous add that waits for
    // this media location, if one does.
    void matchSynchronousAdd(const PVMessageBus::PVSerializableMedia& media, const PVMessageBus::PVMsgReturnCode& code);

    // Held by a synchronous add from start to return: one at a time.
    std::mutex mSyncCallerLock;
    std::mutex mLock;
    std::condition_variable mReplyCondition;     // with mLock
    bool mAwaiting = false;                      // guarded by mLock: a synchronous add waits
    std::string mAwaitedPath;                    // guarded by mLock
    bool mReplyStored = false;                   // guarded by mLock: the awaited reply came
    PVMessageBus::PVMsgReturnCode mStoredCode;   // guarded by mLock
    PVMediaServiceCallback& mCallback;
};

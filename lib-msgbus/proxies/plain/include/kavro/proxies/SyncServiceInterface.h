// What a component asks of the sync service, which keeps the local library
// in step with the user's cloud media, and what it hands back. The plain
// sync proxy implements the interface and carries out five of its
// operations; the page-facing media object implements the callback.
//
// The interface has a virtual destructor; the callback is never deleted
// through its interface (protected, not virtual). The virtual operations are
// exactly those listed, in this order.
#pragma once

#include <string>
#include <vector>

#include "kavro/messages/media/PVMsgMediaAdd.h"
#include "kavro/messages/media/PVMsgMediaReplies.h"
#include "kavro/messages/media/PVMsgMediaRequests.h"
#include "kavro/messages/media/PVSerializableMedia.h"
#include "kavro/messages/share/ShareMessages.h"
#include "kavro/messages/sync/PVMsgSyncService.h"

namespace PVMessageBus {
// The push service's media notification and its handled notice; only named
// here.
class PVMsgMediaNotification;
class PVMsgNotificationHandled;
}  // namespace PVMessageBus

// Why the sync stops or starts again. No operation here reads it.
enum StopSyncReasons : int {
    StopSyncReasonNone = 0,
};

// The sync's settings. No operation here reads them, so the record holds
// nothing.
class SyncServiceSetup {};

// A download's progress: what has arrived of how much.
struct DownloadProgressObj {
    std::string kumi;
    double numerator = 0;
    double denominator = 0;
};

class SyncServiceInterface {
public:
    virtual ~SyncServiceInterface() = default;

    virtual void MediaAdded(PVMessageBus::MediaService::PVMsgMediaAdded& message) = 0;
    virtual void MediaUpdate(PVMessageBus::MediaService::PVMsgMediaUpdated& message) = 0;
    // Asks the media service to refresh the cloud address of one item.
    virtual void UpdateMediaURL(std::string& kumi) = 0;
    virtual void MediaDeleted(PVMessageBus::MediaService::PVMsgMediaDeleted& message) = 0;
    virtual void ShareStatusUpdate(PVMessageBus::ShareService::PVMsgUploadStatus& status) = 0;
    virtual void SetMedia(std::vector<PVMessageBus::PVSerializableMedia>& media) = 0;
    virtual void SetupSync(SyncServiceSetup& setup) = 0;
    virtual void CloudSettingsUpdate(std::string& key) = 0;
    // Downloads the cloud media named by their kumis, in order.
    virtual void DownloadCloudMedia(std::vector<std::string> kumis) = 0;
    virtual void ProcessNotification(PVMessageBus::PVMsgMediaNotification& notification) = 0;
    virtual void ClearSync() = 0;
    // Returns: 0.
    virtual int StopSync(StopSyncReasons reason) = 0;
    virtual int StartSync(StopSyncReasons reason) = 0;
    virtual void PauseSync() = 0;
    virtual void CheckForNewCloudMedia() = 0;
    virtual void ResumeSync() = 0;
    virtual void PauseDownloads() = 0;
    virtual void ResumeDownloads() = 0;
};

// Called on the sync proxy's event thread (UpdateMediaSyncStatus is the only
// operation the plain proxy calls); the arguments live for the call only.
// The default bodies do nothing.
class SyncServiceCallbackInterface {
public:
    virtual void SyncFileWithCloud(PVMessageBus::ShareService::PVMsgShareFile&) {}
    virtual void AddCloudFile(PVMessageBus::MediaService::PVMsgAddCloudMediaReq&) {}
    virtual void AddChildMedia(PVMessageBus::MediaService::PVMsgAddMediaReq&) {}
    virtual void UpdateMedia(PVMessageBus::MediaService::PVMsgUpdateMediaReq&) {}
    virtual void UpdateCloudMedia(PVMessageBus::MediaService::PVMsgUpdateCloudMediaReq&) {}
    virtual void UpdateMediaSyncStatus(PVMessageBus::SyncMsgs::PVMsgMediaSyncUpdate&) {}
    virtual void AddSpotmark(std::string, int) {}
    virtual void RemoveSpotmark(std::string, int) {}
    virtual void CancelShare(PVMessageBus::ShareService::PVMsgCancelJob&) {}
    virtual void CancelAllUploads(PVMessageBus::ShareService::PVMsgControlUploads&) {}
    virtual void RetryShare(PVMessageBus::ShareService::PVMsgRetryJob&) {}
    virtual void FailSync(std::string) {}
    virtual void DownloadProgress(DownloadProgressObj) {}
    virtual void DeleteMedia(PVMessageBus::MediaService::PVMsgMediaDeleteRequest&) {}
    virtual void NotificationProcessed(PVMessageBus::PVMsgNotificationHandled&) {}
    virtual void PauseUploads() {}
    virtual void NotifyDiskFull() {}

protected:
    ~SyncServiceCallbackInterface() = default;
};

// SyncServiceMsgBusProxy: the plain bus client of the sync service.
//
// It carries out five operations of the sync interface: downloading cloud
// media, pausing and resuming the sync and checking for new cloud media now
// (on the sync service's topics), and refreshing one item's cloud address
// (through the media service). Every other operation does nothing. It hands
// each item's sync state ("kavro/sync/status/state") to its callback. It
// asks the launcher for nothing. Its client name is the bus's client id.
//
// Lifetime: it joins its bus at the end of its constructor and leaves it,
// stopping its event thread, in its destructor, so no callback runs once the
// destructor has returned. The bus and the callback are the caller's and
// must outlive the proxy.
// Threads: the operations may be called from any thread; the callback runs
// on the proxy's event thread.
#pragma once

#include <string>
#include <vector>

#include "kavro/msgbus/PVMsgBus.h"
#include "kavro/msgbus/PVMsgBusClient.h"
#include "kavro/proxies/SyncServiceInterface.h"

class SyncServiceMsgBusProxy : public PVMsgBusClient, public SyncServiceInterface {
public:
    SyncServiceMsgBusProxy(PVMsgBus* bus, SyncServiceCallbackInterface& callback);
    ~SyncServiceMsgBusProxy() override;
    SyncServiceMsgBusProxy(const SyncServiceMsgBusProxy&) = delete;
    SyncServiceMsgBusProxy& operator=(const SyncServiceMsgBusProxy&) = delete;

    void MediaAdded(PVMessageBus::MediaService::PVMsgMediaAdded&) override {}
    void MediaUpdate(PVMessageBus::MediaService::PVMsgMediaUpdated&) override {}
    // A cloud-address update request to the media service: "kumi" and its
    // own priority 1.
    void UpdateMediaURL(std::string& kumi) override;
    void MediaDeleted(PVMessageBus::MediaService::PVMsgMediaDeleted&) override {}
    void ShareStatusUpdate(PVMessageBus::ShareService::PVMsgUploadStatus&) override {}
    void SetMedia(std::vector<PVMessageBus::PVSerializableMedia>&) override {}
    void SetupSync(SyncServiceSetup&) override {}
    void CloudSettingsUpdate(std::string&) override {}
    // A download request (priority 1); an empty list writes no "kumis".
    void DownloadCloudMedia(std::vector<std::string> kumis) override;
    void ProcessNotification(PVMessageBus::PVMsgMediaNotification&) override {}
    void ClearSync() override {}
    int StopSync(StopSyncReasons) override { return 0; }
    int StartSync(StopSyncReasons) override { return 0; }
    // A control request with "Control" 0 (pause) or 1 (resume), priority 1.
    void PauseSync() override;
    void ResumeSync() override;
    void CheckForNewCloudMedia() override;
    void PauseDownloads() override {}
    void ResumeDownloads() override {}

    void onConnect(int result) override;
    void onDisconnect(int) override {}
    void onPublish(int) override {}
    // A sync state that reads (its identity included) reaches the callback's
    // UpdateMediaSyncStatus; anything else is dropped.
    void onMessageReceipt(std::string topic, PVMsgBusMessage& message, int mid) override;

private:
    int publishRequest(PVMessageBus::PVMsgBase& message);
    void publishControl(int control);

    SyncServiceCallbackInterface& mCallback;
};

// ShareServiceMsgBusProxy: the plain bus client of the share service.
//
// Each operation becomes one share message on "kavro/share/command/..."
// (QoS 2, not retained); the service's upload statuses and collection
// notices reach the callback. On the launcher's first "true" ready
// announcement it asks, once in its lifetime, for the service "share". Its
// client name is the bus's client id, so every request carries it as
// "sender". Upload statuses are taken only in the media-library plug-in
// (client id "halvane"); other components drop them.
//
// Lifetime: it joins its bus at the end of its constructor and leaves it,
// stopping its event thread, in its destructor, so no callback runs once the
// destructor has returned. The bus and the callback are the caller's and
// must outlive the proxy.
// Threads: the operations may be called from any thread (the bus serializes
// publishing); the callback and the launcher request run on the proxy's
// event thread.
#pragma once

#include <string>
#include <vector>

#include "kavro/msgbus/PVMsgBus.h"
#include "kavro/msgbus/PVMsgBusClient.h"
#include "kavro/proxies/ShareServiceInterface.h"

class ShareServiceMsgBusProxy : public PVMsgBusClient, public ShareServiceInterface {
public:
    // The only client id whose component takes upload statuses.
    static const char* const kUploadStatusClientId;  // "halvane"

    // bus may be null: the proxy then sends nothing.
    ShareServiceMsgBusProxy(PVMsgBus* bus, ShareServiceCallbackInterface& callback);
    ~ShareServiceMsgBusProxy() override;
    ShareServiceMsgBusProxy(const ShareServiceMsgBusProxy&) = delete;
    ShareServiceMsgBusProxy& operator=(const ShareServiceMsgBusProxy&) = delete;

    void setCredentials(PVMessageBus::ShareService::ShareServiceType service, std::string userId,
                        std::string accessToken, std::string refreshToken, bool flag) override;
    // One "mediaInfo" record with the item's telemetry (callbacks and
    // priority are not sent).
    void enqueueFileForShare(PVMessageBus::ShareService::ShareServiceType service, MediaShareInfo item,
                             std::string title, std::string description, std::string activities, std::string location,
                             std::string equipment, PVMessageBus::ShareService::SharingLevel level,
                             UploadCallbacks callbacks, int priority) override;
    // One "collection" record per item, without telemetry.
    void enqueueCollectionForShare(PVMessageBus::ShareService::ShareServiceType service,
                                   std::vector<MediaShareInfo> items, std::string title, std::string description,
                                   std::string activities, PVMessageBus::ShareService::SharingLevel level,
                                   UploadCallbacks callbacks) override;
    // The title and the items only. Returns: 0.
    int createCollection(PVMessageBus::ShareService::ShareServiceType service, std::vector<MediaShareInfo> items,
                         std::string title, std::string& result) override;
    // Sends nothing. Returns: 0.
    int cancelUpload(std::string jobId) override;
    void cancelAllUploads(PVMessageBus::ShareService::ShareServiceType service) override;
    // Sends nothing. Returns: 0.
    int retryUpload(std::string jobId) override;
    void pauseUploads() override;
    // "immediate" is written only when true.
    void resumeUploads(bool immediate) override;
    void stop() override {}

    // Subscribes, QoS 2, to the launcher's ready announcement, the upload
    // statuses and the collection notices.
    void onConnect(int result) override;
    void onDisconnect(int) override {}
    void onPublish(int) override {}
    // Reads the message of the topic's class and hands it to the callback;
    // a payload that does not read, and any other topic, is dropped.
    void onMessageReceipt(std::string topic, PVMsgBusMessage& message, int mid) override;

private:
    // QoS 2, not retained. Returns: the bus client's result.
    int publishRequest(PVMessageBus::PVMsgBase& message);
    void onLauncherReady(const std::string& text);

    ShareServiceCallbackInterface& mCallback;
};

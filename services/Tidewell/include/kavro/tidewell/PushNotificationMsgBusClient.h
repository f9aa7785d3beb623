// PushNotificationMsgBusClient: the push service's one client on the local
// bus.
//
// It follows the identity service's authentication status (keeping the
// cloud client's settings in step and creating or dropping the push engine
// as the user signs in, out, or another user signs in), the media service's
// ready notice, the system's sleep and internet status and the host's end,
// starts the engine's listening when both the engine and the media service
// are there, and turns each cloud notification into its typed bus message.
// It announces itself with a retained "true" on
// "kavro/pushnotification/command/ready".
//
// Two settings read from the environment when the engine is made and when a
// status arrives, for running against local stand-ins of the cloud:
//  - KAVRO_PUSH_PORT: the cloud broker's port in place of 8883;
//  - KAVRO_CLOUD_CA_FILE: one more certificate authority for the cloud
//    client's HTTPS requests; the system's authorities stay trusted and the
//    peer and host checks stay on.
// Unset, nothing changes.
//
// Ownership: the client owns its engine and its settings bridge; the bus is
// the caller's and must outlive the client. The constructor joins the bus.
// Threads: statuses and notices run on the client's event thread, which
// alone touches the engine; PushNotification runs on the engine's link and
// fetch threads and touches no member (publishing is thread-safe). The
// destructor leaves the bus first, so no status runs while the engine goes.
#pragma once

#include <memory>
#include <string>

#include "kavro/msgbus/PVMsgBusClient.h"
#include "kavro/tidewell/PVPushNotificationServiceLib.h"
#include "kavro/tidewell/PVSDKMeroviaSettings.h"

namespace PVMessageBus::Authentication {
class PVMsgAuthenticationResp;
}

class PushNotificationMsgBusClient : public PVMsgBusClient, public PVPushNotificationCallback {
public:
    // The cloud push broker's port unless KAVRO_PUSH_PORT names another.
    static constexpr int kCloudPushPort = 8883;
    // The priority of a live notification whose JSON names none.
    static constexpr int kDefaultPriority = 4;

    explicit PushNotificationMsgBusClient(PVMsgBus* bus);
    ~PushNotificationMsgBusClient() override;
    PushNotificationMsgBusClient(const PushNotificationMsgBusClient&) = delete;
    PushNotificationMsgBusClient& operator=(const PushNotificationMsgBusClient&) = delete;

    void onConnect(int result) override;
    void onDisconnect(int reason) override;
    void onPublish(int mid) override;
    void onMessageReceipt(std::string topic, PVMsgBusMessage& message, int mid) override;

    // Publishes the bus message of a cloud notification; nothing for an
    // unknown class or event, or a JSON text that is not an object.
    void PushNotification(std::string topic, std::string json, bool read, int priority) override;

    // Opens today's service log (more detail with the debug marker file).
    void ConfigureLogger();

    // The user agent chosen at construction.
    const std::string& userAgent() const { return mUserAgent; }

    // The cloud broker's port: KAVRO_PUSH_PORT when it holds a port number,
    // else kCloudPushPort.
    static int CloudPushPort();
    // Adds KAVRO_CLOUD_CA_FILE (when set) to the settings' authorities,
    // keeping the system's folder of authorities. Returns: whether a file
    // was added.
    static bool AddCloudCaFile(pvsdk_merovia_settings* settings);

private:
    void onAuthenticationStatus(const std::string& text);
    void onInternetStatus(const std::string& text);
    void onSleepStatus(const std::string& text);
    void onHandled(const std::string& text);
    // Builds the engine for userId from the status's link material; leaves
    // none when it cannot be set up.
    void createEngine(PVMessageBus::Authentication::PVMsgAuthenticationResp& status, const std::string& userId);
    // StartListening(true) when the media service is ready and an engine
    // exists.
    void restartListening();

    // Touched on the event thread only (and by the destructor once the
    // client has left the bus).
    std::unique_ptr<PVPushNotificationServiceLib> mEngine;
    std::string mEngineUserId;  // the user the engine's link is for
    bool mMediaReady = false;
    std::unique_ptr<PVSDKMerovia::SettingsMsgBus> mSettings;
    bool mInternetConnected = false;
    bool mWoke = false;
    std::string mUserAgent;
};

// PVPushNotificationMsgBus: the push service's own MQTT client for the cloud
// push broker, separate from the local bus.
//
// One libmosquitto handle with TLS (CA file, client certificate and key;
// peer and host-name verification stay on), a blocking connect, the
// library's network thread, and at most one callback of each kind. The link
// counts as connected only once the broker accepted the session (CONNACK
// result 0). A lost or refused session is retried by the network thread with
// a delay that starts at kReconnectDelayMin seconds and doubles up to
// kReconnectDelayMax. disconnect() first waits, at most kAckWaitMs, for the
// broker's acknowledgement of every subscribe and unsubscribe sent in the
// session: the library drops a session that receives one after it was asked
// to disconnect, closing the socket without sending the DISCONNECT.
//
// Ownership: the link owns its handle; callback user data is the caller's and
// must outlive the link.
// Threads: the handlers and the callbacks run on the network thread; the
// operations are called from one owner thread. The constructor takes
// gSslMutex around the library's initialisation and TLS set-up. The
// callback records are guarded by mCallbackLock, the count of unacknowledged
// requests by mAckLock; neither is held while the other is taken.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>

#include "kavro/msgbus/PVMsgBus.h"
#include "kavro/msgbus/PVMsgBusMessage.h"

struct mosquitto;
struct mosquitto_message;

class PVPushNotificationMsgBus {
public:
    static constexpr unsigned kReconnectDelayMin = 1;
    static constexpr unsigned kReconnectDelayMax = 300;
    static constexpr int kKeepAliveSeconds = 60;
    // The longest disconnect() waits for outstanding acknowledgements.
    static constexpr int kAckWaitMs = 3000;

    PVPushNotificationMsgBus(const std::string& clientId, const std::string& host, int port,
                             PVMsgBusEncryptionData& encryptionData);
    virtual ~PVPushNotificationMsgBus();
    PVPushNotificationMsgBus(const PVPushNotificationMsgBus&) = delete;
    PVPushNotificationMsgBus& operator=(const PVPushNotificationMsgBus&) = delete;

    // Connects (blocking) and starts the network thread when it is not
    // running. Returns: 0 when the connection was opened, 1 on failure.
    int connect();
    // Waits (at most kAckWaitMs, logged when it runs out) for the broker to
    // acknowledge the subscribes and unsubscribes sent, then disconnects and
    // stops the network thread. Not on the network thread.
    // Returns: 0, or 1 when the library's disconnect or thread stop failed.
    int disconnect();
    // Returns: 0 or 1.
    int runloop();
    int stopRunloop();
    int publish(const std::string& topic, PVMsgBusMessage& message, int* mid);
    // A non-empty topic becomes the message callback's filter. Returns: 0 or 1.
    int subscribe(const std::string& topic, PVMsgBusMessageReceiptCallback callback, void* userData, PVMsgBusQos qos);
    int unsubscribe(const std::string& topic, void* userData, PVMsgBusQos qos);

    // Returns: 0; 1 for a null function (refused and logged).
    int addConnectCallback(PVMsgBusConnectCallback callback, void* userData);
    int addDisconnectCallback(PVMsgBusDisconnectCallback callback, void* userData);
    int addPublishCallback(PVMsgBusPublishCallback callback, void* userData);
    // Returns: 0.
    int removeConnectCallback(void* userData);
    int removeDisconnectCallback(void* userData);
    int removePublishCallback(void* userData);
    int removeMessageReceiptCallback(void* userData);

    // Whether the broker accepted the current session.
    bool connected() const { return mConnected; }
    // Whether the network thread runs.
    bool networkThreadStarted() const { return mNetworkThreadStarted; }
    int lastError() const { return mLastError; }

private:
    static void onConnectHandler(mosquitto* m, void* self, int result);
    static void onDisconnectHandler(mosquitto* m, void* self, int reason);
    static void onMessageHandler(mosquitto* m, void* self, const mosquitto_message* message);
    static void onPublishHandler(mosquitto* m, void* self, int mid);
    static void onAckHandler(mosquitto* m, void* self, int mid);
    static void onSubscribeHandler(mosquitto* m, void* self, int mid, int count, const int* granted);
    // Counts a request sent (before it is sent, so that its acknowledgement
    // cannot come first), one taken back when sending failed, and an
    // acknowledgement; a lost session clears the count.
    void requestSent();
    void acknowledged();
    void clearRequests();
    // Returns: false when the limit ran out with requests unacknowledged.
    bool waitForAcknowledgements();

    std::string mClientId;
    std::string mHost;
    int mPort;
    std::atomic<bool> mConnected{false};
    std::atomic<bool> mNetworkThreadStarted{false};
    mosquitto* mMosquitto = nullptr;
    std::atomic<int> mLastError{0};
    bool mLibraryReady = false;

    std::mutex mCallbackLock;
    PVMsgBusConnectCallbackInfo mConnectCallback{nullptr, nullptr};                // guarded by mCallbackLock
    PVMsgBusDisconnectCallbackInfo mDisconnectCallback{nullptr, nullptr};          // guarded by mCallbackLock
    PVMsgBusPublishCallbackInfo mPublishCallback{nullptr, nullptr};                // guarded by mCallbackLock
    PVMsgBusMessageReceiptCallbackInfo mMessageCallback{"", nullptr, nullptr, 0};  // guarded by mCallbackLock

    std::mutex mAckLock;
    std::condition_variable mAckChanged;
    int mUnacknowledged = 0;  // guarded by mAckLock
};

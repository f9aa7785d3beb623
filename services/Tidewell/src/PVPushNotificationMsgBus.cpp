// The cloud push link over libmosquitto.
#include "kavro/tidewell/PVPushNotificationMsgBus.h"

#include <mosquitto.h>

#include <chrono>

#include "TidewellLog.h"
#include "kavro/kcore/KCoreAutoLock.h"
#include "kavro/tidewell/PVSDKMeroviaSettings.h"

using tidewell_log::kError;
using tidewell_log::kInfo;
using tidewell_log::kNotice;
using tidewell_log::say;

namespace {

const char* orNull(const std::string& text) {
    return text.empty() ? nullptr : text.c_str();
}

}  // namespace

PVPushNotificationMsgBus::PVPushNotificationMsgBus(const std::string& clientId, const std::string& host, int port,
                                                   PVMsgBusEncryptionData& tls)
    : mClientId(clientId), mHost(host), mPort(port) {
    kcore::AutoLock lock(&gSslMutex);
    const int rc = mosquitto_lib_init();
    if (rc != MOSQ_ERR_SUCCESS) {
        say(kError, "  [ERROR]: %s: mosquitto_lib_init() err, returned (%d)\n", __func__, rc);
        return;
    }
    mLibraryReady = true;
    mMosquitto = mosquitto_new(mClientId.c_str(), true, this);
    if (!mMosquitto) {
        say(kError, "  [ERROR]: %s: mosquitto_new() error: mUserId '%s'\n", __func__, mClientId.c_str());
        return;
    }
    mosquitto_connect_callback_set(mMosquitto, onConnectHandler);
    mosquitto_disconnect_callback_set(mMosquitto, onDisconnectHandler);
    mosquitto_message_callback_set(mMosquitto, onMessageHandler);
    mosquitto_publish_callback_set(mMosquitto, onPublishHandler);
    mosquitto_subscribe_callback_set(mMosquitto, onSubscribeHandler);
    mosquitto_unsubscribe_callback_set(mMosquitto, onAckHandler);
    // Without this the network thread retries every second for ever.
    mosquitto_reconnect_delay_set(mMosquitto, kReconnectDelayMin, kReconnectDelayMax, true);
    if (!tls.mCAFile.empty() || !tls.mCAPath.empty() || !tls.mCertFile.empty() || !tls.mKeyFile.empty()) {
        const int tlsRc = mosquitto_tls_set(mMosquitto, orNull(tls.mCAFile), orNull(tls.mCAPath), orNull(tls.mCertFile),
                                            orNull(tls.mKeyFile), nullptr);
        if (tlsRc != MOSQ_ERR_SUCCESS) {
            mLastError = tlsRc;
            say(kError, "  [ERROR]: %s() mosquitto_tls_set error %d setting SSL/TLS settings\n", __func__, tlsRc);
        }
        // Peer verification against the CA and the host-name check stay on.
        mosquitto_tls_opts_set(mMosquitto, 1, nullptr, nullptr);
        mosquitto_tls_insecure_set(mMosquitto, false);
    }
}

PVPushNotificationMsgBus::~PVPushNotificationMsgBus() {
    if (mMosquitto) {
        if (mNetworkThreadStarted) {
            mosquitto_disconnect(mMosquitto);
            mosquitto_loop_stop(mMosquitto, false);
        }
        mosquitto_destroy(mMosquitto);
    }
    if (mLibraryReady) {
        kcore::AutoLock lock(&gSslMutex);
        mosquitto_lib_cleanup();
    }
}

int PVPushNotificationMsgBus::connect() {
    if (!mMosquitto) {
        say(kError, "  [ERROR]: %s() mMosquitto is NULL\n", __func__);
        return 1;
    }
    if (mNetworkThreadStarted) {
        // The network thread already connects and reconnects by itself.
        return 0;
    }
    int rc = mosquitto_connect(mMosquitto, mHost.c_str(), mPort, kKeepAliveSeconds);
    if (rc != MOSQ_ERR_SUCCESS) {
        mLastError = rc;
        say(kError, "  [ERROR]: %s: mosquitto_connect error ret: %d Host %s Port %d\n", __func__, rc, mHost.c_str(),
            mPort);
        return 1;
    }
    rc = mosquitto_loop_start(mMosquitto);
    if (rc != MOSQ_ERR_SUCCESS) {
        mLastError = rc;
        say(kError, "  [ERROR]: %s() mosquitto_loop_start error returns %d\n", __func__, rc);
        return 1;
    }
    mNetworkThreadStarted = true;
    return 0;
}

int PVPushNotificationMsgBus::disconnect() {
    if (!mMosquitto) {
        say(kError, "  [ERROR]: %s() msgbus object is NULL\n", __func__);
        return 1;
    }
    if (mConnected && mNetworkThreadStarted && !waitForAcknowledgements())
        say(kNotice, " [NOTICE]: %s() the broker did not acknowledge every request within %d ms\n", __func__,
            kAckWaitMs);
    int result = 0;
    int rc = mosquitto_disconnect(mMosquitto);
    if (rc != MOSQ_ERR_SUCCESS && rc != MOSQ_ERR_NO_CONN) {
        mLastError = rc;
        say(kError, "  [ERROR]: %s() error mosquitto_disconnect returns %d\n", __func__, rc);
        result = 1;
    }
    say(kNotice, " [NOTICE]: %s() disconnect has been signalled\n", __func__);
    if (mNetworkThreadStarted) {
        // Not cancelled: a thread cancelled inside the TLS library or the
        // logger could leave their locks taken. The disconnect request ends
        // its loop, also during a reconnect delay.
        rc = mosquitto_loop_stop(mMosquitto, false);
        if (rc != MOSQ_ERR_SUCCESS) {
            mLastError = rc;
            say(kError, "  [ERROR]: %s() error mosquitto_loop_stop returns %d\n", __func__, rc);
            result = 1;
        }
    }
    mNetworkThreadStarted = false;
    mConnected = false;
    return result;
}

int PVPushNotificationMsgBus::runloop() {
    if (!mMosquitto || mosquitto_loop_start(mMosquitto) != MOSQ_ERR_SUCCESS)
        return 1;
    mNetworkThreadStarted = true;
    return 0;
}

int PVPushNotificationMsgBus::stopRunloop() {
    if (!mMosquitto || mosquitto_loop_stop(mMosquitto, false) != MOSQ_ERR_SUCCESS)
        return 1;
    mNetworkThreadStarted = false;
    return 0;
}

int PVPushNotificationMsgBus::publish(const std::string& topic, PVMsgBusMessage& message, int* mid) {
    if (!mMosquitto)
        return 1;
    const int rc = mosquitto_publish(mMosquitto, mid, topic.c_str(), message.getMessageLength(),
                                     message.getMessageBytes(), message.getQos(), message.getRetain() != 0);
    if (rc != MOSQ_ERR_SUCCESS) {
        mLastError = rc;
        say(kError,
            "  [ERROR]: %s: mosquitto_publish error ret: %d messageId %d topic %s message %s qos %d retain %d\n",
            __func__, rc, mid ? *mid : 0, topic.c_str(), "(payload not logged)", message.getQos(), message.getRetain());
        return 1;
    }
    return 0;
}

int PVPushNotificationMsgBus::subscribe(const std::string& topic, PVMsgBusMessageReceiptCallback callback,
                                        void* userData, PVMsgBusQos qos) {
    if (!mMosquitto)
        return 1;
    if (!topic.empty()) {
        std::lock_guard<std::mutex> lock(mCallbackLock);
        mMessageCallback = PVMsgBusMessageReceiptCallbackInfo{topic, callback, userData, qos};
    }
    requestSent();
    const int rc = mosquitto_subscribe(mMosquitto, nullptr, topic.c_str(), qos);
    if (rc != MOSQ_ERR_SUCCESS) {
        acknowledged();
        mLastError = rc;
        say(kError, "  [ERROR]: %s: mosquitto_subscribe error ret: %d topic %s qos %d\n", __func__, rc, topic.c_str(),
            qos);
        return 1;
    }
    return 0;
}

int PVPushNotificationMsgBus::unsubscribe(const std::string& topic, void*, PVMsgBusQos) {
    if (!mMosquitto)
        return 1;
    int mid = 0;
    requestSent();
    const int rc = mosquitto_unsubscribe(mMosquitto, &mid, topic.c_str());
    if (rc != MOSQ_ERR_SUCCESS) {
        acknowledged();
        mLastError = rc;
        say(kError, "  [ERROR]: %s: mosquitto_unsubscribe error ret: %d topic %s mid %d\n", __func__, rc, topic.c_str(),
            mid);
        return 1;
    }
    return 0;
}

namespace {

template <typename Info, typename Fn>
int setCallback(std::mutex& lock, Info& info, Fn callback, void* userData, const char* caller) {
    if (!callback) {
        say(kError, "  [ERROR]: %s: failed to add NULL callback. userdata %p\n", caller, userData);
        return 1;
    }
    std::lock_guard<std::mutex> guard(lock);
    info.callback = callback;
    info.userData = userData;
    return 0;
}

// A copy taken under the lock, so that the call runs without it.
template <typename Info>
Info snapshot(std::mutex& lock, const Info& info) {
    std::lock_guard<std::mutex> guard(lock);
    return info;
}

template <typename Info>
int dropCallback(std::mutex& lock, Info& info, void* userData) {
    std::lock_guard<std::mutex> guard(lock);
    if (info.userData == userData) {
        info.callback = nullptr;
        info.userData = nullptr;
    }
    return 0;
}

}  // namespace

int PVPushNotificationMsgBus::addConnectCallback(PVMsgBusConnectCallback callback, void* userData) {
    return setCallback(mCallbackLock, mConnectCallback, callback, userData, __func__);
}
int PVPushNotificationMsgBus::addDisconnectCallback(PVMsgBusDisconnectCallback callback, void* userData) {
    return setCallback(mCallbackLock, mDisconnectCallback, callback, userData, __func__);
}
int PVPushNotificationMsgBus::addPublishCallback(PVMsgBusPublishCallback callback, void* userData) {
    return setCallback(mCallbackLock, mPublishCallback, callback, userData, __func__);
}
int PVPushNotificationMsgBus::removeConnectCallback(void* userData) {
    return dropCallback(mCallbackLock, mConnectCallback, userData);
}
int PVPushNotificationMsgBus::removeDisconnectCallback(void* userData) {
    return dropCallback(mCallbackLock, mDisconnectCallback, userData);
}
int PVPushNotificationMsgBus::removePublishCallback(void* userData) {
    return dropCallback(mCallbackLock, mPublishCallback, userData);
}
int PVPushNotificationMsgBus::removeMessageReceiptCallback(void* userData) {
    return dropCallback(mCallbackLock, mMessageCallback, userData);
}

void PVPushNotificationMsgBus::onConnectHandler(mosquitto*, void* self, int result) {
    auto* bus = static_cast<PVPushNotificationMsgBus*>(self);
    // A refused session (CONNACK not 0) is not a connection.
    bus->mConnected = result == 0;
    const PVMsgBusConnectCallbackInfo info = snapshot(bus->mCallbackLock, bus->mConnectCallback);
    if (info.callback)
        info.callback(info.userData, result);
}

void PVPushNotificationMsgBus::onDisconnectHandler(mosquitto*, void* self, int reason) {
    auto* bus = static_cast<PVPushNotificationMsgBus*>(self);
    say(kInfo, "   [INFO]: %s: called (forced=%d)\n", __func__, reason);
    bus->mConnected = false;
    // What the lost session did not acknowledge never will be.
    bus->clearRequests();
    const PVMsgBusDisconnectCallbackInfo info = snapshot(bus->mCallbackLock, bus->mDisconnectCallback);
    if (info.callback)
        info.callback(info.userData, reason);
}

void PVPushNotificationMsgBus::onMessageHandler(mosquitto*, void* self, const mosquitto_message* message) {
    auto* bus = static_cast<PVPushNotificationMsgBus*>(self);
    if (!message->payload)
        say(kError, "  [ERROR]: %s() NULL message payload\n", __func__);
    PVMsgBusMessage copy(static_cast<const uint8_t*>(message->payload), message->payloadlen, message->qos,
                         message->retain ? 1 : 0);
    std::string topic = message->topic ? message->topic : "";
    const PVMsgBusMessageReceiptCallbackInfo info = snapshot(bus->mCallbackLock, bus->mMessageCallback);
    if (!info.callback)
        return;
    bool matches = info.topic.empty();
    if (!matches && mosquitto_topic_matches_sub(info.topic.c_str(), topic.c_str(), &matches) != MOSQ_ERR_SUCCESS)
        matches = false;
    if (matches)
        info.callback(info.userData, topic, copy, message->mid);
}

void PVPushNotificationMsgBus::onPublishHandler(mosquitto*, void* self, int mid) {
    auto* bus = static_cast<PVPushNotificationMsgBus*>(self);
    const PVMsgBusPublishCallbackInfo info = snapshot(bus->mCallbackLock, bus->mPublishCallback);
    if (info.callback)
        info.callback(info.userData, mid);
}

void PVPushNotificationMsgBus::onAckHandler(mosquitto*, void* self, int) {
    static_cast<PVPushNotificationMsgBus*>(self)->acknowledged();
}

void PVPushNotificationMsgBus::onSubscribeHandler(mosquitto* m, void* self, int mid, int, const int*) {
    onAckHandler(m, self, mid);
}

void PVPushNotificationMsgBus::requestSent() {
    std::lock_guard<std::mutex> lock(mAckLock);
    ++mUnacknowledged;
}

void PVPushNotificationMsgBus::acknowledged() {
    {
        std::lock_guard<std::mutex> lock(mAckLock);
        if (mUnacknowledged > 0)
            --mUnacknowledged;
    }
    mAckChanged.notify_all();
}

void PVPushNotificationMsgBus::clearRequests() {
    {
        std::lock_guard<std::mutex> lock(mAckLock);
        mUnacknowledged = 0;
    }
    mAckChanged.notify_all();
}

bool PVPushNotificationMsgBus::waitForAcknowledgements() {
    std::unique_lock<std::mutex> lock(mAckLock);
    return mAckChanged.wait_for(lock, std::chrono::milliseconds(kAckWaitMs), [this] { return mUnacknowledged == 0; });
}

#include "PVMsgBusPrivate.h"

#include <mosquitto.h>
#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "kavro/kcore/KCoreAutoLock.h"
#include "MsgBusLog.h"
#include "PVMsgBusClient.h"

// Serialises the MQTT library's initialisation across all buses.
kcore::Mutex gSslMutex;

namespace {

const int kKeepAliveSeconds = 60;
const int kQos2 = 2;

// Calls in progress from a bus into callbacks and clients, by target (the
// user data or client). A client waits here before it goes away, so that a
// dispatch working on a copied list never calls into a destroyed object.
struct ActiveCall {
    void* target;
    pthread_t thread;
    bool quit;
};
std::mutex gCallsMutex;
std::condition_variable gCallsCond;
std::vector<ActiveCall> gCalls;

void registerCall(void* target, bool quit) {
    std::lock_guard<std::mutex> lock(gCallsMutex);
    gCalls.push_back(ActiveCall{target, pthread_self(), quit});
}

void unregisterCall(void* target) {
    std::lock_guard<std::mutex> lock(gCallsMutex);
    pthread_t self = pthread_self();
    for (auto it = gCalls.begin(); it != gCalls.end(); ++it) {
        if (it->target == target && pthread_equal(it->thread, self)) {
            gCalls.erase(it);
            break;
        }
    }
    gCallsCond.notify_all();
}

bool sameInfo(const PVMsgBusConnectCallbackInfo& a, const PVMsgBusConnectCallbackInfo& b) {
    return a.callback == b.callback && a.userData == b.userData;
}
bool sameInfo(const PVMsgBusDisconnectCallbackInfo& a, const PVMsgBusDisconnectCallbackInfo& b) {
    return a.callback == b.callback && a.userData == b.userData;
}
bool sameInfo(const PVMsgBusPublishCallbackInfo& a, const PVMsgBusPublishCallbackInfo& b) {
    return a.callback == b.callback && a.userData == b.userData;
}
bool sameInfo(const PVMsgBusMessageReceiptCallbackInfo& a, const PVMsgBusMessageReceiptCallbackInfo& b) {
    return a.callback == b.callback && a.userData == b.userData && a.qos == b.qos && a.topic == b.topic;
}
bool sameInfo(PVMsgBusClient* a, PVMsgBusClient* b) { return a == b; }

void* targetOf(PVMsgBusClient* c) { return c; }
template <class Info>
void* targetOf(const Info& info) {
    return info.userData;
}

template <class Info>
bool removeFirst(std::list<Info>& list, const Info& info) {
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (sameInfo(*it, info)) {
            list.erase(it);
            return true;
        }
    }
    return false;
}

int remainingMs(std::chrono::steady_clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

// Calls fn(entry) for each entry of a copy of a callback list, outside the
// callback lock. An entry removed meanwhile is skipped; each call is
// registered so that its target can wait for it to end.
template <class Info, class Fn>
static void dispatchCopy(kcore::Mutex& lock, std::list<Info>& live, unsigned long& removals,
                         const std::vector<Info>& copy, unsigned long generation, bool quit, Fn fn) {
    for (const Info& info : copy) {
        {
            kcore::AutoLock guard(&lock);
            if (removals != generation &&
                std::none_of(live.begin(), live.end(), [&](const Info& l) { return sameInfo(l, info); })) {
                continue;
            }
            registerCall(targetOf(info), quit);
        }
        fn(info);
        unregisterCall(targetOf(info));
    }
}

// Copies a whole list under the lock and dispatches the copy.
template <class Info, class Fn>
static void dispatchList(kcore::Mutex& lock, std::list<Info>& live, unsigned long& removals, bool quit, Fn fn) {
    std::vector<Info> copy;
    unsigned long generation;
    {
        kcore::AutoLock guard(&lock);
        if (live.empty()) {
            return;
        }
        copy.assign(live.begin(), live.end());
        generation = removals;
    }
    dispatchCopy(lock, live, removals, copy, generation, quit, fn);
}

void PVMsgBusPrivate::waitForCallsInto(void* userData, bool includeQuit) {
    std::unique_lock<std::mutex> lock(gCallsMutex);
    pthread_t self = pthread_self();
    gCallsCond.wait(lock, [&] {
        return std::none_of(gCalls.begin(), gCalls.end(), [&](const ActiveCall& c) {
            return c.target == userData && !pthread_equal(c.thread, self) && (includeQuit || !c.quit);
        });
    });
}

PVMsgBusPrivate::PVMsgBusPrivate(const std::string& clientId, const std::string& host, int port,
                                 const PVMsgBusEncryptionData& enc)
    : mClientId(clientId), mHost(host), mPort(port) {
    char topic[1024];
    snprintf(topic, sizeof topic, "kavro/%s/command/quit", mClientId.c_str());
    mQuitTopic = topic;

    {
        kcore::AutoLock lock(&gSslMutex);
        int rc = mosquitto_lib_init();
        if (rc != MOSQ_ERR_SUCCESS) {
            PVMSGBUS_ERROR("  [ERROR]: %s: mosquitto_lib_init() err, returned (%d)\n", "PVMsgBusPrivate", rc);
            mLibInitialised = false;
            return;
        }
        mLibInitialised = true;
        mMosquitto = mosquitto_new(mClientId.c_str(), true, this);
        if (!mMosquitto) {
            PVMSGBUS_ERROR("  [ERROR]: %s: mosquitto_new() error: mClientId '%s'\n", "PVMsgBusPrivate",
                           mClientId.c_str());
            return;
        }
        // Bus messages are small and often answered at once: without this,
        // Nagle's algorithm and delayed acknowledgements hold every step of
        // the QoS 2 handshake back by tens of milliseconds.
        mosquitto_int_option(mMosquitto, MOSQ_OPT_TCP_NODELAY, 1);
    }
    mosquitto_connect_callback_set(mMosquitto, &PVMsgBusPrivate::onConnect);
    mosquitto_disconnect_callback_set(mMosquitto, &PVMsgBusPrivate::onDisconnect);
    mosquitto_message_callback_set(mMosquitto, &PVMsgBusPrivate::onMessage);
    mosquitto_publish_callback_set(mMosquitto, &PVMsgBusPrivate::onPublish);

    auto given = [](const std::string& s) { return s.empty() ? nullptr : s.c_str(); };
    const char* caFile = given(enc.mCAFile);
    const char* caPath = given(enc.mCAPath);
    const char* certFile = given(enc.mCertFile);
    const char* keyFile = given(enc.mKeyFile);
    if (caFile || caPath || certFile || keyFile) {
        int (*pwCallback)(char*, int, int, void*) = nullptr;
        if (!enc.mKeyPassword.empty()) {
            mKeyPassword = enc.mKeyPassword;
            pwCallback = &PVMsgBusPrivate::onPassword;
        }
        int rc = mosquitto_tls_set(mMosquitto, caFile, caPath, certFile, keyFile, pwCallback);
        if (rc != MOSQ_ERR_SUCCESS) {
            PVMSGBUS_ERROR("  [ERROR]: %s() mosquitto_tls_set error %d setting SSL/TLS settings\n",
                           "PVMsgBusPrivate", rc);
        }
    }
}

PVMsgBusPrivate::~PVMsgBusPrivate() {
    if (mConnected) {
        disconnect();
    } else if (mMosquitto && mLoopRunning) {
        stopNetworkThread();
    }
    std::list<PVMsgBusClient*> clients;
    {
        kcore::AutoLock lock(&mcallbackmutex);
        clients.swap(mClients);
        ++mRemovals;
    }
    // Clients outlive their bus only by mistake; make them forget it.
    for (PVMsgBusClient* c : clients) {
        c->onBusDestroyed(this);
    }
    if (mMosquitto) {
        mosquitto_destroy(mMosquitto);
        mMosquitto = nullptr;
    }
    // Scrub the pass phrase before the memory is released.
    std::fill(mKeyPassword.begin(), mKeyPassword.end(), '\0');
}

int PVMsgBusPrivate::onPassword(char* buf, int size, int, void* userData) {
    if (!buf || !userData || size < 1) {
        PVMSGBUS_ERROR("  [ERROR]: %s() NULL user_data %p or buf %p\n", "onPassword", userData, (void*)buf);
        return 0;
    }
    // The library passes its own instance; the session is that instance's
    // user data.
    PVMsgBusPrivate* self = static_cast<PVMsgBusPrivate*>(mosquitto_userdata(static_cast<mosquitto*>(userData)));
    if (!self) {
        PVMSGBUS_ERROR("  [ERROR]: %s() NULL user_data %p or buf %p\n", "onPassword", (void*)self, (void*)buf);
        return 0;
    }
    const std::string& pw = self->mKeyPassword;
    if (static_cast<int>(pw.size()) >= size) {
        PVMSGBUS_ERROR("  [ERROR]: %s() size %d not sufficient for password len %d\n", "onPassword", size,
                       (int)pw.size());
    }
    size_t n = std::min(pw.size(), static_cast<size_t>(size - 1));
    pw.copy(buf, n);
    buf[n] = '\0';
    buf[size - 1] = '\0';
    return static_cast<int>(n);
}

std::string PVMsgBusPrivate::presenceTopic() const {
    char topic[1024];
    snprintf(topic, sizeof topic, "kavro/%s/status/presence", mClientId.c_str());
    return topic;
}

std::string PVMsgBusPrivate::presenceRecord(bool present, bool error, bool busy) const {
    char rec[1024];
    snprintf(rec, sizeof rec, "{\"component\":\"%s\",\"present\":%s,\"error\":%s,\"busy\":%s}", mClientId.c_str(),
             present ? "true" : "false", error ? "true" : "false", busy ? "true" : "false");
    return rec;
}

// Publishes the presence record (retained, QoS 2, with its NUL). With
// waitForAck, waits up to kPresenceAckTimeoutMs for the broker's
// acknowledgement. Called with or without mmsgmutex held (it is recursive).
int PVMsgBusPrivate::publishPresence(const char* op, bool present, bool error, bool busy, bool waitForAck) {
    const std::string topic = presenceTopic();
    const std::string rec = presenceRecord(present, error, busy);
    kcore::AutoLock lock(&mmsgmutex);
    int mid = -1;
    int rc = mosquitto_publish(mMosquitto, &mid, topic.c_str(), static_cast<int>(rec.size() + 1), rec.c_str(),
                               kQos2, true);
    if (rc != MOSQ_ERR_SUCCESS) {
        mLastError = rc;
        PVMSGBUS_ERROR("  [ERROR]: %s() mosquitto_publish error %d publishing presence (mid=%d) topic (%s) msg (%s)\n",
                       op, rc, mid, topic.c_str(), rec.c_str());
        return 1;
    }
    if (!waitForAck) {
        return 0;
    }
    mAwaitedMid = mid;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPresenceAckTimeoutMs);
    while (mAwaitedMid == mid) {
        int w = mmsgcond.relWait(&mmsgmutex, remainingMs(deadline));
        if (w != 0 && mAwaitedMid == mid) {
            PVMSGBUS_ERROR("  [ERROR]: %s() error cond waiting on msg condition\n", op);
            mAwaitedMid = -1;
            return 1;
        }
    }
    return 0;
}

int PVMsgBusPrivate::connect() {
    if (!mMosquitto) {
        PVMSGBUS_ERROR("  [ERROR]: %s() mMosquitto is NULL\n", "connect");
        return 1;
    }
    mmutex.lock();
    if (mLastWillEnabled) {
        const std::string topic = presenceTopic();
        const std::string rec = presenceRecord(false, true, false);
        int rc = mosquitto_will_set(mMosquitto, topic.c_str(), static_cast<int>(rec.size() + 1), rec.c_str(), kQos2,
                                    true);
        if (rc != MOSQ_ERR_SUCCESS) {
            PVMSGBUS_ERROR("  [ERROR]: %s: mosquitto error setting will ret: %d\n", "connect", rc);
            mmutex.unlock();
            return 1;
        }
    } else {
        mosquitto_will_clear(mMosquitto);
    }
    mConnackSeen = false;
    mConnackResult = -1;
    mDisconnectSeen = false;
    int rc = mosquitto_connect(mMosquitto, mHost.c_str(), mPort, kKeepAliveSeconds);
    if (rc != MOSQ_ERR_SUCCESS) {
        mLastError = rc;
        PVMSGBUS_ERROR("  [ERROR]: %s: mosquitto_connect error ret: %d Host %s Port %d\n", "connect", rc,
                       mHost.c_str(), mPort.load());
        mmutex.unlock();
        return 1;
    }
    if (!mLoopRunning) {
        rc = mosquitto_loop_start(mMosquitto);
        if (rc != MOSQ_ERR_SUCCESS) {
            mLastError = rc;
            PVMSGBUS_ERROR("  [ERROR]: %s() mosquitto_loop_start error returns %d\n", "connect", rc);
            mmutex.unlock();
            mosquitto_disconnect(mMosquitto);
            return 1;
        }
        mLoopRunning = true;
    }
    // Wait, for a bounded time, for the broker's answer.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(mConnectTimeoutMs);
    while (!mConnackSeen && !mDisconnectSeen) {
        int left = remainingMs(deadline);
        if (left == 0) {
            break;
        }
        int w = mcond.relWait(&mmutex, left);
        if (w != 0 && w != 100) {
            PVMSGBUS_ERROR("  [ERROR]: %s() error kcore_cond_wait err=%d\n", "connect", w);
            break;
        }
    }
    const bool accepted = mConnackSeen && mConnackResult == 0;
    const int result = mConnackSeen ? mConnackResult : -1;
    mmutex.unlock();
    if (!accepted) {
        PVMSGBUS_ERROR("  [ERROR]: %s: broker did not accept the connection (result %d) Host %s Port %d\n", "connect",
                       result, mHost.c_str(), mPort.load());
        stopNetworkThread();
        return 1;
    }
    return 0;
}

// Ends the MQTT connection and the network thread. Never called with mmutex
// held: the network thread takes it to signal the disconnect.
void PVMsgBusPrivate::stopNetworkThread() {
    mosquitto_disconnect(mMosquitto);
    if (mLoopRunning) {
        int rc = mosquitto_loop_stop(mMosquitto, false);
        if (rc != MOSQ_ERR_SUCCESS) {
            mLastError = rc;
            PVMSGBUS_ERROR("  [ERROR]: %s() error mosquitto_loop_stop returns %d\n", "disconnect", rc);
        }
        mLoopRunning = false;
    }
    mConnected = false;
}

void PVMsgBusPrivate::onConnect(struct mosquitto* m, void* userData, int result) {
    PVMsgBusPrivate* self = static_cast<PVMsgBusPrivate*>(userData);
    if (!self) {
        PVMSGBUS_ERROR("  [ERROR]: %s: user_data is NULL\n", "onConnect");
        return;
    }
    if (result == 0) {
        self->mConnected = true;
        if (self->mQuitTopicEnabled) {
            int rc = mosquitto_subscribe(m, nullptr, self->mQuitTopic.c_str(), kQos2);
            if (rc != MOSQ_ERR_SUCCESS) {
                PVMSGBUS_ERROR("  [ERROR]: %s: mosquitto_subscribe error %d quittopic %s\n", "onConnect", rc,
                               self->mQuitTopic.c_str());
            }
        }
        if (self->mPresenceEnabled) {
            self->publishPresence("onConnect", true, false, self->mBusy, false);
        }
    }
    dispatchList(self->mcallbackmutex, self->mConnectCallbacks, self->mRemovals, false,
                 [&](const PVMsgBusConnectCallbackInfo& cb) { cb.callback(cb.userData, result); });
    kcore::AutoLock lock(&self->mmutex);
    self->mConnackSeen = true;
    self->mConnackResult = result;
    self->mcond.broadcast();
}

void PVMsgBusPrivate::onDisconnect(struct mosquitto*, void* userData, int reason) {
    PVMsgBusPrivate* self = static_cast<PVMsgBusPrivate*>(userData);
    if (!self) {
        PVMSGBUS_ERROR("  [ERROR]: %s: user_data is NULL\n", "onDisconnect");
        return;
    }
    self->mConnected = false;
    PVMSGBUS_LOG(msgbus_log::kInfo, "   [INFO]: %s: called (forced=%d)\n", "onDisconnect", reason);
    dispatchList(self->mcallbackmutex, self->mDisconnectCallbacks, self->mRemovals, false,
                 [&](const PVMsgBusDisconnectCallbackInfo& cb) { cb.callback(cb.userData, reason); });
    PVMSGBUS_LOG(msgbus_log::kInfo, "   [INFO]: %s() signalling disconnect\n", "onDisconnect");
    kcore::AutoLock lock(&self->mmutex);
    self->mDisconnectSeen = true;
    self->mcond.broadcast();
}

void PVMsgBusPrivate::onPublish(struct mosquitto*, void* userData, int mid) {
    PVMsgBusPrivate* self = static_cast<PVMsgBusPrivate*>(userData);
    if (!self) {
        PVMSGBUS_ERROR("  [ERROR]: %s() user_data is NULL\n", "onPublish");
        return;
    }
    {
        kcore::AutoLock lock(&self->mmsgmutex);
        if (mid == self->mAwaitedMid) {
            self->mAwaitedMid = -1;
            self->mmsgcond.broadcast();
        }
    }
    dispatchList(self->mcallbackmutex, self->mPublishCallbacks, self->mRemovals, false,
                 [&](const PVMsgBusPublishCallbackInfo& cb) { cb.callback(cb.userData, mid); });
}

void PVMsgBusPrivate::onMessage(struct mosquitto*, void* userData, const struct mosquitto_message* msg) {
    PVMsgBusPrivate* self = static_cast<PVMsgBusPrivate*>(userData);
    if (!self || !msg || !msg->topic) {
        PVMSGBUS_ERROR("  [ERROR]: %s() NULL user_data %p or mosq msg %p\n", "onMessage", userData, (const void*)msg);
        return;
    }
    PVMsgBusMessage message(static_cast<const uint8_t*>(msg->payload), msg->payload ? msg->payloadlen : 0,
                            msg->qos, msg->retain ? 1 : 0);
    std::string topic(msg->topic);

    std::vector<PVMsgBusMessageReceiptCallbackInfo> matching;
    unsigned long generation;
    {
        kcore::AutoLock lock(&self->mcallbackmutex);
        for (const auto& entry : self->mReceiptCallbacks) {
            bool match = entry.topic.empty();
            if (!match) {
                mosquitto_topic_matches_sub(entry.topic.c_str(), msg->topic, &match);
            }
            if (match) {
                matching.push_back(entry);
            }
        }
        generation = self->mRemovals;
    }
    dispatchCopy(self->mcallbackmutex, self->mReceiptCallbacks, self->mRemovals, matching, generation, false,
                 [&](const PVMsgBusMessageReceiptCallbackInfo& cb) {
                     cb.callback(cb.userData, topic, message, msg->mid);
                 });

    if (self->mQuitTopicEnabled && topic == self->mQuitTopic) {
        PVMSGBUS_LOG(msgbus_log::kInfo, "   [INFO]: %s() received quit message, signaling runloop condition\n\n",
                     "onMessage");
        self->stopRunloop();
    }
}

int PVMsgBusPrivate::disconnect() {
    if (!mMosquitto) {
        PVMSGBUS_ERROR("  [ERROR]: %s() msgbus object is NULL\n", "disconnect");
        return 1;
    }
    if (mPresenceEnabled && mConnected) {
        publishPresence("disconnect", false, false, mBusy, true);
    }
    int result = 0;
    int rc;
    {
        kcore::AutoLock lock(&mmutex);
        mDisconnectSeen = false;
        rc = mosquitto_disconnect(mMosquitto);
    }
    // Clients are stopped outside every bus lock: their handlers may still
    // call into the bus while their threads wind down.
    quitAllClients();
    {
        kcore::AutoLock lock(&mmutex);
        if (rc != MOSQ_ERR_SUCCESS) {
            mLastError = rc;
            PVMSGBUS_ERROR("  [ERROR]: %s() error mosquitto_disconnect returns %d\n", "disconnect", rc);
            result = 1;
        } else {
            auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDisconnectTimeoutMs);
            while (!mDisconnectSeen && mLoopRunning) {
                int left = remainingMs(deadline);
                if (left == 0 || mcond.relWait(&mmutex, left) == 1) {
                    PVMSGBUS_ERROR("  [ERROR]: %s() error kcore_cond_wait err=%d\n", "disconnect", 100);
                    break;
                }
            }
        }
    }
    PVMSGBUS_LOG(msgbus_log::kNotice, " [NOTICE]: %s() disconnect has been signalled\n", "disconnect");
    if (mLoopRunning) {
        rc = mosquitto_loop_stop(mMosquitto, false);
        mLoopRunning = false;
        if (rc != MOSQ_ERR_SUCCESS) {
            mLastError = rc;
            PVMSGBUS_ERROR("  [ERROR]: %s() error mosquitto_loop_stop returns %d\n", "disconnect", rc);
            return 1;
        }
    }
    mConnected = false;
    return result;
}

int PVMsgBusPrivate::quitAllClients() {
    dispatchList(mcallbackmutex, mClients, mRemovals, true, [](PVMsgBusClient* c) { c->onQuit(); });
    return 0;
}

int PVMsgBusPrivate::runloop() {
    {
        kcore::AutoLock lock(&mrunloopmutex);
        if (mRunloopQuit) {
            PVMSGBUS_LOG(msgbus_log::kNotice, " [NOTICE]: %s: quitting now!\n", "runloop");
            mRunloopQuit = false;
        } else {
            while (!mRunloopQuit) {
                int rc = mrunloopcond.wait(&mrunloopmutex);
                if (rc != 0) {
                    PVMSGBUS_ERROR("  [ERROR]: %s() error kcore_cond_wait runloop err=%d\n", "runloop", rc);
                }
            }
            PVMSGBUS_LOG(msgbus_log::kNotice, " [NOTICE]: %s: quitting because condition signalled!\n", "runloop");
        }
    }
    quitAllClients();
    return 0;
}

int PVMsgBusPrivate::stopRunloop() {
    kcore::AutoLock lock(&mrunloopmutex);
    mRunloopQuit = true;
    mrunloopcond.broadcast();
    return 0;
}

int PVMsgBusPrivate::publish(const std::string& topic, PVMsgBusMessage& message, int* mid) {
    PVMSGBUS_LOG(msgbus_log::kNoise, "  [NOISE]: Publishing %s\n", topic.c_str());
    if (!mMosquitto) {
        PVMSGBUS_ERROR("  [ERROR]: %s() mMosquitto object is NULL\n", "publish");
        return 1;
    }
    const int length = message.getMessageLength();
    int rc = mosquitto_publish(mMosquitto, mid, topic.c_str(), length, message.getMessageBytes(), message.getQos(),
                               message.getRetain() != 0);
    if (rc == MOSQ_ERR_SUCCESS) {
        return 0;
    }
    mLastError = rc;
    // Payloads may carry credentials: name the size, never the bytes.
    PVMSGBUS_ERROR("  [ERROR]: %s: mosquitto_publish error ret: %d messageId %d topic %s size %d qos %d retain %d\n",
                   "publish", rc, mid ? *mid : -101, topic.c_str(), length, (int)message.getQos(),
                   (int)message.getRetain());
    return 1;
}

int PVMsgBusPrivate::clearRetainedTopic(const std::string& topic) {
    if (!mMosquitto) {
        PVMSGBUS_ERROR("  [ERROR]: %s() mMosquitto object is NULL\n", "clearRetainedTopic");
        return 1;
    }
    int mid = 0;
    int rc = mosquitto_publish(mMosquitto, &mid, topic.c_str(), 0, nullptr, kQos2, true);
    if (rc != MOSQ_ERR_SUCCESS) {
        mLastError = rc;
        PVMSGBUS_ERROR("  [ERROR]: Trying to clear retained topic %s\n", topic.c_str());
        return 1;
    }
    return 0;
}

int PVMsgBusPrivate::publishQuitTopic(const std::string& component) {
    if (!mQuitTopicEnabled) {
        return 1;
    }
    if (!mMosquitto) {
        PVMSGBUS_ERROR("  [ERROR]: %s() mMosquitto object is NULL\n", "publishQuitTopic");
        return 1;
    }
    char topic[1024];
    snprintf(topic, sizeof topic, "kavro/%s/command/quit", component.c_str());
    PVMsgBusMessage quit(std::string("quit"), kQos2, 0);
    return publish(topic, quit, nullptr);
}

int PVMsgBusPrivate::subscribe(const std::string& topic, PVMsgBusMessageReceiptCallback callback, void* userData,
                               int qos) {
    if (!mMosquitto) {
        PVMSGBUS_ERROR("  [ERROR]: %s() mMosquitto object is NULL\n", "subscribe");
        return 1;
    }
    if (topic.empty()) {
        // The broker drops a connection that subscribes to an empty filter.
        PVMSGBUS_ERROR("  [ERROR]: %s: mosquitto_subscribe error ret: %d topic %s qos %d\n", "subscribe",
                       MOSQ_ERR_INVAL, topic.c_str(), qos);
        return 1;
    }
    {
        kcore::AutoLock lock(&mcallbackmutex);
        mReceiptCallbacks.push_back(PVMsgBusMessageReceiptCallbackInfo{topic, callback, userData, qos});
    }
    int rc = mosquitto_subscribe(mMosquitto, nullptr, topic.c_str(), qos);
    if (rc != MOSQ_ERR_SUCCESS) {
        mLastError = rc;
        PVMSGBUS_ERROR("  [ERROR]: %s: mosquitto_subscribe error ret: %d topic %s qos %d\n", "subscribe", rc,
                       topic.c_str(), qos);
        return 1;
    }
    return 0;
}

int PVMsgBusPrivate::unsubscribe(const std::string& topic, PVMsgBusMessageReceiptCallback callback, void* userData,
                                 int qos) {
    if (!mMosquitto) {
        PVMSGBUS_ERROR("  [ERROR]: %s() mMosquitto object is NULL\n", "unsubscribe");
        return 1;
    }
    bool stillUsed;
    {
        kcore::AutoLock lock(&mcallbackmutex);
        if (removeFirst(mReceiptCallbacks, PVMsgBusMessageReceiptCallbackInfo{topic, callback, userData, qos})) {
            ++mRemovals;
        }
        // The broker holds one subscription per filter for the whole
        // session: keep it while another entry still listens on the filter.
        stillUsed = std::any_of(mReceiptCallbacks.begin(), mReceiptCallbacks.end(),
                                [&](const PVMsgBusMessageReceiptCallbackInfo& e) { return e.topic == topic; });
    }
    if (stillUsed) {
        return 0;
    }
    int mid = 0;
    int rc = mosquitto_unsubscribe(mMosquitto, &mid, topic.c_str());
    if (rc != MOSQ_ERR_SUCCESS) {
        mLastError = rc;
        if (rc != MOSQ_ERR_NO_CONN) {
            PVMSGBUS_ERROR("  [ERROR]: %s: mosquitto_unsubscribe error ret: %d topic %s mid %d\n", "unsubscribe", rc,
                           topic.c_str(), mid);
        }
        return 1;
    }
    return 0;
}

int PVMsgBusPrivate::dropReceiptEntry(const std::string& topic, PVMsgBusMessageReceiptCallback callback,
                                      void* userData, int qos) {
    kcore::AutoLock lock(&mcallbackmutex);
    if (removeFirst(mReceiptCallbacks, PVMsgBusMessageReceiptCallbackInfo{topic, callback, userData, qos})) {
        ++mRemovals;
        return 0;
    }
    return 1;
}

int PVMsgBusPrivate::addClient(PVMsgBusClient* client) {
    if (!client) {
        return 1;
    }
    kcore::AutoLock lock(&mcallbackmutex);
    mClients.push_back(client);
    return 0;
}

int PVMsgBusPrivate::removeClient(PVMsgBusClient* client) {
    kcore::AutoLock lock(&mcallbackmutex);
    if (removeFirst(mClients, client)) {
        ++mRemovals;
        return 0;
    }
    return 1;
}

template <class Info>
static int addCallback(kcore::Mutex& lock, std::list<Info>& list, const Info& info, const char* op) {
    if (!info.callback) {
        PVMSGBUS_ERROR("  [ERROR]: %s: failed to add NULL callback. userdata %p\n", op, info.userData);
        return 0;
    }
    kcore::AutoLock guard(&lock);
    list.push_back(info);
    return 0;
}

int PVMsgBusPrivate::addConnectCallback(PVMsgBusConnectCallback callback, void* userData) {
    return addCallback(mcallbackmutex, mConnectCallbacks, PVMsgBusConnectCallbackInfo{callback, userData},
                       "addConnectCallback");
}

int PVMsgBusPrivate::addDisconnectCallback(PVMsgBusDisconnectCallback callback, void* userData) {
    return addCallback(mcallbackmutex, mDisconnectCallbacks, PVMsgBusDisconnectCallbackInfo{callback, userData},
                       "addDisconnectCallback");
}

int PVMsgBusPrivate::addPublishCallback(PVMsgBusPublishCallback callback, void* userData) {
    return addCallback(mcallbackmutex, mPublishCallbacks, PVMsgBusPublishCallbackInfo{callback, userData},
                       "addPublishCallback");
}

int PVMsgBusPrivate::removeConnectCallback(PVMsgBusConnectCallback callback, void* userData) {
    kcore::AutoLock lock(&mcallbackmutex);
    mRemovals += removeFirst(mConnectCallbacks, PVMsgBusConnectCallbackInfo{callback, userData});
    return 0;
}

int PVMsgBusPrivate::removeDisconnectCallback(PVMsgBusDisconnectCallback callback, void* userData) {
    kcore::AutoLock lock(&mcallbackmutex);
    mRemovals += removeFirst(mDisconnectCallbacks, PVMsgBusDisconnectCallbackInfo{callback, userData});
    return 0;
}

int PVMsgBusPrivate::removePublishCallback(PVMsgBusPublishCallback callback, void* userData) {
    kcore::AutoLock lock(&mcallbackmutex);
    mRemovals += removeFirst(mPublishCallbacks, PVMsgBusPublishCallbackInfo{callback, userData});
    return 0;
}

int PVMsgBusPrivate::setBusyFlag(bool busy) {
    mBusy = busy;
    if (!mMosquitto) {
        return 1;
    }
    return publishPresence("setBusyFlag", true, false, busy, false);
}

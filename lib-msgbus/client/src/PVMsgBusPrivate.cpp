/*
 * Runs one MQTT session on libmosquitto and spreads its events to callbacks and clients. connect
 * starts the library's network thread and waits on mcond until onConnect or onDisconnect reports
 * back; messages, acknowledgements and connection changes arrive on that thread and are dispatched
 * from copied lists with no list lock held. mcallbackmutex guards the lists and mRemovals, mmutex
 * the handshake flags, mmsgmutex the acknowledged ids and mrunloopmutex the quit flag. To retire a
 * target, remove its entries first and then call waitForCallsInto. disconnect announces the
 * absence, quits the clients and ends the thread.
 */
#include "PVMsgBusPrivate.h"

#include <mosquitto.h>
#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "MsgBusLog.h"
#include "kavro/kcore/KCoreAutoLock.h"
#include "kavro/msgbus/BusCredentials.h"
#include "kavro/msgbus/MsgBusResult.h"
#include "kavro/msgbus/PVMsgBusClient.h"

using PVMessageBus::kMsgBusFailure;
using PVMessageBus::kMsgBusSuccess;

// Serialises the MQTT library's initialisation across all buses.
kcore::Mutex gSslMutex;

namespace {

// With MQTT's rule of one and a half keep-alive periods, a broker that hears nothing for 90
// seconds treats the client as lost and publishes its last will.
const int kKeepAliveSeconds = 60;
const int kQos2 = 2;
// Acknowledged ids kept for waiters; older ones are dropped beyond this.
const size_t kMaxAckedMids = 1024;

// Calls in progress from a bus into callbacks and clients, by target (the
// user data or client). A client waits here before it goes away, so that a
// dispatch working on a copied list never calls into a destroyed object.
struct ActiveCall {
    void* target;
    pthread_t thread;
    // Set for calls made by quitAllClients, so that a waiter can choose not to wait for those.
    bool quit;
};
kcore::Mutex gCallsMutex;
kcore::Condition gCallsCond;     // with gCallsMutex
std::vector<ActiveCall> gCalls;  // guarded by gCallsMutex

// dispatchCopy calls this with the list lock held, so the lock order is list lock first,
// gCallsMutex second. Code holding gCallsMutex must not take a list lock.
void registerCall(void* target, bool quit) {
    kcore::AutoLock lock(&gCallsMutex);
    gCalls.push_back(ActiveCall{target, pthread_self(), quit});
}

void unregisterCall(void* target) {
    kcore::AutoLock lock(&gCallsMutex);
    pthread_t self = pthread_self();
    for (auto it = gCalls.begin(); it != gCalls.end(); ++it) {
        // One entry goes per finished call. If a callback leads to a nested call into the same
        // target on the same thread, two entries exist and the outer call stays registered until
        // it ends too.
        if (it->target == target && pthread_equal(it->thread, self)) {
            gCalls.erase(it);
            break;
        }
    }
    // Waiters wait for different targets on one condition, so all are woken and each checks its
    // own.
    gCallsCond.broadcast();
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
    // Topic and QoS count as part of the identity: the same callback and user data on two filters
    // are two entries, and a removal has to name the QoS that was used to subscribe.
    return a.callback == b.callback && a.userData == b.userData && a.qos == b.qos && a.topic == b.topic;
}
bool sameInfo(PVMsgBusClient* a, PVMsgBusClient* b) {
    return a == b;
}

// A client is its own target. Overload resolution prefers this plain function to the template
// below, which would look for a userData member.
void* targetOf(PVMsgBusClient* c) {
    return c;
}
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

// Rounds down to whole milliseconds and never goes below 0: 0.9 ms left gives 0, which the callers
// treat as expired.
int remainingMs(std::chrono::steady_clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Calls fn(entry) for each entry of a copy of a callback list, outside the
// callback lock. An entry removed meanwhile is skipped; each call is
// registered (while the list lock is held, so that a target that has left
// the list and waited for its calls is never called afterwards) so that its
// target can wait for it to end.
template <class Info, class Fn>
void dispatchCopy(kcore::Mutex& lock, std::list<Info>& live, unsigned long& removals, const std::vector<Info>& copy,
                  unsigned long generation, bool quit, Fn fn) {
    for (const Info& info : copy) {
        {
            kcore::AutoLock guard(&lock);
            // The counter spares the search while nothing has been removed. If the copy holds A
            // and B at generation 5 and A's callback removes B, the counter is 6, B is no longer
            // found in the live list and is skipped. The counter is shared by all lists of the
            // bus, so a removal elsewhere merely costs a search.
            if (removals != generation &&
                std::none_of(live.begin(), live.end(), [&](const Info& l) { return sameInfo(l, info); })) {
                continue;
            }
            registerCall(targetOf(info), quit);
        }
        // No list lock is held here, so the callback may add or remove entries itself. Entries
        // added meanwhile are not in the copy and first take part in the next event.
        fn(info);
        unregisterCall(targetOf(info));
    }
}

// Copies a whole list under the lock and dispatches the copy.
template <class Info, class Fn>
void dispatchList(kcore::Mutex& lock, std::list<Info>& live, unsigned long& removals, bool quit, Fn fn) {
    std::vector<Info> copy;
    unsigned long generation;
    {
        kcore::AutoLock guard(&lock);
        if (live.empty()) {
            return;
        }
        copy.assign(live.begin(), live.end());
        // Read under the same lock as the copy; read later, it could already count a removal that
        // the copy does not reflect, and the removed entry would be called.
        generation = removals;
    }
    dispatchCopy(lock, live, removals, copy, generation, quit, fn);
}

template <class Info>
int addCallback(kcore::Mutex& lock, std::list<Info>& list, const Info& info, const char* caller) {
    // A null callback is logged and not stored, so the dispatch of these lists can call without a
    // check. The result is success all the same.
    if (!info.callback) {
        PVMSGBUS_LOG_TEXT(msgbus_log::kError, "  [ERROR]: %s: failed to add NULL callback. userdata %p\n", caller,
                          info.userData);
        return kMsgBusSuccess;
    }
    kcore::AutoLock guard(&lock);
    // There is no check for duplicates: a pair added twice is called twice per event.
    list.push_back(info);
    return kMsgBusSuccess;
}

template <class Info>
int removeCallback(kcore::Mutex& lock, std::list<Info>& list, unsigned long& removals, const Info& info) {
    kcore::AutoLock guard(&lock);
    // An entry that is not found changes nothing and still gives success. The counter moves only
    // on a real removal, under the lock that dispatchCopy reads it with.
    if (removeFirst(list, info)) {
        ++removals;
    }
    return kMsgBusSuccess;
}

}  // namespace

// Blocks until no other thread is inside a call into userData. Remove the target's entries
// beforehand, or new calls can keep starting, and do not hold mcallbackmutex, since the running
// callback may need it to finish.
void PVMsgBusPrivate::waitForCallsInto(void* userData, bool includeQuit) {
    kcore::AutoLock lock(&gCallsMutex);
    pthread_t self = pthread_self();
    auto busy = [&] {
        return std::any_of(gCalls.begin(), gCalls.end(), [&](const ActiveCall& c) {
            // Calls on the waiting thread itself are left out: a callback that retires its own
            // target would otherwise wait for its own return. With includeQuit false, a running
            // quit call does not hold the waiter up either.
            return c.target == userData && !pthread_equal(c.thread, self) && (includeQuit || !c.quit);
        });
    };
    while (busy()) {
        gCallsCond.wait(&gCallsMutex);
    }
}

// Prepares the library instance, its callbacks and TLS, but opens no connection; connect does
// that. Errors are only logged, as a constructor has no result to return.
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
            PVMSGBUS_ERROR("  [ERROR]: %s: mosquitto_lib_init() err, returned (%d)\n", rc);
            return;
        }
        // The session is clean, so the broker forgets its subscriptions when the connection ends,
        // and onConnect has to ask for the quit topic each time. The last argument comes back as
        // userData in the static callbacks.
        mMosquitto = mosquitto_new(mClientId.c_str(), true, this);
        // The object then lives on with mMosquitto null, which connect, publish and subscribe test
        // before they touch the library.
        if (!mMosquitto) {
            PVMSGBUS_ERROR("  [ERROR]: %s: mosquitto_new() error: mClientId '%s'\n", mClientId.c_str());
            return;
        }
        // Bus messages are small and often answered at once: without this,
        // Nagle's algorithm and delayed acknowledgements hold every step of
        // the QoS 2 handshake back by tens of milliseconds.
        mosquitto_int_option(mMosquitto, MOSQ_OPT_TCP_NODELAY, 1);
    }
    // The callbacks are in place before any connect call, so the first broker answer already finds
    // them.
    mosquitto_connect_callback_set(mMosquitto, &PVMsgBusPrivate::onConnect);
    mosquitto_disconnect_callback_set(mMosquitto, &PVMsgBusPrivate::onDisconnect);
    mosquitto_message_callback_set(mMosquitto, &PVMsgBusPrivate::onMessage);
    mosquitto_publish_callback_set(mMosquitto, &PVMsgBusPrivate::onPublish);

    // The library takes null, not an empty string, for an option that is not set.
    auto given = [](const std::string& s) { return s.empty() ? nullptr : s.c_str(); };
    const char* caFile = given(enc.mCAFile);
    const char* caPath = given(enc.mCAPath);
    const char* certFile = given(enc.mCertFile);
    const char* keyFile = given(enc.mKeyFile);
    // One given path is enough to turn TLS on; with none of the four the connection stays plain.
    if (caFile || caPath || certFile || keyFile) {
        int (*pwCallback)(char*, int, int, void*) = nullptr;
        if (!enc.mKeyPassword.empty()) {
            // Kept in the object because the library asks for the pass phrase through onPassword,
            // which gets no more than a pointer to find this session by.
            mKeyPassword = enc.mKeyPassword;
            pwCallback = &PVMsgBusPrivate::onPassword;
        }
        int rc = mosquitto_tls_set(mMosquitto, caFile, caPath, certFile, keyFile, pwCallback);
        if (rc != MOSQ_ERR_SUCCESS) {
            PVMSGBUS_ERROR("  [ERROR]: %s() mosquitto_tls_set error %d setting SSL/TLS settings\n", rc);
        }
    }
}

// The network thread has to end before mosquitto_destroy and before the members go, because its
// callbacks use both. A connected session takes the full disconnect with its presence record; one
// that is merely running its loop is just stopped.
PVMsgBusPrivate::~PVMsgBusPrivate() {
    if (mConnected) {
        disconnect();
    } else if (mMosquitto && mLoopRunning) {
        stopNetworkThread();
    }
    std::list<PVMsgBusClient*> clients;
    {
        kcore::AutoLock lock(&mcallbackmutex);
        // Swapping the list out lets onBusDestroyed run without the lock. The raised counter makes
        // a dispatch still working on a copy check the live list, where these clients are no
        // longer found.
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

// Copies the key's pass phrase into the library's buffer and returns its length without the NUL; 0
// means that none was supplied. A size below 1 is turned away first, since size - 1 is used as an
// index.
int PVMsgBusPrivate::onPassword(char* buf, int size, int, void* userData) {
    if (!buf || !userData || size < 1) {
        PVMSGBUS_ERROR("  [ERROR]: %s() NULL user_data %p or buf %p\n", userData, static_cast<void*>(buf));
        return 0;
    }
    // The library passes its own instance; the session is that instance's
    // user data.
    PVMsgBusPrivate* self = static_cast<PVMsgBusPrivate*>(mosquitto_userdata(static_cast<mosquitto*>(userData)));
    if (!self) {
        PVMSGBUS_ERROR("  [ERROR]: %s() NULL user_data %p or buf %p\n", static_cast<void*>(self),
                       static_cast<void*>(buf));
        return 0;
    }
    const std::string& pw = self->mKeyPassword;
    if (static_cast<int>(pw.size()) >= size) {
        PVMSGBUS_ERROR("  [ERROR]: %s() size %d not sufficient for password len %d\n", size,
                       static_cast<int>(pw.size()));
    }
    // One byte is kept for the NUL, which copy does not write. With size 8 and a phrase of 10
    // characters, n is 7, buf[7] gets the NUL and 7 is returned, after the error has been logged.
    size_t n = std::min(pw.size(), static_cast<size_t>(size - 1));
    pw.copy(buf, n);
    buf[n] = '\0';
    buf[size - 1] = '\0';
    return static_cast<int>(n);
}

// Client id cam gives kavro/cam/status/presence. The last will and publishPresence both use it, so
// a will published by the broker replaces the retained record of the same component.
std::string PVMsgBusPrivate::presenceTopic() const {
    char topic[1024];
    snprintf(topic, sizeof topic, "kavro/%s/status/presence", mClientId.c_str());
    return topic;
}

// For cam, present and idle, this gives
// {"component":"cam","present":true,"error":false,"busy":false}.
std::string PVMsgBusPrivate::presenceRecord(bool present, bool error, bool busy) const {
    char rec[1024];
    snprintf(rec, sizeof rec, "{\"component\":\"%s\",\"present\":%s,\"error\":%s,\"busy\":%s}", mClientId.c_str(),
             present ? "true" : "false", error ? "true" : "false", busy ? "true" : "false");
    return rec;
}

// Publishes the presence record (retained, QoS 2, with its NUL). With
// waitForAck, waits up to kPresenceAckTimeoutMs for the broker's
// acknowledgement. No lock is held while the library publishes.
int PVMsgBusPrivate::publishPresence(const char* caller, bool present, bool error, bool busy, bool waitForAck) {
    const std::string topic = presenceTopic();
    const std::string rec = presenceRecord(present, error, busy);
    if (waitForAck) {
        kcore::AutoLock lock(&mmsgmutex);
        // Counted before publishing, because onPublish keeps ids only while someone waits. The
        // network thread can report the acknowledgement before mosquitto_publish has returned
        // here, and that id would then be lost and the wait run to its timeout.
        ++mAckWaiters;
    }
    int mid = -1;
    int rc =
        mosquitto_publish(mMosquitto, &mid, topic.c_str(), static_cast<int>(rec.size() + 1), rec.c_str(), kQos2, true);
    if (rc != MOSQ_ERR_SUCCESS) {
        mLastError = rc;
        PVMSGBUS_LOG_TEXT(msgbus_log::kError,
                          "  [ERROR]: %s() mosquitto_publish error %d publishing presence (mid=%d) topic (%s) msg "
                          "(%s)\n",
                          caller, rc, mid, topic.c_str(), rec.c_str());
        // Tells awaitAck that there is nothing to wait for.
        mid = -1;
    }
    if (!waitForAck) {
        return rc == MOSQ_ERR_SUCCESS ? kMsgBusSuccess : kMsgBusFailure;
    }
    // Called after a failed publish as well, since it is awaitAck that takes this waiter off
    // mAckWaiters again.
    const int waited = awaitAck(caller, mid);
    return rc == MOSQ_ERR_SUCCESS ? waited : kMsgBusFailure;
}

// Waits for the acknowledgement of mid (none when mid is -1) and then stops
// recording acknowledgements for this waiter.
int PVMsgBusPrivate::awaitAck(const char* caller, int mid) {
    kcore::AutoLock lock(&mmsgmutex);
    int result = kMsgBusSuccess;
    if (mid != -1) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPresenceAckTimeoutMs);
        for (;;) {
            // The list is searched before each wait, because the acknowledgement may have come
            // before this thread got the lock.
            auto seen = std::find(mAckedMids.begin(), mAckedMids.end(), mid);
            if (seen != mAckedMids.end()) {
                // Message ids are 16 bits wide and get reused, so a used entry must not stay to
                // match a later message.
                mAckedMids.erase(seen);
                break;
            }
            const int left = remainingMs(deadline);
            if (left == 0 || mmsgcond.relWait(&mmsgmutex, left) == 1) {
                PVMSGBUS_LOG_TEXT(msgbus_log::kError, "  [ERROR]: %s() error cond waiting on msg condition\n", caller);
                result = kMsgBusFailure;
                break;
            }
        }
    }
    // While anyone waits, onPublish records the ids of all publishes, not just the awaited ones;
    // the last waiter clears what is left over.
    if (--mAckWaiters == 0) {
        mAckedMids.clear();
    }
    return result;
}

// Blocks until the broker has answered and the connect callbacks have run, or until
// mConnectTimeoutMs is over. It must not be called from a bus callback, since the answer is
// delivered by the network thread that would be blocked here.
int PVMsgBusPrivate::connect() {
    if (!mMosquitto) {
        PVMSGBUS_ERROR("  [ERROR]: %s() mMosquitto is NULL\n");
        return kMsgBusFailure;
    }
    // The handshake flags are reset first; the library is then called with
    // no session lock held, since its network thread takes mmutex while it
    // holds the library's own locks.
    {
        kcore::AutoLock lock(&mmutex);
        mConnackSeen = false;
        mConnackResult = -1;
        mDisconnectSeen = false;
    }
    // The will travels inside the MQTT CONNECT packet, so it has to be set before
    // mosquitto_connect. Its record says absent with error, whereas an orderly disconnect
    // publishes absent without error.
    if (mLastWillEnabled) {
        const std::string topic = presenceTopic();
        const std::string rec = presenceRecord(false, true, false);
        int rc =
            mosquitto_will_set(mMosquitto, topic.c_str(), static_cast<int>(rec.size() + 1), rec.c_str(), kQos2, true);
        if (rc != MOSQ_ERR_SUCCESS) {
            PVMSGBUS_ERROR("  [ERROR]: %s: mosquitto error setting will ret: %d\n", rc);
            return kMsgBusFailure;
        }
    } else {
        // Drops a will left in the library instance by an earlier connect.
        mosquitto_will_clear(mMosquitto);
    }
    // The file is read on each connect, so changed credentials take effect the next time without a
    // new object.
    if (setCredentials() != kMsgBusSuccess) {
        return kMsgBusFailure;
    }
    int rc = mosquitto_connect(mMosquitto, mHost.c_str(), mPort, kKeepAliveSeconds);
    if (rc != MOSQ_ERR_SUCCESS) {
        mLastError = rc;
        PVMSGBUS_ERROR("  [ERROR]: %s: mosquitto_connect error ret: %d Host %s Port %d\n", rc, mHost.c_str(),
                       mPort.load());
        return kMsgBusFailure;
    }
    // The loop is still running if an earlier connect succeeded and nothing has stopped it; it is
    // not started a second time.
    if (!mLoopRunning) {
        rc = mosquitto_loop_start(mMosquitto);
        if (rc != MOSQ_ERR_SUCCESS) {
            mLastError = rc;
            PVMSGBUS_ERROR("  [ERROR]: %s() mosquitto_loop_start error returns %d\n", rc);
            mosquitto_disconnect(mMosquitto);
            return kMsgBusFailure;
        }
        mLoopRunning = true;
    }
    // Wait, for a bounded time, for the broker's answer.
    bool accepted;
    int result;
    {
        kcore::AutoLock lock(&mmutex);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(mConnectTimeoutMs);
        // A disconnect ends the wait too, as a broker may close the connection without accepting
        // it.
        while (!mConnackSeen && !mDisconnectSeen) {
            int left = remainingMs(deadline);
            if (left == 0) {
                break;
            }
            int w = mcond.relWait(&mmutex, left);
            // A timeout is no error here: the loop recomputes the time left and stops once that is
            // 0.
            if (w != 0 && w != KCORE_COND_TIMEDOUT) {
                PVMSGBUS_ERROR("  [ERROR]: %s() error kcore_cond_wait err=%d\n", w);
                break;
            }
        }
        // Code 0 is the only acceptance. A broker answering 5 gives result 5, and no answer at all
        // gives -1. Both values are read under the lock, since the network thread may change them
        // once it is released.
        accepted = mConnackSeen && mConnackResult == 0;
        result = mConnackSeen ? mConnackResult : -1;
    }
    if (!accepted) {
        PVMSGBUS_ERROR("  [ERROR]: %s: broker did not accept the connection (result %d) Host %s Port %d\n", result,
                       mHost.c_str(), mPort.load());
        // Left running, the network thread could go on reconnecting after the caller has been told
        // of the failure.
        stopNetworkThread();
        return kMsgBusFailure;
    }
    return kMsgBusSuccess;
}

// No configured file means an anonymous connection, and the null pair also clears credentials set
// earlier. A configured file that cannot be read stops the connect rather than falling back to
// anonymous.
int PVMsgBusPrivate::setCredentials() {
    const std::string file = PVMessageBus::BusCredentialsFile();
    if (file.empty()) {
        mosquitto_username_pw_set(mMosquitto, nullptr, nullptr);
        return kMsgBusSuccess;
    }
    PVMessageBus::BusCredentials credentials;
    if (PVMessageBus::ReadBusCredentials(file, &credentials) != kMsgBusSuccess) {
        PVMSGBUS_ERROR("  [ERROR]: %s: the bus credentials file %s is missing, unreadable or open to others\n",
                       file.c_str());
        return kMsgBusFailure;
    }
    // The library keeps its own copy for the reconnects.
    const int rc = mosquitto_username_pw_set(mMosquitto, credentials.userName.c_str(), credentials.password.c_str());
    // Zeroes the local copy before the result is looked at, so that it happens on failure as well.
    std::fill(credentials.password.begin(), credentials.password.end(), '\0');
    if (rc != MOSQ_ERR_SUCCESS) {
        PVMSGBUS_ERROR("  [ERROR]: %s: mosquitto_username_pw_set error ret: %d\n", rc);
        return kMsgBusFailure;
    }
    return kMsgBusSuccess;
}

// Ends the MQTT connection and the network thread. Never called with mmutex
// held: the network thread takes it to signal the disconnect.
void PVMsgBusPrivate::stopNetworkThread() {
    // Has to come first: without force, mosquitto_loop_stop waits for the thread to end by itself,
    // which it does only after a requested disconnect. The result is not needed, since there may
    // be no connection to end.
    mosquitto_disconnect(mMosquitto);
    if (mLoopRunning) {
        int rc = mosquitto_loop_stop(mMosquitto, false);
        if (rc != MOSQ_ERR_SUCCESS) {
            mLastError = rc;
            PVMSGBUS_ERROR("  [ERROR]: %s() error mosquitto_loop_stop returns %d\n", rc);
        }
        // Lets the next connect start a fresh thread.
        mLoopRunning = false;
    }
    mConnected = false;
}

// Runs on the network thread for each broker answer, those after automatic reconnects included, so
// the quit subscription and the presence record are renewed each time. A refusal skips both but
// still reaches the callbacks with its code.
void PVMsgBusPrivate::onConnect(struct mosquitto* m, void* userData, int result) {
    PVMsgBusPrivate* self = static_cast<PVMsgBusPrivate*>(userData);
    if (!self) {
        PVMSGBUS_ERROR("  [ERROR]: %s: user_data is NULL\n");
        return;
    }
    if (result == 0) {
        // Set before the callbacks run, so that they already find the session connected.
        self->mConnected = true;
        if (self->mQuitTopicEnabled) {
            int rc = mosquitto_subscribe(m, nullptr, self->mQuitTopic.c_str(), kQos2);
            if (rc != MOSQ_ERR_SUCCESS) {
                PVMSGBUS_ERROR("  [ERROR]: %s: mosquitto_subscribe error %d quittopic %s\n", rc,
                               self->mQuitTopic.c_str());
            }
        }
        if (self->mPresenceEnabled) {
            // Must not wait for the acknowledgement: this is the thread that would deliver it, and
            // the wait could only time out.
            self->publishPresence(__func__, true, false, self->mBusy, false);
        }
    }
    dispatchList(self->mcallbackmutex, self->mConnectCallbacks, self->mRemovals, false,
                 [&](const PVMsgBusConnectCallbackInfo& cb) { cb.callback(cb.userData, result); });
    // Signalled after the callbacks, so a successful connect returns with their work done. The
    // time they take counts against connect's timeout.
    kcore::AutoLock lock(&self->mmutex);
    self->mConnackSeen = true;
    self->mConnackResult = result;
    self->mcond.broadcast();
}

// Reason 0 is a disconnect that this side asked for; other values mean a lost connection. The flag
// is raised after the callbacks, so disconnect normally returns once they have finished, and a
// waiting connect wakes up as well.
void PVMsgBusPrivate::onDisconnect(struct mosquitto*, void* userData, int reason) {
    PVMsgBusPrivate* self = static_cast<PVMsgBusPrivate*>(userData);
    if (!self) {
        PVMSGBUS_ERROR("  [ERROR]: %s: user_data is NULL\n");
        return;
    }
    self->mConnected = false;
    PVMSGBUS_LOG(msgbus_log::kInfo, "   [INFO]: %s: called (forced=%d)\n", reason);
    dispatchList(self->mcallbackmutex, self->mDisconnectCallbacks, self->mRemovals, false,
                 [&](const PVMsgBusDisconnectCallbackInfo& cb) { cb.callback(cb.userData, reason); });
    PVMSGBUS_LOG(msgbus_log::kInfo, "   [INFO]: %s() signalling disconnect\n");
    kcore::AutoLock lock(&self->mmutex);
    self->mDisconnectSeen = true;
    self->mcond.broadcast();
}

// For QoS 2 the library calls this when the whole handshake is complete. Ids are recorded before
// the callbacks are called, so a slow callback does not delay a waiter in awaitAck.
void PVMsgBusPrivate::onPublish(struct mosquitto*, void* userData, int mid) {
    PVMsgBusPrivate* self = static_cast<PVMsgBusPrivate*>(userData);
    if (!self) {
        PVMSGBUS_ERROR("  [ERROR]: %s() user_data is NULL\n");
        return;
    }
    {
        kcore::AutoLock lock(&self->mmsgmutex);
        if (self->mAckWaiters > 0) {
            // The oldest id is at the front, so that one gives way: with 1024 stored, the next
            // arrival pushes out the first.
            if (self->mAckedMids.size() >= kMaxAckedMids) {
                self->mAckedMids.erase(self->mAckedMids.begin());
            }
            self->mAckedMids.push_back(mid);
            self->mmsgcond.broadcast();
        }
    }
    dispatchList(self->mcallbackmutex, self->mPublishCallbacks, self->mRemovals, false,
                 [&](const PVMsgBusPublishCallbackInfo& cb) { cb.callback(cb.userData, mid); });
}

void PVMsgBusPrivate::onMessage(struct mosquitto*, void* userData, const struct mosquitto_message* msg) {
    PVMsgBusPrivate* self = static_cast<PVMsgBusPrivate*>(userData);
    if (!self || !msg || !msg->topic) {
        PVMSGBUS_ERROR("  [ERROR]: %s() NULL user_data %p or mosq msg %p\n", userData, static_cast<const void*>(msg));
        return;
    }
    // The bytes are copied, as the library frees its message after this call. The copy ends with
    // this call too, so a receiver that wants to keep it has to duplicate it. An empty payload, as
    // sent for a cleared retained topic, arrives with length 0.
    PVMsgBusMessage message(static_cast<const uint8_t*>(msg->payload), msg->payload ? msg->payloadlen : 0, msg->qos,
                            msg->retain ? 1 : 0);
    std::string topic(msg->topic);

    std::vector<PVMsgBusMessageReceiptCallbackInfo> matching;
    unsigned long generation;
    {
        kcore::AutoLock lock(&self->mcallbackmutex);
        for (const auto& entry : self->mReceiptCallbacks) {
            // An entry with an empty filter receives each message of the session.
            bool match = entry.topic.empty();
            if (!match) {
                // Handles the MQTT wildcards: kavro/+/status/presence matches
                // kavro/cam/status/presence. Several matching entries each get their own call.
                mosquitto_topic_matches_sub(entry.topic.c_str(), msg->topic, &match);
            }
            if (match) {
                matching.push_back(entry);
            }
        }
        generation = self->mRemovals;
    }
    dispatchCopy(
        self->mcallbackmutex, self->mReceiptCallbacks, self->mRemovals, matching, generation, false,
        [&](const PVMsgBusMessageReceiptCallbackInfo& cb) { cb.callback(cb.userData, topic, message, msg->mid); });

    if (self->mQuitTopicEnabled && topic == self->mQuitTopic) {
        PVMSGBUS_LOG(msgbus_log::kInfo, "   [INFO]: %s() received quit message, signaling runloop condition\n\n");
        // Only raises the flag. The clients are then quit on the thread that sits in runloop,
        // which leaves the network thread free to go on delivering.
        self->stopRunloop();
    }
}

// Call it from a thread other than the network thread: the acknowledgement, the disconnect signal
// and the end of the loop all depend on that thread being free.
int PVMsgBusPrivate::disconnect() {
    if (!mMosquitto) {
        PVMSGBUS_ERROR("  [ERROR]: %s() msgbus object is NULL\n");
        return kMsgBusFailure;
    }
    if (mPresenceEnabled && mConnected) {
        // Waits for the acknowledgement so that the record reaches the broker before the
        // connection closes. A failure here does not stop the disconnect.
        publishPresence(__func__, false, false, mBusy, true);
    }
    {
        kcore::AutoLock lock(&mmutex);
        // A flag left over from an earlier disconnect would end the wait below at once.
        mDisconnectSeen = false;
    }
    int rc = mosquitto_disconnect(mMosquitto);
    // Clients are stopped outside every bus lock: their handlers may still
    // call into the bus while their threads wind down.
    quitAllClients();
    int result = kMsgBusSuccess;
    // A failure, such as having no connection, is remembered in result, but the loop is still
    // stopped below.
    if (rc != MOSQ_ERR_SUCCESS) {
        mLastError = rc;
        PVMSGBUS_ERROR("  [ERROR]: %s() error mosquitto_disconnect returns %d\n", rc);
        result = kMsgBusFailure;
    } else {
        kcore::AutoLock lock(&mmutex);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDisconnectTimeoutMs);
        // Without a running loop nobody would deliver the disconnect callback, so there is nothing
        // to wait for.
        while (!mDisconnectSeen && mLoopRunning) {
            const int left = remainingMs(deadline);
            const int w = left > 0 ? mcond.relWait(&mmutex, left) : KCORE_COND_TIMEDOUT;
            // A timeout reported slightly early is ignored until the deadline has really passed;
            // any other error ends the wait at once.
            if (w != 0 && (w != KCORE_COND_TIMEDOUT || remainingMs(deadline) == 0)) {
                PVMSGBUS_ERROR("  [ERROR]: %s() error kcore_cond_wait err=%d\n", w);
                break;
            }
        }
    }
    PVMSGBUS_LOG(msgbus_log::kNotice, " [NOTICE]: %s() disconnect has been signalled\n");
    if (mLoopRunning) {
        rc = mosquitto_loop_stop(mMosquitto, false);
        mLoopRunning = false;
        if (rc != MOSQ_ERR_SUCCESS) {
            mLastError = rc;
            PVMSGBUS_ERROR("  [ERROR]: %s() error mosquitto_loop_stop returns %d\n", rc);
            return kMsgBusFailure;
        }
    }
    mConnected = false;
    return result;
}

// The calls are registered as quit calls, which waitForCallsInto leaves out on request. The
// clients stay in mClients; leaving the list is up to removeClient.
int PVMsgBusPrivate::quitAllClients() {
    // A client that has quit already gets no second call.
    dispatchList(mcallbackmutex, mClients, mRemovals, true, [](PVMsgBusClient* c) {
        if (!c->hasQuit()) {
            c->onQuit();
        }
    });
    return kMsgBusSuccess;
}

// Blocks the calling thread until stopRunloop is called, by other code or by a received quit
// message, and then quits the clients.
int PVMsgBusPrivate::runloop() {
    {
        kcore::AutoLock lock(&mrunloopmutex);
        // A stop request that came before this call is kept in the flag, so it is not lost:
        // runloop uses it up and does not wait.
        if (mRunloopQuit) {
            PVMSGBUS_LOG(msgbus_log::kNotice, " [NOTICE]: %s: quitting now!\n");
            mRunloopQuit = false;
        } else {
            // Tests the flag again after each wake-up, since a condition may wake without a
            // signal.
            while (!mRunloopQuit) {
                int rc = mrunloopcond.wait(&mrunloopmutex);
                if (rc != 0) {
                    PVMSGBUS_ERROR("  [ERROR]: %s() error kcore_cond_wait runloop err=%d\n", rc);
                }
            }
            PVMSGBUS_LOG(msgbus_log::kNotice, " [NOTICE]: %s: quitting because condition signalled!\n");
        }
    }
    // Done after mrunloopmutex is released, so a client's onQuit may itself call stopRunloop.
    quitAllClients();
    return kMsgBusSuccess;
}

int PVMsgBusPrivate::stopRunloop() {
    kcore::AutoLock lock(&mrunloopmutex);
    mRunloopQuit = true;
    mrunloopcond.broadcast();
    return kMsgBusSuccess;
}

// Success means that the library has taken the message, not that the broker has it; that is
// reported later to the publish callbacks with the id from mid. mid may be null, and the error
// text then shows -101.
int PVMsgBusPrivate::publish(const std::string& topic, PVMsgBusMessage& message, int* mid) {
    PVMSGBUS_LOG_TEXT(msgbus_log::kNoise, "  [NOISE]: Publishing %s\n", topic.c_str());
    if (!mMosquitto) {
        PVMSGBUS_ERROR("  [ERROR]: %s() mMosquitto object is NULL\n");
        return kMsgBusFailure;
    }
    const int length = message.getMessageLength();
    int rc = mosquitto_publish(mMosquitto, mid, topic.c_str(), length, message.getMessageBytes(), message.getQos(),
                               message.getRetain() != 0);
    if (rc == MOSQ_ERR_SUCCESS) {
        return kMsgBusSuccess;
    }
    mLastError = rc;
    // Payloads may carry credentials: name the size, never the bytes.
    PVMSGBUS_ERROR("  [ERROR]: %s: mosquitto_publish error ret: %d messageId %d topic %s size %d qos %d retain %d\n",
                   rc, mid ? *mid : -101, topic.c_str(), length, static_cast<int>(message.getQos()),
                   static_cast<int>(message.getRetain()));
    return kMsgBusFailure;
}

int PVMsgBusPrivate::clearRetainedTopic(const std::string& topic) {
    if (!mMosquitto) {
        PVMSGBUS_ERROR("  [ERROR]: %s() mMosquitto object is NULL\n");
        return kMsgBusFailure;
    }
    int mid = 0;
    // By the MQTT standard, a retained message with an empty payload makes the broker delete the
    // one it holds for the topic.
    int rc = mosquitto_publish(mMosquitto, &mid, topic.c_str(), 0, nullptr, kQos2, true);
    if (rc != MOSQ_ERR_SUCCESS) {
        mLastError = rc;
        PVMSGBUS_LOG_TEXT(msgbus_log::kError, "  [ERROR]: Trying to clear retained topic %s\n", topic.c_str());
        return kMsgBusFailure;
    }
    return kMsgBusSuccess;
}

int PVMsgBusPrivate::publishQuitTopic(const std::string& component) {
    if (!mQuitTopicEnabled) {
        return kMsgBusFailure;
    }
    if (!mMosquitto) {
        PVMSGBUS_ERROR("  [ERROR]: %s() mMosquitto object is NULL\n");
        return kMsgBusFailure;
    }
    char topic[1024];
    // The same pattern as mQuitTopic: component cam is told on kavro/cam/command/quit, where its
    // own bus listens. The receiving onMessage goes by the topic alone and does not look at the
    // payload.
    snprintf(topic, sizeof topic, "kavro/%s/command/quit", component.c_str());
    // Not retained, so a component that starts later is not told to quit by an old message.
    PVMsgBusMessage quit(std::string("quit"), kQos2, 0);
    return publish(topic, quit, nullptr);
}

int PVMsgBusPrivate::subscribe(const std::string& topic, PVMsgBusMessageReceiptCallback callback, void* userData,
                               int qos) {
    if (!mMosquitto) {
        PVMSGBUS_ERROR("  [ERROR]: %s() mMosquitto object is NULL\n");
        return kMsgBusFailure;
    }
    if (topic.empty()) {
        // The broker drops a connection that subscribes to an empty filter.
        PVMSGBUS_ERROR("  [ERROR]: %s: mosquitto_subscribe error ret: %d topic %s qos %d\n", MOSQ_ERR_INVAL,
                       topic.c_str(), qos);
        return kMsgBusFailure;
    }
    {
        kcore::AutoLock lock(&mcallbackmutex);
        // Listed before the broker is asked, because a retained message can arrive on the network
        // thread before mosquitto_subscribe returns and would find no entry.
        mReceiptCallbacks.push_back(PVMsgBusMessageReceiptCallbackInfo{topic, callback, userData, qos});
    }
    int rc = mosquitto_subscribe(mMosquitto, nullptr, topic.c_str(), qos);
    if (rc != MOSQ_ERR_SUCCESS) {
        mLastError = rc;
        PVMSGBUS_ERROR("  [ERROR]: %s: mosquitto_subscribe error ret: %d topic %s qos %d\n", rc, topic.c_str(), qos);
        return kMsgBusFailure;
    }
    return kMsgBusSuccess;
}

int PVMsgBusPrivate::unsubscribe(const std::string& topic, PVMsgBusMessageReceiptCallback callback, void* userData,
                                 int qos) {
    if (!mMosquitto) {
        PVMSGBUS_ERROR("  [ERROR]: %s() mMosquitto object is NULL\n");
        return kMsgBusFailure;
    }
    bool stillUsed;
    {
        kcore::AutoLock lock(&mcallbackmutex);
        // The entry goes first, whatever becomes of the broker call, so no new call is started for
        // it even if this method then reports failure.
        if (removeFirst(mReceiptCallbacks, PVMsgBusMessageReceiptCallbackInfo{topic, callback, userData, qos})) {
            ++mRemovals;
        }
        // The broker holds one subscription per filter for the whole
        // session: keep it while another entry still listens on the filter.
        stillUsed = std::any_of(mReceiptCallbacks.begin(), mReceiptCallbacks.end(),
                                [&](const PVMsgBusMessageReceiptCallbackInfo& e) { return e.topic == topic; });
    }
    // With two entries on a/b, removing one ends here and the broker is not told; removing the
    // second goes on to unsubscribe.
    if (stillUsed) {
        return kMsgBusSuccess;
    }
    int mid = 0;
    int rc = mosquitto_unsubscribe(mMosquitto, &mid, topic.c_str());
    if (rc != MOSQ_ERR_SUCCESS) {
        mLastError = rc;
        // Without a connection there is no subscription left to end in a clean session, so this
        // case is not logged, though it still counts as failure.
        if (rc != MOSQ_ERR_NO_CONN) {
            PVMSGBUS_ERROR("  [ERROR]: %s: mosquitto_unsubscribe error ret: %d topic %s mid %d\n", rc, topic.c_str(),
                           mid);
        }
        return kMsgBusFailure;
    }
    return kMsgBusSuccess;
}

// Removes an entry without telling the broker, so it works with no connection, for instance on an
// entry that subscribe listed before its broker call failed. Unlike removeCallback, it reports
// failure when nothing matched.
int PVMsgBusPrivate::dropReceiptEntry(const std::string& topic, PVMsgBusMessageReceiptCallback callback, void* userData,
                                      int qos) {
    kcore::AutoLock lock(&mcallbackmutex);
    if (removeFirst(mReceiptCallbacks, PVMsgBusMessageReceiptCallbackInfo{topic, callback, userData, qos})) {
        ++mRemovals;
        return kMsgBusSuccess;
    }
    return kMsgBusFailure;
}

int PVMsgBusPrivate::addClient(PVMsgBusClient* client) {
    if (!client) {
        return kMsgBusFailure;
    }
    kcore::AutoLock lock(&mcallbackmutex);
    // Only the pointer is kept. The client has to call removeClient and wait for its running calls
    // before it goes away.
    mClients.push_back(client);
    return kMsgBusSuccess;
}

int PVMsgBusPrivate::removeClient(PVMsgBusClient* client) {
    kcore::AutoLock lock(&mcallbackmutex);
    if (removeFirst(mClients, client)) {
        // Makes a dispatch that is already under way notice that the client has left.
        ++mRemovals;
        return kMsgBusSuccess;
    }
    return kMsgBusFailure;
}

int PVMsgBusPrivate::addConnectCallback(PVMsgBusConnectCallback callback, void* userData) {
    return addCallback(mcallbackmutex, mConnectCallbacks, PVMsgBusConnectCallbackInfo{callback, userData}, __func__);
}

int PVMsgBusPrivate::addDisconnectCallback(PVMsgBusDisconnectCallback callback, void* userData) {
    return addCallback(mcallbackmutex, mDisconnectCallbacks, PVMsgBusDisconnectCallbackInfo{callback, userData},
                       __func__);
}

int PVMsgBusPrivate::addPublishCallback(PVMsgBusPublishCallback callback, void* userData) {
    return addCallback(mcallbackmutex, mPublishCallbacks, PVMsgBusPublishCallbackInfo{callback, userData}, __func__);
}

int PVMsgBusPrivate::removeConnectCallback(PVMsgBusConnectCallback callback, void* userData) {
    return removeCallback(mcallbackmutex, mConnectCallbacks, mRemovals,
                          PVMsgBusConnectCallbackInfo{callback, userData});
}

int PVMsgBusPrivate::removeDisconnectCallback(PVMsgBusDisconnectCallback callback, void* userData) {
    return removeCallback(mcallbackmutex, mDisconnectCallbacks, mRemovals,
                          PVMsgBusDisconnectCallbackInfo{callback, userData});
}

int PVMsgBusPrivate::removePublishCallback(PVMsgBusPublishCallback callback, void* userData) {
    return removeCallback(mcallbackmutex, mPublishCallbacks, mRemovals,
                          PVMsgBusPublishCallbackInfo{callback, userData});
}

int PVMsgBusPrivate::setBusyFlag(bool busy) {
    // Stored even when nothing can be published, because onConnect puts mBusy into the presence
    // record of the next connection.
    mBusy = busy;
    if (!mMosquitto) {
        return kMsgBusFailure;
    }
    return publishPresence(__func__, true, false, busy, false);
}

size_t PVMsgBusPrivate::receiptEntryCount() {
    kcore::AutoLock lock(&mcallbackmutex);
    return mReceiptCallbacks.size();
}

// Compares the filter text exactly and expands no wildcards: with an entry on
// kavro/+/status/presence, asking for kavro/cam/status/presence gives false.
bool PVMsgBusPrivate::hasReceiptEntryFor(const std::string& filter) {
    kcore::AutoLock lock(&mcallbackmutex);
    return std::any_of(mReceiptCallbacks.begin(), mReceiptCallbacks.end(),
                       [&](const PVMsgBusMessageReceiptCallbackInfo& e) { return e.topic == filter; });
}

// The count holds for the moment of the call only; another thread may add or remove a client as
// soon as the lock is released.
size_t PVMsgBusPrivate::clientCount() {
    kcore::AutoLock lock(&mcallbackmutex);
    return mClients.size();
}

// The session behind a PVMsgBus handle: one libmosquitto session with the
// presence record, the last will, the quit topic, the run loop and the
// callback lists. Private to the bus library (and its tests).
//
// Ownership: a PVMsgBus owns its session; the session owns its libmosquitto
// instance and never owns the clients or callback targets it lists.
//
// Threads: library callbacks run on the session's network thread; every
// other operation may be called from any thread. Lock order is one-way: no
// session lock is held while calling into libmosquitto, so the network
// thread, which holds libmosquitto's own locks while it calls back, may take
// any session lock. Session locks never nest, except that callbacks reached
// from a dispatch may take them again on the same thread (they are
// recursive).
#pragma once

#include <atomic>
#include <list>
#include <string>
#include <vector>

#include "kavro/kcore/KCoreCondition.h"
#include "kavro/kcore/KCoreMutex.h"
#include "kavro/msgbus/PVMsgBus.h"

struct mosquitto;
struct mosquitto_message;

class PVMsgBusPrivate {
public:
    PVMsgBusPrivate(const std::string& clientId, const std::string& host, int port,
                    const PVMsgBusEncryptionData& encryptionData);
    PVMsgBusPrivate(const PVMsgBusPrivate&) = delete;
    PVMsgBusPrivate& operator=(const PVMsgBusPrivate&) = delete;
    ~PVMsgBusPrivate();

    // How long connect() waits for the broker's answer, and disconnect() for
    // the end of the connection and the presence acknowledgement.
    static constexpr int kConnectTimeoutMs = 10000;
    static constexpr int kDisconnectTimeoutMs = 5000;
    static constexpr int kPresenceAckTimeoutMs = 1000;

    // Every int result below is a MsgBusResult (0 success, 1 failure).
    int connect();
    int disconnect();
    int runloop();
    int stopRunloop();
    int quitAllClients();

    int publish(const std::string& topic, PVMsgBusMessage& message, int* mid);
    int clearRetainedTopic(const std::string& topic);
    int publishQuitTopic(const std::string& component);

    int subscribe(const std::string& topic, PVMsgBusMessageReceiptCallback callback, void* userData, int qos);
    int unsubscribe(const std::string& topic, PVMsgBusMessageReceiptCallback callback, void* userData, int qos);

    // Removes the first equal receipt entry without touching the broker.
    // Returns: 0 when an entry was removed, 1 when none matched.
    int dropReceiptEntry(const std::string& topic, PVMsgBusMessageReceiptCallback callback, void* userData, int qos);

    int addClient(PVMsgBusClient* client);
    int removeClient(PVMsgBusClient* client);
    int addConnectCallback(PVMsgBusConnectCallback callback, void* userData);
    int addDisconnectCallback(PVMsgBusDisconnectCallback callback, void* userData);
    int addPublishCallback(PVMsgBusPublishCallback callback, void* userData);
    int removeConnectCallback(PVMsgBusConnectCallback callback, void* userData);
    int removeDisconnectCallback(PVMsgBusDisconnectCallback callback, void* userData);
    int removePublishCallback(PVMsgBusPublishCallback callback, void* userData);

    int setBusyFlag(bool busy);
    // Returns: the busy flag last set.
    bool getBusyFlag() const { return mBusy; }

    // Settings read at the next connect.
    void setPort(int port) { mPort = port; }
    void disableLastWill() { mLastWillEnabled = false; }
    void disablePresence() { mPresenceEnabled = false; }
    void disableQuitTopic() { mQuitTopicEnabled = false; }
    void setConnectTimeoutMs(int ms) { mConnectTimeoutMs = ms; }

    // Returns: the client id, the quit topic ("kavro/<id>/command/quit"),
    // and whether the broker accepted the current connection.
    const std::string& clientId() const { return mClientId; }
    const std::string& quitTopic() const { return mQuitTopic; }
    bool connected() const { return mConnected; }

    // For tests. Returns: the libmosquitto instance (null when it could not
    // be made), the number of receipt entries, whether one listens on the
    // filter, and the number of registered clients.
    struct mosquitto* mosquittoHandle() const {
        return mMosquitto;
    }
    size_t receiptEntryCount();
    bool hasReceiptEntryFor(const std::string& filter);
    size_t clientCount();

    // Waits until no callback or client call into userData is in progress on
    // another thread. onQuit calls are waited for only when includeQuit.
    static void waitForCallsInto(void* userData, bool includeQuit);

    // Library callbacks (network thread).
    static void onConnect(struct mosquitto* m, void* userData, int result);
    static void onDisconnect(struct mosquitto* m, void* userData, int reason);
    static void onPublish(struct mosquitto* m, void* userData, int mid);
    static void onMessage(struct mosquitto* m, void* userData, const struct mosquitto_message* message);
    // Returns: the length of the pass phrase copied into buf, 0 when there
    // is none to give.
    static int onPassword(char* buf, int size, int rwflag, void* userData);

private:
    std::string presenceTopic() const;
    std::string presenceRecord(bool present, bool error, bool busy) const;
    int publishPresence(const char* caller, bool present, bool error, bool busy, bool waitForAck);
    int awaitAck(const char* caller, int mid);
    // Gives the library the user name and password of the file that
    // KAVRO_BUS_CREDENTIALS names, or none without the variable. Returns: a
    // MsgBusResult (failure when the variable names no usable file).
    int setCredentials();
    void stopNetworkThread();

    // Fixed at construction.
    const std::string mClientId;
    const std::string mHost;
    std::string mQuitTopic;
    std::string mKeyPassword;
    struct mosquitto* mMosquitto = nullptr;

    std::atomic<int> mPort;
    std::atomic<int> mConnectTimeoutMs{kConnectTimeoutMs};
    std::atomic<bool> mLastWillEnabled{true};
    std::atomic<bool> mPresenceEnabled{true};
    std::atomic<bool> mQuitTopicEnabled{true};
    std::atomic<bool> mConnected{false};
    std::atomic<bool> mLoopRunning{false};
    std::atomic<bool> mBusy{false};
    std::atomic<int> mLastError{0};

    // Connect/disconnect handshake.
    kcore::Mutex mmutex;
    kcore::Condition mcond;        // with mmutex
    bool mConnackSeen = false;     // guarded by mmutex
    int mConnackResult = -1;       // guarded by mmutex
    bool mDisconnectSeen = false;  // guarded by mmutex

    // Publish acknowledgements somebody waits for: while mAckWaiters > 0,
    // onPublish records each acknowledged id, so a wait that starts after
    // the acknowledgement still sees it.
    kcore::Mutex mmsgmutex;
    kcore::Condition mmsgcond;    // with mmsgmutex
    int mAckWaiters = 0;          // guarded by mmsgmutex
    std::vector<int> mAckedMids;  // guarded by mmsgmutex

    // Run loop.
    kcore::Mutex mrunloopmutex;
    kcore::Condition mrunloopcond;  // with mrunloopmutex
    bool mRunloopQuit = false;      // guarded by mrunloopmutex

    // Callback lists and clients.
    kcore::Mutex mcallbackmutex;
    std::list<PVMsgBusConnectCallbackInfo> mConnectCallbacks;         // guarded by mcallbackmutex
    std::list<PVMsgBusDisconnectCallbackInfo> mDisconnectCallbacks;   // guarded by mcallbackmutex
    std::list<PVMsgBusPublishCallbackInfo> mPublishCallbacks;         // guarded by mcallbackmutex
    std::list<PVMsgBusMessageReceiptCallbackInfo> mReceiptCallbacks;  // guarded by mcallbackmutex
    std::list<PVMsgBusClient*> mClients;                              // guarded by mcallbackmutex
    // Bumped whenever an entry leaves a list, so that a dispatch working on
    // a copy knows to re-check each entry.
    unsigned long mRemovals = 0;  // guarded by mcallbackmutex
};

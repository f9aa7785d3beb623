// The session behind a PVMsgBus handle: one libmosquitto session with the
// presence record, the last will, the quit topic, the run loop and the
// callback lists. Library callbacks run on the session's network thread.
#pragma once

#include <atomic>
#include <list>
#include <string>
#include <vector>

#include "kavro/kcore/KCoreCondition.h"
#include "kavro/kcore/KCoreMutex.h"
#include "PVMsgBus.h"

struct mosquitto;
struct mosquitto_message;

class PVMsgBusPrivate {
public:
    PVMsgBusPrivate(const std::string& clientId, const std::string& host, int port,
                    const PVMsgBusEncryptionData& encryptionData);
    PVMsgBusPrivate(const PVMsgBusPrivate&) = delete;
    PVMsgBusPrivate& operator=(const PVMsgBusPrivate&) = delete;
    virtual ~PVMsgBusPrivate();

    // How long connect() waits for the broker's answer, and disconnect() for
    // the end of the connection.
    static constexpr int kConnectTimeoutMs = 10000;
    static constexpr int kDisconnectTimeoutMs = 5000;
    static constexpr int kPresenceAckTimeoutMs = 1000;
    std::atomic<int> mConnectTimeoutMs{kConnectTimeoutMs};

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
    bool getBusyFlag() const { return mBusy; }

    // Waits until no callback or client call into userData is in progress on
    // another thread. onQuit calls are waited for only when includeQuit.
    static void waitForCallsInto(void* userData, bool includeQuit);

    // Library callbacks (network thread).
    static void onConnect(struct mosquitto* m, void* userData, int result);
    static void onDisconnect(struct mosquitto* m, void* userData, int reason);
    static void onPublish(struct mosquitto* m, void* userData, int mid);
    static void onMessage(struct mosquitto* m, void* userData, const struct mosquitto_message* message);
    static int onPassword(char* buf, int size, int rwflag, void* userData);

    std::string mClientId;
    std::string mHost;
    std::atomic<int> mPort;
    std::atomic<bool> mLastWillEnabled{true};
    std::atomic<bool> mPresenceEnabled{true};
    std::atomic<bool> mQuitTopicEnabled{true};
    std::string mKeyPassword;
    std::atomic<bool> mConnected{false};
    struct mosquitto* mMosquitto = nullptr;
    std::atomic<int> mLastError{0};
    bool mLibInitialised = false;
    kcore::Condition mcond;
    kcore::Mutex mmutex;
    int mAwaitedMid = -1;
    kcore::Condition mmsgcond;
    kcore::Mutex mmsgmutex;
    std::string mQuitTopic;
    kcore::Condition mrunloopcond;
    kcore::Mutex mrunloopmutex;
    bool mRunloopQuit = false;
    bool mLoopRunning = false;
    std::atomic<bool> mBusy{false};
    kcore::Mutex mcallbackmutex;
    std::list<PVMsgBusConnectCallbackInfo> mConnectCallbacks;
    std::list<PVMsgBusDisconnectCallbackInfo> mDisconnectCallbacks;
    std::list<PVMsgBusPublishCallbackInfo> mPublishCallbacks;
    std::list<PVMsgBusMessageReceiptCallbackInfo> mReceiptCallbacks;
    std::list<PVMsgBusClient*> mClients;

private:
    std::string presenceTopic() const;
    std::string presenceRecord(bool present, bool error, bool busy) const;
    int publishPresence(const char* op, bool present, bool error, bool busy, bool waitForAck);
    void stopNetworkThread();

    // Connect/disconnect handshake, guarded by mmutex.
    bool mConnackSeen = false;
    int mConnackResult = -1;
    bool mDisconnectSeen = false;

    // Bumped (under mcallbackmutex) whenever an entry leaves a list, so that a
    // dispatch working on a copy knows to re-check each entry.
    unsigned long mRemovals = 0;
};

// PVMsgBus: a component's single connection to the local MQTT broker.
//
// The handle owns one session (PVMsgBusPrivate) over libmosquitto. The
// session keeps the component's retained presence record (also its last
// will), honours its quit topic, offers a run loop for service processes and
// routes connects, disconnects, publish acknowledgements and received
// messages to registered callbacks and bus clients. Each connect logs in
// with the user name and password of the file that the environment variable
// KAVRO_BUS_CREDENTIALS names (BusCredentials.h), or anonymously without it.
//
// Ownership: the handle owns its session; clients and callback targets are
// the caller's and must leave the bus before they go away.
// Threads: callbacks run on the session's network thread; the operations may
// be called from any thread, but init() and destruction not while others run.
//
// Every int result is a PVMessageBus::MsgBusResult: 0 (kMsgBusSuccess) for
// success and 1 (kMsgBusFailure) for failure, also when the handle has no
// session.
#pragma once

#include <memory>
#include <string>

#include "kavro/msgbus/PVMsgBusMessage.h"

class PVMsgBusClient;
class PVMsgBusPrivate;

// TLS settings. An empty string means that the item is not given; all five
// empty means plain TCP.
struct PVMsgBusEncryptionData {
    std::string mCAFile;
    std::string mCAPath;
    std::string mCertFile;
    std::string mKeyFile;
    std::string mKeyPassword;
};

typedef void (*PVMsgBusConnectCallback)(void* userData, int result);
typedef void (*PVMsgBusDisconnectCallback)(void* userData, int reason);
typedef void (*PVMsgBusPublishCallback)(void* userData, int mid);
typedef void (*PVMsgBusMessageReceiptCallback)(void* userData, std::string& topic, PVMsgBusMessage& message, int mid);

struct PVMsgBusConnectCallbackInfo {
    PVMsgBusConnectCallback callback;
    void* userData;
};

struct PVMsgBusDisconnectCallbackInfo {
    PVMsgBusDisconnectCallback callback;
    void* userData;
};

struct PVMsgBusPublishCallbackInfo {
    PVMsgBusPublishCallback callback;
    void* userData;
};

struct PVMsgBusMessageReceiptCallbackInfo {
    std::string topic;  // filter; matched with MQTT wildcards
    PVMsgBusMessageReceiptCallback callback;
    void* userData;
    int qos;
};

class PVMsgBus {
public:
    static PVMsgBusEncryptionData sEncDataDefault;

    PVMsgBus();
    PVMsgBus(const std::string& clientId, const std::string& host, int port,
             PVMsgBusEncryptionData& encryptionData = sEncDataDefault);
    // A copy is a handle without a session; assignment changes nothing.
    PVMsgBus(const PVMsgBus& other);
    PVMsgBus& operator=(const PVMsgBus& other);
    virtual ~PVMsgBus();

    int init(const std::string& clientId, const std::string& host, int port,
             PVMsgBusEncryptionData& encryptionData = sEncDataDefault);
    int setPort(int port);

    int disableLastWillAndTestament();
    int disablePresence();
    int disableQuitTopic();

    int connect();
    int disconnect();
    int runloop();
    int stopRunloop();

    int publish(const std::string& topic, PVMsgBusMessage& message, int* mid);
    int clearRetainedTopic(const std::string& topic);
    int publishQuitTopic(const std::string& component);
    int publishQuitThisTopic();

    int subscribe(const std::string& topic, PVMsgBusMessageReceiptCallback callback, void* userData, PVMsgBusQos qos);
    int unsubscribe(const std::string& topic, PVMsgBusMessageReceiptCallback callback, void* userData, PVMsgBusQos qos);

    int addClient(PVMsgBusClient* client);
    int removeClient(PVMsgBusClient* client);

    int addConnectCallback(PVMsgBusConnectCallback callback, void* userData);
    int addDisconnectCallback(PVMsgBusDisconnectCallback callback, void* userData);
    int addPublishCallback(PVMsgBusPublishCallback callback, void* userData);
    int removeConnectCallback(PVMsgBusConnectCallback callback, void* userData);
    int removeDisconnectCallback(PVMsgBusDisconnectCallback callback, void* userData);
    int removePublishCallback(PVMsgBusPublishCallback callback, void* userData);

    // Returns: the client id and the quit topic (empty without a session),
    // and whether the broker accepted the current connection.
    std::string getClientId();
    std::string QuitTopic();
    bool connected();

    // Returns: the session behind the handle (null without one); for the
    // library's own classes and tests.
    PVMsgBusPrivate* session() const { return mMsgBusPrivate.get(); }

private:
    std::unique_ptr<PVMsgBusPrivate> mMsgBusPrivate;
};

// PVMsgBusClient: one logical participant on a component's bus connection.
//
// A client has a name (the sender of its messages and the stem of its reply
// topics), its own subscriptions and its own event thread. Received
// messages are queued on that thread, urgent ones (a JSON "priority" of 1)
// ahead of the others, and handed one at a time to onMessageReceipt.
// onConnect, onDisconnect and onPublish run on the bus's network thread.
//
// Lifetime: a client joins its bus in init(), once it is fully built, never
// in its constructor. onQuit() (called by the bus when its run loop ends or
// it disconnects) and disconnect() withdraw it from the bus and wait for
// callbacks in progress on other threads, so no callback reaches the client
// after either returns. A client is destroyed only after one of them (its
// event thread must have stopped); the destructor itself calls no virtual.
//
// Ownership: the bus is the caller's and must outlive the client's use of
// it; a bus destroyed first makes its clients forget it.
//
// Every int result is a PVMessageBus::MsgBusResult (0 success, 1 failure).
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "kavro/kcore/KCoreCondition.h"
#include "kavro/kcore/KCoreEventThread.h"
#include "kavro/kcore/KCoreMutex.h"
#include "kavro/msgbus/PVMsgBase.h"
#include "kavro/msgbus/PVMsgBus.h"
#include "kavro/msgbus/PVMsgBusMessage.h"

// One received message waiting for a client; owns its copy of the payload.
class MessageEvent {
public:
    // Takes ownership of message.
    MessageEvent(const std::string& topic, PVMsgBusMessage* message, int mid)
        : mTopic(topic), mMessage(message), mMid(mid) {}
    MessageEvent(const MessageEvent&) = delete;
    MessageEvent& operator=(const MessageEvent&) = delete;
    virtual ~MessageEvent() = default;

    std::string mTopic;
    std::unique_ptr<PVMsgBusMessage> mMessage;
    int mMid;
};

// One subscription of a client. Equal when filter and QoS are equal.
struct PVMsgBusClientMessageCallback {
    std::string mTopic;
    int mQos = 0;
    bool mActive = false;  // the broker accepted the subscription

    bool operator==(const PVMsgBusClientMessageCallback& o) const { return mTopic == o.mTopic && mQos == o.mQos; }
};

class PVMsgBusClient : public kcore::EventThread<MessageEvent> {
public:
    PVMsgBusClient();
    PVMsgBusClient(PVMsgBus* bus, std::string name);
    // A copy is an unregistered client with an empty name and no bus;
    // assignment changes nothing.
    PVMsgBusClient(const PVMsgBusClient& other);
    PVMsgBusClient& operator=(const PVMsgBusClient& other);
    virtual ~PVMsgBusClient();

    void processEvent(MessageEvent* event) override;
    MessageEvent* getNextEvent() override;

    // Withdraws the client from its bus (subscriptions, callbacks, client
    // list), waits for callbacks in progress, then onQuit() and forgets the
    // bus. Returns: the result of onQuit().
    virtual int disconnect();
    // Withdraws the client's subscriptions and callbacks from its bus, waits
    // for callbacks in progress on other threads, and stops the event
    // thread. The client stays known to its bus but gets no further
    // callbacks. Overrides call this one. Returns: 0.
    virtual int onQuit();
    // Replaces the name (when not empty) and the bus (when given), joins the
    // bus, and runs the connect callback at once when the bus is already
    // connected. Returns: 0.
    virtual int init(PVMsgBus* bus, std::string name);

    virtual void onConnect(int result) = 0;
    virtual void onDisconnect(int reason) = 0;
    virtual void onPublish(int mid) = 0;
    virtual void onMessageReceipt(std::string topic, PVMsgBusMessage& message, int mid) = 0;

    virtual void onInternalConnect(int result);
    virtual void internalOnMessageReceipt(std::string& topic, PVMsgBusMessage& message, int mid);

    int subscribe(const std::string& filter, PVMsgBusQos qos);
    int unsubscribe(const std::string& filter);

    int publish(const std::string& topic, PVMsgBusMessage& message, int* mid);
    int publish(PVMessageBus::PVMsgBase* message, PVMsgBusRetain retain, PVMsgBusQos qos, int* mid);

    // Publishes the message with a reply topic of its own and waits up to
    // timeout milliseconds for the first message on it. The result belongs to
    // the caller; null on time-out, failed publication or a null message.
    PVMsgBusMessage* publishAndWaitForResponse(PVMessageBus::PVMsgBase* message, int timeout);
    // Publishes reply on the reply topic of request.
    int publishResponse(PVMessageBus::PVMsgBase* request, PVMessageBus::PVMsgReplyBase* reply, int* mid);

    std::string getName();
    // The client's name on its bus, not its event thread's name: the
    // thread's setName stays hidden on purpose.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Woverloaded-virtual"
#endif
    int setName(const std::string& name);
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
    std::string getClientId();
    PVMsgBus* getMsgBus();
    bool isConnected();
    std::vector<PVMsgBusClientMessageCallback> getSubscriptions();

    int clearRetainedTopic(const std::string& topic);
    int publishQuitTopic(const std::string& component);
    int publishQuitThisTopic();
    int quitThisMsgBus();
    void log(const std::string& text);

    static bool MatchesTopics(const std::string& filter, const std::string& topic);
    static std::string getTopicTokenByIndex(const std::string& topic, int index);
    static std::string getVendorFromTopic(const std::string& topic);
    static std::string getComponentFromTopic(const std::string& topic);
    static std::string getJobIdFromTopic(const std::string& topic);

    // Registered on the bus.
    static void on_connect(void* userData, int result);
    static void on_disconnect(void* userData, int reason);
    static void on_publish(void* userData, int mid);
    static void on_message(void* userData, std::string& topic, PVMsgBusMessage& message, int mid);

    // Called by a bus session that is going away while this client still
    // refers to it.
    void onBusDestroyed(PVMsgBusPrivate* session);
    // Returns: whether onQuit() has withdrawn the client's callbacks.
    bool hasQuit() const {
        return mQuit;
    }

    // The once-only launch flag: false from every constructor (a copy's
    // too); a service proxy sets it once it has asked the launcher for its
    // services. The client itself never reads or clears it.
    bool servicesLaunched() const {
        return mServicesLaunched;
    }
    void setServicesLaunched(bool launched) {
        mServicesLaunched = launched;
    }

protected:
    kcore::Mutex mClientMutex;  // recursive; guards the five members below
    std::string mName;
    PVMsgBus* mMsgBus;
    std::vector<PVMsgBusClientMessageCallback> mSubscriptions;
    bool mRegistered;  // on the bus's client list
    bool mConnected;

private:
    void registerOn(PVMsgBus* bus);
    // Withdraws the subscriptions and the three callbacks from bus and, with
    // leaveClientList, the client itself; then waits for calls in progress.
    void withdrawFrom(PVMsgBus* bus, bool leaveClientList, bool includeQuitCalls);
    // Stops every callback into this client (non-virtual).
    void stopCallbacks();

    std::atomic<bool> mQuit{false};         // callbacks withdrawn by onQuit()
    std::atomic<bool> mCallbacksOn{false};  // the three callbacks are on mMsgBus
    std::atomic<bool> mServicesLaunched{false};
};

// The short-lived client that waits for the answer to one request.
class PVMsgBusClientResponseHandler : public PVMsgBusClient {
public:
    PVMsgBusClientResponseHandler(PVMsgBus* bus, std::string name);
    virtual ~PVMsgBusClientResponseHandler();

    void onConnect(int result) override;
    void onDisconnect(int reason) override;
    void onPublish(int mid) override;
    void onMessageReceipt(std::string topic, PVMsgBusMessage& message, int mid) override;

    // The stored response, handed over to the caller (null when none came
    // within timeout milliseconds).
    PVMsgBusMessage* waitForResponse(int timeout);
    const std::string& replyTopic() const { return mReplyTopic; }

    static unsigned long long sSeqId;

private:
    std::string mReplyTopic;
    kcore::Mutex mMutex;
    kcore::Condition mCondition;                 // with mMutex
    std::unique_ptr<PVMsgBusMessage> mResponse;  // guarded by mMutex
};

#include "PVMsgBusClient.h"

#include <mosquitto.h>

#include <cstdio>
#include <cstdlib>

#include "kavro/kcore/KCoreAutoLock.h"
#include "MsgBusLog.h"
#include "PVMsgBusPrivate.h"
#include "kavro/json/cJSON.h"

namespace {

const int kQos0 = 0;
const int kQos2 = 2;

// The bus a call goes through; logs the caller's name when there is none.
PVMsgBus* busOrLog(PVMsgBus* bus, const char* caller) {
    if (!bus) {
        PVMSGBUS_ERROR("  [ERROR]: %s() msgbus object is NULL\n", caller);
    }
    return bus;
}

// A message is urgent when its JSON has a member "priority" (any case) that
// is an ordinary number whose integer value is 1.
bool isUrgent(const PVMsgBusMessage& message) {
    // The text is parsed up to its first NUL; a payload without one is
    // copied so that the parser never reads past its end.
    const uint8_t* bytes = message.getMessageBytes();
    const int length = message.getMessageLength();
    if (!bytes || length < 1) {
        return false;
    }
    std::string copy;
    const char* text = reinterpret_cast<const char*>(bytes);
    if (bytes[length - 1] != '\0') {
        copy.assign(text, length);
        text = copy.c_str();
    }
    cJSON* root = cJSON_Parse(text);
    if (!root) {
        return false;
    }
    const cJSON* priority = cJSON_GetObjectItem(root, "priority");
    const bool urgent = priority && (priority->type & 0xFF) == cJSON_Number && priority->valueint == 1;
    cJSON_Delete(root);
    return urgent;
}

PVMsgBusPrivate* sessionOf(PVMsgBus* bus) { return bus ? bus->mMsgBusPrivate : nullptr; }

}  // namespace

PVMsgBusClient::PVMsgBusClient() : mMsgBus(nullptr), mRegistered(false), mConnected(false) {}

PVMsgBusClient::PVMsgBusClient(PVMsgBus* bus, std::string name)
    : mName(std::move(name)), mMsgBus(bus), mRegistered(false), mConnected(false) {
    if (bus) {
        registerOn(bus);
    }
}

PVMsgBusClient::PVMsgBusClient(const PVMsgBusClient&)
    : kcore::EventThread<MessageEvent>(), mMsgBus(nullptr), mRegistered(false), mConnected(false) {}

PVMsgBusClient& PVMsgBusClient::operator=(const PVMsgBusClient&) { return *this; }

PVMsgBusClient::~PVMsgBusClient() {
    if (isAlive()) {
        std::fprintf(stderr, "Assertion failed: (!this->isAlive()), file %s, line %d.\n",
                     "lib-msgbus/client/src/PVMsgBusClient", 177);
        std::abort();
    }
    disconnect();
    // A bus may still be calling into this client from a copy of its lists.
    PVMsgBusPrivate::waitForCallsInto(this, true);
}

void PVMsgBusClient::registerOn(PVMsgBus* bus) {
    bus->addClient(this);
    bus->addConnectCallback(&PVMsgBusClient::on_connect, this);
    bus->addDisconnectCallback(&PVMsgBusClient::on_disconnect, this);
    bus->addPublishCallback(&PVMsgBusClient::on_publish, this);
    kcore::AutoLock lock(&mClientMutex);
    mRegistered = true;
}

// Withdraws the subscriptions and callbacks from one bus, leaving the bus
// connection itself alone, and waits for calls in progress from that bus.
void PVMsgBusClient::unregisterFrom(PVMsgBus* bus) {
    {
        kcore::AutoLock lock(&mClientMutex);
        for (auto& sub : mSubscriptions) {
            if (sub.mActive) {
                bus->unsubscribe(sub.mTopic, &PVMsgBusClient::on_message, this, sub.mQos);
                sub.mActive = false;
            }
        }
        mRegistered = false;
    }
    bus->removeConnectCallback(&PVMsgBusClient::on_connect, this);
    bus->removeDisconnectCallback(&PVMsgBusClient::on_disconnect, this);
    bus->removePublishCallback(&PVMsgBusClient::on_publish, this);
    bus->removeClient(this);
    PVMsgBusPrivate::waitForCallsInto(this, false);
}

void PVMsgBusClient::onBusDestroyed(PVMsgBusPrivate* session) {
    kcore::AutoLock lock(&mClientMutex);
    if (sessionOf(mMsgBus) == session) {
        mMsgBus = nullptr;
        mRegistered = false;
        mConnected = false;
        for (auto& sub : mSubscriptions) {
            sub.mActive = false;
        }
    }
}

int PVMsgBusClient::init(PVMsgBus* bus, std::string name) {
    PVMsgBus* old = nullptr;
    bool oldRegistered = false;
    {
        kcore::AutoLock lock(&mClientMutex);
        if (!name.empty()) {
            mName = name;
        }
        if (bus && bus != mMsgBus) {
            old = mMsgBus;
            oldRegistered = mRegistered;
            mMsgBus = bus;
            mConnected = false;
        } else {
            bus = nullptr;
        }
    }
    if (bus) {
        if (old && oldRegistered) {
            unregisterFrom(old);
        }
        registerOn(bus);
    }
    PVMsgBus* current;
    bool connected;
    {
        kcore::AutoLock lock(&mClientMutex);
        current = mMsgBus;
        connected = mConnected;
    }
    if (current && current->connected() && !connected) {
        on_connect(this, 0);
    }
    return 0;
}

int PVMsgBusClient::disconnect() {
    PVMsgBus* bus;
    bool registered;
    {
        kcore::AutoLock lock(&mClientMutex);
        bus = mMsgBus;
        registered = mRegistered;
    }
    if (registered && bus) {
        unregisterFrom(bus);
    }
    int result = onQuit();
    kcore::AutoLock lock(&mClientMutex);
    mMsgBus = nullptr;
    mConnected = false;
    return result;
}

int PVMsgBusClient::onQuit() {
    terminate();
    return 0;
}

void PVMsgBusClient::onInternalConnect(int result) {
    onConnect(result);
    kcore::AutoLock lock(&mClientMutex);
    mConnected = true;
}

void PVMsgBusClient::on_connect(void* userData, int result) {
    PVMsgBusClient* c = static_cast<PVMsgBusClient*>(userData);
    if (!c) {
        PVMSGBUS_ERROR("  [ERROR]: %s() userData is NULL\n", "on_connect");
        return;
    }
    if (result != 0) {
        // The broker refused the connection: nothing to start or renew.
        return;
    }
    if (!c->isAlive()) {
        c->start(nullptr);
    }
    c->onInternalConnect(result);
    kcore::AutoLock lock(&c->mClientMutex);
    PVMsgBusPrivate* session = sessionOf(c->mMsgBus);
    if (!session) {
        return;
    }
    for (auto& sub : c->mSubscriptions) {
        if (sub.mActive) {
            continue;
        }
        if (c->mMsgBus->subscribe(sub.mTopic, &PVMsgBusClient::on_message, c, sub.mQos) == 0) {
            sub.mActive = true;
        } else {
            session->dropReceiptEntry(sub.mTopic, &PVMsgBusClient::on_message, c, sub.mQos);
        }
    }
}

void PVMsgBusClient::on_disconnect(void* userData, int reason) {
    PVMsgBusClient* c = static_cast<PVMsgBusClient*>(userData);
    if (!c) {
        PVMSGBUS_ERROR("  [ERROR]: %s() userDatais NULL\n", "on_disconnect");
        return;
    }
    {
        kcore::AutoLock lock(&c->mClientMutex);
        if (c->mMsgBus) {
            for (auto& sub : c->mSubscriptions) {
                if (sub.mActive) {
                    c->mMsgBus->unsubscribe(sub.mTopic, &PVMsgBusClient::on_message, c, sub.mQos);
                    sub.mActive = false;
                }
            }
        }
    }
    c->onDisconnect(reason);
}

void PVMsgBusClient::on_publish(void* userData, int mid) {
    PVMsgBusClient* c = static_cast<PVMsgBusClient*>(userData);
    if (!c) {
        PVMSGBUS_ERROR("  [ERROR]: %s() userData is NULL\n", "on_publish");
        return;
    }
    c->onPublish(mid);
}

void PVMsgBusClient::on_message(void* userData, std::string& topic, PVMsgBusMessage& message, int mid) {
    PVMsgBusClient* c = static_cast<PVMsgBusClient*>(userData);
    if (!c) {
        PVMSGBUS_ERROR("  [ERROR]: on_message() c or mosq_msg NULL\n");
        return;
    }
    c->internalOnMessageReceipt(topic, message, mid);
}

void PVMsgBusClient::internalOnMessageReceipt(std::string& topic, PVMsgBusMessage& message, int mid) {
    MessageEvent* event = new MessageEvent(topic, message.duplicate(), mid);
    if (isUrgent(message)) {
        addUrgentEvent(event);
    } else {
        addEvent(event);
    }
}

void PVMsgBusClient::processEvent(MessageEvent* event) {
    if (!event) {
        return;
    }
    if (event->mMessage) {
        onMessageReceipt(event->mTopic, *event->mMessage, event->mMid);
    }
    delete event;
}

MessageEvent* PVMsgBusClient::getNextEvent() { return kcore::EventThread<MessageEvent>::getNextEvent(); }

int PVMsgBusClient::subscribe(const std::string& filter, PVMsgBusQos qos) {
    kcore::AutoLock lock(&mClientMutex);
    if (!busOrLog(mMsgBus, "subscribe")) {
        return 1;
    }
    PVMsgBusClientMessageCallback entry;
    entry.mTopic = filter;
    entry.mQos = qos;
    for (const auto& sub : mSubscriptions) {
        if (sub == entry) {
            return 0;
        }
    }
    // Marked active only once the broker call went through; inactive
    // entries are renewed when the bus connects.
    int rc = mMsgBus->subscribe(filter, &PVMsgBusClient::on_message, this, qos);
    if (rc == 0) {
        entry.mActive = true;
    } else if (PVMsgBusPrivate* session = sessionOf(mMsgBus)) {
        session->dropReceiptEntry(filter, &PVMsgBusClient::on_message, this, qos);
    }
    mSubscriptions.push_back(entry);
    return rc;
}

int PVMsgBusClient::unsubscribe(const std::string& filter) {
    kcore::AutoLock lock(&mClientMutex);
    if (!busOrLog(mMsgBus, "unsubscribe")) {
        return 1;
    }
    int result = 0;
    for (auto it = mSubscriptions.begin(); it != mSubscriptions.end();) {
        if (it->mTopic != filter) {
            ++it;
            continue;
        }
        result = it->mActive ? mMsgBus->unsubscribe(filter, &PVMsgBusClient::on_message, this, it->mQos) : 0;
        it = mSubscriptions.erase(it);
    }
    return result;
}

int PVMsgBusClient::publish(const std::string& topic, PVMsgBusMessage& message, int* mid) {
    if (msgbus_log::configured()) {
        const char* bytes = reinterpret_cast<const char*>(message.getMessageBytes());
        int len = bytes ? message.getMessageLength() : 0;
        if (len > 0 && bytes[len - 1] == '\0') {
            --len;
        }
        PVMSGBUS_LOG(msgbus_log::kNoise, "  [NOISE]: Publishing topic: %s\nMessage: %.*s\n", topic.c_str(), len,
                     bytes ? bytes : "");
    }
    PVMsgBus* bus = busOrLog(getMsgBus(), "publish");
    return bus ? bus->publish(topic, message, mid) : 1;
}

int PVMsgBusClient::publish(PVMessageBus::PVMsgBase* message, PVMsgBusRetain retain, PVMsgBusQos qos, int* mid) {
    if (!message) {
        return 1;
    }
    message->SetSender(getName());
    PVMsgBusMessage payload(message->SerializeAsString(), qos, retain);
    int localMid = 0;
    return publish(message->Topic(), payload, mid ? mid : &localMid);
}

std::string PVMsgBusClient::getName() {
    kcore::AutoLock lock(&mClientMutex);
    return mName;
}

int PVMsgBusClient::setName(const std::string& name) {
    kcore::AutoLock lock(&mClientMutex);
    mName = name;
    return 0;
}

PVMsgBus* PVMsgBusClient::getMsgBus() {
    kcore::AutoLock lock(&mClientMutex);
    return mMsgBus;
}

bool PVMsgBusClient::isConnected() {
    kcore::AutoLock lock(&mClientMutex);
    return mConnected;
}

std::vector<PVMsgBusClientMessageCallback> PVMsgBusClient::getSubscriptions() {
    kcore::AutoLock lock(&mClientMutex);
    return mSubscriptions;
}

std::string PVMsgBusClient::getClientId() {
    PVMsgBus* bus = getMsgBus();
    return bus ? bus->getClientId() : std::string();
}

int PVMsgBusClient::clearRetainedTopic(const std::string& topic) {
    PVMsgBus* bus = busOrLog(getMsgBus(), "clearRetainedTopic");
    return bus ? bus->clearRetainedTopic(topic) : 1;
}

int PVMsgBusClient::publishQuitTopic(const std::string& component) {
    PVMsgBus* bus = busOrLog(getMsgBus(), "publishQuitTopic");
    return bus ? bus->publishQuitTopic(component) : 1;
}

int PVMsgBusClient::publishQuitThisTopic() {
    PVMsgBus* bus = busOrLog(getMsgBus(), "publishQuitThisTopic");
    return bus ? bus->publishQuitThisTopic() : 1;
}

int PVMsgBusClient::quitThisMsgBus() {
    PVMsgBus* bus = busOrLog(getMsgBus(), "quitThisMsgBus");
    return bus ? bus->stopRunloop() : 1;
}

void PVMsgBusClient::log(const std::string& text) {
    PVMsgBusMessage payload(" " + getName() + ": " + text, kQos0, 0);
    int mid = 0;
    publish("log", payload, &mid);
}

bool PVMsgBusClient::MatchesTopics(const std::string& filter, const std::string& topic) {
    bool result = false;
    return mosquitto_topic_matches_sub(filter.c_str(), topic.c_str(), &result) == MOSQ_ERR_SUCCESS && result;
}

std::string PVMsgBusClient::getTopicTokenByIndex(const std::string& topic, int index) {
    char** tokens = nullptr;
    int count = 0;
    std::string result;
    if (mosquitto_sub_topic_tokenise(topic.c_str(), &tokens, &count) != MOSQ_ERR_SUCCESS) {
        return result;
    }
    if (index >= 0 && index < count && tokens[index]) {
        result = tokens[index];
    }
    mosquitto_sub_topic_tokens_free(&tokens, count);
    return result;
}

std::string PVMsgBusClient::getVendorFromTopic(const std::string& topic) { return getTopicTokenByIndex(topic, 0); }

std::string PVMsgBusClient::getComponentFromTopic(const std::string& topic) {
    return getTopicTokenByIndex(topic, 1);
}

std::string PVMsgBusClient::getJobIdFromTopic(const std::string& topic) { return getTopicTokenByIndex(topic, 2); }

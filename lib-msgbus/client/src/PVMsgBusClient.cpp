#include "kavro/msgbus/PVMsgBusClient.h"

#include <mosquitto.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "MsgBusLog.h"
#include "PVMsgBusPrivate.h"
#include "kavro/json/cJSON.h"
#include "kavro/kcore/KCoreAutoLock.h"
#include "kavro/msgbus/MsgBusResult.h"

using PVMessageBus::kMsgBusFailure;
using PVMessageBus::kMsgBusSuccess;

namespace {

const int kQos0 = 0;

// The bus a call goes through; logs the caller's name when there is none.
PVMsgBus* busOrLog(PVMsgBus* bus, const char* caller) {
    if (!bus) {
        PVMSGBUS_LOG_TEXT(msgbus_log::kError, "  [ERROR]: %s() msgbus object is NULL\n", caller);
    }
    return bus;
}

// A message is urgent when its JSON has a member "priority" (any case) that
// is an ordinary number whose integer value is 1.
// The JSON tree of a message's text, parsed up to its first NUL; a payload
// without one is copied so that the parser never reads past its end. Null
// for an empty payload or a text that is no JSON.
std::shared_ptr<const cJSON> parseText(const PVMsgBusMessage& message) {
    const uint8_t* bytes = message.getMessageBytes();
    const int length = message.getMessageLength();
    if (!bytes || length < 1) {
        return nullptr;
    }
    std::string copy;
    const char* text = reinterpret_cast<const char*>(bytes);
    if (bytes[length - 1] != '\0') {
        copy.assign(text, length);
        text = copy.c_str();
    }
    cJSON* root = cJSON_Parse(text);
    if (!root) {
        return nullptr;
    }
    return std::shared_ptr<const cJSON>(root, [](const cJSON* tree) { cJSON_Delete(const_cast<cJSON*>(tree)); });
}

bool isUrgent(const cJSON* root) {
    if (!root) {
        return false;
    }
    const cJSON* priority = cJSON_GetObjectItem(root, "priority");
    return priority && (priority->type & 0xFF) == cJSON_Number && priority->valueint == 1;
}

PVMsgBusPrivate* sessionOf(PVMsgBus* bus) {
    return bus ? bus->session() : nullptr;
}

}  // namespace

PVMsgBusClient::PVMsgBusClient() : mMsgBus(nullptr), mRegistered(false), mConnected(false) {}

// Joins the bus only in init(): until the subclass is built, a callback
// would reach a half-made object.
PVMsgBusClient::PVMsgBusClient(PVMsgBus* bus, std::string name)
    : mName(std::move(name)), mMsgBus(bus), mRegistered(false), mConnected(false) {}

PVMsgBusClient::PVMsgBusClient(const PVMsgBusClient&)
    : kcore::EventThread<MessageEvent>(), mMsgBus(nullptr), mRegistered(false), mConnected(false) {}

PVMsgBusClient& PVMsgBusClient::operator=(const PVMsgBusClient&) {
    return *this;
}

// Calls no virtual: the subclass part is already gone.
PVMsgBusClient::~PVMsgBusClient() {
    if (kcore::EventThread<MessageEvent>::isAlive()) {
        kcore::eventThreadAliveAbort(__FILE__, __LINE__);
    }
    PVMsgBus* bus;
    {
        kcore::AutoLock lock(&mClientMutex);
        bus = mMsgBus;
        mMsgBus = nullptr;
    }
    if (bus) {
        withdrawFrom(bus, true, true);
    }
    // A bus may still be calling into this client from a copy of its lists.
    PVMsgBusPrivate::waitForCallsInto(this, true);
}

void PVMsgBusClient::registerOn(PVMsgBus* bus) {
    {
        kcore::AutoLock lock(&mClientMutex);
        if (mRegistered) {
            return;
        }
        mRegistered = true;
    }
    bus->addClient(this);
    bus->addConnectCallback(&PVMsgBusClient::on_connect, this);
    bus->addDisconnectCallback(&PVMsgBusClient::on_disconnect, this);
    bus->addPublishCallback(&PVMsgBusClient::on_publish, this);
    mCallbacksOn = true;
}

void PVMsgBusClient::withdrawFrom(PVMsgBus* bus, bool leaveClientList, bool includeQuitCalls) {
    {
        kcore::AutoLock lock(&mClientMutex);
        for (auto& sub : mSubscriptions) {
            if (sub.mActive) {
                bus->unsubscribe(sub.mTopic, &PVMsgBusClient::on_message, this, sub.mQos);
                sub.mActive = false;
            }
        }
        if (leaveClientList) {
            mRegistered = false;
        }
    }
    if (mCallbacksOn.exchange(false)) {
        bus->removeConnectCallback(&PVMsgBusClient::on_connect, this);
        bus->removeDisconnectCallback(&PVMsgBusClient::on_disconnect, this);
        bus->removePublishCallback(&PVMsgBusClient::on_publish, this);
    }
    if (leaveClientList) {
        bus->removeClient(this);
    }
    PVMsgBusPrivate::waitForCallsInto(this, includeQuitCalls);
}

void PVMsgBusClient::stopCallbacks() {
    mQuit = true;
    PVMsgBus* bus = getMsgBus();
    if (bus) {
        withdrawFrom(bus, false, false);
    } else {
        PVMsgBusPrivate::waitForCallsInto(this, false);
    }
}

void PVMsgBusClient::onBusDestroyed(PVMsgBusPrivate* session) {
    kcore::AutoLock lock(&mClientMutex);
    if (sessionOf(mMsgBus) == session) {
        mMsgBus = nullptr;
        mRegistered = false;
        mConnected = false;
        mCallbacksOn = false;
        for (auto& sub : mSubscriptions) {
            sub.mActive = false;
        }
    }
}

int PVMsgBusClient::init(PVMsgBus* bus, std::string name) {
    PVMsgBus* old = nullptr;
    {
        kcore::AutoLock lock(&mClientMutex);
        if (!name.empty()) {
            mName = name;
        }
        if (bus && bus != mMsgBus) {
            old = mRegistered ? mMsgBus : nullptr;
            mMsgBus = bus;
            mConnected = false;
        }
    }
    if (old) {
        withdrawFrom(old, true, false);
    }
    PVMsgBus* current = getMsgBus();
    if (current) {
        registerOn(current);
    }
    bool connected;
    {
        kcore::AutoLock lock(&mClientMutex);
        connected = mConnected;
    }
    if (current && current->connected() && !connected) {
        on_connect(this, 0);
    }
    return kMsgBusSuccess;
}

int PVMsgBusClient::disconnect() {
    PVMsgBus* bus;
    bool registered;
    {
        kcore::AutoLock lock(&mClientMutex);
        bus = mMsgBus;
        registered = mRegistered || mCallbacksOn;
    }
    if (registered && bus) {
        withdrawFrom(bus, true, false);
    }
    int result = onQuit();
    kcore::AutoLock lock(&mClientMutex);
    mMsgBus = nullptr;
    mConnected = false;
    return result;
}

int PVMsgBusClient::onQuit() {
    stopCallbacks();
    terminate();
    return kMsgBusSuccess;
}

void PVMsgBusClient::onInternalConnect(int result) {
    onConnect(result);
    kcore::AutoLock lock(&mClientMutex);
    mConnected = true;
}

void PVMsgBusClient::on_connect(void* userData, int result) {
    PVMsgBusClient* c = static_cast<PVMsgBusClient*>(userData);
    if (!c) {
        PVMSGBUS_ERROR("  [ERROR]: %s() userData is NULL\n");
        return;
    }
    if (result != 0 || c->mQuit) {
        // The broker refused the connection, or the client has quit:
        // nothing to start or renew.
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
        if (c->mMsgBus->subscribe(sub.mTopic, &PVMsgBusClient::on_message, c, sub.mQos) == kMsgBusSuccess) {
            sub.mActive = true;
        } else {
            session->dropReceiptEntry(sub.mTopic, &PVMsgBusClient::on_message, c, sub.mQos);
        }
    }
}

void PVMsgBusClient::on_disconnect(void* userData, int reason) {
    PVMsgBusClient* c = static_cast<PVMsgBusClient*>(userData);
    if (!c) {
        PVMSGBUS_ERROR("  [ERROR]: %s() userDatais NULL\n");
        return;
    }
    if (c->mQuit) {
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
        PVMSGBUS_ERROR("  [ERROR]: %s() userData is NULL\n");
        return;
    }
    if (!c->mQuit) {
        c->onPublish(mid);
    }
}

void PVMsgBusClient::on_message(void* userData, std::string& topic, PVMsgBusMessage& message, int mid) {
    PVMsgBusClient* c = static_cast<PVMsgBusClient*>(userData);
    if (!c) {
        PVMSGBUS_ERROR("  [ERROR]: %s() c or mosq_msg NULL\n");
        return;
    }
    if (!c->mQuit) {
        c->internalOnMessageReceipt(topic, message, mid);
    }
}

void PVMsgBusClient::internalOnMessageReceipt(std::string& topic, PVMsgBusMessage& message, int mid) {
    // Parsed once here: the tree travels with the event to the readers.
    std::shared_ptr<const cJSON> tree = parseText(message);
    const bool urgent = isUrgent(tree.get());
    PVMsgBusMessage* copy = message.duplicate();
    copy->setParsedText(std::move(tree));
    MessageEvent* event = new MessageEvent(topic, copy, mid);
    if (urgent) {
        addUrgentEvent(event);
    } else {
        addEvent(event);
    }
}

void PVMsgBusClient::processEvent(MessageEvent* event) {
    if (!event) {
        return;
    }
    std::unique_ptr<MessageEvent> owned(event);
    if (owned->mMessage) {
        onMessageReceipt(owned->mTopic, *owned->mMessage, owned->mMid);
    }
}

MessageEvent* PVMsgBusClient::getNextEvent() {
    return kcore::EventThread<MessageEvent>::getNextEvent();
}

int PVMsgBusClient::subscribe(const std::string& filter, PVMsgBusQos qos) {
    kcore::AutoLock lock(&mClientMutex);
    if (!busOrLog(mMsgBus, __func__)) {
        return kMsgBusFailure;
    }
    PVMsgBusClientMessageCallback entry;
    entry.mTopic = filter;
    entry.mQos = qos;
    for (const auto& sub : mSubscriptions) {
        if (sub == entry) {
            return kMsgBusSuccess;
        }
    }
    // Marked active only once the broker call went through; inactive
    // entries are renewed when the bus connects.
    int rc = mMsgBus->subscribe(filter, &PVMsgBusClient::on_message, this, qos);
    if (rc == kMsgBusSuccess) {
        entry.mActive = true;
    } else if (PVMsgBusPrivate* session = sessionOf(mMsgBus)) {
        session->dropReceiptEntry(filter, &PVMsgBusClient::on_message, this, qos);
    }
    mSubscriptions.push_back(entry);
    return rc;
}

int PVMsgBusClient::unsubscribe(const std::string& filter) {
    kcore::AutoLock lock(&mClientMutex);
    if (!busOrLog(mMsgBus, __func__)) {
        return kMsgBusFailure;
    }
    int result = kMsgBusSuccess;
    for (auto it = mSubscriptions.begin(); it != mSubscriptions.end();) {
        if (it->mTopic != filter) {
            ++it;
            continue;
        }
        result =
            it->mActive ? mMsgBus->unsubscribe(filter, &PVMsgBusClient::on_message, this, it->mQos) : kMsgBusSuccess;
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
        if (message.hasLogText()) {
            PVMSGBUS_LOG_TEXT(msgbus_log::kNoise, "  [NOISE]: Publishing topic: %s\nMessage: %s\n", topic.c_str(),
                              message.getLogText().c_str());
        } else {
            PVMSGBUS_LOG_TEXT(msgbus_log::kNoise, "  [NOISE]: Publishing topic: %s\nMessage: %.*s\n", topic.c_str(),
                              len, bytes ? bytes : "");
        }
    }
    PVMsgBus* bus = busOrLog(getMsgBus(), __func__);
    return bus ? bus->publish(topic, message, mid) : kMsgBusFailure;
}

int PVMsgBusClient::publish(PVMessageBus::PVMsgBase* message, PVMsgBusRetain retain, PVMsgBusQos qos, int* mid) {
    if (!message) {
        return kMsgBusFailure;
    }
    message->SetSender(getName());
    PVMsgBusMessage payload(message->SerializeAsString(), qos, retain);
    if (message->HasSecretMembers() && msgbus_log::configured())
        payload.setLogText(message->LogString());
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
    return kMsgBusSuccess;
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
    PVMsgBus* bus = busOrLog(getMsgBus(), __func__);
    return bus ? bus->clearRetainedTopic(topic) : kMsgBusFailure;
}

int PVMsgBusClient::publishQuitTopic(const std::string& component) {
    PVMsgBus* bus = busOrLog(getMsgBus(), __func__);
    return bus ? bus->publishQuitTopic(component) : kMsgBusFailure;
}

int PVMsgBusClient::publishQuitThisTopic() {
    PVMsgBus* bus = busOrLog(getMsgBus(), __func__);
    return bus ? bus->publishQuitThisTopic() : kMsgBusFailure;
}

int PVMsgBusClient::quitThisMsgBus() {
    PVMsgBus* bus = busOrLog(getMsgBus(), __func__);
    return bus ? bus->stopRunloop() : kMsgBusFailure;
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

std::string PVMsgBusClient::getVendorFromTopic(const std::string& topic) {
    return getTopicTokenByIndex(topic, 0);
}

std::string PVMsgBusClient::getComponentFromTopic(const std::string& topic) {
    return getTopicTokenByIndex(topic, 1);
}

std::string PVMsgBusClient::getJobIdFromTopic(const std::string& topic) {
    return getTopicTokenByIndex(topic, 2);
}

#include "kavro/msgbus/PVMsgBus.h"

#include "MsgBusLog.h"
#include "PVMsgBusPrivate.h"
#include "kavro/msgbus/MsgBusResult.h"

using PVMessageBus::kMsgBusFailure;
using PVMessageBus::kMsgBusSuccess;

PVMsgBusEncryptionData PVMsgBus::sEncDataDefault;

PVMsgBus::PVMsgBus() = default;

PVMsgBus::PVMsgBus(const std::string& clientId, const std::string& host, int port,
                   PVMsgBusEncryptionData& encryptionData) {
    init(clientId, host, port, encryptionData);
}

PVMsgBus::PVMsgBus(const PVMsgBus&) {}

PVMsgBus& PVMsgBus::operator=(const PVMsgBus&) {
    return *this;
}

PVMsgBus::~PVMsgBus() = default;

int PVMsgBus::init(const std::string& clientId, const std::string& host, int port,
                   PVMsgBusEncryptionData& encryptionData) {
    mMsgBusPrivate.reset();
    mMsgBusPrivate.reset(new PVMsgBusPrivate(clientId, host, port, encryptionData));
    return kMsgBusSuccess;
}

int PVMsgBus::setPort(int port) {
    if (!mMsgBusPrivate) {
        return kMsgBusFailure;
    }
    mMsgBusPrivate->setPort(port);
    return kMsgBusSuccess;
}

int PVMsgBus::disableLastWillAndTestament() {
    if (!mMsgBusPrivate) {
        return kMsgBusFailure;
    }
    mMsgBusPrivate->disableLastWill();
    return kMsgBusSuccess;
}

int PVMsgBus::disablePresence() {
    if (!mMsgBusPrivate) {
        return kMsgBusFailure;
    }
    mMsgBusPrivate->disablePresence();
    return kMsgBusSuccess;
}

int PVMsgBus::disableQuitTopic() {
    if (!mMsgBusPrivate) {
        return kMsgBusFailure;
    }
    mMsgBusPrivate->disableQuitTopic();
    return kMsgBusSuccess;
}

int PVMsgBus::connect() {
    return mMsgBusPrivate ? mMsgBusPrivate->connect() : kMsgBusFailure;
}

int PVMsgBus::disconnect() {
    return mMsgBusPrivate ? mMsgBusPrivate->disconnect() : kMsgBusFailure;
}

int PVMsgBus::runloop() {
    return mMsgBusPrivate ? mMsgBusPrivate->runloop() : kMsgBusFailure;
}

int PVMsgBus::stopRunloop() {
    return mMsgBusPrivate ? mMsgBusPrivate->stopRunloop() : kMsgBusFailure;
}

int PVMsgBus::publish(const std::string& topic, PVMsgBusMessage& message, int* mid) {
    return mMsgBusPrivate ? mMsgBusPrivate->publish(topic, message, mid) : kMsgBusFailure;
}

int PVMsgBus::clearRetainedTopic(const std::string& topic) {
    if (!mMsgBusPrivate) {
        PVMSGBUS_ERROR("  [ERROR]: %s() mMsgBusPrivate object is NULL\n");
        return kMsgBusFailure;
    }
    return mMsgBusPrivate->clearRetainedTopic(topic);
}

int PVMsgBus::publishQuitTopic(const std::string& component) {
    if (!mMsgBusPrivate) {
        PVMSGBUS_ERROR("  [ERROR]: %s() mMsgBusPrivate object is NULL\n");
        return kMsgBusFailure;
    }
    return mMsgBusPrivate->publishQuitTopic(component);
}

int PVMsgBus::publishQuitThisTopic() {
    if (!mMsgBusPrivate) {
        PVMSGBUS_ERROR("  [ERROR]: %s() mMsgBusPrivate object is NULL\n");
        return kMsgBusFailure;
    }
    return mMsgBusPrivate->publishQuitTopic(mMsgBusPrivate->clientId());
}

int PVMsgBus::subscribe(const std::string& topic, PVMsgBusMessageReceiptCallback callback, void* userData,
                        PVMsgBusQos qos) {
    return mMsgBusPrivate ? mMsgBusPrivate->subscribe(topic, callback, userData, qos) : kMsgBusFailure;
}

int PVMsgBus::unsubscribe(const std::string& topic, PVMsgBusMessageReceiptCallback callback, void* userData,
                          PVMsgBusQos qos) {
    return mMsgBusPrivate ? mMsgBusPrivate->unsubscribe(topic, callback, userData, qos) : kMsgBusFailure;
}

int PVMsgBus::addClient(PVMsgBusClient* client) {
    return mMsgBusPrivate ? mMsgBusPrivate->addClient(client) : kMsgBusFailure;
}

int PVMsgBus::removeClient(PVMsgBusClient* client) {
    return mMsgBusPrivate ? mMsgBusPrivate->removeClient(client) : kMsgBusFailure;
}

int PVMsgBus::addConnectCallback(PVMsgBusConnectCallback callback, void* userData) {
    return (mMsgBusPrivate && callback) ? mMsgBusPrivate->addConnectCallback(callback, userData) : kMsgBusFailure;
}

int PVMsgBus::addDisconnectCallback(PVMsgBusDisconnectCallback callback, void* userData) {
    return (mMsgBusPrivate && callback) ? mMsgBusPrivate->addDisconnectCallback(callback, userData) : kMsgBusFailure;
}

int PVMsgBus::addPublishCallback(PVMsgBusPublishCallback callback, void* userData) {
    return (mMsgBusPrivate && callback) ? mMsgBusPrivate->addPublishCallback(callback, userData) : kMsgBusFailure;
}

int PVMsgBus::removeConnectCallback(PVMsgBusConnectCallback callback, void* userData) {
    return (mMsgBusPrivate && callback) ? mMsgBusPrivate->removeConnectCallback(callback, userData) : kMsgBusFailure;
}

int PVMsgBus::removeDisconnectCallback(PVMsgBusDisconnectCallback callback, void* userData) {
    return (mMsgBusPrivate && callback) ? mMsgBusPrivate->removeDisconnectCallback(callback, userData) : kMsgBusFailure;
}

int PVMsgBus::removePublishCallback(PVMsgBusPublishCallback callback, void* userData) {
    return (mMsgBusPrivate && callback) ? mMsgBusPrivate->removePublishCallback(callback, userData) : kMsgBusFailure;
}

std::string PVMsgBus::getClientId() {
    return mMsgBusPrivate ? mMsgBusPrivate->clientId() : std::string();
}

std::string PVMsgBus::QuitTopic() {
    return mMsgBusPrivate ? mMsgBusPrivate->quitTopic() : std::string();
}

bool PVMsgBus::connected() {
    return mMsgBusPrivate ? mMsgBusPrivate->connected() : false;
}

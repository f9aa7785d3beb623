#include "PVMsgBus.h"

#include "MsgBusLog.h"
#include "PVMsgBusPrivate.h"

PVMsgBusEncryptionData PVMsgBus::sEncDataDefault;

PVMsgBus::PVMsgBus() : mMsgBusPrivate(nullptr) {}

PVMsgBus::PVMsgBus(const std::string& clientId, const std::string& host, int port,
                   PVMsgBusEncryptionData& encryptionData)
    : mMsgBusPrivate(nullptr) {
    init(clientId, host, port, encryptionData);
}

PVMsgBus::PVMsgBus(const PVMsgBus&) : mMsgBusPrivate(nullptr) {}

PVMsgBus& PVMsgBus::operator=(const PVMsgBus&) { return *this; }

PVMsgBus::~PVMsgBus() {
    delete mMsgBusPrivate;
    mMsgBusPrivate = nullptr;
}

int PVMsgBus::init(const std::string& clientId, const std::string& host, int port,
                   PVMsgBusEncryptionData& encryptionData) {
    delete mMsgBusPrivate;
    mMsgBusPrivate = new PVMsgBusPrivate(clientId, host, port, encryptionData);
    return 0;
}

int PVMsgBus::setPort(int port) {
    if (!mMsgBusPrivate) {
        return 1;
    }
    mMsgBusPrivate->mPort = port;
    return 0;
}

int PVMsgBus::disableLastWillAndTestament() {
    if (!mMsgBusPrivate) {
        return 1;
    }
    mMsgBusPrivate->mLastWillEnabled = false;
    return 0;
}

int PVMsgBus::disablePresence() {
    if (!mMsgBusPrivate) {
        return 1;
    }
    mMsgBusPrivate->mPresenceEnabled = false;
    return 0;
}

int PVMsgBus::disableQuitTopic() {
    if (!mMsgBusPrivate) {
        return 1;
    }
    mMsgBusPrivate->mQuitTopicEnabled = false;
    return 0;
}

int PVMsgBus::connect() { return mMsgBusPrivate ? mMsgBusPrivate->connect() : 1; }

int PVMsgBus::disconnect() { return mMsgBusPrivate ? mMsgBusPrivate->disconnect() : 1; }

int PVMsgBus::runloop() { return mMsgBusPrivate ? mMsgBusPrivate->runloop() : 1; }

int PVMsgBus::stopRunloop() { return mMsgBusPrivate ? mMsgBusPrivate->stopRunloop() : 1; }

int PVMsgBus::publish(const std::string& topic, PVMsgBusMessage& message, int* mid) {
    return mMsgBusPrivate ? mMsgBusPrivate->publish(topic, message, mid) : 1;
}

int PVMsgBus::clearRetainedTopic(const std::string& topic) {
    if (!mMsgBusPrivate) {
        PVMSGBUS_ERROR("  [ERROR]: %s() mMsgBusPrivate object is NULL\n", "clearRetainedTopic");
        return 1;
    }
    return mMsgBusPrivate->clearRetainedTopic(topic);
}

int PVMsgBus::publishQuitTopic(const std::string& component) {
    if (!mMsgBusPrivate) {
        PVMSGBUS_ERROR("  [ERROR]: %s() mMsgBusPrivate object is NULL\n", "publishQuitTopic");
        return 1;
    }
    return mMsgBusPrivate->publishQuitTopic(component);
}

int PVMsgBus::publishQuitThisTopic() {
    if (!mMsgBusPrivate) {
        PVMSGBUS_ERROR("  [ERROR]: %s() mMsgBusPrivate object is NULL\n", "publishQuitThisTopic");
        return 1;
    }
    return mMsgBusPrivate->publishQuitTopic(mMsgBusPrivate->mClientId);
}

int PVMsgBus::subscribe(const std::string& topic, PVMsgBusMessageReceiptCallback callback, void* userData,
                        PVMsgBusQos qos) {
    return mMsgBusPrivate ? mMsgBusPrivate->subscribe(topic, callback, userData, qos) : 1;
}

int PVMsgBus::unsubscribe(const std::string& topic, PVMsgBusMessageReceiptCallback callback, void* userData,
                          PVMsgBusQos qos) {
    return mMsgBusPrivate ? mMsgBusPrivate->unsubscribe(topic, callback, userData, qos) : 1;
}

int PVMsgBus::addClient(PVMsgBusClient* client) {
    return mMsgBusPrivate ? mMsgBusPrivate->addClient(client) : 1;
}

int PVMsgBus::removeClient(PVMsgBusClient* client) {
    return mMsgBusPrivate ? mMsgBusPrivate->removeClient(client) : 1;
}

int PVMsgBus::addConnectCallback(PVMsgBusConnectCallback callback, void* userData) {
    return (mMsgBusPrivate && callback) ? mMsgBusPrivate->addConnectCallback(callback, userData) : 1;
}

int PVMsgBus::addDisconnectCallback(PVMsgBusDisconnectCallback callback, void* userData) {
    return (mMsgBusPrivate && callback) ? mMsgBusPrivate->addDisconnectCallback(callback, userData) : 1;
}

int PVMsgBus::addPublishCallback(PVMsgBusPublishCallback callback, void* userData) {
    return (mMsgBusPrivate && callback) ? mMsgBusPrivate->addPublishCallback(callback, userData) : 1;
}

int PVMsgBus::removeConnectCallback(PVMsgBusConnectCallback callback, void* userData) {
    return (mMsgBusPrivate && callback) ? mMsgBusPrivate->removeConnectCallback(callback, userData) : 1;
}

int PVMsgBus::removeDisconnectCallback(PVMsgBusDisconnectCallback callback, void* userData) {
    return (mMsgBusPrivate && callback) ? mMsgBusPrivate->removeDisconnectCallback(callback, userData) : 1;
}

int PVMsgBus::removePublishCallback(PVMsgBusPublishCallback callback, void* userData) {
    return (mMsgBusPrivate && callback) ? mMsgBusPrivate->removePublishCallback(callback, userData) : 1;
}

std::string PVMsgBus::getClientId() { return mMsgBusPrivate ? mMsgBusPrivate->mClientId : std::string(); }

std::string PVMsgBus::QuitTopic() { return mMsgBusPrivate ? mMsgBusPrivate->mQuitTopic : std::string(); }

bool PVMsgBus::connected() { return mMsgBusPrivate ? mMsgBusPrivate->mConnected.load() : false; }

#include "DeviceManagerImpl.h"

#include <exception>

#include "kavro/tarnwell/utils/Log.h"

namespace kavro::tarnwell {

DeviceManager* DeviceManager::getInstance() {
    // Made once even when two threads ask first.
    static DeviceManager* instance = new DeviceManagerImpl();
    return instance;
}

void DeviceConnectedEventsHandler::connected(DeviceInfo info) {
    ScopeTrace trace("DeviceConnectedEventsHandler::connected");
    manager_.connectIndication(std::move(info));
}

void DeviceConnectedEventsHandler::disconnected(std::shared_ptr<DeviceIdentifier> identifier) {
    ScopeTrace trace("DeviceConnectedEventsHandler::disconnected");
    manager_.disconnectIndication(std::move(identifier));
}

DeviceManagerImpl::DeviceManagerImpl() : eventsHandler_(*this) {
    ScopeTrace trace("DeviceManagerImpl::DeviceManagerImpl");
    DeviceController::getInstance()->registerForDeviceEvents(
        {{DEVICE_TYPE_TREBULON, &eventsHandler_}, {DEVICE_TYPE_VORTEN, &eventsHandler_}});
}

void DeviceManagerImpl::registerLogger(LoggerFunction logger) {
    LogManager::getInstance()->setCallback(std::move(logger));
}

Status DeviceManagerImpl::registerType(const DeviceType& type, DeviceConnectionCallback& callback) {
    ScopeTrace trace("DeviceManagerImpl::registerType");
    if (static_cast<uint32_t>(type) > static_cast<uint32_t>(DEVICE_TYPE_VORTEN)) {
        return UNSUPPORTED_TYPE;
    }
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    callbacks_[type] = &callback;
    pending_.launchNotifications(type, [this](DeviceInfo info) { connectIndication(std::move(info)); });
    return SUCCESS;
}

void DeviceManagerImpl::getDeviceDetails(std::shared_ptr<DeviceIdentifier> identifier,
                                         const DeviceDetailsFunction& function) {
    ScopeTrace trace("DeviceManagerImpl::getDeviceDetails");
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    auto found = devices_.find(identifier);
    if (found == devices_.end()) {
        if (function) {
            function(identifier, NOT_FOUND, DeviceDetails());
        }
        return;
    }
    found->second->getDeviceDetails(function);
}

Status DeviceManagerImpl::verifyFirmware(std::shared_ptr<DeviceIdentifier> identifier, const std::string& path,
                                         DeviceDetails& details) {
    ScopeTrace trace("DeviceManagerImpl::verifyFirmware");
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    auto found = devices_.find(identifier);
    if (found == devices_.end()) {
        return NOT_FOUND;
    }
    return found->second->verifyFirmware(path, details);
}

void DeviceManagerImpl::downloadFirmware(std::shared_ptr<DeviceIdentifier> identifier, std::string path,
                                         DeviceOperationCallback& callback) {
    ScopeTrace trace("DeviceManagerImpl::downloadFirmware");
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    auto found = devices_.find(identifier);
    if (found == devices_.end()) {
        callback.completed(identifier, NOT_FOUND);
        return;
    }
    found->second->downloadFirmware(path, callback);
}

void DeviceManagerImpl::connectIndication(DeviceInfo info) {
    ScopeTrace trace("DeviceManagerImpl::connectIndication");
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    if (callbacks_.count(info.type) == 0) {
        pending_.addNotification(info);
        return;
    }
    auto found = devices_.find(info.identifier);
    if (found != devices_.end()) {
        found->second->connectIndication();
        return;
    }
    try {
        auto device = std::make_unique<Device>(*this, info);
        devices_.emplace(info.identifier, std::move(device));
    } catch (const std::exception&) {
        // No engine for the device: it stays unknown; a later arrival tries again.
    }
}

void DeviceManagerImpl::disconnectIndication(std::shared_ptr<DeviceIdentifier> identifier) {
    ScopeTrace trace("DeviceManagerImpl::disconnectIndication");
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    pending_.removeNotification(identifier);
    auto found = devices_.find(identifier);
    if (found != devices_.end()) {
        found->second->disconnectIndication();
    }
}

void DeviceManagerImpl::connected(DeviceInfo info) {
    ScopeTrace trace("DeviceManagerImpl::connected");
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    auto callback = callbacks_.find(info.type);
    if (callback != callbacks_.end()) {
        callback->second->connected(info);
    }
}

void DeviceManagerImpl::terminated(std::shared_ptr<DeviceIdentifier> identifier, DeviceType type) {
    ScopeTrace trace("DeviceManagerImpl::terminated");
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    auto found = devices_.find(identifier);
    if (found == devices_.end()) {
        return;
    }
    std::unique_ptr<Device> device = std::move(found->second);
    devices_.erase(found);
    // A device that left and came back while its engine was ending had its
    // arrival go to that engine, which no longer took it: it is served anew.
    const bool back = device->cameBack();
    const DeviceInfo info = device->info();
    device.reset();
    auto callback = callbacks_.find(type);
    if (callback != callbacks_.end()) {
        callback->second->terminated(identifier);
    }
    if (back) {
        connectIndication(info);
    }
}

}  // namespace kavro::tarnwell

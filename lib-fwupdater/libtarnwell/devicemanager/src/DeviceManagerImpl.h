// The device manager: the registry of present devices, the client's
// connection callback per type, and the arrivals held until their type is
// registered.
//
// Ownership: created once by DeviceManager::getInstance() and never destroyed;
// owns each Device of the registry; the client's callbacks are not owned.
//
// Threading: mutex_ (recursive) serialises every operation; it is taken before
// any device's lock. Client threads, the device-event thread and the engines'
// threads enter; the client's connected and terminated run under mutex_.
#pragma once

#include <map>
#include <memory>
#include <mutex>

#include "Device.h"
#include "PendingNotificationStore.h"
#include "kavro/tarnwell/DeviceManager.h"
#include "kavro/tarnwell/devicecontroller/DeviceController.h"

namespace kavro::tarnwell {

class DeviceManagerImpl;

// Passes the watchers' arrivals and departures to the manager.
class DeviceConnectedEventsHandler : public DeviceConnectedEventsCallback {
public:
    explicit DeviceConnectedEventsHandler(DeviceManagerImpl& manager) : manager_(manager) {}
    void connected(DeviceInfo info) override;
    void disconnected(std::shared_ptr<DeviceIdentifier> identifier) override;

private:
    DeviceManagerImpl& manager_;
};

class DeviceManagerImpl : public DeviceManager {
public:
    // Starts the device-event thread.
    DeviceManagerImpl();

    void registerLogger(LoggerFunction logger) override;
    Status registerType(const DeviceType& type, DeviceConnectionCallback& callback) override;
    void getDeviceDetails(std::shared_ptr<DeviceIdentifier> identifier, const DeviceDetailsFunction& function) override;
    Status verifyFirmware(std::shared_ptr<DeviceIdentifier> identifier, const std::string& path,
                          DeviceDetails& details) override;
    void downloadFirmware(std::shared_ptr<DeviceIdentifier> identifier, std::string path,
                          DeviceOperationCallback& callback) override;

    // From the device-event thread.
    void connectIndication(DeviceInfo info);
    void disconnectIndication(std::shared_ptr<DeviceIdentifier> identifier);
    // From a device's engine thread.
    void connected(DeviceInfo info);
    void terminated(std::shared_ptr<DeviceIdentifier> identifier, DeviceType type);

private:
    std::recursive_mutex mutex_;
    DeviceConnectedEventsHandler eventsHandler_;
    std::map<std::shared_ptr<DeviceIdentifier>, std::unique_ptr<Device>, IdentifierLess> devices_;  // guarded by mutex_
    std::map<DeviceType, DeviceConnectionCallback*> callbacks_;                                     // guarded by mutex_
    PendingNotificationStore pending_;                                                              // guarded by mutex_
};

}  // namespace kavro::tarnwell

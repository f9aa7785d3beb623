// DeviceServiceMsgBusProxy: the plain bus client of the device service.
//
// Each operation of PVDeviceServiceInterface, and the to-delete answer,
// publishes one device command (QoS 2, not retained) whose header "id" is
// the text of its own topic and whose "sender" is the client name, the
// bus's client id. UIReady announces a device user interface: the client id
// (and its NUL), retained, on "kavro/device/command/uiready". On every
// connect the proxy subscribes to the service's twelve status and event
// topics and hands each payload, unread, to the matching callback operation;
// camera-settings commands (its own among them) and every other topic reach
// no callback. The proxy does not ask the launcher for the device service.
//
// Lifetime: it joins its bus at the end of its constructor and leaves it,
// stopping its event thread, in its destructor, so no callback runs once the
// destructor has returned. The bus and the callback are the caller's and
// must outlive the proxy.
// Threads: the commands and UIReady run on the caller's thread (the bus
// serializes publishing); the callback runs on the proxy's event thread,
// onConnect on the bus's network thread.
#pragma once

#include <string>

#include "kavro/msgbus/PVMsgBase.h"
#include "kavro/msgbus/PVMsgBus.h"
#include "kavro/msgbus/PVMsgBusClient.h"
#include "kavro/proxies/PVDeviceServiceInterface.h"

class DeviceServiceMsgBusProxy : public PVMsgBusClient, public PVDeviceServiceInterface {
public:
    // The topic of the retained ready announcement.
    static const char* const UIReadyTopic;  // "kavro/device/command/uiready"

    // A null bus gives a client with an empty name on no bus (nothing it
    // publishes goes anywhere).
    DeviceServiceMsgBusProxy(PVMsgBus* bus, PVDeviceServiceCallback& callback);
    ~DeviceServiceMsgBusProxy() override;
    DeviceServiceMsgBusProxy(const DeviceServiceMsgBusProxy&) = delete;
    DeviceServiceMsgBusProxy& operator=(const DeviceServiceMsgBusProxy&) = delete;

    void ImportAll(std::string deviceId) override;
    void DeleteAll(std::string deviceId) override;
    void CancelImport(std::string deviceId) override;
    void CancelDelete(std::string deviceId) override;
    // "DeviceId", "FriendlyName", "AutoOffload" = autoImport, "AutoDelete";
    // offloadDirectory is not carried.
    void CameraSettingsUpdate(std::string deviceId, std::string friendlyName, std::string offloadDirectory,
                              bool autoImport, bool autoDelete) override;
    // "DeviceId" only (no "LatestFirmwareVersion").
    void FirmwareUpdate(std::string deviceId) override;
    // The user's answer when the device's firmware must be updated before
    // its media can be deleted.
    virtual void UpgradeFirmwareToDeleteResponse(std::string deviceId, bool upgradeNow);
    // The retained ready notice; a later call replaces the broker's copy.
    void UIReady();

    void onConnect(int result) override;
    void onDisconnect(int) override {}
    void onPublish(int) override {}
    void onMessageReceipt(std::string topic, PVMsgBusMessage& message, int mid) override;

private:
    // Sets the header "id" to the message's topic and publishes it, QoS 2,
    // not retained. Returns: the bus client's result.
    int publishCommand(PVMessageBus::PVMsgBase& message);

    PVDeviceServiceCallback& mCallback;
};

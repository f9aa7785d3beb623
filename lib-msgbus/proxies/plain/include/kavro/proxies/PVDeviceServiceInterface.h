// What a component asks of the device service, and what the service hands
// back. The plain device proxy implements the interface; the page-facing
// device object drives it and implements the callback.
//
// Neither is ever deleted through these interfaces: their destructors are
// protected and not virtual, and the virtual operations are exactly those
// listed, in this order.
#pragma once

#include <string>

#include "kavro/msgbus/PVMsgBusMessage.h"

// Each operation names the device by the device service's device id and
// sends one command; none has a result (the outcome arrives later through
// the callback).
class PVDeviceServiceInterface {
public:
    // Offload the device's media.
    virtual void ImportAll(std::string deviceId) = 0;
    // Delete the offloaded media from the device.
    virtual void DeleteAll(std::string deviceId) = 0;
    virtual void CancelImport(std::string deviceId) = 0;
    virtual void CancelDelete(std::string deviceId) = 0;
    // The device's new name and offload settings; the offload folder is not
    // sent to the service.
    virtual void CameraSettingsUpdate(std::string deviceId, std::string friendlyName, std::string offloadDirectory,
                                      bool autoImport, bool autoDelete) = 0;
    // Install the newer firmware the service holds for the device.
    virtual void FirmwareUpdate(std::string deviceId) = 0;

protected:
    ~PVDeviceServiceInterface() = default;
};

// Called on the device proxy's event thread, one message at a time, with the
// payload as it arrived (unread: the callback reads it into its message
// class). The message belongs to the caller and lives for the call only.
class PVDeviceServiceCallback {
public:
    // "kavro/device/status/connectedDevices"
    virtual void ConnectedDevices(PVMsgBusMessage& message) = 0;
    // "kavro/device/event/offloadProgress", "kavro/device/event/offloadFinished"
    virtual void ImportProgress(PVMsgBusMessage& message) = 0;
    virtual void ImportFinish(PVMsgBusMessage& message) = 0;
    // "kavro/device/event/deleteProgress", "kavro/device/event/deleteFinished"
    virtual void DeleteProgress(PVMsgBusMessage& message) = 0;
    virtual void DeleteFinish(PVMsgBusMessage& message) = 0;
    // "kavro/device/event/firmwareUpdateProgress", ".../firmwareUpdateFinished"
    virtual void FirmwareUpdateProgress(PVMsgBusMessage& message) = 0;
    virtual void FirmwareUpdateFinish(PVMsgBusMessage& message) = 0;
    // "kavro/device/command/deviceTimeSyncRequest"
    virtual void CameraSyncMessage(PVMsgBusMessage& message) = 0;
    // "kavro/device/event/enumerationProgress"
    virtual void EnumerationProgress(PVMsgBusMessage& message) = 0;
    // "kavro/device/status/powerLevelInfo"
    virtual void PowerChangeMessage(PVMsgBusMessage& message) = 0;
    // "kavro/device/status/firmwareDownloadedStatus"
    virtual void FirmwareUpdateDownloadedStatusMessage(PVMsgBusMessage& message) = 0;

protected:
    ~PVDeviceServiceCallback() = default;
};

// What the settings facade asks of the services through its bus client, and
// what the services hand back to it. The settings bus proxy implements the
// interface; the settings facade implements the callback.
//
// Neither is ever deleted through these interfaces: their destructors are
// protected and not virtual, and the virtual operations are exactly those
// listed, in this order.
#pragma once

#include <string>

#include "kavro/msgbus/PVMsgBusMessage.h"

class SettingsServiceInterface {
public:
    // Asks the update service whether a newer version than currentVersion
    // exists (answered through the callback's UpdaterAvailable).
    virtual void CheckForUpdateNow(std::string currentVersion, bool autoUpdate) = 0;
    // A camera's settings changed on a page. The offload folder has no place
    // in the device service's message and is not sent.
    virtual void CameraSettingsUpdate(std::string deviceId, std::string friendlyName, std::string offloadDirectory,
                                      bool autoImport, bool autoDelete) = 0;
    // Starts the firmware update of a device.
    virtual void FirmwareUpdate(std::string deviceId) = 0;
    // A setting kept in the cloud changed; key names it.
    virtual void CloudSettingsChanged(std::string key) = 0;

protected:
    ~SettingsServiceInterface() = default;
};

// Called on the settings bus proxy's event thread, one message at a time.
// Must not block for long; anything for the GUI goes over in a thread-safe
// way.
class SettingsServiceCallback {
public:
    // The newest version the update service knows.
    virtual void UpdaterAvailable(std::string serverVersion) = 0;
    // The remote-settings text of the update service's answer.
    virtual void RemoteSettingsChanged(std::string remoteSettings) = 0;
    // The device service's firmware events as received, unread: the callback
    // judges whether they read as their messages.
    virtual void FirmwareUpdateProgress(PVMsgBusMessage& payload) = 0;
    virtual void FirmwareUpdateFinish(PVMsgBusMessage& payload) = 0;

protected:
    ~SettingsServiceCallback() = default;
};

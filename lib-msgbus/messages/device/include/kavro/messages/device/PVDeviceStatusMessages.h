// The device service's device list (published as a status, and fetched on
// demand with a request and its response), the commands that change a
// device's settings or report a changed offload setting, the request to
// check a camera's clock and its answer, and the camera's battery level.
#pragma once

#include <string>
#include <vector>

#include "kavro/messages/alert/PVSerializableAlertData.h"
#include "kavro/messages/device/PVDeviceRecords.h"
#include "kavro/messages/device/PVDeviceServiceMsg.h"

namespace PVMessageBus {
namespace DeviceService {

// A message carrying the device list "DeviceArray", which its users reach
// directly; a list never set is not written.
class PVDeviceListMsg : public PVDeviceServiceMsg {
public:
    PVSerializableDeviceArray DeviceArray;

protected:
    PVDeviceListMsg(const char* guid, const char* topic) : PVDeviceServiceMsg(guid, topic) {}
    std::vector<SerializableObj*> members() override { return {&DeviceArray}; }
};

// On "kavro/device/status/connectedDevices": every connected device.
class PVConnectedDevicesMsg : public PVDeviceListMsg {
public:
    PVConnectedDevicesMsg();
};

// On "kavro/device/command/allDevicesRequest": asks for the device list; the
// header alone.
class PVAllDevicesRequestMsg : public PVDeviceServiceMsg {
public:
    PVAllDevicesRequestMsg();

protected:
    std::vector<SerializableObj*> members() override { return {}; }
};

// On "kavro/device/response/allDevicesResponse": the list asked for.
class PVAllDevicesResponseMsg : public PVDeviceListMsg {
public:
    PVAllDevicesResponseMsg();
};

// On "kavro/device/command/cameraSettingsUpdate": the user changed a
// device's settings. "DeviceId", "FriendlyName", "AutoOffload",
// "AutoDelete".
class PVCameraSettingsUpdateMsg : public PVDeviceServiceMsg {
public:
    PVCameraSettingsUpdateMsg();

    std::string GetDeviceId() const { return mDeviceId.getVal(); }
    void SetDeviceId(std::string value) { mDeviceId.setVal(std::move(value)); }
    std::string GetFriendlyName() const { return mFriendlyName.getVal(); }
    void SetFriendlyName(std::string value) { mFriendlyName.setVal(std::move(value)); }
    bool GetAutoOffload() const { return mAutoOffload.getVal(); }
    void SetAutoOffload(bool value) { mAutoOffload.setVal(value); }
    bool GetAutoDelete() const { return mAutoDelete.getVal(); }
    void SetAutoDelete(bool value) { mAutoDelete.setVal(value); }

protected:
    std::vector<SerializableObj*> members() override;

private:
    StringValueObj mDeviceId;
    StringValueObj mFriendlyName;
    BoolValueObj mAutoOffload;
    BoolValueObj mAutoDelete;
};

// On "kavro/device/command/settingsUpdate": the user-settings key of an
// offload setting that changed, "SettingsKey".
class PVOffloadSettingsChanged : public PVDeviceServiceMsg {
public:
    PVOffloadSettingsChanged();

    std::string GetKey() const { return mSettingsKey.getVal(); }
    void SetKey(std::string value) { mSettingsKey.setVal(std::move(value)); }

protected:
    std::vector<SerializableObj*> members() override { return {&mSettingsKey}; }

private:
    StringValueObj mSettingsKey;
};

// On "kavro/device/command/deviceTimeSyncRequest": a camera's clock differs
// from the computer's; asks the user whether to set it. "DeviceId",
// "FriendlyName", "TimeDiffSecs" (either sign), "UserAutoSyncTimeFlagKey".
class PVCameraTimeSyncDialog : public PVDeviceServiceMsg {
public:
    PVCameraTimeSyncDialog();

    std::string GetDeviceId() const { return mDeviceId.getVal(); }
    void SetDeviceId(std::string value) { mDeviceId.setVal(std::move(value)); }
    std::string GetFriendlyName() const { return mFriendlyName.getVal(); }
    void SetFriendlyName(std::string value) { mFriendlyName.setVal(std::move(value)); }
    int GetTimeDiffInSeconds() const { return mTimeDiffSecs.getVal(); }
    void SetTimeDiffInSeconds(int value) { mTimeDiffSecs.setVal(value); }
    bool GetUserAutoSyncTimeFlag() const { return mUserAutoSyncTime.getVal(); }
    void SetUserAutoSyncTime(bool value) { mUserAutoSyncTime.setVal(value); }

protected:
    std::vector<SerializableObj*> members() override;

private:
    StringValueObj mDeviceId;
    StringValueObj mFriendlyName;
    IntValueObj mTimeDiffSecs;
    BoolValueObj mUserAutoSyncTime;
};

// The answer, on "kavro/device/command/deviceTimeSyncResponse", with the
// dialog's members and identity ("Device::PVCameraTimeSyncDialog"), so
// either class reads the other's text.
class PVCameraTimeSyncResponse : public PVCameraTimeSyncDialog {
public:
    std::string Topic() override { return "kavro/device/command/deviceTimeSyncResponse"; }
};

// On "kavro/device/status/powerLevelInfo", identity
// "Device:PVDeviceBatteryLevelMsg" (one colon): a camera's battery.
// "DeviceId", "CameraBatteryLevelLoaded", "CameraBatteryLevel" (a fraction
// from 0 to 1, carried as a double), "CameraBatteryDisplayLevel" (the level
// may be shown).
class PVDeviceBatteryLevelMsg : public PVDeviceServiceMsg {
public:
    PVDeviceBatteryLevelMsg();

    std::string GetDeviceId() const { return mDeviceId.getVal(); }
    void SetDeviceId(std::string value) { mDeviceId.setVal(std::move(value)); }
    bool GetCameraBatteryDisplayLevel() const { return mDisplayLevel.getVal(); }
    void SetCameraBatteryDisplayLevel(bool value) { mDisplayLevel.setVal(value); }
    bool GetCameraBatteryLevelLoaded() const { return mLevelLoaded.getVal(); }
    void SetCameraBatteryLevelLoaded(bool value) { mLevelLoaded.setVal(value); }
    // See floatFromDouble for received values beyond the float range.
    float GetCameraBatteryLevel() const;
    void SetCameraBatteryLevel(float value) { mLevel.setVal(value); }

protected:
    std::vector<SerializableObj*> members() override;

private:
    StringValueObj mDeviceId;
    BoolValueObj mDisplayLevel;
    BoolValueObj mLevelLoaded;
    FloatingPtValueObj mLevel;
};

// Not a message: the call to action of an alert that offers to open new
// videos in the story editor, answered on the storyteller's open-batch
// command with the context handed back. The number is not used.
class PVOpenInEditorResponseYes : public PVSerializableCallToAction {
public:
    PVOpenInEditorResponseYes(int unused, std::string context);
};

}  // namespace DeviceService
}  // namespace PVMessageBus

#include "kavro/messages/device/PVDeviceStatusMessages.h"

#include "DeviceKeys.h"
#include "DeviceNumbers.h"

namespace PVMessageBus {
namespace DeviceService {

PVConnectedDevicesMsg::PVConnectedDevicesMsg()
    : PVDeviceListMsg("Device::PVConnectedDevicesMsg", "kavro/device/status/connectedDevices") {}

PVAllDevicesRequestMsg::PVAllDevicesRequestMsg()
    : PVDeviceServiceMsg("Device::PVAllDevicesRequestMsg", "kavro/device/command/allDevicesRequest") {}

PVAllDevicesResponseMsg::PVAllDevicesResponseMsg()
    : PVDeviceListMsg("Device::PVAllDevicesResponseMsg", "kavro/device/response/allDevicesResponse") {}

PVCameraSettingsUpdateMsg::PVCameraSettingsUpdateMsg()
    : PVDeviceServiceMsg("Device::PVCameraSettingsUpdateMsg", "kavro/device/command/cameraSettingsUpdate"),
      mDeviceId(keys::kDeviceId),
      mFriendlyName(keys::kFriendlyName),
      mAutoOffload(keys::kAutoOffload),
      mAutoDelete(keys::kAutoDelete) {}

std::vector<SerializableObj*> PVCameraSettingsUpdateMsg::members() {
    return {&mDeviceId, &mFriendlyName, &mAutoOffload, &mAutoDelete};
}

PVOffloadSettingsChanged::PVOffloadSettingsChanged()
    : PVDeviceServiceMsg("Device::PVOffloadSettingsChanged", "kavro/device/command/settingsUpdate"),
      mSettingsKey("SettingsKey") {}

PVCameraTimeSyncDialog::PVCameraTimeSyncDialog()
    : PVDeviceServiceMsg("Device::PVCameraTimeSyncDialog", "kavro/device/command/deviceTimeSyncRequest"),
      mDeviceId(keys::kDeviceId),
      mFriendlyName(keys::kFriendlyName),
      mTimeDiffSecs("TimeDiffSecs"),
      mUserAutoSyncTime("UserAutoSyncTimeFlagKey") {}

std::vector<SerializableObj*> PVCameraTimeSyncDialog::members() {
    return {&mDeviceId, &mFriendlyName, &mTimeDiffSecs, &mUserAutoSyncTime};
}

PVDeviceBatteryLevelMsg::PVDeviceBatteryLevelMsg()
    : PVDeviceServiceMsg("Device:PVDeviceBatteryLevelMsg", "kavro/device/status/powerLevelInfo"),
      mDeviceId(keys::kDeviceId),
      mDisplayLevel("CameraBatteryDisplayLevel"),
      mLevelLoaded("CameraBatteryLevelLoaded"),
      mLevel("CameraBatteryLevel") {}

std::vector<SerializableObj*> PVDeviceBatteryLevelMsg::members() {
    return {&mDeviceId, &mLevelLoaded, &mLevel, &mDisplayLevel};
}

float PVDeviceBatteryLevelMsg::GetCameraBatteryLevel() const {
    return floatFromDouble(mLevel.getVal());
}

PVOpenInEditorResponseYes::PVOpenInEditorResponseYes(int /*unused*/, std::string context) {
    SetMessage("open_videos_in_editor");
    SetReplyTopic("kavro/zevidazaraz/command/openbatch");
    SetDefaultFlag(true);
    SetContext(std::move(context));
}

}  // namespace DeviceService
}  // namespace PVMessageBus

#include "kavro/messages/device/PVDeviceStatusMessages.h"

#include "kavro/messages/device/DeviceTopics.h"

#include "DeviceKeys.h"
#include "DeviceNumbers.h"

namespace PVMessageBus {
namespace DeviceService {

PVConnectedDevicesMsg::PVConnectedDevicesMsg()
    : PVDeviceListMsg("Device::PVConnectedDevicesMsg", kavro::topics::device::kConnectedDevices) {}

PVAllDevicesRequestMsg::PVAllDevicesRequestMsg()
    : PVDeviceServiceMsg("Device::PVAllDevicesRequestMsg", kavro::topics::device::kAllDevicesRequest) {}

PVAllDevicesResponseMsg::PVAllDevicesResponseMsg()
    : PVDeviceListMsg("Device::PVAllDevicesResponseMsg", kavro::topics::device::kAllDevicesResponse) {}

PVCameraSettingsUpdateMsg::PVCameraSettingsUpdateMsg()
    : PVDeviceServiceMsg("Device::PVCameraSettingsUpdateMsg", kavro::topics::device::kCameraSettingsUpdate),
      mDeviceId(keys::kDeviceId),
      mFriendlyName(keys::kFriendlyName),
      mAutoOffload(keys::kAutoOffload),
      mAutoDelete(keys::kAutoDelete) {}

std::vector<SerializableObj*> PVCameraSettingsUpdateMsg::members() {
    return {&mDeviceId, &mFriendlyName, &mAutoOffload, &mAutoDelete};
}

PVOffloadSettingsChanged::PVOffloadSettingsChanged()
    : PVDeviceServiceMsg("Device::PVOffloadSettingsChanged", kavro::topics::device::kSettingsUpdate),
      mSettingsKey("SettingsKey") {}

PVCameraTimeSyncDialog::PVCameraTimeSyncDialog()
    : PVDeviceServiceMsg("Device::PVCameraTimeSyncDialog", kavro::topics::device::kDeviceTimeSyncRequest),
      mDeviceId(keys::kDeviceId),
      mFriendlyName(keys::kFriendlyName),
      mTimeDiffSecs("TimeDiffSecs"),
      mUserAutoSyncTime("UserAutoSyncTimeFlagKey") {}

std::vector<SerializableObj*> PVCameraTimeSyncDialog::members() {
    return {&mDeviceId, &mFriendlyName, &mTimeDiffSecs, &mUserAutoSyncTime};
}

PVDeviceBatteryLevelMsg::PVDeviceBatteryLevelMsg()
    : PVDeviceServiceMsg("Device:PVDeviceBatteryLevelMsg", kavro::topics::device::kPowerLevelInfo),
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
    SetReplyTopic(kavro::topics::device::kZevidazarazOpenbatch);
    SetDefaultFlag(true);
    SetContext(std::move(context));
}

}  // namespace DeviceService
}  // namespace PVMessageBus

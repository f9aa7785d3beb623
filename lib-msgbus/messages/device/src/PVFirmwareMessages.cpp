#include "kavro/messages/device/PVFirmwareMessages.h"

#include "DeviceKeys.h"

namespace PVMessageBus {
namespace DeviceService {

PVFirmwareUpdateMsg::PVFirmwareUpdateMsg()
    : PVDeviceServiceMsg("Device::PVFirmwareUpdateMsg", "kavro/device/command/firmwareUpdate"),
      mDeviceId(keys::kDeviceId),
      mLatestVersion(keys::kLatestFirmwareVersion) {}

std::vector<SerializableObj*> PVFirmwareUpdateMsg::members() {
    return {&mDeviceId, &mLatestVersion};
}

PVFirmwareDeviceEventMsg::PVFirmwareDeviceEventMsg(const char* guid, const char* topic)
    : PVDeviceServiceMsg(guid, topic),
      mDeviceId(keys::kDeviceId),
      mCameraTypeName(keys::kCameraTypeName),
      mFriendlyName(keys::kFriendlyName) {}

std::vector<SerializableObj*> PVFirmwareDeviceEventMsg::withDeviceMembers(std::vector<SerializableObj*> own) {
    own.insert(own.begin(), {&mDeviceId, &mCameraTypeName, &mFriendlyName});
    return own;
}

PVFirmwareUpdateProgressMsg::PVFirmwareUpdateProgressMsg()
    : PVFirmwareDeviceEventMsg("Device::PVFirmwareUpdateProgressMsg", "kavro/device/event/firmwareUpdateProgress"),
      mTransferPhase("FirmwareUpdateTransferPhase"),
      mProgressPercent(keys::kProgressPercent) {}

std::vector<SerializableObj*> PVFirmwareUpdateProgressMsg::members() {
    return withDeviceMembers({&mTransferPhase, &mProgressPercent});
}

PVFirmwareUpdateCompletedMsg::PVFirmwareUpdateCompletedMsg()
    : PVFirmwareDeviceEventMsg("Device::PVFirmwareUpdateCompletedMsg", "kavro/device/event/firmwareUpdateFinished"),
      mErrorCode(keys::kErrorCode) {}

std::vector<SerializableObj*> PVFirmwareUpdateCompletedMsg::members() {
    return withDeviceMembers({&mErrorCode});
}

PVFirmwareUpdateDownloadedMsg::PVFirmwareUpdateDownloadedMsg()
    : PVFirmwareUpdateDownloadedMsg("Device::PVFirmwareUpdateDownloadedMsg", "kavro/device/status/firmwareDownloaded") {
}

PVFirmwareUpdateDownloadedMsg::PVFirmwareUpdateDownloadedMsg(const char* guid, const char* topic)
    : PVDeviceServiceMsg(guid, topic), mFirmwareVersion(keys::kFirmwareVersion), mError(keys::kDownloadError) {}

std::vector<SerializableObj*> PVFirmwareUpdateDownloadedMsg::members() {
    return {&mFirmwareVersion, &mError};
}

PVFirmwareUpdateDownloadedStatusMsg::PVFirmwareUpdateDownloadedStatusMsg()
    : PVFirmwareUpdateDownloadedMsg("Device::PVFirmwareUpdateDownloadedStatusMsg",
                                    "kavro/device/status/firmwareDownloadedStatus"),
      mDeviceId(keys::kDeviceId) {}

std::vector<SerializableObj*> PVFirmwareUpdateDownloadedStatusMsg::members() {
    return {&mFirmwareVersion, &mDeviceId, &mError};
}

PVFirmwareDataMsg::PVFirmwareDataMsg()
    : PVDeviceServiceMsg("Device::PVFirmwareDataMsg", "kavro/device/status/firmwareDataInfo"),
      mDeviceId(keys::kDeviceId),
      mDeviceIsPTP(keys::kDeviceIsPTP) {}

std::vector<SerializableObj*> PVFirmwareDataMsg::members() {
    return {&mDeviceId, &mDeviceIsPTP, &FirmwareArray};
}

PVUpdateFirmwareToDeleteResponseMsg::PVUpdateFirmwareToDeleteResponseMsg()
    : PVDeviceServiceMsg("Device::PVUpdateFirmwareToDeleteResponse",
                         "kavro/device/command/updateFirmwareToDeleteResponse"),
      mDeviceId(keys::kDeviceId),
      mUpdateFirmwareNow("UpdateFirmwareNow") {}

std::vector<SerializableObj*> PVUpdateFirmwareToDeleteResponseMsg::members() {
    return {&mUpdateFirmwareNow, &mDeviceId};
}

}  // namespace DeviceService
}  // namespace PVMessageBus

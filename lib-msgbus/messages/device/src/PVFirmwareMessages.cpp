#include "kavro/messages/device/PVFirmwareMessages.h"

#include "kavro/messages/device/DeviceTopics.h"

#include "DeviceKeys.h"

namespace PVMessageBus {
namespace DeviceService {

PVFirmwareUpdateMsg::PVFirmwareUpdateMsg()
    : PVDeviceServiceMsg("Device::PVFirmwareUpdateMsg", kavro::topics::device::kFirmwareUpdate),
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
    : PVFirmwareDeviceEventMsg("Device::PVFirmwareUpdateProgressMsg", kavro::topics::device::kFirmwareUpdateProgress),
      mTransferPhase("FirmwareUpdateTransferPhase"),
      mProgressPercent(keys::kProgressPercent) {}

std::vector<SerializableObj*> PVFirmwareUpdateProgressMsg::members() {
    return withDeviceMembers({&mTransferPhase, &mProgressPercent});
}

PVFirmwareUpdateCompletedMsg::PVFirmwareUpdateCompletedMsg()
    : PVFirmwareDeviceEventMsg("Device::PVFirmwareUpdateCompletedMsg", kavro::topics::device::kFirmwareUpdateFinished),
      mErrorCode(keys::kErrorCode) {}

std::vector<SerializableObj*> PVFirmwareUpdateCompletedMsg::members() {
    return withDeviceMembers({&mErrorCode});
}

PVFirmwareUpdateDownloadedMsg::PVFirmwareUpdateDownloadedMsg()
    : PVFirmwareUpdateDownloadedMsg("Device::PVFirmwareUpdateDownloadedMsg",
                                    kavro::topics::device::kFirmwareDownloaded) {}

PVFirmwareUpdateDownloadedMsg::PVFirmwareUpdateDownloadedMsg(const char* guid, const char* topic)
    : PVDeviceServiceMsg(guid, topic), mFirmwareVersion(keys::kFirmwareVersion), mError(keys::kDownloadError) {}

std::vector<SerializableObj*> PVFirmwareUpdateDownloadedMsg::members() {
    return {&mFirmwareVersion, &mError};
}

PVFirmwareUpdateDownloadedStatusMsg::PVFirmwareUpdateDownloadedStatusMsg()
    : PVFirmwareUpdateDownloadedMsg("Device::PVFirmwareUpdateDownloadedStatusMsg",
                                    kavro::topics::device::kFirmwareDownloadedStatus),
      mDeviceId(keys::kDeviceId) {}

std::vector<SerializableObj*> PVFirmwareUpdateDownloadedStatusMsg::members() {
    return {&mFirmwareVersion, &mDeviceId, &mError};
}

PVFirmwareDataMsg::PVFirmwareDataMsg()
    : PVDeviceServiceMsg("Device::PVFirmwareDataMsg", kavro::topics::device::kFirmwareDataInfo),
      mDeviceId(keys::kDeviceId),
      mDeviceIsPTP(keys::kDeviceIsPTP) {}

std::vector<SerializableObj*> PVFirmwareDataMsg::members() {
    return {&mDeviceId, &mDeviceIsPTP, &FirmwareArray};
}

PVUpdateFirmwareToDeleteResponseMsg::PVUpdateFirmwareToDeleteResponseMsg()
    : PVDeviceServiceMsg("Device::PVUpdateFirmwareToDeleteResponse",
                         kavro::topics::device::kUpdateFirmwareToDeleteResponse),
      mDeviceId(keys::kDeviceId),
      mUpdateFirmwareNow("UpdateFirmwareNow") {}

std::vector<SerializableObj*> PVUpdateFirmwareToDeleteResponseMsg::members() {
    return {&mUpdateFirmwareNow, &mDeviceId};
}

}  // namespace DeviceService
}  // namespace PVMessageBus

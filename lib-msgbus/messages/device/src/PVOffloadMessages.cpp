#include "kavro/messages/device/PVOffloadMessages.h"

#include "kavro/messages/device/DeviceTopics.h"

#include "DeviceKeys.h"
#include "DeviceNumbers.h"

namespace PVMessageBus {
namespace DeviceService {

PVEnumerationProgressMsg::PVEnumerationProgressMsg()
    : PVDeviceServiceMsg("Device::PVEnumerationProgressMsg", kavro::topics::device::kEnumerationProgress),
      mDeviceId(keys::kDeviceId),
      mDeleteCount("DeleteCount"),
      mMediaBytes("MediaBytes"),
      mMediaCount("MediaCount"),
      mTotalBytes("TotalBytes"),
      mTotalItems("TotalItems") {}

std::vector<SerializableObj*> PVEnumerationProgressMsg::members() {
    return {&mDeleteCount, &mDeviceId, &mMediaBytes, &mMediaCount, &mTotalBytes, &mTotalItems};
}

PVOffloadAllMsg::PVOffloadAllMsg() : PVDeviceIdMsg("Device::PVOffloadAllMsg", kavro::topics::device::kOffload) {}

PVOffloadCancelledMsg::PVOffloadCancelledMsg()
    : PVDeviceIdMsg("Device::PVOffloadCancelledMsg", kavro::topics::device::kOffloadCancelled) {}

PVDeleteAllMsg::PVDeleteAllMsg() : PVDeviceIdMsg("Device::PVOffloadCompleteMsg", kavro::topics::device::kDeleteMedia) {}

PVDeleteCancelledMsg::PVDeleteCancelledMsg()
    : PVDeviceIdMsg("Device::PVDeleteCancelledMsg", kavro::topics::device::kDeleteMediaCancelled) {}

PVDeviceWorkProgressMsg::PVDeviceWorkProgressMsg(const char* guid, const char* topic)
    : PVDeviceServiceMsg(guid, topic),
      mDeviceId(keys::kDeviceId),
      mFileNumber("FileNumber"),
      mTotalFiles(keys::kTotalFiles),
      mProgressPercent(keys::kProgressPercent) {}

std::vector<SerializableObj*> PVDeviceWorkProgressMsg::members() {
    return {&mDeviceId, &mFileNumber, &mTotalFiles, &mProgressPercent};
}

PVOffloadProgressMsg::PVOffloadProgressMsg()
    : PVDeviceWorkProgressMsg("Device::PVOffloadProgressMsg", kavro::topics::device::kOffloadProgress) {}

PVDeleteProgressMsg::PVDeleteProgressMsg()
    : PVDeviceWorkProgressMsg("Device::PVDeleteProgressMsg", kavro::topics::device::kDeleteProgress) {}

PVOffloadCompleteMsg::PVOffloadCompleteMsg()
    : PVDeviceServiceMsg("Device::PVOffloadCompleteMsg", kavro::topics::device::kOffloadFinished),
      mDeviceId(keys::kDeviceId),
      mFilesOffloaded("FilesOffloaded"),
      mFilesRemainingForOffload("FilesRemainingorOffload"),
      mFilesRemainingForDelete("FilesRemainingForDelete"),
      mErrorCode(keys::kErrorCode),
      mErrorFiles("ErrorFiles") {}

std::vector<SerializableObj*> PVOffloadCompleteMsg::members() {
    return {&mDeviceId,  &mFilesOffloaded, &mFilesRemainingForOffload, &mFilesRemainingForDelete,
            &mErrorCode, &mErrorFiles};
}

PVDeleteCompletedMsg::PVDeleteCompletedMsg()
    : PVDeviceServiceMsg("Device::PVDeleteCompletedMsg", kavro::topics::device::kDeleteFinished),
      mDeviceId(keys::kDeviceId),
      mTotalFiles(keys::kTotalFiles),
      mFilesForImport(keys::kFilesForImport),
      mFilesForDelete(keys::kFilesForDelete),
      mUsedMB(keys::kUsedMB),
      mErrorCode(keys::kErrorCode) {}

std::vector<SerializableObj*> PVDeleteCompletedMsg::members() {
    // "UsedMB" stays off the wire.
    return {&mDeviceId, &mTotalFiles, &mFilesForImport, &mFilesForDelete, &mErrorCode};
}

uint64_t PVDeleteCompletedMsg::GetMassStorageUsed() const {
    return unsignedCountFromDouble(mUsedMB.getVal());
}

}  // namespace DeviceService
}  // namespace PVMessageBus

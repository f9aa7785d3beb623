// The device service's firmware messages: the command that starts an
// update, the reports on fetched images, on a device's firmware list and on
// an update's progress and end, and the user's answer when a device's
// firmware must be updated before media can be deleted from it. What can be
// installed travels in the firmware records of the device records.
#pragma once

#include <string>
#include <vector>

#include "kavro/messages/device/PVDeviceRecords.h"
#include "kavro/messages/device/PVDeviceServiceMsg.h"

namespace PVMessageBus {
namespace DeviceService {

// On "kavro/device/command/firmwareUpdate": install the newer firmware.
// "DeviceId", "LatestFirmwareVersion" (the plug-ins leave it unset).
class PVFirmwareUpdateMsg : public PVDeviceServiceMsg {
public:
    PVFirmwareUpdateMsg();

    std::string GetDeviceId() const { return mDeviceId.getVal(); }
    void SetDeviceId(std::string value) { mDeviceId.setVal(std::move(value)); }
    std::string GetFirmwareVersion() const { return mLatestVersion.getVal(); }
    void SetFirmwareVersion(std::string value) { mLatestVersion.setVal(std::move(value)); }

protected:
    std::vector<SerializableObj*> members() override;

private:
    StringValueObj mDeviceId;
    StringValueObj mLatestVersion;
};

// An update event about one device: "DeviceId", "CameraTypeName" (the model
// name) and "FriendlyName", then the event's own members.
class PVFirmwareDeviceEventMsg : public PVDeviceServiceMsg {
public:
    std::string GetDeviceId() const { return mDeviceId.getVal(); }
    void SetDeviceId(std::string value) { mDeviceId.setVal(std::move(value)); }
    std::string GetDeviceType() const { return mCameraTypeName.getVal(); }
    void SetDeviceType(std::string value) { mCameraTypeName.setVal(std::move(value)); }
    std::string GetDeviceFriendlyName() const { return mFriendlyName.getVal(); }
    void SetDeviceFriendlyName(std::string value) { mFriendlyName.setVal(std::move(value)); }

protected:
    PVFirmwareDeviceEventMsg(const char* guid, const char* topic);
    // The three device members followed by `own`.
    std::vector<SerializableObj*> withDeviceMembers(std::vector<SerializableObj*> own);

private:
    StringValueObj mDeviceId;
    StringValueObj mCameraTypeName;
    StringValueObj mFriendlyName;
};

// Phases of "FirmwareUpdateTransferPhase".
enum FirmwareTransferPhase : int {
    FirmwareTransferCopying = 1,     // "ProgressPercent" of the copy
    FirmwareTransferValidating = 2,  // the copied image is checked
    FirmwareTransferInstalling = 3,  // the device installs it
};

// On "kavro/device/event/firmwareUpdateProgress": the device members, then
// "FirmwareUpdateTransferPhase" and "ProgressPercent" (within the phase).
class PVFirmwareUpdateProgressMsg : public PVFirmwareDeviceEventMsg {
public:
    PVFirmwareUpdateProgressMsg();

    int GetTransferPhase() const { return mTransferPhase.getVal(); }
    void SetTransferPhase(int value) { mTransferPhase.setVal(value); }
    int GetProgressPercent() const { return mProgressPercent.getVal(); }
    void SetProgressPercent(int value) { mProgressPercent.setVal(value); }

protected:
    std::vector<SerializableObj*> members() override;

private:
    IntValueObj mTransferPhase;
    IntValueObj mProgressPercent;
};

// On "kavro/device/event/firmwareUpdateFinished": the device members, then
// "ErrorCode": 0 or DeviceFirmwareUpdatePlacedOnCard for success, else a
// DeviceServiceError.
class PVFirmwareUpdateCompletedMsg : public PVFirmwareDeviceEventMsg {
public:
    PVFirmwareUpdateCompletedMsg();

    unsigned int GetErrorCode() const { return static_cast<unsigned int>(mErrorCode.getVal()); }
    void SetErrorCode(unsigned int value) { mErrorCode.setVal(static_cast<int>(value)); }

protected:
    std::vector<SerializableObj*> members() override;

private:
    IntValueObj mErrorCode;
};

// On "kavro/device/status/firmwareDownloaded": an image was fetched.
// "firmware_version", "error" (0 or the device service's download error).
class PVFirmwareUpdateDownloadedMsg : public PVDeviceServiceMsg {
public:
    PVFirmwareUpdateDownloadedMsg();

    std::string GetFirmwareVersion() const { return mFirmwareVersion.getVal(); }
    void SetFirmwareVersion(std::string value) { mFirmwareVersion.setVal(std::move(value)); }
    int GetErrorCode() const { return mError.getVal(); }
    void SetErrorCode(int value) { mError.setVal(value); }

protected:
    PVFirmwareUpdateDownloadedMsg(const char* guid, const char* topic);
    std::vector<SerializableObj*> members() override;

    StringValueObj mFirmwareVersion;
    IntValueObj mError;
};

// On "kavro/device/status/firmwareDownloadedStatus": an image for one device
// was fetched. "firmware_version", "DeviceId", "error".
class PVFirmwareUpdateDownloadedStatusMsg : public PVFirmwareUpdateDownloadedMsg {
public:
    PVFirmwareUpdateDownloadedStatusMsg();

    std::string GetDeviceId() const { return mDeviceId.getVal(); }
    void SetDeviceId(std::string value) { mDeviceId.setVal(std::move(value)); }

protected:
    std::vector<SerializableObj*> members() override;

private:
    StringValueObj mDeviceId;
};

// On "kavro/device/status/firmwareDataInfo": one device's firmware list.
// "DeviceId", "DeviceIsPTP", "FirmwareArray" (written once set; incomplete
// records left out).
class PVFirmwareDataMsg : public PVDeviceServiceMsg {
public:
    PVFirmwareDataMsg();

    std::string GetDeviceId() const { return mDeviceId.getVal(); }
    void SetDeviceId(std::string value) { mDeviceId.setVal(std::move(value)); }
    bool GetDeviceIsPTP() const { return mDeviceIsPTP.getVal(); }
    void SetDeviceIsPTP(bool value) { mDeviceIsPTP.setVal(value); }

    PVSerializableFirmwareArray FirmwareArray;

protected:
    std::vector<SerializableObj*> members() override;

private:
    StringValueObj mDeviceId;
    BoolValueObj mDeviceIsPTP;
};

// On "kavro/device/command/updateFirmwareToDeleteResponse", identity
// "Device::PVUpdateFirmwareToDeleteResponse": whether to update a device's
// firmware before deleting its media. "UpdateFirmwareNow", "DeviceId".
class PVUpdateFirmwareToDeleteResponseMsg : public PVDeviceServiceMsg {
public:
    PVUpdateFirmwareToDeleteResponseMsg();

    std::string GetDeviceId() const { return mDeviceId.getVal(); }
    void SetDeviceId(std::string value) { mDeviceId.setVal(std::move(value)); }
    bool GetUpdateFirmwareNow() const { return mUpdateFirmwareNow.getVal(); }
    void SetUpdateFirmwareNow(bool value) { mUpdateFirmwareNow.setVal(value); }

protected:
    std::vector<SerializableObj*> members() override;

private:
    StringValueObj mDeviceId;
    BoolValueObj mUpdateFirmwareNow;
};

}  // namespace DeviceService
}  // namespace PVMessageBus

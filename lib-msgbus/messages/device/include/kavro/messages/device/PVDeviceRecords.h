// The device service's records of connected cameras, memory cards and
// accessories: what is known about a device's firmware, the state of its
// memory card, and the device record itself, with the lists that carry the
// firmware and device records. The connected-devices message and the
// all-devices response carry device lists; the firmware-data message carries
// a firmware list.
//
// Records are values: a copy keeps every member with its key, value and set
// flag, and the lists hand out copies. A record is used by one thread at a
// time. Unset members are not written, and a record that is not complete by
// its own isSet() is left out of its list silently.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kavro/messages/device/PVDeviceServiceMsg.h"
#include "kavro/msgbus/SerializableObj.h"

namespace PVMessageBus {
namespace DeviceService {

// What is known about one firmware of a device (a record despite its name),
// key "FirmwareItem". Set when "HasUpdate", "IsDownloaded",
// "CurrentFirmwareVersion", "LatestFirmwareVersion" and "IsCritical" are all
// set.
class PVFirmwareInfoMsg : public SerializableObj {
public:
    PVFirmwareInfoMsg();

    bool isSet() const override;
    void onSerialize(cJSON* parent) override;
    void onDeserialize(cJSON* object) override;

    bool GetHasUpdate() const { return mHasUpdate.getVal(); }
    void SetHasUpdate(bool value) { mHasUpdate.setVal(value); }
    bool GetIsDownloaded() const { return mIsDownloaded.getVal(); }
    void SetIsDownloaded(bool value) { mIsDownloaded.setVal(value); }
    std::string GetCurrentFirmwareVersionString() const { return mCurrentVersion.getVal(); }
    void SetCurrentFirmwareVersionString(std::string value) { mCurrentVersion.setVal(std::move(value)); }
    std::string GetLatestFirmwareVersionString() const { return mLatestVersion.getVal(); }
    void SetLatestFirmwareVersionString(std::string value) { mLatestVersion.setVal(std::move(value)); }
    bool GetIsCritical() const { return mIsCritical.getVal(); }
    void SetIsCritical(bool value) { mIsCritical.setVal(value); }
    std::string GetReleaseNotes() const { return mReleaseNotes.getVal(); }
    void SetReleaseNotes(std::string value) { mReleaseNotes.setVal(std::move(value)); }
    std::string GetReleaseDate() const { return mReleaseDate.getVal(); }
    void SetReleaseDate(std::string value) { mReleaseDate.setVal(std::move(value)); }
    std::string GetLicense() const { return mLicense.getVal(); }
    void SetLicense(std::string value) { mLicense.setVal(std::move(value)); }
    // The devices page treats "update_via_website" as an update the user
    // fetches from the maker's web site.
    std::string GetUpdateType() const { return mUpdateType.getVal(); }
    void SetUpdateType(std::string value) { mUpdateType.setVal(std::move(value)); }
    // Space the installation needs on the device, carried as a double. See
    // floatFromDouble for received values beyond the float range.
    float GetInstallFootprint() const;
    void SetInstallFootprint(float value) { mInstallFootprint.setVal(value); }
    bool GetHasInstallSpace() const { return mHasInstallSpace.getVal(); }
    void SetHasInstallSpace(bool value) { mHasInstallSpace.setVal(value); }
    std::string GetUpdateURL() const { return mUpdateURL.getVal(); }
    void SetUpdateURL(std::string value) { mUpdateURL.setVal(std::move(value)); }
    // "UpdateToDelete": the firmware must be updated before media can be
    // deleted from the device.
    bool GetUpdateRequiredToDelete() const { return mUpdateToDelete.getVal(); }
    void SetUpdateRequiredToDelete(bool value) { mUpdateToDelete.setVal(value); }

private:
    std::vector<SerializableObj*> members();

    BoolValueObj mHasUpdate;
    BoolValueObj mIsDownloaded;
    StringValueObj mCurrentVersion;
    StringValueObj mLatestVersion;
    BoolValueObj mIsCritical;
    StringValueObj mReleaseNotes;
    StringValueObj mReleaseDate;
    StringValueObj mLicense;
    StringValueObj mUpdateType;
    FloatingPtValueObj mInstallFootprint;
    BoolValueObj mHasInstallSpace;
    StringValueObj mUpdateURL;
    BoolValueObj mUpdateToDelete;
};

// A list of firmware records, key "FirmwareArray": written once set, one
// object per complete record; reading appends one record per child and
// becomes set with the first one (an empty array leaves it unset).
class PVSerializableFirmwareArray : public CountedRecordArrayValueObj<PVFirmwareInfoMsg> {
public:
    PVSerializableFirmwareArray();
};

// The state of a device's memory card, also a status message of its own on
// "kavro/device/status/cardInfo" (identity "Device::PVCardInfoMsg"):
// "DeviceId", "CapacityMB", "UsedMB", "FilesForImport", "FilesForDelete".
class PVCardInfoMsg : public PVDeviceServiceMsg {
public:
    PVCardInfoMsg();

    std::string GetDeviceId() const { return mDeviceId.getVal(); }
    void SetDeviceId(std::string value) { mDeviceId.setVal(std::move(value)); }
    // Megabytes, carried as doubles: the setters widen, the getters truncate
    // toward zero (see unsignedCountFromDouble for negative, NaN and too
    // large received values).
    uint64_t GetCapacityMB() const;
    void SetCapacityMB(uint64_t megabytes) { mCapacityMB.setVal(static_cast<double>(megabytes)); }
    uint64_t GetUsedMB() const;
    void SetUsedMB(uint64_t megabytes) { mUsedMB.setVal(static_cast<double>(megabytes)); }
    // "FilesForImport": files not yet offloaded.
    unsigned int GetFilesToOffloadCount() const { return static_cast<unsigned int>(mFilesForImport.getVal()); }
    void SetFilesToOffloadCount(unsigned int value) { mFilesForImport.setVal(static_cast<int>(value)); }
    // "FilesForDelete": files offloaded that may be deleted.
    unsigned int GetFilesToDeleteCount() const { return static_cast<unsigned int>(mFilesForDelete.getVal()); }
    void SetFilesToDeleteCount(unsigned int value) { mFilesForDelete.setVal(static_cast<int>(value)); }

protected:
    std::vector<SerializableObj*> members() override;

private:
    StringValueObj mDeviceId;
    FloatingPtValueObj mCapacityMB;
    FloatingPtValueObj mUsedMB;
    IntValueObj mFilesForImport;
    IntValueObj mFilesForDelete;
};

// One connected camera, card or accessory, key "DeviceItem". Set when
// "DeviceId", "IsNew", "DeviceIsPTP", "Type", "FriendlyName",
// "CameraTypeName", "AutoOffload", "AutoDelete", "PreviousDeviceState" and
// "DeviceState" are all set.
//
// Written as its value members, then "FirmwareArray" (when set), then
// "CardInfo": the card's whole message text (header included) as a JSON
// string, for every written record. Read back, a "CardInfo" string is given
// to the card's DeserializeString; any other kind, a text that does not
// parse or one of another identity leaves the card's members as they were.
// "FWUpdateRequiresCard" and "HasMedia" start set to false and are never
// written or read.
class PVDeviceInfo : public SerializableObj {
public:
    PVDeviceInfo();

    bool isSet() const override;
    void onSerialize(cJSON* parent) override;
    void onDeserialize(cJSON* object) override;

    std::string GetDeviceId() const { return mDeviceId.getVal(); }
    void SetDeviceId(std::string value) { mDeviceId.setVal(std::move(value)); }
    bool GetDeviceIsNew() const { return mIsNew.getVal(); }
    void SetDeviceIsNew(bool value) { mIsNew.setVal(value); }
    // Attached over the Picture Transfer Protocol, not as a storage volume.
    bool GetDeviceIsPTP() const { return mDeviceIsPTP.getVal(); }
    void SetDeviceIsPTP(bool value) { mDeviceIsPTP.setVal(value); }
    // "Type": "camera", "card", "brivo", "dravogrip" or whatever else the
    // device service sends.
    std::string GetDeviceType() const { return mType.getVal(); }
    void SetDeviceType(std::string value) { mType.setVal(std::move(value)); }
    std::string GetFriendlyName() const { return mFriendlyName.getVal(); }
    void SetFriendlyName(std::string value) { mFriendlyName.setVal(std::move(value)); }
    // "CameraTypeName": the model name.
    std::string GetCameraModel() const { return mCameraTypeName.getVal(); }
    void SetCameraModel(std::string value) { mCameraTypeName.setVal(std::move(value)); }
    // "CameraVersionString": the device's version strings.
    std::vector<std::string> GetCameraVersion() const { return mCameraVersion.getVal(); }
    void SetCameraVersion(std::vector<std::string> value) { mCameraVersion.setVal(std::move(value)); }
    std::string GetOffloadLocation() const { return mOffloadLocation.getVal(); }
    void SetOffloadLocation(std::string value) { mOffloadLocation.setVal(std::move(value)); }
    std::string GetManufacturer() const { return mManufacturer.getVal(); }
    void SetManufacturer(std::string value) { mManufacturer.setVal(std::move(value)); }
    std::string GetSerialNumber() const { return mSerialNumber.getVal(); }
    void SetSerialNumber(std::string value) { mSerialNumber.setVal(std::move(value)); }
    bool GetAutoOffload() const { return mAutoOffload.getVal(); }
    void SetAutoOffload(bool value) { mAutoOffload.setVal(value); }
    bool GetAutoDelete() const { return mAutoDelete.getVal(); }
    void SetAutoDelete(bool value) { mAutoDelete.setVal(value); }
    std::string GetPreviousDeviceState() const { return mPreviousDeviceState.getVal(); }
    void SetPreviousDeviceState(std::string value) { mPreviousDeviceState.setVal(std::move(value)); }
    // "Ready", "Discovering", "Offloading", "Deleting", "UpdatingFirmware" or
    // whatever else the device service sends.
    std::string GetDeviceState() const { return mDeviceState.getVal(); }
    void SetDeviceState(std::string value) { mDeviceState.setVal(std::move(value)); }
    bool HasFirmwareInfo() const { return mHasFirmwareInfo.getVal(); }
    void SetHasFirmwareInfo(bool value) { mHasFirmwareInfo.setVal(value); }
    bool GetCameraClockTimeLoaded() const { return mCameraClockTimeLoaded.getVal(); }
    void SetCameraClockTimeLoaded(bool value) { mCameraClockTimeLoaded.setVal(value); }
    // Camera clock minus computer clock, in seconds, either sign.
    int GetCameraClockSecondsOffset() const { return mCameraClockSecondsOffset.getVal(); }
    void SetCameraClockSecondsOffset(int value) { mCameraClockSecondsOffset.setVal(value); }
    bool GetDeviceFWUpdateRequiresCard() const { return mFWUpdateRequiresCard.getVal(); }
    void SetDeviceFWUpdateRequiresCard(bool value) { mFWUpdateRequiresCard.setVal(value); }
    bool GetDeviceHasMedia() const { return mHasMedia.getVal(); }
    void SetDeviceHasMedia(bool value) { mHasMedia.setVal(value); }

    // Reached directly by the record's users.
    PVSerializableFirmwareArray FirmwareArray;
    PVCardInfoMsg CardInfo;

private:
    // The value members in JSON order (before "FirmwareArray").
    std::vector<SerializableObj*> valueMembers();

    StringValueObj mDeviceId;
    BoolValueObj mIsNew;
    BoolValueObj mDeviceIsPTP;
    StringValueObj mType;
    StringValueObj mFriendlyName;
    StringValueObj mCameraTypeName;
    StringArrayValueObj mCameraVersion;
    StringValueObj mOffloadLocation;
    StringValueObj mManufacturer;
    StringValueObj mSerialNumber;
    BoolValueObj mAutoOffload;
    BoolValueObj mAutoDelete;
    StringValueObj mPreviousDeviceState;
    StringValueObj mDeviceState;
    BoolValueObj mHasFirmwareInfo;
    BoolValueObj mCameraClockTimeLoaded;
    IntValueObj mCameraClockSecondsOffset;
    BoolValueObj mFWUpdateRequiresCard;
    BoolValueObj mHasMedia;
};

// A list of device records, key "DeviceArray", written and read as the
// firmware list is.
class PVSerializableDeviceArray : public CountedRecordArrayValueObj<PVDeviceInfo> {
public:
    PVSerializableDeviceArray();
};

}  // namespace DeviceService
}  // namespace PVMessageBus

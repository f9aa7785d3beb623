#include "kavro/messages/device/PVDeviceRecords.h"

#include "kavro/messages/device/DeviceTopics.h"

#include "DeviceKeys.h"
#include "DeviceNumbers.h"

namespace PVMessageBus {
namespace DeviceService {

namespace {

const char* const kCardInfoKey = "CardInfo";

bool isObject(const cJSON* item) {
    return (item->type & 0xFF) == cJSON_Object;
}

}  // namespace

// ------------------------------------------------------------ firmware record

PVFirmwareInfoMsg::PVFirmwareInfoMsg()
    : SerializableObj("FirmwareItem"),
      mHasUpdate("HasUpdate"),
      mIsDownloaded("IsDownloaded"),
      mCurrentVersion("CurrentFirmwareVersion"),
      mLatestVersion(keys::kLatestFirmwareVersion),
      mIsCritical("IsCritical"),
      mReleaseNotes("ReleaseNotes"),
      mReleaseDate("ReleaseDate"),
      mLicense("License"),
      mUpdateType("UpdateType"),
      mInstallFootprint("InstallFootprint"),
      mHasInstallSpace("HasInstallSpace"),
      mUpdateURL("UpdateURL"),
      mUpdateToDelete("UpdateToDelete") {}

std::vector<SerializableObj*> PVFirmwareInfoMsg::members() {
    return {&mHasUpdate,       &mIsDownloaded, &mCurrentVersion, &mLatestVersion, &mIsCritical,
            &mReleaseNotes,    &mReleaseDate,  &mLicense,        &mUpdateType,    &mInstallFootprint,
            &mHasInstallSpace, &mUpdateURL,    &mUpdateToDelete};
}

bool PVFirmwareInfoMsg::isSet() const {
    return mHasUpdate.isSet() && mIsDownloaded.isSet() && mCurrentVersion.isSet() && mLatestVersion.isSet() &&
           mIsCritical.isSet();
}

void PVFirmwareInfoMsg::onSerialize(cJSON* parent) {
    serializeMembers(addRecordObject(parent, mValueName), members());
}

void PVFirmwareInfoMsg::onDeserialize(cJSON* object) {
    if (isObject(object))
        deserializeMembers(object, members());
}

float PVFirmwareInfoMsg::GetInstallFootprint() const {
    return floatFromDouble(mInstallFootprint.getVal());
}

PVSerializableFirmwareArray::PVSerializableFirmwareArray()
    : CountedRecordArrayValueObj<PVFirmwareInfoMsg>(keys::kFirmwareArray) {}

// ---------------------------------------------------------------------- card

PVCardInfoMsg::PVCardInfoMsg()
    : PVDeviceServiceMsg("Device::PVCardInfoMsg", kavro::topics::device::kCardInfo),
      mDeviceId(keys::kDeviceId),
      mCapacityMB("CapacityMB"),
      mUsedMB(keys::kUsedMB),
      mFilesForImport(keys::kFilesForImport),
      mFilesForDelete(keys::kFilesForDelete) {}

std::vector<SerializableObj*> PVCardInfoMsg::members() {
    return {&mDeviceId, &mCapacityMB, &mUsedMB, &mFilesForImport, &mFilesForDelete};
}

uint64_t PVCardInfoMsg::GetCapacityMB() const {
    return unsignedCountFromDouble(mCapacityMB.getVal());
}

uint64_t PVCardInfoMsg::GetUsedMB() const {
    return unsignedCountFromDouble(mUsedMB.getVal());
}

// -------------------------------------------------------------- device record

PVDeviceInfo::PVDeviceInfo()
    : SerializableObj("DeviceItem"),
      mDeviceId(keys::kDeviceId),
      mIsNew("IsNew"),
      mDeviceIsPTP(keys::kDeviceIsPTP),
      mType("Type"),
      mFriendlyName(keys::kFriendlyName),
      mCameraTypeName(keys::kCameraTypeName),
      mCameraVersion("CameraVersionString"),
      mOffloadLocation("OffloadLocation"),
      mManufacturer("Manufacturer"),
      mSerialNumber("SerialNumber"),
      mAutoOffload(keys::kAutoOffload),
      mAutoDelete(keys::kAutoDelete),
      mPreviousDeviceState("PreviousDeviceState"),
      mDeviceState("DeviceState"),
      mHasFirmwareInfo("HasFirmwareInfo"),
      mCameraClockTimeLoaded("CameraClockTimeLoaded"),
      mCameraClockSecondsOffset("CameraClockSecondsOffset"),
      mFWUpdateRequiresCard("FWUpdateRequiresCard"),
      mHasMedia("HasMedia") {
    mFWUpdateRequiresCard.setVal(false);
    mHasMedia.setVal(false);
}

std::vector<SerializableObj*> PVDeviceInfo::valueMembers() {
    return {&mDeviceId,
            &mIsNew,
            &mDeviceIsPTP,
            &mType,
            &mFriendlyName,
            &mCameraTypeName,
            &mCameraVersion,
            &mManufacturer,
            &mSerialNumber,
            &mOffloadLocation,
            &mAutoOffload,
            &mAutoDelete,
            &mPreviousDeviceState,
            &mDeviceState,
            &mCameraClockTimeLoaded,
            &mCameraClockSecondsOffset,
            &mHasFirmwareInfo};
}

bool PVDeviceInfo::isSet() const {
    return mDeviceId.isSet() && mIsNew.isSet() && mDeviceIsPTP.isSet() && mType.isSet() && mFriendlyName.isSet() &&
           mCameraTypeName.isSet() && mAutoOffload.isSet() && mAutoDelete.isSet() && mPreviousDeviceState.isSet() &&
           mDeviceState.isSet();
}

void PVDeviceInfo::onSerialize(cJSON* parent) {
    cJSON* object = addRecordObject(parent, mValueName);
    if (!object)
        return;
    serializeMembers(object, valueMembers());
    FirmwareArray.serialize(object);
    const std::string card = CardInfo.SerializeAsString();
    cJSON_AddItemToObject(object, kCardInfoKey, cJSON_CreateString(card.c_str()));
}

void PVDeviceInfo::onDeserialize(cJSON* object) {
    if (!isObject(object))
        return;
    deserializeMembers(object, valueMembers());
    FirmwareArray.deserialize(object);
    const cJSON* card = cJSON_GetObjectItem(object, kCardInfoKey);
    if (card && (card->type & 0xFF) == cJSON_String)
        CardInfo.DeserializeString(card->valuestring);
}

PVSerializableDeviceArray::PVSerializableDeviceArray() : CountedRecordArrayValueObj<PVDeviceInfo>(keys::kDeviceArray) {}

}  // namespace DeviceService
}  // namespace PVMessageBus

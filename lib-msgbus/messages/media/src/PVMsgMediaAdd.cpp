#include "kavro/messages/media/PVMsgMediaAdd.h"

#include "kavro/messages/media/MediaTopics.h"

namespace PVMessageBus {
namespace MediaService {

namespace {

const char* const MediaAddTopic = kavro::topics::media::kMediaadd;
const char* const SwapPhotoThumbTopic = kavro::topics::media::kSwapphotothumb;

const char* const PathKey = "path";
const char* const FolderKey = "folder";
const char* const PriorityKey = "priority";
const char* const TypeKey = "type";
const char* const SubtypeKey = "subtype";
const char* const ParentKumiKey = "parentkumi";
const char* const SiblingPathKey = "siblingpath";
const char* const SiblingKumiKey = "siblingkumi";
const char* const CountKey = "count";
const char* const ActivityKey = "activity";
const char* const TitleKey = "title";
const char* const LocationKey = "location";
const char* const EquipmentKey = "equipment";
const char* const RotationKey = "rotation";
const char* const BatchIdKey = "batchid";
const char* const SyncStatusKey = "syncstatus";
const char* const MsgTypeKey = "msgtype";
const char* const KumiKey = "kumi";
const char* const UpdatedAtKey = "updatedAt";
const char* const TelemetryKey = "telemetry";
const char* const TagKey = "tag";

const char* const msgGUIDReq = "MediaService::PVMsgAddMediaReq";
const char* const msgUpdateReq = "MediaService::PVMsgUpdateMediaReq";
const char* const msgUpdateCloudReq = "MediaService::PVMsgUpdateCloudMediaReq";
const char* const msgUpdateCloudURLReq = "MediaService::PVMsgUpdateCloudMediaURLReq";
const char* const msgSwapPhotoThumbReq = "MediaService::PVMsgSwapPhotoThumbReq";
const char* const msgAddSpotmarkReq = "MediaService::PVMsgAddSpotmarkReq";
const char* const msgDeleteSpotmarkReq = "MediaService::PVMsgDeleteSpotmarkReq";
const char* const kReplacePhotoThumbnailGUID = "MediaService::ChangePhotoThumbnail";

// The add's own priority unless a caller changes it.
constexpr int kDefaultAddPriority = 100;

cJSON* asJson(void* jsonObject) {
    return static_cast<cJSON*>(jsonObject);
}

}  // namespace

PVMsgAddMediaReq::PVMsgAddMediaReq()
    : siblingkumi(SiblingKumiKey),
      msgtype(MsgTypeKey),
      kumi(KumiKey),
      updatedAt(UpdatedAtKey),
      telemetry(TelemetryKey),
      mPath(PathKey),
      mFolder(FolderKey),
      mAddPriority(PriorityKey),
      mType(TypeKey),
      mSubtype(SubtypeKey),
      mParentKumi(ParentKumiKey),
      mSiblingPath(SiblingPathKey),
      mCount(CountKey),
      mActivity(ActivityKey),
      mTitle(TitleKey),
      mLocation(LocationKey),
      mEquipment(EquipmentKey),
      mRotation(RotationKey),
      mBatchId(BatchIdKey),
      mSyncStatus(SyncStatusKey) {
    mAddPriority.setVal(kDefaultAddPriority);
    msgtype.setVal("add");
}
std::string PVMsgAddMediaReq::GetMsgGuid() {
    return msgGUIDReq;
}
std::string PVMsgAddMediaReq::Topic() {
    return MediaAddTopic;
}
// "count" and "priority" come right after "subtype".
std::vector<SerializableObj*> PVMsgAddMediaReq::members() {
    return {&mPath,        &mFolder,     &mType,     &mSubtype, &mCount,    &mAddPriority, &mParentKumi,
            &mSiblingPath, &siblingkumi, &mActivity, &mTitle,   &mLocation, &mEquipment,   &mRotation,
            &mBatchId,     &mSyncStatus, &msgtype,   &kumi,     &updatedAt, &telemetry};
}
void PVMsgAddMediaReq::SerializeUniqueFields(void* jsonObject) {
    serializeMembers(asJson(jsonObject), members());
}
void PVMsgAddMediaReq::DeserializeUniqueFields(void* jsonObject) {
    deserializeMembers(asJson(jsonObject), members());
}

PVMsgUpdateMediaReq::PVMsgUpdateMediaReq()
    : revisionNumber("revisionNumber"), generateThumbs("generateThumbs"), sendUIUpdate("sendUIUpdate") {
    msgtype.setVal("update");
    sendUIUpdate.setVal(true);
}
std::string PVMsgUpdateMediaReq::GetMsgGuid() {
    return msgUpdateReq;
}
void PVMsgUpdateMediaReq::SerializeUniqueFields(void* jsonObject) {
    PVMsgAddMediaReq::SerializeUniqueFields(jsonObject);
    serializeMembers(asJson(jsonObject), {&revisionNumber, &generateThumbs, &sendUIUpdate});
}
void PVMsgUpdateMediaReq::DeserializeUniqueFields(void* jsonObject) {
    PVMsgAddMediaReq::DeserializeUniqueFields(jsonObject);
    deserializeMembers(asJson(jsonObject), {&revisionNumber, &generateThumbs, &sendUIUpdate});
}

PVMsgAddCloudMediaReq::PVMsgAddCloudMediaReq()
    : thumbURL("thumbURL"),
      duration("duration"),
      spotmarkCount("spotmarkCount"),
      height("height"),
      width("width"),
      size("size"),
      creationDate("creationDate"),
      updatedDate("updatedDate"),
      cameraModel("cameraModel"),
      kavroUserID("kavroUserID") {
    msgtype.setVal("addCloud");
}
std::string PVMsgAddCloudMediaReq::GetMsgGuid() {
    return "MediaService::PVMsgAddCloudMediaReq";
}
std::vector<SerializableObj*> PVMsgAddCloudMediaReq::cloudMembers() {
    return {&thumbURL, &duration,     &spotmarkCount, &height,      &width,
            &size,     &creationDate, &updatedDate,   &cameraModel, &kavroUserID};
}
void PVMsgAddCloudMediaReq::SerializeUniqueFields(void* jsonObject) {
    PVMsgAddMediaReq::SerializeUniqueFields(jsonObject);
    serializeMembers(asJson(jsonObject), cloudMembers());
}
void PVMsgAddCloudMediaReq::DeserializeUniqueFields(void* jsonObject) {
    PVMsgAddMediaReq::DeserializeUniqueFields(jsonObject);
    deserializeMembers(asJson(jsonObject), cloudMembers());
}

PVMsgUpdateCloudMediaReq::PVMsgUpdateCloudMediaReq() {
    msgtype.setVal("updateCloud");
}
std::string PVMsgUpdateCloudMediaReq::GetMsgGuid() {
    return msgUpdateCloudReq;
}

PVMsgUpdateCloudMediaURLReq::PVMsgUpdateCloudMediaURLReq() {
    msgtype.setVal("updateCloudURL");
}
std::string PVMsgUpdateCloudMediaURLReq::GetMsgGuid() {
    return msgUpdateCloudURLReq;
}

PVMsgSwapPhotoThumbReq::PVMsgSwapPhotoThumbReq() {
    msgtype.setVal("swapPhotoThumb");
}
std::string PVMsgSwapPhotoThumbReq::GetMsgGuid() {
    return msgSwapPhotoThumbReq;
}

PVMsgAddSpotmarkReq::PVMsgAddSpotmarkReq() : mKumi(KumiKey), mTag(TagKey) {}
std::string PVMsgAddSpotmarkReq::GetMsgGuid() {
    return msgAddSpotmarkReq;
}
std::string PVMsgAddSpotmarkReq::Topic() {
    return MediaAddTopic;
}
void PVMsgAddSpotmarkReq::SerializeUniqueFields(void* jsonObject) {
    serializeMembers(asJson(jsonObject), {&mKumi, &mTag});
}
void PVMsgAddSpotmarkReq::DeserializeUniqueFields(void* jsonObject) {
    deserializeMembers(asJson(jsonObject), {&mKumi, &mTag});
}

std::string PVMsgDeleteSpotmarkReq::GetMsgGuid() {
    return msgDeleteSpotmarkReq;
}

PVMsgReplacePhotoThumbnail::PVMsgReplacePhotoThumbnail() : mKumi(KumiKey), mPath(PathKey) {}
std::string PVMsgReplacePhotoThumbnail::GetMsgGuid() {
    return kReplacePhotoThumbnailGUID;
}
std::string PVMsgReplacePhotoThumbnail::Topic() {
    return SwapPhotoThumbTopic;
}
void PVMsgReplacePhotoThumbnail::SerializeUniqueFields(void* jsonObject) {
    serializeMembers(asJson(jsonObject), {&mPath, &mKumi});
}
void PVMsgReplacePhotoThumbnail::DeserializeUniqueFields(void* jsonObject) {
    deserializeMembers(asJson(jsonObject), {&mPath, &mKumi});
}

}  // namespace MediaService
}  // namespace PVMessageBus

/*
 * Carries media requests as JSON objects and reads them back. A message class supplies an identity
 * string and, unless it inherits them, a topic and two functions that pass one list of field
 * pointers to serializeMembers and deserializeMembers. That list, not the constructor, decides the
 * order of keys in the text. PVMsgMediaFilter is no message itself but a record of conditions,
 * nested as one field in the list requests. Fields remember whether they were set, and unset ones
 * leave no key behind. Writer and reader share the key each field gets at construction, so the two
 * sides cannot differ in spelling.
 */
#include "kavro/messages/media/PVMsgMediaRequests.h"

#include "kavro/messages/media/MediaTopics.h"

namespace PVMessageBus {

namespace {

// A topic does not tell a receiver which class it holds: the list, set, info, delete, remove,
// folder contents and date-time requests share MediaRequestTopic. Only the drive status and the
// folder move go out on the other two.
const char* const MediaRequestTopic = kavro::topics::media::kMediareq;
const char* const MediaDriveTopic = kavro::topics::media::kMediadrive;
const char* const MediaMoveTopic = kavro::topics::media::kMediamove;

const char* const TypeKey = "type";
const char* const SubtypeKey = "subtype";
const char* const StartCreationDateKey = "startCreationDate";
const char* const EndCreationDateKey = "endCreationDate";
const char* const StartImportDateKey = "startImportDate";
const char* const EndImportDateKey = "endImportDate";
const char* const SpotmarksKey = "spotmarks";
const char* const CollectionIDKey = "collectionID";
const char* const SizeLowKey = "sizeLow";
const char* const SizeHighKey = "sizeHigh";
const char* const CameraModelKey = "cameraModel";
// Used by both the filter and PVMsgFolderContentsReq, as "drivePath" is by the filter and the
// drive status. Changing the text here changes two formats at once.
const char* const ParentKumiKey = "parentKumi";
const char* const FilterIDKey = "filterID";
const char* const DrivePathKey = "drivePath";
const char* const RecentlyAddedKey = "recentlyAdded";
const char* const IgnoreParentKey = "ignoreParent";
const char* const BatchIdKey = "batchid";

const char* const RequestIDKey = "requestid";
const char* const MediaListKey = "mediaList";
const char* const KumiKey = "kumi";
const char* const FilePathKey = "filePath";
const char* const AvailableKey = "available";
const char* const FolderPathKey = "folderPath";
const char* const ParentOnlyKey = "parentOnly";
const char* const OldFolderPathKey = "oldFolderPath";
const char* const NewFolderPathKey = "newFolderPath";

// The identities tell apart messages that share a topic and even the same fields. A text marked
// RecentMediaRequest is refused by PVMsgMediaRequest, although both hold just a filter and a
// request id.
const char* const msgGUID = "MediaService::MediaRequest";
const char* const msgRecentGUID = "MediaService::RecentMediaRequest";
const char* const msgExportGUID = "MediaService::ExportMediaRequest";
const char* const msgListReqGUID = "MediaService::MediaSetRequest";
const char* const msgGUIDReq = "MediaService::MediaInfoReq";
const char* const msgDeleteReqGUID = "MediaService::DeleteMediaRequest";
const char* const msgRemoveReqGUID = "MediaService::RemoveMediaRequest";
const char* const msgDriveStatusGUID = "MediaService::SetDriveStatus";
const char* const msgFolderContentsGUID = "MediaService::GetFolderContents";
const char* const msgFolderRemoveContentsGUID = "MediaService::RemoveFolderContentsFromLibrary";
const char* const msgMoveLibraryFolderGUID = "MediaService::MoveLibraryFolder";
const char* const kChangeMediaDateTimeMsgGUID = "MediaService::ChangeMediaDateTime";

// Nothing is checked here: the pointer has to be a cJSON node that was passed as void*, or the
// cast gives undefined behaviour.
cJSON* asJson(void* jsonObject) {
    return static_cast<cJSON*>(jsonObject);
}

}  // namespace

// recordName is the key under which the whole filter appears in its parent; the constants below
// name the conditions inside it.
PVMsgMediaFilter::PVMsgMediaFilter(MemberName recordName)
    : SerializableObj(std::move(recordName)),
      mType(TypeKey),
      mSubtype(SubtypeKey),
      mStartCreationDate(StartCreationDateKey),
      mEndCreationDate(EndCreationDateKey),
      mStartImportDate(StartImportDateKey),
      mEndImportDate(EndImportDateKey),
      mSpotmarks(SpotmarksKey),
      mCollectionID(CollectionIDKey),
      mSizeLow(SizeLowKey),
      mSizeHigh(SizeHighKey),
      mCameraModel(CameraModelKey),
      mParentKumi(ParentKumiKey),
      mFilterID(FilterIDKey),
      mDrivePath(DrivePathKey),
      mRecentlyAdded(RecentlyAddedKey),
      mIgnoreParent(IgnoreParentKey),
      mBatchId(BatchIdKey) {}

// "drivePath" comes before "filterID".
std::vector<SerializableObj*> PVMsgMediaFilter::members() {
    // The pointers refer to fields of this very object, so the list must not outlive it or be used
    // for a copy. A new condition has to be added here as well as in the constructor, otherwise it
    // is neither written nor read.
    return {&mType,      &mSubtype,      &mStartCreationDate, &mEndCreationDate, &mStartImportDate, &mEndImportDate,
            &mSpotmarks, &mCollectionID, &mSizeLow,           &mSizeHigh,        &mCameraModel,     &mParentKumi,
            &mDrivePath, &mFilterID,     &mRecentlyAdded,     &mIgnoreParent,    &mBatchId};
}

// The child object is made first and the conditions then go into it. A filter without conditions
// still yields an empty "MediaFilter" object, while type "photo" and filter id "A" yield just
// those two keys.
void PVMsgMediaFilter::onSerialize(cJSON* parent) {
    serializeMembers(addRecordObject(parent, mValueName), members());
}

// A value that is no object, such as a number or null, leaves the conditions as they were. cJSON
// keeps flags above the low eight bits of type, so the mask is needed to compare the bare type.
void PVMsgMediaFilter::onDeserialize(cJSON* member) {
    if ((member->type & 0xFF) == cJSON_Object)
        deserializeMembers(member, members());
}

namespace MediaService {

// MediaFilter gets no key here and so keeps the name its own default gives it; only the request id
// is named.
PVMsgMediaRequest::PVMsgMediaRequest() : requestid(RequestIDKey) {}
std::string PVMsgMediaRequest::GetMsgGuid() {
    return msgGUID;
}
std::string PVMsgMediaRequest::Topic() {
    return MediaRequestTopic;
}
// The filter comes last, after the request id. The header fields, such as "msgGUID" and "sender",
// are not in this list and precede these in the text.
void PVMsgMediaRequest::SerializeUniqueFields(void* jsonObject) {
    serializeMembers(asJson(jsonObject), {&requestid, &MediaFilter});
}
void PVMsgMediaRequest::DeserializeUniqueFields(void* jsonObject) {
    deserializeMembers(asJson(jsonObject), {&requestid, &MediaFilter});
}

// Only the identity differs from the plain list request; topic, request id and filter are
// inherited. The same holds for the export request below.
std::string PVMsgRecentMediaRequest::GetMsgGuid() {
    return msgRecentGUID;
}

std::string PVMsgExportMediaRequest::GetMsgGuid() {
    return msgExportGUID;
}

PVMsgMediaSetRequest::PVMsgMediaSetRequest() : requestid(RequestIDKey), mediaList(MediaListKey) {}
std::string PVMsgMediaSetRequest::GetMsgGuid() {
    return msgListReqGUID;
}
std::string PVMsgMediaSetRequest::Topic() {
    return MediaRequestTopic;
}
// An empty mediaList that was never set leaves no key, so a request holding just the id "r" has
// "requestid" and nothing else besides its identity.
void PVMsgMediaSetRequest::SerializeUniqueFields(void* jsonObject) {
    serializeMembers(asJson(jsonObject), {&requestid, &mediaList});
}
void PVMsgMediaSetRequest::DeserializeUniqueFields(void* jsonObject) {
    deserializeMembers(asJson(jsonObject), {&requestid, &mediaList});
}

PVMsgMediaInfoReq::PVMsgMediaInfoReq() : mKumi(KumiKey) {}
std::string PVMsgMediaInfoReq::GetMsgGuid() {
    return msgGUIDReq;
}
std::string PVMsgMediaInfoReq::Topic() {
    return MediaRequestTopic;
}
void PVMsgMediaInfoReq::SerializeUniqueFields(void* jsonObject) {
    serializeMembers(asJson(jsonObject), {&mKumi});
}
void PVMsgMediaInfoReq::DeserializeUniqueFields(void* jsonObject) {
    deserializeMembers(asJson(jsonObject), {&mKumi});
}

// forceWebDelete has its key written out here, not in the constants above. It is listed first here
// but comes last in the text.
PVMsgMediaDeleteRequest::PVMsgMediaDeleteRequest()
    : forceWebDelete("forceWebDelete"), mFilePath(FilePathKey), mKumi(KumiKey) {}
std::string PVMsgMediaDeleteRequest::GetMsgGuid() {
    return msgDeleteReqGUID;
}
std::string PVMsgMediaDeleteRequest::Topic() {
    return MediaRequestTopic;
}
// A delete may name the media by path, by kumi or by both, since an unset field is skipped. With
// kumi "K" and an explicit false, the text has "kumi" and "forceWebDelete":false; false is not the
// same as unset.
void PVMsgMediaDeleteRequest::SerializeUniqueFields(void* jsonObject) {
    serializeMembers(asJson(jsonObject), {&mFilePath, &mKumi, &forceWebDelete});
}
void PVMsgMediaDeleteRequest::DeserializeUniqueFields(void* jsonObject) {
    deserializeMembers(asJson(jsonObject), {&mFilePath, &mKumi, &forceWebDelete});
}

// Shares the delete request's fields and topic, so a change to those lists reaches this message
// too. The identity alone separates a remove from a delete.
std::string PVMsgMediaRemoveRequest::GetMsgGuid() {
    return msgRemoveReqGUID;
}

PVMsgSetMediaDriveStatus::PVMsgSetMediaDriveStatus() : mDrivePath(DrivePathKey), mAvailable(AvailableKey) {}
std::string PVMsgSetMediaDriveStatus::GetMsgGuid() {
    return msgDriveStatusGUID;
}
std::string PVMsgSetMediaDriveStatus::Topic() {
    return MediaDriveTopic;
}
// Goes out on the drive topic with the path and its availability, both read back under the same
// keys.
void PVMsgSetMediaDriveStatus::SerializeUniqueFields(void* jsonObject) {
    serializeMembers(asJson(jsonObject), {&mDrivePath, &mAvailable});
}
void PVMsgSetMediaDriveStatus::DeserializeUniqueFields(void* jsonObject) {
    deserializeMembers(asJson(jsonObject), {&mDrivePath, &mAvailable});
}

PVMsgFolderContentsReq::PVMsgFolderContentsReq()
    : mFolderPath(FolderPathKey), mParentOnly(ParentOnlyKey), mParentKumi(ParentKumiKey) {}
std::string PVMsgFolderContentsReq::GetMsgGuid() {
    return msgFolderContentsGUID;
}
std::string PVMsgFolderContentsReq::Topic() {
    return MediaRequestTopic;
}
// Text order is folder path, parent-only flag, parent kumi, whatever order the caller set them in.
void PVMsgFolderContentsReq::SerializeUniqueFields(void* jsonObject) {
    serializeMembers(asJson(jsonObject), {&mFolderPath, &mParentOnly, &mParentKumi});
}
void PVMsgFolderContentsReq::DeserializeUniqueFields(void* jsonObject) {
    deserializeMembers(asJson(jsonObject), {&mFolderPath, &mParentOnly, &mParentKumi});
}

PVMsgFolderContentsRemoveFromLibrary::PVMsgFolderContentsRemoveFromLibrary() : mFolderPath(FolderPathKey) {}
std::string PVMsgFolderContentsRemoveFromLibrary::GetMsgGuid() {
    return msgFolderRemoveContentsGUID;
}
// Shares "folderPath" and the topic with the contents request above, so a receiver must look at
// the identity before acting: one lists, the other removes.
std::string PVMsgFolderContentsRemoveFromLibrary::Topic() {
    return MediaRequestTopic;
}
void PVMsgFolderContentsRemoveFromLibrary::SerializeUniqueFields(void* jsonObject) {
    serializeMembers(asJson(jsonObject), {&mFolderPath});
}
void PVMsgFolderContentsRemoveFromLibrary::DeserializeUniqueFields(void* jsonObject) {
    deserializeMembers(asJson(jsonObject), {&mFolderPath});
}

PVMsgMoveLibraryFolder::PVMsgMoveLibraryFolder() : mOldFolderPath(OldFolderPathKey), mNewFolderPath(NewFolderPathKey) {}
std::string PVMsgMoveLibraryFolder::GetMsgGuid() {
    return msgMoveLibraryFolderGUID;
}
std::string PVMsgMoveLibraryFolder::Topic() {
    return MediaMoveTopic;
}
// Old path first, then new. Both are plain fields, and a missing one is simply left out of the
// text.
void PVMsgMoveLibraryFolder::SerializeUniqueFields(void* jsonObject) {
    serializeMembers(asJson(jsonObject), {&mOldFolderPath, &mNewFolderPath});
}
void PVMsgMoveLibraryFolder::DeserializeUniqueFields(void* jsonObject) {
    deserializeMembers(asJson(jsonObject), {&mOldFolderPath, &mNewFolderPath});
}

std::string PVMsgChangeMediaDateTime::GetMsgGuid() {
    return kChangeMediaDateTimeMsgGUID;
}
std::string PVMsgChangeMediaDateTime::Topic() {
    return MediaRequestTopic;
}
// The nested record decides whether it appears at all: it needs both its date and its kumis. With
// just one of them the message carries its identity and no "MediaDateTime" key.
void PVMsgChangeMediaDateTime::SerializeUniqueFields(void* jsonObject) {
    serializeMembers(asJson(jsonObject), {&MediaDateTime});
}
void PVMsgChangeMediaDateTime::DeserializeUniqueFields(void* jsonObject) {
    deserializeMembers(asJson(jsonObject), {&MediaDateTime});
}

}  // namespace MediaService
}  // namespace PVMessageBus

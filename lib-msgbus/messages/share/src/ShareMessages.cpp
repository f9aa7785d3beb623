#include "kavro/messages/share/ShareMessages.h"

#include "kavro/messages/share/ShareTopics.h"

namespace PVMessageBus {
namespace ShareService {

namespace {

const char* const msgGUIDShare = "ShareService::PVMsgShareFile";
const char* const msgGUIDShareCollection = "ShareService::PVMessageShareCollection";
const char* const msgGUIDShareCredentials = "ShareService::PVMessageShareCredentials";
const char* const msgGUIDLogItems = "ShareService::LogItemsMsg";
const char* const msgGUIDUploadStatus = "ShareService::PVMsgUploadStatus";
const char* const msgGUIDShareState = "ShareService::PVMessageShareServiceState";
const char* const msgGUIDPauseState = "ShareService::PVMsgShareServicePauseState";

const char* const ControlTopic = kavro::topics::share::kControl;

const char* const ShareServiceKey = "ShareService";
const char* const TitleKey = "title";
const char* const DescriptionKey = "description";
const char* const ActivitiesKey = "activities";
const char* const LocationNameKey = "location";
const char* const EquipmentUsedKey = "equipment";
const char* const ShareLevelKey = "shareLevel";
const char* const PriorityKey = "priority";
const char* const kCollectionKey = "collection";
const char* const kUserIdKey = "userId";
const char* const kAccessTokenKey = "accessToken";
const char* const kRefreshTokenKey = "refreshToken";
const char* const kJobIdKey = "jobId";
const char* const kControlKey = "control";
const char* const kUploadStatusKey = "uploadStatus";
const char* const kUploadErrorStateKey = "errorState";
const char* const kIsACollectionKey = "isACollection";
const char* const kCollectionURLKey = "collectionURL";
const char* const kShareItemListKey = "shareItemList";
const char* const kProgress = "progress";
const char* const kTranscodeProgress = "transcodeProgress";
const char* const kShareStateKey = "shareState";
const char* const kUploadCountKey = "uploadCount";
const char* const kInternetUnvailableKey = "internetUnavailable";

// The job's priority unless the sender changes it.
constexpr int kDefaultSharePriority = 50;

cJSON* asJson(void* jsonObject) {
    return static_cast<cJSON*>(jsonObject);
}

}  // namespace

// ------------------------------------------------------------------ share file

ShareRequestFields::ShareRequestFields()
    : mShareService(ShareServiceKey),
      mTitle(TitleKey),
      mDescription(DescriptionKey),
      mActivities(ActivitiesKey),
      mShareLevel(ShareLevelKey) {}

PVMsgShareFile::PVMsgShareFile()
    : mLocation(LocationNameKey), mEquipment(EquipmentUsedKey), mSharePriority(PriorityKey) {
    mSharePriority.setVal(kDefaultSharePriority);
}
std::string PVMsgShareFile::GetMsgGuid() {
    return msgGUIDShare;
}
std::string PVMsgShareFile::Topic() {
    return kavro::topics::share::kShareFile;
}
void PVMsgShareFile::SerializeUniqueFields(void* jsonObject) {
    serializeMembers(asJson(jsonObject), {&mShareService, &mTitle, &mDescription, &mActivities, &mLocation, &mEquipment,
                                          &mShareLevel, &mSharePriority, &mediaInfo});
}
void PVMsgShareFile::DeserializeUniqueFields(void* jsonObject) {
    deserializeMembers(asJson(jsonObject), {&mShareService, &mTitle, &mDescription, &mActivities, &mLocation,
                                            &mEquipment, &mShareLevel, &mSharePriority, &mediaInfo});
}

// ------------------------------------------------------------ collections

PVMsgShareCollection::PVMsgShareCollection() : collection(kCollectionKey) {}
std::string PVMsgShareCollection::GetMsgGuid() {
    return msgGUIDShareCollection;
}
std::string PVMsgShareCollection::Topic() {
    return kavro::topics::share::kShareCollection;
}
void PVMsgShareCollection::SerializeUniqueFields(void* jsonObject) {
    serializeMembers(asJson(jsonObject),
                     {&mShareService, &mTitle, &mDescription, &mActivities, &mShareLevel, &collection});
}
void PVMsgShareCollection::DeserializeUniqueFields(void* jsonObject) {
    deserializeMembers(asJson(jsonObject),
                       {&mShareService, &mTitle, &mDescription, &mActivities, &mShareLevel, &collection});
}

std::string PVMsgCreateCollection::GetMsgGuid() {
    return "ShareService::PVMessageCreateCollection";
}
std::string PVMsgCreateCollection::Topic() {
    return kavro::topics::share::kCreateCollection;
}

// ------------------------------------------------------------ credentials

PVMessageShareCredentials::PVMessageShareCredentials()
    : mShareService(ShareServiceKey),
      mUserId(kUserIdKey),
      mAccessToken(kAccessTokenKey),
      mRefreshToken(kRefreshTokenKey) {
    SetSecretKeys({kAccessTokenKey, kRefreshTokenKey});
}
std::string PVMessageShareCredentials::GetMsgGuid() {
    return msgGUIDShareCredentials;
}
std::string PVMessageShareCredentials::Topic() {
    return kavro::topics::share::kSetCredentials;
}
void PVMessageShareCredentials::SerializeUniqueFields(void* jsonObject) {
    serializeMembers(asJson(jsonObject), {&mShareService, &mUserId, &mAccessToken, &mRefreshToken});
}
void PVMessageShareCredentials::DeserializeUniqueFields(void* jsonObject) {
    deserializeMembers(asJson(jsonObject), {&mShareService, &mUserId, &mAccessToken, &mRefreshToken});
}

// ------------------------------------------------------------------- jobs

PVMsgCancelJob::PVMsgCancelJob() : jobId(kJobIdKey) {}
std::string PVMsgCancelJob::GetMsgGuid() {
    return "ShareService::PVMsgCancelJob";
}
std::string PVMsgCancelJob::Topic() {
    return kavro::topics::share::kCancel;
}
void PVMsgCancelJob::SerializeUniqueFields(void* jsonObject) {
    jobId.serialize(jsonObject);
}
void PVMsgCancelJob::DeserializeUniqueFields(void* jsonObject) {
    jobId.deserialize(jsonObject);
}

PVMsgRetryJob::PVMsgRetryJob() : jobId(kJobIdKey) {}
std::string PVMsgRetryJob::GetMsgGuid() {
    return "ShareService::PVMsgRetryJob";
}
std::string PVMsgRetryJob::Topic() {
    return kavro::topics::share::kRetry;
}
void PVMsgRetryJob::SerializeUniqueFields(void* jsonObject) {
    jobId.serialize(jsonObject);
}
void PVMsgRetryJob::DeserializeUniqueFields(void* jsonObject) {
    jobId.deserialize(jsonObject);
}

// ------------------------------------------------------- upload control

PVMsgFailKavroUploads::PVMsgFailKavroUploads() : FailReason("FailReason") {}
std::string PVMsgFailKavroUploads::GetMsgGuid() {
    return "ShareService::PVMsgFailKavroUploads";
}
std::string PVMsgFailKavroUploads::Topic() {
    return ControlTopic;
}
void PVMsgFailKavroUploads::SerializeUniqueFields(void* jsonObject) {
    FailReason.serialize(jsonObject);
}
void PVMsgFailKavroUploads::DeserializeUniqueFields(void* jsonObject) {
    FailReason.deserialize(jsonObject);
}

UploadControl CancelUploadsControl(int destination) {
    switch (destination) {
        case ShareServiceKavro:
            return UploadControlCancelKavro;
        case ShareServiceYouTube:
            return UploadControlCancelYouTube;
        case ShareServiceFacebook:
            return UploadControlCancelFacebook;
        default:
            return UploadControlCancelAll;
    }
}

PVMsgControlUploads::PVMsgControlUploads() : control(kControlKey), immediate("immediate") {}
std::string PVMsgControlUploads::GetMsgGuid() {
    return "ShareService::PVMsgControlUploads";
}
std::string PVMsgControlUploads::Topic() {
    return ControlTopic;
}
void PVMsgControlUploads::SerializeUniqueFields(void* jsonObject) {
    serializeMembers(asJson(jsonObject), {&control, &immediate});
}
void PVMsgControlUploads::DeserializeUniqueFields(void* jsonObject) {
    deserializeMembers(asJson(jsonObject), {&control, &immediate});
}

std::string LogItemsMsg::GetMsgGuid() {
    return msgGUIDLogItems;
}
std::string LogItemsMsg::Topic() {
    return kavro::topics::share::kLogItems;
}

// ----------------------------------------------------------- upload status

PVMsgUploadStatus::PVMsgUploadStatus()
    : shareItemList(kShareItemListKey),
      progress(kProgress),
      transcodeProgress(kTranscodeProgress),
      mJobId(kJobIdKey),
      mShareService(ShareServiceKey),
      mUploadStatus(kUploadStatusKey),
      mErrorState(kUploadErrorStateKey),
      mIsACollection(kIsACollectionKey),
      mCollectionURL(kCollectionURLKey),
      mJobPriority(PriorityKey) {}
std::string PVMsgUploadStatus::GetMsgGuid() {
    return msgGUIDUploadStatus;
}
std::string PVMsgUploadStatus::Topic() {
    return kavro::topics::share::kUploadStatus;
}
void PVMsgUploadStatus::SerializeUniqueFields(void* jsonObject) {
    serializeMembers(asJson(jsonObject),
                     {&mJobId, &mShareService, &mUploadStatus, &mErrorState, &mIsACollection, &mCollectionURL,
                      &mJobPriority, &shareItemList, &progress, &transcodeProgress});
}
void PVMsgUploadStatus::DeserializeUniqueFields(void* jsonObject) {
    deserializeMembers(asJson(jsonObject),
                       {&mJobId, &mShareService, &mUploadStatus, &mErrorState, &mIsACollection, &mCollectionURL,
                        &mJobPriority, &shareItemList, &progress, &transcodeProgress});
}

int PVMsgUploadStatus::getNumTotalUploads() const {
    return static_cast<int>(shareItemList.size());
}

int PVMsgUploadStatus::getNumSuccessfulUploads() const {
    int count = 0;
    for (size_t i = 0; i < shareItemList.size(); ++i)
        count += shareItemList[i].getUploadStatus() == UploadStatusFinished ? 1 : 0;
    return count;
}

int PVMsgUploadStatus::getNumFailedUploads() const {
    int count = 0;
    for (size_t i = 0; i < shareItemList.size(); ++i)
        count += shareItemList[i].getUploadErrorState() != UploadErrorNone ? 1 : 0;
    return count;
}

// ------------------------------------------------------- service states

PVMessageShareServiceState::PVMessageShareServiceState()
    : mShareService(ShareServiceKey), mShareState(kShareStateKey) {}
std::string PVMessageShareServiceState::GetMsgGuid() {
    return msgGUIDShareState;
}
std::string PVMessageShareServiceState::Topic() {
    return kavro::topics::share::kShareServiceState;
}
void PVMessageShareServiceState::SerializeUniqueFields(void* jsonObject) {
    serializeMembers(asJson(jsonObject), {&mShareService, &mShareState});
}
void PVMessageShareServiceState::DeserializeUniqueFields(void* jsonObject) {
    deserializeMembers(asJson(jsonObject), {&mShareService, &mShareState});
}

PVMsgShareServicePauseState::PVMsgShareServicePauseState()
    : mUploadCount(kUploadCountKey), mInternetUnavailable(kInternetUnvailableKey) {}
std::string PVMsgShareServicePauseState::GetMsgGuid() {
    return msgGUIDPauseState;
}
std::string PVMsgShareServicePauseState::Topic() {
    return kavro::topics::share::kShareServicePauseState;
}
void PVMsgShareServicePauseState::SerializeUniqueFields(void* jsonObject) {
    serializeMembers(asJson(jsonObject), {&mUploadCount, &mInternetUnavailable});
}
void PVMsgShareServicePauseState::DeserializeUniqueFields(void* jsonObject) {
    deserializeMembers(asJson(jsonObject), {&mUploadCount, &mInternetUnavailable});
}

PVMsgCollectionCreated::PVMsgCollectionCreated() : collectionURL("collectionURL"), mErrorState(kUploadErrorStateKey) {}
std::string PVMsgCollectionCreated::GetMsgGuid() {
    return "ShareService::PVMessageCollectionCreated";
}
std::string PVMsgCollectionCreated::Topic() {
    return kavro::topics::share::kCollectionCreated;
}
void PVMsgCollectionCreated::SerializeUniqueFields(void* jsonObject) {
    serializeMembers(asJson(jsonObject), {&collectionURL, &mErrorState});
}
void PVMsgCollectionCreated::DeserializeUniqueFields(void* jsonObject) {
    deserializeMembers(asJson(jsonObject), {&collectionURL, &mErrorState});
}

}  // namespace ShareService
}  // namespace PVMessageBus

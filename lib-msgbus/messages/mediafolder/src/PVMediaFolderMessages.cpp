#include "kavro/messages/mediafolder/PVMediaFolderMessages.h"

#include "kavro/messages/mediafolder/MediaFolderTopics.h"

namespace PVMessageBus {
namespace MediaFolderService {

namespace {

const char* const kMsgGUIDMediaFolderListReq = "MediaFolderService::PVWatchFolderListMsg";
const char* const kMsgGUIDMediaFolderListResp = "MediaFolderService::PVWatchFolderListResponseMsg";
const char* const kMsgGUIDMediaFolderAddReq = "MediaFolderService::PVAddWatchFolderMsg";
const char* const kMsgGUIDMediaFolderRemoveReq = "MediaFolderService::PVRemoveWatchFolderMsg";
const char* const kMsgGUIDMediaFolderIndexFolderReq = "MediaFolderService::PVIndexFolderMsg";
const char* const kMsgGUIDMediaFolderIndexFolderStartReq = "MediaFolderService::PVIndexFolderStartMsg";
const char* const kMsgGUIDIndexFolderProgressMsg = "MediaFolderService::PVIndexFolderProgressMsg";
const char* const kMsgGUIDMediaFolderIndexDone = "MediaFolderService::PVIndexFolderDoneMsg";

const char* const kFoldersKey = "folders";
const char* const kWatchURIKey = "watchURI";
const char* const kRefKey = "watchReference";
const char* const kFolderKey = "folder";
const char* const kPreventAlertKey = "preventZeroAlert";
const char* const kIndexFolderProgressKey = "indexFolderProgress";
const char* const kFolderCountKey = "folderCount";
const char* const kFolderURIKey = "folderURI";

cJSON* asJson(void* jsonObject) {
    return static_cast<cJSON*>(jsonObject);
}

}  // namespace

PVWatchFolderListMsg::PVWatchFolderListMsg() : mFolders(kFoldersKey) {}
std::string PVWatchFolderListMsg::GetMsgGuid() {
    return kMsgGUIDMediaFolderListReq;
}
std::string PVWatchFolderListMsg::Topic() {
    return kavro::topics::mediafolder::kGetWatchList;
}
void PVWatchFolderListMsg::SerializeUniqueFields(void* jsonObject) {
    mFolders.serialize(jsonObject);
}
void PVWatchFolderListMsg::DeserializeUniqueFields(void* jsonObject) {
    mFolders.deserialize(jsonObject);
}

PVWatchFolderListResponseMsg::PVWatchFolderListResponseMsg() : mFolders(kFoldersKey) {}
std::string PVWatchFolderListResponseMsg::GetMsgGuid() {
    return kMsgGUIDMediaFolderListResp;
}
std::string PVWatchFolderListResponseMsg::Topic() {
    return kavro::topics::mediafolder::kFolderList;
}
void PVWatchFolderListResponseMsg::SerializeUniqueFields(void* jsonObject) {
    mFolders.serialize(jsonObject);
}
void PVWatchFolderListResponseMsg::DeserializeUniqueFields(void* jsonObject) {
    mFolders.deserialize(jsonObject);
}

PVAddWatchFolderMsg::PVAddWatchFolderMsg() : mWatchURI(kWatchURIKey) {}
std::string PVAddWatchFolderMsg::GetMsgGuid() {
    return kMsgGUIDMediaFolderAddReq;
}
std::string PVAddWatchFolderMsg::Topic() {
    return kavro::topics::mediafolder::kAddWatch;
}
void PVAddWatchFolderMsg::SerializeUniqueFields(void* jsonObject) {
    mWatchURI.serialize(jsonObject);
}
void PVAddWatchFolderMsg::DeserializeUniqueFields(void* jsonObject) {
    mWatchURI.deserialize(jsonObject);
}

PVDeleteWatchFolderMsg::PVDeleteWatchFolderMsg() : mReference(kRefKey) {}
std::string PVDeleteWatchFolderMsg::GetMsgGuid() {
    return kMsgGUIDMediaFolderRemoveReq;
}
std::string PVDeleteWatchFolderMsg::Topic() {
    return kavro::topics::mediafolder::kDeleteWatch;
}
void PVDeleteWatchFolderMsg::SerializeUniqueFields(void* jsonObject) {
    mReference.serialize(jsonObject);
}
void PVDeleteWatchFolderMsg::DeserializeUniqueFields(void* jsonObject) {
    mReference.deserialize(jsonObject);
}

PVIndexFolderMsg::PVIndexFolderMsg() : mFolder(kFolderKey), mPreventAlert(kPreventAlertKey) {
    mPreventAlert.setVal(false);
}
std::string PVIndexFolderMsg::GetMsgGuid() {
    return kMsgGUIDMediaFolderIndexFolderReq;
}
std::string PVIndexFolderMsg::Topic() {
    return kavro::topics::mediafolder::kIndexFolder;
}
void PVIndexFolderMsg::SerializeUniqueFields(void* jsonObject) {
    serializeMembers(asJson(jsonObject), {&mFolder, &mPreventAlert});
}
void PVIndexFolderMsg::DeserializeUniqueFields(void* jsonObject) {
    deserializeMembers(asJson(jsonObject), {&mFolder, &mPreventAlert});
}

std::string PVIndexFolderStartMsg::GetMsgGuid() {
    return kMsgGUIDMediaFolderIndexFolderStartReq;
}
std::string PVIndexFolderStartMsg::Topic() {
    return kavro::topics::mediafolder::kIndexStart;
}

PVIndexFolderProgressMsg::PVIndexFolderProgressMsg() : mProgress(kIndexFolderProgressKey) {}
std::string PVIndexFolderProgressMsg::GetMsgGuid() {
    return kMsgGUIDIndexFolderProgressMsg;
}
std::string PVIndexFolderProgressMsg::Topic() {
    return kavro::topics::mediafolder::kIndexProgress;
}
void PVIndexFolderProgressMsg::SerializeUniqueFields(void* jsonObject) {
    mProgress.serialize(jsonObject);
}
void PVIndexFolderProgressMsg::DeserializeUniqueFields(void* jsonObject) {
    mProgress.deserialize(jsonObject);
}

PVIndexFolderFinishMsg::PVIndexFolderFinishMsg()
    : mFolderCount(kFolderCountKey), mFolderURI(kFolderURIKey), mPreventAlert(kPreventAlertKey) {
    mPreventAlert.setVal(false);
}
std::string PVIndexFolderFinishMsg::GetMsgGuid() {
    return kMsgGUIDMediaFolderIndexDone;
}
std::string PVIndexFolderFinishMsg::Topic() {
    return kavro::topics::mediafolder::kIndexFinished;
}
void PVIndexFolderFinishMsg::SerializeUniqueFields(void* jsonObject) {
    serializeMembers(asJson(jsonObject), {&mFolderCount, &mFolderURI, &mPreventAlert});
}
void PVIndexFolderFinishMsg::DeserializeUniqueFields(void* jsonObject) {
    deserializeMembers(asJson(jsonObject), {&mFolderCount, &mFolderURI, &mPreventAlert});
}

}  // namespace MediaFolderService
}  // namespace PVMessageBus

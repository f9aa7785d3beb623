#include "kavro/messages/media/PVMsgMediaReplies.h"

#include "kavro/json/cJSON.h"
#include "kavro/messages/media/MediaTopics.h"

namespace PVMessageBus {
namespace MediaService {

namespace {

const char* const MediaInfoTopic = kavro::topics::media::kMediainfo;
const char* const MediaKey = "Media";
const char* const RequestIDKey = "requestid";

const char* const msgGUID = "MediaService::MediaInfo";
const char* const recentMsgGUID = "MediaService::RecentlyAddedInfo";
const char* const exportedMsgGUID = "MediaService::ExportedMediaInfo";
const char* const mediaSetMsgGUID = "MediaService::MediaSet";
const char* const addedMsgGUID = "MediaService::MediaAdded";
const char* const deletedMsgGUID = "MediaService::MediaDeleted";
const char* const removeMsgGUID = "MediaService::MediaRemoved";
const char* const updatedMsgGUID = "MediaService::MediaUpdated";
const char* const folderContentsRespGUID = "MediaService::FolderContentsResp";
const char* const folderMovedMsgGUID = "MediaService::FolderMoved";

cJSON* asJson(void* jsonObject) {
    return static_cast<cJSON*>(jsonObject);
}

}  // namespace

PVMsgMediaInfo::PVMsgMediaInfo() : Media(MediaKey), requestid(RequestIDKey), KavroUserID("KavroUserID") {}
std::string PVMsgMediaInfo::GetMsgGuid() {
    return msgGUID;
}
std::string PVMsgMediaInfo::Topic() {
    return MediaInfoTopic;
}
void PVMsgMediaInfo::SerializeUniqueFields(void* jsonObject) {
    serializeMembers(asJson(jsonObject), {&requestid, &Media, &KavroUserID, &ReturnCode});
}
void PVMsgMediaInfo::DeserializeUniqueFields(void* jsonObject) {
    deserializeMembers(asJson(jsonObject), {&requestid, &Media, &KavroUserID, &ReturnCode});
}

std::string PVMsgRecentlyAddedInfo::GetMsgGuid() {
    return recentMsgGUID;
}
std::string PVMsgExportedMediaInfo::GetMsgGuid() {
    return exportedMsgGUID;
}
std::string PVMsgMediaSet::GetMsgGuid() {
    return mediaSetMsgGUID;
}

std::string PVMsgMediaAdded::GetMsgGuid() {
    return addedMsgGUID;
}
std::string PVMsgMediaAdded::Topic() {
    return MediaInfoTopic;
}
void PVMsgMediaAdded::SerializeUniqueFields(void* jsonObject) {
    serializeMembers(asJson(jsonObject), {&Media, &ReturnCode});
}
void PVMsgMediaAdded::DeserializeUniqueFields(void* jsonObject) {
    deserializeMembers(asJson(jsonObject), {&Media, &ReturnCode});
}

PVMsgMediaDeleted::PVMsgMediaDeleted() : forceWebDelete("forceWebDelete") {}
std::string PVMsgMediaDeleted::GetMsgGuid() {
    return deletedMsgGUID;
}
void PVMsgMediaDeleted::SerializeUniqueFields(void* jsonObject) {
    PVMsgMediaAdded::SerializeUniqueFields(jsonObject);
    forceWebDelete.serialize(jsonObject);
}
void PVMsgMediaDeleted::DeserializeUniqueFields(void* jsonObject) {
    PVMsgMediaAdded::DeserializeUniqueFields(jsonObject);
    forceWebDelete.deserialize(jsonObject);
}

std::string PVMsgMediaRemoved::GetMsgGuid() {
    return removeMsgGUID;
}

PVMsgMediaUpdated::PVMsgMediaUpdated() : Media(MediaKey), UpdateReason("UpdateReason") {}
std::string PVMsgMediaUpdated::GetMsgGuid() {
    return updatedMsgGUID;
}
std::string PVMsgMediaUpdated::Topic() {
    return MediaInfoTopic;
}
void PVMsgMediaUpdated::SerializeUniqueFields(void* jsonObject) {
    serializeMembers(asJson(jsonObject), {&Media, &UpdateReason, &ReturnCode});
}
void PVMsgMediaUpdated::DeserializeUniqueFields(void* jsonObject) {
    deserializeMembers(asJson(jsonObject), {&Media, &UpdateReason, &ReturnCode});
}

PVMsgFolderContentsResponseInfo::PVMsgFolderContentsResponseInfo() : Media(MediaKey) {}
std::string PVMsgFolderContentsResponseInfo::GetMsgGuid() {
    return folderContentsRespGUID;
}
void PVMsgFolderContentsResponseInfo::SerializeUniqueFields(void* jsonObject) {
    serializeMembers(asJson(jsonObject), {&Media, &ReturnCode});
}
void PVMsgFolderContentsResponseInfo::DeserializeUniqueFields(void* jsonObject) {
    deserializeMembers(asJson(jsonObject), {&Media, &ReturnCode});
}

std::string PVMsgMoveFolderResponseInfo::GetMsgGuid() {
    return folderMovedMsgGUID;
}
void PVMsgMoveFolderResponseInfo::SerializeUniqueFields(void* jsonObject) {
    ReturnCode.serialize(jsonObject);
}
void PVMsgMoveFolderResponseInfo::DeserializeUniqueFields(void* jsonObject) {
    ReturnCode.deserialize(jsonObject);
}

namespace {

template <typename Message>
std::unique_ptr<PVMsgBase> tryRead(const void* tree) {
    auto message = std::make_unique<Message>();
    if (!message->DeserializeTree(tree))
        return nullptr;
    return message;
}

}  // namespace

std::unique_ptr<PVMsgBase> ReadMediaInfoMessage(const std::string& text) {
    // One parse for all the readers: a reader that refuses the text has only
    // read its header members.
    cJSON* root = cJSON_Parse(text.c_str());
    if (!root)
        return nullptr;
    std::unique_ptr<PVMsgBase> message = ReadMediaInfoTree(root);
    cJSON_Delete(root);
    return message;
}

std::unique_ptr<PVMsgBase> ReadMediaInfoTree(const void* jsonTree) {
    using Reader = std::unique_ptr<PVMsgBase> (*)(const void*);
    static const Reader receiptOrder[] = {
        tryRead<PVMsgMediaInfo>,  tryRead<PVMsgRecentlyAddedInfo>, tryRead<PVMsgExportedMediaInfo>,
        tryRead<PVMsgMediaAdded>, tryRead<PVMsgMediaDeleted>,      tryRead<PVMsgMediaRemoved>,
        tryRead<PVMsgMediaUpdated>, tryRead<PVMsgMediaSet>,
    };
    for (Reader read : receiptOrder) {
        if (auto message = read(jsonTree))
            return message;
    }
    return nullptr;
}

}  // namespace MediaService
}  // namespace PVMessageBus

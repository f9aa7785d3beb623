#include "kavro/messages/sync/PVMsgSyncService.h"

#include "kavro/messages/sync/SyncTopics.h"

namespace PVMessageBus {
namespace SyncMsgs {

PVMsgCloudSettingsChanged::PVMsgCloudSettingsChanged() : SettingsKey("SettingsKey") {}
std::string PVMsgCloudSettingsChanged::GetMsgGuid() {
    return "SyncService::PVMsgUploadSettings";
}
std::string PVMsgCloudSettingsChanged::Topic() {
    return kavro::topics::sync::kSettings;
}
void PVMsgCloudSettingsChanged::SerializeUniqueFields(void* jsonObject) {
    SettingsKey.serialize(jsonObject);
}
void PVMsgCloudSettingsChanged::DeserializeUniqueFields(void* jsonObject) {
    SettingsKey.deserialize(jsonObject);
}

PVMsgMediaSyncUpdate::PVMsgMediaSyncUpdate()
    : kumi("kumi"),
      syncStatus("syncStatus"),
      path("path"),
      count("count"),
      filecount("filecount"),
      filetotal("filetotal"),
      progress("progress"),
      errorNumber("errorNumber") {}
std::string PVMsgMediaSyncUpdate::GetMsgGuid() {
    return "SyncService::PVMsgMediaSyncUpdate";
}
std::string PVMsgMediaSyncUpdate::Topic() {
    return kavro::topics::sync::kState;
}
std::vector<SerializableObj*> PVMsgMediaSyncUpdate::members() {
    return {&kumi, &syncStatus, &path, &count, &filecount, &filetotal, &progress, &errorNumber};
}
void PVMsgMediaSyncUpdate::SerializeUniqueFields(void* jsonObject) {
    serializeMembers(static_cast<cJSON*>(jsonObject), members());
}
void PVMsgMediaSyncUpdate::DeserializeUniqueFields(void* jsonObject) {
    deserializeMembers(static_cast<cJSON*>(jsonObject), members());
}

PVMsgDownloadCloudMedia::PVMsgDownloadCloudMedia() : kumis("kumis") {}
std::string PVMsgDownloadCloudMedia::GetMsgGuid() {
    return "SyncService::PVMsgDownloadCloudMedia";
}
std::string PVMsgDownloadCloudMedia::Topic() {
    return kavro::topics::sync::kDownload;
}
void PVMsgDownloadCloudMedia::SerializeUniqueFields(void* jsonObject) {
    kumis.serialize(jsonObject);
}
void PVMsgDownloadCloudMedia::DeserializeUniqueFields(void* jsonObject) {
    kumis.deserialize(jsonObject);
}

PVMsgControlSync::PVMsgControlSync() : Control("Control") {}
std::string PVMsgControlSync::GetMsgGuid() {
    return "SyncService::PVMsgControlSync";
}
std::string PVMsgControlSync::Topic() {
    return kavro::topics::sync::kControl;
}
void PVMsgControlSync::SerializeUniqueFields(void* jsonObject) {
    Control.serialize(jsonObject);
}
void PVMsgControlSync::DeserializeUniqueFields(void* jsonObject) {
    Control.deserialize(jsonObject);
}

std::string PVMsgCheckCloudMedia::GetMsgGuid() {
    return "SyncService::PVMsgCheckCloudMedia";
}
std::string PVMsgCheckCloudMedia::Topic() {
    return kavro::topics::sync::kCheck;
}

}  // namespace SyncMsgs
}  // namespace PVMessageBus

#include "kavro/messages/update/PVMsgUpdateService.h"

#include "kavro/messages/update/UpdateTopics.h"

namespace PVMessageBus {
namespace UpdateService {

namespace {

// What the versions are until the sender knows better.
const char* const kNoVersion = "0.0.0.0";

cJSON* asJson(void* jsonObject) {
    return static_cast<cJSON*>(jsonObject);
}

}  // namespace

PVMsgUpdateTKACheckNowRequest::PVMsgUpdateTKACheckNowRequest()
    : mCurrentVersion("currentversion"), mAutoUpdate("autoupdateflag") {
    mCurrentVersion.setVal(kNoVersion);
    mAutoUpdate.setVal(false);
}
std::string PVMsgUpdateTKACheckNowRequest::GetMsgGuid() {
    return "UpdateService::PVMsgUpdateCheckNowRequest";
}
std::string PVMsgUpdateTKACheckNowRequest::Topic() {
    return kavro::topics::update::kCheckrequest;
}
void PVMsgUpdateTKACheckNowRequest::SerializeUniqueFields(void* jsonObject) {
    serializeMembers(asJson(jsonObject), {&mCurrentVersion, &mAutoUpdate});
}
void PVMsgUpdateTKACheckNowRequest::DeserializeUniqueFields(void* jsonObject) {
    deserializeMembers(asJson(jsonObject), {&mCurrentVersion, &mAutoUpdate});
}

PVMsgUpdateTKACheckNowResponse::PVMsgUpdateTKACheckNowResponse() : mServerVersion("serverversion") {
    mServerVersion.setVal(kNoVersion);
}
std::string PVMsgUpdateTKACheckNowResponse::GetMsgGuid() {
    return "UpdateService::PVMsgUpdateCheckNowResponse";
}
std::string PVMsgUpdateTKACheckNowResponse::Topic() {
    return kavro::topics::update::kCheckresponse;
}
void PVMsgUpdateTKACheckNowResponse::SerializeUniqueFields(void* jsonObject) {
    mServerVersion.serialize(jsonObject);
}
void PVMsgUpdateTKACheckNowResponse::DeserializeUniqueFields(void* jsonObject) {
    mServerVersion.deserialize(jsonObject);
}

std::string PVMsgFetchRemoteSettingsRequest::GetMsgGuid() {
    return "TKA::PVMsgFetchRemoteSettingsRequest";
}
std::string PVMsgFetchRemoteSettingsRequest::Topic() {
    return kavro::topics::update::kFetchsettingsrequest;
}

PVMsgFetchRemoteSettingsResponse::PVMsgFetchRemoteSettingsResponse() : mRemoteSettings("RemoteSettings"), mTtl("TTL") {}
std::string PVMsgFetchRemoteSettingsResponse::GetMsgGuid() {
    return "TKA::PVMsgFetchRemoteSettingsResponse";
}
std::string PVMsgFetchRemoteSettingsResponse::Topic() {
    return kavro::topics::update::kFetchsettingsresponse;
}
void PVMsgFetchRemoteSettingsResponse::SerializeUniqueFields(void* jsonObject) {
    serializeMembers(asJson(jsonObject), {&mRemoteSettings, &mTtl});
}
void PVMsgFetchRemoteSettingsResponse::DeserializeUniqueFields(void* jsonObject) {
    deserializeMembers(asJson(jsonObject), {&mRemoteSettings, &mTtl});
}

}  // namespace UpdateService
}  // namespace PVMessageBus

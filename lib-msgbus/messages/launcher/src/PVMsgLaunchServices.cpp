#include "kavro/messages/launcher/PVMsgLaunchServices.h"

#include "kavro/messages/launcher/LauncherTopics.h"

#include <algorithm>

namespace PVMessageBus {
namespace Launcher {

const char* const msgGUID = "Launcher::PVMsgLaunchServices";
const char* const respMsgGUID = "Launcher::PVMsgLaunchServicesResp";

PVMsgLaunchServices::PVMsgLaunchServices() : mServices("Services") {}
std::string PVMsgLaunchServices::GetMsgGuid() {
    return msgGUID;
}
std::string PVMsgLaunchServices::Topic() {
    return kavro::topics::launcher::kServicesRequired;
}
void PVMsgLaunchServices::SerializeUniqueFields(void* jsonObject) {
    mServices.serialize(jsonObject);
}
void PVMsgLaunchServices::DeserializeUniqueFields(void* jsonObject) {
    mServices.deserialize(jsonObject);
}
bool PVMsgLaunchServices::isServicePresent(std::string name) const {
    const std::vector<std::string> services = mServices.getVal();
    return std::find(services.begin(), services.end(), name) != services.end();
}

PVMsgLaunchServicesResp::PVMsgLaunchServicesResp() : mService("Service") {}
std::string PVMsgLaunchServicesResp::GetMsgGuid() {
    return respMsgGUID;
}
std::string PVMsgLaunchServicesResp::Topic() {
    return kavro::topics::launcher::kServicesResponse;
}
void PVMsgLaunchServicesResp::SerializeUniqueFields(void* jsonObject) {
    serializeMembers(static_cast<cJSON*>(jsonObject), {&mService, &ReturnCode});
}
void PVMsgLaunchServicesResp::DeserializeUniqueFields(void* jsonObject) {
    deserializeMembers(static_cast<cJSON*>(jsonObject), {&mService, &ReturnCode});
}

}  // namespace Launcher
}  // namespace PVMessageBus

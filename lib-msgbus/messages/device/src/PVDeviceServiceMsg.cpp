#include "kavro/messages/device/PVDeviceServiceMsg.h"

#include "DeviceKeys.h"

namespace PVMessageBus {
namespace DeviceService {

void PVDeviceServiceMsg::SerializeUniqueFields(void* jsonObject) {
    serializeMembers(static_cast<cJSON*>(jsonObject), members());
}

void PVDeviceServiceMsg::DeserializeUniqueFields(void* jsonObject) {
    deserializeMembers(static_cast<cJSON*>(jsonObject), members());
}

PVDeviceIdMsg::PVDeviceIdMsg(const char* guid, const char* topic)
    : PVDeviceServiceMsg(guid, topic), mDeviceId(keys::kDeviceId) {}

}  // namespace DeviceService
}  // namespace PVMessageBus

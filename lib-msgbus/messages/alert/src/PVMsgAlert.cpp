/*
 * Gives each alert message the class identity it carries in "msgGUID" and, for all but
 * PVMsgAlertCTAWithAlertId, a fixed topic, and passes reading and writing of the payload on to the
 * records it holds. Several classes share one topic, so a receiver there tells them apart by
 * identity, not by topic. Both the identities and the member keys are part of the wire format:
 * changing one here breaks peers that still use the old text.
 */
#include "kavro/messages/alert/PVMsgAlert.h"

#include "kavro/messages/alert/AlertTopics.h"

namespace PVMessageBus {

const char* const kAlertRequestTopic = kavro::topics::alert::kAlertrequest;
const char* const kAlertResponseTopic = kavro::topics::alert::kAlertresponse;

void PVMsgAlertRecordBase::SerializeUniqueFields(void* jsonObject) {
    alert.serialize(jsonObject);
}

void PVMsgAlertRecordBase::DeserializeUniqueFields(void* jsonObject) {
    alert.deserialize(jsonObject);
}

std::string PVMsgAlertListRequest::GetMsgGuid() {
    return "AlertService::PVMsgAlertListRequest";
}
std::string PVMsgAlertListRequest::Topic() {
    return kAlertRequestTopic;
}

std::string PVMsgAlertListInfo::GetMsgGuid() {
    return "AlertService::PVMsgAlertListInfo";
}
std::string PVMsgAlertListInfo::Topic() {
    return kAlertResponseTopic;
}
// The list decides what is written: incomplete alerts are left out of the array without an error.
void PVMsgAlertListInfo::SerializeUniqueFields(void* jsonObject) {
    alerts.serialize(jsonObject);
}
void PVMsgAlertListInfo::DeserializeUniqueFields(void* jsonObject) {
    alerts.deserialize(jsonObject);
}

std::string PVMsgAlertNewRequest::GetMsgGuid() {
    return "AlertService::PVMsgAlertNewRequest";
}
std::string PVMsgAlertNewRequest::Topic() {
    return kAlertRequestTopic;
}

std::string PVMsgAlertNewDisplay::GetMsgGuid() {
    return "AlertService::PVMsgAlertNewDisplay";
}
std::string PVMsgAlertNewDisplay::Topic() {
    return kAlertResponseTopic;
}

std::string PVMsgAlertComplete::GetMsgGuid() {
    return "AlertService::PVMsgAlertComplete";
}
std::string PVMsgAlertComplete::Topic() {
    return kAlertRequestTopic;
}

std::string PVMsgAlertDelete::GetMsgGuid() {
    return "AlertService::PVMsgAlertDelete";
}
std::string PVMsgAlertDelete::Topic() {
    return kAlertRequestTopic;
}
// Calls onSerialize directly, since serialize leaves out an alert that is not fully set and a
// delete request needs only the UUID. With just UUID 17 set this writes {"id":"17"}; without a
// UUID no record is written.
void PVMsgAlertDelete::SerializeUniqueFields(void* jsonObject) {
    if (jsonObject && alert.HasAlertUUID())
        alert.onSerialize(static_cast<cJSON*>(jsonObject));
}

std::string PVMsgAlertDeleteAll::GetMsgGuid() {
    return "AlertService::PVMsgAlertDeleteAll";
}
std::string PVMsgAlertDeleteAll::Topic() {
    return kAlertRequestTopic;
}

// Here the UUID travels as a JSON number under "alertUUId", while the alert record carries it as
// text under "id".
PVMsgAlertCTAWithAlertId::PVMsgAlertCTAWithAlertId() : mAlertUUId("alertUUId"), mContext("context") {}
std::string PVMsgAlertCTAWithAlertId::GetMsgGuid() {
    return "AlertService::PVMsgAlertCTAWithAlertId";
}
void PVMsgAlertCTAWithAlertId::SerializeUniqueFields(void* jsonObject) {
    serializeMembers(static_cast<cJSON*>(jsonObject), {&mAlertUUId, &mContext});
}
void PVMsgAlertCTAWithAlertId::DeserializeUniqueFields(void* jsonObject) {
    deserializeMembers(static_cast<cJSON*>(jsonObject), {&mAlertUUId, &mContext});
}

}  // namespace PVMessageBus

/*
 * Gives the analytics messages their identity text, their topic and the mapping between members
 * and JSON. A constructor binds a member to its JSON key, and the two field methods then pass the
 * same members to the writer or the reader, so a message read back holds what was written. The
 * quit and shutdown messages have no fields and travel as their identity alone. The response has
 * no topic here, because its topic belongs to the request it answers.
 */
#include "kavro/messages/analytics/AnalyticsMessages.h"

#include "kavro/messages/analytics/AnalyticsTopics.h"

namespace PVMessageBus {
namespace TKA {

namespace {

// The message interface passes the object as void*. The cast is unchecked, so the pointer must
// really be a cJSON object; ownership does not change.
cJSON* asJson(void* jsonObject) {
    return static_cast<cJSON*>(jsonObject);
}

}  // namespace

PVMsgAnalyticsStatus::PVMsgAnalyticsStatus() : mUuid("uuid_text") {}
// Unlike the other identities here, this one has no "TKA::" in front. It must match the sender's
// text exactly, or the message is refused on reading.
std::string PVMsgAnalyticsStatus::GetMsgGuid() {
    return "Analytics::Status";
}
std::string PVMsgAnalyticsStatus::Topic() {
    return kavro::topics::analytics::kStatus;
}
void PVMsgAnalyticsStatus::SerializeUniqueFields(void* jsonObject) {
    mUuid.serialize(jsonObject);
}
void PVMsgAnalyticsStatus::DeserializeUniqueFields(void* jsonObject) {
    mUuid.deserialize(jsonObject);
}

PVMsgAnalyticsEvent::PVMsgAnalyticsEvent()
    : mErrorId("error_id"),
      mActionId("action_id"),
      mEventTime("event_time"),
      mActionOrigin("action_origin"),
      mPayload("payload") {}
std::string PVMsgAnalyticsEvent::GetMsgGuid() {
    return "TKA::PVMsgAnalyticsEvent";
}
std::string PVMsgAnalyticsEvent::Topic() {
    return kavro::topics::analytics::kEvent;
}
void PVMsgAnalyticsEvent::SerializeUniqueFields(void* jsonObject) {
    // The expected text in the tests has the keys in this order, whatever order the setters ran
    // in.
    serializeMembers(asJson(jsonObject), {&mErrorId, &mActionId, &mEventTime, &mActionOrigin, &mPayload});
}
void PVMsgAnalyticsEvent::DeserializeUniqueFields(void* jsonObject) {
    // Must name the same members as the list above; one missing from either list would be lost in
    // that direction without an error.
    deserializeMembers(asJson(jsonObject), {&mErrorId, &mActionId, &mEventTime, &mActionOrigin, &mPayload});
}

PVMsgCameraAnalyticsEvent::PVMsgCameraAnalyticsEvent()
    : mCameraSerialNumber("camera_serial_number"), mEventTime("event_time"), mPayload("payload") {}
std::string PVMsgCameraAnalyticsEvent::GetMsgGuid() {
    return "TKA::PVMsgCameraAnalyticsEvent";
}
std::string PVMsgCameraAnalyticsEvent::Topic() {
    return kavro::topics::analytics::kCamera;
}
void PVMsgCameraAnalyticsEvent::SerializeUniqueFields(void* jsonObject) {
    serializeMembers(asJson(jsonObject), {&mCameraSerialNumber, &mEventTime, &mPayload});
}
void PVMsgCameraAnalyticsEvent::DeserializeUniqueFields(void* jsonObject) {
    deserializeMembers(asJson(jsonObject), {&mCameraSerialNumber, &mEventTime, &mPayload});
}
const uint8_t* PVMsgCameraAnalyticsEvent::GetPayload() const {
    // Null until a payload is set or read, so it is checked before use. The returned pointer is
    // borrowed and must not outlive the message.
    const BinaryData* data = mPayload.getVal();
    return data ? data->getData() : nullptr;
}
int PVMsgCameraAnalyticsEvent::GetPayloadLength() const {
    const BinaryData* data = mPayload.getVal();
    // Gives 0 whenever GetPayload() gives null, even if a data object exists without bytes, so a
    // loop over this count never touches a null pointer.
    return data && data->getData() ? data->getSize() : 0;
}

std::string PVMsgAnalyticsQuit::GetMsgGuid() {
    return "TKA::PVMsgAnalyticsQuit";
}
std::string PVMsgAnalyticsQuit::Topic() {
    return kavro::topics::analytics::kQuitCommand;
}

std::string PVMsgAnalyticsShutdownComplete::GetMsgGuid() {
    return "TKA::PVMsgAnalyticsShutdownComplete";
}
std::string PVMsgAnalyticsShutdownComplete::Topic() {
    return kavro::topics::analytics::kQuitResponse;
}

std::string PVMsgAnalyticsResponse::GetMsgGuid() {
    return "TKA::PVMsgAnalyticsResponse";
}
void PVMsgAnalyticsResponse::SerializeUniqueFields(void* jsonObject) {
    // The code writes itself as a nested object: code 0 becomes "ReturnCode":{"Code":0}.
    mReturnCode.serialize(jsonObject);
}
void PVMsgAnalyticsResponse::DeserializeUniqueFields(void* jsonObject) {
    mReturnCode.deserialize(jsonObject);
}

}  // namespace TKA
}  // namespace PVMessageBus

// The messages between the analytics clients and the analytics service
// (outside the system): the service's status, an event's payload text, a
// camera's analytics bytes, the quit request, and the service's two answers.
// Built, published and destroyed by one thread; a received one is read on
// the receiving client's event thread. Unset members are not written;
// another class's "msgGUID" is refused.
#pragma once

#include <cstdint>
#include <string>

#include "kavro/msgbus/PVMsgBase.h"
#include "kavro/msgbus/PVMsgReturnCode.h"

namespace PVMessageBus {
namespace TKA {

// On "kavro/analytics/status/status", from the service: "uuid_text".
class PVMsgAnalyticsStatus : public PVMsgBase {
public:
    PVMsgAnalyticsStatus();
    std::string GetMsgGuid() override;  // "Analytics::Status"
    std::string Topic() override;
    void SerializeUniqueFields(void* jsonObject) override;
    void DeserializeUniqueFields(void* jsonObject) override;

    std::string GetUuid() const { return mUuid.getVal(); }
    void SetUuid(std::string value) { mUuid.setVal(std::move(value)); }

private:
    StringValueObj mUuid;
};

// On "kavro/analytics/command/event": "error_id", "action_id", "event_time",
// "action_origin", "payload" (the event text). The clients set "payload"
// only.
class PVMsgAnalyticsEvent : public PVMsgBase {
public:
    PVMsgAnalyticsEvent();
    std::string GetMsgGuid() override;  // "TKA::PVMsgAnalyticsEvent"
    std::string Topic() override;
    void SerializeUniqueFields(void* jsonObject) override;
    void DeserializeUniqueFields(void* jsonObject) override;

    std::string GetErrorId() const { return mErrorId.getVal(); }
    void SetErrorId(std::string value) { mErrorId.setVal(std::move(value)); }
    std::string GetActionId() const { return mActionId.getVal(); }
    void SetActionId(std::string value) { mActionId.setVal(std::move(value)); }
    std::string GetEventTime() const { return mEventTime.getVal(); }
    void SetEventTime(std::string value) { mEventTime.setVal(std::move(value)); }
    std::string GetActionOrigin() const { return mActionOrigin.getVal(); }
    void SetActionOrigin(std::string value) { mActionOrigin.setVal(std::move(value)); }
    std::string GetPayload() const { return mPayload.getVal(); }
    void SetPayload(std::string value) { mPayload.setVal(std::move(value)); }

private:
    StringValueObj mErrorId;
    StringValueObj mActionId;
    StringValueObj mEventTime;
    StringValueObj mActionOrigin;
    StringValueObj mPayload;
};

// On "kavro/analytics/command/camera": "camera_serial_number", "event_time",
// "payload" (the camera's bytes as Base64 text).
class PVMsgCameraAnalyticsEvent : public PVMsgBase {
public:
    PVMsgCameraAnalyticsEvent();
    std::string GetMsgGuid() override;  // "TKA::PVMsgCameraAnalyticsEvent"
    std::string Topic() override;
    void SerializeUniqueFields(void* jsonObject) override;
    void DeserializeUniqueFields(void* jsonObject) override;

    std::string GetCameraSerialNumber() const { return mCameraSerialNumber.getVal(); }
    void SetCameraSerialNumber(std::string value) { mCameraSerialNumber.setVal(std::move(value)); }
    std::string GetEventTime() const { return mEventTime.getVal(); }
    void SetEventTime(std::string value) { mEventTime.setVal(std::move(value)); }
    // The bytes (owned by the message; null when there are none) and their
    // count.
    const uint8_t* GetPayload() const;
    int GetPayloadLength() const;
    // Copies length bytes and marks the member set.
    void SetPayload(const uint8_t* bytes, int length) { mPayload.setData(bytes, length); }

private:
    StringValueObj mCameraSerialNumber;
    StringValueObj mEventTime;
    BinaryDataValueObj mPayload;
};

// On "kavro/analytics/command/quit": no members; sent as a waited request.
class PVMsgAnalyticsQuit : public PVMsgBase {
public:
    std::string GetMsgGuid() override;  // "TKA::PVMsgAnalyticsQuit"
    std::string Topic() override;
};

// On "kavro/analytics/response/quit": the service has finished. No
// component of the system builds or reads it.
class PVMsgAnalyticsShutdownComplete : public PVMsgBase {
public:
    std::string GetMsgGuid() override;  // "TKA::PVMsgAnalyticsShutdownComplete"
    std::string Topic() override;
};

// The service's reply on a request's reply topic: "ReturnCode".
class PVMsgAnalyticsResponse : public PVMsgReplyBase {
public:
    std::string GetMsgGuid() override;  // "TKA::PVMsgAnalyticsResponse"
    void SerializeUniqueFields(void* jsonObject) override;
    void DeserializeUniqueFields(void* jsonObject) override;

    PVMsgReturnCode& ReturnCode() { return mReturnCode; }

private:
    PVMsgReturnCode mReturnCode;
};

}  // namespace TKA
}  // namespace PVMessageBus

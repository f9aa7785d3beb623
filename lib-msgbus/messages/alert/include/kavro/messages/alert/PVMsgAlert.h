// The alert service's messages. Components send their requests (list, new or
// updated alert, alert handled, delete, delete all) on
// "kavro/alert/command/alertrequest"; the service answers with the alert
// list and alerts to display on "kavro/alert/command/alertresponse". Several
// classes share each topic: a receiver tries its candidate classes in turn
// and the first whose "msgGUID" check passes takes the message (a text
// without "msgGUID" passes every class). A call to action the user took goes
// out on the topic the call to action names.
//
// Built, published and destroyed by one thread; a received one is read on
// the receiving client's event thread. The alert records are public members
// that their users fill and read directly.
#pragma once

#include <string>

#include "kavro/messages/alert/PVSerializableAlertData.h"
#include "kavro/msgbus/PVMsgBase.h"

namespace PVMessageBus {

// From the components to the alert service.
extern const char* const kAlertRequestTopic;  // "kavro/alert/command/alertrequest"
// From the alert service to the components.
extern const char* const kAlertResponseTopic;  // "kavro/alert/command/alertresponse"

// A message about one alert, carried under "alert" after the header; written
// only when the alert is complete. Constructing with an alert copies it
// exactly (set flags included), unlike assigning to the member.
class PVMsgAlertRecordBase : public PVMsgBase {
public:
    PVMsgAlertRecordBase() = default;
    explicit PVMsgAlertRecordBase(const PVSerializableAlertData& record) : alert(record) {}

    void SerializeUniqueFields(void* jsonObject) override;
    void DeserializeUniqueFields(void* jsonObject) override;

    PVSerializableAlertData alert;
};

// A component asks for all alerts; answered by PVMsgAlertListInfo. No
// members of its own.
class PVMsgAlertListRequest : public PVMsgBase {
public:
    std::string GetMsgGuid() override;  // "AlertService::PVMsgAlertListRequest"
    std::string Topic() override;       // kAlertRequestTopic
};

// Every alert the service holds, in its order, under "alerts" (complete
// ones only).
class PVMsgAlertListInfo : public PVMsgBase {
public:
    std::string GetMsgGuid() override;  // "AlertService::PVMsgAlertListInfo"
    std::string Topic() override;       // kAlertResponseTopic
    void SerializeUniqueFields(void* jsonObject) override;
    void DeserializeUniqueFields(void* jsonObject) override;

    PVSerializableAlertArray alerts;
};

// A new alert, or a new state of one raised before (same "id", fresh
// "generated").
class PVMsgAlertNewRequest : public PVMsgAlertRecordBase {
public:
    using PVMsgAlertRecordBase::PVMsgAlertRecordBase;
    std::string GetMsgGuid() override;  // "AlertService::PVMsgAlertNewRequest"
    std::string Topic() override;       // kAlertRequestTopic
};

// The service asks the components to display the alert.
class PVMsgAlertNewDisplay : public PVMsgAlertRecordBase {
public:
    using PVMsgAlertRecordBase::PVMsgAlertRecordBase;
    std::string GetMsgGuid() override;  // "AlertService::PVMsgAlertNewDisplay"
    std::string Topic() override;       // kAlertResponseTopic
};

// The user has dealt with the alert.
class PVMsgAlertComplete : public PVMsgAlertRecordBase {
public:
    using PVMsgAlertRecordBase::PVMsgAlertRecordBase;
    std::string GetMsgGuid() override;  // "AlertService::PVMsgAlertComplete"
    std::string Topic() override;       // kAlertRequestTopic
};

// Asks the service to delete the alert whose UUID the record's "id" holds.
// Unlike the other classes, the record is written whenever its "id" is set,
// with the members that are set: a request built from the UUID alone
// carries "alert" with "id" only.
class PVMsgAlertDelete : public PVMsgAlertRecordBase {
public:
    using PVMsgAlertRecordBase::PVMsgAlertRecordBase;
    std::string GetMsgGuid() override;  // "AlertService::PVMsgAlertDelete"
    std::string Topic() override;       // kAlertRequestTopic
    void SerializeUniqueFields(void* jsonObject) override;
};

// Asks the service to delete all alerts. No members of its own.
class PVMsgAlertDeleteAll : public PVMsgBase {
public:
    std::string GetMsgGuid() override;  // "AlertService::PVMsgAlertDeleteAll"
    std::string Topic() override;       // kAlertRequestTopic
};

// The user took a call to action of an alert: published on the call to
// action's reply topic (SetTopic), with "alertUUId" (the alert's UUID as a
// JSON number; the key has a lower-case d) and "context" (the call to
// action's context). Its sender gives it priority 1.
class PVMsgAlertCTAWithAlertId : public PVMsgReplyBase {
public:
    PVMsgAlertCTAWithAlertId();
    std::string GetMsgGuid() override;  // "AlertService::PVMsgAlertCTAWithAlertId"
    void SerializeUniqueFields(void* jsonObject) override;
    void DeserializeUniqueFields(void* jsonObject) override;

    void setAlertUUId(long long uuid) { mAlertUUId.setVal(uuid); }
    long long getAlertUUId() const { return mAlertUUId.getVal(); }
    void setContext(std::string context) { mContext.setVal(std::move(context)); }
    std::string getContext() const { return mContext.getVal(); }

private:
    Int64ValueObj mAlertUUId;
    StringValueObj mContext;
};

}  // namespace PVMessageBus

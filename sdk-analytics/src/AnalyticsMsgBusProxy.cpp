/*
 * Publishes analytics events on a message bus and listens for status messages coming back. The
 * event reports meet in reportEvent, which writes four fixed entries and then the caller's
 * attributes into a record whose JSON becomes the message payload. Attributes travel as a name, a
 * text and a type code: the AppendAttributeValue overloads turn typed values into text and
 * parseEventAttributes turns the text back, so both sides must agree on the format. Status takes
 * the other direction: the subscription made on connect feeds onMessageReceipt, which stores the
 * uuid under a mutex and then tells the callback.
 */
#include "kavro/analytics/AnalyticsMsgBusProxy.h"

#include <locale.h>
#include <uuid/uuid.h>

#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>

#include "kavro/appcommon/PVTimeUtils.h"
#include "kavro/kcore/KCoreLogger.h"
#include "kavro/messages/analytics/AnalyticsTopics.h"

namespace Kavro {
namespace Analytics {
namespace Desktop {

using PVMessageBus::TKA::PVMsgAnalyticsEvent;

namespace {

const char* const kStatusTopic = kavro::topics::analytics::kStatus;
const unsigned int kLogComponent = 3;
const unsigned int kLogInfo = 8;
const unsigned int kLogError = 1;

// Numbers are read as C reads them, whatever the process's locale.
locale_t cLocale() {
    // The language runs this initializer once even if several threads arrive together. The locale
    // is not freed, because later reads go on using it.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return locale;
}

// Under a locale with a decimal comma, plain strtod would stop at the point and read "2.500000" as
// 2. Text that does not start with a number gives 0.
double readDouble(const std::string& text) {
    return strtod_l(text.c_str(), nullptr, cLocale());
}

// Text outside the range of int is clamped, not wrapped: "3000000000" gives 2147483647. strtoll_l
// stops at the limits of long long itself, so even longer numbers end on the same bounds.
int readInt(const std::string& text) {
    const long long value = strtoll_l(text.c_str(), nullptr, 10, cLocale());
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

}  // namespace

// A null callback is accepted: status uuids are then still stored for getStatusUuid, but nobody is
// told of them.
AnalyticsMsgBusProxy::AnalyticsMsgBusProxy(PVMsgBus* bus, const std::string& clientName,
                                           AnalyticsServiceCallbackInterface* callback)
    : PVMsgBusClient(bus, std::string()), mCallback(callback) {
    setName(clientName);
    init(nullptr, std::string());
}

AnalyticsMsgBusProxy::~AnalyticsMsgBusProxy() {
    // Leaves the bus and stops the event thread, so that no status is being
    // handled while the rest goes.
    PVMsgBusClient::disconnect();
}

// Subscribing here, not in the constructor, ties the subscription to a connection that exists;
// each further connect subscribes again.
void AnalyticsMsgBusProxy::onConnect(int) {
    subscribe(kStatusTopic, 2);
}

void AnalyticsMsgBusProxy::onDisconnect(int) {}

void AnalyticsMsgBusProxy::onPublish(int) {}

void AnalyticsMsgBusProxy::onMessageReceipt(std::string topic, PVMsgBusMessage& message, int) {
    if (topic != kStatusTopic)
        return;
    const std::string payload = message.getMessageAsString();
    // The status goes to the log (its info level), never to standard output.
    kcore::Logger* logger = kcore::Logger::getLogger();
    if (logger)
        logger->log(kLogComponent, kLogInfo, "   [INFO]: ANALYTICS_MSGBUS_PROXY try to deserialize the message %s\n",
                    payload.c_str());
    PVMessageBus::TKA::PVMsgAnalyticsStatus status;
    // A payload that does not parse leaves the stored uuid as it was and the callback uncalled.
    if (!status.DeserializeString(payload)) {
        if (logger)
            logger->log(kLogComponent, kLogError, "  [ERROR]: ANALYTICS_MSGBUS_PROXY deserialize failed\n");
        return;
    }
    const std::string uuid = status.GetUuid();
    {
        // The lock ends with this block, before the callback runs, so a callback that calls
        // getStatusUuid does not wait for a mutex its own thread holds. Storing first lets it read
        // the new uuid.
        std::lock_guard<std::mutex> lock(mStatusMutex);
        mStatusUuid = uuid;
    }
    // An empty uuid has replaced the stored one by now, but it raises no callback.
    if (!uuid.empty() && mCallback)
        mCallback->onStatusMessage();
}

// Returns a copy made under the lock, since the event thread may be storing a new uuid at the same
// moment.
std::string AnalyticsMsgBusProxy::getStatusUuid() const {
    std::lock_guard<std::mutex> lock(mStatusMutex);
    return mStatusUuid;
}

std::string AnalyticsMsgBusProxy::getUuid() {
    uuid_t bytes;
    uuid_generate_random(bytes);
    // The text form of a uuid has 36 characters, and the ending null makes 37.
    char text[37];
    uuid_unparse(bytes, text);
    return text;
}

void AnalyticsMsgBusProxy::quitAnalytics() {
    PVMessageBus::TKA::PVMsgAnalyticsQuit quit;
    // The reply is owned here and freed on return without being looked at.
    std::unique_ptr<PVMsgBusMessage> reply(publishAndWaitForResponse(&quit, kReplyTimeoutMs));
}

void AnalyticsMsgBusProxy::reportAnalyticEvent(const std::string& category, const std::string& type,
                                               const AnalyticsAttributeList* attributes) {
    // The fresh uuid gives each such event a session of its own, so two of them cannot be joined
    // by session_id.
    reportEvent("reportAnalyticEvent", category, type, getUuid(), attributes, false);
}

void AnalyticsMsgBusProxy::reportAnalyticSequenceEvent(const std::string& category, const std::string& type,
                                                       const std::string& sessionId,
                                                       const AnalyticsAttributeList* attributes, bool wait) {
    reportEvent("reportAnalyticSequenceEvent", category, type, sessionId, attributes, wait);
}

void AnalyticsMsgBusProxy::reportEvent(const char* caller, const std::string& category, const std::string& type,
                                       const std::string& sessionId, const AnalyticsAttributeList* attributes,
                                       bool wait) {
    if (kcore::Logger* logger = kcore::Logger::getLogger())
        logger->log(kLogComponent, kLogInfo, "   [INFO]: %s: Category %s, Type %s\n", caller, category.c_str(),
                    type.c_str());
    PVMsgAnalyticsEvent message;
    AnalyticsEvent record(type);
    // The four fixed entries keep their case.
    record.addKeyValueString("event_category", category);
    record.addKeyValueString("event_type", type);
    record.addKeyValueString("event_action_ts", KavroUtils::PVTimeUtils::KavroTime());
    record.addKeyValueString("session_id", sessionId);
    // One member per name: an attribute named like a fixed entry, or like
    // an attribute before it, is left out (a page's own "session_id" or
    // "event_type" would else follow the fixed one with another value).
    if (attributes) {
        AnalyticsAttributeList unique;
        // Seeding the set with the fixed names makes the insert below fail for them too. Of the
        // attributes "mode", "session_id", "mode", just the first "mode" gets through.
        std::set<std::string> names{"event_category", "event_type", "event_action_ts", "session_id"};
        for (const AnalyticsAttribute& attribute : *attributes) {
            if (names.insert(attribute.GetName()).second)
                unique.push_back(attribute);
        }
        parseEventAttributes(&unique, record);
    }
    publishEvent(message, record, wait);
}

void AnalyticsMsgBusProxy::publishEvent(PVMsgAnalyticsEvent& message, AnalyticsEvent& record, bool wait) {
    // The JSON is taken here, so entries added to the record after this line would not be sent.
    message.SetPayload(record.toJSON(nullptr));
    if (wait) {
        std::unique_ptr<PVMsgBusMessage> reply(publishAndWaitForResponse(&message, kReplyTimeoutMs));
    } else {
        publish(&message, 0, 2, nullptr);
    }
}

void AnalyticsMsgBusProxy::reportAnalytic(const std::string& payload) {
    PVMsgAnalyticsEvent message;
    message.SetPayload(payload);
    publish(&message, 0, 2, nullptr);
}

void AnalyticsMsgBusProxy::reportCameraAnalytics(const std::string& serialNumber, const uint8_t* data, int length) {
    PVMessageBus::TKA::PVMsgCameraAnalyticsEvent message;
    message.SetCameraSerialNumber(serialNumber);
    message.SetPayload(data, length);
    publish(&message, 0, 2, nullptr);
    if (kcore::Logger* logger = kcore::Logger::getLogger())
        logger->log(kLogComponent, kLogInfo, "   [INFO]: %s() FINISHED %s:%d cameraSerialNumber: %s, data length: %d\n",
                    "reportCameraAnalytics", __FILE__, __LINE__, serialNumber.c_str(), length);
}

void AnalyticsMsgBusProxy::AppendAttribute(AnalyticsAttributeList& list, const std::string& name,
                                           const std::string& value, int type) {
    list.emplace_back(name, value, type);
}

void AnalyticsMsgBusProxy::AppendAttributeValue(AnalyticsAttributeList& list, const std::string& name, bool value) {
    AppendAttribute(list, name, value ? "true" : "false", kAttributeBool);
}

void AnalyticsMsgBusProxy::AppendAttributeValue(AnalyticsAttributeList& list, const std::string& name, int value) {
    AppendAttribute(list, name, std::to_string(value), kAttributeInt);
}

void AnalyticsMsgBusProxy::AppendAttributeValue(AnalyticsAttributeList& list, const std::string& name, double value) {
    // As "%f" writes it in the C locale.
    char text[400];
    // The longest result is a sign, 309 digits, a point and 6 decimals, 317 characters, so the
    // buffer cannot run short. 0.1 becomes "0.100000" and 0.0000001 becomes "0.000000".
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6);
    AppendAttribute(list, name, std::string(text, result.ptr), kAttributeDouble);
}

void AnalyticsMsgBusProxy::AppendAttributeValue(AnalyticsAttributeList& list, const std::string& name,
                                                const std::string& value) {
    AppendAttribute(list, name, value, kAttributeString);
}

void AnalyticsMsgBusProxy::AppendAttributeValue(AnalyticsAttributeList& list, const std::string& name,
                                                const char* value) {
    // A null pointer becomes empty text, because building a std::string from null is undefined.
    AppendAttribute(list, name, value ? value : "", kAttributeString);
}

void AnalyticsMsgBusProxy::AppendAttributeValue(AnalyticsAttributeList& list, const std::string& name, uint64_t value) {
    AppendAttribute(list, name, std::to_string(value), kAttributeUInt64);
}

void AnalyticsMsgBusProxy::parseEventAttributes(const AnalyticsAttributeList* list, AnalyticsTPSEntry& record) {
    if (!list)
        return;
    for (const AnalyticsAttribute& attribute : *list) {
        const std::string name = attribute.GetName();
        const std::string value = attribute.GetValue();
        switch (attribute.GetType()) {
            case kAttributeBool:
                // The comparison is exact and matches the spelling AppendAttributeValue writes;
                // other text, "TRUE" included, reads as false.
                record.addKeyValueBool(name, value == "true");
                break;
            case kAttributeDouble:
            case kAttributeUInt64:
                // A count above 2^53 loses precision here.
                record.addKeyValueDouble(name, readDouble(value));
                break;
            case kAttributeInt:
                record.addKeyValueInt(name, readInt(value));
                break;
            case kAttributeString:
                record.addKeyValueString(name, value.c_str());
                break;
            // An attribute with an unknown type code is left out of the record, and the rest still
            // go in.
            default:
                break;
        }
    }
}

}  // namespace Desktop
}  // namespace Analytics
}  // namespace Kavro

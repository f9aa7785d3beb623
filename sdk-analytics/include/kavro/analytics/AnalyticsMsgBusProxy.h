// AnalyticsMsgBusProxy: the analytics client of one user-facing component.
// Turns usage reports into analytics events (AnalyticsEvent's compact JSON
// in the "payload" of PVMsgAnalyticsEvent on "kavro/analytics/command/event"),
// hands on payload texts and camera bytes, asks the analytics service to
// quit, and listens to the service's status on
// "kavro/analytics/status/status".
//
// Lifetime: built over the owner's bus, which it joins at the end of its
// constructor (init); the owner's bus connects later. The destructor leaves
// the bus and stops the event thread. The status callback is the owner's,
// never null, and must outlive the client.
//
// Threading: report operations, reportAnalytic, reportCameraAnalytics and
// quitAnalytics run on the caller's thread (the bus client's publish
// operations are safe from any thread); quitAnalytics and the reports that
// wait block it up to 5000 ms. onConnect runs on the bus's network thread,
// onMessageReceipt and the callback's onStatusMessage on the client's event
// thread. Every user setting is ignored: every report is published.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "kavro/analytics/AnalyticsAttribute.h"
#include "kavro/analytics/AnalyticsEvent.h"
#include "kavro/analytics/AnalyticsInterface.h"
#include "kavro/analytics/AnalyticsMessages.h"
#include "kavro/analytics/AnalyticsServiceCallbackInterface.h"
#include "kavro/msgbus/PVMsgBusClient.h"

namespace Kavro {
namespace Analytics {
namespace Desktop {

class AnalyticsMsgBusProxy : public PVMsgBusClient, public AnalyticsInterface {
public:
    // The waited requests' bound.
    static constexpr int kReplyTimeoutMs = 5000;

    AnalyticsMsgBusProxy(PVMsgBus* bus, const std::string& clientName, AnalyticsServiceCallbackInterface* callback);
    ~AnalyticsMsgBusProxy() override;

    virtual void quitAnalytics() override;
    virtual void reportAnalyticEvent(const std::string& category, const std::string& type,
                                     const AnalyticsAttributeList* attributes) override;
    virtual void reportAnalyticSequenceEvent(const std::string& category, const std::string& type,
                                             const std::string& sessionId, const AnalyticsAttributeList* attributes,
                                             bool wait) override;
    virtual void reportAnalytic(const std::string& payload) override;
    virtual std::string getUuid() override;

    virtual void reportCameraAnalytics(const std::string& serialNumber, const uint8_t* data, int length) override;

    // Subscribes the status topic (QoS 2), whatever the result.
    void onConnect(int result) override;
    void onDisconnect(int reason) override;
    void onPublish(int mid) override;
    // Reads the analytics status; every other topic is ignored.
    void onMessageReceipt(std::string topic, PVMsgBusMessage& message, int mid) override;

    // Puts the event's payload (the record's JSON) into message and publishes
    // it: with wait through a waited request (its reply released unread),
    // else not retained with QoS 2.
    void publishEvent(PVMessageBus::TKA::PVMsgAnalyticsEvent& message, AnalyticsEvent& record, bool wait);

    // The uuid of the latest status message read (empty at first and after
    // one without a uuid).
    std::string getStatusUuid() const;

    // Attribute lists; they use no client state.
    static void AppendAttribute(AnalyticsAttributeList& list, const std::string& name, const std::string& value,
                                int type);
    // "true" or "false".
    static void AppendAttributeValue(AnalyticsAttributeList& list, const std::string& name, bool value);
    // Decimal digits.
    static void AppendAttributeValue(AnalyticsAttributeList& list, const std::string& name, int value);
    // Fixed notation with six decimals, whatever the process's locale.
    static void AppendAttributeValue(AnalyticsAttributeList& list, const std::string& name, double value);
    static void AppendAttributeValue(AnalyticsAttributeList& list, const std::string& name, const std::string& value);
    // A literal is a text, not a flag.
    static void AppendAttributeValue(AnalyticsAttributeList& list, const std::string& name, const char* value);
    // Decimal digits of an unsigned 64-bit count.
    static void AppendAttributeValue(AnalyticsAttributeList& list, const std::string& name, uint64_t value);
    // Adds one record entry per attribute, in list order, name and value
    // lower-cased, by type: bool ("true" in any case is true), double and
    // unsigned count (as a double), int, string (cut at its first NUL); an
    // unknown type adds nothing. Nothing for a null list.
    static void parseEventAttributes(const AnalyticsAttributeList* list, AnalyticsTPSEntry& record);

private:
    void reportEvent(const char* caller, const std::string& category, const std::string& type,
                     const std::string& sessionId, const AnalyticsAttributeList* attributes, bool wait);

    AnalyticsServiceCallbackInterface* mCallback;  // the owner's
    mutable std::mutex mStatusMutex;
    std::string mStatusUuid;  // guarded by mStatusMutex; written on the event thread only
};

}  // namespace Desktop
}  // namespace Analytics
}  // namespace Kavro

// The analytics client as the plug-ins hold it: usage reports that become
// analytics events on the local bus, two ready-made forms (a payload text and
// a camera's analytics bytes), and the request that the analytics service
// finish its work. Implemented by AnalyticsMsgBusProxy; see there for
// threading and ownership.
#pragma once

#include <cstdint>
#include <string>

#include "kavro/analytics/AnalyticsAttribute.h"

namespace Kavro {
namespace Analytics {
namespace Desktop {

class AnalyticsInterface {
public:
    virtual ~AnalyticsInterface() = default;

    // Asks the analytics service to finish and waits up to 5000 ms for its
    // reply.
    virtual void quitAnalytics() = 0;
    // A new random UUID as 36 characters, every call.
    virtual std::string getUuid() = 0;
    // One event with a new "session_id"; attributes may be null.
    virtual void reportAnalyticEvent(const std::string& category, const std::string& type,
                                     const AnalyticsAttributeList* attributes) = 0;
    // One event of a sequence: "session_id" is sessionId, unchanged; with
    // wait, blocks up to 5000 ms for the service's reply.
    virtual void reportAnalyticSequenceEvent(const std::string& category, const std::string& type,
                                             const std::string& sessionId, const AnalyticsAttributeList* attributes,
                                             bool wait) = 0;
    // Publishes the payload text unchanged as an event message.
    virtual void reportAnalytic(const std::string& payload) = 0;

    // A camera's own analytics bytes (length of them at data).
    virtual void reportCameraAnalytics(const std::string& serialNumber, const uint8_t* data, int length) = 0;
};

}  // namespace Desktop
}  // namespace Analytics
}  // namespace Kavro

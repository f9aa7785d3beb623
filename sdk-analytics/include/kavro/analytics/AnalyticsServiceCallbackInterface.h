// The one callback of an analytics client: the analytics service's status
// arrived. Every owner of a client (page-facing service objects, the settings
// facade, the plug-in views) passes itself; the client never owns it.
// Called on the client's event thread.
#pragma once

namespace Kavro {
namespace Analytics {
namespace Desktop {

class AnalyticsServiceCallbackInterface {
public:
    // Does nothing unless the owner overrides it.
    virtual void onStatusMessage() {}

protected:
    // No virtual destructor: owners are never deleted through this interface.
    ~AnalyticsServiceCallbackInterface() = default;
};

}  // namespace Desktop
}  // namespace Analytics
}  // namespace Kavro

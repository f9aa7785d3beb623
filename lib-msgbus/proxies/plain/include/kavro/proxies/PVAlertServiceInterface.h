// What a component asks of the alert service, and what the service hands
// back. The plain alert proxy implements the interface; the page-facing
// alert object drives it and implements the callback.
//
// Neither is ever deleted through these interfaces: their destructors are
// protected and not virtual, and the virtual operations are exactly those
// listed, in this order.
#pragma once

#include <vector>

#include "kavro/messages/alert/PVSerializableAlertData.h"

class PVAlertServiceInterface {
public:
    // Asks for every alert the service holds (answered through the
    // callback's AlertsListed).
    virtual void RetrieveAlerts() = 0;
    // Hands over a new alert. Returns: the alert's UUID.
    virtual long long NewAlert(PVMessageBus::PVSerializableAlertData& alert) = 0;
    // Hands over a new state of an alert raised before.
    virtual void UpdateAlert(PVMessageBus::PVSerializableAlertData& alert) = 0;
    // The user has dealt with the alert.
    virtual void AlertHandled(PVMessageBus::PVSerializableAlertData& alert) = 0;
    virtual void DeleteAlert(long long uuid) = 0;
    virtual void DeleteAllAlerts() = 0;

protected:
    ~PVAlertServiceInterface() = default;
};

// Called on the alert proxy's event thread, one message at a time; the
// records belong to the caller and live for the call only.
class PVAlertServiceCallback {
public:
    // Every alert the service holds, in its order.
    virtual void AlertsListed(std::vector<PVMessageBus::PVSerializableAlertData>& alerts) = 0;
    // The service asks to display the alert.
    virtual void DisplayAlert(PVMessageBus::PVSerializableAlertData& alert) = 0;

protected:
    ~PVAlertServiceCallback() = default;
};

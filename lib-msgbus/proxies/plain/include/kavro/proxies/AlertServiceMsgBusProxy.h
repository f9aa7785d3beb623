// AlertServiceMsgBusProxy: the plain bus client of the alert service.
//
// On every connect it subscribes to the service's responses and announces
// the component as a ready user interface: the client id (and its NUL),
// retained, on "kavro/alert/command/uiready". It publishes the alert
// requests (QoS 2, not retained) and hands the service's alert lists and
// display requests to its callback. Its client name stays empty, so what it
// publishes carries no "sender".
//
// Lifetime: it joins its bus at the end of its constructor and leaves it,
// stopping its event thread, in its destructor, so no callback runs once the
// destructor has returned. The bus and the callback are the caller's and
// must outlive the proxy.
// Threads: the requests may be called from any thread (the bus serializes
// publishing); the callback runs on the proxy's event thread. The new-alert
// UUID counter is shared by the whole process and taken atomically.
#pragma once

#include <string>

#include "kavro/messages/alert/PVSerializableAlertData.h"
#include "kavro/msgbus/PVMsgBus.h"
#include "kavro/msgbus/PVMsgBusClient.h"
#include "kavro/proxies/PVAlertServiceInterface.h"

class AlertServiceMsgBusProxy : public PVMsgBusClient, public PVAlertServiceInterface {
public:
    // The topic of the retained ready announcement.
    static const char* const UIReadyTopic;  // "kavro/alert/command/uiready"

    AlertServiceMsgBusProxy(PVMsgBus* bus, PVAlertServiceCallback& callback);
    ~AlertServiceMsgBusProxy() override;
    AlertServiceMsgBusProxy(const AlertServiceMsgBusProxy&) = delete;
    AlertServiceMsgBusProxy& operator=(const AlertServiceMsgBusProxy&) = delete;

    // A list request.
    void RetrieveAlerts() override;
    // Publishes the call to action's answer on its reply topic: the alert's
    // UUID as "alertUUId", the call to action's context, priority 1.
    virtual void AlertResponse(PVMessageBus::PVSerializableAlertData& alert,
                               PVMessageBus::PVSerializableCallToAction& cta);
    // An alert whose style (as AlertStyle() reports it) is 1, 2 or 3 takes
    // the next UUID of the new-alert counter (222 first); every alert gets
    // "generated" now. Publishes an exact copy. Returns: the alert's UUID.
    long long NewAlert(PVMessageBus::PVSerializableAlertData& alert) override;
    // Sets "generated" to now and publishes an exact copy; the UUID stays.
    void UpdateAlert(PVMessageBus::PVSerializableAlertData& alert) override;
    // A delete request carrying only the UUID.
    void DeleteAlert(long long uuid) override;
    void DeleteAllAlerts() override;
    // An exact copy in an alert-complete message.
    void AlertHandled(PVMessageBus::PVSerializableAlertData& alert) override;

    void onConnect(int result) override;
    void onDisconnect(int) override {}
    void onPublish(int) override {}
    // Takes "kavro/alert/command/alertresponse" only, as the first of the
    // display, list, delete and delete-all classes that reads it. Display
    // and list reach the callback; the callback has nothing for the other
    // two, which are logged only.
    void onMessageReceipt(std::string topic, PVMsgBusMessage& message, int mid) override;

private:
    // QoS 2, not retained. Returns: the bus client's result.
    int publishRequest(PVMessageBus::PVMsgBase& message);

    PVAlertServiceCallback& mCallback;
};

// QtAlertServiceMsgBusProxy: the page object "KavroAlertService". It owns
// one plain alert proxy on the plug-in's bus, takes alerts and call-to-action
// answers from the page as JSON texts (UTF-8) and gives the page the alert
// list and the alerts to display as JSON signals. Page JSON that does not
// parse is logged, never reported to the page; the operation goes on with an
// empty record.
//
// Ownership: made by the plug-in's view (createServices) and deleted by it;
// the plain proxy is created in the constructor, with this object as its
// callback, and deleted first in the destructor. The bus is the view's and
// must outlive the object.
// Threads: the slots run on the GUI thread. AlertsListed and DisplayAlert
// run on the plain proxy's event thread; the signals they emit reach the
// page queued on the GUI thread.
#pragma once

#include <QtCore/QString>

#include <memory>
#include <vector>

#include "kavro/analytics/AnalyticsServiceCallbackInterface.h"
#include "kavro/pluginshell/KavroJSInteropQt.h"
#include "kavro/proxies/AlertServiceMsgBusProxy.h"
#include "kavro/proxies/PVAlertServiceInterface.h"

class QWebFrame;

class QtAlertServiceMsgBusProxy : public KavroJSInteropQt,
                                  public PVAlertServiceCallback,
                                  public Kavro::Analytics::Desktop::AnalyticsServiceCallbackInterface {
    Q_OBJECT
public:
    // No frame, no name, no plain proxy: the slots forward nothing.
    QtAlertServiceMsgBusProxy();
    // Added to the frame's window as "KavroAlertService"; the plain proxy
    // joins the bus at once.
    QtAlertServiceMsgBusProxy(QWebFrame* frame, PVMsgBus* bus);
    ~QtAlertServiceMsgBusProxy() override;

    // {"alerts": [...]} (complete alerts only), formatted, as UpdatedAlertList.
    void AlertsListed(std::vector<PVMessageBus::PVSerializableAlertData>& alerts) override;
    // {"alert": {...}}, or {} for an incomplete alert, as DisplayAlert.
    void DisplayAlert(PVMessageBus::PVSerializableAlertData& alert) override;

public slots:
    void AskForAlertList();
    // The alert as {"alert": jsonAlert} and the chosen call to action as
    // {"ctaData": jsonResponseCTA}: the answer goes out on the call to
    // action's reply topic.
    void AlertResponse(QString jsonAlert, QString jsonResponseCTA);
    // Returns: the alert's UUID as decimal text.
    QString NewAlert(QString jsonAlert);
    void UpdateAlert(QString jsonAlert);
    // The UUID as base-10 text; text that does not read deletes UUID 0.
    void DeleteAlert(QString iAlertUUIDStr);
    // A delete-all request, DeleteAllAlertsInUI, then a list request.
    void DeleteAllAlerts();

signals:
    void DisplayAlert(QString jsonAlertData);
    void UpdatedAlertList(QString jsonAlertListData);
    void DeleteAllAlertsInUI();

private:
    // The alert read from the page's text; `error` is the line logged when
    // the wrapped text is not a JSON object.
    PVMessageBus::PVSerializableAlertData readAlert(const QString& jsonAlert, const char* error, const char* caller);

    std::unique_ptr<AlertServiceMsgBusProxy> mProxy;
};

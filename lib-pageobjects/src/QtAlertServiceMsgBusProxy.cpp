#include "kavro/proxies/qt/QtAlertServiceMsgBusProxy.h"

#include <string>

#include "kavro/proxies/AlertPageText.h"
#include "kavro/proxies/ProxyLog.h"

using kavro::proxies::kProxyLogError;
using kavro::proxies::kProxyLogInfo;
using kavro::proxies::ProxyLog;
using PVMessageBus::PVSerializableAlertArray;
using PVMessageBus::PVSerializableAlertData;
using PVMessageBus::PVSerializableCallToAction;

QtAlertServiceMsgBusProxy::QtAlertServiceMsgBusProxy() : KavroJSInteropQt(nullptr, nullptr) {}

QtAlertServiceMsgBusProxy::QtAlertServiceMsgBusProxy(QWebFrame* frame, PVMsgBus* bus)
    : KavroJSInteropQt(frame, "KavroAlertService"), mProxy(std::make_unique<AlertServiceMsgBusProxy>(bus, *this)) {}

QtAlertServiceMsgBusProxy::~QtAlertServiceMsgBusProxy() {
    // The proxy's event thread stops here, before anything of this object
    // goes away.
    mProxy.reset();
}

PVSerializableAlertData QtAlertServiceMsgBusProxy::readAlert(const QString& jsonAlert, const char* error,
                                                             const char* caller) {
    const std::string wrapped = kavro::proxies::WrapAlertPageText(jsonAlert.toStdString());
    PVSerializableAlertData alert;
    if (!kavro::proxies::ReadWrappedAlert(wrapped, alert))
        ProxyLog(kProxyLogError, error, caller, wrapped.c_str());
    return alert;
}

void QtAlertServiceMsgBusProxy::AskForAlertList() {
    ProxyLog(kProxyLogInfo, "   [INFO]: %s\n", "AskForAlertList");
    if (mProxy)
        mProxy->RetrieveAlerts();
}

void QtAlertServiceMsgBusProxy::AlertResponse(QString jsonAlert, QString jsonResponseCTA) {
    ProxyLog(kProxyLogInfo, "   [INFO]: %s\n", "AlertResponse");
    const std::string wrappedAlert = kavro::proxies::WrapAlertPageText(jsonAlert.toStdString());
    PVSerializableAlertData alert;
    if (!kavro::proxies::ReadWrappedAlert(wrappedAlert, alert))
        ProxyLog(kProxyLogError, "  [ERROR]: %s - could not unpack JSON into Alert object!\n%s\n", "AlertResponse",
                 wrappedAlert.c_str());
    const std::string wrappedCta = kavro::proxies::WrapCallToActionPageText(jsonResponseCTA.toStdString());
    PVSerializableCallToAction cta;
    if (!kavro::proxies::ReadWrappedCallToAction(wrappedCta, cta))
        ProxyLog(kProxyLogError, "  [ERROR]: %s - cannot unpack JSON CTA into Alert object!\n%s\n", "AlertResponse",
                 wrappedCta.c_str());
    ProxyLog(kProxyLogInfo, "   [INFO]: %s - AlertData:\n%s\n\nResponse CTA:\n%s\n", "AlertResponse",
             wrappedAlert.c_str(), wrappedCta.c_str());
    if (mProxy)
        mProxy->AlertResponse(alert, cta);
}

QString QtAlertServiceMsgBusProxy::NewAlert(QString jsonAlert) {
    ProxyLog(kProxyLogInfo, "   [INFO]: %s\n", "NewAlert");
    PVSerializableAlertData alert =
        readAlert(jsonAlert, "  [ERROR]: %s - cannot unpack New Alert JSON into Alert object.\n%s\n", "NewAlert");
    const long long uuid = mProxy ? mProxy->NewAlert(alert) : alert.AlertUUID();
    return QString::number(uuid);
}

void QtAlertServiceMsgBusProxy::UpdateAlert(QString jsonAlert) {
    ProxyLog(kProxyLogInfo, "   [INFO]: %s - contents:\n%s\n", "UpdateAlert",
             kavro::proxies::WrapAlertPageText(jsonAlert.toStdString()).c_str());
    PVSerializableAlertData alert =
        readAlert(jsonAlert, "  [ERROR]: %s - cannot unpack JSON into Alert object.\n%s\n", "UpdateAlert");
    if (mProxy)
        mProxy->UpdateAlert(alert);
}

void QtAlertServiceMsgBusProxy::DeleteAlert(QString iAlertUUIDStr) {
    ProxyLog(kProxyLogInfo, "   [INFO]: %s - alert uuid %s\n", "DeleteAlert", iAlertUUIDStr.toStdString().c_str());
    // 0 for text that is not a whole base-10 number in range.
    const long long uuid = iAlertUUIDStr.toLongLong(nullptr, 10);
    if (mProxy)
        mProxy->DeleteAlert(uuid);
}

void QtAlertServiceMsgBusProxy::DeleteAllAlerts() {
    ProxyLog(kProxyLogInfo, "   [INFO]: [esp] %s\n", "DeleteAllAlerts");
    if (mProxy)
        mProxy->DeleteAllAlerts();
    emit DeleteAllAlertsInUI();
    ProxyLog(kProxyLogInfo, "   [INFO]: %s\n", "AskForAlertList");
    if (mProxy)
        mProxy->RetrieveAlerts();
}

void QtAlertServiceMsgBusProxy::AlertsListed(std::vector<PVSerializableAlertData>& alerts) {
    PVSerializableAlertArray list;
    list.setVal(alerts);
    const std::string text = list.SerializedAsJSONString();
    ProxyLog(kProxyLogInfo, "   [INFO]: %s - contents:\n%s\n", "AlertsListed", text.c_str());
    emit UpdatedAlertList(QString::fromStdString(text));
}

void QtAlertServiceMsgBusProxy::DisplayAlert(PVSerializableAlertData& alert) {
    const std::string text = alert.SerializedAsJSONString();
    ProxyLog(kProxyLogInfo, "   [INFO]: %s - contents:\n%s\n", "DisplayAlert", text.c_str());
    emit DisplayAlert(QString::fromStdString(text));
}

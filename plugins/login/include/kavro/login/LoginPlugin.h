// LoginPlugin: the sign-in plug-in (login.kavro). A web-kit page view that
// shows the sign-in page of its built-in bundle (resource key "qrc-login",
// "/kavro/html/login.html", or a folder given with "-qrc-login"), owns the
// component's bus connection (client id "login") and gives the page the
// identity service ("KavroIdentityService") and the alerts
// ("KavroAlertService"). The page also sees the plug-in itself as
// "KavroLoginPlugin", with its onPluginShow and onPluginHide signals.
//
// Life: made with its bus, not connected; setApplicationArguments registers
// the resource root; the page objects are made when the page starts loading;
// uiReady connects the bus once, on the port the host wrote; cleanup
// disconnects it. The log is not configured.
//
// Ownership: the plug-in owns its page objects and its bus; on destruction
// the identity object goes first, then the alerts, then the bus.
// Threading: GUI thread only; the page objects' replies reach the page
// through their signals, queued to the GUI thread.
#pragma once

#include <QtCore/QString>

#include <memory>

#include "kavro/pluginbase/WebKitPlugin.h"

class QtAlertServiceMsgBusProxy;
class QtIdentityMsgBusProxy;

class LoginPlugin : public WebKitPlugin {
    Q_OBJECT
public:
    LoginPlugin(KavroHost* host, QWidget* parent);
    ~LoginPlugin() override;

    void createServices() override;

    // For tests: the page objects (null until the page started loading) and the bus.
    QtIdentityMsgBusProxy* identity() const { return mIdentity.get(); }
    QtAlertServiceMsgBusProxy* alerts() const { return mAlert.get(); }

private:
    std::unique_ptr<QtIdentityMsgBusProxy> mIdentity;
    std::unique_ptr<QtAlertServiceMsgBusProxy> mAlert;
};

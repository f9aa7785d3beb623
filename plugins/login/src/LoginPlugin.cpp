#include "kavro/login/LoginPlugin.h"

#include <QtWebKitWidgets/QWebFrame>
#include <QtWebKitWidgets/QWebPage>

#include "kavro/proxies/qt/QtAlertServiceMsgBusProxy.h"
#include "kavro/proxies/qt/QtIdentityMsgBusProxy.h"

static void initLoginResources() {
    Q_INIT_RESOURCE(kavrologin);
    Q_INIT_RESOURCE(login_images);
}

namespace {

const WebKitPlugin::Description kLogin{"KavroLoginPlugin", "login", "-qrc-login", "/kavro/html/login.html",
                                       "qrc-login"};

}  // namespace

LoginPlugin::LoginPlugin(KavroHost* host, QWidget* parent) : WebKitPlugin(host, parent, kLogin) {
    static const bool resources = (initLoginResources(), true);
    (void)resources;
}

LoginPlugin::~LoginPlugin() {
    mIdentity.reset();
    mAlert.reset();
    releaseBus();
}

void LoginPlugin::createServices() {
    PVMsgBus* bus = this->bus();
    if (!bus)
        return;
    QWebFrame* frame = page()->mainFrame();
    if (!mIdentity)
        mIdentity = std::make_unique<QtIdentityMsgBusProxy>(frame, bus);
    if (!mAlert)
        mAlert = std::make_unique<QtAlertServiceMsgBusProxy>(frame, bus);
}

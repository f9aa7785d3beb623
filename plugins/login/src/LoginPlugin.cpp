#include "kavro/login/LoginPlugin.h"

#include <QtWebKitWidgets/QWebFrame>
#include <QtWebKitWidgets/QWebPage>

#include "kavro/host/KavroHost.h"
#include "kavro/msgbus/PVMsgBus.h"
#include "kavro/pluginshell/PluginOptions.h"
#include "kavro/proxies/qt/QtAlertServiceMsgBusProxy.h"
#include "kavro/proxies/qt/QtIdentityMsgBusProxy.h"

static void initLoginResources() {
    Q_INIT_RESOURCE(kavrologin);
}

namespace {

const char kPluginName[] = "KavroLoginPlugin";
const char kBusClientId[] = "login";
const char kOption[] = "-qrc-login";
const char kBusHost[] = "127.0.0.1";
constexpr int kBusPort = 1883;

}  // namespace

LoginPlugin::LoginPlugin(KavroHost* host, QWidget* parent)
    : KavroWebView(host, parent, QString::fromUtf8(kPluginName)),
      mBus(std::make_unique<PVMsgBus>(kBusClientId, kBusHost, kBusPort)) {
    static const bool resources = (initLoginResources(), true);
    (void)resources;
}

LoginPlugin::~LoginPlugin() {
    mIdentity.reset();
    mAlert.reset();
    mBus.reset();
}

void LoginPlugin::setApplicationArguments(int argc, char** argv) {
    getKavroHost()->addResourceRoot(getResourceKey(), ResourceRootFromArguments(argc, argv, kOption));
}

const char* LoginPlugin::getPluginName() {
    static const QByteArray name = QByteArray(kPluginName);
    return name.constData();
}

void LoginPlugin::createServices() {
    if (!mBus)
        return;
    QWebFrame* frame = page()->mainFrame();
    if (!mIdentity)
        mIdentity = std::make_unique<QtIdentityMsgBusProxy>(frame, mBus.get());
    if (!mAlert)
        mAlert = std::make_unique<QtAlertServiceMsgBusProxy>(frame, mBus.get());
}

void LoginPlugin::showPlugin(const QString& json) {
    emit onPluginShow(json);
}

void LoginPlugin::getConfigurationJSONSchema(QString& out) {
    out = QStringLiteral("{}");
}

void LoginPlugin::getPreferences(QString& out) {
    out = QStringLiteral("{}");
}

int LoginPlugin::setPreferences(const QString&) {
    return 0;
}

void LoginPlugin::uiReady() {
    if (!mBus || mBusStarted || mBus->connected())
        return;
    mBus->setPort(busPort);
    mBusStarted = mBus->connect() == 0;
}

void LoginPlugin::cleanup() {
    if (mBus)
        mBus->disconnect();
    mBusStarted = false;
}

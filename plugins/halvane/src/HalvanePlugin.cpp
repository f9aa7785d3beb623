#include "kavro/halvane/HalvanePlugin.h"

#include <QtGui/QKeyEvent>
#include <QtWebKitWidgets/QWebFrame>
#include <QtWebKitWidgets/QWebPage>

#include "kavro/analytics/AnalyticsMsgBusProxy.h"
#include "kavro/appcommon/PVLoggerSetup.h"
#include "kavro/fileutils/KavroFileURIObj.h"
#include "kavro/host/KavroHost.h"
#include "kavro/messages/alert/PVMsgAlert.h"
#include "kavro/msgbus/PVMsgBus.h"
#include "kavro/proxies/qt/QtAlertServiceMsgBusProxy.h"
#include "kavro/proxies/qt/QtDeviceServiceMsgBusProxy.h"
#include "kavro/proxies/qt/QtIdentityMsgBusProxy.h"
#include "kavro/proxies/qt/QtMediaFolderServiceMsgBusProxy.h"
#include "kavro/proxies/qt/SettingsProxyQt.h"

namespace {

const char* const kPluginName = "KavroHalvanePlugin";
const char* const kBusClientId = "halvane";
const char* const kAnalyticsName = "halvane";
const char* const kLogName = "KavroDesktopApp-Halvane";
const char* const kBanner = "START MEDIA LIBRARY";
const char* const kNoticeSetting = "ShowCreateAccountEmailNotification";
const char* const kNoticeAlertId = "I124";
constexpr int kDefaultBusPort = 1883;
constexpr int kQosAtMostOnce = 0;
constexpr int kNotRetained = 0;

}  // namespace

HalvanePlugin::HalvanePlugin(KavroHost* host, QWidget* parent)
    : KavroWebView(host, parent, QString::fromUtf8(kPluginName)),
      mBus(std::make_unique<PVMsgBus>(kBusClientId, "127.0.0.1", kDefaultBusPort)),
      mAnalytics(std::make_unique<Kavro::Analytics::Desktop::AnalyticsMsgBusProxy>(
          mBus.get(), kAnalyticsName,
          static_cast<Kavro::Analytics::Desktop::AnalyticsServiceCallbackInterface*>(this))) {
    SetUpComponentLogging(kLogName, kBanner);
}

HalvanePlugin::~HalvanePlugin() {
    // Replies still on their way are dropped with the session, before any
    // object they would reach goes.
    if (mBus && mBus->connected()) {
        mBus->disconnect();
    }
    // Each plain proxy before the page object it calls back.
    delete mAlertPage;
    mMedia.reset();
    delete mDevicePage;
    mShare.reset();
    delete mIdentityPage;
    delete mFolderPage;
    mAnalytics.reset();
    mBus.reset();
}

void HalvanePlugin::setApplicationArguments(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (QLatin1String(argv[i]) == QLatin1String("-qrc-media")) {
            if (i + 1 < argc) {
                mRoot = QString::fromUtf8(argv[i + 1]);
            }
            break;
        }
    }
    if (KavroHost* host = getKavroHost()) {
        host->addResourceRoot(getResourceKey(), mRoot);
    }
}

const char* HalvanePlugin::getPluginName() {
    static const QByteArray name = QByteArray(kPluginName);
    return name.constData();
}

QString HalvanePlugin::getHtmlIndex() {
    return QStringLiteral("/kavro/html/halvane.html");
}

QString HalvanePlugin::getResourceKey() {
    return QStringLiteral("qrc-media");
}

void HalvanePlugin::createServices() {
    if (!mBus) {
        return;
    }
    QWebFrame* frame = page()->mainFrame();
    PVMsgBus* bus = mBus.get();
    if (!mAlertPage) {
        mAlertPage = new QtAlertServiceMsgBusProxy(frame, bus);
    }
    mMedia.create(frame, bus);
    if (!mDevicePage) {
        mDevicePage = new QtDeviceServiceMsgBusProxy(frame, bus);
    }
    mShare.create(frame, bus);
    if (!mIdentityPage) {
        mIdentityPage = new QtIdentityMsgBusProxy(frame, bus);
    }
    if (!mFolderPage) {
        mFolderPage = new QtMediaFolderServiceMsgBusProxy(frame, bus);
    }
}

SettingsProxyQt* HalvanePlugin::hostSettings() const {
    KavroHost* host = getKavroHost();
    QObject* settings = host ? host->getSettingsObject() : nullptr;
    // By class name: the host's settings class is its own build of the
    // same code, whose meta-object is not this file's.
    return settings && settings->inherits("SettingsProxyQt") ? static_cast<SettingsProxyQt*>(settings) : nullptr;
}

void HalvanePlugin::uiReady() {
    if (mBus && !mBus->connected()) {
        mBus->setPort(busPort);
        mBus->connect();
    }
    setOffloadFolderAsWatchFolder();
}

void HalvanePlugin::setOffloadFolderAsWatchFolder() {
    SettingsProxyQt* settings = hostSettings();
    if (!settings) {
        return;
    }
    if (KavroFileURIRef folder = settings->GetOffloadDirectoryURI()) {
        setWatchFolder(folder, false);
    }
}

void HalvanePlugin::setWatchFolder(std::shared_ptr<KavroFileURIObj> folder, bool index) {
    if (!mFolderPage || !folder) {
        return;
    }
    mFolderPage->AddWatchFolder(folder);
    if (index) {
        mFolderPage->IndexWatchFolder(QString::fromStdString(folder->Path()));
    }
}

void HalvanePlugin::showPlugin(const QString& json) {
    emit onPluginShow(json);
    SettingsProxyQt* settings = hostSettings();
    if (!settings || !settings->ValueForKeyBool(kNoticeSetting) || !mBus) {
        return;
    }
    PVMessageBus::PVSerializableAlertData alert;
    alert.FillStandardAlert(kNoticeAlertId);
    PVMessageBus::PVMsgAlertNewRequest request(alert);
    PVMsgBusMessage message(request.SerializeAsString(), kQosAtMostOnce, kNotRetained);
    // Cleared only once the request went out, so that a notice whose
    // request failed is shown on a later show.
    if (mBus->publish(request.Topic(), message, nullptr) == 0) {
        settings->SetValueForKey(kNoticeSetting, false);
    }
}

void HalvanePlugin::getConfigurationJSONSchema(QString& out) {
    out = QStringLiteral("{}");
}

void HalvanePlugin::getPreferences(QString& out) {
    out = QStringLiteral("{}");
}

int HalvanePlugin::setPreferences(const QString&) {
    return 0;
}

void HalvanePlugin::cleanup() {
    if (mBus) {
        mBus->disconnect();
    }
}

void HalvanePlugin::startShutdown() {
    emit onStartShutdown();
}

void HalvanePlugin::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_A && (e->modifiers() & Qt::ControlModifier)) {
        if (KavroHost* host = getKavroHost()) {
            host->triggerMenuItem(QStringLiteral("selectAllMenuItem"));
        }
        e->accept();
        return;
    }
    KavroWebView::keyPressEvent(e);
}

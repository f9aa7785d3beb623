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

const WebKitPlugin::Description kHalvane{"KavroHalvanePlugin", "halvane", "-qrc-media", "/kavro/html/halvane.html",
                                         "qrc-media"};
const char* const kAnalyticsName = "halvane";
const char* const kLogName = "KavroDesktopApp-Halvane";
const char* const kBanner = "START MEDIA LIBRARY";
const char* const kNoticeSetting = "ShowCreateAccountEmailNotification";
const char* const kNoticeAlertId = "I124";
constexpr int kQosAtMostOnce = 0;
constexpr int kNotRetained = 0;

}  // namespace

HalvanePlugin::HalvanePlugin(KavroHost* host, QWidget* parent)
    : WebKitPlugin(host, parent, kHalvane),
      mAnalytics(std::make_unique<Kavro::Analytics::Desktop::AnalyticsMsgBusProxy>(
          bus(), kAnalyticsName, static_cast<Kavro::Analytics::Desktop::AnalyticsServiceCallbackInterface*>(this))) {
    SetUpComponentLogging(kLogName, kBanner);
}

HalvanePlugin::~HalvanePlugin() {
    // Replies still on their way are dropped with the session, before any
    // object they would reach goes.
    leaveBus();
    // Each plain proxy before the page object it calls back.
    delete mAlertPage;
    mMedia.reset();
    delete mDevicePage;
    mShare.reset();
    delete mIdentityPage;
    delete mFolderPage;
    mAnalytics.reset();
    releaseBus();
}

void HalvanePlugin::createServices() {
    PVMsgBus* bus = this->bus();
    if (!bus) {
        return;
    }
    QWebFrame* frame = page()->mainFrame();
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
    WebKitPlugin::uiReady();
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
    WebKitPlugin::showPlugin(json);
    SettingsProxyQt* settings = hostSettings();
    if (!settings || !settings->ValueForKeyBool(kNoticeSetting) || !bus()) {
        return;
    }
    PVMessageBus::PVSerializableAlertData alert;
    alert.FillStandardAlert(kNoticeAlertId);
    PVMessageBus::PVMsgAlertNewRequest request(alert);
    PVMsgBusMessage message(request.SerializeAsString(), kQosAtMostOnce, kNotRetained);
    // Cleared only once the request went out, so that a notice whose
    // request failed is shown on a later show.
    if (bus()->publish(request.Topic(), message, nullptr) == 0) {
        settings->SetValueForKey(kNoticeSetting, false);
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

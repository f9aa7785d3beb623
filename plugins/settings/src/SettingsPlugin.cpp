#include "kavro/settings/SettingsPlugin.h"

#include <QtWebKitWidgets/QWebFrame>
#include <QtWebKitWidgets/QWebPage>

#include "kavro/appcommon/PVLoggerSetup.h"
#include "kavro/fileutils/KavroFileURIObj.h"
#include "kavro/proxies/MediaServiceMsgBusProxy.h"
#include "kavro/proxies/ShareServiceMsgBusProxy.h"
#include "kavro/proxies/qt/QtAlertServiceMsgBusProxy.h"
#include "kavro/proxies/qt/QtDeviceServiceMsgBusProxy.h"
#include "kavro/proxies/qt/QtIdentityMsgBusProxy.h"
#include "kavro/proxies/qt/QtMediaFolderServiceMsgBusProxy.h"
#include "kavro/proxies/qt/QtMediaServiceMsgBusProxy.h"
#include "kavro/proxies/qt/QtShareServiceMsgBusProxy.h"

static void initSettingsResources() {
    Q_INIT_RESOURCE(settings);
}

namespace {

const WebKitPlugin::Description kSettings{"KavroSettingsPlugin", "settings", "-qrc-settings",
                                          "/kavro/html/settings.html", "qrc-settings"};
const char kLogName[] = "KavroDesktopApp-Settings";
const char kLogBanner[] = "START SETTINGS PLUGIN";

}  // namespace

SettingsPlugin::SettingsPlugin(KavroHost* host, QWidget* parent) : WebKitPlugin(host, parent, kSettings) {
    static const bool resources = (initSettingsResources(), true);
    (void)resources;
    SetUpComponentLogging(kLogName, kLogBanner);
}

SettingsPlugin::~SettingsPlugin() {
    mAlert.reset();
    if (mMedia)
        mMedia->SetMediaServiceInterface(nullptr);
    mMedia.reset();
    mMediaProxy.reset();
    mMediaFolders.reset();
    mDevice.reset();
    mIdentity.reset();
    if (mShare)
        mShare->SetShareServiceInterface(nullptr);
    mShare.reset();
    mShareProxy.reset();
    releaseBus();
}

void SettingsPlugin::createServices() {
    PVMsgBus* bus = this->bus();
    if (!bus)
        return;
    QWebFrame* frame = page()->mainFrame();
    if (!mAlert)
        mAlert = std::make_unique<QtAlertServiceMsgBusProxy>(frame, bus);
    if (!mMedia) {
        mMedia = std::make_unique<QtMediaServiceMsgBusProxy>(frame, bus);
        mMediaProxy = std::make_unique<MediaServiceMsgBusProxy>(bus, *mMedia);
        mMedia->SetMediaServiceInterface(mMediaProxy.get());
    }
    if (!mMediaFolders)
        mMediaFolders = std::make_unique<QtMediaFolderServiceMsgBusProxy>(frame, bus);
    if (!mDevice)
        mDevice = std::make_unique<QtDeviceServiceMsgBusProxy>(frame, bus);
    if (!mIdentity)
        mIdentity = std::make_unique<QtIdentityMsgBusProxy>(frame, bus);
    if (!mShare) {
        mShare = std::make_unique<QtShareServiceMsgBusProxy>(frame, bus);
        mShareProxy = std::make_unique<ShareServiceMsgBusProxy>(bus, *mShare);
        mShare->SetShareServiceInterface(mShareProxy.get());
    }
}

void SettingsPlugin::setWatchFolder(std::shared_ptr<KavroFileURIObj> folder, bool index) {
    if (!mMediaFolders || !folder)
        return;
    const QString path = QString::fromStdString(folder->Path());
    mMediaFolders->AddWatchFolder(folder);
    if (index)
        mMediaFolders->IndexWatchFolder(path);
}

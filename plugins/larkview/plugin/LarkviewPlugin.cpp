#include "LarkviewPlugin.h"

#include <QtCore/QDebug>
#include <QtWebEngineWidgets/QWebEngineSettings>

#include <utility>

#include "kavro/host/KavroHost.h"
#include "kavro/pluginshell/PluginOptions.h"
#include "kavro/proxies/MediaServiceMsgBusProxy.h"
#include "kavro/proxies/qt/QtAlertServiceMsgBusProxy.h"
#include "kavro/proxies/qt/QtIdentityMsgBusProxy.h"
#include "kavro/proxies/qt/QtMediaServiceMsgBusProxy.h"

static void initLarkviewResources() {
    Q_INIT_RESOURCE(larkview);
}

namespace {

const char kPluginName[] = "KavroLarkviewPlugin";
const char kBusClientId[] = "larkview";
const char kOption[] = "-qrc-larkview";

}  // namespace

LarkviewPageObject::LarkviewPageObject(LarkviewPlugin* plugin) : mPlugin(plugin) {
    connect(plugin, &LarkviewPlugin::onPluginShow, this, &LarkviewPageObject::onPluginShow);
    connect(plugin, &LarkviewPlugin::onPluginHide, this, &LarkviewPageObject::onPluginHide);
    connect(plugin, &KavroWebEngineView::onPluginDrop, this, &LarkviewPageObject::onPluginDrop);
    connect(plugin, &LarkviewPlugin::UpdateMedia, this, &LarkviewPageObject::UpdateMedia);
}

void LarkviewPageObject::UpdateMediaURL(QString kumi) {
    mPlugin->UpdateMediaURL(std::move(kumi));
}

void LarkviewPageObject::pageReady() {
    mPlugin->pageReady();
}

void LarkviewPageObject::moveWindowBegin() {
    mPlugin->moveWindowBegin();
}

void LarkviewPageObject::resizeWindowBegin(bool north, bool west) {
    mPlugin->resizeWindowBegin(north, west);
}

LarkviewPlugin::LarkviewPlugin(KavroHost* host, QWidget* parent)
    : KavroWebEngineView(host, parent, QString::fromUtf8(kPluginName)), mBus(kBusClientId) {
    static const bool resources = (initLarkviewResources(), true);
    (void)resources;
    // The page starts a stream itself (autoplay, the menu's PLAY), without
    // a click in the page.
    page()->settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
}

LarkviewPlugin::~LarkviewPlugin() {
    mAlert.reset();
    mIdentity.reset();
    if (mMedia)
        mMedia->SetMediaServiceInterface(nullptr);
    mMedia.reset();
    mMediaProxy.reset();
    mBus.reset();
}

void LarkviewPlugin::setApplicationArguments(int argc, char** argv) {
    getKavroHost()->addResourceRoot(getResourceKey(), ResourceRootFromArguments(argc, argv, kOption));
}

const char* LarkviewPlugin::getPluginName() {
    return kPluginName;
}

void LarkviewPlugin::createServices() {
    PVMsgBus* bus = mBus.get();
    if (!bus)
        return;
    // Made without a frame: the page reaches none of them, only the plug-in.
    if (!mMedia) {
        mMedia = std::make_unique<QtMediaServiceMsgBusProxy>(nullptr, bus);
        mMediaProxy = std::make_unique<MediaServiceMsgBusProxy>(bus, *mMedia);
        mMedia->SetMediaServiceInterface(mMediaProxy.get());
        connect(mMedia.get(),
                static_cast<void (QtMediaServiceMsgBusProxy::*)(QString)>(&QtMediaServiceMsgBusProxy::UpdateMedia),
                this, &LarkviewPlugin::MediaUpdated);
    }
    if (!mAlert)
        mAlert = std::make_unique<QtAlertServiceMsgBusProxy>(nullptr, bus);
    if (!mIdentity)
        mIdentity = std::make_unique<QtIdentityMsgBusProxy>(nullptr, bus);
}

void LarkviewPlugin::showPlugin(const QString& json) {
    deliverShow(json);
}

void LarkviewPlugin::getConfigurationJSONSchema(QString& out) {
    out = QStringLiteral("{}");
}

void LarkviewPlugin::getPreferences(QString& out) {
    out = QStringLiteral("{}");
}

int LarkviewPlugin::setPreferences(const QString&) {
    return 0;
}

void LarkviewPlugin::uiReady() {
    mBus.connectOnce(busPort);
}

void LarkviewPlugin::cleanup() {
    mBus.disconnect();
    KavroWebEngineView::cleanup();
}

void LarkviewPlugin::UpdateMediaURL(QString kumi) {
    if (mMedia)
        mMedia->UpdateMediaURL(kumi);
}

void LarkviewPlugin::MediaUpdated(QString media) {
    emit UpdateMedia(media);
}

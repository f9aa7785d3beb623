#include "kavro/devices/DevicesPlugin.h"

#include <QtWebKitWidgets/QWebFrame>
#include <QtWebKitWidgets/QWebPage>

#include "kavro/appcommon/PVLoggerSetup.h"
#include "kavro/host/KavroHost.h"
#include "kavro/proxies/qt/QtAlertServiceMsgBusProxy.h"
#include "kavro/proxies/qt/QtDeviceServiceMsgBusProxy.h"
#include "kavro/proxies/qt/QtIdentityMsgBusProxy.h"
#include "kavro/proxies/qt/QtMediaFolderServiceMsgBusProxy.h"

static void initDevicesResources() {
    Q_INIT_RESOURCE(devicesplugin);
}

namespace {

const SmallWebKitPlugin::Description kDevices{"KavroDevicesPlugin", QtDeviceServiceMsgBusProxy::DevicePluginClientId,
                                              "-qrc-devices", "/kavro/html/devices.html", "qrc-devices"};
const char kLogName[] = "KavroDesktopApp-Device";
const char kLogBanner[] = "START DEVICE PLUGIN";
constexpr int kApostrophe = 39;

}  // namespace

// The placeholders are quoted, so that the schema a host makes of it is JSON.
const char* const DevicesPlugin::kSchemaTemplate =
    "{'$schema':'http://json-schema.org/draft-04/schema#',"
    "'title':'KavroApp Devices Plugin Configuration',"
    "'type':'object',"
    "'properties':{'<property 1>':{'description':'<description of property in string format>',"
    "'type':'<property data type>'}}}";

DevicesPlugin::DevicesPlugin(KavroHost* host, QWidget* parent) : SmallWebKitPlugin(host, parent, kDevices) {
    static const bool resources = (initDevicesResources(), true);
    (void)resources;
    SetUpComponentLogging(kLogName, kLogBanner);
}

DevicesPlugin::~DevicesPlugin() {
    mDevice.reset();
    mAlert.reset();
    mIdentity.reset();
    mMediaFolders.reset();
    releaseBus();
}

void DevicesPlugin::createServices() {
    PVMsgBus* bus = this->bus();
    if (!bus)
        return;
    QWebFrame* frame = page()->mainFrame();
    if (!mAlert)
        mAlert = std::make_unique<QtAlertServiceMsgBusProxy>(frame, bus);
    if (!mDevice)
        mDevice = std::make_unique<QtDeviceServiceMsgBusProxy>(frame, bus);
    if (!mIdentity)
        mIdentity = std::make_unique<QtIdentityMsgBusProxy>(frame, bus);
    if (!mMediaFolders)
        mMediaFolders = std::make_unique<QtMediaFolderServiceMsgBusProxy>(frame, bus);
}

void DevicesPlugin::getConfigurationJSONSchema(QString& out) {
    getKavroHost()->normalizeJsonQuotes(QString::fromUtf8(kSchemaTemplate), out, kApostrophe);
}

void DevicesPlugin::busConnected() {
    if (mDevice)
        mDevice->UIReady();
}

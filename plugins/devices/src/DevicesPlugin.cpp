#include "kavro/devices/DevicesPlugin.h"

#include <QtWebKitWidgets/QWebFrame>
#include <QtWebKitWidgets/QWebPage>

#include "kavro/appcommon/PVLoggerSetup.h"
#include "kavro/proxies/qt/QtAlertServiceMsgBusProxy.h"
#include "kavro/proxies/qt/QtDeviceServiceMsgBusProxy.h"
#include "kavro/proxies/qt/QtIdentityMsgBusProxy.h"
#include "kavro/proxies/qt/QtMediaFolderServiceMsgBusProxy.h"

static void initDevicesResources() {
    Q_INIT_RESOURCE(devicesplugin);
}

namespace {

// The placeholders are quoted, so that the schema a host makes of it is JSON.
const char kSchema[] =
    "{'$schema':'http://json-schema.org/draft-04/schema#',"
    "'title':'KavroApp Devices Plugin Configuration',"
    "'type':'object',"
    "'properties':{'<property 1>':{'description':'<description of property in string format>',"
    "'type':'<property data type>'}}}";
const WebKitPlugin::Description kDevices{"KavroDevicesPlugin", QtDeviceServiceMsgBusProxy::DevicePluginClientId,
                                         "-qrc-devices",       "/kavro/html/devices.html",
                                         "qrc-devices",        kSchema};
const char kLogName[] = "KavroDesktopApp-Device";
const char kLogBanner[] = "START DEVICE PLUGIN";

}  // namespace

const char* const DevicesPlugin::kSchemaTemplate = kSchema;

DevicesPlugin::DevicesPlugin(KavroHost* host, QWidget* parent) : WebKitPlugin(host, parent, kDevices) {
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

void DevicesPlugin::busConnected() {
    if (mDevice)
        mDevice->UIReady();
}

// DevicesPlugin: the camera-management plug-in (devices.kavro). A web-kit
// page view that shows the devices page of its built-in bundle (resource key
// "qrc-devices", "/kavro/html/devices.html", or a folder given with
// "-qrc-devices"), owns the component's bus connection (client id
// "deviceplugin") and gives the page, in this order of creation, the alerts
// ("KavroAlertService"), the devices ("KavroDeviceService"), the identity
// service ("KavroIdentityService") and the watch folders
// ("KavroMediaFolderService"). The page sees the plug-in as
// "KavroDevicesPlugin".
//
// Life: the constructor makes the bus (not connected) and sets up the log
// "KavroDesktopApp-Device"; setApplicationArguments registers the resource
// root; the page objects are made when the page starts loading; uiReady
// connects the bus once, on the port the host wrote, and then tells the
// device service once that the page is up; cleanup disconnects the bus.
// getConfigurationJSONSchema gives the plug-in's configuration schema
// (JSON Schema draft 4) through the host's quote normaliser.
//
// Ownership: the plug-in owns its page objects and its bus. Destroyed in
// this order: devices, alerts, identity, watch folders, bus.
// Threading: GUI thread only; replies reach the page through the page
// objects' signals, queued to the GUI thread.
#pragma once

#include <QtCore/QString>

#include <memory>

#include "kavro/pluginbase/WebKitPlugin.h"

class QtAlertServiceMsgBusProxy;
class QtDeviceServiceMsgBusProxy;
class QtIdentityMsgBusProxy;
class QtMediaFolderServiceMsgBusProxy;

class DevicesPlugin : public WebKitPlugin {
    Q_OBJECT
public:
    // The configuration schema as the plug-in writes it, with apostrophes.
    static const char* const kSchemaTemplate;

    DevicesPlugin(KavroHost* host, QWidget* parent);
    ~DevicesPlugin() override;

    void createServices() override;

    // For tests.
    QtDeviceServiceMsgBusProxy* devices() const { return mDevice.get(); }

protected:
    // Tells the device service that the page is up.
    void busConnected() override;

private:
    std::unique_ptr<QtDeviceServiceMsgBusProxy> mDevice;
    std::unique_ptr<QtIdentityMsgBusProxy> mIdentity;
    std::unique_ptr<QtMediaFolderServiceMsgBusProxy> mMediaFolders;
    std::unique_ptr<QtAlertServiceMsgBusProxy> mAlert;
};

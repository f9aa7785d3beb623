// SettingsPlugin: the settings plug-in (settings.kavro). A web-kit page view
// that shows the settings page of its built-in bundle (resource key
// "qrc-settings", "/kavro/html/settings.html", or a folder given with
// "-qrc-settings"), owns the component's bus connection (client id
// "settings") and gives the page, in this order of creation, the alerts
// ("KavroAlertService"), the media service ("KavroMediaService", with its
// plain media proxy), the watch folders ("KavroMediaFolderService"), the
// devices ("KavroDeviceService"), the identity service
// ("KavroIdentityService") and sharing ("KavroShareService", with its plain
// share proxy). The page sees the plug-in as "KavroSettingsPlugin".
//
// Life: the constructor makes the bus (not connected) and sets up the log
// "KavroDesktopApp-Settings"; setApplicationArguments registers the resource
// root; the page objects are made when the page starts loading; uiReady
// connects the bus once, on the port the host wrote; setWatchFolder adds a
// watch folder (and indexes it when asked); cleanup disconnects the bus.
//
// Ownership: the plug-in owns its page objects, the two plain proxies and
// the bus. Destroyed in this order: alerts, media object (unlinked first),
// media proxy, watch folders, devices, identity, share object (unlinked
// first), share proxy, bus.
// Threading: GUI thread only; replies reach the page through the page
// objects' signals, queued to the GUI thread.
#pragma once

#include <QtCore/QString>

#include <memory>

#include "kavro/pluginbase/WebKitPlugin.h"

class MediaServiceMsgBusProxy;
class QtAlertServiceMsgBusProxy;
class QtDeviceServiceMsgBusProxy;
class QtIdentityMsgBusProxy;
class QtMediaFolderServiceMsgBusProxy;
class QtMediaServiceMsgBusProxy;
class QtShareServiceMsgBusProxy;
class ShareServiceMsgBusProxy;

class SettingsPlugin : public WebKitPlugin {
    Q_OBJECT
public:
    SettingsPlugin(KavroHost* host, QWidget* parent);
    ~SettingsPlugin() override;

    void createServices() override;

    // index: the folder's path is indexed right after it is added.
    void setWatchFolder(std::shared_ptr<KavroFileURIObj> folder, bool index) override;

    // For tests: whether the page objects exist.
    bool servicesMade() const { return mShareProxy != nullptr; }

private:
    std::unique_ptr<QtAlertServiceMsgBusProxy> mAlert;
    std::unique_ptr<QtMediaServiceMsgBusProxy> mMedia;
    std::unique_ptr<MediaServiceMsgBusProxy> mMediaProxy;
    std::unique_ptr<QtMediaFolderServiceMsgBusProxy> mMediaFolders;
    std::unique_ptr<QtDeviceServiceMsgBusProxy> mDevice;
    std::unique_ptr<QtIdentityMsgBusProxy> mIdentity;
    std::unique_ptr<QtShareServiceMsgBusProxy> mShare;
    std::unique_ptr<ShareServiceMsgBusProxy> mShareProxy;
};

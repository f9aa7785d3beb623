// HalvanePlugin: the media-library plug-in ("halvane.kavro"): the web view
// that shows the media-library page ("/kavro/html/halvane.html" under
// "qrc-media") and the KavroPlugin the host drives. It owns the component's
// bus connection (client "halvane"), its analytics client ("halvane") and
// the page objects of the media, device, share, identity, media-folder and
// alert services with the plain media and share proxies. It turns the host's
// offload folder into a watch folder, shows the account notice once on the
// first show, and maps Control+A to the host's "selectAllMenuItem".
//
// Ownership: all of the above are owned. The host and its settings object
// are borrowed and outlive the plug-in.
// Threading: GUI thread only; the bus, the proxies and the analytics client
// run their own threads, whose replies reach the page through the page
// objects. Destruction leaves the bus first (when still connected), so that
// no late reply reaches an object already gone, and frees each plain proxy
// before the page object it calls back.
#pragma once

#include <QtCore/QString>

#include <memory>

#include "kavro/analytics/AnalyticsServiceCallbackInterface.h"
#include "kavro/pluginbase/WebKitPlugin.h"
#include "kavro/proxies/MediaServiceMsgBusProxy.h"
#include "kavro/proxies/ShareServiceMsgBusProxy.h"
#include "kavro/proxies/qt/LinkedPageObject.h"
#include "kavro/proxies/qt/QtMediaServiceMsgBusProxy.h"
#include "kavro/proxies/qt/QtShareServiceMsgBusProxy.h"

class KavroFileURIObj;
class QKeyEvent;
class QtAlertServiceMsgBusProxy;
class QtDeviceServiceMsgBusProxy;
class QtIdentityMsgBusProxy;
class QtMediaFolderServiceMsgBusProxy;
class SettingsProxyQt;
namespace Kavro::Analytics::Desktop {
class AnalyticsMsgBusProxy;
}

class HalvanePlugin : public WebKitPlugin, public Kavro::Analytics::Desktop::AnalyticsServiceCallbackInterface {
    Q_OBJECT
public:
    HalvanePlugin(KavroHost* host, QWidget* parent);
    ~HalvanePlugin() override;

    // Passes json on to the page; the first show while the setting
    // "ShowCreateAccountEmailNotification" is true also asks the alert
    // service for the notice "I124" (the setting is cleared once the
    // request went out).
    void showPlugin(const QString& json) override;
    // Connects the bus, then sets the offload folder as a watch folder.
    void uiReady() override;
    // Makes the settings' offload folder, when there is one, a watch folder.
    virtual void setOffloadFolderAsWatchFolder();
    void setWatchFolder(std::shared_ptr<KavroFileURIObj> folder, bool index) override;
    void startShutdown() override;
    void createServices() override;

signals:
    void onStartShutdown();

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    // The host's settings object, null when the host has none.
    SettingsProxyQt* hostSettings() const;

    LinkedPageObject<QtMediaServiceMsgBusProxy, MediaServiceMsgBusProxy, PVMediaServiceInterface> mMedia{
        &QtMediaServiceMsgBusProxy::SetMediaServiceInterface};
    QtDeviceServiceMsgBusProxy* mDevicePage = nullptr;
    LinkedPageObject<QtShareServiceMsgBusProxy, ShareServiceMsgBusProxy, ShareServiceInterface> mShare{
        &QtShareServiceMsgBusProxy::SetShareServiceInterface};
    QtIdentityMsgBusProxy* mIdentityPage = nullptr;
    QtMediaFolderServiceMsgBusProxy* mFolderPage = nullptr;
    QtAlertServiceMsgBusProxy* mAlertPage = nullptr;
    std::unique_ptr<Kavro::Analytics::Desktop::AnalyticsMsgBusProxy> mAnalytics;
};

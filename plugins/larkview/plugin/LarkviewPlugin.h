// LarkviewPlugin: the HLS player plug-in (larkview.kavro). A web-engine page
// view that shows the player page of its built-in bundle (resource key
// "qrc-larkview", "/kavro/html/larkview.html", or a folder given with
// "-qrc-larkview") and owns the component's bus connection (client id
// "larkview"). Its page objects (the media service with its plain media
// proxy, the alerts and the identity service) are not reachable from the
// page: the page reaches the plug-in itself over the web channel as
// "KavroLarkviewPlugin", which asks for a freshly signed stream address
// (UpdateMediaURL) and passes the media service's answer back (UpdateMedia).
//
// Life: made with its bus, not connected, its server listening; the page
// objects are made when the page starts loading; uiReady connects the bus
// once, on the port the host wrote; cleanup disconnects the bus and then
// deletes the plug-in. The log is not configured.
//
// Ownership: the plug-in owns its page objects, the media proxy and the
// bus. Destroyed in this order: alerts, identity, media object (unlinked
// first), media proxy, bus, then the view.
// Threading: GUI thread only. The media object emits UpdateMedia from its
// batching thread; it reaches MediaUpdated queued, on the GUI thread.
#pragma once

#include <QtCore/QString>

#include <memory>

#include "kavro/larkview/KavroWebEngineView.h"
#include "kavro/pluginbase/PluginBus.h"

class MediaServiceMsgBusProxy;
class QtAlertServiceMsgBusProxy;
class QtIdentityMsgBusProxy;
class QtMediaServiceMsgBusProxy;

class LarkviewPlugin;

// What the page reaches as "KavroLarkviewPlugin": the plug-in's show, hide,
// drop and renewed-media signals and its calls (its ready among them),
// nothing of the widget.
class LarkviewPageObject : public QObject {
    Q_OBJECT
public:
    explicit LarkviewPageObject(LarkviewPlugin* plugin);

signals:
    void onPluginShow(const QString& pluginConfigurationJSONStringOut);
    void onPluginHide();
    void onPluginDrop(int x, int y, QString mimeText);
    void UpdateMedia(QString jsonMedia);

public slots:
    void UpdateMediaURL(QString kumi);
    // The page's framework is ready: a show that waited reaches it now.
    void pageReady();
    void moveWindowBegin();
    void resizeWindowBegin(bool north, bool west);

private:
    LarkviewPlugin* mPlugin;
};

class LarkviewPlugin : public KavroWebEngineView {
    Q_OBJECT
public:
    LarkviewPlugin(KavroHost* host, QWidget* parent);
    ~LarkviewPlugin() override;

    QString getHtmlIndex() override { return QStringLiteral("/kavro/html/larkview.html"); }
    QString getResourceKey() override { return QStringLiteral("qrc-larkview"); }
    void createServices() override;

    void setApplicationArguments(int argc, char** argv) override;
    const char* getPluginName() override;
    void showPlugin(const QString& json) override;
    void getConfigurationJSONSchema(QString& out) override;
    void getPreferences(QString& out) override;
    int setPreferences(const QString& json) override;
    void uiReady() override;
    // Disconnects the bus, then deletes the plug-in.
    void cleanup() override;
    QObject* channelObject() override { return &mPageObject; }

signals:
    void onPluginShow(const QString& pluginConfigurationJSONStringOut) override;
    void onPluginHide() override;
    // The page media JSON of the media whose address was renewed.
    void UpdateMedia(QString jsonMedia);

public slots:
    // Asks the sync service for a fresh record (a newly signed streaming
    // address) of that media; the answer comes back as UpdateMedia.
    void UpdateMediaURL(QString kumi);
    void MediaUpdated(QString media);

private:
    std::unique_ptr<QtMediaServiceMsgBusProxy> mMedia;
    std::unique_ptr<MediaServiceMsgBusProxy> mMediaProxy;
    std::unique_ptr<QtAlertServiceMsgBusProxy> mAlert;
    std::unique_ptr<QtIdentityMsgBusProxy> mIdentity;
    PluginBus mBus;
    LarkviewPageObject mPageObject{this};
};

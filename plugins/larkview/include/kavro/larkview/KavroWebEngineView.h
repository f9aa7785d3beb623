// KavroWebEngineView: the page view of a plug-in whose page runs in the web
// engine (a QWebEngineView that is also the KavroPlugin the host drives).
// A web-engine page has no window objects: it reaches the view (under the
// plug-in name), the host's "qkavroapp" and "TKASettings" through one web
// channel over a web socket on 127.0.0.1.
//
// The page reads local files only below the folder roots loadUi is given
// (its bundle's folders); built-in resources and http(s) load as before.
//
// The view listens on a port the system picks and draws a random token of
// its own. loadUi loads the entry page once, with every reference that
// begins with a registered resource key and a colon rewritten to that key's
// root, and every "__PORT__" replaced by "<port>/<token>", so that the page's
// "ws://localhost:__PORT__" names the view's server with the token as the
// request path; connections without it are refused (WebSocketClientWrapper).
// The wrapper and the channel are made at the first load start, once per
// view, and the concrete view's createServices runs at every load start.
// The page may move and resize the frameless window (the view's parent),
// and drops reach it as onPluginDrop. Its shows and hides reach the page
// through a PendingShow (kavro/pluginshell/PendingShow.h): a show given
// before the page's framework has called pageReady reaches the page then.
//
// Ownership: the view owns its server (which owns the sockets and, through
// them, the transports), the wrapper, the channel and the page's file
// filter; the host is not owned. cleanup() deletes the view. Threading: GUI
// thread only; the server, the sockets and the channel deliver through the
// GUI thread's event loop.
#pragma once

#include <QtCore/QEvent>
#include <QtCore/QString>
#include <QtWebEngineWidgets/QWebEngineView>

#include <map>
#include <memory>

#include "kavro/pluginshell/KavroPlugin.h"
#include "kavro/pluginshell/PendingShow.h"
#include "kavro/pluginshell/WindowDrag.h"

class QWebChannel;
class QWebSocketServer;
class WebSocketClientWrapper;

class KavroWebEngineView : public QWebEngineView, public KavroPlugin {
    Q_OBJECT
public:
    // name: the plug-in's name, its object name on the channel and the name
    // of its server.
    KavroWebEngineView(KavroHost* host, QWidget* parent, QString name);
    ~KavroWebEngineView() override;

    QWidget* getWidget() override { return this; }
    // Emits onPluginHide through the interface, or cancels a show that is
    // still waiting for the page.
    void hidePlugin() override;
    bool getUiLoaded() override { return mUiLoaded; }
    // Loads the entry page once; later calls only log.
    void loadUi(std::map<QString, QString>& roots) override;
    // The entry page's path inside the resource root, beginning with "/".
    virtual QString getHtmlIndex() = 0;
    // The plug-in's resource key, such as "qrc-larkview".
    virtual QString getResourceKey() = 0;
    // Deletes the view (the plug-in object with it): the last call it takes.
    void cleanup() override;
    // Creates the page objects that do not exist yet; runs at every load start.
    virtual void createServices() {}
    // The object the page reaches under the plug-in name: the view itself
    // unless the concrete view gives one that carries only what its page
    // uses (the widget's own properties have no change signals, which the
    // channel warns about). Kept alive by the concrete view; asked once, at
    // the first load start.
    virtual QObject* channelObject() { return this; }

    KavroHost* getKavroHost() const { return mHost; }
    // Whether the server listens; a view whose server does not is of no use
    // (its plug-in entry gives no plug-in).
    bool isListening() const;
    // The server's port; 0 when it does not listen.
    quint16 port() const { return mPort; }
    // What the page gets in place of "__PORT__": the port, "/" and the token.
    QString channelAddress() const;
    // The channel, null until the first load start.
    QWebChannel* channel() const { return mChannel.get(); }

signals:
    void onPluginDrop(int x, int y, QString mimeText);

public slots:
    // Called by the page's framework once its listeners are connected: a
    // show that waited for the page reaches it now.
    void pageReady();
    void moveWindowBegin();
    void resizeWindowBegin(bool north, bool west);
    void pageLoadStarted();
    // ok is not used.
    void configureJavascriptWindow(bool ok);

protected:
    // Emits onPluginShow through the interface once the page is ready; a
    // concrete view's showPlugin calls it.
    void deliverShow(const QString& json) { mPendingShow.show(json); }

    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    // A running move or resize follows the cursor; a release ends it.
    void followCursor(QEvent::Type type);

    WindowDrag mDrag;
    QString mName;
    KavroHost* mHost;
    bool mUiLoaded = false;
    PendingShow mPendingShow{*this};
    quint16 mPort = 0;
    QString mToken;
    // Destroyed in this order: the server (with its sockets and their
    // transports), the wrapper, the channel.
    std::unique_ptr<QWebChannel> mChannel;
    std::unique_ptr<WebSocketClientWrapper> mWrapper;
    std::unique_ptr<QWebSocketServer> mServer;
    // What the page may read of local files: its bundle's folders only.
    class BundleFileFilter;
    std::unique_ptr<BundleFileFilter> mFileFilter;
};

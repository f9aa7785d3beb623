#include "kavro/zevidazaraz/ZevidazarazPlugin.h"

#include <QtGui/QKeyEvent>
#include <QtWebKitWidgets/QWebFrame>
#include <QtWebKitWidgets/QWebPage>

#include "kavro/host/KavroHost.h"
#include "kavro/playerplugin/KavroEditQtPlayer.h"
#include "kavro/playersurface/AppOpenGLWidget.h"
#include "kavro/proxies/qt/QtMusicServiceMsgBusProxy.h"

namespace {

const char kSchema[] =
    "{'$schema':'http://json-schema.org/draft-04/schema#',"
    "'title':'KavroApp Zevidazaraz Plugin Configuration',"
    "'type':'object',"
    "'properties':{'property':{'description':'<description of property in string format>',"
    "'type':'<property data type>'}}}";
const WebKitPlugin::Description kStory{
    "KavroStoryPlugin", "zevidazaraz", "-qrc-storyteller", "/kavro/html/zevidazaraz.html", "qrc-storyteller", kSchema};
// The storyteller always takes the fast run-mode probe.
constexpr bool kFastProbe = true;

}  // namespace

ZevidazarazPlugin::ZevidazarazPlugin(KavroHost* host, QWidget* parent) : SurfaceWebKitPlugin(host, parent, kStory) {}

ZevidazarazPlugin::~ZevidazarazPlugin() {
    // Replies still on their way are dropped with the session, before any
    // object they would reach goes.
    leaveBus();
    delete mMusicPage;
}

void ZevidazarazPlugin::RefreshGLSurface() {
    if (KavroEditQtPlayer* player = getQtPlayer()) {
        player->RefreshVideo();
    }
}

void ZevidazarazPlugin::createServices() {
    // The story page sets its playlists itself.
    createEngine(kFastProbe, QString());
    if (bus() && !mMusicPage) {
        mMusicPage = new QtMusicServiceMsgBusProxy(page()->mainFrame(), bus());
    }
}

// --- Keys ---

bool ZevidazarazPlugin::keyEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_Space) {
        return false;
    }
    KavroHost* host = getKavroHost();
    if (isFullScreenPlayer() && host) {
        host->triggerMenuItem(QStringLiteral("playPauseMenuItem"));
    }
    return true;
}

// --- Full screen ---

bool ZevidazarazPlugin::isFullScreenPlayer() {
    return getOpenGLWidget() && getOpenGLWidget()->isFullScreen();
}

void ZevidazarazPlugin::enterFullScreenPlayer() {
    if (!getOpenGLWidget() || isFullScreenPlayer()) {
        return;
    }
    window()->showFullScreen();
    getOpenGLWidget()->setFullScreen(true);
}

void ZevidazarazPlugin::exitFullScreenPlayer() {
    if (!isFullScreenPlayer()) {
        return;
    }
    window()->showNormal();
    getOpenGLWidget()->setFullScreen(false);
    emit exitFullScreenMode();
}

// --- Objects for the page ---

QObject* ZevidazarazPlugin::touch() {
    return nullptr;
}

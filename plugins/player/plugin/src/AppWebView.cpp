/*
 * Ties the player page to the engine's player, the video surface and the host window. Command-line
 * options fill the fields from which the engine is created, and the run mode that creation returns
 * is reported once the page is ready. A show request sets the player's source before it goes on to
 * the base class. Transport keys become host menu items, and full-screen changes pass from the
 * window to the surface and then out as a signal.
 */
#include "kavro/playerapp/AppWebView.h"

#include <QtCore/QDebug>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtGui/QKeyEvent>

#include "kavro/analytics/AnalyticsMsgBusProxy.h"
#include "kavro/host/KavroHost.h"
#include "kavro/playerapp/EnginePageObjects.h"
#include "kavro/playerplugin/KavroEditQtPlayer.h"
#include "kavro/playersurface/AppOpenGLWidget.h"
#include "kavro/playersurface/AppOverlayWebView.h"

// The player page bundle, built into the plug-in.
static void initPlayerResources() {
    // The macro declares a function at the point of use, so it must expand outside any namespace,
    // unlike the helpers below.
    Q_INIT_RESOURCE(player_ui);
}

namespace {

const char kSchema[] =
    "{'$schema':'http://json-schema.org/draft-04/schema#',"
    "'title':'KavroDesktopApp Player Plugin Configuration',"
    "'type':'object',"
    "'properties':{'playlist':{'type':'string',"
    "'description':'playlist json of same format as passed to KavroEditQtPlayer::SetPlayList()'}}}";
const WebKitPlugin::Description kPlayer{"KavroPlayerPlugin",       "player",     "-qrc-player",
                                        "/kavro/html/player.html", "qrc-player", kSchema};
// AppKit's presentation options: hide the Dock (1) and the menu bar (4)
// automatically. Recorded only: the desktop here has neither.
constexpr int kFullScreenPresentation = 1 | 4;

void logShowProblem(const char* reason) {
    qDebug().noquote() << "PlayerPlugin::showPlugin" << reason;
}

}  // namespace

AppWebView::AppWebView(KavroHost* host, QWidget* parent) : SurfaceWebKitPlugin(host, parent, kPlayer) {
    initPlayerResources();
}

AppWebView::~AppWebView() {
    // Replies still on their way are dropped with the session, before any
    // object they would reach goes.
    leaveBus();
    // The overlay was made with pointers to this view and its player, so it goes here, ahead of
    // the remaining members and the base class.
    mOverlay.reset();
}

// Returns the page root, ":/" unless -qrc-player gives another. The scan ends at the first
// -qrc-player or -json-player, with or without a value, so -kil-fast counts only before them:
// "-kil-fast -json-player list.json" sets both fields and still returns ":/".
QString AppWebView::readOptions(int argc, char** argv) {
    QString root = QStringLiteral(":/");
    for (int i = 1; i < argc; ++i) {
        const QLatin1String arg(argv[i]);
        const bool hasValue = i + 1 < argc;
        if (arg == QLatin1String("-qrc-player")) {
            if (hasValue) {
                root = QString::fromUtf8(argv[i + 1]);
            }
            break;
        }
        if (arg == QLatin1String("-json-player")) {
            if (hasValue) {
                mPlaylistFileArg = QString::fromUtf8(argv[i + 1]);
            }
            break;
        }
        if (arg == QLatin1String("-kil-fast")) {
            mFastProbe = true;
        }
    }
    return root;
}

void AppWebView::RefreshGLSurface() {
    KavroEditQtPlayer* player = getQtPlayer();
    // Only a player at speed 0 is asked to draw its frame again; a running one is left alone.
    if (player && player->GetPlaySpeed() == 0) {
        player->RefreshVideo();
    }
}

void AppWebView::createServices() {
    // Uses the fields set by readOptions, so the options must be read before this runs.
    mRunMode = createEngine(mFastProbe, mPlaylistFileArg);
}

void AppWebView::showPlugin(const QString& json) {
    KavroEditQtPlayer* player = getQtPlayer();
    // The comparison is with the exact text: "{ }" takes the other branch and is rejected there as
    // an empty object.
    if (json == QLatin1String("{}")) {
        if (player && !mPlaylistFileArg.isEmpty()) {
            player->SetPlayList(mPlaylistFileArg);
        }
    } else if (player) {
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8(), &error);
        if (error.error != QJsonParseError::NoError) {
            logShowProblem("parse error on passed json string");
            // Returning here keeps a rejected request from the base class as well. Without a
            // player the text is not checked and is passed on as it came.
            return;
        }
        if (!document.isObject() || document.object().isEmpty()) {
            logShowProblem("malformed json string arg");
            return;
        }
        // The named copy keeps the iterators below valid; object() returns a new value at each
        // call.
        const QJsonObject object = document.object();
        const auto path = object.constFind(QLatin1String("file_path"));
        if (path != object.constEnd()) {
            player->SetVideoEntryFilePath(path->toVariant().toString());
        }
    }
    SurfaceWebKitPlugin::showPlugin(json);
}

void AppWebView::uiReady() {
    WebKitPlugin::uiReady();
    if (engine().analytics()) {
        // Both CPU modes are reported alike, and a mode outside these three reports nothing.
        if (mRunMode == kRunModeCpu || mRunMode == kRunModeCpuAlternative) {
            engine().analytics()->reportPlayerRunMode("CPU");
        } else if (mRunMode == kRunModeOpenGL) {
            engine().analytics()->reportPlayerRunMode("GPU");
        }
    }
}

// --- Keys ---

bool AppWebView::keyEvent(QKeyEvent* event) {
    KavroHost* host = getKavroHost();
    // True means the key is claimed, even if nothing was done, as for Escape in a normal window or
    // an arrow without a host.
    switch (event->key()) {
        case Qt::Key_Space:
            if (isFullScreenPlayer() && host) {
                host->triggerMenuItem(QStringLiteral("playPauseMenuItem"));
            }
            return true;
        case Qt::Key_Escape:
            if (isFullScreenPlayer()) {
                exitFullScreenPlayer();
            }
            return true;
        case Qt::Key_Left:
            if (host) {
                host->triggerMenuItem(QStringLiteral("stepBackwardMenuItem"));
            }
            return true;
        case Qt::Key_Right:
            if (host) {
                host->triggerMenuItem(QStringLiteral("stepForwardMenuItem"));
            }
            return true;
        default:
            return false;
    }
}

// The full-screen test for Space is needed here because keyEvent claims Space in either state.
// Escape is not in the list, so it goes to the base class.
void AppWebView::keyPressEvent(QKeyEvent* e) {
    const int key = e->key();
    // Space belongs to the page unless the player fills the screen.
    if (key == Qt::Key_Left || key == Qt::Key_Right || (key == Qt::Key_Space && isFullScreenPlayer())) {
        if (keyEvent(e)) {
            e->accept();
            return;
        }
    }
    SurfaceWebKitPlugin::keyPressEvent(e);
}

// --- Full screen ---

bool AppWebView::isFullScreenPlayer() {
    // No flag is kept: the top-level window is asked each time, so a change made elsewhere is seen
    // too. The early returns in enter and exit rely on this to signal real changes only.
    return window()->isFullScreen();
}

void AppWebView::enterFullScreenPlayer() {
    if (isFullScreenPlayer()) {
        return;
    }
    qDebug().noquote() << "PlayerPlugin: presentation options" << kFullScreenPresentation;
    window()->showFullScreen();
    // The window changes even when there is no surface to tell.
    if (AppOpenGLWidget* surface = getOpenGLWidget()) {
        surface->setFullScreen(true);
    }
    emit enterFullScreenMode();
}

void AppWebView::exitFullScreenPlayer() {
    if (!isFullScreenPlayer()) {
        return;
    }
    window()->showNormal();
    if (AppOpenGLWidget* surface = getOpenGLWidget()) {
        surface->setFullScreen(false);
    }
    emit exitFullScreenMode();
}

void AppWebView::toggleFullScreenPlayer() {
    if (isFullScreenPlayer()) {
        exitFullScreenPlayer();
    } else {
        enterFullScreenPlayer();
    }
}

// --- Objects for the page ---

QObject* AppWebView::touch() {
    AppOpenGLWidget* surface = getOpenGLWidget();
    return surface ? surface->getTouchMediator() : nullptr;
}

void AppWebView::showOverlay() {
    if (!mOverlay) {
        // Made at the first show with the player of that moment, then kept through hiding for
        // later shows.
        mOverlay = std::make_unique<AppOverlayWebView>(this, getQtPlayer());
    }
    mOverlay->doShowOverlay();
}

void AppWebView::hideOverlay() {
    if (mOverlay) {
        mOverlay->doHideOverlay();
    }
}

void AppWebView::resizeOverlay() {}

#include "kavro/playerapp/AppWebView.h"

#include <QtCore/QByteArray>
#include <QtCore/QDebug>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtGui/QImage>
#include <QtGui/QKeyEvent>
#include <QtGui/QPixmap>
#include <QtWebKitWidgets/QWebFrame>
#include <QtWebKitWidgets/QWebPage>

#include "kavro/analytics/AnalyticsMsgBusProxy.h"
#include "kavro/host/KavroHost.h"
#include "kavro/kil/kil_opengl_context.h"
#include "kavro/kil/kil_pipeline.h"
#include "kavro/msgbus/PVMsgBus.h"
#include "kavro/playerplugin/AppThumbnailPlaylistThread.h"
#include "kavro/playerplugin/KavroEditQtPlayer.h"
#include "kavro/playerplugin/KavroEditQtVisualizer.h"
#include "kavro/playersurface/AppOpenGLWidget.h"
#include "kavro/playersurface/AppOverlayWebView.h"
#include "kavro/render/SXGlobalOpenGLContext.h"

// The player page bundle, built into the plug-in.
static void initPlayerResources() {
    Q_INIT_RESOURCE(player_ui);
}

namespace {

const char* const kPluginName = "KavroPlayerPlugin";
const char* const kBusClientId = "player";
const char* const kAnalyticsName = "playeranalytics";
constexpr int kDefaultBusPort = 1883;
// The size the image-filter probes time their pipelines at.
constexpr int kProbeWidth = 1920;
constexpr int kProbeHeight = 1080;
constexpr int kThumbnailWidth = 300;
constexpr int kThumbnailHeight = 150;
// AppKit's presentation options: hide the Dock (1) and the menu bar (4)
// automatically. Recorded only: the desktop here has neither.
constexpr int kFullScreenPresentation = 1 | 4;
constexpr int kApostrophe = 39;

const char* const kSchema =
    "{'$schema':'http://json-schema.org/draft-04/schema#',"
    "'title':'KavroDesktopApp Player Plugin Configuration',"
    "'type':'object',"
    "'properties':{'playlist':{'type':'string',"
    "'description':'playlist json of same format as passed to KavroEditQtPlayer::SetPlayList()'}}}";

void logShowProblem(const char* reason) {
    qDebug().noquote() << "PlayerPlugin::showPlugin" << reason;
}

}  // namespace

AppWebView::AppWebView(KavroHost* host, QWidget* parent)
    : KavroWebView(host, parent, QString::fromUtf8(kPluginName)),
      mBus(std::make_unique<PVMsgBus>(kBusClientId, "127.0.0.1", kDefaultBusPort)) {
    initPlayerResources();
    page()->mainFrame()->setScrollBarPolicy(Qt::Horizontal, Qt::ScrollBarAlwaysOff);
    page()->mainFrame()->setScrollBarPolicy(Qt::Vertical, Qt::ScrollBarAlwaysOff);
    connect(this, &AppWebView::startGLWidget, this, &AppWebView::createGLWidget, Qt::QueuedConnection);
    mThumbnails = new AppThumbnailPlaylistThread(this, kThumbnailWidth, kThumbnailHeight);
    mThumbnails->start(QThread::InheritPriority);
}

AppWebView::~AppWebView() {
    // Replies still on their way are dropped with the session, before any
    // object they would reach goes.
    if (mBus && mBus->connected()) {
        mBus->disconnect();
    }
    mOverlay.reset();
    if (mThumbnails) {
        mThumbnails->stopThumbnailGeneration();
        delete mThumbnails;
        mThumbnails = nullptr;
    }
    mEngine.reset();
    delete mSurface;
    // Scheduled by cleanup, but the event loop may have ended since.
    delete mRetiredSurface.data();
    mBus.reset();
}

QString AppWebView::getHtmlIndex() {
    return QStringLiteral("/kavro/html/player.html");
}

QString AppWebView::getResourceKey() {
    return QStringLiteral("qrc-player");
}

const char* AppWebView::getPluginName() {
    static const QByteArray name = QByteArray(kPluginName);
    return name.constData();
}

void AppWebView::setApplicationArguments(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const QLatin1String arg(argv[i]);
        const bool hasValue = i + 1 < argc;
        if (arg == QLatin1String("-qrc-player")) {
            if (hasValue) {
                mRoot = QString::fromUtf8(argv[i + 1]);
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
    if (KavroHost* host = getKavroHost()) {
        host->addResourceRoot(getResourceKey(), mRoot);
    }
}

void AppWebView::loadUi(std::map<QString, QString>& roots) {
    if (getUiLoaded()) {
        return;
    }
    emit startGLWidget();
    KavroWebView::loadUi(roots);
}

void AppWebView::RefreshGLSurface() {
    if (mEngine && mEngine->player() && mEngine->player()->GetPlaySpeed() == 0) {
        mEngine->player()->RefreshVideo();
    }
}

void AppWebView::createServices() {
    kil_pipeline_suggest_runmode_fast(kProbeWidth, kProbeHeight);
    if (kil_opengl_context* shared = hostSharedContext()) {
        // An EGL context carries its display: there is no display to hand on.
        SXGlobalOpenGLContext::setAppSharedContext(kil_opengl_context_get(shared), nullptr);
    }
    mRunMode = mFastProbe ? kil_pipeline_suggest_runmode_fast(kProbeWidth, kProbeHeight)
                          : kil_pipeline_suggest_runmode(nullptr);

    mEngine->create(page()->mainFrame(), mBus.get(), mSurface, mPlaylistFileArg, kAnalyticsName,
                    static_cast<Kavro::Analytics::Desktop::AnalyticsServiceCallbackInterface*>(this));
}

kil_opengl_context* AppWebView::hostSharedContext() {
    if (!mHostContextChecked) {
        mHostContextChecked = true;
        mHostContext = ProbeHostSharedContext(getKavroHost());
    }
    return mHostContext;
}

void AppWebView::createGLWidget() {
    if (mSurface) {
        return;
    }
    setOpenGLWidget(MakeDrawingSurface(window(), hostSharedContext(), this));
    // Added now, and again whenever the page's window is cleared by a new
    // document, so that a document made after this pass still finds them.
    connect(page()->mainFrame(), &QWebFrame::javaScriptWindowObjectCleared, this, &AppWebView::addSurfaceObjects,
            Qt::UniqueConnection);
    addSurfaceObjects();
}

void AppWebView::addSurfaceObjects() {
    AddSurfaceObjects(page()->mainFrame(), mSurface, mThumbnails);
}

AppOpenGLWidget* AppWebView::getOpenGLWidget() const {
    return mSurface;
}

void AppWebView::setOpenGLWidget(AppOpenGLWidget* surface) {
    mSurface = surface;
    if (mEngine->visualizer()) {
        mEngine->visualizer()->setOpenGLWidget(surface);
    }
}

void AppWebView::showPlugin(const QString& json) {
    if (json == QLatin1String("{}")) {
        if (mEngine->player() && !mPlaylistFileArg.isEmpty()) {
            mEngine->player()->SetPlayList(mPlaylistFileArg);
        }
    } else if (mEngine->player()) {
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8(), &error);
        if (error.error != QJsonParseError::NoError) {
            logShowProblem("parse error on passed json string");
            return;
        }
        if (!document.isObject() || document.object().isEmpty()) {
            logShowProblem("malformed json string arg");
            return;
        }
        const QJsonObject object = document.object();
        const auto path = object.constFind(QLatin1String("file_path"));
        if (path != object.constEnd()) {
            mEngine->player()->SetVideoEntryFilePath(path->toVariant().toString());
        }
    }
    if (mSurface) {
        mSurface->setSuppressed(false);
    }
    emit onPluginShow(json);
}

void AppWebView::hideEvent(QHideEvent* e) {
    if (mSurface) {
        mSurface->setSuppressed(true);
    }
    KavroWebView::hideEvent(e);
}

void AppWebView::getConfigurationJSONSchema(QString& out) {
    if (KavroHost* host = getKavroHost()) {
        host->normalizeJsonQuotes(QString::fromUtf8(kSchema), out, kApostrophe);
    }
}

void AppWebView::getPreferences(QString& out) {
    out = QStringLiteral("{}");
}

int AppWebView::setPreferences(const QString&) {
    return 0;
}

void AppWebView::uiReady() {
    if (mBus && !mBus->connected()) {
        mBus->setPort(busPort);
        mBus->connect();
    }
    if (mEngine->analytics()) {
        if (mRunMode == kRunModeCpu || mRunMode == kRunModeCpuAlternative) {
            mEngine->analytics()->reportPlayerRunMode("CPU");
        } else if (mRunMode == kRunModeOpenGL) {
            mEngine->analytics()->reportPlayerRunMode("GPU");
        }
    }
}

void AppWebView::cleanup() {
    if (mBus) {
        mBus->disconnect();
    }
    if (mEngine->player()) {
        mEngine->player()->SetPlaySpeed(0);
    }
    if (mSurface) {
        // The engine draws no more on a surface about to go, and the
        // visualizer keeps no hold of it.
        if (mEngine->visualizer()) {
            mEngine->visualizer()->detachOpenGLWidget();
        }
        mSurface->deleteLater();
        mRetiredSurface = mSurface;
        mSurface = nullptr;
    }
}

// --- Keys ---

bool AppWebView::keyEvent(QKeyEvent* event) {
    KavroHost* host = getKavroHost();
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

bool AppWebView::event(QEvent* e) {
    if (e->type() == QEvent::KeyRelease && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) {
        return keyEvent(static_cast<QKeyEvent*>(e));
    }
    return KavroWebView::event(e);
}

void AppWebView::keyPressEvent(QKeyEvent* e) {
    const int key = e->key();
    // Space belongs to the page unless the player fills the screen.
    if (key == Qt::Key_Left || key == Qt::Key_Right || (key == Qt::Key_Space && isFullScreenPlayer())) {
        if (keyEvent(e)) {
            e->accept();
            return;
        }
    }
    KavroWebView::keyPressEvent(e);
}

// --- Full screen ---

bool AppWebView::isFullScreenPlayer() {
    return window()->isFullScreen();
}

void AppWebView::enterFullScreenPlayer() {
    if (isFullScreenPlayer()) {
        return;
    }
    qDebug().noquote() << "PlayerPlugin: presentation options" << kFullScreenPresentation;
    window()->showFullScreen();
    if (mSurface) {
        mSurface->setFullScreen(true);
    }
    emit enterFullScreenMode();
}

void AppWebView::exitFullScreenPlayer() {
    if (!isFullScreenPlayer()) {
        return;
    }
    window()->showNormal();
    if (mSurface) {
        mSurface->setFullScreen(false);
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

QObject* AppWebView::opengl() {
    return mSurface;
}

QObject* AppWebView::touch() {
    return mSurface ? mSurface->getTouchMediator() : nullptr;
}

QObject* AppWebView::thumbnail() {
    qWarning("Warning: thumbnail() is deprecated. We should use thumbnailGenerator() instead.");
    return nullptr;
}

void AppWebView::showOverlay() {
    if (!mOverlay) {
        mOverlay = std::make_unique<AppOverlayWebView>(this, mEngine->player());
    }
    mOverlay->doShowOverlay();
}

void AppWebView::hideOverlay() {
    if (mOverlay) {
        mOverlay->doHideOverlay();
    }
}

void AppWebView::resizeOverlay() {}

void AppWebView::requestFileThumbnail(int, int, QString) {
    qWarning("Warning: requestFileThumbnail() is deprecated. We should use thumbnailGenerator() instead.");
}

void AppWebView::requestPixmapThumbnail(int, int) {
    qWarning("Warning: requestPixmapThumbnail() is deprecated. We should use thumbnailGenerator() instead.");
}

void AppWebView::clearThumbnailRequests() {
    qWarning("Warning: clearThumbnailRequests() is deprecated. We should use thumbnailGenerator() instead.");
}

void AppWebView::acceptThumbnailImageReady(int, int, QImage*) {}

QObject* AppWebView::thumbnailGenerator() {
    return mThumbnails;
}

void AppWebView::acceptThumbnailGenerationReady(QString jsRequestId, QImage* image) {
    emit thumbnailGenerationReady(jsRequestId, ThumbnailJpegBase64(image));
}

void AppWebView::issueThumbnailFileReady(int id, int frameIndex, QString fileName) {
    emit thumbnailFileReady(id, frameIndex, fileName);
}

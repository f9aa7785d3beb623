#include "kavro/zevidazaraz/ZevidazarazPlugin.h"

#include <QtCore/QByteArray>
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
#include "kavro/playerapp/EnginePageObjects.h"
#include "kavro/playerplugin/AppThumbnailPlaylistThread.h"
#include "kavro/playerplugin/KavroEditQtPlayer.h"
#include "kavro/playerplugin/KavroEditQtVisualizer.h"
#include "kavro/playersurface/AppOpenGLWidget.h"
#include "kavro/render/SXGlobalOpenGLContext.h"
#include "kavro/zevidazaraz/QtMusicServiceMsgBusProxy.h"

namespace {

const char* const kPluginName = "KavroStoryPlugin";
const char* const kBusClientId = "zevidazaraz";
const char* const kAnalyticsName = "playeranalytics";
constexpr int kDefaultBusPort = 1883;
// The size the image-filter probes time their pipelines at.
constexpr int kProbeWidth = 1920;
constexpr int kProbeHeight = 1080;
constexpr int kThumbnailWidth = 300;
constexpr int kThumbnailHeight = 150;
constexpr int kApostrophe = 39;

const char* const kSchema =
    "{'$schema':'http://json-schema.org/draft-04/schema#',"
    "'title':'KavroApp Zevidazaraz Plugin Configuration',"
    "'type':'object',"
    "'properties':{'property':{'description':'<description of property in string format>',"
    "'type':'<property data type>'}}}";

}  // namespace

ZevidazarazPlugin::ZevidazarazPlugin(KavroHost* host, QWidget* parent)
    : KavroWebView(host, parent, QString::fromUtf8(kPluginName)),
      mEngine(std::make_unique<EnginePageObjects>()),
      mBus(std::make_unique<PVMsgBus>(kBusClientId, "127.0.0.1", kDefaultBusPort)) {
    page()->mainFrame()->setScrollBarPolicy(Qt::Horizontal, Qt::ScrollBarAlwaysOff);
    page()->mainFrame()->setScrollBarPolicy(Qt::Vertical, Qt::ScrollBarAlwaysOff);
    connect(this, &ZevidazarazPlugin::startGLWidget, this, &ZevidazarazPlugin::createGLWidget, Qt::QueuedConnection);
    mThumbnails = new AppThumbnailPlaylistThread(this, kThumbnailWidth, kThumbnailHeight);
    mThumbnails->start(QThread::InheritPriority);
}

ZevidazarazPlugin::~ZevidazarazPlugin() {
    // Replies still on their way are dropped with the session, before any
    // object they would reach goes.
    if (mBus && mBus->connected()) {
        mBus->disconnect();
    }
    if (mThumbnails) {
        mThumbnails->stopThumbnailGeneration();
        delete mThumbnails;
    }
    delete mMusicPage;
    mEngine.reset();
    delete mSurface;
    // Scheduled by cleanup, but the event loop may have ended since.
    delete mRetiredSurface.data();
    mBus.reset();
}

QString ZevidazarazPlugin::getHtmlIndex() {
    return QStringLiteral("/kavro/html/zevidazaraz.html");
}

QString ZevidazarazPlugin::getResourceKey() {
    return QStringLiteral("qrc-storyteller");
}

const char* ZevidazarazPlugin::getPluginName() {
    static const QByteArray name = QByteArray(kPluginName);
    return name.constData();
}

void ZevidazarazPlugin::setApplicationArguments(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const QLatin1String arg(argv[i]);
        if (arg == QLatin1String("-qrc-storyteller")) {
            if (i + 1 < argc) {
                mRoot = QString::fromUtf8(argv[i + 1]);
                mPageFromFolder = true;
            }
            break;
        }
        if (arg == QLatin1String("-kil-fast")) {
            mFastRunMode = true;
        }
    }
    if (KavroHost* host = getKavroHost()) {
        host->addResourceRoot(getResourceKey(), mRoot);
    }
}

void ZevidazarazPlugin::loadUi(std::map<QString, QString>& roots) {
    if (getUiLoaded()) {
        return;
    }
    emit startGLWidget();
    KavroWebView::loadUi(roots);
}

void ZevidazarazPlugin::RefreshGLSurface() {
    if (mEngine && mEngine->player()) {
        mEngine->player()->RefreshVideo();
    }
}

void ZevidazarazPlugin::createServices() {
    kil_pipeline_suggest_runmode_fast(kProbeWidth, kProbeHeight);
    if (kil_opengl_context* shared = hostSharedContext()) {
        // An EGL context carries its display: there is no display to hand on.
        SXGlobalOpenGLContext::setAppSharedContext(kil_opengl_context_get(shared), nullptr);
    }
    if (mFastRunMode) {
        kil_pipeline_suggest_runmode_fast(kProbeWidth, kProbeHeight);
    } else {
        kil_pipeline_suggest_runmode(nullptr);
    }

    mEngine->create(page()->mainFrame(), mBus.get(), mSurface, mCommandPlaylist, kAnalyticsName,
                    static_cast<Kavro::Analytics::Desktop::AnalyticsServiceCallbackInterface*>(this));
    if (mBus && !mMusicPage) {
        mMusicPage = new QtMusicServiceMsgBusProxy(page()->mainFrame(), mBus.get());
    }
}

kil_opengl_context* ZevidazarazPlugin::hostSharedContext() {
    if (!mHostContextChecked) {
        mHostContextChecked = true;
        mHostContext = ProbeHostSharedContext(getKavroHost());
    }
    return mHostContext;
}

void ZevidazarazPlugin::createGLWidget() {
    if (mSurface) {
        return;
    }
    setOpenGLWidget(MakeDrawingSurface(window(), hostSharedContext(), this));
    // Added now, and again whenever the page's window is cleared by a new
    // document.
    connect(page()->mainFrame(), &QWebFrame::javaScriptWindowObjectCleared, this, &ZevidazarazPlugin::addSurfaceObjects,
            Qt::UniqueConnection);
    addSurfaceObjects();
}

void ZevidazarazPlugin::addSurfaceObjects() {
    AddSurfaceObjects(page()->mainFrame(), mSurface, mThumbnails);
}

KavroEditQtPlayer* ZevidazarazPlugin::getQtPlayer() const {
    return mEngine ? mEngine->player() : nullptr;
}

void ZevidazarazPlugin::setOpenGLWidget(AppOpenGLWidget* surface) {
    mSurface = surface;
    if (mEngine->visualizer() && surface) {
        mEngine->visualizer()->setOpenGLWidget(surface);
    }
}

void ZevidazarazPlugin::showPlugin(const QString& json) {
    if (mSurface) {
        mSurface->setSuppressed(false);
    }
    emit onPluginShow(json);
}

void ZevidazarazPlugin::hideEvent(QHideEvent* e) {
    if (mSurface) {
        mSurface->setSuppressed(true);
    }
    KavroWebView::hideEvent(e);
}

void ZevidazarazPlugin::getConfigurationJSONSchema(QString& out) {
    if (KavroHost* host = getKavroHost()) {
        host->normalizeJsonQuotes(QString::fromUtf8(kSchema), out, kApostrophe);
    }
}

void ZevidazarazPlugin::getPreferences(QString& out) {
    out = QStringLiteral("{}");
}

int ZevidazarazPlugin::setPreferences(const QString&) {
    return 0;
}

void ZevidazarazPlugin::uiReady() {
    if (mBus && !mBus->connected()) {
        mBus->setPort(busPort);
        mBus->connect();
    }
}

void ZevidazarazPlugin::cleanup() {
    if (mBus) {
        mBus->disconnect();
    }
    if (mEngine->player()) {
        mEngine->player()->SetPlaySpeed(0);
    }
    if (mSurface) {
        // The visualizer lets go of the surface first: no later refresh or
        // page call may draw into a surface about to go.
        if (mEngine->visualizer()) {
            mEngine->visualizer()->detachOpenGLWidget();
        }
        mSurface->deleteLater();
        mRetiredSurface = mSurface;
        mSurface = nullptr;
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

bool ZevidazarazPlugin::event(QEvent* e) {
    if (e->type() == QEvent::KeyRelease && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) {
        return keyEvent(static_cast<QKeyEvent*>(e));
    }
    return KavroWebView::event(e);
}

// --- Full screen ---

bool ZevidazarazPlugin::isFullScreenPlayer() {
    return mSurface && mSurface->isFullScreen();
}

void ZevidazarazPlugin::enterFullScreenPlayer() {
    if (!mSurface || isFullScreenPlayer()) {
        return;
    }
    window()->showFullScreen();
    mSurface->setFullScreen(true);
}

void ZevidazarazPlugin::exitFullScreenPlayer() {
    if (!isFullScreenPlayer()) {
        return;
    }
    window()->showNormal();
    mSurface->setFullScreen(false);
    emit exitFullScreenMode();
}

// --- Objects for the page ---

QObject* ZevidazarazPlugin::opengl() {
    return mSurface;
}

QObject* ZevidazarazPlugin::touch() {
    return nullptr;
}

QObject* ZevidazarazPlugin::thumbnail() {
    qWarning("Warning: thumbnail() is deprecated. We should use thumbnailGenerator() instead.");
    return nullptr;
}

void ZevidazarazPlugin::requestFileThumbnail(int, int, QString) {
    qWarning("Warning: requestFileThumbnail() is deprecated. We should use thumbnailGenerator() instead.");
}

void ZevidazarazPlugin::requestPixmapThumbnail(int, int) {
    qWarning("Warning: requestPixmapThumbnail() is deprecated. We should use thumbnailGenerator() instead.");
}

void ZevidazarazPlugin::clearThumbnailRequests() {
    qWarning("Warning: clearThumbnailRequests() is deprecated. We should use thumbnailGenerator() instead.");
}

void ZevidazarazPlugin::acceptThumbnailImageReady(int, int, QImage*) {}

QObject* ZevidazarazPlugin::thumbnailGenerator() {
    return mThumbnails;
}

void ZevidazarazPlugin::acceptThumbnailGenerationReady(QString jsRequestId, QImage* image) {
    emit thumbnailGenerationReady(jsRequestId, ThumbnailJpegBase64(image));
}

void ZevidazarazPlugin::issueThumbnailFileReady(int id, int frameIndex, QString fileName) {
    emit thumbnailFileReady(id, frameIndex, fileName);
}

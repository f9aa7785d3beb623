#include "kavro/playerapp/SurfaceWebKitPlugin.h"

#include <QtGui/QImage>
#include <QtGui/QKeyEvent>
#include <QtGui/QPixmap>
#include <QtWebKitWidgets/QWebFrame>
#include <QtWebKitWidgets/QWebPage>

#include "kavro/kil/kil_opengl_context.h"
#include "kavro/kil/kil_pipeline.h"
#include "kavro/playerapp/EnginePageObjects.h"
#include "kavro/playerplugin/AppThumbnailPlaylistThread.h"
#include "kavro/playerplugin/KavroEditQtPlayer.h"
#include "kavro/playerplugin/KavroEditQtVisualizer.h"
#include "kavro/playersurface/AppOpenGLWidget.h"
#include "kavro/render/SXGlobalOpenGLContext.h"

namespace {

const char* const kAnalyticsName = "playeranalytics";
// The size the image-filter probes time their pipelines at.
constexpr int kProbeWidth = 1920;
constexpr int kProbeHeight = 1080;
constexpr int kThumbnailWidth = 300;
constexpr int kThumbnailHeight = 150;

}  // namespace

SurfaceWebKitPlugin::SurfaceWebKitPlugin(KavroHost* host, QWidget* parent, const Description& description)
    : WebKitPlugin(host, parent, description), mEngine(std::make_unique<EnginePageObjects>()) {
    page()->mainFrame()->setScrollBarPolicy(Qt::Horizontal, Qt::ScrollBarAlwaysOff);
    page()->mainFrame()->setScrollBarPolicy(Qt::Vertical, Qt::ScrollBarAlwaysOff);
    connect(this, &SurfaceWebKitPlugin::startGLWidget, this, &SurfaceWebKitPlugin::createGLWidget,
            Qt::QueuedConnection);
    mThumbnails = new AppThumbnailPlaylistThread(this, kThumbnailWidth, kThumbnailHeight);
    mThumbnails->start(QThread::InheritPriority);
}

SurfaceWebKitPlugin::~SurfaceWebKitPlugin() {
    // Replies still on their way are dropped with the session, before any
    // object they would reach goes.
    leaveBus();
    if (mThumbnails) {
        mThumbnails->stopThumbnailGeneration();
        delete mThumbnails;
        mThumbnails = nullptr;
    }
    mEngine.reset();
    delete mSurface;
    // Scheduled by cleanup, but the event loop may have ended since.
    delete mRetiredSurface.data();
    releaseBus();
}

void SurfaceWebKitPlugin::loadUi(std::map<QString, QString>& roots) {
    if (getUiLoaded()) {
        return;
    }
    emit startGLWidget();
    WebKitPlugin::loadUi(roots);
}

int SurfaceWebKitPlugin::createEngine(bool fastProbe, const QString& commandPlaylist) {
    kil_pipeline_suggest_runmode_fast(kProbeWidth, kProbeHeight);
    if (kil_opengl_context* shared = hostSharedContext()) {
        // An EGL context carries its display: there is no display to hand on.
        SXGlobalOpenGLContext::setAppSharedContext(kil_opengl_context_get(shared), nullptr);
    }
    const int runMode = fastProbe ? kil_pipeline_suggest_runmode_fast(kProbeWidth, kProbeHeight)
                                  : kil_pipeline_suggest_runmode(nullptr);
    mEngine->create(page()->mainFrame(), bus(), mSurface, commandPlaylist, kAnalyticsName,
                    static_cast<Kavro::Analytics::Desktop::AnalyticsServiceCallbackInterface*>(this));
    return runMode;
}

kil_opengl_context* SurfaceWebKitPlugin::hostSharedContext() {
    if (!mHostContextChecked) {
        mHostContextChecked = true;
        mHostContext = ProbeHostSharedContext(getKavroHost());
    }
    return mHostContext;
}

void SurfaceWebKitPlugin::createGLWidget() {
    if (mSurface) {
        return;
    }
    setOpenGLWidget(MakeDrawingSurface(window(), hostSharedContext(), this));
    // Added now, and again whenever the page's window is cleared by a new
    // document, so that a document made after this pass still finds them.
    // Connected only once they are on the window: adding them may be what
    // makes the current document's window, whose clearing must not add
    // them a second time.
    addSurfaceObjects();
    connect(page()->mainFrame(), &QWebFrame::javaScriptWindowObjectCleared, this,
            &SurfaceWebKitPlugin::addSurfaceObjects, Qt::UniqueConnection);
}

void SurfaceWebKitPlugin::addSurfaceObjects() {
    AddSurfaceObjects(page()->mainFrame(), mSurface, mThumbnails);
}

KavroEditQtPlayer* SurfaceWebKitPlugin::getQtPlayer() const {
    return mEngine ? mEngine->player() : nullptr;
}

void SurfaceWebKitPlugin::setOpenGLWidget(AppOpenGLWidget* surface) {
    mSurface = surface;
    if (mEngine->visualizer() && surface) {
        mEngine->visualizer()->setOpenGLWidget(surface);
    }
}

void SurfaceWebKitPlugin::showPlugin(const QString& json) {
    if (mSurface) {
        mSurface->setSuppressed(false);
    }
    WebKitPlugin::showPlugin(json);
}

void SurfaceWebKitPlugin::hideEvent(QHideEvent* e) {
    if (mSurface) {
        mSurface->setSuppressed(true);
    }
    WebKitPlugin::hideEvent(e);
}

void SurfaceWebKitPlugin::cleanup() {
    WebKitPlugin::cleanup();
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

bool SurfaceWebKitPlugin::event(QEvent* e) {
    if (e->type() == QEvent::KeyRelease && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) {
        return keyEvent(static_cast<QKeyEvent*>(e));
    }
    return WebKitPlugin::event(e);
}

// --- Objects for the page ---

QObject* SurfaceWebKitPlugin::opengl() {
    return mSurface;
}

QObject* SurfaceWebKitPlugin::thumbnail() {
    qWarning("Warning: thumbnail() is deprecated. We should use thumbnailGenerator() instead.");
    return nullptr;
}

void SurfaceWebKitPlugin::requestFileThumbnail(int, int, QString) {
    qWarning("Warning: requestFileThumbnail() is deprecated. We should use thumbnailGenerator() instead.");
}

void SurfaceWebKitPlugin::requestPixmapThumbnail(int, int) {
    qWarning("Warning: requestPixmapThumbnail() is deprecated. We should use thumbnailGenerator() instead.");
}

void SurfaceWebKitPlugin::clearThumbnailRequests() {
    qWarning("Warning: clearThumbnailRequests() is deprecated. We should use thumbnailGenerator() instead.");
}

void SurfaceWebKitPlugin::acceptThumbnailImageReady(int, int, QImage*) {}

QObject* SurfaceWebKitPlugin::thumbnailGenerator() {
    return mThumbnails;
}

void SurfaceWebKitPlugin::acceptThumbnailGenerationReady(QString jsRequestId, QImage* image) {
    emit thumbnailGenerationReady(jsRequestId, ThumbnailJpegBase64(image));
}

void SurfaceWebKitPlugin::issueThumbnailFileReady(int id, int frameIndex, QString fileName) {
    emit thumbnailFileReady(id, frameIndex, fileName);
}

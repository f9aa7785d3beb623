#include "kavro/playerapp/EnginePageObjects.h"

#include <QtCore/QBuffer>
#include <QtCore/QByteArray>
#include <QtGui/QImage>
#include <QtWebKitWidgets/QWebFrame>

#include "kavro/analytics/AnalyticsMsgBusProxy.h"
#include "kavro/appcommon/PVUserSettingsObj.h"
#include "kavro/host/KavroHost.h"
#include "kavro/kil/kil_opengl_context.h"
#include "kavro/player/clipshare/QtClipnShare.h"
#include "kavro/player/jobs/qt/QtExportServiceMsgBusProxy.h"
#include "kavro/playerplugin/AppThumbnailPlaylistThread.h"
#include "kavro/playerplugin/KavroEditQtAudiblizer.h"
#include "kavro/playerplugin/KavroEditQtGlobalStatics.h"
#include "kavro/playerplugin/KavroEditQtMediaMetadata.h"
#include "kavro/playerplugin/KavroEditQtPlayer.h"
#include "kavro/playerplugin/KavroEditQtVisualizer.h"
#include "kavro/playersurface/AppOpenGLWidget.h"
#include "kavro/pluginshell/PageSurface.h"
#include "kavro/proxies/qt/QtAlertServiceMsgBusProxy.h"
#include "kavro/proxies/qt/QtIdentityMsgBusProxy.h"
#include "kavro/render/SXGlobalOpenGLContext.h"

namespace {

// The visual renderer's pipeline affinity: 3 automatic, 1 CPU only.
constexpr int kPipelineAutomatic = 3;
constexpr int kPipelineCpu = 1;
constexpr int kPlayHeadPeriodMs = 50;

}  // namespace

EnginePageObjects::EnginePageObjects() = default;

EnginePageObjects::~EnginePageObjects() {
    if (mClipnShare) {
        mClipnShare->SetMediaServiceInterface(nullptr);
        mClipnShare->SetShareServiceInterface(nullptr);
        mClipnShare.reset();
    }
    // Each plain proxy before the page object it calls back.
    mMedia.reset();
    mShare.reset();
    mAnalytics.reset();
    mIdentityPage.reset();
    mExportPage.reset();
    mPlayer.reset();
    mAudio.reset();
    mStatics.reset();
    mMetadata.reset();
    mVisualizer.reset();
    mAlertPage.reset();
}

void EnginePageObjects::create(QWebFrame* frame, PVMsgBus* bus, AppOpenGLWidget* surface,
                               const QString& commandPlaylist, const char* analyticsName,
                               Kavro::Analytics::Desktop::AnalyticsServiceCallbackInterface* callback) {
    if (!mAudio) {
        mAudio = std::make_unique<KavroEditQtAudiblizer>(frame);
    }
    if (!mStatics) {
        mStatics = std::make_unique<KavroEditQtGlobalStatics>(frame);
        std::shared_ptr<PVUserSettingsObj> settings = GetActiveSettingsObj();
        const bool hardware = !settings || !settings->ValueExistsForKey("UseHardwareAcceleration") ||
                              settings->ValueForKeyBool("UseHardwareAcceleration");
        mStatics->AcquireStatics(hardware ? kPipelineAutomatic : kPipelineCpu);
    }
    if (!mMetadata) {
        mMetadata = std::make_unique<KavroEditQtMediaMetadata>(frame);
    }
    if (!mPlayer) {
        mPlayer = std::make_unique<KavroEditQtPlayer>(frame);
        if (!commandPlaylist.isEmpty()) {
            mPlayer->setJSONCommandArg(commandPlaylist);
        }
        mPlayer->SetPlayHeadLocationNotificationPeriodMilliseconds(kPlayHeadPeriodMs);
    }
    if (!mVisualizer) {
        mVisualizer = std::make_unique<KavroEditQtVisualizer>(frame, surface);
    }
    if (bus) {
        if (!mAlertPage) {
            mAlertPage = std::make_unique<QtAlertServiceMsgBusProxy>(frame, bus);
        }
        mMedia.create(frame, bus);
        mShare.create(frame, bus);
        // The identity page object brings its own identity proxy, with
        // itself as the callback.
        if (!mIdentityPage) {
            mIdentityPage = std::make_unique<QtIdentityMsgBusProxy>(frame, bus);
        }
        if (!mClipnShare) {
            mClipnShare = std::make_unique<QtClipnShare>(frame, bus);
            mClipnShare->SetMediaServiceInterface(mMedia.proxy());
            mClipnShare->SetShareServiceInterface(mShare.proxy());
        }
        if (!mAnalytics) {
            mAnalytics =
                std::make_unique<Kavro::Analytics::Desktop::AnalyticsMsgBusProxy>(bus, analyticsName, callback);
        }
        mPlayer->setAnalyticsProxy(mAnalytics.get());
        mClipnShare->SetAnalyticsProxy(mAnalytics.get());
    }
    if (!mExportPage) {
        mExportPage = std::make_unique<QtExportServiceMsgBusProxy>(frame, bus);
    }
}

kil_opengl_context* ProbeHostSharedContext(KavroHost* host) {
    kil_opengl_context* shared = host ? host->getSharedOpenGLContext() : nullptr;
    // A failed share is answered by the player's own context: not an error
    // to print.
    kil_opengl_context* probe = shared ? kil_opengl_context_try_create(shared) : nullptr;
    if (!probe) {
        return nullptr;
    }
    kil_opengl_context_destroy(probe);
    return shared;
}

AppOpenGLWidget* MakeDrawingSurface(QWidget* window, kil_opengl_context* shared, KavroWebView* view) {
    auto* surface = new AppOpenGLWidget(window, shared ? shared : SXGlobalOpenGLContext::instance()->openGLContext());
    surface->setWebView(view);
    return surface;
}

void AddSurfaceObjects(QWebFrame* frame, AppOpenGLWidget* surface, AppThumbnailPlaylistThread* thumbnails) {
    // Behind their page surfaces: the page can neither delete the surface
    // nor stop the thumbnail thread.
    pluginshell::AddWindowObject(frame, QStringLiteral("KavroOpenGL"), surface);
    pluginshell::AddWindowObject(frame, QStringLiteral("KavroThumbnailGenerator"), thumbnails);
}

QString ThumbnailJpegBase64(QImage* image) {
    const std::unique_ptr<QImage> owned(image);
    QByteArray bytes;
    if (owned && !owned->isNull()) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        owned->save(&buffer, "JPG");
    }
    return QString::fromLatin1(bytes.toBase64());
}

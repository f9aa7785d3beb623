// EnginePageObjects: the native objects that the player and storyteller
// plug-ins both put in their pages' windows, made and torn down alike: the
// player's engine page objects ("KavroEditAudibilizer",
// "KavroEditGlobalStatics", "KavroEditMediaMetadata", "KavroEditPlayer",
// "KavroEditVisualizer"), the export object ("KavroExportService") and, on a
// bus, the alert, media, share, identity and clip export objects with the
// plain media and share proxies and the analytics client. Also the steps
// around the drawing surface that both plug-ins take.
//
// Ownership: owns every object it made. The frame, the bus, the surface
// and the analytics callback are the plug-in's; the bus must outlive this.
// Threading: GUI thread. The destructor takes each plain proxy and the
// clip export object off its page object before either goes, so no event
// thread calls into an object already gone.
#pragma once

#include <QtCore/QString>

#include <memory>

#include "kavro/proxies/MediaServiceMsgBusProxy.h"
#include "kavro/proxies/ShareServiceMsgBusProxy.h"
#include "kavro/proxies/qt/LinkedPageObject.h"
#include "kavro/proxies/qt/QtMediaServiceMsgBusProxy.h"
#include "kavro/proxies/qt/QtShareServiceMsgBusProxy.h"

struct kil_opengl_context;
class AppOpenGLWidget;
class AppThumbnailPlaylistThread;
class KavroEditQtAudiblizer;
class KavroEditQtGlobalStatics;
class KavroEditQtMediaMetadata;
class KavroEditQtPlayer;
class KavroEditQtVisualizer;
class KavroHost;
class KavroWebView;
class PVMsgBus;
class QImage;
class QWebFrame;
class QWidget;
class QtAlertServiceMsgBusProxy;
class QtClipnShare;
class QtExportServiceMsgBusProxy;
class QtIdentityMsgBusProxy;
namespace Kavro::Analytics::Desktop {
class AnalyticsMsgBusProxy;
class AnalyticsServiceCallbackInterface;
}  // namespace Kavro::Analytics::Desktop

class EnginePageObjects {
public:
    EnginePageObjects();
    ~EnginePageObjects();
    EnginePageObjects(const EnginePageObjects&) = delete;
    EnginePageObjects& operator=(const EnginePageObjects&) = delete;

    // Makes each object that does not exist yet, in page order: audio
    // output, statics (pipeline 3, or 1 when the user setting
    // "UseHardwareAcceleration" is false), metadata, player (handed
    // commandPlaylist when it is not empty; play-head notices every 50 ms),
    // visualizer (bound to surface, which may be null); with a bus the
    // alert, media, share and identity objects, the clip export object and
    // the analytics client `analyticsName` (handed to the player and the
    // clip export object); the export object always.
    void create(QWebFrame* frame, PVMsgBus* bus, AppOpenGLWidget* surface, const QString& commandPlaylist,
                const char* analyticsName, Kavro::Analytics::Desktop::AnalyticsServiceCallbackInterface* callback);

    KavroEditQtPlayer* player() const { return mPlayer.get(); }
    KavroEditQtVisualizer* visualizer() const { return mVisualizer.get(); }
    Kavro::Analytics::Desktop::AnalyticsMsgBusProxy* analytics() const { return mAnalytics.get(); }

private:
    std::unique_ptr<KavroEditQtAudiblizer> mAudio;
    std::unique_ptr<KavroEditQtGlobalStatics> mStatics;
    std::unique_ptr<KavroEditQtMediaMetadata> mMetadata;
    std::unique_ptr<KavroEditQtPlayer> mPlayer;
    std::unique_ptr<KavroEditQtVisualizer> mVisualizer;
    LinkedPageObject<QtMediaServiceMsgBusProxy, MediaServiceMsgBusProxy, PVMediaServiceInterface> mMedia{
        &QtMediaServiceMsgBusProxy::SetMediaServiceInterface};
    LinkedPageObject<QtShareServiceMsgBusProxy, ShareServiceMsgBusProxy, ShareServiceInterface> mShare{
        &QtShareServiceMsgBusProxy::SetShareServiceInterface};
    std::unique_ptr<QtExportServiceMsgBusProxy> mExportPage;
    std::unique_ptr<Kavro::Analytics::Desktop::AnalyticsMsgBusProxy> mAnalytics;
    std::unique_ptr<QtIdentityMsgBusProxy> mIdentityPage;
    std::unique_ptr<QtAlertServiceMsgBusProxy> mAlertPage;
    std::unique_ptr<QtClipnShare> mClipnShare;
};

// The host's shared OpenGL context when a context of this plug-in can share
// with it, else null (a host whose OpenGL layer is not the plug-in's own
// hands out a context nothing here can share with).
kil_opengl_context* ProbeHostSharedContext(KavroHost* host);

// Makes the drawing surface over the view's window with the shared context
// (the engine's own when null) and gives it the view.
AppOpenGLWidget* MakeDrawingSurface(QWidget* window, kil_opengl_context* shared, KavroWebView* view);

// Adds the surface as "KavroOpenGL" and the thumbnail thread as
// "KavroThumbnailGenerator" to the frame's window (each when not null).
void AddSurfaceObjects(QWebFrame* frame, AppOpenGLWidget* surface, AppThumbnailPlaylistThread* thumbnails);

// The image (owned from here on, and freed) as JPEG bytes at the default
// quality in Base64; empty text for a null image.
QString ThumbnailJpegBase64(QImage* image);

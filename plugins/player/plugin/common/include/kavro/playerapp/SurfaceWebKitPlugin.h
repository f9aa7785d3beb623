// SurfaceWebKitPlugin: what the player and storyteller plug-ins share on top
// of WebKitPlugin: the engine's drawing surface over the view's window (made
// on the first event-loop pass after loadUi, hidden while the view is hidden
// and released by cleanup), the thumbnail thread (started by the
// constructor), the player's engine page objects with the service, export
// and analytics objects (EnginePageObjects), the page objects of the surface
// ("KavroOpenGL", "KavroThumbnailGenerator") and the thumbnail slots the
// page calls. Escape's release goes to keyEvent; the page shows no scroll
// bars.
//
// The concrete plug-in gives its keys (keyEvent), its full screen and its
// redraw, and makes the engine objects in createServices through
// createEngine.
//
// Ownership: everything listed above is owned. The host, and the objects it
// hands out, are borrowed and outlive the view.
// Threading: GUI thread only. The proxies and the analytics client run their
// own event threads; their replies reach the page through the page objects.
// Destruction: the concrete plug-in leaves the bus (leaveBus) and frees its
// own objects first; then the thumbnail thread stops, the engine objects go,
// then the surfaces and last the bus.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>

#include <map>
#include <memory>

#include "kavro/analytics/AnalyticsServiceCallbackInterface.h"
#include "kavro/pluginbase/WebKitPlugin.h"

struct kil_opengl_context;
class AppOpenGLWidget;
class AppThumbnailPlaylistThread;
class EnginePageObjects;
class KavroEditQtPlayer;
class QImage;
class QKeyEvent;
class QPixmap;

class SurfaceWebKitPlugin : public WebKitPlugin, public Kavro::Analytics::Desktop::AnalyticsServiceCallbackInterface {
    Q_OBJECT
public:
    SurfaceWebKitPlugin(KavroHost* host, QWidget* parent, const Description& description);
    ~SurfaceWebKitPlugin() override;

    // Asks for the surface on the next event-loop pass, then loads the page
    // once.
    void loadUi(std::map<QString, QString>& roots) override;
    // Shows the surface again, then passes json on to the page.
    void showPlugin(const QString& json) override;
    // Leaves the bus, stops playback, lets the visualizer go of the surface
    // and releases the surface.
    void cleanup() override;
    // Returns: true for the keys the plug-in handles.
    virtual bool keyEvent(QKeyEvent* event) = 0;
    void windowSizeChanged() override {}

    // The surface (null before the first event-loop pass after loadUi and
    // after cleanup).
    AppOpenGLWidget* getOpenGLWidget() const { return mSurface; }
    // Makes surface the drawing surface and binds the visualizer to it.
    void setOpenGLWidget(AppOpenGLWidget* surface);
    // Null before createServices.
    KavroEditQtPlayer* getQtPlayer() const;
    void issueThumbnailFileReady(int id, int frameIndex, QString fileName);

signals:
    void exitFullScreenMode();
    void startGLWidget();
    void thumbnailFileReady(int id, int frameIndex, QString fileName);
    void thumbnailPixmapReady(int id, int frameIndex, QPixmap pixmap);
    void thumbnailGenerationReady(QString jsRequestId, QString jpgbytes);

public slots:
    QObject* opengl();
    QObject* thumbnail();
    void requestFileThumbnail(int id, int frameIndex, QString fileName);
    void requestPixmapThumbnail(int id, int frameIndex);
    void clearThumbnailRequests();
    void acceptThumbnailImageReady(int id, int frameIndex, QImage* image);
    QObject* thumbnailGenerator();
    // The thumbnail thread's delivery: the image (owned from here on) goes
    // to the page as JPEG bytes in Base64; a null image sends empty text.
    void acceptThumbnailGenerationReady(QString jsRequestId, QImage* image);

protected:
    bool event(QEvent* e) override;
    void hideEvent(QHideEvent* e) override;

    // The engine's part of createServices: runs the image-filter library's
    // fast run-mode probe, hands the host's shared OpenGL context to the
    // engine, records the run mode (the fast probe again when fastProbe,
    // else the full one) and makes the engine page objects that are absent,
    // handing the player commandPlaylist. Returns: the recorded run mode.
    int createEngine(bool fastProbe, const QString& commandPlaylist);
    EnginePageObjects& engine() const { return *mEngine; }

private slots:
    void createGLWidget();
    void addSurfaceObjects();

private:
    // The host's shared OpenGL context when a context of this plug-in can
    // share with it, else null; checked once.
    kil_opengl_context* hostSharedContext();

    AppOpenGLWidget* mSurface = nullptr;        // owned
    QPointer<AppOpenGLWidget> mRetiredSurface;  // scheduled for deletion by cleanup
    std::unique_ptr<EnginePageObjects> mEngine;
    AppThumbnailPlaylistThread* mThumbnails = nullptr;  // owned
    kil_opengl_context* mHostContext = nullptr;         // the host's
    bool mHostContextChecked = false;
};

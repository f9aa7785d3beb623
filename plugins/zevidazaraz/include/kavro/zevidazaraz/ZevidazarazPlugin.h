// ZevidazarazPlugin: the storyteller plug-in ("zevidazaraz.kavro"): the web
// view that shows the story-building page ("/kavro/html/zevidazaraz.html"
// under "qrc-storyteller") and the KavroPlugin the host drives. It owns the
// plug-in's bus connection (client "zevidazaraz"), the engine's drawing
// surface (made on the first event-loop pass after loadUi), the thumbnail
// thread, the player's engine page objects, the service page objects with
// their plain proxies, the export objects, the analytics client
// ("playeranalytics") and the music-service object. It sets up no log of
// its own and adds nothing to stories: they live in the page.
//
// Full screen: the window holding the drawing surface goes full screen on
// its monitor and the surface covers it.
//
// Ownership: everything listed above is owned. The host is borrowed and
// outlives the plug-in.
// Threading: GUI thread only. The proxies and the analytics client run
// their own event threads; their replies reach the page through the page
// objects. Destruction leaves the bus first (when still connected), so that
// no late reply reaches an object already gone.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>

#include <map>
#include <memory>

#include "kavro/analytics/AnalyticsServiceCallbackInterface.h"
#include "kavro/pluginshell/KavroWebView.h"

struct kil_opengl_context;
class AppOpenGLWidget;
class AppThumbnailPlaylistThread;
class EnginePageObjects;
class KavroEditQtPlayer;
class PVMsgBus;
class QImage;
class QKeyEvent;
class QPixmap;
class QtMusicServiceMsgBusProxy;

class ZevidazarazPlugin : public KavroWebView, public Kavro::Analytics::Desktop::AnalyticsServiceCallbackInterface {
    Q_OBJECT
public:
    ZevidazarazPlugin(KavroHost* host, QWidget* parent);
    ~ZevidazarazPlugin() override;

    // KavroPlugin and KavroWebView.
    void loadUi(std::map<QString, QString>& roots) override;
    QString getHtmlIndex() override;
    QString getResourceKey() override;
    void RefreshGLSurface() override;
    void createServices() override;
    void setApplicationArguments(int argc, char** argv) override;
    const char* getPluginName() override;
    void showPlugin(const QString& json) override;
    void getConfigurationJSONSchema(QString& out) override;
    void getPreferences(QString& out) override;
    int setPreferences(const QString& json) override;
    void uiReady() override;
    // Stops playback, lets the visualizer go of the drawing surface and
    // releases the surface, after leaving the bus.
    void cleanup() override;
    // Returns: true for Space (which, in full screen, triggers the host's
    // "playPauseMenuItem"), false for every other key.
    virtual bool keyEvent(QKeyEvent* event);
    void windowSizeChanged() override {}

    // The surface (null before the first event-loop pass after loadUi and
    // after cleanup).
    AppOpenGLWidget* getOpenGLWidget() const { return mSurface; }
    // Makes surface the drawing surface and binds the visualizer to it.
    void setOpenGLWidget(AppOpenGLWidget* surface);
    KavroEditQtPlayer* getQtPlayer() const;
    void issueThumbnailFileReady(int id, int frameIndex, QString fileName);

signals:
    void onPluginShow(const QString& pluginConfigurationJSONStringOut) override;
    void onPluginHide() override;
    void exitFullScreenMode();
    void startGLWidget();
    void thumbnailFileReady(int id, int frameIndex, QString fileName);
    void thumbnailPixmapReady(int id, int frameIndex, QPixmap pixmap);
    void thumbnailGenerationReady(QString jsRequestId, QString imagebytes);

public slots:
    QObject* opengl();
    QObject* touch();
    QObject* thumbnail();
    bool isFullScreenPlayer();
    void enterFullScreenPlayer();
    void exitFullScreenPlayer();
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
    QtMusicServiceMsgBusProxy* mMusicPage = nullptr;
    std::unique_ptr<PVMsgBus> mBus;
    bool mPageFromFolder = false;
    bool mFastRunMode = true;
    AppThumbnailPlaylistThread* mThumbnails = nullptr;  // owned
    QString mCommandPlaylist;                           // always empty here
    QString mRoot = QStringLiteral(":/");
    kil_opengl_context* mHostContext = nullptr;  // the host's
    bool mHostContextChecked = false;
};

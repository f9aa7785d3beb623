// AppWebView: the player plug-in ("player.kavro"): the web view that shows
// the player page ("/kavro/html/player.html" under "qrc-player") and the
// KavroPlugin the host drives. It owns the plug-in's bus connection (client
// "player"), the engine page objects, the service page objects with their
// plain proxies, the clip export object, the analytics client
// ("playeranalytics"), the drawing surface the engine draws video on (made
// on the first event-loop pass after loadUi) and the optional overlay view.
// It reads the plug-in's options, relays show and hide to the page, handles
// full screen and the transport keys.
//
// Ownership: everything listed above is owned. The host, and the objects it
// hands out, are borrowed and outlive the view.
// Threading: GUI thread only. The proxies and the analytics client run their
// own event threads; their replies reach the page through the page objects.
// Destruction leaves the bus first (when still connected), so that no late
// reply reaches an object already gone, then frees the objects in an order
// in which every plain proxy goes before the page object it calls back.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>

#include <map>
#include <memory>

#include "kavro/analytics/AnalyticsServiceCallbackInterface.h"
#include "kavro/playerapp/EnginePageObjects.h"
#include "kavro/pluginshell/KavroWebView.h"

struct kil_opengl_context;
class AppOpenGLWidget;
class AppOverlayWebView;
class AppThumbnailPlaylistThread;
class KavroEditQtPlayer;
class QImage;
class QKeyEvent;
class QPixmap;

class AppWebView : public KavroWebView, public Kavro::Analytics::Desktop::AnalyticsServiceCallbackInterface {
    Q_OBJECT
public:
    // The image-filter run modes as createServices records them.
    enum RunMode : int { kRunModeUnknown = 0, kRunModeCpu = 1, kRunModeOpenGL = 2, kRunModeCpuAlternative = 3 };

    AppWebView(KavroHost* host, QWidget* parent);
    ~AppWebView() override;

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
    void cleanup() override;
    // Returns: true for the keys the player handles (Space, Escape, Left,
    // Right), false for others.
    virtual bool keyEvent(QKeyEvent* event);
    void windowSizeChanged() override {}

    // The surface (null before the first event-loop pass after loadUi and
    // after cleanup).
    AppOpenGLWidget* getOpenGLWidget() const;
    // Makes surface the drawing surface and binds the visualizer object to it.
    void setOpenGLWidget(AppOpenGLWidget* surface);
    KavroEditQtPlayer* getQtPlayer() const { return mEngine->player(); }

    void issueThumbnailFileReady(int id, int frameIndex, QString fileName);

signals:
    void onPluginShow(const QString& pluginConfigurationJSONStringOut) override;
    void onPluginHide() override;
    void exitFullScreenMode();
    void enterFullScreenMode();
    void startGLWidget();
    void thumbnailFileReady(int id, int frameIndex, QString fileName);
    void thumbnailPixmapReady(int id, int frameIndex, QPixmap pixmap);
    void thumbnailGenerationReady(QString jsRequestId, QString jpgbytes);

public slots:
    QObject* opengl();
    QObject* touch();
    QObject* thumbnail();
    void showOverlay();
    void hideOverlay();
    void resizeOverlay();
    bool isFullScreenPlayer();
    void enterFullScreenPlayer();
    void exitFullScreenPlayer();
    void toggleFullScreenPlayer();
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
    void keyPressEvent(QKeyEvent* e) override;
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
    std::unique_ptr<EnginePageObjects> mEngine = std::make_unique<EnginePageObjects>();
    std::unique_ptr<PVMsgBus> mBus;
    bool mFastProbe = false;
    int mRunMode = kRunModeUnknown;
    std::unique_ptr<AppOverlayWebView> mOverlay;
    QString mPlaylistFileArg;
    QString mRoot = QStringLiteral(":/");
    AppThumbnailPlaylistThread* mThumbnails = nullptr;  // owned
    kil_opengl_context* mHostContext = nullptr;         // the host's
    bool mHostContextChecked = false;
};

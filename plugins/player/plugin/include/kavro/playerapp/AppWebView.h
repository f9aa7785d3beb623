// AppWebView: the player plug-in ("player.kavro"): the web view that shows
// the player page ("/kavro/html/player.html" under "qrc-player") and the
// KavroPlugin the host drives. On top of what it shares with the storyteller
// plug-in (SurfaceWebKitPlugin: the bus connection, here client "player",
// the drawing surface, the thumbnail thread, the engine, service, export and
// analytics page objects) it owns the optional overlay view. It reads the
// plug-in's options, plays the playlist of "-json-player" when shown,
// reports the image filter's run mode, handles full screen and the transport
// keys.
//
// Ownership: everything listed above is owned. The host, and the objects it
// hands out, are borrowed and outlive the view.
// Threading: GUI thread only. Destruction leaves the bus first, so that no
// late reply reaches an object already gone, then frees the overlay before
// the objects SurfaceWebKitPlugin frees.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>

#include <memory>

#include "kavro/playerapp/SurfaceWebKitPlugin.h"

class AppOverlayWebView;
class QKeyEvent;

class AppWebView : public SurfaceWebKitPlugin {
    Q_OBJECT
public:
    // The image-filter run modes as createServices records them.
    enum RunMode : int { kRunModeUnknown = 0, kRunModeCpu = 1, kRunModeOpenGL = 2, kRunModeCpuAlternative = 3 };

    AppWebView(KavroHost* host, QWidget* parent);
    ~AppWebView() override;

    // KavroPlugin and KavroWebView.
    void RefreshGLSurface() override;
    void createServices() override;
    void showPlugin(const QString& json) override;
    void uiReady() override;
    // Returns: true for the keys the player handles (Space, Escape, Left,
    // Right), false for others.
    bool keyEvent(QKeyEvent* event) override;

signals:
    void enterFullScreenMode();

public slots:
    QObject* touch();
    void showOverlay();
    void hideOverlay();
    void resizeOverlay();
    bool isFullScreenPlayer();
    void enterFullScreenPlayer();
    void exitFullScreenPlayer();
    void toggleFullScreenPlayer();

protected:
    // "-qrc-player" and "-json-player" each end the scan; "-kil-fast" before
    // them asks for the fast run-mode probe.
    QString readOptions(int argc, char** argv) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    bool mFastProbe = false;
    int mRunMode = kRunModeUnknown;
    std::unique_ptr<AppOverlayWebView> mOverlay;
    QString mPlaylistFileArg;
};

// ZevidazarazPlugin: the storyteller plug-in ("zevidazaraz.kavro"): the web
// view that shows the story-building page ("/kavro/html/zevidazaraz.html"
// under "qrc-storyteller") and the KavroPlugin the host drives. On top of
// what it shares with the player plug-in (SurfaceWebKitPlugin: the bus
// connection, here client "zevidazaraz", the drawing surface, the thumbnail
// thread, the engine, service, export and analytics page objects) it owns
// the music-service object. It sets up no log of its own and adds nothing to
// stories: they live in the page.
//
// Full screen: the window holding the drawing surface goes full screen on
// its monitor and the surface covers it.
//
// Ownership: everything listed above is owned. The host is borrowed and
// outlives the plug-in.
// Threading: GUI thread only. Destruction leaves the bus first, so that no
// late reply reaches an object already gone.
#pragma once

#include <QtCore/QObject>

#include "kavro/playerapp/SurfaceWebKitPlugin.h"

class QKeyEvent;
class QtMusicServiceMsgBusProxy;

class ZevidazarazPlugin : public SurfaceWebKitPlugin {
    Q_OBJECT
public:
    ZevidazarazPlugin(KavroHost* host, QWidget* parent);
    ~ZevidazarazPlugin() override;

    void RefreshGLSurface() override;
    void createServices() override;
    // Returns: true for Space (which, in full screen, triggers the host's
    // "playPauseMenuItem"), false for every other key.
    bool keyEvent(QKeyEvent* event) override;

public slots:
    QObject* touch();
    bool isFullScreenPlayer();
    void enterFullScreenPlayer();
    void exitFullScreenPlayer();

private:
    QtMusicServiceMsgBusProxy* mMusicPage = nullptr;
};

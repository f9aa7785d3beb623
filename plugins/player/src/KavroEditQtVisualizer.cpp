#include "kavro/playerplugin/KavroEditQtVisualizer.h"

#include "kavro/openglplayer/OpenGLWindow.h"
#include "kavro/player/SXMediaPlayerVisualizerOpenGL.h"
#include "kavro/playerplugin/KavroEditQtPlayer.h"

#include <algorithm>

KavroEditQtVisualizer::KavroEditQtVisualizer(QWebFrame* frame, OpenGLOpaquePlatformContext* surface)
    : KavroJSInteropQt(frame, "KavroEditVisualizer"), surface_(surface) {}

KavroEditQtVisualizer::~KavroEditQtVisualizer() {
    releaseFromHolders();
}

void KavroEditQtVisualizer::releaseFromHolders() {
    // The engine's drawing threads use the visualizer while a player holds it.
    for (const QPointer<KavroEditQtPlayer>& holder : std::vector<QPointer<KavroEditQtPlayer>>(holders_))
        if (holder)
            holder->RemoveVisualizer(this);
}

void KavroEditQtVisualizer::detachOpenGLWidget() {
    releaseFromHolders();
    visualizer_.reset();
    surface_ = nullptr;
}

void KavroEditQtVisualizer::addHolder(KavroEditQtPlayer* holder) {
    if (std::find(holders_.begin(), holders_.end(), holder) == holders_.end())
        holders_.emplace_back(holder);
}

void KavroEditQtVisualizer::removeHolder(KavroEditQtPlayer* holder) {
    holders_.erase(std::remove(holders_.begin(), holders_.end(), holder), holders_.end());
}

void KavroEditQtVisualizer::setOpenGLWidget(OpenGLOpaquePlatformContext* surface) {
    if (surface)
        surface_ = surface;
}

void KavroEditQtVisualizer::initialize() {
    if (visualizer_ || !surface_)
        return;
    OpenGLPlayerOSInitArgs_InSuppliedWindow window;
    window.platformContext = surface_;
    visualizer_.reset(SXMediaPlayerVisualizerOpenGL::Create(SXMediaPlayerVisualizerOpenGL::TYPE_STANDARD_2D, &window));
}

void KavroEditQtVisualizer::setPosition(int x, int y, int w, int h) {
    if (surface_)
        surface_->setWindowPos(float(x), float(y), float(w), float(h));
}

void KavroEditQtVisualizer::setVisible(bool value) {
    if (surface_)
        surface_->setVisible(value);
}

int KavroEditQtVisualizer::VerboseErrors(bool b) {
    verbose_ = b;
    return 0;
}

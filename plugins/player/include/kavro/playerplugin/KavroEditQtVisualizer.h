// KavroEditQtVisualizer: the page object "KavroEditVisualizer", the engine's
// video output drawn on the plug-in's drawing surface, which the page places
// and shows. The page hands it to the player facade (AddVisualizer).
//
// Ownership: owns the engine visualizer (made by initialize); the drawing
// surface is the plug-in view's and is bound later (setOpenGLWidget). The
// player facades holding the engine visualizer are remembered; before it is
// destroyed each takes it out of its engine.
// Threading: GUI thread; the engine's drawing thread uses the engine
// visualizer while a player holds it.
#pragma once

#include <QtCore/QPointer>

#include <memory>
#include <vector>

#include "kavro/pluginshell/KavroJSInteropQt.h"

class KavroEditQtPlayer;
class OpenGLOpaquePlatformContext;
class SXMediaPlayerVisualizerOpenGL;

class KavroEditQtVisualizer : public KavroJSInteropQt {
    Q_OBJECT
public:
    KavroEditQtVisualizer(QWebFrame* frame, OpenGLOpaquePlatformContext* surface);
    ~KavroEditQtVisualizer() override;

    // Binds the drawing surface; null is ignored.
    void setOpenGLWidget(OpenGLOpaquePlatformContext* surface);
    // Lets go of the bound surface before it is destroyed: every player
    // holding the engine visualizer takes it out of its engine, the engine
    // visualizer (made in that surface) goes, and setPosition, setVisible
    // and initialize do nothing until a surface is bound again.
    void detachOpenGLWidget();
    // The engine visualizer; null until initialize succeeded.
    SXMediaPlayerVisualizerOpenGL* engineVisualizer() const { return visualizer_.get(); }
    // A facade whose engine holds the engine visualizer, or no longer does.
    void addHolder(KavroEditQtPlayer* holder);
    void removeHolder(KavroEditQtPlayer* holder);

public slots:
    // Creates the standard two-dimensional engine visualizer in the bound
    // surface, once: while there is no surface, or the creation fails, a
    // later call tries again.
    void initialize();
    void setPosition(int x, int y, int w, int h);
    void setVisible(bool value);
    // Stores it. Returns: 0.
    int VerboseErrors(bool b);

private:
    // Every player still holding the engine visualizer takes it out.
    void releaseFromHolders();

    OpenGLOpaquePlatformContext* surface_ = nullptr;  // lent
    std::unique_ptr<SXMediaPlayerVisualizerOpenGL> visualizer_;
    bool verbose_ = false;
    std::vector<QPointer<KavroEditQtPlayer>> holders_;
};

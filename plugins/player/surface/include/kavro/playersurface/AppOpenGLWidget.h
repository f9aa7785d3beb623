// AppOpenGLWidget: the surface on which the media engine draws video inside
// the plug-in window, the page's "KavroOpenGL". It owns a native child window
// (GLWidget) placed over the web page at the rectangle the page chooses, an
// image-filter OpenGL context on that child sharing the host's context, and
// implements the engine's drawing-surface interface. It forwards mouse and
// touch input on the video area to the page, changes the cursor on the
// page's request and covers the web view in full screen.
//
// Ownership: owns the context (made at the first makeOpenGLContextCurrent),
// the touch mediator and the child (a widget of the parent, deleted with the
// surface unless the parent deleted it first). The shared
// context and the web view are borrowed and must outlive the surface.
// Threading: the engine calls makeOpenGLContextCurrent, swapOpenGLBuffers
// and restoreOpenGLContext on its own threads, the first and the last as one
// bracket holding the engine's shared-context lock (SXGlobalOpenGLContext);
// a swap outside a bracket makes its own bracket. Everything else runs on the
// GUI thread; geometry changes take the same lock, so no frame is drawn
// during a resize. Showing and hiding the child asked for on an engine
// thread is carried out on the GUI thread.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QRect>
#include <QtCore/QString>
#include <QtWidgets/QWidget>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "kavro/openglplayer/OpenGLWindow.h"

struct kil_opengl_context;
class AppOpenGLWidget;
class AppTouchMediator;
class KavroWebView;
class QCursor;
class QThread;

// The native child window the engine draws into; Qt never paints it.
class GLWidget : public QWidget {
    Q_OBJECT
public:
    GLWidget(AppOpenGLWidget* surface, QWidget* parent);
    QPaintEngine* paintEngine() const override { return nullptr; }

protected:
    bool event(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void enterEvent(QEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    AppOpenGLWidget* surface_;
};

class AppOpenGLWidget : public QObject, public OpenGLOpaquePlatformContext {
    Q_OBJECT
public:
    // parent: the window the child lives in; shared: the host's context (may
    // be null).
    AppOpenGLWidget(QWidget* parent, kil_opengl_context* shared);
    ~AppOpenGLWidget() override;

    // The engine's drawing bracket. Returns: 0, or 1 when there is no
    // context (none could be made: no lock is held then, and the next call
    // tries again) or it cannot be made current (the lock is released).
    int makeOpenGLContextCurrent() override;
    // Returns: 0; 1 without a context or a bracket on this thread, or when
    // clearing the current context fails (the lock is released all the same).
    int restoreOpenGLContext() override;
    // Returns: 0; 1 without a context or when the swap fails.
    int swapOpenGLBuffers() override;
    // The child's current size. Returns: true.
    bool getSize(int* width, int* height) override;
    void setWindowPos(float x, float y, float width, float height) override;
    void setVisible(bool visible) override;
    bool updateContext() override { return true; }
    bool useProgram(bool, unsigned) override { return false; }
    void beginDraw() override {}
    void finishDraw() override {}

    void setSuppressed(bool suppressed);
    void setWebView(KavroWebView* view);
    void setFullScreen(bool on);
    bool isFullScreen() const { return fullScreen_; }
    // Makes the context (when there is none) and shows or hides the child.
    // Returns: whether a context exists.
    bool createContext();

    GLWidget* child() const { return child_.data(); }
    AppTouchMediator* touchMediator() const { return touch_.get(); }
    // Set whenever the child's geometry changes, cleared by each drawing.
    bool geometryChanged() const { return geometryChanged_; }
    kil_opengl_context* context() const { return context_; }
    KavroWebView* webView() const;

signals:
    void mousePress(int x, int y, int button, int modifiers);
    void mouseMove(int x, int y, int button, int modifiers);
    void mouseRelease(int x, int y, int button, int modifiers);
    void mouseEnter();
    void mouseLeave();

public slots:
    void changeCursor(const QString& name);
    void changeCursorResizeTopRight();
    void changeCursorResizeTopLeft();
    void changeCursorOpenHandCursor();
    void changeCursorClosedHandCursor();
    void restoreCursor();
    QObject* getTouchMediator();

private:
    // Shows the child when visible and not suppressed, else hides it, on the
    // GUI thread.
    void applyVisibility();
    // Sets the child's geometry under the shared-context lock.
    void placeChild(const QRect& rect);
    int menuBarHeight() const;
    void setChildCursor(const QCursor& cursor);

    bool fullScreen_ = false;  // GUI thread
    std::atomic<kil_opengl_context*> context_{nullptr};
    std::mutex createMutex_;  // serializes the making of context_
    kil_opengl_context* shared_;
    QRect windowRect_{0, 0, 1, 1};  // GUI thread
    std::atomic<bool> visible_{true};
    std::atomic<bool> suppressed_{false};
    QPointer<GLWidget> child_;  // made here, deleted with the surface unless parent_ went first
    QPointer<QWidget> parent_;
    QThread* guiThread_;
    unsigned long nativeView_;  // the child's X11 window, read once
    std::unique_ptr<AppTouchMediator> touch_;
    QPointer<KavroWebView> webView_;
    std::atomic<bool> geometryChanged_{false};
    // The child's size as last set, for the engine's threads.
    std::atomic<int> width_{1};
    std::atomic<int> height_{1};
    // The thread inside a drawing bracket, if any.
    std::atomic<std::thread::id> drawing_{};
};

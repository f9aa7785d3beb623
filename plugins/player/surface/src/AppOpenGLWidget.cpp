#include "kavro/playersurface/AppOpenGLWidget.h"

#include <QtCore/QThread>
#include <QtGui/QCursor>
#include <QtGui/QMouseEvent>
#include <QtGui/QPixmap>
#include <QtGui/QTouchEvent>
#include <QtWidgets/QMenuBar>

#include <cmath>

#include "kavro/compat/opengl/kgl_context.h"
#include "kavro/kil/kil_opengl_context.h"
#include "kavro/playersurface/AppTouchMediator.h"
#include "kavro/pluginshell/KavroWebView.h"
#include "kavro/render/SXGlobalOpenGLContext.h"

namespace {

// The event's position in the child rounded to integers, the button that
// caused it and the keyboard modifiers, as the page's mouse signals carry them.
struct MouseArgs {
    explicit MouseArgs(const QMouseEvent* e)
        : x(int(std::lround(e->localPos().x()))),
          y(int(std::lround(e->localPos().y()))),
          button(int(e->button())),
          modifiers(int(e->modifiers())) {}
    int x, y, button, modifiers;
};

}  // namespace

GLWidget::GLWidget(AppOpenGLWidget* surface, QWidget* parent) : QWidget(parent), surface_(surface) {
    // The window shows what OpenGL draws: Qt's backing store must never
    // flush the page's pixels underneath over it.
    setAttribute(Qt::WA_PaintOnScreen);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

bool GLWidget::event(QEvent* e) {
    switch (e->type()) {
        case QEvent::TouchBegin:
            return surface_->touchMediator()->beginTouchEvent(static_cast<QTouchEvent*>(e));
        case QEvent::TouchUpdate:
            return surface_->touchMediator()->updateTouchEvent(static_cast<QTouchEvent*>(e));
        case QEvent::TouchEnd:
            return surface_->touchMediator()->endTouchEvent(static_cast<QTouchEvent*>(e));
        case QEvent::KeyRelease:
            // Key releases on the video area stay here, out of the page.
            e->accept();
            return true;
        case QEvent::Paint:
        case QEvent::UpdateRequest: {
            const bool handled = QWidget::event(e);
            if (KavroWebView* view = surface_->webView())
                view->RefreshGLSurface();
            return handled;
        }
        default:
            return QWidget::event(e);
    }
}

void GLWidget::mousePressEvent(QMouseEvent* e) {
    const MouseArgs a(e);
    emit surface_->mousePress(a.x, a.y, a.button, a.modifiers);
}

void GLWidget::mouseMoveEvent(QMouseEvent* e) {
    const MouseArgs a(e);
    emit surface_->mouseMove(a.x, a.y, a.button, a.modifiers);
}

void GLWidget::mouseReleaseEvent(QMouseEvent* e) {
    const MouseArgs a(e);
    emit surface_->mouseRelease(a.x, a.y, a.button, a.modifiers);
}

void GLWidget::mouseDoubleClickEvent(QMouseEvent*) {}

void GLWidget::enterEvent(QEvent*) {
    emit surface_->mouseEnter();
}

void GLWidget::leaveEvent(QEvent*) {
    emit surface_->mouseLeave();
}

AppOpenGLWidget::AppOpenGLWidget(QWidget* parent, kil_opengl_context* shared)
    : QObject(nullptr),
      shared_(shared),
      child_(new GLWidget(this, parent)),
      parent_(parent),
      guiThread_(QThread::currentThread()) {
    child_->setAttribute(Qt::WA_NativeWindow);
    nativeView_ = static_cast<unsigned long>(child_->winId());
    child_->setStyleSheet(QStringLiteral("background-color: black"));
    child_->setGeometry(QRect(QPoint(0, 0), QPoint(0, 0)));
    child_->show();
    touch_ = std::make_unique<AppTouchMediator>();
    child_->setAttribute(Qt::WA_AcceptTouchEvents);
    child_->setMouseTracking(true);
}

AppOpenGLWidget::~AppOpenGLWidget() {
    if (kil_opengl_context* context = context_.exchange(nullptr))
        kil_opengl_context_destroy(context);
    // The child forwards its events here: it goes with the surface.
    delete child_.data();
}

bool AppOpenGLWidget::createContext() {
    {
        std::lock_guard<std::mutex> guard(createMutex_);
        if (!context_)
            context_ = kil_opengl_context_create_from_view(nativeView_, shared_);
    }
    if (!context_)
        return false;
    applyVisibility();
    return true;
}

int AppOpenGLWidget::makeOpenGLContextCurrent() {
    // Without a context there is nothing to make current: no lock is taken,
    // and the next drawing tries to make one again.
    if (!context_ && !createContext())
        return 1;
    SXGlobalOpenGLContext* shared = SXGlobalOpenGLContext::instance();
    shared->lock();
    geometryChanged_ = false;
    // The library's make-current answers success for a view whatever EGL
    // says: ask the view itself.
    kgl_view_context* view = kil_opengl_context_get_ns(context_);
    kgl_view_context_update(view);
    const bool current = kgl_view_context_make_current(view) == KGL_OK;
    if (!current) {
        kil_opengl_context_make_current(nullptr);
        shared->unlock();
        return 1;
    }
    drawing_ = std::this_thread::get_id();
    return 0;
}

int AppOpenGLWidget::restoreOpenGLContext() {
    // Only the thread inside a bracket holds the lock to give back.
    if (!context_ || drawing_ != std::this_thread::get_id())
        return 1;
    const int cleared = kil_opengl_context_make_current(nullptr);
    drawing_ = std::thread::id();
    SXGlobalOpenGLContext::instance()->unlock();
    return cleared == 0 ? 0 : 1;
}

int AppOpenGLWidget::swapOpenGLBuffers() {
    kil_opengl_context* context = context_;
    if (!context)
        return 1;
    if (drawing_ == std::this_thread::get_id())
        return kil_opengl_swap_buffers(context) == 0 ? 0 : 1;
    // The engine swaps after its draw cycle let go of the context: the swap
    // is then a bracket of its own.
    if (makeOpenGLContextCurrent() != 0)
        return 1;
    const int swapped = kil_opengl_swap_buffers(context);
    restoreOpenGLContext();
    return swapped == 0 ? 0 : 1;
}

bool AppOpenGLWidget::getSize(int* width, int* height) {
    if (width)
        *width = width_;
    if (height)
        *height = height_;
    return true;
}

int AppOpenGLWidget::menuBarHeight() const {
    if (!parent_)
        return 0;
    const QMenuBar* bar = parent_->window()->findChild<QMenuBar*>();
    return bar ? bar->height() : 0;
}

void AppOpenGLWidget::placeChild(const QRect& rect) {
    if (!child_)
        return;
    std::lock_guard<SXGlobalOpenGLContext> guard(*SXGlobalOpenGLContext::instance());
    child_->setGeometry(rect);
    width_ = child_->width();
    height_ = child_->height();
    geometryChanged_ = true;
}

void AppOpenGLWidget::setWindowPos(float x, float y, float width, float height) {
    windowRect_ = QRect(int(x), int(y) + menuBarHeight(), int(width), int(height));
    if (!fullScreen_)
        placeChild(windowRect_);
    if (webView_)
        webView_->RefreshGLSurface();
}

void AppOpenGLWidget::setVisible(bool visible) {
    visible_ = visible;
    if (context_)
        applyVisibility();
}

void AppOpenGLWidget::setSuppressed(bool suppressed) {
    suppressed_ = suppressed;
    if (context_ && suppressed)
        applyVisibility();
}

void AppOpenGLWidget::applyVisibility() {
    // Read when it runs, so that a later setVisible on the GUI thread wins
    // over a show asked for earlier by a drawing thread. Queued with the
    // surface as context: it is dropped when the surface goes first.
    auto apply = [this] {
        if (child_)
            child_->setVisible(visible_ && !suppressed_);
    };
    if (QThread::currentThread() == guiThread_)
        apply();
    else
        QMetaObject::invokeMethod(this, apply, Qt::QueuedConnection);
}

KavroWebView* AppOpenGLWidget::webView() const {
    return webView_;
}

void AppOpenGLWidget::setWebView(KavroWebView* view) {
    webView_ = view;
}

void AppOpenGLWidget::setFullScreen(bool on) {
    if (!webView_)
        return;
    fullScreen_ = on;
    placeChild(on ? QRect(0, 0, webView_->width(), webView_->height() + menuBarHeight()) : windowRect_);
    webView_->RefreshGLSurface();
}

void AppOpenGLWidget::setChildCursor(const QCursor& cursor) {
    if (child_)
        child_->setCursor(cursor);
}

void AppOpenGLWidget::changeCursor(const QString& name) {
    const QPixmap picture(name);
    setChildCursor(QCursor(picture, picture.width() / 2, picture.height() / 2));
}

void AppOpenGLWidget::changeCursorResizeTopRight() {
    setChildCursor(Qt::SizeBDiagCursor);
}

void AppOpenGLWidget::changeCursorResizeTopLeft() {
    setChildCursor(Qt::SizeFDiagCursor);
}

void AppOpenGLWidget::changeCursorOpenHandCursor() {
    setChildCursor(Qt::OpenHandCursor);
}

void AppOpenGLWidget::changeCursorClosedHandCursor() {
    setChildCursor(Qt::ClosedHandCursor);
}

void AppOpenGLWidget::restoreCursor() {
    setChildCursor(Qt::ArrowCursor);
}

QObject* AppOpenGLWidget::getTouchMediator() {
    return touch_.get();
}

// The players' drawing surface: own override-redirect X11 windows with EGL
// window surfaces, full-screen windows over XRandR monitors, supplied
// surfaces and the plug-in's platform context.
#include "kavro/openglplayer/OpenGLWindow.h"

#include <cstdio>
#include <memory>

// Xlib's macros (None, Bool, Status) stay out of the headers: last.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

namespace {

constexpr int kMaxDisplays = 32;

std::mutex displaysLock;
// Guarded by displaysLock.
std::unique_ptr<std::vector<OpenGLWindowRect>> displaysOverride;

Display* xDisplay() {
    return static_cast<Display*>(kgl_x11_display());
}

// The server's active monitors, the primary one (or the first) at the front.
bool readMonitors(std::vector<OpenGLWindowRect>* out) {
    Display* x = xDisplay();
    if (!x)
        return false;
    int count = 0;
    XRRMonitorInfo* monitors = XRRGetMonitors(x, DefaultRootWindow(x), True, &count);
    if (!monitors)
        return false;
    out->clear();
    for (int i = 0; i < count && i < kMaxDisplays; ++i) {
        OpenGLWindowRect r;
        r.x = float(monitors[i].x);
        r.y = float(monitors[i].y);
        r.width = float(monitors[i].width);
        r.height = float(monitors[i].height);
        if (monitors[i].primary)
            out->insert(out->begin(), r);
        else
            out->push_back(r);
    }
    XRRFreeMonitors(monitors);
    return !out->empty();
}

// The main display's origin in root coordinates (0, 0 when unknown).
void mainOrigin(float* x, float* y) {
    std::vector<OpenGLWindowRect> displays;
    *x = *y = 0;
    if (OpenGLWindow::getActiveDisplays(&displays)) {
        *x = displays[0].x;
        *y = displays[0].y;
    }
}

}  // namespace

bool OpenGLWindow::getActiveDisplays(std::vector<OpenGLWindowRect>* displays) {
    if (!displays)
        return false;
    {
        std::lock_guard<std::mutex> guard(displaysLock);
        if (displaysOverride) {
            *displays = *displaysOverride;
            if (displays->size() > kMaxDisplays)
                displays->resize(kMaxDisplays);
            return !displays->empty();
        }
    }
    return readMonitors(displays);
}

void OpenGLWindow::overrideDisplays(const std::vector<OpenGLWindowRect>* displays) {
    std::lock_guard<std::mutex> guard(displaysLock);
    if (displays)
        displaysOverride = std::make_unique<std::vector<OpenGLWindowRect>>(*displays);
    else
        displaysOverride.reset();
}

// Display points are root coordinates less the main display's origin.
static bool displayRectInPoints(size_t index, OpenGLWindowRect* rect) {
    std::vector<OpenGLWindowRect> displays;
    if (!OpenGLWindow::getActiveDisplays(&displays) || displays.size() <= index)
        return false;
    *rect = displays[index];
    rect->x -= displays[0].x;
    rect->y -= displays[0].y;
    return true;
}

bool OpenGLWindow::getPrimaryMonitorRect(OpenGLWindowRect* rect) {
    return !rect || displayRectInPoints(0, rect);
}

bool OpenGLWindow::getSecondaryMonitorRect(OpenGLWindowRect* rect) {
    return !rect || displayRectInPoints(1, rect);
}

OpenGLPlayerOSInitArgsProtected* OpenGLWindow::buildProtectedOSInitArgs(OpenGLWindowPlacementOptions placement,
                                                                        bool stencil) {
    std::vector<int> attributes = {kOpenGLPFAWindow, kOpenGLPFADoubleBuffer};
    unsigned displayIndex = 0;
    if (placement == OpenGLWindowPlacementFullScreenMain || placement == OpenGLWindowPlacementFullScreenSecond) {
        displayIndex = placement == OpenGLWindowPlacementFullScreenMain ? 0 : 1;
        std::vector<OpenGLWindowRect> displays;
        if (!getActiveDisplays(&displays) || displays.size() <= displayIndex)
            return nullptr;
        attributes.insert(attributes.end(),
                          {kOpenGLPFAFullScreen, kOpenGLPFAScreenMask, 1 << displayIndex, kOpenGLPFAAccelerated});
    } else if (placement != OpenGLWindowPlacementWindowed) {
        return nullptr;
    }
    if (stencil)
        attributes.insert(attributes.end(), {kOpenGLPFAStencilSize, 8});
    attributes.push_back(KGL_PFA_END);
    kgl_pixel_format* format = nullptr;
    if (kgl_choose_pixel_format(attributes.data(), &format) != KGL_OK)
        return nullptr;
    auto* prot = new OpenGLPlayerOSInitArgsProtected;
    prot->pixelFormat = format;
    prot->fullScreen = placement != OpenGLWindowPlacementWindowed;
    prot->displayID = displayIndex;
    return prot;
}

void OpenGLWindow::releaseProtectedOSInitArgs(OpenGLPlayerOSInitArgsProtected* prot) {
    if (!prot)
        return;
    kgl_pixel_format_destroy(prot->pixelFormat);
    delete prot;
}

unsigned long OpenGLWindow::createNativeWindow(unsigned long parent, int x, int y, int width, int height) {
    Display* dpy = xDisplay();
    if (!dpy || !pixelFormat_ || width <= 0 || height <= 0 || (parent && !kgl_x11_window_exists(parent)))
        return 0;
    XVisualInfo wanted;
    wanted.visualid = kgl_pixel_format_visual_id(pixelFormat_);
    int found = 0;
    XVisualInfo* info = XGetVisualInfo(dpy, VisualIDMask, &wanted, &found);
    if (!info || found < 1) {
        if (info)
            XFree(info);
        return 0;
    }
    Window root = DefaultRootWindow(dpy);
    Window holder = parent ? Window(parent) : root;
    if (parent) {
        // The frame is in screen terms: place it at the same spot inside the parent.
        Window child = 0;
        int px = x, py = y;
        XTranslateCoordinates(dpy, root, holder, x, y, &px, &py, &child);
        x = px;
        y = py;
    }
    XSetWindowAttributes attributes;
    attributes.override_redirect = True;
    attributes.colormap = XCreateColormap(dpy, root, info->visual, AllocNone);
    attributes.border_pixel = 0;
    attributes.background_pixmap = 0;  // no background: what GL draws stays
    Window w = XCreateWindow(dpy, holder, x, y, unsigned(width), unsigned(height), 0, info->depth, InputOutput,
                             info->visual, CWOverrideRedirect | CWColormap | CWBorderPixel | CWBackPixmap, &attributes);
    XFree(info);
    if (!w)
        return 0;
    XMapRaised(dpy, w);
    XSync(dpy, False);
    return w;
}

kgl_view_context* OpenGLWindow::newContextOnView() {
    kgl_context* context = nullptr;
    if (!pixelFormat_ || !view_ || kgl_context_create(pixelFormat_, nullptr, &context) != KGL_OK)
        return nullptr;
    kgl_view_context* view = kgl_view_context_create(context);
    kgl_context_release(context);  // the view context holds it
    if (view && kgl_view_context_set_view(view, view_) != KGL_OK) {
        kgl_view_context_release(view);
        return nullptr;
    }
    return view;
}

void OpenGLWindow::adoptSwapInterval() {
    kgl_current_state previous;
    kgl_save_current(&previous);
    if (kgl_view_context_make_current(context_) == KGL_OK)
        kgl_view_context_set_swap_interval(context_, 1);
    kgl_restore_current(&previous);
}

OpenGLWindow::OpenGLWindow(OpenGLPlayerOSInitArgs_SpecificLocation* os, OpenGLPlayerOSInitArgsProtected* prot, int y0,
                           int x0, int y1, int x1) {
    ownsWindow_ = true;
    if (!os || !prot || !prot->pixelFormat)
        return;
    pixelFormat_ = kgl_pixel_format_retain(prot->pixelFormat);
    window_ = view_ = createNativeWindow(os->parentWindow, x0, y0, x1 - x0, y1 - y0);
    if (!window_)
        return;
    context_ = newContextOnView();
    if (!context_)
        return;
    ownsContext_ = true;
    adoptSwapInterval();
    valid_ = true;
}

OpenGLWindow::OpenGLWindow(OpenGLPlayerOSInitArgs_Prepackaged* os, OpenGLPlayerOSInitArgsProtected* prot,
                           OpenGLWindowPlacementOptions placement) {
    ownsWindow_ = true;
    if (!os || !prot || !prot->pixelFormat || placement == OpenGLWindowPlacementWindowed || !prot->fullScreen)
        return;
    // Nothing captures a display here: the window covers it.
    std::vector<OpenGLWindowRect> displays;
    if (!getActiveDisplays(&displays) || displays.size() <= prot->displayID)
        return;
    const OpenGLWindowRect& d = displays[prot->displayID];
    pixelFormat_ = kgl_pixel_format_retain(prot->pixelFormat);
    fullScreen_ = true;
    display_ = prot->displayID;
    window_ = view_ = createNativeWindow(0, int(d.x), int(d.y), int(d.width), int(d.height));
    if (!window_)
        return;
    context_ = newContextOnView();
    if (!context_)
        return;
    ownsContext_ = true;
    adoptSwapInterval();
    placement_ = placement;
    valid_ = true;
}

OpenGLWindow::OpenGLWindow(OpenGLPlayerOSInitArgs_InSuppliedWindow* os, OpenGLPlayerOSInitArgsProtected* prot) {
    if (!os)
        return;
    if (os->platformContext) {
        platformContext_ = os->platformContext;
        valid_ = true;
        return;
    }
    int given = (os->suppliedWindow != 0) + (os->suppliedView != 0) + (os->suppliedContext != nullptr) +
                (os->suppliedOpenGLView != nullptr);
    bool viewAndOpenGLView = given == 2 && os->suppliedView && os->suppliedOpenGLView;
    if (given != 1 && !viewAndOpenGLView)
        return;
    if (viewAndOpenGLView) {
        // The OpenGL view's context, drawing into the supplied view.
        openGLView_ = os->suppliedOpenGLView;
        kgl_context* context = kgl_view_context_get_context(openGLView_);
        view_ = os->suppliedView;
        context_ = kgl_view_context_create(context);
        if (!context_ || kgl_view_context_set_view(context_, view_) != KGL_OK)
            return;
        ownsContext_ = true;
    } else if (os->suppliedWindow || os->suppliedView) {
        if (!prot || !prot->pixelFormat)
            return;
        pixelFormat_ = kgl_pixel_format_retain(prot->pixelFormat);
        view_ = os->suppliedWindow ? os->suppliedWindow : os->suppliedView;
        context_ = newContextOnView();
        if (!context_)
            return;
        ownsContext_ = true;
    } else if (os->suppliedContext) {
        context_ = os->suppliedContext;
        view_ = kgl_view_context_get_view(context_);
        if (!view_)
            return;  // a context without a view cannot be drawn with
    } else {
        return;  // an OpenGL view alone brings no view to draw into
    }
    adoptSwapInterval();
    valid_ = true;
}

OpenGLWindow::~OpenGLWindow() {
    std::lock_guard<std::mutex> guard(lock_);
    if (hasSaved_) {
        kgl_restore_current(&saved_);
        hasSaved_ = false;
    }
    if (platformContext_)
        return;
    if (context_ && ownsContext_)
        kgl_view_context_release(context_);
    context_ = nullptr;
    kgl_pixel_format_destroy(pixelFormat_);
    if (window_ && ownsWindow_ && xDisplay()) {
        XDestroyWindow(xDisplay(), Window(window_));
        XSync(xDisplay(), False);
    }
}

bool OpenGLWindow::setContext() {
    if (!valid_)
        return false;
    // A platform surface locks on its own: holding the window's lock around
    // its bracket would order the two locks one way here and the other way
    // in restoreOldContext, while the bracket is held.
    if (platformContext_)
        return platformContext_->makeOpenGLContextCurrent() == 0;
    std::lock_guard<std::mutex> guard(lock_);
    if (!context_)
        return false;
    if (hasSaved_)
        kgl_context_release(saved_.context);
    kgl_save_current(&saved_);
    hasSaved_ = true;
    return kgl_view_context_make_current(context_) == KGL_OK;
}

bool OpenGLWindow::restoreOldContext() {
    if (!valid_)
        return false;
    if (platformContext_)
        return platformContext_->restoreOpenGLContext() == 0;
    std::lock_guard<std::mutex> guard(lock_);
    if (hasSaved_) {
        kgl_restore_current(&saved_);
        hasSaved_ = false;
    }
    return true;
}

bool OpenGLWindow::createContext() {
    if (platformContext_)
        return true;
    if (!valid_)
        return false;
    std::lock_guard<std::mutex> guard(lock_);
    if (!pixelFormat_ || context_)
        return false;
    context_ = newContextOnView();
    if (!context_)
        return false;
    ownsContext_ = true;
    adoptSwapInterval();
    return true;
}

bool OpenGLWindow::deleteContext() {
    if (platformContext_)
        return true;
    if (!valid_)
        return false;
    std::lock_guard<std::mutex> guard(lock_);
    if (context_ && ownsContext_)
        kgl_view_context_release(context_);
    context_ = nullptr;
    return true;
}

bool OpenGLWindow::swapBuffers() {
    if (!valid_)
        return false;
    if (platformContext_)
        return platformContext_->swapOpenGLBuffers() == 0;
    if (!context_)
        return false;
    kgl_context* context = kgl_view_context_get_context(context_);
    if (kgl_get_current_context() == context)
        return kgl_flush_drawable(context) == KGL_OK;
    // A swap needs the surface current on this thread.
    if (!setContext())
        return false;
    bool ok = kgl_flush_drawable(context) == KGL_OK;
    restoreOldContext();
    return ok;
}

bool OpenGLWindow::getSize(int* width, int* height) {
    if (platformContext_)
        return platformContext_->getSize(width, height);
    if (!valid_ || !context_ || !view_ || !xDisplay())
        return false;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(xDisplay(), Window(view_), &attributes))
        return false;
    if (width)
        *width = attributes.width;
    if (height)
        *height = attributes.height;
    return true;
}

bool OpenGLWindow::getWindowRect(OpenGLWindowRect* rect) {
    if (!rect)
        return true;
    if (!valid_ || !context_ || !view_ || !xDisplay())
        return false;
    Display* dpy = xDisplay();
    XWindowAttributes attributes;
    Window child = 0;
    int rootX = 0, rootY = 0;
    if (!XGetWindowAttributes(dpy, Window(view_), &attributes) ||
        !XTranslateCoordinates(dpy, Window(view_), DefaultRootWindow(dpy), 0, 0, &rootX, &rootY, &child))
        return false;
    float originX = 0, originY = 0;
    mainOrigin(&originX, &originY);
    rect->x = float(rootX) - originX;
    rect->y = float(rootY + attributes.height) - originY;
    rect->width = float(attributes.width);
    rect->height = float(attributes.height);
    return true;
}

bool OpenGLWindow::updateContext() {
    if (!valid_)
        return false;
    if (platformContext_)
        return platformContext_->updateContext();
    if (context_)
        kgl_view_context_update(context_);
    return true;
}

bool OpenGLWindow::useProgram(bool use, unsigned code) {
    if (!valid_)
        return false;
    return platformContext_ ? platformContext_->useProgram(use, code) : true;
}

void OpenGLWindow::beginDraw() {
    if (valid_ && platformContext_)
        platformContext_->beginDraw();
}

void OpenGLWindow::finishDraw() {
    if (valid_ && platformContext_)
        platformContext_->finishDraw();
}

bool OpenGLWindow::withOwnWindow(void (*operation)(void* display, unsigned long window)) {
    if (!valid_ || platformContext_ || !ownsWindow_ || !xDisplay())
        return false;
    operation(xDisplay(), window_);
    XSync(xDisplay(), False);
    return true;
}

bool OpenGLWindow::showWindow() {
    return withOwnWindow([](void* d, unsigned long w) { XMapRaised(static_cast<Display*>(d), Window(w)); });
}

bool OpenGLWindow::hideWindow() {
    return withOwnWindow([](void* d, unsigned long w) { XUnmapWindow(static_cast<Display*>(d), Window(w)); });
}

bool OpenGLWindow::minimizeWindow() {
    return withOwnWindow([](void* d, unsigned long w) {
        auto* x = static_cast<Display*>(d);
        XIconifyWindow(x, Window(w), DefaultScreen(x));
    });
}

bool OpenGLWindow::maximizeWindow() {
    return withOwnWindow([](void* d, unsigned long w) { XMapWindow(static_cast<Display*>(d), Window(w)); });
}

bool OpenGLWindow::setWindowPos(int, int, int, int) {
    return false;
}

bool OpenGLWindow::setWindowPos(OpenGLWindowRect* rect) {
    if (valid_ && !platformContext_ && rect && (!ownsWindow_ || placement_ != OpenGLWindowPlacementWindowed))
        updateContext();
    return false;
}

bool OpenGLWindow::showErrorBox(const char* text, const char* title) {
    std::fprintf(stderr, "%s\n%s\n", title ? title : "", text ? text : "");
    std::fflush(stderr);
    return true;
}

bool OpenGLWindow::useDefaultCursor(bool) {
    return valid_;
}

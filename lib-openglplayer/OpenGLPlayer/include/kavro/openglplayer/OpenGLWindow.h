// The drawing surface and OpenGL context of an OpenGL player, in one of three
// ways, one per OS argument record:
//   - its own borderless (override-redirect) X11 window at a given frame,
//     optionally inside a parent window;
//   - its own borderless window covering a whole display (full screen);
//   - a surface the caller already has: an X11 window or view to draw into,
//     a view context (an EGL context with the window it draws into), or the
//     plug-in's drawing surface through OpenGLOpaquePlatformContext, to which
//     every context switch, swap and size query then goes.
// Contexts are EGL contexts on Mesa through compat/opengl; displays are the
// X server's XRandR monitors, the main one first (a test may put its own list
// in their place with overrideDisplays).
//
// Coordinates: a window rectangle is in display points: x is the drawable's
// left edge and y the distance from the top of the main display down to the
// drawable's bottom edge, both measured from the main display's origin.
//
// Ownership: the window owns what it creates (window, context, a reference to
// the pixel format); supplied windows, view contexts and platform contexts
// stay the caller's and must outlive the window.
//
// Threading: context switches, creation and deletion are serialised by the
// window's lock; the lock is not held while a player draws.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "kavro/compat/opengl/kgl_context.h"

// The plug-in drawing surface through which the engine draws into a window.
// makeOpenGLContextCurrent, restoreOpenGLContext and swapOpenGLBuffers return
// 0 for success; getSize returns true for success.
class OpenGLOpaquePlatformContext {
public:
    virtual ~OpenGLOpaquePlatformContext() = default;
    virtual int makeOpenGLContextCurrent() = 0;
    virtual int restoreOpenGLContext() = 0;
    virtual int swapOpenGLBuffers() = 0;
    virtual bool getSize(int* width, int* height) = 0;
    virtual void setWindowPos(float x, float y, float width, float height) = 0;
    virtual void setVisible(bool visible) = 0;
    virtual bool updateContext() = 0;
    virtual bool useProgram(bool use, unsigned code) = 0;
    virtual void beginDraw() = 0;
    virtual void finishDraw() = 0;
};

// Own window at a frame; parentWindow (an X11 window, 0 = none) holds it.
struct OpenGLPlayerOSInitArgs_SpecificLocation {
    unsigned long parentWindow = 0;
};

// Full screen on a display.
struct OpenGLPlayerOSInitArgs_Prepackaged {};

// A surface the caller has. suppliedWindow and suppliedView are X11 windows;
// suppliedContext is a view context drawing into its window;
// suppliedOpenGLView is a view context whose context draws into suppliedView.
struct OpenGLPlayerOSInitArgs_InSuppliedWindow {
    unsigned long suppliedWindow = 0;
    unsigned long suppliedView = 0;
    kgl_view_context* suppliedContext = nullptr;
    kgl_view_context* suppliedOpenGLView = nullptr;
    OpenGLOpaquePlatformContext* platformContext = nullptr;
};

// What the player classes ask of the context. Every record asks for 1.2.
struct OpenGLPlayerOSInitArgsProtected {
    unsigned requiredMajorVersion = 1;
    int requiredMinorVersion = 2;
    kgl_pixel_format* pixelFormat = nullptr;  // one reference
    bool fullScreen = false;
    unsigned displayID = 0;  // index in the active-display list
};

enum OpenGLWindowPlacementOptions : int32_t {
    OpenGLWindowPlacementWindowed = 0,
    OpenGLWindowPlacementFullScreenMain = 1,
    OpenGLWindowPlacementFullScreenSecond = 2
};

struct OpenGLWindowRect {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
};

// Pixel-format attribute values of the protected records.
enum : int {
    kOpenGLPFAWindow = KGL_PFA_WINDOW,
    kOpenGLPFADoubleBuffer = KGL_PFA_DOUBLE_BUFFER,
    kOpenGLPFAStencilSize = KGL_PFA_STENCIL_SIZE,
    kOpenGLPFAFullScreen = KGL_PFA_FULL_SCREEN,
    kOpenGLPFAScreenMask = KGL_PFA_SCREEN_MASK,
    kOpenGLPFAAccelerated = KGL_PFA_ACCELERATED
};

class OpenGLWindow {
public:
    // Own window: frame origin (x0, y0), size (x1 - x0) x (y1 - y0).
    OpenGLWindow(OpenGLPlayerOSInitArgs_SpecificLocation* os, OpenGLPlayerOSInitArgsProtected* prot, int y0, int x0,
                 int y1, int x1);
    // Full screen on the display of the protected record; placement 1 or 2.
    OpenGLWindow(OpenGLPlayerOSInitArgs_Prepackaged* os, OpenGLPlayerOSInitArgsProtected* prot,
                 OpenGLWindowPlacementOptions placement);
    // A supplied surface.
    OpenGLWindow(OpenGLPlayerOSInitArgs_InSuppliedWindow* os, OpenGLPlayerOSInitArgsProtected* prot);
    OpenGLWindow(const OpenGLWindow&) = delete;
    OpenGLWindow& operator=(const OpenGLWindow&) = delete;
    ~OpenGLWindow();

    // Every bool operation returns false on a window that is not valid,
    // unless said otherwise.
    bool isValid() const { return valid_; }
    // Makes the context current, saving what was current.
    bool setContext();
    // Makes the saved context current again.
    bool restoreOldContext();
    // A new own context on the same surface after deleteContext (true with a
    // platform context).
    bool createContext();
    // Releases the own context (true with a platform context).
    bool deleteContext();
    // Presents the back buffer.
    bool swapBuffers();
    // The drawable's size in pixels.
    bool getSize(int* width, int* height);
    // The drawable's rectangle in display points; true for null. Fails with a
    // platform context (there is no own context to ask).
    bool getWindowRect(OpenGLWindowRect* rect);
    bool updateContext();
    bool useProgram(bool use, unsigned code);
    void beginDraw();
    void finishDraw();
    // Own windows only (false with a platform context or a supplied window).
    bool showWindow();
    bool hideWindow();
    bool minimizeWindow();
    bool maximizeWindow();
    // Never moves a window; false.
    bool setWindowPos(int x, int y, int width, int height);
    // With a rectangle, for a supplied surface or full screen: updates the
    // context. Always false.
    bool setWindowPos(OpenGLWindowRect* rect);
    // Writes the title and the text to standard error; true.
    bool showErrorBox(const char* text, const char* title);
    // No cursor changes; the valid flag.
    bool useDefaultCursor(bool use);

    // The main display's bounds in display points. Returns: true (also for
    // null), false when no display can be read.
    static bool getPrimaryMonitorRect(OpenGLWindowRect* rect);
    // The second active display's bounds. Returns: true for null; false with
    // fewer than two displays.
    static bool getSecondaryMonitorRect(OpenGLWindowRect* rect);
    // The active displays (at most 32) in X root coordinates, the main one
    // first. Returns: false when the list cannot be read.
    static bool getActiveDisplays(std::vector<OpenGLWindowRect>* displays);
    // Puts a list (X root coordinates, main first) in the place of the X
    // server's monitors; null goes back to the server's.
    static void overrideDisplays(const std::vector<OpenGLWindowRect>* displays);

    // Builds a protected record asking for 1.2 with a double-buffered window
    // pixel format (plus an 8-bit stencil when asked); for placement 1 or 2 a
    // full-screen one on the main or the second display. Returns: null for a
    // placement other than 0, 1 and 2, a missing display, or a format that
    // cannot be had. Free it with releaseProtectedOSInitArgs.
    static OpenGLPlayerOSInitArgsProtected* buildProtectedOSInitArgs(OpenGLWindowPlacementOptions placement,
                                                                     bool stencil);
    static void releaseProtectedOSInitArgs(OpenGLPlayerOSInitArgsProtected* prot);

    // The X11 window drawn into, or 0 (for tests and owners).
    unsigned long nativeView() const { return view_; }

private:
    // Creates an own override-redirect window at a root rectangle (inside
    // parent when set) for the pixel format's visual; 0 on failure.
    unsigned long createNativeWindow(unsigned long parent, int x, int y, int width, int height);
    // An own view context over a new context drawing into view_; null on
    // failure.
    kgl_view_context* newContextOnView();
    // Runs an operation on the own X11 window and waits for the server;
    // false without one (or with a platform context).
    bool withOwnWindow(void (*operation)(void* display, unsigned long window));
    // Sets the swap interval of context_ to 1 (made current for the moment).
    void adoptSwapInterval();

    bool ownsWindow_ = false;
    OpenGLWindowPlacementOptions placement_ = OpenGLWindowPlacementWindowed;
    std::mutex lock_;  // guards context_, saved_, hasSaved_
    bool valid_ = false;
    unsigned long window_ = 0;
    unsigned long view_ = 0;
    kgl_view_context* context_ = nullptr;
    bool ownsContext_ = false;  // a supplied view context is borrowed
    kgl_current_state saved_{};
    bool hasSaved_ = false;
    kgl_view_context* openGLView_ = nullptr;   // borrowed
    kgl_pixel_format* pixelFormat_ = nullptr;  // one reference
    bool fullScreen_ = false;
    unsigned display_ = 0;
    OpenGLOpaquePlatformContext* platformContext_ = nullptr;  // borrowed
};

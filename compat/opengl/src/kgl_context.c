/* OpenGL contexts over EGL on Mesa: one process display, reference-counted
 * contexts made current without surfaces, and X11 window surfaces for view
 * contexts. */
#define _GNU_SOURCE
#include "kavro/compat/opengl/kgl_context.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <X11/Xlib.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdlib.h>

/* Reference-counted because callers may share one format through retain. The config is a handle
   owned by the EGL display, so freeing the struct leaves nothing in EGL to release. */
struct kgl_pixel_format {
    EGLConfig config;
    int core; /* 1: a 3.2 core profile context */
    atomic_int references;
};

/* The config is copied from the pixel format so that a window surface can be made later with the
   same configuration, even after the caller has destroyed the format. */
struct kgl_context {
    EGLContext egl;
    EGLConfig config;
    atomic_int references;
    /* Set by kgl_view_context_set_view once a surface exists, and replaced when another view
       context attaches to the same context. It holds no reference; kgl_view_context_release clears
       it before the view is freed. */
    kgl_view_context* view; /* the view context presenting it, if any; guarded by view_lock */
};

/* The window and surface change together: both are set after a successful attach, and both are
   cleared on a detach or a failed one. */
struct kgl_view_context {
    kgl_context* context; /* one reference */
    unsigned long window;
    EGLSurface surface;
};

static pthread_once_t display_once = PTHREAD_ONCE_INIT;
static EGLDisplay display = EGL_NO_DISPLAY; /* written once under display_once */
static Display* x11 = NULL;                 /* written once under display_once */
static atomic_int live_contexts;
static pthread_mutex_t view_lock = PTHREAD_MUTEX_INITIALIZER;
/* This thread's own record of what it made current. It holds no reference, so a caller must keep
   the context alive for as long as it is current. */
static _Thread_local kgl_context* current_context;

/* Returns a display that is already initialised, or EGL_NO_DISPLAY, so callers have a single
   failure value to test whichever of the two steps failed. */
static EGLDisplay open_platform(EGLenum platform, void* native) {
    EGLDisplay d = eglGetPlatformDisplay(platform, native, NULL);
    if (d == EGL_NO_DISPLAY)
        return EGL_NO_DISPLAY;
    EGLint major = 0, minor = 0;
    if (!eglInitialize(d, &major, &minor))
        return EGL_NO_DISPLAY;
    return d;
}

/* Runs once per process through the_display. A failure on both platforms is therefore final: later
   calls see EGL_NO_DISPLAY and do not try again. */
static void open_display(void) {
    const char* name = getenv("DISPLAY");
    if (name && name[0]) {
        /* Xlib needs its thread support switched on before the connection is opened, since the
           connection is then used from whichever thread calls in. */
        XInitThreads();
        x11 = XOpenDisplay(name);
        if (x11) {
            display = open_platform(EGL_PLATFORM_X11_KHR, x11);
            if (display == EGL_NO_DISPLAY) {
                /* The connection is closed and x11 reset so that a non-null x11 implies that the
                   EGL display runs on X11. Other functions test x11 alone to decide whether
                   windows are possible. */
                XCloseDisplay(x11);
                x11 = NULL;
            }
        }
    }
    /* Reached with no display when DISPLAY is unset or empty, when the X server did not open, or
       when EGL refused the X11 platform. */
    if (display == EGL_NO_DISPLAY)
        display = open_platform(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY);
}

/* After pthread_once returns, display and x11 no longer change and can be read without a lock.
   Code that reads either one directly must come after a call to this function, such as the one
   made when a context is created. */
static EGLDisplay the_display(void) {
    pthread_once(&display_once, open_display);
    return display;
}

void* kgl_x11_display(void) {
    the_display();
    return x11;
}

/* Picks the first configuration for the attributes; 1 when one was found. */
static int first_config(EGLDisplay d, const EGLint* attributes, EGLConfig* out) {
    /* eglChooseConfig reports success with a count of 0 when nothing matches, so its return value
       alone does not show that out was filled. */
    EGLint count = 0;
    return eglChooseConfig(d, attributes, out, 1, &count) && count > 0;
}

/* Parses the list first and opens the display afterwards, so a malformed list is reported even
   where no display exists. On every error path out is left untouched. */
int kgl_choose_pixel_format(const int* attributes, kgl_pixel_format** out) {
    if (!attributes || !out)
        return KGL_ERROR_BAD_ATTRIBUTE;
    int core = 0, color = 24, alpha = 0, samples = 0, stencil = 0;
    for (const int* a = attributes; *a != KGL_PFA_END; ++a) {
        switch (*a) {
            case KGL_PFA_DOUBLE_BUFFER:
            case KGL_PFA_ACCELERATED:
            case KGL_PFA_WINDOW:
            case KGL_PFA_FULL_SCREEN:
                break; /* every EGL window surface is double-buffered; llvmpipe is what there is */
            case KGL_PFA_STENCIL_SIZE:
                /* Stepping to the value here leaves the loop's own ++a to move on to the next
                   attribute. */
                stencil = *++a;
                break;
            case KGL_PFA_SCREEN_MASK:
                ++a;
                break;
            case KGL_PFA_COLOR_SIZE:
                color = *++a;
                break;
            case KGL_PFA_ALPHA_SIZE:
                alpha = *++a;
                break;
            case KGL_PFA_SAMPLE_BUFFERS:
                ++a;
                break;
            case KGL_PFA_SAMPLES:
                samples = *++a;
                break;
            case KGL_PFA_OPENGL_PROFILE:
                ++a;
                if (*a == KGL_PROFILE_3_2_CORE)
                    core = 1;
                else if (*a != KGL_PROFILE_LEGACY)
                    return KGL_ERROR_BAD_ATTRIBUTE;
                break;
            default:
                return KGL_ERROR_BAD_ATTRIBUTE;
        }
        /* A value slot holding the terminator ends the parse here. For {KGL_PFA_COLOR_SIZE,
           KGL_PFA_END} a now points at the end marker, and the loop's ++a would otherwise step
           past the array. */
        if (*a == KGL_PFA_END) /* a value was missing */
            return KGL_ERROR_BAD_ATTRIBUTE;
    }
    EGLDisplay d = the_display();
    if (d == EGL_NO_DISPLAY)
        return KGL_ERROR_NO_DISPLAY;
    /* Splits the total colour depth over three channels: 24 or 32 gives 8 bits each, 16 gives 16 /
       3 = 5. EGL treats these sizes as minimums, so the chosen configuration may have more. */
    EGLint channel = color >= 24 ? 8 : color / 3;
    EGLint config[] = {EGL_SURFACE_TYPE,
                       x11 ? EGL_WINDOW_BIT | EGL_PBUFFER_BIT : EGL_PBUFFER_BIT,
                       EGL_RENDERABLE_TYPE,
                       EGL_OPENGL_BIT,
                       EGL_RED_SIZE,
                       channel,
                       EGL_GREEN_SIZE,
                       channel,
                       EGL_BLUE_SIZE,
                       channel,
                       EGL_ALPHA_SIZE,
                       alpha,
                       EGL_SAMPLES,
                       samples, /* index 13, cleared below */
                       EGL_STENCIL_SIZE,
                       stencil,
                       EGL_NONE};
    kgl_pixel_format* format = (kgl_pixel_format*)calloc(1, sizeof *format);
    if (!format)
        return KGL_ERROR_CREATE;
    int found = first_config(d, config, &format->config);
    if (!found && samples > 0) {
        /* Contexts drawn off screen have no default framebuffer to sample;
         * take a single-sampled configuration rather than none. */
        config[13] = 0;
        found = first_config(d, config, &format->config);
    }
    if (!found) {
        free(format);
        return KGL_ERROR_NO_CONFIG;
    }
    format->core = core;
    /* This first reference belongs to the caller and is dropped with kgl_pixel_format_destroy. */
    atomic_init(&format->references, 1);
    *out = format;
    return KGL_OK;
}

kgl_pixel_format* kgl_pixel_format_retain(kgl_pixel_format* format) {
    if (format)
        atomic_fetch_add(&format->references, 1);
    return format;
}

int kgl_pixel_format_destroy(kgl_pixel_format* format) {
    /* atomic_fetch_sub returns the count before the subtraction, so 1 means that this call dropped
       the last reference. */
    if (format && atomic_fetch_sub(&format->references, 1) == 1)
        free(format);
    return KGL_OK;
}

int kgl_pixel_format_stencil_bits(const kgl_pixel_format* format) {
    EGLint bits = 0;
    if (!format || !eglGetConfigAttrib(the_display(), format->config, EGL_STENCIL_SIZE, &bits))
        return 0;
    return bits;
}

/* The format is needed only during the call. No reference is taken on share; its EGL context is
   just named as the owner of the object space to join. */
int kgl_context_create(const kgl_pixel_format* format, kgl_context* share, kgl_context** out) {
    if (!format || !out)
        return KGL_ERROR_BAD_ATTRIBUTE;
    EGLDisplay d = the_display();
    if (d == EGL_NO_DISPLAY)
        return KGL_ERROR_NO_DISPLAY;
    EGLint core[] = {
        EGL_CONTEXT_MAJOR_VERSION,           3,       EGL_CONTEXT_MINOR_VERSION, 2, EGL_CONTEXT_OPENGL_PROFILE_MASK,
        EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    /* An empty list asks for no particular version or profile and leaves the choice to EGL's
       defaults. */
    EGLint legacy[] = {EGL_NONE};
    kgl_context* context = (kgl_context*)calloc(1, sizeof *context);
    if (!context)
        return KGL_ERROR_CREATE;
    /* The bound API is per-thread state in EGL and starts as OpenGL ES. Without this call a
       thread's first context would not be a desktop OpenGL one, which is why the functions that
       make a context current bind it too. */
    eglBindAPI(EGL_OPENGL_API);
    context->egl =
        eglCreateContext(d, format->config, share ? share->egl : EGL_NO_CONTEXT, format->core ? core : legacy);
    if (context->egl == EGL_NO_CONTEXT) {
        free(context);
        return KGL_ERROR_CREATE;
    }
    context->config = format->config;
    atomic_init(&context->references, 1);
    atomic_fetch_add(&live_contexts, 1);
    *out = context;
    return KGL_OK;
}

kgl_context* kgl_context_retain(kgl_context* context) {
    if (context)
        atomic_fetch_add(&context->references, 1);
    return context;
}

int kgl_context_release(kgl_context* context) {
    if (!context)
        return KGL_ERROR_BAD_CONTEXT;
    if (atomic_fetch_sub(&context->references, 1) != 1)
        return KGL_OK;
    /* Clears this thread's record before the struct is freed, so kgl_get_current_context cannot
       return the freed pointer here. */
    if (current_context == context)
        kgl_set_current_context(NULL);
    eglDestroyContext(display, context->egl);
    atomic_fetch_sub(&live_contexts, 1);
    free(context);
    return KGL_OK;
}

int kgl_context_destroy(kgl_context* context) {
    return kgl_context_release(context);
}

/* Takes no reference on the new context and drops none on the old. If EGL refuses, current_context
   keeps its former value. */
int kgl_set_current_context(kgl_context* context) {
    EGLDisplay d = the_display();
    if (!context) {
        if (d != EGL_NO_DISPLAY) {
            eglBindAPI(EGL_OPENGL_API);
            eglMakeCurrent(d, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        }
        current_context = NULL;
        return KGL_OK;
    }
    eglBindAPI(EGL_OPENGL_API);
    if (!eglMakeCurrent(d, EGL_NO_SURFACE, EGL_NO_SURFACE, context->egl))
        return KGL_ERROR_MAKE_CURRENT;
    current_context = context;
    return KGL_OK;
}

kgl_context* kgl_get_current_context(void) {
    return current_context;
}

/* Swaps when the attached window surface is this thread's draw surface, flushes when the context
   is current without it, and otherwise does nothing and returns 0. */
int kgl_flush_drawable(kgl_context* context) {
    if (!context)
        return KGL_ERROR_BAD_CONTEXT;
    EGLSurface surface = EGL_NO_SURFACE;
    /* The lock covers the lookup through context->view, not the swap, so a swap that waits for a
       display refresh does not hold up other threads. */
    pthread_mutex_lock(&view_lock);
    if (context->view)
        surface = context->view->surface;
    pthread_mutex_unlock(&view_lock);
    if (surface != EGL_NO_SURFACE && eglGetCurrentSurface(EGL_DRAW) == surface)
        return eglSwapBuffers(display, surface) ? KGL_OK : KGL_ERROR_MAKE_CURRENT;
    if (current_context == context)
        glFlush();
    return KGL_OK;
}

int kgl_live_context_count(void) {
    return atomic_load(&live_contexts);
}

unsigned long kgl_pixel_format_visual_id(const kgl_pixel_format* format) {
    EGLint id = 0;
    if (!format || !eglGetConfigAttrib(the_display(), format->config, EGL_NATIVE_VISUAL_ID, &id))
        return 0;
    return (unsigned long)id;
}

/* Reads the thread's own record rather than asking EGL for the context. The reference taken here
   is handed back by kgl_restore_current, so each save needs one restore. */
int kgl_save_current(kgl_current_state* state) {
    if (!state)
        return KGL_ERROR_BAD_CONTEXT;
    state->context = kgl_context_retain(current_context);
    state->draw = state->context ? eglGetCurrentSurface(EGL_DRAW) : EGL_NO_SURFACE;
    state->read = state->context ? eglGetCurrentSurface(EGL_READ) : EGL_NO_SURFACE;
    return KGL_OK;
}

/* Whether a surface is still presenting a live view context. */
static int surface_alive(kgl_context* context, EGLSurface surface) {
    pthread_mutex_lock(&view_lock);
    int alive = context->view && context->view->surface == surface;
    pthread_mutex_unlock(&view_lock);
    return alive;
}

int kgl_restore_current(kgl_current_state* state) {
    if (!state)
        return KGL_ERROR_BAD_CONTEXT;
    kgl_context* context = state->context;
    /* Clearing the field hands the reference to the local variable. A second restore of the same
       state then just makes no context current instead of releasing twice. */
    state->context = NULL;
    if (!context)
        return kgl_set_current_context(NULL);
    int result = KGL_OK;
    EGLSurface draw = (EGLSurface)state->draw, read = (EGLSurface)state->read;
    /* The surfaces are reused when draw and read are the same, as kgl_view_context_make_current
       sets them, and the view still presents that surface. Otherwise the context comes back
       without a surface. */
    if (draw != EGL_NO_SURFACE && draw == read && surface_alive(context, draw)) {
        eglBindAPI(EGL_OPENGL_API);
        if (eglMakeCurrent(display, draw, read, context->egl))
            current_context = context;
        else
            result = kgl_set_current_context(context);
    } else {
        result = kgl_set_current_context(context);
    }
    /* The context stays alive while current elsewhere only through its own
     * references; the saved one goes now. */
    kgl_context_release(context);
    return result;
}

kgl_view_context* kgl_view_context_create(kgl_context* context) {
    if (!context)
        return NULL;
    kgl_view_context* view = (kgl_view_context*)calloc(1, sizeof *view);
    if (!view)
        return NULL;
    view->context = kgl_context_retain(context);
    view->surface = EGL_NO_SURFACE;
    return view;
}

/* When the surface is this thread's draw surface, the context is released first, because EGL puts
   off destroying a surface that is still current. The thread is then left with no current context. */
static void drop_surface(kgl_view_context* view) {
    if (view->surface == EGL_NO_SURFACE)
        return;
    if (eglGetCurrentSurface(EGL_DRAW) == view->surface)
        kgl_set_current_context(NULL);
    eglDestroySurface(display, view->surface);
    view->surface = EGL_NO_SURFACE;
}

/* Set while window_exists asks the server; guarded by window_check_lock. */
static pthread_mutex_t window_check_lock = PTHREAD_MUTEX_INITIALIZER;
static int window_check_failed;

static int note_x_error(Display* d, XErrorEvent* e) {
    (void)d;
    (void)e;
    window_check_failed = 1;
    return 0;
}

/* Whether the server knows the window; asked with Xlib's default error
 * handler (which ends the process) set aside for the moment. */
static int window_exists(unsigned long window) {
    pthread_mutex_lock(&window_check_lock);
    window_check_failed = 0;
    /* Flushes earlier requests while the previous handler is still installed, so their errors go
       to it and are not mistaken for an answer about this window. */
    XSync(x11, False);
    /* Xlib has one error handler for the whole process, so window_check_lock must stay held from
       this exchange until the previous handler is put back. */
    int (*previous)(Display*, XErrorEvent*) = XSetErrorHandler(note_x_error);
    XWindowAttributes attributes;
    Status ok = XGetWindowAttributes(x11, (Window)window, &attributes);
    XSync(x11, False);
    XSetErrorHandler(previous);
    int exists = ok && !window_check_failed;
    pthread_mutex_unlock(&window_check_lock);
    return exists;
}

int kgl_x11_window_exists(unsigned long window) {
    /* The order matters: the_display() has to run before x11 is read, since it is what sets it. */
    return window != 0 && the_display() != EGL_NO_DISPLAY && x11 && window_exists(window);
}

/* The old surface goes first, because EGL allows one surface per window and attaching the same
   window again would fail. After an error the view is therefore detached, not back on its former
   window. If its surface was current here, the caller must make the view current again. */
int kgl_view_context_set_view(kgl_view_context* view, unsigned long window) {
    if (!view)
        return KGL_ERROR_BAD_CONTEXT;
    drop_surface(view);
    view->window = 0;
    if (window == 0)
        return KGL_OK;
    /* The window is checked before EGL sees it, since a bad id would raise an X error, and the
       default handler ends the process. */
    if (the_display() == EGL_NO_DISPLAY || !x11 || !window_exists(window))
        return KGL_ERROR_BAD_VIEW;
    EGLSurface surface = eglCreateWindowSurface(display, view->context->config, (EGLNativeWindowType)window, NULL);
    if (surface == EGL_NO_SURFACE)
        return KGL_ERROR_BAD_VIEW;
    view->surface = surface;
    view->window = window;
    pthread_mutex_lock(&view_lock);
    view->context->view = view;
    pthread_mutex_unlock(&view_lock);
    return KGL_OK;
}

int kgl_view_context_update(kgl_view_context* view) {
    /* Mesa's X11 window surfaces follow the window's size on their own. */
    return view ? KGL_OK : KGL_ERROR_BAD_CONTEXT;
}

int kgl_view_context_make_current(kgl_view_context* view) {
    if (!view)
        return KGL_ERROR_BAD_CONTEXT;
    if (view->surface == EGL_NO_SURFACE)
        return kgl_set_current_context(view->context);
    eglBindAPI(EGL_OPENGL_API);
    if (!eglMakeCurrent(display, view->surface, view->surface, view->context->egl))
        return KGL_ERROR_MAKE_CURRENT;
    current_context = view->context;
    return KGL_OK;
}

kgl_context* kgl_view_context_get_context(kgl_view_context* view) {
    return view ? view->context : NULL;
}

unsigned long kgl_view_context_get_view(kgl_view_context* view) {
    return view ? view->window : 0;
}

int kgl_view_context_set_swap_interval(kgl_view_context* view, int interval) {
    /* eglSwapInterval acts on the surface current on the calling thread, so the view's own surface
       has to be that one. */
    if (!view || view->surface == EGL_NO_SURFACE || eglGetCurrentSurface(EGL_DRAW) != view->surface)
        return KGL_ERROR_BAD_CONTEXT;
    return eglSwapInterval(display, interval) ? KGL_OK : KGL_ERROR_CREATE;
}

/* The surface and the back pointer go while the view's reference still keeps the context alive;
   dropping that reference may free the context. */
int kgl_view_context_release(kgl_view_context* view) {
    if (!view)
        return KGL_ERROR_BAD_CONTEXT;
    drop_surface(view);
    pthread_mutex_lock(&view_lock);
    if (view->context->view == view)
        view->context->view = NULL;
    pthread_mutex_unlock(&view_lock);
    kgl_context_release(view->context);
    free(view);
    return KGL_OK;
}

/*
 * OpenGL contexts for the image-filter library on Linux: a small context
 * layer over EGL on Mesa in the place of the platform's CGL contexts and view
 * contexts.
 *
 * A context (kgl_context) is an EGL context for desktop OpenGL. It is made
 * current without a surface (surfaceless), shares objects with another
 * context when asked, and is reference-counted: create and retain add a
 * reference, release and destroy drop one, and the last one destroys the EGL
 * context. A view context (kgl_view_context) holds a reference to one context
 * and draws into an X11 window through an EGL window surface.
 *
 * All contexts of a process live on one EGL display, chosen on first use:
 * the X11 platform when $DISPLAY names a display that opens, otherwise
 * Mesa's surfaceless platform. Window surfaces need the X11 platform.
 *
 * Threading: every function may be called from any thread. A context is
 * current on at most one thread at a time; the caller serialises its use.
 *
 * Results: 0 for success, otherwise one of the KGL_ERROR_ codes.
 */
#ifndef KAVRO_COMPAT_OPENGL_KGL_CONTEXT_H
#define KAVRO_COMPAT_OPENGL_KGL_CONTEXT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    KGL_OK = 0,
    KGL_ERROR_BAD_ATTRIBUTE = 10000, /* an unknown or malformed pixel-format attribute */
    KGL_ERROR_BAD_CONTEXT = 10001,   /* null or unusable context */
    KGL_ERROR_NO_DISPLAY = 10002,    /* no EGL display could be initialised */
    KGL_ERROR_NO_CONFIG = 10003,     /* no configuration matches the pixel format */
    KGL_ERROR_CREATE = 10004,        /* the driver refused to make the context or surface */
    KGL_ERROR_MAKE_CURRENT = 10005,  /* the driver refused to make the context current */
    KGL_ERROR_BAD_VIEW = 10006       /* a window that cannot carry a surface */
};

/* Pixel-format attributes, a zero-terminated list; the profile takes a value. */
enum {
    KGL_PFA_END = 0,
    KGL_PFA_DOUBLE_BUFFER = 5,
    KGL_PFA_COLOR_SIZE = 8,    /* + bits */
    KGL_PFA_ALPHA_SIZE = 11,   /* + bits */
    KGL_PFA_STENCIL_SIZE = 13, /* + bits */
    KGL_PFA_FULL_SCREEN = 54,  /* a window covering a display: nothing more to ask of EGL */
    KGL_PFA_ACCELERATED = 73,
    KGL_PFA_WINDOW = 80,         /* drawable in windows (always, when windows can be made) */
    KGL_PFA_SCREEN_MASK = 84,    /* + display mask: every display shares one driver here */
    KGL_PFA_SAMPLE_BUFFERS = 55, /* + count */
    KGL_PFA_SAMPLES = 56,        /* + count */
    KGL_PFA_OPENGL_PROFILE = 99  /* + KGL_PROFILE_ value */
};

enum { KGL_PROFILE_LEGACY = 0x1000, KGL_PROFILE_3_2_CORE = 0x3200 };

typedef struct kgl_pixel_format kgl_pixel_format;
typedef struct kgl_context kgl_context;
typedef struct kgl_view_context kgl_view_context;

/* Chooses a configuration for the attributes. Returns: 0 with *out set
 * (free it with kgl_pixel_format_destroy), or an error. */
int kgl_choose_pixel_format(const int* attributes, kgl_pixel_format** out);
/* Returns: format, with one more reference (null for null). */
kgl_pixel_format* kgl_pixel_format_retain(kgl_pixel_format* format);
/* Drops one reference; the last one frees the format. Returns: 0 (null is
 * ignored). */
int kgl_pixel_format_destroy(kgl_pixel_format* format);
/* Returns: the stencil bits of the format's configuration (0 for null). */
int kgl_pixel_format_stencil_bits(const kgl_pixel_format* format);
/* Returns: the X11 visual id that windows drawn with the format must use, or
 * 0 when the configuration has none (the surfaceless platform). */
unsigned long kgl_pixel_format_visual_id(const kgl_pixel_format* format);

/* A new context of the format, sharing objects with share when it is not
 * null. Returns: 0 with *out set (one reference), or an error. */
int kgl_context_create(const kgl_pixel_format* format, kgl_context* share, kgl_context** out);
/* Returns: context, with one more reference (null for null). */
kgl_context* kgl_context_retain(kgl_context* context);
/* Drops one reference; the last one destroys the EGL context (releasing it
 * from this thread first when it is current here). Returns: 0, or
 * KGL_ERROR_BAD_CONTEXT for null. */
int kgl_context_release(kgl_context* context);
/* The same as kgl_context_release. */
int kgl_context_destroy(kgl_context* context);
/* Makes the context current on this thread without a surface; null makes no
 * context current. Returns: 0, or an error. */
int kgl_set_current_context(kgl_context* context);
/* Returns: the context current on this thread, or null. */
kgl_context* kgl_get_current_context(void);
/* Presents what was drawn: swaps the window surface a view context attached
 * to this context, otherwise flushes when the context is current. Returns: 0,
 * or an error. */
int kgl_flush_drawable(kgl_context* context);
/* Returns: the number of contexts alive in the process (for checks). */
int kgl_live_context_count(void);

/* What is current on this thread: the context and the surfaces it draws to
 * and reads from, so that it can be made current again exactly as it was. */
typedef struct kgl_current_state {
    kgl_context* context; /* a reference, or null */
    void* draw;           /* EGL surfaces, or null */
    void* read;
} kgl_current_state;
/* Fills state with what is current on this thread (a reference to the
 * context is taken). Returns: 0, or KGL_ERROR_BAD_CONTEXT for null. */
int kgl_save_current(kgl_current_state* state);
/* Makes the saved context current again with its surfaces (without them
 * when they are gone), or no context when none was saved, and drops the
 * saved reference. Returns: 0, or an error. */
int kgl_restore_current(kgl_current_state* state);

/* A view context over context (retained until the view context goes).
 * Returns: the view context, or null. */
kgl_view_context* kgl_view_context_create(kgl_context* context);
/* Attaches the view context to an X11 window (0 detaches). Returns: 0, or
 * an error. */
int kgl_view_context_set_view(kgl_view_context* view, unsigned long window);
/* Follows a window size change. Returns: 0, or an error. */
int kgl_view_context_update(kgl_view_context* view);
/* Makes the context current with the window surface (without one when no
 * window is attached). Returns: 0, or an error. */
int kgl_view_context_make_current(kgl_view_context* view);
/* Returns: the context behind the view context (no new reference). */
kgl_context* kgl_view_context_get_context(kgl_view_context* view);
/* Returns: the X11 window the view context draws into, or 0. */
unsigned long kgl_view_context_get_view(kgl_view_context* view);
/* Sets how many display refreshes a swap waits for; the view context must be
 * current on this thread with its window. Returns: 0, or an error. */
int kgl_view_context_set_swap_interval(kgl_view_context* view, int interval);
/* Frees the view context, its surface, and its reference to the context.
 * Returns: 0, or KGL_ERROR_BAD_CONTEXT for null. */
int kgl_view_context_release(kgl_view_context* view);

/* Returns: the X11 display connection the EGL display uses, or null on the
 * surfaceless platform (windows are made on it by callers and tests). */
void* kgl_x11_display(void);
/* Returns: 1 when the X server knows the window, else 0 (also without an
 * X11 display); asking never ends the process on an X error. */
int kgl_x11_window_exists(unsigned long window);

#ifdef __cplusplus
}
#endif

#endif /* KAVRO_COMPAT_OPENGL_KGL_CONTEXT_H */

/*
 * The image-filter library's OpenGL context record: one small record over a
 * platform context, so that pipelines, run-mode probes, the engine's shared
 * context and a plug-in's drawing surface create, share, adopt, activate and
 * present contexts through one set of functions.
 *
 * On Linux a "CGL" context is a kgl_context (EGL on Mesa, made current
 * without a surface) and a view context is a kgl_view_context drawing into an
 * X11 window (compat/opengl).
 *
 * Ownership: a record owns its context (or view context) and destroys it with
 * the record; an adopted external context is destroyed with the record too.
 *
 * Threading: a context is current per thread; callers make it current around
 * their OpenGL work and release it after (make current with null). Every
 * function records the library's last error.
 */
#ifndef KAVRO_KIL_OPENGL_CONTEXT_H
#define KAVRO_KIL_OPENGL_CONTEXT_H

#include "kavro/compat/opengl/kgl_context.h"
#include "kavro/kil/kil_error.h"
#include "kavro/kil/kil_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* At most one of cgl and ns is in use. Field order is part of the
 * interface. */
typedef struct kil_opengl_context {
    kil_type kind;        /* KIL_TYPE_OPENGL_CONTEXT when made empty or adopted */
    kgl_context* cgl;     /* the context, or null */
    kgl_view_context* ns; /* the view context, or null */
} kil_opengl_context;

/* Returns: a record with kind 16 and no context, or null. */
kil_opengl_context* kil_opengl_context_create_empty(void);
/* A record with a new 3.2 core context sharing objects with share's
 * context (null: none). Returns: the record, or null. */
kil_opengl_context* kil_opengl_context_create(kil_opengl_context* share);
/* The same, for a check with a fallback: a failure is recorded as the last
 * error but not printed. */
kil_opengl_context* kil_opengl_context_try_create(kil_opengl_context* share);
/* The same as kil_opengl_context_create. */
kil_opengl_context* kil_opengl_context_create_from_context(kil_opengl_context* share);
/* A record holding only a view context that draws into the X11 window view,
 * over a new context sharing with share's. Returns: the record, or null. */
kil_opengl_context* kil_opengl_context_create_from_view(unsigned long view, kil_opengl_context* share);
/* An empty record adopting context (not copied); display is ignored.
 * Returns: the record, or null. */
kil_opengl_context* kil_opengl_context_create_from_external(kgl_context* context, void* display);
/* Destroys the record's context or view context and frees the record.
 * Returns: 0, or 1 for null. */
int kil_opengl_context_destroy(kil_opengl_context* context);
/* Returns: the record's context (null for a view record, without an
 * error), or null with an error for a null record. */
kgl_context* kil_opengl_context_get(kil_opengl_context* context);
/* Returns: the record's view context, or null. */
kgl_view_context* kil_opengl_context_get_ns(kil_opengl_context* context);
/* Returns: always null, with code 1 (the record holds no display). */
void* kil_opengl_context_get_display(kil_opengl_context* context);
/* Makes the record's context current on this thread; null makes none
 * current. Returns: 0, or 1 ("Invalid CGL context", "Invalid context"). */
int kil_opengl_context_make_current(kil_opengl_context* context);
/* Prints the record's context pointer. Returns: 0, or 1 for null. */
int kil_opengl_context_dump(kil_opengl_context* context);
/* Presents what was drawn (swaps a view's window surface, else flushes).
 * Returns: 0, or 1. */
int kil_opengl_swap_buffers(kil_opengl_context* context);

#ifdef __cplusplus
}
#endif

#endif /* KAVRO_KIL_OPENGL_CONTEXT_H */

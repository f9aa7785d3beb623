/* Library context records over the compat OpenGL context layer. */
#include "kavro/kil/kil_opengl_context.h"

#include <stdio.h>
#include <stdlib.h>

/* The pixel format of every new library context. */
static const int kPixelFormat[] = {KGL_PFA_OPENGL_PROFILE,
                                   KGL_PROFILE_3_2_CORE,
                                   KGL_PFA_SAMPLE_BUFFERS,
                                   1,
                                   KGL_PFA_SAMPLES,
                                   4,
                                   KGL_PFA_DOUBLE_BUFFER,
                                   KGL_PFA_COLOR_SIZE,
                                   24,
                                   KGL_PFA_ALPHA_SIZE,
                                   8,
                                   KGL_PFA_ACCELERATED,
                                   KGL_PFA_END};

kil_opengl_context* kil_opengl_context_create_empty(void) {
    /* calloc leaves both context pointers null. A record in that state can be destroyed, but
       make_current reports "Invalid context" for it until a caller fills in one pointer, as
       create_from_external does. */
    kil_opengl_context* record = (kil_opengl_context*)calloc(1, sizeof *record);
    if (!record)
        return (kil_opengl_context*)kil_ptr(NULL, KIL_FAILURE,
                                            "error allocating memory in kil_opengl_context_create_empty()");
    record->kind = KIL_TYPE_OPENGL_CONTEXT;
    return (kil_opengl_context*)kil_ptr(record, KIL_SUCCESS, "");
}

/* The context a record shares from: its own, or the one behind its view. */
static kgl_context* shared_context(kil_opengl_context* share) {
    /* A null share means the new context shares with nothing. A record made by create_from_view
       has a null cgl, so its context must be fetched through its view context instead. */
    if (!share)
        return NULL;
    return share->cgl ? share->cgl : kgl_view_context_get_context(share->ns);
}

/* A new context of the library's pixel format; null when none. */
static kgl_context* new_context(kil_opengl_context* share) {
    kgl_pixel_format* format = NULL;
    if (kgl_choose_pixel_format(kPixelFormat, &format) != KGL_OK)
        return NULL;
    kgl_context* context = NULL;
    int rc = kgl_context_create(format, shared_context(share), &context);
    /* The format serves the creation call alone. Destroying it before the result is looked at
       means success and failure both let go of it. */
    kgl_pixel_format_destroy(format);
    return rc == KGL_OK ? context : NULL;
}

/* A record with a new context; a failure is printed when print is set. */
static kil_opengl_context* create_record(kil_opengl_context* share, int print) {
    /* Choosing the reporting function once lets create and try_create run the same steps and
       differ just in how a failure is reported. */
    uint32_t (*report)(uint32_t, const char*) = print ? kil_err : kil_err_quiet;
    kil_opengl_context* record = (kil_opengl_context*)calloc(1, sizeof *record);
    if (!record) {
        report(KIL_FAILURE, "error allocating memory in kil_opengl_context_create()");
        return NULL;
    }
    record->cgl = new_context(share);
    if (!record->cgl) {
        /* At this point the record owns nothing but its own memory, so a plain free undoes
           everything. */
        free(record);
        report(KIL_FAILURE, "error choosing pixel format in kil_opengl_context_create()");
        return NULL;
    }
    return (kil_opengl_context*)kil_ptr(record, KIL_SUCCESS, "");
}

kil_opengl_context* kil_opengl_context_create(kil_opengl_context* share) {
    return create_record(share, 1);
}

kil_opengl_context* kil_opengl_context_try_create(kil_opengl_context* share) {
    return create_record(share, 0);
}

kil_opengl_context* kil_opengl_context_create_from_context(kil_opengl_context* share) {
    return kil_opengl_context_create(share);
}

kil_opengl_context* kil_opengl_context_create_from_view(unsigned long view, kil_opengl_context* share) {
    /* The record starts out as an ordinary one made by kil_opengl_context_create, which has
       already reported the error if it returns null. The steps below then exchange its plain
       context for a view context built on it. */
    kil_opengl_context* record = kil_opengl_context_create(share);
    if (!record)
        return NULL;
    record->ns = kgl_view_context_create(record->cgl);
    /* A view context that could not be made is treated as a bad view, so both failures go through
       the one cleanup branch below. */
    int attached = record->ns ? kgl_view_context_set_view(record->ns, view) : KGL_ERROR_BAD_VIEW;
    /* The view context holds its own reference to the context. */
    kgl_context_release(record->cgl);
    /* With cgl cleared, destroy does not touch the context again after the release above, and
       make_current and swap_buffers take their view branch for this record. */
    record->cgl = NULL;
    if (attached != KGL_OK) {
        kgl_view_context_release(record->ns);
        free(record);
        return (kil_opengl_context*)kil_ptr(NULL, KIL_FAILURE,
                                            "error attaching view in kil_opengl_context_create_from_view()");
    }
    return (kil_opengl_context*)kil_ptr(record, KIL_SUCCESS, "");
}

kil_opengl_context* kil_opengl_context_create_from_external(kgl_context* context, void* display) {
    (void)display;
    kil_opengl_context* record = kil_opengl_context_create_empty();
    if (!record)
        return NULL;
    /* The record keeps the caller's context as its own cgl, so kil_opengl_context_destroy on this
       record also destroys that context. A null context is accepted here and gives a record that
       make_current refuses. */
    record->cgl = context;
    return (kil_opengl_context*)kil_ptr(record, KIL_SUCCESS, "");
}

int kil_opengl_context_destroy(kil_opengl_context* context) {
    if (!context)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_opengl_context_destroy()");
    /* A record normally has one of the two pointers set, depending on how it was created, so each
       is tested separately. The record itself goes last because both tests read from it. */
    if (context->cgl)
        kgl_context_destroy(context->cgl);
    if (context->ns)
        kgl_view_context_release(context->ns);
    free(context);
    return (int)kil_err(KIL_SUCCESS, "");
}

kgl_context* kil_opengl_context_get(kil_opengl_context* context) {
    if (!context)
        return (kgl_context*)kil_ptr(NULL, KIL_FAILURE, "NULL object in kil_opengl_get_context()");
    /* For a record made from a view this is null with a success status, since create_from_view
       clears cgl; its context is reached through kil_opengl_context_get_ns. */
    return (kgl_context*)kil_ptr(context->cgl, KIL_SUCCESS, "");
}

kgl_view_context* kil_opengl_context_get_ns(kil_opengl_context* context) {
    if (!context)
        return (kgl_view_context*)kil_ptr(NULL, KIL_FAILURE, "NULL object in kil_opengl_get_context()");
    return (kgl_view_context*)kil_ptr(context->ns, KIL_SUCCESS, "");
}

void* kil_opengl_context_get_display(kil_opengl_context* context) {
    (void)context;
    return kil_ptr(NULL, KIL_FAILURE, "NULL object in kil_opengl_get_display()");
}

int kil_opengl_context_make_current(kil_opengl_context* context) {
    /* Null is a valid request here: it leaves the thread without a current context and succeeds.
       The pipeline's releaseCurrent depends on that. */
    if (!context) {
        kgl_set_current_context(NULL);
        return (int)kil_err(KIL_SUCCESS, "");
    }
    if (context->cgl) {
        if (kgl_set_current_context(context->cgl) != KGL_OK)
            return (int)kil_err(KIL_FAILURE, "Invalid CGL context");
        return (int)kil_err(KIL_SUCCESS, "");
    }
    if (context->ns) {
        kgl_view_context_update(context->ns);
        kgl_view_context_make_current(context->ns);
        return (int)kil_err(KIL_SUCCESS, "");
    }
    /* A record with neither pointer also clears the current context, but unlike a null record it
       reports a failure. */
    kgl_set_current_context(NULL);
    return (int)kil_err(KIL_FAILURE, "Invalid context");
}

int kil_opengl_context_dump(kil_opengl_context* context) {
    if (!context)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_opengl_dump_context()");
    printf("  opengl context = %p\n", (void*)context->cgl);
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_opengl_swap_buffers(kil_opengl_context* context) {
    if (!context)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_opengl_swap_buffers()");
    /* Presenting needs the plain context, so a view record is resolved through its view context
       first. The test that follows catches a lookup that yields nothing. */
    kgl_context* target = context->cgl ? context->cgl : kgl_view_context_get_context(context->ns);
    if (!target)
        return (int)kil_err(KIL_FAILURE, "Invalid kil context");
    if (kgl_flush_drawable(target) != KGL_OK)
        return (int)kil_err(KIL_FAILURE, "error presenting in kil_opengl_swap_buffers()");
    return (int)kil_err(KIL_SUCCESS, "");
}

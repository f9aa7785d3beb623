/* Filters that stand for steps of the pipeline: the composite (type 118),
 * which holds the filters fused into one shader pass, and the markers store,
 * blit, load, output (21 to 24) and the layer-compositing holder (119),
 * whose work the pipeline does itself; their run only copies on the CPU. */
#include <stdlib.h>
#include <string.h>

#include "kavro/kil/kil_filter.h"

/* State behind filter->data of a composite. calloc makes it an empty list, for which every loop
   over count does nothing. */
typedef struct composite_params {
    kil_filter_tag** members; /* owned array; the members are not */
    int32_t count;
} composite_params;

/* Guards each cast of filter->data: another filter type yields NULL and its caller reports
   failure. The type must therefore be set before any composite function other than the constructor
   is used. */
static composite_params* composite_of(const kil_filter_tag* filter) {
    return filter && filter->type == KIL_FILTER_COMPOSITE ? (composite_params*)filter->data : NULL;
}

/* Replaces the whole list rather than appending to it; a count of 0 empties it. Only the pointers
   are copied, so the filters must outlive their use by the composite. */
int kil_filter_composite_add(kil_filter_tag* composite, kil_filter_tag** filters, int32_t count) {
    composite_params* p = composite_of(composite);
    if (!p || count < 0 || (count > 0 && !filters))
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_composite_add()");
    kil_filter_tag** members = NULL;
    if (count > 0) {
        members = (kil_filter_tag**)malloc((size_t)count * sizeof *members);
        if (!members)
            return (int)kil_err(KIL_FAILURE, "error allocating memory in kil_filter_composite_add()");
        memcpy(members, filters, (size_t)count * sizeof *members);
    }
    /* The old array is released only after the new one is complete, so a failed allocation keeps
       the former list, and filters may even point into it. */
    free(p->members);
    p->members = members;
    p->count = count;
    /* The composite can work in place only if no member objects: a single member with in_place 0
       clears the flag. NULL entries are passed over. */
    composite->in_place = 1;
    for (int32_t i = 0; i < count; ++i)
        if (members[i] && members[i]->in_place == 0)
            composite->in_place = 0;
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_composite_configure(kil_filter_tag* filter, const char* key, void* value) {
    composite_params* p = composite_of(filter);
    if (!p)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_composite_configure()");
    /* Results are or-ed together, so one failing member does not keep the later ones from
       receiving the key. */
    int status = 0;
    for (int32_t i = 0; i < p->count; ++i)
        status |= kil_filter_configure(p->members[i], key, value);
    return status;
}

int kil_filter_composite_prepare(kil_filter_tag* filter, kil_filter_runmode runmode) {
    composite_params* p = composite_of(filter);
    if (!p)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_composite_prepare()");
    /* Recorded on the composite as well, because kil_filter_composite_run_ex reads it to decide
       whether to copy between members. Prepare therefore comes before run. */
    filter->runmode = runmode;
    int status = 0;
    for (int32_t i = 0; i < p->count; ++i)
        status |= kil_filter_prepare(p->members[i], runmode);
    return status;
}

/* Copies the part of the band that lies inside both images. Missing data or a shared buffer means
   there is nothing to copy and counts as success; differing pixel strides fail, as no conversion
   is done. */
int kil_copy_rows(const kil_image* from, kil_image* to, int32_t row0, int32_t row1, int32_t col0, int32_t col1) {
    if (!from || !to || !from->data || !to->data || from == to || from->data == to->data)
        return KIL_SUCCESS;
    if (from->pixelstride != to->pixelstride || from->pixelstride <= 0)
        return KIL_FAILURE;
    int32_t height = from->height < to->height ? from->height : to->height;
    int32_t width = from->width < to->width ? from->width : to->width;
    row0 = row0 < 0 ? 0 : row0;
    col0 = col0 < 0 ? 0 : col0;
    row1 = row1 > height ? height : row1;
    col1 = col1 > width ? width : col1;
    /* An empty column range must stop here, since a negative width cast to size_t would become a
       huge length. An empty row range simply skips the loop. */
    if (col1 <= col0)
        return KIL_SUCCESS;
    /* With 4-byte pixels, columns 2 to 5 start 8 bytes into the row and span 12 bytes; row padding
       is never touched. */
    size_t offset = (size_t)col0 * (size_t)from->pixelstride;
    size_t length = (size_t)(col1 - col0) * (size_t)from->pixelstride;
    for (int32_t y = row0; y < row1; ++y)
        memmove(to->data + (size_t)y * (size_t)to->rowstride + offset,
                from->data + (size_t)y * (size_t)from->rowstride + offset, length);
    return KIL_SUCCESS;
}

int kil_filter_composite_run_ex(kil_filter_tag* filter, int32_t row0, int32_t row1, int32_t col0, int32_t col1) {
    composite_params* p = composite_of(filter);
    if (!p)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_composite_run()");
    /* In CPU mode the input image serves as scratch space and loses its original rows. With three
       members the copy runs after the first and second, and the last result stays in the output. */
    int status = 0;
    for (int32_t i = 0; i < p->count; ++i) {
        status |= kil_filter_run_ex(p->members[i], row0, row1, col0, col1);
        /* The next member reads this one's result: its rows go back over
         * the input, row by row with each image's own stride. */
        if (filter->runmode == KIL_RUNMODE_CPU && p->count > 1 && i + 1 < p->count)
            status |= kil_copy_rows(filter->output, filter->input, row0, row1, col0, col1);
    }
    return status;
}

int kil_filter_composite_initialize_glsl_uniforms(kil_filter_tag* filter, uint32_t program, int32_t index,
                                                  int32_t* next_texture_unit) {
    composite_params* p = composite_of(filter);
    if (!p)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_composite_run()");
    int status = 0;
    for (int32_t i = 0; i < p->count; ++i) {
        kil_filter_tag* member = p->members[i];
        /* Member i takes number index + i, so from index 2 three members use 2, 3 and 4. A skipped
           member still uses up its number, which keeps the others aligned with the names in the
           shader text. */
        if (member && member->initialize_glsl_uniforms)
            status |= member->initialize_glsl_uniforms(member, program, index + i, next_texture_unit);
    }
    return status;
}

int kil_filter_composite_destroy(kil_filter_tag* filter) {
    composite_params* p = composite_of(filter);
    if (!p)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_composite_destroy()");
    /* Frees the pointer array, the parameters and the filter itself, so the caller's pointer is
       dead afterwards. The members live on and remain their owner's to free. */
    free(p->members);
    free(p);
    free(filter);
    return KIL_SUCCESS;
}

int kil_filter_composite_constructor(kil_filter_tag* filter) {
    /* A NULL filter and a failed allocation both leave p NULL, so one test covers them. */
    composite_params* p = filter ? (composite_params*)calloc(1, sizeof *p) : NULL;
    if (!p)
        return (int)kil_err(KIL_FAILURE, "error allocating memory in kil_filter_composite_create()");
    filter->data = p;
    filter->glsl_class = 1;
    filter->in_place = 1;
    filter->configure = kil_filter_composite_configure;
    filter->prepare = kil_filter_composite_prepare;
    filter->run_ex = kil_filter_composite_run_ex;
    filter->destroy = kil_filter_composite_destroy;
    filter->initialize_glsl_uniforms = kil_filter_composite_initialize_glsl_uniforms;
    return KIL_SUCCESS;
}

/* ---- markers ---- */

int kil_filter_nop_run_cpu(kil_filter_tag* filter, int32_t row0, int32_t row1, int32_t col0, int32_t col1) {
    /* filter is used without a check; kil_filter_nop_run_ex tests it before calling. */
    const kil_image* in = filter->input;
    kil_image* out = filter->output;
    if (!in || !out)
        return (int)kil_err(KIL_FAILURE, "NULL image in kil_filter_nop_run_cpu()");
    if (out->width < in->width || out->height < in->height)
        return (int)kil_err(KIL_FAILURE, "output image size smaller than input image size in kil_filter_nop_run_cpu()");
    if (in == out)
        return KIL_SUCCESS;
    /* Zero channels give element 0, which fails the first test below before the remainder could
       divide by zero. A stride of 10 with 4 channels passes the width test as 2 but is refused for
       its remainder. */
    int32_t element = in->channels ? in->pixelstride / in->channels : 0;
    if ((element != 1 && element != 2 && element != 4) || in->pixelstride % in->channels != 0 ||
        out->pixelstride != in->pixelstride)
        return (int)kil_err(KIL_FAILURE, "pixel stride not supported in kil_filter_nop_run_cpu()");
    if (in->channels != 3 && in->channels != 4)
        return KIL_SUCCESS;
    /* The status can be ignored: the strides are known to be equal and positive by now, and
       kil_copy_rows fails on nothing else. */
    kil_copy_rows(in, out, row0, row1, col0, col1);
    return KIL_SUCCESS;
}

int kil_filter_nop_run_ex(kil_filter_tag* filter, int32_t row0, int32_t row1, int32_t col0, int32_t col1) {
    if (!filter)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_nop_run_ex()");
    if (filter->runmode == KIL_RUNMODE_CPU)
        return kil_filter_nop_run_cpu(filter, row0, row1, col0, col1);
    /* In other run modes the filter touches no pixels and reports success. */
    return KIL_SUCCESS;
}

int kil_filter_marker_constructor(kil_filter_tag* filter) {
    if (!filter)
        return KIL_FAILURE;
    filter->glsl_class = 3;
    filter->run_ex = kil_filter_nop_run_ex;
    /* filter->type must be set before this constructor runs, or a load marker would miss its
       source index. */
    if (filter->type == KIL_FILTER_LOAD)
        filter->src_index = 1;
    return KIL_SUCCESS;
}

/* Crop (type 68): keeps a rectangle given as fractions of the width and
 * height and blacks out the rest without changing the image size:
 * transparent black on the CPU, opaque black on the GPU. */
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "kavro/kil/kil_filter.h"
#include "kil_pixel_band.h"

/* Blacks out what lies outside a rectangle, on the CPU by clearing and copying runs of pixels and
   on the GPU by a coordinate test in generated GLSL. Configure stores the four fractions in
   filter->data, and both paths start from them: the CPU run rounds them to whole rows and columns,
   the OpenGL run sends them unchanged to a uniform. That uniform's location comes from the
   initialize function, which must run before the first OpenGL run. */
typedef struct crop_params {
    float rect[4]; /* left, right, top, bottom */
    int32_t location;
} crop_params;

static const kil_band_texts kCropTexts = {
    "NULL image in kil_filter_crop_run_cpu()",
    "output image size smaller than input image size in kil_filter_crop_run_cpu()",
    "ERROR pixel stride not supported in kil_filter_crop_run_cpu()",
    "# channel not supported in kil_filter_crop_run_cpu()"};

/* nearest(f x n), the integer part of f x n + 0.5, limited to [low, high]
 * (a value that is not a number counts as 0). */
static int32_t nearest(float f, int32_t n, int32_t low, int32_t high) {
    /* For f = 0.25 and n = 10 this is 2.5 + 0.5 = 3, so the result is 3. */
    float v = f * (float)n + 0.5f;
    /* Written as a negated test because comparisons with NaN are false: NaN thus ends here with
       low and never reaches the cast. */
    if (!(v > (float)low))
        return low;
    /* Limiting before the cast matters, as converting a float beyond the range of int32_t is
       undefined in C. */
    if (v >= (float)high)
        return high;
    return (int32_t)v;
}

int kil_filter_crop_run_cpu(kil_filter_tag* filter, int32_t row0, int32_t row1, int32_t col0, int32_t col1) {
    const crop_params* p = filter ? (const crop_params*)filter->data : NULL;
    if (!p)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_crop_run_ex()");
    kil_band b;
    if (kil_band_prepare(filter, row0, row1, col0, col1, 0, &kCropTexts, &b) != KIL_SUCCESS)
        return KIL_FAILURE;
    /* Whole pixels are copied: both images must have the same layout. */
    if (b.in->channels != b.out->channels)
        return (int)kil_err(KIL_FAILURE, kCropTexts.channels);
    const int32_t W = b.in->width, H = b.in->height;
    /* Both bounds are inclusive. With W = 100 and fractions 0.25 and 0.75, L = 25 and R = 75, so
       51 columns stay. A right fraction of 1 gives 100.5, limited to 99. L may reach W and R may
       fall to -1, so that a rectangle lying outside the image keeps nothing. */
    const int32_t L = nearest(p->rect[0], W, 0, W), R = nearest(p->rect[1], W, -1, W - 1);
    const int32_t T = nearest(p->rect[2], H, 0, H), B = nearest(p->rect[3], H, -1, H - 1);
    /* Bytes per pixel, used for offsets into both the input and the output row. */
    const size_t px = (size_t)b.out->pixelstride;
    for (int32_t y = b.row0; y < b.row1; ++y) {
        const uint8_t* in = kil_band_in_row(&b, y);
        uint8_t* out = kil_band_out_row(&b, y);
        /* Cuts the kept columns down to the band; keep1 is exclusive, hence R + 1. With L = 25, R
           = 75 and a band of columns 0 to 49, columns 25 to 49 are kept. */
        int32_t keep0 = L > b.col0 ? L : b.col0, keep1 = R + 1 < b.col1 ? R + 1 : b.col1;
        /* Besides rows above or below the rectangle, this catches an empty overlap, where the
           lengths computed further down could turn negative or reach past the band. */
        if (y < T || y > B || keep0 >= keep1) {
            memset(out + (size_t)b.col0 * px, 0, (size_t)(b.col1 - b.col0) * px);
            continue;
        }
        /* Clears left of the kept run; the length is 0 when the rectangle begins at or before the
           band. */
        memset(out + (size_t)b.col0 * px, 0, (size_t)(keep0 - b.col0) * px);
        /* With one image for input and output the kept pixels are already in place, and only the
           clearing is needed. */
        if (in != out)
            memmove(out + (size_t)keep0 * px, in + (size_t)keep0 * px, (size_t)(keep1 - keep0) * px);
        memset(out + (size_t)keep1 * px, 0, (size_t)(b.col1 - keep1) * px);
    }
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_crop_run_opengl(kil_filter_tag* filter) {
    const crop_params* p = filter ? (const crop_params*)filter->data : NULL;
    if (!p)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_crop_run_opengl()");
    /* Applies to the program in use. The order left, right, top, bottom is the one the shader
       reads as cp[0] to cp[3]. */
    glUniform4fv(p->location, 1, p->rect);
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_crop_run_ex(kil_filter_tag* filter, int32_t r0, int32_t r1, int32_t c0, int32_t c1) {
    /* Missing parameters are caught here only for the CPU mode; the OpenGL function makes its own
       check. */
    if (!filter || (filter->runmode == KIL_RUNMODE_CPU && !filter->data))
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_crop_run_ex()");
    if (filter->runmode == KIL_RUNMODE_CPU) {
        /* A failure has printed its message; the pipeline carries on. */
        kil_filter_crop_run_cpu(filter, r0, r1, c0, c1);
        return (int)kil_err(KIL_SUCCESS, "");
    }
    if (filter->runmode == KIL_RUNMODE_OPENGL)
        return kil_filter_crop_run_opengl(filter);
    /* Any other run mode does nothing and counts as success. */
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_crop_configure(kil_filter_tag* filter, const char* key, void* value) {
    if (!filter || !filter->data || !key)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_crop_configure()");
    /* Takes four floats in the order left, right, top, bottom, without checking their range or
       order. Unknown keys and a null value are ignored with success. */
    if (strcmp(key, "crop") == 0 && value)
        memcpy(((crop_params*)filter->data)->rect, value, 4 * sizeof(float));
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_crop_declare_glsl_uniforms(kil_filter_tag* filter, int32_t index, char* buffer) {
    (void)filter;
    snprintf(buffer, KIL_GLSL_BUFFER_SIZE, "uniform vec4 crop_%d;\n", index);
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_crop_declare_glsl_function(kil_filter_tag* filter, char* buffer) {
    if (!filter || !filter->data)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_crop_configure()");
    /* TexCoord is compared in pixel units, so the fractions are scaled by kWidth and kHeight,
       which the surrounding shader has to define. Nothing is rounded: a left edge of 0.25 on a
       width of 10 lies at 2.5 here, whereas the CPU starts at column 3. The rectangle is a
       parameter, so the function's text does not depend on the index. */
    snprintf(buffer, KIL_GLSL_BUFFER_SIZE,
             "vec4 crop_rgba_filter(vec4 pixel, vec4 cp)\n{\n"
             "    if (TexCoord.x < cp[0] * kWidth || TexCoord.x > cp[1] * kWidth ||\n"
             "        TexCoord.y < cp[2] * kHeight || TexCoord.y > cp[3] * kHeight)\n"
             "        return vec4(0.0, 0.0, 0.0, 1.0);\n"
             "    return pixel;\n}\n");
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_crop_invoke_glsl_function(kil_filter_tag* filter, int32_t index, char* buffer) {
    if (!filter || !filter->data)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_crop_configure()");
    snprintf(buffer, KIL_GLSL_BUFFER_SIZE, "pixel = crop_rgba_filter(pixel, crop_%d);\n", index);
    return (int)kil_err(KIL_SUCCESS, "");
}

/* Looks up the name the declare function writes, crop_ followed by the index; the two must stay
   alike. */
int kil_filter_crop_initialize_glsl_uniforms(kil_filter_tag* filter, uint32_t program, int32_t index, int32_t* unit) {
    (void)unit;
    if (!filter || !filter->data)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_crop_initialize_glsl_uniforms()");
    ((crop_params*)filter->data)->location = kil_glsl_location(program, "crop_%d", index);
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_crop_constructor(kil_filter_tag* filter) {
    crop_params* p = filter ? (crop_params*)calloc(1, sizeof *p) : NULL;
    if (!p)
        return (int)kil_err(KIL_FAILURE, "error allocating memory in kil_filter_crop_constructor()");
    /* With the zeros from calloc this makes the rectangle 0, 1, 0, 1, which keeps the whole image
       until configure is called. */
    p->rect[1] = p->rect[3] = 1.0f;
    p->location = -1;
    filter->data = p;
    filter->configure = kil_filter_crop_configure;
    filter->run_ex = kil_filter_crop_run_ex;
    filter->declare_glsl_uniforms = kil_filter_crop_declare_glsl_uniforms;
    filter->declare_glsl_function = kil_filter_crop_declare_glsl_function;
    filter->invoke_glsl_function = kil_filter_crop_invoke_glsl_function;
    filter->initialize_glsl_uniforms = kil_filter_crop_initialize_glsl_uniforms;
    return KIL_SUCCESS;
}

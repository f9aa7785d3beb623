/* Convolutions (types 4 and 43): a 3 x 3 or 5 x 5 kernel over red, green
 * and blue of four-channel images, alpha kept. The kernel is stored column
 * by column: entry n (dx + r) + (dy + r) weighs offset (dx, dy). */
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "kavro/kil/kil_filter.h"
#include "kil_pixel_band.h"

/* Weighs each pixel's neighbourhood with a small square kernel, on the CPU over a band of rows and
   columns or on the GPU through generated shader text. The constructor fixes the kernel size from
   the filter's type, fills in averaging weights and installs the other functions; configure can
   then replace the weights. For the GPU, the declare and invoke functions write matching pieces of
   GLSL, the initialize function looks up the kernel uniform, and each OpenGL run sends the weights
   to it. That lookup must therefore come before the first OpenGL run. All of them share the
   parameter block in filter->data. */
typedef struct convolution_params {
    int32_t size; /* 3 or 5 */
    /* Only the first size * size entries count: 9 for the 3 x 3 form, all 25 for the 5 x 5 form. */
    float kernel[25];
    /* Uniform location of the kernel in the shader program; -1 until the initialize function has
       run, and OpenGL silently ignores uploads to -1. */
    int32_t location;
} convolution_params;

/* The texts are matched by position to the fields of kil_band_texts, so their order matters. */
static const kil_band_texts kTexts3 = {"NULL image in convolution3x3_run_cpu()",
                                       "output image size smaller than input image size in convolution3x3_run_cpu()",
                                       "pixel stride not supported in kil_filter_convolution3x3_run_cpu()",
                                       "pixel stride not supported in kil_filter_convolution3x3_run_cpu()"};
static const kil_band_texts kTexts5 = {"NULL image in convolution5x5_run_cpu()",
                                       "output image size smaller than input image size in convolution5x5_run_cpu()",
                                       "pixel stride not supported in kil_filter_convolution5x5_run_cpu()",
                                       "pixel stride not supported in kil_filter_convolution5x5_run_cpu()"};

/* Supplies both the GLSL function name and the prefix of the uniform name, so declaration and call
   agree. The initialize function spells the same names out in its own format strings, which must
   change together with these. A null p gives the 3 x 3 name. */
static const char* name_of(const convolution_params* p) {
    return p && p->size == 5 ? "convolution5x5" : "convolution3x3";
}

static int32_t clamp32(int32_t v, int32_t low, int32_t high) {
    return v < low ? low : v > high ? high : v;
}

/* Reads neighbours from the whole image but writes only the pixels of the band, so a band's edge
   is not treated as an image edge: rows 10 to 19 of a 5 x 5 run also read rows 8, 9, 20 and 21
   where they exist. */
int kil_filter_convolution_run_cpu(kil_filter_tag* filter, int32_t row0, int32_t row1, int32_t col0, int32_t col1) {
    const convolution_params* p = filter ? (const convolution_params*)filter->data : NULL;
    if (!p)
        return (int)kil_err(KIL_FAILURE, filter && filter->type == KIL_FILTER_CONVOLUTION5X5
                                             ? "NULL object in kil_filter_convolution5x5_run()"
                                             : "NULL object in kil_filter_convolution3x3_run()");
    kil_band b;
    if (kil_band_prepare(filter, row0, row1, col0, col1, 1, p->size == 5 ? &kTexts5 : &kTexts3, &b) != KIL_SUCCESS)
        return KIL_FAILURE;
    /* The variable size is the number of bytes per channel element, not the kernel size p->size.
       The radius r is 1 for 3 x 3 and 2 for 5 x 5. */
    const int32_t w = b.in->width, h = b.in->height, size = b.element, r = p->size / 2;
    for (int32_t y = b.row0; y < b.row1; ++y) {
        const uint8_t* centre = kil_band_in_row(&b, y);
        uint8_t* out = kil_band_out_row(&b, y);
        for (int32_t x = b.col0; x < b.col1; ++x) {
            /* Counts elements, not bytes: x = 10 gives 40, which is byte 80 of the row for
               two-byte elements. The memcpy and memmove calls therefore multiply by size, while
               the element helpers take the index and size separately. */
            size_t at = 4 * (size_t)x;
            /* The 3 x 3 form keeps the image's border as it is, whether or
             * not input and output are one image; the 5 x 5 form repeats the
             * edge pixels. */
            if (p->size == 3 && (y == 0 || y == h - 1 || x == 0 || x == w - 1)) {
                /* All four elements are copied, alpha included. When both images are one, the
                   border already holds the right values. */
                if (b.in != b.out)
                    memcpy(out + at * (size_t)size, centre + at * (size_t)size, 4 * (size_t)size);
                continue;
            }
            /* The sums are not divided by the total weight, so a kernel whose entries do not add
               up to 1 brightens or darkens the image. */
            float sum[3] = {0, 0, 0};
            for (int32_t dx = -r; dx <= r; ++dx)
                for (int32_t dy = -r; dy <= r; ++dy) {
                    /* The outer loop runs over columns, as the kernel is stored. In a 5 x 5
                       kernel, dx = 1 and dy = -2 pick entry 5 * 3 + 0 = 15. An asymmetric kernel
                       given row by row would act transposed. */
                    float k = p->kernel[p->size * (dx + r) + (dy + r)];
                    /* For 5 x 5 at y = 0, dy = -2, -1 and 0 all read row 0, which thus counts
                       three times. In the 3 x 3 form the limits never take effect, because border
                       pixels were dealt with above. */
                    const uint8_t* row = kil_band_in_row(&b, clamp32(y + dy, 0, h - 1));
                    size_t px = 4 * (size_t)clamp32(x + dx, 0, w - 1);
                    for (int c = 0; c < 3; ++c)
                        sum[c] += k * kil_element_get(row, px + (size_t)c, size);
                }
            /* Alpha first: in place, the centre's own elements are read above. */
            float alpha = kil_element_get(centre, at + 3, size);
            for (int c = 0; c < 3; ++c)
                kil_element_put(out, at + (size_t)c, size, sum[c], 0.5f);
            /* Four-byte alpha goes through the same get and put as the colours; narrower alpha is
               moved as raw bytes and so stays exact. memmove allows source and destination to be
               the same element. */
            if (size == 4)
                kil_element_put(out, at + 3, size, alpha, 0.5f);
            else
                memmove(out + (at + 3) * (size_t)size, centre + (at + 3) * (size_t)size, (size_t)size);
        }
    }
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_convolution_run_opengl(kil_filter_tag* filter) {
    const convolution_params* p = filter ? (const convolution_params*)filter->data : NULL;
    if (!p)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_convolution_run_opengl()");
    /* Sends 9 or 25 floats, the array length declared in the shader. glUniform1fv writes to the
       program in use, so the filter's program must be current when this runs. */
    glUniform1fv(p->location, p->size * p->size, p->kernel);
    return (int)kil_err(KIL_SUCCESS, "");
}

/* Hands both implementations to the shared band helper; the parameters are looked at here only to
   choose the error text. */
int kil_filter_convolution_run_ex(kil_filter_tag* filter, int32_t row0, int32_t row1, int32_t col0, int32_t col1) {
    const convolution_params* p = filter ? (const convolution_params*)filter->data : NULL;
    return kil_band_run_ex(filter, row0, row1, col0, col1, kil_filter_convolution_run_cpu,
                           kil_filter_convolution_run_opengl,
                           p && p->size == 5 ? "NULL object in kil_filter_convolution5x5_run()"
                                             : "NULL object in kil_filter_convolution3x3_run()");
}

int kil_filter_convolution_configure(kil_filter_tag* filter, const char* key, void* value) {
    convolution_params* p = filter ? (convolution_params*)filter->data : NULL;
    if (!p || !key)
        return (int)kil_err(KIL_FAILURE, filter && filter->type == KIL_FILTER_CONVOLUTION5X5
                                             ? "NULL object in kil_filter_convolution5x5_configure()"
                                             : "NULL object in kil_filter_convolution3x3_configure()");
    /* Copies 36 bytes for 3 x 3 or 100 for 5 x 5, so value must point to at least that many and
       may be released afterwards. Other keys and a null value change nothing and still report
       success. */
    if (strcmp(key, "kernel") == 0 && value)
        memcpy(p->kernel, value, (size_t)(p->size * p->size) * sizeof(float));
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_convolution_declare_glsl_uniforms(kil_filter_tag* filter, int32_t index, char* buffer) {
    const convolution_params* p = filter ? (const convolution_params*)filter->data : NULL;
    if (!p || !buffer)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_convolution_declare_glsl_uniforms()");
    /* With index 2 the 3 x 3 form yields "uniform float convolution3x3_kernel_2[9];". The index
       keeps several convolutions in one shader apart. */
    snprintf(buffer, KIL_GLSL_BUFFER_SIZE, "uniform float %s_kernel_%d[%d];\n", name_of(p), index, p->size * p->size);
    return (int)kil_err(KIL_SUCCESS, "");
}

/* Writes one unrolled line of GLSL per kernel entry. The centre weight applies to the incoming
   pixel, which may already carry the work of earlier steps, while the neighbours come straight
   from the image texture. Only pixel.rgb is replaced, so alpha passes through. There is no border
   case here, unlike the 3 x 3 form on the CPU. */
int kil_filter_convolution_declare_glsl_function(kil_filter_tag* filter, char* buffer) {
    const convolution_params* p = filter ? (const convolution_params*)filter->data : NULL;
    if (!p || !buffer)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_convolution_declare_glsl_function()");
    /* The centre entry is 3 * 1 + 1 = 4 for 3 x 3 and 5 * 2 + 2 = 12 for 5 x 5. */
    const int32_t n = p->size, r = n / 2, centre = n * r + r;
    size_t used = (size_t)snprintf(buffer, KIL_GLSL_BUFFER_SIZE,
                                   "vec4 %s(vec4 pixel, float kernel[%d])\n{\n    vec3  edge = kernel[%d]*pixel.rgb;\n",
                                   name_of(p), n * n, centre);
    /* snprintf returns the length the full text would have had, so used can pass the buffer size
       when text is cut. The test ends the loop before the remaining size could wrap around to a
       huge unsigned value. */
    for (int32_t k = 0; k < n * n && used < KIL_GLSL_BUFFER_SIZE; ++k) {
        if (k == centre)
            continue;
        /* Reverses the CPU indexing: for n = 5, k = 15 gives dx = 3 - 2 = 1 and dy = 0 - 2 = -2.
           The sign forced by %+.1f doubles as the operator, as in TexCoord.x+1.0. */
        int32_t dx = k / n - r, dy = k % n - r;
        used += (size_t)snprintf(buffer + used, KIL_GLSL_BUFFER_SIZE - used,
                                 "    edge += kernel[%d]*texture(image, vec2(TexCoord.x%+.1f, TexCoord.y%+.1f)).rgb;\n",
                                 k, (double)dx, (double)dy);
    }
    if (used < KIL_GLSL_BUFFER_SIZE)
        snprintf(buffer + used, KIL_GLSL_BUFFER_SIZE - used, "    pixel.rgb = edge;\n    return pixel;\n}\n");
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_convolution_invoke_glsl_function(kil_filter_tag* filter, int32_t index, char* buffer) {
    const convolution_params* p = filter ? (const convolution_params*)filter->data : NULL;
    if (!p || !buffer)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_convolution_invoke_glsl_function()");
    snprintf(buffer, KIL_GLSL_BUFFER_SIZE, "pixel = %s(pixel, %s_kernel_%d);\n", name_of(p), name_of(p), index);
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_convolution_initialize_glsl_uniforms(kil_filter_tag* filter, uint32_t program, int32_t index,
                                                    int32_t* unit) {
    (void)unit;
    convolution_params* p = filter ? (convolution_params*)filter->data : NULL;
    if (!p)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_convolution_initialize_glsl_uniforms()");
    /* The name must equal the one written by the declare function for the same index, otherwise no
       location is found. */
    p->location =
        kil_glsl_location(program, p->size == 5 ? "convolution5x5_kernel_%d" : "convolution3x3_kernel_%d", index);
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_convolution_constructor(kil_filter_tag* filter) {
    /* The type must be set before construction, since it alone decides between the two sizes. */
    int five = filter && filter->type == KIL_FILTER_CONVOLUTION5X5;
    convolution_params* p = filter ? (convolution_params*)calloc(1, sizeof *p) : NULL;
    if (!p)
        return (int)kil_err(KIL_FAILURE, five ? "error allocating memory in kil_filter_convolution5x5_create()"
                                              : "error allocating memory in kil_filter_convolution3x3_create()");
    p->size = five ? 5 : 3;
    /* Defaults to a plain average: 25 * 0.04 = 1, and 9 * 0.1111111 is just under 1. */
    for (int32_t k = 0; k < p->size * p->size; ++k)
        p->kernel[k] = five ? 0.04f : 0.1111111f;
    p->location = -1;
    filter->data = p;
    filter->glsl_class = 1;
    /* A result depends on neighbours that have yet to be filtered, so overwriting the input pixel
       by pixel would feed finished values into later sums. */
    filter->in_place = 0;
    filter->configure = kil_filter_convolution_configure;
    filter->run_ex = kil_filter_convolution_run_ex;
    filter->declare_glsl_uniforms = kil_filter_convolution_declare_glsl_uniforms;
    filter->declare_glsl_function = kil_filter_convolution_declare_glsl_function;
    filter->invoke_glsl_function = kil_filter_convolution_invoke_glsl_function;
    filter->initialize_glsl_uniforms = kil_filter_convolution_initialize_glsl_uniforms;
    return KIL_SUCCESS;
}

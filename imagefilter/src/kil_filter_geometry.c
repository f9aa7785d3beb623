/* Flips (types 2 and 3), the radial vignette (69), the Bayer mosaic (38 to
 * 41) and the shadows curve (6). */
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "kavro/kil/kil_filter.h"
#include "kil_pixel_band.h"

/* ---- flips ---- */

static int flip_run(kil_filter_tag* filter, int32_t row0, int32_t row1, int32_t col0, int32_t col1, int vertical) {
    /* Each flip has its own set of texts, so that a failure names the flip that raised it. The
       stride text is also reported below when input and output differ in channel count. */
    static const kil_band_texts kV = {"NULL image in flipv_run_cpu()",
                                      "output image size smaller than input image size in flipv_run_cpu()",
                                      "pixel stride not supported in kil_filter_flipv_run_cpu()", NULL};
    static const kil_band_texts kH = {"NULL image in fliph_run_cpu()",
                                      "output image size smaller than input image size in fliph_run_cpu()",
                                      "pixel stride not supported in kil_filter_fliph_run_cpu()", NULL};
    if (!filter)
        return (int)kil_err(
            KIL_FAILURE, vertical ? "NULL object in kil_filter_flipv_run()" : "NULL object in kil_filter_fliph_run()");
    kil_band b;
    /* The other filters pass 1 here and then address each pixel as four elements. Flips pass 0 and
       check the channel count themselves, because they handle three channels as well as four. */
    if (kil_band_prepare(filter, row0, row1, col0, col1, 0, vertical ? &kV : &kH, &b) != KIL_SUCCESS)
        return KIL_FAILURE;
    int32_t channels = b.in->channels;
    /* Any other channel count returns success before a pixel is written, so the output keeps what
       it held. */
    if (channels != 3 && channels != 4)
        return (int)kil_err(KIL_SUCCESS, "");
    if (b.out->channels != channels)
        return (int)kil_err(KIL_FAILURE, vertical ? kV.stride : kH.stride);
    /* Bytes per pixel. The copies below move whole pixels without decoding them, so one loop
       serves every element size: four channels of 2 bytes make 8. */
    size_t pixel = (size_t)channels * (size_t)b.element;
    for (int32_t y = b.row0; y < b.row1; ++y) {
        uint8_t* out = kil_band_out_row(&b, y);
        if (vertical) {
            /* The mirror uses the full image height, not the band: with height 4, rows 0, 1, 2, 3
               read rows 3, 2, 1, 0. A band therefore reads input rows outside row0 to row1.
               Columns keep their place, so a single copy moves the whole run. */
            const uint8_t* in = kil_band_in_row(&b, b.in->height - 1 - y);
            memmove(out + (size_t)b.col0 * pixel, in + (size_t)b.col0 * pixel, (size_t)(b.col1 - b.col0) * pixel);
            continue;
        }
        const uint8_t* in = kil_band_in_row(&b, y);
        /* The mirror runs about the middle of col0 to col1: for the range 0 to 4, output column 0
           reads column 3 and column 3 reads column 0. Copying pixel by pixel keeps the channel
           order inside each pixel. */
        for (int32_t j = 0; j < b.col1 - b.col0; ++j)
            memcpy(out + (size_t)(b.col0 + j) * pixel, in + (size_t)(b.col1 - 1 - j) * pixel, pixel);
    }
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_flipv_run_cpu(kil_filter_tag* filter, int32_t r0, int32_t r1, int32_t c0, int32_t c1) {
    return flip_run(filter, r0, r1, c0, c1, 1);
}

int kil_filter_fliph_run_cpu(kil_filter_tag* filter, int32_t r0, int32_t r1, int32_t c0, int32_t c1) {
    return flip_run(filter, r0, r1, c0, c1, 0);
}

int kil_filter_flipv_run_opengl(kil_filter_tag* filter) {
    /* There is no state to upload. The shader text gets the image size from kHeight or kWidth and
       declares no uniform of its own. */
    if (!filter)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_flipv_run_opengl()");
    return KIL_SUCCESS;
}

int kil_filter_fliph_run_opengl(kil_filter_tag* filter) {
    if (!filter)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_fliph_prepare_opengl()");
    return KIL_SUCCESS;
}

int kil_filter_flipv_run_ex(kil_filter_tag* filter, int32_t r0, int32_t r1, int32_t c0, int32_t c1) {
    return kil_band_run_ex(filter, r0, r1, c0, c1, kil_filter_flipv_run_cpu, kil_filter_flipv_run_opengl,
                           "NULL object in kil_filter_flipv_run()");
}

int kil_filter_fliph_run_ex(kil_filter_tag* filter, int32_t r0, int32_t r1, int32_t c0, int32_t c1) {
    return kil_band_run_ex(filter, r0, r1, c0, c1, kil_filter_fliph_run_cpu, kil_filter_fliph_run_opengl,
                           "NULL object in kil_filter_fliph_run()");
}

int kil_filter_flipv_declare_glsl_function(kil_filter_tag* filter, char* buffer) {
    (void)filter;
    /* Coordinates are in pixels with centres at one half, so no correction is needed: with height
       4, the centre of row 0 at 0.5 becomes 3.5, the centre of row 3, which is the row the CPU
       loop reads. The text relies on image and TexCoord being defined by the surrounding shader. */
    snprintf(buffer, KIL_GLSL_BUFFER_SIZE,
             "vec4 flipv(float height)\n{\n    return texture(image, vec2(TexCoord.x, height - TexCoord.y));\n}\n");
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_flipv_invoke_glsl_function(kil_filter_tag* filter, int32_t index, char* buffer) {
    (void)filter;
    (void)index;
    snprintf(buffer, KIL_GLSL_BUFFER_SIZE, "pixel = flipv(kHeight);\n");
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_fliph_declare_glsl_function(kil_filter_tag* filter, char* buffer) {
    (void)filter;
    snprintf(buffer, KIL_GLSL_BUFFER_SIZE,
             "vec4 fliph(float width)\n{\n    return texture(image, vec2(width - TexCoord.x, TexCoord.y));\n}\n");
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_fliph_invoke_glsl_function(kil_filter_tag* filter, int32_t index, char* buffer) {
    (void)filter;
    (void)index;
    snprintf(buffer, KIL_GLSL_BUFFER_SIZE, "pixel = fliph(kWidth);\n");
    return (int)kil_err(KIL_SUCCESS, "");
}

static int flip_constructor(kil_filter_tag* filter, int vertical) {
    if (!filter)
        return KIL_FAILURE;
    /* Filters in this source that set class 2 have shader text that samples image itself and
       overwrites pixel. The vignette and the shadows curve modify the incoming pixel and leave
       this field alone. */
    filter->glsl_class = 2;
    /* An output pixel comes from a different input position, so writing over the input would
       destroy pixels that are still to be read. */
    filter->in_place = 0;
    /* Flips have no parameters, so data, configure and the uniform hooks stay as the caller set
       them. */
    filter->run_ex = vertical ? kil_filter_flipv_run_ex : kil_filter_fliph_run_ex;
    filter->declare_glsl_function =
        vertical ? kil_filter_flipv_declare_glsl_function : kil_filter_fliph_declare_glsl_function;
    filter->invoke_glsl_function =
        vertical ? kil_filter_flipv_invoke_glsl_function : kil_filter_fliph_invoke_glsl_function;
    return KIL_SUCCESS;
}

int kil_filter_flipv_constructor(kil_filter_tag* filter) {
    return flip_constructor(filter, 1);
}

int kil_filter_fliph_constructor(kil_filter_tag* filter) {
    return flip_constructor(filter, 0);
}

/* ---- vignette ---- */

typedef struct vignette_params {
    /* Fractions of the image width and height, in that order. */
    float center[2];
    /* Both are fractions of the image height, and the second is added to the first: 0.2 and 0.5
       give an outer radius of 0.7. */
    float radius[2]; /* inner, extra */
    /* Weight at and beyond the outer radius. Colours are multiplied by its square root, so 0.25
       halves them there. */
    float gain;
    /* Stays -1 until initialize_glsl_uniforms has run; OpenGL ignores uploads to location -1. */
    int32_t location;
} vignette_params;

static const kil_band_texts kVignetteTexts = {
    "NULL image in kil_filter_vignette_run_cpu()",
    "output image size smaller than input image size in kil_filter_vignette_run_cpu()",
    "ERROR pixel stride not supported in kil_filter_vignette_run_cpu()",
    "ERROR pixel stride not supported in kil_filter_vignette_run_cpu()"};

/* Maps a squared distance to a weight that falls smoothly from 1 at the inner radius to gain at
   the outer one. Here k is 1 / (r2 - r1) for squared radii. With r1 = 400, r2 = 4900 and gain
   0.25, d2 = 400 gives t = 1 and weight 1, d2 = 2650 gives t = 0 and 0.625, and d2 = 4900 gives t
   = -1 and 0.25. Inside the inner radius the curve keeps rising: d2 = 0 gives about 1.03, so the
   centre is slightly brightened. */
float kil_filter_vignette_weight(int64_t d2, double r2, double k, float gain) {
    if ((double)d2 > r2)
        return gain;
    double t = 2.0 * (((double)r2 - (double)d2) * k - 0.5);
    return (float)((t / (fabs(t) + 1.0) + 0.5) * (1.0 - gain) + gain);
}

int kil_filter_vignette_run_cpu(kil_filter_tag* filter, int32_t row0, int32_t row1, int32_t col0, int32_t col1) {
    const vignette_params* p = filter ? (const vignette_params*)filter->data : NULL;
    if (!p)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_vignette_run_ex()");
    kil_band b;
    if (kil_band_prepare(filter, row0, row1, col0, col1, 1, &kVignetteTexts, &b) != KIL_SUCCESS)
        return KIL_FAILURE;
    const double h = b.in->height, w = b.in->width;
    /* The radii are squared so they can be compared with squared distances. Both axes use the
       height as their scale, which keeps the shape a circle in images that are not square. */
    const double r1 = (p->radius[0] * h) * (p->radius[0] * h);
    const double r2 = ((p->radius[0] + p->radius[1]) * h) * ((p->radius[0] + p->radius[1]) * h);
    /* Equal radii would divide by zero. With k = 0 the weight function gets t = -1 at every
       distance inside the circle and returns gain. */
    const double k = fabs(r1 - r2) <= 1e-7 ? 0.0 : 1.0 / (r2 - r1);
    /* The centre is cut down to a whole pixel. In a 200 by 100 image the default centre is (100,
       50), and the default radii reach 20 and 70 pixels. */
    const int64_t cx = (int64_t)(w * p->center[0]), cy = (int64_t)(p->center[1] * h);
    for (int32_t y = b.row0; y < b.row1; ++y) {
        const uint8_t* in = kil_band_in_row(&b, y);
        uint8_t* out = kil_band_out_row(&b, y);
        for (int32_t x = b.col0; x < b.col1; ++x) {
            /* The 64-bit centre makes this 64-bit arithmetic. In 32 bits the square would overflow
               once a distance passed 46340 pixels. */
            int64_t d2 = (y - cy) * (y - cy) + (x - cx) * (x - cx);
            float factor = sqrtf(kil_filter_vignette_weight(d2, r2, k, p->gain));
            /* This index counts elements, not bytes; the element helpers are given the element
               size separately. */
            size_t at = 4 * (size_t)x;
            float alpha = kil_element_get(in, at + 3, b.element);
            for (int c = 0; c < 3; ++c)
                kil_element_put(out, at + (size_t)c, b.element, kil_element_get(in, at + (size_t)c, b.element) * factor,
                                b.element == 4 ? 0.0f : 0.5f);
            /* Alpha is carried over without the factor, so the vignette changes colour and not
               opacity. */
            kil_element_put(out, at + 3, b.element, alpha, 0.0f);
        }
    }
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_vignette_run_opengl(kil_filter_tag* filter) {
    const vignette_params* p = filter ? (const vignette_params*)filter->data : NULL;
    if (!p)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_vignette_run_opengl()");
    /* The order is a contract with the invocation text, which reads indices 0 to 4 as centre x,
       centre y, inner radius, extra radius and gain. The values stay fractions here and are scaled
       to pixels in the shader. */
    float v[5] = {p->center[0], p->center[1], p->radius[0], p->radius[1], p->gain};
    glUniform1fv(p->location, 5, v);
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_vignette_run_ex(kil_filter_tag* filter, int32_t r0, int32_t r1, int32_t c0, int32_t c1) {
    return kil_band_run_ex(filter, r0, r1, c0, c1, kil_filter_vignette_run_cpu, kil_filter_vignette_run_opengl,
                           "NULL object in kil_filter_vignette_run_ex()");
}

int kil_filter_vignette_configure(kil_filter_tag* filter, const char* key, void* value) {
    vignette_params* p = filter ? (vignette_params*)filter->data : NULL;
    if (!p || !key)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_vignette_configure()");
    /* The value must point to two floats for center and radius, and to one for gain. The numbers
       are copied, so the caller's storage need not outlive the call. An unknown key or a null
       value changes nothing and still returns success. */
    if (value && strcmp(key, "center") == 0)
        memcpy(p->center, value, sizeof p->center);
    else if (value && strcmp(key, "radius") == 0)
        memcpy(p->radius, value, sizeof p->radius);
    else if (value && strcmp(key, "gain") == 0)
        memcpy(&p->gain, value, sizeof p->gain);
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_vignette_declare_glsl_uniforms(kil_filter_tag* filter, int32_t index, char* buffer) {
    (void)filter;
    /* The index in the name keeps several vignettes in one shader apart. The declaration, the
       invocation and the location lookup must build the same name. */
    snprintf(buffer, KIL_GLSL_BUFFER_SIZE, "uniform float radial_%d[6];\n", index);
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_vignette_declare_glsl_function(kil_filter_tag* filter, char* buffer) {
    (void)filter;
    /* Equal radii give the gain inside the circle, as on the CPU. */
    snprintf(
        buffer, KIL_GLSL_BUFFER_SIZE,
        "vec4 radial_filter(vec4 pixel, vec2 uv, vec2 center, vec2 radii, float gain)\n{\n"
        "    float r1 = radii.x * radii.x;\n    float r2 = radii.y * radii.y;\n"
        "    vec2 d = uv - center;\n    float r = dot(d, d);\n"
        "    if (r2 < r || abs(r2 - r1) <= 1e-7) {\n        pixel.rgb *= sqrt(gain);\n        return pixel;\n    }\n"
        "    float Af = (r2 - r) / (r2 - r1);\n"
        "    Af -= 0.5;\n    Af *= 2.0;\n    Af /= 1.0 + abs(Af);\n    Af += 0.5;\n"
        "    Af *= 1.0 - gain;\n    Af += gain;\n"
        "    pixel.rgb *= sqrt(Af);\n    return pixel;\n}\n");
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_vignette_invoke_glsl_function(kil_filter_tag* filter, int32_t index, char* buffer) {
    (void)filter;
    /* Scaling happens here because TexCoord is in pixels. The second radius passed is inner plus
       extra, the full outer radius, so the shader function only has to square the two values, as
       the CPU code does. */
    snprintf(buffer, KIL_GLSL_BUFFER_SIZE,
             "pixel = radial_filter(pixel, TexCoord, vec2(radial_%d[0] * kWidth, radial_%d[1] * kHeight), "
             "vec2(radial_%d[2], radial_%d[2] + radial_%d[3]) * kHeight, radial_%d[4]);\n",
             index, index, index, index, index, index);
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_vignette_initialize_glsl_uniforms(kil_filter_tag* filter, uint32_t program, int32_t index,
                                                 int32_t* unit) {
    (void)unit;
    vignette_params* p = filter ? (vignette_params*)filter->data : NULL;
    if (!p)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_vignette_initialize_glsl_uniforms()");
    /* This has to run after the program is linked and before run_opengl, which uploads through the
       stored location. */
    p->location = kil_glsl_location(program, "radial_%d", index);
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_vignette_constructor(kil_filter_tag* filter) {
    vignette_params* p = filter ? (vignette_params*)calloc(1, sizeof *p) : NULL;
    if (!p)
        return (int)kil_err(KIL_FAILURE, "error allocating memory in kil_filter_vignette_constructor()");
    /* With a gain of 1 the weight is 1 everywhere, so a newly built vignette leaves the image
       unchanged until gain is configured. */
    p->center[0] = p->center[1] = 0.5f;
    p->radius[0] = 0.2f;
    p->radius[1] = 0.5f;
    p->gain = 1.0f;
    p->location = -1;
    filter->data = p;
    filter->configure = kil_filter_vignette_configure;
    filter->run_ex = kil_filter_vignette_run_ex;
    filter->declare_glsl_uniforms = kil_filter_vignette_declare_glsl_uniforms;
    filter->declare_glsl_function = kil_filter_vignette_declare_glsl_function;
    filter->invoke_glsl_function = kil_filter_vignette_invoke_glsl_function;
    filter->initialize_glsl_uniforms = kil_filter_vignette_initialize_glsl_uniforms;
    return KIL_SUCCESS;
}

/* ---- Bayer patterns and the mosaic ---- */

int getXYLocations(kil_filter_type type, int32_t xs[4], int32_t ys[4]) {
    /* Red, green 1, green 2, blue of each pattern. */
    static const int32_t kX[4][4] = {{1, 0, 1, 0}, {0, 0, 1, 1}, {0, 0, 1, 1}, {1, 0, 1, 0}};
    /* Equal indices in kX and kY form one position in the 2 by 2 cell. For the first pattern that
       gives red at (1, 1), green at (0, 1) and (1, 0), and blue at (0, 0). */
    static const int32_t kY[4][4] = {{1, 1, 0, 0}, {1, 0, 1, 0}, {0, 1, 0, 1}, {0, 0, 1, 1}};
    /* A type outside the four patterns fails before xs and ys are written, so callers must check
       the result before reading them. */
    if (type < KIL_FILTER_MOSAIC_FIRST || type > KIL_FILTER_MOSAIC_FIRST + 3)
        return KIL_FAILURE;
    memcpy(xs, kX[type - KIL_FILTER_MOSAIC_FIRST], sizeof kX[0]);
    memcpy(ys, kY[type - KIL_FILTER_MOSAIC_FIRST], sizeof kY[0]);
    return KIL_SUCCESS;
}

static const kil_band_texts kMosaicTexts = {
    "NULL image in kil_filter_mosaic_run_cpu()",
    "output image size smaller than input image size in kil_filter_mosaic_run_cpu()",
    "ERROR pixel stride not supported in kil_filter_mosaic_run_cpu()",
    "ERROR pixel stride not supported in kil_filter_mosaic_run_cpu()"};

int kil_filter_mosaic_run_cpu(kil_filter_tag* filter, int32_t row0, int32_t row1, int32_t col0, int32_t col1) {
    if (!filter)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_mosaic_run()");
    int32_t xs[4], ys[4];
    if (getXYLocations(filter->type, xs, ys) != KIL_SUCCESS)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_mosaic_run()");
    kil_band b;
    if (kil_band_prepare(filter, row0, row1, col0, col1, 1, &kMosaicTexts, &b) != KIL_SUCCESS)
        return KIL_FAILURE;
    size_t size = (size_t)b.element;
    for (int32_t y = b.row0; y < b.row1; ++y) {
        const uint8_t* in = kil_band_in_row(&b, y);
        uint8_t* out = kil_band_out_row(&b, y);
        for (int32_t x = b.col0; x < b.col1; ++x) {
            /* Parity is taken from absolute image coordinates, not from the start of the band, so
               separately processed bands join without shifting the pattern. */
            int32_t dx = x & 1, dy = y & 1;
            /* Picks the channel that survives: 0 for red, 2 for blue, and 1 for the two remaining
               positions, which are both green. In the first pattern, pixel (4, 6) has parity (0,
               0), matches the blue position and keeps channel 2. */
            int keep = dx == xs[0] && dy == ys[0] ? 0 : dx == xs[3] && dy == ys[3] ? 2 : 1;
            size_t at = 4 * (size_t)x;
            /* Alpha and the kept channel are moved as raw bytes, so their values are exact for any
               element size. Zero bytes also mean 0.0 for float elements, so the memset below needs
               no special case. */
            memmove(out + (at + 3) * size, in + (at + 3) * size, size);
            memmove(out + (at + (size_t)keep) * size, in + (at + (size_t)keep) * size, size);
            for (int c = 0; c < 3; ++c)
                if (c != keep)
                    memset(out + (at + (size_t)c) * size, 0, size);
        }
    }
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_mosaic_run_opengl(kil_filter_tag* filter) {
    if (!filter)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_mosaic_run()");
    /* The parameter calls act on the texture bound to the active unit, so unit 0 has to be
       selected first. */
    glActiveTexture(GL_TEXTURE0);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return KIL_SUCCESS;
}

int kil_filter_mosaic_run_ex(kil_filter_tag* filter, int32_t r0, int32_t r1, int32_t c0, int32_t c1) {
    return kil_band_run_ex(filter, r0, r1, c0, c1, kil_filter_mosaic_run_cpu, kil_filter_mosaic_run_opengl,
                           "NULL object in kil_filter_mosaic_run()");
}

/* The pattern follows from filter->type alone, so there is nothing to configure and any key is
   accepted. */
int kil_filter_mosaic_configure(kil_filter_tag* filter, const char* key, void* value) {
    (void)filter;
    (void)key;
    (void)value;
    return KIL_SUCCESS;
}

/* The function name is a parameter, so other shader text can embed the same mosaic under its own
   name. It must be a valid GLSL identifier, since it is printed as given. */
int kil_filter_mosaic_common_declare_glsl_function(const char* name, kil_filter_tag* filter, char* buffer) {
    int32_t xs[4], ys[4];
    if (!filter || !buffer || getXYLocations(filter->type, xs, ys) != KIL_SUCCESS)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_mosaic_declare_glsl_function()");
    /* The expression at - (at / 2) * 2 is the remainder by 2: 5 gives 5 - 4 = 1. Only the red and
       green positions are printed, because blue is what remains when none of them match. The
       positions come from the same table as the CPU loop, which keeps both paths on one pattern. */
    snprintf(buffer, KIL_GLSL_BUFFER_SIZE,
             "vec4 %s(vec2 uv)\n{\n    ivec2 at = ivec2(int(uv.x), int(uv.y));\n"
             "    vec4 p = texelFetch(image, at);\n    ivec2 d = at - (at / 2) * 2;\n"
             "    if (d == ivec2(%d, %d)) return vec4(p.r, 0.0, 0.0, p.a);\n"
             "    if (d == ivec2(%d, %d)) return vec4(0.0, p.g, 0.0, p.a);\n"
             "    if (d == ivec2(%d, %d)) return vec4(0.0, p.g, 0.0, p.a);\n"
             "    return vec4(0.0, 0.0, p.b, p.a);\n}\n",
             name, xs[0], ys[0], xs[1], ys[1], xs[2], ys[2]);
    return (int)kil_err(KIL_SUCCESS, "");
}

static int mosaic_declare_uniforms(kil_filter_tag* filter, int32_t index, char* buffer) {
    (void)filter;
    (void)index;
    /* The mosaic needs no uniforms, but the buffer is still overwritten so that it does not keep
       text from an earlier call. */
    snprintf(buffer, KIL_GLSL_BUFFER_SIZE, "\n");
    return (int)kil_err(KIL_SUCCESS, "");
}

static int mosaic_declare_function(kil_filter_tag* filter, char* buffer) {
    return kil_filter_mosaic_common_declare_glsl_function("mosaic_filter", filter, buffer);
}

static int mosaic_invoke(kil_filter_tag* filter, int32_t index, char* buffer) {
    (void)filter;
    (void)index;
    snprintf(buffer, KIL_GLSL_BUFFER_SIZE, "pixel = mosaic_filter(TexCoord);\n");
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_mosaic_constructor(kil_filter_tag* filter) {
    if (!filter)
        return KIL_FAILURE;
    /* Nothing is allocated here. The filter type is read when the pattern is needed, in the CPU
       run and when the shader text is built. */
    filter->glsl_class = 2;
    filter->in_place = 0;
    filter->configure = kil_filter_mosaic_configure;
    filter->run_ex = kil_filter_mosaic_run_ex;
    filter->declare_glsl_uniforms = mosaic_declare_uniforms;
    filter->declare_glsl_function = mosaic_declare_function;
    filter->invoke_glsl_function = mosaic_invoke;
    return KIL_SUCCESS;
}

/* ---- shadows ---- */

typedef struct shadows_params {
    /* Strength of the curve: 1 leaves colours unchanged, values up to 2 lift the shadows, and
       values below 1 darken them. */
    float shadows;
    int32_t location;
} shadows_params;

static const kil_band_texts kShadowsTexts = {
    "NULL image in kil_filter_shadows_run_cpu()",
    "output image size smaller than input image size in kil_filter_shadows_run_cpu()",
    "ERROR pixel stride not supported in kil_filter_shadows_run_cpu()",
    "# channel not supported in kil_filter_shadows_run_cpu()"};

/* The polynomial p maps 0 to 0 and 1 to 1 and lifts dark values: x = 0.1 gives about 0.284. The
   result blends x with p above m = 1, and with the mirrored curve 2x - p below it. For x = 0.1, m
   = 2 gives 0.284, m = 1.5 gives about 0.192, m = 1 gives 0.1 and m = 0.5 gives about 0.008. */
double kil_filter_shadows_curve(double x, float m) {
    double p = x * (4.652 + x * (-23.87812 + x * (65.47231 + x * (-89.41696 + x * (59.70575 + x * -15.53498)))));
    /* This is the share of the unchanged input. It peaks at 1 for m = 1 and falls to 0 at m = 0
       and at m = 2; beyond 2 it stays 0, so larger settings act like 2. */
    double k = m <= 1.0f ? m : m <= 2.0f ? 2.0 - m : 0.0;
    if (m < 1.0f) {
        double y = k * x + (2.0 * x - p) * (1.0 - k);
        /* The mirrored curve can drop below zero: x = 0.1 with m = 0 gives 0.2 - 0.284, which is
           cut to 0. */
        return y > 0.0 ? y : 0.0;
    }
    return k * x + p * (1.0 - k);
}

static int shadows_run(kil_filter_tag* filter, int32_t row0, int32_t row1, int32_t col0, int32_t col1, int vector) {
    const shadows_params* p = filter ? (const shadows_params*)filter->data : NULL;
    if (!p)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_shadows_run()");
    kil_band b;
    if (kil_band_prepare(filter, row0, row1, col0, col1, 1, &kShadowsTexts, &b) != KIL_SUCCESS)
        return KIL_FAILURE;
    /* The curve works on values from 0 to 1, so integer elements are divided by their largest
       value and multiplied back after the curve. */
    const float m = p->shadows, unit = b.element == 1 ? 255.0f : b.element == 2 ? 65535.0f : 1.0f;
    /* The vector code needs its own copy of the blend share from kil_filter_shadows_curve. A
       change to one must be made in the other, or the two paths will differ. */
    const float k = m <= 1.0f ? m : m <= 2.0f ? 2.0f - m : 0.0f;
    for (int32_t y = b.row0; y < b.row1; ++y) {
        const uint8_t* in = kil_band_in_row(&b, y);
        uint8_t* out = kil_band_out_row(&b, y);
        for (int32_t x = b.col0; x < b.col1; ++x) {
            size_t at = 4 * (size_t)x;
            float v[4];
            for (int c = 0; c < 4; ++c)
                v[c] = kil_element_get(in, at + (size_t)c, b.element);
            float r[3];
            if (vector) {
#ifdef __SSE2__
                /* R, G, B and a constant 1 in one register. */
                __m128 xv = _mm_div_ps(_mm_setr_ps(v[0], v[1], v[2], unit), _mm_set1_ps(unit));
                /* Horner evaluation starting at the highest coefficient, on three colours at once.
                   The fourth lane holds unit / unit = 1 and its result is discarded. */
                __m128 poly = _mm_set1_ps(-15.53498f);
                const float coefficients[5] = {59.70575f, -89.41696f, 65.47231f, -23.87812f, 4.652f};
                for (int n = 0; n < 5; ++n)
                    poly = _mm_add_ps(_mm_mul_ps(poly, xv), _mm_set1_ps(coefficients[n]));
                /* The polynomial has no constant term, so a last multiplication by x completes it. */
                poly = _mm_mul_ps(poly, xv);
                __m128 kv = _mm_set1_ps(k), rest = _mm_set1_ps(1.0f - k);
                __m128 curve = m < 1.0f ? _mm_sub_ps(_mm_add_ps(xv, xv), poly) : poly;
                __m128 yv = _mm_add_ps(_mm_mul_ps(kv, xv), _mm_mul_ps(curve, rest));
                /* Same lower limit, under the same condition, as in the scalar curve. */
                if (m < 1.0f)
                    yv = _mm_max_ps(yv, _mm_setzero_ps());
                /* This overwrites v, including the slot that held alpha; only the first three
                   lanes go on to r. */
                _mm_storeu_ps(v, yv);
                memcpy(r, v, sizeof r);
#else
                for (int c = 0; c < 3; ++c)
                    r[c] = (float)kil_filter_shadows_curve(v[c] / unit, m);
#endif
            } else {
                for (int c = 0; c < 3; ++c)
                    r[c] = (float)kil_filter_shadows_curve((double)v[c] / unit, m);
            }
            /* Alpha is read again from the input because v[3] may no longer hold it. Colour writes
               come later and do not touch this element. */
            float alpha = kil_element_get(in, at + 3, b.element);
            for (int c = 0; c < 3; ++c)
                kil_element_put(out, at + (size_t)c, b.element, r[c] * unit, 0.0f);
            kil_element_put(out, at + 3, b.element, alpha, 0.0f);
        }
    }
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_shadows_run_cpu(kil_filter_tag* filter, int32_t r0, int32_t r1, int32_t c0, int32_t c1) {
    return shadows_run(filter, r0, r1, c0, c1, 0);
}

/* This is the CPU entry that run_ex uses. Without SSE2 the same call falls back to the scalar
   curve, so it can be used on any build. */
int kil_filter_shadows_run_cpu_sse(kil_filter_tag* filter, int32_t r0, int32_t r1, int32_t c0, int32_t c1) {
    return shadows_run(filter, r0, r1, c0, c1, 1);
}

int kil_filter_shadows_run_opengl(kil_filter_tag* filter) {
    const shadows_params* p = filter ? (const shadows_params*)filter->data : NULL;
    if (!p)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_shadows_prepare_opengl()");
    /* The raw setting is uploaded; the shader derives the blend share itself, with min(mix, 2.0)
       taking the place of the CPU case for values above 2. */
    glUniform1fv(p->location, 1, &p->shadows);
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_shadows_run_ex(kil_filter_tag* filter, int32_t r0, int32_t r1, int32_t c0, int32_t c1) {
    return kil_band_run_ex(filter, r0, r1, c0, c1, kil_filter_shadows_run_cpu_sse, kil_filter_shadows_run_opengl,
                           "NULL object in kil_filter_shadows_run()");
}

int kil_filter_shadows_configure(kil_filter_tag* filter, const char* key, void* value) {
    shadows_params* p = filter ? (shadows_params*)filter->data : NULL;
    if (!p || !key)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_shadows_configure()");
    /* The value must point to one float. Other keys and null values are ignored and still return
       success. */
    if (value && strcmp(key, "shadows") == 0)
        memcpy(&p->shadows, value, sizeof p->shadows);
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_shadows_declare_glsl_uniforms(kil_filter_tag* filter, int32_t index, char* buffer) {
    (void)filter;
    snprintf(buffer, KIL_GLSL_BUFFER_SIZE, "uniform float shadows_%d;", index);
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_shadows_declare_glsl_function(kil_filter_tag* filter, char* buffer) {
    (void)filter;
    snprintf(
        buffer, KIL_GLSL_BUFFER_SIZE,
        "vec3 shadows_curve(vec3 x)\n{\n"
        "    return x * (4.652 + x * (-23.87812 + x * (65.47231 + x * (-89.41696 + x * (59.70575 + x * "
        "-15.53498)))));\n}\n"
        "vec4 shadows(vec4 col, in float mix)\n{\n    vec3 c = col.rgb;\n"
        "    if (mix < 1.0) {\n        c = clamp((2.0 * c - shadows_curve(c)) * (1.0 - mix) + c * mix, 0.0, 1.0);\n"
        "    } else {\n        float m = 2.0 - min(mix, 2.0);\n        c = shadows_curve(c) * (1.0 - m) + c * m;\n"
        "    }\n    return vec4(c.x, c.y, c.z, 1.0);\n}\n");
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_shadows_invoke_glsl_function(kil_filter_tag* filter, int32_t index, char* buffer) {
    (void)filter;
    snprintf(buffer, KIL_GLSL_BUFFER_SIZE, "pixel = shadows(pixel, shadows_%d);\n", index);
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_shadows_initialize_glsl_uniforms(kil_filter_tag* filter, uint32_t program, int32_t index,
                                                int32_t* unit) {
    (void)unit;
    shadows_params* p = filter ? (shadows_params*)filter->data : NULL;
    if (!p)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_shadows_initialize_glsl_uniforms()");
    /* The name must match the one declared for this index, and the lookup has to precede
       run_opengl. */
    p->location = kil_glsl_location(program, "shadows_%d", index);
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_shadows_constructor(kil_filter_tag* filter) {
    shadows_params* p = filter ? (shadows_params*)calloc(1, sizeof *p) : NULL;
    if (!p)
        return (int)kil_err(KIL_FAILURE, "error allocating memory in kil_filter_shadows_constructor()");
    /* Zeroed memory would mean full darkening, so the neutral value 1 has to be set explicitly. */
    p->shadows = 1.0f;
    p->location = -1;
    filter->data = p;
    filter->configure = kil_filter_shadows_configure;
    filter->run_ex = kil_filter_shadows_run_ex;
    filter->declare_glsl_uniforms = kil_filter_shadows_declare_glsl_uniforms;
    filter->declare_glsl_function = kil_filter_shadows_declare_glsl_function;
    filter->invoke_glsl_function = kil_filter_shadows_invoke_glsl_function;
    filter->initialize_glsl_uniforms = kil_filter_shadows_initialize_glsl_uniforms;
    return KIL_SUCCESS;
}

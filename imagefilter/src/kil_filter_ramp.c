/* Ramp filters: a white mask whose alpha ramps smoothly along a line
 * (type 52) or with the distance from a centre (type 53). The input gives
 * only the size and the element format; its pixels are not read. */
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "kavro/kil/kil_filter.h"
#include "kil_pixel_band.h"

/* Fills a band with white pixels whose alpha follows a smooth ramp, either along a line or by
   distance from a centre, and supplies the matching GLSL text and uniform upload. filter->type
   selects the ramp throughout, so both kinds share one parameter block, one CPU loop and one set
   of callbacks. The constructor sets usable defaults, which configure may replace. For OpenGL,
   initialize_glsl_uniforms must store the uniform's location before run_opengl can upload the six
   values. */
typedef struct ramp_params {
    /* Linear: pt1 x, y, pt2 x, y; radial: centre x, y, radius twice. Then
     * the smooth edges e0, e1. Fractions of the width and height. */
    float v[6];
    /* Where the shader keeps the six-float uniform array. It is -1 until the uniforms are
       initialized, and OpenGL silently ignores an upload to -1. */
    int32_t location;
} ramp_params;

/* The messages of one ramp. */
typedef struct ramp_texts {
    /* Handed to kil_band_prepare for its own checks; the other messages are used in this file. */
    kil_band_texts band;
    const char* configure;
    const char* initialize;
    const char* opengl;
    const char* run_ex;
} ramp_texts;

static const ramp_texts kLinear = {
    {"NULL image in kil_filter_ramp_linear_run_cpu()",
     "output image size smaller than input image size in kil_filter_ramp_linear_run_cpu()",
     "ERROR pixel stride not supported in kil_filter_ramp_linear_run_cpu()", NULL},
    "NULL object in kil_filter_ramp_linear_configure()",
    "NULL object in kil_filter_ramp_linear_initialize_glsl_uniforms()",
    "NULL object in kil_filter_ramp_linear_run_opengl()",
    "NULL object in kil_filter_ramp_linear_run_ex()"};

static const ramp_texts kRadial = {
    {"NULL image in kil_filter_ramp_radial_run_cpu()",
     "output image size smaller than input image size in kil_filter_ramp_radial_run_cpu()",
     "ERROR pixel stride not supported in kil_filter_ramp_radial_run_cpu()", NULL},
    "NULL object in kil_filter_ramp_radial_configure()",
    "NULL object in kil_filter_ramp_radial_initialize_glsl_uniforms()",
    "NULL object in kil_filter_ramp_radial_run_opengl()",
    "NULL object in kil_filter_ramp_radial_run_ex()"};

static int is_radial(const kil_filter_tag* filter) {
    /* A NULL filter counts as linear, which lets the error paths look up their message before the
       filter has been checked. */
    return filter && filter->type == KIL_FILTER_RAMP_RADIAL;
}

static const ramp_texts* texts_of(const kil_filter_tag* filter) {
    return is_radial(filter) ? &kRadial : &kLinear;
}

/* Clamps w to 0..1 and applies 3w² - 2w³, which is flat at both ends so that the ramp has no
   visible edge. w = 0.25 gives 0.0625 * 2.5 = 0.156. A NaN ends up as 0. */
float kil_filter_ramp_smooth(float w) {
    w = w > 0.0f ? (w < 1.0f ? w : 1.0f) : 0.0f;
    return w * w * (3.0f - 2.0f * w);
}

/* Writes the white pixel with alpha a at element index i. */
static inline void put_white(uint8_t* row, size_t i, int32_t element, float a) {
    /* Floats are stored directly, so the row must be aligned for float. i counts elements, not
       pixels: pixel x starts at 4 * x. */
    if (element == 4) {
        float* o = (float*)(void*)row;
        o[i] = o[i + 1] = o[i + 2] = 1.0f;
        o[i + 3] = a > 0.0f ? (a < 1.0f ? a : 1.0f) : 0.0f;
        return;
    }
    float top = element == 1 ? 255.0f : 65535.0f;
    for (size_t k = 0; k < 3; ++k)
        kil_element_put(row, i + k, element, top, 0.0f);
    kil_element_put(row, i + 3, element, a * top, 0.5f);
}

static int run_cpu(kil_filter_tag* filter, int32_t row0, int32_t row1, int32_t col0, int32_t col1) {
    /* Looked up before the NULL test because the failure below needs its text. */
    const ramp_texts* texts = texts_of(filter);
    const ramp_params* p = filter ? (const ramp_params*)filter->data : NULL;
    if (!p)
        return (int)kil_err(KIL_FAILURE, texts->run_ex);
    kil_band b;
    if (kil_band_prepare(filter, row0, row1, col0, col1, 1, &texts->band, &b) != KIL_SUCCESS)
        return KIL_FAILURE;
    const float W = (float)b.in->width, H = (float)b.in->height;
    /* Finite because configure refuses equal edges. With the default edges 0 and 1 it is -1, which
       turns (r - e1) * inv_edges into 1 - r. */
    const float e0 = p->v[4], e1 = p->v[5], inv_edges = 1.0f / (e0 - e1);
    const float p1x = p->v[0] * W, p1y = p->v[1] * H;
    /* Turns the line into a unit direction and a factor -1 / length, so the loop needs no
       division. For a line of 100 pixels from the left edge, x = 25 gives r = 0.75; the default
       edges make that w = 0.25 and alpha 0.156. */
    float ux = p->v[2] * W - p1x, uy = p->v[3] * H - p1y, k;
    float length = sqrtf(ux * ux + uy * uy);
    if (length >= 1e-6f) {
        ux /= length;
        uy /= length;
        k = -1.0f / length;
    } else {
        /* When the two points coincide there is no direction to divide by. k is then almost zero
           and r stays near 1 over the whole image, which means alpha 0 with the default edges. */
        k = length;
    }
    /* Scaled by the width alone, so the shape remains a circle in an image that is not square. At
       width 100 the default 0.2 is 20 pixels; a pixel 10 away has r = 0.5 and gets alpha 0.5. */
    const float radius = p->v[2] * W;
    const int radial = is_radial(filter);
    for (int32_t y = b.row0; y < b.row1; ++y) {
        uint8_t* out = kil_band_out_row(&b, y);
        for (int32_t x = b.col0; x < b.col1; ++x) {
            float dx = (float)x - p1x, dy = (float)y - p1y, r;
            if (radial)
                r = sqrtf(dx * dx + dy * dy) / radius;
            else
                r = (dx * ux + dy * uy) * k + 1.0f;
            put_white(out, 4 * (size_t)x, b.element, kil_filter_ramp_smooth((r - e1) * inv_edges));
        }
    }
    return (int)kil_err(KIL_SUCCESS, "");
}

/* The name does not choose the ramp: this and the radial version both call run_cpu, which goes by
   filter->type. */
int kil_filter_ramp_linear_run_cpu(kil_filter_tag* filter, int32_t r0, int32_t r1, int32_t c0, int32_t c1) {
    return run_cpu(filter, r0, r1, c0, c1);
}

int kil_filter_ramp_radial_run_cpu(kil_filter_tag* filter, int32_t r0, int32_t r1, int32_t c0, int32_t c1) {
    return run_cpu(filter, r0, r1, c0, c1);
}

static int run_opengl(kil_filter_tag* filter) {
    const ramp_params* p = filter ? (const ramp_params*)filter->data : NULL;
    if (!p)
        return (int)kil_err(KIL_FAILURE, texts_of(filter)->opengl);
    /* glUniform writes to the program in use, so the filter's program must be current when this is
       called. */
    glUniform1fv(p->location, 6, p->v);
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_ramp_linear_run_opengl(kil_filter_tag* filter) {
    return run_opengl(filter);
}

int kil_filter_ramp_radial_run_opengl(kil_filter_tag* filter) {
    return run_opengl(filter);
}

int kil_filter_ramp_linear_run_ex(kil_filter_tag* filter, int32_t r0, int32_t r1, int32_t c0, int32_t c1) {
    return kil_band_run_ex(filter, r0, r1, c0, c1, kil_filter_ramp_linear_run_cpu, kil_filter_ramp_linear_run_opengl,
                           kLinear.run_ex);
}

int kil_filter_ramp_radial_run_ex(kil_filter_tag* filter, int32_t r0, int32_t r1, int32_t c0, int32_t c1) {
    return kil_band_run_ex(filter, r0, r1, c0, c1, kil_filter_ramp_radial_run_cpu, kil_filter_ramp_radial_run_opengl,
                           kRadial.run_ex);
}

int kil_filter_ramp_configure(kil_filter_tag* filter, const char* key, void* value) {
    /* texts_of accepts the NULL filter that may have led here. */
    if (!filter || !filter->data || !key)
        return (int)kil_err(KIL_FAILURE, texts_of(filter)->configure);
    ramp_params* p = (ramp_params*)filter->data;
    int radial = is_radial(filter);
    /* The entries a key sets, or -1 for a key of neither ramp. */
    int at = strcmp(key, "smooth") == 0             ? 4
             : !radial && strcmp(key, "pt1") == 0   ? 0
             : !radial && strcmp(key, "pt2") == 0   ? 2
             : radial && strcmp(key, "center") == 0 ? 0
             : radial && strcmp(key, "radius") == 0 ? 2
                                                    : -1;
    /* A key of the other ramp, an unknown key or a NULL value changes nothing and still returns
       success. */
    if (at < 0 || !value)
        return (int)kil_err(KIL_SUCCESS, "");
    /* Values are checked in this copy first, so a refused radius or edge pair leaves the earlier
       settings intact. */
    float two[2];
    /* The caller passes a single float for the radius, so reading two would run past it. The value
       is doubled to fill both entries. */
    if (radial && at == 2) {
        memcpy(two, value, sizeof(float));
        two[1] = two[0];
        /* The radial ramp divides by its radius. */
        if (!(two[0] > 0.0f))
            return (int)kil_err(KIL_FAILURE, "radius of 0 or less refused in kil_filter_ramp_configure()");
    } else {
        /* The other keys take two consecutive floats. */
        memcpy(two, value, sizeof two);
    }
    /* Both ramps divide by e0 - e1. */
    if (at == 4 && two[0] == two[1])
        return (int)kil_err(KIL_FAILURE, "equal smooth edges refused in kil_filter_ramp_configure()");
    p->v[at] = two[0];
    p->v[at + 1] = two[1];
    return (int)kil_err(KIL_SUCCESS, "");
}

/* index gives each filter in a shader its own array: index 3 declares ramp_3[6]. The invoke and
   initialize functions build the same name and must change together with this one. */
int kil_filter_ramp_declare_glsl_uniforms(kil_filter_tag* filter, int32_t index, char* buffer) {
    snprintf(buffer, KIL_GLSL_BUFFER_SIZE,
             is_radial(filter) ? "uniform float radial_%d[6];\n" : "uniform float ramp_%d[6];\n", index);
    return (int)kil_err(KIL_SUCCESS, "");
}

/* The function name carries no index, so its text depends on the ramp type alone. The radial
   version takes its radius from pt2.x. */
int kil_filter_ramp_declare_glsl_function(kil_filter_tag* filter, char* buffer) {
    if (is_radial(filter))
        snprintf(buffer, KIL_GLSL_BUFFER_SIZE,
                 "vec4 radial_filter(vec2 uv, vec2 pt1, vec2 pt2, vec2 ss)\n{\n"
                 "    float result = clamp(distance(pt1, uv) / pt2.x, 0.0, 1.0);\n"
                 "    return vec4(1.0, 1.0, 1.0, smoothstep(ss[0], ss[1], 1.0 - result));\n}\n");
    else
        snprintf(buffer, KIL_GLSL_BUFFER_SIZE,
                 "vec4 ramp_filter(vec2 uv, vec2 pt1, vec2 pt2, vec2 ss)\n{\n"
                 "    vec2 delta = pt2 - pt1;\n"
                 "    float dist = length(delta);\n"
                 "    float factor = 0.0;\n"
                 "    if (dist != 0.0) {\n"
                 "        delta /= dist;\n"
                 "        factor = -1.0 / dist;\n"
                 "    }\n"
                 "    float result = clamp(dot(uv - pt1, delta) * factor + 1.0, 0.0, 1.0);\n"
                 "    return vec4(1.0, 1.0, 1.0, smoothstep(ss[0], ss[1], 1.0 - result));\n}\n");
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_ramp_invoke_glsl_function(kil_filter_tag* filter, int32_t index, char* buffer) {
    /* Serves as the prefix of both the function and the uniform array, so it must fit the two
       declare functions. */
    const char* name = is_radial(filter) ? "radial" : "ramp";
    /* The stored fractions are multiplied by the image size in the shader call, while the two
       smooth edges are passed as they are. */
    snprintf(buffer, KIL_GLSL_BUFFER_SIZE,
             "pixel = %s_filter(TexCoord, vec2(%s_%d[0]*kWidth, %s_%d[1]*kHeight), vec2(%s_%d[2]*kWidth, "
             "%s_%d[3]*kHeight), vec2(%s_%d[4], %s_%d[5]));\n",
             name, name, index, name, index, name, index, name, index, name, index, name, index);
    return (int)kil_err(KIL_SUCCESS, "");
}

/* Run this again for a newly linked program, since uniform locations belong to one program. */
int kil_filter_ramp_initialize_glsl_uniforms(kil_filter_tag* filter, uint32_t program, int32_t index, int32_t* unit) {
    (void)unit;
    if (!filter || !filter->data)
        return (int)kil_err(KIL_FAILURE, texts_of(filter)->initialize);
    ((ramp_params*)filter->data)->location =
        kil_glsl_location(program, is_radial(filter) ? "radial_%d" : "ramp_%d", index);
    return (int)kil_err(KIL_SUCCESS, "");
}

/* filter->type must be set before this call, because it decides which run function is installed. */
static int construct(kil_filter_tag* filter, const float defaults[6], const char* memory_text) {
    ramp_params* p = filter ? (ramp_params*)calloc(1, sizeof *p) : NULL;
    if (!p)
        return (int)kil_err(KIL_FAILURE, memory_text);
    memcpy(p->v, defaults, sizeof p->v);
    /* Zero, which calloc leaves, can be a real uniform location; -1 cannot. */
    p->location = -1;
    filter->data = p;
    filter->configure = kil_filter_ramp_configure;
    filter->run_ex = is_radial(filter) ? kil_filter_ramp_radial_run_ex : kil_filter_ramp_linear_run_ex;
    filter->declare_glsl_uniforms = kil_filter_ramp_declare_glsl_uniforms;
    filter->declare_glsl_function = kil_filter_ramp_declare_glsl_function;
    filter->invoke_glsl_function = kil_filter_ramp_invoke_glsl_function;
    filter->initialize_glsl_uniforms = kil_filter_ramp_initialize_glsl_uniforms;
    return KIL_SUCCESS;
}

int kil_filter_ramp_linear_constructor(kil_filter_tag* filter) {
    /* A horizontal line at mid-height across the full width: alpha rises from 0 at the left edge
       towards 1 at the right. */
    static const float kDefaults[6] = {0.0f, 0.5f, 1.0f, 0.5f, 0.0f, 1.0f};
    return construct(filter, kDefaults, "error allocating memory in kil_filter_ramp_linear_constructor()");
}

int kil_filter_ramp_radial_constructor(kil_filter_tag* filter) {
    /* Centred, with a radius of a fifth of the width: alpha is 1 at the centre and falls to 0 at
       the radius and beyond. */
    static const float kDefaults[6] = {0.5f, 0.5f, 0.2f, 0.2f, 0.0f, 1.0f};
    return construct(filter, kDefaults, "error allocating memory in kil_filter_ramp_radial_constructor()");
}

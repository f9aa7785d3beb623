/* Lift-gamma-gain (type 10): per channel y = ((x + lift) x gain)^gamma,
 * through tables for 8-bit images and directly for 16-bit and float ones. */
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "kavro/kil/kil_filter.h"
#include "kil_pixel_band.h"

/* Grades the colour of four-channel images on the CPU, and supplies GLSL text and uniforms for the
   same curve on the GPU. The constructor sets neutral parameters and installs the callbacks;
   configure replaces one parameter and rebuilds the lookup tables. A run enters through
   kil_filter_lgg_run_ex, which hands kil_band_run_ex both a CPU and an OpenGL function. The CPU
   one reads the tables or calls kil_filter_lgg_grade, while the OpenGL one depends on locations
   stored earlier by kil_filter_lgg_initialize_glsl_uniforms. */
typedef struct lgg_params {
    float lift[3];
    float gain[3];
    float gamma[3];
    /* Locations are valid for one linked program; -1 marks them as not looked up, and OpenGL
       silently ignores uploads to it. */
    int32_t lift_location, gain_location, gamma_location;
    /* Derived from lift, gain and gamma, so a change to them needs build_tables again or 8-bit
       images keep the old grade. */
    uint8_t table[3][256];
} lgg_params;

static const kil_band_texts kLggTexts = {"NULL image in kil_filter_lgg_run_cpu()",
                                         "output image size smaller than input image size in kil_filter_lgg_run_cpu()",
                                         "ERROR pixel stride not supported in kil_filter_lgg_run_cpu()",
                                         "# channel not supported in kil_filter_lgg_run_cpu()"};

float kil_filter_lgg_grade(float x, float lift, float gain, float gamma) {
    /* A negative base has no real power: it grades as 0. */
    float base = (x + lift) * gain;
    /* A base that is not a number fails the comparison and also becomes 0. With lift 0.1, gain 1
       and gamma 0.5, x = 0.15 gives 0.25^0.5 = 0.5. */
    return powf(base > 0.0f ? base : 0.0f, gamma);
}

/* trunc(y x top + 0.5) clamped to 0..top (NaN 0). */
static int32_t to_range(float y, float top) {
    float v = y * top + 0.5f;
    /* The value is cast only when it lies inside the range, since converting an out-of-range float
       to an integer is undefined in C. With top 255, y = 0.5 gives 128. */
    return v > 0.0f ? (v < top ? (int32_t)v : (int32_t)top) : 0;
}

static void build_tables(lgg_params* p) {
    for (int ch = 0; ch < 3; ++ch)
        for (int i = 0; i < 256; ++i) {
            /* The index is the 8-bit code itself: with neutral parameters code 200 becomes
               200/255, is scaled to 200.5 and truncates back to 200. */
            float y = kil_filter_lgg_grade((float)i / 255.0f, p->lift[ch], p->gain[ch], p->gamma[ch]);
            /* Infinity, as from a zero base with a negative gamma, ends as 1 and so as 255. */
            y = y > 0.0f ? (y < 1.0f ? y : 1.0f) : 0.0f;
            p->table[ch][i] = (uint8_t)to_range(y, 255.0f);
        }
}

int kil_filter_lgg_configure(kil_filter_tag* filter, const char* key, void* value) {
    if (!filter || !filter->data || !key)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_lgg_configure()");
    lgg_params* p = (lgg_params*)filter->data;
    float* target = strcmp(key, "lift") == 0    ? p->lift
                    : strcmp(key, "gain") == 0  ? p->gain
                    : strcmp(key, "gamma") == 0 ? p->gamma
                                                : NULL;
    /* An unknown key or a NULL value changes nothing and still reports success. */
    if (target && value) {
        /* The value must point to three floats in channel order. The tables are rewritten in
           place, so no band of this filter may run meanwhile. */
        memcpy(target, value, 3 * sizeof(float));
        build_tables(p);
    }
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_lgg_run_cpu(kil_filter_tag* filter, int32_t row0, int32_t row1, int32_t col0, int32_t col1) {
    if (!filter || !filter->data)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_lgg_run_ex()");
    kil_band b;
    if (kil_band_prepare(filter, row0, row1, col0, col1, 1, &kLggTexts, &b) != KIL_SUCCESS)
        return KIL_FAILURE;
    const lgg_params* p = (const lgg_params*)filter->data;
    /* The limits come from the prepared band, not from the raw arguments. */
    for (int32_t y = b.row0; y < b.row1; ++y) {
        const uint8_t* in = kil_band_in_row(&b, y);
        uint8_t* out = kil_band_out_row(&b, y);
        for (int32_t x = b.col0; x < b.col1; ++x) {
            size_t i = 4 * (size_t)x;
            if (b.element == 1) {
                /* An 8-bit code cannot exceed 255, so the index needs no range check. */
                for (int ch = 0; ch < 3; ++ch)
                    out[i + ch] = p->table[ch][in[i + ch]];
                out[i + 3] = in[i + 3];
            } else if (b.element == 2) {
                const uint16_t* s = (const uint16_t*)(const void*)in;
                uint16_t* d = (uint16_t*)(void*)out;
                /* The factor is 1/65535 rounded to float, so code 65535 enters the curve as 1.0. */
                for (int ch = 0; ch < 3; ++ch)
                    d[i + ch] = (uint16_t)to_range(
                        kil_filter_lgg_grade((float)s[i + ch] * 0x1.0001p-16f, p->lift[ch], p->gain[ch], p->gamma[ch]),
                        65535.0f);
                d[i + 3] = s[i + 3];
            } else {
                const float* s = (const float*)(const void*)in;
                float* d = (float*)(void*)out;
                /* Float results are not limited to 1, so values above white survive the filter. */
                for (int ch = 0; ch < 3; ++ch)
                    d[i + ch] = kil_filter_lgg_grade(s[i + ch], p->lift[ch], p->gain[ch], p->gamma[ch]);
                d[i + 3] = s[i + 3];
            }
        }
    }
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_lgg_run_opengl(kil_filter_tag* filter) {
    if (!filter || !filter->data)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_lgg_run_opengl()");
    const lgg_params* p = (const lgg_params*)filter->data;
    /* The uploads go to the program currently in use, which must be the one the locations were
       looked up in. */
    glUniform3fv(p->lift_location, 1, p->lift);
    glUniform3fv(p->gain_location, 1, p->gain);
    glUniform3fv(p->gamma_location, 1, p->gamma);
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_lgg_run_ex(kil_filter_tag* filter, int32_t row0, int32_t row1, int32_t col0, int32_t col1) {
    return kil_band_run_ex(filter, row0, row1, col0, col1, kil_filter_lgg_run_cpu, kil_filter_lgg_run_opengl,
                           "NULL object in kil_filter_lgg_run_ex()");
}

int kil_filter_lgg_declare_glsl_uniforms(kil_filter_tag* filter, int32_t index, char* buffer) {
    (void)filter;
    /* The index keeps the names of several such filters in one shader apart; the declaring,
       invoking and lookup functions must spell them alike. */
    snprintf(buffer, KIL_GLSL_BUFFER_SIZE,
             "uniform vec3 lgg_lift_%d;\nuniform vec3 lgg_gain_%d;\nuniform vec3 lgg_gamma_%d;\n", index, index, index);
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_lgg_declare_glsl_function(kil_filter_tag* filter, char* buffer) {
    (void)filter;
    /* GLSL leaves pow undefined for a negative base, hence the max, which mirrors the CPU form. */
    snprintf(buffer, KIL_GLSL_BUFFER_SIZE,
             "vec4 lgg_filter(vec4 pixel, vec3 lift, vec3 gain, vec3 gamma)\n{\n"
             "    pixel.rgb = pow(max((pixel.rgb + lift) * gain, vec3(0.0)), gamma);\n"
             "    return pixel;\n}\n");
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_lgg_invoke_glsl_function(kil_filter_tag* filter, int32_t index, char* buffer) {
    (void)filter;
    snprintf(buffer, KIL_GLSL_BUFFER_SIZE, "pixel = lgg_filter(pixel, lgg_lift_%d, lgg_gain_%d, lgg_gamma_%d);\n",
             index, index, index);
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_lgg_initialize_glsl_uniforms(kil_filter_tag* filter, uint32_t program, int32_t index, int32_t* unit) {
    (void)unit;
    if (!filter || !filter->data)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_lgg_initialize_glsl_uniforms()");
    lgg_params* p = (lgg_params*)filter->data;
    p->lift_location = kil_glsl_location(program, "lgg_lift_%d", index);
    p->gain_location = kil_glsl_location(program, "lgg_gain_%d", index);
    p->gamma_location = kil_glsl_location(program, "lgg_gamma_%d", index);
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_lgg_constructor(kil_filter_tag* filter) {
    lgg_params* p = filter ? (lgg_params*)calloc(1, sizeof *p) : NULL;
    if (!p)
        return (int)kil_err(KIL_FAILURE, "error allocating memory in kil_filter_lgg_constructor()");
    /* Lift stays 0 from calloc, which makes the starting grade an identity. */
    for (int ch = 0; ch < 3; ++ch)
        p->gain[ch] = p->gamma[ch] = 1.0f;
    p->lift_location = p->gain_location = p->gamma_location = -1;
    /* Without this the tables would still be zero and 8-bit colour would come out black until the
       first configure call. */
    build_tables(p);
    filter->data = p;
    filter->configure = kil_filter_lgg_configure;
    filter->run_ex = kil_filter_lgg_run_ex;
    filter->declare_glsl_uniforms = kil_filter_lgg_declare_glsl_uniforms;
    filter->declare_glsl_function = kil_filter_lgg_declare_glsl_function;
    filter->invoke_glsl_function = kil_filter_lgg_invoke_glsl_function;
    filter->initialize_glsl_uniforms = kil_filter_lgg_initialize_glsl_uniforms;
    return KIL_SUCCESS;
}

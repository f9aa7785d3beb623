/* Contrast (type 42): an S-shaped curve per channel, through tables for
 * 8-bit images and evaluated directly for 16-bit and float ones. */
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "kavro/kil/kil_filter.h"
#include "kil_pixel_band.h"

/* Applies an S-shaped contrast curve to red, green and blue, each with its own amount, and leaves
   alpha alone. The constructor and configure set the amounts and rebuild the 8-bit tables through
   evaluateLut, which keeps the two in step; 16-bit and float pixels call the curve during the run.
   For OpenGL the same formula is written as shader text, with one vec3 uniform per filter index
   whose location has to be stored before the run uploads the amounts. */
typedef struct contrast_params {
    float amount[3]; /* R, G, B */
    int32_t location;
    uint8_t table[3][256];
} contrast_params;

static const kil_band_texts kContrastTexts = {
    "NULL image in kil_filter_contrast_run_cpu()",
    "output image size smaller than input image size in kil_filter_contrast_run_cpu()",
    "ERROR pixel stride not supported in kil_filter_contrast_run_cpu()",
    "# channel not supported in kil_filter_contrast_run_cpu()"};

/* Within 0 to 1, the values 0, 0.5 and 1 stay in place and the two halves mirror each other. b7
   scales the power so that the halves meet at 0.5, and b8 is the share of the power against the
   plain line. Amount 2 gives p = 4, b7 = 8 and b8 = 0.75, so 0.25 becomes 0.0625 + 0.0234 =
   0.0859. Amount 1 returns i unchanged. */
double kil_filter_contrast_curve(double i, float amount) {
    double c = amount;
    double p = c >= 1 ? (c - 1) * 3 + 1 : c;
    double b6 = pow(0.5, p);
    double b7 = (float)(0.5 / b6);
    double b8 = p > 1 ? 1 - 1 / p : 1;
    /* pow() has no real result for a negative base and a fractional exponent, so below 0 the curve
       goes on as a straight line, with the slope of the chord from 0 to 0.01. The last return does
       the same above 1, with the chord from 0.99 to 1. */
    if (i < 0)
        return i * 100 * (0.01 * (1 - b8) + b8 * pow(0.01, p) * b7);
    if (i < 0.5)
        return i * (1 - b8) + b8 * pow(i, p) * b7;
    if (i <= 1)
        return i * (1 - b8) + b8 * (1 - pow(1 - i, p) * b7);
    return 1 + (i - 1) * 100 * (1 - (0.99 * (1 - b8) + b8 * (1 - pow(0.01, p) * b7)));
}

int evaluateLut(void* record) {
    contrast_params* p = (contrast_params*)record;
    if (!p)
        return KIL_FAILURE;
    for (int ch = 0; ch < 3; ++ch)
        for (int k = 0; k < 256; ++k) {
            double f = kil_filter_contrast_curve((float)k / 255.0f, p->amount[ch]);
            /* Clamped before the cast, which is undefined for values that uint8_t cannot hold;
               adding 0.5 then rounds to the nearest. */
            f = f < 0 ? 0 : f > 1 ? 1 : f;
            p->table[ch][k] = (uint8_t)(f * 255.0 + 0.5);
        }
    return KIL_SUCCESS;
}

int kil_filter_contrast_configure(kil_filter_tag* filter, const char* key, void* value) {
    if (!filter || !filter->data || !key || !value)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_contrast_configure()");
    contrast_params* p = (contrast_params*)filter->data;
    if (strcmp(key, "amount") == 0) {
        /* Checked in a local copy, so one bad value rejects all three and leaves the old amounts
           and tables in force. */
        float amount[3];
        memcpy(amount, value, sizeof amount);
        /* Amounts of 0 or below give no curve. */
        for (int ch = 0; ch < 3; ++ch)
            if (!(amount[ch] > 0) || !isfinite(amount[ch]))
                return (int)kil_err(KIL_FAILURE, "invalid amount in kil_filter_contrast_configure()");
        memcpy(p->amount, amount, sizeof amount);
        evaluateLut(p);
    }
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_contrast_run_cpu(kil_filter_tag* filter, int32_t row0, int32_t row1, int32_t col0, int32_t col1) {
    if (!filter || !filter->data)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_contrast_run_ex()");
    kil_band b;
    if (kil_band_prepare(filter, row0, row1, col0, col1, 1, &kContrastTexts, &b) != KIL_SUCCESS)
        return KIL_FAILURE;
    const contrast_params* p = (const contrast_params*)filter->data;
    const float scale16 = (float)(1.0 / 65535.0);
    for (int32_t y = b.row0; y < b.row1; ++y) {
        const uint8_t* in = kil_band_in_row(&b, y);
        uint8_t* out = kil_band_out_row(&b, y);
        for (int32_t x = b.col0; x < b.col1; ++x) {
            if (b.element == 1) {
                const uint8_t* s = in + (size_t)x * 4;
                uint8_t* d = out + (size_t)x * 4;
                uint8_t alpha = s[3];
                for (int ch = 0; ch < 3; ++ch)
                    d[ch] = p->table[ch][s[ch]];
                d[3] = alpha;
            } else if (b.element == 2) {
                /* The row pointer is cast before x * 4 is added, so the offset counts 16-bit
                   elements, not bytes. */
                const uint16_t* s = (const uint16_t*)(const void*)in + (size_t)x * 4;
                uint16_t* d = (uint16_t*)(void*)out + (size_t)x * 4;
                uint16_t v[4] = {s[0], s[1], s[2], s[3]};
                for (int ch = 0; ch < 3; ++ch) {
                    double f = trunc(kil_filter_contrast_curve(v[ch] * scale16, p->amount[ch]) * 65535.0 + 0.5);
                    /* Clamped: the curve continues beyond 0 and 1. */
                    d[ch] = (uint16_t)(f < 0 ? 0 : f > 65535 ? 65535 : f);
                }
                d[3] = v[3];
            } else {
                /* Float results are not clamped: values below 0 or above 1 follow the straight
                   ends of the curve. */
                const float* s = (const float*)(const void*)in + (size_t)x * 4;
                float* d = (float*)(void*)out + (size_t)x * 4;
                float v[4] = {s[0], s[1], s[2], s[3]};
                for (int ch = 0; ch < 3; ++ch)
                    d[ch] = (float)kil_filter_contrast_curve(v[ch], p->amount[ch]);
                d[3] = v[3];
            }
        }
    }
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_contrast_run_opengl(kil_filter_tag* filter) {
    if (!filter || !filter->data)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_contrast_run_opengl()");
    const contrast_params* p = (const contrast_params*)filter->data;
    /* The count of 1 means one vec3, that is all three amounts. The program has to be in use. */
    glUniform3fv(p->location, 1, p->amount);
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_contrast_run_ex(kil_filter_tag* filter, int32_t row0, int32_t row1, int32_t col0, int32_t col1) {
    return kil_band_run_ex(filter, row0, row1, col0, col1, kil_filter_contrast_run_cpu, kil_filter_contrast_run_opengl,
                           "NULL object in kil_filter_contrast_run_ex()");
}

int kil_filter_contrast_declare_glsl_uniforms(kil_filter_tag* filter, int32_t index, char* buffer) {
    (void)filter;
    snprintf(buffer, KIL_GLSL_BUFFER_SIZE, "uniform vec3 contrast_%d;\n", index);
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_contrast_declare_glsl_function(kil_filter_tag* filter, char* buffer) {
    (void)filter;
    /* Repeats kil_filter_contrast_curve, so a change to the formula belongs in both. The function
       name has no index, so one definition serves all contrast filters of a program. */
    snprintf(buffer, KIL_GLSL_BUFFER_SIZE,
             "float contrast_filter(float i, float cntrst)\n{\n"
             "    float p = cntrst >= 1.0 ? (cntrst - 1.0) * 3.0 + 1.0 : cntrst;\n"
             "    float b6 = pow(0.5, p);\n    float b7 = 0.5 / b6;\n"
             "    float b8 = p > 1.0 ? 1.0 - 1.0 / p : 1.0;\n"
             "    if (i < 0.0) return i * 100.0 * (0.01 * (1.0 - b8) + b8 * pow(0.01, p) * b7);\n"
             "    if (i < 0.5) return i * (1.0 - b8) + b8 * pow(i, p) * b7;\n"
             "    if (i <= 1.0) return i * (1.0 - b8) + b8 * (1.0 - pow(1.0 - i, p) * b7);\n"
             "    return 1.0 + (i - 1.0) * 100.0 * (1.0 - (0.99 * (1.0 - b8) + b8 * (1.0 - pow(0.01, p) * b7)));\n"
             "}\n");
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_contrast_invoke_glsl_function(kil_filter_tag* filter, int32_t index, char* buffer) {
    (void)filter;
    /* Components 0 to 2 of the uniform follow the R, G, B order of the amount array; pixel.a is
       not assigned. */
    snprintf(buffer, KIL_GLSL_BUFFER_SIZE,
             "pixel.r = contrast_filter(pixel.r, contrast_%d[0]);\n"
             "pixel.g = contrast_filter(pixel.g, contrast_%d[1]);\n"
             "pixel.b = contrast_filter(pixel.b, contrast_%d[2]);\n",
             index, index, index);
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_contrast_initialize_glsl_uniforms(kil_filter_tag* filter, uint32_t program, int32_t index,
                                                 int32_t* unit) {
    (void)unit;
    if (!filter || !filter->data)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_contrast_initialize_glsl_uniforms()");
    ((contrast_params*)filter->data)->location = kil_glsl_location(program, "contrast_%d", index);
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_contrast_constructor(kil_filter_tag* filter) {
    contrast_params* p = (contrast_params*)calloc(1, sizeof *p);
    /* The allocation comes before the test of filter, so p has to be freed here when only filter
       is NULL; free(NULL) does nothing. */
    if (!filter || !p) {
        free(p);
        return (int)kil_err(KIL_FAILURE, "error allocating memory in kil_filter_contrast_constructor()");
    }
    p->amount[0] = p->amount[1] = p->amount[2] = 1.2f;
    p->location = -1;
    /* Needed before the first run: calloc leaves the tables at 0, which would turn the colours of
       8-bit images black. */
    evaluateLut(p);
    filter->data = p;
    filter->configure = kil_filter_contrast_configure;
    filter->run_ex = kil_filter_contrast_run_ex;
    filter->declare_glsl_uniforms = kil_filter_contrast_declare_glsl_uniforms;
    filter->declare_glsl_function = kil_filter_contrast_declare_glsl_function;
    filter->invoke_glsl_function = kil_filter_contrast_invoke_glsl_function;
    filter->initialize_glsl_uniforms = kil_filter_contrast_initialize_glsl_uniforms;
    return (int)kil_err(KIL_SUCCESS, "");
}

/* Channel swap (type 44) and the set-colour family (types 46 to 51). */
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "kavro/kil/kil_filter.h"
#include "kil_pixel_band.h"

/* ---- channel swap ---- */

typedef struct swapchannel_params {
    /* Every entry stays within 0 to 5, because the CPU run and the shader both use it unchecked as
       an index into a six-element source array. The constructor and the configure function are the
       writers here, and both keep to that range. */
    int32_t swizzle[4]; /* source for output R, G, B, A: 0-3 input, 4 zero, 5 maximum */
    /* Uniform location in the linked program, -1 until the uniforms are initialised; OpenGL
       silently ignores an upload to -1. */
    int32_t location;
} swapchannel_params;

static const kil_band_texts kSwapTexts = {
    "NULL image in kil_filter_swapchannel_run_cpu()",
    "output image size smaller than input image size in kil_filter_swapchannel_run_cpu()",
    "ERROR pixel stride not supported in kil_filter_swapchannel_run_cpu()", NULL};

/* The source index of a swizzle character; -1 for one outside the table. */
static int32_t swizzle_source(char c) {
    /* Y, U and V name the same positions as R, G and B, so a code can be written in either
       notation. The digits select constants instead of an input channel. */
    switch (c) {
        case 'r':
        case 'R':
        case 'y':
        case 'Y':
            return 0;
        case 'g':
        case 'G':
        case 'u':
        case 'U':
            return 1;
        case 'b':
        case 'B':
        case 'v':
        case 'V':
            return 2;
        case 'a':
        case 'A':
            return 3;
        case '0':
            return 4;
        case '1':
            return 5;
        default:
            return -1;
    }
}

/* A key other than "swizzle" is accepted and ignored with success. */
int kil_filter_swapchannel_configure(kil_filter_tag* filter, const char* key, void* value) {
    if (!filter || !filter->data || !key)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_swapchannel_configure()");
    swapchannel_params* p = (swapchannel_params*)filter->data;
    if (strcmp(key, "swizzle") == 0) {
        /* The value carries the code itself. */
        uint32_t code = (uint32_t)(uintptr_t)value;
        /* Decoded into a local array first, so that a bad character in any position leaves the
           stored swizzle as it was. */
        int32_t swizzle[4];
        for (int k = 0; k < 4; ++k) {
            /* The first character sits in the highest byte. For "bgra", 0x62677261, k = 0 shifts
               by 24 and gives 'b', source 2; the four steps give {2, 1, 0, 3}, which exchanges red
               and blue. A zero value fails here, since the NUL character is not in the table. */
            swizzle[k] = swizzle_source((char)((code >> (8 * (3 - k))) & 0xFFu));
            if (swizzle[k] < 0)
                return (int)kil_err(KIL_FAILURE, "invalid swizzle in kil_filter_swapchannel_configure()");
        }
        memcpy(p->swizzle, swizzle, sizeof swizzle);
    }
    return (int)kil_err(KIL_SUCCESS, "");
}

/* Works on four-channel pixels, with one branch for each element size. Only the columns and rows
   of the prepared band are written. */
int kil_filter_swapchannel_run_cpu(kil_filter_tag* filter, int32_t row0, int32_t row1, int32_t col0, int32_t col1) {
    kil_band b;
    if (!filter || !filter->data)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_swapchannel_run()");
    /* Fills the band that the loops below rely on for their limits, element size and row pointers,
       so nothing may read b before this succeeds. */
    if (kil_band_prepare(filter, row0, row1, col0, col1, 1, &kSwapTexts, &b) != KIL_SUCCESS)
        return KIL_FAILURE;
    const int32_t* s = ((const swapchannel_params*)filter->data)->swizzle;
    for (int32_t y = b.row0; y < b.row1; ++y) {
        const uint8_t* in = kil_band_in_row(&b, y);
        uint8_t* out = kil_band_out_row(&b, y);
        for (int32_t x = b.col0; x < b.col1; ++x) {
            if (b.element == 1) {
                const uint8_t* p = in + (size_t)x * 4;
                /* The pixel is copied before any output is written, so the result is right even if
                   both rows are the same memory. Slots 4 and 5 hold the constants. With swizzle
                   {2, 1, 0, 5}, the pixel (10, 20, 30, 40) becomes (30, 20, 10, 255). */
                uint8_t src[6] = {p[0], p[1], p[2], p[3], 0, 255};
                uint8_t* o = out + (size_t)x * 4;
                for (int k = 0; k < 4; ++k)
                    o[k] = src[s[k]];
            } else if (b.element == 2) {
                const uint16_t* p = (const uint16_t*)(const void*)in + (size_t)x * 4;
                /* Same layout as the 8-bit case; the maximum is that of a 16-bit element. */
                uint16_t src[6] = {p[0], p[1], p[2], p[3], 0, 65535};
                uint16_t* o = (uint16_t*)(void*)out + (size_t)x * 4;
                for (int k = 0; k < 4; ++k)
                    o[k] = src[s[k]];
            } else {
                /* Any remaining element size is treated as float, where the maximum is 1.0. Input
                   values outside 0 to 1 pass through unclamped. */
                const float* p = (const float*)(const void*)in + (size_t)x * 4;
                float src[6] = {p[0], p[1], p[2], p[3], 0.0f, 1.0f};
                float* o = (float*)(void*)out + (size_t)x * 4;
                for (int k = 0; k < 4; ++k)
                    o[k] = src[s[k]];
            }
        }
    }
    return (int)kil_err(KIL_SUCCESS, "");
}

/* Uploads the four indices to the program in use, so the program must be current and its location
   already looked up by swapchannel_initialize_uniforms. */
int kil_filter_swapchannel_run_opengl(kil_filter_tag* filter) {
    if (!filter || !filter->data)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_swapchannel_prepare_opengl()");
    const swapchannel_params* p = (const swapchannel_params*)filter->data;
    glUniform1iv(p->location, 4, p->swizzle);
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_swapchannel_run_ex(kil_filter_tag* filter, int32_t row0, int32_t row1, int32_t col0, int32_t col1) {
    return kil_band_run_ex(filter, row0, row1, col0, col1, kil_filter_swapchannel_run_cpu,
                           kil_filter_swapchannel_run_opengl, "NULL object in kil_filter_swapchannel_run()");
}

/* The index in the name keeps several swap filters in one program apart. The same name is built
   again in swapchannel_invoke and swapchannel_initialize_uniforms, so the three must change
   together. */
static int swapchannel_declare_uniforms(kil_filter_tag* filter, int32_t index, char* buffer) {
    (void)filter;
    snprintf(buffer, KIL_GLSL_BUFFER_SIZE, "uniform int swizzle_%d[4];\n", index);
    return (int)kil_err(KIL_SUCCESS, "");
}

/* Shader counterpart of the CPU lookup: the array has the same six slots in the same order, with
   1.0 as the maximum. The function takes its swizzle as an argument, so its text does not depend
   on the filter's index. */
static int swapchannel_declare_function(kil_filter_tag* filter, char* buffer) {
    (void)filter;
    snprintf(buffer, KIL_GLSL_BUFFER_SIZE,
             "vec4 swizzle(vec4 pixel, int swizzle[4])\n{\n"
             "    float array[6];\n"
             "    array[0] = pixel.r; array[1] = pixel.g; array[2] = pixel.b; array[3] = pixel.a;\n"
             "    array[4] = 0.0; array[5] = 1.0;\n"
             "    return vec4(array[swizzle[0]], array[swizzle[1]], array[swizzle[2]], array[swizzle[3]]);\n}\n");
    return (int)kil_err(KIL_SUCCESS, "");
}

static int swapchannel_invoke(kil_filter_tag* filter, int32_t index, char* buffer) {
    (void)filter;
    snprintf(buffer, KIL_GLSL_BUFFER_SIZE, "pixel = swizzle(pixel, swizzle_%d);\n", index);
    return (int)kil_err(KIL_SUCCESS, "");
}

/* Needs the linked program. It stores the location for later runs and takes no texture unit, as
   the filter reads no second image. */
static int swapchannel_initialize_uniforms(kil_filter_tag* filter, uint32_t program, int32_t index, int32_t* unit) {
    (void)unit;
    if (!filter || !filter->data)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_swapchannel_initialize_glsl_uniforms()");
    ((swapchannel_params*)filter->data)->location = kil_glsl_location(program, "swizzle_%d", index);
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_swapchannel_constructor(kil_filter_tag* filter) {
    swapchannel_params* p = (swapchannel_params*)calloc(1, sizeof *p);
    /* The allocation comes before the test of the filter, so a null filter must release it; free()
       accepts the null pointer of a failed allocation. */
    if (!filter || !p) {
        free(p);
        return (int)kil_err(KIL_FAILURE, "error allocating memory in kil_filter_swapchannel_constructor()");
    }
    /* Identity order: until it is configured, the filter passes pixels through unchanged. */
    for (int k = 0; k < 4; ++k)
        p->swizzle[k] = k;
    p->location = -1;
    filter->data = p;
    filter->configure = kil_filter_swapchannel_configure;
    filter->run_ex = kil_filter_swapchannel_run_ex;
    filter->declare_glsl_uniforms = swapchannel_declare_uniforms;
    filter->declare_glsl_function = swapchannel_declare_function;
    filter->invoke_glsl_function = swapchannel_invoke;
    filter->initialize_glsl_uniforms = swapchannel_initialize_uniforms;
    return (int)kil_err(KIL_SUCCESS, "");
}

/* ---- set colour ---- */

typedef struct set_params {
    /* Stored as configured, without a range check; integer output is clamped when set_run converts
       it. */
    float color[4]; /* r, g, b, a in 0 to 1 */
    int32_t location;
} set_params;

static const kil_band_texts kSetTexts = {"NULL image in kil_filter_set_run_cpu()",
                                         "output image size smaller than input image size in kil_filter_set_run_cpu()",
                                         "ERROR pixel stride not supported in kil_filter_set_run_cpu()", NULL};

/* Unlike the swizzle code, the value here is a pointer to floats: four for "rgba", three for
   "rgb", one for "alpha". The shorter forms leave the other components as they were, so "rgb"
   keeps the current alpha. Unknown keys succeed without effect. */
int kil_filter_set_configure(kil_filter_tag* filter, const char* key, void* value) {
    if (!filter || !filter->data || !key || !value)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_set_configure()");
    set_params* p = (set_params*)filter->data;
    if (strcmp(key, "rgba") == 0)
        memcpy(p->color, value, 4 * sizeof(float));
    else if (strcmp(key, "rgb") == 0)
        memcpy(p->color, value, 3 * sizeof(float));
    else if (strcmp(key, "alpha") == 0)
        memcpy(&p->color[3], value, sizeof(float));
    return (int)kil_err(KIL_SUCCESS, "");
}

/* Which elements a set type writes from the colour (bits 0-3: R, G, B, A). */
static int set_mask(kil_filter_type type) {
    /* For example, type 47 gives 0x7, bits 0 to 2: colour is replaced and alpha kept. Zero marks a
       type outside the family, which kil_filter_set_run_ex uses to skip the run. */
    switch (type) {
        case 46:
            return 0xF;
        case 47:
            return 0x7;
        case 48:
            return 0x1;
        case 49:
            return 0x2;
        case 50:
            return 0x4;
        case 51:
            return 0x8;
        default:
            return 0;
    }
}

/* A NaN fails both comparisons and is returned unchanged. */
static double clampd(double v, double low, double high) {
    return v < low ? low : v > high ? high : v;
}

/* One run of a set type over the band. */
static int set_run(kil_filter_tag* filter, int32_t row0, int32_t row1, int32_t col0, int32_t col1) {
    kil_band b;
    if (kil_band_prepare(filter, row0, row1, col0, col1, 1, &kSetTexts, &b) != KIL_SUCCESS)
        return KIL_FAILURE;
    const set_params* p = (const set_params*)filter->data;
    int mask = set_mask(filter->type);
    /* The colour in element values, once per call. */
    uint8_t c8[4];
    uint16_t c16[4];
    float cf[4];
    for (int k = 0; k < 4; ++k) {
        /* Adding 0.5 before the truncating cast rounds a positive value to the nearest integer:
           0.5 gives 127.5 + 0.5 = 128. The clamp must come before the narrowing cast, or 1.2,
           which gives 306, would wrap instead of stopping at 255. */
        c8[k] = (uint8_t)clampd((double)(int64_t)(p->color[k] * 255.0 + 0.5), 0, 255);
        c16[k] = (uint16_t)clampd((double)(int64_t)(p->color[k] * 65535.0 + 0.5), 0, 65535);
        cf[k] = p->color[k];
    }
    /* Affects float output only, since the integer forms were clamped above. The other set types
       write their float values as configured. */
    if (filter->type == 46)
        cf[3] = (float)clampd(cf[3], 0.0, 1.0);
    for (int32_t y = b.row0; y < b.row1; ++y) {
        const uint8_t* in = kil_band_in_row(&b, y);
        uint8_t* out = kil_band_out_row(&b, y);
        for (int32_t x = b.col0; x < b.col1; ++x) {
            for (int k = 0; k < 4; ++k) {
                /* Byte offset of channel k: with 2-byte elements, x = 3 and k = 2 give (12 + 2) *
                   2 = 28. */
                size_t at = ((size_t)x * 4 + (size_t)k) * (size_t)b.element;
                int from_color = (mask >> k) & 1;
                /* Channels outside the mask are copied from the input rather than skipped, so the
                   output pixel is complete even when it lies in a separate buffer. */
                if (b.element == 1)
                    out[at] = from_color ? c8[k] : in[at];
                else if (b.element == 2)
                    *(uint16_t*)(void*)(out + at) = from_color ? c16[k] : *(const uint16_t*)(const void*)(in + at);
                else
                    *(float*)(void*)(out + at) = from_color ? cf[k] : *(const float*)(const void*)(in + at);
            }
        }
    }
    return (int)kil_err(KIL_SUCCESS, "");
}

/* This and the five entries after it share one body. The channels written follow from
   filter->type, not from the entry called: the red entry on a filter of type 46 still writes all
   four. */
int kil_filter_set_rgba_run_cpu(kil_filter_tag* f, int32_t r0, int32_t r1, int32_t c0, int32_t c1) {
    return set_run(f, r0, r1, c0, c1);
}
int kil_filter_set_rgb_run_cpu(kil_filter_tag* f, int32_t r0, int32_t r1, int32_t c0, int32_t c1) {
    return set_run(f, r0, r1, c0, c1);
}
int kil_filter_set_r_run_cpu(kil_filter_tag* f, int32_t r0, int32_t r1, int32_t c0, int32_t c1) {
    return set_run(f, r0, r1, c0, c1);
}
int kil_filter_set_g_run_cpu(kil_filter_tag* f, int32_t r0, int32_t r1, int32_t c0, int32_t c1) {
    return set_run(f, r0, r1, c0, c1);
}
int kil_filter_set_b_run_cpu(kil_filter_tag* f, int32_t r0, int32_t r1, int32_t c0, int32_t c1) {
    return set_run(f, r0, r1, c0, c1);
}
int kil_filter_set_a_run_cpu(kil_filter_tag* f, int32_t r0, int32_t r1, int32_t c0, int32_t c1) {
    return set_run(f, r0, r1, c0, c1);
}

/* Uploads all four components whatever the type; the generated shader function picks the ones it
   uses. The program must be current. */
int kil_filter_set_run_opengl(kil_filter_tag* filter) {
    if (!filter || !filter->data)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_set_run_opengl()");
    const set_params* p = (const set_params*)filter->data;
    glUniform4fv(p->location, 1, p->color);
    return (int)kil_err(KIL_SUCCESS, "");
}

/* Chooses the path by run mode itself instead of through kil_band_run_ex. The data pointer is
   tested here for the CPU path only, as the OpenGL run tests its own. */
int kil_filter_set_run_ex(kil_filter_tag* filter, int32_t row0, int32_t row1, int32_t col0, int32_t col1) {
    if (!filter || (filter->runmode == KIL_RUNMODE_CPU && !filter->data))
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_set_run_ex()");
    /* A type outside the family succeeds and leaves the output untouched. */
    if (filter->runmode == KIL_RUNMODE_CPU)
        return set_mask(filter->type) ? set_run(filter, row0, row1, col0, col1) : (int)kil_err(KIL_SUCCESS, "");
    if (filter->runmode == KIL_RUNMODE_OPENGL)
        return kil_filter_set_run_opengl(filter);
    return (int)kil_err(KIL_SUCCESS, "");
}

/* The GLSL function name of a set type; null for another code. */
static const char* set_function(kil_filter_type type) {
    /* Ordered by type from 46, so type 48 takes entry 2, "set_r_filter". kBodies in
       set_declare_function follows the same order and must be kept in step. */
    static const char* const kNames[] = {"set_rgba_filter", "set_rgb_filter", "set_r_filter",
                                         "set_g_filter",    "set_b_filter",   "set_a_filter"};
    return type >= 46 && type <= 51 ? kNames[type - 46] : NULL;
}

static int set_declare_uniforms(kil_filter_tag* filter, int32_t index, char* buffer) {
    (void)filter;
    snprintf(buffer, KIL_GLSL_BUFFER_SIZE, "uniform vec4 set_%d;\n", index);
    return (int)kil_err(KIL_SUCCESS, "");
}

/* On a null filter or null data it returns failure without recording an error text, and the buffer
   is not written. */
static int set_declare_function(kil_filter_tag* filter, char* buffer) {
    if (!filter || !filter->data)
        return KIL_FAILURE;
    static const char* const kBodies[] = {"return color;",
                                          "pixel.rgb = color.rgb; return pixel;",
                                          "pixel.r = color.r; return pixel;",
                                          "pixel.g = color.g; return pixel;",
                                          "pixel.b = color.b; return pixel;",
                                          "pixel.a = color.a; return pixel;"};
    const char* name = set_function(filter->type);
    /* An unknown type yields an empty string. set_invoke does the same, so the shader never calls
       a function that was not declared. */
    buffer[0] = '\0';
    if (name)
        snprintf(buffer, KIL_GLSL_BUFFER_SIZE, "vec4 %s(vec4 pixel, vec4 color)\n{\n    %s\n}\n", name,
                 kBodies[filter->type - 46]);
    return (int)kil_err(KIL_SUCCESS, "");
}

static int set_invoke(kil_filter_tag* filter, int32_t index, char* buffer) {
    if (!filter || !filter->data)
        return KIL_FAILURE;
    const char* name = set_function(filter->type);
    buffer[0] = '\0';
    if (name)
        snprintf(buffer, KIL_GLSL_BUFFER_SIZE, "pixel = %s(pixel, set_%d);\n", name, index);
    return (int)kil_err(KIL_SUCCESS, "");
}

static int set_initialize_uniforms(kil_filter_tag* filter, uint32_t program, int32_t index, int32_t* unit) {
    (void)unit;
    if (!filter || !filter->data)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_set_initialize_glsl_uniforms()");
    ((set_params*)filter->data)->location = kil_glsl_location(program, "set_%d", index);
    return (int)kil_err(KIL_SUCCESS, "");
}

/* Serves all six types: the type is not looked at here but on each run and when shader text is
   generated. */
int kil_filter_set_constructor(kil_filter_tag* filter) {
    set_params* p = (set_params*)calloc(1, sizeof *p);
    if (!filter || !p) {
        free(p);
        return (int)kil_err(KIL_FAILURE, "error allocating memory in kil_filter_set_constructor()");
    }
    /* With the zeroed green and blue from calloc, the default colour is opaque red. */
    p->color[0] = 1.0f;
    p->color[3] = 1.0f;
    p->location = -1;
    filter->data = p;
    filter->configure = kil_filter_set_configure;
    filter->run_ex = kil_filter_set_run_ex;
    filter->declare_glsl_uniforms = set_declare_uniforms;
    filter->declare_glsl_function = set_declare_function;
    filter->invoke_glsl_function = set_invoke;
    filter->initialize_glsl_uniforms = set_initialize_uniforms;
    return (int)kil_err(KIL_SUCCESS, "");
}

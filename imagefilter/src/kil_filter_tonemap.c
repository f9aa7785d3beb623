/* Tone-map filters: one table for red, green and blue (type 0) or one table
 * per channel (type 1); alpha passes unchanged. */
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "kavro/kil/kil_filter.h"
#include "kavro/kil/kil_opengl.h"
#include "kavro/kil/kil_tonemap.h"
#include "kil_pixel_band.h"
#include "kil_texture_units.h"

/* Sends red, green and blue through lookup tables, either on the CPU or as 1D textures read by a
   shader. The filter's type, read through is_rgb, decides whether one table serves the three
   channels or each has its own. Configure stores bare table pointers, so the tables must stay
   alive while the filter uses them. The CPU path checks the tables, picks a kernel from their data
   type and walks the band pixel by pixel. The OpenGL path needs the texture units and scale
   location gathered when the uniforms are initialised, and passes create_texture along for tables
   that have no texture yet. */
typedef struct tonemap_params {
    kil_tonemap* table[3]; /* red, green, blue; the single filter uses the first */
    int32_t unit[3];
    int32_t scale_location;
} tonemap_params;

/* The texts of each kind's kernel. */
static const kil_band_texts kTexts[4] = {
    {"NULL image in lut8_run_cpu()", "output image size smaller than input image size in lut8_run_cpu()",
     "ERROR pixel stride not supported in lut8_run_cpu()", "# channel not supported in lut8_run_cpu()"},
    {"NULL image in lut10_run_cpu()", "output image size smaller than input image size in lut10_run_cpu()",
     "ERROR pixel stride not supported in lut10_run_cpu()", "# channel not supported in lut10_run_cpu()"},
    {"NULL image in lut16_run_cpu()", "output image size smaller than input image size in lut16_run_cpu()",
     "ERROR pixel stride not supported in lut16_run_cpu()", "# channel not supported in lut16_run_cpu()"},
    {"NULL image in lut32f_run_cpu()", "output image size smaller than input image size in lut32f_run_cpu()",
     "ERROR pixel stride not supported in lut32f_run_cpu()", "# channel not supported in lut32f_run_cpu()"},
};

/* A NULL filter counts as the single-table kind, so error paths can call this before they know the
   filter exists. */
static int is_rgb(const kil_filter_tag* filter) {
    return filter && filter->type == KIL_FILTER_TONEMAP_RGB;
}

static int table_count(const kil_filter_tag* filter) {
    return is_rgb(filter) ? 3 : 1;
}

/* The kernel number of a table kind, -1 for another kind. */
static int kind_index(int32_t kind) {
    /* The result indexes both the kernels in lookup and the rows of kTexts, so these must keep the
       same order. */
    switch (kind) {
        case 1:
            return 0;
        case 2:
            return 1;
        case 32:
            return 2;
        case 0x2000000:
            return 3;
        default:
            return -1;
    }
}

/* The index of a float value in a table of n entries: nearest entry of
 * v x (n - 1), limited to the table; a value that is not finite reads the
 * first entry. */
static inline int32_t float_index(float v, int32_t n) {
    /* Infinity is caught here too, so +infinity reads the first entry, while a large finite value
       reads the last. */
    if (!isfinite(v))
        return 0;
    /* Adding 0.5 makes the later truncation round to nearest: v = 0.25 with 256 entries gives
       63.75 + 0.5 = 64.25, entry 64. */
    float f = v * (float)(n - 1) + 0.5f;
    if (!(f > 0.0f))
        return 0;
    /* The limit comes before the cast because converting a float outside the int32_t range is
       undefined. With 256 entries v = 1 gives 255.5 and returns 255. */
    if (f >= (float)(n - 1))
        return n - 1;
    return (int32_t)f;
}

static inline uint32_t limit(uint32_t v, uint32_t top) {
    return v < top ? v : top;
}

/* One value through a table of the kernel k (0 8-bit, 1 10-bit, 2 16-bit, 3
 * float) for the element size. */
static inline void lookup(int k, const void* table, const uint8_t* in, uint8_t* out, size_t i, int32_t element) {
    const uint8_t* t8 = (const uint8_t*)table;
    const uint16_t* t16 = (const uint16_t*)table;
    const float* tf = (const float*)table;
    /* The index is first brought to the table's own width, and the entry is then brought back to
       the element's width. Integer indexes are not bounds-checked here: the tables must have their
       full length, which run_cpu verifies. */
    if (element == 1) {
        uint32_t v = in[i];
        switch (k) {
            case 0:
                out[i] = t8[v];
                break;
            case 1:
                /* Repeating the top bits stretches 8 bits to 10 so that both ends meet: 255 gives
                   1020 | 3 = 1023 and 128 gives 512 | 2 = 514. Entries sit in 16-bit storage, so
                   one above 1023 is limited after the shift instead of wrapping in the byte. */
                out[i] = (uint8_t)limit(t16[(v << 2) | (v >> 6)] >> 2, 255);
                break;
            case 2:
                /* v x 257 spreads a byte over 16 bits, 255 to 65535 and 128 to 32896; the shift
                   keeps the high byte of the entry. */
                out[i] = (uint8_t)(t16[v * 257] >> 8);
                break;
            default: {
                float f = tf[v * 257] * 255.0f + 0.5f;
                /* Both bounds are tested before the cast, and NaN fails the first test and gives
                   0. An entry of 0.5 gives f = 128.0 and stores 128. */
                out[i] = (uint8_t)(f > 0.0f ? (f < 255.0f ? (int32_t)f : 255) : 0);
            }
        }
    } else if (element == 2) {
        uint32_t v = ((const uint16_t*)(const void*)in)[i];
        uint16_t* o = (uint16_t*)(void*)out;
        switch (k) {
            case 0:
                /* Input values that share a high byte read the same entry: 0x80FF reads entry 128.
                   An entry of 255 becomes 255 x 257 = 65535. */
                o[i] = (uint16_t)(t8[v >> 8] * 257u);
                break;
            case 1: {
                uint32_t t = t16[v >> 6];
                /* Bit repetition again fills the range, 1023 to 65472 | 63 = 65535 and 512 to
                   32768 | 32 = 32800; an entry of 1024 or more would pass 65535 and is limited. */
                o[i] = (uint16_t)limit((t << 6) | (t >> 4), 65535);
                break;
            }
            case 2:
                o[i] = t16[v];
                break;
            default: {
                float f = tf[v] * 65535.0f + 0.5f;
                o[i] = (uint16_t)(f > 0.0f ? (f < 65535.0f ? (int32_t)f : 65535) : 0);
            }
        }
    } else {
        float v = ((const float*)(const void*)in)[i];
        float* o = (float*)(void*)out;
        /* Integer entries are scaled towards 0 to 1 by the reciprocal of their kind's top value,
           255, 1023 or 65535. */
        switch (k) {
            case 0:
                o[i] = (float)t8[float_index(v, 256)] * 0.003921569f;
                break;
            case 1:
                o[i] = (float)t16[float_index(v, 1024)] * 0.0009775171f;
                break;
            case 2:
                o[i] = (float)t16[float_index(v, 65536)] * 0.000015259022f;
                break;
            default:
                /* Float entries pass through unscaled and unlimited, so a table may produce values
                   outside 0 to 1. */
                o[i] = tf[float_index(v, 65536)];
        }
    }
}

static int run_cpu(kil_filter_tag* filter, int32_t row0, int32_t row1, int32_t col0, int32_t col1) {
    int rgb = is_rgb(filter);
    const char* null_text =
        rgb ? "NULL object in kil_filter_tonemap_rgb_run_cpu()" : "NULL object in kil_filter_tonemap_run_cpu()";
    const tonemap_params* p = filter ? (const tonemap_params*)filter->data : NULL;
    int n = filter ? table_count(filter) : 1;
    if (!p)
        return (int)kil_err(KIL_FAILURE, null_text);
    /* The single filter looks at its first table alone; configure leaves its other two pointers
       NULL. */
    for (int c = 0; c < n; ++c)
        if (!p->table[c])
            return (int)kil_err(KIL_FAILURE, null_text);
    /* An unknown kind has to be refused before k picks a row of kTexts. */
    int k = kind_index(p->table[0]->dataType);
    if (k < 0)
        return (int)kil_err(KIL_FAILURE, rgb ? "invalid format for opengl texture in kil_filter_tonemap_rgb_run_cpu()"
                                             : "invalid format for opengl texture in kil_filter_tonemap_run_cpu()");
    /* Every table is read up to its kind's full length, in the red table's
     * format: a table of another kind or with fewer entries is refused. */
    for (int c = 0; c < n; ++c) {
        const kil_tonemap* t = p->table[c];
        if (t->dataType != p->table[0]->dataType || t->count < kil_tonemap_table_length((uint32_t)t->dataType))
            return (int)kil_err(KIL_FAILURE, rgb ? "tone map tables do not match in kil_filter_tonemap_rgb_run_cpu()"
                                                 : "tone map table too short in kil_filter_tonemap_run_cpu()");
    }
    kil_band b;
    if (kil_band_prepare(filter, row0, row1, col0, col1, 1, &kTexts[k], &b) != KIL_SUCCESS)
        return KIL_FAILURE;
    const void* tables[3];
    /* The single filter repeats its one table in the three slots, so the pixel loop needs no case
       for it. */
    for (int c = 0; c < 3; ++c)
        tables[c] = kil_tonemap_table(p->table[rgb ? c : 0]);
    size_t element = (size_t)b.element;
    for (int32_t y = b.row0; y < b.row1; ++y) {
        const uint8_t* in = kil_band_in_row(&b, y);
        uint8_t* out = kil_band_out_row(&b, y);
        for (int32_t x = b.col0; x < b.col1; ++x) {
            size_t i = 4 * (size_t)x;
            lookup(k, tables[0], in, out, i, b.element);
            lookup(k, tables[1], in, out, i + 1, b.element);
            lookup(k, tables[2], in, out, i + 2, b.element);
            /* In place the alpha is already where it belongs, and memcpy must not be given
               overlapping memory. */
            if (in != out)
                memcpy(out + (i + 3) * element, in + (i + 3) * element, element);
        }
    }
    return (int)kil_err(KIL_SUCCESS, "");
}

/* Either public name works from the filter's type, not from the name called. */
int kil_filter_tonemap_run_cpu(kil_filter_tag* filter, int32_t r0, int32_t r1, int32_t c0, int32_t c1) {
    return run_cpu(filter, r0, r1, c0, c1);
}

int kil_filter_tonemap_rgb_run_cpu(kil_filter_tag* filter, int32_t r0, int32_t r1, int32_t c0, int32_t c1) {
    return run_cpu(filter, r0, r1, c0, c1);
}

/* The table's 1D texture. A table longer than the driver's texture limit
 * (65536 entries against 16384 on some drivers) is resampled linearly to
 * that many entries, as normalised floats; the shader samples entry
 * centres by the texture's own size, so the curve stays the same. */
static int create_texture(void* object) {
    kil_tonemap* table = (kil_tonemap*)object;
    GLint limit = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &limit);
    /* A table that fits is uploaded as it stands. A limit below 2 also goes this way, because the
       resampling below divides by limit - 1. */
    if (table->count <= limit || limit < 2)
        return kil_opengl_texture_create(table) == KIL_SUCCESS &&
                       kil_opengl_copy_cpu_to_gpu(table, table) == KIL_SUCCESS
                   ? KIL_SUCCESS
                   : KIL_FAILURE;
    float* entries = (float*)malloc((size_t)limit * sizeof(float));
    if (!entries)
        return (int)kil_err(KIL_FAILURE, "error allocating memory in kil_filter_tonemap_run_opengl()");
    const void* t = kil_tonemap_table(table);
    /* Tables of kind 2 are divided by 65535 and not by 1023: run_opengl sets a scale of 65535 /
       1023 for them, and the shader applies it afterwards. */
    float unit = table->dataType == 1 ? 1.0f / 255.0f : table->dataType == 0x2000000 ? 1.0f : 1.0f / 65535.0f;
    for (GLint j = 0; j < limit; ++j) {
        /* Maps the first and last output entries onto the first and last table entries. With 65536
           entries and a limit of 16384 the step is 65535 / 16383, about 4.0002, so j = 1 blends
           entries 4 and 5 with a weight of about 0.0002. */
        double at = (double)j * (double)(table->count - 1) / (double)(limit - 1);
        int32_t i = (int32_t)at;
        /* At the last j the position is count - 1; stepping back one gives weight 1 to the last
           entry and keeps i + 1 inside the table. */
        if (i > table->count - 2)
            i = table->count - 2;
        float f = (float)(at - (double)i), a, b;
        if (table->dataType == 0x2000000) {
            a = ((const float*)t)[i];
            b = ((const float*)t)[i + 1];
        } else if (table->dataType == 1) {
            a = ((const uint8_t*)t)[i];
            b = ((const uint8_t*)t)[i + 1];
        } else {
            a = ((const uint16_t*)t)[i];
            b = ((const uint16_t*)t)[i + 1];
        }
        entries[j] = (a + (b - a) * f) * unit;
    }
    GLuint name = 0;
    glGenTextures(1, &name);
    table->texture = name;
    glBindTexture(GL_TEXTURE_1D, name);
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage1D(GL_TEXTURE_1D, 0, GL_R32F, limit, 0, GL_RED, GL_FLOAT, entries);
    glBindTexture(GL_TEXTURE_1D, 0);
    free(entries);
    if (name == 0 || glGetError() != GL_NO_ERROR)
        return (int)kil_err(KIL_FAILURE, "error creating tone map texture in kil_filter_tonemap_run_opengl()");
    return KIL_SUCCESS;
}

static int run_opengl(kil_filter_tag* filter) {
    int rgb = is_rgb(filter);
    const char* null_text =
        rgb ? "NULL object in kil_filter_tonemap_rgb_run_opengl()" : "NULL object in kil_filter_tonemap_run_opengl()";
    tonemap_params* p = filter ? (tonemap_params*)filter->data : NULL;
    if (!p)
        return (int)kil_err(KIL_FAILURE, null_text);
    int n = table_count(filter);
    float scale = 1.0f;
    for (int c = 0; c < n; ++c) {
        if (!p->table[c])
            return (int)kil_err(KIL_FAILURE, null_text);
        /* The scale returns a 10-bit entry normalised by 65535 to its own range: 1023 / 65535 x
           65535 / 1023 = 1.0. One scale serves the three channels, so the tables of an rgb filter
           need to share a kind. */
        if (p->table[c]->dataType == 2)
            scale = 65535.0f / 1023.0f;
    }
    /* Binding starts after the tables were checked, so a missing one fails before a unit is
       touched. A nonzero texture name marks a table that already has its texture. */
    for (int c = 0; c < n; ++c)
        if (kil_texture_unit_bind(p->table[c], p->table[c]->texture != 0, p->unit[c], create_texture) != KIL_SUCCESS)
            return KIL_FAILURE;
    glUniform1f(p->scale_location, scale);
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_tonemap_run_opengl(kil_filter_tag* filter) {
    return run_opengl(filter);
}

int kil_filter_tonemap_rgb_run_opengl(kil_filter_tag* filter) {
    return run_opengl(filter);
}

int kil_filter_tonemap_run_ex(kil_filter_tag* filter, int32_t r0, int32_t r1, int32_t c0, int32_t c1) {
    return kil_band_run_ex(filter, r0, r1, c0, c1, kil_filter_tonemap_run_cpu, kil_filter_tonemap_run_opengl,
                           "NULL object in kil_filter_tonemap_run()");
}

int kil_filter_tonemap_rgb_run_ex(kil_filter_tag* filter, int32_t r0, int32_t r1, int32_t c0, int32_t c1) {
    return kil_band_run_ex(filter, r0, r1, c0, c1, kil_filter_tonemap_rgb_run_cpu, kil_filter_tonemap_rgb_run_opengl,
                           "NULL object in kil_filter_tonemap_rgbrun()");
}

int kil_filter_tonemap_configure(kil_filter_tag* filter, const char* key, void* value) {
    if (!filter || !filter->data || !key)
        return (int)kil_err(KIL_FAILURE, is_rgb(filter) ? "NULL object in kil_filter_tonemap_rgbconfigure()"
                                                        : "NULL object in kil_filter_tonemap_configure()");
    tonemap_params* p = (tonemap_params*)filter->data;
    /* Keys of the other filter type are ignored with success, as is an unknown key. A NULL value
       is stored too and refused later by the run functions. */
    if (!is_rgb(filter)) {
        if (strcmp(key, "tonemap") == 0)
            p->table[0] = (kil_tonemap*)value;
    } else if (strcmp(key, "r_tonemap") == 0) {
        p->table[0] = (kil_tonemap*)value;
    } else if (strcmp(key, "g_tonemap") == 0) {
        p->table[1] = (kil_tonemap*)value;
    } else if (strcmp(key, "b_tonemap") == 0) {
        p->table[2] = (kil_tonemap*)value;
    }
    return (int)kil_err(KIL_SUCCESS, "");
}

/* The index in the names keeps several tone maps in one shader apart; the invoke and initialise
   functions build the same names and must change with these. */
int kil_filter_tonemap_declare_glsl_uniforms(kil_filter_tag* filter, int32_t index, char* buffer) {
    if (is_rgb(filter))
        snprintf(buffer, KIL_GLSL_BUFFER_SIZE,
                 "uniform sampler1D tonemap_tex0_%d;\nuniform sampler1D tonemap_tex1_%d;\n"
                 "uniform sampler1D tonemap_tex2_%d;\nuniform float tonemap_scale_%d;\n",
                 index, index, index, index);
    else
        snprintf(buffer, KIL_GLSL_BUFFER_SIZE,
                 "uniform sampler1D tonemapTexture_%d;\nuniform float tonemap_scale_%d;\n", index, index);
    return (int)kil_err(KIL_SUCCESS, "");
}

/* The table is sampled at its entry centres, (v x (n - 1) + 0.5) / n, so
 * that the texture gives the entry the CPU form reads. */
static const char kEntryFunction[] =
    "#ifndef KIL_TONEMAP_ENTRY\n#define KIL_TONEMAP_ENTRY\n"
    "float tonemap_entry(sampler1D lut, float v)\n{\n"
    "    float n = float(textureSize(lut, 0));\n"
    "    return texture1D(lut, (clamp(v, 0.0, 1.0) * (n - 1.0) + 0.5) / n).r;\n}\n"
    "#endif\n";

/* kEntryFunction comes first in both texts, and its #ifndef guard lets a shader hold both filter
   types without defining tonemap_entry twice. */
int kil_filter_tonemap_declare_glsl_function(kil_filter_tag* filter, char* buffer) {
    if (is_rgb(filter))
        snprintf(buffer, KIL_GLSL_BUFFER_SIZE,
                 "%s"
                 "vec4 rgbtonemap(vec4 pixel, sampler1D lut_r, sampler1D lut_g, sampler1D lut_b, float scale)\n{\n"
                 "    return vec4(tonemap_entry(lut_r, pixel.r) * scale, tonemap_entry(lut_g, pixel.g) * scale,\n"
                 "                tonemap_entry(lut_b, pixel.b) * scale, pixel.a);\n}\n",
                 kEntryFunction);
    else
        snprintf(buffer, KIL_GLSL_BUFFER_SIZE,
                 "%s"
                 "vec4 tonemap(vec4 pixel, sampler1D lut, float scale)\n{\n"
                 "    return vec4(tonemap_entry(lut, pixel.r) * scale, tonemap_entry(lut, pixel.g) * scale,\n"
                 "                tonemap_entry(lut, pixel.b) * scale, pixel.a);\n}\n",
                 kEntryFunction);
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_tonemap_invoke_glsl_function(kil_filter_tag* filter, int32_t index, char* buffer) {
    if (is_rgb(filter))
        snprintf(buffer, KIL_GLSL_BUFFER_SIZE,
                 "pixel = rgbtonemap(pixel, tonemap_tex0_%d, tonemap_tex1_%d, tonemap_tex2_%d, tonemap_scale_%d);\n",
                 index, index, index, index);
    else
        snprintf(buffer, KIL_GLSL_BUFFER_SIZE, "pixel = tonemap(pixel, tonemapTexture_%d, tonemap_scale_%d);\n", index,
                 index);
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_tonemap_initialize_glsl_uniforms(kil_filter_tag* filter, uint32_t program, int32_t index,
                                                int32_t* unit) {
    if (!filter || !filter->data || !unit)
        return (int)kil_err(KIL_FAILURE, is_rgb(filter)
                                             ? "NULL object in kil_filter_tonemap_rgbinitialize_glsl_uniforms()"
                                             : "NULL object in kil_filter_tonemap_initialize_glsl_uniforms()");
    tonemap_params* p = (tonemap_params*)filter->data;
    if (is_rgb(filter)) {
        /* Units are taken in red, green, blue order and remembered for run_opengl. With index 3
           the green sampler is tonemap_tex1_3, as declared. */
        for (int c = 0; c < 3; ++c) {
            char name[48];
            snprintf(name, sizeof name, "tonemap_tex%d_%d", c, index);
            p->unit[c] = kil_texture_unit_take(program, name, unit);
        }
    } else {
        char name[48];
        snprintf(name, sizeof name, "tonemapTexture_%d", index);
        p->unit[0] = kil_texture_unit_take(program, name, unit);
    }
    p->scale_location = kil_glsl_location(program, "tonemap_scale_%d", index);
    return (int)kil_err(KIL_SUCCESS, "");
}

/* The type must be set before construction because it selects run_ex here; the other callbacks
   test it at each call. A NULL filter and a failed allocation end in the same error. */
static int construct(kil_filter_tag* filter, const char* memory_text) {
    tonemap_params* p = filter ? (tonemap_params*)calloc(1, sizeof *p) : NULL;
    if (!p)
        return (int)kil_err(KIL_FAILURE, memory_text);
    p->scale_location = -1;
    for (int c = 0; c < 3; ++c)
        p->unit[c] = -1;
    filter->data = p;
    filter->configure = kil_filter_tonemap_configure;
    filter->run_ex = is_rgb(filter) ? kil_filter_tonemap_rgb_run_ex : kil_filter_tonemap_run_ex;
    filter->declare_glsl_uniforms = kil_filter_tonemap_declare_glsl_uniforms;
    filter->declare_glsl_function = kil_filter_tonemap_declare_glsl_function;
    filter->invoke_glsl_function = kil_filter_tonemap_invoke_glsl_function;
    filter->initialize_glsl_uniforms = kil_filter_tonemap_initialize_glsl_uniforms;
    return KIL_SUCCESS;
}

int kil_filter_tonemap_constructor(kil_filter_tag* filter) {
    return construct(filter, "error allocating memory in kil_filter_tonemap_create()");
}

int kil_filter_tonemap_rgb_constructor(kil_filter_tag* filter) {
    return construct(filter, "error allocating memory in kil_filter_tonemap_rgbcreate()");
}

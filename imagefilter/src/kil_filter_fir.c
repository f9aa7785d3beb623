/* FIR filters (types 106 to 113): red, green and blue convolved with a
 * one-dimensional kernel of 3, 5, 7 or 9 taps along the columns (106 to 109)
 * or the rows (110 to 113), edge pixels repeated; alpha passes unchanged.
 * Never in place: a pixel reads its neighbours. */
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "kavro/kil/kil_filter.h"
#include "kil_pixel_band.h"

/* Sizes the kernel and the per-tap arrays; taps_of() gives no more than this for a FIR type. */
enum { FIR_MAX_TAPS = 9 };

/* taps is fixed by the constructor, and only that many kernel entries are used. location is the
   kernel's uniform, -1 until the initialize function has looked it up. */
typedef struct fir_params {
    int32_t taps;
    float kernel[FIR_MAX_TAPS];
    int32_t location;
} fir_params;

static const kil_band_texts kFirTexts = {
    "NULL image in fir_run_cpu()", "output image size smaller than input image size in fir_run_cpu()",
    "pixel stride not supported in kil_filter_fir_run_cpu()", "# channel not supported in kil_filter_fir_run_cpu()"};

static int is_fir(kil_filter_type type) {
    return type >= KIL_FILTER_FIR_FIRST && type <= KIL_FILTER_FIR_FIRST + 7;
}

/* Holds only for types that pass is_fir(): the first four codes are vertical, the next four
   horizontal. */
static int is_vertical(kil_filter_type type) {
    return type < KIL_FILTER_FIR_FIRST + 4;
}

/* The remainder by 4 gives both directions the same lengths: type 107 is 1 past the first, so 3 +
   2 * 1 = 5 taps, and type 112 is 6 past it, 6 % 4 = 2, so 7 taps. */
static int32_t taps_of(kil_filter_type type) {
    return 3 + 2 * (int32_t)((type - KIL_FILTER_FIR_FIRST) % 4);
}

/* Repeats the edge pixels: with last = 99, an index of -2 gives 0 and 101 gives 99. */
static inline int32_t clamp_index(int32_t v, int32_t last) {
    return v < 0 ? 0 : v > last ? last : v;
}

#ifdef __SSE2__
/* The four elements of pixel x of a row as floats. */
static inline __m128 load_pixel(const uint8_t* row, int32_t x, int32_t element) {
    /* The alpha is loaded along with the colours and takes part in the sum, but store_pixel()
       discards that lane. */
    const __m128i zero = _mm_setzero_si128();
    if (element == 1) {
        int32_t word;
        /* Copying four bytes reads no further than this pixel, which matters at the end of a row,
           and makes no demand on alignment. */
        memcpy(&word, row + 4 * (size_t)x, sizeof word);
        __m128i v = _mm_unpacklo_epi8(_mm_cvtsi32_si128(word), zero);
        return _mm_cvtepi32_ps(_mm_unpacklo_epi16(v, zero));
    }
    if (element == 2) {
        /* Loads 8 bytes, exactly one pixel of four 16-bit channels. */
        __m128i v = _mm_loadl_epi64((const __m128i*)(const void*)(row + 8 * (size_t)x));
        return _mm_cvtepi32_ps(_mm_unpacklo_epi16(v, zero));
    }
    return _mm_loadu_ps((const float*)(const void*)(row + 16 * (size_t)x));
}

/* Stores the sum's red, green and blue at pixel x of the output row and the
 * input's alpha: integers clamped to their range and truncated. */
static inline void store_pixel(uint8_t* out, const uint8_t* in, int32_t x, int32_t element, __m128 sum) {
    if (element == 1) {
        /* With zero as the second operand of _mm_max_ps, a sum that is not a number becomes 0.
           254.9 is stored as 254 and 260.0 as 255. */
        __m128 v = _mm_min_ps(_mm_max_ps(sum, _mm_setzero_ps()), _mm_set1_ps(255.0f));
        __m128i i = _mm_cvttps_epi32(v);
        i = _mm_packs_epi32(i, i);
        i = _mm_packus_epi16(i, i);
        uint32_t word = (uint32_t)_mm_cvtsi128_si32(i);
        /* On a little-endian x86 the fourth byte in memory is the top byte of the word. The mask
           drops the convolved alpha there and the input's alpha takes its place. */
        word = (word & 0x00ffffffu) | ((uint32_t)in[4 * (size_t)x + 3] << 24);
        memcpy(out + 4 * (size_t)x, &word, sizeof word);
        return;
    }
    float v[4];
    _mm_storeu_ps(v, sum);
    size_t i = 4 * (size_t)x;
    for (size_t k = 0; k < 3; ++k)
        kil_element_put(out, i + k, element, v[k], 0.0f);
    /* Alpha is copied in its own type instead of passing through the sum, so it stays bit for bit
       the same. */
    if (element == 2)
        ((uint16_t*)(void*)out)[i + 3] = ((const uint16_t*)(const void*)in)[i + 3];
    else
        ((float*)(void*)out)[i + 3] = ((const float*)(const void*)in)[i + 3];
}

/* Four 8-bit pixels (16 bytes) as four float vectors. */
static inline void load4_8(const uint8_t* p, __m128 v[4]) {
    /* The low half of the 16 bytes holds pixels 0 and 1, the high half pixels 2 and 3; each unpack
       keeps that order, so v[j] is pixel j. */
    const __m128i zero = _mm_setzero_si128();
    __m128i bytes = _mm_loadu_si128((const __m128i*)(const void*)p);
    __m128i lo = _mm_unpacklo_epi8(bytes, zero), hi = _mm_unpackhi_epi8(bytes, zero);
    v[0] = _mm_cvtepi32_ps(_mm_unpacklo_epi16(lo, zero));
    v[1] = _mm_cvtepi32_ps(_mm_unpackhi_epi16(lo, zero));
    v[2] = _mm_cvtepi32_ps(_mm_unpacklo_epi16(hi, zero));
    v[3] = _mm_cvtepi32_ps(_mm_unpackhi_epi16(hi, zero));
}

/* Four sums as 8-bit pixels (clamped, truncated) with the alpha bytes of
 * the four centre pixels. */
static inline void store4_8(uint8_t* out, const uint8_t* centre, const __m128 sum[4]) {
    const __m128 zero = _mm_setzero_ps(), top = _mm_set1_ps(255.0f);
    __m128i q[4];
    for (int j = 0; j < 4; ++j)
        q[j] = _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(sum[j], zero), top));
    __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(q[0], q[1]), _mm_packs_epi32(q[2], q[3]));
    /* The mask selects the three colour bytes of each pixel from the sums, and its complement
       selects the alpha byte from the centre pixels. */
    const __m128i colour = _mm_set1_epi32(0x00ffffff);
    __m128i alpha = _mm_loadu_si128((const __m128i*)(const void*)centre);
    bytes = _mm_or_si128(_mm_and_si128(colour, bytes), _mm_andnot_si128(colour, alpha));
    _mm_storeu_si128((__m128i*)(void*)out, bytes);
}

/* Four 8-bit output pixels from the taps' sources (16 bytes each), summed
 * in the order of the single-pixel form. */
static inline void group_8(const uint8_t* const* sources, const __m128* k, int32_t taps, uint8_t* out,
                           const uint8_t* centre) {
    /* The first tap starts the sums and the others are added in rising order, as in the one-pixel
       loop, so a pixel's value does not depend on whether it fell into a group. */
    __m128 sum[4], v[4];
    load4_8(sources[0], v);
    for (int j = 0; j < 4; ++j)
        sum[j] = _mm_mul_ps(k[0], v[j]);
    for (int32_t t = 1; t < taps; ++t) {
        load4_8(sources[t], v);
        for (int j = 0; j < 4; ++j)
            sum[j] = _mm_add_ps(sum[j], _mm_mul_ps(k[t], v[j]));
    }
    store4_8(out, centre, sum);
}

/* Four 8-bit output pixels of a row from x: the pixels x - h to x + 3 + h
 * are converted once (in loads of four) and each tap reads its window. */
static inline void row_group_8(const uint8_t* row, int32_t x, const __m128* k, int32_t taps, uint8_t* out) {
    /* Four outputs need 4 + 2 * h source pixels, rounded up to whole loads. Nine taps need 12
       pixels in 3 loads, which just fills w; three taps need 6 and load 8, so two extra pixels are
       read to the right. */
    const int32_t h = taps / 2, loads = (4 + 2 * h + 3) / 4;
    __m128 w[12], sum[4];
    for (int32_t l = 0; l < loads; ++l)
        load4_8(row + 4 * (size_t)(x - h + 4 * l), w + 4 * l);
    for (int j = 0; j < 4; ++j)
        sum[j] = _mm_mul_ps(k[0], w[j]);
    /* w[0] is pixel x - h, so w[j + t] is the source of tap t for output x + j. The highest index
       used is 3 + 8 = 11, with nine taps. */
    for (int32_t t = 1; t < taps; ++t)
        for (int j = 0; j < 4; ++j)
            sum[j] = _mm_add_ps(sum[j], _mm_mul_ps(k[t], w[j + t]));
    store4_8(out + 4 * (size_t)x, row + 4 * (size_t)x, sum);
}

/* One band; taps, direction and element size are constants at each call,
 * so that every code and format gets its own loop. 8-bit pixels go four at
 * a time where all their taps lie inside the row. */
static inline void run_band(const kil_band* b, const float* kernel, int32_t taps, int vertical, int32_t element) {
    /* h is the number of taps on either side of the centre. It is a whole number because the tap
       counts are odd. */
    const int32_t h = taps / 2, last_row = b->in->height - 1, last_column = b->in->width - 1;
    __m128 k[FIR_MAX_TAPS];
    for (int32_t t = 0; t < taps; ++t)
        k[t] = _mm_set1_ps(kernel[t]);
    for (int32_t y = b->row0; y < b->row1; ++y) {
        const uint8_t* centre = kil_band_in_row(b, y);
        uint8_t* out = kil_band_out_row(b, y);
        if (vertical) {
            const uint8_t* rows[FIR_MAX_TAPS];
            /* The row of each tap is found once per output row. With five taps at y = 0 the rows
               are 0, 0, 0, 1 and 2. */
            for (int32_t t = 0; t < taps; ++t)
                rows[t] = kil_band_in_row(b, clamp_index(y + t - h, last_row));
            int32_t x = b->col0;
            if (element == 1) {
                /* A vertical filter needs no columns beside its own, so only the band's right end
                   limits the groups. */
                for (; x + 4 <= b->col1; x += 4) {
                    const uint8_t* sources[FIR_MAX_TAPS];
                    for (int32_t t = 0; t < taps; ++t)
                        sources[t] = rows[t] + 4 * (size_t)x;
                    group_8(sources, k, taps, out + 4 * (size_t)x, centre + 4 * (size_t)x);
                }
            }
            /* Columns left over from the groups, and whole rows of 16-bit and float images. */
            for (; x < b->col1; ++x) {
                __m128 sum = _mm_mul_ps(k[0], load_pixel(rows[0], x, element));
                for (int32_t t = 1; t < taps; ++t)
                    sum = _mm_add_ps(sum, _mm_mul_ps(k[t], load_pixel(rows[t], x, element)));
                store_pixel(out, centre, x, element, sum);
            }
        } else {
            /* The loop has no step of its own, as it advances by four or by one. With five taps
               and last_column = 99, a group loads 8 pixels from x - 2, so groups may start at x =
               2 to 94; columns nearer to an edge go singly with clamped indices. */
            for (int32_t x = b->col0; x < b->col1;) {
                /* The loads of a group read up to x - h + 4 loads - 1. */
                if (element == 1 && x >= h && x - h + 4 * ((4 + 2 * h + 3) / 4) - 1 <= last_column &&
                    x + 4 <= b->col1) {
                    row_group_8(centre, x, k, taps, out);
                    x += 4;
                    continue;
                }
                /* With five taps at x = 0 the clamped columns are 0, 0, 0, 1 and 2. */
                __m128 sum = _mm_mul_ps(k[0], load_pixel(centre, clamp_index(x - h, last_column), element));
                for (int32_t t = 1; t < taps; ++t)
                    sum = _mm_add_ps(
                        sum, _mm_mul_ps(k[t], load_pixel(centre, clamp_index(x + t - h, last_column), element)));
                store_pixel(out, centre, x, element, sum);
                ++x;
            }
        }
    }
}
#else
/* The plain form for builds without SSE2, taking the same arguments and clamping the same way. It
   sums only the three colours and handles the channel types through kil_element_get() and
   kil_element_put(). */
static inline void run_band(const kil_band* b, const float* kernel, int32_t taps, int vertical, int32_t element) {
    const int32_t h = taps / 2, last_row = b->in->height - 1, last_column = b->in->width - 1;
    for (int32_t y = b->row0; y < b->row1; ++y) {
        const uint8_t* centre = kil_band_in_row(b, y);
        uint8_t* out = kil_band_out_row(b, y);
        for (int32_t x = b->col0; x < b->col1; ++x) {
            float sum[3] = {0.0f, 0.0f, 0.0f};
            for (int32_t t = 0; t < taps; ++t) {
                /* Only one index moves with the tap: the row for a vertical filter, the column for
                   a horizontal one. */
                const uint8_t* row = vertical ? kil_band_in_row(b, clamp_index(y + t - h, last_row)) : centre;
                int32_t xs = vertical ? x : clamp_index(x + t - h, last_column);
                for (size_t c = 0; c < 3; ++c)
                    sum[c] += kernel[t] * kil_element_get(row, 4 * (size_t)xs + c, element);
            }
            for (size_t c = 0; c < 3; ++c)
                kil_element_put(out, 4 * (size_t)x + c, element, sum[c], 0.0f);
            kil_element_put(out, 4 * (size_t)x + 3, element, kil_element_get(centre, 4 * (size_t)x + 3, element), 0.0f);
        }
    }
}
#endif

/* The specialised loops of one direction and element size. */
#define FIR_LOOPS(name, vertical, element)                                   \
    static void name(const kil_band* b, const float* kernel, int32_t taps) { \
        switch (taps) {                                                      \
            case 3:                                                          \
                run_band(b, kernel, 3, vertical, element);                   \
                break;                                                       \
            case 5:                                                          \
                run_band(b, kernel, 5, vertical, element);                   \
                break;                                                       \
            case 7:                                                          \
                run_band(b, kernel, 7, vertical, element);                   \
                break;                                                       \
            default:                                                         \
                run_band(b, kernel, 9, vertical, element);                   \
        }                                                                    \
    }

/* The last argument is the channel size in bytes. The switch turns the tap count into a constant
   for each call, and its default is the nine-tap case, since taps_of() yields only 3, 5, 7 or 9
   for a FIR type. */
FIR_LOOPS(vertical_8, 1, 1)
FIR_LOOPS(vertical_16, 1, 2)
FIR_LOOPS(vertical_float, 1, 4)
FIR_LOOPS(horizontal_8, 0, 1)
FIR_LOOPS(horizontal_16, 0, 2)
FIR_LOOPS(horizontal_float, 0, 4)

int kil_filter_fir_run_cpu(kil_filter_tag* filter, int32_t row0, int32_t row1, int32_t col0, int32_t col1) {
    const fir_params* p = filter ? (const fir_params*)filter->data : NULL;
    if (!p)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_fir_run()");
    /* Has to come before is_vertical() and taps_of(), which give meaningful answers only for FIR
       types. */
    if (!is_fir(filter->type))
        return (int)kil_err(KIL_FAILURE, "filter type supported in kil_filter_fir_run_cpu()");
    kil_band b;
    if (kil_band_prepare(filter, row0, row1, col0, col1, 1, &kFirTexts, &b) != KIL_SUCCESS)
        return KIL_FAILURE;
    /* The first index is the result of is_vertical(), so the horizontal loops come first; the
       second is the channel format. */
    static void (*const kLoops[2][3])(const kil_band*, const float*, int32_t) = {
        {horizontal_8, horizontal_16, horizontal_float}, {vertical_8, vertical_16, vertical_float}};
    /* Maps channel sizes of 1, 2 and 4 bytes to the columns 0, 1 and 2 of the table. */
    int format = b.element == 1 ? 0 : b.element == 2 ? 1 : 2;
    kLoops[is_vertical(filter->type)][format](&b, p->kernel, taps_of(filter->type));
    return (int)kil_err(KIL_SUCCESS, "");
}

/* glUniform1fv() writes to the program in use, so the filter's program has to be current. OpenGL
   ignores a location of -1 without raising an error. */
int kil_filter_fir_run_opengl(kil_filter_tag* filter) {
    const fir_params* p = filter ? (const fir_params*)filter->data : NULL;
    if (!p)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_fir_prepare_opengl()");
    glUniform1fv(p->location, p->taps, p->kernel);
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_fir_run_ex(kil_filter_tag* filter, int32_t r0, int32_t r1, int32_t c0, int32_t c1) {
    return kil_band_run_ex(filter, r0, r1, c0, c1, kil_filter_fir_run_cpu, kil_filter_fir_run_opengl,
                           "NULL object in kil_filter_fir_run()");
}

/* The kernel is copied, so the caller may release its array afterwards, but it has to hold at
   least as many floats as the filter has taps. A NULL value or another key changes nothing and
   still returns success. */
int kil_filter_fir_configure(kil_filter_tag* filter, const char* key, void* value) {
    if (!filter || !filter->data || !key)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_fir_configure()");
    fir_params* p = (fir_params*)filter->data;
    if (strcmp(key, "kernel") == 0 && value)
        memcpy(p->kernel, value, (size_t)p->taps * sizeof(float));
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_fir_declare_glsl_uniforms(kil_filter_tag* filter, int32_t index, char* buffer) {
    const fir_params* p = filter ? (const fir_params*)filter->data : NULL;
    if (!p)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_fir_declare_glsl_uniforms()");
    /* The array length has to equal that of the function's parameter k, as GLSL passes arrays only
       between matching sizes. */
    snprintf(buffer, KIL_GLSL_BUFFER_SIZE, "uniform float fir_kernel_%d[%d];\n", index, p->taps);
    return (int)kil_err(KIL_SUCCESS, "");
}

/* The function's name: "fir_v" or "fir_h" and the taps, so that a program
 * can hold both directions of one length. */
static void function_name(kil_filter_type type, char* name, size_t size) {
    /* Type 107 gives "fir_v5" and type 111 gives "fir_h5". */
    snprintf(name, size, "fir_%c%d", is_vertical(type) ? 'v' : 'h', taps_of(type));
}

int kil_filter_fir_declare_glsl_function(kil_filter_tag* filter, char* buffer) {
    /* For a type outside the range the text is left empty, so that the buffer is still a valid
       string. */
    if (!filter || !is_fir(filter->type)) {
        buffer[0] = '\0';
        return (int)kil_err(KIL_SUCCESS, "");
    }
    char name[16];
    function_name(filter->type, name, sizeof name);
    int32_t taps = taps_of(filter->type);
    char offset[32];
    /* Both formats take the same single number, half the taps. Five taps along a column give "0.0,
       float(t - 2)", so t runs from two pixels on one side to two on the other. */
    snprintf(offset, sizeof offset, is_vertical(filter->type) ? "0.0, float(t - %d)" : "float(t - %d), 0.0", taps / 2);
    /* texture2DRect() takes coordinates in pixels, so an offset of 1.0 is the next pixel. The
       neighbours are read from image, while alpha is taken from the incoming pixel. */
    snprintf(buffer, KIL_GLSL_BUFFER_SIZE,
             "vec4 %s(vec4 pixel, float k[%d])\n{\n"
             "    vec3 sum = vec3(0.0);\n"
             "    for (int t = 0; t < %d; ++t)\n"
             "        sum += k[t] * texture2DRect(image, TexCoord + vec2(%s)).rgb;\n"
             "    return vec4(sum, pixel.a);\n}\n",
             name, taps, taps, offset);
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_fir_invoke_glsl_function(kil_filter_tag* filter, int32_t index, char* buffer) {
    if (!filter || !is_fir(filter->type)) {
        buffer[0] = '\0';
        return (int)kil_err(KIL_SUCCESS, "");
    }
    char name[16];
    function_name(filter->type, name, sizeof name);
    /* The name comes from the type and the kernel from the index, so filters of the same type can
       share one function and still use different kernels. */
    snprintf(buffer, KIL_GLSL_BUFFER_SIZE, "pixel = %s(pixel, fir_kernel_%d);\n", name, index);
    return (int)kil_err(KIL_SUCCESS, "");
}

/* Looks up the name that the declaring function wrote, so both formats have to agree. The filter
   samples no texture of its own, hence the unused unit. */
int kil_filter_fir_initialize_glsl_uniforms(kil_filter_tag* filter, uint32_t program, int32_t index, int32_t* unit) {
    (void)unit;
    if (!filter || !filter->data)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_fir_initialize_glsl_uniforms()");
    ((fir_params*)filter->data)->location = kil_glsl_location(program, "fir_kernel_%d", index);
    return (int)kil_err(KIL_SUCCESS, "");
}

/* filter->type has to be set beforehand, as the tap count is derived from it once, here, and
   configuring and uploading rely on the stored value. */
int kil_filter_fir_constructor(kil_filter_tag* filter) {
    fir_params* p = filter ? (fir_params*)calloc(1, sizeof *p) : NULL;
    if (!p)
        return (int)kil_err(KIL_FAILURE, "error allocating memory in kil_filter_fir_create()");
    p->taps = is_fir(filter->type) ? taps_of(filter->type) : 3;
    /* Until a kernel is configured the used taps share one weight; the remaining entries stay zero
       from calloc(). */
    for (int32_t t = 0; t < p->taps; ++t)
        p->kernel[t] = 0.11111111f;
    /* Zero can be a valid uniform location, so "not looked up yet" has to be set explicitly. */
    p->location = -1;
    filter->data = p;
    filter->in_place = 0;
    filter->glsl_class = 1;
    filter->configure = kil_filter_fir_configure;
    filter->run_ex = kil_filter_fir_run_ex;
    filter->declare_glsl_uniforms = kil_filter_fir_declare_glsl_uniforms;
    filter->declare_glsl_function = kil_filter_fir_declare_glsl_function;
    filter->invoke_glsl_function = kil_filter_fir_invoke_glsl_function;
    filter->initialize_glsl_uniforms = kil_filter_fir_initialize_glsl_uniforms;
    return KIL_SUCCESS;
}

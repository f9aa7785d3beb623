/* Colour matrix (type 5) and levels (type 9): scalar and four-lane vector
 * CPU forms giving the same results, and their GLSL texts. */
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

/* ---- colour matrix ---- */

typedef struct ccmatrix_params {
    float matrix[9]; /* row i gives output channel i */
    /* Added after the matrix product without any scaling, so on the CPU it is in the element's own
       units: 10 raises an 8-bit channel by 10 out of 255. */
    float vector[3];
    /* Both locations stay -1 until ccmatrix_initialize_uniforms has run; OpenGL silently ignores
       an upload to location -1. */
    int32_t matrix_location;
    int32_t vector_location;
} ccmatrix_params;

static const kil_band_texts kMatrixTexts = {
    "NULL image in kil_filter_ccmatrix_run_cpu()",
    "output image size smaller than input image size in kil_filter_ccmatrix_run_cpu()",
    "ERROR pixel stride not supported in kil_filter_ccmatrix_run_cpu()",
    "# channel not supported in kil_filter_ccmatrix_run_cpu()"};
static const kil_band_texts kMatrixSseTexts = {
    "NULL image in kil_filter_ccmatrix_run_cpu_sse2()",
    "output image size smaller than input image size in kil_filter_ccmatrix_run_cpu_sse2()",
    "ERROR pixel stride not supported in kil_filter_ccmatrix_run_cpu_sse2()", NULL};

/* Copies the caller's floats into the parameters, so value need not outlive the call. It must
   point to nine floats for "matrix" and three for "vector", because the copy sizes come from the
   fields. */
int kil_filter_ccmatrix_configure(kil_filter_tag* filter, const char* key, void* value) {
    if (!filter || !filter->data || !key || !value)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_ccmatrix_configure()");
    ccmatrix_params* p = (ccmatrix_params*)filter->data;
    if (strcmp(key, "matrix") == 0)
        memcpy(p->matrix, value, sizeof p->matrix);
    else if (strcmp(key, "vector") == 0)
        memcpy(p->vector, value, sizeof p->vector);
    /* An unknown key also ends here: it changes nothing and counts as success.
       kil_filter_composite_configure sends one key to each member, so a member has to accept keys
       meant for another. */
    return (int)kil_err(KIL_SUCCESS, "");
}

/* Reads element k of a pixel as float in its own scale. */
static float load(const uint8_t* pixel, int32_t element, int k) {
    /* Integers come back unnormalised, 0 to 255 or 0 to 65535; the clamps in store and the
       constants from levels_for depend on that scale. */
    if (element == 1)
        return pixel[k];
    if (element == 2)
        return ((const uint16_t*)(const void*)pixel)[k];
    /* Every size other than 1 and 2 is read as a 32-bit float, so the element size must be settled
       before the pixel loops start. */
    return ((const float*)(const void*)pixel)[k];
}

/* Writes element k: integers clamped to their range and truncated. */
static void store(uint8_t* pixel, int32_t element, int k, float v) {
    /* The clamp has to precede the cast, since converting an out-of-range float to an unsigned
       integer is undefined in C. 300 becomes 255, -3 becomes 0 and 127.9 becomes 127; a caller
       that wants rounding adds it first, as levels_store does. */
    if (element == 1)
        pixel[k] = (uint8_t)(v < 0 ? 0 : v > 255 ? 255 : v);
    else if (element == 2)
        ((uint16_t*)(void*)pixel)[k] = (uint16_t)(v < 0 ? 0 : v > 65535 ? 65535 : v);
    else
        ((float*)(void*)pixel)[k] = v;
}

/* Alpha moves as raw bytes and so keeps its exact bits, without a trip through float. For 16-bit
   pixels it starts at byte 6. memmove permits in and out to be the same pixel. */
static void copy_alpha(const uint8_t* in, uint8_t* out, int32_t element) {
    memmove(out + 3 * element, in + 3 * element, (size_t)element);
}

/* Scalar reference for the vector form below. With row 0 of the matrix (0.5, 0.5, 0) and vector[0]
   = 10, an 8-bit pixel (100, 50, 200) gets red 50 + 25 + 0 + 10 = 85. */
int kil_filter_ccmatrix_run_cpu(kil_filter_tag* filter, int32_t row0, int32_t row1, int32_t col0, int32_t col1) {
    if (!filter || !filter->data)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_ccmatrix_run()");
    kil_band b;
    if (kil_band_prepare(filter, row0, row1, col0, col1, 1, &kMatrixTexts, &b) != KIL_SUCCESS)
        return KIL_FAILURE;
    const ccmatrix_params* p = (const ccmatrix_params*)filter->data;
    const float* m = p->matrix;
    /* A pixel is four elements wide, so the step is 4, 8 or 16 bytes, and the same step turns col0
       into a byte offset. */
    size_t step = 4 * (size_t)b.element;
    for (int32_t y = b.row0; y < b.row1; ++y) {
        const uint8_t* in = kil_band_in_row(&b, y) + (size_t)b.col0 * step;
        uint8_t* out = kil_band_out_row(&b, y) + (size_t)b.col0 * step;
        for (int32_t x = b.col0; x < b.col1; ++x, in += step, out += step) {
            /* All three inputs are held in locals before the first write: each output channel
               needs every input channel, and out may be the very pixel that in points to. */
            float r = load(in, b.element, 0), g = load(in, b.element, 1), bl = load(in, b.element, 2);
            float o[3];
            for (int i = 0; i < 3; ++i)
                o[i] = m[3 * i] * r + m[3 * i + 1] * g + m[3 * i + 2] * bl + p->vector[i];
            copy_alpha(in, out, b.element);
            for (int i = 0; i < 3; ++i)
                store(out, b.element, i, o[i]);
        }
    }
    return (int)kil_err(KIL_SUCCESS, "");
}

#ifdef __SSE2__
/* One 8-bit pixel of a 16-byte group: its elements as four float lanes. */
static inline __m128 pixel_lanes(__m128i words, int high_half) {
    __m128i zero = _mm_setzero_si128();
    /* Interleaving with zero widens 16-bit words to 32 bits without sign, so 200 stays 200. The
       low half holds the first pixel of the pair, the high half the second. */
    return _mm_cvtepi32_ps(high_half ? _mm_unpackhi_epi16(words, zero) : _mm_unpacklo_epi16(words, zero));
}

/* out = c0 r + c1 g + c2 b + v for one pixel held as lanes, alpha kept. */
static inline __m128i matrix_pixel(__m128 px, __m128 c0, __m128 c1, __m128 c2, __m128 v, __m128 high) {
    __m128 r = _mm_shuffle_ps(px, px, _MM_SHUFFLE(0, 0, 0, 0));
    __m128 g = _mm_shuffle_ps(px, px, _MM_SHUFFLE(1, 1, 1, 1));
    __m128 bl = _mm_shuffle_ps(px, px, _MM_SHUFFLE(2, 2, 2, 2));
    __m128 sum = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(c0, r), _mm_mul_ps(c1, g)), _mm_mul_ps(c2, bl)), v);
    /* Only the fourth lane has all bits set. It selects the source alpha from px, while the other
       three lanes keep the computed sums. */
    const __m128 alpha = _mm_castsi128_ps(_mm_setr_epi32(0, 0, 0, -1));
    sum = _mm_or_ps(_mm_andnot_ps(alpha, sum), _mm_and_ps(alpha, px));
    /* Clamping comes before the conversion because a float outside the int32 range converts to the
       most negative integer, which packing would turn into 0 instead of 255. Alpha, already within
       range, passes the clamp unchanged. */
    return _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(sum, _mm_setzero_ps()), high));
}

/* Four 8-bit pixels in one step: each pixel's elements as float lanes
 * through op (whose lanes come back clamped and truncated), packed back. */
typedef __m128i (*pixel_op)(__m128 px, const __m128* k);

/* op must return lanes already within 0 to 255. Forced inlining lets the compiler put the constant
   op straight into the loop instead of making an indirect call per pixel. */
static inline __attribute__((always_inline)) void four8(const uint8_t* in, uint8_t* out, pixel_op op, const __m128* k) {
    /* All 16 bytes are read before anything is written, so out may equal in. The unaligned load
       and store allow a band to begin at any column. */
    __m128i bytes = _mm_loadu_si128((const __m128i*)(const void*)in);
    __m128i lo = _mm_unpacklo_epi8(bytes, _mm_setzero_si128()), hi = _mm_unpackhi_epi8(bytes, _mm_setzero_si128());
    __m128i p0 = op(pixel_lanes(lo, 0), k), p1 = op(pixel_lanes(lo, 1), k);
    __m128i p2 = op(pixel_lanes(hi, 0), k), p3 = op(pixel_lanes(hi, 1), k);
    /* Two narrowing steps, 32 to 16 and 16 to 8 bits, keep the order p0 to p3. Both saturate, but
       the values already fit and pass unchanged. */
    __m128i packed = _mm_packus_epi16(_mm_packs_epi32(p0, p1), _mm_packs_epi32(p2, p3));
    _mm_storeu_si128((__m128i*)(void*)out, packed);
}

/* k: c0, c1, c2, v, high. */
static inline __m128i matrix_op(__m128 px, const __m128* k) {
    /* The indices must match the order in which kil_filter_ccmatrix_run_cpu_sse2 fills its array
       k. */
    return matrix_pixel(px, k[0], k[1], k[2], k[3], k[4]);
}

/* Four float pixels: transposed to channel vectors, the three sums, back. */
static inline void ccmatrix_four_float(const uint8_t* in, uint8_t* out, const float* m, __m128 v) {
    const float* src = (const float*)(const void*)in;
    __m128 r = _mm_loadu_ps(src), g = _mm_loadu_ps(src + 4), bl = _mm_loadu_ps(src + 8), a = _mm_loadu_ps(src + 12);
    /* Afterwards r holds the four reds, g the greens, bl the blues and a the alphas, so one
       multiplication serves four pixels. The alphas are never computed on and return as they came. */
    _MM_TRANSPOSE4_PS(r, g, bl, a);
    __m128 o[3];
    for (int i = 0; i < 3; ++i) {
        /* The additions run in the same order as in the scalar loop; regrouping them could change
           the rounding of the last bits. */
        __m128 sum = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(m[3 * i]), r), _mm_mul_ps(_mm_set1_ps(m[3 * i + 1]), g));
        sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(m[3 * i + 2]), bl));
        /* Lane i of v is the offset of output channel i, repeated here for all four pixels.
           Nothing is clamped, so float results may lie outside 0 to 1. */
        o[i] = _mm_add_ps(sum, _mm_set1_ps(((const float*)&v)[i]));
    }
    _MM_TRANSPOSE4_PS(o[0], o[1], o[2], a);
    float* dst = (float*)(void*)out;
    _mm_storeu_ps(dst, o[0]);
    _mm_storeu_ps(dst + 4, o[1]);
    _mm_storeu_ps(dst + 8, o[2]);
    _mm_storeu_ps(dst + 12, a);
}
#endif

int kil_filter_ccmatrix_run_cpu_sse2(kil_filter_tag* filter, int32_t row0, int32_t row1, int32_t col0, int32_t col1) {
#ifndef __SSE2__
    /* Without SSE2 the scalar form does the work, so callers can use this name on any target. */
    return kil_filter_ccmatrix_run_cpu(filter, row0, row1, col0, col1);
#else
    if (!filter || !filter->data)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_ccmatrix_run()");
    kil_band b;
    if (kil_band_prepare(filter, row0, row1, col0, col1, 1, &kMatrixSseTexts, &b) != KIL_SUCCESS)
        return KIL_FAILURE;
    const ccmatrix_params* p = (const ccmatrix_params*)filter->data;
    const float* m = p->matrix;
    /* Each input channel spread across the lanes of the output channels. */
    const __m128 c0 = _mm_setr_ps(m[0], m[3], m[6], 0.0f);
    /* The layout is the matrix transposed: lane i of c0, c1 and c2 together make up row i. The
       zero in the fourth lane keeps colour out of alpha. */
    const __m128 c1 = _mm_setr_ps(m[1], m[4], m[7], 0.0f);
    const __m128 c2 = _mm_setr_ps(m[2], m[5], m[8], 0.0f);
    const __m128 v = _mm_setr_ps(p->vector[0], p->vector[1], p->vector[2], 0.0f);
    /* Only integer elements use this limit; the float paths store their sums without clamping.
       Both values are exact in a float. */
    const float top = b.element == 1 ? 255.0f : 65535.0f;
    const __m128 low = _mm_setzero_ps(), high = _mm_set1_ps(top);
    const __m128 k[5] = {c0, c1, c2, v, high};
    size_t step = 4 * (size_t)b.element;
    for (int32_t y = b.row0; y < b.row1; ++y) {
        const uint8_t* in = kil_band_in_row(&b, y) + (size_t)b.col0 * step;
        uint8_t* out = kil_band_out_row(&b, y) + (size_t)b.col0 * step;
        int32_t x = b.col0;
        if (b.element == 1)
            for (; x + 4 <= b.col1; x += 4, in += 4 * step, out += 4 * step)
                four8(in, out, matrix_op, k);
        else if (b.element == 4)
            for (; x + 4 <= b.col1; x += 4, in += 4 * step, out += 4 * step)
                ccmatrix_four_float(in, out, m, v);
        /* Finishes what the groups of four left over: for columns 0 to 10 they cover 0 to 7 and
           this loop takes 8 and 9. 16-bit pixels have no grouped path, so their whole row runs
           here. */
        for (; x < b.col1; ++x, in += step, out += step) {
            __m128 r = _mm_set1_ps(load(in, b.element, 0));
            __m128 g = _mm_set1_ps(load(in, b.element, 1));
            __m128 bl = _mm_set1_ps(load(in, b.element, 2));
            /* Each input channel fills all lanes of its own register, so a single sum yields red,
               green and blue at once. */
            __m128 sum =
                _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(c0, r), _mm_mul_ps(c1, g)), _mm_mul_ps(c2, bl)), v);
            float o[4];
            if (b.element == 4) {
                _mm_storeu_ps(o, sum);
            } else {
                /* Clamped and truncated here, the values are whole numbers within range, so the
                   second clamp in store leaves them alone. */
                __m128i t = _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(sum, low), high));
                int32_t w[4];
                _mm_storeu_si128((__m128i*)(void*)w, t);
                for (int i = 0; i < 3; ++i)
                    o[i] = (float)w[i];
            }
            copy_alpha(in, out, b.element);
            for (int i = 0; i < 3; ++i)
                store(out, b.element, i, o[i]);
        }
    }
    return (int)kil_err(KIL_SUCCESS, "");
#endif
}

int kil_filter_ccmatrix_run_opengl(kil_filter_tag* filter) {
    if (!filter || !filter->data)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_ccmatrix_prepare_opengl()");
    const ccmatrix_params* p = (const ccmatrix_params*)filter->data;
    /* glUniform calls act on the program in use, so the program whose locations were looked up
       must be current. GL_FALSE makes OpenGL read each row of the array as a column, which the
       shader's pixel * m relies on. */
    glUniformMatrix3fv(p->matrix_location, 1, GL_FALSE, p->matrix);
    glUniform3fv(p->vector_location, 1, p->vector);
    return (int)kil_err(KIL_SUCCESS, "");
}

/* Supplies the vector form as the CPU path; on a target without SSE2 that function itself goes to
   the scalar one. */
int kil_filter_ccmatrix_run_ex(kil_filter_tag* filter, int32_t row0, int32_t row1, int32_t col0, int32_t col1) {
    return kil_band_run_ex(filter, row0, row1, col0, col1, kil_filter_ccmatrix_run_cpu_sse2,
                           kil_filter_ccmatrix_run_opengl, "NULL object in kil_filter_ccmatrix_run()");
}

static int ccmatrix_declare_uniforms(kil_filter_tag* filter, int32_t index, char* buffer) {
    (void)filter;
    /* The index gives each filter in a fused shader its own uniforms. These names must match those
       in ccmatrix_invoke and ccmatrix_initialize_uniforms, or the lookup finds nothing. buffer
       needs room for KIL_GLSL_BUFFER_SIZE bytes. */
    snprintf(buffer, KIL_GLSL_BUFFER_SIZE, "uniform mat3 ccmatrix_%d;\nuniform vec3 ccvector_%d;\n", index, index);
    return (int)kil_err(KIL_SUCCESS, "");
}

static int ccmatrix_declare_function(kil_filter_tag* filter, char* buffer) {
    (void)filter;
    /* A vector on the left of * is a row vector, so each result is the dot product with one column
       of m. Those columns are the rows of p->matrix as uploaded, which gives the same product as
       the CPU loops. The text carries no index, so one definition can serve several matrix
       filters. */
    snprintf(
        buffer, KIL_GLSL_BUFFER_SIZE,
        "vec4 ccmatrix(vec4 pixel, mat3 m, vec3 v)\n{\n    pixel.rgb = pixel.rgb * m + v;\n    return pixel;\n}\n");
    return (int)kil_err(KIL_SUCCESS, "");
}

static int ccmatrix_invoke(kil_filter_tag* filter, int32_t index, char* buffer) {
    (void)filter;
    snprintf(buffer, KIL_GLSL_BUFFER_SIZE, "pixel = ccmatrix(pixel, ccmatrix_%d, ccvector_%d);\n", index, index);
    return (int)kil_err(KIL_SUCCESS, "");
}

static int ccmatrix_initialize_uniforms(kil_filter_tag* filter, uint32_t program, int32_t index, int32_t* unit) {
    (void)unit;
    if (!filter || !filter->data)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_ccmatrix_initialize_glsl_uniforms()");
    ccmatrix_params* p = (ccmatrix_params*)filter->data;
    /* Must run for the program that will draw, and again if that program is linked anew, because
       locations belong to one linked program. */
    p->matrix_location = kil_glsl_location(program, "ccmatrix_%d", index);
    p->vector_location = kil_glsl_location(program, "ccvector_%d", index);
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_ccmatrix_constructor(kil_filter_tag* filter) {
    ccmatrix_params* p = (ccmatrix_params*)calloc(1, sizeof *p);
    /* The allocation happens before filter is checked, so both failures release p here; free
       accepts NULL. */
    if (!filter || !p) {
        free(p);
        return (int)kil_err(KIL_FAILURE, "error allocating memory in kil_filter_ccmatrix_constructor()");
    }
    /* With calloc's zeros elsewhere, this is the identity matrix with no offset: an unconfigured
       filter leaves colours as they are. */
    p->matrix[0] = p->matrix[4] = p->matrix[8] = 1.0f;
    p->matrix_location = p->vector_location = -1;
    filter->data = p;
    filter->configure = kil_filter_ccmatrix_configure;
    filter->run_ex = kil_filter_ccmatrix_run_ex;
    filter->declare_glsl_uniforms = ccmatrix_declare_uniforms;
    filter->declare_glsl_function = ccmatrix_declare_function;
    filter->invoke_glsl_function = ccmatrix_invoke;
    filter->initialize_glsl_uniforms = ccmatrix_initialize_uniforms;
    return (int)kil_err(KIL_SUCCESS, "");
}

/* ---- levels ---- */

typedef struct levels_params {
    /* Input black and white, then output black and white, on a 0 to 1 scale whatever the pixel
       type; levels_for scales them to the element. ibp and iwp must differ. */
    float ibp, iwp, obp, owp;
    int32_t location;
} levels_params;

static const kil_band_texts kLevelsTexts = {
    "NULL image in kil_filter_levels_run_cpu()",
    "output image size smaller than input image size in kil_filter_levels_run_cpu()",
    "ERROR pixel stride not supported in kil_filter_levels_run_cpu()",
    "# channel not supported in kil_filter_levels_run_cpu()"};

int kil_filter_levels_configure(kil_filter_tag* filter, const char* key, void* value) {
    if (!filter || !filter->data || !key || !value)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_levels_configure()");
    levels_params* p = (levels_params*)filter->data;
    /* Changes go to a copy that replaces the parameters only after the check, so a refused value
       leaves the filter as it was. */
    levels_params next = *p;
    float v;
    /* One float is read before the key is looked at, so value must point to a float even for an
       unknown key. Points arrive one at a time and each step is checked: going from 0 and 1 to 1
       and 2, input_wp must be set first, since input_bp = 1 would meet the old white point. */
    memcpy(&v, value, sizeof v);
    if (strcmp(key, "input_bp") == 0)
        next.ibp = v;
    else if (strcmp(key, "input_wp") == 0)
        next.iwp = v;
    else if (strcmp(key, "output_bp") == 0)
        next.obp = v;
    else if (strcmp(key, "output_wp") == 0)
        next.owp = v;
    /* Equal input points would divide by zero: keep the old ones. */
    if (next.ibp == next.iwp || !isfinite(v))
        return (int)kil_err(KIL_FAILURE, "equal input points in kil_filter_levels_configure()");
    *p = next;
    return (int)kil_err(KIL_SUCCESS, "");
}

/* The per-call constants: y = (x - a) * s * range + o, in the element's scale. */
typedef struct levels_constants {
    float a, s, range, o, top;
} levels_constants;

static levels_constants levels_for(const levels_params* p, int32_t element) {
    levels_constants c;
    float m = element == 1 ? 255.0f : element == 2 ? 65535.0f : 1.0f;
    c.a = p->ibp * m;
    /* Finite only because configure keeps the input points apart. For 8 bits with input 0.25 to
       0.75 and output 0 to 0.5, a is 63.75, s is 1/127.5 and range is 127.5, so 100 maps to 36.25
       and is stored as 36. */
    c.s = 1.0f / (p->iwp * m - p->ibp * m);
    c.range = p->owp * m - p->obp * m;
    c.o = p->obp * m;
    c.top = m;
    return c;
}

static void levels_store(uint8_t* out, int32_t element, int k, float y, float top) {
    /* Float pixels keep results below 0 or above 1; neither rounding nor clamping applies to them. */
    if (element == 4) {
        ((float*)(void*)out)[k] = y;
        return;
    }
    /* Adding a half before truncation rounds to nearest: 36.6 gives 37 and 36.25 gives 36. The
       limits are those of the element type, not the output points. */
    float t = truncf(y + 0.5f);
    store(out, element, k, t < 0 ? 0 : t > top ? top : t);
}

int kil_filter_levels_run_cpu(kil_filter_tag* filter, int32_t row0, int32_t row1, int32_t col0, int32_t col1) {
    if (!filter || !filter->data)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_levels_run_ex()");
    kil_band b;
    if (kil_band_prepare(filter, row0, row1, col0, col1, 1, &kLevelsTexts, &b) != KIL_SUCCESS)
        return KIL_FAILURE;
    /* The points are scaled once per call, so the pixel loop does no division. */
    levels_constants c = levels_for((const levels_params*)filter->data, b.element);
    size_t step = 4 * (size_t)b.element;
    for (int32_t y = b.row0; y < b.row1; ++y) {
        const uint8_t* in = kil_band_in_row(&b, y) + (size_t)b.col0 * step;
        uint8_t* out = kil_band_out_row(&b, y) + (size_t)b.col0 * step;
        for (int32_t x = b.col0; x < b.col1; ++x, in += step, out += step) {
            float v[3];
            for (int k = 0; k < 3; ++k)
                v[k] = (load(in, b.element, k) - c.a) * c.s * c.range + c.o;
            copy_alpha(in, out, b.element);
            for (int k = 0; k < 3; ++k)
                levels_store(out, b.element, k, v[k], c.top);
        }
    }
    return (int)kil_err(KIL_SUCCESS, "");
}

#ifdef __SSE2__
/* Alpha lane mask. */
static inline __m128 alpha_lane(void) {
    return _mm_castsi128_ps(_mm_setr_epi32(0, 0, 0, -1));
}

/* k: a, s, range, o, top. trunc(y + 0.5) clamped, alpha kept. */
static inline __m128i levels_op(__m128 px, const __m128* k) {
    __m128 y = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(_mm_sub_ps(px, k[0]), k[1]), k[2]), k[3]);
    /* The half is added before the clamp, so 254.7 becomes 255.2 and then 255. Clamping first and
       truncating later gives the same integers as levels_store, which does it the other way round. */
    y = _mm_min_ps(_mm_max_ps(_mm_add_ps(y, _mm_set1_ps(0.5f)), _mm_setzero_ps()), k[4]);
    y = _mm_or_ps(_mm_andnot_ps(alpha_lane(), y), _mm_and_ps(alpha_lane(), px));
    return _mm_cvttps_epi32(y);
}

/* Handles one whole pixel, as its four floats fill a register. Alpha is put back from px, and the
   limit in k[4] is not used because floats stay unclamped. */
static inline void levels_float(const uint8_t* in, uint8_t* out, const __m128* k) {
    __m128 px = _mm_loadu_ps((const float*)(const void*)in);
    __m128 y = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(_mm_sub_ps(px, k[0]), k[1]), k[2]), k[3]);
    _mm_storeu_ps((float*)(void*)out, _mm_or_ps(_mm_andnot_ps(alpha_lane(), y), _mm_and_ps(alpha_lane(), px)));
}
#endif

int kil_filter_levels_run_cpu_sse(kil_filter_tag* filter, int32_t row0, int32_t row1, int32_t col0, int32_t col1) {
#ifndef __SSE2__
    return kil_filter_levels_run_cpu(filter, row0, row1, col0, col1);
#else
    if (!filter || !filter->data)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_levels_run_ex()");
    kil_band b;
    if (kil_band_prepare(filter, row0, row1, col0, col1, 1, &kLevelsTexts, &b) != KIL_SUCCESS)
        return KIL_FAILURE;
    levels_constants c = levels_for((const levels_params*)filter->data, b.element);
    const __m128 a = _mm_set1_ps(c.a), s = _mm_set1_ps(c.s), range = _mm_set1_ps(c.range), o = _mm_set1_ps(c.o);
    const __m128 k[5] = {a, s, range, o, _mm_set1_ps(c.top)};
    size_t step = 4 * (size_t)b.element;
    for (int32_t y = b.row0; y < b.row1; ++y) {
        const uint8_t* in = kil_band_in_row(&b, y) + (size_t)b.col0 * step;
        uint8_t* out = kil_band_out_row(&b, y) + (size_t)b.col0 * step;
        /* x carries over between the loops: 8-bit rows leave at most three pixels for the last
           one, float rows leave none, and 16-bit rows go through it entirely. */
        int32_t x = b.col0;
        if (b.element == 1)
            for (; x + 4 <= b.col1; x += 4, in += 4 * step, out += 4 * step)
                four8(in, out, levels_op, k);
        else if (b.element == 4)
            for (; x < b.col1; ++x, in += step, out += step)
                levels_float(in, out, k);
        for (; x < b.col1; ++x, in += step, out += step) {
            /* The fourth lane is only filler; copy_alpha carries the real alpha across. */
            __m128 px = _mm_setr_ps(load(in, b.element, 0), load(in, b.element, 1), load(in, b.element, 2), 0.0f);
            __m128 r = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(_mm_sub_ps(px, a), s), range), o);
            float v[4];
            _mm_storeu_ps(v, r);
            copy_alpha(in, out, b.element);
            for (int k = 0; k < 3; ++k)
                levels_store(out, b.element, k, v[k], c.top);
        }
    }
    return (int)kil_err(KIL_SUCCESS, "");
#endif
}

int kil_filter_levels_run_opengl(kil_filter_tag* filter) {
    if (!filter || !filter->data)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_levels_run_opengl()");
    const levels_params* p = (const levels_params*)filter->data;
    /* The order is fixed by the shader text, which reads p[0] to p[3] as input black, input white,
       output black and output white. */
    float v[4] = {p->ibp, p->iwp, p->obp, p->owp};
    glUniform4fv(p->location, 1, v);
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_levels_run_ex(kil_filter_tag* filter, int32_t row0, int32_t row1, int32_t col0, int32_t col1) {
    return kil_band_run_ex(filter, row0, row1, col0, col1, kil_filter_levels_run_cpu, kil_filter_levels_run_opengl,
                           "NULL object in kil_filter_levels_run_ex()");
}

static int levels_declare_uniforms(kil_filter_tag* filter, int32_t index, char* buffer) {
    (void)filter;
    snprintf(buffer, KIL_GLSL_BUFFER_SIZE, "uniform vec4 levels_%d;\n", index);
    return (int)kil_err(KIL_SUCCESS, "");
}

static int levels_declare_function(kil_filter_tag* filter, char* buffer) {
    (void)filter;
    /* The points are used as uploaded, without the element scaling of levels_for. mix does the
       step from output black to output white that range and o do on the CPU. */
    snprintf(buffer, KIL_GLSL_BUFFER_SIZE,
             "vec4 levels_filter(vec4 pixel, vec4 p)\n{\n"
             "    vec3 i_bp = vec3(p[0]);\n    vec3 i_wp = vec3(p[1]);\n"
             "    vec3 o_bp = vec3(p[2]);\n    vec3 o_wp = vec3(p[3]);\n"
             "    pixel.rgb = (pixel.rgb - i_bp) / (i_wp - i_bp);\n"
             "    pixel.rgb = mix(o_bp, o_wp, pixel.rgb);\n"
             "    pixel.rgb = max(min(pixel.rgb, o_wp), o_bp);\n    return pixel;\n}\n");
    return (int)kil_err(KIL_SUCCESS, "");
}

static int levels_invoke(kil_filter_tag* filter, int32_t index, char* buffer) {
    (void)filter;
    snprintf(buffer, KIL_GLSL_BUFFER_SIZE, "pixel = levels_filter(pixel, levels_%d);\n", index);
    return (int)kil_err(KIL_SUCCESS, "");
}

/* unit is left untouched because this filter samples no texture of its own. */
static int levels_initialize_uniforms(kil_filter_tag* filter, uint32_t program, int32_t index, int32_t* unit) {
    (void)unit;
    if (!filter || !filter->data)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_levels_initialize_glsl_uniforms()");
    ((levels_params*)filter->data)->location = kil_glsl_location(program, "levels_%d", index);
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_levels_constructor(kil_filter_tag* filter) {
    levels_params* p = (levels_params*)calloc(1, sizeof *p);
    if (!filter || !p) {
        free(p);
        return (int)kil_err(KIL_FAILURE, "error allocating memory in kil_filter_levels_constructor()");
    }
    /* Both black points are 0 from calloc, so the default maps 0 to 1 onto itself. iwp must not
       stay 0, or it would equal ibp and levels_for would divide by zero. */
    p->iwp = 1.0f;
    p->owp = 1.0f;
    p->location = -1;
    filter->data = p;
    filter->configure = kil_filter_levels_configure;
    filter->run_ex = kil_filter_levels_run_ex;
    filter->declare_glsl_uniforms = levels_declare_uniforms;
    filter->declare_glsl_function = levels_declare_function;
    filter->invoke_glsl_function = levels_invoke;
    filter->initialize_glsl_uniforms = levels_initialize_uniforms;
    return (int)kil_err(KIL_SUCCESS, "");
}

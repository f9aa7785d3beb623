/* 3D LUT filters: red, green and blue replaced by a colour map's entry at
 * that colour with trilinear interpolation (type 11), or two maps mixed by a
 * dissolve factor on the GPU (type 12); alpha passes unchanged. */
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

#include "kavro/kil/kil_colormap.h"
#include "kavro/kil/kil_filter.h"
#include "kil_pixel_band.h"
#include "kil_texture_units.h"

/* Maps each pixel's colour through a three-dimensional table, on the CPU by explicit interpolation
   and on the GPU by sampling a texture. Both filter types share one parameter block and one set of
   callbacks, which branch on the filter's type through is_duo. On the CPU,
   kil_filter_lut3d_run_cpu picks a band function by the map's data type; float maps take an SSE2
   route where available and fall back to the scalar lookup for awkward pixels. On the GPU, the
   uniforms must be initialised before kil_filter_lut3d_run_opengl, which binds the maps to the
   texture units chosen then. */
typedef struct lut3d_params {
    /* The pointer is stored as given to configure, so the map has to stay alive for as long as the
       filter may run. */
    kil_colormap* map;
    kil_colormap* map_dst;
    /* Texture unit of map; map_dst is bound to the next one up. */
    int32_t unit;
    /* 0 shows map alone and 1 shows map_dst alone. */
    float dissolve;
    int32_t scale_location;
    int32_t dissolve_location;
} lut3d_params;

static const kil_band_texts kLut3dTexts = {
    "NULL image in kil_filter_lut3d_8_run_cpu()",
    "output image size smaller than input image size in kil_filter_lut3d_8_run_cpu()",
    "ERROR pixel stride not supported in kil_filter_lut3d_8_run_cpu()",
    "# channel not supported in kil_filter_lut3d_8_run_cpu()"};

static int is_duo(const kil_filter_tag* filter) {
    return filter->type == KIL_FILTER_LUT3D_DUO;
}

/* Interpolation weights of one axis of n entries (n >= 2) for the
 * normalised value c: entry centres lie at (i + 0.5) / n and values beyond
 * the first and last centre read the edge entries, as a texture samples. */
typedef struct axis_weight {
    int32_t index; /* lower entry, 0 to n - 2 */
    /* Runs from 0 to 1 inclusive; it reaches 1 at the last entry, because the lower index stops
       one short of it. */
    float fraction;
} axis_weight;

static inline axis_weight axis(float c, int32_t n) {
    axis_weight w;
    /* For n = 4, c = 0.5 gives u = 1.5: index 1 and fraction 0.5, halfway between the two middle
       entries. */
    float u = c * (float)n - 0.5f;
    if (!(u > 0.0f))
        u = 0.0f; /* also a value that is not a number */
    else if (u > (float)(n - 1))
        u = (float)(n - 1);
    int32_t i = (int32_t)u;
    /* Keeps index + 1 inside the table. For n = 4 and c = 1, u is limited to 3, the index drops
       from 3 to 2 and the fraction becomes 1, which still yields the last entry. */
    if (i > n - 2)
        i = n - 2;
    w.index = i;
    w.fraction = u - (float)i;
    return w;
}

/* Component k of entry e, normalised to 0..1 for the integer types; values
 * that are not finite are clamped to 0..1 (not a number 0). */
static inline float component(const void* table, uint32_t datatype, size_t e, int k) {
    switch (datatype) {
        case 1:
            return (float)((const uint8_t*)table)[3 * e + (size_t)k] * (1.0f / 255.0f);
        case 2: {
            /* Three 10-bit values in one 32-bit word, red in the low bits. */
            uint32_t word = ((const uint32_t*)table)[e];
            /* Component k starts at bit 10 * k, so green (k = 1) is bits 10 to 19; the top two
               bits of the word are ignored. */
            return (float)((word >> (10 * k)) & 0x3ffu) * (1.0f / 1023.0f);
        }
        case 32:
            return (float)((const uint16_t*)table)[3 * e + (size_t)k] * (1.0f / 65535.0f);
        default: {
            float v = ((const float*)table)[3 * e + (size_t)k];
            /* Finite values pass as they are, even outside 0..1. Infinities have to go before the
               interpolation, where infinity minus infinity would give a value that is not a
               number. */
            return isfinite(v) ? v : (v > 0.0f ? 1.0f : 0.0f);
        }
    }
}

static inline float lerp(float a, float b, float t) {
    /* lerp4 repeats these operations in the same order; rearranging one alone would break the
       bit-for-bit match between the scalar and vector forms. */
    return a + (b - a) * t;
}

/* The trilinear lookup of a normalised colour. */
static inline void lookup(const kil_colormap* map, uint32_t datatype, const float c[3], float out[3]) {
    /* The whole input colour is consumed here, before the first write to out, so c and out may be
       the same array. */
    axis_weight r = axis(c[0], map->width), g = axis(c[1], map->height), b = axis(c[2], map->depth);
    /* Red varies fastest, then green, then blue. In a 4 x 4 x 4 map dy is 4 and dz is 16, so entry
       (1, 2, 3) is 1 + 8 + 48 = 57. */
    size_t dy = (size_t)map->width, dz = (size_t)map->width * (size_t)map->height;
    size_t e = (size_t)r.index + dy * (size_t)g.index + dz * (size_t)b.index;
    const void* t = map->table;
    /* Eight corner entries shrink to four along red, to two along green and to one along blue. The
       lower indices stop at n - 2, so the farthest corner, e + dz + dy + 1, is still in the table. */
    for (int k = 0; k < 3; ++k) {
        float c00 = lerp(component(t, datatype, e, k), component(t, datatype, e + 1, k), r.fraction);
        float c10 = lerp(component(t, datatype, e + dy, k), component(t, datatype, e + dy + 1, k), r.fraction);
        float c01 = lerp(component(t, datatype, e + dz, k), component(t, datatype, e + dz + 1, k), r.fraction);
        float c11 =
            lerp(component(t, datatype, e + dz + dy, k), component(t, datatype, e + dz + dy + 1, k), r.fraction);
        out[k] = lerp(lerp(c00, c10, g.fraction), lerp(c01, c11, g.fraction), b.fraction);
    }
}

/* One band for a map of the data type; the compiler specialises each call
 * with its constant data type. */
static inline void run_band(const kil_band* b, const kil_colormap* map, uint32_t datatype) {
    const float top = b->element == 1 ? 255.0f : 65535.0f;
    /* Brings integer codes to 0..1; float input is taken as already normalised. */
    const float unit = b->element == 1 ? 1.0f / 255.0f : b->element == 2 ? 1.0f / 65535.0f : 1.0f;
    for (int32_t y = b->row0; y < b->row1; ++y) {
        const uint8_t* in = kil_band_in_row(b, y);
        uint8_t* out = kil_band_out_row(b, y);
        for (int32_t x = b->col0; x < b->col1; ++x) {
            size_t i = 4 * (size_t)x;
            float c[3], v[3];
            /* All three components are read before any is written, as each output component
               depends on the full input colour. */
            for (int k = 0; k < 3; ++k)
                c[k] = kil_element_get(in, i + (size_t)k, b->element) * unit;
            /* Alpha is neither normalised nor scaled back; a float holds 8-bit and 16-bit codes
               exactly. */
            float alpha = kil_element_get(in, i + 3, b->element);
            lookup(map, datatype, c, v);
            /* Float output keeps the map's own scale, so top plays no part here. */
            if (b->element == 4) {
                for (int k = 0; k < 3; ++k)
                    kil_element_put(out, i + (size_t)k, 4, v[k], 0.0f);
                kil_element_put(out, i + 3, 4, alpha, 0.0f);
            } else {
                for (int k = 0; k < 3; ++k)
                    kil_element_put(out, i + (size_t)k, b->element, v[k] * top, 0.5f);
                kil_element_put(out, i + 3, b->element, alpha, 0.0f);
            }
        }
    }
}

/* These thin wrappers give the map formats one signature, so that the run function can choose
   among them with a single pointer. */
static void run_band_8(const kil_band* b, const kil_colormap* map) {
    run_band(b, map, 1);
}
static void run_band_10(const kil_band* b, const kil_colormap* map) {
    run_band(b, map, 2);
}
static void run_band_16(const kil_band* b, const kil_colormap* map) {
    run_band(b, map, 32);
}
#ifndef __SSE2__
static void run_band_float(const kil_band* b, const kil_colormap* map) {
    run_band(b, map, 0x2000000);
}
#endif

#ifdef __SSE2__
/* Float maps, four lanes per entry (red, green, blue and a lane that is
 * not used): the same lookup as the scalar form, lerp by lerp, so that both
 * give the same bits. A pixel whose result is not finite (a map value that
 * is not) is done again by the scalar form, which clamps those values. */
static inline __m128 entry4(const float* table, size_t e, size_t last) {
    /* For entries before the last, the fourth lane holds the next entry's red. It travels through
       the arithmetic but must never be taken as a result. */
    const float* p = table + 3 * e;
    /* The last entry has no fourth float after it. */
    return e < last ? _mm_loadu_ps(p) : _mm_setr_ps(p[0], p[1], p[2], 0.0f);
}

static inline __m128 lerp4(__m128 a, __m128 b, __m128 t) {
    return _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), t));
}

static inline __m128 lane(__m128 v, int k) {
    /* Copies one lane into all four, so that one axis fraction weights every component; any k
       other than 0 or 1 selects lane 2. */
    return k == 0 ? _mm_shuffle_ps(v, v, 0x00) : k == 1 ? _mm_shuffle_ps(v, v, 0x55) : _mm_shuffle_ps(v, v, 0xaa);
}

/* The axes of a map in lanes 0 to 2: entries, the last index, and the last
 * lower index of an interpolation. */
typedef struct map_axes {
    __m128 size, last_index;
    __m128i last_lower;
    size_t last; /* the last entry */
} map_axes;

static map_axes axes_of(const kil_colormap* map) {
    map_axes a;
    /* The fourth lane poses as an axis of two entries, which keeps the unused lane's index in
       range during the integer conversion. */
    a.size = _mm_setr_ps((float)map->width, (float)map->height, (float)map->depth, 2.0f);
    a.last_index = _mm_sub_ps(a.size, _mm_set1_ps(1.0f));
    /* Matches the limit n - 2 in the scalar axis function. */
    a.last_lower = _mm_setr_epi32(map->width - 2, map->height - 2, map->depth - 2, 0);
    /* Lets entry4 recognise the one entry after which no float may be read; it is 63 for a 4 x 4 x
       4 map. */
    a.last = (size_t)map->width * (size_t)map->height * (size_t)map->depth - 1;
    return a;
}

/* The pixel's colour (lanes 0 to 2, normalised) through the map. */
static inline __m128 lookup4(const kil_colormap* map, __m128 c, const map_axes* a) {
    const __m128 zero = _mm_setzero_ps(), half = _mm_set1_ps(0.5f);
    __m128 u = _mm_sub_ps(_mm_mul_ps(c, a->size), half);
    /* The SSE maximum returns its second operand when either is not a number, so zero has to stand
       second. */
    u = _mm_min_ps(_mm_max_ps(u, zero), a->last_index); /* max first: not a number becomes 0 */
    __m128i i = _mm_cvttps_epi32(u);
    /* The comparison yields -1 in lanes where it holds, so adding it steps the index down by one.
       For four entries and u = 3, index 3 exceeds 2 and becomes 2. */
    i = _mm_add_epi32(i, _mm_cmpgt_epi32(i, a->last_lower)); /* the last entry interpolates from below */
    /* Must follow the index correction, so that the stepped-down lane gets the fraction 1 instead
       of 0. */
    __m128 f = _mm_sub_ps(u, _mm_cvtepi32_ps(i));
    int32_t idx[4];
    /* Only the first three indices are used; the fourth belongs to the filler lane. */
    _mm_storeu_si128((__m128i*)(void*)idx, i);
    size_t dy = (size_t)map->width, dz = (size_t)map->width * (size_t)map->height;
    size_t e = (size_t)idx[0] + dy * (size_t)idx[1] + dz * (size_t)idx[2], last = a->last;
    const float* t = (const float*)map->table;
    __m128 fr = lane(f, 0), fg = lane(f, 1), fb = lane(f, 2);
    __m128 c00 = lerp4(entry4(t, e, last), entry4(t, e + 1, last), fr);
    __m128 c10 = lerp4(entry4(t, e + dy, last), entry4(t, e + dy + 1, last), fr);
    __m128 c01 = lerp4(entry4(t, e + dz, last), entry4(t, e + dz + 1, last), fr);
    __m128 c11 = lerp4(entry4(t, e + dz + dy, last), entry4(t, e + dz + dy + 1, last), fr);
    return lerp4(lerp4(c00, c10, fg), lerp4(c01, c11, fg), fb);
}

/* All three colour lanes finite. */
static inline int finite3(__m128 v) {
    const __m128 abs_mask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    /* With the sign bit cleared, infinity exceeds the largest float and a value that is not a
       number fails every ordered comparison, so one test catches both. */
    __m128 ok = _mm_cmple_ps(_mm_and_ps(v, abs_mask), _mm_set1_ps(3.4028235e38f));
    /* The mask 7 leaves out the fourth lane, where a neighbouring entry's red may be infinite
       without harming this pixel. */
    return (_mm_movemask_ps(ok) & 7) == 7;
}

/* One band over a float map; the element size is a constant at each call. */
static inline void run_band_float_sse2(const kil_band* b, const kil_colormap* map, int32_t element) {
    /* The axis limits depend on the map alone, so they are worked out once for the band. */
    const map_axes axes = axes_of(map);
    const float top = element == 1 ? 255.0f : 65535.0f;
    const __m128 unit = _mm_set1_ps(element == 1 ? 1.0f / 255.0f : element == 2 ? 1.0f / 65535.0f : 1.0f);
    const __m128 zero = _mm_setzero_ps(), topv = _mm_set1_ps(top), half = _mm_set1_ps(0.5f);
    const __m128i zeroi = _mm_setzero_si128();
    for (int32_t y = b->row0; y < b->row1; ++y) {
        const uint8_t* in = kil_band_in_row(b, y);
        uint8_t* out = kil_band_out_row(b, y);
        for (int32_t x = b->col0; x < b->col1; ++x) {
            size_t i = 4 * (size_t)x;
            __m128 c;
            if (element == 1) {
                int32_t word;
                /* Copying four bytes avoids any alignment demand on the row pointer. */
                memcpy(&word, in + i, sizeof word);
                /* Interleaving with zeros widens the bytes to 16 and then 32 bits without sign
                   extension, so code 200 stays 200. */
                c = _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(word), zeroi), zeroi));
            } else if (element == 2) {
                /* Loads exactly the eight bytes of one pixel. The index i counts components while
                   the row pointer counts bytes, hence the factor 2 here and 4 for floats. */
                __m128i v = _mm_loadl_epi64((const __m128i*)(const void*)(in + 2 * i));
                c = _mm_cvtepi32_ps(_mm_unpacklo_epi16(v, zeroi));
            } else {
                c = _mm_loadu_ps((const float*)(const void*)(in + 4 * i));
            }
            c = _mm_mul_ps(c, unit);
            __m128 v = lookup4(map, c, &axes);
            float r[4];
            /* The scalar form starts again from the normalised colour in c, not from the failed
               result. */
            if (!finite3(v)) {
                _mm_storeu_ps(r, c);
                /* Reading and writing r at once works because lookup turns the input into axis
                   weights first; the fourth element is left alone. */
                lookup(map, 0x2000000, r, r);
                v = _mm_loadu_ps(r);
            }
            if (element == 1) {
                /* Adding a half before truncation rounds to nearest, and the clamp brings values
                   beyond 0..255 back into range before the conversion. */
                __m128i q = _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(_mm_add_ps(_mm_mul_ps(v, topv), half), zero), topv));
                /* After the clamp the values fit both narrowing steps, so neither saturates. */
                q = _mm_packus_epi16(_mm_packs_epi32(q, q), q);
                /* On little-endian x86 the low three bytes are red, green and blue; the top byte
                   is replaced by the source alpha, since the vector's fourth lane does not hold
                   it. */
                uint32_t word = ((uint32_t)_mm_cvtsi128_si32(q) & 0x00ffffffu) | ((uint32_t)in[i + 3] << 24);
                memcpy(out + i, &word, sizeof word);
                continue;
            }
            _mm_storeu_ps(r, v);
            /* Alpha is taken from the source row again, because r[3] is a leftover of the
               interpolation. */
            float alpha = kil_element_get(in, i + 3, element);
            for (size_t k = 0; k < 3; ++k)
                kil_element_put(out, i + k, element, element == 4 ? r[k] : r[k] * top, element == 4 ? 0.0f : 0.5f);
            kil_element_put(out, i + 3, element, alpha, 0.0f);
        }
    }
}

static void run_band_float_vector(const kil_band* b, const kil_colormap* map) {
    /* Each call passes a literal size, so the branches on it inside the pixel loop can be resolved
       at compile time. */
    if (b->element == 1)
        run_band_float_sse2(b, map, 1);
    else if (b->element == 2)
        run_band_float_sse2(b, map, 2);
    else
        run_band_float_sse2(b, map, 4);
}
#endif

/* A map can be sampled: a table and at least two entries along each axis. */
static int map_usable(const kil_colormap* map) {
    /* With a single entry the lower index would come out as -1, and the lookup would read outside
       the table. */
    return map->table && map->width >= 2 && map->height >= 2 && map->depth >= 2;
}

int kil_filter_lut3d_run_cpu(kil_filter_tag* filter, int32_t row0, int32_t row1, int32_t col0, int32_t col1) {
    const lut3d_params* p = filter ? (const lut3d_params*)filter->data : NULL;
    if (!p || !p->map)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_lut3d_run_cpu()");
    const kil_colormap* map = p->map;
    /* The format is settled before the band is prepared, so an unknown data type fails without
       touching the output. */
    void (*band_fn)(const kil_band*, const kil_colormap*) = NULL;
    switch (map->datatype) {
        case 1:
            band_fn = run_band_8;
            break;
        case 2:
            band_fn = run_band_10;
            break;
        case 32:
            band_fn = run_band_16;
            break;
        case 0x2000000:
#ifdef __SSE2__
            band_fn = run_band_float_vector;
#else
            band_fn = run_band_float;
#endif
            break;
        default:
            return (int)kil_err(KIL_FAILURE, "invalid format for opengl texture in kil_filter_lut3d_run_cpu()");
    }
    /* The band functions do no bounds checks of their own and rely on this test. */
    if (!map_usable(map))
        return (int)kil_err(KIL_FAILURE, "map axis shorter than two entries in kil_filter_lut3d_run_cpu()");
    kil_band b;
    if (kil_band_prepare(filter, row0, row1, col0, col1, 1, &kLut3dTexts, &b) != KIL_SUCCESS)
        return KIL_FAILURE;
    band_fn(&b, map);
    return (int)kil_err(KIL_SUCCESS, "");
}

/* Binds a map on the unit, creating and uploading its texture first when
 * it has none. */
static int bind_map(kil_colormap* map, int32_t unit) {
    return kil_texture_unit_bind(map, map->texture > 0, unit, NULL);
}

int kil_filter_lut3d_run_opengl(kil_filter_tag* filter) {
    lut3d_params* p = filter ? (lut3d_params*)filter->data : NULL;
    /* The second map is required just for the duo type; the plain type ignores map_dst even if it
       is set. */
    if (!p || !p->map || (is_duo(filter) && !p->map_dst))
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_lut3d_run_opengl()");
    if (!map_usable(p->map) || (is_duo(filter) && !map_usable(p->map_dst)))
        return (int)kil_err(KIL_FAILURE, "map axis shorter than two entries in kil_filter_lut3d_run_opengl()");
    if (bind_map(p->map, p->unit) != KIL_SUCCESS)
        return KIL_FAILURE;
    /* The factor restores 10-bit codes that the texture returns as code / 65535: 1023 would read
       as about 0.0156, and times 64.06 gives 1.0. */
    glUniform1f(p->scale_location, p->map->datatype == 2 ? 65535.0f / 1023.0f : 1.0f);
    if (is_duo(filter)) {
        /* Relies on kil_filter_lut3d_initialize_glsl_uniforms taking the two units one directly
           after the other. */
        if (bind_map(p->map_dst, p->unit + 1) != KIL_SUCCESS)
            return KIL_FAILURE;
        glUniform1f(p->dissolve_location, p->dissolve);
    }
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_lut3d_run_ex(kil_filter_tag* filter, int32_t r0, int32_t r1, int32_t c0, int32_t c1) {
    return kil_band_run_ex(filter, r0, r1, c0, c1, kil_filter_lut3d_run_cpu, kil_filter_lut3d_run_opengl,
                           "NULL object in kil_filter_lut3d_run()");
}

int kil_filter_lut3d_configure(kil_filter_tag* filter, const char* key, void* value) {
    if (!filter || !filter->data || !key)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_lut3d_configure()");
    lut3d_params* p = (lut3d_params*)filter->data;
    /* A NULL value is stored here and detaches the map, after which runs fail with an error; for
       dissolve a NULL is ignored. Unknown keys report success without any change. */
    if (strcmp(key, "map") == 0)
        p->map = (kil_colormap*)value;
    else if (strcmp(key, "map_dst") == 0)
        p->map_dst = (kil_colormap*)value;
    else if (strcmp(key, "dissolve") == 0 && value)
        memcpy(&p->dissolve, value, sizeof p->dissolve);
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_lut3d_declare_glsl_uniforms(kil_filter_tag* filter, int32_t index, char* buffer) {
    if (!filter || !filter->data)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_lut3d_declare_glsl_uniforms()");
    /* The uniforms declared must match those the invocation text uses for the same type, so both
       functions branch in the same way. */
    if (is_duo(filter))
        snprintf(buffer, KIL_GLSL_BUFFER_SIZE,
                 "uniform sampler3D lut3d_tex_%d;\nuniform sampler3D lut3d_dst_tex_%d;\n"
                 "uniform float lut3d_dissolve_%d;\nuniform float tonemap_scale_%d;\n",
                 index, index, index, index);
    else
        snprintf(buffer, KIL_GLSL_BUFFER_SIZE, "uniform sampler3D lut3d_tex_%d;\nuniform float tonemap_scale_%d;\n",
                 index, index);
    return (int)kil_err(KIL_SUCCESS, "");
}

/* Guarded, so that a pass holding both codes declares the function once. */
int kil_filter_lut3d_declare_glsl_function(kil_filter_tag* filter, char* buffer) {
    (void)filter;
    /* The macro guard works because the text carries no index; the sampler and scale come in as
       arguments. */
    snprintf(buffer, KIL_GLSL_BUFFER_SIZE,
             "#ifndef KIL_FILTER_LUT3D\n#define KIL_FILTER_LUT3D\n"
             "vec4 filter_lut3d(vec4 pixel, sampler3D lut, float scale)\n{\n"
             "    return vec4(texture3D(lut, pixel.rgb).rgb * scale, pixel.a);\n}\n"
             "#endif\n");
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_lut3d_invoke_glsl_function(kil_filter_tag* filter, int32_t index, char* buffer) {
    if (!filter || !filter->data)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_lut3d_invoke_glsl_function()");
    /* Both lookups take the incoming pixel, since the assignment happens after the mix; chaining
       them would feed the first map's result into the second. */
    if (is_duo(filter))
        snprintf(buffer, KIL_GLSL_BUFFER_SIZE,
                 "pixel = mix(filter_lut3d(pixel, lut3d_tex_%d, tonemap_scale_%d), filter_lut3d(pixel, "
                 "lut3d_dst_tex_%d, tonemap_scale_%d), lut3d_dissolve_%d);\n",
                 index, index, index, index, index);
    else
        snprintf(buffer, KIL_GLSL_BUFFER_SIZE, "pixel = filter_lut3d(pixel, lut3d_tex_%d, tonemap_scale_%d);\n", index,
                 index);
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_lut3d_initialize_glsl_uniforms(kil_filter_tag* filter, uint32_t program, int32_t index, int32_t* unit) {
    if (!filter || !filter->data || !unit)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_lut3d_initialize_glsl_uniforms()");
    lut3d_params* p = (lut3d_params*)filter->data;
    /* Room for the longest name: 14 characters of prefix, up to 11 for the index and the
       terminator. */
    char name[48];
    snprintf(name, sizeof name, "lut3d_tex_%d", index);
    /* The first map has to take its unit before the second, because the run derives the second
       unit from this one. */
    p->unit = kil_texture_unit_take(program, name, unit);
    p->scale_location = kil_glsl_location(program, "tonemap_scale_%d", index);
    if (is_duo(filter)) {
        snprintf(name, sizeof name, "lut3d_dst_tex_%d", index);
        kil_texture_unit_take(program, name, unit);
        p->dissolve_location = kil_glsl_location(program, "lut3d_dissolve_%d", index);
    }
    return (int)kil_err(KIL_SUCCESS, "");
}

/* Both maps start as NULL from calloc, so a run fails until configure has supplied "map". Dissolve
   starts at 0, which shows the first map. A NULL filter is reported in the same way as a failed
   allocation. */
int kil_filter_lut3d_constructor(kil_filter_tag* filter) {
    lut3d_params* p = filter ? (lut3d_params*)calloc(1, sizeof *p) : NULL;
    if (!p)
        return (int)kil_err(KIL_FAILURE, "error allocating memory in kil_filter_lut3d_create()");
    p->unit = -1;
    p->scale_location = -1;
    p->dissolve_location = -1;
    filter->data = p;
    filter->configure = kil_filter_lut3d_configure;
    filter->run_ex = kil_filter_lut3d_run_ex;
    filter->declare_glsl_uniforms = kil_filter_lut3d_declare_glsl_uniforms;
    filter->declare_glsl_function = kil_filter_lut3d_declare_glsl_function;
    filter->invoke_glsl_function = kil_filter_lut3d_invoke_glsl_function;
    filter->initialize_glsl_uniforms = kil_filter_lut3d_initialize_glsl_uniforms;
    return KIL_SUCCESS;
}

/* Nothing differs at construction: the callbacks consult the filter's type when they run, and this
   function does not set it, so the creator of the filter must. */
int kil_filter_lut3d_duo_constructor(kil_filter_tag* filter) {
    return kil_filter_lut3d_constructor(filter);
}

/* Displacement maps and the displacement-map filters (types 25 and 26):
 * each output pixel fetched from the input at the offset its map pixel
 * gives; bilinear on the CPU, one bilinear fetch (25) or the Lanczos kernel
 * (26) in the shader. */
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <immintrin.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "kavro/kil/kil_displacementmap.h"
#include "kavro/kil/kil_filter.h"
#include "kavro/kil/kil_opengl.h"
#include "kil_pixel_band.h"
#include "kil_texture_units.h"

/* ---- maps ---- */

kil_displacementmap* kil_displacementmap_create(int32_t width, int32_t height, int32_t rowstride, float* pixels,
                                                int32_t upload) {
    /* A map pixel is two 32-bit floats, so a row takes at least width * 8 bytes: a map 100 pixels
       wide needs a rowstride of 800 or more. The product is taken in 64 bits so that a large width
       cannot wrap round and pass the test. */
    if (width <= 0 || height <= 0 || !pixels || (int64_t)rowstride < (int64_t)width * 8)
        return (kil_displacementmap*)kil_ptr(NULL, KIL_FAILURE, "invalid map in kil_displacementmap_create()");
    kil_displacementmap* map = (kil_displacementmap*)calloc(1, sizeof *map);
    if (!map)
        return (kil_displacementmap*)kil_ptr(NULL, KIL_FAILURE,
                                             "error allocating memory in kil_displacementmap_create()");
    kil_image_intrinsics desc;
    memset(&desc, 0, sizeof desc);
    kil_initialize_intrinsics(&desc);
    desc.width = width;
    desc.height = height;
    /* The first channel is the horizontal offset and the second the vertical one, as fractions of
       the input's width and height. */
    desc.channels = 2;
    desc.datatype = KIL_DATATYPE_FLOAT;
    desc.rowstride = rowstride;
    map->image = kil_image_create_empty(&desc);
    if (!map->image) {
        free(map);
        return NULL;
    }
    kil_image_buffersize(map->image);
    map->image->type = KIL_TYPE_IMAGE_2D;
    /* Attached without ownership until the map is complete: on failure the
     * pixels stay the caller's. */
    map->image->data = (uint8_t*)pixels;
    /* The short circuit keeps the order: the texture has to exist before the pixels are copied
       into it. Both steps need a current OpenGL context. */
    if (upload && map->image->texture == 0 &&
        (kil_opengl_texture_create(map->image) != KIL_SUCCESS ||
         kil_opengl_copy_cpu_to_gpu(map->image, map->image) != KIL_SUCCESS)) {
        /* The copy can fail after the texture was made, so the texture is deleted here, while the
           image that holds its name still exists. */
        if (map->image->texture != 0)
            kil_opengl_texture_destroy(map->image);
        kil_image_destroy(map->image);
        free(map);
        return (kil_displacementmap*)kil_ptr(NULL, KIL_FAILURE,
                                             "error uploading the map in kil_displacementmap_create()");
    }
    /* From here on the pixels belong to the image and the caller must not free them. */
    map->image->owner = 1;
    return (kil_displacementmap*)kil_ptr(map, KIL_SUCCESS, "");
}

/* Releases the texture, then the image, then the map, since each is reached through the next.
   Filters keep the bare pointer given under "dmap", so a map must not be destroyed while a filter
   may still run with it. */
int kil_displacementmap_destroy(kil_displacementmap* map) {
    if (!map)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_displacementmap_destroy()");
    if (map->image) {
        if (map->image->texture != 0)
            kil_opengl_texture_destroy(map->image);
        kil_image_destroy(map->image);
    }
    free(map);
    return (int)kil_err(KIL_SUCCESS, "");
}

/* ---- the filter ---- */

typedef struct displacementmap_params {
    kil_displacementmap* map; /* borrowed; key "dmap" */
    int32_t unit;             /* the map's texture unit */
} displacementmap_params;

/* Messages handed to kil_band_prepare() for its checks of the images. */
static const kil_band_texts kDisplacementTexts = {
    "NULL image in kil_filter_displacementmap_run_cpu()",
    "output image size smaller than input image size in kil_filter_displacementmap_run_cpu()",
    "ERROR pixel stride not supported in kil_filter_displacementmap_run_cpu()",
    "# channel not supported in kil_filter_displacementmap_run_cpu()"};

/* Stores the pointer itself, so the map has to outlive its use by the filter. A NULL value clears
   the map, after which both run functions report failure until another is set. Keys other than
   "dmap" are ignored and still return success. */
int kil_filter_displacementmap_configure(kil_filter_tag* filter, const char* key, void* value) {
    if (!filter || !filter->data || !key)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_displacementmap_configure()");
    if (strcmp(key, "dmap") == 0)
        ((displacementmap_params*)filter->data)->map = (kil_displacementmap*)value;
    return (int)kil_err(KIL_SUCCESS, "");
}

/* Whether the map's pixels cover every output pixel. */
static int map_covers(const kil_displacementmap* map, const kil_image* out) {
    /* A missing map or image gives 0. The map is read at the output pixel's own x and y without
       scaling, so it may be larger than the output but not smaller. A pixelstride of 8 means two
       packed floats, which the row loops index as m[2 * x] and m[2 * x + 1]. */
    const kil_image* m = map ? map->image : NULL;
    return m && m->data && m->channels == 2 && m->pixelstride == 8 && m->width >= out->width &&
           m->height >= out->height;
}

/* Two neighbouring 8-bit RGBA pixels as four floats each. */
static inline void load_pair8(const uint8_t* p, __m128* left, __m128* right) {
    /* Reads exactly 8 bytes, so the pixel to the right of p must exist. Interleaving with zero
       widens the unsigned bytes without changing their value: 200 becomes a 16-bit 200, then a
       32-bit 200, then 200.0f. */
    const __m128i zero = _mm_setzero_si128();
    const __m128i words = _mm_unpacklo_epi8(_mm_loadl_epi64((const __m128i*)(const void*)p), zero);
    *left = _mm_cvtepi32_ps(_mm_unpacklo_epi16(words, zero));
    *right = _mm_cvtepi32_ps(_mm_unpackhi_epi16(words, zero));
}

/* Lane k of v in every lane. */
#define KIL_LANE(v, k) _mm_shuffle_ps((v), (v), _MM_SHUFFLE((k), (k), (k), (k)))

/* Clamped (a value that is not a number becomes 0) and truncated. */
static inline __m128i to_int8_range(__m128 v) {
    /* The operand order matters: _mm_max_ps returns its second operand when either one is not a
       number, so zero has to stand second. Clamping first also keeps huge values out of the
       integer conversion. -3.0 gives 0, 127.9 gives 127 and 300.0 gives 255. */
    return _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(255.0f)));
}

/* The blend of one pixel's four neighbours, p its top-left one. */
static inline __m128 blend8(const uint8_t* p, size_t stride, __m128 w00, __m128 w01, __m128 w10, __m128 w11) {
    /* In the weights' names the first digit is the row and the second the column, so w01 belongs
       to the top right pixel. Each vector repeats one weight in its four lanes, which blends the
       four channels together. p needs a neighbour to its right and one below. */
    __m128 a, b, c, d;
    load_pair8(p, &a, &b);
    load_pair8(p + stride, &c, &d);
    /* Floating-point addition is not associative, so this order has to stay the same as in
       blend8_avx2() for both to round alike. */
    __m128 acc = _mm_mul_ps(w00, a);
    acc = _mm_add_ps(acc, _mm_mul_ps(w01, b));
    acc = _mm_add_ps(acc, _mm_mul_ps(w10, c));
    return _mm_add_ps(acc, _mm_mul_ps(w11, d));
}

/* One pixel through the general fetch. */
static inline __m128i single8(const kil_band* b, float sx, float sy) {
    /* Unlike blend8(), this also takes positions whose neighbours lie outside the input. */
    float v[4];
    kil_band_bilinear(b, sx, sy, v);
    return to_int8_range(_mm_loadu_ps(v));
}

/* An 8-bit row, four pixels a step: where all four have their neighbours
 * inside, the positions and weights are computed for the four at once and
 * each pixel is blended four channels at a time (the same arithmetic, in
 * the same order, as the general fetch); other pixels take the general
 * fetch. */
typedef __m128 (*blend8_fn)(const uint8_t* p, size_t stride, __m128 w00, __m128 w01, __m128 w10, __m128 w11);

/* Each caller passes a constant function as blend, and the forced inlining lets the compiler turn
   the pointer into a direct call inside a function built for the matching instruction set. m and
   out point to the start of their rows and are indexed by absolute column, not relative to col0. */
static inline __attribute__((always_inline)) void run_row_8bit(const kil_band* b, int32_t y, const float* m,
                                                               uint8_t* out, blend8_fn blend) {
    const int32_t w = b->in->width, h = b->in->height;
    const float fw = (float)w, fh = (float)h;
    const size_t stride = (size_t)b->in->rowstride;
    const __m128 vw = _mm_set1_ps(fw), vh = _mm_set1_ps(fh), one = _mm_set1_ps(1.0f);
    const __m128 zero = _mm_setzero_ps(), last_x = _mm_set1_ps((float)(w - 1)), last_y = _mm_set1_ps((float)(h - 1));
    const __m128 vy = _mm_set1_ps((float)y);
    int32_t x = b->col0;
    /* Testing x + 4 keeps a whole step inside the band; the up to three columns left over go to
       the last loop. */
    for (; x + 4 <= b->col1; x += 4) {
        /* m0 holds u0 v0 u1 v1 and m1 holds u2 v2 u3 v3; the two shuffles separate them into u0 to
           u3 and v0 to v3. */
        const __m128 m0 = _mm_loadu_ps(m + 2 * x), m1 = _mm_loadu_ps(m + 2 * x + 4);
        const __m128 u = _mm_shuffle_ps(m0, m1, _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 v = _mm_shuffle_ps(m0, m1, _MM_SHUFFLE(3, 1, 3, 1));
        const __m128 vx = _mm_set_ps((float)(x + 3), (float)(x + 2), (float)(x + 1), (float)x);
        /* The offset is scaled by the input's size and subtracted. With an input 640 wide, a map
           value of 0.25 at x = 200 fetches from 200 - 0.25 * 640 = 40. */
        const __m128 sx = _mm_sub_ps(vx, _mm_mul_ps(u, vw)), sy = _mm_sub_ps(vy, _mm_mul_ps(v, vh));
        /* The upper limits are exclusive: for an input 640 wide sx stays below 639, so its whole
           part is at most 638 and the right neighbour is at most the last column, 639. Comparisons
           with a value that is not a number are false, so such positions take the general fetch
           too. */
        const __m128 inside = _mm_and_ps(_mm_and_ps(_mm_cmpge_ps(sx, zero), _mm_cmplt_ps(sx, last_x)),
                                         _mm_and_ps(_mm_cmpge_ps(sy, zero), _mm_cmplt_ps(sy, last_y)));
        __m128i px[4];
        /* One pixel outside the limits sends all four to the general fetch. */
        if (_mm_movemask_ps(inside) == 0xF) {
            /* Truncation is the same as rounding down here, because the positions are known not to
               be negative. A position of 10.25 gives index 10, fx = 0.25 and gx = 0.75. */
            const __m128i xi = _mm_cvttps_epi32(sx), yi = _mm_cvttps_epi32(sy);
            const __m128 fx = _mm_sub_ps(sx, _mm_cvtepi32_ps(xi)), fy = _mm_sub_ps(sy, _mm_cvtepi32_ps(yi));
            const __m128 gx = _mm_sub_ps(one, fx), gy = _mm_sub_ps(one, fy);
            /* Apart from rounding the four weights add up to 1. With fx = 0.25 and fy = 0.5 they
               are w00 = 0.375, w01 = 0.125, w10 = 0.375 and w11 = 0.125. */
            const __m128 w00 = _mm_mul_ps(gx, gy), w01 = _mm_mul_ps(fx, gy);
            const __m128 w10 = _mm_mul_ps(gx, fy), w11 = _mm_mul_ps(fx, fy);
            int32_t cx[4], cy[4];
            _mm_storeu_si128((__m128i*)(void*)cx, xi);
            _mm_storeu_si128((__m128i*)(void*)cy, yi);
            const uint8_t* base = b->in->data;
/* A macro rather than a loop, because the lane number given to the shuffle has to be a
   compile-time constant. The byte offset is formed in size_t, so that it is not limited to the
   range of int32_t. */
#define KIL_PIXEL(k)                                                                                         \
    px[k] = to_int8_range(blend(base + (size_t)cy[k] * stride + 4 * (size_t)cx[k], stride, KIL_LANE(w00, k), \
                                KIL_LANE(w01, k), KIL_LANE(w10, k), KIL_LANE(w11, k)))
            KIL_PIXEL(0);
            KIL_PIXEL(1);
            KIL_PIXEL(2);
            KIL_PIXEL(3);
#undef KIL_PIXEL
        } else {
            float fsx[4], fsy[4];
            _mm_storeu_ps(fsx, sx);
            _mm_storeu_ps(fsy, sy);
            for (int k = 0; k < 4; ++k)
                px[k] = single8(b, fsx[k], fsy[k]);
        }
        /* The lanes already lie in 0 to 255, so the packs do not saturate; they narrow 32 bits to
           16 and then to 8, leaving pixels 0 to 3 in order as 16 bytes. */
        const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(px[0], px[1]), _mm_packs_epi32(px[2], px[3]));
        _mm_storeu_si128((__m128i*)(void*)(out + 4 * (size_t)x), packed);
    }
    /* The remaining columns one at a time. Four bytes are stored for each, so nothing at col1 or
       beyond is overwritten. */
    for (; x < b->col1; ++x) {
        const __m128i t = single8(b, (float)x - m[2 * x] * fw, (float)y - m[2 * x + 1] * fh);
        const int32_t bits = _mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(t, t), t));
        memcpy(out + 4 * (size_t)x, &bits, sizeof bits);
    }
}

/* The blend with the products of two neighbours at once; the sums are
 * taken in the same order as blend8's. */
__attribute__((target("avx2"))) static inline __m128 blend8_avx2(const uint8_t* p, size_t stride, __m128 w00,
                                                                 __m128 w01, __m128 w10, __m128 w11) {
    /* The 8 bytes loaded put the left pixel in the low half and the right one in the high half.
       _mm256_set_m128() takes the high half first, hence w01 before w00. */
    const __m256 top =
        _mm256_mul_ps(_mm256_set_m128(w01, w00),
                      _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_loadl_epi64((const __m128i*)(const void*)p))));
    const __m256 bottom = _mm256_mul_ps(
        _mm256_set_m128(w11, w10),
        _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_loadl_epi64((const __m128i*)(const void*)(p + stride)))));
    /* Adding top and bottom as whole 256-bit vectors would take fewer additions but could round
       differently, and the output would then depend on the processor. */
    __m128 acc = _mm_add_ps(_mm256_castps256_ps128(top), _mm256_extractf128_ps(top, 1));
    acc = _mm_add_ps(acc, _mm256_castps256_ps128(bottom));
    return _mm_add_ps(acc, _mm256_extractf128_ps(bottom, 1));
}

static void run_row_8bit_sse2(const kil_band* b, int32_t y, const float* m, uint8_t* out) {
    run_row_8bit(b, y, m, out, blend8);
}

/* Carries the same target as blend8_avx2(), so that the blend can be inlined here. It may be
   called only once the processor is known to have AVX2, which the run function tests. */
__attribute__((target("avx2"))) static void run_row_8bit_avx2(const kil_band* b, int32_t y, const float* m,
                                                              uint8_t* out) {
    run_row_8bit(b, y, m, out, blend8_avx2);
}

/* The map is checked after kil_band_prepare(), because the output image it is measured against
   comes from the prepared band. The loops stop before row1 and col1. */
int kil_filter_displacementmap_run_cpu(kil_filter_tag* filter, int32_t row0, int32_t row1, int32_t col0, int32_t col1) {
    if (!filter || !filter->data)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_displacementmap_run()");
    kil_band b;
    if (kil_band_prepare(filter, row0, row1, col0, col1, 1, &kDisplacementTexts, &b) != KIL_SUCCESS)
        return KIL_FAILURE;
    const kil_displacementmap* map = ((const displacementmap_params*)filter->data)->map;
    if (!map_covers(map, b.out))
        return (int)kil_err(KIL_FAILURE,
                            "displacement map missing or smaller than the output in "
                            "kil_filter_displacementmap_run_cpu()");
    const kil_image* mi = map->image;
    /* Offsets scale with the input's size, not with that of the map or the output. */
    const float fw = (float)b.in->width, fh = (float)b.in->height;
    for (int32_t y = b.row0; y < b.row1; ++y) {
        const float* m = (const float*)(const void*)(mi->data + (size_t)y * (size_t)mi->rowstride);
        uint8_t* out = kil_band_out_row(&b, y);
        /* element is the size of a channel in bytes. 8-bit rows have their own loops; wider
           channels go through the general fetch pixel by pixel. */
        if (b.element == 1) {
            if (__builtin_cpu_supports("avx2"))
                run_row_8bit_avx2(&b, y, m, out);
            else
                run_row_8bit_sse2(&b, y, m, out);
            continue;
        }
        for (int32_t x = b.col0; x < b.col1; ++x) {
            float acc[4];
            kil_band_bilinear(&b, (float)x - m[2 * x] * fw, (float)y - m[2 * x + 1] * fh, acc);
            for (int k = 0; k < 4; ++k)
                kil_element_put(out, 4 * (size_t)x + (size_t)k, b.element, acc[k], 0.0f);
        }
    }
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_displacementmap_run_opengl(kil_filter_tag* filter) {
    if (!filter || !filter->data)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_displacementmap_run_opengl()");
    const displacementmap_params* p = (const displacementmap_params*)filter->data;
    kil_image* map = p->map ? p->map->image : NULL;
    if (!map)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_displacementmap_run_opengl()");
    /* The unit was chosen by the initialize_glsl_uniforms function, which therefore has to run
       before this one. */
    if (kil_texture_unit_bind(map, map->texture != 0, p->unit, NULL) != KIL_SUCCESS)
        return KIL_FAILURE;
    /* The border setting goes to the texture bound to the active unit, so the map's unit is
       selected for the map and unit 0 for the rectangle texture. Unit 0 is left active at the end. */
    glActiveTexture(GL_TEXTURE0 + (GLenum)p->unit);
    kil_clamp_to_border(GL_TEXTURE_2D, kil_opaque_black);
    glActiveTexture(GL_TEXTURE0);
    kil_clamp_to_border(GL_TEXTURE_RECTANGLE, kil_opaque_black);
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_displacementmap_run_ex(kil_filter_tag* filter, int32_t row0, int32_t row1, int32_t col0, int32_t col1) {
    return kil_band_run_ex(filter, row0, row1, col0, col1, kil_filter_displacementmap_run_cpu,
                           kil_filter_displacementmap_run_opengl, "NULL object in kil_filter_displacementmap_run()");
}

/* The index keeps the sampler names of several such filters in one program apart. The initialize
   function builds the same name to find the uniform, so the two formats must change together. */
int kil_filter_displacementmap_declare_glsl_uniforms(kil_filter_tag* filter, int32_t index, char* buffer) {
    (void)filter;
    snprintf(buffer, KIL_GLSL_BUFFER_SIZE, "uniform sampler2D displacementmap_uv_%d;\n", index);
    return (int)kil_err(KIL_SUCCESS, "");
}

/* The source position of the pass's pixel: its centre less the map's
 * offset, both in input pixels. */
static const char kDisplacedUv[] =
    "    vec2 size = vec2(kWidth, kHeight);\n"
    "    vec2 uv = TexCoord - texture2D(displacementMap, TexCoord / size).rg * size;\n";

/* Dividing by size gives the 0 to 1 coordinates that a sampler2D takes, while image is read in
   pixels. The offset follows the CPU formula: a map value of 0.25 with kWidth 640 moves the fetch
   160 pixels to the left. */
int kil_filter_displacementmap_declare_glsl_function(kil_filter_tag* filter, char* buffer) {
    (void)filter;
    snprintf(buffer, KIL_GLSL_BUFFER_SIZE,
             "vec4 displacementmap_func(vec4 pixel, sampler2D displacementMap)\n{\n%s"
             "    return texture(image, uv);\n}\n",
             kDisplacedUv);
    return (int)kil_err(KIL_SUCCESS, "");
}

/* The result comes from image alone and replaces pixel. The sampler is an argument, so the
   function's text does not depend on the index. */
int kil_filter_displacementmap_invoke_glsl_function(kil_filter_tag* filter, int32_t index, char* buffer) {
    (void)filter;
    snprintf(buffer, KIL_GLSL_BUFFER_SIZE, "pixel = displacementmap_func(pixel, displacementmap_uv_%d);\n", index);
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_displacementmap_lanczos_declare_glsl_function(kil_filter_tag* filter, char* buffer) {
    (void)filter;
    /* A sampler of its own name: the geometric matrix's may share the pass. */
    kil_lanczos_sampler_text("displacementLanczosSample", buffer, KIL_GLSL_BUFFER_SIZE);
    /* The function is appended behind the sampler it calls, as GLSL wants a function declared
       before its use. Subtracting n from the size keeps both texts together within the buffer. */
    const size_t n = strlen(buffer);
    snprintf(buffer + n, KIL_GLSL_BUFFER_SIZE - n,
             "vec4 displacementmap_lanczos_func(vec4 pixel, sampler2D displacementMap)\n{\n%s"
             "    return displacementLanczosSample(uv);\n}\n",
             kDisplacedUv);
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_displacementmap_lanczos_invoke_glsl_function(kil_filter_tag* filter, int32_t index, char* buffer) {
    (void)filter;
    snprintf(buffer, KIL_GLSL_BUFFER_SIZE, "pixel = displacementmap_lanczos_func(pixel, displacementmap_uv_%d);\n",
             index);
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_displacementmap_initialize_glsl_uniforms(kil_filter_tag* filter, uint32_t program, int32_t index,
                                                        int32_t* next_texture_unit) {
    if (!filter || !filter->data || !next_texture_unit)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_displacementmap_initialize_glsl_uniforms()");
    /* Large enough: 19 characters of prefix, at most 11 for a 32-bit index and the terminator make
       31. */
    char name[48];
    snprintf(name, sizeof name, "displacementmap_uv_%d", index);
    ((displacementmap_params*)filter->data)->unit = kil_texture_unit_take(program, name, next_texture_unit);
    return (int)kil_err(KIL_SUCCESS, "");
}

/* filter->type has to be set before this call, as it selects the shader functions below. The
   zeroed parameters hold no map, so running fails until "dmap" is configured. */
int kil_filter_displacementmap_constructor(kil_filter_tag* filter) {
    displacementmap_params* p = filter ? (displacementmap_params*)calloc(1, sizeof *p) : NULL;
    if (!p)
        return (int)kil_err(KIL_FAILURE, "error allocating memory in kil_filter_displacementmap_constructor()");
    filter->data = p;
    filter->glsl_class = 2;
    /* An output pixel may read any input position, so writing into the input would feed changed
       pixels to later fetches. */
    filter->in_place = 0;
    filter->configure = kil_filter_displacementmap_configure;
    filter->run_ex = kil_filter_displacementmap_run_ex;
    filter->declare_glsl_uniforms = kil_filter_displacementmap_declare_glsl_uniforms;
    filter->initialize_glsl_uniforms = kil_filter_displacementmap_initialize_glsl_uniforms;
    /* The type changes only the shader text; the uniforms, the configuration and the run function
       are shared. */
    if (filter->type == KIL_FILTER_DISPLACEMENTMAP_LANCZOS) {
        filter->declare_glsl_function = kil_filter_displacementmap_lanczos_declare_glsl_function;
        filter->invoke_glsl_function = kil_filter_displacementmap_lanczos_invoke_glsl_function;
    } else {
        filter->declare_glsl_function = kil_filter_displacementmap_declare_glsl_function;
        filter->invoke_glsl_function = kil_filter_displacementmap_invoke_glsl_function;
    }
    return (int)kil_err(KIL_SUCCESS, "");
}

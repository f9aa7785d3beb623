/* Displacement maps and the displacement-map filters (types 25 and 26):
 * each output pixel fetched from the input at the offset its map pixel
 * gives; bilinear on the CPU, one bilinear fetch (25) or the Lanczos kernel
 * (26) in the shader. */
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <emmintrin.h>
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
    if (upload && map->image->texture == 0 &&
        (kil_opengl_texture_create(map->image) != KIL_SUCCESS ||
         kil_opengl_copy_cpu_to_gpu(map->image, map->image) != KIL_SUCCESS)) {
        if (map->image->texture != 0)
            kil_opengl_texture_destroy(map->image);
        kil_image_destroy(map->image);
        free(map);
        return (kil_displacementmap*)kil_ptr(NULL, KIL_FAILURE,
                                             "error uploading the map in kil_displacementmap_create()");
    }
    map->image->owner = 1;
    return (kil_displacementmap*)kil_ptr(map, KIL_SUCCESS, "");
}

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

static const kil_band_texts kDisplacementTexts = {
    "NULL image in kil_filter_displacementmap_run_cpu()",
    "output image size smaller than input image size in kil_filter_displacementmap_run_cpu()",
    "ERROR pixel stride not supported in kil_filter_displacementmap_run_cpu()",
    "# channel not supported in kil_filter_displacementmap_run_cpu()"};

int kil_filter_displacementmap_configure(kil_filter_tag* filter, const char* key, void* value) {
    if (!filter || !filter->data || !key)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_displacementmap_configure()");
    if (strcmp(key, "dmap") == 0)
        ((displacementmap_params*)filter->data)->map = (kil_displacementmap*)value;
    return (int)kil_err(KIL_SUCCESS, "");
}

/* Whether the map's pixels cover every output pixel. */
static int map_covers(const kil_displacementmap* map, const kil_image* out) {
    const kil_image* m = map ? map->image : NULL;
    return m && m->data && m->channels == 2 && m->pixelstride == 8 && m->width >= out->width &&
           m->height >= out->height;
}

/* One 8-bit RGBA pixel as four floats. */
static inline __m128 load_rgba8(const uint8_t* p) {
    int32_t bits;
    memcpy(&bits, p, sizeof bits);
    const __m128i zero = _mm_setzero_si128();
    return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(bits), zero), zero));
}

/* An 8-bit row: pixels whose four neighbours lie inside are blended four
 * channels at a time (the same arithmetic, in the same order, as the
 * general fetch); the others take the general fetch. */
static void run_row_8bit(const kil_band* b, int32_t y, const float* m, uint8_t* out) {
    const int32_t w = b->in->width, h = b->in->height;
    const float fw = (float)w, fh = (float)h;
    const size_t stride = (size_t)b->in->rowstride;
    const __m128 zero = _mm_setzero_ps(), top = _mm_set1_ps(255.0f);
    for (int32_t x = b->col0; x < b->col1; ++x) {
        const float sx = (float)x - m[2 * x] * fw, sy = (float)y - m[2 * x + 1] * fh;
        __m128 acc;
        if (sx >= 0.0f && sx < (float)(w - 1) && sy >= 0.0f && sy < (float)(h - 1)) {
            const int32_t x0 = (int32_t)sx, y0 = (int32_t)sy;
            const float fx = sx - (float)x0, fy = sy - (float)y0;
            const uint8_t* p = b->in->data + (size_t)y0 * stride + 4 * (size_t)x0;
            acc = _mm_mul_ps(_mm_set1_ps((1 - fx) * (1 - fy)), load_rgba8(p));
            acc = _mm_add_ps(acc, _mm_mul_ps(_mm_set1_ps(fx * (1 - fy)), load_rgba8(p + 4)));
            acc = _mm_add_ps(acc, _mm_mul_ps(_mm_set1_ps((1 - fx) * fy), load_rgba8(p + stride)));
            acc = _mm_add_ps(acc, _mm_mul_ps(_mm_set1_ps(fx * fy), load_rgba8(p + stride + 4)));
        } else {
            float v[4];
            kil_band_bilinear(b, sx, sy, v);
            acc = _mm_loadu_ps(v);
        }
        /* Clamped (a value that is not a number becomes 0), truncated. */
        const __m128i t = _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(acc, zero), top));
        const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(t, t), _mm_setzero_si128());
        const int32_t bits = _mm_cvtsi128_si32(packed);
        memcpy(out + 4 * (size_t)x, &bits, sizeof bits);
    }
}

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
    const float fw = (float)b.in->width, fh = (float)b.in->height;
    for (int32_t y = b.row0; y < b.row1; ++y) {
        const float* m = (const float*)(const void*)(mi->data + (size_t)y * (size_t)mi->rowstride);
        uint8_t* out = kil_band_out_row(&b, y);
        if (b.element == 1) {
            run_row_8bit(&b, y, m, out);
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
    if (kil_texture_unit_bind(map, map->texture != 0, p->unit, NULL) != KIL_SUCCESS)
        return KIL_FAILURE;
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

int kil_filter_displacementmap_declare_glsl_function(kil_filter_tag* filter, char* buffer) {
    (void)filter;
    snprintf(buffer, KIL_GLSL_BUFFER_SIZE,
             "vec4 displacementmap_func(vec4 pixel, sampler2D displacementMap)\n{\n%s"
             "    return texture(image, uv);\n}\n",
             kDisplacedUv);
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_displacementmap_invoke_glsl_function(kil_filter_tag* filter, int32_t index, char* buffer) {
    (void)filter;
    snprintf(buffer, KIL_GLSL_BUFFER_SIZE, "pixel = displacementmap_func(pixel, displacementmap_uv_%d);\n", index);
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_displacementmap_lanczos_declare_glsl_function(kil_filter_tag* filter, char* buffer) {
    (void)filter;
    /* A sampler of its own name: the geometric matrix's may share the pass. */
    kil_lanczos_sampler_text("displacementLanczosSample", buffer, KIL_GLSL_BUFFER_SIZE);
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
    char name[48];
    snprintf(name, sizeof name, "displacementmap_uv_%d", index);
    ((displacementmap_params*)filter->data)->unit = kil_texture_unit_take(program, name, next_texture_unit);
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_displacementmap_constructor(kil_filter_tag* filter) {
    displacementmap_params* p = filter ? (displacementmap_params*)calloc(1, sizeof *p) : NULL;
    if (!p)
        return (int)kil_err(KIL_FAILURE, "error allocating memory in kil_filter_displacementmap_constructor()");
    filter->data = p;
    filter->glsl_class = 2;
    filter->in_place = 0;
    filter->configure = kil_filter_displacementmap_configure;
    filter->run_ex = kil_filter_displacementmap_run_ex;
    filter->declare_glsl_uniforms = kil_filter_displacementmap_declare_glsl_uniforms;
    filter->initialize_glsl_uniforms = kil_filter_displacementmap_initialize_glsl_uniforms;
    if (filter->type == KIL_FILTER_DISPLACEMENTMAP_LANCZOS) {
        filter->declare_glsl_function = kil_filter_displacementmap_lanczos_declare_glsl_function;
        filter->invoke_glsl_function = kil_filter_displacementmap_lanczos_invoke_glsl_function;
    } else {
        filter->declare_glsl_function = kil_filter_displacementmap_declare_glsl_function;
        filter->invoke_glsl_function = kil_filter_displacementmap_invoke_glsl_function;
    }
    return (int)kil_err(KIL_SUCCESS, "");
}

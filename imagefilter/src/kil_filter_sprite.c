/* Sprite filters (types 54 and 55): a second image placed over the input
 * through a 3 x 3 matrix in normalised coordinates, composited with its
 * alpha scaled by an amount. On the GPU the sprite is a two-dimensional
 * texture sampled bilinearly (54) or with the Lanczos kernel (55); the CPU
 * form of both samples bilinearly. */
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "kavro/kil/kil_filter.h"
#include "kavro/kil/kil_opengl.h"
#include "kil_pixel_band.h"

typedef struct sprite_params {
    kil_image* sprite; /* borrowed */
    float amount;
    float matrix[9]; /* row-major */
    int32_t unit;    /* texture unit, -1 until the uniforms are initialised */
    int32_t matrix_location;
    int32_t amount_location;
} sprite_params;

static const kil_band_texts kSpriteTexts = {
    "NULL image in kil_filter_sprite_run_cpu()",
    "output image size smaller than input image size in kil_filter_sprite_run_cpu()",
    "ERROR pixel stride not supported in kil_filter_sprite_run_cpu()",
    "channel count not supported in kil_filter_sprite_run_cpu()"};

int kil_filter_sprite_configure(kil_filter_tag* filter, const char* key, void* value) {
    if (!filter || !filter->data || !key)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_sprite_configure()");
    sprite_params* p = (sprite_params*)filter->data;
    if (strcmp(key, "matrix") == 0 && value)
        memcpy(p->matrix, value, sizeof p->matrix);
    else if (strcmp(key, "amount") == 0 && value)
        memcpy(&p->amount, value, sizeof p->amount);
    else if (strcmp(key, "sprite") == 0)
        p->sprite = (kil_image*)value;
    return (int)kil_err(KIL_SUCCESS, "");
}

/* The sprite's bilinear sample at (sx, sy) in sprite pixels, whose pixel
 * centres lie at half-integers (as a texture's do); neighbours outside the
 * sprite count as 0. Integer samples are clamped to their range. */
static void sample_sprite(const kil_image* s, int32_t size, float sx, float sy, float top, float out[4]) {
    for (int k = 0; k < 4; ++k)
        out[k] = 0.0f;
    const float fx = sx - 0.5f, fy = sy - 0.5f;
    /* Any neighbour inside needs -1 <= f < size; this also keeps positions
     * that are not finite outside. */
    if (!(fx >= -1.0f && fx < (float)s->width && fy >= -1.0f && fy < (float)s->height))
        return;
    const float x0f = floorf(fx), y0f = floorf(fy);
    const int32_t x0 = (int32_t)x0f, y0 = (int32_t)y0f;
    const float tx = fx - x0f, ty = fy - y0f;
    const float weight[4] = {(1 - tx) * (1 - ty), tx * (1 - ty), (1 - tx) * ty, tx * ty};
    for (int n = 0; n < 4; ++n) {
        const int32_t px = x0 + (n & 1), py = y0 + (n >> 1);
        if (px < 0 || px >= s->width || py < 0 || py >= s->height)
            continue;
        const uint8_t* row = s->data + (size_t)py * (size_t)s->rowstride;
        for (int k = 0; k < 4; ++k)
            out[k] += weight[n] * kil_element_get(row, 4 * (size_t)px + (size_t)k, size);
    }
    if (size != 4)
        for (int k = 0; k < 4; ++k)
            out[k] = out[k] < 0.0f ? 0.0f : out[k] > top ? top : out[k];
}

int kil_filter_sprite_run_cpu(kil_filter_tag* filter, int32_t row0, int32_t row1, int32_t col0, int32_t col1) {
    if (!filter || !filter->data)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_sprite_run()");
    const sprite_params* p = (const sprite_params*)filter->data;
    const kil_image* s = p->sprite;
    if (!s || !s->data)
        return (int)kil_err(KIL_FAILURE, kSpriteTexts.null_image);
    kil_band b;
    if (kil_band_prepare(filter, row0, row1, col0, col1, 1, &kSpriteTexts, &b) != KIL_SUCCESS)
        return KIL_FAILURE;
    /* The sprite is sampled within its own size; it only has to share the
     * input's pixel layout. */
    if (s->channels != 4 || s->pixelstride != 4 * b.element)
        return (int)kil_err(KIL_FAILURE, "sprite image does not match the input in kil_filter_sprite_run_cpu()");
    const int32_t size = b.element;
    const float top = size == 1 ? 255.0f : size == 2 ? 65535.0f : 1.0f;
    const float* m = p->matrix;
    const float w = (float)b.in->width, h = (float)b.in->height;
    for (int32_t y = b.row0; y < b.row1; ++y) {
        const uint8_t* in = kil_band_in_row(&b, y);
        uint8_t* out = kil_band_out_row(&b, y);
        const float v = ((float)y + 0.5f) / h;
        for (int32_t x = b.col0; x < b.col1; ++x) {
            /* Pixel centres, as the shader's TexCoord. */
            const float u = ((float)x + 0.5f) / w;
            const float sx = (m[0] * u + m[1] * v + m[2]) * (float)s->width;
            const float sy = (m[3] * u + m[4] * v + m[5]) * (float)s->height;
            float sample[4];
            sample_sprite(s, size, sx, sy, top, sample);
            const float a = sample[3] / top * p->amount;
            const size_t at = 4 * (size_t)x;
            for (int k = 0; k < 3; ++k)
                kil_element_put(out, at + (size_t)k, size,
                                kil_element_get(in, at + (size_t)k, size) * (1.0f - a) + sample[k] * a, 0.0f);
            kil_element_put(out, at + 3, size, kil_element_get(in, at + 3, size), 0.0f);
        }
    }
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_sprite_run_opengl(kil_filter_tag* filter) {
    const char* null_text = "NULL object in kil_filter_sprite_prepare_opengl()";
    if (!filter || !filter->data)
        return (int)kil_err(KIL_FAILURE, null_text);
    const sprite_params* p = (const sprite_params*)filter->data;
    kil_image* s = p->sprite;
    if (!s)
        return (int)kil_err(KIL_FAILURE, null_text);
    /* The shader samples a two-dimensional texture: a rectangle texture
     * would not bind on that target. */
    if (s->type != KIL_TYPE_IMAGE_2D)
        return (int)kil_err(KIL_FAILURE, "sprite is not a two-dimensional image in kil_filter_sprite_prepare_opengl()");
    glUniformMatrix3fv(p->matrix_location, 1, GL_FALSE, p->matrix);
    glUniform1f(p->amount_location, p->amount);
    static const float kBorder[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    /* On the sprite's own unit: making and filling the texture unbinds the
     * targets of the active unit, and unit 0 holds the pass input. */
    glActiveTexture(GL_TEXTURE0 + (GLenum)(p->unit < 0 ? 0 : p->unit));
    if (s->texture == 0) {
        int made = kil_opengl_texture_create(s) == KIL_SUCCESS && s->texture != 0;
        if (!made || (s->data && kil_opengl_copy_cpu_to_gpu(s, s) != KIL_SUCCESS)) {
            glActiveTexture(GL_TEXTURE0);
            return (int)kil_err(KIL_FAILURE, "error creating the sprite texture in kil_filter_sprite_prepare_opengl()");
        }
    }
    glBindTexture(GL_TEXTURE_2D, s->texture);
    kil_clamp_to_border(GL_TEXTURE_2D, kBorder);
    glActiveTexture(GL_TEXTURE0);
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_sprite_run_ex(kil_filter_tag* filter, int32_t row0, int32_t row1, int32_t col0, int32_t col1) {
    return kil_band_run_ex(filter, row0, row1, col0, col1, kil_filter_sprite_run_cpu, kil_filter_sprite_run_opengl,
                           "NULL object in kil_filter_sprite_run()");
}

int kil_filter_sprite_declare_glsl_uniforms(kil_filter_tag* filter, int32_t index, char* buffer) {
    (void)filter;
    snprintf(buffer, KIL_GLSL_BUFFER_SIZE,
             "uniform sampler2D sprite_tex_%d;\n    uniform mat3 sprite_mat_%d;\n    uniform float sprite_amount_%d;\n",
             index, index, index);
    return (int)kil_err(KIL_SUCCESS, "");
}

/* Writes a sprite function: name, the statement reading "src" at "uv",
 * then the composite both types share. */
static void sprite_function_text(const char* name, const char* sample, char* buffer, size_t size) {
    snprintf(buffer, size,
             "vec4 %s(vec4 pixel, sampler2D s, mat3 m, float amount)\n{\n"
             "    vec3 uv = vec3(TexCoord.x / kWidth, TexCoord.y / kHeight, 1.0) * m;\n"
             "    vec4 src = %s;\n"
             "    src.a *= amount;\n"
             "    vec4 result;\n"
             "    result.rgb = pixel.rgb * (1.0 - src.a) + src.rgb * src.a;\n"
             "    result.a = pixel.a;\n"
             "    return result;\n}\n",
             name, sample);
}

int kil_filter_sprite_declare_glsl_function(kil_filter_tag* filter, char* buffer) {
    (void)filter;
    sprite_function_text("sprite", "texture2D(s, uv.xy).RGBA_SWIZZLE", buffer, KIL_GLSL_BUFFER_SIZE);
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_sprite_invoke_glsl_function(kil_filter_tag* filter, int32_t index, char* buffer) {
    (void)filter;
    snprintf(buffer, KIL_GLSL_BUFFER_SIZE, "pixel = sprite(pixel, sprite_tex_%d, sprite_mat_%d, sprite_amount_%d);\n",
             index, index, index);
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_sprite_lanczos_declare_glsl_function(kil_filter_tag* filter, char* buffer) {
    (void)filter;
    /* The kernel's taps step by input pixels, normalised by the pass size. */
    kil_lanczos_sampler_text_ex("spriteLanczosSample", "sampler2D s, ", "s", "vec2(1.0 / kWidth, 1.0 / kHeight)",
                                buffer, KIL_GLSL_BUFFER_SIZE);
    const size_t n = strlen(buffer);
    sprite_function_text("spriteLanczos", "spriteLanczosSample(s, uv.xy)", buffer + n, KIL_GLSL_BUFFER_SIZE - n);
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_sprite_lanczos_invoke_glsl_function(kil_filter_tag* filter, int32_t index, char* buffer) {
    (void)filter;
    snprintf(buffer, KIL_GLSL_BUFFER_SIZE,
             "pixel = spriteLanczos(pixel, sprite_tex_%d, sprite_mat_%d, sprite_amount_%d);\n", index, index, index);
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_sprite_initialize_glsl_uniforms(kil_filter_tag* filter, uint32_t program, int32_t index,
                                               int32_t* next_texture_unit) {
    if (!filter || !filter->data || !next_texture_unit)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_sprite_initialize_glsl_uniforms()");
    sprite_params* p = (sprite_params*)filter->data;
    p->matrix_location = kil_glsl_location(program, "sprite_mat_%d", index);
    p->amount_location = kil_glsl_location(program, "sprite_amount_%d", index);
    p->unit = (*next_texture_unit)++;
    glUniform1i(kil_glsl_location(program, "sprite_tex_%d", index), p->unit);
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_sprite_constructor(kil_filter_tag* filter) {
    sprite_params* p = filter ? (sprite_params*)calloc(1, sizeof *p) : NULL;
    if (!p)
        return (int)kil_err(KIL_FAILURE, "error allocating memory in kil_filter_sprite_constructor()");
    p->amount = 1.0f;
    p->matrix[0] = p->matrix[4] = p->matrix[8] = 1.0f;
    p->unit = -1;
    p->matrix_location = -1;
    p->amount_location = -1;
    filter->data = p;
    /* It samples the sprite at other positions than the pixel it writes. */
    filter->glsl_class = 2;
    filter->in_place = 0;
    filter->configure = kil_filter_sprite_configure;
    filter->run_ex = kil_filter_sprite_run_ex;
    filter->declare_glsl_uniforms = kil_filter_sprite_declare_glsl_uniforms;
    filter->initialize_glsl_uniforms = kil_filter_sprite_initialize_glsl_uniforms;
    if (filter->type == KIL_FILTER_SPRITE_LANCZOS) {
        filter->declare_glsl_function = kil_filter_sprite_lanczos_declare_glsl_function;
        filter->invoke_glsl_function = kil_filter_sprite_lanczos_invoke_glsl_function;
    } else {
        filter->declare_glsl_function = kil_filter_sprite_declare_glsl_function;
        filter->invoke_glsl_function = kil_filter_sprite_invoke_glsl_function;
    }
    return (int)kil_err(KIL_SUCCESS, "");
}

/* The stereo filter (types 56 to 67): the two views of a stereo pair
 * combined into one picture, the left view being the pass's own pixel and
 * the right view the background image ("bg", bound to texture unit 1 by the
 * filter's OpenGL run). Anaglyphs in colour and grey, the optimised red-cyan
 * anaglyph, interleaved rows, onion skin, difference, over-under and side by
 * side. The filter exists only as a shader: its CPU run does nothing. */
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "kavro/kil/kil_filter.h"
#include "kil_pixel_band.h"

/* The optimised red-cyan weights in 1/1024: rows red, green, blue of the
 * output; columns L.r, L.g, L.b, R.r, R.g, R.b. */
static const int kOptimizedWeights[3][6] = {
    {-44, -90, -2, 467, 513, 180},
    {387, 751, -18, -41, -39, -16},
    {-74, -116, 1256, -15, -22, -5},
};

/* The text common to every variant, then the combination of one code. The
 * over-under and side-by-side codes work in whole pixels: a fragment's
 * pixel is floor(TexCoord), and the pixel it reads is sampled at its
 * centre, so that no coordinate lands on a texel boundary. */
static const char kCommonText[] =
    "uniform sampler2DRect bgTexture;\n"
    "vec4 toRgba2(vec4 p)\n{\n    return p.SWIZZLE_RGBA;\n}\n"
    "float stereoLum(vec4 p)\n{\n    return p.r * 0.3 + p.g * 0.59 + p.b * 0.11;\n}\n"
    "vec4 stereo(vec4 pixel)\n{\n"
    "    vec4 L = pixel;\n"
    "    vec4 R = toRgba2(texture2DRect(bgTexture, TexCoord));\n"
    "    float A = max(L.a, R.a);\n";

static const char* combination(kil_filter_type type) {
    switch (type) {
        case 56:
            return "    return vec4(L.r, R.g, R.b, A);\n";
        case 57:
            return "    return vec4(stereoLum(L), stereoLum(R), stereoLum(R), A);\n";
        case 59:
            return "    return vec4(R.r, R.g, L.b, A);\n";
        case 60:
            return "    return vec4(stereoLum(R), stereoLum(R), stereoLum(L), A);\n";
        case 61:
            return "    return vec4(R.r, L.g, R.b, A);\n";
        case 62:
            return "    return vec4(stereoLum(R), stereoLum(L), stereoLum(R), A);\n";
        case 63:
            return "    return (int(floor(TexCoord.y)) & 1) == 1 ? L : R;\n";
        case 64:
            return "    return vec4((L.rgb + R.rgb) * 0.5, A);\n";
        case 65:
            return "    return vec4(0.5 + L.rgb - R.rgb, A);\n";
        case 66:
            return "    vec2 P = floor(TexCoord);\n"
                   "    if (TexCoord.y > kHeight * 0.5)\n"
                   "        return toRgba2(texture2DRect(image, floor((P - vec2(0.0, kHeight * 0.5)) * "
                   "vec2(1.0, 2.0)) + 0.5));\n"
                   "    return toRgba2(texture2DRect(bgTexture, P * vec2(1.0, 2.0) + 0.5));\n";
        case 67:
            return "    vec2 P = floor(TexCoord);\n"
                   "    if (TexCoord.x > kWidth * 0.5)\n"
                   "        return toRgba2(texture2DRect(image, floor((P - vec2(kWidth * 0.5, 0.0)) * "
                   "vec2(2.0, 1.0)) + 0.5));\n"
                   "    return toRgba2(texture2DRect(bgTexture, P * vec2(2.0, 1.0) + 0.5));\n";
        default:
            return NULL;
    }
}

int kil_filter_stereo_configure(kil_filter_tag* filter, const char* key, void* value) {
    (void)key;
    (void)value;
    if (!filter || !filter->data)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_stereo_configure()");
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_stereo_run_cpu(kil_filter_tag* filter, int32_t r0, int32_t r1, int32_t c0, int32_t c1) {
    (void)filter;
    (void)r0;
    (void)r1;
    (void)c0;
    (void)c1;
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_stereo_run_opengl(kil_filter_tag* filter) {
    if (!filter || !filter->data)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_stereo_run_opengl()");
    /* Without a right view there is nothing to combine; the last error is
     * left as it was. */
    if (!filter->bg)
        return KIL_FAILURE;
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(filter->bg->target ? filter->bg->target : GL_TEXTURE_RECTANGLE, filter->bg->texture);
    glActiveTexture(GL_TEXTURE0);
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_stereo_run_ex(kil_filter_tag* filter, int32_t r0, int32_t r1, int32_t c0, int32_t c1) {
    if (!filter)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_stereo_run()");
    return kil_band_run_ex(filter, r0, r1, c0, c1, kil_filter_stereo_run_cpu, kil_filter_stereo_run_opengl,
                           "NULL object in kil_filter_stereo_run()");
}

int kil_filter_stereo_declare_glsl_uniforms(kil_filter_tag* filter, int32_t index, char* buffer) {
    (void)filter;
    (void)index;
    buffer[0] = '\0';
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_stereo_declare_glsl_function(kil_filter_tag* filter, char* buffer) {
    if (!filter || !filter->data)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_stereo_declare_glsl_function()");
    if (filter->type == 58) {
        /* The weights go into the text with "%f", six decimals. */
        char mix[3][160];
        static const char* const kChannel[3] = {"r", "g", "b"};
        for (int c = 0; c < 3; ++c) {
            const int* w = kOptimizedWeights[c];
            snprintf(mix[c], sizeof mix[c],
                     "    float %s = L.r * %f + L.g * %f + L.b * %f + R.r * %f + R.g * %f + R.b * %f;\n", kChannel[c],
                     w[0] / 1024.0, w[1] / 1024.0, w[2] / 1024.0, w[3] / 1024.0, w[4] / 1024.0, w[5] / 1024.0);
        }
        snprintf(buffer, KIL_GLSL_BUFFER_SIZE, "%s%s%s%s    return vec4(r, g, b, A);\n}\n", kCommonText, mix[0], mix[1],
                 mix[2]);
        return (int)kil_err(KIL_SUCCESS, "");
    }
    const char* body = combination(filter->type);
    snprintf(buffer, KIL_GLSL_BUFFER_SIZE, "%s%s}\n", kCommonText, body ? body : "    return L;\n");
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_stereo_invoke_glsl_function(kil_filter_tag* filter, int32_t index, char* buffer) {
    (void)filter;
    (void)index;
    snprintf(buffer, KIL_GLSL_BUFFER_SIZE, "pixel = stereo(pixel);\n");
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_stereo_initialize_glsl_uniforms(kil_filter_tag* filter, uint32_t program, int32_t index,
                                               int32_t* next_texture_unit) {
    (void)index;
    (void)next_texture_unit;
    if (!filter || !filter->data)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_stereo_initialize_glsl_uniforms()");
    glUniform1i(glGetUniformLocation(program, "bgTexture"), 1);
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_stereo_constructor(kil_filter_tag* filter) {
    if (!filter)
        return (int)kil_err(KIL_FAILURE, "error allocating memory in kil_filter_stereo_create()");
    filter->glsl_class = 0;
    filter->configure = kil_filter_stereo_configure;
    filter->run_ex = kil_filter_stereo_run_ex;
    filter->declare_glsl_uniforms = kil_filter_stereo_declare_glsl_uniforms;
    filter->declare_glsl_function = kil_filter_stereo_declare_glsl_function;
    filter->invoke_glsl_function = kil_filter_stereo_invoke_glsl_function;
    filter->initialize_glsl_uniforms = kil_filter_stereo_initialize_glsl_uniforms;
    /* No parameters: a placeholder word whose presence the checks test. */
    uint64_t* placeholder = (uint64_t*)calloc(1, sizeof *placeholder);
    if (!placeholder)
        return (int)kil_err(KIL_FAILURE, "error allocating memory in kil_filter_stereo_create()");
    filter->data = placeholder;
    return (int)kil_err(KIL_SUCCESS, "");
}

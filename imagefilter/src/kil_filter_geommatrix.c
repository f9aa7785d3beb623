/* Geometric matrix (types 27 and 28): each output pixel resampled from the
 * input position an affine 3 x 3 matrix gives; bilinear on the CPU, one
 * bilinear fetch (27) or a 17-tap Lanczos kernel (28) in the shader. */
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "kavro/kil/kil_filter.h"
#include "kil_pixel_band.h"

typedef struct geommatrix_params {
    /* Maps output positions to input positions, in pixels. To move the picture 10 pixels to the
       right, matrix[2] is therefore -10: output column 10 then reads input column 0. The third row
       has no effect on the result, as no perspective division is done. */
    float matrix[9]; /* row-major */
    int32_t location;
} geommatrix_params;

static const kil_band_texts kGeomTexts = {
    "NULL image in kil_filter_geommatrix_run_cpu()",
    "output image size smaller than input image size in kil_filter_geommatrix_run_cpu()",
    "ERROR pixel stride not supported in kil_filter_geommatrix_run_cpu()",
    "ERROR pixel stride not supported in kil_filter_geommatrix_run_cpu()"};

int kil_filter_geommatrix_configure(kil_filter_tag* filter, const char* key, void* value) {
    if (!filter || !filter->data || !key)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_geommatrix_configure()");
    /* The value must point to nine floats in row order. Any other key, or a null value, leaves the
       matrix as it was and returns success. */
    if (strcmp(key, "matrix") == 0 && value)
        memcpy(((geommatrix_params*)filter->data)->matrix, value, 9 * sizeof(float));
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_geommatrix_run_cpu(kil_filter_tag* filter, int32_t row0, int32_t row1, int32_t col0, int32_t col1) {
    if (!filter || !filter->data)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_geommatrix_run()");
    kil_band b;
    if (kil_band_prepare(filter, row0, row1, col0, col1, 1, &kGeomTexts, &b) != KIL_SUCCESS)
        return KIL_FAILURE;
    const float* m = ((const geommatrix_params*)filter->data)->matrix;
    const int32_t size = b.element;
    for (int32_t y = b.row0; y < b.row1; ++y) {
        uint8_t* out = kil_band_out_row(&b, y);
        for (int32_t x = b.col0; x < b.col1; ++x) {
            /* Pixel centres map to pixel centres, as in the shader. */
            float cx = (float)x + 0.5f, cy = (float)y + 0.5f;
            /* The half added before the matrix and removed after it keeps scaling aligned to pixel
               centres. With matrix[0] = 0.5 and no shift, column 3 gives 3.5 * 0.5 - 0.5 = 1.25, a
               blend of columns 1 and 2. With the identity matrix, column 3 gives exactly 3. */
            float sx = m[0] * cx + m[1] * cy + m[2] - 0.5f;
            float sy = m[3] * cx + m[4] * cy + m[5] - 0.5f;
            float acc[4];
            kil_band_bilinear(&b, sx, sy, acc);
            for (int k = 0; k < 4; ++k)
                kil_element_put(out, 4 * (size_t)x + (size_t)k, size, acc[k], 0.0f);
        }
    }
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_geommatrix_run_opengl(kil_filter_tag* filter) {
    if (!filter || !filter->data)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_geommatrix_prepare_opengl()");
    const geommatrix_params* p = (const geommatrix_params*)filter->data;
    /* Without transposition OpenGL reads each stored row as a column. The shader makes up for this
       by multiplying the vector from the left, which takes dot products with those columns.
       Changing only one of the two would apply the transposed matrix. */
    glUniformMatrix3fv(p->location, 1, GL_FALSE, p->matrix);
    kil_clamp_to_border(GL_TEXTURE_RECTANGLE, kil_opaque_black);
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_geommatrix_run_ex(kil_filter_tag* filter, int32_t row0, int32_t row1, int32_t col0, int32_t col1) {
    return kil_band_run_ex(filter, row0, row1, col0, col1, kil_filter_geommatrix_run_cpu,
                           kil_filter_geommatrix_run_opengl, "NULL object in kil_filter_geommatrix_run()");
}

int kil_filter_geommatrix_declare_glsl_uniforms(kil_filter_tag* filter, int32_t index, char* buffer) {
    (void)filter;
    snprintf(buffer, KIL_GLSL_BUFFER_SIZE, "uniform mat3 geommatrix_%d;", index);
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_geommatrix_declare_glsl_function(kil_filter_tag* filter, char* buffer) {
    (void)filter;
    snprintf(buffer, KIL_GLSL_BUFFER_SIZE,
             "vec4 geommatrix(vec4 pixel, mat3 m)\n{\n"
             "    vec3 uv = vec3(TexCoord.x, TexCoord.y, 1.0) * m;\n"
             "    return texture(image, uv.xy);\n}\n");
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_geommatrix_invoke_glsl_function(kil_filter_tag* filter, int32_t index, char* buffer) {
    (void)filter;
    snprintf(buffer, KIL_GLSL_BUFFER_SIZE, "pixel = geommatrix(pixel, geommatrix_%d);\n", index);
    return (int)kil_err(KIL_SUCCESS, "");
}

static double sinc(double t) {
    const double pi = 3.141592653589793;
    /* The limit at zero is 1; computing it directly would divide zero by zero. */
    return t == 0.0 ? 1.0 : sin(pi * t) / (pi * t);
}

/* Writes a GLSL sampling function with its weights precomputed. Extra parameters are printed
   directly before vec2 uv, so a non-empty string must end with its own comma. A null scale leaves
   the tap offsets in pixels; otherwise each offset is multiplied by that expression. */
int kil_lanczos_sampler_text_ex(const char* name, const char* parameters, const char* sampler, const char* scale,
                                char* buffer, size_t size) {
    static const double kTaps[4] = {-1.5, -0.5, 0.5, 1.5};
    double weight[4][4], sum = 0.0;
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) {
            /* Separable Lanczos weight with a window of 3. Along one axis, a tap at 0.5 weighs
               about 0.608 and a tap at 1.5 about -0.135. */
            weight[j][i] = sinc(kTaps[i]) * sinc(kTaps[i] / 3.0) * sinc(kTaps[j]) * sinc(kTaps[j] / 3.0);
            sum += weight[j][i];
        }
    /* The centre tap takes what the 16 others leave, about 0.106, so the weights add up to 1 and
       flat areas keep their brightness. */
    int n = snprintf(buffer, size, "vec4 %s(%svec2 uv)\n{\n    vec4 c = %f * texture(%s, uv);\n", name, parameters,
                     1.0 - sum, sampler);
    /* snprintf returns the length it wanted to write, so n can reach size or more when text is
       cut. The checks stop the loops before size - n wraps around to a huge value. */
    for (int j = 0; j < 4 && n >= 0 && (size_t)n < size; ++j)
        for (int i = 0; i < 4 && n >= 0 && (size_t)n < size; ++i)
            n += snprintf(buffer + n, size - (size_t)n, "    c += %f * texture(%s, uv + vec2(%.1f, %.1f)%s%s);\n",
                          weight[j][i], sampler, kTaps[i], kTaps[j], scale ? " * " : "", scale ? scale : "");
    if (n >= 0 && (size_t)n < size)
        snprintf(buffer + n, size - (size_t)n, "    return c;\n}\n");
    return KIL_SUCCESS;
}

int kil_lanczos_sampler_text(const char* name, char* buffer, size_t size) {
    return kil_lanczos_sampler_text_ex(name, "", "image", NULL, buffer, size);
}

int kil_filter_geommatrix_lanczos_declare_glsl_function(kil_filter_tag* filter, char* buffer) {
    (void)filter;
    int n = 0;
    kil_lanczos_sampler_text("lanczosSample", buffer, KIL_GLSL_BUFFER_SIZE);
    /* GLSL needs a function declared before it is called, so the sampler comes first and the
       caller is appended at its terminator, within the space left. */
    n = (int)strlen(buffer);
    snprintf(buffer + n, KIL_GLSL_BUFFER_SIZE - (size_t)n,
             "vec4 geommatrixLanczos(vec4 pixel, mat3 m)\n{\n"
             "    vec3 uv = vec3(TexCoord.x, TexCoord.y, 1.0) * m;\n"
             "    return lanczosSample(uv.xy);\n}\n");
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_geommatrix_lanczos_invoke_glsl_function(kil_filter_tag* filter, int32_t index, char* buffer) {
    (void)filter;
    snprintf(buffer, KIL_GLSL_BUFFER_SIZE, "pixel = geommatrixLanczos(pixel, geommatrix_%d);\n", index);
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_geommatrix_initialize_glsl_uniforms(kil_filter_tag* filter, uint32_t program, int32_t index,
                                                   int32_t* unit) {
    (void)unit;
    if (!filter || !filter->data)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_geommatrix_initialize_glsl_uniforms()");
    ((geommatrix_params*)filter->data)->location = kil_glsl_location(program, "geommatrix_%d", index);
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_geommatrix_constructor(kil_filter_tag* filter) {
    geommatrix_params* p = filter ? (geommatrix_params*)calloc(1, sizeof *p) : NULL;
    if (!p)
        return (int)kil_err(KIL_FAILURE, "error allocating memory in kil_filter_geommatrix_constructor()");
    /* The rest is zero from calloc, which makes this the identity: a new filter reproduces its
       input. */
    p->matrix[0] = p->matrix[4] = p->matrix[8] = 1.0f;
    p->location = -1;
    filter->data = p;
    filter->glsl_class = 2;
    /* A pixel may read from anywhere in the input, so the output must not overwrite it. */
    filter->in_place = 0;
    filter->configure = kil_filter_geommatrix_configure;
    filter->run_ex = kil_filter_geommatrix_run_ex;
    filter->declare_glsl_uniforms = kil_filter_geommatrix_declare_glsl_uniforms;
    filter->initialize_glsl_uniforms = kil_filter_geommatrix_initialize_glsl_uniforms;
    /* The type must be set before construction, as it selects the shader text here. Both variants
       share the uniform, its upload and the CPU code. */
    if (filter->type == KIL_FILTER_GEOMMATRIX_LANCZOS) {
        filter->declare_glsl_function = kil_filter_geommatrix_lanczos_declare_glsl_function;
        filter->invoke_glsl_function = kil_filter_geommatrix_lanczos_invoke_glsl_function;
    } else {
        filter->declare_glsl_function = kil_filter_geommatrix_declare_glsl_function;
        filter->invoke_glsl_function = kil_filter_geommatrix_invoke_glsl_function;
    }
    return KIL_SUCCESS;
}

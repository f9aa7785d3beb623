/* Brightness (type 7): the colour channels through a tone curve of slope s
 * drawn in linear light (x squared), with a soft roll-off above s = 1 so
 * that white stays white; alpha passes unchanged on the CPU. */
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

/* Brightens or darkens the colour channels by sending each value through a curve set by one
   number, the slope s. The scalar and the SSE2 run share the band checks and follow the same
   formulas, in double and single precision. kil_filter_brightness_run_ex passes on the SSE2 one,
   which falls back to the scalar one where SSE2 is not compiled in. For OpenGL the curve becomes
   shader text with a uniform numbered by index, whose location has to be stored before the run
   uploads the slope. */
typedef struct brightness_params {
    /* The slope s: on the CPU, 1 leaves values in 0 to 1 as they are, 0 makes them black, and
       above 1 the roll-off applies. */
    float brightness;
    int32_t location;
} brightness_params;

static const kil_band_texts kBrightnessTexts = {
    "NULL image in kil_filter_brightness_run_cpu()",
    "output image size smaller than input image size in kil_filter_brightness_run_cpu()",
    "ERROR pixel stride not supported in kil_filter_brightness_run_cpu()",
    "# channel not supported in kil_filter_brightness_run_cpu()"};

/* Up to point A = (ax, ay), which lies on the line Y = s * X at distance 0.25 from the origin, the
   result follows that line. Beyond A it is built from a quadratic Bezier with end points A and (1,
   1) and control point B2, four fifths of the way from A to where the line reaches 1. With s = 2
   and x = 0.25, X = 0.0625 is below ax = 0.112, so Y = 0.125 and the result is about 0.354. */
float calc_brightness(double x, double s) {
    double X = x * x;
    double ax = 0.25 / sqrt(1.0 + s * s), ay = s * ax;
    double Y;
    if (s <= 1.0 || X <= ax) {
        Y = s * X;
    } else {
        double fifth = 1.0 - 0.8;
        double b2x = fifth * ax + 0.8 / s, b2y = fifth * ay + 0.8;
        /* Runs from 0 at ax to 1 at X = 1. At 0, p0 is A, so the roll-off joins the line without a
           jump; at 1, p1 is (1, 1), so white stays at 1. */
        double alpha = (X - ax) / (1.0 - ax);
        double p0x = (1.0 - alpha) * ax + alpha * b2x, p0y = (1.0 - alpha) * ay + alpha * b2y;
        double p1x = (1.0 - alpha) * b2x + alpha, p1y = (1.0 - alpha) * b2y + alpha;
        /* Reads Y at X off the line through p0 and p1. For X up to 1, p1x stays above p0x, so the
           divisor is not 0. With s = 2 and X = 0.5 this gives about 0.742, where the straight line
           would already give 1. */
        Y = p0y + (X - p0x) * (p1y - p0y) / (p1x - p0x);
    }
    /* A darkening slope below 0 gives a negative Y: black, as in the vector
     * form (its square root would not be a number). */
    if (!(Y > 0.0))
        Y = 0.0;
    return (float)sqrt(Y);
}

/* Scale of an element size's values to 0..1, and back. */
static float element_top(int32_t element) {
    return element == 1 ? 255.0f : element == 2 ? 65535.0f : 1.0f;
}

int kil_filter_brightness_run_cpu(kil_filter_tag* filter, int32_t row0, int32_t row1, int32_t col0, int32_t col1) {
    const brightness_params* p = filter ? (const brightness_params*)filter->data : NULL;
    if (!p)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_brightness_run_cpu()");
    kil_band b;
    if (kil_band_prepare(filter, row0, row1, col0, col1, 1, &kBrightnessTexts, &b) != KIL_SUCCESS)
        return KIL_FAILURE;
    float top = element_top(b.element);
    double s = p->brightness;
    for (int32_t y = b.row0; y < b.row1; ++y) {
        const uint8_t* in = kil_band_in_row(&b, y);
        uint8_t* out = kil_band_out_row(&b, y);
        for (int32_t x = b.col0; x < b.col1; ++x) {
            size_t i = 4 * (size_t)x;
            for (size_t k = 0; k < 3; ++k) {
                float v = calc_brightness(kil_element_get(in, i + k, b.element) / top, s);
                kil_element_put(out, i + k, b.element, v * top, 0.0f);
            }
            kil_element_put(out, i + 3, b.element, kil_element_get(in, i + 3, b.element), 0.0f);
        }
    }
    return (int)kil_err(KIL_SUCCESS, "");
}

#ifdef __SSE2__
/* The curve's constants for one slope, broadcast across the lanes. */
typedef struct curve4 {
    /* inv_1_ax holds 1 / (1 - ax), which replaces a division per pixel. As ax is at most 0.25,
       that divisor is never below 0.75. */
    __m128 s, ax, ay, b2x, b2y, inv_1_ax, one, zero;
    int roll_off; /* s > 1 */
} curve4;

static curve4 curve_constants(float s) {
    curve4 c;
    float ax = 0.25f / sqrtf(1.0f + s * s), ay = s * ax, fifth = 1.0f - 0.8f;
    c.s = _mm_set1_ps(s);
    c.ax = _mm_set1_ps(ax);
    c.ay = _mm_set1_ps(ay);
    /* For s = 0 this quotient is not finite, but b2x is read only when roll_off is set, that is
       for s above 1. */
    c.b2x = _mm_set1_ps(fifth * ax + 0.8f / s);
    c.b2y = _mm_set1_ps(fifth * ay + 0.8f);
    c.inv_1_ax = _mm_set1_ps(1.0f / (1.0f - ax));
    c.one = _mm_set1_ps(1.0f);
    c.zero = _mm_setzero_ps();
    c.roll_off = s > 1.0f;
    return c;
}

/* Four values x (0..1) through the curve: the line, and above s = 1 the
 * roll-off where X > Ax, picked by lane masks. */
static inline __m128 curve_sse2(__m128 x, const curve4* c) {
    __m128 X = _mm_mul_ps(x, x);
    __m128 Y = _mm_mul_ps(c->s, X);
    if (c->roll_off) {
        __m128 alpha = _mm_mul_ps(_mm_sub_ps(X, c->ax), c->inv_1_ax);
        __m128 beta = _mm_sub_ps(c->one, alpha);
        __m128 p0x = _mm_add_ps(_mm_mul_ps(beta, c->ax), _mm_mul_ps(alpha, c->b2x));
        __m128 p0y = _mm_add_ps(_mm_mul_ps(beta, c->ay), _mm_mul_ps(alpha, c->b2y));
        __m128 p1x = _mm_add_ps(_mm_mul_ps(beta, c->b2x), alpha);
        __m128 p1y = _mm_add_ps(_mm_mul_ps(beta, c->b2y), alpha);
        __m128 curve =
            _mm_add_ps(p0y, _mm_div_ps(_mm_mul_ps(_mm_sub_ps(X, p0x), _mm_sub_ps(p1y, p0y)), _mm_sub_ps(p1x, p0x)));
        /* The roll-off is computed for all four lanes, and the mask then takes it only where X is
           above ax. The other lanes keep s * X, as the branch in calc_brightness does. */
        __m128 above = _mm_cmpgt_ps(X, c->ax);
        Y = _mm_or_ps(_mm_and_ps(above, curve), _mm_andnot_ps(above, Y));
    }
    /* max(Y, 0) also turns a lane that is not a number into 0. */
    Y = _mm_max_ps(Y, c->zero);
    return _mm_sqrt_ps(Y);
}

/* n pixels (1 to 4) from in to out: alpha copied. */
static inline void pixels_sse2(const uint8_t* in, uint8_t* out, size_t first, int n, int32_t element, float top,
                               const curve4* c) {
    /* The zeros fill the lanes of absent pixels when n is below 4. They pass through the curve,
       but only the first count elements are written back. */
    float v[16] = {0};
    size_t count = 4 * (size_t)n;
    for (size_t k = 0; k < count; ++k)
        v[k] = kil_element_get(in, 4 * first + k, element);
    __m128 scale = _mm_set1_ps(1.0f / top), back = _mm_set1_ps(top);
    for (int q = 0; q < 4; ++q) {
        __m128 x = _mm_mul_ps(_mm_loadu_ps(v + 4 * q), scale);
        /* Alpha sits in the fourth lane and would come out changed by the curve, so the unscaled
           value is saved first and put back after the store. */
        float alpha = v[4 * q + 3];
        _mm_storeu_ps(v + 4 * q, _mm_mul_ps(curve_sse2(x, c), back));
        v[4 * q + 3] = alpha;
    }
    for (size_t k = 0; k < count; ++k)
        kil_element_put(out, 4 * first + k, element, v[k], 0.0f);
}
#endif

int kil_filter_brightness_run_cpu_sse2(kil_filter_tag* filter, int32_t row0, int32_t row1, int32_t col0, int32_t col1) {
#ifdef __SSE2__
    const brightness_params* p = filter ? (const brightness_params*)filter->data : NULL;
    if (!p)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_brightness_run_cpu()");
    kil_band b;
    if (kil_band_prepare(filter, row0, row1, col0, col1, 1, &kBrightnessTexts, &b) != KIL_SUCCESS)
        return KIL_FAILURE;
    curve4 c = curve_constants(p->brightness);
    float top = element_top(b.element);
    for (int32_t y = b.row0; y < b.row1; ++y) {
        const uint8_t* in = kil_band_in_row(&b, y);
        uint8_t* out = kil_band_out_row(&b, y);
        int32_t x = b.col0;
        /* The bound x + 4 keeps a step inside the band: with col0 = 0 and col1 = 10, two steps of
           four run and two pixels are left for the call below. */
        for (; x + 4 <= b.col1; x += 4)
            pixels_sse2(in, out, (size_t)x, 4, b.element, top, &c);
        /* The last one to three pixels of the row through the same lanes. */
        if (x < b.col1)
            pixels_sse2(in, out, (size_t)x, b.col1 - x, b.element, top, &c);
    }
    return (int)kil_err(KIL_SUCCESS, "");
#else
    return kil_filter_brightness_run_cpu(filter, row0, row1, col0, col1);
#endif
}

int kil_filter_brightness_run_opengl(kil_filter_tag* filter) {
    const brightness_params* p = filter ? (const brightness_params*)filter->data : NULL;
    if (!p)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_brightness_prepare_opengl()");
    /* The program that the location belongs to has to be in use. With the initial location of -1,
       OpenGL ignores the upload. */
    glUniform1f(p->location, p->brightness);
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_brightness_run_ex(kil_filter_tag* filter, int32_t r0, int32_t r1, int32_t c0, int32_t c1) {
    return kil_band_run_ex(filter, r0, r1, c0, c1, kil_filter_brightness_run_cpu_sse2, kil_filter_brightness_run_opengl,
                           "NULL object in kil_filter_brightness_run()");
}

int kil_filter_brightness_configure(kil_filter_tag* filter, const char* key, void* value) {
    if (!filter || !filter->data || !key)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_brightness_configure()");
    brightness_params* p = (brightness_params*)filter->data;
    if (strcmp(key, "brightness") == 0 && value)
        memcpy(&p->brightness, value, sizeof p->brightness);
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_brightness_declare_glsl_uniforms(kil_filter_tag* filter, int32_t index, char* buffer) {
    (void)filter;
    /* The index keeps the uniforms of several brightness filters in one program apart. The
       invocation and the location lookup have to build the same name. */
    snprintf(buffer, KIL_GLSL_BUFFER_SIZE, "uniform float brightness_%d;\n", index);
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_brightness_declare_glsl_function(kil_filter_tag* filter, char* buffer) {
    (void)filter;
    /* The shader uses exponent 2.2 and returns alpha 1.0, where the CPU runs square and keep
       alpha, so the two results need not be equal. The text is itself the format string, so a
       percent sign added to it would have to be doubled. */
    snprintf(buffer, KIL_GLSL_BUFFER_SIZE,
             "// x r,g,b value 0.0 to 1.0, 1.0 no change, 0.0 image black.\n"
             "float brightness_value(float x, float s)\n{\n"
             "    float X = pow(max(x, 0.0), 2.2);\n"
             "    float ax = 0.25 / sqrt(1.0 + s * s);\n"
             "    float ay = s * ax;\n"
             "    float Y = s * X;\n"
             "    if (s > 1.0 && X > ax) {\n"
             "        float fifth = 1.0 - 0.8;\n"
             "        vec2 a = vec2(ax, ay);\n"
             "        vec2 b2 = vec2(fifth * ax + 0.8 / s, fifth * ay + 0.8);\n"
             "        float alpha = (X - ax) / (1.0 - ax);\n"
             "        vec2 p0 = (1.0 - alpha) * a + alpha * b2;\n"
             "        vec2 p1 = (1.0 - alpha) * b2 + alpha * vec2(1.0);\n"
             "        Y = p0.y + (X - p0.x) * (p1.y - p0.y) / (p1.x - p0.x);\n"
             "    }\n"
             "    return pow(max(Y, 0.0), 1.0 / 2.2);\n}\n"
             "vec4 brightness(vec4 pixel, float s)\n{\n"
             "    return vec4(brightness_value(pixel.r, s), brightness_value(pixel.g, s),\n"
             "                brightness_value(pixel.b, s), 1.0);\n}\n");
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_brightness_invoke_glsl_function(kil_filter_tag* filter, int32_t index, char* buffer) {
    (void)filter;
    snprintf(buffer, KIL_GLSL_BUFFER_SIZE, "pixel = brightness(pixel, brightness_%d);\n", index);
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_brightness_initialize_glsl_uniforms(kil_filter_tag* filter, uint32_t program, int32_t index,
                                                   int32_t* unit) {
    (void)unit;
    if (!filter || !filter->data)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_brightness_initialize_glsl_uniforms()");
    ((brightness_params*)filter->data)->location = kil_glsl_location(program, "brightness_%d", index);
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_brightness_constructor(kil_filter_tag* filter) {
    /* A NULL filter and a failed allocation end in the same error, before any field of the filter
       is set. */
    brightness_params* p = filter ? (brightness_params*)calloc(1, sizeof *p) : NULL;
    if (!p)
        return (int)kil_err(KIL_FAILURE, "error allocating memory in kil_filter_brightness_constructor()");
    p->brightness = 1.0f;
    p->location = -1;
    filter->data = p;
    filter->configure = kil_filter_brightness_configure;
    filter->run_ex = kil_filter_brightness_run_ex;
    filter->declare_glsl_uniforms = kil_filter_brightness_declare_glsl_uniforms;
    filter->declare_glsl_function = kil_filter_brightness_declare_glsl_function;
    filter->invoke_glsl_function = kil_filter_brightness_invoke_glsl_function;
    filter->initialize_glsl_uniforms = kil_filter_brightness_initialize_glsl_uniforms;
    return KIL_SUCCESS;
}

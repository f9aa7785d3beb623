/* The CPU run that the pixel-wise filters share: the checks made before the
 * first pixel and the addressing of a band of rows. Private to the library. */
#ifndef KIL_PIXEL_BAND_H
#define KIL_PIXEL_BAND_H

#include <stddef.h>
#include <stdint.h>

#include "kavro/kil/kil_filter.h"

/* A filter's own failure texts (string constants: the last error keeps the
 * pointer). */
typedef struct kil_band_texts {
    const char* null_image;
    const char* smaller;
    const char* stride;
    const char* channels; /* null: the stride text is used */
} kil_band_texts;

/* A checked band: rows [row0, row1) and columns [col0, col1) inside both
 * images, and the element size of both (1, 2 or 4). */
typedef struct kil_band {
    const kil_image* in;
    kil_image* out;
    int32_t row0, row1, col0, col1;
    int32_t element;
} kil_band;

/* Checks the filter's images for a CPU run over the band and fills *band.
 * needs_four: the filter reads and writes four elements per pixel. Returns:
 * 0, or 1 with the filter's text recorded (nothing is written). */
int kil_band_prepare(const kil_filter_tag* filter, int32_t row0, int32_t row1, int32_t col0, int32_t col1,
                     int needs_four, const kil_band_texts* texts, kil_band* band);

/* Checks a second image that a filter reads at the input's rows and columns
 * (a background or a mask): it has pixels, at least the input's width and
 * height, and four elements per pixel of the band's element size. Returns:
 * 1 when it may be read, else 0 (nothing recorded). */
int kil_band_side_fits(const kil_band* band, const kil_image* side);

typedef int (*kil_band_cpu_fn)(kil_filter_tag* filter, int32_t row0, int32_t row1, int32_t col0, int32_t col1);

/* The run_ex of a pixel-wise filter: run mode 1 runs cpu over the band, 2
 * uploads the uniforms with opengl, any other does nothing. Returns: their
 * status, 0, or 1 with null_text for a null filter. */
int kil_band_run_ex(kil_filter_tag* filter, int32_t row0, int32_t row1, int32_t col0, int32_t col1, kil_band_cpu_fn cpu,
                    int (*opengl)(kil_filter_tag* filter), const char* null_text);

/* The location of the uniform named by format ("%d" for the index) in the
 * linked program. */
int32_t kil_glsl_location(uint32_t program, const char* format, int32_t index);

/* Sets the texture bound on target (of the active unit) to clamp to the
 * border colour in both directions. */
void kil_clamp_to_border(uint32_t target, const float border[4]);

/* Opaque black, the border of the resampling filters' pass input. */
extern const float kil_opaque_black[4];

/* The channel a lower-case order letter stands for: r/y 0, g/u 1, b/v 2,
 * a 3, else -1. */
int kil_order_letter_index(char letter);

/* The storage position of Y (or R), U (G), V (B) and A in an order code
 * that may name them by either letter; -1 for one the code lacks. */
void kil_order_positions(uint32_t order, int pos[4]);

/* Writes a GLSL function "vec4 name(vec2 uv)" sampling `image` with the
 * 17-tap Lanczos kernel (weights with six decimals). Returns: 0. */
int kil_lanczos_sampler_text(const char* name, char* buffer, size_t size);
/* The same kernel over another sampler: "vec4 name(<parameters>vec2 uv)"
 * reads `sampler` at uv plus each tap offset times `scale` (a GLSL vec2
 * expression, or null for offsets in texels). Returns: 0. */
int kil_lanczos_sampler_text_ex(const char* name, const char* parameters, const char* sampler, const char* scale,
                                char* buffer, size_t size);

/* Element index of a row as float, by element size (1, 2 or 4 bytes). */
static inline float kil_element_get(const uint8_t* row, size_t index, int32_t size) {
    if (size == 1)
        return row[index];
    if (size == 2)
        return ((const uint16_t*)(const void*)row)[index];
    return ((const float*)(const void*)row)[index];
}

/* Stores v at element index: integers as trunc(v + round) clamped to their
 * range (NaN 0), floats as they are. */
static inline void kil_element_put(uint8_t* row, size_t index, int32_t size, float v, float round) {
    if (size == 4) {
        ((float*)(void*)row)[index] = v;
        return;
    }
    float top = size == 1 ? 255.0f : 65535.0f, r = v + round;
    int32_t t = r > 0.0f ? (r < top ? (int32_t)r : (int32_t)top) : 0;
    if (size == 1)
        row[index] = (uint8_t)t;
    else
        ((uint16_t*)(void*)row)[index] = (uint16_t)t;
}

static inline const uint8_t* kil_band_in_row(const kil_band* b, int32_t row) {
    return b->in->data + (size_t)row * (size_t)b->in->rowstride;
}

static inline uint8_t* kil_band_out_row(const kil_band* b, int32_t row) {
    return b->out->data + (size_t)row * (size_t)b->out->rowstride;
}

/* The bilinear sample of the band's input at (sx, sy) in pixel indexes
 * (pixel centres at integers), four elements; neighbours outside the input
 * count as 0. Positions that are not finite sample nothing. */
static inline void kil_band_bilinear(const kil_band* b, float sx, float sy, float acc[4]) {
    const int32_t w = b->in->width, h = b->in->height, size = b->element;
    for (int k = 0; k < 4; ++k)
        acc[k] = 0.0f;
    /* Any neighbour inside needs -1 <= s < size; this also keeps positions
     * that are not finite outside. */
    if (!(sx >= -1.0f && sx < (float)w && sy >= -1.0f && sy < (float)h))
        return;
    int32_t x0 = (int32_t)sx, y0 = (int32_t)sy;
    x0 -= (float)x0 > sx;
    y0 -= (float)y0 > sy;
    const float fx = sx - (float)x0, fy = sy - (float)y0;
    const float weight[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
    for (int n = 0; n < 4; ++n) {
        const int32_t px = x0 + (n & 1), py = y0 + (n >> 1);
        if (px < 0 || px >= w || py < 0 || py >= h)
            continue;
        const uint8_t* row = kil_band_in_row(b, py);
        for (int k = 0; k < 4; ++k)
            acc[k] += weight[n] * kil_element_get(row, 4 * (size_t)px + (size_t)k, size);
    }
}

#endif

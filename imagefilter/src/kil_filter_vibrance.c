/* Vibrance (type 8): desaturates towards grey below 1, boosts saturation above
 * 1 with less boost on skin tones and weakly coloured pixels. */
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

/* Applies one vibrance value to the three colour channels of a band and copies alpha. The formula
   exists three times, as scalar code, as SSE2 lanes and as shader text, so a change to one has to
   be made in the others. A run prepares the band, takes the value from the parameter block and
   moves pixels through floats, in groups of four where it can and singly at the row's end.
   Configure sets the value for both paths; the OpenGL path also needs the uniform location stored
   during initialisation. */
typedef struct vibrance_params {
    float vibrance;
    int32_t location;
} vibrance_params;

static const kil_band_texts kVibranceTexts = {
    "NULL image in kil_filter_vibrance_run_cpu()",
    "output image size smaller than input image size in kil_filter_vibrance_run_cpu()",
    "ERROR pixel stride not supported in kil_filter_vibrance_run_cpu()",
    "# channel not supported in kil_filter_vibrance_run_cpu()"};

/* Above 1 the colour is split into hue, saturation and largest channel, the saturation is raised,
   and the colour is rebuilt with the largest channel unchanged. For (0.8, 0.4, 0.4) and v = 1.5,
   dlt is about 0.4, s 0.5, h 0 and a 0.4 x 0.33 x 0.5 = 0.066, so s2 is about 0.5225 and the
   result about (0.8, 0.382, 0.382). */
void calc_vibrance(float* r, float* g, float* b, float v) {
    float R = *r, G = *g, B = *b;
    if (v <= 1.0f) {
        /* The weights add up to 1, so greys keep their value. With v = 0, (1, 0, 0) becomes 0.3 in
           the three channels. */
        float avg = 0.3f * R + 0.6f * G + 0.1f * B;
        *r = R * v + avg * (1.0f - v);
        *g = G * v + avg * (1.0f - v);
        *b = B * v + avg * (1.0f - v);
        return;
    }
    float max = fmaxf(R, fmaxf(G, B)), min = fminf(R, fminf(G, B));
    /* The small constant keeps the hue divisions below from dividing by zero when the three
       channels are equal. */
    float dlt = max - min + 0.00001f;
    float br1 = max <= 0.0f ? 1.0f : 0.0f;
    float s = max > 0.0f ? dlt / max : 0.0f;
    /* br2 and br3 are 0 where red or green is the largest, and br4 is 0 only where blue exceeds
       both. */
    float br2 = max - R > 0.0f ? 1.0f : 0.0f;
    float br3 = max - G > 0.0f ? 1.0f : 0.0f;
    float br4 = 1.0f - br2 * br3;
    float h = -br1;
    /* m works as a switch: 0 replaces h with the formula of the largest channel, 1 keeps the
       earlier h. On a red and green tie the later green formula wins. Where max is not positive,
       br1 holds m at 1 throughout and h ends as 0. */
    float m = fmaxf(br2, br1);
    h = ((G - B) / dlt) * (1.0f - m) + h * m;
    m = fmaxf(br3, br1);
    h = (2.0f + (B - R) / dlt) * (1.0f - m) + h * m;
    m = fmaxf(br4, br1);
    h = (4.0f + (R - G) / dlt) * (1.0f - m) + h * m;
    h = h * (1.0f - br1);
    /* Hues within one sextant of pure red get a weaker boost, 0.33 of dlt at h = 0 rising to the
       full dlt at 1: dlt 0.5 and h 0.5 give 0.5 x 0.665 = 0.3325. Since a grows with dlt, weakly
       coloured pixels move less. */
    float a = fabsf(h) < 1.0f ? dlt * (0.67f * fabsf(h) + 0.33f) : dlt;
    a = a * (v - 1.0f);
    /* Blends the saturation towards its fourth root, which is larger for values between 0 and 1: s
       = 0.0625 and a = 0.5 give 0.03125 + 0.25 = 0.28125. */
    float s2 = (1.0f - a) * s + a * sqrtf(sqrtf(s));
    /* The negated test also catches NaN, which fails a plain comparison, and it keeps values too
       large for int away from the cast below. */
    if (!(fabsf(h) < 1e6f))
        h = 0.0f; /* not finite: sextant 0, as in the vector form */
    float i = floorf(h), f = h - i;
    /* With s2 in 0 to 1, p1 is the smallest level, p2 falls from V to p1 across a sextant and p3
       climbs from p1 to V. */
    float V = max, p1 = V * (1.0f - s2), p2 = V * (1.0f - s2 * f), p3 = V * (1.0f - s2 * (1.0f - f));
    /* Hue is negative for reds that lean to blue: h = -0.5 gives i = -1, f = 0.5 and row 5. The
       second + 6 covers a negative remainder, since C keeps the sign of the dividend. */
    int k = (((int)i + 6) % 6 + 6) % 6;
    const float out[6][3] = {{V, p3, p1}, {p2, V, p1}, {p1, V, p3}, {p1, p2, V}, {p3, p1, V}, {V, p1, p2}};
    *r = out[k][0];
    *g = out[k][1];
    *b = out[k][2];
}

#ifdef __SSE2__
/* Lane-wise a ? b : c, with a a comparison mask. */
static inline __m128 select_ps(__m128 mask, __m128 b, __m128 c) {
    return _mm_or_ps(_mm_and_ps(mask, b), _mm_andnot_ps(mask, c));
}

/* The saturation boost of calc_vibrance in four lanes, with the same
 * operations in the same order, so both forms give identical values. The
 * branches of the scalar form become lane masks. */
static void boost_sse2(__m128* r, __m128* g, __m128* b, float v) {
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
    /* -0.0 has just the sign bit set, so xor with it negates and andnot with it gives the absolute
       value. */
    const __m128 sign = _mm_set1_ps(-0.0f);
    __m128 R = *r, G = *g, B = *b;
    __m128 mx = _mm_max_ps(R, _mm_max_ps(G, B)), mn = _mm_min_ps(R, _mm_min_ps(G, B));
    __m128 dlt = _mm_add_ps(_mm_sub_ps(mx, mn), _mm_set1_ps(0.00001f));
    __m128 br1 = _mm_and_ps(_mm_cmple_ps(mx, zero), one);
    /* The division runs in every lane, even by zero; the mask then clears those where the scalar
       form takes 0. */
    __m128 s = _mm_and_ps(_mm_cmpgt_ps(mx, zero), _mm_div_ps(dlt, mx));
    __m128 br2 = _mm_and_ps(_mm_cmpgt_ps(_mm_sub_ps(mx, R), zero), one);
    __m128 br3 = _mm_and_ps(_mm_cmpgt_ps(_mm_sub_ps(mx, G), zero), one);
    __m128 br4 = _mm_sub_ps(one, _mm_mul_ps(br2, br3));
    __m128 h = _mm_xor_ps(br1, sign);
    __m128 m = _mm_max_ps(br2, br1);
    h = _mm_add_ps(_mm_mul_ps(_mm_div_ps(_mm_sub_ps(G, B), dlt), _mm_sub_ps(one, m)), _mm_mul_ps(h, m));
    m = _mm_max_ps(br3, br1);
    h = _mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_set1_ps(2.0f), _mm_div_ps(_mm_sub_ps(B, R), dlt)), _mm_sub_ps(one, m)),
                   _mm_mul_ps(h, m));
    m = _mm_max_ps(br4, br1);
    h = _mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_set1_ps(4.0f), _mm_div_ps(_mm_sub_ps(R, G), dlt)), _mm_sub_ps(one, m)),
                   _mm_mul_ps(h, m));
    h = _mm_mul_ps(h, _mm_sub_ps(one, br1));
    __m128 habs = _mm_andnot_ps(sign, h);
    __m128 skin = _mm_mul_ps(dlt, _mm_add_ps(_mm_mul_ps(_mm_set1_ps(0.67f), habs), _mm_set1_ps(0.33f)));
    __m128 a = _mm_mul_ps(select_ps(_mm_cmplt_ps(habs, one), skin, dlt), _mm_set1_ps(v - 1.0f));
    __m128 s2 = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(one, a), s), _mm_mul_ps(a, _mm_sqrt_ps(_mm_sqrt_ps(s))));
    /* floor(h): truncate, then step down where truncation went up. A hue
     * that is not finite lands in sextant 0, as in the scalar form. */
    __m128 finite = _mm_cmplt_ps(habs, _mm_set1_ps(1e6f));
    h = _mm_and_ps(finite, h);
    /* For h = -0.5 truncation gives 0, which is above h, so 1 is taken off and i is -1; 2.3 stays
       at 2. */
    __m128 t = _mm_cvtepi32_ps(_mm_cvttps_epi32(h));
    __m128 i = _mm_sub_ps(t, _mm_and_ps(_mm_cmpgt_ps(t, h), one));
    __m128 f = _mm_sub_ps(h, i);
    __m128 V = mx;
    __m128 p1 = _mm_mul_ps(V, _mm_sub_ps(one, s2));
    __m128 p2 = _mm_mul_ps(V, _mm_sub_ps(one, _mm_mul_ps(s2, f)));
    __m128 p3 = _mm_mul_ps(V, _mm_sub_ps(one, _mm_mul_ps(s2, _mm_sub_ps(one, f))));
    /* Sextant (i + 6) mod 6 for hues from -6 up to 12. */
    __m128i k = _mm_add_epi32(_mm_cvttps_epi32(i), _mm_set1_epi32(6));
    /* Two conditional subtractions replace the remainder: i = -1 gives 5 at once, while i = 11
       gives 17, then 11, then 5. */
    k = _mm_sub_epi32(k, _mm_and_si128(_mm_cmpgt_epi32(k, _mm_set1_epi32(5)), _mm_set1_epi32(6)));
    k = _mm_sub_epi32(k, _mm_and_si128(_mm_cmpgt_epi32(k, _mm_set1_epi32(5)), _mm_set1_epi32(6)));
    __m128 sel[6];
    for (int n = 0; n < 6; ++n)
        sel[n] = _mm_castsi128_ps(_mm_cmpeq_epi32(k, _mm_set1_epi32(n)));
    /* The rows of the scalar out table, turned into one array per channel; entry n belongs to
       sextant n in both. */
    const __m128 outR[6] = {V, p2, p1, p1, p3, V}, outG[6] = {p3, V, V, p2, p1, p1}, outB[6] = {p1, p1, p3, V, V, p2};
    __m128 nr = zero, ng = zero, nb = zero;
    /* k matches one n per lane, so the other terms are zero and the or picks a single entry. */
    for (int n = 0; n < 6; ++n) {
        nr = _mm_or_ps(nr, _mm_and_ps(sel[n], outR[n]));
        ng = _mm_or_ps(ng, _mm_and_ps(sel[n], outG[n]));
        nb = _mm_or_ps(nb, _mm_and_ps(sel[n], outB[n]));
    }
    *r = nr;
    *g = ng;
    *b = nb;
}
#endif

#ifdef __SSE2__
/* Both formulas on three channel vectors. */
static inline void vibrance_lanes(__m128* r, __m128* g, __m128* b, float v) {
    if (v <= 1.0f) {
        __m128 avg = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(0.3f), *r), _mm_mul_ps(_mm_set1_ps(0.6f), *g)),
                                _mm_mul_ps(_mm_set1_ps(0.1f), *b));
        __m128 vv = _mm_set1_ps(v), rest = _mm_mul_ps(avg, _mm_set1_ps(1.0f - v));
        *r = _mm_add_ps(_mm_mul_ps(*r, vv), rest);
        *g = _mm_add_ps(_mm_mul_ps(*g, vv), rest);
        *b = _mm_add_ps(_mm_mul_ps(*b, vv), rest);
    } else {
        boost_sse2(r, g, b, v);
    }
}

/* Four interleaved pixels of the element size, vibrance applied in place
 * from in to out: loads regrouped into channel vectors and back, alpha
 * copied, integers truncated and clamped as from_unit does. */
static void vibrance_four(const uint8_t* in, uint8_t* out, int32_t element, float v) {
    /* Handles 1-byte and 4-byte elements; a 2-byte element would take the float branch, so the
       caller keeps it out. It reads and writes 16 or 64 bytes, exactly the four pixels. */
    __m128 p[4];
    if (element == 1) {
        __m128i bytes = _mm_loadu_si128((const __m128i*)(const void*)in), zero = _mm_setzero_si128();
        /* Interleaving with zero widens bytes to 16 and then 32 bits without sign, one pixel per
           vector. */
        __m128i lo = _mm_unpacklo_epi8(bytes, zero), hi = _mm_unpackhi_epi8(bytes, zero);
        p[0] = _mm_cvtepi32_ps(_mm_unpacklo_epi16(lo, zero));
        p[1] = _mm_cvtepi32_ps(_mm_unpackhi_epi16(lo, zero));
        p[2] = _mm_cvtepi32_ps(_mm_unpacklo_epi16(hi, zero));
        p[3] = _mm_cvtepi32_ps(_mm_unpackhi_epi16(hi, zero));
    } else {
        for (int k = 0; k < 4; ++k)
            p[k] = _mm_loadu_ps((const float*)(const void*)in + 4 * k);
    }
    /* Turns four pixels into four channels: p[0] then holds channel 0 of each pixel and p[3] the
       alphas. Alpha is not scaled, so a byte survives the trip through float exactly. */
    _MM_TRANSPOSE4_PS(p[0], p[1], p[2], p[3]);
    __m128 unit = _mm_set1_ps(element == 1 ? (float)(1.0 / 255.0) : 1.0f);
    __m128 r = _mm_mul_ps(p[0], unit), g = _mm_mul_ps(p[1], unit), b = _mm_mul_ps(p[2], unit);
    if (element == 4) {
        r = p[0];
        g = p[1];
        b = p[2];
    }
    vibrance_lanes(&r, &g, &b, v);
    if (element == 4) {
        _MM_TRANSPOSE4_PS(r, g, b, p[3]);
        float* dst = (float*)(void*)out;
        _mm_storeu_ps(dst, r);
        _mm_storeu_ps(dst + 4, g);
        _mm_storeu_ps(dst + 8, b);
        _mm_storeu_ps(dst + 12, p[3]);
        return;
    }
    const __m128 top = _mm_set1_ps(255.0f), zero = _mm_setzero_ps();
    /* _mm_max_ps returns its second operand when one is NaN, so with zero second NaN becomes 0, as
       in from_unit. Clamping precedes the cast. */
    __m128i ri = _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(_mm_mul_ps(r, top), zero), top));
    __m128i gi = _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(_mm_mul_ps(g, top), zero), top));
    __m128i bi = _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(_mm_mul_ps(b, top), zero), top));
    __m128i ai = _mm_cvttps_epi32(p[3]);
    /* Back to pixel order: 32-bit lanes r g b a per pixel. */
    __m128i rg_lo = _mm_unpacklo_epi32(ri, gi), rg_hi = _mm_unpackhi_epi32(ri, gi);
    __m128i ba_lo = _mm_unpacklo_epi32(bi, ai), ba_hi = _mm_unpackhi_epi32(bi, ai);
    __m128i q0 = _mm_unpacklo_epi64(rg_lo, ba_lo), q1 = _mm_unpackhi_epi64(rg_lo, ba_lo);
    __m128i q2 = _mm_unpacklo_epi64(rg_hi, ba_hi), q3 = _mm_unpackhi_epi64(rg_hi, ba_hi);
    /* The values are already 0 to 255, so the saturating packs narrow 32 to 16 to 8 bits without
       changing them. */
    __m128i packed = _mm_packus_epi16(_mm_packs_epi32(q0, q1), _mm_packs_epi32(q2, q3));
    _mm_storeu_si128((__m128i*)(void*)out, packed);
}
#endif

/* Four pixels at once; both formulas in four lanes. */
void calc_vibrance_block_sse2(float r4[4], float g4[4], float b4[4], float v) {
#ifdef __SSE2__
    __m128 r = _mm_loadu_ps(r4), g = _mm_loadu_ps(g4), b = _mm_loadu_ps(b4);
    vibrance_lanes(&r, &g, &b, v);
    _mm_storeu_ps(r4, r);
    _mm_storeu_ps(g4, g);
    _mm_storeu_ps(b4, b);
#else
    for (int l = 0; l < 4; ++l)
        calc_vibrance(&r4[l], &g4[l], &b4[l], v);
#endif
}

/* k counts elements, not bytes. Integers are scaled to 0 to 1, while floats are passed on as they
   are, even outside that range. */
static float to_unit(const uint8_t* px, int32_t element, int k) {
    if (element == 1)
        return px[k] * (float)(1.0 / 255.0);
    if (element == 2)
        return ((const uint16_t*)(const void*)px)[k] * (float)(1.0 / 65535.0);
    return ((const float*)(const void*)px)[k];
}

/* Writes back without rounding; integers are clamped to their range. */
static void from_unit(uint8_t* px, int32_t element, int k, float c) {
    if (element == 4) {
        ((float*)(void*)px)[k] = c;
        return;
    }
    float top = element == 1 ? 255.0f : 65535.0f;
    float x = c * top;
    /* The upper bound is tested before the cast, so a large x cannot overflow the integer. In a
       byte, c = 0.5 gives 127.5 and stores 127. */
    int32_t v = x > 0.0f ? (x < top ? (int32_t)x : (int32_t)top) : 0; /* truncated, NaN 0 */
    if (element == 1)
        px[k] = (uint8_t)v;
    else
        ((uint16_t*)(void*)px)[k] = (uint16_t)v;
}

static int vibrance_run(kil_filter_tag* filter, int32_t row0, int32_t row1, int32_t col0, int32_t col1, int blocks) {
    if (!filter || !filter->data)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_vibrance_run()");
    kil_band b;
    if (kil_band_prepare(filter, row0, row1, col0, col1, 1, &kVibranceTexts, &b) != KIL_SUCCESS)
        return KIL_FAILURE;
    float v = ((const vibrance_params*)filter->data)->vibrance;
    size_t step = 4 * (size_t)b.element;
    for (int32_t y = b.row0; y < b.row1; ++y) {
        const uint8_t* in = kil_band_in_row(&b, y);
        uint8_t* out = kil_band_out_row(&b, y);
        int32_t x = b.col0;
#ifdef __SSE2__
        /* vibrance_four has no 16-bit form, so those elements go to the loop below, which gathers
           them into arrays; for the other sizes that loop finishes the last zero to three pixels. */
        if (blocks && b.element != 2)
            for (; x + 4 <= b.col1; x += 4)
                vibrance_four(in + (size_t)x * step, out + (size_t)x * step, b.element, v);
#endif
        while (x < b.col1) {
            /* Four pixels per step while four remain; the rest one by one,
             * never past the band. */
            int n = blocks && b.col1 - x >= 4 ? 4 : 1;
            float r[4], g[4], bl[4];
            /* The group's colours are read before a result is written, so the output row may be
               the input row. */
            for (int l = 0; l < n; ++l) {
                const uint8_t* px = in + (size_t)(x + l) * step;
                r[l] = to_unit(px, b.element, 0);
                g[l] = to_unit(px, b.element, 1);
                bl[l] = to_unit(px, b.element, 2);
            }
            if (n == 4)
                calc_vibrance_block_sse2(r, g, bl, v);
            else
                calc_vibrance(&r[0], &g[0], &bl[0], v);
            for (int l = 0; l < n; ++l) {
                const uint8_t* src = in + (size_t)(x + l) * step;
                uint8_t* px = out + (size_t)(x + l) * step;
                /* memmove is used because source and target are the same bytes when the filter
                   runs in place. */
                memmove(px + 3 * b.element, src + 3 * b.element, (size_t)b.element);
                from_unit(px, b.element, 0, r[l]);
                from_unit(px, b.element, 1, g[l]);
                from_unit(px, b.element, 2, bl[l]);
            }
            x += n;
        }
    }
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_vibrance_run_cpu(kil_filter_tag* filter, int32_t row0, int32_t row1, int32_t col0, int32_t col1) {
    return vibrance_run(filter, row0, row1, col0, col1, 0);
}

int kil_filter_vibrance_run_cpu_sse2(kil_filter_tag* filter, int32_t row0, int32_t row1, int32_t col0, int32_t col1) {
    return vibrance_run(filter, row0, row1, col0, col1, 1);
}

int kil_filter_vibrance_configure(kil_filter_tag* filter, const char* key, void* value) {
    if (!filter || !filter->data || !key || !value)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_vibrance_configure()");
    /* The value points to a float that is copied at once, without a range check. Other keys are
       ignored with success, though a NULL value is refused for them too. */
    if (strcmp(key, "vibrance") == 0)
        memcpy(&((vibrance_params*)filter->data)->vibrance, value, sizeof(float));
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_vibrance_run_opengl(kil_filter_tag* filter) {
    if (!filter || !filter->data)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_vibrance_prepare_opengl()");
    const vibrance_params* p = (const vibrance_params*)filter->data;
    /* Acts on the program in use, so the one that supplied the location must be current. */
    glUniform1fv(p->location, 1, &p->vibrance);
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_vibrance_run_ex(kil_filter_tag* filter, int32_t row0, int32_t row1, int32_t col0, int32_t col1) {
    return kil_band_run_ex(filter, row0, row1, col0, col1, kil_filter_vibrance_run_cpu_sse2,
                           kil_filter_vibrance_run_opengl, "NULL object in kil_filter_vibrance_run()");
}

int kil_filter_vibrance_declare_glsl_uniforms(kil_filter_tag* filter, int32_t index, char* buffer) {
    (void)filter;
    snprintf(buffer, KIL_GLSL_BUFFER_SIZE, "uniform float vibrance_%d;\n", index);
    return (int)kil_err(KIL_SUCCESS, "");
}

/* The steps follow calc_vibrance. The sextant is chosen without an array: use is 2 to the power of
   the sextant, and each on tests the lowest bit before a halving moves the next one down. With use
   at 4, the third line contributes (p1, V, p3). */
int kil_filter_vibrance_declare_glsl_function(kil_filter_tag* filter, char* buffer) {
    (void)filter;
    snprintf(buffer, KIL_GLSL_BUFFER_SIZE,
             "const int BIT_COUNT = 32;\n"
             "int modi(int x, int y) { return x - y * (x / y); }\n"
             "int and(int a, int b) {\n    int result = 0; int n = 1;\n"
             "    for (int i = 0; i < BIT_COUNT; i++) {\n"
             "        if ((modi(a, 2) == 1) && (modi(b, 2) == 1)) result += n;\n"
             "        a = a / 2; b = b / 2; n = n * 2;\n        if (!(a > 0 && b > 0)) break;\n    }\n"
             "    return result;\n}\n"
             "vec4 vibrance(vec4 inCol, float vibrance)\n{\n"
             "    vec3 c = inCol.rgb;\n"
             "    if (vibrance <= 1.0) {\n"
             "        float avg = 0.3 * c.r + 0.6 * c.g + 0.1 * c.b;\n"
             "        return vec4(c * vibrance + avg * (1.0 - vibrance), inCol.a);\n    }\n"
             "    float mx = max(c.r, max(c.g, c.b)); float mn = min(c.r, min(c.g, c.b));\n"
             "    float dlt = mx - mn + 0.00001;\n"
             "    float br1 = mx <= 0.0 ? 1.0 : 0.0; float s = mx > 0.0 ? dlt / mx : 0.0;\n"
             "    float br2 = mx - c.r > 0.0 ? 1.0 : 0.0; float br3 = mx - c.g > 0.0 ? 1.0 : 0.0;\n"
             "    float br4 = 1.0 - br2 * br3; float h = -br1; float m = max(br2, br1);\n"
             "    h = ((c.g - c.b) / dlt) * (1.0 - m) + h * m; m = max(br3, br1);\n"
             "    h = (2.0 + (c.b - c.r) / dlt) * (1.0 - m) + h * m; m = max(br4, br1);\n"
             "    h = (4.0 + (c.r - c.g) / dlt) * (1.0 - m) + h * m; h = h * (1.0 - br1);\n"
             "    float a = abs(h) < 1.0 ? dlt * (0.67 * abs(h) + 0.33) : dlt; a = a * (vibrance - 1.0);\n"
             "    float s2 = (1.0 - a) * s + a * pow(s, 0.25);\n"
             "    float i = floor(h); float f = h - i; float V = mx;\n"
             "    float p1 = V * (1.0 - s2); float p2 = V * (1.0 - s2 * f); float p3 = V * (1.0 - s2 * (1.0 - f));\n"
             "    int use = int(pow(2.0, mod(i + 6.0, 6.0)));\n"
             "    vec3 rgb = vec3(0.0); float on;\n"
             "    on = float(and(use, 1)); use /= 2; rgb += on * vec3(V, p3, p1);\n"
             "    on = float(and(use, 1)); use /= 2; rgb += on * vec3(p2, V, p1);\n"
             "    on = float(and(use, 1)); use /= 2; rgb += on * vec3(p1, V, p3);\n"
             "    on = float(and(use, 1)); use /= 2; rgb += on * vec3(p1, p2, V);\n"
             "    on = float(and(use, 1)); use /= 2; rgb += on * vec3(p3, p1, V);\n"
             "    on = float(and(use, 1)); use /= 2; rgb += on * vec3(V, p1, p2);\n"
             "    return vec4(rgb, inCol.a);\n}\n");
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_vibrance_invoke_glsl_function(kil_filter_tag* filter, int32_t index, char* buffer) {
    (void)filter;
    /* The uniform name must match the one declared and looked up for the same index. */
    snprintf(buffer, KIL_GLSL_BUFFER_SIZE, "pixel = vibrance(pixel, vibrance_%d);\n", index);
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_vibrance_initialize_glsl_uniforms(kil_filter_tag* filter, uint32_t program, int32_t index,
                                                 int32_t* unit) {
    (void)unit;
    if (!filter || !filter->data)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_vibrance_initialize_glsl_uniforms()");
    ((vibrance_params*)filter->data)->location = kil_glsl_location(program, "vibrance_%d", index);
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_vibrance_constructor(kil_filter_tag* filter) {
    vibrance_params* p = (vibrance_params*)calloc(1, sizeof *p);
    if (!filter || !p) {
        /* Allocation comes before the check, so a NULL filter has to release p here; free accepts
           the NULL left by a failed calloc. */
        free(p);
        return KIL_FAILURE;
    }
    /* 1 is the neutral setting, where the formula gives the average no weight. */
    p->vibrance = 1.0f;
    p->location = -1;
    filter->data = p;
    filter->configure = kil_filter_vibrance_configure;
    filter->run_ex = kil_filter_vibrance_run_ex;
    filter->declare_glsl_uniforms = kil_filter_vibrance_declare_glsl_uniforms;
    filter->declare_glsl_function = kil_filter_vibrance_declare_glsl_function;
    filter->invoke_glsl_function = kil_filter_vibrance_invoke_glsl_function;
    filter->initialize_glsl_uniforms = kil_filter_vibrance_initialize_glsl_uniforms;
    return (int)kil_err(KIL_SUCCESS, "");
}

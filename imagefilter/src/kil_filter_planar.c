/* Planar conversions (types 116 and 117): separate RGB or YUV planes to
 * interleaved RGBA and back. The format description names the planar side's
 * channel order, colour model, chroma layout and plane count; it stays owned
 * by the caller. */
#include <math.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "kavro/kil/kil_filter.h"
#include "kil_pixel_band.h"

/* Converts a band of pixels between separate RGB or YUV planes and interleaved RGBA on the CPU,
   and writes GLSL text for the shader form of the conversions. A constructor allocates
   planar_params and installs the callbacks; configure must then store a format, because the runs
   and the GLSL writers fail while it is NULL. In CPU mode run_ex calls the function for its
   direction, which checks the images, clamps the band to the input and walks it row by row. YUV
   arithmetic works on a 0..255 scale whatever the element size. 8-bit 4:2:0 input takes its own
   path through yuv420_rows, with tables shared by the process. */
typedef struct planar_params {
    const kil_image_intrinsics* format;
} planar_params;

/* Reported for more than a missing image: a NULL filter, unset parameters, a format not yet
   configured or an absent plane give the same text. */
static const char kNullImage[] = "NULL image in kil_filter_planar_run_cpu()";
static const char kSmaller[] = "output image size smaller than input image size in kil_filter_planar_run_cpu()";
static const char kInvalidFormat[] = "invalid format in kil_filter_planar_run_cpu()";
static const char kLayout[] = "not supported layout in kil_filter_planar_run_cpu()";
/* Covers unsupported plane counts, channel counts and element sizes as well as pixel strides. */
static const char kStride[] = "pixel stride not supported in kil_filter_planar_run_cpu()";
static const char k420Stride[] = "pixel stride not supported in yuv420_to_rgba()";

/* Scale factors between the 16-bit, float and 8-bit ranges. */
#define KIL_FROM_16 0.0038910506f
/* 1/255, so a float sample of 1.0 that was scaled to 255 returns to 1.0; the 16-bit factor above
   is 1/257, which takes 65535 to 255. */
#define KIL_FROM_UNIT 0.003921569f

/* ---- element access ---- */

static float element_max(int32_t element) {
    /* The full-scale value, used for alpha when there is no alpha plane. A size other than 1 or 2
       counts as float, so callers must have settled the element size first. */
    return element == 1 ? 255.0f : element == 2 ? 65535.0f : 1.0f;
}

/* Factors taking an element to the 0..255 scale (in) and back (out). */
static void scale_of(int32_t element, float* in, float* out) {
    *in = element == 1 ? 1.0f : element == 2 ? KIL_FROM_16 : 255.0f;
    *out = element == 1 ? 1.0f : element == 2 ? 257.0f : KIL_FROM_UNIT;
}

/* Inputs and results are on the 0..255 scale, with luma 16 as black and chroma 128 as neutral.
   With y = 235 and u = v = 128 each result is 1.164 * 219 = 254.9. Nothing is clamped here: y =
   255 with neutral chroma gives about 278. A coefficient changed here must also change in
   fill_terms, yuv4_to_rgba32 and the yuv2rgba shader text. */
static void yuv_to_rgb(float y, float u, float v, float rgb[3]) {
    float luma = 1.164f * (y - 16.0f);
    rgb[0] = luma + 2.115f * (v - 128.0f);
    rgb[1] = luma - 0.534f * (v - 128.0f) - 0.213f * (u - 128.0f);
    rgb[2] = luma + 1.793f * (u - 128.0f);
}

/* Expects 0..255 components and returns luma offset by 16 and chroma offset by 128. White gives
   0.859 * 255 + 16, about 235, and both chroma values come out near 128. The rgba2yuv shader text
   repeats these coefficients and must be kept in step. */
static void rgb_to_yuv(float r, float g, float b, float yuv[3]) {
    yuv[0] = 0.257f * r + 0.504f * g + 0.098f * b + 16.0f;
    yuv[1] = -0.148f * r - 0.291f * g + 0.439f * b + 128.0f;
    yuv[2] = 0.439f * r - 0.368f * g - 0.071427f * b + 128.0f;
}

/* Bytes per channel, worked out from the pixel stride: 16 bytes over 4 channels gives 4. Zero
   stands for an image whose stride does not divide evenly. */
static int32_t element_of(const kil_image* image) {
    if (image->channels == 0 || image->pixelstride % image->channels != 0)
        return 0;
    /* The test above keeps channels == 0 from reaching this division. */
    return image->pixelstride / image->channels;
}

/* Needs low <= high. The callers clamp the start of a band first and then use it as the low limit
   for the end, so a reversed band turns into an empty one. */
static int32_t clamp32(int32_t v, int32_t low, int32_t high) {
    return v < low ? low : v > high ? high : v;
}

/* The checks both directions share: images, format, sizes. */
static int planar_common(const kil_filter_tag* filter, const kil_image_intrinsics** format) {
    /* Each pointer is taken through a NULL test on the filter, so a single condition below covers
       a missing filter and its missing parts. */
    const planar_params* p = filter ? (const planar_params*)filter->data : NULL;
    const kil_image* in = filter ? filter->input : NULL;
    const kil_image* out = filter ? filter->output : NULL;
    if (!p || !p->format || !in || !out)
        return (int)kil_err(KIL_FAILURE, kNullImage);
    /* A larger output is accepted. Because the bands are later clamped to the input size, pixels
       outside that area are left as they were. */
    if (out->width < in->width || out->height < in->height)
        return (int)kil_err(KIL_FAILURE, kSmaller);
    *format = p->format;
    return KIL_SUCCESS;
}

/* Every plane in [0, count) is present. */
static int planes_present(const kil_image* image, int32_t count) {
    /* count must not exceed the length of the planes array; both callers have limited it to 3 or 4
       by this point. */
    for (int32_t k = 0; k < count; ++k)
        if (!image->planes[k])
            return 0;
    return 1;
}

/* ---- planar to RGBA ---- */

/* The row stride of a half-width chroma plane: its own row length when the
 * image gives one, else half the full row rounded up. */
static size_t chroma_stride(const kil_image* image, int plane, int32_t element) {
    /* plane_rowlength counts elements, not bytes, hence the multiplication. */
    if (image->plane_rowlength[plane] > 0)
        return (size_t)image->plane_rowlength[plane] * (size_t)element;
    /* A luma stride of 641 bytes gives a chroma stride of 321. Rounding down would lose the chroma
       sample of the last, unpaired column. */
    return ((size_t)image->rowstride + 1) / 2;
}

/* The terms of yuv_to_rgb for every 8-bit sample, so that the 4:2:0 path
 * adds table entries in the same order and gets the same sums. */
typedef struct yuv_terms {
    /* One term per coefficient of yuv_to_rgb, indexed by the raw byte: rv is what V adds to red,
       gu what U takes from green. The two green tables hold positive values, and the pixel code
       subtracts them. */
    float luma[256], rv[256], gv[256], gu[256], bu[256];
} yuv_terms;

/* Written once under g_terms_once and only read afterwards, so bands on several threads can use it
   without a lock. */
static yuv_terms g_terms;
static pthread_once_t g_terms_once = PTHREAD_ONCE_INIT;

/* Passed to pthread_once, which also makes the finished tables visible to threads that waited for
   them. Sample 16 gets luma 0 and sample 235 gets 254.9; chroma 128 gets 0 in all four chroma
   tables. */
static void fill_terms(void) {
    for (int i = 0; i < 256; ++i) {
        float c = (float)i - 128.0f;
        g_terms.luma[i] = 1.164f * ((float)i - 16.0f);
        g_terms.rv[i] = 2.115f * c;
        g_terms.gv[i] = 0.534f * c;
        g_terms.gu[i] = 0.213f * c;
        g_terms.bu[i] = 1.793f * c;
    }
}

/* trunc(v + 0.5) clamped to 0..255, without a call into libm. */
static inline uint8_t to8(float v) {
    /* Clamping comes before the cast because converting a float outside the range of int is
       undefined. 254.9 becomes 255.4 and then 255, 278 is capped at 255, and -3 gives 0. A NaN
       fails the first comparison and also gives 0. */
    float r = v + 0.5f;
    return r > 0.0f ? (r < 255.0f ? (uint8_t)(int)r : 255) : 0;
}

/* Scalar form of the 4:2:0 conversion, used for single pixels, row tails and rows with an alpha
   plane. */
static inline void yuv420_pixel(const yuv_terms* t, uint8_t y, uint8_t u, uint8_t v, uint8_t a, uint8_t* o) {
    float luma = t->luma[y];
    o[0] = to8(luma + t->rv[v]);
    /* V is subtracted before U, as in the vector code. Float sums depend on their order, so
       swapping the two could make a pixel differ according to which path handled it. */
    o[1] = to8(luma - t->gv[v] - t->gu[u]);
    o[2] = to8(luma + t->bu[u]);
    o[3] = a;
}

#ifdef __SSE2__
/* Four pixels' R, G, B from their Y and the chroma each uses, as in to8 and
 * yuv_to_rgb: the same float operations in the same order. Returns the four
 * pixels as 32-bit lanes r, g, b, 255 packed to bytes (low 16 bytes valid in
 * the 16-bit pack of two calls). */
static inline __m128i yuv4_to_rgba32(__m128 y, __m128 u, __m128 v, __m128i* out_hi) {
    const __m128 half = _mm_set1_ps(0.5f), zero = _mm_setzero_ps(), top = _mm_set1_ps(255.0f);
    __m128 c_u = _mm_sub_ps(u, _mm_set1_ps(128.0f)), c_v = _mm_sub_ps(v, _mm_set1_ps(128.0f));
    __m128 luma = _mm_mul_ps(_mm_set1_ps(1.164f), _mm_sub_ps(y, _mm_set1_ps(16.0f)));
    __m128 r = _mm_add_ps(luma, _mm_mul_ps(_mm_set1_ps(2.115f), c_v));
    __m128 g = _mm_sub_ps(_mm_sub_ps(luma, _mm_mul_ps(_mm_set1_ps(0.534f), c_v)), _mm_mul_ps(_mm_set1_ps(0.213f), c_u));
    __m128 b = _mm_add_ps(luma, _mm_mul_ps(_mm_set1_ps(1.793f), c_u));
    /* The limits are applied before the conversion, and cvttps truncates like the cast in to8. The
       rounding form, cvtps, would add a second rounding on top of the half. */
    __m128i ri = _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(_mm_add_ps(r, half), zero), top));
    __m128i gi = _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(_mm_add_ps(g, half), zero), top));
    __m128i bi = _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(_mm_add_ps(b, half), zero), top));
    __m128i ai = _mm_set1_epi32(255);
    /* Transposes three colour vectors and the constant alpha into pixels. The low halves give r0
       g0 r1 g1 and b0 255 b1 255; joining their 64-bit halves gives r0 g0 b0 255 and r1 g1 b1 255. */
    __m128i rg_lo = _mm_unpacklo_epi32(ri, gi), rg_hi = _mm_unpackhi_epi32(ri, gi);
    __m128i ba_lo = _mm_unpacklo_epi32(bi, ai), ba_hi = _mm_unpackhi_epi32(bi, ai);
    *out_hi = _mm_packs_epi32(_mm_unpacklo_epi64(rg_hi, ba_hi), _mm_unpackhi_epi64(rg_hi, ba_hi));
    /* Returns pixels 0 and 1 as eight 16-bit values, while out_hi receives pixels 2 and 3. The
       lanes are already within 0..255, so the signed saturation of the pack changes nothing. */
    return _mm_packs_epi32(_mm_unpacklo_epi64(rg_lo, ba_lo), _mm_unpackhi_epi64(rg_lo, ba_lo));
}

/* Eight pixels from an even column: eight Y samples and four chroma pairs. */
static inline void yuv420_eight(const uint8_t* ly, const uint8_t* lu, const uint8_t* lv, uint8_t* o) {
    const __m128i zero = _mm_setzero_si128();
    int32_t u4, v4;
    /* memcpy reads exactly four chroma bytes at any alignment; a wider load could run past the end
       of the plane. */
    memcpy(&u4, lu, 4);
    memcpy(&v4, lv, 4);
    /* Interleaving with zero widens the unsigned bytes to 16 bits, and a second round widens them
       to 32 bits for the float conversion. */
    __m128i y16 = _mm_unpacklo_epi8(_mm_loadl_epi64((const __m128i*)(const void*)ly), zero);
    __m128i u32 = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(u4), zero), zero);
    __m128i v32 = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(v4), zero), zero);
    __m128 y0 = _mm_cvtepi32_ps(_mm_unpacklo_epi16(y16, zero)), y1 = _mm_cvtepi32_ps(_mm_unpackhi_epi16(y16, zero));
    /* Interleaving the vector with itself doubles each sample: u0 u0 u1 u1 for pixels 0 to 3 and
       u2 u2 u3 u3 for pixels 4 to 7. This pairing is correct only if the first pixel is at an even
       column. */
    __m128 u0 = _mm_cvtepi32_ps(_mm_unpacklo_epi32(u32, u32)), u1 = _mm_cvtepi32_ps(_mm_unpackhi_epi32(u32, u32));
    __m128 v0 = _mm_cvtepi32_ps(_mm_unpacklo_epi32(v32, v32)), v1 = _mm_cvtepi32_ps(_mm_unpackhi_epi32(v32, v32));
    __m128i hi0, hi1;
    __m128i lo0 = yuv4_to_rgba32(y0, u0, v0, &hi0);
    __m128i lo1 = yuv4_to_rgba32(y1, u1, v1, &hi1);
    /* The two stores write 32 bytes, eight whole RGBA pixels, so the caller must have eight
       columns left in the band. */
    _mm_storeu_si128((__m128i*)(void*)o, _mm_packus_epi16(lo0, hi0));
    _mm_storeu_si128((__m128i*)(void*)(o + 16), _mm_packus_epi16(lo1, hi1));
}
#endif

/* 4:2:0 with 8-bit elements: each pair of pixels shares the chroma sample
 * of column x / 2 in chroma row y / 2. An odd band's last pixel is a pair
 * of its own. */
static void yuv420_rows(const kil_image* in, kil_image* out, const int pos[4], int32_t planes, int32_t row0,
                        int32_t row1, int32_t col0, int32_t col1) {
    /* Must precede the first table read. Later calls find the tables filled and go straight on. */
    pthread_once(&g_terms_once, fill_terms);
    const yuv_terms* t = &g_terms;
    /* U and V strides are worked out separately, since the image can give each plane a row length
       of its own. */
    size_t ustride = chroma_stride(in, pos[1], 1), vstride = chroma_stride(in, pos[2], 1);
    for (int32_t y = row0; y < row1; ++y) {
        const uint8_t* ly = in->planes[pos[0]] + (size_t)y * (size_t)in->rowstride;
        /* Integer division makes two luma rows share one chroma row: rows 4 and 5 both read chroma
           row 2. A band may therefore start on an odd row. */
        const uint8_t* lu = in->planes[pos[1]] + (size_t)(y / 2) * ustride;
        const uint8_t* lv = in->planes[pos[2]] + (size_t)(y / 2) * vstride;
        /* The alpha plane has full resolution and uses the luma row stride. NULL marks a
           three-plane image, whose pixels get alpha 255. */
        const uint8_t* la = planes == 4 ? in->planes[pos[3]] + (size_t)y * (size_t)in->rowstride : NULL;
        uint8_t* o = out->data + (size_t)y * (size_t)out->rowstride;
        int32_t x = col0;
#ifdef __SSE2__
        /* The vector code writes a constant 255 as alpha, so rows with an alpha plane stay on the
           scalar loop. */
        if (!la) {
            if (x & 1) {
                yuv420_pixel(t, ly[x], lu[x / 2], lv[x / 2], 255, o + 4 * (size_t)x);
                ++x;
            }
            /* x is even here, so x / 2 is the chroma sample of the block's first pair. For columns
               3 to 20, column 3 is done alone, two blocks cover 4 to 19, and column 20 is left to
               the scalar loop. */
            for (; x + 8 <= col1; x += 8)
                yuv420_eight(ly + x, lu + x / 2, lv + x / 2, o + 4 * (size_t)x);
        }
#endif
        /* Finishes what the vector loop left over, or does the whole row when that loop was not
           used. */
        for (; x < col1; ++x)
            yuv420_pixel(t, ly[x], lu[x / 2], lv[x / 2], la ? la[x] : 255, o + 4 * (size_t)x);
    }
}

int kil_filter_planar_to_rgba_run_cpu(kil_filter_tag* filter, int32_t row0, int32_t row1, int32_t col0, int32_t col1) {
    const kil_image_intrinsics* fmt = NULL;
    if (planar_common(filter, &fmt) != KIL_SUCCESS)
        return KIL_FAILURE;
    const kil_image* in = filter->input;
    kil_image* out = filter->output;
    /* The element size comes from the format's datatype here, and the output is checked against
       it. The opposite direction takes it from the input's pixel stride. */
    int32_t element = (int32_t)kil_image_datatype_to_elementsize(fmt->datatype);
    int32_t planes = fmt->channels;
    int yuv = fmt->colormodel == KIL_COLORMODEL_YUV;
    int pos[4];
    /* pos[k] is the plane that supplies component k: R, G, B, A for colour planes, or Y, U, V, A
       once the YUV lookup below has replaced the values. */
    toRgbaIndex(fmt->order, &pos[0], &pos[1], &pos[2], &pos[3], NULL);
    if (yuv)
        kil_order_positions(fmt->order, pos);
    if (!yuv) {
        if (pos[0] < 0 || pos[1] < 0 || pos[2] < 0 || pos[3] < 0)
            return (int)kil_err(KIL_FAILURE, kInvalidFormat);
        /* An RGB format with another plane count returns success with nothing written, whereas the
           YUV branch reports an error for it. */
        if (planes != 3 && planes != 4)
            return (int)kil_err(KIL_SUCCESS, "");
    } else if (fmt->subsampling != KIL_SUBSAMPLING_NONE && fmt->subsampling != KIL_SUBSAMPLING_420) {
        return (int)kil_err(KIL_FAILURE, kLayout);
    } else if (planes != 3 && planes != 4) {
        return (int)kil_err(KIL_FAILURE, kStride);
    } else if (fmt->subsampling == KIL_SUBSAMPLING_420 && element != 1) {
        /* yuv420_rows indexes its planes as bytes, so wider elements must be stopped here. */
        return (int)kil_err(KIL_FAILURE, k420Stride);
    }
    /* Every plane read must be one the image has, and the output must be
     * interleaved RGBA of the same element size. */
    for (int k = 0; k < (planes == 4 ? 4 : 3); ++k)
        if (pos[k] < 0 || pos[k] >= planes)
            return (int)kil_err(KIL_FAILURE, kInvalidFormat);
    /* By now planes is 3 or 4, which keeps the plane index within the four entries of pos and src. */
    if (!planes_present(in, planes) || !out->data)
        return (int)kil_err(KIL_FAILURE, kNullImage);
    if (out->channels != 4 || element_of(out) != element)
        return (int)kil_err(KIL_FAILURE, kStride);
    /* Limits the band to the input; planar_common has made sure that the output is at least as
       large. With a height of 100, rows 90 to 200 become 90 to 100. */
    row0 = clamp32(row0, 0, in->height);
    row1 = clamp32(row1, row0, in->height);
    col0 = clamp32(col0, 0, in->width);
    col1 = clamp32(col1, col0, in->width);
    /* Chroma planes of half size cannot go through the loop below, which uses the same x, y and
       row stride for each plane. */
    if (yuv && fmt->subsampling == KIL_SUBSAMPLING_420) {
        yuv420_rows(in, out, pos, planes, row0, row1, col0, col1);
        return (int)kil_err(KIL_SUCCESS, "");
    }
    float to255, from255;
    scale_of(element, &to255, &from255);
    float top = element_max(element);
    for (int32_t y = row0; y < row1; ++y) {
        const uint8_t* src[4];
        /* With three planes src[3] stays unset; the alpha line reads it only when planes is 4. */
        for (int k = 0; k < planes; ++k)
            src[k] = in->planes[pos[k]] + (size_t)y * (size_t)in->rowstride;
        uint8_t* o = out->data + (size_t)y * (size_t)out->rowstride;
        for (int32_t x = col0; x < col1; ++x) {
            float c[3] = {kil_element_get(src[0], (size_t)x, element), kil_element_get(src[1], (size_t)x, element),
                          kil_element_get(src[2], (size_t)x, element)};
            if (yuv) {
                float rgb[3];
                /* Samples go to the 0..255 scale for the matrix and back to their own range after
                   it. A 16-bit 65535 enters as 255, and the result is multiplied by 257. */
                yuv_to_rgb(c[0] * to255, c[1] * to255, c[2] * to255, rgb);
                for (int k = 0; k < 3; ++k)
                    c[k] = rgb[k] * from255;
            }
            for (int k = 0; k < 3; ++k)
                kil_element_put(o, 4 * x + k, element, c[k], 0.5f);
            /* Without an alpha plane the pixel becomes opaque at its element's full scale: 255,
               65535 or 1.0. */
            kil_element_put(o, 4 * x + 3, element, planes == 4 ? kil_element_get(src[3], (size_t)x, element) : top,
                            0.5f);
        }
    }
    return (int)kil_err(KIL_SUCCESS, "");
}

/* ---- RGBA to planar ---- */

int kil_filter_planar_from_rgba_run_cpu(kil_filter_tag* filter, int32_t row0, int32_t row1, int32_t col0,
                                        int32_t col1) {
    const kil_image_intrinsics* fmt = NULL;
    if (planar_common(filter, &fmt) != KIL_SUCCESS)
        return KIL_FAILURE;
    const kil_image* in = filter->input;
    kil_image* out = filter->output;
    /* An uneven pixel stride gives 0 here, which both branches below refuse. */
    int32_t element = element_of(in);
    int32_t planes = fmt->channels;
    int yuv = fmt->colormodel == KIL_COLORMODEL_YUV;
    if (!yuv) {
        /* RGB planes are written for 16-bit and float elements; 8-bit elements are accepted by the
           YUV branch alone. */
        if (element != 2 && element != 4)
            return (int)kil_err(KIL_FAILURE, kStride);
        if (planes != 3 && planes != 4)
            return (int)kil_err(KIL_SUCCESS, "");
    } else if (fmt->subsampling != KIL_SUBSAMPLING_NONE) {
        /* Chroma is not averaged down in this direction, so the YUV output needs full-size planes. */
        return (int)kil_err(KIL_FAILURE, kLayout);
    } else if ((planes != 3 && planes != 4) || (element != 1 && element != 2 && element != 4)) {
        return (int)kil_err(KIL_FAILURE, kStride);
    }
    /* The input is read as four interleaved elements; each written plane
     * takes a component the order code names. */
    if (!in->data || !planes_present(out, planes))
        return (int)kil_err(KIL_FAILURE, kNullImage);
    if (in->channels != 4)
        return (int)kil_err(KIL_FAILURE, kStride);
    int comp[4];
    /* The reverse of the mapping used on the way to RGBA: comp[k] is the component that plane k
       receives. A plane without one is refused below, before anything is written. */
    fromRgbaIndex(fmt->order, &comp[0], &comp[1], &comp[2], &comp[3], NULL);
    for (int k = 0; k < planes; ++k)
        if (comp[k] < 0)
            return (int)kil_err(KIL_FAILURE, kInvalidFormat);
    row0 = clamp32(row0, 0, in->height);
    row1 = clamp32(row1, row0, in->height);
    col0 = clamp32(col0, 0, in->width);
    col1 = clamp32(col1, col0, in->width);
    float to255, from255;
    scale_of(element, &to255, &from255);
    for (int32_t y = row0; y < row1; ++y) {
        const uint8_t* src = in->data + (size_t)y * (size_t)in->rowstride;
        uint8_t* dst[4];
        /* The output planes share one row stride. */
        for (int k = 0; k < planes; ++k)
            dst[k] = out->planes[k] + (size_t)y * (size_t)out->rowstride;
        for (int32_t x = col0; x < col1; ++x) {
            float c[4];
            for (int k = 0; k < 4; ++k)
                c[k] = kil_element_get(src, 4 * (size_t)x + (size_t)k, element);
            /* Replaces R, G, B by Y, U, V in place, so comp selects from either set. c[3] keeps
               the input alpha for a plane that asks for it. */
            if (yuv) {
                float yuv3[3];
                rgb_to_yuv(c[0] * to255, c[1] * to255, c[2] * to255, yuv3);
                for (int k = 0; k < 3; ++k)
                    c[k] = yuv3[k] * from255;
            }
            for (int k = 0; k < planes; ++k)
                kil_element_put(dst[k], x, element, c[comp[k]], 0.5f);
        }
    }
    return (int)kil_err(KIL_SUCCESS, "");
}

/* ---- run, configure, GLSL ---- */

static int planar_run_ex(kil_filter_tag* filter, int32_t row0, int32_t row1, int32_t col0, int32_t col1,
                         kil_band_cpu_fn cpu) {
    /* Shared by both directions, with cpu choosing the one to run. Its result is passed back
       unchanged. */
    if (!filter)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_planar_run_ex()");
    if (filter->runmode == KIL_RUNMODE_CPU)
        return cpu(filter, row0, row1, col0, col1);
    return KIL_SUCCESS; /* nothing to upload */
}

int kil_filter_planar_to_rgba_run_ex(kil_filter_tag* filter, int32_t row0, int32_t row1, int32_t col0, int32_t col1) {
    return planar_run_ex(filter, row0, row1, col0, col1, kil_filter_planar_to_rgba_run_cpu);
}

int kil_filter_planar_from_rgba_run_ex(kil_filter_tag* filter, int32_t row0, int32_t row1, int32_t col0, int32_t col1) {
    return planar_run_ex(filter, row0, row1, col0, col1, kil_filter_planar_from_rgba_run_cpu);
}

/* The shader text holds its coefficients as constants, so no parameter has to be set before
   drawing. */
int kil_filter_planar_run_opengl(kil_filter_tag* filter) {
    (void)filter;
    return KIL_SUCCESS;
}

/* Keeps the pointer and not a copy, so the description must stay valid for as long as the filter
   is used. A NULL value clears the format, and later runs fail until a new one is set. Other keys
   are ignored with success. */
int kil_filter_planar_configure(kil_filter_tag* filter, const char* key, void* value) {
    if (!filter || !filter->data || !key)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_planar_configure()");
    if (strcmp(key, "format") == 0)
        ((planar_params*)filter->data)->format = (const kil_image_intrinsics*)value;
    return (int)kil_err(KIL_SUCCESS, "");
}

/* Folds a NULL filter, missing parameters and an unset format into one NULL, so that the GLSL
   writers need a single test. */
static const kil_image_intrinsics* format_of(const kil_filter_tag* filter) {
    const planar_params* p = filter ? (const planar_params*)filter->data : NULL;
    return p ? p->format : NULL;
}

/* Written into the buffer in place of GLSL for a layout that has no shader form. The call still
   returns success, so the text itself is the sign of it. */
static const char kNotSupported[] = "ERROR NOT SUPPORTED";

/* One sampler per plane, each read through its red component. For YUV the names image_r, image_g
   and image_b carry Y, U and V. */
static const char kPlanarSamplers[] =
    "uniform sampler2DRect image_r;\n"
    "uniform sampler2DRect image_g;\n"
    "uniform sampler2DRect image_b;\n"
    "uniform sampler2DRect image_a;\n"
    "vec4 planarToInterleave(vec4 pixel)\n{\n"
    "    return vec4(texture2DRect(image_r, TexCoord).r, texture2DRect(image_g, TexCoord).r,\n"
    "                texture2DRect(image_b, TexCoord).r, texture2DRect(image_a, TexCoord).r);\n}\n";

int kil_filter_planar_to_rgba_declare_glsl_function(kil_filter_tag* filter, char* buffer) {
    const kil_image_intrinsics* fmt = format_of(filter);
    if (!fmt || !buffer)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_planar_glsl_function()");
    /* Stays empty for RGB planes, which need just the samplers and planarToInterleave. */
    const char* convert = "";
    if (fmt->colormodel == KIL_COLORMODEL_YUV)
        convert = fmt->subsampling <= 2 ? "vec4 yuv2rgba(vec4 pixel)\n{\n"
                                          "    vec3 temp = pixel.rgb * 255.0;\n"
                                          "    vec4 result;\n"
                                          "    result.b = 1.164 * (temp.r - 16.0) + 1.793 * (temp.g - 128.0);\n"
                                          "    result.g = 1.164 * (temp.r - 16.0) - 0.534 * (temp.b - 128.0)"
                                          " - 0.213 * (temp.g - 128.0);\n"
                                          "    result.r = 1.164 * (temp.r - 16.0) + 2.115 * (temp.b - 128.0);\n"
                                          "    result.rgb = clamp(result.rgb / 255.0, 0.0, 1.0);\n"
                                          "    result.a = 1.0;\n"
                                          "    return result;\n}\n"
                                        : "ERROR NOT SUPPORTED\n";
    /* Both writers assume a buffer of at least KIL_GLSL_BUFFER_SIZE bytes; longer text is cut to
       fit. */
    snprintf(buffer, KIL_GLSL_BUFFER_SIZE, "%s%s", convert, kPlanarSamplers);
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_planar_to_rgba_invoke_glsl_function(kil_filter_tag* filter, int32_t index, char* buffer) {
    (void)index;
    const kil_image_intrinsics* fmt = format_of(filter);
    if (!fmt || !buffer)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_planar_to_rgba_invoke_glsl_function()");
    /* Remains in place for YUV with a subsampling other than 0, 1 or 2. Value 1 halves the chroma
       column and value 2 halves column and row. Rectangle textures take pixel coordinates, so with
       value 2 the position (10, 6) reads chroma at (5, 3). */
    const char* text = kNotSupported;
    if (fmt->colormodel != KIL_COLORMODEL_YUV)
        text = "pixel = planarToInterleave(pixel);\n";
    else if (fmt->subsampling == 0)
        text = "pixel = planarToInterleave(pixel);\npixel = yuv2rgba(pixel);\n";
    else if (fmt->subsampling == 1)
        text =
            "{\n    float y = texture2DRect(image_r, TexCoord).r;\n"
            "    float u = texture2DRect(image_g, TexCoord * vec2(0.5, 1.0)).r;\n"
            "    float v = texture2DRect(image_b, TexCoord * vec2(0.5, 1.0)).r;\n"
            "    pixel = yuv2rgba(vec4(y, u, v, 1.0));\n}\n";
    else if (fmt->subsampling == 2)
        text =
            "{\n    float y = texture2DRect(image_r, TexCoord).r;\n"
            "    float u = texture2DRect(image_g, TexCoord * vec2(0.5, 0.5)).r;\n"
            "    float v = texture2DRect(image_b, TexCoord * vec2(0.5, 0.5)).r;\n"
            "    pixel = yuv2rgba(vec4(y, u, v, 1.0));\n}\n";
    snprintf(buffer, KIL_GLSL_BUFFER_SIZE, "%s", text);
    return (int)kil_err(KIL_SUCCESS, "");
}

/* The four letters of the order code as a GLSL swizzle; characters GLSL
 * would not accept become the channel of their position. */
static void swizzle_text(uint32_t order, char out[5]) {
    static const char kDefault[4] = {'r', 'g', 'b', 'a'};
    for (int k = 0; k < 4; ++k) {
        /* The first letter sits in the highest byte, so k = 0 shifts by 24. An order spelt bgrx
           gives "bgra", because x is replaced by the default for position 3. */
        char c = (char)((order >> (8 * (3 - k))) & 0xFFu);
        out[k] = (c == 'r' || c == 'g' || c == 'b' || c == 'a') ? c : kDefault[k];
    }
    out[4] = '\0';
}

int kil_filter_planar_from_rgba_declare_glsl_function(kil_filter_tag* filter, char* buffer) {
    const kil_image_intrinsics* fmt = format_of(filter);
    if (!fmt || !buffer)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_planar_glsl_function()");
    /* The swizzle moves component k of the result to plane k, the job comp does on the CPU. */
    if (fmt->colormodel != KIL_COLORMODEL_YUV) {
        char letters[5];
        swizzle_text(fmt->order, letters);
        snprintf(buffer, KIL_GLSL_BUFFER_SIZE, "vec4 fromRgba(vec4 pixel) { return pixel.%s; }\n", letters);
    } else if (fmt->subsampling == 0) {
        /* GLSL matrices are filled by column: the first three numbers are the red coefficients for
           Y, U and V. They look transposed beside rgb_to_yuv but give the same sums. */
        snprintf(buffer, KIL_GLSL_BUFFER_SIZE,
                 "vec4 rgba2yuv(vec4 pixel)\n{\n"
                 "    mat3 m = mat3(0.257, -0.148, 0.439, 0.504, -0.291, -0.368, 0.098, 0.439, -0.071427);\n"
                 "    vec3 yuv = (m * (pixel.rgb * 255.0) + vec3(16.0, 128.0, 128.0)) / 255.0;\n"
                 "    return vec4(clamp(yuv, 0.0, 1.0), 1.0);\n}\n");
    } else {
        snprintf(buffer, KIL_GLSL_BUFFER_SIZE, "%s", kNotSupported);
    }
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_planar_from_rgba_invoke_glsl_function(kil_filter_tag* filter, int32_t index, char* buffer) {
    (void)index;
    const kil_image_intrinsics* fmt = format_of(filter);
    if (!fmt || !buffer)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_planar_from_rgba_invoke_glsl_function()");
    /* These tests must match those of the declare function, or the shader would call a function
       that was never declared. */
    const char* text = fmt->colormodel != KIL_COLORMODEL_YUV ? "pixel = fromRgba(pixel);\n"
                       : fmt->subsampling == 0               ? "pixel = rgba2yuv(pixel);\n"
                                                             : kNotSupported;
    snprintf(buffer, KIL_GLSL_BUFFER_SIZE, "%s", text);
    return (int)kil_err(KIL_SUCCESS, "");
}

/* calloc leaves format NULL, so a run before configure is refused. A NULL filter is reported with
   the allocation text as well. */
static int planar_construct(kil_filter_tag* filter, const char* alloc_text) {
    planar_params* p = filter ? (planar_params*)calloc(1, sizeof *p) : NULL;
    if (!p)
        return (int)kil_err(KIL_FAILURE, alloc_text);
    filter->data = p;
    filter->configure = kil_filter_planar_configure;
    return (int)kil_err(KIL_SUCCESS, "");
}

/* The remaining callbacks are installed after planar_construct succeeds; on failure the filter's
   fields are left alone. */
int kil_filter_planar_to_rgba_constructor(kil_filter_tag* filter) {
    if (planar_construct(filter, "error allocating memory in kil_filter_planar_to_rgba_constructor()") != KIL_SUCCESS)
        return KIL_FAILURE;
    filter->glsl_class = 5;
    filter->in_place = 1;
    filter->run_ex = kil_filter_planar_to_rgba_run_ex;
    filter->declare_glsl_function = kil_filter_planar_to_rgba_declare_glsl_function;
    filter->invoke_glsl_function = kil_filter_planar_to_rgba_invoke_glsl_function;
    return KIL_SUCCESS;
}

int kil_filter_planar_from_rgba_constructor(kil_filter_tag* filter) {
    if (planar_construct(filter, "error allocating memory in kil_filter_planar_from_rgba_constructor()") != KIL_SUCCESS)
        return KIL_FAILURE;
    filter->glsl_class = 0;
    filter->in_place = 1;
    filter->run_ex = kil_filter_planar_from_rgba_run_ex;
    filter->declare_glsl_function = kil_filter_planar_from_rgba_declare_glsl_function;
    filter->invoke_glsl_function = kil_filter_planar_from_rgba_invoke_glsl_function;
    return KIL_SUCCESS;
}

/* Interleave filters: an interleaved format (YUV with BT.601 video range,
 * packed 4:2:2 and 4:1:1 on the way in, grey, alpha, RGB(A) in any channel
 * order) to four RGBA elements of the same size (type 114) and back (115).
 * The format description is the caller's and is kept by reference. */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "kavro/kil/kil_filter.h"
#include "kil_pixel_band.h"

/* Converts pixels between an interleaved layout and four-channel RGBA, on the CPU or as GLSL text,
   for two filters that share one parameter block. A constructor allocates the block and installs
   the callbacks, configure stores the format in it, and only then can a run or a shader request
   succeed. On the CPU path run_ex hands the band to a run function, prepare() checks the images
   and clamps the band, and the colour model picks the loop. On the shader path a declare call
   writes a GLSL function and an invoke call writes the statement using it, so both must agree on
   its name. */
typedef struct interleave_params {
    const kil_image_intrinsics* format;
} interleave_params;

/* Also reported when the filter, its parameter block or its format is missing, not just for an
   absent image. */
static const char kNullImage[] = "NULL image in kil_filter_interleave_run_cpu()";
static const char kSmaller[] = "output image size smaller than input image size in kil_filter_interleave_run_cpu()";
/* The ordered conversions report this for an unsupported channel count too, not only for a bad
   stride. */
static const char kStride[] = "pixel stride not supported in kil_filter_interleave_run_cpu()";
static const char kLayout[] = "not supported layout in kil_filter_interleave_run_cpu()";
static const char kInvalid[] = "invalid format in kil_filter_interleave_run_cpu()";

/* ---- elements ---- */

/* trunc(v + 0.5) clamped to 0..255 (NaN 0). */
static inline uint8_t byte_of(float v) {
    float r = v + 0.5f;
    /* The range tests come before the cast because converting an out-of-range float to an integer
       is undefined in C. NaN fails the first comparison and so gives 0; 12.5 becomes 13.0 and
       gives 13, 254.6 becomes 255.1 and takes the 255 branch. */
    return r > 0.0f ? (r < 255.0f ? (uint8_t)(int32_t)r : 255) : 0;
}

/* from and to count elements, not bytes: element 5 of size 2 starts at byte 10. The bits are moved
   unchanged, so integer and float data pass without loss and without any alignment need. */
static void copy_element(const uint8_t* in, size_t from, uint8_t* out, size_t to, int32_t size) {
    memcpy(out + to * (size_t)size, in + from * (size_t)size, (size_t)size);
}

/* The value of a full channel, used to fill opaque alpha or white. Sizes other than 1 and 2 are
   taken as float, where full is 1.0. */
static float top_of(int32_t size) {
    return size == 1 ? 255.0f : size == 2 ? 65535.0f : 1.0f;
}

/* Bytes per channel, worked out from the pixel stride; 0 means the image cannot be handled and
   callers must test for it. A stride of 8 with 4 channels gives 2, while 6 with 4 channels leaves
   a remainder and gives 0. The zero-channel test must come first, since the remainder would divide
   by it. */
static int32_t element_of(const kil_image* image) {
    if (image->channels == 0 || image->pixelstride % image->channels != 0)
        return 0;
    int32_t size = image->pixelstride / image->channels;
    return size == 1 || size == 2 || size == 4 ? size : 0;
}

/* BT.601 video range to RGB on the 0..255 scale. */
static void yuv_to_rgb(float y, float u, float v, float rgb[3]) {
    /* Black at y = 16 gives 0 and white at y = 235 gives 219 * 1.164 = 254.9 when u and v are 128.
       Nothing is clamped here: y = 235 with v = 240 puts red near 434, so callers must bring the
       result into range when they store it. */
    float luma = (y - 16.0f) * 1.164f;
    rgb[0] = luma + 1.596f * (v - 128.0f);
    rgb[1] = luma - 0.391f * (u - 128.0f) - 0.813f * (v - 128.0f);
    rgb[2] = luma + 2.018f * (u - 128.0f);
}

/* Takes and gives values on the 0..255 scale. White gives y = 0.859 * 255 + 16, about 235, and
   because the weights in each chroma row sum to almost zero, greys land at about 128 in u and v. */
static void rgb_to_yuv(float r, float g, float b, float yuv[3]) {
    yuv[0] = 0.257f * r + 0.504f * g + 0.098f * b + 16.0f;
    yuv[1] = -0.148f * r - 0.291f * g + 0.439f * b + 128.0f;
    yuv[2] = 0.439f * r - 0.368f * g - 0.071427f * b + 128.0f;
}

/* Factors to the 0..255 scale and back, and the rounding of the result. */
static void scales(int32_t size, float* in, float* out, float* round) {
    *in = size == 1 ? 1.0f : size == 2 ? 0.0038910506f : 255.0f;
    *out = size == 1 ? 1.0f : size == 2 ? 257.0f : 0.003921569f;
    *round = size == 4 ? 0.0f : 0.5f;
}

/* ---- the shared run checks ---- */

typedef struct interleave_run {
    /* The three pointers are borrowed from the filter for the length of one call, so nothing here
       is to be freed. */
    const kil_image_intrinsics* format;
    const kil_image* in;
    kil_image* out;
    /* Half-open bounds: row1 and col1 are the first row and column not touched. prepare()
       guarantees 0 <= row0 <= row1 <= input height, and the same for columns against the width. */
    int32_t row0, row1, col0, col1;
} interleave_run;

static int32_t clamp32(int32_t v, int32_t low, int32_t high) {
    return v < low ? low : v > high ? high : v;
}

static int prepare(const kil_filter_tag* filter, int32_t row0, int32_t row1, int32_t col0, int32_t col1,
                   interleave_run* run) {
    /* A null filter turns into a null p, and p is the first thing tested below, so the later reads
       through filter are never reached with a null pointer. */
    const interleave_params* p = filter ? (const interleave_params*)filter->data : NULL;
    if (!p || !p->format || !filter->input || !filter->output || !filter->input->data || !filter->output->data)
        return (int)kil_err(KIL_FAILURE, kNullImage);
    /* A larger output is accepted. The band is clamped to the input's size, so the surplus rows
       and columns on the right and bottom keep their old content. */
    if (filter->output->width < filter->input->width || filter->output->height < filter->input->height)
        return (int)kil_err(KIL_FAILURE, kSmaller);
    run->format = p->format;
    run->in = filter->input;
    run->out = filter->output;
    /* The upper bound is clamped with the already clamped lower bound as its minimum, so a band
       can be empty but never reversed. With a height of 100, rows 40..250 become 40..100, and rows
       120..130 become 100..100, for which the loops do nothing. */
    run->row0 = clamp32(row0, 0, run->in->height);
    run->row1 = clamp32(row1, run->row0, run->in->height);
    run->col0 = clamp32(col0, 0, run->in->width);
    run->col1 = clamp32(col1, run->col0, run->in->width);
    return KIL_SUCCESS;
}

/* The row stride is in bytes and may include padding. Both factors are widened before the
   multiplication, so a large image does not overflow 32-bit arithmetic. */
static const uint8_t* in_row(const interleave_run* r, int32_t y) {
    return r->in->data + (size_t)y * (size_t)r->in->rowstride;
}

static uint8_t* out_row(const interleave_run* r, int32_t y) {
    return r->out->data + (size_t)y * (size_t)r->out->rowstride;
}

/* ---- to RGBA ---- */

/* Packed 4:2:2 (U Y0 V Y1) or 4:1:1 (U Y0 Y1 V Y2 Y3), 8-bit: pixel groups
 * sharing one chroma pair, the last group cut at the row's last pixel. */
static int packed_to_rgba(const interleave_run* r, int group) {
    const char* text = group == 2 ? "pixel stride not supported in yuv422_to_rgba()"
                                  : "pixel stride not supported in yuv411_to_rgba()";
    /* The element size is asked of the datatype here, not of element_of(): a packed pixel takes 2
       bytes on average in 4:2:2 and 1.5 in 4:1:1, so stride divided by channels would not describe
       it. */
    if (kil_image_datatype_to_elementsize(r->in->datatype) != 1 || (r->in->channels != 3 && r->in->channels != 4) ||
        r->out->channels != 4 || element_of(r->out) != 1)
        return (int)kil_err(KIL_FAILURE, text);
    /* Byte offsets of U, V and each Y within a group. */
    static const int k422[4] = {0, 2, 1, 3}, k411[6] = {0, 3, 1, 2, 4, 5};
    /* at[0] is U, at[1] is V and at[2 + n] is the Y of pixel n. In 4:1:1, pixel 6 lies in group 1,
       which starts at byte 6; there n is 2, so its Y is at byte 10, with U at byte 6 and V at byte
       9. */
    const int* at = group == 2 ? k422 : k411;
    size_t group_bytes = group == 2 ? 4 : 6;
    for (int32_t y = r->row0; y < r->row1; ++y) {
        const uint8_t* in = in_row(r, y);
        uint8_t* out = out_row(r, y);
        /* Starts at the beginning of the group that holds col0, because the chroma offsets count
           from there. With col0 = 5 and groups of 4, x starts at 4 and pixel 4 is skipped below,
           leaving it to the band that owns it. */
        for (int32_t x = r->col0 - r->col0 % group; x < r->col1; x += group) {
            /* The chroma of a cut group is still read, so the input row must hold it even when the
               width is no multiple of the group. In 4:2:2 a row of 5 pixels reads its last pixel's
               V at byte 10. */
            const uint8_t* g = in + (size_t)(x / group) * group_bytes;
            for (int n = 0; n < group && x + n < r->col1; ++n) {
                if (x + n < r->col0)
                    continue;
                float rgb[3];
                yuv_to_rgb(g[at[2 + n]], g[at[0]], g[at[1]], rgb);
                uint8_t* px = out + 4 * (size_t)(x + n);
                for (int k = 0; k < 3; ++k)
                    px[k] = byte_of(rgb[k]);
                px[3] = 255;
            }
        }
    }
    return (int)kil_err(KIL_SUCCESS, "");
}

/* One channel (grey or alpha) to RGBA. */
static int single_to_rgba(const interleave_run* r, int alpha) {
    const char* channels =
        alpha ? "number channels not supported in mask_to_rgba()" : "number channels not supported in luma_to_rgba()";
    const char* stride =
        alpha ? "pixel stride not supported in mask_to_rgba()" : "pixel stride not supported in luma_to_rgba()";
    if (r->in->channels != 1)
        return (int)kil_err(KIL_FAILURE, channels);
    int32_t size = element_of(r->in);
    /* Both images must use the same element size, because the source value is copied bit for bit
       and never rescaled. */
    if (size == 0 || r->out->channels != 4 || element_of(r->out) != size)
        return (int)kil_err(KIL_FAILURE, stride);
    float top = top_of(size);
    for (int32_t y = r->row0; y < r->row1; ++y) {
        const uint8_t* in = in_row(r, y);
        uint8_t* out = out_row(r, y);
        for (int32_t x = r->col0; x < r->col1; ++x) {
            for (int k = 0; k < 4; ++k) {
                /* alpha must be exactly 0 or 1, as it is compared with a truth value. With 0, k =
                   0, 1 and 2 match, so grey goes to R, G and B and alpha is filled. With 1, only k
                   = 3 matches, so the input becomes alpha over white. */
                if ((k == 3) == alpha)
                    copy_element(in, (size_t)x, out, 4 * (size_t)x + (size_t)k, size);
                else
                    kil_element_put(out, 4 * (size_t)x + (size_t)k, size, top, 0.0f);
            }
        }
    }
    return KIL_SUCCESS;
}

/* YUV 4:4:4 (model 0) or RGB(A) (model 3), any channel order. */
static int ordered_to_rgba(const interleave_run* r, int yuv) {
    int32_t size = element_of(r->in), channels = r->in->channels;
    if (size == 0 || r->out->channels != 4 || element_of(r->out) != size)
        return (int)kil_err(KIL_FAILURE, kStride);
    /* Channel counts other than 3 and 4 are an error for YUV, while for RGB the call returns
       success and leaves the output untouched. */
    if (channels != 3 && channels != 4)
        return yuv ? (int)kil_err(KIL_FAILURE, kStride) : KIL_SUCCESS;
    /* pos[k] is the element of an input pixel that feeds component k: R, G, B, A for RGB and Y, U,
       V, A for YUV. With pos = {2, 1, 0, 3}, output red is read from the third input element. */
    int pos[4];
    if (yuv)
        kil_order_positions(r->format->order, pos);
    else
        toRgbaIndex(r->format->order, &pos[0], &pos[1], &pos[2], &pos[3], NULL);
    /* A colour the code lacks cannot be read; a lacking alpha reads as the
     * maximum. */
    for (int k = 0; k < 3; ++k)
        if (pos[k] < 0 || pos[k] >= channels)
            return (int)kil_err(KIL_FAILURE, kInvalid);
    /* Only a four-channel input can supply alpha. With three channels, or without a position for
       it, the fourth output element gets the full value of the element size. */
    int has_alpha = channels == 4 && pos[3] >= 0 && pos[3] < channels;
    float to255, from255, round;
    /* The coefficients expect 0..255, so 16-bit input is multiplied by about 1/257 (65535 becomes
       255) and float input by 255, then the result is scaled back. Integer results are stored with
       a rounding term of 0.5 and floats with none. */
    scales(size, &to255, &from255, &round);
    float top = top_of(size);
    for (int32_t y = r->row0; y < r->row1; ++y) {
        const uint8_t* in = in_row(r, y);
        uint8_t* out = out_row(r, y);
        for (int32_t x = r->col0; x < r->col1; ++x) {
            size_t src = (size_t)x * (size_t)channels, dst = 4 * (size_t)x;
            if (yuv) {
                float rgb[3];
                yuv_to_rgb(kil_element_get(in, src + (size_t)pos[0], size) * to255,
                           kil_element_get(in, src + (size_t)pos[1], size) * to255,
                           kil_element_get(in, src + (size_t)pos[2], size) * to255, rgb);
                for (int k = 0; k < 3; ++k)
                    kil_element_put(out, dst + (size_t)k, size, rgb[k] * from255, round);
            } else {
                /* RGB only changes the order of its elements, so no arithmetic is done and no
                   precision is lost. */
                for (int k = 0; k < 3; ++k)
                    copy_element(in, src + (size_t)pos[k], out, dst + (size_t)k, size);
            }
            if (has_alpha)
                copy_element(in, src + (size_t)pos[3], out, dst + 3, size);
            else
                kil_element_put(out, dst + 3, size, top, 0.0f);
        }
    }
    return (int)kil_err(KIL_SUCCESS, "");
}

/* Converts one band of the input to RGBA on the CPU. It keeps no state between calls and writes
   only the pixels of the clamped band, so an image can be split into bands that are run one by
   one. */
int kil_filter_interleave_to_rgba_run_cpu(kil_filter_tag* filter, int32_t row0, int32_t row1, int32_t col0,
                                          int32_t col1) {
    interleave_run r;
    /* prepare() has already reported the reason, so only the status is passed on. */
    if (prepare(filter, row0, row1, col0, col1, &r) != KIL_SUCCESS)
        return KIL_FAILURE;
    switch (r.format->colormodel) {
        case KIL_COLORMODEL_YUV:
            if (r.format->subsampling == KIL_SUBSAMPLING_NONE)
                return ordered_to_rgba(&r, 1);
            /* The second argument is the number of pixels sharing one chroma pair, which also
               selects the byte layout: 2 for 4:2:2 and 4 for 4:1:1. */
            if (r.format->subsampling == KIL_SUBSAMPLING_422)
                return packed_to_rgba(&r, 2);
            if (r.format->subsampling == KIL_SUBSAMPLING_411)
                return packed_to_rgba(&r, 4);
            return (int)kil_err(KIL_FAILURE, kLayout);
        case KIL_COLORMODEL_GREY:
            return single_to_rgba(&r, 0);
        case KIL_COLORMODEL_ALPHA:
            return single_to_rgba(&r, 1);
        case KIL_COLORMODEL_RGB:
            return ordered_to_rgba(&r, 0);
        /* A colour model without a case is not an error: the call succeeds and the output keeps
           its content. */
        default:
            return KIL_SUCCESS;
    }
}

/* ---- from RGBA ---- */

/* RGBA to one channel: the mean of R, G, B (grey) or A (alpha). */
static int rgba_to_single(const interleave_run* r, int alpha) {
    const char* channels =
        alpha ? "number channels not supported in rgba_to_mask()" : "number channels not supported in rgba_to_luma()";
    const char* stride =
        alpha ? "pixel stride not supported in rgba_to_mask()" : "pixel stride not supported in rgba_to_luma()";
    if (r->out->channels != 1)
        return (int)kil_err(KIL_FAILURE, channels);
    int32_t size = element_of(r->in);
    /* The input must be four-channel RGBA with the same element size as the single-channel output,
       since alpha is copied without conversion. */
    if (size == 0 || r->in->channels != 4 || element_of(r->out) != size)
        return (int)kil_err(KIL_FAILURE, stride);
    for (int32_t y = r->row0; y < r->row1; ++y) {
        const uint8_t* in = in_row(r, y);
        uint8_t* out = out_row(r, y);
        for (int32_t x = r->col0; x < r->col1; ++x) {
            size_t src = 4 * (size_t)x;
            if (alpha) {
                copy_element(in, src + 3, out, (size_t)x, size);
                continue;
            }
            /* An unweighted mean, taken on the element's own scale, so unlike the YUV path it
               needs no factors from scales(). */
            float luma = (kil_element_get(in, src, size) + kil_element_get(in, src + 1, size) +
                          kil_element_get(in, src + 2, size)) *
                         0.33333f;
            kil_element_put(out, (size_t)x, size, luma, 0.0f);
        }
    }
    return KIL_SUCCESS;
}

/* RGBA to YUV 4:4:4 (model 0) or RGB(A) (model 3): position k of the
 * output takes the channel its letter names. */
static int rgba_to_ordered(const interleave_run* r, int yuv) {
    /* The loop below writes the components of a pixel side by side, so a planar YUV target is
       refused before anything is written. */
    if (yuv && r->format->planar)
        return (int)kil_err(KIL_FAILURE, kLayout);
    int32_t size = element_of(r->in), channels = r->out->channels;
    if (size == 0 || r->in->channels != 4 || element_of(r->out) != size)
        return (int)kil_err(KIL_FAILURE, kStride);
    if (channels != 3 && channels != 4)
        return yuv ? (int)kil_err(KIL_FAILURE, kStride) : KIL_SUCCESS;
    /* The inverse view of pos in ordered_to_rgba(): comp[k] is the component that output element k
       receives, with 3 standing for alpha. With comp = {2, 1, 0, 3} the first output element takes
       blue, or V when the target is YUV. */
    int comp[4];
    fromRgbaIndex(r->format->order, &comp[0], &comp[1], &comp[2], &comp[3], NULL);
    /* Just the positions that will be written are checked, so a three-channel output does not care
       what the fourth entry holds. */
    for (int k = 0; k < channels; ++k)
        if (comp[k] < 0)
            return (int)kil_err(KIL_FAILURE, kInvalid);
    float to255, from255, round;
    scales(size, &to255, &from255, &round);
    for (int32_t y = r->row0; y < r->row1; ++y) {
        const uint8_t* in = in_row(r, y);
        uint8_t* out = out_row(r, y);
        for (int32_t x = r->col0; x < r->col1; ++x) {
            size_t src = 4 * (size_t)x, dst = (size_t)x * (size_t)channels;
            if (!yuv) {
                for (int k = 0; k < channels; ++k)
                    copy_element(in, src + (size_t)comp[k], out, dst + (size_t)k, size);
                continue;
            }
            /* rgb_to_yuv() fills the first three entries. The fourth is never read, because a
               component index of 3 is served from the input's alpha in the loop below. */
            float c[4];
            rgb_to_yuv(kil_element_get(in, src, size) * to255, kil_element_get(in, src + 1, size) * to255,
                       kil_element_get(in, src + 2, size) * to255, c);
            for (int k = 0; k < channels; ++k) {
                if (comp[k] == 3)
                    copy_element(in, src + 3, out, dst + (size_t)k, size);
                else
                    kil_element_put(out, dst + (size_t)k, size, c[comp[k]] * from255, round);
            }
        }
    }
    return (int)kil_err(KIL_SUCCESS, "");
}

/* The opposite direction, with the same checks and the same clamping to the input's size. Here the
   format describes the output image, and the input must be RGBA. */
int kil_filter_interleave_from_rgba_run_cpu(kil_filter_tag* filter, int32_t row0, int32_t row1, int32_t col0,
                                            int32_t col1) {
    interleave_run r;
    if (prepare(filter, row0, row1, col0, col1, &r) != KIL_SUCCESS)
        return KIL_FAILURE;
    switch (r.format->colormodel) {
        case KIL_COLORMODEL_YUV:
            return rgba_to_ordered(&r, 1);
        case KIL_COLORMODEL_GREY:
            return rgba_to_single(&r, 0);
        case KIL_COLORMODEL_ALPHA:
            return rgba_to_single(&r, 1);
        case KIL_COLORMODEL_RGB:
            return rgba_to_ordered(&r, 0);
        default:
            return KIL_SUCCESS;
    }
}

/* ---- run, configure ---- */

static int interleave_run_ex(kil_filter_tag* filter, int32_t row0, int32_t row1, int32_t col0, int32_t col1,
                             kil_band_cpu_fn cpu) {
    /* Tested here because the run mode is read from the filter on the next line, before the run
       function gets to make its own checks. */
    if (!filter)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_interleave_run_ex()");
    if (filter->runmode == KIL_RUNMODE_CPU)
        return cpu(filter, row0, row1, col0, col1);
    /* Other run modes do no pixel work here and report success; the shader conversion is written
       by the GLSL functions further down. */
    return KIL_SUCCESS;
}

int kil_filter_interleave_to_rgba_run_ex(kil_filter_tag* filter, int32_t row0, int32_t row1, int32_t col0,
                                         int32_t col1) {
    return interleave_run_ex(filter, row0, row1, col0, col1, kil_filter_interleave_to_rgba_run_cpu);
}

int kil_filter_interleave_from_rgba_run_ex(kil_filter_tag* filter, int32_t row0, int32_t row1, int32_t col0,
                                           int32_t col1) {
    return interleave_run_ex(filter, row0, row1, col0, col1, kil_filter_interleave_from_rgba_run_cpu);
}

/* Only the address is stored, so the format must stay alive and in place for as long as the filter
   runs or writes shader text, and a change made to it shows in the next call. A null value clears
   the format, after which runs and shader requests fail. Keys other than "format" are ignored and
   still return success. */
int kil_filter_interleave_configure(kil_filter_tag* filter, const char* key, void* value) {
    if (!filter || !filter->data || !key)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_interleave_configure()");
    if (strcmp(key, "format") == 0)
        ((interleave_params*)filter->data)->format = (const kil_image_intrinsics*)value;
    return (int)kil_err(KIL_SUCCESS, "");
}

/* ---- GLSL ---- */

static const kil_image_intrinsics* format_of(const kil_filter_tag* filter) {
    const interleave_params* p = filter ? (const interleave_params*)filter->data : NULL;
    return p ? p->format : NULL;
}

/* Written to the buffer in place of GLSL. The functions that write it still return success, so a
   caller learns of an unsupported format from the text and not from the status. */
static const char kNotSupported[] = "ERROR NOT SUPPORTED";

static int yuv_layout_known(uint32_t subsampling) {
    return subsampling == KIL_SUBSAMPLING_NONE || subsampling == KIL_SUBSAMPLING_422 ||
           subsampling == KIL_SUBSAMPLING_411;
}

/* The swizzle for the letters a code lookup gave; 0 when a colour is
 * missing, alpha missing becomes a constant 1. */
static void swizzle_expression(const char letters[4], char* out, size_t size) {
    /* An empty result is the signal for an unsupported order. The letters b, g, r, a give
       "pixel.bgra", and b, g, r with a zero give "vec4(pixel.bgr, 1.0)", which is 20 characters
       and fits the callers' 64-byte arrays. */
    if (!letters[0] || !letters[1] || !letters[2])
        snprintf(out, size, "%s", "");
    else if (!letters[3])
        snprintf(out, size, "vec4(pixel.%c%c%c, 1.0)", letters[0], letters[1], letters[2]);
    else
        snprintf(out, size, "pixel.%c%c%c%c", letters[0], letters[1], letters[2], letters[3]);
}

/* Writes the definition of the conversion function. The buffer must have room for
   KIL_GLSL_BUFFER_SIZE bytes, as that is the limit given to snprintf. */
int kil_filter_interleave_to_rgba_declare_glsl_function(kil_filter_tag* filter, char* buffer) {
    const kil_image_intrinsics* fmt = format_of(filter);
    if (!fmt || !buffer)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_interleave_glsl_function()");
    /* A colour model that matches no branch leaves this empty string as the result. */
    buffer[0] = '\0';
    if (fmt->colormodel == KIL_COLORMODEL_YUV) {
        /* The same coefficients as yuv_to_rgb(), so a change to one needs the same change in the
           other. Samples arrive as 0..1 with Y, U and V in r, g and b; they are raised to 0..255
           for the offsets 16 and 128 and brought back at the end. */
        snprintf(buffer, KIL_GLSL_BUFFER_SIZE, "%s",
                 yuv_layout_known(fmt->subsampling)
                     ? "vec4 yuv2rgba(vec4 pixel)\n{\n"
                       "    vec3 yuv = pixel.rgb * 255.0;\n"
                       "    float luma = 1.164 * (yuv.r - 16.0);\n"
                       "    vec3 rgb = vec3(luma + 1.596 * (yuv.b - 128.0),\n"
                       "                    luma - 0.391 * (yuv.g - 128.0) - 0.813 * (yuv.b - 128.0),\n"
                       "                    luma + 2.018 * (yuv.g - 128.0));\n"
                       "    return vec4(clamp(rgb / 255.0, 0.0, 1.0), 1.0);\n}\n"
                     : kNotSupported);
    } else if (fmt->colormodel == KIL_COLORMODEL_GREY) {
        snprintf(buffer, KIL_GLSL_BUFFER_SIZE,
                 "vec4 toRgba(vec4 pixel) { return vec4(pixel.r, pixel.r, pixel.r, 1.0); }\n");
    } else if (fmt->colormodel == KIL_COLORMODEL_ALPHA) {
        snprintf(buffer, KIL_GLSL_BUFFER_SIZE, "vec4 toRgba(vec4 pixel) { return vec4(1.0, 1.0, 1.0, pixel.r); }\n");
    } else if (fmt->colormodel == KIL_COLORMODEL_RGB) {
        char letters[4], expression[64];
        toRgbaIndex(fmt->order, NULL, NULL, NULL, NULL, letters);
        swizzle_expression(letters, expression, sizeof expression);
        /* The expression doubles as the condition: if present it is placed inside a function body,
           and if empty the plain "%s" format prints the not-supported text alone. */
        snprintf(buffer, KIL_GLSL_BUFFER_SIZE, expression[0] ? "vec4 toRgba(vec4 pixel) { return %s; }\n" : "%s",
                 expression[0] ? expression : kNotSupported);
    }
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_interleave_to_rgba_invoke_glsl_function(kil_filter_tag* filter, int32_t index, char* buffer) {
    (void)index;
    const kil_image_intrinsics* fmt = format_of(filter);
    if (!fmt || !buffer)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_interleave_to_rgba_invoke_glsl_function()");
    const char* text = "";
    /* The test uses plain numbers and so depends on the values of the colour model constants: the
       models for which the declare function defines toRgba must be 1 to 3. */
    if (fmt->colormodel >= 1 && fmt->colormodel <= 3) {
        text = "pixel = toRgba(pixel);\n";
    } else if (fmt->colormodel == KIL_COLORMODEL_YUV) {
        /* Without subsampling one texel is one pixel. In 4:2:2 a texel carries a pair of pixels,
           hence the halved column: column 6 reads texel 3. With KIL_ORDER_RGBA the chroma comes
           from g and a, with other orders from r and b. */
        if (fmt->subsampling == KIL_SUBSAMPLING_NONE)
            text = "pixel = yuv2rgba(pixel);\n";
        else if (fmt->subsampling == KIL_SUBSAMPLING_422)
            text = fmt->order == KIL_ORDER_RGBA
                       ? "{\n    vec4 t = texture(image, vec2(floor(TexCoord.x * 0.5), TexCoord.y));\n"
                         "    vec3 yuv = mod(TexCoord.x, 2.0) != 0.0 ? vec3(t.r, t.g, t.a) : vec3(t.b, t.g, t.a);\n"
                         "    pixel = yuv2rgba(vec4(yuv, 1.0));\n}\n"
                       : "{\n    vec4 t = texture(image, vec2(floor(TexCoord.x * 0.5), TexCoord.y));\n"
                         "    vec3 yuv = mod(TexCoord.x, 2.0) != 0.0 ? vec3(t.g, t.r, t.b) : vec3(t.a, t.r, t.b);\n"
                         "    pixel = yuv2rgba(vec4(yuv, 1.0));\n}\n";
        else if (fmt->subsampling == KIL_SUBSAMPLING_411)
            text =
                "{\n    vec2 at = vec2(floor(TexCoord.x * 0.5), TexCoord.y);\n"
                "    vec4 a = texture(image, at);\n    vec4 b = texture(image, at + vec2(1.0, 0.0));\n"
                "    int n = int(mod(float(int(TexCoord.x)), 4.0));\n"
                "    vec3 yuv = n == 0 ? vec3(a.g, a.r, b.r) : n == 1 ? vec3(a.b, a.r, b.r)\n"
                "             : n == 2 ? vec3(b.g, a.r, b.r) : vec3(a.b, a.r, b.r);\n"
                "    pixel = yuv2rgba(vec4(yuv, 1.0));\n}\n";
        else
            text = kNotSupported;
    }
    /* For a colour model without a branch the text is empty, so no statement is added to the
       shader. */
    snprintf(buffer, KIL_GLSL_BUFFER_SIZE, "%s", text);
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_interleave_from_rgba_declare_glsl_function(kil_filter_tag* filter, char* buffer) {
    const kil_image_intrinsics* fmt = format_of(filter);
    if (!fmt || !buffer)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_interleave_glsl_function()");
    buffer[0] = '\0';
    if (fmt->colormodel == KIL_COLORMODEL_YUV) {
        /* GLSL fills a mat3 column by column, so the first three numbers are the weights of red in
           Y, U and V, not the row for Y. Read that way they are the coefficients of rgb_to_yuv(). */
        snprintf(buffer, KIL_GLSL_BUFFER_SIZE, "%s",
                 yuv_layout_known(fmt->subsampling)
                     ? "vec4 rgba2yuv(vec4 pixel)\n{\n"
                       "    mat3 m = mat3(0.257, -0.148, 0.439, 0.504, -0.291, -0.368, 0.098, 0.439, -0.071427);\n"
                       "    vec3 yuv = (m * (pixel.rgb * 255.0) + vec3(16.0, 128.0, 128.0)) / 255.0;\n"
                       "    return vec4(clamp(yuv, 0.0, 1.0), 1.0);\n}\n"
                     : kNotSupported);
    } else if (fmt->colormodel == KIL_COLORMODEL_GREY) {
        /* The value is repeated in all four channels, so a single-channel target gets it whichever
           channel it keeps. */
        snprintf(buffer, KIL_GLSL_BUFFER_SIZE,
                 "vec4 fromRgba(vec4 pixel) { float luma = (pixel.r+pixel.g+pixel.b)*0.333333; return vec4(luma, "
                 "luma, luma, luma); }\n");
    } else if (fmt->colormodel == KIL_COLORMODEL_ALPHA) {
        snprintf(buffer, KIL_GLSL_BUFFER_SIZE,
                 "vec4 fromRgba(vec4 pixel) { return vec4(pixel.a, pixel.a, pixel.a, pixel.a); }\n");
    } else if (fmt->colormodel == KIL_COLORMODEL_RGB) {
        char letters[4], expression[64];
        fromRgbaIndex(fmt->order, NULL, NULL, NULL, NULL, letters);
        /* Stricter than the way in: all four letters must name a channel. Otherwise the first
           letter is cleared, which makes swizzle_expression() return an empty string and puts the
           not-supported text in the buffer. */
        int known = 1;
        for (int k = 0; k < 4; ++k)
            known &= letters[k] == 'r' || letters[k] == 'g' || letters[k] == 'b' || letters[k] == 'a';
        if (!known)
            letters[0] = '\0';
        swizzle_expression(letters, expression, sizeof expression);
        snprintf(buffer, KIL_GLSL_BUFFER_SIZE, expression[0] ? "vec4 fromRgba(vec4 pixel) { return %s; }\n" : "%s",
                 expression[0] ? expression : kNotSupported);
    }
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_interleave_from_rgba_invoke_glsl_function(kil_filter_tag* filter, int32_t index, char* buffer) {
    (void)index;
    const kil_image_intrinsics* fmt = format_of(filter);
    if (!fmt || !buffer)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_interleave_from_rgba_invoke_glsl_function()");
    const char* text = "";
    if (fmt->colormodel >= 1 && fmt->colormodel <= 3) {
        text = "pixel = fromRgba(pixel);\n";
    } else if (fmt->colormodel == KIL_COLORMODEL_YUV) {
        /* For 4:2:2 one output texel packs two source pixels: output column 3 samples at 6.5 and
           7.5, the centres of pixels 6 and 7. Their U and V are averaged and stored as U, Y0, V,
           Y1, the byte order packed_to_rgba() reads. */
        if (fmt->subsampling == KIL_SUBSAMPLING_NONE)
            text = "pixel = rgba2yuv(pixel);\n";
        else if (fmt->subsampling == KIL_SUBSAMPLING_422)
            text =
                "{\n    float x = floor(TexCoord.x) * 2.0 + 0.5;\n"
                "    vec4 a = rgba2yuv(texture(image, vec2(x, TexCoord.y)));\n"
                "    vec4 b = rgba2yuv(texture(image, vec2(x + 1.0, TexCoord.y)));\n"
                "    pixel = vec4((a.g + b.g) * 0.5, a.r, (a.b + b.b) * 0.5, b.r);\n}\n";
        else if (fmt->subsampling == KIL_SUBSAMPLING_411)
            text =
                "{\n    float x = floor(TexCoord.x) * 2.0 + 0.5;\n"
                "    vec4 p1 = rgba2yuv(texture(image, vec2(x, TexCoord.y)));\n"
                "    vec4 p2 = rgba2yuv(texture(image, vec2(x + 1.0, TexCoord.y)));\n"
                "    vec4 p3 = rgba2yuv(texture(image, vec2(x + 2.0, TexCoord.y)));\n"
                "    vec4 p4 = rgba2yuv(texture(image, vec2(x + 3.0, TexCoord.y)));\n"
                "    float u = (p1.g + p2.g + p3.g + p4.g) * 0.25, v = (p1.b + p2.b + p3.b + p4.b) * 0.25;\n"
                "    pixel = mod(floor(x), 2.0) != 0.0 ? vec4(u, p1.r, v, p2.r) : vec4(u, p3.r, v, p4.r);\n}\n";
        else
            text = kNotSupported;
    }
    snprintf(buffer, KIL_GLSL_BUFFER_SIZE, "%s", text);
    return (int)kil_err(KIL_SUCCESS, "");
}

static int interleave_construct(kil_filter_tag* filter) {
    /* A null filter skips the allocation and takes the same error path as a failed one. The zeroed
       block starts with a null format, so runs are refused until configure has set one. */
    interleave_params* p = filter ? (interleave_params*)calloc(1, sizeof *p) : NULL;
    if (!p)
        return (int)kil_err(KIL_FAILURE, "error allocating memory in kil_filter_interleave_constructor()");
    /* The block belongs to the filter from here on. */
    filter->data = p;
    filter->configure = kil_filter_interleave_configure;
    return KIL_SUCCESS;
}

int kil_filter_interleave_to_rgba_constructor(kil_filter_tag* filter) {
    if (interleave_construct(filter) != KIL_SUCCESS)
        return KIL_FAILURE;
    /* The callbacks that differ by direction are set only after the shared part has succeeded, so
       a failed construction leaves them as they were. */
    filter->run_ex = kil_filter_interleave_to_rgba_run_ex;
    filter->declare_glsl_function = kil_filter_interleave_to_rgba_declare_glsl_function;
    filter->invoke_glsl_function = kil_filter_interleave_to_rgba_invoke_glsl_function;
    return KIL_SUCCESS;
}

int kil_filter_interleave_from_rgba_constructor(kil_filter_tag* filter) {
    if (interleave_construct(filter) != KIL_SUCCESS)
        return KIL_FAILURE;
    /* All three must be from the same direction: the invoke text calls fromRgba or rgba2yuv, which
       only the matching declare function defines. */
    filter->run_ex = kil_filter_interleave_from_rgba_run_ex;
    filter->declare_glsl_function = kil_filter_interleave_from_rgba_declare_glsl_function;
    filter->invoke_glsl_function = kil_filter_interleave_from_rgba_invoke_glsl_function;
    return KIL_SUCCESS;
}

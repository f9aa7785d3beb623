/* Blend filters (types 13 to 20): the input combined with the background
 * ("bg"), in front of it or dissolved into it, optionally weighted by a mask
 * ("mask"). The even code of each pair exchanges input and background. */
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <emmintrin.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "kavro/kil/kil_filter.h"
#include "kil_pixel_band.h"

/* Mixes two four-element images, the filter's input and its background, either by alpha
   compositing or by a weighted average whose weight may follow a mask. The constructor turns the
   type code into a swap flag and default settings in blend_params, which configure can change
   later. A CPU run goes through kil_band_run_ex to blend_run_cpu, which checks the images and then
   loops over the band. For OpenGL, the declare and invoke functions write shader text, the
   initialize function stores the uniform's location, and only then can the OpenGL run upload the
   amount. */
typedef struct blend_params {
    int32_t swap; /* 1: the background is the front image */
    float amount;
    /* Location of blend_amount in the shader program, -1 until
       kil_filter_blend_initialize_glsl_uniforms has stored one. OpenGL ignores an upload to
       location -1. */
    int32_t location;
} blend_params;

/* The values serve as indexes into the text, name and weight tables below, so their order has to
   follow both those tables and the pairs of type codes. */
enum { BLEND_INFRONT, BLEND_DISSOLVE, BLEND_MASK_ALPHA, BLEND_MASK_LUMA };

/* The member of a type code (13 to 20). */
static int member_of(kil_filter_type type) {
    /* Both codes of a pair give the same member because the integer division drops the remainder:
       17 and 18 have offsets 4 and 5, and both give 2, BLEND_MASK_ALPHA. */
    return (int)(type - KIL_FILTER_BLEND_INFRONT) / 2;
}

static int uses_mask(int member) {
    return member == BLEND_MASK_ALPHA || member == BLEND_MASK_LUMA;
}

/* One row per member, in enum order. The null_image text also serves for a missing background or
   mask. */
static const kil_band_texts kBlendTexts[4] = {
    {"NULL image in blend_infront_run_cpu()",
     "output image size smaller than input image size in kil_filter_blend_infront_run_cpu()",
     "pixel stride not supported in kil_filter_blend_infront_run_cpu()",
     "channel count not supported in kil_filter_blend_infront_run_cpu()"},
    {"NULL image in kil_filter_blend_dissolve_run_cpu()",
     "output image size smaller than input image size in kil_filter_blend_dissolve_run_cpu()",
     "pixel stride not supported in kil_filter_blend_dissolve_run_cpu()",
     "channel count not supported in kil_filter_blend_dissolve_run_cpu()"},
    {"NULL image in kil_filter_blend_mask_alpha_dissolve_run_cpu()",
     "output image size smaller than input image size in kil_filter_blend_mask_alpha_dissolve_run_cpu()",
     "pixel stride not supported in kil_filter_blend_mask_alpha_dissolve_run_cpu()",
     "channel count not supported in kil_filter_blend_mask_alpha_dissolve_run_cpu()"},
    {"NULL image in kil_filter_blend_mask_luma_dissolve_run_cpu()",
     "output image size smaller than input image size in kil_filter_blend_mask_luma_dissolve_run_cpu()",
     "pixel stride not supported in kil_filter_blend_mask_luma_dissolve_run_cpu()",
     "channel count not supported in kil_filter_blend_mask_luma_dissolve_run_cpu()"}};

static const char* const kNullFilterTexts[4] = {"NULL object in kil_filter_blend_infront_run()",
                                                "NULL object in kil_filter_blend_dissolve_run_ex()",
                                                "NULL object in kil_filter_blend_mask_alpha_dissolve_run_ex()",
                                                "NULL object in kil_filter_blend_mask_luma_dissolve_run_ex()"};

/* Copies the float behind value into the amount as it stands, without limiting it to 0 to 1. An
   unknown key or a NULL value changes nothing and still reports success. */
int kil_filter_blend_configure(kil_filter_tag* filter, const char* key, void* value) {
    if (!filter || !filter->data || !key)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_blend_configure()");
    if (strcmp(key, "amount") == 0 && value)
        memcpy(&((blend_params*)filter->data)->amount, value, sizeof(float));
    return (int)kil_err(KIL_SUCCESS, "");
}

/* 16 elements of an 8-bit dissolve: the same single-precision products,
 * sum, clamp and truncation as the element loop, four lanes at a time. */
static inline __m128i dissolve16(__m128i f, __m128i g, __m128 amount, __m128 keep) {
    const __m128i zero = _mm_setzero_si128();
    /* _mm_max_ps returns its second operand when a lane is not a number, so low has to stay second
       in the clamp below. */
    const __m128 low = _mm_setzero_ps(), high = _mm_set1_ps(255.0f);
    __m128i halves[2];
    for (int h = 0; h < 2; ++h) {
        __m128i f16 = h ? _mm_unpackhi_epi8(f, zero) : _mm_unpacklo_epi8(f, zero);
        __m128i g16 = h ? _mm_unpackhi_epi8(g, zero) : _mm_unpacklo_epi8(g, zero);
        __m128i quads[2];
        for (int q = 0; q < 2; ++q) {
            __m128 fv = _mm_cvtepi32_ps(q ? _mm_unpackhi_epi16(f16, zero) : _mm_unpacklo_epi16(f16, zero));
            __m128 gv = _mm_cvtepi32_ps(q ? _mm_unpackhi_epi16(g16, zero) : _mm_unpacklo_epi16(g16, zero));
            __m128 v = _mm_add_ps(_mm_mul_ps(fv, amount), _mm_mul_ps(gv, keep));
            /* max with the value second: a NaN becomes 0, as in the loop. */
            v = _mm_min_ps(_mm_max_ps(v, low), high);
            /* Truncates like the cast in the element loop: 127.5 becomes 127. The values already
               lie in 0 to 255, so the saturating packs that follow only narrow them. */
            quads[q] = _mm_cvttps_epi32(v);
        }
        halves[h] = _mm_packs_epi32(quads[0], quads[1]);
    }
    return _mm_packus_epi16(halves[0], halves[1]);
}

/* 8-bit dissolve with one weight for the whole band: the common case of a
 * cross-fade, sixteen elements per step and the rest one by one. */
static void dissolve_rows_8bit(const kil_band* b, const kil_image* front, const kil_image* back, float amount) {
    const float keep = 1.0f - amount;
    const __m128 amount4 = _mm_set1_ps(amount), keep4 = _mm_set1_ps(keep);
    /* Both are counted in elements, four to a pixel: col0 = 2 and col1 = 9 give first = 8 and
       count = 28, handled as one step of sixteen and twelve single elements. */
    const size_t count = 4 * (size_t)(b->col1 - b->col0), first = 4 * (size_t)b->col0;
    for (int32_t y = b->row0; y < b->row1; ++y) {
        const uint8_t* f = front->data + (size_t)y * (size_t)front->rowstride + first;
        const uint8_t* g = back->data + (size_t)y * (size_t)back->rowstride + first;
        uint8_t* o = kil_band_out_row(b, y) + first;
        size_t i = 0;
        for (; i + 16 <= count; i += 16) {
            __m128i v = dissolve16(_mm_loadu_si128((const __m128i*)(const void*)(f + i)),
                                   _mm_loadu_si128((const __m128i*)(const void*)(g + i)), amount4, keep4);
            _mm_storeu_si128((__m128i*)(void*)(o + i), v);
        }
        for (; i < count; ++i) {
            float v = (float)f[i] * amount + (float)g[i] * keep;
            /* An amount of 1.5 makes keep -0.5, so a front of 10 and a back of 200 sum to -85.
               Such sums are clamped before the cast, because converting an out-of-range float to
               uint8_t is undefined. */
            v = v > 0.0f ? v : 0.0f;
            o[i] = (uint8_t)(v < 255.0f ? v : 255.0f);
        }
    }
}

/* The weight of one mask pixel (positions of R, G, B, A in its storage). */
static float mask_weight(int member, const uint8_t* row, size_t pixel, int32_t size, const int pos[4], float top) {
    if (member == BLEND_MASK_ALPHA)
        return kil_element_get(row, 4 * pixel + (size_t)pos[3], size) / top;
    return (0.3f * kil_element_get(row, 4 * pixel + (size_t)pos[0], size) +
            0.59f * kil_element_get(row, 4 * pixel + (size_t)pos[1], size) +
            0.11f * kil_element_get(row, 4 * pixel + (size_t)pos[2], size)) /
           top;
}

/* Where the mask stores R, G, B and A; a letter its order lacks takes the
 * element of the RGBA layout. */
static void mask_positions(const kil_image* mask, int pos[4]) {
    kil_order_positions(mask->order, pos);
    for (int k = 0; k < 4; ++k)
        if (pos[k] < 0)
            pos[k] = k;
}

/* Uses filter->data without a check, relying on kil_filter_blend_run_ex, which refuses a filter
   without it in CPU mode. The background and mask are tested for presence before their fit is
   examined, and a mask is required only by the two members that use one. */
static int blend_run_cpu(kil_filter_tag* filter, int32_t row0, int32_t row1, int32_t col0, int32_t col1) {
    const int member = member_of(filter->type);
    const kil_band_texts* texts = &kBlendTexts[member];
    kil_band b;
    if (kil_band_prepare(filter, row0, row1, col0, col1, 1, texts, &b) != KIL_SUCCESS)
        return KIL_FAILURE;
    /* The background and mask are read at the input's rows and columns. */
    if (!filter->bg || !filter->bg->data || (uses_mask(member) && (!filter->mask || !filter->mask->data)))
        return (int)kil_err(KIL_FAILURE, texts->null_image);
    if (!kil_band_side_fits(&b, filter->bg))
        return (int)kil_err(KIL_FAILURE, "background image does not match the input in kil_filter_blend_run_cpu()");
    if (uses_mask(member) && !kil_band_side_fits(&b, filter->mask))
        return (int)kil_err(KIL_FAILURE, "mask image does not match the input in kil_filter_blend_run_cpu()");
    const blend_params* p = (const blend_params*)filter->data;
    /* From here on the swap is settled: the loops know only front and back, and the amount weighs
       the front. */
    const kil_image* front = p->swap ? filter->bg : b.in;
    const kil_image* back = p->swap ? b.in : filter->bg;
    const int32_t size = b.element;
    const float top = size == 1 ? 255.0f : size == 2 ? 65535.0f : 1.0f;
    /* Only the plain dissolve has one weight for the whole band; masks and larger elements take
       the general loop. */
    if (member == BLEND_DISSOLVE && size == 1) {
        dissolve_rows_8bit(&b, front, back, p->amount);
        return (int)kil_err(KIL_SUCCESS, "");
    }
    int pos[4] = {0, 1, 2, 3};
    if (uses_mask(member))
        mask_positions(filter->mask, pos);
    for (int32_t y = b.row0; y < b.row1; ++y) {
        const uint8_t* f = front->data + (size_t)y * (size_t)front->rowstride;
        const uint8_t* g = back->data + (size_t)y * (size_t)back->rowstride;
        const uint8_t* m = uses_mask(member) ? filter->mask->data + (size_t)y * (size_t)filter->mask->rowstride : NULL;
        uint8_t* o = kil_band_out_row(&b, y);
        for (int32_t x = b.col0; x < b.col1; ++x) {
            const size_t at = 4 * (size_t)x;
            if (member == BLEND_INFRONT) {
                /* Front over back: the front's alpha scaled by the amount,
                 * the back weighted by its own alpha; the back's alpha. */
                float fa = kil_element_get(f, at + 3, size) / top * p->amount;
                /* Both alphas are read before any colour is written, so the result stays the same
                   if the output is one of the two images. With opaque 8-bit pixels and amount 0.5,
                   fa and bw are both 0.5, and 200 in front of 100 gives 150. A fully transparent
                   back has bw = 0, which leaves only the front's share. */
                float ga = kil_element_get(g, at + 3, size);
                float bw = ga / top * (1.0f - fa);
                for (int k = 0; k < 3; ++k)
                    kil_element_put(
                        o, at + (size_t)k, size,
                        kil_element_get(f, at + (size_t)k, size) * fa + kil_element_get(g, at + (size_t)k, size) * bw,
                        0.0f);
                kil_element_put(o, at + 3, size, ga, 0.0f);
                continue;
            }
            /* An 8-bit mask value of 51 is 0.2; with amount 0.5 the front then counts 0.1 and the
               back 0.9. Unlike the in-front case, alpha is mixed in the same way as the colours. */
            float w = p->amount;
            if (m)
                w *= mask_weight(member, m, (size_t)x, size, pos, top);
            for (int k = 0; k < 4; ++k)
                kil_element_put(o, at + (size_t)k, size,
                                kil_element_get(f, at + (size_t)k, size) * w +
                                    kil_element_get(g, at + (size_t)k, size) * (1.0f - w),
                                0.0f);
        }
    }
    return (int)kil_err(KIL_SUCCESS, "");
}

/* glUniform1f acts on the program in use, so the program whose location was stored has to be
   current. A changed amount takes effect here without new shader text. */
int kil_filter_blend_run_opengl(kil_filter_tag* filter) {
    if (!filter || !filter->data)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_blend_infront_run_opengl()");
    glUniform1f(((const blend_params*)filter->data)->location, ((const blend_params*)filter->data)->amount);
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_blend_run_ex(kil_filter_tag* filter, int32_t r0, int32_t r1, int32_t c0, int32_t c1) {
    if (!filter)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_blend_infront_run()");
    /* The mask & 3 keeps the index within the four texts whatever the type field holds. */
    const char* null_text = kNullFilterTexts[member_of(filter->type) & 3];
    if (!filter->data && (filter->runmode == KIL_RUNMODE_CPU || filter->runmode == KIL_RUNMODE_OPENGL))
        return (int)kil_err(KIL_FAILURE, null_text);
    return kil_band_run_ex(filter, r0, r1, c0, c1, blend_run_cpu, kil_filter_blend_run_opengl, null_text);
}

int kil_filter_blend_declare_glsl_uniforms(kil_filter_tag* filter, int32_t index, char* buffer) {
    (void)filter;
    (void)index;
    /* The name carries no index, so two blends in one program would clash over it; the constructor
       gives the filter a pass of its own. The buffer must have room for KIL_GLSL_BUFFER_SIZE
       bytes. */
    snprintf(buffer, KIL_GLSL_BUFFER_SIZE, "uniform float blend_amount;\n");
    return (int)kil_err(KIL_SUCCESS, "");
}

/* The blend of each member as GLSL, with front and back chosen by the swap
 * flag: "pixel" is the pass input, "dst" the background sample. */
int kil_filter_blend_declare_glsl_function(kil_filter_tag* filter, char* buffer) {
    if (!filter || !filter->data) {
        if (filter && member_of(filter->type) == BLEND_INFRONT)
            return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_blend_infront_declare_glsl_function()");
        return KIL_FAILURE;
    }
    const int member = member_of(filter->type);
    const int swap = ((const blend_params*)filter->data)->swap;
    static const char* const kNames[4] = {"blend_infront", "blend_dissolve", "blend_mask_alpha_dissolve",
                                          "blend_mask_luma_dissolve"};
    /* Weight of the front in mix(), by member; empty for the in-front blend, which has its own
       formula. The luma factors repeat those in mask_weight, so a change belongs in both places. */
    static const char* const kWeights[4] = {"", "amount", "msk.a * amount",
                                            "(msk.r * 0.3 + msk.g * 0.59 + msk.b * 0.11) * amount"};
    if (member == BLEND_INFRONT) {
        /* TexCoord is not declared in this text, so the surrounding shader has to provide it. With
           rectangle textures it counts in texels, not from 0 to 1. */
        snprintf(buffer, KIL_GLSL_BUFFER_SIZE,
                 "uniform sampler2DRect bgTexture;\n"
                 "vec4 blend_infront(vec4 pixel, float srcAmount)\n{\n"
                 "    vec4 dst = texture2DRect(bgTexture, TexCoord);\n"
                 "    vec4 src = %s;\n"
                 "    vec4 back = %s;\n"
                 "    src.a *= srcAmount;\n"
                 "    vec4 result;\n"
                 "    result.rgb = src.rgb * src.a + back.rgb * (back.a * (1.0 - src.a));\n"
                 "    result.a = back.a;\n"
                 "    return result;\n}\n",
                 swap ? "dst" : "pixel", swap ? "pixel" : "dst");
    } else {
        /* mix(a, b, w) is a * (1 - w) + b * w, so the front goes second: type 15 yields mix(dst,
           pixel, amount) and type 16 yields mix(pixel, dst, amount). */
        snprintf(buffer, KIL_GLSL_BUFFER_SIZE,
                 "uniform sampler2DRect bgTexture;\n%s"
                 "vec4 %s(vec4 pixel, float amount)\n{\n"
                 "    vec4 dst = texture2DRect(bgTexture, TexCoord);\n%s"
                 "    return mix(%s, %s, %s);\n}\n",
                 uses_mask(member) ? "uniform sampler2DRect maskTexture;\n" : "", kNames[member],
                 uses_mask(member) ? "    vec4 msk = texture2DRect(maskTexture, TexCoord);\n" : "",
                 swap ? "pixel" : "dst", swap ? "dst" : "pixel", kWeights[member]);
    }
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_blend_invoke_glsl_function(kil_filter_tag* filter, int32_t index, char* buffer) {
    (void)index;
    /* Each call has to match the function name that the declaration writes for its member, and the
       uniform blend_amount. */
    static const char* const kInvocations[4] = {"pixel = blend_infront(pixel, blend_amount);\n",
                                                "pixel = blend_dissolve(pixel, blend_amount);\n",
                                                "pixel = blend_mask_alpha_dissolve(pixel, blend_amount);\n",
                                                "pixel = blend_mask_luma_dissolve(pixel, blend_amount);\n"};
    if (!filter)
        return KIL_FAILURE;
    snprintf(buffer, KIL_GLSL_BUFFER_SIZE, "%s", kInvocations[member_of(filter->type) & 3]);
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_blend_initialize_glsl_uniforms(kil_filter_tag* filter, uint32_t program, int32_t index,
                                              int32_t* next_texture_unit) {
    (void)index;
    (void)next_texture_unit;
    if (!filter || !filter->data)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_blend_initialize_glsl_uniforms()");
    ((blend_params*)filter->data)->location = glGetUniformLocation(program, "blend_amount");
    /* The texture units are fixed, 1 for the background and 2 for the mask, and next_texture_unit
       is left alone, so the images have to be bound to these units. glUniform1i also needs the
       program to be in use here. */
    glUniform1i(glGetUniformLocation(program, "bgTexture"), 1);
    if (uses_mask(member_of(filter->type)))
        glUniform1i(glGetUniformLocation(program, "maskTexture"), 2);
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_blend_constructor(kil_filter_tag* filter) {
    static const char* const kAllocTexts[4] = {
        "error allocating memory in kil_filter_blend_infront_create()",
        "error allocating memory in kil_filter_blend_dissolve_constructor()",
        "error allocating memory in kil_filter_blend_mask_alpha_dissolve_constructor()",
        "error allocating memory in kil_filter_blend_mask_luma_dissolve_constructor()"};
    /* Other types are refused, so member_of stays within 0 to 3 for the table index below. */
    if (!filter || filter->type < KIL_FILTER_BLEND_INFRONT ||
        filter->type > KIL_FILTER_BLEND_MASK_LUMA_DISSOLVE_SWAPPED)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_blend_constructor()");
    /* A pass of its own, with the background and mask bound beside the
     * input; the slots are filled even when the private data is not. */
    filter->glsl_class = 4;
    filter->configure = kil_filter_blend_configure;
    filter->run_ex = kil_filter_blend_run_ex;
    filter->declare_glsl_uniforms = kil_filter_blend_declare_glsl_uniforms;
    filter->declare_glsl_function = kil_filter_blend_declare_glsl_function;
    filter->invoke_glsl_function = kil_filter_blend_invoke_glsl_function;
    filter->initialize_glsl_uniforms = kil_filter_blend_initialize_glsl_uniforms;
    blend_params* p = (blend_params*)calloc(1, sizeof *p);
    if (!p)
        return (int)kil_err(KIL_FAILURE, kAllocTexts[member_of(filter->type)]);
    /* The distance from the first code is odd for a swapped type: 13 gives 0 and 14 gives 1. */
    p->swap = (filter->type - KIL_FILTER_BLEND_INFRONT) & 1;
    p->amount = 1.0f;
    p->location = -1;
    filter->data = p;
    return (int)kil_err(KIL_SUCCESS, "");
}

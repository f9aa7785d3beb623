/* Channel swap with a second image (type 45): each output channel picks one
 * of ten candidates, the input pixel's four channels, 0, 1, or the
 * background pixel's four channels. */
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "kavro/kil/kil_filter.h"
#include "kil_pixel_band.h"

/* Builds an output pixel by picking, for each of its four channels, one entry from a ten-entry
   candidate list. The configure function turns a four-letter code into four candidate numbers in
   the filter's parameter block. The CPU path uses those numbers to index a list built per pixel,
   while the OpenGL path uploads them to a shader function whose array has the same order, so the
   two orders must change together. The constructor must run first, and the uniform location has to
   be looked up before the OpenGL path uploads. */
enum { SWIZZLE2_CANDIDATES = 10, SWIZZLE2_FIRST_BACKGROUND = 6 };

/* Candidates 0 to 3 are the input's channels, 4 is zero, 5 is full scale and 6 to 9 are the
   background's channels. Both paths index with the selectors unchecked, so configure must keep
   them below ten. */
typedef struct swapchannel2_params {
    int32_t selector[4]; /* candidate of output channels 0 to 3, in storage order */
    int32_t location;
} swapchannel2_params;

static const kil_band_texts kSwap2Texts = {
    "NULL image in kil_filter_swapchannel2_run_cpu()",
    "output image size smaller than input image size in kil_filter_swapchannel2_run_cpu()",
    "ERROR pixel stride not supported in kil_filter_swapchannel2_run_cpu()",
    "channel count not supported in kil_filter_swapchannel2_run_cpu()"};

/* Returns 255 for an unknown letter, which is above the candidate range and so makes configure
   refuse the code. For example '1' gives 4 + 1 = 5, and a letter with channel index 2 gives 2 in
   lower case but 6 + 2 = 8 in upper case. */
int kil_filter_swapchannel2_candidate(char letter) {
    if (letter == '0' || letter == '1')
        return 4 + (letter - '0');
    /* Lower case names the input's channels, upper case the background's. */
    int channel = kil_order_letter_index(letter);
    if (channel >= 0)
        return channel;
    channel = letter >= 'A' && letter <= 'Z' ? kil_order_letter_index((char)(letter - 'A' + 'a')) : -1;
    return channel >= 0 ? SWIZZLE2_FIRST_BACKGROUND + channel : 255;
}

int kil_filter_swapchannel2_configure(kil_filter_tag* filter, const char* key, void* value) {
    if (!filter || !filter->data || !key)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_swapchannel2_configure()");
    /* A key other than swizzle is ignored and still reports success. */
    if (strcmp(key, "swizzle") != 0)
        return (int)kil_err(KIL_SUCCESS, "");
    /* The value carries the four-character code itself, first letter in the
     * most significant byte. A letter outside the table would index past
     * the candidates: the whole code is refused. */
    const uint32_t code = (uint32_t)(uintptr_t)value;
    /* Decoded into a local array first, so a refused code leaves the previous selection whole. */
    int32_t selector[4];
    for (int k = 0; k < 4; ++k) {
        /* The first letter lands in selector 0: for the code 0x30313031, k = 0 shifts by 24 and
           gets '0', candidate 4, then k = 1 shifts by 16 and gets '1', candidate 5. */
        selector[k] = kil_filter_swapchannel2_candidate((char)((code >> (8 * (3 - k))) & 0xFFu));
        if (selector[k] >= SWIZZLE2_CANDIDATES)
            return (int)kil_err(KIL_FAILURE, "invalid swizzle in kil_filter_swapchannel2_configure()");
    }
    memcpy(((swapchannel2_params*)filter->data)->selector, selector, sizeof selector);
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_swapchannel2_run_cpu(kil_filter_tag* filter, int32_t row0, int32_t row1, int32_t col0, int32_t col1) {
    if (!filter || !filter->data)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_swapchannel2_run()");
    kil_band b;
    if (kil_band_prepare(filter, row0, row1, col0, col1, 1, &kSwap2Texts, &b) != KIL_SUCCESS)
        return KIL_FAILURE;
    const int32_t* s = ((const swapchannel2_params*)filter->data)->selector;
    /* A background is demanded only when a selector points at one of its channels, so a swizzle of
       input channels and constants runs without it. */
    int reads_background = 0;
    for (int k = 0; k < 4; ++k)
        reads_background |= s[k] >= SWIZZLE2_FIRST_BACKGROUND;
    const kil_image* bg = filter->bg;
    if (reads_background && (!bg || !bg->data))
        return (int)kil_err(KIL_FAILURE, "NULL background image in kil_filter_swapchannel2_run_cpu()");
    /* The loop reads the background at the input's coordinates and with the input's element size,
       so the fit is checked before a row pointer is formed. */
    if (reads_background && !kil_band_side_fits(&b, bg))
        return (int)kil_err(KIL_FAILURE,
                            "background image does not match the input in kil_filter_swapchannel2_run_cpu()");
    const int32_t size = b.element;
    /* Full scale in the element's own units, because candidates are stored without normalising:
       255 for bytes, 65535 for 16-bit values, 1.0 for floats. */
    const float one = size == 1 ? 255.0f : size == 2 ? 65535.0f : 1.0f;
    for (int32_t y = b.row0; y < b.row1; ++y) {
        const uint8_t* in = kil_band_in_row(&b, y);
        const uint8_t* back = reads_background ? bg->data + (size_t)y * (size_t)bg->rowstride : NULL;
        uint8_t* out = kil_band_out_row(&b, y);
        for (int32_t x = b.col0; x < b.col1; ++x) {
            const size_t at = 4 * (size_t)x;
            /* Every candidate is an exact element value, copied as such. */
            float candidate[SWIZZLE2_CANDIDATES] = {0};
            for (int k = 0; k < 4; ++k) {
                candidate[k] = kil_element_get(in, at + (size_t)k, size);
                if (back)
                    candidate[SWIZZLE2_FIRST_BACKGROUND + k] = kil_element_get(back, at + (size_t)k, size);
            }
            candidate[4] = 0.0f;
            candidate[5] = one;
            float result[4];
            /* The candidates were read before the first write, so channels can trade places even
               where the output row is the input row. */
            for (int k = 0; k < 4; ++k)
                result[k] = candidate[s[k]];
            for (int k = 0; k < 4; ++k)
                kil_element_put(out, at + (size_t)k, size, result[k], 0.0f);
        }
    }
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_swapchannel2_run_opengl(kil_filter_tag* filter) {
    if (!filter || !filter->data)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_swapchannel2_prepare_opengl()");
    const swapchannel2_params* p = (const swapchannel2_params*)filter->data;
    /* Uploads to the program in use, which must be the one the location was looked up in. */
    glUniform1iv(p->location, 4, p->selector);
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_swapchannel2_run_ex(kil_filter_tag* filter, int32_t row0, int32_t row1, int32_t col0, int32_t col1) {
    return kil_band_run_ex(filter, row0, row1, col0, col1, kil_filter_swapchannel2_run_cpu,
                           kil_filter_swapchannel2_run_opengl, "NULL object in kil_filter_swapchannel2_run()");
}

int kil_filter_swapchannel2_declare_glsl_uniforms(kil_filter_tag* filter, int32_t index, char* buffer) {
    (void)filter;
    snprintf(buffer, KIL_GLSL_BUFFER_SIZE, "uniform int swizzle_%d[4];\n", index);
    return (int)kil_err(KIL_SUCCESS, "");
}

/* The array repeats the CPU candidate order. The function and sampler names carry no index, unlike
   the swizzle uniform, so the text can appear just once in a shader, and that shader must provide
   TexCoord. */
int kil_filter_swapchannel2_declare_glsl_function(kil_filter_tag* filter, char* buffer) {
    (void)filter;
    snprintf(buffer, KIL_GLSL_BUFFER_SIZE,
             "uniform sampler2DRect bgTexture;\n"
             "vec4 swizzle2(vec4 pixel, int swizzle[4])\n{\n"
             "    vec4 bg = texture2DRect(bgTexture, TexCoord);\n"
             "    float array[10];\n"
             "    array[0] = pixel.r; array[1] = pixel.g; array[2] = pixel.b; array[3] = pixel.a;\n"
             "    array[4] = 0.0; array[5] = 1.0;\n"
             "    array[6] = bg.r; array[7] = bg.g; array[8] = bg.b; array[9] = bg.a;\n"
             "    vec4 result;\n"
             "    result.r = array[swizzle[0]];\n"
             "    result.g = array[swizzle[1]];\n"
             "    result.b = array[swizzle[2]];\n"
             "    result.a = array[swizzle[3]];\n"
             "    return result;\n}\n");
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_swapchannel2_invoke_glsl_function(kil_filter_tag* filter, int32_t index, char* buffer) {
    (void)filter;
    snprintf(buffer, KIL_GLSL_BUFFER_SIZE, "pixel = swizzle2(pixel, swizzle_%d);\n", index);
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_swapchannel2_initialize_glsl_uniforms(kil_filter_tag* filter, uint32_t program, int32_t index,
                                                     int32_t* next_texture_unit) {
    (void)next_texture_unit;
    if (!filter || !filter->data)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_swapchannel2_initialize_glsl_uniforms()");
    ((swapchannel2_params*)filter->data)->location = kil_glsl_location(program, "swizzle_%d", index);
    /* The background sampler is fixed to texture unit 1 and the unit counter is left alone.
       glUniform1i acts on the current program, so the given program must be in use. */
    glUniform1i(glGetUniformLocation(program, "bgTexture"), 1);
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_swapchannel2_constructor(kil_filter_tag* filter) {
    swapchannel2_params* p = filter ? (swapchannel2_params*)calloc(1, sizeof *p) : NULL;
    if (!p)
        return (int)kil_err(KIL_FAILURE, "error allocating memory in kil_filter_swapchannel2_constructor()");
    /* Selectors 0, 1, 2, 3 pass the input through unchanged until a swizzle is configured. */
    for (int k = 0; k < 4; ++k)
        p->selector[k] = k;
    p->location = -1;
    filter->data = p;
    /* A pass of its own, with the background bound beside the input. */
    filter->glsl_class = 4;
    filter->configure = kil_filter_swapchannel2_configure;
    filter->run_ex = kil_filter_swapchannel2_run_ex;
    filter->declare_glsl_uniforms = kil_filter_swapchannel2_declare_glsl_uniforms;
    filter->declare_glsl_function = kil_filter_swapchannel2_declare_glsl_function;
    filter->invoke_glsl_function = kil_filter_swapchannel2_invoke_glsl_function;
    filter->initialize_glsl_uniforms = kil_filter_swapchannel2_initialize_glsl_uniforms;
    return (int)kil_err(KIL_SUCCESS, "");
}

/* Demosaic (types 29 to 37): RGB rebuilt from a Bayer mosaic by the 2 x 2
 * cell method on the CPU; on the GPU by the cell (29 to 32), a 5 x 5
 * convolution with kernels from a lookup image (33), or the same chosen by
 * the local edge direction (34 to 37). The LUT image stays the caller's. */
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "kavro/kil/kil_filter.h"
#include "kavro/kil/kil_opengl.h"
#include "kil_pixel_band.h"

/* Rebuilds full colour from a mosaic in which each pixel of a four-channel image carries one
   colour sample. On the CPU every type uses the 2 x 2 cell method and leaves the LUT unused; on
   the GPU the constructor chosen decides which GLSL is generated. For the LUT types, configure
   supplies the image, the initialize function reserves a texture unit and points the sampler at
   it, and the OpenGL run uploads the LUT on first use and binds it to that unit. Initialization
   must therefore come before the run. The sample positions from kil_filter_demosiac_getXYLocations
   serve both the CPU code and the shader text. */
typedef struct demosaic_params {
    int32_t location;
    kil_image* lut;
    int32_t unit;
} demosaic_params;

static const kil_band_texts kDemosaicTexts = {
    "NULL image in kil_filter_demosiac_run_cpu()",
    "output image size smaller than input image size in kil_filter_demosiac_run_cpu()",
    "ERROR pixel stride not supported in kil_filter_demosiac_run_cpu()",
    "ERROR pixel stride not supported in kil_filter_demosiac_run_cpu()"};

/* The mosaic pattern of a demosaic code; code 33 has none of its own and
 * takes that of 31 (red, green over green, blue). */
static kil_filter_type pattern_of(kil_filter_type type) {
    /* The four codes of a group follow the order of the mosaic codes, so the offset carries over:
       type 35 is the second of its group and gives the second mosaic pattern. */
    if (type >= KIL_FILTER_DEMOSIAC_FIRST && type <= KIL_FILTER_DEMOSIAC_FIRST + 3)
        return KIL_FILTER_MOSAIC_FIRST + (type - KIL_FILTER_DEMOSIAC_FIRST);
    if (type >= KIL_FILTER_DEMOSIAC_LUT3_FIRST && type <= KIL_FILTER_DEMOSIAC_LUT3_FIRST + 3)
        return KIL_FILTER_MOSAIC_FIRST + (type - KIL_FILTER_DEMOSIAC_LUT3_FIRST);
    if (type == KIL_FILTER_DEMOSIAC_LUT)
        return KIL_FILTER_MOSAIC_FIRST + 2;
    /* Zero stands for no pattern, which the caller turns into a failure. */
    return 0;
}

/* Fills in the offsets of the samples within a 2 x 2 cell, in the order red, first green, second
   green, blue. For a type without a pattern the arrays stay unset, so callers must check the
   result before using them. */
int kil_filter_demosiac_getXYLocations(kil_filter_type type, int32_t xs[4], int32_t ys[4]) {
    kil_filter_type pattern = pattern_of(type);
    return pattern ? getXYLocations(pattern, xs, ys) : KIL_FAILURE;
}

int kil_filter_demosiac_run_cpu(kil_filter_tag* filter, int32_t row0, int32_t row1, int32_t col0, int32_t col1) {
    if (!filter || !filter->data)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_demosiac_run()");
    int32_t xs[4], ys[4];
    /* Comes before any use of xs and ys, which hold no values if this fails. */
    if (kil_filter_demosiac_getXYLocations(filter->type, xs, ys) != KIL_SUCCESS)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_demosiac_run()");
    kil_band b;
    if (kil_band_prepare(filter, row0, row1, col0, col1, 1, &kDemosaicTexts, &b) != KIL_SUCCESS)
        return KIL_FAILURE;
    const int32_t w = b.in->width, h = b.in->height, size = b.element;
    /* Alpha is written as fully opaque: 255 for one-byte, 65535 for two-byte and 1.0 for four-byte
       elements. */
    const float top = size == 1 ? 255.0f : size == 2 ? 65535.0f : 1.0f;
    for (int32_t y = b.row0; y < b.row1; ++y) {
        uint8_t* out = kil_band_out_row(&b, y);
        /* Clearing the lowest bit gives the cell's first row, so rows 6 and 7 both give 6. Cells
           are anchored to the image and not to the band, so splitting the work differently does
           not change the result. */
        int32_t gy = y & ~1;
        for (int32_t x = b.col0; x < b.col1; ++x) {
            int32_t gx = x & ~1;
            /* The cell's sites, kept inside an image of odd size. */
            float v[4];
            for (int n = 0; n < 4; ++n) {
                /* In an image 5 wide, x = 4 has gx = 4, and an offset of 1 would point to column
                   5; it is pulled back to 4. */
                int32_t sx = gx + xs[n] < w ? gx + xs[n] : w - 1, sy = gy + ys[n] < h ? gy + ys[n] : h - 1;
                /* The mosaic is held in a four-channel image, each sample in the channel of its
                   own colour: red in element 0, both greens in 1, blue in 2. */
                static const int kElement[4] = {0, 1, 1, 2};
                v[n] = kil_element_get(kil_band_in_row(&b, sy), 4 * (size_t)sx + (size_t)kElement[n], size);
            }
            int32_t dx = x - gx, dy = y - gy;
            /* A pixel on a green site keeps its own sample; one on a red or blue site takes the
               mean of the cell's two greens. For integer elements the mean is rounded down, so 10
               and 13 give 11, and the 32-bit sum has room for two 16-bit values. */
            float g;
            if (dx == xs[1] && dy == ys[1])
                g = v[1];
            else if (dx == xs[2] && dy == ys[2])
                g = v[2];
            else if (size == 4)
                g = (v[1] + v[2]) * 0.5f;
            else
                g = (float)(((uint32_t)v[1] + (uint32_t)v[2]) >> 1);
            size_t at = 4 * (size_t)x;
            /* Red and blue are the cell's single samples, so all four pixels of a cell receive the
               same two values. */
            kil_element_put(out, at, size, v[0], 0.0f);
            kil_element_put(out, at + 1, size, g, 0.0f);
            kil_element_put(out, at + 2, size, v[3], 0.0f);
            kil_element_put(out, at + 3, size, top, 0.0f);
        }
    }
    return (int)kil_err(KIL_SUCCESS, "");
}

/* One range is enough because the single LUT code comes directly before the four edge-directed
   ones. */
static int is_lut_type(kil_filter_type type) {
    return type >= KIL_FILTER_DEMOSIAC_LUT && type <= KIL_FILTER_DEMOSIAC_LUT3_FIRST + 3;
}

/* Prepares texture state for the draw: the LUT on its own unit, then the input image on unit 0. It
   must leave unit 0 active on every way out, as later texture calls act on the active unit. */
int kil_filter_demosiac_run_opengl(kil_filter_tag* filter) {
    demosaic_params* p = filter ? (demosaic_params*)filter->data : NULL;
    if (!p)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_demosiac_run_opengl()");
    /* A LUT variant without its LUT would sample an unbound texture. */
    if (is_lut_type(filter->type) && !p->lut)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_demosiac_run_opengl()");
    if (p->lut) {
        /* The upload binds and unbinds textures: it happens on the LUT's own
         * unit so that the input image stays bound on unit 0. */
        glActiveTexture(GL_TEXTURE0 + (GLenum)p->unit);
        /* Creation and upload happen only while the LUT has no texture yet, so later changes to
           its CPU pixels are not picked up here. The upload is tried only if creation succeeded. */
        if (!p->lut->texture && (kil_opengl_texture_create(p->lut) != KIL_SUCCESS ||
                                 kil_opengl_copy_cpu_to_gpu(p->lut, p->lut) != KIL_SUCCESS)) {
            glActiveTexture(GL_TEXTURE0);
            return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_demosiac_run_opengl()");
        }
        /* The sampler was pointed at this unit by the initialize function, so binding here is what
           connects the LUT to the shader. */
        glBindTexture(GL_TEXTURE_RECTANGLE, p->lut->texture);
    }
    /* glTexParameteri changes the texture bound to the active unit, so this switch has to come
       first for the wrap modes to reach the input image and not the LUT. */
    glActiveTexture(GL_TEXTURE0);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_demosiac_run_ex(kil_filter_tag* filter, int32_t r0, int32_t r1, int32_t c0, int32_t c1) {
    return kil_band_run_ex(filter, r0, r1, c0, c1, kil_filter_demosiac_run_cpu, kil_filter_demosiac_run_opengl,
                           "NULL object in kil_filter_demosiac_run()");
}

int kil_filter_demosiac_configure(kil_filter_tag* filter, const char* key, void* value) {
    demosaic_params* p = filter ? (demosaic_params*)filter->data : NULL;
    if (!p || !key)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_demosiac_configure()");
    /* Only the pointer is kept, so the image must outlive its use by the filter. Unlike the kernel
       and crop settings, a null value is stored too: it removes the LUT, after which an OpenGL run
       of a LUT type fails. */
    if (strcmp(key, "lut") == 0)
        p->lut = (kil_image*)value;
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_demosiac_declare_glsl_uniforms(kil_filter_tag* filter, int32_t index, char* buffer) {
    (void)filter;
    (void)index;
    snprintf(buffer, KIL_GLSL_BUFFER_SIZE, "\n");
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_demosiac_declare_lut_glsl_uniforms(kil_filter_tag* filter, int32_t index, char* buffer) {
    (void)filter;
    /* The name with its index is repeated in demosaic_lut_invoke and in the LUT initialize
       function; all three must agree. */
    snprintf(buffer, KIL_GLSL_BUFFER_SIZE, "uniform sampler2DRect demosaic_lut_%d;\n", index);
    return (int)kil_err(KIL_SUCCESS, "");
}

/* Writes the 2 x 2 cell method as GLSL under the given name, with the pattern's offsets baked in
   as numbers. The shader thus needs no uniforms, but its text fits only patterns with the same
   offsets. */
int kil_filter_demosiac_common_declare_glsl_function(const char* name, kil_filter_tag* filter, char* buffer) {
    int32_t xs[4], ys[4];
    if (!filter || !buffer || kil_filter_demosiac_getXYLocations(filter->type, xs, ys) != KIL_SUCCESS)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_demosiac_declare_glsl_function()");
    /* Integer division finds the cell, as clearing the lowest bit does on the CPU. Two things
       differ: coordinates are not pulled back at the edge of an odd-sized image, and the green
       mean is not rounded down. The twelve numbers are the four sample positions followed by both
       green positions again for the site test. */
    snprintf(buffer, KIL_GLSL_BUFFER_SIZE,
             "vec4 %s(vec2 uv)\n{\n    int ix = int(uv.x); int iy = int(uv.y);\n"
             "    int gx = (ix / 2) * 2; int gy = (iy / 2) * 2; int dx = ix - gx; int dy = iy - gy;\n"
             "    float r = texelFetch(image, ivec2(gx + %d, gy + %d)).r;\n"
             "    float g1 = texelFetch(image, ivec2(gx + %d, gy + %d)).g;\n"
             "    float g2 = texelFetch(image, ivec2(gx + %d, gy + %d)).g;\n"
             "    float b = texelFetch(image, ivec2(gx + %d, gy + %d)).b;\n"
             "    float g = (dx == %d && dy == %d) ? g1 : (dx == %d && dy == %d) ? g2 : (g1 + g2) * 0.5;\n"
             "    return vec4(r, g, b, 1.0);\n}\n",
             name, xs[0], ys[0], xs[1], ys[1], xs[2], ys[2], xs[3], ys[3], xs[1], ys[1], xs[2], ys[2]);
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_demosiac_declare_glsl_function(kil_filter_tag* filter, char* buffer) {
    /* The name has to match the call written by demosaic_invoke. */
    return kil_filter_demosiac_common_declare_glsl_function("demosiac_filter", filter, buffer);
}

/* Shared tail of both LUT functions, closing brace included. The text before it must define ix,
   iy, dx, dy and lut. The LUT is made of 5 x 5 tiles chosen by dx and dy: dx = 1, dy = 0 with i =
   2, j = 3 reads LUT texel (7, 3). Texels are multiplied channel by channel, so red, green and
   blue each have their own kernel; alpha is then set to 1. */
static const char kConvolve[] =
    "    vec4 result = vec4(0.0);\n"
    "    for (int j = 0; j < 5; ++j)\n        for (int i = 0; i < 5; ++i)\n"
    "            result += texelFetch(image, ivec2(ix + i - 2, iy + j - 2)) * texelFetch(lut, ivec2(dx * 5 + i, dy * "
    "5 + j));\n"
    "    result.a = 1.0;\n    return result;\n}\n";

int kil_filter_demosiac_lut_declare_glsl_function(kil_filter_tag* filter, char* buffer) {
    (void)filter;
    /* Here dx and dy are the pixel's position within its 2 x 2 cell, each 0 or 1, so the tiles
       used cover 10 x 10 LUT texels. */
    snprintf(buffer, KIL_GLSL_BUFFER_SIZE,
             "vec4 demosiac_convolve(vec2 uv, sampler2DRect lut)\n{\n    int ix = int(uv.x); int iy = int(uv.y);\n"
             "    int dx = ix - (ix / 2) * 2; int dy = iy - (iy / 2) * 2;\n%s",
             kConvolve);
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_demosiac_lut3_declare_glsl_function(kil_filter_tag* filter, char* buffer) {
    int32_t xs[4], ys[4];
    if (!filter || kil_filter_demosiac_getXYLocations(filter->type, xs, ys) != KIL_SUCCESS)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_demosiac_declare_glsl_function()");
    /* Measures how sharply green bends horizontally (gh) and vertically (gv), using texels two
       apart because a Bayer pattern repeats every two pixels. The result moves dx to another group
       of tiles. With gh = 0.02 and gv = 0.10 the difference 0.08 passes T_VALUE, so dx = 1 becomes
       11 and LUT columns 55 to 59 are read. If neither direction stands out, dx grows by 30 when
       both exceed twice T_VALUE and otherwise stays as it is. */
    snprintf(
        buffer, KIL_GLSL_BUFFER_SIZE,
        "#define T_VALUE 0.0588235294117647\n"
        "vec4 demosiac_lut3_convolve(vec2 uv, sampler2DRect lut)\n{\n    int ix = int(uv.x); int iy = int(uv.y);\n"
        "    int dx = ix - (ix / 2) * 2; int dy = iy - (iy / 2) * 2;\n"
        "    int igdx = %d; int igdy = %d;\n    ivec2 q = ivec2(ix + igdx, iy + igdy);\n"
        "    float gq = texelFetch(image, q).g;\n"
        "    float gh = abs(2.0 * gq - texelFetch(image, q - ivec2(2, 0)).g - texelFetch(image, q + ivec2(2, 0)).g);\n"
        "    float gv = abs(2.0 * gq - texelFetch(image, q - ivec2(0, 2)).g - texelFetch(image, q + ivec2(0, 2)).g);\n"
        "    if (gv - gh >= T_VALUE) dx += 10;\n"
        "    else if (gh - gv >= T_VALUE) dx += 20;\n"
        "    else if (gh > 2.0 * T_VALUE && gv > 2.0 * T_VALUE) dx += 30;\n%s",
        xs[1], ys[1], kConvolve);
    return (int)kil_err(KIL_SUCCESS, "");
}

static int demosaic_invoke(kil_filter_tag* filter, int32_t index, char* buffer) {
    (void)index;
    (void)filter;
    /* Replaces pixel with values read straight from the image, so whatever earlier steps of the
       same shader left in pixel is dropped. */
    snprintf(buffer, KIL_GLSL_BUFFER_SIZE, "pixel = demosiac_filter(TexCoord);\n");
    return (int)kil_err(KIL_SUCCESS, "");
}

static int demosaic_lut_invoke(kil_filter_tag* filter, int32_t index, char* buffer) {
    /* The function called must be the one the constructor's declare hook writes, so filter->type
       and the constructor have to match. Any type other than the single LUT code gets the
       edge-directed call. */
    snprintf(buffer, KIL_GLSL_BUFFER_SIZE,
             filter && filter->type == KIL_FILTER_DEMOSIAC_LUT
                 ? "pixel = demosiac_convolve(TexCoord, demosaic_lut_%d);\n"
                 : "pixel = demosiac_lut3_convolve(TexCoord, demosaic_lut_%d);\n",
             index);
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_demosiac_initialize_glsl_uniforms(kil_filter_tag* filter, uint32_t program, int32_t index,
                                                 int32_t* unit) {
    (void)program;
    (void)index;
    (void)unit;
    (void)filter;
    /* The cell shader has no uniforms, and leaving *unit alone keeps that texture unit free for
       the next filter. */
    return KIL_SUCCESS;
}

int kil_filter_demosiac_lut_initialize_glsl_uniforms(kil_filter_tag* filter, uint32_t program, int32_t index,
                                                     int32_t* unit) {
    demosaic_params* p = filter ? (demosaic_params*)filter->data : NULL;
    if (!p || !unit)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_demosiac_initialize_glsl_uniforms()");
    p->location = kil_glsl_location(program, "demosaic_lut_%d", index);
    /* Takes the next free texture unit and advances the caller's counter, so two LUT filters in
       one shader do not share a unit. The counter must start above 0, since the input image
       occupies unit 0. */
    p->unit = (*unit)++;
    /* Stored in the program in use, which must already be the one being initialized. Once is
       enough because the unit stays the same between runs. */
    glUniform1i(p->location, p->unit);
    return (int)kil_err(KIL_SUCCESS, "");
}

/* Common part of the three constructors: allocates the parameters and installs what does not
   depend on the shader variant. If allocation fails, the filter is left as it was. calloc leaves
   the LUT null, so the LUT types need configure before an OpenGL run. */
static int demosaic_construct(kil_filter_tag* filter, const char* alloc_text) {
    demosaic_params* p = filter ? (demosaic_params*)calloc(1, sizeof *p) : NULL;
    if (!p)
        return (int)kil_err(KIL_FAILURE, alloc_text);
    p->location = -1;
    filter->data = p;
    filter->glsl_class = 2;
    filter->in_place = 0;
    filter->configure = kil_filter_demosiac_configure;
    filter->run_ex = kil_filter_demosiac_run_ex;
    return KIL_SUCCESS;
}

/* Installs the cell shader, which works without a LUT. */
int kil_filter_demosiac_constructor(kil_filter_tag* filter) {
    if (demosaic_construct(filter, "error allocating memory in kil_filter_demosiac_constructor()") != KIL_SUCCESS)
        return KIL_FAILURE;
    filter->declare_glsl_function = kil_filter_demosiac_declare_glsl_function;
    filter->invoke_glsl_function = demosaic_invoke;
    filter->initialize_glsl_uniforms = kil_filter_demosiac_initialize_glsl_uniforms;
    return KIL_SUCCESS;
}

int kil_filter_demosiac_lut_constructor(kil_filter_tag* filter) {
    if (demosaic_construct(filter, "error allocating memory in kil_filter_demosiac_lut_constructor()") != KIL_SUCCESS)
        return KIL_FAILURE;
    filter->declare_glsl_uniforms = kil_filter_demosiac_declare_lut_glsl_uniforms;
    filter->declare_glsl_function = kil_filter_demosiac_lut_declare_glsl_function;
    filter->invoke_glsl_function = demosaic_lut_invoke;
    filter->initialize_glsl_uniforms = kil_filter_demosiac_lut_initialize_glsl_uniforms;
    return KIL_SUCCESS;
}

/* Differs from the single-LUT constructor only in the GLSL function it declares; uniform, unit
   handling and invocation are shared. */
int kil_filter_demosiac_lut3_constructor(kil_filter_tag* filter) {
    if (demosaic_construct(filter, "error allocating memory in kil_filter_demosiac_lut_constructor()") != KIL_SUCCESS)
        return KIL_FAILURE;
    filter->declare_glsl_uniforms = kil_filter_demosiac_declare_lut_glsl_uniforms;
    filter->declare_glsl_function = kil_filter_demosiac_lut3_declare_glsl_function;
    filter->invoke_glsl_function = demosaic_lut_invoke;
    filter->initialize_glsl_uniforms = kil_filter_demosiac_lut_initialize_glsl_uniforms;
    return KIL_SUCCESS;
}

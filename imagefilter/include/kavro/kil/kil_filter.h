/*
 * Image filters of the image-filter library: the filter record with its
 * operation table, the type codes, and the generic operations that every
 * filter family shares. Each family's constructor fills the record's
 * operation slots; families join kil_filter_create's dispatch as they are
 * built, and until then their codes get the defaults only.
 *
 * Ownership: a filter owns its private data (freed by kil_filter_destroy);
 * the images it is configured with are borrowed.
 *
 * Threading: a filter is configured from one thread. In run mode 1 the
 * pipeline calls kil_filter_run_ex on disjoint row ranges of the same filter
 * from several pool threads at once; run_ex then only reads the shared
 * parameters and writes its own rows. Every operation records the library's
 * last error (kil_error.h).
 */
#ifndef KAVRO_KIL_FILTER_H
#define KAVRO_KIL_FILTER_H

#include <stdint.h>

#include "kavro/kil/kil_error.h"
#include "kavro/kil/kil_image.h"
#include "kavro/kil/kil_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Run modes. */
typedef int32_t kil_filter_runmode;
enum { KIL_RUNMODE_NONE = 0, KIL_RUNMODE_CPU = 1, KIL_RUNMODE_OPENGL = 2 };

/* Size of the text buffers the GLSL operations write into. */
#define KIL_GLSL_BUFFER_SIZE 10000

/* Type codes (kil_filter_type); several codes can share one family. */
typedef uint32_t kil_filter_type;
enum {
    KIL_FILTER_TONEMAP = 0,
    KIL_FILTER_TONEMAP_RGB = 1,
    KIL_FILTER_FLIPV = 2,
    KIL_FILTER_FLIPH = 3,
    KIL_FILTER_CONVOLUTION3X3 = 4,
    KIL_FILTER_CCMATRIX = 5,
    KIL_FILTER_SHADOWS = 6,
    KIL_FILTER_BRIGHTNESS = 7,
    KIL_FILTER_VIBRANCE = 8,
    KIL_FILTER_LEVELS = 9,
    KIL_FILTER_LGG = 10,
    KIL_FILTER_LUT3D = 11,
    KIL_FILTER_LUT3D_DUO = 12,
    KIL_FILTER_BLEND_INFRONT = 13,
    KIL_FILTER_BLEND_INFRONT_SWAPPED = 14,
    KIL_FILTER_BLEND_DISSOLVE = 15,
    KIL_FILTER_BLEND_DISSOLVE_SWAPPED = 16,
    KIL_FILTER_BLEND_MASK_ALPHA_DISSOLVE = 17,
    KIL_FILTER_BLEND_MASK_ALPHA_DISSOLVE_SWAPPED = 18,
    KIL_FILTER_BLEND_MASK_LUMA_DISSOLVE = 19,
    KIL_FILTER_BLEND_MASK_LUMA_DISSOLVE_SWAPPED = 20,
    KIL_FILTER_STORE = 21,
    KIL_FILTER_BLIT = 22,
    KIL_FILTER_LOAD = 23,
    KIL_FILTER_OUTPUT = 24,
    KIL_FILTER_DISPLACEMENTMAP = 25,
    KIL_FILTER_DISPLACEMENTMAP_LANCZOS = 26,
    KIL_FILTER_GEOMMATRIX = 27,
    KIL_FILTER_GEOMMATRIX_LANCZOS = 28,
    KIL_FILTER_DEMOSIAC_FIRST = 29, /* to 32, one per Bayer phase */
    KIL_FILTER_DEMOSIAC_LUT = 33,
    KIL_FILTER_DEMOSIAC_LUT3_FIRST = 34, /* to 37 */
    KIL_FILTER_MOSAIC_FIRST = 38,        /* to 41 */
    KIL_FILTER_CONTRAST = 42,
    KIL_FILTER_CONVOLUTION5X5 = 43,
    KIL_FILTER_SWAPCHANNEL = 44,
    KIL_FILTER_SWAPCHANNEL2 = 45,
    KIL_FILTER_SET_FIRST = 46, /* to 51: RGBA, RGB, R, G, B, A */
    KIL_FILTER_RAMP_LINEAR = 52,
    KIL_FILTER_RAMP_RADIAL = 53,
    KIL_FILTER_SPRITE = 54,
    KIL_FILTER_SPRITE_LANCZOS = 55,
    KIL_FILTER_STEREO_FIRST = 56, /* to 67 */
    KIL_FILTER_CROP = 68,
    KIL_FILTER_VIGNETTE = 69,
    KIL_FILTER_GEOMETRY_FIRST = 70, /* to 98 */
    KIL_FILTER_GEOMETRY_LAST = 98,
    KIL_FILTER_GEOMETRY_LAST_SHADER = 105, /* 99 to 105: a shader text, no filter */
    KIL_FILTER_FIR_FIRST = 106,            /* to 113: vertical 3, 5, 7, 9 taps, then horizontal */
    KIL_FILTER_INTERLEAVE_TO_RGBA = 114,
    KIL_FILTER_INTERLEAVE_FROM_RGBA = 115,
    KIL_FILTER_PLANAR_TO_RGBA = 116,
    KIL_FILTER_PLANAR_FROM_RGBA = 117,
    KIL_FILTER_COMPOSITE = 118,
    KIL_FILTER_BLENDCOMPOSITE2D = 119,
    KIL_FILTER_SHADER = 120
};

struct kil_opengl_program;
typedef struct kil_filter_tag kil_filter_tag;

typedef int (*kil_filter_configure_op)(kil_filter_tag* filter, const char* key, void* value);
typedef int (*kil_filter_prepare_op)(kil_filter_tag* filter, kil_filter_runmode runmode);
typedef int (*kil_filter_run_op)(kil_filter_tag* filter);
typedef int (*kil_filter_run_ex_op)(kil_filter_tag* filter, int32_t first_row, int32_t end_row, int32_t first_column,
                                    int32_t end_column);
typedef int (*kil_filter_destroy_op)(kil_filter_tag* filter);
typedef int (*kil_filter_get_size_op)(kil_filter_tag* filter, int32_t* height, int32_t* width);
typedef int (*kil_filter_declare_glsl_uniforms_op)(kil_filter_tag* filter, int32_t index, char* buffer);
typedef int (*kil_filter_declare_glsl_function_op)(kil_filter_tag* filter, char* buffer);
typedef int (*kil_filter_invoke_glsl_function_op)(kil_filter_tag* filter, int32_t index, char* buffer);
typedef int (*kil_filter_initialize_glsl_uniforms_op)(kil_filter_tag* filter, uint32_t program, int32_t index,
                                                      int32_t* next_texture_unit);

/* The filter record. Field order is part of the interface. */
struct kil_filter_tag {
    kil_type kind;              /* KIL_TYPE_FILTER */
    kil_filter_runmode runmode; /* 0 until chosen; key "runmode" */
    void* data;                 /* the family's private data, owned */
    kil_filter_type type;
    uint32_t glsl_class; /* how the pipeline may fuse the filter's shader pass */
    kil_filter_configure_op configure;
    kil_filter_prepare_op prepare;
    kil_filter_run_op run;
    kil_filter_run_ex_op run_ex;
    kil_filter_destroy_op destroy;
    kil_filter_get_size_op get_size;
    kil_image* input;   /* key "input" */
    kil_image* output;  /* key "output" */
    kil_image* bg;      /* key "bg" */
    kil_image* mask;    /* key "mask" */
    kil_image* dst_img; /* key "dst_img" */
    int32_t in_place;   /* 1: reads only the pixel it writes */
    int32_t src_image;  /* key "src_image" */
    int32_t src_index;  /* key "src_index" */
    int32_t enable;     /* key "enable" */
    struct kil_opengl_program* program;
    int32_t position_attrib;
    int32_t texcoord_attrib;
    int32_t width_uniform;
    int32_t height_uniform;
    int32_t attribs_bound;
    kil_filter_declare_glsl_uniforms_op declare_glsl_uniforms;
    kil_filter_declare_glsl_function_op declare_glsl_function;
    kil_filter_invoke_glsl_function_op invoke_glsl_function;
    kil_filter_initialize_glsl_uniforms_op initialize_glsl_uniforms;
};

/* A new filter with the defaults (kind 13, in place, enabled, locations -1,
 * the default GLSL operations), set up by the family of the type code.
 * Codes without a family keep the defaults only. The filter is returned
 * even when its family could not allocate its private data. Returns: the
 * filter, or null when it cannot be allocated. */
kil_filter_tag* kil_filter_create(kil_filter_type type);

/* Applies a generic key, then hands every key to the family's configure.
 * Integer keys read an int32 through value; image keys take the pointer.
 * "wrapMode" carries its value in the pointer itself, so a null value is
 * passed on for it. Returns: 0, or 1 for a null filter, key or value. */
int kil_filter_configure(kil_filter_tag* filter, const char* key, void* value);

/* Stores the run mode. Returns: the family's prepare result, 0 without one,
 * 1 for a null filter. */
int kil_filter_prepare(kil_filter_tag* filter, kil_filter_runmode runmode);

/* The family's run when it has one (its result is not passed on);
 * otherwise run_ex over the whole working size. Returns: 0, or 1 for a
 * null filter or one without any run operation. */
int kil_filter_run(kil_filter_tag* filter);

/* Runs the family's run_ex on rows [first_row, end_row) and columns
 * [first_column, end_column). Returns: 0 whatever the family reported, 1
 * for a null filter or one without run_ex. */
int kil_filter_run_ex(kil_filter_tag* filter, int32_t first_row, int32_t end_row, int32_t first_column,
                      int32_t end_column);

/* The working size: the family's get_size, else the input image's size.
 * Returns: 0, or 1 (both outputs 0) without an input image or for a null
 * filter. */
int kil_filter_get_size(kil_filter_tag* filter, int32_t* height, int32_t* width);

/* The family's destroy, else frees the private data and the filter; the
 * images it points to are not freed. Returns: 0, or 1 for null. */
int kil_filter_destroy(kil_filter_tag* filter);

/* The default GLSL operations: write an empty text and succeed. */
int kil_filter_declare_glsl_uniforms(kil_filter_tag* filter, int32_t index, char* buffer);
int kil_filter_declare_glsl_function(kil_filter_tag* filter, char* buffer);
int kil_filter_invoke_glsl_function(kil_filter_tag* filter, int32_t index, char* buffer);
int kil_filter_initialize_glsl_uniforms(kil_filter_tag* filter, uint32_t program, int32_t index,
                                        int32_t* next_texture_unit);

/* The custom-shader filter (code 120): no CPU form; its fragment text comes
 * from the pipeline. */
int kil_filter_shader_constructor(kil_filter_tag* filter);
/* Returns: 1 ("No CPU support ...") in run mode 1, 0 in any other. */
int kil_filter_shader_run_ex(kil_filter_tag* filter, int32_t first_row, int32_t end_row, int32_t first_column,
                             int32_t end_column);
/* Returns: always 1 with "No CPU support for kil_filter_shader_run_cpu()". */
int kil_filter_shader_run_cpu(kil_filter_tag* filter);
/* Returns: 0, or 1 for a null filter. */
int kil_filter_shader_run_opengl(kil_filter_tag* filter);

/* Colour matrix (type 5): keys "matrix" (9 floats, row i gives output
 * channel i) and "vector" (3 offsets in the element's own scale). run_ex uses
 * the four-lane vector form; both forms give the same results. Four-channel
 * images only. Each returns 0, or 1. */
int kil_filter_ccmatrix_constructor(kil_filter_tag* filter);
int kil_filter_ccmatrix_configure(kil_filter_tag* filter, const char* key, void* value);
int kil_filter_ccmatrix_run_ex(kil_filter_tag* filter, int32_t r0, int32_t r1, int32_t c0, int32_t c1);
int kil_filter_ccmatrix_run_cpu(kil_filter_tag* filter, int32_t r0, int32_t r1, int32_t c0, int32_t c1);
int kil_filter_ccmatrix_run_cpu_sse2(kil_filter_tag* filter, int32_t r0, int32_t r1, int32_t c0, int32_t c1);
int kil_filter_ccmatrix_run_opengl(kil_filter_tag* filter);

/* Levels (type 9): keys "input_bp", "input_wp", "output_bp", "output_wp" (one
 * float each); input points that would become equal are refused (1) and the
 * old ones kept. Four-channel images only. Each returns 0, or 1. */
int kil_filter_levels_constructor(kil_filter_tag* filter);
int kil_filter_levels_configure(kil_filter_tag* filter, const char* key, void* value);
int kil_filter_levels_run_ex(kil_filter_tag* filter, int32_t r0, int32_t r1, int32_t c0, int32_t c1);
int kil_filter_levels_run_cpu(kil_filter_tag* filter, int32_t r0, int32_t r1, int32_t c0, int32_t c1);
int kil_filter_levels_run_cpu_sse(kil_filter_tag* filter, int32_t r0, int32_t r1, int32_t c0, int32_t c1);
int kil_filter_levels_run_opengl(kil_filter_tag* filter);

/* Contrast (type 42): key "amount" (3 floats for R, G, B, default 1.2 each;
 * amounts of 0 or below are refused and the old ones kept). 8-bit images go
 * through tables rebuilt by evaluateLut; 16-bit results are clamped. Four-
 * channel images only. Each returns 0, or 1. */
int kil_filter_contrast_constructor(kil_filter_tag* filter);
int kil_filter_contrast_configure(kil_filter_tag* filter, const char* key, void* value);
int kil_filter_contrast_run_ex(kil_filter_tag* filter, int32_t r0, int32_t r1, int32_t c0, int32_t c1);
int kil_filter_contrast_run_cpu(kil_filter_tag* filter, int32_t r0, int32_t r1, int32_t c0, int32_t c1);
int kil_filter_contrast_run_opengl(kil_filter_tag* filter);
int kil_filter_contrast_declare_glsl_uniforms(kil_filter_tag* filter, int32_t index, char* buffer);
int kil_filter_contrast_declare_glsl_function(kil_filter_tag* filter, char* buffer);
int kil_filter_contrast_invoke_glsl_function(kil_filter_tag* filter, int32_t index, char* buffer);
int kil_filter_contrast_initialize_glsl_uniforms(kil_filter_tag* filter, uint32_t program, int32_t index,
                                                 int32_t* next_texture_unit);
/* Rebuilds the three 8-bit tables of a contrast record. Returns: 0, or 1. */
int evaluateLut(void* record);
/* Returns: the contrast curve at i for the amount. */
double kil_filter_contrast_curve(double i, float amount);

/* Vibrance (type 8): key "vibrance" (1 float, default 1). run_ex takes four
 * pixels per step (a band's remainder one by one); integer results are
 * truncated and clamped. Four-channel images only. Each returns 0, or 1. */
int kil_filter_vibrance_constructor(kil_filter_tag* filter);
int kil_filter_vibrance_configure(kil_filter_tag* filter, const char* key, void* value);
int kil_filter_vibrance_run_ex(kil_filter_tag* filter, int32_t r0, int32_t r1, int32_t c0, int32_t c1);
int kil_filter_vibrance_run_cpu(kil_filter_tag* filter, int32_t r0, int32_t r1, int32_t c0, int32_t c1);
int kil_filter_vibrance_run_cpu_sse2(kil_filter_tag* filter, int32_t r0, int32_t r1, int32_t c0, int32_t c1);
int kil_filter_vibrance_run_opengl(kil_filter_tag* filter);
int kil_filter_vibrance_declare_glsl_uniforms(kil_filter_tag* filter, int32_t index, char* buffer);
int kil_filter_vibrance_declare_glsl_function(kil_filter_tag* filter, char* buffer);
int kil_filter_vibrance_invoke_glsl_function(kil_filter_tag* filter, int32_t index, char* buffer);
int kil_filter_vibrance_initialize_glsl_uniforms(kil_filter_tag* filter, uint32_t program, int32_t index,
                                                 int32_t* next_texture_unit);
/* One pixel's normalised R, G, B rewritten in place. */
void calc_vibrance(float* r, float* g, float* b, float vibrance);
/* Four pixels held as three four-lane vectors. */
void calc_vibrance_block_sse2(float r4[4], float g4[4], float b4[4], float vibrance);

/* Channel swap (type 44): key "swizzle", whose value argument carries the
 * four-character code itself (r/R/y/Y, g/G/u/U, b/B/v/V, a/A, 0, 1 for output
 * R, G, B, A); a character outside that table is refused (1) and the old
 * swizzle kept. Four-channel images only. Each returns 0, or 1. */
int kil_filter_swapchannel_constructor(kil_filter_tag* filter);
int kil_filter_swapchannel_configure(kil_filter_tag* filter, const char* key, void* value);
int kil_filter_swapchannel_run_ex(kil_filter_tag* filter, int32_t first_row, int32_t end_row, int32_t first_column,
                                  int32_t end_column);
int kil_filter_swapchannel_run_cpu(kil_filter_tag* filter, int32_t first_row, int32_t end_row, int32_t first_column,
                                   int32_t end_column);
int kil_filter_swapchannel_run_opengl(kil_filter_tag* filter);

/* Set colour (types 46 rgba, 47 rgb, 48 r, 49 g, 50 b, 51 a): keys "rgba"
 * (4 floats), "rgb" (3), "alpha" (1); default opaque red. Four-channel
 * images only. Each returns 0, or 1. */
int kil_filter_set_constructor(kil_filter_tag* filter);
int kil_filter_set_configure(kil_filter_tag* filter, const char* key, void* value);
int kil_filter_set_run_ex(kil_filter_tag* filter, int32_t first_row, int32_t end_row, int32_t first_column,
                          int32_t end_column);
int kil_filter_set_rgba_run_cpu(kil_filter_tag* filter, int32_t r0, int32_t r1, int32_t c0, int32_t c1);
int kil_filter_set_rgb_run_cpu(kil_filter_tag* filter, int32_t r0, int32_t r1, int32_t c0, int32_t c1);
int kil_filter_set_r_run_cpu(kil_filter_tag* filter, int32_t r0, int32_t r1, int32_t c0, int32_t c1);
int kil_filter_set_g_run_cpu(kil_filter_tag* filter, int32_t r0, int32_t r1, int32_t c0, int32_t c1);
int kil_filter_set_b_run_cpu(kil_filter_tag* filter, int32_t r0, int32_t r1, int32_t c0, int32_t c1);
int kil_filter_set_a_run_cpu(kil_filter_tag* filter, int32_t r0, int32_t r1, int32_t c0, int32_t c1);
int kil_filter_set_run_opengl(kil_filter_tag* filter);

/* Lift-gamma-gain (type 10): keys "lift", "gain", "gamma" (3 floats each,
 * defaults 0, 1, 1); per channel y = ((x + lift) x gain)^gamma with a
 * negative base taken as 0; 8-bit images through tables, integer results
 * rounded and clamped. Four-channel images only. Each returns 0, or 1. */
int kil_filter_lgg_constructor(kil_filter_tag* filter);
int kil_filter_lgg_configure(kil_filter_tag* filter, const char* key, void* value);
int kil_filter_lgg_run_ex(kil_filter_tag* filter, int32_t r0, int32_t r1, int32_t c0, int32_t c1);
int kil_filter_lgg_run_cpu(kil_filter_tag* filter, int32_t r0, int32_t r1, int32_t c0, int32_t c1);
int kil_filter_lgg_run_opengl(kil_filter_tag* filter);
int kil_filter_lgg_declare_glsl_uniforms(kil_filter_tag* filter, int32_t index, char* buffer);
int kil_filter_lgg_declare_glsl_function(kil_filter_tag* filter, char* buffer);
int kil_filter_lgg_invoke_glsl_function(kil_filter_tag* filter, int32_t index, char* buffer);
int kil_filter_lgg_initialize_glsl_uniforms(kil_filter_tag* filter, uint32_t program, int32_t index,
                                            int32_t* next_texture_unit);
/* Returns: the grade of one value x. */
float kil_filter_lgg_grade(float x, float lift, float gain, float gamma);

/* Geometric matrix (type 27, and 28 whose shader samples with a Lanczos
 * kernel): key "matrix" (9 floats, row-major, affine). Output pixel centre
 * (x + 0.5, y + 0.5) takes the input at M (x + 0.5, y + 0.5) - 0.5,
 * bilinear, neighbours outside the input counting as 0. Never in place.
 * Input and output must be four-channel images of one element size. Each
 * returns 0, or 1. */
int kil_filter_geommatrix_constructor(kil_filter_tag* filter);
int kil_filter_geommatrix_configure(kil_filter_tag* filter, const char* key, void* value);
int kil_filter_geommatrix_run_ex(kil_filter_tag* filter, int32_t r0, int32_t r1, int32_t c0, int32_t c1);
int kil_filter_geommatrix_run_cpu(kil_filter_tag* filter, int32_t r0, int32_t r1, int32_t c0, int32_t c1);
int kil_filter_geommatrix_run_opengl(kil_filter_tag* filter);
int kil_filter_geommatrix_declare_glsl_uniforms(kil_filter_tag* filter, int32_t index, char* buffer);
int kil_filter_geommatrix_declare_glsl_function(kil_filter_tag* filter, char* buffer);
int kil_filter_geommatrix_invoke_glsl_function(kil_filter_tag* filter, int32_t index, char* buffer);
int kil_filter_geommatrix_lanczos_declare_glsl_function(kil_filter_tag* filter, char* buffer);
int kil_filter_geommatrix_lanczos_invoke_glsl_function(kil_filter_tag* filter, int32_t index, char* buffer);
int kil_filter_geommatrix_initialize_glsl_uniforms(kil_filter_tag* filter, uint32_t program, int32_t index,
                                                   int32_t* next_texture_unit);

/* Displacement map (type 25; 26 samples with the Lanczos kernel on the
 * GPU): key "dmap" (a kil_displacementmap, borrowed). Output pixel (x, y)
 * takes the input at (x - u W, y - v H), (u, v) the map's pixel (x, y) and
 * W x H the input's size; bilinear, neighbours outside the input counting
 * as 0 on the CPU and as opaque black on the GPU. The map must cover the
 * output (1 otherwise, and without a map). Never in place; four-channel
 * images of one element size. Each returns 0, or 1. */
int kil_filter_displacementmap_constructor(kil_filter_tag* filter);
int kil_filter_displacementmap_configure(kil_filter_tag* filter, const char* key, void* value);
int kil_filter_displacementmap_run_ex(kil_filter_tag* filter, int32_t r0, int32_t r1, int32_t c0, int32_t c1);
int kil_filter_displacementmap_run_cpu(kil_filter_tag* filter, int32_t r0, int32_t r1, int32_t c0, int32_t c1);
int kil_filter_displacementmap_run_opengl(kil_filter_tag* filter);
int kil_filter_displacementmap_declare_glsl_uniforms(kil_filter_tag* filter, int32_t index, char* buffer);
int kil_filter_displacementmap_declare_glsl_function(kil_filter_tag* filter, char* buffer);
int kil_filter_displacementmap_invoke_glsl_function(kil_filter_tag* filter, int32_t index, char* buffer);
int kil_filter_displacementmap_lanczos_declare_glsl_function(kil_filter_tag* filter, char* buffer);
int kil_filter_displacementmap_lanczos_invoke_glsl_function(kil_filter_tag* filter, int32_t index, char* buffer);
int kil_filter_displacementmap_initialize_glsl_uniforms(kil_filter_tag* filter, uint32_t program, int32_t index,
                                                        int32_t* next_texture_unit);

/* Blend filters (types 13 to 20, in pairs: in front, dissolve, mask-alpha
 * dissolve, mask-luma dissolve; the even code takes the background as the
 * front image). Key "amount" (1 float, default 1). The input is blended with
 * "bg", weighted by the mask's alpha or luma ("mask", read by its order
 * code) for 17 to 20. On the CPU, integer results are truncated and
 * clamped; the background and mask must have at least the input's size, four
 * channels and its element size (1 otherwise). On the GPU the background
 * and mask are texture units 1 and 2. Each returns 0, or 1. */
int kil_filter_blend_constructor(kil_filter_tag* filter);
int kil_filter_blend_configure(kil_filter_tag* filter, const char* key, void* value);
int kil_filter_blend_run_ex(kil_filter_tag* filter, int32_t r0, int32_t r1, int32_t c0, int32_t c1);
int kil_filter_blend_run_opengl(kil_filter_tag* filter);
int kil_filter_blend_declare_glsl_uniforms(kil_filter_tag* filter, int32_t index, char* buffer);
int kil_filter_blend_declare_glsl_function(kil_filter_tag* filter, char* buffer);
int kil_filter_blend_invoke_glsl_function(kil_filter_tag* filter, int32_t index, char* buffer);
int kil_filter_blend_initialize_glsl_uniforms(kil_filter_tag* filter, uint32_t program, int32_t index,
                                              int32_t* next_texture_unit);

/* Stereo (types 56 to 67): the left view (the input) and the right view
 * ("bg", bound to texture unit 1) combined into one picture: anaglyphs,
 * interleaved rows, onion skin, difference, over-under, side by side. Only a
 * shader: the CPU run writes nothing. */
int kil_filter_stereo_constructor(kil_filter_tag* filter);
int kil_filter_stereo_configure(kil_filter_tag* filter, const char* key, void* value);
int kil_filter_stereo_run_ex(kil_filter_tag* filter, int32_t r0, int32_t r1, int32_t c0, int32_t c1);
int kil_filter_stereo_run_cpu(kil_filter_tag* filter, int32_t r0, int32_t r1, int32_t c0, int32_t c1);
int kil_filter_stereo_run_opengl(kil_filter_tag* filter);
int kil_filter_stereo_declare_glsl_uniforms(kil_filter_tag* filter, int32_t index, char* buffer);
int kil_filter_stereo_declare_glsl_function(kil_filter_tag* filter, char* buffer);
int kil_filter_stereo_invoke_glsl_function(kil_filter_tag* filter, int32_t index, char* buffer);
int kil_filter_stereo_initialize_glsl_uniforms(kil_filter_tag* filter, uint32_t program, int32_t index,
                                               int32_t* next_texture_unit);

/* Channel swap with a second image (type 45): key "swizzle", whose value
 * argument carries the four-character code itself; each letter picks output
 * channel k (storage order) from ten candidates: r/y g/u b/v a the input's
 * channels, 0, 1, R/Y G/U B/V A the background's ("bg"). A letter outside
 * that table is refused (1) and the old selectors kept. A background is
 * needed (with the input's size, four channels and element size) only when
 * a letter reads it. On the GPU the background is texture unit 1. Each
 * returns 0, or 1. */
int kil_filter_swapchannel2_constructor(kil_filter_tag* filter);
/* Returns: the candidate of a swizzle letter, 255 for one outside the table. */
int kil_filter_swapchannel2_candidate(char letter);
int kil_filter_swapchannel2_configure(kil_filter_tag* filter, const char* key, void* value);
int kil_filter_swapchannel2_run_ex(kil_filter_tag* filter, int32_t r0, int32_t r1, int32_t c0, int32_t c1);
int kil_filter_swapchannel2_run_cpu(kil_filter_tag* filter, int32_t r0, int32_t r1, int32_t c0, int32_t c1);
int kil_filter_swapchannel2_run_opengl(kil_filter_tag* filter);
int kil_filter_swapchannel2_declare_glsl_uniforms(kil_filter_tag* filter, int32_t index, char* buffer);
int kil_filter_swapchannel2_declare_glsl_function(kil_filter_tag* filter, char* buffer);
int kil_filter_swapchannel2_invoke_glsl_function(kil_filter_tag* filter, int32_t index, char* buffer);
int kil_filter_swapchannel2_initialize_glsl_uniforms(kil_filter_tag* filter, uint32_t program, int32_t index,
                                                     int32_t* next_texture_unit);

/* Sprite (type 54; 55 samples with the Lanczos kernel on the GPU): keys
 * "matrix" (9 floats, row-major: output pixel centre (u, v), normalised by
 * the input's size, shows the sprite at (m0 u + m1 v + m2, m3 u + m4 v + m5)
 * in normalised sprite coordinates), "amount" (1 float, default 1) and
 * "sprite" (the image itself, borrowed; four channels of the input's element
 * size). The sprite is sampled bilinearly, zero outside, and composited over
 * the input with its alpha times the amount; the input's alpha is kept. On
 * the GPU the sprite must be a two-dimensional image (kil_opengl_image2D_
 * create); one without a texture gets one, filled from its pixels, in the
 * current context. Never in place. Each returns 0, or 1. */
int kil_filter_sprite_constructor(kil_filter_tag* filter);
int kil_filter_sprite_configure(kil_filter_tag* filter, const char* key, void* value);
int kil_filter_sprite_run_ex(kil_filter_tag* filter, int32_t r0, int32_t r1, int32_t c0, int32_t c1);
int kil_filter_sprite_run_cpu(kil_filter_tag* filter, int32_t r0, int32_t r1, int32_t c0, int32_t c1);
int kil_filter_sprite_run_opengl(kil_filter_tag* filter);
int kil_filter_sprite_declare_glsl_uniforms(kil_filter_tag* filter, int32_t index, char* buffer);
int kil_filter_sprite_declare_glsl_function(kil_filter_tag* filter, char* buffer);
int kil_filter_sprite_invoke_glsl_function(kil_filter_tag* filter, int32_t index, char* buffer);
int kil_filter_sprite_lanczos_declare_glsl_function(kil_filter_tag* filter, char* buffer);
int kil_filter_sprite_lanczos_invoke_glsl_function(kil_filter_tag* filter, int32_t index, char* buffer);
int kil_filter_sprite_initialize_glsl_uniforms(kil_filter_tag* filter, uint32_t program, int32_t index,
                                               int32_t* next_texture_unit);

/* Geometry (types 70 to 98), a shader only: key "data" (9 floats: rotation
 * in degrees, zoom x and y, offset x and y as fractions of the size, sensor
 * crop, newphi, newtheta, newphi2 in radians) and "wrapMode" (the mode itself
 * in place of the value pointer, 0 allowed): 1 samples outside the input as
 * opaque black, any other value repeats the input. The default is 1 for 70
 * and 0 for the others. The CPU run mode succeeds and writes nothing. Each
 * returns 0, or 1. */
int kil_filter_geometry_constructor(kil_filter_tag* filter);
int kil_filter_geometry_configure(kil_filter_tag* filter, const char* key, void* value);
int kil_filter_geometry_run_ex(kil_filter_tag* filter, int32_t r0, int32_t r1, int32_t c0, int32_t c1);
int kil_filter_geometry_run_cpu(kil_filter_tag* filter);
int kil_filter_geometry_run_opengl(kil_filter_tag* filter);
/* Writes the "geometry" function of any code from 70 to 105. Returns: 0, or
 * 1 for another code. */
int kil_filter_geometry_glsl_function(kil_filter_type type, char* buffer);
int kil_filter_geometry_declare_glsl_uniforms(kil_filter_tag* filter, int32_t index, char* buffer);
int kil_filter_geometry_declare_glsl_function(kil_filter_tag* filter, char* buffer);
int kil_filter_geometry_invoke_glsl_function(kil_filter_tag* filter, int32_t index, char* buffer);
int kil_filter_geometry_initialize_glsl_uniforms(kil_filter_tag* filter, uint32_t program, int32_t index,
                                                 int32_t* next_texture_unit);

/* Interleave filters: an interleaved format to RGBA (type 114) and back
 * (115). Key "format": the description of the interleaved side, passed as
 * the value itself and kept by reference. Its colour model selects YUV (0,
 * BT.601 video range; packed 4:2:2 as U Y0 V Y1 and 4:1:1 as U Y0 Y1 V Y2 Y3
 * on the way in, 8-bit), grey (1), alpha only (2) or RGB(A) (3) in the
 * order its code gives; the RGBA side is four elements of the same size. A
 * colour the code lacks refuses the run; a lacking alpha reads as the
 * maximum and is not written. Each returns 0, or 1 with the last error. */
int kil_filter_interleave_to_rgba_constructor(kil_filter_tag* filter);
int kil_filter_interleave_from_rgba_constructor(kil_filter_tag* filter);
int kil_filter_interleave_configure(kil_filter_tag* filter, const char* key, void* value);
int kil_filter_interleave_to_rgba_run_ex(kil_filter_tag* filter, int32_t r0, int32_t r1, int32_t c0, int32_t c1);
int kil_filter_interleave_from_rgba_run_ex(kil_filter_tag* filter, int32_t r0, int32_t r1, int32_t c0, int32_t c1);
int kil_filter_interleave_to_rgba_run_cpu(kil_filter_tag* filter, int32_t r0, int32_t r1, int32_t c0, int32_t c1);
int kil_filter_interleave_from_rgba_run_cpu(kil_filter_tag* filter, int32_t r0, int32_t r1, int32_t c0, int32_t c1);
int kil_filter_interleave_to_rgba_declare_glsl_function(kil_filter_tag* filter, char* buffer);
int kil_filter_interleave_to_rgba_invoke_glsl_function(kil_filter_tag* filter, int32_t index, char* buffer);
int kil_filter_interleave_from_rgba_declare_glsl_function(kil_filter_tag* filter, char* buffer);
int kil_filter_interleave_from_rgba_invoke_glsl_function(kil_filter_tag* filter, int32_t index, char* buffer);

/* The composite (type 118): the filters of one fused shader pass, run in
 * order over the same rows. add copies the array of members (not owned)
 * and keeps the composite in place only when every member is. configure and
 * prepare reach every member. In the CPU run mode each member's output rows
 * are copied back over the input for the next member. Each returns 0, or 1
 * (an OR of the members' results). */
int kil_filter_composite_constructor(kil_filter_tag* filter);
int kil_filter_composite_add(kil_filter_tag* composite, kil_filter_tag** filters, int32_t count);
int kil_filter_composite_configure(kil_filter_tag* filter, const char* key, void* value);
int kil_filter_composite_prepare(kil_filter_tag* filter, kil_filter_runmode runmode);
int kil_filter_composite_run_ex(kil_filter_tag* filter, int32_t r0, int32_t r1, int32_t c0, int32_t c1);
int kil_filter_composite_initialize_glsl_uniforms(kil_filter_tag* filter, uint32_t program, int32_t index,
                                                  int32_t* next_texture_unit);
/* Frees the member list and the filter itself. */
int kil_filter_composite_destroy(kil_filter_tag* filter);

/* Markers store, blit, load, output (types 21 to 24) and the compositing
 * holder (119): pass kind 3, no private data; load starts with side input 1
 * (the background). Their run does nothing on the GPU and copies the input
 * rows to the output on the CPU (nothing when both are one image). Each
 * returns 0, or 1. */
int kil_filter_marker_constructor(kil_filter_tag* filter);
int kil_filter_nop_run_ex(kil_filter_tag* filter, int32_t r0, int32_t r1, int32_t c0, int32_t c1);
int kil_filter_nop_run_cpu(kil_filter_tag* filter, int32_t r0, int32_t r1, int32_t c0, int32_t c1);
/* Copies columns [c0, c1) of rows [r0, r1) row by row with each image's
 * stride; images of another pixel stride are refused. Returns: 0, or 1. */
int kil_copy_rows(const kil_image* from, kil_image* to, int32_t r0, int32_t r1, int32_t c0, int32_t c1);

/* Convolutions 3 x 3 (type 4) and 5 x 5 (type 43): key "kernel" (9 or 25
 * floats, column by column: entry n (dx + r) + (dy + r) weighs offset
 * (dx, dy)); defaults 1/9 and 0.04. Red, green and blue are summed in
 * single precision, integers rounded and clamped; alpha kept. The 3 x 3
 * form leaves the image's outer rows and columns as they are; the 5 x 5 form
 * repeats the edge pixels. Never in place; four-channel images only. Each
 * returns 0, or 1. */
int kil_filter_convolution_constructor(kil_filter_tag* filter);
int kil_filter_convolution_configure(kil_filter_tag* filter, const char* key, void* value);
int kil_filter_convolution_run_ex(kil_filter_tag* filter, int32_t r0, int32_t r1, int32_t c0, int32_t c1);
int kil_filter_convolution_run_cpu(kil_filter_tag* filter, int32_t r0, int32_t r1, int32_t c0, int32_t c1);
int kil_filter_convolution_run_opengl(kil_filter_tag* filter);
int kil_filter_convolution_declare_glsl_uniforms(kil_filter_tag* filter, int32_t index, char* buffer);
int kil_filter_convolution_declare_glsl_function(kil_filter_tag* filter, char* buffer);
int kil_filter_convolution_invoke_glsl_function(kil_filter_tag* filter, int32_t index, char* buffer);
int kil_filter_convolution_initialize_glsl_uniforms(kil_filter_tag* filter, uint32_t program, int32_t index,
                                                    int32_t* next_texture_unit);

/* Flips: vertical (type 2) and horizontal (3), whole rows or pixels of 3- or
 * 4-channel images (other counts are left unwritten); never in place. */
int kil_filter_flipv_constructor(kil_filter_tag* filter);
int kil_filter_fliph_constructor(kil_filter_tag* filter);
int kil_filter_flipv_run_ex(kil_filter_tag* filter, int32_t r0, int32_t r1, int32_t c0, int32_t c1);
int kil_filter_fliph_run_ex(kil_filter_tag* filter, int32_t r0, int32_t r1, int32_t c0, int32_t c1);
int kil_filter_flipv_run_cpu(kil_filter_tag* filter, int32_t r0, int32_t r1, int32_t c0, int32_t c1);
int kil_filter_fliph_run_cpu(kil_filter_tag* filter, int32_t r0, int32_t r1, int32_t c0, int32_t c1);
int kil_filter_flipv_run_opengl(kil_filter_tag* filter);
int kil_filter_fliph_run_opengl(kil_filter_tag* filter);
int kil_filter_flipv_declare_glsl_function(kil_filter_tag* filter, char* buffer);
int kil_filter_flipv_invoke_glsl_function(kil_filter_tag* filter, int32_t index, char* buffer);
int kil_filter_fliph_declare_glsl_function(kil_filter_tag* filter, char* buffer);
int kil_filter_fliph_invoke_glsl_function(kil_filter_tag* filter, int32_t index, char* buffer);

/* Vignette (type 69): keys "center" (2 floats, fractions of width and
 * height), "radius" (inner and extra, fractions of the height), "gain".
 * Four-channel images only. */
int kil_filter_vignette_constructor(kil_filter_tag* filter);
int kil_filter_vignette_configure(kil_filter_tag* filter, const char* key, void* value);
int kil_filter_vignette_run_ex(kil_filter_tag* filter, int32_t r0, int32_t r1, int32_t c0, int32_t c1);
int kil_filter_vignette_run_cpu(kil_filter_tag* filter, int32_t r0, int32_t r1, int32_t c0, int32_t c1);
int kil_filter_vignette_run_opengl(kil_filter_tag* filter);
int kil_filter_vignette_declare_glsl_uniforms(kil_filter_tag* filter, int32_t index, char* buffer);
int kil_filter_vignette_declare_glsl_function(kil_filter_tag* filter, char* buffer);
int kil_filter_vignette_invoke_glsl_function(kil_filter_tag* filter, int32_t index, char* buffer);
int kil_filter_vignette_initialize_glsl_uniforms(kil_filter_tag* filter, uint32_t program, int32_t index,
                                                 int32_t* next_texture_unit);
/* Returns: the weight at squared distance d2 (r2 the outer radius squared,
 * k the reciprocal of the ring's width, 0 for equal radii). */
float kil_filter_vignette_weight(int64_t d2, double r2, double k, float gain);

/* Bayer mosaic (types 38 to 41). getXYLocations fills the red, green 1,
 * green 2 and blue offsets of a mosaic code's 2 x 2 cell. Returns: 0, or 1
 * (arrays untouched) for another code. Four-channel images only. */
int getXYLocations(kil_filter_type type, int32_t xs[4], int32_t ys[4]);
int kil_filter_mosaic_constructor(kil_filter_tag* filter);
int kil_filter_mosaic_configure(kil_filter_tag* filter, const char* key, void* value);
int kil_filter_mosaic_run_ex(kil_filter_tag* filter, int32_t r0, int32_t r1, int32_t c0, int32_t c1);
int kil_filter_mosaic_run_cpu(kil_filter_tag* filter, int32_t r0, int32_t r1, int32_t c0, int32_t c1);
int kil_filter_mosaic_run_opengl(kil_filter_tag* filter);
int kil_filter_mosaic_common_declare_glsl_function(const char* name, kil_filter_tag* filter, char* buffer);

/* Shadows (type 6): key "shadows" (1 float, default 1): below 1 deepens, up
 * to 2 lifts dark tones. Four-channel images only. */
int kil_filter_shadows_constructor(kil_filter_tag* filter);
int kil_filter_shadows_configure(kil_filter_tag* filter, const char* key, void* value);
int kil_filter_shadows_run_ex(kil_filter_tag* filter, int32_t r0, int32_t r1, int32_t c0, int32_t c1);
int kil_filter_shadows_run_cpu(kil_filter_tag* filter, int32_t r0, int32_t r1, int32_t c0, int32_t c1);
int kil_filter_shadows_run_cpu_sse(kil_filter_tag* filter, int32_t r0, int32_t r1, int32_t c0, int32_t c1);
int kil_filter_shadows_run_opengl(kil_filter_tag* filter);
int kil_filter_shadows_declare_glsl_uniforms(kil_filter_tag* filter, int32_t index, char* buffer);
int kil_filter_shadows_declare_glsl_function(kil_filter_tag* filter, char* buffer);
int kil_filter_shadows_invoke_glsl_function(kil_filter_tag* filter, int32_t index, char* buffer);
int kil_filter_shadows_initialize_glsl_uniforms(kil_filter_tag* filter, uint32_t program, int32_t index,
                                                int32_t* next_texture_unit);
/* Returns: the shadows curve at x for the parameter m. */
double kil_filter_shadows_curve(double x, float m);

/* Tone maps: one table for red, green and blue (type 0, key "tonemap") or
 * one per channel (type 1, keys "r_tonemap", "g_tonemap", "b_tonemap"), the
 * library's tone-curve tables (kil_tonemap.h; not owned). The CPU form
 * reads every table up to its kind's full length: per-channel tables of
 * different kinds and tables with fewer entries are refused; a float value
 * that is not finite reads the first entry. The shader samples the 1D
 * textures at their entry centres, so both forms read the same entry.
 * Four-channel images of one element size. Each returns 0, or 1. */
int kil_filter_tonemap_constructor(kil_filter_tag* filter);
int kil_filter_tonemap_rgb_constructor(kil_filter_tag* filter);
int kil_filter_tonemap_configure(kil_filter_tag* filter, const char* key, void* value);
int kil_filter_tonemap_run_ex(kil_filter_tag* filter, int32_t r0, int32_t r1, int32_t c0, int32_t c1);
int kil_filter_tonemap_rgb_run_ex(kil_filter_tag* filter, int32_t r0, int32_t r1, int32_t c0, int32_t c1);
int kil_filter_tonemap_run_cpu(kil_filter_tag* filter, int32_t r0, int32_t r1, int32_t c0, int32_t c1);
int kil_filter_tonemap_rgb_run_cpu(kil_filter_tag* filter, int32_t r0, int32_t r1, int32_t c0, int32_t c1);
int kil_filter_tonemap_run_opengl(kil_filter_tag* filter);
int kil_filter_tonemap_rgb_run_opengl(kil_filter_tag* filter);
int kil_filter_tonemap_declare_glsl_uniforms(kil_filter_tag* filter, int32_t index, char* buffer);
int kil_filter_tonemap_declare_glsl_function(kil_filter_tag* filter, char* buffer);
int kil_filter_tonemap_invoke_glsl_function(kil_filter_tag* filter, int32_t index, char* buffer);
int kil_filter_tonemap_initialize_glsl_uniforms(kil_filter_tag* filter, uint32_t program, int32_t index,
                                                int32_t* next_texture_unit);

/* 3D LUT (type 11, key "map") and its duo (12, also "map_dst" and
 * "dissolve", mixed on the GPU only): colour maps (kil_colormap.h; not
 * owned, at least 2 entries along each axis). The CPU form models the 3D
 * texture: entry centres at (i + 0.5) / n, trilinear, clamped to the edge
 * entries; integer results are rounded; map values that are not finite are
 * clamped to 0..1. 10-bit maps hold red, green, blue in the low, middle and
 * high 10 bits of a 32-bit word. Four-channel images. Each returns 0, or 1. */
int kil_filter_lut3d_constructor(kil_filter_tag* filter);
int kil_filter_lut3d_duo_constructor(kil_filter_tag* filter);
int kil_filter_lut3d_configure(kil_filter_tag* filter, const char* key, void* value);
int kil_filter_lut3d_run_ex(kil_filter_tag* filter, int32_t r0, int32_t r1, int32_t c0, int32_t c1);
int kil_filter_lut3d_run_cpu(kil_filter_tag* filter, int32_t r0, int32_t r1, int32_t c0, int32_t c1);
int kil_filter_lut3d_run_opengl(kil_filter_tag* filter);
int kil_filter_lut3d_declare_glsl_uniforms(kil_filter_tag* filter, int32_t index, char* buffer);
int kil_filter_lut3d_declare_glsl_function(kil_filter_tag* filter, char* buffer);
int kil_filter_lut3d_invoke_glsl_function(kil_filter_tag* filter, int32_t index, char* buffer);
int kil_filter_lut3d_initialize_glsl_uniforms(kil_filter_tag* filter, uint32_t program, int32_t index,
                                              int32_t* next_texture_unit);

/* Brightness (type 7): key "brightness" (1 float s, default 1). The CPU
 * curve is drawn in linear light x^2 (the shader uses gamma 2.2 and writes
 * alpha 1); a negative Y is 0. run_ex uses the SSE2 form; integer results
 * are truncated. Four-channel images. Each returns 0, or 1. */
int kil_filter_brightness_constructor(kil_filter_tag* filter);
int kil_filter_brightness_configure(kil_filter_tag* filter, const char* key, void* value);
int kil_filter_brightness_run_ex(kil_filter_tag* filter, int32_t r0, int32_t r1, int32_t c0, int32_t c1);
int kil_filter_brightness_run_cpu(kil_filter_tag* filter, int32_t r0, int32_t r1, int32_t c0, int32_t c1);
int kil_filter_brightness_run_cpu_sse2(kil_filter_tag* filter, int32_t r0, int32_t r1, int32_t c0, int32_t c1);
int kil_filter_brightness_run_opengl(kil_filter_tag* filter);
int kil_filter_brightness_declare_glsl_uniforms(kil_filter_tag* filter, int32_t index, char* buffer);
int kil_filter_brightness_declare_glsl_function(kil_filter_tag* filter, char* buffer);
int kil_filter_brightness_invoke_glsl_function(kil_filter_tag* filter, int32_t index, char* buffer);
int kil_filter_brightness_initialize_glsl_uniforms(kil_filter_tag* filter, uint32_t program, int32_t index,
                                                   int32_t* next_texture_unit);
/* Returns: the curve at x for the slope s, in double precision. */
float calc_brightness(double x, double s);

/* FIR (types 106 to 109 vertical, 110 to 113 horizontal; 3, 5, 7, 9 taps):
 * key "kernel" (taps floats, default 1/9 each). Edge pixels repeat; integer
 * sums are clamped and truncated, float sums stored as they are. The shader
 * functions are fir_v<taps> and fir_h<taps>. Never in place; four-channel
 * images. Each returns 0, or 1. */
int kil_filter_fir_constructor(kil_filter_tag* filter);
int kil_filter_fir_configure(kil_filter_tag* filter, const char* key, void* value);
int kil_filter_fir_run_ex(kil_filter_tag* filter, int32_t r0, int32_t r1, int32_t c0, int32_t c1);
int kil_filter_fir_run_cpu(kil_filter_tag* filter, int32_t r0, int32_t r1, int32_t c0, int32_t c1);
int kil_filter_fir_run_opengl(kil_filter_tag* filter);
int kil_filter_fir_declare_glsl_uniforms(kil_filter_tag* filter, int32_t index, char* buffer);
int kil_filter_fir_declare_glsl_function(kil_filter_tag* filter, char* buffer);
int kil_filter_fir_invoke_glsl_function(kil_filter_tag* filter, int32_t index, char* buffer);
int kil_filter_fir_initialize_glsl_uniforms(kil_filter_tag* filter, uint32_t program, int32_t index,
                                            int32_t* next_texture_unit);

/* Ramps: white with a smooth alpha along a line (type 52: keys "pt1",
 * "pt2", "smooth", 2 floats each) or from a centre (53: "center", "radius"
 * (1 float, both radius entries), "smooth"); positions are fractions of the
 * size. A radius of 0 or less and equal smooth edges are refused (1), the
 * old values kept. The input's pixels are not read. Each returns 0, or 1. */
int kil_filter_ramp_linear_constructor(kil_filter_tag* filter);
int kil_filter_ramp_radial_constructor(kil_filter_tag* filter);
int kil_filter_ramp_configure(kil_filter_tag* filter, const char* key, void* value);
int kil_filter_ramp_linear_run_ex(kil_filter_tag* filter, int32_t r0, int32_t r1, int32_t c0, int32_t c1);
int kil_filter_ramp_radial_run_ex(kil_filter_tag* filter, int32_t r0, int32_t r1, int32_t c0, int32_t c1);
int kil_filter_ramp_linear_run_cpu(kil_filter_tag* filter, int32_t r0, int32_t r1, int32_t c0, int32_t c1);
int kil_filter_ramp_radial_run_cpu(kil_filter_tag* filter, int32_t r0, int32_t r1, int32_t c0, int32_t c1);
int kil_filter_ramp_linear_run_opengl(kil_filter_tag* filter);
int kil_filter_ramp_radial_run_opengl(kil_filter_tag* filter);
int kil_filter_ramp_declare_glsl_uniforms(kil_filter_tag* filter, int32_t index, char* buffer);
int kil_filter_ramp_declare_glsl_function(kil_filter_tag* filter, char* buffer);
int kil_filter_ramp_invoke_glsl_function(kil_filter_tag* filter, int32_t index, char* buffer);
int kil_filter_ramp_initialize_glsl_uniforms(kil_filter_tag* filter, uint32_t program, int32_t index,
                                             int32_t* next_texture_unit);
/* Returns: w^2 (3 - 2w) for w clamped to 0..1. */
float kil_filter_ramp_smooth(float w);

/* Crop (type 68): key "crop" (4 floats: left, right, top, bottom fractions,
 * default the whole image). Outside the rectangle the CPU writes zeros, the
 * shader opaque black. Any channel count, the same in both images. run_ex
 * reports success after a CPU failure (its message is printed). */
int kil_filter_crop_constructor(kil_filter_tag* filter);
int kil_filter_crop_configure(kil_filter_tag* filter, const char* key, void* value);
int kil_filter_crop_run_ex(kil_filter_tag* filter, int32_t r0, int32_t r1, int32_t c0, int32_t c1);
int kil_filter_crop_run_cpu(kil_filter_tag* filter, int32_t r0, int32_t r1, int32_t c0, int32_t c1);
int kil_filter_crop_run_opengl(kil_filter_tag* filter);
int kil_filter_crop_declare_glsl_uniforms(kil_filter_tag* filter, int32_t index, char* buffer);
int kil_filter_crop_declare_glsl_function(kil_filter_tag* filter, char* buffer);
int kil_filter_crop_invoke_glsl_function(kil_filter_tag* filter, int32_t index, char* buffer);
int kil_filter_crop_initialize_glsl_uniforms(kil_filter_tag* filter, uint32_t program, int32_t index,
                                             int32_t* next_texture_unit);

/* Demosaic (types 29 to 37, spelled so): the 2 x 2 cell method on the CPU
 * for every code (33 uses the pattern of 31; cell sites past an odd edge
 * are clamped into the image); on the GPU the cell shader (29 to 32) or a
 * 5 x 5 convolution with kernels from the "lut" image (33, and 34 to 37 by
 * edge class; refused without a LUT). Four-channel images only. */
int kil_filter_demosiac_constructor(kil_filter_tag* filter);
int kil_filter_demosiac_lut_constructor(kil_filter_tag* filter);
int kil_filter_demosiac_lut3_constructor(kil_filter_tag* filter);
int kil_filter_demosiac_getXYLocations(kil_filter_type type, int32_t xs[4], int32_t ys[4]);
int kil_filter_demosiac_configure(kil_filter_tag* filter, const char* key, void* value);
int kil_filter_demosiac_run_ex(kil_filter_tag* filter, int32_t r0, int32_t r1, int32_t c0, int32_t c1);
int kil_filter_demosiac_run_cpu(kil_filter_tag* filter, int32_t r0, int32_t r1, int32_t c0, int32_t c1);
int kil_filter_demosiac_run_opengl(kil_filter_tag* filter);
int kil_filter_demosiac_declare_glsl_uniforms(kil_filter_tag* filter, int32_t index, char* buffer);
int kil_filter_demosiac_declare_lut_glsl_uniforms(kil_filter_tag* filter, int32_t index, char* buffer);
int kil_filter_demosiac_common_declare_glsl_function(const char* name, kil_filter_tag* filter, char* buffer);
int kil_filter_demosiac_declare_glsl_function(kil_filter_tag* filter, char* buffer);
int kil_filter_demosiac_lut_declare_glsl_function(kil_filter_tag* filter, char* buffer);
int kil_filter_demosiac_lut3_declare_glsl_function(kil_filter_tag* filter, char* buffer);
int kil_filter_demosiac_initialize_glsl_uniforms(kil_filter_tag* filter, uint32_t program, int32_t index,
                                                 int32_t* next_texture_unit);
int kil_filter_demosiac_lut_initialize_glsl_uniforms(kil_filter_tag* filter, uint32_t program, int32_t index,
                                                     int32_t* next_texture_unit);

/* Planar conversions: to RGBA (type 116) and from RGBA (type 117). Key
 * "format": the planar side's description, passed as the value itself and
 * kept by reference (the caller keeps it alive). Its order code names where
 * each channel's plane is, its colour model is YUV (0, BT.601 video range)
 * or RGB, its subsampling the chroma layout (the CPU converts layout 0, and
 * layout 2 to RGBA with 8-bit elements), its channel count the planes. The
 * RGBA side is four interleaved elements of the same size. Each returns 0,
 * or 1 with the last error. */
int kil_filter_planar_to_rgba_constructor(kil_filter_tag* filter);
int kil_filter_planar_from_rgba_constructor(kil_filter_tag* filter);
int kil_filter_planar_configure(kil_filter_tag* filter, const char* key, void* value);
int kil_filter_planar_to_rgba_run_ex(kil_filter_tag* filter, int32_t r0, int32_t r1, int32_t c0, int32_t c1);
int kil_filter_planar_from_rgba_run_ex(kil_filter_tag* filter, int32_t r0, int32_t r1, int32_t c0, int32_t c1);
int kil_filter_planar_to_rgba_run_cpu(kil_filter_tag* filter, int32_t r0, int32_t r1, int32_t c0, int32_t c1);
int kil_filter_planar_from_rgba_run_cpu(kil_filter_tag* filter, int32_t r0, int32_t r1, int32_t c0, int32_t c1);
/* Returns: 0 (there is nothing to upload). */
int kil_filter_planar_run_opengl(kil_filter_tag* filter);
int kil_filter_planar_to_rgba_declare_glsl_function(kil_filter_tag* filter, char* buffer);
int kil_filter_planar_to_rgba_invoke_glsl_function(kil_filter_tag* filter, int32_t index, char* buffer);
int kil_filter_planar_from_rgba_declare_glsl_function(kil_filter_tag* filter, char* buffer);
int kil_filter_planar_from_rgba_invoke_glsl_function(kil_filter_tag* filter, int32_t index, char* buffer);

#ifdef __cplusplus
}
#endif

#endif /* KAVRO_KIL_FILTER_H */

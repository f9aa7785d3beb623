/* The filter record, its defaults, the type-code dispatch and the generic
 * operations. */
#include "kavro/kil/kil_filter.h"

#include <stdlib.h>
#include <string.h>

/* The four GLSL defaults stand in for families that supply no shader text of their own: they leave
   an empty string and report success. A non-null buffer needs room for at least the terminator. */
int kil_filter_declare_glsl_uniforms(kil_filter_tag* filter, int32_t index, char* buffer) {
    (void)filter;
    (void)index;
    if (buffer)
        buffer[0] = '\0';
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_declare_glsl_function(kil_filter_tag* filter, char* buffer) {
    (void)filter;
    if (buffer)
        buffer[0] = '\0';
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_invoke_glsl_function(kil_filter_tag* filter, int32_t index, char* buffer) {
    (void)filter;
    (void)index;
    if (buffer)
        buffer[0] = '\0';
    return (int)kil_err(KIL_SUCCESS, "");
}

/* Leaves next_texture_unit as it is, since no texture is bound here. */
int kil_filter_initialize_glsl_uniforms(kil_filter_tag* filter, uint32_t program, int32_t index,
                                        int32_t* next_texture_unit) {
    (void)filter;
    (void)program;
    (void)index;
    (void)next_texture_unit;
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_shader_run_cpu(kil_filter_tag* filter) {
    (void)filter;
    return (int)kil_err(KIL_FAILURE, "No CPU support for kil_filter_shader_run_cpu()");
}

int kil_filter_shader_run_opengl(kil_filter_tag* filter) {
    if (!filter)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_shader_run_opengl()");
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_shader_run_ex(kil_filter_tag* filter, int32_t first_row, int32_t end_row, int32_t first_column,
                             int32_t end_column) {
    (void)first_row;
    (void)end_row;
    (void)first_column;
    (void)end_column;
    if (!filter)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_shader_run_ex()");
    /* Only CPU mode is turned away; other modes succeed without doing any work, and the row and
       column ranges are ignored. */
    if (filter->runmode == KIL_RUNMODE_CPU)
        return kil_filter_shader_run_cpu(filter);
    return (int)kil_err(KIL_SUCCESS, "");
}

/* Runs after kil_filter_create has set its defaults, and so replaces the in_place of 1 given
   there. */
int kil_filter_shader_constructor(kil_filter_tag* filter) {
    if (!filter)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_shader_constructor()");
    filter->glsl_class = 3;
    filter->in_place = 0;
    filter->run_ex = kil_filter_shader_run_ex;
    return (int)kil_err(KIL_SUCCESS, "");
}

/* The family constructor of a type code, or null for codes whose family is
 * not part of the library. */
static int (*constructor_of(kil_filter_type type))(kil_filter_tag*) {
    /* The families with consecutive codes are matched first, by inclusive range: + 5 covers six
       codes. These tests depend on the numeric order of the codes, so a code inserted within a
       range is taken by that family before the switch is reached. */
    if (type >= KIL_FILTER_SET_FIRST && type <= KIL_FILTER_SET_FIRST + 5)
        return kil_filter_set_constructor;
    if (type >= KIL_FILTER_MOSAIC_FIRST && type <= KIL_FILTER_MOSAIC_FIRST + 3)
        return kil_filter_mosaic_constructor;
    if (type >= KIL_FILTER_DEMOSIAC_FIRST && type <= KIL_FILTER_DEMOSIAC_FIRST + 3)
        return kil_filter_demosiac_constructor;
    if (type >= KIL_FILTER_DEMOSIAC_LUT3_FIRST && type <= KIL_FILTER_DEMOSIAC_LUT3_FIRST + 3)
        return kil_filter_demosiac_lut3_constructor;
    if (type >= KIL_FILTER_FIR_FIRST && type <= KIL_FILTER_FIR_FIRST + 7)
        return kil_filter_fir_constructor;
    if (type >= KIL_FILTER_BLEND_INFRONT && type <= KIL_FILTER_BLEND_MASK_LUMA_DISSOLVE_SWAPPED)
        return kil_filter_blend_constructor;
    if (type >= KIL_FILTER_GEOMETRY_FIRST && type <= KIL_FILTER_GEOMETRY_LAST)
        return kil_filter_geometry_constructor;
    if (type >= KIL_FILTER_STEREO_FIRST && type <= KIL_FILTER_STEREO_FIRST + 11)
        return kil_filter_stereo_constructor;
    /* Codes that stand alone, or in pairs sharing one constructor. The shared constructors can
       still tell their variants apart by filter->type, which is set before they run. */
    switch (type) {
        case KIL_FILTER_TONEMAP:
            return kil_filter_tonemap_constructor;
        case KIL_FILTER_TONEMAP_RGB:
            return kil_filter_tonemap_rgb_constructor;
        case KIL_FILTER_LUT3D:
            return kil_filter_lut3d_constructor;
        case KIL_FILTER_LUT3D_DUO:
            return kil_filter_lut3d_duo_constructor;
        case KIL_FILTER_BRIGHTNESS:
            return kil_filter_brightness_constructor;
        case KIL_FILTER_RAMP_LINEAR:
            return kil_filter_ramp_linear_constructor;
        case KIL_FILTER_RAMP_RADIAL:
            return kil_filter_ramp_radial_constructor;
        case KIL_FILTER_CROP:
            return kil_filter_crop_constructor;
        case KIL_FILTER_SWAPCHANNEL2:
            return kil_filter_swapchannel2_constructor;
        case KIL_FILTER_SPRITE:
        case KIL_FILTER_SPRITE_LANCZOS:
            return kil_filter_sprite_constructor;
        case KIL_FILTER_CCMATRIX:
            return kil_filter_ccmatrix_constructor;
        case KIL_FILTER_LEVELS:
            return kil_filter_levels_constructor;
        case KIL_FILTER_CONTRAST:
            return kil_filter_contrast_constructor;
        case KIL_FILTER_VIBRANCE:
            return kil_filter_vibrance_constructor;
        case KIL_FILTER_SWAPCHANNEL:
            return kil_filter_swapchannel_constructor;
        case KIL_FILTER_LGG:
            return kil_filter_lgg_constructor;
        case KIL_FILTER_GEOMMATRIX:
        case KIL_FILTER_GEOMMATRIX_LANCZOS:
            return kil_filter_geommatrix_constructor;
        case KIL_FILTER_DISPLACEMENTMAP:
        case KIL_FILTER_DISPLACEMENTMAP_LANCZOS:
            return kil_filter_displacementmap_constructor;
        case KIL_FILTER_INTERLEAVE_TO_RGBA:
            return kil_filter_interleave_to_rgba_constructor;
        case KIL_FILTER_INTERLEAVE_FROM_RGBA:
            return kil_filter_interleave_from_rgba_constructor;
        case KIL_FILTER_COMPOSITE:
            return kil_filter_composite_constructor;
        case KIL_FILTER_STORE:
        case KIL_FILTER_BLIT:
        case KIL_FILTER_LOAD:
        case KIL_FILTER_OUTPUT:
        case KIL_FILTER_BLENDCOMPOSITE2D:
            return kil_filter_marker_constructor;
        case KIL_FILTER_CONVOLUTION3X3:
        case KIL_FILTER_CONVOLUTION5X5:
            return kil_filter_convolution_constructor;
        case KIL_FILTER_FLIPV:
            return kil_filter_flipv_constructor;
        case KIL_FILTER_FLIPH:
            return kil_filter_fliph_constructor;
        case KIL_FILTER_VIGNETTE:
            return kil_filter_vignette_constructor;
        case KIL_FILTER_SHADOWS:
            return kil_filter_shadows_constructor;
        case KIL_FILTER_DEMOSIAC_LUT:
            return kil_filter_demosiac_lut_constructor;
        case KIL_FILTER_PLANAR_TO_RGBA:
            return kil_filter_planar_to_rgba_constructor;
        case KIL_FILTER_PLANAR_FROM_RGBA:
            return kil_filter_planar_from_rgba_constructor;
        case KIL_FILTER_SHADER:
            return kil_filter_shader_constructor;
        default:
            /* Not an error for kil_filter_create, which then returns a filter with the generic
               defaults. Such a filter has no run operation, so running it fails. */
            return NULL;
    }
}

kil_filter_tag* kil_filter_create(kil_filter_type type) {
    /* Zeroed memory matters: the optional hooks and the image pointers start as null, and the
       generic operations below test for that. */
    kil_filter_tag* filter = (kil_filter_tag*)calloc(1, sizeof *filter);
    if (!filter)
        return (kil_filter_tag*)kil_ptr(NULL, KIL_FAILURE, "error allocating filter in kil_filter_create()");
    filter->kind = KIL_TYPE_FILTER;
    filter->type = type;
    filter->in_place = 1;
    filter->enable = 1;
    /* 0 is a valid OpenGL location, so -1 marks these as not found yet. */
    filter->position_attrib = -1;
    filter->texcoord_attrib = -1;
    filter->width_uniform = -1;
    filter->height_uniform = -1;
    /* Installed before the family constructor runs, so that it can replace any of them. */
    filter->declare_glsl_uniforms = kil_filter_declare_glsl_uniforms;
    filter->declare_glsl_function = kil_filter_declare_glsl_function;
    filter->invoke_glsl_function = kil_filter_invoke_glsl_function;
    filter->initialize_glsl_uniforms = kil_filter_initialize_glsl_uniforms;
    int (*construct)(kil_filter_tag*) = constructor_of(type);
    if (construct && construct(filter) != KIL_SUCCESS) {
        /* The family has recorded why; the filter still comes back, and its
         * operations report the missing data when called. */
        return filter;
    }
    /* Recording success clears an older error, so the last error after a create speaks of that
       create. */
    return (kil_filter_tag*)kil_ptr(filter, KIL_SUCCESS, "");
}

/* Reads the int32 a configuration value points to. */
static int32_t int_value(const void* value) {
    int32_t v;
    /* Copying the bytes puts no alignment demand on the caller's pointer, but four readable bytes
       must be there. */
    memcpy(&v, value, sizeof v);
    return v;
}

/* Values come in two forms: for the integer keys the pointer is read through, for the image keys
   the pointer itself is stored. Images are borrowed, so they must outlive their use by the filter.
   A key that nobody knows still returns success. */
int kil_filter_configure(kil_filter_tag* filter, const char* key, void* value) {
    /* "wrapMode" carries the mode in place of the pointer: 0 is a mode. */
    if (!filter || !key || (!value && strcmp(key, "wrapMode") != 0))
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_configure()");
    /* "wrapMode" matches nothing in this chain, so its possibly null value never reaches int_value
       and goes only to the family's hook. */
    if (strcmp(key, "enable") == 0)
        filter->enable = int_value(value);
    else if (strcmp(key, "runmode") == 0)
        filter->runmode = int_value(value);
    else if (strcmp(key, "input") == 0)
        filter->input = (kil_image*)value;
    else if (strcmp(key, "output") == 0)
        filter->output = (kil_image*)value;
    else if (strcmp(key, "bg") == 0)
        filter->bg = (kil_image*)value;
    else if (strcmp(key, "mask") == 0)
        filter->mask = (kil_image*)value;
    else if (strcmp(key, "src_image") == 0)
        filter->src_image = int_value(value);
    else if (strcmp(key, "src_index") == 0)
        filter->src_index = int_value(value);
    else if (strcmp(key, "dst_img") == 0)
        filter->dst_img = (kil_image*)value;
    /* The hook sees every key, the common ones included, and after the common field has been
       updated. Its result is not passed on. */
    if (filter->configure)
        filter->configure(filter, key, value);
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_prepare(kil_filter_tag* filter, kil_filter_runmode runmode) {
    if (!filter)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_prepare()");
    /* Stored before the hook is called, so the hook finds the new mode in the record too;
       kil_filter_shader_run_ex reads it from there later. */
    filter->runmode = runmode;
    if (filter->prepare)
        return filter->prepare(filter, runmode);
    return (int)kil_err(KIL_SUCCESS, "");
}

/* Height comes before width, the reverse of the usual order. The family's get_size decides if
   there is one; otherwise the size is that of the input image, which must then be set. Failures
   here set both results to 0. */
int kil_filter_get_size(kil_filter_tag* filter, int32_t* height, int32_t* width) {
    int32_t ignored_height = 0, ignored_width = 0;
    /* A caller may want only one of the two; pointing the other at a local lets the code below,
       and the hook, write through both without a check. */
    if (!height)
        height = &ignored_height;
    if (!width)
        width = &ignored_width;
    if (!filter) {
        *height = 0;
        *width = 0;
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_get_size()");
    }
    if (filter->get_size) {
        filter->get_size(filter, height, width);
        return (int)kil_err(KIL_SUCCESS, "");
    }
    if (!filter->input) {
        *height = 0;
        *width = 0;
        return (int)kil_err(KIL_FAILURE, "NULL image in kil_filter_get_size()");
    }
    *height = filter->input->height;
    *width = filter->input->width;
    return (int)kil_err(KIL_SUCCESS, "");
}

/* The return value says whether there was a run operation to call, not how that operation went. */
int kil_filter_run_ex(kil_filter_tag* filter, int32_t first_row, int32_t end_row, int32_t first_column,
                      int32_t end_column) {
    if (!filter)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_run_ex()");
    if (!filter->run_ex)
        return (int)kil_err(KIL_FAILURE, "no run operation in kil_filter_run_ex()");
    filter->run_ex(filter, first_row, end_row, first_column, end_column);
    return (int)kil_err(KIL_SUCCESS, "");
}

/* A family's run takes precedence over run_ex. Without it, the whole image is passed to run_ex as
   one range. Neither path tests enable here. */
int kil_filter_run(kil_filter_tag* filter) {
    if (!filter)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_run()");
    if (filter->run) {
        filter->run(filter);
        return (int)kil_err(KIL_SUCCESS, "");
    }
    if (!filter->run_ex)
        return (int)kil_err(KIL_FAILURE, "no run operation in kil_filter_run()");
    int32_t height = 0, width = 0;
    /* If the size cannot be found, both stay 0 and the run goes ahead with empty ranges. */
    kil_filter_get_size(filter, &height, &width);
    /* The end values are one past the last row and column: a filter of height 1080 and width 1920
       gets 0, 1080, 0, 1920. */
    return kil_filter_run_ex(filter, 0, height, 0, width);
}

int kil_filter_destroy(kil_filter_tag* filter) {
    if (!filter)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_destroy()");
    /* A family's destroy takes over the whole job, the record itself included, because nothing is
       freed after it returns. */
    if (filter->destroy) {
        filter->destroy(filter);
        return (int)kil_err(KIL_SUCCESS, "");
    }
    /* data goes first, since it is reached through the record; it may be null. The images given
       through kil_filter_configure are not freed here and stay with their owner. */
    free(filter->data);
    free(filter);
    return (int)kil_err(KIL_SUCCESS, "");
}

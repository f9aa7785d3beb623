/*
 * Codes shared by every object of the image-filter library: the kind value
 * that opens each library record, and the run modes of filters.
 *
 * Plain constants; nothing here is owned or locked.
 */
#ifndef KAVRO_KIL_TYPES_H
#define KAVRO_KIL_TYPES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The first 32-bit field of every library object. */
typedef uint32_t kil_type;

enum {
    KIL_TYPE_IMAGE = 7,           /* kil_image made by kil_image_create(_empty) */
    KIL_TYPE_TONEMAP = 8,         /* one-dimensional tone-curve table */
    KIL_TYPE_COLORMAP = 11,       /* three-dimensional colour map */
    KIL_TYPE_FILTER = 13,         /* kil_filter_tag */
    KIL_TYPE_IMAGE_2D = 15,       /* image held in a two-dimensional texture */
    KIL_TYPE_OPENGL_CONTEXT = 16, /* kil_opengl_context made empty or adopted */
    KIL_TYPE_SHADER = 17,
    KIL_TYPE_PROGRAM = 18
};

#ifdef __cplusplus
}
#endif

#endif /* KAVRO_KIL_TYPES_H */

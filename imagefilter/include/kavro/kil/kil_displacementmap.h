/*
 * Displacement maps: for every output pixel, how far away in the input its
 * value is fetched. A map is a two-channel float image (u, v), fractions of
 * the input's width and height, held in a two-dimensional texture target;
 * the displacement-map filters (types 25 and 26, kil_filter.h) warp an image
 * through one.
 *
 * Ownership: the map takes over the pixel memory handed to
 * kil_displacementmap_create and frees it, with its texture, on
 * kil_displacementmap_destroy. Filters configured with a map borrow it.
 *
 * Threading: a map is read-only once made; several filters on several
 * threads may read its pixels at once. Its texture belongs to the OpenGL
 * context current when it was uploaded: that context must be current (and
 * held) when the map is destroyed.
 */
#ifndef KAVRO_KIL_DISPLACEMENTMAP_H
#define KAVRO_KIL_DISPLACEMENTMAP_H

#include <stdint.h>

#include "kavro/kil/kil_image.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The map handle: one pointer, to the map image. */
typedef struct kil_displacementmap {
    kil_image* image;
} kil_displacementmap;

/* A map of width x height pairs of floats, rows rowstride bytes apart
 * (at least width x 8), over pixels that it takes over. With upload
 * non-zero the texture (GL_TEXTURE_2D, GL_RG32F) is made and filled in the
 * current context. Returns: the handle, or null (the pixels stay the
 * caller's) for a size that is not positive, a short row stride, null
 * pixels, or a failed allocation or upload. */
kil_displacementmap* kil_displacementmap_create(int32_t width, int32_t height, int32_t rowstride, float* pixels,
                                                int32_t upload);

/* Deletes the map's texture when it has one (in the current context),
 * frees its pixels, its image and the handle. Returns: 0, or 1 for null. */
int kil_displacementmap_destroy(kil_displacementmap* map);

#ifdef __cplusplus
}
#endif

#endif /* KAVRO_KIL_DISPLACEMENTMAP_H */

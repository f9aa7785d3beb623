/*
 * Colour maps: three-dimensional colour lookup tables that the OpenGL
 * wrapper turns into 3D textures.
 *
 * Ownership: a colour map owns its table. Threading: no lock; one owner at a
 * time. The functions answer by result only and record no last error.
 */
#ifndef KAVRO_KIL_COLORMAP_H
#define KAVRO_KIL_COLORMAP_H

#include <stdint.h>

#include "kavro/kil/kil_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A grid of RGB entries, width index fastest, depth index slowest. Field
 * order is part of the interface. */
typedef struct kil_colormap {
    kil_type kind;     /* KIL_TYPE_COLORMAP */
    int32_t texture;   /* 0 until kil_opengl_texture_create */
    uint32_t datatype; /* 1 8-bit, 2 10-bit, 32 16-bit, 0x2000000 float */
    int32_t width;
    int32_t depth;
    int32_t height;
    void* table;
    int32_t tablesize; /* bytes */
} kil_colormap;

/* A map of width x height x depth entries of the data type (entry sizes 3,
 * 4, 6 and 12 bytes). Sizes of 0 or less, an unknown data type, or a table
 * above 2 GiB give null. Returns: the map, or null. */
kil_colormap* kil_colormap_create(int32_t width, int32_t height, int32_t depth, uint32_t datatype);
/* Copies tablesize bytes from table into the map. Returns: 0, or 1 for a
 * null map or table, another kind, or a map without a table. */
int kil_colormap_fill(kil_colormap* map, const void* table);
/* Frees the table and the map. Returns: 0, or 1 for null or another kind. */
int kil_colormap_destroy(kil_colormap* map);
/* Returns: the bytes of one entry of the data type, 0 for an unknown one. */
int32_t kil_colormap_entry_size(uint32_t datatype);

#ifdef __cplusplus
}
#endif

#endif /* KAVRO_KIL_COLORMAP_H */

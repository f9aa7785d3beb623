/* Helpers the geometry mesh's sources share. Private to the library. */
#ifndef KIL_GEOMESH_INTERNAL_H
#define KIL_GEOMESH_INTERNAL_H

#include <math.h>
#include <stddef.h>
#include <stdint.h>

#include "kavro/kil/geomesh.h"

/* The constants of the mesh's angle conversions. */
#define GEOMESH_PI 3.14159265359
#define GEOMESH_PI_F 3.14159265359f

static inline int geomesh_has_grid(const geomesh* mesh) {
    return mesh && mesh->grid_x && mesh->grid_y;
}

static inline size_t geomesh_point_count(const geomesh* mesh) {
    return (size_t)mesh->columns * (size_t)mesh->rows;
}

/* The source centre, from the integer sizes. */
static inline float geomesh_centre_x(const geomesh* mesh) {
    return (float)mesh->src_width * 0.5f;
}
static inline float geomesh_centre_y(const geomesh* mesh) {
    return (float)mesh->src_height * 0.5f;
}

/* Single-precision trigonometry, each result the double-precision value
 * rounded once to float, so that it does not hang on one library's float
 * approximations. */
static inline float gm_sin(float v) {
    return (float)sin((double)v);
}
static inline float gm_cos(float v) {
    return (float)cos((double)v);
}
static inline float gm_tan(float v) {
    return (float)tan((double)v);
}
static inline float gm_atan(float v) {
    return (float)atan((double)v);
}
static inline float gm_acos(float v) {
    return (float)acos((double)v);
}
static inline float gm_atan2(float y, float x) {
    return (float)atan2((double)y, (double)x);
}

/* Polar angle of (dx, dy) by cases, as the lens transforms define it. */
float geomesh_polar_angle(float dx, float dy);

/* The integer part of v, truncated towards zero; 0 for values that are not
 * finite, the int32 limits for values beyond them. */
static inline int32_t geomesh_trunc(float v) {
    if (!isfinite(v))
        return 0;
    if (v >= 2147483520.0f)
        return INT32_MAX;
    if (v <= -2147483648.0f)
        return INT32_MIN;
    return (int32_t)v;
}

/* The library's random numbers: one generator per thread, 31 bits a draw,
 * reseeded by geomesh_srand. */
int32_t geomesh_rand(void);
void geomesh_srand(uint32_t seed);

#endif

/*
 * Tone curves: one-dimensional lookup tables from a normalised input to an
 * output value (transfer functions between linear light and logarithmic,
 * gamma, film and camera encodings), applied by the tone-curve filters and
 * uploaded as 1D textures by the OpenGL wrapper.
 *
 * Ownership: the creator owns a curve (kil_tonemap_destroy); its table lies
 * right after the header in the same allocation. Threading: no lock; a curve
 * is built on one thread and only read afterwards. These functions answer by
 * result only and record no last error.
 */
#ifndef KAVRO_KIL_TONEMAP_H
#define KAVRO_KIL_TONEMAP_H

#include <stdint.h>

#include "kavro/kil/kil_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Curve types of kil_tonemap_create. */
enum {
    KIL_TONEMAP_LOG2LIN = 1,
    KIL_TONEMAP_LIN2LOG = 2,
    KIL_TONEMAP_GAMMA2LIN = 3,
    KIL_TONEMAP_LIN2GAMMA = 4,
    KIL_TONEMAP_CINEON2LIN = 7,
    KIL_TONEMAP_LIN2CINEON = 8,
    KIL_TONEMAP_CINEON9852LIN = 9,
    KIL_TONEMAP_LIN2CINEON985 = 10,
    KIL_TONEMAP_PARA2LIN = 11,
    KIL_TONEMAP_LIN2PARA = 12,
    KIL_TONEMAP_CSTYLE2LIN = 13,
    KIL_TONEMAP_LIN2CSTYLE = 14,
    KIL_TONEMAP_SLOG2LIN = 15,
    KIL_TONEMAP_LIN2SLOG = 16,
    KIL_TONEMAP_SLOG2LIN_B = 17,
    KIL_TONEMAP_LIN2SLOG_B = 18,
    KIL_TONEMAP_VANTEL2LIN = 19,
    KIL_TONEMAP_LIN2VANTEL = 20
};

/* The curve header; the table follows it (256 bytes for data type 1, 1024
 * 16-bit entries for 2, 65536 16-bit entries for 32, 65536 floats for
 * 0x2000000). The texture name sits where an image keeps its own. Field
 * order is part of the interface. */
typedef struct kil_tonemap {
    kil_type kind; /* KIL_TYPE_TONEMAP */
    void* reserved;
    uint32_t texture;
    int32_t curveType;
    double parameter;
    double parameter2;
    int32_t dataType;
    int32_t count; /* entries used as the texture width; never above the table length */
} kil_tonemap;

/* Returns: the entries of a table of the data type, 0 for an unknown one. */
int32_t kil_tonemap_table_length(uint32_t datatype);
/* Returns: the table right after the header (null for null). */
void* kil_tonemap_table(kil_tonemap* curve);

/* A curve of the type built with the parameter; count is kept between 0 and
 * the table length. Returns: the curve, or null for an unknown data type or
 * curve type (0, 5, 6, above 20). */
kil_tonemap* kil_tonemap_create(int32_t count, int32_t curvetype, uint32_t datatype, double parameter);
/* Returns: 0, or 1 for null. */
int kil_tonemap_destroy(kil_tonemap* curve);

/* Builders: store the parameter (and 0 as the second), fill the table. A
 * value that is not finite becomes entry 0. Returns: 0, or 1 for a null curve
 * or an unknown data type. */
int kil_tonemap_log2lin(kil_tonemap* curve, double parameter);
int kil_tonemap_lin2log(kil_tonemap* curve, double parameter);
int kil_tonemap_gamma2lin(kil_tonemap* curve, double parameter);
int kil_tonemap_lin2gamma(kil_tonemap* curve, double parameter);
int kil_tonemap_cineon2lin(kil_tonemap* curve, double parameter);
int kil_tonemap_lin2cineon(kil_tonemap* curve, double parameter);
int kil_tonemap_cineon9852lin(kil_tonemap* curve, double parameter);
int kil_tonemap_lin2cineon985(kil_tonemap* curve, double parameter);
int kil_tonemap_para2lin(kil_tonemap* curve, double parameter);
int kil_tonemap_lin2para(kil_tonemap* curve, double parameter);
int kil_tonemap_cstyle2lin(kil_tonemap* curve, double parameter);
int kil_tonemap_lin2cstyle(kil_tonemap* curve, double parameter);
int kil_tonemap_slog2lin(kil_tonemap* curve, double parameter);
int kil_tonemap_lin2slog(kil_tonemap* curve, double parameter);
/* Does nothing (the curve has no inverse). Returns: 0. */
int kil_tonemap_vantel2lin(kil_tonemap* curve, double parameter);
int kil_tonemap_lin2vantel(kil_tonemap* curve, double parameter);
int kil_tonemap_lin2logc(kil_tonemap* curve, double parameter);
int kil_tonemap_logc2lin(kil_tonemap* curve, double parameter);

/* Copies curve type, parameters and table. Returns: 0, or 1 for null or
 * different data types (nothing changes). */
int kil_tonemap_copy(const kil_tonemap* source, kil_tonemap* destination);
/* Returns: a new curve equal to curve, or null. */
kil_tonemap* kil_tonemap_clone(const kil_tonemap* curve);
/* Fills the identity. Returns: 0, or 1. */
int kil_tonemap_unity(kil_tonemap* curve);
/* result[i] = second[first[i]] (an index past second's end reads its last
 * entry; float tables are read at first's value scaled to the table).
 * Returns: 0, or 1 for null or different data types. */
int kil_tonemap_multiply(kil_tonemap* result, const kil_tonemap* first, const kil_tonemap* second);
/* Reduces source to the 256 entries of an 8-bit destination. Returns: 0, or
 * 1 for null or a destination that is not 8-bit. */
int kil_tonemap_optimize_uint8(const kil_tonemap* source, kil_tonemap* destination);
/* Prints the first 256 bytes of the table as "%3d " each, then a line end.
 * Returns: 0, or 1 for null. */
int kil_tonemap_dump(kil_tonemap* curve);

#ifdef __cplusplus
}
#endif

#endif /* KAVRO_KIL_TONEMAP_H */

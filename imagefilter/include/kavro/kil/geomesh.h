/*
 * The geometry mesh: an image warp described by a coarse grid. Each grid
 * point stands for a point of the destination image and holds the source
 * position it samples. Plane, lens and projection transforms rewrite the
 * grid; the grid is then expanded into a dense displacement map (for the
 * displacement-map filters) or into a per-pixel bilinear sampling cache
 * (for warping on the CPU).
 *
 * Ownership: a mesh owns its grid arrays and its sampling cache; arrays
 * handed in (custom lens, displacement-map output, images) stay the
 * caller's.
 *
 * Threading: nothing here locks. One mesh is used by one thread at a time;
 * different meshes are independent. The random spreads of the cache draw on
 * one generator per thread.
 *
 * Results: 0 for success, -1 for a refused size or a missing array;
 * geomesh_check answers its own codes. Nothing is logged.
 */
#ifndef KAVRO_KIL_GEOMESH_H
#define KAVRO_KIL_GEOMESH_H

#include <stdbool.h>
#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Format codes of the source and destination. Any code not listed is the
 * packed luma-chroma 4:2:2 format (3 channels, 2 bytes per pixel). */
enum {
    GEOMESH_FORMAT_RGBA8 = 3,         /* 4 channels, 4 bytes */
    GEOMESH_FORMAT_RGBA16 = 4,        /* 4 channels, 8 bytes */
    GEOMESH_FORMAT_RG48 = 0x52473438, /* 'RG48': 3 channels, 6 bytes */
    GEOMESH_FORMAT_W13A = 0x57313341, /* 'W13A': 4 channels, 8 bytes, 13-bit */
    GEOMESH_FORMAT_WP13 = 0x57503133  /* 'WP13': 3 channels, 6 bytes, 13-bit */
};

/* Lens and projection codes of geomesh_transform_repoint_src_to_dst (one
 * code space for both sides). */
enum {
    GEOMESH_LENS_ATAN = 0,
    GEOMESH_LENS_LINEAR = 1,
    GEOMESH_LENS_POLY2 = 2,
    GEOMESH_LENS_POLY3 = 3,
    GEOMESH_LENS_POLY4 = 4,
    GEOMESH_LENS_WIDE = 16,
    GEOMESH_LENS_EQUIRECT = 32,
    GEOMESH_LENS_CUSTOM = 33
};

/* geomesh_check flags and the codes of a failed test. */
enum {
    GEOMESH_CHECK_SIGNATURE = 1,
    GEOMESH_CHECK_GRID = 2,
    GEOMESH_CHECK_INITIALISED = 4,
    GEOMESH_CHECK_CACHE = 8,
    GEOMESH_CHECK_CACHE_READY = 16
};
enum {
    GEOMESH_OK = 0,
    GEOMESH_ERR_NULL = 2,
    GEOMESH_ERR_SIGNATURE = 4,
    GEOMESH_ERR_GRID = 8,
    GEOMESH_ERR_UNINITIALISED = 16,
    GEOMESH_ERR_CACHE = 64
};

/* The mesh record. Field order is part of the interface. */
typedef struct geomesh {
    int32_t src_format;
    int32_t src_width;
    int32_t src_height;
    int32_t src_pitch; /* bytes per row */
    int32_t src_bytes_per_pixel;
    int32_t src_packed422;
    int32_t src_channels;
    int32_t src_13bit;
    int32_t dst_format;
    int32_t dst_width;
    int32_t dst_height;
    int32_t dst_pitch;
    int32_t dst_bytes_per_pixel;
    int32_t dst_channels;
    int32_t dst_packed422;
    int32_t dst_13bit;
    int32_t columns; /* grid points across */
    int32_t rows;    /* grid points down */
    int32_t spare;   /* copied, read by nothing */
    int32_t edge_extension;
    float custom_src[6]; /* source polynomial k1..k5, horizontal pan factor */
    float custom_dst[6]; /* destination polynomial k1..k5, vertical pan factor */
    float* grid_x;       /* columns x rows, row-major */
    float* grid_y;
    int32_t* cache; /* destination width x height x cache_entries */
    char signature[8];
    uint8_t grid_allocated;
    uint8_t initialised; /* set by no operation */
    uint8_t cache_entries;
    uint8_t cache_ready; /* set by no operation */
    float x_step;        /* destination width / (columns - 1) */
    float y_step;        /* destination height / (rows - 1) */
} geomesh;

/* ---- lifecycle ---- */

/* A mesh of columns x rows grid points, signed, its grid allocated but
 * undefined until geomesh_init. Returns: the mesh, or null for fewer than 2
 * columns or rows or when memory cannot be had. */
geomesh* geomesh_create(int32_t columns, int32_t rows);

/* Stores both geometries (a pitch of 0 becomes width x bytes per pixel),
 * derives the formats' layouts, sets the steps and fills the grid with the
 * centred identity mapping. Returns: 0, or -1 for a null mesh or one
 * without its grid. */
int geomesh_init(geomesh* mesh, int32_t src_width, int32_t src_height, int32_t src_pitch, int32_t src_format,
                 int32_t dst_width, int32_t dst_height, int32_t dst_pitch, int32_t dst_format, int32_t edge_extension);

/* geomesh_init with the stored values. Returns: as geomesh_init. */
int geomesh_reinit(geomesh* mesh);

/* A new mesh of the same grid size holding a copy (geomesh_copy). Returns:
 * the mesh, or null. */
geomesh* geomesh_clone(const geomesh* mesh);

/* Copies both geometries, the spare integer, the edge-extension flag and
 * every grid point; not the 13-bit flags, the steps, the custom lens nor the
 * cache. Returns: 0, or -1 (nothing changed) for grids of different sizes or
 * a missing mesh or grid. */
int geomesh_copy(const geomesh* from, geomesh* to);

/* Stores the new grid size and reallocates the grid (values undefined).
 * Returns: 0, or -1 (mesh unchanged) for fewer than 2 columns or rows; -1
 * without a grid when memory cannot be had. */
int geomesh_resize(geomesh* mesh, int32_t columns, int32_t rows);

/* Frees the cache, the grid and the record; null is ignored. */
void geomesh_destroy(geomesh* mesh);

/* Frees the grid and allocates it for the stored size. Returns: 0, or -1
 * (no grid) for a size that is not positive or memory that cannot be had. */
int geomesh_alloc_mesh(geomesh* mesh);

/* Frees the grid. Returns: 0, or -1 for a null mesh. */
int geomesh_dealloc_mesh(geomesh* mesh);

/* ---- access: row and column must lie inside the grid (not checked) ---- */

float geomesh_getx(const geomesh* mesh, int32_t row, int32_t column);
float geomesh_gety(const geomesh* mesh, int32_t row, int32_t column);
void geomesh_setx(geomesh* mesh, int32_t row, int32_t column, float value);
void geomesh_sety(geomesh* mesh, int32_t row, int32_t column, float value);
void geomesh_getxy(const geomesh* mesh, int32_t row, int32_t column, float* x, float* y);
void geomesh_setxy(geomesh* mesh, int32_t row, int32_t column, float x, float y);

/* Source / destination geometry (null outputs are skipped). Returns: 0, or
 * -1 for a null mesh. */
int geomesh_get_src_info(const geomesh* mesh, int32_t* width, int32_t* height, int32_t* pitch,
                         int32_t* bytes_per_pixel);
int geomesh_get_dest_info(const geomesh* mesh, int32_t* width, int32_t* height, int32_t* pitch,
                          int32_t* bytes_per_pixel);

/* ---- checks and output ---- */

/* Returns: 2 for a null mesh, else the code of the first requested test
 * that fails (flags GEOMESH_CHECK_*: 4, 8, 16, 64, 64), 0 when all pass. */
int geomesh_check(const geomesh* mesh, int32_t flags);

/* Writes a table of at most four columns and four rows of the grid. */
void geomesh_dump(const geomesh* mesh, FILE* file);

/* The source position (*x, *y) of the destination point (dest_x, dest_y),
 * interpolated in its grid cell; across the seam of a 360-degree image the
 * x values are taken around the seam. Returns: 0, or -1 for a null mesh or
 * one without its grid. */
int geomesh_interp_bilinear(const geomesh* mesh, float* x, float* y, float dest_y, float dest_x);

/* Fills out with width x height pairs (u, v): each output point's offset to
 * its source point, normalised by width - 1 and height - 1. Returns: 0, or
 * -1 for a map wider or higher than the destination, one narrower or lower
 * than 2 pixels, or a missing mesh, grid or output. */
int geomesh_generate_displacement_map(const geomesh* mesh, int32_t width, int32_t height, float* out);

/* ---- plane transforms (around the source centre); each returns 0, or -1
 * for a null mesh or one without its grid ---- */

/* Divides vertical offsets by a and horizontal ones by b. */
int geomesh_transform_scale(geomesh* mesh, float a, float b);
int geomesh_transform_pan(geomesh* mesh, float dx, float dy);
/* Turns by degrees; y grows downwards, so 90 turns right into down. */
int geomesh_transform_rotate(geomesh* mesh, float degrees);
int geomesh_transform_flip_horz(geomesh* mesh);
int geomesh_transform_flip_vert(geomesh* mesh);
int geomesh_transform_horizontal_stretch_poly(geomesh* mesh, float a, float b, float c);

/* ---- lens and projection transforms ---- */

/* Maps every destination point through the destination projection to a
 * direction on the sphere, optionally rolled by the three rotations
 * (radians), and back through the source lens. Returns: 0, or -1 for a zoom
 * of 0 (nothing changed) or a missing mesh or grid. */
int geomesh_transform_repoint_src_to_dst(geomesh* mesh, int32_t src_lens, int32_t dst_projection, float zoom,
                                         float second_rotation, float first_rotation, float azimuth_rotation);

/* The radius r >= 0 at which c6 r^6 + ... + c1 r meets target, by search. */
float EstimateNormalizedRadius(float target, float c6, float c5, float c4, float c3, float c2, float c1,
                               float tolerance);

/* Rolls the direction (theta, phi) about the sphere's axis. Returns: the
 * new phi (also stored in *new_phi). */
float roll_spherical_axis(float* new_theta, float* new_phi, float theta, float phi);

/* Copies length bytes of each given array (at most 24; any other length, a
 * negative one too, copies 8) into the custom lens. Returns: 0, or -1 for a
 * null mesh. */
int geomesh_set_custom_lens(geomesh* mesh, const float* src_side, const float* dst_side, int32_t length);

/* Single-model transforms; the point at the source centre stays put. Each
 * returns 0, or -1 for a null mesh or one without its grid. Degrees of 0
 * change nothing. */
int geomesh_transform_fisheye(geomesh* mesh, float degrees);
int geomesh_transform_orthographic(geomesh* mesh, float degrees);
int geomesh_transform_stereographic(geomesh* mesh, float degrees);
int geomesh_transform_defish(geomesh* mesh, float degrees);
int geomesh_transform_kavro_to_rectilinear(geomesh* mesh, float k);

/* ---- bilinear sampling cache ----
 * Per destination pixel: source offset (-1 without a sample), the chroma
 * offset for a packed 4:2:2 source, x and y fractions in 1/256, and with the
 * edge-extension flag a blend weight (0 to 256). A pixel whose source
 * position is not finite has no sample. */

/* Returns: 0, or -1 for a destination that is not positive, a source whose
 * offsets do not fit 32 bits, or memory that cannot be had (no cache). */
int geomesh_alloc_cache(geomesh* mesh);
/* Returns: 0, or -1 for a null mesh. */
int geomesh_dealloc_cache(geomesh* mesh);
/* Whole image (rule A); a 2:1 destination wraps x into the source. */
int geomesh_cache_init_bilinear(geomesh* mesh);
/* Whole image, packed 4:2:2 sources only (-1 for others). */
int geomesh_cache_init_bilinear_2vuy(geomesh* mesh);
/* Rows [first_row, end_row), clipped to the destination (rule B). */
int geomesh_cache_init_bilinear_range(geomesh* mesh, int32_t first_row, int32_t end_row);
/* Columns [first_column, end_column) of every row, clipped (rule C). */
int geomesh_cache_init_bilinear_range_vertical(geomesh* mesh, int32_t first_column, int32_t end_column);
/* Blends the edge-extended pixels of the columns of an 8-bit destination
 * image, from the middle row outwards. Returns: 0, or -1 without a cache or
 * image. */
int geomesh_blur_vertical_range(geomesh* mesh, int32_t first_column, int32_t end_column, uint8_t* image,
                                int32_t stride);
/* The zoom that fills the destination with source samples: mode 0 both
 * axes, 1 vertical, 2 horizontal, 3 a corner search; a mode above 3 writes
 * nothing. Returns: 0, or -1 (scale untouched) when the span measured is
 * empty or the cache cannot be had. */
int geomesh_calculate_scale(geomesh* mesh, int32_t mode, float* scale);

/* Returns: whether a and b agree within one unit after dropping 4, 5 or 6
 * low bits (chosen by b). */
bool approx_equal2(int32_t a, int32_t b);
/* Returns: whether a is twice b. */
bool ifequirect2(int32_t a, int32_t b);

#ifdef __cplusplus
}
#endif

#endif /* KAVRO_KIL_GEOMESH_H */

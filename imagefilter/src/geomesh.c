/* The geometry mesh: record, lifecycle, access, checks, dump, bilinear
 * interpolation, the displacement map and the plane transforms. */
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "geomesh_internal.h"

static const char kSignature[8] = "GeoMesh";

/* ---- formats ---- */

typedef struct format_layout {
    int32_t channels, bytes_per_pixel, packed422, bits13;
} format_layout;

static format_layout layout_of(int32_t format) {
    switch (format) {
        case GEOMESH_FORMAT_RGBA8:
            return (format_layout){4, 4, 0, 0};
        case GEOMESH_FORMAT_RGBA16:
            return (format_layout){4, 8, 0, 0};
        case GEOMESH_FORMAT_RG48:
            return (format_layout){3, 6, 0, 0};
        case GEOMESH_FORMAT_W13A:
            return (format_layout){4, 8, 0, 1};
        case GEOMESH_FORMAT_WP13:
            return (format_layout){3, 6, 0, 1};
        default:
            return (format_layout){3, 2, 1, 0};
    }
}

/* ---- lifecycle ---- */

int geomesh_alloc_mesh(geomesh* mesh) {
    if (!mesh)
        return -1;
    geomesh_dealloc_mesh(mesh);
    if (mesh->columns <= 0 || mesh->rows <= 0)
        return -1;
    size_t count = (size_t)mesh->columns * (size_t)mesh->rows;
    if (count > SIZE_MAX / sizeof(float))
        return -1;
    mesh->grid_x = (float*)malloc(count * sizeof(float));
    mesh->grid_y = (float*)malloc(count * sizeof(float));
    if (!mesh->grid_x || !mesh->grid_y) {
        geomesh_dealloc_mesh(mesh);
        return -1;
    }
    mesh->grid_allocated = 1;
    return 0;
}

int geomesh_dealloc_mesh(geomesh* mesh) {
    if (!mesh)
        return -1;
    free(mesh->grid_x);
    free(mesh->grid_y);
    mesh->grid_x = NULL;
    mesh->grid_y = NULL;
    mesh->grid_allocated = 0;
    return 0;
}

geomesh* geomesh_create(int32_t columns, int32_t rows) {
    /* Fewer than two points across or down leave no cell to interpolate in
     * and make the steps divide by zero. */
    if (columns < 2 || rows < 2)
        return NULL;
    geomesh* mesh = (geomesh*)calloc(1, sizeof *mesh);
    if (!mesh)
        return NULL;
    mesh->columns = columns;
    mesh->rows = rows;
    memcpy(mesh->signature, kSignature, sizeof kSignature);
    if (geomesh_alloc_mesh(mesh) != 0) {
        free(mesh);
        return NULL;
    }
    return mesh;
}

void geomesh_destroy(geomesh* mesh) {
    if (!mesh)
        return;
    geomesh_dealloc_cache(mesh);
    geomesh_dealloc_mesh(mesh);
    free(mesh);
}

/* A cache laid out for another destination size or entry count would be
 * filled past its end: it goes, and the next fill allocates anew. */
static void drop_stale_cache(geomesh* mesh, int32_t old_width, int32_t old_height) {
    const int32_t n = 3 + (mesh->src_packed422 ? 1 : 0) + (mesh->edge_extension ? 1 : 0);
    if (mesh->cache && (old_width != mesh->dst_width || old_height != mesh->dst_height || n != mesh->cache_entries))
        geomesh_dealloc_cache(mesh);
}

int geomesh_init(geomesh* mesh, int32_t src_width, int32_t src_height, int32_t src_pitch, int32_t src_format,
                 int32_t dst_width, int32_t dst_height, int32_t dst_pitch, int32_t dst_format, int32_t edge_extension) {
    if (!geomesh_has_grid(mesh))
        return -1;
    format_layout s = layout_of(src_format), d = layout_of(dst_format);
    const int32_t old_width = mesh->dst_width, old_height = mesh->dst_height;
    mesh->src_format = src_format;
    mesh->src_width = src_width;
    mesh->src_height = src_height;
    mesh->src_bytes_per_pixel = s.bytes_per_pixel;
    mesh->src_channels = s.channels;
    mesh->src_packed422 = s.packed422;
    mesh->src_pitch = src_pitch != 0 ? src_pitch : (int32_t)((int64_t)src_width * s.bytes_per_pixel);
    mesh->dst_format = dst_format;
    mesh->dst_width = dst_width;
    mesh->dst_height = dst_height;
    mesh->dst_bytes_per_pixel = d.bytes_per_pixel;
    mesh->dst_channels = d.channels;
    mesh->dst_packed422 = d.packed422;
    mesh->dst_pitch = dst_pitch != 0 ? dst_pitch : (int32_t)((int64_t)dst_width * d.bytes_per_pixel);
    mesh->src_13bit = s.bits13;
    mesh->dst_13bit = d.bits13;
    mesh->edge_extension = edge_extension;
    drop_stale_cache(mesh, old_width, old_height);
    mesh->x_step = (float)dst_width / (float)(mesh->columns - 1);
    mesh->y_step = (float)dst_height / (float)(mesh->rows - 1);
    /* The centred identity: accumulated step by step, not multiplied out. */
    float y = (float)src_height * 0.5f - (float)dst_height * 0.5f;
    for (int32_t i = 0; i < mesh->rows; ++i) {
        float x = (float)src_width * 0.5f - (float)dst_width * 0.5f;
        for (int32_t j = 0; j < mesh->columns; ++j) {
            size_t at = (size_t)i * (size_t)mesh->columns + (size_t)j;
            mesh->grid_x[at] = x;
            mesh->grid_y[at] = y;
            x += mesh->x_step;
        }
        y += mesh->y_step;
    }
    return 0;
}

int geomesh_reinit(geomesh* mesh) {
    if (!mesh)
        return -1;
    return geomesh_init(mesh, mesh->src_width, mesh->src_height, mesh->src_pitch, mesh->src_format, mesh->dst_width,
                        mesh->dst_height, mesh->dst_pitch, mesh->dst_format, mesh->edge_extension);
}

int geomesh_copy(const geomesh* from, geomesh* to) {
    if (!geomesh_has_grid(from) || !geomesh_has_grid(to) || from->columns != to->columns || from->rows != to->rows)
        return -1;
    const int32_t width = to->dst_width, height = to->dst_height;
    to->src_format = from->src_format;
    to->src_width = from->src_width;
    to->src_height = from->src_height;
    to->src_pitch = from->src_pitch;
    to->src_bytes_per_pixel = from->src_bytes_per_pixel;
    to->src_channels = from->src_channels;
    to->src_packed422 = from->src_packed422;
    to->dst_format = from->dst_format;
    to->dst_width = from->dst_width;
    to->dst_height = from->dst_height;
    to->dst_pitch = from->dst_pitch;
    to->dst_bytes_per_pixel = from->dst_bytes_per_pixel;
    to->dst_channels = from->dst_channels;
    to->dst_packed422 = from->dst_packed422;
    to->spare = from->spare;
    to->edge_extension = from->edge_extension;
    drop_stale_cache(to, width, height);
    size_t bytes = (size_t)geomesh_point_count(from) * sizeof(float);
    memcpy(to->grid_x, from->grid_x, bytes);
    memcpy(to->grid_y, from->grid_y, bytes);
    return 0;
}

geomesh* geomesh_clone(const geomesh* mesh) {
    if (!geomesh_has_grid(mesh))
        return NULL;
    geomesh* copy = geomesh_create(mesh->columns, mesh->rows);
    if (copy && geomesh_copy(mesh, copy) != 0) {
        geomesh_destroy(copy);
        return NULL;
    }
    return copy;
}

int geomesh_resize(geomesh* mesh, int32_t columns, int32_t rows) {
    if (!mesh || columns < 2 || rows < 2)
        return -1;
    mesh->columns = columns;
    mesh->rows = rows;
    return geomesh_alloc_mesh(mesh);
}

/* ---- access ---- */

static size_t index_of(const geomesh* mesh, int32_t row, int32_t column) {
    return (size_t)row * (size_t)mesh->columns + (size_t)column;
}

float geomesh_getx(const geomesh* mesh, int32_t row, int32_t column) {
    return mesh->grid_x[index_of(mesh, row, column)];
}

float geomesh_gety(const geomesh* mesh, int32_t row, int32_t column) {
    return mesh->grid_y[index_of(mesh, row, column)];
}

void geomesh_setx(geomesh* mesh, int32_t row, int32_t column, float value) {
    mesh->grid_x[index_of(mesh, row, column)] = value;
}

void geomesh_sety(geomesh* mesh, int32_t row, int32_t column, float value) {
    mesh->grid_y[index_of(mesh, row, column)] = value;
}

void geomesh_getxy(const geomesh* mesh, int32_t row, int32_t column, float* x, float* y) {
    *x = geomesh_getx(mesh, row, column);
    *y = geomesh_gety(mesh, row, column);
}

void geomesh_setxy(geomesh* mesh, int32_t row, int32_t column, float x, float y) {
    geomesh_setx(mesh, row, column, x);
    geomesh_sety(mesh, row, column, y);
}

static void put_info(int32_t* width, int32_t* height, int32_t* pitch, int32_t* bpp, int32_t w, int32_t h, int32_t p,
                     int32_t b) {
    if (width)
        *width = w;
    if (height)
        *height = h;
    if (pitch)
        *pitch = p;
    if (bpp)
        *bpp = b;
}

int geomesh_get_src_info(const geomesh* mesh, int32_t* width, int32_t* height, int32_t* pitch,
                         int32_t* bytes_per_pixel) {
    if (!mesh)
        return -1;
    put_info(width, height, pitch, bytes_per_pixel, mesh->src_width, mesh->src_height, mesh->src_pitch,
             mesh->src_bytes_per_pixel);
    return 0;
}

int geomesh_get_dest_info(const geomesh* mesh, int32_t* width, int32_t* height, int32_t* pitch,
                          int32_t* bytes_per_pixel) {
    if (!mesh)
        return -1;
    put_info(width, height, pitch, bytes_per_pixel, mesh->dst_width, mesh->dst_height, mesh->dst_pitch,
             mesh->dst_bytes_per_pixel);
    return 0;
}

/* ---- checks and output ---- */

int geomesh_check(const geomesh* mesh, int32_t flags) {
    if (!mesh)
        return GEOMESH_ERR_NULL;
    if ((flags & GEOMESH_CHECK_SIGNATURE) && memcmp(mesh->signature, kSignature, sizeof kSignature) != 0)
        return GEOMESH_ERR_SIGNATURE;
    if ((flags & GEOMESH_CHECK_GRID) && !(mesh->grid_x && mesh->grid_y && mesh->grid_allocated))
        return GEOMESH_ERR_GRID;
    if ((flags & GEOMESH_CHECK_INITIALISED) && !mesh->initialised)
        return GEOMESH_ERR_UNINITIALISED;
    if ((flags & GEOMESH_CHECK_CACHE) && !(mesh->cache && mesh->cache_entries != 0))
        return GEOMESH_ERR_CACHE;
    if ((flags & GEOMESH_CHECK_CACHE_READY) && !mesh->cache_ready)
        return GEOMESH_ERR_CACHE;
    return GEOMESH_OK;
}

void geomesh_dump(const geomesh* mesh, FILE* file) {
    if (!geomesh_has_grid(mesh) || !file)
        return;
    const int32_t n = mesh->columns < 4 ? mesh->columns : 4;
    const int32_t m = mesh->rows < 4 ? mesh->rows : 4;
    fputs("    ", file);
    for (int32_t j = 0; j < n; ++j)
        fprintf(file, "          %7.1f", (double)((float)j * (float)mesh->dst_width / (float)(mesh->columns - 1)));
    fputs("\n        +", file);
    for (int32_t j = 0; j < n; ++j)
        fputs("-----------------", file);
    fputc('\n', file);
    for (int32_t i = 0; i < m; ++i) {
        fprintf(file, "%7.1f | ", (double)((float)i * (float)mesh->dst_height / (float)(mesh->rows - 1)));
        for (int32_t j = 0; j < n; ++j)
            fprintf(file, "%7.1f %7.1f  ", (double)geomesh_getx(mesh, i, j), (double)geomesh_gety(mesh, i, j));
        fputc('\n', file);
    }
    fputc('\n', file);
}

/* The cell index and fraction of a grid coordinate: the first cell with
 * fraction 0 below the grid (and for values that are not numbers), the last
 * cell with fraction 1 at or beyond its end. */
static void cell_of(float f, int32_t count, int32_t* cell, float* fraction) {
    if (!(f > 0.0f)) {
        *cell = 0;
        *fraction = 0.0f;
    } else if (f >= (float)(count - 1)) {
        *cell = count - 2;
        *fraction = 1.0f;
    } else {
        *cell = (int32_t)f;
        *fraction = f - (float)*cell;
    }
}

/* The weighted sum of four x values taken around the seam of a 360-degree
 * destination of width w. */
static float seam_sum(const float v[4], const float weight[4], int32_t w) {
    const float s = (float)(w / 2), width = (float)w;
    float q = 0.0f, f = 0.0f;
    for (int k = 0; k < 4; ++k)
        q += weight[k] * (v[k] >= s ? v[k] - width : v[k]);
    if (q >= 0.0f)
        return q;
    for (int k = 0; k < 4; ++k)
        f += weight[k] * (v[k] < s ? v[k] + width : v[k]);
    if (f <= width - 1.0f)
        return f;
    return -q > f - (width - 1.0f) ? width - 1.0f : 0.0f;
}

int geomesh_interp_bilinear(const geomesh* mesh, float* x, float* y, float dest_y, float dest_x) {
    if (!geomesh_has_grid(mesh) || !x || !y || mesh->columns < 2 || mesh->rows < 2)
        return -1;
    const float fr = (float)(mesh->rows - 1) * (dest_y / (float)mesh->dst_height);
    const float fc = (float)(mesh->columns - 1) * (dest_x / (float)mesh->dst_width);
    int32_t r, c;
    float fy, fx;
    cell_of(fr, mesh->rows, &r, &fy);
    cell_of(fc, mesh->columns, &c, &fx);
    const size_t at = index_of(mesh, r, c), below = at + (size_t)mesh->columns;
    const float weight[4] = {(1 - fy) * (1 - fx), (1 - fy) * fx, fy * (1 - fx), fy * fx};
    const float vx[4] = {mesh->grid_x[at], mesh->grid_x[at + 1], mesh->grid_x[below], mesh->grid_x[below + 1]};
    const float vy[4] = {mesh->grid_y[at], mesh->grid_y[at + 1], mesh->grid_y[below], mesh->grid_y[below + 1]};
    float sy = 0.0f, sx = 0.0f;
    for (int k = 0; k < 4; ++k) {
        sy += weight[k] * vy[k];
        sx += weight[k] * vx[k];
    }
    int seam = 0;
    for (int a = 0; a < 4 && !seam; ++a)
        for (int b = a + 1; b < 4; ++b)
            if (fabsf(vx[a] - vx[b]) * 2.0f > (float)mesh->dst_width) {
                seam = 1;
                break;
            }
    *y = sy;
    *x = seam ? seam_sum(vx, weight, mesh->dst_width) : sx;
    return 0;
}

int geomesh_generate_displacement_map(const geomesh* mesh, int32_t width, int32_t height, float* out) {
    if (!geomesh_has_grid(mesh) || !out || mesh->columns < 2 || mesh->rows < 2)
        return -1;
    /* Points beyond the destination lie beyond the grid, and a map of one
     * column or row has no size to normalise by. */
    if (width < 2 || height < 2 || width > mesh->dst_width || height > mesh->dst_height)
        return -1;
    const float nx = (float)(width - 1), ny = (float)(height - 1);
    for (int32_t i = 0; i < height; ++i) {
        const float gy = (float)i / mesh->y_step;
        int32_t r = (int32_t)gy;
        float fy = gy - (float)r;
        if (r > mesh->rows - 2) {
            /* Only a rounding step away from the last cell's far edge. */
            r = mesh->rows - 2;
            fy = 1.0f;
        }
        for (int32_t j = 0; j < width; ++j) {
            const float gx = (float)j / mesh->x_step;
            int32_t c = (int32_t)gx;
            float fx = gx - (float)c;
            if (c > mesh->columns - 2) {
                c = mesh->columns - 2;
                fx = 1.0f;
            }
            const size_t at = index_of(mesh, r, c), below = at + (size_t)mesh->columns;
            const float w00 = (1 - fx) * (1 - fy), w01 = fx * (1 - fy), w10 = (1 - fx) * fy, w11 = fx * fy;
            const float sx = w00 * mesh->grid_x[at] + w01 * mesh->grid_x[at + 1] + w10 * mesh->grid_x[below] +
                             w11 * mesh->grid_x[below + 1];
            const float sy = w00 * mesh->grid_y[at] + w01 * mesh->grid_y[at + 1] + w10 * mesh->grid_y[below] +
                             w11 * mesh->grid_y[below + 1];
            float* pair = out + 2 * ((size_t)i * (size_t)width + (size_t)j);
            pair[0] = (float)j / nx - sx / nx;
            pair[1] = (float)i / ny - sy / ny;
        }
    }
    return 0;
}

/* ---- plane transforms ---- */

int geomesh_transform_scale(geomesh* mesh, float a, float b) {
    if (!geomesh_has_grid(mesh))
        return -1;
    const float cx = geomesh_centre_x(mesh), cy = geomesh_centre_y(mesh);
    for (size_t k = 0; k < geomesh_point_count(mesh); ++k) {
        mesh->grid_x[k] = cx + (mesh->grid_x[k] - cx) / b;
        mesh->grid_y[k] = cy + (mesh->grid_y[k] - cy) / a;
    }
    return 0;
}

int geomesh_transform_pan(geomesh* mesh, float dx, float dy) {
    if (!geomesh_has_grid(mesh))
        return -1;
    for (size_t k = 0; k < geomesh_point_count(mesh); ++k) {
        mesh->grid_x[k] += dx;
        mesh->grid_y[k] += dy;
    }
    return 0;
}

int geomesh_transform_rotate(geomesh* mesh, float degrees) {
    if (!geomesh_has_grid(mesh))
        return -1;
    const double t = (double)degrees * GEOMESH_PI / 180.0;
    const float ct = (float)cos(t), st = (float)sin(t);
    const float cx = geomesh_centre_x(mesh), cy = geomesh_centre_y(mesh);
    for (size_t k = 0; k < geomesh_point_count(mesh); ++k) {
        const float dx = mesh->grid_x[k] - cx, dy = mesh->grid_y[k] - cy;
        mesh->grid_x[k] = ct * dx - st * dy + cx;
        mesh->grid_y[k] = st * dx + ct * dy + cy;
    }
    return 0;
}

/* Mirrors one coordinate array about c. */
static int flip(geomesh* mesh, float* values, float c) {
    for (size_t k = 0; k < geomesh_point_count(mesh); ++k)
        values[k] = c - (values[k] - c);
    return 0;
}

int geomesh_transform_flip_horz(geomesh* mesh) {
    return geomesh_has_grid(mesh) ? flip(mesh, mesh->grid_x, geomesh_centre_x(mesh)) : -1;
}

int geomesh_transform_flip_vert(geomesh* mesh) {
    return geomesh_has_grid(mesh) ? flip(mesh, mesh->grid_y, geomesh_centre_y(mesh)) : -1;
}

int geomesh_transform_horizontal_stretch_poly(geomesh* mesh, float a, float b, float c) {
    if (!geomesh_has_grid(mesh))
        return -1;
    const float w = (float)mesh->src_width, h = (float)mesh->src_height;
    for (size_t k = 0; k < geomesh_point_count(mesh); ++k) {
        const float x = mesh->grid_x[k];
        const float m = mesh->grid_y[k] / h - 0.5f;
        mesh->grid_x[k] = x - (a * m * m + b * m + c) * (2.0f * x - w);
    }
    return 0;
}

/* The geometry mesh's bilinear sampling cache: per destination pixel the
 * byte offset of its top-left source sample and its fractions in 1/256,
 * with the edge extension that pulls pixels outside the source back onto
 * its edge, the blur that softens the extended edge, and the zoom that
 * fills the destination. */
#include <math.h>
#include <stdlib.h>

#include "geomesh_internal.h"

/* ---- the library's generator ---- */

static _Thread_local uint64_t rand_state = 1;

void geomesh_srand(uint32_t seed) {
    rand_state = seed;
}

int32_t geomesh_rand(void) {
    /* splitmix64: every seed, 0 included, gives a full-period sequence. */
    uint64_t z = (rand_state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return (int32_t)((z ^ (z >> 31)) >> 33);
}

/* ---- the cache ---- */

bool approx_equal2(int32_t a, int32_t b) {
    const int shift = b >= 1081 ? 6 : b < 541 ? 4 : 5;
    const int64_t d = (int64_t)(a >> shift) - (int64_t)(b >> shift);
    return d >= -1 && d <= 1;
}

bool ifequirect2(int32_t a, int32_t b) {
    return (int64_t)a == 2 * (int64_t)b;
}

int geomesh_dealloc_cache(geomesh* mesh) {
    if (!mesh)
        return -1;
    free(mesh->cache);
    mesh->cache = NULL;
    mesh->cache_entries = 0;
    mesh->cache_ready = 0;
    return 0;
}

int geomesh_alloc_cache(geomesh* mesh) {
    if (geomesh_dealloc_cache(mesh) != 0)
        return -1;
    if (mesh->dst_width <= 0 || mesh->dst_height <= 0)
        return -1;
    /* Every offset into the source must fit an entry. */
    const int64_t rows = llabs((int64_t)mesh->src_height * mesh->src_pitch);
    const int64_t row = llabs((int64_t)mesh->src_width * mesh->src_bytes_per_pixel);
    if (rows + row > INT32_MAX)
        return -1;
    const int32_t n = 3 + (mesh->src_packed422 ? 1 : 0) + (mesh->edge_extension ? 1 : 0);
    const size_t pixels = (size_t)mesh->dst_width * (size_t)mesh->dst_height;
    if (pixels > SIZE_MAX / sizeof(int32_t) / (size_t)n)
        return -1;
    /* Zeroed: the variants that leave the weight entry alone leave 0. */
    mesh->cache = (int32_t*)calloc(pixels * (size_t)n, sizeof(int32_t));
    if (!mesh->cache)
        return -1;
    mesh->cache_entries = (uint8_t)n;
    return 0;
}

/* One pixel's entries. */
typedef struct sample {
    int32_t offset; /* -1: no sample */
    int32_t chroma;
    int32_t x_fraction;
    int32_t y_fraction;
    int32_t weight;
} sample;

static const sample kNoSample = {-1, -1, 0, 0, 0};

static int32_t* entries_of(const geomesh* mesh, int32_t row, int32_t column) {
    return mesh->cache + ((size_t)row * (size_t)mesh->dst_width + (size_t)column) * mesh->cache_entries;
}

/* Writes offset, chroma (packed sources), the fractions and, when
 * with_weight, the weight. */
static void store(const geomesh* mesh, int32_t row, int32_t column, const sample* s, int with_weight) {
    int32_t* e = entries_of(mesh, row, column);
    *e++ = s->offset;
    if (mesh->src_packed422)
        *e++ = s->chroma;
    *e++ = s->x_fraction;
    *e++ = s->y_fraction;
    if (with_weight && mesh->edge_extension)
        *e = s->weight;
}

static int32_t fraction_of(float v) {
    return (int32_t)((v - (float)(int32_t)v) * 256.0f + 0.5f);
}

/* Offset and fractions of a point inside the source (0 <= x < width, 0 <= y
 * < height, so the conversions are defined and the offset fits). */
static void sample_at(const geomesh* mesh, float x, float y, sample* s) {
    s->offset = (int32_t)((int64_t)(int32_t)y * mesh->src_pitch + (int64_t)(int32_t)x * mesh->src_bytes_per_pixel);
    s->x_fraction = fraction_of(x);
    s->y_fraction = fraction_of(y);
}

/* Chroma offset of a packed source as the whole-image and column variants
 * place it: column j, the pixel's own x. */
static int32_t chroma_of(const geomesh* mesh, int32_t offset, int32_t j, int32_t xi) {
    if (offset < 0)
        return -1;
    const int32_t p = (j ^ xi) & 1;
    return j < mesh->dst_width - 1 ? offset + 2 * p + 1 : offset + 2 * p - 3;
}

/* x taken into [0, width) around a 360-degree source. Returns: 0 for a
 * source without width. */
static int wrap_x(float* x, int32_t width) {
    if (width <= 0)
        return 0;
    const float w = (float)width;
    float v = fmodf(*x, w);
    if (v < 0.0f)
        v += w;
    if (!(v < w))
        v = 0.0f;
    *x = v;
    return 1;
}

static float clampf(float v, float low, float high) {
    if (v > high)
        v = high;
    return v < low ? low : v;
}

/* The source position of destination pixel (row, column). Returns: whether
 * it is finite. */
static int position_of(const geomesh* mesh, int32_t row, int32_t column, float* x, float* y) {
    geomesh_interp_bilinear(mesh, x, y, (float)row, (float)column);
    return isfinite(*x) && isfinite(*y);
}

int geomesh_cache_init_bilinear(geomesh* mesh) {
    if (!geomesh_has_grid(mesh) || geomesh_alloc_cache(mesh) != 0)
        return -1;
    const float last_x = (float)(mesh->src_width - 1), last_y = (float)(mesh->src_height - 2);
    /* A 2:1 panorama wraps around its seam: x is taken into the source. */
    const int wrap = !mesh->src_packed422 && ifequirect2(mesh->dst_width, mesh->dst_height);
    for (int32_t i = 0; i < mesh->dst_height; ++i)
        for (int32_t j = 0; j < mesh->dst_width; ++j) {
            float x, y;
            sample s = kNoSample;
            int ok = position_of(mesh, i, j, &x, &y) && y >= 0.0f && y < last_y;
            if (ok)
                ok = wrap ? wrap_x(&x, mesh->src_width) : x >= 0.0f && x < last_x;
            if (ok) {
                sample_at(mesh, x, y, &s);
                s.chroma = chroma_of(mesh, s.offset, j, (int32_t)x);
            }
            store(mesh, i, j, &s, 0);
        }
    return 0;
}

int geomesh_cache_init_bilinear_2vuy(geomesh* mesh) {
    /* Four entries a pixel need the packed source's entry count. */
    if (!geomesh_has_grid(mesh) || !mesh->src_packed422 || geomesh_alloc_cache(mesh) != 0)
        return -1;
    const float last_x = (float)(mesh->src_width - 1), last_y = (float)(mesh->src_height - 2);
    for (int32_t i = 0; i < mesh->dst_height; ++i)
        for (int32_t j = 0; j < mesh->dst_width; ++j) {
            float x, y;
            sample s = kNoSample;
            const int ok = position_of(mesh, i, j, &x, &y) && x >= 0.0f && y >= 0.0f && x < last_x && y < last_y;
            if (ok) {
                sample_at(mesh, x, y, &s);
                s.offset += 1; /* the luma byte */
            }
            const int32_t p = (j ^ geomesh_trunc(x)) & 1;
            s.chroma = s.offset + 2 * p + (j < mesh->dst_width - 1 ? -1 : -5);
            store(mesh, i, j, &s, 0);
        }
    return 0;
}

/* The fixed values of one rule-B pass. */
typedef struct range_rule {
    int circular, two_one;
    float cx, cy, limit; /* circular: integer centre, limit radius */
    float width, height; /* source size */
    int64_t last_offset; /* rectangular: first offset past the safe rows */
} range_rule;

/* A fresh spread of the C library's kind: the low 16 bits of a draw. */
static int32_t spread(float amount) {
    const int32_t r = geomesh_rand() & 0xFFFF;
    return (int32_t)((int64_t)geomesh_trunc(amount) * r / 65535);
}

/* Pulls a point outside the source back onto its edge (steps 1 to 6).
 * Returns: the weight of the last step that applied, 0 when none did. */
static int32_t extend(const range_rule* rule, float dist, float* px, float* py) {
    float x = *px, y = *py;
    const float w = rule->width, h = rule->height;
    int32_t weight = 0;
    if (rule->circular && dist > rule->limit) {
        const int64_t over = (int64_t)geomesh_trunc(dist) - geomesh_trunc(rule->limit);
        const int32_t k = geomesh_trunc((float)over * 640.0f / rule->limit);
        weight = k < 256 ? k : 256;
        const int32_t r = geomesh_rand() & 0xFFFF;
        const float phi = geomesh_polar_angle(x - rule->cx, y - rule->cy) + (float)weight * (float)(r - 32767) / 4e7f;
        x = rule->cx + rule->limit * gm_cos(phi);
        y = rule->cy + rule->limit * gm_sin(phi);
    }
    const int sides = rule->circular || !rule->two_one;
    if (sides && x < 0.0f) {
        weight = geomesh_trunc(x * -256.0f / w + 1.0f);
        y = y + x + (float)spread(-4.0f * x);
        x = 0.0f;
    }
    if (rule->circular ? x >= w - 1.0f : !rule->two_one && x > w - 1.0f) {
        const float e = x - (w - 1.0f);
        y = y + e + (float)spread(-4.0f * e);
        weight = geomesh_trunc((x - w) * 256.0f / w + 1.0f);
        x = rule->circular ? w - 1.001f : w - 1.0f;
    }
    if (y < 0.0f) {
        weight = geomesh_trunc(y * -256.0f / h + 1.0f);
        x = x + y + (float)spread(-4.0f * y);
        y = 0.0f;
    }
    if (rule->circular ? y >= h - 1.0f : y > h - 1.0f) {
        const float e = y - (h - 1.0f);
        x = x + e + (float)spread(-4.0f * e);
        weight = geomesh_trunc((y - h) * 256.0f / h + 1.0f);
        y = rule->circular ? h - 1.001f : h - 1.0f;
    }
    const float edge = rule->circular ? 1.001f : 1.0f;
    if (!rule->two_one || rule->circular)
        x = clampf(x, 0.0f, w - edge);
    y = clampf(y, 0.0f, h - edge);
    *px = x;
    *py = y;
    return weight < 0 ? 0 : weight > 256 ? 256 : weight;
}

int geomesh_cache_init_bilinear_range(geomesh* mesh, int32_t first_row, int32_t end_row) {
    if (!geomesh_has_grid(mesh) || (!mesh->cache && geomesh_alloc_cache(mesh) != 0))
        return -1;
    range_rule rule;
    rule.circular = approx_equal2(mesh->dst_width, mesh->dst_height);
    rule.two_one = ifequirect2(mesh->dst_width, mesh->dst_height);
    rule.width = (float)mesh->src_width;
    rule.height = (float)mesh->src_height;
    rule.cx = (float)geomesh_trunc(rule.width * 0.5f);
    rule.cy = (float)geomesh_trunc(rule.height * 0.5f);
    rule.limit = 1.04f * rule.cx;
    rule.last_offset = (int64_t)(mesh->src_height - 1) * mesh->src_pitch - mesh->src_bytes_per_pixel;
    const int wrap = rule.two_one && !rule.circular;
    const int32_t r0 = first_row < 0 ? 0 : first_row;
    const int32_t r1 = end_row > mesh->dst_height ? mesh->dst_height : end_row;
    for (int32_t i = r0; i < r1; ++i)
        for (int32_t j = 0; j < mesh->dst_width; ++j) {
            float x, y;
            sample s = kNoSample;
            if (!position_of(mesh, i, j, &x, &y) || (wrap && !wrap_x(&x, mesh->src_width))) {
                store(mesh, i, j, &s, 1);
                continue;
            }
            const float dx = x - rule.cx, dy = y - rule.cy;
            const float dist = sqrtf(dx * dx + dy * dy);
            int inside;
            if (rule.circular)
                inside =
                    x >= 0.0f && y >= 0.0f && x < rule.width - 1.0f && y < rule.height - 1.0f && dist <= rule.limit;
            else
                inside = y >= 0.0f && y < rule.height - 1.0f && (rule.two_one || (x >= 0.0f && x < rule.width - 1.0f));
            if (inside) {
                sample_at(mesh, x, y, &s);
                if (!rule.circular && s.offset >= rule.last_offset)
                    s.offset = mesh->edge_extension ? 0 : -1;
            } else if (mesh->edge_extension) {
                const int32_t weight = extend(&rule, dist, &x, &y);
                if (wrap && !wrap_x(&x, mesh->src_width))
                    x = 0.0f;
                if (isfinite(x) && isfinite(y)) {
                    sample_at(mesh, x, y, &s);
                    s.weight = weight;
                }
            }
            if (s.offset >= 0 && !rule.circular && y >= rule.height - 2.0f)
                s.y_fraction = 0;
            if (s.offset >= 0) {
                const int32_t xi = (int32_t)x, p = (j ^ xi) & 1;
                s.chroma = xi < mesh->dst_width - 3 ? s.offset + 2 * p + 1 : s.offset + 2 * p - 3;
            }
            store(mesh, i, j, &s, 1);
        }
    return 0;
}

int geomesh_cache_init_bilinear_range_vertical(geomesh* mesh, int32_t first_column, int32_t end_column) {
    if (!geomesh_has_grid(mesh) || (!mesh->cache && geomesh_alloc_cache(mesh) != 0))
        return -1;
    const float last_x = (float)(mesh->src_width - 1), last_y = (float)(mesh->src_height - 2);
    const int32_t c0 = first_column < 0 ? 0 : first_column;
    const int32_t c1 = end_column > mesh->dst_width ? mesh->dst_width : end_column;
    for (int32_t i = 0; i < mesh->dst_height; ++i)
        for (int32_t j = c0; j < c1; ++j) {
            float x, y;
            sample s = kNoSample;
            if (position_of(mesh, i, j, &x, &y)) {
                int ok = x >= 0.0f && y >= 0.0f && x < last_x && y < last_y;
                if (!ok && mesh->edge_extension) {
                    x = clampf(x, 0.0f, last_x - 0.001f);
                    y = clampf(y, 0.0f, last_y - 0.001f);
                    ok = 1;
                }
                if (ok) {
                    sample_at(mesh, x, y, &s);
                    s.chroma = chroma_of(mesh, s.offset, j, (int32_t)x);
                }
            }
            store(mesh, i, j, &s, 1);
        }
    return 0;
}

/* Blends the columns of one row with the neighbouring row at the byte
 * distance step, weighted by each pixel's cache weight. */
static void blend_row(const geomesh* mesh, int32_t row, int32_t c0, int32_t c1, uint8_t* image, int64_t step) {
    const size_t bpp = (size_t)mesh->src_bytes_per_pixel;
    const int bytes = mesh->src_packed422 ? 2 : mesh->src_channels > 3 ? 4 : 3;
    uint8_t* line = image + (size_t)row * (size_t)mesh->dst_width * bpp;
    for (int32_t j = c0; j < c1; ++j) {
        const int64_t h = entries_of(mesh, row, j)[mesh->cache_entries - 1];
        if (h <= 0)
            continue;
        const int32_t l = 32 * h < 200 ? (int32_t)(32 * h) : 200, m = 256 - l;
        uint8_t* own = line + (size_t)j * bpp;
        const uint8_t* other = own + step;
        for (int k = 0; k < bytes; ++k)
            own[k] = (uint8_t)((own[k] * m + other[k] * l + 128) / 256);
    }
}

int geomesh_blur_vertical_range(geomesh* mesh, int32_t first_column, int32_t end_column, uint8_t* image,
                                int32_t stride) {
    if (!mesh || !mesh->cache || !image)
        return -1;
    const int64_t row_bytes = (int64_t)mesh->dst_width * mesh->src_bytes_per_pixel;
    /* The neighbour must lie inside the next or previous row. */
    if (stride <= 0 || stride > row_bytes)
        return -1;
    if (!mesh->edge_extension)
        return 0;
    const int32_t c0 = first_column < 0 ? 0 : first_column;
    const int32_t c1 = end_column > mesh->dst_width ? mesh->dst_width : end_column;
    const int32_t h = mesh->dst_height, middle = h / 2;
    /* Outwards from the middle: each row takes in the row already done. */
    for (int32_t r = middle; r >= 1 && r + 1 < h; --r)
        blend_row(mesh, r, c0, c1, image, stride);
    for (int32_t r = middle; r <= h - 2 && r >= 1; ++r)
        blend_row(mesh, r, c0, c1, image, -(int64_t)stride);
    return 0;
}

/* Walks from (row, column) by (row_step, column_step) to the first pixel
 * without a sample. Returns: its row (or column), none when none is. */
static int32_t first_invalid(const geomesh* mesh, int32_t row, int32_t column, int32_t row_step, int32_t column_step,
                             int32_t none) {
    for (; row >= 0 && row < mesh->dst_height && column >= 0 && column < mesh->dst_width;
         row += row_step, column += column_step)
        if (entries_of(mesh, row, column)[0] < 0)
            return row_step != 0 ? row : column;
    return none;
}

int geomesh_calculate_scale(geomesh* mesh, int32_t mode, float* scale) {
    if (!geomesh_has_grid(mesh) || !scale)
        return -1;
    if (mode < 0 || mode > 3)
        return 0;
    const int32_t w = mesh->dst_width, h = mesh->dst_height, cj = w / 2, ci = h / 2;
    if (w <= 0 || h <= 0)
        return -1;
    if (mode == 3) {
        if (!mesh->cache && geomesh_alloc_cache(mesh) != 0)
            return -1;
        float s = 1.0f;
        for (int32_t c = 0; c < h / 2; ++c) {
            float x, y;
            geomesh_interp_bilinear(mesh, &x, &y, (float)c, (float)c);
            if (!(x > 0.0f && y > 0.0f))
                continue;
            geomesh_srand(0);
            float best_u = (float)c, best_v = (float)c;
            for (int n = 0; n < 200; ++n) {
                const float u = best_u + (float)((geomesh_rand() & 0xFF) - 127) / 128.0f;
                const float v = best_v + (float)((geomesh_rand() & 0xFF) - 127) / 128.0f;
                geomesh_interp_bilinear(mesh, &x, &y, u, v);
                if (x > 0.0f && y > 0.0f && u <= best_u) {
                    best_u = u;
                    best_v = v;
                }
            }
            const float span = (float)w - 2.0f * best_u;
            if (!(span > 0.0f))
                return -1;
            s = (float)w / span;
            break;
        }
        *scale = s;
        return 0;
    }
    int32_t top = 0, bottom = h, left = 0, right = w;
    if (mode == 0 || mode == 1) {
        if (geomesh_cache_init_bilinear_range_vertical(mesh, cj, cj + 1) != 0)
            return -1;
        top = first_invalid(mesh, ci, cj, -1, 0, 0);
        bottom = first_invalid(mesh, ci, cj, 1, 0, h);
    }
    if (mode == 0 || mode == 2) {
        if (geomesh_cache_init_bilinear_range(mesh, ci, ci + 1) != 0)
            return -1;
        left = first_invalid(mesh, ci, cj, 0, -1, 0);
        right = first_invalid(mesh, ci, cj, 0, 1, w);
    }
    /* An invalid centre leaves nothing to measure. */
    if (bottom == top || right == left)
        return -1;
    if (mode == 1)
        *scale = (float)h / (float)(bottom - top);
    else if (mode == 2)
        *scale = (float)w / (float)(right - left);
    else
        *scale = fmaxf((float)(h + 1) / (float)(bottom - top), (float)(w + 1) / (float)(right - left));
    return 0;
}

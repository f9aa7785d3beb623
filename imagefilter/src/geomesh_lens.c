/* Lens and projection transforms of the geometry mesh: re-pointing between
 * lens models through the sphere, the radius search that inverts the lens
 * polynomials, the custom lens and the single-model transforms. Angles
 * written in degrees are converted in double precision; everything else is
 * single precision. */
#include <math.h>
#include <string.h>

#include "geomesh_internal.h"

/* Degrees to radians and back, in double precision. */
static float radians(float degrees) {
    /* The single-precision input is widened first and the result rounded to float once, at the
       end. */
    return (float)((double)degrees * GEOMESH_PI / 180.0);
}
static float degrees_of(float radians) {
    return (float)((double)radians * 180.0 / GEOMESH_PI);
}

/* The result runs from -pi/2 up to, but not including, 3*pi/2, which is not atan2's range: (-1,
   -1) gives a = pi/4 and returns 5*pi/4, where atan2 would return -3*pi/4. Callers feed it to sine
   and cosine, where a full turn makes no difference. */
float geomesh_polar_angle(float dx, float dy) {
    if (dx > 0.0f) {
        const float a = gm_atan(fabsf(dy) / fabsf(dx));
        return dy < 0.0f ? -a : a;
    }
    if (dx < 0.0f) {
        const float a = gm_atan(fabsf(dy) / fabsf(dx));
        return dy >= 0.0f ? GEOMESH_PI_F - a : a + GEOMESH_PI_F;
    }
    /* On the vertical axis the quotient would divide by zero, so the angle is set directly. The
       origin also lands here and gets pi/2. */
    return dy >= 0.0f ? GEOMESH_PI_F * 0.5f : -GEOMESH_PI_F * 0.5f;
}

/* Half the destination diagonal. */
static float half_diagonal(int32_t width, int32_t height) {
    const float w = (float)width, h = (float)height;
    return sqrtf((w * w + h * h) * 0.25f);
}

/* Horner evaluation without a constant term, so radius 0 gives 0 for any finite coefficients. */
static float polynomial(float r, float c6, float c5, float c4, float c3, float c2, float c1) {
    return (((((c6 * r + c5) * r + c4) * r + c3) * r + c2) * r + c1) * r;
}

/* Walks r in steps from 0.1, comparing the polynomial's value p with the previous value m to
   decide whether to go on or turn back. Coefficients come highest power first, and target has the
   polynomial's unit, which is degrees for the callers here. After 100 rounds without a hit the
   last r is returned with no sign of failure; an all-zero polynomial with a positive target ends
   near 10.1. */
float EstimateNormalizedRadius(float target, float c6, float c5, float c4, float c3, float c2, float c1,
                               float tolerance) {
    float r = 0.1f, step = 0.1f, m = 0.0f;
    for (int n = 0; n < 100; ++n) {
        const float p = polynomial(r, c6, c5, c4, c3, c2, c1);
        /* Accepts only from below: p must be under the target by less than the tolerance. An exact
           match does not stop the search. */
        if (p < target && target < p + tolerance)
            break;
        if ((m < target && target < p) || (p < target && target < m)) {
            /* The last step crossed the target: one more, then back. */
            r += step;
            step = -0.75f * step;
        } else if ((target > m && m > p) || (target < m && m < p)) {
            /* The value is moving away from the target, so the step reverses and shrinks to three
               quarters: 0.1 becomes -0.075, then 0.05625. The shrinking is what lets the search
               settle. */
            step = -0.75f * step;
            r += step;
        } else {
            r += step;
        }
        m = p;
    }
    /* Negative results become 0, which keeps negative radii free as source_radius's mark for a
       lens without a model. */
    return r > 0.0f ? r : 0.0f;
}

/* Takes the direction (cos phi sin theta, sin phi sin theta, cos theta) and measures it again from
   the x axis: new_theta is the angle from x, new_phi the angle in the y-z plane. This relabels the
   axes cyclically, so three calls in a row give back the starting direction. Either output pointer
   may be null. */
float roll_spherical_axis(float* new_theta, float* new_phi, float theta, float phi) {
    const float t = gm_acos(gm_cos(phi) * gm_sin(theta));
    const float p = gm_atan2(gm_cos(theta), gm_sin(phi) * gm_sin(theta));
    if (new_theta)
        *new_theta = t;
    if (new_phi)
        *new_phi = p;
    return p;
}

/* Each side holds polynomial coefficients, lowest power first, from index 0 to 4. A null side
   keeps its present values. */
int geomesh_set_custom_lens(geomesh* mesh, const float* src_side, const float* dst_side, int32_t length) {
    if (!mesh)
        return -1;
    /* length counts bytes, not floats. A negative length, or one larger than custom_src, falls
       back to 8 bytes, the first two coefficients. */
    const size_t bytes = length >= 0 && length <= (int32_t)sizeof mesh->custom_src ? (size_t)length : 8;
    if (src_side)
        memcpy(mesh->custom_src, src_side, bytes);
    if (dst_side)
        memcpy(mesh->custom_dst, dst_side, bytes);
    return 0;
}

/* The angle from the axis of destination projection t for the zoomed
 * normalised radius v, in radians; 0 for a code without one. */
static float destination_angle(const geomesh* mesh, int32_t t, float v) {
    switch (t) {
        case GEOMESH_LENS_ATAN:
            /* This model yields radians directly; the polynomial models below yield degrees and go
               through radians(). */
            return gm_atan(1.65f * v);
        case GEOMESH_LENS_POLY2:
            return radians(80.560547f * v + 5.3339f * v * v - 12.047899f * v * v * v);
        case GEOMESH_LENS_POLY3:
        case GEOMESH_LENS_POLY4:
            /* Four pieces that join up: the quartic and the quadratic both give about 74.66
               degrees at v = 1, and the quadratic reaches about 175.17 at v = 4. From there a
               straight line climbs to 179 degrees at v = 8, passing about 177.09 at v = 6, and
               beyond 8 the angle stays at 179 degrees. Changing one piece alone opens a jump in
               the mesh. */
            if (v > 8.0f)
                return 3.1241393f;
            if (v > 4.0f)
                return radians((v / 4.0f - 1.0f) * 179.0f + (2.0f - v / 4.0f) * 175.17263793945312f);
            if (v > 1.0f)
                return radians(84.948f * v - 10.28871f * v * v);
            return radians(81.39656f * v + 3.7166235f * v * v - 17.983822f * v * v * v + 7.529798f * v * v * v * v);
        case GEOMESH_LENS_WIDE: {
            /* The coefficients sum to 90, so the cap on w holds the angle just under 90 degrees
               for all larger radii. */
            const float w = v < 0.9999f ? v : 0.9999f;
            return radians(106.236f * w + 7.749f * w * w - 23.985f * w * w * w);
        }
        case GEOMESH_LENS_CUSTOM: {
            const float* k = mesh->custom_dst;
            const float v2 = v * v, v3 = v2 * v, v4 = v3 * v, v5 = v4 * v;
            return radians(k[0] * v + k[1] * v2 + k[2] * v3 + k[3] * v4 + k[4] * v5);
        }
        default:
            return 0.0f;
    }
}

/* The image radius of source lens s for the angle theta (radians), in
 * pixels; negative for a code without a radial model. */
static float source_radius(const geomesh* mesh, int32_t s, float theta, float r) {
    /* The polynomials give degrees, so the search target must be in degrees too. */
    const float t = degrees_of(theta);
    switch (s) {
        case GEOMESH_LENS_ATAN:
        case GEOMESH_LENS_LINEAR:
            /* Linear in the angle: 180 degrees falls at r, 90 degrees at half of it. */
            return t / 180.0f * r;
        case GEOMESH_LENS_POLY2:
            /* The same coefficients as in destination_angle, highest power first, so this undoes
               that mapping. */
            return EstimateNormalizedRadius(t, 0, 0, 0, -12.047899f, 5.3339f, 80.560547f, 0.001f) * r;
        case GEOMESH_LENS_POLY3:
        case GEOMESH_LENS_POLY4:
            return EstimateNormalizedRadius(t, 0, 0, 7.529798f, -17.983822f, 3.7166235f, 81.39656f, 0.001f) * r;
        case GEOMESH_LENS_WIDE:
            /* Scaled by half the destination width; later points are still
             * normalised by the half diagonal. */
            return EstimateNormalizedRadius(t, 0, 0, 0, -23.985f, 7.749f, 106.236f, 0.001f) *
                   ((float)mesh->dst_width * 0.5f);
        case GEOMESH_LENS_CUSTOM: {
            const float* k = mesh->custom_src;
            /* The stored order is lowest power first, hence the reversed indices; k[4] belongs to
               the fifth power and the sixth is unused. */
            return EstimateNormalizedRadius(t, 0, k[4], k[3], k[2], k[1], k[0], 0.001f) * r;
        }
        default:
            return -1.0f;
    }
}

/* Works backwards for each grid point: its destination position becomes a direction (theta, phi)
   on the sphere, the direction is rotated, and the source lens turns it into the position to
   sample, written over the point. A zero zoom is refused because the radius is divided by it. */
int geomesh_transform_repoint_src_to_dst(geomesh* mesh, int32_t src_lens, int32_t dst_projection, float zoom,
                                         float second_rotation, float first_rotation, float azimuth_rotation) {
    if (!geomesh_has_grid(mesh) || zoom == 0.0f)
        return -1;
    float b = second_rotation, c = first_rotation;
    const float e = azimuth_rotation;
    /* These offsets make the rotation below run even when all three angles are passed as zero. */
    if (src_lens == GEOMESH_LENS_EQUIRECT && dst_projection == GEOMESH_LENS_EQUIRECT) {
        b += GEOMESH_PI_F;
        c += GEOMESH_PI_F * 0.5f;
    }
    /* With no rotation the three rolls would only return the same direction with rounding added,
       so they are skipped. */
    const int roll = b != 0.0f || c != 0.0f || e != 0.0f;
    const float cx = geomesh_centre_x(mesh), cy = geomesh_centre_y(mesh);
    const float r = half_diagonal(mesh->dst_width, mesh->dst_height);
    const float w = (float)mesh->dst_width, h = (float)mesh->dst_height;
    const float two_pi = 2.0f * GEOMESH_PI_F;
    for (size_t k = 0; k < geomesh_point_count(mesh); ++k) {
        const float x = mesh->grid_x[k], y = mesh->grid_y[k];
        const float dx = x - cx, dy = y - cy;
        const float d = sqrtf(dx * dx + dy * dy);
        /* The distance is measured from the source centre but normalised by the destination's half
           diagonal. With both sizes 800x600 and zoom 1, the corner has d = 500, r = 500 and v = 1. */
        const float v = d / r * zoom;
        float theta, phi;
        if (dst_projection == GEOMESH_LENS_EQUIRECT) {
            /* The azimuth falls as x grows: x = 0 gives 5*pi/2, wrapped to pi/2, and the middle
               column gives 3*pi/2. theta runs from 0 at the top edge to pi at the bottom. */
            phi = (1.0f - x / w) * two_pi + GEOMESH_PI_F * 0.5f;
            if (phi > two_pi)
                phi -= two_pi;
            theta = y / h * GEOMESH_PI_F;
        } else {
            theta = destination_angle(mesh, dst_projection, v);
            phi = geomesh_polar_angle(dx, dy);
        }
        if (roll) {
            float t, p;
            /* Each roll brings another axis into the polar position, and adding to phi then turns
               about that axis: c about x, b about y, e about z. The third roll restores the
               original axes, so all three are needed whichever angles are zero, and their order is
               the order of rotation. */
            roll_spherical_axis(&t, &p, theta, phi);
            theta = t;
            phi = p + c;
            roll_spherical_axis(&t, &p, theta, phi);
            theta = t;
            phi = p + b;
            roll_spherical_axis(&t, &p, theta, phi);
            theta = t;
            phi = p + e;
        }
        if (src_lens == GEOMESH_LENS_EQUIRECT) {
            const float X = gm_cos(phi) * gm_sin(theta), Y = gm_sin(phi) * gm_sin(theta), Z = gm_cos(theta);
            const float yaw = gm_atan2(Z, X), pitch = gm_atan2(Y, sqrtf(X * X + Z * Z));
            /* Yaw covers one turn, so the sum lies between about a quarter width and one and a
               quarter widths, and one subtraction is enough to wrap it. Yaw 0 lands near 0.75 of
               the width. */
            float nx = (float)(mesh->dst_width / 4) + (yaw / -two_pi + 0.5f) * w;
            if (nx > w)
                nx -= w;
            mesh->grid_x[k] = nx;
            mesh->grid_y[k] = (pitch / GEOMESH_PI_F + 0.5f) * h;
            continue;
        }
        const float rho = source_radius(mesh, src_lens, theta, r);
        if (rho < 0.0f) {
            mesh->grid_x[k] = dx;
            mesh->grid_y[k] = dy;
            continue;
        }
        /* Dividing by zoom undoes the factor in v: with the same invertible lens on both sides and
           no rotation, a point comes back to about where it was. */
        mesh->grid_x[k] = cx + gm_cos(phi) * rho / zoom;
        mesh->grid_y[k] = cy + gm_sin(phi) * rho / zoom;
    }
    if (dst_projection == GEOMESH_LENS_CUSTOM)
        geomesh_transform_pan(mesh, w * mesh->custom_src[5], h * mesh->custom_dst[5]);
    return 0;
}

/* ---- single-model transforms ---- */

/* Moves every point along its ray from the source centre by the factor
 * that model gives for its distance d; the centre itself stays. */
static int radial_scale(geomesh* mesh, float (*factor)(float d, float g), float g) {
    const float cx = geomesh_centre_x(mesh), cy = geomesh_centre_y(mesh);
    for (size_t k = 0; k < geomesh_point_count(mesh); ++k) {
        const float dx = mesh->grid_x[k] - cx, dy = mesh->grid_y[k] - cy;
        const float d = sqrtf(dx * dx + dy * dy);
        /* The factors divide by d, so the centre would turn into NaN. */
        if (d == 0.0f)
            continue;
        const float f = factor(d, g);
        mesh->grid_x[k] = cx + dx * f;
        mesh->grid_y[k] = cy + dy * f;
    }
    return 0;
}

/* The new distance is atan(d / g) * g, which is shorter than d: with g = 500, a point at 500 moves
   to about 392.7. */
static float fisheye_compress(float d, float g) {
    return gm_atan(d / g) * g / d;
}
/* The reciprocal of fisheye_compress at the same d, not its inverse mapping: with g = 500, a point
   at 500 moves out to about 636.6. */
static float fisheye_expand(float d, float g) {
    return d / (gm_atan(d / g) * g);
}
/* At d = g the factor is 1 / sin(45 degrees), about 1.414; near the centre it tends to 1. */
static float orthographic_factor(float d, float g) {
    return d / (gm_sin(gm_atan(d / g)) * g);
}
/* At d = g the factor is 1 / (2 tan(22.5 degrees)), about 1.207. */
static float stereographic_factor(float d, float g) {
    return d / (2.0f * g * gm_tan(gm_atan(d / g) * 0.5f));
}

/* R / tan(|q| degrees) of the single models. */
static float model_distance(const geomesh* mesh, float degrees) {
    /* At 45 degrees this is the half diagonal itself, and smaller angles give a longer distance
       and a weaker effect. At zero the tangent vanishes, which is why the callers return before
       reaching here. */
    return half_diagonal(mesh->dst_width, mesh->dst_height) / gm_tan(radians(fabsf(degrees)));
}

int geomesh_transform_fisheye(geomesh* mesh, float degrees) {
    if (!geomesh_has_grid(mesh))
        return -1;
    if (degrees == 0.0f)
        return 0;
    /* The sign picks the direction, negative pulling points inwards and positive pushing them out;
       only the magnitude sets the strength. */
    return radial_scale(mesh, degrees < 0.0f ? fisheye_compress : fisheye_expand, model_distance(mesh, degrees));
}

int geomesh_transform_orthographic(geomesh* mesh, float degrees) {
    if (!geomesh_has_grid(mesh))
        return -1;
    if (degrees == 0.0f)
        return 0;
    /* model_distance drops the sign, so 30 and -30 degrees give the same mesh. */
    return radial_scale(mesh, orthographic_factor, model_distance(mesh, degrees));
}

int geomesh_transform_stereographic(geomesh* mesh, float degrees) {
    if (!geomesh_has_grid(mesh))
        return -1;
    if (degrees == 0.0f)
        return 0;
    return radial_scale(mesh, stereographic_factor, model_distance(mesh, degrees));
}

/* Sets every point to the centre plus radius(d) along its polar angle. */
static void set_radius(geomesh* mesh, float (*radius)(const float* params, float d), const float* params) {
    /* No special case for the centre is needed: nothing is divided by d, and both radius functions
       below map 0 to 0. */
    const float cx = geomesh_centre_x(mesh), cy = geomesh_centre_y(mesh);
    for (size_t k = 0; k < geomesh_point_count(mesh); ++k) {
        const float dx = mesh->grid_x[k] - cx, dy = mesh->grid_y[k] - cy;
        const float d = sqrtf(dx * dx + dy * dy);
        const float phi = geomesh_polar_angle(dx, dy);
        const float rho = radius(params, d);
        mesh->grid_x[k] = cx + rho * gm_cos(phi);
        mesh->grid_y[k] = cy + rho * gm_sin(phi);
    }
}

/* params: q, f, tan(alpha), beta, g. */
static float defish_radius(const float* p, float d) {
    const float q = p[0], f = p[1], tan_alpha = p[2], beta = p[3], g = p[4];
    /* Positive q uses only q, f and tan(alpha). For q below 90 a point at distance f keeps its
       place: with q = 45 and a source height of 600, f is 300, 300 stays at 300 and 150 moves to
       about 177. */
    if (q > 0.0f)
        return 57.2958f * f * gm_atan(d / f * tan_alpha) / q;
    /* Keeps the tangent's argument at or below 1.57, just short of pi/2, where it would jump to
       negative values. g is the distance at which that limit is reached. */
    const float o = d / f * beta >= 1.57f ? g : d;
    return gm_tan(o / f * beta) * f / gm_tan(beta);
}

int geomesh_transform_defish(geomesh* mesh, float degrees) {
    if (!geomesh_has_grid(mesh))
        return -1;
    if (degrees == 0.0f)
        return 0;
    const float q = degrees;
    /* 0.785398 is pi/4, so alpha is q in radians; beta below is the same angle negated, and so
       positive on the branch that uses it. */
    const float alpha = 0.785398f * q / 45.0f;
    float f;
    if (q > 0.0f) {
        f = (float)mesh->src_height * 0.5f * q / (gm_atan(gm_tan(alpha)) * 57.2958f);
    } else {
        const float w = (float)mesh->src_width, h = (float)mesh->src_height;
        /* For negative q the fixed distance is the source's half diagonal, so the corners stay
           put. */
        f = sqrtf((w * w + h * h) * 0.25f);
    }
    const float beta = -0.785398f * q / 45.0f;
    /* The order must match the indices read in defish_radius. */
    const float params[5] = {q, f, gm_tan(alpha), beta, 1.57f * f / beta};
    set_radius(mesh, defish_radius, params);
    return 0;
}

/* params: R, k. */
static float kavro_radius(const float* p, float d) {
    const float r = p[0], k = p[1];
    const float o = d / r * k;
    /* The quadratic gives degrees. With r = 500, k = 1 and d = 500, o is 1, theta is 74.59 degrees
       or about 1.302 radians, and the result is about 386.7. */
    const float theta = radians(84.878f * o - 10.28871f * o * o);
    return gm_atan(theta / k * 0.75f) * r;
}

int geomesh_transform_kavro_to_rectilinear(geomesh* mesh, float k) {
    if (!geomesh_has_grid(mesh))
        return -1;
    const float params[2] = {half_diagonal(mesh->dst_width, mesh->dst_height), k};
    set_radius(mesh, kavro_radius, params);
    return 0;
}

/* Tone-curve tables: the builders of every curve type and the table
 * operations. */
#include "kavro/kil/kil_tonemap.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "kavro/kil/kil_image.h"

/* Builds and combines lookup tables that hold a tone curve sampled at evenly spaced inputs from 0
   to 1. Creation allocates the header and its table as one block and picks a builder by curve
   type; the builder hands a curve function to a shared fill loop, which scales and stores the
   results. Copying and composing work on the finished tables and take their length from dataType,
   not from the count field, which may be smaller. */
int32_t kil_tonemap_table_length(uint32_t datatype) {
    switch (datatype) {
        case 1:
            return 256;
        case 2:
            return 1024;
        case 32:
        case 0x2000000:
            return 65536;
        default:
            return 0;
    }
}

/* An unknown type also gives 2, but its table length is 0, so the byte counts computed from both
   come out as 0. */
static size_t entry_size(uint32_t datatype) {
    return datatype == 1 ? 1 : datatype == 0x2000000 ? 4 : 2;
}

/* The table starts right behind the struct, in the same allocation. Assigning one struct to
   another therefore does not carry the table along; kil_tonemap_copy does. */
void* kil_tonemap_table(kil_tonemap* curve) {
    return curve ? (void*)(curve + 1) : NULL;
}

/* Has no null check, unlike kil_tonemap_table, so callers test the curve first. */
static const void* const_table(const kil_tonemap* curve) {
    return (const void*)(curve + 1);
}

/* An integer entry: y scaled to full scale plus 0.5, truncated, keeping the
 * low 16 bits (values beyond full scale are not clamped). Not a number or an
 * infinity gives 0. */
static uint32_t integer_entry(double y, double full_scale) {
    /* The value is brought into 0 to 65535 before the cast, because converting a NaN or an
       out-of-range double to an integer is undefined in C. */
    double v = trunc(y * full_scale + 0.5);
    if (!isfinite(v))
        return 0;
    /* fmod keeps the sign of its first operand, hence the correction below. At full scale 65535, y
       = 1.5 gives 98303 and is stored as 32767, while a truncated -3 becomes 65533. */
    v = fmod(v, 65536.0);
    if (v < 0)
        v += 65536.0;
    return (uint32_t)v;
}

typedef double (*curve_fn)(double x, const void* state);

/* Fills every entry of the table from the curve at x = i / (N - 1); round
 * asks for y in single precision before scaling. */
static int fill(kil_tonemap* curve, double parameter, curve_fn f, const void* state, int round) {
    if (!curve)
        return 1;
    int32_t n = kil_tonemap_table_length((uint32_t)curve->dataType);
    if (n == 0)
        return 1;
    curve->parameter = parameter;
    curve->parameter2 = 0.0;
    void* table = kil_tonemap_table(curve);
    for (int32_t i = 0; i < n; ++i) {
        /* Float entries hold y itself, unscaled, so values above 1 or below 0 survive. Here x is
           computed in single precision, and round has no effect. */
        if (curve->dataType == 0x2000000) {
            float x = (float)i / (float)(n - 1);
            double y = f(x, state);
            ((float*)table)[i] = isfinite(y) ? (float)y : 0.0f;
            continue;
        }
        double x = (double)i / (double)(n - 1);
        double y = f(x, state);
        /* Rounding to single precision first can move a value across a .5 boundary and so change
           the stored integer by one. */
        if (round)
            y = (float)y;
        /* Full scale is 255, 1023 or 65535. In a 1024-entry table y = 1.5 is stored as 1535, above
           the last index, which is why index_at clamps what it reads. */
        uint32_t e = integer_entry(y, (double)(n - 1));
        if (curve->dataType == 1)
            ((uint8_t*)table)[i] = (uint8_t)e;
        else
            ((uint16_t*)table)[i] = (uint16_t)e;
    }
    return 0;
}

/* The parameters the curves read. */
typedef struct curve_state {
    double p;
    double q;     /* gamma: 1/P in single precision */
    double scale; /* para: P truncated */
    double k;     /* Cineon: 0.002 g / 0.6 */
} curve_state;

static double f_log2lin(double x, const void* s) {
    return kil_log2lin(x, ((const curve_state*)s)->p);
}

static double f_lin2log(double x, const void* s) {
    return kil_lin2log(x, ((const curve_state*)s)->p);
}

/* The line for negative x avoids a negative base in pow. With p = 2 its divisor is 0.01^0.5 * 100
   = 10, so -0.5 becomes -0.05, and f_lin2gamma multiplies by the same 10 to undo it. */
static double f_gamma2lin(double x, const void* s) {
    double p = ((const curve_state*)s)->p;
    return x >= 0 ? pow(x, p) : x / (pow(0.01, 1.0 / p) * 100.0);
}

static double f_lin2gamma(double x, const void* s) {
    double q = ((const curve_state*)s)->q;
    return x >= 0 ? pow(x, q) : x * 100.0 * pow(0.01, q);
}

static const double kCineonBlack = 0.6695992179863147; /* 685 / 1023 */
static const double kCineon985 = 0.9628543499511242;   /* 985 / 1023 */

/* x is turned into a code on the 0 to 1023 scale. The subtracted power is the curve's value at
   code 95, since 95 - 685 = -590, so code 95 maps to 0. With p = 1.7, k is 0.00333 and code 685
   gives about 0.989. */
static double f_cineon2lin(double x, const void* s) {
    double k = ((const curve_state*)s)->k;
    double code = x < 0 ? -685.0 : 1023.0 * x - 685.0;
    return pow(10.0, code * k) - pow(10.0, -589.9999999999999 * k);
}

/* Adds back the offset that f_cineon2lin subtracts, so with p = 1.7 an x of 0 returns to 95 /
   1023, about 0.093. The floor of 0.0001 keeps the argument of log10 positive. */
static double f_lin2cineon(double x, const void* s) {
    double k = ((const curve_state*)s)->k;
    return log10(fmax(0.0001, x + pow(10.0, -589.9999999999999 * k))) / k / 1023.0 + kCineonBlack;
}

/* Subtracts no offset, so code 985 gives exactly 1 and code 0 stays slightly above 0. */
static double f_cineon9852lin(double x, const void* s) {
    double k = ((const curve_state*)s)->k;
    double code = x < 0 ? -985.0 : 1023.0 * x - 985.0;
    return pow(10.0, code * k);
}

/* The added power puts x = 0 on code 985 - 890 = 95, as long as that power is above the 0.0001
   floor. */
static double f_lin2cineon985(double x, const void* s) {
    double k = ((const curve_state*)s)->k;
    return log10(fmax(0.0001, x + pow(10.0, -890.0 * k))) / k / 1023.0 + kCineon985;
}

/* Splitting at 1 keeps the base of pow from going negative. Both halves meet at scale when x is 1. */
static double f_para2lin(double x, const void* s) {
    double scale = ((const curve_state*)s)->scale;
    if (x < 1)
        return scale * (1.0 - pow(1.0 - x, 1.0 / 1024.0));
    return scale * (pow(x - 1.0, 1.0 / 1024.0) + 1.0);
}

/* Inverts the lower half of f_para2lin. With scale 1, x = 0.001 gives 1 - 0.999^1024, about 0.64.
   With scale 0 the ratio is infinite or not a number, and fill then stores 0. */
static double f_lin2para(double x, const void* s) {
    double scale = ((const curve_state*)s)->scale;
    float ratio = (float)(x / scale);
    return 1.0 - pow(1.0 - ratio, 1024.0);
}

/* The piecewise points, (x, y) pairs, followed by one (0, 0) pair. */
static const float kCstyle2Lin[22][2] = {
    {0.0f, 0.0f},     {0.05f, 0.001f},  {0.1f, 0.002f},   {0.15f, 0.004f}, {0.2f, 0.01f},   {0.251f, 0.022f},
    {0.302f, 0.04f},  {0.349f, 0.07f},  {0.4f, 0.11f},    {0.451f, 0.16f}, {0.502f, 0.24f}, {0.557f, 0.34f},
    {0.698f, 0.657f}, {0.741f, 0.751f}, {0.804f, 0.852f}, {0.839f, 0.9f},  {0.886f, 0.94f}, {0.916f, 0.96f},
    {0.95f, 0.98f},   {0.975f, 0.99f},  {1.0f, 1.0f},     {0.0f, 0.0f}};

/* Interpolates between neighbouring points; swapped exchanges the columns and so gives the
   inverse. For x = 0.075 the segment runs from (0.05, 0.001) to (0.1, 0.002) and the result is
   0.0015; swapped, 0.0015 leads back to 0.075. */
static double piecewise(double x, int swapped) {
    int xi = swapped ? 1 : 0, yi = swapped ? 0 : 1;
    int segment = 0;
    /* Stopping after 19 steps makes (1, 1) the last end point, so the closing (0, 0) pair is not
       used. Inputs above 1 continue the last segment's line. */
    for (int advances = 0; x > kCstyle2Lin[segment + 1][xi] && advances < 19; ++advances)
        ++segment;
    double x0 = kCstyle2Lin[segment][xi], y0 = kCstyle2Lin[segment][yi];
    double x1 = kCstyle2Lin[segment + 1][xi], y1 = kCstyle2Lin[segment + 1][yi];
    return y0 + (x - x0) * (y1 - y0) / (x1 - x0);
}

static double f_cstyle2lin(double x, const void* s) {
    (void)s;
    return piecewise(x, 0);
}

static double f_lin2cstyle(double x, const void* s) {
    (void)s;
    return piecewise(x, 1);
}

/* Exact inverse of f_lin2slog: an input of 0.646596 makes the exponent 0 and gives 1 - 0.037584 =
   0.962416. */
static double f_slog2lin(double x, const void* s) {
    (void)s;
    return pow(10.0, (x - 0.616596 - 0.03) / 0.432699) - 0.037584;
}

static double f_lin2slog(double x, const void* s) {
    (void)s;
    return 0.432699 * log10(x + 0.037584) + 0.616596 + 0.03;
}

static double f_lin2vantel(double x, const void* s) {
    (void)s;
    return kil_lin2vantel(x);
}

/* A logarithm above the switch point and a straight line below it. At x = 0.01062323, t is 0.02 /
   0.18 and both forms give about 0.14966, so the curve has no step there. */
static double f_lin2logc(double x, const void* s) {
    (void)s;
    double t = (x + 0.00937677) / 0.18;
    return x > 0.01062323 ? 0.2471896 * log10(t) + 0.385537 : (t + 0.04378604) * 0.9661776;
}

/* Switches at 0.1496582, the value f_lin2logc gives at its own switch point. The two thresholds
   must change together, or a round trip would cross from one form to the other. */
static double f_logc2lin(double y, const void* s) {
    (void)s;
    double t = y > 0.1496582 ? pow(10.0, (y - 0.385537) / 0.2471896) : y / 0.9661776 - 0.04378604;
    return 0.18 * t - 0.00937677;
}

/* Fills the table of a curve from the parameter (the states every curve
 * reads are derived here once). */
static int build(kil_tonemap* curve, double p, curve_fn f, int round) {
    curve_state s;
    memset(&s, 0, sizeof s);
    s.p = p;
    s.q = (float)(1.0 / p);
    /* A parameter of 1.7 gives k = 0.002 / 0.6, about 0.00333; k grows in proportion to the
       parameter. */
    s.k = 0.002 * ((float)p / 1.7) / 0.6;
    /* The fraction is dropped, so 2.9 acts as 2 and a parameter between 0 and 1 gives a scale of
       0. */
    s.scale = trunc(p);
    return fill(curve, p, f, &s, round);
}

/* The builders differ in their curve and in the last argument, the round flag of fill. Calling one
   directly refills the table and sets the parameter but leaves curveType as it was. */
int kil_tonemap_log2lin(kil_tonemap* c, double p) {
    return build(c, p, f_log2lin, 0);
}
int kil_tonemap_lin2log(kil_tonemap* c, double p) {
    return build(c, p, f_lin2log, 0);
}
int kil_tonemap_gamma2lin(kil_tonemap* c, double p) {
    return build(c, p, f_gamma2lin, 1);
}
int kil_tonemap_lin2gamma(kil_tonemap* c, double p) {
    return build(c, p, f_lin2gamma, 1);
}
int kil_tonemap_cineon2lin(kil_tonemap* c, double p) {
    return build(c, p, f_cineon2lin, 1);
}
int kil_tonemap_lin2cineon(kil_tonemap* c, double p) {
    return build(c, p, f_lin2cineon, 1);
}
int kil_tonemap_cineon9852lin(kil_tonemap* c, double p) {
    return build(c, p, f_cineon9852lin, 1);
}
int kil_tonemap_lin2cineon985(kil_tonemap* c, double p) {
    return build(c, p, f_lin2cineon985, 1);
}
int kil_tonemap_para2lin(kil_tonemap* c, double p) {
    return build(c, p, f_para2lin, 1);
}
int kil_tonemap_lin2para(kil_tonemap* c, double p) {
    return build(c, p, f_lin2para, 1);
}
int kil_tonemap_cstyle2lin(kil_tonemap* c, double p) {
    return build(c, p, f_cstyle2lin, 1);
}
int kil_tonemap_lin2cstyle(kil_tonemap* c, double p) {
    return build(c, p, f_lin2cstyle, 1);
}
int kil_tonemap_slog2lin(kil_tonemap* c, double p) {
    return build(c, p, f_slog2lin, 0);
}
int kil_tonemap_lin2slog(kil_tonemap* c, double p) {
    return build(c, p, f_lin2slog, 0);
}

int kil_tonemap_vantel2lin(kil_tonemap* c, double p) {
    (void)c;
    (void)p;
    return 0;
}

int kil_tonemap_lin2vantel(kil_tonemap* c, double p) {
    return fill(c, p, f_lin2vantel, NULL, 0);
}

/* No curve type in builder_of leads here or to kil_tonemap_logc2lin, so both are called on a curve
   that already exists. They pass no state, since their curves ignore the parameter, which is
   merely recorded. */
int kil_tonemap_lin2logc(kil_tonemap* c, double p) {
    return fill(c, p, f_lin2logc, NULL, 1);
}

int kil_tonemap_logc2lin(kil_tonemap* c, double p) {
    return fill(c, p, f_logc2lin, NULL, 1);
}

typedef int (*builder_fn)(kil_tonemap*, double);

/* Types 5 and 6 and those outside 1 to 20 give null, which makes kil_tonemap_create fail before it
   allocates. 15 and 17 share a builder, as do 16 and 18. */
static builder_fn builder_of(int32_t type) {
    switch (type) {
        case 1:
            return kil_tonemap_log2lin;
        case 2:
            return kil_tonemap_lin2log;
        case 3:
            return kil_tonemap_gamma2lin;
        case 4:
            return kil_tonemap_lin2gamma;
        case 7:
            return kil_tonemap_cineon2lin;
        case 8:
            return kil_tonemap_lin2cineon;
        case 9:
            return kil_tonemap_cineon9852lin;
        case 10:
            return kil_tonemap_lin2cineon985;
        case 11:
            return kil_tonemap_para2lin;
        case 12:
            return kil_tonemap_lin2para;
        case 13:
            return kil_tonemap_cstyle2lin;
        case 14:
            return kil_tonemap_lin2cstyle;
        case 15:
        case 17:
            return kil_tonemap_slog2lin;
        case 16:
        case 18:
            return kil_tonemap_lin2slog;
        case 19:
            return kil_tonemap_vantel2lin;
        case 20:
            return kil_tonemap_lin2vantel;
        default:
            return NULL;
    }
}

kil_tonemap* kil_tonemap_create(int32_t count, int32_t curvetype, uint32_t datatype, double parameter) {
    int32_t n = kil_tonemap_table_length(datatype);
    builder_fn build = builder_of(curvetype);
    if (n == 0 || !build)
        return NULL;
    kil_tonemap* curve = (kil_tonemap*)calloc(1, sizeof *curve + (size_t)n * entry_size(datatype));
    if (!curve)
        return NULL;
    curve->kind = KIL_TYPE_TONEMAP;
    curve->curveType = curvetype;
    curve->dataType = (int32_t)datatype;
    /* The count is the texture width: it never reaches past the table. */
    curve->count = count < 0 ? 0 : count > n ? n : count;
    curve->parameter = parameter;
    /* The result can be ignored: fill fails only on a null curve or a zero table length, and both
       were ruled out above. The name build here is the local pointer, which hides the function of
       that name. */
    build(curve, parameter);
    return curve;
}

int kil_tonemap_destroy(kil_tonemap* curve) {
    if (!curve)
        return 1;
    free(curve);
    return 0;
}

/* Needs equal data types, because the destination's table was sized for its own. The destination
   keeps its kind and count. */
int kil_tonemap_copy(const kil_tonemap* source, kil_tonemap* destination) {
    if (!source || !destination || source->dataType != destination->dataType)
        return 1;
    int32_t n = kil_tonemap_table_length((uint32_t)source->dataType);
    destination->curveType = source->curveType;
    destination->parameter = source->parameter;
    destination->parameter2 = source->parameter2;
    memcpy(kil_tonemap_table(destination), const_table(source), (size_t)n * entry_size((uint32_t)source->dataType));
    return 0;
}

kil_tonemap* kil_tonemap_clone(const kil_tonemap* curve) {
    if (!curve)
        return NULL;
    kil_tonemap* clone =
        kil_tonemap_create(curve->count, curve->curveType, (uint32_t)curve->dataType, curve->parameter);
    /* Overwrites the freshly built table, since the source's may have been changed by
       kil_tonemap_unity, kil_tonemap_multiply or a direct builder call. */
    if (clone)
        kil_tonemap_copy(curve, clone);
    return clone;
}

int kil_tonemap_unity(kil_tonemap* curve) {
    if (!curve)
        return 1;
    int32_t n = kil_tonemap_table_length((uint32_t)curve->dataType);
    if (n == 0)
        return 1;
    void* table = kil_tonemap_table(curve);
    for (int32_t i = 0; i < n; ++i) {
        if (curve->dataType == 1)
            ((uint8_t*)table)[i] = (uint8_t)i;
        else if (curve->dataType == 0x2000000)
            ((float*)table)[i] = (float)i / 65535.0f;
        else
            ((uint16_t*)table)[i] = (uint16_t)i;
    }
    return 0;
}

/* Entry i of a table as an index into a table of n entries, clamped. */
static int32_t index_at(const kil_tonemap* curve, int32_t i, int32_t n) {
    const void* t = const_table(curve);
    double v;
    if (curve->dataType == 1)
        v = ((const uint8_t*)t)[i];
    else if (curve->dataType == 0x2000000)
        v = ((const float*)t)[i] * (double)(n - 1) + 0.5;
    else
        v = ((const uint16_t*)t)[i];
    /* Written as a negated test so that a NaN from a float table gives 0 as well. */
    if (!(v > 0))
        return 0;
    /* Compares before casting, so a huge or infinite entry becomes the last index instead of an
       undefined conversion. */
    return v >= n - 1 ? n - 1 : (int32_t)v;
}

/* Applies first and then second: if first[10] is 40 and second[40] is 90, entry 10 of the result
   is 90. The order matters. Only the table is written; the curve type and parameters of result
   stay. */
int kil_tonemap_multiply(kil_tonemap* result, const kil_tonemap* first, const kil_tonemap* second) {
    if (!result || !first || !second || result->dataType != first->dataType || first->dataType != second->dataType)
        return 1;
    int32_t n = kil_tonemap_table_length((uint32_t)first->dataType);
    if (n == 0)
        return 1;
    size_t size = entry_size((uint32_t)first->dataType);
    const unsigned char* from = (const unsigned char*)const_table(second);
    unsigned char* to = (unsigned char*)kil_tonemap_table(result);
    /* result may be first or second: compose into a scratch table. */
    unsigned char* out = (unsigned char*)malloc((size_t)n * size);
    if (!out)
        return 1;
    for (int32_t i = 0; i < n; ++i)
        memcpy(out + (size_t)i * size, from + (size_t)index_at(first, i, n) * size, size);
    memcpy(to, out, (size_t)n * size);
    free(out);
    return 0;
}

int kil_tonemap_optimize_uint8(const kil_tonemap* source, kil_tonemap* destination) {
    if (!source || !destination || destination->dataType != 1)
        return 1;
    const void* t = const_table(source);
    uint8_t* out = (uint8_t*)kil_tonemap_table(destination);
    switch (source->dataType) {
        /* memmove, because source and destination may be the same 8-bit curve. */
        case 1:
            memmove(out, t, 256);
            return 0;
        case 2:
            for (int i = 0; i < 255; ++i)
                out[i] = (uint8_t)(((const uint16_t*)t)[4 * i] >> 2);
            /* Taken from the last entry, not from 4 * 255 = 1020, so full-scale input keeps the
               end value of the curve. The 65536-entry case does the same, where 256 * 255 would
               stop at 65280. */
            out[255] = (uint8_t)(((const uint16_t*)t)[1023] >> 2);
            return 0;
        case 32:
            for (int i = 0; i < 255; ++i)
                out[i] = (uint8_t)(((const uint16_t*)t)[256 * i] >> 8);
            out[255] = (uint8_t)(((const uint16_t*)t)[65535] >> 8);
            return 0;
        case 0x2000000:
            for (int i = 0; i < 256; ++i) {
                /* A step of 257 lands exactly on both ends, as 255 * 257 = 65535, so the last
                   entry needs no case of its own. */
                float v = ((const float*)t)[i * 257];
                v = v < 0 ? 0 : v > 1 ? 1 : v;
                out[i] = (uint8_t)(v * 255.0f + 0.5f);
            }
            return 0;
        default:
            return 1;
    }
}

/* Prints the first 256 bytes, whatever the data type: a whole 8-bit table, but just the first 128
   entries of a 16-bit one or 64 of a float one, byte by byte. */
int kil_tonemap_dump(kil_tonemap* curve) {
    if (!curve)
        return 1;
    const uint8_t* bytes = (const uint8_t*)kil_tonemap_table(curve);
    for (int i = 0; i < 256; ++i)
        printf("%3d ", bytes[i]);
    printf("\n");
    return 0;
}

/* Geometry filter (types 70 to 98): zoom, offset and rotation (70), and
 * re-projection between lens models with an optional re-pointing of the view
 * on the sphere (71 onwards, five source groups of seven output projections).
 * A shader only: the CPU run mode leaves the output as it was. */
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "kavro/kil/kil_filter.h"
#include "kil_pixel_band.h"

/* Builds and feeds a fragment shader that works out, for an output pixel, which input position to
   read, and samples there. The filter type selects the string pieces that make up the shader,
   while nine floats and the wrap mode steer it at run time. Configure changes those values,
   initialize looks up their uniforms in the linked program, and a run in OpenGL mode uploads them,
   so initialize has to come before the run. The uniform names and the argument order are spelled
   out in several texts that must stay in step. */
typedef struct geometry_params {
    /* rotation (degrees), zoom x, zoom y, offset x, offset y (fractions of
     * the size), sensor crop, newphi, newtheta, newphi2 (radians) */
    float data[9];
    int32_t wrap_mode; /* 1: opaque black border; any other: repeat */
    /* Uniform locations of the float array and of the repeat switch, valid for the program last
       given to initialize. */
    int32_t location;
    int32_t repeat_location;
} geometry_params;

/* For "data", value must point to nine floats, which are copied, so the caller may reuse its
   array. A null value for "data" and unknown keys change nothing and still return success. */
int kil_filter_geometry_configure(kil_filter_tag* filter, const char* key, void* value) {
    if (!filter || !filter->data || !key)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_geometry_configure()");
    geometry_params* p = (geometry_params*)filter->data;
    if (strcmp(key, "data") == 0 && value)
        memcpy(p->data, value, sizeof p->data);
    else if (strcmp(key, "wrapMode") == 0)
        p->wrap_mode = (int32_t)(intptr_t)value; /* the mode itself, not a pointer */
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_geometry_run_cpu(kil_filter_tag* filter) {
    (void)filter;
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_geometry_run_opengl(kil_filter_tag* filter) {
    if (!filter || !filter->data)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_geometry_prepare_opengl()");
    const geometry_params* p = (const geometry_params*)filter->data;
    /* Acts on the program in use, and the texture calls below act on the bound rectangle texture,
       so the caller must have set both. A location of -1 is ignored by OpenGL. */
    glUniform1fv(p->location, 9, p->data);
    /* Rectangle textures cannot repeat in OpenGL (GL_REPEAT is refused on
     * that target): the shader wraps the coordinates itself and the texture
     * clamps to its edge meanwhile. */
    const int repeat = p->wrap_mode != 1;
    glUniform1i(p->repeat_location, repeat);
    if (repeat) {
        glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    } else {
        /* With repeat off, geometry_texel() samples the coordinates unwrapped, so the texture's
           own border supplies the opaque black outside the image. */
        kil_clamp_to_border(GL_TEXTURE_RECTANGLE, kil_opaque_black);
    }
    return (int)kil_err(KIL_SUCCESS, "");
}

/* The band is ignored because the shader covers the picture by itself. Run modes other than OpenGL
   end in the CPU function, which has nothing to do. */
int kil_filter_geometry_run_ex(kil_filter_tag* filter, int32_t row0, int32_t row1, int32_t col0, int32_t col1) {
    (void)row0;
    (void)row1;
    (void)col0;
    (void)col1;
    if (!filter)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_geometry_run()");
    if (filter->runmode == KIL_RUNMODE_OPENGL)
        return kil_filter_geometry_run_opengl(filter);
    return kil_filter_geometry_run_cpu(filter);
}

int kil_filter_geometry_declare_glsl_uniforms(kil_filter_tag* filter, int32_t index, char* buffer) {
    (void)filter;
    /* The index keeps the arrays of several filters apart in one program: index 2 declares
       geometry_2[9]. The same name is used by the invoke text and looked up by initialize. */
    snprintf(buffer, KIL_GLSL_BUFFER_SIZE, "uniform float geometry_%d[9];\n", index);
    return (int)kil_err(KIL_SUCCESS, "");
}

/* What every geometry text shares: the rotation about the origin and the
 * texel fetch with the wrap mode's edge rule. */
static const char kCommonText[] =
    "uniform int geometry_repeat;\n"
    "vec2 geometry_rotate(vec2 p, float angle)\n{\n"
    "    float a = radians(angle);\n"
    "    return vec2(p.x * cos(a) - p.y * sin(a), p.x * sin(a) + p.y * cos(a));\n}\n"
    "vec4 geometry_texel(vec2 p)\n{\n"
    "    if (geometry_repeat == 0)\n"
    "        return texture2DRect(image, p);\n"
    "    vec2 size = vec2(textureSize(image));\n"
    "    vec2 q = p - 0.5;\n"
    "    vec2 f = floor(q);\n"
    "    vec2 t = q - f;\n"
    "    vec2 a = mod(f, size);\n"
    "    vec2 b = mod(f + 1.0, size);\n"
    "    vec4 top = mix(texelFetch(image, ivec2(a.x, a.y)), texelFetch(image, ivec2(b.x, a.y)), t.x);\n"
    "    vec4 bottom = mix(texelFetch(image, ivec2(a.x, b.y)), texelFetch(image, ivec2(b.x, b.y)), t.x);\n"
    "    return mix(top, bottom, t.y);\n}\n";

/* Opens the body of geometry() and leaves it open, so whatever is appended after it must return a
   value and close the brace. uv is in pixels and c is the image centre. */
static const char kSignature[] =
    "vec4 geometry(vec2 uv, float angle, float LensZoomX, float LensZoomY, float LensOffsetX, float LensOffsetY, "
    "float sensorcrop, float newphi, float newtheta, float newphi2)\n{\n"
    "    vec2 c = vec2(kWidth * 0.5, kHeight * 0.5);\n";

/* roll_spherical_axis() turns the angles into a unit vector and measures them again from the next
   axis, so three calls in a row lead back to the first. The clamp keeps y off -1 and 1, where both
   arguments of the second atan2 would be zero. */
static const char kSphereText[] =
    "#define PI 3.14159265359\n"
    "#define HPI 1.5707963268\n"
    "#define TWOPI 6.28318530718\n"
    "float atan2(float y, float x)\n{\n"
    "    return mix(HPI - atan(x, y), atan(y, x), abs(x) > abs(y) ? 1.0 : 0.0);\n}\n"
    "vec2 roll_spherical_axis(float a, float b)\n{\n"
    "    float x = sin(a) * sin(b);\n"
    "    float y = clamp(sin(a) * cos(b), -0.99999, 0.99999);\n"
    "    float z = cos(a);\n"
    /* acos(y), through atan: drivers may approximate acos coarsely (some
     * by 1e-4 radians), while atan is carried to full precision. */
    "    return vec2(atan(sqrt((1.0 - y) * (1.0 + y)), y), atan2(z, x));\n}\n";

/* The source projection of a group (0 rectilinear, 1 fisheye A, 2
 * equirectangular, 3 fisheye B, 4 hemispherical): phi (and theta for the
 * panorama) from r, x and y. */
static const char kEquirectangularSource[] =
    "    float theta = (1.0 - (x + c.x) / kWidth) * TWOPI + HPI;\n"
    "    if (theta > TWOPI)\n"
    "        theta -= TWOPI;\n"
    "    float phi = ((y + c.y) / kHeight) * PI;\n";
/* The factors sum to 1 at r = 1, so the edge lies at HPI, 90 degrees from the axis; the cap keeps
   phi just below that. */
static const char kHemisphericalSource[] =
    "    r = min(r, 0.9999);\n"
    "    float phi = (-0.2665 * r * r * r + 0.0861 * r * r + 1.1804 * r) * HPI;\n";
/* Indexed by group. Each entry has to define phi in radians from r; the third also defines theta,
   which is why the generator leaves out its own theta for group 2. */
static const char* const kSources[5] = {
    "    float phi = atan(1.65 * r);\n", "    float phi = radians(-10.28871 * r * r + 84.878 * r);\n",
    kEquirectangularSource, "    float phi = radians(-12.047899 * r * r * r + 5.3339 * r * r + 80.560545 * r);\n",
    kHemisphericalSource};

/* The normalised output radius n of positions 0 to 5 from phi (d in
 * degrees). */
static const char kCubicOutput[] =
    "    float n = 9.127679444569097e-08 * d * d * d + 1.438881390053362e-05 * d * d + 1.182542702546047e-02 * d - "
    "1.669001342267024e-04;\n";
/* Indexed by position. The first five read d in degrees and the last reads phi in radians; for the
   first, d = 90 gives n = 0.5. */
static const char* const kOutputs[6] = {
    "    float n = d / 180.0;\n",
    "    float n = d / 180.0;\n",
    "    float n = 4E-7 * d * d * d - 1.4E-5 * d * d + 0.0123 * d;\n",
    kCubicOutput,
    kCubicOutput,
    "    float n = 0.0396 * phi * phi * phi * phi - 0.0269 * phi * phi * phi + 0.0025 * phi * phi + 0.5395 * phi;\n"};

/* Appends text to the buffer; the buffer stays terminated when full. */
static void append(char* buffer, size_t* used, const char* text) {
    if (*used >= KIL_GLSL_BUFFER_SIZE)
        return;
    /* snprintf returns the length it wanted to write, so a cut text pushes used to or past the
       buffer size, and later calls then return at once. */
    int n = snprintf(buffer + *used, KIL_GLSL_BUFFER_SIZE - *used, "%s", text);
    *used = n < 0 ? KIL_GLSL_BUFFER_SIZE : *used + (size_t)n;
}

/* Puts the shader together in the order GLSL needs, helpers before the function that calls them. A
   null buffer or a type outside the range is refused before anything is written. */
int kil_filter_geometry_glsl_function(kil_filter_type type, char* buffer) {
    if (!buffer || type < KIL_FILTER_GEOMETRY_FIRST || type > KIL_FILTER_GEOMETRY_LAST_SHADER)
        return (int)kil_err(KIL_FAILURE, "type code without a geometry shader in kil_filter_geometry_glsl_function()");
    size_t used = 0;
    buffer[0] = '\0';
    /* In repeat mode the shared fetch does its own bilinear blend: with a width of 100, x = 100.0
       gives q = 99.5, so column 99 and, through mod, column 0 count half each and the seam stays
       smooth. */
    append(buffer, &used, kCommonText);
    if (type == KIL_FILTER_GEOMETRY_FIRST) {
        append(buffer, &used, kSignature);
        /* The mapping runs from output to input, hence the division: with a zoom of 2, a pixel 100
           from the centre reads 50 from it, which enlarges the picture. */
        append(buffer, &used,
               "    uv = (uv - c) / vec2(LensZoomX, LensZoomY) + c;\n"
               "    uv += vec2(LensOffsetX, LensOffsetY);\n"
               "    uv = geometry_rotate(uv - c, angle) + c;\n"
               "    return geometry_texel(uv);\n}\n");
        return (int)kil_err(KIL_SUCCESS, "");
    }
    /* The types after the first count through seven positions per group: offset 1 is group 0,
       position 0, and offset 10 gives 9, so group 1, position 2. kSources has five entries, so the
       last accepted offset must not exceed 35. */
    const int group = (int)(type - KIL_FILTER_GEOMETRY_FIRST - 1) / 7;
    const int position = (int)(type - KIL_FILTER_GEOMETRY_FIRST - 1) % 7;
    append(buffer, &used, kSphereText);
    append(buffer, &used, kSignature);
    /* r is the distance from the centre as a share of the half diagonal. For 800 by 600 that is
       500, so a point 250 away has r = 0.5 at a crop of 1. */
    append(buffer, &used,
           "    uv = geometry_rotate(uv - c, angle) + c;\n"
           "    uv = (uv - c) / vec2(LensZoomX, LensZoomY) + c;\n"
           "    float x = uv.x - c.x;\n"
           "    float y = uv.y - c.y;\n"
           "    float radius = sqrt(x * x + y * y);\n"
           "    float maxradius = sqrt((kWidth * kWidth + kHeight * kHeight) * 0.25);\n"
           "    float r = radius / maxradius * sensorcrop;\n");
    append(buffer, &used, kSources[group]);
    /* The angle is built by quadrant, with x = 0 apart to avoid dividing by zero. It runs from
       -HPI to just under 3 * HPI: x = -1, y = -1 gives PI + PI / 4. */
    if (group != 2)
        append(buffer, &used,
               "    float theta;\n"
               "    if (x > 0.0) {\n"
               "        theta = atan(abs(y) / abs(x));\n"
               "        if (y < 0.0)\n"
               "            theta = -theta;\n"
               "    } else if (x == 0.0) {\n"
               "        theta = y >= 0.0 ? HPI : -HPI;\n"
               "    } else {\n"
               "        theta = y >= 0.0 ? PI - atan(abs(y) / abs(x)) : PI + atan(abs(y) / abs(x));\n"
               "    }\n");
    /* Each roll exposes another axis, so each added angle turns the view about a different one.
       With all three at zero the rolls would only lead back to the same direction, so they are
       skipped. */
    append(buffer, &used,
           "    if (newtheta != 0.0 || newphi != 0.0 || newphi2 != 0.0) {\n"
           "        vec2 pq = roll_spherical_axis(phi, theta);\n"
           "        pq.y += newtheta;\n"
           "        pq = roll_spherical_axis(pq.x, pq.y);\n"
           "        pq.y += newphi;\n"
           "        pq = roll_spherical_axis(pq.x, pq.y);\n"
           "        pq.y += newphi2;\n"
           "        phi = pq.x;\n"
           "        theta = pq.y;\n"
           "    }\n");
    /* Position 6 reads from a panorama: the direction becomes a vector, its longitude gives the
       column and its latitude the row. xx = 0 gives v = 0.5, the middle row. */
    if (position == 6) {
        append(buffer, &used,
               "    float xx = sin(phi) * sin(theta);\n"
               "    float yy = sin(phi) * cos(theta);\n"
               "    float zz = cos(phi);\n"
               "    float u = -atan2(zz, yy) / TWOPI + 0.5;\n"
               "    float v = atan2(xx, sqrt(yy * yy + zz * zz)) / PI + 0.5;\n"
               "    float sx = u * kWidth + kWidth * 0.25;\n"
               "    if (sx > kWidth)\n"
               "        sx -= kWidth;\n"
               "    return geometry_texel(vec2(sx, v * kHeight));\n}\n");
    } else {
        append(buffer, &used, "    float d = degrees(phi);\n");
        append(buffer, &used, kOutputs[position]);
        /* Position 5 measures n against half the width, the others against the half diagonal. The
           crop that multiplied r on the way in is divided out here. */
        append(buffer, &used,
               position == 5 ? "    float outradius = kWidth * 0.5 * n / sensorcrop;\n"
                             : "    float outradius = maxradius * n / sensorcrop;\n");
        append(buffer, &used, "    return geometry_texel(c + outradius * vec2(cos(theta), sin(theta)));\n}\n");
    }
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_geometry_declare_glsl_function(kil_filter_tag* filter, char* buffer) {
    if (!filter)
        return KIL_FAILURE;
    return kil_filter_geometry_glsl_function(filter->type, buffer);
}

int kil_filter_geometry_invoke_glsl_function(kil_filter_tag* filter, int32_t index, char* buffer) {
    (void)filter;
    const int n = index;
    /* The arguments follow the parameter order of kSignature. The offsets are stored as fractions
       and become pixels here: 0.1 at a width of 800 is 80. */
    snprintf(buffer, KIL_GLSL_BUFFER_SIZE,
             "pixel = geometry(TexCoord, geometry_%d[0], geometry_%d[1], geometry_%d[2], geometry_%d[3]*kWidth, "
             "geometry_%d[4]*kHeight, geometry_%d[5], geometry_%d[6], geometry_%d[7], geometry_%d[8]);\n",
             n, n, n, n, n, n, n, n, n);
    return (int)kil_err(KIL_SUCCESS, "");
}

/* Needs a linked program that contains the declared text. OpenGL gives -1 for a name that is not
   active in it. */
int kil_filter_geometry_initialize_glsl_uniforms(kil_filter_tag* filter, uint32_t program, int32_t index,
                                                 int32_t* next_texture_unit) {
    (void)next_texture_unit;
    if (!filter || !filter->data)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_filter_geometry_initialize_glsl_uniforms()");
    geometry_params* p = (geometry_params*)filter->data;
    p->location = kil_glsl_location(program, "geometry_%d", index);
    p->repeat_location = glGetUniformLocation(program, "geometry_repeat");
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_filter_geometry_constructor(kil_filter_tag* filter) {
    geometry_params* p = filter ? (geometry_params*)calloc(1, sizeof *p) : NULL;
    if (!p)
        return (int)kil_err(KIL_FAILURE, "error allocating memory in kil_filter_geometry_constructor()");
    /* Same order as the data field. Both zooms and the crop start at 1 because the shader divides
       by the zooms, and its lens variants by the crop, so zeroed memory would not do. */
    static const float kDefaults[9] = {0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f};
    memcpy(p->data, kDefaults, sizeof kDefaults);
    p->wrap_mode = filter->type == KIL_FILTER_GEOMETRY_FIRST ? 1 : 0;
    /* Replaces the 0 left by calloc, which can be a real uniform location, so a run before
       initialize does not write to another uniform. */
    p->location = -1;
    p->repeat_location = -1;
    filter->data = p;
    /* It samples its input at other positions than the pixel it writes. */
    filter->glsl_class = 2;
    filter->in_place = 0;
    filter->configure = kil_filter_geometry_configure;
    filter->run_ex = kil_filter_geometry_run_ex;
    filter->declare_glsl_uniforms = kil_filter_geometry_declare_glsl_uniforms;
    filter->declare_glsl_function = kil_filter_geometry_declare_glsl_function;
    filter->invoke_glsl_function = kil_filter_geometry_invoke_glsl_function;
    filter->initialize_glsl_uniforms = kil_filter_geometry_initialize_glsl_uniforms;
    return (int)kil_err(KIL_SUCCESS, "");
}

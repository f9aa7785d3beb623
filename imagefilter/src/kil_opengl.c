/* The thin OpenGL layer: textures of library objects, pixel transfers,
 * shaders and programs. */
#define GL_GLEXT_PROTOTYPES 1
#include "kavro/kil/kil_opengl.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

/* Moves images, tone maps and colour maps between CPU memory and OpenGL textures, and wraps
   shaders, programs, uniforms and clears. Objects arrive as untyped pointers whose leading
   kil_type picks the texture target, the texture name slot and the pixel formats. A texture must
   be created before a copy or update can fill it, and read-back compares texture and destination
   before GL writes. Outcomes are mostly recorded through kil_err() and kil_ptr(), which
   new_gl_image() relies on when it reads kil_errcode(). GL calls need a current context, whose
   pixel-store settings and bindings are shared, so transfers reset row lengths and bindings
   afterwards. */
static kil_type kind_of(const void* object) {
    return object ? *(const kil_type*)object : 0;
}

/* Both kinds use the kil_image struct and differ in their texture target, so code that tests this
   may cast to kil_image but must still ask target_of() where to bind. */
static int is_image_kind(kil_type kind) {
    return kind == KIL_TYPE_IMAGE || kind == KIL_TYPE_IMAGE_2D;
}

/* ---- context level ---- */

int kil_opengl_init(void) {
    /* Calls no GL function itself, so it does not depend on a current context. */
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_opengl_deinit(void) {
    return (int)kil_err(KIL_SUCCESS, "");
}

/* Parses the number at the start of a GL string and stops at the first character that does not
   belong to it. "4.6.0 vendor" gives 4, then scale 0.1 and 4 + 6 * 0.1 = 4.6, and the second point
   ends the loop because scale is no longer 0. Text that starts with anything but a digit or a
   point gives 0.0. */
static double leading_number(GLenum name) {
    const char* text = (const char*)glGetString(name);
    /* glGetString() returns NULL on error, for instance when the name is not accepted, and that
       becomes version 0.0. */
    if (!text)
        return 0.0;
    /* Locale-free: digits, one point, digits. */
    double value = 0.0, scale = 0.0;
    for (const char* p = text; *p; ++p) {
        if (*p >= '0' && *p <= '9') {
            /* A scale of 0 means the point has not been met yet, so one variable serves both as
               the state and as the weight of the next decimal digit. */
            if (scale == 0.0) {
                value = value * 10.0 + (*p - '0');
            } else {
                value += (*p - '0') * scale;
                scale /= 10.0;
            }
        } else if (*p == '.' && scale == 0.0) {
            scale = 0.1;
        } else {
            break;
        }
    }
    return value;
}

double kil_opengl_version(void) {
    return leading_number(GL_VERSION);
}

/* Shading language versions usually have two decimals: "4.60" gives 4.6 here, not 460, so compare
   against values such as 3.3. */
double kil_opengl_slversion(void) {
    return leading_number(GL_SHADING_LANGUAGE_VERSION);
}

/* The returned string belongs to GL and must not be freed; it is NULL when GL rejects the name. */
const char* kil_opengl_get_string(int name) {
    return (const char*)glGetString((GLenum)name);
}

/* Hands queued commands to GL without waiting for them; kil_opengl_finish() is the call that
   blocks until they are complete. */
int kil_opengl_flush(void) {
    glFlush();
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_opengl_finish(void) {
    glFinish();
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_opengl_viewport(int x, int y, int width, int height) {
    glViewport(x, y, width, height);
    return (int)kil_err(KIL_SUCCESS, "");
}

/* The clear colour and depth stay set in the context after the call. Depth 1.0 is the far end of
   the default range, so with the usual less-than test anything drawn next passes. */
int kil_opengl_clear(float red, float green, float blue, float alpha) {
    glClearColor(red, green, blue, alpha);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_opengl_use_program(int program) {
    glUseProgram((GLuint)program);
    return (int)kil_err(KIL_SUCCESS, "");
}

/* Returns GL's location directly instead of a status, and -1 means the linked program has no
   active uniform of that name. The uniform setters may be given -1, which GL ignores silently. */
int kil_opengl_get_uniform_location(int program, const char* name) {
    return glGetUniformLocation((GLuint)program, name);
}

/* Like the other uniform setters, writes to the program currently in use, so
   kil_opengl_use_program() has to come first. A GL error, such as a type mismatch, is not reported
   in the return value; kil_printOglError() can show it. */
int kil_opengl_uniform1f(int location, float a) {
    glUniform1f(location, a);
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_opengl_uniform1i(int location, int a) {
    glUniform1i(location, a);
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_opengl_uniform2f(int location, float a, float b) {
    glUniform2f(location, a, b);
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_opengl_uniform3f(int location, float a, float b, float c) {
    glUniform3f(location, a, b, c);
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_opengl_uniform4f(int location, float a, float b, float c, float d) {
    glUniform4f(location, a, b, c, d);
    return (int)kil_err(KIL_SUCCESS, "");
}

/* Reads and thereby clears one GL error flag. The flag may stem from any earlier GL call, so the
   printed place is where the error was noticed, not necessarily where it arose. Returns 1 for an
   error and 0 for none, which is not the kil_err() convention. */
int kil_printOglError(const char* file, int line) {
    GLenum error = glGetError();
    if (error == GL_NO_ERROR)
        return 0;
    printf("glError in file %s @ line %d: %d\n", file, line, (int)error);
    return 1;
}

/* ---- formats ---- */

int kil_opengl_get_format(const void* object) {
    /* Gives the client-side pixel format, that is, which channels a transfer carries; the width of
       each sample comes separately from image_type() or table_type(). Unknown kinds, a NULL object
       and channel counts outside 1 to 4 give 0. */
    switch (kind_of(object)) {
        case KIL_TYPE_TONEMAP:
            return GL_RED;
        case KIL_TYPE_COLORMAP:
            return ((const kil_colormap*)object)->datatype == 2 ? GL_RGB10 : GL_RGB;
        case KIL_TYPE_IMAGE:
        case KIL_TYPE_IMAGE_2D:
            switch (((const kil_image*)object)->channels) {
                case 1:
                    return GL_RED;
                case 2:
                    return GL_RG;
                case 3:
                    return GL_RGB;
                case 4:
                    return GL_RGBA;
                default:
                    return 0;
            }
        default:
            return 0;
    }
}

int kil_opengl_get_internal_format(const void* object) {
    /* Gives the format in which GL stores the texels. It has to agree in channels with
       kil_opengl_get_format(), while the sample size may differ from that of the uploaded data
       because GL converts. */
    switch (kind_of(object)) {
        case KIL_TYPE_TONEMAP:
            switch (((const kil_tonemap*)object)->dataType) {
                case 1:
                    return GL_R8;
                case 2:
                case 32:
                    return GL_R16;
                case 0x2000000:
                    return GL_R32F;
                default:
                    return 0;
            }
        case KIL_TYPE_COLORMAP:
            switch (((const kil_colormap*)object)->datatype) {
                case 0x2000000:
                    return GL_RGB32F;
                case 32:
                    return GL_RGB16;
                case 2:
                    return GL_RGB10;
                default:
                    return GL_RGB8;
            }
        case KIL_TYPE_IMAGE:
        case KIL_TYPE_IMAGE_2D: {
            const kil_image* image = (const kil_image*)object;
            /* A subsampled image is stored as packed four-channel texels whatever its channel
               count says, so this test must come before the table lookup by channels. */
            if (image->subsampling != 0)
                return image->bitdepth == 32 ? GL_RGBA32F : image->bitdepth == 16 ? GL_RGBA16 : GL_RGBA8;
            /* Rows are channel counts 1 to 4; columns are half float, 32 bit, 16 bit and
               everything else. Three channels at bit depth 16 without the half-float flag pick row
               2, column 2: GL_RGB16. */
            static const int kTable[4][4] = {{GL_R16F, GL_R32F, GL_R16, GL_R8},
                                             {GL_RG16F, GL_RG32F, GL_RG16, GL_RG8},
                                             {GL_RGB16F, GL_RGB32F, GL_RGB16, GL_RGB8},
                                             {GL_RGBA16F, GL_RGBA32F, GL_RGBA16, GL_RGBA8}};
            /* Guards the index channels - 1 below; a count of 0 or 5 would read outside the table. */
            if (image->channels < 1 || image->channels > 4)
                return 0;
            /* The half-float flag wins over the bit depth, since a 16-bit image could otherwise
               not be told apart from one holding integer samples. */
            int column = image->halffloat == 1 ? 0 : image->bitdepth == 32 ? 1 : image->bitdepth == 16 ? 2 : 3;
            return kTable[image->channels - 1][column];
        }
        default:
            return 0;
    }
}

/* Finds the largest alignment GL accepts (8, 4, 2 or 1) that divides the row's byte count. GL
   rounds each row up to the alignment, so choosing a divisor means no padding is assumed: 5760
   bytes give 8, 1924 give 4, 5763 give 1. */
int kil_opengl_alignment(int32_t rowstride) {
    for (int a = 8; a > 1; a /= 2) {
        if (rowstride % a == 0)
            return a;
    }
    return 1;
}

/* Pixel type of an image transfer by bit depth; 0 for none. */
static GLenum image_type(uint32_t bitdepth) {
    /* Bit depth 32 means float samples here. The callers for interleaved images treat the 0 for
       other depths as a refusal. */
    return bitdepth == 8 ? GL_UNSIGNED_BYTE : bitdepth == 16 ? GL_UNSIGNED_SHORT : bitdepth == 32 ? GL_FLOAT : 0;
}

/* Bytes per sample. The 0 for an unknown type makes the texel size 0 too, which texel_rows_fit()
   refuses before dividing by it. */
static GLsizei type_size(GLenum type) {
    return type == GL_UNSIGNED_BYTE ? 1 : type == GL_UNSIGNED_SHORT ? 2 : type == GL_FLOAT ? 4 : 0;
}

/* Pixel type of a table transfer by data type; 0 for none. */
static GLenum table_type(uint32_t datatype) {
    /* These codes are not bit depths: 32 selects 16-bit samples here but float in image_type(), so
       the two functions cannot stand in for each other. Code 2 also passes, which is why colour
       map callers refuse it separately. */
    switch (datatype) {
        case 1:
            return GL_UNSIGNED_BYTE;
        case 2:
        case 32:
            return GL_UNSIGNED_SHORT;
        case 0x2000000:
            return GL_FLOAT;
        default:
            return 0;
    }
}

static GLenum target_of(const kil_image* image) {
    return image->type == KIL_TYPE_IMAGE_2D ? GL_TEXTURE_2D : GL_TEXTURE_RECTANGLE;
}

/* Bytes one buffer (or plane) of an image holds. */
static int64_t image_capacity(const kil_image* image) {
    /* An explicit buffer size takes precedence over the one computed from the stride. When neither
       is usable the result is 0, and rows_fit() then refuses any image that has pixels. */
    if (image->buffersize != 0)
        return image->buffersize;
    if (image->rowstride <= 0 || image->height <= 0)
        return 0;
    /* Widened before multiplying: a stride of 65536 and 40000 rows make 2621440000 bytes, more
       than a signed 32-bit integer holds. */
    return (int64_t)image->rowstride * image->height;
}

/* Whether rows of width pixels of size bytes, row_length pixels apart, fit a
 * buffer of capacity bytes. */
static int rows_fit(int64_t capacity, int64_t height, int64_t width, int64_t row_length, int64_t size) {
    /* An empty area touches no memory, so it fits any buffer, even one of capacity 0. */
    if (height <= 0 || width <= 0)
        return 1;
    if (row_length < width)
        return 0;
    /* The last row counts only its own pixels, not the gap after them. Three rows of 100 one-byte
       pixels, 128 apart, need 2 * 128 + 100 = 356 bytes rather than 384, so a buffer that ends
       with the last pixel is accepted. */
    return ((height - 1) * row_length + width) * size <= capacity;
}

/* Whether plane i of an image is a chroma plane (by its storage position's
 * channel). */
static int is_chroma_plane(uint32_t order, int plane) {
    /* fromRgbaIndex() fills one entry per storage position; entries 1 and 2 mark the second and
       third channels, which hold chroma in a subsampled image. The plane must be 0 to 3, a range
       the caller checks. */
    int index[4];
    fromRgbaIndex(order, &index[0], &index[1], &index[2], &index[3], NULL);
    return index[plane] == 1 || index[plane] == 2;
}

/* The size of plane i for a subsampling mode; 0 when the mode is refused. */
static int plane_size(const kil_image* image, int plane, int32_t* width, int32_t* height) {
    *width = image->width;
    *height = image->height;
    /* Without subsampling all planes have full size, so the channel order is not consulted. */
    if (image->subsampling == 0)
        return 1;
    /* Mode 1 halves the width of chroma planes, mode 2 the width and the height. In a 1920 x 1080
       image a chroma plane is 960 x 1080 in mode 1 and 960 x 540 in mode 2. The outputs hold the
       full size even when the mode is refused, so test the result first. */
    if (image->subsampling != 1 && image->subsampling != 2)
        return 0;
    if (plane < 4 && is_chroma_plane(image->order, plane)) {
        *width /= 2;
        if (image->subsampling == 2)
            *height /= 2;
    }
    return 1;
}

/* ---- textures ---- */

static void set_clamp_linear(GLenum target, int nearest) {
    /* Works on the texture bound to target, so bind first. The non-mipmap filters matter: the
       default minifying filter of 1D, 2D and 3D textures expects mipmaps, and a texture with only
       level 0 would be incomplete when sampled. Rectangle textures accept no mipmap filters at
       all. */
    glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    /* A wrap mode is set just for the axes the target has: 1D textures have no T, and of the
       targets used here only 3D ones have R. */
    if (target != GL_TEXTURE_1D)
        glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    if (target == GL_TEXTURE_3D)
        glTexParameteri(target, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, nearest ? GL_NEAREST : GL_LINEAR);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, nearest ? GL_NEAREST : GL_LINEAR);
}

/* The texture name slot of a texture-carrying object. */
static uint32_t* texture_slot(void* object) {
    /* Lets create, destroy, bind and the transfers reach the texture name without knowing the
       struct. NULL means the object is NULL or of a kind without a texture. Plane textures are not
       reached this way; planar images keep them in plane_texture. */
    switch (kind_of(object)) {
        case KIL_TYPE_IMAGE:
        case KIL_TYPE_IMAGE_2D:
            return &((kil_image*)object)->texture;
        case KIL_TYPE_TONEMAP:
            return &((kil_tonemap*)object)->texture;
        case KIL_TYPE_COLORMAP:
            return (uint32_t*)&((kil_colormap*)object)->texture;
        default:
            return NULL;
    }
}

/* Allocates texture storage with undefined contents; kil_opengl_copy_cpu_to_gpu() or an update
   fills it. A name already in the slot is overwritten without being deleted, so destroy an
   existing texture before creating again. */
int kil_opengl_texture_create(void* object) {
    uint32_t* slot = texture_slot(object);
    if (!slot)
        return KIL_FAILURE;
    kil_type kind = kind_of(object);
    if (kind == KIL_TYPE_COLORMAP && table_type(((kil_colormap*)object)->datatype) == 0)
        return KIL_FAILURE;
    /* table_type() accepts code 2 as 16-bit samples, so the check above lets it through and it has
       to be refused here. */
    if (kind == KIL_TYPE_COLORMAP && ((kil_colormap*)object)->datatype == 2)
        return (int)kil_err(KIL_FAILURE, "invalid format for opengl texture in kil_opengl_texture_create()");
    GLint format = kil_opengl_get_format(object);
    GLint internal = kil_opengl_get_internal_format(object);
    GLuint name = 0;
    glGenTextures(1, &name);
    *slot = name;
    if (name == 0) {
        printf("glGenTextures() failed with error 0x%x\n", glGetError());
        return (int)kil_err(KIL_FAILURE, "invalid opengl id in kil_opengl_texture_create()");
    }
    /* The target is stored in the image as well as used, and it must match the one used for later
       binds: GL ties a texture name to the target it is first bound to. */
    if (is_image_kind(kind)) {
        kil_image* image = (kil_image*)object;
        GLenum target = target_of(image);
        image->target = target;
        glPixelStorei(GL_UNPACK_ALIGNMENT, kil_opengl_alignment(image->rowstride));
        glBindTexture(target, name);
        set_clamp_linear(target, 0);
        if (image->subsampling == 0) {
            /* With NULL data the pixel type only has to be valid for the format; the precision of
               the storage is decided by the internal format. */
            glTexImage2D(target, 0, internal, image->width, image->height, 0, (GLenum)format, GL_UNSIGNED_BYTE, NULL);
        } else if (image->subsampling == 1 || image->subsampling == 4) {
            /* Packed layouts hold two pixels in a texel, so a 1920-pixel row takes 960 texels.
               Linear filtering would mix samples of different pixels, hence nearest replaces the
               filter set above. */
            set_clamp_linear(target, 1);
            glTexImage2D(target, 0, GL_RGBA8, image->width / 2, image->height, 0,
                         image->subsampling == 1 ? GL_RGBA : GL_RGB, GL_UNSIGNED_BYTE, NULL);
        } else {
            /* The generated name stays in the slot on this path; new_gl_image() sees the recorded
               error and deletes it, and a direct caller can use kil_opengl_texture_destroy(). */
            glBindTexture(target, 0);
            return (int)kil_err(KIL_FAILURE, "invalid subsampling mode kil_opengl_texture_create()");
        }
        glBindTexture(target, 0);
    } else if (kind == KIL_TYPE_TONEMAP) {
        kil_tonemap* map = (kil_tonemap*)object;
        glBindTexture(GL_TEXTURE_1D, name);
        set_clamp_linear(GL_TEXTURE_1D, 0);
        glTexImage1D(GL_TEXTURE_1D, 0, internal, map->count, 0, GL_RED, table_type((uint32_t)map->dataType), NULL);
        glBindTexture(GL_TEXTURE_1D, 0);
    } else {
        /* Only colour maps can reach this branch, since texture_slot() has already refused all
           other kinds. */
        kil_colormap* map = (kil_colormap*)object;
        glBindTexture(GL_TEXTURE_3D, name);
        glTexImage3D(GL_TEXTURE_3D, 0, internal, map->width, map->height, map->depth, 0, GL_RGB,
                     table_type(map->datatype), NULL);
        set_clamp_linear(GL_TEXTURE_3D, 0);
        glBindTexture(GL_TEXTURE_3D, 0);
    }
    /* Blocks until GL has carried out the creation, so the call is comparatively expensive and
       does not belong in a per-frame path. */
    glFinish();
    return (int)kil_err(KIL_SUCCESS, "");
}

/* Gives an image one single-channel rectangle texture per plane. Images of kind KIL_TYPE_IMAGE_2D
   are refused, because planes are bound to GL_TEXTURE_RECTANGLE throughout. */
int kil_opengl_texture_create_planar(kil_image* image) {
    if (kind_of(image) != KIL_TYPE_IMAGE)
        return (int)kil_err(KIL_FAILURE, "invalid kil_type in kil_opengl_texture_create_planar()");
    /* Four names are generated even when the image has fewer channels;
       kil_opengl_texture_destroy_planar() deletes all four, so the counts match. */
    glGenTextures(4, image->plane_texture);
    if (image->plane_texture[0] == 0)
        return (int)kil_err(KIL_FAILURE, "invalid opengl id in kil_opengl_texture_create_planar()");
    glPixelStorei(GL_UNPACK_ALIGNMENT, kil_opengl_alignment(image->rowstride));
    GLint internal = image->bitdepth == 32 ? GL_R32F : image->bitdepth == 16 ? GL_R16 : GL_R8;
    int chroma[4] = {0, 0, 0, 0};
    /* Starting at -1 lets the tests below skip a channel for which toRgbaIndex() yields no
       position. */
    int g = -1, b = -1;
    toRgbaIndex(image->order, NULL, &g, &b, NULL, NULL);
    if (g >= 0)
        chroma[g] = 1;
    if (b >= 0)
        chroma[b] = 1;
    image->target = GL_TEXTURE_RECTANGLE;
    for (int i = 0; i < image->channels && i < 4; ++i) {
        int32_t width = image->width, height = image->height;
        /* Only mode 2 shrinks planes: a 1920 x 1080 image gets 960 x 540 chroma textures and
           full-size others. Any other non-zero mode fails on the first pass, before a plane is
           defined, while the four names remain in plane_texture. */
        if (image->subsampling == 2 && chroma[i]) {
            width /= 2;
            height /= 2;
        } else if (image->subsampling != 0 && image->subsampling != 2) {
            return (int)kil_err(KIL_FAILURE, "does not support subsampling mode in kil_opengl_texture_create_planar");
        }
        glBindTexture(GL_TEXTURE_RECTANGLE, image->plane_texture[i]);
        set_clamp_linear(GL_TEXTURE_RECTANGLE, 0);
        glTexImage2D(GL_TEXTURE_RECTANGLE, 0, internal, width, height, 0, GL_RED, GL_UNSIGNED_BYTE, NULL);
        glBindTexture(GL_TEXTURE_RECTANGLE, 0);
    }
    return (int)kil_err(KIL_SUCCESS, "");
}

/* Clearing the slot after deletion makes a second call harmless, as GL ignores the name 0, and
   makes kil_opengl_texture_bind() skip the object. Planar images need
   kil_opengl_texture_destroy_planar() instead. */
int kil_opengl_texture_destroy(void* object) {
    uint32_t* slot = texture_slot(object);
    if (!slot)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_opengl_texture_destroy()");
    glBindTexture(GL_TEXTURE_1D, 0);
    GLuint name = *slot;
    glDeleteTextures(1, &name);
    *slot = 0;
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_opengl_texture_destroy_planar(kil_image* image) {
    if (!image)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_opengl_texture_destroy_planar()");
    /* GL skips zeros in the list, so images whose planes were never created or already destroyed
       pass through here without an error. */
    glDeleteTextures(4, image->plane_texture);
    for (int i = 0; i < 4; ++i)
        image->plane_texture[i] = 0;
    return (int)kil_err(KIL_SUCCESS, "");
}

/* An object whose texture name is 0 binds nothing and still succeeds, leaving the previous binding
   in place. Planar images are not bound plane by plane here. */
int kil_opengl_texture_bind(void* object) {
    kil_type kind = kind_of(object);
    uint32_t* slot = texture_slot(object);
    if (!slot)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_opengl_texture_bind()");
    if (*slot != 0) {
        GLenum target = kind == KIL_TYPE_TONEMAP    ? GL_TEXTURE_1D
                        : kind == KIL_TYPE_IMAGE_2D ? GL_TEXTURE_2D
                        : kind == KIL_TYPE_COLORMAP ? GL_TEXTURE_3D
                                                    : GL_TEXTURE_RECTANGLE;
        glBindTexture(target, *slot);
    }
    /* glGetError() also returns a flag left by an earlier GL call, so failure here does not prove
       that this bind went wrong. */
    if (glGetError() != GL_NO_ERROR)
        return (int)kil_err(KIL_FAILURE, "error in kil_opengl_texture_bind()");
    return (int)kil_err(KIL_SUCCESS, "");
}

/* Releases the rectangle target only; 1D, 2D and 3D bindings stay. Reading the error flag discards
   one pending error, so look for errors before calling this. */
int kil_opengl_texture_unbind(void) {
    glBindTexture(GL_TEXTURE_RECTANGLE, 0);
    glGetError();
    return (int)kil_err(KIL_SUCCESS, "");
}

/* Shared constructor of the three public ones: builds an empty image from the description, stamps
   kind and target on it, then creates its textures if asked. The type has to be set first, because
   target_of() and texture_slot() decide by it. */
static kil_image* new_gl_image(const kil_image_intrinsics* desc, kil_type kind, int with_texture) {
    if (!desc)
        return (kil_image*)kil_ptr(NULL, KIL_FAILURE, "NULL object in kil_opengl_image_create()");
    kil_image* image = kil_image_create_empty(desc);
    if (!image)
        return (kil_image*)kil_ptr(NULL, KIL_FAILURE, "error in kil_opengl_image_create()");
    image->type = kind;
    image->target = kind == KIL_TYPE_IMAGE_2D ? GL_TEXTURE_2D : GL_TEXTURE_RECTANGLE;
    if (!with_texture)
        return (kil_image*)kil_ptr(image, KIL_SUCCESS, "");
    if (image->planar)
        kil_opengl_texture_create_planar(image);
    else
        kil_opengl_texture_create(image);
    /* The creators' return values are not used; success is judged by a non-zero first name and the
       library's last recorded error. Any creation path for images must therefore record its
       failure with kil_err(). */
    if ((image->planar ? image->plane_texture[0] : image->texture) == 0 || kil_errcode() != KIL_SUCCESS) {
        /* Textures go before the struct, since their names are stored in it and would be lost with
           it. */
        if (image->planar)
            kil_opengl_texture_destroy_planar(image);
        else if (image->texture)
            kil_opengl_texture_destroy(image);
        kil_image_destroy(image);
        return (kil_image*)kil_ptr(NULL, KIL_FAILURE, "error creating texture in kil_opengl_image_create()");
    }
    return (kil_image*)kil_ptr(image, KIL_SUCCESS, "");
}

kil_image* kil_opengl_image_create(const kil_image_intrinsics* desc) {
    return new_gl_image(desc, KIL_TYPE_IMAGE, 1);
}

kil_image* kil_opengl_image2D_create(const kil_image_intrinsics* desc) {
    return new_gl_image(desc, KIL_TYPE_IMAGE_2D, 1);
}

/* Gives a description without GL storage: the texture name must be supplied through a setter or by
   kil_opengl_texture_create() before a transfer accepts the image. */
kil_image* kil_opengl_image_just_intrinsics_create(const kil_image_intrinsics* desc) {
    return new_gl_image(desc, KIL_TYPE_IMAGE, 0);
}

int kil_opengl_image_destroy(kil_image* image) {
    if (!image)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_opengl_image_destroy()");
    /* Destroys the textures while the image still holds their names and its real kind, and resets
       the type only afterwards, so kil_image_destroy() receives an image of the plain kind
       whichever constructor made it. */
    if (image->planar)
        kil_opengl_texture_destroy_planar(image);
    else if (image->texture)
        kil_opengl_texture_destroy(image);
    image->type = KIL_TYPE_IMAGE;
    return kil_image_destroy(image);
}

/* Needs a non-NULL image, and returns the single texture of an interleaved image; plane names are
   in plane_texture. */
uint32_t kil_opengl_get_texture_id(const kil_image* image) {
    return image->texture;
}

/* Replaces the name without deleting the old texture, which the caller has to have kept or
   destroyed. The image must not be NULL. From then on kil_opengl_image_destroy() deletes the new
   name if the image is not planar. */
int kil_opengl_set_texture_id(kil_image* image, uint32_t texture) {
    image->texture = texture;
    return 0;
}

int kil_opengl_set_texture_from_obj(kil_image* image, uint32_t texture) {
    if (!image)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_opengl_set_texture_from_obj()");
    image->texture = texture;
    return (int)kil_err(KIL_SUCCESS, "");
}

/* ---- transfers ---- */

/* Defines each plane texture of dst from src's planes. Chroma planes are
 * found by storage position (fromRgbaIndex) for the upload, by the order's
 * g and b channels (toRgbaIndex, 4:2:0 only) for the update. A plane row
 * length of 0 means the plane's width; rows must lie inside the source. */
static int upload_planes(kil_image* src, kil_image* dst, int update_rule, const char* mode_message,
                         const char* rows_message) {
    /* Bit depths other than 32 and 16 fall through to bytes here, unlike image_type(), which
       refuses them. */
    GLint internal = src->bitdepth == 32 ? GL_R32F : src->bitdepth == 16 ? GL_R16 : GL_R8;
    GLenum type = src->bitdepth == 32 ? GL_FLOAT : src->bitdepth == 16 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_BYTE;
    int64_t size = type_size(type);
    int chroma_by_order[4] = {0, 0, 0, 0};
    int g = -1, b = -1;
    /* This map serves only the update rule. The copy rule asks plane_size(), which also accepts
       mode 1; a mode 1 image can therefore be copied but not updated. */
    toRgbaIndex(src->order, NULL, &g, &b, NULL, NULL);
    if (g >= 0)
        chroma_by_order[g] = 1;
    if (b >= 0)
        chroma_by_order[b] = 1;
    for (int i = 0; i < src->channels && i < 4; ++i) {
        int32_t width = src->width, height = src->height;
        if (update_rule) {
            if (src->subsampling == 2 && chroma_by_order[i]) {
                width /= 2;
                height /= 2;
            } else if (src->subsampling != 0 && src->subsampling != 2) {
                return (int)kil_err(KIL_FAILURE, mode_message);
            }
        } else if (!plane_size(src, i, &width, &height)) {
            return (int)kil_err(KIL_FAILURE, mode_message);
        }
        /* Row lengths are taken from the destination although the pixels are the source's, so dst
           must describe the layout of src's planes. */
        int32_t row_length = dst->plane_rowlength[i] != 0 ? (int32_t)dst->plane_rowlength[i] : width;
        /* Checked before GL reads, because glTexImage2D() takes no buffer size. The capacity is
           that of one plane. If a later plane fails, the earlier ones have already been replaced. */
        if (!src->planes[i] || !rows_fit(image_capacity(src), height, width, row_length, size))
            return (int)kil_err(KIL_FAILURE, rows_message);
        glBindTexture(GL_TEXTURE_RECTANGLE, dst->plane_texture[i]);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, row_length);
        /* The alignment follows from this plane's row in bytes, not the image's stride: 962 pixels
           of 2 bytes are 1924 bytes, giving 4. An alignment of 8 would make GL step 1928 bytes and
           shear the picture. */
        glPixelStorei(GL_UNPACK_ALIGNMENT, kil_opengl_alignment((int32_t)(row_length * size)));
        glTexImage2D(GL_TEXTURE_RECTANGLE, 0, internal, width, height, 0, GL_RED, type, src->planes[i]);
        /* Row length is context state that the table uploads do not set themselves; a value left
           here would make GL misread the rows of a colour map. */
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glBindTexture(GL_TEXTURE_RECTANGLE, 0);
    }
    /* Returns success without recording it, which leaves that to the two callers. */
    return KIL_SUCCESS;
}

/* Checks rows of width texels of texel bytes against an image's
 * interleaved buffer: a row stride of whole texels (a row length in texels
 * cannot express any other) and every row inside the buffer. Sets
 * *row_length in texels. */
static int texel_rows_fit(const kil_image* image, int64_t texel, int32_t width, int32_t height, int32_t* row_length) {
    /* The size test comes before the modulo so that a 0 from type_size() cannot divide. With
       3-byte texels a stride of 5760 gives 1920 texels, while 5768 leaves a remainder of 2 and is
       refused. A zero or negative stride ends in rows_fit(), whose row length test refuses it. */
    if (!image->data || texel <= 0 || image->rowstride % texel != 0)
        return 0;
    *row_length = (int32_t)(image->rowstride / texel);
    return rows_fit(image_capacity(image), height, width, *row_length, texel);
}

/* Checks an interleaved image against the transfer: the channel count the
 * texture format carries, whole pixels of the type, and every row inside
 * the buffer. Sets *row_length in pixels. */
static int interleaved_fits(const kil_image* image, int channels, GLenum type, int32_t width, int32_t height,
                            int32_t* row_length) {
    /* The channel test keeps GL from reading a different number of samples per pixel than the
       buffer holds, since the format comes from the texture side. */
    return image->channels == channels &&
           texel_rows_fit(image, (int64_t)channels * type_size(type), width, height, row_length);
}

/* The texel form of the packed two-pixels-per-texel layouts: four bytes
 * (4:2:2, Y0 Cb Y1 Cr or the like) or three (4:1:1) per texel of the
 * pixel type; 0 for other subsampling modes. */
static int packed_channels(uint32_t subsampling) {
    return subsampling == KIL_SUBSAMPLING_422 ? 4 : subsampling == KIL_SUBSAMPLING_411 ? 3 : 0;
}

/* Defines the destination texture anew from the source, so its size may differ from the one it was
   created with; kil_opengl_update_cpu_to_gpu() keeps the storage instead. The destination decides
   internal format and channels, the source decides size and sample type. */
int kil_opengl_copy_cpu_to_gpu(void* source, void* destination) {
    if (!source || !destination)
        return (int)kil_err(KIL_FAILURE, "NULL/invalid object in kil_opengl_copy_cpu_to_gpu()");
    kil_type ks = kind_of(source), kd = kind_of(destination);
    /* The two image kinds may be mixed, as they differ only in target and the destination's own
       target is used. */
    if (!(ks == kd || (is_image_kind(ks) && is_image_kind(kd))))
        return (int)kil_err(KIL_FAILURE, "objects not same type in kil_opengl_copy_cpu_to_gpu()");
    GLint internal = kil_opengl_get_internal_format(destination);
    GLenum format = (GLenum)kil_opengl_get_format(destination);
    if (is_image_kind(kd)) {
        kil_image* src = (kil_image*)source;
        kil_image* dst = (kil_image*)destination;
        dst->target = target_of(dst);
        /* Planar data needs a destination with plane textures; the single texture name is not
           looked at on this path. */
        if (src->planar) {
            if (!dst->planar)
                return (int)kil_err(KIL_FAILURE, "Illegal dst img kil_opengl_copy_cpu_to_gpu_planar");
            int rc =
                upload_planes(src, dst, 0, "does not support subsampling mode in kil_opengl_copy_cpu_to_gpu_planar",
                              "plane rows outside the source in kil_opengl_copy_cpu_to_gpu_planar");
            if (rc != KIL_SUCCESS)
                return rc;
            return (int)kil_err(KIL_SUCCESS, "");
        }
        if (dst->texture == 0)
            return (int)kil_err(KIL_FAILURE, "invalid opengl id in kil_opengl_copy_cpu_to_gpu()");
        GLenum type = image_type(src->bitdepth);
        if (type == 0)
            return (int)kil_err(KIL_FAILURE, "invalid format for opengl texture in kil_opengl_copy_cpu_to_gpu()");
        int32_t width = src->width;
        int32_t row_length = 0;
        int packed_ok;
        if (src->subsampling == 0) {
            /* Compares the source's channels with dst->channels because the format above was
               derived from the destination. */
            packed_ok = interleaved_fits(src, dst->channels, type, width, src->height, &row_length);
        } else if (packed_channels(src->subsampling) != 0) {
            /* Each texel stands for two pixels. A 4:2:2 row of 1920 8-bit pixels becomes 960
               texels of 4 bytes, so the stride must be at least 3840 and a multiple of 4. The
               format is replaced to match, since the channel count does not describe packed
               texels. */
            width /= 2;
            format = src->subsampling == KIL_SUBSAMPLING_411 ? GL_RGB : GL_RGBA;
            packed_ok = texel_rows_fit(src, (int64_t)packed_channels(src->subsampling) * type_size(type), width,
                                       src->height, &row_length);
        } else {
            return (int)kil_err(KIL_FAILURE, "invalid subsampling mode kil_opengl_copy_cpu_to_gpu()");
        }
        if (!packed_ok)
            return (int)kil_err(KIL_FAILURE, "source does not match the texture in kil_opengl_copy_cpu_to_gpu()");
        /* All refusals lie above this point, so a rejected image leaves neither the binding nor
           the unpack state changed. */
        glBindTexture(dst->target, dst->texture);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, row_length);
        glPixelStorei(GL_UNPACK_ALIGNMENT, kil_opengl_alignment(src->rowstride));
        glTexImage2D(dst->target, 0, internal, width, src->height, 0, format, type, src->data);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glBindTexture(GL_TEXTURE_RECTANGLE, 0);
        glBindTexture(dst->target, 0);
    } else if (kd == KIL_TYPE_TONEMAP) {
        kil_tonemap* src = (kil_tonemap*)source;
        kil_tonemap* dst = (kil_tonemap*)destination;
        if (dst->texture == 0)
            return (int)kil_err(KIL_FAILURE, "invalid opengl id in kil_opengl_copy_cpu_to_gpu()");
        GLenum type = table_type((uint32_t)src->dataType);
        /* The count is held against the table length for the data type, because GL would read
           count entries from the table without knowing where it ends. */
        if (type == 0 || src->count <= 0 || src->count > kil_tonemap_table_length((uint32_t)src->dataType))
            return (int)kil_err(KIL_FAILURE, "invalid format for opengl texture in kil_opengl_copy_cpu_to_gpu()");
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glBindTexture(GL_TEXTURE_1D, dst->texture);
        glTexImage1D(GL_TEXTURE_1D, 0, internal, src->count, 0, format, type, kil_tonemap_table(src));
        glBindTexture(GL_TEXTURE_1D, 0);
    } else if (kd == KIL_TYPE_COLORMAP) {
        kil_colormap* src = (kil_colormap*)source;
        kil_colormap* dst = (kil_colormap*)destination;
        /* The colour map's name is tested with <= 0, so a negative value is refused along with 0. */
        if (dst->texture <= 0)
            return (int)kil_err(KIL_FAILURE, "invalid opengl id in kil_opengl_copy_cpu_to_gpu()");
        GLenum type = table_type(src->datatype);
        if (type == 0 || src->datatype == 2 || !src->table)
            return (int)kil_err(KIL_FAILURE, "invalid format for opengl texture in kil_opengl_copy_cpu_to_gpu()");
        /* Table rows follow each other without padding. A map 17 wide with three bytes per entry
           has rows of 51 bytes, and GL's default alignment of 4 would step 52 and shift each
           following row. */
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glBindTexture(GL_TEXTURE_3D, (GLuint)dst->texture);
        glTexImage3D(GL_TEXTURE_3D, 0, internal, src->width, src->height, src->depth, 0, GL_RGB, type, src->table);
        glBindTexture(GL_TEXTURE_3D, 0);
    }
    return (int)kil_err(KIL_SUCCESS, "");
}

/* Refreshes an existing texture. Interleaved images and tables are written into the storage
   already there, whereas planar images go through upload_planes(), which defines their planes
   again. */
int kil_opengl_update_cpu_to_gpu(void* source, void* destination) {
    kil_type kd = kind_of(destination);
    uint32_t texture = 0;
    if (destination) {
        /* For planar images the first plane's name stands for the whole set when testing whether
           textures exist. */
        if (is_image_kind(kd) && ((kil_image*)destination)->planar)
            texture = ((kil_image*)destination)->plane_texture[0];
        else if (texture_slot(destination))
            texture = *texture_slot(destination);
    }
    if (!source || !destination || texture == 0)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_opengl_update_cpu_to_gpu()");
    /* Stricter than the copy: an image and a 2D image are refused as a pair here. */
    if (kind_of(source) != kd)
        return (int)kil_err(KIL_FAILURE, "objects not same type in kil_opengl_update_cpu_to_gpu()");
    GLenum format = (GLenum)kil_opengl_get_format(destination);
    if (is_image_kind(kd)) {
        kil_image* src = (kil_image*)source;
        kil_image* dst = (kil_image*)destination;
        src->target = target_of(src);
        if (src->planar) {
            if (!dst->planar)
                return (int)kil_err(KIL_FAILURE, "Illegal dst img kil_opengl_update_cpu_to_gpu_planar");
            int rc =
                upload_planes(src, dst, 1, "does not support subsampling mode in kil_opengl_update_cpu_to_gpu_planar",
                              "plane rows outside the source in kil_opengl_update_cpu_to_gpu_planar");
            if (rc != KIL_SUCCESS)
                return rc;
        } else {
            GLenum type = image_type(src->bitdepth);
            if (type == 0)
                return (int)kil_err(KIL_FAILURE, "invalid format for opengl texture in kil_opengl_update_cpu_to_gpu()");
            int32_t row_length = 0;
            /* This checks the source buffer and the channel count, but not the size against the
               texture; GL itself rejects a region larger than the storage, which the error test at
               the end picks up. */
            if (!interleaved_fits(src, dst->channels, type, src->width, src->height, &row_length))
                return (int)kil_err(KIL_FAILURE, "source does not match the texture in kil_opengl_update_cpu_to_gpu()");
            GLenum target = target_of(dst);
            glBindTexture(target, dst->texture);
            /* Rows as the source lays them out, not as tightly packed. */
            glPixelStorei(GL_UNPACK_ROW_LENGTH, row_length);
            glPixelStorei(GL_UNPACK_ALIGNMENT, kil_opengl_alignment(src->rowstride));
            glTexSubImage2D(target, 0, 0, 0, src->width, src->height, format, type, src->data);
            glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
            glBindTexture(target, 0);
        }
    } else if (kd == KIL_TYPE_TONEMAP) {
        kil_tonemap* src = (kil_tonemap*)source;
        GLenum type = table_type((uint32_t)src->dataType);
        if (type == 0 || src->count <= 0 || src->count > kil_tonemap_table_length((uint32_t)src->dataType))
            return (int)kil_err(KIL_FAILURE, "invalid format for opengl texture in kil_opengl_update_cpu_to_gpu()");
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glBindTexture(GL_TEXTURE_1D, texture);
        /* Writes the first count entries; any further texels of a longer texture keep their old
           values. */
        glTexSubImage1D(GL_TEXTURE_1D, 0, 0, src->count, GL_RED, type, kil_tonemap_table(src));
        glBindTexture(GL_TEXTURE_1D, 0);
    } else if (kd == KIL_TYPE_COLORMAP) {
        kil_colormap* src = (kil_colormap*)source;
        GLenum type = table_type(src->datatype);
        if (type == 0 || src->datatype == 2 || !src->table)
            return (int)kil_err(KIL_FAILURE, "invalid format for opengl texture in kil_opengl_update_cpu_to_gpu()");
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glBindTexture(GL_TEXTURE_3D, texture);
        glTexSubImage3D(GL_TEXTURE_3D, 0, 0, 0, 0, src->width, src->height, src->depth, GL_RGB, type, src->table);
        glBindTexture(GL_TEXTURE_3D, 0);
    }
    /* Reports a GL failure of the transfers above, for example GL_INVALID_VALUE for an area larger
       than the texture. A flag pending from before the call has the same effect, even though the
       upload itself went through. */
    GLenum error = glGetError();
    if (error != GL_NO_ERROR) {
        printf("glTexSubImage*D() failed with error 0x%x\n", error);
        return (int)kil_err(KIL_FAILURE, "error in kil_opengl_update_cpu_to_gpu()");
    }
    return (int)kil_err(KIL_SUCCESS, "");
}

/* Width and height of level 0 of the texture bound on target. */
static void bound_size(GLenum target, GLint* width, GLint* height, GLint* depth) {
    glGetTexLevelParameteriv(target, 0, GL_TEXTURE_WIDTH, width);
    /* Dimensions a caller does not need are passed as NULL: tone maps ask for width only, images
       leave out depth. */
    if (height)
        glGetTexLevelParameteriv(target, 0, GL_TEXTURE_HEIGHT, height);
    if (depth)
        glGetTexLevelParameteriv(target, 0, GL_TEXTURE_DEPTH, depth);
}

/* Reads textures back into CPU memory. glGetTexImage() writes the whole level and takes no buffer
   size, so the comparisons made before each read are what keep it inside the destination. The size
   is asked from GL rather than taken from the source object, whose fields may no longer match its
   texture. */
int kil_opengl_copy_gpu_to_cpu(void* source, void* destination) {
    kil_type ks = kind_of(source);
    uint32_t texture = 0;
    if (source) {
        if (is_image_kind(ks) && ((kil_image*)source)->planar)
            texture = ((kil_image*)source)->plane_texture[0];
        else if (texture_slot(source))
            texture = *texture_slot(source);
    }
    kil_type kd = kind_of(destination);
    int same_kind = kd == ks || (is_image_kind(ks) && is_image_kind(kd));
    if (!source || !destination || texture == 0 || !same_kind)
        return (int)kil_err(KIL_FAILURE, "NULL/invalid object in kil_opengl_copy_gpu_to_cpu()");
    GLenum format = (GLenum)kil_opengl_get_format(source);
    if (is_image_kind(ks)) {
        kil_image* src = (kil_image*)source;
        kil_image* dst = (kil_image*)destination;
        GLenum type = image_type(dst->bitdepth);
        if (dst->planar) {
            /* Each plane of the source, whose texture must have the size
             * of the destination's plane: no pixel is left unread and no
             * plane runs into the next. Every plane is checked before any
             * is read. */
            if (!src->planar)
                return (int)kil_err(KIL_FAILURE, "Illegal dst img kil_opengl_copy_gpu_to_cpu_planar");
            /* Replaces the type from image_type(), so on the planar path depths other than 16 and
               32 are read as bytes rather than refused. */
            type = dst->bitdepth == 32 ? GL_FLOAT : dst->bitdepth == 16 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_BYTE;
            int planes = dst->channels < 4 ? dst->channels : 4;
            int32_t row_lengths[4] = {0, 0, 0, 0};
            for (int i = 0; i < planes; ++i) {
                GLint width = 0, height = 0;
                int32_t plane_width = 0, plane_height = 0;
                glBindTexture(GL_TEXTURE_RECTANGLE, src->plane_texture[i]);
                bound_size(GL_TEXTURE_RECTANGLE, &width, &height, NULL);
                glBindTexture(GL_TEXTURE_RECTANGLE, 0);
                /* plane_size() is applied to the destination, so a 1920 x 1080 mode 2 destination
                   expects 960 x 540 textures for its chroma planes and refuses any other size. */
                if (!plane_size(dst, i, &plane_width, &plane_height) || plane_width != width || plane_height != height)
                    return (int)kil_err(KIL_FAILURE,
                                        "destination does not match the texture in kil_opengl_copy_gpu_to_cpu_planar");
                /* Kept for the second loop so that the reads use exactly the row lengths that were
                   checked. */
                row_lengths[i] = dst->plane_rowlength[i] != 0 ? (int32_t)dst->plane_rowlength[i] : width;
                if (!dst->planes[i] || !rows_fit(image_capacity(dst), height, width, row_lengths[i], type_size(type)))
                    return (int)kil_err(KIL_FAILURE, "destination too small in kil_opengl_copy_gpu_to_cpu_planar");
            }
            for (int i = 0; i < planes; ++i) {
                glBindTexture(GL_TEXTURE_RECTANGLE, src->plane_texture[i]);
                /* Pack settings govern reads from GL as unpack settings govern uploads; the gap
                   pixels between rows are left untouched. */
                glPixelStorei(GL_PACK_ROW_LENGTH, row_lengths[i]);
                glPixelStorei(GL_PACK_ALIGNMENT, kil_opengl_alignment((int32_t)(row_lengths[i] * type_size(type))));
                glGetTexImage(GL_TEXTURE_RECTANGLE, 0, GL_RED, type, dst->planes[i]);
                glPixelStorei(GL_PACK_ROW_LENGTH, 0);
                glBindTexture(GL_TEXTURE_RECTANGLE, 0);
            }
            return (int)kil_err(KIL_SUCCESS, "");
        }
        /* Comes after the planar branch, which chooses its own type; for interleaved data an
           unsupported depth ends here. */
        if (type == 0)
            return (int)kil_err(KIL_FAILURE, "invalid format for opengl texture in kil_opengl_copy_gpu_to_cpu()");
        GLenum target = target_of(src);
        glBindTexture(target, src->texture);
        GLint width = 0, height = 0;
        bound_size(target, &width, &height, NULL);
        int32_t row_length = 0;
        int same_element =
            kil_image_datatype_to_elementsize(dst->datatype) == kil_image_datatype_to_elementsize(src->datatype);
        /* The texture comes back in the form it went up in, and must cover
         * every pixel of the destination: a packed layout as its whole
         * texels of two pixels each, whatever colour channels its
         * description counts; any other as pixels of the format's channels. */
        int fits;
        int packed = packed_channels(src->subsampling);
        if (packed != 0) {
            format = packed == 4 ? GL_RGBA : GL_RGB;
            /* A packed texture of 960 texels needs a destination exactly 1920 pixels wide. An odd
               width cannot come back: 1921 went up as 1921 / 2 = 960 texels, and 2 * 960 is not
               1921. */
            fits = dst->subsampling == src->subsampling && dst->width == 2 * width &&
                   texel_rows_fit(dst, (int64_t)packed * type_size(type), width, height, &row_length);
        } else {
            /* Turns the source's format back into a channel count, so the destination is measured
               against what GL will write and not against its own description. */
            int channels = format == GL_RED ? 1 : format == GL_RG ? 2 : format == GL_RGB ? 3 : 4;
            fits = src->subsampling == 0 && dst->subsampling == 0 && dst->width == width &&
                   interleaved_fits(dst, channels, type, width, height, &row_length);
        }
        /* From the bind above onwards a failure has to unbind before returning, or the caller's
           next GL work would find this texture still bound. */
        if (!same_element || !fits || dst->height != height) {
            glBindTexture(target, 0);
            return (int)kil_err(KIL_FAILURE, "destination does not match the texture in kil_opengl_copy_gpu_to_cpu()");
        }
        glPixelStorei(GL_PACK_ROW_LENGTH, row_length);
        glPixelStorei(GL_PACK_ALIGNMENT, kil_opengl_alignment(dst->rowstride));
        glGetTexImage(target, 0, format, type, dst->data);
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        glBindTexture(target, 0);
    } else if (ks == KIL_TYPE_TONEMAP) {
        kil_tonemap* src = (kil_tonemap*)source;
        kil_tonemap* dst = (kil_tonemap*)destination;
        GLenum type = table_type((uint32_t)src->dataType);
        /* Both maps must use the same data type, as the sample type is taken from the source while
           the room is measured by the destination's type. */
        if (type == 0 || dst->dataType != src->dataType)
            return (int)kil_err(KIL_FAILURE, "invalid format for opengl texture in kil_opengl_copy_gpu_to_cpu()");
        glBindTexture(GL_TEXTURE_1D, texture);
        GLint width = 0;
        bound_size(GL_TEXTURE_1D, &width, NULL, NULL);
        /* Compares the real texture width with the destination's full table length; neither map's
           count is consulted or changed. */
        if (width > kil_tonemap_table_length((uint32_t)dst->dataType)) {
            glBindTexture(GL_TEXTURE_1D, 0);
            return (int)kil_err(KIL_FAILURE, "destination does not match the texture in kil_opengl_copy_gpu_to_cpu()");
        }
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_1D, 0, GL_RED, type, kil_tonemap_table(dst));
        glBindTexture(GL_TEXTURE_1D, 0);
    } else if (ks == KIL_TYPE_COLORMAP) {
        kil_colormap* dst = (kil_colormap*)destination;
        GLenum type = table_type(dst->datatype);
        if (type == 0 || dst->datatype == 2 || !dst->table)
            return (int)kil_err(KIL_FAILURE, "invalid format for opengl texture in kil_opengl_copy_gpu_to_cpu()");
        glBindTexture(GL_TEXTURE_3D, texture);
        GLint width = 0, height = 0, depth = 0;
        bound_size(GL_TEXTURE_3D, &width, &height, &depth);
        /* The product is formed in 64 bits, so large maps cannot wrap to a small number. A 33 x 33
           x 33 texture has 35937 entries, and that times the entry size must not exceed tablesize. */
        if ((int64_t)width * height * depth * kil_colormap_entry_size(dst->datatype) > dst->tablesize) {
            glBindTexture(GL_TEXTURE_3D, 0);
            return (int)kil_err(KIL_FAILURE, "destination does not match the texture in kil_opengl_copy_gpu_to_cpu()");
        }
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_3D, 0, GL_RGB, type, dst->table);
        glBindTexture(GL_TEXTURE_3D, 0);
    }
    return (int)kil_err(KIL_SUCCESS, "");
}

/* ---- shaders and programs ---- */

kil_opengl_shader* kil_opengl_shader_create(uint32_t shadertype) {
    /* calloc() leaves source NULL, so kil_opengl_shader_destroy() can free it even if it was never
       set. */
    kil_opengl_shader* shader = (kil_opengl_shader*)calloc(1, sizeof *shader);
    if (!shader)
        return (kil_opengl_shader*)kil_ptr(NULL, KIL_FAILURE, "error allocating memory in kil_opengl_shader_create()");
    if (shadertype != KIL_SHADER_VERTEX && shadertype != KIL_SHADER_FRAGMENT) {
        free(shader);
        return (kil_opengl_shader*)kil_ptr(NULL, KIL_FAILURE, "unrecognized shader type in kil_opengl_shader_create()");
    }
    shader->kind = KIL_TYPE_SHADER;
    shader->shadertype = shadertype;
    shader->shader = glCreateShader(shadertype == KIL_SHADER_VERTEX ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
    /* glCreateShader() returns 0 on error; the struct is released so that a returned shader holds
       a GL name. */
    if (shader->shader == 0) {
        free(shader);
        return (kil_opengl_shader*)kil_ptr(NULL, KIL_FAILURE, "error creating shader in kil_opengl_shader_create()");
    }
    return (kil_opengl_shader*)kil_ptr(shader, KIL_SUCCESS, "");
}

int kil_opengl_shader_string(kil_opengl_shader* shader, const char* text) {
    if (!shader || !text)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_opengl_shader_string()");
    glGetError(); /* only this call's errors count */
    /* The NULL length array tells GL that the text ends at its NUL. GL copies the text during the
       call, so the caller may free it right afterwards, as kil_opengl_shader_file() does. */
    glShaderSource(shader->shader, 1, &text, NULL);
    GLenum error = glGetError();
    /* Here and after compiling, the GL error code itself is passed on instead of KIL_FAILURE, so
       callers should compare with KIL_SUCCESS rather than with KIL_FAILURE. */
    if (error != GL_NO_ERROR)
        return (int)kil_err(error, "error setting shader code in kil_opengl_shader_string()");
    glCompileShader(shader->shader);
    error = glGetError();
    if (error != GL_NO_ERROR)
        return (int)kil_err(error, "error compiling shader in kil_opengl_shader_string()");
    GLint length = 0;
    glGetShaderiv(shader->shader, GL_INFO_LOG_LENGTH, &length);
    /* The length includes the terminating NUL, so 1 means an empty log and 0 none at all. The log
       is printed for successful compiles too, as it may hold warnings; if malloc() fails, only the
       log is lost. */
    if (length > 1) {
        char* log = (char*)malloc((size_t)length);
        if (log) {
            glGetShaderInfoLog(shader->shader, length, NULL, log);
            printf("shader compiler log: %s\n", log);
            free(log);
        }
    }
    /* A syntax error in the shader raises no GL error, so the compile status has to be asked for
       separately. */
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader->shader, GL_COMPILE_STATUS, &compiled);
    if (compiled != GL_TRUE)
        return (int)kil_err(KIL_FAILURE, "shader failed to compile in kil_opengl_shader_string()");
    return (int)kil_err(KIL_SUCCESS, "");
}

/* Reads the whole file into a temporary buffer and hands it to kil_opengl_shader_string(), whose
   result, including its GL error codes, is returned unchanged. */
int kil_opengl_shader_file(kil_opengl_shader* shader, const char* path) {
    if (!shader || !path)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_opengl_shader_file()");
    struct stat info;
    if (stat(path, &info) != 0 || info.st_size < 0)
        return (int)kil_err(KIL_FAILURE, "error getting file size in kil_opengl_shader_file()");
    size_t size = (size_t)info.st_size;
    /* One byte more than the file for the NUL that glShaderSource() relies on; an empty file
       becomes an empty string. */
    char* code = (char*)malloc(size + 1);
    if (!code)
        return (int)kil_err(KIL_FAILURE, "error allocating memory for shader code in kil_opengl_shader_file()");
    /* Binary mode keeps the bytes read equal to the size from stat(), which the comparison below
       depends on. */
    FILE* file = fopen(path, "rb");
    if (!file) {
        free(code);
        return (int)kil_err(KIL_FAILURE, "error opening file in kil_opengl_shader_file()");
    }
    size_t got = fread(code, 1, size, file);
    fclose(file);
    /* A short read, for instance when the file shrank after stat(), is refused rather than
       compiling part of a shader. */
    if (got != size) {
        free(code);
        return (int)kil_err(KIL_FAILURE, "error reading code in kil_opengl_shader_file()");
    }
    code[size] = '\0';
    int rc = kil_opengl_shader_string(shader, code);
    free(code);
    return rc;
}

int kil_opengl_shader_destroy(kil_opengl_shader* shader) {
    if (!shader)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_opengl_shader_destroy()");
    free(shader->source);
    /* A shader still attached to a program is only marked by GL and goes away once it is detached
       or the program is deleted, so a linked program keeps working. */
    if (shader->shader != 0)
        glDeleteShader(shader->shader);
    free(shader);
    return (int)kil_err(KIL_SUCCESS, "");
}

kil_opengl_program* kil_opengl_program_create(void) {
    kil_opengl_program* program = (kil_opengl_program*)calloc(1, sizeof *program);
    if (!program)
        return (kil_opengl_program*)kil_ptr(NULL, KIL_FAILURE, "NULL object in kil_opengl_program_create()");
    program->kind = KIL_TYPE_PROGRAM;
    program->program = glCreateProgram();
    return (kil_opengl_program*)kil_ptr(program, KIL_SUCCESS, "");
}

/* The program borrows the shader struct: it stores the pointer and does not free it, so the caller
   still destroys the shader. Attaching a second shader of the same type replaces the pointer but
   leaves the first one attached in GL. */
int kil_opengl_program_attach(kil_opengl_program* program, kil_opengl_shader* shader) {
    if (!program || !shader)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_opengl_program_attach()");
    if (shader->shadertype == KIL_SHADER_VERTEX)
        program->vertex = shader;
    else if (shader->shadertype == KIL_SHADER_FRAGMENT)
        program->fragment = shader;
    else
        return KIL_FAILURE;
    glAttachShader(program->program, shader->shader);
    return (int)kil_err(KIL_SUCCESS, "");
}

/* Call after the shaders are attached and compiled. Attribute and fragment output locations bound
   beforehand take effect here, and location queries are valid only once this has succeeded. */
int kil_opengl_program_link(kil_opengl_program* program) {
    if (!program)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_opengl_program_link()");
    glLinkProgram(program->program);
    GLint length = 0;
    glGetProgramiv(program->program, GL_INFO_LOG_LENGTH, &length);
    if (length > 1) {
        char* log = (char*)malloc((size_t)length);
        if (log) {
            glGetProgramInfoLog(program->program, length, NULL, log); /* read, not printed */
            free(log);
        }
    }
    GLint linked = GL_FALSE;
    glGetProgramiv(program->program, GL_LINK_STATUS, &linked);
    /* As with compiling, a failed link raises no GL error, so the link status is what decides the
       result. */
    if (linked != GL_TRUE)
        return (int)kil_err(KIL_FAILURE, "opengl program failed to link in kil_opengl_program_link()");
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_opengl_program_configure(kil_opengl_program* program) {
    if (!program)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_opengl_program_configure()");
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_opengl_program_run(kil_opengl_program* program) {
    if (!program)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_opengl_program_run()");
    return (int)kil_err(KIL_SUCCESS, "");
}

int kil_opengl_program_destroy(kil_opengl_program* program) {
    if (!program)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_opengl_program_destroy()");
    free(program);
    return (int)kil_err(KIL_SUCCESS, "");
}

/* Takes effect at the next kil_opengl_program_link(); calling it on a linked program changes
   nothing until it is linked again. */
int kil_opengl_bind_attrib_location(kil_opengl_program* program, uint32_t index, const char* name) {
    if (!program || !name)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_opengl_bind_attrib_location()");
    glBindAttribLocation(program->program, index, name);
    return (int)kil_err(KIL_SUCCESS, "");
}

/* Routes a fragment shader output to a colour number and, like attribute bindings, counts from the
   next link onwards. */
int kil_opengl_bind_fragdata_location(kil_opengl_program* program, uint32_t index, const char* name) {
    if (!program || !name)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_opengl_bind_fragdata_location()");
    glBindFragDataLocation(program->program, index, name);
    return (int)kil_err(KIL_SUCCESS, "");
}

/* Needs a linked program. A name that is not an active attribute still returns success, with -1 in
   *location, so check both the result and the location. */
int kil_opengl_get_attrib_location(kil_opengl_program* program, int* location, const char* name) {
    if (!program || !location || !name)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_opengl_get_attrib_location()");
    *location = glGetAttribLocation(program->program, name);
    return (int)kil_err(KIL_SUCCESS, "");
}

/* Follows the same convention: an unknown output name is reported as -1 in *location, not as a
   failure. */
int kil_opengl_get_fragdata_location(kil_opengl_program* program, int* location, const char* name) {
    if (!program || !location || !name)
        return (int)kil_err(KIL_FAILURE, "NULL object in kil_opengl_get_fragdata_location()");
    *location = glGetFragDataLocation(program->program, name);
    return (int)kil_err(KIL_SUCCESS, "");
}

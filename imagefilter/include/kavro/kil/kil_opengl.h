/*
 * The image-filter library's thin layer over desktop OpenGL: textures for
 * images, two-dimensional images, tone maps and colour maps, pixel transfers
 * in both directions, shaders, programs and uniforms.
 *
 * Every function runs against the context current on the calling thread and
 * never makes one current (kil_opengl_context.h). Functions that return a
 * status record the library's last error.
 *
 * Ownership: an image made by kil_opengl_image_create owns its texture (or
 * planar textures) until kil_opengl_image_destroy. A program record owns
 * neither its shaders nor its OpenGL program.
 */
#ifndef KAVRO_KIL_OPENGL_H
#define KAVRO_KIL_OPENGL_H

#include <stdint.h>

#include "kavro/kil/kil_colormap.h"
#include "kavro/kil/kil_image.h"
#include "kavro/kil/kil_tonemap.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { KIL_SHADER_VERTEX = 1, KIL_SHADER_FRAGMENT = 2 };

typedef struct kil_opengl_shader {
    kil_type kind; /* KIL_TYPE_SHADER */
    uint32_t shadertype;
    uint32_t shader; /* OpenGL name */
    char* source;    /* always null here; freed when set */
} kil_opengl_shader;

typedef struct kil_opengl_program {
    kil_type kind; /* KIL_TYPE_PROGRAM */
    kil_opengl_shader* vertex;
    kil_opengl_shader* fragment;
    uint32_t program; /* OpenGL name */
} kil_opengl_program;

/* Context level. Returns: 0 unless said otherwise. */
int kil_opengl_init(void);
int kil_opengl_deinit(void);
/* Returns: the leading number of GL_VERSION / GL_SHADING_LANGUAGE_VERSION. */
double kil_opengl_version(void);
double kil_opengl_slversion(void);
/* Returns: glGetString(name); records nothing. */
const char* kil_opengl_get_string(int name);
int kil_opengl_flush(void);
int kil_opengl_finish(void);
int kil_opengl_viewport(int x, int y, int width, int height);
int kil_opengl_clear(float red, float green, float blue, float alpha);
int kil_opengl_use_program(int program);
/* Returns: the location, -1 when absent; records nothing. */
int kil_opengl_get_uniform_location(int program, const char* name);
int kil_opengl_uniform1f(int location, float a);
int kil_opengl_uniform1i(int location, int a);
int kil_opengl_uniform2f(int location, float a, float b);
int kil_opengl_uniform3f(int location, float a, float b, float c);
int kil_opengl_uniform4f(int location, float a, float b, float c, float d);
/* Prints "glError in file %s @ line %d: %d" for a pending error. Returns: 1
 * then, else 0. */
int kil_printOglError(const char* file, int line);

/* Images. Returns: the image, or null. */
kil_image* kil_opengl_image_create(const kil_image_intrinsics* desc);
kil_image* kil_opengl_image2D_create(const kil_image_intrinsics* desc);
kil_image* kil_opengl_image_just_intrinsics_create(const kil_image_intrinsics* desc);
/* Deletes the image's texture(s) and destroys it. Returns: 0, or 1. */
int kil_opengl_image_destroy(kil_image* image);

/* Textures of an image (kinds 7, 15), tone map (8) or colour map (11).
 * Returns: 0, or 1. */
int kil_opengl_texture_create(void* object);
int kil_opengl_texture_create_planar(kil_image* image);
int kil_opengl_texture_destroy(void* object);
int kil_opengl_texture_destroy_planar(kil_image* image);
/* Returns: the pixel / internal format enum, 0 for null or unsupported. */
int kil_opengl_get_format(const void* object);
int kil_opengl_get_internal_format(const void* object);
/* Returns: the largest of 8, 4, 2, 1 that divides the row stride. */
int kil_opengl_alignment(int32_t rowstride);
int kil_opengl_texture_bind(void* object);
int kil_opengl_texture_unbind(void);

/* Transfers. Returns: 0, or 1 with a message. A packed 4:2:2 (4:1:1)
 * image goes up as RGBA (RGB) texels of two pixels each and comes back in
 * that form; its row stride must hold whole texels. A read-back answers 1,
 * reading nothing, unless the texture (each plane's, for a planar image)
 * has exactly the destination's size in its own form. */
int kil_opengl_copy_cpu_to_gpu(void* source, void* destination);
int kil_opengl_update_cpu_to_gpu(void* source, void* destination);
int kil_opengl_copy_gpu_to_cpu(void* source, void* destination);

/* Returns: the image's texture name (no check). */
uint32_t kil_opengl_get_texture_id(const kil_image* image);
/* Stores the texture name (no check). Returns: 0. */
int kil_opengl_set_texture_id(kil_image* image, uint32_t texture);
/* Returns: 0, or 1 for a null image. */
int kil_opengl_set_texture_from_obj(kil_image* image, uint32_t texture);

/* Shaders and programs. Creators return null on failure; the rest 0 or 1
 * (the OpenGL error code for a failed source or compile step). */
kil_opengl_shader* kil_opengl_shader_create(uint32_t shadertype);
int kil_opengl_shader_string(kil_opengl_shader* shader, const char* text);
int kil_opengl_shader_file(kil_opengl_shader* shader, const char* path);
int kil_opengl_shader_destroy(kil_opengl_shader* shader);
kil_opengl_program* kil_opengl_program_create(void);
int kil_opengl_program_attach(kil_opengl_program* program, kil_opengl_shader* shader);
int kil_opengl_program_link(kil_opengl_program* program);
int kil_opengl_program_configure(kil_opengl_program* program);
int kil_opengl_program_run(kil_opengl_program* program);
int kil_opengl_program_destroy(kil_opengl_program* program);
int kil_opengl_bind_attrib_location(kil_opengl_program* program, uint32_t index, const char* name);
int kil_opengl_bind_fragdata_location(kil_opengl_program* program, uint32_t index, const char* name);
int kil_opengl_get_attrib_location(kil_opengl_program* program, int* location, const char* name);
int kil_opengl_get_fragdata_location(kil_opengl_program* program, int* location, const char* name);

#ifdef __cplusplus
}
#endif

#endif /* KAVRO_KIL_OPENGL_H */

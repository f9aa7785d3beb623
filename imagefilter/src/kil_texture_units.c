/* Sampler units and table textures of the filters with tables of their own. */
#define GL_GLEXT_PROTOTYPES 1
#include "kil_texture_units.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include "kavro/kil/kil_error.h"
#include "kavro/kil/kil_opengl.h"

/* Hands out consecutive texture units to sampler uniforms from the caller's counter, and later
   binds a table texture on the unit taken, making it first if there is none. glUniform1i writes to
   the program in use, so program must be current when a unit is taken. */
int32_t kil_texture_unit_take(uint32_t program, const char* name, int32_t* counter) {
    int32_t unit = *counter;
    glUniform1i(glGetUniformLocation(program, name), unit);
    ++*counter;
    return unit;
}

int kil_texture_unit_bind(void* object, int has_texture, int32_t unit, int (*create)(void* object)) {
    if (unit < 0)
        return (int)kil_err(KIL_FAILURE, "texture unit not set in kil_texture_unit_bind()");
    glActiveTexture(GL_TEXTURE0 + (GLenum)unit);
    int status = KIL_SUCCESS;
    if (!has_texture) {
        if (create)
            status = create(object);
        else if (kil_opengl_texture_create(object) != KIL_SUCCESS ||
                 kil_opengl_copy_cpu_to_gpu(object, object) != KIL_SUCCESS)
            status = KIL_FAILURE;
    }
    if (status == KIL_SUCCESS)
        status = kil_opengl_texture_bind(object);
    /* Runs after a failed create or bind as well, so unit 0 is active again on each path past the
       range check. */
    glActiveTexture(GL_TEXTURE0);
    return status;
}

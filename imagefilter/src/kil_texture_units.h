/* Texture units of filters that sample tables of their own (tone maps,
 * colour maps): the sampler set up at program initialisation and the
 * texture made, uploaded and bound on the filter's unit before a pass.
 * Private to the library. */
#ifndef KIL_TEXTURE_UNITS_H
#define KIL_TEXTURE_UNITS_H

#include <stdint.h>

/* Sets the sampler uniform name to the counter's unit and advances the
 * counter. Returns: the unit taken. */
int32_t kil_texture_unit_take(uint32_t program, const char* name, int32_t* counter);

/* Makes unit active, creates and uploads the object's texture when it has
 * none yet (has_texture 0) with create, or with the OpenGL wrapper when
 * create is null, binds it, and makes unit 0 active again, so the pass input
 * bound there stays bound. Returns: 0, or 1 for a unit that was never taken
 * or a texture that could not be made. */
int kil_texture_unit_bind(void* object, int has_texture, int32_t unit, int (*create)(void* object));

#endif

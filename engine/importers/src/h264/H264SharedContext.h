// The OpenGL context that decoded frames become textures on: the engine's
// shared context. Null while the engine has none; ring buffers then make no
// texture cache.
#pragma once

typedef struct kgl_context kgl_context;

// Returns: the context (no new reference), or null.
kgl_context* H264SharedContext();
// Lets tests stand a context of their own in (null removes it).
void H264SetSharedContext(kgl_context* context);

// The OpenGL context that decoded frames become textures on: the engine's
// shared context. Null when the engine works on the CPU; ring buffers then
// make no texture cache.
#pragma once

typedef struct kgl_context kgl_context;

// Returns: the context (no new reference), or null.
kgl_context* H264SharedContext();
// Lets tests stand a context of their own in (null removes it).
void H264SetSharedContext(kgl_context* context);

// Holds the engine's process-wide OpenGL lock for a scope; every use of the
// shared context happens under it.
class H264SharedContextLock {
public:
    H264SharedContextLock();
    ~H264SharedContextLock();
    H264SharedContextLock(const H264SharedContextLock&) = delete;
    H264SharedContextLock& operator=(const H264SharedContextLock&) = delete;
};

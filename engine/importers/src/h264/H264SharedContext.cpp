/*
 * Chooses the OpenGL context for decoded frames and wraps the engine's context lock in a scope
 * object.
 */
#include "H264SharedContext.h"

#include <atomic>

#include "kavro/kil/kil_opengl_context.h"
#include "kavro/render/SXGlobalOpenGLContext.h"

namespace {
std::atomic<kgl_context*> standIn{nullptr};
}

kgl_context* H264SharedContext() {
    // A context set through H264SetSharedContext wins, and the engine's singleton is then not
    // asked. Setting null restores the engine's own.
    if (kgl_context* context = standIn.load())
        return context;
    kil_opengl_context* engine = SXGlobalOpenGLContext::instance()->openGLContext();
    return engine ? kil_opengl_context_get(engine) : nullptr;
}

void H264SetSharedContext(kgl_context* context) {
    standIn = context;
}

H264SharedContextLock::H264SharedContextLock() {
    SXGlobalOpenGLContext::instance()->lock();
}

H264SharedContextLock::~H264SharedContextLock() {
    SXGlobalOpenGLContext::instance()->unlock();
}

// The process-wide run-mode choice: a forced mode, or the answer of the
// first probe, kept for the life of the process.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "kavro/kcore/KCoreLogger.h"
#include "kavro/kil/kil_opengl.h"
#include "kavro/kil/kil_pipeline.h"
#include "kil_pipeline_internal.h"

namespace {

// Guards the cached mode and the first-time flag: the player and the render
// pipeline may probe from different threads.
std::mutex s_lock;
int s_filterMode = KIL_RUNMODE_OPENGL;  // guarded by s_lock
bool s_runModeFirstTime = false;        // guarded by s_lock; set once, never cleared

// The probe's report goes to the process log at its info level (the
// logging switch turns it on), never to standard output.
void Report(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Report(const char* format, ...) {
    kcore::Logger* logger = kcore::Logger::getLogger();
    if (!logger)
        return;
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    logger->log(3, 8, "   [INFO]: %s\n", text);
}

int ProbeFast(int32_t width, int32_t height) {
    kil_opengl_init();
    kil_opengl_context* context = kil_opengl_context_create(nullptr);
    if (!context) {
        Report("error acquiring OpenGL context: error %u: %s", kil_errcode(), kil_errstr());
        return KIL_RUNMODE_CPU;
    }
    kil_opengl_context_make_current(context);
    const char* vendor = kil_opengl_get_string(GL_VENDOR);
    const char* version = kil_opengl_get_string(GL_VERSION);
    const char* renderer = kil_opengl_get_string(GL_RENDERER);
    Report("opengl context %p: vendor %s, version %s (%.2f), renderer %s", static_cast<void*>(context),
           vendor ? vendor : "", version ? version : "", kil_opengl_version(), renderer ? renderer : "");
    int mode = KIL_RUNMODE_CPU;
    if (vendor && std::strcmp(vendor, "Microsoft Corporation") == 0) {
        Report("No OpenGL hardware acceleration found");
    } else {
        GLint max_size = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
        Report("OpenGL Max Texture Size: %d", max_size);
        if (width < max_size && height < max_size)
            mode = KIL_RUNMODE_OPENGL;
        else
            Report("GPU cannot be used, exceeds maximum texture size");
    }
    kil_opengl_context_make_current(nullptr);
    kil_opengl_context_destroy(context);
    return mode;
}

int ProbeFull(int32_t* yuv) {
    kil_pipeline* pipeline = kil_pipeline_create(KIL_RUNMODE_OPENGL, nullptr, nullptr);
    if (!pipeline)
        return KIL_RUNMODE_CPU;
    kil_pipeline_initialize(pipeline, nullptr);
    kil_pipeline_context_set(pipeline);
    for (kil_filter_type type : {KIL_FILTER_FLIPH, KIL_FILTER_GEOMMATRIX, KIL_FILTER_CONVOLUTION5X5, KIL_FILTER_LGG})
        kil_pipeline_filter_push_back(pipeline, type, nullptr);
    kil_pipeline_filter_compile(pipeline);
    kil_pipleline_optimize_runmode(pipeline, 1920, 1080);
    int32_t mode = KIL_RUNMODE_CPU;
    kil_pipeline_getrunmode(pipeline, &mode);
    if (yuv)
        *yuv = kil_pipeline_native_yuv(pipeline);
    kil_pipeline_destroy(pipeline);
    return mode;
}

}  // namespace

extern "C" {

void kil_force_runmode(kil_filter_runmode runmode) {
    std::lock_guard<std::mutex> guard(s_lock);
    s_filterMode = runmode;
    s_runModeFirstTime = true;
}

int kil_pipeline_suggest_runmode_fast(int32_t width, int32_t height) {
    std::lock_guard<std::mutex> guard(s_lock);
    if (!s_runModeFirstTime) {
        s_runModeFirstTime = true;
        s_filterMode = ProbeFast(width, height);
    }
    return s_filterMode;
}

int kil_pipeline_suggest_runmode(int32_t* yuv) {
    std::lock_guard<std::mutex> guard(s_lock);
    if (!s_runModeFirstTime) {
        s_runModeFirstTime = true;
        s_filterMode = ProbeFull(yuv);
    }
    return s_filterMode;
}

}  // extern "C"

#include "StageKilPipelines.h"

#include "kavro/playlist/SXMediaPlayerError.h"
#include "kavro/render/SXGlobalOpenGLContext.h"
#include "kavro/render/SXMediaPlayerImage.h"

namespace stagekil {

kil_pipeline* MakePipeline(const kil_image_intrinsics& input, const kil_image_intrinsics& output,
                           kil_filter_type filterType, int32_t* index) {
    return WithSharedOpenGLContext([&]() -> kil_pipeline* {
        kil_opengl_context* context = SXGlobalOpenGLContext::instance()->openGLContext();
        if (context == nullptr)
            return nullptr;
        kil_pipeline* pipeline = kil_pipeline_create(KIL_RUNMODE_OPENGL, &input, &output);
        if (pipeline == nullptr)
            return nullptr;
        int32_t runMode = 0;
        bool made = kil_pipeline_initialize(pipeline, context) == 0 && kil_pipeline_context_set(pipeline) == 0 &&
                    kil_pipeline_getrunmode(pipeline, &runMode) == 0 && runMode == KIL_RUNMODE_OPENGL;
        if (made && filterType != 0)
            made = kil_pipeline_filter_push_back(pipeline, filterType, index) == 0;
        made = made && kil_pipeline_filter_compile(pipeline) == 0;
        if (!made) {
            kil_pipeline_destroy(pipeline);
            return nullptr;
        }
        return pipeline;
    });
}

void DestroyPipelines(std::map<std::string, kil_pipeline*>& pipelines) {
    if (pipelines.empty())
        return;
    WithSharedOpenGLContext([&] {
        for (auto& entry : pipelines)
            kil_pipeline_destroy(entry.second);
        return 0;
    });
    pipelines.clear();
}

int RenderPass(kil_pipeline* pipeline, SXMediaPlayerImage* source, SXMediaPlayerImage* destination,
               const std::function<int()>& configure) {
    using namespace SXMediaPlayerError;
    // The image's texture operations take the lock themselves.
    if ((source->getTexture() == nullptr && source->allocTexture() != ERROR_OKAY) ||
        source->uploadTexture() != ERROR_OKAY)
        return ERROR_OP_FAILED;
    if (destination->getTexture() == nullptr && destination->allocTexture() != ERROR_OKAY)
        return ERROR_OP_FAILED;
    const int result = WithSharedOpenGLContext([&] {
        const int configured = configure ? configure() : 0;
        return configured | kil_pipeline_render(pipeline, source->getTexture(), destination->getTexture());
    });
    destination->textureValid();
    return result;
}

}  // namespace stagekil

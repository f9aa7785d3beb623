#include "kavro/render/SXMediaPlayerCompositorManager.h"

#include "kavro/render/SXMediaPlayerImageAsyncPipeline.h"
#include "kavro/render/SXMediaPlayerRendererVisual.h"

using namespace SXMediaPlayerError;

SXMediaPlayerCompositorManager::SXMediaPlayerCompositorManager(SXMediaPlayerRendererVisual* renderer,
                                                               unsigned int workers)
    : renderer_(renderer), workers_(workers), valid_(true), kilPipeline_(new SXMediaCompositorKilPipeline(false)) {}

SXMediaPlayerCompositorManager::~SXMediaPlayerCompositorManager() {
    SXMediaPlayerCompositorManager::ShutDownAsync(true);
}

bool SXMediaPlayerCompositorManager::IsValid() const {
    return valid_ && SXMediaPlayerAsyncManager::IsValid();
}

SXMediaPlayerError::Type SXMediaPlayerCompositorManager::StartUpAsync() {
    return SXMediaPlayerAsyncManager::StartUpAsync();
}

SXMediaPlayerError::Type SXMediaPlayerCompositorManager::ShutDownAsync(bool) {
    return SXMediaPlayerAsyncManager::ShutDownAsync(true);
}

std::unique_ptr<SXMediaPlayerAsyncManagerMainThreadData> SXMediaPlayerCompositorManager::CreateMainThreadData() {
    return SXMediaPlayerAsyncManager::CreateMainThreadData();
}

SXMediaPlayerAsyncManager::ThreadProcedure SXMediaPlayerCompositorManager::MainThreadProcedure() const {
    return SXMediaPlayerAsyncManager::MainThreadProcedure();
}

SXMediaPlayerError::Type SXMediaPlayerCompositorManager::QueueImage(SXMediaPlayerImage* image) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    if (dynamic_cast<SXMediaPlayerImageAsyncPipeline*>(image) == nullptr)
        return ERROR_INVALID_ARG;
    if (!MainThreadIsRunning())
        return ERROR_THREAD_NOT_RUNNING;
    // Compositing is still to come: the image goes straight back.
    if (renderer_ != nullptr)
        renderer_->ReleaseImage(image);
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerCompositorManager::Cancel(const std::set<unsigned int>&,
                                                                const std::set<std::string>&) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    return MainThreadIsRunning() ? ERROR_OKAY : ERROR_THREAD_NOT_RUNNING;
}

SXMediaPlayerError::Type SXMediaPlayerCompositorManager::GetImageSetSync(SXMediaPlayerPlayListRenderInfoVisualSync*,
                                                                         SXMediaPlayerImageSet*) {
    return ERROR_UNIMPLEMENTED;
}

void SXMediaPlayerCompositorManager::RescaleNodeOrigins(SXMediaPlayerPlayListRenderInfoVisual*) {}

size_t SXMediaPlayerCompositorManager::NumRecords() {
    return 0;
}

size_t SXMediaPlayerCompositorManager::NumFiledImages() {
    return 0;
}

size_t SXMediaPlayerCompositorManager::NumFramesInProgress() {
    return 0;
}

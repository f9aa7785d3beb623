#include "kavro/render/SXMediaPlayerFinisherManager.h"

#include "kavro/render/SXMediaPlayerImageSetAsyncPipeline.h"

using namespace SXMediaPlayerError;

class SXMediaPlayerFinisherManagerWorkerThreadData {};

SXMediaFinisherKilPipeline::SXMediaFinisherKilPipeline(bool workerOwned) : workerOwned_(workerOwned) {}

SXMediaFinisherKilPipeline::~SXMediaFinisherKilPipeline() = default;

int SXMediaFinisherKilPipeline::process(int, SXMediaPlayerImage*, SXMediaPlayerImage*, SXMediaPlayerImage*) {
    return ERROR_UNIMPLEMENTED;
}

KilPipelineInterface* SXMediaFinisherKilPipeline::getPipeline(int, SXMediaPlayerImage*, SXMediaPlayerImage*,
                                                              SXMediaPlayerImage*, int*) {
    return nullptr;
}

SXMediaPlayerFinisherManager::SXMediaPlayerFinisherManager(SXMediaPlayerRendererVisual* renderer, unsigned int workers)
    : renderer_(renderer), workers_(workers), valid_(true) {}

SXMediaPlayerFinisherManager::~SXMediaPlayerFinisherManager() {
    SXMediaPlayerFinisherManager::ShutDownAsync(true);
}

bool SXMediaPlayerFinisherManager::IsValid() const {
    return valid_ && SXMediaPlayerAsyncManager::IsValid();
}

SXMediaPlayerError::Type SXMediaPlayerFinisherManager::StartUpAsync() {
    return IsValid() ? SXMediaPlayerAsyncManager::StartUpAsync() : ERROR_INVALID_OBJECT;
}

SXMediaPlayerError::Type SXMediaPlayerFinisherManager::ShutDownAsync(bool wait) {
    return IsValid() ? SXMediaPlayerAsyncManager::ShutDownAsync(wait) : ERROR_INVALID_OBJECT;
}

SXMediaPlayerError::Type SXMediaPlayerFinisherManager::QueueImageSet(unsigned int,
                                                                     SXMediaPlayerImageSetAsyncPipeline*) {
    return ERROR_UNIMPLEMENTED;
}

SXMediaPlayerError::Type SXMediaPlayerFinisherManager::Cancel(const std::set<unsigned int>&) {
    return ERROR_UNIMPLEMENTED;
}

SXMediaPlayerError::Type SXMediaPlayerFinisherManager::SetSwapChannels(bool swap) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    swapChannels_ = swap;
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerFinisherManager::GetSwapChannels(bool* swap) const {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    if (swap == nullptr)
        return ERROR_INVALID_ARG;
    *swap = swapChannels_;
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerFinisherManager::FinishImageSetSync(SXMediaPlayerPlayListRenderInfoVisualSync*,
                                                                          SXMediaPlayerImageSet*) {
    return ERROR_UNIMPLEMENTED;
}

std::unique_ptr<SXMediaPlayerAsyncManagerMainThreadData> SXMediaPlayerFinisherManager::CreateMainThreadData() {
    return SXMediaPlayerAsyncManager::CreateMainThreadData();
}

SXMediaPlayerAsyncManager::ThreadProcedure SXMediaPlayerFinisherManager::MainThreadProcedure() const {
    return SXMediaPlayerAsyncManager::MainThreadProcedure();
}

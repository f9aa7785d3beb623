#include "kavro/render/SXMediaPlayerRendererVisual.h"

using namespace SXMediaPlayerError;

SXMediaPlayerError::Type SXMediaPlayerRendererVisual::UpdateScalingFactorsInDispatcher(const std::string& guid,
                                                                                       double horizontal,
                                                                                       double vertical) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    std::lock_guard<std::mutex> guard(factorsLock_);
    factors_[guid] = {horizontal, vertical};
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerRendererVisual::GetScalingFactorsInDispatcher(const std::string& guid,
                                                                                    double* horizontal,
                                                                                    double* vertical) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!horizontal || !vertical)
        return ERROR_INVALID_ARG;
    std::lock_guard<std::mutex> guard(factorsLock_);
    auto found = factors_.find(guid);
    if (found == factors_.end())
        return ERROR_CONTAINER_ELEMENT_ACCESS_FAILURE;
    *horizontal = found->second.first;
    *vertical = found->second.second;
    return ERROR_OKAY;
}

void SXMediaPlayerRendererVisual::ForgetScalingFactorsInDispatcher(const std::string& guid) {
    std::lock_guard<std::mutex> guard(factorsLock_);
    factors_.erase(guid);
}

SXMediaPlayerError::Type SXMediaPlayerRendererVisual::AcquireAvailableImage(SXMediaPlayerImage**, unsigned int,
                                                                            unsigned int) {
    return ERROR_INVALID_OBJECT;
}

SXMediaPlayerError::Type SXMediaPlayerRendererVisual::ReleaseImage(SXMediaPlayerImage*) {
    return ERROR_INVALID_OBJECT;
}

SXMediaPlayerError::Type SXMediaPlayerRendererVisual::AcquireAvailableSampleBuffer(SXMediaPlayerSampleBuffer**) {
    return ERROR_INVALID_OBJECT;
}

SXMediaPlayerError::Type SXMediaPlayerRendererVisual::ReleaseSampleBuffer(SXMediaPlayerSampleBuffer*) {
    return ERROR_INVALID_OBJECT;
}

SXMediaPlayerError::Type SXMediaPlayerRendererVisual::QueueImageOnRenderPipelineImageOriginator(SXMediaPlayerImage*) {
    return ERROR_INVALID_OBJECT;
}

SXMediaPlayerError::Type SXMediaPlayerRendererVisual::PumpRenderPipelineImageOriginator(unsigned int) {
    return ERROR_INVALID_OBJECT;
}

SXMediaPlayerError::Type SXMediaPlayerRendererVisual::QueueCancelSetOnRenderPipelineCancelManager(
    const std::set<unsigned int>&) {
    return ERROR_INVALID_OBJECT;
}

SXMediaPlayerError::Type SXMediaPlayerRendererVisual::PumpRenderPipelineCancelManager(unsigned int) {
    return ERROR_INVALID_OBJECT;
}

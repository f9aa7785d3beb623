#include "kavro/telemetry/SXMediaPlayerTelemetryRendererManager.h"

#include "kavro/render/SXMediaPlayerSolidColorGeneratorManager.h"

SXMediaPlayerTelemetryRendererManager::SXMediaPlayerTelemetryRendererManager(SXMediaPlayerRendererVisual* renderer)
    : SXMediaPlayerHoldingStage(renderer) {}

SXMediaPlayerError::Type SXMediaPlayerTelemetryRendererManager::QueueGenerationRequests(const Requests& requests) {
    return HoldRequests(requests);
}

SXMediaPlayerError::Type SXMediaPlayerTelemetryRendererManager::SetPlaySpeed(int speed) {
    if (!IsValid())
        return SXMediaPlayerError::ERROR_INVALID_OBJECT;
    playSpeed_ = speed;
    return SXMediaPlayerError::ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerTelemetryRendererManager::GetImagesSync(
    SXMediaPlayerPlayListRenderInfoVisualSync* record) {
    if (!IsValid())
        return SXMediaPlayerError::ERROR_INVALID_OBJECT;
    return SXMediaPlayerSolidColorGeneratorManager::FillSyncNodesClear<
        SXMediaPlayerPlayListRenderInfoVisualNodeTelemetryOverlaySync>(renderer_, record);
}

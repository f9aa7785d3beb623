#include "kavro/render/SXMediaPlayerConverterManager.h"

#include "kavro/render/SXMediaPlayerSolidColorGeneratorManager.h"

using namespace SXMediaPlayerError;

SXMediaConverterKilPipeline::~SXMediaConverterKilPipeline() {
    for (auto& entry : pipelines_)
        kil_pipeline_destroy(entry.second);
}

int SXMediaConverterKilPipeline::process(SXMediaPlayerImage*, SXMediaPlayerImage*) {
    return ERROR_UNIMPLEMENTED;
}

SXMediaPlayerConverterManager::SXMediaPlayerConverterManager(SXMediaPlayerRendererVisual* renderer,
                                                             unsigned int workerCount)
    : SXMediaPlayerHoldingStage(renderer), workerCount_(workerCount) {}

SXMediaPlayerConverterManager::~SXMediaPlayerConverterManager() = default;

unsigned int SXMediaPlayerConverterManager::AlphaChannelsFor(ColorSpace colorSpace) {
    return SXMediaPlayerSolidColorGeneratorManager::AlphaChannelsFor(colorSpace);
}

SXMediaPlayerError::Type SXMediaPlayerConverterManager::SetDstColorSpace(ColorSpace colorSpace) {
    dstColorSpace_ = colorSpace;
    dstNumAC_ = AlphaChannelsFor(colorSpace);
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerConverterManager::SetDstBitDepth(BitDepth bitDepth) {
    dstBitDepth_ = bitDepth;
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerConverterManager::QueueImage(SXMediaPlayerImage* image) {
    return HoldImage(image);
}

SXMediaPlayerError::Type SXMediaPlayerConverterManager::Cancel(const std::set<std::string>& guids) {
    return CancelKeys(guids);
}

SXMediaPlayerError::Type SXMediaPlayerConverterManager::ConvertImagesSync(SXMediaPlayerPlayListRenderInfoVisualSync*) {
    return ERROR_UNIMPLEMENTED;
}

std::vector<SXMediaPlayerConverterManager::RowRange> SXMediaPlayerConverterManager::SplitRows(unsigned int,
                                                                                              unsigned int) {
    return {};
}

SXMediaPlayerError::Type SXMediaPlayerConverterManager::ConvertRows(const SXMediaPlayerImage*, SXMediaPlayerImage*,
                                                                    unsigned int, unsigned int) {
    return ERROR_UNIMPLEMENTED;
}

#include "kavro/render/SXMediaPlayerImageScaler.h"

#include <algorithm>

using namespace SXMediaPlayerError;

void MultiplyMatrix3x3(float out[9], const float[9], const float[9]) {
    std::copy(IdentityMatrix3x3<float>::identity, IdentityMatrix3x3<float>::identity + 9, out);
}
void ScaleMatrix3x3(float out[9], float, float) {
    std::copy(IdentityMatrix3x3<float>::identity, IdentityMatrix3x3<float>::identity + 9, out);
}
void TranslateMatrix3x3(float out[9], float, float) {
    std::copy(IdentityMatrix3x3<float>::identity, IdentityMatrix3x3<float>::identity + 9, out);
}
void RotateMatrix3x3(float out[9], float) {
    std::copy(IdentityMatrix3x3<float>::identity, IdentityMatrix3x3<float>::identity + 9, out);
}
void RotateCenterScaleMatrix3x3(float out[9], float, float, float, float, float) {
    std::copy(IdentityMatrix3x3<float>::identity, IdentityMatrix3x3<float>::identity + 9, out);
}
void ScalerMatrix3x3(float out[9], SXMediaPlayerEnums::CardinalRotation, float, float, float, float) {
    std::copy(IdentityMatrix3x3<float>::identity, IdentityMatrix3x3<float>::identity + 9, out);
}

SXMediaScalerKilPipeline::~SXMediaScalerKilPipeline() {
    for (auto& entry : pipelines_)
        kil_pipeline_destroy(entry.second);
}

int SXMediaScalerKilPipeline::process(SXMediaPlayerEnums::CardinalRotation, float, float, SXMediaPlayerImage*,
                                      SXMediaPlayerImage*) {
    return ERROR_UNIMPLEMENTED;
}

int SXMediaScalerKilPipeline::getPipeline(SXMediaPlayerImage*, SXMediaPlayerImage*, kil_pipeline**, int32_t*) {
    return ERROR_INVALID_OBJECT;
}

SXMediaPlayerImageScaler::SXMediaPlayerImageScaler(SXMediaPlayerRendererVisual* renderer,
                                                   SXMediaPlayerEnums::RenderQuality quality)
    : SXMediaPlayerHoldingStage(renderer), renderQuality_(quality) {}

SXMediaPlayerImageScaler::~SXMediaPlayerImageScaler() = default;

bool SXMediaPlayerImageScaler::IsValid() const {
    return SXMediaPlayerHoldingStage::IsValid();
}

SXMediaPlayerError::Type SXMediaPlayerImageScaler::QueueImage(SXMediaPlayerImage* image) {
    return HoldImage(image);
}

SXMediaPlayerError::Type SXMediaPlayerImageScaler::Cancel(const std::set<std::string>& guids) {
    return CancelKeys(guids);
}

SXMediaPlayerError::Type SXMediaPlayerImageScaler::ScaleImagesSync(SXMediaPlayerPlayListRenderInfoVisualSync*) {
    return ERROR_UNIMPLEMENTED;
}

bool SXMediaPlayerImageScaler::ScaledSize(unsigned int, unsigned int, double, double, unsigned int*, unsigned int*) {
    return false;
}

bool SXMediaPlayerImageScaler::IsTrivialFactor(double factor) {
    return factor > 0.999999999 && factor < 1.000000001;
}

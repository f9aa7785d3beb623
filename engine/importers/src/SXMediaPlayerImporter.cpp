#include "kavro/importers/SXMediaPlayerImporter.h"

using namespace SXMediaPlayerError;

SXMediaPlayerImporter::SXMediaPlayerImporter(SXMediaPlayerRendererVisual* renderer, const std::string& entryGUID,
                                             const std::string& fileName, SXMediaPlayerEnums::RenderQuality quality,
                                             int32_t specific)
    : SXMediaPlayerRendererVisualMember(renderer),
      fileName_(fileName),
      entryGUID_(entryGUID),
      renderQuality_(quality),
      specific_(specific) {
    valid_ = true;
}

SXMediaPlayerImporter::SXMediaPlayerImporter(SXMediaPlayerImageManager* images,
                                             SXMediaPlayerSampleBufferManager* samples, const std::string& entryGUID,
                                             const std::string& fileName, SXMediaPlayerEnums::RenderQuality quality,
                                             int32_t specific)
    : SXMediaPlayerImageManagerDependent(images),
      SXMediaPlayerSampleBufferManagerDependent(samples),
      fileName_(fileName),
      entryGUID_(entryGUID),
      renderQuality_(quality),
      specific_(specific) {
    valid_ = true;
}

SXMediaPlayerImporterAsync::SXMediaPlayerImporterAsync(SXMediaPlayerRendererVisual* renderer,
                                                       const std::string& entryGUID, const std::string& fileName,
                                                       SXMediaPlayerEnums::RenderQuality quality, int32_t specific)
    : SXMediaPlayerImporter(renderer, entryGUID, fileName, quality, specific), asyncValid_(valid_) {}

SXMediaPlayerImporterAsync::SXMediaPlayerImporterAsync(SXMediaPlayerImageManager* images,
                                                       SXMediaPlayerSampleBufferManager* samples,
                                                       const std::string& entryGUID, const std::string& fileName,
                                                       SXMediaPlayerEnums::RenderQuality quality, int32_t specific)
    : SXMediaPlayerImporter(images, samples, entryGUID, fileName, quality, specific), asyncValid_(valid_) {}

SXMediaPlayerError::Type SXMediaPlayerImporterAsync::DeriveScalingFactors(SXMediaPlayerEnums::Resolution, double,
                                                                          double, double*, double*) {
    return ERROR_UNIMPLEMENTED;
}

SXMediaPlayerError::Type SXMediaPlayerImporterAsync::PumpDecoder(unsigned int) {
    return ERROR_UNIMPLEMENTED;
}

SXMediaPlayerImporterPseudoSync::SXMediaPlayerImporterPseudoSync(SXMediaPlayerRendererVisual* renderer,
                                                                 const std::string& entryGUID,
                                                                 const std::string& fileName,
                                                                 SXMediaPlayerEnums::RenderQuality quality,
                                                                 int32_t specific)
    : SXMediaPlayerImporter(renderer, entryGUID, fileName, quality, specific), pseudoSyncValid_(valid_) {}

SXMediaPlayerImporterPseudoSync::SXMediaPlayerImporterPseudoSync(
    SXMediaPlayerImageManager* images, SXMediaPlayerSampleBufferManager* samples, const std::string& entryGUID,
    const std::string& fileName, SXMediaPlayerEnums::RenderQuality quality, int32_t specific)
    : SXMediaPlayerImporter(images, samples, entryGUID, fileName, quality, specific), pseudoSyncValid_(valid_) {}

SXMediaPlayerError::Type SXMediaPlayerImporterPseudoSync::PreparePseudoSync(unsigned int,
                                                                            SXMediaPlayerEnums::ColorSpace,
                                                                            SXMediaPlayerEnums::ColorSpace,
                                                                            SXMediaPlayerEnums::BitDepth,
                                                                            SXMediaPlayerEnums::Resolution, bool) {
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerImporterPseudoSync::DeriveScalingFactors(SXMediaPlayerEnums::Resolution, double,
                                                                               double, double*, double*) {
    return ERROR_UNIMPLEMENTED;
}

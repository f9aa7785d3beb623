// Compiled into every program that links the engine: installs the
// optical-flow generator, with its class-level operations, as the pixel-
// generator stage's before main.
#include <memory>

#include "kavro/importers/SXMediaPlayerImporterManager.h"
#include "kavro/render/SXMediaPlayerRenderStages.h"
#include "kavro/retiming/SXMediaPlayerPixelGenerator.h"

namespace {

struct RenderStageInstaller {
    RenderStageInstaller() {
        SXMediaPlayerRenderStages::Retiming part{};
        // The import stage a renderer holds is the importers' manager.
        part.makeOpticalFlow = [](SXMediaPlayerRenderImportStage* importers, SXMediaPlayerRendererVisual* renderer) {
            return std::unique_ptr<SXMediaPlayerRenderPixelGenerator>(
                std::make_unique<SXMediaPlayerPixelGeneratorOpticalFlowSync>(
                    static_cast<SXMediaPlayerImporterManager*>(importers), renderer));
        };
        part.acquireStatics = &SXMediaPlayerPixelGeneratorOpticalFlow::AcquireStatics;
        part.releaseStatics = &SXMediaPlayerPixelGeneratorOpticalFlow::ReleaseStatics;
        SXMediaPlayerRenderStages::Install(part);
    }
} installer;

}  // namespace

// Compiled into every program that links the engine: installs the title
// stage as the visual renderers' before main.
#include "kavro/render/SXMediaPlayerRenderStages.h"
#include "kavro/titles/SXMediaPlayerTitleGeneratorManager.h"

namespace {

struct RenderStageInstaller {
    RenderStageInstaller() {
        SXMediaPlayerRenderStages::Titles part{};
        part.make = &SXMediaPlayerRenderStages::Make<SXMediaPlayerRenderTitleStage, SXMediaPlayerTitleGeneratorManager,
                                                     SXMediaPlayerRendererVisual*>;
        SXMediaPlayerRenderStages::Install(part);
    }
} installer;

}  // namespace

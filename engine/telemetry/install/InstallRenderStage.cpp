// Compiled into every program that links the engine: installs the
// telemetry-overlay stage as the visual renderers' before main.
#include "kavro/render/SXMediaPlayerRenderStages.h"
#include "kavro/telemetry/SXMediaPlayerTelemetryRendererManager.h"

namespace {

struct RenderStageInstaller {
    RenderStageInstaller() {
        SXMediaPlayerRenderStages::Telemetry part{};
        part.make =
            &SXMediaPlayerRenderStages::Make<SXMediaPlayerRenderTelemetryStage, SXMediaPlayerTelemetryRendererManager,
                                             SXMediaPlayerRendererVisual*>;
        SXMediaPlayerRenderStages::Install(part);
    }
} installer;

}  // namespace

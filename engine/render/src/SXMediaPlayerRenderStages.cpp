/*
 * Gives the five static stage tables their single storage; the renderers read them through getters
 * such as GetImporters and call entries with CallOr.
 */
#include "kavro/render/SXMediaPlayerRenderStages.h"

// Zero-initialised at load time, before any installer runs.
SXMediaPlayerRenderStages::Importers SXMediaPlayerRenderStages::importers_;
SXMediaPlayerRenderStages::Titles SXMediaPlayerRenderStages::titles_;
SXMediaPlayerRenderStages::Telemetry SXMediaPlayerRenderStages::telemetry_;
SXMediaPlayerRenderStages::Looks SXMediaPlayerRenderStages::looks_;
SXMediaPlayerRenderStages::Retiming SXMediaPlayerRenderStages::retiming_;

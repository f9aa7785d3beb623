// The pixel-generator stage: computes images (optical-flow in-between
// frames) on the synchronous path only. It is never started: StartUpAsync
// and ShutDownAsync answer 21. The class-level statics hold nothing yet.
#pragma once

#include "kavro/render/SXMediaPlayerAsyncManager.h"

class SXMediaPlayerImporterManager;
class SXMediaPlayerRendererVisual;

class SXMediaPlayerPixelGeneratorManager : public SXMediaPlayerAsyncManager {
public:
    using Status = SXMediaPlayerError::Type;

    SXMediaPlayerPixelGeneratorManager(SXMediaPlayerRendererVisual* renderer, SXMediaPlayerImporterManager* importers)
        : renderer_(renderer), importers_(importers) {}

    // Returns: 21 (the stage has no thread).
    Status StartUpAsync() override { return SXMediaPlayerError::ERROR_UNIMPLEMENTED; }
    Status ShutDownAsync(bool) override { return SXMediaPlayerError::ERROR_UNIMPLEMENTED; }

    SXMediaPlayerRendererVisual* GetRendererVisual() const { return renderer_; }
    SXMediaPlayerImporterManager* GetImporterManager() const { return importers_; }

    // Returns: 0.
    static Status AcquireStatics() { return SXMediaPlayerError::ERROR_OKAY; }
    static Status ReleaseStatics() { return SXMediaPlayerError::ERROR_OKAY; }

private:
    SXMediaPlayerRendererVisual* const renderer_;    // not owned
    SXMediaPlayerImporterManager* const importers_;  // not owned
};

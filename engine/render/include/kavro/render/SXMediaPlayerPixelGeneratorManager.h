// The pixel-generator stage: computes, on the synchronous render path only,
// the images of a frame's pixel-generator nodes (the optical-flow in-between
// frames of slow motion) with one generator object per playlist entry. It
// has the shape of an asynchronous stage but no thread: the renderer never
// starts it, and its asynchronous operations answer 21.
//
// Each GetImagesSync folds the record's resolution into the node's scale
// (DeriveRenderResolutions), asks the entry's generator for the node's
// images, and afterwards deletes every cached generator that the call did
// not use with success, so the cache holds only the entries of the last
// rendered frame.
//
// Ownership: the cache owns its generators; the importer manager and the
// renderer are lent. Threading: one synchronous render at a time; the cache
// lock is held for the whole of GetImagesSync, the record's lock inside it.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "kavro/playlist/SXMediaPlayerEnums.h"
#include "kavro/playlist/SXMediaPlayerPlayListRenderInfoVisualNode.h"
#include "kavro/render/SXMediaPlayerAsyncManager.h"

class SXMediaPlayerImage;
class SXMediaPlayerRenderImportStage;
class SXMediaPlayerRenderPixelGenerator;
class SXMediaPlayerPlayListRenderInfoVisualSync;
class SXMediaPlayerRendererVisual;

class SXMediaPlayerPixelGeneratorManager : public SXMediaPlayerAsyncManager {
public:
    using Status = SXMediaPlayerError::Type;
    using Requests = std::vector<SXMediaPlayerPlayListRenderInfoVisualNodePixelGenerator*>;

    // A stage for the importer manager and the renderer (both lent); it
    // takes the renderer's render quality. Valid when both are given.
    SXMediaPlayerPixelGeneratorManager(SXMediaPlayerRenderImportStage* importers,
                                       SXMediaPlayerRendererVisual* renderer);
    // ShutDownSyncPixelGenerators.
    ~SXMediaPlayerPixelGeneratorManager() override;

    bool IsValid() const override;

    // Generates the images of the record's pixel-generator nodes. Returns:
    // the code of the last node that reached generation (0 when none did);
    // 1 when the stage or the record is not valid; 2 for a null record.
    Status GetImagesSync(SXMediaPlayerPlayListRenderInfoVisualSync* record);
    // Deletes every cached generator. Returns: 0; 1 when not valid.
    Status ShutDownSyncPixelGenerators();
    // Whether the importers accept the four-character code.
    bool SupportsFourcc(unsigned int code) const;

    // The stage has no thread. Returns: 21.
    Status StartUpAsync() override;
    Status ShutDownAsync(bool join) override;
    Status QueuePixelGenerationRequests(const Requests& requests);
    Status Cancel(const std::set<std::string>& keys);
    Status GetImageForWhiteBalance(SXMediaPlayerPlayListRenderInfoVisualNodePixelGenerator* node,
                                   SXMediaPlayerEnums::ColorSpace colorSpace, SXMediaPlayerEnums::BitDepth bitDepth,
                                   SXMediaPlayerEnums::Resolution resolution, SXMediaPlayerImage* image,
                                   SXMediaPlayerEnums::ImageTypes type, bool flag);

    // Class-level start-up and clean-up of the generators. Returns: the
    // optical-flow generator's result; 0.
    static Status AcquireStatics();
    static Status ReleaseStatics();

    // Entry GUID texts with a cached generator, for statistics and tests.
    std::set<std::string> GeneratorKeys();

    SXMediaPlayerRendererVisual* GetRendererVisual() const { return renderer_; }
    SXMediaPlayerRenderImportStage* GetImporterManager() const { return importers_; }

private:
    SXMediaPlayerRenderImportStage* const importers_;  // not owned
    SXMediaPlayerRendererVisual* const renderer_;    // not owned
    std::mutex cacheLock_;                           // guards generators_
    std::map<std::string, std::unique_ptr<SXMediaPlayerRenderPixelGenerator>> generators_;
    const SXMediaPlayerEnums::RenderQuality renderQuality_;
};

/*
 * Runs the pixel generators for a render record on the calling thread and caches them by entry
 * GUID from one call to the next. GetImagesSync finds or makes a generator for each generator
 * node, folds the record's resolution into the node's scale and asks for the images. Generators
 * that produced nothing in that call are then dropped. The cache is guarded by cacheLock_, and the
 * asynchronous operations answer ERROR_UNIMPLEMENTED.
 */
#include "kavro/render/SXMediaPlayerPixelGeneratorManager.h"

#include "kavro/playlist/SXMediaPlayerPlayListRenderInfoVisual.h"
#include "kavro/render/SXMediaPlayerRenderStages.h"
#include "kavro/render/SXMediaPlayerRendererVisual.h"

using namespace SXMediaPlayerError;
using Stages = SXMediaPlayerRenderStages;
namespace E = SXMediaPlayerEnums;

using GeneratorNode = SXMediaPlayerPlayListRenderInfoVisualNodePixelGeneratorSync;

// A null renderer is tolerated here: the quality becomes RENDERQUALITY_NONE and IsValid reports
// false.
SXMediaPlayerPixelGeneratorManager::SXMediaPlayerPixelGeneratorManager(SXMediaPlayerRenderImportStage* importers,
                                                                       SXMediaPlayerRendererVisual* renderer)
    : importers_(importers),
      renderer_(renderer),
      renderQuality_(renderer != nullptr ? renderer->GetRenderQuality() : E::RENDERQUALITY_NONE) {}

SXMediaPlayerPixelGeneratorManager::~SXMediaPlayerPixelGeneratorManager() {
    ShutDownSyncPixelGenerators();
}

bool SXMediaPlayerPixelGeneratorManager::IsValid() const {
    return importers_ != nullptr && renderer_ != nullptr && SXMediaPlayerAsyncManager::IsValid();
}

SXMediaPlayerError::Type SXMediaPlayerPixelGeneratorManager::GetImagesSync(
    SXMediaPlayerPlayListRenderInfoVisualSync* record) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    if (record == nullptr)
        return ERROR_INVALID_ARG;
    // The cache lock is taken before the record's lock and both are held to the end. Other code
    // that needs both must take them in this order, or two threads could each wait for the other.
    std::lock_guard<std::mutex> cache(cacheLock_);
    if (!record->initialised)
        return ERROR_INVALID_OBJECT;
    SXMediaPlayerPlayListRenderInfoVisual::ScopedLock held(record);
    Status result = ERROR_OKAY;
    std::set<std::string> used;
    for (size_t index = 0; index < record->nodes.size(); ++index) {
        auto* node = dynamic_cast<GeneratorNode*>(record->nodes[index]);
        if (node == nullptr)
            continue;
        const std::string key = node->entryGUID.Get();
        auto found = generators_.find(key);
        if (found == generators_.end()) {
            // Only optical flow retiming nodes get a generator made here; a node of another kind
            // is skipped unless its key is already cached.
            if (node->generatorKind !=
                SXMediaPlayerPlayListRenderInfoVisualNodePixelGenerator::GeneratorKindOpticalFlowRetiming)
                continue;
            found = generators_
                        .emplace(key, Stages::CallOr(std::unique_ptr<SXMediaPlayerRenderPixelGenerator>(),
                                                     Stages::GetRetiming().makeOpticalFlow, importers_, renderer_))
                        .first;
        }
        SXMediaPlayerRenderPixelGenerator* generator = found->second.get();
        // The factory's result is cached even when it is null. Such a node is skipped, its key
        // never enters used, and the sweep below removes the entry so that the next call can try
        // again.
        if (generator == nullptr)
            continue;
        E::ColorSpace colorSpace{};
        E::BitDepth bitDepth{};
        E::Resolution resolution{};
        bool stereo = false;
        if (record->GetRenderColorSpace(&colorSpace) != ERROR_OKAY || record->GetBitDepth(&bitDepth) != ERROR_OKAY ||
            record->GetStereo(&stereo) != ERROR_OKAY || record->GetResolution(&resolution) != ERROR_OKAY)
            continue;
        // The record's resolution goes into the node's scale: the generator
        // works at full size and the scaler shrinks its images afterwards.
        E::Resolution folded = E::RESOLUTION_NONE;
        double scaleX = 0.0, scaleY = 0.0;
        result = SXMediaPlayerPlayListRenderInfoVisualNode::DeriveRenderResolutions(
            resolution, node->scaleX, node->scaleY, false, &folded, &scaleX, &scaleY);
        if (result != ERROR_OKAY)
            continue;
        // The node is updated before generation because GenerateSync receives it, and the new
        // scale stays in the node for the later scaling step.
        node->decodeResolution = folded;
        node->scaleX = scaleX;
        node->scaleY = scaleY;
        result = generator->GenerateSync(node, renderQuality_, colorSpace, bitDepth, folded, stereo);
        if (result != ERROR_OKAY)
            continue;
        used.insert(key);
    }
    // Keeps just the generators that succeeded in this call. If A and B are cached and only B
    // generates, A is destroyed, and a later record with A has to build it afresh. The iterator is
    // taken from erase, as the erased one is no longer valid.
    for (auto entry = generators_.begin(); entry != generators_.end();)
        entry = used.count(entry->first) != 0 ? std::next(entry) : generators_.erase(entry);
    return result;
}

// Destroys the cached generators under the cache lock, so it waits for a GetImagesSync in
// progress. The manager stays usable, and later calls fill the cache again.
SXMediaPlayerError::Type SXMediaPlayerPixelGeneratorManager::ShutDownSyncPixelGenerators() {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    std::lock_guard<std::mutex> cache(cacheLock_);
    generators_.clear();
    return ERROR_OKAY;
}

bool SXMediaPlayerPixelGeneratorManager::SupportsFourcc(unsigned int code) const {
    return Stages::CallOr(false, Stages::GetImporters().supportsFourcc, code);
}

SXMediaPlayerError::Type SXMediaPlayerPixelGeneratorManager::StartUpAsync() {
    return ERROR_UNIMPLEMENTED;
}

SXMediaPlayerError::Type SXMediaPlayerPixelGeneratorManager::ShutDownAsync(bool) {
    return ERROR_UNIMPLEMENTED;
}

SXMediaPlayerError::Type SXMediaPlayerPixelGeneratorManager::QueuePixelGenerationRequests(const Requests&) {
    return ERROR_UNIMPLEMENTED;
}

SXMediaPlayerError::Type SXMediaPlayerPixelGeneratorManager::Cancel(const std::set<std::string>&) {
    return ERROR_UNIMPLEMENTED;
}

SXMediaPlayerError::Type SXMediaPlayerPixelGeneratorManager::GetImageForWhiteBalance(
    SXMediaPlayerPlayListRenderInfoVisualNodePixelGenerator*, E::ColorSpace, E::BitDepth, E::Resolution,
    SXMediaPlayerImage*, E::ImageTypes, bool) {
    return ERROR_UNIMPLEMENTED;
}

SXMediaPlayerError::Type SXMediaPlayerPixelGeneratorManager::AcquireStatics() {
    return Stages::CallOr(ERROR_OP_FAILED, Stages::GetRetiming().acquireStatics);
}

SXMediaPlayerError::Type SXMediaPlayerPixelGeneratorManager::ReleaseStatics() {
    // The hook's result is dropped, so the caller gets ERROR_OKAY whatever it reports.
    Stages::CallOr(ERROR_OP_FAILED, Stages::GetRetiming().releaseStatics);
    return ERROR_OKAY;
}

// Returns a copy made under the lock, so the caller can walk the keys while other threads change
// the cache.
std::set<std::string> SXMediaPlayerPixelGeneratorManager::GeneratorKeys() {
    std::set<std::string> keys;
    std::lock_guard<std::mutex> cache(cacheLock_);
    for (const auto& entry : generators_)
        keys.insert(entry.first);
    return keys;
}

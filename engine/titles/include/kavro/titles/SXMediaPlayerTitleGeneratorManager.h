// The title stage: draws the title nodes of each frame into images.
//
// Asynchronously, title requests wait in a keyed queue; each post of the
// stage's semaphore makes its thread take the oldest request, draw the
// title (and, for stereo, a second image shifted by twice the parallax)
// into pool images and hand them to the renderer's image originator.
// Synchronously, GetImagesSync draws every title node of a sync record into
// the node's own images on the caller's thread.
//
// Both ways first look in the cache of pre-rendered titles that
// PrepareTitles fills (up to the maximum, 20 by default): each cached title
// is drawn once into an image 1.5 times its measured box, with copies at
// half and quarter resolution, and frames are cut out of it.
//
// Origins and parallax come from documents as doubles; a title whose
// origin or parallax (or the window cut from the cache) does not fit in a
// 32-bit integer draws nothing: the thread drops the request and the sync
// node answers 2.
//
// Ownership: the cache owns its image sets and their images until they go
// back to the pool (reset to 960 x 540). Lock order: the stage lock, the
// queue's mutex, the cancel lock; the cache operation lock before the
// record's lock, the cache data lock and the scratch lock.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "kavro/importers/SXMediaPlayerImporter.h"
#include "kavro/playlist/SXMediaPlayerPlayListRenderInfoVisualNode.h"
#include "kavro/render/SXMediaPlayerRenderStages.h"

class SXMediaPlayerImage;
class SXMediaPlayerImageSet;
class SXMediaPlayerPlayListRenderInfoVisualSync;
class SXMediaPlayerRendererVisual;

// The renderer it works for is the member base's (not owned).
class SXMediaPlayerTitleGeneratorManager : public SXMediaPlayerRendererVisualMember,
                                           public SXMediaPlayerRenderTitleStage {
public:
    using Status = SXMediaPlayerError::Type;
    using Request = SXMediaPlayerPlayListRenderInfoVisualNodeTitle::RenderProperties;
    using Requests = std::vector<Request>;
    // Title identity (GUID text) to its pre-rendered images.
    using Cache = std::map<std::string, std::unique_ptr<SXMediaPlayerImageSet>>;

    // The cache image keys: (resolution << 16) + 2.
    static constexpr unsigned int CacheKey(unsigned int resolution) { return (resolution << 16) + 2; }
    static constexpr unsigned int kDefaultMaxPrerenderedTitles = 20;

    // A stopped stage of the renderer (not owned).
    explicit SXMediaPlayerTitleGeneratorManager(SXMediaPlayerRendererVisual* renderer);
    ~SXMediaPlayerTitleGeneratorManager() override;

    // Returns: 0; 1 when not valid; 15 when not running.
    Status ShutDownAsync(bool join) override;

    // Queues copies of the requests in order; does not wake the thread.
    // Returns: 0 (also for none); 1; 15 while stopped; 5 at the first request
    // whose key is queued already (those after it are not queued).
    Status QueueGenerationRequests(const Requests& requests) override;
    // Drops the queued requests of the keys and remembers the keys so that
    // an image being drawn for one of them is dropped. Returns: 0; 1; 15.
    Status Cancel(const std::set<std::string>& keys) override;

    // Draws every title node of the record into its images. Returns: the
    // last handled node's code (0 when none); 1 when the stage or the
    // record is not valid; 2 for null.
    Status GetImagesSync(SXMediaPlayerPlayListRenderInfoVisualSync* record) override;

    // Pre-renders the playlist's titles up to the maximum. Returns: 0; 1;
    // the renderer's failure to build the pre-render record.
    Status PrepareTitles() override;
    // Returns 0; 1 when not valid.
    Status ClearTitles() override;
    Status ClearTitle(const std::string& titleKey) override;
    Status SetMaxPrerenderedTitles(unsigned int count) override;
    // Returns: 0; 1; 2 for null.
    Status GetMaxPrerenderedTitles(unsigned int* count) override;

    // The number of cached titles (for tests and diagnostics).
    size_t CachedTitleCount();
    // The size of a cached title's image under an image key (CacheKey).
    // Returns: 0; 2 for null; 24 when the title or the key is not cached.
    Status GetCachedImageDimensions(const std::string& titleKey, unsigned int imageKey, unsigned int* width,
                                    unsigned int* height);

protected:
    std::unique_ptr<SXMediaPlayerAsyncManagerMainThreadData> CreateMainThreadData() override;

private:
    void ClearCacheEntries(const std::string* only);

    Cache cache_;  // guarded by cacheDataLock_
    std::mutex cacheOperationLock_;
    std::mutex cacheDataLock_;
    std::mutex scratchLock_;
    SXMediaPlayerImage* scratch_ = nullptr;  // from the pool on first use; guarded by scratchLock_
    std::atomic<unsigned int> maxPrerendered_{kDefaultMaxPrerenderedTitles};
};

// The telemetry-overlay stage: draws the gauges of each frame's overlay
// nodes into transparent images of the frame's size (two, alike, for a
// stereo frame) and hands them on.
//
// Synchronously, GetImagesSync fills every overlay node of a sync record on
// the caller's thread. At playback quality (2) it keeps the full-size image
// of each overlay it drew, keyed by the overlay entry's change stamp, and
// copies it into later frames of forward playback whose clip time lies
// strictly within the refresh threshold (200 ms at first) after the drawn
// one; an image not used by the latest record is dropped.
//
// Asynchronously, requests wait in a keyed queue; each post of the stage's
// semaphore makes its thread take the oldest one, draw it (or, at playback
// quality, reuse its last image by the same rule, at any non-zero play
// speed) and hand the images to the renderer's image originator, tagged
// with the request's eye GUIDs. The thread keeps the play speed and the
// threshold it was started with.
//
// Ownership: cached images, the scratch image and the thread's last image
// are pool images the stage owns until they go back to the pool. Lock
// order: the record's lock, the scratch lock, the cache lock; the overlay
// entries' process-wide lock is taken inside while drawing. The stage lock
// before the queue's and the cancelled keys' locks.
#pragma once

#include <atomic>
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
class SXMediaPlayerPlayListRenderInfoVisualSync;
class SXMediaPlayerRendererVisual;

// The renderer it works for is the member base's (not owned).
class SXMediaPlayerTelemetryRendererManager : public SXMediaPlayerRendererVisualMember,
                                              public SXMediaPlayerRenderTelemetryStage {
public:
    using Status = SXMediaPlayerError::Type;
    using Request = SXMediaPlayerPlayListRenderInfoVisualNodeTelemetryOverlay::RenderProperties;
    using Requests = std::vector<Request>;

    // A cached overlay: the clip time it was drawn at and its full-size
    // image (from the pool, owned by the cache).
    struct TelemetryImageMapObject {
        unsigned int time = 0;
        SXMediaPlayerImage* image = nullptr;
    };

    static constexpr unsigned int kDefaultRefreshThresholdMilliseconds = 200;

    // A stopped stage of the renderer (not owned); reads its render quality.
    explicit SXMediaPlayerTelemetryRendererManager(SXMediaPlayerRendererVisual* renderer);
    // Stops the stage, empties the cache and gives back the scratch image.
    ~SXMediaPlayerTelemetryRendererManager() override;

    // Returns: 0; 1 when not valid; 15 when not running.
    Status ShutDownAsync(bool join) override;

    // Queues copies of the requests in order; does not wake the thread.
    // Returns: 0 (also for none); 1; 15 while stopped; 5 at the first request
    // whose key is queued already (those after it are not queued).
    Status QueueGenerationRequests(const Requests& requests) override;
    // Drops the queued requests of the keys and remembers the keys so that
    // an image being drawn for one of them is dropped. Returns: 0; 1; 15.
    Status Cancel(const std::set<std::string>& keys) override;

    // Draws (or copies from the cache) every overlay node of the record into
    // its images. Returns: the last handled node's code (0 when none): 5 for
    // a node without an overlay entry or an unreadable record, 21 for a
    // colour space other than 6, 8 when two nodes' drawings of one stamp
    // meet in the cache; 1 when the stage or the record is not valid; 2 for
    // null.
    Status GetImagesSync(SXMediaPlayerPlayListRenderInfoVisualSync* record) override;

    // Used at once by the synchronous path, by the thread from its next
    // start. Returns: 0; 1 when not valid.
    Status SetPlaySpeed(int speed) override;
    int GetPlaySpeed() const { return playSpeed_.load(); }
    Status SetTelemetryRenderRefreshThresholdMilliseconds(unsigned int milliseconds);
    // Gives every cached image back. Returns: 0; 1 when not valid.
    Status ClearCache();

    // The number of cached overlays (for tests and diagnostics).
    size_t CachedOverlayCount();

protected:
    std::unique_ptr<SXMediaPlayerAsyncManagerMainThreadData> CreateMainThreadData() override;

private:
    // Fills one node; `used` collects the stamps the record used.
    Status FillNode(SXMediaPlayerPlayListRenderInfoVisualSync* record,
                    SXMediaPlayerPlayListRenderInfoVisualNodeTelemetryOverlaySync* node, std::set<std::string>* used);

    const SXMediaPlayerEnums::RenderQuality renderQuality_;
    std::mutex cacheLock_;
    std::map<std::string, TelemetryImageMapObject> cache_;  // guarded by cacheLock_
    std::mutex scratchLock_;
    SXMediaPlayerImage* scratch_ = nullptr;  // from the pool on first use; guarded by scratchLock_
    std::atomic<unsigned int> refreshThreshold_{kDefaultRefreshThresholdMilliseconds};
    std::atomic<int> playSpeed_{0};
};

// The effect stage: applies the camera's look to the images of clips whose
// frames come from another importer but whose importer user data is the
// intermediate codec's (it carries the clip's look model). Images of clips
// with the codec's own code pass it by.
//
// Two independent paths, each with its own effect cache keyed by the
// playlist entry's GUID text, so one effect serves every frame of an entry:
// - asynchronous: router C queues images carrying exactly one effect
//   property (QueueImage) and pumps once per image; the stage's thread
//   reuses the entry's cached effect while Matches or
//   RefreshEffectProperties accept the image (else builds a new one), runs
//   it into a pool image that takes over the input's identity, and hands
//   that to router D. After every wake-up that found work the cached
//   effects age by one step; an effect unused for ten steps after the one
//   that followed its last use is dropped.
// - synchronous: FilterImagesSync replaces, in place, the images of the
//   video nodes of a synchronous render record whose user data is the
//   codec's and whose code is not; the cache keeps only the effects used by
//   the pass.
//
// Ownership: a queued image is the stage's; every image taken from the queue
// ends in router D or back in the image pool, and its effect property is
// deleted after use or handed on with the image's identity. The caches own
// their effects. Threading: QueueImage, Cancel and Pump come from other
// stages' threads, FilterImagesSync and ShutDownSyncEffects from the
// synchronous renderer. Lock order: the stage lock, the queue's lock, the
// cancelled-key lock; the thread holds its cache lock while it builds and
// runs an effect and never together with the cancelled-key lock. The
// synchronous pass holds its cache lock, then the record's lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "kavro/render/SXMediaPlayerAsyncManager.h"

class SXMediaPlayerEffect;
class SXMediaPlayerImage;
class SXMediaPlayerPlayListRenderInfoVisualSync;
class SXMediaPlayerRendererVisual;

class SXMediaPlayerEffectManager : public SXMediaPlayerAsyncManager {
public:
    using Status = SXMediaPlayerError::Type;

    // Idle ageing steps an unused effect survives, times the idle multiplier.
    static constexpr uint32_t kIdleSteps = 10;

    // A stopped stage of the renderer (not owned; may be null, and then the
    // stage is not valid).
    explicit SXMediaPlayerEffectManager(SXMediaPlayerRendererVisual* renderer);
    // ShutDownSyncEffects, then ShutDownAsync(true).
    ~SXMediaPlayerEffectManager() override;

    bool IsValid() const override;

    // Starts the thread with an empty asynchronous cache. Returns: 0; 1 when
    // not valid; 18 when started; 5 when the thread's data or the thread
    // cannot be made.
    Status StartUpAsync() override;
    // Stops the thread (always joined), deletes the asynchronous cache's
    // effects and gives the queued images back to the pool. Returns: 0; 1
    // when not valid; 15 when not running.
    Status ShutDownAsync(bool join) override;
    // Deletes the synchronous cache's effects. Returns: 0; 1 when not valid.
    Status ShutDownSyncEffects();

    // Queues a pipeline image; does not wake the thread. Returns: 0 (the
    // stage owns it); 1 when not valid or without data of this stage; 2 for
    // null or an image that is not a pipeline image; 15 while stopped; 5
    // when an image with its key is queued. On any code but 0 the caller
    // keeps the image.
    Status QueueImage(SXMediaPlayerImage* image);
    // Gives the queued images of the keys back to the pool and remembers the
    // keys, so that the thread drops such an image it is processing now.
    // Returns: 0; 1; 15.
    Status Cancel(const std::set<std::string>& keys);
    // Filters the images of the record's video nodes in place (see above).
    // Returns: 0 (also for null); 1 when the stage or the record is not
    // valid; 21 for an effect of another kind; 5 when the look effect cannot
    // be made or cached; the first failing image operation's code.
    Status FilterImagesSync(SXMediaPlayerPlayListRenderInfoVisualSync* record);

    // Views of the caches for statistics and tests.
    // Entry GUID texts cached now (the asynchronous one: empty while
    // stopped).
    std::set<std::string> AsyncEffectKeys();
    std::set<std::string> SyncEffectKeys();
    // The cached effect's idle counter. Returns: false when none is cached.
    bool GetAsyncEffectIdleCounter(const std::string& key, uint32_t* count);
    // The number of effects the stage has built since construction.
    uint64_t NumEffectsBuilt() const;

protected:
    std::unique_ptr<SXMediaPlayerAsyncManagerMainThreadData> CreateMainThreadData() override;

private:
    SXMediaPlayerRendererVisual* const renderer_;  // not owned
    std::mutex syncLock_;                          // guards syncEffects_
    std::map<std::string, std::unique_ptr<SXMediaPlayerEffect>> syncEffects_;
    const uint32_t idleMultiplier_ = 1;
    std::atomic<uint64_t> built_{0};  // counted by both paths
};

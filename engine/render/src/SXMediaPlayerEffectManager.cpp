/*
 * Runs look effects on images in two ways that share RunEffect but not their caches. On the async
 * path, queued images are filtered one per unit of work and sent on through the renderer; on the
 * sync path, FilterImagesSync walks a record and swaps the images in its nodes on the caller's
 * thread. Both keep one effect per playlist entry GUID and rebuild it when it can neither match
 * nor refresh. The async cache lives in the thread data and drops effects that stay idle; the sync
 * cache lives in the manager and is pruned as a pass goes on.
 */
#include "kavro/render/SXMediaPlayerEffectManager.h"

#include <vector>

#include "SXMediaPlayerCancellableImageQueue.h"
#include "kavro/playlist/SXMediaPlayerCrossPlatformGUID.h"
#include "kavro/playlist/SXMediaPlayerEffectProperty.h"
#include "kavro/playlist/SXMediaPlayerPlayListRenderInfoTimeMapper.h"
#include "kavro/playlist/SXMediaPlayerPlayListRenderInfoVisual.h"
#include "kavro/render/SXMediaPlayerEffect.h"
#include "kavro/render/SXMediaPlayerImageAsyncPipeline.h"
#include "kavro/render/SXMediaPlayerRenderStages.h"
#include "kavro/render/SXMediaPlayerRendererVisual.h"
#include "kavro/serialization/SXMediaPlayerImporterUserData.h"

using namespace SXMediaPlayerError;
using Status = SXMediaPlayerError::Type;

namespace {

using EffectCache = std::map<std::string, std::unique_ptr<SXMediaPlayerEffect>>;
using VideoNode = SXMediaPlayerPlayListRenderInfoVisualNodeVideoSync;

constexpr unsigned int kLookCode = SXMediaPlayerImporterUserDataSXHD::kCode;

// The codec's code in either byte order.
bool IsLookCode(unsigned int code) {
    return code == kLookCode || code == __builtin_bswap32(kLookCode);
}

// Runs the effect on the input into a new pool image of its size that takes
// over the input's identity; the input then goes back to the pool. On
// success *output holds the new image and *input is null; on failure
// *output is what was acquired (null or an image the caller gives back) and
// *input is null once it was handed back. Returns: 0; the failing step's
// code.
Status RunEffect(SXMediaPlayerRendererVisual* renderer, SXMediaPlayerEffect* effect, SXMediaPlayerImage** input,
                 IFPlaylistRenderUtility* utility, SXMediaPlayerImage** output) {
    unsigned int width = 0, height = 0;
    Status result = (*input)->GetDimensions(&width, &height);
    if (result == ERROR_OKAY)
        result = renderer->AcquireAvailableImage(output, width, height);
    // An acquire that reports success without an image is turned into a failure here, so the calls
    // below can dereference *output.
    if (result == ERROR_OKAY && *output == nullptr)
        result = ERROR_OP_FAILED;
    if (result == ERROR_OKAY)
        result = (*output)->Alloc(*input);
    if (result == ERROR_OKAY)
        result = effect->Process(*input, *output, utility);
    // Only a successful run resets the counter, so an async effect that keeps failing ages out of
    // the cache.
    if (result == ERROR_OKAY)
        effect->SetIdleCounter(0);
    if (result == ERROR_OKAY)
        result = (*output)->AssumeIdentity(*input);
    if (result == ERROR_OKAY) {
        // The pointer is nulled even when ReleaseImage reports an error, so the caller does not
        // hand the same image back twice. The result is then a failure with *input null and
        // *output set.
        result = renderer->ReleaseImage(*input);
        *input = nullptr;
    }
    return result;
}

// The properties an image handed over, deleted when the guard goes.
class OwnedProperties {
public:
    OwnedProperties() = default;
    OwnedProperties(const OwnedProperties&) = delete;
    OwnedProperties& operator=(const OwnedProperties&) = delete;
    ~OwnedProperties() {
        for (SXMediaPlayerEffectProperty* property : properties)
            delete property;
    }
    SXMediaPlayerImageAsyncPipeline::EffectProperties properties;
};

// Worker side of the stage: a queue of images and a cache of effects. The worker filters and ages
// while other threads may queue, cancel or read the cache, which is why each access to effects_
// takes cacheLock_.
class EffectThreadData : public SXMediaPlayerAsyncManagerMainThreadData {
public:
    EffectThreadData(SXMediaPlayerRendererVisual* renderer, uint32_t idleMultiplier, std::atomic<uint64_t>* built)
        : renderer_(renderer), idleLimit_(SXMediaPlayerEffectManager::kIdleSteps * idleMultiplier), built_(built) {}

    Status Queue(SXMediaPlayerImageAsyncPipeline* image) { return images_.Queue(image); }
    void Cancel(const std::set<std::string>& keys) { images_.Cancel(keys); }

    std::set<std::string> Keys() {
        std::set<std::string> keys;
        std::lock_guard<std::mutex> cache(cacheLock_);
        for (const auto& entry : effects_)
            keys.insert(entry.first);
        return keys;
    }

    bool IdleCounter(const std::string& key, uint32_t* count) {
        std::lock_guard<std::mutex> cache(cacheLock_);
        auto found = effects_.find(key);
        if (found == effects_.end())
            return false;
        *count = found->second->GetIdleCounter();
        return true;
    }

protected:
    void DoUnitOfWork() override {
        // An empty queue ends the unit before Age, so idleness is counted in units that found the
        // queue filled, not in time.
        if (images_.Empty())
            return;
        SXMediaPlayerImageAsyncPipeline* taken = images_.TakeFront();
        if (taken != nullptr && renderer_ != nullptr) {
            // Whatever these two still hold at the end goes to GiveBack. After full success both
            // are null: Filter has released the input and the router has taken the output. If the
            // effect fails midway, both are still set.
            SXMediaPlayerImage* input = taken;
            SXMediaPlayerImage* output = nullptr;
            if (Filter(taken, &input, &output) == ERROR_OKAY) {
                // A cancel may have arrived while the effect was running, so the result is checked
                // before it is routed; null means it was dropped.
                output = images_.DropIfCancelled(output);
                if (output != nullptr && renderer_->ImageRouterD(output) == ERROR_OKAY)
                    output = nullptr;
            }
            images_.GiveBack(input);
            images_.GiveBack(output);
        }
        // Called after Filter has returned, because both take cacheLock_ and one thread cannot
        // lock a std::mutex twice.
        Age();
    }

private:
    // Runs the entry's effect on the image (see RunEffect for what *input
    // and *output hold afterwards). Returns: 0; 21 for other than one
    // property or one of no look kind; 5 when the look effect cannot be made
    // or cached; the failing step's code.
    Status Filter(SXMediaPlayerImageAsyncPipeline* image, SXMediaPlayerImage** input, SXMediaPlayerImage** output) {
        std::lock_guard<std::mutex> cache(cacheLock_);
        // The image hands its properties over; they are deleted after use
        // whatever happens (the output takes over the image's identity
        // without them).
        OwnedProperties owned;
        unsigned int width = 0, height = 0, entryFrame = 0;
        Status result = image->GetPlayListEntryGUID(&entryGUID_);
        if (result == ERROR_OKAY)
            result = image->GetEffectPropertyVector(&owned.properties);
        // Exactly one property can be applied: none or two give ERROR_UNIMPLEMENTED, and the guard
        // still deletes what was handed over.
        if (result == ERROR_OKAY && owned.properties.size() != 1)
            result = ERROR_UNIMPLEMENTED;
        if (result == ERROR_OKAY)
            result = image->GetDimensions(&width, &height);
        if (result == ERROR_OKAY)
            result = image->GetEntryFrameIndex(&entryFrame);
        if (result == ERROR_OKAY)
            result = image->GetTimeMapper(&timeMapper_);
        if (result != ERROR_OKAY)
            return result;
        SXMediaPlayerEffectProperty* property = owned.properties.front();
        const std::string key = entryGUID_.Get();
        auto found = effects_.find(key);
        // A cached effect is kept if it matches the image and property, or if it can refresh
        // itself to them. Only when both fail is it erased; found is then set to end() so that the
        // block below builds a new one under the same key.
        if (found != effects_.end() && !found->second->Matches(image, property) &&
            !found->second->RefreshEffectProperties(image, property)) {
            effects_.erase(found);
            found = effects_.end();
        }
        if (found == effects_.end()) {
            if (property->GetFourCC() != kLookCode)
                return ERROR_UNIMPLEMENTED;
            // Null also for a property of another class than the look's.
            std::unique_ptr<SXMediaPlayerEffect> effect(
                SXMediaPlayerRenderStages::CallOr<SXMediaPlayerRenderLookEffect*>(
                    nullptr, SXMediaPlayerRenderStages::GetLooks().make, image, property));
            if (!effect)
                return ERROR_OP_FAILED;
            found = effects_.emplace(key, std::move(effect)).first;
            ++*built_;
        }
        return RunEffect(renderer_, found->second.get(), input, &timeMapper_, output);
    }

    // One ageing step: every cached effect grows one step idler; one past
    // the limit is dropped.
    void Age() {
        std::lock_guard<std::mutex> cache(cacheLock_);
        // With a limit of 3, an entry whose counter comes back as 3 stays and one at 4 goes. erase
        // returns the next entry, so the loop has no increment of its own.
        for (auto entry = effects_.begin(); entry != effects_.end();)
            entry = entry->second->IncrementIdleCounter() > idleLimit_ ? effects_.erase(entry) : std::next(entry);
    }

    SXMediaPlayerRendererVisual* const renderer_;  // not owned
    const uint32_t idleLimit_;
    // Points into the manager, so the total outlasts this object, and the manager must outlive it.
    std::atomic<uint64_t>* const built_;  // the stage's
    SXMediaPlayerCancellableImageQueue images_{renderer_};
    std::mutex cacheLock_;  // guards effects_
    EffectCache effects_;
    // The thread's own, kept from one image to the next.
    SXMediaPlayerCrossPlatformGUID entryGUID_;
    SXMediaPlayerPlayListRenderInfoTimeMapper timeMapper_;
};

}  // namespace

SXMediaPlayerEffectManager::SXMediaPlayerEffectManager(SXMediaPlayerRendererVisual* renderer) : renderer_(renderer) {}

// The run is stopped here, while built_, to which the thread data points, still exists.
SXMediaPlayerEffectManager::~SXMediaPlayerEffectManager() {
    ShutDownSyncEffects();
    SXMediaPlayerEffectManager::ShutDownAsync(true);
}

// A stage without a renderer is invalid whatever the base says, so FilterImagesSync can use
// renderer_ without testing it.
bool SXMediaPlayerEffectManager::IsValid() const {
    return renderer_ != nullptr && SXMediaPlayerAsyncManager::IsValid();
}

std::unique_ptr<SXMediaPlayerAsyncManagerMainThreadData> SXMediaPlayerEffectManager::CreateMainThreadData() {
    return std::make_unique<EffectThreadData>(renderer_, idleMultiplier_, &built_);
}

SXMediaPlayerError::Type SXMediaPlayerEffectManager::StartUpAsync() {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    return SXMediaPlayerAsyncManager::StartUpAsync();
}

SXMediaPlayerError::Type SXMediaPlayerEffectManager::ShutDownAsync(bool) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    // The run's data goes with the stop: its effects with it, its queued
    // images back to the pool.
    return SXMediaPlayerAsyncManager::ShutDownAsync(true);
}

SXMediaPlayerError::Type SXMediaPlayerEffectManager::ShutDownSyncEffects() {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    std::lock_guard<std::mutex> cache(syncLock_);
    syncEffects_.clear();
    return ERROR_OKAY;
}

SXMediaPlayerError::Type SXMediaPlayerEffectManager::QueueImage(SXMediaPlayerImage* image) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    // Filter reads the entry GUID, properties and time mapper through the pipeline class, so an
    // image of another class is refused here.
    auto* pipeline = dynamic_cast<SXMediaPlayerImageAsyncPipeline*>(image);
    if (pipeline == nullptr)
        return ERROR_INVALID_ARG;
    return WithMainThreadData<EffectThreadData>([&](EffectThreadData& data) { return data.Queue(pipeline); });
}

// Acts on the image queue only; cached effects stay until they age out or no longer fit.
SXMediaPlayerError::Type SXMediaPlayerEffectManager::Cancel(const std::set<std::string>& keys) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    return WithMainThreadData<EffectThreadData>([&](EffectThreadData& data) {
        data.Cancel(keys);
        return ERROR_OKAY;
    });
}

// Puts each result in the node slot its input came from. A null record is success with nothing
// done. After an error the pass stops, and nodes already handled keep their new images.
SXMediaPlayerError::Type SXMediaPlayerEffectManager::FilterImagesSync(
    SXMediaPlayerPlayListRenderInfoVisualSync* record) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    if (record == nullptr)
        return ERROR_OKAY;
    std::lock_guard<std::mutex> cache(syncLock_);
    if (!record->initialised)
        return ERROR_INVALID_OBJECT;
    SXMediaPlayerPlayListRenderInfoVisual::ScopedLock held(record);
    std::set<std::string> used;
    for (size_t index = 0; index < record->nodes.size(); ++index) {
        auto* node = dynamic_cast<VideoNode*>(record->nodes[index]);
        // Nodes whose own codec is the look's, in either byte order, and nodes without user data
        // keep their images.
        if (node == nullptr || IsLookCode(node->codecFourCC) || node->importerUserData == nullptr)
            continue;
        SXMediaPlayerImporterUserData* userData = node->importerUserData;
        const std::string key = node->entryGUID.Get();
        auto found = syncEffects_.find(key);
        if (found != syncEffects_.end()) {
            if (auto* look = dynamic_cast<SXMediaPlayerRenderLookEffect*>(found->second.get())) {
                // One effect serves both eyes, so it has to match both; without a right image the
                // left one decides. If only the right eye differs, the refresh is still made from
                // the left image.
                const bool matches = look->Matches(node->leftEyeImage, userData) &&
                                     (node->rightEyeImage == nullptr || look->Matches(node->rightEyeImage, userData));
                if (!matches && !look->RefreshEffectProperties(node->leftEyeImage, userData)) {
                    syncEffects_.erase(found);
                    found = syncEffects_.end();
                }
            }
        }
        if (found == syncEffects_.end()) {
            // User data of another kind has no look to apply: the node stays
            // as it is and the pass goes on with the next one.
            auto* codecData = dynamic_cast<SXMediaPlayerImporterUserDataSXHD*>(userData);
            if (codecData == nullptr)
                continue;
            std::unique_ptr<SXMediaPlayerEffect> effect(
                SXMediaPlayerRenderStages::CallOr<SXMediaPlayerRenderLookEffect*>(
                    nullptr, SXMediaPlayerRenderStages::GetLooks().makeFromUserData, node->leftEyeImage, codecData));
            if (!effect)
                return ERROR_OP_FAILED;
            found = syncEffects_.emplace(key, std::move(effect)).first;
            ++built_;
        }
        SXMediaPlayerEffect* effect = found->second.get();
        if (effect->GetFourCC() != kLookCode)
            return ERROR_UNIMPLEMENTED;
        // An effect found in the cache has not been through the user data check made when
        // building, so the classes are tested here for both cases.
        if (dynamic_cast<SXMediaPlayerRenderLookEffect*>(effect) == nullptr ||
            dynamic_cast<SXMediaPlayerImporterUserDataSXHD*>(userData) == nullptr)
            return ERROR_OP_FAILED;
        for (SXMediaPlayerImage** slot : {&node->leftEyeImage, &node->rightEyeImage}) {
            if (*slot == nullptr)
                continue;
            SXMediaPlayerImage* input = *slot;
            SXMediaPlayerImage* output = nullptr;
            const Status result = RunEffect(renderer_, effect, &input, node->timeMapper, &output);
            // If the effect itself fails, input is still set and the slot keeps the original
            // image. Once the input has been released the slot is cleared, even on failure, so the
            // node does not go on pointing at a pooled image.
            if (input == nullptr)
                *slot = nullptr;  // back in the pool
            if (result != ERROR_OKAY) {
                if (output != nullptr)
                    renderer_->ReleaseImage(output);
                return result;
            }
            *slot = output;
        }
        // The cache keeps only what this pass has used so far.
        used.insert(key);
        // Reached only after a node has been filtered, so a pass that filters nothing leaves the
        // cache as it was.
        for (auto entry = syncEffects_.begin(); entry != syncEffects_.end();)
            entry = used.count(entry->first) != 0 ? std::next(entry) : syncEffects_.erase(entry);
    }
    return ERROR_OKAY;
}

std::set<std::string> SXMediaPlayerEffectManager::AsyncEffectKeys() {
    std::set<std::string> keys;
    WithMainThreadData<EffectThreadData>([&](EffectThreadData& data) {
        keys = data.Keys();
        return ERROR_OKAY;
    });
    return keys;
}

std::set<std::string> SXMediaPlayerEffectManager::SyncEffectKeys() {
    std::set<std::string> keys;
    std::lock_guard<std::mutex> cache(syncLock_);
    for (const auto& entry : syncEffects_)
        keys.insert(entry.first);
    return keys;
}

bool SXMediaPlayerEffectManager::GetAsyncEffectIdleCounter(const std::string& key, uint32_t* count) {
    if (count == nullptr)
        return false;
    // False covers a null pointer, an unknown key and thread data that cannot be reached; *count
    // is written only for a key that is found.
    return WithMainThreadData<EffectThreadData>([&](EffectThreadData& data) {
               return data.IdleCounter(key, count) ? ERROR_OKAY : ERROR_OP_FAILED;
           }) == ERROR_OKAY;
}

// Counts the effects of both paths, including those rebuilt for a key already used; dropping one
// does not lower it.
uint64_t SXMediaPlayerEffectManager::NumEffectsBuilt() const {
    return built_.load();
}

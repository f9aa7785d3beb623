/*
 * Keeps images by key, image sets by frame and a list of request keys until they are cancelled or
 * the stage shuts down. The hold and cancel calls run through WhileRunning, which refuses them
 * unless the main thread is running. Shutdown stops the base manager first and then gives back
 * what is still held. The query methods take only heldLock_, so they do not depend on the thread
 * running.
 */
#include "kavro/render/SXMediaPlayerHoldingStage.h"

#include <algorithm>

#include "kavro/render/SXMediaPlayerImageAsyncPipeline.h"
#include "kavro/render/SXMediaPlayerImageSetAsyncPipeline.h"
#include "kavro/render/SXMediaPlayerRendererVisual.h"

using namespace SXMediaPlayerError;

SXMediaPlayerHoldingStage::SXMediaPlayerHoldingStage(SXMediaPlayerRendererVisual* renderer) : renderer_(renderer) {}

SXMediaPlayerHoldingStage::~SXMediaPlayerHoldingStage() {
    SXMediaPlayerHoldingStage::ShutDownAsync(true);
}

SXMediaPlayerError::Type SXMediaPlayerHoldingStage::StartUpAsync() {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    return SXMediaPlayerAsyncManager::StartUpAsync();
}

SXMediaPlayerError::Type SXMediaPlayerHoldingStage::ShutDownAsync(bool join) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    // The base manager stops before the held objects go. GiveBackAll runs whatever status the base
    // returned, and the caller receives that status.
    const Status result = SXMediaPlayerAsyncManager::ShutDownAsync(join);
    GiveBackAll();
    return result;
}

SXMediaPlayerError::Type SXMediaPlayerHoldingStage::Pump(unsigned int count) {
    const Status result = SXMediaPlayerAsyncManager::Pump(count);
    // Pumps that fail are not counted.
    if (result == ERROR_OKAY)
        pumps_ += count;
    return result;
}

template <typename Fn>
SXMediaPlayerError::Type SXMediaPlayerHoldingStage::WhileRunning(Fn&& fn) {
    // Checks validity, then the thread under the stage lock, and only then takes heldLock_. Keep
    // that lock order. fn runs with both locks held, so it must not call the query methods: they
    // lock heldLock_ again, and a std::mutex is not recursive.
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    std::lock_guard<std::mutex> stage(StageLock());
    if (!MainThreadIsRunning())
        return ERROR_THREAD_NOT_RUNNING;
    std::lock_guard<std::mutex> held(heldLock_);
    return fn();
}

SXMediaPlayerError::Type SXMediaPlayerHoldingStage::HoldImage(SXMediaPlayerImage* image) {
    auto* pipeline = dynamic_cast<SXMediaPlayerImageAsyncPipeline*>(image);
    // The cast gives null for a null image as well as for one of another type. An invalid stage
    // passes this test on purpose: WhileRunning then answers ERROR_INVALID_OBJECT before the
    // lambda can touch the null pointer.
    if (IsValid() && pipeline == nullptr)
        return ERROR_INVALID_ARG;
    // emplace leaves an entry with the same key in place, so a second image under that key is
    // refused and not held.
    return WhileRunning(
        [&] { return images_.emplace(pipeline->GetKey(), image).second ? ERROR_OKAY : ERROR_OP_FAILED; });
}

SXMediaPlayerError::Type SXMediaPlayerHoldingStage::HoldImageSet(unsigned int frame,
                                                                 SXMediaPlayerImageSetAsyncPipeline* set) {
    if (IsValid() && set == nullptr)
        return ERROR_INVALID_ARG;
    return WhileRunning([&] { return sets_.emplace(frame, set).second ? ERROR_OKAY : ERROR_OP_FAILED; });
}

SXMediaPlayerError::Type SXMediaPlayerHoldingStage::HoldRequestKeys(const std::vector<std::string>& keys) {
    return WhileRunning([&] {
        // Repeated keys are kept as repeated entries, and NumHeldRequests counts each of them.
        requests_.insert(requests_.end(), keys.begin(), keys.end());
        return ERROR_OKAY;
    });
}

SXMediaPlayerError::Type SXMediaPlayerHoldingStage::CancelKeys(const std::set<std::string>& keys) {
    return WhileRunning([&] {
        // Removes every copy of a cancelled key, while the remaining requests keep their order.
        requests_.erase(std::remove_if(requests_.begin(), requests_.end(),
                                       [&](const std::string& key) { return keys.count(key) != 0; }),
                        requests_.end());
        for (const std::string& key : keys) {
            auto found = images_.find(key);
            if (found == images_.end())
                continue;
            GiveBack(found->second);
            images_.erase(found);
        }
        return ERROR_OKAY;
    });
}

SXMediaPlayerError::Type SXMediaPlayerHoldingStage::CancelFrames(const std::set<unsigned int>& frames) {
    return WhileRunning([&] {
        for (unsigned int frame : frames) {
            auto found = sets_.find(frame);
            if (found == sets_.end())
                continue;
            GiveBack(found->second);
            sets_.erase(found);
        }
        return ERROR_OKAY;
    });
}

void SXMediaPlayerHoldingStage::GiveBack(SXMediaPlayerImage* image) {
    if (renderer_ != nullptr)
        renderer_->ReleaseImage(image);
}

// A held set belongs to the stage, so it is deleted with or without a renderer. The renderer must
// see it first, while it still exists.
void SXMediaPlayerHoldingStage::GiveBack(SXMediaPlayerImageSetAsyncPipeline* set) {
    if (renderer_ != nullptr)
        renderer_->ReleaseImages(set);
    delete set;
}

void SXMediaPlayerHoldingStage::GiveBackAll() {
    std::lock_guard<std::mutex> held(heldLock_);
    for (auto& entry : images_)
        GiveBack(entry.second);
    // Clearing the map right after the handover leaves no stale pointers, so a second shutdown
    // finds nothing to give back.
    images_.clear();
    for (auto& entry : sets_)
        GiveBack(entry.second);
    sets_.clear();
    requests_.clear();
}

size_t SXMediaPlayerHoldingStage::NumHeldImages() {
    std::lock_guard<std::mutex> held(heldLock_);
    return images_.size();
}

bool SXMediaPlayerHoldingStage::HoldsImage(const std::string& key) {
    std::lock_guard<std::mutex> held(heldLock_);
    return images_.count(key) != 0;
}

size_t SXMediaPlayerHoldingStage::NumHeldImageSets() {
    std::lock_guard<std::mutex> held(heldLock_);
    return sets_.size();
}

bool SXMediaPlayerHoldingStage::HoldsImageSet(unsigned int frame) {
    std::lock_guard<std::mutex> held(heldLock_);
    return sets_.count(frame) != 0;
}

size_t SXMediaPlayerHoldingStage::NumHeldRequests() {
    std::lock_guard<std::mutex> held(heldLock_);
    return requests_.size();
}

bool SXMediaPlayerHoldingStage::HoldsRequest(const std::string& key) {
    std::lock_guard<std::mutex> held(heldLock_);
    return std::find(requests_.begin(), requests_.end(), key) != requests_.end();
}

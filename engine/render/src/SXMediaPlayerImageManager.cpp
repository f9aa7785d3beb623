/*
 * Pools render images so that they can be reused instead of being built for each request. An image
 * is either acquired, listed in acquiredImages_ while a holder works on it, or available, waiting
 * in a group keyed by pixel count. Acquiring moves one from waiting to acquired or creates a new
 * one; releasing moves it back, or deletes it when ShouldDelete says so. One mutex guards both
 * collections, the counters and the settings: public methods lock it, and the Unsynced ones expect
 * it to be held already.
 */
#include "kavro/render/SXMediaPlayerImageManager.h"

#include <iterator>
#include <new>
#include <vector>

#include "kavro/playlist/PosixLock.h"
#include "kavro/playlist/SXMediaPlayerPlayListRenderInfoVisual.h"
#include "kavro/render/SXMediaPlayerImageSet.h"

using namespace SXMediaPlayerError;

namespace {

// Widening before the multiplication keeps large sizes from wrapping: 65536 x 65536 would come out
// as 0 in 32 bits. Sizes with equal products share a key, so 1920 x 1080 and 1080 x 1920 both map
// to 2073600.
uint64_t PixelCount(unsigned int width, unsigned int height) {
    return uint64_t{width} * height;
}

}  // namespace

SXMediaPlayerImageManager::SXMediaPlayerImageManager(SXMediaPlayerRendererVisual* renderer)
    : renderer_(renderer), random_(std::random_device{}()) {}

// Acquired images are deleted along with the waiting ones, so no holder may use an image after its
// manager is gone.
SXMediaPlayerImageManager::~SXMediaPlayerImageManager() {
    std::lock_guard<std::mutex> guard(mutex_);
    DeleteAll();
}

// The caller holds the mutex. numAvailable_ is maintained by hand as the sum of all group sizes,
// so it has to be reset together with the map.
void SXMediaPlayerImageManager::DeleteAvailable() {
    for (auto& group : availableImages_)
        for (SXMediaPlayerImageAsyncPipeline* image : group.second)
            delete image;
    availableImages_.clear();
    numAvailable_ = 0;
}

void SXMediaPlayerImageManager::DeleteAll() {
    DeleteAvailable();
    for (auto& acquired : acquiredImages_)
        delete acquired.second;
    acquiredImages_.clear();
}

// ------------------------------------------------------------------ target

Type SXMediaPlayerImageManager::SetTargetImageQuantity(unsigned int count) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    std::lock_guard<std::mutex> guard(mutex_);
    // Nothing is deleted when the target drops; the new value takes effect as images are released.
    targetImageQuantity_ = count;
    return ERROR_OKAY;
}

Type SXMediaPlayerImageManager::GetTargetImageQuantity(unsigned int* count) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!count)
        return ERROR_INVALID_ARG;
    std::lock_guard<std::mutex> guard(mutex_);
    *count = targetImageQuantity_;
    return ERROR_OKAY;
}

// Reports the largest number of images that were out at the same time since the previous call,
// then starts a new measurement. If three were acquired together and one came back, it reports 3.
Type SXMediaPlayerImageManager::GetRecommendedTargetImageQuantity(unsigned int* count) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!count)
        return ERROR_INVALID_ARG;
    std::lock_guard<std::mutex> guard(mutex_);
    *count = peakAcquired_;
    peakAcquired_ = 0;
    return ERROR_OKAY;
}

// --------------------------------------------------------------- acquiring

Type SXMediaPlayerImageManager::AcquireAvailableImage(SXMediaPlayerImageAsyncPipeline** image, unsigned int width,
                                                      unsigned int height) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    std::lock_guard<std::mutex> guard(mutex_);
    return AcquireAvailableImageUnsynced(image, width, height);
}

Type SXMediaPlayerImageManager::AcquireAvailableImage(SXMediaPlayerImage** image, unsigned int width,
                                                      unsigned int height) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!image || *image)
        return ERROR_INVALID_ARG;
    // A pointer to a base pointer cannot stand in for a pointer to a derived one, so the image
    // arrives through a local. The lock is left to the other overload, since this mutex must not
    // be locked twice by one thread.
    SXMediaPlayerImageAsyncPipeline* acquired = nullptr;
    const Type result = AcquireAvailableImage(&acquired, width, height);
    if (result == ERROR_OKAY)
        *image = acquired;
    return result;
}

// Takes an image from the first group in [from, to) that has one, or returns null. A drained group
// stays in the map, which is why empty groups have to be skipped and why a non-empty map does not
// promise a waiting image.
SXMediaPlayerImageAsyncPipeline* SXMediaPlayerImageManager::TakeFirstFrom(std::map<uint64_t, Group>::iterator from,
                                                                          std::map<uint64_t, Group>::iterator to) {
    for (auto group = from; group != to; ++group) {
        if (group->second.empty())
            continue;
        SXMediaPlayerImageAsyncPipeline* image = *group->second.begin();
        group->second.erase(group->second.begin());
        --numAvailable_;
        return image;
    }
    return nullptr;
}

// The mutex must be held, and *image must be null on entry so that a pointer already held is not
// overwritten. If either dimension is 0, any waiting image will do.
Type SXMediaPlayerImageManager::AcquireAvailableImageUnsynced(SXMediaPlayerImageAsyncPipeline** image,
                                                              unsigned int width, unsigned int height) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!image || *image)
        return ERROR_INVALID_ARG;
    SXMediaPlayerImageAsyncPipeline* taken = nullptr;
    if (!availableImages_.empty()) {
        if (width != 0 && height != 0) {
            // With a size given, only the group of that pixel count is searched. When it has
            // nothing, a new image is created rather than one of another size being handed out.
            auto group = availableImages_.find(PixelCount(width, height));
            if (group != availableImages_.end())
                taken = TakeFirstFrom(group, std::next(group));
        } else {
            // Any size will do: start at a random group so that no size is
            // drained first, then wrap around.
            auto start = std::next(availableImages_.begin(), random_() % availableImages_.size());
            // With three groups and a random start at index 2, the groups are tried in the order
            // 2, 0, 1.
            taken = TakeFirstFrom(start, availableImages_.end());
            if (!taken)
                taken = TakeFirstFrom(availableImages_.begin(), start);
        }
    }
    if (!taken) {
        // A new image is created without the requested width and height; they serve only to choose
        // among waiting images.
        taken = new (std::nothrow) SXMediaPlayerImageAsyncPipeline();
        if (!taken)
            return ERROR_MEM_ALLOC;
    }
    try {
        acquiredImages_.emplace(taken, taken);
    } catch (const std::bad_alloc&) {
        // Not tracked: a waiting image is given up rather than handed out
        // untracked.
        delete taken;
        return ERROR_MEM_ALLOC;
    }
    taken->SetGUID(SXMediaPlayerCrossPlatformGUID());
    // The image just handed out is already counted here, so the peak includes it.
    if (acquiredImages_.size() > peakAcquired_)
        peakAcquired_ = static_cast<unsigned int>(acquiredImages_.size());
    *image = taken;
    return ERROR_OKAY;
}

// Fills the set with one image per type, or with none: any failure gives back what was acquired so
// far. One lock spans the whole loop, so no other thread can take images between two types.
Type SXMediaPlayerImageManager::AcquireAvailableImages(const std::set<ImageTypes>& types, SXMediaPlayerImageSet* set,
                                                       unsigned int width, unsigned int height) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    // The set has to start empty because the rollback releases everything in it.
    if (!set || !set->images.empty() || types.empty())
        return ERROR_INVALID_ARG;
    std::lock_guard<std::mutex> guard(mutex_);
    for (ImageTypes type : types) {
        SXMediaPlayerImageAsyncPipeline* image = nullptr;
        Type result = AcquireAvailableImageUnsynced(&image, width, height);
        if (result == ERROR_OKAY) {
            try {
                set->images.emplace(type, image);
            } catch (const std::bad_alloc&) {
                // This image never got into the set, so the rollback loop below would miss it.
                ReleaseImageUnsynced(image);
                result = ERROR_MEM_ALLOC;
            }
        }
        if (result != ERROR_OKAY) {
            for (auto& filed : set->images)
                ReleaseImageUnsynced(filed.second);
            set->images.clear();
            return result;
        }
    }
    return ERROR_OKAY;
}

// --------------------------------------------------------------- releasing

bool SXMediaPlayerImageManager::ShouldDelete(const SXMediaPlayerImageAsyncPipeline* image) const {
    if (smartRelease_ && image->IsOverAllocated(smartReleaseWidth_, smartReleaseHeight_))
        return true;
    if (numAvailable_ + acquiredImages_.size() >= targetImageQuantity_)
        return true;
    return !image->IsAllocated();
}

Type SXMediaPlayerImageManager::ReleaseImage(SXMediaPlayerImage* image) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    std::lock_guard<std::mutex> guard(mutex_);
    return ReleaseImageUnsynced(image);
}

Type SXMediaPlayerImageManager::ReleaseImageUnsynced(SXMediaPlayerImage* image) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!image)
        return ERROR_INVALID_ARG;
    // Only an image handed out and not yet given back: filing any other as
    // waiting would let the next acquire hand it to a second holder while
    // its first one still works on it.
    auto acquired = acquiredImages_.find(image);
    if (acquired == acquiredImages_.end())
        return ERROR_INVALID_ARG;
    // Copied out first, because the erase below invalidates the iterator.
    SXMediaPlayerImageAsyncPipeline* pipeline = acquired->second;
    pipeline->destroyTexture();
    acquiredImages_.erase(acquired);
    if (ShouldDelete(pipeline)) {
        delete pipeline;
        return ERROR_OKAY;
    }
    // Clearing before the image is filed means its effect properties are deleted now and do not
    // reach the next holder.
    pipeline->Clear();
    unsigned int width = 0, height = 0;
    pipeline->GetDimensions(&width, &height);
    try {
        // The count rises only if the insert really added the image, which keeps numAvailable_
        // equal to the group sizes.
        if (availableImages_[PixelCount(width, height)].insert(pipeline).second)
            ++numAvailable_;
    } catch (const std::bad_alloc&) {
        delete pipeline;
        // The image no longer exists at this point, unlike after ERROR_INVALID_ARG, so callers
        // must drop their pointer on this result too.
        return ERROR_OP_FAILED;
    }
    return ERROR_OKAY;
}

Type SXMediaPlayerImageManager::ReleaseImages(SXMediaPlayerImageSet* set) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!set)
        return ERROR_INVALID_ARG;
    std::lock_guard<std::mutex> guard(mutex_);
    // Each image leaves the set as the pool takes it, so that a caller who
    // retries after a refusal releases only what is still its own.
    Type first = ERROR_OKAY;
    // A failure does not stop the loop; the remaining images are still released and the first
    // error is the one returned. Erasing yields the next entry, so the iterator advances by itself
    // in that branch.
    for (auto filed = set->images.begin(); filed != set->images.end();) {
        const Type result = ReleaseImageUnsynced(filed->second);
        // ERROR_OP_FAILED counts as gone because the image was deleted; leaving it in the set
        // would keep a dangling pointer.
        if (result == ERROR_OKAY || result == ERROR_OP_FAILED) {
            filed = set->images.erase(filed);
        } else {
            ++filed;
        }
        if (result != ERROR_OKAY && first == ERROR_OKAY)
            first = result;
    }
    return first;
}

Type SXMediaPlayerImageManager::ReleaseImages(SXMediaPlayerPlayListRenderInfoVisualSync* record) {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    if (!record)
        return ERROR_INVALID_ARG;
    if (!record->initialised)
        return ERROR_INVALID_OBJECT;
    // The record's lock before the pool's, as the stages that fill a record
    // hold it while they acquire images.
    PosixLock nodes(&record->lock);
    std::lock_guard<std::mutex> guard(mutex_);
    // The nodes stay in the record and lose only their images. Nodes of another type, and null
    // ones, fail the cast and are skipped.
    for (SXMediaPlayerPlayListRenderInfoVisualNode* node : record->nodes) {
        auto* sync = dynamic_cast<SXMediaPlayerPlayListRenderInfoVisualNodeSyncExtension*>(node);
        if (!sync)
            continue;
        // A refusal means the image is back in the pool already (two slots
        // naming one image): the slot only forgets it.
        if (sync->leftEyeImage)
            ReleaseImageUnsynced(sync->leftEyeImage);
        if (sync->rightEyeImage)
            ReleaseImageUnsynced(sync->rightEyeImage);
        sync->leftEyeImage = nullptr;
        sync->rightEyeImage = nullptr;
    }
    return ERROR_OKAY;
}

Type SXMediaPlayerImageManager::FlushAllAvailableImages() {
    if (!valid_)
        return ERROR_INVALID_OBJECT;
    std::lock_guard<std::mutex> guard(mutex_);
    // Images in use are untouched and can still be released into the pool later.
    DeleteAvailable();
    return ERROR_OKAY;
}

// ----------------------------------------------------------- smart release

Type SXMediaPlayerImageManager::SetSmartReleaseDimensions(unsigned int width, unsigned int height) {
    if (!valid_)
        return ERROR_INVALID_ARG;
    std::lock_guard<std::mutex> guard(mutex_);
    // Stored for ShouldDelete, which consults them only while smart release is switched on.
    smartReleaseWidth_ = width;
    smartReleaseHeight_ = height;
    return ERROR_OKAY;
}

Type SXMediaPlayerImageManager::UseSmartRelease(bool use) {
    if (!valid_)
        return ERROR_INVALID_ARG;
    std::lock_guard<std::mutex> guard(mutex_);
    // Applies to releases from now on; images already waiting are not examined again.
    smartRelease_ = use;
    return ERROR_OKAY;
}

// ---------------------------------------------------------------- counters

unsigned int SXMediaPlayerImageManager::NumAvailableImages() {
    if (!valid_)
        return 0;
    std::lock_guard<std::mutex> guard(mutex_);
    return NumAvailableImagesUnsynced();
}

// For callers that already hold the mutex; the locking variant would deadlock there. An invalid
// manager reports 0, as the other counters do.
unsigned int SXMediaPlayerImageManager::NumAvailableImagesUnsynced() const {
    return valid_ ? static_cast<unsigned int>(numAvailable_) : 0;
}

unsigned int SXMediaPlayerImageManager::NumAcquiredImages() {
    if (!valid_)
        return 0;
    std::lock_guard<std::mutex> guard(mutex_);
    return NumAcquiredImagesUnsynced();
}

unsigned int SXMediaPlayerImageManager::NumAcquiredImagesUnsynced() const {
    return valid_ ? static_cast<unsigned int>(acquiredImages_.size()) : 0;
}

unsigned int SXMediaPlayerImageManager::NumTrackedImages() {
    if (!valid_)
        return 0;
    // Both parts are read under one lock. Adding the results of two separate counter calls could
    // miss an image, or count it twice, if it changed sides in between.
    std::lock_guard<std::mutex> guard(mutex_);
    return NumTrackedImagesUnsynced();
}

unsigned int SXMediaPlayerImageManager::NumTrackedImagesUnsynced() const {
    return valid_ ? static_cast<unsigned int>(numAvailable_ + acquiredImages_.size()) : 0;
}

/*
 * Draws telemetry overlays into images from the renderer's pool by two routes that share the same
 * drawing helpers. Queued requests go to a TelemetryThreadData, which makes the eye images for one
 * request per unit of work; GetImagesSync instead fills the overlay nodes of a record in the
 * calling thread. At playback quality both routes keep full-size drawings and copy from them while
 * the clip time stays within the refresh threshold: the thread data keeps one, the manager a map
 * keyed by the overlay's GUID string. Pool images are raw pointers, so their holder must give them
 * back with Release.
 */
#include "kavro/telemetry/SXMediaPlayerTelemetryRendererManager.h"

#include <cstdint>

#include "kavro/playlist/SXMediaPlayerPlayListRenderInfoVisual.h"
#include "kavro/render/SXMediaPlayerImage.h"
#include "kavro/render/SXMediaPlayerRendererVisual.h"
#include "kavro/render/SXMediaPlayerSolidColorGeneratorManager.h"
#include "kavro/render/SXMediaPlayerSourceStageThreadData.h"

using namespace SXMediaPlayerError;
using Status = SXMediaPlayerError::Type;
namespace E = SXMediaPlayerEnums;
using Manager = SXMediaPlayerTelemetryRendererManager;
using Request = Manager::Request;
using SyncNode = SXMediaPlayerPlayListRenderInfoVisualNodeTelemetryOverlaySync;

namespace {

// What one overlay image is made of: the frame's size and pixel format.
struct Format {
    unsigned int width = 0, height = 0;
    E::ColorSpace colorSpace = E::COLORSPACE_BGRA;
    E::BitDepth bitDepth = E::BITDEPTH_8;
    E::Resolution resolution = E::RESOLUTION_NONE;
    bool stereo = false;
};

// Whether an image drawn at `drawnAt` may stand for the clip time `time`:
// later than it, and earlier than it plus the threshold (both ends
// excluded).
bool WithinThreshold(unsigned int drawnAt, unsigned int time, unsigned int threshold) {
    // With drawnAt 1000 and threshold 100, times 1001 to 1099 pass, while 1000 and 1100 do not. A
    // threshold of 0 therefore lets nothing pass. The sum is made in 64 bits because near the top
    // of the 32-bit range it would wrap to a small number and reject a valid time.
    return drawnAt < time && static_cast<uint64_t>(time) < static_cast<uint64_t>(drawnAt) + threshold;
}

// Whether the image has the frame's size. Returns: 0 with the answer; the
// size read's failure.
Status SameSize(const SXMediaPlayerImage* image, const Format& f, bool* same) {
    unsigned int width = 0, height = 0;
    const Status result = image->GetDimensions(&width, &height);
    *same = result == ERROR_OKAY && width == f.width && height == f.height;
    return result;
}

// Takes an image from the pool. Returns: 0; the pool's failure; 5 for none.
Status Acquire(SXMediaPlayerRendererVisual* renderer, unsigned int width, unsigned int height,
               SXMediaPlayerImage** image) {
    const Status result = renderer->AcquireAvailableImage(image, width, height);
    if (result != ERROR_OKAY)
        return result;
    return *image == nullptr ? ERROR_OP_FAILED : ERROR_OKAY;
}

// Takes the pointer by reference and nulls it, so a second call on the same variable does nothing.
// The cleanup paths rely on this and release without checking what was acquired.
void Release(SXMediaPlayerRendererVisual* renderer, SXMediaPlayerImage*& image) {
    if (image != nullptr)
        renderer->ReleaseImage(image);
    image = nullptr;
}

// Allocates the image at the frame's full size, clears it to transparent
// black and draws the overlay over it.
Status Paint(SXMediaPlayerTelemetryOverlay* entry, unsigned int time, const Format& f, SXMediaPlayerImage* image) {
    // Each step runs only if the one before it succeeded, so the first failure is the one
    // returned. The clear to alpha 0 keeps the parts the overlay does not cover transparent.
    Status result = image->Alloc(f.width, f.height, f.colorSpace, f.bitDepth,
                                 SXMediaPlayerSolidColorGeneratorManager::AlphaChannelsFor(f.colorSpace));
    if (result == ERROR_OKAY)
        result = image->FillWithNormalizedRGB(0, 0, 0, 0);
    if (result == ERROR_OKAY)
        result = entry->RenderTelemetryEntry(image, time, 0, 0);
    return result;
}

// Draws into `out` at the frame's resolution: directly at full size, else
// through the full-size scratch image. `full` receives the full-size drawing.
Status Draw(SXMediaPlayerTelemetryOverlay* entry, unsigned int time, const Format& f, SXMediaPlayerImage* out,
            SXMediaPlayerImage* scratch, const SXMediaPlayerImage** full) {
    // At full size the output is itself the full-size drawing, and the scratch image is not
    // touched.
    if (f.resolution == E::RESOLUTION_FULL) {
        *full = out;
        return Paint(entry, time, f, out);
    }
    // The overlay is painted at frame size and then reduced, so a full-size drawing exists for the
    // caches at every resolution. `full` then points into the scratch image and holds this drawing
    // only until the next paint there.
    Status result = Paint(entry, time, f, scratch);
    if (result == ERROR_OKAY)
        result = out->CopyAtResolution(scratch, f.resolution);
    *full = scratch;
    return result;
}

// A pool image of the frame's size holding a copy of the source.
Status CopyToPoolImage(SXMediaPlayerRendererVisual* renderer, const Format& f, const SXMediaPlayerImage* source,
                       SXMediaPlayerImage** copy) {
    // `*copy` must be null on entry: if the acquisition fails, Release still looks at it. After a
    // failure it is null again, so callers have nothing to clean up.
    Status result = Acquire(renderer, f.width, f.height, copy);
    if (result == ERROR_OKAY)
        result = (*copy)->Copy(source);
    if (result != ERROR_OKAY)
        Release(renderer, *copy);
    return result;
}

// Works through queued overlay requests and, at playback quality, remembers the last full-size
// drawing with its stamp and time. Quality, threshold and play speed are fixed at construction, so
// one object judges all its requests by the same values.
class TelemetryThreadData : public SXMediaPlayerSourceStageThreadData<Request> {
public:
    TelemetryThreadData(SXMediaPlayerRendererVisual* renderer, E::RenderQuality quality, unsigned int threshold,
                        int playSpeed)
        : SXMediaPlayerSourceStageThreadData<Request>(renderer),
          quality_(quality),
          threshold_(threshold),
          playSpeed_(playSpeed) {}

protected:
    void DoUnitOfWork() override {
        Request request;
        if (!TakeFront(&request) || request.telemetryEntry.get() == nullptr)
            return;
        Format f;
        f.width = request.frameWidth;
        f.height = request.frameHeight;
        f.colorSpace = request.colorSpace;
        f.bitDepth = request.bitDepth;
        f.resolution = request.resolution;
        f.stereo = request.stereo;
        SXMediaPlayerImage* images[2] = {nullptr, nullptr};
        // Make can fail after it has put an image into the array. The array goes to Deliver in
        // either case, with the flag telling whether the images are complete.
        const Status result = Make(request, f, images);
        Deliver(images, result == ERROR_OKAY);
    }

    void RunEnding() override { Release(renderer_, last_); }

private:
    Status Make(const Request& request, const Format& f, SXMediaPlayerImage* images[2]) {
        SXMediaPlayerTelemetryOverlay* entry = request.telemetryEntry.get();
        const std::string stamp = entry->GUIDString();
        const unsigned int time = request.telemetryRenderPointMilliseconds;
        Status result = Acquire(renderer_, f.width, f.height, &images[0]);
        if (result != ERROR_OKAY)
            return result;
        bool reused = false;
        // Reuse needs the same overlay stamp, a moving clip, a time inside the threshold and an
        // unchanged frame size. At other qualities last_ stays null, so each request is drawn
        // anew.
        if (quality_ == E::RENDERQUALITY_PLAYBACK && last_ != nullptr) {
            if (lastStamp_ == stamp && playSpeed_ != 0 && WithinThreshold(lastTime_, time, threshold_)) {
                bool same = false;
                if ((result = SameSize(last_, f, &same)) != ERROR_OKAY)
                    return result;
                if (same) {
                    if ((result = images[0]->CopyAtResolution(last_, f.resolution)) != ERROR_OKAY)
                        return result;
                    // lastTime_ is left alone on reuse, so the age counts from the real drawing.
                    // With a threshold of 100 and a drawing at 1000, requests at 1040 and 1080
                    // reuse it and 1120 draws again.
                    reused = true;
                }
            }
            // last_ must be null before the copy below stores a new pointer in it; otherwise the
            // old pool image would be lost.
            if (!reused)
                Release(renderer_, last_);
        }
        if (!reused) {
            const SXMediaPlayerImage* full = nullptr;
            if ((result = Draw(entry, time, f, images[0], &scratch_, &full)) != ERROR_OKAY)
                return result;
            // A separate copy is needed because `full` is either the image about to be delivered
            // or the scratch image that a later request paints over.
            if (quality_ == E::RENDERQUALITY_PLAYBACK &&
                (result = CopyToPoolImage(renderer_, f, full, &last_)) != ERROR_OKAY)
                return result;
            lastStamp_ = stamp;
            lastTime_ = time;
        }
        // Both eyes show the same overlay, so the right one is copied from the finished left one.
        // They differ only in the GUID set below.
        if (f.stereo && (result = CopyToPoolImage(renderer_, f, images[0], &images[1])) != ERROR_OKAY)
            return result;
        images[0]->SetGUID(request.leftEyeGUID);
        if (images[1] != nullptr)
            images[1]->SetGUID(request.rightEyeGUID);
        return ERROR_OKAY;
    }

    const E::RenderQuality quality_;
    const unsigned int threshold_;
    const int playSpeed_;
    SXMediaPlayerImage scratch_;          // the thread's own, not pooled
    SXMediaPlayerImage* last_ = nullptr;  // the last full-size drawing (pool image)
    // Compared only while last_ is set, and last_ is set just before this is assigned, so the
    // starting value never decides a reuse.
    std::string lastStamp_ = SXMediaPlayerCrossPlatformGUID().Get();
    unsigned int lastTime_ = 0;
};

}  // namespace

// Without a renderer the quality falls back to export, which switches the caching off.
SXMediaPlayerTelemetryRendererManager::SXMediaPlayerTelemetryRendererManager(SXMediaPlayerRendererVisual* renderer)
    : SXMediaPlayerRendererVisualMember(renderer),
      renderQuality_(renderer != nullptr ? renderer->GetRenderQuality() : E::RENDERQUALITY_EXPORT) {}

// The asynchronous side is shut down before the cached images and the scratch image go back to the
// pool. ClearCache takes and drops cacheLock_ itself, so the two locks are not held together here.
SXMediaPlayerTelemetryRendererManager::~SXMediaPlayerTelemetryRendererManager() {
    SXMediaPlayerTelemetryRendererManager::ShutDownAsync(true);
    ClearCache();
    std::lock_guard<std::mutex> guard(scratchLock_);
    if (renderer_ != nullptr)
        Release(renderer_, scratch_);
}

// Threshold and play speed are read once here. A later setter call does not reach thread data that
// already exists, whereas FillNode reads the current values for each node.
std::unique_ptr<SXMediaPlayerAsyncManagerMainThreadData> SXMediaPlayerTelemetryRendererManager::CreateMainThreadData() {
    return std::make_unique<TelemetryThreadData>(renderer_, renderQuality_, refreshThreshold_.load(),
                                                 playSpeed_.load());
}

// The argument is ignored: the base class gets true whatever the caller passes.
Status SXMediaPlayerTelemetryRendererManager::ShutDownAsync(bool) {
    return SXMediaPlayerAsyncManager::ShutDownAsync(true);
}

Status SXMediaPlayerTelemetryRendererManager::QueueGenerationRequests(const Requests& requests) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    return WithMainThreadData<TelemetryThreadData>([&](TelemetryThreadData& data) { return data.Queue(requests); });
}

Status SXMediaPlayerTelemetryRendererManager::Cancel(const std::set<std::string>& keys) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    // The result is ERROR_OKAY once the keys are handed over; it does not tell whether a request
    // matched.
    return WithMainThreadData<TelemetryThreadData>([&](TelemetryThreadData& data) {
        data.Cancel(keys);
        return ERROR_OKAY;
    });
}

Status SXMediaPlayerTelemetryRendererManager::SetPlaySpeed(int speed) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    playSpeed_ = speed;
    return ERROR_OKAY;
}

Status SXMediaPlayerTelemetryRendererManager::SetTelemetryRenderRefreshThresholdMilliseconds(
    unsigned int milliseconds) {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    refreshThreshold_ = milliseconds;
    return ERROR_OKAY;
}

// The map holds raw pool pointers, so clearing it alone would not return the images. Each is
// released first, under the lock that also guards lookups.
Status SXMediaPlayerTelemetryRendererManager::ClearCache() {
    if (!IsValid())
        return ERROR_INVALID_OBJECT;
    std::lock_guard<std::mutex> guard(cacheLock_);
    for (auto& cached : cache_)
        if (renderer_ != nullptr)
            Release(renderer_, cached.second.image);
    cache_.clear();
    return ERROR_OKAY;
}

size_t SXMediaPlayerTelemetryRendererManager::CachedOverlayCount() {
    std::lock_guard<std::mutex> guard(cacheLock_);
    return cache_.size();
}

Status SXMediaPlayerTelemetryRendererManager::GetImagesSync(SXMediaPlayerPlayListRenderInfoVisualSync* record) {
    if (!IsValid() || renderer_ == nullptr)
        return ERROR_INVALID_OBJECT;
    if (record == nullptr)
        return ERROR_INVALID_ARG;
    std::set<std::string> used;
    Status last = ERROR_OKAY;
    if (!record->initialised) {
        last = ERROR_INVALID_OBJECT;
    } else {
        // The record stays locked while its nodes are read and filled, and is unlocked before the
        // cache is trimmed. Nodes of other types fail the cast and are left as they are.
        SXMediaPlayerPlayListRenderInfoVisual::ScopedLock held(record);
        for (SXMediaPlayerPlayListRenderInfoVisualNode* plain : record->nodes)
            if (auto* node = dynamic_cast<SyncNode*>(plain))
                last = FillNode(record, node, &used);
    }
    // If the cache holds A and B and the record used B and C, A is released while B and C stay. A
    // record that is not initialised leaves `used` empty, which empties the cache.
    if (renderQuality_ == E::RENDERQUALITY_PLAYBACK) {
        // The cache keeps only the overlays of the latest record.
        std::lock_guard<std::mutex> guard(cacheLock_);
        for (auto it = cache_.begin(); it != cache_.end();) {
            if (used.count(it->first) != 0) {
                ++it;
                continue;
            }
            Release(renderer_, it->second.image);
            it = cache_.erase(it);
        }
    }
    return last;
}

Status SXMediaPlayerTelemetryRendererManager::FillNode(SXMediaPlayerPlayListRenderInfoVisualSync* record,
                                                       SyncNode* node, std::set<std::string>* used) {
    // The images are taken off the node first and put back only on success. After a failure the
    // node holds null in both places instead of an old or half-made picture.
    SXMediaPlayerImage* images[2] = {node->leftEyeImage, node->rightEyeImage};
    node->leftEyeImage = node->rightEyeImage = nullptr;
    const auto fail = [&](Status result) {
        Release(renderer_, images[0]);
        Release(renderer_, images[1]);
        return result;
    };
    Format f;
    if (record->GetFrameDimensions(&f.width, &f.height) != ERROR_OKAY ||
        record->GetRenderColorSpace(&f.colorSpace) != ERROR_OKAY || record->GetBitDepth(&f.bitDepth) != ERROR_OKAY ||
        record->GetResolution(&f.resolution) != ERROR_OKAY || record->GetStereo(&f.stereo) != ERROR_OKAY ||
        node->telemetryEntry == nullptr)
        return fail(ERROR_OP_FAILED);
    SXMediaPlayerTelemetryOverlay* entry = node->telemetryEntry;
    const std::string stamp = entry->GUIDString();
    const unsigned int time = node->telemetryRenderPointMilliseconds;
    Status result = ERROR_OKAY;
    if (images[0] == nullptr && (result = Acquire(renderer_, 0, 0, &images[0])) != ERROR_OKAY)
        return fail(result);
    const bool caching = renderQuality_ == E::RENDERQUALITY_PLAYBACK;

    bool reused = false;
    if (caching) {
        // The lock is held through the size check and the copy, because another call could
        // otherwise release the cached image while it is being read.
        std::lock_guard<std::mutex> guard(cacheLock_);
        auto found = cache_.find(stamp);
        if (found != cache_.end()) {
            bool same = false;
            if (SameSize(found->second.image, f, &same) != ERROR_OKAY)
                return fail(ERROR_OP_FAILED);
            used->insert(stamp);
            if (playSpeed_.load() > 0 && WithinThreshold(found->second.time, time, refreshThreshold_.load()) && same) {
                if ((result = images[0]->CopyAtResolution(found->second.image, f.resolution)) != ERROR_OKAY)
                    return fail(result);
                reused = true;
            } else {
                // A stale entry has to go before the redraw, since the emplace below does not
                // replace an existing key. An overlay occurring twice in a record at the same time
                // also lands here, as equal times are outside the threshold.
                Release(renderer_, found->second.image);
                cache_.erase(found);
            }
        }
    }

    if (!reused) {
        // Starts without a mutex and takes scratchLock_ only for reduced resolutions. It lives to
        // the end of this block because `full` may point to the shared scratch image until the
        // cache copy is made.
        std::unique_lock<std::mutex> scratchGuard;
        if (f.resolution != E::RESOLUTION_FULL) {
            scratchGuard = std::unique_lock<std::mutex>(scratchLock_);
            if (scratch_ == nullptr && (result = Acquire(renderer_, f.width, f.height, &scratch_)) != ERROR_OKAY)
                return fail(result);
        }
        const SXMediaPlayerImage* full = nullptr;
        if ((result = Draw(entry, time, f, images[0], scratch_, &full)) != ERROR_OKAY)
            return fail(result);
        if (caching) {
            SXMediaPlayerImage* copy = nullptr;
            if ((result = CopyToPoolImage(renderer_, f, full, &copy)) != ERROR_OKAY)
                return fail(result);
            // This can be taken while scratchLock_ is held, so the order is scratchLock_ first,
            // then cacheLock_. Taking them the other way round elsewhere could deadlock.
            std::lock_guard<std::mutex> guard(cacheLock_);
            // The key was absent or erased above, so a refusal means another call cached the same
            // overlay in the meantime. The map did not take the copy, so it is released here.
            if (!cache_.emplace(stamp, TelemetryImageMapObject{time, copy}).second) {
                Release(renderer_, copy);
                return fail(ERROR_IMMUTABLE);
            }
            used->insert(stamp);
        }
    }

    if (f.stereo) {
        if (images[1] == nullptr && (result = Acquire(renderer_, f.width, f.height, &images[1])) != ERROR_OKAY)
            return fail(result);
        if ((result = images[1]->Copy(images[0])) != ERROR_OKAY)
            return fail(result);
    } else {
        // A mono frame gives back a right-eye image the node may still have carried, and the
        // node's right pointer becomes null.
        Release(renderer_, images[1]);
    }
    node->leftEyeImage = images[0];
    node->rightEyeImage = images[1];
    return ERROR_OKAY;
}

// The visual renderer's pool of render images. Stages acquire an image here
// for each frame they render and give it back when the frame has been shown,
// cancelled or dropped. Released images wait in groups keyed by pixel count
// (width x height) so that the next frame of the same size reuses their
// memory; the target quantity bounds how many images the pool keeps alive;
// the peak number of images in use since it was last read tells the renderer
// what target to set; smart release drops images larger than the output
// needs.
//
// Acquiring by exact pixel count: a request with width and height takes an
// image only from the group of exactly width x height; a request with a width
// or height of 0 takes one from any group, starting at a random one. When no
// image is waiting a new, unallocated one is made: acquiring never fails once
// its arguments are accepted. An image comes back as it was left (old pixels
// and description), to be allocated by the caller; it has a new GUID.
//
// Releasing: only an image that is acquired from this pool and not yet
// released is accepted; any other (a second release, an image of another
// pool) is refused with 2 and changes nothing. The image's texture is
// released; it is deleted when smart release is on and it is over-allocated
// for the smart-release size, when the images tracked (without it) have
// reached the target, or when it holds no pixels; otherwise it is cleared and
// waits in its size group.
//
// Ownership: the pool owns every image it tracks, waiting or acquired; its
// destructor deletes them all, so stages release or abandon theirs first.
//
// Threading: every locking operation takes the pool's one non-recursive
// mutex; the *Unsynced twins are for a caller that holds Mutex() and must
// not be called without it. ReleaseImages of a synchronous render record
// takes the pool's lock, then the record's; no other lock is taken under the
// pool's except the shared OpenGL context's while a texture is released.
//
// Results are SXMediaPlayerError codes: 0 okay, 1 invalid pool (or record),
// 2 invalid argument, 5 failed.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <random>
#include <set>

#include "kavro/playlist/SXMediaPlayerEnums.h"
#include "kavro/playlist/SXMediaPlayerError.h"
#include "kavro/render/SXMediaPlayerImageAsyncPipeline.h"

class SXMediaPlayerImageSet;
class SXMediaPlayerPlayListRenderInfoVisualSync;
class SXMediaPlayerRendererVisual;

class SXMediaPlayerImageManager {
public:
    using Status = SXMediaPlayerError::Type;
    using ImageTypes = SXMediaPlayerEnums::ImageTypes;

    static constexpr unsigned int kDefaultTargetImageQuantity = 10;
    static constexpr unsigned int kDefaultSmartReleaseWidth = 1920;
    static constexpr unsigned int kDefaultSmartReleaseHeight = 1080;

    // An empty pool of the renderer (not owned; may be null): target 10,
    // smart release off at 1920 x 1080.
    explicit SXMediaPlayerImageManager(SXMediaPlayerRendererVisual* renderer = nullptr);
    // Deletes every waiting and every acquired image.
    ~SXMediaPlayerImageManager();
    SXMediaPlayerImageManager(const SXMediaPlayerImageManager&) = delete;
    SXMediaPlayerImageManager& operator=(const SXMediaPlayerImageManager&) = delete;

    bool IsValid() const { return valid_; }
    SXMediaPlayerRendererVisual* Renderer() const { return renderer_; }
    // The pool's lock, for callers of the *Unsynced twins.
    std::mutex& Mutex() { return mutex_; }

    // The number of images the pool keeps alive before it deletes released
    // ones. Returns: 0; 1 invalid; the getter 2 for a null out.
    Status SetTargetImageQuantity(unsigned int count);
    Status GetTargetImageQuantity(unsigned int* count);
    // The peak number of acquired images since the last call, which is
    // then reset to 0. Returns: 0; 1 invalid; 2 for a null out.
    Status GetRecommendedTargetImageQuantity(unsigned int* count);

    // Hands out an image for width x height (see the file comment). Returns:
    // 0 with *image set; 1 invalid; 2 when image is null or *image already
    // points at an image (left untouched); 6 when memory runs out.
    Status AcquireAvailableImage(SXMediaPlayerImageAsyncPipeline** image, unsigned int width, unsigned int height);
    Status AcquireAvailableImage(SXMediaPlayerImage** image, unsigned int width, unsigned int height);
    Status AcquireAvailableImageUnsynced(SXMediaPlayerImageAsyncPipeline** image, unsigned int width,
                                         unsigned int height);
    // One image per type, in ascending type order, filed in the empty set
    // under its type. When one acquisition fails the images already filed
    // are released and the set emptied. Returns: 0; 1 invalid; 2 for a null
    // set, a set that holds images or no types; the failing acquisition's
    // code.
    Status AcquireAvailableImages(const std::set<ImageTypes>& types, SXMediaPlayerImageSet* set, unsigned int width,
                                  unsigned int height);

    // Takes an acquired image back (see the file comment). Returns: 0; 1
    // invalid; 2 for a null image or one that is not acquired from this pool
    // (refused: nothing changes); 5 when its size group cannot be made (the
    // image is deleted: it is released all the same).
    Status ReleaseImage(SXMediaPlayerImage* image);
    Status ReleaseImageUnsynced(SXMediaPlayerImage* image);
    // Releases every image of the set, each leaving the set as it is
    // released; an image whose release is refused stays. Returns: 0 (the set
    // is empty); 1 invalid; 2 for a null set; else the first refusal's code.
    Status ReleaseImages(SXMediaPlayerImageSet* set);
    // Under the pool's lock and then the record's, releases both images of
    // every node that carries synchronous images and clears its pointers (an
    // image already released is only forgotten). Returns: 0; 1 invalid pool
    // or record not set up; 2 for a null record.
    Status ReleaseImages(SXMediaPlayerPlayListRenderInfoVisualSync* record);

    // Deletes every waiting image and drops every size group. Returns: 0; 1
    // invalid.
    Status FlushAllAvailableImages();

    // The size against which smart release judges an image over-allocated,
    // and whether it does. Returns: 0; 2 invalid.
    Status SetSmartReleaseDimensions(unsigned int width, unsigned int height);
    Status UseSmartRelease(bool use);

    // Images waiting in all size groups, images acquired, and both; 0 when
    // invalid.
    unsigned int NumAvailableImages();
    unsigned int NumAvailableImagesUnsynced() const;
    unsigned int NumAcquiredImages();
    unsigned int NumAcquiredImagesUnsynced() const;
    unsigned int NumTrackedImages();
    unsigned int NumTrackedImagesUnsynced() const;

private:
    using Group = std::set<SXMediaPlayerImageAsyncPipeline*>;

    // The first image of the first group from `from` on (to the end) that
    // holds one, taken out of it; null when none does.
    SXMediaPlayerImageAsyncPipeline* TakeFirstFrom(std::map<uint64_t, Group>::iterator from,
                                                   std::map<uint64_t, Group>::iterator to);
    bool ShouldDelete(const SXMediaPlayerImageAsyncPipeline* image) const;
    // Every waiting image, and every image; the caller holds the lock.
    void DeleteAvailable();
    void DeleteAll();

    SXMediaPlayerRendererVisual* const renderer_;  // not owned
    std::mutex mutex_;                             // guards every member below
    unsigned int targetImageQuantity_ = kDefaultTargetImageQuantity;
    // Waiting images by pixel count; keys stay when their group empties.
    std::map<uint64_t, Group> availableImages_;
    size_t numAvailable_ = 0;  // images in all groups
    // Handed out and not yet released, by the address of their image part
    // (what callers release), so that a foreign pointer is never followed.
    std::map<const SXMediaPlayerImage*, SXMediaPlayerImageAsyncPipeline*> acquiredImages_;
    unsigned int peakAcquired_ = 0;
    bool smartRelease_ = false;
    unsigned int smartReleaseWidth_ = kDefaultSmartReleaseWidth;
    unsigned int smartReleaseHeight_ = kDefaultSmartReleaseHeight;
    std::minstd_rand random_;  // the starting group of a size-free request
    // std::mutex cannot fail to set up, so a pool is always valid; the flag
    // keeps the answers of an unusable pool in one place.
    const bool valid_ = true;
};

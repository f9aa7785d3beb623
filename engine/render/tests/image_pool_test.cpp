// The render image pool on one thread: acquiring by exact pixel count, the
// keep-or-delete rule, smart release, the recommended target, image sets and
// synchronous render records, and the refusal of images the pool does not
// hold as acquired.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "kavro/playlist/SXMediaPlayerEffectProperty.h"
#include "kavro/playlist/SXMediaPlayerPlayListRenderInfoVisual.h"
#include "kavro/render/SXMediaPlayerImageManager.h"
#include "kavro/render/SXMediaPlayerImageSet.h"

using namespace SXMediaPlayerError;
using Pool = SXMediaPlayerImageManager;
using Image = SXMediaPlayerImageAsyncPipeline;

namespace {

// Acquires an image for width x height and allocates it at that size (BGRA,
// 8 bits), as a stage does.
Image* AcquireAllocated(Pool& pool, unsigned int width, unsigned int height) {
    Image* image = nullptr;
    EXPECT_EQ(pool.AcquireAvailableImage(&image, width, height), ERROR_OKAY);
    if (image) {
        EXPECT_EQ(image->Alloc(width, height, SXMediaPlayerEnums::COLORSPACE_BGRA, SXMediaPlayerEnums::BITDEPTH_8, 1),
                  ERROR_OKAY);
    }
    return image;
}

struct Counts {
    unsigned int available, acquired, tracked;
    bool operator==(const Counts& o) const {
        return available == o.available && acquired == o.acquired && tracked == o.tracked;
    }
};
std::ostream& operator<<(std::ostream& out, const Counts& c) {
    return out << "{available " << c.available << ", acquired " << c.acquired << ", tracked " << c.tracked << "}";
}
Counts CountsOf(Pool& pool) {
    return {pool.NumAvailableImages(), pool.NumAcquiredImages(), pool.NumTrackedImages()};
}

TEST(ImagePool, NewPoolAndTheRecommendedTarget) {
    Pool pool;
    EXPECT_EQ(CountsOf(pool), (Counts{0, 0, 0}));
    unsigned int target = 0;
    ASSERT_EQ(pool.GetTargetImageQuantity(&target), ERROR_OKAY);
    EXPECT_EQ(target, 10u);

    Image* image = nullptr;
    ASSERT_EQ(pool.AcquireAvailableImage(&image, 1920, 1080), ERROR_OKAY);
    ASSERT_NE(image, nullptr);
    EXPECT_FALSE(image->IsAllocated());  // the caller allocates
    EXPECT_EQ(CountsOf(pool), (Counts{0, 1, 1}));
    unsigned int recommended = 99;
    ASSERT_EQ(pool.GetRecommendedTargetImageQuantity(&recommended), ERROR_OKAY);
    EXPECT_EQ(recommended, 1u);
    ASSERT_EQ(pool.GetRecommendedTargetImageQuantity(&recommended), ERROR_OKAY);
    EXPECT_EQ(recommended, 0u);

    // The peak, not the current count: three at once, then one left.
    Image* more[3] = {};
    for (auto*& m : more)
        ASSERT_EQ(pool.AcquireAvailableImage(&m, 64, 64), ERROR_OKAY);
    for (auto* m : more)
        pool.ReleaseImage(m);
    pool.GetRecommendedTargetImageQuantity(&recommended);
    EXPECT_EQ(recommended, 4u);

    // Releasing an image without pixels deletes it.
    ASSERT_EQ(pool.ReleaseImage(image), ERROR_OKAY);
    EXPECT_EQ(CountsOf(pool), (Counts{0, 0, 0}));

    EXPECT_EQ(pool.SetTargetImageQuantity(3), ERROR_OKAY);
    pool.GetTargetImageQuantity(&target);
    EXPECT_EQ(target, 3u);
}

TEST(ImagePool, RefusedArguments) {
    Pool pool;
    Image* held = AcquireAllocated(pool, 16, 16);
    Image* before = held;
    EXPECT_EQ(pool.AcquireAvailableImage(&held, 16, 16), ERROR_INVALID_ARG);
    EXPECT_EQ(held, before);
    EXPECT_EQ(pool.AcquireAvailableImage(static_cast<Image**>(nullptr), 16, 16), ERROR_INVALID_ARG);
    SXMediaPlayerImage* plainOut = held;
    EXPECT_EQ(pool.AcquireAvailableImage(&plainOut, 16, 16), ERROR_INVALID_ARG);
    EXPECT_EQ(pool.ReleaseImage(nullptr), ERROR_INVALID_ARG);
    EXPECT_EQ(pool.GetTargetImageQuantity(nullptr), ERROR_INVALID_ARG);
    EXPECT_EQ(pool.GetRecommendedTargetImageQuantity(nullptr), ERROR_INVALID_ARG);
    EXPECT_EQ(pool.ReleaseImages(static_cast<SXMediaPlayerImageSet*>(nullptr)), ERROR_INVALID_ARG);
    EXPECT_EQ(pool.ReleaseImages(static_cast<SXMediaPlayerPlayListRenderInfoVisualSync*>(nullptr)), ERROR_INVALID_ARG);
    SXMediaPlayerImageSet set;
    EXPECT_EQ(pool.AcquireAvailableImages({}, &set, 16, 16), ERROR_INVALID_ARG);
    EXPECT_EQ(pool.AcquireAvailableImages({SXMediaPlayerEnums::IMAGETYPE_FIRST}, nullptr, 16, 16), ERROR_INVALID_ARG);
    set.SetImage(SXMediaPlayerEnums::IMAGETYPE_FIRST, held);
    EXPECT_EQ(pool.AcquireAvailableImages({SXMediaPlayerEnums::IMAGETYPE_SECOND}, &set, 16, 16), ERROR_INVALID_ARG);
    EXPECT_EQ(CountsOf(pool), (Counts{0, 1, 1}));
    // The plain-image form hands out pool images too.
    SXMediaPlayerImage* plain = nullptr;
    ASSERT_EQ(pool.AcquireAvailableImage(&plain, 16, 16), ERROR_OKAY);
    EXPECT_NE(dynamic_cast<Image*>(plain), nullptr);
    EXPECT_EQ(pool.ReleaseImage(plain), ERROR_OKAY);
}

// Target 2 with three images out: the first release finds 0 waiting + 2
// acquired = 2 and deletes; the next two find 1 and keep.
TEST(ImagePool, KeepOrDeleteFollowsTheTarget) {
    Pool pool;
    pool.SetTargetImageQuantity(2);
    Image* a = AcquireAllocated(pool, 320, 240);
    Image* b = AcquireAllocated(pool, 320, 240);
    Image* c = AcquireAllocated(pool, 320, 240);
    struct Step {
        Image* image;
        Counts after;
    } steps[] = {{a, {0, 2, 2}}, {b, {1, 1, 2}}, {c, {2, 0, 2}}};
    for (const Step& step : steps) {
        ASSERT_EQ(pool.ReleaseImage(step.image), ERROR_OKAY);
        EXPECT_EQ(CountsOf(pool), step.after);
    }
}

TEST(ImagePool, ReuseIsByExactPixelCount) {
    Pool pool;
    Image* big = AcquireAllocated(pool, 1920, 1080);
    const uint8_t* pixels = big->Buffer();
    const std::string firstKey = big->GetKey();
    big->SetPlayListIndex(6);
    ASSERT_EQ(pool.ReleaseImage(big), ERROR_OKAY);

    // Another size makes a new image.
    Image* small = nullptr;
    ASSERT_EQ(pool.AcquireAvailableImage(&small, 1280, 720), ERROR_OKAY);
    EXPECT_NE(small, big);
    EXPECT_EQ(CountsOf(pool), (Counts{1, 1, 2}));
    // The same count (another shape) or no size takes the waiting image:
    // cleared, a new GUID, its pixels kept.
    struct Request {
        unsigned int width, height;
    } requests[] = {{1080, 1920}, {0, 720}, {1280, 0}};
    for (const Request& request : requests) {
        SCOPED_TRACE(testing::Message() << request.width << " x " << request.height);
        Image* again = nullptr;
        ASSERT_EQ(pool.AcquireAvailableImage(&again, request.width, request.height), ERROR_OKAY);
        EXPECT_EQ(again, big);
        EXPECT_EQ(again->Buffer(), pixels);
        EXPECT_NE(again->GetKey(), firstKey);
        unsigned int index = 1;
        again->GetPlayListIndex(&index);
        EXPECT_EQ(index, 0u);
        ASSERT_EQ(pool.ReleaseImage(again), ERROR_OKAY);
    }
    pool.ReleaseImage(small);  // unallocated: deleted
    EXPECT_EQ(CountsOf(pool), (Counts{1, 0, 1}));
}

TEST(ImagePool, SizeFreeRequestsFindEveryGroup) {
    Pool pool;
    Image* images[] = {AcquireAllocated(pool, 8, 8), AcquireAllocated(pool, 16, 16), AcquireAllocated(pool, 32, 32),
                       AcquireAllocated(pool, 64, 64)};
    for (Image* image : images)
        pool.ReleaseImage(image);
    // Wherever the random start falls, the search wraps around: four
    // size-free requests take the four waiting images.
    std::set<Image*> taken;
    for (int i = 0; i < 4; ++i) {
        Image* image = nullptr;
        ASSERT_EQ(pool.AcquireAvailableImage(&image, 0, 0), ERROR_OKAY);
        taken.insert(image);
    }
    EXPECT_EQ(taken, (std::set<Image*>(std::begin(images), std::end(images))));
    EXPECT_EQ(CountsOf(pool), (Counts{0, 4, 4}));
    // Empty groups stay; a fifth request makes a new image.
    Image* fresh = nullptr;
    ASSERT_EQ(pool.AcquireAvailableImage(&fresh, 0, 0), ERROR_OKAY);
    EXPECT_EQ(taken.count(fresh), 0u);
    for (Image* image : taken)
        pool.ReleaseImage(image);
    pool.ReleaseImage(fresh);
}

TEST(ImagePool, SmartReleaseDropsImagesLargerThanTheOutput) {
    Pool pool;
    ASSERT_EQ(pool.SetSmartReleaseDimensions(1280, 720), ERROR_OKAY);
    ASSERT_EQ(pool.UseSmartRelease(true), ERROR_OKAY);
    struct Case {
        unsigned int width, height;
        bool kept;
    } cases[] = {{1920, 1080, false}, {1280, 1080, false}, {1280, 720, true}, {640, 360, true}};
    unsigned int kept = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        ASSERT_EQ(pool.ReleaseImage(AcquireAllocated(pool, c.width, c.height)), ERROR_OKAY);
        kept += c.kept;
        EXPECT_EQ(pool.NumAvailableImages(), kept);
    }
    // A buffer once grown for a larger frame is over-allocated too, even
    // when the image now describes a small one.
    Image* grown = AcquireAllocated(pool, 1280, 720);
    --kept;
    for (unsigned int width : {1920u, 640u})
        ASSERT_EQ(
            grown->Alloc(width, width * 9 / 16, SXMediaPlayerEnums::COLORSPACE_BGRA, SXMediaPlayerEnums::BITDEPTH_8, 1),
            ERROR_OKAY);
    pool.ReleaseImage(grown);
    EXPECT_EQ(pool.NumAvailableImages(), kept);
    // Off again: a 1080p image is kept.
    pool.UseSmartRelease(false);
    pool.ReleaseImage(AcquireAllocated(pool, 1920, 1080));
    EXPECT_EQ(pool.NumAvailableImages(), kept + 1);

    ASSERT_EQ(pool.FlushAllAvailableImages(), ERROR_OKAY);
    EXPECT_EQ(CountsOf(pool), (Counts{0, 0, 0}));
}

// A release of an image the pool does not hold as acquired is refused: a
// stale second release must not file an image someone else now holds.
TEST(ImagePool, ReleasingWhatIsNotAcquiredIsRefused) {
    Pool pool;
    Image* image = AcquireAllocated(pool, 64, 32);
    ASSERT_EQ(pool.ReleaseImage(image), ERROR_OKAY);
    EXPECT_EQ(pool.ReleaseImage(image), ERROR_INVALID_ARG);
    EXPECT_EQ(CountsOf(pool), (Counts{1, 0, 1}));

    // Reacquired by a new holder, the stale holder's release is refused
    // while it waits... and once given back, the next two acquires differ.
    Image* holder = nullptr;
    ASSERT_EQ(pool.AcquireAvailableImage(&holder, 64, 32), ERROR_OKAY);
    ASSERT_EQ(holder, image);
    ASSERT_EQ(pool.ReleaseImage(holder), ERROR_OKAY);
    EXPECT_EQ(pool.ReleaseImage(image), ERROR_INVALID_ARG);
    Image *first = nullptr, *second = nullptr;
    ASSERT_EQ(pool.AcquireAvailableImage(&first, 64, 32), ERROR_OKAY);
    ASSERT_EQ(pool.AcquireAvailableImage(&second, 64, 32), ERROR_OKAY);
    EXPECT_NE(first, second);

    // An image from elsewhere is never taken in.
    Image foreign;
    ASSERT_EQ(foreign.Alloc(64, 32, SXMediaPlayerEnums::COLORSPACE_BGRA, SXMediaPlayerEnums::BITDEPTH_8, 1),
              ERROR_OKAY);
    EXPECT_EQ(pool.ReleaseImage(&foreign), ERROR_INVALID_ARG);
    EXPECT_EQ(CountsOf(pool), (Counts{0, 2, 2}));
    pool.ReleaseImage(first);
    pool.ReleaseImage(second);
}

TEST(ImagePool, ImageSets) {
    Pool pool;
    SXMediaPlayerImageSet set;
    ASSERT_EQ(pool.AcquireAvailableImages({SXMediaPlayerEnums::IMAGETYPE_SECOND, SXMediaPlayerEnums::IMAGETYPE_FIRST},
                                          &set, 32, 32),
              ERROR_OKAY);
    ASSERT_EQ(set.images.size(), 2u);
    SXMediaPlayerImage* left = set.GetImage(SXMediaPlayerEnums::IMAGETYPE_FIRST);
    SXMediaPlayerImage* right = set.GetImage(SXMediaPlayerEnums::IMAGETYPE_SECOND);
    ASSERT_NE(left, nullptr);
    EXPECT_NE(left, right);
    for (auto& filed : set.images)
        filed.second->Alloc(32, 32, SXMediaPlayerEnums::COLORSPACE_BGRA, SXMediaPlayerEnums::BITDEPTH_8, 1);
    ASSERT_EQ(pool.ReleaseImages(&set), ERROR_OKAY);
    EXPECT_TRUE(set.Empty());
    EXPECT_EQ(CountsOf(pool), (Counts{2, 0, 2}));

    // A set holding one image the pool already took back: the others are
    // released and leave the set; only the refused one stays, and a retry
    // releases nothing twice.
    Image* a = AcquireAllocated(pool, 32, 32);
    Image* b = AcquireAllocated(pool, 32, 32);
    Image* c = AcquireAllocated(pool, 32, 32);
    ASSERT_EQ(pool.ReleaseImage(b), ERROR_OKAY);
    SXMediaPlayerImageSet mixed;
    mixed.SetImage(SXMediaPlayerEnums::IMAGETYPE_FIRST, a);
    mixed.SetImage(SXMediaPlayerEnums::IMAGETYPE_SECOND, b);
    mixed.SetImage(SXMediaPlayerEnums::IMAGETYPE_PREVIEW, c);
    EXPECT_EQ(pool.ReleaseImages(&mixed), ERROR_INVALID_ARG);
    EXPECT_EQ(mixed.images.size(), 1u);
    EXPECT_EQ(mixed.GetImage(SXMediaPlayerEnums::IMAGETYPE_SECOND), b);
    EXPECT_EQ(CountsOf(pool), (Counts{3, 0, 3}));
    EXPECT_EQ(pool.ReleaseImages(&mixed), ERROR_INVALID_ARG);
    EXPECT_EQ(CountsOf(pool), (Counts{3, 0, 3}));
    std::set<Image*> handed;
    for (int i = 0; i < 4; ++i) {
        Image* image = nullptr;
        pool.AcquireAvailableImage(&image, 32, 32);
        handed.insert(image);
    }
    EXPECT_EQ(handed.size(), 4u);
    for (Image* image : handed)
        pool.ReleaseImage(image);
}

TEST(ImagePool, SynchronousRecordGivesBackItsNodesImages) {
    Pool pool;
    SXMediaPlayerPlayListRenderInfoVisualSync record;
    auto* video = new SXMediaPlayerPlayListRenderInfoVisualNodeVideoSync;
    auto* colour = new SXMediaPlayerPlayListRenderInfoVisualNodeSolidColorSync;
    auto* empty = new SXMediaPlayerPlayListRenderInfoVisualNodeTitleSync;
    video->leftEyeImage = AcquireAllocated(pool, 48, 27);
    video->rightEyeImage = AcquireAllocated(pool, 48, 27);
    colour->leftEyeImage = AcquireAllocated(pool, 48, 27);
    colour->rightEyeImage = video->leftEyeImage;  // one image in two slots
    for (SXMediaPlayerPlayListRenderInfoVisualNode* node :
         std::initializer_list<SXMediaPlayerPlayListRenderInfoVisualNode*>{video, colour, empty}) {
        ASSERT_EQ(record.PushBackRenderInfoVisualNode(&node), ERROR_OKAY);
    }
    ASSERT_EQ(pool.ReleaseImages(&record), ERROR_OKAY);
    EXPECT_EQ(CountsOf(pool), (Counts{3, 0, 3}));
    for (auto* extension : {static_cast<SXMediaPlayerPlayListRenderInfoVisualNodeSyncExtension*>(video),
                            static_cast<SXMediaPlayerPlayListRenderInfoVisualNodeSyncExtension*>(colour)}) {
        EXPECT_EQ(extension->leftEyeImage, nullptr);
        EXPECT_EQ(extension->rightEyeImage, nullptr);
    }
    // The record's lock is free again.
    ASSERT_EQ(pthread_mutex_trylock(&record.lock), 0);
    pthread_mutex_unlock(&record.lock);
}

// Images still out when the pool goes are deleted with it (the leak checker
// of the sanitizer build watches this), effects and all.
TEST(ImagePool, DestructionDeletesAcquiredImagesToo) {
    std::set<const void*> deleted;
    struct Traced : SXMediaPlayerEffectProperty {
        explicit Traced(std::set<const void*>* d) : d_(d) {}
        ~Traced() override { d_->insert(this); }
        std::set<const void*>* d_;
    };
    auto* effect = new Traced(&deleted);
    {
        Pool pool;
        Image* out = AcquireAllocated(pool, 100, 100);
        out->SetEffectPropertyVector({effect});
        pool.ReleaseImage(AcquireAllocated(pool, 50, 50));
        EXPECT_EQ(CountsOf(pool), (Counts{1, 1, 2}));
    }
    EXPECT_EQ(deleted.count(effect), 1u);
}

}  // namespace

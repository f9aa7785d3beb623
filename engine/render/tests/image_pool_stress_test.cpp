// The render image pool under eight threads, as the render stages use it:
// each thread acquires images, allocates them, fills them with a colour of
// its own and hands them to the next thread through a keyed queue; the
// receiver checks every pixel against the colour its sender filled and
// releases the image. 10,000 images in all, some as two-image sets. Two
// stages holding one image at once would show as a pixel of someone else's
// colour; a lost or doubled release as counters that do not return to 0.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kavro/render/SXMediaPlayerImageManager.h"
#include "kavro/render/SXMediaPlayerImageSet.h"
#include "kavro/render/SXMediaPlayerKeyedQueueHeapObjects.h"

using namespace SXMediaPlayerError;
using Image = SXMediaPlayerImageAsyncPipeline;

namespace {

constexpr unsigned int kThreads = 8;
constexpr unsigned int kImages = 10000;
constexpr unsigned int kPerThread = kImages / kThreads;
// Two pairs of shapes share a pixel count, so reused images change shape;
// the largest is over what smart release keeps.
constexpr struct { unsigned int width, height; } kSizes[] = {{64, 36}, {36, 64}, {80, 40}, {40, 80}, {160, 90}};

// The colour of image `code`: bytes B, G, R, A of every pixel. (k + 0.5) /
// 255 truncates back to k.
struct Colour {
    uint8_t b, g, r, a;
};
Colour ColourOf(unsigned int code) {
    return {static_cast<uint8_t>(code / 251 % 251), static_cast<uint8_t>(code / (251 * 251)),
            static_cast<uint8_t>(code % 251), 255};
}
double Normalized(uint8_t k) {
    return (k + 0.5) / 255.0;
}

bool Fill(Image* image, unsigned int width, unsigned int height, unsigned int code) {
    const Colour c = ColourOf(code);
    return image->Alloc(width, height, SXMediaPlayerEnums::COLORSPACE_BGRA, SXMediaPlayerEnums::BITDEPTH_8, 1) ==
               ERROR_OKAY &&
           image->FillWithNormalizedRGB(Normalized(c.r), Normalized(c.g), Normalized(c.b), 1.0) == ERROR_OKAY &&
           image->SetPlayListIndex(code) == ERROR_OKAY;
}

// Every pixel holds the colour of the code the image carries.
bool HoldsItsColour(const Image* image) {
    unsigned int code = 0, width = 0, height = 0;
    if (image->GetPlayListIndex(&code) != ERROR_OKAY || image->GetDimensions(&width, &height) != ERROR_OKAY)
        return false;
    const Colour c = ColourOf(code);
    const uint8_t* p = image->Buffer();
    for (size_t i = 0; i < size_t{width} * height; ++i, p += 4)
        if (p[0] != c.b || p[1] != c.g || p[2] != c.r || p[3] != c.a)
            return false;
    return true;
}

// One thread's inbox: the keyed queue of a render stage, and a condition to
// wait on instead of polling it.
struct Inbox {
    SXMediaPlayerKeyedQueueHeapObjects<std::string, Image> queue;
    std::mutex mutex;
    std::condition_variable arrived;

    bool Send(Image* image) {
        if (queue.PushBack(image, true) != ERROR_OKAY)
            return false;
        { std::lock_guard<std::mutex> held(mutex); }
        arrived.notify_one();
        return true;
    }
    // The oldest image, waiting for one when asked; null when none came.
    Image* Take(bool wait) {
        Image* image = nullptr;
        if (queue.GetFront(&image, true, false) == ERROR_OKAY || !wait)
            return image;
        std::unique_lock<std::mutex> held(mutex);
        if (!arrived.wait_for(held, std::chrono::seconds(120), [&] { return !queue.Empty(); }))
            return nullptr;
        queue.GetFront(&image, true, false);
        return image;
    }
};

TEST(ImagePoolStress, EightThreadsHandImagesToOneAnother) {
    SXMediaPlayerImageManager pool;
    ASSERT_EQ(pool.SetTargetImageQuantity(12), ERROR_OKAY);
    ASSERT_EQ(pool.SetSmartReleaseDimensions(120, 80), ERROR_OKAY);
    ASSERT_EQ(pool.UseSmartRelease(true), ERROR_OKAY);
    std::vector<Inbox> inboxes(kThreads);
    std::atomic<unsigned int> failures{0}, wrongColours{0}, checked{0};

    auto stage = [&](unsigned int t) {
        Inbox& mine = inboxes[t];
        Inbox& next = inboxes[(t + 1) % kThreads];
        unsigned int received = 0;
        auto receive = [&](bool wait) {
            while (received < kPerThread) {
                Image* image = mine.Take(wait);
                if (!image) {
                    if (wait)
                        failures++;  // nothing came for two minutes
                    return;
                }
                received++;
                checked++;
                if (!HoldsItsColour(image))
                    wrongColours++;
                if (pool.ReleaseImage(image) != ERROR_OKAY)
                    failures++;
                if (wait)
                    return;
            }
        };
        for (unsigned int i = 0; i < kPerThread; ++i) {
            const unsigned int code = t * kPerThread + i;
            const auto& size = kSizes[code % std::size(kSizes)];
            // Every seventh request takes an image of any size.
            const bool anySize = i % 7 == 3;
            Image* image = nullptr;
            if (pool.AcquireAvailableImage(&image, anySize ? 0 : size.width, size.height) != ERROR_OKAY ||
                !Fill(image, size.width, size.height, code) || !next.Send(image)) {
                failures++;
                continue;
            }
            // Every fifth turn a two-image set of this thread's own, filled,
            // checked and given back whole.
            if (i % 5 == 0) {
                SXMediaPlayerImageSet set;
                if (pool.AcquireAvailableImages(
                        {SXMediaPlayerEnums::IMAGETYPE_FIRST, SXMediaPlayerEnums::IMAGETYPE_SECOND}, &set, size.width,
                        size.height) != ERROR_OKAY) {
                    failures++;
                } else {
                    for (auto& filed : set.images) {
                        auto* own = static_cast<Image*>(filed.second);
                        if (!Fill(own, size.width, size.height, (code + filed.first) % 60000))
                            failures++;
                    }
                    for (auto& filed : set.images)
                        if (!HoldsItsColour(static_cast<Image*>(filed.second)))
                            wrongColours++;
                    if (pool.ReleaseImages(&set) != ERROR_OKAY || !set.Empty())
                        failures++;
                }
            }
            receive(false);
        }
        while (received < kPerThread) {
            const unsigned int before = received;
            receive(true);
            if (received == before)
                return;
        }
    };
    std::vector<std::thread> threads;
    for (unsigned int t = 0; t < kThreads; ++t)
        threads.emplace_back(stage, t);
    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ(failures.load(), 0u);
    EXPECT_EQ(wrongColours.load(), 0u);
    EXPECT_EQ(checked.load(), kImages);
    EXPECT_EQ(pool.NumAcquiredImages(), 0u);
    EXPECT_EQ(pool.NumTrackedImages(), pool.NumAvailableImages());
    EXPECT_LE(pool.NumAvailableImages(), 12u);
    unsigned int peak = 0;
    ASSERT_EQ(pool.GetRecommendedTargetImageQuantity(&peak), ERROR_OKAY);
    EXPECT_GE(peak, 1u);
    EXPECT_LE(peak, kImages);
    for (Inbox& inbox : inboxes)
        EXPECT_TRUE(inbox.queue.Empty());
}

}  // namespace

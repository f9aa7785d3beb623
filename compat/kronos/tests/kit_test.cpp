// The retiming kit called directly: its images, what its cache spares
// (fetches and motion estimates between the same two frames), whole-number
// positions, strength 0 against the plain blend, frames of another size,
// the clip range and fetch failures, and the frames a retime needs.
//
// The frames are a pattern moved sideways a whole number of pixels per
// frame, so that the frame between two is the pattern moved half-way.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "kavro/compat/kronos/KronosKit.h"

namespace {

constexpr int kWidth = 160, kHeight = 96, kStep = 6;

// A smooth, textured pattern at horizontal offset `shift` (in pixels).
unsigned short Sample(double x, int y, int channel) {
    const double v = 0.5 + 0.25 * std::sin(x * 0.21 + channel) * std::cos(y * 0.17) + 0.2 * std::sin((x + y) * 0.05);
    return static_cast<unsigned short>(std::lround(v * 65535.0));
}

KronosRGB16* Pattern(int width, int height, double shift) {
    KronosRGB16* image = KronosCreateRGB16(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned short* p = KronosPixelAddrRGB16ForKavro(image, x, y);
            for (int c = 0; c < 3; ++c)
                p[c] = Sample((x - shift) * kWidth / double(width), y * kHeight / height, c);
        }
    return image;
}

// The clip the kit is asked about: frame i is the pattern moved i steps,
// at `width` x `height`; fetches are counted, and `missing` is not there.
struct Clip {
    int width = kWidth, height = kHeight;
    int last = 9;
    int missing = -1;
    int fetches = 0;

    static KronosRGB16* Fetch(void* user, int frame) {
        auto* clip = static_cast<Clip*>(user);
        ++clip->fetches;
        if (frame == clip->missing || frame < 0 || frame > clip->last)
            return nullptr;
        return Pattern(clip->width, clip->height, frame * kStep * double(clip->width) / kWidth);
    }
    static void Range(void* user, int* first, int* last) {
        *first = 0;
        *last = static_cast<Clip*>(user)->last;
    }
};

struct DeleteImage {
    void operator()(KronosRGB16* image) const { KronosDeleteRGB16(image); }
};
struct DeleteCache {
    void operator()(KronosCache* cache) const { KronosDeleteCache(cache); }
};
using ImagePtr = std::unique_ptr<KronosRGB16, DeleteImage>;
using CachePtr = std::unique_ptr<KronosCache, DeleteCache>;

int Retime(Clip& clip, KronosCache* cache, KronosRGB16* out, double position, double scale = 1.0,
           double strength = 1.0, double shutterTime = 0.0, double shutterSamples = 1.0) {
    return KronosDLLRetime16(&Clip::Fetch, &Clip::Range, &clip, 0, cache, out, position, scale, strength,
                             shutterTime, shutterSamples);
}

// The PSNR of the samples away from the left and right edges (where the
// pattern moves in from outside).
double Psnr(KronosRGB16* a, KronosRGB16* b) {
    double sum = 0;
    size_t count = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 2 * kStep; x < kWidth - 2 * kStep; ++x)
            for (int c = 0; c < 3; ++c) {
                const double d = (KronosPixelAddrRGB16ForKavro(a, x, y)[c] - KronosPixelAddrRGB16ForKavro(b, x, y)[c]) /
                                 257.0;
                sum += d * d;
                ++count;
            }
    return sum == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / (sum / count));
}

TEST(KronosKit, ImagesHoldThreeSamplesPerPixelRowAfterRow) {
    EXPECT_EQ(KronosCreateRGB16(0, 5), nullptr);
    EXPECT_EQ(KronosCreateRGB8(5, -1), nullptr);
    EXPECT_EQ(KronosCreateRGB32(16385, 1), nullptr);
    ImagePtr image(KronosCreateRGB16(7, 3));
    ASSERT_NE(image, nullptr);
    unsigned short* origin = KronosPixelAddrRGB16ForKavro(image.get(), 0, 0);
    EXPECT_EQ(KronosPixelAddrRGB16ForKavro(image.get(), 4, 2), origin + (2 * 7 + 4) * 3);
    EXPECT_EQ(KronosPixelAddrRGB16ForKavro(image.get(), 7, 0), nullptr);
    EXPECT_EQ(KronosPixelAddrRGB16ForKavro(image.get(), 0, 3), nullptr);
    EXPECT_EQ(KronosPixelAddrRGB16ForKavro(nullptr, 0, 0), nullptr);
    origin[(2 * 7 + 4) * 3 + 1] = 4321;
    unsigned short rgb[3] = {1, 1, 1};
    EXPECT_EQ(KronosGetRGB16(image.get(), 4, 2, rgb), KRONOS_OK);
    EXPECT_EQ(rgb[0], 0);
    EXPECT_EQ(rgb[1], 4321);
    EXPECT_EQ(KronosGetRGB16(image.get(), -1, 0, rgb), KRONOS_BAD_ARGUMENT);
    KronosDeleteRGB16(nullptr);
    KronosDeleteCache(nullptr);
}

TEST(KronosKit, InBetweenFramesFollowTheMotionAndShareTheCache) {
    Clip clip;
    CachePtr cache(KronosCreateCache());
    ImagePtr out(KronosCreateRGB16(kWidth, kHeight));
    // 3.25 and 3.75 fetch frames 3 and 4 once between them.
    double followed = 0;
    for (double position : {3.75, 3.25}) {
        SCOPED_TRACE(position);
        ASSERT_EQ(Retime(clip, cache.get(), out.get(), position), KRONOS_OK);
        ImagePtr expected(Pattern(kWidth, kHeight, position * kStep));
        followed = Psnr(out.get(), expected.get());
        EXPECT_GT(followed, 40.0);
    }
    EXPECT_EQ(clip.fetches, 2);
    // Without motion (strength 0) the result is the plain blend, far from
    // the moved pattern.
    ASSERT_EQ(Retime(clip, cache.get(), out.get(), 3.25, 1.0, 0.0), KRONOS_OK);
    EXPECT_EQ(clip.fetches, 2);
    ImagePtr a(Pattern(kWidth, kHeight, 3 * kStep)), b(Pattern(kWidth, kHeight, 4 * kStep));
    for (int x : {0, 40, 99})
        for (int c = 0; c < 3; ++c) {
            const double blend = 0.75 * KronosPixelAddrRGB16ForKavro(a.get(), x, 50)[c] +
                                 0.25 * KronosPixelAddrRGB16ForKavro(b.get(), x, 50)[c];
            EXPECT_NEAR(KronosPixelAddrRGB16ForKavro(out.get(), x, 50)[c], blend, 1.0) << x;
        }
    ImagePtr moved(Pattern(kWidth, kHeight, 3.25 * kStep));
    EXPECT_LT(Psnr(out.get(), moved.get()), followed - 6.0);
    // A whole-numbered position is that frame, exactly.
    ASSERT_EQ(Retime(clip, cache.get(), out.get(), 4.0), KRONOS_OK);
    EXPECT_EQ(Psnr(out.get(), b.get()), 99.0);
    // A fresh cache, or none, fetches again.
    ASSERT_EQ(Retime(clip, nullptr, out.get(), 3.5), KRONOS_OK);
    EXPECT_EQ(clip.fetches, 4);
}

TEST(KronosKit, FramesOfAnotherSizeAreScaledAndTheRangeHolds) {
    Clip large;
    large.width = kWidth * 2;
    large.height = kHeight * 2;
    ImagePtr out(KronosCreateRGB16(kWidth, kHeight));
    ASSERT_EQ(Retime(large, nullptr, out.get(), 2.5, 0.2), KRONOS_OK);
    ImagePtr expected(Pattern(kWidth, kHeight, 2.5 * kStep));
    EXPECT_GT(Psnr(out.get(), expected.get()), 35.0);

    // Positions beyond the clip are its last frame; before it, its first.
    Clip clip;
    ImagePtr last(Pattern(kWidth, kHeight, 9 * kStep)), first(Pattern(kWidth, kHeight, 0));
    ASSERT_EQ(Retime(clip, nullptr, out.get(), 12.5), KRONOS_OK);
    EXPECT_EQ(Psnr(out.get(), last.get()), 99.0);
    ASSERT_EQ(Retime(clip, nullptr, out.get(), -3.0), KRONOS_OK);
    EXPECT_EQ(Psnr(out.get(), first.get()), 99.0);

    clip.missing = 6;
    EXPECT_EQ(Retime(clip, nullptr, out.get(), 5.5), KRONOS_NO_FRAME);
    clip.last = -1;
    EXPECT_EQ(Retime(clip, nullptr, out.get(), 0.0), KRONOS_NO_FRAME);
    EXPECT_EQ(KronosDLLRetime16(nullptr, &Clip::Range, &clip, 0, nullptr, out.get(), 1, 1, 1, 0, 1),
              KRONOS_BAD_ARGUMENT);
    EXPECT_EQ(KronosDLLRetime16(&Clip::Fetch, &Clip::Range, &clip, 0, nullptr, nullptr, 1, 1, 1, 0, 1),
              KRONOS_BAD_ARGUMENT);
}

TEST(KronosKit, TheShutterAveragesFramesAcrossIt) {
    Clip clip;
    ImagePtr out(KronosCreateRGB16(kWidth, kHeight));
    // A shutter of one frame with 3 samples: the mean of 2.0, 2.5 and 3.0.
    ASSERT_EQ(Retime(clip, nullptr, out.get(), 2.5, 1.0, 1.0, 1.0, 3.0), KRONOS_OK);
    ImagePtr s0(Pattern(kWidth, kHeight, 2 * kStep)), s1(Pattern(kWidth, kHeight, 2.5 * kStep)),
        s2(Pattern(kWidth, kHeight, 3 * kStep)), mean(KronosCreateRGB16(kWidth, kHeight));
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            for (int c = 0; c < 3; ++c)
                KronosPixelAddrRGB16ForKavro(mean.get(), x, y)[c] = static_cast<unsigned short>(
                    std::lround((KronosPixelAddrRGB16ForKavro(s0.get(), x, y)[c] +
                                 KronosPixelAddrRGB16ForKavro(s1.get(), x, y)[c] +
                                 KronosPixelAddrRGB16ForKavro(s2.get(), x, y)[c]) /
                                3.0));
    EXPECT_GT(Psnr(out.get(), mean.get()), 40.0);
    EXPECT_LT(Psnr(out.get(), s1.get()), Psnr(out.get(), mean.get()) - 3.0);

    const struct {
        double position, time, samples;
        int autoShutter, first, last;
    } needed[] = {{2.5, 0.0, 1.0, 0, 2, 3}, {4.0, 0.0, 1.0, 0, 4, 4}, {4.0, 1.0, 3.0, 0, 3, 5},
                  {4.0, 1.0, 1.0, 0, 4, 4}, {4.0, 0.0, 0.0, 1, 3, 5}};
    for (const auto& n : needed) {
        int first = -9, last = -9;
        EXPECT_EQ(KronosDLLGetFramesNeeded(n.position, n.autoShutter, n.time, n.samples, &first, &last), KRONOS_OK);
        EXPECT_EQ(first, n.first) << n.position << " " << n.time;
        EXPECT_EQ(last, n.last) << n.position << " " << n.time;
    }
}

}  // namespace

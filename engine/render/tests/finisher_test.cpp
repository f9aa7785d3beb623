// The finisher stage on the CPU path: every display type of a stereo set
// against the row kernels applied to whole images row by row (so that the
// bands the workers split an image into must agree with one another), the
// odd heights and widths, the swap, and the asynchronous stage filing sets
// with a running renderer: pass-through, swap, cancels and display images
// that cannot be made.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "RendererFixtures.h"
#include "kavro/kil/kil_pipeline.h"
#include "kavro/render/SXMediaPlayer3DDisplayTypeUtilities.h"
#include "kavro/render/SXMediaPlayerFinisherManager.h"
#include "kavro/render/SXMediaPlayerImage.h"
#include "kavro/render/SXMediaPlayerImageSet.h"

using namespace renderertest;
using namespace SXMediaPlayerError;
namespace E = SXMediaPlayerEnums;
using Utilities = SXMediaPlayer3DDisplayTypeUtilities;

namespace {

E::ImageTypes Type(unsigned type) {
    return static_cast<E::ImageTypes>(type);
}

// Fills an allocated BGRA image with bytes from the generator.
void FillRandom(SXMediaPlayerImage* image, std::mt19937& rng) {
    uint8_t* p = nullptr;
    uint64_t capacity = 0;
    ASSERT_EQ(image->GetPixelsPtrMutable(&p, &capacity), ERROR_OKAY);
    for (uint64_t i = 0; i < capacity; ++i)
        p[i] = static_cast<uint8_t>(rng());
}

std::vector<uint8_t> Pixels(const SXMediaPlayerImage* image) {
    const uint8_t* p = nullptr;
    uint64_t capacity = 0;
    EXPECT_EQ(image->GetPixelsPtrImmutable(&p, &capacity), ERROR_OKAY);
    unsigned pitch = 0, height = 0;
    image->GetPitch(&pitch);
    image->GetHeight(&height);
    return std::vector<uint8_t>(p, p + size_t{pitch} * height);
}

// The display image of a type made from whole eye images, row by row.
std::vector<uint8_t> Reference(unsigned type, const std::vector<uint8_t>& left, const std::vector<uint8_t>& right,
                               unsigned width, unsigned height) {
    const size_t pitch = 4 * size_t{width};
    std::vector<uint8_t> out(pitch * height);
    const int h = static_cast<int>(height);
    auto L = [&](int y) { return left.data() + pitch * y; };
    auto R = [&](int y) { return right.data() + pitch * y; };
    for (int y = 0; y < h; ++y) {
        uint8_t* o = out.data() + pitch * y;
        switch (type) {
            case Utilities::kInterlacedRows:
                std::memcpy(o, y % 2 ? R(y) : L(y), pitch);
                break;
            case Utilities::kAverageRows: {
                const bool upper = y < h / 2;
                const int top = upper ? 2 * y : 2 * (y - h / 2);
                const uint8_t* a = upper ? L(top) : R(top);
                const uint8_t* b = upper ? L(std::min(top + 1, h - 1)) : R(std::min(top + 1, h - 1));
                Utilities::AverageRows_RGBA_SSE_8To8(a, b, o, width, 2, 1, 0, 3);
                break;
            }
            case Utilities::kFreeView:
                if (y >= h / 4 && y < h / 4 + h / 2) {
                    const int k = y - h / 4;
                    Utilities::FreeView_RGBA_SSE_8To8(L(2 * k), L(2 * k + 1), R(2 * k), R(2 * k + 1), o, width, 2, 1, 0,
                                                      3);
                }
                break;
            default:
                Utilities::RowFunctionFor(type)(R(y), L(y), o, width, 2, 1, 0, 3);
        }
    }
    return out;
}

const unsigned kAllDisplayTypes[] = {
    Utilities::kRedCyan,     Utilities::kRedCyanBW,    Utilities::kOptimized,      Utilities::kAmberBlue,
    Utilities::kAmberBlueBW, Utilities::kGreenMagenta, Utilities::kGreenMagentaBW, Utilities::kInterlacedRows,
    Utilities::kOnionSkin,   Utilities::kDifference,   Utilities::kAverageRows,    Utilities::kSideBySide,
    Utilities::kFreeView,
};

// Images of one size, owned by the test, in a set of the given types.
class OwnedSet {
public:
    OwnedSet(const std::vector<unsigned>& types, unsigned width, unsigned height, std::mt19937& rng) {
        for (unsigned type : types) {
            images_.push_back(std::make_unique<SXMediaPlayerImage>());
            SXMediaPlayerImage* image = images_.back().get();
            EXPECT_EQ(image->Alloc(width, height, E::COLORSPACE_BGRA, E::BITDEPTH_8, 1), ERROR_OKAY);
            FillRandom(image, rng);
            set.SetImage(Type(type), image);
        }
    }
    SXMediaPlayerImage* operator[](unsigned type) const { return set.GetImage(Type(type)); }

    SXMediaPlayerImageSet set;

private:
    std::vector<std::unique_ptr<SXMediaPlayerImage>> images_;
};

class FinisherSync : public testing::Test {
protected:
    void SetUp() override { kil_force_runmode(1); }
    std::mt19937 rng{56};
};

TEST_F(FinisherSync, EveryDisplayTypeMatchesWholeImageRowsOnAnyBandSplit) {
    // 1080 rows in four bands of 270; odd sizes put the remainder in the
    // last band and leave an unpaired row and column.
    const struct {
        unsigned workers, width, height;
    } sizes[] = {{4, 64, 1080}, {4, 37, 241}, {3, 8, 7}, {8, 5, 3}, {1, 1, 1}};
    for (const auto& size : sizes) {
        SXMediaPlayerFinisherManager finisher(nullptr, size.workers);
        std::vector<unsigned> types = {8, 16};
        types.insert(types.end(), std::begin(kAllDisplayTypes), std::end(kAllDisplayTypes));
        OwnedSet images(types, size.width, size.height, rng);
        ASSERT_EQ(finisher.FinishImageSetSync(nullptr, &images.set), ERROR_OKAY);
        const auto left = Pixels(images[8]), right = Pixels(images[16]);
        for (unsigned type : kAllDisplayTypes) {
            SCOPED_TRACE(testing::Message() << "type " << type << " size " << size.width << "x" << size.height);
            EXPECT_EQ(Pixels(images[type]), Reference(type, left, right, size.width, size.height));
        }
    }
}

TEST_F(FinisherSync, WorkedRows) {
    SXMediaPlayerFinisherManager finisher(nullptr, 4);
    OwnedSet images({8, 16, Utilities::kInterlacedRows, Utilities::kFreeView}, 16, 1080, rng);
    ASSERT_EQ(finisher.FinishImageSetSync(nullptr, &images.set), ERROR_OKAY);
    const size_t pitch = 64;
    const auto left = Pixels(images[8]), right = Pixels(images[16]);
    const auto interlaced = Pixels(images[Utilities::kInterlacedRows]), free = Pixels(images[Utilities::kFreeView]);
    // Interlaced rows: row 0 is the left eye's, row 1 the right eye's.
    EXPECT_TRUE(std::equal(left.begin(), left.begin() + pitch, interlaced.begin()));
    EXPECT_TRUE(std::equal(right.begin() + pitch, right.begin() + 2 * pitch, interlaced.begin() + pitch));
    // Free view: rows 0 to 269 and 810 to 1079 are zero; row 270 is made
    // from rows 0 and 1 of both eyes.
    auto zero = [&](size_t row) {
        return std::all_of(free.begin() + pitch * row, free.begin() + pitch * (row + 1), [](uint8_t v) { return !v; });
    };
    for (size_t row : {0u, 269u, 810u, 1079u})
        EXPECT_TRUE(zero(row)) << row;
    std::vector<uint8_t> want(pitch);
    Utilities::FreeView_RGBA_SSE_8To8(&left[0], &left[pitch], &right[0], &right[pitch], want.data(), 16, 2, 1, 0, 3);
    EXPECT_TRUE(std::equal(want.begin(), want.end(), free.begin() + 270 * pitch));
}

TEST_F(FinisherSync, SwapAndSetsWithNothingToMake) {
    SXMediaPlayerFinisherManager finisher(nullptr, 4);
    EXPECT_EQ(finisher.FinishImageSetSync(nullptr, nullptr), ERROR_INVALID_ARG);
    bool swap = true;
    EXPECT_EQ(finisher.GetSwapChannels(nullptr), ERROR_INVALID_ARG);
    ASSERT_EQ(finisher.GetSwapChannels(&swap), ERROR_OKAY);
    EXPECT_FALSE(swap);

    // A mono set and a plain stereo pair are left as they are.
    OwnedSet mono({8}, 8, 4, rng), pair({8, 16}, 8, 4, rng);
    SXMediaPlayerImage *left = pair[8], *right = pair[16];
    ASSERT_EQ(finisher.FinishImageSetSync(nullptr, &mono.set), ERROR_OKAY);
    ASSERT_EQ(finisher.FinishImageSetSync(nullptr, &pair.set), ERROR_OKAY);
    EXPECT_EQ(pair[8], left);
    // With the swap the eyes change places, before the display images are
    // made from them.
    ASSERT_EQ(finisher.SetSwapChannels(true), ERROR_OKAY);
    ASSERT_EQ(finisher.FinishImageSetSync(nullptr, &pair.set), ERROR_OKAY);
    EXPECT_EQ(pair[8], right);
    EXPECT_EQ(pair[16], left);
    OwnedSet stereo({8, 16, Utilities::kRedCyan}, 8, 4, rng);
    ASSERT_EQ(finisher.FinishImageSetSync(nullptr, &stereo.set), ERROR_OKAY);
    EXPECT_EQ(Pixels(stereo[Utilities::kRedCyan]),
              Reference(Utilities::kRedCyan, Pixels(stereo[8]), Pixels(stereo[16]), 8, 4));
}

TEST_F(FinisherSync, DisplayImagesThatCannotBeMadeAreBlack) {
    SXMediaPlayerFinisherManager finisher(nullptr, 4);
    // Another size, another format, an eye of another size: each output is
    // black instead of the pixels its pool image held before.
    const struct {
        const char* what;
        unsigned width, height;
        E::ColorSpace space;
        bool rightDiffers;
    } cases[] = {
        {"output of another size", 16, 8, E::COLORSPACE_BGRA, false},
        {"output of another format", 8, 4, static_cast<E::ColorSpace>(4), false},
        {"eyes of different sizes", 8, 4, E::COLORSPACE_BGRA, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OwnedSet images({8, 16, Utilities::kOnionSkin}, 8, 4, rng);
        SXMediaPlayerImage* output = images[Utilities::kOnionSkin];
        if (c.rightDiffers)
            ASSERT_EQ(images[16]->Alloc(8, 6, E::COLORSPACE_BGRA, E::BITDEPTH_8, 1), ERROR_OKAY);
        else
            ASSERT_EQ(output->Alloc(c.width, c.height, c.space, E::BITDEPTH_8, 1), ERROR_OKAY);
        FillRandom(output, rng);
        finisher.FinishImageSetSync(nullptr, &images.set);
        const auto pixels = Pixels(output);
        EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](uint8_t v) { return v == 0; }));
    }
}

// The stage running against a renderer that files what it finishes.
class FinisherAsync : public testing::Test {
protected:
    void SetUp() override {
        kil_force_runmode(1);
        list = ClipPlayList();
        if (!list)
            GTEST_SKIP() << "ffmpeg cannot make the clip";
        renderer = std::make_unique<SXMediaPlayerRendererVisual>(E::RENDERQUALITY_PLAYBACK, false);
        ASSERT_EQ(renderer->SetPlayList(list.get()), ERROR_OKAY);
        ASSERT_EQ(renderer->StartUpAsync(0, 3, 0), ERROR_OKAY);
        finisher = std::make_unique<SXMediaPlayerFinisherManager>(renderer.get(), 4);
    }
    void TearDown() override {
        finisher.reset();
        if (renderer)
            renderer->ShutDownAsync(true);
    }

    // A set of pool images of the types for the frame, the eyes random.
    SXMediaPlayerImageSetAsyncPipeline* MakeSet(unsigned frame, const std::set<E::ImageTypes>& types) {
        auto* set = new SXMediaPlayerImageSetAsyncPipeline;
        set->SetPlayListFrameIndex(frame);
        EXPECT_EQ(renderer->AcquireAvailableImages(types, set, 32, 24), ERROR_OKAY);
        for (auto& [type, image] : set->images) {
            EXPECT_EQ(image->Alloc(32, 24, E::COLORSPACE_BGRA, E::BITDEPTH_8, 1), ERROR_OKAY);
            FillRandom(image, rng);
        }
        return set;
    }
    // Queues and pumps. Returns the queueing's code.
    SXMediaPlayerError::Type Queue(SXMediaPlayerImageSetAsyncPipeline* set, bool pump = true) {
        const SXMediaPlayerError::Type result = finisher->QueueImageSet(set->GetKey(), set);
        if (result == ERROR_OKAY && pump)
            finisher->Pump(1);
        return result;
    }
    bool Filed(unsigned count) {
        return T::eventually([&] { return renderer->NumCompletedImageSets() >= count; }, 60000);
    }

    std::mt19937 rng{6};
    std::unique_ptr<TestPlayList> list;
    std::unique_ptr<SXMediaPlayerRendererVisual> renderer;
    std::unique_ptr<SXMediaPlayerFinisherManager> finisher;
};

TEST_F(FinisherAsync, FilesSetsWithTheirDisplayImages) {
    auto* early = MakeSet(10, {Type(8)});
    EXPECT_EQ(Queue(early), ERROR_THREAD_NOT_RUNNING);
    ASSERT_EQ(finisher->StartUpAsync(), ERROR_OKAY);
    EXPECT_EQ(finisher->StartUpAsync(), ERROR_ALREADY_ASYNC);
    EXPECT_EQ(finisher->QueueImageSet(10, nullptr), ERROR_INVALID_ARG);

    // A mono set passes untouched; a stereo set gets its anaglyph.
    SXMediaPlayerImage* mono = early->GetImage(Type(8));
    const auto monoPixels = Pixels(mono);
    auto* stereo = MakeSet(11, {Type(8), Type(16), Type(Utilities::kRedCyan)});
    const auto left = Pixels(stereo->GetImage(Type(8))), right = Pixels(stereo->GetImage(Type(16)));
    ASSERT_EQ(Queue(early), ERROR_OKAY);
    ASSERT_EQ(Queue(stereo), ERROR_OKAY);
    ASSERT_TRUE(Filed(2));

    SXMediaPlayerImageSet out;
    ASSERT_EQ(renderer->GetImageSetAsync(10, &out, SXMediaPlayerRendererVisual::ASYNC_FAILURE_REPORT_ONLY), ERROR_OKAY);
    EXPECT_EQ(out.GetImage(Type(8)), mono);
    EXPECT_EQ(Pixels(mono), monoPixels);
    renderer->ReleaseImages(&out);
    SXMediaPlayerImageSet out2;
    ASSERT_EQ(renderer->GetImageSetAsync(11, &out2, SXMediaPlayerRendererVisual::ASYNC_FAILURE_REPORT_ONLY),
              ERROR_OKAY);
    EXPECT_EQ(Pixels(out2.GetImage(Type(Utilities::kRedCyan))), Reference(Utilities::kRedCyan, left, right, 32, 24));
    renderer->ReleaseImages(&out2);
}

TEST_F(FinisherAsync, SwapReachesTheRunningMaster) {
    ASSERT_EQ(finisher->StartUpAsync(), ERROR_OKAY);
    ASSERT_EQ(finisher->SetSwapChannels(true), ERROR_OKAY);
    auto* set = MakeSet(12, {Type(8), Type(16)});
    SXMediaPlayerImage *left = set->GetImage(Type(8)), *right = set->GetImage(Type(16));
    ASSERT_EQ(Queue(set), ERROR_OKAY);
    ASSERT_TRUE(Filed(1));
    SXMediaPlayerImageSet out;
    ASSERT_EQ(renderer->GetImageSetAsync(12, &out, SXMediaPlayerRendererVisual::ASYNC_FAILURE_REPORT_ONLY), ERROR_OKAY);
    EXPECT_EQ(out.GetImage(Type(8)), right);
    EXPECT_EQ(out.GetImage(Type(16)), left);
    renderer->ReleaseImages(&out);
}

TEST_F(FinisherAsync, CancelTakesQueuedSetsAndRecordsEveryFrame) {
    ASSERT_EQ(finisher->Cancel({5}), ERROR_THREAD_NOT_RUNNING);
    ASSERT_EQ(finisher->StartUpAsync(), ERROR_OKAY);
    const unsigned acquired = renderer->NumAcquiredImages();
    // Frame 5's set waits unpumped; frame 6 has none yet.
    ASSERT_EQ(Queue(MakeSet(5, {Type(8)}), false), ERROR_OKAY);
    auto* duplicate = MakeSet(5, {Type(8)});
    EXPECT_EQ(Queue(duplicate, false), ERROR_OP_FAILED);
    renderer->ReleaseImages(duplicate);
    delete duplicate;
    EXPECT_EQ(finisher->Cancel({5, 6}), ERROR_OKAY);
    EXPECT_EQ(renderer->NumAcquiredImages(), acquired);
    // The set for frame 6 that arrives later is dropped, and the next one
    // filed.
    finisher->Pump(1);  // the post of the cancelled set finds nothing
    ASSERT_EQ(Queue(MakeSet(6, {Type(8)})), ERROR_OKAY);
    ASSERT_EQ(Queue(MakeSet(7, {Type(8)})), ERROR_OKAY);
    ASSERT_TRUE(Filed(1));
    EXPECT_TRUE(T::eventually([&] { return renderer->NumAcquiredImages() == acquired + 1; }));
    SXMediaPlayerImageSet out;
    EXPECT_NE(renderer->GetImageSetAsync(6, &out, SXMediaPlayerRendererVisual::ASYNC_FAILURE_REPORT_ONLY), ERROR_OKAY);
    ASSERT_EQ(renderer->GetImageSetAsync(7, &out, SXMediaPlayerRendererVisual::ASYNC_FAILURE_REPORT_ONLY), ERROR_OKAY);
    renderer->ReleaseImages(&out);
}

TEST_F(FinisherAsync, StopGivesQueuedSetsBack) {
    ASSERT_EQ(finisher->StartUpAsync(), ERROR_OKAY);
    const unsigned acquired = renderer->NumAcquiredImages();
    for (unsigned frame = 20; frame < 24; ++frame)
        ASSERT_EQ(Queue(MakeSet(frame, {Type(8), Type(16), Type(Utilities::kSideBySide)}), false), ERROR_OKAY);
    EXPECT_EQ(finisher->ShutDownAsync(true), ERROR_OKAY);
    EXPECT_EQ(finisher->ShutDownAsync(true), ERROR_THREAD_NOT_RUNNING);
    EXPECT_EQ(renderer->NumAcquiredImages(), acquired);
}

}  // namespace

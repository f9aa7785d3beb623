// Image routing: which stage queue holds an image after router A, by its
// format, scaling factors, rotation and effects; refusals that leave the
// image with the caller.
#include "RendererFixtures.h"
#include "kavro/render/SXMediaPlayerEffectProperty.h"

using namespace renderertest;
using namespace SXMediaPlayerError;
namespace E = SXMediaPlayerEnums;
using R = SXMediaPlayerRendererVisual;

namespace {

enum class Stage { Converter, Scaler, Effects, Compositor };

const char* Name(Stage stage) {
    switch (stage) {
        case Stage::Converter:
            return "converter";
        case Stage::Scaler:
            return "scaler";
        case Stage::Effects:
            return "effects";
        default:
            return "compositor";
    }
}

// The stages that keep what they are given; the compositor, the last stop,
// files or gives back each image, and the effect stage works on what it is
// given (its thread gives these images back: their properties are of no
// effect kind).
SXMediaPlayerHoldingStage* StageOf(R& r, Stage stage) {
    switch (stage) {
        case Stage::Converter:
            return r.GetConverterManager();
        default:
            return r.GetImageScaler();
    }
}

// A frame the dispatcher has not listed.
constexpr unsigned int kUnlistedFrame = 1000;

const Stage kHoldingStages[] = {Stage::Converter, Stage::Scaler};

// A pipeline image whose format cannot be read.
class UnreadableImage : public SXMediaPlayerImageAsyncPipeline {
public:
    Status GetBitDepth(SXMediaPlayerEnums::BitDepth*) const override { return ERROR_INVALID_OBJECT; }
};

}  // namespace

TEST(RendererRouting, EachImageStopsAtTheFirstStageItNeeds) {
    auto list = ClipPlayList();
    if (!list)
        GTEST_SKIP() << "ffmpeg cannot make the clip";
    R r(E::RENDERQUALITY_PLAYBACK, false);
    ASSERT_EQ(r.SetRenderColorSpace(E::COLORSPACE_RGBA), ERROR_OKAY);  // render format RGBA, 8 bits
    ASSERT_EQ(r.SetPlayList(list.get()), ERROR_OKAY);
    ASSERT_EQ(r.StartUpAsync(0, 3, 0), ERROR_OKAY);

    const struct {
        E::ColorSpace colorSpace;
        E::BitDepth bitDepth;
        double sx, sy;
        E::CardinalRotation rotation;
        unsigned int effects;
        Stage expected;
    } cases[] = {
        {E::COLORSPACE_RGBA, E::BITDEPTH_8, 1.0, 1.0, E::CARDINALROTATION_NONE, 0, Stage::Compositor},
        {E::COLORSPACE_BGRA, E::BITDEPTH_8, 1.0, 1.0, E::CARDINALROTATION_NONE, 0, Stage::Converter},
        {E::COLORSPACE_RGBA, E::BITDEPTH_16, 1.0, 1.0, E::CARDINALROTATION_NONE, 0, Stage::Converter},
        {E::COLORSPACE_YUV420_PLANAR, E::BITDEPTH_8, 0.5, 0.5, E::CARDINALROTATION_90, 2, Stage::Converter},
        {E::COLORSPACE_RGBA, E::BITDEPTH_8, 0.9999999995, 1.0000000005, E::CARDINALROTATION_NONE, 0, Stage::Compositor},
        {E::COLORSPACE_RGBA, E::BITDEPTH_8, 0.999999999, 1.0, E::CARDINALROTATION_NONE, 0, Stage::Scaler},
        {E::COLORSPACE_RGBA, E::BITDEPTH_8, 1.0, 1.000000001, E::CARDINALROTATION_NONE, 0, Stage::Scaler},
        {E::COLORSPACE_RGBA, E::BITDEPTH_8, 1.0, 1.0, E::CARDINALROTATION_180, 0, Stage::Scaler},
        {E::COLORSPACE_RGBA, E::BITDEPTH_8, 0.5, 0.5, E::CARDINALROTATION_NONE, 1, Stage::Scaler},
        {E::COLORSPACE_RGBA, E::BITDEPTH_8, 1.0, 1.0, E::CARDINALROTATION_NONE, 1, Stage::Effects},
        {E::COLORSPACE_RGBA, E::BITDEPTH_8, 1.0, 1.0, E::CARDINALROTATION_NONE, 3, Stage::Effects},
    };
    uint64_t pumps[2] = {};
    for (Stage stage : kHoldingStages)
        pumps[static_cast<int>(stage)] = StageOf(r, stage)->PumpCount();
    unsigned int held = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "colour space " << c.colorSpace << ", bit depth " << c.bitDepth << ", "
                                        << c.sx << " x " << c.sy << ", rotation " << c.rotation << ", effects "
                                        << c.effects << ": " << Name(c.expected));
        SXMediaPlayerImage* image = nullptr;
        ASSERT_EQ(r.AcquireAvailableImage(&image, 16, 16), ERROR_OKAY);
        ASSERT_EQ(image->Alloc(16, 16, c.colorSpace, c.bitDepth, 0, c.sx, c.sy), ERROR_OKAY);
        auto* pipeline = dynamic_cast<SXMediaPlayerImageAsyncPipeline*>(image);
        ASSERT_NE(pipeline, nullptr);
        ASSERT_EQ(pipeline->SetCardinalRotation(c.rotation), ERROR_OKAY);
        SXMediaPlayerImageAsyncPipeline::EffectProperties effects;
        for (unsigned int k = 0; k < c.effects; ++k)
            effects.push_back(new SXMediaPlayerEffectProperty);
        ASSERT_EQ(pipeline->SetEffectPropertyVector(effects), ERROR_OKAY);
        ASSERT_EQ(pipeline->SetPlayListIndex(kUnlistedFrame), ERROR_OKAY);

        ASSERT_EQ(r.ImageRouterA(image), ERROR_OKAY);  // handed on within the call
        // An image for the compositor belongs to no listed frame here, and
        // one for the effect stage has no effect of a kind it knows: both
        // are given back.
        if (c.expected == Stage::Converter || c.expected == Stage::Scaler)
            ++held;
        EXPECT_TRUE(T::eventually([&] { return r.NumAcquiredImages() == held; }));
        for (Stage stage : kHoldingStages) {
            const bool holds = stage == c.expected;
            EXPECT_EQ(StageOf(r, stage)->HoldsImage(pipeline->GetKey()), holds) << Name(stage);
            // One pump per image queued, and none for a stage passed by.
            uint64_t& before = pumps[static_cast<int>(stage)];
            EXPECT_EQ(StageOf(r, stage)->PumpCount() - before, holds ? 1u : 0u) << Name(stage);
            before = StageOf(r, stage)->PumpCount();
        }
    }
    ASSERT_EQ(r.ShutDownAsync(true), ERROR_OKAY);
    EXPECT_EQ(r.NumAcquiredImages(), 0u);  // the stages gave them back
}

TEST(RendererRouting, RefusalsLeaveTheImageWithTheCaller) {
    auto list = ClipPlayList();
    if (!list)
        GTEST_SKIP() << "ffmpeg cannot make the clip";
    R r(E::RENDERQUALITY_PLAYBACK, false);
    SXMediaPlayerImage* image = nullptr;
    ASSERT_EQ(r.AcquireAvailableImage(&image, 8, 8), ERROR_OKAY);
    ASSERT_EQ(image->Alloc(8, 8, E::COLORSPACE_BGRA, E::BITDEPTH_8, 0), ERROR_OKAY);
    // Stopped stages take nothing.
    EXPECT_EQ(r.ImageRouterA(image), ERROR_THREAD_NOT_RUNNING);
    EXPECT_EQ(r.ImageRouterD(image), ERROR_THREAD_NOT_RUNNING);

    ASSERT_EQ(r.SetPlayList(list.get()), ERROR_OKAY);
    ASSERT_EQ(r.StartUpAsync(0, 3, 0), ERROR_OKAY);
    EXPECT_EQ(r.ImageRouterA(nullptr), ERROR_INVALID_ARG);
    EXPECT_EQ(r.ImageRouterB(nullptr), ERROR_INVALID_ARG);
    EXPECT_EQ(r.ImageRouterD(nullptr), ERROR_INVALID_ARG);
    SXMediaPlayerImage plain;  // not a pipeline image
    ASSERT_EQ(plain.Alloc(8, 8, E::COLORSPACE_BGRA, E::BITDEPTH_8, 0), ERROR_OKAY);
    EXPECT_EQ(r.ImageRouterA(&plain), ERROR_INVALID_ARG);
    EXPECT_EQ(r.ImageRouterC(&plain), ERROR_INVALID_ARG);

    // An image whose format cannot be read is not taken: the caller keeps it
    // and can give it back to its pool.
    UnreadableImage unreadable;
    EXPECT_EQ(r.ImageRouterA(&unreadable), ERROR_INVALID_OBJECT);
    EXPECT_EQ(r.GetConverterManager()->NumHeldImages(), 0u);
    // An image the compositor takes and cannot place goes back to the pool.
    ASSERT_EQ(dynamic_cast<SXMediaPlayerImageAsyncPipeline*>(image)->SetPlayListIndex(kUnlistedFrame), ERROR_OKAY);
    ASSERT_EQ(r.ImageRouterD(image), ERROR_OKAY);
    EXPECT_TRUE(T::eventually([&] { return r.NumAcquiredImages() == 0u; }));
}

// Image routing: which stages an image passes after router A, by its format,
// scaling factors, rotation and effects; refusals that leave the image with
// the caller.
#include "RendererFixtures.h"
#include "kavro/kil/kil_pipeline.h"
#include "kavro/playlist/SXMediaPlayerEffectProperty.h"

#include <map>
#include <mutex>
#include <thread>

using namespace renderertest;
using namespace SXMediaPlayerError;
namespace E = SXMediaPlayerEnums;
using R = SXMediaPlayerRendererVisual;

namespace {

// The last stage an image reaches: the effect stage or the compositor
// (through router C), or none past a stage that could not handle it.
enum class End { Effects, Compositor, Pool };

const char* Name(End end) {
    switch (end) {
        case End::Effects:
            return "effects";
        case End::Compositor:
            return "compositor";
        default:
            return "pool";
    }
}

// A renderer that notes on which thread each image passed routers B and C:
// the caller's thread when no stage came between, a stage's thread
// otherwise.
class TracingRenderer : public R {
public:
    using R::R;
    Status ImageRouterB(SXMediaPlayerImage* image) override {
        Note(passedB_, image);
        return R::ImageRouterB(image);
    }
    Status ImageRouterC(SXMediaPlayerImage* image) override {
        Note(passedC_, image);
        return R::ImageRouterC(image);
    }
    // Whether the GUID passed the router, and on which thread.
    bool PassedB(const std::string& key, std::thread::id* on) { return Passed(passedB_, key, on); }
    bool PassedC(const std::string& key, std::thread::id* on) { return Passed(passedC_, key, on); }

private:
    using Trace = std::map<std::string, std::thread::id>;
    void Note(Trace& trace, SXMediaPlayerImage* image) {
        if (image == nullptr)
            return;
        std::lock_guard<std::mutex> guard(lock_);
        trace[image->GetGUID().Get()] = std::this_thread::get_id();
    }
    bool Passed(Trace& trace, const std::string& key, std::thread::id* on) {
        std::lock_guard<std::mutex> guard(lock_);
        auto found = trace.find(key);
        if (found == trace.end())
            return false;
        *on = found->second;
        return true;
    }
    std::mutex lock_;
    Trace passedB_, passedC_;  // guarded by lock_
};

// A frame the dispatcher has not listed.
constexpr unsigned int kUnlistedFrame = 1000;

// A pipeline image whose format cannot be read.
class UnreadableImage : public SXMediaPlayerImageAsyncPipeline {
public:
    Status GetBitDepth(SXMediaPlayerEnums::BitDepth*) const override { return ERROR_INVALID_OBJECT; }
};

}  // namespace

// Each image goes through the converter only when its format differs from
// the render format (BGRA, 8 bits), through the scaler only when it is
// scaled or turned, and ends in the effect stage when it has effects, else
// in the compositor; a format the converter has no conversion for goes back
// to the pool.
TEST(RendererRouting, EachImageGoesThroughTheStagesItNeeds) {
    auto list = ClipPlayList();
    if (!list)
        GTEST_SKIP() << "ffmpeg cannot make the clip";
    kil_force_runmode(1);  // the engine on the CPU: the rows' ends are the CPU stages'
    TracingRenderer r(E::RENDERQUALITY_PLAYBACK, false);
    ASSERT_EQ(r.SetPlayList(list.get()), ERROR_OKAY);
    ASSERT_EQ(r.StartUpAsync(0, 3, 0), ERROR_OKAY);

    const struct {
        E::ColorSpace colorSpace;
        E::BitDepth bitDepth;
        double sx, sy;
        E::CardinalRotation rotation;
        unsigned int effects;
        bool converted, scaled;
        End end;
    } cases[] = {
        {E::COLORSPACE_BGRA, E::BITDEPTH_8, 1.0, 1.0, E::CARDINALROTATION_NONE, 0, false, false, End::Compositor},
        {E::COLORSPACE_RGBA, E::BITDEPTH_8, 1.0, 1.0, E::CARDINALROTATION_NONE, 0, true, false, End::Compositor},
        {E::COLORSPACE_BGRA, E::BITDEPTH_16, 1.0, 1.0, E::CARDINALROTATION_NONE, 0, true, false, End::Pool},
        {E::COLORSPACE_YUV420_PLANAR, E::BITDEPTH_8, 0.5, 0.5, E::CARDINALROTATION_90, 2, true, true, End::Effects},
        {E::COLORSPACE_BGRA, E::BITDEPTH_8, 0.9999999995, 1.0000000005, E::CARDINALROTATION_NONE, 0, false, false,
         End::Compositor},
        {E::COLORSPACE_BGRA, E::BITDEPTH_8, 0.999999999, 1.0, E::CARDINALROTATION_NONE, 0, false, true,
         End::Compositor},
        {E::COLORSPACE_BGRA, E::BITDEPTH_8, 1.0, 1.000000001, E::CARDINALROTATION_NONE, 0, false, true,
         End::Compositor},
        {E::COLORSPACE_BGRA, E::BITDEPTH_8, 1.0, 1.0, E::CARDINALROTATION_180, 0, false, true, End::Compositor},
        {E::COLORSPACE_BGRA, E::BITDEPTH_8, 0.5, 0.5, E::CARDINALROTATION_NONE, 1, false, true, End::Effects},
        {E::COLORSPACE_BGRA, E::BITDEPTH_8, 1.0, 1.0, E::CARDINALROTATION_NONE, 1, false, false, End::Effects},
        {E::COLORSPACE_RGBA, E::BITDEPTH_8, 1.0, 1.0, E::CARDINALROTATION_NONE, 3, true, false, End::Effects},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "colour space " << c.colorSpace << ", bit depth " << c.bitDepth << ", "
                                        << c.sx << " x " << c.sy << ", rotation " << c.rotation << ", effects "
                                        << c.effects << ": " << Name(c.end));
        SXMediaPlayerImage* image = nullptr;
        ASSERT_EQ(r.AcquireAvailableImage(&image, 16, 16), ERROR_OKAY);
        const unsigned int alpha = c.colorSpace == E::COLORSPACE_YUV420_PLANAR ? 0 : 1;
        ASSERT_EQ(image->Alloc(16, 16, c.colorSpace, c.bitDepth, alpha, c.sx, c.sy), ERROR_OKAY);
        auto* pipeline = dynamic_cast<SXMediaPlayerImageAsyncPipeline*>(image);
        ASSERT_NE(pipeline, nullptr);
        ASSERT_EQ(pipeline->SetCardinalRotation(c.rotation), ERROR_OKAY);
        SXMediaPlayerImageAsyncPipeline::EffectProperties effects;
        for (unsigned int k = 0; k < c.effects; ++k)
            effects.push_back(new SXMediaPlayerEffectProperty);
        ASSERT_EQ(pipeline->SetEffectPropertyVector(effects), ERROR_OKAY);
        ASSERT_EQ(pipeline->SetPlayListIndex(kUnlistedFrame), ERROR_OKAY);
        const std::string key = pipeline->GetKey();

        ASSERT_EQ(r.ImageRouterA(image), ERROR_OKAY);  // handed on
        // Every image ends back in the pool: the converter gives back what it
        // cannot convert, the effect stage what carries no look (the base
        // property), the compositor what belongs to no listed frame.
        std::thread::id passed;
        EXPECT_TRUE(T::eventually(
            [&] { return r.NumAcquiredImages() == 0u && (c.end == End::Pool || r.PassedC(key, &passed)); }, 60000));
        // A stage between two routers calls the second from its own thread.
        std::thread::id b, c2;
        const bool passedB = r.PassedB(key, &b), passedC = r.PassedC(key, &c2);
        EXPECT_EQ(passedB, c.end != End::Pool);
        if (passedB) {
            EXPECT_EQ(b != std::this_thread::get_id(), c.converted);
        }
        if (c.end != End::Pool) {
            ASSERT_TRUE(passedC);
            EXPECT_EQ(c2 != b, c.scaled);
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
    // An image the compositor takes and cannot place goes back to the pool.
    ASSERT_EQ(dynamic_cast<SXMediaPlayerImageAsyncPipeline*>(image)->SetPlayListIndex(kUnlistedFrame), ERROR_OKAY);
    ASSERT_EQ(r.ImageRouterD(image), ERROR_OKAY);
    EXPECT_TRUE(T::eventually([&] { return r.NumAcquiredImages() == 0u; }));
}

// The compositor on the texture path: the run mode forced to OpenGL (2),
// headless on EGL. Synchronous frames (one composite render, in batches of
// ten layers when a frame has more) and the frames of a running playlist
// stay within 3 of the CPU path (the fixed-point kernel's own distance from
// an exact blend), which the Python model reproduces exactly.
// The kil pipeline itself: a full layer list composites what it holds into
// the destination before taking more, and refuses without one.
#include <cstdlib>

#include "CompositorFixtures.h"
#include "kavro/render/SXGlobalOpenGLContext.h"
#include "kavro/render/SXMediaPlayerImageSet.h"

using namespace renderertest;
using namespace compositortest;
using namespace SXMediaPlayerError;
using R = SXMediaPlayerRendererVisual;

namespace {

// How far the graphics processor's blend may be from the CPU's: the CPU
// kernel's fixed-point factors (trunc(255 x opacity) / 256 per term) put a
// bright blend up to 3 below the exact one that the shader computes.
constexpr int kTolerance = 3;

class CompositorTexture : public testing::Test {
protected:
    static void SetUpTestSuite() {
        unsetenv("DISPLAY");
        kil_force_runmode(2);
    }
    void SetUp() override {
        if (!SXGlobalOpenGLContext::instance()->openGLContext())
            GTEST_SKIP() << "no OpenGL context can be made here";
        if (!T::haveProgram("python3") || !T::haveProgram("ffmpeg"))
            GTEST_SKIP() << "python3 or ffmpeg is not installed";
    }
};

}  // namespace

TEST_F(CompositorTexture, SyncFramesStayWithinThreeOfTheCpuPath) {
    ASSERT_TRUE(SXGlobalOpenGLContext::instance()->useTexturePath());
    const unsigned int w = 64, h = 48;
    const Pixels full = Pattern(w, h, Alpha::Opaque), small = Pattern(30, 22, Alpha::Opaque, 3),
                 rows = Pattern(w, 20, Alpha::Opaque, 5);
    ASSERT_FALSE(full.bytes.empty());
    // Stacked blends add up the CPU kernel's distance: each pixel here is
    // blended once. 23 tiles take three renders.
    const Pixels tile = Pattern(8, 6, Alpha::Opaque, 4);
    std::vector<SyncNode> many;
    for (int i = 0; i < 23; ++i)
        many.push_back({{tile, 0.25 + 0.03 * i, 8.0 * (i % 8), 6.0 * (i / 8)}});
    const struct {
        const char* name;
        std::vector<SyncNode> nodes;
    } cases[] = {
        {"opaque full frame", {{{full}}}},
        {"three overlapping", {{{full}}, {{small, 0.3, 10.0, 7.0}}, {{rows, 1.0, 0.0, 9.0}}}},
        {"more layers than one render takes", many},
    };
    R renderer(E::RENDERQUALITY_PLAYBACK, false);
    std::vector<Frame> frames;
    std::vector<std::vector<uint8_t>> got;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SXMediaPlayerImageSet set;
        ASSERT_EQ(RenderSync(renderer, w, h, c.nodes, false, &set), ERROR_OKAY);
        got.push_back(BytesOf(set.GetImage(E::IMAGETYPE_FIRST)));
        frames.push_back({w, h, kBackground, LayersOf(c.nodes)});
        renderer.ReleaseImages(&set);
        // The sources lent to the render are back once it has run.
        EXPECT_EQ(renderer.NumAcquiredImages(), 0u);
    }
    ExpectModel(got, frames, kTolerance);
}

TEST_F(CompositorTexture, PlaylistFramesStayWithinThreeOfTheCpuPath) {
    const unsigned int w = 80, h = 60;
    auto list = TwoTrackPlayList(w, h, "", 1.0, 17.0, -9.0);
    ASSERT_NE(list, nullptr);
    ExpectPlaylistFrames(list.get(), w, h, kTolerance);
}

TEST_F(CompositorTexture, AFullLayerListCompositesWhatItHoldsFirst) {
    const Pixels layer = Pattern(16, 12, Alpha::Opaque, 2);
    R renderer(E::RENDERQUALITY_PLAYBACK, false);
    SXMediaPlayerPlayListRenderInfoVisualNodeSolidColor node;
    node.opacity = 0.5;
    std::vector<SXMediaPlayerImage*> sources;
    for (int i = 0; i <= SXMediaCompositorKilPipeline::kMaxSources; ++i)
        sources.push_back(PoolImage(renderer, layer));
    SXMediaPlayerImage* target = PoolImage(renderer, Pattern(16, 12, Alpha::Opaque, 9));
    {
        SXMediaCompositorKilPipeline kil;
        for (int i = 0; i < SXMediaCompositorKilPipeline::kMaxSources; ++i)
            ASSERT_EQ(kil.addSrcLeftImg(&node, sources[i]), ERROR_OKAY);
        EXPECT_TRUE(kil.isFull());
        // No destination to composite into yet: the eleventh is refused.
        EXPECT_EQ(kil.addSrcLeftImg(&node, sources.back()), ERROR_OP_FAILED);
        EXPECT_EQ(kil.leftSourceCount(), SXMediaCompositorKilPipeline::kMaxSources);
        ASSERT_EQ(kil.addDstLeftImg(target), ERROR_OKAY);
        ASSERT_EQ(kil.addSrcLeftImg(&node, sources.back()), ERROR_OKAY);
        EXPECT_EQ(kil.leftSourceCount(), 1);
        EXPECT_EQ(kil.process(target, nullptr), 0);
        EXPECT_EQ(kil.leftSourceCount(), 0);
        EXPECT_EQ(kil.cachedPipelineCount(), 1u);
    }
    // Eleven layers of one image at opacity 0.5 leave the target that image
    // within rounding.
    EXPECT_LE(MaxDifference(BytesOf(target), layer.bytes, true), kTolerance);
    for (SXMediaPlayerImage* image : sources)
        renderer.ReleaseImage(image);
    renderer.ReleaseImage(target);
}

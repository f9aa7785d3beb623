// The renderer on the texture path (the OpenGL run mode, headless on EGL):
// every frame the running pipeline hands out for an H.264 clip with
// B-frames is within 2 of ffmpeg's frame and of the synchronous render of
// that frame; a frame of twelve half-transparent colour layers (more than
// one composite render takes) is within rounding of the CPU path's, with
// every layer drawn and every image back in the pool.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "SyncFixtures.h"
#include "kavro/kil/kil_pipeline.h"
#include "kavro/render/SXGlobalOpenGLContext.h"
#include "kavro/render/SXMediaPlayerCompositorManager.h"
#include "kavro/render/SXMediaPlayerRendererVisual.h"

using namespace SXMediaPlayerError;
using namespace synctest;
namespace E = SXMediaPlayerEnums;
using R = SXMediaPlayerRendererVisual;

namespace {

// The type-8 image of a set as packed rows, downloaded from its texture
// when it has one.
std::string FirstImage(SXMediaPlayerImageSet& set) {
    SXMediaPlayerImage* image = set.GetImage(E::IMAGETYPE_FIRST);
    if (image != nullptr && image->getTexture() != nullptr) {
        EXPECT_EQ(image->downloadTexture(), ERROR_OKAY);
    }
    return Rows(image);
}

// Runs the engine in the run mode (1 the CPU, 2 OpenGL) with the matching
// pipeline affinity; false when mode 2 has no texture path here.
bool UseRunMode(int mode) {
    SXGlobalOpenGLContext::teardown();
    kil_force_runmode(mode);
    R::SetPipelineAffinity(mode == 1 ? E::PIPELINEAFFINITY_CPU : E::PIPELINEAFFINITY_GPU);
    return mode == 1 || SXGlobalOpenGLContext::instance()->useTexturePath();
}

std::unique_ptr<R> MakeRenderer(SXMediaPlayerPlayList* list) {
    auto r = std::make_unique<R>(E::RENDERQUALITY_EXPORT, true);
    EXPECT_TRUE(r->IsValid());
    EXPECT_EQ(r->SetRenderResolution(E::RESOLUTION_FULL), ERROR_OKAY);
    EXPECT_EQ(r->SetPlayList(list), ERROR_OKAY);
    return r;
}

std::string SyncImage(R& r, unsigned int frame) {
    SXMediaPlayerImageSet set;
    EXPECT_EQ(r.GetImageSetSync(frame, &set, 0), ERROR_OKAY) << "frame " << frame;
    const std::string rows = FirstImage(set);
    EXPECT_EQ(r.ReleaseImages(&set), ERROR_OKAY);
    return rows;
}

class RendererTextureFrames : public testing::Test {
protected:
    void SetUp() override {
        if (!SharedClips().ok())
            GTEST_SKIP() << "ffmpeg cannot make the clips";
        if (!UseRunMode(2)) {
            UseRunMode(1);
            GTEST_SKIP() << "no OpenGL context for the texture path";
        }
    }
    void TearDown() override { UseRunMode(1); }
};

TEST_F(RendererTextureFrames, AsyncFramesAreWithinTwoOfFfmpegAndOfTheSyncRender) {
    const Clip& clip = SharedClips().bframes;
    VisualPtr video = Video(clip);
    auto list = renderertest::EmptyPlayList(kWidth, kHeight);
    Append(list.get(), 0, {video.get()});
    auto async = MakeRenderer(list.get()), sync = MakeRenderer(list.get());
    ASSERT_EQ(async->StartUpAsync(0, 3, 0), ERROR_OKAY);
    for (unsigned int frame = 0; frame < kFrames; ++frame) {
        SCOPED_TRACE(testing::Message() << "frame " << frame);
        SXMediaPlayerImageSet set;
        ASSERT_EQ(WaitForAsyncSet(*async, frame, &set), ERROR_OKAY);
        const std::string got = FirstImage(set);
        EXPECT_EQ(async->ReleaseImages(&set), ERROR_OKAY);
        EXPECT_LE(LargestDifference(got, clip.frames[frame]), 2);
        EXPECT_LE(LargestDifference(got, SyncImage(*sync, frame)), 2);
    }
    EXPECT_EQ(async->ShutDownAsync(true), ERROR_OKAY);
    EXPECT_EQ(async->NumAcquiredImages(), 0u);
    EXPECT_EQ(sync->NumAcquiredImages(), 0u);
}

TEST_F(RendererTextureFrames, TwelveLayersCompositeInBatchesLikeTheCpuPath) {
    constexpr unsigned int kTracks = 12;
    static_assert(kTracks > SXMediaCompositorKilPipeline::kMaxSources, "more layers than one render takes");
    // Each track a colour of its own at half opacity, over the clip.
    VisualPtr video = Video(SharedClips().plain);
    std::vector<VisualPtr> colours;
    auto list = renderertest::EmptyPlayList(kWidth, kHeight);
    Append(list.get(), 0, {video.get()});
    for (unsigned int track = 1; track < kTracks; ++track) {
        colours.push_back(Colour(track & 1, (track >> 1) & 1, (track >> 2) & 1, 1, kFrames));
        ASSERT_EQ(colours.back()->SetOpacity(0.5), 0u);
        Append(list.get(), track, {colours.back().get()});
    }
    const unsigned int frame = 4;
    std::string rendered[2], withoutTop;
    for (int mode : {2, 1}) {
        ASSERT_TRUE(UseRunMode(mode));
        auto r = MakeRenderer(list.get());
        SXMediaPlayerPlayListRenderInfoVisual record;
        ASSERT_EQ(r->GetRenderInfoVisual(frame, &record), ERROR_OKAY);
        ASSERT_EQ(record.nodes.size(), kTracks);
        rendered[mode - 1] = SyncImage(*r, frame);
        EXPECT_EQ(r->NumAcquiredImages(), 0u) << "mode " << mode;
    }
    // The CPU kernel's rounding (up to 3 a blend) halves with every
    // half-transparent layer over it.
    EXPECT_LE(LargestDifference(rendered[1], rendered[0]), 6);
    // The top layer changes the frame by far more than that: it was drawn.
    ASSERT_TRUE(UseRunMode(1));
    ASSERT_EQ(list->RemovePlayListEntryVisual(kTracks - 1, 0, true), 0u);
    withoutTop = SyncImage(*MakeRenderer(list.get()), frame);
    EXPECT_GT(LargestDifference(rendered[0], withoutTop), 60);
}

}  // namespace

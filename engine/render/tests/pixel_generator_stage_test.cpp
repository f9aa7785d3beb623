// The pixel-generator stage over records of a slow-motion clip (an ffmpeg
// clip at a quarter of its speed with optical flow engaged): its in-between
// nodes reach the generator with the record's resolution folded into their
// scale, generators live while renders use them, and the stage has no
// thread.
#include "RendererFixtures.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualEffectsInterface.h"
#include "kavro/render/SXMediaPlayerPixelGeneratorManager.h"

using namespace renderertest;
using namespace SXMediaPlayerError;
namespace E = SXMediaPlayerEnums;
using Generator = SXMediaPlayerPlayListRenderInfoVisualNodePixelGeneratorSync;
using Status = SXMediaPlayerError::Type;

namespace {

// The clip at a quarter of its speed with optical flow engaged; null when
// the clip cannot be made.
std::unique_ptr<TestPlayList> SlowMotionPlayList() {
    if (Clip().empty())
        return nullptr;
    auto list = EmptyPlayList();
    std::unique_ptr<SXMediaPlayerPlayListEntryVisualVideo> entry(SXMediaPlayerPlayListEntryVisualVideo::Create(Clip()));
    if (!entry || entry->SetSpeed(0.25) != 0 ||
        dynamic_cast<SXMediaPlayerPlayListEntryVisualEffectsInterface*>(entry.get())->EngageKronos(true) != 0 ||
        list->SetPlayListEntryVisual(entry.get(), 0, 0, true, nullptr) != 0)
        return nullptr;
    return list;
}

// The frame's export record at the resolution, and its in-between node.
Generator* Fill(TestPlayList& list, SXMediaPlayerPlayListRenderInfoVisualSync* record, E::Resolution resolution) {
    record->Clear(true);
    EXPECT_EQ(list.GetFrameIndexRenderInfo(5, record, false, E::RENDERQUALITY_EXPORT), ERROR_OKAY);
    record->SetResolution(resolution);
    return record->nodes.empty() ? nullptr : dynamic_cast<Generator*>(record->nodes[0]);
}

TEST(PixelGeneratorStage, InBetweenNodesReachTheGeneratorWithTheResolutionFoldedIntoTheirScale) {
    auto list = SlowMotionPlayList();
    if (!list)
        GTEST_SKIP() << "ffmpeg cannot make the clip";
    // At playback quality the generator answers 0 without computing; at
    // export quality it computes, which fails here, where the retiming kit
    // is not loaded (no kit image: 6), and a failed generation drops the
    // generator.
    const struct {
        E::RenderQuality quality;
        Status result;
        bool kept;
    } qualities[] = {{E::RENDERQUALITY_PLAYBACK, ERROR_OKAY, true},
                     {E::RENDERQUALITY_EXPORT, ERROR_MEM_ALLOC, false}};
    const struct {
        E::Resolution resolution;
        double factor;
    } resolutions[] = {{E::RESOLUTION_FULL, 1.0},
                       {E::RESOLUTION_HALF, 0.5},
                       {E::RESOLUTION_QUARTER, 0.25},
                       {E::RESOLUTION_EIGHTH, 0.125}};
    for (const auto& q : qualities) {
        SXMediaPlayerRendererVisual r(q.quality, false);
        SXMediaPlayerPixelGeneratorManager* stage = r.GetPixelGeneratorManager();
        for (const auto& c : resolutions) {
            SCOPED_TRACE(testing::Message() << "quality " << q.quality << ", resolution " << c.resolution);
            SXMediaPlayerPlayListRenderInfoVisualSync record;
            Generator* node = Fill(*list, &record, c.resolution);
            ASSERT_NE(node, nullptr);
            const SXMediaPlayerCrossPlatformGUID clip = node->entryGUID;
            node->scaleX = 2.0;
            node->scaleY = 1.5;
            EXPECT_EQ(stage->GetImagesSync(&record), q.result);
            EXPECT_DOUBLE_EQ(node->scaleX, 2.0 * c.factor);
            EXPECT_DOUBLE_EQ(node->scaleY, 1.5 * c.factor);
            EXPECT_EQ(node->decodeResolution, E::RESOLUTION_FULL);
            EXPECT_EQ(stage->GeneratorKeys().count(clip.Get()), q.kept ? 1u : 0u);
        }
    }
}

TEST(PixelGeneratorStage, ARenderThatDoesNotUseAGeneratorDropsIt) {
    auto list = SlowMotionPlayList();
    if (!list)
        GTEST_SKIP() << "ffmpeg cannot make the clip";
    SXMediaPlayerRendererVisual r(E::RENDERQUALITY_PLAYBACK, false);
    SXMediaPlayerPixelGeneratorManager* stage = r.GetPixelGeneratorManager();
    SXMediaPlayerPlayListRenderInfoVisualSync record;
    Generator* first = Fill(*list, &record, E::RESOLUTION_HALF);
    ASSERT_NE(first, nullptr);
    const SXMediaPlayerCrossPlatformGUID clip = first->entryGUID;
    ASSERT_EQ(stage->GetImagesSync(&record), ERROR_OKAY);
    ASSERT_EQ(stage->GeneratorKeys(), std::set<std::string>{clip.Get()});

    // A node of no generator kind is skipped and leaves the result alone; the
    // render did not use the clip's generator, so it goes.
    Generator* node = Fill(*list, &record, E::RESOLUTION_HALF);
    node->generatorKind = SXMediaPlayerPlayListRenderInfoVisualNodePixelGenerator::GeneratorKindNone;
    node->entryGUID = SXMediaPlayerCrossPlatformGUID();
    EXPECT_EQ(stage->GetImagesSync(&record), ERROR_OKAY);
    EXPECT_TRUE(stage->GeneratorKeys().empty());

    // A record without in-between nodes empties the cache too.
    ASSERT_NE(Fill(*list, &record, E::RESOLUTION_HALF), nullptr);
    ASSERT_EQ(stage->GetImagesSync(&record), ERROR_OKAY);
    SXMediaPlayerPlayListRenderInfoVisualSync plain;
    ASSERT_EQ(ClipPlayList()->GetFrameIndexRenderInfo(5, &plain, false, E::RENDERQUALITY_EXPORT), ERROR_OKAY);
    plain.SetResolution(E::RESOLUTION_FULL);
    EXPECT_EQ(stage->GetImagesSync(&plain), ERROR_OKAY);
    EXPECT_TRUE(stage->GeneratorKeys().empty());

    // A node whose scale cannot take the resolution fails, and its
    // generator, made for it, goes again.
    node = Fill(*list, &record, E::RESOLUTION_HALF);
    node->scaleX = 0.0;
    EXPECT_EQ(stage->GetImagesSync(&record), ERROR_INVALID_ARG);
    EXPECT_TRUE(stage->GeneratorKeys().empty());
}

TEST(PixelGeneratorStage, TheStageHasNoThread) {
    SXMediaPlayerRendererVisual r(E::RENDERQUALITY_PLAYBACK, false);
    SXMediaPlayerPixelGeneratorManager* stage = r.GetPixelGeneratorManager();
    EXPECT_EQ(stage->StartUpAsync(), ERROR_UNIMPLEMENTED);
    EXPECT_EQ(stage->ShutDownAsync(true), ERROR_UNIMPLEMENTED);
    EXPECT_EQ(stage->QueuePixelGenerationRequests({}), ERROR_UNIMPLEMENTED);
    EXPECT_EQ(stage->Cancel({}), ERROR_UNIMPLEMENTED);
    EXPECT_EQ(stage->GetImageForWhiteBalance(nullptr, E::COLORSPACE_BGRA, E::BITDEPTH_8, E::RESOLUTION_FULL, nullptr,
                                             E::IMAGETYPE_FIRST, false),
              ERROR_UNIMPLEMENTED);
    EXPECT_FALSE(stage->MainThreadIsRunning());
    EXPECT_EQ(stage->GetImagesSync(nullptr), ERROR_INVALID_ARG);
    EXPECT_TRUE(stage->SupportsFourcc(0x61766331));   // "avc1"
    EXPECT_TRUE(stage->SupportsFourcc(0x53584844));   // "SXHD"
    EXPECT_FALSE(stage->SupportsFourcc(0x78787878));  // "xxxx"
    EXPECT_EQ(SXMediaPlayerPixelGeneratorManager::AcquireStatics(), ERROR_OKAY);
    EXPECT_EQ(SXMediaPlayerPixelGeneratorManager::ReleaseStatics(), ERROR_OKAY);
    SXMediaPlayerPixelGeneratorManager detached(nullptr, &r);
    EXPECT_FALSE(detached.IsValid());
    EXPECT_EQ(detached.GetImagesSync(nullptr), ERROR_INVALID_OBJECT);
    EXPECT_EQ(detached.ShutDownSyncPixelGenerators(), ERROR_INVALID_OBJECT);
}

}  // namespace

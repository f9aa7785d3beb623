// The pipeline's front: the dispatcher's render list and main thread, the
// solid-colour stage, the image originator and the cancel stage, over a real
// renderer with real stage threads. A renderer that takes the stamped images
// at router A stands in for the rest of the pipeline.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>

#include "CapturingRenderer.h"
#include "RendererFixtures.h"
#include "kavro/effects/SXMediaPlayerEffectPropertySXHDNullCodec.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualSolidColor.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualStillImageSet.h"
#include "kavro/playlist/SXMediaPlayerFourCC.h"
#include "kavro/playlist/SXMediaPlayerPlayListRenderInfoTimeMapper.h"
#include "kavro/render/SXMediaPlayerImageManager.h"

using namespace renderertest;
using namespace SXMediaPlayerError;
namespace E = SXMediaPlayerEnums;
using R = SXMediaPlayerRendererVisual;
using SolidColor = SXMediaPlayerSolidColorGeneratorManager;

namespace {


constexpr unsigned int kColourFrames = 4;

// Red for four frames, then half-transparent blue for four, at w x h.
std::unique_ptr<TestPlayList> ColourPlayList(unsigned int width, unsigned int height) {
    auto list = EmptyPlayList(width, height);
    for (auto colour : {std::vector<double>{1, 0, 0, 1}, std::vector<double>{0, 0, 1, 0.5}}) {
        std::unique_ptr<SXMediaPlayerPlayListEntryVisualSolidColor> entry(
            SXMediaPlayerPlayListEntryVisualSolidColor::Create(colour[0], colour[1], colour[2], colour[3],
                                                               kColourFrames, kRate, kScale));
        EXPECT_NE(entry, nullptr);
        unsigned int index = colour[0] == 1 ? 0 : 1;
        EXPECT_EQ(list->SetPlayListEntryVisual(entry.get(), 0, index, true, nullptr), 0u);
    }
    return list;
}

// The first pixel's four bytes.
std::vector<uint8_t> FirstPixel(const SXMediaPlayerImage* image) {
    const uint8_t* pixels = nullptr;
    if (image->GetPixelsPtrImmutable(&pixels, nullptr) != ERROR_OKAY || pixels == nullptr)
        return {};
    return {pixels[0], pixels[1], pixels[2], pixels[3]};
}

// Runs the pipeline over the list's first `frames` frames: their records
// are listed and `count` images reach router A.
void RunFrames(CapturingRenderer& renderer, SXMediaPlayerPlayList* list, unsigned int frames, size_t count,
               std::vector<SXMediaPlayerImageAsyncPipeline*>* images) {
    ASSERT_EQ(renderer.SetPlayList(list), ERROR_OKAY);
    ASSERT_EQ(renderer.StartUpAsync(0, frames, 0), ERROR_OKAY);
    ASSERT_TRUE(DispatcherListed(renderer, frames));
    *images = renderer.Captured(count);
    ASSERT_EQ(images->size(), count);
}

// Every frame got its `perFrame` images (one an eye).
void ExpectImagesPerFrame(const std::map<unsigned int, unsigned int>& perListedFrame, unsigned int frames,
                          unsigned int perFrame) {
    EXPECT_EQ(perListedFrame.size(), frames);
    for (const auto& listed : perListedFrame)
        EXPECT_EQ(listed.second, perFrame) << listed.first;
}

// Stops the pipeline and gives the captured images back: the pool then
// holds every image again.
void StopAndExpectEveryImageBack(CapturingRenderer& renderer) {
    EXPECT_EQ(renderer.ShutDownAsync(true), ERROR_OKAY);
    renderer.ReleaseCaptured();
    EXPECT_EQ(renderer.NumAcquiredImages(), 0u);
}

// A record for `frame` holding one solid-colour node of the given GUID.
std::unique_ptr<SXMediaPlayerPlayListRenderInfoVisual> RecordWithNode(unsigned int frame,
                                                                      const SXMediaPlayerCrossPlatformGUID& guid) {
    auto record = std::make_unique<SXMediaPlayerPlayListRenderInfoVisual>();
    record->SetPlayListFrameIndex(frame);
    auto* node = new SXMediaPlayerPlayListRenderInfoVisualNodeSolidColor;
    node->leftEyeGUID = guid;
    SXMediaPlayerPlayListRenderInfoVisualNode* pushed = node;
    EXPECT_EQ(record->PushBackRenderInfoVisualNode(&pushed, true), ERROR_OKAY);
    return record;
}

}  // namespace

TEST(SolidColorStage, SizesByResolutionAndAlphaByColourSpace) {
    const struct {
        unsigned int resolution;
        bool made;
        unsigned int width, height;
    } cases[] = {{0, false, 0, 0},    {1, true, 1918, 1078}, {2, true, 959, 539},
                 {3, true, 479, 269}, {4, true, 239, 134},   {5, false, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.resolution);
        unsigned int w = 0, h = 0;
        EXPECT_EQ(SolidColor::DimensionsAtResolution(1918, 1078, c.resolution, &w, &h), c.made);
        if (c.made) {
            EXPECT_EQ(std::make_pair(w, h), std::make_pair(c.width, c.height));
        }
    }
    for (unsigned int space = 0; space < 20; ++space) {
        const bool alpha = space == 3 || space == 4 || space == 6 || space == 7 || space == 16;
        EXPECT_EQ(SolidColor::AlphaChannelsFor(space), alpha ? 1u : 0u) << space;
    }
}

TEST(SolidColorStage, QueueingStopsAtAKeyAlreadyQueued) {
    R renderer(E::RENDERQUALITY_PLAYBACK, false);
    ASSERT_TRUE(renderer.IsValid());
    SolidColor* stage = renderer.GetSolidColorGeneratorManager();
    SolidColor::Request a, b, c, d;
    EXPECT_EQ(stage->QueueGenerationRequests({a}), ERROR_THREAD_NOT_RUNNING);
    EXPECT_EQ(stage->Cancel({a.GetKey()}), ERROR_THREAD_NOT_RUNNING);
    ASSERT_EQ(stage->StartUpAsync(), ERROR_OKAY);
    EXPECT_EQ(stage->StartUpAsync(), ERROR_ALREADY_ASYNC);
    EXPECT_EQ(stage->QueueGenerationRequests({}), ERROR_OKAY);
    EXPECT_EQ(stage->QueueGenerationRequests({a, b}), ERROR_OKAY);
    EXPECT_EQ(stage->QueueGenerationRequests({c, a, d}), ERROR_OP_FAILED);
    EXPECT_EQ(stage->QueueGenerationRequests({c}), ERROR_OP_FAILED);  // c went in before a stopped it
    EXPECT_EQ(stage->QueueGenerationRequests({d}), ERROR_OKAY);       // d did not
    // A cancelled request leaves the queue: its key can be queued again.
    EXPECT_EQ(stage->Cancel({a.GetKey(), "not queued"}), ERROR_OKAY);
    EXPECT_EQ(stage->QueueGenerationRequests({a}), ERROR_OKAY);
    EXPECT_EQ(stage->ShutDownAsync(false), ERROR_OKAY);  // queued requests are dropped
    EXPECT_EQ(renderer.NumAcquiredImages(), 0u);
}

TEST(SolidColorStage, SyncPassFillsEachColourNode) {
    R renderer(E::RENDERQUALITY_PLAYBACK, false);
    ASSERT_TRUE(renderer.IsValid());
    SolidColor* stage = renderer.GetSolidColorGeneratorManager();
    EXPECT_EQ(stage->GetImagesSync(nullptr), ERROR_OKAY);
    for (bool stereo : {false, true}) {
        SCOPED_TRACE(stereo);
        SXMediaPlayerPlayListRenderInfoVisualSync record;
        record.SetFrameDimensions(1918, 1078);
        record.SetResolution(E::RESOLUTION_EIGHTH);
        record.SetRenderColorSpace(E::COLORSPACE_RGB_ALPHA_LAST);
        record.SetStereo(stereo);
        auto* node = new SXMediaPlayerPlayListRenderInfoVisualNodeSolidColorSync;
        node->red = 1.0;
        node->green = 0.5;
        SXMediaPlayerPlayListRenderInfoVisualNode* pushed = node;
        ASSERT_EQ(record.PushBackRenderInfoVisualNode(&pushed), ERROR_OKAY);
        ASSERT_EQ(stage->GetImagesSync(&record), ERROR_OKAY);
        ASSERT_NE(node->leftEyeImage, nullptr);
        unsigned int w = 0, h = 0, alpha = 9;
        node->leftEyeImage->GetDimensions(&w, &h);
        node->leftEyeImage->GetNumAC(&alpha);
        EXPECT_EQ(std::make_pair(w, h), std::make_pair(239u, 134u));
        EXPECT_EQ(alpha, 0u);  // colour space 2 has none
        EXPECT_EQ(FirstPixel(node->leftEyeImage)[0], 255);
        ASSERT_EQ(node->rightEyeImage != nullptr, stereo);
        if (stereo) {
            EXPECT_EQ(FirstPixel(node->rightEyeImage), FirstPixel(node->leftEyeImage));
            EXPECT_NE(node->rightEyeImage, node->leftEyeImage);
        }
        // Resolution 0 fills nothing and gives back what the slots held.
        record.SetResolution(E::RESOLUTION_NONE);
        const unsigned int held = renderer.NumAcquiredImages();
        EXPECT_EQ(held, stereo ? 2u : 1u);
        EXPECT_EQ(renderer.GetImageManager()->ReleaseImages(&record), ERROR_OKAY);
        EXPECT_EQ(stage->GetImagesSync(&record), ERROR_OKAY);
        EXPECT_EQ(node->leftEyeImage, nullptr);
        EXPECT_EQ(renderer.NumAcquiredImages(), 0u);
    }
}

// Solid colours through the running pipeline: every frame's record is listed
// with its node's GUIDs, and each image reaches router A in the record's
// colour and size, stamped with its frame; after stop every image is back.
TEST(SourceStages, SolidColourFramesReachRouterAStamped) {
    for (E::Resolution resolution :
         {E::RESOLUTION_FULL, E::RESOLUTION_HALF, E::RESOLUTION_QUARTER, E::RESOLUTION_EIGHTH}) {
        for (bool stereo : {false, true}) {
            SCOPED_TRACE(testing::Message() << "resolution " << resolution << " stereo " << stereo);
            auto list = ColourPlayList(322, 242);
            CapturingRenderer renderer;
            renderer.stereo = stereo;
            ASSERT_EQ(renderer.SetRenderResolution(resolution), ERROR_OKAY);
            const unsigned int frames = 2 * kColourFrames, perFrame = stereo ? 2 : 1;
            std::vector<SXMediaPlayerImageAsyncPipeline*> images;
            ASSERT_NO_FATAL_FAILURE(RunFrames(renderer, list.get(), frames, frames * perFrame, &images));

            std::map<unsigned int, unsigned int> perListedFrame;
            for (SXMediaPlayerImageAsyncPipeline* image : images) {
                unsigned int frame = 99, w = 0, h = 0;
                ASSERT_EQ(image->GetPlayListIndex(&frame), ERROR_OKAY);
                ++perListedFrame[frame];
                // The image's key leads back to its own frame's record.
                SXMediaPlayerPlayListRenderInfoVisual copy;
                ASSERT_EQ(renderer.GetPartialCopyOfRenderInfoVisualForCompositing(frame, &copy), ERROR_OKAY);
                image->GetDimensions(&w, &h);
                EXPECT_EQ(w, 322u >> (resolution - 1));
                EXPECT_EQ(h, 242u >> (resolution - 1));
                const std::vector<uint8_t> bgra =
                    frame < kColourFrames ? std::vector<uint8_t>{0, 0, 255, 255} : std::vector<uint8_t>{255, 0, 0, 127};
                EXPECT_EQ(FirstPixel(image), bgra) << frame;
                double sx = 0, sy = 0;
                image->GetScalingFactors(&sx, &sy);
                EXPECT_EQ(std::make_pair(sx, sy), std::make_pair(1.0, 1.0));
            }
            ExpectImagesPerFrame(perListedFrame, frames, perFrame);
            StopAndExpectEveryImageBack(renderer);
        }
    }
}

// JPEG stills through the running pipeline: each frame's still is imported
// by the importer stage and reaches router A stamped with its frame, one
// image an eye, holding djpeg's pixels; after stop every image is back.
TEST(SourceStages, StillImageFramesReachRouterAWithDjpegsPixels) {
    if (!T::haveProgram("ffmpeg") || !T::haveProgram("djpeg"))
        GTEST_SKIP() << "ffmpeg or djpeg is not installed";
    T::TempDir dir;
    std::vector<std::string> stills;
    std::vector<T::DjpegImage> references;
    for (const char* source : {"testsrc=size=96x64", "smptebars=size=96x64", "mandelbrot=size=96x64"}) {
        const std::string path = dir.file("still" + std::to_string(stills.size()) + ".jpg");
        ASSERT_TRUE(T::ffmpeg({"-f", "lavfi", "-i", source, "-frames:v", "1", "-update", "1", path}));
        references.emplace_back();
        ASSERT_TRUE(T::djpeg(path, &references.back()));
        stills.push_back(path);
    }
    const auto frames = static_cast<unsigned int>(stills.size());
    // One frame a still at the playlist's own rate.
    auto list = EmptyPlayList(96, 64);
    std::unique_ptr<SXMediaPlayerPlayListEntryVisualStillImageSet> entry(
        SXMediaPlayerPlayListEntryVisualStillImageSet::Create(stills, kRate, kScale));
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(list->SetPlayListEntryVisual(entry.get(), 0, 0, true, nullptr), 0u);
    for (bool stereo : {false, true}) {
        SCOPED_TRACE(testing::Message() << "stereo " << stereo);
        CapturingRenderer renderer;
        renderer.stereo = stereo;
        const unsigned int perFrame = stereo ? 2 : 1;
        std::vector<SXMediaPlayerImageAsyncPipeline*> images;
        ASSERT_NO_FATAL_FAILURE(RunFrames(renderer, list.get(), frames, frames * perFrame, &images));
        std::map<unsigned int, unsigned int> perListedFrame;
        for (SXMediaPlayerImageAsyncPipeline* image : images) {
            unsigned int frame = 99, w = 0, h = 0, pitch = 0;
            ASSERT_EQ(image->GetPlayListIndex(&frame), ERROR_OKAY);
            ASSERT_LT(frame, frames);
            ++perListedFrame[frame];
            E::BitDepth depth = E::BITDEPTH_NONE;
            image->GetBitDepth(&depth);
            image->GetDimensions(&w, &h);
            image->GetPitch(&pitch);
            const uint8_t* pixels = nullptr;
            ASSERT_EQ(image->GetPixelsPtrImmutable(&pixels, nullptr), ERROR_OKAY);
            std::string where;
            EXPECT_TRUE(T::sameAsDjpeg(pixels, w, h, pitch, depth == E::BITDEPTH_16, references[frame], &where))
                << "frame " << frame << ": " << where;
        }
        ExpectImagesPerFrame(perListedFrame, frames, perFrame);
        StopAndExpectEveryImageBack(renderer);
    }
}

// A cancelled frame leaves the render list and its queued work goes: images
// still queued on the originator return to the pool, and the GUIDs of the
// frame's record reach every stage's cancel.
TEST(SourceStages, CancelledFramesLeaveTheListAndTheirImagesReturn) {
    auto list = ColourPlayList(64, 48);
    CapturingRenderer renderer;
    ASSERT_EQ(renderer.SetPlayList(list.get()), ERROR_OKAY);
    ASSERT_EQ(renderer.StartUpAsync(0, 3, 0), ERROR_OKAY);
    ASSERT_TRUE(DispatcherListed(renderer, 3));
    ASSERT_EQ(renderer.Captured(3).size(), 3u);

    // An image queued on the originator without a pump is taken out by the
    // cancel of its frame at once.
    auto record = RecordWithNode(50, SXMediaPlayerCrossPlatformGUID());
    const std::string key = record->nodes[0]->leftEyeGUID.Get();
    SXMediaPlayerPlayListRenderInfoVisual* filed = record.release();
    ASSERT_EQ(renderer.GetDispatcher()->SetRenderInfoVisual(50, &filed), ERROR_OKAY);
    SXMediaPlayerImage* image = nullptr;
    ASSERT_EQ(renderer.AcquireAvailableImage(&image, 8, 8), ERROR_OKAY);
    image->SetGUID(SXMediaPlayerCrossPlatformGUID(key));
    ASSERT_EQ(renderer.QueueImageOnRenderPipelineImageOriginator(image), ERROR_OKAY);
    EXPECT_EQ(renderer.QueueImageOnRenderPipelineImageOriginator(image), ERROR_OP_FAILED);  // key queued
    const unsigned int acquired = renderer.NumAcquiredImages();

    ASSERT_EQ(renderer.QueueCancelSetOnRenderPipelineCancelManager({0, 50}), ERROR_OKAY);
    ASSERT_EQ(renderer.PumpRenderPipelineCancelManager(1), ERROR_OKAY);
    ASSERT_TRUE(T::eventually([&] { return renderer.NumAcquiredImages() == acquired - 1; }));
    SXMediaPlayerPlayListRenderInfoVisual* pulled = nullptr;
    EXPECT_EQ(renderer.PullRenderInfoVisual(0, &pulled), ERROR_OP_FAILED);
    EXPECT_EQ(renderer.PullRenderInfoVisual(50, &pulled), ERROR_OP_FAILED);
    ASSERT_EQ(renderer.PullRenderInfoVisual(1, &pulled), ERROR_OKAY);
    delete pulled;

    EXPECT_EQ(renderer.ShutDownAsync(true), ERROR_OKAY);
    renderer.ReleaseCaptured();
    EXPECT_EQ(renderer.NumAcquiredImages(), 0u);
}

// The cancel stage's thread runs the renderer's cancel outside its queue's
// lock: a producer queues (as the presentation thread's catch-up does,
// holding the dispatch lock) while a cancel is under way, and the sets are
// handled one per pump, in order.
TEST(CancelStage, QueueingNeverWaitsForARunningCancel) {
    auto list = ColourPlayList(32, 24);
    CapturingRenderer renderer;
    ASSERT_EQ(renderer.SetPlayList(list.get()), ERROR_OKAY);
    SXMediaPlayerRenderPipelineCancelManager* stage = renderer.GetCancelManager();
    EXPECT_EQ(stage->QueueCancelSet({1}), ERROR_THREAD_NOT_RUNNING);
    ASSERT_EQ(renderer.StartUpAsync(0, 3, 0), ERROR_OKAY);
    EXPECT_EQ(stage->StartUpAsync(), ERROR_ALREADY_ASYNC);

    renderer.HoldCancels(true);
    ASSERT_EQ(stage->QueueCancelSet({1}), ERROR_OKAY);
    ASSERT_EQ(stage->QueueCancelSet({2}), ERROR_OKAY);
    ASSERT_EQ(stage->Pump(1), ERROR_OKAY);
    ASSERT_EQ(renderer.Cancelled(1).size(), 1u);  // the thread is inside Cancel now
    auto queued = std::async(std::launch::async, [&] { return stage->QueueCancelSet({3}); });
    ASSERT_EQ(queued.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(queued.get(), ERROR_OKAY);
    renderer.HoldCancels(false);
    EXPECT_EQ(stage->Pump(0), ERROR_OKAY);
    ASSERT_EQ(stage->Pump(2), ERROR_OKAY);
    const auto sets = renderer.Cancelled(3);
    ASSERT_EQ(sets.size(), 3u);
    EXPECT_EQ(sets, (std::vector<std::set<unsigned int>>{{1}, {2}, {3}}));
    // Sets queued at stop are dropped unhandled.
    ASSERT_EQ(stage->QueueCancelSet({4}), ERROR_OKAY);
    EXPECT_EQ(renderer.ShutDownAsync(true), ERROR_OKAY);
    EXPECT_EQ(renderer.Cancelled(0).size(), 3u);
}

TEST(ImageOriginator, RefusesAndGivesBackWhatItCannotPlace) {
    auto list = ColourPlayList(32, 24);
    CapturingRenderer renderer;
    ASSERT_EQ(renderer.SetPlayList(list.get()), ERROR_OKAY);
    SXMediaPlayerRenderPipelineImageOriginator* stage = renderer.GetImageOriginator();
    SXMediaPlayerImage plain;
    EXPECT_EQ(stage->QueueImage(&plain), ERROR_INVALID_ARG);
    EXPECT_EQ(stage->QueueImage(nullptr), ERROR_INVALID_ARG);
    SXMediaPlayerImage* image = nullptr;
    ASSERT_EQ(renderer.AcquireAvailableImage(&image, 4, 4), ERROR_OKAY);
    EXPECT_EQ(stage->QueueImage(image), ERROR_THREAD_NOT_RUNNING);
    ASSERT_EQ(renderer.StartUpAsync(0, 3, 0), ERROR_OKAY);
    ASSERT_EQ(renderer.Captured(3).size(), 3u);
    const unsigned int acquired = renderer.NumAcquiredImages();
    // No node has the image's key: it goes back to the pool, unrouted.
    ASSERT_EQ(stage->QueueImage(image), ERROR_OKAY);
    ASSERT_EQ(stage->Pump(1), ERROR_OKAY);
    ASSERT_TRUE(T::eventually([&] { return renderer.NumAcquiredImages() == acquired - 1; }));
    EXPECT_EQ(renderer.Captured(0).size(), 3u);
    // Queued images go back at stop.
    image = nullptr;
    ASSERT_EQ(renderer.AcquireAvailableImage(&image, 4, 4), ERROR_OKAY);
    ASSERT_EQ(stage->QueueImage(image), ERROR_OKAY);
    EXPECT_EQ(renderer.ShutDownAsync(true), ERROR_OKAY);
    renderer.ReleaseCaptured();
    EXPECT_EQ(renderer.NumAcquiredImages(), 0u);
}

TEST(DispatcherRenderList, SharedKeysStayWithTheFirstRecord) {
    SXMediaPlayerDispatcherAsyncRenderList list;
    const SXMediaPlayerCrossPlatformGUID shared;
    auto first = RecordWithNode(3, shared);
    auto second = RecordWithNode(4, shared);
    SXMediaPlayerPlayListRenderInfoVisual* filed = first.release();
    ASSERT_EQ(list.SetRenderInfoVisual(3, &filed), ERROR_OKAY);
    EXPECT_EQ(filed, nullptr);
    filed = second.release();
    ASSERT_EQ(list.SetRenderInfoVisual(4, &filed), ERROR_OKAY);
    SXMediaPlayerPlayListRenderInfoVisual* again = RecordWithNode(4, shared).release();
    EXPECT_EQ(list.SetRenderInfoVisual(4, &again), ERROR_OP_FAILED);  // stays the caller's
    delete again;

    unsigned int frame = 0, entryFrame = 0;
    std::vector<SXMediaPlayerEffectProperty*> effects;
    double sx = 0, sy = 0;
    E::CardinalRotation rotation{};
    SXMediaPlayerCrossPlatformGUID entry;
    SXMediaPlayerPlayListRenderInfoTimeMapper mapper;
    auto lookUp = [&](const std::string& key) {
        return list.GetRenderInfoVisualNodeImageInfo(key, &frame, &entryFrame, &effects, &sx, &sy, &rotation, &entry,
                                                     &mapper);
    };
    // Pulling the later record leaves the shared key with the first.
    SXMediaPlayerPlayListRenderInfoVisual* pulled = nullptr;
    ASSERT_EQ(list.PullRenderInfoVisual(4, &pulled), ERROR_OKAY);
    delete pulled;
    ASSERT_EQ(lookUp(shared.Get()), ERROR_OKAY);
    EXPECT_EQ(frame, 3u);
    ASSERT_EQ(list.RemoveRenderInfoVisual(3), ERROR_OKAY);
    EXPECT_EQ(lookUp(shared.Get()), ERROR_INVALID_ARG);
    EXPECT_EQ(list.RemoveRenderInfoVisual(3), ERROR_OKAY);
    EXPECT_EQ(list.GetFrontRenderInfoVisualPlayListFrameIndex(&frame), ERROR_OP_FAILED);
    EXPECT_EQ(list.PullRenderInfoVisual(3, &pulled), ERROR_OP_FAILED);
    EXPECT_EQ(list.PullRenderInfoVisual(3, nullptr), ERROR_INVALID_ARG);
}

TEST(DispatcherRenderList, LookUpHandsOverTheNodesPlacementAndLook) {
    SXMediaPlayerDispatcherAsyncRenderList list;
    auto record = std::make_unique<SXMediaPlayerPlayListRenderInfoVisual>();
    auto* video = new SXMediaPlayerPlayListRenderInfoVisualNodeVideo;
    video->codecFourCC = SXMediaPlayerFourCC::kAVC1;
    video->importerUserData = SXMediaPlayerImporterUserDataSXHD::Create();
    video->sourceFrameIndex = 17;
    video->scaleX = 0.5;
    video->scaleY = 2.0;
    video->cardinalRotation = E::CARDINALROTATION_180;
    video->effectProperties.push_back(new SXMediaPlayerEffectProperty);
    const std::string key = video->leftEyeGUID.Get();
    const SXMediaPlayerCrossPlatformGUID entryGuid = video->entryGUID;
    SXMediaPlayerPlayListRenderInfoVisualNode* pushed = video;
    ASSERT_EQ(record->PushBackRenderInfoVisualNode(&pushed, true), ERROR_OKAY);
    SXMediaPlayerPlayListRenderInfoVisual* filed = record.release();
    ASSERT_EQ(list.SetRenderInfoVisual(9, &filed), ERROR_OKAY);

    EXPECT_EQ(list.UpdateImageScalingFactors(key, 0.0, 1.0), ERROR_INVALID_ARG);
    EXPECT_EQ(list.UpdateImageScalingFactors("unlisted", 1.0, 1.0), ERROR_INVALID_ARG);
    ASSERT_EQ(list.UpdateImageScalingFactors(key, 0.25, 4.0), ERROR_OKAY);

    unsigned int frame = 0, entryFrame = 0;
    std::vector<SXMediaPlayerEffectProperty*> effects;
    double sx = 0, sy = 0;
    E::CardinalRotation rotation{};
    SXMediaPlayerCrossPlatformGUID entry;
    SXMediaPlayerPlayListRenderInfoTimeMapper mapper;
    EXPECT_EQ(list.GetRenderInfoVisualNodeImageInfo(key, nullptr, &entryFrame, &effects, &sx, &sy, &rotation, &entry,
                                                    &mapper),
              ERROR_INVALID_ARG);
    ASSERT_EQ(
        list.GetRenderInfoVisualNodeImageInfo(key, &frame, &entryFrame, &effects, &sx, &sy, &rotation, &entry, &mapper),
        ERROR_OKAY);
    EXPECT_EQ(frame, 9u);
    EXPECT_EQ(entryFrame, 17u);
    EXPECT_EQ(entry, entryGuid);
    EXPECT_EQ(std::make_pair(sx, sy), std::make_pair(0.25, 4.0));
    EXPECT_EQ(rotation, E::CARDINALROTATION_180);
    // The node's own property, then the codec look of its user data; both
    // are the caller's now and the node keeps none.
    ASSERT_EQ(effects.size(), 2u);
    auto* look = dynamic_cast<SXMediaPlayerEffectPropertySXHDNullCodec*>(effects[1]);
    ASSERT_NE(look, nullptr);
    EXPECT_EQ(look->GetFourCC(), SXMediaPlayerImporterUserDataSXHD::kCode);
    EXPECT_NE(look->GetImporterUserData(), video->importerUserData);
    EXPECT_TRUE(video->effectProperties.empty());
    for (SXMediaPlayerEffectProperty* effect : effects)
        delete effect;
}

// Starts and stops with frames in flight on every front stage: each stop
// leaves no image out of the pool and no record behind (the sanitizer
// build's leak check covers the records, requests and effect properties).
TEST(SourceStages, HundredStartStopCyclesWithWorkInFlight) {
    auto list = ColourPlayList(160, 120);
    R renderer(E::RENDERQUALITY_PLAYBACK, false);
    ASSERT_EQ(renderer.SetPlayList(list.get()), ERROR_OKAY);
    for (unsigned int cycle = 0; cycle < 100; ++cycle) {
        ASSERT_EQ(renderer.StartUpAsync(cycle % (2 * kColourFrames), 5, 0), ERROR_OKAY) << cycle;
        if (cycle % 3 == 0)
            renderer.Cancel({cycle % (2 * kColourFrames)});
        if (cycle % 2 == 0) {
            renderer.QueueCancelSetOnRenderPipelineCancelManager({1, 2});
            renderer.PumpRenderPipelineCancelManager(1);
        }
        ASSERT_EQ(renderer.ShutDownAsync(true), ERROR_OKAY) << cycle;
        ASSERT_EQ(renderer.NumAcquiredImages(), 0u) << cycle;
    }
}

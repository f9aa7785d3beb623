// The title stage: titles drawn synchronously at every resolution against
// Cairo's drawing of the same text with the same font file and pixel size,
// stereo boxes apart by twice the parallax, titles cut from the pre-rendered
// cache against the drawn ones, the cache's limit, origins that do not fit
// in 32 bits, and the asynchronous path through the originator with the
// pool's counts ending where they started.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CapturingRenderer.h"
#include "SyncFixtures.h"
#include "TitleInk.h"
#include "kavro/json/cJSON.h"
#include "kavro/serialization/SXMediaPlayerPlayListJSONSerialization.h"
#include "kavro/playlist/SXMediaPlayerPlayListRenderInfoVisual.h"
#include "kavro/render/SXMediaPlayerRendererVisual.h"
#include "kavro/titles/SXMediaPlayerTextRenderer.h"
#include "kavro/titles/SXMediaPlayerTitleGeneratorManager.h"

using namespace SXMediaPlayerError;
namespace E = SXMediaPlayerEnums;
using Manager = SXMediaPlayerTitleGeneratorManager;
using SyncRecord = SXMediaPlayerPlayListRenderInfoVisualSync;
using TitleNode = SXMediaPlayerPlayListRenderInfoVisualNodeTitleSync;
using titleink::CairoInk;
using titleink::Ink;
using titleink::InkOf;

namespace {

constexpr unsigned int kFrameW = 1920, kFrameH = 1080;
constexpr float kPixelHeight = 96;
const char* const kText = "Kavro ridge";

SXMediaPlayerStringAttribute Style() {
    return SXMediaPlayerStringAttribute(SXMediaPlayerStringAttribute::DefaultFontName(), {1, 1, 1, 1}, kPixelHeight,
                                        {1, 0, 0, 1}, 0);
}

class TitleStage : public testing::Test {
protected:
    void SetUp() override {
        renderer = std::make_unique<SXMediaPlayerRendererVisual>(E::RENDERQUALITY_EXPORT, true);
        ASSERT_TRUE(renderer->IsValid());
        stage = renderer->GetTitleGeneratorManager();
        ASSERT_NE(stage, nullptr);
    }

    // A sync record of the frame holding one title node.
    std::unique_ptr<SyncRecord> Record(E::Resolution resolution, bool stereo, double x, double y, double parallax,
                                       const SXMediaPlayerCrossPlatformGUID* identity = nullptr) {
        auto record = std::make_unique<SyncRecord>();
        EXPECT_EQ(record->SetFrameDimensions(kFrameW, kFrameH), ERROR_OKAY);
        EXPECT_EQ(record->SetRenderColorSpace(E::COLORSPACE_BGRA), ERROR_OKAY);
        EXPECT_EQ(record->SetBitDepth(E::BITDEPTH_8), ERROR_OKAY);
        EXPECT_EQ(record->SetResolution(resolution), ERROR_OKAY);
        EXPECT_EQ(record->SetStereo(stereo), ERROR_OKAY);
        auto* node = new TitleNode;
        node->titleText = kText;
        node->attributes = Style();
        node->originX = x;
        node->originY = y;
        node->parallax = parallax;
        if (identity != nullptr)
            node->entryGUID = *identity;
        record->nodes.push_back(node);
        return record;
    }

    static TitleNode* Node(SyncRecord* record) { return dynamic_cast<TitleNode*>(record->nodes[0]); }

    void Release(SyncRecord* record) {
        TitleNode* node = Node(record);
        for (SXMediaPlayerImage** slot : {&node->leftEyeImage, &node->rightEyeImage}) {
            if (*slot != nullptr)
                renderer->ReleaseImage(*slot);
            *slot = nullptr;
        }
    }

    std::unique_ptr<SXMediaPlayerRendererVisual> renderer;
    Manager* stage = nullptr;
};

TEST_F(TitleStage, SyncTitlesAgreeWithCairoAtEveryResolution) {
    const Ink cairo = CairoInk(SXMediaPlayerStringAttribute::DefaultFontName(), kPixelHeight, 0, kText);
    ASSERT_GT(cairo.width, 0) << "the font file cannot be opened";
    SXMediaPlayerTextRenderer measure(Style());
    unsigned int boxW = 0, boxH = 0;
    ASSERT_EQ(measure.ComputeBoundingBox(kText, &boxW, &boxH, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              ERROR_OKAY);
    const int X = 300, Y = 200, S = 12;
    for (int resolution = 1; resolution <= 4; ++resolution) {
        for (bool stereo : {false, true}) {
            SCOPED_TRACE(std::to_string(resolution) + (stereo ? " stereo" : " mono"));
            auto record = Record(E::Resolution(resolution), stereo, X, Y, S);
            ASSERT_EQ(stage->GetImagesSync(record.get()), ERROR_OKAY);
            TitleNode* node = Node(record.get());
            ASSERT_NE(node->leftEyeImage, nullptr);
            EXPECT_EQ(node->rightEyeImage != nullptr, stereo);
            const int shift = resolution - 1;
            const Ink left = InkOf(node->leftEyeImage);
            if (resolution == 1) {
                EXPECT_NEAR(left.width, cairo.width, 2);
                EXPECT_NEAR(left.height, cairo.height, 2);
                // Inside the measured box placed at (X - S, Y).
                EXPECT_GE(left.left, X - S);
                EXPECT_GE(left.top, Y);
                EXPECT_LE(left.left + left.width, X - S + int(boxW));
                EXPECT_LE(left.top + left.height, Y + int(boxH));
            } else {
                EXPECT_NEAR(left.width, cairo.width >> shift, 2);
                EXPECT_NEAR(left.height, cairo.height >> shift, 2);
            }
            if (stereo) {
                const Ink right = InkOf(node->rightEyeImage);
                EXPECT_NEAR(right.left - left.left, 2 * S >> shift, 1);
                EXPECT_EQ(right.top, left.top);
            }
            Release(record.get());
        }
    }
}

TEST_F(TitleStage, CachedTitlesEqualDrawnOnesAndTheCacheKeepsItsLimit) {
    auto list = renderertest::EmptyPlayList(kFrameW, kFrameH);
    std::vector<SXMediaPlayerCrossPlatformGUID> identities;
    for (int i = 0; i < 25; ++i) {
        SXMediaPlayerStringAttribute style = Style();
        std::unique_ptr<SXMediaPlayerPlayListEntryVisualTitle> title(
            SXMediaPlayerPlayListEntryVisualTitle::Create(kText, &style));
        ASSERT_EQ(title->SetFrameRateAndScale(renderertest::kRate, renderertest::kScale), 0u);
        ASSERT_EQ(title->SetOriginalNumFrames(2), 0u);
        ASSERT_EQ(list->SetPlayListEntryVisual(title.get(), 0, i, true, nullptr), 0u);
        identities.push_back(list->GetPlayListEntryVisual(0, i)->GetGUID());
    }
    ASSERT_EQ(renderer->SetPlayList(list.get()), ERROR_OKAY);
    unsigned int max = 0;
    ASSERT_EQ(stage->GetMaxPrerenderedTitles(&max), ERROR_OKAY);
    EXPECT_EQ(max, 20u);
    ASSERT_EQ(stage->PrepareTitles(), ERROR_OKAY);
    EXPECT_EQ(stage->CachedTitleCount(), 20u);
    ASSERT_EQ(stage->PrepareTitles(), ERROR_OKAY);
    EXPECT_EQ(stage->CachedTitleCount(), 20u);

    // Resolution 1: the cut equals the drawing, both eyes.
    for (const SXMediaPlayerCrossPlatformGUID& id : {identities[0], identities[24]}) {
        auto record = Record(E::RESOLUTION_FULL, true, 100, 50, 10, &id);
        ASSERT_EQ(stage->GetImagesSync(record.get()), ERROR_OKAY);
        auto drawn = Record(E::RESOLUTION_FULL, true, 100, 50, 10);
        ASSERT_EQ(stage->GetImagesSync(drawn.get()), ERROR_OKAY);
        for (int eye = 0; eye < 2; ++eye) {
            const SXMediaPlayerImage* a = eye ? Node(record.get())->rightEyeImage : Node(record.get())->leftEyeImage;
            const SXMediaPlayerImage* b = eye ? Node(drawn.get())->rightEyeImage : Node(drawn.get())->leftEyeImage;
            const uint8_t *pa = nullptr, *pb = nullptr;
            uint64_t ca = 0, cb = 0;
            ASSERT_EQ(a->GetPixelsPtrImmutable(&pa, &ca), ERROR_OKAY);
            ASSERT_EQ(b->GetPixelsPtrImmutable(&pb, &cb), ERROR_OKAY);
            const size_t bytes = size_t(kFrameW) * kFrameH * 4;
            ASSERT_GE(ca, bytes);
            ASSERT_GE(cb, bytes);
            EXPECT_EQ(std::memcmp(pa, pb, bytes), 0) << "eye " << eye;
        }
        Release(record.get());
        Release(drawn.get());
    }
    EXPECT_EQ(stage->ClearTitle(identities[0].Get()), ERROR_OKAY);
    EXPECT_EQ(stage->CachedTitleCount(), 19u);
    EXPECT_EQ(stage->ClearTitles(), ERROR_OKAY);
    EXPECT_EQ(stage->CachedTitleCount(), 0u);
    renderer->SetPlayList(nullptr);
}

// Origins and parallax come from documents: values that do not fit in 32
// bits draw nothing and the node answers 2, as does a resolution code
// outside 1..4.
TEST_F(TitleStage, OutOfRangeOriginsParallaxAndResolutionsAnswerTwo) {
    const struct {
        const char* what;
        E::Resolution resolution;
        double x, y, parallax;
    } cases[] = {
        {"x 1e12", E::RESOLUTION_FULL, 1e12, 0, 0},
        {"y -1e12", E::RESOLUTION_HALF, 0, -1e12, 0},
        {"parallax 3e9", E::RESOLUTION_FULL, 0, 0, 3e9},
        {"x NaN", E::RESOLUTION_FULL, std::nan(""), 0, 0},
        {"x + S past int", E::RESOLUTION_FULL, 2147483000.0, 0, 2147483000.0},
        {"resolution 5", E::Resolution(5), 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto record = Record(c.resolution, true, c.x, c.y, c.parallax);
        EXPECT_EQ(stage->GetImagesSync(record.get()), ERROR_INVALID_ARG);
        EXPECT_EQ(Node(record.get())->leftEyeImage, nullptr);
        EXPECT_EQ(Node(record.get())->rightEyeImage, nullptr);
    }
    // Far off but within 32 bits: drawn, nothing visible.
    auto record = Record(E::RESOLUTION_FULL, false, 2e9, 0, 0);
    ASSERT_EQ(stage->GetImagesSync(record.get()), ERROR_OKAY);
    EXPECT_EQ(InkOf(Node(record.get())->leftEyeImage).width, 0);
    Release(record.get());
}

TEST_F(TitleStage, QueueAndCancelRules) {
    Manager::Requests none;
    EXPECT_EQ(stage->QueueGenerationRequests(none), ERROR_THREAD_NOT_RUNNING);
    EXPECT_EQ(stage->Cancel({"x"}), ERROR_THREAD_NOT_RUNNING);
    ASSERT_EQ(stage->StartUpAsync(), ERROR_OKAY);
    EXPECT_EQ(stage->StartUpAsync(), ERROR_ALREADY_ASYNC);
    EXPECT_EQ(stage->QueueGenerationRequests(none), ERROR_OKAY);
    Manager::Request request;
    request.titleText = kText;
    request.frameWidth = kFrameW;
    request.frameHeight = kFrameH;
    request.resolution = E::RESOLUTION_FULL;
    EXPECT_EQ(stage->QueueGenerationRequests({request, request}), ERROR_OP_FAILED);
    EXPECT_EQ(stage->Cancel({request.GetKey(), "not queued"}), ERROR_OKAY);
    EXPECT_EQ(stage->ShutDownAsync(true), ERROR_OKAY);
    EXPECT_EQ(stage->GetMaxPrerenderedTitles(nullptr), ERROR_INVALID_ARG);
}

}  // namespace

namespace {

// Titles of a 1920 x 1080 playlist drawn by the pipeline's title stage at
// each render resolution and taken at router A: each frame's images have
// Cairo's ink size at that resolution, the stereo ones lie twice the
// parallax apart, and every image goes back to the pool.
TEST(TitleStageAsync, PipelineTitlesReachRouterA) {
    const Ink cairo = CairoInk(SXMediaPlayerStringAttribute::DefaultFontName(), kPixelHeight, 0, kText);
    ASSERT_GT(cairo.width, 0);
    const int X = 400, Y = 300, S = 15;
    for (int resolution = 1; resolution <= 4; ++resolution)
    for (bool stereo : {false, true}) {
        SCOPED_TRACE(std::to_string(resolution) + (stereo ? " stereo" : " mono"));
        const int shift = resolution - 1;
        auto owned = std::make_unique<renderertest::CapturingRenderer>();
        renderertest::CapturingRenderer& renderer = *owned;
        renderer.stereo = stereo;
        ASSERT_EQ(renderer.SetRenderResolution(E::Resolution(resolution)), ERROR_OKAY);
        auto list = renderertest::EmptyPlayList(kFrameW, kFrameH);
        SXMediaPlayerStringAttribute style = Style();
        std::unique_ptr<SXMediaPlayerPlayListEntryVisualTitle> title(
            SXMediaPlayerPlayListEntryVisualTitle::Create(kText, &style));
        ASSERT_EQ(title->SetFrameRateAndScale(renderertest::kRate, renderertest::kScale), 0u);
        ASSERT_EQ(title->SetOriginalNumFrames(4), 0u);
        ASSERT_EQ(title->SetOrigin(X, Y), 0u);
        ASSERT_EQ(title->SetParallax(S), 0u);
        ASSERT_EQ(list->SetPlayListEntryVisual(title.get(), 0, 0, true, nullptr), 0u);
        ASSERT_EQ(renderer.SetPlayList(list.get()), ERROR_OKAY);
        const unsigned int frames = 2, perFrame = stereo ? 2 : 1;
        ASSERT_EQ(renderer.StartUpAsync(0, frames, 0), ERROR_OKAY);
        const auto images = renderer.Captured(frames * perFrame);
        ASSERT_GE(images.size(), frames * perFrame);
        std::set<int> lefts;
        for (SXMediaPlayerImage* image : images) {
            const Ink ink = InkOf(image);
            EXPECT_NEAR(ink.width, cairo.width >> shift, 2);
            EXPECT_NEAR(ink.height, cairo.height >> shift, 2);
            lefts.insert(ink.left);
        }
        if (stereo) {
            ASSERT_EQ(lefts.size(), 2u);
            EXPECT_NEAR(*lefts.rbegin() - *lefts.begin(), (2 * S) >> shift, 1);
        } else {
            EXPECT_EQ(lefts.size(), 1u);
        }
        EXPECT_EQ(renderer.ShutDownAsync(true), ERROR_OKAY);
        renderer.ReleaseCaptured();
        EXPECT_EQ(renderer.NumAcquiredImages(), 0u);
        renderer.SetPlayList(nullptr);
    }
}

// Requests queued, cancelled and stopped while titles are drawn, with the
// cache filled and emptied from another thread meanwhile: the pool's count
// ends where it started.
TEST(TitleStageAsync, QueueCancelStopAndCacheChangesRace) {
    // On the heap: ThreadSanitizer forgets a mutex only when its memory is
    // freed, and renderers of earlier cases on the same stack slot would
    // make a lock-order cycle of unrelated mutexes.
    auto owned = std::make_unique<SXMediaPlayerRendererVisual>(E::RENDERQUALITY_EXPORT, true);
    SXMediaPlayerRendererVisual& renderer = *owned;
    ASSERT_TRUE(renderer.IsValid());
    Manager* stage = renderer.GetTitleGeneratorManager();
    auto list = renderertest::EmptyPlayList(640, 360);
    std::vector<SXMediaPlayerCrossPlatformGUID> identities;
    for (int i = 0; i < 3; ++i) {
        SXMediaPlayerStringAttribute style = SXMediaPlayerStringAttribute(
            SXMediaPlayerStringAttribute::DefaultFontName(), {1, 1, 1, 1}, 24, {1, 0, 0, 1}, 2);
        std::unique_ptr<SXMediaPlayerPlayListEntryVisualTitle> title(
            SXMediaPlayerPlayListEntryVisualTitle::Create("Race", &style));
        ASSERT_EQ(title->SetFrameRateAndScale(renderertest::kRate, renderertest::kScale), 0u);
        ASSERT_EQ(title->SetOriginalNumFrames(2), 0u);
        ASSERT_EQ(list->SetPlayListEntryVisual(title.get(), 0, i, true, nullptr), 0u);
        identities.push_back(list->GetPlayListEntryVisual(0, i)->GetGUID());
    }
    ASSERT_EQ(renderer.SetPlayList(list.get()), ERROR_OKAY);
    const unsigned int before = renderer.NumAcquiredImages();
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(stage->StartUpAsync(), ERROR_OKAY);
        std::atomic<bool> done{false};
        std::thread cache([&] {
            while (!done) {
                stage->PrepareTitles();
                stage->ClearTitle(identities[1].Get());
            }
        });
        for (int i = 0; i < 12; ++i) {
            Manager::Request request;
            request.titleText = "Race";
            request.attributes = SXMediaPlayerStringAttribute(SXMediaPlayerStringAttribute::DefaultFontName(),
                                                              {1, 1, 1, 1}, 24, {1, 0, 0, 1}, 2);
            request.frameWidth = 640;
            request.frameHeight = 360;
            request.originX = 20 * i;
            request.parallax = i % 3;
            request.resolution = E::Resolution(1 + i % 4);
            request.stereo = i % 2 == 1;
            request.entryGUID = identities[size_t(i) % identities.size()];
            ASSERT_EQ(stage->QueueGenerationRequests({request}), ERROR_OKAY);
            stage->Pump(1);
            if (i % 3 == 0)
                stage->Cancel({request.GetKey(), request.rightEyeGUID.Get()});
        }
        EXPECT_EQ(stage->ShutDownAsync(true), ERROR_OKAY);
        done = true;
        cache.join();
    }
    EXPECT_EQ(stage->ClearTitles(), ERROR_OKAY);
    EXPECT_EQ(renderer.NumAcquiredImages(), before);
    renderer.SetPlayList(nullptr);
}

}  // namespace

namespace {

// An outlined title read from a document on a 1920 x 1080 storyboard and
// rendered by GetImageSetSync at each resolution: its ink agrees with
// Cairo's drawing of the same text, font file, pixel size and outline, and
// lies at the document's origin.
TEST(TitleStageDocument, DocumentTitleRendersLikeCairo) {
    const std::string text =
        R"({"version":1,"video_tracks":{"0":{"version":1,"has_attached_audio_track":"false","entries":[)"
        R"({"version":1,"type":"title","playback_duration_seconds":1,"title_string":"Summit run",)"
        R"("string_attribute":{"full_string":{"version":1,"height_normalized":0.08,)"
        R"("color_normalized":[1,1,1,1],"outline_color_normalized":[0,0,1,1],"outline_width_normalized":0.05}},)"
        R"("origin":{"x_normalized":0.25,"y_normalized":0.5}}]}},"audio_tracks":{}})";
    cJSON* doc = cJSON_Parse(text.c_str());
    ASSERT_TRUE(doc);
    testing::internal::CaptureStdout();
    std::unique_ptr<SXMediaPlayerPlayList> list(SXMediaPlayerPlayListJSONSerialization::CreatePlayList_CJSON(
        doc, nullptr, "reinterpret", kFrameW, kFrameH, 1001, 30000, 48000, 1.0, true));
    cJSON_Delete(doc);
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(list) << printed;
    auto* title = dynamic_cast<SXMediaPlayerPlayListEntryVisualTitle*>(list->GetPlayListEntryVisual(0, 0));
    ASSERT_NE(title, nullptr);
    SXMediaPlayerStringAttribute style;
    ASSERT_EQ(title->GetStringAttribute(&style), ERROR_OKAY);
    float height = 0, outline = 0;
    std::string font;
    ASSERT_EQ(style.GetPixelHeight(&height), ERROR_OKAY);
    ASSERT_EQ(style.GetPixelWidthOutline(&outline), ERROR_OKAY);
    ASSERT_EQ(style.GetFontName(&font), ERROR_OKAY);
    ASSERT_GT(outline, 0);
    const Ink cairo = CairoInk(font, height, outline, "Summit run");
    ASSERT_GT(cairo.width, 0) << font;
    double x = 0, y = 0;
    title->GetOrigin(&x, &y);

    // On the heap: ThreadSanitizer forgets a mutex only when its memory is
    // freed, and renderers of earlier cases on the same stack slot would
    // make a lock-order cycle of unrelated mutexes.
    auto owned = std::make_unique<SXMediaPlayerRendererVisual>(E::RENDERQUALITY_EXPORT, true);
    SXMediaPlayerRendererVisual& renderer = *owned;
    ASSERT_EQ(renderer.SetPlayList(list.get()), ERROR_OKAY);
    for (int resolution = 1; resolution <= 4; ++resolution) {
        SCOPED_TRACE(resolution);
        ASSERT_EQ(renderer.SetRenderResolution(E::Resolution(resolution)), ERROR_OKAY);
        SXMediaPlayerImageSet set;
        ASSERT_EQ(renderer.GetImageSetSync(0, &set, 0), ERROR_OKAY);
        const SXMediaPlayerImage* frame = set.GetImage(E::IMAGETYPE_FIRST);
        ASSERT_NE(frame, nullptr);
        unsigned int w = 0;
        frame->GetWidth(&w);
        // The frame may come back at full size: scale the expectation to it.
        const double scale = double(w) / kFrameW;
        const Ink ink = InkOf(frame, true);
        EXPECT_NEAR(ink.width, cairo.width * scale, 2 + 2 / scale);
        EXPECT_NEAR(ink.height, cairo.height * scale, 2 + 2 / scale);
        EXPECT_GE(ink.left, int(x * scale) - 2 - int(outline * scale));
        EXPECT_GE(ink.top, int(y * scale) - 2);
        EXPECT_EQ(renderer.ReleaseImages(&set), ERROR_OKAY);
    }
    renderer.SetPlayList(nullptr);
    // Only the title stage's scratch image, kept for reduced resolutions.
    EXPECT_EQ(renderer.NumAcquiredImages(), 1u);
}

}  // namespace

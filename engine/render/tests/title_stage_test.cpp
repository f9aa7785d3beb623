// The title stage: titles drawn synchronously at every resolution against
// Cairo's and ffmpeg drawtext's drawing of the same text with the same font
// file and pixel size, stereo boxes apart by twice the parallax, titles cut
// from the pre-rendered cache against the drawn ones at each resolution, the
// cache's images, keys and limit, origins that do not fit in 32 bits, what
// Cancel takes out of the queue and drops while it is drawn, and the
// asynchronous path through the originator with the pool's counts ending
// where they started; document titles through both paths, mono and stereo.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CapturingRenderer.h"
#include "SyncFixtures.h"
#include "TitleInk.h"
#include "kavro/json/cJSON.h"
#include "kavro/playlist/SXMediaPlayerPlayListRenderInfoVisual.h"
#include "kavro/render/SXMediaPlayerRendererVisual.h"
#include "kavro/serialization/SXMediaPlayerPlayListJSONSerialization.h"
#include "kavro/testing/Support.h"
#include "kavro/titles/SXMediaPlayerTextRenderer.h"
#include "kavro/titles/SXMediaPlayerTitleGeneratorManager.h"

using namespace SXMediaPlayerError;
namespace E = SXMediaPlayerEnums;
using Manager = SXMediaPlayerTitleGeneratorManager;
using SyncRecord = SXMediaPlayerPlayListRenderInfoVisualSync;
using TitleNode = SXMediaPlayerPlayListRenderInfoVisualNodeTitleSync;

namespace {

constexpr unsigned int kFrameW = 1920, kFrameH = 1080;
constexpr float kPixelHeight = 96;
const char* const kText = "Kavro ridge";

SXMediaPlayerStringAttribute Style() {
    return SXMediaPlayerStringAttribute(SXMediaPlayerStringAttribute::DefaultFontName(), {1, 1, 1, 1}, kPixelHeight,
                                        {1, 0, 0, 1}, 0);
}

using titleink::Ink;
using titleink::InkOf;

// Cairo's ink box of the text drawn with the font file at the pixel size.
Ink CairoInk(const std::string& fontFile, float pixelHeight = kPixelHeight, float outline = 0,
             const std::string& text = kText) {
    return titleink::CairoInk(fontFile, pixelHeight, outline, text, int(kFrameW));
}

// ffmpeg drawtext's ink box of the text drawn with the font file at the
// pixel size (its font size is FreeType's pixel size); empty without ffmpeg.
Ink DrawtextInk(const std::string& fontFile, float pixelHeight = kPixelHeight, const std::string& text = kText) {
    if (!kavro::testing::haveProgram("ffmpeg"))
        return {};
    kavro::testing::TempDir dir;
    const std::string out = dir.file("drawn.gray");
    const int width = int(kFrameW), height = 400;
    if (!kavro::testing::ffmpeg(
            {"-f", "lavfi", "-i", "color=black:s=" + std::to_string(width) + "x400", "-vf",
             "drawtext=fontfile=" + fontFile + ":text='" + text +
                 "':fontcolor=white:x=50:y=100:fontsize=" + std::to_string(static_cast<int>(pixelHeight)),
             "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "gray", out}))
        return {};
    const std::string grey = kavro::testing::readFile(out);
    if (grey.size() != size_t(width) * height)
        return {};
    std::vector<uint8_t> alpha(size_t(width) * height * 4);
    for (size_t i = 0; i < grey.size(); ++i)
        alpha[i * 4 + 3] = uint8_t(grey[i]);
    return InkOf(alpha.data(), width, height, width * 4);
}

// A renderer that takes the title stage's finished images itself, in place
// of the image originator, can hold the stage's thread inside its next pool
// request, and can record the size of every image handed back to the pool.
class TitleRenderer : public SXMediaPlayerRendererVisual {
public:
    using R = SXMediaPlayerRendererVisual;
    using Status = SXMediaPlayerError::Type;

    TitleRenderer() : R(E::RENDERQUALITY_EXPORT, true) {}
    ~TitleRenderer() override {
        R::ShutDownAsync(true);
        ReleaseDelivered();
    }

    Status QueueImageOnRenderPipelineImageOriginator(SXMediaPlayerImage* image) override {
        std::lock_guard<std::mutex> guard(lock_);
        delivered_.push_back(image);
        changed_.notify_all();
        return ERROR_OKAY;
    }
    Status PumpRenderPipelineImageOriginator(unsigned int) override { return ERROR_OKAY; }
    Status AcquireAvailableImage(SXMediaPlayerImage** image, unsigned int width, unsigned int height) override {
        {
            std::unique_lock<std::mutex> guard(lock_);
            if (holdNext_) {
                holdNext_ = false;
                held_ = true;
                changed_.notify_all();
                changed_.wait_for(guard, std::chrono::seconds(60), [&] { return !held_; });
            }
        }
        return R::AcquireAvailableImage(image, width, height);
    }
    Status ReleaseImage(SXMediaPlayerImage* image) override {
        {
            std::lock_guard<std::mutex> guard(lock_);
            unsigned int w = 0, h = 0;
            if (recordReleases_ && image != nullptr && image->GetDimensions(&w, &h) == ERROR_OKAY)
                released_.emplace_back(w, h);
        }
        return R::ReleaseImage(image);
    }

    // The GUID texts of the delivered images once there are at least count.
    std::vector<std::string> Delivered(size_t count) {
        std::unique_lock<std::mutex> guard(lock_);
        changed_.wait_for(guard, std::chrono::seconds(60), [&] { return delivered_.size() >= count; });
        std::vector<std::string> guids;
        for (SXMediaPlayerImage* image : delivered_)
            guids.push_back(image->GetGUID().Get());
        return guids;
    }
    std::vector<SXMediaPlayerImage*> DeliveredImages() {
        std::lock_guard<std::mutex> guard(lock_);
        return delivered_;
    }
    void ReleaseDelivered() {
        std::vector<SXMediaPlayerImage*> images;
        {
            std::lock_guard<std::mutex> guard(lock_);
            images.swap(delivered_);
        }
        for (SXMediaPlayerImage* image : images)
            R::ReleaseImage(image);
    }
    // The next pool request waits inside until Resume; WaitHeld returns once
    // it does.
    void HoldNextAcquire() {
        std::lock_guard<std::mutex> guard(lock_);
        holdNext_ = true;
    }
    bool WaitHeld() {
        std::unique_lock<std::mutex> guard(lock_);
        return changed_.wait_for(guard, std::chrono::seconds(60), [&] { return held_; });
    }
    void Resume() {
        std::lock_guard<std::mutex> guard(lock_);
        held_ = false;
        changed_.notify_all();
    }
    std::vector<std::pair<unsigned int, unsigned int>> RecordReleases(bool on) {
        std::lock_guard<std::mutex> guard(lock_);
        recordReleases_ = on;
        std::vector<std::pair<unsigned int, unsigned int>> sizes;
        sizes.swap(released_);
        return sizes;
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<SXMediaPlayerImage*> delivered_;                     // guarded by lock_; owned
    bool holdNext_ = false, held_ = false, recordReleases_ = false;  // guarded by lock_
    std::vector<std::pair<unsigned int, unsigned int>> released_;    // guarded by lock_
};

class TitleStage : public testing::Test {
protected:
    void SetUp() override {
        renderer = std::make_unique<TitleRenderer>();
        ASSERT_TRUE(renderer->IsValid());
        stage = renderer->GetTitleGeneratorManager<Manager>();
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

    // A playlist of count titles of the text; their identities.
    std::vector<SXMediaPlayerCrossPlatformGUID> Titles(int count) {
        list = renderertest::EmptyPlayList(kFrameW, kFrameH);
        std::vector<SXMediaPlayerCrossPlatformGUID> identities;
        for (int i = 0; i < count; ++i) {
            SXMediaPlayerStringAttribute style = Style();
            std::unique_ptr<SXMediaPlayerPlayListEntryVisualTitle> title(
                SXMediaPlayerPlayListEntryVisualTitle::Create(kText, &style));
            EXPECT_EQ(title->SetFrameRateAndScale(renderertest::kRate, renderertest::kScale), 0u);
            EXPECT_EQ(title->SetOriginalNumFrames(2), 0u);
            EXPECT_EQ(list->SetPlayListEntryVisual(title.get(), 0, i, true, nullptr), 0u);
            identities.push_back(list->GetPlayListEntryVisual(0, i)->GetGUID());
        }
        EXPECT_EQ(renderer->SetPlayList(list.get()), ERROR_OKAY);
        return identities;
    }

    void TearDown() override {
        if (renderer)
            renderer->SetPlayList(nullptr);
    }

    std::unique_ptr<TitleRenderer> renderer;
    Manager* stage = nullptr;
    std::unique_ptr<renderertest::TestPlayList> list;
};

// Whether two images hold the same frame-sized pixels.
bool SamePixels(const SXMediaPlayerImage* a, const SXMediaPlayerImage* b) {
    unsigned int wa = 0, ha = 0, wb = 0, hb = 0;
    const uint8_t *pa = nullptr, *pb = nullptr;
    uint64_t ca = 0, cb = 0;
    if (a == nullptr || b == nullptr || a->GetDimensions(&wa, &ha) != ERROR_OKAY ||
        b->GetDimensions(&wb, &hb) != ERROR_OKAY || wa != wb || ha != hb ||
        a->GetPixelsPtrImmutable(&pa, &ca) != ERROR_OKAY || b->GetPixelsPtrImmutable(&pb, &cb) != ERROR_OKAY)
        return false;
    const size_t bytes = size_t(wa) * ha * 4;
    return ca >= bytes && cb >= bytes && std::memcmp(pa, pb, bytes) == 0;
}

TEST_F(TitleStage, SyncTitlesAgreeWithCairoAndDrawtextAtEveryResolution) {
    const Ink cairo = CairoInk(SXMediaPlayerStringAttribute::DefaultFontName());
    ASSERT_GT(cairo.width, 0) << "the font file cannot be opened";
    const Ink drawtext = DrawtextInk(SXMediaPlayerStringAttribute::DefaultFontName());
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
            EXPECT_NEAR(left.width, cairo.width >> shift, 2);
            EXPECT_NEAR(left.height, cairo.height >> shift, 2);
            if (drawtext.width > 0) {
                EXPECT_NEAR(left.width, drawtext.width >> shift, 2) << "drawtext";
                EXPECT_NEAR(left.height, drawtext.height >> shift, 2) << "drawtext";
            }
            if (resolution == 1) {
                // Inside the measured box placed at (X - S, Y).
                EXPECT_GE(left.left, X - S);
                EXPECT_GE(left.top, Y);
                EXPECT_LE(left.left + left.width, X - S + int(boxW));
                EXPECT_LE(left.top + left.height, Y + int(boxH));
            }
            if (stereo) {
                const Ink right = InkOf(node->rightEyeImage);
                EXPECT_NEAR(right.left - left.left, 2 * S >> shift, 1);
                EXPECT_EQ(right.top, left.top);
            }
            Release(record.get());
        }
    }
    if (drawtext.width == 0)
        GTEST_SKIP() << "ffmpeg is not installed: Cairo only";
}

// The cache: PrepareTitles takes the playlist's titles in node order up to
// the maximum; each title's images are 1.5 times its measured box under
// 65538, halved under 131074 and quartered under 196610; they go back to
// the pool at 960 x 540.
TEST_F(TitleStage, PrepareTitlesCachesTheFirstTitlesInImagesOfOneAndAHalfTheirBox) {
    const auto identities = Titles(25);
    unsigned int max = 0;
    ASSERT_EQ(stage->GetMaxPrerenderedTitles(&max), ERROR_OKAY);
    EXPECT_EQ(max, 20u);
    auto cached = [&](size_t i) {
        unsigned int w = 0, h = 0;
        return stage->GetCachedImageDimensions(identities[i].Get(), Manager::CacheKey(1), &w, &h) == ERROR_OKAY;
    };
    for (unsigned int limit : {0u, 5u, 7u, 20u}) {
        SCOPED_TRACE(limit);
        ASSERT_EQ(stage->SetMaxPrerenderedTitles(limit), ERROR_OKAY);
        ASSERT_EQ(stage->PrepareTitles(), ERROR_OKAY);
        EXPECT_EQ(stage->CachedTitleCount(), limit);
        for (size_t i = 0; i < identities.size(); ++i)
            EXPECT_EQ(cached(i), i < limit) << i;
    }
    ASSERT_EQ(stage->PrepareTitles(), ERROR_OKAY);  // nothing new
    EXPECT_EQ(stage->CachedTitleCount(), 20u);

    SXMediaPlayerTextRenderer measure(Style());
    unsigned int boxW = 0, boxH = 0;
    ASSERT_EQ(measure.ComputeBoundingBox(kText, &boxW, &boxH, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              ERROR_OKAY);
    const unsigned int fullW = unsigned(boxW * 1.5 + 0.5), fullH = unsigned(boxH * 1.5 + 0.5);
    EXPECT_EQ(Manager::CacheKey(1), 65538u);
    EXPECT_EQ(Manager::CacheKey(2), 131074u);
    EXPECT_EQ(Manager::CacheKey(3), 196610u);
    for (unsigned int resolution = 1; resolution <= 4; ++resolution) {
        SCOPED_TRACE(resolution);
        unsigned int w = 0, h = 0;
        const auto found = stage->GetCachedImageDimensions(identities[3].Get(), Manager::CacheKey(resolution), &w, &h);
        if (resolution == 4) {
            EXPECT_EQ(found, ERROR_CONTAINER_ELEMENT_ACCESS_FAILURE);
            continue;
        }
        ASSERT_EQ(found, ERROR_OKAY);
        EXPECT_EQ(w, fullW >> (resolution - 1));
        EXPECT_EQ(h, fullH >> (resolution - 1));
    }

    const unsigned int before = renderer->NumAcquiredImages();
    renderer->RecordReleases(true);
    EXPECT_EQ(stage->ClearTitle(identities[0].Get()), ERROR_OKAY);
    EXPECT_EQ(stage->CachedTitleCount(), 19u);
    EXPECT_FALSE(cached(0));
    EXPECT_EQ(stage->ClearTitles(), ERROR_OKAY);
    EXPECT_EQ(stage->CachedTitleCount(), 0u);
    const auto parked = renderer->RecordReleases(false);
    EXPECT_EQ(parked.size(), 60u);
    for (const auto& size : parked)
        EXPECT_EQ(size, std::make_pair(960u, 540u));
    EXPECT_EQ(renderer->NumAcquiredImages(), before - 60);
}

// A node of a cached title is cut from the cache at resolutions 1 to 3 and
// drawn at resolution 4: its text, which differs from the cached one,
// shows only there. The cuts equal the cached text drawn at that place
// pixel for pixel, both eyes.
TEST_F(TitleStage, CutsFromTheCacheEqualDrawingsAndResolutionFourDraws) {
    const auto identities = Titles(1);
    ASSERT_EQ(stage->PrepareTitles(), ERROR_OKAY);
    ASSERT_EQ(stage->CachedTitleCount(), 1u);
    // Multiples of 8: the reduced frames sample the same pixels either way.
    const double X = 104, Y = 56, S = 8;
    for (int resolution = 1; resolution <= 4; ++resolution) {
        SCOPED_TRACE(resolution);
        auto cachedNode = Record(E::Resolution(resolution), true, X, Y, S, &identities[0]);
        Node(cachedNode.get())->titleText = "Other text";
        auto cachedText = Record(E::Resolution(resolution), true, X, Y, S);
        auto nodeText = Record(E::Resolution(resolution), true, X, Y, S);
        Node(nodeText.get())->titleText = "Other text";
        for (auto* record : {cachedNode.get(), cachedText.get(), nodeText.get()})
            ASSERT_EQ(stage->GetImagesSync(record), ERROR_OKAY);
        const auto* got = Node(cachedNode.get());
        const auto* expected = Node(resolution == 4 ? nodeText.get() : cachedText.get());
        EXPECT_TRUE(SamePixels(got->leftEyeImage, expected->leftEyeImage)) << "left";
        EXPECT_TRUE(SamePixels(got->rightEyeImage, expected->rightEyeImage)) << "right";
        EXPECT_FALSE(SamePixels(Node(cachedText.get())->leftEyeImage, Node(nodeText.get())->leftEyeImage));
        for (auto* record : {cachedNode.get(), cachedText.get(), nodeText.get()})
            Release(record);
    }
    EXPECT_EQ(stage->ClearTitles(), ERROR_OKAY);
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

Manager::Request TitleRequest(double x = 100, double parallax = 0, bool stereo = false) {
    Manager::Request request;
    request.titleText = kText;
    request.attributes = Style();
    request.frameWidth = kFrameW;
    request.frameHeight = kFrameH;
    request.originX = x;
    request.originY = 100;
    request.parallax = parallax;
    request.stereo = stereo;
    request.resolution = E::RESOLUTION_HALF;
    return request;
}

// Cancel takes a queued request out of the queue (it can be queued again
// and is drawn then), and makes the thread drop the image of a request it
// is drawing (here held inside its pool request) while the other eye's
// image goes on; the cancelled keys are forgotten after the next delivery.
// Every image goes back to the pool.
TEST_F(TitleStage, CancelTakesQueuedRequestsOutAndDropsTheImageBeingDrawn) {
    const unsigned int before = renderer->NumAcquiredImages();
    ASSERT_EQ(stage->StartUpAsync(), ERROR_OKAY);
    const Manager::Request a = TitleRequest(), b = TitleRequest(), c = TitleRequest(100, 8, true), d = TitleRequest();
    ASSERT_EQ(stage->QueueGenerationRequests({a, b}), ERROR_OKAY);
    ASSERT_EQ(stage->Cancel({a.GetKey()}), ERROR_OKAY);
    ASSERT_EQ(stage->Pump(1), ERROR_OKAY);
    EXPECT_EQ(renderer->Delivered(1), (std::vector<std::string>{b.GetKey()}));
    ASSERT_EQ(stage->QueueGenerationRequests({a}), ERROR_OKAY);  // no longer queued
    ASSERT_EQ(stage->Pump(1), ERROR_OKAY);
    EXPECT_EQ(renderer->Delivered(2), (std::vector<std::string>{b.GetKey(), a.GetKey()}));

    renderer->HoldNextAcquire();
    ASSERT_EQ(stage->QueueGenerationRequests({c}), ERROR_OKAY);
    ASSERT_EQ(stage->Pump(1), ERROR_OKAY);
    ASSERT_TRUE(renderer->WaitHeld());  // c is out of the queue, being drawn
    ASSERT_EQ(stage->Cancel({c.GetKey()}), ERROR_OKAY);
    renderer->Resume();
    ASSERT_EQ(stage->QueueGenerationRequests({d}), ERROR_OKAY);
    ASSERT_EQ(stage->Pump(1), ERROR_OKAY);
    EXPECT_EQ(renderer->Delivered(4),
              (std::vector<std::string>{b.GetKey(), a.GetKey(), c.rightEyeGUID.Get(), d.GetKey()}));
    EXPECT_EQ(stage->ShutDownAsync(true), ERROR_OKAY);
    EXPECT_EQ(renderer->DeliveredImages().size(), 4u);
    renderer->ReleaseDelivered();
    EXPECT_EQ(renderer->NumAcquiredImages(), before);
}

// Requests whose origin or parallax does not fit in 32 bits draw nothing
// on the stage's thread: only the request after them is delivered, and no
// image stays out of the pool.
TEST_F(TitleStage, AsyncRequestsOutsideThirtyTwoBitsDrawNothing) {
    const unsigned int before = renderer->NumAcquiredImages();
    ASSERT_EQ(stage->StartUpAsync(), ERROR_OKAY);
    Manager::Request farX = TitleRequest(1e12), farParallax = TitleRequest(0, 3e9, true), notANumber = TitleRequest(),
                     fine = TitleRequest();
    notANumber.originY = std::nan("");
    for (const Manager::Request* r : {&farX, &farParallax, &notANumber, &fine}) {
        ASSERT_EQ(stage->QueueGenerationRequests({*r}), ERROR_OKAY);
        ASSERT_EQ(stage->Pump(1), ERROR_OKAY);
    }
    EXPECT_EQ(renderer->Delivered(1), (std::vector<std::string>{fine.GetKey()}));
    EXPECT_EQ(stage->ShutDownAsync(true), ERROR_OKAY);
    EXPECT_EQ(renderer->DeliveredImages().size(), 1u);
    renderer->ReleaseDelivered();
    EXPECT_EQ(renderer->NumAcquiredImages(), before);
}

}  // namespace

namespace {

// Plays the playlist's first frames through the pipeline at the resolution,
// mono or stereo, and checks the title images taken at router A: Cairo's
// ink size at that resolution, left edges from minLeft (full size) on, the
// stereo ones twice the parallax apart; every image goes back to the pool.
void CheckPipelineTitles(SXMediaPlayerPlayList* list, const Ink& cairo, int resolution, bool stereo,
                         unsigned int frames, int parallax, int minLeft) {
    SCOPED_TRACE(std::to_string(resolution) + (stereo ? " stereo" : " mono"));
    const int shift = resolution - 1;
    auto owned = std::make_unique<renderertest::CapturingRenderer>();
    renderertest::CapturingRenderer& renderer = *owned;
    renderer.stereo = stereo;
    ASSERT_EQ(renderer.SetRenderResolution(E::Resolution(resolution)), ERROR_OKAY);
    ASSERT_EQ(renderer.SetPlayList(list), ERROR_OKAY);
    const unsigned int perFrame = stereo ? 2 : 1;
    ASSERT_EQ(renderer.StartUpAsync(0, frames, 0), ERROR_OKAY);
    const auto images = renderer.Captured(frames * perFrame);
    ASSERT_GE(images.size(), frames * perFrame);
    std::set<int> lefts;
    for (SXMediaPlayerImage* image : images) {
        const Ink ink = InkOf(image);
        EXPECT_NEAR(ink.width, cairo.width >> shift, 2);
        EXPECT_NEAR(ink.height, cairo.height >> shift, 2);
        EXPECT_GE(ink.left, (minLeft >> shift) - 2);
        lefts.insert(ink.left);
    }
    if (stereo) {
        ASSERT_EQ(lefts.size(), 2u);
        EXPECT_NEAR(*lefts.rbegin() - *lefts.begin(), (2 * parallax) >> shift, 1);
    } else {
        EXPECT_EQ(lefts.size(), 1u);
    }
    EXPECT_EQ(renderer.ShutDownAsync(true), ERROR_OKAY);
    renderer.ReleaseCaptured();
    EXPECT_EQ(renderer.NumAcquiredImages(), 0u);
    renderer.SetPlayList(nullptr);
}

// Titles of a 1920 x 1080 playlist drawn by the pipeline's title stage at
// each render resolution and taken at router A: each frame's images have
// Cairo's ink size at that resolution, the stereo ones lie twice the
// parallax apart, and every image goes back to the pool.
TEST(TitleStageAsync, PipelineTitlesReachRouterA) {
    const Ink cairo = CairoInk(SXMediaPlayerStringAttribute::DefaultFontName());
    ASSERT_GT(cairo.width, 0);
    const int X = 400, Y = 300, S = 15;
    auto list = renderertest::EmptyPlayList(kFrameW, kFrameH);
    SXMediaPlayerStringAttribute style = Style();
    std::unique_ptr<SXMediaPlayerPlayListEntryVisualTitle> title(
        SXMediaPlayerPlayListEntryVisualTitle::Create(kText, &style));
    ASSERT_EQ(title->SetFrameRateAndScale(renderertest::kRate, renderertest::kScale), 0u);
    ASSERT_EQ(title->SetOriginalNumFrames(4), 0u);
    ASSERT_EQ(title->SetOrigin(X, Y), 0u);
    ASSERT_EQ(title->SetParallax(S), 0u);
    ASSERT_EQ(list->SetPlayListEntryVisual(title.get(), 0, 0, true, nullptr), 0u);
    for (int resolution = 1; resolution <= 4; ++resolution)
        for (bool stereo : {false, true})
            CheckPipelineTitles(list.get(), cairo, resolution, stereo, 2, S, X - S);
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
    Manager* stage = renderer.GetTitleGeneratorManager<Manager>();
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

// An outlined title read from a document for a 1920 x 1080 storyboard,
// with Cairo's ink of the same text, font file, pixel size and outline.
struct DocumentTitle {
    std::unique_ptr<SXMediaPlayerPlayList> list;
    Ink cairo;
    double x = 0, y = 0, parallax = 0;
    float outline = 0;

    void Read() {
        const std::string text =
            R"({"version":1,"video_tracks":{"0":{"version":1,"has_attached_audio_track":"false","entries":[)"
            R"({"version":1,"type":"title","playback_duration_seconds":1,"title_string":"Summit run",)"
            R"("string_attribute":{"full_string":{"version":1,"height_normalized":0.08,)"
            R"("color_normalized":[1,1,1,1],"outline_color_normalized":[0,0,1,1],"outline_width_normalized":0.05}},)"
            R"("origin":{"x_normalized":0.25,"y_normalized":0.5},"parallax":16}]}},"audio_tracks":{}})";
        cJSON* doc = cJSON_Parse(text.c_str());
        ASSERT_TRUE(doc);
        testing::internal::CaptureStdout();
        list.reset(SXMediaPlayerPlayListJSONSerialization::CreatePlayList_CJSON(
            doc, nullptr, "reinterpret", kFrameW, kFrameH, 1001, 30000, 48000, 1.0, true));
        cJSON_Delete(doc);
        const std::string printed = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(list) << printed;
        auto* title = dynamic_cast<SXMediaPlayerPlayListEntryVisualTitle*>(list->GetPlayListEntryVisual(0, 0));
        ASSERT_NE(title, nullptr);
        SXMediaPlayerStringAttribute style;
        ASSERT_EQ(title->GetStringAttribute(&style), ERROR_OKAY);
        float height = 0;
        std::string font;
        ASSERT_EQ(style.GetPixelHeight(&height), ERROR_OKAY);
        ASSERT_EQ(style.GetPixelWidthOutline(&outline), ERROR_OKAY);
        ASSERT_EQ(style.GetFontName(&font), ERROR_OKAY);
        ASSERT_GT(outline, 0);
        cairo = CairoInk(font, height, outline, "Summit run");
        ASSERT_GT(cairo.width, 0) << font;
        title->GetOrigin(&x, &y);
        title->GetParallax(&parallax);
        ASSERT_EQ(parallax, 16);
    }
};

// The document's title rendered by GetImageSetSync at each resolution, mono
// and with both eyes: its ink agrees with Cairo's and lies at the document's
// origin less the parallax, the right eye's twice the parallax further.
TEST(TitleStageDocument, DocumentTitleRendersLikeCairo) {
    DocumentTitle doc;
    ASSERT_NO_FATAL_FAILURE(doc.Read());
    // On the heap: ThreadSanitizer forgets a mutex only when its memory is
    // freed, and renderers of earlier cases on the same stack slot would
    // make a lock-order cycle of unrelated mutexes.
    auto owned = std::make_unique<SXMediaPlayerRendererVisual>(E::RENDERQUALITY_EXPORT, true);
    SXMediaPlayerRendererVisual& renderer = *owned;
    ASSERT_EQ(renderer.SetPlayList(doc.list.get()), ERROR_OKAY);
    for (bool stereo : {false, true}) {
        // Both eyes asked for explicitly: the set holds each eye's frame.
        ASSERT_EQ(renderer.SetExplicitRenderRequirementsFlagField(stereo ? 2u : 0u), ERROR_OKAY);
        for (int resolution = 1; resolution <= 4; ++resolution) {
            SCOPED_TRACE(std::to_string(resolution) + (stereo ? " stereo" : " mono"));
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
            EXPECT_NEAR(ink.width, doc.cairo.width * scale, 2 + 2 / scale);
            EXPECT_NEAR(ink.height, doc.cairo.height * scale, 2 + 2 / scale);
            EXPECT_GE(ink.left, int((doc.x - doc.parallax) * scale) - 2 - int(doc.outline * scale));
            EXPECT_GE(ink.top, int(doc.y * scale) - 2);
            const SXMediaPlayerImage* right = set.GetImage(E::IMAGETYPE_SECOND);
            EXPECT_EQ(right != nullptr, stereo);
            if (stereo && right != nullptr) {
                const Ink other = InkOf(right, true);
                EXPECT_NEAR(other.width, ink.width, 1);
                EXPECT_NEAR(other.left - ink.left, 2 * doc.parallax * scale, 1 + 1 / scale);
                EXPECT_EQ(other.top, ink.top);
            }
            EXPECT_EQ(renderer.ReleaseImages(&set), ERROR_OKAY);
        }
    }
    renderer.SetPlayList(nullptr);
    // Only the title stage's scratch image, kept for reduced resolutions.
    EXPECT_EQ(renderer.NumAcquiredImages(), 1u);
}

// The same title through the asynchronous pipeline, taken at router A at
// each resolution, mono and stereo: Cairo's ink size at that resolution,
// the stereo images twice the parallax apart, every image back in the pool.
TEST(TitleStageDocument, DocumentTitleThroughThePipeline) {
    DocumentTitle doc;
    ASSERT_NO_FATAL_FAILURE(doc.Read());
    for (int resolution = 1; resolution <= 4; ++resolution)
        for (bool stereo : {false, true})
            CheckPipelineTitles(doc.list.get(), doc.cairo, resolution, stereo, 1, int(doc.parallax),
                                int(doc.x - doc.parallax - doc.outline));
}

}  // namespace

// The effect stage's tests: a renderer whose router D keeps what reaches it
// (in place of the compositor), pool images of one clip carrying the
// codec's look property, and synchronous records of video nodes.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kavro/effects/SXMediaPlayerEffectPropertySXHDNullCodec.h"
#include "kavro/kil/kil_pipeline.h"
#include "kavro/playlist/SXMediaPlayerPlayListRenderInfoTimeMapper.h"
#include "kavro/playlist/SXMediaPlayerPlayListRenderInfoVisual.h"
#include "kavro/render/SXMediaPlayerEffectManager.h"
#include "kavro/render/SXMediaPlayerImageAsyncPipeline.h"
#include "kavro/render/SXMediaPlayerImageManager.h"
#include "kavro/render/SXMediaPlayerRendererVisual.h"
#include "kavro/testing/Support.h"

namespace effecttest {

using Status = SXMediaPlayerError::Type;
namespace E = SXMediaPlayerEnums;
namespace T = kavro::testing;

// Filters run on the CPU from before the first renderer is made: a
// renderer otherwise times a 1080p filter chain on both paths first, which
// under ThreadSanitizer takes longer than the tests themselves.
inline const bool kCpuRunMode = (kil_force_runmode(1), true);

constexpr unsigned int kAVC1 = 0x61766331;
constexpr unsigned int kSXHD = SXMediaPlayerImporterUserDataSXHD::kCode;

// A renderer whose router D keeps every image that reaches it. Whatever it
// kept goes back to the pool when it is destroyed, after its pipeline and
// its effect stage have stopped.
class CapturingRenderer : public SXMediaPlayerRendererVisual {
public:
    CapturingRenderer() : SXMediaPlayerRendererVisual(E::RENDERQUALITY_PLAYBACK, false) {}
    ~CapturingRenderer() override {
        ShutDownAsync(true);
        GetEffectManager()->ShutDownAsync(true);
        for (SXMediaPlayerImage* image : Take())
            ReleaseImage(image);
    }

    Status ImageRouterD(SXMediaPlayerImage* image) override {
        if (image == nullptr)
            return SXMediaPlayerError::ERROR_INVALID_ARG;
        std::lock_guard<std::mutex> guard(lock_);
        captured_.push_back(image);
        arrived_.notify_all();
        return SXMediaPlayerError::ERROR_OKAY;
    }

    // Waits until `count` images have arrived since the last Take.
    bool WaitFor(size_t count, int timeoutMs = 20000) {
        std::unique_lock<std::mutex> guard(lock_);
        return arrived_.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                                 [&] { return captured_.size() >= count; });
    }
    size_t Count() {
        std::lock_guard<std::mutex> guard(lock_);
        return captured_.size();
    }
    // The images that arrived, now the caller's.
    std::vector<SXMediaPlayerImage*> Take() {
        std::lock_guard<std::mutex> guard(lock_);
        return std::move(captured_);
    }

private:
    std::mutex lock_;
    std::condition_variable arrived_;
    std::vector<SXMediaPlayerImage*> captured_;
};

// The codec's user data with a look (refreshable) or without (every
// refresh fails, so the stage builds the effect again).
inline std::unique_ptr<SXMediaPlayerImporterUserDataSXHD> CodecUserData(bool withLook) {
    std::unique_ptr<SXMediaPlayerImporterUserDataSXHD> data(SXMediaPlayerImporterUserDataSXHD::Create());
    if (withLook)
        data->setMetaData2(new SXMetaData2);
    return data;
}

// A look property that counts its destruction.
class CountedLook : public SXMediaPlayerEffectPropertySXHDNullCodec {
public:
    CountedLook(const SXMediaPlayerImporterUserDataSXHD& data, std::atomic<int>* gone)
        : SXMediaPlayerEffectPropertySXHDNullCodec(data), gone_(gone) {}
    ~CountedLook() override { ++*gone_; }

private:
    std::atomic<int>* const gone_;
};

// Fills the image's pixels with a pattern of the seed.
inline void Paint(SXMediaPlayerImage* image, unsigned int seed) {
    uint8_t* pixels = image->Buffer();
    for (unsigned int i = 0; i < image->BufferSize(); ++i)
        pixels[i] = static_cast<uint8_t>(i * 7 + seed * 13);
}

// The image's current pixels (fetched from its texture when the look ran on
// the texture path).
inline std::string Pixels(SXMediaPlayerImage* image) {
    if (image->getTexture() != nullptr)
        image->downloadTexture();
    return std::string(reinterpret_cast<const char*>(image->Buffer()), image->BufferSize());
}

// A pool image of the clip, BGRA 8-bit, painted, carrying the properties.
inline SXMediaPlayerImageAsyncPipeline* ClipImage(SXMediaPlayerRendererVisual& r,
                                                  const SXMediaPlayerCrossPlatformGUID& clip,
                                                  std::vector<SXMediaPlayerEffectProperty*> properties,
                                                  unsigned int seed = 0, unsigned int width = 32,
                                                  unsigned int height = 16) {
    SXMediaPlayerImage* image = nullptr;
    EXPECT_EQ(r.AcquireAvailableImage(&image, width, height), 0u);
    auto* pipeline = dynamic_cast<SXMediaPlayerImageAsyncPipeline*>(image);
    EXPECT_NE(pipeline, nullptr);
    EXPECT_EQ(pipeline->Alloc(width, height, E::COLORSPACE_BGRA, E::BITDEPTH_8, 1), 0u);
    Paint(pipeline, seed);
    pipeline->SetPlayListEntryGUID(clip);
    pipeline->SetEffectPropertyVector(properties);
    return pipeline;
}

// A fresh random GUID.
inline SXMediaPlayerCrossPlatformGUID NewGUID() {
    return SXMediaPlayerCrossPlatformGUID();
}

}  // namespace effecttest

namespace effecttest {

using VideoNode = SXMediaPlayerPlayListRenderInfoVisualNodeVideoSync;

// A pool image of its own GUID, BGRA 8-bit, painted.
inline SXMediaPlayerImage* PoolImage(SXMediaPlayerRendererVisual& r, unsigned int seed, unsigned int width = 24,
                                     unsigned int height = 12) {
    SXMediaPlayerImage* image = nullptr;
    EXPECT_EQ(r.AcquireAvailableImage(&image, width, height), 0u);
    EXPECT_EQ(image->Alloc(width, height, E::COLORSPACE_BGRA, E::BITDEPTH_8, 1), 0u);
    image->SetGUID(SXMediaPlayerCrossPlatformGUID());
    Paint(image, seed);
    return image;
}

// Appends a video node of the clip with the code, the user data (the node
// takes it; may be null), a time mapper and one or two painted images.
inline VideoNode* AddVideoNode(SXMediaPlayerRendererVisual& r, SXMediaPlayerPlayListRenderInfoVisualSync& record,
                               const SXMediaPlayerCrossPlatformGUID& clip, unsigned int code,
                               SXMediaPlayerImporterUserData* userData, bool stereo = false, unsigned int seed = 0) {
    auto* node = new VideoNode;
    node->entryGUID = clip;
    node->codecFourCC = code;
    node->importerUserData = userData;
    node->timeMapper = new SXMediaPlayerPlayListRenderInfoTimeMapper;
    node->leftEyeImage = PoolImage(r, seed);
    if (stereo)
        node->rightEyeImage = PoolImage(r, seed + 1);
    SXMediaPlayerPlayListRenderInfoVisualNode* pushed = node;
    EXPECT_EQ(record.PushBackRenderInfoVisualNode(&pushed), 0u);
    return node;
}

}  // namespace effecttest

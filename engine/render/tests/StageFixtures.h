// What the converter's and the scaler's tests share: frames that ffmpeg
// makes in a raw pixel format, ffmpeg's own conversions and scalings of
// them, pool images holding such bytes, a renderer that catches what a stage
// hands on, and the comparison of two BGRA images.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kavro/kil/kil_pipeline.h"
#include "kavro/playlist/SXMediaPlayerPlayListRenderInfoVisual.h"
#include "kavro/render/SXGlobalOpenGLContext.h"
#include "kavro/render/SXMediaPlayerImage.h"
#include "kavro/render/SXMediaPlayerImageAsyncPipeline.h"
#include "kavro/render/SXMediaPlayerRendererVisual.h"
#include "kavro/testing/Support.h"

namespace stagetest {

namespace T = kavro::testing;
using Status = SXMediaPlayerError::Type;

// ffmpeg, tried again when a run fails (a busy machine can refuse a
// process); the last failure's message goes to the test log.
inline bool Ffmpeg(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"ffmpeg", "-nostdin", "-v", "error", "-y"};
    argv.insert(argv.end(), args.begin(), args.end());
    T::ProcessResult result;
    for (int attempt = 0; attempt < 3; ++attempt) {
        result = T::run(argv);
        if (result.exitCode == 0)
            return true;
    }
    ADD_FAILURE() << "ffmpeg failed: " << result.err;
    return false;
}

// One frame of ffmpeg's test pattern at w x h in the raw pixel format; empty
// when ffmpeg fails. The folder keeps every frame made for the program.
inline std::string Frame(const std::string& pixelFormat, unsigned int w, unsigned int h,
                         const std::string& pattern = "testsrc2") {
    static T::TempDir dir;
    const std::string size = std::to_string(w) + "x" + std::to_string(h);
    const std::string file = dir.file(pattern + "-" + size + "." + pixelFormat);
    // The pattern is made at an even size and scaled to an odd one.
    const std::string even = std::to_string((w + 1) & ~1u) + "x" + std::to_string((h + 1) & ~1u);
    if (T::readFile(file).empty() && !Ffmpeg({"-f", "lavfi", "-i", pattern + "=size=" + even, "-frames:v", "1", "-vf",
                                              "scale=" + std::to_string(w) + ":" + std::to_string(h), "-pix_fmt",
                                              pixelFormat, "-f", "rawvideo", file}))
        return {};
    return T::readFile(file);
}

// ffmpeg's treatment of raw bytes of w x h in pixelFormat through the
// filter graph, as rawvideo in outFormat; empty when ffmpeg fails.
inline std::string Through(const std::string& bytes, const std::string& pixelFormat, unsigned int w, unsigned int h,
                           const std::string& graph, const std::string& outFormat) {
    T::TempDir dir;
    const std::string in = dir.file("in.raw"), out = dir.file("out.raw");
    if (!T::writeFile(in, bytes) ||
        !Ffmpeg({"-f", "rawvideo", "-pix_fmt", pixelFormat, "-s", std::to_string(w) + "x" + std::to_string(h), "-i", in,
                 "-vf", graph, "-pix_fmt", outFormat, "-f", "rawvideo", out}))
        return {};
    return T::readFile(out);
}

// BT.709 video range to full-range BGRA, nearest chroma, accurate rounding.
inline std::string FfmpegBgra(const std::string& bytes, const std::string& pixelFormat, unsigned int w,
                              unsigned int h) {
    return Through(bytes, pixelFormat, w, h,
                   "scale=in_color_matrix=bt709:in_range=tv:out_range=pc:flags=neighbor+accurate_rnd+full_chroma_int",
                   "bgra");
}

// A pool image of the renderer allocated as w x h in the colour space and
// filled with the bytes (as many as both hold). Null on failure.
inline SXMediaPlayerImage* PoolImage(SXMediaPlayerRendererVisual& r, const std::string& bytes, unsigned int w,
                                     unsigned int h, SXMediaPlayerEnums::ColorSpace colorSpace,
                                     unsigned int numAC = 0) {
    SXMediaPlayerImage* image = nullptr;
    if (r.AcquireAvailableImage(&image, w, h) != SXMediaPlayerError::ERROR_OKAY || image == nullptr)
        return nullptr;
    if (image->Alloc(w, h, colorSpace, SXMediaPlayerEnums::BITDEPTH_8, numAC) != SXMediaPlayerError::ERROR_OKAY) {
        r.ReleaseImage(image);
        return nullptr;
    }
    std::memcpy(image->Buffer(), bytes.data(), std::min<size_t>(bytes.size(), image->BufferSize()));
    return image;
}

// The image's pixels as bytes (brought back from its texture first).
inline std::string Bytes(SXMediaPlayerImage* image) {
    if (image->getTexture() != nullptr)
        image->downloadTexture();
    return std::string(reinterpret_cast<const char*>(image->Buffer()), image->BufferSize());
}

// The peak signal-to-noise ratio of the colour bytes (every fourth byte, the
// alpha, left out) of two BGRA images of one size; 99 when equal.
inline double Psnr(const std::string& a, const std::string& b) {
    if (a.size() != b.size() || a.empty())
        return 0.0;
    double sum = 0.0;
    size_t count = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        if (i % 4 == 3)
            continue;
        const double d = static_cast<unsigned char>(a[i]) - static_cast<unsigned char>(b[i]);
        sum += d * d;
        ++count;
    }
    return sum == 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / (sum / count));
}

// The largest difference of one byte between two images of one size, alpha
// left out (every fourth byte when fourBytes).
inline int WorstDifference(const std::string& a, const std::string& b, bool fourBytes = true) {
    if (a.size() != b.size())
        return 256;
    int worst = 0;
    for (size_t i = 0; i < a.size(); ++i)
        if (!fourBytes || i % 4 != 3)
            worst = std::max(worst, std::abs(static_cast<unsigned char>(a[i]) - static_cast<unsigned char>(b[i])));
    return worst;
}

// A renderer whose routers B and C keep what a stage hands them, by GUID
// text, so that a test can look at it and give it back.
class CatchingRenderer : public SXMediaPlayerRendererVisual {
public:
    using SXMediaPlayerRendererVisual::SXMediaPlayerRendererVisual;
    ~CatchingRenderer() override { GiveBackCaught(); }

    Status ImageRouterB(SXMediaPlayerImage* image) override { return Catch(image); }
    Status ImageRouterC(SXMediaPlayerImage* image) override { return Catch(image); }

    // Waits (generously) until the GUID text arrived. Returns it, or null.
    SXMediaPlayerImage* WaitFor(const std::string& guid) {
        std::unique_lock<std::mutex> guard(lock_);
        caughtOne_.wait_for(guard, std::chrono::seconds(60), [&] { return caught_.count(guid) != 0; });
        auto found = caught_.find(guid);
        return found == caught_.end() ? nullptr : found->second;
    }
    size_t NumCaught() {
        std::lock_guard<std::mutex> guard(lock_);
        return caught_.size();
    }
    void GiveBackCaught() {
        std::lock_guard<std::mutex> guard(lock_);
        for (auto& entry : caught_)
            ReleaseImage(entry.second);
        caught_.clear();
    }

private:
    Status Catch(SXMediaPlayerImage* image) {
        if (image == nullptr)
            return SXMediaPlayerError::ERROR_INVALID_ARG;
        {
            std::lock_guard<std::mutex> guard(lock_);
            caught_[image->GetGUID().Get()] = image;
        }
        caughtOne_.notify_all();
        return SXMediaPlayerError::ERROR_OKAY;
    }

    std::mutex lock_;
    std::condition_variable caughtOne_;
    std::map<std::string, SXMediaPlayerImage*> caught_;  // guarded by lock_
};

// A sync record whose one video node holds the image, with the node's
// scaling factors and rotation.
inline std::unique_ptr<SXMediaPlayerPlayListRenderInfoVisualSync> RecordOf(
    SXMediaPlayerImage* image, SXMediaPlayerPlayListRenderInfoVisualNodeVideoSync** node, double sx = 1.0,
    double sy = 1.0, SXMediaPlayerEnums::CardinalRotation rotation = SXMediaPlayerEnums::CARDINALROTATION_NONE) {
    auto record = std::make_unique<SXMediaPlayerPlayListRenderInfoVisualSync>();
    *node = new SXMediaPlayerPlayListRenderInfoVisualNodeVideoSync;
    (*node)->leftEyeImage = image;
    (*node)->scaleX = sx;
    (*node)->scaleY = sy;
    (*node)->cardinalRotation = rotation;
    SXMediaPlayerPlayListRenderInfoVisualNode* pushed = *node;
    EXPECT_EQ(record->PushBackRenderInfoVisualNode(&pushed), SXMediaPlayerError::ERROR_OKAY);
    return record;
}

// Tests that run a stage on the CPU (run mode 1), then, when a headless
// OpenGL context can be made, on the texture path (run mode 2): RunModes
// calls the body once per mode with a fresh shared context.
class TexturePathTest : public testing::Test {
protected:
    static void SetUpTestSuite() { unsetenv("DISPLAY"); }
    void TearDown() override {
        SXGlobalOpenGLContext::teardown();
        kil_force_runmode(1);
    }
    // Returns false (after the CPU run) when no context can be made.
    template <typename Body>
    bool RunModes(Body body) {
        for (int mode : {1, 2}) {
            SXGlobalOpenGLContext::teardown();
            kil_force_runmode(mode);
            if (mode == 2 && !SXGlobalOpenGLContext::instance()->openGLContext())
                return false;
            body(mode);
        }
        return true;
    }
};

}  // namespace stagetest

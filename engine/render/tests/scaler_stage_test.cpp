// The scaler stage: its matrices, scaled sizes and the factors it refuses;
// CPU scaling against libswscale and quarter turns against ffmpeg's
// transpose; the stage thread (identity, release of what it cannot scale,
// cancelling); the synchronous path and its failures; and the texture path
// against the CPU path.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

extern "C" {
#include <libswscale/swscale.h>
}

#include "StageFixtures.h"
#include "kavro/kil/kil_pipeline.h"
#include "kavro/playlist/SXMediaPlayerPlayListRenderInfoVisual.h"
#include "kavro/render/SXGlobalOpenGLContext.h"
#include "kavro/render/SXMediaPlayerImageManager.h"
#include "kavro/render/SXMediaPlayerImageScaler.h"

namespace {

using namespace SXMediaPlayerError;
using namespace stagetest;
namespace E = SXMediaPlayerEnums;
using Scaler = SXMediaPlayerImageScaler;
using Node = SXMediaPlayerPlayListRenderInfoVisualNodeVideoSync;
using Matrix = std::vector<float>;

Matrix M(const float* m) {
    return Matrix(m, m + 9);
}

// Where the matrix sends the centre of output pixel (x, y), as the filter
// samples it: the source pixel whose centre that is.
std::pair<float, float> Sampled(const float* m, float x, float y) {
    const float cx = x + 0.5f, cy = y + 0.5f;
    return {m[0] * cx + m[1] * cy + m[2] - 0.5f, m[3] * cx + m[4] * cy + m[5] - 0.5f};
}

// libswscale's scaling of a BGRA frame.
std::string Swscale(const std::string& in, int w, int h, int sw, int sh, int flags) {
    std::string out(size_t(sw) * sh * 4, '\0');
    SwsContext* ctx = sws_getContext(w, h, AV_PIX_FMT_BGRA, sw, sh, AV_PIX_FMT_BGRA, flags | SWS_ACCURATE_RND, nullptr,
                                     nullptr, nullptr);
    const uint8_t* src[1] = {reinterpret_cast<const uint8_t*>(in.data())};
    const int srcStride[1] = {w * 4};
    uint8_t* dst[1] = {reinterpret_cast<uint8_t*>(&out[0])};
    const int dstStride[1] = {sw * 4};
    sws_scale(ctx, src, srcStride, 0, h, dst, dstStride);
    sws_freeContext(ctx);
    return out;
}

unsigned int Width(SXMediaPlayerImage* image) {
    unsigned int w = 0;
    image->GetWidth(&w);
    return w;
}
unsigned int Height(SXMediaPlayerImage* image) {
    unsigned int h = 0;
    image->GetHeight(&h);
    return h;
}

class ScalerStage : public testing::Test {
protected:
    static void SetUpTestSuite() { kil_force_runmode(1); }
    void TearDown() override { SXGlobalOpenGLContext::teardown(); }
};

TEST_F(ScalerStage, MatricesComposeAsSpecified) {
    const float a[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9}, b[9] = {0, 1, 0, 1, 0, 0, 0, 0, 1};
    float out[9];
    MultiplyMatrix3x3(out, a, b);  // b x a: b swaps a's first two rows
    EXPECT_EQ(M(out), (Matrix{4, 5, 6, 1, 2, 3, 7, 8, 9}));
    std::copy(a, a + 9, out);
    MultiplyMatrix3x3(out, out, b);  // in place
    EXPECT_EQ(M(out), (Matrix{4, 5, 6, 1, 2, 3, 7, 8, 9}));

    // T(-px, -py) x S x R x T(px, py), written out.
    const float theta = 0.3f, sx = 2.0f, sy = 0.5f, px = -5.0f, py = -7.0f;
    float s[9], r[9], t[9], back[9], expected[9];
    ScaleMatrix3x3(s, sx, sy);
    RotateMatrix3x3(r, theta);
    TranslateMatrix3x3(t, px, py);
    TranslateMatrix3x3(back, -px, -py);
    MultiplyMatrix3x3(expected, t, r);
    MultiplyMatrix3x3(expected, expected, s);
    MultiplyMatrix3x3(expected, expected, back);
    RotateCenterScaleMatrix3x3(out, theta, sx, sy, px, py);
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(out[i], expected[i], 1e-5) << i;
    EXPECT_EQ(r[1], static_cast<float>(std::sin(0.3)));

    // The scaler's matrices sample the pixels a turn by the rotation takes
    // (the destination W x H as allocated; sources of 40 x 20 at factor 1).
    const struct {
        E::CardinalRotation rotation;
        float W, H;
        float x, y;    // output pixel
        float sx, sy;  // the source pixel it shows
    } cases[] = {
        {E::CARDINALROTATION_NONE, 40, 20, 3, 4, 3, 4},
        {E::CARDINALROTATION_180, 40, 20, 0, 0, 39, 19},
        {E::CARDINALROTATION_180, 40, 20, 3, 4, 36, 15},
        // Counter-clockwise (as the image's own Rotate(1)): output (x, y)
        // shows source (W_src - 1 - y, x).
        {E::CARDINALROTATION_90, 20, 40, 0, 0, 39, 0},
        {E::CARDINALROTATION_90, 20, 40, 3, 4, 35, 3},
        // Clockwise: output (x, y) shows source (y, H_src - 1 - x).
        {E::CARDINALROTATION_270, 20, 40, 0, 0, 0, 19},
        {E::CARDINALROTATION_270, 20, 40, 3, 4, 4, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "rotation " << c.rotation << " at " << c.x << ", " << c.y);
        ScalerMatrix3x3(out, c.rotation, 1.0f, 1.0f, c.W, c.H);
        const auto at = Sampled(out, c.x, c.y);
        EXPECT_NEAR(at.first, c.sx, 1e-3);
        EXPECT_NEAR(at.second, c.sy, 1e-3);
    }
}

TEST_F(ScalerStage, ScaledSizesAndTheFactorsRefused) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const struct {
        unsigned int w, h;
        double sx, sy;
        bool ok;
        unsigned int sw, sh;
    } cases[] = {
        {1920, 1080, 0.5, 0.5, true, 960, 540}, {1919, 1079, 0.5, 0.5, true, 960, 540},
        {100, 100, 0.004, 1.0, false, 0, 0},    {100, 100, 0.005, 1.0, true, 1, 100},
        {100, 100, -2.0, 1.0, false, 0, 0},     {100, 100, nan, 1.0, false, 0, 0},
        {100, 100, 1.0, inf, false, 0, 0},      {8192, 10, 2.0, 1.0, true, 16384, 10},
        {8193, 10, 2.0, 1.0, false, 0, 0},      {10, 10, 1e300, 1.0, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " by " << c.sx << ", " << c.sy);
        unsigned int sw = 0, sh = 0;
        EXPECT_EQ(Scaler::ScaledSize(c.w, c.h, c.sx, c.sy, &sw, &sh), c.ok);
        EXPECT_EQ(sw, c.sw);
        EXPECT_EQ(sh, c.sh);
    }
    EXPECT_TRUE(Scaler::IsTrivialFactor(1.0000000009));
    EXPECT_TRUE(Scaler::IsTrivialFactor(0.9999999991));
    EXPECT_FALSE(Scaler::IsTrivialFactor(1.000000001));
    EXPECT_FALSE(Scaler::IsTrivialFactor(0.999999999));
    EXPECT_FALSE(Scaler(nullptr, E::RENDERQUALITY_NONE).IsValid());
}

// Both render qualities against libswscale (Lanczos 40 dB, bilinear 35 dB),
// then quarter and half turns against ffmpeg's transpose, exactly.
TEST_F(ScalerStage, SyncScalingAndTurnsAgreeWithFfmpeg) {
    if (!T::haveProgram("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is not installed";
    constexpr unsigned int w = 960, h = 540;
    const std::string frame = Frame("bgra", w, h);
    ASSERT_EQ(frame.size(), size_t(w) * h * 4);
    for (E::RenderQuality quality : {E::RENDERQUALITY_EXPORT, E::RENDERQUALITY_PLAYBACK}) {
        SXMediaPlayerRendererVisual r(quality, false);
        Scaler& scaler = *r.GetImageScaler();
        ASSERT_TRUE(scaler.IsValid());
        for (double factor : {0.5, 1.5}) {
            SCOPED_TRACE(testing::Message() << "quality " << quality << ", factor " << factor);
            SXMediaPlayerImage* image = PoolImage(r, frame, w, h, E::COLORSPACE_BGRA, 1);
            ASSERT_NE(image, nullptr);
            const std::string guid = image->GetGUID().Get();
            Node* node = nullptr;
            // The node's factors times the image's own.
            ASSERT_EQ(image->SetScalingFactors(2.0, 0.5), ERROR_OKAY);
            auto record = RecordOf(image, &node, factor / 2.0, factor * 2.0, E::CARDINALROTATION_NONE);
            ASSERT_EQ(scaler.ScaleImagesSync(record.get()), ERROR_OKAY);
            SXMediaPlayerImage* scaled = node->leftEyeImage;
            const unsigned int sw = static_cast<unsigned int>(w * factor), sh = static_cast<unsigned int>(h * factor);
            ASSERT_EQ(Width(scaled), sw);
            ASSERT_EQ(Height(scaled), sh);
            EXPECT_EQ(scaled->GetGUID().Get(), guid);
            EXPECT_EQ(r.NumAcquiredImages(), 1u);
            const std::string want =
                Swscale(frame, w, h, sw, sh, quality == E::RENDERQUALITY_EXPORT ? SWS_LANCZOS : SWS_BILINEAR);
            EXPECT_GE(Psnr(Bytes(scaled), want), quality == E::RENDERQUALITY_EXPORT ? 40.0 : 35.0);
            r.GetImageManager()->ReleaseImages(record.get());
        }
    }
    SXMediaPlayerRendererVisual r(E::RENDERQUALITY_PLAYBACK, false);
    const struct {
        E::CardinalRotation rotation;
        const char* graph;
    } turns[] = {{E::CARDINALROTATION_90, "transpose=2"},
                 {E::CARDINALROTATION_180, "transpose=1,transpose=1"},
                 {E::CARDINALROTATION_270, "transpose=1"}};
    for (const auto& turn : turns) {
        SCOPED_TRACE(turn.graph);
        SXMediaPlayerImage* image = PoolImage(r, frame, w, h, E::COLORSPACE_BGRA, 1);
        Node* node = nullptr;
        auto record = RecordOf(image, &node, 1.0, 1.0, turn.rotation);
        ASSERT_EQ(r.GetImageScaler()->ScaleImagesSync(record.get()), ERROR_OKAY);
        EXPECT_EQ(node->leftEyeImage, image);  // turned in place
        EXPECT_EQ(node->cardinalRotation, E::CARDINALROTATION_NONE);
        EXPECT_TRUE(Bytes(image) == Through(frame, "bgra", w, h, turn.graph, "bgra"));
        r.GetImageManager()->ReleaseImages(record.get());
    }
}

// A pipeline image whose scaling factors are not numbers (as a node's may
// be).
class NanFactors : public SXMediaPlayerImageAsyncPipeline {
public:
    Status GetScalingFactors(double* horizontal, double* vertical) const override {
        *horizontal = std::numeric_limits<double>::quiet_NaN();
        *vertical = 0.5;
        return ERROR_OKAY;
    }
};

// A pipeline image whose bit depth cannot be read.
class UnreadableImage : public SXMediaPlayerImageAsyncPipeline {
public:
    Status GetBitDepth(SXMediaPlayerEnums::BitDepth*) const override { return ERROR_INVALID_OBJECT; }
};

TEST_F(ScalerStage, SyncFailuresAnswerTheirCodeAndKeepNoImage) {
    SXMediaPlayerRendererVisual r(E::RENDERQUALITY_PLAYBACK, false);
    Scaler& scaler = *r.GetImageScaler();
    EXPECT_EQ(scaler.ScaleImagesSync(nullptr), ERROR_INVALID_ARG);
    SXMediaPlayerPlayListRenderInfoVisualSync unset;
    unset.initialised = false;
    EXPECT_EQ(scaler.ScaleImagesSync(&unset), ERROR_INVALID_OBJECT);

    // A property that cannot be read answers the read's code.
    UnreadableImage unreadable;
    ASSERT_EQ(unreadable.Alloc(8, 8, E::COLORSPACE_BGRA, E::BITDEPTH_8, 1), ERROR_OKAY);
    Node* node = nullptr;
    auto record = RecordOf(&unreadable, &node, 0.5, 0.5, E::CARDINALROTATION_NONE);
    EXPECT_EQ(scaler.ScaleImagesSync(record.get()), ERROR_INVALID_OBJECT);
    node->leftEyeImage = nullptr;

    const double nan = std::numeric_limits<double>::quiet_NaN();
    // An image outside the pool cannot go back to it: the scaled image
    // acquired for it goes back instead, and the node keeps the original.
    SXMediaPlayerImage outside;
    ASSERT_EQ(outside.Alloc(8, 8, E::COLORSPACE_BGRA, E::BITDEPTH_8, 1), ERROR_OKAY);
    const struct {
        SXMediaPlayerImage* image;
        E::ColorSpace colorSpace;
        double factor;
        Status expected;
    } cases[] = {
        {&outside, E::COLORSPACE_BGRA, 0.5, ERROR_INVALID_ARG},
        {nullptr, E::COLORSPACE_YUV420_PLANAR, 0.5, ERROR_INVALID_ARG},
        {nullptr, E::COLORSPACE_BGRA, nan, ERROR_INVALID_ARG},
        {nullptr, E::COLORSPACE_BGRA, 4096.0, ERROR_INVALID_ARG},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "colour space " << c.colorSpace << ", factor " << c.factor);
        SXMediaPlayerImage* image = c.image;
        if (image == nullptr) {
            ASSERT_EQ(r.AcquireAvailableImage(&image, 8, 8), ERROR_OKAY);
            ASSERT_EQ(image->Alloc(8, 8, c.colorSpace, E::BITDEPTH_8, 0), ERROR_OKAY);
        }
        const unsigned int acquired = r.NumAcquiredImages();
        auto failing = RecordOf(image, &node, c.factor, 1.0, E::CARDINALROTATION_NONE);
        EXPECT_EQ(scaler.ScaleImagesSync(failing.get()), c.expected);
        EXPECT_EQ(node->leftEyeImage, image);
        EXPECT_EQ(r.NumAcquiredImages(), acquired);
        if (c.image == nullptr)
            r.ReleaseImage(image);
        node->leftEyeImage = nullptr;
    }
    EXPECT_EQ(r.NumAcquiredImages(), 0u);
}

TEST_F(ScalerStage, ThreadScalesTurnsAndReleasesWhatItCannotScale) {
    CatchingRenderer r(E::RENDERQUALITY_EXPORT, false);
    Scaler& scaler = *r.GetImageScaler();
    EXPECT_EQ(scaler.Cancel({"x"}), ERROR_THREAD_NOT_RUNNING);
    ASSERT_EQ(scaler.StartUpAsync(), ERROR_OKAY);
    EXPECT_EQ(scaler.StartUpAsync(), ERROR_ALREADY_ASYNC);
    auto make = [&](E::ColorSpace colorSpace, double sx, double sy, E::CardinalRotation rotation) {
        SXMediaPlayerImage* image = PoolImage(r, std::string(64 * 32 * 4, '\x30'), 64, 32, colorSpace,
                                              colorSpace == E::COLORSPACE_BGRA ? 1 : 0);
        image->SetScalingFactors(sx, sy);
        dynamic_cast<SXMediaPlayerImageAsyncPipeline*>(image)->SetCardinalRotation(rotation);
        return image;
    };
    // Scaled by half: a new image under the same GUID.
    SXMediaPlayerImage* half = make(E::COLORSPACE_BGRA, 0.5, 0.5, E::CARDINALROTATION_NONE);
    ASSERT_EQ(scaler.QueueImage(half), ERROR_OKAY);
    EXPECT_EQ(scaler.QueueImage(half), ERROR_OP_FAILED);
    ASSERT_EQ(scaler.Pump(1), ERROR_OKAY);
    SXMediaPlayerImage* scaled = r.WaitFor(half->GetGUID().Get());
    ASSERT_NE(scaled, nullptr);
    EXPECT_EQ(Width(scaled), 32u);
    EXPECT_EQ(Height(scaled), 16u);
    // Factor 1 with a quarter turn (CPU): the same image, turned.
    SXMediaPlayerImage* turned = make(E::COLORSPACE_BGRA, 1.0, 1.0, E::CARDINALROTATION_90);
    ASSERT_EQ(scaler.QueueImage(turned), ERROR_OKAY);
    ASSERT_EQ(scaler.Pump(1), ERROR_OKAY);
    EXPECT_EQ(r.WaitFor(turned->GetGUID().Get()), turned);
    EXPECT_EQ(Width(turned), 32u);
    // What cannot be scaled goes back to the pool, unrouted: a YUV image, a
    // size above the limit, factors that are not numbers (an image of the
    // test's own, which the pool refuses and so only drops).
    NanFactors nan;
    ASSERT_EQ(nan.Alloc(64, 32, E::COLORSPACE_BGRA, E::BITDEPTH_8, 1), ERROR_OKAY);
    for (SXMediaPlayerImage* image :
         {make(E::COLORSPACE_YUV420_PLANAR, 0.5, 0.5, E::CARDINALROTATION_NONE),
          make(E::COLORSPACE_BGRA, 1.0, 1000.0, E::CARDINALROTATION_NONE), static_cast<SXMediaPlayerImage*>(&nan)}) {
        ASSERT_EQ(scaler.QueueImage(image), ERROR_OKAY);
        ASSERT_EQ(scaler.Pump(1), ERROR_OKAY);
    }
    EXPECT_TRUE(T::eventually([&] { return r.NumAcquiredImages() == 2; }));
    // Cancelled while queued: back at once; cancelled while being scaled
    // (not queued when cancelled): dropped after, and the set forgotten.
    SXMediaPlayerImage* queued = make(E::COLORSPACE_BGRA, 0.5, 0.5, E::CARDINALROTATION_NONE);
    SXMediaPlayerImage* late = make(E::COLORSPACE_BGRA, 0.5, 0.5, E::CARDINALROTATION_NONE);
    ASSERT_EQ(scaler.QueueImage(queued), ERROR_OKAY);
    ASSERT_EQ(scaler.Cancel({queued->GetGUID().Get(), late->GetGUID().Get()}), ERROR_OKAY);
    EXPECT_EQ(r.NumAcquiredImages(), 3u);
    ASSERT_EQ(scaler.QueueImage(late), ERROR_OKAY);
    ASSERT_EQ(scaler.Pump(1), ERROR_OKAY);
    EXPECT_TRUE(T::eventually([&] { return r.NumAcquiredImages() == 2; }));
    SXMediaPlayerImage* next = make(E::COLORSPACE_BGRA, 0.5, 0.5, E::CARDINALROTATION_NONE);
    ASSERT_EQ(scaler.QueueImage(next), ERROR_OKAY);
    ASSERT_EQ(scaler.Pump(1), ERROR_OKAY);
    EXPECT_NE(r.WaitFor(next->GetGUID().Get()), nullptr);
    // Stopping gives back what is still queued.
    ASSERT_EQ(scaler.QueueImage(make(E::COLORSPACE_BGRA, 0.5, 0.5, E::CARDINALROTATION_NONE)), ERROR_OKAY);
    ASSERT_EQ(scaler.ShutDownAsync(true), ERROR_OKAY);
    r.GiveBackCaught();
    EXPECT_EQ(r.NumAcquiredImages(), 0u);
}

// The texture path (a headless OpenGL context: one pass scales and turns)
// against the CPU path (scaler, then the image's own turn).
using ScalerTexturePath = TexturePathTest;

TEST_F(ScalerTexturePath, AgreesWithTheCpuPath) {
    if (!T::haveProgram("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is not installed";
    constexpr unsigned int w = 320, h = 180;
    const std::string frame = Frame("bgra", w, h, "smptehdbars");
    ASSERT_EQ(frame.size(), size_t(w) * h * 4);
    const struct {
        double factor;
        E::CardinalRotation rotation;
    } cases[] = {{0.5, E::CARDINALROTATION_NONE},
                 {1.0, E::CARDINALROTATION_90},
                 {0.5, E::CARDINALROTATION_180},
                 {0.75, E::CARDINALROTATION_270}};
    std::vector<std::string> cpu;
    const bool gpu = RunModes([&](int mode) {
        SXMediaPlayerRendererVisual r(E::RENDERQUALITY_PLAYBACK, false);
        for (size_t i = 0; i < std::size(cases); ++i) {
            SCOPED_TRACE(testing::Message() << "factor " << cases[i].factor << ", rotation " << cases[i].rotation
                                            << ", run mode " << mode);
            SXMediaPlayerImage* image = PoolImage(r, frame, w, h, E::COLORSPACE_BGRA, 1);
            Node* node = nullptr;
            auto record = RecordOf(image, &node, cases[i].factor, cases[i].factor, cases[i].rotation);
            ASSERT_EQ(r.GetImageScaler()->ScaleImagesSync(record.get()), ERROR_OKAY);
            const std::string ours = Bytes(node->leftEyeImage);
            if (mode == 1) {
                cpu.push_back(ours);
            } else {
                const bool quarter =
                    cases[i].rotation == E::CARDINALROTATION_90 || cases[i].rotation == E::CARDINALROTATION_270;
                const auto sw = static_cast<unsigned int>(w * cases[i].factor);
                const auto sh = static_cast<unsigned int>(h * cases[i].factor);
                EXPECT_EQ(Width(node->leftEyeImage), quarter ? sh : sw);
                EXPECT_GE(Psnr(ours, cpu[i]), 40.0);
            }
            r.GetImageManager()->ReleaseImages(record.get());
        }
    });
    if (!gpu)
        GTEST_SKIP() << "no OpenGL context can be made here";
}

}  // namespace

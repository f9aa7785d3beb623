// Overlays over real frames: a 1080p x264 clip made by ffmpeg carries the
// gpsbabel track through its video entry with the "Ride" template, and the
// renderer's frames, synchronous and from the running pipeline, are compared
// with ffmpeg's decode of the clip outside the gauges' boxes (PSNR of at
// least 40 dB) and, inside, with the overlay engine's own drawing of the
// overlay (premultiplied pixels) composited over ffmpeg's frame by ffmpeg's
// overlay filter with premultiplied alpha (within 2).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "CompositorFixtures.h"
#include "OverlayFixtures.h"
#include "SyncFixtures.h"
#include "kavro/kil/kil_pipeline.h"
#include "kavro/render/SXGlobalOpenGLContext.h"

namespace {

using namespace SXMediaPlayerError;
using namespace overlaytest;
namespace E = SXMediaPlayerEnums;
using R = SXMediaPlayerRendererVisual;
using Video = SXMediaPlayerPlayListEntryVisualVideo;
using Status = SXMediaPlayerError::Type;

constexpr unsigned int kFrames = 8, kFps = 25;  // 40 ms frames
constexpr size_t kFrameBytes = size_t(kWidth) * kHeight * 4;

struct Box {
    float x = 0, y = 0, width = 0, height = 0;
    bool Holds(unsigned int px, unsigned int py, float margin) const {
        return px + margin >= x && px < x + width + margin && py + margin >= y && py < y + height + margin;
    }
};

// The clip and ffmpeg's BGRA frames of it.
struct Clip {
    kt::TempDir dir;
    std::string path;
    std::vector<std::string> frames;
    bool ok = false;
    Clip() {
        path = dir.file("ride.mp4");
        const std::string raw = dir.file("ride.bgra");
        ok = kt::ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=" + std::to_string(kFps), "-frames:v",
                         std::to_string(kFrames), "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p",
                         path}) &&
             kt::ffmpeg({"-i", path, "-f", "rawvideo", "-pix_fmt", "bgra", raw});
        const std::string bytes = ok ? kt::readFile(raw) : std::string();
        for (size_t at = 0; at + kFrameBytes <= bytes.size(); at += kFrameBytes)
            frames.push_back(bytes.substr(at, kFrameBytes));
        ok = ok && frames.size() == kFrames;
    }
};

class OverlayFrames : public testing::Test {
protected:
    struct Crop {
        unsigned int width = 0, height = 0;
        std::string got;
        std::vector<uint8_t> decoded, overlay;
    };

    static Clip& SharedClip() {
        static Clip clip;
        return clip;
    }

    void SetUp() override {
        ASSERT_TRUE(StartedOverlayEngine().ok) << "gpsbabel cannot make the track";
        ASSERT_TRUE(SharedClip().ok) << "ffmpeg cannot make the clip";
        SXGlobalOpenGLContext::teardown();
        kil_force_runmode(1);
        R::SetPipelineAffinity(E::PIPELINEAFFINITY_CPU);
        list = renderertest::EmptyPlayList(kWidth, kHeight, 1, kFps);
        std::unique_ptr<Video> video(Video::Create(SharedClip().path));
        ASSERT_TRUE(video);
        unsigned int index = 0;
        ASSERT_EQ(video->AddFileToTelemetryEntry(StartedOverlayEngine().gpx, &index), ERROR_OKAY);
        ASSERT_EQ(video->SetTelemetryEntrySync(index, true), ERROR_OKAY);
        ASSERT_EQ(video->SetTelemetryEntryResolution(kWidth, kHeight), ERROR_OKAY);
        ASSERT_EQ(video->ApplyTelemetryEntryTemplate("Ride"), ERROR_OKAY);
        ASSERT_EQ(video->TelemetryRenderingEnabled(true), ERROR_OKAY);
        for (int gauge = 0; gauge < 3; ++gauge) {
            Box b;
            ASSERT_EQ(video->GetTelemetryEntryGaugeSelectionBox(gauge, &b.x, &b.y, &b.width, &b.height), ERROR_OKAY);
            boxes.push_back(b);
        }
        synctest::Append(list.get(), 0, {video.get()});
    }

    std::unique_ptr<R> Renderer() {
        auto r = std::make_unique<R>(E::RENDERQUALITY_PLAYBACK, true);
        EXPECT_TRUE(r->IsValid());
        EXPECT_EQ(r->SetRenderResolution(E::RESOLUTION_FULL), ERROR_OKAY);
        EXPECT_EQ(r->SetPlayList(list.get()), ERROR_OKAY);
        return r;
    }

    bool InBox(size_t pixel, float margin) const {
        const unsigned int x = unsigned(pixel % kWidth), y = unsigned(pixel / kWidth);
        return std::any_of(boxes.begin(), boxes.end(), [&](const Box& b) { return b.Holds(x, y, margin); });
    }

    // Compares one rendered frame with ffmpeg's frame outside the boxes and
    // keeps the boxes' crops of it, of ffmpeg's frame and of the overlay
    // engine's drawing at the frame's clip time for CompareBoxes.
    void Check(const std::string& got, unsigned int frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        const std::string& decoded = SharedClip().frames[frame];
        ASSERT_EQ(got.size(), decoded.size());
        double squared = 0;
        size_t outside = 0;
        for (size_t p = 0; p < got.size() / 4; ++p) {
            // The boxes' antialiased edges may spill a pixel or two.
            if (InBox(p, 2))
                continue;
            for (size_t c = 0; c < 3; ++c) {
                const double d =
                    double(static_cast<unsigned char>(got[p * 4 + c])) - static_cast<unsigned char>(decoded[p * 4 + c]);
                squared += d * d;
            }
            ++outside;
        }
        ASSERT_GT(outside, 0u);
        const double mse = squared / (outside * 3.0);
        EXPECT_GE(mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse), 40.0);

        const std::string overlay = ReferenceOverlay(frame * 1000 / kFps);
        for (const Box& b : boxes) {
            // Whole groups of four pixels, as the frame's rows have them.
            const unsigned int x0 = unsigned(std::max(0.0f, b.x)) / 4 * 4, y0 = unsigned(std::max(0.0f, b.y));
            const unsigned int x1 = std::min(kWidth, (unsigned(b.x + b.width) + 3) / 4 * 4);
            const unsigned int y1 = std::min(kHeight, unsigned(b.y + b.height));
            Crop crop;
            crop.width = x1 - x0;
            crop.height = y1 - y0;
            for (unsigned int y = y0; y < y1; ++y) {
                const size_t at = (size_t(y) * kWidth + x0) * 4, bytes = size_t(crop.width) * 4;
                crop.got.append(got, at, bytes);
                crop.decoded.insert(crop.decoded.end(), decoded.begin() + at, decoded.begin() + at + bytes);
                crop.overlay.insert(crop.overlay.end(), overlay.begin() + at, overlay.begin() + at + bytes);
            }
            crops.push_back(crop);
        }
    }

    // ffmpeg's overlay filter, premultiplied, putting the crop's overlay
    // over its decoded frame: BGRA rows, empty when ffmpeg fails.
    static std::vector<uint8_t> FfmpegOver(const Crop& c) {
        kt::TempDir dir;
        const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
        kt::writeFile(dir.file("frame.raw"), std::string(c.decoded.begin(), c.decoded.end()));
        kt::writeFile(dir.file("overlay.raw"), std::string(c.overlay.begin(), c.overlay.end()));
        if (!kt::ffmpeg({"-f", "rawvideo", "-pix_fmt", "bgra", "-s", size, "-i", dir.file("frame.raw"), "-f",
                         "rawvideo", "-pix_fmt", "bgra", "-s", size, "-i", dir.file("overlay.raw"), "-filter_complex",
                         "[0:v]format=bgr24[frame];[frame][1:v]overlay=format=rgb:alpha=premultiplied", "-frames:v",
                         "1", "-f", "rawvideo", "-pix_fmt", "bgra", dir.file("over.raw")}))
            return {};
        const std::string bytes = kt::readFile(dir.file("over.raw"));
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    }

    // Inside the boxes: ffmpeg's compositing of the overlay engine's
    // drawing over ffmpeg's frame, within 2 of the rendered frames.
    void CompareBoxes(unsigned int framesCompared = kFrames) {
        size_t drawn = 0;
        for (size_t i = 0; i < crops.size(); ++i) {
            SCOPED_TRACE("box " + std::to_string(i % boxes.size()) + " of frame " + std::to_string(i / boxes.size()));
            const std::vector<uint8_t> got(crops[i].got.begin(), crops[i].got.end());
            const std::vector<uint8_t> want = FfmpegOver(crops[i]);
            ASSERT_EQ(want.size(), got.size()) << "ffmpeg did not composite the box";
            EXPECT_LE(compositortest::MaxDifference(got, want, true), 2);
            for (size_t p = 3; p < crops[i].overlay.size(); p += 4)
                drawn += crops[i].overlay[p] != 0;
        }
        // The gauges are there: at least the panel's 240 x 120 in each frame.
        EXPECT_GE(drawn, size_t(240) * 120 * framesCompared);
    }

    std::unique_ptr<renderertest::TestPlayList> list;
    std::vector<Box> boxes;
    std::vector<Crop> crops;
};

TEST_F(OverlayFrames, SyncFramesEqualFfmpegWithTheOverlayComposited) {
    auto r = Renderer();
    for (unsigned int frame = 0; frame < kFrames && !HasFatalFailure(); ++frame) {
        SXMediaPlayerImageSet set;
        testing::internal::CaptureStdout();
        const Status result = r->GetImageSetSync(frame, &set, 0);
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(result, ERROR_OKAY);
        Check(rendertest::Rows(set.GetImage(E::IMAGETYPE_FIRST)), frame);
        EXPECT_EQ(r->ReleaseImages(&set), ERROR_OKAY);
    }
    CompareBoxes();
}

// The same on the texture path: the OpenGL blend takes the overlay's
// premultiplied pixels as such too.
TEST_F(OverlayFrames, TexturePathFramesEqualFfmpegWithTheOverlayComposited) {
    unsetenv("DISPLAY");
    SXGlobalOpenGLContext::teardown();
    kil_force_runmode(2);
    if (!SXGlobalOpenGLContext::instance()->openGLContext() || !SXGlobalOpenGLContext::instance()->useTexturePath())
        GTEST_SKIP() << "no OpenGL context can be made here";
    {
        auto r = Renderer();
        for (unsigned int frame = 0; frame < kFrames && !HasFatalFailure(); frame += 3) {
            SXMediaPlayerImageSet set;
            testing::internal::CaptureStdout();
            const Status result = r->GetImageSetSync(frame, &set, 0);
            testing::internal::GetCapturedStdout();
            ASSERT_EQ(result, ERROR_OKAY);
            SXMediaPlayerImage* image = set.GetImage(E::IMAGETYPE_FIRST);
            ASSERT_NE(image, nullptr);
            ASSERT_TRUE(image->getTexture() == nullptr || image->downloadTexture() == ERROR_OKAY);
            Check(rendertest::Rows(image), frame);
            EXPECT_EQ(r->ReleaseImages(&set), ERROR_OKAY);
        }
    }
    CompareBoxes(3);
    SXGlobalOpenGLContext::teardown();
    kil_force_runmode(1);
}

TEST_F(OverlayFrames, PipelineFramesEqualFfmpegWithTheOverlayComposited) {
    auto r = Renderer();
    testing::internal::CaptureStdout();
    ASSERT_EQ(r->StartUpAsync(0, 3, 0), ERROR_OKAY);
    std::vector<std::string> got;
    for (unsigned int frame = 0; frame < kFrames; ++frame) {
        SXMediaPlayerImageSet set;
        const Status result = synctest::WaitForAsyncSet(*r, frame, &set);
        got.push_back(result == ERROR_OKAY ? rendertest::Rows(set.GetImage(E::IMAGETYPE_FIRST)) : std::string());
        r->ReleaseImages(&set);
    }
    EXPECT_EQ(r->ShutDownAsync(true), ERROR_OKAY);
    testing::internal::GetCapturedStdout();
    for (unsigned int frame = 0; frame < kFrames && !HasFatalFailure(); ++frame)
        Check(got[frame], frame);
    CompareBoxes();
}

}  // namespace

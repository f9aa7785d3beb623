// Frames the player renders, against outside decoders of the same files: the
// frame an output is given after a seek and the frame GetFrame hands out, for
// an x264 clip with B-frames (ffmpeg's frames) and for JPEG stills
// (libjpeg-turbo's djpeg), on the CPU and, where this machine has one, on the
// texture path; and colour measured over a flat clip.
#include <algorithm>
#include <cstdlib>

#include "PlayerObjectTestSupport.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualStillImageSet.h"
#include "kavro/kil/kil_pipeline.h"
#include "kavro/render/SXGlobalOpenGLContext.h"
#include "kavro/render/SXMediaPlayerImage.h"
#include "kavro/render/SXMediaPlayerRendererVisual.h"

namespace {

using namespace playerobjecttest;
using namespace SXMediaPlayerError;
namespace E = SXMediaPlayerEnums;
using R = SXMediaPlayerRendererVisual;

constexpr int kW = 320, kH = 240;

// Runs the engine in the run mode (1 the CPU, 2 OpenGL) with the matching
// pipeline affinity; false when mode 2 has no texture path here.
bool UseRunMode(int mode) {
    SXGlobalOpenGLContext::teardown();
    kil_force_runmode(mode);
    R::SetPipelineAffinity(mode == 1 ? E::PIPELINEAFFINITY_CPU : E::PIPELINEAFFINITY_GPU);
    return mode == 1 || SXGlobalOpenGLContext::instance()->useTexturePath();
}

// An output of the playlist's size that keeps the pixels of the last image
// its drawing thread was given (downloaded from the image's texture when it
// has one) and forgets them when cleared.
class CapturingOutput : public CountingOutput {
public:
    CapturingOutput() : CountingOutput(SXMediaPlayerVisualizer::kRequirePrimaryImage, kW, kH) {}
    Type Draw(SXMediaPlayerImage* left, SXMediaPlayerImage* right) override {
        if (left && left->getTexture())
            left->downloadTexture();
        {
            std::lock_guard<std::mutex> guard(lock_);
            shown_ = Pixels(left);
        }
        return CountingOutput::Draw(left, right);
    }
    Type Clear() override {
        {
            std::lock_guard<std::mutex> guard(lock_);
            shown_.clear();
        }
        return CountingOutput::Clear();
    }
    std::vector<uint8_t> Shown() {
        std::lock_guard<std::mutex> guard(lock_);
        return shown_;
    }

private:
    std::mutex lock_;
    std::vector<uint8_t> shown_;  // guarded by lock_
};

// JPEG stills of the playlist's size, 4:2:0, 4:4:4 and 4:2:2, and
// libjpeg-turbo's decode of each.
struct Stills {
    T::TempDir dir;
    std::vector<std::string> paths;
    std::vector<std::vector<uint8_t>> frames;
    bool ok = false;
};

const Stills& SharedStills() {
    static Stills s;
    static const bool made = [] {
        T::JpegStills stills;
        if (!T::makeJpegStills(s.dir, kW, kH, &stills))
            return false;
        s.paths = stills.paths;
        for (const std::string& bgra : stills.bgra)
            s.frames.emplace_back(bgra.begin(), bgra.end());
        return true;
    }();
    s.ok = made;
    return s;
}

// Each still shows for one playlist frame.

std::unique_ptr<TestPlayList> StillsPlayList(const Stills& stills) {
    auto list = std::make_unique<TestPlayList>();
    if (SXMediaPlayerPlayList::Init(list.get(), kW, kH, kRate, kScale, 48000, 1.0) != 0)
        return nullptr;
    std::unique_ptr<SXMediaPlayerPlayListEntryVisualStillImageSet> entry(
        SXMediaPlayerPlayListEntryVisualStillImageSet::Create(stills.paths, kRate, kScale));
    if (!entry || list->SetPlayListEntryVisual(entry.get(), 0, 0, true, nullptr) != 0)
        return nullptr;
    return list;
}

// The pixels of the frame GetFrame hands out, handed back at once; empty
// when it hands out none.
std::vector<uint8_t> Fetched(SXMediaPlayer& player, unsigned int frame) {
    SXMediaPlayerImage* image = player.GetFrame(frame);
    std::vector<uint8_t> pixels = Pixels(image);
    if (image)
        player.GetRendererVisual()->ReleaseImage(image);
    return pixels;
}

// A player at full resolution showing `list` on `output`.
class PlayerShowing {
public:
    PlayerShowing(SXMediaPlayerPlayList* list, CapturingOutput* output) : output_(output) {
        EXPECT_EQ(player.SetResolution(E::RESOLUTION_FULL), 0u);
        EXPECT_EQ(player.SetPlayList(list), 0u);
        EXPECT_EQ(player.AddMediaPlayerVisualizer(output), 0u);
    }
    ~PlayerShowing() {
        player.RemoveMediaPlayerVisualizer(output_);
        player.SetPlayList(nullptr);
    }
    // What the output is given after a synchronous seek to `frame`.
    std::vector<uint8_t> ShownAfterSeek(unsigned int frame) {
        EXPECT_EQ(player.SetFrameIndexPlayHeadLocation(frame), 0u);
        return output_->Shown();
    }

    SXMediaPlayer player;

private:
    CapturingOutput* output_;
};

// Compares every seek's frame, drawn and fetched, with ffmpeg's frame of
// the clip within `tolerance`.
void ExpectClipFrames(int tolerance) {
    const ClipFrames& clip = BFrameClip();
    auto list = ClipPlayList(clip.path);
    ASSERT_NE(list, nullptr);
    CapturingOutput output;
    PlayerShowing showing(list.get(), &output);
    for (unsigned int seek : kClipSeeks) {
        const auto& want = clip.frames[std::min<size_t>(seek, clip.frames.size() - 1)];
        SCOPED_TRACE("frame " + std::to_string(seek));
        EXPECT_LE(LargestDifference(showing.ShownAfterSeek(seek), want), tolerance) << "drawn";
        EXPECT_LE(LargestDifference(Fetched(showing.player, seek), want), tolerance) << "fetched";
    }
    EXPECT_EQ(showing.player.GetRendererVisual()->NumAcquiredImages(), 0u);
}

}  // namespace

TEST(PlayerFrames, SeeksInABFrameClipShowFfmpegsFrames) {
    if (BFrameClip().path.empty())
        GTEST_SKIP() << "ffmpeg could not make the clip";
    ExpectClipFrames(0);
}

TEST(PlayerFrames, JPEGStillsEqualLibjpegTurbosDecode) {
    const Stills& stills = SharedStills();
    if (!stills.ok)
        GTEST_SKIP() << "ffmpeg or djpeg could not make the stills";
    auto list = StillsPlayList(stills);
    ASSERT_NE(list, nullptr);
    CapturingOutput output;
    PlayerShowing showing(list.get(), &output);
    const unsigned int last = unsigned(stills.paths.size()) - 1;
    // Backwards, so that every frame is a seek; past the end the last still.
    for (unsigned int frame : {last + 4, last, 1u, 0u}) {
        const auto& want = stills.frames[std::min(frame, last)];
        SCOPED_TRACE("frame " + std::to_string(frame));
        EXPECT_EQ(LargestDifference(showing.ShownAfterSeek(frame), want), 0) << "drawn";
        EXPECT_EQ(LargestDifference(Fetched(showing.player, frame), want), 0) << "fetched";
    }
    // ffmpeg's own decoder (its IDCT and colour conversion) stays within 3
    // of the 4:4:4 still; the subsampled ones it upsamples its own way.
    const auto ffmpeg = Decoded(stills.paths[T::kJpegStill444], kW, kH);
    ASSERT_EQ(ffmpeg.size(), 1u);
    EXPECT_LE(LargestDifference(showing.ShownAfterSeek(1), ffmpeg[0]), 3);
}

class PlayerTextureFrames : public testing::Test {
protected:
    void SetUp() override {
        if (BFrameClip().path.empty())
            GTEST_SKIP() << "ffmpeg could not make the clip";
        if (!UseRunMode(2)) {
            UseRunMode(1);
            GTEST_SKIP() << "no OpenGL context for the texture path";
        }
    }
    void TearDown() override { UseRunMode(1); }
};

// Mesa's software OpenGL converts colour in its own arithmetic.
TEST_F(PlayerTextureFrames, SeeksInABFrameClipAreWithinTwoOfFfmpegsFrames) {
    ExpectClipFrames(2);
}

TEST(PlayerColour, NormalizedRGBOfAFlatClipIsFfmpegsPixelOver255) {
    const std::string clip = MakeClip("flat.mp4", {"-f", "lavfi", "-i", "color=c=0x4080C0:size=320x240:rate=30000/1001",
                                                   "-frames:v", "10", "-c:v", "libx264", "-pix_fmt", "yuv420p"});
    auto list = ClipPlayList(clip);
    if (!list)
        GTEST_SKIP() << "ffmpeg could not make the clip";
    const auto frames = Decoded(clip, kW, kH);
    ASSERT_FALSE(frames.empty());
    const uint8_t* centre = &frames[0][(size_t(kH / 2) * kW + kW / 2) * 4];
    // Past the end the last frame is measured.
    ASSERT_EQ(list->SetFrameIndexPlayHeadLocation(25, false), 0u);
    SXMediaPlayer player;
    ASSERT_EQ(player.SetPlayList(list.get()), 0u);
    // Size 1 is the centre pixel alone; 400 covers the whole image. The
    // measured image holds the decoder's 8-bit samples moved into 16 bits
    // (v reads v * 256 / 65535), within 1/257 of v / 255 and in the same
    // ratios.
    for (unsigned int size : {1u, 9u, 400u}) {
        SCOPED_TRACE(size);
        double r = 0, g = 0, b = 0;
        ASSERT_EQ(player.GetNormalizedRGB(0.5, 0.5, size, E::RENDERREQUIREMENTS_FIRST, &r, &g, &b, false), 0u);
        EXPECT_NEAR(r, centre[2] / 255.0, 1.0 / 255);
        EXPECT_NEAR(g, centre[1] / 255.0, 1.0 / 255);
        EXPECT_NEAR(b, centre[0] / 255.0, 1.0 / 255);
    }
}

// The importers end to end through the renderer at render resolution 1, on
// the CPU: clips of the intermediate codec (MOV and AVI, made by its encoder
// from ffmpeg's frames, which it keeps exactly) and JPEG stills, each as the
// only layer of a playlist of its own size, rendered frame by frame with
// GetImageSetSync and handed out by the running pipeline (polled without
// pump or catch-up). Every frame equals the decoded reference: the codec's
// source frame, libjpeg-turbo's own decoder (djpeg) for the stills. In
// stereo the second image is the right eye of a stereo clip, and a copy of
// the left one for a still (one originator pump per queued image, or the
// right eyes never arrive).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "SXHDAsyncClips.h"
#include "SyncFixtures.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualStillImageSet.h"
#include "kavro/kil/kil_pipeline.h"
#include "kavro/render/SXGlobalOpenGLContext.h"
#include "kavro/render/SXMediaPlayerRendererVisual.h"

using namespace SXMediaPlayerError;
using namespace synctest;
namespace E = SXMediaPlayerEnums;
using R = SXMediaPlayerRendererVisual;
using Status = SXMediaPlayerError::Type;

namespace {

// Both eyes of a frame as packed BGRA rows; the right one empty in mono.
struct Eyes {
    std::string left, right;
};

// The type-8 and type-16 images of a set.
Eyes EyesOf(SXMediaPlayerImageSet& set) {
    return {Rows(set.GetImage(E::IMAGETYPE_FIRST)), Rows(set.GetImage(E::IMAGETYPE_SECOND))};
}

Eyes SyncEyes(R& r, unsigned int frame) {
    SXMediaPlayerImageSet set;
    EXPECT_EQ(r.GetImageSetSync(frame, &set, 0), ERROR_OKAY) << "frame " << frame;
    const Eyes eyes = EyesOf(set);
    EXPECT_EQ(r.ReleaseImages(&set), ERROR_OKAY);
    return eyes;
}

// The frame the running pipeline hands out.
Eyes AsyncEyes(R& r, unsigned int frame) {
    SXMediaPlayerImageSet set;
    EXPECT_EQ(WaitForAsyncSet(r, frame, &set), ERROR_OKAY) << "frame " << frame;
    const Eyes eyes = EyesOf(set);
    EXPECT_EQ(r.ReleaseImages(&set), ERROR_OKAY);
    return eyes;
}

std::string Text(const std::vector<uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// JPEG stills of the codec clips' size and libjpeg-turbo's decode of each.
struct Stills {
    T::TempDir dir;
    std::vector<std::string> paths, frames;
    bool ok = false;
};

const Stills& SharedStills() {
    static Stills s;
    static const bool made = [] {
        T::JpegStills stills;
        if (!T::makeJpegStills(s.dir, sxhdclips::kW, sxhdclips::kH, &stills))
            return false;
        s.paths = stills.paths;
        s.frames = stills.bgra;
        return true;
    }();
    s.ok = made;
    return s;
}

constexpr size_t k444 = T::kJpegStill444;

// Each still shows for this many playlist frames.
constexpr unsigned int kFramesPerStill = 2;

class RenderInputs : public testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        SXGlobalOpenGLContext::teardown();
        kil_force_runmode(1);
        R::SetPipelineAffinity(E::PIPELINEAFFINITY_CPU);
        list = renderertest::EmptyPlayList(sxhdclips::kW, sxhdclips::kH);
    }

    bool Stereo() const { return GetParam(); }

    std::unique_ptr<R> MakeRenderer() {
        auto r = std::make_unique<R>(E::RENDERQUALITY_EXPORT, true);
        EXPECT_TRUE(r->IsValid());
        EXPECT_EQ(r->SetRenderResolution(E::RESOLUTION_FULL), ERROR_OKAY);
        // Requirement bit 2: a second image per frame.
        EXPECT_EQ(r->SetExplicitRenderRequirementsFlagField(Stereo() ? 2 : 0), ERROR_OKAY);
        EXPECT_EQ(r->SetPlayList(list.get()), ERROR_OKAY);
        return r;
    }

    // Renders every frame on both paths (one renderer each) and compares
    // both eyes with the references.
    void ExpectFrames(const std::vector<std::string>& left, const std::vector<std::string>& right) {
        ASSERT_EQ(left.size(), right.size());
        const unsigned int frames = static_cast<unsigned int>(left.size());
        auto sync = MakeRenderer();
        for (unsigned int frame = frames; frame-- > 0;) {  // backwards: every frame a seek
            const Eyes got = SyncEyes(*sync, frame);
            EXPECT_TRUE(got.left == left[frame])
                << "sync frame " << frame << ": " << FirstDifference(got.left, left[frame]);
            EXPECT_TRUE(got.right == right[frame])
                << "sync right eye of frame " << frame << ": " << FirstDifference(got.right, right[frame]);
        }
        EXPECT_EQ(sync->NumAcquiredImages(), 0u);

        auto async = MakeRenderer();
        ASSERT_EQ(async->StartUpAsync(0, 3, 0), ERROR_OKAY);
        for (unsigned int frame = 0; frame < frames && !HasFatalFailure(); ++frame) {
            const Eyes got = AsyncEyes(*async, frame);
            EXPECT_TRUE(got.left == left[frame])
                << "async frame " << frame << ": " << FirstDifference(got.left, left[frame]);
            EXPECT_TRUE(got.right == right[frame])
                << "async right eye of frame " << frame << ": " << FirstDifference(got.right, right[frame]);
        }
        EXPECT_EQ(async->ShutDownAsync(true), ERROR_OKAY);
        EXPECT_EQ(async->NumAcquiredImages(), 0u);
    }

    std::unique_ptr<TestPlayList> list;
};

TEST_P(RenderInputs, IntermediateCodecClipsEqualTheirSourceFrames) {
    const sxhdclips::Clips& clips = sxhdclips::Get();
    if (!clips.ok)
        GTEST_SKIP() << "the intermediate codec's clips cannot be made";
    std::vector<std::string> left, right(sxhdclips::kFrames);
    for (int f = 0; f < sxhdclips::kFrames; ++f) {
        left.push_back(Text(clips.left[f]));
        if (Stereo())
            right[f] = Text(clips.right[f]);
    }
    // The stereo clip in a stereo render, the mono one otherwise; in a MOV
    // and in an AVI.
    for (const std::string& file : Stereo() ? std::vector<std::string>{clips.stereo, clips.stereoAvi}
                                            : std::vector<std::string>{clips.mono, clips.monoAvi}) {
        SCOPED_TRACE(file);
        list = renderertest::EmptyPlayList(sxhdclips::kW, sxhdclips::kH);
        VisualPtr clip(SXMediaPlayerPlayListEntryVisualVideo::Create(file));
        Append(list.get(), 0, {clip.get()});
        ExpectFrames(left, right);
    }
}

TEST_P(RenderInputs, JPEGStillsEqualLibjpegTurbosDecode) {
    const Stills& stills = SharedStills();
    if (!stills.ok)
        GTEST_SKIP() << "ffmpeg or djpeg cannot make the stills";
    VisualPtr set(SXMediaPlayerPlayListEntryVisualStillImageSet::Create(stills.paths, kRate * kFramesPerStill, kScale));
    Append(list.get(), 0, {set.get()});
    // The still each frame shows, as its record names it.
    std::vector<std::string> left, right;
    auto renderer = MakeRenderer();
    for (unsigned int frame = 0;; ++frame) {
        SXMediaPlayerPlayListRenderInfoVisual record;
        if (renderer->GetRenderInfoVisual(frame, &record) != ERROR_OKAY || record.nodes.size() != 1)
            break;
        auto* node = dynamic_cast<SXMediaPlayerPlayListRenderInfoVisualNodeStillImageSet*>(record.nodes[0]);
        if (node == nullptr)
            break;
        const auto still = std::find(stills.paths.begin(), stills.paths.end(), node->fileName);
        ASSERT_NE(still, stills.paths.end()) << node->fileName;
        left.push_back(stills.frames[still - stills.paths.begin()]);
        right.push_back(Stereo() ? left.back() : std::string());
    }
    ASSERT_GE(left.size(), stills.paths.size());
    ExpectFrames(left, right);
}

// H.264 clips of other encoders and muxers whose widths are no multiple of
// 16: libx264 through ffmpeg (coded 336 pixels wide) and GStreamer's x264enc
// into mp4mux and qtmux, at the playlist's rate, with ffmpeg's BGRA frames.
struct OddWidthClip {
    unsigned int width, height;
    std::string path;
    std::vector<std::string> frames;
};

const std::vector<OddWidthClip>& SharedOddWidthClips() {
    static T::TempDir dir;
    static const std::vector<OddWidthClip> clips = [] {
        constexpr int kCount = 20;
        std::vector<OddWidthClip> made;
        const std::string ff328 = dir.file("ff328.mp4");
        if (!T::ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=328x184:rate=30000/1001", "-frames:v",
                        std::to_string(kCount), "-c:v", "libx264", "-pix_fmt", "yuv420p", ff328}))
            return made;
        made.push_back({328, 184, ff328, {}});
        const std::string source = "videotestsrc num-buffers=" + std::to_string(kCount) +
                                   " pattern=smpte horizontal-speed=3 ! video/x-raw,framerate=30000/1001,format=I420,";
        for (const auto& [width, height, tail, name] :
             std::vector<std::tuple<unsigned, unsigned, std::string, std::string>>{
                 {250, 142, "x264enc bframes=3 b-adapt=false b-pyramid=true ref=4 key-int-max=20 ! h264parse ! mp4mux",
                  "gst250.mp4"},
                 {322, 182, "x264enc bframes=2 ! qtmux", "gst322.mov"}}) {
            const std::string pipeline = source + "width=" + std::to_string(width) +
                                         ",height=" + std::to_string(height) + " ! " + tail +
                                         " ! filesink location=" + dir.file(name);
            std::vector<std::string> argv = {"gst-launch-1.0", "-q"};
            for (size_t at = 0, space = 0; space != std::string::npos; at = space + 1) {
                space = pipeline.find(' ', at);
                argv.push_back(pipeline.substr(at, space == std::string::npos ? space : space - at));
            }
            if (T::run(argv).exitCode != 0)
                return std::vector<OddWidthClip>{};
            made.push_back({width, height, dir.file(name), {}});
        }
        for (OddWidthClip& clip : made) {
            const std::string raw = clip.path + ".bgra";
            if (!T::ffmpeg({"-i", clip.path, "-f", "rawvideo", "-pix_fmt", "bgra", raw}))
                return std::vector<OddWidthClip>{};
            const std::string bytes = T::readFile(raw);
            const size_t size = size_t(clip.width) * clip.height * 4;
            for (size_t at = 0; at + size <= bytes.size(); at += size)
                clip.frames.push_back(bytes.substr(at, size));
            if (clip.frames.size() != kCount)
                return std::vector<OddWidthClip>{};
        }
        return made;
    }();
    return clips;
}

TEST_P(RenderInputs, H264ClipsOfOddWidthsEqualFfmpegsFrames) {
    if (Stereo())
        GTEST_SKIP() << "the clips are mono";
    const std::vector<OddWidthClip>& clips = SharedOddWidthClips();
    ASSERT_EQ(clips.size(), 3u) << "ffmpeg or GStreamer cannot make the clips";
    for (const OddWidthClip& clip : clips) {
        SCOPED_TRACE(clip.path);
        list = renderertest::EmptyPlayList(clip.width, clip.height);
        VisualPtr video(SXMediaPlayerPlayListEntryVisualVideo::Create(clip.path));
        Append(list.get(), 0, {video.get()});
        ExpectFrames(clip.frames, std::vector<std::string>(clip.frames.size()));
    }
}

INSTANTIATE_TEST_SUITE_P(Eyes, RenderInputs, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Stereo" : "Mono"; });

// ffmpeg's own decode (its IDCT and colour conversion, not libjpeg-turbo's)
// of the 4:4:4 still stays within 3 of the frames above. 4:2:0 and 4:2:2 are
// upsampled differently (libjpeg-turbo's triangle filter, swscale's own), and
// are not compared.
TEST(RenderInputsFfmpeg, The444StillIsWithinThreeOfFfmpegsDecode) {
    const Stills& stills = SharedStills();
    if (!stills.ok)
        GTEST_SKIP() << "ffmpeg or djpeg cannot make the stills";
    const std::string raw = stills.dir.file("ffmpeg.bgra");
    ASSERT_TRUE(T::ffmpeg({"-i", stills.paths[k444], "-f", "rawvideo", "-pix_fmt", "bgra", raw}));
    const std::string ffmpeg = T::readFile(raw);
    ASSERT_EQ(ffmpeg.size(), stills.frames[k444].size());
    int largest = 0;
    for (size_t b = 0; b < ffmpeg.size(); ++b)
        largest = std::max(largest, std::abs(static_cast<unsigned char>(ffmpeg[b]) -
                                             static_cast<unsigned char>(stills.frames[k444][b])));
    EXPECT_LE(largest, 3);
}

}  // namespace

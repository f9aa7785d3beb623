// An H.264 clip played end to end through the asynchronous pipeline at half
// render resolution: the H.264 importer decodes each frame (as BGRA, or as
// packed 4:2:2 for the converter), the scaler halves it, the compositor and
// the finisher file the set. Every frame handed out is compared with
// ffmpeg's decoded frame at that index halved by libswscale with the same
// (bilinear) filter.
#include <gtest/gtest.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include "RendererFixtures.h"
#include "StageFixtures.h"
#include "kavro/render/SXMediaPlayerImageSet.h"

namespace {

using namespace SXMediaPlayerError;
namespace E = SXMediaPlayerEnums;
namespace T = kavro::testing;

constexpr unsigned int kWidth = 960, kHeight = 540, kFrames = 24;

// ffmpeg's BGRA frames of the clip (decoded through the filter graph),
// halved by libswscale's bilinear filter.
std::vector<std::string> HalvedReference(const std::string& clip, const std::string& graph) {
    T::TempDir dir;
    const std::string raw = dir.file("frames.bgra");
    if (!stagetest::Ffmpeg({"-i", clip, "-vf", graph, "-pix_fmt", "bgra", "-f", "rawvideo", raw}))
        return {};
    const std::string all = T::readFile(raw);
    const size_t frame = size_t(kWidth) * kHeight * 4;
    std::vector<std::string> halved;
    for (size_t at = 0; at + frame <= all.size(); at += frame) {
        std::string out(size_t(kWidth / 2) * (kHeight / 2) * 4, '\0');
        SwsContext* ctx = sws_getContext(kWidth, kHeight, AV_PIX_FMT_BGRA, kWidth / 2, kHeight / 2, AV_PIX_FMT_BGRA,
                                         SWS_BILINEAR | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
        const uint8_t* src[1] = {reinterpret_cast<const uint8_t*>(all.data() + at)};
        const int srcStride[1] = {int(kWidth) * 4};
        uint8_t* dst[1] = {reinterpret_cast<uint8_t*>(&out[0])};
        const int dstStride[1] = {int(kWidth / 2) * 4};
        sws_scale(ctx, src, srcStride, 0, kHeight, dst, dstStride);
        sws_freeContext(ctx);
        halved.push_back(out);
    }
    return halved;
}

// The format the importer hands over, and ffmpeg's decoding to BGRA that
// matches its conversion: the decoder's own (BT.601, bicubic chroma) for
// BGRA; the converter's (BT.709 video range) for packed 4:2:2.
struct Import {
    E::ColorSpace colorSpace;
    const char* graph;
};

class PlaybackHalfSize : public testing::TestWithParam<Import> {};

TEST_P(PlaybackHalfSize, EveryFrameMatchesFfmpegHalved) {
    if (!T::haveProgram("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is not installed";
    static T::TempDir dir;
    static const std::string clip = dir.file("clip.mp4");
    static const bool made =
        stagetest::Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=960x540:rate=30000/1001", "-frames:v",
                           std::to_string(kFrames), "-c:v", "libx264", "-pix_fmt", "yuv420p", clip});
    ASSERT_TRUE(made);
    const std::vector<std::string> reference = HalvedReference(clip, GetParam().graph);
    ASSERT_EQ(reference.size(), kFrames);

    auto list = renderertest::EmptyPlayList(kWidth, kHeight);
    std::unique_ptr<SXMediaPlayerPlayListEntryVisualVideo> entry(SXMediaPlayerPlayListEntryVisualVideo::Create(clip));
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(list->SetPlayListEntryVisual(entry.get(), 0, 0, true, nullptr), 0u);
    // The importer decodes into CPU pixels (the engine runs on the CPU here).
    SXMediaPlayerRendererVisual::SetPipelineAffinity(E::PIPELINEAFFINITY_CPU);
    SXMediaPlayerRendererVisual r(E::RENDERQUALITY_PLAYBACK, false);
    ASSERT_EQ(r.SetRenderResolution(E::RESOLUTION_HALF), ERROR_OKAY);
    ASSERT_EQ(r.SetVideoImportColorSpace(GetParam().colorSpace), ERROR_OKAY);
    ASSERT_EQ(r.SetPlayList(list.get()), ERROR_OKAY);
    ASSERT_EQ(r.StartUpAsync(0, 3, 0), ERROR_OKAY);
    for (unsigned int frame = 0; frame < kFrames; ++frame) {
        SCOPED_TRACE(testing::Message() << "frame " << frame);
        SXMediaPlayerImageSet set;
        ASSERT_TRUE(T::eventually(
            [&] {
                return r.GetImageSetAsync(frame, &set, SXMediaPlayerRendererVisual::ASYNC_FAILURE_REPORT_ONLY) ==
                       ERROR_OKAY;
            },
            60000));
        SXMediaPlayerImage* image = set.GetImage(E::IMAGETYPE_FIRST);
        ASSERT_NE(image, nullptr);
        unsigned int w = 0, h = 0;
        image->GetDimensions(&w, &h);
        EXPECT_EQ(w, kWidth / 2);
        EXPECT_EQ(h, kHeight / 2);
        const double psnr = stagetest::Psnr(stagetest::Bytes(image), reference[frame]);
        EXPECT_GE(psnr, 35.0);
        r.ReleaseImages(&set);
    }
    ASSERT_EQ(r.ShutDownAsync(true), ERROR_OKAY);
}

INSTANTIATE_TEST_SUITE_P(ImportFormats, PlaybackHalfSize,
                         testing::Values(Import{E::COLORSPACE_BGRA, "null"},
                                         Import{E::COLORSPACE_YUV422_PACKED_YUYV,
                                                "scale=in_color_matrix=bt709:in_range=tv:out_range=pc:flags="
                                                "accurate_rnd+full_chroma_int"}));

}  // namespace

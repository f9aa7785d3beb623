// Two slow-motion clips (ffmpeg's mandelbrot panned, and colour bars moving
// over it) generate their in-between frames on two threads through one
// pixel-generator stage, again and again: every frame equals the one
// generated alone, and every image goes back to the pool. Under
// ThreadSanitizer this is the generators', the kit's and OpenCV's threads
// at work side by side.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "kavro/editing/SXMediaPlayerPlayListExtractable.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualEffectsInterface.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualVideo.h"
#include "kavro/kil/kil_pipeline.h"
#include "kavro/playlist/SXMediaPlayerPlayListRenderInfoVisual.h"
#include "kavro/render/SXMediaPlayerImage.h"
#include "kavro/render/SXMediaPlayerImageManager.h"
#include "kavro/render/SXMediaPlayerPixelGeneratorManager.h"
#include "kavro/render/SXMediaPlayerRendererVisual.h"
#include "kavro/retiming/SXMediaPlayerPixelGenerator.h"
#include "kavro/testing/Support.h"

namespace {

using namespace SXMediaPlayerError;
namespace E = SXMediaPlayerEnums;
namespace T = kavro::testing;
using GeneratorNode = SXMediaPlayerPlayListRenderInfoVisualNodePixelGeneratorSync;

constexpr unsigned int kWidth = 160, kHeight = 96, kSourceFrames = 5, kRounds = 3;

// A 30 fps clip of the graph over the mandelbrot still; empty on failure.
std::string MakeClip(const T::TempDir& dir, const std::string& name, const std::string& graph) {
    const std::string still = dir.file("still.png"), clip = dir.file(name + ".mp4");
    if (!T::ffmpeg({"-f", "lavfi", "-i", "mandelbrot=size=480x270", "-frames:v", "1", still}) ||
        !T::ffmpeg({"-loop", "1", "-framerate", "30", "-i", still, "-f", "lavfi", "-i", "smptebars=size=32x32",
                    "-filter_complex", graph, "-frames:v", std::to_string(kSourceFrames), "-c:v", "libx264", "-pix_fmt",
                    "yuv444p", clip}))
        return std::string();
    return clip;
}

std::unique_ptr<SXMediaPlayerPlayListStoryboard> SlowMotion(const std::string& clip) {
    std::unique_ptr<SXMediaPlayerPlayListStoryboard> list(
        SXMediaPlayerPlayListStoryboard::Create(kWidth, kHeight, 1000, 30000, 48000, 1.0));
    std::unique_ptr<SXMediaPlayerPlayListEntryVisualVideo> entry(SXMediaPlayerPlayListEntryVisualVideo::Create(clip));
    if (!list || !entry || entry->SetSpeed(0.5) != 0 ||
        dynamic_cast<SXMediaPlayerPlayListEntryVisualEffectsInterface*>(entry.get())->EngageKronos(true) != 0 ||
        list->SetPlayListEntryVisual(entry.get(), 0, 0, true, nullptr) != 0)
        return nullptr;
    return list;
}

// The in-between frame f of the list through the stage; empty on failure.
std::string Generate(SXMediaPlayerRendererVisual& r, SXMediaPlayerPlayListStoryboard& list, unsigned int f) {
    SXMediaPlayerPlayListRenderInfoVisualSync record;
    if (list.GetFrameIndexRenderInfo(f, &record, false, E::RENDERQUALITY_EXPORT) != ERROR_OKAY)
        return std::string();
    record.SetResolution(E::RESOLUTION_FULL);
    std::string bytes;
    if (r.GetPixelGeneratorManager()->GetImagesSync(&record) == ERROR_OKAY && record.nodes.size() == 1) {
        auto* node = dynamic_cast<GeneratorNode*>(record.nodes[0]);
        if (node != nullptr && node->leftEyeImage != nullptr)
            bytes.assign(reinterpret_cast<const char*>(node->leftEyeImage->Buffer()), node->leftEyeImage->BufferSize());
    }
    r.GetImageManager()->ReleaseImages(&record);
    return bytes;
}

TEST(GeneratorThreads, TwoClipsOnTwoThreadsGiveTheFramesEachGivesAlone) {
    ASSERT_EQ(SXMediaPlayerPixelGeneratorOpticalFlow::InitializeKronosLibrary(KRONOS_KIT_DIR), ERROR_OKAY);
    if (!T::haveProgram("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is not installed";
    T::TempDir dir;
    const std::string clips[2] = {MakeClip(dir, "pan", "[0]crop=160:96:'14*n':90"),
                                  MakeClip(dir, "patch", "[0]crop=160:96:150:90[bg];[bg][1]overlay=x='30+8*n':y=30")};
    ASSERT_FALSE(clips[0].empty());
    ASSERT_FALSE(clips[1].empty());
    std::unique_ptr<SXMediaPlayerPlayListStoryboard> lists[2] = {SlowMotion(clips[0]), SlowMotion(clips[1])};
    ASSERT_NE(lists[0], nullptr);
    ASSERT_NE(lists[1], nullptr);
    // The filters on the CPU: the renderer would otherwise time a 1080p
    // filter chain on both paths first, which under ThreadSanitizer takes
    // longer than the whole test.
    kil_force_runmode(1);
    SXMediaPlayerRendererVisual r(E::RENDERQUALITY_EXPORT, true);

    // Frames 1, 3, ... of each clip, generated alone.
    std::vector<std::string> alone[2];
    for (int c = 0; c < 2; ++c)
        for (unsigned int f = 1; f < 2 * (kSourceFrames - 1); f += 2) {
            alone[c].push_back(Generate(r, *lists[c], f));
            ASSERT_EQ(alone[c].back().size(), size_t(kWidth) * kHeight * 4) << "clip " << c << " frame " << f;
        }

    std::vector<std::string> mismatches[2];
    std::vector<std::thread> threads;
    for (int c = 0; c < 2; ++c)
        threads.emplace_back([&, c] {
            for (unsigned int round = 0; round < kRounds; ++round)
                for (unsigned int i = 0; i < alone[c].size(); ++i)
                    if (Generate(r, *lists[c], 2 * i + 1) != alone[c][i])
                        mismatches[c].push_back("round " + std::to_string(round) + " frame " +
                                                std::to_string(2 * i + 1));
        });
    for (auto& t : threads)
        t.join();
    for (int c = 0; c < 2; ++c)
        EXPECT_TRUE(mismatches[c].empty()) << "clip " << c << ": " << mismatches[c].front();
    EXPECT_EQ(r.NumAcquiredImages(), 0u);
}

}  // namespace

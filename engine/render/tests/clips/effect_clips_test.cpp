// The effect stage over real clips: an ffmpeg-made H.264 clip whose entry
// carries the intermediate codec's user data (its look) while its code is
// "avc1", and a clip of the intermediate codec itself. Through the running
// pipeline (up to router D, where the test stands in for the compositor)
// and through the synchronous pass after the importers' synchronous
// import, the H.264 frames pass the copy look and equal ffmpeg's frames,
// one look effect serving the clip; the codec's own clip passes the stage
// by.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "EffectStageFixtures.h"
#include "ImageRows.h"
#include "SXHDAsyncClips.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualEffectsInterface.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualVideo.h"
#include "kavro/importers/SXMediaPlayerImporterH264MacVTB.h"
#include "kavro/importers/SXMediaPlayerImporterManager.h"
#include "kavro/kil/kil_pipeline.h"
#include "kavro/playlist/SXMediaPlayerPlayList.h"

using namespace effecttest;
using rendertest::Rows;
using namespace SXMediaPlayerError;

namespace {

constexpr unsigned int kW = 160, kH = 96, kFrames = 12;
constexpr unsigned int kRate = 1001, kScale = 30000;

class TestPlayList : public SXMediaPlayerPlayList {
public:
    unsigned int GetType() const override { return 1; }
};

// The H.264 clip and ffmpeg's BGRA frames of it; empty when ffmpeg fails.
struct H264Clip {
    T::TempDir dir;
    std::string path;
    std::vector<std::string> frames;
};

const H264Clip& Clip() {
    static H264Clip clip;
    static const bool made = [] {
        const std::string file = clip.dir.file("clip.mp4"), raw = clip.dir.file("clip.bgra");
        if (!T::ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x96:rate=30000/1001", "-frames:v",
                        std::to_string(kFrames), "-c:v", "libx264", "-pix_fmt", "yuv420p", file}) ||
            !T::ffmpeg({"-i", file, "-f", "rawvideo", "-pix_fmt", "bgra", raw}))
            return false;
        const std::string bytes = T::readFile(raw);
        const size_t frame = size_t(kW) * kH * 4;
        for (size_t at = 0; at + frame <= bytes.size(); at += frame)
            clip.frames.push_back(bytes.substr(at, frame));
        return clip.frames.size() == kFrames;
    }();
    if (made && clip.path.empty())
        clip.path = clip.dir.file("clip.mp4");
    return clip;
}

// A playlist of the file at its own size and rate; with `look` the entry
// carries the intermediate codec's user data with a look.
std::unique_ptr<TestPlayList> PlayListOf(const std::string& path, unsigned int width, unsigned int height, bool look) {
    auto list = std::make_unique<TestPlayList>();
    if (SXMediaPlayerPlayList::Init(list.get(), width, height, kRate, kScale, 48000, 1.0) != 0)
        return nullptr;
    std::unique_ptr<SXMediaPlayerPlayListEntryVisualVideo> entry(SXMediaPlayerPlayListEntryVisualVideo::Create(path));
    if (!entry)
        return nullptr;
    if (look) {
        auto data = CodecUserData(true);
        if (dynamic_cast<SXMediaPlayerPlayListEntryVisualEffectsInterface*>(entry.get())
                ->SetImporterUserData(data.get()) != 0)
            return nullptr;
    }
    if (list->SetPlayListEntryVisual(entry.get(), 0, 0, true, nullptr) != 0)
        return nullptr;
    return list;
}

class EffectClips : public testing::Test {
protected:
    void SetUp() override {
        // The engine on the CPU: no shared context, no run-mode probe.
        kil_force_runmode(1);
        SXMediaPlayerImporterH264MacVTB::SetPipelineAffinity(E::PIPELINEAFFINITY_CPU);
        SXMediaPlayerImporterManager::SetAsyncImporterMaker(SXMediaPlayerImporterManager::ImporterKind::H264,
                                                            &MakeSXMediaPlayerImporterH264MacVTBAsync);
    }
    void TearDown() override {
        SXMediaPlayerImporterManager::SetAsyncImporterMaker(SXMediaPlayerImporterManager::ImporterKind::H264, nullptr);
        SXMediaPlayerImporterH264MacVTB::SetPipelineAffinity(E::PIPELINEAFFINITY_GPU);
    }

    // Renders the record's frame through the importers' and the effect
    // stage's synchronous passes. Returns the effect pass's code.
    static Status RenderSync(SXMediaPlayerRendererVisual& r, TestPlayList& list, unsigned int frame,
                             SXMediaPlayerPlayListRenderInfoVisualSync* record) {
        record->Clear(true);
        EXPECT_EQ(list.GetFrameIndexRenderInfo(frame, record, false, E::RENDERQUALITY_PLAYBACK), ERROR_OKAY);
        record->SetStereo(false);
        record->SetVideoImportColorSpace(E::COLORSPACE_BGRA);
        record->SetBitDepth(E::BITDEPTH_8);
        record->SetRenderQuality(E::RENDERQUALITY_PLAYBACK);
        record->SetResolution(E::RESOLUTION_FULL);
        EXPECT_EQ(r.GetImporterManager()->GetImagesSync(record), ERROR_OKAY);
        return r.GetEffectManager()->FilterImagesSync(record);
    }
};

TEST_F(EffectClips, H264FramesPassTheCopyLookOnThePlayingPipeline) {
    if (Clip().path.empty())
        GTEST_SKIP() << "ffmpeg cannot make the clip";
    for (bool look : {true, false}) {
        SCOPED_TRACE(look ? "with the codec's user data" : "without");
        auto list = PlayListOf(Clip().path, kW, kH, look);
        ASSERT_NE(list, nullptr);
        CapturingRenderer r;
        ASSERT_EQ(r.SetRenderResolution(E::RESOLUTION_FULL), ERROR_OKAY);
        ASSERT_EQ(r.SetPlayList(list.get()), ERROR_OKAY);
        ASSERT_EQ(r.StartUpAsync(0, 5, 0), ERROR_OKAY);
        ASSERT_TRUE(r.WaitFor(5));  // the dispatcher was pumped for five frames
        std::vector<SXMediaPlayerImage*> images = r.Take();
        for (SXMediaPlayerImage* image : images) {
            unsigned int frame = ~0u;
            auto* pipeline = dynamic_cast<SXMediaPlayerImageAsyncPipeline*>(image);
            ASSERT_NE(pipeline, nullptr);
            pipeline->GetPlayListIndex(&frame);
            ASSERT_LT(frame, kFrames);
            EXPECT_TRUE(Rows(image) == Clip().frames[frame]) << "frame " << frame;
            r.ReleaseImage(image);
        }
        EXPECT_EQ(r.GetEffectManager()->NumEffectsBuilt(), look ? 1u : 0u);
        EXPECT_EQ(r.GetEffectManager()->AsyncEffectKeys().size(), look ? 1u : 0u);
        ASSERT_EQ(r.ShutDownAsync(true), ERROR_OKAY);
    }
}

TEST_F(EffectClips, H264FramesPassTheCopyLookOnTheSynchronousPath) {
    if (Clip().path.empty())
        GTEST_SKIP() << "ffmpeg cannot make the clip";
    auto list = PlayListOf(Clip().path, kW, kH, true);
    ASSERT_NE(list, nullptr);
    SXMediaPlayerRendererVisual r(E::RENDERQUALITY_PLAYBACK, true);
    ASSERT_EQ(r.SetPlayList(list.get()), ERROR_OKAY);
    SXMediaPlayerPlayListRenderInfoVisualSync record;
    for (unsigned int frame : {0u, 1u, 7u, 3u}) {
        SCOPED_TRACE(frame);
        ASSERT_EQ(RenderSync(r, *list, frame, &record), ERROR_OKAY);
        ASSERT_EQ(record.nodes.size(), 1u);
        auto* node = dynamic_cast<VideoNode*>(record.nodes[0]);
        ASSERT_NE(node, nullptr);
        ASSERT_NE(node->leftEyeImage, nullptr);
        EXPECT_TRUE(Rows(node->leftEyeImage) == Clip().frames[frame]);
        r.GetImageManager()->ReleaseImages(&record);
    }
    EXPECT_EQ(r.GetEffectManager()->NumEffectsBuilt(), 1u);  // one effect for the clip throughout
}

TEST_F(EffectClips, TheCodecsOwnClipPassesTheStageBy) {
    const sxhdclips::Clips& clips = sxhdclips::Get();
    if (!clips.ok)
        GTEST_SKIP() << "the intermediate codec's clips cannot be made";
    auto list = PlayListOf(clips.mono, sxhdclips::kW, sxhdclips::kH, true);
    ASSERT_NE(list, nullptr);
    {
        SXMediaPlayerRendererVisual r(E::RENDERQUALITY_PLAYBACK, true);
        ASSERT_EQ(r.SetPlayList(list.get()), ERROR_OKAY);
        SXMediaPlayerPlayListRenderInfoVisualSync record;
        ASSERT_EQ(RenderSync(r, *list, 2, &record), ERROR_OKAY);
        ASSERT_EQ(record.nodes.size(), 1u);
        auto* node = dynamic_cast<VideoNode*>(record.nodes[0]);
        ASSERT_NE(node, nullptr);
        SXMediaPlayerImage* const imported = node->leftEyeImage;
        ASSERT_NE(imported, nullptr);
        ASSERT_EQ(r.GetEffectManager()->FilterImagesSync(&record), ERROR_OKAY);
        EXPECT_EQ(node->leftEyeImage, imported);
        EXPECT_EQ(r.GetEffectManager()->NumEffectsBuilt(), 0u);
        r.GetImageManager()->ReleaseImages(&record);
    }
    CapturingRenderer r;
    ASSERT_EQ(r.SetRenderResolution(E::RESOLUTION_FULL), ERROR_OKAY);
    ASSERT_EQ(r.SetPlayList(list.get()), ERROR_OKAY);
    ASSERT_EQ(r.StartUpAsync(0, 3, 0), ERROR_OKAY);
    // The frames are imported and on their way (to router D, or held by a
    // stage before it); none went through the effect stage.
    EXPECT_TRUE(T::eventually([&] { return r.Count() == 3 || r.NumAcquiredImages() >= 3; }));
    EXPECT_EQ(r.GetEffectManager()->NumEffectsBuilt(), 0u);
    ASSERT_EQ(r.ShutDownAsync(true), ERROR_OKAY);
}

}  // namespace

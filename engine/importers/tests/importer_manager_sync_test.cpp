// The importer manager's synchronous path over H.264 clips: frames of
// several clips in one record, black frames for failed clips, retirement by
// direction, white balance, file information and thumbnails.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "H264Clips.h"
#include "kavro/importers/SXMediaPlayerImporterH264MacVTB.h"
#include "kavro/importers/SXMediaPlayerImporterManager.h"
#include "kavro/importers/SXMediaPlayerSampleBufferManager.h"
#include "kavro/playlist/SXMediaPlayerPlayListRenderInfoVisual.h"
#include "kavro/render/SXMediaPlayerImage.h"
#include "kavro/render/SXMediaPlayerImageManager.h"

namespace {

using namespace SXMediaPlayerError;
namespace E = SXMediaPlayerEnums;
namespace kt = kavro::testing;
using Manager = SXMediaPlayerImporterManager;
using Node = SXMediaPlayerPlayListRenderInfoVisualNodeVideoSync;
constexpr int kW = h264test::Clips::kWidth;
constexpr int kH = h264test::Clips::kHeight;
constexpr unsigned int kAVC1 = 0x61766331;

std::string Rows(const SXMediaPlayerImage& image) {
    return h264test::ImageRows(image);
}

bool Black(const SXMediaPlayerImage& image) {
    const std::string rows = Rows(image);
    for (size_t i = 0; i < rows.size(); ++i) {
        const char v = rows[i];
        if (i % 4 != 3 && v != 0 && v != 10)
            return false;
    }
    return !rows.empty();
}

class ManagerSync : public h264test::ClipsTest {
protected:
    void SetUp() override {
        h264test::ClipsTest::SetUp();
        SXMediaPlayerImporterH264MacVTB::SetPipelineAffinity(E::PIPELINEAFFINITY_CPU);
    }
    void TearDown() override { SXMediaPlayerImporterH264MacVTB::SetPipelineAffinity(E::PIPELINEAFFINITY_GPU); }

    // A sync record of the frame with one node per (clip GUID, path, source frame).
    struct Shown {
        std::string guid, path;
        unsigned int frame;
    };
    std::unique_ptr<SXMediaPlayerPlayListRenderInfoVisualSync> Record(unsigned int playListFrame,
                                                                      const std::vector<Shown>& shown,
                                                                      std::vector<Node*>* nodes) {
        auto record = std::make_unique<SXMediaPlayerPlayListRenderInfoVisualSync>();
        record->SetPlayListFrameIndex(playListFrame);
        record->SetResolution(E::RESOLUTION_FULL);
        record->SetVideoImportColorSpace(E::COLORSPACE_BGRA);
        record->SetBitDepth(E::BITDEPTH_8);
        for (const Shown& s : shown) {
            auto* node = new Node;
            node->entryGUID = SXMediaPlayerCrossPlatformGUID(s.guid);
            node->fileName = s.path;
            node->codecFourCC = kAVC1;
            node->sourceFrameIndex = s.frame;
            node->sourceFrameWidth = kW;
            node->sourceFrameHeight = kH;
            node->playListFrameIndex = playListFrame;
            nodes->push_back(node);
            SXMediaPlayerPlayListRenderInfoVisualNode* pushed = node;
            EXPECT_EQ(record->PushBackRenderInfoVisualNode(&pushed), ERROR_OKAY);
        }
        return record;
    }

    SXMediaPlayerImageManager images_;
    SXMediaPlayerSampleBufferManager samples_;
};

// Entry GUID texts as the engine writes them.
const std::string kGuidA = SXMediaPlayerCrossPlatformGUID("00000000-0000-0000-0000-00000000000A").Get();
const std::string kGuidB = SXMediaPlayerCrossPlatformGUID("00000000-0000-0000-0000-00000000000B").Get();
const std::string kGuidC = SXMediaPlayerCrossPlatformGUID("00000000-0000-0000-0000-00000000000C").Get();

TEST_F(ManagerSync, TwoClipsInOneFrameEachGiveTheirOwnFrame) {
    const auto& bframes = clips_->frames("bframes", "bgra", size_t(kW) * kH * 4);
    const auto& plain = clips_->frames("plain", "bgra", size_t(kW) * kH * 4);
    for (int quality : {1, 2}) {
        for (int speed : {0, 1, 2}) {
            SCOPED_TRACE("quality " + std::to_string(quality) + " speed " + std::to_string(speed));
            Manager manager(&images_, &samples_, static_cast<E::RenderQuality>(quality));
            manager.SetPlaySpeed(speed);
            for (unsigned int f : {0u, 5u, 6u, 17u}) {
                std::vector<Node*> nodes;
                auto record = Record(
                    f, {{kGuidA, (*clips_)["bframes"].path, f}, {kGuidB, (*clips_)["plain"].path, f + 1}}, &nodes);
                ASSERT_EQ(manager.PrepareSync(record.get()), ERROR_OKAY);
                ASSERT_EQ(manager.GetImagesSync(record.get()), ERROR_OKAY);
                ASSERT_NE(nodes[0]->leftEyeImage, nullptr);
                ASSERT_NE(nodes[1]->leftEyeImage, nullptr);
                EXPECT_TRUE(Rows(*nodes[0]->leftEyeImage) == bframes[f]) << f;
                EXPECT_TRUE(Rows(*nodes[1]->leftEyeImage) == plain[f + 1]) << f;
                images_.ReleaseImages(record.get());
            }
            EXPECT_TRUE(manager.HasPseudoSyncImporter(kGuidA));
            EXPECT_TRUE(manager.HasPseudoSyncImporter(kGuidB));
        }
    }
}

// The pipeline's default affinity asks for textures, but with the engine on
// the CPU there is no shared context to make them in: the frames come as
// pixels all the same.
TEST_F(ManagerSync, TextureAffinityWithoutASharedContextGivesPixels) {
    SXMediaPlayerImporterH264MacVTB::SetPipelineAffinity(E::PIPELINEAFFINITY_GPU);
    const auto& bframes = clips_->frames("bframes", "bgra", size_t(kW) * kH * 4);
    Manager manager(&images_, &samples_, E::RENDERQUALITY_PLAYBACK);
    for (unsigned int f : {0u, 6u}) {
        std::vector<Node*> nodes;
        auto record = Record(f, {{kGuidA, (*clips_)["bframes"].path, f}}, &nodes);
        ASSERT_EQ(manager.GetImagesSync(record.get()), ERROR_OKAY);
        ASSERT_NE(nodes[0]->leftEyeImage, nullptr);
        EXPECT_TRUE(Rows(*nodes[0]->leftEyeImage) == bframes[f]) << f;
        images_.ReleaseImages(record.get());
    }
}

TEST_F(ManagerSync, ASecondNodeOfABusyClipIsSkipped) {
    Manager manager(&images_, &samples_, E::RENDERQUALITY_PLAYBACK);
    manager.SetPlaySpeed(1);
    std::vector<Node*> nodes;
    const std::string path = (*clips_)["plain"].path;
    auto record = Record(3, {{kGuidA, path, 3}, {kGuidA, path, 4}}, &nodes);
    ASSERT_EQ(manager.GetImagesSync(record.get()), ERROR_OKAY);
    ASSERT_NE(nodes[0]->leftEyeImage, nullptr);
    EXPECT_TRUE(Rows(*nodes[0]->leftEyeImage) == clips_->frames("plain", "bgra", size_t(kW) * kH * 4)[3]);
    EXPECT_EQ(nodes[1]->leftEyeImage, nullptr);
    images_.ReleaseImages(record.get());
}

TEST_F(ManagerSync, ImportersTheFrameDidNotUseRetireByDirection) {
    const std::string path = (*clips_)["plain"].path;
    for (int speed : {1, -1, 0}) {
        SCOPED_TRACE(speed);
        Manager manager(&images_, &samples_, E::RENDERQUALITY_PLAYBACK);
        manager.SetPlaySpeed(speed);
        // Prepared for frames 90 and 110 (prepare makes importers, retires none).
        std::vector<Node*> nodes;
        auto prepared = Record(90, {{kGuidA, path, 1}, {kGuidB, path, 2}}, &nodes);
        nodes[1]->playListFrameIndex = 110;
        ASSERT_EQ(manager.PrepareSync(prepared.get()), ERROR_OKAY);
        ASSERT_TRUE(manager.HasPseudoSyncImporter(kGuidA));
        ASSERT_TRUE(manager.HasPseudoSyncImporter(kGuidB));
        auto at100 = Record(100, {{kGuidC, path, 3}}, &nodes);
        ASSERT_EQ(manager.GetImagesSync(at100.get()), ERROR_OKAY);
        EXPECT_EQ(manager.HasPseudoSyncImporter(kGuidA), speed < 0);
        EXPECT_EQ(manager.HasPseudoSyncImporter(kGuidB), speed > 0);
        EXPECT_TRUE(manager.HasPseudoSyncImporter(kGuidC));
        images_.ReleaseImages(at100.get());
    }
}

TEST_F(ManagerSync, ATruncatedClipTurnsBlackUntilCloseAllFiles) {
    // The index first, so that a cut keeps it and loses samples.
    const std::string whole = clips_->folder() + "/faststart.mp4";
    ASSERT_TRUE(
        kt::ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=96x64:rate=25", "-t", "1.2", "-c:v", "libx264", "-preset",
                    "ultrafast", "-pix_fmt", "yuv420p", "-g", "6", "-movflags", "+faststart", whole}));
    const std::string bytes = kt::readFile(whole);
    const std::string cut = clips_->folder() + "/cut.mp4";
    std::ofstream(cut, std::ios::binary | std::ios::trunc) << bytes.substr(0, bytes.size() / 2);
    Manager manager(&images_, &samples_, E::RENDERQUALITY_PLAYBACK);
    manager.SetPlaySpeed(1);
    bool sawBlack = false;
    for (unsigned int f : {0u, 24u, 25u, 26u}) {
        std::vector<Node*> nodes;
        auto record = Record(f, {{kGuidA, cut, f}}, &nodes);
        ASSERT_EQ(manager.GetImagesSync(record.get()), ERROR_OKAY) << f;
        ASSERT_NE(nodes[0]->leftEyeImage, nullptr) << f;
        if (f == 0)
            EXPECT_FALSE(Black(*nodes[0]->leftEyeImage));
        else
            sawBlack = sawBlack || Black(*nodes[0]->leftEyeImage);
        images_.ReleaseImages(record.get());
    }
    EXPECT_TRUE(sawBlack);
    if (manager.IsClipFailed(kGuidA)) {
        EXPECT_EQ(manager.CloseAllFiles(), ERROR_OKAY);
        EXPECT_FALSE(manager.IsClipFailed(kGuidA));
    }
}

TEST_F(ManagerSync, SingleNodesWhiteBalanceFileInformationAndThumbnails) {
    const h264test::Clip& clip = (*clips_)["bframes"];
    const auto& expected = clips_->frames("bframes", "bgra", size_t(kW) * kH * 4);
    Manager manager(&images_, &samples_, E::RENDERQUALITY_EXPORT);
    Node node;
    node.entryGUID = SXMediaPlayerCrossPlatformGUID(kGuidA);
    node.fileName = clip.path;
    node.codecFourCC = kAVC1;
    node.sourceFrameIndex = 9;
    node.sourceFrameWidth = kW;
    node.sourceFrameHeight = kH;
    ASSERT_EQ(
        manager.GetImagesSync(&node, E::COLORSPACE_BGRA, E::COLORSPACE_RGBA, E::BITDEPTH_8, E::RESOLUTION_FULL, false),
        ERROR_OKAY);
    ASSERT_NE(node.leftEyeImage, nullptr);
    EXPECT_TRUE(Rows(*node.leftEyeImage) == expected[9]);
    images_.ReleaseImage(node.leftEyeImage);
    node.leftEyeImage = nullptr;
    EXPECT_EQ(manager.GetImagesSync(static_cast<Node*>(nullptr), E::COLORSPACE_BGRA, E::COLORSPACE_RGBA, E::BITDEPTH_8,
                                    E::RESOLUTION_FULL, false),
              ERROR_OKAY);

    // White balance: the H.264 frame shown at the node's index (not the
    // sample decoded there); nothing for a JPEG node.
    ASSERT_NE(clip.displayIndex[9], 9);
    SXMediaPlayerImage balance;
    ASSERT_EQ(manager.GetImageForWhiteBalance(&node, E::COLORSPACE_BGRA, E::BITDEPTH_8, E::RESOLUTION_FULL, &balance,
                                              E::IMAGETYPE_FIRST, false),
              ERROR_OKAY);
    EXPECT_TRUE(Rows(balance) == expected[9]);
    SXMediaPlayerImage untouched;
    node.codecFourCC = SXMediaPlayerFourCC::kJPEG;
    EXPECT_EQ(manager.GetImageForWhiteBalance(&node, E::COLORSPACE_BGRA, E::BITDEPTH_8, E::RESOLUTION_FULL, &untouched,
                                              E::IMAGETYPE_FIRST, false),
              ERROR_OKAY);
    EXPECT_FALSE(untouched.IsAllocated());
    EXPECT_EQ(manager.GetImageForWhiteBalance(&node, E::COLORSPACE_BGRA, E::BITDEPTH_8, E::RESOLUTION_FULL, nullptr,
                                              E::IMAGETYPE_FIRST, false),
              ERROR_INVALID_ARG);

    // File information agrees with ffprobe.
    SXMediaPlayerFileInfoVideoEx info;
    ASSERT_EQ(Manager::GetFileInfoEx(clip.path, &info), ERROR_OKAY);
    auto stream = kt::probeStream(clip.path, "v:0");
    EXPECT_EQ(info.codecFourCC, kAVC1);
    EXPECT_EQ(std::to_string(info.frameWidth), stream["width"]);
    EXPECT_EQ(std::to_string(info.frameHeight), stream["height"]);
    EXPECT_EQ(std::to_string(info.numFrames), stream["nb_frames"]);
    EXPECT_TRUE(info.numStreamsFound);
    SXMediaPlayerFileInfoVideo plain;
    EXPECT_EQ(Manager::GetFileInfo(clips_->folder() + "/x.gif", &plain), ERROR_INVALID_ARG);
    EXPECT_EQ(Manager::GetFileInfo(clips_->folder() + "/x.jpg", &plain), ERROR_OKAY);
    EXPECT_EQ(plain.codecFourCC, SXMediaPlayerFourCC::kJPEG);
    EXPECT_EQ(plain.numFrames, 0u);

    // Thumbnails: the H.264 frame at half size; a stream file has none.
    SXMediaPlayerImage thumbnail;
    ASSERT_EQ(Manager::GetThumbnail(clip.path, 0, 0, 0, E::COLORSPACE_BGRA, E::BITDEPTH_8, nullptr, &thumbnail),
              ERROR_OKAY);
    unsigned int w = 0, h = 0;
    thumbnail.GetDimensions(&w, &h);
    EXPECT_EQ(w, unsigned(kW / 2));
    EXPECT_EQ(h, unsigned(kH / 2));
    EXPECT_EQ(Manager::GetThumbnail("clip.mts", 0, 8, 8, E::COLORSPACE_BGRA, E::BITDEPTH_8, &thumbnail),
              ERROR_UNIMPLEMENTED);
    EXPECT_EQ(Manager::GetThumbnail("clip.mts", 0, 8, 8, E::COLORSPACE_BGRA, E::BITDEPTH_8, nullptr, &thumbnail),
              ERROR_INVALID_ARG);
    EXPECT_EQ(Manager::GetThumbnail(clip.path, 0, 8, 8, E::COLORSPACE_BGRA, E::BITDEPTH_8, nullptr, nullptr),
              ERROR_INVALID_ARG);
}

}  // namespace

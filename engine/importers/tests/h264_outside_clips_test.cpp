// H.264 clips of other encoders and muxers, at widths that are no multiple
// of 16, and an open-GOP clip: GStreamer's x264enc into mp4mux and qtmux,
// and libx264 through ffmpeg. Every frame the asset reader (in lite mode, and
// group by group from every key frame on and back), the synchronous import
// and the single-image import give equals ffmpeg's decode, in order and
// after jumps.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "H264Clips.h"
#include "kavro/importers/SXMediaPlayerImporterH264MacVTB.h"
#include "kavro/importers/SXMediaPlayerImporterManager.h"
#include "kavro/importers/SXMediaPlayerSampleBufferManager.h"
#include "kavro/importers/SXVideoToolboxLog.h"
#include "kavro/playlist/SXMediaPlayerPlayListRenderInfoVisual.h"
#include "kavro/render/SXMediaPlayerImage.h"
#include "kavro/render/SXMediaPlayerImageManager.h"

namespace {

using namespace SXMediaPlayerError;
namespace E = SXMediaPlayerEnums;
namespace kt = kavro::testing;
using h264test::Clip;
constexpr unsigned int kAVC1 = 0x61766331;

struct Made {
    std::string name;
    int width, height;
    bool gstreamer;       // gst-launch-1.0's pipeline, else ffmpeg's arguments
    std::string command;  // words apart by single spaces, the output file last
};

std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    size_t at = 0;
    for (size_t space; (space = line.find(' ', at)) != std::string::npos; at = space + 1)
        words.push_back(line.substr(at, space - at));
    words.push_back(line.substr(at));
    return words;
}

// GStreamer's pipelines as a new user would write them, and libx264 through
// ffmpeg with a coded width above the picture's and with open groups.
std::vector<Made> Recipes(const std::string& dir) {
    const std::string source = "-q videotestsrc num-buffers=60 pattern=smpte horizontal-speed=3 ! video/x-raw,";
    return {
        {"gst250.mp4", 250, 142, true,
         source +
             "width=250,height=142,framerate=25/1,format=I420 ! x264enc bframes=3 b-adapt=false "
             "b-pyramid=true ref=4 key-int-max=20 ! h264parse ! mp4mux ! filesink location=" +
             dir + "/gst250.mp4"},
        {"gst322.mov", 322, 182, true,
         source +
             "width=322,height=182,framerate=25/1,format=I420 ! x264enc bframes=2 ! qtmux ! filesink "
             "location=" +
             dir + "/gst322.mov"},
        {"ff328.mp4", 328, 184, false,
         "-f lavfi -i testsrc2=size=328x184:rate=25 -frames:v 30 -c:v libx264 -pix_fmt yuv420p " + dir + "/ff328.mp4"},
        {"opengop.mp4", 320, 180, false,
         "-f lavfi -i testsrc2=size=320x180:rate=25 -frames:v 48 -c:v libx264 -bf 2 -x264-params "
         "open-gop=1:keyint=12:min-keyint=12:scenecut=0 " +
             dir + "/opengop.mp4"},
        // Here the key frames fall where libx264 puts B-frames before them.
        {"leading.mp4", 320, 180, false,
         "-f lavfi -i testsrc2=size=320x180:rate=25 -frames:v 48 -c:v libx264 -bf 2 -x264-params "
         "open-gop=1:keyint=11:min-keyint=11:scenecut=0 " +
             dir + "/leading.mp4"},
    };
}

class H264OutsideClips : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        kil_force_runmode(1);  // the engine on the CPU
        dir_ = new kt::TempDir();
        clips_ = new std::map<std::string, Clip>();
        frames_ = new std::map<std::string, std::vector<std::string>>();
        for (const Made& m : Recipes(dir_->path())) {
            std::vector<std::string> words = Words(m.command);
            if (m.gstreamer)
                words.insert(words.begin(), "gst-launch-1.0");
            const bool made = m.gstreamer ? kt::run(words).exitCode == 0 : kt::ffmpeg(words);
            Clip clip;
            clip.path = dir_->file(m.name);
            if (!made || !h264test::ProbeClip(clip, m.width, m.height))
                continue;
            (*frames_)[m.name] = h264test::DecodeWithFfmpeg(clip.path, "bgra", size_t(m.width) * m.height * 4);
            (*clips_)[m.name] = std::move(clip);
        }
    }
    static void TearDownTestSuite() {
        delete frames_;
        delete clips_;
        delete dir_;
    }
    void SetUp() override {
        SXMediaPlayerImporterH264MacVTB::SetPipelineAffinity(E::PIPELINEAFFINITY_CPU);
        // KAVRO_H264_LOG=1 shows the reader's log on standard error.
        if (std::getenv("KAVRO_H264_LOG"))
            SXVideoToolboxSetLogHook([](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); });
        for (const Made& m : Recipes(dir_->path())) {
            ASSERT_TRUE(clips_->count(m.name)) << m.name << " was not made";
            ASSERT_EQ((*frames_)[m.name].size(), size_t((*clips_)[m.name].frames())) << m.name;
        }
    }
    void TearDown() override {
        SXVideoToolboxSetLogHook(nullptr);
        SXMediaPlayerImporterH264MacVTB::SetPipelineAffinity(E::PIPELINEAFFINITY_GPU);
    }

    // Forwards, then jumps onto the pictures around every key frame (the
    // leading pictures of an open group among them), backwards and far.
    static std::vector<int32_t> Pattern(const Clip& clip) {
        std::vector<int32_t> frames;
        for (int32_t f = 0; f < clip.frames(); ++f)
            frames.push_back(f);
        for (auto key = clip.idrs.rbegin(); key != clip.idrs.rend(); ++key) {
            for (int64_t f : {*key + 1, *key - 1, *key - 2, *key})
                if (f >= 0 && f < clip.frames())
                    frames.push_back(static_cast<int32_t>(f));
        }
        for (int64_t f : {int64_t(25), clip.frames() - 1, int64_t(3), clip.frames() / 2})
            frames.push_back(static_cast<int32_t>(f));
        return frames;
    }

    // An asset reader on the CPU for the importer of that type, its ring
    // buffers launched as the importer launches them; null when they are not.
    static std::unique_ptr<SXVideoToolboxMediaAssetReader> OpenReader(const Clip& clip, int masterType,
                                                                      bool latencyHiding) {
        auto reader = std::make_unique<SXVideoToolboxMediaAssetReader>();
        reader->setProcessDataOnGPU(0);
        reader->setMasterThreadType(masterType);
        reader->setRunInLatencyHidingMode(latencyHiding ? 1 : 0);
        reader->setPlayBackRunMode(masterType == 1 ? 1 : 3);
        reader->setValuesLite(clip.width, clip.height, static_cast<uint32_t>(clip.frames()), 1, 25);
        reader->parseAvcCBufferValues(clip.avcC.data(), clip.avcC.size());
        if (reader->CreateAndLaunchRingBuffers(clip.path, 0) != 0)
            return nullptr;
        return reader;
    }

    static inline kt::TempDir* dir_ = nullptr;
    static inline std::map<std::string, Clip>* clips_ = nullptr;
    static inline std::map<std::string, std::vector<std::string>>* frames_ = nullptr;
};

TEST_F(H264OutsideClips, GroupsStartAtKeyFramesWithoutLeadingPictures) {
    // Both clips have key frames that are no IDR pictures; in this one, the
    // key frames after the first are followed in decode order by pictures
    // shown before them, which refer to the group before.
    const Clip& clip = (*clips_)["leading.mp4"];
    ASSERT_GE(clip.idrs.size(), 3u);
    for (size_t k = 1; k < clip.idrs.size(); ++k) {
        const size_t key = size_t(clip.idrs[k]);
        ASSERT_LT(key + 1, clip.displayIndex.size());
        EXPECT_LT(clip.displayIndex[key + 1], clip.displayIndex[key]) << key;
    }
    // Groups start only where decoding can: at key frames without leading
    // pictures.
    for (const auto& [name, starts] : std::map<std::string, SXVideoToolboxRingBuffer::NumberList>{
             {"leading.mp4", {0}}, {"opengop.mp4", {0, 12, 24, 36}}}) {
        SXVideoToolboxRingBuffer::NumberList idrs;
        int32_t frames = 0, largest = 0;
        EXPECT_EQ(SXVideoToolboxRingBuffer::QueryAsset((*clips_)[name].path, &frames, &idrs, &largest), 0);
        EXPECT_EQ(idrs, starts) << name;
    }
}

TEST_F(H264OutsideClips, AssetReaderGivesFfmpegsFramesInOrderAndAfterJumps) {
    for (const auto& [name, clip] : *clips_) {
        const std::vector<std::string>& expected = (*frames_)[name];
        for (int masterType : {1, 2}) {
            SCOPED_TRACE(name + " master " + std::to_string(masterType));
            auto reader = OpenReader(clip, masterType, true);
            ASSERT_NE(reader, nullptr);
            int32_t last = -1;
            for (int32_t frame : Pattern(clip)) {
                SCOPED_TRACE("frame " + std::to_string(frame));
                const h264test::Answer answer = h264test::Fetch(*reader, frame, masterType, last);
                ASSERT_TRUE(answer.answered);
                ASSERT_FALSE(answer.error);
                ASSERT_EQ(answer.pixels.size(), expected[size_t(frame)].size());
                EXPECT_TRUE(answer.pixels == expected[size_t(frame)]);
                last = frame;
            }
            reader->shutdown();
        }
    }
}

// Per-GOP ring buffers from a fresh reader started at every key frame: on to
// the end, and back from the end of its group to the first frame. The key
// frames of the open-GOP clips after the first are no IDR pictures.
TEST_F(H264OutsideClips, GroupByGroupReadingFromEveryKeyFrameGivesFfmpegsFrames) {
    for (const auto& [name, clip] : *clips_) {
        const std::vector<std::string>& expected = (*frames_)[name];
        const int32_t n = static_cast<int32_t>(clip.frames());
        for (size_t k = 0; k < clip.idrs.size(); ++k) {
            const int32_t key = static_cast<int32_t>(clip.displayIndex[size_t(clip.idrs[k])]);
            const int32_t groupEnd =
                k + 1 < clip.idrs.size() ? static_cast<int32_t>(clip.displayIndex[size_t(clip.idrs[k + 1])]) : n;
            std::vector<int32_t> forwards, backwards;
            for (int32_t f = key; f < n; ++f)
                forwards.push_back(f);
            for (int32_t f = groupEnd - 1; f >= 0; --f)
                backwards.push_back(f);
            for (const auto& [direction, pattern] :
                 {std::make_pair("forwards", forwards), std::make_pair("backwards", backwards)}) {
                SCOPED_TRACE(name + " from key frame " + std::to_string(key) + " " + direction);
                auto reader = OpenReader(clip, 1, false);
                ASSERT_NE(reader, nullptr);
                int32_t last = -1;
                for (int32_t frame : pattern) {
                    SCOPED_TRACE("frame " + std::to_string(frame));
                    const h264test::Answer answer = h264test::Fetch(*reader, frame, 1, last);
                    ASSERT_TRUE(answer.answered);
                    ASSERT_FALSE(answer.error);
                    EXPECT_TRUE(answer.pixels == expected[size_t(frame)]);
                    last = frame;
                }
                reader->shutdown();
            }
        }
    }
}

TEST_F(H264OutsideClips, SynchronousImportsAtFullSizeGiveFfmpegsFrames) {
    SXMediaPlayerImageManager images;
    SXMediaPlayerSampleBufferManager samples;
    using Node = SXMediaPlayerPlayListRenderInfoVisualNodeVideoSync;
    const std::string guid = SXMediaPlayerCrossPlatformGUID("00000000-0000-0000-0000-00000000000A").Get();
    for (const auto& [name, clip] : *clips_) {
        const std::vector<std::string>& expected = (*frames_)[name];
        for (int speed : {1, 0}) {
            SCOPED_TRACE(name + " speed " + std::to_string(speed));
            SXMediaPlayerImporterManager manager(&images, &samples, E::RENDERQUALITY_PLAYBACK);
            manager.SetPlaySpeed(speed);
            for (int32_t frame : Pattern(clip)) {
                SXMediaPlayerPlayListRenderInfoVisualSync record;
                record.SetPlayListFrameIndex(static_cast<unsigned int>(frame));
                record.SetResolution(E::RESOLUTION_FULL);
                record.SetVideoImportColorSpace(E::COLORSPACE_BGRA);
                record.SetBitDepth(E::BITDEPTH_8);
                auto* node = new Node;
                node->entryGUID = SXMediaPlayerCrossPlatformGUID(guid);
                node->fileName = clip.path;
                node->codecFourCC = kAVC1;
                node->sourceFrameIndex = static_cast<unsigned int>(frame);
                node->sourceFrameWidth = static_cast<unsigned int>(clip.width);
                node->sourceFrameHeight = static_cast<unsigned int>(clip.height);
                node->playListFrameIndex = static_cast<unsigned int>(frame);
                SXMediaPlayerPlayListRenderInfoVisualNode* pushed = node;
                ASSERT_EQ(record.PushBackRenderInfoVisualNode(&pushed), ERROR_OKAY);
                ASSERT_EQ(manager.GetImagesSync(&record), ERROR_OKAY) << frame;
                ASSERT_NE(node->leftEyeImage, nullptr) << frame;
                EXPECT_TRUE(h264test::ImageRows(*node->leftEyeImage) == expected[size_t(frame)]) << "frame " << frame;
                images.ReleaseImages(&record);
            }
        }
    }
}

TEST_F(H264OutsideClips, SingleImagesAreTheFramesAsked) {
    for (const auto& [name, clip] : *clips_) {
        const std::vector<std::string>& expected = (*frames_)[name];
        for (int64_t frame : {int64_t(25), int64_t(11), int64_t(22), clip.frames() - 1, int64_t(0)}) {
            SCOPED_TRACE(name + " frame " + std::to_string(frame));
            SXMediaPlayerImage image;
            ASSERT_EQ(SXMediaPlayerImporterH264MacVTB::ImportSingleImageImmediate(
                          clip.path, static_cast<unsigned int>(frame), E::COLORSPACE_BGRA, E::BITDEPTH_8,
                          E::RESOLUTION_FULL, &image, E::IMAGETYPE_FIRST, false),
                      ERROR_OKAY);
            EXPECT_TRUE(h264test::ImageRows(image) == expected[size_t(frame)]);
        }
    }
}

}  // namespace

// The H.264 importers against ffmpeg's frames of libx264 clips: the worker's
// rules, the class-wide thumbnails and single frames, the pseudo-synchronous
// importer at each speed and quality, and the asynchronous importer over
// the pools, with cancels and shutdowns while decoding.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

#include "H264Clips.h"
#include "SXMediaPlayerImporterH264MacVTBWorker.h"
#include "kavro/importers/SXMediaPlayerImporterH264MacVTB.h"
#include "kavro/importers/SXMediaPlayerSampleBufferManager.h"
#include "kavro/importers/SXVideoToolboxLog.h"
#include "kavro/render/SXGlobalOpenGLContext.h"
#include "kavro/render/SXMediaPlayerImage.h"
#include "kavro/render/SXMediaPlayerImageManager.h"

namespace {

using namespace SXMediaPlayerError;
namespace E = SXMediaPlayerEnums;
namespace kt = kavro::testing;
using H264 = SXMediaPlayerImporterH264MacVTB;
using Node = SXMediaPlayerPlayListRenderInfoVisualNodeVideoSync;
using WorkerData = SXMediaPlayerImporterH264MacVTBWorkerThreadData;
// Every expected frame size below is built from these two: kW * kH * 4 bytes for bgra, times 3 for
// rgb24 and times 2 for uyvy422.
constexpr int kW = h264test::Clips::kWidth;
constexpr int kH = h264test::Clips::kHeight;
constexpr unsigned int kAVC1 = 0x61766331;

// The image's rows without padding.
std::string Rows(const SXMediaPlayerImage& image, unsigned int bytesPerPixel) {
    return h264test::ImageRows(image, bytesPerPixel);
}

// ffmpeg's rgb24 samples widened to 16 bits, host order.
std::string Widened(const std::string& rgb) {
    // Each 8-bit sample takes two bytes in the result, so an rgb24 frame becomes 6 bytes per
    // pixel, the layout Rows gives for a 16-bit image.
    std::string out(rgb.size() * 2, '\0');
    for (size_t i = 0; i < rgb.size(); ++i) {
        // The sample goes into the high byte and the low byte stays zero: 0xAB becomes 0xAB00, not
        // 0xABAB, and full white is 0xFF00. The 16-bit tests compare exactly, so an importer that
        // filled the low byte would fail them.
        const uint16_t v = static_cast<uint16_t>(static_cast<uint8_t>(rgb[i]) << 8);
        std::memcpy(&out[i * 2], &v, 2);
    }
    return out;
}

// Runs its tests on the CPU pipeline, where a delivered image can be compared in memory with
// ffmpeg's bytes. The affinity and the log hook are static state that outlives a test object, so
// SetUp sets them and TearDown puts them back.
class H264Importer : public h264test::ClipsTest {
protected:
    void SetUp() override {
        h264test::ClipsTest::SetUp();
        H264::SetPipelineAffinity(E::PIPELINEAFFINITY_CPU);
        // KAVRO_H264_LOG=1 shows the importers' log on standard error.
        if (std::getenv("KAVRO_H264_LOG"))
            SXVideoToolboxSetLogHook([](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); });
    }
    void TearDown() override {
        SXVideoToolboxSetLogHook(nullptr);
        H264::SetPipelineAffinity(E::PIPELINEAFFINITY_GPU);
    }
    // The last argument is the byte size of one frame. The returned reference points into a
    // std::map, so fetching another clip leaves it valid, but fetching the same name again assigns
    // new contents to the vector behind it.
    const std::vector<std::string>& Bgra(const std::string& name) {
        return expected_[name] = clips_->frames(name, "bgra", size_t(kW) * kH * 4);
    }
    std::map<std::string, std::vector<std::string>> expected_;
};

// A plain TEST without the clips fixture, as these rules work on nothing but the worker data they
// are handed.
TEST(H264ImporterRules, DecodeModesColourSwitchAndPixelFormats) {
    namespace R = SXMediaPlayerImporterH264MacVTBWorkerRules;
    struct Case {
        int master, quality, speed, mode;
    };
    // With master 2 and quality 2, speed 1 gives mode 3 and speed 0 gives mode 2. Lowering the
    // quality to 1 gives mode 4 at speed 0 but 0 at speed 1. With master 1 only the row of quality
    // 2 at speed 1 leaves 0. Master 3 and quality 7 check that values outside the handled
    // combinations fall back to 0.
    for (const Case& c : {Case{2, 2, 1, 3},
                          {2, 2, 0, 2},
                          {2, 1, 0, 4},
                          {2, 1, 1, 0},
                          {1, 2, 1, 1},
                          {1, 2, 0, 0},
                          {1, 1, 1, 0},
                          {1, 0, 1, 0},
                          {3, 2, 1, 0},
                          {2, 7, 1, 0}}) {
        WorkerData data;
        data.masterThreadType = c.master;
        data.renderQuality = static_cast<E::RenderQuality>(c.quality);
        data.playSpeed = c.speed;
        int requestMode = 0;
        EXPECT_EQ(R::DetermineDecodeMode(&data, &requestMode), c.mode)
            << c.master << " " << c.quality << " " << c.speed;
        // The request mode does not depend on the other three inputs: it is 1 in each row, because
        // prepare keeps its default here.
        EXPECT_EQ(requestMode, 1);
    }
    WorkerData prepare;
    prepare.prepare = true;
    // Reset to 0 so that the 2 expected below must have been written by the call and cannot be
    // left over from an earlier one.
    int requestMode = 0;
    R::DetermineDecodeMode(&prepare, &requestMode);
    EXPECT_EQ(requestMode, 2);
    // Null data is answered with mode 0 instead of being read.
    EXPECT_EQ(R::DetermineDecodeMode(nullptr, &requestMode), 0);
    // Mode 4 is the one that hides latency; 5 and -1 probe a value just above it and a negative
    // one.
    EXPECT_TRUE(R::DetermineLatencyHidingMode(4));
    EXPECT_FALSE(R::DetermineLatencyHidingMode(5));
    EXPECT_FALSE(R::DetermineLatencyHidingMode(-1));

    // The colour space asked for, the one left in the data after the switch, the bit depth, and
    // the ring buffer's pixel format for the switched space.
    struct Space {
        unsigned int requested, used;
        int depth;
        uint32_t format;
    };
    // Some requests are replaced and others kept: 11 and 15 both become 14, while 13 and 20 stay
    // as they are. The last row asks for space 2 at 16 bits and ends as space 6 with the 32-bit
    // BGRA format.
    for (const Space& s : {Space{11, 14, 8, kvt::kPixelFormat422YpCbCr8},
                           {5, 6, 8, kvt::kPixelFormat32BGRA},
                           {13, 13, 8, kvt::kPixelFormat422YpCbCr8_yuvs},
                           {15, 14, 8, kvt::kPixelFormat422YpCbCr8},
                           {16, 6, 8, kvt::kPixelFormat32BGRA},
                           {20, 20, 8, kvt::kPixelFormat32BGRA},
                           {2, 6, 16, kvt::kPixelFormat32BGRA}}) {
        WorkerData data;
        data.colorSpace = static_cast<E::ColorSpace>(s.requested);
        data.bitDepth = static_cast<E::BitDepth>(s.depth);
        // Has to be asked before the switch, which overwrites colorSpace: in the last row the 2
        // this rule looks for has become 6 afterwards.
        EXPECT_EQ(R::checkFor16Bit(&data), s.requested == 2 && s.depth == 16);
        // Changes data in place. The mapping below then reads the replaced colour space, so
        // calling them the other way round would test a different format.
        R::checkAndSwitchPixelFormatType(&data);
        EXPECT_EQ(static_cast<unsigned int>(data.colorSpace), s.used) << s.requested;
        EXPECT_EQ(R::mapPixelFormatForRingBuffer(&data), s.format) << s.requested;
    }
    // The mapping alone, without the switch before it: this 16-bit request then gets the 48-bit
    // RGB format.
    WorkerData deep;
    deep.colorSpace = E::COLORSPACE_RGB_ALPHA_LAST;
    deep.bitDepth = E::BITDEPTH_16;
    EXPECT_EQ(R::mapPixelFormatForRingBuffer(&deep), kvt::kPixelFormat48RGB);
}

TEST_F(H264Importer, ClassWideAnswersAndThumbnails) {
    EXPECT_TRUE(H264::SupportsFourcc(kAVC1));
    EXPECT_TRUE(H264::SupportsFourcc(SXMediaPlayerFourCC::kSXHD));
    EXPECT_FALSE(H264::SupportsFourcc(SXMediaPlayerFourCC::kJPEG));
    EXPECT_FALSE(H264::SupportsFourcc(0));
    EXPECT_EQ(H264::GetKeyFourCC(), kAVC1);
    SXMediaPlayerFileInfoVideoEx info;
    // The name is not one of the fixture's clips and the call still succeeds, so the answer of one
    // stream and no starting time code does not come from the file's contents.
    EXPECT_EQ(H264::GetFileInfoEx("anything", &info), ERROR_OKAY);
    EXPECT_TRUE(info.numStreamsFound);
    EXPECT_EQ(info.numStreams, 1u);
    EXPECT_FALSE(info.startingTimeCodeFound);
    EXPECT_EQ(H264::GetFileInfoEx("anything", nullptr), ERROR_INVALID_ARG);
    EXPECT_EQ(SXMediaPlayerImporterAVCStreaming::GetThumbnail("a.mts", 0, 8, 8, E::COLORSPACE_BGRA, E::BITDEPTH_8),
              ERROR_UNIMPLEMENTED);

    const h264test::Clip& clip = (*clips_)["bframes"];
    SXMediaPlayerImage image;
    // The embedded-thumbnail form: format checks before the file is opened.
    EXPECT_EQ(H264::GetThumbnail("none.mov", 0, 0, 0, E::COLORSPACE_RGBA, E::BITDEPTH_8, &image), ERROR_INVALID_ARG);
    EXPECT_EQ(H264::GetThumbnail("none.mov", 0, 0, 0, E::COLORSPACE_BGRA, E::BITDEPTH_16, &image), ERROR_INVALID_ARG);
    // A real clip and an accepted format get past the argument checks, and the failure is then
    // ERROR_OP_FAILED. Index 1000 on the same clip is told apart as ERROR_INVALID_ARG.
    EXPECT_EQ(H264::GetThumbnail(clip.path, 0, 0, 0, E::COLORSPACE_BGRA, E::BITDEPTH_8, &image), ERROR_OP_FAILED);
    EXPECT_EQ(H264::GetThumbnail(clip.path, 1000, 0, 0, E::COLORSPACE_BGRA, E::BITDEPTH_8, &image), ERROR_INVALID_ARG);

    // Decoded frames: the index is a display index, so with B-frames every
    // frame of a group (those shown before the sample decoded last among
    // them included) is ffmpeg's frame at that index.
    for (const char* name : {"bframes", "negcts", "intra"}) {
        const h264test::Clip& c = (*clips_)[name];
        const auto& expected = Bgra(name);
        ASSERT_EQ(expected.size(), size_t(c.frames()));
        // The last frame comes first, then the frames from 0 up to the first group's end or 15,
        // whichever is smaller. With a group end of 12 that is the last frame followed by 0 to 11.
        std::vector<int64_t> frames = {c.frames() - 1};
        for (int64_t frame = 0; frame < std::min<int64_t>(c.groupOf(0).second, 15); ++frame)
            frames.push_back(frame);
        for (int64_t frame : frames) {
            SCOPED_TRACE(std::string(name) + " frame " + std::to_string(frame));
            uint8_t* pixels = nullptr;
            unsigned int w = 0, h = 0;
            size_t bytesPerRow = 0;
            ASSERT_EQ(
                H264::GetThumbnailFromVTB(c.path, static_cast<unsigned int>(frame), &pixels, &w, &h, &bytesPerRow),
                ERROR_OKAY);
            ASSERT_NE(pixels, nullptr);
            ASSERT_EQ(w, unsigned(kW));
            ASSERT_EQ(h, unsigned(kH));
            // bytesPerRow may be larger than w * 4, while ffmpeg's frames have no padding, so the
            // rows are joined without their tails before comparing.
            std::string rows;
            for (unsigned int y = 0; y < h; ++y)
                rows.append(reinterpret_cast<const char*>(pixels) + y * bytesPerRow, size_t(w) * 4);
            // The call hands over an array that the caller owns, so it is freed here once its rows
            // are copied.
            delete[] pixels;
            // Comparing inside EXPECT_TRUE keeps a mismatch from printing two whole frames of raw
            // bytes; the trace above names the clip and frame.
            EXPECT_TRUE(rows == expected[static_cast<size_t>(frame)]);
        }
    }
    // The clip does reorder: some sample is shown away from its decode place.
    const h264test::Clip& reordered = (*clips_)["bframes"];
    // The lambda carries its own counter i, so each display index is compared with its position in
    // decode order. For {0, 2, 1} it is true at the second element, where 2 differs from 1.
    EXPECT_TRUE(std::any_of(reordered.displayIndex.begin(), reordered.displayIndex.end(),
                            [&, i = int64_t(0)](int64_t d) mutable { return d != i++; }));
    // The thumbnail is that frame at half size.
    const auto& expected = Bgra("bframes");
    // thumbnail is the importer's result. full holds ffmpeg's frame 0 and reference is its
    // half-size copy. Since the engine's own CopyAtResolution makes the reference, the comparison
    // tests the choice of frame and size, not the quality of the scaling.
    SXMediaPlayerImage thumbnail, reference, full;
    ASSERT_EQ(H264::GetThumbnail(clip.path, 0, 10, 10, E::COLORSPACE_BGRA, E::BITDEPTH_8, nullptr, &thumbnail),
              ERROR_OKAY);
    ASSERT_EQ(full.Alloc(kW, kH, E::COLORSPACE_BGRA, E::BITDEPTH_8, 1), ERROR_OKAY);
    unsigned int pitch = 0;
    // The image's rows may be padded to a pitch that differs from kW * 4, so ffmpeg's packed rows
    // have to be copied one at a time.
    full.GetPitch(&pitch);
    for (int y = 0; y < kH; ++y)
        std::memcpy(full.Buffer() + size_t(y) * pitch, expected[0].data() + size_t(y) * kW * 4, size_t(kW) * 4);
    ASSERT_EQ(reference.CopyAtResolution(&full, E::RESOLUTION_HALF), ERROR_OKAY);
    EXPECT_TRUE(Rows(thumbnail, 4) == Rows(reference, 4));
    EXPECT_EQ(H264::GetThumbnail(clip.path, 0, 0, 0, E::COLORSPACE_BGRA, E::BITDEPTH_8, nullptr, nullptr),
              ERROR_INVALID_ARG);
    EXPECT_EQ(H264::GetThumbnail(clip.path, 1000, 0, 0, E::COLORSPACE_BGRA, E::BITDEPTH_8, nullptr, &thumbnail),
              ERROR_INVALID_ARG);
}

TEST_F(H264Importer, SingleImageForWhiteBalanceIn8And16Bits) {
    const h264test::Clip& clip = (*clips_)["plain"];
    const auto& bgra = Bgra("plain");
    const auto rgb = clips_->frames("plain", "rgb24", size_t(kW) * kH * 3);
    // The value the single-image call accepts as its 16-bit request: with it frame 7 arrives as 6
    // bytes per pixel, while E::BITDEPTH_16 with the same colour space is refused further down.
    constexpr auto k16 = static_cast<E::BitDepth>(0x7FFFFFFF);
    SXMediaPlayerImage image;
    ASSERT_EQ(H264::ImportSingleImageImmediate(clip.path, 5, E::COLORSPACE_BGRA, E::BITDEPTH_8, E::RESOLUTION_FULL,
                                               &image, E::IMAGETYPE_FIRST, false),
              ERROR_OKAY);
    EXPECT_TRUE(Rows(image, 4) == bgra[5]);
    // The same image object is passed again although it still holds an 8-bit frame, so a
    // successful call must replace both the contents and the format left by the one before.
    ASSERT_EQ(H264::ImportSingleImageImmediate(clip.path, 7, E::COLORSPACE_RGB_ALPHA_LAST, k16, E::RESOLUTION_FULL,
                                               &image, E::IMAGETYPE_FIRST, false),
              ERROR_OKAY);
    EXPECT_TRUE(Rows(image, 6) == Widened(rgb[7]));
    ASSERT_EQ(H264::ImportSingleImageImmediate(clip.path, 7, E::COLORSPACE_BGRA, E::BITDEPTH_8, E::RESOLUTION_QUARTER,
                                               &image, E::IMAGETYPE_FIRST, false),
              ERROR_OKAY);
    // At quarter resolution only the dimensions are checked: both width and height are divided by
    // 4, leaving a sixteenth of the pixels.
    unsigned int w = 0, h = 0;
    image.GetDimensions(&w, &h);
    EXPECT_EQ(w, unsigned(kW / 4));
    EXPECT_EQ(h, unsigned(kH / 4));
    EXPECT_EQ(H264::ImportSingleImageImmediate(clip.path, 0, E::COLORSPACE_RGB_ALPHA_LAST, E::BITDEPTH_16,
                                               E::RESOLUTION_FULL, &image, E::IMAGETYPE_FIRST, false),
              ERROR_INVALID_ARG);
    EXPECT_EQ(H264::ImportSingleImageImmediate(clip.path, 0, E::COLORSPACE_BGRA, E::BITDEPTH_8, E::RESOLUTION_FULL,
                                               nullptr, E::IMAGETYPE_FIRST, false),
              ERROR_INVALID_ARG);
    // An automatic resolution is turned down with ERROR_OP_FAILED, unlike the bad depth and the
    // null image above, which count as invalid arguments.
    EXPECT_EQ(H264::ImportSingleImageImmediate(clip.path, 0, E::COLORSPACE_BGRA, E::BITDEPTH_8, E::RESOLUTION_AUTOMATIC,
                                               &image, E::IMAGETYPE_FIRST, false),
              ERROR_OP_FAILED);
}

// A pseudo-synchronous importer over its own pools.
struct PseudoSync {
    PseudoSync(const std::string& path, E::RenderQuality quality, int speed)
        : importer(&images, &samples, "clip", path, quality, speed) {}
    // The importer holds pointers to both pools, so they are declared before it: members are built
    // in this order and destroyed in reverse. Moving the importer up would let it work with pools
    // already gone, notably when it is destroyed with a prepare in flight.
    SXMediaPlayerImageManager images;
    SXMediaPlayerSampleBufferManager samples;
    SXMediaPlayerImporterH264MacVTBPseudoSync importer;

    // Imports one frame. Returns the wait's result and the frame's rows.
    SXMediaPlayerError::Type Import(unsigned int frame, std::string* rows, E::ColorSpace space = E::COLORSPACE_BGRA,
                                    E::BitDepth depth = E::BITDEPTH_8) {
        // A fresh node for each call keeps leftEyeImage empty. A node whose slot is already filled
        // makes the wait return ERROR_INVALID_ARG.
        Node node;
        node.sourceFrameIndex = frame;
        // Starting and collecting are separate steps. If the start is refused there is nothing to
        // collect, so its status is returned without waiting; callers cannot tell from the result
        // which step failed.
        SXMediaPlayerError::Type status =
            importer.ImportPseudoSync(&node, space, space, depth, E::RESOLUTION_FULL, false);
        if (status != ERROR_OKAY)
            return status;
        status = importer.ImportPseudoSyncWait();
        // rows is written only when an image arrived, so on a failure it keeps whatever the caller
        // left in it.
        if (status == ERROR_OKAY && node.leftEyeImage) {
            *rows = Rows(*node.leftEyeImage, depth == E::BITDEPTH_16 ? 6 : 4);
            // The rows are copied out first, because the image goes back to the pool here and must
            // not be read afterwards.
            images.ReleaseImage(node.leftEyeImage);
        }
        return status;
    }
};

TEST_F(H264Importer, PseudoSyncFramesEqualFfmpegsAtEachSpeedAndQuality) {
    for (const char* name : {"bframes", "plain"}) {
        const h264test::Clip& clip = (*clips_)[name];
        const auto& expected = Bgra(name);
        const int n = static_cast<int>(clip.frames());
        for (int quality : {1, 2}) {
            for (int speed : {0, 1, 2}) {
                SCOPED_TRACE(std::string(name) + " quality " + std::to_string(quality) + " speed " +
                             std::to_string(speed));
                // A new importer for each combination, so that no frame decoded at one speed or
                // quality can serve the next.
                PseudoSync p(clip.path, static_cast<E::RenderQuality>(quality), speed);
                ASSERT_TRUE(p.importer.IsRunning());
                EXPECT_TRUE(p.importer.RequiresPlaySpeedUpdates());
                // At speed 0 the frames jump about, backwards too, as in scrubbing. Otherwise they
                // start in sequence and then step by the speed: speed 1 gives 0, 1, 2, 3, 4 and
                // speed 2 gives 0, 1, 2, 4, 6, each followed by a jump to the last frame.
                std::vector<int> frames = speed == 0 ? std::vector<int>{7, 3, 20, 19, 0}
                                                     : std::vector<int>{0, 1, 2, speed + 2, 2 * speed + 2, n - 1};
                for (size_t k = 0; k < frames.size(); ++k) {
                    const int f = frames[k];
                    // The next frame is prepared ahead, as the synchronous path does.
                    std::string rows;
                    ASSERT_EQ(p.Import(static_cast<unsigned int>(f), &rows), ERROR_OKAY) << f;
                    EXPECT_TRUE(rows == expected[static_cast<size_t>(f)]) << "frame " << f;
                    // A prepare is refused while an import is uncollected, so it comes after
                    // Import has waited. It passes the same formats and resolution as the next
                    // Import, and the last frame has no successor to prepare.
                    if (k + 1 < frames.size()) {
                        EXPECT_EQ(
                            p.importer.PreparePseudoSync(static_cast<unsigned int>(frames[k + 1]), E::COLORSPACE_BGRA,
                                                         E::COLORSPACE_BGRA, E::BITDEPTH_8, E::RESOLUTION_FULL, false),
                            ERROR_OKAY);
                    }
                }
            }
        }
    }
}

TEST_F(H264Importer, PseudoSyncSixteenBitAndPackedRequests) {
    const h264test::Clip& clip = (*clips_)["bframes"];
    const auto rgb = clips_->frames("bframes", "rgb24", size_t(kW) * kH * 3);
    PseudoSync p(clip.path, E::RENDERQUALITY_PLAYBACK, 1);
    for (unsigned int f : {0u, 4u, 13u}) {
        std::string rows;
        ASSERT_EQ(p.Import(f, &rows, E::COLORSPACE_RGB_ALPHA_LAST, E::BITDEPTH_16), ERROR_OKAY);
        EXPECT_TRUE(rows == Widened(rgb[f])) << f;
    }
    // Planar 4:2:0 is delivered packed 4:2:2 (UYVY), as ffmpeg makes it.
    const auto uyvy = clips_->frames("bframes", "uyvy422", size_t(kW) * kH * 2);
    // Driven directly and not through PseudoSync::Import, which would read the rows at 4 or 6
    // bytes per pixel where this format has 2.
    PseudoSync packed(clip.path, E::RENDERQUALITY_PLAYBACK, 1);
    Node node;
    node.sourceFrameIndex = 6;
    ASSERT_EQ(packed.importer.ImportPseudoSync(&node, E::COLORSPACE_YUV420_PLANAR, E::COLORSPACE_RGBA, E::BITDEPTH_8,
                                               E::RESOLUTION_FULL, false),
              ERROR_OKAY);
    ASSERT_EQ(packed.importer.ImportPseudoSyncWait(), ERROR_OKAY);
    ASSERT_NE(node.leftEyeImage, nullptr);
    // The delivered space is neither of the two passed in, so it is read from the image itself.
    E::ColorSpace space = E::COLORSPACE_NONE;
    node.leftEyeImage->GetColorSpace(&space);
    EXPECT_EQ(space, E::COLORSPACE_YUV422_PACKED_UYVY);
    EXPECT_TRUE(Rows(*node.leftEyeImage, 2) == uyvy[6]);
    // The image must go back to the pool of the importer that delivered it, here packed's and not
    // p's.
    packed.images.ReleaseImage(node.leftEyeImage);
}

// Walks through the handshake: one import at a time, each start followed by one wait. A call made
// out of turn must come back with an error, and the importer must still work afterwards.
TEST_F(H264Importer, PseudoSyncHandshakeRefusalsNeverHang) {
    const h264test::Clip& clip = (*clips_)["plain"];
    PseudoSync p(clip.path, E::RENDERQUALITY_PLAYBACK, 0);
    // No import under way: the wait answers at once.
    EXPECT_EQ(p.importer.ImportPseudoSyncWait(), ERROR_INVALID_OBJECT);
    Node first, second;
    first.sourceFrameIndex = 2;
    second.sourceFrameIndex = 3;
    ASSERT_EQ(p.importer.ImportPseudoSync(&first, E::COLORSPACE_BGRA, E::COLORSPACE_BGRA, E::BITDEPTH_8,
                                          E::RESOLUTION_FULL, false),
              ERROR_OKAY);
    // Uncollected: a second import and a prepare are refused, and the next
    // import after the collection still goes through.
    EXPECT_EQ(p.importer.ImportPseudoSync(&second, E::COLORSPACE_BGRA, E::COLORSPACE_BGRA, E::BITDEPTH_8,
                                          E::RESOLUTION_FULL, false),
              ERROR_OP_FAILED);
    EXPECT_EQ(p.importer.PreparePseudoSync(3, E::COLORSPACE_BGRA, E::COLORSPACE_BGRA, E::BITDEPTH_8, E::RESOLUTION_FULL,
                                           false),
              ERROR_OP_FAILED);
    // The two refused calls must not have disturbed the import under way: it still completes and
    // fills first.
    ASSERT_EQ(p.importer.ImportPseudoSyncWait(), ERROR_OKAY);
    ASSERT_NE(first.leftEyeImage, nullptr);
    // A node whose slot is filled is refused and keeps its image.
    SXMediaPlayerImage* kept = first.leftEyeImage;
    // Here the start itself is accepted; the filled slot is reported by the wait. The refused
    // import must also count as collected, since the import of frame 3 below has to go through.
    ASSERT_EQ(p.importer.ImportPseudoSync(&first, E::COLORSPACE_BGRA, E::COLORSPACE_BGRA, E::BITDEPTH_8,
                                          E::RESOLUTION_FULL, false),
              ERROR_OKAY);
    EXPECT_EQ(p.importer.ImportPseudoSyncWait(), ERROR_INVALID_ARG);
    EXPECT_EQ(first.leftEyeImage, kept);
    p.images.ReleaseImage(kept);
    std::string rows;
    EXPECT_EQ(p.Import(3, &rows), ERROR_OKAY);
    EXPECT_TRUE(rows == Bgra("plain")[3]);
    // The file closed, the next import opens it again.
    EXPECT_EQ(p.importer.CloseAllFiles(), ERROR_OKAY);
    EXPECT_EQ(p.Import(4, &rows), ERROR_OKAY);
    // Prepared and then destroyed before the import.
    EXPECT_EQ(p.importer.PreparePseudoSync(9, E::COLORSPACE_BGRA, E::COLORSPACE_BGRA, E::BITDEPTH_8, E::RESOLUTION_FULL,
                                           false),
              ERROR_OKAY);

    SXMediaPlayerImageManager images;
    SXMediaPlayerSampleBufferManager samples;
    // The constructor reports nothing for a path without a file. IsRunning is where the failure
    // shows, and both the start and the wait then answer ERROR_INVALID_OBJECT instead of blocking.
    SXMediaPlayerImporterH264MacVTBPseudoSync missing(&images, &samples, "c", clips_->folder() + "/none.mp4",
                                                      E::RENDERQUALITY_PLAYBACK, 0);
    EXPECT_FALSE(missing.IsRunning());
    EXPECT_EQ(missing.ImportPseudoSync(&second, E::COLORSPACE_BGRA, E::COLORSPACE_BGRA, E::BITDEPTH_8,
                                       E::RESOLUTION_FULL, false),
              ERROR_INVALID_OBJECT);
    EXPECT_EQ(missing.ImportPseudoSyncWait(), ERROR_INVALID_OBJECT);
}

TEST_F(H264Importer, ATruncatedClipGivesBlackFramesOrFailsWithoutCrashing) {
    const h264test::Clip& clip = (*clips_)["bframes"];
    const std::string cut = clips_->folder() + "/cut.mp4";
    std::filesystem::copy_file(clip.path, cut, std::filesystem::copy_options::overwrite_existing);
    // x264's mp4 keeps its index at the end: cut the samples in the middle
    // of the data, keeping the index, by zeroing the second half of mdat.
    std::string bytes = kt::readFile(cut);
    const size_t mdat = bytes.find("mdat");
    // Both positions are used in arithmetic below, so a tag that is not found has to end the test
    // here.
    ASSERT_NE(mdat, std::string::npos);
    const size_t moov = bytes.find("moov");
    ASSERT_NE(moov, std::string::npos);
    if (moov > mdat) {
        // With mdat found at 40 and moov at 10040, from is 40 + 10000 / 2 = 5040 and the zeros run
        // up to 10032. Stopping 8 bytes short spares the 4-byte box size that stands just before
        // the moov tag; overwriting it would damage the index as well as the samples.
        const size_t from = mdat + (moov - mdat) / 2;
        std::fill(bytes.begin() + static_cast<long>(from), bytes.begin() + static_cast<long>(moov) - 8, '\0');
    }
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the importer opens the file.
    std::ofstream(cut, std::ios::binary | std::ios::trunc) << bytes;
    PseudoSync p(cut, E::RENDERQUALITY_PLAYBACK, 1);
    ASSERT_TRUE(p.importer.IsRunning());
    const auto& expected = Bgra("bframes");
    std::string rows;
    // Frame 0 has its data at the start, ahead of the zeroed half, so it must still match exactly.
    ASSERT_EQ(p.Import(0, &rows), ERROR_OKAY);
    EXPECT_TRUE(rows == expected[0]);
    for (unsigned int f = static_cast<unsigned int>(clip.frames()) - 3; f < clip.frames(); ++f) {
        // Cleared so that the rows of an earlier frame cannot pass for this one when no image is
        // delivered.
        rows.clear();
        const SXMediaPlayerError::Type status = p.Import(f, &rows);
        EXPECT_TRUE(status == ERROR_OKAY || status == ERROR_OP_FAILED) << status;
        // A frame that is reported as imported may be right or black, nothing in between. Black
        // here means 0x0a in every byte, the alpha bytes included.
        if (status == ERROR_OKAY && rows != expected[f]) {
            EXPECT_EQ(rows, std::string(size_t(kW) * kH * 4, '\x0a')) << "a failed frame is black";
        }
    }
}

// The asynchronous importer without a renderer, collecting its images.
class CollectingAsync : public SXMediaPlayerImporterH264MacVTBAsync {
public:
    using SXMediaPlayerImporterH264MacVTBAsync::SXMediaPlayerImporterH264MacVTBAsync;
    // The shutdown has to happen in this destructor. Once its body ends the lock, the condition
    // and the image list are destroyed and the HandOverImage override is gone, so an image
    // delivered during the base class's destruction would have nowhere to go.
    ~CollectingAsync() override { ShutDownAsync(true); }

    // Waits for count images in all. Returns false after a minute.
    bool WaitFor(size_t count) {
        std::unique_lock<std::mutex> lock(lock_);
        // The predicate looks at the images held now, so images that arrived before the call
        // count, and a count of 0 returns at once.
        return arrived_.wait_for(lock, std::chrono::seconds(60), [&] { return images_.size() >= count; });
    }
    // Gives the images to the caller, who must release them to the pool. The move leaves the list
    // empty, so a later WaitFor counts from zero again.
    std::vector<SXMediaPlayerImage*> Take() {
        std::lock_guard<std::mutex> guard(lock_);
        return std::move(images_);
    }

protected:
    // Called by the importer with each finished image. Keeping the pointer and returning
    // ERROR_OKAY makes this class its holder until Take. lock_ guards the list, as the test's own
    // thread waits on it and empties it.
    SXMediaPlayerError::Type HandOverImage(SXMediaPlayerImage* image) override {
        std::lock_guard<std::mutex> guard(lock_);
        images_.push_back(image);
        arrived_.notify_all();
        return ERROR_OKAY;
    }

private:
    std::mutex lock_;
    std::condition_variable arrived_;
    std::vector<SXMediaPlayerImage*> images_;
};

// The delivered image carries the request's leftEyeGUID, which is how a test finds out which frame
// it holds; a new one is therefore made for each request.
SXMediaPlayerImporter::ImportProperties RequestFor(const h264test::Clip& clip, unsigned int frame) {
    SXMediaPlayerImporter::ImportProperties request;
    request.fileName = clip.path;
    request.sourceFrameIndex = frame;
    request.codecFourCC = kAVC1;
    request.importGUID = SXMediaPlayerCrossPlatformGUID();
    request.leftEyeGUID = SXMediaPlayerCrossPlatformGUID();
    return request;
}

TEST_F(H264Importer, AsyncImporterDeliversFfmpegsFramesAndCancels) {
    const h264test::Clip& clip = (*clips_)["bframes"];
    const auto& expected = Bgra("bframes");
    SXMediaPlayerImageManager images;
    SXMediaPlayerSampleBufferManager samples;
    CollectingAsync importer(&images, &samples, "clip", clip.path, E::RENDERQUALITY_PLAYBACK, 1);
    // Before StartUpAsync a request is refused outright and not kept for later.
    EXPECT_EQ(importer.QueueImportRequest(RequestFor(clip, 0)), ERROR_THREAD_NOT_RUNNING);
    ASSERT_EQ(importer.StartUpAsync(), ERROR_OKAY);
    EXPECT_EQ(importer.StartUpAsync(), ERROR_ALREADY_ASYNC);
    EXPECT_EQ(importer.SetVisualTrackIndexAndEntryIndex(0, 0), ERROR_OKAY);
    std::map<std::string, unsigned int> frameOf;
    const unsigned int n = static_cast<unsigned int>(clip.frames());
    for (unsigned int f = 0; f < n; ++f) {
        auto request = RequestFor(clip, f);
        // Recorded by GUID because the images are not assumed to arrive in the order of the
        // requests.
        frameOf[request.leftEyeGUID.Get()] = f;
        ASSERT_EQ(importer.QueueImportRequest(request), ERROR_OKAY);
    }
    // Requests that are queued but not yet pumped already count as busy.
    EXPECT_TRUE(importer.Busy());
    ASSERT_EQ(importer.Pump(n), ERROR_OKAY);
    ASSERT_TRUE(importer.WaitFor(n));
    // The last image can arrive a moment before the importer has finished its bookkeeping, so the
    // idle state is polled for and not checked once.
    EXPECT_TRUE(kt::eventually([&] { return !importer.Busy(); }, 30000));
    for (SXMediaPlayerImage* image : importer.Take()) {
        // at() throws for a GUID that no request had, so a stray image fails the test.
        const unsigned int f = frameOf.at(image->GetGUID().Get());
        EXPECT_TRUE(Rows(*image, 4) == expected[f]) << "frame " << f;
        images.ReleaseImage(image);
    }
    // A cancelled request is never decoded.
    auto dropped = RequestFor(clip, 3), kept = RequestFor(clip, 4);
    ASSERT_EQ(importer.QueueImportRequest(dropped), ERROR_OKAY);
    ASSERT_EQ(importer.QueueImportRequest(kept), ERROR_OKAY);
    // Cancelled before Pump, while the request is still waiting in the queue.
    EXPECT_EQ(importer.Cancel({dropped.GetKey()}), ERROR_OKAY);
    // Pumps for two although one request is left, so the dropped one would be decoded too if it
    // were still queued.
    ASSERT_EQ(importer.Pump(2), ERROR_OKAY);
    ASSERT_TRUE(importer.WaitFor(1));
    // Waiting for idle before Take gives an unwanted second image the time to show up; only then
    // does a size of 1 prove that the cancel worked.
    EXPECT_TRUE(kt::eventually([&] { return !importer.Busy(); }, 30000));
    auto last = importer.Take();
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(last[0]->GetGUID().Get(), kept.leftEyeGUID.Get());
    images.ReleaseImage(last[0]);
    EXPECT_EQ(importer.ShutDownAsync(false), ERROR_OKAY);
    EXPECT_EQ(importer.ShutDownAsync(false), ERROR_THREAD_NOT_RUNNING);
}

TEST_F(H264Importer, StartQueueCancelPrepareAndShutDownWhileDecoding) {
    const h264test::Clip& clip = (*clips_)["bframes"];
    const unsigned int n = static_cast<unsigned int>(clip.frames());
    SXMediaPlayerImageManager images;
    SXMediaPlayerSampleBufferManager samples;
    // The rounds differ in timing: they wait for 0, 1 and 2 images before cancelling, and shut
    // down with true, false and true. The pools are shared by the three importers and outlive
    // them.
    for (int round = 0; round < 3; ++round) {
        CollectingAsync importer(&images, &samples, "clip", clip.path, E::RENDERQUALITY_PLAYBACK, 1);
        ASSERT_EQ(importer.StartUpAsync(), ERROR_OKAY);
        std::set<std::string> keys;
        for (unsigned int f = 0; f < n; f += 2) {
            // Multiplying by 7 scatters the frames so that decoding has to jump between groups.
            // With n = 30 and round 1 the requests begin 1, 15, 29, 13.
            auto request = RequestFor(clip, (f * 7 + static_cast<unsigned int>(round)) % n);
            keys.insert(request.GetKey());
            importer.QueueImportRequest(request);
        }
        importer.Pump(n);
        importer.WaitFor(static_cast<size_t>(round));
        // The keys include requests that may be decoding or already delivered, so the cancel has
        // to cope with those as well.
        importer.Cancel(keys);
        EXPECT_EQ(importer.ShutDownAsync(round % 2 == 0), ERROR_OKAY);
        // Taken after the shutdown, so that images handed over while it was running are released
        // too.
        for (SXMediaPlayerImage* image : importer.Take())
            images.ReleaseImage(image);
    }
    // The pseudo-synchronous importer destroyed with a prepare and an import
    // in flight.
    for (int round = 0; round < 3; ++round) {
        // The round doubles as the play speed, so speeds 0, 1 and 2 are covered.
        PseudoSync p(clip.path, E::RENDERQUALITY_PLAYBACK, round);
        Node node;
        node.sourceFrameIndex = static_cast<unsigned int>(round * 9);
        p.importer.PreparePseudoSync(3, E::COLORSPACE_BGRA, E::COLORSPACE_BGRA, E::BITDEPTH_8, E::RESOLUTION_FULL,
                                     false);
        // Rounds 0 and 2 leave here, which destroys p right after the prepare was started. Round 1
        // goes on to import frame 9 while the importer was preparing frame 3.
        if (round != 1)
            continue;
        ASSERT_EQ(p.importer.ImportPseudoSync(&node, E::COLORSPACE_BGRA, E::COLORSPACE_BGRA, E::BITDEPTH_8,
                                              E::RESOLUTION_FULL, false),
                  ERROR_OKAY);
        EXPECT_EQ(p.importer.ImportPseudoSyncWait(), ERROR_OKAY);
        p.images.ReleaseImage(node.leftEyeImage);
    }
}

// The texture path: with the GPU affinity and the engine's shared OpenGL
// context (EGL, headless), a pseudo-synchronous import hands over a texture
// of the decoder's frame; read back, it holds the CPU path's pixels.
class H264ImporterTexture : public h264test::ClipsTest {
protected:
    // DISPLAY has to be removed before the first context is made, which happens in SetUp, and the
    // run mode is forced for the whole suite. TearDownTestSuite sets it to 1 again before the base
    // class cleans up.
    static void SetUpTestSuite() {
        h264test::ClipsTest::SetUpTestSuite();
        // The surfaceless EGL platform, whatever the caller's display.
        unsetenv("DISPLAY");
        kil_force_runmode(2);
    }
    static void TearDownTestSuite() {
        kil_force_runmode(1);
        h264test::ClipsTest::TearDownTestSuite();
    }
    void SetUp() override {
        h264test::ClipsTest::SetUp();
        // Skipping in SetUp keeps the test body from running on a machine without a usable OpenGL,
        // but TearDown still runs, so it has to cope with a missing context.
        if (!SXGlobalOpenGLContext::instance()->openGLContext())
            GTEST_SKIP() << "no OpenGL context can be made here";
    }
    // By now the importer, its pools and their textures are gone, as they are local to Import; the
    // context they depend on is torn down after them.
    void TearDown() override {
        H264::SetPipelineAffinity(E::PIPELINEAFFINITY_GPU);
        SXGlobalOpenGLContext::teardown();
    }

    // The frames through a pseudo-synchronous importer at the affinity; a
    // texture is read back as RGBA and given in BGRA order.
    std::vector<std::string> Import(const h264test::Clip& clip, E::PipelineAffinity affinity,
                                    const std::vector<unsigned int>& frames) {
        // Set before the importer is built, so that it works under the requested affinity from its
        // first frame.
        H264::SetPipelineAffinity(affinity);
        PseudoSync p(clip.path, E::RENDERQUALITY_PLAYBACK, 1);
        std::vector<std::string> out;
        for (unsigned int frame : frames) {
            SCOPED_TRACE(testing::Message() << "affinity " << affinity << " frame " << frame);
            Node node;
            node.sourceFrameIndex = frame;
            EXPECT_EQ(p.importer.ImportPseudoSync(&node, E::COLORSPACE_BGRA, E::COLORSPACE_BGRA, E::BITDEPTH_8,
                                                  E::RESOLUTION_FULL, false),
                      ERROR_OKAY);
            EXPECT_EQ(p.importer.ImportPseudoSyncWait(), ERROR_OKAY);
            SXMediaPlayerImage* image = node.leftEyeImage;
            if (image == nullptr) {
                ADD_FAILURE() << "no image";
                // An empty entry keeps out in step with frames: the caller compares by index, and
                // a gap would shift the later frames onto the wrong expectations.
                out.emplace_back();
                continue;
            }
            const bool texture = affinity == E::PIPELINEAFFINITY_GPU;
            // The affinity decides the form of the image: a current texture on the GPU path and no
            // texture at all on the CPU path.
            EXPECT_EQ(image->getTexture() != nullptr, texture);
            EXPECT_EQ(image->isTextureCurrent(), texture);
            E::ColorSpace space = E::COLORSPACE_NONE;
            image->GetColorSpace(&space);
            if (texture) {
                EXPECT_EQ(space, E::COLORSPACE_RGBA);
                // Rows reads the image's memory, so the texture has to be downloaded into it
                // first.
                EXPECT_EQ(image->downloadTexture(), ERROR_OKAY);
                std::string rows = Rows(*image, 4);
                // Swaps the first and third byte of each pixel, turning RGBA into BGRA: {1, 2, 3,
                // 4} becomes {3, 2, 1, 4}. The bound i + 3 keeps the loop inside the string even
                // when it is empty.
                for (size_t i = 0; i + 3 < rows.size(); i += 4)
                    std::swap(rows[i], rows[i + 2]);
                out.push_back(rows);
            } else {
                EXPECT_EQ(space, E::COLORSPACE_BGRA);
                out.push_back(Rows(*image, 4));
            }
            p.images.ReleaseImage(image);
        }
        return out;
    }
};

TEST_F(H264ImporterTexture, TexturesReadBackAsTheCpuPathsFrames) {
    const h264test::Clip& clip = (*clips_)["bframes"];
    const auto expected = clips_->frames("bframes", "bgra", size_t(kW) * kH * 4);
    // Playback in order from 0 to 4, two jumps forward, a step back from 16 to 15, and a jump to
    // 29.
    const std::vector<unsigned int> frames = {0, 1, 2, 3, 4, 9, 16, 15, 29};
    // The affinity is class-wide, so the CPU run is finished, importer and all, before the GPU run
    // changes it.
    const auto cpu = Import(clip, E::PIPELINEAFFINITY_CPU, frames);
    const auto gpu = Import(clip, E::PIPELINEAFFINITY_GPU, frames);
    ASSERT_EQ(cpu.size(), frames.size());
    ASSERT_EQ(gpu.size(), frames.size());
    for (size_t k = 0; k < frames.size(); ++k) {
        // ffmpeg's frames judge the CPU path, and the CPU path judges the textures, so a failure
        // shows whether decoding or the texture transfer went wrong.
        EXPECT_TRUE(cpu[k] == expected[frames[k]]) << "frame " << frames[k];
        EXPECT_TRUE(gpu[k] == cpu[k]) << "frame " << frames[k];
    }
}

}  // namespace

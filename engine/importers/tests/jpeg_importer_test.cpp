// The JPEG importer over ffmpeg-made stills: decoded pixels equal
// `djpeg -ppm` byte for byte (in BGRA order; 16-bit samples are djpeg's
// times 256), the screennail of both camera layouts decodes as its own
// file, failures leave the image black, and the threaded importers work on
// an image pool: the pseudo-synchronous one fills nodes, the asynchronous
// one (made by the importer manager's stage) hands its images back to the
// pool, where they are found again.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "JPEGFixtures.h"
#include "kavro/importers/SXMediaPlayerImporterJPEGTurboJPEG.h"
#include "kavro/importers/SXMediaPlayerImporterManager.h"
#include "kavro/importers/SXMediaPlayerSampleBufferManager.h"
#include "kavro/kil/kil_pipeline.h"
#include "kavro/render/SXMediaPlayerImageManager.h"
#include "kavro/render/SXMediaPlayerRendererVisual.h"

namespace {

namespace kt = kavro::testing;

// Filters run on the CPU from before the first renderer is made, so no
// renderer times the filter paths against each other first.
const bool kCpuRunMode = (kil_force_runmode(1), true);
using namespace SXMediaPlayerError;
using JPEG = SXMediaPlayerImporterJPEGTurboJPEG;
using jpegfix::ExifBuilder;

// djpeg's decode of a file.
using Reference = kt::DjpegImage;

bool Djpeg(const std::string& path, Reference* out) {
    return kt::djpeg(path, out);
}

// Whether the image holds djpeg's pixels: 8-bit BGRA with opaque alpha, or
// 16-bit RGB of djpeg's samples times 256.
::testing::AssertionResult SameAsDjpeg(const SXMediaPlayerImage& image, const Reference& ref, bool deep) {
    unsigned int width = 0, height = 0, pitch = 0;
    image.GetDimensions(&width, &height);
    image.GetPitch(&pitch);
    std::string where;
    if (kt::sameAsDjpeg(image.Buffer(), width, height, pitch, deep, ref, &where))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << where;
}

bool AllZero(const SXMediaPlayerImage& image) {
    const uint8_t* p = image.Buffer();
    for (unsigned int i = 0; p != nullptr && i < image.BufferSize(); ++i)
        if (p[i] != 0)
            return false;
    return true;
}

bool HaveTools() {
    return kt::haveProgram("ffmpeg") && kt::haveProgram("djpeg");
}

TEST(JPEGImporter, PixelsEqualDjpegInEverySubsampling) {
    if (!HaveTools())
        GTEST_SKIP() << "ffmpeg or djpeg is not installed";
    kt::TempDir dir;
    struct Case {
        const char* name;
        std::vector<std::string> options;
    };
    const Case cases[] = {{"420.jpg", {}},
                          {"grey.jpg", {"-pix_fmt", "gray"}},
                          {"422.jpg", {"-pix_fmt", "yuvj422p"}},
                          {"444.jpg", {"-pix_fmt", "yuvj444p"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(jpegfix::MakeStill(dir, c.name, "333x127", c.options).empty());
        const std::string path = dir.file(c.name);
        Reference ref;
        ASSERT_TRUE(Djpeg(path, &ref));
        // Colour space 13 at 8 bits is decoded as BGRA (6).
        for (auto space : {SXMediaPlayerEnums::COLORSPACE_BGRA, SXMediaPlayerEnums::COLORSPACE_YUV422_PACKED_YUYV}) {
            SXMediaPlayerImage image;
            ASSERT_EQ(JPEG::ReadImage(path, space, SXMediaPlayerEnums::BITDEPTH_8, SXMediaPlayerEnums::RESOLUTION_FULL,
                                      &image),
                      ERROR_OKAY);
            SXMediaPlayerEnums::ColorSpace got = SXMediaPlayerEnums::COLORSPACE_NONE;
            image.GetColorSpace(&got);
            EXPECT_EQ(got, SXMediaPlayerEnums::COLORSPACE_BGRA);
            EXPECT_TRUE(SameAsDjpeg(image, ref, false));
        }
        SXMediaPlayerImage deep;
        ASSERT_EQ(JPEG::ReadImage(path, SXMediaPlayerEnums::COLORSPACE_RGB_ALPHA_LAST, SXMediaPlayerEnums::BITDEPTH_16,
                                  SXMediaPlayerEnums::RESOLUTION_FULL, &deep),
                  ERROR_OKAY);
        EXPECT_TRUE(SameAsDjpeg(deep, ref, true));
    }
}

TEST(JPEGImporter, FailuresLeaveTheImageBlack) {
    if (!HaveTools())
        GTEST_SKIP() << "ffmpeg or djpeg is not installed";
    kt::TempDir dir;
    const std::string still = jpegfix::MakeStill(dir, "still.jpg", "96x64");
    const std::string path = dir.file("still.jpg");
    ASSERT_TRUE(kt::writeFile(dir.file("truncated.jpg"), still.substr(0, still.size() * 2 / 3)));
    ASSERT_TRUE(kt::writeFile(dir.file("empty.jpg"), ""));
    ASSERT_TRUE(kt::writeFile(dir.file("text.jpg"), "not a picture at all"));
    namespace E = SXMediaPlayerEnums;
    struct Case {
        const char* name;
        std::string file;
        E::ColorSpace space;
        E::BitDepth depth;
        E::Resolution resolution;
        Type code;
    };
    const Case cases[] = {
        {"16 bits of colour space 6", path, E::COLORSPACE_BGRA, E::BITDEPTH_16, E::RESOLUTION_FULL, ERROR_INVALID_ARG},
        {"8 bits of colour space 3", path, E::COLORSPACE_RGBA, E::BITDEPTH_8, E::RESOLUTION_FULL, ERROR_INVALID_ARG},
        {"10 bits", path, E::COLORSPACE_BGRA, E::BITDEPTH_10, E::RESOLUTION_FULL, ERROR_INVALID_ARG},
        {"truncated", dir.file("truncated.jpg"), E::COLORSPACE_BGRA, E::BITDEPTH_8, E::RESOLUTION_FULL, ERROR_FILE_IO},
        {"empty", dir.file("empty.jpg"), E::COLORSPACE_BGRA, E::BITDEPTH_8, E::RESOLUTION_FULL, ERROR_FILE_IO},
        {"missing", dir.file("missing.jpg"), E::COLORSPACE_BGRA, E::BITDEPTH_8, E::RESOLUTION_FULL, ERROR_FILE_IO},
        {"not a JPEG", dir.file("text.jpg"), E::COLORSPACE_BGRA, E::BITDEPTH_8, E::RESOLUTION_FULL, ERROR_FILE_IO},
        {"no screennail", path, E::COLORSPACE_BGRA, E::BITDEPTH_8, E::RESOLUTION_SCREENNAIL, ERROR_OP_FAILED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SXMediaPlayerImage image;
        ASSERT_EQ(image.Alloc(8, 8, E::COLORSPACE_BGRA, E::BITDEPTH_8, 1), ERROR_OKAY);
        ASSERT_EQ(image.FillWithNormalizedRGB(1, 1, 1, 1), ERROR_OKAY);
        EXPECT_EQ(JPEG::ReadImage(c.file, c.space, c.depth, c.resolution, &image), c.code);
        EXPECT_TRUE(AllZero(image));
    }
    SXMediaPlayerImage image;
    EXPECT_EQ(JPEG::ReadImage(path, E::COLORSPACE_BGRA, E::BITDEPTH_8, E::RESOLUTION_HALF, &image), ERROR_INVALID_ARG);
    EXPECT_EQ(JPEG::ReadImage(path, E::COLORSPACE_BGRA, E::BITDEPTH_8, E::RESOLUTION_FULL, nullptr), ERROR_INVALID_ARG);
    EXPECT_TRUE(JPEG::SupportsFourcc(0x6A706567));
    EXPECT_FALSE(JPEG::SupportsFourcc(0x6765706A));
}

// A maker's still of the firmware with the screennail laid out either way,
// around the ffmpeg bytes of the full image and of the screennail.
std::string MakeCameraStill(const kt::TempDir& dir, const std::string& main, const std::string& nail, bool mpf) {
    const std::string exif = ExifBuilder(true)
                                 .Ascii(ExifBuilder::kIFD0, 271, "Kavro")
                                 .Ascii(ExifBuilder::kIFD0, 305, mpf ? "ZP4.01.00" : "ZP3.02.00")
                                 .Segment();
    const std::string path = dir.file(mpf ? "camera_mpf.jpg" : "camera_app2.jpg");
    kt::writeFile(path, mpf ? jpegfix::WithMPFScreennail(main, exif, nail)
                            : jpegfix::InsertAfterSOI(main, exif + jpegfix::APP2Parts(nail, 2000)));
    return path;
}

TEST(JPEGImporter, ScreennailDecodesAsItsOwnFile) {
    if (!HaveTools())
        GTEST_SKIP() << "ffmpeg or djpeg is not installed";
    kt::TempDir dir;
    const std::string main = jpegfix::MakeStill(dir, "main.jpg", "640x480", {}, "cellauto");
    const std::string nail = jpegfix::MakeStill(dir, "nail.jpg", "160x120");
    Reference ref;
    ASSERT_TRUE(Djpeg(dir.file("nail.jpg"), &ref));
    for (bool mpf : {false, true}) {
        SCOPED_TRACE(mpf ? "MPF" : "APP2");
        const std::string path = MakeCameraStill(dir, main, nail, mpf);
        SXMediaPlayerImage image;
        ASSERT_EQ(JPEG::ReadImage(path, SXMediaPlayerEnums::COLORSPACE_BGRA, SXMediaPlayerEnums::BITDEPTH_8,
                                  SXMediaPlayerEnums::RESOLUTION_SCREENNAIL, &image),
                  ERROR_OKAY);
        EXPECT_TRUE(SameAsDjpeg(image, ref, false));

        // The importer manager reports the screennail's size with the file's.
        SXMediaPlayerFileInfoVideoEx info;
        ASSERT_EQ(SXMediaPlayerImporterManager::GetFileInfoEx(path, &info), ERROR_OKAY);
        EXPECT_EQ(info.frameWidth, 640u);
        EXPECT_EQ(info.frameHeight, 480u);
        EXPECT_EQ(info.screennailWidth, 160u);
        EXPECT_EQ(info.screennailHeight, 120u);
        EXPECT_TRUE(info.screennailFound);
        EXPECT_EQ(info.codecFourCC, SXMediaPlayerFourCC::kJPEG);

        SXMediaPlayerImageManager pool;
        SXMediaPlayerImporterJPEGTurboJPEGAsync importer(&pool, "clip", path);
        ASSERT_TRUE(importer.IsValid());
        EXPECT_TRUE(importer.SupportsNativeMultiResolutionDecoding());
        double vertical = 0, horizontal = 0;
        ASSERT_EQ(
            importer.DeriveScalingFactors(SXMediaPlayerEnums::RESOLUTION_SCREENNAIL, 0.5, 0.25, &vertical, &horizontal),
            ERROR_OKAY);
        EXPECT_DOUBLE_EQ(vertical, 0.5 * 4);
        EXPECT_DOUBLE_EQ(horizontal, 0.25 * 4);
        ASSERT_EQ(importer.DeriveScalingFactors(SXMediaPlayerEnums::RESOLUTION_FULL, 0.5, 0.25, &vertical, &horizontal),
                  ERROR_OKAY);
        EXPECT_DOUBLE_EQ(vertical, 0.5);
    }
    // The camera's usual sizes.
    SXMediaPlayerFileInfoVideoEx info;
    info.frameWidth = 4000;
    info.frameHeight = 3000;
    info.screennailWidth = 1920;
    info.screennailHeight = 1440;
    double vertical = 0, horizontal = 0;
    JPEG::ScreennailScalingFactors(info, SXMediaPlayerEnums::RESOLUTION_SCREENNAIL, 1.0, 1.0, &vertical, &horizontal);
    EXPECT_DOUBLE_EQ(vertical, 3000.0 / 1440.0);
    EXPECT_DOUBLE_EQ(horizontal, 4000.0 / 1920.0);
}

TEST(JPEGImporter, PseudoSyncFillsNodesFromThePool) {
    if (!HaveTools())
        GTEST_SKIP() << "ffmpeg or djpeg is not installed";
    kt::TempDir dir;
    ASSERT_FALSE(jpegfix::MakeStill(dir, "still.jpg", "96x64").empty());
    const std::string path = dir.file("still.jpg");
    Reference ref;
    ASSERT_TRUE(Djpeg(path, &ref));
    SXMediaPlayerImageManager pool;
    SXMediaPlayerImporterJPEGTurboJPEGPseudoSync importer(&pool, "clip", path);
    ASSERT_TRUE(importer.IsValid());
    EXPECT_FALSE(importer.SupportsNativeMultiResolutionDecoding());
    // Nothing posted: no wait.
    EXPECT_EQ(importer.ImportPseudoSyncWait(), ERROR_INVALID_OBJECT);

    const auto bgra = SXMediaPlayerEnums::COLORSPACE_BGRA;
    const auto full = SXMediaPlayerEnums::RESOLUTION_FULL;
    SXMediaPlayerPlayListRenderInfoVisualNodeVideoSync node;
    node.fileName = path;
    node.sourceFrameWidth = 96;
    node.sourceFrameHeight = 64;
    ASSERT_EQ(importer.ImportPseudoSync(&node, bgra, bgra, SXMediaPlayerEnums::BITDEPTH_8, full, true), ERROR_OKAY);
    EXPECT_EQ(importer.ImportPseudoSync(&node, bgra, bgra, SXMediaPlayerEnums::BITDEPTH_8, full, true),
              ERROR_OP_FAILED);
    ASSERT_EQ(importer.ImportPseudoSyncWait(), ERROR_OKAY);
    ASSERT_NE(node.leftEyeImage, nullptr);
    ASSERT_NE(node.rightEyeImage, nullptr);
    EXPECT_TRUE(SameAsDjpeg(*node.leftEyeImage, ref, false));
    EXPECT_TRUE(SameAsDjpeg(*node.rightEyeImage, ref, false));
    EXPECT_EQ(node.rightEyeImage->GetGUID().Get(), node.rightEyeGUID.Get());
    EXPECT_EQ(pool.NumAcquiredImages(), 2u);

    // A node that holds an image already is left alone.
    SXMediaPlayerImage* held = node.leftEyeImage;
    ASSERT_EQ(importer.ImportPseudoSync(&node, bgra, bgra, SXMediaPlayerEnums::BITDEPTH_8, full, false), ERROR_OKAY);
    EXPECT_EQ(importer.ImportPseudoSyncWait(), ERROR_INVALID_ARG);
    EXPECT_EQ(node.leftEyeImage, held);
    ASSERT_EQ(pool.ReleaseImage(node.leftEyeImage), ERROR_OKAY);
    ASSERT_EQ(pool.ReleaseImage(node.rightEyeImage), ERROR_OKAY);
    node.leftEyeImage = node.rightEyeImage = nullptr;

    // The same still again comes from the worker's cache: the file is not
    // read a second time (here it no longer is a JPEG).
    ASSERT_TRUE(kt::writeFile(path, "gone"));
    EXPECT_EQ(importer.CloseAllFiles(), ERROR_OKAY);
    ASSERT_EQ(importer.ImportPseudoSync(&node, bgra, bgra, SXMediaPlayerEnums::BITDEPTH_8, full, false), ERROR_OKAY);
    ASSERT_EQ(importer.ImportPseudoSyncWait(), ERROR_OKAY);
    EXPECT_TRUE(SameAsDjpeg(*node.leftEyeImage, ref, false));
    EXPECT_EQ(node.rightEyeImage, nullptr);
    // Another depth is decoded afresh, and fails; the images go back.
    ASSERT_EQ(pool.ReleaseImage(node.leftEyeImage), ERROR_OKAY);
    node.leftEyeImage = nullptr;
    ASSERT_EQ(importer.ImportPseudoSync(&node, SXMediaPlayerEnums::COLORSPACE_RGB_ALPHA_LAST,
                                        SXMediaPlayerEnums::COLORSPACE_RGB_ALPHA_LAST, SXMediaPlayerEnums::BITDEPTH_16,
                                        full, false),
              ERROR_OKAY);
    EXPECT_EQ(importer.ImportPseudoSyncWait(), ERROR_FILE_IO);
    EXPECT_EQ(node.leftEyeImage, nullptr);
    EXPECT_EQ(pool.NumAcquiredImages(), 0u);

    // An importer of a file that does not read is not running.
    SXMediaPlayerImporterJPEGTurboJPEGPseudoSync broken(&pool, "clip", dir.file("missing.jpg"));
    EXPECT_FALSE(broken.IsValid());
    EXPECT_EQ(broken.ImportPseudoSync(&node, bgra, bgra, SXMediaPlayerEnums::BITDEPTH_8, full, false),
              ERROR_INVALID_OBJECT);
    EXPECT_EQ(broken.ImportPseudoSyncWait(), ERROR_INVALID_OBJECT);
    EXPECT_EQ(broken.CloseAllFiles(), ERROR_INVALID_OBJECT);
}

// Still requests of one clip for the importer manager.
std::vector<SXMediaPlayerPlayListRenderInfoVisualNodeStillImageSet::ImportProperties> StillRequest(
    const SXMediaPlayerCrossPlatformGUID& clip, const std::string& path, bool stereo) {
    SXMediaPlayerPlayListRenderInfoVisualNodeStillImageSet::ImportProperties s;
    s.entryGUID = clip;
    s.fileName = path;
    s.imageFourCC = SXMediaPlayerFourCC::kJPEG;
    s.decodeResolution = SXMediaPlayerEnums::RESOLUTION_FULL;
    s.stereo = stereo;
    return {s};
}

TEST(JPEGImporter, AsyncImporterOfTheManagerHandsImagesBackToThePool) {
    if (!HaveTools())
        GTEST_SKIP() << "ffmpeg or djpeg is not installed";
    kt::TempDir dir;
    ASSERT_FALSE(jpegfix::MakeStill(dir, "a.jpg", "96x64").empty());
    ASSERT_FALSE(jpegfix::MakeStill(dir, "b.jpg", "48x32", {"-pix_fmt", "gray"}).empty());
    Reference ref;
    ASSERT_TRUE(Djpeg(dir.file("a.jpg"), &ref));
    SXMediaPlayerImageManager pool;
    SXMediaPlayerSampleBufferManager samples;
    SXMediaPlayerImporterManager manager(&pool, &samples, SXMediaPlayerEnums::RENDERQUALITY_PLAYBACK);
    ASSERT_EQ(manager.StartUpAsync(), ERROR_OKAY);

    // A stereo still: both eyes are decoded (the right a copy) and, with no
    // renderer to take them, go back to the pool with their pixels.
    const SXMediaPlayerCrossPlatformGUID a, b;
    auto request = StillRequest(a, dir.file("a.jpg"), true);
    ASSERT_EQ(manager.QueueImportRequests(request), ERROR_OKAY);
    ASSERT_EQ(manager.Pump(1), ERROR_OKAY);
    ASSERT_TRUE(kt::eventually([&] { return pool.NumAvailableImages() == 2 && pool.NumAcquiredImages() == 0; }, 30000));
    EXPECT_TRUE(manager.HasAsyncImporter(a.Get()));
    for (int eye = 0; eye < 2; ++eye) {
        SXMediaPlayerImage* image = nullptr;
        ASSERT_EQ(pool.AcquireAvailableImage(&image, 96, 64), ERROR_OKAY);
        EXPECT_TRUE(SameAsDjpeg(*image, ref, false));
    }
    EXPECT_EQ(pool.NumAvailableImages(), 0u);

    // Requests of another clip retire the first clip's idle importer after
    // 50 of them (one visual track).
    for (int i = 0; i < 51; ++i) {
        auto other = StillRequest(b, dir.file("b.jpg"), false);
        other[0].playListFrameIndex = static_cast<unsigned int>(i + 1);
        ASSERT_EQ(manager.QueueImportRequests(other), ERROR_OKAY);
        ASSERT_EQ(manager.Pump(1), ERROR_OKAY);
    }
    ASSERT_TRUE(kt::eventually([&] { return !manager.HasAsyncImporter(a.Get()); }, 30000));
    EXPECT_TRUE(manager.HasAsyncImporter(b.Get()));
    ASSERT_EQ(manager.ShutDownAsync(true), ERROR_OKAY);
}

// A renderer whose pool is a real image pool and whose image originator
// keeps what it is given and counts its wake-ups.
class OriginatorRenderer : public SXMediaPlayerRendererVisual {
public:
    OriginatorRenderer() : SXMediaPlayerRendererVisual(SXMediaPlayerEnums::RENDERQUALITY_PLAYBACK, false) {}
    Type AcquireAvailableImage(SXMediaPlayerImage** image, unsigned int width, unsigned int height) override {
        return pool.AcquireAvailableImage(image, width, height);
    }
    Type ReleaseImage(SXMediaPlayerImage* image) override { return pool.ReleaseImage(image); }
    Type QueueImageOnRenderPipelineImageOriginator(SXMediaPlayerImage* image) override {
        std::lock_guard<std::mutex> guard(lock);
        queued.push_back(image);
        return ERROR_OKAY;
    }
    Type PumpRenderPipelineImageOriginator(unsigned int count) override {
        std::lock_guard<std::mutex> guard(lock);
        pumps += count;
        return ERROR_OKAY;
    }
    size_t Pumps() {
        std::lock_guard<std::mutex> guard(lock);
        return pumps;
    }

    SXMediaPlayerImageManager pool;
    std::mutex lock;
    std::vector<SXMediaPlayerImage*> queued;  // guarded by lock
    size_t pumps = 0;                         // guarded by lock
};

TEST(JPEGImporter, AsyncStereoReachesTheImageOriginatorWithOnePumpPerImage) {
    if (!HaveTools())
        GTEST_SKIP() << "ffmpeg or djpeg is not installed";
    kt::TempDir dir;
    ASSERT_FALSE(jpegfix::MakeStill(dir, "a.jpg", "96x64").empty());
    Reference ref;
    ASSERT_TRUE(Djpeg(dir.file("a.jpg"), &ref));
    OriginatorRenderer renderer;
    SXMediaPlayerImporterJPEGTurboJPEGAsync importer(&renderer, "clip", dir.file("a.jpg"));
    ASSERT_EQ(importer.StartUpAsync(), ERROR_OKAY);
    SXMediaPlayerImporter::ImportProperties request;
    request.fileName = dir.file("a.jpg");
    request.decodeResolution = SXMediaPlayerEnums::RESOLUTION_FULL;
    request.stereo = true;
    request.sourceFrameIndex = 7;
    ASSERT_EQ(importer.QueueImportRequest(request), ERROR_OKAY);
    ASSERT_EQ(importer.Pump(1), ERROR_OKAY);
    ASSERT_TRUE(kt::eventually([&] { return renderer.Pumps() == 2; }, 30000));
    ASSERT_EQ(importer.ShutDownAsync(true), ERROR_OKAY);
    ASSERT_EQ(renderer.queued.size(), 2u);
    // The right eye first, then the left, both with the still's pixels.
    EXPECT_EQ(renderer.queued[0]->GetGUID().Get(), request.rightEyeGUID.Get());
    EXPECT_EQ(renderer.queued[1]->GetGUID().Get(), request.leftEyeGUID.Get());
    unsigned int index = 0;
    static_cast<SXMediaPlayerImageAsyncPipeline*>(renderer.queued[0])->GetPlayListIndex(&index);
    EXPECT_EQ(index, 7u);
    for (SXMediaPlayerImage* image : renderer.queued) {
        EXPECT_TRUE(SameAsDjpeg(*image, ref, false));
        EXPECT_EQ(renderer.pool.ReleaseImage(image), ERROR_OKAY);
    }
}

TEST(JPEGImporter, AsyncControlOperations) {
    if (!HaveTools())
        GTEST_SKIP() << "ffmpeg or djpeg is not installed";
    kt::TempDir dir;
    ASSERT_FALSE(jpegfix::MakeStill(dir, "a.jpg", "96x64").empty());
    SXMediaPlayerImageManager pool;
    SXMediaPlayerImporterJPEGTurboJPEGAsync importer(&pool, "clip", dir.file("a.jpg"));
    ASSERT_TRUE(importer.IsValid());
    SXMediaPlayerImporter::ImportProperties request;
    request.fileName = dir.file("a.jpg");
    request.decodeResolution = SXMediaPlayerEnums::RESOLUTION_FULL;
    EXPECT_EQ(importer.QueueImportRequest(request), ERROR_THREAD_NOT_RUNNING);
    EXPECT_FALSE(importer.Busy());
    ASSERT_EQ(importer.StartUpAsync(), ERROR_OKAY);
    EXPECT_EQ(importer.StartUpAsync(), ERROR_ALREADY_ASYNC);

    // A cancelled request is never decoded.
    ASSERT_EQ(importer.QueueImportRequest(request), ERROR_OKAY);
    EXPECT_EQ(importer.QueueImportRequest(request), ERROR_OP_FAILED);  // its key is queued
    EXPECT_TRUE(importer.Busy());
    ASSERT_EQ(importer.Cancel({request.GetKey()}), ERROR_OKAY);
    EXPECT_FALSE(importer.Busy());
    ASSERT_EQ(importer.Pump(1), ERROR_OKAY);

    // One more, decoded and handed back; then shut down without joining,
    // which still joins before the thread's data goes.
    SXMediaPlayerImporter::ImportProperties next;
    next.fileName = dir.file("a.jpg");
    next.decodeResolution = SXMediaPlayerEnums::RESOLUTION_FULL;
    ASSERT_EQ(importer.QueueImportRequest(next), ERROR_OKAY);
    ASSERT_EQ(importer.Pump(1), ERROR_OKAY);
    ASSERT_TRUE(kt::eventually([&] { return !importer.Busy(); }, 30000));
    EXPECT_EQ(pool.NumTrackedImages(), 1u);
    EXPECT_EQ(pool.NumAcquiredImages(), 0u);
    ASSERT_EQ(importer.ShutDownAsync(false), ERROR_OKAY);
    EXPECT_EQ(importer.Busy(), false);
    EXPECT_EQ(importer.Pump(1), ERROR_THREAD_NOT_RUNNING);

    // A file that does not read makes no importer.
    SXMediaPlayerImporterJPEGTurboJPEGAsync broken(&pool, "clip", dir.file("missing.jpg"));
    EXPECT_FALSE(broken.IsValid());
    EXPECT_EQ(broken.StartUpAsync(), ERROR_INVALID_OBJECT);
    SXMediaPlayerImporterManager::AsyncImporterArguments arguments;
    arguments.images = &pool;
    arguments.fileName = dir.file("missing.jpg");
    EXPECT_EQ(SXMediaPlayerImporterJPEGTurboJPEGAsync::Make(arguments), nullptr);
}

}  // namespace

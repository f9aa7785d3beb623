// A still whose compressed picture needs more than a byte per pixel (luma noise
// at quality 100): the writer's compressed data outgrows the room it starts
// with, and the still is still whole: the layout, djpeg's decode against
// ffmpeg's RGB of the frame, and nothing left beside it.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "ExportFixtures.h"
#include "StillChecks.h"
#include "kavro/export/SXMediaPlayerExporter.h"
#include "kavro/export/SXMediaPlayerExporterEncoderFileWriterSingleJPEGTurboJPEG.h"
#include "kavro/render/SXMediaPlayerImage.h"
#include "kavro/render/SXMediaPlayerImageSetAsyncPipeline.h"
#include "kavro/testing/Support.h"

using namespace SXMediaPlayerError;
namespace E = SXMediaPlayerEnums;
namespace T = kavro::testing;

namespace {

constexpr unsigned int kWidth = 320, kHeight = 240;

TEST(JpegLargeStillTest, NoiseNeedingMoreThanABytePerPixelIsWrittenWhole) {
    exporttest::CpuRunMode cpu;
    T::TempHome home;
    T::TempDir dir;
    const std::string bgra = dir.file("noise.bgra"), rgb = dir.file("noise.rgb"), target = dir.file("still.jpg");
    ASSERT_TRUE(T::ffmpeg({"-f", "lavfi", "-i", "gradients=size=320x240:seed=7,format=yuv444p,noise=c0s=60:allf=u",
                           "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "bgra", bgra}));
    ASSERT_TRUE(T::ffmpeg({"-f", "rawvideo", "-pix_fmt", "bgra", "-s", "320x240", "-i", bgra, "-f", "rawvideo",
                           "-pix_fmt", "rgb24", rgb}));
    const std::string pixels = T::readFile(bgra);
    ASSERT_EQ(pixels.size(), size_t(kWidth) * kHeight * 4);
    SXMediaPlayerImage image;
    ASSERT_EQ(image.Alloc(kWidth, kHeight, E::COLORSPACE_BGRA, E::BITDEPTH_8, 1), ERROR_OKAY);
    unsigned int pitch = 0;
    ASSERT_EQ(image.GetPitch(&pitch), ERROR_OKAY);
    for (unsigned int y = 0; y < kHeight; ++y)
        std::memcpy(image.Buffer() + size_t(y) * pitch, pixels.data() + size_t(y) * kWidth * 4, kWidth * 4);

    SXMediaPlayerExporter exporter;
    SXMediaPlayerExporterEncoderFileWriterSingleJPEGTurboJPEG writer;
    ASSERT_EQ(writer.SetExporter(&exporter), ERROR_OKAY);
    ASSERT_EQ(writer.SetFrameDimensions(kWidth, kHeight), ERROR_OKAY);
    ASSERT_EQ(writer.SetFileName(target), ERROR_OKAY);
    auto set = std::make_unique<SXMediaPlayerImageSetAsyncPipeline>();
    set->SetImage(E::IMAGETYPE_FIRST, &image);
    ASSERT_EQ(writer.EncodeAndWrite(set.get(), nullptr, 0), ERROR_OKAY);
    set.release();  // the writer's now

    const std::string bytes = T::readFile(target);
    EXPECT_GT(bytes.size(), size_t(kWidth) * kHeight);
    EXPECT_EQ(stills::LayoutProblem(bytes), "");
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\xFF\xD9");
    unsigned int width = 0, height = 0;
    const std::string decoded = stills::DecodedRgb(target, &width, &height);
    EXPECT_EQ(width, kWidth);
    EXPECT_EQ(height, kHeight);
    EXPECT_GE(stills::Psnr(decoded, T::readFile(rgb)), 40.0);
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        files += entry.path().filename() != "noise.bgra" && entry.path().filename() != "noise.rgb";
    EXPECT_EQ(files, 1u);
}

}  // namespace

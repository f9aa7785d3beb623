// A still whose compressed picture needs more than a byte per pixel (luma noise
// from a fixed seed, at quality 100): the writer's compressed data outgrows the
// room it starts with, and the still is still whole: the layout, djpeg's decode
// against ffmpeg's RGB of the frame (36.3 dB; a cut-off still falls far below),
// and nothing left beside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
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
    // A smooth colour ramp with the same seeded noise on the three channels: the
    // noise lives in luma, which the still keeps at full resolution, so the
    // result is the same on every run.
    std::string noise(size_t(kWidth) * kHeight * 4, '\0');
    uint32_t state = 7;
    for (unsigned int y = 0; y < kHeight; ++y)
        for (unsigned int x = 0; x < kWidth; ++x) {
            state = state * 1664525u + 1013904223u;
            const int grain = int(state >> 24) - 128;
            const int base[3] = {int(x * 255 / kWidth), int(y * 255 / kHeight), 128};
            char* px = &noise[(size_t(y) * kWidth + x) * 4];
            for (int c = 0; c < 3; ++c)
                px[c] = char(std::clamp(base[c] + grain / 2, 0, 255));
            px[3] = char(255);
        }
    ASSERT_TRUE(T::writeFile(bgra, noise));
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
    EXPECT_GE(stills::Psnr(decoded, T::readFile(rgb)), 34.0);
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        files += entry.path().filename() != "noise.bgra" && entry.path().filename() != "noise.rgb";
    EXPECT_EQ(files, 1u);
}

}  // namespace

// The copy of an engine image into the 32-bit RGB image the page objects
// hand out: packed blue-green-red-alpha rows as they stand, other 8-bit
// layouts converted first (the YUV 4:2:0 planes against ffmpeg's BT.709
// conversion of the same bytes), and images the copy cannot read within
// their buffer, or cannot convert, refused.
#include <gtest/gtest.h>

#include <QtGui/QImage>

#include <cstdlib>
#include <string>

#include "kavro/playerplugin/ThumbnailPlayers.h"
#include "kavro/render/SXMediaPlayerImage.h"
#include "kavro/testing/Support.h"

namespace {

namespace T = kavro::testing;
namespace E = SXMediaPlayerEnums;
constexpr unsigned kW = 64, kH = 32;

uint8_t Pattern(unsigned x, unsigned y, unsigned c) {
    return uint8_t(x * 3 + y * 5 + c * 40);
}

TEST(FrameCopy, PackedRowsAreCopiedAndOtherOrdersConverted) {
    for (const E::ColorSpace space : {E::COLORSPACE_BGRA, E::COLORSPACE_RGBA}) {
        SCOPED_TRACE(space == E::COLORSPACE_BGRA ? "BGRA" : "RGBA");
        SXMediaPlayerImage frame;
        ASSERT_EQ(frame.Alloc(kW, kH, space, E::BITDEPTH_8, 1), 0u);
        unsigned pitch = 0;
        ASSERT_EQ(frame.GetPitch(&pitch), 0u);
        for (unsigned y = 0; y < kH; ++y)
            for (unsigned x = 0; x < kW; ++x)
                for (unsigned c = 0; c < 4; ++c)
                    frame.Buffer()[y * pitch + x * 4 + c] = c == 3 ? 255 : Pattern(x, y, c);
        QImage image;
        ASSERT_TRUE(CopyEngineImage(&frame, &image));
        ASSERT_EQ(image.format(), QImage::Format_RGB32);
        ASSERT_EQ(image.width(), int(kW));
        ASSERT_EQ(image.height(), int(kH));
        for (unsigned y = 0; y < kH; ++y)
            for (unsigned x = 0; x < kW; ++x) {
                const QRgb pixel = image.pixel(int(x), int(y));
                // Channels 0..2 are blue, green, red in BGRA, red, green,
                // blue in RGBA.
                const bool bgra = space == E::COLORSPACE_BGRA;
                ASSERT_EQ(qBlue(pixel), Pattern(x, y, bgra ? 0 : 2)) << x << "," << y;
                ASSERT_EQ(qGreen(pixel), Pattern(x, y, 1));
                ASSERT_EQ(qRed(pixel), Pattern(x, y, bgra ? 2 : 0));
            }
    }
}

TEST(FrameCopy, PlanarFramesAreConvertedAsFfmpegConvertsThem) {
    SXMediaPlayerImage frame;
    ASSERT_EQ(frame.Alloc(kW, kH, E::COLORSPACE_YUV420_PLANAR, E::BITDEPTH_8, 0), 0u);
    std::string planes(size_t(kW) * kH * 3 / 2, '\0');
    for (unsigned y = 0; y < kH; ++y)
        for (unsigned x = 0; x < kW; ++x)
            planes[y * kW + x] = char(32 + x * 2 + y);
    for (unsigned i = 0; i < kW * kH / 4; ++i) {
        planes[kW * kH + i] = char(110 + i % 16);
        planes[kW * kH * 5 / 4 + i] = char(140 - i % 16);
    }
    std::copy(planes.begin(), planes.end(), frame.Buffer());
    QImage image;
    ASSERT_TRUE(CopyEngineImage(&frame, &image));
    ASSERT_EQ(image.width(), int(kW));

    T::TempDir dir;
    ASSERT_TRUE(T::writeFile(dir.file("in.yuv"), planes));
    ASSERT_TRUE(T::ffmpeg({"-f", "rawvideo", "-pix_fmt", "yuv420p", "-s", "64x32", "-i", dir.file("in.yuv"), "-vf",
                           "scale=in_color_matrix=bt709:in_range=tv:flags=neighbor+accurate_rnd+full_chroma_int", "-f",
                           "rawvideo", "-pix_fmt", "bgra", dir.file("out.bgra")}));
    const std::string want = T::readFile(dir.file("out.bgra"));
    ASSERT_EQ(want.size(), size_t(kW) * kH * 4);
    int largest = 0;
    for (unsigned y = 0; y < kH; ++y)
        for (unsigned x = 0; x < kW * 4; ++x)
            if (x % 4 != 3)
                largest = std::max(largest, std::abs(int(image.constScanLine(int(y))[x]) -
                                                     int(uint8_t(want[(size_t(y) * kW) * 4 + x]))));
    EXPECT_LE(largest, 3);
}

TEST(FrameCopy, DeepShortAndEmptyImagesAreRefused) {
    QImage image(2, 2, QImage::Format_RGB32);
    image.fill(Qt::red);
    // 16-bit samples: no 8-bit copy of them exists.
    SXMediaPlayerImage deep;
    ASSERT_EQ(deep.Alloc(kW, kH, E::COLORSPACE_BGRA, E::BITDEPTH_16, 1), 0u);
    EXPECT_FALSE(CopyEngineImage(&deep, &image));
    // A description larger than the buffer: its rows are not all there.
    SXMediaPlayerImage shortBuffer;
    ASSERT_EQ(shortBuffer.Alloc(16, 16, E::COLORSPACE_BGRA, E::BITDEPTH_8, 1), 0u);
    ASSERT_EQ(shortBuffer.setIntrinsics(kW, kH, E::COLORSPACE_BGRA, E::BITDEPTH_8, 1), 0u);
    EXPECT_FALSE(CopyEngineImage(&shortBuffer, &image));
    SXMediaPlayerImage empty;
    EXPECT_FALSE(CopyEngineImage(&empty, &image));
    EXPECT_FALSE(CopyEngineImage(nullptr, &image));
    // The caller's image is left as it was.
    EXPECT_EQ(image.size(), QSize(2, 2));
    EXPECT_EQ(image.pixel(0, 0), QColor(Qt::red).rgb());
}

}  // namespace

// Picture files: ffmpeg's pictures of every format decoded and compared with
// ffmpeg's own decode to BGRA (premultiplied here), sizes from headers held
// to the bounds, partial files, and pictures drawn plain, scaled, faded and
// turned.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Frame.h"
#include "kavro/testing/Support.h"

using namespace Kinetra;
using kavro::testing::TempDir;
using overlay_test::Frame;

namespace {

// A test picture with a horizontal alpha ramp over testsrc2's colours.
const char* const kSource = "testsrc2=s=37x23,format=rgba,geq=r='r(X,Y)':g='g(X,Y)':b='b(X,Y)':a='X*7'";
const char* const kOpaqueSource = "testsrc2=s=37x23,format=rgb24";

const Bitmap& PixelsOf(const std::shared_ptr<Image>& image) {
    return static_cast<const ImageSkia&>(*image).bitmap();
}

// ffmpeg's decode of the file as BGRA rows, premultiplied.
std::vector<uint8_t> FfmpegBgra(const TempDir& dir, const std::string& file) {
    const std::string raw = dir.file("reference.raw");
    EXPECT_TRUE(kavro::testing::ffmpeg({"-i", file, "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "bgra", raw}));
    const std::string bytes = kavro::testing::readFile(raw);
    std::vector<uint8_t> out(bytes.begin(), bytes.end());
    for (size_t i = 0; i + 3 < out.size(); i += 4) {
        for (int c = 0; c < 3; ++c) {
            out[i + c] = static_cast<uint8_t>((out[i + c] * out[i + 3] + 127) / 255);
        }
    }
    return out;
}

// Whether the bitmap equals the reference rows within `tolerance`; `where`
// names the first difference.
bool SameWithin(const Bitmap& bitmap, const std::vector<uint8_t>& reference, int tolerance, std::string* where) {
    const size_t row = size_t(bitmap.width()) * 4;
    if (reference.size() != row * bitmap.height()) {
        *where = "size " + std::to_string(reference.size());
        return false;
    }
    for (int y = 0; y < bitmap.height(); ++y) {
        for (size_t i = 0; i < row; ++i) {
            const int got = bitmap.pixels()[y * bitmap.rowBytes() + i], want = reference[y * row + i];
            if (std::abs(got - want) > tolerance) {
                *where = "x " + std::to_string(i / 4) + " y " + std::to_string(y) + " byte " + std::to_string(i % 4) +
                         ": " + std::to_string(got) + " against " + std::to_string(want);
                return false;
            }
        }
    }
    return true;
}

TEST(Pictures, EveryFormatEqualsFfmpegsDecode) {
    TempDir dir;
    struct Case {
        const char* file;
        const char* source;
        std::vector<std::string> args;
        int tolerance = 1;
    } cases[] = {
        {"alpha.png", kSource, {"-pix_fmt", "rgba"}},
        {"deep.png", kSource, {"-pix_fmt", "rgba64be"}},
        {"grey.png", kOpaqueSource, {"-pix_fmt", "gray"}},
        {"palette.png", kOpaqueSource, {"-pix_fmt", "pal8"}},
        // ffmpeg's YCbCr to RGB conversion rounds apart from libjpeg's by up
        // to 2 (with any of its IDCTs and scaler flags).
        {"still.jpg", kOpaqueSource, {"-pix_fmt", "yuvj444p", "-q:v", "2"}, 2},
        {"lossless.webp", kSource, {"-c:v", "libwebp", "-lossless", "1", "-pix_fmt", "bgra"}},
        {"palette.gif", kOpaqueSource, {"-pix_fmt", "pal8"}},
        {"alpha.bmp", kSource, {"-pix_fmt", "bgra"}},
        {"rgb.bmp", kOpaqueSource, {"-pix_fmt", "bgr24"}},
        {"565.bmp", kOpaqueSource, {"-pix_fmt", "rgb565le"}},
        {"555.bmp", kOpaqueSource, {"-pix_fmt", "rgb555le"}},
        {"palette.bmp", kOpaqueSource, {"-pix_fmt", "pal8"}},
        {"mono.bmp", kOpaqueSource, {"-pix_fmt", "monob"}},
        {"icon.ico", kSource, {"-pix_fmt", "bgra", "-f", "ico"}},
        {"png.ico", kSource, {"-pix_fmt", "rgba", "-c:v", "png", "-f", "ico"}},
        {"transparent.gif",
         "testsrc2=s=37x23:d=0.04,format=rgba,geq=r='r(X,Y)':g='g(X,Y)':b='b(X,Y)':a='if(gt(X,18),255,0)'",
         {"-vf", "split[a][b];[a]palettegen=reserve_transparent=1[p];[b][p]paletteuse=alpha_threshold=128"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string file = dir.file(c.file);
        std::vector<std::string> args{"-f", "lavfi", "-i", c.source, "-frames:v", "1"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back(file);
        ASSERT_TRUE(kavro::testing::ffmpeg(args));
        auto image = GraphicsFactory::CreateBitmap(file, false);
        ASSERT_EQ(image->getWidth(), 37);
        ASSERT_EQ(image->getHeight(), 23);
        std::string where;
        EXPECT_TRUE(SameWithin(PixelsOf(image), FfmpegBgra(dir, file), c.tolerance, &where)) << where;
    }
}

std::string Le32(uint32_t v) {
    return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}
std::string Le16(uint32_t v) {
    return std::string{char(v), char(v >> 8)};
}

// A bitmap file: the headers for width x height at `bits` a pixel with the
// compression given, a palette of `colours` entries, then the data.
std::string BmpFile(int32_t width, int32_t height, int bits, uint32_t compression, int colours,
                    const std::string& data) {
    std::string palette;
    for (int i = 0; i < colours; ++i)
        palette += std::string{char(40 * i), char(255 - 30 * i), char(17 * i), 0};
    const uint32_t offset = 54 + uint32_t(palette.size());
    return "BM" + Le32(offset + uint32_t(data.size())) + Le32(0) + Le32(offset) + Le32(40) + Le32(uint32_t(width)) +
           Le32(uint32_t(height)) + Le16(1) + Le16(uint32_t(bits)) + Le32(compression) + Le32(uint32_t(data.size())) +
           Le32(0) + Le32(0) + Le32(uint32_t(colours)) + Le32(0) + palette + data;
}

TEST(Pictures, RunLengthBitmapsEqualFfmpegsDecode) {
    TempDir dir;
    struct Case {
        const char* file;
        std::string bytes;
    } cases[] = {
        // 6 x 3, rows bottom-up: a run, a literal run of three (padded), a
        // run of the rest, end of line; a whole-row run; two literal
        // runs; end of bitmap.
        {"rle8.bmp", BmpFile(6, 3, 8, 1, 5,
                             std::string("\x02\x01\x00\x03\x02\x03\x04\x00\x01\x00\x00\x00"
                                         "\x06\x03\x00\x00"
                                         "\x00\x04\x01\x02\x03\x04\x02\x00\x00\x00\x00\x01",
                                         28))},
        // The same picture with two pixels a byte.
        {"rle4.bmp", BmpFile(6, 3, 4, 2, 5,
                             std::string("\x02\x11\x00\x03\x23\x40\x01\x00\x00\x00"
                                         "\x06\x33\x00\x00"
                                         "\x00\x04\x12\x34\x02\x00\x00\x00\x00\x01",
                                         24))},
        // 4 bits a pixel, uncompressed: rows of 4 bytes.
        {"four.bmp", BmpFile(5, 2, 4, 0, 5, std::string("\x01\x23\x40\x00\x43\x21\x00\x00", 8))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string file = dir.file(c.file);
        ASSERT_TRUE(kavro::testing::writeFile(file, c.bytes));
        Bitmap bitmap;
        EXPECT_TRUE(decode_file(file, bitmap, ColorType::BGRA_8888));
        std::string where;
        EXPECT_TRUE(SameWithin(bitmap, FfmpegBgra(dir, file), 0, &where)) << where;
    }
}

TEST(Pictures, ColourOrderSwitchExchangesDecodedBytes) {
    TempDir dir;
    const std::string file = dir.file("a.png");
    ASSERT_TRUE(kavro::testing::ffmpeg({"-f", "lavfi", "-i", kSource, "-frames:v", "1", "-pix_fmt", "rgba", file}));
    auto plain = GraphicsFactory::CreateBitmap(file, false);
    GraphicsFactory::Initialize(true);
    auto swapped = GraphicsFactory::CreateBitmap(file, false);
    GraphicsFactory::Initialize(false);
    const Bitmap &a = PixelsOf(plain), &b = PixelsOf(swapped);
    for (size_t i = 0; i < size_t(a.width()) * 4; i += 4) {
        ASSERT_EQ(a.pixels()[i], b.pixels()[i + 2]);
        ASSERT_EQ(a.pixels()[i + 1], b.pixels()[i + 1]);
        ASSERT_EQ(a.pixels()[i + 2], b.pixels()[i]);
    }
}

TEST(Pictures, WirelessBitmap) {
    TempDir dir;
    // 10 by 3: rows of two bytes, 1 is white.
    const std::string bytes("\x00\x00\x0a\x03\xff\xc0\x55\x40\x00\x00", 10);
    ASSERT_TRUE(kavro::testing::writeFile(dir.file("a.wbmp"), bytes));
    auto image = GraphicsFactory::CreateBitmap(dir.file("a.wbmp"), false);
    ASSERT_EQ(image->getWidth(), 10);
    ASSERT_EQ(image->getHeight(), 3);
    const Bitmap& b = PixelsOf(image);
    const char* rows[] = {"1111111111", "0101010101", "0000000000"};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 10; ++x) {
            const uint8_t* p = b.pixels() + y * b.rowBytes() + x * 4;
            EXPECT_EQ(p[0], rows[y][x] == '1' ? 255 : 0) << x << "," << y;
            EXPECT_EQ(p[3], 255);
        }
}

// A 24-bit bitmap file header and info header for width x height.
std::string BmpHeader(int32_t width, int32_t height) {
    return "BM" + Le32(0) + Le32(0) + Le32(54) + Le32(40) + Le32(uint32_t(width)) + Le32(uint32_t(height)) + Le16(1) +
           Le16(24) + Le32(0) + Le32(0) + Le32(0) + Le32(0) + Le32(0) + Le32(0);
}

uint32_t Crc32(const std::string& bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : bytes) {
        crc ^= c;
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}
std::string Be32(uint32_t v) {
    return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}
std::string PngHeader(uint32_t width, uint32_t height) {
    const std::string ihdr = "IHDR" + Be32(width) + Be32(height) + std::string("\x08\x06\x00\x00\x00", 5);
    return std::string("\x89PNG\r\n\x1a\n", 8) + Be32(13) + ihdr + Be32(Crc32(ihdr));
}

TEST(Pictures, UnreadableOrOversizedFilesGiveTheEmptyImage) {
    TempDir dir;
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    struct Case {
        const char* name;
        std::string bytes;  // not written for the missing file
    } cases[] = {
        {"missing", ""},
        {"unknown.bin", "not a picture at all"},
        {"huge.bmp", BmpHeader(20000, 10) + std::string(64, '\0')},
        {"area.bmp", BmpHeader(16384, 16384) + std::string(64, '\0')},
        {"negative.bmp", BmpHeader(-4, 4) + std::string(64, '\0')},
        {"lowest.bmp", BmpHeader(4, INT32_MIN) + std::string(64, '\0')},
        {"huge.png", PngHeader(100000, 1)},
        {"area.png", PngHeader(16384, 16384)},
        {"huge.gif", std::string("GIF89a\xff\xff\xff\xff\x00\x00\x00", 13)},
        {"huge.wbmp", std::string("\x00\x00\x8f\xff\xff\xff\x7f\x01", 8)},
        {"camera.dng", std::string("II*\0\x08\0\0\0", 8)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (std::string(c.name) != "missing") {
            ASSERT_TRUE(kavro::testing::writeFile(dir.file(c.name), c.bytes));
        }
        auto image = GraphicsFactory::CreateBitmap(dir.file(c.name), false);
        EXPECT_EQ(image->getWidth(), 0);
        EXPECT_EQ(image->getHeight(), 0);
        Frame frame(4, 4);
        frame.g().DrawImage(image, 0, 0, nullptr);  // draws nothing
    }
    // A FIFO nobody writes to and a folder: refused at once.
    EXPECT_EQ(GraphicsFactory::CreateBitmap(dir.file("fifo"), false)->getWidth(), 0);
    EXPECT_EQ(GraphicsFactory::CreateBitmap(dir.path(), false)->getWidth(), 0);
}

// An icon whose first entries claim PNG sizes no PNG can have (the product
// of the first two overflows a signed 64-bit number; the next is larger than
// the real picture): they are passed over and the real picture, ffmpeg's,
// is decoded. The crafted icon alone gives the empty image.
TEST(Pictures, IconEntriesWithImpossiblePngSizesArePassedOver) {
    TempDir dir;
    const std::string made = dir.file("made.ico");
    ASSERT_TRUE(kavro::testing::ffmpeg(
        {"-f", "lavfi", "-i", kSource, "-frames:v", "1", "-pix_fmt", "rgba", "-c:v", "png", "-f", "ico", made}));
    const std::string icon = kavro::testing::readFile(made);
    ASSERT_GE(icon.size(), 22u);
    const auto le32 = [&](size_t at) {
        return uint32_t(uint8_t(icon[at])) | uint32_t(uint8_t(icon[at + 1])) << 8 |
               uint32_t(uint8_t(icon[at + 2])) << 16 | uint32_t(uint8_t(icon[at + 3])) << 24;
    };
    const std::string png = icon.substr(le32(18), le32(14));
    const std::vector<std::string> pictures{PngHeader(0xBCBCBCBCu, 0xD2FF00FCu), PngHeader(0x80000001u, 2),
                                            PngHeader(0, 40), png};
    std::string directory = Le16(0) + Le16(1) + Le16(uint32_t(pictures.size())), data;
    const uint32_t first = 6 + 16 * uint32_t(pictures.size());
    for (const std::string& picture : pictures) {
        directory += std::string(8, '\0') + Le32(uint32_t(picture.size())) + Le32(first + uint32_t(data.size()));
        data += picture;
    }
    const std::string file = dir.file("crafted.ico");
    ASSERT_TRUE(kavro::testing::writeFile(file, directory + data));
    auto image = GraphicsFactory::CreateBitmap(file, false);
    ASSERT_EQ(image->getWidth(), 37);
    ASSERT_EQ(image->getHeight(), 23);
    std::string where;
    EXPECT_TRUE(SameWithin(PixelsOf(image), FfmpegBgra(dir, made), 1, &where)) << where;

    const std::string hex =
        "0000010001001810000001002000660600001600000089504e470d0a1a0a00bcbcbcbcbcbcbcbcbcbcbcd2ff00fc";
    std::string bytes;
    for (size_t i = 0; i < hex.size(); i += 2)
        bytes += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    ASSERT_EQ(bytes.size(), 46u);
    const std::string crafted = dir.file("overflow.ico");
    ASSERT_TRUE(kavro::testing::writeFile(crafted, bytes));
    EXPECT_EQ(GraphicsFactory::CreateBitmap(crafted, false)->getWidth(), 0);
}

TEST(Pictures, AFileThatEndsEarlyKeepsItsSize) {
    TempDir dir;
    for (const char* name : {"cut.bmp", "cut.png", "cut.gif", "cut.jpg"}) {
        SCOPED_TRACE(name);
        const std::string whole = dir.file(std::string("whole-") + name);
        ASSERT_TRUE(kavro::testing::ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=64x48", "-frames:v", "1", whole}));
        const std::string bytes = kavro::testing::readFile(whole);
        ASSERT_TRUE(kavro::testing::writeFile(dir.file(name), bytes.substr(0, bytes.size() * 2 / 3)));
        Bitmap bitmap;
        EXPECT_FALSE(decode_file(dir.file(name), bitmap, ColorType::BGRA_8888));
        EXPECT_EQ(bitmap.width(), 64);
        EXPECT_EQ(bitmap.height(), 48);
        EXPECT_TRUE(decode_file(whole, bitmap, ColorType::BGRA_8888));
    }
}

// An opaque picture of width x height: white, with one red pixel.
std::shared_ptr<Image> Picture(int width, int height, int redX, int redY) {
    auto image = GraphicsFactory::CreateBitmap(double(width), double(height), PixelFormatDefault);
    auto g = GraphicsFactory::CreateGraphics(image);
    g->Clear(Color::White);
    g->FillRectangle(GraphicsFactory::CreateSolidBrush(Color::Red), float(redX), float(redY), 1, 1);
    return image;
}

TEST(DrawImage, PlainScaledAndFaded) {
    auto picture = Picture(8, 4, 3, 1);
    {
        // Unscaled, and at its own size: the pixels as they are, even at a
        // fractional position.
        Frame a(20, 10), b(20, 10);
        a.g().DrawImage(picture, 5, 3, nullptr);
        b.g().DrawImage(picture, 5.3f, 3.2f, 8, 4, GraphicsFactory::CreateImageAttributes(1));
        a.finish();
        b.finish();
        EXPECT_EQ(a.bytes(), b.bytes());
        EXPECT_EQ(a.at(8, 4).r, 255);
        EXPECT_EQ(a.at(8, 4).g, 0);
        EXPECT_EQ(a.at(9, 4).g, 255);
        EXPECT_EQ(a.area(), 32);
    }
    {
        // Twice the size: filtered (the red pixel blurs into its neighbours),
        // and sampling stops at the picture's edges.
        Frame frame(20, 10);
        frame.g().DrawImage(picture, 0, 0, 16, 8, nullptr);
        frame.finish();
        EXPECT_NEAR(frame.area(), 16 * 8, 0.01);
        EXPECT_EQ(frame.at(15, 7).a, 255);
        EXPECT_EQ(frame.at(16, 7).a, 0);
        const auto edge = frame.at(5, 2);
        EXPECT_GT(edge.g, 0);
        EXPECT_LT(edge.g, 255);
    }
    for (float opacity : {0.5f, 0.0f, 1.5f, -2.0f}) {
        SCOPED_TRACE(opacity);
        Frame frame(20, 10);
        frame.g().DrawImage(picture, 0, 0, GraphicsFactory::CreateImageAttributes(opacity));
        frame.finish();
        const int alpha = opacity == 0.5f ? 128 : opacity > 1 ? 255 : 0;
        EXPECT_EQ(frame.at(0, 0).a, alpha);
    }
}

TEST(DrawImage, TurnedAboutThePivot) {
    {
        // The picture's centre as pivot: the centroid lands on (x, y).
        Frame frame(100, 100);
        auto picture = Picture(20, 10, 0, 0);
        frame.g().DrawRotatedImage(picture, 50, 50, 10, 5, 30, nullptr);
        frame.finish();
        double cx = 0, cy = 0;
        frame.centroid(&cx, &cy);
        EXPECT_NEAR(cx, 50, 0.2);
        EXPECT_NEAR(cy, 50, 0.2);
        EXPECT_NEAR(frame.area(), 200, 2);
    }
    {
        // A quarter turn clockwise about the corner: (15.5, 5.5) goes to
        // (50 - 5.5, 50 + 15.5).
        Frame frame(100, 100);
        frame.g().DrawRotatedImage(Picture(20, 10, 15, 5), 50, 50, 0, 0, 90, nullptr);
        frame.finish();
        EXPECT_EQ(frame.at(44, 65).g, 0);
        EXPECT_EQ(frame.at(44, 65).r, 255);
        EXPECT_EQ(frame.ink().left, 40);
        EXPECT_EQ(frame.ink().bottom, 70);
    }
}

}  // namespace

// The player image over ffmpeg-made frames: thin and deep pixels, crops
// against ffmpeg's crop filter, bit depths and maximize.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "PlayerTestSupport.h"
#include "kavro/openglplayer/Image.h"

namespace {

using playertest::FilteredFrame;
using playertest::Frame;

std::vector<uint16_t> Samples16(const std::vector<uint8_t>& bytes) {
    std::vector<uint16_t> s(bytes.size() / 2);
    std::memcpy(s.data(), bytes.data(), s.size() * 2);
    return s;
}

TEST(PlayerImage, NewImageAndTables) {
    Image image;
    unsigned u = 7;
    EXPECT_FALSE(image.isValid());
    EXPECT_FALSE(image.getWidth(&u));
    EXPECT_TRUE(image.isInverted());
    EXPECT_EQ(image.getTexture(), 0u);
    EXPECT_EQ(image.getType(), 1);
    EXPECT_FALSE(image.setNumber(3));
    EXPECT_TRUE(image.init());

    struct {
        ColorSpace code;
        bool ok;
        unsigned channels;
    } spaces[] = {{0, false, 0}, {1, true, 1}, {2, true, 3},  {6, true, 3},   {7, true, 3},
                  {8, true, 4},  {9, true, 1}, {10, true, 2}, {11, false, 0}, {-1, false, 0}};
    for (const auto& c : spaces) {
        SCOPED_TRACE(c.code);
        unsigned n = 99;
        EXPECT_EQ(getNumberOfColorChannelsInColorSpace(c.code, &n), c.ok);
        EXPECT_EQ(n, c.channels);
    }
    EXPECT_TRUE(getNumberOfColorChannelsInColorSpace(3, nullptr));

    struct {
        BitDepth depth;
        unsigned size;
    } depths[] = {{8, 1}, {10, 2}, {12, 2}, {16, 2}, {9, 0}, {14, 0}, {0, 0}};
    for (const auto& d : depths) {
        SCOPED_TRACE(d.depth);
        unsigned s = 99;
        EXPECT_EQ(Image::getDatumSizeForBitDepth(d.depth, &s), d.size != 0);
        EXPECT_EQ(s, d.size);
    }
    EXPECT_TRUE(Image::bitDepthsShareDatumSize(10, 16));
    EXPECT_TRUE(Image::bitDepthsShareDatumSize(8, 8));
    EXPECT_FALSE(Image::bitDepthsShareDatumSize(8, 10));
    EXPECT_FALSE(Image::bitDepthsShareDatumSize(14, 14));
}

TEST(PlayerImage, ThinAndDeepRules) {
    std::vector<uint8_t> pixels(4 * 4 * 4, 1);
    struct {
        ColorSpace space;
        BitDepth depth;
        unsigned width;
        bool ok;
    } cases[] = {{6, 8, 4, true},  {6, 10, 4, true},  {6, 9, 4, false}, {6, 14, 4, false},
                 {0, 8, 4, false}, {11, 8, 4, false}, {6, 8, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.space << " " << c.depth << " " << c.width);
        Image thin, deep;
        EXPECT_EQ(thin.setThin(pixels.data(), c.width, 2, c.space, c.depth, 1), c.ok);
        EXPECT_EQ(thin.isValid(), c.ok);
        EXPECT_EQ(deep.setDeep(pixels.data(), c.width, 2, c.space, c.depth, 1), c.ok);
    }

    Image thin;
    EXPECT_FALSE(thin.setThin(nullptr, 4, 4, 6, 8, 1));
    ASSERT_TRUE(thin.setThin(pixels.data(), 4, 4, 6, 8, 1));
    std::vector<uint8_t> other(pixels.size(), 2);
    ASSERT_TRUE(thin.setThin(other.data(), 2, 2, 3, 8, 1)) << "a thin image is re-pointed";
    void* p = nullptr;
    unsigned long count = 0;
    ASSERT_TRUE(thin.getPixelsPtr(&p, &count));
    EXPECT_EQ(p, other.data());
    EXPECT_EQ(count, 16u);

    Image deep;
    ASSERT_TRUE(deep.setDeep(nullptr, 2, 2, 6, 16, 0));
    EXPECT_FALSE(deep.setThin(pixels.data(), 4, 4, 6, 8, 1)) << "an owning image is never re-pointed";
    unsigned w = 0;
    EXPECT_TRUE(deep.getWidth(&w));
    EXPECT_EQ(w, 2u);
    EXPECT_FALSE(deep.setDeep(nullptr, 2, 2, 6, 16, 0)) << "already valid";
    unsigned long bytes = 0;
    EXPECT_TRUE(deep.getPixelsBufByteLen(&bytes));
    EXPECT_EQ(bytes, 2u * 2 * 3 * 2);
    EXPECT_TRUE(deep.getTotalObjectByteLen(&bytes));
    EXPECT_EQ(bytes, 24u + sizeof(Image));

    // Numbers, phase and times are refused until the image is valid.
    EXPECT_TRUE(deep.setNumber(5));
    EXPECT_TRUE(deep.setBayerPhase(3));
    EXPECT_FALSE(deep.setBayerPhase(4));
    EXPECT_FALSE(deep.setBayerPhase(-2));
    BayerPhase phase = 0;
    EXPECT_TRUE(deep.getBayerPhase(&phase));
    EXPECT_EQ(phase, 3);
    EXPECT_TRUE(deep.setCreationTime(1, 2));
    unsigned hi = 0, lo = 0, number = 0;
    EXPECT_TRUE(deep.getCreationTime(&hi, &lo));
    EXPECT_TRUE(deep.getNumber(&number));
    EXPECT_EQ(hi + lo + number, 8u);
    EXPECT_FALSE(deep.init()) << "init refuses a valid image";
}

TEST(PlayerImage, DatumCountIn64Bits) {
    // 32768 x 32768 x 4 samples = 2^32: a 32-bit product wraps to 0. The
    // pixels are never touched by setThin.
    static uint8_t one;
    Image image;
    ASSERT_TRUE(image.setThin(&one, 32768, 32768, 6, 8, 1));
    void* p = nullptr;
    unsigned long count = 0;
    ASSERT_TRUE(image.getPixelsPtr(&p, &count));
    EXPECT_EQ(count, 1ul << 32);
    unsigned long bytes = 0;
    EXPECT_TRUE(image.getPixelsBufByteLen(&bytes));
    EXPECT_EQ(bytes, 1ul << 32);
    Image huge;
    EXPECT_FALSE(huge.setThin(&one, 0xFFFFFFFFu, 0xFFFFFFFFu, 6, 16, 0xFFFFFFFFu)) << "bytes beyond 64 bits";
}

TEST(PlayerImage, CropsEqualFfmpeg) {
    constexpr int kW = 64, kH = 48;
    std::vector<uint8_t> frame = Frame("testsrc2", kW, kH, "bgra");
    ASSERT_EQ(frame.size(), size_t(kW) * kH * 4);
    Image image;
    ASSERT_TRUE(image.setThin(frame.data(), kW, kH, 6, 8, 1));
    unsigned w = 0, h = 0, ac = 0;
    ColorSpace cs = 0;
    BitDepth bd = 0;
    ASSERT_TRUE(image.getWidth(&w) && image.getHeight(&h) && image.getNumAC(&ac) && image.getColorSpace(&cs) &&
                image.getBitDepth(&bd));
    EXPECT_EQ(w, unsigned(kW));
    EXPECT_EQ(h, unsigned(kH));
    EXPECT_EQ(ac, 1u);
    EXPECT_EQ(cs, 6);
    EXPECT_EQ(bd, 8);

    struct {
        unsigned top, left, bottom, right;
    } crops[] = {{0, 0, kH - 1, kW - 1}, {5, 3, 20, 40}, {1, 0, 2, 3}, {40, 60, 47, 63}};
    for (const auto& c : crops) {
        SCOPED_TRACE(testing::Message() << c.top << "," << c.left << " " << c.bottom << "," << c.right);
        unsigned cw = c.right - c.left + 1, ch = c.bottom - c.top + 1;
        std::string filter = "format=bgra,crop=" + std::to_string(cw) + ":" + std::to_string(ch) + ":" +
                             std::to_string(c.left) + ":" + std::to_string(c.top);
        std::vector<uint8_t> expected = FilteredFrame("testsrc2", kW, kH, filter, "bgra");
        void* out = nullptr;
        unsigned long count = 0;
        ASSERT_TRUE(image.getPixels(&out, c.top, c.left, c.bottom, c.right, &count));
        ASSERT_EQ(count, expected.size());
        EXPECT_EQ(std::memcmp(out, expected.data(), count), 0);
        void* again = out;
        EXPECT_FALSE(image.getPixels(&again, c.top, c.left, c.bottom, c.right, &count)) << "output already set";
        EXPECT_TRUE(image.freePixelsBuf(&out));
        EXPECT_EQ(out, nullptr);
    }
    EXPECT_FALSE(image.freePixelsBuf(nullptr));

    // Refused bounds: one row, one column, outside.
    void* out = nullptr;
    EXPECT_FALSE(image.getPixels(&out, 3u, 0u, 3u, 10u, nullptr));
    EXPECT_FALSE(image.getPixels(&out, 0u, 3u, 10u, 3u, nullptr));
    EXPECT_FALSE(image.getPixels(&out, 0u, 0u, unsigned(kH), 10u, nullptr));
    EXPECT_FALSE(image.getPixels(&out, 0u, 0u, 10u, unsigned(kW), nullptr));

    // By fractions: rounded bounds, then the pixel crop.
    EXPECT_FALSE(image.getPixels(&out, 0.5, 0.0, 0.5, 1.0, nullptr));
    EXPECT_FALSE(image.getPixels(&out, 0.0, 0.0, 1.0, 1.5, nullptr));
    unsigned long count = 0;
    ASSERT_TRUE(image.getPixels(&out, 0.25, 0.5, 0.75, 1.0, &count));
    // top 12, left 32, bottom round(47 * 0.75) = 35, right 63
    std::vector<uint8_t> expected = FilteredFrame("testsrc2", kW, kH, "format=bgra,crop=32:24:32:12", "bgra");
    ASSERT_EQ(count, expected.size());
    EXPECT_EQ(std::memcmp(out, expected.data(), count), 0);
    image.freePixelsBuf(&out);
}

TEST(PlayerImage, SmallCropWithAlpha) {
    // 4 x 4 RGB with one alpha channel: rows 1 to 2, columns 0 to 3.
    std::vector<uint8_t> px(4 * 4 * 4);
    for (size_t i = 0; i < px.size(); ++i)
        px[i] = uint8_t(i);
    Image image;
    ASSERT_TRUE(image.setThin(px.data(), 4, 4, 2, 8, 1));
    void* out = nullptr;
    unsigned long count = 0;
    ASSERT_TRUE(image.getPixels(&out, 1u, 0u, 2u, 3u, &count));
    EXPECT_EQ(count, 4u * 2 * 4);
    EXPECT_EQ(std::memcmp(out, px.data() + 16, 32), 0);
    image.freePixelsBuf(&out);
}

TEST(PlayerImage, DepthsFillAndMaximize) {
    constexpr int kW = 32, kH = 16;
    std::vector<uint8_t> frame = Frame("testsrc2", kW, kH, "rgba64le");
    ASSERT_EQ(frame.size(), size_t(kW) * kH * 8);
    std::vector<uint16_t> full = Samples16(frame);
    struct {
        BitDepth depth;
        unsigned shift;
    } depths[] = {{12, 4}, {10, 6}, {16, 0}};
    for (const auto& d : depths) {
        SCOPED_TRACE(d.depth);
        std::vector<uint16_t> samples(full.size());
        for (size_t i = 0; i < full.size(); ++i)
            samples[i] = uint16_t(full[i] >> d.shift);
        Image image;
        ASSERT_TRUE(image.setDeep(samples.data(), kW, kH, 3, d.depth, 1));
        ASSERT_TRUE(image.maximize());
        BitDepth now = 0;
        image.getBitDepth(&now);
        EXPECT_EQ(now, 16);
        void* p = nullptr;
        image.getPixelsPtr(&p, nullptr);
        const auto* got = static_cast<const uint16_t*>(p);
        size_t wrong = 0;
        for (size_t i = 0; i < full.size(); ++i)
            wrong += got[i] != uint16_t(full[i] >> d.shift << d.shift);
        EXPECT_EQ(wrong, 0u);
    }
    uint16_t sample = 1023;
    Image ten;
    ASSERT_TRUE(ten.setThin(&sample, 1, 1, 1, 10, 0));
    ASSERT_TRUE(ten.maximize());
    EXPECT_EQ(sample, 65472);

    // fill and setBitDepth stay within one datum size.
    std::vector<uint16_t> a(full), b(full.size(), 7);
    Image image;
    ASSERT_TRUE(image.setThin(a.data(), kW, kH, 6, 12, 1));
    EXPECT_TRUE(image.fill(b.data(), kW, kH, 6, 16, 1));
    EXPECT_EQ(a, b) << "fill writes into the borrowed buffer";
    BitDepth depth = 0;
    image.getBitDepth(&depth);
    EXPECT_EQ(depth, 16);
    EXPECT_FALSE(image.fill(b.data(), kW, kH, 6, 8, 1));
    EXPECT_FALSE(image.fill(b.data(), kW, kH - 1, 6, 16, 1));
    EXPECT_TRUE(image.setBitDepth(12));
    EXPECT_FALSE(image.setBitDepth(8));
    Image eight;
    std::vector<uint8_t> bytes(kW * kH * 4, 1), more(kW * kH * 4, 2);
    ASSERT_TRUE(eight.setThin(bytes.data(), kW, kH, 6, 8, 1));
    EXPECT_FALSE(eight.fill(more.data(), kW, kH, 6, 10, 1));
    EXPECT_FALSE(eight.setBitDepth(16));
    EXPECT_TRUE(eight.maximize()) << "8 bits: nothing to do";
}

TEST(PlayerImage, CopiesAndCompatibility) {
    std::vector<uint8_t> px(8 * 2 * 4, 9);
    Image source;
    ASSERT_TRUE(source.setThin(px.data(), 8, 2, 6, 8, 1));
    Image copy, black, invalid;
    ASSERT_TRUE(copy.deepCopy(&source));
    EXPECT_FALSE(copy.deepCopy(&source)) << "the copy is valid already";
    EXPECT_FALSE(invalid.deepCopy(&invalid));
    ASSERT_TRUE(black.blackDeepCopy(&source));
    EXPECT_TRUE(copy.isCompatible(&source));
    EXPECT_TRUE(black.isCompatible(&copy));
    EXPECT_FALSE(copy.isCompatible(&invalid));
    void* p = nullptr;
    black.getPixelsPtr(&p, nullptr);
    EXPECT_EQ(static_cast<uint8_t*>(p)[0], 0);
    copy.getPixelsPtr(&p, nullptr);
    EXPECT_NE(p, px.data());
    EXPECT_EQ(static_cast<uint8_t*>(p)[5], 9);

    // A destroyed thin image leaves the lender's pixels alone.
    {
        Image thin;
        ASSERT_TRUE(thin.setThin(px.data(), 8, 2, 6, 8, 1));
    }
    EXPECT_EQ(px[0], 9);
    unsigned long bytes = 0;
    EXPECT_TRUE(copy.convertDatumLengthToByteLength(10, &bytes));
    EXPECT_EQ(bytes, 10u);
}

}  // namespace

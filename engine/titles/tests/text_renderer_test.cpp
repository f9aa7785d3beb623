// The text renderer with Liberation Sans: UTF-8 decoding, measuring (line
// advance, kerning, non-uniform records, invalid bytes), drawing into 8- and
// 16-bit images of each sample order, the whole-pixel rule, and the ink box
// against ffmpeg's drawtext filter drawing the same text with the same font.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "kavro/render/SXMediaPlayerImage.h"
#include "kavro/testing/Support.h"
#include "kavro/titles/SXMediaPlayerTextRenderer.h"

namespace {

using namespace SXMediaPlayerError;
using Attribute = SXMediaPlayerStringAttribute;
using Renderer = SXMediaPlayerTextRenderer;

uint16_t UTF8CharacterToUTF16Character(const char* bytes, unsigned int* length) {
    return SXMediaPlayerStringUtilities::UTF8CharacterToUTF16Character(bytes, length);
}

Attribute Style(float height, float outline = 0) {
    return Attribute(Attribute::DefaultFontName(), {1, 1, 1, 1}, height, {1, 0, 0, 1}, outline);
}

struct Box {
    unsigned int width = 0, height = 0, widest = 0, last = 0;
    int originX = 0, originY = 0, left = 0, reserved = 0;
    SXMediaPlayerError::Type status = ERROR_OKAY;
};

Box Measure(Renderer& r, const std::string& text) {
    Box b;
    b.status = r.ComputeBoundingBox(text, &b.width, &b.height, &b.widest, &b.last, &b.originX, &b.originY, &b.left,
                                    &b.reserved);
    return b;
}

// The smallest rectangle holding every sample above zero at `stride` bytes
// per pixel, sample `channel`; {width, height}.
std::pair<int, int> InkBox(const uint8_t* pixels, int width, int height, int stride, int channel) {
    int left = width, right = -1, top = height, bottom = -1;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (pixels[(y * width + x) * stride + channel] > 0) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    return right < 0 ? std::make_pair(0, 0) : std::make_pair(right - left + 1, bottom - top + 1);
}

TEST(TextRenderer, DecodesUtf8) {
    struct Case {
        const char* bytes;
        uint16_t character;
        unsigned int length;
    };
    const Case cases[] = {
        {"A", 'A', 1},
        {"\xC3\xA9", 0xE9, 2},            // é
        {"\xE2\x82\xAC", 0x20AC, 3},      // €
        {"\xF0\x9F\x98\x80", 0xF600, 4},  // U+1F600 keeps its low 16 bits
        {"\x80", 0, 0},                   // a continuation byte first
        {"\xF8\x80\x80\x80", 0, 0},       // above 0xF7
        {"\xC3", 0, 0},                   // ends early
        {"\xED\xA0\x80", 0, 0},           // a UTF-16 surrogate
        {"\xF4\x90\x80\x80", 0, 0},       // above U+10FFFF
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        unsigned int length = 99;
        EXPECT_EQ(UTF8CharacterToUTF16Character(c.bytes, &length), c.character);
        EXPECT_EQ(length, c.length);
    }
    unsigned int length = 5;
    EXPECT_EQ(UTF8CharacterToUTF16Character(nullptr, &length), 0);
    EXPECT_EQ(length, 0u);
}

TEST(TextRenderer, MeasuresLinesAndKerning) {
    Renderer r(Style(12));
    const Box a = Measure(r, "A");
    ASSERT_EQ(a.status, ERROR_OKAY);
    EXPECT_GT(a.originX, 0);
    // One glyph: the pen takes its advance, the box adds its bitmap width.
    EXPECT_EQ(a.width, a.widest + static_cast<unsigned int>(a.originX));
    // The last line's offset starts at the first glyph's rows and the box
    // adds the first line's height to it.
    EXPECT_EQ(a.last, static_cast<unsigned int>(a.originY));
    EXPECT_EQ(a.height, 2 * a.last);

    // A second line lies truncate(1.1 x 12) = 13 rows further down.
    const Box two = Measure(r, "A\nB");
    EXPECT_EQ(two.last, a.last + 13);
    EXPECT_EQ(two.height, two.last + static_cast<unsigned int>(two.originY));

    // Kerning 2 widens a two-character line by 2; the first gets none.
    const Box plain = Measure(r, "AV");
    Attribute kerned = Style(12);
    kerned.SetKerning(2);
    r.SetStringAttribute(kerned);
    EXPECT_EQ(Measure(r, "AV").width, plain.width + 2);
    EXPECT_EQ(Measure(r, "A").width, a.width);

    // Nothing to measure: zeros and success.
    for (const char* text : {"", "\x80xyz"}) {
        const Box none = Measure(r, text);
        EXPECT_EQ(none.status, ERROR_OKAY);
        EXPECT_EQ(none.width, 0u);
        EXPECT_EQ(none.height, 0u);
        EXPECT_EQ(none.originY, 0);
    }
    EXPECT_EQ(r.ComputeBoundingBox("A", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              ERROR_OKAY);

    // A record with a second font entry is not uniform: zeros, success.
    Attribute mixed = Style(12);
    mixed.fontNameMap[3] = Attribute::DefaultFontName();
    r.SetStringAttribute(mixed);
    const Box zero = Measure(r, "ABC");
    EXPECT_EQ(zero.status, ERROR_OKAY);
    EXPECT_EQ(zero.width, 0u);

    // A missing font file fails with 5 and zeros.
    Attribute missing = Style(12);
    missing.SetFontName("/nonexistent/font.ttf");
    r.SetStringAttribute(missing);
    const Box failed = Measure(r, "A");
    EXPECT_EQ(failed.status, ERROR_OP_FAILED);
    EXPECT_EQ(failed.width, 0u);
}

TEST(TextRenderer, OutlinedMeasureUsesStrokedBitmaps) {
    Renderer plain(Style(24));
    Renderer outlined(Style(24, 2));
    const Box p = Measure(plain, "H");
    const Box o = Measure(outlined, "H");
    ASSERT_EQ(o.status, ERROR_OKAY);
    // The stroke widens the glyph by about twice the radius on each axis.
    EXPECT_GE(o.originX, p.originX + 3);
    EXPECT_GE(o.originY, p.originY + 1);
    EXPECT_LT(o.left, 1);
}

TEST(TextRenderer, DrawsIntoEachSampleOrder) {
    struct Case {
        SXMediaPlayerEnums::ColorSpace space;
        int red, alpha;
    };
    const Case cases[] = {{SXMediaPlayerEnums::COLORSPACE_RGBA, 0, 3},
                          {SXMediaPlayerEnums::COLORSPACE_ARGB, 1, 0},
                          {SXMediaPlayerEnums::COLORSPACE_BGRA, 2, 3},
                          {SXMediaPlayerEnums::COLORSPACE_ABGR, 3, 0}};
    Attribute red = Style(24);
    red.SetInnerColor({1, 0, 0, 1});
    Renderer r(red);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.space);
        SXMediaPlayerImage image;
        ASSERT_EQ(image.Alloc(40, 32, c.space, SXMediaPlayerEnums::BITDEPTH_8, 1), ERROR_OKAY);
        image.FillWithBlack();
        ASSERT_EQ(r.Render("I", &image, 10, 26), ERROR_OKAY);
        const uint8_t* p = image.Buffer();
        int full = 0;
        for (int i = 0; i < 40 * 32; ++i) {
            const uint8_t* px = p + 4 * i;
            if (px[c.alpha] == 255) {
                ++full;
                EXPECT_EQ(px[c.red], 255);
                for (int k = 0; k < 4; ++k) {
                    if (k != c.red && k != c.alpha) {
                        EXPECT_EQ(px[k], 0);
                    }
                }
            }
        }
        EXPECT_GT(full, 10);  // the stem of the I is fully covered
    }

    SXMediaPlayerImage image;
    image.Alloc(8, 8, SXMediaPlayerEnums::COLORSPACE_BGR, SXMediaPlayerEnums::BITDEPTH_8, 0);
    EXPECT_EQ(r.Render("I", &image, 0, 6), ERROR_INVALID_ARG);
    EXPECT_EQ(r.Render("I", nullptr, 0, 6), ERROR_INVALID_ARG);
}

TEST(TextRenderer, BlendsOverCoveredPixels) {
    // A fill of full coverage over an opaque pixel takes the fill colour.
    Attribute green = Style(40);
    green.SetInnerColor({0, 1, 0, 1});
    Renderer r(green);
    SXMediaPlayerImage image;
    image.Alloc(60, 50, SXMediaPlayerEnums::COLORSPACE_RGBA, SXMediaPlayerEnums::BITDEPTH_8, 1);
    image.FillWithNormalizedRGB(1, 0, 0, 1);
    ASSERT_EQ(r.Render("I", &image, 10, 40), ERROR_OKAY);
    const uint8_t* p = image.Buffer();
    int exact = 0, mixed = 0;
    for (int i = 0; i < 60 * 50; ++i) {
        const uint8_t* px = p + 4 * i;
        EXPECT_EQ(px[3], 255);
        if (px[1] == 255 && px[0] == 0)
            ++exact;
        else if (px[1] > 0 && px[0] > 0 && px[0] + px[1] >= 253 && px[0] + px[1] <= 256)
            ++mixed;  // partial coverage: both colours, summing to about 255
    }
    EXPECT_GT(exact, 50);
    EXPECT_GT(mixed, 0);

    // 16-bit samples carry the blended values above 255.
    Renderer outlined(Style(40, 3));
    SXMediaPlayerImage deep;
    deep.Alloc(60, 60, SXMediaPlayerEnums::COLORSPACE_RGBA, SXMediaPlayerEnums::BITDEPTH_16, 1);
    deep.FillWithBlack();
    ASSERT_EQ(outlined.Render("O", &deep, 5, 45), ERROR_OKAY);
    const auto* w = reinterpret_cast<const uint16_t*>(deep.Buffer());
    uint16_t topRed = 0, topGreen = 0;
    for (int i = 0; i < 60 * 60; ++i) {
        topRed = std::max(topRed, w[4 * i]);
        topGreen = std::max(topGreen, w[4 * i + 1]);
    }
    EXPECT_EQ(topRed, 65535);  // outline (red) and fill (white) both carry red
    EXPECT_GT(topGreen, 255);  // the white fill over the outline
}

TEST(TextRenderer, WholePixelPositionsOnly) {
    Renderer r(Style(20));
    SXMediaPlayerImage a, b;
    for (SXMediaPlayerImage* image : {&a, &b}) {
        image->Alloc(50, 30, SXMediaPlayerEnums::COLORSPACE_BGRA, SXMediaPlayerEnums::BITDEPTH_8, 1);
        image->FillWithBlack();
    }
    EXPECT_EQ(r.Render("L", &a, 10.0000000001, 20), ERROR_OKAY);
    EXPECT_EQ(r.RenderOnPixelBoundaries("L", &b, 10, 20), ERROR_OKAY);
    EXPECT_EQ(std::memcmp(a.Buffer(), b.Buffer(), 50 * 30 * 4), 0);
    EXPECT_EQ(r.Render("L", &a, 10.5, 20), ERROR_UNIMPLEMENTED);
    EXPECT_EQ(r.RenderAnywhere("L", &a, 10, 20), ERROR_UNIMPLEMENTED);
    // Glyphs beyond the edges are cut off.
    EXPECT_EQ(r.RenderOnPixelBoundaries("WWWW", &a, -15, 5), ERROR_OKAY);
    EXPECT_EQ(r.RenderOnPixelBoundaries("W", &a, 45, 100), ERROR_OKAY);
    // Nothing is drawn for a non-uniform record or an invalid first byte.
    Attribute mixed = Style(20);
    mixed.heightMap[2] = 40;
    Renderer none(mixed);
    SXMediaPlayerImage c;
    c.Alloc(50, 30, SXMediaPlayerEnums::COLORSPACE_BGRA, SXMediaPlayerEnums::BITDEPTH_8, 1);
    c.FillWithBlack();
    EXPECT_EQ(none.Render("L", &c, 10, 20), ERROR_OKAY);
    EXPECT_EQ(r.Render("\x80L", &c, 10, 20), ERROR_OKAY);
    EXPECT_EQ(InkBox(c.Buffer(), 50, 30, 4, 3), std::make_pair(0, 0));
}

TEST(TextRenderer, IndividuallyOutlinedDrawsEveryCharacter) {
    Attribute style = Style(30, 2);
    style.SetIsIndividuallyOutlined(true);
    Renderer r(style);
    SXMediaPlayerImage image;
    image.Alloc(200, 50, SXMediaPlayerEnums::COLORSPACE_RGBA, SXMediaPlayerEnums::BITDEPTH_8, 1);
    image.FillWithBlack();
    // U+0378 is not in the font: it is skipped, "B" still follows "A".
    ASSERT_EQ(r.Render("A\xCD\xB8"
                       "B",
                       &image, 5, 40),
              ERROR_OKAY);
    const auto box = InkBox(image.Buffer(), 200, 50, 4, 3);
    Renderer two(style);
    SXMediaPlayerImage ab;
    ab.Alloc(200, 50, SXMediaPlayerEnums::COLORSPACE_RGBA, SXMediaPlayerEnums::BITDEPTH_8, 1);
    ab.FillWithBlack();
    two.Render("AB", &ab, 5, 40);
    EXPECT_GE(box.first, InkBox(ab.Buffer(), 200, 50, 4, 3).first);
}

TEST(TextRenderer, InkBoxAgreesWithFfmpegDrawtext) {
    if (!kavro::testing::haveProgram("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is not installed";
    const std::string font = Attribute::DefaultFontName();
    kavro::testing::TempDir dir;
    struct Case {
        const char* text;
        float size;
    };
    for (const Case& c : {Case{"Hello", 48}, Case{"Kavro 2024", 32}, Case{"Wg", 64}}) {
        SCOPED_TRACE(c.text);
        const int width = 640, height = 160;
        const std::string out = dir.file("drawn.gray");
        ASSERT_TRUE(kavro::testing::ffmpeg(
            {"-f", "lavfi", "-i", "color=black:s=640x160", "-vf",
             "drawtext=fontfile=" + font + ":text='" + std::string(c.text) +
                 "':fontcolor=white:x=20:y=30:fontsize=" + std::to_string(static_cast<int>(c.size)),
             "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "gray", out}));
        const std::string theirs = kavro::testing::readFile(out);
        ASSERT_EQ(theirs.size(), static_cast<size_t>(width * height));
        const auto expected = InkBox(reinterpret_cast<const uint8_t*>(theirs.data()), width, height, 1, 0);

        Renderer r(Style(c.size));
        SXMediaPlayerImage image;
        image.Alloc(width, height, SXMediaPlayerEnums::COLORSPACE_BGRA, SXMediaPlayerEnums::BITDEPTH_8, 1);
        image.FillWithBlack();
        ASSERT_EQ(r.Render(c.text, &image, 20, 100), ERROR_OKAY);
        const auto mine = InkBox(image.Buffer(), width, height, 4, 3);
        EXPECT_NEAR(mine.first, expected.first, 2);
        EXPECT_NEAR(mine.second, expected.second, 2);
        EXPECT_GT(mine.first, 0);
    }
}

}  // namespace

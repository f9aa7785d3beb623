// Surfaces over caller pixels and own bitmaps: the stride, the size bounds,
// the colour order, clips and translations, and that one bad value costs one
// primitive rather than the rest of the frame.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "Frame.h"
#include "kavro/skia_graphics/Graphics_skia.h"

using namespace Kinetra;
using overlay_test::Frame;

namespace {

// NaN makes every ordered comparison false, so a check written as `width <= 0` lets it pass.
// Infinity passes such a check as well, being greater than zero. The tests below feed both in as
// geometry.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// The outer rectangle runs from 10 to 30 on both axes. An inner one counts as inside when its near
// and far edges lie within that range: 15 + 5 = 20 passes, 15 + 15.5 = 30.5 does not. The empty
// rectangle at (30, 30) touches the limit with both edges and passes.
TEST(Values, RectangleContainsWithEdges) {
    const RectangleF outer{10, 10, 20, 20};
    struct Case {
        RectangleF inner;
        bool inside;
    } cases[] = {
        {{10, 10, 20, 20}, true},    // the same rectangle: edges count
        {{15, 15, 5, 5}, true},
        {{9.5f, 15, 5, 5}, false},   // left edge outside
        {{15, 15, 15.5f, 5}, false}, // right edge outside
        {{15, 15, 5, 15.01f}, false},
        {{30, 30, 0, 0}, true},      // the far corner
        {{15, 15, -10, 5}, false},   // a negative width reaching left of x
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.inner.x) + "," + std::to_string(c.inner.width));
        EXPECT_EQ(outer.Contains(c.inner), c.inside);
    }
}

TEST(CallerPixels, PaddedRowsDoNotShear) {
    // 10 pixels wide with rows 64 bytes apart: 24 bytes of padding a row.
    const int width = 10, height = 6, stride = 64;
    // The stride goes to the frame explicitly. Code that assumed width * 4 = 40 bytes a row would
    // start row 1 at byte 40, inside the padding of row 0.
    Frame frame(width, height, stride);
    // The marker goes into the pixels as well as the padding, so the Clear below has to overwrite
    // the one and leave the other alone.
    std::fill(frame.bytes().begin(), frame.bytes().end(), 0xAB);
    frame.g().Clear(Color::Transparent);
    frame.g().FillRectangle(GraphicsFactory::CreateSolidBrush(Color::Red), 2, 1, 3, 4);
    frame.finish();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The fill of 3 x 4 from (2, 1) covers columns 2 to 4 and rows 1 to 4. Its edges lie
            // on pixel boundaries, so no pixel is partly covered and the values can be compared
            // exactly.
            const bool inside = x >= 2 && x < 5 && y >= 1 && y < 5;
            EXPECT_EQ(frame.at(x, y).a, inside ? 255 : 0) << x << "," << y;
            EXPECT_EQ(frame.at(x, y).r, inside ? 255 : 0) << x << "," << y;
        }
        // Bytes 40 to 63 of a row belong to no pixel. The ASSERT ends the test at the first
        // changed byte instead of reporting a long run of them.
        for (int i = width * 4; i < stride; ++i) {
            ASSERT_EQ(frame.bytes()[size_t(y) * stride + i], 0xAB) << "padding of row " << y;
        }
    }
}

TEST(CallerPixels, UnusableGeometryMakesNoSurface) {
    // One buffer of 4096 bytes serves all the cases. Ten rows of 42 bytes fit easily, so a surface
    // made by mistake with that stride would leave its marks here, where the last check finds
    // them.
    std::vector<uint8_t> pixels(64 * 64, 0x11);
    struct Case {
        int width, height, stride;
        bool withPixels;
    } cases[] = {
        {10, 10, 39, true},  // stride below width * 4: would write past the rows
        {10, 10, 42, true},  // rows not 4-byte aligned
        {0, 10, 40, true},   {10, 0, 40, true}, {-3, 10, 40, true}, {10, 10, 40, false},
        {10, 10, -40, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " stride " + std::to_string(c.stride));
        // Bad geometry is reported through the image itself: the factory still has to return an
        // object, which the next lines dereference, and its size reads 0 x 0.
        auto image = GraphicsFactory::CreateBitmap(c.width, c.height, c.stride, PixelFormatDefault,
                                                   c.withPixels ? pixels.data() : nullptr);
        EXPECT_EQ(image->getWidth(), 0);
        EXPECT_EQ(image->getHeight(), 0);
        // Callers may draw without asking whether the image is usable, so a Graphics over an empty
        // image has to accept these calls and do nothing.
        auto g = GraphicsFactory::CreateGraphics(image);
        g->Clear(Color::White);
        g->FillRectangle(GraphicsFactory::CreateSolidBrush(Color::Red), 0, 0, 100, 100);
    }
    // White and opaque red write only the bytes 0 and 255, so any stray write changes the 0x11
    // pattern.
    EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](uint8_t b) { return b == 0x11; }));
}

// Sizes arrive as doubles and are cut to whole pixels: 12.9 gives 12, while 0.5 gives 0 and so no
// image. NaN, infinity and 1e12 must be refused before the conversion, since converting a value
// that int cannot hold is undefined. One bad side empties both. A side may reach 16384, but the
// total is limited separately: 16384 x 16384 x 4 bytes is refused though each side is allowed.
TEST(OwnPixels, SizesFromFilesAreChecked) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    struct Case {
        double width, height;
        int expectWidth, expectHeight;
    } cases[] = {
        {12, 7, 12, 7},          {12.9, 7.2, 12, 7}, {nan, 7, 0, 0},     {7, inf, 0, 0},
        {-inf, 7, 0, 0},         {-5, 7, 0, 0},      {0, 7, 0, 0},       {0.5, 7, 0, 0},
        {16384, 1, 16384, 1},    {16385, 1, 0, 0},   {1e12, 1e12, 0, 0}, {16384, 16384, 0, 0},  // 1 GiB: refused
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        auto image = GraphicsFactory::CreateBitmap(c.width, c.height, PixelFormatDefault);
        EXPECT_EQ(image->getWidth(), c.expectWidth);
        EXPECT_EQ(image->getHeight(), c.expectHeight);
    }
    // Own pixels start transparent and take drawing.
    auto image = GraphicsFactory::CreateBitmap(4.0, 4.0, PixelFormatDefault);
    // This is a reference into the image, so `image` has to outlive it. Through it the test sees
    // the pixels that a Graphics on the same image changes.
    const Bitmap& bitmap = static_cast<ImageSkia&>(*image).bitmap();
    EXPECT_EQ(bitmap.pixels()[0], 0);
    EXPECT_EQ(bitmap.pixels()[3], 0);
    GraphicsFactory::CreateGraphics(image)->Clear(Color::Blue);
    // Blue is the first byte of a pixel in memory and alpha the fourth, as in the switch-off order
    // tested below.
    EXPECT_EQ(bitmap.pixels()[0], 255);
    EXPECT_EQ(bitmap.pixels()[3], 255);
}

TEST(ColourOrder, SwitchExchangesRedAndBlueOfPensAndBrushes) {
    for (bool swizzle : {false, true}) {
        SCOPED_TRACE(swizzle ? "switch on" : "switch off");
        // The switch is set through a static call and outlives the loop pass, so it is set before
        // the pen, the brush and the frame are made.
        GraphicsFactory::Initialize(swizzle);
        Frame frame(8, 8);
        frame.g().DrawLine(GraphicsFactory::CreatePen(Color::Red, 2), 0, 1, 8, 1);
        frame.g().FillRectangle(GraphicsFactory::CreateSolidBrush(Color::Orange), 0, 4, 8, 4);
        frame.finish();
        // Bytes in memory: with the switch on they read red, green, blue, alpha.
        const uint8_t* line = &frame.bytes()[8 * 4 * 1];
        // The line of width 2 about y = 1 covers rows 0 and 1, and the fill covers rows 4 to 7.
        // Rows 1 and 5 therefore hold fully covered pixels.
        const uint8_t* fill = &frame.bytes()[8 * 4 * 5];
        if (swizzle) {
            EXPECT_EQ((std::vector<int>{line[0], line[1], line[2], line[3]}), (std::vector<int>{255, 0, 0, 255}));
            // Orange has three different channels, so this also shows that green keeps its place
            // while red and blue change theirs.
            EXPECT_EQ((std::vector<int>{fill[0], fill[1], fill[2], fill[3]}), (std::vector<int>{255, 165, 0, 255}));
        } else {
            EXPECT_EQ((std::vector<int>{line[0], line[1], line[2], line[3]}), (std::vector<int>{0, 0, 255, 255}));
            EXPECT_EQ((std::vector<int>{fill[0], fill[1], fill[2], fill[3]}), (std::vector<int>{0, 165, 255, 255}));
        }
        // The pen reports the colour it was given.
        EXPECT_EQ(GraphicsFactory::CreatePen(Color::Red, 1)->GetColor(), Color::Red);
    }
    // The last pass leaves the switch on. Without this call, later tests in the same process would
    // draw with red and blue exchanged.
    GraphicsFactory::Initialize(false);
}

TEST(Colours, ChannelsOutsideTheRangeAreClamped) {
    Frame frame(4, 4);
    // The order is alpha, red, green, blue. Clamping gives 255, 0, 255, 128, whereas keeping only
    // the low eight bits would give 44, 236, 231, 128. With alpha at 255, premultiplying leaves
    // the other channels as they are.
    frame.g().FillRectangle(GraphicsFactory::CreateSolidBrush(Color(300, -20, 999, 128)), 0, 0, 4, 4);
    frame.finish();
    const auto p = frame.at(1, 1);
    EXPECT_EQ(p.a, 255);
    EXPECT_EQ(p.r, 0);
    EXPECT_EQ(p.g, 255);
    EXPECT_EQ(p.b, 128);
}

TEST(ClipAndTranslation, ResetUndoesTheTranslationMadeInside) {
    Frame frame(40, 20);
    auto white = GraphicsFactory::CreateSolidBrush(Color::White);
    frame.g().TranslateTransform(5, 0);
    frame.g().SetClipRegion(0, 0, 10, 20);  // pixels 5..15 after the translation
    frame.g().TranslateTransform(3, 0);
    frame.g().Clear(Color::Blue);  // within the clip only, unblended
    // Setting a clip also saves the translation, so the reset goes back to 5 rather than to 8 or
    // 0.
    frame.g().ResetClipRegion();
    // The translation of 3 is gone, the 5 from before stays.
    frame.g().FillRectangle(white, 20, 0, 1, 1);
    frame.finish();
    EXPECT_EQ(frame.at(4, 10).a, 0);
    EXPECT_EQ(frame.at(5, 10).b, 255);
    EXPECT_EQ(frame.at(14, 10).b, 255);
    EXPECT_EQ(frame.at(15, 10).a, 0);
    // 20 + 5 puts the white pixel at 25. Had the inner translation survived, it would be at 28.
    EXPECT_EQ(frame.at(25, 0).r, 255);
    EXPECT_EQ(frame.at(28, 0).a, 0);
}

TEST(ClipAndTranslation, AClipThatIsNoRectangleClipsEverythingUntilItsReset) {
    Frame frame(10, 10);
    auto white = GraphicsFactory::CreateSolidBrush(Color::White);
    // The bad clip still has to count as set. Ignoring it would let the first fill through, and
    // the reset below would have no clip of its own to undo.
    frame.g().SetClipRegion(0, 0, kNaN, 10);
    frame.g().FillRectangle(white, 0, 0, 10, 5);
    frame.g().ResetClipRegion();
    frame.g().FillRectangle(white, 0, 5, 10, 5);
    frame.finish();
    EXPECT_EQ(frame.at(5, 2).a, 0);
    EXPECT_EQ(frame.at(5, 7).a, 255);
}

TEST(ClipAndTranslation, ClearReplacesWithoutBlending) {
    Frame frame(4, 4);
    frame.g().Clear(Color::White);
    frame.g().Clear(Color(128, 255, 0, 0));
    frame.finish();
    // Blending over the white would have given alpha 255 and left green at about 127.
    const auto p = frame.at(2, 2);
    EXPECT_EQ(p.a, 128);
    EXPECT_EQ(p.r, 128);  // premultiplied half red, no white underneath
    EXPECT_EQ(p.g, 0);
}

// Each of these once stopped Cairo for the rest of the frame; now each costs
// only its own primitive.
TEST(BadValues, OnePrimitiveIsLostNotTheFrame) {
    auto pen = GraphicsFactory::CreatePen(Color::White, 2);
    auto brush = GraphicsFactory::CreateSolidBrush(Color::White);
    auto picture = GraphicsFactory::CreateBitmap(4.0, 4.0, PixelFormatDefault);
    GraphicsFactory::CreateGraphics(picture)->Clear(Color::White);
    struct Case {
        const char* name;
        std::function<void(Graphics&)> draw;
    } cases[] = {
        {"AddArc with an empty frame",
         [&](Graphics& g) {
             auto path = GraphicsFactory::CreateGraphicsPath();
             path->AddArc(5, 5, 0, 0, 0, 90);
             path->AddArc(5, 5, kNaN, 3, 0, 90);
             g.DrawPath(pen, path);
         }},
        {"DrawArc in an empty rectangle", [&](Graphics& g) { g.DrawArc(pen, RectangleF{5, 5, 0, 0}, 0, 270); }},
        {"DrawArc with a NaN angle", [&](Graphics& g) { g.DrawArc(pen, RectangleF{5, 5, 4, 4}, kNaN, 270); }},
        {"FillEllipse of NaN size", [&](Graphics& g) { g.FillEllipse(brush, 5, 5, kNaN, 4); }},
        {"FillPie of zero size", [&](Graphics& g) { g.FillPie(brush, 5, 5, 0, 0, 0, 90); }},
        {"NaN rotation", [&](Graphics& g) { g.DrawRotatedImage(picture, 5, 5, 2, 2, kNaN, nullptr); }},
        {"infinite translation", [&](Graphics& g) { g.TranslateTransform(kInf, 0); }},
        {"NaN translation", [&](Graphics& g) { g.TranslateTransform(0, kNaN); }},
        {"NaN font size",
         [&](Graphics& g) {
             g.DrawString("12", GraphicsFactory::CreateFont2("Arial", kNaN, 0), brush, 5, 5, nullptr);
         }},
        {"font size 0",
         [&](Graphics& g) { g.DrawString("12", GraphicsFactory::CreateFont2("Arial", 0, 0), brush, 5, 5, nullptr); }},
        {"text that is not UTF-8",
         [&](Graphics& g) {
             // Three kinds of bad input: a byte that UTF-8 never uses, a lead byte without its
             // continuation, and an encoded surrogate.
             g.DrawString("a\xff\xc3(b\xed\xa0\x80", GraphicsFactory::CreateFont2("Arial", 10, 0), brush, 5, 5,
                          nullptr);
         }},
        {"ResetClipRegion without SetClipRegion", [&](Graphics& g) { g.ResetClipRegion(); }},
        {"scaled picture of zero width", [&](Graphics& g) { g.DrawImage(picture, 5, 5, 0, 4, nullptr); }},
        {"infinite pen width",
         [&](Graphics& g) { g.DrawLine(GraphicsFactory::CreatePen(Color::White, kInf), 0, 0, 9, 9); }},
        {"coordinates far beyond the frame",
         [&](Graphics& g) {
             g.FillRectangle(brush, -1e30f, 0, 3e30f, 1e30f);
             g.DrawLine(pen, 0, 0, 1e30f, 1e29f);
             g.DrawEllipse(pen, -1e20f, -1e20f, 2e20f, 2e20f);
             g.DrawString("12", GraphicsFactory::CreateFont2("Arial", 10, 0), brush, 1e30f, -1e30f, nullptr);
             g.DrawImage(picture, 1e30f, 0, 1e-30f, 1e30f, nullptr);
             g.FillRectangle(brush, 0, 0, 40, 40);
             // Wipes what the calls above painted, so the opaque pixel checked after the case can
             // only come from the rectangle drawn there.
             g.Clear(Color::Transparent);
         }},
        {"a huge font", [&](Graphics& g) {
             g.DrawString("12", GraphicsFactory::CreateFont2("Arial", 1e30f, 0), brush, 5, 5, nullptr);
             g.DrawString("12", GraphicsFactory::CreateFont2("Arial", 1e38f, 0), brush, 5, 5, nullptr);
         }},
        {"NaN gradient points",
         [&](Graphics& g) {
             // The fill lies at (30, 30), clear of the pixel checked afterwards, so the result
             // does not depend on how such a gradient is painted.
             g.FillRectangle(GraphicsFactory::CreateLinearGradientBrush(PointF{kNaN, 0}, PointF{1, 1}, Color::Red,
                                                                        Color::Blue),
                             30, 30, 1, 1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Frame frame(40, 40);
        c.draw(frame.g());
        // A Cairo context keeps its first error and ignores later drawing, so the status is read
        // before the next primitive is tried.
        EXPECT_EQ(cairo_status(static_cast<GraphicsSkia&>(frame.g()).context()), CAIRO_STATUS_SUCCESS);
        // Drawn in untranslated coordinates: after the two translation cases it lands here only if
        // the bad offset was dropped.
        frame.g().FillRectangle(brush, 20, 20, 4, 4);
        frame.finish();
        EXPECT_EQ(frame.at(21, 21).a, 255) << "the next primitive still draws";
    }
}

TEST(BadValues, NonUtf8TextIsDrawnWithReplacements) {
    auto font = GraphicsFactory::CreateFont2("Arial", 20, 0);
    Frame frame(200, 60);
    const SizeF bad = frame.g().MeasureString("ab\xff", font);
    // These three bytes are U+FFFD, the replacement character. Equal widths mean that the one bad
    // byte is measured as one such character, neither dropped nor ending the text.
    const SizeF good = frame.g().MeasureString("ab\xef\xbf\xbd", font);
    EXPECT_FLOAT_EQ(bad.width, good.width);
    frame.g().DrawString("ab\xff", font, GraphicsFactory::CreateSolidBrush(Color::White), 10, 10, nullptr);
    frame.finish();
    // A low bound on the covered area: it shows that the text was drawn at all, not which glyphs
    // were.
    EXPECT_GT(frame.area(), 20);
}

}  // namespace

// Text against references outside the drawing layer: hb-shape's advances and
// fontTools' glyph bounds for the measured sizes, the placement rules for
// drawn ink boxes, fontconfig's families for font names, the fonts folder
// for "FILE://" fonts, and Cairo drawn directly for what follows text that
// cannot be drawn.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include <cairo.h>

#include "Frame.h"
#include "kavro/skia_graphics/Graphics_skia.h"
#include "kavro/telemetry_data/ApplicationSettings.h"
#include "kavro/testing/Support.h"

using namespace Kinetra;
using kavro::testing::TempDir;
using overlay_test::Frame;

namespace {

// Shapes the text with hb-shape (no kerning, no ligatures: glyphs by their
// advances, as the drawing layer lays them out) and unites fontTools' glyph
// boxes along the pen positions. Prints, in font units: units per em, the
// advance, the ink box (left, top, right, bottom; y down), the underline
// position and thickness, and ascender, descender and line gap.
const char* const kReference = R"PY(
import json, subprocess, sys
from fontTools.ttLib import TTFont
path, text = sys.argv[1], sys.argv[2]
font = TTFont(path)
upem = font['head'].unitsPerEm
out = subprocess.run(['hb-shape', '--font-size=%d' % upem, '--features=-kern,-liga,-clig,-calt',
                      '--no-glyph-names', '--output-format=json', path, text],
                     check=True, capture_output=True, text=True).stdout
glyphs = json.loads(out)
order = font.getGlyphOrder()
glyf = font['glyf']
pen = 0
box = None
for g in glyphs:
    glyph = glyf[order[g['g']]]
    if glyph.numberOfContours != 0 and hasattr(glyph, 'xMin'):
        b = (pen + g['dx'] + glyph.xMin, -glyph.yMax, pen + g['dx'] + glyph.xMax, -glyph.yMin)
        box = b if box is None else (min(box[0], b[0]), min(box[1], b[1]), max(box[2], b[2]), max(box[3], b[3]))
    pen += g['ax']
box = box or (0, 0, 0, 0)
post, hhea = font['post'], font['hhea']
print(upem, pen, *box, post.underlinePosition, post.underlineThickness, hhea.ascent, hhea.descent, hhea.lineGap)
)PY";

struct Reference {
    double upem = 0, advance = 0, left = 0, top = 0, right = 0, bottom = 0;
    double underlinePosition = 0, underlineThickness = 0, ascent = 0, descent = 0, lineGap = 0;
};

std::string FontFile(const std::string& family) {
    return kavro::testing::run({"fc-match", "-f", "%{file}", family}).out;
}

Reference ReferenceFor(const std::string& fontFile, const std::string& text) {
    const auto result = kavro::testing::run({"/usr/bin/python3", "-c", kReference, fontFile, text});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    Reference r;
    std::istringstream in(result.out);
    in >> r.upem >> r.advance >> r.left >> r.top >> r.right >> r.bottom >> r.underlinePosition >>
        r.underlineThickness >> r.ascent >> r.descent >> r.lineGap;
    return r;
}

double Pixels(float points) {
    return static_cast<float>(points * 1.3333334f);
}

// The reference in pixels of a font of `points`.
Reference Scaled(Reference r, float points) {
    const double s = Pixels(points) / r.upem;
    for (double* v : {&r.advance, &r.left, &r.top, &r.right, &r.bottom, &r.underlinePosition,
                      &r.underlineThickness, &r.ascent, &r.descent, &r.lineGap}) {
        *v *= s;
    }
    return r;
}

const char* const kText = "Speed 128 km/h Qg";

TEST(Fonts, FamiliesResolveThroughFontconfig) {
    struct Case {
        const char* name;
        int style;
        const char* family;
    } cases[] = {
        {"Arial", 0, "Liberation Sans Regular"},
        {"Arial", FontStyleBold, "Liberation Sans Bold"},
        {"arial", FontStyleBold | FontStyleItalic | FontStyleUnderline, "Liberation Sans Bold Italic"},
        {"DejaVu Sans", FontStyleItalic, "DejaVu Sans Oblique"},
        {"No Such Family", FontStyleBold | FontStyleItalic, "DejaVu Sans Bold Oblique"},
        {"No Such Family", 0, "DejaVu Sans Book"},
        {"", 0, "DejaVu Sans Book"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FontSkia font(c.name, 12, c.style);
        EXPECT_EQ(font.familyName(), c.family);
    }
}

TEST(Measure, WithinAHundredthOfHbShapeAndFontTools) {
    for (const char* family : {"Liberation Sans", "DejaVu Sans"}) {
        const std::string file = FontFile(family);
        const Reference units = ReferenceFor(file, kText);
        ASSERT_GT(units.upem, 0);
        for (float points : {8.0f, 12.0f, 20.5f, 33.0f, 48.0f}) {
            SCOPED_TRACE(std::string(family) + " " + std::to_string(points));
            auto font = GraphicsFactory::CreateFont2(family, points, 0);
            const auto& skiaFont = static_cast<const FontSkia&>(*font);
            const Reference r = Scaled(units, points);
            const TextRun run = skiaFont.Layout(kText);
            EXPECT_NEAR(run.advance, r.advance, 0.01);
            Frame frame(1, 1);
            const double m = points / 3.0;
            const SizeF size = frame.g().MeasureString(kText, font);
            EXPECT_NEAR(size.width, r.right - r.left + 2 * m, 0.01);
            EXPECT_NEAR(size.height, r.bottom - r.top + 2 * m, 0.01);
            // The vertical form exchanges them; the width limit is not read.
            auto vertical = GraphicsFactory::CreateStringFormat();
            vertical->setFormatFlags(1);
            const SizeF turned = frame.g().MeasureString(kText, font, 5, vertical);
            EXPECT_EQ(turned.width, size.height);
            EXPECT_EQ(turned.height, size.width);
            EXPECT_NEAR(skiaFont.lineSpacing(), r.ascent - r.descent + r.lineGap, 0.01);
        }
    }
}

// The ink box the placement rules give for text at a point.
struct InkBox {
    double left, top, right, bottom;
};

InkBox PointPlacement(const Reference& r, float points, double x, double y, int align, int lineAlign,
                      bool vertical) {
    const double m = points / 3.0;
    const double w = r.right - r.left + 2 * m, h = r.bottom - r.top + 2 * m;
    const double X = align == Near ? x + w / 2 : align == Far ? x - w / 2 : x;
    double Y = y + (r.bottom - r.top) / 2;
    const double shift = vertical ? -h / 2 : h / 2;
    Y += lineAlign == Near ? shift : lineAlign == Far ? -shift : 0;
    const double pen = X - r.advance / 2;
    InkBox box{pen + r.left, Y + r.top, pen + r.right, Y + r.bottom};
    if (vertical) {  // turned 90 degrees clockwise about (x, y)
        box = InkBox{x - (box.bottom - y), y + (box.left - x), x - (box.top - y), y + (box.right - x)};
    }
    return box;
}

void ExpectInk(const Frame& frame, const InkBox& want) {
    const Frame::Box got = frame.ink();
    ASSERT_FALSE(got.empty);
    EXPECT_NEAR(got.left, want.left, 1);
    EXPECT_NEAR(got.top, want.top, 1);
    EXPECT_NEAR(got.right, want.right, 1);
    EXPECT_NEAR(got.bottom, want.bottom, 1);
}

TEST(DrawStringAtAPoint, InkWhereThePlacementPutsIt) {
    const float points = 24;
    const Reference r = Scaled(ReferenceFor(FontFile("Liberation Sans"), kText), points);
    auto font = GraphicsFactory::CreateFont2("Arial", points, 0);
    auto brush = GraphicsFactory::CreateSolidBrush(Color::White);
    for (bool vertical : {false, true}) {
        for (int align : {Near, Center, Far}) {
            for (int lineAlign : {Near, Center, Far}) {
                SCOPED_TRACE(std::to_string(vertical) + " " + std::to_string(align) + " " + std::to_string(lineAlign));
                auto format = GraphicsFactory::CreateStringFormat();
                format->setAlignment(StringAlignment(align));
                format->setLineAlignment(StringAlignment(lineAlign));
                format->setFormatFlags(vertical ? 1 : 0);
                Frame frame(600, 600);
                frame.g().DrawString(kText, font, brush, 300, 300, format);
                frame.finish();
                ExpectInk(frame, PointPlacement(r, points, 300, 300, align, lineAlign, vertical));
            }
        }
    }
}

// Pixels drawn with Cairo directly, as the reference for the surface's.
class CairoFrame {
public:
    CairoFrame(int width, int height) : pixels_(size_t(width) * height * 4) {
        surface_ = cairo_image_surface_create_for_data(pixels_.data(), CAIRO_FORMAT_ARGB32, width, height, width * 4);
        cr_ = cairo_create(surface_);
    }
    ~CairoFrame() { Finish(); }
    CairoFrame(const CairoFrame&) = delete;
    CairoFrame& operator=(const CairoFrame&) = delete;
    cairo_t* cr() const { return cr_; }
    void Fill(double x, double y, double width, double height, double red, double green, double blue,
              double alpha) {
        cairo_rectangle(cr_, x, y, width, height);
        cairo_set_source_rgba(cr_, red, green, blue, alpha);
        cairo_fill(cr_);
    }
    // Saves, then clips to the rectangle as the surface does (not
    // antialiased).
    void Clip(double x, double y, double width, double height) {
        cairo_save(cr_);
        cairo_rectangle(cr_, x, y, width, height);
        cairo_set_antialias(cr_, CAIRO_ANTIALIAS_NONE);
        cairo_clip(cr_);
        cairo_set_antialias(cr_, CAIRO_ANTIALIAS_DEFAULT);
    }
    const std::vector<uint8_t>& Pixels() {
        Finish();
        return pixels_;
    }

private:
    void Finish() {
        if (cr_) {
            cairo_destroy(cr_);
            cairo_surface_finish(surface_);
            cairo_surface_destroy(surface_);
            cr_ = nullptr;
        }
    }
    std::vector<uint8_t> pixels_;
    cairo_surface_t* surface_ = nullptr;
    cairo_t* cr_ = nullptr;
};

// Text in a font beyond what FreeType draws (1e5 px, 1e6 pt) draws nothing
// and counts as failed; every primitive after it draws as Cairo draws it
// directly, and text in a drawable font still draws.
TEST(DrawStringAtAPoint, AFontTooLargeToDrawCostsOnlyItsOwnText) {
    auto red = GraphicsFactory::CreateSolidBrush(Color(255, 255, 0, 0));
    auto blue = GraphicsFactory::CreateSolidBrush(Color(128, 0, 0, 255));
    auto white = GraphicsFactory::CreateSolidBrush(Color::White);
    auto huge = GraphicsFactory::CreateFont2("Arial", 1e5f / 1.3333334f, 0);
    auto larger = GraphicsFactory::CreateFont2("Arial", 1e6f, 0);
    Frame frame(120, 80);
    frame.g().FillRectangle(red, 10, 10, 30, 20);
    frame.g().DrawString("12.3", huge, white, 20, 20, nullptr);
    frame.g().DrawString("12.3 km/h", larger, white, RectangleF{0, 0, 120, 80}, nullptr);
    frame.g().FillRectangle(blue, 60.5f, 40, 40, 30.25f);
    EXPECT_EQ(frame.g().FailedPrimitives(), 2);
    frame.finish();
    CairoFrame want(120, 80);
    want.Fill(10, 10, 30, 20, 1, 0, 0, 1);
    want.Fill(60.5, 40, 40, 30.25, 0, 0, 1, 128 / 255.0);
    EXPECT_EQ(frame.bytes(), want.Pixels());

    Frame after(200, 60);
    after.g().DrawString("12.3", huge, white, 20, 20, nullptr);
    after.g().DrawString("12.3", GraphicsFactory::CreateFont2("Arial", 24, 0), white, 20, 20, nullptr);
    EXPECT_EQ(after.g().FailedPrimitives(), 1);
    after.finish();
    EXPECT_FALSE(after.ink(128).empty);
}

// A context that has failed (Cairo's failures are sticky) is renewed before
// the next primitive, keeping the clips and the translation, and each reset
// clip puts back the translation it saved: as Cairo draws the same directly.
TEST(Graphics, AFailedContextIsRenewedWithItsClipsAndTranslation) {
    auto red = GraphicsFactory::CreateSolidBrush(Color(255, 255, 0, 0));
    auto green = GraphicsFactory::CreateSolidBrush(Color(200, 0, 255, 0));
    Frame frame(100, 80);
    auto& g = dynamic_cast<GraphicsSkia&>(frame.g());
    g.SetClipRegion(10, 10, 60, 50);
    g.TranslateTransform(5, 5);
    g.SetClipRegion(0, 0, 40, 70);
    g.TranslateTransform(3, 3);
    cairo_scale(g.context(), 0, 0);  // an invalid matrix: the context fails
    ASSERT_NE(cairo_status(g.context()), CAIRO_STATUS_SUCCESS);
    g.FillRectangle(red, 0, 0, 100, 100);
    EXPECT_EQ(cairo_status(g.context()), CAIRO_STATUS_SUCCESS);
    g.FillRectangle(green, 2, 2, 10, 10);
    g.ResetClipRegion();
    g.FillRectangle(green, 40, 30, 40, 40);
    g.ResetClipRegion();
    g.FillRectangle(green, 75, 65, 10, 10);
    EXPECT_EQ(g.FailedPrimitives(), 1);
    frame.finish();

    CairoFrame want(100, 80);
    want.Clip(10, 10, 60, 50);
    cairo_translate(want.cr(), 5, 5);
    want.Clip(0, 0, 40, 70);
    cairo_translate(want.cr(), 3, 3);
    want.Fill(0, 0, 100, 100, 1, 0, 0, 1);
    want.Fill(2, 2, 10, 10, 0, 1, 0, 200 / 255.0);
    cairo_restore(want.cr());
    want.Fill(40, 30, 40, 40, 0, 1, 0, 200 / 255.0);
    cairo_restore(want.cr());
    want.Fill(75, 65, 10, 10, 0, 1, 0, 200 / 255.0);
    EXPECT_EQ(frame.bytes(), want.Pixels());
}

TEST(DrawStringAtAPoint, GradientBrushTextIsBlackAndUnderlineFollowsTheFace) {
    const float points = 30;
    const Reference r = Scaled(ReferenceFor(FontFile("Liberation Sans"), "Lab"), points);
    Frame frame(300, 120);
    frame.g().DrawString("Lab",
                         GraphicsFactory::CreateFont2("Arial", points, FontStyleUnderline),
                         GraphicsFactory::CreateLinearGradientBrush(PointF{0, 0}, PointF{300, 0}, Color::Red,
                                                                    Color::Blue),
                         100, 60, nullptr);
    frame.finish();
    // Near, Near: the baseline at y + (B - T) + m, the pen at x + W'/2 - advance/2.
    const double m = points / 3.0;
    const double baseline = 60 + (r.bottom - r.top) + m;
    const double pen = 100 + (r.right - r.left + 2 * m) / 2 - r.advance / 2;
    // The face's underline: its top `underlinePosition` from the baseline
    // (negative below it), `underlineThickness` thick, across the advance.
    const double centre = baseline - r.underlinePosition + r.underlineThickness / 2;
    const int row = static_cast<int>(std::floor(centre));
    int covered = 0;
    for (int x = static_cast<int>(std::ceil(pen)); x < static_cast<int>(pen + r.advance); ++x) {
        covered += frame.at(x, row).a > 0;
        EXPECT_EQ(frame.at(x, row).r, 0);
        EXPECT_EQ(frame.at(x, row).b, 0);
    }
    EXPECT_GE(covered, static_cast<int>(r.advance) - 1);
    const Frame::Box ink = frame.ink();
    EXPECT_NEAR(ink.bottom, centre + r.underlineThickness / 2, 1);
}

// Bands of rows holding ink, separated by empty rows: the lines drawn.
std::vector<std::pair<int, int>> InkRows(const Frame& frame) {
    std::vector<std::pair<int, int>> bands;
    bool inBand = false;
    for (int y = 0; y < frame.height(); ++y) {
        bool any = false;
        for (int x = 0; x < frame.width() && !any; ++x)
            any = frame.at(x, y).a > 0;
        if (any && !inBand)
            bands.push_back({y, y + 1});
        if (any)
            bands.back().second = y + 1;
        inBand = any;
    }
    return bands;
}

TEST(DrawStringInARectangle, WrapsAtSpacesAndLineFeeds) {
    const float points = 16;
    const double m = points / 3.0;
    auto font = GraphicsFactory::CreateFont2("Arial", points, 0);
    auto brush = GraphicsFactory::CreateSolidBrush(Color::White);
    const auto& skiaFont = static_cast<const FontSkia&>(*font);
    const TextRun joined = skiaFont.Layout("Speed Limit");
    const TextRun word = skiaFont.Layout("Speed");
    const double joinedWidth = joined.right - joined.left;
    struct Case {
        const char* name;
        std::string text;
        double lineWidth;
        size_t lines;
    } cases[] = {
        {"two words that do not fit together", "Speed Limit", joinedWidth - 1, 2},
        {"two words that fit", "Speed Limit", joinedWidth + 1, 1},
        {"runs of spaces are one", "Speed     Limit", joinedWidth + 1, 1},
        {"a word wider than the line stays whole", "Speedometer", 10, 1},
        {"blank lines disappear", "Speed\n\nSpeed", 400, 2},
        {"only line feeds", "\n\n\n", 400, 0},
        {"empty", "", 400, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Frame frame(400, 200);
        frame.g().DrawString(c.text, font, brush, RectangleF{20, 20, float(c.lineWidth + 2 * m), 160}, nullptr);
        frame.finish();
        const auto bands = InkRows(frame);
        ASSERT_EQ(bands.size(), c.lines);
        if (c.text == "Speed\n\nSpeed") {
            // One line spacing apart.
            EXPECT_NEAR(bands[1].first - bands[0].first, skiaFont.lineSpacing(), 1);
        }
        if (c.text == "Speedometer") {
            EXPECT_GT(frame.ink().right - frame.ink().left, 60);
        }
    }
    // Alignments of one line: Near from the left margin, Far to the right one,
    // Center on the middle; line alignment Near puts the baseline the ink's
    // height below the top margin.
    for (int align : {Near, Center, Far}) {
        SCOPED_TRACE(align);
        auto format = GraphicsFactory::CreateStringFormat();
        format->setAlignment(StringAlignment(align));
        Frame frame(400, 100);
        frame.g().DrawString("Speed", font, brush, RectangleF{20, 10, 300, 80}, format);
        frame.finish();
        const double x0 = 20 + m, lineWidth = 300 - 2 * m, w = word.right - word.left;
        const double X = align == Near ? x0 + w / 2 : align == Center ? x0 + lineWidth / 2 : x0 + lineWidth - w / 2;
        const double pen = X - word.advance / 2;
        const double baseline = 10 + m + (word.bottom - word.top);
        ExpectInk(frame, InkBox{pen + word.left, baseline + word.top, pen + word.right, baseline + word.bottom});
    }
}

TEST(DrawStringInARectangle, VerticalLinesTurnAboutTheMarginCorner) {
    const float points = 16;
    const double m = points / 3.0;
    auto font = GraphicsFactory::CreateFont2("Arial", points, 0);
    const auto& skiaFont = static_cast<const FontSkia&>(*font);
    const TextRun word = skiaFont.Layout("Speed");
    auto format = GraphicsFactory::CreateStringFormat();
    format->setFormatFlags(1);
    format->setLineAlignment(Far);
    Frame frame(300, 300);
    const RectangleF layout{100, 50, 60, 200};
    frame.g().DrawString("Speed", font, GraphicsFactory::CreateSolidBrush(Color::White), layout, format);
    frame.finish();
    // Before the turn: pen at X0 + w/2 - advance/2, baseline Y0 - areaHeight + h1
    // (line alignment Far); then turned clockwise about (X0, Y0).
    const double x0 = layout.x + m, y0 = layout.y + m, areaHeight = layout.width - 2 * m;
    const double w = word.right - word.left, h1 = word.bottom - word.top;
    const double pen = x0 + w / 2 - word.advance / 2, baseline = y0 - areaHeight + h1;
    const InkBox flat{pen + word.left, baseline + word.top, pen + word.right, baseline + word.bottom};
    ExpectInk(frame, InkBox{x0 - (flat.bottom - y0), y0 + (flat.left - x0), x0 - (flat.top - y0),
                            y0 + (flat.right - x0)});
}

TEST(Fonts, FilesFromTheFontsFolderAreCachedByName) {
    TempDir fonts;
    auto& settings = Settings::ApplicationSettings::getSingleton();
    const std::string before = settings.getFontsDir();
    settings.setFontsDir(fonts.path());
    const std::string copy = fonts.file("gauge.ttf");
    ASSERT_TRUE(kavro::testing::writeFile(copy, kavro::testing::readFile(FontFile("Liberation Sans"))));
    const Reference r = Scaled(ReferenceFor(copy, kText), 12);

    auto measure = [](const std::shared_ptr<Font>& font) {
        return static_cast<const FontSkia&>(*font).Layout(kText).advance;
    };
    // The prefix in any letter case; size 12 draws at 16 px.
    auto lower = GraphicsFactory::CreateFont2("file://gauge.ttf", 12, 0);
    EXPECT_EQ(static_cast<const FontSkia&>(*lower).familyName(), "Liberation Sans Regular");
    EXPECT_NEAR(measure(lower), r.advance, 0.01);
    // Gone from the folder: the cached typeface still serves the same name.
    ASSERT_EQ(std::remove(copy.c_str()), 0);
    auto upper = GraphicsFactory::CreateFont2("FILE://gauge.ttf", 12, 0);
    EXPECT_NEAR(measure(upper), r.advance, 0.01);
    // A bold request finds the installed family's bold face.
    EXPECT_EQ(static_cast<const FontSkia&>(*GraphicsFactory::CreateFont2("FiLe://gauge.ttf", 12, FontStyleBold))
                  .familyName(),
              "Liberation Sans Bold");
    // File names compare exactly, and a cleared cache reads the folder again:
    // without the file, the default family.
    EXPECT_EQ(static_cast<const FontSkia&>(*GraphicsFactory::CreateFont2("FILE://GAUGE.TTF", 12, 0)).familyName(),
              "DejaVu Sans Book");
    GraphicsFactory::Shutdown();
    EXPECT_EQ(static_cast<const FontSkia&>(*GraphicsFactory::CreateFont2("FILE://gauge.ttf", 12, 0)).familyName(),
              "DejaVu Sans Book");
    // Fonts made before keep their typeface.
    EXPECT_NEAR(measure(lower), r.advance, 0.01);
    settings.setFontsDir(before);
}

}  // namespace

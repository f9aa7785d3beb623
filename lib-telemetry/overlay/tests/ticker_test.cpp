// Ticker tapes drawn into a frame: the major ticks' columns (centroids of
// their pixels) against the Part's geometry — the value's tick in the
// middle of the strip, one tick per spacing, none beyond the range unless
// looping, larger values left when reversed — the orientations with their
// spellings and label alignments, the measured box, number texts as a C++
// stream writes them, tick units from files that would never end a strip,
// and the XML written back.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Frame.h"
#include "Xmllint.h"
#include "kavro/overlay/GaugeManager.h"
#include "kavro/overlay/TickerTape.h"
#include "kavro/testing/Support.h"

namespace Kinetra {
namespace {

namespace kt = kavro::testing;
using overlay_test::Frame;
using Box = overlay_test::Frame::Box;

// The default tape with green major ticks, red minor ones and no value
// line or labels in the way of the row the test reads.
std::shared_ptr<TickerTapeComponent> Tape(double min, double max, double value) {
    GraphicsFactory::Initialize(false);
    auto tape = std::make_shared<TickerTapeComponent>();
    tape->SetDefaults();
    tape->setMinValue(min);
    tape->setMaxValue(max);
    tape->setTestValue(value);
    tape->getMajorTickSettings()->getPenSettings()->SetToDefaults(1, Color(255, 0, 255, 0));
    tape->getMinorTickSettings()->getPenSettings()->SetToDefaults(1, Color::Red);
    tape->getValueLinePenSettings()->SetToDefaults(1, Color::Transparent);
    tape->Configure(1, {}, {}, "en");
    return tape;
}

// The centroids of the runs of green pixels along the row.
std::vector<double> GreenColumns(const Frame& frame, int row) {
    std::vector<double> centres;
    double sum = 0, weighted = 0;
    for (int x = 0; x <= frame.width(); ++x) {
        const int g = x < frame.width() ? frame.at(x, row).g - frame.at(x, row).r : 0;
        if (g > 0) {
            sum += g;
            weighted += g * (x + 0.5);
        } else if (sum > 0) {
            centres.push_back(weighted / sum);
            sum = weighted = 0;
        }
    }
    return centres;
}

std::vector<double> DrawnTicks(TickerTapeComponent& tape) {
    Frame frame(static_cast<int>(tape.getWidth()) + 2, static_cast<int>(tape.getHeight()) + 2);
    tape.Draw(frame.g(), 0, 0, {}, true);
    frame.finish();
    // Major ticks rise 10 from the bottom edge, minor ones 5.
    return GreenColumns(frame, static_cast<int>(tape.getHeight()) - 8);
}

TEST(TickerTape, TicksSpacedAroundTheValue) {
    const auto tape = Tape(-100, 100, 0);
    EXPECT_FLOAT_EQ(tape->getLabelWidth(), tape->getWidth() - 200);
    EXPECT_EQ(tape->getHeight(), 10 + 10 + tape->getLabelHeight());
    EXPECT_DOUBLE_EQ(tape->getUnitsPerPixel(), 0.4);
    const double a = tape->getLabelWidth() * 0.5;
    auto ticks = DrawnTicks(*tape);
    ASSERT_EQ(ticks.size(), 9u);  // -40 to 40
    for (size_t k = 0; k < ticks.size(); ++k) {
        EXPECT_NEAR(ticks[k], a + 25.0 * k, 0.1) << k;
    }
    EXPECT_NEAR(ticks[4], tape->getWidth() / 2, 0.1);  // 0 in the middle

    // Near the end of the range: 60 to 100 only, the box unchanged.
    const auto high = Tape(-100, 100, 95);
    ticks = DrawnTicks(*high);
    ASSERT_EQ(ticks.size(), 5u);
    EXPECT_NEAR(ticks.back(), a + (100 - 55) / 0.4, 0.1);
    EXPECT_EQ(high->getWidth(), tape->getWidth());

    // Looping: the strip stays full across the end of the range.
    const auto looping = Tape(0, 360, 350);
    looping->setLoop(true);
    EXPECT_EQ(DrawnTicks(*looping).size(), 9u);

    // From 0 up only: right of the middle, or left when reversed.
    const auto half = Tape(0, 100, 0);
    const double halfA = half->getLabelWidth() * 0.5;  // "100" is narrower than "-100"
    ticks = DrawnTicks(*half);
    ASSERT_EQ(ticks.size(), 5u);
    EXPECT_NEAR(ticks.front(), halfA + 100, 0.1);
    half->setReverse(true);
    ticks = DrawnTicks(*half);
    ASSERT_EQ(ticks.size(), 5u);
    EXPECT_NEAR(ticks.back(), halfA + 100, 0.1);
    EXPECT_NEAR(ticks.front(), halfA, 0.1);
}

// The box of the white (label) pixels of the tape drawn alone; the ticks
// are green.
Box LabelInk(TickerTapeComponent& tape) {
    Frame frame(static_cast<int>(tape.getWidth()) + 2, static_cast<int>(tape.getHeight()) + 2);
    tape.Draw(frame.g(), 0, 0, {}, true);
    frame.finish();
    EXPECT_EQ(GreenColumns(frame, static_cast<int>(tape.getHeight()) - 8).size(), 1u);
    Box box;
    for (int y = 0; y < frame.height(); ++y) {
        for (int x = 0; x < frame.width(); ++x) {
            if (frame.at(x, y).r > 64) {
                if (box.empty) {
                    box = Box{x, y, x + 1, y + 1, false};
                }
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x + 1);
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y + 1);
            }
        }
    }
    return box;
}

TEST(TickerTape, LabelsBesideTheirTicks) {
    // A range of one value: one tick and one label "0", in the middle, the
    // label's point label offset above the tick.
    const auto tape = Tape(0, 0, 0);
    const double p = tape->getLabelWidth() * 0.5 + 100;
    const double labelY = tape->getHeight() - 10 - 10;
    // The defaults' centred text (SetDefaults makes the text settings after
    // the orientation): centred on the point.
    auto ink = LabelInk(*tape);
    ASSERT_FALSE(ink.empty);
    EXPECT_NEAR((ink.left + ink.right) / 2.0, p, 1.5);
    EXPECT_NEAR((ink.top + ink.bottom) / 2.0, labelY, 1.5);
    // Units on top align right: the label lies right of its point, past the
    // drawing layer's margin of a third of the size.
    tape->setOrientation(TickerTapeComponent::ORIENTATION_VALUES[0]);
    ink = LabelInk(*tape);
    EXPECT_GE(ink.left, p);
    EXPECT_LE(ink.left, p + 6);
    EXPECT_NEAR((ink.top + ink.bottom) / 2.0, labelY, 1.5);
}

TEST(TickerTape, UnitsFromFilesThatWouldNeverEndAStrip) {
    struct Case {
        const char* name;
        double minorUnit;
        float spacing, length;
    } cases[] = {
        {"tiny minor unit", 1e-12, 25, 200}, {"tiny spacing", 5, 1e-30f, 200}, {"offset stops growing", 5, 1, 3e38f},
        {"no spacing", 5, 0, 200},           {"nan", NAN, NAN, 200},
    };
    const std::vector<double> plain = DrawnTicks(*Tape(-1e300, 1e300, 0));
    ASSERT_FALSE(plain.empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto tape = Tape(-1e300, 1e300, 0);
        const double unit = tape->getMinorTickSettings()->getUnit();
        const float spacing = tape->getSpacing(), length = tape->getLength();
        tape->getMinorTickSettings()->setUnit(c.minorUnit);
        tape->setSpacing(c.spacing);
        tape->setLength(c.length);
        tape->Configure(1, {}, {}, "en");
        Frame frame(64, 64);
        tape->Draw(frame.g(), 0, 0, {}, true);
        // The strip ended, and the tape draws as before once its units are
        // sensible again.
        tape->getMinorTickSettings()->setUnit(unit);
        tape->setSpacing(spacing);
        tape->setLength(length);
        tape->Configure(1, {}, {}, "en");
        EXPECT_EQ(DrawnTicks(*tape), plain);
    }
}

TEST(TickerTape, OrientationsTextsAndXml) {
    auto tape = Tape(-100, 100, 0);
    struct Orientation {
        std::string name;
        int index;
        StringAlignment align;
    } orientations[] = {{"Horizontal, Units on Top", 0, Far},
                        {"Horizontal, Units on Bottom", 1, Near},
                        {"Vertial, Units on Left", 2, Center},
                        {"Vertical, Units on Right", 3, Center},
                        {"Vertical, Units on Left", 0, Far}};
    for (const Orientation& o : orientations) {
        SCOPED_TRACE(o.name);
        tape->setOrientation(o.name);
        EXPECT_EQ(tape->getOrientation(), o.name);
        EXPECT_EQ(tape->getOrientationIndex(), o.index);
        EXPECT_EQ(tape->getTextSettings()->getAlign(), o.align);
    }
    tape->setOrientation("Vertical, Units on Right");
    tape->Configure(1, {}, {}, "en");
    EXPECT_EQ(tape->getHeight(), 200 + tape->getLabelHeight());
    EXPECT_EQ(tape->getWidth(), 10 + 10 + tape->getLabelWidth());

    for (auto n : {-100.0, 0.5, 1234567.0, 1e-7, 100.0 / 3}) {
        char expected[64];
        std::snprintf(expected, sizeof expected, "%g", n);  // what a default stream writes
        EXPECT_EQ(StringConverterHelper::toString(n), expected);
    }

    kt::TempDir dir;
    auto out = std::make_shared<pugi::xml_document>();
    tape->Serialize("", out, *XMLTools::AddSubNode(out, *out, "TickerTape"));
    const std::string file = dir.file("t.xml");
    ASSERT_TRUE(XMLTools::SaveDocSafely(out, file));
    using testing::XPath;
    EXPECT_EQ(XPath(file,
                    "concat(name(/TickerTape/@*[3]),' ',name(/TickerTape/@*[11]),' ',name(/TickerTape/@*[12]),"
                    "' ',name(/TickerTape/@*[19]),' ',name(/TickerTape/@*[26]))"),
              "orientation valueLineLength minorTickUnit majorTickUnit fontFace");
    EXPECT_EQ(XPath(file, "count(/TickerTape/@fontRectWidth)"), "0");
    EXPECT_EQ(XPath(file, "string(/TickerTape/@valueLineTransparency)"), "0.000000");
    const auto doc = XMLTools::LoadXPathDocSafely(file);
    auto again = GaugeManager::getSingleton().GetComponent("TickerTape")->CreateInstance();
    again->DeSerialize("", pugi::xpath_node(doc->document_element()));
    auto& read = dynamic_cast<TickerTapeComponent&>(*again);
    EXPECT_EQ(read.getOrientationIndex(), 3);
    EXPECT_EQ(read.getMinValue(), -100);
    EXPECT_EQ(read.getTextSettings()->getAlign(), Center);
    const auto copy = std::static_pointer_cast<TickerTapeComponent>(again->Clone());
    EXPECT_NE(copy->getMajorTickSettings(), read.getMajorTickSettings());
    EXPECT_EQ(copy->getMajorTickSettings()->getUnit(), 10);
    copy->ResizeToRect(RectangleF{0, 0, 10, 10}, 1, 2, 1);
    EXPECT_EQ(copy->getLength(), 400);  // vertical: along is the vertical factor
    EXPECT_EQ(copy->getLabelOffset(), 10);
}

}  // namespace
}  // namespace Kinetra

// Shapes and the bar drawn into a frame: covered area and centroid against
// the geometry (rounded corners as clamped), the bar's fill edge for each
// direction and its colours against the two-stop gradient over the whole
// bar; their XML written back as read (xmllint), defaults, configured
// sizes, resizing floors and refused direction words.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Frame.h"
#include "Xmllint.h"
#include "kavro/overlay/GaugeManager.h"
#include "kavro/overlay/Shapes.h"
#include "kavro/telemetry_data/KTException.h"
#include "kavro/testing/Support.h"

namespace Kinetra {
namespace {

namespace kt = kavro::testing;
using overlay_test::Frame;

constexpr double kPi = 3.14159265358979323846;

// A component of the registered kind read from the element's text.
std::shared_ptr<Component> Read(const std::string& xml, XMLTools::Doc& doc) {
    // The caller owns the document, because the node handed to DeSerialize points into it and
    // would dangle if the document went first.
    doc = XMLTools::LoadXmlDocSafely(xml);
    const pugi::xml_node node = doc->first_child();
    // The element's own name is the lookup key, so one helper serves the shapes and Bar alike.
    // GetComponent's result is used unchecked, which makes a registered element name a
    // precondition.
    auto c = GaugeManager::getSingleton().GetComponent(node.name())->CreateInstance();
    c->DeSerialize("", pugi::xpath_node(node));
    return c;
}

// The document dies when this returns, so callers work with a component whose XML is already gone.
// Use the other form if the nodes are still needed afterwards.
std::shared_ptr<Component> Read(const std::string& xml) {
    XMLTools::Doc doc;
    return Read(xml, doc);
}

// Configure has to come before Draw, since a shape's half sizes are -1 until then. With testValues
// true a bar fills to its test value, so no telemetry is needed. The frame is finished here,
// before the tests measure it.
void DrawInto(Frame& frame, Component& c, bool testValues = true) {
    c.Configure(1, {}, {}, "");
    c.Draw(frame.g(), 0, 0, {}, testValues);
    frame.finish();
}

const char* const kOpaqueWhite = R"(transparency="1" red="255" green="255" blue="255")";

TEST(Shapes, AreaAndCentroidMatchTheGeometry) {
    const std::string white = kOpaqueWhite;
    // The stroke straddles the outline, half the pen width on either side. The 60 by 40 rectangle
    // therefore covers 64 x 44 - 56 x 36 = 800, and the 40 by 30 ellipse covers pi x (42 x 32 - 38
    // x 28) = 280 pi.
    const double ring = 4;  // pen width
    struct Case {
        std::string xml;
        double area, cx, cy;
    } cases[] = {
        {"<FilledRectangle x=\"10\" y=\"20\" width=\"60\" height=\"30\" " + white + "/>", 60 * 30, 40, 35},
        // 80 by 20 asks for radius 16 and gets 10, half the height.
        {"<FilledRectangle x=\"10\" y=\"20\" width=\"80\" height=\"20\" roundCorners=\"True\" cornerRadius=\"16\" " +
             white + "/>",
         80 * 20 - (4 - kPi) * 100, 50, 30},
        {"<FilledEllipse x=\"60\" y=\"50\" horizontalRadius=\"40\" verticalRadius=\"20\" " + white + "/>",
         kPi * 40 * 20, 60, 50},
        {"<Rectangle x=\"20\" y=\"20\" width=\"60\" height=\"40\" penWidth=\"4\" " + white + "/>",
         (60 + ring) * (40 + ring) - (60 - ring) * (40 - ring), 50, 40},
        {"<Ellipse x=\"60\" y=\"50\" horizontalRadius=\"40\" verticalRadius=\"30\" penWidth=\"4\" " + white + "/>",
         kPi * (42 * 32 - 38 * 28), 60, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        // The frame is larger than the shapes, the widest of which reaches x = 102, so nothing is
        // clipped and the area and centroid stay comparable with the formulas.
        Frame frame(120, 100);
        DrawInto(frame, *Read(c.xml));
        double cx, cy;
        frame.centroid(&cx, &cy);
        // Tolerances are relative: the 60 by 30 rectangle may miss its area of 1800 by 18, and its
        // centre x of 40 by 0.4. Rounded and slanted edges cover pixels partly, so exact equality
        // would be too strict.
        EXPECT_NEAR(frame.area(), c.area, c.area * 0.01);
        EXPECT_NEAR(cx, c.cx, c.cx * 0.01);
        EXPECT_NEAR(cy, c.cy, c.cy * 0.01);
    }
}

const char* const kRedToBlue = R"(startTransparency="1" startRed="255" startGreen="0" startBlue="0" )"
                               R"(endTransparency="1" endRed="0" endGreen="0" endBlue="255")";

// The test value is set after reading because reading leaves it at maxValue. With the range 0 to
// 100 the value is also the filled percentage.
std::shared_ptr<Bar> ReadBar(const std::string& direction, float width, float height, double testValue) {
    auto bar = std::dynamic_pointer_cast<Bar>(
        Read("<Bar x=\"10\" y=\"5\" width=\"" + std::to_string(width) + "\" height=\"" + std::to_string(height) +
             "\" minValue=\"0\" maxValue=\"100\" direction=\"" + direction + "\" " + kRedToBlue + "/>"));
    bar->setTestValue(testValue);
    return bar;
}

TEST(BarTest, FillEdgeByDirectionAndValue) {
    struct Case {
        const char* direction;
        float w, h;
        double value;
        // Right and bottom are exclusive. At 25 of 100 a 200 px bar fills 50 px: x 10 to 60 from
        // the left, 160 to 210 from the right, y 155 to 205 from the bottom. 150 is held to the
        // full bar and -10 to nothing.
        Frame::Box ink;  // in frame pixels; the bar's corner is (10, 5)
    } cases[] = {
        {"LeftToRight", 200, 40, 25, {10, 5, 60, 45, false}},   {"RightToLeft", 200, 40, 25, {160, 5, 210, 45, false}},
        {"TopToBottom", 40, 200, 25, {10, 5, 50, 55, false}},   {"BottomToTop", 40, 200, 25, {10, 155, 50, 205, false}},
        {"LeftToRight", 200, 40, 150, {10, 5, 210, 45, false}}, {"RightToLeft", 200, 40, -10, {0, 0, 0, 0, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.direction) + " " + std::to_string(c.value));
        Frame frame(220, 220);
        DrawInto(frame, *ReadBar(c.direction, c.w, c.h, c.value));
        const Frame::Box ink = frame.ink(127);
        EXPECT_EQ(ink.empty, c.ink.empty);
        // An empty box has no edges worth comparing, so the zeros listed for that case go unused.
        if (!c.ink.empty) {
            EXPECT_EQ(ink.left, c.ink.left);
            EXPECT_EQ(ink.top, c.ink.top);
            EXPECT_EQ(ink.right, c.ink.right);
            EXPECT_EQ(ink.bottom, c.ink.bottom);
        }
    }
}

TEST(BarTest, GradientSpansTheWholeBar) {
    // Start (-1, 0) to end (w, 0) relative to the bar: red to blue.
    const float w = 200;
    // Both values are checked against the same formula. If the gradient were stretched over the
    // filled part, the run at 50 would turn blue twice as fast and fail.
    for (double value : {100.0, 50.0}) {
        SCOPED_TRACE(value);
        Frame frame(220, 50);
        DrawInto(frame, *ReadBar("LeftToRight", w, 40, value));
        // Sampling stops short of the fill edge: at value 50 the limit is 10 + 100 - 1 = 109, so
        // the last column looked at is 97.
        for (int px = 12; px < 10 + w * value / 100 - 1; px += 17) {
            // The pixel's centre, taken relative to the bar's left edge at 10, is measured from
            // the start stop at -1 over a span of w + 1. Column 12 gives 3.5 / 201 = 0.017, so red
            // is about 251.
            const double t = (px + 0.5 - 10 + 1) / (w + 1);
            const overlay_test::Pixel p = frame.at(px, 20);
            EXPECT_NEAR(p.r, 255 * (1 - t), 3) << px;
            EXPECT_NEAR(p.b, 255 * t, 3) << px;
            EXPECT_EQ(p.a, 255);
        }
    }
    // Bottom to top at value 100: blue at the top, red at the bottom.
    Frame frame(60, 220);
    DrawInto(frame, *ReadBar("BottomToTop", 40, 200, 100));
    for (int py = 6; py < 205; py += 23) {
        // Here the stops run from 200, the bar's bottom, up to -1. Row 6 lies 1.5 below the bar's
        // top, so t = 198.5 / 201 = 0.988 and blue is about 252.
        const double t = (200 - (py + 0.5 - 5)) / 201;
        EXPECT_NEAR(frame.at(30, py).b, 255 * t, 3) << py;
    }
}

TEST(Shapes, WrittenBackAsRead) {
    const std::string white = kOpaqueWhite;
    // Floats are spelled with six decimals, as Serialize writes them, because the comparison below
    // is on attribute text and "1" would not equal "1.000000".
    const std::string elements[] = {
        "<Rectangle x=\"1.000000\" y=\"2.000000\" width=\"30.000000\" height=\"40.000000\" roundCorners=\"True\" "
        "cornerRadius=\"3.500000\" penWidth=\"2.000000\" transparency=\"0.500000\" red=\"1\" green=\"2\" blue=\"3\"/>",
        "<FilledRectangle x=\"1.000000\" y=\"2.000000\" width=\"30.000000\" height=\"40.000000\" "
        "roundCorners=\"False\" cornerRadius=\"5.000000\" transparency=\"1.000000\" red=\"1\" green=\"2\" "
        "blue=\"3\"/>",
        "<Ellipse x=\"1.000000\" y=\"2.000000\" horizontalRadius=\"7.000000\" verticalRadius=\"8.000000\" "
        "penWidth=\"1.000000\" transparency=\"1.000000\" red=\"1\" green=\"2\" blue=\"3\"/>",
        "<FilledEllipse x=\"1.000000\" y=\"2.000000\" horizontalRadius=\"7.000000\" verticalRadius=\"8.000000\" "
        "transparency=\"1.000000\" red=\"1\" green=\"2\" blue=\"3\"/>",
        "<Bar x=\"0.000000\" y=\"0.000000\" width=\"75.000000\" height=\"25.000000\" minValue=\"-10.000000\" "
        "maxValue=\"90.000000\" direction=\"TopToBottom\" startTransparency=\"1.000000\" startRed=\"255\" "
        "startGreen=\"0\" startBlue=\"0\" endTransparency=\"0.250000\" endRed=\"0\" endGreen=\"0\" "
        "endBlue=\"255\"><Inputs><Input name=\"Value\">Speed</Input></Inputs></Bar>",
    };
    for (const std::string& xml : elements) {
        SCOPED_TRACE(xml);
        kt::TempDir dir;
        const std::string in = dir.file("in.xml");
        ASSERT_TRUE(kt::writeFile(in, xml));
        // Serializing the clone rather than the component read makes this cover Clone too: an
        // attribute lost in copying shows up as a difference.
        const auto c = Read(xml)->Clone();
        auto doc = std::make_shared<pugi::xml_document>();
        const pugi::xml_node node = doc->append_child(c->getXmlNodeName().c_str());
        c->Serialize("", doc, node);
        const std::string out = dir.file("out.xml");
        ASSERT_TRUE(XMLTools::SaveDocSafely(doc, out));
        const std::string root = "/" + c->getXmlNodeName();
        EXPECT_EQ(testing::XPath(out, root + "/@*"), testing::XPath(in, root + "/@*"));
        // Shapes without inputs pass here because the node is absent from both files, so both
        // queries give the same result. Bar is the case that compares real content.
        for (const std::string& input : {"string(" + root + "/Inputs/Input)", root + "/Inputs/Input/@name"}) {
            EXPECT_EQ(testing::XPath(out, input), testing::XPath(in, input));
        }
    }
}

TEST(Shapes, DefaultsSizesAndResizing) {
    auto ellipse = std::dynamic_pointer_cast<EllipseComponent>(
        Read("<Ellipse x=\"100\" y=\"50\" horizontalRadius=\"20\" verticalRadius=\"10\" penWidth=\"2\" " +
             std::string(kOpaqueWhite) + "/>"));
    // The left edge is x minus the half width, so 100 - (-1) = 101 before Configure has worked out
    // the size.
    EXPECT_EQ(ellipse->getLeft(), 101);  // half sizes of -1 until configured
    ellipse->Configure(1, {}, {}, "");
    // The size counts the full pen width on both sides: 2 x (20 + 2) = 44 and 2 x (10 + 2) = 24.
    // Left and top follow as 100 - 22 and 50 - 12.
    EXPECT_EQ(ellipse->getWidth(), 44);
    EXPECT_EQ(ellipse->getHeight(), 24);
    EXPECT_EQ(ellipse->getLeft(), 78);
    EXPECT_EQ(ellipse->getTop(), 38);
    // The centre moves to the middle of the rectangle, (5, 15), while the radii come from the
    // factors: 20 x 0.5 = 10 and 10 x 2 = 20. The last argument of 0 would reduce the pen to
    // nothing, but its width stops at 1e-6.
    ellipse->ResizeToRect(RectangleF{0, 0, 10, 30}, 0.5, 2, 0);
    EXPECT_EQ(ellipse->getX(), 5);
    EXPECT_EQ(ellipse->getY(), 15);
    EXPECT_EQ(ellipse->getHorizontalRadius(), 10);
    EXPECT_EQ(ellipse->getVerticalRadius(), 20);
    EXPECT_FLOAT_EQ(ellipse->getPenSettings()->getWidth(), 1e-6f);

    RectangleComponent rect;
    rect.SetDefaults();
    EXPECT_EQ(rect.getWidth(), 50);
    EXPECT_EQ(rect.getPenSettings()->getColorSettings()->getPreColor(), Color::White);
    // Corner radius and pen width both follow the last argument, not the two factors of 1, and
    // both stop at the same floor.
    rect.ResizeToRect(RectangleF{0, 0, 10, 10}, 1, 1, 0);
    EXPECT_FLOAT_EQ(rect.getCornerRadius(), 1e-6f);
    EXPECT_FLOAT_EQ(rect.getPenSettings()->getWidth(), 1e-6f);

    FilledEllipseComponent filled;
    filled.SetDefaults();
    EXPECT_EQ(filled.getX(), 11);
    EXPECT_EQ(filled.getY(), 11);

    Bar bar;
    bar.SetDefaults();
    EXPECT_EQ(bar.getTestValue(), 100);
    EXPECT_EQ(bar.getStartColorSettings()->getPreColor(), Color::Red);
    EXPECT_EQ(bar.getInputNames(), std::vector<std::string>{"Value"});

    // A bar read from a file shows its maximum until test values are set.
    auto read = ReadBar("LeftToRight", 10, 10, 0);
    EXPECT_EQ(std::dynamic_pointer_cast<Bar>(Read("<Bar width=\"1\" height=\"1\" minValue=\"0\" maxValue=\"7\" "
                                                  "direction=\"LeftToRight\" " +
                                                  std::string(kRedToBlue) + "/>"))
                  ->getTestValue(),
              7);
    read->InitializeTestValues({}, {});
    EXPECT_EQ(read->getTestValue(), 0);
}

TEST(BarTest, RefusesUnknownDirectionWords) {
    // Matching is case-sensitive, so a lower-case first letter is refused just like an unrelated
    // word or an empty one.
    for (const char* word : {"leftToRight", "Sideways", ""}) {
        SCOPED_TRACE(word);
        try {
            Read(std::string("<Bar width=\"1\" height=\"1\" minValue=\"0\" maxValue=\"1\" direction=\"") + word +
                 "\" " + kRedToBlue + "/>");
            // Reached when DeSerialize accepts the word. Without this line a missing exception
            // would let the test pass silently.
            ADD_FAILURE() << "no exception";
        } catch (const KTException& e) {
            EXPECT_EQ(std::string(e.what()), std::string("Invalid bar direction string '") + word + "'");
        }
    }
}

}  // namespace
}  // namespace Kinetra

// Dials: needle angles against the dial's mapping table (linear, stepped,
// looping, reversed, empty ranges) and, drawn, against a gpsbabel track's
// heart rate as Python reads it from the GPX file (principal axis of the
// needle's pixels); face labels as boost's lexical_cast and printf's %.17g
// write them, their ink on the label circle, the face's size from the ink
// of its end labels, tick units
// that would never end a set; a picture needle made by ffmpeg turned about
// its axis; pie areas against r^2 x sweep / 2; boxes, resizing, and the
// eleven kinds registered and written back as read.
#include <gtest/gtest.h>

#include <boost/lexical_cast.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "DataFiles.h"
#include "Frame.h"
#include "GaugeFolders.h"
#include "GpsbabelFiles.h"
#include "GpxTrack.h"
#include "ShippedDataEnvironment.h"
#include "Xmllint.h"
#include "kavro/overlay/Dials.h"
#include "kavro/overlay/Gauge.h"
#include "kavro/overlay/GaugeManager.h"
#include "kavro/overlay/Input.h"
#include "kavro/telemetry_data/DataProfileManager.h"
#include "kavro/testing/Support.h"

namespace Kinetra {
namespace {

namespace kt = kavro::testing;
using overlay_test::Frame;

constexpr double kPi = 3.14159265358979323846;

// The direction, in degrees, from the pivot along the principal axis of the
// pixels whose red exceeds their green (the red needle over a white face).
double NeedleAngle(const Frame& frame, double px, double py) {
    double sum = 0, sx = 0, sy = 0;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x) {
            const double w = frame.at(x, y).r - frame.at(x, y).g;
            if (w > 0) {
                sum += w;
                sx += w * (x + 0.5);
                sy += w * (y + 0.5);
            }
        }
    const double mx = sx / sum, my = sy / sum;
    double cxx = 0, cyy = 0, cxy = 0;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x) {
            const double w = frame.at(x, y).r - frame.at(x, y).g;
            if (w > 0) {
                cxx += w * (x + 0.5 - mx) * (x + 0.5 - mx);
                cyy += w * (y + 0.5 - my) * (y + 0.5 - my);
                cxy += w * (x + 0.5 - mx) * (y + 0.5 - my);
            }
        }
    double a = 0.5 * std::atan2(2 * cxy, cxx - cyy);
    // The axis points from the pivot towards the pixels' centre.
    if (std::cos(a) * (mx - px) + std::sin(a) * (my - py) < 0) {
        a += kPi;
    }
    return std::remainder(a * 180 / kPi, 360.0);
}

std::shared_ptr<Component> Read(const std::string& xml) {
    const auto doc = XMLTools::LoadXmlDocSafely(xml);
    const pugi::xml_node node = doc->first_child();
    auto c = GaugeManager::getSingleton().GetComponent(node.name())->CreateInstance();
    c->DeSerialize("", pugi::xpath_node(node));
    return c;
}

// Numbers as %g writes them, booleans as 1 or 0, other text as it is.
std::string Normal(const std::string& text) {
    if (text == "True" || text == "False") {
        return text == "True" ? "1" : "0";
    }
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0') {
        return text;
    }
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%g", v);
    return buffer;
}

template <typename T>
std::shared_ptr<T> Fresh() {
    GraphicsFactory::Initialize(false);
    auto c = std::make_shared<T>();
    c->SetDefaults();
    return c;
}

TEST(Needles, AnglesOfTheMapping) {
    struct Case {
        const char* what;
        double min, max;
        float minAngle, maxAngle;
        std::vector<std::pair<double, float>> steps;  // non-empty: the stepped kind
        bool loop;
        double value, angle;
    } cases[] = {
        {"middle points up", 0, 100, -225, 45, {}, false, 50, -90},
        {"below the minimum", 0, 100, -225, 45, {}, false, -30, -225},
        {"above the maximum", 0, 100, -225, 45, {}, false, 130, 45},
        {"looped past the end", 0, 360, 0, 360, {}, true, 370, 10},
        {"looped below the start", 0, 360, 0, 360, {}, true, -10, 350},
        {"reversed, at the minimum", 100, 0, -225, 45, {}, false, 100, -225},
        {"reversed, at the maximum", 100, 0, -225, 45, {}, false, 0, 45},
        {"reversed, a quarter in", 100, 0, -225, 45, {}, false, 75, -157.5},
        {"empty range, at it", 5, 5, 0, 90, {}, false, 5, 90},
        {"empty range, below it", 5, 5, 0, 90, {}, false, 4, 0},
        {"empty negative range, above it", -5, -5, 0, 90, {}, false, -4, 0},
        {"empty negative range, below it", -5, -5, 0, 90, {}, false, -6, 90},
        {"stepped, below the step", 0, 100, -225, 45, {{50, -90}}, false, 25, -157.5},
        {"stepped, at the step", 0, 100, -225, 45, {{50, -90}}, false, 50, -90},
        {"stepped, above the step", 0, 100, -225, 45, {{50, -90}}, false, 75, -22.5},
        {"stepped, uneven", 0, 100, 0, 100, {{10, 50}, {20, 60}}, false, 15, 55},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto needle = c.steps.empty() ? Fresh<Needle>() : Fresh<NonLinearNeedle>();
        auto& range = *needle->getAnalogRangeSettings();
        range.minValue = c.min;
        range.maxValue = c.max;
        range.minAngle = c.minAngle;
        range.maxAngle = c.maxAngle;
        for (const auto& step : c.steps) {
            needle->getAnalogStepSettings()->AddStep(
                std::make_shared<AnalogStepSettings::AnalogStepInfo>(step.first, step.second));
        }
        needle->setLoop(c.loop);
        needle->Configure(1, {}, {}, "en");
        EXPECT_NEAR(needle->AngleOf(c.value), c.angle, 1e-4);

        // The drawn line points the same way.
        needle->getPenSettings()->SetToDefaults(2, Color::Red);
        needle->Configure(1, {}, {}, "en");
        needle->setTestValue(c.value);
        Frame frame(120, 120);
        needle->Draw(frame.g(), 60, 60, {}, true);  // pivot at (60, 60)
        frame.finish();
        EXPECT_NEAR(NeedleAngle(frame, 60, 60), std::remainder(c.angle, 360.0), 0.5);
    }
}

// The track of the heart-rate tests, loaded.
struct HeartTrack : overlay_test::GpxTrack {
    std::shared_ptr<TelemetryCollectionImpl> collection;
    HeartTrack() {
        if (ok) {
            collection = std::make_shared<TelemetryCollectionImpl>();
            DataProfileManager::getSingleton().SmartLoadDataFile(gpx, collection.get());
            collection->DataChanged();
        }
    }
};

InputList HeartInput() {
    auto input =
        std::make_shared<Input>("HR", DataProfileManager::getSingleton().GetDataType("Body", "Heart Rate"), false);
    input->Configure(std::make_shared<InputMapping>("HR", 0, "", false));
    return {input};
}

// A white face of 0 to 200 with a red needle synchronised to it, both fed
// by the heart rate.
std::shared_ptr<AnalogFace> HeartDial() {
    auto face = Fresh<AnalogFace>();
    face->getAnalogRangeSettings()->maxValue = 200;
    face->setArcRadius(100);
    face->setX(120);
    face->setY(120);
    face->RestoreGaugeInput("HR", 0);
    auto needle = Fresh<Needle>();
    needle->setX(0);
    needle->setY(0);
    needle->setLength(90);
    needle->getPenSettings()->SetToDefaults(3, Color::Red);
    needle->getAnalogRangeSettings()->syncValueRangeWithParent = true;
    needle->getAnalogRangeSettings()->syncAngleRangeWithParent = true;
    needle->RestoreGaugeInput("HR", 0);
    face->AddChild(needle);
    return face;
}

// A face that shows only the named parts: the rest drawn transparent.
std::shared_ptr<AnalogFace> Only(bool arc, bool minor, bool major, bool labels) {
    auto face = Fresh<AnalogFace>();
    const Color none = Color::Transparent;
    face->getArcPenSettings()->SetToDefaults(1, arc ? Color::White : none);
    face->getMinorTickSettings()->getPenSettings()->SetToDefaults(1, minor ? Color::White : none);
    face->getMajorTickSettings()->getPenSettings()->SetToDefaults(1, major ? Color::White : none);
    face->getTextSettings()->setColorSettings(std::make_shared<ColorSettings>());
    face->getTextSettings()->getColorSettings()->SetToDefaults(labels ? Color::White : none);
    return face;
}

// The box of the ink within `reach` pixels of (x, y).
Frame::Box InkNear(const Frame& frame, double x, double y, int reach) {
    Frame::Box box;
    for (int row = int(y) - reach; row <= int(y) + reach; ++row)
        for (int column = int(x) - reach; column <= int(x) + reach; ++column)
            if (frame.at(column, row).a > 0) {
                if (box.empty) {
                    box = Frame::Box{column, row, column + 1, row + 1, false};
                }
                box.left = std::min(box.left, column);
                box.top = std::min(box.top, row);
                box.right = std::max(box.right, column + 1);
                box.bottom = std::max(box.bottom, row + 1);
            }
    return box;
}

TEST(Needles, FollowAGpsbabelTracksHeartRateInAFace) {
    HeartTrack track;
    ASSERT_TRUE(track.collection);
    const CollectionList collections{track.collection};
    const InputList inputs = HeartInput();
    auto face = HeartDial();
    face->Configure(1, inputs, collections, "en");
    auto& needle = dynamic_cast<Needle&>(*face->getChildren()[0]);
    ASSERT_GE(needle.GetLoggerColumnIndex(0, collections), 0);
    EXPECT_EQ(needle.getAnalogRangeSettings()->configuredMaxValue, 200);
    for (const double t : {0.0, 7.5, 23.25, 41.0, 58.5}) {
        SCOPED_TRACE(t);
        track.collection->setCurrentTime(t);
        Frame frame(240, 240);
        face->Draw(frame.g(), 0, 0, collections, false);  // centre (120, 120)
        frame.finish();
        EXPECT_NEAR(NeedleAngle(frame, 120, 120), -225 + 270 * track.HeartRateAt(t) / 200, 0.5);
        // The test value taken from the data is the same rate.
        needle.InitializeTestValues(inputs, collections);
        EXPECT_NEAR(needle.getTestValue(), track.HeartRateAt(t), 1e-6);
    }

    // An automatic maximum fits the scale to the file's highest rate, 159:
    // with the grace of a tenth, 174.9 over the 9 steps of 270 degrees asks
    // for steps of 20 (minor 5), and the end snaps up to 180.
    ASSERT_EQ(*std::max_element(track.heartRate.begin(), track.heartRate.end()), 159);
    face->getAnalogRangeSettings()->autoMaxValue = true;
    face->Configure(1, inputs, collections, "en");
    EXPECT_EQ(face->getAnalogRangeSettings()->configuredMaxValue, 180);
    EXPECT_EQ(face->getMajorTickSettings()->getUnit(), 20);  // the units taken back
    EXPECT_EQ(face->getMinorTickSettings()->getUnit(), 5);
    EXPECT_EQ(needle.getAnalogRangeSettings()->configuredMaxValue, 180);
    // The top label, "180", is drawn at the end of the scale (45 degrees,
    // R - 15 from the centre): three digits' ink centred there, with the
    // arc and the ticks hidden and the needle pointing elsewhere.
    for (const auto& pen : {face->getArcPenSettings(), face->getMinorTickSettings()->getPenSettings(),
                            face->getMajorTickSettings()->getPenSettings()}) {
        pen->getColorSettings()->SetToDefaults(Color::Transparent);
    }
    face->Configure(1, inputs, collections, "en");
    track.collection->setCurrentTime(0);
    Frame frame(240, 240);
    face->Draw(frame.g(), 0, 0, collections, false);
    frame.finish();
    const double ex = 120 + 85 * std::cos(kPi / 4), ey = 120 + 85 * std::sin(kPi / 4);
    const Frame::Box ink = InkNear(frame, ex, ey, 14);
    ASSERT_FALSE(ink.empty);
    EXPECT_NEAR((ink.left + ink.right) / 2.0, ex, 1);
    EXPECT_NEAR((ink.top + ink.bottom) / 2.0, ey, 1);
    EXPECT_GT(ink.right - ink.left, 14);  // three digits, not one
    EXPECT_EQ(AnalogFace::LabelText(180), "180");
}

TEST(Needles, TestValueAskedForWithData) {
    // With data, a draw that asks for test values shows the test value;
    // the stepped line needle looks only at whether there are collections.
    HeartTrack track;
    ASSERT_TRUE(track.collection);
    const CollectionList collections{track.collection};
    track.collection->setCurrentTime(23.25);
    for (const bool stepped : {false, true}) {
        SCOPED_TRACE(stepped);
        auto needle = stepped ? Fresh<NonLinearNeedle>() : Fresh<Needle>();
        needle->getAnalogRangeSettings()->maxValue = 200;
        needle->getPenSettings()->SetToDefaults(2, Color::Red);
        needle->RestoreGaugeInput("HR", 0);
        needle->Configure(1, HeartInput(), collections, "en");
        needle->setTestValue(0);
        Frame frame(120, 120);
        needle->Draw(frame.g(), 60, 60, collections, true);
        frame.finish();
        const double value = stepped ? track.HeartRateAt(23.25) : 0;
        EXPECT_NEAR(NeedleAngle(frame, 60, 60), -225 + 270 * value / 200 + (stepped ? 0 : 360), 0.5);
    }
}

TEST(AnalogFace, LabelsAsLexicalCastWritesThem) {
    double sum = 0;
    for (int i = 0; i < 3; ++i)
        sum += 0.1;
    const double inf = std::numeric_limits<double>::infinity();
    for (const double v :
         {20.0, 0.5, 0.1, sum, -7.25, 1e21, 1.5e-7, 123456789012345678.0, inf, -inf, std::nan(""), -std::nan("")}) {
        EXPECT_EQ(AnalogFace::LabelText(v), boost::lexical_cast<std::string>(v));
        if (std::isfinite(v)) {
            char expected[64];
            std::snprintf(expected, sizeof expected, "%.17g", v);
            EXPECT_EQ(AnalogFace::LabelText(v), expected);
        }
    }
    EXPECT_EQ(AnalogFace::LabelText(sum), "0.30000000000000004");
    EXPECT_EQ(AnalogFace::LabelText(std::nan("")), "nan");
    EXPECT_EQ(AnalogFace::LabelText(-inf), "-inf");
}

TEST(AnalogFace, LabelInkSitsOnTheLabelCircle) {
    auto face = Only(false, false, false, true);
    face->setArcRadius(150);
    face->setLabelOffset(40);
    face->setX(170);
    face->setY(170);
    face->Configure(1, {}, {}, "en");
    Frame frame(340, 340);
    face->Draw(frame.g(), 0, 0, {}, true);
    frame.finish();
    for (int v = 0; v <= 100; v += 10) {
        SCOPED_TRACE(v);
        const double a = (-225 + 2.7 * v) * kPi / 180;
        const double ex = 170 + 110 * std::cos(a), ey = 170 + 110 * std::sin(a);
        // The ink within 22 pixels of the point: one label, its neighbours
        // being 57 pixels away.
        const Frame::Box ink = InkNear(frame, ex, ey, 22);
        ASSERT_FALSE(ink.empty);
        EXPECT_NEAR((ink.left + ink.right) / 2.0, ex, 1);
        EXPECT_NEAR((ink.top + ink.bottom) / 2.0, ey, 1);
        if (v == 50) {
            EXPECT_NEAR((ink.left + ink.right) / 2.0, 170, 1);  // straight above the centre
        }
    }
}

// Whether ink lies at the middle of the tick a value would have.
bool TickAt(const Frame& frame, const AnalogFace& face, double v) {
    const auto& r = *face.getAnalogRangeSettings();
    const double a =
        (-225 + 270 * (v - r.configuredMinValue) / (r.configuredMaxValue - r.configuredMinValue)) * kPi / 180;
    const double radius = face.getArcRadius() - 0.5 - face.getMajorTickSettings()->getLength() / 2;
    return frame.at(int(face.getX() + radius * std::cos(a)), int(face.getY() + radius * std::sin(a))).a > 0;
}

TEST(AnalogFace, TickSets) {
    struct Case {
        const char* what;
        double min, max, unit;
        std::vector<double> ticks, gaps;
    } cases[] = {
        {"the defaults", 0, 100, 10, {0, 10, 50, 90, 100}, {5, 95}},
        {"a unit that does not divide the range", 0, 100, 30, {0, 30, 60, 90}, {10, 20, 40, 100}},
        {"unit 0", 0, 100, 0, {}, {0, 50, 100}},
        {"a negative unit", 0, 100, -5, {}, {0, 50, 100}},
        {"not a number", 0, 100, std::nan(""), {}, {0, 50, 100}},
        {"an infinite unit", 0, 100, std::numeric_limits<double>::infinity(), {}, {0, 50, 100}},
        // These stop: after 10,000 ticks, and where v + unit == v.
        {"a tiny unit", 0, 100, 1e-12, {0}, {50, 100}},
        {"a unit lost against the values", 1e20, 2e20, 1, {1e20}, {1.5e20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto face = Only(false, false, true, false);
        face->getAnalogRangeSettings()->minValue = c.min;
        face->getAnalogRangeSettings()->maxValue = c.max;
        face->getMajorTickSettings()->setUnit(c.unit);
        face->getMajorTickSettings()->setLength(10);
        face->Configure(1, {}, {}, "en");
        Frame frame(110, 110);
        face->Draw(frame.g(), 4, 4, {}, true);
        frame.finish();
        face->setX(face->getX() + 4);
        face->setY(face->getY() + 4);
        for (const double v : c.ticks)
            EXPECT_TRUE(TickAt(frame, *face, v)) << v;
        for (const double v : c.gaps)
            EXPECT_FALSE(TickAt(frame, *face, v)) << v;
    }

    // A maximum below the minimum: the arc alone.
    auto face = Only(true, true, true, true);
    face->getAnalogRangeSettings()->minValue = 100;
    face->getAnalogRangeSettings()->maxValue = 0;
    face->Configure(1, {}, {}, "en");
    Frame frame(110, 110);
    face->Draw(frame.g(), 4, 4, {}, true);
    frame.finish();
    double sum = 0;
    for (int y = 0; y < 110; ++y)
        for (int x = 0; x < 110; ++x)
            sum += frame.at(x, y).a / 255.0;
    EXPECT_NEAR(sum, 2 * kPi * 50 * 270 / 360, 2 * kPi * 50 * 0.75 * 0.03);  // a 1-pixel ring of 270 degrees
}

TEST(AnalogFace, SizeAndResize) {
    auto face = Fresh<AnalogFace>();
    face->getArcPenSettings()->setWidth(2);
    face->setLabelOffset(100);  // inside every label: the labels add nothing
    face->Configure(1, {}, {}, "en");
    EXPECT_EQ(face->getWidth(), 104);
    EXPECT_EQ(face->getHeight(), 104);
    EXPECT_EQ(face->getLeft(), 51 - 52);

    face->setLabelOffset(15);
    face->ResizeToRect(RectangleF{0, 0, 200, 200}, 2, 2, 2);
    EXPECT_EQ(face->getX(), 100);
    EXPECT_EQ(face->getArcRadius(), 100);
    EXPECT_EQ(face->getLabelOffset(), 30);
    EXPECT_EQ(face->getArcPenSettings()->getWidth(), 4);
    EXPECT_EQ(face->getMajorTickSettings()->getLength(), 16);
    EXPECT_EQ(face->getMinorTickSettings()->getPenSettings()->getWidth(), 2);
    EXPECT_EQ(face->getTextSettings()->getFontSize(), 16);
    EXPECT_EQ(face->getMajorTickSettings()->getUnit(), 10);
    EXPECT_EQ(face->getMinorTickSettings()->getUnit(), 5);

    // Labels reaching outside the arc: the box grows by the widest end
    // label ("100"), less twice the offset: the measured text, its ink
    // with the side bearings and the measuring margins, under 6 pixels more.
    auto outside = Only(false, false, false, true);
    outside->setLabelOffset(-10);
    outside->setX(100);
    outside->setY(100);
    outside->Configure(1, {}, {}, "en");
    const double labelWidth = outside->getWidth() - 2 * 50 - 2 * 1 - 2 * 10;
    Frame frame(200, 200);
    outside->Draw(frame.g(), 0, 0, {}, true);
    frame.finish();
    const Frame::Box ink = InkNear(frame, 100 + 60 * std::cos(kPi / 4), 100 + 60 * std::sin(kPi / 4), 14);
    ASSERT_FALSE(ink.empty);
    EXPECT_GE(labelWidth, ink.right - ink.left);
    EXPECT_LE(labelWidth, ink.right - ink.left + 6);
}

TEST(ImageNeedle, FfmpegPictureTurnedAboutItsAxis) {
    GraphicsFactory::Initialize(false);
    kt::TempDir dir;
    const std::string folder = dir.file("dial");
    ASSERT_TRUE(overlay_test::WriteGauge(folder, "width=\"300\" height=\"300\"", "").size());
    // A bar along +x from the axis (10, 10): rows 8 to 11, columns 10 to 99.
    // (drawbox keeps the transparent alpha under its box; geq draws the box
    // into the alpha plane.)
    ASSERT_TRUE(kt::ffmpeg({"-f", "lavfi", "-i",
                            "color=red@0:s=100x20,format=rgba,geq=r=255:g=0:b=0:"
                            "a='255*between(X\\,10\\,99)*between(Y\\,8\\,11)'",
                            "-frames:v", "1", "-pix_fmt", "rgba", folder + "/needle.png"}));
    const char* const xml =
        R"(<Components><ImageNeedle x="150" y="150" transparency="1" src="needle.png" width="100" height="20" )"
        R"(axisX="10" axisY="10" minValue="0" maxValue="90" minAngle="0" maxAngle="90"/>)"
        R"(<ImageNeedle x="150" y="150" transparency="1" src="needle.png" axisX="10" axisY="10" )"
        R"(minValue="0" maxValue="90" minAngle="0" maxAngle="90"/>)"
        R"(<ImageNeedle x="150" y="150" transparency="1" src="needle.png" width="1e30" height="20" axisX="10" )"
        R"(axisY="10" minValue="0" maxValue="90" minAngle="0" maxAngle="90"/></Components>)";
    overlay_test::WriteGauge(folder, "width=\"300\" height=\"300\"", xml);
    auto gauge = std::make_shared<Gauge>();
    gauge->Load(folder);
    gauge->Configure(std::make_shared<GaugeSettings>("G"), {}, "en");
    auto& needle = dynamic_cast<ImageNeedle&>(*gauge->getChildren().at(0));
    ASSERT_TRUE(needle.getHasImage());
    EXPECT_EQ(needle.getWidth(), 180);
    EXPECT_EQ(needle.getLeft(), 60);
    needle.setTestValue(90);
    Frame frame(300, 300);
    needle.Draw(frame.g(), 0, 0, {}, true);
    frame.finish();
    const Frame::Box ink = frame.ink(127);
    // Turned by 90 degrees: columns 148 to 151, rows 150 to 239.
    EXPECT_NEAR(ink.left, 148, 1);
    EXPECT_NEAR(ink.right, 152, 1);
    EXPECT_NEAR(ink.top, 150, 1);
    EXPECT_NEAR(ink.bottom, 240, 1);

    // Without a size: no picture, the box of a 50 x 50 one, "src" emptied.
    auto& sizeless = dynamic_cast<ImageNeedle&>(*gauge->getChildren().at(1));
    EXPECT_FALSE(sizeless.getHasImage());
    EXPECT_FALSE(sizeless.getHasValidSettings());
    EXPECT_EQ(sizeless.getImageFile(), "");
    EXPECT_EQ(sizeless.getWidth(), 80);
    // A size no bitmap can have: refused before any pixel is made.
    auto& huge = dynamic_cast<ImageNeedle&>(*gauge->getChildren().at(2));
    EXPECT_FALSE(huge.getHasImage());
    EXPECT_EQ(huge.getImageFile(), "");

    // Choosing the picture takes its own size; choosing none forgets it.
    sizeless.setImageFile("needle.png");
    EXPECT_EQ(sizeless.getImageFile(), "needle.png");
    EXPECT_EQ(sizeless.getImageWidth(), 100);
    EXPECT_EQ(sizeless.getImageHeight(), 20);
    sizeless.setImageFile("");
    EXPECT_EQ(sizeless.getImageFile(), "");
    EXPECT_EQ(sizeless.getImageWidth(), -1);
    EXPECT_FALSE(sizeless.getHasImage());
}

TEST(ImageNeedle, Resizing) {
    struct Case {
        const char* kind;
        float width, height, axisX, axisY;
        double scaleX, scaleY;
        float newWidth, newHeight, newAxisX, newAxisY, box;
    } cases[] = {
        // Farthest edge along x: the horizontal factor.
        {"ImageNeedle", 100, 20, 10, 10, 0.5, 2, 50, 10, 5, 5, 90},
        // Along y: the vertical one.
        {"ImageNeedle", 20, 100, 10, 10, 0.5, 2, 40, 200, 20, 20, 360},
        // An axis at the edge stays 0; the stepped kind keeps it above 0.
        {"ImageNeedle", 100, 20, 0, 0, 2, 2, 200, 40, 0, 0, 400},
        {"NonLinearImageNeedle", 100, 20, 0, 0, 2, 2, 200, 40, 1e-6f, 1e-6f, 400},
        // Sizes never reach 0.
        {"ImageNeedle", 100, 20, 10, 10, 0, 0, 1e-6f, 1e-6f, 0, 0, 2e-6f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.width) + "x" + std::to_string(c.height));
        auto needle =
            std::dynamic_pointer_cast<ImageNeedle>(GaugeManager::getSingleton().GetComponent(c.kind)->CreateInstance());
        needle->SetDefaults();
        needle->setImageWidth(c.width);
        needle->setImageHeight(c.height);
        needle->setAxisX(c.axisX);
        needle->setAxisY(c.axisY);
        needle->ResizeToRect(RectangleF{10, 20, 100, 60}, c.scaleX, c.scaleY, 7);
        EXPECT_FLOAT_EQ(needle->getImageWidth(), c.newWidth);
        EXPECT_FLOAT_EQ(needle->getImageHeight(), c.newHeight);
        EXPECT_FLOAT_EQ(needle->getAxisX(), c.newAxisX);
        EXPECT_FLOAT_EQ(needle->getAxisY(), c.newAxisY);
        EXPECT_FLOAT_EQ(needle->getWidth(), c.box);
        EXPECT_EQ(needle->getWidth(), needle->getHeight());
        EXPECT_EQ(needle->getX(), 60);  // the pivot at the rectangle's centre
        EXPECT_EQ(needle->getY(), 50);
    }
}

TEST(ArcsAndPies, PieAreasFollowTheSweep) {
    struct Case {
        const char* kind;
        double value;
        double sweep;  // degrees
    } cases[] = {
        {"AnimatedPie", 0, 0},
        {"AnimatedPie", 25, 67.5},
        {"AnimatedPie", 100, 270},
        {"AnimatedPie", 150, 270},
        {"NonLinearAnimatedPie", 25, 67.5},
        {"NonLinearAnimatedPie", 75, 202.5},
        {"NonLinearAnimatedPie", 150, 270},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.value));
        auto pie = std::dynamic_pointer_cast<RangeDialComponent>(
            GaugeManager::getSingleton().GetComponent(c.kind)->CreateInstance());
        pie->SetDefaults();
        if (pie->getAnalogStepSettings()) {
            pie->getAnalogStepSettings()->AddStep(std::make_shared<AnalogStepSettings::AnalogStepInfo>(50, -90));
        }
        pie->setX(60);
        pie->setY(60);
        pie->setTestValue(c.value);
        pie->Configure(1, {}, {}, "en");
        Frame frame(120, 120);
        pie->Draw(frame.g(), 0, 0, {}, true);
        frame.finish();
        const double expected = 50.0 * 50 * c.sweep * kPi / 180 / 2;
        EXPECT_NEAR(frame.area(), expected, std::max(expected * 0.01, 1.0));
    }

    // The fixed pie's defaults: 0 to 45 degrees about (51, 51).
    PieComponent pie;
    pie.SetDefaults();
    pie.Configure(1, {}, {}, "en");
    Frame frame(110, 110);
    pie.Draw(frame.g(), 0, 0, {}, true);
    frame.finish();
    EXPECT_NEAR(frame.area(), 2500 * kPi / 8, 2500 * kPi / 8 * 0.01);
    double cx, cy;
    frame.centroid(&cx, &cy);
    const double d = 4 * 50 * std::sin(kPi / 8) / (3 * kPi / 4);  // centroid distance of the sector
    EXPECT_NEAR(cx, 51 + d * std::cos(kPi / 8), 0.5);
    EXPECT_NEAR(cy, 51 + d * std::sin(kPi / 8), 0.5);
}

TEST(ArcsAndPies, SweepsBoxesAndResizing) {
    auto arc = Fresh<AnimatedArcComponent>();
    arc->Configure(1, {}, {}, "en");
    EXPECT_FLOAT_EQ(arc->SweepOf(25), 67.5f);
    EXPECT_FLOAT_EQ(arc->SweepOf(-5), 0);
    EXPECT_FLOAT_EQ(arc->SweepOf(100), 270);
    arc->getAnalogRangeSettings()->minValue = 100;  // reversed
    arc->getAnalogRangeSettings()->maxValue = 0;
    arc->Configure(1, {}, {}, "en");
    EXPECT_FLOAT_EQ(arc->SweepOf(100), 0);
    EXPECT_FLOAT_EQ(arc->SweepOf(0), 270);
    arc->getAnalogRangeSettings()->minValue = 0;
    arc->getAnalogRangeSettings()->maxValue = 360;
    arc->getAnalogRangeSettings()->maxAngle = 135;
    arc->setLoop(true);
    arc->Configure(1, {}, {}, "en");
    EXPECT_FLOAT_EQ(arc->SweepOf(370), 10);

    auto bent = Fresh<NonLinearAnimatedArcComponent>();
    bent->getAnalogStepSettings()->AddStep(std::make_shared<AnalogStepSettings::AnalogStepInfo>(50, -90));
    bent->Configure(1, {}, {}, "en");
    EXPECT_FLOAT_EQ(bent->SweepOf(25), 67.5f);
    EXPECT_FLOAT_EQ(bent->SweepOf(75), 202.5f);

    auto fixedArc = Fresh<ArcComponent>();
    fixedArc->getPenSettings()->setWidth(4);
    fixedArc->Configure(1, {}, {}, "en");
    EXPECT_EQ(fixedArc->getWidth(), 108);
    EXPECT_EQ(fixedArc->getLeft(), 51 - 54);
    fixedArc->ResizeToRect(RectangleF{0, 0, 54, 54}, 0.5, 0.5, 0.5);
    EXPECT_EQ(fixedArc->getRadius(), 25);
    EXPECT_EQ(fixedArc->getPenSettings()->getWidth(), 2);
    EXPECT_EQ(fixedArc->getMinAngle(), -225);
    EXPECT_EQ(fixedArc->getX(), 27);
    auto pie = Fresh<PieComponent>();
    pie->Configure(1, {}, {}, "en");
    EXPECT_EQ(pie->getWidth(), 100);

    // Needles: boxes of the line kinds, the floors of resizing.
    auto needle = Fresh<Needle>();
    needle->setLength(-30);
    needle->Configure(1, {}, {}, "en");
    EXPECT_EQ(needle->getWidth(), 60);
    needle->ResizeToRect(RectangleF{0, 0, 10, 10}, 0, 0, 0);
    EXPECT_FLOAT_EQ(needle->getLength(), -1e-6f);
    EXPECT_FLOAT_EQ(needle->getOffset(), 1e-6f);
    auto bentNeedle = Fresh<NonLinearNeedle>();
    bentNeedle->setLength(-30);
    bentNeedle->Configure(1, {}, {}, "en");
    EXPECT_EQ(bentNeedle->getWidth(), -60);
    bentNeedle->ResizeToRect(RectangleF{0, 0, 10, 10}, 0, 0, 0);
    EXPECT_EQ(bentNeedle->getLength(), 0);
    EXPECT_FLOAT_EQ(bentNeedle->getOffset(), 1e-6f);
}

TEST(Dials, ElevenKindsRegisteredAndWrittenBackAsRead) {
    const std::vector<std::string> elements = {
        R"(<Needle x="1.000000" y="2.000000" length="40.000000" offset="-5.000000" loop="True" )"
        R"(syncValueRangeWithParent="False" syncAngleRangeWithParent="True" autoMinValue="False" )"
        R"(restrictMinValue="False" lowestMinValue="0.000000" highestMinValue="100.000000" minValue="0.000000" )"
        R"(autoMaxValue="False" restrictMaxValue="False" lowestMaxValue="10.000000" )"
        R"(highestMaxValue="1000000.000000" maxValue="300.000000" minAngle="-200.000000" maxAngle="20.000000" )"
        R"(penWidth="3.000000" transparency="0.500000" red="1" green="2" blue="3"/>)",
        R"(<NonLinearNeedle length="40" offset="0" loop="False" minValue="0" maxValue="100" minAngle="0" )"
        R"(maxAngle="90" stepCount="2" stepValue0="10" stepAngle0="5" stepValue1="20" stepAngle1="70" )"
        R"(penWidth="1" transparency="1" red="1" green="2" blue="3"/>)",
        R"(<ImageNeedle transparency="1" width="10" height="4" src="n.png" axisX="2" axisY="2" loop="True" )"
        R"(minValue="0" maxValue="100" minAngle="0" maxAngle="90"/>)",
        R"(<NonLinearImageNeedle transparency="1" width="10" height="4" src="n.png" axisX="2" axisY="2" )"
        R"(minValue="0" maxValue="100" minAngle="0" maxAngle="90" stepCount="1" stepValue0="3" stepAngle0="4"/>)",
        R"(<AnalogFace x="60" y="60" arcRadius="50" labelOffset="15" minValue="0" maxValue="100" minAngle="-225" )"
        R"(maxAngle="45" arcPenWidth="2" arcTransparency="1" arcRed="1" arcGreen="2" arcBlue="3" )"
        R"(minorTickUnit="5" minorTickLength="4" minorTickPenWidth="1" minorTickTransparency="1" minorTickRed="4" )"
        R"(minorTickGreen="5" minorTickBlue="6" majorTickUnit="10" majorTickLength="8" majorTickPenWidth="2" )"
        R"(majorTickTransparency="1" majorTickRed="7" majorTickGreen="8" majorTickBlue="9" fontFace="Liberation Sans" )"
        R"(fontSize="9" fontBold="False" fontItalic="False" fontUnderline="False" fontDirection="horizontal" )"
        R"(fontAlign="center" fontVAlign="center" fontTransparency="1" fontRed="255" fontGreen="255" fontBlue="255"/>)",
        R"(<Arc x="5" y="6" minAngle="-10" maxAngle="80" radius="30" penWidth="2" transparency="1" red="1" )"
        R"(green="2" blue="3"/>)",
        R"(<Pie minAngle="-10" maxAngle="80" radius="30" transparency="1" red="1" green="2" blue="3"/>)",
        R"(<AnimatedArc radius="30" loop="True" minValue="0" maxValue="100" minAngle="0" maxAngle="90" )"
        R"(penWidth="2" transparency="1" red="1" green="2" blue="3"/>)",
        R"(<AnimatedPie radius="30" loop="False" minValue="0" maxValue="100" minAngle="0" maxAngle="90" )"
        R"(transparency="1" red="1" green="2" blue="3"/>)",
        R"(<NonLinearAnimatedArc radius="30" minValue="0" maxValue="100" minAngle="0" maxAngle="90" )"
        R"(penWidth="2" transparency="1" red="1" green="2" blue="3" stepCount="1" stepValue0="3" stepAngle0="4"/>)",
        R"(<NonLinearAnimatedPie radius="30" minValue="0" maxValue="100" minAngle="0" maxAngle="90" )"
        R"(transparency="1" red="1" green="2" blue="3" stepCount="1" stepValue0="3" stepAngle0="4"/>)",
    };
    GraphicsFactory::Initialize(false);
    for (const std::string& xml : elements) {
        SCOPED_TRACE(xml);
        const auto c = Read(xml)->Clone();
        // Once written, the text of every attribute stays as written.
        auto doc = std::make_shared<pugi::xml_document>();
        c->Serialize("", doc, doc->append_child(c->getXmlNodeName().c_str()));
        kt::TempDir dir;
        const std::string first = dir.file("first.xml");
        ASSERT_TRUE(XMLTools::SaveDocSafely(doc, first));
        const auto again = Read(kt::readFile(first));
        auto doc2 = std::make_shared<pugi::xml_document>();
        again->Serialize("", doc2, doc2->append_child(again->getXmlNodeName().c_str()));
        const std::string second = dir.file("second.xml");
        ASSERT_TRUE(XMLTools::SaveDocSafely(doc2, second));
        const std::string root = "/" + c->getXmlNodeName();
        EXPECT_EQ(testing::XPath(first, root + "/@*"), testing::XPath(second, root + "/@*"));
        // Each attribute read has its value written back.
        const auto read = XMLTools::LoadXmlDocSafely(xml);
        for (const pugi::xml_attribute& a : read->first_child().attributes()) {
            const std::string written = doc->first_child().attribute(a.name()).value();
            EXPECT_EQ(Normal(written), Normal(a.value())) << a.name();
        }
    }
    // A needle read from a file shows its test value, 0, without data:
    // the minimum's angle.
    const auto needle = std::dynamic_pointer_cast<Needle>(Read(elements[0]));
    EXPECT_EQ(needle->getTestValue(), 0);
    needle->Configure(1, {}, {}, "en");
    EXPECT_NEAR(needle->AngleOf(needle->getTestValue()), -200, 1e-4);

    // A face read from a file lacks nothing: it configures and draws.
    auto face = Read(elements[4]);
    face->Configure(1, {}, {}, "en");
    Frame frame(130, 130);
    face->Draw(frame.g(), 0, 0, {}, true);
    frame.finish();
    EXPECT_GT(frame.area(), 100);
}

}  // namespace
}  // namespace Kinetra

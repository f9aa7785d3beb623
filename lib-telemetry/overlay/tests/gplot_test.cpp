// G-force plots drawn into a frame: rings at their radii (centroids of the
// pen's pixels on the column above the centre), ring units from files that
// would never end, the ball against Python's reading of a DriftBox logger
// CSV with lateral and longitudinal g columns (interpolated between rows),
// the stick, the automatic scale from those columns, the tail fading in
// colour and size and the collection's time kept, resizing, and the XML
// written back.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "Frame.h"
#include "GpxTrack.h"
#include "ShippedDataEnvironment.h"
#include "WrittenXml.h"
#include "kavro/overlay/GPlot.h"
#include "kavro/overlay/GaugeManager.h"
#include "kavro/overlay/Input.h"
#include "kavro/overlay/TickerTape.h"
#include "kavro/telemetry_data/DataProfileManager.h"
#include "kavro/telemetry_data/TelemetryCollection.h"
#include "kavro/testing/Support.h"

namespace Kinetra {
namespace {

namespace kt = kavro::testing;
using overlay_test::Frame;
using overlay_test::Pixel;
using M = DataProfileManager;

constexpr float kCentre = 60;

// The default plot centred at (60, 60), every part transparent but what a
// test colours.
std::shared_ptr<GPlot> Plot() {
    GraphicsFactory::Initialize(false);
    auto plot = std::make_shared<GPlot>();
    plot->SetDefaults();
    plot->setX(kCentre);
    plot->setY(kCentre);
    for (const auto& pen : {plot->getAxesPenSettings(), plot->getMinorPenSettings(), plot->getMajorPenSettings(),
                            plot->getStickPenSettings()}) {
        pen->getColorSettings()->SetToDefaults(Color::Transparent);
    }
    plot->getBallColorSettings()->SetToDefaults(Color::Transparent);
    plot->getTextSettings()->getColorSettings()->SetToDefaults(Color::Transparent);
    return plot;
}

// The centroids of the runs of pixels along column x, from the top down to
// row `bottom`, where channel(pixel) is above 0.
template <typename Channel>
std::vector<double> RunsDown(const Frame& frame, int x, int bottom, Channel channel) {
    std::vector<double> centres;
    double sum = 0, weighted = 0;
    for (int y = 0; y <= bottom; ++y) {
        const int v = y < bottom ? channel(frame.at(x, y)) : 0;
        if (v > 0) {
            sum += v;
            weighted += v * (y + 0.5);
        } else if (sum > 0) {
            centres.push_back(weighted / sum);
            sum = weighted = 0;
        }
    }
    return centres;
}

// The radii of the red (major) and green (minor) rings crossing the column
// just right of the centre.
void RingRadii(GPlot& plot, std::vector<double>& major, std::vector<double>& minor) {
    plot.getMajorPenSettings()->getColorSettings()->SetToDefaults(Color::Red);
    plot.getMinorPenSettings()->getColorSettings()->SetToDefaults(Color(255, 0, 255, 0));
    plot.Configure(1, {}, {}, "en");
    Frame frame(130, 130);
    plot.Draw(frame.g(), 0, 0, {}, true);
    frame.finish();
    const int x = static_cast<int>(kCentre);
    major.clear();
    minor.clear();
    for (double y : RunsDown(frame, x, x, [](const overlay_test::Pixel& p) { return p.r; })) {
        major.push_back(kCentre - y);
    }
    for (double y : RunsDown(frame, x, x, [](const overlay_test::Pixel& p) { return p.g; })) {
        minor.push_back(kCentre - y);
    }
}

TEST(GPlot, RingsAtTheirRadii) {
    auto plot = Plot();
    std::vector<double> major, minor;
    RingRadii(*plot, major, minor);
    // MaxG 2, radius 50: major rings at 1 and 2 g, minor ones at 0.5 and
    // 1.5 only (1 g is a major step).
    ASSERT_EQ(major.size(), 2u);
    EXPECT_NEAR(major[0], 50, 0.5);
    EXPECT_NEAR(major[1], 25, 0.5);
    ASSERT_EQ(minor.size(), 2u);
    EXPECT_NEAR(minor[0], 37.5, 0.5);
    EXPECT_NEAR(minor[1], 12.5, 0.5);
    // The box: rings, pens and the widest label.
    EXPECT_EQ(plot->getHeight(), 2 * 1 + 2 * 50);
    EXPECT_GT(plot->getWidth(), plot->getHeight());
    EXPECT_FLOAT_EQ(plot->getLeft(), kCentre - plot->getWidth() / 2);
    EXPECT_FLOAT_EQ(plot->getTop(), kCentre - plot->getHeight() / 2);

    // Units from files that would never end a ring loop, or draw millions
    // of rings: none of that kind, or at most the bound.
    struct Case {
        const char* name;
        double major, minor;
        size_t majorRings, minorRings;
    } cases[] = {
        {"negative", -1, -0.5, 0, 0},
        {"zero", 0, 0.5, 0, 4},
        {"nan", NAN, INFINITY, 0, 0},
        {"tiny", 1e-300, 1e-300, 0, 0},
        {"one ring", 2, 0, 1, 0},
        // Minor rings where no major ring is drawn stay: all four.
        {"negative major", -1, 0.5, 0, 4},
        {"infinite major", INFINITY, 0.5, 0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plot->setMajorUnit(c.major);
        plot->setMinorUnit(c.minor);
        RingRadii(*plot, major, minor);
        // Tiny units: a thousand rings, all at the centre.
        EXPECT_EQ(major.size(), c.majorRings);
        EXPECT_EQ(minor.size(), c.minorRings);
    }
}

TEST(GPlot, RingLabelsAsAStreamWritesThem) {
    // Python's '%g' of the rings' g values.
    const std::vector<double> values = {0.5, 1, 2, 1.3, 1.3 / 3, 0.1 + 0.1 + 0.1, 123456789, 1e-5};
    std::string script = "for v in [";
    for (double v : values) {
        char text[40];
        std::snprintf(text, sizeof text, "%.17g,", v);
        script += text;
    }
    script += "]: print('%g' % v)";
    const auto r = kt::run({"/usr/bin/python3", "-c", script});
    ASSERT_EQ(r.exitCode, 0);
    std::istringstream in(r.out);
    for (double v : values) {
        std::string expected;
        in >> expected;
        EXPECT_EQ(StringConverterHelper::toString(v), expected) << v;
    }
    // Labels lie right of each major ring's anchor on the horizontal axis.
    auto plot = Plot();
    plot->getTextSettings()->getColorSettings()->SetToDefaults(Color::White);
    plot->Configure(1, {}, {}, "en");
    Frame frame(160, 130);
    plot->Draw(frame.g(), 0, 0, {}, true);
    frame.finish();
    for (const int anchor : {85, 110}) {
        int ink = 0;
        for (int y = 52; y < 68; ++y) {
            for (int x = anchor - 8; x < anchor + 8; ++x) {
                ink += frame.at(x, y).r > 128;
            }
        }
        EXPECT_GT(ink, 3) << anchor;
    }
}

// A DriftBox logger file at 10 Hz with lateral and longitudinal g columns
// whose extremes are 1.23 g and -1.27 g, loaded with both g columns mapped
// to their data types; and Python's reading of the file.
struct Logger {
    kt::TempDir dir;
    std::string path;
    std::shared_ptr<TelemetryCollectionImpl> collection;
    std::vector<double> times, lateral, longitudinal;

    Logger() {
        path = dir.file("drift.csv");
        std::string text =
            "[header]\nDriftBox test\nLog Rate (Hz) : 10\n[column names]\ntime,lat,long,velocity,height,latacc,"
            "longacc\n[data]\n";
        char line[200];
        for (int r = 0; r <= 100; ++r) {
            const double lat = r == 40 ? 1.23 : 0.9 * std::sin(r * 0.11);
            const double lon = r == 70 ? -1.27 : 0.8 * std::cos(r * 0.07);
            std::snprintf(line, sizeof line, "%d,47.1,8.5,50,400,%.4f,%.4f\n", r, lat, lon);
            text += line;
        }
        kt::writeFile(path, text);
        collection = std::make_shared<TelemetryCollectionImpl>();
        M::getSingleton().SmartLoadDataFile(path, collection.get());
        auto& stream = *collection->GetImporterAt(0)->GetTelemetryStreams().at(0);
        for (const auto& [column, type] : {std::pair<const char*, const char*>{"latacc", "Lateral G"},
                                           std::pair<const char*, const char*>{"longacc", "Acceleration G"}}) {
            stream.getColumnMappings().push_back(std::make_shared<ColumnMapping>(
                std::make_shared<StringMatcher>(StringMatcher::ExactMatch, false, column),
                M::getSingleton().GetDataType("Motion", type), 10));
        }
        collection->DataChanged();
        const auto r = kt::run({"/usr/bin/python3", "-c", R"(import csv, sys
lines = open(sys.argv[1]).read().splitlines()
rate = float(lines[2].split(':')[1])
names = lines[4].split(',')
for i, row in enumerate(csv.DictReader(lines[6:], fieldnames=names)):
    print(i / rate, row['latacc'], row['longacc'])
)",
                                path});
        std::istringstream in(r.out);
        double t, a, b;
        while (in >> t >> a >> b) {
            times.push_back(t);
            lateral.push_back(a);
            longitudinal.push_back(b);
        }
    }

    // A column at t, linear between rows.
    double At(const std::vector<double>& values, double t) const {
        return overlay_test::Interpolated(times, values, t);
    }
};

InputList GInputs(int file) {
    InputList inputs;
    for (const char* type : {"Lateral G", "Acceleration G"}) {
        auto input = std::make_shared<Input>(type, M::getSingleton().GetDataType("Motion", type), false);
        input->Configure(std::make_shared<InputMapping>(type, file, "", false));
        inputs.push_back(input);
    }
    return inputs;
}

std::shared_ptr<GPlot> Bound(const InputList& gaugeInputs, const CollectionList& collections) {
    auto plot = Plot();
    plot->RestoreGaugeInput("Lateral G", 0);
    plot->RestoreGaugeInput("Acceleration G", 1);
    plot->getBallColorSettings()->SetToDefaults(Color::Red);
    plot->Configure(1, gaugeInputs, collections, "en");
    return plot;
}

// The centroid of the red pixels.
void RedCentroid(const Frame& frame, double& cx, double& cy) {
    double sum = 0, sx = 0, sy = 0;
    for (int y = 0; y < frame.height(); ++y) {
        for (int x = 0; x < frame.width(); ++x) {
            const double a = frame.at(x, y).r;
            sum += a;
            sx += a * (x + 0.5);
            sy += a * (y + 0.5);
        }
    }
    cx = sum ? sx / sum : NAN;
    cy = sum ? sy / sum : NAN;
}

TEST(GPlot, BallAtTheLoggersGForces) {
    const Logger logger;
    ASSERT_EQ(logger.times.size(), 101u);
    const CollectionList collections{logger.collection};
    TelemetryCollection& c = *logger.collection;
    ASSERT_GE(c.getLatGColumnIndex(), 0);
    ASSERT_GE(c.getAccelGColumnIndex(), 0);
    auto plot = Bound(GInputs(0), collections);
    ASSERT_TRUE(plot->getHasHookedUpInputs());
    for (const bool flipY : {false, true}) {
        plot->setFlipYAxis(flipY);
        for (const double t : {0.0, 1.25, 3.97, 6.04, 9.5}) {
            SCOPED_TRACE(std::to_string(t) + (flipY ? " flipped" : ""));
            c.setCurrentTime(t);
            Frame frame(130, 130);
            plot->Draw(frame.g(), 0, 0, collections, false);
            frame.finish();
            double x, y;
            RedCentroid(frame, x, y);
            const double sign = flipY ? -1 : 1;
            EXPECT_NEAR(x, kCentre + 50 * logger.At(logger.lateral, t) / 2, 1);
            EXPECT_NEAR(y, kCentre + sign * 50 * logger.At(logger.longitudinal, t) / 2, 1);
        }
    }
    // Test values when asked; a MaxG of 0 puts the ball at the centre.
    plot->setFlipYAxis(false);
    plot->setTestLateralGValue(-1);
    plot->setTestAccelerationGValue(0.5);
    for (const double maxG : {2.0, 0.0}) {
        plot->setMaxG(maxG);
        Frame frame(130, 130);
        plot->Draw(frame.g(), 0, 0, collections, true);
        frame.finish();
        double x, y;
        RedCentroid(frame, x, y);
        EXPECT_NEAR(x, kCentre + (maxG ? -25 : 0), 0.5) << maxG;
        EXPECT_NEAR(y, kCentre + (maxG ? 12.5 : 0), 0.5) << maxG;
    }
    // The stick runs from the centre to the ball: blue half-way there.
    plot->setMaxG(2);
    plot->getStickPenSettings()->getColorSettings()->SetToDefaults(Color::Blue);
    plot->Configure(1, GInputs(0), collections, "en");
    Frame stick(130, 130);
    plot->Draw(stick.g(), 0, 0, collections, true);
    stick.finish();
    EXPECT_GT(stick.at(static_cast<int>(kCentre - 12.5), static_cast<int>(kCentre + 6.25)).b, 100);
    EXPECT_EQ(stick.at(static_cast<int>(kCentre + 12.5), static_cast<int>(kCentre - 6.25)).b, 0);
}

TEST(GPlot, AutoScaleFromTheFirstCollectionsGColumns) {
    const Logger logger;
    const CollectionList collections{logger.collection};
    auto plot = Plot();
    plot->setAutoScale(true);
    plot->Configure(1, {}, collections, "en");
    EXPECT_DOUBLE_EQ(plot->getMaxG(), 1.3);
    EXPECT_DOUBLE_EQ(plot->getMajorUnit(), 1.3);
    EXPECT_DOUBLE_EQ(plot->getMinorUnit(), 1.3 / 3);
    std::vector<double> major, minor;
    RingRadii(*plot, major, minor);
    ASSERT_EQ(major.size(), 1u);  // one labelled ring at the edge
    EXPECT_NEAR(major[0], 50, 0.5);
    ASSERT_EQ(minor.size(), 2u);
    EXPECT_NEAR(minor[0], 100.0 / 3, 0.5);
    EXPECT_NEAR(minor[1], 50.0 / 3, 0.5);

    // Without collections, or with a negative count: the scale stays, or
    // no rings of that kind.
    plot->setMaxG(2);
    plot->setMajorUnit(1);
    plot->Configure(1, {}, {}, "en");
    EXPECT_EQ(plot->getMaxG(), 2);
    plot->setAutoScaleMinorCount(-3);
    plot->Configure(1, {}, collections, "en");
    RingRadii(*plot, major, minor);
    EXPECT_EQ(major.size(), 1u);
    EXPECT_TRUE(minor.empty());
}

TEST(GPlot, TailFadesAndKeepsTheCollectionsTime) {
    const Logger logger;
    const CollectionList collections{logger.collection};
    TelemetryCollection& c = *logger.collection;
    auto plot = Bound(GInputs(0), collections);
    plot->getBallColorSettings()->SetToDefaults(Color::Transparent);
    plot->setShowTail(true);
    plot->getTailStartColorSettings()->SetToDefaults(Color::Red);
    plot->getTailEndColorSettings()->SetToDefaults(Color::Red);
    plot->Configure(1, GInputs(0), collections, "en");

    // Current time 1 s, 3 s of tail: points at 0, 0.1, ..., 1.0, radii
    // from 1 (oldest) to 5 (newest): the newest is a disc of radius 5
    // around the current point, drawn last.
    c.setCurrentTime(1);
    Frame frame(130, 130);
    plot->Draw(frame.g(), 0, 0, collections, false);
    frame.finish();
    EXPECT_DOUBLE_EQ(c.getCurrentTime(), 1);
    const double x = kCentre + 25 * logger.At(logger.lateral, 1), y = kCentre + 25 * logger.At(logger.longitudinal, 1);
    EXPECT_GT(frame.at(static_cast<int>(x + 3.5), static_cast<int>(y)).r, 200);
    // The oldest point at 0 s, radius 1 + 4 x (1 - 1/3) = 3.67, lies
    // elsewhere.
    const double x0 = kCentre + 25 * logger.At(logger.lateral, 0),
                 y0 = kCentre + 25 * logger.At(logger.longitudinal, 0);
    EXPECT_GT(frame.at(static_cast<int>(x0), static_cast<int>(y0)).r, 200);
    EXPECT_EQ(frame.at(static_cast<int>(x0 - 5), static_cast<int>(y0)).r, 0);

    // Fading from red to blue on a plot of 100 pixels a g, where the points
    // lie 8 pixels and more apart: at the centre of each point its colour,
    // through it its diameter.
    plot->getTailEndColorSettings()->SetToDefaults(Color::Blue);
    plot->setRadius(200);
    plot->setX(210);
    plot->setY(210);
    plot->Configure(1, GInputs(0), collections, "en");
    Frame faded(420, 420);
    plot->Draw(faded.g(), 0, 0, collections, false);
    faded.finish();
    for (const double t : {0.0, 0.5, 1.0}) {
        SCOPED_TRACE(t);
        const double l = 1 - (1 - t) / 3;  // 1 for the newest point
        const int px = static_cast<int>(210 + 100 * logger.At(logger.lateral, t));
        const int py = static_cast<int>(210 + 100 * logger.At(logger.longitudinal, t));
        const Pixel centre = faded.at(px, py);
        EXPECT_NEAR(centre.r, 255 * l, 2);
        EXPECT_NEAR(centre.b, 255 * (1 - l), 2);
        int diameter = 0;
        for (int y = py - 8; y <= py + 8; ++y) {
            diameter += faded.at(px, y).a > 127;
        }
        EXPECT_NEAR(diameter, 2 * (1 + 4 * l), 1.5);
    }
    EXPECT_DOUBLE_EQ(c.getCurrentTime(), 1);

    // Inputs bound to the second data file, drawn with a list of one: no
    // tail, the time kept.
    plot->Configure(1, GInputs(1), {logger.collection, logger.collection}, "en");
    ASSERT_TRUE(plot->getHasHookedUpInputs());
    Frame none(130, 130);
    plot->Draw(none.g(), 0, 0, collections, false);
    none.finish();
    EXPECT_EQ(none.area(), 0);
    EXPECT_DOUBLE_EQ(c.getCurrentTime(), 1);
}

TEST(GPlot, XmlDefaultsAndResizing) {
    const std::string base =
        R"(<GPlot x="70" y="80" radius="40" maxG="1.5" minorUnit="0.25" majorUnit="0.5" ballRadius="4" )"
        R"(axesPenWidth="1" axesTransparency="1" axesRed="1" axesGreen="2" axesBlue="3" minorPenWidth="1" )"
        R"(minorTransparency="1" minorRed="1" minorGreen="2" minorBlue="3" majorPenWidth="2" majorTransparency="1" )"
        R"(majorRed="1" majorGreen="2" majorBlue="3" stickPenWidth="1" stickTransparency="1" stickRed="0" )"
        R"(stickGreen="0" stickBlue="255" ballTransparency="1" ballRed="0" ballGreen="255" ballBlue="0" )"
        R"(tailStartTransparency="1" tailStartRed="9" tailStartGreen="9" tailStartBlue="9" )"
        R"(tailEndTransparency="1" tailEndRed="8" tailEndGreen="8" tailEndBlue="8" fontFace="Arial" )"
        R"(fontSize="8" fontBold="False" fontItalic="False" fontUnderline="False" fontDirection="horizontal" )"
        R"(fontAlign="center" fontVAlign="center" fontTransparency="1" fontRed="255" fontGreen="255" fontBlue="255")";
    for (const bool withDuration : {false, true}) {
        SCOPED_TRACE(withDuration);
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(
            (base + (withDuration ? R"( tailDuration="2.5" autoScaleMajorCount="2.9"/>)" : "/>")).c_str()));
        GPlot plot;
        plot.DeSerialize("", pugi::xpath_node(doc.first_child()));
        EXPECT_EQ(plot.getTestLateralGValue(), 0.75);
        EXPECT_EQ(plot.getAutoScaleMajorCount(), withDuration ? 2 : 1);
        // Without a duration: 3 s, yellow fading to dark red at alpha 100,
        // whatever the file's tail colours say.
        EXPECT_EQ(plot.getTailDuration(), withDuration ? 2.5 : 3);
        EXPECT_EQ(plot.getTailStartColorSettings()->getPreColor(), withDuration ? Color(255, 9, 9, 9) : Color::Yellow);
        EXPECT_EQ(plot.getTailEndColorSettings()->getPreColor(),
                  withDuration ? Color(255, 8, 8, 8) : Color(100, 139, 0, 0));

        // Written and read back: the same attributes.
        const std::string written = overlay_test::WrittenXml(*plot.Clone());
        EXPECT_EQ(overlay_test::WrittenXml(*overlay_test::ReadBack(plot, written)), written);
    }
    auto plot = Plot();
    plot->ResizeToRect(RectangleF{10, 20, 200, 100}, 2, 1, 0.5);
    EXPECT_EQ(plot->getX(), 110);
    EXPECT_EQ(plot->getY(), 70);
    EXPECT_EQ(plot->getRadius(), 25);
    EXPECT_EQ(plot->getBallRadius(), 1.5);
    EXPECT_EQ(GPlot::GetProportionateValue(10, 2, 0.25), 4);
    EXPECT_EQ(GaugeManager::getSingleton().GetComponent("GPlot")->getFriendlyName(), "G-Force Plot");
}

}  // namespace
}  // namespace Kinetra

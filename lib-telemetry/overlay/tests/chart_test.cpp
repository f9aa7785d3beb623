// Charts drawn into a frame: a gpsbabel track's elevation against time,
// the line in each pixel column against Python's reading of the GPX file's
// <time> and <ele>; the window of units around the current time, the line
// entering and leaving it; the rows of the current lap, of the fastest lap
// and around the laps of the test circuit against its start/finish
// crossings; one point a pixel column; the fill, the gradient line and the
// axis lines; the distance axis from the collection's distance column;
// time labels against Python's timedelta; values far from 0, equal fixed Y
// ends and huge labels, which must neither hang nor reach NaN; the X axis
// types; the current value picture; and the XML written back.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "Circuit.h"
#include "DataFiles.h"
#include "Frame.h"
#include "GaugeFolders.h"
#include "GpsbabelFiles.h"
#include "GpxTrack.h"
#include "ShippedDataEnvironment.h"
#include "WrittenXml.h"
#include "kavro/overlay/ChartComponent.h"
#include "kavro/overlay/GaugeManager.h"
#include "kavro/overlay/Input.h"
#include "kavro/telemetry_data/DataProfileManager.h"
#include "kavro/telemetry_data/HeadingCalculators.h"
#include "kavro/telemetry_data/KTException.h"
#include "kavro/telemetry_data/TelemetryCollection.h"
#include "kavro/testing/Support.h"

namespace Kinetra {
namespace {

namespace kt = kavro::testing;
using overlay_test::Frame;
using overlay_test::Pixel;
using M = DataProfileManager;
using Params = ChartComponent::ChartDrawingParams;

using Track = overlay_test::GpxTrack;

const Track& TheTrack() {
    static Track* track = new Track();
    return *track;
}

std::shared_ptr<TelemetryCollectionImpl> Load(const std::string& path) {
    auto collection = std::make_shared<TelemetryCollectionImpl>();
    M::getSingleton().SmartLoadDataFile(path, collection.get());
    collection->DataChanged();
    return collection;
}

InputList ValueInput(const std::string& category, const std::string& type) {
    auto input = std::make_shared<Input>("V", M::getSingleton().GetDataType(category, type), false);
    input->Configure(std::make_shared<InputMapping>("V", 0, "", false));
    return {input};
}

// A chart of 640 by 200 whose plot area is the whole chart: no texts, no
// axis lines, no fill, transparent grid and background, a red line of 1 px
// and a fixed Y range.
std::shared_ptr<ChartComponent> PlainChart(double yMin, double yMax) {
    GraphicsFactory::Initialize(false);
    auto chart = std::make_shared<ChartComponent>();
    chart->SetDefaults();
    chart->RestoreGaugeInput("V", 0);
    chart->setShowAllLaps(true);
    chart->setXAxisShowLabel(false);
    chart->setXAxisShowUnits(false);
    chart->setYAxisShowLabel(false);
    chart->setYAxisShowUnits(false);
    chart->setShowAxisLines(false);
    chart->setShowCurrentLine(false);
    chart->setFillChart(false);
    chart->setCurrentDotRadius(0);
    chart->getBackgroundColorSettings()->SetToDefaults(Color::Transparent);
    for (const auto& pen : {chart->getXMajorUnitLinePenSettings(), chart->getXMinorUnitLinePenSettings(),
                            chart->getYMajorUnitLinePenSettings(), chart->getYMinorUnitLinePenSettings()}) {
        pen->getColorSettings()->SetToDefaults(Color::Transparent);
    }
    chart->getLinePenSettings()->SetToDefaults(1, Color::Red);
    chart->setYScaleAuto(false);
    chart->setYScaleMin(yMin);
    chart->setYScaleMax(yMax);
    return chart;
}

// The first and last rows holding red in pixel column x; false when none.
bool RedSpan(const Frame& frame, int x, int& top, int& bottom) {
    top = -1;
    for (int y = 0; y < frame.height(); ++y) {
        if (frame.at(x, y).r > 64) {
            top = top < 0 ? y : top;
            bottom = y;
        }
    }
    return top >= 0;
}

// The drawing parameters of the chart at the current X value, from a draw
// into a scratch frame.
Params ParamsOf(const ChartComponent& chart, const CollectionList& collections, double currentX) {
    Params p;
    Frame scratch(640, 200);
    chart.DrawChart(p, scratch.g(), 0, 0, collections, currentX);
    return p;
}

TEST(Chart, ElevationAgainstTimeFollowsTheGpxFile) {
    const Track& track = TheTrack();
    ASSERT_TRUE(track.ok);
    const CollectionList collections{Load(track.gpx)};
    auto chart = PlainChart(499, 504);
    chart->Configure(1, ValueInput("GPS", "Altitude (m)"), collections, "en");
    ASSERT_TRUE(chart->getXAxisIsTime());
    ASSERT_EQ(chart->getXColumnIndex(), 0);
    collections[0]->setCurrentTime(20);
    // X runs over the rows, from the first to the last row's time.
    const double span = collections[0]->GetDataValueAtRowIndex(collections[0]->getRowCount() - 1, 0);
    ASSERT_NEAR(span, track.times.back(), 0.2);
    // Drawn again after its Y range changed, the line follows the new one.
    for (const double yMax : {509.0, 504.0}) {
        SCOPED_TRACE(yMax);
        chart->setYScaleMax(yMax);
        Frame frame(640, 200);
        chart->Draw(frame.g(), 0, 0, collections, false);
        frame.finish();
        int checked = 0;
        for (int x = 1; x < 639; ++x) {
            int top = 0, bottom = 0;
            ASSERT_TRUE(RedSpan(frame, x, top, bottom)) << x;
            const double y = 200 - (track.ElevationAt((x + 0.5) / 640 * span) - 499) / (yMax - 499) * 200;
            EXPECT_GE(y, top - 1.0) << x;
            EXPECT_LE(y, bottom + 2.0) << x;  // a pixel row covers y to y + 1
            ++checked;
        }
        EXPECT_EQ(checked, 638);
    }

    // The parameters of that draw: the whole track, ticks from 0 on.
    const Params p = ParamsOf(*chart, collections, 20);
    EXPECT_EQ(p.firstRow, 0);
    EXPECT_EQ(p.lastRow, collections[0]->getRowCount() - 1);
    EXPECT_NEAR(p.xSpan, span, 1e-9);
    EXPECT_EQ(p.xMin, 0);
    EXPECT_EQ(p.xLabelMin, 0);
    EXPECT_EQ(p.xMajorStep, 15);  // 59 s: 15-second steps
    EXPECT_EQ(p.yLabelFormat, "%.1f");
}

TEST(Chart, WindowAroundTheCurrentTime) {
    const Track& track = TheTrack();
    ASSERT_TRUE(track.ok);
    const CollectionList collections{Load(track.gpx)};
    auto chart = PlainChart(499, 504);
    chart->setXScaleAuto(false);  // 60 s back, 10 s forward
    chart->setShowCurrentLine(true);
    chart->getCurrentLinePenSettings()->SetToDefaults(1, Color(255, 0, 255, 0));
    chart->setXAxisShowUnits(true);
    chart->Configure(1, ValueInput("GPS", "Altitude (m)"), collections, "en");
    collections[0]->setCurrentTime(30);
    const Params p = ParamsOf(*chart, collections, 30);
    EXPECT_EQ(p.xMin, -30);
    EXPECT_EQ(p.xMax, 40);
    EXPECT_EQ(p.xLabelMin, -30);  // ticks step from the window's own start
    Frame frame(640, 200);
    chart->Draw(frame.g(), 0, 0, collections, false);
    frame.finish();
    // The current line at 60 of the 70 seconds.
    const double expected = p.left + 60.0 / 70 * p.plotWidth;
    double sum = 0, weighted = 0;
    for (int x = 0; x < 640; ++x) {
        const int g = frame.at(x, 10).g;
        sum += g;
        weighted += g * (x + 0.5);
    }
    EXPECT_NEAR(weighted / sum, expected, 0.5);
    // The line begins at the track's first second, 30 s into the window.
    const int first = static_cast<int>(p.left + 30.0 / 70 * p.plotWidth);
    int top = 0, bottom = 0;
    EXPECT_FALSE(RedSpan(frame, first - 3, top, bottom));
    EXPECT_TRUE(RedSpan(frame, first + 3, top, bottom));
    // It leaves through the right edge, towards the first row past 40 s.
    EXPECT_TRUE(RedSpan(frame, static_cast<int>(p.left + p.plotWidth) - 1, top, bottom));
    // Tick labels every 15 s from -30: only those of 0 s and later drawn.
    const int labelY = static_cast<int>(p.top + p.plotHeight + p.xTickLabelHeight / 2);
    for (const double t : {-30.0, -15.0, 0.0, 15.0, 30.0}) {
        const int x = static_cast<int>(p.left + (t + 30) / 70 * p.plotWidth);
        int ink = 0;
        for (int y = labelY - 4; y <= labelY + 4; ++y) {
            for (int k = std::max(0, x - 20); k < std::min(640, x + 20); ++k) {
                ink += frame.at(k, y).a > 128 && frame.at(k, y).r < 64;
            }
        }
        EXPECT_EQ(ink > 0, t >= 0) << t;
    }

    // A window of 4 s whose start falls just after a row: the line enters
    // through the plot's left edge from that row, 13 pixels before the
    // next.
    const double interval = collections[0]->getRowSampleInterval();
    chart->setXUnitsBackward(2);
    chart->setXUnitsForward(2);
    chart->setShowCurrentLine(false);
    collections[0]->setCurrentTime(30 + interval / 10);
    const Params narrow = ParamsOf(*chart, collections, collections[0]->getCurrentTime());
    Frame entering(640, 200);
    chart->Draw(entering.g(), 0, 0, collections, false);
    entering.finish();
    EXPECT_TRUE(RedSpan(entering, static_cast<int>(std::ceil(narrow.left)) + 1, top, bottom));
}

TEST(Chart, TimeLabelsAsPythonsTimedelta) {
    const std::vector<double> seconds = {0, 5, 59.999, 61.5, 3599.5, 3600, 86399, 123456.789, 8.6e13};
    std::string script = "import datetime\nfor s in [";
    for (double s : seconds) {
        char text[40];
        std::snprintf(text, sizeof text, "%.17g,", s);
        script += text;
    }
    script +=
        "]:\n    d = datetime.timedelta(seconds=s)\n    w = d.days * 86400 + d.seconds\n"
        "    print('%02d:%02d:%02d' % (w // 3600, w // 60 % 60, w % 60))";
    const auto r = kt::run({"/usr/bin/python3", "-c", script});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::istringstream in(r.out);
    for (double s : seconds) {
        std::string expected;
        in >> expected;
        EXPECT_EQ(ChartComponent::TimeLabel(s), expected) << s;
    }
    // Beyond any span: saturated, not overflowed.
    EXPECT_EQ(ChartComponent::TimeLabel(1e300).substr(0, 4), "2562");
    EXPECT_EQ(ChartComponent::FormatNumber("%.0f", 1e300).size(), 301u);
    EXPECT_EQ(ChartComponent::FormatNumber("%.3f", 0.1), "0.100");
}

// A DriftBox logger file whose one value column, mapped to RPM, holds the
// values given.
struct ValueLogger {
    kt::TempDir dir;
    CollectionList collections;

    explicit ValueLogger(const std::vector<std::string>& values) {
        const std::string path = dir.file("values.csv");
        std::string text = "[header]\nDriftBox test\nLog Rate (Hz) : 10\n[column names]\ntime,lat,long,value\n[data]\n";
        for (std::size_t r = 0; r < values.size(); ++r) {
            text += std::to_string(r) + ",47.1,8.5," + values[r] + "\n";
        }
        kt::writeFile(path, text);
        auto c = std::make_shared<TelemetryCollectionImpl>();
        M::getSingleton().SmartLoadDataFile(path, c.get());
        c->GetImporterAt(0)->GetTelemetryStreams().at(0)->getColumnMappings().push_back(
            std::make_shared<ColumnMapping>(std::make_shared<StringMatcher>(StringMatcher::ExactMatch, false, "value"),
                                            M::getSingleton().GetDataType("Engine", "RPM"), 10));
        c->DataChanged();
        collections.push_back(c);
    }
};

TEST(Chart, ValuesThatWouldNeverEndALoopOrDivideByZero) {
    // A column near 1e17 spanning a few units: t + step == t there. Equal
    // fixed Y ends. Both draw, with finite geometry and bounded lines.
    const ValueLogger far(
        {"100000000000000000", "100000000000000016", "100000000000000032", "100000000000000016", "100000000000000048"});
    struct Case {
        const char* name;
        bool autoY;
        double yMin, yMax;
    } cases[] = {{"far from 0, automatic", true, 0, 0},
                 {"far from 0, fixed", false, 1e17, 1e17 + 64},
                 {"equal ends", false, 1e17, 1e17},
                 {"equal ends at 0", false, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto chart = PlainChart(c.yMin, c.yMax);
        chart->setYScaleAuto(c.autoY);
        chart->setYAxisShowUnits(true);
        chart->setXAxisShowUnits(true);
        chart->setFillChart(true);
        chart->Configure(1, ValueInput("Engine", "RPM"), far.collections, "en");
        Params p;
        Frame frame(640, 200);
        chart->DrawChart(p, frame.g(), 0, 0, far.collections, 0);
        EXPECT_LT(p.yMin, p.yMax);
        EXPECT_TRUE(std::isfinite(p.topMargin) && std::isfinite(p.bottomMargin));
        chart->Draw(frame.g(), 0, 0, far.collections, false);
        frame.finish();
        EXPECT_GT(frame.area(), 0);
    }
    // Equal ends widen by one unit: the value 5 of a 5..6 range on the
    // bottom edge.
    const ValueLogger flat({"5", "5", "5"});
    auto chart = PlainChart(5, 5);
    chart->Configure(1, ValueInput("Engine", "RPM"), flat.collections, "en");
    Params p;
    Frame frame(640, 200);
    chart->DrawChart(p, frame.g(), 0, 0, flat.collections, 0);
    EXPECT_EQ(p.yMax, 6);
    chart->Draw(frame.g(), 0, 0, flat.collections, false);
    frame.finish();
    int top = 0, bottom = 0;
    ASSERT_TRUE(RedSpan(frame, 100, top, bottom));
    EXPECT_GE(bottom, 198);

    // A window of one row: an X range of one unit.
    const ValueLogger single({"7", "7"});
    ASSERT_EQ(single.collections[0]->getRowCount(), 1);
    chart->Configure(1, ValueInput("Engine", "RPM"), single.collections, "en");
    const Params one = ParamsOf(*chart, single.collections, 0);
    EXPECT_EQ(one.xMin, 0);
    EXPECT_EQ(one.xMax, 1);
}

TEST(Chart, FixedYRangesAndTheirLabelFormats) {
    // Decimals by the width of the range; ticks from the lower end itself.
    const struct {
        double min, max;
        const char* format;
    } cases[] = {{0.5, 0.5625, "%.3f"}, {0.5, 1.5, "%.2f"}, {0.5, 10.5, "%.1f"}, {0.5, 10.625, "%.0f"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        auto chart = PlainChart(c.min, c.max);
        chart->Configure(1, {}, {}, "en");
        const Params p = ParamsOf(*chart, {}, 0);
        EXPECT_EQ(p.yLabelFormat, c.format);
        EXPECT_EQ(p.yLabelMin, c.min);
        EXPECT_EQ(p.yMin, c.min);
        EXPECT_EQ(p.yMax, c.max);
        EXPECT_GT(p.yMajorStep, 0);
    }
}

TEST(Chart, OnePointAPixelColumn) {
    // 1,000 rows over a plot 10 pixels wide: in each column only the first
    // row adds a point, so spikes 25 rows later are not drawn.
    const int rows = 1000, width = 10;
    const double rowsPerColumn = (rows - 1.0) / width;
    std::vector<std::string> values(rows, "10");
    for (int column = 0; column <= width; ++column) {
        const int first = column == 0 ? 0 : static_cast<int>(std::ceil((column - 0.5) * rowsPerColumn));
        if (first + 25 < rows) {
            values[static_cast<std::size_t>(first + 25)] = "90";
        }
    }
    const ValueLogger spiky(values);
    auto chart = PlainChart(0, 100);
    chart->setWidth(width);
    chart->Configure(1, ValueInput("Engine", "RPM"), spiky.collections, "en");
    Frame frame(width, 200);
    chart->Draw(frame.g(), 0, 0, spiky.collections, false);
    frame.finish();
    for (int x = 0; x < width; ++x) {
        SCOPED_TRACE(x);
        int top = 0, bottom = 0;
        ASSERT_TRUE(RedSpan(frame, x, top, bottom));
        EXPECT_GE(top, 178);  // the line of 10 at y = 180
        EXPECT_LE(bottom, 182);
    }
}

TEST(Chart, FillGradientAndAxisLines) {
    // A ramp from 0 to 100 (the last line ends the rows' span and is no
    // row): filled green below, the line a gradient from
    // red at the chart's top to blue at its bottom, black axis lines.
    const ValueLogger ramp({"0", "10", "20", "30", "40", "50", "60", "70", "80", "90", "100", "110"});
    auto chart = PlainChart(0, 100);
    chart->setFillChart(true);
    chart->getFillColorSettings()->SetToDefaults(Color(255, 0, 255, 0));
    chart->getLinePenSettings()->SetToDefaults(3, Color::Red);
    chart->getExtraLineColors().push_back(std::make_shared<ColorSettings>());
    chart->getExtraLineColors().back()->SetToDefaults(Color::Blue);
    chart->setShowAxisLines(true);
    chart->getAxisPenSettings()->SetToDefaults(3, Color::Black);
    chart->Configure(1, ValueInput("Engine", "RPM"), ramp.collections, "en");
    const Params p = ParamsOf(*chart, ramp.collections, 0);
    EXPECT_EQ(p.leftMargin, 1.5f);  // half the axis pen
    Frame frame(640, 200);
    chart->Draw(frame.g(), 0, 0, ramp.collections, false);
    frame.finish();
    const auto lineY = [&](double v) { return p.top + p.plotHeight - v / 100 * p.plotHeight; };
    const auto lineX = [&](double v) { return p.left + v / 100 * p.plotWidth; };
    // Below the line the fill, above it nothing.
    const Pixel below = frame.at(static_cast<int>(lineX(50)), static_cast<int>(lineY(50)) + 30);
    EXPECT_GT(below.g, 200);
    EXPECT_LT(below.r + below.b, 30);
    EXPECT_EQ(frame.at(static_cast<int>(lineX(50)), static_cast<int>(lineY(50)) - 30).a, 0);
    // The line's colour where it runs: bluish low, reddish high.
    for (const double v : {15.0, 85.0}) {
        SCOPED_TRACE(v);
        const int x = static_cast<int>(lineX(v));
        int best = 0;
        for (int y = 1; y < 200; ++y) {
            if (frame.at(x, y).r + frame.at(x, y).b > frame.at(x, best).r + frame.at(x, best).b) {
                best = y;
            }
        }
        EXPECT_NEAR(best, lineY(v), 2);
        const double share = best / 200.0;  // of blue, down the chart
        const Pixel line = frame.at(x, best);
        EXPECT_NEAR(line.b / double(line.r + line.b), share, 0.1);
    }
    // The axis lines along the left and bottom edges of the plot area.
    for (const auto& [x, y] : {std::pair<int, int>{1, 100}, std::pair<int, int>{320, 199}}) {
        const Pixel axis = frame.at(x, y);
        EXPECT_EQ(axis.a, 255) << x << "," << y;
        EXPECT_LT(axis.r + axis.g + axis.b, 30) << x << "," << y;
    }
}

TEST(Chart, TextsInTheMeasuredMargins) {
    // Titles and tick labels alone, black: none of their ink inside the
    // plot area, the Y texts on the Y axis's side, the X title centred
    // under the plot.
    const ValueLogger ramp({"0", "10", "20", "30", "40", "50", "60", "70", "80", "90", "100", "110"});
    for (const bool onRight : {false, true}) {
        SCOPED_TRACE(onRight);
        auto chart = PlainChart(0, 100);
        for (const auto shown : {&ChartComponent::setXAxisShowLabel, &ChartComponent::setXAxisShowUnits,
                                 &ChartComponent::setYAxisShowLabel, &ChartComponent::setYAxisShowUnits}) {
            (chart.get()->*shown)(true);
        }
        chart->getLinePenSettings()->getColorSettings()->SetToDefaults(Color::Transparent);
        chart->setYAxisOnRight(onRight);
        chart->Configure(1, ValueInput("Engine", "RPM"), ramp.collections, "en");
        const Params p = ParamsOf(*chart, ramp.collections, 0);
        ASSERT_GT(p.yTitleWidth, 0);
        ASSERT_GT(p.yTickLabelWidth, 0);
        ASSERT_GT(p.xTitleHeight, 0);
        EXPECT_EQ(onRight ? p.rightMargin : p.leftMargin, p.yTitleWidth + p.yTickLabelWidth);
        Frame frame(640, 200);
        chart->Draw(frame.g(), 0, 0, ramp.collections, false);
        frame.finish();
        const int left = static_cast<int>(std::ceil(p.left)), right = static_cast<int>(p.left + p.plotWidth);
        const int top = static_cast<int>(std::ceil(p.top)), bottom = static_cast<int>(p.top + p.plotHeight);
        int inside = 0, yInk = 0, titleLeft = 640, titleRight = -1;
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 640; ++x) {
                if (frame.at(x, y).a < 128) {
                    continue;
                }
                inside += x >= left && x < right && y >= top && y < bottom;
                yInk += y >= top && y < bottom && (onRight ? x >= right : x < left);
                if (y >= bottom + p.xTickLabelHeight + 1) {  // the X title's rows
                    titleLeft = std::min(titleLeft, x);
                    titleRight = std::max(titleRight, x + 1);
                }
            }
        }
        EXPECT_EQ(inside, 0);
        EXPECT_GT(yInk, 100);
        EXPECT_NEAR((titleLeft + titleRight) / 2.0, p.left + p.plotWidth / 2, 1.5);
    }
}

TEST(Chart, DistanceAxisFromTheDistanceColumn) {
    const Track& track = TheTrack();
    ASSERT_TRUE(track.ok);
    auto collection = std::make_shared<TelemetryCollectionImpl>();
    M::getSingleton().SmartLoadDataFile(track.gpx, collection.get());
    collection->DataChanged();
    ASSERT_GE(collection->getLongitudeColumnIndex(), 0);
    // The distance travelled over the latitude and longitude, in metres,
    // mapped to the distance type the axis names.
    auto distance = std::make_shared<DistanceTravelledCalculator>();
    distance->setInputGPSXColumnName(collection->getColumnName(collection->getLongitudeColumnIndex()));
    distance->setInputGPSYColumnName(collection->getColumnName(collection->getLatitudeColumnIndex()));
    distance->setOutputDistanceColumnName("Metres");
    distance->setInputUnit(DistanceTravelledCalculator::Degrees);
    distance->setOutputUnit(DistanceTravelledCalculator::Meters);
    collection->getCalculators().push_back(distance);
    collection->getColumnMappings().push_back(
        std::make_shared<ColumnMapping>(std::make_shared<StringMatcher>(StringMatcher::ExactMatch, false, "Metres"),
                                        M::getSingleton().GetDataType("Distance", "Distance (m)"), 10));
    collection->DataChanged();
    const CollectionList collections{collection};
    auto chart = PlainChart(499, 504);
    chart->setXAxisType("Distance (Meters)");
    chart->Configure(1, ValueInput("GPS", "Altitude (m)"), collections, "en");
    ASSERT_FALSE(chart->getXAxisIsTime());
    const int column = chart->getXColumnIndex();
    ASSERT_GE(column, 0);
    Frame frame(640, 200);
    chart->Draw(frame.g(), 0, 0, collections, false);
    frame.finish();
    const TelemetryCollection& c = *collection;
    const int last = c.getRowCount() - 1;
    const double origin = c.GetDataValueAtRowIndex(0, column);
    const double span = c.GetDataValueAtRowIndex(last, column) - origin;
    ASSERT_GT(span, 10);
    for (int row = 0; row <= last; row += 7) {
        const double x = (c.GetDataValueAtRowIndex(row, column) - origin) / span * 640;
        const double y = 200 - (track.ElevationAt(row * c.getRowSampleInterval()) - 499) / 5 * 200;
        // The row's column and its neighbours (rows are not a pixel apart).
        const int px = std::min(639, static_cast<int>(x));
        int top = 1 << 20, bottom = -1;
        for (int k = std::max(0, px - 1); k <= std::min(639, px + 1); ++k) {
            int t = 0, b = 0;
            if (RedSpan(frame, k, t, b)) {
                top = std::min(top, t);
                bottom = std::max(bottom, b);
            }
        }
        ASSERT_GE(bottom, 0) << row;
        EXPECT_GE(y, top - 1.0) << row;
        EXPECT_LE(y, bottom + 2.0) << row;
    }
    // An axis whose distance type the collection does not map: no column,
    // X from 0 to 10.
    chart->setXAxisType("Distance (Miles)");
    chart->Configure(1, ValueInput("GPS", "Altitude (m)"), collections, "en");
    EXPECT_EQ(chart->getXColumnIndex(), -1);
    const Params p = ParamsOf(*chart, collections, 0);
    EXPECT_EQ(p.xMin, 0);
    EXPECT_EQ(p.xMax, 10);
}

// The test circuit's DriftBox file, its laps counted at the circuit's
// start/finish.
struct CircuitLaps {
    kt::TempDir dir;
    testing::Circuit circuit;
    std::shared_ptr<TelemetryCollectionImpl> collection;
    bool ok = false;

    CircuitLaps() {
        const std::string csv = dir.file("circuit.csv");
        if (!circuit.Build() || !kt::writeFile(csv, testing::CircuitDriftBox(20 * 200))) {
            return;
        }
        collection = Load(csv);
        collection->setClosedCourse(true);
        collection->setStartFinishSetInUI(true);
        collection->setLapStart(std::make_shared<Point>(circuit.startFinish));
        collection->InitializeLapOffsets();
        ok = collection->getLapCount() >= 3;
    }
};

TEST(Chart, RowsOfTheLap) {
    const CircuitLaps laps;
    ASSERT_TRUE(laps.ok);
    TelemetryCollection& c = *laps.collection;
    const CollectionList collections{laps.collection};
    const std::vector<double>& crossings = laps.circuit.crossings;
    const int count = c.getLapCount();
    ASSERT_GE(crossings.size(), static_cast<std::size_t>(count) + 1);
    // The collection finds the start/finish within half a second of the
    // curve's crossing.
    const double near = 0.5;
    const auto rowsAt = [&](double t, bool fastest) {
        auto chart = PlainChart(390, 420);
        chart->setShowAllLaps(false);
        const auto inputs = ValueInput("GPS", "Altitude (m)");
        inputs[0]->setFromFastestLapSamePos(fastest);
        chart->Configure(1, inputs, collections, "en");
        c.setCurrentTime(t);
        return ParamsOf(*chart, collections, c.getCurrentTime());
    };
    // In lap k: its rows, from one crossing of the start/finish to the
    // next.
    for (int lap = 0; lap < count; ++lap) {
        SCOPED_TRACE(lap);
        const Params p = rowsAt((crossings[lap] + crossings[lap + 1]) / 2, false);
        EXPECT_EQ(p.firstRow, c.GetLapOffset(lap));
        EXPECT_EQ(p.lastRow, c.GetLapOffset(lap + 1));
        EXPECT_NEAR(p.xOrigin, crossings[lap], near);
        EXPECT_NEAR(p.xSpan, crossings[lap + 1] - crossings[lap], near);
        EXPECT_EQ(p.xMax, p.xSpan);
    }
    // Before the first crossing: the rows up to it; after the last: the
    // rows from it to the end.
    const Params before = rowsAt(crossings[0] / 2, false);
    EXPECT_EQ(before.firstRow, 0);
    EXPECT_EQ(before.lastRow, c.GetLapOffset(0));
    EXPECT_NEAR(before.xSpan, crossings[0], near);
    const Params after = rowsAt(c.getEndTime() - 1, false);
    EXPECT_EQ(after.firstRow, c.GetLapOffset(count));
    EXPECT_EQ(after.lastRow, c.getRowCount() - 1);
    // Read from the fastest lap: that lap's rows wherever the play head is.
    int fastest = 0;
    for (int lap = 1; lap < count; ++lap) {
        if (crossings[lap + 1] - crossings[lap] < crossings[fastest + 1] - crossings[fastest]) {
            fastest = lap;
        }
    }
    ASSERT_EQ(c.getFastestLap(), fastest);
    for (const double t : {crossings[0] / 2, (crossings[1] + crossings[2]) / 2}) {
        const Params p = rowsAt(t, true);
        EXPECT_EQ(p.firstRow, c.GetLapOffset(fastest));
        EXPECT_EQ(p.lastRow, c.GetLapOffset(fastest + 1));
    }
}

TEST(Chart, WithoutDataAndWithAPicture) {
    // No collection: a flat line through the middle and the dot at the
    // centre; a current value picture in its place when it loads.
    kt::TempDir dir;
    const std::string folder = overlay_test::WriteSimpleGauge(dir.file("g"));
    ASSERT_TRUE(overlay_test::WriteTestPicture(folder + "/marker.png", 8, 8));
    auto gauge = std::make_shared<Gauge>();
    gauge->Load(folder);
    auto chart = PlainChart(0, 10);
    chart->RestoreGaugeInput("", 0);
    chart->setCurrentDotRadius(4);
    chart->getCurrentDotColorSettings()->SetToDefaults(Color(255, 0, 255, 0));
    gauge->AddChild(chart);
    chart->Configure(1, {}, {}, "en");
    Frame frame(640, 200);
    chart->Draw(frame.g(), 0, 0, {}, false);
    frame.finish();
    int top = 0, bottom = 0;
    ASSERT_TRUE(RedSpan(frame, 50, top, bottom));
    EXPECT_NEAR((top + bottom) / 2.0, 99.5, 1);
    EXPECT_GT(frame.at(320, 100).g, 200);

    chart->setUseCurrentValueImage(true);
    chart->setCurrentValueImageSrc("marker.png");
    chart->setCurrentValueImageSize(8, 8);
    chart->setCurrentValueImageOffset(4, 4);
    chart->Configure(1, {}, {}, "en");
    EXPECT_EQ(chart->getCurrentValueImageSrc(), "marker.png");
    Frame pictured(640, 200);
    chart->Draw(pictured.g(), 0, 0, {}, false);
    pictured.finish();
    EXPECT_EQ(pictured.at(316, 96).a, 255);  // the picture's corner
    EXPECT_LT(pictured.at(320, 100).g - pictured.at(320, 100).r, 200);

    // A picture that does not load falls back to the dot.
    chart->setCurrentValueImageSrc("missing.png");
    chart->Configure(1, {}, {}, "en");
    EXPECT_EQ(chart->getCurrentValueImageSrc(), "");
}

TEST(Chart, AxisTypesAndXml) {
    const std::string text =
        "fontFace=\"Arial\" fontSize=\"10\" fontBold=\"False\" fontItalic=\"False\" "
        "fontUnderline=\"False\" fontDirection=\"horizontal\" fontAlign=\"center\" "
        "fontVAlign=\"center\" fontTransparency=\"1\" fontRed=\"0\" fontGreen=\"0\" fontBlue=\"0\"";
    const auto prefixed = [&](const std::string& prefix) {
        std::string out;
        std::istringstream in(text);
        std::string attribute;
        while (in >> attribute) {
            out += " " + prefix + "_" + attribute;
        }
        return out;
    };
    const auto pen = [](const std::string& p) {
        return " " + p + "PenWidth=\"2\" " + p + "Transparency=\"1\" " + p + "Red=\"1\" " + p + "Green=\"2\" " + p +
               "Blue=\"3\"";
    };
    const auto color = [](const std::string& p) {
        return " " + p + "Transparency=\"0.5\" " + p + "Red=\"10\" " + p + "Green=\"20\" " + p + "Blue=\"30\"";
    };
    const std::string common =
        "<ChartComponent width=\"300\" height=\"120\" showAllLaps=\"False\"" + color("background") + pen("line") +
        color("line2") + color("line3") + " line4Red=\"1\" fillChart=\"True\"" + color("fill") +
        " showAxisLines=\"True\"" + pen("axis") + " xAxisShowLabel=\"True\"" + prefixed("xAxisLabel") +
        " xAxisLabel=\"Time\" xAxisShowUnits=\"True\"" + prefixed("xAxisUnit") + pen("xMajorUnitLine") +
        pen("xMinorUnitLine") + " currentDotRadius=\"5\"" + color("currentDot") + " showCurrentLine=\"True\"" +
        pen("currentLine") + " yAxisShowLabel=\"True\"" + prefixed("yAxisLabel") +
        " yAxisLabel=\"Value\" yAxisShowUnits=\"True\"" + prefixed("yAxisUnit") + pen("yMajorUnitLine") +
        pen("yMinorUnitLine") + " yScaleAuto=\"True\" yScaleMin=\"0\" yScaleMax=\"100\"";
    const std::pair<std::string, std::string> types[] = {{"distance (METERS)", "Distance (Meters)"},
                                                         {"Time (seconds)", "Time (Seconds)"},
                                                         {"Distance (Furlongs)", "Time (Seconds)"},
                                                         {"", "Time (Seconds)"}};
    for (const auto& [given, read] : types) {
        SCOPED_TRACE(given);
        pugi::xml_document doc;
        const std::string type = given.empty() ? "" : " xAxisType=\"" + given + "\"";
        ASSERT_TRUE(doc.load_string((common + type + "/>").c_str()));
        ChartComponent chart;
        chart.DeSerialize("", pugi::xpath_node(doc.first_child()));
        EXPECT_EQ(chart.getXAxisType(), read);
        // "line4" is incomplete: two extra colours, a gradient of three.
        EXPECT_EQ(chart.getExtraLineColors().size(), 2u);
        chart.Configure(1, {}, {}, "en");
        EXPECT_EQ(chart.getGradientColors(),
                  (std::vector<Color>{Color(255, 1, 2, 3), Color(127, 10, 20, 30), Color(127, 10, 20, 30)}));
        EXPECT_EQ(chart.getXAxisIsTime(), read == "Time (Seconds)");

        // Written, read back and written again: the same text.
        const std::string written = overlay_test::WrittenXml(*chart.Clone());
        EXPECT_EQ(overlay_test::WrittenXml(*overlay_test::ReadBack(chart, written)), written);
        EXPECT_NE(written.find("line3Red=\"10\""), std::string::npos);
    }
    // A missing required attribute fails the reading.
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string("<ChartComponent width=\"1\" height=\"1\"/>"));
    ChartComponent chart;
    EXPECT_THROW(chart.DeSerialize("", pugi::xpath_node(doc.first_child())), KTException);
    EXPECT_EQ(GaugeManager::getSingleton().GetComponent("ChartComponent")->getFriendlyName(), "Chart");
}

}  // namespace
}  // namespace Kinetra

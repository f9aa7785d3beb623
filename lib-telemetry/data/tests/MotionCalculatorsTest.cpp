// Heading, distance, GPS acceleration, distance-to-speed, power and torque,
// delta and averaging calculators: a track made by gpsbabel (its own course
// and speed per point) and GeodSolve's distances as references, the worked
// examples, the edge cases of each kind, and the XML form of all of them.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>

#include "ArrayImporter.h"
#include "CalculatorXml.h"
#include "Circuit.h"
#include "RegistryEnvironment.h"
#include "TableHolder.h"
#include "kavro/telemetry_data/DeltaAndAveraging.h"
#include "kavro/telemetry_data/HPAndTorqueCalculator.h"
#include "kavro/telemetry_data/HeadingCalculators.h"
#include "kavro/telemetry_data/KTException.h"
#include "kavro/telemetry_data/SpeedAndAcceleration.h"
#include "kavro/telemetry_data/TelemetryCollection.h"

namespace Kinetra {
namespace {

namespace kt = kavro::testing;
// The first column of every table is the time in seconds. Values are read back by row and by the
// calculator's own output column, which counts from 0 whatever the table holds.
constexpr auto Table = testing::MakeTable;
using testing::Column;
using testing::Importing;
using testing::MakeStream;

// googletest takes ownership of the environment, so nothing here deletes it. Registering it from a
// namespace-scope initializer gets it in before the tests start to run.
const auto* const kRegistry = ::testing::AddGlobalTestEnvironment(new testing::RegistryEnvironment);

// A track of straight legs at 1 s a point, and gpsbabel's view of it.
struct Track {
    // Index i means the same point in all the vectors. The first three are computed here, while
    // course and speed are read back from gpsbabel's output.
    std::vector<double> time, lat, lon, course, speed;  // course in degrees, speed in m/s
    std::vector<Point> feet;
};

// Walks the legs by dead reckoning on a sphere of radius 6371000 m: 30 + 30 + 30 + 30 + 20 steps
// plus the starting point make 141 points. The points go to gpsbabel as GPX, and the course and
// speed it adds are read back in the same order.
Track MakeTrack() {
    Track t;
    struct Leg {
        double bearing, speed;
        int seconds;
    };
    double lat = 47.2, lon = 8.55;
    const double pi = std::acos(-1.0);
    t.time.push_back(0);
    t.lat.push_back(lat);
    t.lon.push_back(lon);
    for (const Leg& leg : {Leg{0, 12, 30}, Leg{90, 14, 30}, Leg{225, 13, 30}, Leg{120, 11, 30}, Leg{270, 12, 20}}) {
        for (int s = 0; s < leg.seconds; ++s) {
            // Legs along an axis keep the other coordinate exactly.
            if (leg.bearing != 90 && leg.bearing != 270)
                lat += leg.speed * std::cos(leg.bearing * pi / 180) / 6371000 * 180 / pi;
            // The longitude step is divided by the cosine of the latitude, because a degree of
            // longitude covers less ground away from the equator. The latitude used is the one
            // just updated above.
            if (leg.bearing != 0)
                lon += leg.speed * std::sin(leg.bearing * pi / 180) / (6371000 * std::cos(lat * pi / 180)) * 180 / pi;
            t.time.push_back(t.time.back() + 1);
            t.lat.push_back(lat);
            t.lon.push_back(lon);
        }
    }
    kt::TempDir dir;
    std::ostringstream gpx;
    // The default of 6 significant digits would round 47.2 and its neighbours to 0.0001 degrees,
    // about 11 m, which is as long as a whole step of the track.
    gpx.precision(12);
    gpx << "<?xml version=\"1.0\"?>\n<gpx version=\"1.0\" creator=\"test\" "
           "xmlns=\"http://www.topografix.com/GPX/1/0\"><trk><trkseg>\n";
    for (std::size_t i = 0; i < t.time.size(); ++i) {
        const int s = static_cast<int>(t.time[i]);
        char stamp[32];
        // The time is split into minutes and seconds, so point 140 is stamped 00:02:20.
        std::snprintf(stamp, sizeof stamp, "2020-01-01T00:%02d:%02dZ", s / 60, s % 60);
        gpx << "<trkpt lat=\"" << t.lat[i] << "\" lon=\"" << t.lon[i] << "\"><time>" << stamp << "</time></trkpt>\n";
    }
    gpx << "</trkseg></trk></gpx>\n";
    EXPECT_TRUE(kt::writeFile(dir.file("in.gpx"), gpx.str()));
    // GPX 1.0 is asked for because its track points have course and speed elements, which are read
    // back below.
    const auto r = kt::run({"gpsbabel", "-i", "gpx", "-f", dir.file("in.gpx"), "-x", "track,course,speed", "-o",
                            "gpx,gpxver=1.0", "-F", dir.file("out.gpx")});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    pugi::xml_document out;
    EXPECT_TRUE(out.load_file(dir.file("out.gpx").c_str()));
    // Matching on the local name finds the points whether or not the writer put a namespace prefix
    // on them.
    for (const pugi::xpath_node& p : out.select_nodes("//*[local-name()='trkpt']")) {
        // A missing element reads as 0 instead of being skipped, so course and speed stay in step
        // with the other vectors.
        t.course.push_back(p.node().child("course").text().as_double());
        t.speed.push_back(p.node().child("speed").text().as_double());
    }
    // The fatal ASSERT macros cannot be used in a function that returns a value. A failure here
    // therefore does not stop the caller, which has to check the sizes itself before it indexes
    // the vectors.
    EXPECT_EQ(t.course.size(), t.time.size());
    EXPECT_TRUE(testing::MercatorFeet(t.lat, t.lon, t.feet));
    return t;
}

TEST(MotionCalculatorsTest, HeadingSpeedAndDistanceAgreeWithGpsbabelAndGeodSolve) {
    const Track t = MakeTrack();
    ASSERT_EQ(t.feet.size(), t.time.size());
    std::vector<double> x, y;
    for (const Point& p : t.feet) {
        x.push_back(p.x);
        y.push_back(p.y);
    }
    TelemetryCollectionImpl c;
    // One row a second matches the track's spacing, so row r of the collection can be compared
    // directly with point r.
    c.setRowSampleInterval(1);
    // Heading works on the projected X and Y columns, in feet, while distance takes the raw
    // degrees. The setters named after longitude and latitude accept either kind of column.
    auto heading = std::make_shared<HeadingCalculator>();
    heading->setInputGPSLongitudeColumnName("X");
    heading->setInputGPSLatitudeColumnName("Y");
    heading->setOutputHeadingColumnName("Heading");
    auto distance = std::make_shared<DistanceTravelledCalculator>();
    distance->setInputGPSXColumnName("Lon");
    distance->setInputGPSYColumnName("Lat");
    distance->setOutputDistanceColumnName("Dist");
    distance->setInputUnit(DistanceTravelledCalculator::Degrees);
    auto speed = std::make_shared<DistanceToSpeedCalculator>();
    speed->setInputDistanceColumnName("Dist");
    speed->setOutputSpeedColumnName("Speed");
    // Speed reads the Dist column that the distance calculator writes, so it is listed after it.
    c.getCalculators() = {heading, distance, speed};
    c.AddImporter(Importing({MakeStream(
        {testing::Time(t.time), {"Lat", "", "", t.lat}, {"Lon", "", "", t.lon}, {"X", "", "", x}, {"Y", "", "", y}})}));
    c.DataChanged();
    const int rows = c.getRowCount();
    // The 141 points give 140 rows. This is fatal because the loops below use the row number, and
    // the one after it, as an index into the track.
    ASSERT_EQ(rows, static_cast<int>(t.time.size()) - 1);
    const int headingColumn = c.GetColumnIndex("Heading");
    const int speedColumn = c.GetColumnIndex("Speed");
    int straight = 0;
    for (int r = 1; r + 1 < rows; ++r) {
        SCOPED_TRACE(r);
        // On a straight stretch: the steps before and after the row agree.
        if (std::fabs(t.course[r] - t.course[r + 1]) < 0.01) {
            ++straight;
            // The remainder brings the difference into -180 to 180, so 359.9 against 0.1 counts as
            // -0.2 and not as 359.8.
            const double diff = std::remainder(c.GetDataValueAtRowIndex(r, headingColumn) - t.course[r], 360.0);
            EXPECT_LT(std::fabs(diff), 1);
        }
        // The speed comes out in mph, and gpsbabel's m/s are converted to match. On a 12 m/s leg
        // that is 26.84 mph, with half a percent, or 0.13 mph, allowed.
        EXPECT_NEAR(c.GetDataValueAtRowIndex(r, speedColumn), t.speed[r] * 2.23693629, t.speed[r] * 2.24 * 0.005);
    }
    // The loop visits 138 rows, and the four changes of leg do not count as straight, which leaves
    // at most 134. The bound keeps the heading check from passing because hardly any row was
    // compared.
    EXPECT_GT(straight, 120);
    // Due north and due east read 0 and 90, never NaN.
    EXPECT_NEAR(c.GetDataValueAtRowIndex(10, headingColumn), 0, 1e-9);
    // Row 10 lies in the northward leg and row 45 in the eastward one. The tight tolerance holds
    // because MakeTrack leaves the other coordinate untouched on these legs, so one component of
    // the step is exactly 0.
    EXPECT_NEAR(c.GetDataValueAtRowIndex(45, headingColumn), 90, 1e-9);

    // The distance over every step against GeodSolve on the ellipsoid.
    std::string lines;
    // Each line is one step, as the latitude and longitude of its start and then of its end. The
    // last step ends at point rows - 1, the same point as the last row of the collection.
    for (int r = 1; r < rows; ++r) {
        std::ostringstream line;
        line.precision(12);
        line << t.lat[r - 1] << ' ' << t.lon[r - 1] << ' ' << t.lat[r] << ' ' << t.lon[r] << '\n';
        lines += line.str();
    }
    kt::TempDir dir;
    ASSERT_TRUE(kt::writeFile(dir.file("steps.txt"), lines));
    // With -i GeodSolve solves the inverse problem: for each pair of points it prints the two
    // azimuths and then the distance in metres.
    const auto geod = kt::run({"GeodSolve", "-i", "--input-file", dir.file("steps.txt")});
    ASSERT_EQ(geod.exitCode, 0) << geod.err;
    std::istringstream out(geod.out);
    double metres = 0;
    // Only the third number of each triple is summed. If the tool printed fewer lines, the sum
    // would fall short and the comparison below would fail.
    for (double a1, a2, s; out >> a1 >> a2 >> s;) {
        metres += s;
    }
    const double feet = c.GetDataValueAtRowIndex(rows - 1, c.GetColumnIndex("Dist"));
    // Dist is in feet until an output unit is set. The track is about 1728 m long up to this row,
    // so half a percent allows some 9 m between the calculator's result and the ellipsoid.
    EXPECT_NEAR(feet * 0.3048, metres, metres * 0.005);
    // The new output unit has to show in the next read, with no DataChanged in between. A
    // travelled distance never decreases, so the column's maximum is the value of the last row,
    // now in metres.
    distance->setOutputUnit(DistanceTravelledCalculator::Meters);
    EXPECT_NEAR(c.GetMaxDataValue(c.GetColumnIndex("Dist")), feet * 0.3048, 1e-6);
    EXPECT_EQ(c.GetDataValueAtRowIndex(0, c.GetColumnIndex("Dist")), 0);
}

TEST(MotionCalculatorsTest, HeadingSteps) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Angles are compass headings, clockwise from the positive Y axis, so a step along X alone is
    // 90 and not 0. A step of no length, or one with a NaN coordinate, has no heading.
    for (const auto& [x1, y1, x2, y2, expected] :
         std::vector<std::tuple<double, double, double, double, double>>{{0, 0, 1, 1, 45},
                                                                         {0, 0, -1, -1, 225},
                                                                         {0, 0, 0, 5, 0},
                                                                         {0, 0, 0, -5, 180},
                                                                         {0, 0, 3, 0, 90},
                                                                         {0, 0, -3, 0, 270},
                                                                         {2, 2, 2, 2, nan},
                                                                         {nan, 0, 1, 1, nan},
                                                                         {0, 0, 0, nan, nan}}) {
        SCOPED_TRACE(std::to_string(x2) + " " + std::to_string(y2));
        const double angle = HeadingCalculator::ComputeAngle(x1, y1, x2, y2);
        // NaN compares unequal to everything, itself included, so it needs a branch of its own.
        if (std::isnan(expected)) {
            EXPECT_TRUE(std::isnan(angle));
        } else {
            EXPECT_NEAR(angle, expected, 1e-9);
        }
    }
    // Steps of 350 and 10 meet at 0; a repeated position takes the other
    // step's heading; two rows have no heading at all.
    auto table = Table({"T", "X", "Y"}, {{0, 0, 0}, {1, -1, 5.67128}, {2, -1, 5.67128}, {3, 0, 11.34256}});
    // 5.67128 is the tangent of 80 degrees, so a step of 1 in X and 5.67128 in Y points 10 degrees
    // off north. Going left that is 350, going right it is 10, and the middle step of this table
    // has no length.
    HeadingCalculator h;
    h.setInputGPSLongitudeColumnName("X");
    h.setInputGPSLatitudeColumnName("Y");
    EXPECT_EQ(h.GetValueAtRowIndex(table.get(), 0, 0), 0);  // before Initialize
    // Initialize computes the headings for the table, and the reads below return those results.
    h.Initialize(table.get());
    EXPECT_NEAR(h.GetValueAtRowIndex(table.get(), 1, 0), 350, 1e-3);
    EXPECT_NEAR(h.GetValueAtRowIndex(table.get(), 2, 0), 10, 1e-3);
    EXPECT_NEAR(h.GetValueAtRowIndex(table.get(), 0, 0), 350, 1e-3);  // leading fill
    EXPECT_NEAR(h.GetValueAtRowIndex(table.get(), 3, 0), 10, 1e-3);   // gap fill
    // The table ends at row 3. A row past the end reads NaN.
    EXPECT_TRUE(std::isnan(h.GetValueAtRowIndex(table.get(), 4, 0)));
    auto turn = Table({"T", "X", "Y"}, {{0, 0, 0}, {1, -1, 5.67128}, {2, 0, 11.34256}});
    // Initializing again with another table replaces the earlier results, so one calculator serves
    // all three tables.
    h.Initialize(turn.get());
    // Row 1 lies between steps of 350 and 10. A plain mean would be 180, the opposite direction.
    // The remainder accepts a result just below 360 as well as one just above 0.
    EXPECT_NEAR(std::remainder(h.GetValueAtRowIndex(turn.get(), 1, 0), 360.0), 0, 1e-3);
    auto two = Table({"T", "X", "Y"}, {{0, 0, 0}, {1, 1, 1}});
    h.Initialize(two.get());
    // Without any heading a row reads 0, just as before Initialize, and only the NaN maximum tells
    // that there was nothing to measure.
    EXPECT_EQ(h.GetValueAtRowIndex(two.get(), 0, 0), 0);
    EXPECT_TRUE(std::isnan(h.GetMax(two.get(), 0)));
}

TEST(MotionCalculatorsTest, DistanceUnits) {
    // A 3-4-5 triangle: 5 units to row 1, then no movement, so rows 1 and 2 hold the same total.
    auto table = Table({"T", "X", "Y"}, {{0, 0, 0}, {1, 3, 4}, {2, 3, 4}});
    DistanceTravelledCalculator d;
    d.setInputGPSXColumnName("X");
    d.setInputGPSYColumnName("Y");
    d.setInputUnit(DistanceTravelledCalculator::Meters);
    d.Initialize(table.get());
    // No output unit has been set yet, so the 5 m come back in feet, about 16.4.
    EXPECT_DOUBLE_EQ(d.GetValueAtRowIndex(table.get(), 2, 0), 5 * 3.2808399);
    d.setOutputUnit(DistanceTravelledCalculator::Degrees);
    // Degrees are accepted by the setter as an output unit, and the exception comes when a value
    // is read. The row of the maximum needs no conversion and still works; of the two equal rows
    // it is the first.
    EXPECT_THROW(d.GetValueAtRowIndex(table.get(), 1, 0), KTException);
    EXPECT_EQ(d.GetRowAtMax(table.get(), 0), 1);
    d.setInputUnit(DistanceTravelledCalculator::getDistanceUnitFromString("feet"));
    // A new input unit makes the computed distances void until the next Initialize. The row reads
    // 0 even though the output unit is still the one that threw above.
    EXPECT_EQ(d.GetValueAtRowIndex(table.get(), 1, 0), 0);
    // One degree of longitude on the equator, also between equal points.
    auto equator = Table({"T", "X", "Y"}, {{0, 0, 0}, {1, 1, 0}, {2, 1, 0}});
    d.setInputUnit(DistanceTravelledCalculator::Degrees);
    d.setOutputUnit(DistanceTravelledCalculator::Meters);
    d.Initialize(equator.get());
    // The earth's radius is 3963 miles of 5280 feet, and 57.2958 degrees make a radian, so one
    // degree is about 365204 feet or 111314 m. The second step, between equal points, has to add
    // 0: a NaN there would carry into this row.
    EXPECT_NEAR(d.GetValueAtRowIndex(equator.get(), 2, 0), 3963.0 * 5280 / 57.2958 * 0.3048, 1e-6);
}

TEST(MotionCalculatorsTest, GpsAcceleration) {
    // Returns the table because the reads after Initialize still need it. The calculator is passed
    // by reference, so units set between runs stay in force. Output column 0 is the acceleration
    // along the track and column 1 the lateral one, both in g.
    const auto run = [](const std::vector<std::vector<double>>& rows, GPSAccelerationCalculator& a) {
        auto table = Table({"T", "Speed", "Heading"}, rows);
        a.setInputSpeedColumnName("Speed");
        a.setInputHeadingColumnName("Heading");
        a.Initialize(table.get());
        return table;
    };
    // 0 to 50 mph in 10 s heading east, rows 0.1 s apart.
    std::vector<std::vector<double>> straight;
    for (int i = 0; i <= 100; ++i)
        straight.push_back({i * 0.1, i * 0.5, 90});
    GPSAccelerationCalculator a;
    auto table = run(straight, a);
    EXPECT_EQ(a.GetValueAtRowIndex(table.get(), 0, 0), 0);
    // The second row and the last two have no acceleration, being too near the ends of the data,
    // while row 0 reads 0.
    EXPECT_TRUE(std::isnan(a.GetValueAtRowIndex(table.get(), 1, 0)));
    EXPECT_TRUE(std::isnan(a.GetValueAtRowIndex(table.get(), 99, 1)));
    EXPECT_TRUE(std::isnan(a.GetValueAtRowIndex(table.get(), 100, 0)));
    // 50 mph is 22.352 m/s, gained in 10 s: 2.2352 m/s^2, or 0.2279 g.
    EXPECT_NEAR(a.GetValueAtRowIndex(table.get(), 50, 0), 22.352 / 10 / 9.80665, 1e-6);
    EXPECT_NEAR(a.GetValueAtRowIndex(table.get(), 50, 1), 0, 1e-9);
    EXPECT_NEAR(a.GetMax(table.get(), 0), 0.2279, 1e-4);

    // A circle of 100 m at 20 m/s turning right: lateral -v^2/r, no
    // acceleration along the track.
    std::vector<std::vector<double>> circle;
    // At 20 m/s on a radius of 100 m the heading turns by 0.2 rad/s, about 1.15 degrees a row. It
    // ends near 319, so it never passes 360 on the way.
    for (int i = 0; i <= 200; ++i)
        circle.push_back({i * 0.1, 20 / 0.44704, 90 + 0.2 * i * 0.1 * 180 / std::acos(-1.0)});
    table = run(circle, a);
    // Starts at row 2 and stops at 198, as the rows outside have no value near the ends of the
    // data.
    for (int r = 2; r < 199; ++r) {
        EXPECT_NEAR(a.GetValueAtRowIndex(table.get(), r, 0), 0, 1e-9);
        // 20^2 / 100 is 4 m/s^2, or 0.408 g. The sign is negative for a right turn.
        EXPECT_NEAR(a.GetValueAtRowIndex(table.get(), r, 1), -400.0 / 100 / 9.80665, 1e-3);
    }

    // Above 3 g is NaN and not counted; a stuck clock takes its ends from
    // outside the stuck rows.
    std::vector<std::vector<double>> rows;
    // Rows 0 to 19 run from 0 to 3.8 s, rows 20 to 39 all say 4.0 s, and row 40 goes on at 4.2 s.
    // The speed is ten times the time throughout, so the true acceleration is the same everywhere
    // except around the spike set below.
    for (int i = 0; i < 60; ++i) {
        const double time = i < 20 ? i * 0.2 : (i < 40 ? 4.0 : 4.0 + (i - 39) * 0.2);
        rows.push_back({time, time * 10, 0});
    }
    // Row 10 would have been 20 mph. The jump from 16 mph in row 8 to 500, even spread over 0.4 s,
    // is about 55 g, far beyond the limit of 3.
    rows[10][1] = 500;
    table = run(rows, a);
    EXPECT_TRUE(std::isnan(a.GetValueAtRowIndex(table.get(), 9, 0)));  // its later end is the spike
    EXPECT_TRUE(std::isnan(a.GetValueAtRowIndex(table.get(), 11, 0)));
    // A NaN maximum would fail this as well, so the rows left out must not spoil the statistics.
    EXPECT_LT(a.GetMax(table.get(), 0), 3);
    a.setInputUnit(GPSAccelerationCalculator::getSpeedUnitFromString("m/s"));
    table = run(rows, a);
    // All these rows share the time 4.0, and a difference between neighbours would divide by zero.
    // With ends outside, for example 38 m/s at 3.8 s and 42 m/s at 4.2 s, the result is 10 m/s^2.
    for (int r = 25; r < 35; ++r) {
        EXPECT_NEAR(a.GetValueAtRowIndex(table.get(), r, 0), 10 / 9.80665, 1e-9) << r;
    }
}

TEST(MotionCalculatorsTest, DistanceToSpeedAndItsFilter) {
    // Copies the value of every row out, since the table is gone when the lambda returns. The
    // calculator keeps its own results, which GetMax reads further down.
    const auto run = [](DistanceToSpeedCalculator& s, const std::vector<std::vector<double>>& rows) {
        auto table = Table({"T", "D"}, rows);
        s.setInputDistanceColumnName("D");
        s.Initialize(table.get());
        std::vector<double> out;
        for (int r = 0; r < table->getRowCount(); ++r)
            out.push_back(s.GetValueAtRowIndex(table.get(), r, 0));
        return out;
    };
    DistanceToSpeedCalculator s;
    s.setInputUnit(DistanceToSpeedCalculator::Meters);
    s.setOutputUnit(DistanceToSpeedCalculator::KPH);
    // 10 m in one second is 36 km/h. Row 0 has no step before it and takes the first speed found.
    EXPECT_EQ(run(s, {{0, 0}, {1, 10}}), (std::vector<double>{36, 36}));
    // With every earlier row at the same time there is no speed: the first
    // speed fills them; a row no time after the last accepted one keeps its
    // speed (never NaN).
    const auto same = run(s, {{5, 0}, {5, 10}, {5, 20}, {6, 25}});
    // From the last row at 5 s to the row at 6 s the distance grows by 5 m, which is 5 m/s or 18
    // km/h. Measured from row 0 it would be 25 m and 90 km/h.
    EXPECT_EQ(same, (std::vector<double>{18, 18, 18, 18}));
    // Speeds as the distance unit per second (an unknown unit): 30, 30, 80,
    // 31, 32 mph; 80 needs 2.28 g and goes, 31 is compared with the 30.
    s.setInputUnit(DistanceToSpeedCalculator::getDistanceUnitFromString("Furlongs"));
    s.setOutputUnit(DistanceToSpeedCalculator::MPH);
    const auto filtered = run(s, {{0, 0}, {1, 30}, {2, 60}, {3, 140}, {4, 171}, {5, 203}});
    EXPECT_EQ(filtered[2], 30);
    EXPECT_TRUE(std::isnan(filtered[3]));
    // Against the dropped 80 this row would show a change of 49 mph in a second, or 2.23 g, in
    // place of the 1 mph it differs from the last accepted speed.
    EXPECT_EQ(filtered[4], 31);
    // The maximum comes from the results of the last Initialize, so no table is needed. The
    // dropped 80 is not counted.
    EXPECT_EQ(s.GetMax(nullptr, 0), 32);
    const auto fast = run(s, {{0, 0}, {1, 600}, {2, 610}, {3, 620}});
    EXPECT_EQ(fast[0], 10);  // 600 is no speed; the first rows take 10
    // Standing still is a speed of 0 and not a missing speed.
    EXPECT_EQ(run(s, {{0, 7}, {1, 7}, {2, 7}}), (std::vector<double>{0, 0, 0}));

    // A clock stuck over many rows: the search ends only move forward.
    std::vector<std::vector<double>> stuck;
    // Rows 100 to 10099 all say 1.0 s, then the clock goes on at 101.0 s. A search that started
    // anew from each stuck row would take around 50 million steps.
    for (int i = 0; i < 20000; ++i)
        stuck.push_back({i < 100 || i >= 10100 ? i * 0.01 : 1.0, i * 0.1});
    const auto values = run(s, stuck);
    ASSERT_EQ(values.size(), 20000u);
    // Row 15000 lies well past the stuck stretch, where 0.1 units pass in each 0.01 s.
    EXPECT_DOUBLE_EQ(values[15000], 10);  // ten units a second, an unknown unit
}

TEST(MotionCalculatorsTest, PowerAndTorque) {
    // a = 0.3 g, 3000 rpm, 20 m/s, 0.6 m tires, 1000 kg.
    auto table = Table({"T", "A", "Rpm", "V", "Gear"}, {{0, 0.3, 3000, 20, 3},
                                                        {1, 0.3, 3000, 20, 3},
                                                        {2, 0, 3000, 20, 3},
                                                        {3, 0.5, 2000, 0, 1},
                                                        {4, 0.1, 2000, 5, 1}});
    // Output column 0 is torque and column 1 is power. By hand: 0.3 g on 1000 kg is 2942 N, which
    // at 20 m/s is 58.84 kW, and divided by the 314.16 rad/s of 3000 rpm this gives 187.3 Nm.
    HPAndTorqueCalculator hp;
    hp.setAccelerationColumnName("A");
    hp.setRPMColumnName("Rpm");
    hp.setVelocityColumnName("V");
    hp.setCurrentGearColumnName("Gear");
    hp.setInputUnit(HPAndTorqueCalculator::Metric);
    hp.setOutputUnit(HPAndTorqueCalculator::Metric);
    hp.setMass(1000);
    hp.Initialize(table.get());
    EXPECT_EQ(hp.GetValueAtRowIndex(table.get(), 0, 0), 0);
    EXPECT_NEAR(hp.GetValueAtRowIndex(table.get(), 1, 0), 187.293, 1e-3);
    EXPECT_NEAR(hp.GetValueAtRowIndex(table.get(), 1, 1), 58.842, 1e-3);
    // The expected results trail the inputs by one row. Row 3 reads 0 for the zero acceleration in
    // row 2, row 4 reads NaN for the zero speed in row 3, and row 0 has no row before it.
    EXPECT_EQ(hp.GetValueAtRowIndex(table.get(), 3, 0), 0);  // no acceleration
    // Pulling away from standstill: no drive ratio, no torque, and the
    // statistics stay finite.
    EXPECT_TRUE(std::isnan(hp.GetValueAtRowIndex(table.get(), 4, 0)));
    EXPECT_TRUE(std::isnan(hp.GetValueAtRowIndex(table.get(), 4, 1)));
    // The NaN of row 4 is left out of the maximum.
    EXPECT_NEAR(hp.GetMax(table.get(), 0), 187.293, 1e-3);
    EXPECT_NEAR(hp.GetMax(table.get(), 1), 58.842, 1e-3);
    // The same run in the other units: 187.293 Nm is 138.14 lb-ft, and 58.842 kW is 78.907 hp.
    hp.setOutputUnit(HPAndTorqueCalculator::Standard);
    hp.Initialize(table.get());
    EXPECT_NEAR(hp.GetValueAtRowIndex(table.get(), 1, 0), 138.140, 1e-3);
    EXPECT_NEAR(hp.GetValueAtRowIndex(table.get(), 1, 1), 78.907, 1e-3);

    const auto doc = std::make_shared<pugi::xml_document>();
    // The node is only a handle into the document, so the document has to stay alive as long as
    // the node is used.
    const auto node = std::make_shared<pugi::xml_node>(doc->append_child("HPAndTorqueCalculator"));
    hp.Serialize(doc, node);
    // With one attribute gone, reading the settings back has to fail with a KTException instead of
    // carrying on with a made-up value.
    node->remove_attribute("frontalArea");
    try {
        HPAndTorqueCalculator().DeSerialize(pugi::xpath_node(*node));
        ADD_FAILURE() << "no exception";
    } catch (const KTException& e) {
        // Searching backwards from position 0 can match only at the very start, so this checks the
        // message's prefix.
        EXPECT_EQ(std::string(e.what()).rfind("Invalid input", 0), 0u) << e.what();
    }
}

TEST(MotionCalculatorsTest, DeltaAndAveraging) {
    auto table = Table({"T", "V"}, {{0, 5}, {1, 7}, {2, 4}});
    DeltaValueCalculator delta;
    delta.setInputValueColumnName("V");
    delta.Initialize(table.get());
    EXPECT_EQ(delta.GetValueAtRowIndex(table.get(), 1, 0), 2);
    // A delta is the row's value minus the one before it, 4 - 7 here, and keeps its sign. The
    // minimum is therefore -3 and not the smallest change in size.
    EXPECT_EQ(delta.GetValueAtRowIndex(table.get(), 2, 0), -3);
    EXPECT_EQ(delta.GetMin(table.get(), 0), -3);
    EXPECT_EQ(delta.GetMax(table.get(), 0), 2);

    struct Case {
        const char* mode;
        const char* direction;
        double parameter;
        std::vector<double> input, expected;
    };
    // Rows are 1 s apart. In the first case row 1 reaches back 1 s and takes 20, then reaches
    // forward and takes 20, 30 and 40, so the mean is 110 / 4 = 27.5. The row's own value counts
    // once in each direction. With an empty window, Simple gives the row's own value and Angle
    // gives 0.
    const std::vector<Case> cases = {
        {"Simple", "Backwards and Forwards", 2.5, {10, 20, 30, 40, 50}, {20, 27.5, 30, 32.5, 40}},
        {"Angle", "Backwards and Forwards", 2.5, {350, 20, 350, 20, 350}, {NAN, NAN, 5, NAN, NAN}},
        {"Angle", "Backwards", 2.5, {10, 20, 30}, {0, NAN, NAN}},
        {"Angle", "Forwards", 2.5, {10, 20, 30}, {NAN, NAN, 0}},
        {"Simple", "Backwards", 2.5, {10, 20, 30}, {10, NAN, NAN}},
        {"Simple", "Forwards", 0, {10, 20, 30}, {10, 20, 30}},
        {"Angle", "Forwards", -1, {10, 20, 30}, {0, 0, 0}},
        {"simple", "Backwards and Forwards", 0.5, {90, 90}, {90, 90}},  // averaged as angles
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + ", " + c.direction);
        std::vector<std::vector<double>> rows;
        for (std::size_t i = 0; i < c.input.size(); ++i)
            rows.push_back({static_cast<double>(i), c.input[i]});
        auto t = Table({"T", "V"}, rows);
        AveragingCalculator a;
        a.setInputValueColumnName("V");
        a.setAveragingModeString(c.mode);
        a.setAveragingDirectionString(c.direction);
        a.setParameter(c.parameter);
        a.Initialize(t.get());
        for (std::size_t r = 0; r < c.expected.size(); ++r) {
            // NaN marks a row that the case leaves unchecked.
            if (!std::isnan(c.expected[r])) {
                EXPECT_NEAR(a.GetValueAtRowIndex(t.get(), static_cast<int>(r), 0), c.expected[r], 1e-9) << r;
            }
        }
    }
}

// The averaging walks row by row, as a reference.
double WalkAverage(const std::vector<double>& t, const std::vector<double>& v, int h, double parameter, bool angle,
                   int direction) {
    // Computes the average of row h the slow way, from the definition. Direction 0 looks both
    // ways, 1 only back and 2 only forward, and row h itself is taken once for each direction.
    const int n = static_cast<int>(t.size());
    double sum = 0, sines = 0, cosines = 0;
    int count = 0;
    // Gathers what both modes need, and the mode picks its part at the end. Angles are summed as
    // unit vectors, so 350 and 20 average to 5 and not to 185.
    const auto take = [&](int r) {
        ++count;
        sum += v[r];
        sines += std::sin(v[r] * 0.017453292519943295);
        cosines += std::cos(v[r] * 0.017453292519943295);
    };
    // The window is cut to the data there is. At row 0 nothing lies behind, the width is 0, and
    // the backward walk is skipped.
    double w = std::min(parameter, t[h] - t[0]);
    if (direction != 2 && w > 0) {
        int r = h;
        double span = 0;
        // The span is tested after a row is taken, so row h always counts. Rows with the same time
        // add nothing to the span, and the walk goes through a stuck stretch as a whole.
        do {
            take(r);
            if (r == 0)
                break;
            span += t[r] - t[r - 1];
            --r;
        } while (span < w);
    }
    w = std::min(parameter, t[n - 1] - t[h]);
    if (direction != 1 && w > 0) {
        int r = h;
        double span = 0;
        do {
            take(r);
            // The forward walk ends at the last row but one, so the final row never enters a
            // forward window. Where h is the final row the width is 0 and the walk does not start,
            // so r cannot begin past this stop.
            if (r == n - 2)
                break;
            span += t[r + 1] - t[r];
            ++r;
        } while (span < w);
    }
    if (!angle)
        return count == 0 ? v[h] : sum / count;
    // An empty window has no direction and gives 0, unlike the plain mean, which falls back to the
    // row's own value.
    if (count == 0)
        return 0;
    const double a = std::atan2(sines, cosines) * 57.29577951308232;
    // atan2 returns -180 to 180, and negative angles are moved up into the range from 180 to 360.
    return a < 0 ? a + 360 : a;
}

TEST(MotionCalculatorsTest, AveragingWindowsOverUnevenAndStuckTimes) {
    // Irregular steps, a clock stuck for a while, values of both kinds.
    std::vector<double> t, v;
    std::vector<std::vector<double>> rows;
    double time = 0;
    // The steps vary between 0.03 and 0.23 s, and rows 149 to 220 share one time. The values jump
    // by 37 modulo 360, so neighbours differ and the angles wrap often.
    for (int i = 0; i < 400; ++i) {
        if (i < 150 || i > 220)
            time += 0.03 + 0.05 * ((i * 7) % 5);
        t.push_back(time);
        v.push_back(std::fmod(i * 37.0, 360.0));
        rows.push_back({t.back(), v.back()});
    }
    auto table = Table({"T", "V"}, rows);
    for (const char* mode : {"Simple", "Angle"}) {
        // The index into the calculator's list of directions is also the number handed to
        // WalkAverage, so the two have to agree on the order.
        for (int direction = 0; direction < 3; ++direction) {
            SCOPED_TRACE(std::string(mode) + " " + std::to_string(direction));
            AveragingCalculator a;
            a.setInputValueColumnName("V");
            a.setAveragingModeString(mode);
            a.setAveragingDirectionString(AveragingCalculator::AVERAGING_DIRECTIONS[direction]);
            a.setParameter(0.5);
            a.Initialize(table.get());
            for (int h = 0; h < 400; ++h) {
                const double expected = WalkAverage(t, v, h, 0.5, std::string(mode) == "Angle", direction);
                const double got = a.GetValueAtRowIndex(table.get(), h, 0);
                // Angles near north may land on either side of 360.
                EXPECT_NEAR(std::remainder(got - expected, 360.0), 0, 1e-6) << h;
            }
        }
    }
}

TEST(MotionCalculatorsTest, XmlFormsAndClones) {
    auto distance = std::make_shared<DistanceTravelledCalculator>();
    distance->setInputUnit(DistanceTravelledCalculator::Degrees);
    distance->setOutputUnit(DistanceTravelledCalculator::Meters);
    auto acceleration = std::make_shared<GPSAccelerationCalculator>();
    acceleration->setInputUnit(GPSAccelerationCalculator::KPH);
    auto speed = std::make_shared<DistanceToSpeedCalculator>();
    // 1.5, like 1.25 and 1.75 below, is exact both in binary and in six decimals, so writing it as
    // text and reading it back loses nothing.
    speed->setGForceThreshold(1.5);
    speed->setInputUnit(DistanceToSpeedCalculator::Kilometers);
    auto hp = std::make_shared<HPAndTorqueCalculator>();
    hp->setGear3Ratio(1.25);
    hp->setUseResistanceCalculations(true);
    hp->setInputUnit(HPAndTorqueCalculator::Metric);
    auto averaging = std::make_shared<AveragingCalculator>();
    averaging->setParameter(1.75);
    averaging->setAveragingModeString("Angle");
    const std::vector<std::shared_ptr<Calculator>> kinds = {
        std::make_shared<HeadingCalculator>(),    distance, acceleration, speed, hp,
        std::make_shared<DeltaValueCalculator>(), averaging};
    const auto xml = testing::CalculatorXml;
    testing::ExpectXmlRoundTrips(kinds);
    // The second part of the pair is searched as text. Numbers are written with six decimals.
    EXPECT_NE(xml(*speed).second.find("gForceThreshold=\"1.500000\""), std::string::npos);
}

}  // namespace
}  // namespace Kinetra

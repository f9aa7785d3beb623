// The GPX importer against gpsbabel: GPX 1.1 with Garmin's extensions and
// GPX 1.0 made by gpsbabel from the tests' tracks (shared time stamps,
// several tracks and segments, points without times, waypoints), each
// column compared with gpsbabel's own reading of the file and with the CSV
// form of the track; then the layouts and rules gpsbabel does not write
// (prefixes, Trail Tech, acceleration samples) from hand-written files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <iterator>

#include "GpsbabelFiles.h"
#include "ShippedDataEnvironment.h"
#include "kavro/telemetry_data/CSVImporter.h"
#include "kavro/telemetry_data/DataProfileManager.h"
#include "kavro/telemetry_data/GPXImporter.h"
#include "kavro/telemetry_data/KTException.h"
#include "kavro/testing/Support.h"

namespace Kinetra {
namespace {

namespace kt = kavro::testing;
using M = DataProfileManager;

std::shared_ptr<GPXImporter> ImportGpx(const std::string& path) {
    auto importer = std::make_shared<GPXImporter>(std::make_shared<SimpleFileSource>(path));
    importer->BeginImport();
    return importer;
}

// The times the importer gives a run of n points stamped alike: the stamp
// plus i/n of the time to the next different stamp of the segment. A run
// that ends the segment has no such time: 0 (nothing after it differs), or
// 1 s for a run of two (nothing follows the second point at all). `times`
// are one segment's stamps.
std::vector<double> SpreadTimes(const std::vector<double>& times) {
    std::vector<double> spread(times.size());
    for (std::size_t i = 0; i < times.size();) {
        std::size_t end = i + 1;
        while (end < times.size() && times[end] == times[i]) {
            ++end;
        }
        const double span = end < times.size() ? times[end] - times[i] : (end - i == 2 ? 1 : 0);
        const std::size_t n = end - i;
        for (std::size_t k = 0; k < n; ++k) {
            spread[i + k] = times[i] + (n == 1 ? 0 : k * span / n);
        }
        i = end;
    }
    return spread;
}

void ExpectNear(double got, double want, double tolerance, const std::string& what) {
    if (std::isnan(want)) {
        EXPECT_TRUE(std::isnan(got)) << what << ": " << got;
    } else {
        EXPECT_NEAR(got, want, tolerance) << what;
    }
}

class GPXImporterTest : public ::testing::Test {
protected:
    std::string Write(const std::string& name, const std::string& text) {
        EXPECT_TRUE(kt::writeFile(dir_.file(name), text));
        return dir_.file(name);
    }
    std::string Failure(const std::string& text) {
        try {
            ImportGpx(Write("bad.gpx", text));
        } catch (const std::exception& e) {
            return e.what();
        }
        return "";
    }
    kt::TempDir dir_;
};

TEST_F(GPXImporterTest, GpsbabelTracksAgreeWithGpsbabelsReading) {
    ASSERT_TRUE(kt::haveProgram("gpsbabel"));
    const struct {
        const char* name;
        std::vector<testing::TrackPoint> points;
        std::string output;
        std::vector<std::string> filters;
        std::size_t segments;  // expected segments after the filters
        bool extensions;
    } cases[] = {
        {"GPX 1.1 with Garmin extensions",
         testing::WindingTrack(120, 7),
         "gpx,gpxver=1.1,garminextensions=1",
         {},
         1,
         true},
        {"GPX 1.0", testing::WindingTrack(90, 4), "gpx,gpxver=1.0", {}, 1, false},
        {"two tracks",
         testing::WindingTrack(80, 0, 600),
         "gpx,gpxver=1.1,garminextensions=1",
         {"track,split=5m"},
         2,
         true},
        {"two segments",
         testing::WindingTrack(80, 5, 600),
         "gpx,gpxver=1.1",
         {"track,split=5m", "track,trk2seg"},
         2,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string gpx = dir_.file("track.gpx");
        ASSERT_TRUE(testing::MakeGpx(dir_.path(), c.points, gpx, c.output, c.filters));
        const testing::Listing listing = testing::ReadWithGpsbabel(gpx, true, dir_.path());
        ASSERT_EQ(listing.rows.size(), c.points.size());
        const auto importer = ImportGpx(gpx);
        ASSERT_EQ(importer->GetTelemetryStreams().size(), 1u);
        const auto& stream = importer->GetTelemetryStreams()[0];
        EXPECT_EQ(
            stream->getColumnNames(),
            (std::vector<std::string>{"Time", "Latitude (deg)", "Longitude (deg)", "Elevation (m)", "AirTemp (C)",
                                      "HeartRate", "Cadence", "Power", "Roll", "Pitch", "Distance from Positions (m)",
                                      "Speed (km/h)", "Speed (mph)", "Speed from Positions (m/s)"}));
        ASSERT_EQ(stream->getRowCount(), static_cast<int>(listing.rows.size()));
        EXPECT_EQ(std::to_string(c.segments) + "\n",
                  kt::run({"xmllint", "--xpath", "count(//*[local-name()='trkseg'])", gpx}).out);

        // gpsbabel's times, spread over shared stamps segment by segment
        // (a segment starts where the split filter cut the time).
        std::vector<double> stamps;
        for (std::size_t r = 0; r < listing.rows.size(); ++r) {
            stamps.push_back(listing.Time(r));
        }
        std::vector<double> expected;
        std::size_t begin = 0;
        for (std::size_t r = 1; r <= stamps.size(); ++r) {
            if (r == stamps.size() || stamps[r] - stamps[r - 1] > 300) {
                const auto part = SpreadTimes(std::vector<double>(stamps.begin() + begin, stamps.begin() + r));
                expected.insert(expected.end(), part.begin(), part.end());
                begin = r;
            }
        }
        for (std::size_t r = 0; r < listing.rows.size(); ++r) {
            const int row = static_cast<int>(r);
            const std::string at = "row " + std::to_string(r);
            ExpectNear(stream->GetInputValueAtRowIndex(row, 0), expected[r] - stamps[0], 1e-3, at + " time");
            ExpectNear(stream->GetInputValueAtRowIndex(row, 1), listing.Number(r, "Latitude"), 6e-7, at + " lat");
            ExpectNear(stream->GetInputValueAtRowIndex(row, 2), listing.Number(r, "Longitude"), 6e-7, at + " lon");
            ExpectNear(stream->GetInputValueAtRowIndex(row, 3), listing.Number(r, "Altitude"), 0.05, at + " ele");
            ExpectNear(stream->GetInputValueAtRowIndex(row, 4), listing.Number(r, "Temperature"), 5e-4, at + " temp");
            ExpectNear(stream->GetInputValueAtRowIndex(row, 5), listing.Number(r, "Heartrate"), 0, at + " hr");
            ExpectNear(stream->GetInputValueAtRowIndex(row, 6), listing.Number(r, "Cadence"), 0, at + " cad");
            EXPECT_TRUE(std::isnan(stream->GetInputValueAtRowIndex(row, 7)));
        }
        if (c.extensions) {
            EXPECT_EQ(stream->GetInputValueAtRowIndex(3, 5), 103);
        }
        EXPECT_EQ(stream->getDataStartTime()->ToString(), "2015-03-01 10:00:00");
        EXPECT_EQ(stream->getTimeColumnIndex(), 0);
        EXPECT_EQ(stream->getDateColumnIndex(), 0);
        EXPECT_EQ(stream->getTimeOfDayColumnIndex(), 0);
    }
}

TEST_F(GPXImporterTest, TheCsvFormOfATrackGivesTheSamePositionsAndTimes) {
    const std::string gpx = dir_.file("track.gpx");
    ASSERT_TRUE(testing::MakeGpx(dir_.path(), testing::WindingTrack(60), gpx, "gpx,gpxver=1.0"));
    const std::string csv = dir_.file("track.csv");
    ASSERT_EQ(kt::run({"gpsbabel", "-t", "-i", "gpx", "-f", gpx, "-o", "unicsv", "-F", csv}).exitCode, 0);
    const auto fromGpx = ImportGpx(gpx)->GetTelemetryStreams()[0];
    auto csvImporter = std::make_shared<CSVImporter>(std::make_shared<SimpleFileSource>(csv));
    csvImporter->BeginImport();
    EXPECT_EQ(csvImporter->getProfile()->getName(), "gpsbabel CSV");
    const auto fromCsv = csvImporter->GetTelemetryStreams()[0];
    ASSERT_EQ(fromCsv->getRowCount(), fromGpx->getRowCount());
    const int lat = fromCsv->GetColumnIndex("Latitude"), lon = fromCsv->GetColumnIndex("Longitude");
    const int time = fromCsv->getTimeColumnIndex();
    ASSERT_GE(lat, 0);
    ASSERT_GE(lon, 0);
    EXPECT_EQ(fromCsv->getColumnNames()[static_cast<std::size_t>(time)], "Time");
    for (int r = 0; r < fromGpx->getRowCount(); ++r) {
        SCOPED_TRACE(r);
        EXPECT_NEAR(fromCsv->GetDataValueAtRowIndex(r, lat), fromGpx->GetDataValueAtRowIndex(r, 1), 6e-7);
        EXPECT_NEAR(fromCsv->GetDataValueAtRowIndex(r, lon), fromGpx->GetDataValueAtRowIndex(r, 2), 6e-7);
        EXPECT_DOUBLE_EQ(fromCsv->GetDataValueAtRowIndex(r, time), fromGpx->GetDataValueAtRowIndex(r, 0));
    }
    EXPECT_EQ(fromCsv->getDataStartTime()->ToString(), fromGpx->getDataStartTime()->ToString());
    // The shipped profile's calculator gives GPS X/Y feet.
    EXPECT_GE(fromCsv->GetColumnIndex("GPS X (ft)"), 0);
}

TEST_F(GPXImporterTest, WaypointFilesAgreeWithGpsbabel) {
    const std::string gpx = dir_.file("random.gpx");
    ASSERT_EQ(kt::run({"gpsbabel", "-i", "random,points=12,seed=7", "-f", "x", "-o", "gpx", "-F", gpx}).exitCode, 0);
    const testing::Listing listing = testing::ReadWithGpsbabel(gpx, false, dir_.path());
    ASSERT_EQ(listing.rows.size(), 12u);
    const auto importer = ImportGpx(gpx);
    const auto& stream = importer->GetTelemetryStreams().at(0);
    EXPECT_EQ(stream->getColumnNames(),
              (std::vector<std::string>{"Time", "Latitude (deg)", "Longitude (deg)", "Elevation (m)", "Speed (m/s)",
                                        "Distance from Positions (m)", "Speed (km/h)", "Speed (mph)",
                                        "Speed from Positions (m/s)"}));
    ASSERT_EQ(stream->getRowCount(), 12);
    for (std::size_t r = 0; r < listing.rows.size(); ++r) {
        const int row = static_cast<int>(r);
        const std::string at = "row " + std::to_string(r);
        ExpectNear(stream->GetInputValueAtRowIndex(row, 0), listing.Time(r) - listing.Time(0), 1e-3, at + " time");
        ExpectNear(stream->GetInputValueAtRowIndex(row, 1), listing.Number(r, "Latitude"), 6e-7, at + " lat");
        ExpectNear(stream->GetInputValueAtRowIndex(row, 2), listing.Number(r, "Longitude"), 6e-7, at + " lon");
        ExpectNear(stream->GetInputValueAtRowIndex(row, 3), listing.Number(r, "Altitude"), 0.05, at + " ele");
    }
}

// A track without speeds (as gpsbabel writes one) gets its speed from the
// positions and times, in metres per second, km/h and mph, each mapped to
// its data type; gpsbabel's CSV form of it does too through the shipped
// profile, and a CSV with gpsbabel's speeds has them in every unit. Row 0
// takes the first computed speed; gpsbabel gives it 0.
TEST_F(GPXImporterTest, SpeedsInEveryUnitAgreeWithGpsbabelsSpeeds) {
    const std::string gpx = dir_.file("track.gpx");
    std::vector<testing::TrackPoint> points = testing::WindingTrack(90);
    // Faster from half-way, within the importer's 2 g filter.
    for (std::size_t i = 45; i < points.size(); ++i) {
        points[i].latitude += 0.00008 * static_cast<double>(i - 45);
    }
    ASSERT_TRUE(testing::MakeGpx(dir_.path(), points, gpx, "gpx,gpxver=1.1"));
    const std::vector<double> reference = testing::GpsbabelSpeeds(gpx, dir_.path());
    ASSERT_EQ(reference.size(), points.size());
    const std::string plainCsv = dir_.file("plain.csv"), speedCsv = dir_.file("speed.csv");
    ASSERT_EQ(kt::run({"gpsbabel", "-t", "-i", "gpx", "-f", gpx, "-o", "unicsv", "-F", plainCsv}).exitCode, 0);
    ASSERT_EQ(kt::run({"gpsbabel", "-t", "-i", "gpx", "-f", gpx, "-x", "track,speed", "-o", "unicsv", "-F", speedCsv})
                  .exitCode,
              0);
    const auto csv = [](const std::string& path) {
        auto importer = std::make_shared<CSVImporter>(std::make_shared<SimpleFileSource>(path));
        importer->BeginImport();
        return std::shared_ptr<Importer>(importer);
    };
    // unicsv keeps six decimals of a degree: gpsbabel's speeds of the CSV's
    // own positions are that file's reference.
    const std::string csvTrack = dir_.file("csv-track.gpx");
    ASSERT_EQ(kt::run({"gpsbabel", "-t", "-i", "unicsv", "-f", plainCsv, "-x", "transform,trk=wpt,del", "-o", "gpx",
                       "-F", csvTrack})
                  .exitCode,
              0);
    const std::vector<double> csvReference = testing::GpsbabelSpeeds(csvTrack, dir_.path());
    const struct {
        const char* name;
        std::shared_ptr<Importer> importer;
        const std::vector<double>& reference;
        double tolerance;  // m/s: unicsv writes speeds with two decimals
        bool derived;      // from the positions
    } cases[] = {{"gpx", ImportGpx(gpx), reference, 0.002, true},
                 {"csv", csv(plainCsv), csvReference, 0.002, true},
                 {"csv with speeds", csv(speedCsv), reference, 0.006, false}};
    M& manager = M::getSingleton();
    const struct {
        const char* type;
        double perMetrePerSecond;
    } units[] = {{"Speed (m/s)", 1}, {"Speed (km/h)", 3.6}, {"Speed (mph)", 1 / 0.44704}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto& stream = c.importer->GetTelemetryStreams().at(0);
        ASSERT_EQ(stream->getRowCount(), static_cast<int>(c.reference.size()));
        for (const auto& unit : units) {
            SCOPED_TRACE(unit.type);
            const int column = stream->GetMappedColumnIndex(manager.GetDataType("GPS", unit.type));
            ASSERT_GE(column, 0);
            for (int r = 1; r < stream->getRowCount(); ++r) {
                EXPECT_NEAR(stream->GetDataValueAtRowIndex(r, column),
                            c.reference[static_cast<std::size_t>(r)] * unit.perMetrePerSecond,
                            c.tolerance * unit.perMetrePerSecond)
                    << "row " << r;
            }
            if (c.derived) {
                EXPECT_NEAR(stream->GetDataValueAtRowIndex(0, column), stream->GetDataValueAtRowIndex(1, column), 1e-9);
            }
        }
    }
}

// Times with a zone offset are clock times of that zone: the importer gives
// the UTC instants gpsbabel reads from the same file, with "Z", fractions,
// and offsets that carry the date back or forward, in tracks and waypoints.
TEST_F(GPXImporterTest, ZoneOffsetsAgreeWithGpsbabel) {
    const char* const times[] = {"2024-06-01T12:00:00+02:00",     "2024-06-01T10:00:01Z",
                                 "2024-06-01T06:30:02.250-03:30", "2024-06-01T10:00:03.5+00:00",
                                 "2024-06-02T00:00:04+14:00",     "2024-05-31T23:00:05-11:00",
                                 "2024-06-01T10:00:06-00:00",     "2024-06-01T15:45:07.125+05:45"};
    for (const bool tracks : {true, false}) {
        SCOPED_TRACE(tracks ? "track" : "waypoints");
        const std::string point = tracks ? "trkpt" : "wpt";
        std::string body;
        for (const char* time : times) {
            body += "<" + point + " lat=\"47.1\" lon=\"8.5\"><time>" + time + "</time></" + point + ">\n";
        }
        if (tracks) {
            body = "<trk><trkseg>\n" + body + "</trkseg></trk>";
        }
        const std::string gpx = Write("zones.gpx",
                                      "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"test\" "
                                      "xmlns=\"http://www.topografix.com/GPX/1/1\">\n" +
                                          body + "\n</gpx>\n");
        const testing::Listing listing = testing::ReadWithGpsbabel(gpx, tracks, dir_.path());
        ASSERT_EQ(listing.rows.size(), std::size(times));
        const auto importer = ImportGpx(gpx);
        const auto& stream = importer->GetTelemetryStreams().at(0);
        ASSERT_EQ(stream->getRowCount(), static_cast<int>(std::size(times)));
        EXPECT_EQ(stream->getDataStartTime()->ToString(), "2024-06-01 10:00:00");
        EXPECT_EQ(listing.Field(0, "Date") + " " + listing.Field(0, "Time"), "2024/06/01 10:00:00");
        for (std::size_t r = 0; r < listing.rows.size(); ++r) {
            ExpectNear(stream->GetInputValueAtRowIndex(static_cast<int>(r), 0), listing.Time(r) - listing.Time(0), 1e-3,
                       times[r]);
        }
    }
}

std::string Gpx11(const std::string& body, const std::string& prefix = "") {
    return "<?xml version=\"1.0\"?>\n<" + prefix + "gpx version=\"1.1\">" + body + "</" + prefix + "gpx>\n";
}

std::string Point(const std::string& time, const std::string& inside = "", const std::string& prefix = "") {
    return "<" + prefix + "trkpt lat=\"47.1\" lon=\"8.5\">" +
           (time.empty() ? "" : "<" + prefix + "time>" + time + "</" + prefix + "time>") + inside + "</" + prefix +
           "trkpt>";
}

// A track point a metre north of the one written before it (a point of the
// same time and place repeats that fix).
std::string Moving(const std::string& time) {
    static int written = 0;
    char latitude[32];
    std::snprintf(latitude, sizeof latitude, "%.5f", 47.1 + 0.00001 * written++);
    return "<trkpt lat=\"" + std::string(latitude) + "\" lon=\"8.5\">" +
           (time.empty() ? "" : "<time>" + time + "</time>") + "</trkpt>";
}

std::vector<double> Times(const TelemetryStream& stream) {
    std::vector<double> times;
    for (int r = 0; r < stream.getRowCount(); ++r) {
        times.push_back(stream.GetInputValueAtRowIndex(r, 0));
    }
    return times;
}

TEST_F(GPXImporterTest, SharedStampsAndPointsWithoutTimes) {
    const struct {
        std::string segment;
        std::vector<double> times;
    } cases[] = {
        {Moving("2015-03-01T10:00:00Z") + Moving("2015-03-01T10:00:00Z") + Moving("2015-03-01T10:00:01Z") +
             Moving("2015-03-01T10:00:01Z"),
         {0, 0.5, 1, 1.5}},
        {Moving("2015-03-01T10:00:00Z") + Moving("2015-03-01T10:00:00Z") + Moving("2015-03-01T10:00:00Z") +
             Moving("2015-03-01T10:00:00Z") + Moving("2015-03-01T10:00:08Z"),
         {0, 2, 4, 6, 8}},
        {Moving("") + Moving("") + Moving(""), {0, 1, 2}},
        // A run that ends the segment: nothing follows the second point (1 s
        // over two points), or what follows is stamped alike (a step of 0).
        {Moving("2015-03-01T10:00:00Z") + Moving("2015-03-01T10:00:00Z"), {0, 0.5}},
        {Moving("2015-03-01T10:00:00Z") + Moving("2015-03-01T10:00:00Z") + Moving("2015-03-01T10:00:00Z"), {0, 0, 0}},
        // A time the reader does not take is not-a-date-time: NaN.
        {Moving("2015-03-01T10:00:00Z") + Moving("noon"), {0, NAN}},
        // A fix given twice (same time and place) is not spread: it keeps
        // its time.
        {Point("2015-03-01T10:00:00Z") + Point("2015-03-01T10:00:00Z") + Moving("2015-03-01T10:00:01Z"), {0, 0, 1}},
        // Shared stamps spread over the time to the next stamp in UTC.
        {Moving("2015-03-01T12:00:00+02:00") + Moving("2015-03-01T12:00:00+02:00") + Moving("2015-03-01T10:00:01Z"),
         {0, 0.5, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.segment);
        const auto importer = ImportGpx(Write("t.gpx", Gpx11("<trk><trkseg>" + c.segment + "</trkseg></trk>")));
        const auto times = Times(*importer->GetTelemetryStreams().at(0));
        ASSERT_EQ(times.size(), c.times.size());
        for (std::size_t i = 0; i < times.size(); ++i) {
            ExpectNear(times[i], c.times[i], 1e-9, "point " + std::to_string(i));
        }
    }
    // Waypoints without times count 0, 1, 2; no points give one empty
    // waypoint stream.
    const auto waypoints = ImportGpx(Write(
        "w.gpx", Gpx11("<wpt lat=\"1\" lon=\"2\"/><wpt lat=\"1\" lon=\"2\"><speed>3.5</speed></wpt><wpt lat=\"1\" "
                       "lon=\"2\"><ele>x</ele></wpt>")));
    EXPECT_EQ(Times(*waypoints->GetTelemetryStreams().at(0)), (std::vector<double>{0, 1, 2}));
    EXPECT_EQ(waypoints->GetTelemetryStreams()[0]->GetInputValueAtRowIndex(1, 4), 3.5);
    EXPECT_TRUE(std::isnan(waypoints->GetTelemetryStreams()[0]->GetInputValueAtRowIndex(2, 3)));
    const auto empty = ImportGpx(Write("e.gpx", Gpx11("")));
    ASSERT_EQ(empty->GetTelemetryStreams().size(), 1u);
    EXPECT_EQ(empty->GetTelemetryStreams()[0]->getRowCount(), 0);
    EXPECT_EQ(empty->GetTelemetryStreams()[0]->getColumnCount(), 9);  // 5 and 4 of speed
}

// A fix given twice (the same time and place) is one fix: every speed
// (m/s, km/h, mph) is gpsbabel's speed of the track, and the repeated row,
// where gpsbabel gives none, keeps the speed of the row before it: not
// NaN, not 0, and no doubled speed after it. The repeat comes first, in the
// middle and last; the ride goes 12 m/s north.
TEST_F(GPXImporterTest, ARepeatedFixKeepsGpsbabelsSpeeds) {
    constexpr int kPoints = 12;
    M& manager = M::getSingleton();
    for (const int repeated : {0, 5, kPoints - 1}) {
        SCOPED_TRACE("repeated point " + std::to_string(repeated));
        std::string segment;
        for (int i = 0; i < kPoints; ++i) {
            char point[160];
            std::snprintf(point, sizeof point,
                          "<trkpt lat=\"%.9f\" lon=\"8.5\"><time>2015-03-01T10:00:%02dZ</time></trkpt>",
                          47.1 + 12.0 * i / 111195.0, i);
            segment += point;
            if (i == repeated) {
                segment += point;
            }
        }
        const std::string gpx = Write("repeated.gpx", Gpx11("<trk><trkseg>" + segment + "</trkseg></trk>"));
        // gpsbabel's speed of each point, NaN where it gives none.
        const std::string out = dir_.file("speeds.gpx");
        ASSERT_EQ(kt::run({"gpsbabel", "-t", "-i", "gpx", "-f", gpx, "-x", "track,speed", "-o", "gpx,gpxver=1.0", "-F",
                           out})
                      .exitCode,
                  0);
        const std::string text = kt::readFile(out);
        std::vector<double> reference;
        for (std::size_t at = text.find("<trkpt"); at != std::string::npos; at = text.find("<trkpt", at + 1)) {
            const std::size_t end = text.find("</trkpt>", at), speed = text.find("<speed>", at);
            reference.push_back(speed < end ? std::stod(text.substr(speed + 7)) : NAN);
        }
        ASSERT_EQ(reference.size(), std::size_t(kPoints + 1));
        EXPECT_TRUE(std::isnan(reference[std::size_t(repeated) + 1]));
        // Row 0 takes the first speed (gpsbabel gives it 0), a repeat the
        // speed before it.
        std::vector<double> want(reference.size());
        want[0] = std::isnan(reference[1]) ? reference[2] : reference[1];
        for (std::size_t r = 1; r < want.size(); ++r) {
            want[r] = std::isnan(reference[r]) ? want[r - 1] : reference[r];
        }

        const auto importer = ImportGpx(gpx);
        const auto& stream = *importer->GetTelemetryStreams().at(0);
        ASSERT_EQ(stream.getRowCount(), kPoints + 1);
        for (const auto& unit : {std::make_pair("Speed (m/s)", 1.0), std::make_pair("Speed (km/h)", 3.6),
                                 std::make_pair("Speed (mph)", 1 / 0.44704)}) {
            SCOPED_TRACE(unit.first);
            const int column = stream.GetMappedColumnIndex(manager.GetDataType("GPS", unit.first));
            ASSERT_GE(column, 0);
            for (int r = 0; r <= kPoints; ++r) {
                EXPECT_NEAR(stream.GetRawDataValueAtRowIndex(r, column), want[std::size_t(r)] * unit.second,
                            0.002 * unit.second)
                    << "row " << r;
            }
        }
    }
}

TEST_F(GPXImporterTest, PrefixesAndExtensions) {
    // GPX elements under the 1.1 prefix; an hr under another prefix is not
    // found.
    const std::string tpx =
        "<gpxb:extensions><gpxtpx:TrackPointExtension><gpxtpx:hr>140</gpxtpx:hr><gpxtpx:cad>90</gpxtpx:cad>"
        "</gpxtpx:TrackPointExtension><gpxpx:PowerInWatts>250</gpxpx:PowerInWatts></gpxb:extensions>"
        "<gpxb:ele>12.5</gpxb:ele><roll>3</roll><pitch>-2</pitch>";
    const std::string other =
        "<gpxb:extensions><ns3:TrackPointExtension><ns3:hr>150</ns3:hr></ns3:TrackPointExtension>"
        "<gpxdata:hr>99</gpxdata:hr></gpxb:extensions>";
    const auto prefixed =
        ImportGpx(Write("p.gpx", Gpx11("<gpxb:trk><gpxb:trkseg>" + Point("2015-03-01T10:00:00Z", tpx, "gpxb:") +
                                           Point("2015-03-01T10:00:01Z", other, "gpxb:") + "</gpxb:trkseg></gpxb:trk>",
                                       "gpxb:")));
    const auto& stream = *prefixed->GetTelemetryStreams().at(0);
    EXPECT_EQ(stream.GetInputValueAtRowIndex(0, 3), 12.5);
    EXPECT_EQ(stream.GetInputValueAtRowIndex(0, 5), 140);
    EXPECT_EQ(stream.GetInputValueAtRowIndex(0, 6), 90);
    EXPECT_EQ(stream.GetInputValueAtRowIndex(0, 7), 250);
    EXPECT_EQ(stream.GetInputValueAtRowIndex(0, 8), 3);
    EXPECT_EQ(stream.GetInputValueAtRowIndex(0, 9), -2);
    // No TrackPointExtension under its prefix: the GPXDATA values.
    EXPECT_EQ(stream.GetInputValueAtRowIndex(1, 5), 99);
    EXPECT_EQ(stream.GetInputValueAtRowIndex(1, 1), 47.1);

    // Trail Tech: the first point with ride data decides the columns.
    const auto ride = ImportGpx(Write("tt.gpx", Gpx11("<trk><trkseg>" + Point("2015-03-01T10:00:00Z") +
                                                      Point("2015-03-01T10:00:01Z",
                                                            "<extensions><TT:RideData eng=\"90\" air=\"20\" "
                                                            "spd=\"12.5\" rpm=\"4000\"/></extensions>") +
                                                      Point("2015-03-01T10:00:02Z",
                                                            "<extensions><gpxtpx:TrackPointExtension><gpxtpx:hr>1"
                                                            "</gpxtpx:hr></gpxtpx:TrackPointExtension></extensions>") +
                                                      "</trkseg></trk>")));
    ASSERT_EQ(ride->GetTelemetryStreams().size(), 1u);
    const auto& tt = *ride->GetTelemetryStreams()[0];
    EXPECT_EQ(tt.getColumnNames(),
              (std::vector<std::string>{"Time", "Latitude (deg)", "Longitude (deg)", "Elevation (m)", "AirTemp (C)",
                                        "EngineTemp (C)", "Speed (m/s)", "RPM", "Speed (km/h)", "Speed (mph)"}));
    EXPECT_EQ(tt.GetInputValueAtRowIndex(1, 4), 20);
    EXPECT_EQ(tt.GetInputValueAtRowIndex(1, 5), 90);
    EXPECT_EQ(tt.GetInputValueAtRowIndex(1, 6), 12.5);
    // The file's speed in the other units.
    EXPECT_NEAR(
        tt.GetDataValueAtRowIndex(1, tt.GetMappedColumnIndex(M::getSingleton().GetDataType("GPS", "Speed (km/h)"))), 45,
        1e-9);
    EXPECT_NEAR(
        tt.GetDataValueAtRowIndex(1, tt.GetMappedColumnIndex(M::getSingleton().GetDataType("GPS", "Speed (mph)"))),
        12.5 / 0.44704, 1e-6);
    EXPECT_EQ(tt.GetMappedColumnIndex(M::getSingleton().GetDataType("GPS", "Speed (m/s)")), 6);
    EXPECT_EQ(tt.GetInputValueAtRowIndex(1, 7), 4000);
    EXPECT_TRUE(std::isnan(tt.GetInputValueAtRowIndex(2, 5)));

    // Acceleration samples: offsets add up from the point's time; a bad
    // sample ends that point's extensions, what was read stays.
    const auto acc = ImportGpx(Write(
        "acc.gpx",
        Gpx11("<trk><trkseg>" + Point("2015-03-01T10:00:00Z") + Point("") + Point("") + Point("") + Point("") +
              Point("2015-03-01T10:00:05Z",
                    "<extensions><gpxacc:AccelerationExtension><gpxacc:accel offset=\"0\" x=\"1\" y=\"2\" z=\"3\"/>"
                    "<gpxacc:accel offset=\"100\" x=\"4\" y=\"5\" z=\"6\"/><gpxacc:accel offset=\"100\" x=\"7\" "
                    "y=\"8\" z=\"9\"/></gpxacc:AccelerationExtension><gpxtpx:TrackPointExtension><gpxtpx:hr>80"
                    "</gpxtpx:hr></gpxtpx:TrackPointExtension></extensions>") +
              Point("2015-03-01T10:00:06Z",
                    "<extensions><gpxacc:AccelerationExtension><gpxacc:accel offset=\"0\" x=\"1\" y=\"1\" z=\"1\"/>"
                    "<gpxacc:accel offset=\"x\" x=\"1\" y=\"1\" z=\"1\"/></gpxacc:AccelerationExtension>"
                    "<gpxpx:PowerInWatts>300</gpxpx:PowerInWatts></extensions>") +
              "</trkseg></trk>")));
    ASSERT_EQ(acc->GetTelemetryStreams().size(), 2u);
    const auto& track = *acc->GetTelemetryStreams()[0];
    const auto& samples = *acc->GetTelemetryStreams()[1];
    EXPECT_EQ(track.getColumnCount(), 12);  // 8 from the file, 4 of speed
    EXPECT_EQ(samples.getColumnNames(), (std::vector<std::string>{"Time", "AccelX", "AccelY", "AccelZ"}));
    ASSERT_EQ(samples.getRowCount(), 4);
    const std::vector<double> sampleTimes = {5, 5.1, 5.2, 6};
    for (int r = 0; r < 4; ++r) {
        EXPECT_NEAR(samples.GetInputValueAtRowIndex(r, 0), sampleTimes[static_cast<std::size_t>(r)], 1e-9);
    }
    EXPECT_EQ(samples.GetInputValueAtRowIndex(2, 3), 9);
    EXPECT_EQ(track.GetInputValueAtRowIndex(5, 5), 80);
    EXPECT_TRUE(std::isnan(track.GetInputValueAtRowIndex(6, 7)));
    EXPECT_EQ(samples.getDataStartTime()->ToString(), "2015-03-01 10:00:00");
}

TEST_F(GPXImporterTest, Failures) {
    EXPECT_EQ(Failure("<kml/>"), "Could not find <gpx> root node.");
    EXPECT_EQ(Failure("<gpx"), "Error parsing xml doc");
    // An impossible date fails with the date library's exception.
    EXPECT_EQ(Failure(Gpx11("<trk><trkseg>" + Point("2015-02-30T10:00:00") + "</trkseg></trk>")),
              "Day of month is not valid for year");
    // A point without "lat" stops the import; the rows before it stay.
    auto importer = std::make_shared<GPXImporter>(std::make_shared<SimpleFileSource>(
        Write("lat.gpx", Gpx11("<trk><trkseg>" + Point("") + "<trkpt lon=\"1\"/>" + Point("") + "</trkseg></trk>"))));
    try {
        importer->BeginImport();
        FAIL() << "no exception";
    } catch (const KTException& e) {
        EXPECT_EQ(std::string(e.what()), "Missing required attribute 'lat' in node 'trkpt'");
    }
    EXPECT_EQ(importer->GetTelemetryStreams().at(0)->getRowCount(), 1);

    struct NotAFile : TelemetrySource {
        std::string GetName() override { return ""; }
        void Open() override {}
        void Close() override {}
        void Read(char*, unsigned) override {}
        int Read() override { return 0; }
        std::shared_ptr<std::string> ReadLine() override { return nullptr; }
        void Ignore(unsigned) override {}
        bool IsAtEnd() override { return true; }
    };
    GPXImporter wrong(std::make_shared<NotAFile>());
    try {
        wrong.BeginImport();
        FAIL() << "no exception";
    } catch (const KTException& e) {
        EXPECT_EQ(std::string(e.what()), "GPXImporter's m_telemetrySource must be a SimpleFileSource.");
    }
    EXPECT_TRUE(std::isnan(GPXImporter::DoublifyString("")));
    EXPECT_TRUE(std::isnan(GPXImporter::DoublifyString("12abc")));
    EXPECT_EQ(GPXImporter::DoublifyString(" 12.5 "), 12.5);
}

}  // namespace
}  // namespace Kinetra

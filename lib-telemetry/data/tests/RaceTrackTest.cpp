// Race tracks: the projection against PROJ's cs2cs, the track file, the
// box test, and the manager's list with its failure lines.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <sstream>

#include "kavro/telemetry_data/ApplicationSettings.h"
#include "kavro/telemetry_data/DataProfileManager.h"
#include "kavro/telemetry_data/KTException.h"
#include "kavro/telemetry_data/RaceTrack.h"
#include "kavro/testing/Support.h"

namespace Kinetra {
namespace {

namespace kt = kavro::testing;

// Feeds the same ten points to cs2cs and to the projection functions and compares the results in
// metres to within 1e-6. A missing cs2cs fails the test rather than skipping it.
TEST(RaceTrackTest, ProjectionAgreesWithProj) {
    ASSERT_TRUE(kt::haveProgram("cs2cs"));
    // A Point holds longitude in x and latitude in y. The latitudes stop at 84.9 either way,
    // because the Mercator y grows without bound towards the poles.
    const std::vector<Point> points = {
        {0, 0},         {1, 0},         {8.5, 47.1},        {-122.5, 45.5},    {151.2, -33.9},
        {-179.9, 84.9}, {179.9, -84.9}, {13.3777, 52.5163}, {-0.0001, 0.0001}, {2.2945, 48.8584}};
    std::string input;
    for (const Point& p : points) {
        // EPSG:4326 is defined with latitude first, so y is written before x. Swapped, the point
        // at longitude 151.2 would reach cs2cs as an impossible latitude.
        input += std::to_string(p.y) + " " + std::to_string(p.x) + "\n";
    }
    kt::TempDir dir;
    ASSERT_TRUE(kt::writeFile(dir.file("in.txt"), input));
    const auto r = kt::run({"cs2cs", "-f", "%.9f", "EPSG:4326", "EPSG:3857", dir.file("in.txt")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::istringstream out(r.out);
    for (const Point& p : points) {
        SCOPED_TRACE(std::to_string(p.x) + " " + std::to_string(p.y));
        double x = 0, y = 0, z = 0;
        // cs2cs answers with three numbers per point. The unused z has to be read too, or it would
        // be taken for the x of the next point.
        ASSERT_TRUE(out >> x >> y >> z);
        // std::to_string keeps six decimals, so the value goes through the same text that cs2cs
        // was given. A point added with more decimals would otherwise differ by its rounding and
        // not by the projection.
        EXPECT_NEAR(GetSphericalMercatorX(std::stod(std::to_string(p.x))), x, 1e-6);
        EXPECT_NEAR(GetSphericalMercatorY(std::stod(std::to_string(p.y))), y, 1e-6);
    }
}

TEST(RaceTrackTest, BoxTestAndFeet) {
    // A box around (8.5, 47.1), start at (0, 0) and finish at (1, 0).
    const RaceTrackProfile track("Ring", {8.4, 47.2}, {8.6, 47.0}, {0, 0}, {1, 0}, true);
    // Starts at -1 because the expected start is 0, so a call that wrote nothing could not pass.
    Point start{-1, -1}, finish{-1, -1};
    bool closed = false;
    ASSERT_TRUE(track.getIsKnownRaceTrack({8.5, 47.1}, start, finish, closed));
    EXPECT_TRUE(closed);
    EXPECT_EQ(start.x, 0);
    EXPECT_NEAR(start.y, 0, 1e-6);
    // One degree of longitude on the sphere is 111319.49 m, times 3.2808399 gives 365221.43 ft:
    // the track answers in feet, while the projection functions give metres.
    EXPECT_NEAR(finish.x, 365221.4, 0.05);
    EXPECT_NEAR(finish.x, 111319.490793274 * 3.2808399, 1e-6);

    Point untouched{7, 7};
    bool flag = false;
    // The first two points lie exactly on the left and top edges, which count as outside. The
    // other two are beyond the right and bottom edges.
    for (const Point& outside : {Point{8.4, 47.1}, Point{8.5, 47.2}, Point{8.7, 47.1}, Point{8.5, 46.9}}) {
        EXPECT_FALSE(track.getIsKnownRaceTrack(outside, untouched, untouched, flag));
    }
    // A miss must leave the outputs alone. The track is a closed one, so a write to flag would
    // show as true.
    EXPECT_EQ(untouched.x, 7);
    EXPECT_FALSE(flag);
    // The top-left latitude is below the bottom-right one here. The corners are not put in order,
    // so even a point between them misses.
    const RaceTrackProfile inverted("Upside", {8.4, 47.0}, {8.6, 47.2}, {0, 0}, {0, 0}, false);
    EXPECT_FALSE(inverted.getIsKnownRaceTrack({8.5, 47.1}, untouched, untouched, flag));
}

class TrackFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(mkdir(dir_.file("Settings").c_str(), 0755), 0);
        Settings::ApplicationSettings::getSingleton().setDataDirectory(dir_.path());
    }
    // Writes the text as the track file, reloads the manager from it and returns what the load
    // printed; an empty result means it reported nothing. Capturing starts after the write, so the
    // text comes from the load alone.
    std::string Load(const std::string& xml) {
        EXPECT_TRUE(kt::writeFile(dir_.file("Settings/trackDB.xml"), xml));
        ::testing::internal::CaptureStdout();
        DataProfileManager::getSingleton().LoadRaceTrackInfo();
        return ::testing::internal::GetCapturedStdout();
    }
    kt::TempDir dir_;
};

TEST_F(TrackFileTest, ReadsTracksInOrderAndKeepsTheListOnFailure) {
    // Written through ElementTree, attributes in its order, with a comment
    // before it.
    const std::string script =
        "import xml.etree.ElementTree as ET, sys\n"
        "db = ET.Element('TrackDB'); tracks = ET.SubElement(db, 'Tracks')\n"
        "for name, closed in (('Outer', 'True'), ('Inner', 'false')):\n"
        "    ET.SubElement(tracks, 'Track', {'closedCourse': closed, 'name': name,\n"
        "        'startLatitude': '47.1', 'startLongitude': '8.5', 'finishLatitude': '47.11',\n"
        "        'finishLongitude': '8.51', 'topLeftLatitude': '47.3', 'topLeftLongitude': '8.3',\n"
        "        'bottomRightLatitude': '46.9', 'bottomRightLongitude': '8.7'})\n"
        "open(sys.argv[1], 'wb').write(b'<!-- tracks -->\\r\\n' + ET.tostring(db))\n";
    ASSERT_EQ(kt::run({"python3", "-c", script, dir_.file("etree.xml")}).exitCode, 0);
    EXPECT_EQ(Load(kt::readFile(dir_.file("etree.xml"))), "");
    const auto& tracks = DataProfileManager::getSingleton().getRaceTracks();
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(tracks[0]->getName(), "Outer");
    // The finish takes its y from the latitude attribute, 47.11, not from the longitude 8.51.
    EXPECT_EQ(tracks[1]->getFinish().y, 47.11);
    EXPECT_FALSE(tracks[1]->getClosedCourse());
    // Overlapping tracks: the first listed that answers wins.
    Point s, f;
    bool closed = false;
    const RaceTrackProfile* found = nullptr;
    for (const auto& track : tracks) {
        // Both tracks were written with the same box, 8.3 to 8.7 by 46.9 to 47.3, so both would
        // answer and the list order decides.
        if (track->getIsKnownRaceTrack({8.5, 47.1}, s, f, closed)) {
            found = track.get();
            break;
        }
    }
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->getName(), "Outer");

    const std::string file = dir_.file("Settings/trackDB.xml");
    const struct {
        std::string xml, line;
    } failures[] = {
        {"<TrackDB>", "Error opening race track db '" + file +
                          "': Error parsing xml doc\nException: Error opening "
                          "race track db '" +
                          file + "': Error parsing xml doc\nError opening race track db '" + file +
                          "': Error parsing xml doc\n"},
        {"<TrackDB/>",
         "Exception: Missing required node 'Tracks' below 'TrackDB'\nMissing required node 'Tracks' "
         "below 'TrackDB'\n"},
        {"<TrackDB><Tracks><Track name=\"x\" finishLatitude=\"north\"/></Tracks></TrackDB>",
         "Exception: Attribute 'finishLatitude' in node 'Track' has an invalid double value 'north'\nAttribute "
         "'finishLatitude' in node 'Track' has an invalid double value 'north'\n"},
    };
    for (const auto& c : failures) {
        SCOPED_TRACE(c.xml);
        EXPECT_EQ(Load(c.xml), c.line);
        // The two tracks of the first load are still listed after each failed one.
        EXPECT_EQ(DataProfileManager::getSingleton().getRaceTracks().size(), 2u);
    }
    // The first Tracks node alone is read. It is empty, so the Track in the second is ignored, and
    // this successful load replaces the two old tracks with an empty list.
    EXPECT_EQ(Load("<TrackDB><Tracks/><Tracks><Track/></Tracks></TrackDB>"), "");
    EXPECT_TRUE(DataProfileManager::getSingleton().getRaceTracks().empty());
}

}  // namespace
}  // namespace Kinetra

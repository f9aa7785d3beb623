/*
 * Loads race tracks from an XML database and tests whether a position lies inside a track's
 * bounding box. LoadRaceTrackInfo has the factory turn each track node into a RaceTrackProfile,
 * which keeps its corners and its start and finish points in degrees. getIsKnownRaceTrack projects
 * these to spherical Mercator metres for the test, then hands the start and finish back in feet.
 */
#include "kavro/telemetry_data/RaceTrack.h"

#include <cmath>

#include "kavro/telemetry_data/ApplicationSettings.h"
#include "kavro/telemetry_data/DataProfileManager.h"
#include "kavro/telemetry_data/KTException.h"
#include "kavro/telemetry_data/Trace.h"
#include "kavro/telemetry_data/XMLTools.h"

namespace {

constexpr double kRadiansPerDegree = 0.017453292519943295;
constexpr double kEarthRadiusMeters = 6378137;
constexpr double kFeetPerMeter = 3.2808399;

}  // namespace

// Linear in longitude: one degree is about 111319.49 metres, and western longitudes come out
// negative.
double GetSphericalMercatorX(double longitude) {
    return longitude * kRadiansPerDegree * kEarthRadiusMeters;
}

// The added constant is a quarter of pi, which makes latitude 0 map to about 0. Northern latitudes
// come out positive, and 45 degrees gives about 5621521 metres. The result grows without bound
// towards the poles, so latitudes must stay strictly between -90 and 90.
double GetSphericalMercatorY(double latitude) {
    return std::log(std::tan(latitude * kRadiansPerDegree * 0.5 + 0.7853981633974483)) * kEarthRadiusMeters;
}

namespace Kinetra {

// These names are matched against the XML, which is case-sensitive, so changing one also means
// changing the database.
const std::string RaceTrackProfileListFactory::RACE_TRACK_DB_NODE_NAME = "TrackDB";
const std::string RaceTrackProfileListFactory::RACE_TRACKS_NODE_NAME = "Tracks";
const std::string RaceTrackProfileListFactory::RACE_TRACK_NODE_NAME = "Track";
const std::string RaceTrackProfileListFactory::TRACK_NAME_ATTRIBUTE_NAME = "name";
const std::string RaceTrackProfileListFactory::FINISH_LATITUDE_ATTRIBUTE_NAME = "finishLatitude";
const std::string RaceTrackProfileListFactory::FINISH_LONGITUDE_ATTRIBUTE_NAME = "finishLongitude";
const std::string RaceTrackProfileListFactory::START_LATITUDE_ATTRIBUTE_NAME = "startLatitude";
const std::string RaceTrackProfileListFactory::START_LONGITUDE_ATTRIBUTE_NAME = "startLongitude";
const std::string RaceTrackProfileListFactory::CLOSED_COURSE_ATTRIBUTE_NAME = "closedCourse";
const std::string RaceTrackProfileListFactory::TOP_LEFT_LONGITUDE_ATTRIBUTE_NAME = "topLeftLongitude";
const std::string RaceTrackProfileListFactory::TOP_LEFT_LATITUDE_ATTRIBUTE_NAME = "topLeftLatitude";
const std::string RaceTrackProfileListFactory::BOTTOM_RIGHT_LONGITUDE_ATTRIBUTE_NAME = "bottomRightLongitude";
const std::string RaceTrackProfileListFactory::BOTTOM_RIGHT_LATITUDE_ATTRIBUTE_NAME = "bottomRightLatitude";

namespace {

// Points hold longitude in x and latitude in y; swapping them would still compile but project to
// the wrong place.
Point Project(const Point& geographic) {
    return {GetSphericalMercatorX(geographic.x), GetSphericalMercatorY(geographic.y)};
}

}  // namespace

RaceTrackProfile::RaceTrackProfile(const std::string& name, const Point& topLeft, const Point& bottomRight,
                                   const Point& start, const Point& finish, bool closedCourse)
    : name_(name),
      topLeft_(topLeft),
      bottomRight_(bottomRight),
      start_(start),
      finish_(finish),
      closedCourse_(closedCourse) {}

// The output arguments are written only on a match, so a caller keeps its earlier values when this
// returns false.
bool RaceTrackProfile::getIsKnownRaceTrack(const Point& position, Point& start, Point& finish,
                                           bool& closedCourse) const {
    const Point at = Project(position);
    const Point topLeft = Project(topLeft_);
    const Point bottomRight = Project(bottomRight_);
    // Projected y grows northwards, so the top edge has the larger y. The comparisons are strict:
    // a position exactly on an edge is outside, and a NaN coordinate fails them and gives false.
    if (!(at.x > topLeft.x && topLeft.y > at.y && at.x < bottomRight.x && at.y > bottomRight.y)) {
        return false;
    }
    const Point s = Project(start_);
    const Point f = Project(finish_);
    // The results are projected coordinates in feet, not degrees: a start at longitude 1 gives an
    // x of about 365221. Anything compared with them needs the same projection and unit.
    start = {s.x * kFeetPerMeter, s.y * kFeetPerMeter};
    finish = {f.x * kFeetPerMeter, f.y * kFeetPerMeter};
    closedCourse = closedCourse_;
    return true;
}

std::vector<std::shared_ptr<RaceTrackProfile>> RaceTrackProfileListFactory::CreateRaceTrackProfileList(
    const std::string& path) {
    XMLTools::Doc doc;
    // Only loading the document is wrapped here; an exception from the node and attribute lookups
    // below leaves with its own type and message.
    try {
        doc = XMLTools::LoadXPathDocSafely(path);
    } catch (const std::exception& e) {
        const std::string message = "Error opening race track db '" + path + "': " + e.what();
        Trace::WriteLine(message);
        throw KTException(message);
    }
    const auto trackDB = XMLTools::GetRequiredSingleNode(*doc, RACE_TRACK_DB_NODE_NAME);
    const auto tracks = XMLTools::GetRequiredSingleNode(*trackDB, RACE_TRACKS_NODE_NAME);
    std::vector<std::shared_ptr<RaceTrackProfile>> list;
    // A database without track nodes yields an empty list, not an error.
    for (const pugi::xpath_node& track : tracks->node().select_nodes(RACE_TRACK_NODE_NAME.c_str())) {
        const auto number = [&](const std::string& name) { return XMLTools::GetRequiredDoubleAttribute(track, name); };
        const std::string name = XMLTools::GetRequiredStringAttribute(track, TRACK_NAME_ATTRIBUTE_NAME);
        const double finishLatitude = number(FINISH_LATITUDE_ATTRIBUTE_NAME);
        const double finishLongitude = number(FINISH_LONGITUDE_ATTRIBUTE_NAME);
        const double topLeftLatitude = number(TOP_LEFT_LATITUDE_ATTRIBUTE_NAME);
        const double topLeftLongitude = number(TOP_LEFT_LONGITUDE_ATTRIBUTE_NAME);
        const double bottomRightLatitude = number(BOTTOM_RIGHT_LATITUDE_ATTRIBUTE_NAME);
        const double bottomRightLongitude = number(BOTTOM_RIGHT_LONGITUDE_ATTRIBUTE_NAME);
        const double startLatitude = number(START_LATITUDE_ATTRIBUTE_NAME);
        const double startLongitude = number(START_LONGITUDE_ATTRIBUTE_NAME);
        const bool closedCourse = XMLTools::GetRequiredBoolAttribute(track, CLOSED_COURSE_ATTRIBUTE_NAME);
        // The latitudes are read first above, but each Point takes longitude first.
        list.push_back(std::make_shared<RaceTrackProfile>(
            name, Point{topLeftLongitude, topLeftLatitude}, Point{bottomRightLongitude, bottomRightLatitude},
            Point{startLongitude, startLatitude}, Point{finishLongitude, finishLatitude}, closedCourse));
    }
    return list;
}

void DataProfileManager::LoadRaceTrackInfo() {
    const std::string path = Settings::ApplicationSettings::getSingleton().getDataDirectory() + "/Settings/trackDB.xml";
    try {
        // The assignment happens only once the whole list is built, so an exception on any track
        // leaves raceTracks_ as it was. Standard exceptions end here, and the caller learns of the
        // failure only through the trace.
        raceTracks_ = RaceTrackProfileListFactory::CreateRaceTrackProfileList(path);
    } catch (const std::exception& e) {
        Trace::WriteLine(std::string("Exception: ") + e.what() + "\n" + e.what());
    }
}

}  // namespace Kinetra

// Known race tracks: a bounding box with start and finish points, read from
// "Settings/trackDB.xml" below the data folder, and the spherical Mercator
// projection in which positions are tested against them.
//
// Tracks are made once and shared read-only; no locks.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kavro/telemetry_data/Point.h"

// Returns: the longitude (degrees) projected onto a sphere of radius
// 6378137 m, in metres.
double GetSphericalMercatorX(double longitude);
// Returns: the latitude (degrees) projected likewise, in metres.
double GetSphericalMercatorY(double latitude);

namespace Kinetra {

class RaceTrackProfile {
public:
    RaceTrackProfile(const std::string& name, const Point& topLeft, const Point& bottomRight, const Point& start,
                     const Point& finish, bool closedCourse);

    // Tests a position (longitude, latitude) against the track's box, in the
    // projection, edges excluded. On the track, start and finish get the
    // projected points in feet and closedCourse the track's flag.
    // Returns: whether the position lies on the track (out-arguments are
    // left alone otherwise).
    bool getIsKnownRaceTrack(const Point& position, Point& start, Point& finish, bool& closedCourse) const;

    const std::string& getName() const { return name_; }
    const Point& getTopLeft() const { return topLeft_; }
    const Point& getBottomRight() const { return bottomRight_; }
    const Point& getStart() const { return start_; }
    const Point& getFinish() const { return finish_; }
    bool getClosedCourse() const { return closedCourse_; }

private:
    std::string name_;
    Point topLeft_;
    Point bottomRight_;
    Point start_;
    Point finish_;
    bool closedCourse_;
};

class RaceTrackProfileListFactory {
public:
    static const std::string RACE_TRACK_DB_NODE_NAME;
    static const std::string RACE_TRACKS_NODE_NAME;
    static const std::string RACE_TRACK_NODE_NAME;
    static const std::string TRACK_NAME_ATTRIBUTE_NAME;
    static const std::string FINISH_LATITUDE_ATTRIBUTE_NAME;
    static const std::string FINISH_LONGITUDE_ATTRIBUTE_NAME;
    static const std::string START_LATITUDE_ATTRIBUTE_NAME;
    static const std::string START_LONGITUDE_ATTRIBUTE_NAME;
    static const std::string CLOSED_COURSE_ATTRIBUTE_NAME;
    static const std::string TOP_LEFT_LONGITUDE_ATTRIBUTE_NAME;
    static const std::string TOP_LEFT_LATITUDE_ATTRIBUTE_NAME;
    static const std::string BOTTOM_RIGHT_LONGITUDE_ATTRIBUTE_NAME;
    static const std::string BOTTOM_RIGHT_LATITUDE_ATTRIBUTE_NAME;

    // Reads a track file. A file that cannot be read is traced and thrown as
    // KTException; a missing element or bad attribute throws the XML tools'
    // message.
    // Returns: the tracks in document order.
    static std::vector<std::shared_ptr<RaceTrackProfile>> CreateRaceTrackProfileList(const std::string& path);
};

}  // namespace Kinetra

// The importer of GPX 1.0 and 1.1 files: the points of every track (or the
// waypoints of a file without tracks) with position, elevation, time and the
// common point extensions (Garmin TrackPointExtension v1, ClueTrust GPXDATA,
// Trail Tech ride data, Garmin AccelerationExtension v1 into a stream of its
// own, Garmin PowerExtension v1). Columns are named and mapped to the special
// data types here; GPX files need no profile. Points that share a time stamp
// are spread over the time to the next stamp, except a point of the same
// time and place as the one before it: that fix given again keeps its time.
//
// Elements are found by their qualified names as the file writes them (the
// usual prefixes; namespace declarations are not looked at). Made for one
// file over a SimpleFileSource, which is never opened: the file is read by
// its name. Runs on the caller's thread and keeps nothing between calls.
#pragma once

#include <memory>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "kavro/telemetry_data/Importer.h"

namespace Kinetra {

class GPXImporter : public Importer {
public:
    // One accelerometer sample of a point.
    struct AccelInfo {
        int offset = 0;  // milliseconds after the previous sample (the point's time first)
        double x = 0;
        double y = 0;
        double z = 0;
    };

    static const std::string GPX_NODE_NAME;
    static const std::string TRACK_NODE_NAME;
    static const std::string TRACK_SEG_NODE_NAME;
    static const std::string TRACK_POINT_NODE_NAME;
    static const std::string WAYPOINT_NODE_NAME;
    static const std::string LAT_ATTRIBUTE_NAME;
    static const std::string LON_ATTRIBUTE_NAME;
    static const std::string ELEVATION_NODE_NAME;
    static const std::string TIME_NODE_NAME;
    static const std::string SPEED_NODE_NAME;
    static const std::string EXTENSIONS_NODE_NAME;
    static const std::string TRACK_POINT_EXTENSION_NODE_NAME;
    static const std::string HR_NODE_NAME;
    static const std::string TEMP_NODE_NAME;
    static const std::string ATEMP_NODE_NAME;
    static const std::string CAD_NODE_NAME;
    static const std::string CADENCE_NODE_NAME;
    static const std::string RIDE_DATA_NODE_NAME;
    static const std::string ENG_ATTRIBUTE_NAME;
    static const std::string AIR_ATTRIBUTE_NAME;
    static const std::string SPD_ATTRIBUTE_NAME;
    static const std::string RPM_ATTRIBUTE_NAME;
    static const std::string ACCELERATION_EXTENSION_NODE_NAME;
    static const std::string ACCEL_NODE_NAME;
    static const std::string OFFSET_ATTRIBUTE_NAME;
    static const std::string X_ATTRIBUTE_NAME;
    static const std::string Y_ATTRIBUTE_NAME;
    static const std::string Z_ATTRIBUTE_NAME;
    static const std::string POWER_IN_WATTS_NODE_NAME;
    static const std::string ROLL_NODE_NAME;
    static const std::string PITCH_NODE_NAME;
    static const std::string GPX_1_0_NAMESPACE_PREFIX;
    static const std::string GPX_1_1_NAMESPACE_PREFIX;
    static const std::string GPXTPX_1_0_NAMESPACE_PREFIX;
    static const std::string GPXDATA_NAMESPACE_PREFIX;
    static const std::string TT_NAMESPACE_PREFIX;
    static const std::string GPXACC_NAMESPACE_PREFIX;
    static const std::string GPXPX_NAMESPACE_PREFIX;

    explicit GPXImporter(const std::shared_ptr<TelemetrySource>& source);

    // Reads the file and appends its streams (the track stream and, for
    // files with acceleration samples, the acceleration stream; or the
    // waypoint stream). Throws KTException (or the date library's exception
    // for an impossible date); a point without "lat" or "lon" stops the
    // import there, the streams keeping the rows added so far.
    void BeginImport() override;

    // Appends RawColumn(name, index) and its mapping to the special type.
    static void AddDataColumn(TelemetryStream& stream, const std::string& name, int index,
                              const std::string& specialDataType);
    // Appends a mapping from the exact, case-sensitive name to the special
    // data type.
    static void AddColumnMapping(TelemetryStream& stream, const std::string& name, const std::string& specialDataType);
    // The time step between points that share a time stamp: the time from
    // that stamp to the next different one, divided by the number of points
    // stamped alike (the previous and current point included). points[first]
    // on are the points of the segment after the current one; timeName the
    // name of their time element.
    // Returns: the step in seconds; 0 for a run that reaches the segment's
    // end, 1 / 2 when no point follows.
    static double GetCurrentRate(std::string& timeText, const std::vector<pugi::xml_node>& points, std::size_t first,
                                 const std::string& timeName);
    // Returns: NaN for an empty text, else the number Helper::TryParseDouble
    // reads when it succeeds, NaN when it fails.
    static double DoublifyString(const std::string& text);

private:
    // Reads every track point of the file (below the root, GPX prefix P).
    void ImportTracks(const pugi::xml_node& root, const std::string& prefix);
    void ImportWaypoints(const pugi::xml_node& root, const std::string& prefix);
};

}  // namespace Kinetra

/*
 * Turns a GPX document into telemetry streams. BeginImport finds the root and its name prefix,
 * imports the tracks or, when there are none, the waypoints, and then completes the streams that
 * it added. ImportTracks first surveys the points to choose a column layout and then writes one
 * row per point, with acceleration samples going to a second stream that shares the start time.
 * Speed columns are added once the rows are in. The values of a row must stand in the order of the
 * column indices given to AddDataColumn.
 */
#include "kavro/telemetry_data/GPXImporter.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

#include "kavro/telemetry_data/DataColumn.h"
#include "kavro/telemetry_data/DataProfileManager.h"
#include "kavro/telemetry_data/HeadingCalculators.h"
#include "kavro/telemetry_data/Helper.h"
#include "kavro/telemetry_data/KTException.h"
#include "kavro/telemetry_data/SpeedAndAcceleration.h"
#include "kavro/telemetry_data/UnitConverters.h"
#include "kavro/telemetry_data/XMLTools.h"

namespace Kinetra {

const std::string GPXImporter::GPX_NODE_NAME = "gpx";
const std::string GPXImporter::TRACK_NODE_NAME = "trk";
const std::string GPXImporter::TRACK_SEG_NODE_NAME = "trkseg";
const std::string GPXImporter::TRACK_POINT_NODE_NAME = "trkpt";
const std::string GPXImporter::WAYPOINT_NODE_NAME = "wpt";
const std::string GPXImporter::LAT_ATTRIBUTE_NAME = "lat";
const std::string GPXImporter::LON_ATTRIBUTE_NAME = "lon";
const std::string GPXImporter::ELEVATION_NODE_NAME = "ele";
const std::string GPXImporter::TIME_NODE_NAME = "time";
const std::string GPXImporter::SPEED_NODE_NAME = "speed";
const std::string GPXImporter::EXTENSIONS_NODE_NAME = "extensions";
const std::string GPXImporter::TRACK_POINT_EXTENSION_NODE_NAME = "TrackPointExtension";
const std::string GPXImporter::HR_NODE_NAME = "hr";
const std::string GPXImporter::TEMP_NODE_NAME = "temp";
const std::string GPXImporter::ATEMP_NODE_NAME = "atemp";
const std::string GPXImporter::CAD_NODE_NAME = "cad";
const std::string GPXImporter::CADENCE_NODE_NAME = "cadence";
const std::string GPXImporter::RIDE_DATA_NODE_NAME = "RideData";
const std::string GPXImporter::ENG_ATTRIBUTE_NAME = "eng";
const std::string GPXImporter::AIR_ATTRIBUTE_NAME = "air";
const std::string GPXImporter::SPD_ATTRIBUTE_NAME = "spd";
const std::string GPXImporter::RPM_ATTRIBUTE_NAME = "rpm";
const std::string GPXImporter::ACCELERATION_EXTENSION_NODE_NAME = "AccelerationExtension";
const std::string GPXImporter::ACCEL_NODE_NAME = "accel";
const std::string GPXImporter::OFFSET_ATTRIBUTE_NAME = "offset";
const std::string GPXImporter::X_ATTRIBUTE_NAME = "x";
const std::string GPXImporter::Y_ATTRIBUTE_NAME = "y";
const std::string GPXImporter::Z_ATTRIBUTE_NAME = "z";
const std::string GPXImporter::POWER_IN_WATTS_NODE_NAME = "PowerInWatts";
const std::string GPXImporter::ROLL_NODE_NAME = "roll";
const std::string GPXImporter::PITCH_NODE_NAME = "pitch";
// pugixml does not resolve namespaces, so these prefixes are joined to element names and compared
// as plain text.
const std::string GPXImporter::GPX_1_0_NAMESPACE_PREFIX = "gpxa";
const std::string GPXImporter::GPX_1_1_NAMESPACE_PREFIX = "gpxb";
const std::string GPXImporter::GPXTPX_1_0_NAMESPACE_PREFIX = "gpxtpx";
const std::string GPXImporter::GPXDATA_NAMESPACE_PREFIX = "gpxdata";
const std::string GPXImporter::TT_NAMESPACE_PREFIX = "TT";
const std::string GPXImporter::GPXACC_NAMESPACE_PREFIX = "gpxacc";
const std::string GPXImporter::GPXPX_NAMESPACE_PREFIX = "gpxpx";

namespace {

using M = DataProfileManager;

// Element look-ups are by qualified name among the element's children, in
// document order (what a relative XPath of one name selects); the text of an
// element is the value of its first child node, "" for a missing element.
std::string Qualified(const std::string& prefix, const std::string& name) {
    return prefix + ":" + name;
}

std::string ChildText(const pugi::xml_node& parent, const std::string& name) {
    // Null handles in pugixml give null children and empty values, so the chain needs no checks.
    // An element that begins with another element instead of text also gives "".
    return parent.child(name.c_str()).first_child().value();
}

// A required attribute: the XML tools' message when it is missing.
std::string RequiredAttribute(const pugi::xml_node& node, const std::string& name) {
    const pugi::xml_attribute attribute = node.attribute(name.c_str());
    // The test is for presence: an attribute that is there but empty is returned as "" and later
    // becomes NaN.
    return attribute ? std::string(attribute.value())
                     : XMLTools::GetRequiredStringAttribute(pugi::xpath_node(node), name);
}

std::vector<pugi::xml_node> Children(const pugi::xml_node& parent, const std::string& name) {
    // Collected in a vector so that a point can be reached by index and the points after it can be
    // inspected. The nodes are light handles into the document, which must outlive them.
    std::vector<pugi::xml_node> nodes;
    for (const pugi::xml_node& child : parent.children(name.c_str())) {
        nodes.push_back(child);
    }
    return nodes;
}

// The "Time" column, mapped to running time, time of day and date.
void AddTimeColumn(TelemetryStream& stream) {
    // One raw column at index 0 carries all three mappings, so each row stores its time once.
    GPXImporter::AddDataColumn(stream, "Time", 0, M::RUNNING_TIME_SECS_SPECIAL_DATA_TYPE);
    GPXImporter::AddColumnMapping(stream, "Time", M::TIME_OF_DAY_SPECIAL_DATA_TYPE);
    GPXImporter::AddColumnMapping(stream, "Time", M::DATE_SPECIAL_DATA_TYPE);
}

// A calculated column of the stream mapped to the GPS data type `type`.
void MapCalculated(TelemetryStream& stream, const std::string& name, const std::string& type) {
    // The mapping finds its column by name, so it can be added before the calculated column
    // exists.
    stream.getColumnMappings().push_back(
        std::make_shared<ColumnMapping>(std::make_shared<StringMatcher>(StringMatcher::ExactMatch, false, name),
                                        M::getSingleton().GetDataType("GPS", type), 0));
}

std::shared_ptr<SpeedConverter> Converted(const std::string& from, const std::string& fromUnit, const std::string& to,
                                          const std::string& toUnit) {
    auto converter = std::make_shared<SpeedConverter>();
    converter->setInputSpeedColumnName(from);
    converter->setInputUnit(fromUnit);
    converter->setOutputSpeedColumnName(to);
    converter->setOutputUnit(toUnit);
    return converter;
}

// Speed in every unit the gauges offer, as calculated columns of a stream
// whose rows are in. A file that gives speeds (`fileSpeed`, a column in
// metres per second, holding at least one number) has them converted;
// otherwise the speed comes from the positions and times: the great-circle
// distance between points over the time between them.
void AddSpeedColumns(TelemetryStream& stream, const std::string& fileSpeed, bool fileHasSpeeds) {
    std::vector<std::shared_ptr<Calculator>>& calculators = stream.getCalculators();
    if (fileHasSpeeds) {
        // The file's speed is the source of both conversions: 10 m/s becomes 36 km/h and about
        // 22.4 mph.
        calculators.push_back(Converted(fileSpeed, "m/s", "Speed (km/h)", "KPH"));
        calculators.push_back(Converted(fileSpeed, "m/s", "Speed (mph)", "MPH"));
    } else {
        // The calculators form a chain through column names: positions give a distance, the
        // distance gives km/h, and km/h gives mph and m/s. They are pushed in that order, and a
        // renamed output must be renamed in the calculator that reads it too.
        auto distance = std::make_shared<DistanceTravelledCalculator>();
        distance->setInputGPSXColumnName("Longitude (deg)");
        distance->setInputGPSYColumnName("Latitude (deg)");
        distance->setInputUnit(DistanceTravelledCalculator::Degrees);
        distance->setOutputUnit(DistanceTravelledCalculator::Meters);
        distance->setOutputDistanceColumnName("Distance from Positions (m)");
        auto speed = std::make_shared<DistanceToSpeedCalculator>();
        speed->setInputDistanceColumnName("Distance from Positions (m)");
        speed->setInputUnit(DistanceToSpeedCalculator::Meters);
        speed->setOutputUnit(DistanceToSpeedCalculator::KPH);
        speed->setOutputSpeedColumnName("Speed (km/h)");
        calculators.push_back(distance);
        calculators.push_back(speed);
        calculators.push_back(Converted("Speed (km/h)", "KPH", "Speed (mph)", "MPH"));
        calculators.push_back(Converted("Speed (km/h)", "KPH", "Speed from Positions (m/s)", "m/s"));
        // A speed column of the file's layout that holds nothing is no
        // longer the stream's speed.
        auto& mappings = stream.getColumnMappings();
        // Removing the old mapping leaves the calculated m/s column as the one mapped to speed. In
        // a layout without a file speed column, nothing matches and nothing is removed.
        mappings.erase(std::remove_if(mappings.begin(), mappings.end(),
                                      [&](const std::shared_ptr<ColumnMapping>& mapping) {
                                          return mapping->getInputColumnMatcher()->Matches(fileSpeed);
                                      }),
                       mappings.end());
        MapCalculated(stream, "Speed from Positions (m/s)", "Speed (m/s)");
    }
    MapCalculated(stream, "Speed (km/h)", "Speed (km/h)");
    MapCalculated(stream, "Speed (mph)", "Speed (mph)");
    // Called last, when all the calculators of this function are in the list.
    stream.AddCalculatedColumns();
}

// Seconds from a to b as the date arithmetic gives them (NaN when either
// is not a date-time).
double Seconds(const DateTimeImpl& from, const DateTimeImpl& to) {
    // Positive when `to` is the later time.
    return (to - from).getTotalSeconds();
}

// The minutes east of UTC of a zone offset that ends a time ("+02:00",
// "-03:30" after the seconds or their fraction), with the time's length
// without it; nothing for a time without one ("Z", or no designator).
std::optional<std::pair<int, std::size_t>> ZoneOffset(const std::string& text) {
    const std::size_t n = text.size();
    // Seven characters are the least that can hold one digit followed by an offset such as
    // "+02:00". This also keeps the read of o[-1] below inside the string.
    if (n < 7) {
        return std::nullopt;
    }
    const char* o = text.c_str() + n - 6;  // "+hh:mm"
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    // A digit must stand directly before the sign, so the offset has to follow the seconds or
    // their fraction.
    if ((o[0] != '+' && o[0] != '-') || !digit(o[1]) || !digit(o[2]) || o[3] != ':' || !digit(o[4]) || !digit(o[5]) ||
        !digit(o[-1])) {
        return std::nullopt;
    }
    const int hours = (o[1] - '0') * 10 + (o[2] - '0');
    const int minutes = (o[4] - '0') * 10 + (o[5] - '0');
    if (hours > 23 || minutes > 59) {
        return std::nullopt;
    }
    // For "-03:30" this is 3 · 60 + 30 = 210, returned as -210. The second value of the pair is
    // the length of the text before the sign.
    const int east = hours * 60 + minutes;
    return std::make_pair(o[0] == '-' ? -east : east, n - 6);
}

// GPX times are UTC. One written with a zone offset is the clock time of
// that zone: the time is read without the offset, which then comes off.
DateTimeImpl Parsed(const std::string& text) {
    DateTimeImpl time;
    const auto offset = ZoneOffset(text);
    // A time of 12:00:00+02:00 is read as 12:00:00, and then 120 minutes come off, which gives
    // 10:00:00 UTC. A negative offset moves the time later in the same way.
    Helper::Parse(offset ? text.substr(0, offset->second) : text, time);
    // A special value such as not-a-date-time has no clock time to shift, so it is left alone.
    if (offset && !time.value.is_special()) {
        time.value -= boost::posix_time::minutes(offset->first);
    }
    return time;
}

std::shared_ptr<DateTimeImpl> UtcNow() {
    return std::dynamic_pointer_cast<DateTimeImpl>(DateTimeImpl::getUtcNow());
}

// The values a track point's extensions hold.
struct ExtensionValues {
    std::string engineTemperature, airTemperature, speed, rpm, heartRate, cadence, power;
    std::vector<GPXImporter::AccelInfo> samples;
};

// Reads what it can; an exception (a bad acceleration sample) ends the
// reading and keeps what was read before it.
void ReadExtensions(const pugi::xml_node& extensions, bool trailTech, bool acceleration, ExtensionValues& values) {
    using G = GPXImporter;
    try {
        // In the ride-data layout the other extensions are ignored. A point without the ride
        // element keeps empty strings, which become NaN in its row.
        if (trailTech) {
            const pugi::xml_node ride =
                extensions.child(Qualified(G::TT_NAMESPACE_PREFIX, G::RIDE_DATA_NODE_NAME).c_str());
            if (ride) {
                values.engineTemperature = ride.attribute(G::ENG_ATTRIBUTE_NAME.c_str()).as_string();
                values.airTemperature = ride.attribute(G::AIR_ATTRIBUTE_NAME.c_str()).as_string();
                values.speed = ride.attribute(G::SPD_ATTRIBUTE_NAME.c_str()).as_string();
                values.rpm = ride.attribute(G::RPM_ATTRIBUTE_NAME.c_str()).as_string();
            }
            return;
        }
        const std::string& tpx = G::GPXTPX_1_0_NAMESPACE_PREFIX;
        const pugi::xml_node trackPoint = extensions.child(Qualified(tpx, G::TRACK_POINT_EXTENSION_NODE_NAME).c_str());
        // The track point extension takes precedence as a whole: when it is present, a value
        // missing from it is not looked up under the other prefix.
        if (trackPoint) {
            values.airTemperature = ChildText(trackPoint, Qualified(tpx, G::ATEMP_NODE_NAME));
            values.heartRate = ChildText(trackPoint, Qualified(tpx, G::HR_NODE_NAME));
            values.cadence = ChildText(trackPoint, Qualified(tpx, G::CAD_NODE_NAME));
        } else {
            const std::string& data = G::GPXDATA_NAMESPACE_PREFIX;
            values.airTemperature = ChildText(extensions, Qualified(data, G::TEMP_NODE_NAME));
            values.heartRate = ChildText(extensions, Qualified(data, G::HR_NODE_NAME));
            values.cadence = ChildText(extensions, Qualified(data, G::CADENCE_NODE_NAME));
        }
        const pugi::xml_node accel =
            extensions.child(Qualified(G::GPXACC_NAMESPACE_PREFIX, G::ACCELERATION_EXTENSION_NODE_NAME).c_str());
        // Samples are read only when the survey in ImportTracks chose the acceleration layout,
        // because otherwise no stream receives them.
        if (acceleration && accel) {
            const std::string name = Qualified(G::GPXACC_NAMESPACE_PREFIX, G::ACCEL_NODE_NAME);
            for (const pugi::xml_node& sample : accel.children(name.c_str())) {
                const pugi::xpath_node at(sample);
                G::AccelInfo info;
                info.offset = XMLTools::GetRequiredInt32Attribute(at, G::OFFSET_ATTRIBUTE_NAME);
                info.x = XMLTools::GetRequiredDoubleAttribute(at, G::X_ATTRIBUTE_NAME);
                info.y = XMLTools::GetRequiredDoubleAttribute(at, G::Y_ATTRIBUTE_NAME);
                info.z = XMLTools::GetRequiredDoubleAttribute(at, G::Z_ATTRIBUTE_NAME);
                // Reached only when all four attributes were read, so a partly read sample is not
                // stored.
                values.samples.push_back(info);
            }
        }
        // Read after the samples, so an exception among them leaves the power empty.
        values.power = ChildText(extensions, Qualified(G::GPXPX_NAMESPACE_PREFIX, G::POWER_IN_WATTS_NODE_NAME));
    } catch (const std::exception&) {
        // What was read before stays; the point is imported.
    }
}

}  // namespace

GPXImporter::GPXImporter(const std::shared_ptr<TelemetrySource>& source) : Importer(source) {}

void GPXImporter::AddDataColumn(TelemetryStream& stream, const std::string& name, int index,
                                const std::string& specialDataType) {
    // The index is the position of the column's value in the rows passed to AddDataRow.
    stream.getDataColumns().push_back(std::make_shared<RawColumn>(name, index));
    AddColumnMapping(stream, name, specialDataType);
}

void GPXImporter::AddColumnMapping(TelemetryStream& stream, const std::string& name,
                                   const std::string& specialDataType) {
    stream.getColumnMappings().push_back(
        std::make_shared<ColumnMapping>(std::make_shared<StringMatcher>(StringMatcher::ExactMatch, false, name),
                                        M::getSingleton().getSpecialDataType(specialDataType), 0));
}

double GPXImporter::DoublifyString(const std::string& text) {
    if (text.empty()) {
        // NaN marks a missing value and keeps it distinct from a real 0. The speed checks rely on
        // this when they test for finite numbers.
        return std::numeric_limits<double>::quiet_NaN();
    }
    double value = 0;
    return Helper::TryParseDouble(text, value) ? value : std::numeric_limits<double>::quiet_NaN();
}

double GPXImporter::GetCurrentRate(std::string& timeText, const std::vector<pugi::xml_node>& points, std::size_t first,
                                   const std::string& timeName) {
    // Finds the time step for points that share one stamp by spreading them over the time to the
    // next different stamp. The count starts at 2 for the first point with the stamp and the
    // current one, which both lie before `first`. With three points at second 0 and the next at
    // second 1, the count is 3 and the step 1/3 s.
    int count = 2;
    std::string found;
    for (std::size_t i = first; i < points.size(); ++i) {
        found = ChildText(points[i], timeName);
        if (found != timeText) {
            break;
        }
        ++count;
    }
    // When no point follows, or the next one has no time, the span is taken as 1 s, so two points
    // that end a segment get a step of 0.5 s. When the shared stamp runs on to the end of the
    // segment, `found` equals it and the span is 0.
    const double span = !timeText.empty() && !found.empty() ? Seconds(Parsed(timeText), Parsed(found)) : 1.0;
    return span / count;
}

void GPXImporter::BeginImport() {
    const auto file = std::dynamic_pointer_cast<SimpleFileSource>(source_);
    if (!file) {
        throw KTException("GPXImporter's m_telemetrySource must be a SimpleFileSource.");
    }
    // The nodes used below are handles into this document, so it must stay alive until the import
    // is done.
    const XMLTools::Doc doc = XMLTools::LoadXPathDocSafely(file->GetFilename());
    std::string prefix;
    pugi::xml_node root;
    // The first prefix that matches wins, and the name without a prefix is tried last. The prefix
    // is kept with its colon, so later look-ups simply put it before the element name.
    for (const std::string& candidate :
         {GPX_1_1_NAMESPACE_PREFIX + ":", GPX_1_0_NAMESPACE_PREFIX + ":", std::string()}) {
        root = doc->child((candidate + GPX_NODE_NAME).c_str());
        if (root) {
            prefix = candidate;
            break;
        }
    }
    if (!root) {
        throw KTException("Could not find <" + GPX_NODE_NAME + "> root node.");
    }
    // Marks where this import's streams begin, so that streams already in the list are not
    // initialised again.
    const std::size_t first = streams_.size();
    // The presence of a track element decides, even if it holds no points. Waypoints in a document
    // that also has tracks are not imported.
    if (root.child((prefix + TRACK_NODE_NAME).c_str())) {
        ImportTracks(root, prefix);
    } else {
        ImportWaypoints(root, prefix);
    }
    for (std::size_t i = first; i < streams_.size(); ++i) {
        // These steps run after the import has added the rows and the calculated columns.
        streams_[i]->FindSpecialColumns();
        streams_[i]->InitializeCalculators();
        streams_[i]->InitializeTimeSpans();
    }
}

void GPXImporter::ImportTracks(const pugi::xml_node& root, const std::string& prefix) {
    const std::string trackName = prefix + TRACK_NODE_NAME;
    const std::string segmentName = prefix + TRACK_SEG_NODE_NAME;
    const std::string pointName = prefix + TRACK_POINT_NODE_NAME;
    const std::string extensionsName = prefix + EXTENSIONS_NODE_NAME;
    const std::string timeName = prefix + TIME_NODE_NAME;
    const std::string elevationName = prefix + ELEVATION_NODE_NAME;

    // The first point with ride data or acceleration samples decides the
    // layout.
    bool trailTech = false;
    bool acceleration = false;
    bool surveyed = false;
    for (const pugi::xml_node& track : root.children(trackName.c_str())) {
        for (const pugi::xml_node& segment : track.children(segmentName.c_str())) {
            for (const pugi::xml_node& point : segment.children(pointName.c_str())) {
                const pugi::xml_node extensions = point.child(extensionsName.c_str());
                // Both flags are set afresh for each point, and the search ends at the first point
                // where either is true. If no point qualifies, both end up false and the plain
                // layout is used. One break is needed for each of the three nested loops.
                trailTech = extensions.child(Qualified(TT_NAMESPACE_PREFIX, RIDE_DATA_NODE_NAME).c_str());
                acceleration =
                    extensions.child(Qualified(GPXACC_NAMESPACE_PREFIX, ACCELERATION_EXTENSION_NODE_NAME).c_str());
                surveyed = trailTech || acceleration;
                if (surveyed) {
                    break;
                }
            }
            if (surveyed) {
                break;
            }
        }
        if (surveyed) {
            break;
        }
    }
    // Ride data takes precedence, so a point that carries both kinds of extension gives no
    // acceleration stream.
    const bool accelerationStream = acceleration && !trailTech;

    auto track = std::make_shared<TelemetryStream>();
    streams_.push_back(track);
    AddTimeColumn(*track);
    AddDataColumn(*track, "Latitude (deg)", 1, M::LATITUDE_SPECIAL_DATA_TYPE);
    AddDataColumn(*track, "Longitude (deg)", 2, M::LONGITUDE_SPECIAL_DATA_TYPE);
    AddDataColumn(*track, "Elevation (m)", 3, M::ALTITUDE_METERS_SPECIAL_DATA_TYPE);
    AddDataColumn(*track, "AirTemp (C)", 4, M::AIR_TEMP_C_SPECIAL_DATA_TYPE);
    // Indices 5 to 7 mean different things in the two branches, and the code that fills the row
    // below must branch in the same way. Rows have 8 values with ride data or acceleration, and 10
    // in the plain layout, which adds roll and pitch.
    if (trailTech) {
        AddDataColumn(*track, "EngineTemp (C)", 5, M::WATER_TEMP_C_SPECIAL_DATA_TYPE);
        AddDataColumn(*track, "Speed (m/s)", 6, M::SPEED_METERS_PER_SEC_SPECIAL_DATA_TYPE);
        AddDataColumn(*track, "RPM", 7, M::RPM_SPECIAL_DATA_TYPE);
    } else {
        AddDataColumn(*track, "HeartRate", 5, M::HEART_RATE_SPECIAL_DATA_TYPE);
        AddDataColumn(*track, "Cadence", 6, M::CADENCE_SPECIAL_DATA_TYPE);
        AddDataColumn(*track, "Power", 7, M::POWER_SPECIAL_DATA_TYPE);
        if (!acceleration) {
            AddDataColumn(*track, "Roll", 8, M::ROLL_SPECIAL_DATA_TYPE);
            AddDataColumn(*track, "Pitch", 9, M::PITCH_SPECIAL_DATA_TYPE);
        }
    }
    // Stays null unless the acceleration layout was chosen; the code below tests it before each
    // use.
    std::shared_ptr<TelemetryStream> accel;
    if (accelerationStream) {
        accel = std::make_shared<TelemetryStream>();
        streams_.push_back(accel);
        AddTimeColumn(*accel);
        AddDataColumn(*accel, "AccelX", 1, M::ACCELEROMETER_X_SPECIAL_DATA_TYPE);
        AddDataColumn(*accel, "AccelY", 2, M::ACCELEROMETER_Y_SPECIAL_DATA_TYPE);
        AddDataColumn(*accel, "AccelZ", 3, M::ACCELEROMETER_Z_SPECIAL_DATA_TYPE);
    }
    // Both streams get the same start, each in its own object, so their row times count from the
    // same zero.
    const auto setStart = [&track, &accel](const DateTimeImpl& start) {
        track->setDataStartTime(std::make_shared<DateTimeImpl>(start));
        if (accel) {
            accel->setDataStartTime(std::make_shared<DateTimeImpl>(start));
        }
    };

    // This state lives outside the loops because all tracks and segments become one stream, and
    // its times must continue from one segment to the next.
    bool firstPoint = true;
    bool speeds = false;
    // Serves two purposes: within a run of equal stamps it is the time past the stamp, and for
    // points without a time it is the running clock.
    double offset = 0;
    double step = 1;
    bool stepKnown = false;
    std::string previousText;
    // The point before: a point of the same time and place is the same fix
    // again, at the same time (a step of 0), not one of several samples
    // sharing a stamp.
    std::string previousLatitude, previousLongitude;
    double previousTime = 0;
    std::vector<double> row;
    std::vector<double> accelRow(4);
    for (const pugi::xml_node& trk : root.children(trackName.c_str())) {
        for (const pugi::xml_node& segment : trk.children(segmentName.c_str())) {
            const std::vector<pugi::xml_node> points = Children(segment, pointName);
            for (std::size_t p = 0; p < points.size(); ++p) {
                const pugi::xml_node& point = points[p];
                const std::string latitude = RequiredAttribute(point, LAT_ATTRIBUTE_NAME);
                const std::string longitude = RequiredAttribute(point, LON_ATTRIBUTE_NAME);
                const std::string elevation = ChildText(point, elevationName);
                // Roll and pitch are looked up directly under the point and without the document's
                // prefix, unlike the elevation and the time.
                const std::string roll = ChildText(point, ROLL_NODE_NAME);
                const std::string pitch = ChildText(point, PITCH_NODE_NAME);
                ExtensionValues values;
                const pugi::xml_node extensions = point.child(extensionsName.c_str());
                if (extensions) {
                    ReadExtensions(extensions, trailTech, acceleration, values);
                }

                std::string timeText = ChildText(point, timeName);
                double time = 0;
                if (!timeText.empty()) {
                    DateTimeImpl t = Parsed(timeText);
                    // The first point fixes the zero of the stream. If that point has no time, the
                    // current time is used instead, and later timed points are measured from it.
                    if (firstPoint) {
                        setStart(t);
                        firstPoint = false;
                    }
                    // The raw texts are compared, so the same position written with a different
                    // number of digits counts as a new fix.
                    const bool repeated =
                        timeText == previousText && latitude == previousLatitude && longitude == previousLongitude;
                    if (repeated) {
                        // At the time of the fix it repeats.
                    } else if (timeText == previousText) {
                        // The step is worked out once, at the second point of a run, and then
                        // added for each further one. Three different places stamped at second 0,
                        // with the next stamp at second 1, get the times 0, 1/3, 2/3 and 1.
                        if (stepKnown) {
                            offset += step;
                        } else {
                            step = GetCurrentRate(timeText, points, p + 1, timeName);
                            offset = step;
                            stepKnown = true;
                        }
                        // Not a finite step: the time follows the special
                        // values of the date arithmetic.
                        t = std::isfinite(offset) ? t + TimeSpanImpl::FromSeconds(offset) : DateTimeImpl();
                    } else {
                        previousText = timeText;
                        // A new stamp needs a new step, because the next run may hold a different
                        // number of points. The offset need not be reset here, since the second
                        // point of a run overwrites it.
                        stepKnown = false;
                    }
                    const auto start = std::dynamic_pointer_cast<DateTimeImpl>(track->getDataStartTime());
                    // A repeated fix takes the time of the previous row, including any offset past
                    // the stamp, so time does not step back to the stamp itself. Without a usable
                    // start the time is NaN.
                    time = repeated ? previousTime
                                    : start ? Seconds(*start, t) : std::numeric_limits<double>::quiet_NaN();
                } else {
                    // A track with no times at all gets 0, 1, 2 and so on, from the initial offset
                    // of 0 and step of 1. After timed points, the clock goes on from the last
                    // offset and step.
                    time = offset;
                    offset += step;
                    if (firstPoint) {
                        setStart(*UtcNow());
                        firstPoint = false;
                    }
                }

                // Updated for every point, timed or not, so a repeat is judged against the point
                // directly before it.
                previousLatitude = latitude;
                previousLongitude = longitude;
                previousTime = time;
                // These five values match column indices 0 to 4; the inserts below continue from
                // index 5 in the order of the chosen layout.
                row.assign({time, DoublifyString(latitude), DoublifyString(longitude), DoublifyString(elevation),
                            DoublifyString(values.airTemperature)});
                if (trailTech) {
                    const double speed = DoublifyString(values.speed);
                    // One finite speed anywhere in the tracks is enough for the file's speeds to
                    // be used.
                    speeds = speeds || std::isfinite(speed);
                    row.insert(row.end(),
                               {DoublifyString(values.engineTemperature), speed, DoublifyString(values.rpm)});
                } else {
                    row.insert(row.end(), {DoublifyString(values.heartRate), DoublifyString(values.cadence),
                                           DoublifyString(values.power)});
                    if (!acceleration) {
                        row.insert(row.end(), {DoublifyString(roll), DoublifyString(pitch)});
                    }
                }
                if (accel) {
                    double sampleTime = time;
                    for (const AccelInfo& sample : values.samples) {
                        // Offsets are in milliseconds and add up, each counting from the sample
                        // before it. Offsets of 0, 100 and 100 fall at 0, 0.1 and 0.2 s after the
                        // point.
                        sampleTime += sample.offset / 1000.0;
                        accelRow = {sampleTime, sample.x, sample.y, sample.z};
                        accel->AddDataRow(accelRow);
                    }
                }
                track->AddDataRow(row);
            }
        }
    }
    // Called after the last row, because only then is it known whether the file gave a speed.
    // Without ride data `speeds` stays false, and the speed comes from the positions.
    AddSpeedColumns(*track, "Speed (m/s)", speeds);
}

void GPXImporter::ImportWaypoints(const pugi::xml_node& root, const std::string& prefix) {
    auto stream = std::make_shared<TelemetryStream>();
    streams_.push_back(stream);
    AddTimeColumn(*stream);
    AddDataColumn(*stream, "Latitude (deg)", 1, M::LATITUDE_SPECIAL_DATA_TYPE);
    AddDataColumn(*stream, "Longitude (deg)", 2, M::LONGITUDE_SPECIAL_DATA_TYPE);
    AddDataColumn(*stream, "Elevation (m)", 3, M::ALTITUDE_METERS_SPECIAL_DATA_TYPE);
    AddDataColumn(*stream, "Speed (m/s)", 4, M::SPEED_METERS_PER_SEC_SPECIAL_DATA_TYPE);

    // Waypoints follow a simpler scheme than tracks: each timed point keeps the time of its own
    // stamp, and points that share a stamp are not spread out.
    bool firstPoint = true;
    bool speeds = false;
    // Advances only at points without a time, so those get 0, 1, 2 and so on whatever timed points
    // lie between them.
    double counter = 0;
    std::vector<double> row;
    const std::string waypointName = prefix + WAYPOINT_NODE_NAME;
    for (const pugi::xml_node& point : root.children(waypointName.c_str())) {
        const std::string latitude = RequiredAttribute(point, LAT_ATTRIBUTE_NAME);
        const std::string longitude = RequiredAttribute(point, LON_ATTRIBUTE_NAME);
        const std::string elevation = ChildText(point, prefix + ELEVATION_NODE_NAME);
        const std::string speed = ChildText(point, prefix + SPEED_NODE_NAME);
        const std::string timeText = ChildText(point, prefix + TIME_NODE_NAME);
        double time = 0;
        if (!timeText.empty()) {
            const DateTimeImpl t = Parsed(timeText);
            if (firstPoint) {
                stream->setDataStartTime(std::make_shared<DateTimeImpl>(t));
                firstPoint = false;
            }
            // The first point, timed or not, has set the start by now, so later points are
            // measured from it. A point stamped before the start gets a negative time.
            time = Seconds(*std::dynamic_pointer_cast<DateTimeImpl>(stream->getDataStartTime()), t);
        } else {
            time = counter;
            counter += 1;
            if (firstPoint) {
                stream->setDataStartTime(UtcNow());
                firstPoint = false;
            }
        }
        row = {time, DoublifyString(latitude), DoublifyString(longitude), DoublifyString(elevation),
               DoublifyString(speed)};
        // The speed is the last value of the row, so a column added after it would have to change
        // this test too.
        speeds = speeds || std::isfinite(row.back());
        stream->AddDataRow(row);
    }
    // As with tracks, the choice between given and derived speed needs all the rows. If no
    // waypoint has a finite speed, the mapping of the empty file column is replaced by the
    // calculated one.
    AddSpeedColumns(*stream, "Speed (m/s)", speeds);
}

}  // namespace Kinetra

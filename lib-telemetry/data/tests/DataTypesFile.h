// A data-types file for tests, written through python's ElementTree the way
// another tool would (comments and CDATA are added around it by hand).
#pragma once

#include <string>

#include "kavro/testing/Support.h"

namespace Kinetra::testing {

// The categories and types the tests rely on, with every special key the
// library asks for.
inline const char* kDataTypesXml =
    "\xef\xbb\xbf<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
    "<!-- system data types -->\r\n"
    "<DataTypes>\r\n"
    "  <Category special=\"Required\" name=\"Time\">\r\n"
    "    <DataType special=\"RunningTimeSecs\">Running Time (s)</DataType>\r\n"
    "    <DataType special=\"Date\">Date</DataType>\r\n"
    "    <DataType special=\"TimeOfDay\"><![CDATA[Time of Day]]></DataType>\r\n"
    "  </Category>\r\n"
    "  <Category name=\"GPS\" special=\"LapTimingInputs\">\r\n"
    "    <!-- positions -->\r\n"
    "    <DataType special=\"Longitude\">Longitude</DataType>\r\n"
    "    <DataType special=\"Latitude\">Latitude</DataType>\r\n"
    "    <DataType special=\"GpsXFeet\">GPS X (ft)</DataType>\r\n"
    "    <DataType special=\"GpsYFeet\">GPS Y (ft)</DataType>\r\n"
    "    <DataType special=\"Heading\">Heading</DataType>\r\n"
    "    <DataType special=\"SpeedMetersPerSec\">Speed (m/s)</DataType>\r\n"
    "    <DataType special=\"AltitudeMeters\">Altitude (m)</DataType>\r\n"
    "    <DataType special=\"DistanceFeet\">Distance (ft)</DataType>\r\n"
    "    <DataType>Speed &amp; More</DataType>\r\n"
    "  </Category>\r\n"
    "  <Category name=\"Lap\">\r\n"
    "    <DataType special=\"LapIndicator\">Lap Indicator</DataType>\r\n"
    "    <DataType special=\"LapRunningTime\">Lap Time</DataType>\r\n"
    "  </Category>\r\n"
    "  <Category name=\"Motion\">\r\n"
    "    <DataType special=\"LeanAngle\">Lean Angle</DataType>\r\n"
    "    <DataType special=\"MaxTurnLeanAngle\">Max Turn Lean Angle</DataType>\r\n"
    "    <DataType special=\"LatG\">Lateral G</DataType>\r\n"
    "    <DataType special=\"AccelG\">Acceleration G</DataType>\r\n"
    "  </Category>\r\n"
    "  <Category name=\"Other\"><DataType special=\"Other\">Other</DataType></Category>\r\n"
    "  <Category name=\"GPS\"><DataType special=\"Date\">Fix Date</DataType></Category>\r\n"
    "</DataTypes>\r\n";

}  // namespace Kinetra::testing

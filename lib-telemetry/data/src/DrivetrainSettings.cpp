/*
 * Defines the attribute names for drivetrain settings and converts a unit type to and from text
 * through one shared table, so both directions use the same spelling.
 */
#include "kavro/telemetry_data/DrivetrainSettings.h"

#include "kavro/telemetry_data/Helper.h"

namespace Kinetra {

// The position of each string is its UnitType value: one conversion casts the index to the enum
// and the other indexes with it, so the order must match the enum.
const std::vector<std::string> DrivetrainSettings::UnitTypeStrings = {"Standard", "Metric"};
const std::string DrivetrainSettings::INPUT_UNITS_ATTRIBUTE_NAME = "inputUnits";
const std::string DrivetrainSettings::TIRE_DIAMETER_ATTRIBUTE_NAME = "tireDiameter";
const std::string DrivetrainSettings::GEAR_COUNT_ATTRIBUTE_NAME = "gearCount";
const std::string DrivetrainSettings::FINAL_DRIVE_RATIO_ATTRIBUTE_NAME = "finalDriveRatio";
const std::string DrivetrainSettings::GEAR_1_RATIO_ATTRIBUTE_NAME = "gear1ratio";
const std::string DrivetrainSettings::GEAR_2_RATIO_ATTRIBUTE_NAME = "gear2ratio";
const std::string DrivetrainSettings::GEAR_3_RATIO_ATTRIBUTE_NAME = "gear3ratio";
const std::string DrivetrainSettings::GEAR_4_RATIO_ATTRIBUTE_NAME = "gear4ratio";
const std::string DrivetrainSettings::GEAR_5_RATIO_ATTRIBUTE_NAME = "gear5ratio";
const std::string DrivetrainSettings::GEAR_6_RATIO_ATTRIBUTE_NAME = "gear6ratio";
// Entry i points to the name for gear i + 1, so entry 0 is "gear1ratio".
const std::array<const std::string*, 6> DrivetrainSettings::GEAR_RATIO_ATTRIBUTE_NAMES = {
    &GEAR_1_RATIO_ATTRIBUTE_NAME, &GEAR_2_RATIO_ATTRIBUTE_NAME, &GEAR_3_RATIO_ATTRIBUTE_NAME,
    &GEAR_4_RATIO_ATTRIBUTE_NAME, &GEAR_5_RATIO_ATTRIBUTE_NAME, &GEAR_6_RATIO_ATTRIBUTE_NAME};

DrivetrainSettings::UnitType DrivetrainSettings::getUnitTypeFromString(const std::string& name) {
    const int index = Helper::IndexOf(UnitTypeStrings, name);
    return static_cast<UnitType>(index < 0 ? Unknown : index);
}

std::string DrivetrainSettings::getUnitTypeString(UnitType unit) {
    // The test keeps values without a table entry, such as Unknown, from indexing the vector.
    return unit == Standard || unit == Metric ? UnitTypeStrings[static_cast<std::size_t>(unit)] : "Unknown";
}

}  // namespace Kinetra

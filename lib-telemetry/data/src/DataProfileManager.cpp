/*
 * Keeps the process-wide tables of data categories, data types, calculator prototypes and
 * profiles, and checks names a user proposes for new ones. Built-in types come from an XML file
 * and fill two maps: categories_, which lookups search, and mappableCategories_, which the name
 * checks use and which normally lacks the generated lap category. The two maps share their
 * DataCategory objects, so a type added through one shows in the other. Types marked special in
 * the XML are also indexed by key, and a failed lookup falls back on one of those keys. The type
 * tables have to be filled before lookups or name checks mean anything.
 */
#include "kavro/telemetry_data/DataProfileManager.h"

#include "kavro/telemetry_data/ApplicationSettings.h"
#include "kavro/telemetry_data/DataProfile.h"
#include "kavro/telemetry_data/FileSystem.h"
#include "kavro/telemetry_data/KTException.h"
#include "kavro/telemetry_data/Trace.h"
#include "kavro/telemetry_data/XMLTools.h"

namespace Kinetra {

const std::string DataProfileManager::DATA_PROFILES_DIR_NAME = "DataProfiles";
// This name and the next four are the element and attribute names LoadDataTypes looks for, so
// changing one stops existing data type files from loading as before.
const std::string DataProfileManager::DATA_TYPES_NODE_NAME = "DataTypes";
const std::string DataProfileManager::CATEGORY_NODE_NAME = "Category";
const std::string DataProfileManager::DATA_TYPE_NODE_NAME = "DataType";
const std::string DataProfileManager::NAME_ATTRIBUTE_NAME = "name";
const std::string DataProfileManager::SPECIAL_ATTRIBUTE_NAME = "special";
// This value and the next are compared with the "special" attribute of a Category element. The
// keys further down belong to the same attribute on a DataType element.
const std::string DataProfileManager::REQUIRED_SPECIAL_CATEGORY = "Required";
const std::string DataProfileManager::LAP_TIMING_INPUTS_SPECIAL_CATEGORY = "LapTimingInputs";
// The angle brackets keep this name apart from custom ones, since IsDataCategoryNameValid refuses
// '<' and '>'.
const std::string DataProfileManager::LAP_RELATED_CALCULATED_DATA_CATEGORY = "<Calculated, Lap-Related>";
const std::string DataProfileManager::s_badDirNameChars = "\\/:*?\"<>|";

// From here on the constants are keys into specialDataTypes_. Each has to match the text of a
// "special" attribute exactly, including case, or getSpecialDataType returns null for it.
const std::string DataProfileManager::RUNNING_TIME_SECS_SPECIAL_DATA_TYPE = "RunningTimeSecs";
const std::string DataProfileManager::LAP_INDICATOR_SPECIAL_DATA_TYPE = "LapIndicator";
const std::string DataProfileManager::LAP_RUNNING_TIME_SPECIAL_DATA_TYPE = "LapRunningTime";
const std::string DataProfileManager::LONGITUDE_SPECIAL_DATA_TYPE = "Longitude";
const std::string DataProfileManager::LATITUDE_SPECIAL_DATA_TYPE = "Latitude";
const std::string DataProfileManager::GPS_X_FEET_SPECIAL_DATA_TYPE = "GpsXFeet";
const std::string DataProfileManager::GPS_Y_FEET_SPECIAL_DATA_TYPE = "GpsYFeet";
const std::string DataProfileManager::GPS_X_METERS_SPECIAL_DATA_TYPE = "GpsXMeters";
const std::string DataProfileManager::GPS_Y_METERS_SPECIAL_DATA_TYPE = "GpsYMeters";
const std::string DataProfileManager::ALTITUDE_FEET_SPECIAL_DATA_TYPE = "AltitudeFeet";
const std::string DataProfileManager::ALTITUDE_METERS_SPECIAL_DATA_TYPE = "AltitudeMeters";
const std::string DataProfileManager::HEADING_SPECIAL_DATA_TYPE = "Heading";
const std::string DataProfileManager::DISTANCE_FEET_SPECIAL_DATA_TYPE = "DistanceFeet";
const std::string DataProfileManager::DISTANCE_METERS_SPECIAL_DATA_TYPE = "DistanceMeters";
const std::string DataProfileManager::DISTANCE_MILES_SPECIAL_DATA_TYPE = "DistanceMiles";
const std::string DataProfileManager::DISTANCE_KILOMETERS_SPECIAL_DATA_TYPE = "DistanceKilometers";
const std::string DataProfileManager::ROLL_SPECIAL_DATA_TYPE = "Roll";
const std::string DataProfileManager::PITCH_SPECIAL_DATA_TYPE = "Pitch";
const std::string DataProfileManager::YAW_SPECIAL_DATA_TYPE = "Yaw";
const std::string DataProfileManager::AIR_TEMP_C_SPECIAL_DATA_TYPE = "AirTempC";
const std::string DataProfileManager::SPEED_METERS_PER_SEC_SPECIAL_DATA_TYPE = "SpeedMetersPerSec";
const std::string DataProfileManager::LEAN_ANGLE_SPECIAL_DATA_TYPE = "LeanAngle";
const std::string DataProfileManager::MAX_TURN_LEAN_ANGLE_SPECIAL_DATA_TYPE = "MaxTurnLeanAngle";
const std::string DataProfileManager::RPM_SPECIAL_DATA_TYPE = "RPM";
const std::string DataProfileManager::WATER_TEMP_C_SPECIAL_DATA_TYPE = "WaterTempC";
const std::string DataProfileManager::LAT_G_SPECIAL_DATA_TYPE = "LatG";
const std::string DataProfileManager::ACCEL_G_SPECIAL_DATA_TYPE = "AccelG";
const std::string DataProfileManager::VERTICAL_G_SPECIAL_DATA_TYPE = "VerticalG";
const std::string DataProfileManager::ACCELEROMETER_X_SPECIAL_DATA_TYPE = "AccelerometerX";
const std::string DataProfileManager::ACCELEROMETER_Y_SPECIAL_DATA_TYPE = "AccelerometerY";
const std::string DataProfileManager::ACCELEROMETER_Z_SPECIAL_DATA_TYPE = "AccelerometerZ";
const std::string DataProfileManager::DATE_SPECIAL_DATA_TYPE = "Date";
const std::string DataProfileManager::TIME_OF_DAY_SPECIAL_DATA_TYPE = "TimeOfDay";
// The fallback key: GetDataType turns to this type when the one asked for is not found.
const std::string DataProfileManager::OTHER_SPECIAL_DATA_TYPE = "Other";
const std::string DataProfileManager::HEART_RATE_SPECIAL_DATA_TYPE = "HeartRate";
const std::string DataProfileManager::CADENCE_SPECIAL_DATA_TYPE = "Cadence";
const std::string DataProfileManager::POWER_SPECIAL_DATA_TYPE = "Power";

// AddLapRelatedCategory adds the types in this order, and GetDataType finds them by exact text, so
// rewording an entry makes a lookup by its old name fall back to "Other".
const std::vector<std::string> DataProfileManager::LAP_RELATED_CALCULATED_DATA_TYPE_NAMES = {
    "Total Lap Count",
    "Laps Remaining",
    "Current Lap #",
    "Current Lap Time",
    "Current Lap Distance",
    "Previous Lap Time",
    "Fastest Lap, Time",
    "Fastest Lap, #",
    "Fastest Lap, Same Pos, Time Diff",
    "Fastest Lap So Far, Time",
    "Fastest Lap So Far, #",
    "Fastest Lap So Far, Same Pos, Time Diff",
    "Total Segment Count",
    "Segments Remaining",
    "Current Segment #",
    "Current Segment Time",
    "Previous Segment Time",
    "Same Segment, Fastest Lap, Time",
    "Same Segment, Fastest Lap, Same Pos, Time Diff",
    "Same Segment, Fastest Lap So Far, Time",
    "Same Segment, Fastest Lap So Far, Same Pos, Time Diff",
    "Same Segment, Fastest, Time",
    "Same Segment, Fastest, Lap #",
    "Same Segment, Fastest, Same Pos, Time Diff",
    "Same Segment, Fastest So Far, Time",
    "Same Segment, Fastest So Far, Lap #",
    "Same Segment, Fastest So Far, Same Pos, Time Diff",
};

// The language guarantees a single construction, on the first call, even if several threads make
// that call together.
DataProfileManager& DataProfileManager::getSingleton() {
    // Never destroyed: collections may give their files back until the
    // process ends.
    static DataProfileManager* const instance = new DataProfileManager();
    return *instance;
}

// Empties what LoadDataTypes and AddLapRelatedCategory fill. Calculators and profiles stay, and
// DataType objects held elsewhere live on through their shared pointers.
void DataProfileManager::ClearDataTypes() {
    categories_.clear();
    mappableCategories_.clear();
    specialDataTypes_.clear();
    requiredCategoryName_.clear();
    lapTimingInputsCategoryName_.clear();
}

// Puts the generated category into categories_ alone. GetDataType can therefore find lap-related
// types, while mappableCategories_ does not gain them.
void DataProfileManager::AddLapRelatedCategory() {
    auto category = std::make_shared<DataCategory>(LAP_RELATED_CALCULATED_DATA_CATEGORY, true);
    for (const std::string& name : LAP_RELATED_CALCULATED_DATA_TYPE_NAMES) {
        category->dataTypes.push_back(
            std::make_shared<const DataType>(LAP_RELATED_CALCULATED_DATA_CATEGORY, name, true));
    }
    // emplace leaves an existing entry as it is, so a caller that wants a fresh category must
    // erase the old one first, as setMappableDataTypes does.
    categories_.emplace(LAP_RELATED_CALCULATED_DATA_CATEGORY, category);
}

// Clearing comes first because LoadDataTypes appends to categories it finds, and a second run
// would otherwise list each type twice. If the file cannot be opened, the exception leaves the
// tables empty, without even the lap category.
void DataProfileManager::EnumerateDataTypes() {
    ClearDataTypes();
    LoadDataTypes(Settings::ApplicationSettings::getSingleton().getDataTypesFilename(), true);
    AddLapRelatedCategory();
}

// Merges one XML file into the tables. With builtIn false the "special" attributes are ignored, so
// such a file cannot change the required category, the lap timing category or the special types.
void DataProfileManager::LoadDataTypes(const std::string& path, bool builtIn) {
    XMLTools::Doc doc;
    try {
        doc = XMLTools::LoadXPathDocSafely(path);
    } catch (const std::exception& e) {
        Trace::WriteLine("Error opening data types file '" + path + "': " + e.what());
        // The failure is logged and then rethrown as a KTException, so the caller gets the path
        // along with the reason.
        throw KTException("Error opening data types file '" + path + "':\n" + e.what());
    }
    const auto root = XMLTools::GetRequiredSingleNode(*doc, DATA_TYPES_NODE_NAME);
    // The XPath expression is a bare element name, so it matches direct children of the root and
    // not categories nested deeper.
    for (const pugi::xpath_node& categoryNode : root->node().select_nodes(CATEGORY_NODE_NAME.c_str())) {
        const std::string name = XMLTools::GetRequiredStringAttribute(categoryNode, NAME_ATTRIBUTE_NAME);
        if (builtIn) {
            const std::string special = XMLTools::GetStringAttribute(categoryNode, SPECIAL_ATTRIBUTE_NAME, "");
            if (special == REQUIRED_SPECIAL_CATEGORY) {
                requiredCategoryName_ = name;
            } else if (special == LAP_TIMING_INPUTS_SPECIAL_CATEGORY) {
                lapTimingInputsCategoryName_ = name;
            }
        }
        // A reference to the map slot, so the assignment below fills categories_ itself. A
        // category met before, in this file or an earlier one, keeps its object and read-only flag
        // and gains the new types.
        std::shared_ptr<DataCategory>& category = categories_[name];
        if (!category) {
            category = std::make_shared<DataCategory>(name, builtIn);
            // Both maps get the same pointer, which is why types pushed onto the category later
            // need no second insertion.
            mappableCategories_[name] = category;
        }
        for (const pugi::xpath_node& typeNode : categoryNode.node().select_nodes(DATA_TYPE_NODE_NAME.c_str())) {
            const std::string typeName = XMLTools::GetRequiredStringValue(typeNode, ".");
            auto type = std::make_shared<const DataType>(name, typeName, builtIn);
            if (builtIn) {
                const std::string key = XMLTools::GetStringAttribute(typeNode, SPECIAL_ATTRIBUTE_NAME, "");
                if (!key.empty()) {
                    // If two types carry the same key, the later one in the file wins.
                    specialDataTypes_[key] = type;
                }
            }
            category->dataTypes.push_back(type);
        }
    }
}

// Returns a new copy on each path, so compare results with IsEqual and not by pointer. The result
// is not null: an unknown category or name yields the "Other" type, whose category and name then
// differ from those asked for.
std::shared_ptr<const DataType> DataProfileManager::GetDataType(const std::string& category,
                                                                const std::string& name) const {
    const auto found = categories_.find(category);
    if (found != categories_.end()) {
        for (const auto& type : found->second->dataTypes) {
            // The first match wins if a category holds the same name twice, since loading does not
            // filter duplicates.
            if (type->getName() == name) {
                return std::make_shared<const DataType>(*type);
            }
        }
    }
    const auto other = getSpecialDataType(OTHER_SPECIAL_DATA_TYPE);
    if (other) {
        return std::make_shared<const DataType>(*other);
    }
    // No "Other" type registered: one made on the spot.
    return std::make_shared<const DataType>("", OTHER_SPECIAL_DATA_TYPE, true);
}

// Unlike GetDataType, this hands out the registered object itself, and null when no loaded type
// carries the key.
std::shared_ptr<const DataType> DataProfileManager::getSpecialDataType(const std::string& key) const {
    const auto found = specialDataTypes_.find(key);
    return found == specialDataTypes_.end() ? nullptr : found->second;
}

// Replaces both maps but leaves specialDataTypes_ and the two remembered category names alone. The
// maps are copied while their categories stay shared with the caller's map.
void DataProfileManager::setMappableDataTypes(const CategoryMap& categories) {
    mappableCategories_ = categories;
    categories_ = categories;
    // Needed because AddLapRelatedCategory would otherwise keep a lap category that came in with
    // the argument instead of building a fresh one.
    categories_.erase(LAP_RELATED_CALCULATED_DATA_CATEGORY);
    AddLapRelatedCategory();
}

void DataProfileManager::AddCalculator(const std::shared_ptr<Calculator>& prototype) {
    // The first prototype for a node name stays; a later one with the same name is dropped without
    // notice.
    calculators_.emplace(prototype->getXmlNodeName(), prototype);
}

// Returns the registered prototype itself, or null for an unknown name. A change made through the
// pointer is seen by later callers too.
std::shared_ptr<Calculator> DataProfileManager::GetCalculator(const std::string& xmlNodeName) const {
    const auto found = calculators_.find(xmlNodeName);
    return found == calculators_.end() ? nullptr : found->second;
}

std::string DataProfileManager::getDataProfilesDirectory() const {
    // Worked out on each call, so a changed data directory takes effect at once.
    return Path::Combine(Settings::ApplicationSettings::getSingleton().getDataDirectory(), DATA_PROFILES_DIR_NAME);
}

std::shared_ptr<DataProfile> DataProfileManager::GetProfile(const std::string& name) const {
    for (const auto& profile : profiles_) {
        if (profile->getName() == name) {
            return profile;
        }
    }
    return nullptr;
}

// Tests run from empty to duplicate to forbidden characters, and message describes the first one
// that fails. On success it is cleared, so no old text remains.
bool DataProfileManager::IsProfileNameValid(const std::string& name, std::string& message) const {
    if (name.empty()) {
        message = "You must specify a data profile name.";
    } else if (!IsProfileNameUnique(name)) {
        message = "There is already a data profile named '" + name + "'.\nPlease enter a unique name.";
    } else if (name.find_first_of(s_badDirNameChars) != std::string::npos) {
        message = "Invalid data profile name '" + name +
                  "'.\nA data profile name may not contain any of the following characters:\n" + s_badDirNameChars;
    } else {
        message.clear();
        return true;
    }
    return false;
}

bool DataProfileManager::IsDataCategoryNameValid(const std::string& name, std::string& message) const {
    if (name.empty()) {
        message = "You must specify a data category name.";
    } else if (mappableCategories_.count(name) != 0) {
        // Checked against mappableCategories_, which after EnumerateDataTypes lacks the lap
        // category; that is why the reserved name has its own test next.
        message = "There is already a data category named '" + name + "'.\nPlease enter a unique category name.";
    } else if (name == LAP_RELATED_CALCULATED_DATA_CATEGORY) {
        // This has to come before the test for angle brackets, which the reserved name would also
        // fail, so that the user gets the more exact message.
        message = "The data category name '" + name + "' is reserved.\nPlease enter a unique category name.";
    } else if (name.find_first_of("<>") != std::string::npos) {
        message = "A custom data category name must not contain '<' or '>'.";
    } else {
        message.clear();
        return true;
    }
    return false;
}

// Names have to be unique within their category only, so two categories may each hold a "Speed". A
// category that is not in the map counts as having no names taken.
bool DataProfileManager::IsDataTypeNameValid(const std::string& category, const std::string& name,
                                             std::string& message) const {
    bool taken = false;
    const auto found = mappableCategories_.find(category);
    if (found != mappableCategories_.end()) {
        for (const auto& type : found->second->dataTypes) {
            taken = taken || type->getName() == name;
        }
    }
    if (name.empty()) {
        message = "You must specify a data type name.";
    } else if (taken) {
        message = "There is already a data type named '" + name + "' in the '" + category +
                  "' category.\nPlease enter a unique data type name.";
    } else if (name.find_first_of("<>") != std::string::npos) {
        message = "A custom data type name must not contain '<' or '>'.";
    } else {
        message.clear();
        return true;
    }
    return false;
}

}  // namespace Kinetra

// The process-wide registry of the telemetry library: data types and
// categories from the data-types file (handed out as copies), the special
// data types by key, the calculator prototypes by XML element name, the data
// profiles, and the checks of new profile, category and data-type names.
//
// It is also the one door for data files: it picks a source and an importer
// by the file's extension, runs the import and caches the importer under the
// file's full path with a use count, so collections showing one file share
// one import.
//
// One instance, made on first use and never destroyed. The cache lock guards
// the data-file cache and is held for the whole of each load or unload, the
// import included, so imports never overlap. Nothing else takes a lock:
// start-up, clearing and look-ups run on the engine's thread while no data
// file is being loaded.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "kavro/telemetry_data/Calculator.h"
#include "kavro/telemetry_data/DataType.h"
#include "kavro/telemetry_data/RaceTrack.h"

class FileIO;

namespace Kinetra {

class DataProfile;
class FileInfo;
class Importer;
class TelemetryCollection;

class DataProfileManager {
public:
    using CategoryMap = std::unordered_map<std::string, std::shared_ptr<DataCategory>>;
    using CalculatorMap = std::unordered_map<std::string, std::shared_ptr<Calculator>>;

    static const std::string DATA_PROFILES_DIR_NAME;
    static const std::string DATA_TYPES_NODE_NAME;
    static const std::string CATEGORY_NODE_NAME;
    static const std::string DATA_TYPE_NODE_NAME;
    static const std::string NAME_ATTRIBUTE_NAME;
    static const std::string SPECIAL_ATTRIBUTE_NAME;
    static const std::string REQUIRED_SPECIAL_CATEGORY;
    static const std::string LAP_TIMING_INPUTS_SPECIAL_CATEGORY;
    static const std::string LAP_RELATED_CALCULATED_DATA_CATEGORY;
    static const std::vector<std::string> LAP_RELATED_CALCULATED_DATA_TYPE_NAMES;
    // Backslash, slash, colon, asterisk, question mark, double quote,
    // less-than, greater-than, vertical bar.
    static const std::string s_badDirNameChars;

    // The special keys.
    static const std::string RUNNING_TIME_SECS_SPECIAL_DATA_TYPE;
    static const std::string LAP_INDICATOR_SPECIAL_DATA_TYPE;
    static const std::string LAP_RUNNING_TIME_SPECIAL_DATA_TYPE;
    static const std::string LONGITUDE_SPECIAL_DATA_TYPE;
    static const std::string LATITUDE_SPECIAL_DATA_TYPE;
    static const std::string GPS_X_FEET_SPECIAL_DATA_TYPE;
    static const std::string GPS_Y_FEET_SPECIAL_DATA_TYPE;
    static const std::string GPS_X_METERS_SPECIAL_DATA_TYPE;
    static const std::string GPS_Y_METERS_SPECIAL_DATA_TYPE;
    static const std::string ALTITUDE_FEET_SPECIAL_DATA_TYPE;
    static const std::string ALTITUDE_METERS_SPECIAL_DATA_TYPE;
    static const std::string HEADING_SPECIAL_DATA_TYPE;
    static const std::string DISTANCE_FEET_SPECIAL_DATA_TYPE;
    static const std::string DISTANCE_METERS_SPECIAL_DATA_TYPE;
    static const std::string DISTANCE_MILES_SPECIAL_DATA_TYPE;
    static const std::string DISTANCE_KILOMETERS_SPECIAL_DATA_TYPE;
    static const std::string ROLL_SPECIAL_DATA_TYPE;
    static const std::string PITCH_SPECIAL_DATA_TYPE;
    static const std::string YAW_SPECIAL_DATA_TYPE;
    static const std::string AIR_TEMP_C_SPECIAL_DATA_TYPE;
    static const std::string SPEED_METERS_PER_SEC_SPECIAL_DATA_TYPE;
    static const std::string LEAN_ANGLE_SPECIAL_DATA_TYPE;
    static const std::string MAX_TURN_LEAN_ANGLE_SPECIAL_DATA_TYPE;
    static const std::string RPM_SPECIAL_DATA_TYPE;
    static const std::string WATER_TEMP_C_SPECIAL_DATA_TYPE;
    static const std::string LAT_G_SPECIAL_DATA_TYPE;
    static const std::string ACCEL_G_SPECIAL_DATA_TYPE;
    static const std::string VERTICAL_G_SPECIAL_DATA_TYPE;
    static const std::string ACCELEROMETER_X_SPECIAL_DATA_TYPE;
    static const std::string ACCELEROMETER_Y_SPECIAL_DATA_TYPE;
    static const std::string ACCELEROMETER_Z_SPECIAL_DATA_TYPE;
    static const std::string DATE_SPECIAL_DATA_TYPE;
    static const std::string TIME_OF_DAY_SPECIAL_DATA_TYPE;
    static const std::string OTHER_SPECIAL_DATA_TYPE;
    static const std::string HEART_RATE_SPECIAL_DATA_TYPE;
    static const std::string CADENCE_SPECIAL_DATA_TYPE;
    static const std::string POWER_SPECIAL_DATA_TYPE;

    // The file filter of the data files, and its patterns.
    static const std::string s_dataFileExtensions;
    static const std::vector<std::string> s_dataFileExtensionArray;

    // One imported data file of the cache.
    struct CachedDataFile {
        std::shared_ptr<Importer> importer;
        int useCount = 0;  // loads not yet unloaded
    };

    // Returns: the manager, made on first use.
    static DataProfileManager& getSingleton();

    // ---- the door for data files
    // Returns: the file filter text.
    static const std::string& getDataFileExtensions() { return s_dataFileExtensions; }
    // Returns: whether "*" + the file's extension is one of the filter's
    // patterns, compared case-sensitively.
    static bool IsDataFile(const std::shared_ptr<FileInfo>& file);
    // Returns: a new importer over a new source for the file, chosen by its
    // extension in lower case (camera stream and movie files, GPX, anything
    // else CSV); the import is not started.
    static std::shared_ptr<Importer> HandlePotentialDataFile(FileInfo& file);
    // Returns: a new camera telemetry importer over the open movie file
    // (borrowed: it must stay open while the importer reads it).
    static std::shared_ptr<Importer> HandlePotentialDataFileIO(FileIO* handle);
    // Adds the file's importer to the collection: the cached one (one more
    // use), or a new one, imported here and cached with one use once the
    // import succeeded. Throws what the import throws (the importer then
    // stays added to the collection, uncached).
    void SmartLoadDataFile(std::string path, TelemetryCollection* collection);
    // Adds a new importer over the open movie file to the collection and
    // imports it; nothing is cached.
    void SmartLoadDataFileIO(FileIO* handle, TelemetryCollection* collection);
    // Releases one use of a cached file; the last use drops the cache's
    // share of the importer. Throws KTException for a file not in the cache.
    void SmartUnloadDataFile(const std::string& path);
    // Returns: the use count of the file in the cache, 0 when not cached.
    int GetDataFileUseCount(const std::string& path);

    // Start-up with the engine's data folder (also made the application
    // folder): data types, calculator prototypes, data profiles of
    // "DataProfiles", race tracks, in this order. Only the data types can
    // fail: their KTException ends the start-up; the profile and track steps
    // trace their failures and go on.
    void Initialize(const std::string& dataDirectory);
    // Registers one default prototype of every calculator kind profiles may
    // name (the lap-information calculator is not one of them).
    void EnumerateCalculators();
    // Replaces the profiles by those of the profile folder's ".xml" files,
    // in the file system's order; a file that fails to load is traced and
    // skipped.
    void EnumerateProfiles();
    // Returns: the first user (not read-only) profile that matches the data
    // file, else the first read-only one that does, else null.
    std::shared_ptr<DataProfile> FindBestProfile(const std::string& path);
    // Deletes "<name>.xml" in the folder (nothing there is no failure); the
    // profile list is not changed.
    // Returns: false (traced) when the file could not be deleted.
    bool DeleteProfile(const std::string& directory, const std::string& name);
    // Projects keep no profiles of their own.
    // Returns: null.
    std::shared_ptr<DataProfile> LoadProjectDataProfile(const std::string& projectDirectory, const std::string& name);

    // Empties the categories, mappable categories and special types, and
    // the special category names.
    void ClearDataTypes();
    void ClearCalculators() { calculators_.clear(); }
    void ClearProfiles() { profiles_.clear(); }

    // Loads the system's data-types file (builtIn) and adds the lap-related
    // category. Throws as LoadDataTypes.
    void EnumerateDataTypes();
    // Reads a data-types file; builtIn marks its types read-only and reads
    // its "special" marks. A file that cannot be opened is traced and thrown
    // as KTException; a missing item throws the XML tools' message (what was
    // read before it stays).
    void LoadDataTypes(const std::string& path, bool builtIn);

    // Returns: a new copy of the named type, or of the special "Other" type
    // when the category or name is unknown.
    std::shared_ptr<const DataType> GetDataType(const std::string& category, const std::string& name) const;
    // Returns: the registered type with that special key (not a copy), or
    // null.
    std::shared_ptr<const DataType> getSpecialDataType(const std::string& key) const;
    const CategoryMap& getMappableDataTypes() const { return mappableCategories_; }
    // Replaces the mappable categories; the categories become those plus a
    // new lap-related one.
    void setMappableDataTypes(const CategoryMap& categories);
    const CategoryMap& getCategories() const { return categories_; }
    const std::string& getRequiredCategoryName() const { return requiredCategoryName_; }
    const std::string& getLapTimingInputsCategoryName() const { return lapTimingInputsCategoryName_; }

    // Registers a prototype under its XML node name; the first one stays.
    void AddCalculator(const std::shared_ptr<Calculator>& prototype);
    // Returns: the prototype, or null.
    std::shared_ptr<Calculator> GetCalculator(const std::string& xmlNodeName) const;
    const CalculatorMap& getCalculatorList() const { return calculators_; }

    std::vector<std::shared_ptr<DataProfile>>& getProfiles() { return profiles_; }
    // Returns: the data folder joined with "DataProfiles".
    std::string getDataProfilesDirectory() const;
    // Returns: the first profile with exactly that name, or null.
    std::shared_ptr<DataProfile> GetProfile(const std::string& name) const;
    bool IsProfileNameUnique(const std::string& name) const { return !GetProfile(name); }

    // Each returns whether the name is valid and writes the user message
    // (empty when valid).
    bool IsProfileNameValid(const std::string& name, std::string& message) const;
    bool IsDataCategoryNameValid(const std::string& name, std::string& message) const;
    bool IsDataTypeNameValid(const std::string& category, const std::string& name, std::string& message) const;

    // Replaces the race tracks by those of "Settings/trackDB.xml" below the
    // data folder; a file that cannot be read is traced and the list stays.
    void LoadRaceTrackInfo();
    const std::vector<std::shared_ptr<RaceTrackProfile>>& getRaceTracks() const { return raceTracks_; }

private:
    DataProfileManager() = default;
    // Returns: the cache key of a path: its absolute form with "/" for every
    // backslash.
    static std::string CacheKey(const std::string& path);
    // Adds a new lap-related category unless one of that name is there.
    void AddLapRelatedCategory();

    CalculatorMap calculators_;
    CategoryMap categories_;
    CategoryMap mappableCategories_;
    std::vector<std::shared_ptr<DataProfile>> profiles_;
    std::vector<std::shared_ptr<RaceTrackProfile>> raceTracks_;
    std::string requiredCategoryName_;
    std::string lapTimingInputsCategoryName_;
    std::unordered_map<std::string, std::shared_ptr<const DataType>> specialDataTypes_;

    std::mutex cacheMutex_;
    std::unordered_map<std::string, CachedDataFile> dataFileCache_;  // guarded by cacheMutex_
};

}  // namespace Kinetra

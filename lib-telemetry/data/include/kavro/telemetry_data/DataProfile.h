// How to read one kind of data file: the column mappings (column names to
// data types), the calculators to add, and the sort and sync settings. One
// profile per XML file of the "DataProfiles" folder; the camera kind names
// its device.
//
// Profiles live in the data profile manager's list; importers work on
// copies (Clone), which share nothing with the stored profile. No locks.
#pragma once

#include <memory>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "kavro/telemetry_data/Calculator.h"
#include "kavro/telemetry_data/ColumnMapping.h"

namespace Kinetra {

class DataProfile {
public:
    static const std::string DATA_PROFILE_NODE_NAME;
    static const std::string VERSION_ATTRIBUTE_NAME;
    static const std::string READ_ONLY_ATTRIBUTE_NAME;
    static const std::string TYPE_ATTRIBUTE_NAME;
    static const std::string SORT_BY_TIME_ATTRIBUTE_NAME;
    static const std::string AUTO_SYNC_ATTRIBUTE_NAME;
    static const std::string AUTO_SYNC_OFFSET_ATTRIBUTE_NAME;
    static const std::string CALCULATORS_NODE_NAME;
    static const std::string COLUMN_MAPPINGS_NODE_NAME;
    static const std::string DEFAULT_PRIORITY_ATTRIBUTE_NAME;
    static const std::string COLUMN_MAPPING_NODE_NAME;
    static const std::string PRIORITY_ATTRIBUTE_NAME;
    static const std::string INPUT_COLUMN_TEXT_ATTRIBUTE_NAME;
    static const std::string INPUT_COLUMN_MATCH_MODE_ATTRIBUTE_NAME;
    static const std::string INPUT_COLUMN_IGNORE_CASE_ATTRIBUTE_NAME;
    static const std::string DATA_CATEGORY_ATTRIBUTE_NAME;
    static const std::string DATA_TYPE_ATTRIBUTE_NAME;

    DataProfile() = default;
    // A deep copy: calculators cloned, mappings copied.
    DataProfile(const DataProfile& other);
    DataProfile& operator=(const DataProfile&) = delete;
    virtual ~DataProfile() = default;

    // Reads one profile file into a profile of its kind ("csv", the default,
    // or "pvmf"). Throws KTException (traced when the file cannot be read).
    // Returns: the profile, named after the file.
    static std::shared_ptr<DataProfile> Load(const std::string& path);

    // Returns: a new copy of the same kind.
    virtual std::shared_ptr<DataProfile> Clone() const = 0;
    // Reads the profile's settings from its element; throws the XML tools'
    // messages for a missing or bad item.
    virtual void Load(const std::shared_ptr<pugi::xpath_node>& profileNode);
    // Writes the settings into an element the caller made.
    virtual void Save(const std::shared_ptr<pugi::xml_document>& document,
                      const std::shared_ptr<pugi::xml_node>& profileNode);
    // Returns: whether the profile fits the data file; false here.
    virtual bool DoesDataFileMatch(const std::string& path);

    const std::string& getName() const { return name_; }
    void setName(const std::string& name) { name_ = name; }
    int getVersion() const { return version_; }
    void setVersion(int version) { version_ = version; }
    bool getIsReadOnly() const { return isReadOnly_; }
    void setIsReadOnly(bool readOnly) { isReadOnly_ = readOnly; }
    bool getSortByTime() const { return sortByTime_; }
    void setSortByTime(bool sort) { sortByTime_ = sort; }
    bool getAutoSync() const { return autoSync_; }
    void setAutoSync(bool autoSync) { autoSync_ = autoSync; }
    double getAutoSyncOffset() const { return autoSyncOffset_; }
    void setAutoSyncOffset(double offset) { autoSyncOffset_ = offset; }
    std::vector<std::shared_ptr<Calculator>>& getCalculators() { return calculators_; }
    const std::vector<std::shared_ptr<Calculator>>& getCalculators() const { return calculators_; }
    std::vector<std::shared_ptr<ColumnMapping>>& getColumnMappings() { return columnMappings_; }
    const std::vector<std::shared_ptr<ColumnMapping>>& getColumnMappings() const { return columnMappings_; }

    // Returns: the name, with " (Read Only)" for a read-only profile.
    std::string getNameWithReadOnly() const;
    // Returns: the first mapping whose matcher accepts the column name, or
    // null.
    std::shared_ptr<ColumnMapping> GetColumnMapping(const std::string& columnName) const;

private:
    std::string name_;
    int version_ = 3;
    bool isReadOnly_ = false;
    bool sortByTime_ = false;
    bool autoSync_ = false;
    double autoSyncOffset_ = 0;
    std::vector<std::shared_ptr<Calculator>> calculators_;
    std::vector<std::shared_ptr<ColumnMapping>> columnMappings_;
};

// The camera telemetry profile: applied to the streams whose device name
// equals its own.
class PVMFDataProfile : public DataProfile {
public:
    static const std::string TYPE_NAME;
    static const std::string DEVICE_NAME_NODE_NAME;

    PVMFDataProfile() = default;
    PVMFDataProfile(const PVMFDataProfile& other) = default;

    std::shared_ptr<DataProfile> Clone() const override;
    // Also requires a non-empty "DeviceName" element.
    void Load(const std::shared_ptr<pugi::xpath_node>& profileNode) override;
    void Save(const std::shared_ptr<pugi::xml_document>& document,
              const std::shared_ptr<pugi::xml_node>& profileNode) override;

    const std::string& getDeviceName() const { return deviceName_; }
    void setDeviceName(const std::string& name) { deviceName_ = name; }

private:
    std::string deviceName_;
};

}  // namespace Kinetra

// What a column of telemetry means (DataType: a name within a category) and
// the groups of data types (DataCategory).
//
// The data profile manager creates them from the data-types file and hands
// out copies; they are not changed afterwards. Shared as
// std::shared_ptr<const DataType>; no locks.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace Kinetra {

class DataType {
public:
    DataType(const std::string& category, const std::string& name, bool isReadOnly);

    const std::string& getCategory() const { return category_; }
    void setCategory(const std::string& category) { category_ = category; }
    const std::string& getName() const { return name_; }
    void setName(const std::string& name) { name_ = name; }
    bool getIsReadOnly() const { return isReadOnly_; }
    void setIsReadOnly(bool isReadOnly) { isReadOnly_ = isReadOnly; }

    // Returns: category + " \ " + name.
    std::string getTag() const;
    // Returns: whether other is set and has the same category and name (the
    // read-only flags are not compared).
    bool IsEqual(const std::shared_ptr<const DataType>& other) const;

private:
    std::string category_;
    std::string name_;
    bool isReadOnly_;
};

class DataCategory {
public:
    DataCategory(const std::string& name, bool isReadOnly);

    const std::string& getName() const { return name_; }
    void setName(const std::string& name) { name_ = name; }
    bool getIsReadOnly() const { return isReadOnly_; }
    void setIsReadOnly(bool isReadOnly) { isReadOnly_ = isReadOnly; }

    // The category's types in the order they were read; the data profile
    // manager appends to it directly.
    std::vector<std::shared_ptr<const DataType>> dataTypes;

private:
    std::string name_;
    bool isReadOnly_;
};

}  // namespace Kinetra

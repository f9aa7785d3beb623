/*
 * Implements the category and name pair that identifies a data type, with its display tag and
 * comparison.
 */
#include "kavro/telemetry_data/DataType.h"

namespace Kinetra {

DataType::DataType(const std::string& category, const std::string& name, bool isReadOnly)
    : category_(category), name_(name), isReadOnly_(isReadOnly) {}

std::string DataType::getTag() const {
    return category_ + " \\ " + name_;
}

// Null compares as unequal, and the read-only flag plays no part.
bool DataType::IsEqual(const std::shared_ptr<const DataType>& other) const {
    return other && other->category_ == category_ && other->name_ == name_;
}

DataCategory::DataCategory(const std::string& name, bool isReadOnly) : name_(name), isReadOnly_(isReadOnly) {}

}  // namespace Kinetra

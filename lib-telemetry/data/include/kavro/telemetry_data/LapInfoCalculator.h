// The lap-information calculator: turns the collection's lap, segment and
// same-position figures at its current position into the lap-related
// calculated columns, one output per name of
// DataProfileManager::LAP_RELATED_CALCULATED_DATA_TYPE_NAMES, in that order.
//
// Made by a telemetry collection for itself; its holder is always that
// collection. It has no inputs and no XML form, and no data profile can name
// it. Keeps no state besides its output names; not thread-safe, like the
// collection it serves.
#pragma once

#include <memory>
#include <string>

#include "kavro/telemetry_data/Calculator.h"

namespace Kinetra {

class LapInfoCalculator : public Calculator {
public:
    LapInfoCalculator();

    // The empty text, for each of the three.
    std::string getFriendlyName() const override { return std::string(); }
    std::string getXmlNodeName() const override { return std::string(); }
    std::string getDescription() const override { return std::string(); }
    // Nothing to read, write or bind.
    void DeSerialize(const pugi::xpath_node&) override {}
    void Serialize(const std::shared_ptr<pugi::xml_document>&, const std::shared_ptr<pugi::xml_node>&) override {}
    void Initialize(const DataColumnHolder*) override {}
    // Returns: the lap figure of the output at the collection's current
    // position (lap numbers 1-based, so -1 reads 0); the row is not used.
    // 0 for an output outside 0..26 or a holder that is not a collection.
    double GetValueAtRowIndex(const DataColumnHolder* holder, int row, int outputIndex) override;
    std::shared_ptr<Calculator> CreateInstance() override { return std::make_shared<LapInfoCalculator>(); }
    // Every statistic is 0.
    double GetMin(const DataColumnHolder*, int) const override { return 0; }
    double GetMax(const DataColumnHolder*, int) const override { return 0; }
    int GetRowAtMin(const DataColumnHolder*, int) const override { return 0; }
    int GetRowAtMax(const DataColumnHolder*, int) const override { return 0; }
    double GetAverage(const DataColumnHolder*, int) const override { return 0; }
};

}  // namespace Kinetra

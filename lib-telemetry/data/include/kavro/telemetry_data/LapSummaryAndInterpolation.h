// Two calculators that look at many rows when they are bound: the minimum,
// maximum and average of a column over each lap of a telemetry collection,
// and a copy of a column whose empty values (NaN, +infinity) are filled by
// linear interpolation in time, optionally after dropping outliers.
//
// Shared like every calculator; no lock; not queried while Initialize runs.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kavro/telemetry_data/CatalogueCalculator.h"

namespace Kinetra {

class LapSummaryCalculator : public CatalogueCalculator {
public:
    LapSummaryCalculator();

    std::string getInputValueColumnName() const { return InputColumnName(0); }
    void setInputValueColumnName(const std::string& name) { SetInputColumnName(0, name); }
    std::string getMinValueColumnName() const { return OutputColumnName(0); }
    void setMinValueColumnName(const std::string& name) { SetOutputColumnName(0, name); }
    std::string getMaxValueColumnName() const { return OutputColumnName(1); }
    void setMaxValueColumnName(const std::string& name) { SetOutputColumnName(1, name); }
    std::string getAverageValueColumnName() const { return OutputColumnName(2); }
    void setAverageValueColumnName(const std::string& name) { SetOutputColumnName(2, name); }

    // Summarises each lap of a telemetry collection; other holders are left
    // alone.
    void Initialize(const DataColumnHolder* holder) override;
    // Returns: the summary of the row's lap; 0 for a holder that is not a
    // telemetry collection.
    double GetValueAtRowIndex(const DataColumnHolder* holder, int row, int outputIndex) override;
    // Returns: output 0 the lap's minimum, 1 its maximum, 2 its average; NaN
    // without laps or for a lap outside those of the last Initialize. Throws
    // KTException for another output while there are laps.
    double GetSummaryValue(int outputIndex, int lap) const;
    std::shared_ptr<Calculator> CreateInstance() override { return std::make_shared<LapSummaryCalculator>(); }

private:
    std::vector<double> minimums_;
    std::vector<double> maximums_;
    std::vector<double> averages_;
};

class LinearInterpolator : public CatalogueCalculator {
public:
    static const std::string FILTER_VALUES_ATTRIBUTE_NAME;
    static const std::string STD_DEV_CEILING_ATTRIBUTE_NAME;
    static constexpr double DEFAULT_STD_DEV_CEILING = 5.0;

    LinearInterpolator();

    std::string getInputValueColumnName() const { return InputColumnName(0); }
    void setInputValueColumnName(const std::string& name) { SetInputColumnName(0, name); }
    std::string getOutputValueColumnName() const { return OutputColumnName(0); }
    void setOutputValueColumnName(const std::string& name) { SetOutputColumnName(0, name); }
    bool getFilterValues() const { return filterValues_; }
    void setFilterValues(bool filter) { filterValues_ = filter; }
    double getStandardDevCeiling() const { return standardDevCeiling_; }
    void setStandardDevCeiling(double ceiling) { standardDevCeiling_ = ceiling; }

    void CloneFrom(const Calculator* other) override;
    // "filterValues" (default false) and "standardDevCeiling" (default 5).
    void DeSerialize(const pugi::xpath_node& node) override;
    void Serialize(const std::shared_ptr<pugi::xml_document>& document,
                   const std::shared_ptr<pugi::xml_node>& node) override;
    // Fills every row; an exception of the holder is traced and rethrown.
    void Initialize(const DataColumnHolder* holder) override;
    // Returns: the row's value; the constant value while nothing was filled.
    double GetValueAtRowIndex(const DataColumnHolder* holder, int row, int outputIndex) override;
    double GetMin(const DataColumnHolder* holder, int outputIndex) const override;
    double GetMax(const DataColumnHolder* holder, int outputIndex) const override;
    int GetRowAtMin(const DataColumnHolder* holder, int outputIndex) const override;
    int GetRowAtMax(const DataColumnHolder* holder, int outputIndex) const override;
    double GetAverage(const DataColumnHolder* holder, int outputIndex) const override;
    std::shared_ptr<Calculator> CreateInstance() override { return std::make_shared<LinearInterpolator>(); }

    // Replaces values further than the ceiling times the (population)
    // standard deviation from the mean with NaN, in a copy of the column.
    void FilterDataValues(const DataColumnHolder* holder, int column);
    // Returns: the first row at or after firstRow with a value; -1 if none.
    int FindNonEmptyRow(const DataColumnHolder* holder, int firstRow) const;
    // Returns: the filtered value when filtering, else the holder's raw value.
    double GetValueAtRow(const DataColumnHolder* holder, int row, int column) const;
    // Fills the rows between two rows with values, linearly in time; a slope
    // that is not finite counts as 0.
    void Interpolate(const DataColumnHolder* holder, int fromRow, int toRow);

private:
    std::vector<double> outputValues_;
    std::vector<double> filteredValues_;
    double constantValue_ = 0;
    bool filterValues_ = false;
    double standardDevCeiling_ = DEFAULT_STD_DEV_CEILING;
};

}  // namespace Kinetra

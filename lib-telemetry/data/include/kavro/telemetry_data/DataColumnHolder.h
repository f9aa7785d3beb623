// The table interface that owns columns and through which every calculator
// reads: rows of input values, columns by index, and per-column statistics.
// The telemetry collection and the telemetry stream implement it.
//
// The holder owns its columns; the column index is the position in its list.
// Used by one thread at a time; no lock of its own.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kavro/telemetry_data/DataColumn.h"

namespace Kinetra {

class DataColumnHolder {
public:
    DataColumnHolder() = default;
    virtual ~DataColumnHolder() = default;

    // Returns: the value the source gave for an input column at a row.
    virtual double GetInputValueAtRowIndex(int row, int inputColumn) const = 0;
    // Returns: the column's value at the row, 0 in place of NaN and infinities.
    virtual double GetDataValueAtRowIndex(int row, int column) const = 0;
    // Returns: the column's value at the row as the column gives it.
    virtual double GetRawDataValueAtRowIndex(int row, int column) const = 0;
    // Returns: the index of the first column whose non-empty name equals the
    // name ignoring case; -1 for none or an empty name.
    virtual int GetColumnIndex(const std::string& name) const;
    virtual int getRowCount() const = 0;
    // Returns: the index of the running-time column (seconds).
    virtual int getTimeColumnIndex() const = 0;
    // Each asks the column (0 <= column < getColumnCount()) for its statistic.
    virtual double GetMinDataValue(int column) const;
    virtual double GetMaxDataValue(int column) const;
    virtual int GetRowAtMin(int column) const;
    virtual int GetRowAtMax(int column) const;
    virtual double GetAverageDataValue(int column) const;

    // Returns: the number of columns.
    int getColumnCount() const { return static_cast<int>(dataColumns_.size()); }
    // Returns: the columns, in index order.
    std::vector<std::shared_ptr<DataColumn>>& getDataColumns() { return dataColumns_; }
    const std::vector<std::shared_ptr<DataColumn>>& getDataColumns() const { return dataColumns_; }

protected:
    // Appends one calculated column per output of each calculator whose
    // required columns all resolve through GetColumnIndex (earlier
    // calculators' outputs included); the others add nothing.
    void AppendCalculatedColumns(const std::vector<std::shared_ptr<Calculator>>& calculators);

    std::vector<std::shared_ptr<DataColumn>> dataColumns_;
};

}  // namespace Kinetra

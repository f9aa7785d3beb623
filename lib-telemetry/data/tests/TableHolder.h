// A small in-memory table for tests: rows of input values and the columns
// appended to it, with the holder's value rules.
#pragma once

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "kavro/telemetry_data/DataColumnHolder.h"

namespace Kinetra::testing {

class TableHolder : public DataColumnHolder {
public:
    // Appends a column; columns come before rows.
    void AddColumn(const std::shared_ptr<DataColumn>& column) { dataColumns_.push_back(column); }
    // Appends a row of input values and tells every column its value.
    void AddRow(const std::vector<double>& inputs) {
        rows_.push_back(inputs);
        const int row = static_cast<int>(rows_.size()) - 1;
        for (const auto& column : dataColumns_) {
            column->ValueAdded(column->GetValueAtRowIndex(this, row));
        }
    }

    double GetInputValueAtRowIndex(int row, int inputColumn) const override {
        if (row < 0 || row >= getRowCount() || inputColumn < 0 || inputColumn >= static_cast<int>(rows_[row].size())) {
            return NAN;
        }
        return rows_[row][inputColumn];
    }
    double GetRawDataValueAtRowIndex(int row, int column) const override {
        return dataColumns_.at(column)->GetValueAtRowIndex(this, row);
    }
    double GetDataValueAtRowIndex(int row, int column) const override {
        const double value = GetRawDataValueAtRowIndex(row, column);
        return std::isfinite(value) ? value : 0;
    }
    int getRowCount() const override { return static_cast<int>(rows_.size()); }
    int getTimeColumnIndex() const override { return 0; }

private:
    std::vector<std::vector<double>> rows_;
};

// A table of raw columns named in order (the first is the time), filled
// row by row.
inline std::unique_ptr<TableHolder> MakeTable(const std::vector<std::string>& names,
                                              const std::vector<std::vector<double>>& rows) {
    auto table = std::make_unique<TableHolder>();
    for (std::size_t c = 0; c < names.size(); ++c) {
        table->AddColumn(std::make_shared<RawColumn>(names[c], static_cast<int>(c)));
    }
    for (const auto& row : rows) {
        table->AddRow(row);
    }
    return table;
}

}  // namespace Kinetra::testing

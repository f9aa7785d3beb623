#include "kavro/telemetry_data/DataColumn.h"

#include "kavro/telemetry_data/Calculator.h"
#include "kavro/telemetry_data/DataColumnHolder.h"

namespace Kinetra {

void DataColumn::ValueAdded(double) {}

void DataColumn::ValuesAdded(const double* values, size_t count, size_t stride) {
    for (size_t r = 0; r < count; ++r) {
        ValueAdded(values[r * stride]);
    }
}

void DataColumn::ResetStatistics() {}

RawColumn::RawColumn(const std::string& name, int inputColumnIndex)
    : DataColumn(name), inputColumnIndex_(inputColumnIndex) {}

double RawColumn::GetValueAtRowIndex(const DataColumnHolder* holder, int row) {
    return holder->GetInputValueAtRowIndex(row, inputColumnIndex_);
}

void RawColumn::ValueAdded(double value) {
    statistics_.ValueAdded(value);
}

void RawColumn::ValuesAdded(const double* values, size_t count, size_t stride) {
    // Counted in a local copy, which the values cannot alias.
    MinMaxAvgHandler statistics = statistics_;
    for (size_t r = 0; r < count; ++r) {
        statistics.ValueAdded(values[r * stride]);
    }
    statistics_ = statistics;
}

void RawColumn::ResetStatistics() {
    statistics_.Reset();
}

double RawColumn::GetMin(const DataColumnHolder*) const {
    return statistics_.GetMin();
}

double RawColumn::GetMax(const DataColumnHolder*) const {
    return statistics_.GetMax();
}

int RawColumn::GetRowAtMin(const DataColumnHolder*) const {
    return statistics_.GetRowAtMin();
}

int RawColumn::GetRowAtMax(const DataColumnHolder*) const {
    return statistics_.GetRowAtMax();
}

double RawColumn::GetAverage(const DataColumnHolder*) const {
    return statistics_.GetAverage();
}

CalculatedColumn::CalculatedColumn(const std::string& name, const std::shared_ptr<Calculator>& calculator,
                                   int outputIndex)
    : DataColumn(name), calculator_(calculator), outputIndex_(outputIndex) {}

double CalculatedColumn::GetValueAtRowIndex(const DataColumnHolder* holder, int row) {
    return calculator_->GetValueAtRowIndex(holder, row, outputIndex_);
}

double CalculatedColumn::GetMin(const DataColumnHolder* holder) const {
    return calculator_->GetMin(holder, outputIndex_);
}

double CalculatedColumn::GetMax(const DataColumnHolder* holder) const {
    return calculator_->GetMax(holder, outputIndex_);
}

int CalculatedColumn::GetRowAtMin(const DataColumnHolder* holder) const {
    return calculator_->GetRowAtMin(holder, outputIndex_);
}

int CalculatedColumn::GetRowAtMax(const DataColumnHolder* holder) const {
    return calculator_->GetRowAtMax(holder, outputIndex_);
}

double CalculatedColumn::GetAverage(const DataColumnHolder* holder) const {
    return calculator_->GetAverage(holder, outputIndex_);
}

}  // namespace Kinetra

// Columns of a telemetry table: one named series of values over the rows of
// a DataColumnHolder. A raw column reads the values an importer stored and
// keeps their statistics as rows are appended; a calculated column asks its
// calculator. Columns store no values of their own.
//
// Columns are made as shared pointers of their concrete class and live as
// long as their holder; a calculated column shares its calculator with the
// holder's list. Used by one thread at a time, under the holder's lock.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "kavro/telemetry_data/MinMaxAvgHandler.h"

namespace Kinetra {

class Calculator;
class DataColumnHolder;

class DataColumn {
public:
    explicit DataColumn(const std::string& name) : name_(name) {}
    virtual ~DataColumn() = default;

    // Returns: the column's value at the row.
    virtual double GetValueAtRowIndex(const DataColumnHolder* holder, int row) = 0;
    // Called once per appended row with that row's value; does nothing here.
    virtual void ValueAdded(double value);
    // Called once for `count` rows appended together, the value of row r at
    // values[r * stride]; the same as ValueAdded for each in turn.
    virtual void ValuesAdded(const double* values, size_t count, size_t stride);
    // Forgets what ValueAdded counted, before the holder counts its rows
    // again (after sorting or deleting rows); does nothing here.
    virtual void ResetStatistics();
    virtual double GetMin(const DataColumnHolder* holder) const = 0;
    virtual double GetMax(const DataColumnHolder* holder) const = 0;
    virtual int GetRowAtMin(const DataColumnHolder* holder) const = 0;
    virtual int GetRowAtMax(const DataColumnHolder* holder) const = 0;
    virtual double GetAverage(const DataColumnHolder* holder) const = 0;

    const std::string& getName() const { return name_; }
    void setName(const std::string& name) { name_ = name; }

private:
    std::string name_;
};

class RawColumn : public DataColumn {
public:
    RawColumn(const std::string& name, int inputColumnIndex);

    // Returns: the holder's input value at the row for this column's input.
    double GetValueAtRowIndex(const DataColumnHolder* holder, int row) override;
    // Counts the value in the column's statistics.
    void ValueAdded(double value) override;
    void ValuesAdded(const double* values, size_t count, size_t stride) override;
    void ResetStatistics() override;
    // The statistics of the values added; the holder is not used.
    double GetMin(const DataColumnHolder* holder) const override;
    double GetMax(const DataColumnHolder* holder) const override;
    int GetRowAtMin(const DataColumnHolder* holder) const override;
    int GetRowAtMax(const DataColumnHolder* holder) const override;
    double GetAverage(const DataColumnHolder* holder) const override;

    int getInputColumnIndex() const { return inputColumnIndex_; }

private:
    int inputColumnIndex_;
    MinMaxAvgHandler statistics_;
};

class CalculatedColumn : public DataColumn {
public:
    CalculatedColumn(const std::string& name, const std::shared_ptr<Calculator>& calculator, int outputIndex);

    // Each returns the calculator's answer for this column's output index.
    double GetValueAtRowIndex(const DataColumnHolder* holder, int row) override;
    double GetMin(const DataColumnHolder* holder) const override;
    double GetMax(const DataColumnHolder* holder) const override;
    int GetRowAtMin(const DataColumnHolder* holder) const override;
    int GetRowAtMax(const DataColumnHolder* holder) const override;
    double GetAverage(const DataColumnHolder* holder) const override;

    const std::shared_ptr<Calculator>& getCalculator() const { return calculator_; }
    int getOutputIndex() const { return outputIndex_; }

private:
    std::shared_ptr<Calculator> calculator_;
    int outputIndex_;
};

}  // namespace Kinetra

/*
 * Fills two kinds of derived telemetry column: the minimum, maximum and average of an input column
 * per lap, and a copy of an input column whose missing values are interpolated over time. Both
 * calculators do their work in Initialize, which calls the base class first, then reads
 * inputColumnIndices_, resets the statistics and stores the results. The getters afterwards look
 * up what was stored, so Initialize has to run again after the rows, the laps or the settings
 * change. The lap summary also needs the collection's lap offsets to be built beforehand.
 */
#include "kavro/telemetry_data/LapSummaryAndInterpolation.h"

#include <cmath>
#include <limits>

#include "kavro/telemetry_data/KTException.h"
#include "kavro/telemetry_data/Resources.h"
#include "kavro/telemetry_data/TelemetryCollection.h"
#include "kavro/telemetry_data/Trace.h"
#include "kavro/telemetry_data/XMLTools.h"

namespace Kinetra {

namespace {

// Stands for a missing value: the extremes of a lap without rows, a summary that cannot be looked
// up, or a sample removed by the filter.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

}  // namespace

// ---- lap summary

LapSummaryCalculator::LapSummaryCalculator()
    : CatalogueCalculator(
          {Resources::s_LapSummaryCalculator_XmlNodeName, Resources::s_LapSummaryCalculator_FriendlyName,
           Resources::s_LapSummaryCalculator_Description},
          {{"Input Value", "InputValueColumnName"}},
          {{"Min Value", "MinValueColumnName"},
           {"Max Value", "MaxValueColumnName"},
           {"Average Value", "AverageValueColumnName"}},
          3) {}

// Needs lap offsets, so a holder that is not a TelemetryCollection is left alone before even the
// base class is called.
void LapSummaryCalculator::Initialize(const DataColumnHolder* holder) {
    const auto* collection = dynamic_cast<const TelemetryCollection*>(holder);
    if (!collection) {
        return;
    }
    Calculator::Initialize(holder);
    const int column = inputColumnIndices_[0];
    if (column < 0) {
        return;
    }
    ResetStatistics();
    minimums_.clear();
    maximums_.clear();
    averages_.clear();
    const int laps = collection->getLapCount();
    for (int lap = 0; lap < laps; ++lap) {
        // A lap covers the rows from its own offset up to, but not including, the next one. With
        // offsets 0, 100 and 250, lap 0 reads rows 0 to 99 and lap 1 reads rows 100 to 249.
        const int first = collection->GetLapOffset(lap);
        const int end = collection->GetLapOffset(lap + 1);
        double minimum = kNaN;
        double maximum = kNaN;
        double sum = 0;
        for (int row = first; row < end; ++row) {
            const double v = holder->GetDataValueAtRowIndex(row, column);
            // The NaN start value lets the first sample in without a sentinel number. Once a
            // number is held, a NaN sample fails the comparison and is passed over; the sum has no
            // such check, so one NaN sample makes the lap's average NaN.
            if (std::isnan(minimum) || v < minimum) {
                minimum = v;
            }
            if (std::isnan(maximum) || v > maximum) {
                maximum = v;
            }
            sum += v;
        }
        // For a lap without rows this is 0.0 / 0, which gives NaN and so agrees with its minimum
        // and maximum.
        const double average = sum / (end - first);
        minimums_.push_back(minimum);
        maximums_.push_back(maximum);
        averages_.push_back(average);
        // The statistics receive one value per lap, not per row, so a short lap weighs as much as
        // a long one. The indices follow the order of the output columns.
        statistics_[0].ValueAdded(minimum);
        statistics_[1].ValueAdded(maximum);
        statistics_[2].ValueAdded(average);
    }
}

// Every row of a lap reports the same figure. Rows before the first lap or after the last one get
// the figure of lap 0 or of the last lap, because GetLapNumberAtRowIndex maps them there.
double LapSummaryCalculator::GetValueAtRowIndex(const DataColumnHolder* holder, int row, int outputIndex) {
    const auto* collection = dynamic_cast<const TelemetryCollection*>(holder);
    if (!collection) {
        return 0;
    }
    return GetSummaryValue(outputIndex, collection->GetLapNumberAtRowIndex(row));
}

// The order of the checks matters: before any lap has been summarised the answer is NaN even for
// an invalid outputIndex, and the exception comes only once there are results.
double LapSummaryCalculator::GetSummaryValue(int outputIndex, int lap) const {
    if (minimums_.empty()) {
        return kNaN;
    }
    if (outputIndex < 0 || outputIndex > 2) {
        throw KTException("Invalid calculatorColumnIndex: " + std::to_string(outputIndex));
    }
    // A lap the last Initialize did not see (the laps changed since).
    if (lap < 0 || static_cast<std::size_t>(lap) >= minimums_.size()) {
        return kNaN;
    }
    // The three lists grow together in Initialize, so the range check on minimums_ covers the
    // other two.
    const std::vector<double>& values = outputIndex == 0 ? minimums_ : (outputIndex == 1 ? maximums_ : averages_);
    return values[static_cast<std::size_t>(lap)];
}

// ---- linear interpolation

const std::string LinearInterpolator::FILTER_VALUES_ATTRIBUTE_NAME = "filterValues";
const std::string LinearInterpolator::STD_DEV_CEILING_ATTRIBUTE_NAME = "standardDevCeiling";

LinearInterpolator::LinearInterpolator()
    : CatalogueCalculator({Resources::s_LinearInterpolator_XmlNodeName, Resources::s_LinearInterpolator_FriendlyName,
                           Resources::s_LinearInterpolator_Description},
                          {{"Input Value", "InputValueColumnName"}}, {{"Output Value", "OutputValueColumnName"}}) {}

// Copies the two settings but none of the computed values, so the clone needs its own Initialize
// before its output can be read.
void LinearInterpolator::CloneFrom(const Calculator* other) {
    Calculator::CloneFrom(other);
    if (const auto* same = dynamic_cast<const LinearInterpolator*>(other)) {
        filterValues_ = same->filterValues_;
        standardDevCeiling_ = same->standardDevCeiling_;
    }
}

void LinearInterpolator::DeSerialize(const pugi::xpath_node& node) {
    Calculator::DeSerialize(node);
    filterValues_ = XMLTools::GetBoolAttribute(node, FILTER_VALUES_ATTRIBUTE_NAME, false);
    standardDevCeiling_ = XMLTools::GetDoubleAttribute(node, STD_DEV_CEILING_ATTRIBUTE_NAME, DEFAULT_STD_DEV_CEILING);
}

void LinearInterpolator::Serialize(const std::shared_ptr<pugi::xml_document>& document,
                                   const std::shared_ptr<pugi::xml_node>& node) {
    Calculator::Serialize(document, node);
    XMLTools::AddAttribute(document, *node, FILTER_VALUES_ATTRIBUTE_NAME, filterValues_);
    XMLTools::AddAttribute(document, *node, STD_DEV_CEILING_ATTRIBUTE_NAME, standardDevCeiling_);
}

// Blanks outliers in a private copy, leaving the holder's data untouched. For 10, 10, 10, 10, 60
// the mean is 20 and the deviation 20; with a ceiling of 1.5 the limit is 30, so 60, which lies 40
// away, becomes NaN and is later interpolated like any other gap.
void LinearInterpolator::FilterDataValues(const DataColumnHolder* holder, int column) {
    const int n = holder->getRowCount();
    filteredValues_.assign(static_cast<std::size_t>(std::max(0, n)), 0);
    double sum = 0;
    int count = 0;
    for (int r = 0; r < n; ++r) {
        const double v = holder->GetRawDataValueAtRowIndex(r, column);
        filteredValues_[static_cast<std::size_t>(r)] = v;
        if (!std::isnan(v)) {
            sum += v;
            ++count;
        }
    }
    const double mean = count == 0 ? 0 : sum / count;
    double squares = 0;
    for (double v : filteredValues_) {
        if (!std::isnan(v)) {
            squares += (v - mean) * (v - mean);
        }
    }
    const double deviation = count == 0 ? 0 : std::sqrt(squares / count);
    for (double& v : filteredValues_) {
        // The strict comparison keeps a value lying exactly on the limit.
        if (!std::isnan(v) && std::fabs(v - mean) > deviation * standardDevCeiling_) {
            v = kNaN;
        }
    }
}

// Both the gap search and the interpolation read through here, so they agree on which rows are
// empty. With the filter on, FilterDataValues must have run first.
double LinearInterpolator::GetValueAtRow(const DataColumnHolder* holder, int row, int column) const {
    if (filterValues_) {
        return ValueAt(filteredValues_, row);
    }
    return holder->GetRawDataValueAtRowIndex(row, column);
}

int LinearInterpolator::FindNonEmptyRow(const DataColumnHolder* holder, int firstRow) const {
    const int column = inputColumnIndices_.empty() ? -1 : inputColumnIndices_[0];
    for (int r = std::max(firstRow, 0); r < holder->getRowCount(); ++r) {
        if (IsNumber(GetValueAtRow(holder, r, column))) {
            return r;
        }
    }
    return -1;
}

// Fills the rows strictly between two known ones and leaves the end rows to Initialize. The weight
// is time, not row count: from 10 at 0 s to 20 at 4 s the slope is 2.5, so a row at 1 s gets 12.5.
void LinearInterpolator::Interpolate(const DataColumnHolder* holder, int fromRow, int toRow) {
    const int column = inputColumnIndices_[0];
    const int timeColumn = holder->getTimeColumnIndex();
    const double fromTime = holder->GetDataValueAtRowIndex(fromRow, timeColumn);
    const double toTime = holder->GetDataValueAtRowIndex(toRow, timeColumn);
    const double from = GetValueAtRow(holder, fromRow, column);
    double slope = (GetValueAtRow(holder, toRow, column) - from) / (toTime - fromTime);
    // With slope 0 the gap holds the value of fromRow instead of spreading NaN or infinity over
    // it.
    if (!std::isfinite(slope)) {
        slope = 0;  // rows at one time, or an infinite value
    }
    for (int r = fromRow + 1; r < toRow; ++r) {
        const double value = from + slope * (holder->GetDataValueAtRowIndex(r, timeColumn) - fromTime);
        outputValues_[static_cast<std::size_t>(r)] = value;
        statistics_[0].ValueAdded(value);
    }
}

// Ends in one of three states: no number at all leaves outputValues_ empty and the constant at 0,
// a single number becomes the constant for all rows, and two or more fill one output per row.
void LinearInterpolator::Initialize(const DataColumnHolder* holder) {
    LogAndRethrowShort([&] {
        Calculator::Initialize(holder);
        ResetStatistics();
        const int column = inputColumnIndices_[0];
        if (filterValues_) {
            // Has to come before the first FindNonEmptyRow, which reads filteredValues_ when the
            // filter is on.
            FilterDataValues(holder, column);
        }
        outputValues_.clear();
        constantValue_ = 0;
        const int first = FindNonEmptyRow(holder, 0);
        if (first < 0) {
            return;
        }
        int next = FindNonEmptyRow(holder, first + 1);
        if (next < 0) {
            constantValue_ = GetValueAtRow(holder, first, column);
            return;
        }
        const int n = holder->getRowCount();
        outputValues_.assign(static_cast<std::size_t>(n), 0);
        // ValueAdded is given no row number, so the rows are passed in ascending order, once each.
        const auto set = [&](int row, double value) {
            outputValues_[static_cast<std::size_t>(row)] = value;
            statistics_[0].ValueAdded(value);
        };
        // Rows before the first number repeat it. For empty, 5, empty, 8, empty at even times the
        // output is 5, 5, 6.5, 8, 8.
        for (int r = 0; r <= first; ++r) {
            set(r, GetValueAtRow(holder, first, column));
        }
        int previous = first;
        for (;;) {
            if (next > previous + 1) {
                Interpolate(holder, previous, next);
            }
            set(next, GetValueAtRow(holder, next, column));
            const int after = FindNonEmptyRow(holder, next + 1);
            if (after < 0) {
                break;
            }
            previous = next;
            next = after;
        }
        for (int r = next + 1; r < n; ++r) {
            set(r, GetValueAtRow(holder, next, column));
        }
    });
}

// An empty outputValues_ is the sign for a constant column; the getters below use the same test,
// since the constant is not entered in the statistics.
double LinearInterpolator::GetValueAtRowIndex(const DataColumnHolder*, int row, int) {
    return outputValues_.empty() ? constantValue_ : ValueAt(outputValues_, row);
}

double LinearInterpolator::GetMin(const DataColumnHolder*, int) const {
    return outputValues_.empty() ? constantValue_ : statistics_[0].GetMin();
}

double LinearInterpolator::GetMax(const DataColumnHolder*, int) const {
    return outputValues_.empty() ? constantValue_ : statistics_[0].GetMax();
}

// In a constant column every row holds the minimum, so row 0 serves as the answer.
int LinearInterpolator::GetRowAtMin(const DataColumnHolder*, int) const {
    return outputValues_.empty() ? 0 : statistics_[0].GetRowAtMin();
}

int LinearInterpolator::GetRowAtMax(const DataColumnHolder*, int) const {
    return outputValues_.empty() ? 0 : statistics_[0].GetRowAtMax();
}

double LinearInterpolator::GetAverage(const DataColumnHolder*, int) const {
    return outputValues_.empty() ? constantValue_ : statistics_[0].GetAverage();
}

}  // namespace Kinetra

#include "kavro/telemetry_data/TelemetryStream.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "kavro/telemetry_data/DataProfileManager.h"
#include "kavro/telemetry_data/KTException.h"
#include "kavro/telemetry_data/Trace.h"

namespace Kinetra {

namespace {

// Reserving is only a hint; a count read from a file cannot make it
// allocate more than this many rows up front.
constexpr int kMaxPreallocatedRows = 1 << 20;

}  // namespace

// ---- TimeRange

TelemetryStream::TimeRange::TimeRange(int firstRow, double firstTime, int lastRow, double lastTime)
    : firstRow_(firstRow),
      firstTime_(firstTime),
      lastRow_(lastRow),
      lastTime_(lastTime),
      duration_(lastTime - firstTime),
      step_(duration_ > 0 ? duration_ / (lastRow - firstRow + 1) : 0) {}

int TelemetryStream::TimeRange::LocateRowByTime(const TelemetryStream& stream, double time) const {
    if (time < firstTime_ || time > lastTime_) {
        return -1;
    }
    int row = firstRow_;
    const double guess = step_ > 0 ? std::round((time - firstTime_) / step_) : NAN;
    if (std::isfinite(guess)) {
        row = static_cast<int>(
            std::clamp(firstRow_ + guess, static_cast<double>(firstRow_), static_cast<double>(lastRow_)));
    }
    double gap = time - stream.TimeAt(row);
    if (gap > 0) {
        while (row < lastRow_ && std::fabs(time - stream.TimeAt(row + 1)) <= std::fabs(gap)) {
            ++row;
            gap = time - stream.TimeAt(row);
        }
    } else if (gap < 0) {
        while (row > firstRow_ && std::fabs(time - stream.TimeAt(row - 1)) <= std::fabs(gap)) {
            --row;
            gap = time - stream.TimeAt(row);
        }
    }
    return row;
}

bool TelemetryStream::CompareRowsByTime::operator()(const std::vector<double>& a, const std::vector<double>& b) const {
    const auto timeOf = [this](const std::vector<double>& row) {
        return timeColumnIndex_ >= 0 && static_cast<std::size_t>(timeColumnIndex_) < row.size()
                   ? row[static_cast<std::size_t>(timeColumnIndex_)]
                   : NAN;
    };
    return Earlier(timeOf(a), timeOf(b));
}

// ---- values

double TelemetryStream::GetInputValueAtRowIndex(int row, int inputColumn) const {
    return InputValue(row, inputColumn);
}

double TelemetryStream::GetRawDataValueAtRowIndex(int row, int column) const {
    if (row < 0 || column < 0 || row >= getRowCount() || column >= getColumnCount()) {
        return 0;
    }
    return dataColumns_[static_cast<std::size_t>(column)]->GetValueAtRowIndex(this, row);
}

double TelemetryStream::GetDataValueAtRowIndex(int row, int column) const {
    if (column == -1) {
        return 0;
    }
    const double value = GetRawDataValueAtRowIndex(row, column);
    return std::isfinite(value) ? value : 0;
}

// ---- rows

void TelemetryStream::CountRow(const double* values, std::size_t count) {
    for (std::size_t i = 0; i < dataColumns_.size() && i < count; ++i) {
        dataColumns_[i]->ValueAdded(values[i]);
    }
}

void TelemetryStream::RecountStatistics() {
    for (const auto& column : dataColumns_) {
        column->ResetStatistics();
    }
    for (std::size_t row = 0; row < rows_.size(); ++row) {
        CountRow(rows_.Row(row), rows_.Width(row));
    }
}

void TelemetryStream::AddDataRow(std::vector<double>& row) {
    rows_.Append(row.data(), row.size());
    CountRow(row.data(), row.size());
}

void TelemetryStream::AddDataRows(const double* values, std::size_t rows, std::size_t width) {
    if (rows == 0) {
        return;
    }
    rows_.AppendRows(values, rows, width);
    // Column by column: one call per column for all the rows.
    for (std::size_t i = 0; i < dataColumns_.size() && i < width; ++i) {
        dataColumns_[i]->ValuesAdded(values + i, rows, width);
    }
}

void TelemetryStream::PreAllocateRows(int n) {
    if (n > 0) {
        rows_.Reserve(static_cast<std::size_t>(std::min(n, kMaxPreallocatedRows)));
    }
}

void TelemetryStream::ClearRows() {
    rows_.Clear();
    RecountStatistics();
}

void TelemetryStream::DeleteRow(int index) {
    if (index < 0 || index >= getRowCount()) {
        return;
    }
    rows_.Erase(static_cast<std::size_t>(index));
    RecountStatistics();
}

void TelemetryStream::SetInputValueAtRowIndex(int row, int column, double value) {
    if (row < 0 || row >= getRowCount() || column < 0) {
        return;
    }
    const std::size_t at = static_cast<std::size_t>(row);
    if (static_cast<std::size_t>(column) < rows_.Width(at)) {
        rows_.MutableRow(at)[column] = value;
    }
}

void TelemetryStream::SortByTime() {
    // The rows' times as CompareRowsByTime reads them, then the rows in
    // their stable order.
    const std::size_t count = rows_.size();
    std::vector<double> times(count, NAN);
    if (timeColumnIndex_ >= 0) {
        const std::size_t column = static_cast<std::size_t>(timeColumnIndex_);
        for (std::size_t row = 0; row < count; ++row) {
            if (column < rows_.Width(row)) {
                times[row] = rows_.Row(row)[column];
            }
        }
    }
    std::vector<std::size_t> order(count);
    for (std::size_t row = 0; row < count; ++row) {
        order[row] = row;
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return CompareRowsByTime::Earlier(times[a], times[b]); });
    rows_.Reorder(order);
    while (!rows_.empty() && std::isnan(GetRawDataValueAtRowIndex(getRowCount() - 1, timeColumnIndex_))) {
        rows_.PopBack();
    }
    RecountStatistics();
}

// ---- time

double TelemetryStream::getStartTime() const {
    return TimeAt(0);
}

double TelemetryStream::getEndTime() const {
    return rows_.empty() ? 0 : TimeAt(getRowCount() - 1);
}

void TelemetryStream::InitializeTimeSpans() {
    timeRanges_.clear();
    const int count = getRowCount();
    const auto single = [&] {
        timeRanges_.clear();
        timeRanges_.push_back(std::make_shared<TimeRange>(0, TimeAt(0), count - 1, getEndTime()));
    };
    if (timeColumnIndex_ < 0 || count <= 99) {
        single();
        return;
    }
    std::vector<double> runningMax;
    runningMax.reserve(static_cast<std::size_t>(count));
    runningMax.push_back(TimeAt(0));
    for (int i = 1; i < count; ++i) {
        runningMax.push_back(std::max(runningMax.back(), TimeAt(i)));
    }
    const double threshold = 10 * (runningMax[count - 1] - TimeAt(0)) / count;
    int firstRow = 0;
    double firstTime = TimeAt(0);
    for (int i = 1; i < count; ++i) {
        if (runningMax[i] - runningMax[i - 1] >= threshold) {
            timeRanges_.push_back(std::make_shared<TimeRange>(firstRow, firstTime, i - 1, runningMax[i - 1]));
            if (static_cast<int>(timeRanges_.size()) == MAX_TIME_RANGES) {
                Trace::WriteLine("We've generated " + std::to_string(timeRanges_.size()) +
                                 " time ranges already, at row " + std::to_string(i) + " of " + std::to_string(count) +
                                 ". Giving up.");
                single();
                return;
            }
            firstRow = i;
            firstTime = runningMax[i];
        }
    }
    timeRanges_.push_back(std::make_shared<TimeRange>(firstRow, firstTime, count - 1, runningMax[count - 1]));
}

int TelemetryStream::GetRowIndexFromTime(double time) const {
    const int count = getRowCount();
    if (count == 0) {
        return 0;
    }
    if (time < TimeAt(0)) {
        return 0;
    }
    if (time > getEndTime()) {
        return count - 1;
    }
    for (std::size_t k = 0; k < timeRanges_.size(); ++k) {
        const TimeRange& range = *timeRanges_[k];
        if (range.getFirstTime() > time) {
            if (k == 0) {
                return 0;
            }
            const TimeRange& previous = *timeRanges_[k - 1];
            return range.getFirstTime() - time > time - previous.getLastTime() ? previous.getLastRow()
                                                                               : range.getFirstRow();
        }
        const int row = range.LocateRowByTime(*this, time);
        if (row != -1) {
            return row;
        }
    }
    return 0;
}

double TelemetryStream::GetVideoTimeValue(double videoTime) const {
    return std::max(std::min(videoTime + syncOffset_, getEndTime()), getStartTime());
}

// ---- columns

int TelemetryStream::GetMappedColumnIndex(const std::shared_ptr<const DataType>& dataType, int* priority) const {
    if (!dataType) {
        Trace::WriteLine("ERROR: GetMappedColumn was given a null dataType!");
        return -1;
    }
    int best = priority ? *priority : std::numeric_limits<int>::min();
    int found = -1;
    for (const auto& mapping : columnMappings_) {
        if (!dataType->IsEqual(mapping->getDataType())) {
            continue;
        }
        for (std::size_t i = 0; i < dataColumns_.size(); ++i) {
            if (mapping->getInputColumnMatcher()->Matches(dataColumns_[i]->getName())) {
                if (mapping->getPriority() > best) {
                    best = mapping->getPriority();
                    found = static_cast<int>(i);
                }
                break;
            }
        }
    }
    if (priority) {
        *priority = best;
    }
    return found;
}

void TelemetryStream::FindSpecialColumns() {
    const DataProfileManager& manager = DataProfileManager::getSingleton();
    const auto timeType = manager.getSpecialDataType(DataProfileManager::RUNNING_TIME_SECS_SPECIAL_DATA_TYPE);
    timeColumnIndex_ = GetMappedColumnIndex(timeType);
    timeInputIndex_ = -1;
    if (timeColumnIndex_ < 0) {
        throw KTException("No data column found mapped to the \"" +
                          (timeType ? timeType->getTag() : DataProfileManager::RUNNING_TIME_SECS_SPECIAL_DATA_TYPE) +
                          "\" data type.");
    }
    const auto* rawTime =
        dynamic_cast<const RawColumn*>(dataColumns_[static_cast<std::size_t>(timeColumnIndex_)].get());
    timeInputIndex_ = rawTime ? rawTime->getInputColumnIndex() : -1;
    dateColumnIndex_ = GetMappedColumnIndex(manager.getSpecialDataType(DataProfileManager::DATE_SPECIAL_DATA_TYPE));
    timeOfDayColumnIndex_ =
        GetMappedColumnIndex(manager.getSpecialDataType(DataProfileManager::TIME_OF_DAY_SPECIAL_DATA_TYPE));
}

void TelemetryStream::AddCalculatedColumns() {
    AppendCalculatedColumns(calculators_);
}

void TelemetryStream::InitializeCalculators() {
    for (const auto& calculator : calculators_) {
        calculator->Initialize(this);
    }
}

std::vector<std::string> TelemetryStream::getColumnNames() const {
    std::vector<std::string> names;
    for (const auto& column : dataColumns_) {
        names.push_back(column->getName());
    }
    return names;
}

std::shared_ptr<ColumnMapping> TelemetryStream::GetColumnMapping(const std::string& name) const {
    for (const auto& mapping : columnMappings_) {
        if (mapping->getInputColumnMatcher()->Matches(name)) {
            return mapping;
        }
    }
    return nullptr;
}

}  // namespace Kinetra

// One table of imported telemetry: rows of input values on one time column,
// raw and calculated columns, the profile's column mappings and calculators,
// runs of rows without a time gap (time ranges) for fast row look-up by
// time, and the stream's sync with the video.
//
// An importer fills a stream on its own thread; afterwards it is read-only
// apart from its sync values. No lock of its own.
#pragma once

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "kavro/telemetry_data/Calculator.h"
#include "kavro/telemetry_data/ColumnMapping.h"
#include "kavro/telemetry_data/DataColumnHolder.h"
#include "kavro/telemetry_data/DateTime.h"
#include "kavro/telemetry_data/RowBlocks.h"

namespace Kinetra {

class TelemetryStream : public DataColumnHolder {
public:
    // One run of rows without a time gap.
    class TimeRange {
    public:
        TimeRange(int firstRow, double firstTime, int lastRow, double lastTime);

        int getFirstRow() const { return firstRow_; }
        double getFirstTime() const { return firstTime_; }
        int getLastRow() const { return lastRow_; }
        double getLastTime() const { return lastTime_; }
        double getDuration() const { return duration_; }
        // Returns: duration / number of rows, or 0 for no duration.
        double getStep() const { return step_; }

        // Returns: the row of this range nearest to the time (a tie going on
        // in the direction of the walk), or -1 when the time lies outside
        // the range.
        int LocateRowByTime(const TelemetryStream& stream, double time) const;

    private:
        int firstRow_;
        double firstTime_;
        int lastRow_;
        double lastTime_;
        double duration_;
        double step_;
    };

    // Orders rows by their time; rows without a time come last.
    class CompareRowsByTime {
    public:
        explicit CompareRowsByTime(int timeColumnIndex) : timeColumnIndex_(timeColumnIndex) {}
        bool operator()(const std::vector<double>& a, const std::vector<double>& b) const;
        // The same order on two rows' times (NaN: no time).
        static bool Earlier(double a, double b) { return !std::isnan(a) && (std::isnan(b) || a < b); }

    private:
        int timeColumnIndex_;
    };

    // A stream that would need this many time ranges keeps a single one.
    static constexpr int MAX_TIME_RANGES = 100;

    TelemetryStream() = default;
    explicit TelemetryStream(const std::string& name) : name_(name) {}

    // Returns: the stored input value; 0 outside the stored rows.
    double GetInputValueAtRowIndex(int row, int inputColumn) const override;
    // Returns: the column's value, 0 for column -1 and for NaN or infinite
    // values.
    double GetDataValueAtRowIndex(int row, int column) const override;
    // Returns: the column's value; 0 for a row or column outside the table.
    double GetRawDataValueAtRowIndex(int row, int column) const override;
    int getRowCount() const override { return static_cast<int>(rows_.size()); }
    int getTimeColumnIndex() const override { return timeColumnIndex_; }

    // Appends a copy of the row and counts row[i] in column i's statistics.
    void AddDataRow(std::vector<double>& row);
    // Appends `rows` rows of `width` values, row r at values + r * width,
    // and counts them as AddDataRow does row by row.
    void AddDataRows(const double* values, size_t rows, size_t width);
    // Reserves room for up to n rows (a hint; very large counts are capped).
    void PreAllocateRows(int n);
    // Removes all rows, or one row; column statistics follow the rows kept.
    void ClearRows();
    void DeleteRow(int index);
    // Writes one stored input value (nothing outside the stored rows).
    void SetInputValueAtRowIndex(int row, int column, double value);

    // Sorts the rows by time and drops rows without a time at the end; the
    // column statistics are counted again over the sorted rows.
    void SortByTime();
    // Splits the rows into runs without a time gap.
    void InitializeTimeSpans();
    // Returns: the row nearest to a data time, always a row of the stream
    // (0 for an empty stream).
    int GetRowIndexFromTime(double time) const;
    // Returns: the column of the best mapping to the data type, or -1;
    // priority (when given) is the starting best and gets the best found.
    int GetMappedColumnIndex(const std::shared_ptr<const DataType>& dataType, int* priority = nullptr) const;
    // Finds the time, date and time-of-day columns; throws KTException when
    // no column is mapped to the running-time type.
    void FindSpecialColumns();
    // Appends the outputs of every calculator whose inputs are all columns.
    void AddCalculatedColumns();
    // Binds and computes every calculator, in order.
    void InitializeCalculators();

    // Returns: the time at a row, as GetDataValueAtRowIndex of the time
    // column gives it (0 outside the rows or without a time).
    double GetTimeAtRow(int row) const { return TimeAt(row); }
    // Returns: the time at row 0 / at the last row (0 for no rows).
    double getStartTime() const;
    double getEndTime() const;
    double getDuration() const { return getEndTime() - getStartTime(); }

    void Sync(double offset) {
        synced_ = true;
        syncOffset_ = offset;
    }
    void Unsync() { synced_ = false; }
    bool getSynced() const { return synced_; }
    void setSynced(bool synced) { synced_ = synced; }
    double getSyncOffset() const { return syncOffset_; }
    void setSyncOffset(double offset) { syncOffset_ = offset; }
    // Returns: videoTime + sync offset, limited to [start time, end time].
    double GetVideoTimeValue(double videoTime) const;
    // Returns: dataTime - sync offset.
    double GetVideoTimeFromData(double dataTime) const { return dataTime - syncOffset_; }

    const std::string& getName() const { return name_; }
    void setName(const std::string& name) { name_ = name; }
    // Returns: the columns' names in order.
    std::vector<std::string> getColumnNames() const;
    std::vector<std::shared_ptr<Calculator>>& getCalculators() { return calculators_; }
    std::vector<std::shared_ptr<ColumnMapping>>& getColumnMappings() { return columnMappings_; }
    const std::vector<std::shared_ptr<ColumnMapping>>& getColumnMappings() const { return columnMappings_; }
    // Returns: the first mapping whose matcher accepts the name, or null.
    std::shared_ptr<ColumnMapping> GetColumnMapping(const std::string& name) const;
    int getDateColumnIndex() const { return dateColumnIndex_; }
    int getTimeOfDayColumnIndex() const { return timeOfDayColumnIndex_; }
    const std::shared_ptr<DateTime>& getDataStartTime() const { return dataStartTime_; }
    void setDataStartTime(const std::shared_ptr<DateTime>& time) { dataStartTime_ = time; }
    double getRawStartTime() const { return rawStartTime_; }
    double getRawEndTime() const { return rawEndTime_; }
    double getStartTrim() const { return startTrim_; }
    void setStartTrim(double trim) { startTrim_ = trim; }
    double getEndTrim() const { return endTrim_; }
    void setEndTrim(double trim) { endTrim_ = trim; }
    void ApplyTrim() {}
    const std::vector<std::shared_ptr<TimeRange>>& getTimeRanges() const { return timeRanges_; }

private:
    // The time of a row (0 when it has none). A raw time column is read
    // straight from the stored rows, as its column would read it.
    // Inlined: the time spans and lookups read it for every row.
    [[gnu::always_inline]] double TimeAt(int row) const {
        if (timeInputIndex_ < 0) {
            return GetDataValueAtRowIndex(row, timeColumnIndex_);
        }
        const double value = InputValue(row, timeInputIndex_);
        return row >= 0 && static_cast<size_t>(row) < rows_.size() && std::isfinite(value) ? value : 0;
    }
    // GetInputValueAtRowIndex without the virtual call.
    [[gnu::always_inline]] double InputValue(int row, int inputColumn) const {
        if (row < 0 || static_cast<size_t>(row) >= rows_.size()) {
            return 0;
        }
        const size_t at = static_cast<size_t>(row);
        if (inputColumn < 0 || static_cast<size_t>(inputColumn) >= rows_.Width(at)) {
            return 0;
        }
        return rows_.Row(at)[inputColumn];
    }
    // Counts every stored row in the column statistics again.
    void RecountStatistics();
    void CountRow(const double* values, size_t count);

    std::string name_;
    RowBlocks rows_;
    std::vector<std::shared_ptr<Calculator>> calculators_;
    std::vector<std::shared_ptr<ColumnMapping>> columnMappings_;
    int timeColumnIndex_ = -1;
    int timeInputIndex_ = -1;  // the raw time column's input index, or -1
    int dateColumnIndex_ = -1;
    int timeOfDayColumnIndex_ = -1;
    bool synced_ = true;
    double syncOffset_ = 0;
    std::shared_ptr<DateTime> dataStartTime_;
    double rawStartTime_ = std::numeric_limits<double>::quiet_NaN();
    double rawEndTime_ = std::numeric_limits<double>::quiet_NaN();
    double startTrim_ = 0;
    double endTrim_ = 0;
    std::vector<std::shared_ptr<TimeRange>> timeRanges_;
};

}  // namespace Kinetra

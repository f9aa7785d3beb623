// The telemetry of one overlay: the data files (importers with their
// streams), the collection-level calculated columns, one time base of rows
// at a fixed sample interval from time 0, the play position and the sync with
// the video. Values are read at rows or at the play time, with linear
// interpolation between rows; nothing is resampled in advance.
//
// Column index space: 0 is "GlobalTime"; 1..N the calculated columns;
// 10000 x (k + 1) + j raw column j of importer k (its streams' columns one
// after the other); anything else names no column.
//
// Held by std::shared_ptr; not safe for concurrent use (callers serialise
// every call); takes no lock.
#pragma once

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "kavro/telemetry_data/Calculator.h"
#include "kavro/telemetry_data/ColumnMapping.h"
#include "kavro/telemetry_data/DataColumnHolder.h"
#include "kavro/telemetry_data/DateTime.h"
#include "kavro/telemetry_data/Importer.h"
#include "kavro/telemetry_data/Point.h"

namespace Kinetra {

class TelemetryCollection {
public:
    virtual ~TelemetryCollection() = default;

    // Not available on a collection: both throw KTException.
    virtual double GetCurrentInputValue(int column) = 0;
    virtual double GetInputValueAtRowIndex(int row, int column) const = 0;
    // Returns: the column's value at the play time (interpolated except for
    // angles, lap numbers and a lap clock that restarts); 0 for no column.
    virtual double GetCurrentDataValue(int column) = 0;
    virtual double GetDataValueAtRowIndex(int row, int column) const = 0;
    virtual double GetRawDataValueAtRowIndex(int row, int column) const = 0;
    virtual int GetColumnIndex(const std::string& name) const = 0;
    virtual int getRowCount() const = 0;
    // Recomputes the time range, calculated columns and special columns.
    // Throws KTException when the rows would pass MAX_ROW_COUNT.
    virtual void DataChanged() = 0;
    virtual int getCurrentRow() const = 0;
    virtual void setCurrentRow(int row) = 0;
    virtual std::string getColumnName(int column) const = 0;
    // Returns: the calendar time of the play position.
    virtual std::shared_ptr<DateTime> GetCurrentDateTime(bool toLocal) = 0;
    virtual void AddImporter(const std::shared_ptr<Importer>& importer) = 0;
    virtual int GetMappedColumnIndex(const std::shared_ptr<const DataType>& dataType, bool excludeLapRelated) const = 0;
    virtual void Sync(double offset) = 0;
    virtual void Unsync() = 0;
    virtual double GetVideoTimeValue(double videoTime) const = 0;
    virtual double GetVideoTimeFromData(double dataTime) const = 0;
    virtual int GetClosestRowIndexForMonotonicColumn(double value, int column, int firstRow, int lastRow) const = 0;
    virtual int GetRowIndexFromTime(double time) const = 0;
    virtual int FastFindClosestRow(int firstRow, int lastRow, double x, double y, int& scanned) const = 0;
    virtual int FindClosestRow(int firstRow, int lastRow, double x, double y) const = 0;
    virtual double GetMinDataValue(int column) const = 0;
    virtual double GetMaxDataValue(int column) const = 0;
    virtual int GetRowAtMax(int column) const = 0;
    virtual int GetRowAtMin(int column) const = 0;
    virtual double GetAverageDataValue(int column) const = 0;
    virtual bool GetSourceStream(int column, std::shared_ptr<Importer>& importer,
                                 std::shared_ptr<TelemetryStream>& stream, int& localColumn) const = 0;
    virtual std::vector<std::string> getColumnNames() const = 0;
    virtual std::vector<std::shared_ptr<Calculator>>& getCalculators() = 0;
    virtual double getCurrentTime() const = 0;
    // Clamps the time to the range and moves the current row with it.
    virtual void setCurrentTime(double time) = 0;
    virtual std::shared_ptr<Point> getCurrentPosition() = 0;
    virtual std::shared_ptr<Point> getCurrentWorldPosition() = 0;
    virtual double getStartTime() const = 0;
    virtual double getEndTime() const = 0;
    virtual double getDuration() const = 0;
    virtual std::vector<std::shared_ptr<ColumnMapping>>& getColumnMappings() = 0;
    virtual bool getSynced() const = 0;
    virtual void setSynced(bool synced) = 0;
    virtual double getSyncOffset() const = 0;
    virtual void setSyncOffset(double offset) = 0;
    // Returns: the sync offset lining the video up with the data by calendar
    // time, or -1 when they do not overlap.
    virtual double calculateSyncOffset(const std::shared_ptr<DateTime>& videoEnd, double videoDuration) = 0;
    virtual bool getHasGpsXYData() const = 0;
    virtual std::shared_ptr<DateTime> getDataStartTime() const = 0;
    virtual int getImporterCount() const = 0;
    virtual void RemoveImporterAt(int index) = 0;
    virtual std::shared_ptr<Importer> GetImporterAt(int index) = 0;
    virtual double GetImporterTimeAt(int index) const = 0;
    virtual void SetImporterTimeAt(int index, double time) = 0;
    virtual void Clear() = 0;
    virtual double getRowSampleInterval() const = 0;
    // Refuses (KTException) a value that is not a positive finite number.
    virtual void setRowSampleInterval(double interval) = 0;
};

class TelemetryCollectionImpl : public DataColumnHolder, public TelemetryCollection {
public:
    static constexpr double DEFAULT_ROW_SAMPLE_INTERVAL = 0.1;
    static constexpr int MAX_DATA_COLUMNS_PER_IMPORTER = 10000;
    // The most rows a collection accepts (about 58 days at 0.1 s); beyond
    // it DataChanged throws, since per-row calculators keep one value a row.
    static constexpr int MAX_ROW_COUNT = 50000000;
    static const std::string TIME_COLUMN_NAME;

    TelemetryCollectionImpl() = default;

    double GetCurrentInputValue(int column) override;
    double GetInputValueAtRowIndex(int row, int column) const override;
    double GetCurrentDataValue(int column) override;
    double GetDataValueAtRowIndex(int row, int column) const override;
    double GetRawDataValueAtRowIndex(int row, int column) const override;
    int GetColumnIndex(const std::string& name) const override;
    int getRowCount() const override;
    int getTimeColumnIndex() const override { return 0; }
    void DataChanged() override;
    int getCurrentRow() const override { return currentRow_; }
    void setCurrentRow(int row) override { currentRow_ = row; }
    std::string getColumnName(int column) const override;
    std::shared_ptr<DateTime> GetCurrentDateTime(bool toLocal) override;
    void AddImporter(const std::shared_ptr<Importer>& importer) override;
    int GetMappedColumnIndex(const std::shared_ptr<const DataType>& dataType, bool excludeLapRelated) const override;
    void Sync(double offset) override {
        synced_ = true;
        syncOffset_ = offset;
    }
    void Unsync() override { synced_ = false; }
    double GetVideoTimeValue(double videoTime) const override;
    double GetVideoTimeFromData(double dataTime) const override { return dataTime - syncOffset_; }
    int GetClosestRowIndexForMonotonicColumn(double value, int column, int firstRow, int lastRow) const override;
    int GetRowIndexFromTime(double time) const override;
    int FastFindClosestRow(int firstRow, int lastRow, double x, double y, int& scanned) const override;
    int FindClosestRow(int firstRow, int lastRow, double x, double y) const override;
    double GetMinDataValue(int column) const override;
    double GetMaxDataValue(int column) const override;
    int GetRowAtMax(int column) const override;
    int GetRowAtMin(int column) const override;
    double GetAverageDataValue(int column) const override;
    bool GetSourceStream(int column, std::shared_ptr<Importer>& importer, std::shared_ptr<TelemetryStream>& stream,
                         int& localColumn) const override;
    std::vector<std::string> getColumnNames() const override;
    std::vector<std::shared_ptr<Calculator>>& getCalculators() override { return calculators_; }
    double getCurrentTime() const override { return currentTime_; }
    void setCurrentTime(double time) override;
    std::shared_ptr<Point> getCurrentPosition() override;
    std::shared_ptr<Point> getCurrentWorldPosition() override { return getCurrentPosition(); }
    double getStartTime() const override { return startTime_; }
    double getEndTime() const override { return endTime_; }
    double getDuration() const override { return endTime_ - startTime_; }
    std::vector<std::shared_ptr<ColumnMapping>>& getColumnMappings() override { return columnMappings_; }
    bool getSynced() const override { return synced_; }
    void setSynced(bool synced) override { synced_ = synced; }
    double getSyncOffset() const override { return syncOffset_; }
    void setSyncOffset(double offset) override { syncOffset_ = offset; }
    double calculateSyncOffset(const std::shared_ptr<DateTime>& videoEnd, double videoDuration) override;
    bool getHasGpsXYData() const override { return gpsXColumn_ >= 0 && gpsYColumn_ >= 0; }
    std::shared_ptr<DateTime> getDataStartTime() const override;
    int getImporterCount() const override { return static_cast<int>(importers_.size()); }
    void RemoveImporterAt(int index) override;
    std::shared_ptr<Importer> GetImporterAt(int index) override { return importers_.at(index); }
    double GetImporterTimeAt(int index) const override { return importerTimes_.at(index); }
    void SetImporterTimeAt(int index, double time) override { importerTimes_.at(index) = time; }
    void Clear() override;
    double getRowSampleInterval() const override { return rowSampleInterval_; }
    void setRowSampleInterval(double interval) override;

    double getRawStartTime() const { return startTime_; }
    double getRawEndTime() const { return endTime_; }
    double getStartTrim() const { return startTrim_; }
    void setStartTrim(double trim) { startTrim_ = trim; }
    double getEndTrim() const { return endTrim_; }
    void setEndTrim(double trim) { endTrim_ = trim; }

    int getGpsXColumnIndex() const { return gpsXColumn_; }
    int getGpsYColumnIndex() const { return gpsYColumn_; }
    int getLatitudeColumnIndex() const { return latitudeColumn_; }
    int getLongitudeColumnIndex() const { return longitudeColumn_; }
    int getHeadingColumnIndex() const { return headingColumn_; }
    int getLeanAngleColumnIndex() const { return leanAngleColumn_; }
    int getMaxTurnLeanAngleColumnIndex() const { return maxTurnLeanAngleColumn_; }
    int getLatGColumnIndex() const { return latGColumn_; }
    int getSpeedMetersPerSecondColumnIndex() const { return speedColumn_; }
    int getAccelGColumnIndex() const { return accelGColumn_; }
    int getLapIndicatorColumnIndex() const { return lapIndicatorColumn_; }
    int getLapRunningTimeColumnIndex() const { return lapRunningTimeColumn_; }
    int getDistanceColumnIndex() const { return distanceColumn_; }
    int getDateColumnIndex() const { return dateColumn_; }
    int getTimeOfDayColumnIndex() const { return timeOfDayColumn_; }
    // Returns: whether the column is one of the lap-related columns at the
    // end of the calculated ones.
    bool IsLapRelatedColumn(int column) const;

private:
    // Decodes a raw column without touching reference counts: the stream, its
    // importer (through importerIndex) and the local column; null for none.
    const std::shared_ptr<TelemetryStream>* DecodeRawColumn(int column, int& importerIndex, int& localColumn) const;
    // The calculated column at index 1..N, or null.
    DataColumn* CalculatedAt(int column) const;
    bool IsInterpolated(int column) const;
    double RawValueAt(int column, double time) const;
    // A row of a raw column's stream turned into a collection row.
    int CollectionRowOfStreamRow(int column, int streamRow) const;

    std::vector<std::shared_ptr<Importer>> importers_;
    std::vector<double> importerTimes_;
    std::vector<std::shared_ptr<Calculator>> calculators_;
    std::vector<std::shared_ptr<ColumnMapping>> columnMappings_;
    double rowSampleInterval_ = DEFAULT_ROW_SAMPLE_INTERVAL;
    int gpsXColumn_ = -1;
    int gpsYColumn_ = -1;
    int latitudeColumn_ = -1;
    int longitudeColumn_ = -1;
    int headingColumn_ = -1;
    int leanAngleColumn_ = -1;
    int maxTurnLeanAngleColumn_ = -1;
    int latGColumn_ = -1;
    int speedColumn_ = -1;
    int accelGColumn_ = -1;
    int lapIndicatorColumn_ = -1;
    int lapRunningTimeColumn_ = -1;
    int distanceColumn_ = -1;
    int dateColumn_ = -1;
    int timeOfDayColumn_ = -1;
    double currentTime_ = 0;
    int currentRow_ = 0;
    bool synced_ = true;
    double syncOffset_ = 0;
    double startTrim_ = std::numeric_limits<double>::quiet_NaN();
    double endTrim_ = std::numeric_limits<double>::quiet_NaN();
    double startTime_ = 0;
    double endTime_ = 0;
    // How many of the calculated columns, at the end of the list, are the
    // lap-related ones.
    int lapColumnCount_ = 0;
};

}  // namespace Kinetra

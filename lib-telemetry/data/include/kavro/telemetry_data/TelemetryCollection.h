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

class LapInfoCalculator;

class TelemetryCollection {
public:
    // A point on the course placed by the user; it cuts every lap into one
    // more segment. Holds, per lap, the row nearest to the point.
    class SplitElement {
    public:
        SplitElement() = default;
        SplitElement(const SplitElement&) = default;
        SplitElement& operator=(const SplitElement&) = default;

        const std::string& getSplitName() const { return name_; }
        void setSplitName(const std::string& name) { name_ = name; }
        double getX() const { return x_; }
        void setX(double x) { x_ = x; }
        double getY() const { return y_; }
        void setY(double y) { y_ = y; }
        // Entry L is the row of lap L nearest to the point.
        std::vector<int>& getOffsets() { return offsets_; }
        const std::vector<int>& getOffsets() const { return offsets_; }
        int getSplitNumber() const { return number_; }
        void setSplitNumber(int number) { number_ = number; }
        // Returns: "SP<number> [<name>]".
        std::string getSplitTag() const;
        // Returns: whether both points are exactly the same.
        bool EqualTo(const SplitElement& other) const { return x_ == other.x_ && y_ == other.y_; }
        // Adds the attributes "name", "number", "x" and "y" to the node.
        void Serialize(const std::shared_ptr<pugi::xml_document>& document, const pugi::xml_node& node) const;
        // Reads the four attributes back; a missing one throws KTException.
        void DeSerialize(const pugi::xpath_node& node);

    private:
        std::string name_;
        double x_ = 0;
        double y_ = 0;
        std::vector<int> offsets_;
        int number_ = 0;
    };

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

    // ---- laps (0-based). Lap offsets: entry i is the first row of lap i,
    // the last entry the end row of the last lap.
    // Returns: entry 0 <= row < last entry.
    virtual bool IsRowIndexInLegalLapRange(int row) const = 0;
    virtual int GetLastRowInLegalLapRange() const = 0;
    virtual int GetLapNumberAtRowIndex(int row) const = 0;
    // Returns: the time into its lap at the row; 0 outside the laps.
    virtual double GetLapTimeAtRowIndex(int row) const = 0;
    // Returns: the distance into its lap at the row; 0 without a distance
    // column or outside the laps.
    virtual double GetLapDistanceAtRowIndex(int row) const = 0;
    // Same-position searches: the row of the fastest lap (so far) nearest to
    // the current position, or to a world position (x, y). Each keeps a memo.
    virtual int GetFastestLapSamePosRow() = 0;
    virtual int GetFastestLapSamePosRow(double x, double y) = 0;
    virtual double GetValueFromFastestLapSamePos(int column) = 0;
    virtual double GetValueFromFastestLapSamePos(double x, double y, int column) = 0;
    virtual int GetFastestLapSoFarSamePosRow() = 0;
    virtual int GetFastestLapSoFarSamePosRow(double x, double y) = 0;
    virtual double GetValueFromFastestLapSoFarSamePos(double x, double y, int column) = 0;
    virtual int GetMappedColumnIndex(const std::shared_ptr<const DataType>& dataType, bool excludeLapRelated) const = 0;
    // ---- splits
    virtual bool HasASplitAtSamePointAs(const std::shared_ptr<SplitElement>& split) const = 0;
    virtual void RemoveSplit(const std::shared_ptr<SplitElement>& split) = 0;
    // The position must exist.
    virtual void RemoveSplitAt(int position) = 0;
    // Computes the split's rows per lap and inserts it in course order.
    virtual void AddSplit(const std::shared_ptr<SplitElement>& split) = 0;
    // Rebuilds the laps, lap times, fastest lap, split rows and the current
    // lap from the course settings and the lap columns.
    virtual void InitializeLapOffsets() = 0;
    virtual int GetLapRowCount(int lap) const = 0;
    // Returns: the lap's first row; the last row (traced) for no such lap.
    virtual int GetLapOffset(int lap) const = 0;
    // Returns: the lap's time in seconds; 0 for no such lap.
    virtual double GetLapTime(int lap) const = 0;
    // Copies another collection's course (closed or open, its points).
    virtual void SetClosedCourse(const TelemetryCollection* other) = 0;
    virtual void SetOpenCourseStart() = 0;
    virtual void SetOpenCourseStart(const std::shared_ptr<Point>& point) = 0;
    virtual void SetOpenCourseFinish() = 0;
    virtual void SetOpenCourseFinish(const std::shared_ptr<Point>& point) = 0;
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
    // Returns: the current position relative to the lap start, the form
    // that GetFastestLapSamePosRow(x, y) takes.
    virtual std::shared_ptr<Point> getCurrentWorldPosition() = 0;
    virtual int getCurrentLap() const = 0;
    virtual double getCurrentLapStartTime() const = 0;
    virtual double getCurrentLapTime() = 0;
    virtual double getCurrentLapDistance() = 0;
    virtual double getPreviousLapTime() const = 0;
    virtual int getFastestLap() const = 0;
    virtual double getFastestLapTime() const = 0;
    virtual int getFastestLapSoFar() const = 0;
    virtual double getFastestLapSoFarTime() const = 0;
    virtual int getFastestLapSamePosRow() = 0;
    virtual int getFastestLapSoFarSamePosRow() = 0;
    virtual double getFastestLapSamePosTimeDiff() = 0;
    virtual double getFastestLapSoFarSamePosTimeDiff() = 0;
    virtual double getStartTime() const = 0;
    virtual double getEndTime() const = 0;
    virtual double getDuration() const = 0;
    virtual std::vector<std::shared_ptr<ColumnMapping>>& getColumnMappings() = 0;
    virtual bool getStartFinishSetInUI() const = 0;
    virtual void setStartFinishSetInUI(bool set) = 0;
    virtual const std::shared_ptr<Point>& getLapStart() const = 0;
    virtual void setLapStart(const std::shared_ptr<Point>& point) = 0;
    virtual const std::shared_ptr<Point>& getLapEnd() const = 0;
    virtual void setLapEnd(const std::shared_ptr<Point>& point) = 0;
    virtual bool getSynced() const = 0;
    virtual void setSynced(bool synced) = 0;
    virtual double getSyncOffset() const = 0;
    virtual void setSyncOffset(double offset) = 0;
    // Returns: the sync offset lining the video up with the data by calendar
    // time, or -1 when they do not overlap.
    virtual double calculateSyncOffset(const std::shared_ptr<DateTime>& videoEnd, double videoDuration) = 0;
    virtual std::vector<std::shared_ptr<SplitElement>>& getSplitList() = 0;
    virtual bool getClosedCourse() const = 0;
    // Switching to an open course also places its start and finish on the
    // first and last row and marks the start/finish as set in the UI.
    virtual void setClosedCourse(bool closed) = 0;
    virtual int getOpenCourseStartOffset() const = 0;
    virtual void setOpenCourseStartOffset(int row) = 0;
    virtual int getOpenCourseFinishOffset() const = 0;
    virtual void setOpenCourseFinishOffset(int row) = 0;
    // Returns: whether the data's mean position lies on a known race track,
    // with that track's start and end (GPS X/Y feet) and closed flag.
    virtual bool getAtKnownRaceTrack(Point& start, Point& end, bool& closed) const = 0;
    // Returns: the lap count; -1 before the laps were first built.
    virtual int getLapCount() const = 0;
    virtual int getLapsRemaining() const = 0;
    virtual int getTimeColumnIndex() const = 0;
    virtual int getGpsXColumnIndex() const = 0;
    virtual int getGpsYColumnIndex() const = 0;
    virtual int getLatitudeColumnIndex() const = 0;
    virtual int getLongitudeColumnIndex() const = 0;
    virtual int getHeadingColumnIndex() const = 0;
    virtual int getLeanAngleColumnIndex() const = 0;
    virtual int getMaxTurnLeanAngleColumnIndex() const = 0;
    virtual int getLatGColumnIndex() const = 0;
    virtual int getAccelGColumnIndex() const = 0;
    virtual int getLapIndicatorColumnIndex() const = 0;
    virtual int getLapRunningTimeColumnIndex() const = 0;
    virtual int getDistanceColumnIndex() const = 0;
    virtual int getDateColumnIndex() const = 0;
    virtual int getTimeOfDayColumnIndex() const = 0;
    virtual int getSpeedMetersPerSecondColumnIndex() const = 0;
    virtual bool getHasGpsXYData() const = 0;
    virtual int getLapToDraw() const = 0;
    virtual void setLapToDraw(int lap) = 0;
    virtual double getStartFinishDistanceThreshold() const = 0;
    virtual void setStartFinishDistanceThreshold(double feet) = 0;
    virtual bool getShowDistanceThreshold() const = 0;
    virtual void setShowDistanceThreshold(bool show) = 0;
    virtual bool getIgnoreFirstLap() const = 0;
    virtual void setIgnoreFirstLap(bool ignore) = 0;
    virtual bool getIgnoreLastLap() const = 0;
    virtual void setIgnoreLastLap(bool ignore) = 0;
    virtual double getLapTimeHoldSecs() const = 0;
    virtual void setLapTimeHoldSecs(double seconds) = 0;

    // ---- segments: with S splits every lap has S + 1 segments.
    virtual int getTotalSegmentCount() const = 0;
    virtual int getCurrentSegment() const = 0;
    virtual int getSegmentsRemaining() const = 0;
    virtual double getCurrentSegmentTime() const = 0;
    virtual double getPreviousSegmentTime() const = 0;
    virtual double getSameSegmentFastestLapTime() const = 0;
    virtual double getSameSegmentFastestLapSamePosTimeDiff() = 0;
    virtual double getSameSegmentFastestLapSoFarTime() const = 0;
    virtual double getSameSegmentFastestLapSoFarSamePosTimeDiff() = 0;
    virtual double getSameSegmentFastestTime() const = 0;
    virtual int getSameSegmentFastestLap() const = 0;
    virtual double getSameSegmentFastestSamePosTimeDiff() = 0;
    virtual double getSameSegmentFastestSoFarTime() const = 0;
    virtual int getSameSegmentFastestSoFarLap() const = 0;
    virtual double getSameSegmentFastestSoFarSamePosTimeDiff() = 0;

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

    TelemetryCollectionImpl();
    // A copy of another collection: its settings, course and laps, and its
    // data files loaded again through the profile manager's cache (shared
    // importers, one more use each). A deep copy clones the calculators and
    // copies the mappings and splits, then rebuilds and binds its calculated
    // columns; a shallow copy shares the calculators, mappings, splits and
    // calculated columns and clones the lap-information calculator. A file
    // loaded through a handle (no source name) shares the source's importer
    // and importer time. DataChanged is not called. Throws what the manager
    // throws; the files loaded before the failure are given back.
    TelemetryCollectionImpl(const std::shared_ptr<TelemetryCollection>& source, bool deep);
    // Gives every data file back to the profile manager's cache; a failure
    // is traced and the next file follows.
    ~TelemetryCollectionImpl() override;
    TelemetryCollectionImpl(const TelemetryCollectionImpl&) = delete;
    TelemetryCollectionImpl& operator=(const TelemetryCollectionImpl&) = delete;

    // Writes the table as CSV: a header of the column names (commas turned
    // into spaces), then the first rowCount rows (-1: all; more than there
    // are: all), each column's own values in fixed notation with six
    // decimals, C locale. Leaves the current row at the last row written. A
    // file that cannot be opened writes nothing (the writer traces it).
    void WriteToCsvFile(const std::string& path, int rowCount);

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
    // Also moves the current lap and segment.
    void setCurrentRow(int row) override;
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
    std::shared_ptr<Point> getCurrentWorldPosition() override;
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

    int getGpsXColumnIndex() const override { return gpsXColumn_; }
    int getGpsYColumnIndex() const override { return gpsYColumn_; }
    int getLatitudeColumnIndex() const override { return latitudeColumn_; }
    int getLongitudeColumnIndex() const override { return longitudeColumn_; }
    int getHeadingColumnIndex() const override { return headingColumn_; }
    int getLeanAngleColumnIndex() const override { return leanAngleColumn_; }
    int getMaxTurnLeanAngleColumnIndex() const override { return maxTurnLeanAngleColumn_; }
    int getLatGColumnIndex() const override { return latGColumn_; }
    int getSpeedMetersPerSecondColumnIndex() const override { return speedColumn_; }
    int getAccelGColumnIndex() const override { return accelGColumn_; }
    int getLapIndicatorColumnIndex() const override { return lapIndicatorColumn_; }
    int getLapRunningTimeColumnIndex() const override { return lapRunningTimeColumn_; }
    int getDistanceColumnIndex() const override { return distanceColumn_; }
    int getDateColumnIndex() const override { return dateColumn_; }
    int getTimeOfDayColumnIndex() const override { return timeOfDayColumn_; }
    // Returns: whether the column is one of the lap-related columns at the
    // end of the calculated ones.
    bool IsLapRelatedColumn(int column) const;

    // ---- laps, segments and splits
    static constexpr double DEFAULT_START_FINISH_DISTANCE_THRESHOLD = 40.0;
    static constexpr bool DEFAULT_SHOW_DISTANCE_THRESHOLD = true;
    static constexpr bool DEFAULT_IGNORE_FIRST_LAP = true;
    static constexpr bool DEFAULT_IGNORE_LAST_LAP = true;
    static constexpr double DEFAULT_LAP_HOLD_TIME = 5.0;

    bool IsRowIndexInLegalLapRange(int row) const override;
    int GetLastRowInLegalLapRange() const override;
    int GetLapNumberAtRowIndex(int row) const override;
    double GetLapTimeAtRowIndex(int row) const override;
    double GetLapDistanceAtRowIndex(int row) const override;
    int GetFastestLapSamePosRow() override;
    int GetFastestLapSamePosRow(double x, double y) override;
    double GetValueFromFastestLapSamePos(int column) override;
    double GetValueFromFastestLapSamePos(double x, double y, int column) override;
    int GetFastestLapSoFarSamePosRow() override;
    int GetFastestLapSoFarSamePosRow(double x, double y) override;
    double GetValueFromFastestLapSoFarSamePos(double x, double y, int column) override;
    bool HasASplitAtSamePointAs(const std::shared_ptr<SplitElement>& split) const override;
    void RemoveSplit(const std::shared_ptr<SplitElement>& split) override;
    void RemoveSplitAt(int position) override;
    void AddSplit(const std::shared_ptr<SplitElement>& split) override;
    void InitializeLapOffsets() override;
    int GetLapRowCount(int lap) const override { return GetLapOffset(lap + 1) - GetLapOffset(lap); }
    int GetLapOffset(int lap) const override;
    double GetLapTime(int lap) const override;
    const std::vector<int>& getLapOffsets() const { return lapOffsets_; }
    void SetClosedCourse(const TelemetryCollection* other) override;
    void SetOpenCourseStart() override;
    void SetOpenCourseStart(const std::shared_ptr<Point>& point) override;
    void SetOpenCourseFinish() override;
    void SetOpenCourseFinish(const std::shared_ptr<Point>& point) override;

    int getCurrentLap() const override { return currentLap_; }
    double getCurrentLapStartTime() const override;
    double getCurrentLapTime() override;
    double getCurrentLapDistance() override;
    double getPreviousLapTime() const override;
    int getFastestLap() const override { return fastestLap_; }
    double getFastestLapTime() const override;
    int getFastestLapSoFar() const override;
    double getFastestLapSoFarTime() const override;
    int getFastestLapSamePosRow() override;
    int getFastestLapSoFarSamePosRow() override;
    double getFastestLapSamePosTimeDiff() override;
    double getFastestLapSoFarSamePosTimeDiff() override;

    bool getStartFinishSetInUI() const override { return startFinishSetInUI_; }
    void setStartFinishSetInUI(bool set) override { startFinishSetInUI_ = set; }
    const std::shared_ptr<Point>& getLapStart() const override { return lapStart_; }
    void setLapStart(const std::shared_ptr<Point>& point) override { lapStart_ = point; }
    const std::shared_ptr<Point>& getLapEnd() const override { return lapEnd_; }
    void setLapEnd(const std::shared_ptr<Point>& point) override { lapEnd_ = point; }
    std::vector<std::shared_ptr<SplitElement>>& getSplitList() override { return splits_; }
    bool getClosedCourse() const override { return closedCourse_; }
    void setClosedCourse(bool closed) override;
    int getOpenCourseStartOffset() const override { return openCourseStartOffset_; }
    void setOpenCourseStartOffset(int row) override { openCourseStartOffset_ = row; }
    int getOpenCourseFinishOffset() const override { return openCourseFinishOffset_; }
    void setOpenCourseFinishOffset(int row) override { openCourseFinishOffset_ = row; }
    bool getAtKnownRaceTrack(Point& start, Point& end, bool& closed) const override;
    int getLapCount() const override { return static_cast<int>(lapOffsets_.size()) - 1; }
    int getLapsRemaining() const override;
    int getLapToDraw() const override { return lapToDraw_; }
    void setLapToDraw(int lap) override { lapToDraw_ = lap; }
    double getStartFinishDistanceThreshold() const override { return startFinishDistanceThreshold_; }
    void setStartFinishDistanceThreshold(double feet) override { startFinishDistanceThreshold_ = feet; }
    bool getShowDistanceThreshold() const override { return showDistanceThreshold_; }
    void setShowDistanceThreshold(bool show) override { showDistanceThreshold_ = show; }
    bool getIgnoreFirstLap() const override { return ignoreFirstLap_; }
    void setIgnoreFirstLap(bool ignore) override { ignoreFirstLap_ = ignore; }
    bool getIgnoreLastLap() const override { return ignoreLastLap_; }
    void setIgnoreLastLap(bool ignore) override { ignoreLastLap_ = ignore; }
    double getLapTimeHoldSecs() const override { return lapTimeHoldSecs_; }
    void setLapTimeHoldSecs(double seconds) override { lapTimeHoldSecs_ = seconds; }

    int getTotalSegmentCount() const override { return static_cast<int>(splits_.size()) + 1; }
    int getCurrentSegment() const override { return currentSegment_; }
    int getSegmentsRemaining() const override;
    double getCurrentSegmentTime() const override;
    double getPreviousSegmentTime() const override;
    double getSameSegmentFastestLapTime() const override;
    double getSameSegmentFastestLapSamePosTimeDiff() override;
    double getSameSegmentFastestLapSoFarTime() const override;
    double getSameSegmentFastestLapSoFarSamePosTimeDiff() override;
    double getSameSegmentFastestTime() const override;
    int getSameSegmentFastestLap() const override;
    double getSameSegmentFastestSamePosTimeDiff() override;
    double getSameSegmentFastestSoFarTime() const override;
    int getSameSegmentFastestSoFarLap() const override;
    double getSameSegmentFastestSoFarSamePosTimeDiff() override;

private:
    // The calculated columns: every calculator's outputs whose inputs
    // resolve, then the lap-related ones.
    void RebuildCalculatedColumns();
    // Returns: the column indices in the order of getColumnNames.
    std::vector<int> ColumnIndices() const;
    // Decodes a raw column without touching reference counts: the stream, its
    // importer (through importerIndex) and the local column; null for none.
    const std::shared_ptr<TelemetryStream>* DecodeRawColumn(int column, int& importerIndex, int& localColumn) const;
    // The calculated column at index 1..N, or null.
    DataColumn* CalculatedAt(int column) const;
    bool IsInterpolated(int column) const;
    double RawValueAt(int column, double time) const;
    // A row of a raw column's stream turned into a collection row.
    int CollectionRowOfStreamRow(int column, int streamRow) const;
    // Whether a column restarts from time to time (lap clock, distance) and
    // so is never blended across a drop.
    bool IsRestartingColumn(int column) const;

    // Lap helpers (Laps.cpp). Rows are clamped into [0, row count).
    int ClampRow(int row) const;
    double TimeAt(int row) const;
    Point PositionAt(int row) const;
    bool InLapClockMode() const;
    void ScanIndicator(bool& startSet);
    void ScanDrops(int column, bool& startSet);
    void ScanStartFinishCircle();
    void AppendBoundary(int row, bool& startSet);
    // Fills the lap offsets from the course settings; may turn the course
    // open and start again.
    void BuildLapOffsets();
    // At a known race track: a closed one gives the start/finish circle
    // around its start, an open one the open course between its points.
    // Returns: false when the data lies on no known track.
    bool FollowKnownRaceTrack();
    // The split's row for the lap, or the fallback when there is none.
    int SplitRow(int split, int lap, int fallback) const;
    void ComputeLapTimes();
    // The time at which the data crossed the lap start near a lap boundary;
    // the entry's own time for row 0, the last row and open courses.
    double CrossingTime(int entry) const;
    void RecomputeSplits();
    void ResetLapState();
    // The first and end row of segment s of lap L.
    int SegmentStartRow(int lap, int segment) const;
    int SegmentEndRow(int lap, int segment) const;
    double SegmentTime(int lap, int segment) const;
    // The lap with the smallest time of the current segment among laps
    // 0 .. count - 1, the earliest on equal times; -1 for none.
    int FastestSegmentLap(int count) const;
    // The current segment time with the current time read through column 0.
    double CurrentSegmentTimeOnRows();
    // Current segment time - time into the segment at the same place in lap
    // `lap`, or the fastest-lap forms.
    double SegmentSamePosDiff(int lap);
    int SearchLapNearest(int lap, const Point& point) const;
    void AddSplitUnchecked(const std::shared_ptr<SplitElement>& split);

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

    // Lap state.
    int currentLap_ = 0;
    int currentSegment_ = -1;
    int openCourseStartOffset_ = -1;
    int openCourseFinishOffset_ = -1;
    std::shared_ptr<Point> lapStart_ = std::make_shared<Point>();
    std::shared_ptr<Point> lapEnd_ = std::make_shared<Point>();
    bool startFinishSetInUI_ = false;
    bool closedCourse_ = true;
    std::vector<int> lapOffsets_;
    std::vector<double> lapTimes_;
    int fastestLap_ = -1;
    std::vector<std::shared_ptr<SplitElement>> splits_;
    int lapToDraw_ = 0;
    double startFinishDistanceThreshold_ = DEFAULT_START_FINISH_DISTANCE_THRESHOLD;
    bool showDistanceThreshold_ = DEFAULT_SHOW_DISTANCE_THRESHOLD;
    bool ignoreFirstLap_ = DEFAULT_IGNORE_FIRST_LAP;
    bool ignoreLastLap_ = DEFAULT_IGNORE_LAST_LAP;
    double lapTimeHoldSecs_ = DEFAULT_LAP_HOLD_TIME;
    std::shared_ptr<LapInfoCalculator> lapInfoCalculator_;

    // Same-position memos: keyed on the current row, or on the searched
    // point; -1 when empty.
    struct RowMemo {
        int key = -1;
        int row = -1;
    };
    struct PointMemo {
        double x = -1;
        double y = -1;
        int row = -1;
    };
    RowMemo fastestLapMemo_;
    RowMemo fastestLapSoFarMemo_;
    PointMemo fastestLapPointMemo_;
    PointMemo fastestLapSoFarPointMemo_;
};

}  // namespace Kinetra

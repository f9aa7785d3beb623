/*
 * Joins the streams of several importers and a set of calculated columns into one table on a time
 * axis that starts at 0. Column 0 is the time, the next indexes are calculated columns with the
 * lap columns last, and importer columns follow in blocks of kStride. DataChanged() derives the
 * time range, calculated columns and special column indexes, so it has to run after the importers
 * change and before values are read. Row reads sample at multiples of the row interval, while
 * current-value reads can interpolate at the position set by setCurrentTime().
 */
#include "kavro/telemetry_data/TelemetryCollection.h"

#include <algorithm>
#include <cmath>

#include "kavro/telemetry_data/DataProfileManager.h"
#include "kavro/telemetry_data/KTException.h"
#include "kavro/telemetry_data/LapInfoCalculator.h"
#include "kavro/telemetry_data/StringHelper.h"
#include "kavro/telemetry_data/Trace.h"

namespace Kinetra {

const std::string TelemetryCollectionImpl::TIME_COLUMN_NAME = "GlobalTime";

namespace {

// Importer k (from 0) owns the indexes from kStride * (k + 1) up to the next multiple. The
// numbering is unambiguous only while the calculated columns, and the columns of one importer, fit
// below one stride.
constexpr int kStride = TelemetryCollectionImpl::MAX_DATA_COLUMNS_PER_IMPORTER;

// NaN and both infinities become 0, so sums and blends built on the result start from finite
// numbers.
double FiniteOrZero(double value) {
    return std::isfinite(value) ? value : 0;
}

// The row count of a duration on a grid, without overflowing an int: a
// count past the limit comes back as limit + 1.
long long RowCountOf(double duration, double interval) {
    // The negated comparisons also catch NaN, which a plain duration <= 0 would let through.
    if (!(duration > 0) || !(interval > 0)) {
        return 0;
    }
    // A partial last interval still gets a row: 1.05 s at 0.1 s is 10.5 intervals and gives 11
    // rows.
    const double rows = std::ceil(duration / interval);
    // Compared as a double before the cast, because converting an out-of-range double to an
    // integer is undefined. The negated form also sends NaN, as from infinity divided by infinity,
    // to the over-limit result.
    if (!(rows <= TelemetryCollectionImpl::MAX_ROW_COUNT)) {
        return static_cast<long long>(TelemetryCollectionImpl::MAX_ROW_COUNT) + 1;
    }
    return static_cast<long long>(rows);
}

// The value at `time` on the line through two rows; a slope that is not
// finite counts as 0.
double Blend(double time, double fromValue, double fromTime, double toValue, double toTime) {
    // From 4 at 10 s to 8 at 12 s the slope is 2, so 11 s gives 6. Two rows with the same time
    // divide by zero and give fromValue.
    const double slope = (toValue - fromValue) / (toTime - fromTime);
    return fromValue + (std::isfinite(slope) ? slope : 0) * (time - fromTime);
}

}  // namespace

// One lap calculator is made here and shared by the lap columns that RebuildCalculatedColumns()
// appends.
TelemetryCollectionImpl::TelemetryCollectionImpl() : lapInfoCalculator_(std::make_shared<LapInfoCalculator>()) {}

double TelemetryCollectionImpl::GetCurrentInputValue(int) {
    throw KTException("Illegal invokation of TelemetryCollectionImpl::GetCurrentInputValue().");
}

double TelemetryCollectionImpl::GetInputValueAtRowIndex(int, int) const {
    throw KTException("Illegal invokation of TelemetryCollectionImpl::GetInputValueAtRowIndex().");
}

// ---- importers and columns

void TelemetryCollectionImpl::AddImporter(const std::shared_ptr<Importer>& importer) {
    // importers_ and importerTimes_ are parallel and must change together. The time range and
    // special column indexes stay as they were until DataChanged() runs.
    importers_.push_back(importer);
    importerTimes_.push_back(importer->getStartTime());
}

// The index must be valid, as erase does not check it. Importers behind the removed one move down
// a place, so their raw column indexes drop by kStride and indexes saved earlier no longer fit.
void TelemetryCollectionImpl::RemoveImporterAt(int index) {
    importers_.erase(importers_.begin() + index);
    importerTimes_.erase(importerTimes_.begin() + index);
}

// Maps the 1-based column index to the 0-based vector and gives null for the time column, raw
// columns and negative indexes. dataColumns_ keeps ownership, so the pointer should not be held
// across RebuildCalculatedColumns().
DataColumn* TelemetryCollectionImpl::CalculatedAt(int column) const {
    if (column < 1 || column > getColumnCount()) {
        return nullptr;
    }
    return dataColumns_[static_cast<std::size_t>(column - 1)].get();
}

bool TelemetryCollectionImpl::IsLapRelatedColumn(int column) const {
    const int n = getColumnCount();
    // Lap columns are the last lapColumnCount_ calculated ones: with 10 columns of which 3 are lap
    // columns, indexes 8 to 10 match.
    return column >= n + 1 - lapColumnCount_ && column <= n && lapColumnCount_ > 0;
}

// Finds the importer from the quotient and walks its streams with the remainder. The result is the
// address of an entry in the importer's stream list, so GetTelemetryStreams() has to hand out a
// lasting list by reference. On failure it returns null and leaves both output arguments
// untouched.
const std::shared_ptr<TelemetryStream>* TelemetryCollectionImpl::DecodeRawColumn(int column, int& importerIndex,
                                                                                 int& localColumn) const {
    if (column < kStride) {
        return nullptr;
    }
    const int k = column / kStride;
    if (k > getImporterCount()) {
        return nullptr;
    }
    // With streams of 3 and 4 columns, a remainder of 5 passes the first stream, becomes 2, and
    // selects local column 2 of the second.
    int j = column % kStride;
    for (const auto& stream : importers_[static_cast<std::size_t>(k - 1)]->GetTelemetryStreams()) {
        if (j < stream->getColumnCount()) {
            importerIndex = k - 1;
            localColumn = j;
            return &stream;
        }
        j -= stream->getColumnCount();
    }
    return nullptr;
}

// Copies the shared pointers out, so the caller keeps the importer and stream alive by itself. The
// outputs are set only when true is returned.
bool TelemetryCollectionImpl::GetSourceStream(int column, std::shared_ptr<Importer>& importer,
                                              std::shared_ptr<TelemetryStream>& stream, int& localColumn) const {
    int k = 0;
    const std::shared_ptr<TelemetryStream>* found = DecodeRawColumn(column, k, localColumn);
    if (!found) {
        return false;
    }
    importer = importers_[static_cast<std::size_t>(k)];
    stream = *found;
    return true;
}

// Searches the time column, then calculated columns, then importers in the order they were added.
// When a name occurs more than once the first hit wins, so a calculated column hides an importer
// column of the same name. An unknown name gives -1.
int TelemetryCollectionImpl::GetColumnIndex(const std::string& name) const {
    if (name == TIME_COLUMN_NAME) {
        return 0;
    }
    const int calculated = DataColumnHolder::GetColumnIndex(name);
    if (calculated >= 0) {
        // The holder counts from 0, while index 0 here belongs to the time column.
        return calculated + 1;
    }
    for (std::size_t k = 0; k < importers_.size(); ++k) {
        int offset = 0;
        for (const auto& stream : importers_[k]->GetTelemetryStreams()) {
            const int j = stream->GetColumnIndex(name);
            if (j >= 0) {
                return kStride * static_cast<int>(k + 1) + offset + j;
            }
            offset += stream->getColumnCount();
        }
    }
    return -1;
}

std::string TelemetryCollectionImpl::getColumnName(int column) const {
    if (column == 0) {
        return TIME_COLUMN_NAME;
    }
    if (const DataColumn* calculated = CalculatedAt(column)) {
        return calculated->getName();
    }
    std::shared_ptr<Importer> importer;
    std::shared_ptr<TelemetryStream> stream;
    int local = 0;
    if (GetSourceStream(column, importer, stream, local)) {
        return stream->getDataColumns()[static_cast<std::size_t>(local)]->getName();
    }
    // An index that belongs to no column gives an empty name instead of an exception.
    return std::string();
}

// Lists the valid indexes in the same order as getColumnNames(), so equal positions in the two
// lists describe the same column. The indexes themselves have gaps between the calculated columns
// and each importer's block.
std::vector<int> TelemetryCollectionImpl::ColumnIndices() const {
    std::vector<int> indices = {0};
    for (int c = 1; c <= getColumnCount(); ++c) {
        indices.push_back(c);
    }
    for (std::size_t k = 0; k < importers_.size(); ++k) {
        int offset = 0;
        for (const auto& stream : importers_[k]->GetTelemetryStreams()) {
            for (int j = 0; j < stream->getColumnCount(); ++j) {
                indices.push_back(kStride * static_cast<int>(k + 1) + offset + j);
            }
            offset += stream->getColumnCount();
        }
    }
    return indices;
}

std::vector<std::string> TelemetryCollectionImpl::getColumnNames() const {
    std::vector<std::string> names = {TIME_COLUMN_NAME};
    for (const auto& column : dataColumns_) {
        names.push_back(column->getName());
    }
    for (const auto& importer : importers_) {
        for (const auto& stream : importer->GetTelemetryStreams()) {
            for (const std::string& name : stream->getColumnNames()) {
                names.push_back(name);
            }
        }
    }
    return names;
}

// Picks the column whose mapping for this data type has the highest priority, over calculated
// columns first and importer streams second. Returns -1 when nothing matches.
int TelemetryCollectionImpl::GetMappedColumnIndex(const std::shared_ptr<const DataType>& dataType,
                                                  bool excludeLapRelated) const {
    if (!dataType) {
        Trace::WriteLine("ERROR: GetMappedColumn was given a null dataType!");
        return -1;
    }
    if (dataType->getCategory() == DataProfileManager::LAP_RELATED_CALCULATED_DATA_CATEGORY) {
        // Data types of the lap category are looked up by name alone; neither the mappings nor
        // excludeLapRelated play a part.
        return GetColumnIndex(dataType->getName());
    }
    int best = std::numeric_limits<int>::min();
    // Lap columns sit at the end of dataColumns_, so a shorter search range is enough to exclude
    // them.
    int found = -1;
    // Never a negative number of columns to search.
    const int searchable = std::max(0, getColumnCount() - (excludeLapRelated ? lapColumnCount_ : 0));
    for (const auto& mapping : columnMappings_) {
        if (!dataType->IsEqual(mapping->getDataType())) {
            continue;
        }
        for (int i = 0; i < searchable; ++i) {
            if (mapping->getInputColumnMatcher()->Matches(dataColumns_[static_cast<std::size_t>(i)]->getName())) {
                // The strict comparison keeps the earlier match on a tie: priorities 5, 5, 7
                // select the first, then the third.
                if (mapping->getPriority() > best) {
                    best = mapping->getPriority();
                    found = i + 1;
                }
                // A mapping counts only for the first column its matcher accepts. Later matches
                // would carry the same priority and could not win.
                break;
            }
        }
    }
    for (std::size_t k = 0; k < importers_.size(); ++k) {
        int offset = 0;
        for (const auto& stream : importers_[k]->GetTelemetryStreams()) {
            // best is passed on so that priorities compete across streams. A non-negative j
            // replaces found without a check here, so the stream must return one only when it
            // beats best.
            const int j = stream->GetMappedColumnIndex(dataType, &best);
            if (j >= 0) {
                found = kStride * static_cast<int>(k + 1) + offset + j;
            }
            offset += stream->getColumnCount();
        }
    }
    return found;
}

void TelemetryCollectionImpl::DataChanged() {
    // Time range.
    double earliest = NAN;
    double latest = NAN;
    for (const auto& importer : importers_) {
        const double start = importer->getStartTime();
        const double end = importer->getEndTime();
        // NaN marks a bound not seen yet, so the first importer with a real time sets it, and
        // importers without a time are ignored.
        if (!std::isnan(start) && (std::isnan(earliest) || start < earliest)) {
            earliest = start;
        }
        if (!std::isnan(end) && (std::isnan(latest) || end > latest)) {
            latest = end;
        }
    }
    const double start = 0;
    // Only the width of the combined range is kept. Importers covering 100 to 160 s and 130 to 200
    // s give a collection from 0 to 100 s.
    const double end = importers_.empty() || std::isnan(earliest) || std::isnan(latest) ? 0 : latest - earliest;
    // Checked before the members are assigned, so when the exception is thrown the former time
    // range and columns are still in place. An infinite span is refused here too.
    if (RowCountOf(end - start, rowSampleInterval_) > MAX_ROW_COUNT) {
        throw KTException("The data files span " + std::to_string(end - start) + " s, more than " +
                          std::to_string(MAX_ROW_COUNT) + " rows of " + std::to_string(rowSampleInterval_) + " s.");
    }
    startTime_ = start;
    endTime_ = end;

    // Has to come before the special columns are mapped, since GetMappedColumnIndex() searches
    // dataColumns_.
    RebuildCalculatedColumns();

    // Special columns.
    const DataProfileManager& manager = DataProfileManager::getSingleton();
    const auto mapped = [&](const std::string& key) {
        // Passing true leaves the calculated lap columns out of the mapping search. A type without
        // a match stores -1, which later code reads as "not available".
        return GetMappedColumnIndex(manager.getSpecialDataType(key), true);
    };
    dateColumn_ = mapped(DataProfileManager::DATE_SPECIAL_DATA_TYPE);
    timeOfDayColumn_ = mapped(DataProfileManager::TIME_OF_DAY_SPECIAL_DATA_TYPE);
    gpsXColumn_ = mapped(DataProfileManager::GPS_X_FEET_SPECIAL_DATA_TYPE);
    gpsYColumn_ = mapped(DataProfileManager::GPS_Y_FEET_SPECIAL_DATA_TYPE);
    latitudeColumn_ = mapped(DataProfileManager::LATITUDE_SPECIAL_DATA_TYPE);
    longitudeColumn_ = mapped(DataProfileManager::LONGITUDE_SPECIAL_DATA_TYPE);
    headingColumn_ = mapped(DataProfileManager::HEADING_SPECIAL_DATA_TYPE);
    leanAngleColumn_ = mapped(DataProfileManager::LEAN_ANGLE_SPECIAL_DATA_TYPE);
    maxTurnLeanAngleColumn_ = mapped(DataProfileManager::MAX_TURN_LEAN_ANGLE_SPECIAL_DATA_TYPE);
    latGColumn_ = mapped(DataProfileManager::LAT_G_SPECIAL_DATA_TYPE);
    accelGColumn_ = mapped(DataProfileManager::ACCEL_G_SPECIAL_DATA_TYPE);
    speedColumn_ = mapped(DataProfileManager::SPEED_METERS_PER_SEC_SPECIAL_DATA_TYPE);
    lapIndicatorColumn_ = mapped(DataProfileManager::LAP_INDICATOR_SPECIAL_DATA_TYPE);
    lapRunningTimeColumn_ = mapped(DataProfileManager::LAP_RUNNING_TIME_SPECIAL_DATA_TYPE);
    distanceColumn_ = mapped(DataProfileManager::DISTANCE_FEET_SPECIAL_DATA_TYPE);

    // Comes last, when the time range, the columns and the special indexes all describe the
    // current importers.
    InitializeLapOffsets();
}

void TelemetryCollectionImpl::RebuildCalculatedColumns() {
    dataColumns_.clear();
    // Zero while the other columns are appended, so the count stays true if that step throws
    // before lap columns exist.
    lapColumnCount_ = 0;
    AppendCalculatedColumns(calculators_);
    const std::vector<std::string>& lapOutputs = lapInfoCalculator_->getOutputColumnNames();
    for (std::size_t k = 0; k < lapOutputs.size(); ++k) {
        // The last argument is the output number within the shared calculator, not a column index
        // of the collection.
        dataColumns_.push_back(
            std::make_shared<CalculatedColumn>(lapOutputs[k], lapInfoCalculator_, static_cast<int>(k)));
    }
    // IsLapRelatedColumn() and the mapping search count back from the end, so nothing may be
    // appended after the lap columns.
    lapColumnCount_ = static_cast<int>(lapOutputs.size());
}

// ---- rows and time

int TelemetryCollectionImpl::getRowCount() const {
    // DataChanged() checks the limit with the interval in use at that moment. The cap covers a
    // smaller interval set afterwards and keeps the result within an int.
    return static_cast<int>(std::min<long long>(RowCountOf(getDuration(), rowSampleInterval_), MAX_ROW_COUNT));
}

void TelemetryCollectionImpl::setRowSampleInterval(double interval) {
    // The first test also rejects NaN, and the second rejects infinity. Zero or less would make
    // the divisions by the interval meaningless.
    if (!(interval > 0) || !std::isfinite(interval)) {
        throw KTException("The row sample interval must be a positive number of seconds.");
    }
    rowSampleInterval_ = interval;
}

// Returns the nearest row, which can lie before or after the given time. Times outside the range
// go to the first or last row.
int TelemetryCollectionImpl::GetRowIndexFromTime(double time) const {
    const int last = getRowCount() - 1;
    if (time <= startTime_) {
        return 0;
    }
    if (time >= endTime_) {
        return last;
    }
    const double row = std::round((time - startTime_) / rowSampleInterval_);
    // Rounding can step past the end: a 0.98 s range at 0.1 s has rows 0 to 9, but 0.97 s rounds
    // to 10 and is held at 9.
    return static_cast<int>(std::min(row, static_cast<double>(last)));
}

void TelemetryCollectionImpl::setCurrentTime(double time) {
    // The argument order matters for NaN: std::min passes it on and std::max then picks
    // startTime_, so a NaN time moves to the start.
    currentTime_ = std::max(startTime_, std::min(time, endTime_));
    // The start is tested first, so an empty collection, where both ends are 0, gets row 0 and not
    // -1.
    if (currentTime_ <= startTime_) {
        setCurrentRow(0);
    } else if (currentTime_ >= endTime_) {
        setCurrentRow(getRowCount() - 1);
    } else {
        setCurrentRow(GetRowIndexFromTime(currentTime_));
    }
}

// Converts a video time to collection time and holds it within the data: with an offset of 180,
// video second 5 is data second 185.
double TelemetryCollectionImpl::GetVideoTimeValue(double videoTime) const {
    return std::max(startTime_, std::min(videoTime + syncOffset_, endTime_));
}

// ---- values

bool TelemetryCollectionImpl::IsRestartingColumn(int column) const {
    return column == lapRunningTimeColumn_ || column == distanceColumn_;
}

// The columns excluded here show the nearest row's own value. Halfway between headings of 350 and
// 10 degrees, for example, a blend would read 180, the opposite direction.
bool TelemetryCollectionImpl::IsInterpolated(int column) const {
    return column != headingColumn_ && column != leanAngleColumn_ && column != maxTurnLeanAngleColumn_ &&
           column != lapIndicatorColumn_;
}

// Reads a stream column at an arbitrary collection time, so the result can be finer than the
// collection's row grid. An index that does not decode, or a stream that offers no row, gives 0.
double TelemetryCollectionImpl::RawValueAt(int column, double time) const {
    int k = 0;
    int local = 0;
    const std::shared_ptr<TelemetryStream>* found = DecodeRawColumn(column, k, local);
    if (!found) {
        return 0;
    }
    const TelemetryStream* stream = found->get();
    const Importer* importer = importers_[static_cast<std::size_t>(k)].get();
    // Both offsets move the collection time onto the stream's own clock; row times are compared
    // with t, never with time.
    const double t = time + importer->getSyncOffset() + stream->getSyncOffset();
    const int row = stream->GetRowIndexFromTime(t);
    if (row < 0) {
        return 0;
    }
    const double value = FiniteOrZero(stream->GetDataValueAtRowIndex(row, local));
    if (!IsInterpolated(column)) {
        return value;
    }
    // A lap clock or lap distance that restarts is never blended across the
    // drop: a blend would read as a second, false restart.
    const bool restarting = IsRestartingColumn(column);
    const double rowTime = stream->GetTimeAtRow(row);
    // The stream's nearest row may lie on either side of t, so the second point is the row before
    // it here and the row after it below. At the edges of the stream the row's own value is used.
    if (rowTime > t && row > 0) {
        const double previous = FiniteOrZero(stream->GetDataValueAtRowIndex(row - 1, local));
        if (restarting && previous > value) {
            return value;
        }
        return Blend(t, previous, stream->GetTimeAtRow(row - 1), value, rowTime);
    }
    if (rowTime < t && row < stream->getRowCount() - 1) {
        const double next = FiniteOrZero(stream->GetDataValueAtRowIndex(row + 1, local));
        if (restarting && value > next) {
            return value;
        }
        return Blend(t, value, rowTime, next, stream->GetTimeAtRow(row + 1));
    }
    return value;
}

double TelemetryCollectionImpl::GetCurrentDataValue(int column) {
    // Raw columns go straight to their stream at the exact play time, without passing through the
    // collection's rows.
    if (column >= kStride) {
        return RawValueAt(column, currentTime_);
    }
    const double value = GetDataValueAtRowIndex(currentRow_, column);
    // Lap columns and non-interpolated columns keep the value of the current row.
    if (IsLapRelatedColumn(column) || !IsInterpolated(column)) {
        return value;
    }
    const int r = currentRow_;
    // Row times are plain multiples of the interval, which holds because DataChanged() sets
    // startTime_ to 0.
    const double rowTime = r * rowSampleInterval_;
    const double t = currentTime_;
    const bool lapClock = IsRestartingColumn(column);
    if (rowTime > t && r > 0) {
        const double previous = GetDataValueAtRowIndex(r - 1, column);
        // With 90 in the previous row and 0.1 in this one, the result is 0.1; a blend halfway
        // would invent a reading of about 45.
        if (lapClock && previous >= value) {
            return value;
        }
        return Blend(t, previous, (r - 1) * rowSampleInterval_, value, rowTime);
    }
    if (rowTime < t && r < getRowCount() - 1) {
        const double next = GetDataValueAtRowIndex(r + 1, column);
        if (lapClock && value >= next) {
            return value;
        }
        return Blend(t, value, rowTime, next, (r + 1) * rowSampleInterval_);
    }
    return value;
}

// Replaces non-finite results with 0. Callers that must tell a missing calculated value from a
// real 0 need GetRawDataValueAtRowIndex().
double TelemetryCollectionImpl::GetDataValueAtRowIndex(int row, int column) const {
    return FiniteOrZero(GetRawDataValueAtRowIndex(row, column));
}

double TelemetryCollectionImpl::GetRawDataValueAtRowIndex(int row, int column) const {
    if (column == 0) {
        return row * rowSampleInterval_;
    }
    if (DataColumn* calculated = CalculatedAt(column)) {
        // The collection passes itself as the data source, so a calculated column can read other
        // columns while it is evaluated.
        return calculated->GetValueAtRowIndex(this, row);
    }
    if (column >= kStride) {
        // The value at the row's time; the play position is not touched.
        return RawValueAt(column, row * rowSampleInterval_);
    }
    return 0;
}

std::shared_ptr<Point> TelemetryCollectionImpl::getCurrentPosition() {
    // Without GPS data the caller still gets a Point object, not null.
    if (!getHasGpsXYData()) {
        return std::make_shared<Point>();
    }
    return std::make_shared<Point>(Point{GetCurrentDataValue(gpsXColumn_), GetCurrentDataValue(gpsYColumn_)});
}

// ---- statistics

int TelemetryCollectionImpl::CollectionRowOfStreamRow(int column, int streamRow) const {
    std::shared_ptr<Importer> importer;
    std::shared_ptr<TelemetryStream> stream;
    int local = 0;
    // A negative streamRow, such as the -1 fallback of the row statistics, stays -1 instead of
    // being used as an index.
    if (!GetSourceStream(column, importer, stream, local) || streamRow < 0) {
        return -1;
    }
    return GetRowIndexFromTime(stream->GetDataValueAtRowIndex(streamRow, stream->getTimeColumnIndex()));
}

namespace {

// Runs the statistic on the stream of a raw column; `fallback` when it does
// not decode.
template <typename T, typename Read>
T OnStream(const TelemetryCollectionImpl& collection, int column, T fallback, Read read) {
    std::shared_ptr<Importer> importer;
    std::shared_ptr<TelemetryStream> stream;
    int local = 0;
    if (!collection.GetSourceStream(column, importer, stream, local)) {
        return fallback;
    }
    return read(*stream, local);
}

}  // namespace

double TelemetryCollectionImpl::GetMinDataValue(int column) const {
    if (column == 0) {
        return startTime_;
    }
    if (DataColumn* calculated = CalculatedAt(column)) {
        return calculated->GetMin(this);
    }
    // NAN is a float constant, so without the cast T would become float and the statistic would
    // lose precision on return.
    return OnStream(*this, column, static_cast<double>(NAN),
                    [](const TelemetryStream& s, int local) { return s.GetMinDataValue(local); });
}

double TelemetryCollectionImpl::GetMaxDataValue(int column) const {
    if (column == 0) {
        return endTime_;
    }
    if (DataColumn* calculated = CalculatedAt(column)) {
        return calculated->GetMax(this);
    }
    return OnStream(*this, column, static_cast<double>(NAN),
                    [](const TelemetryStream& s, int local) { return s.GetMaxDataValue(local); });
}

double TelemetryCollectionImpl::GetAverageDataValue(int column) const {
    if (column == 0) {
        // The time rises evenly, so its average is the middle of the range and no rows are read.
        return startTime_ + getDuration() * 0.5;
    }
    if (DataColumn* calculated = CalculatedAt(column)) {
        return calculated->GetAverage(this);
    }
    return OnStream(*this, column, static_cast<double>(NAN),
                    [](const TelemetryStream& s, int local) { return s.GetAverageDataValue(local); });
}

int TelemetryCollectionImpl::GetRowAtMin(int column) const {
    if (column == 0) {
        return 0;
    }
    if (DataColumn* calculated = CalculatedAt(column)) {
        return calculated->GetRowAtMin(this);
    }
    return CollectionRowOfStreamRow(
        column, OnStream(*this, column, -1, [](const TelemetryStream& s, int local) { return s.GetRowAtMin(local); }));
}

int TelemetryCollectionImpl::GetRowAtMax(int column) const {
    if (column == 0) {
        // Time grows with the row, so the maximum is in the last row; a collection without rows
        // gives -1.
        return getRowCount() - 1;
    }
    if (DataColumn* calculated = CalculatedAt(column)) {
        return calculated->GetRowAtMax(this);
    }
    return CollectionRowOfStreamRow(
        column, OnStream(*this, column, -1, [](const TelemetryStream& s, int local) { return s.GetRowAtMax(local); }));
}

// ---- searches

int TelemetryCollectionImpl::FindClosestRow(int firstRow, int lastRow, double x, double y) const {
    if (lastRow < firstRow) {
        return lastRow;
    }
    int scanned = 0;
    return FastFindClosestRow(firstRow, lastRow, x, y, scanned);
}

// Checks the existing rows of the range one by one and returns the closest, or -1 when there are
// none. On a tie the earlier row stays. scanned returns the number of rows read: for rows 5 to 10
// in a collection of 8 rows it is 3.
int TelemetryCollectionImpl::FastFindClosestRow(int firstRow, int lastRow, double x, double y, int& scanned) const {
    int best = -1;
    double bestScore = std::numeric_limits<double>::max();
    scanned = 0;
    // Only rows that exist are read.
    const int from = std::max(firstRow, 0);
    const int to = std::min(lastRow, getRowCount() - 1);
    for (int row = from; row <= to; ++row, ++scanned) {
        const double dx = x - GetDataValueAtRowIndex(row, gpsXColumn_);
        const double dy = y - GetDataValueAtRowIndex(row, gpsYColumn_);
        // The squared distance ranks rows in the same order as the distance, so no square root is
        // needed.
        const double score = dx * dx + dy * dy;
        // The best < 0 test accepts the first row whatever its score, so even a NaN coordinate
        // returns an existing row.
        if (score < bestScore || best < 0) {
            bestScore = score;
            best = row;
        }
    }
    return best;
}

// Guesses a row as if the column were a straight line, then walks to the closest value. The column
// must not fall between firstRow and lastRow. For values 0, 1, 4, 9, 16 and a target of 5, the
// step is 4, the guess is row 1, and the walk ends at row 2.
int TelemetryCollectionImpl::GetClosestRowIndexForMonotonicColumn(double value, int column, int firstRow,
                                                                  int lastRow) const {
    const auto at = [&](int row) { return GetDataValueAtRowIndex(row, column); };
    int guess = firstRow;
    if (lastRow > firstRow) {
        const double step = (at(lastRow) - at(firstRow)) / (lastRow - firstRow);
        const double offset = std::round((value - at(firstRow)) / step);
        // Clamped before it becomes an int; NaN gives the first row.
        if (step != 0 && !std::isnan(offset)) {
            guess = static_cast<int>(
                std::clamp(firstRow + offset, static_cast<double>(firstRow), static_cast<double>(lastRow)));
        }
    }
    double diff = value - at(guess);
    if (diff > 0) {
        while (guess < lastRow) {
            const double d = value - at(guess + 1);
            // Only a larger difference stops the walk, so it can pass over neighbouring rows that
            // hold equal values.
            if (std::fabs(d) > std::fabs(diff)) {
                break;
            }
            ++guess;
            diff = d;
        }
    } else if (diff < 0) {
        while (guess > firstRow) {
            const double d = value - at(guess - 1);
            if (std::fabs(d) > std::fabs(diff)) {
                break;
            }
            --guess;
            diff = d;
        }
    }
    return guess;
}

// ---- calendar time

std::shared_ptr<DateTime> TelemetryCollectionImpl::GetCurrentDateTime(bool toLocal) {
    std::shared_ptr<DateTime> result = DateTimeImpl(2000, 1, 31).AddSeconds(currentTime_);
    // The date column is preferred, and the time-of-day column serves only when no date column was
    // mapped.
    const int column = dateColumn_ >= 0 ? dateColumn_ : timeOfDayColumn_;
    if (column < 0) {
        return result;
    }
    std::shared_ptr<Importer> importer;
    std::shared_ptr<TelemetryStream> stream;
    int local = 0;
    if (!GetSourceStream(column, importer, stream, local) || !stream->getDataStartTime()) {
        return result;
    }
    // The column's value counts seconds from the start time of the stream it comes from.
    result = stream->getDataStartTime()->AddSeconds(GetCurrentDataValue(column));
    return toLocal ? result->ToLocalTime() : result;
}

std::shared_ptr<DateTime> TelemetryCollectionImpl::getDataStartTime() const {
    const int column = dateColumn_ >= 0 ? dateColumn_ : timeOfDayColumn_;
    std::shared_ptr<Importer> importer;
    std::shared_ptr<TelemetryStream> stream;
    int local = 0;
    if (column >= 0 && GetSourceStream(column, importer, stream, local) && stream->getDataStartTime()) {
        return stream->getDataStartTime();
    }
    return std::make_shared<DateTimeImpl>(2000, 1, 1);
}

double TelemetryCollectionImpl::calculateSyncOffset(const std::shared_ptr<DateTime>& videoEnd, double videoDuration) {
    const auto* start = dynamic_cast<const DateTimeImpl*>(getDataStartTime().get());
    const auto* end = dynamic_cast<const DateTimeImpl*>(videoEnd.get());
    if (!start || !end) {
        return -1;
    }
    const DateTimeImpl dataStart = *start;
    const DateTimeImpl dataEnd = dataStart + TimeSpanImpl::FromSeconds(getDuration());
    const DateTimeImpl videoStart = *end + TimeSpanImpl::FromSeconds(-videoDuration);
    Trace::WriteLine("data start date = " + dataStart.ToString() + " data end date = " + dataEnd.ToString() +
                     " video start time = " + videoStart.ToString() + " video end time = " + end->ToString());
    // The two periods must overlap. Data from 10:00:00 to 10:10:00 and a 120 s video ending at
    // 10:05:00 put the video start at 10:03:00, so the offset is 180.
    if (*end > dataStart && videoStart < dataEnd) {
        return (videoStart - dataStart).getTotalSeconds();
    }
    return -1;
}

// ---- reset

void TelemetryCollectionImpl::Clear() {
    importers_.clear();
    importerTimes_.clear();
    calculators_.clear();
    columnMappings_.clear();
    rowSampleInterval_ = DEFAULT_ROW_SAMPLE_INTERVAL;
    // -1 is also what GetMappedColumnIndex() returns for no match, so tests such as dateColumn_ >=
    // 0 work before the next DataChanged().
    gpsXColumn_ = gpsYColumn_ = latitudeColumn_ = longitudeColumn_ = headingColumn_ = -1;
    leanAngleColumn_ = maxTurnLeanAngleColumn_ = latGColumn_ = speedColumn_ = accelGColumn_ = -1;
    lapIndicatorColumn_ = lapRunningTimeColumn_ = distanceColumn_ = dateColumn_ = timeOfDayColumn_ = -1;
    currentTime_ = 0;
    currentRow_ = 0;
    synced_ = true;
    syncOffset_ = 0;
    startTrim_ = endTrim_ = std::numeric_limits<double>::quiet_NaN();
    // With both ends at 0 the duration is 0 and getRowCount() returns 0.
    startTime_ = endTime_ = 0;
    ResetLapState();
}

}  // namespace Kinetra

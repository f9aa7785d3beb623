// The telemetry collection's core: importers on one time base, the column
// index space, value reads with interpolation, statistics, searches, sync
// and calendar times. Streams come from arrays through a small importer.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>

#include "ArrayImporter.h"
#include "RegistryEnvironment.h"
#include "StubCalculator.h"
#include "kavro/telemetry_data/ApplicationSettings.h"
#include "kavro/telemetry_data/DataProfileManager.h"
#include "kavro/telemetry_data/KTException.h"
#include "kavro/telemetry_data/TelemetryCollection.h"
#include "kavro/testing/Support.h"

namespace Kinetra {
namespace {

namespace kt = kavro::testing;
using M = DataProfileManager;

// Registered while static objects are initialised, so the data types are loaded before the first
// test runs. GoogleTest takes ownership of the environment and deletes it.
const auto* const kRegistry = ::testing::AddGlobalTestEnvironment(new testing::RegistryEnvironment);

using testing::Column;
using testing::Importing;
using testing::MakeStream;
using testing::Range;
using testing::Time;

// Without importers the kinds of read differ: current values answer 0, the maximum is NaN and its
// row -1, and input reads throw.
TEST(TelemetryCollectionTest, EmptyCollection) {
    TelemetryCollectionImpl c;
    c.DataChanged();
    EXPECT_EQ(c.getRowCount(), 0);
    EXPECT_EQ(c.getStartTime(), 0);
    EXPECT_EQ(c.getEndTime(), 0);
    // Time 0 maps to row 0 even though there are no rows, so a caller cannot take the result as
    // proof that the row exists.
    EXPECT_EQ(c.GetRowIndexFromTime(0), 0);
    EXPECT_EQ(c.GetRowIndexFromTime(3), -1);
    c.setCurrentTime(5);
    // The position is held within the data, which here is the single time 0.
    EXPECT_EQ(c.getCurrentTime(), 0);
    EXPECT_EQ(c.GetCurrentDataValue(10000), 0);
    EXPECT_EQ(c.getColumnName(10000), "");
    EXPECT_TRUE(std::isnan(c.GetMaxDataValue(10000)));
    EXPECT_EQ(c.GetRowAtMax(10000), -1);
    EXPECT_THROW(c.GetCurrentInputValue(0), KTException);
    EXPECT_THROW(c.GetInputValueAtRowIndex(0, 0), KTException);
    // The two fallback dates differ: the current time counts from 31 January 2000, the data start
    // is 1 January.
    EXPECT_EQ(c.GetCurrentDateTime(false)->ToString(), "2000-01-31 00:00:00");
    EXPECT_EQ(c.getDataStartTime()->ToString(), "2000-01-01 00:00:00");
}

TEST(TelemetryCollectionTest, RowGridAndItsLimits) {
    TelemetryCollectionImpl c;
    c.AddImporter(Importing({MakeStream({Time({5, 15})})}));
    c.DataChanged();
    EXPECT_EQ(c.getDuration(), 10);
    // The 10 s from 5 to 15 at the default interval of 0.1 s; the end time gets no row of its own.
    EXPECT_EQ(c.getRowCount(), 100);
    // 99.6 would round to 100, which is past the last row, so it is held at 99.
    EXPECT_EQ(c.GetRowIndexFromTime(9.96), 99);
    EXPECT_EQ(c.GetRowIndexFromTime(0.05), 1);  // halves away from zero
    // Compared exactly: 37 times 0.1 in doubles lands just above 3.7.
    EXPECT_EQ(c.GetRawDataValueAtRowIndex(37, 0), 3.7000000000000002);
    c.setRowSampleInterval(0.5);
    EXPECT_EQ(c.getRowCount(), 20);
    for (double bad : std::vector<double>{0.0, -0.1, NAN, INFINITY}) {
        EXPECT_THROW(c.setRowSampleInterval(bad), KTException);
    }
    // The rejected intervals leave the last good one in place.
    EXPECT_EQ(c.getRowSampleInterval(), 0.5);

    TelemetryCollectionImpl odd;
    odd.AddImporter(Importing({MakeStream({Time({0, 10.05})})}));
    odd.DataChanged();
    // 10.05 s make 100.5 intervals, which are not truncated to 100.
    EXPECT_EQ(odd.getRowCount(), 101);

    // Times decades apart (a millisecond clock read as seconds): 10^10 rows.
    TelemetryCollectionImpl huge;
    huge.AddImporter(Importing({MakeStream({Time({0, 1e9})})}));
    // The row count would not fit a 32-bit int, so the call throws, and the collection is left
    // with no rows.
    EXPECT_THROW(huge.DataChanged(), KTException);
    EXPECT_EQ(huge.getRowCount(), 0);
}

TEST(TelemetryCollectionTest, ColumnIndexSpaceOverImportersAndStreams) {
    TelemetryCollectionImpl c;
    // Importer n has its columns from 10000 * (n + 1) on, with its streams one after another. Here
    // 10000 and 10001 are Time and Speed, 10002 and 10003 Time and Rpm, and the second importer
    // starts at 20000.
    const auto first = MakeStream({Time(Range(0, 1, 11)), {"Speed", "GPS", "Speed (m/s)", Range(0, 2, 11)}});
    const auto second = MakeStream({Time(Range(0, 1, 11)), {"Rpm", "", "", Range(1000, 100, 11)}});
    c.AddImporter(Importing({first, second}));
    c.AddImporter(Importing({MakeStream({Time(Range(2, 1, 11)), {"Speed", "", "", Range(100, 0, 11)}})}));
    EXPECT_EQ(c.GetImporterTimeAt(1), 2);
    c.DataChanged();
    EXPECT_EQ(c.getEndTime(), 12);
    // The time column has to be spelled exactly, while the stream column "Speed" is also found as
    // "speed".
    EXPECT_EQ(c.GetColumnIndex("GlobalTime"), 0);
    EXPECT_EQ(c.GetColumnIndex("globaltime"), -1);
    EXPECT_EQ(c.GetColumnIndex("speed"), 10001);  // the first file wins
    EXPECT_EQ(c.GetColumnIndex("Rpm"), 10003);    // after the first stream's two columns
    EXPECT_EQ(c.getColumnName(20001), "Speed");
    EXPECT_EQ(c.getColumnName(10004), "");
    // The lap-related columns are the only calculated ones here.
    std::vector<std::string> names = {"GlobalTime"};
    // The name list follows the index order: global time, then the calculated columns, then the
    // importers' columns, including each stream's own Time.
    names.insert(names.end(), M::LAP_RELATED_CALCULATED_DATA_TYPE_NAMES.begin(),
                 M::LAP_RELATED_CALCULATED_DATA_TYPE_NAMES.end());
    names.insert(names.end(), {"Time", "Speed", "Time", "Rpm", "Time", "Speed"});
    EXPECT_EQ(c.getColumnNames(), names);
    std::shared_ptr<Importer> importer;
    std::shared_ptr<TelemetryStream> stream;
    int local = -1;
    ASSERT_TRUE(c.GetSourceStream(10003, importer, stream, local));
    EXPECT_EQ(stream, second);
    // Counted within the stream, so the first stream's two columns are taken off again.
    EXPECT_EQ(local, 1);
    // One index past the last importer's range and one below the first importer's: neither has a
    // source stream.
    EXPECT_FALSE(c.GetSourceStream(30000, importer, stream, local));
    EXPECT_FALSE(c.GetSourceStream(9999, importer, stream, local));
    EXPECT_EQ(c.GetMappedColumnIndex(M::getSingleton().GetDataType("GPS", "Speed (m/s)"), true), 10001);
    EXPECT_EQ(c.getSpeedMetersPerSecondColumnIndex(), 10001);

    c.RemoveImporterAt(0);
    EXPECT_EQ(c.getImporterCount(), 1);
    // The remaining importer moves down to position 0 and keeps its start time of 2.
    EXPECT_EQ(c.GetImporterTimeAt(0), 2);
}

TEST(TelemetryCollectionTest, InterpolatesExceptAnglesAndRestartingClocks) {
    TelemetryCollectionImpl c;
    c.AddImporter(Importing({MakeStream({Time({0, 1, 2, 3}),
                                         {"Speed", "", "", {10, 20, 30, 40}},
                                         {"Heading", "GPS", "Heading", {358, 359, 1, 2}},
                                         {"Lap Time", "Lap", "Lap Time", {94.3, 95.3, 0.1, 1.1}}})}));
    c.DataChanged();
    EXPECT_EQ(c.getHeadingColumnIndex(), 10002);
    c.setCurrentTime(1);
    EXPECT_EQ(c.GetCurrentDataValue(10001), 20);  // on a row: no blending
    c.setCurrentTime(1.25);
    // A quarter of the way from 20 to 30.
    EXPECT_DOUBLE_EQ(c.GetCurrentDataValue(10001), 22.5);
    c.setCurrentTime(1.6);
    EXPECT_DOUBLE_EQ(c.GetCurrentDataValue(10001), 26);
    // Time 1.6 is nearest to the row at 2 s. Blending 359 and 1 would give 144.2, nearly the
    // opposite direction.
    EXPECT_EQ(c.GetCurrentDataValue(10002), 1);  // the nearest row's heading, never 180
    // Row 5 is at 0.5 s, halfway between 10 and 20.
    EXPECT_DOUBLE_EQ(c.GetRawDataValueAtRowIndex(5, 10001), 15);
    EXPECT_EQ(c.getCurrentTime(), 1.6);  // reading a row does not move the play position
    EXPECT_EQ(c.GetCurrentDataValue(0), 1.6);

    // A collection-level column that mirrors the lap clock: the clock is
    // never blended across its reset.
    class Mirror : public testing::StubCalculator {
    public:
        Mirror() {
            inputColumnDescriptions_ = {"In"};
            outputColumnDescriptions_ = {"Out"};
            InitializeColumnArrays();
            SetInputColumnName(0, "Lap Time");
            SetOutputColumnName(0, "Lap Clock");
        }
        double GetValueAtRowIndex(const DataColumnHolder* h, int row, int) override {
            // Reads the raw value at the row, so the column repeats the lap clock, reset included.
            return h->GetRawDataValueAtRowIndex(row, inputColumnIndices_[0]);
        }
        std::shared_ptr<Calculator> CreateInstance() override { return std::make_shared<Mirror>(); }
        std::string getXmlNodeName() const override { return "Mirror"; }
    };
    TelemetryCollectionImpl lap;
    lap.getCalculators().push_back(std::make_shared<Mirror>());
    // Maps the calculated column to the lap time type, which makes it the collection's running lap
    // time, checked below as column 1, right after the global time.
    lap.getColumnMappings().push_back(
        std::make_shared<ColumnMapping>(std::make_shared<StringMatcher>(StringMatcher::ExactMatch, false, "Lap Clock"),
                                        M::getSingleton().GetDataType("Lap", "Lap Time"), 9));
    // Puts the rows exactly on the stream's samples, so any blending seen below happens between
    // rows of the calculated column.
    lap.setRowSampleInterval(1);
    lap.AddImporter(
        Importing({MakeStream({Time({0, 1, 2, 3, 4}), {"Lap Time", "", "", {94.3, 95.3, 0.1, 1.1, 2.1}}})}));
    lap.DataChanged();
    ASSERT_EQ(lap.getLapRunningTimeColumnIndex(), 1);
    lap.setCurrentTime(1.4);  // row 1 (95.3), the next row restarted
    EXPECT_DOUBLE_EQ(lap.GetCurrentDataValue(1), 95.3);
    lap.setCurrentTime(1.6);  // row 2 (0.1), the previous row is larger
    EXPECT_DOUBLE_EQ(lap.GetCurrentDataValue(1), 0.1);
    lap.setCurrentTime(2.5);
    // Both neighbours, 0.1 and 1.1, are in the same lap, so they are blended again.
    EXPECT_DOUBLE_EQ(lap.GetCurrentDataValue(1), 0.6);
    // Mapped calculated columns come first, and the exclude flag never
    // searches a negative number of columns.
    EXPECT_EQ(lap.GetMappedColumnIndex(M::getSingleton().GetDataType("Lap", "Lap Time"), true), 1);
}

TEST(TelemetryCollectionTest, StatisticsSearchesAndSync) {
    TelemetryCollectionImpl c;
    c.setRowSampleInterval(1);
    c.AddImporter(Importing({MakeStream({Time({0, 1, 2, 3, 4}),
                                         {"X", "GPS", "GPS X (ft)", {0, 10, 20, 30, 40}},
                                         {"Y", "GPS", "GPS Y (ft)", {0, 0, 5, 0, 0}},
                                         {"Dist", "", "", {0, 1, 4, 9, 16}}})}));
    c.DataChanged();
    EXPECT_EQ(c.GetMinDataValue(0), 0);
    // The maximum time is the end of the data, 4, but the last of the four rows is at 3 s, so the
    // row of the maximum is 3.
    EXPECT_EQ(c.GetMaxDataValue(0), 4);
    EXPECT_EQ(c.GetAverageDataValue(0), 2);
    EXPECT_EQ(c.GetRowAtMax(0), 3);
    EXPECT_EQ(c.GetMaxDataValue(10002), 5);
    EXPECT_EQ(c.GetRowAtMax(10002), 2);
    EXPECT_EQ(c.GetRowAtMin(10001), 0);
    // The mean of all five samples, the one at the end time included; the four rows alone would
    // give 15.
    EXPECT_EQ(c.GetAverageDataValue(10001), 20);

    EXPECT_TRUE(c.getHasGpsXYData());
    c.setCurrentTime(1.5);
    EXPECT_DOUBLE_EQ(c.getCurrentPosition()->x, 15);
    EXPECT_DOUBLE_EQ(c.getCurrentWorldPosition()->y, 2.5);
    // The arguments are the first and last row, then x and y. Row 2 is at (20, 5), the nearest to
    // (21, 4).
    EXPECT_EQ(c.FindClosestRow(0, 4, 21, 4), 2);
    // Rows 0 and 1 are both 5 away.
    EXPECT_EQ(c.FindClosestRow(0, 4, 5, 0), 0);  // equal scores: the earliest
    // With the range reversed, the full search answers the given last row, but the fast one
    // reports -1.
    EXPECT_EQ(c.FindClosestRow(3, 2, 0, 0), 2);
    int scanned = 0;
    EXPECT_EQ(c.FastFindClosestRow(3, 2, 0, 0, scanned), -1);

    // The column holds 0, 1, 4, 9, 16. A value midway between two rows goes to the later one: 2.5
    // lies between 1 and 4 and gives row 2. Values beyond the ends give the end rows, and NaN
    // gives the first.
    for (const auto& [value, row] : std::vector<std::pair<double, int>>{
             {8.9, 3}, {4, 2}, {-100, 0}, {1e300, 4}, {NAN, 0}, {2.5, 2}, {2.4, 1}, {6.5, 3}}) {
        SCOPED_TRACE(value);
        EXPECT_EQ(c.GetClosestRowIndexForMonotonicColumn(value, 10003, 0, 4), row);
    }
    EXPECT_EQ(c.GetClosestRowIndexForMonotonicColumn(5, 10003, 2, 2), 2);

    c.Sync(2);
    // Data time plus the offset of 2, held at the end of the data: 10 would give 12 and becomes 4.
    // The function checked after these goes the other way, 3 - 2 = 1.
    EXPECT_EQ(c.GetVideoTimeValue(1), 3);
    EXPECT_EQ(c.GetVideoTimeValue(10), 4);
    EXPECT_EQ(c.GetVideoTimeFromData(3), 1);
    c.Unsync();
    // Unsyncing clears the flag but keeps the offset.
    EXPECT_FALSE(c.getSynced());
    EXPECT_EQ(c.getSyncOffset(), 2);
}

TEST(TelemetryCollectionTest, CalendarTimesAndSyncOffset) {
    TelemetryCollectionImpl plain;
    plain.AddImporter(Importing({MakeStream({Time(Range(0, 1, 200))})}));
    plain.DataChanged();
    plain.setCurrentTime(90);
    // No start time was set on this stream, so the 90 s are added to the fallback date.
    EXPECT_EQ(plain.GetCurrentDateTime(false)->ToString(), "2000-01-31 00:01:30");

    auto stream = MakeStream({Time(Range(0, 1, 121)), {"Clock", "Time", "Time of Day", Range(0, 1, 121)}});
    stream->setDataStartTime(std::make_shared<DateTimeImpl>(2015, 5, 3, 12, 0, 0, 0));
    TelemetryCollectionImpl c;
    c.AddImporter(Importing({stream}));
    c.DataChanged();
    EXPECT_EQ(c.getDataStartTime()->ToString(), "2015-05-03 12:00:00");
    c.setCurrentTime(61.5);
    EXPECT_EQ(c.GetCurrentDateTime(false)->ToString(), "2015-05-03 12:01:01.500000");

    ::testing::internal::CaptureStdout();
    const auto before = std::make_shared<DateTimeImpl>(2015, 5, 3, 11, 59, 0, 0);
    // The arguments are the video's end and its length, so this video runs from 11:58 to 11:59. It
    // is over before the data starts, which gives -1.
    EXPECT_EQ(c.calculateSyncOffset(before, 60), -1);
    // Starts 30 s before the data and ends inside it.
    EXPECT_EQ(c.calculateSyncOffset(std::make_shared<DateTimeImpl>(2015, 5, 3, 12, 0, 30, 0), 60), -30);
    const std::string trace = ::testing::internal::GetCapturedStdout();
    // The data end is the start plus the last sample, 120 s.
    EXPECT_NE(trace.find("data start date = 2015-05-03 12:00:00 data end date = 2015-05-03 12:02:00 video start "
                         "time = 2015-05-03 11:58:00 video end time = 2015-05-03 11:59:00\n"),
              std::string::npos)
        << trace;

    // Besides dropping the importers, this restores the default interval, forgets the column
    // lookups and unsets the trim, which NaN stands for.
    c.Clear();
    EXPECT_EQ(c.getImporterCount(), 0);
    EXPECT_EQ(c.getRowSampleInterval(), TelemetryCollectionImpl::DEFAULT_ROW_SAMPLE_INTERVAL);
    EXPECT_EQ(c.getTimeOfDayColumnIndex(), -1);
    EXPECT_TRUE(std::isnan(c.getStartTrim()));
}

}  // namespace
}  // namespace Kinetra

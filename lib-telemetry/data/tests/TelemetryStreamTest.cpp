// Telemetry streams: values, statistics after sorting and deleting, time
// ranges and row look-up (against a plain nearest-time search), mapped and
// special columns, calculated columns, sync, and the importer base.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <random>

#include "RegistryEnvironment.h"
#include "StubCalculator.h"
#include "kavro/telemetry_data/ApplicationSettings.h"
#include "kavro/telemetry_data/DataProfileManager.h"
#include "kavro/telemetry_data/Importer.h"
#include "kavro/telemetry_data/KTException.h"
#include "kavro/testing/Support.h"

namespace Kinetra {
namespace {

namespace kt = kavro::testing;
using M = DataProfileManager;

// Loads the test data-types file into the registry for the whole program.
const auto* const kRegistry = ::testing::AddGlobalTestEnvironment(new testing::RegistryEnvironment);

std::shared_ptr<ColumnMapping> Mapping(const std::string& text, const std::string& category, const std::string& type,
                                       int priority, StringMatcher::MatchMode mode = StringMatcher::ExactMatch) {
    return std::make_shared<ColumnMapping>(std::make_shared<StringMatcher>(mode, true, text),
                                           M::getSingleton().GetDataType(category, type), priority);
}

// A stream with a time column "Time" (input 0) and a value column "Speed"
// (input 1), filled with the given times and values.
std::shared_ptr<TelemetryStream> MakeStream(const std::vector<double>& times, const std::vector<double>& values = {}) {
    auto stream = std::make_shared<TelemetryStream>("test");
    stream->getDataColumns().push_back(std::make_shared<RawColumn>("Time", 0));
    stream->getDataColumns().push_back(std::make_shared<RawColumn>("Speed", 1));
    stream->getColumnMappings().push_back(Mapping("Time", "Time", "Running Time (s)", 0));
    for (std::size_t i = 0; i < times.size(); ++i) {
        std::vector<double> row = {times[i], i < values.size() ? values[i] : static_cast<double>(i)};
        stream->AddDataRow(row);
    }
    stream->FindSpecialColumns();
    stream->InitializeTimeSpans();
    return stream;
}

TEST(TelemetryStreamTest, ValuesOutsideTheTableAreZero) {
    auto stream = MakeStream({0, 1, 2}, {5, NAN, INFINITY});
    EXPECT_EQ(stream->GetRawDataValueAtRowIndex(0, 1), 5);
    EXPECT_TRUE(std::isnan(stream->GetRawDataValueAtRowIndex(1, 1)));
    EXPECT_EQ(stream->GetDataValueAtRowIndex(1, 1), 0);
    EXPECT_EQ(stream->GetDataValueAtRowIndex(2, 1), 0);
    EXPECT_EQ(stream->GetDataValueAtRowIndex(0, -1), 0);
    for (auto [row, column] : {std::pair{-1, 1}, {3, 1}, {0, 2}, {0, -5}}) {
        EXPECT_EQ(stream->GetRawDataValueAtRowIndex(row, column), 0);
    }
    EXPECT_EQ(stream->GetInputValueAtRowIndex(0, 7), 0);
    EXPECT_EQ(stream->GetInputValueAtRowIndex(9, 0), 0);
    EXPECT_EQ(stream->getColumnNames(), (std::vector<std::string>{"Time", "Speed"}));
    EXPECT_EQ(stream->getDuration(), 2);
}

TEST(TelemetryStreamTest, StatisticsFollowTheRowsKept) {
    auto stream = MakeStream({3, 1, 2, NAN, NAN}, {30, 10, 99, 7, 8});
    EXPECT_EQ(stream->GetMaxDataValue(1), 99);
    stream->SortByTime();
    ASSERT_EQ(stream->getRowCount(), 3);  // the rows without a time are gone
    EXPECT_EQ(stream->GetRawDataValueAtRowIndex(0, 0), 1);
    EXPECT_EQ(stream->GetMinDataValue(1), 10);
    EXPECT_EQ(stream->GetRowAtMin(1), 0);  // the row it now has
    EXPECT_EQ(stream->GetRowAtMax(1), 1);
    stream->DeleteRow(1);  // the 99
    EXPECT_EQ(stream->GetMaxDataValue(1), 30);
    EXPECT_EQ(stream->GetAverageDataValue(1), 20);
    EXPECT_EQ(stream->GetRowAtMax(1), 1);
    stream->DeleteRow(-1);
    stream->DeleteRow(5);
    EXPECT_EQ(stream->getRowCount(), 2);
    stream->ClearRows();
    EXPECT_TRUE(std::isnan(stream->GetMaxDataValue(1)));
    EXPECT_EQ(stream->getEndTime(), 0);
}

// Rows of every length live in shared blocks: an empty row, rows longer than
// a block, and enough rows to fill many blocks keep their own values through
// sorting, deleting, writing one value and copying the stream.
TEST(TelemetryStreamTest, RowsOfAnyLengthKeepTheirValues) {
    auto stream = MakeStream({});
    // Row i holds its time, then i % 7 values i + k / 10 (row 5 holds no
    // time at all); every 1000th row is 9000 values long.
    const int rows = 20000;
    auto width = [](int i) { return i == 5 ? 0 : i % 1000 == 999 ? 9000 : 1 + i % 7; };
    auto value = [](int i, int k) { return i + k / 10.0; };
    for (int i = 0; i < rows; ++i) {
        std::vector<double> row(static_cast<std::size_t>(width(i)));
        for (std::size_t k = 0; k < row.size(); ++k)
            row[k] = k == 0 ? rows - i : value(i, static_cast<int>(k));
        stream->AddDataRow(row);
    }
    // The times fall, so sorting reverses the rows; the row without a time
    // goes last (and stays: its raw time reads 0).
    stream->SortByTime();
    ASSERT_EQ(stream->getRowCount(), rows);
    EXPECT_EQ(stream->GetInputValueAtRowIndex(rows - 1, 0), 0);
    auto expectRow = [&](int at, int i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(stream->GetInputValueAtRowIndex(at, 0), rows - i);
        for (int k = 1; k < width(i); k += 1 + k / 3)
            ASSERT_EQ(stream->GetInputValueAtRowIndex(at, k), value(i, k)) << k;
        EXPECT_EQ(stream->GetInputValueAtRowIndex(at, width(i)), 0);
    };
    for (int at : {0, 1, 999, 1000, 7000, rows - 7}) {
        expectRow(at, rows - 1 - at);
    }
    stream->DeleteRow(0);
    expectRow(0, rows - 2);
    expectRow(rows - 7, 4);   // the rows after the dropped one moved up
    const int longRow = 999;  // row 18999, 9000 values long
    stream->SetInputValueAtRowIndex(longRow, 8999, -1);
    stream->SetInputValueAtRowIndex(longRow, 9000, -2);  // beyond the row: ignored
    EXPECT_EQ(stream->GetInputValueAtRowIndex(longRow, 8999), -1);
    EXPECT_EQ(stream->GetInputValueAtRowIndex(longRow, 9000), 0);
    EXPECT_EQ(stream->GetInputValueAtRowIndex(longRow, 8998), value(18999, 8998));

    TelemetryStream copy(*stream);
    std::vector<double> more = {rows + 1.0, 5};
    copy.AddDataRow(more);
    copy.SetInputValueAtRowIndex(longRow, 8999, -3);
    EXPECT_EQ(copy.GetInputValueAtRowIndex(copy.getRowCount() - 1, 1), 5);
    EXPECT_EQ(copy.GetInputValueAtRowIndex(longRow, 8999), -3);
    EXPECT_EQ(stream->GetInputValueAtRowIndex(longRow, 8999), -1);
    EXPECT_EQ(stream->getRowCount(), rows - 1);
    stream->ClearRows();
    EXPECT_EQ(stream->getRowCount(), 0);
    EXPECT_EQ(copy.getRowCount(), rows);

    // Rows of one length (as importers add them) over many blocks, copied,
    // then a row of another length.
    for (int i = 0; i < rows; ++i) {
        std::vector<double> row = {double(i), value(i, 1), value(i, 2)};
        stream->AddDataRow(row);
    }
    TelemetryStream same(*stream);
    std::vector<double> shorter = {-1};
    same.AddDataRow(shorter);
    same.SetInputValueAtRowIndex(rows - 1, 2, -4);
    for (int i : {0, 2047, 2048, 8191, rows - 1}) {
        EXPECT_EQ(stream->GetInputValueAtRowIndex(i, 2), value(i, 2)) << i;
        EXPECT_EQ(same.GetInputValueAtRowIndex(i, 1), value(i, 1)) << i;
    }
    EXPECT_EQ(same.GetInputValueAtRowIndex(rows - 1, 2), -4);
    EXPECT_EQ(same.GetInputValueAtRowIndex(rows, 0), -1);
    EXPECT_EQ(same.GetInputValueAtRowIndex(rows, 1), 0);
}

// Rows added a record at a time, in runs that cross blocks and after a row
// of another length made a place list, read and count as rows added one by
// one: the same values, extremes (with the rows that set them) and averages.
TEST(TelemetryStreamTest, RowsAddedTogetherMatchRowsAddedOneByOne) {
    const size_t width = 3;
    auto value = [](size_t i, size_t k) {
        return k == 0 ? double(i) : i % 11 == 3 ? NAN : double((i * 37 + k * 5) % 101) - 50;
    };
    std::vector<size_t> runs = {1, 700, 2047, 3000, 1, 0, 5000};
    auto single = MakeStream({});
    auto together = MakeStream({});
    single->getDataColumns().push_back(std::make_shared<RawColumn>("Other", 2));
    together->getDataColumns().push_back(std::make_shared<RawColumn>("Other", 2));
    size_t next = 0;
    for (size_t run = 0; run < runs.size(); ++run) {
        if (run == 4) {  // a shorter row: the rows after it are placed one by one
            std::vector<double> shorter = {-1.0};
            single->AddDataRow(shorter);
            together->AddDataRow(shorter);
        }
        std::vector<double> values;
        for (size_t i = next; i < next + runs[run]; ++i) {
            std::vector<double> row;
            for (size_t k = 0; k < width; ++k)
                row.push_back(value(i, k));
            single->AddDataRow(row);
            values.insert(values.end(), row.begin(), row.end());
        }
        together->AddDataRows(values.data(), runs[run], width);
        next += runs[run];
    }
    ASSERT_EQ(together->getRowCount(), single->getRowCount());
    for (int row = 0; row < single->getRowCount(); ++row) {
        for (int k = 0; k <= static_cast<int>(width); ++k) {
            const double a = single->GetInputValueAtRowIndex(row, k);
            const double b = together->GetInputValueAtRowIndex(row, k);
            ASSERT_TRUE(a == b || (std::isnan(a) && std::isnan(b))) << row << " " << k;
        }
    }
    for (int column = 0; column < 3; ++column) {
        SCOPED_TRACE(column);
        EXPECT_EQ(together->GetMinDataValue(column), single->GetMinDataValue(column));
        EXPECT_EQ(together->GetMaxDataValue(column), single->GetMaxDataValue(column));
        EXPECT_EQ(together->GetRowAtMin(column), single->GetRowAtMin(column));
        EXPECT_EQ(together->GetRowAtMax(column), single->GetRowAtMax(column));
        EXPECT_DOUBLE_EQ(together->GetAverageDataValue(column), single->GetAverageDataValue(column));
    }
}

TEST(TelemetryStreamTest, TimeRangesAndGaps) {
    std::vector<double> times;
    for (int i = 0; i < 10; ++i)
        times.push_back(i);
    for (int i = 100; i < 200; ++i)
        times.push_back(i);
    auto stream = MakeStream(times);
    ASSERT_EQ(stream->getTimeRanges().size(), 2u);
    EXPECT_EQ(stream->getTimeRanges()[0]->getLastRow(), 9);
    EXPECT_EQ(stream->getTimeRanges()[1]->getFirstRow(), 10);
    EXPECT_EQ(stream->getTimeRanges()[1]->getLastRow(), 109);
    EXPECT_EQ(stream->GetRowIndexFromTime(50), 9);
    EXPECT_EQ(stream->GetRowIndexFromTime(54.5), 10);
    EXPECT_EQ(stream->GetRowIndexFromTime(75), 10);
    EXPECT_EQ(stream->GetRowIndexFromTime(-3), 0);
    EXPECT_EQ(stream->GetRowIndexFromTime(500), 109);
    EXPECT_EQ(stream->GetRowIndexFromTime(150.4), 60);

    // 99 rows: one range whatever the gaps.
    std::vector<double> few;
    for (int i = 0; i < 99; ++i)
        few.push_back(i < 50 ? i : i + 1000);
    EXPECT_EQ(MakeStream(few)->getTimeRanges().size(), 1u);
    few.push_back(1099);
    EXPECT_EQ(MakeStream(few)->getTimeRanges().size(), 2u);

    // 99 gaps give 100 ranges; at 100 gaps the stream gives up.
    const auto gapped = [](int gaps) {
        std::vector<double> t;
        for (int g = 0; g <= gaps; ++g) {
            for (int i = 0; i < 50; ++i)
                t.push_back(g * 1000 + i);
        }
        return t;
    };
    EXPECT_EQ(MakeStream(gapped(99))->getTimeRanges().size(), 100u);
    ::testing::internal::CaptureStdout();
    const auto many = MakeStream(gapped(100));
    const std::string trace = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(many->getTimeRanges().size(), 1u);
    EXPECT_EQ(trace, "We've generated 100 time ranges already, at row 5000 of 5050. Giving up.\n");
    EXPECT_EQ(many->GetRowIndexFromTime(3002), 152);
}

TEST(TelemetryStreamTest, RowLookUpAgreesWithAPlainNearestSearch) {
    std::mt19937 random(12345);
    std::uniform_real_distribution<double> unit(0, 1);
    for (int trial = 0; trial < 6; ++trial) {
        SCOPED_TRACE(trial);
        // Rising times with uneven steps, repeats and a few gaps.
        std::vector<double> times;
        double t = unit(random) * 10;
        const int count = 100 + static_cast<int>(unit(random) * 3000);
        for (int i = 0; i < count; ++i) {
            const double r = unit(random);
            t += r < 0.05 ? 0 : r < 0.07 ? 50 + unit(random) * 500 : 0.05 + unit(random) * 0.02;
            times.push_back(t);
        }
        const auto stream = MakeStream(times);
        for (int q = 0; q < 3000; ++q) {
            const double x = times.front() - 5 + unit(random) * (times.back() - times.front() + 10);
            const int row = stream->GetRowIndexFromTime(x);
            ASSERT_GE(row, 0);
            ASSERT_LT(row, count);
            double best = INFINITY;
            for (double time : times)
                best = std::min(best, std::fabs(time - x));
            ASSERT_EQ(std::fabs(times[row] - x), best) << "time " << x << " row " << row;
        }
    }
}

TEST(TelemetryStreamTest, OddTimesStillGiveRowsInRange) {
    std::vector<double> backwards;
    for (int i = 0; i < 300; ++i)
        backwards.push_back(i % 7 == 0 ? 300 - i : i * 0.5);
    ::testing::internal::CaptureStdout();
    const auto stream = MakeStream(backwards);
    ::testing::internal::GetCapturedStdout();
    for (double x = -10; x < 320; x += 0.37) {
        const int row = stream->GetRowIndexFromTime(x);
        ASSERT_GE(row, 0);
        ASSERT_LT(row, 300);
    }
    const auto one = MakeStream({4});
    for (double x : {-1.0, 4.0, 9.0})
        EXPECT_EQ(one->GetRowIndexFromTime(x), 0);
    const auto none = MakeStream({});
    for (double x : {-1.0, 0.0, 9.0})
        EXPECT_EQ(none->GetRowIndexFromTime(x), 0);
    EXPECT_EQ(none->GetRawDataValueAtRowIndex(-1, 0), 0);
}

TEST(TelemetryStreamTest, MappedAndSpecialColumns) {
    auto stream = std::make_shared<TelemetryStream>();
    for (const char* name : {"GPS Speed", "Speed", "Date", "Clock"}) {
        stream->getDataColumns().push_back(std::make_shared<RawColumn>(name, stream->getColumnCount()));
    }
    EXPECT_THROW(stream->FindSpecialColumns(), KTException);
    try {
        stream->FindSpecialColumns();
    } catch (const KTException& e) {
        EXPECT_STREQ(e.what(), "No data column found mapped to the \"Time \\ Running Time (s)\" data type.");
    }
    const auto speed = M::getSingleton().GetDataType("GPS", "Speed (m/s)");
    auto& mappings = stream->getColumnMappings();
    mappings.push_back(Mapping("speed", "GPS", "Speed (m/s)", 1, StringMatcher::Contains));
    mappings.push_back(Mapping("Speed", "GPS", "Speed (m/s)", 5));
    mappings.push_back(Mapping("GPS Speed", "GPS", "Speed (m/s)", 5));
    int priority = 0;
    EXPECT_EQ(stream->GetMappedColumnIndex(speed, &priority), 1);
    EXPECT_EQ(priority, 5);
    priority = 9;
    EXPECT_EQ(stream->GetMappedColumnIndex(speed, &priority), -1);
    EXPECT_EQ(priority, 9);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(stream->GetMappedColumnIndex(nullptr), -1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "ERROR: GetMappedColumn was given a null dataType!\n");
    EXPECT_EQ(stream->GetColumnMapping("my gps speed"), mappings[0]);
    EXPECT_EQ(stream->GetColumnMapping("Altitude"), nullptr);

    mappings.push_back(Mapping("Clock", "Time", "Running Time (s)", 0));
    mappings.push_back(Mapping("Date", "GPS", "Fix Date", 0));
    stream->FindSpecialColumns();
    EXPECT_EQ(stream->getTimeColumnIndex(), 3);
    EXPECT_EQ(stream->getDateColumnIndex(), 2);
    EXPECT_EQ(stream->getTimeOfDayColumnIndex(), -1);
}

// Doubles its one input; keeps nothing per row.
class Doubler : public testing::StubCalculator {
public:
    Doubler() {
        inputColumnDescriptions_ = {"Input"};
        outputColumnDescriptions_ = {"Twice", "Thrice"};
        InitializeColumnArrays();
    }
    void Set(const std::string& in, const std::string& out) {
        SetInputColumnName(0, in);
        SetOutputColumnName(0, out);
        SetOutputColumnName(1, out + "3");
    }
    double GetValueAtRowIndex(const DataColumnHolder* holder, int row, int output) override {
        ++reads;
        return holder->GetRawDataValueAtRowIndex(row, inputColumnIndices_[0]) * (output + 2);
    }
    std::shared_ptr<Calculator> CreateInstance() override { return std::make_shared<Doubler>(); }
    void Initialize(const DataColumnHolder* holder) override {
        Calculator::Initialize(holder);
        ++initialized;
    }
    std::string getXmlNodeName() const override { return "Doubler"; }
    int initialized = 0;
    int reads = 0;
};

TEST(TelemetryStreamTest, CalculatedColumnsAndSync) {
    auto stream = MakeStream({10, 11, 12}, {1, 2, 3});
    auto first = std::make_shared<Doubler>();
    first->Set("Speed", "Double");
    auto chained = std::make_shared<Doubler>();
    chained->Set("Double", "Quad");
    auto missing = std::make_shared<Doubler>();
    missing->Set("Altitude", "Never");
    stream->getCalculators() = {first, chained, missing};
    stream->AddCalculatedColumns();
    EXPECT_EQ(stream->getColumnNames(),
              (std::vector<std::string>{"Time", "Speed", "Double", "Double3", "Quad", "Quad3"}));
    stream->InitializeCalculators();
    EXPECT_EQ(missing->initialized, 1);
    EXPECT_EQ(stream->GetDataValueAtRowIndex(2, 3), 9);
    EXPECT_EQ(stream->GetDataValueAtRowIndex(1, 4), 8);

    EXPECT_TRUE(stream->getSynced());
    stream->Sync(1.5);
    EXPECT_EQ(stream->GetVideoTimeValue(9), 10.5);
    EXPECT_EQ(stream->GetVideoTimeValue(0), 10);
    EXPECT_EQ(stream->GetVideoTimeValue(20), 12);
    EXPECT_EQ(stream->GetVideoTimeFromData(11), 9.5);
    stream->Unsync();
    EXPECT_FALSE(stream->getSynced());
    EXPECT_EQ(stream->getSyncOffset(), 1.5);
    EXPECT_TRUE(std::isnan(stream->getRawStartTime()));
}

class ArrayImporter : public Importer {
public:
    ArrayImporter() : Importer(std::make_shared<SimpleFileSource>("arrays.bin")) {}
    void BeginImport() override {}
    using Importer::streams_;
};

TEST(ImporterTest, TimesOverStreams) {
    ArrayImporter importer;
    EXPECT_EQ(importer.getSourceName(), "arrays.bin");
    EXPECT_EQ(importer.getStartTime(), 0);
    EXPECT_EQ(importer.getEndTime(), 0);
    EXPECT_EQ(importer.getDataStartTime()->ToString(), "2099-01-01 00:00:00");
    importer.streams_.push_back(MakeStream({5, 6, 7}));
    importer.streams_.push_back(MakeStream({2, 3}));
    EXPECT_EQ(importer.getStartTime(), 2);
    EXPECT_EQ(importer.getEndTime(), 7);
    EXPECT_EQ(importer.getDataStartTime(), nullptr);
    importer.streams_[0]->setDataStartTime(std::make_shared<DateTimeImpl>(2015, 5, 3));
    importer.streams_[1]->setDataStartTime(std::make_shared<DateTimeImpl>(2016, 1, 1));
    EXPECT_EQ(importer.getDataStartTime()->ToString(), "2015-05-03 00:00:00");
    EXPECT_TRUE(importer.getSynced());
    EXPECT_FALSE(Importer::getVerboseOutput());
    Importer::setVerboseOutput(true);
    EXPECT_TRUE(Importer::getVerboseOutput());
    Importer::setVerboseOutput(false);

    auto source = std::make_shared<SimpleFileSource>("x");
    EXPECT_THROW(source->GetSampleRate(), KTException);
    EXPECT_THROW(source->MoveToNextSample(), KTException);
}

}  // namespace
}  // namespace Kinetra

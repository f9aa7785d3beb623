// The CSV importer: header lines, the value rules, dates and times, the AiM
// and DriftBox layouts through the shipped profiles, files written by
// python's csv module, the CR CR LF repair, the number reader, and a
// decimal-comma locale.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>

#include "DecimalCommaLocale.h"
#include "ShippedDataEnvironment.h"
#include "kavro/telemetry_data/CSVImporter.h"
#include "kavro/telemetry_data/Helper.h"
#include "kavro/telemetry_data/KTException.h"
#include "kavro/testing/Support.h"

namespace Kinetra {
namespace {

namespace kt = kavro::testing;
using M = DataProfileManager;

// The name has to be the one the importer ends up with after trimming and joining the header
// lines, such as "a - x" for two of them.
std::shared_ptr<ColumnMapping> Mapping(const std::string& column, const std::string& category,
                                       const std::string& type) {
    return std::make_shared<ColumnMapping>(std::make_shared<StringMatcher>(StringMatcher::ExactMatch, false, column),
                                           M::getSingleton().GetDataType(category, type), 0);
}

// A profile with the time in the named column.
std::shared_ptr<CSVDataProfile> Profile(const std::vector<int>& headers, int dataStart, const std::string& timeColumn,
                                        const std::vector<char>& separators = {','}, bool euro = false) {
    auto profile = std::make_shared<CSVDataProfile>();
    profile->setName("Test");
    profile->getHeaderLineIndices() = headers;
    profile->setDataStartLineIndex(dataStart);
    profile->setValueSeparators(separators);
    profile->setUseEuroDecimalFormat(euro);
    // Every import needs a column mapped to this type. A name that is not in the header makes
    // BeginImport throw, which one of the tests uses.
    profile->getColumnMappings().push_back(Mapping(timeColumn, "Time", "Running Time (s)"));
    return profile;
}

// Each import goes through a real file in a temporary folder. Import lets exceptions pass to the
// test, while Failure turns a KTException into its message.
class CSVImporterTest : public ::testing::Test {
protected:
    std::shared_ptr<CSVImporter> Import(const std::string& text,
                                        const std::shared_ptr<CSVDataProfile>& profile = nullptr) {
        // Counts on through all tests of the process, so two imports in one test never share a
        // file.
        static int files = 0;
        const std::string path = dir_.file("data" + std::to_string(++files) + ".csv");
        EXPECT_TRUE(kt::writeFile(path, text));
        // Declared outside the if so that it lives until Import returns or throws, and so covers
        // BeginImport. Without a profile argument it stays empty and the importer chooses among
        // the profiles already loaded.
        std::unique_ptr<testing::ProfileInFront> front;
        if (profile) {
            front = std::make_unique<testing::ProfileInFront>(profile);
        }
        auto importer = std::make_shared<CSVImporter>(std::make_shared<SimpleFileSource>(path));
        importer->BeginImport();
        return importer;
    }
    // The message the import fails with ("" when it does not).
    std::string Failure(const std::string& text, const std::shared_ptr<CSVDataProfile>& profile = nullptr) {
        try {
            Import(text, profile);
        } catch (const KTException& e) {
            return e.what();
        }
        return "";
    }
    // Covers every column of the stream, including those it adds to the ones in the file, so a row
    // can be longer than its line of text.
    static std::vector<double> Row(const std::shared_ptr<CSVImporter>& importer, int row) {
        const auto& stream = importer->GetTelemetryStreams().at(0);
        std::vector<double> values;
        for (int c = 0; c < stream->getColumnCount(); ++c) {
            values.push_back(stream->GetInputValueAtRowIndex(row, c));
        }
        return values;
    }
    kt::TempDir dir_;
};

// Equal, NaN equal to NaN.
void ExpectValues(const std::vector<double>& got, const std::vector<double>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        // NaN compares unequal to everything, itself included, so an equality check would fail on
        // a correct NaN.
        if (std::isnan(want[i])) {
            EXPECT_TRUE(std::isnan(got[i])) << i << ": " << got[i];
        } else {
            EXPECT_DOUBLE_EQ(got[i], want[i]) << i;
        }
    }
}

const double NaN = std::nan("");

TEST_F(CSVImporterTest, HeaderLinesNameTheColumns) {
    // The pieces of both header lines are trimmed and joined with " - ": "a" above " x " gives "a
    // - x". The time column has to be named in that joined form.
    const auto importer = Import("a,b,c\n x , y ,z\n1,2,3\n", Profile({0, 1}, 2, "a - x"));
    const auto& stream = importer->GetTelemetryStreams().at(0);
    EXPECT_EQ(stream->getColumnNames(), (std::vector<std::string>{"a - x", "b - y", "c - z"}));
    ExpectValues(Row(importer, 0), {1, 2, 3});
    EXPECT_EQ(importer->getProfile()->getName(), "Test");

    const std::string prefix = "CSVImporter::OpenDataFile(): Header Parsing Exception: ";
    // The messages count headers from 1 but lines from 0, so the second header on the second line
    // is "Header #2 at line #1". A header line that yields a single entry, like "abc", is taken as
    // a sign of a wrong separator.
    const struct {
        std::string text;
        std::vector<int> headers;
        std::string message;
    } failures[] = {
        {"a,b,c\nx,y\n1,2,3\n",
         {0, 1},
         prefix + "All your header rows must have the same number of entries.\nHeader #2 at line #1: Expected 3 "
                  "entries, but got 2."},
        {"abc\n1\n", {0}, prefix + "Failed to parse header #1 at line #0.\nCheck your separator settings."},
        {"a,b\n", {0, 5}, prefix + "Failed to read header #2 at line #5.\nLine does not exist."},
        {"a,b\n", {-1}, prefix + "Failed to read header #1 at line #-1.\nLine does not exist."},
    };
    for (const auto& c : failures) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Failure(c.text, Profile(c.headers, 1, "a")), c.message);
    }
    // No profile for the file; the time column missing.
    const std::string unknown = Failure("q;w\n1;2\n");
    // rfind with position 0 tests for a prefix. The rest of the message is left out because the
    // file name depends on the running counter.
    EXPECT_EQ(unknown.rfind("Could not find a data profile for '" + dir_.path(), 0), 0u) << unknown;
    EXPECT_EQ(
        Failure("a,b\n1,2\n", Profile({0}, 1, "Time")),
        "CSVImporter::OpenDataFile(): No data column found mapped to the \"Time \\ Running Time (s)\" data type.");
}

TEST_F(CSVImporterTest, BestProfileMustBeACsvProfile) {
    // Claims every file but is not a CSV profile, so the search succeeds and the importer has to
    // refuse the result.
    struct Matching : PVMFDataProfile {
        bool DoesDataFileMatch(const std::string&) override { return true; }
    };
    auto camera = std::make_shared<Matching>();
    camera->setName("Cam");
    M::getSingleton().getProfiles().push_back(camera);
    const std::string message = Failure("a,b\n1,2\n");
    // Taken out before the check, and reached because Failure catches the KTException. Left in the
    // shared list, the profile would match the files of later tests as well.
    M::getSingleton().getProfiles().pop_back();
    EXPECT_EQ(message, "Best DataProfile found is not a CSVDataProfile 'Cam'");
}

TEST_F(CSVImporterTest, ValueRules) {
    ::testing::internal::CaptureStdout();
    // Ten data lines, of which "0,0,0,0" and ",,," are reported as bad rows and dropped, leaving
    // eight. Compass letters set a sign when they end the cell: "12.5S" is -12.5, "4.5n" is 4.5, a
    // lone N is 1 and a lone W is -1. In "3.5W2" the letter is not last, so the number stays 3.5.
    const auto importer = Import(
        "t,a,b,c\n"
        "1,1,,xy\n"
        "2,x,N,12.5S\n"
        "0,0,0,0\n"
        "3,W,e,4.5n\n"
        "4,7abc,3.5W2,1e3\n"
        "5, 5 ,\t-2 ,abcN\n"
        "6,1,2,3,4,5\n"
        "7\n"
        ",,,\n"
        "8,0x10,-inf,nan\n",
        Profile({0}, 1, "t"));
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Bad row: '0,0,0,0'\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Bad row: ',,,'\n"), std::string::npos) << out;
    // An empty cell in a row that has its separators is NaN, but cells missing at the end of a
    // short row, as in "7", are 0. A lone "x" is NaN while "xy" and "abcN" are 0, "7abc" keeps its
    // leading 7, and cells beyond the header are ignored.
    const std::vector<std::vector<double>> want = {
        {1, 1, NaN, 0}, {2, NaN, 1, -12.5}, {3, -1, 1, 4.5}, {4, 7, 3.5, 1000},
        {5, 5, -2, 0},  {6, 1, 2, 3},       {7, 0, 0, 0},    {8, 16, -INFINITY, NaN},
    };
    // Stops the test on a wrong count, because the loop below asks for each row by index.
    ASSERT_EQ(importer->GetTelemetryStreams().at(0)->getRowCount(), static_cast<int>(want.size()));
    for (std::size_t r = 0; r < want.size(); ++r) {
        SCOPED_TRACE(r);
        ExpectValues(Row(importer, static_cast<int>(r)), want[r]);
    }
    // The semicolon separates here, which frees the comma for decimals: "-0,25e1" is -0.25 times
    // 10, or -2.5.
    ExpectValues(Row(Import("t;v\n1;3,5\n2;-0,25e1\n", Profile({0}, 1, "t", {';'}, true)), 1), {2, -2.5});
}

TEST_F(CSVImporterTest, DatesAndTimesBecomeSecondsFromEachColumnsFirstValue) {
    // The one column "Time" is mapped twice, as running time and as time of day. The second
    // mapping, with the one for "Date", is what gives the stream its start time.
    auto profile = Profile({0}, 1, "Time");
    profile->getColumnMappings().push_back(Mapping("Time", "Time", "Time of Day"));
    profile->getColumnMappings().push_back(Mapping("Date", "Time", "Date"));
    // The fourth row has no date, so its value depends on the day the test runs. That is why it is
    // checked only against a lower bound of 3e8 seconds, roughly nine and a half years after the
    // first row.
    const auto importer =
        Import("Date,Time,Speed\n2015-03-01,10:00:00,1\n2015-03-01,10:00:01.5,2\n2015-03-02,10:00:00,3\n,10:00:02,4\n",
               profile);
    const auto& stream = importer->GetTelemetryStreams().at(0);
    ExpectValues(Row(importer, 0), {0, 0, 1});
    ExpectValues(Row(importer, 1), {0, 1.5, 2});
    // Date and time are combined: 10:00:00 one day later is 86400 seconds after the first row,
    // although the clock shows the same time.
    ExpectValues(Row(importer, 2), {86400, 86400, 3});
    // No date in the row: the time of day falls on today's date.
    EXPECT_GT(Row(importer, 3)[1], 3e8);
    EXPECT_EQ(stream->getDataStartTime()->ToString(), "2015-03-01 10:00:00");

    // A time column alone; a numeric time-of-day column.
    const auto alone = Import("Time,V\n10:00:00,1\n10:00:02.5,2\n", Profile({0}, 1, "Time"));
    // Clock text counts from the first row even without a date: 10:00:02.5 becomes 2.5. There is
    // no date to build a start time from, so that is null.
    ExpectValues(Row(alone, 1), {2.5, 2});
    EXPECT_EQ(alone->GetTelemetryStreams().at(0)->getDataStartTime(), nullptr);
    auto numeric = Profile({0}, 1, "TOD");
    numeric->getColumnMappings().push_back(Mapping("TOD", "Time", "Time of Day"));
    const auto plain = Import("TOD,V\n36000,1\n36001.5,2\n", numeric);
    // Plain numbers are not shifted to the first row, unlike clock text: 36001.5 stays as it is.
    // The stream still has a start time, but it is the epoch.
    ExpectValues(Row(plain, 1), {36001.5, 2});
    EXPECT_EQ(plain->GetTelemetryStreams().at(0)->getDataStartTime()->ToString(), "1970-01-01 00:00:00");
}

std::string AiMFile(const std::string& markers, const std::vector<double>& lapTimes) {
    std::string text =
        "\"Format\",\"AiM CSV File\"\n\"Venue\",\"Test Ring\"\n\"Date\",\"2015-03-01\"\n\"Time\",\"10:00:00\"\n"
        "\"Beacon Markers\"" +
        markers +
        "\n\"Segment Times\",\"1:00.5\"\n\n"
        "\"Time\",\"GPS Speed\",\"GPS Latitude\",\"GPS Longitude\"\n\"s\",\"km/h\",\"deg\",\"deg\"\n"
        "\"1\",\"2\",\"3\",\"4\"\n\"1\",\"2\",\"3\",\"4\"\n\n";
    for (const double t : lapTimes) {
        // The speed is 36 km/h in every row, which makes the converted speed a round 10 m/s.
        text += "\"" + std::to_string(t) + "\",\"36\",\"47.1\",\"8.5\"\n";
    }
    return text;
}

TEST_F(CSVImporterTest, AiMLayoutBuildsTotalTimeFromLapClockAndBeaconMarkers) {
    // The lap clock falls back to 0 at rows 5, 9 and 12, which makes four laps. Each fall uses up
    // one beacon marker as the start of the next lap.
    const auto importer =
        Import(AiMFile(",\"60.5\",\"121.0\",  ,\"7\"", {0, 10, 20, 30, 40, 0, 10, 20, 30, 0, 10, 20, 0, 5}));
    const auto& stream = importer->GetTelemetryStreams().at(0);
    EXPECT_EQ(importer->getProfile()->getName(), "AiM");
    EXPECT_EQ(importer->getBeaconMarkers(), (std::vector<double>{60.5, 121.0, 0, 7}));
    // The profile takes these line numbers from the imported file, so they describe this file and
    // not AiM files in general.
    EXPECT_EQ(importer->getProfile()->getHeaderLineIndices(), std::vector<int>{7});
    EXPECT_EQ(importer->getProfile()->getDataStartLineIndex(), 12);
    // "Total Time" is put in front, which moves each column of the file one place to the right.
    // The last four columns are computed and not in the file.
    EXPECT_EQ(stream->getColumnNames(),
              (std::vector<std::string>{"Total Time", "Time", "GPS Speed", "GPS Latitude", "GPS Longitude",
                                        "GPS X (ft)", "GPS Y (ft)", "Speed (m/s)", "Speed (mph)"}));
    // Total time is the lap's start plus the lap clock. After the first fall the start is 60.5, so
    // a clock of 10 gives 70.5; after the second it is 121, so 20 gives 141.
    const std::vector<double> totals = {0, 10, 20, 30, 40, 60.5, 70.5, 80.5, 90.5, 121, 131, 141, 0, 5};
    // A piece of blanks reads as marker 0: the third lap starts at 0.
    for (int r = 0; r < 14; ++r) {
        EXPECT_DOUBLE_EQ(stream->GetInputValueAtRowIndex(r, 0), totals[static_cast<std::size_t>(r)]) << r;
    }
    EXPECT_EQ(stream->getDataStartTime()->ToString(), "2015-03-01 10:00:00");
    EXPECT_NEAR(stream->GetDataValueAtRowIndex(3, stream->GetColumnIndex("Speed (m/s)")), 10, 1e-6);
    // Every unit the gauges offer: the file's km/h as it stands, and mph.
    const auto typed = [&](const char* type) {
        // Finds the column by its data type and not its name, so it reaches the file's own km/h
        // column and the computed mph column in the same way.
        return stream->GetDataValueAtRowIndex(3,
                                              stream->GetMappedColumnIndex(M::getSingleton().GetDataType("GPS", type)));
    };
    EXPECT_NEAR(typed("Speed (km/h)"), 36, 1e-9);
    EXPECT_NEAR(typed("Speed (mph)"), 10 / 0.44704, 1e-6);

    // Without a marker the lap continues one step past the previous row.
    const auto few = Import(AiMFile(",\"60.5\",\"121.0\"", {0, 10, 20, 30, 40, 0, 10, 20, 30, 0, 10, 20, 0, 5}));
    // With two markers the third fall of the clock has none left. The previous rows are 131 and
    // 141, a step of 10, so the lap starts at 151, and a clock of 5 gives 156.
    EXPECT_DOUBLE_EQ(few->GetTelemetryStreams().at(0)->GetInputValueAtRowIndex(12, 0), 151);
    EXPECT_DOUBLE_EQ(few->GetTelemetryStreams().at(0)->GetInputValueAtRowIndex(13, 0), 156);

    const std::string prefix =
        "CSVImporter::OpenDataFile(): Header Parsing Exception: Error in special AiM CSV file handling: ";
    // In the good layout the names are four lines above the last blank one, 7 against 11. Here the
    // last blank line is 3, so no such line exists.
    EXPECT_EQ(Failure("\"Format\",\"AiM CSV File\"\na\nb\n\n1,2\n"),
              prefix + "Last blank line index is too small [3].");
    EXPECT_EQ(Failure("\"Format\",\"AiM CSV File\"\n1,2\n"),
              prefix + "Never found a blank line in the first 100 lines.");
}

TEST_F(CSVImporterTest, DriftBoxLayoutTimesRowsByTheLogRate) {
    const std::string head = "[header]\nDriftBox data\n";
    // All time cells hold 9, so the times checked below cannot come from the file: they are the
    // row number times the log interval, 1 / 20 Hz = 0.05 s. The second row also has quoted cells
    // with blanks around them.
    const auto importer = Import(head +
                                 "Log Rate (Hz) : 20\n[column names]\ntime,lat,long,velocity,height\n[data]\n"
                                 "9,47.1,8.5,36,500\n\"9\" , \"47.2\",\"8.6\",\"72\",\"501\"\n9,47.3,8.7,108,502\n");
    const auto& stream = importer->GetTelemetryStreams().at(0);
    EXPECT_EQ(importer->getProfile()->getName(), "DriftBox");
    EXPECT_DOUBLE_EQ(importer->getLogInterval(), 0.05);
    ASSERT_EQ(stream->getRowCount(), 3);
    for (int r = 0; r < 3; ++r) {
        EXPECT_DOUBLE_EQ(stream->GetInputValueAtRowIndex(r, 0), r * 0.05);
    }
    const auto row = Row(importer, 1);
    // Cut to the five columns of the file, since Row also returns any the stream has added.
    ExpectValues({row.begin(), row.begin() + 5}, {0.05, 47.2, 8.6, 72, 501});

    const std::string prefix =
        "CSVImporter::OpenDataFile(): Header Parsing Exception: Error in special DriftBox / "
        "PerformanceBox CSV file handling: ";
    // Each body breaks one thing: a rate of 0 has no interval, a missing colon leaves the rate
    // text empty, and so on. The last one has readable headers and fails later for want of a time
    // column, so its message lacks the header parsing prefix.
    const struct {
        std::string body, message;
    } failures[] = {
        {"Log Rate (Hz): 0\n[column names]\ntime,lat\n\n1,2\n", prefix + "Error calculating log interval."},
        {"[column names]\ntime,lat\n\n1,2\n", prefix + "Never found the log rate."},
        {"Log Rate (Hz): 10\ntime,lat\n1,2\n", prefix + "Never found the header and data start lines."},
        {"Log Rate (Hz) 10\n[column names]\ntime,lat\n\n1,2\n", prefix + "Invalid log rate ''."},
        {"Log Rate (Hz): fast\n[column names]\ntime,lat\n\n1,2\n", prefix + "Invalid log rate ' fast'."},
        {"Log Rate (Hz): 10\n[column names]\nlat,long\n\n1,2\n",
         "CSVImporter::OpenDataFile(): Error in special DriftBox / PerformanceBox CSV file handling: No column "
         "named 'time'."},
    };
    for (const auto& c : failures) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(Failure(head + c.body), c.message);
    }
}

// Files written by Python's csv module show that quoting styles, separators and line ends read
// alike. The module ends lines with CR LF unless told otherwise, as the fourth case does.
TEST_F(CSVImporterTest, PythonCsvDialects) {
    const struct {
        std::string writer;  // arguments of csv.writer after the file
        std::vector<char> separators;
        bool euro;
        std::vector<double> secondRow;
    } cases[] = {
        {"delimiter=','", {','}, false, {1.5, 2.25, 0}},
        {"delimiter=';', quoting=csv.QUOTE_ALL", {';'}, true, {1.5, 2.25, 0}},
        {"delimiter='\\t', quoting=csv.QUOTE_NONNUMERIC", {'\t'}, false, {1.5, 2.25, 0}},
        {"delimiter=',', lineterminator='\\n'", {','}, false, {1.5, 2.25, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.writer);
        // The script takes the file name and the decimal-comma switch as arguments. In the euro
        // case it formats the numbers itself, turning 1.5 into "1,5".
        const std::string script =
            "import csv, sys\n"
            "euro = sys.argv[2] == '1'\n"
            "w = csv.writer(open(sys.argv[1], 'w', newline=''), " +
            c.writer +
            ")\n"
            "w.writerow(['Time', 'Speed', 'Note'])\n"
            "for t, v in ((0.5, 1.25), (1.5, 2.25)):\n"
            "    if euro: w.writerow([str(t).replace('.', ','), str(v).replace('.', ','), 'a, b; c'])\n"
            "    else: w.writerow([t, v, 'a, b; c'])\n";
        const std::string path = dir_.file("python.csv");
        const auto r = kt::run({"python3", "-c", script, path, c.euro ? "1" : "0"});
        // Stops here if the script fails, and shows its error output, before a missing or
        // half-written file can confuse the import.
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const auto importer = Import(kt::readFile(path), Profile({0}, 1, "Time", c.separators, c.euro));
        const auto& stream = importer->GetTelemetryStreams().at(0);
        EXPECT_EQ(stream->getColumnNames(), (std::vector<std::string>{"Time", "Speed", "Note"}));
        ASSERT_EQ(stream->getRowCount(), 2);
        // The note splits at its own separators (a separator inside quotes
        // still splits); the numbers before it are whole.
        EXPECT_DOUBLE_EQ(stream->GetInputValueAtRowIndex(1, 0), c.secondRow[0]);
        EXPECT_DOUBLE_EQ(stream->GetInputValueAtRowIndex(1, 1), c.secondRow[1]);
    }
}

// The first run of CRs decides whether a copy is made: "a\r\rb\r\r\n" is left alone although it
// contains CR CR LF later, because its first CR CR is not followed by LF.
TEST(CSVImporterStaticTest, FixCrCrLf) {
    kt::TempDir dir;
    ASSERT_EQ(mkdir(dir.file("out").c_str(), 0755), 0);
    const struct {
        std::string bytes, copy;  // copy "" for no repair
    } cases[] = {
        {"a\r\nb\r\n", ""},
        {"a\nb\n", ""},
        {"a\rb", ""},
        {"a\r\rb\r\r\n", ""},
        {"abc", ""},
        {"a\r\r\nb\r\r\n", "a\rb\r"},
        {"a\r\r\nb\r\r\rc\rd\r\ne\n\r\r", "a\rb\r\r\rc\rd\re"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        ASSERT_TRUE(kt::writeFile(dir.file("data.csv"), c.bytes));
        // An older copy already lies at the target, so a repaired file has to replace it
        // completely. In cases without repair the returned "" and not the missing file is the
        // sign.
        ASSERT_TRUE(kt::writeFile(dir.file("out/data_Fixed.csv"), "old"));
        const std::string copy = CSVImporter::FixCrCrLf(dir.file("data.csv"), dir.file("out"));
        if (c.copy.empty()) {
            EXPECT_EQ(copy, "");
        } else {
            EXPECT_EQ(copy, dir.file("out/data_Fixed.csv"));
            // The copy ends its lines with a single CR: "a\r\r\nb\r\r\n" becomes "a\rb\r". In the
            // last case CR CR CR is kept, CR LF shrinks to CR, and the LF CR CR at the end
            // disappears.
            EXPECT_EQ(kt::readFile(copy), c.copy);
        }
    }
    ::testing::internal::CaptureStdout();
    // A file that cannot be read is an exception, not the "" that means no repair was needed.
    EXPECT_THROW(CSVImporter::FixCrCrLf(dir.file("missing.csv"), dir.path()), KTException);
    ::testing::internal::GetCapturedStdout();
}

TEST(CSVImporterStaticTest, TryParseDoubleAndRemoveQuotes) {
    // A false result still delivers the number read so far: "12abc" gives 12 and "abc" gives 0.
    // Empty and blank texts succeed with 0, and text after a blank does no harm, as in "1.5 E".
    // The text with an embedded zero byte fails, so reading does not simply end at that byte.
    const struct {
        std::string text;
        double value;
        bool ok;
    } cases[] = {
        {"", 0, true},
        {"12abc", 12, false},
        {"1.5 E", 1.5, true},
        {" -7", -7, true},
        {"0x1A", 26, true},
        {"1e3", 1000, true},
        {"1,5", 1, false},
        {"abc", 0, false},
        {"  ", 0, true},
        {"2\r", 2, true},
        {std::string("3\0x", 3), 3, false},
        {"inf", INFINITY, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Starts at -1, a value no case expects, so the check also shows that the function writes
        // its result when it returns false.
        double value = -1;
        EXPECT_EQ(Helper::TryParseDouble(c.text, value), c.ok);
        EXPECT_EQ(value, c.value);
    }
    double value = 0;
    // Kept out of the table because NaN would fail its equality check.
    EXPECT_TRUE(Helper::TryParseDouble("nan", value));
    EXPECT_TRUE(std::isnan(value));

    // A quote is removed at either end, even without its partner. A text that is one lone quote
    // stays, while a pair with nothing between becomes empty.
    const std::pair<std::string, std::string> quotes[] = {{"\"a\"", "a"}, {"\"a", "a"}, {"a\"", "a"}, {"\"", "\""},
                                                          {"\"\"", ""},   {"a", "a"},   {"ab", "ab"}, {"", ""}};
    for (const auto& [text, want] : quotes) {
        EXPECT_EQ(CSVImporter::RemoveQuotes(text), want) << text;
    }
}

class CSVImporterLocaleTest : public testing::DecimalCommaLocale {
protected:
    kt::TempDir dir_;
};

TEST_F(CSVImporterLocaleTest, NumbersKeepThePoint) {
    ASSERT_TRUE(kt::writeFile(dir_.file("a.csv"),
                              "[header]\nLog Rate (Hz): 12.5\n[column names]\ntime,lat\n\n"
                              "0,47.25\n0,47.5\n"));
    auto importer = std::make_shared<CSVImporter>(std::make_shared<SimpleFileSource>(dir_.file("a.csv")));
    importer->BeginImport();
    EXPECT_DOUBLE_EQ(importer->getLogInterval(), 0.08);
    const auto& stream = importer->GetTelemetryStreams().at(0);
    EXPECT_DOUBLE_EQ(stream->GetInputValueAtRowIndex(1, 1), 47.5);
    EXPECT_DOUBLE_EQ(stream->GetInputValueAtRowIndex(1, 0), 0.08);
}

}  // namespace
}  // namespace Kinetra

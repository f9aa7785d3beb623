// A collection of the three kinds of data file on the shipped data folder
// (a camera movie, a gpsbabel GPX track, a DriftBox logger CSV): its
// columns, special columns, laps and play-head values against what was
// written and against gpsbabel's reading; its copies through the cache; and
// its CSV export read back with python's csv module.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <sstream>

#include "DataFiles.h"
#include "DecimalCommaLocale.h"
#include "ShippedDataEnvironment.h"
#include "kavro/telemetry_data/CNumbers.h"
#include "kavro/telemetry_data/DataProfileManager.h"
#include "kavro/telemetry_data/KTException.h"
#include "kavro/telemetry_data/TelemetryCollection.h"
#include "kavro/telemetry_data/UnitConverters.h"
#include "kavro/testing/Support.h"

namespace Kinetra {
namespace {

namespace kt = kavro::testing;
using M = DataProfileManager;

// The files, made once for the program.
struct Files {
    kt::TempDir dir;
    testing::Circuit circuit;
    std::string movie, gpx, otherGpx, csv;
    testing::Listing listing;
    bool ok = false;

    // Each step needs the one before it: the circuit supplies the movie's samples, and gpsbabel
    // can only list a GPX file that has been made. A failing step returns early and leaves ok
    // false, so a test has to assert ok before it touches the other members.
    Files() {
        if (!circuit.Build()) {
            return;
        }
        movie = dir.file("circuit.mov");
        // The outcome of writing the movie is judged by the returned path, where an empty one
        // counts as failure.
        if (testing::MakeTelemetryFile(testing::Producer::Writer, movie, testing::CircuitSamples(circuit, 220))
                .path.empty()) {
            return;
        }
        gpx = dir.file("ride.gpx");
        otherGpx = dir.file("other.gpx");
        auto shifted = testing::WindingTrack(90);
        // Moving the second track by 0.01 degrees of latitude gives a file with the same column
        // names but other values. The CSV export test relies on that to tell the two latitude
        // columns apart.
        for (auto& p : shifted) {
            p.latitude += 0.01;
        }
        if (!testing::MakeGpx(dir.path(), testing::WindingTrack(120), gpx, "gpx,gpxver=1.1,garminextensions=1") ||
            !testing::MakeGpx(dir.path(), shifted, otherGpx, "gpx,gpxver=1.1")) {
            return;
        }
        listing = testing::ReadWithGpsbabel(gpx, true, dir.path());
        csv = dir.file("drift.csv");
        ok = kt::writeFile(csv, testing::CircuitDriftBox(20 * 200));
    }
};

Files& Data() {
    // Built on the first call and kept until the process ends, so the files outlive each test that
    // reads them. Tests share this one object and must leave it unchanged.
    static Files* files = new Files();
    return *files;
}

std::shared_ptr<TelemetryCollectionImpl> LoadAll() {
    auto collection = std::make_shared<TelemetryCollectionImpl>();
    // The order of loading fixes the index ranges used below: the movie becomes importer 0 with
    // columns from 10000, the GPX track importer 1 from 20000, the logger CSV importer 2 from
    // 30000. Reordering the list would break the expected indices and GetImporterAt(1).
    for (const std::string& path : {Data().movie, Data().gpx, Data().csv}) {
        M::getSingleton().SmartLoadDataFile(path, collection.get());
    }
    // Called once after the last load, before a test reads columns, laps or values.
    collection->DataChanged();
    return collection;
}

// Linear interpolation of a sampled curve at t.
double At(const std::vector<double>& times, const std::vector<double>& values, double t) {
    // The search stops at the first sample not before t, or at the last sample. With times {0, 1,
    // 2} and t = 1.5 it stops at i = 2, so f is 0.5 and the result lies halfway between values[1]
    // and values[2]. Times must rise and hold at least two entries; a t outside the samples
    // extends the nearest segment.
    std::size_t i = 1;
    while (i + 1 < times.size() && times[i] < t) {
        ++i;
    }
    const double f = (t - times[i - 1]) / (times[i] - times[i - 1]);
    return values[i - 1] + f * (values[i] - values[i - 1]);
}

TEST(CollectionFilesTest, ThreeKindsOfDataFileInOneCollection) {
    ASSERT_TRUE(Data().ok);
    const auto c = LoadAll();
    ASSERT_EQ(c->getImporterCount(), 3);
    // Columns of each file at 10000, 20000 and 30000 and up.
    EXPECT_EQ(c->getColumnName(10000), "Camera:GPS5[Time]");
    EXPECT_EQ(c->getColumnName(10001), "Camera:GPS5[0] (deg)");
    // Offset 0 of the range is the time column, so GPS5[2] sits at offset 3.
    EXPECT_EQ(c->GetColumnIndex("Camera:GPS5[2] (m)"), 10003);
    EXPECT_EQ(c->getColumnName(20000), "Time");
    EXPECT_EQ(c->getColumnName(20005), "HeartRate");
    EXPECT_EQ(c->getColumnName(30000), "time");
    EXPECT_EQ(c->getColumnName(30001), "lat");
    // The plane coordinates come after the five GPS5 columns, which end at 10005, but still within
    // the first file's range. Their exact place is looked up by name and not pinned.
    const int cameraX = c->GetColumnIndex("GPS X (ft)");
    EXPECT_GT(cameraX, 10005);
    EXPECT_LT(cameraX, 20000);

    // Special columns: the first file that maps each type (the camera's).
    EXPECT_EQ(c->getLatitudeColumnIndex(), 10001);
    EXPECT_EQ(c->getLongitudeColumnIndex(), 10002);
    EXPECT_EQ(c->getSpeedMetersPerSecondColumnIndex(), 10004);
    EXPECT_EQ(c->getGpsXColumnIndex(), cameraX);
    EXPECT_EQ(c->getGpsYColumnIndex(), cameraX + 1);
    EXPECT_EQ(c->getHeadingColumnIndex(), c->GetColumnIndex("Heading"));
    EXPECT_EQ(c->getDistanceColumnIndex(), c->GetColumnIndex("Distance (ft)"));
    EXPECT_EQ(c->getLatGColumnIndex(), c->GetColumnIndex("Lateral G"));
    EXPECT_TRUE(c->getHasGpsXYData());

    // Laps round the circuit's start/finish (the camera file source times
    // the movie's samples one second apart).
    // (Loading left the course open: the distance column never drops and no
    // known track lies there.)
    const testing::Circuit& circuit = Data().circuit;
    EXPECT_FALSE(c->getClosedCourse());
    // The flags and the start point are set first, then the lap offsets are computed again from
    // them. Reading the lap count before InitializeLapOffsets would not test the new start line.
    c->setClosedCourse(true);
    c->setStartFinishSetInUI(true);
    c->setLapStart(std::make_shared<Point>(circuit.startFinish));
    c->InitializeLapOffsets();
    ASSERT_EQ(c->getLapCount(), 5);
    for (int lap = 0; lap < 5; ++lap) {
        // Lap k runs from crossing k to crossing k + 1, so five laps need six crossings. The
        // tolerance of 0.1 s is a tenth of the sample spacing, too tight for lap times counted in
        // whole samples.
        const double expected = circuit.crossings[lap + 1] - circuit.crossings[lap];
        EXPECT_NEAR(c->GetLapTime(lap), expected, 0.1) << lap;
    }

    // Play-head values: the camera's records, gpsbabel's reading of the
    // GPX, the logger's lines.
    const testing::Listing& listing = Data().listing;
    std::vector<double> gpxTimes, gpxLatitudes;
    for (std::size_t r = 0; r < listing.rows.size(); ++r) {
        // Times are taken relative to the listing's first row, because the play head counts from
        // the start of the data.
        gpxTimes.push_back(listing.Time(r) - listing.Time(0));
        gpxLatitudes.push_back(listing.Number(r, "Latitude"));
    }
    for (const double t : {3.0, 12.34, 57.5, 100.05}) {
        SCOPED_TRACE(t);
        // Times such as 12.34 and 57.5 fall between the camera's one-second samples, so the values
        // there have to be interpolated.
        c->setCurrentTime(t);
        // In latitude 2e-7 degrees is about 2 cm on the ground, 6e-7 about 7 cm and 2e-6 about 22
        // cm. The logger's value is checked against the circuit's own formula at t and not against
        // interpolated samples.
        EXPECT_NEAR(c->GetCurrentDataValue(10001), At(circuit.time, circuit.latitude, t), 2e-7);
        EXPECT_NEAR(c->GetCurrentDataValue(20001), At(gpxTimes, gpxLatitudes, t), 6e-7);
        EXPECT_NEAR(c->GetCurrentDataValue(30001), testing::Circuit::Latitude(testing::Circuit::Theta(t)), 2e-6);
        EXPECT_NEAR(c->GetCurrentDataValue(30000), t, 1e-9);
    }
}

// The camera's distance travelled is measured on the sphere from its fixes'
// latitudes and longitudes: the haversine over the same fixes (mean earth
// radius), not the Web-Mercator feet that grow as 1/cos(latitude).
TEST(CollectionFilesTest, CameraDistanceIsTheHaversineOverItsFixes) {
    ASSERT_TRUE(Data().ok);
    auto c = std::make_shared<TelemetryCollectionImpl>();
    M::getSingleton().SmartLoadDataFile(Data().movie, c.get());
    c->DataChanged();
    const int distance = c->GetColumnIndex("Distance (ft)");
    ASSERT_GE(distance, 0);
    const testing::Circuit& circuit = Data().circuit;
    // acos(-1) is pi, and dividing the radius in metres by 0.3048 gives about 20.9 million feet,
    // the unit of the distance column.
    const double radians = std::acos(-1.0) / 180, radiusFeet = 6371008.8 / 0.3048;
    // Holds the running total at each fix, starting from 0, so it has as many entries as
    // circuit.time and At can interpolate it.
    std::vector<double> travelled = {0};
    for (std::size_t i = 1; i < circuit.time.size(); ++i) {
        const double dLat = (circuit.latitude[i] - circuit.latitude[i - 1]) * radians;
        const double dLon = (circuit.longitude[i] - circuit.longitude[i - 1]) * radians;
        const double h = std::pow(std::sin(dLat / 2), 2) + std::cos(circuit.latitude[i - 1] * radians) *
                                                               std::cos(circuit.latitude[i] * radians) *
                                                               std::pow(std::sin(dLon / 2), 2);
        travelled.push_back(travelled.back() + 2 * radiusFeet * std::asin(std::sqrt(h)));
    }
    for (const double t : {30.0, 100.0, 219.0}) {
        SCOPED_TRACE(t);
        c->setCurrentTime(t);
        const double want = At(circuit.time, travelled, t);
        // The bound is 0.2 percent plus one foot: 11 feet at a distance of 5000. Mercator feet
        // would miss it widely, since at 45 degrees of latitude they read about 41 percent too
        // long.
        EXPECT_NEAR(c->GetCurrentDataValue(distance), want, want * 0.002 + 1);
    }
}

TEST(CollectionFilesTest, CopiesShareTheCachedImporters) {
    ASSERT_TRUE(Data().ok);
    M& manager = M::getSingleton();
    const auto source = LoadAll();
    auto split = std::make_shared<TelemetryCollection::SplitElement>();
    split->setSplitName("Hairpin");
    source->setClosedCourse(true);
    source->setStartFinishSetInUI(true);
    source->setLapStart(std::make_shared<Point>(Data().circuit.startFinish));
    source->InitializeLapOffsets();
    // The split is placed on sample 200 of the circuit, and added once the laps exist. Its offsets
    // are compared with the deep copy's further down.
    split->setX(Data().circuit.gpsX[200]);
    split->setY(Data().circuit.gpsY[200]);
    source->AddSplit(split);
    // The manager is shared by the whole program, so this count holds only if the collections of
    // earlier tests have been destroyed and have given the file back.
    EXPECT_EQ(manager.GetDataFileUseCount(Data().gpx), 1);
    {
        // The inner block ends the life of both copies. Inside it the source and the two copies
        // make three uses of the GPX file; after it the count must be back at 1.
        const auto shallow = std::make_shared<TelemetryCollectionImpl>(source, false);
        const auto deep = std::make_shared<TelemetryCollectionImpl>(source, true);
        EXPECT_EQ(manager.GetDataFileUseCount(Data().gpx), 3);
        for (const auto& copy : {shallow, deep}) {
            ASSERT_EQ(copy->getImporterCount(), 3);
            for (int k = 0; k < 3; ++k) {
                // The pointers themselves are compared: a copy refers to the importer already
                // loaded and does not read the file a second time.
                EXPECT_EQ(copy->GetImporterAt(k), source->GetImporterAt(k));
            }
            EXPECT_EQ(copy->getLapCount(), 5);
            EXPECT_EQ(copy->getGpsXColumnIndex(), source->getGpsXColumnIndex());
            EXPECT_EQ(copy->getColumnNames(), source->getColumnNames());
            copy->setCurrentTime(42);
            source->setCurrentTime(42);
            EXPECT_EQ(copy->GetCurrentDataValue(copy->getHeadingColumnIndex()),
                      source->GetCurrentDataValue(source->getHeadingColumnIndex()));
            // Even the shallow copy has a list of its own; it is the elements that are shared, as
            // the renaming below shows.
            EXPECT_NE(copy->getSplitList().data(), source->getSplitList().data());
        }
        // A shallow copy shares the split objects, a deep one has its own.
        shallow->getSplitList()[0]->setSplitName("Renamed");
        EXPECT_EQ(split->getSplitName(), "Renamed");
        EXPECT_NE(deep->getSplitList()[0], split);
        EXPECT_EQ(deep->getSplitList()[0]->getSplitName(), "Hairpin");
        EXPECT_EQ(deep->getSplitList()[0]->getOffsets(), split->getOffsets());
    }
    EXPECT_EQ(manager.GetDataFileUseCount(Data().gpx), 1);
    // The source must still be able to read its GPX importer after the copies have released
    // theirs.
    EXPECT_GT(source->GetImporterAt(1)->GetTelemetryStreams()[0]->getRowCount(), 100);
}

TEST(CollectionFilesTest, CopyOfAFileLoadedThroughAHandle) {
    ASSERT_TRUE(Data().ok);
    FileIO io;
    // Zero is the success value of openRead, and another result ends the test here.
    ASSERT_EQ(io.openRead(Data().movie.c_str()), 0u);
    const auto source = std::make_shared<TelemetryCollectionImpl>();
    M::getSingleton().SmartLoadDataFileIO(&io, source.get());
    // Set before the copy is made, so that the copy has to carry the importer's time along with
    // the importer. 2.5 has an exact binary form, which lets it be compared with EXPECT_EQ.
    source->SetImporterTimeAt(0, 2.5);
    source->DataChanged();
    EXPECT_EQ(M::getSingleton().GetDataFileUseCount(""), 0);
    const auto copy = std::make_shared<TelemetryCollectionImpl>(source, true);
    ASSERT_EQ(copy->getImporterCount(), 1);
    EXPECT_EQ(copy->GetImporterAt(0), source->GetImporterAt(0));
    EXPECT_EQ(copy->GetImporterTimeAt(0), 2.5);
    EXPECT_GT(copy->getRowCount(), 0);
}

TEST(CollectionFilesTest, DestroyingGivesEveryFileBack) {
    ASSERT_TRUE(Data().ok);
    M& manager = M::getSingleton();
    {
        auto c = std::make_shared<TelemetryCollectionImpl>();
        manager.SmartLoadDataFile(Data().gpx, c.get());
        manager.SmartLoadDataFile(Data().csv, c.get());
        // The first file is released behind the collection's back: its own
        // release fails, the second still goes.
        manager.SmartUnloadDataFile(Data().gpx);
        ::testing::internal::CaptureStdout();
        // Dropping the last reference runs the destructor here, between the start and end of the
        // capture. It reports the failed release on standard output and lets no exception out.
        c.reset();
        EXPECT_EQ(::testing::internal::GetCapturedStdout(),
                  "Error in ~TelemetryCollectionImpl(): DataProfileManager::SmartUnloadDataFile() called on an "
                  "un-cached data file: '" +
                      Data().gpx + "'\n");
    }
    // A count of 0 shows that the loop over the files went on after the first release failed.
    EXPECT_EQ(manager.GetDataFileUseCount(Data().csv), 0);
}

std::vector<std::vector<std::string>> ReadCsvWithPython(const std::string& path) {
    // Python joins the cells with the character 0x1F, so commas inside a cell survive the way
    // back. The doubled backslash leaves the escape for Python to read, and newline='' leaves line
    // ends to the csv module.
    const std::string script =
        "import csv, sys\n"
        "for row in csv.reader(open(sys.argv[1], newline='')):\n"
        "    print('\\x1f'.join(row))\n";
    const auto r = kt::run({"python3", "-c", script, path});
    // ASSERT macros need a function returning void, so a failed run is recorded here and the rows
    // are built from whatever was printed.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> cells;
        std::string cell;
        for (char ch : line) {
            if (ch == '\x1f') {
                cells.push_back(cell);
                cell.clear();
            } else {
                cell += ch;
            }
        }
        // The last cell has no separator after it and is added here. An empty line therefore gives
        // one empty cell.
        cells.push_back(cell);
        rows.push_back(cells);
    }
    return rows;
}

TEST(CollectionFilesTest, CsvExportRoundTripsThroughPython) {
    ASSERT_TRUE(Data().ok);
    kt::TempDir out;
    // Two GPX files carry columns of the same names; a calculated column's
    // name holds a comma.
    auto c = std::make_shared<TelemetryCollectionImpl>();
    M::getSingleton().SmartLoadDataFile(Data().gpx, c.get());
    M::getSingleton().SmartLoadDataFile(Data().otherGpx, c.get());
    auto copy = std::make_shared<SpeedConverter>();
    // Equal input and output units turn the converter into a plain copy of HeartRate, which yields
    // a calculated column with known values.
    copy->setInputUnit("MPH");
    copy->setOutputUnit("MPH");
    copy->setInputSpeedColumnName("HeartRate");
    copy->setOutputSpeedColumnName("Pulse, as read");
    c->getCalculators().push_back(copy);
    c->DataChanged();
    ASSERT_EQ(c->getColumnName(1), "Pulse, as read");

    // The limit is far above the number of rows, so the whole collection is written, plus one
    // header line.
    c->WriteToCsvFile(out.file("all.csv"), 1000000);
    const auto rows = ReadCsvWithPython(out.file("all.csv"));
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(c->getRowCount()) + 1);
    const auto names = c->getColumnNames();
    ASSERT_EQ(rows[0].size(), names.size());
    // The comma in the name is written as a space, which next to the existing one makes two.
    EXPECT_EQ(rows[0][1], "Pulse  as read");
    // Column k of the file is column k of the collection (its index order).
    std::vector<int> indices = {0};
    // The order is index 0, then the low indices with the calculated column at 1, then each file's
    // block: 10000, 10001 and so on, then 20000. The size check below catches a mismatch with the
    // names.
    for (int i = 1; i <= c->getColumnCount(); ++i) {
        indices.push_back(i);
    }
    for (int k = 0; k < 2; ++k) {
        for (std::size_t j = 0; j < c->GetImporterAt(k)->GetTelemetryStreams()[0]->getDataColumns().size(); ++j) {
            indices.push_back(10000 * (k + 1) + static_cast<int>(j));
        }
    }
    ASSERT_EQ(indices.size(), names.size());
    // Lap-related columns follow the current row, as in the export.
    for (std::size_t r = 1; r < rows.size(); ++r) {
        c->setCurrentRow(static_cast<int>(r - 1));
        for (std::size_t k = 0; k < names.size(); ++k) {
            // The expected value also goes through text and back, so both sides have lost the same
            // digits. Comparing with the raw double could fail on rounding alone.
            ASSERT_DOUBLE_EQ(std::stod(rows[r][k]),
                             std::stod(ToStringC(c->GetDataValueAtRowIndex(static_cast<int>(r - 1), indices[k]))))
                << r << " " << names[k];
        }
    }
    // The two latitude columns really differ.
    const std::size_t first =
        static_cast<std::size_t>(std::find(names.begin(), names.end(), "Latitude (deg)") - names.begin());
    // The search resumes one past the first match. Without a second match it ends at names.size(),
    // which the assertion below rejects.
    const std::size_t second = static_cast<std::size_t>(
        std::find(names.begin() + static_cast<long>(first) + 1, names.end(), "Latitude (deg)") - names.begin());
    ASSERT_LT(second, names.size());
    EXPECT_NE(rows[10][first], rows[10][second]);
    // The row is moved to 3 first, so that ending on the last row can be put down to the export.
    c->setCurrentRow(3);
    // A limit of -1 means all rows: the file must equal the one written with the large limit.
    c->WriteToCsvFile(out.file("again.csv"), -1);
    EXPECT_EQ(c->getCurrentRow(), c->getRowCount() - 1);
    EXPECT_EQ(kt::readFile(out.file("again.csv")), kt::readFile(out.file("all.csv")));

    c->WriteToCsvFile(out.file("some.csv"), 50);
    // Fifty data rows and the header make 51 lines, and the current row stays on the last one
    // written, 49.
    EXPECT_EQ(ReadCsvWithPython(out.file("some.csv")).size(), 51u);
    EXPECT_EQ(c->getCurrentRow(), 49);
    // The folders do not exist. The call must come back without an exception, which would fail the
    // test.
    c->WriteToCsvFile(out.file("none/at/all.csv"), -1);
}

class CollectionExportLocaleTest : public testing::DecimalCommaLocale {};

TEST_F(CollectionExportLocaleTest, TheFileIsUnchanged) {
    ASSERT_TRUE(Data().ok);
    // The reference file is written under the C locale before the decimal-comma locale is switched
    // on.
    std::setlocale(LC_ALL, "C");
    kt::TempDir out;
    auto c = std::make_shared<TelemetryCollectionImpl>();
    M::getSingleton().SmartLoadDataFile(Data().gpx, c.get());
    c->DataChanged();
    c->WriteToCsvFile(out.file("c.csv"), 200);
    // A null result means the locale is not installed. The test then fails here, since it would
    // otherwise compare two files written under the same locale.
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
    c->WriteToCsvFile(out.file("de.csv"), 200);
    EXPECT_EQ(kt::readFile(out.file("de.csv")), kt::readFile(out.file("c.csv")));
    // Equal files alone would not be enough, as both could be empty or hold decimal commas; this
    // looks for a latitude with a decimal point.
    EXPECT_NE(kt::readFile(out.file("c.csv")).find("47.100"), std::string::npos);
}

}  // namespace
}  // namespace Kinetra

// The camera telemetry importer: a GPS track made by gpsbabel, encoded into
// camera records and carried by every kind of telemetry file, and the
// record reader's rules and faults on raw stream files written here.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "RegistryEnvironment.h"
#include "TelemetryFiles.h"
#include "kavro/telemetry_data/DataProfile.h"
#include "kavro/telemetry_data/DataProfileManager.h"
#include "kavro/telemetry_data/KTException.h"
#include "kavro/telemetry_data/PVMFFileSource.h"
#include "kavro/telemetry_data/PVMFImporter.h"
#include "kavro/telemetry_data/QuicktimeFileSource.h"

namespace Kinetra {
namespace {

using testing::BigEndian;
using testing::Container;
using testing::Producer;
using testing::Record;
using testing::TextRecord;
namespace kt = kavro::testing;

::testing::Environment* const registry = ::testing::AddGlobalTestEnvironment(new testing::RegistryEnvironment);

std::string Ints(const std::vector<int64_t>& values, unsigned width) {
    std::string bytes;
    for (int64_t v : values) {
        bytes += BigEndian(static_cast<uint64_t>(v), width);
    }
    return bytes;
}

// A camera profile whose mappings name each key given.
std::shared_ptr<PVMFDataProfile> CameraProfile(const std::vector<std::string>& keys) {
    auto profile = std::make_shared<PVMFDataProfile>();
    profile->setName("camera");
    profile->setDeviceName("Camera");
    for (const std::string& key : keys) {
        profile->getColumnMappings().push_back(
            std::make_shared<ColumnMapping>(std::make_shared<StringMatcher>(StringMatcher::Contains, false, key),
                                            DataProfileManager::getSingleton().GetDataType("Other", "Other"), 1));
    }
    return profile;
}

std::shared_ptr<TelemetryStream> StreamOf(const PVMFImporter& importer, const std::string& key) {
    for (const auto& stream : importer.GetTelemetryStreams()) {
        if (stream->getName() == key) {
            return stream;
        }
    }
    return nullptr;
}

class PVMFImporterTest : public ::testing::Test {
protected:
    void SetUp() override { DataProfileManager::getSingleton().getProfiles().clear(); }
    void TearDown() override {
        DataProfileManager::getSingleton().getProfiles().clear();
        PVMFImporter::SetIgnoreUnusedData(true);
        PVMFImporter::SetGPSPrecisionFiltering(true);
        PVMFImporter::SetGPSPrecisionThreshold(1000);
        Importer::setVerboseOutput(false);
    }

    // Imports raw stream samples (each closed by a remark) through the
    // movie-file source: sample i starts at i seconds and lasts one.
    std::shared_ptr<PVMFImporter> ImportRaw(const std::vector<std::string>& samples) {
        const std::string path = dir_.file("records.pvmf");
        EXPECT_TRUE(kt::writeFile(path, testing::RawStream(samples)));
        auto importer = std::make_shared<PVMFImporter>(std::make_shared<PVMFFileSource>(path));
        importer->BeginImport();
        return importer;
    }

    kt::TempDir dir_;
};

// ------------------------------------------------- a gpsbabel track

struct TrackPoint {
    double latitude, longitude, altitude;
};

constexpr int kSamples = 4;
constexpr int kGpsRate = 18;
constexpr int kImuRate = 200;

// gpsbabel makes a GPX track from a CSV of waypoints; the test encodes the
// GPX positions, and gpsbabel's own reading of the track is the reference.
class GpsbabelTrack {
public:
    explicit GpsbabelTrack(const kt::TempDir& dir) {
        std::ostringstream csv;
        csv.precision(10);
        csv << "No,Latitude,Longitude,Altitude,Date,Time\n";
        for (int k = 0; k < kSamples * kGpsRate; ++k) {
            csv << k + 1 << "," << 37.7749 + k * 1.3e-5 << "," << -122.4194 - k * 0.9e-5 << "," << 10 + k * 0.37
                << ",2016/01/02,03:" << 10 + k / 60 << ":" << (k % 60 < 10 ? "0" : "") << k % 60 << "\n";
        }
        const std::string in = dir.file("track.csv"), gpx = dir.file("track.gpx");
        ok_ = kt::writeFile(in, csv.str()) &&
              kt::run({"gpsbabel", "-i", "unicsv", "-f", in, "-x", "transform,trk=wpt,del", "-o", "gpx", "-F", gpx})
                      .exitCode == 0;
        const std::string text = kt::readFile(gpx);
        const std::regex point("<trkpt lat=\"([-0-9.]+)\" lon=\"([-0-9.]+)\">\\s*<ele>([-0-9.]+)</ele>");
        for (std::sregex_iterator it(text.begin(), text.end(), point), end; it != end; ++it) {
            encoded_.push_back({std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3])});
        }
        const kt::ProcessResult read = kt::run({"gpsbabel", "-t", "-i", "gpx", "-f", gpx, "-o", "unicsv", "-F", "-"});
        std::istringstream lines(read.out);
        std::string line;
        std::getline(lines, line);  // No,Latitude,Longitude,Name,Altitude,Date,Time
        while (std::getline(lines, line)) {
            std::vector<std::string> fields;
            std::istringstream cells(line);
            for (std::string cell; std::getline(cells, cell, ',');) {
                fields.push_back(cell);
            }
            if (fields.size() >= 5) {
                reference_.push_back({std::stod(fields[1]), std::stod(fields[2]), std::stod(fields[4])});
            }
        }
        ok_ =
            ok_ && encoded_.size() == static_cast<size_t>(kSamples * kGpsRate) && reference_.size() == encoded_.size();
    }

    bool ok() const { return ok_; }
    const std::vector<TrackPoint>& reference() const { return reference_; }

    // One second of camera records: device, time stamp, precision, 18 GPS
    // fixes (latitude and longitude in 1e-6 degrees, altitude in 0.1 m),
    // and two 200 Hz three-axis keys of 16-bit values.
    std::string Sample(int i) const {
        std::vector<int64_t> fixes;
        for (int j = 0; j < kGpsRate; ++j) {
            const TrackPoint& p = encoded_[static_cast<size_t>(i * kGpsRate + j)];
            fixes.insert(fixes.end(), {std::llround(p.latitude * 1e6), std::llround(p.longitude * 1e6),
                                       std::llround(p.altitude * 10), 1500 + j, 300});
        }
        std::vector<int64_t> motion;
        for (int j = 0; j < kImuRate; ++j) {
            motion.insert(motion.end(), {j, -j, 4096});
        }
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "1601020304%02d.500", 5 + i);
        const std::string gps = TextRecord("STNM", "GPS") + Record("GPSU", 'U', 16, 1, stamp) +
                                Record("GPSP", 'S', 2, 1, BigEndian(400, 2)) +
                                Record("UNIT", 'c', 4, 5, std::string("deg\0deg\0m\0\0\0m/s\0m/s\0", 20)) +
                                Record("SCAL", 'l', 4, 5, Ints({1000000, 1000000, 10, 1000, 100}, 4)) +
                                Record("GPS5", 'l', 20, kGpsRate, Ints(fixes, 4));
        const std::string accl =
            Record("SCAL", 's', 2, 1, BigEndian(4096, 2)) + Record("ACCL", 's', 6, kImuRate, Ints(motion, 2));
        const std::string gyro =
            Record("SCAL", 's', 2, 1, BigEndian(2, 2)) + Record("GYRO", 's', 6, kImuRate, Ints(motion, 2));
        return Container("DEVC", Record("DVID", 'L', 4, 1, BigEndian(1, 4)) + TextRecord("DVNM", "Camera") +
                                     Container("STRM", gps) + Container("STRM", accl) + Container("STRM", gyro));
    }

private:
    bool ok_ = false;
    std::vector<TrackPoint> encoded_;
    std::vector<TrackPoint> reference_;
};

void ExpectTrack(const PVMFImporter& importer, const GpsbabelTrack& track, const std::vector<double>& sampleTimes,
                 double sampleDuration) {
    const auto gps = StreamOf(importer, "Camera:GPS5");
    ASSERT_TRUE(gps);
    EXPECT_EQ(gps->getColumnNames()[1], "Camera:GPS5[0] (deg)");
    EXPECT_EQ(gps->getColumnNames()[3], "Camera:GPS5[2] (m)");
    ASSERT_EQ(gps->getRowCount(), kSamples * kGpsRate);
    for (int r = 0; r < gps->getRowCount(); ++r) {
        SCOPED_TRACE(r);
        const TrackPoint& want = track.reference()[static_cast<size_t>(r)];
        EXPECT_NEAR(gps->GetDataValueAtRowIndex(r, 1), want.latitude, 1e-6 + 1e-12);
        EXPECT_NEAR(gps->GetDataValueAtRowIndex(r, 2), want.longitude, 1e-6 + 1e-12);
        EXPECT_NEAR(gps->GetDataValueAtRowIndex(r, 3), want.altitude, 0.1 + 1e-9);
        EXPECT_NEAR(gps->GetDataValueAtRowIndex(r, 0),
                    sampleTimes[static_cast<size_t>(r / kGpsRate)] + (r % kGpsRate) * sampleDuration / kGpsRate, 1e-9);
    }
    for (const char* key : {"Camera:ACCL", "Camera:GYRO"}) {
        const auto motion = StreamOf(importer, key);
        ASSERT_TRUE(motion) << key;
        ASSERT_EQ(motion->getRowCount(), kSamples * kImuRate);
        const int r = kImuRate + 150;
        EXPECT_NEAR(motion->GetDataValueAtRowIndex(r, 0), sampleTimes[1] + 150 * sampleDuration / kImuRate, 1e-9);
        EXPECT_DOUBLE_EQ(motion->GetDataValueAtRowIndex(r, 3), std::string(key) == "Camera:ACCL" ? 1.0 : 2048.0);
        EXPECT_DOUBLE_EQ(motion->GetDataValueAtRowIndex(r, 2),
                         std::string(key) == "Camera:ACCL" ? -150 / 4096.0 : -75.0);
    }
    const auto stamps = StreamOf(importer, "Camera:GPSU");
    ASSERT_TRUE(stamps);
    ASSERT_EQ(stamps->getRowCount(), kSamples);
    EXPECT_DOUBLE_EQ(stamps->GetDataValueAtRowIndex(3, 1), 3.0);
    EXPECT_EQ(stamps->getDataStartTime()->ToString(), "2016-01-02 03:04:05.500000");
    EXPECT_EQ(importer.getDataStartTime()->ToString(), "1970-01-01 00:00:00") << "streams without time stamps";
    EXPECT_DOUBLE_EQ(importer.GetGPSQualityRatio(), 1.0);
}

TEST_F(PVMFImporterTest, GpsbabelTrackThroughEveryProducer) {
    const GpsbabelTrack track(dir_);
    ASSERT_TRUE(track.ok()) << "gpsbabel could not make or read the track";
    DataProfileManager::getSingleton().getProfiles().push_back(
        CameraProfile({"Camera:GPS5", "Camera:GPSP", "Camera:GPSU", "Camera:ACCL", "Camera:GYRO"}));
    std::vector<std::string> samples;
    for (int i = 0; i < kSamples; ++i) {
        samples.push_back(track.Sample(i));
    }
    for (Producer producer : testing::AllProducers()) {
        SCOPED_TRACE(testing::ProducerName(producer));
        if (producer == Producer::WriterEqualSizes) {
            continue;  // the samples differ in size
        }
        const auto file = testing::MakeTelemetryFile(producer, testing::FileName(dir_, producer, "track"), samples);
        ASSERT_FALSE(file.path.empty());
        {
            SCOPED_TRACE("by path");
            PVMFImporter importer(std::make_shared<PVMFFileSource>(file.path));
            importer.BeginImport();
            ExpectTrack(importer, track, {0, 1, 2, 3}, 1.0);
        }
        if (producer != Producer::RawStream) {
            SCOPED_TRACE("through the movie library");
            PVMFImporter importer(std::make_shared<QuicktimeFileSource>(file.path));
            importer.BeginImport();
            ExpectTrack(importer, track, file.trackTimes, file.trackTimes[1]);
        }
    }
}

// ------------------------------------------------- record rules

std::string Device(const std::string& records) {
    return Container("DEVC", TextRecord("DVNM", "Camera") + records);
}

TEST_F(PVMFImporterTest, ValueTypesScalesAndComplexStructures) {
    PVMFImporter::SetIgnoreUnusedData(false);
    const auto importer = ImportRaw(
        {Device(Record("SCAL", 's', 2, 3, Ints({10, 0, 4}, 2)) + Record("THRE", 's', 6, 1, Ints({25, 7, 0}, 2)) +
                Record("SCAL", 'l', 4, 1, Ints({2}, 4)) + Record("ONES", 'l', 8, 1, Ints({9, -4}, 4)) +
                Record("QQQQ", 'q', 4, 1, std::string("\x00\x01\x80\x00", 4)) +
                Record("BIGQ", 'Q', 8, 1, std::string("\x00\x00\x00\x01\x80\x00\x00\x00", 8)) +
                Record("TYPE", 'c', 1, 3, "lLs") +
                Record("CMPX", '?', 10, 1, Ints({-2}, 4) + Ints({4000000000}, 4) + Ints({-3}, 2)) +
                Record("UINT", 'B', 2, 1, "\xff\x7f") + Record("SINT", 'b', 2, 1, "\xff\x7f") +
                Record("FLOA", 'f', 4, 1, BigEndian(0x3FC00000, 4)) +
                Record("DOUB", 'd', 8, 1, BigEndian(0x3FF8000000000000, 8)) +
                Record("LONG", 'j', 8, 1, BigEndian(static_cast<uint64_t>(-5), 8)) +
                Record("GPSU", 'c', 16, 1, "160102030405.678"))});
    struct Expected {
        const char* key;
        std::vector<double> values;
    };
    const std::vector<Expected> expected = {
        {"Camera:THRE", {2.5, 7, 0}},  // value k by scale k; scale 0 keeps it; 0 stays 0
        {"Camera:ONES", {4.5, -2}},    // one scale divides every value
        {"Camera:QQQQ", {1.5}},       {"Camera:BIGQ", {1.5}},     {"Camera:CMPX", {-2, 4000000000.0, -3}},
        {"Camera:UINT", {255, 127}},  {"Camera:SINT", {-1, 127}}, {"Camera:FLOA", {1.5}},
        {"Camera:DOUB", {1.5}},       {"Camera:LONG", {-5}},      {"Camera:GPSU", {0}},  // read as a time stamp
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.key);
        const auto stream = StreamOf(*importer, e.key);
        ASSERT_TRUE(stream);
        ASSERT_EQ(stream->getColumnCount(), static_cast<int>(e.values.size()) + 1);
        ASSERT_EQ(stream->getRowCount(), 1);
        for (size_t k = 0; k < e.values.size(); ++k) {
            EXPECT_DOUBLE_EQ(stream->GetRawDataValueAtRowIndex(0, static_cast<int>(k) + 1), e.values[k]) << k;
        }
    }
    EXPECT_EQ(StreamOf(*importer, "Camera:GPSU")->getDataStartTime()->ToString(), "2016-01-02 03:04:05.678000");
}

// Units name the next record's columns only; a key the loop does not read
// itself in between empties them, a stream name does not.
TEST_F(PVMFImporterTest, UnitsApplyToTheNextRecordOnly) {
    PVMFImporter::SetIgnoreUnusedData(false);
    const std::string units = Record("UNIT", 'c', 2, 2, std::string("m\0s\0", 4));
    const auto importer = ImportRaw(
        {Device(units + TextRecord("STNM", "x") + Record("AAAA", 'B', 3, 1, "abc") + Record("BBBB", 'B', 1, 1, "d") +
                units + Record("TSMP", 'L', 4, 1, "0000") + Record("CCCC", 'B', 1, 1, "e"))});
    EXPECT_EQ(StreamOf(*importer, "Camera:AAAA")->getColumnNames(),
              (std::vector<std::string>{"Camera:AAAA[Time]", "Camera:AAAA[0] (m)", "Camera:AAAA[1] (s)",
                                        "Camera:AAAA[2] (s)"}));
    EXPECT_EQ(StreamOf(*importer, "Camera:BBBB")->getColumnNames()[1], "Camera:BBBB[0]");
    EXPECT_EQ(StreamOf(*importer, "Camera:CCCC")->getColumnNames()[1], "Camera:CCCC[0]");
}

// Rows of a record spread evenly over its sample; only the first record of
// a key in a sample is read, and one of another width is skipped.
TEST_F(PVMFImporterTest, RowTimesAndRecordsPerSample) {
    PVMFImporter::SetIgnoreUnusedData(false);
    std::vector<std::string> samples(5, Device(""));
    std::string fixes;
    for (int j = 0; j < 18; ++j) {
        fixes += Ints({j, j, j, j, j}, 4);
    }
    samples.push_back(
        Device(Record("GPS5", 'l', 20, 18, fixes) + Record("GPS5", 'l', 20, 1, Ints({9, 9, 9, 9, 9}, 4))));
    samples.push_back(Device(Record("GPS5", 'l', 8, 1, Ints({1, 1}, 4))));
    samples.push_back(Device(Record("GPS5", 'l', 20, 1, Ints({7, 7, 7, 7, 7}, 4))));
    const auto gps = StreamOf(*ImportRaw(samples), "Camera:GPS5");
    ASSERT_TRUE(gps);
    ASSERT_EQ(gps->getRowCount(), 19);
    for (int j = 0; j < 18; ++j) {
        EXPECT_DOUBLE_EQ(gps->GetDataValueAtRowIndex(j, 0), 5 + j / 18.0);
    }
    EXPECT_DOUBLE_EQ(gps->GetDataValueAtRowIndex(18, 0), 7.0);
    EXPECT_DOUBLE_EQ(gps->GetDataValueAtRowIndex(18, 1), 7.0);
}

// Fixes in the second of a precision reading at or above the threshold go.
TEST_F(PVMFImporterTest, GpsPrecisionFilter) {
    PVMFImporter::SetIgnoreUnusedData(false);
    const auto second = [](int precision) {
        std::string fixes;
        for (int j = 0; j < 18; ++j) {
            fixes += Ints({j, 1, 2, 3, 4}, 4);
        }
        return Device(Record("GPSP", 'S', 2, 1, BigEndian(precision, 2)) + Record("GPS5", 'l', 20, 18, fixes));
    };
    std::vector<std::string> samples(10, second(500));
    samples[5] = second(1000);
    samples[7] = second(999);
    auto importer = ImportRaw(samples);
    auto gps = StreamOf(*importer, "Camera:GPS5");
    EXPECT_EQ(gps->getRowCount(), 9 * 18);
    EXPECT_DOUBLE_EQ(gps->GetDataValueAtRowIndex(5 * 18, 0), 6.0);
    EXPECT_DOUBLE_EQ(importer->GetGPSQualityRatio(), 10.0 / 28.0);

    PVMFImporter::SetGPSPrecisionFiltering(false);
    importer = ImportRaw(samples);
    EXPECT_EQ(StreamOf(*importer, "Camera:GPS5")->getRowCount(), 10 * 18);
    EXPECT_DOUBLE_EQ(importer->GetGPSQualityRatio(), 0.0);
}

// Without a profile nothing is kept by default; a profile keeps the keys
// it names; with unused data kept every key becomes a stream.
TEST_F(PVMFImporterTest, ProfilesChooseTheKeys) {
    const std::vector<std::string> samples = {
        Device(Record("GPS5", 'l', 4, 1, Ints({1}, 4)) + Record("ACCL", 's', 2, 1, Ints({1}, 2)))};
    EXPECT_THROW(ImportRaw(samples), KTException) << "no data without a profile";
    auto profile = CameraProfile({"camera:gps5[0]"});
    profile->getColumnMappings()[0]->getInputColumnMatcher()->setIgnoreCase(true);
    profile->setAutoSync(false);
    profile->setAutoSyncOffset(2.5);
    DataProfileManager::getSingleton().getProfiles().push_back(profile);
    auto importer = ImportRaw(samples);
    ASSERT_EQ(importer->GetTelemetryStreams().size(), 1u);
    const auto gps = StreamOf(*importer, "Camera:GPS5");
    ASSERT_TRUE(gps);
    EXPECT_FALSE(gps->getSynced());
    EXPECT_DOUBLE_EQ(gps->getSyncOffset(), 2.5);
    EXPECT_FALSE(importer->getStreamsByKey().at("Camera:ACCL")->stream);
    PVMFImporter::SetIgnoreUnusedData(false);
    EXPECT_EQ(ImportRaw(samples)->GetTelemetryStreams().size(), 2u);
}

// ------------------------------------------------- faults

// Each record uses up its header, its data and its padding, whatever its
// shape: a bad key record drops the rest of its sample only.
TEST_F(PVMFImporterTest, RecordsOfOddShapesUseUpTheirBytes) {
    PVMFImporter::SetIgnoreUnusedData(false);
    const std::string after = Record("GOOD", 'B', 1, 1, "\x2a");
    struct Case {
        const char* what;
        std::string records;
        int goodRows;  // rows of Camera:GOOD from this sample
    };
    const std::vector<Case> cases = {
        {"DVID with two values", Record("DVID", 'L', 4, 2, Ints({1, 2}, 4)), 1},
        {"DVID without a value", Record("DVID", 'L', 4, 0, ""), 1},
        {"SCAL without a width", Record("SCAL", 'U', 3, 2, "abcdef"), 1},
        {"SCAL wider than its data", Record("SCAL", 'l', 1, 3, "abc"), 1},
        {"TYPE of wide structures", Record("TYPE", 'c', 3, 2, "lLsxyz"), 1},
        {"UNIT without width", Record("UNIT", 'c', 0, 40000, ""), 1},
        {"an empty structure", Record("ZERO", 'l', 0, 9, ""), 1},
        {"more letters than bytes", Record("TYPE", 'c', 1, 5, "lllll") + Record("WIDE", '?', 4, 2, "abcdefgh"), 1},
        {"STNM without a name", Record("STNM", 'c', 1, 0, ""), 1},
        {"DVNM of 2-byte structures", Record("DVNM", 'c', 2, 1, "ab"), 0},
        {"a record past its sample", std::string("LONG") + "B" + "\x01" + BigEndian(400, 2) + "abcd", 0},
        {"an unknown type", Record("WHAT", 'Z', 2, 1, "ab"), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto importer = ImportRaw({Device(c.records + after), Device(after)});
        const auto good = StreamOf(*importer, "Camera:GOOD");
        ASSERT_TRUE(good);
        ASSERT_EQ(good->getRowCount(), c.goodRows + 1);
        EXPECT_DOUBLE_EQ(good->GetDataValueAtRowIndex(c.goodRows, 0), 1.0) << "the next sample is read whole";
        EXPECT_DOUBLE_EQ(good->GetDataValueAtRowIndex(0, 1), 42.0);
    }
}

// A complex type wider than its structure leaves the values that do not
// fit NaN, and the next structure starts at its own offset.
TEST_F(PVMFImporterTest, ComplexTypeWiderThanItsStructure) {
    PVMFImporter::SetIgnoreUnusedData(false);
    const auto importer =
        ImportRaw({Device(Record("TYPE", 'c', 1, 3, "lLs") + Record("CMPX", '?', 8, 2, Ints({1, 2, 3, 4}, 4)))});
    const auto stream = StreamOf(*importer, "Camera:CMPX");
    ASSERT_TRUE(stream);
    ASSERT_EQ(stream->getRowCount(), 2);
    EXPECT_DOUBLE_EQ(stream->GetRawDataValueAtRowIndex(1, 1), 3.0);
    EXPECT_DOUBLE_EQ(stream->GetRawDataValueAtRowIndex(1, 2), 4.0);
    EXPECT_TRUE(std::isnan(stream->GetRawDataValueAtRowIndex(1, 3)));
}

// A file without usable data fails whether or not the verbose lines are on;
// a time-stamp text that fills its structure without a NUL still parses.
TEST_F(PVMFImporterTest, OutcomeDoesNotDependOnVerboseLines) {
    for (bool verbose : {false, true}) {
        SCOPED_TRACE(verbose);
        Importer::setVerboseOutput(verbose);
        try {
            ImportRaw({Device(Record("TSMP", 'L', 4, 1, "0000"))});
            ADD_FAILURE() << "imported";
        } catch (const KTException& e) {
            EXPECT_STREQ(e.what(), "Could not load PVMF data.");
        }
        DataProfileManager::getSingleton().getProfiles().push_back(CameraProfile({"Camera:GPSU"}));
        const auto importer = ImportRaw({Device(Record("GPSU", 'U', 16, 2, "160102030405.678160102030406.178"))});
        DataProfileManager::getSingleton().getProfiles().clear();
        const auto stamps = StreamOf(*importer, "Camera:GPSU");
        ASSERT_TRUE(stamps);
        EXPECT_DOUBLE_EQ(stamps->GetDataValueAtRowIndex(1, 1), 0.5);
        EXPECT_DOUBLE_EQ(stamps->GetDataValueAtRowIndex(1, 0), 0.5);
    }
}

// Records that end where the last sample ends are the normal end of the
// source: no failure is reported. A bad record in the last sample still is,
// and the rows before it stay.
TEST_F(PVMFImporterTest, EndOfTheLastSampleIsNoFailure) {
    PVMFImporter::SetIgnoreUnusedData(false);
    const std::string good = Record("GOOD", 'B', 1, 1, "\x2a");
    struct Case {
        const char* what;
        std::vector<std::string> samples;
        bool reported;
        int rows;  // of Camera:GOOD
    };
    const std::vector<Case> cases = {
        {"whole samples", {Device(good), Device(good)}, false, 2},
        {"an empty last sample", {Device(good), ""}, false, 1},
        {"a record past the last sample",
         {Device(good), Device(std::string("LONG") + "B\x01" + BigEndian(400, 2))},
         true,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ::testing::internal::CaptureStdout();
        const auto importer = ImportRaw(c.samples);
        const std::string printed = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(printed.find("Errors encountered reading file") != std::string::npos, c.reported) << printed;
        const auto stream = StreamOf(*importer, "Camera:GOOD");
        ASSERT_TRUE(stream);
        EXPECT_EQ(stream->getRowCount(), c.rows);
    }
}

// A text file source has no samples: the import ends without rows, and an
// unreadable movie fails with the importer's own message.
TEST_F(PVMFImporterTest, SourcesWithoutSamples) {
    PVMFImporter::SetIgnoreUnusedData(false);
    const std::string path = dir_.file("plain.pvmf");
    ASSERT_TRUE(kt::writeFile(path, testing::RawStream({Device(Record("GPS5", 'l', 4, 1, Ints({1}, 4)))})));
    PVMFImporter plain(std::make_shared<SimpleFileSource>(path, true));
    plain.BeginImport();
    EXPECT_TRUE(plain.GetTelemetryStreams().empty());
    PVMFImporter missing(std::make_shared<QuicktimeFileSource>(dir_.file("missing.mov")));
    try {
        missing.BeginImport();
        ADD_FAILURE() << "imported";
    } catch (const KTException& e) {
        EXPECT_STREQ(e.what(), "Could not load PVMF data.");
    }
}

}  // namespace
}  // namespace Kinetra

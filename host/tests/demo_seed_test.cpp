// Seeding the demonstration folder twice at once, as two hosts started
// together on a fresh home do: both succeed, every file the manifest names
// is whole (read back by ffprobe), and no temporary file is left. The ride
// clip's tracks as ffprobe lists them, and its telemetry as the telemetry
// engine reads it with the camera's shipped profile: the route's fixes,
// speed and accelerometer.
#include <gtest/gtest.h>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Demo.h"
#include "DemoRide.h"
#include "kavro/telemetry_data/DataProfileManager.h"
#include "kavro/telemetry_data/PVMFImporter.h"
#include "kavro/telemetry_data/QuicktimeFileSource.h"
#include "kavro/telemetry_data/ShippedData.h"
#include "kavro/telemetry_data/TelemetryCollection.h"
#include "kavro/testing/Support.h"

namespace {

namespace kt = kavro::testing;
namespace fs = std::filesystem;

TEST(DemoSeed, TwoSeedersAtOnceOnAFreshHomeBothSucceedWithWholeFiles) {
    kt::TempHome home;
    const std::string folder = kavro::host::DemoFolder();
    int results[3] = {-1, -1, -1};
    std::vector<std::thread> seeders;
    for (int& result : results) {
        seeders.emplace_back([&folder, &result] { result = kavro::host::SeedDemo(folder); });
    }
    for (std::thread& t : seeders) {
        t.join();
    }
    for (int result : results) {
        EXPECT_EQ(result, kavro::host::kDemoSuccess) << kavro::host::DemoResultText(result);
    }

    const QJsonObject manifest =
        QJsonDocument::fromJson(QByteArray::fromStdString(kt::readFile(folder + "/demo.json"))).object();
    const QJsonArray media = manifest["media"].toArray();
    ASSERT_EQ(media.size(), 5);
    std::vector<std::string> files{folder + "/music/Demo_Click_120.m4a"};
    for (const QJsonValue& v : media) {
        files.push_back(v.toString().toStdString());
    }
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        const kt::ProcessResult probe = kt::run(
            {"ffprobe", "-v", "error", "-show_entries", "format=format_name", "-of", "default=nw=1:nk=1", file});
        EXPECT_EQ(probe.exitCode, 0) << probe.err;
        EXPECT_FALSE(probe.out.empty());
    }
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        EXPECT_EQ(entry.path().filename().string().find(".part"), std::string::npos) << entry.path();
    }
}

TEST(DemoSeed, TheRideCarriesTheCamerasTelemetry) {
    kt::TempHome home;
    const std::string folder = kavro::host::DemoFolder();
    ASSERT_EQ(kavro::host::SeedDemo(folder), kavro::host::kDemoSuccess);
    const std::string ride = folder + "/media/Demo_Ride_0001.mov";
    auto video = kt::probeStream(ride, "v:0");
    EXPECT_EQ(video["codec_name"], "h264");
    EXPECT_EQ(video["width"], "1920");
    // BT.601, as its picture was made.
    EXPECT_EQ(video["color_space"], "smpte170m");
    EXPECT_EQ(video["color_primaries"], "smpte170m");
    EXPECT_EQ(kt::probeStream(ride, "a:0")["codec_name"], "aac");
    const std::vector<kt::ProbedPacket> telemetry = kt::probePackets(ride, "d:0");
    ASSERT_EQ(telemetry.size(), static_cast<size_t>(kavro::host::kDemoRideSeconds));
    // A well-formed movie to ffmpeg: no warning on opening it but that it
    // has no decoder for the camera's telemetry format, every frame ffmpeg
    // made shown (its edit list starts at the first frame shown), and the
    // handler names as they were written.
    const kt::ProcessResult warnings = kt::run({"ffprobe", "-v", "warning", ride});
    EXPECT_EQ(warnings.exitCode, 0);
    EXPECT_EQ(warnings.out + warnings.err, "Unsupported codec with id 0 for input stream 2\n");
    const kt::ProcessResult decoded = kt::run({"ffmpeg", "-v", "warning", "-i", ride, "-map", "0:v:0", "-f", "null", "-"});
    EXPECT_EQ(decoded.err, "");
    EXPECT_EQ(kt::run({"ffprobe", "-v", "error", "-select_streams", "v:0", "-count_frames", "-show_entries",
                       "stream=nb_read_frames", "-of", "default=nw=1:nk=1", ride})
                  .out,
              video["nb_frames"] + "\n");
    EXPECT_EQ(video["TAG:handler_name"], "VideoHandler");
    EXPECT_EQ(kt::probeStream(ride, "d:0")["TAG:handler_name"], "Kavro MET");

    ::testing::internal::CaptureStdout();
    Kinetra::DataProfileManager::getSingleton().Initialize(Kinetra::ShippedDataDirectory());
    Kinetra::TelemetryCollectionImpl collection;
    Kinetra::DataProfileManager::getSingleton().SmartLoadDataFile(ride, &collection);
    collection.DataChanged();
    ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(collection.getImporterCount(), 1);
    const int latitude = collection.getLatitudeColumnIndex();
    const int longitude = collection.getLongitudeColumnIndex();
    const int mph = collection.GetColumnIndex("Speed (mph)");
    const int lateral = collection.getLatGColumnIndex();
    ASSERT_GE(latitude, 0);
    ASSERT_GE(longitude, 0);
    ASSERT_GE(mph, 0);
    ASSERT_GE(lateral, 0);
    for (const double t : {1.0, 4.5, 8.2}) {
        SCOPED_TRACE(t);
        collection.setCurrentTime(t);
        const kavro::host::DemoRideFix fix = kavro::host::DemoRideAt(t);
        EXPECT_NEAR(collection.GetCurrentDataValue(latitude), fix.latitude, 2e-6);
        EXPECT_NEAR(collection.GetCurrentDataValue(longitude), fix.longitude, 2e-6);
        EXPECT_NEAR(collection.GetCurrentDataValue(mph), fix.speed * 3600 / 1609.344, 0.05);
    }
    // The circle's pull: v^2 / r, in g, from the engine's own reckoning of the
    // turn, somewhere in the middle of the ride.
    collection.setCurrentTime(5.0);
    EXPECT_NEAR(std::fabs(collection.GetCurrentDataValue(lateral)),
                kavro::host::kDemoRideSpeed * kavro::host::kDemoRideSpeed / kavro::host::kDemoRideRadius / 9.81, 0.05);

    // The accelerometer stream as the camera importer reads it.
    Kinetra::PVMFImporter importer(std::make_shared<Kinetra::QuicktimeFileSource>(ride));
    importer.BeginImport();
    std::shared_ptr<Kinetra::TelemetryStream> accelerometer;
    for (const auto& stream : importer.GetTelemetryStreams()) {
        if (stream->getName() == "Camera:ACCL") {
            accelerometer = stream;
        }
    }
    ASSERT_TRUE(accelerometer);
    EXPECT_EQ(accelerometer->getRowCount(), 50 * kavro::host::kDemoRideSeconds);
    EXPECT_DOUBLE_EQ(accelerometer->GetDataValueAtRowIndex(120, 1), 9.81);
}

}  // namespace

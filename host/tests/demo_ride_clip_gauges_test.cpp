// A clip saved from the demonstration ride by the bundle's exporter service
// (asked on the bus as the player's clip save asks it) under the bundle's
// gauges: the overlay engine draws them from the clip's own telemetry, each
// reading at a time of the clip as the ride's at that time from the clip's
// first frame on.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "DemoRideSupport.h"
#include "kavro/overlay/KinetraApi.h"
#include "kavro/overlay/TelemetryEntry.h"
#include "kavro/services/testing/ServiceProcess.h"
#include "kavro/testing/Support.h"

namespace {

namespace kt = kavro::testing;

constexpr int kWidth = 1920, kHeight = 1080;

// The ride template's altitude and speed panels (x, y; 260 by 130).
const int kPanels[][2] = {{60, 890}, {340, 890}};

// The pixels of the two panels drawn at `seconds`.
std::string Panels(Kinetra::TelemetryEntry& entry, double seconds) {
    std::vector<unsigned char> frame(size_t(kWidth) * kHeight * 4, 0);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(entry.DrawGauges(frame.data(), kWidth, kHeight, kWidth * 4, seconds, 0, 0, false), 0);
    ::testing::internal::GetCapturedStdout();
    std::string pixels;
    for (const auto& panel : kPanels) {
        for (int y = panel[1]; y < panel[1] + 130; ++y) {
            const unsigned char* row = frame.data() + (size_t(y) * kWidth + panel[0]) * 4;
            pixels.append(reinterpret_cast<const char*>(row), 260 * 4);
        }
    }
    return pixels;
}

std::unique_ptr<Kinetra::TelemetryEntry> Gauges(const std::string& movie) {
    std::unique_ptr<Kinetra::TelemetryEntry> entry(Kinetra::KinetraApi::CreateTelemetryEntry());
    unsigned int index = 0;
    EXPECT_EQ(entry->AddDataFile(movie.c_str(), &index), 0) << movie;
    EXPECT_EQ(entry->SetDataFileSync(index, true), 0);
    EXPECT_EQ(entry->SetResolution(kWidth, kHeight), 0);
    EXPECT_EQ(entry->ApplyGaugeTemplate("Kavro_Ride_Imperial"), 0);
    return entry;
}

// The retained text of `topic`, "" when there is none.
std::string Retained(int port, const std::string& topic) {
    return kt::run(kt::busTool("mosquitto_sub", port, {"-t", topic, "-C", "1", "-W", "2"})).out;
}

TEST(DemoRideClipGauges, AClipFromInsideASecondDrawsTheRidesReadingsFromItsFirstFrame) {
    kt::TempHome home;
    kt::TempDir data, out;
    const std::string ride = demoride::SeedRideAndStartOverlay(data);
    ASSERT_FALSE(ride.empty());
    kt::MosquittoBroker broker;
    ASSERT_TRUE(broker.running());
    kavro::services::testing::ServiceProcess exporter(std::string(BUNDLE_SERVICES) + "/kavro_exporter_service",
                                                      broker.port());
    ASSERT_TRUE(exporter.started());
    ASSERT_TRUE(kt::eventually(
        [&] {
            return Retained(broker.port(), "kavro/exporter_worker/status/presence").find("true") != std::string::npos;
        },
        20000));

    // From 5.5 s, half a second into the ride's sixth telemetry sample, for
    // 3 s at the ride's rate: the first frame is the ride's frame 165.
    const double start = 5.5, seconds = 3, frame = 1001.0 / 30000;
    const std::string clip = out.file("Demo_Ride_0001-1.mp4");
    const std::string description =
        R"({"version":1,"playlist_interpretation_method":"template_edl_user","playlist":{"version":1,)"
        R"("video_tracks":{"0":{"version":1,"entries":[{"version":1,"type":"video","file_path":")" +
        ride + R"(","point_in_seconds":5.5,"playback_duration_seconds":3,"terminal_point_edge_behavior":"clip"}]}},)"
        R"("audio_tracks":{}},"export_preset":{"version":1,"width":640,"height":360,"frame_rate":1001,)"
        R"("frame_scale":30000,"export_format":"mp4","export_format_properties":{"version":1,)"
        R"("video_bit_rate":2000000,"audio_bit_rate":128000}},"export_file_path":")" +
        clip + R"("})";
    std::string escaped;
    for (const char c : description) {
        escaped += c == '"' ? std::string("\\\"") : std::string(1, c);
    }
    const std::string work = out.file("work.json");
    ASSERT_TRUE(kt::writeFile(
        work, R"({"msgGUID":"Worker::PVMsgDoWork","sender":"player","payload":")" + escaped + "\"}" + '\0'));
    ASSERT_EQ(kt::run(kt::busTool("mosquitto_pub", broker.port(),
                                  {"-t", "kavro/exporter_worker/C1/command/doWork", "-q", "2", "-r", "-f", work}))
                  .exitCode,
              0);
    static const std::regex saved(R"re("jobStatus"\s*:\s*0\b)re");
    ASSERT_TRUE(kt::eventually(
        [&] { return std::regex_search(Retained(broker.port(), "kavro/exporter_worker/C1/status/jobStatus"), saved); },
        60000))
        << Retained(broker.port(), "kavro/exporter_worker/C1/status/jobStatus");

    const double first = std::lround(start / frame) * frame;
    auto rideGauges = Gauges(ride);
    auto clipGauges = Gauges(clip);
    for (const double t : {0.25, 1.5, seconds - 0.25}) {
        SCOPED_TRACE(t);
        const std::string drawn = Panels(*clipGauges, t);
        EXPECT_TRUE(drawn == Panels(*rideGauges, first + t)) << "the clip's panels differ from the ride's";
        // The climb of a metre a second shows between readings half a
        // second apart, so equal panels are the reading of that time.
        EXPECT_FALSE(drawn == Panels(*rideGauges, first + t + 0.5)) << "the panels show no reading";
    }
}

}  // namespace

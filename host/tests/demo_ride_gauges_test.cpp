// The demonstration ride under the bundle's gauges, as the overlay engine
// draws them from the clip's own telemetry: the imperial ride template on
// the bundle's overlay data puts each gauge where it places it and nothing
// elsewhere; between two moments of the ride the readings that change
// (altitude, the position on the map, the turn's G-force) redraw and the
// speed, which the ride holds, stays.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DemoRideSupport.h"
#include "kavro/overlay/KinetraApi.h"
#include "kavro/overlay/TelemetryEntry.h"
#include "kavro/testing/Support.h"

namespace {

namespace kt = kavro::testing;

constexpr int kWidth = 1920, kHeight = 1080;

struct Box {
    int x, y, size;  // the ride template's placements; the panels are 260 wide
};
// Where the ride template places its gauges (of 260 by 130, the map and the
// plot 260 by 260).
const std::map<std::string, std::pair<Box, int>> kRide{{"Speed", {{60, 890, 260}, 130}},
                                                       {"Altitude", {{340, 890, 260}, 130}},
                                                       {"HeartRate", {{620, 890, 260}, 130}},
                                                       {"TrackMap", {{1600, 60, 260}, 260}},
                                                       {"GForce", {{1600, 760, 260}, 260}}};

std::vector<unsigned char> Draw(Kinetra::TelemetryEntry& entry, double seconds) {
    std::vector<unsigned char> frame(size_t(kWidth) * kHeight * 4, 0);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(entry.DrawGauges(frame.data(), kWidth, kHeight, kWidth * 4, seconds, 0, 0, false), 0);
    ::testing::internal::GetCapturedStdout();
    return frame;
}

bool Inside(const std::pair<Box, int>& g, int x, int y) {
    return x >= g.first.x && x < g.first.x + g.first.size && y >= g.first.y && y < g.first.y + g.second;
}

TEST(DemoRideGauges, TheRideTemplateDrawsTheRidesReadingsInItsPlaces) {
    kt::TempHome home;
    kt::TempDir data;
    const std::string ride = demoride::SeedRideAndStartOverlay(data);
    ASSERT_FALSE(ride.empty());

    std::unique_ptr<Kinetra::TelemetryEntry> entry(Kinetra::KinetraApi::CreateTelemetryEntry());
    unsigned int index = 0;
    ASSERT_EQ(entry->AddDataFile(ride.c_str(), &index), 0);
    ASSERT_EQ(entry->SetDataFileSync(index, true), 0);
    ASSERT_EQ(entry->SetResolution(kWidth, kHeight), 0);
    ASSERT_EQ(entry->ApplyGaugeTemplate("Kavro_Ride_Imperial"), 0);
    const std::vector<unsigned char> early = Draw(*entry, 2.0);
    const std::vector<unsigned char> late = Draw(*entry, 7.0);

    std::map<std::string, int> opaque, changed;
    int outside = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const size_t at = (size_t(y) * kWidth + x) * 4;
            const char* in = nullptr;
            for (const auto& g : kRide) {
                if (Inside(g.second, x, y)) {
                    in = g.first.c_str();
                }
            }
            if (in == nullptr) {
                outside += early[at + 3] != 0 || late[at + 3] != 0;
                continue;
            }
            opaque[in] += late[at + 3] == 255;
            for (int c = 0; c < 4; ++c) {
                if (early[at + c] != late[at + c]) {
                    ++changed[in];
                    break;
                }
            }
        }
    }
    EXPECT_EQ(outside, 0);
    for (const char* gauge : {"Speed", "Altitude", "TrackMap", "GForce"}) {
        EXPECT_GT(opaque[gauge], 150) << gauge << " drew nothing over its panel";
    }
    EXPECT_GT(changed["Altitude"], 20) << "the climb shows";
    EXPECT_GT(changed["TrackMap"], 20) << "the dot moves round the circle";
    EXPECT_EQ(changed["Speed"], 0) << "the ride holds its speed";
}

}  // namespace

// The demonstration ride under the bundle's overlay data, for the tests that
// draw its gauges: seeds the demonstration folder of the current home (a
// test's temporary one) and starts the overlay engine on a copy of the
// bundle's "telemetrydata".
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Demo.h"
#include "kavro/overlay/KinetraApi.h"
#include "kavro/testing/Support.h"

namespace demoride {

// Returns: the ride clip's path; empty (with the test failed) when the
// seeding or the engine's start failed. data receives the overlay data.
inline std::string SeedRideAndStartOverlay(const kavro::testing::TempDir& data) {
    const std::string folder = kavro::host::DemoFolder();
    const int seeded = kavro::host::SeedDemo(folder);
    EXPECT_EQ(seeded, kavro::host::kDemoSuccess) << kavro::host::DemoResultText(seeded);
    std::error_code ec;
    std::filesystem::copy(std::string(BUNDLE_ROOT) + "/Resources/telemetrydata", data.path(),
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing,
                          ec);
    EXPECT_FALSE(ec) << ec.message();
    ::testing::internal::CaptureStdout();
    const int started = Kinetra::KinetraApi::Initialize(data.path().c_str(), false);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(started, 0);
    return seeded == kavro::host::kDemoSuccess && !ec && started == 0 ? folder + "/media/Demo_Ride_0001.mov"
                                                                      : std::string();
}

}  // namespace demoride

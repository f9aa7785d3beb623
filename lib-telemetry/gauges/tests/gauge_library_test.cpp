// The application's gauge library on the overlay engine: the template list
// the player shows names every template with its units, and each template
// drawn over a winding GPX track that gpsbabel wrote (with heart rate) puts
// its gauges where it places them: each draws its reading, map or plot over
// its panel (opaque pixels, which the translucent panel has none of), and
// nothing is drawn outside the gauges.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "GpsbabelFiles.h"
#include "kavro/overlay/KinetraApi.h"
#include "kavro/overlay/TelemetryEntry.h"
#include "kavro/player/SXMediaPlayer.h"
#include "kavro/telemetry_data/ShippedData.h"
#include "kavro/testing/Support.h"

namespace {

namespace kt = kavro::testing;

constexpr int kWidth = 1920, kHeight = 1080;

struct Placed {
    std::string gauge;
    int x, y, width, height;
};

// The placements of a template folder's "template.cdp", with each gauge's
// size from its "gauge.xml".
std::vector<Placed> Placements(const std::string& folder) {
    std::vector<Placed> out;
    static const std::regex placement(R"re(<Gauge name="([^"]+)" transparency="[^"]*" x="(\d+)" y="(\d+)")re");
    static const std::regex size(R"re(<Gauge version="\d+" width="(\d+)" height="(\d+)")re");
    const std::string text = kt::readFile(folder + "/template.cdp");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), placement); it != std::sregex_iterator(); ++it) {
        std::smatch sized;
        const std::string gauge = kt::readFile(folder + "/Gauges/" + (*it)[1].str() + "/gauge.xml");
        EXPECT_TRUE(std::regex_search(gauge, sized, size)) << (*it)[1];
        out.push_back({(*it)[1], std::stoi((*it)[2]), std::stoi((*it)[3]), std::stoi(sized[1]), std::stoi(sized[2])});
    }
    return out;
}

class GaugeLibrary : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        data_ = std::make_unique<kt::TempDir>();
        kt::run({"cp", "-r", Kinetra::ShippedDataDirectory() + "/.", data_->path()});
        kt::run({"cp", "-r", std::string(GAUGE_LIBRARY) + "/.", data_->path()});
        gpx_ = data_->file("ride.gpx");
        ASSERT_TRUE(Kinetra::testing::MakeGpx(data_->path(), Kinetra::testing::WindingTrack(120), gpx_,
                                              "gpx,gpxver=1.1,garminextensions=1"));
        ::testing::internal::CaptureStdout();
        ASSERT_EQ(Kinetra::KinetraApi::Initialize(data_->path().c_str(), false), 0);
        ::testing::internal::GetCapturedStdout();
    }
    static void TearDownTestSuite() { data_.reset(); }

    static std::unique_ptr<kt::TempDir> data_;
    static std::string gpx_;
};
std::unique_ptr<kt::TempDir> GaugeLibrary::data_;
std::string GaugeLibrary::gpx_;

const std::vector<std::string> kGauges{"Speed", "Altitude", "TrackMap", "GForce", "HeartRate", "Ride"};

TEST_F(GaugeLibrary, ThePlayersTemplateListNamesEveryTemplateWithItsUnits) {
    std::string json;
    ASSERT_EQ(SXMediaPlayer::GetGaugeTemplateListJSON("en", json), SXMediaPlayerError::ERROR_OKAY);
    for (const std::string& gauge : kGauges) {
        for (const bool metric : {true, false}) {
            const std::string name = "Kavro_" + gauge + (metric ? "_Metric" : "_Imperial");
            SCOPED_TRACE(name);
            const std::regex entry("\"template_name\":\"" + name + "\",[^}]*\"template_metric\":\"" +
                                   (metric ? "true" : "false") + "\"");
            EXPECT_TRUE(std::regex_search(json, entry)) << json;
        }
    }
}

TEST_F(GaugeLibrary, EachTemplateDrawsItsGaugesWhereItPlacesThemAndNothingElse) {
    for (const std::string& gauge : kGauges) {
        for (const char* kind : {"_Metric", "_Imperial"}) {
            const std::string name = "Kavro_" + gauge + kind;
            SCOPED_TRACE(name);
            const std::vector<Placed> placed = Placements(data_->file("Templates/" + name));
            ASSERT_EQ(placed.size(), gauge == "Ride" ? 5u : 1u);
            std::unique_ptr<Kinetra::TelemetryEntry> entry(Kinetra::KinetraApi::CreateTelemetryEntry());
            unsigned int index = 0;
            ASSERT_EQ(entry->AddDataFile(gpx_.c_str(), &index), 0);
            ASSERT_EQ(entry->SetDataFileSync(index, true), 0);
            ASSERT_EQ(entry->SetResolution(kWidth, kHeight), 0);
            ASSERT_EQ(entry->ApplyGaugeTemplate(name.c_str()), 0);
            std::vector<unsigned char> frame(size_t(kWidth) * kHeight * 4, 0);
            ::testing::internal::CaptureStdout();
            EXPECT_EQ(entry->DrawGauges(frame.data(), kWidth, kHeight, kWidth * 4, 60.0, 0, 0, false), 0);
            ::testing::internal::GetCapturedStdout();

            std::map<std::string, int> opaque;
            int outside = 0;
            for (int y = 0; y < kHeight; ++y) {
                for (int x = 0; x < kWidth; ++x) {
                    const unsigned char alpha = frame[(size_t(y) * kWidth + x) * 4 + 3];
                    const auto in = std::find_if(placed.begin(), placed.end(), [&](const Placed& p) {
                        return x >= p.x && x < p.x + p.width && y >= p.y && y < p.y + p.height;
                    });
                    if (in == placed.end()) {
                        outside += alpha != 0;
                    } else if (alpha == 255) {
                        ++opaque[in->gauge];
                    }
                }
            }
            EXPECT_EQ(outside, 0);
            for (const Placed& p : placed) {
                EXPECT_GT(opaque[p.gauge], 150) << p.gauge << " drew nothing over its panel";
            }
        }
    }
}

}  // namespace

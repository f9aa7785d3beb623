// The application's gauge library on the overlay engine: the template list
// the player shows names every template with its units, and each template
// drawn over a camera's telemetry (a movie from the movie library's writer:
// a loop ridden faster and faster, climbing) and a winding GPX track that
// gpsbabel wrote (for the heart rate) puts
// its gauges where it places them: each draws over its panel (opaque pixels,
// which the translucent panel has none of), its reading, map dot or plot
// follows the track (it redraws between two moments of it), and nothing is
// drawn outside the gauges.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "GpsbabelFiles.h"
#include "TelemetryFiles.h"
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

// Second i of the camera's ride: ten GPS fixes round a 150 m circle, the
// speed rising half a metre a second each second from 5 m/s, the altitude a
// metre a second from 100 m.
std::string CameraSecond(int i) {
    using namespace Kinetra::testing;
    std::string fixes;
    for (int j = 0; j < 10; ++j) {
        const double t = i + j / 10.0;
        const double angle = t / 20;
        for (const double v :
             {(46.0 + 150 * std::sin(angle) / 111195.0) * 1e6, (7.0 + 150 * std::cos(angle) / 77000.0) * 1e6,
              (100 + t) * 10, (5 + 0.5 * t) * 1000, (5 + 0.5 * t) * 100}) {
            fixes += BigEndian(static_cast<uint64_t>(std::llround(v)), 4);
        }
    }
    const std::string gps = Record("UNIT", 'c', 4, 5, std::string("deg\0deg\0m\0\0\0m/s\0m/s\0", 20)) +
                            Record("SCAL", 'l', 4, 5,
                                   BigEndian(1000000, 4) + BigEndian(1000000, 4) + BigEndian(10, 4) +
                                       BigEndian(1000, 4) + BigEndian(100, 4)) +
                            Record("GPS5", 'l', 20, 10, fixes);
    return Container("DEVC", TextRecord("DVNM", "Camera") + Container("STRM", gps));
}

class GaugeLibrary : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        data_ = std::make_unique<kt::TempDir>();
        kt::run({"cp", "-r", Kinetra::ShippedDataDirectory() + "/.", data_->path()});
        kt::run({"cp", "-r", std::string(GAUGE_LIBRARY) + "/.", data_->path()});
        gpx_ = data_->file("ride.gpx");
        ASSERT_TRUE(Kinetra::testing::MakeGpx(data_->path(), Kinetra::testing::WindingTrack(120), gpx_,
                                              "gpx,gpxver=1.1,garminextensions=1", {"track,speed"}));
        std::vector<std::string> seconds;
        for (int i = 0; i < 70; ++i) {
            seconds.push_back(CameraSecond(i));
        }
        camera_ =
            Kinetra::testing::MakeTelemetryFile(Kinetra::testing::Producer::Writer, data_->file("camera.mov"), seconds)
                .path;
        ASSERT_FALSE(camera_.empty());
        ::testing::internal::CaptureStdout();
        ASSERT_EQ(Kinetra::KinetraApi::Initialize(data_->path().c_str(), false), 0);
        ::testing::internal::GetCapturedStdout();
    }
    static void TearDownTestSuite() { data_.reset(); }
    // An entry over the camera's telemetry and the GPX track, synchronised,
    // on the full-HD canvas with the template applied; null (the test
    // failed) when a step fails.
    static std::unique_ptr<Kinetra::TelemetryEntry> EntryOf(const std::string& name) {
        std::unique_ptr<Kinetra::TelemetryEntry> entry(Kinetra::KinetraApi::CreateTelemetryEntry());
        unsigned int index = 0;
        for (const std::string& file : {camera_, gpx_}) {
            if (entry->AddDataFile(file.c_str(), &index) != 0 || entry->SetDataFileSync(index, true) != 0) {
                ADD_FAILURE() << file;
                return nullptr;
            }
        }
        if (entry->SetResolution(kWidth, kHeight) != 0 || entry->ApplyGaugeTemplate(name.c_str()) != 0) {
            ADD_FAILURE() << name;
            return nullptr;
        }
        return entry;
    }

    static std::unique_ptr<kt::TempDir> data_;
    static std::string gpx_;
    static std::string camera_;
};
std::unique_ptr<kt::TempDir> GaugeLibrary::data_;
std::string GaugeLibrary::gpx_;
std::string GaugeLibrary::camera_;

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
            std::unique_ptr<Kinetra::TelemetryEntry> entry = EntryOf(name);
            ASSERT_NE(entry, nullptr);
            const auto draw = [&](double seconds) {
                std::vector<unsigned char> frame(size_t(kWidth) * kHeight * 4, 0);
                ::testing::internal::CaptureStdout();
                EXPECT_EQ(entry->DrawGauges(frame.data(), kWidth, kHeight, kWidth * 4, seconds, 0, 0, false), 0);
                ::testing::internal::GetCapturedStdout();
                return frame;
            };
            const std::vector<unsigned char> early = draw(20.0);
            const std::vector<unsigned char> frame = draw(50.0);

            std::map<std::string, int> opaque, changed;
            int outside = 0;
            for (int y = 0; y < kHeight; ++y) {
                for (int x = 0; x < kWidth; ++x) {
                    const size_t at = (size_t(y) * kWidth + x) * 4;
                    const auto in = std::find_if(placed.begin(), placed.end(), [&](const Placed& p) {
                        return x >= p.x && x < p.x + p.width && y >= p.y && y < p.y + p.height;
                    });
                    if (in == placed.end()) {
                        outside += frame[at + 3] != 0 || early[at + 3] != 0;
                        continue;
                    }
                    opaque[in->gauge] += frame[at + 3] == 255;
                    changed[in->gauge] += !std::equal(&frame[at], &frame[at] + 4, &early[at]);
                }
            }
            EXPECT_EQ(outside, 0);
            for (const Placed& p : placed) {
                EXPECT_GT(opaque[p.gauge], 150) << p.gauge << " drew nothing over its panel";
                EXPECT_GT(changed[p.gauge], 20) << p.gauge << " does not follow the track";
            }
        }
    }
}

// A deep copy of a "Ride" template's entry (every gauge of the library),
// and a copy of that ten times over, draws exactly as the entry it came
// from over the same telemetry.
TEST_F(GaugeLibrary, DeepCopiesOfTheRideTemplatesDrawAsTheirOriginal) {
    for (const char* name : {"Kavro_Ride_Metric", "Kavro_Ride_Imperial"}) {
        SCOPED_TRACE(name);
        std::unique_ptr<Kinetra::TelemetryEntry> entry = EntryOf(name);
        ASSERT_NE(entry, nullptr);
        const auto draw = [](Kinetra::TelemetryEntry& e) {
            std::vector<unsigned char> frame(size_t(kWidth) * kHeight * 4, 0);
            ::testing::internal::CaptureStdout();
            EXPECT_EQ(e.DrawGauges(frame.data(), kWidth, kHeight, kWidth * 4, 33.3, 0, 0, false), 0);
            ::testing::internal::GetCapturedStdout();
            return frame;
        };
        const std::vector<unsigned char> original = draw(*entry);
        std::unique_ptr<Kinetra::TelemetryEntry> copy(Kinetra::KinetraApi::CloneTelemetryEntry(entry.get(), true));
        for (int generation = 1; generation <= 10; ++generation) {
            SCOPED_TRACE("copy " + std::to_string(generation));
            ASSERT_TRUE(draw(*copy) == original);
            copy.reset(Kinetra::KinetraApi::CloneTelemetryEntry(copy.get(), true));
        }
    }
}

// The track map's dot is where the ride is: drawn at three moments, the
// dot's moves match the ride's moves round its circle (directions in the
// camera's own fixes, north up), and the dot leaves the map's centre.
TEST_F(GaugeLibrary, TheTrackMapsDotIsWhereTheRideIsAtTheTime) {
    std::unique_ptr<Kinetra::TelemetryEntry> entry(Kinetra::KinetraApi::CreateTelemetryEntry());
    unsigned int index = 0;
    ASSERT_EQ(entry->AddDataFile(camera_.c_str(), &index), 0);
    ASSERT_EQ(entry->SetDataFileSync(index, true), 0);
    ASSERT_EQ(entry->SetResolution(kWidth, kHeight), 0);
    ASSERT_EQ(entry->ApplyGaugeTemplate("Kavro_TrackMap_Metric"), 0);
    const std::vector<Placed> placed = Placements(data_->file("Templates/Kavro_TrackMap_Metric"));
    ASSERT_EQ(placed.size(), 1u);
    // The centre of the dot's red (255, 60, 40; either byte order).
    const auto dotAt = [&](double seconds, double* x, double* y) {
        std::vector<unsigned char> frame(size_t(kWidth) * kHeight * 4, 0);
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(entry->DrawGauges(frame.data(), kWidth, kHeight, kWidth * 4, seconds, 0, 0, false), 0);
        ::testing::internal::GetCapturedStdout();
        double sx = 0, sy = 0;
        int n = 0;
        for (int py = 0; py < kHeight; ++py) {
            for (int px = 0; px < kWidth; ++px) {
                const unsigned char* c = &frame[(size_t(py) * kWidth + px) * 4];
                const bool red = c[1] < 110 && ((c[0] > 200 && c[2] < 100) || (c[2] > 200 && c[0] < 100));
                if (red && c[3] > 200) {
                    sx += px;
                    sy += py;
                    ++n;
                }
            }
        }
        *x = n ? sx / n : -1;
        *y = n ? sy / n : -1;
        return n;
    };
    // The ride: north 150 sin(t / 20) m, east 150 cos(t / 20) m.
    const auto north = [](double t) { return 150 * std::sin(t / 20); };
    const auto east = [](double t) { return 150 * std::cos(t / 20); };
    const std::vector<double> times{5.0, 25.0, 45.0, 65.0};
    std::vector<double> xs, ys;
    for (const double t : times) {
        double x = 0, y = 0;
        ASSERT_GT(dotAt(t, &x, &y), 20) << "no dot at " << t << " s";
        xs.push_back(x);
        ys.push_back(y);
    }
    const Placed& map = placed[0];
    for (size_t i = 1; i < times.size(); ++i) {
        SCOPED_TRACE("from " + std::to_string(times[i - 1]) + " s to " + std::to_string(times[i]) + " s");
        const double dx = xs[i] - xs[i - 1], dy = -(ys[i] - ys[i - 1]);
        const double we = east(times[i]) - east(times[i - 1]), wn = north(times[i]) - north(times[i - 1]);
        const double moved = std::hypot(dx, dy);
        ASSERT_GT(moved, 10) << "the dot stays at " << xs[i] << "," << ys[i];
        EXPECT_GT((dx * we + dy * wn) / (moved * std::hypot(we, wn)), 0.95)
            << "the dot moved by " << dx << "," << dy << " while the ride went " << we << " m east, " << wn
            << " m north";
    }
    EXPECT_GT(std::hypot(xs[0] - (map.x + map.width / 2.0), ys[0] - (map.y + map.height / 2.0)), 20)
        << "the dot starts at the map's centre";
}

}  // namespace

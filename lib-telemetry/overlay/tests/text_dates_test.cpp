// Live text of the current data row's date and time: a GPX track made by
// gpsbabel from UTC dates and times, shown in every time and date layout
// and compared with date(1) of the same moment (LC_ALL=C), in UTC and in
// two other time zones, converted from GMT and not.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ShippedDataEnvironment.h"
#include "kavro/overlay/GaugeText.h"
#include "kavro/telemetry_data/DataProfileManager.h"
#include "kavro/telemetry_data/TelemetryCollection.h"
#include "kavro/testing/Support.h"

namespace Kinetra {
namespace {

namespace kt = kavro::testing;

// 2015-03-01 10:00:00 UTC, then one point a second.
constexpr long kStart = 1425204000;
constexpr int kPoints = 30;

// Sets TZ for the process while it lives.
class Zone {
public:
    explicit Zone(const std::string& zone) : env_({{"TZ", zone}}) { tzset(); }
    ~Zone() { tzset(); }

private:
    kt::ScopedEnv env_;
};

std::string Date(const std::string& zone, long seconds, const std::string& format) {
    std::string out =
        kt::run({"env", "LC_ALL=C", "TZ=" + zone, "date", "-d", "@" + std::to_string(seconds), format}).out;
    if (!out.empty()) {
        out.pop_back();
    }
    return out;
}

// A collection read from the GPX track gpsbabel makes of rows at the given
// UTC instants (whole seconds and milliseconds), and an input bound to it.
struct Track {
    std::shared_ptr<TelemetryCollectionImpl> collection;
    std::shared_ptr<Input> input;
};

Track MakeTrack(const kt::TempDir& dir, const std::vector<std::pair<long, int>>& instants) {
    std::string csv = "Latitude,Longitude,Altitude,utc_d,utc_t\n";
    for (size_t i = 0; i < instants.size(); ++i) {
        char fraction[8];
        std::snprintf(fraction, sizeof fraction, ".%03d", instants[i].second);
        csv += std::to_string(47.1 + 0.0001 * i) + ",8.5," + std::to_string(500 + i) + "," +
               Date("UTC", instants[i].first, "+%Y/%m/%d") + "," + Date("UTC", instants[i].first, "+%H:%M:%S") +
               fraction + "\n";
    }
    Track track;
    const std::string gpx = dir.file("track.gpx");
    if (!kt::writeFile(dir.file("track.csv"), csv) ||
        kt::run({"gpsbabel", "-t", "-i", "unicsv", "-f", dir.file("track.csv"), "-x", "transform,trk=wpt,del", "-o",
                 "gpx", "-F", gpx})
                .exitCode != 0)
        return track;
    track.collection = std::make_shared<TelemetryCollectionImpl>();
    ::testing::internal::CaptureStdout();
    DataProfileManager::getSingleton().SmartLoadDataFile(gpx, track.collection.get());
    ::testing::internal::GetCapturedStdout();
    track.collection->DataChanged();
    track.input =
        std::make_shared<Input>("Alt", DataProfileManager::getSingleton().GetDataType("GPS", "Altitude (m)"), false);
    track.input->Configure(std::make_shared<InputMapping>("Alt", 0, "", false));
    return track;
}

std::shared_ptr<DynamicGaugeText> TimeText(const std::string& layout, bool fromGmt, const Track& track,
                                           const CollectionList& collections) {
    auto text = std::make_shared<DynamicGaugeText>();
    text->SetDefaults();
    text->RestoreGaugeInput("Alt", 0);
    text->setDisplayAs(layout);
    text->setConvertFromGMT(fromGmt);
    text->Configure(1, {track.input}, collections, "en");
    return text;
}

TEST(DynamicGaugeText, RowTimesAsDateWritesThem) {
    kt::TempDir dir;
    std::vector<std::pair<long, int>> instants;
    for (int i = 0; i < kPoints; ++i)
        instants.emplace_back(kStart + i, 0);
    const Track track = MakeTrack(dir, instants);
    ASSERT_NE(track.collection, nullptr);
    const auto& collection = track.collection;
    const CollectionList collections{collection};

    const char* const layouts[][2] = {
        {"Time: Short", "+%I:%M %p"},
        {"Time: Long", "+%I:%M:%S %p"},
        {"Time: HH:mm:ss", "+%H:%M:%S"},
        {"Time: HH:mm:ss.ff", "+%H:%M:%S.%2N"},
        {"Time: hh:mm:ss.fff tt", "+%I:%M:%S.%3N %p"},
        {"Date: Short", "+%m/%d/%Y"},
        {"Date: Long", "+%A, %B %d, %Y"},
        {"Date: dd/MM/yyyy", "+%d/%m/%Y"},
    };
    for (const char* zone : {"UTC", "America/New_York", "Asia/Kolkata"}) {
        Zone inZone(zone);
        for (bool fromGmt : {true, false}) {
            for (const auto& layout : layouts) {
                SCOPED_TRACE(std::string(zone) + (fromGmt ? " from GMT " : " as is ") + layout[0]);
                auto text = TimeText(layout[0], fromGmt, track, collections);
                ASSERT_EQ(text->GetLogger(0, collections), collection);
                for (int k : {0, 7, 23}) {
                    collection->setCurrentTime(k);
                    EXPECT_EQ(text->FormatValue(0, collections), Date(fromGmt ? zone : "UTC", kStart + k, layout[1]))
                        << k;
                }
            }
        }
    }
    // Input 0 without a collection: the fixed date.
    auto unbound = std::make_shared<DynamicGaugeText>();
    unbound->SetDefaults();
    unbound->setDisplayAs("Date: Long");
    unbound->Configure(1, {}, collections, "en");
    EXPECT_EQ(unbound->FormatValue(0, collections), "Monday, January 31, 2000");
}

// Fractions of a second are cut, not rounded: 13:05:09.987 shows as
// 13:05:09.9, 13:05:09.98 and 13:05:09.987, as date(1)'s %1N .. %3N do.
TEST(DynamicGaugeText, FractionsOfASecondAreCut) {
    kt::TempDir dir;
    const long at = 1425215109;  // 2015-03-01 13:05:09 UTC
    const std::vector<std::pair<long, int>> instants = {{at, 0}, {at, 987}, {at + 1, 5}, {at + 2, 500}, {at + 3, 999}};
    const Track track = MakeTrack(dir, instants);
    ASSERT_NE(track.collection, nullptr);
    const CollectionList collections{track.collection};
    const char* const layouts[][2] = {
        {"Time: HH:mm:ss.f", "+%H:%M:%S.%1N"},        {"Time: HH:mm:ss.ff", "+%H:%M:%S.%2N"},
        {"Time: HH:mm:ss.fff", "+%H:%M:%S.%3N"},      {"Time: hh:mm:ss.f tt", "+%I:%M:%S.%1N %p"},
        {"Time: hh:mm:ss.ff tt", "+%I:%M:%S.%2N %p"}, {"Time: hh:mm:ss.fff tt", "+%I:%M:%S.%3N %p"},
    };
    for (const char* zone : {"UTC", "Asia/Kolkata"}) {
        Zone inZone(zone);
        for (const auto& layout : layouts) {
            SCOPED_TRACE(std::string(zone) + " " + layout[0]);
            auto text = TimeText(layout[0], true, track, collections);
            for (size_t row = 0; row < instants.size(); ++row) {
                track.collection->setCurrentTime(double(instants[row].first - at) + instants[row].second / 1000.0);
                char moment[32];
                std::snprintf(moment, sizeof moment, "%ld.%03d", instants[row].first, instants[row].second);
                const std::string expected = kt::run({"env", "LC_ALL=C", "TZ=" + std::string(zone), "date", "-d",
                                                      std::string("@") + moment, layout[1]})
                                                 .out;
                EXPECT_EQ(text->FormatValue(0, collections) + "\n", expected) << "row " << row;
            }
        }
    }
}

}  // namespace
}  // namespace Kinetra

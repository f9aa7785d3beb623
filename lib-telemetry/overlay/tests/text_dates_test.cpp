// Live text of the current data row's date and time: a GPX track made by
// gpsbabel from UTC dates and times, shown in every time and date layout
// and compared with date(1) of the same moment (LC_ALL=C), in UTC and in
// two other time zones, converted from GMT and not.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <string>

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

TEST(DynamicGaugeText, RowTimesAsDateWritesThem) {
    kt::TempDir dir;
    std::string csv = "Latitude,Longitude,Altitude,utc_d,utc_t\n";
    for (int i = 0; i < kPoints; ++i) {
        const long t = kStart + i;
        csv += std::to_string(47.1 + 0.0001 * i) + ",8.5," + std::to_string(500 + i) + "," +
               Date("UTC", t, "+%Y/%m/%d") + "," + Date("UTC", t, "+%H:%M:%S") + "\n";
    }
    ASSERT_TRUE(kt::writeFile(dir.file("track.csv"), csv));
    const std::string gpx = dir.file("track.gpx");
    ASSERT_EQ(kt::run({"gpsbabel", "-t", "-i", "unicsv", "-f", dir.file("track.csv"), "-x", "transform,trk=wpt,del",
                       "-o", "gpx", "-F", gpx})
                  .exitCode,
              0);
    auto collection = std::make_shared<TelemetryCollectionImpl>();
    ::testing::internal::CaptureStdout();
    DataProfileManager::getSingleton().SmartLoadDataFile(gpx, collection.get());
    ::testing::internal::GetCapturedStdout();
    collection->DataChanged();
    const CollectionList collections{collection};
    auto gaugeInput =
        std::make_shared<Input>("Alt", DataProfileManager::getSingleton().GetDataType("GPS", "Altitude (m)"), false);
    gaugeInput->Configure(std::make_shared<InputMapping>("Alt", 0, "", false));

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
                auto text = std::make_shared<DynamicGaugeText>();
                text->SetDefaults();
                text->RestoreGaugeInput("Alt", 0);
                text->setDisplayAs(layout[0]);
                text->setConvertFromGMT(fromGmt);
                text->Configure(1, {gaugeInput}, collections, "en");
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

}  // namespace
}  // namespace Kinetra

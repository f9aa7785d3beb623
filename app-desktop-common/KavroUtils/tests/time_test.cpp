#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <regex>
#include <string>

#include "kavro/appcommon/PVTimeUtils.h"
#include "kavro/testing/Support.h"

using KavroUtils::PVTime;
using KavroUtils::PVTimeUtils;

namespace {

// 2017-03-05T04:05:06Z
constexpr time_t kSecond = 1488686706;
long gFakeMicros = 7;
bool gFakeFails = false;

int fakeClock(struct timeval* tv) {
    if (gFakeFails)
        return -1;
    tv->tv_sec = kSecond;
    tv->tv_usec = gFakeMicros;
    return 0;
}

// Runs a test body in a time zone (a POSIX TZ text, so no zone files are
// needed) and with the clock pinned to kSecond.
class TimeTest : public ::testing::Test {
protected:
    void TearDown() override {
        PVTimeUtils::SetTimeOfDaySource(nullptr);
        gFakeFails = false;
        gFakeMicros = 7;
        zone_.reset();
        tzset();
    }
    void useZone(const std::string& tz) {
        zone_.reset(new kavro::testing::ScopedEnv({{"TZ", tz}}));
        tzset();
    }
    void pinClock(long micros) {
        gFakeMicros = micros;
        PVTimeUtils::SetTimeOfDaySource(fakeClock);
    }

    std::unique_ptr<kavro::testing::ScopedEnv> zone_;
};

const char* const kZones[] = {"UTC0", "CET-1CEST,M3.5.0,M10.5.0/3", "EST5EDT,M3.2.0,M11.1.0"};

TEST_F(TimeTest, TextStampsAreUtcInEveryZone) {
    for (const char* tz : kZones) {
        SCOPED_TRACE(tz);
        useZone(tz);
        pinClock(7);
        EXPECT_EQ(PVTimeUtils::KavroTime(), "2017-03-05T04:05:06.000007Z");
        EXPECT_EQ(PVTimeUtils::now(), "2017-03-05T04:05:06UTC");
        pinClock(999999);
        EXPECT_EQ(PVTimeUtils::KavroTime(), "2017-03-05T04:05:06.999999Z");
    }
}

TEST_F(TimeTest, RealClockShapes) {
    const std::string stamp = PVTimeUtils::KavroTime();
    EXPECT_EQ(stamp.size(), 27u);
    EXPECT_TRUE(std::regex_match(stamp, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z)"))) << stamp;
    EXPECT_TRUE(std::regex_match(PVTimeUtils::now(), std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dUTC)")));
    const int64_t micros = PVTimeUtils::nowInMicroseconds();
    const int64_t millis = PVTimeUtils::nowInMilliseconds();
    EXPECT_GT(micros, int64_t(1500000000) * 1000000);
    EXPECT_LE(micros / 1000, millis + 1);
}

TEST_F(TimeTest, FailedClockCountsInTheFraction) {
    pinClock(0);
    gFakeFails = true;
    const std::string a = PVTimeUtils::KavroTime();
    const std::string b = PVTimeUtils::KavroTime();
    ASSERT_EQ(a.size(), 27u);
    ASSERT_EQ(b.size(), 27u);
    EXPECT_EQ(std::stoll(b.substr(20, 6)), std::stoll(a.substr(20, 6)) + 1);
    EXPECT_EQ(PVTimeUtils::nowInMicroseconds(), 0);
    EXPECT_EQ(PVTimeUtils::nowInMilliseconds(), 0);
    EXPECT_EQ(PVTimeUtils::now().size(), 22u);
}

TEST_F(TimeTest, MicroAndMilliseconds) {
    struct Case {
        long micros;
        int64_t millis;
    };
    const Case cases[] = {{0, 0}, {499, 0}, {500, 1}, {1499, 1}, {1500, 2}, {999999, 1000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.micros);
        pinClock(c.micros);
        EXPECT_EQ(PVTimeUtils::nowInMicroseconds(), int64_t(kSecond) * 1000000 + c.micros);
        EXPECT_EQ(PVTimeUtils::nowInMilliseconds(), int64_t(kSecond) * 1000 + c.millis);
    }
}

TEST_F(TimeTest, PVTimeRecord) {
    PVTime empty;
    EXPECT_EQ(empty.ToString(), "   0- 0- 0T 0: 0: 0.     0");

    PVTime t("2017-03-05T04:05:06.000007Z");
    EXPECT_EQ(t.year, 2017);
    EXPECT_EQ(t.month, 3);
    EXPECT_EQ(t.day, 5);
    EXPECT_EQ(t.hour, 4);
    EXPECT_EQ(t.minute, 5);
    EXPECT_EQ(t.second, 6);
    EXPECT_EQ(t.microseconds, 7);
    EXPECT_EQ(t.ToString(), "2017- 3- 5T 4: 5: 6.     7");
    EXPECT_EQ(PVTime(t.ToString()).ToString(), t.ToString());

    // A partial text leaves the rest at 0.
    PVTime partial("2017-03");
    EXPECT_EQ(partial.ToString(), "2017- 3- 0T 0: 0: 0.     0");
    EXPECT_EQ(PVTime("garbage").ToString(), empty.ToString());

    pinClock(123456);
    PVTime now;
    PVTimeUtils::GetPVTime(&now);
    EXPECT_EQ(now.ToString(), "2017- 3- 5T 4: 5: 6.123456");
    PVTimeUtils::GetPVTime(nullptr);
}

// Seconds since the epoch of a UTC calendar time.
int64_t utc(int y, int mo, int d, int h, int mi, int s) {
    struct tm c = {};
    c.tm_year = y - 1900;
    c.tm_mon = mo - 1;
    c.tm_mday = d;
    c.tm_hour = h;
    c.tm_min = mi;
    c.tm_sec = s;
    return static_cast<int64_t>(timegm(&c));
}

TEST_F(TimeTest, ParseStringToTimeInUtc) {
    useZone("UTC0");
    const int64_t expected = utc(2017, 3, 5, 4, 5, 6);
    for (int kind : {0, 1, 2, 7}) {
        EXPECT_EQ(PVTimeUtils::ParseStringToTime("2017-03-05T04:05:06.000007Z", kind), expected);
        EXPECT_EQ(PVTimeUtils::ParseStringToTime("2017-3-5T4:5:6", kind), expected);
    }
    EXPECT_EQ(PVTimeUtils::ParseStringToTime("2017-03-05", 0), 0);
    EXPECT_EQ(PVTimeUtils::ParseStringToTime("", 0), 0);
    EXPECT_EQ(PVTimeUtils::ParseStringToTime("x2017-03-05T04:05:06", 0), 0);
    // Extreme numbers give some time, without overflowing on the way.
    PVTimeUtils::ParseStringToTime("-2147483648--2147483648-05T04:05:06", 0);
}

TEST_F(TimeTest, ParseStringToTimeWithDaylightSaving) {
    useZone("CET-1CEST,M3.5.0,M10.5.0/3");
    // The text is read as standard time (UTC+1) even in summer.
    for (const auto& date : {std::make_pair("2017-01-15T12:00:00", utc(2017, 1, 15, 11, 0, 0)),
                             std::make_pair("2017-07-01T12:00:00", utc(2017, 7, 1, 11, 0, 0))}) {
        SCOPED_TRACE(date.first);
        EXPECT_EQ(PVTimeUtils::ParseStringToTime(date.first, 0), date.second);
        // kind 1: the UTC calendar time of t, read again as local standard time.
        EXPECT_EQ(PVTimeUtils::ParseStringToTime(date.first, 1), date.second - 3600);
        // kind 2: the local calendar time of t with its own flag gives t back.
        EXPECT_EQ(PVTimeUtils::ParseStringToTime(date.first, 2), date.second);
    }
}

TEST_F(TimeTest, Differences) {
    for (const char* tz : kZones) {
        SCOPED_TRACE(tz);
        useZone(tz);
        EXPECT_EQ(PVTimeUtils::KavroTimeDiffInSeconds("2017-03-05T05:05:06.000000Z", "2017-03-05T04:05:06.999999Z"),
                  3600.0);
        EXPECT_EQ(PVTimeUtils::KavroTimeDiffInSeconds("2017-07-01T00:00:00Z", "2017-06-30T23:59:59Z"), 1.0);
        EXPECT_EQ(PVTimeUtils::KavroTimeDiffInSeconds("2017-07-01", "2017-06-30T23:59:59Z"),
                  -static_cast<double>(PVTimeUtils::ParseStringToTime("2017-06-30T23:59:59Z", 0)));
    }
    EXPECT_EQ(PVTimeUtils::TimeDiffInSeconds(10, 4), 6.0);
    EXPECT_EQ(PVTimeUtils::TimeDiffInSeconds(4, 10), -6.0);
}

}  // namespace

// Date-time values, time spans and the time-stamp reader, compared with
// GNU date where it reads the same texts.
#include <gtest/gtest.h>

#include <cmath>

#include "kavro/telemetry_data/Helper.h"
#include "kavro/telemetry_data/KTException.h"
#include "kavro/testing/Support.h"

namespace Kinetra {
namespace {

namespace kt = kavro::testing;
namespace pt = boost::posix_time;

// Milliseconds since 1970 of a value.
long long EpochMillis(const DateTimeImpl& d) {
    // The subtraction gives a boost duration, and total_milliseconds drops anything finer than a
    // millisecond, as DateMillis does, so the two can be compared exactly.
    return (d.value - pt::ptime(boost::gregorian::date(1970, 1, 1))).total_milliseconds();
}

// GNU date's reading of a text in UTC, in whole milliseconds (truncated).
long long DateMillis(const std::string& text) {
    const auto r = kt::run({"date", "-u", "-d", text, "+%s %N"});
    // This is an EXPECT because gtest's ASSERT macros need a function returning void; after a
    // failed run both counts keep their 0 unless there is output to scan.
    EXPECT_EQ(r.exitCode, 0) << text << ": " << r.err;
    long long seconds = 0, nanos = 0;
    std::sscanf(r.out.c_str(), "%lld %lld", &seconds, &nanos);
    // %N is padded to nine digits and %lld reads it as decimal, so a fraction of .05 arrives as
    // 050000000 and gives 50 ms.
    return seconds * 1000 + nanos / 1000000;
}

// Each text is read by Helper::Parse and by date, and the two readings must match to the
// millisecond.
TEST(TimeParsingTest, AgreesWithGnuDate) {
    ASSERT_TRUE(kt::haveProgram("date"));
    const struct {
        std::string text;
        bool timeOnly;
    } cases[] = {
        {"2015-05-03T12:30:05.123Z", false},       // 1
        {"2015-05-03T12:30:05.05Z", false},        // 1, leading zero in the fraction
        {"2015-05-03T12:30:05.999999999", false},  // 1, nine digits, truncated
        {"2016-2-29T1:2:3.4", false},              // 1, no leading zeros
        {"2015-05-03 12:30:05", false},            // 2
        {"2015-05-10 12:30:05", false},            // 2
        {"1990-1-1 0:0:0", false},                 // 2
        {"2099-12-31 23:59:59", false},            // 2
        {"2015/5/3", false},                       // 3
        {"2015-05-03", false},                     // 3
        {"2015-05-20", false},                     // 3
        {"5/3/2015", false},                       // 4
        {"5/3/09", false},                         // 4
        {"5/3/95", false},                         // 4
        {"12:30:05", true},                        // 5
        {"12:30:05.5", true},                      // 7
        {"12:30:05,5", true},                      // 7, comma
        {"12:30:05.012", true},                    // 7
        {"1985-05-03 12:00:00", false},            // fallback, extended ISO
        {"1985-05-03 12:00:00.25", false},         // fallback with a fraction
    };
    std::vector<long long> ours, theirs;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        DateTimeImpl d;
        // ASSERT leaves the test on the first unreadable text. Every completed pass adds one entry
        // to both vectors, so ours[i] belongs to cases[i] in the loop below.
        ASSERT_TRUE(Helper::Parse(c.text, d));
        long long mine = EpochMillis(d);
        long long date = DateMillis(c.text);
        if (c.timeOnly) {
            // A text without a date is placed on the fixed day 1971-05-03, whatever day the test
            // runs.
            EXPECT_EQ(d.getYear(), 1971);
            EXPECT_EQ(d.getMonth(), 5);
            EXPECT_EQ(d.getDay(), 3);
            // date puts a bare time on the current day, so only the time of day is comparable. The
            // remainder of 86400000 ms keeps it: 12:30:05.5 becomes 45005500 on both sides.
            mine %= 86400000;
            date %= 86400000;
        }
        EXPECT_EQ(mine, date);
        ours.push_back(mine);
        theirs.push_back(date);
    }
    // Neighbouring results must also lie equally far apart: from .123 to .05 in the first two
    // texts is -73 ms in both readings. The loop starts at 1 because it looks back one entry.
    for (std::size_t i = 1; i < ours.size(); ++i) {
        EXPECT_EQ(ours[i] - ours[i - 1], theirs[i] - theirs[i - 1]) << cases[i].text;
    }
}

// Expected values are written out here. In the minute and second form the last number is a decimal
// fraction, not a millisecond count: 45 means .45 s and 5 means .5 s.
TEST(TimeParsingTest, FormsCheckedByHand) {
    const struct {
        std::string text;
        std::string expected;
    } cases[] = {
        {"12:30:", "1971-05-03 12:30:00"},
        {"1' 23\" 45", "1971-05-03 00:01:23.450000"},
        {"1' 23\" 5", "1971-05-03 00:01:23.500000"},
        {"5/3/9", "2009-05-03 00:00:00"},
        // Another separator than the point ends the seconds in the first
        // expression: no milliseconds.
        {"2015-05-03T12:30:05,123Z", "2015-05-03 12:30:05"},
        {"2015-05-03T12:30:05.001", "2015-05-03 12:30:05.001000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        DateTimeImpl d;
        ASSERT_TRUE(Helper::Parse(c.text, d));
        // ToString adds six fraction digits only when the fraction is not zero, which is why some
        // expected texts end at the seconds.
        EXPECT_EQ(d.ToString(), c.expected);
    }
}

TEST(TimeParsingTest, RejectionsLeaveTheValue) {
    const DateTimeImpl start(2000, 1, 31);
    for (const std::string text : {"", "abc", "T12:30:05", "-5", "12-30-2015x", "9x"}) {
        SCOPED_TRACE(text);
        // Each text starts from a fresh copy, so a value changed by one rejected text could not
        // hide behind another.
        DateTimeImpl d = start;
        EXPECT_FALSE(Helper::Parse(text, d));
        EXPECT_EQ(d.ToString(), "2000-01-31 00:00:00");
    }
    // An impossible date matches an expression and fails in its converter.
    DateTimeImpl d;
    // Callers meet two kinds of failure: false for a text of no known form, and std::out_of_range
    // for a known form with a day its month lacks.
    EXPECT_THROW(Helper::Parse("2015-02-30", d), std::out_of_range);
    EXPECT_THROW(Helper::Parse("4/31/2015", d), std::out_of_range);
    // A leading blank matches no expression; the fallbacks decide.
    DateTimeImpl blank;
    // ParseRegex is called directly, since Parse would go on to its fallbacks and could hide that
    // no expression matched.
    EXPECT_FALSE(Helper::ParseRegex(" 12:30:05", blank));
}

TEST(TimeSpanTest, PartsAndTotals) {
    const TimeSpanImpl s = TimeSpanImpl::FromSeconds(90.5);
    EXPECT_DOUBLE_EQ(s.getTotalSeconds(), 90.5);
    // getMinutes and getSeconds return the parts of the span, the getTotal methods the whole of
    // it: 90.5 s has parts 1 and 30.
    EXPECT_EQ(s.getMinutes(), 1);
    EXPECT_EQ(s.getSeconds(), 30);
    // Total minutes and hours are counted from whole seconds. The half second is dropped, so 90.5
    // s gives 90 / 60 = 1.5 minutes, while getTotalSeconds keeps it.
    EXPECT_DOUBLE_EQ(s.getTotalMinutes(), 1.5);
    EXPECT_DOUBLE_EQ(s.getTotalHours(), 90.0 / 3600);
    // Digits below a millisecond are cut, not rounded: 1.2345 s becomes 1234 ms.
    EXPECT_DOUBLE_EQ(TimeSpanImpl::FromSeconds(1.2345).getTotalSeconds(), 1.234);
    EXPECT_DOUBLE_EQ(TimeSpanImpl::FromSeconds(-1.5).getTotalSeconds(), -1.5);
    // In doubles 1.001 * 1000 comes out just below 1001, so a bare cut to an integer would lose a
    // millisecond here.
    EXPECT_DOUBLE_EQ(TimeSpanImpl::FromSeconds(1.001).getTotalSeconds(), 1.001);
    // Each part of a negative span carries the sign: -3725 s is -1 h, -2 min and -5 s.
    EXPECT_EQ(TimeSpanImpl::FromSeconds(-3725).getMinutes(), -2);
    EXPECT_EQ(TimeSpanImpl::FromSeconds(-3725).getSeconds(), -5);
    // The arguments are days, hours, minutes, seconds and milliseconds. They are summed without
    // range limits and may differ in sign, here to 176402.5 s.
    EXPECT_DOUBLE_EQ(TimeSpanImpl(1, 25, -1, 61, 1500).getTotalSeconds(), 86400 + 90000 - 60 + 61 + 1.5);
    EXPECT_DOUBLE_EQ(TimeSpanImpl().getTotalSeconds(), 0);
    // 100 years of seconds: beyond what a 32-bit count holds.
    EXPECT_DOUBLE_EQ(TimeSpanImpl::FromSeconds(3155760000.0).getTotalHours(), 876600);
    // Converting NaN, an infinity or a too large double to an integer is undefined in C++, so
    // these inputs have to end in KTException instead of a count.
    EXPECT_THROW(TimeSpanImpl::FromSeconds(NAN), KTException);
    EXPECT_THROW(TimeSpanImpl::FromSeconds(INFINITY), KTException);
    EXPECT_THROW(TimeSpanImpl::FromSeconds(1e300), KTException);
}

TEST(DateTimeTest, ConstructionAndGetters) {
    // Time fields carry over: 1999 ms after 23:59:59 passes midnight and leaves 999 ms on the next
    // day.
    const DateTimeImpl d(2015, 5, 3, 23, 59, 59, 1999);
    EXPECT_EQ(d.ToString(), "2015-05-04 00:00:00.999000");
    EXPECT_EQ(d.getYear(), 2015);
    EXPECT_EQ(d.getMonth(), 5);
    EXPECT_EQ(d.getDay(), 4);
    EXPECT_EQ(d.getHour(), 0);
    EXPECT_EQ(d.getMillisecond(), 999);
    EXPECT_EQ(DateTimeImpl(2015, 5, 3, 24, 0, 0, 0).ToString(), "2015-05-04 00:00:00");
    // A default value holds no date-time. It can still be printed, but asking it for a calendar
    // field throws.
    EXPECT_EQ(DateTimeImpl().ToString(), "not-a-date-time");
    EXPECT_THROW(DateTimeImpl().getYear(), KTException);

    const struct {
        int y, m, d;
        std::string message;
    } bad[] = {{1399, 1, 1, "Year is out of valid range: 1400..9999"},
               {2015, 13, 1, "Month number is out of range 1..12"},
               {2015, 1, 32, "Day of month value is out of range 1..31"},
               {2015, 2, 29, "Day of month is not valid for year"}};
    // Date fields, unlike time fields, are checked and never carried: 29 February 2015 is refused,
    // not turned into 1 March.
    for (const auto& b : bad) {
        SCOPED_TRACE(b.message);
        try {
            DateTimeImpl(b.y, b.m, b.d);
            // Reached only when the constructor accepts the bad date. An exception of another type
            // passes the catch below and fails the test as well.
            ADD_FAILURE() << "no exception";
        } catch (const std::out_of_range& e) {
            // The first 20 characters already tell the four messages apart, so the rest of the
            // date library's wording may vary.
            EXPECT_EQ(std::string(e.what()).substr(0, 20), b.message.substr(0, 20));
        }
    }
}

TEST(DateTimeTest, SecondCountsAre64Bit) {
    EXPECT_EQ(DateTimeImpl(std::int64_t{0}).ToString(), "1970-01-01 00:00:00");
    // This count is above 2147483647, the largest signed 32-bit value; the next line checks a
    // count before 1970.
    EXPECT_EQ(DateTimeImpl(std::int64_t{4102444799}).ToString(), "2099-12-31 23:59:59");
    EXPECT_EQ(DateTimeImpl(std::int64_t{-86400}).ToString(), "1969-12-31 00:00:00");
    // A millisecond Unix time is no second count: far beyond the calendar.
    EXPECT_THROW(DateTimeImpl(std::int64_t{1430656205123}), KTException);
    const DateTimeImpl base(2030, 1, 1);
    // 20 * 365 days fall five short of 20 calendar years, because 2032, 2036, 2040, 2044 and 2048
    // are leap years; hence 27 December 2049.
    EXPECT_EQ(base.AddSeconds(20LL * 365 * 86400)->ToString(), "2049-12-27 00:00:00");
    EXPECT_THROW(base.AddSeconds(NAN), KTException);
    // 1e13 s is over 300000 years, and the next line steps just one day past the last year, 9999.
    // Both must throw.
    EXPECT_THROW(base.AddSeconds(1e13), KTException);
    EXPECT_THROW(DateTimeImpl(9999, 12, 31).AddSeconds(86400), KTException);
    // Adding to a value without a date-time is no error; the result stays without one.
    EXPECT_EQ(DateTimeImpl().AddSeconds(5)->ToString(), "not-a-date-time");
}

TEST(DateTimeTest, ArithmeticAndComparison) {
    const DateTimeImpl noon(2015, 5, 3, 12, 0, 0, 700);
    DateTimeImpl sum = noon;
    // += changes its left side and also yields the new value; noon, the source of the copy, must
    // stay as it was.
    const DateTimeImpl returned = (sum += TimeSpanImpl::FromSeconds(1.5));
    EXPECT_EQ(sum.ToString(), "2015-05-03 12:00:02.200000");
    EXPECT_EQ(returned.ToString(), sum.ToString());
    EXPECT_EQ(noon.AddSeconds(1.5)->ToString(), sum.ToString());
    EXPECT_EQ((noon + TimeSpanImpl::FromSeconds(-0.7)).ToString(), "2015-05-03 12:00:00");
    // The fraction of a millisecond is cut toward zero: -700.9 becomes -700 and lands on the full
    // second, where rounding to -701 would give 11:59:59.999.
    EXPECT_EQ(noon.AddMilliseconds(-700.9)->ToString(), "2015-05-03 12:00:00");
    EXPECT_EQ(noon.ToString(), "2015-05-03 12:00:00.700000");  // unchanged

    // The value is built from the boost member directly to get half a millisecond, which the
    // constructor's millisecond argument cannot express.
    const DateTimeImpl later(noon.value + pt::microseconds(1234500));
    EXPECT_DOUBLE_EQ((later - noon).getTotalSeconds(), 1.234);
    // The cut goes toward zero in both directions, so swapping the operands only flips the sign;
    // rounding down would give -1.235.
    EXPECT_DOUBLE_EQ((noon - later).getTotalSeconds(), -1.234);

    // Either side not a date-time: a span of no time, NaN seconds.
    const TimeSpanImpl none = DateTimeImpl() - noon;
    EXPECT_TRUE(none.IsNotADateTime());
    EXPECT_TRUE(std::isnan(none.getTotalSeconds()));
    EXPECT_TRUE(std::isnan((noon - DateTimeImpl()).getTotalHours()));
    EXPECT_EQ((noon + none).ToString(), "not-a-date-time");

    EXPECT_TRUE(noon < later);
    EXPECT_TRUE(later > noon);
    EXPECT_FALSE(noon < noon);
    // A value without a date-time sorts after a real one, and two such values are not less than
    // each other, so the order stays consistent.
    EXPECT_TRUE(later < DateTimeImpl());
    EXPECT_TRUE(DateTimeImpl() > later);
    EXPECT_FALSE(DateTimeImpl() < DateTimeImpl());
}

TEST(DateTimeTest, FormatsWithAFormat) {
    const DateTimeImpl d(2015, 5, 3, 7, 8, 9, 45);
    EXPECT_EQ(d.ToString("%H:%M:%S"), "07:08:09");
    // %F brings its own decimal point, so the format has none between %S and %F.
    EXPECT_EQ(d.ToString("%Y/%m/%d %H:%M:%S%F"), "2015/05/03 07:08:09.045000");
    EXPECT_EQ(DateTimeImpl(2000, 1, 31).ToString("%d.%m.%Y"), "31.01.2000");
}

TEST(DateTimeTest, UniversalTimeAgreesWithTheTimeZoneDatabase) {
    ASSERT_TRUE(kt::haveProgram("date"));
    kt::ScopedEnv env;
    // With this zone set, the date program reads each local text below as Los Angeles time and
    // prints its UTC second count.
    env.set("TZ", "America/Los_Angeles");
    // The times lie on both sides of the 2016 clock changes. The one from 2006 falls under the
    // earlier United States rule, with summer time starting in April.
    const struct {
        int y, mo, d, h, mi;
    } times[] = {{2016, 1, 1, 0, 0},   {2016, 3, 13, 1, 59}, {2016, 3, 13, 3, 0},    {2016, 7, 4, 12, 0},
                 {2016, 11, 6, 0, 59}, {2016, 11, 6, 2, 0},  {2016, 12, 31, 23, 59}, {2006, 4, 2, 3, 0}};
    for (const auto& t : times) {
        char text[32];
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", t.y, t.mo, t.d, t.h, t.mi);
        SCOPED_TRACE(text);
        const auto utc = DateTimeImpl(t.y, t.mo, t.d, t.h, t.mi, 0, 0).ToUniversalTime();
        // The result comes back through a pointer to its interface, and EpochMillis needs the
        // DateTimeImpl behind it. utc keeps ownership, so impl is valid only while utc lives.
        const auto* impl = dynamic_cast<const DateTimeImpl*>(utc.get());
        ASSERT_NE(impl, nullptr);
        const auto r = kt::run({"date", "-d", text, "+%s"});
        ASSERT_EQ(r.exitCode, 0);
        EXPECT_EQ(EpochMillis(*impl) / 1000, std::stoll(r.out));
    }
    EXPECT_EQ(DateTimeImpl(2016, 1, 1, 0, 0, 0, 0).ToUniversalTime()->ToString(), "2016-01-01 08:00:00");
    // The skipped hour of the spring change fails; the date library reads
    // the repeated hour in autumn as standard time.
    EXPECT_THROW(DateTimeImpl(2016, 3, 13, 2, 30, 0, 0).ToUniversalTime(), std::out_of_range);
    // Standard time is 8 hours behind UTC, giving 09:30; read as summer time, 01:30 would give
    // 08:30.
    EXPECT_EQ(DateTimeImpl(2016, 11, 6, 1, 30, 0, 0).ToUniversalTime()->ToString(), "2016-11-06 09:30:00");
}

TEST(DateTimeTest, LocalTimeUsesTheMachineZone) {
    kt::ScopedEnv env;
    env.set("TZ", "Europe/Berlin");
    // Changing TZ alone need not reach the C library, which keeps its zone data until tzset reads
    // the variable again.
    tzset();
    // Berlin is two hours ahead of UTC in July and one in January, and the milliseconds must
    // survive the conversion.
    EXPECT_EQ(DateTimeImpl(2016, 7, 1, 12, 0, 0, 250).ToLocalTime()->ToString(), "2016-07-01 14:00:00.250000");
    EXPECT_EQ(DateTimeImpl(2016, 1, 1, 12, 0, 0, 0).ToLocalTime()->ToString(), "2016-01-01 13:00:00");
    EXPECT_THROW(DateTimeImpl(1969, 12, 31).ToLocalTime(), std::out_of_range);
    env.unset("TZ");
    // Without this second call the C library could go on using Berlin time in tests that run later
    // in the process.
    tzset();

    // The clock is read before getUtcNow, so the later reading may equal this one but not lie
    // below it.
    const auto before = pt::microsec_clock::universal_time();
    const auto now = DateTimeImpl::getUtcNow();
    const auto* impl = dynamic_cast<const DateTimeImpl*>(now.get());
    ASSERT_NE(impl, nullptr);
    EXPECT_FALSE(impl->value < before);
}

}  // namespace
}  // namespace Kinetra

// Axis scales and chart dates: the picker's documented results, properties
// of the linear scale over random data ranges, the date step table, the
// calendar of XDate against Python's datetime on random instants, and the
// values no step or calendar conversion can take (NaN, infinities,
// reversed ranges, far-off dates).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "kavro/overlay/ChartComponent.h"
#include "kavro/testing/Support.h"

namespace Kinetra {
namespace {

namespace kt = kavro::testing;
using CC = ChartComponent;
using Unit = CC::DateUnit;
using XDate = CC::XDate;

// Holds what the picker returns for one axis: its two ends, then the large step and the small step
// within it. The braces in the tables below fill the fields in this order, so {0, 12, 2, 0.5}
// reads as an axis from 0 to 12 with steps of 2 and 0.5.
struct Scale {
    double min, max, major, minor;
};

// Turns the picker's four output arguments into a value that the tests can compare. An end whose
// auto flag is false stays as the caller gave it; an automatic end may be moved outward to a step.
// The fields start at zero, so a result never holds indeterminate numbers.
Scale Linear(double min, double max, bool minAuto, bool maxAuto, double target = CC::Default::TargetYSteps) {
    Scale s{};
    CC::PickLinearScale(min, max, minAuto, maxAuto, target, s.min, s.max, s.major, s.minor);
    return s;
}

// The wanted ends show that an automatic scale can leave room beyond data already lying on a step:
// 0 to 10 in steps of 2 ends at 12, and 80 to 100 in steps of 5 runs from 75 to 105. A range of no
// width is opened around its value, and a NaN minimum with a maximum of 10 gives the same scale as
// 0 to 10.
TEST(LinearScale, DocumentedCases) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double min, max;
        bool autoMin, autoMax;
        Scale want;
    } cases[] = {
        {0, 10, true, true, {0, 12, 2, 0.5}},        {12, 87, true, true, {0, 100, 10, 2}},
        {80, 100, true, true, {75, 105, 5, 1}},      {0, 0, true, true, {-1, 1, 0.5, 0.1}},
        {5, 5, true, true, {4.7f, 5.3f, 0.1, 0.02}}, {-3, -3, true, true, {-3.2f, -2.8f, 0.05, 0.01}},
        {0, 100, false, false, {0, 100, 10, 2}},     {nan, 10, true, true, {0, 12, 2, 0.5}},
        {0, inf, false, false, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.min) + " .. " + std::to_string(c.max));
        const Scale s = Linear(c.min, c.max, c.autoMin, c.autoMax);
        // The tolerance is tighter than single precision, which is why the table writes 4.7f and
        // not 4.7: the two differ by about 1.9e-7, so the wanted end has to carry the same float
        // rounding as the picked one.
        EXPECT_NEAR(s.min, c.want.min, 1e-9);
        EXPECT_NEAR(s.max, c.want.max, 1e-9);
        EXPECT_NEAR(s.major, c.want.major, 1e-12);
        EXPECT_NEAR(s.minor, c.want.minor, 1e-12);
    }
}

bool OneTwoFive(double step) {
    const double mantissa = step / std::pow(10.0, std::floor(std::log10(step)));
    // 10 is in the list because rounding in log10 can put an exact power of ten just below its
    // whole exponent; the floor is then one too low and the factor comes out near 10 instead of 1.
    for (double m : {1.0, 2.0, 5.0, 10.0}) {
        if (std::fabs(mantissa - m) < 1e-9) {
            return true;
        }
    }
    return false;
}

TEST(LinearScale, RandomRangesAreCoveredOnWholeSteps) {
    // The fixed seed makes a failing range come up again on the next run with the same standard
    // library.
    std::mt19937_64 rng(131);
    std::uniform_real_distribution<double> unit(-1, 1);
    std::uniform_int_distribution<int> exponent(-6, 8);
    for (int i = 0; i < 5000; ++i) {
        const double scale = std::pow(10.0, exponent(rng));
        double lo = unit(rng) * 1000 * scale;
        // The last term keeps the range above zero even when the random width is 0, so the case of
        // equal ends stays out of this test.
        double hi = lo + std::fabs(unit(rng)) * 1000 * scale + scale * 1e-3;
        SCOPED_TRACE(std::to_string(lo) + " .. " + std::to_string(hi));
        const Scale s = Linear(lo, hi, true, true);
        ASSERT_GT(s.major, 0);
        EXPECT_TRUE(OneTwoFive(s.major)) << s.major;
        EXPECT_TRUE(OneTwoFive(s.minor)) << s.minor;
        // Float rounding of the snapped ends is allowed for.
        const double slack = 1e-6 * std::max(std::fabs(s.min), std::fabs(s.max));
        EXPECT_LE(s.min, lo + slack);
        EXPECT_GE(s.max, hi - slack);
        // Both ends must be whole multiples of the large step, as 75 / 5 = 15 and 105 / 5 = 21.
        // The quotient is compared with its nearest whole number because a remainder could land
        // near 0 or near the full step for the same tiny error.
        for (double end : {s.min, s.max}) {
            const double steps = end / s.major;
            EXPECT_NEAR(steps, std::round(steps), 1e-3) << end << " / " << s.major;
        }
    }
}

TEST(LinearScale, StepsOfRangesItCannotDivide) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Below one target step counts as one.
    EXPECT_EQ(CC::CalcLinearStepSize(100, 0), 100);
    EXPECT_EQ(CC::CalcLinearStepSize(100, -3), 100);
    EXPECT_EQ(CC::CalcLinearStepSize(100, nan), 100);
    for (double range : {0.0, -5.0, nan, inf, -inf}) {
        EXPECT_EQ(CC::CalcLinearStepSize(range, 7), 0) << range;
    }
    // The smallest positive double divides into a step of 0, not a NaN.
    EXPECT_TRUE(std::isfinite(CC::CalcLinearStepSize(std::numeric_limits<double>::denorm_min(), 7)));
    // Fixed ends in the wrong order: no steps, ends kept.
    Scale s = Linear(10, 5, false, false);
    EXPECT_EQ(s.min, 10);
    EXPECT_EQ(s.max, 5);
    EXPECT_EQ(s.major, 0);
    EXPECT_EQ(s.minor, 0);
    // No target steps on an automatic range: one step over it.
    s = Linear(0, 100, true, true, 0);
    EXPECT_EQ(s.major, 100);
    // The result takes the divisor's sign, unlike std::fmod: -7 is -2 times 5 plus 3, where fmod
    // would give -2. A zero divisor yields 0 and not NaN.
    EXPECT_DOUBLE_EQ(CC::MyMod(-7, 5), 3);
    EXPECT_EQ(CC::MyMod(7, 0), 0);
}

// Data the doubles hold but single precision cannot tell apart or hold at
// all, and ranges at the end of the doubles: the ends stay finite, distinct
// and around the data, and every step is finite.
TEST(LinearScale, EndsCoverDataBeyondSinglePrecision) {
    const double big = std::numeric_limits<double>::max();
    // The first two pairs each collapse to one value as floats: near 1000000 neighbouring floats
    // are 0.0625 apart. 1e300 exceeds the float range, and from -1e308 to 1e308 even the double
    // subtraction overflows to infinity. The last pair lies among the subnormal doubles.
    const struct {
        double lo, hi;
    } cases[] = {
        {-1.8876989913553921, -1.8876989904609798},
        {1000000.0001, 1000000.0002},
        {-1e300, 1e300},
        {1e300, 1e300},
        {-1e308, 1e308},
        {-big, 1e308},
        {5e-310, 6e-310},
    };
    for (const auto& c : cases) {
        for (double target : {7.0, 0.0}) {
            SCOPED_TRACE(std::to_string(c.lo) + " .. " + std::to_string(c.hi) + " in " + std::to_string(target));
            const Scale s = Linear(c.lo, c.hi, true, true, target);
            EXPECT_TRUE(std::isfinite(s.min) && std::isfinite(s.max)) << s.min << " " << s.max;
            EXPECT_LT(s.min, s.max);
            // No slack is allowed here, unlike in the random test: an end rounded to single
            // precision towards the data would cut it off.
            EXPECT_LE(s.min, c.lo);
            EXPECT_GE(s.max, c.hi);
            EXPECT_TRUE(std::isfinite(s.major) && std::isfinite(s.minor)) << s.major << " " << s.minor;
            // Zero is accepted as a step, so this test demands finite and non-negative steps but
            // not that a division was found.
            EXPECT_GE(s.major, 0);
        }
    }
    // The largest double is about 1.8e308, and the next 1-2-5 step above it would be 2e308, which
    // the type cannot hold. The step has to stay finite and still be more than zero.
    EXPECT_TRUE(std::isfinite(CC::CalcLinearStepSize(big, 0)));
    EXPECT_GT(CC::CalcLinearStepSize(big, 0), 0);
    EXPECT_TRUE(std::isfinite(CC::CalcLinearStepSize(big, 1)));
    std::string format;
    Unit majorUnit{}, minorUnit{};
    double majorOut = 0, minor = 0;
    const double major = CC::CalcDateStepSize(std::numeric_limits<double>::infinity(), CC::Default::TargetXSteps, true,
                                              format, majorUnit, minorUnit, majorOut, minor);
    EXPECT_TRUE(std::isfinite(major)) << major;
    EXPECT_TRUE(std::isfinite(minor)) << minor;
    EXPECT_EQ(majorUnit, Unit::Year);
}

TEST(DateScale, StepTable) {
    struct Case {
        double seconds;
        double major;
        Unit majorUnit;
        double minor;
        Unit minorUnit;
        const char* format;
    } cases[] = {
        {70, 15, Unit::Second, 5, Unit::Second, "mm:ss"},
        {300, 1, Unit::Minute, 15, Unit::Second, "mm:ss"},
        {1200, 5, Unit::Minute, 1, Unit::Minute, "HH:mm"},
        {7200, 30, Unit::Minute, 5, Unit::Minute, "HH:mm"},
        {14400, 1, Unit::Hour, 15, Unit::Minute, "HH:mm"},
        {2, 500, Unit::Millisecond, 100, Unit::Millisecond, "ss.fff"},
        {86400 * 5, 1, Unit::Day, 6, Unit::Hour, "d-MMM HH:mm"},
        {86400 * 400, 2, Unit::Month, 0.5, Unit::Month, "MMM-yyyy"},
        {86400 * 3650, 2, Unit::Year, 0.5, Unit::Year, "yyyy"},
    };
    // The table is in seconds but the function takes its range in days, so 70 seconds go in as
    // about 0.00081.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        // The outputs start at values the function must not leave behind, so the checks on the
        // format, the 0 in majorOut and the small step prove that they were written. The large
        // step itself comes back as the return value.
        std::string format = "x";
        Unit majorUnit{}, minorUnit{};
        double majorOut = -1, minor = -1;
        const double major = CC::CalcDateStepSize(c.seconds / 86400, CC::Default::TargetXSteps, true, format, majorUnit,
                                                  minorUnit, majorOut, minor);
        EXPECT_EQ(major, c.major);
        EXPECT_EQ(majorOut, 0);
        EXPECT_EQ(majorUnit, c.majorUnit);
        EXPECT_EQ(minor, c.minor);
        EXPECT_EQ(minorUnit, c.minorUnit);
        EXPECT_EQ(format, c.format);
        // With the flag false no format is chosen, and the one left from the call above must be
        // cleared, not kept.
        CC::CalcDateStepSize(c.seconds / 86400, 7, false, format, majorUnit, minorUnit, majorOut, minor);
        EXPECT_EQ(format, "");
    }
    EXPECT_EQ(CC::ConvertToSeconds(2, Unit::Hour), 7200);
    EXPECT_EQ(CC::ConvertToSeconds(500, Unit::Millisecond), 0.5);

    // A date range of ten days picked automatically lands on whole days.
    double lo, hi, major, minor;
    std::string format;
    Unit mu, nu;
    const double start = XDate(2024, 3, 3, 13, 20, 0).getXLDate();
    // The data run from 3 March 13:20 to 13 March 13:20. The nearest midnights around them are 3
    // and 14 March, and the scale goes one day further on both sides, to 2 and 15 March.
    CC::PickDateTimeScale(start, start + 10, true, true, lo, hi, major, minor, format, mu, nu);
    EXPECT_EQ(mu, Unit::Day);
    EXPECT_EQ(lo, XDate(2024, 3, 2).getXLDate());
    EXPECT_EQ(hi, XDate(2024, 3, 15).getXLDate());
}

// Python's datetime, proleptic Gregorian: for each random instant with
// milliseconds from 1900 to 2100, its XL date (days since 1899-12-30), its
// fields, day of week (0 Sunday) and of year, whole months and years added
// (days beyond the month's end running into the next), and the instant
// rounded down and up to each unit (milliseconds left out of the boundary
// tests; seconds and milliseconds always step up).
const char* const kPythonReference = R"(import random, sys
from datetime import datetime, timedelta
rng = random.Random(int(sys.argv[2]))
base = datetime(1899, 12, 30)
lo, hi = datetime(1900, 1, 1), datetime(2100, 1, 1)
span = int((hi - lo).total_seconds() * 1000)
def xl(d): return repr((d - base) / timedelta(days=1))
def fields_at(y, m, d, rest):
    y, m = y + (m - 1) // 12, (m - 1) % 12 + 1
    return datetime(y, m, 1) + timedelta(days=d - 1) + rest
for _ in range(int(sys.argv[1])):
    t = lo + timedelta(milliseconds=rng.randrange(span))
    r = rng.random()
    if r < 0.1: t = t.replace(hour=0, minute=0, second=0)
    elif r < 0.15: t = t.replace(day=1, hour=0, minute=0, second=0)
    elif r < 0.2: t = t.replace(month=1, day=1, hour=0, minute=0, second=0)
    elif r < 0.3: t = t.replace(minute=0, second=0)
    elif r < 0.4: t = t.replace(second=0)
    if rng.random() < 0.5: t = t.replace(microsecond=0)
    n = rng.randint(-40, 40)
    rest = timedelta(hours=t.hour, minutes=t.minute, seconds=t.second)
    months = fields_at(t.year, t.month + n, t.day, rest) if n else t
    years = fields_at(t.year + n, t.month, t.day, rest) if n else t
    tod = t.hour * 3600 + t.minute * 60 + t.second + t.microsecond / 1e6
    s0 = t.replace(microsecond=0)
    downs = [datetime(t.year, 1, 1), datetime(t.year, t.month, 1), datetime(t.year, t.month, t.day),
             s0.replace(minute=0, second=0), s0.replace(second=0), s0, t]
    ups = [t if (t.month, t.day, t.hour, t.minute, t.second) == (1, 1, 0, 0, 0) else datetime(t.year + 1, 1, 1),
           t if (t.day, t.hour, t.minute, t.second) == (1, 0, 0, 0) else fields_at(t.year, t.month + 1, 1, timedelta()),
           t if (t.hour, t.minute, t.second) == (0, 0, 0) else datetime(t.year, t.month, t.day) + timedelta(days=1),
           t if (t.minute, t.second) == (0, 0) else s0.replace(minute=0, second=0) + timedelta(hours=1),
           t if t.second == 0 else s0.replace(second=0) + timedelta(minutes=1),
           s0 + timedelta(seconds=1), t + timedelta(milliseconds=1)]
    print(xl(t), t.year, t.month, t.day, t.hour, t.minute, t.second, t.microsecond // 1000,
          (t.weekday() + 1) % 7, repr(t.timetuple().tm_yday + tod / 86400), n, xl(months), xl(years),
          *[xl(d) for d in downs], *[xl(d) for d in ups])
)";

// Compares the calendar functions with one line of Python output per instant. The arguments are
// the number of instants and the seed, so a failing line can be produced again. The script prints
// its doubles with repr, which loses no digits on the way through text.
TEST(XDateCalendar, AgreesWithPythonDatetime) {
    const auto r = kt::run({"/usr/bin/python3", "-c", kPythonReference, "10000", "131"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::istringstream lines(r.out);
    // The classic locale keeps the decimal point a point, whatever global locale the process has
    // set.
    lines.imbue(std::locale::classic());
    const double tolerance = 1e-9;  // days: under a tenth of a millisecond
    int count = 0;
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        in.imbue(std::locale::classic());
        double xl, dayOfYear, months, years;
        int f[7], dayOfWeek, n;
        in >> xl;
        for (int& v : f)
            in >> v;
        in >> dayOfWeek >> dayOfYear >> n >> months >> years;
        // Row 0 holds the instant rounded down and row 1 rounded up. The columns run from year to
        // millisecond, and the loop below casts the column number to a DateUnit, so the
        // enumerators must keep that order.
        double even[2][7];
        for (auto& row : even)
            for (double& v : row)
                in >> v;
        // A complete line ends with the end-of-file flag at most; the fail flag means that a field
        // was missing or unreadable.
        ASSERT_FALSE(in.fail()) << line;
        SCOPED_TRACE(line);
        ++count;

        const XDate made(f[0], f[1], f[2], f[3], f[4], f[5], f[6]);
        EXPECT_NEAR(made.getXLDate(), xl, tolerance);
        int g[7];
        // The fields must match exactly although the date is a binary fraction of a day. A stored
        // value may lie just below its millisecond, so the conversion has to round there and not
        // cut off.
        XDate::XLDateToCalendarDate(xl, g[0], g[1], g[2], g[3], g[4], g[5], g[6]);
        for (int i = 0; i < 7; ++i) {
            EXPECT_EQ(g[i], f[i]) << "field " << i;
        }
        EXPECT_EQ(XDate::XLDateToDayOfWeek(xl), dayOfWeek);
        // The day of the year counts from 1 and carries the time as a fraction: noon on 1 January
        // is 1.5.
        EXPECT_NEAR(XDate::XLDateToDayOfYear(xl), dayOfYear, tolerance);

        // A new date is made for each addition because AddMonths and AddYears change the object in
        // place. Adding one month to 31 January 2023 gives 3 March. A non-zero count also drops
        // the milliseconds, while a count of 0 leaves the instant as it is; the script's reference
        // does the same.
        XDate m(xl);
        m.AddMonths(n);
        EXPECT_NEAR(m.getXLDate(), months, tolerance) << "AddMonths(" << n << ")";
        XDate y(xl);
        y.AddYears(n);
        EXPECT_NEAR(y.getXLDate(), years, tolerance) << "AddYears(" << n << ")";

        for (int u = 0; u < 7; ++u) {
            const Unit unit = static_cast<Unit>(u);
            EXPECT_NEAR(CC::CalcEvenStepDate(xl, -1, unit), even[0][u], tolerance) << "down, unit " << u;
            EXPECT_NEAR(CC::CalcEvenStepDate(xl, 1, unit), even[1][u], tolerance) << "up, unit " << u;
        }
        // Stops at the first bad line, since one calendar error would otherwise repeat over
        // thousands of instants.
        if (HasFailure()) {
            break;
        }
    }
    // Without this count, empty output from the script would pass with nothing compared.
    EXPECT_EQ(count, 10000);
}

TEST(XDateCalendar, NormalisationAndFractions) {
    EXPECT_EQ(XDate(2000, 1, 1).getXLDate(), 36526);
    // Day 0 is 30 December 1899, a Saturday, and Sunday counts as 0.
    EXPECT_EQ(XDate::XLDateToDayOfWeek(0), 6);
    int y, m, d;
    XDate(0.0).GetDate(y, m, d);
    // Year, month and day are packed into one number, so a single comparison checks all three.
    EXPECT_EQ(y * 10000 + m * 100 + d, 18991230);
    // Month 12 and 13 of 2023: December 2023 and January 2024.
    XDate(2023, 12, 5).GetDate(y, m, d);
    EXPECT_EQ(y * 10000 + m * 100 + d, 20231205);
    XDate(2023, 13, 5).GetDate(y, m, d);
    EXPECT_EQ(y * 10000 + m * 100 + d, 20240105);
    // Overflowing time fields carry upward.
    EXPECT_NEAR(XDate(2023, 12, 31, 23, 59, 60).getXLDate(), XDate(2024, 1, 1).getXLDate(), 1e-9);
    // A negative field borrows from the larger ones: one millisecond before 1 March 2024 falls on
    // the leap day.
    EXPECT_NEAR(XDate(2024, 3, 1, 0, 0, 0, -1).getXLDate(), XDate(2024, 2, 29, 23, 59, 59, 999).getXLDate(), 1e-9);

    XDate half(2024, 1, 15);
    // Half a month is half the way between the two neighbouring whole-month results. From 15
    // February to 15 March 2024 are 29 days, so the date lands 14.5 days on, at noon on 29
    // February.
    half.AddMonths(1.5);
    const double feb15 = XDate(2024, 2, 15).getXLDate();
    const double mar15 = XDate(2024, 3, 15).getXLDate();
    EXPECT_NEAR(half.getXLDate(), (feb15 + mar15) / 2, 1e-9);

    XDate decimal(2024, 7, 2);  // day 184 of a leap year: 183 days after 1 January
    // The fraction uses the length of the year itself: 183 / 366 is exactly 0.5, where 365 days
    // would give about 0.5014. The next check takes the same number back to the date.
    EXPECT_NEAR(decimal.getDecimalYear(), 2024 + 183.0 / 366, 1e-12);
    EXPECT_NEAR(XDate::DecimalYearToXLDate(2024 + 183.0 / 366), decimal.getXLDate(), 1e-9);

    XDate a(10.75), b(13.25);
    // The comparison yields a whole number of days and not just a sign: a gap of 2.5 days gives 2,
    // positive here with the argument later. The subtraction keeps the fraction.
    EXPECT_EQ(a.CompareTo(b), 2);
    EXPECT_EQ(b - a, 2.5);
    EXPECT_EQ(++a, 11.75);
    EXPECT_EQ(a.ToString(), "<XDate::ToString Not Implemented>");
}

TEST(XDateCalendar, ValuesOutsideTheCalendarAreClamped) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The expected fields come from converting the two limits themselves, so the loop checks that
    // a value outside gives the same result as the nearest limit.
    int lowest[7], highest[7];
    XDate::XLDateToCalendarDate(XDate::XLDayMin, lowest[0], lowest[1], lowest[2], lowest[3], lowest[4], lowest[5],
                                lowest[6]);
    XDate::XLDateToCalendarDate(XDate::XLDayMax, highest[0], highest[1], highest[2], highest[3], highest[4], highest[5],
                                highest[6]);
    EXPECT_EQ(highest[0] * 10000 + highest[1] * 100 + highest[2], 99991231);
    for (double v : {nan, inf, -inf, 1e300, -1e300, 1e12, -1e12}) {
        SCOPED_TRACE(v);
        int f[7];
        XDate::XLDateToCalendarDate(v, f[0], f[1], f[2], f[3], f[4], f[5], f[6]);
        // NaN compares false with 0 and so belongs with the values that are too early;
        // MakeValidDate follows the same rule below.
        const int* want = (v > 0) ? highest : lowest;
        for (int i = 0; i < 7; ++i) {
            EXPECT_EQ(f[i], want[i]);
        }
        EXPECT_EQ(XDate::MakeValidDate(v), v > 0 ? XDate::XLDayMax : XDate::XLDayMin);
        EXPECT_FALSE(XDate::CheckValidDate(v));
        for (int u = 0; u < 7; ++u) {
            // Only NaN is ruled out here; this check would let an infinite result through.
            EXPECT_FALSE(std::isnan(CC::CalcEvenStepDate(v, 1, static_cast<Unit>(u))));
        }
        const int w = XDate::XLDateToDayOfWeek(v);
        // Day numbers far below zero must still give a weekday from 0 to 6, not a negative
        // remainder.
        EXPECT_TRUE(w >= 0 && w < 7);
        XDate date(40000.5);
        // The same extreme value goes in as a count of months and then of years, so the second
        // addition starts from whatever the first one left.
        date.AddMonths(v);
        date.AddYears(v);
        EXPECT_FALSE(std::isnan(date.getXLDate()));
        EXPECT_TRUE(std::isfinite(XDate::DecimalYearToXLDate(v)));
        double lo, hi, major, minor;
        std::string format;
        Unit mu, nu;
        // For the large positive values the start lies after the end at 40000, so this also covers
        // a reversed range; both picked ends must be finite even then.
        CC::PickDateTimeScale(v, 40000, true, true, lo, hi, major, minor, format, mu, nu);
        EXPECT_TRUE(std::isfinite(lo) && std::isfinite(hi));
    }
}

}  // namespace
}  // namespace Kinetra

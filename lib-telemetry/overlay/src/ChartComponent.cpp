/*
 * Computes axis ranges and step sizes for a chart, on linear axes and on date axes, and supplies
 * the calendar arithmetic the date axes rest on. Both scale pickers first widen the automatic ends
 * through PickScaleHelper, then choose a step from the range, then move the automatic ends outward
 * to even values, so a fixed end stays where it was unless its value is not usable. Dates are held
 * as a day count in a double; conversions from calendar fields pass through a Julian day, and so
 * do those back to fields. Fields outside their usual range are carried over, which lets callers
 * add to a month or hour and convert without checking the result.
 */
#include "kavro/overlay/ChartComponent.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>

namespace Kinetra {
namespace {

using XDate = ChartComponent::XDate;
using DateUnit = ChartComponent::DateUnit;

// Floor division for the carries of calendar normalisation.
long long FloorDiv(long long a, long long b) {
    long long q = a / b;
    // C++ division truncates toward zero, so an inexact quotient of mixed signs is one too high.
    // For -1 / 12, q is 0 with remainder -1 and becomes -1, which is the borrow of one year that
    // month -1 needs.
    if ((a % b != 0) && ((a < 0) != (b < 0))) {
        --q;
    }
    return q;
}

// Bounds the value before the cast, since a long long outside the int range would not keep its
// value.
int ClampToInt(long long v) {
    return static_cast<int>(std::max<long long>(INT_MIN, std::min<long long>(INT_MAX, v)));
}

// An automatic end moved away from zero by a fifth of its size (0.2 at 0).
double Nudge(double v, double sign) {
    return v + sign * (v == 0 ? 0.2 : 0.2 * std::fabs(v));
}

// A limit the scales can use: infinities, NaN and the largest double count
// as 0.
double SaneLimit(double v) {
    return (!std::isfinite(v) || v == DBL_MAX) ? 0.0 : v;
}

// The most whole months or years a date can move inside the valid range.
constexpr double kMaxCalendarSteps = 200000;

}  // namespace

// CalcDateStepSize picks one of these per range; the two units in a name are the major and the
// minor unit of the branch that uses it.
const char* const ChartComponent::Default::FormatYearYear = "yyyy";
const char* const ChartComponent::Default::FormatYearMonth = "MMM-yyyy";
const char* const ChartComponent::Default::FormatMonthMonth = "MMM-yyyy";
const char* const ChartComponent::Default::FormatDayDay = "d-MMM";
const char* const ChartComponent::Default::FormatDayHour = "d-MMM HH:mm";
const char* const ChartComponent::Default::FormatHourHour = "HH:mm";
const char* const ChartComponent::Default::FormatHourMinute = "HH:mm";
const char* const ChartComponent::Default::FormatMinuteMinute = "HH:mm";
const char* const ChartComponent::Default::FormatMinuteSecond = "mm:ss";
const char* const ChartComponent::Default::FormatSecondSecond = "mm:ss";
const char* const ChartComponent::Default::FormatMillisecond = "ss.fff";

// ---- scales ---------------------------------------------------------------

void ChartComponent::PickScaleHelper(double min, double max, bool minAuto, bool maxAuto, double& outMin,
                                     double& outMax) {
    min = SaneLimit(min);
    max = SaneLimit(max);
    const double range = max - min;
    if (minAuto) {
        const double candidate = min - Default::MinGrace * range;
        // Grace may not carry an automatic end across zero: data that starts at or above 0 keeps
        // its own minimum when the padded one would be negative. The maximum follows the mirrored
        // rule for data at or below 0.
        if (min < 0 || candidate >= 0) {
            min = candidate;
        }
    }
    if (maxAuto) {
        const double candidate = max + Default::MaxGrace * range;
        if (max > 0 || candidate <= 0) {
            max = candidate;
        }
        // With both ends automatic and equal, the grace above was a share of a zero range and
        // changed nothing, so the value gets 5% on each side: 20 becomes 19 to 21, and -20 becomes
        // -21 to -19. Values within 1e-100 of zero get -1 to 1, because a percentage of them would
        // give no usable range.
        if (minAuto && min == max) {
            if (std::fabs(min) > 1e-100) {
                const double v = min;
                min = v < 0 ? 1.05 * v : 0.95 * v;
                max = v < 0 ? 0.95 * v : 1.05 * v;
            } else {
                min = -1;
                max = 1;
            }
        }
    }
    // Reached with a range still empty or reversed, for instance a fixed minimum of 5 above data
    // ending at 3, which gives a maximum of 6. The maximum is preferred for the move; if both ends
    // are fixed they are passed on unordered, and callers must cope with that.
    if (!(min < max)) {
        if (maxAuto) {
            max = min + 1;
        } else if (minAuto) {
            min = max - 1;
        }
    }
    outMin = min;
    outMax = max;
}

// Works in a fixed order: pad the ends, pull an end to zero if it is close, derive the step, then
// snap. The step comes from the range before snapping, so the finished axis can show somewhat more
// steps than targetSteps asks for.
void ChartComponent::PickLinearScale(double min, double max, bool minAuto, bool maxAuto, double targetSteps,
                                     double& outMin, double& outMax, double& outMajorStep, double& outMinorStep) {
    // Kept from before the padding, because padding can overflow to infinity and the fallback
    // below needs finite ends.
    const double dataMin = SaneLimit(min), dataMax = SaneLimit(max);
    // The helper takes its inputs by value and writes only at its end, so passing min and max as
    // both input and output works.
    PickScaleHelper(min, max, minAuto, maxAuto, min, max);
    outMajorStep = 0;
    outMinorStep = 0;
    if (max - min < 1e-30) {
        if (maxAuto) {
            max = Nudge(max, 1);
        }
        if (minAuto) {
            min = Nudge(min, -1);
        }
    }
    // A positive automatic minimum that is small against the range drops to 0, so the axis
    // includes its origin. The next test does the same for a negative maximum.
    if (minAuto && min > 0 && min / (max - min) < Default::ZeroLever) {
        min = 0;
    }
    if (maxAuto && max < 0 && std::fabs(max / (max - min)) < Default::ZeroLever) {
        max = 0;
    }
    double major = CalcLinearStepSize(max - min, targetSteps);
    double snappedMin = min, snappedMax = max;
    double singleMin = min, singleMax = max;
    if (minAuto) {
        // MyMod yields a remainder between 0 and the step for negative values too, so subtracting
        // it always moves down: -7 with step 5 has remainder 3 and lands on -10.
        snappedMin = min - MyMod(min, major);
        singleMin = static_cast<float>(snappedMin);
    }
    if (maxAuto) {
        const double rest = MyMod(max, major);
        // A maximum already on a step stays there; without this test 10 with step 5 would gain a
        // whole empty step. 12 has remainder 2 and moves to 15.
        if (rest != 0) {
            snappedMax = max + major - rest;
            singleMax = static_cast<float>(snappedMax);
        }
    }
    // The snapped ends in single precision, unless that loses the range:
    // an end beyond the float range, or ends so close that rounding moves
    // them inside the range or onto each other keep their double value.
    const bool singleFits = std::isfinite(singleMin) && std::isfinite(singleMax) && singleMin < singleMax &&
                            (!minAuto || singleMin <= min) && (!maxAuto || singleMax >= max);
    if (minAuto) {
        min = singleFits ? singleMin : snappedMin;
    }
    if (maxAuto) {
        max = singleFits ? singleMax : snappedMax;
    }
    // Automatic ends that are still not finite and apart (a range beyond
    // the doubles) fall back to the data's own ends, held apart.
    if ((minAuto || maxAuto) && !(std::isfinite(min) && std::isfinite(max) && min < max)) {
        if (minAuto) {
            min = std::min(dataMin, dataMax);
        }
        if (maxAuto) {
            max = std::max(dataMin, dataMax);
        }
        if (!(min < max)) {
            // The two ends coincide here, so one of them moves to the neighbouring double, the
            // smallest gap that still makes min < max hold.
            if (maxAuto && min < DBL_MAX) {
                max = std::nextafter(min, DBL_MAX);
            } else if (minAuto) {
                min = std::nextafter(max, -DBL_MAX);
            }
        }
        // The ends have changed, so the earlier step no longer fits them. If their difference is
        // itself too large for a double, the step comes out as 0.
        major = CalcLinearStepSize(max - min, targetSteps);
    }
    outMajorStep = major;
    outMinorStep = CalcLinearStepSize(major, Default::TargetMinorYSteps);
    outMin = min;
    outMax = max;
}

// Rounds the ideal step, range / targetSteps, to 1, 2, 5 or 10 times a power of ten. Range 250
// with 7 steps gives t = 35.7, m = 10 and d = 4, hence a step of 50. A result of 0 means that no
// step could be found.
double ChartComponent::CalcLinearStepSize(double range, double targetSteps) {
    // Written as a negated comparison so that NaN is refused along with zero and negative ranges;
    // the targetSteps test below relies on the same form.
    if (!(range > 0) || !std::isfinite(range)) {
        return 0;
    }
    if (!(targetSteps >= 1)) {
        targetSteps = 1;
    }
    const double t = range / targetSteps;
    const double m = std::pow(10.0, std::floor(std::log10(t)));
    if (!(m > 0)) {
        return 0;  // a range so small that its share of a step underflows
    }
    // t / m lies between 1 and 10, so d is a whole number from 1 to 10: 1 and 2 stay, 3 to 5
    // become 5, and 6 or more become 10.
    const double d = std::floor(t / m + 0.5);
    const double step = d > 5 ? m * 10 : d > 2 ? m * 5 : d > 1 ? m * 2 : m * d;
    // Near the largest double the rounded-up step overflows: the power of
    // ten below it is the step then.
    return std::isfinite(step) ? step : m;
}

// Remainder by floor rather than truncation, so for a positive y it is not negative. A zero y
// gives 0, which leaves the axis ends unsnapped when no step could be computed.
double ChartComponent::MyMod(double x, double y) {
    if (y == 0) {
        return 0;
    }
    const double q = x / y;
    return (q - std::floor(q)) * y;
}

// The ends snap to the start of a major unit, not to a multiple of the major step: with a step of
// 6 hours the minimum still goes back only to the full hour.
void ChartComponent::PickDateTimeScale(double min, double max, bool minAuto, bool maxAuto, double& outMin,
                                       double& outMax, double& outMajorStep, double& outMinorStep,
                                       std::string& outFormat, DateUnit& outMajorUnit, DateUnit& outMinorUnit) {
    PickScaleHelper(min, max, minAuto, maxAuto, min, max);
    if (max - min < 1e-20) {
        if (maxAuto) {
            max = Nudge(max, 1);
        }
        // A fixed minimum must not be nudged, so this case finishes here with only the maximum
        // moved and snapped.
        if (!minAuto) {
            outMajorStep = CalcDateStepSize(max - min, Default::TargetXSteps, true, outFormat, outMajorUnit,
                                            outMinorUnit, outMajorStep, outMinorStep);
            if (maxAuto) {
                max = CalcEvenStepDate(max, 1, outMajorUnit);
            }
            outMin = min;
            outMax = max;
            return;
        }
        min = Nudge(min, -1);
    }
    // The assignment is what delivers the major step: CalcDateStepSize sets its outMajorStep
    // parameter to 0 and hands the real value back as its return value.
    outMajorStep = CalcDateStepSize(max - min, Default::TargetXSteps, true, outFormat, outMajorUnit, outMinorUnit,
                                    outMajorStep, outMinorStep);
    if (minAuto) {
        min = CalcEvenStepDate(min, -1, outMajorUnit);
    }
    if (maxAuto) {
        max = CalcEvenStepDate(max, 1, outMajorUnit);
    }
    outMin = min;
    outMax = max;
}

// Tests the range, in days, against the thresholds in turn, so a branch sees only what the tests
// before it turned down. Each branch sets both units, both steps and a format; the minor step
// counts in outMinorUnit, which can be smaller than outMajorUnit. Months count as 30 days and
// years as 365 here, because steps need only be approximate.
double ChartComponent::CalcDateStepSize(double range, double target, bool isMajor, std::string& outFormat,
                                        DateUnit& outMajorUnit, DateUnit& outMinorUnit, double& outMajorStep,
                                        double& outMinorStep) {
    outFormat.clear();
    outMajorStep = 0;
    outMinorStep = 0;
    if (std::isinf(range) && range > 0) {
        range = DBL_MAX;  // the widest range there is, with finite steps
    }
    // t is the number of days per major step; c is a third of that and sizes the minor step in the
    // branches where it has a smaller unit.
    const double t = range / target;
    const double c = range / (3 * target);
    double major = 0;
    double minor = 0;
    const char* format = nullptr;
    // Steps of 30, 15, 5 or 1 by the rounded count, for seconds and minutes.
    auto pick30 = [](double m) { return m > 15 ? 30 : m > 5 ? 15 : m > 1 ? 5 : 1; };
    auto minor30 = [](double major) { return major > 15 ? 5 : major > 5 ? 5 : major > 1 ? 1 : 0.25; };
    if (range > Default::RangeYearYear) {
        outMajorUnit = DateUnit::Year;
        outMinorUnit = DateUnit::Year;
        // Rounding up keeps the step at one unit or more and the number of steps at or below the
        // target: 800 days per step become 3 years.
        major = std::ceil(t / 365);
        minor = major == 1 ? 0.25 : CalcLinearStepSize(major, target);
        format = Default::FormatYearYear;
    } else if (range > Default::RangeYearMonth) {
        outMajorUnit = DateUnit::Year;
        outMinorUnit = DateUnit::Month;
        major = std::ceil(t / 365);
        const double m = std::ceil(c / 30);
        // Minor steps of 1 to 3 months are kept, 4 to 6 become 6, and anything above becomes a
        // full 12.
        minor = m > 6 ? 12 : m > 3 ? 6 : m;
        format = Default::FormatYearMonth;
    } else if (range > Default::RangeMonthMonth) {
        outMajorUnit = DateUnit::Month;
        outMinorUnit = DateUnit::Month;
        major = std::ceil(t / 30);
        minor = major * 0.25;
        format = Default::FormatMonthMonth;
    } else if (range > Default::RangeDayDay) {
        outMajorUnit = DateUnit::Day;
        outMinorUnit = DateUnit::Day;
        major = std::ceil(t);
        minor = major * 0.25;
        format = Default::FormatDayDay;
    } else if (range > Default::RangeDayHour) {
        outMajorUnit = DateUnit::Day;
        outMinorUnit = DateUnit::Hour;
        major = std::ceil(t);
        const double m = std::ceil(c * 24);
        minor = m > 6 ? 12 : m > 3 ? 6 : 1;
        format = Default::FormatDayHour;
    } else if (range > Default::RangeHourHour) {
        outMajorUnit = DateUnit::Hour;
        outMinorUnit = DateUnit::Hour;
        const double x = std::ceil(t * 24);
        // Uses only hour counts that divide a day, so the ticks repeat at the same times daily: 5
        // hours per step become 6, with a minor step of 1 hour.
        major = x > 12 ? 24 : x > 6 ? 12 : x > 2 ? 6 : x > 1 ? 2 : 1;
        minor = x > 12 ? 4 : x > 6 ? 2 : x > 1 ? 1 : 0.25;
        format = Default::FormatHourHour;
    } else if (range > Default::RangeHourMinute) {
        outMajorUnit = DateUnit::Hour;
        outMinorUnit = DateUnit::Minute;
        major = std::ceil(t * 24);
        minor = pick30(std::ceil(c * 1440));
        format = Default::FormatHourMinute;
    } else if (range > Default::RangeMinuteMinute) {
        outMajorUnit = DateUnit::Minute;
        outMinorUnit = DateUnit::Minute;
        major = pick30(std::ceil(t * 1440));
        minor = minor30(major);
        format = Default::FormatMinuteMinute;
    } else if (range > Default::RangeMinuteSecond) {
        outMajorUnit = DateUnit::Minute;
        outMinorUnit = DateUnit::Second;
        major = std::ceil(t * 1440);
        minor = pick30(std::ceil(c * 86400));
        format = Default::FormatMinuteSecond;
    } else if (range > Default::RangeSecondSecond) {
        outMajorUnit = DateUnit::Second;
        outMinorUnit = DateUnit::Second;
        major = pick30(std::ceil(t * 86400));
        minor = minor30(major);
        format = Default::FormatSecondSecond;
    } else {
        outMajorUnit = DateUnit::Millisecond;
        outMinorUnit = DateUnit::Millisecond;
        // Below the seconds range the days are turned into milliseconds and stepped like plain
        // numbers, since no calendar rule applies to them.
        major = CalcLinearStepSize(range * XDate::MillisecondsPerDay, Default::TargetXSteps);
        minor = CalcLinearStepSize(major, Default::TargetMinorYSteps);
        format = Default::FormatMillisecond;
    }
    // Only a call for the major step receives a format; otherwise outFormat stays as cleared at
    // the top.
    if (isMajor) {
        outFormat = format;
    }
    outMinorStep = minor;
    return major;
}

// Moves a date to the start of a unit: downward for a negative direction, upward for 1. With unit
// Hour, 14:20 becomes 14:00 or 15:00. The input is clamped to the valid range first.
double ChartComponent::CalcEvenStepDate(double date, int direction, DateUnit unit) {
    date = XDate::MakeValidDate(date);
    int year, month, day, hour, minute, second, millisecond;
    XDate::XLDateToCalendarDate(date, year, month, day, hour, minute, second, millisecond);
    // A negative direction adds nothing, because dropping the smaller fields already moves the
    // date down to the start of its unit.
    const int add = direction >= 0 ? direction : 0;
    const bool midnight = hour == 0 && minute == 0 && second == 0;
    switch (unit) {
        case DateUnit::Month:
            // A date already on a boundary is returned as it is, so that snapping upward does not
            // add an empty month. The same test recurs below for days, hours, minutes and years.
            if (add == 1 && day == 1 && midnight) {
                return date;
            }
            // month + add can be 13, and further down day + add can be 32 or hour + add 24; the
            // conversion carries these into the next larger unit.
            return XDate::CalendarDateToXLDate(year, month + add, 1, 0, 0, 0);
        case DateUnit::Day:
            if (add == 1 && midnight) {
                return date;
            }
            return XDate::CalendarDateToXLDate(year, month, day + add, 0, 0, 0);
        case DateUnit::Hour:
            if (add == 1 && minute == 0 && second == 0) {
                return date;
            }
            return XDate::CalendarDateToXLDate(year, month, day, hour + add, 0, 0);
        case DateUnit::Minute:
            if (add == 1 && second == 0) {
                return date;
            }
            return XDate::CalendarDateToXLDate(year, month, day, hour, minute + add, 0);
        case DateUnit::Second:
            return XDate::CalendarDateToXLDate(year, month, day, hour, minute, second + add);
        case DateUnit::Millisecond:
            return XDate::CalendarDateToXLDate(year, month, day, hour, minute, second, millisecond + add);
        case DateUnit::Year:
        default:
            if (add == 1 && month == 1 && day == 1 && midnight) {
                return date;
            }
            return XDate::CalendarDateToXLDate(year + add, 1, 1, 0, 0, 0);
    }
}

// Uses fixed lengths of 365 days for a year and 30 for a month, so 2 months are 5184000 seconds
// whatever the date. For real calendar distances use AddMonths or AddYears.
double ChartComponent::ConvertToSeconds(double value, DateUnit unit) {
    switch (unit) {
        case DateUnit::Year:
            return value * 86400 * 365;
        case DateUnit::Month:
            return value * 86400 * 30;
        case DateUnit::Day:
            return value * 86400;
        case DateUnit::Hour:
            return value * 3600;
        case DateUnit::Minute:
            return value * 60;
        case DateUnit::Millisecond:
            return value / 1000;
        case DateUnit::Second:
        default:
            return value;
    }
}

// ---- XDate ----------------------------------------------------------------

XDate::XDate(const DateTimeImpl& dateTime) : xlDate_(DateTimeToXLDate(dateTime)) {}

// Fields outside their usual range are carried, so month 13 of 2024 is January 2025.
XDate::XDate(int year, int month, int day) : xlDate_(CalendarDateToXLDate(year, month, day, 0, 0, 0)) {}

XDate::XDate(int year, int month, int day, int hour, int minute, int second)
    : xlDate_(CalendarDateToXLDate(year, month, day, hour, minute, second)) {}

// Chosen when the seconds argument is a double; its fraction is kept as whole milliseconds.
XDate::XDate(int year, int month, int day, int hour, int minute, double second)
    : xlDate_(CalendarDateToXLDate(year, month, day, hour, minute, second)) {}

XDate::XDate(int year, int month, int day, int hour, int minute, int second, int millisecond)
    : xlDate_(CalendarDateToXLDate(year, month, day, hour, minute, second, millisecond)) {}

// NaN fails both comparisons and so counts as not valid.
bool XDate::CheckValidDate(double xlDate) {
    return xlDate >= XLDayMin && xlDate <= XLDayMax;
}

// NaN needs its own test because it compares false with everything; it becomes the earliest valid
// date. The conversions to calendar fields depend on this clamp for values that fit an int.
double XDate::MakeValidDate(double xlDate) {
    if (std::isnan(xlDate) || xlDate < XLDayMin) {
        return XLDayMin;
    }
    return std::min(xlDate, XLDayMax);
}

DateTimeImpl XDate::XLDateToDateTime(double xlDate) {
    int year, month, day, hour, minute, second, millisecond;
    XLDateToCalendarDate(xlDate, year, month, day, hour, minute, second, millisecond);
    return DateTimeImpl(year, month, day, hour, minute, second, millisecond);
}

double XDate::DateTimeToXLDate(const DateTimeImpl& dt) {
    return CalendarDateToXLDate(dt.getYear(), dt.getMonth(), dt.getDay(), dt.getHour(), dt.getMinute(), dt.getSecond(),
                                dt.getMillisecond());
}

// Carries from milliseconds upward, so each unit must receive its carry before it is reduced
// itself. Second 75 becomes 15 with one minute more, and hour -1 becomes 23 with one day less.
void XDate::NormalizeCalendarDate(int& year, int& month, int& day, int& hour, int& minute, int& second,
                                  int& millisecond) {
    // The sums are held in long long, since a field near the int limit plus its carry could
    // overflow an int.
    long long ms = millisecond;
    long long s = second + FloorDiv(ms, 1000);
    ms -= FloorDiv(ms, 1000) * 1000;
    long long mi = minute + FloorDiv(s, 60);
    s -= FloorDiv(s, 60) * 60;
    long long h = hour + FloorDiv(mi, 60);
    mi -= FloorDiv(mi, 60) * 60;
    long long d = day + FloorDiv(h, 24);
    h -= FloorDiv(h, 24) * 24;
    long long y = year + FloorDiv(month, 12);
    // The month ends up between 0 and 11, where December is month 0 of the following year.
    // _CalendarDateToJulianDay understands that form, but other code must not take it for an
    // ordinary month.
    long long mo = month - FloorDiv(month, 12) * 12;
    year = ClampToInt(y);
    month = static_cast<int>(mo);
    // Days are not wrapped into the month, whose length varies; the Julian day formula adds them
    // linearly, so 32 January comes out as 1 February.
    day = ClampToInt(d);
    hour = static_cast<int>(h);
    minute = static_cast<int>(mi);
    second = static_cast<int>(s);
    millisecond = static_cast<int>(ms);
}

// Expects the month as NormalizeCalendarDate leaves it. For 1 January 2000 the year and month
// become 1999 and 13, b is -13, and the sum is 2451544.5.
double XDate::_CalendarDateToJulianDay(int year, int month, int day, int hour, int minute, int second,
                                       int millisecond) {
    double y = year;
    double m = month;
    // January and February count as months 13 and 14 of the year before, which puts the leap day
    // at the end of the counted year. Month 0 likewise becomes 12 of the year before, the December
    // meant by the normalised form.
    if (m <= 2) {
        y -= 1;
        m += 12;
    }
    const double a = std::floor(y / 100);
    // Gregorian correction for century years that are not leap years, applied to early dates as
    // well.
    const double b = 2 - a + std::floor(a * 0.25);
    return std::floor((y + 4716) * 365.25) + std::floor((m + 1) * 30.6001) + day + b - 1524.5 + hour / 24.0 +
           minute / 1440.0 + second / 86400.0 + millisecond / 86400000.0;
}

double XDate::CalendarDateToJulianDay(int year, int month, int day, int hour, int minute, int second, int millisecond) {
    NormalizeCalendarDate(year, month, day, hour, minute, second, millisecond);
    return _CalendarDateToJulianDay(year, month, day, hour, minute, second, millisecond);
}

double XDate::CalendarDateToJulianDay(int year, int month, int day, int hour, int minute, int second) {
    return CalendarDateToJulianDay(year, month, day, hour, minute, second, 0);
}

double XDate::_CalendarDateToXLDate(int year, int month, int day, int hour, int minute, int second, int millisecond) {
    return JulianDayToXLDate(_CalendarDateToJulianDay(year, month, day, hour, minute, second, millisecond));
}

double XDate::CalendarDateToXLDate(int year, int month, int day, int hour, int minute, int second, int millisecond) {
    return JulianDayToXLDate(CalendarDateToJulianDay(year, month, day, hour, minute, second, millisecond));
}

double XDate::CalendarDateToXLDate(int year, int month, int day, int hour, int minute, int second) {
    return CalendarDateToXLDate(year, month, day, hour, minute, second, 0);
}

double XDate::CalendarDateToXLDate(int year, int month, int day, int hour, int minute, double second) {
    // A NaN or infinite value counts as 0, and the clamp below keeps the cast to int within range.
    if (!std::isfinite(second)) {
        second = 0;
    }
    second = std::max(-1e9, std::min(1e9, second));
    // Floor keeps the millisecond part from going negative: -0.25 splits into -1 second and 750
    // ms, which normalisation then borrows from the minute.
    const double whole = std::floor(second);
    const int ms = static_cast<int>((second - whole) * 1000);
    return CalendarDateToXLDate(year, month, day, hour, minute, static_cast<int>(whole), ms);
}

void XDate::JulianDayToCalendarDate(double jd, int& year, int& month, int& day, int& hour, int& minute, int& second,
                                    double& millisecond) {
    // Clamped so that every field below fits an int.
    jd = XLDateToJulianDay(MakeValidDate(JulianDayToXLDate(jd)));
    // Adds half a millisecond, expressed in days, so that the truncations below round to the
    // nearest millisecond. Without it a time stored a hair under 12:00:00 would read as 11:59:59.
    const double j = jd + 5.787037037037037e-9;
    // Julian days begin at noon; the added 0.5 moves the break to midnight, so z is the whole day
    // and f the part of it that has passed.
    const double z = std::floor(j + 0.5);
    const double f = j + 0.5 - z;
    // Undoes the century correction of the forward formula; the steps after it recover year, month
    // and day from counts based on a year that starts in March.
    const double alpha = std::floor((z - 1867216.25) / 36524.25);
    const double a = z + 1 + alpha - std::floor(alpha * 0.25);
    const double b = a + 1524;
    const double c = std::floor((b - 122.1) / 365.25);
    const double d = std::floor(365.25 * c);
    const double e = std::floor((b - d) / 30.6001);
    day = static_cast<int>(std::floor(b - d - std::floor(30.6001 * e) + f));
    month = static_cast<int>(e < 14 ? e - 1 : e - 13);
    // Needs the month from the line above: January and February belong to the counted year that
    // began the March before, so their calendar year is one higher.
    year = static_cast<int>(month < 3 ? c - 4715 : c - 4716);
    // Peels off hours, minutes and seconds in turn, each step passing its remaining fraction on to
    // the next smaller unit.
    double g = f * 24;
    hour = static_cast<int>(g);
    g = (g - hour) * 60;
    minute = static_cast<int>(g);
    g = (g - minute) * 60;
    second = static_cast<int>(g);
    millisecond = (g - second) * 1000;
}

void XDate::JulianDayToCalendarDate(double jd, int& year, int& month, int& day, int& hour, int& minute, int& second,
                                    int& millisecond) {
    double ms;
    JulianDayToCalendarDate(jd, year, month, day, hour, minute, second, ms);
    millisecond = static_cast<int>(ms);
}

// Drops the milliseconds, so a date taken apart and rebuilt through this form is cut to the full
// second.
void XDate::JulianDayToCalendarDate(double jd, int& year, int& month, int& day, int& hour, int& minute, int& second) {
    double ms;
    JulianDayToCalendarDate(jd, year, month, day, hour, minute, second, ms);
}

void XDate::JulianDayToCalendarDate(double jd, int& year, int& month, int& day, int& hour, int& minute,
                                    double& second) {
    int s;
    double ms;
    JulianDayToCalendarDate(jd, year, month, day, hour, minute, s, ms);
    second = s + ms / 1000;
}

void XDate::XLDateToCalendarDate(double xlDate, int& year, int& month, int& day, int& hour, int& minute, int& second) {
    JulianDayToCalendarDate(XLDateToJulianDay(MakeValidDate(xlDate)), year, month, day, hour, minute, second);
}

void XDate::XLDateToCalendarDate(double xlDate, int& year, int& month, int& day, int& hour, int& minute, int& second,
                                 int& millisecond) {
    JulianDayToCalendarDate(XLDateToJulianDay(MakeValidDate(xlDate)), year, month, day, hour, minute, second,
                            millisecond);
}

void XDate::XLDateToCalendarDate(double xlDate, int& year, int& month, int& day, int& hour, int& minute,
                                 double& second) {
    JulianDayToCalendarDate(XLDateToJulianDay(MakeValidDate(xlDate)), year, month, day, hour, minute, second);
}

void XDate::GetDate(int& year, int& month, int& day) const {
    int hour, minute, second;
    XLDateToCalendarDate(xlDate_, year, month, day, hour, minute, second);
}

void XDate::GetDate(int& year, int& month, int& day, int& hour, int& minute, int& second) const {
    XLDateToCalendarDate(xlDate_, year, month, day, hour, minute, second);
}

void XDate::SetDate(int year, int month, int day) {
    xlDate_ = CalendarDateToXLDate(year, month, day, 0, 0, 0);
}

void XDate::SetDate(int year, int month, int day, int hour, int minute, int second) {
    xlDate_ = CalendarDateToXLDate(year, month, day, hour, minute, second);
}

// Counts from 1 and keeps the time of day: midnight on 1 January gives 1, noon gives 1.5.
double XDate::XLDateToDayOfYear(double xlDate) {
    int year, month, day, hour, minute, second;
    XLDateToCalendarDate(xlDate, year, month, day, hour, minute, second);
    return XLDateToJulianDay(xlDate) - CalendarDateToJulianDay(year, 1, 1, 0, 0, 0) + 1;
}

int XDate::XLDateToDayOfWeek(double xlDate) {
    // The 1.5 shifts the day break to midnight and lines the week up so that Sunday is 0. For 1
    // January 2000, 2451544.5 becomes 2451546, whose remainder by 7 is 6, a Saturday.
    const double jd = XLDateToJulianDay(MakeValidDate(xlDate)) + 1.5;
    return static_cast<int>(std::fmod(std::floor(jd), 7.0));
}

double XDate::XLDateToDecimalYear(double xlDate) {
    int year, month, day, hour, minute, second;
    XLDateToCalendarDate(xlDate, year, month, day, hour, minute, second);
    const double jan1 = CalendarDateToJulianDay(year, 1, 1, 0, 0, 0);
    const double next = CalendarDateToJulianDay(year + 1, 1, 1, 0, 0, 0);
    const double date = CalendarDateToJulianDay(year, month, day, hour, minute, second);
    // Divides by the real length of the year, 365 or 366 days, so the fraction stays below 1. Noon
    // on 2 July 2023 is 182.5 days in and gives 2023.5.
    return year + (date - jan1) / (next - jan1);
}

double XDate::DecimalYearToXLDate(double decimalYear) {
    // Years of the valid range and a little beyond.
    const double clamped = std::isfinite(decimalYear) ? std::max(-5000.0, std::min(10000.0, decimalYear)) : 0.0;
    const int y = static_cast<int>(clamped);
    const double jan1 = CalendarDateToJulianDay(y, 1, 1, 0, 0, 0);
    const double next = CalendarDateToJulianDay(y + 1, 1, 1, 0, 0, 0);
    return JulianDayToXLDate(jan1) + (next - jan1) * (clamped - y);
}

// Adds the whole part as a calendar step, then covers the fraction as a share of the following
// step. 1 January 2023 plus 1.5 months goes to 1 February, then half of the 28 days to 1 March,
// ending on 15 February. A count that is not finite leaves the date unchanged.
void XDate::AddCalendarMonths(double count, bool years) {
    if (!std::isfinite(count)) {
        return;
    }
    // Bounded before the cast, so that whole fits an int and adding it to the year or month cannot
    // overflow.
    count = std::max(-kMaxCalendarSteps, std::min(kMaxCalendarSteps, count));
    const int whole = static_cast<int>(count);
    const double frac = std::fabs(count - whole);
    const int sign = count > 0 ? 1 : count < 0 ? -1 : 0;
    int year, month, day, hour, minute, second;
    XLDateToCalendarDate(xlDate_, year, month, day, hour, minute, second);
    int& field = years ? year : month;
    if (whole != 0) {
        field += whole;
        // Must be stored before the fraction is handled, which measures its distance from this new
        // date.
        xlDate_ = CalendarDateToXLDate(year, month, day, hour, minute, second);
    }
    if (sign != 0) {
        // Steps one more unit in the direction of the count, so a negative fraction moves back.
        // For a whole count frac is 0 and this step changes nothing.
        field += sign;
        const double next = CalendarDateToXLDate(year, month, day, hour, minute, second);
        xlDate_ += (next - xlDate_) * frac;
    }
}

void XDate::AddMonths(double months) {
    AddCalendarMonths(months, false);
}

void XDate::AddYears(double years) {
    AddCalendarMonths(years, true);
}

int XDate::CompareTo(const XDate& other) const {
    const double days = other.xlDate_ - xlDate_;
    // NaN cannot be cast to int, so it is answered with 0 here; the limits below do the same job
    // for differences too large for an int.
    if (std::isnan(days)) {
        return 0;
    }
    return static_cast<int>(std::max<double>(INT_MIN, std::min<double>(INT_MAX, std::trunc(days))));
}

int XDate::GetHashCode() const {
    std::uint64_t bits;
    // Copying the bytes reads the bit pattern without breaking the aliasing rules; the hash is the
    // low 32 bits of it.
    std::memcpy(&bits, &xlDate_, sizeof bits);
    return static_cast<int>(static_cast<std::uint32_t>(bits));
}

std::string XDate::ToString() const {
    return "<XDate::ToString Not Implemented>";
}
std::string XDate::ToString(const std::string&) const {
    return ToString(0.0);
}
std::string XDate::ToString(double) {
    return "<XDate::ToString Not Implemented>";
}
std::string XDate::ToString(double, const std::string&) {
    return ToString(0.0);
}

}  // namespace Kinetra

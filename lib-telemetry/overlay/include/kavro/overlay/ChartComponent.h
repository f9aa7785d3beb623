// Axis scales of charts and of the automatic ranges of analog dials: a
// linear scale that widens the data by a grace, pulls ends near zero to zero
// and steps in 1, 2 or 5 times a power of ten, and a date scale that picks
// its unit (years down to milliseconds) from a table of ranges. Dates are
// XDate values: days since 1899-12-30 00:00 in the proleptic Gregorian
// calendar, the time of day as the fraction.
//
// Robustness: a step is only computed from a positive, finite range (else
// the step is 0: no ticks), and a date is clamped into the valid range
// before it is split into integer calendar fields, so NaN, infinities and
// far-off values never reach an integer conversion.
//
// No state beyond the values themselves; any thread.
#pragma once

#include <cstdint>
#include <string>

#include "kavro/telemetry_data/DateTime.h"

namespace Kinetra {

class ChartComponent {
public:
    struct Default {
        static constexpr double MinGrace = 0.1;
        static constexpr double MaxGrace = 0.1;
        static constexpr double ZeroLever = 0.25;
        static constexpr double TargetXSteps = 7;
        static constexpr double TargetYSteps = 7;
        static constexpr double TargetMinorYSteps = 5;
        static constexpr double RangeYearYear = 1825;
        static constexpr double RangeYearMonth = 730;
        static constexpr double RangeMonthMonth = 300;
        static constexpr double RangeDayDay = 10;
        static constexpr double RangeDayHour = 3;
        static constexpr double RangeHourHour = 0.4167;
        static constexpr double RangeHourMinute = 0.125;
        static constexpr double RangeMinuteMinute = 0.00694;
        static constexpr double RangeMinuteSecond = 0.002083;
        static constexpr double RangeSecondSecond = 3.472e-05;
        static const char* const FormatYearYear;
        static const char* const FormatYearMonth;
        static const char* const FormatMonthMonth;
        static const char* const FormatDayDay;
        static const char* const FormatDayHour;
        static const char* const FormatHourHour;
        static const char* const FormatHourMinute;
        static const char* const FormatMinuteMinute;
        static const char* const FormatMinuteSecond;
        static const char* const FormatSecondSecond;
        static const char* const FormatMillisecond;
    };

    enum class DateUnit : std::int32_t {
        Year = 0,
        Month = 1,
        Day = 2,
        Hour = 3,
        Minute = 4,
        Second = 5,
        Millisecond = 6
    };

    class XDate {
    public:
        static constexpr double XLDay1 = 2415018.5;
        static constexpr double XLDayMin = -2415018.5;
        static constexpr double XLDayMax = 2958465;
        static constexpr int MonthsPerYear = 12;
        static constexpr int HoursPerDay = 24;
        static constexpr int MinutesPerHour = 60;
        static constexpr int SecondsPerMinute = 60;
        static constexpr int MinutesPerDay = 1440;
        static constexpr int SecondsPerDay = 86400;
        static constexpr int MillisecondsPerSecond = 1000;
        static constexpr int MillisecondsPerDay = 86400000;

        explicit XDate(double xlDate = 0) : xlDate_(xlDate) {}
        XDate(const XDate&) = default;
        XDate& operator=(const XDate&) = default;
        explicit XDate(const DateTimeImpl& dateTime);
        XDate(int year, int month, int day);
        XDate(int year, int month, int day, int hour, int minute, int second);
        XDate(int year, int month, int day, int hour, int minute, double second);
        XDate(int year, int month, int day, int hour, int minute, int second, int millisecond);

        double getXLDate() const { return xlDate_; }
        void setXLDate(double xlDate) { xlDate_ = xlDate; }
        bool getIsValidDate() const { return CheckValidDate(xlDate_); }
        static bool CheckValidDate(double xlDate);
        // Returns: the value clamped into [XLDayMin, XLDayMax]; NaN gives
        // XLDayMin.
        static double MakeValidDate(double xlDate);

        DateTimeImpl getDateTime() const { return XLDateToDateTime(xlDate_); }
        void setDateTime(const DateTimeImpl& dateTime) { xlDate_ = DateTimeToXLDate(dateTime); }
        static DateTimeImpl XLDateToDateTime(double xlDate);
        static double DateTimeToXLDate(const DateTimeImpl& dateTime);
        explicit operator DateTimeImpl() const { return getDateTime(); }

        double getJulianDay() const { return XLDateToJulianDay(xlDate_); }
        void setJulianDay(double jd) { xlDate_ = JulianDayToXLDate(jd); }
        static double XLDateToJulianDay(double xlDate) { return xlDate + XLDay1; }
        static double JulianDayToXLDate(double jd) { return jd - XLDay1; }

        double getDecimalYear() const { return XLDateToDecimalYear(xlDate_); }
        void setDecimalYear(double year) { xlDate_ = DecimalYearToXLDate(year); }
        static double XLDateToDecimalYear(double xlDate);
        static double DecimalYearToXLDate(double decimalYear);

        void GetDate(int& year, int& month, int& day) const;
        void GetDate(int& year, int& month, int& day, int& hour, int& minute, int& second) const;
        void SetDate(int year, int month, int day);
        void SetDate(int year, int month, int day, int hour, int minute, int second);

        // Calendar fields to dates; the public forms normalise the fields
        // first (overflow carried upward, month 0 being December before).
        static double CalendarDateToXLDate(int year, int month, int day, int hour, int minute, int second);
        static double CalendarDateToXLDate(int year, int month, int day, int hour, int minute, int second,
                                           int millisecond);
        static double CalendarDateToXLDate(int year, int month, int day, int hour, int minute, double second);
        static double _CalendarDateToXLDate(int year, int month, int day, int hour, int minute, int second,
                                            int millisecond);
        static double CalendarDateToJulianDay(int year, int month, int day, int hour, int minute, int second);
        static double CalendarDateToJulianDay(int year, int month, int day, int hour, int minute, int second,
                                              int millisecond);
        static double _CalendarDateToJulianDay(int year, int month, int day, int hour, int minute, int second,
                                               int millisecond);
        static void NormalizeCalendarDate(int& year, int& month, int& day, int& hour, int& minute, int& second,
                                          int& millisecond);

        // Dates to calendar fields; the date is clamped first.
        static void XLDateToCalendarDate(double xlDate, int& year, int& month, int& day, int& hour, int& minute,
                                         int& second);
        static void XLDateToCalendarDate(double xlDate, int& year, int& month, int& day, int& hour, int& minute,
                                         int& second, int& millisecond);
        static void XLDateToCalendarDate(double xlDate, int& year, int& month, int& day, int& hour, int& minute,
                                         double& second);
        static void JulianDayToCalendarDate(double jd, int& year, int& month, int& day, int& hour, int& minute,
                                            int& second);
        static void JulianDayToCalendarDate(double jd, int& year, int& month, int& day, int& hour, int& minute,
                                            int& second, int& millisecond);
        static void JulianDayToCalendarDate(double jd, int& year, int& month, int& day, int& hour, int& minute,
                                            double& second);
        // Returns: the whole milliseconds as a double in `millisecond`.
        static void JulianDayToCalendarDate(double jd, int& year, int& month, int& day, int& hour, int& minute,
                                            int& second, double& millisecond);

        double GetDayOfYear() const { return XLDateToDayOfYear(xlDate_); }
        // Returns: 1 at 1 January 00:00, with the time of day as fraction.
        static double XLDateToDayOfYear(double xlDate);
        // Returns: 0 for Sunday to 6 for Saturday.
        static int XLDateToDayOfWeek(double xlDate);

        void AddMilliseconds(double n) { xlDate_ += n / MillisecondsPerDay; }
        void AddSeconds(double n) { xlDate_ += n / SecondsPerDay; }
        void AddMinutes(double n) { xlDate_ += n / MinutesPerDay; }
        void AddHours(double n) { xlDate_ += n / HoursPerDay; }
        void AddDays(double n) { xlDate_ += n; }
        // Whole months (years) through the calendar, the fraction as a share
        // of the following month (year). A count that is not finite leaves
        // the date alone.
        void AddMonths(double months);
        void AddYears(double years);

        double operator-(const XDate& other) const { return xlDate_ - other.xlDate_; }
        double operator-(double days) { return xlDate_ -= days; }
        double operator+(double days) { return xlDate_ += days; }
        double operator++() { return xlDate_ += 1; }
        double operator--() { return xlDate_ -= 1; }
        explicit operator double() const { return xlDate_; }
        explicit operator float() const { return static_cast<float>(xlDate_); }
        bool Equals(const XDate& other) const { return xlDate_ == other.xlDate_; }
        // Returns: (other - this) truncated to whole days, clamped to int.
        int CompareTo(const XDate& other) const;
        int GetHashCode() const;
        std::string ToString() const;
        std::string ToString(const std::string& format) const;
        static std::string ToString(double xlDate);
        static std::string ToString(double xlDate, const std::string& format);

    private:
        void AddCalendarMonths(double count, bool years);
        double xlDate_;
    };

    static void PickLinearScale(double min, double max, bool minAuto, bool maxAuto, double targetSteps, double& outMin,
                                double& outMax, double& outMajorStep, double& outMinorStep);
    static void PickDateTimeScale(double min, double max, bool minAuto, bool maxAuto, double& outMin, double& outMax,
                                  double& outMajorStep, double& outMinorStep, std::string& outFormat,
                                  DateUnit& outMajorUnit, DateUnit& outMinorUnit);
    static void PickScaleHelper(double min, double max, bool minAuto, bool maxAuto, double& outMin, double& outMax);
    // Returns: 1, 2 or 5 times a power of ten near range / targetSteps; a
    // target below 1 counts as 1; 0 for a range that is not positive and
    // finite.
    static double CalcLinearStepSize(double range, double targetSteps);
    // Returns: the major step in its unit; range in days.
    static double CalcDateStepSize(double range, double targetSteps, bool isMajor, std::string& outFormat,
                                   DateUnit& outMajorUnit, DateUnit& outMinorUnit, double& outMajorStep,
                                   double& outMinorStep);
    // Returns: the date rounded down (direction < 0 or 0) or up (1) to the
    // unit.
    static double CalcEvenStepDate(double date, int direction, DateUnit unit);
    static double ConvertToSeconds(double value, DateUnit unit);
    // Returns: the floored remainder; 0 when y is 0.
    static double MyMod(double x, double y);
};

}  // namespace Kinetra

// Calendar times and lengths of time of the telemetry library.
//
// DateTimeImpl wraps a boost posix time (microseconds, years 1400 to 9999,
// with a not-a-date-time state); TimeSpanImpl a signed microsecond count.
// Both are plain copyable values without locks. Operations that make a new
// DateTime return it as a new shared object and leave the source alone.
// Second counts are 64-bit: a count that is not finite, or a result outside
// the calendar's range, throws KTException.
#pragma once

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <cstdint>
#include <memory>
#include <string>

namespace Kinetra {

class TimeSpan {
public:
    virtual double getTotalSeconds() const = 0;
    virtual double getTotalMinutes() const = 0;
    virtual double getTotalHours() const = 0;
    virtual int getSeconds() const = 0;
    virtual int getMinutes() const = 0;

protected:
    // Not deleted through this interface.
    ~TimeSpan() = default;
};

class TimeSpanImpl final : public TimeSpan {
public:
    // Zero.
    TimeSpanImpl() = default;
    // The sum of the five parts; parts out of range simply add.
    TimeSpanImpl(int days, int hours, int minutes, int seconds, int milliseconds);
    explicit TimeSpanImpl(const boost::posix_time::time_duration& value) : value(value) {}

    // Returns: whole seconds plus the whole milliseconds of the fraction.
    // Throws KTException for a count that is not finite or too large.
    static TimeSpanImpl FromSeconds(double seconds);

    // Returns: the span truncated to milliseconds, in seconds; NaN for a
    // not-a-date-time span.
    double getTotalSeconds() const override;
    // Returns: whole seconds / 60; NaN for a not-a-date-time span.
    double getTotalMinutes() const override;
    // Returns: whole seconds / 3600; NaN for a not-a-date-time span.
    double getTotalHours() const override;
    // Returns: the seconds within the minute (negative for a negative span);
    // 0 for a not-a-date-time span.
    int getSeconds() const override;
    // Returns: the minutes within the hour; 0 for a not-a-date-time span.
    int getMinutes() const override;

    // Returns: whether the span is the date library's not-a-date-time.
    bool IsNotADateTime() const { return value.is_not_a_date_time(); }

    boost::posix_time::time_duration value{0, 0, 0, 0};
};

class DateTime {
public:
    // Throw KTException when the value is not a date-time.
    virtual int getHour() const = 0;
    virtual int getSecond() const = 0;
    virtual int getMinute() const = 0;
    virtual int getMillisecond() const = 0;
    virtual int getDay() const = 0;
    virtual int getMonth() const = 0;
    virtual int getYear() const = 0;
    virtual std::string ToString() const = 0;
    virtual std::shared_ptr<DateTime> AddSeconds(double seconds) const = 0;
    virtual std::shared_ptr<DateTime> AddMilliseconds(double milliseconds) const = 0;
    virtual std::shared_ptr<DateTime> ToUniversalTime() const = 0;
    virtual std::string ToString(const std::string& format) const = 0;
    virtual std::shared_ptr<DateTime> ToLocalTime() const = 0;

protected:
    // Not deleted through this interface.
    ~DateTime() = default;
};

class DateTimeImpl final : public DateTime {
public:
    // Not-a-date-time.
    DateTimeImpl() = default;
    explicit DateTimeImpl(const boost::posix_time::ptime& value) : value(value) {}
    // That date at midnight; a bad date throws the date library's range
    // exception.
    DateTimeImpl(int year, int month, int day);
    // The date at midnight, then the time parts added one after the other
    // (24 hours runs into the next day).
    DateTimeImpl(int year, int month, int day, int hour, int minute, int second, int millisecond);
    // 1970-01-01 00:00:00 plus that many seconds.
    explicit DateTimeImpl(std::int64_t seconds);

    int getHour() const override;
    int getSecond() const override;
    int getMinute() const override;
    // Returns: the milliseconds within the second, 0 to 999.
    int getMillisecond() const override;
    int getDay() const override;
    int getMonth() const override;
    int getYear() const override;

    // Returns: "YYYY-MM-DD HH:MM:SS[.ffffff]" in the classic locale, or
    // "not-a-date-time".
    std::string ToString() const override;
    // Returns: the value written with a boost time facet of that format
    // (strftime directives plus %f and %F) in the global locale.
    std::string ToString(const std::string& format) const override;

    // Returns: a new value, this one plus the whole seconds and the whole
    // milliseconds of the fraction.
    std::shared_ptr<DateTime> AddSeconds(double seconds) const override;
    // Returns: a new value, this one plus the whole milliseconds.
    std::shared_ptr<DateTime> AddMilliseconds(double milliseconds) const override;
    // Returns: a new value, this one read as clock time in UTC-8 with United
    // States daylight-saving rules, in UTC. A time in a skipped or repeated
    // hour throws the date library's exception.
    std::shared_ptr<DateTime> ToUniversalTime() const override;
    // Returns: a new value, this one read as UTC, in the machine's local
    // time. Before 1970 throws the date library's exception.
    std::shared_ptr<DateTime> ToLocalTime() const override;

    // Returns: the current UTC time, microsecond resolution.
    static std::shared_ptr<DateTime> getUtcNow();

    // Returns: this minus other, truncated to whole milliseconds; a
    // not-a-date-time span when either value is not a date-time.
    TimeSpanImpl operator-(const DateTimeImpl& other) const;
    // Adds the span as AddSeconds(span.getTotalSeconds()) does; a
    // not-a-date-time span makes this not-a-date-time.
    // Returns: a copy of the result.
    DateTimeImpl operator+=(const TimeSpan& span);
    // Returns: a copy of this value with += applied.
    DateTimeImpl operator+(const TimeSpan& span) const;
    // Not-a-date-time compares later than every date.
    bool operator<(const DateTimeImpl& other) const;
    bool operator>(const DateTimeImpl& other) const;

    // Returns: whether the value is the date library's not-a-date-time.
    bool IsNotADateTime() const { return value.is_not_a_date_time(); }

    boost::posix_time::ptime value;
};

}  // namespace Kinetra

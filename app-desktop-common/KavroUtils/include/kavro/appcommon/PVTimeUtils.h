// Time stamps as text, a broken-down time record, and the current time in
// micro- and milliseconds.
#pragma once

#include <sys/time.h>

#include <cstdint>
#include <string>

namespace KavroUtils {

// Year, month (1-12), day, hour, minute, second and microseconds; all 0
// until set.
class PVTime {
public:
    PVTime() = default;
    // Reads "%4d-%2d-%2dT%2d:%2d:%2d.%6d"; fields the text does not supply
    // stay 0.
    explicit PVTime(const std::string& text);
    // Writes the fields with the same format (blank-padded).
    std::string ToString() const;

    int32_t year = 0;
    int32_t month = 0;
    int32_t day = 0;
    int32_t hour = 0;
    int32_t minute = 0;
    int32_t second = 0;
    int32_t microseconds = 0;
};

class PVTimeUtils {
public:
    PVTimeUtils() {}
    ~PVTimeUtils() {}

    // "%Y-%m-%dT%H:%M:%SUTC" in UTC.
    static std::string now();
    // "%Y-%m-%dT%H:%M:%S" in UTC, ".%06d" microseconds, "Z" (27 characters).
    static std::string KavroTime();
    // Fills the record from a fresh KavroTime text; nothing for null.
    static void GetPVTime(PVTime* time);
    // Seconds since the epoch of a text beginning "%d-%d-%dT%d:%d:%d", read
    // as local time without daylight saving; 0 when fewer than six numbers
    // are read. kind 1 converts the UTC calendar time of that result again,
    // kind 2 its local calendar time (with its own daylight saving flag).
    static int64_t ParseStringToTime(const std::string& text, int kind);
    static double KavroTimeDiffInSeconds(const std::string& a, const std::string& b);
    static double TimeDiffInSeconds(long a, long b);
    // Since the epoch; 0 when the time of day cannot be read.
    static int64_t nowInMicroseconds();
    // Since the epoch, rounded to the nearest millisecond; 0 when the time of
    // day cannot be read.
    static int64_t nowInMilliseconds();

    // The source of the time of day (gettimeofday unless replaced; null
    // restores it). Lets tests pin the clock.
    using TimeOfDayFn = int (*)(struct timeval* tv);
    static void SetTimeOfDaySource(TimeOfDayFn fn);
};

}  // namespace KavroUtils
